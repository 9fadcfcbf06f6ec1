// Text routines of the database library.
#include "dbclient/StrUtil.h"

#include <algorithm>
#include <array>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Strings.h"

namespace {

// Plain char may be signed. Without this cast a byte above 127 could turn negative, pass for a
// blank in the "< 33" tests, or become a huge index into a character set.
unsigned char Byte(char c) {
    return static_cast<unsigned char>(c);
}

// Characters a name may hold without quotes. Lower-case letters are left out on purpose of the
// test in NeedsQuotes: a name with one of them must be quoted to keep its case. The set is built
// at the first call and then shared.
const TCharSet& QuotelessChars() {
    static const TCharSet set = ToCharSet("#$%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_");
    return set;
}

// The same characters plus the lower-case letters, for callers that upper-case an ordinary name
// instead of quoting it.
const TCharSet& OrdinaryChars() {
    static const TCharSet set =
        ToCharSet("#$%0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_");
    return set;
}

// True for an empty text, which is why both callers deal with empty names first.
bool AllIn(std::string_view s, const TCharSet& set) {
    return std::all_of(s.begin(), s.end(), [&](char c) { return InSet(set, c); });
}

std::string DoubleQuoted(std::string_view name) {
    return QuotedStr(name, '"');
}

// Matching tables are filled from the ends of both texts towards their starts, one
// row per position of the first text, keeping only two rows. Each rule of the
// recursive definition becomes a lookup into the row below or the cell to the right;
// the "for each position" rules become running ORs (Any*), so every cell costs O(1).
class TWildcardMatcher {
public:
    // Keeps views, not copies: both texts must outlive the matcher. The callers hold their
    // compressed masks in named locals for that reason.
    TWildcardMatcher(std::string_view a, std::string_view b) : m_a(a), m_b(b) {}

    // Either side may hold "*" and "?".
    bool Symmetric() const {
        const std::size_t n = m_a.size();
        const std::size_t m = m_b.size();
        // Row i+1 ("next") and row i ("cur") of: match, equality of the two rests,
        // and AnyB: whether some i' >= i that qualifies for the "*" at b[j] matches.
        std::vector<char> matchNext(m + 1), matchCur(m + 1);
        std::vector<char> equalNext(m + 1), equalCur(m + 1);
        std::vector<char> anyBNext(m + 1), anyBCur(m + 1);
        // Counts from n down to 0; row n stands for the used-up rest of the first text. The row
        // below must be complete before row i reads it.
        for (std::size_t i = n + 1; i-- > 0;) {
            // Starts again at 0 for each row, because it belongs to the "*" at this a[i] alone,
            // and gathers hits as j moves left.
            char anyA = 0; // some j' >= j qualifying for the "*" at a[i] matches
            for (std::size_t j = m + 1; j-- > 0;) {
                const std::size_t la = n - i;
                const std::size_t lb = m - j;
                // Two rests are equal when their lengths agree, their first characters agree and
                // the rests one further on are equal. The length test comes first and keeps both
                // indexes inside the texts.
                equalCur[j] = la == lb && (la == 0 || (m_a[i] == m_b[j] && equalNext[j + 1]));
                if (la >= 2 && m_a[i] == '*' && j < m) {
                    const char c = m_b[j];
                    // The "*" may end at b[j] when b[j] fits the character after the "*" and the
                    // rest from there matches. For "*c" against "abc" the hit is at j = 2, and
                    // anyA then stays set for j = 1 and j = 0.
                    if ((c == '*' || c == '?' || c == m_a[i + 1]) && matchNext[j]) {
                        anyA = 1;
                    }
                }
                if (lb >= 2 && m_b[j] == '*') {
                    // The mirror case runs along the first text, so its running OR comes from the
                    // row below instead of from the cell to the right.
                    anyBCur[j] = anyBNext[j];
                    if (i < n) {
                        const char c = m_a[i];
                        // matchCur[j + 1] is already filled for this row because j runs downwards;
                        // reversing the inner loop would read a stale value.
                        if ((c == '*' || c == '?' || c == m_b[j + 1]) && matchCur[j + 1]) {
                            anyBCur[j] = 1;
                        }
                    }
                } else {
                    // The rows are swapped and reused, so a cell that does not apply must be
                    // cleared or it would keep a value from two rows below.
                    anyBCur[j] = 0;
                }
                matchCur[j] = SymmetricCell(i, j, equalCur[j], anyA, anyBCur[j], matchNext);
            }
            // Row i becomes the "next" row for i - 1. After the last swap the result for both
            // whole texts is in matchNext[0].
            std::swap(matchNext, matchCur);
            std::swap(equalNext, equalCur);
            std::swap(anyBNext, anyBCur);
        }
        return matchNext[0];
    }

