// TExprParser: the platform's compiler of a data set's Filter text into an expression tree
// that a data set evaluates per record. The syntax:
//   names           bare (letters, digits, "_", "$", ".", code-page letters) or in [ ]
//   constants       'text' (a doubled quote stands for one), numbers (with "." as the
//                   decimal point and an optional exponent), NULL
//   calls           NAME(argument, ...)
//   operators       by rising precedence: OR; AND; NOT; = <> != < > <= >= LIKE IN IS [NOT]
//                   NULL, [NOT] LIKE, [NOT] IN; + -; * / MOD; unary -
// Keywords are found without regard to case. A name compared (=, <>, LIKE) with a text
// gives a compare node that carries the filter options: the case flag from
// foCaseInsensitive and, unless foNoPartialCompare, a partial length when the text ends in
// "*" (the "*" is dropped; for = and <> only the first characters then count).
//
// Errors are EExprParserError with the offset of the offending token.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/DatabaseError.h"

// The kinds of node, numbered as the compiled form numbers them.
enum class TExprNodeClass : std::uint8_t {
    Unary = 1,
    Binary = 2,
    Compare = 3,
    Field = 4,
    Constant = 5,
    Function = 10,
    List = 11,
};

// The operators, numbered as the compiled form numbers them.
enum class TExprOperator : std::uint8_t {
    IsBlank = 1,
    NotBlank = 2,
    Equal = 3,
    NotEqual = 4,
    Greater = 5,
    Less = 6,
    GreaterOrEqual = 7,
    LessOrEqual = 8,
    Not = 9,
    And = 10,
    Or = 11,
    Field = 13,
    Constant = 14,
    Negate = 15,
    Add = 16,
    Subtract = 17,
    Multiply = 18,
    Divide = 19,
    Modulus = 20,
    Remainder = 21,
    Like = 30,
    In = 31,
    Upper = 33,
    Lower = 34,
    Function = 35,
    ListElement = 36,
    Assign = 37,
};

// One node of the tree. Operands by class:
//   Unary     Left
//   Binary    Left, Right
//   Compare   Left, Right, CaseInsensitive, PartialLength
//   Field     Name
//   Constant  DataType and Value (a text, an integer, a double; Null for NULL)
//   Function  Name (as written), Left: the argument (nullptr for none; a List node for
//             more than one)
//   List      Elements
struct TExprNode {
    TExprNodeClass NodeClass = TExprNodeClass::Constant;
    TExprOperator Operator = TExprOperator::Constant;
    std::unique_ptr<TExprNode> Left;
    std::unique_ptr<TExprNode> Right;
    std::vector<std::unique_ptr<TExprNode>> Elements;
    bool CaseInsensitive = false;
    int PartialLength = 0;
    std::string Name;
    TFieldType DataType = ftUnknown;
    Variant Value;
    // Offset of the node's token in the text (0-based).
    int Position = 0;
};

// A parse error; Position is the 0-based offset of the token where it was found.
class EExprParserError : public EDatabaseError {
public:
    EExprParserError(const std::string& message, int position)
        : EDatabaseError(message), m_position(position) {}
    int Position() const { return m_position; }

private:
    int m_position;
};

class TExprParser {
public:
    // Compiles `text`; raises EExprParserError for a text that is no expression (an empty
    // one included), nested more than 256 brackets or operators deep.
    TExprParser(std::string_view text, TFilterOptions options);
    TExprParser(const TExprParser&) = delete;
    TExprParser& operator=(const TExprParser&) = delete;
    virtual ~TExprParser();

    const TExprNode& Root() const { return *m_root; }
    TFilterOptions FilterOptions() const { return m_options; }

    // Deepest nesting a text may have.
    static constexpr int kMaxDepth = 256;

private:
    TFilterOptions m_options;
    std::unique_ptr<TExprNode> m_root;
};
