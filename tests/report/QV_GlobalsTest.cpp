// The engine's start and end, its shared objects and tables, and its texts.
#include "report/QV_Globals.h"

#include <gtest/gtest.h>

#include "platform/core/GlobalComponents.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Libraries.h"
#include "report/QV_Pars.h"
#include "report/QV_Utils.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Names come back in the order in which they were recorded, and the tests compare that order. The
// engine must be running, since Globals raises otherwise.
std::vector<std::string> DescriptionNames() {
    std::vector<std::string> names;
    for (const TqvFunctionDescription& d : Globals().InstalledFunctions->Items()) {
        names.push_back(d.Name);
    }
    return names;
}

} // namespace

TEST(EngineGlobals, AreMadeOnceAndFreedByTheLastEnd) {
    // The test counts starts and ends from zero, so it stops here if an earlier test left the
    // engine running.
    ASSERT_FALSE(ReportEngineStarted());
    EXPECT_THROW(Globals(), Exception);
    StartReportEngine();
    TqvGlobals* first = &Globals();
    // The variable is a marker: it must survive the inner start and end and be gone after a
    // complete restart.
    ScriptVariables().SetVariable("X", 1);
    StartReportEngine();
    EXPECT_EQ(&Globals(), first);
    // The second start does not install the libraries again, which would give four.
    EXPECT_EQ(FunctionLibraries().size(), 2u);
    // Two starts need two ends. This one only lowers the count, so the engine and the marker
    // variable remain.
    EndReportEngine();
    EXPECT_TRUE(ReportEngineStarted());
    EXPECT_EQ(ScriptVariables().Variable("X").AsInteger(), 1);
    EndReportEngine();
    EXPECT_FALSE(ReportEngineStarted());
    EXPECT_TRUE(FunctionLibraries().empty());
    EXPECT_EQ(FindGlobalComponent("DialogForm"), nullptr);
    EndReportEngine(); // one end too many changes nothing

    // A start after the last end builds new objects: the variable list is empty again and both
    // libraries are back.
    StartReportEngine();
    EXPECT_EQ(ScriptVariables().Count(), 0);
    EXPECT_EQ(FunctionLibraries().size(), 2u);
    EndReportEngine();
}

TEST(EngineGlobals, HoldTheTablesBitmapsAndObjects) {
    StartReportEngine();
    TqvGlobals& g = Globals();
    EXPECT_EQ(g.DefaultCharset, 1);
    EXPECT_EQ(g.BandNames.front(), "Report title");
    EXPECT_EQ(g.BandNames[5], "Master data");
    EXPECT_EQ(g.BandNames.back(), "None");
    EXPECT_EQ(g.BooleanFormats, (std::array<std::string, 4>{"0;1", "No;Yes", "_;x", "False;True"}));
    EXPECT_EQ(g.DateFormats,
              (std::array<std::string, 4>{"mm.dd.yy", "mm.dd.yyyy", "d mmm yyyy", "d mmmm yyyy"}));
    EXPECT_EQ(g.TimeFormats, (std::array<std::string, 4>{"hh:nn:ss", "h:nn:ss", "hh:nn", "h:nn"}));

    ASSERT_EQ(g.HatchBitmap.size(), QSize(8, 8));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // The mask removes the alpha byte. Pixels with an even coordinate sum are white and
            // the others grey: (0,0) is white, (1,0) is grey.
            EXPECT_EQ(g.HatchBitmap.pixel(x, y) & 0xFFFFFF,
                      (x + y) % 2 == 0 ? 0xFFFFFFu : 0xC0C0C0u);
        }
    }
    ASSERT_NE(g.WorkBitmap, nullptr);
    ASSERT_EQ(g.WorkBitmap->Width(), 8);
    ASSERT_EQ(g.WorkBitmap->Height(), 8);
    EXPECT_EQ(g.WorkBitmap->Canvas().Pixels(3, 5), clWhite);
    EXPECT_EQ(g.WorkBitmap->Canvas().Font().PixelsPerInch(), 96);

    ASSERT_NE(g.DialogForm, nullptr);
    EXPECT_EQ(g.DialogForm->Name(), "DialogForm");
    // With its corner at -100 and a size of 10, the form ends before the origin in both
    // directions.
    EXPECT_EQ(g.DialogForm->geometry(), QRect(-100, -100, 10, 10));
    // The form has no owning component. The globals hold it through a smart pointer, and it is
    // still registered under its name for lookup.
    EXPECT_EQ(g.DialogForm->Owner(), nullptr);
    EXPECT_FALSE(g.DialogForm->isVisible());
    EXPECT_EQ(FindGlobalComponent("DialogForm"), g.DialogForm.get());

    // No factory is installed in this test, so the start leaves the progress window empty. The
    // test that installs one must therefore remove it again.
    EXPECT_EQ(g.ProgressDialog, nullptr);
    EXPECT_FALSE(g.EngineCompressor->Enabled);
    EXPECT_TRUE(g.EngineStrings->Count() == 0);
    EXPECT_TRUE(g.HookList.empty());
    EXPECT_TRUE(ScriptVariables().Sorted());
    EXPECT_TRUE(ScriptConstants().Sorted());
    EXPECT_EQ(&EngineInterpreter(), g.EngineInterpreter.get());
    EndReportEngine();
}

