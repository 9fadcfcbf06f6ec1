// The script compiler: a recursive-descent check of the raw text that copies the
// slices of its statements into coded lines, then turns their expressions into postfix.
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "report/QV_Intrp.h"

std::vector<TqvScriptLabel> ScriptLabels;

namespace {

// Plain ASCII ranges, independent of the locale: an accented letter cannot start a name.
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The dot makes a qualified name such as Form.Name one word.
bool IsNameChar(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.';
}

std::string Target(std::size_t line) {
    return {static_cast<char>(line & 0xFF), static_cast<char>((line >> 8) & 0xFF)};
}

// The first error ends the compilation; it carries its position in the text being
// compiled (comments removed).
struct TCompileError {
    std::string message;
    std::size_t position;
};

// Works in two steps. Statement and the methods below it move m_pos through the text and emit
// lines whose expressions are still as written; Complete then resolves the GOTO lines and converts
// the expressions. The parsing methods check syntax and find where slices end, but compute
// nothing. An object serves one compilation, and it refers to the caller's source lines, which
// must outlive it.
class TScriptCompiler {
public:
    explicit TScriptCompiler(const std::vector<std::string>& source) : m_source(source) {
        for (const std::string& line : source) {
            m_text += line;
            m_text += '\r';
        }
        // One blank replaces one tab, so positions still match the source.
        std::replace(m_text.begin(), m_text.end(), '\t', ' ');
    }

    // The coded lines; Error is empty when the script compiled.
    std::vector<std::string> Lines;
    std::string Error;

    void Compile() {
        ScriptLabels.clear();
        if (m_text.size() > kMaxScriptLength) {
            Error = "Script is longer than " + IntToStr(kMaxScriptLength) + " characters";
            return;
        }
        try {
            // The whole script is one statement; several need BEGIN and END around them.
            Statement();
        } catch (const TCompileError& e) {
            Error = ErrorText(e.message, e.position);
        }
        // Also runs after a syntax error, whose text is kept because ResolveGoto sets Error only
        // while it is empty.
        Complete();
    }

private:
    // The index of the emitted GOTO line, and where its label stands in m_text, for the message
    // when the label is missing.
    struct TGoto {
        std::size_t line;
        std::size_t position;
    };

    // Reports the start of the word that Next() last looked at, not m_pos, which may have moved
    // on. An unclosed literal is thus reported at its opening quote.
    [[noreturn]] void Fail(std::string message) const {
        throw TCompileError{std::move(message), m_wordPos};
    }

    // "Line " + line + "/" + column + ": " + message, the position taken back to the
    // source with its comments.
    std::string ErrorText(const std::string& message, std::size_t position) const {
        // A recorded start counts in the text from which the earlier comments are already gone, as
        // position does, so each comment at or before it adds its length. In "{note} 5" the digit
        // is at 1 after the removal; 1 + 6 = 7 is its place in the source, column 8.
        std::size_t original = position;
        for (const auto& [start, length] : m_comments) {
            if (start <= position) {
                original += length;
            }
        }
        std::size_t column = original + 1;
        std::size_t line = 1;
        for (const std::string& sourceLine : m_source) {
            if (column <= sourceLine.size() + 1) {
                break;
            }
            column -= sourceLine.size() + 1;
            ++line;
        }
        return "Line " + IntToStr(static_cast<std::int64_t>(line)) + "/" +
               IntToStr(static_cast<std::int64_t>(column)) + ": " + message;
    }

