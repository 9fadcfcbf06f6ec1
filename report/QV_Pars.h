// The expression parser of the report engine (infix text to a postfix text of
// one-character operators, evaluated on a stack of 32 Variants), the engine's named list
// of Variants, and the splitter that finds the calls of chosen functions in a text.
//
// Positions are 0-based indexes into the text. Every name and every function the parser
// does not know itself goes to its two handlers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

// A text the parser cannot take: unbalanced parentheses of a call (empty message), a
// fourth argument, a "[" without its "]", an operator short of operands, an expression
// needing more than 32 stack values.
class EParserError : public Exception {
public:
    using Exception::Exception;
};

// Asked for the value of a name; `value` is Null before the call.
using TGetValueEvent = std::function<void(const std::string& name, Variant& value)>;
// Asked for a call the parser does not know: the upper-cased name and the three argument
// texts as written (text Variants, empty when absent); `val` is Null before the call.
using TFunctionEvent = std::function<void(const std::string& name, const Variant& p1,
                                          const Variant& p2, const Variant& p3, Variant& val)>;

// Postfix operator characters besides "=", "<", ">", "+", "-", "*", "/".
inline constexpr char kOpGreaterEqual = '\x01';
inline constexpr char kOpLessEqual = '\x02';
inline constexpr char kOpNotEqual = '\x03';
inline constexpr char kOpOr = '\x04';
inline constexpr char kOpAnd = '\x05';
inline constexpr char kOpInt = '\x06';
inline constexpr char kOpFrac = '\x07';
inline constexpr char kOpNegate = '\x09';
inline constexpr char kOpPlusSign = '\x0A';
inline constexpr char kOpStr = '\x0B';
inline constexpr char kOpNot = '\x0C';
inline constexpr char kOpMod = '\x0D';
inline constexpr char kOpRound = '\x0E';

class TqvParser : public TObject {
public:
    // Without a handler a name or an unknown function gives Null.
    TGetValueEvent OnGetValue;
    TFunctionEvent OnFunction;

    // EvaluatePostfix(ToPostfix(text)).
    Variant Evaluate(std::string_view text);
    // Operands followed by one blank (numbers, 'literals', [names], names, name[index]),
    // calls copied as written, operators as single characters; ";" ends the text.
    static std::string ToPostfix(std::string_view text);
    // Runs a postfix text. The result is the bottom value of the stack (Unassigned for an
    // empty text). Handlers may call Evaluate on this parser again.
    Variant EvaluatePostfix(std::string_view postfix);

    // The token readers, shared with the splitter and the script compiler.
    //
    // Skips characters up to code 32, then reads up to CR, blank, "(", ")", "*", "+", "-",
    // "/", "<", "=", ">" or "[", taking those in while an odd number of double quotes
    // was read. `pos` is left on the delimiter.
    static std::string_view ReadIdentifier(std::string_view text, std::size_t& pos);
    // `pos` on an opening single quote: the literal with both quotes (to the end of the
    // text when unterminated); `pos` is left one past it.
    static std::string_view ReadQuoted(std::string_view text, std::size_t& pos);
    // `pos` on "(": the texts between the commas at depth 1 outside quotes, at most
    // three (all start empty); `pos` is left one past the matching ")". Unbalanced:
    // EParserError with an empty message; a fourth argument: EParserError.
    static void ReadArguments(std::string_view text, std::size_t& pos, std::string_view& a1,
                              std::string_view& a2, std::string_view& a3);
    // `start` on "[": the text up to the matching "]" (nested brackets counted, brackets
    // in quotes not), `finish` set to that "]". When `start` holds no "[", the result is
    // empty and `finish` equals `start`; when the "]" is missing, the result is empty and
    // `finish` is kNoBracket.
    static std::string_view ReadBracketedName(std::string_view text, std::size_t start,
                                              std::size_t& finish);
    static constexpr std::size_t kNoBracket = std::string_view::npos;

private:
    Variant CallFunction(std::string_view name, std::string_view text, std::size_t& pos);
    Variant GetValue(const std::string& name);
};

// A named list of Variants, each in a cell of its own. Look-ups ignore case; the list is
// unsorted unless Sorted is switched on; a sorted list ignores a name added twice.
class TqvVariables : public TObject {
public:
    TqvVariables();
    TqvVariables(const TqvVariables&) = delete;
    TqvVariables& operator=(const TqvVariables&) = delete;
    ~TqvVariables() override;

    // Null when the name is missing.
    Variant Variable(std::string_view name) const;
    // A missing name is appended (inserted in order when sorted).
    void SetVariable(const std::string& name, const Variant& value);
    // A read out of range gives the integer 0; a write out of range does nothing.
    Variant Value(int index) const;
    void SetValue(int index, const Variant& value);
    // A read out of range gives ''; renaming an entry of a sorted list raises the string
    // list's error.
    std::string Name(int index) const;
    void SetName(int index, const std::string& name);
    int IndexOf(std::string_view name) const;
    int Count() const { return m_names.Count(); }
    // Out of range does nothing.
    void Delete(int index);
    void Clear();
    bool Sorted() const { return m_names.Sorted(); }
    void SetSorted(bool sorted) { m_names.SetSorted(sorted); }

    // The cell of a name, nil when missing; valid until the entry is deleted.
    Variant* Find(std::string_view name) const;

private:
    struct TVariable;
    TVariable* Cell(int index) const;

    // The names, each with its cell as the line's object; the cells belong to this list.
    TStringList m_names;
};

// Finds the calls of the listed functions in a text and adds each call's text to the
// output list. Names in brackets and bare names that the variables hold are replaced by
// their values' texts and searched in turn (a variable is never expanded inside its own
// expansion). The lists and the variables belong to the caller; each may be nil except
// the output.
class TqvFunctionSplitter : public TObject {
public:
    TqvFunctionSplitter(TStrings* functionNames, TStrings* output, TqvVariables* variables);

    void Split(const std::string& text);

private:
    void SplitText(std::string_view text);
    // The text of a variable that is not being expanded already, or false.
    bool Expansion(std::string_view name, std::string& text) const;
    bool IsListed(std::string_view name) const;

    TStrings* m_functionNames;
    TStrings* m_output;
    TqvVariables* m_variables;
    std::vector<std::string> m_expanding;
};
