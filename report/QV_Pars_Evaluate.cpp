// Running a postfix text on the operand stack, and the parser's built-in functions.
#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"
#include "report/QV_Pars.h"

namespace {

// The 32 operand slots of one evaluation, in the call's own frame; a slot holds a Variant
// only while it is in use.
class TOperandStack {
public:
    // Limits the operands waiting at one time, not the length of the text: the postfix 1 2 + 3 +
    // never holds more than two, because each operator folds two slots into one.
    static constexpr int kCapacity = 32;

    TOperandStack() = default;
    // A memberwise copy would duplicate the raw bytes of live Variants, and both stacks would then
    // destroy the same values.
    TOperandStack(const TOperandStack&) = delete;
    TOperandStack& operator=(const TOperandStack&) = delete;
    // Runs during exception unwinding too, so operands already pushed are destroyed when a later
    // token, handler or conversion throws.
    ~TOperandStack() {
        while (m_count > 0) {
            Drop();
        }
    }

    void Push(Variant&& value) {
        if (m_count == kCapacity) {
            throw EParserError("Expression too complex");
        }
        // The Variant is built before the count rises: if its constructor threw, the slot would
        // stay uncounted and the destructor would not touch it.
        new (m_slots[m_count].bytes) Variant(std::move(value));
        ++m_count;
    }
    // An operator taking `count` operands checks that they are there.
    void Need(int count) const {
        if (m_count < count) {
            throw EParserError("Missing operand");
        }
    }
    // Top and Below do no check of their own; Need must have confirmed the operands first, or the
    // index goes negative.
    Variant& Top() { return At(m_count - 1); }
    Variant& Below() { return At(m_count - 2); }
    void Drop() { At(--m_count).~Variant(); }
    // Moves the value out but leaves slot 0 counted, so the destructor still ends the moved-from
    // Variant. Operands left above it are discarded: the postfix 1 2 yields 1. An empty stack
    // yields a default Variant.
    Variant TakeBottom() { return m_count > 0 ? std::move(At(0)) : Variant(); }

private:
    Variant& At(int index) {
        return *std::launder(reinterpret_cast<Variant*>(m_slots[index].bytes));
    }

