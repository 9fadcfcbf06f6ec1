// The reflection layer of report objects: property lists, enumerations, font properties
// and the list methods, through an object that registers like the views do.
#include "report/QV_Class_Object.h"

#include <gtest/gtest.h>

#include "platform/core/VariantArray.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// An object with a memo and a font, whose list starts with ClearPropList as every
// registration does.
class Gadget : public TqvObject {
public:
    void RegisterProperties() override {
        ClearPropList();
        // Counts the runs, which lets a test tell a list built once from one built again.
        ++registrations;
        AddProperty("Name", pkText | pkOneObject);
        AddProperty("Font.Name", 0);
        // Names and values are matched by position, so both lists must have the same length and
        // order.
        AddEnumProperty("FrameStyle", "psSolid;psDash;psDot;psDashDot;psDashDotDot;psDouble",
                        {0, 1, 2, 3, 4, 5});
        AddProperty("Memo", pkEditor | pkOneObject);
    }
    void SetPropertyValue(const std::string& propName, const Variant& value) override {
        SetFontProp(font, propName, value);
    }
    void GetPropertyValue(const std::string& propName, Variant& value) override {
        GetFontProp(font, propName, value);
    }
    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override {
        // The base call sets the result to Null, so it has to come first; after LinesMethod it
        // would wipe out the answer. LinesMethod leaves the result alone when the method or list
        // name is not its own.
        TqvObject::CallMethod(methodName, par1, par2, par3, result);
        LinesMethod(memo, methodName, "MEMO", par1, par2, par3, result);
    }

    int registrations = 0;
    TFont font;
    TStringList memo;
};

class ObjectTest : public ::testing::Test {
protected:
    ObjectTest() { StartReportEngine(); }
    ~ObjectTest() override { EndReportEngine(); }

    Variant Call(const std::string& method, const Variant& p1 = Variant(),
                 const Variant& p2 = Variant(), const Variant& p3 = Variant()) {
        // The odd starting value shows whether a call touched the result: a Null seen by a test
        // was really written and is not a leftover.
        Variant result = Variant(-99);
        gadget.CallMethod(method, p1, p2, p3, result);
        return result;
    }

    Gadget gadget;
};

} // namespace

// The base class is a valid object without properties: setting is ignored, reading and calling
// turn the result into Null, and registering leaves the list empty. The value is set to 1 before
// each call so that the Null is seen to come from it.
TEST(ObjectBase, DoesNothingAndGivesNull) {
    TqvObject object;
    object.SetPropertyValue("NAME", Variant("x"));
    Variant value = Variant(1);
    object.GetPropertyValue("NAME", value);
    EXPECT_TRUE(value.IsNull());
    value = Variant(1);
    object.CallMethod("HIDE", Variant(), Variant(), Variant(), value);
    EXPECT_TRUE(value.IsNull());
    object.RegisterProperties();
    EXPECT_TRUE(object.Properties().empty());
}

TEST(ObjectProperties, RegisteredOnDemandOnceAndFoundIgnoringCase) {
    Gadget gadget;
    EXPECT_EQ(FindPropRec(&gadget, "Name"), nullptr) << "nothing before the list is built";
    EnsurePropList(gadget);
    // The second call finds the list filled and does nothing, so the count stays at 1. A direct
    // RegisterProperties does run again, and clearing first keeps the list at four entries instead
    // of eight.
    EnsurePropList(gadget);
    EXPECT_EQ(gadget.registrations, 1);
    gadget.RegisterProperties();
    EXPECT_EQ(gadget.Properties().size(), 4u) << "a second registration rebuilds the list";

    TqvPropRec* font = FindPropRec(&gadget, "font.name");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Name, "Font.Name");
    // The whole name has to match; the part before the dot finds nothing.
    EXPECT_EQ(FindPropRec(&gadget, "Font"), nullptr);
    EXPECT_EQ(FindPropRec(nullptr, "Name"), nullptr);
    // 320 is pkEditor and pkOneObject combined, so the flags are stored together in one number.
    EXPECT_EQ(FindPropRec(&gadget, "Memo")->PropKind, 320);
    EXPECT_EQ(FindPropRec(&gadget, "Memo")->ValueNames, nullptr);
    EXPECT_TRUE(FindPropRec(&gadget, "Memo")->Values.IsEmpty());

    // Names are cut to 32 characters, so two longer names that agree in their first 32 would be
    // stored alike.
    gadget.AddProperty(std::string(40, 'p'), pkInteger);
    EXPECT_EQ(gadget.Properties().back()->Name, std::string(32, 'p'));
    gadget.ClearPropList();
    EXPECT_TRUE(gadget.Properties().empty());
}

