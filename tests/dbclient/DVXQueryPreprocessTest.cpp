// The statement's preprocessor without a server: parameters and macros found in the text,
// the executable text, macro substitution, the IS NULL rewrite and values kept across
// text changes.
#include <gtest/gtest.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/dvx.h"

namespace {

// Holds a query with no database attached. Its owner and name reach the error texts as "form.q",
// so renaming either breaks the messages expected below.
class PreprocessTest : public ::testing::Test {
protected:
    PreprocessTest() {
        form.SetName("form");
        query = new TDVXQuery(&form);
        query->SetName("q");
    }

    // Replaces the whole text. The statement parses at this change, so a test may read Params()
    // straight after it.
    void SetSQL(const std::string& text) { query->SQL().SetText(text); }

    // Lists one entry per occurrence in the order of the text, macros included, so a name used
    // twice appears twice.
    std::vector<std::string> ParamNames() {
        std::vector<std::string> names;
        for (int i = 0; i < query->Params().Count(); ++i) {
            names.push_back(query->Params().Vars(i).Name());
        }
        return names;
    }

    std::string Expanded() {
        std::string text;
        // ExpandSQL also updates the statement: afterwards Rewritten() tells whether the text
        // differs from the normalized one, and MacrosChanged() is false again.
        query->ExpandSQL(text);
        return text;
    }

    // The executable text a prepare would make, without the server.
    std::string Working() {
        // With false the scan serves execution: its results are read from ExecText() and
        // WorkingParams(), while values are still set through Params().
        query->PreprocessSQL(Expanded(), false);
        return query->ExecText().Text();
    }

    // Gives the message of a failed scan or "no error". An exception of another class is not
    // caught here and fails the test, so a case cannot pass on the wrong kind of error.
    std::string ParseError(const std::string& text, bool userMode = true) {
        try {
            query->PreprocessSQL(text, userMode);
        } catch (const EDVXClientError& e) {
            EXPECT_EQ(e.ErrorCode(), 51);
            return e.Message();
        }
        return "no error";
    }

    TComponent form;
    TDVXQuery* query;
};

} // namespace

TEST_F(PreprocessTest, ParametersAndMacrosAsWritten) {
    // The % splits the macro into its name TABLE and its default LOG. :rule and :Rule differ only
    // in case and must come out as the same name.
    SetSQL("select * from @TABLE%LOG\r\nwhere RULE = :rule and ID > :id and :Rule <> 'x' "
           "and b = :\"Quoted name\"");
    // Without a database every name is upper-cased.
    EXPECT_EQ(ParamNames(),
              (std::vector<std::string>{"TABLE", "RULE", "ID", "RULE", "QUOTED NAME"}));
    EXPECT_TRUE(query->Params().Vars(0).IsMacro());
    EXPECT_FALSE(query->Params().Vars(1).IsMacro());
    // Fresh parameters are null; a macro starts with its default.
    EXPECT_TRUE(query->Params().Vars(1).IsNull());
    EXPECT_EQ(query->Params().Vars(0).AsString(), "LOG");

    // One value reaches every occurrence of a name.
    query->ParamByName("rule").SetAsString("allow");
    // Entries 1 and 3 are both RULE. The value was set by name, yet it is read here from the later
    // entry.
    EXPECT_EQ(query->Params().Vars(3).AsString(), "allow");
    // The lookup ignores letter case and gives the address of the entry inside the list, not of a
    // copy.
    EXPECT_EQ(query->FindParam("quoted NAME"), &query->Params().Vars(4));

    // Handlers are tried in order, so the library's class has to stand before the general one to
    // be told apart from it. The message shows the name as the caller wrote it, not upper-cased.
    try {
        query->ParamByName("missing");
        ADD_FAILURE() << "no error";
    } catch (const EDVXError&) {
        ADD_FAILURE() << "a library error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Parameter \"missing\" does not exist in form.q");
    }

    // The working scan replaces every parameter by a bare marker.
    query->ParamByName("Quoted name").SetAsString("b");
    // The macro's value enters with a blank before it, hence two blanks after FROM, and each
    // marker is followed by a blank of its own. The line break at the end comes from reading a
    // list of lines as text.
    EXPECT_EQ(Working(),
              " SELECT * FROM  LOG WHERE RULE = ?  AND ID > ?  AND ?  <> 'x' AND B = ?   "
              "\r\n");
    // Five entries were found in the user's text. The macro has become plain text, which leaves
    // RULE, ID, RULE and QUOTED NAME.
    EXPECT_EQ(query->WorkingParams().Count(), 4);
}

