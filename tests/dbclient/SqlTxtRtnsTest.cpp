/*
 * Tests routines that take SQL apart as text, without a server: normalizing, finding keywords and
 * WHERE clauses, adding conditions, deriving a count statement and extracting tables, aliases and
 * sort orders. Most tests are tables of input and exact output, blanks included. Shared rules run
 * through them: positions count from 1, and words inside quotes, comments or brackets must not be
 * taken for clauses of the main statement. The later routines combine the earlier ideas, for
 * example a count statement needs both the FROM part and the main WHERE.
 */
#include "dbclient/SqlTxtRtns.h"

#include <gtest/gtest.h>

#include "platform/core/Strings.h"

namespace {

// Copies the list into a vector so that a test compares contents and order in one step and a
// failure prints both sides.
std::vector<std::string> Items(const TStrings& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i) {
        items.push_back(list.Get(i));
    }
    return items;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(SqlTxtRtnsTests, NormalizeSQL) {
    struct Case {
        const char* text;
        const char* normalized;
    };
    // Non-empty text comes out with one leading blank, words in upper case, and runs of blanks,
    // line breaks and comments reduced to a single blank. Operators and commas are set off by
    // blanks, "!=", "^=" and "~=" all become "<>", and a parameter ":p" becomes "?P". Quoted text
    // and macros are copied unchanged. So "a!=b" gives " A <> B", while the sign in "a = -1" stays
    // with its number.
    const Case cases[] = {
        {"", ""},
        {"select a,b from T where x=:p", " SELECT A , B FROM T WHERE X = ?P"},
        // the line break of a text from a string list leaves one trailing blank
        {"select a,b from T where x=:p\r\n", " SELECT A , B FROM T WHERE X = ?P "},
        {" select", " SELECT"},
        {"\tselect\ta,\r\n  b", " SELECT A , B"},
        // operators
        {"a<>b", " A <> B"},
        {"a!=b", " A <> B"},
        {"a||b", " A || B"},
        {"a || b", " A || B"},
        {"x ^= 1 and y~=2", " X <> 1 AND Y <> 2"},
        {"a>=b", " A >= B"},
        {"a = -1", " A = -1"},
        // each of two adjacent operators gets its own blanks
        {"select count(*) from t", " SELECT COUNT (  *  ) FROM T"},
        // comments
        {"select a /* note */ from t", " SELECT A FROM T"},
        {"select a/*x*/from t", " SELECT A FROM T"},
        {"select a /* unterminated", " SELECT A "},
        {"select a -- note, with 'quote\r\nfrom t", " SELECT A FROM T"},
        {"select a--x", " SELECT A"},
        {"select '--x', '/*' from t", " SELECT '--x' , '/*' FROM T"},
        // strings and quoted names keep their case
        {"select 'Ab c' from t where n = \"My Col\"", " SELECT 'Ab c' FROM T WHERE N = \"My Col\""},
        {"where a='x,y' and b = 'it''s'", " WHERE A = 'x,y' AND B = 'it''s'"},
        // parameter markers
        {"where id in (:a,:b) and c=?", " WHERE ID IN ( ?A , ?B ) AND C = ?"},
        {"where a = :\"My P\"", " WHERE A = ?\"My P\""},
        {"where x =\r\n:p", " WHERE X = ?P"},
        // macros keep their text
        {"select * from t @where", " SELECT * FROM T @where"},
        {"where @Fld=1", " WHERE @Fld = 1"},
        {"where @cond%1=1 order by a", " WHERE @cond%1=1 ORDER BY A"},
        {"select * from t @@where%where a = 1 and b = 'X'@ order by a",
         " SELECT * FROM T @@where%where a = 1 and b = 'X'@ ORDER BY A"},
        {"select * from t\r\n@where\r\norder by a", " SELECT * FROM T @where ORDER BY A"},
        {"select * from t\n@where\norder by a", " SELECT * FROM T @where ORDER BY A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NormalizeSQL(c.text, '@'), c.normalized);
    }
    // The macro character is an argument: with '&' the word &Cols keeps its case, with '@' the
    // same word is ordinary text and is put in upper case.
    EXPECT_EQ(NormalizeSQL("select &Cols from t", '&'), " SELECT &Cols FROM T");
    EXPECT_EQ(NormalizeSQL("select &Cols from t", '@'), " SELECT &COLS FROM T");
}

TEST(SqlTxtRtnsTests, KeywordSearchAndBracketDepth) {
    // The result is the position of the word, or 0 if it is absent; case does not matter. In
    // "select a\tfrom t" the tab is character 9, so FROM starts at 10. A bracket ends a word but a
    // dot does not, which is why "a.from" gives 0.
    EXPECT_EQ(PosWord("from", "select a\tfrom t"), 10u);
    EXPECT_EQ(PosWord("FROM", "select (a)from t"), 11u);
    EXPECT_EQ(PosWord("FROM", "select a.from t"), 0u);
    EXPECT_EQ(PosOrder("SELECT * FROM T\r\nORDER BY A"), 18u);
    EXPECT_EQ(PosOrder("SELECT ORDER_NO FROM T"), 0u);
    // ORDER is enough for a match here, even without BY; ParseOrderBy below is stricter.
    EXPECT_EQ(PosOrder("SELECT * FROM T ORDER"), 17u);

    EXPECT_EQ(BracketDepth("select (a, (b", 100), 2);
    // The depth includes the character at the given position: the closing bracket is character 10,
    // so the depth there is back at 0, and the opening one at 12 raises it to 1. A position past
    // the end, such as 100, measures the whole text.
    EXPECT_EQ(BracketDepth("select (a) (", 10), 0);
    EXPECT_EQ(BracketDepth("select (a) (", 12), 1);
    // Brackets inside quotes and comments do not count.
    EXPECT_EQ(BracketDepth("select \"(\", '(', /* ( */ a -- (\r\n(", 100), 1);
}

TEST(SqlTxtRtnsTests, WhereCounting) {
    struct Case {
        const char* text;
        int count, main;
    };
    // "main" is the number of the WHERE that belongs to the outermost query, counted from 1 over
    // all WHEREs in the text, or -1 if the main query has none. In the third case the subquery has
    // number 1, so the main one is 2.
    const Case cases[] = {
        {"SELECT A FROM T", 0, -1},
        {"SELECT A FROM T WHERE B = 1", 1, 1},
        // the first WHERE is in a subquery of the column list, the second in the main query
        {"SELECT A, (SELECT MAX(B) FROM U WHERE U.K = T.K) FROM T WHERE T.X = 1", 2, 2},
        {"SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = 1)", 2, 1},
        {"SELECT (SELECT X FROM U WHERE Y = 1) AS S FROM T", 1, -1},
        {"select 'a where b' from t /* where */ where z = 1 -- where\r\n", 1, 1},
        {"where a = 1", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountWhere(c.text), c.count);
        EXPECT_EQ(MainWhereIndex(c.text), c.main);
    }
}

TEST(SqlTxtRtnsTests, GetWhereClause) {
    struct Case {
        std::string text;
        int ordinal;
        std::string condition;
    };
    // The ordinal uses the same numbering as MainWhereIndex. A condition ends at the next clause
    // keyword on its own bracket level, at UNION, at the bracket that closes its subquery, or at
    // the end of the text; surrounding blanks and line breaks are not part of it.
    const Case cases[] = {
        {"SELECT A FROM T WHERE A = 1 GROUP BY B", 1, "A = 1"},
        {"SELECT A FROM T WHERE (A = 1) ORDER BY B", 1, "(A = 1)"},
        // a bracket after GROUP BY does not pull the clause into the condition
        {"SELECT A, COUNT(*) FROM T WHERE A > 1 GROUP BY A HAVING COUNT(*) > 1", 1, "A > 1"},
        {"SELECT * FROM T WHERE A IN (SELECT B FROM U ORDER BY B) AND C = 1 ORDER BY A", 1,
         "A IN (SELECT B FROM U ORDER BY B) AND C = 1"},
        // PLAN is a word: PLANNED is part of the condition
        {"SELECT * FROM T WHERE A = 1 AND PLANNED = 2 ORDER BY A", 1, "A = 1 AND PLANNED = 2"},
        {"SELECT * FROM T WHERE A = 1 PLAN (T NATURAL)", 1, "A = 1"},
        // a WHERE inside brackets ends at the bracket that closes them
        {"SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = 1) ORDER BY A", 2, "C = 1"},
        {"SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = 1)", 2, "C = 1"},
        {"SELECT A FROM T WHERE A = 1 UNION SELECT A FROM U WHERE A = 2", 1, "A = 1"},
        {"SELECT A FROM T WHERE A = 1 UNION SELECT A FROM U WHERE A = 2", 2, "A = 2"},
        {"SELECT A FROM T WHERE A = 1 ROWS 10", 1, "A = 1"},
        {"SELECT A FROM T WHERE N = 'X ORDER Y' ORDER BY A", 1, "N = 'X ORDER Y'"},
        {"SELECT A FROM T /* WHERE B = 2 */ WHERE A = 1", 1, "A = 1"},
        {"select a\r\nfrom t\r\nwhere\r\n  a = 1\r\norder by a", 1, "a = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " #" + std::to_string(c.ordinal));
        std::size_t start = 0;
        std::size_t end = 0;
        std::string condition;
        GetWhereClause(c.text, c.ordinal, start, condition, end);
        EXPECT_EQ(condition, c.condition);
        // The expected position is derived from the last occurrence of the condition, plus 1
        // because the routine counts from 1. A new case therefore needs its condition to appear
        // last at the place meant.
        const std::size_t expectedStart = c.text.rfind(c.condition) + 1;
        EXPECT_EQ(start, expectedStart);
        // The end is the last character of the condition itself, not the one after it. In the
        // first case "A = 1" starts at 23 and has five characters, so it ends at 27.
        EXPECT_EQ(end, expectedStart + c.condition.size() - 1);
    }

    // The outputs start with other values to prove that a WHERE that is not found resets all
    // three. Ordinal 0 counts as not found and does not mean the first one.
    std::size_t start = 9;
    std::size_t end = 9;
    std::string condition = "old";
    GetWhereClause("SELECT A FROM T WHERE A = 1", 2, start, condition, end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(condition, "");
    GetWhereClause("SELECT A FROM T WHERE A = 1", 0, start, condition, end);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(condition, "");
}

TEST(SqlTxtRtnsTests, AddToWhereClause) {
    struct Case {
        const char* text;
        const char* condition;
        bool lineBreak;
        const char* result;
    };
    // An existing main condition and the new one are each put in brackets before they are joined
    // with "and"; otherwise an OR inside either would change the meaning. Without a main WHERE,
    // one is inserted before the first of GROUP BY, PLAN, ORDER BY or ROWS in the main query, or
    // at the end. The blank before that keyword is kept, hence the two blanks in "T  WHERE". A
    // condition of blanks only leaves the text as it was.
    const Case cases[] = {
        {"SELECT A FROM T GROUP BY A", "B = 1", false, "SELECT A FROM T  WHERE B = 1 GROUP BY A"},
        {"SELECT A FROM T GROUP BY A", "B = 1", true,
         "SELECT A FROM T  WHERE \r\n    B = 1\r\n    GROUP BY A"},
        {"SELECT A FROM T WHERE A = 1 ORDER BY A", "B = 2", false,
         "SELECT A FROM T WHERE (A = 1) and (B = 2) ORDER BY A"},
        {"SELECT A FROM T WHERE A = 1 ORDER BY A", "B = 2", true,
         "SELECT A FROM T WHERE (A = 1)\r\n     and \r\n    (B = 2) ORDER BY A"},
        {"SELECT A FROM T\r\nWHERE A = 1\r\nORDER BY A", "B = 2", true,
         "SELECT A FROM T\r\nWHERE (A = 1)\r\n     and \r\n    (B = 2)\r\nORDER BY A"},
        {"SELECT A FROM T", "B = 1", false, "SELECT A FROM T WHERE B = 1"},
        {"SELECT A FROM T", " \r\n", false, "SELECT A FROM T"},
        // GROUP inside a subquery is no place for the main WHERE
        {"SELECT A, (SELECT MAX(X) FROM U GROUP BY Y) FROM T", "B = 1", false,
         "SELECT A, (SELECT MAX(X) FROM U GROUP BY Y) FROM T WHERE B = 1"},
        {"SELECT A FROM T WHERE A > 1 GROUP BY A HAVING COUNT(*) > 1", "B = 2", false,
         "SELECT A FROM T WHERE (A > 1) and (B = 2) GROUP BY A HAVING COUNT(*) > 1"},
        {"SELECT (SELECT X FROM U WHERE Y = 1) FROM T WHERE Z = 2", "W = 3", false,
         "SELECT (SELECT X FROM U WHERE Y = 1) FROM T WHERE (Z = 2) and (W = 3)"},
        {"SELECT A FROM T PLAN (T NATURAL) ORDER BY A", "B = 1", false,
         "SELECT A FROM T  WHERE B = 1 PLAN (T NATURAL) ORDER BY A"},
        {"SELECT A FROM T ROWS 5", "B = 1", false, "SELECT A FROM T  WHERE B = 1 ROWS 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AddToWhereClause(c.text, c.condition, c.lineBreak), c.result);
    }
}

TEST(SqlTxtRtnsTests, FromPartAndCountStatement) {
    struct FromPartCase {
        const char* text;
        bool found;
        std::size_t from, end;
    };
    // "from" is the position of the word FROM and "end" the one just after the last character of
    // the table list. In "SELECT A FROM T" that is 10 and 16, since T is character 15. Trailing
    // blanks and line breaks do not move the end.
    const FromPartCase parts[] = {
        {"SELECT A FROM T WHERE X = 1", true, 10, 16},
        {"SELECT A FROM T", true, 10, 16},
        {"select a\r\nfrom t  \r\n", true, 11, 17},
        {"SELECT A FROM T\r\nGROUP BY A", true, 10, 16},
        {"SELECTA FROM T", false, 77, 77},
        {"UPDATE T SET A = 1", false, 77, 77},
        {"SELECT A FROM", false, 77, 77},
        {"SELECT (SELECT B FROM U)", false, 77, 77},
    };
    for (const FromPartCase& p : parts) {
        SCOPED_TRACE(p.text);
        // 77 is a marker: when no FROM part is found, both outputs must keep the caller's values.
        // GetWhereClause differs here, as it sets them to 0.
        std::size_t from = 77;
        std::size_t end = 77;
        EXPECT_EQ(FindFromPart(p.text, from, end), p.found);
        EXPECT_EQ(from, p.from);
        EXPECT_EQ(end, p.end);
    }

    struct Count {
        const char* text;
        const char* count;
    };
    // The count statement consists of the FROM part as written and the main condition on a line of
    // its own. The column list, GROUP BY and ORDER BY are dropped, and of a UNION only the first
    // query is used. Text that is not a SELECT gives an empty result.
    const Count counts[] = {
        {"select a, b from T where x = 1 order by a", "Select Count(*) from T\r\n WHERE x = 1"},
        {"select a from T", "Select Count(*) from T"},
        {"SELECT A FROM T\r\nORDER BY A", "Select Count(*) FROM T"},
        {"update T set a = 1", ""},
        {"", ""},
        {"select * from (select a from u where b = 1) x where c = 2",
         "Select Count(*) from (select a from u where b = 1) x\r\n WHERE c = 2"},
        // the WHERE of a derived table is not the statement's condition
        {"select * from (select a from u where b = 1) x",
         "Select Count(*) from (select a from u where b = 1) x"},
        {"select a, (select max(b) from u where u.k = t.k) m from t where c = 2 group by a",
         "Select Count(*) from t\r\n WHERE c = 2"},
        {"select a from t union select b from u", "Select Count(*) from t"},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeCountSQL(c.text), c.count);
    }
}

TEST(SqlTxtRtnsTests, ModifiedTableName) {
    struct Case {
        const char* text;
        bool normalized;
        const char* table;
    };
    // Only the opening words decide whether a statement modifies a table. An unquoted name is
    // returned in upper case, so "log" becomes "LOG", while a quoted one keeps its quotes, its
    // case and its doubled inner quotes. The flag tells the routine that the text already has the
    // form NormalizeSQL produces, with its leading blank.
    const Case cases[] = {
        {"UPDATE T SET A = 1", false, "T"},
        {"insert into \"My Table\" (a) values (1)", false, "\"My Table\""},
        {"insert into T(a) values(1)", false, "T"},
        {"delete from log where id = 1", false, "LOG"},
        {"update \"A\"\"B\" set x = 1", false, "\"A\"\"B\""},
        {"update or insert into T (a) values (1) matching (a)", false, "T"},
        {" UPDATE T SET A = ?A", true, "T"},
        {"select * from t", false, ""},
        // words further on do not make a statement modifying
        {"select * from t for update", false, ""},
        {"update T set name = 'INSERT INTO X'", false, "T"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ModifiedTableName(c.text, c.normalized), c.table);
    }
}

TEST(SqlTxtRtnsTests, TablesAndAliases) {
    struct Case {
        const char* text;
        Strings from;
    };
    // Entries have the form "table alias" in the case written, with AS removed, and joined tables
    // are listed like those separated by commas. Derived tables and procedures with arguments are
    // left out, as they are not plain tables.
    const Case cases[] = {
        {"select * from T1 a, T2 as b where a.x = b.x", {"T1 a", "T2 b"}},
        {"select * from ORDERS o left outer join CUSTOMERS c on o.cust = c.id "
         "inner join ITEMS i on i.ord = o.id where o.x = 1",
         {"ORDERS o", "CUSTOMERS c", "ITEMS i"}},
        {"select * from T1 a, (select x from u) d, T2 b", {"T1 a", "T2 b"}},
        {"select * from PROC(1, 2) p, T t", {"T t"}},
        // a comma inside the brackets of an ON condition does not end it
        {"select * from A join B on B.x = coalesce(A.x, 0) join C on C.y = B.y", {"A", "B", "C"}},
        {"select *\r\nfrom T1 a,\r\n T2 b\r\nwhere a.x = 1", {"T1 a", "T2 b"}},
        {"select *\nfrom T1\na order by 1", {"T1 a"}},
        {"", {}},
        {"update T set a = 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList list;
        // The old entry proves that the list is cleared first, also when the statement has no FROM
        // and the result is empty.
        list.Add("stale");
        GetFromTables(c.text, list);
        EXPECT_EQ(Items(list), c.from);
    }

    TStringList tables;
    // Unlike GetFromTables, this returns bare names: the alias is dropped and unquoted names are
    // put in upper case. For a modifying statement the list holds the modified table.
    GetSQLTables("select * from T1 a, \"My T\" b where a.x = 1", tables);
    EXPECT_EQ(Items(tables), (Strings{"T1", "\"My T\""}));
    GetSQLTables("update T2 set a = 1", tables);
    EXPECT_EQ(Items(tables), (Strings{"T2"}));
    GetSQLTables("select * from t1 x join t2 y on x.a = y.a", tables);
    EXPECT_EQ(Items(tables), (Strings{"T1", "T2"}));

    const char* select = "select * from ORDERS o, CUSTOMERS c";
    // Aliases are compared without regard to case. An unknown alias is returned unchanged, so a
    // field name with an unknown prefix, such as "x.ID" below, also comes through as it was.
    EXPECT_EQ(AliasTable(select, "c"), "CUSTOMERS");
    EXPECT_EQ(AliasTable(select, "O"), "ORDERS");
    EXPECT_EQ(AliasTable(select, "x"), "x");
    // T is the alias of TABLE2, not the start of TABLE1's alias T1
    EXPECT_EQ(AliasTable("select * from TABLE1 T1, TABLE2 T", "T"), "TABLE2");
    EXPECT_EQ(ResolveAliasInFieldName(select, "o.ID"), "ORDERS.ID");
    EXPECT_EQ(ResolveAliasInFieldName(select, "ID"), "ID");
    EXPECT_EQ(ResolveAliasInFieldName(select, "x.ID"), "x.ID");
}

TEST(SqlTxtRtnsTests, JoinAndBracketHelpers) {
    // Each JOIN with its LEFT, FULL or OUTER words becomes a comma and its ON condition
    // disappears, so joins can be split like a plain table list. The uneven blanks are part of the
    // expected text.
    EXPECT_EQ(JoinsToCommas("A x JOIN B y ON x.k = y.k"), "A x ,  B y ");
    EXPECT_EQ(JoinsToCommas("A x left join B y on x.k = y.k full outer join C z on z.k = x.k"),
              "A x ,  B y , C z ");
    // The whole list item that contains a bracket goes, together with its alias and the comma
    // before it. A first item has no comma before it, so the one after it remains: "P(1, (2)) p,
    // B" leaves ", B". Without a closing bracket nothing is removed.
    EXPECT_EQ(RemoveBracketed("A, (select 1 from u) d, B"), "A, B");
    EXPECT_EQ(RemoveBracketed("P(1, (2)) p, B"), ", B");
    EXPECT_EQ(RemoveBracketed("A, B (unclosed"), "A, B (unclosed");
}

TEST(SqlTxtRtnsTests, ParseOrderBy) {
    // Turns the items into name and direction pairs that can be compared directly, and keeps "no
    // ORDER BY" (nullopt) apart from "ORDER BY without items" (an empty list).
    auto parse = [](const char* text) {
        std::vector<std::pair<std::string, bool>> rows;
        auto items = ParseOrderBy(text);
        if (!items) {
            return std::optional<decltype(rows)>();
        }
        for (const TOrderByItem& item : *items) {
            rows.emplace_back(item.FieldName, item.Ascending);
        }
        return std::optional<decltype(rows)>(rows);
    };
    using Rows = std::vector<std::pair<std::string, bool>>;
    // Ascending is the default direction. Unquoted names are put in upper case, quoted ones lose
    // their quotes but keep their case, COLLATE is skipped, and a column number stays as text, so
    // "2 desc" gives the name "2". A blank after the dot is removed: "t. x" becomes "T.X".
    EXPECT_EQ(parse("select * from t a order by a.x desc, y"), (Rows{{"A.X", false}, {"Y", true}}));
    EXPECT_EQ(parse("select * from t order by \"Name\" collate PXW_CYRL asc, 2 desc"),
              (Rows{{"Name", true}, {"2", false}}));
    EXPECT_EQ(parse("select * from t order by t. x"), (Rows{{"T.X", true}}));
    EXPECT_EQ(parse("select * from t\r\norder by a\r\n"), (Rows{{"A", true}}));
    EXPECT_EQ(parse("select * from t order by"), Rows{});
    EXPECT_EQ(parse("select * from t"), std::nullopt);
    EXPECT_EQ(parse("select order_no from t"), std::nullopt);
    // ORDER without BY does not count as a sort clause, although PosOrder finds the word.
    EXPECT_EQ(parse("select * from t order"), std::nullopt);
}