TEST(ObjectProperties, EnumerationsKeepNamesAndValues) {
    Gadget gadget;
    gadget.RegisterProperties();
    const TqvPropRec& style = *FindPropRec(&gadget, "FrameStyle");
    EXPECT_EQ(style.PropKind, pkEnum);
    ASSERT_NE(style.ValueNames, nullptr);
    EXPECT_EQ(Lines(*style.ValueNames),
              (std::vector<std::string>{"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot",
                                        "psDouble"}));
    // The array counts from 0, so six values end at index 5, and the value for a name sits at the
    // name's own index.
    ASSERT_EQ(VarArrayHighBound(style.Values, 1), 5);
    EXPECT_EQ(VarArrayGet(style.Values, {3}).AsInteger(), 3);

    gadget.AddEnumProperty("Eight", "a;b;c;d;e;f;g;h", {0, 1, 2, 3, 4, 5, 6, 7});
    const Variant& eight = gadget.Properties().back()->Values;
    ASSERT_TRUE(eight.IsArray());
    EXPECT_EQ(VarArrayLowBound(eight, 1), 0);
    EXPECT_EQ(VarArrayHighBound(eight, 1), 7);
    EXPECT_EQ(VarArrayGet(eight, {7}).VarType(), varInteger);

    // A Null in first place makes the whole value list Null, and the 1 after it is dropped. This
    // differs from a property that is no enumeration, whose Values are Empty.
    gadget.AddEnumProperty("Nothing", "x;y", {Null(), 1});
    EXPECT_TRUE(gadget.Properties().back()->Values.IsNull());

    // An array of Variants given first is taken whole.
    Variant codes = VarArrayOf({9, 11, 256});
    // The list holds one item that is itself an array. It becomes the value array directly, not
    // the single element of another one, so index 2 gives 256.
    gadget.AddEnumProperty("Size", "A4;A5;Custom", {codes});
    const Variant& taken = gadget.Properties().back()->Values;
    EXPECT_EQ(VarArrayHighBound(taken, 1), 2);
    EXPECT_EQ(VarArrayGet(taken, {2}).AsInteger(), 256);
}

