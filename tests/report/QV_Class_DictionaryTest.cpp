// The report's data dictionary: variables evaluated per record, aliases, the field
// cache, names that refer to themselves, and its stream layouts read and written byte
// for byte.
#include "report/QV_Class_Dictionary.h"

#include <gtest/gtest.h>

#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Stream bytes put together piece by piece.
class Bytes {
public:
    // Low byte first, and a negative value in two's complement: -2 becomes FE FF.
    Bytes& Word(int value) {
        m_bytes.push_back(static_cast<char>(value & 0xFF));
        m_bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
        return *this;
    }
    Bytes& Int(int value) {
        // The low word comes first, so the four bytes are little-endian throughout and -1 gives
        // four bytes FF.
        Word(value & 0xFFFF);
        return Word((value >> 16) & 0xFFFF);
    }
    Bytes& Byte(int value) {
        m_bytes.push_back(static_cast<char>(value));
        return *this;
    }
    // Length word, characters, zero byte.
    Bytes& Text(const std::string& s) {
        // Text("Total") is 05 00, the five characters and 00; an empty text still takes three
        // bytes.
        Word(static_cast<int>(s.size()));
        m_bytes += s;
        return Byte(0);
    }
    // Length byte and characters.
    Bytes& Short(const std::string& s) {
        // Has no closing zero, unlike Text, and the single length byte limits the string to 255
        // characters.
        Byte(static_cast<int>(s.size()));
        m_bytes += s;
        return *this;
    }
    Bytes& Raw(const std::string& s) {
        m_bytes += s;
        return *this;
    }
    const std::string& Str() const { return m_bytes; }

private:
    std::string m_bytes;
};

TMemoryStream StreamOf(const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Writing leaves the position at the end; the reader has to start at the beginning.
    stream.SetPosition(0);
    return stream;
}

std::string BytesOf(TMemoryStream& stream) {
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    // Reads the whole stream wherever its position was, and leaves the position at the end.
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), stream.Size());
    return bytes;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const TqvVariables& list) {
    Entries entries;
    for (int i = 0; i < list.Count(); ++i) {
        // Values are compared as texts, in the order of the list, so the number 12 and the text
        // "12" look the same here.
        entries.emplace_back(list.Name(i), VarToStr(list.Value(i)));
    }
    return entries;
}

class DictionaryTest : public ReportFixture {
protected:
    // The version chooses the layout that LoadFromStream expects. 25 stands for the current one;
    // the tests of older layouts set 21 themselves.
    DictionaryTest() : dictionary(report->Dictionary()) { Engine.StreamVersion = 25; }

    TqvDataDictionary& dictionary;
};

// Variables, aliases and band sources as the writer lays them out.
const std::string kCurrentLayout = Bytes()
                                       .Word(-2)
                                       .Int(2)
                                       .Text(" Totals")
                                       .Text("")
                                       .Text("Total")
                                       .Text("[QTY] * 2")
                                       .Int(2)
                                       .Text("Query1")
                                       .Text("Orders")
                                       .Text("Query1.NAME")
                                       .Text("Customer")
                                       .Int(1)
                                       .Text("MasterData1")
                                       .Text("Query1")
                                       .Str();

} // namespace

TEST_F(DictionaryTest, VariablesEvaluatePerRecordUnlessAScriptAssignedThem) {
    // A leading blank in the name marks a category. It counts as a variable too, with an empty
    // value.
    dictionary.Variables.SetVariable(" Totals", Variant(""));
    dictionary.Variables.SetVariable("Total", Variant("[QTY] * 2"));
    EXPECT_TRUE(dictionary.IsVariable("TOTAL"));
    EXPECT_TRUE(dictionary.IsVariable(" Totals"));
    // The text is an expression evaluated anew at every reading: QTY is 2 in the first record,
    // giving 4, and 5 in the second, giving 10.
    EXPECT_EQ(Evaluate("[Total]").AsInteger(), 4);
    EXPECT_EQ(Evaluate("Total + 1").AsInteger(), 5);
    query->Next();
    EXPECT_EQ(Evaluate("[Total]").AsInteger(), 10);
    EXPECT_EQ(VarToStr(dictionary.GetValue(" Totals")), "");

    // A script variable of the same name, whatever its case, goes before the dictionary's
    // expression, which would still give 10 here.
    ScriptVariables().SetVariable("total", Variant(7));
    EXPECT_EQ(Evaluate("[Total]").AsInteger(), 7);
    // An unknown name gives Null from GetValue and does not raise.
    EXPECT_TRUE(dictionary.GetValue("Unknown").IsNull());

    // A value that is no text is the value itself.
    dictionary.Variables.SetVariable("Rate", Variant(1.5));
    EXPECT_EQ(dictionary.GetValue("Rate").AsDouble(), 1.5);
}