    struct Slot {
        alignas(Variant) unsigned char bytes[sizeof(Variant)];
    };
    Slot m_slots[kCapacity];
    int m_count = 0;
};

bool IsNumberStart(char c) {
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

Variant Flag(bool value) {
    return Variant(value ? 1 : 0);
}

// The nearest integer when x lies within 1e-10 of it, else x itself.
Extended Snapped(Extended x) {
    Extended nearest = RoundHalfEven(x);
    return std::fabs(x - nearest) < 1e-10L ? nearest : x;
}

// The right operand was pushed last, so it is on top: for 5 3 -, b is 3 and a is 5. The result 2
// overwrites a, and dropping b leaves it on top.
void ApplyBinary(TOperandStack& stack, char op) {
    stack.Need(2);
    Variant& b = stack.Top();
    Variant& a = stack.Below();
    switch (op) {
    case '=':
        a = Flag(a == b);
        break;
    case '<':
        a = Flag(a < b);
        break;
    case '>':
        a = Flag(a > b);
        break;
    case kOpGreaterEqual:
        a = Flag(a >= b);
        break;
    case kOpLessEqual:
        a = Flag(a <= b);
        break;
    case kOpNotEqual:
        a = Flag(!(a == b));
        break;
    case '+':
        a = a + b;
        break;
    case '-':
        a = a - b;
        break;
    case '*':
        a = a * b;
        break;
    case '/':
        // Reports show a division by nothing as 0.
        a = b == Variant(0) ? Variant(0) : a / b;
        break;
    case kOpMod:
        a = a % b;
        break;
    case kOpAnd:
        a = VarAnd(a, b);
        break;
    case kOpOr:
        a = VarOr(a, b);
        break;
    default:
        break;
    }
    stack.Drop();
}

void ApplyUnary(TOperandStack& stack, char op) {
    stack.Need(1);
    Variant& a = stack.Top();
    switch (op) {
    case kOpNegate:
        a = -a;
        break;
    case kOpNot:
        a = Flag(a == Variant(0));
        break;
    case kOpStr:
        a = Variant(VarToStr(a));
        break;
    case kOpInt: {
        Extended x = a.AsExtended();
        Extended snapped = Snapped(x);
        // Snapping comes first so that binary noise does not lose a whole unit: 2.99999999999
        // gives 3, where plain truncation would give 2. A value of 2.7 is not snapped and is cut
        // to 2.
        a = Variant(static_cast<double>(snapped != x ? snapped : Int(x)));
        break;
    }
    case kOpFrac: {
        // Uses the same snapping as kOpInt, so the two agree: 2.99999999999 has the fraction 0,
        // not 0.99999999999.
        Extended x = Snapped(a.AsExtended());
        a = Variant(static_cast<double>(x - Int(x)));
        break;
    }
    case kOpRound:
        a = Variant(static_cast<double>(RoundHalfEven(a.AsExtended())));
        break;
    default:
        break;
    }
}

// The text of a literal written with its quotes, doubled quotes made single.
std::string Unquoted(std::string_view literal) {
    std::string text;
    text.reserve(literal.size());
    // Starts past the opening quote. In 'it''s' the pair in the middle adds one quote and both
    // characters are passed; the lone quote at the end stops the loop, giving it's. Without a
    // closing quote the text runs to the end.
    for (std::size_t i = 1; i < literal.size(); ++i) {
        if (literal[i] == '\'') {
            if (i + 1 < literal.size() && literal[i + 1] == '\'') {
                text += '\'';
                ++i;
                continue;
            }
            break;
        }
        text += literal[i];
    }
    return text;
}

void AssignUpper(std::string& target, std::string_view text) {
    static const std::array<char, 256> upper = [] {
        std::array<char, 256> table{};
        for (int c = 0; c < 256; ++c) {
            table[static_cast<std::size_t>(c)] = AnsiUpperChar(static_cast<char>(c));
        }
        return table;
    }();
    target.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        target[i] = upper[static_cast<unsigned char>(text[i])];
    }
}

// A number token: points and commas both stand for the decimal separator. Whole numbers
// of up to 15 digits (exact in a double) are read directly.
double NumberValue(std::string_view token, std::string& buffer) {
    if (token.size() <= 15 &&
        std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        double value = 0;
        for (char c : token) {
            value = value * 10 + (c - '0');
        }
        return value;
    }
    const TFormatSettings& settings = FormatSettings();
    buffer.assign(token);
    for (char& c : buffer) {
        // No thousands separator is recognised here: 1,234 is read as 1.234.
        if (c == ',' || c == '.') {
            c = settings.DecimalSeparator;
        }
    }
    return static_cast<double>(StrToFloat(buffer, settings));
}

// TRUE or FALSE in any letter case: 1 or 0; anything else -1.
int BooleanWord(std::string_view token) {
    if (token.size() == 4 && SameText(token, "TRUE")) {
        return 1;
    }
    if (token.size() == 5 && SameText(token, "FALSE")) {
        return 0;
    }
    return -1;
}

} // namespace

// Built-in functions call this again for their arguments, so evaluation is recursive; each level
// has its own TOperandStack, and the operand limit applies per level.
Variant TqvParser::Evaluate(std::string_view text) {
    return EvaluatePostfix(ToPostfix(text));
}

Variant TqvParser::GetValue(const std::string& name) {
    // Without a handler, or when the handler leaves value alone, the name evaluates to Null rather
    // than raising an error.
    Variant value = Null();
    if (OnGetValue) {
        OnGetValue(name, value);
    }
    return value;
}

