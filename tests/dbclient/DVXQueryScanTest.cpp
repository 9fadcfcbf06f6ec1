// The preprocessor's scan as a pure function: the text the server gets, the parameters and
// macros in their order, and the errors of an unfinished text.
#include "dbclient/DVXQuery_Scan.h"

#include <gtest/gtest.h>

#include <ostream>

// Failures show the entries readably.
static void PrintTo(const TScannedName& entry, std::ostream* out) {
    *out << (entry.Macro ? "macro " : "parameter ") << (entry.Quoted ? "\"" : "") << entry.Name
         << (entry.Quoted ? "\"" : "") << (entry.DefaultText.empty() ? "" : " %")
         << entry.DefaultText;
}

namespace {

using Names = std::vector<TScannedName>;

// The braces fill Name, Macro, Quoted and DefaultText in that order, so a change to the order of
// the fields must be followed here and in Macro.
TScannedName Param(const char* name, bool quoted = false) {
    return {name, false, quoted, ""};
}

// The default text comes before the quoted flag, so a quoted macro without a default has to pass
// "" first.
TScannedName Macro(const char* name, const char* defaultText = "", bool quoted = false) {
    return {name, true, quoted, defaultText};
}

TEST(ScanSQL, FindsParametersAndMacrosAndMakesTheServersText) {
    struct Case {
        const char* name;
        std::string text;
        std::string scanned;
        Names names;
    };
    // The scan keeps letter case. In "A = :a and" the name goes, the marker becomes ? and a blank
    // is added to the one already there, hence two. A macro stays in the text for later
    // replacement, and only its default moves into the entry. For @@NAME@ one opening character is
    // dropped, and the closing one stays after the added blank.
    const Case cases[] = {
        {"no markers", "select ID from RDB$DATABASE", "select ID from RDB$DATABASE", {}},
        {"named parameters of both markers, a blank after each",
         "where A = :a and B>?B_2",
         "where A = ?  and B>? ",
         {Param("a"), Param("B_2")}},
        {"a quoted name keeps its case and blanks",
         "where X = :\"Мой параметр\" or Y = 1",
         "where X = ?  or Y = 1",
         {Param("Мой параметр", true)}},
        {"the same name twice is two entries", ":a+:a", "? +? ", {Param("a"), Param("a")}},
        {"a macro keeps its name, not its default",
         "select * from @TABLE%LOG where 1=1",
         "select * from @TABLE  where 1=1",
         {Macro("TABLE", "LOG")}},
        {"a quoted macro name",
         "from @\"My T\" where",
         "from @\"My T\"  where",
         {Macro("My T", "", true)}},
        {"a macro at the end", "order by @ORDER", "order by @ORDER ", {Macro("ORDER")}},
        {"a doubled macro character reads up to the closing one",
         "@@NAME@ + 1",
         "@NAME @ + 1",
         {Macro("NAME")}},
        {"markers in strings and comments are text",
         "select ':x', 'it''s ?y' /* :z @m */ from T",
         "select ':x', 'it''s ?y' /* :z @m */ from T",
         {}},
        {"a double-quoted identifier is text too",
         "select \"A:B\" from T",
         "select \"A:B\" from T",
         {}},
        {"a line break ends a name", "a = :p\r\nand b = 2", "a = ? \r\nand b = 2", {Param("p")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The macro character is an argument because the scan knows nothing of the statement that
        // calls it.
        const TScannedSQL scan = ScanSQL(c.text, '@');
        EXPECT_EQ(scan.Error, nullptr) << scan.Error;
        EXPECT_EQ(scan.Text, c.scanned);
        // Compares whole entries in order, so a swapped, merged or missing duplicate fails too.
        EXPECT_EQ(scan.Names, c.names);
    }
}

TEST(ScanSQL, AnUnfinishedTextIsAnError) {
    struct Case {
        const char* text;
        // A std::string makes the comparison go by characters; two plain pointers would be
        // compared by address.
        std::string error;
    };
    // In 'closed'' the last two quotes are one quote inside the string, so it never ends. A blank
    // after a marker is as wrong as the end of the text, because a name must follow directly.
    const Case cases[] = {
        {"select 1 /* not closed", "EOF in comment detected"},
        {"where R = 'not closed", "EOF in string detected"},
        {"where R = 'closed''", "EOF in string detected"},
        {"where A = :", "Parameter name expected"},
        {"where A = : a", "Parameter name expected"},
        {"where A = ?", "Parameter name expected"},
        {"from @ T", "Parameter name expected"},
        {"from @", "Parameter name expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TScannedSQL scan = ScanSQL(c.text, '@');
        // Has to stop the test here, since a null pointer must not be compared with a string.
        ASSERT_NE(scan.Error, nullptr);
        EXPECT_EQ(scan.Error, c.error);
    }
}

TEST(ScanSQL, TheMacroCharacterIsTheStatementsChoice) {
    // With # chosen, @b is ordinary text: it stays as it is and makes no entry.
    const TScannedSQL scan = ScanSQL("from #T where a = @b", '#');
    EXPECT_EQ(scan.Text, "from #T  where a = @b");
    EXPECT_EQ(scan.Names, (Names{Macro("T")}));
}

} // namespace