TEST_F(DictionaryTest, NamesResolveToFieldsAndAreCached) {
    // A bare field name is looked up in the report's own data set; the end of this test takes that
    // data set away.
    EXPECT_TRUE(dictionary.IsVariable("QTY"));
    EXPECT_EQ(dictionary.GetValue("QTY").AsInteger(), 2);
    query->Next();
    EXPECT_EQ(dictionary.GetValue("QTY").AsInteger(), 5);
    EXPECT_FALSE(dictionary.IsVariable("NOPE"));
    EXPECT_TRUE(dictionary.IsVariable("Query1.NAME"));
    EXPECT_EQ(VarToStr(dictionary.GetValue("Query1.NAME")), "Bob");
    // An expression that merely starts with a field's name is no name.
    EXPECT_FALSE(dictionary.IsVariable("Query1.QTY * 2"));

    // Cached data sets are opened to be read.
    query->Close();
    // Reading opens the data set again, which puts it back on its first record: 2, not the 5 read
    // before.
    EXPECT_EQ(dictionary.GetValue("QTY").AsInteger(), 2);

    // Once the cache is cleared, a name that no longer resolves is unknown.
    report->SetDataset(nullptr);
    // Still known, because the resolved name comes from the cache although the report has no data
    // set any more.
    EXPECT_TRUE(dictionary.IsVariable("QTY"));
    dictionary.ClearCache();
    EXPECT_FALSE(dictionary.IsVariable("QTY"));
    // The qualified name gives its data set itself and so does not need the report's.
    EXPECT_TRUE(dictionary.IsVariable("Query1.QTY"));

    // A variable whose text names a field reads the field.
    dictionary.Variables.SetVariable("Buyer", Variant("Query1.NAME"));
    EXPECT_TRUE(dictionary.IsVariable("Buyer"));
    // Ann, since the data set was reopened above and stands on its first record.
    EXPECT_EQ(VarToStr(dictionary.GetValue("Buyer")), "Ann");
}

TEST_F(DictionaryTest, AliasesNameDataSetsAndFields) {
    // The list is keyed by the real name and holds the alias as the value, so RealDataSetName has
    // to search the values. It ignores case and gives back a name it does not know unchanged.
    dictionary.FieldAliases.SetVariable("Query1", Variant("Orders"));
    dictionary.FieldAliases.SetVariable("Query1.NAME", Variant("Customer"));
    EXPECT_EQ(dictionary.RealDataSetName("orders"), "Query1");
    EXPECT_EQ(dictionary.RealDataSetName("Other"), "Other");
    // Either part may be an alias or a real name: both are aliases here, and the next two lines
    // mix them.
    EXPECT_EQ(VarToStr(Evaluate("[Orders.Customer]")), "Ann");
    EXPECT_EQ(VarToStr(Evaluate("[Orders.QTY] + 1")), "3");
    EXPECT_EQ(VarToStr(Evaluate("[Query1.Customer]")), "Ann");
    EXPECT_FALSE(dictionary.IsVariable("Orders.Buyer"));
}