    // a is the value (no wildcards), b the mask with the any-run character anyRun and
    // the one-character wildcard oneChar (none when 0).
    bool Mask(char anyRun, char oneChar) const {
        const std::size_t n = m_a.size();
        const std::size_t m = m_b.size();
        // Columns are mask positions here: row q+1 ("next") and row q ("cur").
        std::vector<char> matchNext(n + 1), matchCur(n + 1);
        std::vector<char> equalNext(n + 1), equalCur(n + 1);
        // The rows here follow the mask and the cells the value, so a single flag per row is
        // enough for the any-run character.
        for (std::size_t q = m + 1; q-- > 0;) {
            char anyRest = 0; // some p' >= p with value[p'] == mask[q+1] matches
            for (std::size_t p = n + 1; p-- > 0;) {
                const std::size_t lv = n - p;
                const std::size_t lm = m - q;
                equalCur[p] = lv == lm && (lv == 0 || (m_a[p] == m_b[q] && equalNext[p + 1]));
                // The character after the any-run character must stand in the value literally. For
                // "%b" against "abcb" the "b" at p = 1 fails, since "cb" is left over, but the one
                // at p = 3 matches and sets the flag for all smaller p.
                if (lm >= 2 && m_b[q] == anyRun && p < n && m_a[p] == m_b[q + 1] && matchNext[p]) {
                    anyRest = 1;
                }
                bool result;
                // An any-run character at the end of the mask takes whatever is left, even
                // nothing, so "a%" matches "a".
                if ((lm == 1 && m_b[q] == anyRun) || equalCur[p]) {
                    result = true;
                } else if (lm == 0 || (lv == 0 && !(lm == 1 && m_b[q] == anyRun))) {
                    // One side is used up while the other still has something to match.
                    result = false;
                } else if (m_b[q] == anyRun) {
                    result = anyRest;
                } else if ((oneChar != 0 && m_b[q] == oneChar) || m_b[q] == m_a[p]) {
                    // One character is used on both sides; p + 1 is valid because an empty rest of
                    // the value was dealt with above.
                    result = matchNext[p + 1];
                } else {
                    result = false;
                }
                matchCur[p] = result;
            }
            std::swap(matchNext, matchCur);
            std::swap(equalNext, equalCur);
        }
        return matchNext[0];
    }

private:
    static bool IsWild(char c) { return c == '*' || c == '?'; }

    bool SymmetricCell(std::size_t i, std::size_t j, bool equal, bool anyA, bool anyB,
                       const std::vector<char>& matchNext) const {
        const std::size_t la = m_a.size() - i;
        const std::size_t lb = m_b.size() - j;
        // A final "*" on either side matches every rest, including an empty one. This test must
        // come before the one for used-up texts, which would refuse "a*" against "a".
        if ((la == 1 && m_a[i] == '*') || (lb == 1 && m_b[j] == '*') || equal) {
            return true;
        }
        // From here on both rests hold at least one character, so the reads of ca and cb below are
        // in range.
        if (la == 0 || lb == 0) {
            return false;
        }
        const char ca = m_a[i];
        const char cb = m_b[j];
        if (ca != cb && !IsWild(ca) && !IsWild(cb)) {
            return false;
        }
        // When both sides have a "*" here, the one in the first text decides.
        if (ca == '*') {
            return anyA;
        }
        if (cb == '*') {
            return anyB;
        }
        // Equal first characters or a "?" on either side.
        return matchNext[j + 1];
    }

    std::string_view m_a;
    std::string_view m_b;
};

// Runs of "%" stand for one "%": a LIKE mask has no one-character wildcard to keep.
std::string CompressLikeMask(std::string_view mask) {
    // Mask compares the character after a "%" literally with the value, so a second "%" would have
    // to occur in the value itself. "a%%b" therefore becomes "a%b" before matching.
    std::string result;
    result.reserve(mask.size());
    for (char c : mask) {
        if (c != '%' || result.empty() || result.back() != '%') {
            result += c;
        }
    }
    return result;
}

} // namespace

TCharSet ToCharSet(std::string_view chars) {
    TCharSet set;
    for (char c : chars) {
        // The index must be the unsigned byte value; a negative char would become an index far
        // outside the set.
        set.set(Byte(c));
    }
    return set;
}

