// TExprParser: a recursive-descent compiler of filter texts into expression trees.
#include "platform/data/ExprParser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "platform/core/AnsiText.h"

namespace {

enum class TTokenKind : std::uint8_t { End, Name, String, Number, Symbol };

struct TToken {
    TTokenKind Kind = TTokenKind::End;
    std::string Text;
    int Position = 0;
    // A name written in [ ]: never a keyword.
    bool Bracketed = false;
};

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::unique_ptr<TExprNode> NewNode(TExprNodeClass nodeClass, TExprOperator op, int position) {
    auto node = std::make_unique<TExprNode>();
    node->NodeClass = nodeClass;
    node->Operator = op;
    node->Position = position;
    return node;
}

class TFilterCompiler {
public:
    TFilterCompiler(std::string_view text, TFilterOptions options)
        : m_text(text), m_options(options) {}

    std::unique_ptr<TExprNode> Compile() {
        Next();
        if (m_token.Kind == TTokenKind::End) {
            Expected("Expression");
        }
        std::unique_ptr<TExprNode> root = ParseOr();
        if (m_token.Kind != TTokenKind::End) {
            Expected("Operator");
        }
        return root;
    }

private:
    // --- tokens ------------------------------------------------------------------------

    void Next() {
        while (m_pos < m_text.size() && static_cast<unsigned char>(m_text[m_pos]) <= ' ') {
            ++m_pos;
        }
        m_token = TToken{};
        m_token.Position = static_cast<int>(m_pos);
        if (m_pos >= m_text.size()) {
            return;
        }
        const char c = m_text[m_pos];
        if (c == '\'') {
            ReadString();
        } else if (c == '[') {
            const std::size_t end = m_text.find(']', m_pos + 1);
            if (end == std::string_view::npos) {
                Fail("Missing ']'", m_token.Position);
            }
            m_token.Kind = TTokenKind::Name;
            m_token.Bracketed = true;
            m_token.Text = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
        } else if (IsDigit(c) ||
                   (c == '.' && m_pos + 1 < m_text.size() && IsDigit(m_text[m_pos + 1]))) {
            ReadNumber();
        } else if (IsNameStart(static_cast<unsigned char>(c))) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && IsNameChar(static_cast<unsigned char>(m_text[m_pos]))) {
                ++m_pos;
            }
            m_token.Kind = TTokenKind::Name;
            m_token.Text = std::string(m_text.substr(start, m_pos - start));
        } else {
            ReadSymbol();
        }
    }

    void ReadString() {
        std::string value;
        std::size_t i = m_pos + 1;
        for (;;) {
            if (i >= m_text.size()) {
                Fail("Unterminated string", m_token.Position);
            }
            if (m_text[i] == '\'') {
                if (i + 1 < m_text.size() && m_text[i + 1] == '\'') {
                    value += '\'';
                    i += 2;
                    continue;
                }
                break;
            }
            value += m_text[i++];
        }
        m_pos = i + 1;
        m_token.Kind = TTokenKind::String;
        m_token.Text = std::move(value);
    }

    void ReadNumber() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
            ++m_pos;
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
                ++m_pos;
            }
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            std::size_t exponent = m_pos + 1;
            if (exponent < m_text.size() && (m_text[exponent] == '+' || m_text[exponent] == '-')) {
                ++exponent;
            }
            if (exponent < m_text.size() && IsDigit(m_text[exponent])) {
                m_pos = exponent;
                while (m_pos < m_text.size() && IsDigit(m_text[m_pos])) {
                    ++m_pos;
                }
            }
        }
        if (m_pos < m_text.size() && IsNameStart(static_cast<unsigned char>(m_text[m_pos]))) {
            Fail("Invalid number '" + std::string(m_text.substr(start, m_pos - start + 1)) + "'",
                 static_cast<int>(start));
        }
        m_token.Kind = TTokenKind::Number;
        m_token.Text = std::string(m_text.substr(start, m_pos - start));
    }

    void ReadSymbol() {
        static constexpr const char* kSymbols[] = {"<>", "!=", "<=", ">=", "=", "<", ">",
                                                   "+",  "-",  "*",  "/",  "(", ")", ","};
        for (const char* symbol : kSymbols) {
            const std::string_view s(symbol);
            if (m_text.substr(m_pos, s.size()) == s) {
                m_token.Kind = TTokenKind::Symbol;
                m_token.Text = s == "!=" ? "<>" : std::string(s);
                m_pos += s.size();
                return;
            }
        }
        Fail("Invalid character '" + std::string(1, m_text[m_pos]) + "'", m_token.Position);
    }

    bool IsKeyword(const char* word) const {
        return m_token.Kind == TTokenKind::Name && !m_token.Bracketed &&
               UpperCase(m_token.Text) == word;
    }

    bool IsSymbol(const char* symbol) const {
        return m_token.Kind == TTokenKind::Symbol && m_token.Text == symbol;
    }

    std::string TokenDescription() const {
        switch (m_token.Kind) {
        case TTokenKind::End:
            return "end of text";
        case TTokenKind::String:
            return "'" + m_token.Text + "'";
        case TTokenKind::Name:
            return m_token.Bracketed ? "[" + m_token.Text + "]" : m_token.Text;
        default:
            return m_token.Text;
        }
    }

    [[noreturn]] void Fail(const std::string& message, int position) const {
        throw EExprParserError(message + " at position " + std::to_string(position + 1), position);
    }

    [[noreturn]] void Expected(const std::string& what) const {
        Fail(what + " expected but " + TokenDescription() + " found", m_token.Position);
    }

    void Expect(const char* symbol) {
        if (!IsSymbol(symbol)) {
            Expected(std::string("'") + symbol + "'");
        }
        Next();
    }

    // --- nodes -------------------------------------------------------------------------

    // Every node knows its depth, so that no tree is deeper than evaluation may recurse.
    std::unique_ptr<TExprNode> Finish(std::unique_ptr<TExprNode> node) {
        int depth = 0;
        for (const TExprNode* child : {node->Left.get(), node->Right.get()}) {
            if (child != nullptr) {
                depth = std::max(depth, m_depths.at(child));
            }
        }
        for (const auto& element : node->Elements) {
            depth = std::max(depth, m_depths.at(element.get()));
        }
        if (depth + 1 > TExprParser::kMaxDepth) {
            TooDeep(node->Position);
        }
        m_depths[node.get()] = depth + 1;
        return node;
    }

    [[noreturn]] void TooDeep(int position) const {
        Fail("Expression nested too deeply", position);
    }

    std::unique_ptr<TExprNode> Unary(TExprOperator op, std::unique_ptr<TExprNode> operand,
                                     int position) {
        auto node = NewNode(TExprNodeClass::Unary, op, position);
        node->Left = std::move(operand);
        return Finish(std::move(node));
    }

    std::unique_ptr<TExprNode> Binary(TExprOperator op, std::unique_ptr<TExprNode> left,
                                      std::unique_ptr<TExprNode> right, int position) {
        const bool fieldAndText =
            (IsField(*left) && IsText(*right)) || (IsText(*left) && IsField(*right));
        const bool comparable = op == TExprOperator::Equal || op == TExprOperator::NotEqual ||
                                op == TExprOperator::Like;
        auto node =
            NewNode(fieldAndText && comparable ? TExprNodeClass::Compare : TExprNodeClass::Binary,
                    op, position);
        if (node->NodeClass == TExprNodeClass::Compare) {
            node->CaseInsensitive = (m_options & foCaseInsensitive) != 0;
            TExprNode& text = IsText(*right) ? *right : *left;
            std::string value = text.Value.AsString();
            if (op != TExprOperator::Like && (m_options & foNoPartialCompare) == 0 &&
                value.size() > 1 && value.back() == '*') {
                value.pop_back();
                node->PartialLength = static_cast<int>(value.size());
                text.Value = Variant(value);
            }
        }
        node->Left = std::move(left);
        node->Right = std::move(right);
        return Finish(std::move(node));
    }

    static bool IsField(const TExprNode& node) { return node.NodeClass == TExprNodeClass::Field; }

    static bool IsText(const TExprNode& node) {
        return node.NodeClass == TExprNodeClass::Constant && node.DataType == ftString;
    }

    // --- grammar -----------------------------------------------------------------------

    struct TDepthGuard {
        explicit TDepthGuard(TFilterCompiler& compiler) : m_compiler(compiler) {
            if (++m_compiler.m_nesting > TExprParser::kMaxDepth) {
                m_compiler.TooDeep(m_compiler.m_token.Position);
            }
        }
        TDepthGuard(const TDepthGuard&) = delete;
        TDepthGuard& operator=(const TDepthGuard&) = delete;
        ~TDepthGuard() { --m_compiler.m_nesting; }

    private:
        TFilterCompiler& m_compiler;
    };

    std::unique_ptr<TExprNode> ParseOr() {
        TDepthGuard guard(*this);
        std::unique_ptr<TExprNode> left = ParseAnd();
        while (IsKeyword("OR")) {
            const int position = m_token.Position;
            Next();
            left = Binary(TExprOperator::Or, std::move(left), ParseAnd(), position);
        }
        return left;
    }

    std::unique_ptr<TExprNode> ParseAnd() {
        std::unique_ptr<TExprNode> left = ParseNot();
        while (IsKeyword("AND")) {
            const int position = m_token.Position;
            Next();
            left = Binary(TExprOperator::And, std::move(left), ParseNot(), position);
        }
        return left;
    }

    std::unique_ptr<TExprNode> ParseNot() {
        if (!IsKeyword("NOT")) {
            return ParseComparison();
        }
        TDepthGuard guard(*this);
        const int position = m_token.Position;
        Next();
        return Unary(TExprOperator::Not, ParseNot(), position);
    }

    std::unique_ptr<TExprNode> ParseComparison() {
        std::unique_ptr<TExprNode> left = ParseAdditive();
        const int position = m_token.Position;
        static constexpr std::pair<const char*, TExprOperator> kComparisons[] = {
            {"=", TExprOperator::Equal},        {"<>", TExprOperator::NotEqual},
            {"<", TExprOperator::Less},         {">", TExprOperator::Greater},
            {"<=", TExprOperator::LessOrEqual}, {">=", TExprOperator::GreaterOrEqual},
        };
        for (const auto& [symbol, op] : kComparisons) {
            if (IsSymbol(symbol)) {
                Next();
                return Binary(op, std::move(left), ParseAdditive(), position);
            }
        }
        if (IsKeyword("IS")) {
            Next();
            bool negated = false;
            if (IsKeyword("NOT")) {
                negated = true;
                Next();
            }
            if (!IsKeyword("NULL")) {
                Expected("NULL");
            }
            Next();
            return Unary(negated ? TExprOperator::NotBlank : TExprOperator::IsBlank,
                         std::move(left), position);
        }
        bool negated = false;
        if (IsKeyword("NOT")) {
            negated = true;
            Next();
            if (!IsKeyword("LIKE") && !IsKeyword("IN")) {
                Expected("LIKE or IN");
            }
        }
        std::unique_ptr<TExprNode> result;
        if (IsKeyword("LIKE")) {
            Next();
            result = Binary(TExprOperator::Like, std::move(left), ParseAdditive(), position);
        } else if (IsKeyword("IN")) {
            Next();
            const int listPosition = m_token.Position;
            Expect("(");
            result = Binary(TExprOperator::In, std::move(left), ParseList(listPosition), position);
        } else {
            return left;
        }
        return negated ? Unary(TExprOperator::Not, std::move(result), position) : std::move(result);
    }

    std::unique_ptr<TExprNode> ParseAdditive() {
        std::unique_ptr<TExprNode> left = ParseMultiplicative();
        for (;;) {
            const int position = m_token.Position;
            if (IsSymbol("+")) {
                Next();
                left = Binary(TExprOperator::Add, std::move(left), ParseMultiplicative(), position);
            } else if (IsSymbol("-")) {
                Next();
                left = Binary(TExprOperator::Subtract, std::move(left), ParseMultiplicative(),
                              position);
            } else {
                return left;
            }
        }
    }

    std::unique_ptr<TExprNode> ParseMultiplicative() {
        std::unique_ptr<TExprNode> left = ParseUnary();
        for (;;) {
            const int position = m_token.Position;
            TExprOperator op{};
            if (IsSymbol("*")) {
                op = TExprOperator::Multiply;
            } else if (IsSymbol("/")) {
                op = TExprOperator::Divide;
            } else if (IsKeyword("MOD")) {
                op = TExprOperator::Modulus;
            } else {
                return left;
            }
            Next();
            left = Binary(op, std::move(left), ParseUnary(), position);
        }
    }

    std::unique_ptr<TExprNode> ParseUnary() {
        if (!IsSymbol("-")) {
            return ParsePrimary();
        }
        TDepthGuard guard(*this);
        const int position = m_token.Position;
        Next();
        return Unary(TExprOperator::Negate, ParseUnary(), position);
    }

    std::unique_ptr<TExprNode> ParsePrimary() {
        const int position = m_token.Position;
        switch (m_token.Kind) {
        case TTokenKind::String: {
            auto node = NewNode(TExprNodeClass::Constant, TExprOperator::Constant, position);
            node->DataType = ftString;
            node->Value = Variant(m_token.Text);
            Next();
            return Finish(std::move(node));
        }
        case TTokenKind::Number:
            return Number();
        case TTokenKind::Name:
            break;
        case TTokenKind::Symbol:
            if (IsSymbol("(")) {
                Next();
                std::unique_ptr<TExprNode> inner = ParseOr();
                Expect(")");
                return inner;
            }
            Expected("Expression");
        case TTokenKind::End:
            Expected("Expression");
        }
        if (IsKeyword("NULL")) {
            auto node = NewNode(TExprNodeClass::Constant, TExprOperator::Constant, position);
            node->Value = Null();
            Next();
            return Finish(std::move(node));
        }
        for (const char* keyword : {"AND", "OR", "NOT", "LIKE", "IN", "IS", "MOD"}) {
            if (IsKeyword(keyword)) {
                Expected("Expression");
            }
        }
        std::string name = m_token.Text;
        const bool bracketed = m_token.Bracketed;
        Next();
        if (!bracketed && IsSymbol("(")) {
            TDepthGuard guard(*this);
            Next();
            auto node = NewNode(TExprNodeClass::Function, TExprOperator::Function, position);
            node->Name = std::move(name);
            if (IsSymbol(")")) {
                Next();
            } else {
                std::unique_ptr<TExprNode> first = ParseOr();
                if (IsSymbol(",")) {
                    auto list =
                        NewNode(TExprNodeClass::List, TExprOperator::ListElement, first->Position);
                    list->Elements.push_back(std::move(first));
                    while (IsSymbol(",")) {
                        Next();
                        list->Elements.push_back(ParseOr());
                    }
                    node->Left = Finish(std::move(list));
                } else {
                    node->Left = std::move(first);
                }
                Expect(")");
            }
            return Finish(std::move(node));
        }
        auto node = NewNode(TExprNodeClass::Field, TExprOperator::Field, position);
        node->Name = std::move(name);
        return Finish(std::move(node));
    }

    // After "(": elements up to ")".
    std::unique_ptr<TExprNode> ParseList(int position) {
        TDepthGuard guard(*this);
        auto list = NewNode(TExprNodeClass::List, TExprOperator::ListElement, position);
        list->Elements.push_back(ParseOr());
        while (IsSymbol(",")) {
            Next();
            list->Elements.push_back(ParseOr());
        }
        Expect(")");
        return Finish(std::move(list));
    }

    std::unique_ptr<TExprNode> Number() {
        auto node = NewNode(TExprNodeClass::Constant, TExprOperator::Constant, m_token.Position);
        const std::string& text = m_token.Text;
        const char* first = text.data();
        const char* last = text.data() + text.size();
        std::int64_t integer = 0;
        auto [end, error] = std::from_chars(first, last, integer);
        if (error == std::errc() && end == last &&
            integer <= std::numeric_limits<std::int32_t>::max()) {
            node->DataType = ftInteger;
            node->Value = Variant(static_cast<int>(integer));
        } else {
            double value = 0;
            auto [floatEnd, floatError] = std::from_chars(first, last, value);
            if (floatError != std::errc() || floatEnd != last) {
                Fail("Invalid number '" + text + "'", m_token.Position);
            }
            node->DataType = ftFloat;
            node->Value = Variant(value);
        }
        Next();
        return Finish(std::move(node));
    }

    std::string_view m_text;
    TFilterOptions m_options;
    std::size_t m_pos = 0;
    TToken m_token;
    int m_nesting = 0;
    std::unordered_map<const TExprNode*, int> m_depths;
};

} // namespace

TExprParser::TExprParser(std::string_view text, TFilterOptions options) : m_options(options) {
    m_root = TFilterCompiler(text, options).Compile();
}

TExprParser::~TExprParser() = default;