TEST_F(PreprocessTest, TextWithoutMarkersHasNoParameters) {
    // One marker each in a string, a double-quoted identifier, a line comment and a block comment;
    // none of them may count.
    SetSQL("select ':a', \"?b\" from t -- :c\r\n/* :d */");
    EXPECT_EQ(query->Params().Count(), 0);
    EXPECT_TRUE(query->Parsed());
    EXPECT_EQ(query->ExecText().Text(), query->NormalizedText() + "\r\n");
    // With the parameter check off, even a real marker such as :a yields no entry.
    query->SetParamCheck(false);
    SetSQL("select * from t where a = :a");
    EXPECT_EQ(query->Params().Count(), 0);
}

TEST_F(PreprocessTest, ParseErrors) {
    struct Case {
        const char* text;
        const char* error; // nullptr: no error
    };
    const Case cases[] = {
        {" WHERE A = ? ", "Parameter name expected"},
        {" WHERE A = : ", "Parameter name expected"},
        {" SELECT @ X", "Parameter name expected"},
        {" SELECT 'abc", "EOF in string detected"},
        {" SELECT 'ab''", "EOF in string detected"},
        {" SELECT 1 /* open", "EOF in comment detected"},
        {" SELECT 1 /*/", "EOF in comment detected"},
        {" SELECT ?\"open", "Parameter name expected"},
        // A string or comment closed by the very last character is complete.
        {" SELECT 'abc'", nullptr},
        {" SELECT 'it''s'", nullptr},
        {" SELECT \"A\"", nullptr},
        {" SELECT 1 /* c */", nullptr},
        {" SELECT ?A", nullptr},
        {" SELECT @T", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string message = ParseError(c.text);
        if (c.error == nullptr) {
            EXPECT_EQ(message, "no error");
        } else {
            EXPECT_EQ(message, std::string("SQL Parse Error in :form.q \r\n\r\n") + c.error);
        }
    }
    // A failed scan leaves the lists as they were.
    SetSQL("select * from t where a = :a and b = :b");
    // A value is set as well, because a list rebuilt with the same names would pass a check of the
    // names alone.
    query->ParamByName("a").SetAsInteger(1);
    EXPECT_NE(ParseError(" WHERE A = ? "), "no error");
    EXPECT_EQ(ParamNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(query->ParamByName("a").AsInteger(), 1);
}

TEST_F(PreprocessTest, MacroForms) {
    // nullptr and "" are different here: the first leaves the macro at its default, the second
    // sets it to empty text.
    struct Case {
        const char* what;
        const char* sql;
        const char* value; // nullptr: left at its default
        const char* expanded;
    };
    // Values and defaults keep their letter case while the text around them is upper-cased. A
    // default starting with # makes the macro quoted, also for values set later: O'Brien becomes
    // 'O''Brien'. A form opened by @@ runs to the closing @, so its default may hold blanks. A
    // value is not searched for its own macro again, so @F set to "@F" ends after one replacement.
    const Case cases[] = {
        {"strict", "select * from @TABLE where a = 1", "T1", " SELECT * FROM  T1 WHERE A = 1 "},
        {"written in lower case, twice", "select @fld from t order by @fld", "NAME",
         " SELECT  NAME FROM T ORDER BY  NAME "},
        {"default", "select * from @TABLE%LOG where a = 1", nullptr,
         " SELECT * FROM  LOG WHERE A = 1 "},
        {"quoted default", "select * from t where a = @V%#x", nullptr,
         " SELECT * FROM T WHERE A =  'x' "},
        {"quoted value with a quote", "select * from t where a = @V%#x", "O'Brien",
         " SELECT * FROM T WHERE A =  'O''Brien' "},
        {"open macro with blanks in its default",
         "select * from t @@WHERE%where a = 1 and b = 2@ order by a", nullptr,
         " SELECT * FROM T  where a = 1 and b = 2  ORDER BY A "},
        {"open macro set", "select * from t @@WHERE%where a = 1@ order by a", "where b = 2",
         " SELECT * FROM T  where b = 2  ORDER BY A "},
        {"value naming the macro itself", "select @F from t", "@F", " SELECT  @F FROM T "},
        {"empty value", "select * from t @ORDER", "", " SELECT * FROM T   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSQL(c.sql);
        TDVXXSQLVAR& macro = query->Params().Vars(0);
        ASSERT_TRUE(macro.IsMacro());
        if (c.value != nullptr) {
            // This sets entry 0 only, yet in the case with @fld twice both places must show NAME.
            macro.SetAsString(c.value);
        }
        // An empty value equals the start value of a macro without a default, so no change is
        // demanded for it.
        EXPECT_TRUE(query->MacrosChanged() || c.value == nullptr || *c.value == '\0');
        EXPECT_EQ(Expanded(), c.expanded);
        EXPECT_TRUE(query->Rewritten());
        EXPECT_FALSE(query->MacrosChanged());
        // The expansion records the value it used, and later changes are judged against it.
        EXPECT_EQ(macro.OldValue().AsString(), macro.AsString());
    }
}

TEST_F(PreprocessTest, NullParametersBecomeIsNullTests) {
    // One comparison of each kind: =, which can become IS NULL, <>, which can become IS NOT NULL,
    // and >, which has no such form.
    SetSQL("select * from LOG where RULE = :r and CONNSRCIP <> :ip and ID > :id");
    query->ParamByName("r").SetAsString("allow");
    query->ParamByName("ip").SetAsString("10.0.0.1");
    // Zero is a value, not null, so this comparison has to stay.
    query->ParamByName("id").SetAsInteger(0);
    EXPECT_EQ(Expanded(), query->NormalizedText());
    EXPECT_FALSE(query->Rewritten());
    EXPECT_TRUE(query->HasWhere());

    query->ParamByName("r").SetIsNull(true);
    query->ParamByName("ip").SetIsNull(true);
    // In SQL a comparison with null is never true, so sending the null would find no row.
    // Parameters that remain are written with ?, whichever marker the user typed.
    EXPECT_EQ(Expanded(), " SELECT * FROM LOG WHERE RULE IS NULL AND CONNSRCIP IS NOT NULL AND ID "
                          "> ?ID  ");
    EXPECT_TRUE(query->Rewritten());
    EXPECT_TRUE(query->ParamByName("r").WasNull());
    // The working list then holds only the parameters still in the text.
    Working();
    // R and IP lost their markers in the rewrite, so sending three values would no longer fit the
    // text.
    ASSERT_EQ(query->WorkingParams().Count(), 1);
    EXPECT_EQ(query->WorkingParams().Vars(0).Name(), "ID");

    // Comparisons elsewhere than in a WHERE, and with qoNoForceIsNull, stay.
    query->SetOptions({qoNoForceIsNull});
    EXPECT_EQ(Expanded(), query->NormalizedText());
    EXPECT_FALSE(query->Rewritten());
    query->SetOptions({});
    // In a SET list the = assigns. Turning it into IS NULL would make the statement invalid,
    // although :r is null here too.
    SetSQL("update LOG set RULE = :r");
    EXPECT_EQ(Expanded(), query->NormalizedText());
    EXPECT_FALSE(query->HasWhere());
}

TEST_F(PreprocessTest, ValuesSurviveTextChanges) {
    SetSQL("select * from t where a = :a and b = :b and c = :c and d = :d and @m");
    query->ParamByName("a").SetAsInteger(5);
    query->ParamByName("b").SetAsString("text");
    // This is 2 to the power of 53 plus 1, which a double cannot hold, so a detour through
    // floating point would show as a changed last digit.
    query->ParamByName("c").SetAsInt64(9007199254740993LL);
    query->ParamByName("d").SetAsQuad(ISC_QUAD{1, 2});
    query->ParamByName("m").SetAsString("x = 1");

    // a and b have changed places and e is new, so values must be matched by name and not by
    // position.
    SetSQL("select * from t where b = :b and a = :a and c = :c and d = :d and e = :e and @m");
    EXPECT_EQ(query->ParamByName("a").AsInteger(), 5);
    EXPECT_EQ(query->ParamByName("b").AsString(), "text");
    EXPECT_EQ(query->ParamByName("c").AsVariant().VarType(), varInt64);
    EXPECT_EQ(query->ParamByName("c").AsInt64(), 9007199254740993LL);
    EXPECT_TRUE(query->ParamByName("d").IsNull()); // blob identifiers start null again
    EXPECT_TRUE(query->ParamByName("e").IsNull());
    EXPECT_EQ(query->ParamByName("m").AsString(), "x = 1");
    EXPECT_TRUE(query->ParamByName("m").IsMacro());
}

TEST_F(PreprocessTest, WhereClauseHelpers) {
    SetSQL("select * from t\r\nwhere a = 1\r\norder by a");
    // Clauses are numbered from 1, and -1 means there is none. The clause's text stops before
    // ORDER BY and comes without its line break.
    EXPECT_EQ(query->MainWhereIndex(), 1);
    EXPECT_EQ(query->MainWhereClause(), "a = 1");
    query->SetMainWhereClause("b = 2");
    EXPECT_EQ(query->SQL().Text(), "select * from t\r\nwhere  b = 2\r\norder by a\r\n");
    // There is no second clause, so the call changes nothing.
    query->SetWhereClause(2, "ignored");
    EXPECT_EQ(query->MainWhereClause(), "b = 2");

    SetSQL("select * from t order by a");
    EXPECT_EQ(query->MainWhereIndex(), -1);
    EXPECT_EQ(query->MainWhereClause(), "");
    // With no WHERE to replace, one is added. The changed text is parsed at once, so the parameter
    // c can be found.
    query->SetMainWhereClause("c = :c");
    EXPECT_EQ(query->MainWhereClause(), "c = :c");
    EXPECT_NE(query->FindParam("c"), nullptr);

    SetSQL("select * from t where x in (select y from u where z = 1) and w = 2");
    // Numbers follow the order of appearance: the outer clause is 1 although the subquery's
    // clause, number 2, lies inside it.
    EXPECT_EQ(query->MainWhereIndex(), 1);
    EXPECT_EQ(query->WhereClause(2), "z = 1");
    EXPECT_EQ(query->UpdatedTableName(), "");
    SetSQL("update LOG set a = 1");
    EXPECT_EQ(query->UpdatedTableName(), "LOG");
}

TEST(PreprocessOnDatabase, TextIsParsedAtEachChangeUnlessUpdatesAreBracketed) {
    // The database is never opened; its dialect setting alone decides how quoted names are read.
    TDVXDatabase database;
    database.SetSQLDialect(3);
    TDVXQuery query;
    query.SetDatabase(&database);
    query.SQL().SetText("select * from t where a = :a");
    EXPECT_TRUE(query.Parsed());
    query.BeginSQLUpdate();
    // Brackets nest: the first end below leaves the text unparsed, and only the second one starts
    // the parse.
    query.BeginSQLUpdate();
    query.SQL().Add("and b = :\"Mixed\"");
    query.EndSQLUpdate();
    EXPECT_FALSE(query.Parsed());
    query.EndSQLUpdate();
    EXPECT_TRUE(query.Parsed());
    ASSERT_EQ(query.Params().Count(), 2);
    // With a dialect-3 database a quoted name keeps its letter case.
    EXPECT_EQ(query.Params().Vars(1).Name(), "Mixed");
    query.EndSQLUpdate(); // never below zero
    // The surplus end must not hold back this parse, or the two old parameters would still be
    // listed.
    query.SQL().SetText("select 1 from t");
    EXPECT_EQ(query.Params().Count(), 0);
}
