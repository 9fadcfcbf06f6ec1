// SQL text routines: reading and editing SQL text without a parser.
#include "dbclient/SqlTxtRtns.h"

#include <algorithm>
#include <array>

#include "dbclient/StrUtil.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Strings.h"

namespace {

constexpr std::string_view kOperatorChars = "!()*+,-/;<=>^|~";
constexpr std::array<std::string_view, 13> kTwoCharOperators = {
    "||", "<>", ">=", "<=", "!=", "!<", "!>", "^=", "~=", "^>", "~>", "^<", "~<"};
// Words that end a WHERE condition or a FROM part on their bracket level.
constexpr std::array<std::string_view, 5> kClauseWords = {"GROUP", "UNION", "PLAN", "ORDER",
                                                          "ROWS"};
// Where a WHERE goes in a select without one, by priority.
constexpr std::array<std::string_view, 4> kWhereInsertWords = {"GROUP", "PLAN", "ORDER", "ROWS"};
constexpr std::string_view kWhereSeparator = "\r\n    ";

bool IsOperator(char c) {
    return c != '\0' && kOperatorChars.find(c) != std::string_view::npos;
}

bool IsWhitespace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsTwoCharOperator(char first, char second) {
    const char pair[2] = {first, second};
    return std::find(kTwoCharOperators.begin(), kTwoCharOperators.end(),
                     std::string_view(pair, 2)) != kTwoCharOperators.end();
}

// ")" is allowed before a keyword but "(" is not allowed after one, so "(A)WHERE B" holds a WHERE
// and "WHERE(B)" does not until NormalizeSQL has put a blank before the bracket.
const TCharSet& KeywordBefore() {
    static const TCharSet set = ToCharSet("\t\n\r )");
    return set;
}

const TCharSet& KeywordAfter() {
    static const TCharSet set = ToCharSet("\t\n\r ");
    return set;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Writes an operator character; "=" after "!", "^" or "~" turns that pair into "<>".
void AppendOperator(std::string& out, char prev, char c) {
    if (c == '=' && (prev == '!' || prev == '^' || prev == '~') && !out.empty() &&
        out.back() == prev) {
        out.back() = '<';
        out += '>';
    } else {
        out += c;
    }
}

enum class TMacroState { None, Strict, Open };

// Whether the open macro ends at c. A strict macro's name ends at a line break, a blank
// or an operator; once its default ("%") has begun, at a tab, a line break or a blank.
// An open macro ends at a macro character that does not follow another one.
bool MacroEnded(TMacroState macro, bool percentSeen, char c, char prev, char macroChar) {
    if (macro == TMacroState::Open) {
        return c == macroChar && prev != macroChar;
    }
    if (c == '\r' || c == '\n' || c == ' ') {
        return true;
    }
    // After "%" an operator belongs to the default, so "@w%1=1" is copied whole; without the "%",
    // "@w=1" ends its macro at "=".
    return percentSeen ? c == '\t' : IsOperator(c);
}

// Which characters of SQL text are code (outside quotes and comments), and the bracket
// depth before each of them.
class TSqlText {
public:
    // m_text is a view, so the text must outlive the object. Positions found in m_upper index
    // m_code and m_depth, which requires the upper-cased copy to have the length of the text. A
    // bracket's depth is recorded before "(" raises it and before ")" lowers it: "a(b)c" gives 0 0
    // 1 1 0, so "(" carries the outer level and ")" the inner one.
    explicit TSqlText(std::string_view text)
        : m_text(text), m_upper(AnsiUpperCase(text)), m_code(text.size(), 0),
          m_depth(text.size(), 0) {
        const std::size_t n = text.size();
        int depth = 0;
        std::size_t i = 0;
        while (i < n) {
            const char c = text[i];
            const char next = i + 1 < n ? text[i + 1] : '\0';
            std::size_t skipTo = i;
            if (c == '/' && next == '*') {
                // An unclosed comment or quote runs to the end of the text.
                std::size_t close = text.find("*/", i + 2);
                skipTo = close == std::string_view::npos ? n : close + 2;
            } else if (c == '-' && next == '-') {
                std::size_t eol = text.find_first_of("\r\n", i + 2);
                skipTo = eol == std::string_view::npos ? n : eol;
            } else if (c == '\'' || c == '"') {
                // A doubled quote needs no case of its own: 'it''s' is skipped as two literals
                // that touch.
                std::size_t close = text.find(c, i + 1);
                skipTo = close == std::string_view::npos ? n : close + 1;
            }
            if (skipTo > i) {
                // Skipped characters take the current depth and keep m_code at 0, so a bracket
                // inside them changes no level.
                std::fill(m_depth.begin() + static_cast<std::ptrdiff_t>(i),
                          m_depth.begin() + static_cast<std::ptrdiff_t>(skipTo), depth);
                i = skipTo;
                continue;
            }
            m_code[i] = 1;
            m_depth[i] = depth;
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            }
            ++i;
        }
        m_finalDepth = depth;
    }

    std::size_t Size() const { return m_text.size(); }
    std::string_view Text() const { return m_text; }
    std::string_view Upper() const { return m_upper; }
    // 0-based index.
    bool IsCode(std::size_t i) const { return m_code[i] != 0; }
    int DepthAt(std::size_t i) const { return m_depth[i]; }
    int FinalDepth() const { return m_finalDepth; }

    // The first keyword (upper case) at or after position from that is code and, with a
    // level of 0 or more, at that bracket depth.
    std::size_t Find(std::string_view word, std::size_t from, int level = -1) const {
        // A hit inside a quote or comment, or at another depth, is stepped over by the word's
        // length and the search goes on. p is 1-based and the arrays are 0-based, hence p - 1.
        while (from <= m_text.size()) {
            std::size_t p = PosWordSetsFrom(word, m_upper, from, KeywordBefore(), KeywordAfter(),
                                            m_upper.size());
            if (p == 0) {
                return 0;
            }
            if (IsCode(p - 1) && (level < 0 || DepthAt(p - 1) == level)) {
                return p;
            }
            from = p + word.size();
        }
        return 0;
    }

    // The first of the words found by Find.
    template <std::size_t N>
    std::size_t FindFirst(const std::array<std::string_view, N>& words, std::size_t from,
                          int level) const {
        // The earliest position in the text wins here, not the order of the words.
        std::size_t first = 0;
        for (std::string_view word : words) {
            std::size_t p = Find(word, from, level);
            if (p != 0 && (first == 0 || p < first)) {
                first = p;
            }
        }
        return first;
    }

private:
    std::string_view m_text;
    std::string m_upper;
    std::vector<char> m_code;
    std::vector<int> m_depth;
    int m_finalDepth = 0;
};

// Position of the ordinal-th WHERE keyword; 0 when there are fewer.
std::size_t FindWhere(const TSqlText& sql, int ordinal) {
    std::size_t p = 0;
    std::size_t from = 1;
    for (int k = 0; k < ordinal; ++k) {
        p = sql.Find("WHERE", from);
        if (p == 0) {
            return 0;
        }
        from = p + 5;
    }
    return p;
}

const TCharSet& CommaSet() {
    static const TCharSet set = ToCharSet(",");
    return set;
}

// The text split at commas, items trimmed, empty ones left out.
std::vector<std::string> SplitAtCommas(std::string_view s) {
    std::vector<std::string> items;
    std::size_t from = 0;
    // With no comma left, to is the text's size and from ends one beyond it, which stops the loop
    // after the last item. Quotes and brackets are not looked at, so GetFromTables runs
    // RemoveBracketed first.
    while (from <= s.size()) {
        std::size_t comma = s.find(',', from);
        std::size_t to = comma == std::string_view::npos ? s.size() : comma;
        std::string item = Trim(s.substr(from, to - from));
        if (!item.empty()) {
            items.push_back(std::move(item));
        }
        from = to + 1;
    }
    return items;
}

} // namespace

