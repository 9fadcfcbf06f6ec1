// The expression parser: token readers, postfix conversion, evaluation with its
// handlers, and the faults it refuses.
#include "report/QV_Pars.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"

namespace {

// A parser whose handlers answer from tables and record what they were asked.
class StubParser {
public:
    // Arguments are stored as text, which is enough because the parser hands them over
    // unevaluated.
    struct Call {
        std::string name, p1, p2, p3;
    };

    // Both handlers capture this, so a copied or moved StubParser would still write to the
    // original object's tables.
    StubParser() {
        parser.OnGetValue = [this](const std::string& name, Variant& value) {
            // The name is recorded before the lookup, so names without a table entry are seen too.
            // For those, value is left untouched.
            names.push_back(name);
            auto found = values.find(name);
            if (found != values.end()) {
                value = found->second;
            }
        };
        parser.OnFunction = [this](const std::string& name, const Variant& p1, const Variant& p2,
                                   const Variant& p3, Variant& val) {
            calls.push_back({name, VarToStr(p1), VarToStr(p2), VarToStr(p3)});
            // The table is matched by exact case. Function names reach the handler in upper case,
            // so entries must be keyed that way.
            auto found = results.find(name);
            if (found != results.end()) {
                val = found->second;
            }
        };
    }

    TqvParser parser;
    std::map<std::string, Variant> values;
    std::map<std::string, Variant> results;
    std::vector<std::string> names;
    std::vector<Call> calls;
};

std::string Printable(const std::string& s) {
    std::string out;
    for (char c : s) {
        // The cast keeps bytes above 127 from turning negative and being taken for control
        // characters. Escapes are decimal, so \x0D prints as \13.
        if (static_cast<unsigned char>(c) < 32) {
            out += "\\" + std::to_string(static_cast<int>(c));
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

TEST(ParserTokens, ReadIdentifierStopsAtDelimitersOutsideDoubleQuotes) {
    // The field end is the position just past the token. In "  abc+1" two blanks are skipped and
    // three letters read, giving 5. Commas, semicolons, dots, percent signs and colons do not end
    // an identifier; brackets, parentheses, blanks and operators do, unless they stand inside
    // double quotes.
    struct Case {
        const char* text;
        std::size_t start;
        const char* token;
        std::size_t end;
    } cases[] = {
        {"  abc+1", 0, "abc", 5},
        {"Query.\"A B\"*2", 0, "Query.\"A B\"", 11},
        {"a,b;c.d%e:f", 0, "a,b;c.d%e:f", 11},
        {"\t\x01name(", 0, "name", 6},
        {"x[1]", 0, "x", 1},
        {"x y", 1, "y", 3},
        {"(", 0, "", 0},
        {"\"a(b\"c)", 0, "\"a(b\"c", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.text));
        std::size_t pos = c.start;
        EXPECT_EQ(TqvParser::ReadIdentifier(c.text, pos), c.token);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(ParserTokens, ReadQuotedTakesDoubledQuotesAndRunsOffAnOpenLiteral) {
    std::size_t pos = 0;
    // The literal is returned raw, with its outer quotes and the doubled quote intact; turning ''
    // into ' is left to evaluation.
    EXPECT_EQ(TqvParser::ReadQuoted("'it''s' rest", pos), "'it''s'");
    EXPECT_EQ(pos, 7u);
    pos = 2;
    // A literal that is never closed runs to the end of the text without an error.
    EXPECT_EQ(TqvParser::ReadQuoted("x 'abc", pos), "'abc");
    EXPECT_EQ(pos, 6u);
    pos = 0;
    // Two quotes with nothing after them are an empty literal, not the start of a doubled quote.
    EXPECT_EQ(TqvParser::ReadQuoted("''", pos), "''");
    EXPECT_EQ(pos, 2u);
}

TEST(ParserTokens, ReadArgumentsCutsAtOuterCommasOutsideQuotes) {
    // Blanks after a comma stay in the argument. Parentheses and quotes protect a comma but square
    // brackets do not, so [a,b] is cut into " [a" and "b]". The end position is just past the
    // closing parenthesis.
    struct Case {
        const char* text;
        const char* a1;
        const char* a2;
        const char* a3;
        std::size_t end;
    } cases[] = {
        {"(1, (2, 3), 'x,y') + 1", "1", " (2, 3)", " 'x,y'", 18},
        {"()", "", "", "", 2},
        {"(a)b", "a", "", "", 3},
        {"('(', [a,b])", "'('", " [a", "b]", 12},
        {"('it''s, ok')", "'it''s, ok'", "", "", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::size_t pos = 0;
        // The views start with a marker so that arguments missing from the call are seen to be
        // cleared.
        std::string_view a1 = "x";
        std::string_view a2 = "x";
        std::string_view a3 = "x";
        TqvParser::ReadArguments(c.text, pos, a1, a2, a3);
        EXPECT_EQ(a1, c.a1);
        EXPECT_EQ(a2, c.a2);
        EXPECT_EQ(a3, c.a3);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(ParserTokens, ReadArgumentsRefusesUnbalancedCallsAndAFourthArgument) {
    // Three ways to stay unbalanced: no closing parenthesis, one that closes only the inner level,
    // and one hidden inside an open quote.
    for (const char* text : {"(a", "((a)", "(')"}) {
        SCOPED_TRACE(text);
        std::size_t pos = 0;
        std::string_view a1, a2, a3;
        try {
            TqvParser::ReadArguments(text, pos, a1, a2, a3);
            ADD_FAILURE() << "no error";
        } catch (const EParserError& e) {
            // The error carries no text of its own, which EXPECT_THROW could not check; hence the
            // try block.
            EXPECT_EQ(e.Message(), "");
        }
    }
    std::size_t pos = 0;
    std::string_view a1, a2, a3;
    EXPECT_THROW(TqvParser::ReadArguments("(1, 2, 3, 4)", pos, a1, a2, a3), EParserError);
}

TEST(ParserTokens, ReadBracketedNameCountsNestingAndSkipsQuotedBrackets) {
    // The field finish is the index of the closing bracket itself, not the position after it: in
    // "[a[b]c] + 1" the outer bracket closes at 6. Inside double quotes an apostrophe opens
    // nothing, so "it's]" stays one quoted part.
    struct Case {
        const char* text;
        std::size_t start;
        const char* name;
        std::size_t finish;
    } cases[] = {
        {"[a[b]c] + 1", 0, "a[b]c", 6},
        {"['x]']", 0, "'x]'", 5},
        {"[\"a]\"]", 0, "\"a]\"", 5},
        {"[\"it's]\"]", 0, "\"it's]\"", 8},
        {"x[a]", 0, "", 0},
        {"x[a]", 1, "a", 3},
        {"[abc", 0, "", TqvParser::kNoBracket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Seeded with a value no case expects, so every path has to set it. Without a bracket at
        // the start position it becomes that position, and for an unclosed one kNoBracket.
        std::size_t finish = 99;
        EXPECT_EQ(TqvParser::ReadBracketedName(c.text, c.start, finish), c.name);
        EXPECT_EQ(finish, c.finish);
    }
}

TEST(ParserPostfix, ConvertsByteForByte) {
    // Operators of more than one character become single control bytes, for example \x01 for >=
    // and \x04 for OR. An operand is followed by a blank, but a call is not, which gives
    // "SUM([x])2 /". Some literals are split so that the next digit is not absorbed into the hex
    // escape.
    struct Case {
        const char* text;
        // Malformed text is converted without complaint. "(1 + 2" leaves its parenthesis in the
        // output, and "2*-3" puts the * after only one operand; evaluation is what refuses both. A
        // semicolon ends the conversion, so "3 ; 4" keeps just the 3.
        std::string postfix;
    } cases[] = {
        {"1 + 2 * 3", "1 2 3 *+"},
        {"a >= 1", "a 1 \x01"},
        {"a <= 1", "a 1 \x02"},
        {"a <> 1", "a 1 \x03"},
        {"[a] = 1 OR [b] = 2", "[a] 1 [b] \x04=2 ="},
        {"x and y", "x y \x05"},
        {"-2 + 3", "2 \x09"
                   "3 +"},
        {"+2", "2 \x0A"},
        {"(1 + 2) * 3", "1 2 +3 *"},
        {"10 / 0", "10 0 /"},
        {"7 mod 2", "7 2 \x0D"},
        {"NOT 0", "0 \x0C"},
        {"INT(2.5) + 1", "2.5 \x06"
                         "1 +"},
        {"frac(x)", "x \x07"},
        {"Round(x)", "x \x0E"},
        {"STR(x)", "x \x0B"},
        {"SUM([x]) / 2", "SUM([x])2 /"},
        {"'it''s' + 'b'", "'it''s' 'b' +"},
        {"arr[2] * 2", "arr[2] 2 *"},
        {"3 ; 4", "3 "},
        {"(1 + 2", "1 2 +("},
        {"1 + 2)", "1 2 +"},
        {"MyFunc(1, 'a')", "MyFunc(1, 'a')"},
        {"2*-3", "2 *3 \x09"},
        {"[My Field]", "[My Field] "},
        {"Query.\"A B\" + 1", "Query.\"A B\" 1 +"},
        {"1\r\n+ 2", "1  2 +"}, // the line feed starts an empty operand
        {"%d + 1", "%d 1 +"},
        {"a - b - c", "a b -c -"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Printable(c.text));
        // Both sides go through Printable so that a mismatch in an operator byte is readable in
        // the test output.
        EXPECT_EQ(Printable(TqvParser::ToPostfix(c.text)), Printable(c.postfix));
    }
}

TEST(ParserEvaluate, GivesTheEngineValuesAndTypes) {
    // Literals are doubles, while comparisons give integer 1 or 0 and AND, OR and NOT give
    // integers as well. AND and OR work on bits: 6 AND 3 is 110 and 011, so 2, and 6 OR 3 is 7.
    // Dividing by zero with / gives integer 0.
    struct Case {
        const char* text;
        // ROUND takes halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. INT and FRAC
        // treat a number within a tiny distance of a whole one as whole: 2.99999999999 gives 3. "1
        // 2" leaves two values and the first is the result.
        Variant value;
        // An IF condition of 0.5 counts as false and 1.5 as true, so being nonzero is not enough.
        TVarType type;
    } cases[] = {
        {"10/0", 0, varInteger},
        {"7 MOD 2", 1, varInteger},
        {"1 + 2 * 3", 7.0, varDouble},
        {"5 > 3", 1, varInteger},
        {"5 < 3", 0, varInteger},
        {"2 >= 2", 1, varInteger},
        {"2 <= 1", 0, varInteger},
        {"1 <> 2", 1, varInteger},
        {"NOT 0", 1, varInteger},
        {"NOT 7", 0, varInteger},
        {"INT(2.99999999999)", 3.0, varDouble},
        {"INT(-2.5)", -2.0, varDouble},
        {"INT(7.9)", 7.0, varDouble},
        {"FRAC(5.00000000001)", 0.0, varDouble},
        {"FRAC(2.25)", 0.25, varDouble},
        {"ROUND(2.5)", 2.0, varDouble},
        {"ROUND(3.5)", 4.0, varDouble},
        {"'it''s'", "it's", varString},
        {"'a' + 'b'", "ab", varString},
        {"IF(0.5, 'x', 'y')", "y", varString},
        {"IF(1.5, 'x', 'y')", "x", varString},
        {"IF(5 > 3, 'x', 'y')", "x", varString},
        {"COPY('abcdef', 2, 3)", "bcd", varString},
        {"COPY('abcdef', 1 + 1, 10)", "bcdef", varString},
        {"3 ; 4", 3.0, varDouble},
        {"1 + 2)", 3.0, varDouble},
        {"STR(5 > 3)", "1", varString},
        {"TRUE", true, varBoolean},
        {"false", false, varBoolean},
        {"1.5 + 1,5", 3.0, varDouble},
        {"-2 * 3", -6.0, varDouble},
        {"-2 + 3", 1.0, varDouble},
        {"+2", 2.0, varDouble},
        {"'a' = 'a'", 1, varInteger},
        {"4 / 2", 2.0, varDouble},
        {"6 AND 3", 2, varInteger},
        {"6 OR 3", 7, varInteger},
        {"1 2", 1.0, varDouble},
        {"(1 + 2) * 3", 9.0, varDouble},
        {"10 - 4 - 3", 3.0, varDouble},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new parser without handlers serves each case, so the results come from the parser
        // alone.
        TqvParser parser;
        Variant v = parser.Evaluate(c.text);
        EXPECT_EQ(v.VarType(), c.type);
        EXPECT_TRUE(VarSameValue(v, c.value)) << VarToStr(v);
    }
    TqvParser parser;
    // Empty text gives an unassigned value, while a name nobody answers gives Null. Callers can
    // tell the two apart.
    EXPECT_TRUE(parser.Evaluate("").IsEmpty());
    EXPECT_TRUE(parser.Evaluate("unknown").IsNull());
    EXPECT_EQ(VarToStr(parser.Evaluate("STR(unknown)")), "");
    Variant date = parser.Evaluate("STRTODATE('15.12.2010')");
    EXPECT_EQ(date.VarType(), varDate);
    EXPECT_EQ(date.AsDateTime(), EncodeDate(2010, 12, 15));
    // Times are fractions of a day, so six hours are 0.25.
    EXPECT_EQ(parser.Evaluate("STRTOTIME('06:00')").AsDateTime(), 0.25);
}

TEST(ParserEvaluate, OrAndAndBindTighterThanComparisons) {
    // With a = 1, b = 2 the reading ([a] = 1) OR ([b] = 2) would give 1.
    StubParser stub;
    stub.values["a"] = 1;
    stub.values["b"] = 2;
    // OR is applied first: 1 OR 2 = 3, then 1 = 3 gives 0, and 0 = 2 gives 0.
    Variant v = stub.parser.Evaluate("[a] = 1 OR [b] = 2");
    EXPECT_EQ(v.VarType(), varInteger);
    EXPECT_EQ(v.AsInteger(), 0);
    stub.values["a"] = 3; // 1 OR 2 = 3, 3 = 3 gives 1, 1 = 2 gives 0
    EXPECT_EQ(stub.parser.Evaluate("[a] = 1 OR [b] = 2").AsInteger(), 0);
    // The parenthesised part is 0 as before. Outside it 1 OR 0 is taken first and gives 1, and 0 =
    // 1 gives 0.
    EXPECT_EQ(stub.parser.Evaluate("([a] = 1 OR [b] = 2) = 1 OR 0").AsInteger(), 0);
}

TEST(ParserHandlers, ReceiveNamesAndArgumentTextsAsWritten) {
    StubParser stub;
    // Bracketed names keep their case, whereas bare names are converted to upper case, so price is
    // asked for as PRICE.
    stub.values["My Field"] = 5;
    stub.values["PRICE"] = 2;
    EXPECT_EQ(stub.parser.Evaluate("[My Field] * price").AsInteger(), 10);
    EXPECT_EQ(stub.names, (std::vector<std::string>{"My Field", "PRICE"}));

    // An indexed name turns into a call to GETARRAY with the array name and the index as text. The
    // index arrives with a leading blank.
    stub.parser.Evaluate("arr[2]");
    ASSERT_EQ(stub.calls.size(), 1u);
    EXPECT_EQ(stub.calls[0].name, "GETARRAY");
    EXPECT_EQ(stub.calls[0].p1, "arr");
    EXPECT_EQ(stub.calls[0].p2, " 2");
    EXPECT_EQ(stub.calls[0].p3, "");

    stub.results["MYFUNC"] = "r";
    EXPECT_EQ(VarToStr(stub.parser.Evaluate("MyFunc(1, 'a')")), "r");
    ASSERT_EQ(stub.calls.size(), 2u);
    EXPECT_EQ(stub.calls[1].name, "MYFUNC");
    EXPECT_EQ(stub.calls[1].p1, "1");
    // Arguments are neither evaluated nor trimmed; the blank after the comma and the quotes are
    // still there. A handler that needs the value has to evaluate the text itself.
    EXPECT_EQ(stub.calls[1].p2, " 'a'");
    EXPECT_EQ(stub.calls[1].p3, "");
    // A function the handler does not answer, and a name nobody knows, are Null.
    EXPECT_TRUE(stub.parser.Evaluate("Other()").IsNull());
    EXPECT_TRUE(stub.parser.Evaluate("nobody").IsNull());
}

TEST(ParserHandlers, IfEvaluatesOnlyTheBranchChosen) {
    StubParser stub;
    stub.values["B"] = "b";
    EXPECT_EQ(VarToStr(stub.parser.Evaluate("IF(1, 'x', [missing])")), "x");
    // The branch not taken is never evaluated, so a name that appears only there is not asked for.
    EXPECT_TRUE(stub.names.empty());
    EXPECT_EQ(VarToStr(stub.parser.Evaluate("IF(0, a, b)")), "b");
    // The condition 0 selects the last argument, and only B was looked up, not A.
    EXPECT_EQ(stub.names, (std::vector<std::string>{"B"}));
}

TEST(ParserHandlers, TheTemplatesTotalExpression) {
    StubParser stub;
    // The numbers are chosen to cancel the two divisions by 1024: 5 * 1048576 becomes 5, the SUM
    // becomes 3, and the difference is 2. That requires / to group from the left and to bind
    // tighter than the minus.
    stub.values["FDSREPORSSUM.\"SUM_OF_TERMSENT\""] = 5 * 1048576;
    stub.results["SUM"] = 3.0 * 1048576;
    Variant v =
        stub.parser.Evaluate("FDSReporsSUM.\"SUM_OF_TERMSENT\"/1024/1024-SUM([FDSReporsDESTIP."
                             "\"SUM_OF_TERMSENT\"])/1024/1024");
    EXPECT_EQ(v.VarType(), varDouble);
    EXPECT_DOUBLE_EQ(v.AsDouble(), 2.0);
    // Just one name is asked for, because the field inside SUM belongs to the argument text. The
    // quoted part of a bare name is put in upper case too, while the argument keeps its case.
    EXPECT_EQ(stub.names, (std::vector<std::string>{"FDSREPORSSUM.\"SUM_OF_TERMSENT\""}));
    ASSERT_EQ(stub.calls.size(), 1u);
    EXPECT_EQ(stub.calls[0].name, "SUM");
    EXPECT_EQ(stub.calls[0].p1, "[FDSReporsDESTIP.\"SUM_OF_TERMSENT\"]");
    EXPECT_EQ(stub.calls[0].p2, "");
}

TEST(ParserHandlers, MayEvaluateOnTheSameParserAgain) {
    StubParser stub;
    // The replacement handler starts a second evaluation while the first waits for the value of
    // outer. The inner one gives 20 * 2 + 1 = 41, and the outer one must then still complete 41 -
    // 1 = 40, so neither may disturb the other's values.
    stub.parser.OnGetValue = [&](const std::string& name, Variant& value) {
        value = name == "OUTER" ? stub.parser.Evaluate("inner * 2 + 1") : Variant(20);
    };
    EXPECT_DOUBLE_EQ(stub.parser.Evaluate("outer - 1").AsDouble(), 40.0);
}

TEST(ParserFaults, AreRefusedWithTheParserError) {
    // Builds 33 ones separated by blanks, one value more than fits. No operator combines them, so
    // all of them pile up.
    std::string deep = "1";
    for (int i = 0; i < 32; ++i) {
        deep += " 1";
    }
    // A sign or NOT directly after another operator is refused, as are an operator without
    // operands, a fourth argument, and brackets or calls left open.
    const char* cases[] = {"2*-3",          "a + -1", "x AND NOT y", "*",  "NOT",
                           "F(1, 2, 3, 4)", "[abc",   "arr[2",       "F(1"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        TqvParser parser;
        EXPECT_THROW(parser.Evaluate(text), EParserError);
    }
    TqvParser parser;
    EXPECT_THROW(parser.Evaluate(deep), EParserError);
    // 32 values fit.
    EXPECT_EQ(parser.Evaluate(deep.substr(2)).AsInteger(), 1);
    try {
        // Conversion accepts this text and leaves the open parenthesis in the postfix form, so the
        // error comes from evaluation.
        parser.Evaluate("(1 + 2");
        ADD_FAILURE() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(e.Message(), "");
    }
    // Postfix text can be passed in directly, without conversion, so evaluation has to detect an
    // unclosed bracket and a stray parenthesis by itself.
    EXPECT_THROW(parser.EvaluatePostfix("[abc"), EParserError);
    EXPECT_THROW(parser.EvaluatePostfix(")"), EParserError);
}

TEST(ParserFaults, ConversionsAndDivisionRaiseThePlatformsErrors) {
    TqvParser parser;
    // MOD raises on a zero divisor, unlike /, which gives 0.
    EXPECT_THROW(parser.Evaluate("7 MOD 0"), EDivByZero);
    // A comma and a point in one number, or an exponent without digits, is not a number. IF needs
    // a numeric condition and refuses the Boolean TRUE; a comparison works there because it gives
    // an integer.
    for (const char* text : {"1,5.3", "IF(TRUE, 1, 2)", "COPY('abc', 'x', 1)",
                             "STRTODATE('no date')", "STRTOTIME('x')", "1e"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parser.Evaluate(text), EConvertError);
    }
}

TEST(Variables, KeepNamedValuesInTheirCells) {
    TqvVariables vars;
    EXPECT_TRUE(vars.Variable("x").IsNull());
    vars.SetVariable("Total", 5);
    vars.SetVariable("Name", "abc");
    // Names match regardless of case, so this overwrites the first entry. Its position and its
    // original spelling "Total" are kept, as the checks below show.
    vars.SetVariable("TOTAL", 7);
    EXPECT_EQ(vars.Count(), 2);
    EXPECT_EQ(vars.Variable("total").AsInteger(), 7);
    EXPECT_EQ(vars.IndexOf("name"), 1);
    EXPECT_EQ(vars.IndexOf("other"), -1);
    EXPECT_EQ(vars.Name(0), "Total");
    EXPECT_EQ(vars.Name(5), "");
    EXPECT_EQ(VarToStr(vars.Value(1)), "abc");
    // An index outside the list reads as integer 0, while an unknown name reads as Null.
    Variant outside = vars.Value(-1);
    EXPECT_EQ(outside.VarType(), varInteger);
    EXPECT_EQ(outside.AsInteger(), 0);
    // Writing to an index outside the list is ignored and does not extend it.
    vars.SetValue(9, 1);
    vars.SetValue(0, 8);
    EXPECT_EQ(vars.Variable("Total").AsInteger(), 8);
    // Renaming keeps the value and the position; from then on the old name is no longer found.
    vars.SetName(0, "Sum");
    EXPECT_EQ(vars.Variable("Sum").AsInteger(), 8);
    ASSERT_NE(vars.Find("sum"), nullptr);
    EXPECT_EQ(vars.Find("Total"), nullptr);
    // An index outside the list deletes nothing. The next call removes the first entry, and "Name"
    // moves up to index 0.
    vars.Delete(7);
    vars.Delete(0);
    EXPECT_EQ(vars.Count(), 1);
    EXPECT_EQ(vars.Name(0), "Name");
    vars.Clear();
    EXPECT_EQ(vars.Count(), 0);
}

TEST(Variables, SortedListsKeepOrderAndRefuseRenaming) {
    TqvVariables vars;
    vars.SetVariable("c", 3);
    vars.SetVariable("a", 1);
    // Sorting applies to the entries already present as well as to later ones: b is then inserted
    // between a and c.
    vars.SetSorted(true);
    EXPECT_EQ(vars.Name(0), "a");
    vars.SetVariable("b", 2);
    EXPECT_EQ(vars.Name(1), "b");
    // Each value has moved along with its name, so c still reads 3 after the reordering.
    EXPECT_EQ(vars.Variable("C").AsInteger(), 3);
    // A new name could break the sort order, so a sorted list raises an error instead of renaming.
    EXPECT_THROW(vars.SetName(0, "z"), EStringListError);
}

TEST(FunctionSplitter, FindsListedCallsInnermostFirst) {
    // An outer call is reported after the calls in its arguments, with any leading blank kept, as
    // in " MAX(AVG([y]))". FOO is not a listed name, yet its arguments are still searched. Text in
    // single quotes is skipped.
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"SUM([x]) + MAX(AVG([y]))", {"SUM([x])", "AVG([y])", " MAX(AVG([y]))"}},
        {"FOO(SUM(x), 1)", {"SUM(x)"}},
        {"sum(x)*count(MasterData1)", {"sum(x)", "count(MasterData1)"}},
        {"'SUM(x)'", {}},
        {"[SUM([a])] / 2", {"SUM([a])"}},
        {"(MIN(a))", {"MIN(a)"}},
        {"1 + 2", {}},
        {"a;SUM(b)", {}},
    };
    TStringList names;
    for (const char* n : {"AVG", "COUNT", "MAX", "MIN", "SUM"}) {
        names.Add(n);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList output;
        // The null third argument means there are no variables to expand here.
        TqvFunctionSplitter splitter(&names, &output, nullptr);
        splitter.Split(c.text);
        std::vector<std::string> found;
        for (int i = 0; i < output.Count(); ++i) {
            found.push_back(output[i]);
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST(FunctionSplitter, ExpandsVariablesButNeverInsideTheirOwnExpansion) {
    TStringList names;
    names.Add("SUM");
    TqvVariables vars;
    vars.SetVariable("Total", "SUM([x])");
    // Expanding Self meets [Self] again. That inner mention is not expanded, so the search ends
    // and SUM([y]) is reported once.
    vars.SetVariable("Self", "[Self] + SUM([y])");
    // A cycle over two names: First leads to Second, whose text mentions First again. First is
    // still being expanded at that point and is passed over, which leaves SUM([z]) as the one
    // result.
    vars.SetVariable("First", "[Second]");
    vars.SetVariable("Second", "First + SUM([z])");
    struct Case {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"[Total] * 2", {"SUM([x])"}}, {"Total", {"SUM([x])"}},   {"[Self]", {" SUM([y])"}},
        {"[First]", {" SUM([z])"}},    {"Second", {" SUM([z])"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TStringList output;
        TqvFunctionSplitter splitter(&names, &output, &vars);
        splitter.Split(c.text);
        std::vector<std::string> found;
        for (int i = 0; i < output.Count(); ++i) {
            found.push_back(output[i]);
        }
        EXPECT_EQ(found, c.found);
    }
    TStringList output;
    TqvFunctionSplitter splitter(&names, &output, &vars);
    // A bracket left open inside a call raises the parser's error, whereas SplitMemo tolerates an
    // unclosed group in memo text.
    EXPECT_THROW(splitter.Split("SUM([x) + 1"), EParserError);
}