TEST(EngineGlobals, ScriptConstantsHoldEveryValue) {
    StartReportEngine();
    TqvVariables& constants = ScriptConstants();
    EXPECT_EQ(constants.Count(), 86);
    struct Case {
        const char* name;
        // Colours are stored as blue, green, red from the high byte down: clMaroon 0x80 is red
        // only and clNavy 0x800000 is blue only. System colours have 0xFF in the top byte and
        // their index below, which as a signed 32-bit number makes clBtnFace -16777216 + 15.
        std::int64_t value;
    } cases[] = {
        {"mrNone", 0},
        {"mrOk", 1},
        {"mrCancel", 2},
        {"mrYes", 6},
        {"mrNo", 7},
        {"fsBold", 2},
        {"fsItalic", 1},
        {"fsUnderline", 4},
        {"fsStrikeOut", 8},
        {"qvftTop", 8},
        {"qvtaDown", 16},
        {"baRest", 7},
        {"psDouble", 5},
        {"mb_YesNoCancel", 3},
        {"mb_IconWarning", 48},
        {"clWhite", 0xFFFFFF},
        {"clMaroon", 0x80},
        {"clNavy", 0x800000},
        {"clAqua", 0xFFFF00},
        {"clTransparent", 0x1FFFFFFF},
        {"clScrollBar", -16777216},
        {"clBtnFace", -16777216 + 15},
        {"clInfoBk", -16777216 + 24},
        {"CLSILVER", 0xC0C0C0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant v = constants.Variable(c.name);
        EXPECT_EQ(v.VarType(), varInteger);
        EXPECT_EQ(v.AsInt64(), c.value);
    }
    EXPECT_EQ(VarToStr(constants.Variable("CRLF")), "\r\n");
    EXPECT_TRUE(constants.Variable("Null").IsNull());
    // A name that was never set also reads as Null, so only the index proves that the constant is
    // really in the list.
    EXPECT_GE(constants.IndexOf("Null"), 0);
    EndReportEngine();
}

TEST(EngineGlobals, RecordOnlyTheDescriptionsWhoseCategoryTextsExist) {
    StartReportEngine();
    EXPECT_EQ(DescriptionNames(),
              (std::vector<std::string>{"REPORTCOMMENT", "REPORTNAME", "REPORTAUTOR", "VMAJOR",
                                        "VMINOR", "VRELEASE", "VBUILD", "REPORTDATE",
                                        "REPORTLASTCHANGE", "FIELDISNULL"}));
    // The reference points into the engine's own list and must not be used after EndReportEngine.
    const auto& items = Globals().InstalledFunctions->Items();
    EXPECT_EQ(items.front().Category, "Report info");
    EXPECT_EQ(items.front().Description, "REPORTCOMMENT/Returns report comment");
    EXPECT_EQ(items.back().Category, "Database");
    EXPECT_EQ(items.back().Description,
              "FIELDISNULL(<FieldName>)/Returns 'true' if DB-field is null");
    EndReportEngine();

    // A localisation that supplies a category brings its group in.
    EngineLocale().OnLocalize = [](int id, std::string& text) {
        if (id == 55353) {
            text = "Math";
        } else if (id == 55412) {
            text = "MAXNUM(<X>, <Y>)/the larger";
        }
    };
    StartReportEngine();
    std::vector<std::string> names = DescriptionNames();
    // The ten names from above plus the six of the group that now has a category. That group comes
    // first, from MAXNUM at index 0 to INT at index 5.
    ASSERT_EQ(names.size(), 16u);
    EXPECT_EQ(names[0], "MAXNUM");
    EXPECT_EQ(names[5], "INT");
    EXPECT_EQ(Globals().InstalledFunctions->Items()[0].Description, "MAXNUM(<X>, <Y>)/the larger");
    // Only the category decides whether a function is recorded. A missing description is kept as
    // an empty text.
    EXPECT_EQ(Globals().InstalledFunctions->Items()[1].Description, "");
    EndReportEngine();
    // The locale went with the engine.
    EXPECT_FALSE(EngineLocale().OnLocalize);
}

TEST(EngineGlobals, ProgressWindowComesFromTheInstalledFactory) {
    // Just SetSecondCaption keeps what it is given, since that is the text through which progress
    // becomes visible. The other overrides only satisfy the interface.
    struct Progress : TqvProgressDialog {
        void SetCaption(const std::string& /*caption*/) override {}
        void SetFirstCaption(const std::string& /*text*/) override {}
        void SetSecondCaption(const std::string& text) override { caption = text; }
        int RunModal(TqvReport* /*report*/) override { return 0; }
        void SetModalResult(int /*modalResult*/) override {}
        bool Visible() const override { return false; }
        void SetVisible(bool /*visible*/) override {}
        std::string caption;
    };
    Progress* made = nullptr;
    // The window is owned by whoever receives it from the factory. The raw pointer only watches it
    // and is valid until the engine ends.
    SetProgressDialogFactory([&made] {
        auto progress = std::make_unique<Progress>();
        made = progress.get();
        return progress;
    });
    StartReportEngine();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Globals().ProgressDialog.get(), made);
    // The name "Progress" is handled by the window and not stored: the number arrives there as
    // text, and the lookup below finds no such script variable.
    EngineInterpreter().SetValue("Progress", 42);
    EXPECT_EQ(made->caption, "42");
    EXPECT_EQ(ScriptVariables().IndexOf("PROGRESS"), -1);
    EndReportEngine();
    // The factory holds a reference to a local of this test, so it must be gone before the next
    // engine start.
    SetProgressDialogFactory(nullptr);
}