// One pass over the text, in which the order of the tests matters: comments and quotes come first,
// since "/", "*" and "-" are operators too, then operators outside a macro, then the start of a
// marker or macro, then plain text, and last the text of an open macro. prev follows the source
// outside comments, while out.back() is the last character written; they differ after an inserted
// blank or a comment. "select a from T where id=:id" gives " SELECT A FROM T WHERE ID = ?ID".
std::string NormalizeSQL(std::string_view text, char macroChar) {
    if (text.empty()) {
        return {};
    }
    std::string out = " ";
    out.reserve(text.size() + text.size() / 4 + 2);
    // Whitespace counts as a blank for what follows it, so that a marker or a macro at
    // the start of a line is read as after a blank.
    char prev = ' ';
    char quote = '\0';
    TMacroState macro = TMacroState::None;
    bool percentSeen = false;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        const bool hasNext = i + 1 < n;
        const char next = hasNext ? text[i + 1] : '\0';
        if (quote == '\0') {
            if (c == '/' && next == '*') {
                // A comment separates what stands around it, as whitespace does.
                if (out.back() != ' ') {
                    out += ' ';
                }
                std::size_t close = text.find("*/", i + 2);
                i = close == std::string_view::npos ? n : close + 2;
                continue;
            }
            if (c == '-' && next == '-') {
                // The line break itself stays and is read as whitespace.
                std::size_t eol = text.find_first_of("\r\n", i + 2);
                i = eol == std::string_view::npos ? n : eol;
                continue;
            }
            if (c == '"' || c == '\'') {
                // Up to the matching quote the text keeps its case and its blanks, and the other
                // kind of quote is plain text in it: "a='Xy'" gives " A = 'Xy'".
                quote = c;
                out += c;
                prev = c;
                ++i;
                continue;
            }
        } else if (c != quote) {
            out += c;
            prev = c;
            ++i;
            continue;
        } else {
            quote = '\0'; // the closing quote goes on as an ordinary character
        }

        const bool whitespace = IsWhitespace(c);
        if (IsOperator(c) && macro == TMacroState::None) {
            if (prev == ' ') {
                out += c;
            } else {
                // In "a>=b" the ">" gets a blank before it but none after, as "=" completes a
                // pair; the "=" then gets none before and one after, which gives " A >= B".
                if (!IsTwoCharOperator(prev, c)) {
                    out += ' ';
                }
                AppendOperator(out, prev, c);
                if (hasNext && next != ' ' && !IsTwoCharOperator(c, next)) {
                    out += ' ';
                }
            }
        } else if ((c == ':' || c == '?' || c == macroChar) && (prev == ' ' || IsOperator(prev))) {
            if (out.back() != ' ') {
                out += ' ';
            }
            out += c == ':' ? '?' : c;
            if (c == macroChar) {
                macro = next == macroChar ? TMacroState::Open : TMacroState::Strict;
                percentSeen = false;
            } else {
                macro = TMacroState::None;
            }
        } else if (macro == TMacroState::None) {
            if (whitespace) {
                if (out.back() != ' ') {
                    out += ' ';
                }
            } else {
                out += c == ':' ? '?' : UpperAscii(c);
            }
        } else if (!MacroEnded(macro, percentSeen, c, prev, macroChar)) {
            out += c;
            if (c == '%' && macro == TMacroState::Strict) {
                percentSeen = true;
            }
        } else {
            // The closing character of an open macro is part of it. A strict macro is closed by a
            // character that belongs to the SQL: "select @tbl,x" gives " SELECT @tbl , X", with
            // blanks set around the comma.
            if (macro == TMacroState::Open) {
                out += c;
            } else {
                out += ' ';
                if (!whitespace) {
                    out += c;
                    out += ' ';
                }
            }
            macro = TMacroState::None;
        }
        prev = whitespace ? ' ' : c;
        ++i;
    }
    return out;
}