TEST(ObjectProperties, FontPropertiesByUpperCaseName) {
    Gadget gadget;
    struct Case {
        const char* name;
        Variant set;
        Variant read;
    } cases[] = {
        {"FONT.NAME", Variant("Times New Roman"), Variant("Times New Roman")},
        {"FONT.SIZE", Variant(14), Variant(14)},
        {"FONT.STYLE", Variant(3), Variant(3)},
        {"FONT.COLOR", Variant(0xFF), Variant(0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gadget.SetPropertyValue(c.name, c.set);
        Variant value;
        gadget.GetPropertyValue(c.name, value);
        EXPECT_EQ(VarToStr(value), VarToStr(c.read));
    }
    // The style number is a sum of bits: 3 gives bold and italic, and 2 alone gives bold, which
    // leaves 1 for italic.
    EXPECT_EQ(gadget.font.Style(), (TFontStyles{fsBold, fsItalic}));
    gadget.SetPropertyValue("FONT.STYLE", Variant(2));
    EXPECT_EQ(gadget.font.Style(), (TFontStyles{fsBold}));
    // 14 points at 96 pixels per inch are 14 * 96 / 72 = 18.67, rounded to 19; the height is
    // negative because it measures the characters, not the line cell.
    EXPECT_EQ(gadget.font.Height(), -19);

    // A font property that is not known is ignored when set and gives Null when read, without an
    // error.
    gadget.SetPropertyValue("FONT.WIDTH", Variant(5));
    Variant value = Variant(1);
    gadget.GetPropertyValue("FONT.WIDTH", value);
    EXPECT_TRUE(value.IsNull());
    gadget.GetPropertyValue("font.name", value);
    EXPECT_TRUE(value.IsNull()) << "names arrive upper-cased";
    EXPECT_THROW(gadget.SetPropertyValue("FONT.SIZE", Variant("big")), EVariantError);
}

TEST_F(ObjectTest, ListMethodsOfTheMemo) {
    // List methods receive their arguments as expression text: "1+2" is stored as "3", and a
    // literal string needs its own quotes inside the argument.
    Call("MEMO.ADD", Variant("1+2"));
    Call("MEMO.ADD", Variant("'x'"));
    EXPECT_EQ(Lines(gadget.memo), (std::vector<std::string>{"3", "x"}));
    // The search ignores case, so 'X' finds the stored "x" at index 1; a text that is not there
    // gives -1.
    EXPECT_EQ(Call("MEMO.INDEXOF", Variant("'X'")).AsInteger(), 1);
    EXPECT_EQ(Call("MEMO.INDEXOF", Variant("'y'")).AsInteger(), -1);

    // Unlike the MEMO methods, index properties take plain values: the list's name, the index and
    // the new text, here the number 7 stored as "7".
    Call("SETINDEXPROPERTY", Variant("MEMO"), Variant(1), Variant(7));
    EXPECT_EQ(VarToStr(Call("GETINDEXPROPERTY", Variant("MEMO"), Variant(1))), "7");
    // Another list's name leaves the memo and the result alone.
    Call("SETINDEXPROPERTY", Variant("LINES"), Variant(0), Variant("no"));
    EXPECT_EQ(Lines(gadget.memo), (std::vector<std::string>{"3", "7"}));
    EXPECT_TRUE(Call("GETINDEXPROPERTY", Variant("LINES"), Variant(0)).IsNull());
    EXPECT_TRUE(Call("MEMO.SORT").IsNull());
    // MEMOX begins like MEMO but is another name, so nothing is added and the count below stays at
    // 2.
    EXPECT_TRUE(Call("MEMOX.ADD", Variant("1")).IsNull());
    EXPECT_EQ(gadget.memo.Count(), 2);

    // The index is an expression too: 2-2 is 0 and removes the first line, "3".
    Call("MEMO.DELETE", Variant("2-2"));
    EXPECT_EQ(Lines(gadget.memo), (std::vector<std::string>{"7"}));
    // One line is left, so index 5 is out of range. Bad indexes raise a list error, while an
    // expression that cannot be parsed raises a parser error.
    EXPECT_THROW(Call("MEMO.DELETE", Variant("5")), EStringListError);
    EXPECT_THROW(Call("SETINDEXPROPERTY", Variant("MEMO"), Variant(3), Variant("z")),
                 EStringListError);
    EXPECT_THROW(Call("GETINDEXPROPERTY", Variant("MEMO"), Variant(-1)), EStringListError);
    EXPECT_THROW(Call("MEMO.ADD", Variant("(1")), EParserError);
    Call("MEMO.CLEAR");
    EXPECT_EQ(gadget.memo.Count(), 0);
}

TEST(RotatedFont, TurnsByNinetyDegreesAndKeepsTheRest) {
    TFont font;
    // Set before the size, because points become pixels at the font's resolution: 12 * 600 / 72 =
    // 100.
    font.SetPixelsPerInch(600);
    font.SetName("Courier New");
    font.SetSize(12);
    font.SetStyle({fsBold});
    font.SetColor(clRed);
    TFont rotated = CreateRotatedFont(font);
    // The angle is counted in tenths of a degree, so 900 is a quarter turn. The font passed in
    // keeps its angle of 0, as checked at the end.
    EXPECT_EQ(rotated.Escapement(), 900);
    EXPECT_EQ(rotated.Name(), "Courier New");
    EXPECT_EQ(rotated.Height(), font.Height());
    EXPECT_EQ(rotated.PixelsPerInch(), 600);
    EXPECT_EQ(rotated.Style(), (TFontStyles{fsBold}));
    EXPECT_EQ(rotated.Color(), clRed);
    EXPECT_EQ(font.Escapement(), 0);
}