TEST_F(DictionaryTest, ANameThatLeadsBackToItselfIsUndefined) {
    // A loop of one step; A and B below form a loop of two, each reading the other.
    dictionary.Variables.SetVariable("Total", Variant("[Total] + 1"));
    dictionary.Variables.SetVariable("A", Variant("[B] * 2"));
    dictionary.Variables.SetVariable("B", Variant("[A] + 1"));
    // The control variable: it has nothing to do with the loops and must keep working after every
    // failure.
    dictionary.Variables.SetVariable("Fine", Variant("[QTY] + 1"));
    // Its own error each time: a failed evaluation does not leave the name marked as being
    // evaluated.
    dictionary.Variables.SetVariable("Broken", Variant("[Missing] + 1"));
    struct Case {
        const char* expression;
        const char* message;
    } cases[] = {{"[Total]", "Undefined symbol \"Total\""},
                 {"Total", "Undefined symbol \"Total\""},
                 {"[A]", "Undefined symbol \"A\""},
                 {"[B] + 5", "Undefined symbol \"B\""},
                 {"[Broken]", "Undefined symbol \"MISSING\""},
                 {"[Broken] * 2", "Undefined symbol \"MISSING\""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        try {
            Evaluate(c.expression);
            // Reached when the evaluation returned a value. An error of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            // A loop is blamed on the name the evaluation began with: [A] reads B, which reads A
            // again, so A is reported, while starting at [B] reports B.
            EXPECT_EQ(e.Message(), c.message);
        }
        // QTY is 2 in the current record, so 2 + 1 = 3.
        EXPECT_EQ(Evaluate("[Fine]").AsInteger(), 3) << "the guard is left clean";
    }
}

// The last point counts, so Form.Query1.NAME gives the data set Form.Query1. Quotes round a field
// are removed, except when nothing stands between them, and a point inside quotes does not split.
TEST(FieldNames, SplitAtTheLastPointOutsideQuotes) {
    struct Case {
        const char* text;
        bool split;
        const char* dataSet;
        const char* field;
    } cases[] = {
        {"Query1.NAME", true, "Query1", "NAME"},
        {"Query1.\"A.B\"", true, "Query1", "A.B"},
        {"Form.Query1.NAME", true, "Form.Query1", "NAME"},
        {"\"A.B\"", false, "", ""},
        {"NAME", false, "", ""},
        {"Query1.", true, "Query1", ""},
        {"Query1.\"\"", true, "Query1", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh strings for every case, so a name that is not split must leave both of them empty.
        std::string dataSet;
        std::string field;
        EXPECT_EQ(TqvDataDictionary::SplitFieldName(c.text, dataSet, field), c.split);
        EXPECT_EQ(dataSet, c.dataSet);
        EXPECT_EQ(field, c.field);
    }
}

TEST_F(DictionaryTest, SavesAndLoadsTheCurrentLayoutByteForByte) {
    dictionary.Variables.SetVariable(" Totals", Variant(""));
    dictionary.Variables.SetVariable("Total", Variant("[QTY] * 2"));
    dictionary.FieldAliases.SetVariable("Query1", Variant("Orders"));
    dictionary.FieldAliases.SetVariable("Query1.NAME", Variant("Customer"));
    // The third list ties a band's name to its data source; it follows variables and aliases in
    // the stream.
    dictionary.BandDatasources.SetVariable("MasterData1", Variant("Query1"));
    TMemoryStream saved;
    dictionary.SaveToStream(saved);
    // The bytes are compared with a layout put together by hand, so a mistake made alike in the
    // writer and the reader cannot hide.
    EXPECT_EQ(BytesOf(saved), kCurrentLayout);

    TqvDataDictionary loaded;
    TMemoryStream stream = StreamOf(kCurrentLayout);
    loaded.LoadFromStream(stream);
    // Nothing may be left unread, as a template's stream could go on after the dictionary.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(EntriesOf(loaded.Variables), (Entries{{" Totals", ""}, {"Total", "[QTY] * 2"}}));
    EXPECT_EQ(EntriesOf(loaded.FieldAliases),
              (Entries{{"Query1", "Orders"}, {"Query1.NAME", "Customer"}}));
    EXPECT_EQ(EntriesOf(loaded.BandDatasources), (Entries{{"MasterData1", "Query1"}}));
    TMemoryStream again;
    loaded.SaveToStream(again);
    EXPECT_EQ(BytesOf(again), kCurrentLayout);

    // Values that scripts made numbers are written as their texts.
    loaded.Variables.SetVariable("Total", Variant(12));
    TMemoryStream numbers;
    loaded.SaveToStream(numbers);
    EXPECT_NE(BytesOf(numbers).find(Bytes().Text("Total").Text("12").Str()), std::string::npos);
}

TEST_F(DictionaryTest, ReadsOlderLayouts) {
    // Categories without the leading blank: every name is turned round.
    std::string turned = Bytes()
                             .Word(-2)
                             .Int(3)
                             .Text("Totals")
                             .Text("")
                             .Text(" Total")
                             .Text("1")
                             .Text("Other")
                             .Text("")
                             .Int(0)
                             .Int(0)
                             .Str();
    TMemoryStream stream = StreamOf(turned);
    dictionary.LoadFromStream(stream);
    // The blank moves from the variables to the categories: "Totals" becomes " Totals" and "
    // Total" becomes "Total". The order stays the same.
    EXPECT_EQ(EntriesOf(dictionary.Variables),
              (Entries{{" Totals", ""}, {"Total", "1"}, {" Other", ""}}));

    // Marker -1: empty aliases that name no field and empty band sources are dropped.
    std::string checked = Bytes()
                              .Word(-1)
                              .Int(0)
                              .Int(4)
                              .Text("Query1.NAME")
                              .Text("")
                              .Text("Query1.NOPE")
                              .Text("")
                              .Text("Gone")
                              .Text("")
                              .Text("Query1")
                              .Text("Orders")
                              .Int(2)
                              .Text("Band1")
                              .Text("")
                              .Text("Band2")
                              .Text("Query1")
                              .Str();
    stream = StreamOf(checked);
    dictionary.LoadFromStream(stream);
    // Loading replaces the lists: the three variables read just before are gone.
    EXPECT_TRUE(EntriesOf(dictionary.Variables).empty());
    // Query1.NAME stays even with an empty alias because it is an existing field. Query1.NOPE and
    // Gone name none and are dropped, and Query1 stays because its alias is not empty.
    EXPECT_EQ(EntriesOf(dictionary.FieldAliases),
              (Entries{{"Query1.NAME", ""}, {"Query1", "Orders"}}));
    // Band1 has no source and is dropped.
    EXPECT_EQ(EntriesOf(dictionary.BandDatasources), (Entries{{"Band2", "Query1"}}));

    // The oldest layout of a version 21 template: aliases with system-name indexes, then
    // the old list of categories and variables.
    Engine.StreamVersion = 21;
    // There is no marker word in this layout: the stream begins with the count of aliases, each a
    // kind byte, an index and three short strings, the last being its name.
    std::string oldest = Bytes()
                             .Int(4)
                             .Byte(2)
                             .Int(0)
                             .Short("")
                             .Short("")
                             .Short("Page")
                             .Byte(1)
                             .Int(0)
                             .Short("Query1")
                             .Short("NAME")
                             .Short("Name")
                             .Byte(2)
                             .Int(1)
                             .Short("")
                             .Short("Hello")
                             .Short("Text")
                             .Byte(2)
                             .Int(8)
                             .Short("x")
                             .Short("y")
                             .Short("Pages")
                             .Raw("Main\r Page\r Name\r Text\r Pages\r Lost")
                             .Byte(0)
                             .Str();
    stream = StreamOf(oldest);
    dictionary.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), stream.Size());
    // The list gives the order and the aliases give the values. Page and Pages become system names
    // by their indexes 0 and 8, which leaves the strings x and y unused. Index 1 takes its second
    // string, Hello, and kind 1 joins data set and field into Query1."NAME". Lost has no alias and
    // stays empty.
    EXPECT_EQ(EntriesOf(dictionary.Variables), (Entries{{" Main", ""},
                                                        {"Page", "PAGE#"},
                                                        {"Name", "Query1.\"NAME\""},
                                                        {"Text", "Hello"},
                                                        {"Pages", "TOTALPAGES"},
                                                        {"Lost", ""}}));
    // The old aliases have become variables, so none is left in the alias list.
    EXPECT_EQ(dictionary.FieldAliases.Count(), 0);
    // The joined name, quotes included, still resolves to the field of the current record.
    EXPECT_EQ(VarToStr(Evaluate("[Name]")), "Ann");
}