std::size_t PosWord(std::string_view word, std::string_view text) {
    return PosWordCI(word, text, KeywordBefore(), KeywordAfter());
}

std::size_t PosOrder(std::string_view text) {
    return PosWord("ORDER", text);
}

int BracketDepth(std::string_view text, std::size_t length) {
    // The cut text is scanned on its own, and a bracket in a quote or comment does not count: the
    // first 3 characters of "f(a,(b" give 1. A length beyond the text means the whole text.
    return TSqlText(text.substr(0, std::min(length, text.size()))).FinalDepth();
}

int CountWhere(std::string_view text) {
    const TSqlText sql(text);
    int count = 0;
    for (std::size_t p = sql.Find("WHERE", 1); p != 0; p = sql.Find("WHERE", p + 5)) {
        ++count;
    }
    return count;
}

int MainWhereIndex(std::string_view text) {
    const TSqlText sql(text);
    int ordinal = 0;
    for (std::size_t p = sql.Find("WHERE", 1); p != 0; p = sql.Find("WHERE", p + 5)) {
        // Nested WHEREs are numbered too, which keeps the ordinal usable in GetWhereClause:
        // "select (select 1 from a where x=1) from b where y=2" returns 2.
        ++ordinal;
        if (sql.DepthAt(p - 1) == 0) {
            return ordinal;
        }
    }
    return -1;
}