TEST(EngineLocaleTexts, ComeFromTheHandlerThenTheStringTable) {
    struct Case {
        int id;
        const char* text;
    } cases[] = {
        {55439, "Undefined symbol"},
        {55007, "Virtual printer"},
        {55200, "An error occured during calculating"},
        {55077, "Report title"},
        {55099, "None"},
        {55000, "OK"},
        {53048,
         "Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12"},
        {54845, " Page properties "},
        {55155, "1234,5"},
        {55174, "Custom"},
        {55337, "1"},
        {55655, "Retype password for validate"},
        {55223, ""},
        {55349, ""},
        {55008, ""},
        {55435, ""},
        {53420, ""},
        {55151, ""},
        {0, ""},
    };
    // An id without a text gives an empty string and no error, and that includes id 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadLocalizedStr(c.id), c.text);
    }
    EngineLocale().OnLocalize = [](int id, std::string& text) {
        if (id == 55223) {
            text = "Rich text";
        }
    };
    EXPECT_EQ(LoadLocalizedStr(55223), "Rich text");
    // The handler leaves this id alone, so its text still comes from the string table.
    EXPECT_EQ(LoadLocalizedStr(55000), "OK");
    EXPECT_FALSE(EngineLocale().DesignEnvironment);
    // This drops the handler together with the locale, so 55223 is empty again.
    FreeEngineLocale();
    EXPECT_EQ(LoadLocalizedStr(55223), "");
}

TEST(EngineLocaleBitmaps, AreTheProgramsResourcesOrNone) {
    TqvBitmap checker = EngineLocale().LoadBmp("CHECKER");
    ASSERT_EQ(checker.size(), QSize(2, 2));
    EXPECT_EQ(checker.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(checker.pixel(1, 0) & 0xFFFFFF, 0xC0C0C0u);
    // An unknown or empty name gives a null bitmap instead of raising.
    EXPECT_TRUE(EngineLocale().LoadBmp("NOSUCHBITMAP").isNull());
    EXPECT_TRUE(EngineLocale().LoadBmp("").isNull());
}

TEST(EngineCompressor, LeavesBothStreamsAlone) {
    TqvCompressor compressor;
    TMemoryStream source;
    source.WriteBuffer("abc", 3);
    // The rewind puts the unread bytes ahead of the position. If the position is still 0
    // afterwards, nothing was read from the source.
    source.SetPosition(0);
    TMemoryStream destination;
    compressor.Compress(source, destination);
    compressor.Decompress(source, destination);
    EXPECT_EQ(destination.Size(), 0);
    EXPECT_EQ(source.Position(), 0);
    EXPECT_FALSE(compressor.Enabled);
}