bool IsBlankStr(std::string_view s) {
    // Control characters count as blank along with the space, and an empty text is blank too.
    return std::all_of(s.begin(), s.end(), [](char c) { return Byte(c) < 33; });
}

bool IsEmptyStrings(const TStrings& list) {
    for (int i = 0; i < list.Count(); ++i) {
        // Lines are not trimmed: a list whose one line is a single space is not empty.
        if (!list.Get(i).empty()) {
            return false;
        }
    }
    return true;
}

void TrimInPlace(std::string& s) {
    // With the right end trimmed first, an all-blank text is already empty when the left scan
    // starts, and erase has fewer characters to move.
    TrimRightInPlace(s);
    std::size_t i = 0;
    while (i < s.size() && Byte(s[i]) <= 32) {
        ++i;
    }
    s.erase(0, i);
}

void TrimRightInPlace(std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && Byte(s[n - 1]) < 33) {
        --n;
    }
    s.resize(n);
}

void LowerCaseAsciiInPlace(std::string& s) {
    for (char& c : s) {
        // Bytes outside A to Z stay as they are, whatever the locale, so the length and any
        // non-ASCII characters are kept.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

bool IsStrInArray(std::string_view s, std::initializer_list<std::string_view> array) {
    // The comparison is exact, including case.
    return std::find(array.begin(), array.end(), s) != array.end();
}

bool IsStrInArray(std::string_view s, const std::vector<std::string>& array) {
    return std::find(array.begin(), array.end(), s) != array.end();
}

bool StrEquals(bool ignoreCase, std::string_view a, std::string_view b) {
    // Texts of different byte length count as different even when case is ignored, and skip the
    // costlier comparison.
    if (a.size() != b.size()) {
        return false;
    }
    return ignoreCase ? AnsiCompareText(a, b) == 0 : a == b;
}

std::size_t PosCI(std::string_view sub, std::string_view s) {
    // The position is one in the upper-cased copy; it fits s as long as upper-casing keeps the
    // length.
    return Pos(AnsiUpperCase(sub), AnsiUpperCase(s));
}

std::size_t PosFrom(std::string_view sub, std::string_view s, std::size_t start) {
    // Positions are 1-based, with 0 as the answer for "not found"; a start of 0 is read as 1.
    if (start < 1) {
        start = 1;
    }
    // Both texts end at their first NUL, as C strings do. Without a NUL, find gives npos and
    // substr keeps everything.
    sub = sub.substr(0, sub.find('\0'));
    if (sub.empty() || start > s.size()) {
        return 0;
    }
    std::string_view tail = s.substr(start - 1);
    // The cut is made after the start is applied, so a NUL before start does not hide the text
    // behind it.
    tail = tail.substr(0, tail.find('\0'));
    std::size_t at = tail.find(sub);
    // at is 0-based within the tail and start is 1-based, so their sum is 1-based in s: "b" in
    // "abcb" from 3 is found at 1 in "cb", which gives 4.
    return at == std::string_view::npos ? 0 : start + at;
}

std::size_t PosInSpan(std::string_view sub, std::string_view s, std::size_t start,
                      std::size_t count) {
    // A count this large covers everything from start on, so PosFrom does the search, with its
    // stop at a NUL. The shorter span below is searched through NULs.
    if (count >= s.size()) {
        return PosFrom(sub, s, start);
    }
    if (start < 1) {
        start = 1;
    }
    if (sub.empty() || start > s.size()) {
        return 0;
    }
    // An occurrence must lie wholly inside the span; one that begins in it and runs over its end
    // is not found.
    std::string_view span = s.substr(start - 1, count);
    std::size_t at = span.find(sub);
    return at == std::string_view::npos ? 0 : start + at;
}

std::size_t PosWordSetsFrom(std::string_view word, std::string_view s, std::size_t start,
                            const TCharSet& before, const TCharSet& after, std::size_t count) {
    if (start < 1) {
        start = 1;
    }
    // The stretch ends count characters after the first start; later tries shrink it.
    const std::size_t stretchEnd = count >= s.size() ? s.size() + 1 : start + count;
    std::size_t from = start;
    while (from < stretchEnd) {
        std::size_t p = PosInSpan(word, s, from, stretchEnd - from);
        if (p == 0) {
            return 0;
        }
        const std::size_t next = p + word.size(); // 1-based position after the word
        // The ends of the text count as word boundaries. The character before position p has the
        // 0-based index p - 2, hence the test for p == 1 first.
        const bool startOk = p == 1 || InSet(before, s[p - 2]);
        const bool endOk = next > s.size() || InSet(after, s[next - 1]);
        if (startOk && endOk) {
            return p;
        }
        // The search goes on behind the whole rejected occurrence. For "ID" in "IDX ID" with
        // blanks as delimiters, the hit at 1 fails on the "X", the search resumes at 3 and
        // position 5 is returned. An empty word cannot loop here, since PosInSpan gives 0 for it.
        from = next;
    }
    return 0;
}

std::size_t PosWordSets(std::string_view word, std::string_view s, const TCharSet& before,
                        const TCharSet& after) {
    return PosWordSetsFrom(word, s, 1, before, after, s.size());
}

std::size_t PosWordCI(std::string_view word, std::string_view s, const TCharSet& before,
                      const TCharSet& after) {
    // The neighbours are tested in the upper-cased text too, so letters in the before and after
    // sets must be given in upper case.
    return PosWordSets(AnsiUpperCase(word), AnsiUpperCase(s), before, after);
}

std::size_t PosWordCIFrom(std::string_view word, std::string_view s, std::size_t start,
                          const TCharSet& before, const TCharSet& after, std::size_t count) {
    return PosWordSetsFrom(AnsiUpperCase(word), AnsiUpperCase(s), start, before, after, count);
}

std::size_t PosFirstOf(std::string_view chars, std::string_view s) {
    std::size_t at = s.find_first_of(chars);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::string CopyPart(std::string_view s, std::size_t start, std::size_t count) {
    if (start < 1) {
        start = 1;
    }
    if (count == 0 || start > s.size()) {
        return {};
    }
    // substr cuts a count that runs past the end: "abcdef" from 3 with count 2 gives "cd", with
    // count 99 "cdef".
    return std::string(s.substr(start - 1, count));
}

std::string ReplicateChar(char c, int n) {
    // A negative n must not reach the cast, which would turn it into an enormous length.
    return n <= 0 ? std::string() : std::string(static_cast<std::size_t>(n), c);
}

namespace {

// Replaces the occurrences of oldText found in the search copy `haystack` (same length
// as s) by newText in s.
std::string ReplaceFound(std::string_view s, std::string_view haystack, std::string_view oldText,
                         std::string_view newText) {
    // An empty oldText would be found at every place without moving from onwards, and the loop
    // would not end.
    if (oldText.empty()) {
        return std::string(s);
    }
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = haystack.find(oldText); at != std::string_view::npos;
         at = haystack.find(oldText, from)) {
        // The kept parts are copied from s, not from the haystack, so they hold their own case.
        // The search goes on after the replaced part, and newText is not searched again.
        result.append(s.substr(from, at - from));
        result.append(newText);
        from = at + oldText.size();
    }
    result.append(s.substr(from));
    return result;
}

} // namespace

std::string ReplaceStr(std::string_view s, std::string_view oldText, std::string_view newText) {
    return ReplaceFound(s, s, oldText, newText);
}

std::string ReplaceStrCI(std::string_view s, std::string_view oldText, std::string_view newText) {
    // Positions found in the upper-cased copy are used to cut s, which relies on both having the
    // same length.
    return ReplaceFound(s, AnsiUpperCase(s), AnsiUpperCase(oldText), newText);
}

std::string ReplaceInSpan(std::string_view s, std::string_view oldText, std::string_view newText,
                          std::size_t last, std::size_t first) {
    if (first < 1) {
        first = 1;
    }
    // first and last are 1-based and both inside the span. Clipping last also sends an empty s out
    // through the next test.
    last = std::min(last, s.size());
    if (first > last) {
        return std::string(s);
    }
    std::string result(s.substr(0, first - 1));
    // Replacing "a" by "b" in "a-a-a" with first 2 and last 3 keeps "a", turns "-a" into "-b" and
    // appends "-a", which gives "a-b-a".
    result += ReplaceStrCI(s.substr(first - 1, last - first + 1), oldText, newText);
    result += s.substr(last);
    return result;
}

std::string ValueAfterEquals(std::string_view s) {
    // The first "=" separates, so the value may hold others: "a=b=c" gives "b=c".
    std::size_t eq = s.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(s.substr(eq + 1));
}

void SplitNameValue(std::string_view s, std::string& name, std::string& value) {
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
        name = std::string(s);
        value.clear();
    } else {
        // name is overwritten before value is cut from s, so s must not be a view of the string
        // passed as name.
        name = std::string(s.substr(0, eq));
        value = std::string(s.substr(eq + 1));
    }
}

int WordCount(std::string_view s, const TCharSet& delimiters) {
    int count = 0;
    bool inWord = false;
    for (char c : s) {
        const bool isDelimiter = InSet(delimiters, c);
        // A word is counted at its first character, so runs of delimiters and those at the ends
        // add nothing: ",a,,b," has 2 words.
        if (!isDelimiter && !inWord) {
            ++count;
        }
        inWord = !isDelimiter;
    }
    return count;
}

std::string ExtractWord(int n, std::string_view s, const TCharSet& delimiters) {
    int index = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && InSet(delimiters, s[i])) {
            ++i;
        }
        if (i == s.size()) {
            break;
        }
        std::size_t start = i;
        while (i < s.size() && !InSet(delimiters, s[i])) {
            ++i;
        }
        // n is 1-based, and words are counted as WordCount does.
        if (++index == n) {
            return std::string(s.substr(start, i - start));
        }
    }
    // A text without a single word, empty or made of delimiters, is returned whole as word 1. When
    // there are words but fewer than n, the result is empty.
    return index == 0 && n == 1 ? std::string(s) : std::string();
}