// Reads the postfix left to right: operands are pushed, and operators replace their operands with
// a result. Cases that hand pos to a Read function or to CallFunction rely on it to move pos past
// the token, otherwise the loop would not advance.
Variant TqvParser::EvaluatePostfix(std::string_view postfix) {
    TOperandStack stack;
    std::string buffer;
    std::size_t pos = 0;
    while (pos < postfix.size()) {
        char c = postfix[pos];
        switch (c) {
        case ' ':
        case kOpPlusSign:
            ++pos;
            break;
        case '=':
        case '<':
        case '>':
        case kOpGreaterEqual:
        case kOpLessEqual:
        case kOpNotEqual:
        case '+':
        case '-':
        case '*':
        case '/':
        case kOpMod:
        case kOpAnd:
        case kOpOr:
            ApplyBinary(stack, c);
            ++pos;
            break;
        case kOpNegate:
        case kOpNot:
        case kOpStr:
        case kOpInt:
        case kOpFrac:
        case kOpRound:
            ApplyUnary(stack, c);
            ++pos;
            break;
        case '\'':
            stack.Push(Variant(Unquoted(ReadQuoted(postfix, pos))));
            break;
        case '[': {
            std::size_t finish = 0;
            std::string_view name = ReadBracketedName(postfix, pos, finish);
            if (finish == kNoBracket) {
                throw EParserError("Missing \"]\"");
            }
            buffer.assign(name);
            stack.Push(GetValue(buffer));
            pos = finish + 1;
            break;
        }
        default: {
            std::size_t start = pos;
            std::string_view token = ReadIdentifier(postfix, pos);
            bool followedBy = pos < postfix.size();
            // The order of the tests decides the meaning: a token starting with a digit, comma or
            // point is a number whatever follows, and TRUE or FALSE is a constant even before a
            // bracket or parenthesis.
            if (!token.empty() && IsNumberStart(token[0])) {
                stack.Push(Variant(NumberValue(token, buffer)));
            } else if (int boolean = BooleanWord(token); boolean >= 0) {
                stack.Push(Variant(boolean == 1));
            } else if (followedBy && postfix[pos] == '[') {
                // An array element reaches the function handler as GETARRAY.
                std::size_t finish = 0;
                std::string_view index = ReadBracketedName(postfix, pos, finish);
                if (finish == kNoBracket) {
                    throw EParserError("Missing \"]\"");
                }
                pos = finish + 1;
                // Sales[3] becomes GETARRAY(Sales, 3), which goes through ToPostfix and
                // CallFunction like a written call.
                stack.Push(
                    Evaluate("GETARRAY(" + std::string(token) + ", " + std::string(index) + ")"));
            } else if (followedBy && postfix[pos] == '(') {
                stack.Push(CallFunction(token, postfix, pos));
            } else if (pos == start) {
                // Nothing was read, so pos would stay put and the loop would not end without this
                // throw.
                throw EParserError("Unexpected \"" + std::string(1, c) + "\"");
            } else {
                AssignUpper(buffer, token);
                stack.Push(GetValue(buffer));
            }
            break;
        }
        }
    }
    return stack.TakeBottom();
}

// Expects pos at the opening parenthesis. The arguments are cut out as text and evaluated by the
// built-in that needs them; OnFunction gets the upper-cased name and the raw argument texts, so a
// handler that wants values must evaluate them itself.
Variant TqvParser::CallFunction(std::string_view name, std::string_view text, std::size_t& pos) {
    std::string upperName;
    AssignUpper(upperName, name);
    std::string_view a1;
    std::string_view a2;
    std::string_view a3;
    ReadArguments(text, pos, a1, a2, a3);
    if (upperName == "COPY") {
        int start = StrToInt(VarToStr(Evaluate(a2)));
        int count = StrToInt(VarToStr(Evaluate(a3)));
        return Variant(Copy(VarToStr(Evaluate(a1)), start, count));
    }
    if (upperName == "IF") {
        // Only the branch chosen is evaluated.
        Extended condition = StrToFloat(VarToStr(Evaluate(a1)));
        // The condition is cut to its integer part, so 0.5 counts as false and selects a3, while
        // -1 selects a2.
        return Evaluate(Int(condition) != 0 ? a2 : a3);
    }
    if (upperName == "STRTODATE") {
        return VarFromDateTime(StrToDate(VarToStr(Evaluate(a1))));
    }
    if (upperName == "STRTOTIME") {
        return VarFromDateTime(StrToTime(VarToStr(Evaluate(a1))));
    }
    Variant value = Null();
    if (OnFunction) {
        OnFunction(upperName, Variant(a1), Variant(a2), Variant(a3), value);
    }
    return value;
}