void GetWhereClause(std::string_view text, int ordinal, std::size_t& start, std::string& condition,
                    std::size_t& end) {
    start = 0;
    end = 0;
    condition.clear();
    const TSqlText sql(text);
    const std::size_t where = ordinal < 1 ? 0 : FindWhere(sql, ordinal);
    if (where == 0) {
        return;
    }
    const int level = sql.DepthAt(where - 1);
    const std::size_t first = where + 5; // 1-based, just past the word
    // The condition stops at the bracket that closes the WHERE's own level...
    std::size_t stop = sql.Size(); // 0-based, exclusive
    // The ")" of a bracket opened inside the condition carries a depth above level, so the test
    // passes it by; the one that closes the WHERE's own bracket carries level itself.
    for (std::size_t i = first - 1; i < sql.Size(); ++i) {
        if (sql.IsCode(i) && text[i] == ')' && sql.DepthAt(i) == level) {
            stop = i;
            break;
        }
    }
    // ...or at the first clause word on that level before it.
    const std::size_t word = sql.FindFirst(kClauseWords, first, level);
    if (word != 0 && word - 1 < stop) {
        stop = word - 1;
    }
    std::string_view raw = first - 1 < stop ? text.substr(first - 1, stop - (first - 1)) : "";
    start = first;
    // For an empty or blank condition end comes out one less than start. In "a where b = 1 " the
    // raw text covers 8 to 14, and trimming gives start 9 and end 13.
    end = first + raw.size() - 1;
    while (!raw.empty() && IsWhitespace(raw.back())) {
        raw.remove_suffix(1);
        --end;
    }
    while (!raw.empty() && IsWhitespace(raw.front())) {
        raw.remove_prefix(1);
        ++start;
    }
    condition = std::string(raw);
}

std::string AddToWhereClause(std::string_view text, std::string_view condition, bool lineBreak) {
    if (IsBlankStr(condition)) {
        return std::string(text);
    }
    const std::string_view separator = lineBreak ? kWhereSeparator : std::string_view();
    std::string result;
    const int mainWhere = MainWhereIndex(text);
    if (mainWhere == -1) {
        const TSqlText sql(text);
        std::size_t insertAt = 0;
        // The first word of the list that occurs wins, wherever the others stand, and level 0
        // keeps the clause words of sub-selects out. "select * from T order by X" with "A=1" and
        // no line break gives "select * from T  WHERE A=1 order by X".
        for (std::string_view word : kWhereInsertWords) {
            insertAt = sql.Find(word, 1, 0);
            if (insertAt != 0) {
                break;
            }
        }
        if (insertAt == 0) {
            result.append(text).append(" WHERE ").append(separator).append(condition);
            return result;
        }
        // Without a line break a blank keeps the condition off the clause word.
        result.append(text.substr(0, insertAt - 1))
            .append(" WHERE ")
            .append(separator)
            .append(condition)
            .append(separator.empty() ? std::string_view(" ") : separator)
            .append(text.substr(insertAt - 1));
        return result;
    }
    std::size_t start = 0;
    std::size_t end = 0;
    std::string old;
    GetWhereClause(text, mainWhere, start, old, end);
    result.append(text.substr(0, start - 1));
    if (old.empty()) {
        result.append(condition);
    } else {
        // Brackets go around both sides so that an OR in either keeps its meaning: "A=1 or B=2"
        // with "C=3" gives "(A=1 or B=2) and (C=3)".
        result.append("(")
            .append(old)
            .append(")")
            .append(separator)
            .append(" and ")
            .append(separator)
            .append("(")
            .append(condition)
            .append(")");
    }
    // end is the 1-based position of the condition's last character and so also the 0-based index
    // of the one after it; the rest of the text follows unchanged.
    result.append(text.substr(std::min(end, text.size())));
    return result;
}