bool NeedsQuotes(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // These words consist of allowed characters and would pass the test below, so they are looked
    // up by name. A name that already begins with a quote gives True as well, which callers must
    // handle before adding quotes.
    if (name.front() == '"' ||
        IsStrInArray(name, {"DAY", "MONTH", "SIZE", "TOMORROW", "YEAR", "YESTERDAY"})) {
        return true;
    }
    return !AllIn(name, QuotelessChars());
}

bool HasSpecialChars(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    // Unlike NeedsQuotes this accepts lower-case letters, so "Name" has nothing special while "My
    // Name" has.
    return name.front() == '"' || !AllIn(name, OrdinaryChars());
}

std::string QuoteIdentifier(int dialect, std::string_view name) {
    // Dialect 1 gets no quotes: the name is trimmed and upper-cased instead.
    if (dialect == 1) {
        return AnsiUpperCase(Trim(name));
    }
    // A name that already begins with a quote is quoted: quoting it again would make
    // an empty identifier of its first quote.
    if (!name.empty() && name.front() == '"') {
        return std::string(name);
    }
    // "NAME" stays bare, while "Name" is quoted and so keeps its case.
    return NeedsQuotes(name) ? DoubleQuoted(name) : std::string(name);
}

std::string FormatIdentifier(int dialect, std::string_view name, bool lowerCaseOrdinary) {
    if (dialect == 1) {
        return AnsiUpperCase(Trim(name));
    }
    // The flag decides what lower case means: with it, "Name" is ordinary and becomes NAME;
    // without it, "Name" is put in quotes as it stands.
    const bool quote = lowerCaseOrdinary ? HasSpecialChars(name) : NeedsQuotes(name);
    if (!quote) {
        return UpperCase(name);
    }
    // Text that begins with a quote is passed on unchanged, since a second pair would alter the
    // name.
    if (name.empty() || name.front() == '"') {
        return std::string(name);
    }
    return DoubleQuoted(name);
}

