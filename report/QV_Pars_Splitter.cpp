// Finding the calls of chosen functions in an expression.
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "report/QV_Pars.h"

namespace {

// Characters between operands that the scan steps over.
bool IsSkipped(char c) {
    return std::string_view("\r *+-/<=>").find(c) != std::string_view::npos;
}

} // namespace

TqvFunctionSplitter::TqvFunctionSplitter(TStrings* functionNames, TStrings* output,
                                         TqvVariables* variables)
    : m_functionNames(functionNames), m_output(output), m_variables(variables) {}

void TqvFunctionSplitter::Split(const std::string& text) {
    // A Split that threw may have left names here, because the exception skips the pop_back calls
    // in SplitText; those variables would then not be expanded.
    m_expanding.clear();
    SplitText(text);
}

bool TqvFunctionSplitter::IsListed(std::string_view name) const {
    return m_functionNames != nullptr && m_functionNames->IndexOf(name) >= 0;
}

// Refuses a variable that is already being expanded, which ends circular definitions: with A
// holding B+1 and B holding A*2, scanning A expands B, meets A again and leaves it.
bool TqvFunctionSplitter::Expansion(std::string_view name, std::string& text) const {
    if (m_variables == nullptr || name.empty()) {
        return false;
    }
    int index = m_variables->IndexOf(name);
    if (index < 0 || std::any_of(m_expanding.begin(), m_expanding.end(),
                                 [&](const std::string& n) { return AnsiSameText(n, name); })) {
        return false;
    }
    text = VarToStr(m_variables->Value(index));
    return true;
}

void TqvFunctionSplitter::SplitText(std::string_view source) {
    std::string trimmed = Trim(source);
    std::string_view text = trimmed;
    if (!text.empty() && text[0] == '\'') {
        return;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string expansion;
        if (text[pos] == '[') {
            std::size_t finish = 0;
            std::string_view name = TqvParser::ReadBracketedName(text, pos, finish);
            if (finish == TqvParser::kNoBracket) {
                throw EParserError("Missing \"]\"");
            }
            if (Expansion(name, expansion)) {
                m_expanding.emplace_back(name);
                SplitText(expansion);
                m_expanding.pop_back();
            } else {
                // A name that is not expanded is scanned as an expression itself, so calls written
                // inside the brackets are found.
                SplitText(name);
            }
            pos = finish + 1;
            continue;
        }
        std::size_t scanStart = pos;
        std::string_view token = TqvParser::ReadIdentifier(text, pos);
        // Grouping parentheses arrive here as well, with an empty token, and their content is
        // scanned as arguments.
        if (pos < text.size() && text[pos] == '(') {
            std::string_view a1;
            std::string_view a2;
            std::string_view a3;
            TqvParser::ReadArguments(text, pos, a1, a2, a3);
            // Arguments go first, so inner calls precede the outer one: with F and G listed,
            // F(G(x)) outputs G(x), then F(G(x)).
            SplitText(a1);
            SplitText(a2);
            SplitText(a3);
            if (IsListed(token)) {
                // ReadArguments has moved pos past the closing parenthesis, so the slice holds the
                // whole call as written.
                m_output->Add(std::string(text.substr(scanStart, pos - scanStart)));
            }
        } else if (Expansion(token, expansion)) {
            m_expanding.emplace_back(token);
            SplitText(expansion);
            m_expanding.pop_back();
        } else if (pos < text.size() && IsSkipped(text[pos])) {
            ++pos;
        } else if (token.empty()) {
            // Neither an operand nor a skipped character moved pos, so going on would loop
            // forever.
            break;
        }
    }
}