bool FindFromPart(std::string_view text, std::size_t& from, std::size_t& end) {
    const TSqlText sql(text);
    const std::string_view upper = sql.Upper();
    std::size_t select = upper.find("SELECT");
    while (select != std::string_view::npos && !sql.IsCode(select)) {
        select = upper.find("SELECT", select + 1);
    }
    if (select == std::string_view::npos) {
        return false;
    }
    const std::size_t after = select + 6; // 0-based index of the character after SELECT
    if (after >= text.size() || !(IsWhitespace(text[after]) || text[after] == '(')) {
        return false;
    }
    // Level 0 passes over a FROM inside brackets, such as extract(year from D) or a sub-select in
    // the field list.
    const std::size_t fromWord = sql.Find("FROM", after + 1, 0);
    if (fromWord == 0 || fromWord + 5 > text.size()) {
        return false;
    }
    std::size_t last = sql.FindFirst(kClauseWords, fromWord + 5, 0);
    const std::size_t whereWord = sql.Find("WHERE", fromWord + 5, 0);
    if (whereWord != 0 && (last == 0 || whereWord < last)) {
        last = whereWord;
    }
    // last: 1-based position just past the part before trimming.
    last = last == 0 ? text.size() + 1 : last;
    // last is one past the part, so text[last - 2] is the part's last character; the bound keeps
    // the trimming out of the word FROM. In "select * from T where A=1" WHERE stands at 17, which
    // gives from 10 and end 16.
    while (last > fromWord + 4 && IsWhitespace(text[last - 2])) {
        --last;
    }
    from = fromWord;
    end = last;
    return true;
}

std::string MakeCountSQL(std::string_view text) {
    std::size_t from = 0;
    std::size_t end = 0;
    if (PosCI("SELECT", text) == 0 || !FindFromPart(text, from, end)) {
        return {};
    }
    // The field list and whatever follows the main condition are left out, so "select * from T
    // where A=1 order by B" gives "Select Count(*) from T", CR LF and " WHERE A=1".
    std::string result = "Select Count(*) ";
    result.append(text.substr(from - 1, end - from));
    // The main WHERE of the text from FROM on, not one inside a derived table.
    const std::string_view fromText = text.substr(from - 1);
    const int mainWhere = MainWhereIndex(fromText);
    if (mainWhere > 0) {
        std::size_t start = 0;
        std::size_t conditionEnd = 0;
        std::string condition;
        GetWhereClause(fromText, mainWhere, start, condition, conditionEnd);
        if (!condition.empty()) {
            result.append("\r\n WHERE ").append(condition);
        }
    }
    return result;
}

