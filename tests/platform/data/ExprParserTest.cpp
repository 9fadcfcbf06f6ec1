// The filter text compiler: precedence, compare nodes and the filter options, lists,
// calls and constants, nesting limits, and errors with their positions.
#include "platform/data/ExprParser.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FloatText.h"

namespace {

// Spellings used in the dumped trees, not an echo of the source text: "a != b" and "a <> b" both
// come out with "<>". An operator without a case gives "?", so the tree comparison fails visibly.
std::string OperatorText(TExprOperator op) {
    switch (op) {
    case TExprOperator::Equal:
        return "=";
    case TExprOperator::NotEqual:
        return "<>";
    case TExprOperator::Greater:
        return ">";
    case TExprOperator::Less:
        return "<";
    case TExprOperator::GreaterOrEqual:
        return ">=";
    case TExprOperator::LessOrEqual:
        return "<=";
    case TExprOperator::And:
        return "AND";
    case TExprOperator::Or:
        return "OR";
    case TExprOperator::Add:
        return "+";
    case TExprOperator::Subtract:
        return "-";
    case TExprOperator::Multiply:
        return "*";
    case TExprOperator::Divide:
        return "/";
    case TExprOperator::Modulus:
        return "MOD";
    case TExprOperator::Like:
        return "LIKE";
    case TExprOperator::In:
        return "IN";
    case TExprOperator::IsBlank:
        return "IsBlank";
    case TExprOperator::NotBlank:
        return "NotBlank";
    case TExprOperator::Not:
        return "Not";
    case TExprOperator::Negate:
        return "Neg";
    default:
        return "?";
    }
}

// The tree as text: (left op right), Op(operand), cmp[flags](...), NAME(argument), [list].
std::string Dump(const TExprNode& node) {
    // Unary, binary and compare nodes are dereferenced unchecked, so the parser must fill their
    // operands. Only a function may lack Left, as GETDATE() does.
    switch (node.NodeClass) {
    case TExprNodeClass::Unary:
        return OperatorText(node.Operator) + "(" + Dump(*node.Left) + ")";
    case TExprNodeClass::Binary:
        return "(" + Dump(*node.Left) + " " + OperatorText(node.Operator) + " " +
               Dump(*node.Right) + ")";
    case TExprNodeClass::Compare: {
        // The bracket part appears only when a flag is set, so a plain compare reads cmp(...) and
        // one with both flags reads cmp[ci,p3](...).
        std::string flags;
        if (node.CaseInsensitive) {
            flags += "ci";
        }
        if (node.PartialLength > 0) {
            // PartialLength counts the characters kept before a trailing star: 'Mos*' becomes the
            // value 'Mos' with p3.
            flags += (flags.empty() ? "p" : ",p") + std::to_string(node.PartialLength);
        }
        return "cmp" + (flags.empty() ? "" : "[" + flags + "]") + "(" + Dump(*node.Left) + " " +
               OperatorText(node.Operator) + " " + Dump(*node.Right) + ")";
    }
    case TExprNodeClass::Field:
        return node.Name;
    case TExprNodeClass::Constant:
        switch (node.DataType) {
        case ftString:
            return "'" + node.Value.AsString() + "'";
        case ftInteger:
            return std::to_string(node.Value.AsInteger());
        case ftFloat:
            // The f prefix tells a float from an integer with the same digits: 1.5e2 dumps as
            // f150. FloatToStr writes a decimal comma here, so 0.25 in a filter appears as f0,25.
            return "f" + FloatToStr(node.Value.AsDouble());
        default:
            return node.Value.IsNull() ? "NULL" : "?";
        }
    case TExprNodeClass::Function:
        // One argument hangs directly on Left, while several are wrapped in a List node, hence the
        // double brackets in SUBSTRING([NAME, 2, 3]).
        return node.Name + "(" + (node.Left != nullptr ? Dump(*node.Left) : "") + ")";
    case TExprNodeClass::List: {
        std::string text = "[";
        for (const auto& element : node.Elements) {
            // The text starts as "[" alone, so a size above 1 means an element is already there
            // and a comma is due.
            text += (text.size() > 1 ? ", " : "") + Dump(*element);
        }
        return text + "]";
    }
    }
    return "?";
}

std::string Compile(const std::string& text, TFilterOptions options = 0) {
    // The temporary parser lives until the full expression ends, so its tree is still there while
    // Dump walks it. A malformed text throws in the constructor, before Root() is reached.
    return Dump(TExprParser(text, options).Root());
}

// A compare node (cmp) arises for =, <> and LIKE between a bare field and a string literal, in
// either order. Numbers, function calls, IN and ordering operators such as < stay plain binary
// nodes, even with foCaseInsensitive set.
TEST(ExprParser, TreesOfTexts) {
    struct Case {
        const char* text;
        // foCaseInsensitive marks compare nodes only. foNoPartialCompare keeps the star of 'Mos*'
        // as an ordinary character. A lone '*' has no prefix to match and stays literal without
        // any option.
        TFilterOptions options;
        // Unary minus binds tighter than *, and *, MOD and / bind tighter than + and -, which
        // group from the left. 3000000000 exceeds 32 bits and therefore becomes a float constant.
        const char* tree;
    } cases[] = {
        {"A=1 OR B=2 AND C=3", 0, "((A = 1) OR ((B = 2) AND (C = 3)))"},
        {"(A=1 OR B=2) AND C=3", 0, "(((A = 1) OR (B = 2)) AND (C = 3))"},
        {"not A = 1 and B >= 2", 0, "(Not((A = 1)) AND (B >= 2))"},
        {"-A * 2 + B mod 3 - 1.5e2 / 4", 0, "(((Neg(A) * 2) + (B MOD 3)) - (f150 / 4))"},
        {"A - -1 < 0.25", 0, "((A - Neg(1)) < f0,25)"},
        {"X = 3000000000", 0, "(X = f3000000000)"},
        {"a != b", 0, "(a <> b)"},
        {"X = NULL", 0, "(X = NULL)"},
        {"X is null or Y IS NOT NULL", 0, "(IsBlank(X) OR NotBlank(Y))"},
        {"X IN (1, 2, 3)", 0, "(X IN [1, 2, 3])"},
        {"X not in (7)", 0, "Not((X IN [7]))"},
        {"YEAR(DATE_TIME) = 2005", 0, "(YEAR(DATE_TIME) = 2005)"},
        {"SUBSTRING(NAME, 2, 3) = 'bc'", 0, "(SUBSTRING([NAME, 2, 3]) = 'bc')"},
        {"date(D) = date('01.02.2005', 'dd.mm.yyyy')", 0,
         "(date(D) = date(['01.02.2005', 'dd.mm.yyyy']))"},
        {"GETDATE() > D", 0, "(GETDATE() > D)"},
        {"[My Field.1] <> 'it''s'", 0, "cmp(My Field.1 <> 'it's')"},
        {"[AND] = 1", 0, "(AND = 1)"},
        {"NAME = 'Mos*'", foCaseInsensitive, "cmp[ci,p3](NAME = 'Mos')"},
        {"NAME = 'Mos*'", foNoPartialCompare, "cmp(NAME = 'Mos*')"},
        {"'Mos*' <> NAME", 0, "cmp[p3]('Mos' <> NAME)"},
        {"NAME = '*'", 0, "cmp(NAME = '*')"},
        {"NAME like '%kva*'", foCaseInsensitive, "cmp[ci](NAME LIKE '%kva*')"},
        {"NAME not like 'a%'", 0, "Not(cmp(NAME LIKE 'a%'))"},
        {"NAME < 'b'", foCaseInsensitive, "(NAME < 'b')"},
        {"UPPER(NAME) = 'ABC'", foCaseInsensitive, "(UPPER(NAME) = 'ABC')"},
        {"CONNIPPROTO = 'TCP' and ORIGSENT > 1000", 0,
         "(cmp(CONNIPPROTO = 'TCP') AND (ORIGSENT > 1000))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Compile(c.text, c.options), c.tree);
    }
}

TEST(ExprParser, CodePageLettersAreNameCharacters) {
    // The parser sees one byte per letter after the conversion, so the partial length of 'Мос*' is
    // 3. In UTF-8 the same prefix would take 6 bytes.
    const std::string text = Utf8ToAnsi("ГОРОД = 'Мос*'");
    EXPECT_EQ(Compile(text, foCaseInsensitive), Utf8ToAnsi("cmp[ci,p3](ГОРОД = 'Мос')"));
}

// Position() counts from zero and the message from one: in "A = AND" the offending word is at 4
// and is reported as position 5. At the end of the text the position equals its length. An
// unclosed string or field bracket is reported where it opens.
TEST(ExprParser, ErrorsNameWhatWasFoundAndWhere) {
    struct Case {
        const char* text;
        int position;
        const char* message;
    } cases[] = {
        {"", 0, "Expression expected but end of text found at position 1"},
        {"   ", 3, "Expression expected but end of text found at position 4"},
        {"A =", 3, "Expression expected but end of text found at position 4"},
        {"A AND", 5, "Expression expected but end of text found at position 6"},
        {"A = AND", 4, "Expression expected but AND found at position 5"},
        {"A = 'abc", 4, "Unterminated string at position 5"},
        {"(A = 1", 6, "')' expected but end of text found at position 7"},
        {"A = 1)", 5, "Operator expected but ) found at position 6"},
        {"A = 1 B", 6, "Operator expected but B found at position 7"},
        {"A IS 5", 5, "NULL expected but 5 found at position 6"},
        {"A NOT 5", 6, "LIKE or IN expected but 5 found at position 7"},
        {"A IN 1", 5, "'(' expected but 1 found at position 6"},
        {"A IN (1, 2", 10, "')' expected but end of text found at position 11"},
        {"A = #", 4, "Invalid character '#' at position 5"},
        {"[A = 1", 0, "Missing ']' at position 1"},
        {"12abc = 1", 0, "Invalid number '12a' at position 1"},
        {"F(1,", 4, "Expression expected but end of text found at position 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            TExprParser parser(c.text, 0);
            // Parsing happens entirely in the constructor, so this line runs only if a bad text
            // was taken. ADD_FAILURE records that and lets the remaining rows run.
            ADD_FAILURE() << "accepted";
        } catch (const EExprParserError& error) {
            EXPECT_EQ(error.Position(), c.position);
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

// The accepted rows, such as 254 NOTs, give a depth that must keep working, and the refused ones
// lie far beyond it. The exact limit is not pinned. A long chain of OR is bounded too, although it
// has no brackets.
TEST(ExprParser, NestingIsLimitedInsteadOfExhaustingTheStack) {
    auto repeat = [](const std::string& part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) {
            text += part;
        }
        return text;
    };
    struct Case {
        std::string text;
        // In the last row 100001 brackets close 100000 G( and one F(, so the text is balanced and
        // depth is the only ground for refusal.
        bool accepted;
    } cases[] = {
        {repeat("(", 200) + "A = 1" + repeat(")", 200), true},
        {repeat("(", 100000) + "A = 1" + repeat(")", 100000), false},
        {repeat("NOT ", 254) + "A", true},
        {repeat("NOT ", 100000) + "A", false},
        {repeat("-", 100000) + "1", false},
        {"A = 1" + repeat(" OR A = 1", 200), true},
        {"A = 1" + repeat(" OR A = 1", 100000), false},
        {"F(" + repeat("G(", 100000) + "1" + repeat(")", 100001), false},
    };
    for (const Case& c : cases) {
        // Only the start and the size are traced, because the longest text has 900005 characters
        // and would flood the output.
        SCOPED_TRACE(c.text.substr(0, 30) + " (" + std::to_string(c.text.size()) + " chars)");
        try {
            TExprParser parser(c.text, 0);
            EXPECT_TRUE(c.accepted);
        } catch (const EExprParserError& error) {
            EXPECT_FALSE(c.accepted);
            // Only the phrase is matched, which leaves the position of the refusal open.
            EXPECT_NE(error.Message().find("Expression nested too deeply"), std::string::npos)
                << error.Message();
        }
    }
}

} // namespace
