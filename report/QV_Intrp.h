// The script interpreter: compiles a script's text into coded lines whose expressions
// are postfix texts, and runs them. Names, assignments and calls go to three virtual
// operations that a descendant connects to the report.
//
// Coded lines (line numbers from 0, stored in two characters, low byte first):
//   code 1, target low, target high, postfix condition: jump when the condition is 0;
//   code 2, target low, target high: jump;
//   code 3, postfix expression: evaluate and drop the value (a procedure call);
//   name, one blank, postfix expression: assign.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Strings.h"
#include "report/QV_Pars.h"

inline constexpr char kLineJumpIfZero = '\x01';
inline constexpr char kLineJump = '\x02';
inline constexpr char kLineCall = '\x03';

// The limits of a script: its text with a line end after every line, and its labels
// (each the digits and the colon).
inline constexpr std::size_t kMaxScriptLength = 32000;
inline constexpr std::size_t kMaxScriptLabels = 101;
inline constexpr std::size_t kMaxLabelLength = 16;
// How many coded lines run between two questions whether the work was stopped.
inline constexpr unsigned kStopCheckLines = 4096;

// The labels of the script being compiled: label text ("10:") and the number of the
// coded line that follows it. Emptied at the start of every compilation; shared by all
// interpreters, so compilations never overlap (main thread only).
struct TqvScriptLabel {
    std::string Label;
    int Line = 0;
};
extern std::vector<TqvScriptLabel> ScriptLabels;

class TqvInterpretator : public TObject {
public:
    TqvInterpretator();
    TqvInterpretator(const TqvInterpretator&) = delete;
    TqvInterpretator& operator=(const TqvInterpretator&) = delete;
    ~TqvInterpretator() override;

    // The value of a name met in an expression; `value` is Null before the call.
    virtual void GetValue(const std::string& name, Variant& value);
    // An assignment of a script.
    virtual void SetValue(const std::string& name, const Variant& value);
    // A call the parser does not know (argument texts as written); `val` is Null before.
    virtual void DoFunction(const std::string& name, const Variant& p1, const Variant& p2,
                            const Variant& p3, Variant& val);
    // Compiles Source into Compiled; Source is copied first, so both may be one list.
    // The first syntax error stops compilation; its text ("Line 1/14: ...") goes to
    // Errors and Compiled keeps the lines made before it, completed. Scripts over the
    // limits and a GOTO to a label the script does not define are errors too. Returns
    // whether the script compiled without error.
    virtual bool PrepareScript(const TStrings& source, TStrings& compiled, TStrings& errors);
    // Runs coded lines from line 0 until the line number reaches the count or a call of
    // EXIT, or until StopRequested says so (asked every kStopCheckLines lines, so that a
    // script that never ends can be stopped). Errors of evaluation propagate; a coded
    // line too short for its layout raises EParserError.
    virtual void DoScript(const TStrings& compiled);
    // Whether the work that runs the script was asked to stop; never here.
    virtual bool StopRequested();

    // Adds to `output` the calls of the listed functions found in the expressions of
    // coded lines (see TqvFunctionSplitter).
    void SplitExpressions(const TStrings& compiled, TStrings* functionNames,
                          TqvVariables* variables, TStrings* output);

    TqvParser& Parser() { return m_parser; }

private:
    TqvParser m_parser;
};
