// The filter expression evaluator over rows kept in memory: comparisons with the filter
// options, null handling of the compare form, lists, arithmetic, the functions, and the
// errors of unknown functions, fields and malformed trees.
#include "datasets/DBParsers.h"

#include <gtest/gtest.h>

#include "dbclient/StrUtil.h"
#include "platform/core/AnsiText.h"
#include "tests/support/data/MemDataSet.h"

namespace {

// Turns text and a format into a date for DATE(text, format). ErrorsOfEvaluation passes nullptr in
// its place, and that form of DATE then raises.
TDateRoutine ShortDateRoutine() {
    return FilterDate;
}

// Takes the value first and the mask second. The filter options are not among its arguments, so
// the case-insensitive LIKE of RowsThatPass depends on what the evaluator hands over.
TLikeRoutine LikeRoutine() {
    return [](std::string_view value, std::string_view mask) { return LikeCompare(value, mask); };
}

// Each test gets a fresh fixture and so fresh rows. Parsers evaluate against the current row of
// the shared data set, so whoever evaluates must place the cursor first.
class FilterEvaluation : public ::testing::Test {
protected:
    // The order of the rows is part of the contract: every three-letter result below reads first,
    // second, third row. Reordering or adding rows changes all of them.
    void SetUp() override {
        rows.AddColumn("NAME", ftString, 20);
        rows.AddColumn("N", ftInteger);
        rows.AddColumn("X", ftFloat);
        rows.AddColumn("D", ftDateTime);
        // The date is day 38384 plus a time of 10:20:30. That time is why D > DATE('01.02.2005',
        // ...) holds here, while DATE(D) equals 38384.
        rows.AddRow({Variant(Utf8ToAnsi("Москва")), Variant(2), Variant(1.5),
                     VarFromDateTime(EncodeDate(2005, 2, 1) + EncodeTime(10, 20, 30, 0))});
        rows.AddRow(
            {Variant("abc"), Variant(7), Null(), VarFromDateTime(EncodeDate(2004, 12, 31))});
        // X is a real zero while the other columns are Null, so zero and Null stay
        // distinguishable.
        rows.AddRow({Null(), Null(), Variant(0.0), Null()});
        rows.Open();
    }

    // The expression's Boolean for each row: "T" or "F" per row, "E" where it raised.
    std::string Results(const std::string& text, TFilterOptions options = 0) {
        // Built outside the try, so an exception from construction fails the test instead of
        // reading as "E". The text is converted to ANSI to match the Cyrillic stored in the rows.
        TExpressionParser parser(&rows, LikeRoutine(), ShortDateRoutine(), options,
                                 Utf8ToAnsi(text));
        std::string results;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            try {
                results += parser.EvaluateAsBoolean() ? "T" : "F";
            } catch (const Exception&) {
                // The loop goes on after an error, so one bad row does not hide the others. No
                // result expected in RowsThatPass has an "E", so an error there shows as a
                // mismatch.
                results += "E";
            }
        }
        return results;
    }

    struct ValueCase {
        const char* text;
        Variant value;
    };
    // Each expression's value and its type on the first row, or on the last, the row
    // without values.
    void ExpectValues(std::initializer_list<ValueCase> cases, bool lastRow) {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(c.text);
            // Unlike in Results, the text is passed unconverted, so these expressions must stay
            // ASCII; Cyrillic belongs in the expected value, through Utf8ToAnsi.
            TExpressionParser parser(&rows, LikeRoutine(), ShortDateRoutine(), 0, c.text);
            lastRow ? rows.Last() : rows.First();
            const Variant value = parser.Evaluate();
            // The type is checked apart from the value: DATE(D) must give the integer 38384, while
            // DATE(text, format) must give a date-time of the same number.
            EXPECT_EQ(value.VarType(), c.value.VarType());
            EXPECT_TRUE(VarSameValue(value, c.value)) << VarToStr(value);
        }
    }

    // The message of what evaluating on the first row raises.
    std::string Error(TExpressionParser& parser) {
        // The caller has already built the parser, so only errors raised by evaluation are caught
        // here, not those of construction.
        rows.First();
        try {
            parser.Evaluate();
        } catch (const Exception& error) {
            return error.Message();
        }
        return "no error";
    }

    TMemDataSet rows;
};

