// Running coded script lines, and the interpreter's connection to its parser.
#include "report/QV_Intrp.h"

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"

namespace {

// The number in the message counts from 0, as jump targets do.
[[noreturn]] void ShortLine(std::size_t line) {
    throw EParserError("Script line " + IntToStr(static_cast<std::int64_t>(line)) +
                       " is too short for its code");
}

// The caller has checked that the line has at least three characters. The unsigned casts keep
// bytes from 0x80 up from turning negative: 0x2C, 0x01 gives 44 + 256 = 300.
std::size_t JumpTarget(std::string_view line) {
    return static_cast<unsigned char>(line[1]) |
           (static_cast<std::size_t>(static_cast<unsigned char>(line[2])) << 8);
}

} // namespace

TqvInterpretator::TqvInterpretator() {
    // The handlers capture this, so a copied interpreter's parser would call back into the
    // original; the class therefore forbids copying. The calls are virtual and reach a
    // descendant's overrides.
    m_parser.OnGetValue = [this](const std::string& name, Variant& value) {
        GetValue(name, value);
    };
    m_parser.OnFunction = [this](const std::string& name, const Variant& p1, const Variant& p2,
                                 const Variant& p3,
                                 Variant& val) { DoFunction(name, p1, p2, p3, val); };
}

TqvInterpretator::~TqvInterpretator() = default;

void TqvInterpretator::GetValue(const std::string& /*name*/, Variant& /*value*/) {}

void TqvInterpretator::SetValue(const std::string& /*name*/, const Variant& /*value*/) {}

void TqvInterpretator::DoFunction(const std::string& /*name*/, const Variant& /*p1*/,
                                  const Variant& /*p2*/, const Variant& /*p3*/, Variant& /*val*/) {}

void TqvInterpretator::DoScript(const TStrings& compiled) {
    // The lines are read once; a script may run many times over.
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(compiled.Count()));
    for (int i = 0; i < compiled.Count(); ++i) {
        lines.push_back(compiled.Get(i));
    }
    const Variant zero(0);
    std::size_t current = 0;
    unsigned steps = 0;
    while (current < lines.size()) {
        // Counts lines run, not lines of the script, so an endless loop of two lines is stopped as
        // well. The first question comes at the 4096th line.
        if (++steps % kStopCheckLines == 0 && StopRequested()) {
            return;
        }
        std::string_view line = lines[current];
        if (line.empty()) {
            ShortLine(current);
        }
        switch (line[0]) {
        case kLineJumpIfZero:
            if (line.size() < 3) {
                ShortLine(current);
            }
            // Equality with 0 is the only test. IF and WHILE use it to leave when the condition
            // fails, REPEAT to go back until it holds.
            current =
                m_parser.EvaluatePostfix(line.substr(3)) == zero ? JumpTarget(line) : current + 1;
            break;
        case kLineJump:
            if (line.size() < 3) {
                ShortLine(current);
            }
            // A target equal to the number of lines ends the loop and so the script.
            current = JumpTarget(line);
            break;
        case kLineCall:
            // A bare EXIT is compiled as a call with the argument 0. It is recognised by its
            // stored text, before the parser sees it.
            if (SameText(line.substr(1), "EXIT(0)")) {
                return;
            }
            m_parser.EvaluatePostfix(line.substr(1));
            ++current;
            break;
        default: {
            std::size_t blank = line.find(' ');
            if (blank == std::string_view::npos) {
                ShortLine(current);
            }
            // Evaluated before SetValue is called, so an expression that throws assigns nothing.
            Variant value = m_parser.EvaluatePostfix(line.substr(blank + 1));
            SetValue(std::string(line.substr(0, blank)), value);
            ++current;
            break;
        }
        }
    }
}

bool TqvInterpretator::StopRequested() {
    return false;
}

void TqvInterpretator::SplitExpressions(const TStrings& compiled, TStrings* functionNames,
                                        TqvVariables* variables, TStrings* output) {
    TqvFunctionSplitter splitter(functionNames, output, variables);
    for (int i = 0; i < compiled.Count(); ++i) {
        std::string line = compiled.Get(i);
        if (line.empty()) {
            continue;
        }
        std::size_t expression = 0;
        // Skips the prefix of each kind of line by the layout that DoScript reads. A plain jump
        // has nothing behind its three characters and yields an empty text.
        switch (line[0]) {
        case kLineJumpIfZero:
        case kLineJump:
            expression = 3;
            break;
        case kLineCall:
            expression = 1;
            break;
        default:
            expression = line.find(' ');
            expression = expression == std::string::npos ? line.size() : expression + 1;
            break;
        }
        // The limit keeps substr from throwing on a line shorter than its prefix; a start equal to
        // the length gives an empty text.
        splitter.Split(line.substr(std::min(expression, line.size())));
    }
}
