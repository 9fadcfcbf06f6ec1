// The parser's token readers and the conversion of infix text to postfix text.
#include "report/QV_Pars.h"

#include <array>

#include "platform/core/AnsiText.h"

namespace {

// Read for every character of every token: a table.
bool IsIdentifierDelimiter(char c) {
    // Built once, on the first call. The comma is not in the set, so "1,5" stays one token.
    static const std::array<bool, 256> delimiters = [] {
        std::array<bool, 256> table{};
        for (char d : std::string_view("\r ()*+-/<=>[")) {
            table[static_cast<unsigned char>(d)] = true;
        }
        return table;
    }();
    // Where char is signed, a byte above 127 would be a negative index without the cast.
    return delimiters[static_cast<unsigned char>(c)];
}

// A lower number binds tighter; "(" stays on the stack until its ")".
int Priority(char op) {
    // "(" has the highest number so that the pop loop in Operator stops at it: even a comparison
    // gives 3 >= 5, which is false.
    switch (op) {
    case '(':
        return 5;
    case '=':
    case '<':
    case '>':
    case kOpGreaterEqual:
    case kOpLessEqual:
    case kOpNotEqual:
        return 3;
    case '+':
    case '-':
    case kOpNegate:
    case kOpPlusSign:
        return 2;
    case '*':
    case '/':
    case kOpMod:
    case kOpAnd:
    case kOpOr:
    case kOpNot:
        return 1;
    default: // INT, FRAC, ROUND, STR
        return 0;
    }
}

// The operator code of a word operator, or 0.
char WordOperator(std::string_view word) {
    struct Word {
        std::string_view text;
        char code;
    };
    static constexpr Word kWords[] = {{"INT", kOpInt}, {"FRAC", kOpFrac}, {"ROUND", kOpRound},
                                      {"OR", kOpOr},   {"AND", kOpAnd},   {"NOT", kOpNot},
                                      {"STR", kOpStr}, {"MOD", kOpMod}};
    // The whole word has to match, so INTEREST stays a name. No operator has the code 0, which
    // leaves it free to mean "none".
    for (const Word& w : kWords) {
        if (SameText(word, w.text)) {
            return w.code;
        }
    }
    return 0;
}

bool IsNumberStart(char c) {
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

// The state of one conversion: output, operator stack (its back is the top) and whether
// the item before was an operand (a "+" or "-" after none is a sign).
struct TPostfixWriter {
    std::string out;
    std::string stack;
    bool afterOperand = false;

    // Pops what binds at least as tightly, then pushes. "a-b-c" gives "a b -c -": the second "-"
    // finds the first on the stack, 2 >= 2, and writes it out before c arrives. In "a+b*c" the "*"
    // finds "+", 1 >= 2 fails, and the result is "a b c *+".
    void Operator(char op) {
        if (!afterOperand) {
            if (op == '-') {
                op = kOpNegate;
            } else if (op == '+') {
                op = kOpPlusSign;
            }
        }
        // Cleared for the next item, so in "a=-b" the "-" after "=" becomes kOpNegate. A closing
        // parenthesis leaves the flag alone, so in "(a)-b" it is still set by a and the "-"
        // subtracts.
        afterOperand = false;
        // Equal priorities leave the stack first, so they associate to the left.
        while (!stack.empty() && Priority(op) >= Priority(stack.back())) {
            out += stack.back();
            stack.pop_back();
        }
        stack += op;
    }

    // Writes the operators above the innermost "(" from the top down, then drops them together
    // with the "(", which never reaches the output here. With no "(" on the stack nothing changes.
    void CloseParenthesis() {
        std::size_t open = stack.rfind('(');
        if (open == std::string::npos) {
            return;
        }
        // The test sees i before the decrement, the body after it: with size 4 and open 1 it
        // writes entries 3 and 2.
        for (std::size_t i = stack.size(); i-- > open + 1;) {
            out += stack[i];
        }
        stack.erase(open);
    }

    void Finish() {
        for (std::size_t i = stack.size(); i-- > 0;) {
            out += stack[i];
        }
        stack.clear();
    }
};

} // namespace

// The result is a view into `text`, not a copy; ToPostfix relies on this when it computes the
// token's position from the view's data pointer.
std::string_view TqvParser::ReadIdentifier(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) <= ' ') {
        ++pos;
    }
    std::size_t start = pos;
    bool inQuotes = false;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && IsIdentifierDelimiter(c)) {
            break;
        }
    }
    return text.substr(start, pos - start);
}

std::string_view TqvParser::ReadQuoted(std::string_view text, std::size_t& pos) {
    std::size_t start = pos++;
    while (pos < text.size()) {
        if (text[pos] == '\'') {
            // A doubled quote is part of the literal and stays doubled in the result: 'it''s'
            // comes back with all its 7 characters.
            if (pos + 1 < text.size() && text[pos + 1] == '\'') {
                pos += 2;
                continue;
            }
            ++pos;
            return text.substr(start, pos - start);
        }
        ++pos;
    }
    return text.substr(start);
}