// Null follows two-valued logic here: N = NULL is true for a Null N, and N = 2 is plainly false,
// so NOT (N = 2) passes the third row. NOT IN, NOT LIKE and <> pass it as well, while <, > and
// arithmetic on Null do not.
TEST_F(FilterEvaluation, RowsThatPass) {
    struct Case {
        const char* text;
        TFilterOptions options;
        // AND binds tighter than OR: "N = 2 OR N = 7 AND X = 0" gives "TFF", as the first row
        // passes by N = 2 alone. Grouped the other way its X of 1.5 would fail it, giving "FFF".
        const char* results;
    } cases[] = {
        {"NAME = 'abc'", 0, "FTF"},
        {"NAME = 'ABC'", 0, "FFF"},
        {"NAME = 'ABC'", foCaseInsensitive, "FTF"},
        {"NAME = 'москва'", foCaseInsensitive, "TFF"},
        {"NAME = 'москва'", 0, "FFF"},
        {"NAME = 'Мос*'", 0, "TFF"},
        {"NAME = 'мос*'", foCaseInsensitive, "TFF"},
        {"NAME = 'Мос*'", foNoPartialCompare, "FFF"},
        {"NAME <> 'Мос*'", 0, "FTT"},
        {"NAME <> 'abc'", 0, "TFT"},
        {"'abc' = NAME", 0, "FTF"},
        {"NAME LIKE '%ква'", 0, "TFF"},
        {"NAME LIKE '%КВА'", foCaseInsensitive, "TFF"},
        {"NAME NOT LIKE 'a%'", 0, "TFT"},
        {"UPPER(NAME) LIKE 'A%'", 0, "FTF"},
        {"NAME < 'b'", 0, "FTF"},
        {"N IN (1, 2, 3)", 0, "TFF"},
        {"N IN (7)", 0, "FTF"},
        {"N IN (NULL)", 0, "FFT"},
        {"N IN (NULL, 7)", 0, "FTT"},
        {"N NOT IN (7, 8)", 0, "TFT"},
        {"NAME IN ('abc', 'x')", 0, "FTF"},
        {"N IS NULL", 0, "FFT"},
        {"N IS NOT NULL", 0, "TTF"},
        {"N = NULL", 0, "FFT"},
        {"N = 2 OR N = 7 AND X = 0", 0, "TFF"},
        {"(N = 2 OR N = 7) AND X IS NULL", 0, "FTF"},
        {"NOT (N = 2)", 0, "FTT"},
        {"N * 2 + 1 = 15", 0, "FTF"},
        {"N MOD 4 = 3", 0, "FTF"},
        {"N / 4 = 0.5", 0, "TFF"},
        {"-N < 0", 0, "TTF"},
        {"X > 1", 0, "TFF"},
        {"X - 0.5 >= 1", 0, "TFF"},
        {"YEAR(D) = 2005", 0, "TFF"},
        {"MONTH(D) = 12 AND DAY(D) = 31", 0, "FTF"},
        {"HOUR(D) = 10 AND MINUTE(D) = 20 AND SECOND(D) = 30", 0, "TFF"},
        {"DATE(D) = 38384", 0, "TFF"},
        {"DATE(D) = DATE('01.02.2005', 'dd.mm.yyyy')", 0, "TFF"},
        {"D > DATE('01.02.2005', 'dd.mm.yyyy')", 0, "TFF"},
        {"D < DATE('2005/02/01', 'yyyy/mm/dd')", 0, "FTF"},
        {"SUBSTRING(NAME, 2, 2) = 'bc'", 0, "FTF"},
        {"SUBSTRING(NAME, '2,2') = 'bc'", 0, "FTF"},
        {"SUBSTRING(NAME, '2, 9') = 'осква'", 0, "TFF"},
        {"upper(NAME) = 'ABC'", 0, "FTF"},
        {"LOWER(NAME) = 'москва'", 0, "TFF"},
        {"TRIM('  x ') = 'x' AND TRIMLEFT(' x ') = 'x ' AND TRIMRIGHT(' x ') = ' x'", 0, "TTT"},
        {"GETDATE() > D", 0, "TTF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Results(c.text, c.options), c.results);
    }
}

// Evaluated on the first row. A SUBSTRING start of 0 acts like 1, giving the first three letters,
// and N + 0.5 turns the integer 2 into the float 2.5.
TEST_F(FilterEvaluation, ValuesOfExpressions) {
    ExpectValues(
        {
            {"DATE(D)", Variant(38384)},
            {"DATE('01.02.2005', 'dd.mm.yyyy')", VarFromDateTime(38384)},
            {"SUBSTRING(NAME, 0, 3)", Variant(Utf8ToAnsi("Мос"))},
            {"N + 0.5", Variant(2.5)},
            {"YEAR(NULL)", Null()},
            {"NAME", Variant(Utf8ToAnsi("Москва"))},
        },
        false);
}

// The row without values: the text functions (also the unary UPPER and LOWER nodes, built
// by hand) read its Null as the empty text; the date functions leave it Null.
TEST_F(FilterEvaluation, NullIsTheEmptyTextToTheTextFunctionsAndNoDateToTheDateFunctions) {
    ExpectValues(
        {
            {"UPPER(NAME)", Variant(std::string())},
            {"LOWER(NAME)", Variant(std::string())},
            {"TRIM(NAME)", Variant(std::string())},
            {"TRIMLEFT(NAME)", Variant(std::string())},
            {"TRIMRIGHT(NAME)", Variant(std::string())},
            {"SUBSTRING(NAME, 2, 3)", Variant(std::string())},
            {"SUBSTRING(NAME, '1,5')", Variant(std::string())},
            {"YEAR(D)", Null()},
            {"DATE(D)", Null()},
            {"DATE(NAME, 'dd.mm.yyyy')", Null()},
        },
        true);
    // Only the third row passes: its Null name becomes the empty text, which equals '' and differs
    // from 'abc'.
    EXPECT_EQ(Results("UPPER(NAME) = '' AND TRIM(NAME) <> 'abc'"), "FFT");

    // The expression "NAME" is never evaluated; the parser only serves to evaluate the nodes built
    // below.
    TExpressionParser parser(&rows, LikeRoutine(), ShortDateRoutine(), 0, "NAME");
    // Results has left the cursor past the end, so it must be put back on the row without values.
    rows.Last();
    for (TExprOperator op : {TExprOperator::Upper, TExprOperator::Lower}) {
        TExprNode node;
        node.NodeClass = TExprNodeClass::Unary;
        node.Operator = op;
        node.Left = std::make_unique<TExprNode>();
        node.Left->NodeClass = TExprNodeClass::Field;
        node.Left->Operator = TExprOperator::Field;
        node.Left->Name = "NAME";
        const Variant value = parser.Evaluate(node);
        // The type check is what tells an empty text from Null, since VarToStr gives "" for both.
        EXPECT_EQ(value.VarType(), varString);
        EXPECT_EQ(VarToStr(value), "");
    }
}

// Unknown functions and fields are reported on evaluation, not on parsing: the parser is built
// outside the try in Error.
TEST_F(FilterEvaluation, ErrorsOfEvaluation) {
    struct Case {
        const char* text;
        // When false, both routines are nullptr, and the expressions that need one are refused as
        // malformed.
        bool withRoutines;
        const char* message;
    } cases[] = {
        {"FOO(N) = 1", true, "Expression expected but FOO found"},
        {"NOPE = 1", true, "Field 'NOPE' not found"},
        {"NAME LIKE 'a%'", false, "Incorrectly formed filter expression"},
        {"DATE('01.02.2005', 'dd.mm.yyyy') > D", false, "Incorrectly formed filter expression"},
        {"SUBSTRING(NAME, '2') = 'x'", true, "Expression expected but 2 found"},
        {"N = 'x'", true, "Invalid variant type conversion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TExpressionParser parser(&rows, c.withRoutines ? LikeRoutine() : nullptr,
                                 c.withRoutines ? ShortDateRoutine() : nullptr, 0, c.text);
        EXPECT_EQ(Error(parser), c.message);
    }
}

// Trees the parser never makes, as a compiled expression from elsewhere may hold them.
TEST_F(FilterEvaluation, MalformedTreesAreRefused) {
    // Makes an integer constant owned by the node it is put into.
    auto leaf = [](int value) {
        auto node = std::make_unique<TExprNode>();
        node->NodeClass = TExprNodeClass::Constant;
        node->DataType = ftInteger;
        node->Value = Variant(value);
        return node;
    };
    TExpressionParser parser(&rows, LikeRoutine(), ShortDateRoutine(), 0, "N");
    rows.First();
    auto expectError = [&](const TExprNode& node, const std::string& message) {
        try {
            parser.Evaluate(node);
            // Records the failure and goes on, so the remaining trees are still tried.
            ADD_FAILURE() << "evaluated";
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), message);
        }
    };
    const std::string malformed = "Incorrectly formed filter expression";
    {
        SCOPED_TRACE("a binary node with a unary operator");
        TExprNode node;
        node.NodeClass = TExprNodeClass::Binary;
        node.Operator = TExprOperator::Not;
        // Both operands are present, so the operator is what gets refused, not a missing child.
        node.Left = leaf(1);
        node.Right = leaf(2);
        expectError(node, malformed);
    }
    {
        SCOPED_TRACE("a compare node with >");
        TExprNode node;
        node.NodeClass = TExprNodeClass::Compare;
        // The parser accepts > in "X > 1"; it is the pairing with the Compare class that is
        // refused.
        node.Operator = TExprOperator::Greater;
        node.Left = leaf(1);
        node.Right = leaf(2);
        expectError(node, malformed);
    }
    {
        SCOPED_TRACE("a constant of a blob type");
        TExprNode node = {};
        node.NodeClass = TExprNodeClass::Constant;
        // The value itself is ordinary text, so the refusal comes from the declared type.
        node.DataType = ftBlob;
        node.Value = Variant("x");
        expectError(node, malformed);
    }
    {
        SCOPED_TRACE("a function without a name");
        TExprNode node;
        node.NodeClass = TExprNodeClass::Function;
        node.Operator = TExprOperator::Function;
        // The two spaces are where the empty function name falls in the message.
        expectError(node, "Expression expected but  found");
    }
    {
        SCOPED_TRACE("a list of more than 51 values");
        TExprNode node;
        node.NodeClass = TExprNodeClass::List;
        node.Operator = TExprOperator::ListElement;
        // Values 0 to 51 make 52 elements, one more than a list can hold.
        for (int i = 0; i < 52; ++i) {
            node.Elements.push_back(leaf(i));
        }
        expectError(node, "Variant array index out of bounds.");
    }
    {
        SCOPED_TRACE("assign and the second modulus");
        TExprNode assign;
        assign.NodeClass = TExprNodeClass::Binary;
        assign.Operator = TExprOperator::Assign;
        assign.Left = leaf(5);
        assign.Right = nullptr;
        assign.Right = leaf(6);
        // Assign yields its left operand: 5, not 6.
        EXPECT_EQ(parser.Evaluate(assign).AsInteger(), 5);
        TExprNode remainder;
        remainder.NodeClass = TExprNodeClass::Binary;
        remainder.Operator = TExprOperator::Remainder;
        remainder.Left = leaf(7);
        remainder.Right = leaf(4);
        // 7 modulo 4 leaves 3, as MOD does for the second row in RowsThatPass.
        EXPECT_EQ(parser.Evaluate(remainder).AsInteger(), 3);
    }
}

TEST_F(FilterEvaluation, FieldsAreLookedUpOnceUntilTheCacheIsEmptied) {
    TExpressionParser parser(&rows, LikeRoutine(), ShortDateRoutine(), 0, "N = 2");
    TField* first = parser.FieldByNameCached("N");
    EXPECT_EQ(first, rows.FieldByName("N"));
    // The same pointer for "n" shows that the lookup ignores case.
    EXPECT_EQ(parser.FieldByNameCached("n"), first);
    // The cache holds pointers to the data set's fields, so it is emptied before the data set is
    // closed and reopened.
    parser.ClearFieldCache();
    rows.Close();
    rows.Open();
    rows.First();
    // Compared with a fresh lookup, not with the pointer taken before the reopening, which may no
    // longer be valid.
    EXPECT_EQ(parser.FieldByNameCached("N"), rows.FieldByName("N"));
    // The parsed expression outlives the reopening: N is 2 on the first row, so it still holds.
    EXPECT_TRUE(parser.EvaluateAsBoolean());
}

} // namespace