    // Skips white space, removing the comments met on the way.
    void SkipSpace() {
        // Repeats because a comment may be followed by more blanks or by another comment.
        for (;;) {
            while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) <= ' ') {
                ++m_pos;
            }
            std::size_t end = std::string::npos;
            if (m_pos < m_text.size() && m_text[m_pos] == '{') {
                end = m_text.find('}', m_pos);
                // A brace that is never closed makes the rest of the text a comment. A "//"
                // comment stops before its '\r', which the next round skips as white space.
                end = end == std::string::npos ? m_text.size() : end + 1;
            } else if (m_text.compare(m_pos, 2, "//") == 0) {
                end = std::min(m_text.find('\r', m_pos), m_text.size());
            } else {
                return;
            }
            m_comments.emplace_back(m_pos, end - m_pos);
            // Erased and not just passed over, so that the slices cut for expressions contain no
            // comments. m_pos stays and now stands on what followed.
            m_text.erase(m_pos, end - m_pos);
        }
    }

    // The character of the next word, '\0' at the end; the word's position is what an
    // error reports.
    char Next() {
        SkipSpace();
        m_wordPos = m_pos;
        // The character is not consumed; callers advance m_pos themselves. A '\0' inside the text
        // cannot be mistaken for the end, as SkipSpace passes over it.
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }

    // Ignores case and does not look at what follows: "<" also matches the start of "<=".
    bool StartsWith(std::string_view text) const {
        return m_pos + text.size() <= m_text.size() &&
               SameText(std::string_view(m_text).substr(m_pos, text.size()), text);
    }

    // The character behind the word must not continue a name, so ENDING and END_1 are not taken
    // for END.
    bool IsKeyword(std::string_view keyword) const {
        std::size_t after = m_pos + keyword.size();
        return StartsWith(keyword) && (after >= m_text.size() || !IsNameChar(m_text[after]));
    }

    // The text up to the next white space.
    std::string_view WholeWord() const {
        // The result is a view into m_text and becomes invalid once SkipSpace erases a comment.
        std::size_t end = m_pos;
        while (end < m_text.size() && static_cast<unsigned char>(m_text[end]) > ' ') {
            ++end;
        }
        return std::string_view(m_text).substr(m_pos, end - m_pos);
    }

    // May read nothing; callers test the first character or check for an empty result.
    void ReadName() {
        while (m_pos < m_text.size() && IsNameChar(m_text[m_pos])) {
            ++m_pos;
        }
    }

    // Answers an index, since a reference into Lines could be invalidated by the next push_back.
    std::size_t Emit(std::string line) {
        Lines.push_back(std::move(line));
        return Lines.size() - 1;
    }

    // Replaces characters 1 and 2, so the jump must have been emitted with two placeholder
    // characters behind its code.
    void SetTarget(std::size_t jumpLine, std::size_t target) {
        Lines[jumpLine].replace(1, 2, Target(target));
    }

    void Statement() {
        char c = Next();
        if (c == '\0' || c == ';' || IsKeyword("END") || IsKeyword("UNTIL")) {
            return; // an empty statement; the word belongs to the enclosing construct
        }
        // The keywords are tested before the letter case, so none of them can begin an assignment
        // or a call.
        if (IsKeyword("BEGIN")) {
            Block();
        } else if (IsKeyword("IF")) {
            IfStatement();
        } else if (IsKeyword("REPEAT")) {
            RepeatStatement();
        } else if (IsKeyword("WHILE")) {
            WhileStatement();
        } else if (IsKeyword("FOR")) {
            ForStatement();
        } else if (IsKeyword("GOTO")) {
            GotoStatement();
        } else if (IsDigit(c) && Label()) {
            // The label is consumed and the statement behind it follows. Several labels in a row
            // share one line number, because nothing is emitted between them.
            Statement();
        } else if (IsLetter(c)) {
            VariableStatement();
        } else {
            CallStatement();
        }
    }

    // Statement leaves the separator unread, and this loop decides on it. Since an empty statement
    // is allowed, a ";" directly before END is accepted.
    void Block() {
        m_pos += 5;
        for (;;) {
            Statement();
            char c = Next();
            if (c == ';') {
                ++m_pos;
            } else if (IsKeyword("END")) {
                m_pos += 3;
                return;
            } else {
                Fail(R"(Need ";" or "end" here)");
            }
        }
    }

    void IfStatement() {
        m_pos += 2;
        std::string condition = ExpressionText();
        Next();
        if (!IsKeyword("THEN")) {
            Fail(R"(Need "then" here)");
        }
        m_pos += 4;
        // The two blanks hold the place of the target, which is known only after the THEN part has
        // been compiled.
        std::size_t jump = Emit(std::string(1, kLineJumpIfZero) + "  " + condition);
        Statement();
        Next();
        if (IsKeyword("ELSE")) {
            m_pos += 4;
            std::size_t skip = Emit(std::string(1, kLineJump) + "  ");
            SetTarget(jump, Lines.size());
            Statement();
            SetTarget(skip, Lines.size());
        } else {
            SetTarget(jump, Lines.size());
        }
    }

    void RepeatStatement() {
        m_pos += 6;
        std::size_t first = Lines.size();
        for (;;) {
            Statement();
            char c = Next();
            if (c == ';') {
                ++m_pos;
            } else if (IsKeyword("UNTIL")) {
                m_pos += 5;
                std::string condition = ExpressionText();
                // Goes back while the condition is 0, so the body runs at least once. The target
                // is already known and needs no placeholder.
                Emit(std::string(1, kLineJumpIfZero) + Target(first) + condition);
                return;
            } else {
                Fail(R"(Need ";" or "until" here)");
            }
        }
    }

    void WhileStatement() {
        m_pos += 5;
        std::size_t test = Lines.size();
        std::string condition = ExpressionText();
        ExpectKeyword("DO", R"(Need "do" here)");
        std::size_t jump = Emit(std::string(1, kLineJumpIfZero) + "  " + condition);
        Statement();
        Emit(std::string(1, kLineJump) + Target(test));
        SetTarget(jump, Lines.size());
    }

    void ForStatement() {
        m_pos += 3;
        if (!IsLetter(Next())) {
            Fail("Need variable here");
        }
        std::size_t nameStart = m_pos;
        ReadName();
        std::string variable = m_text.substr(nameStart, m_pos - nameStart);
        ExpectAssignment();
        std::string start = ExpressionText();
        ExpectKeyword("TO", R"(Need "to" here)");
        std::string limit = ExpressionText();
        ExpectKeyword("DO", R"(Need "do" here)");
        Emit(variable + " " + start);
        std::size_t test = Lines.size();
        std::size_t jump = Emit(std::string(1, kLineJumpIfZero) + "  " + variable + "<=" + limit);
        Statement();
        Emit(variable + " " + variable + "+1");
        Emit(std::string(1, kLineJump) + Target(test));
        SetTarget(jump, Lines.size());
    }

    void GotoStatement() {
        m_pos += 4;
        Next();
        std::size_t start = m_pos;
        ReadName();
        std::string label = m_text.substr(start, m_pos - start);
        if (label.empty() || !std::all_of(label.begin(), label.end(), IsDigit)) {
            Fail(R"("goto" label must be a number)");
        }
        // The label may be defined further on, so the line carries its digits in place of a target
        // for now. The entry in m_gotos marks it for ResolveGoto.
        m_gotos.push_back({Emit(std::string(1, kLineJump) + label), start});
    }

    // Digits followed by ":" define a label for the next coded line.
    bool Label() {
        std::size_t end = m_pos;
        while (end < m_text.size() && IsDigit(m_text[end])) {
            ++end;
        }
        // Digits before ":=" are no label. m_pos has not moved yet, so the caller can go on to
        // read the same text as another kind of statement.
        if (end >= m_text.size() || m_text[end] != ':' ||
            (end + 1 < m_text.size() && m_text[end + 1] == '=')) {
            return false;
        }
        std::string label = m_text.substr(m_pos, end - m_pos + 1);
        // The size includes the colon, so a label has at most 15 digits.
        if (label.size() > kMaxLabelLength) {
            Fail("Label is longer than " + IntToStr(kMaxLabelLength) + " characters");
        }
        auto known = std::find_if(ScriptLabels.begin(), ScriptLabels.end(),
                                  [&](const TqvScriptLabel& l) { return l.Label == label; });
        // A label met again keeps its first line, and the repetition is passed over.
        if (known == ScriptLabels.end()) {
            if (ScriptLabels.size() == kMaxScriptLabels) {
                Fail("More than " + IntToStr(kMaxScriptLabels) + " labels");
            }
            // Lines.size() is the number that the next emitted line will get. For a label at the
            // end of the script it equals the line count, where DoScript stops.
            ScriptLabels.push_back({label, static_cast<int>(Lines.size())});
        }
        m_pos = end + 1;
        return true;
    }

    void VariableStatement() {
        std::size_t start = m_pos;
        ReadName();
        // A parenthesis directly behind the name makes it a call; going back to the start lets
        // CallStatement take the name and its arguments as one expression.
        if (m_pos < m_text.size() && m_text[m_pos] == '(') {
            m_pos = start;
            CallStatement();
            return;
        }
        std::string name = m_text.substr(start, m_pos - start);
        std::string index;
        bool indexed = m_pos < m_text.size() && m_text[m_pos] == '[';
        if (indexed) {
            ++m_pos;
            index = ExpressionText();
            if (Next() != ']') {
                Fail(R"(Need "]" here)");
            }
            ++m_pos;
        }
        std::string variable = Trim(std::string_view(m_text).substr(start, m_pos - start));
        Next();
        if (StartsWith(":=")) {
            m_pos += 2;
            std::string value = ExpressionText();
            // A[2] := 5 becomes, blanks aside, the call SETARRAY(A, 2, 5), since an assignment
            // line holds only a name before its first blank.
            if (indexed) {
                // Array writes reach the function handler.
                Emit(std::string(1, kLineCall) + "SETARRAY(" + name + ", " + index + ", " + value +
                     ")");
            } else {
                Emit(variable + " " + value);
            }
            return;
        }
        // The word is only looked at; the enclosing construct reads it afterwards.
        std::string_view word = WholeWord();
        if (word.empty() || word == ";" || SameText(word, "END") || SameText(word, "ELSE")) {
            // A bare procedure name is called with the argument 0.
            Emit(std::string(1, kLineCall) + variable + "(0)");
            return;
        }
        Fail(R"(Need ":=" here)");
    }

    // Accepts any expression, so a statement that starts with "(" or "[" ends up here too;
    // DoScript drops its value.
    void CallStatement() {
        std::string call = ExpressionText();
        Emit(std::string(1, kLineCall) + Trim(call));
    }

    void ExpectKeyword(std::string_view keyword, const char* message) {
        Next();
        if (!IsKeyword(keyword)) {
            Fail(message);
        }
        m_pos += keyword.size();
    }

    void ExpectAssignment() {
        Next();
        if (!StartsWith(":=")) {
            Fail(R"(Need ":=" here)");
        }
        m_pos += 2;
    }

    // The text of one expression from here (leading blanks included).
    std::string ExpressionText() {
        std::size_t start = m_pos;
        // Factor moves m_exprEnd behind each operand it accepts. The slice ends there and not at
        // m_pos, which Next() has by then carried over the blanks that follow.
        m_exprEnd = m_pos;
        Expression();
        return m_text.substr(start, m_exprEnd - start);
    }

    void Expression() {
        SimpleExpression();
        Next();
        // The two-character operators come first, otherwise "<" would match the start of "<=" and
        // leave "=" where an operand is expected. Only one comparison is taken, so a further one
        // needs parentheses.
        for (std::string_view op : {">=", "<=", "<>", "<", "=", ">"}) {
            if (StartsWith(op)) {
                m_pos += op.size();
                SimpleExpression();
                return;
            }
        }
    }

    // OR ranks with + and -, below AND and MOD but above the comparisons. Two comparisons are
    // therefore joined as (a = 1) OR (b = 2); without the parentheses, 1 OR b would be read as one
    // operand.
    void SimpleExpression() {
        Term();
        for (;;) {
            char c = Next();
            if (c == '+' || c == '-') {
                ++m_pos;
            } else if (StartsWith("OR")) {
                m_pos += 2;
            } else {
                return;
            }
            Term();
        }
    }

    void Term() {
        Factor();
        for (;;) {
            char c = Next();
            if (c == '*' || c == '/') {
                ++m_pos;
            } else if (StartsWith("AND") || StartsWith("MOD")) {
                m_pos += 3;
            } else {
                return;
            }
            Factor();
        }
    }

    void Factor() {
        char c = Next();
        if (c == '(') {
            ++m_pos;
            Expression();
            if (Next() != ')') {
                Fail("Need \")\" here");
            }
            ++m_pos;
        } else if (c == '[') {
            std::size_t finish = 0;
            // Uses the parser's own reader to find the closing bracket, whose position comes back
            // in finish.
            TqvParser::ReadBracketedName(m_text, m_pos, finish);
            if (finish == TqvParser::kNoBracket) {
                Fail(R"(Need "]" here)");
            }
            m_pos = finish + 1;
        } else if (c == '+' || c == '-') {
            // A sign takes the whole expression to its right, a comparison included. The early
            // return is possible because the inner Expression has already set m_exprEnd; NOT below
            // works the same way.
            ++m_pos;
            Expression();
            return;
        } else if (IsKeyword("NOT")) {
            // Tested before the letter case, which would read NOT as a name.
            m_pos += 3;
            Expression();
            return;
        } else if (IsLetter(c)) {
            ReadName();
            // An argument list or an index counts only when it follows the name directly, without
            // a blank.
            if (m_pos < m_text.size() && m_text[m_pos] == '(') {
                Arguments();
            } else if (m_pos < m_text.size() && m_text[m_pos] == '[') {
                ++m_pos;
                Expression();
                if (Next() != ']') {
                    Fail(R"(Need "]" here)");
                }
                ++m_pos;
            }
        } else if (IsDigit(c)) {
            Number();
        } else if (c == '\'') {
            Literal();
        } else {
            Fail("Need expression here");
        }
        m_exprEnd = m_pos;
    }

    // Accepts 5, 5.25 and also 5. with nothing behind the point. A sign is left to Factor.
    void Number() {
        while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
            ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
                ++m_pos;
            }
        }
    }

    // A doubled quote stands for one inside the literal, so 'it''s' is read as a single literal.
    // SkipSpace is not called in here, so braces and "//" between the quotes stay text.
    void Literal() {
        std::size_t end = m_pos + 1;
        for (; end < m_text.size(); ++end) {
            if (m_text[end] == '\'') {
                if (end + 1 < m_text.size() && m_text[end + 1] == '\'') {
                    ++end;
                    continue;
                }
                m_pos = end + 1;
                return;
            }
        }
        Fail(R"(Need "'" here)");
    }

    // A call takes at most three arguments, as the parser does.
    void Arguments() {
        ++m_pos;
        // An empty list is accepted, as in NAME().
        if (Next() == ')') {
            ++m_pos;
            return;
        }
        for (int count = 1;; ++count) {
            Expression();
            char c = Next();
            if (c == ')') {
                ++m_pos;
                return;
            }
            if (c != ',') {
                Fail("Need \",\" or \")\" here");
            }
            // Reached with 3 only when a comma follows the third argument.
            if (count == 3) {
                Fail("Need \")\" here");
            }
            ++m_pos;
        }
    }

    // Resolves the GOTO lines and turns every expression into postfix.
    void Complete() {
        // Lines are changed in place and none is added or removed, so the jump targets already
        // stored stay right.
        for (std::size_t i = 0; i < Lines.size(); ++i) {
            std::string& line = Lines[i];
            auto jump = std::find_if(m_gotos.begin(), m_gotos.end(),
                                     [&](const TGoto& g) { return g.line == i; });
            // Tested first, because a GOTO line also starts with kLineJump but still holds the
            // label's digits. Other plain jumps are complete and pass through unchanged.
            if (jump != m_gotos.end()) {
                ResolveGoto(line, jump->position);
            } else if (line[0] == kLineJumpIfZero) {
                // The code and the two target characters are cut off first, so the conversion sees
                // only the expression.
                line = line.substr(0, 3) + TqvParser::ToPostfix(std::string_view(line).substr(3));
            } else if (line[0] == kLineCall) {
                line = line.substr(0, 1) + TqvParser::ToPostfix(std::string_view(line).substr(1));
            } else if (line[0] != kLineJump) {
                // What remains is an assignment; the name contains no blank, so the first one
                // separates it from the expression.
                std::size_t blank = line.find(' ');
                line = line.substr(0, blank + 1) +
                       TqvParser::ToPostfix(std::string_view(line).substr(blank + 1));
            }
        }
    }

    void ResolveGoto(std::string& line, std::size_t position) {
        std::string label = line.substr(1) + ":";
        auto known = std::find_if(ScriptLabels.begin(), ScriptLabels.end(),
                                  [&](const TqvScriptLabel& l) { return l.Label == label; });
        if (known != ScriptLabels.end()) {
            // Only the first missing label is reported, and only when there was no earlier error.
            line = std::string(1, kLineJump) + Target(static_cast<std::size_t>(known->Line));
        } else if (Error.empty()) {
            Error = ErrorText("Label \"" + line.substr(1) + "\" is not defined", position);
        }
    }

    const std::vector<std::string>& m_source;
    // Shrinks as comments are erased. Erasing happens at m_pos only, so a start index remembered
    // earlier stays valid.
    std::string m_text;
    std::size_t m_pos = 0;
    std::size_t m_wordPos = 0;
    std::size_t m_exprEnd = 0;
    // Start and length of each erased comment, in the order of the text; ErrorText needs them to
    // find the place in the source.
    std::vector<std::pair<std::size_t, std::size_t>> m_comments;
    std::vector<TGoto> m_gotos;
};

} // namespace

bool TqvInterpretator::PrepareScript(const TStrings& source, TStrings& compiled, TStrings& errors) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(source.Count()));
    for (int i = 0; i < source.Count(); ++i) {
        lines.push_back(source.Get(i));
    }
    compiled.Clear();
    errors.Clear();
    if (lines.empty()) {
        return true;
    }
    // A source of blank lines gets here too and compiles without error to no lines, since its one
    // statement is empty.
    TScriptCompiler compiler(lines);
    compiler.Compile();
    for (const std::string& line : compiler.Lines) {
        compiled.Add(line);
    }
    if (!compiler.Error.empty()) {
        errors.Add(compiler.Error);
        return false;
    }
    return true;
}