std::string NormalizeDateText(std::string_view s) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    // The dashes become the process-wide date separator, which NormalizeDateTimeStr also has in
    // its copy of the settings, so the parser accepts the result.
    std::string result = ReplaceStr(s, "-", std::string(1, FormatSettings().DateSeparator));
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        // Month names are matched in upper case, and the first one found in calendar order ends
        // the search. With "." as separator, "12-JAN-2020" becomes "12.JAN.2020" and then
        // "12.01.2020".
        if (Pos(kMonths[m], result) > 0) {
            // m is 0-based, so JAN gives "01" and DEC "12"; the closing NUL lets the array be used
            // as a text.
            const char number[3] = {static_cast<char>('0' + (m + 1) / 10),
                                    static_cast<char>('0' + (m + 1) % 10), '\0'};
            return ReplaceStr(result, kMonths[m], number);
        }
    }
    return result;
}

std::string NormalizeDateTimeStr(std::string_view s, TDateTimeTextKind kind) {
    if (IsBlankStr(s)) {
        return {};
    }
    // Parse with a private copy of the settings; the process-wide ones stay untouched.
    TFormatSettings parse = FormatSettings();
    std::string text(s);
    if (kind != dtkTime) {
        // The separator decides the order of day and month: "03.04.2020" is 3 April, "03/04/2020"
        // is 4 March. A plain time has no date part and skips this.
        if (Pos(".", text) > 0) {
            parse.DateSeparator = '.';
            parse.ShortDateFormat = "dd.mm.yyyy";
        } else if (Pos("/", text) > 0) {
            parse.DateSeparator = '/';
            parse.ShortDateFormat = "mm/dd/yyyy";
        } else if (Pos("-", text) == 0) {
            // Text with none of the three separators is not parsed as a date but handed back in
            // upper case: "today" gives "TODAY".
            return AnsiUpperCase(text);
        } else {
            text = NormalizeDateText(text);
            parse.ShortDateFormat = "dd.mm.yyyy";
        }
    }
    parse.TimeSeparator = ':';
    parse.LongTimeFormat = "h:m:s";
    switch (kind) {
    case dtkDateTime:
        // Only the parsing uses the private settings. The text is written without them, so the
        // result follows the process-wide formats.
        return DateTimeToStr(StrToDateTime(text, parse));
    case dtkDate:
        return DateToStr(StrToDate(text, parse));
    case dtkTime:
        return TimeToStr(StrToTime(text, parse));
    }
    // Reached only when kind is none of the three values.
    return {};
}