// Starting on the "(" brings depth to 1 at once, so commas of nested calls are passed over:
// "(a,(b,c))" gives "a", "(b,c)" and an empty third text. Blanks around an argument are kept.
void TqvParser::ReadArguments(std::string_view text, std::size_t& pos, std::string_view& a1,
                              std::string_view& a2, std::string_view& a3) {
    std::string_view* arguments[] = {&a1, &a2, &a3};
    a1 = a2 = a3 = {};
    int depth = 0;
    int argument = 0;
    bool inQuote = false;
    std::size_t argumentStart = pos + 1;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (inQuote) {
            // A doubled quote needs no case of its own: the first closes the literal and the
            // second reopens it at once.
            inQuote = c != '\'';
        } else if (c == '\'') {
            inQuote = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                *arguments[argument] = text.substr(argumentStart, pos - argumentStart);
                ++pos;
                return;
            }
        } else if (c == ',' && depth == 1) {
            // Checked before the index moves on, so `argument` never passes the last of the three
            // slots.
            if (argument == 2) {
                throw EParserError("A function takes at most three arguments");
            }
            *arguments[argument++] = text.substr(argumentStart, pos - argumentStart);
            argumentStart = pos + 1;
        }
    }
    throw EParserError("");
}

std::string_view TqvParser::ReadBracketedName(std::string_view text, std::size_t start,
                                              std::size_t& finish) {
    if (start >= text.size() || text[start] != '[') {
        finish = start;
        return {};
    }
    int depth = 0;
    bool inSingle = false;
    bool inDouble = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        // Each kind of quote is plain text inside the other, so an apostrophe between double
        // quotes does not hide the closing bracket.
        if (c == '\'' && !inDouble) {
            inSingle = !inSingle;
        } else if (c == '"' && !inSingle) {
            inDouble = !inDouble;
        } else if (!inSingle && !inDouble) {
            if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                // For "[a[1]]" from 0 the depth goes 1, 2, 1, 0; the last "]" is at 5, and the 4
                // characters "a[1]" are returned.
                finish = i;
                return text.substr(start + 1, i - start - 1);
            }
        }
    }
    finish = kNoBracket;
    return {};
}

// A single pass from left to right: operands go straight to the output, operators wait on the
// writer's stack until a looser or equal one, a ")" or the end releases them.
std::string TqvParser::ToPostfix(std::string_view text) {
    TPostfixWriter w;
    w.out.reserve(text.size() + 8);
    std::size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        switch (c) {
        case '\r':
        case ' ':
            ++pos;
            break;
        case '(':
            w.stack += '(';
            w.afterOperand = false;
            ++pos;
            break;
        case ')':
            w.CloseParenthesis();
            ++pos;
            break;
        case '*':
        case '+':
        case '-':
        case '/':
        case '<':
        case '=':
        case '>': {
            char next = pos + 1 < text.size() ? text[pos + 1] : '\0';
            char op = c;
            if (c == '<' && next == '>') {
                op = kOpNotEqual;
            } else if (c == '>' && next == '=') {
                op = kOpGreaterEqual;
            } else if (c == '<' && next == '=') {
                op = kOpLessEqual;
            }
            // `op` differs from `c` only when two characters were combined. The change to a sign
            // happens later, inside Operator, and so cannot affect the step.
            pos += op == c ? 1 : 2;
            w.Operator(op);
            break;
        }
        case ';':
            pos = text.size();
            break;
        default: {
            // Set ahead of knowing what the token is; if it proves to be a word operator, Operator
            // clears it again.
            w.afterOperand = true;
            std::size_t operandStart = pos;
            std::string_view prefix;
            if (c == '%') {
                // substr cuts the prefix short at the end of the text, so stepping by its size
                // cannot pass the end.
                prefix = text.substr(pos, 2);
                pos += prefix.size();
            }
            std::size_t tokenStart = pos;
            if (pos < text.size() && text[pos] == '\'') {
                ReadQuoted(text, pos);
            } else {
                if (pos >= text.size() || text[pos] != '[') {
                    // The identifier's leading control characters are no part of it.
                    std::string_view identifier = ReadIdentifier(text, pos);
                    tokenStart = static_cast<std::size_t>(identifier.data() - text.data());
                }
                if (pos < text.size() && text[pos] == '[') {
                    std::size_t finish = 0;
                    ReadBracketedName(text, pos, finish);
                    // kNoBracket is the largest size_t; adding 1 would wrap `pos` to 0 and start
                    // the text over again.
                    if (finish == kNoBracket) {
                        throw EParserError("Missing \"]\"");
                    }
                    pos = finish + 1;
                }
            }
            if (prefix.empty()) {
                operandStart = tokenStart;
            }
            std::string_view operand = text.substr(tokenStart, pos - tokenStart);
            // Declared outside the block because `operand` may view it until the token is written.
            // Prefix and token need joining since ReadIdentifier may have skipped blanks between
            // them.
            std::string joined;
            if (!prefix.empty()) {
                joined = std::string(prefix) + std::string(operand);
                operand = joined;
            }
            if (!operand.empty() && IsNumberStart(operand[0])) {
                w.out += operand;
                w.out += ' ';
            } else if (char code = WordOperator(operand); code != 0) {
                w.Operator(code);
            } else if (pos < text.size() && text[pos] == '(') {
                std::string_view a1;
                std::string_view a2;
                std::string_view a3;
                // Only the move of `pos` past the matching ")" and the errors matter here; the
                // three texts are not used. The call is copied with its arguments still in infix
                // form.
                ReadArguments(text, pos, a1, a2, a3);
                w.out += text.substr(operandStart, pos - operandStart);
            } else {
                w.out += operand;
                w.out += ' ';
            }
            break;
        }
        }
    }
    w.Finish();
    // A member of a local object is not moved implicitly on return; without std::move the string
    // would be copied.
    return std::move(w.out);
}