TEST_F(DictionaryTest, DamagedStreamsRaiseAndChangeNothing) {
    TMemoryStream good = StreamOf(kCurrentLayout);
    // Fills the lists with 2, 2 and 1 entries, the state that must survive every damaged stream
    // below.
    dictionary.LoadFromStream(good);
    struct Case {
        const char* name;
        std::string bytes;
        int version;
    } cases[] = {
        {"negative count", Bytes().Word(-2).Int(-1).Str(), 25},
        {"count beyond the stream", Bytes().Word(-2).Int(2).Text("a").Text("b").Str(), 25},
        {"huge count", Bytes().Word(-2).Int(0x7FFFFFFF).Str(), 25},
        {"old strings beyond the stream", Bytes().Word(-2).Int(3).Raw("a").Byte(0).Str(), 21},
        {"cut inside a text", Bytes().Word(-2).Int(1).Word(9).Raw("abc").Str(), 25},
        {"aliases missing", Bytes().Word(-2).Int(0).Str(), 25},
        {"negative oldest count", Bytes().Int(-5).Str(), 21},
        {"system index 9",
         Bytes().Int(1).Byte(2).Int(9).Short("").Short("").Short("X").Byte(0).Str(), 21},
        {"system index -1",
         Bytes().Int(1).Byte(2).Int(-1).Short("").Short("").Short("X").Byte(0).Str(), 21},
        {"oldest list cut",
         Bytes().Int(1).Byte(1).Int(0).Short("Q").Short("F").Short("X").Raw(" X").Str(), 21},
        {"empty", "", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same opening bytes may be read in different ways, so each case sets its own version
        // before loading.
        Engine.StreamVersion = static_cast<std::uint8_t>(c.version);
        TMemoryStream stream = StreamOf(c.bytes);
        // A count has to be checked before it is used: a negative one, one larger than the
        // remaining bytes and a system index outside the known range all end in the same read
        // error.
        EXPECT_THROW(dictionary.LoadFromStream(stream), EReadError);
        // Even a stream whose first list is intact, such as the one with the aliases missing, must
        // not replace the variables: a load takes effect as a whole or not at all.
        EXPECT_EQ(dictionary.Variables.Count(), 2);
        EXPECT_EQ(dictionary.FieldAliases.Count(), 2);
        EXPECT_EQ(dictionary.BandDatasources.Count(), 1);
    }
    // Clear empties all three lists, the band sources as well.
    dictionary.Clear();
    EXPECT_EQ(dictionary.Variables.Count() + dictionary.FieldAliases.Count() +
                  dictionary.BandDatasources.Count(),
              0);
}