TDateTime StrToDateFmt(std::string_view s, std::string_view format) {
    TFormatSettings settings = FormatSettings();
    // Only the order of the parts changes; the date separator remains the process-wide one.
    settings.ShortDateFormat = std::string(format);
    return StrToDate(s, settings);
}

std::string CompressWildcards(std::string_view mask) {
    // Below this point the mask has at least two characters, so the loop runs at least once and
    // result.back() is valid.
    if (mask.size() <= 1) {
        return std::string(mask);
    }
    std::string result;
    const std::size_t last = mask.size() - 1;
    std::size_t i = 0;
    while (i < last) {
        const char c = mask[i++];
        result += c;
        if (c == '*') {
            // Wildcards after a "*" are dropped up to the last character, so "a*?*b" becomes "a*b"
            // and the "?" no longer asks for a character of its own.
            while (i < last && (mask[i] == '*' || mask[i] == '?')) {
                ++i;
            }
        }
    }
    // The last character stays outside the loop: "a**" loses its second "*" here, while a final
    // "?" is kept.
    if (!(mask[last] == '*' && result.back() == '*')) {
        result += mask[last];
    }
    return result;
}

bool WildcardCompare(std::string_view a, std::string_view b) {
    // The matcher looks at the one character after a "*", so runs are reduced first. Either side
    // may be the mask, and both may be: "a*" matches "?b".
    const std::string ca = CompressWildcards(a);
    const std::string cb = CompressWildcards(b);
    return TWildcardMatcher(ca, cb).Symmetric();
}

bool LikeCompare(std::string_view value, std::string_view mask) {
    const std::string compressed = CompressLikeMask(mask);
    // The NUL switches the one-character wildcard off, so "_" in the mask stands for itself.
    return TWildcardMatcher(value, compressed).Mask('%', '\0');
}

int IndexOfMask(const TStrings& list, std::string_view value, bool caseSensitive) {
    const std::string v = caseSensitive ? std::string(value) : AnsiUpperCase(value);
    for (int i = 0; i < list.Count(); ++i) {
        const std::string line = caseSensitive ? list.Get(i) : AnsiUpperCase(list.Get(i));
        // Wildcards count in the list's lines and in value alike, and the first matching line
        // wins.
        if (WildcardCompare(line, v)) {
            return i;
        }
    }
    return -1;
}

void ListDifference(const TStrings& a, const TStrings& b, TStrings& result) {
    const auto* sortedB = dynamic_cast<const TStringList*>(&b);
    // Find needs a sorted list. An unsorted one, or another kind of TStrings, is searched with
    // IndexOf for every line instead.
    if (sortedB != nullptr && !sortedB->Sorted()) {
        sortedB = nullptr;
    }
    // Collected first, so that result may be a or b itself.
    TStringList difference;
    for (int i = 0; i < a.Count(); ++i) {
        const std::string line = a.Get(i);
        int index = -1;
        const bool found = sortedB != nullptr ? sortedB->Find(line, index) : b.IndexOf(line) >= 0;
        if (!found) {
            // Lines keep the order and the repeats they have in a, and each takes its attached
            // object along.
            difference.AddObject(line, a.GetObject(i));
        }
    }
    result.Assign(difference);
}