std::string ModifiedTableName(std::string_view text, bool alreadyNormalized) {
    // With alreadyNormalized the caller must pass NormalizeSQL's result: the prefixes are upper
    // case with single blanks, and an unquoted name ends at a blank, which "T(A)" lacks until
    // normalising makes it "T ( A )".
    const std::string normalized = alreadyNormalized ? std::string(text) : NormalizeSQL(text, '@');
    std::string_view s = normalized;
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    // Only the statement's own first words count: " UPDATE " inside a select (FOR UPDATE)
    // or " INSERT " inside an UPDATE name no table.
    static constexpr std::array<std::string_view, 4> kPrefixes = {
        "INSERT INTO ", "UPDATE OR INSERT INTO ", "UPDATE ", "DELETE FROM "};
    std::string_view rest;
    bool found = false;
    // "UPDATE OR INSERT INTO " is tried before "UPDATE ", which would match it too and give OR as
    // the table.
    for (std::string_view prefix : kPrefixes) {
        if (s.substr(0, prefix.size()) == prefix) {
            rest = s.substr(prefix.size());
            found = true;
            break;
        }
    }
    if (!found) {
        return {};
    }
    if (!rest.empty() && rest.front() == '"') {
        std::size_t i = 1;
        while (i < rest.size()) {
            // A doubled quote is part of the name, so "MY ""T""" is taken whole, blanks included.
            // Without a closing quote the rest of the text is returned.
            if (rest[i] == '"') {
                if (i + 1 < rest.size() && rest[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                return std::string(rest.substr(0, i + 1));
            }
            ++i;
        }
        return std::string(rest);
    }
    return std::string(rest.substr(0, rest.find(' ')));
}

std::string JoinsToCommas(std::string_view fromPart) {
    std::string s(fromPart);
    // "A LEFT JOIN B ON A.X = B.X" first becomes "A LEFT ,  B ON A.X = B.X", then loses LEFT, and
    // the ON loop leaves "A ,  B ".
    const std::size_t join = PosWord("JOIN", s);
    if (join != 0) {
        s.replace(join - 1, 4, ", ");
    }
    for (std::string_view word : {" LEFT ", " RIGHT ", " FULL ", " INNER ", " OUTER "}) {
        s = ReplaceStrCI(s, word, " ");
    }
    s = ReplaceStrCI(s, " JOIN ", " , ");
    // An ON condition runs to the next comma on its own bracket level.
    for (std::size_t on = PosWord("ON", s); on != 0; on = PosWord("ON", s)) {
        // The map is built anew in each round because erase changes s, which sql views. The level
        // lets a comma inside a call, as in "ON F(A,B) = 1 , C", pass, and the comma that ends the
        // condition stays in s.
        const TSqlText sql(s);
        const int level = sql.DepthAt(on - 1);
        std::size_t to = s.size();
        for (std::size_t i = on + 1; i < s.size(); ++i) {
            if (sql.IsCode(i) && s[i] == ',' && sql.DepthAt(i) == level) {
                to = i;
                break;
            }
        }
        s.erase(on - 1, to - (on - 1));
    }
    return s;
}

std::string RemoveBracketed(std::string_view fromPart) {
    // "A , ( SELECT X FROM B ) C , D" loses everything from the first comma up to the one before D
    // and becomes "A , D". A bracketed first item leaves its following comma at the start, which
    // SplitAtCommas drops as an empty item.
    std::string s(fromPart);
    for (std::size_t open = s.find('('); open != std::string::npos; open = s.find('(')) {
        int depth = 0;
        std::size_t close = std::string::npos;
        for (std::size_t i = open; i < s.size(); ++i) {
            if (s[i] == '(') {
                ++depth;
            } else if (s[i] == ')' && --depth == 0) {
                close = i;
                break;
            }
        }
        // An unclosed bracket would be found again in the next round, so the loop stops and leaves
        // it in place.
        if (close == std::string::npos) {
            break;
        }
        const std::size_t commaBefore = s.rfind(',', open);
        const std::size_t first = commaBefore == std::string::npos ? 0 : commaBefore;
        const std::size_t commaAfter = s.find(',', close);
        const std::size_t last = commaAfter == std::string::npos ? s.size() : commaAfter;
        s.erase(first, last - first);
    }
    return s;
}

void GetFromTables(std::string_view text, TStrings& list) {
    list.Clear();
    std::size_t from = 0;
    std::size_t end = 0;
    if (IsBlankStr(text) || !FindFromPart(text, from, end)) {
        return;
    }
    // from + 3 is the 0-based index just past the word FROM and end - from - 4 the length from
    // there: from 10 and end 16 give two characters, " T".
    std::string part = Trim(text.substr(from + 3, end - from - 4));
    part = ReplaceStr(part, "\r\n", "  ");
    // Lone line breaks and tabs separate words as well.
    std::replace_if(part.begin(), part.end(), IsWhitespace, ' ');
    // Joins go first: RemoveBracketed cuts from comma to comma, so "A JOIN B ON (A.X = B.X)" would
    // vanish whole if its brackets were removed before the JOIN became a comma and the ON
    // condition went.
    if (PosWord("JOIN", part) != 0) {
        part = JoinsToCommas(part);
    }
    if (part.find('(') != std::string::npos) {
        part = RemoveBracketed(part);
    }
    list.BeginUpdate();
    for (std::string& item : SplitAtCommas(part)) {
        const std::size_t as = PosWord("AS", item);
        if (as != 0) {
            // Three characters are the word and the blank after it: "T AS A" becomes "T A".
            item.erase(as - 1, 3);
        }
        TrimInPlace(item);
        if (!item.empty()) {
            list.Add(item);
        }
    }
    list.EndUpdate();
}

void GetSQLTables(std::string_view text, TStrings& list) {
    const std::string normalized = NormalizeSQL(text, '@');
    TStringList tables;
    const std::string modified = ModifiedTableName(normalized, true);
    if (!modified.empty()) {
        tables.Add(modified);
    } else {
        GetFromTables(normalized, tables);
        for (int i = 0; i < tables.Count(); ++i) {
            const std::string item = tables.Get(i);
            // front() needs a non-empty item, which GetFromTables ensures. A quoted name may hold
            // blanks, so its item is cut after the last quote; an unquoted one is cut after its
            // first word: "T A" gives "T".
            tables.Put(i, item.front() == '"' ? item.substr(0, item.rfind('"') + 1)
                                              : ExtractWord(1, item, ToCharSet(" ")));
        }
    }
    list.Assign(tables);
}

std::string AliasTable(std::string_view text, std::string_view alias) {
    TStringList items;
    GetFromTables(text, items);
    // The blank before the alias makes the match start at a word: for the item "Orders O" and the
    // alias "o" the suffix is " O" and the result "Orders", in the text's own case. An item
    // "Orders" without an alias has no such suffix, so asking for "Orders" returns the argument
    // itself.
    const std::string suffix = " " + AnsiUpperCase(alias);
    for (int i = 0; i < items.Count(); ++i) {
        const std::string item = AnsiUpperCase(items.Get(i));
        // The alias is the item's last word: a shorter alias that merely begins another
        // one ("T" of "T1") names a different table.
        if (item.size() > suffix.size() &&
            item.compare(item.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return Trim(items.Get(i).substr(0, item.size() - suffix.size()));
        }
    }
    return std::string(alias);
}

std::string ResolveAliasInFieldName(std::string_view text, std::string_view field) {
    const std::size_t dot = field.find('.');
    if (dot == std::string_view::npos) {
        return std::string(field);
    }
    // With "from Orders O" in the text, "O.ID" gives "Orders.ID". An unknown alias comes back from
    // AliasTable as it was, which leaves the field unchanged.
    return AliasTable(text, field.substr(0, dot)) + "." + std::string(field.substr(dot + 1));
}

std::optional<std::vector<TOrderByItem>> ParseOrderBy(std::string_view text) {
    const std::string normalized = NormalizeSQL(text, '@');
    const std::size_t order = PosOrder(normalized);
    if (order == 0) {
        return std::nullopt;
    }
    // The search starts behind ORDER, so a BY before it, as in GROUP BY, is not taken.
    const std::size_t by = PosWordCIFrom("BY", normalized, order + 5, KeywordBefore(),
                                         KeywordAfter(), normalized.size());
    if (by == 0) {
        return std::nullopt;
    }
    const std::string_view list = std::string_view(normalized).substr(by + 1);
    const TCharSet dot = ToCharSet(".");
    std::vector<TOrderByItem> items;
    const int count = WordCount(list, CommaSet());
    for (int k = 1; k <= count; ++k) {
        std::string item = ExtractWord(k, list, CommaSet());
        if (item.find('.') != std::string::npos) {
            item = ExtractWord(1, item, dot) + "." + Trim(ExtractWord(2, item, dot));
        }
        item = ReplaceStr(item, "\"", "");
        if (std::size_t collate = PosWord("COLLATE", item); collate != 0) {
            item.resize(collate - 1);
        }
        TOrderByItem entry;
        // DESC must stand as a word of its own, so a field DESCR stays ascending. "order by a.x
        // desc, b" gives A.X descending and B ascending.
        const std::size_t desc = PosWord("DESC", item);
        entry.Ascending = desc == 0;
        if (desc != 0) {
            item.resize(desc - 1);
        } else if (std::size_t asc = PosWord("ASC", item); asc != 0) {
            item.resize(asc - 1);
        }
        entry.FieldName = Trim(item);
        items.push_back(std::move(entry));
    }
    return items;
}
