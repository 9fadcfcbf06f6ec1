/*
 * Fixes the behaviour of the string helpers: trimming, searching, replacing, word splitting,
 * identifier quoting, date text, masks and list difference. Most tests run a table of cases
 * through a function and its variant side by side, so that the differences between exact and
 * case-insensitive or bounded and unbounded forms show in one row. Positions count from 1, and 0
 * means not found. The wildcard matchers are also compared on random texts with a slow recursive
 * matcher and with std::regex. Tests that need other format settings must put the old ones back,
 * since those settings are global.
 */
#include "dbclient/StrUtil.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"

#include <random>
#include <regex>

#include "platform/core/AnsiText.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Strings.h"

namespace {

// The literals are UTF-8 in this source, while the functions under test work on ANSI text. These
// two give the tests letters outside ASCII that differ only in case.
const std::string kCyrLower = Utf8ToAnsi("абв");
const std::string kCyrUpper = Utf8ToAnsi("АБВ");

TStringList Lines(std::initializer_list<const char*> lines) {
    TStringList list;
    for (const char* line : lines) {
        list.Add(line);
    }
    return list;
}

} // namespace

TEST(StrUtilTests, BlankTestsAndTrimming) {
    EXPECT_TRUE(IsBlankStr(""));
    // Control characters count as blanks too, up to \x1F. Where char is signed, bytes above 127
    // are negative, so a plain "not above the space" comparison would wrongly take Cyrillic
    // letters for blanks.
    EXPECT_TRUE(IsBlankStr(" \t\r\n\x1F"));
    EXPECT_FALSE(IsBlankStr("  a"));
    EXPECT_FALSE(IsBlankStr(kCyrLower)); // bytes above 127 are no blanks

    EXPECT_TRUE(IsEmptyStrings(Lines({})));
    EXPECT_TRUE(IsEmptyStrings(Lines({"", ""})));
    // Only lines of length zero count as empty here; a single space already makes the list
    // non-empty, although IsBlankStr would accept it.
    EXPECT_FALSE(IsEmptyStrings(Lines({"", " "})));

    struct Case {
        std::string in, trimmed, trimmedRight;
    };
    // Control characters are trimmed like spaces, but the no-break space \xA0 is kept.
    // TrimRightInPlace leaves the left end alone, even a leading \x01.
    const Case cases[] = {
        {"  a b \t", "a b", "  a b"},
        {" \r\n ", "", ""},
        {"", "", ""},
        {"\x01x\x20", "x", "\x01x"},
        {" " + kCyrLower + "\xA0", kCyrLower + "\xA0", " " + kCyrLower + "\xA0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string both = c.in;
        TrimInPlace(both);
        EXPECT_EQ(both, c.trimmed);
        std::string right = c.in;
        TrimRightInPlace(right);
        EXPECT_EQ(right, c.trimmedRight);
    }

    std::string mixed = "ABC xyz " + kCyrUpper + " Z";
    LowerCaseAsciiInPlace(mixed);
    // Only A to Z change; the Cyrillic capitals must come through untouched, unlike in the
    // case-insensitive comparisons, which do fold them.
    EXPECT_EQ(mixed, "abc xyz " + kCyrUpper + " z");
}

TEST(StrUtilTests, ExactAndCaseInsensitiveEquality) {
    EXPECT_TRUE(IsStrInArray("ab", {"AB", "ab"}));
    EXPECT_FALSE(IsStrInArray("ab", {"AB", "abc", "a"}));
    EXPECT_TRUE(IsStrInArray("x", std::vector<std::string>{"y", "x"}));
    EXPECT_FALSE(IsStrInArray("x", std::vector<std::string>{}));

    EXPECT_TRUE(StrEquals(true, "Where", "WHERE"));
    EXPECT_TRUE(StrEquals(true, kCyrLower, kCyrUpper));
    EXPECT_FALSE(StrEquals(false, "Where", "WHERE"));
    EXPECT_TRUE(StrEquals(false, "Where", "Where"));
    EXPECT_FALSE(StrEquals(true, "ab", "abc"));
}

TEST(StrUtilTests, PlainSearches) {
    EXPECT_EQ(PosCI("where", "select Where"), 8u);
    EXPECT_EQ(PosCI(kCyrLower, "x" + kCyrUpper), 2u);
    EXPECT_EQ(PosCI("q", "abc"), 0u);

    // PosFrom searches from start to the end of the text, PosInSpan only within count characters,
    // and the whole match must fit in them. Both results count from the beginning of s and not
    // from start: "a" searched from 2 in "abca" is found at 4.
    struct Case {
        const char* sub;
        std::string s;
        std::size_t start, count, posFrom, posInSpan;
    };
    const Case cases[] = {
        // count >= length: the span search is PosFrom
        {"a", "abca", 2, 10, 4, 4},
        {"a", "abca", 5, 10, 0, 0},
        {"a", "abca", 0, 10, 1, 1}, // a start below 1 counts as 1
        {"", "abc", 1, 10, 0, 0},
        // the span holds "ab" only (positions 4 and 5)
        {"c", "abcabc", 4, 2, 6, 0},
        {"c", "abcabc", 4, 3, 6, 6},
        // "bc" would stick out of the span 1..2
        {"bc", "abcabc", 1, 2, 2, 0},
        {"a", "abcabc", 0, 2, 1, 1},
        // the text is read up to an embedded NUL by PosFrom
        {"b", std::string("a\0b", 3), 1, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " in " + c.s);
        EXPECT_EQ(PosFrom(c.sub, c.s, c.start), c.posFrom);
        EXPECT_EQ(PosInSpan(c.sub, c.s, c.start, c.count), c.posInSpan);
    }

    // The first argument is a set of characters, and the earliest hit in the text wins: ";" at 2
    // comes before "," at 4, although "," is listed first.
    EXPECT_EQ(PosFirstOf(",;", "a;b,c"), 2u);
    EXPECT_EQ(PosFirstOf(",;", "abc"), 0u);
}

TEST(StrUtilTests, WordSearches) {
    const TCharSet blank = ToCharSet(" ");
    const TCharSet before = ToCharSet(" (");
    const TCharSet after = ToCharSet(" )");
    // A hit counts as a word when the character in front belongs to the first set and the one
    // behind to the second, with the ends of the text also accepted. In "XAB ABX (AB)" the hit at
    // 2 has an X in front and the one at 5 an X behind, so the result is 10.
    struct Case {
        const char* word;
        const char* s;
        std::size_t exact, ci;
    };
    const Case cases[] = {
        {"END", "THE END", 5, 5}, // a word that ends the text
        {"THE", "THE END", 1, 1}, // and one that starts it
        {"AB", "XAB ABX (AB)", 10, 10}, {"ab", "AB ab", 4, 1}, {"end", "the END", 0, 5},
        {"AB", "ABAB", 0, 0},           {"", "A B", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " in " + c.s);
        EXPECT_EQ(PosWordSets(c.word, c.s, before, after), c.exact);
        EXPECT_EQ(PosWordCI(c.word, c.s, before, after), c.ci);
    }

    // Starting at 2 skips the word at 1, since a hit must begin at or after start. A count beyond
    // the end of the text is allowed.
    EXPECT_EQ(PosWordSetsFrom("AB", "AB AB AB", 2, blank, blank, 100), 4u);
    EXPECT_EQ(PosWordSetsFrom("AB", "AB AB AB", 5, blank, blank, 100), 7u);
    // The search keeps to the count characters from start.
    EXPECT_EQ(PosWordSetsFrom("AB", "AB xx AB", 2, blank, blank, 3), 0u);
    // Six characters from 2 cover positions 2 to 7, and the word at 7 needs position 8 as well.
    // With a count of 7 it fits.
    EXPECT_EQ(PosWordSetsFrom("AB", "AB xx AB", 2, blank, blank, 6), 0u);
    EXPECT_EQ(PosWordSetsFrom("AB", "AB xx AB", 2, blank, blank, 7), 7u);
    EXPECT_EQ(PosWordCIFrom("ab", "Ab aB", 2, blank, blank, 100), 4u);
}

TEST(StrUtilTests, CopyingAndReplacing) {
    EXPECT_EQ(CopyPart("abcdef", 2, 3), "bcd");
    EXPECT_EQ(CopyPart("abcdef", 5, 10), "ef");
    EXPECT_EQ(CopyPart("abcdef", 7, 1), "");
    // A start of 0 is raised to 1 without shortening the count, so two characters still come back.
    EXPECT_EQ(CopyPart("abcdef", 0, 2), "ab");
    EXPECT_EQ(ReplicateChar('x', 3), "xxx");
    EXPECT_EQ(ReplicateChar('x', 0), "");
    EXPECT_EQ(ReplicateChar('x', -2), "");

    struct Case {
        std::string s, oldText, newText, exact, anyCase;
    };
    // After a replacement the search goes on behind the replaced piece: "aaa" gives "b" for its
    // first two letters and keeps the third. An empty oldText, which would match everywhere,
    // leaves the text as it is.
    const Case cases[] = {
        {"1,5,7", ",", ".", "1.5.7", "1.5.7"},
        {"Where Name = 'Ab' WHERE x", "WHERE", "AND", "Where Name = 'Ab' AND x",
         "AND Name = 'Ab' AND x"},
        {"aaa", "aa", "b", "ba", "ba"}, // left to right, no overlaps
        {"abc", "x", "y", "abc", "abc"},
        {"abc", "", "y", "abc", "abc"},
        {"x" + kCyrLower + "x", kCyrUpper, "-", "x" + kCyrLower + "x", "x-x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(ReplaceStr(c.s, c.oldText, c.newText), c.exact);
        EXPECT_EQ(ReplaceStrCI(c.s, c.oldText, c.newText), c.anyCase);
    }

    // Only positions 3..5 ("A a") are touched; last comes before first.
    EXPECT_EQ(ReplaceInSpan("a A a A", "a", "b", 5, 3), "a b b A");
    // Limits outside the text are cut to it, and letter case is ignored, so all four letters
    // change.
    EXPECT_EQ(ReplaceInSpan("a A a A", "a", "b", 100, 0), "b b b b");
    // With last before first the span is empty and nothing is replaced.
    EXPECT_EQ(ReplaceInSpan("a A a A", "a", "b", 2, 3), "a A a A");

    EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
    EXPECT_EQ(IfThenStr(false, "a", "b"), "b");
    // Only the first "=" separates; later ones belong to the value.
    EXPECT_EQ(ValueAfterEquals("a=b=c"), "b=c");
    EXPECT_EQ(ValueAfterEquals("abc"), "");
    // Both variables start with old content, so the test notices an output that is left unset. The
    // second call, whose text has no "=", must empty the value and not keep the one from the
    // first.
    std::string name = "old";
    std::string value = "old";
    SplitNameValue("user_name=SYSDBA=x", name, value);
    EXPECT_EQ(name, "user_name");
    EXPECT_EQ(value, "SYSDBA=x");
    SplitNameValue("password", name, value);
    EXPECT_EQ(name, "password");
    EXPECT_EQ(value, "");
}

TEST(StrUtilTests, Words) {
    const TCharSet comma = ToCharSet(",");
    // Separators in a row or at the ends produce no empty words, so ",a,,b," has two words and "b"
    // is the second. A number beyond the last word gives an empty text.
    struct Case {
        const char* s;
        int count;
        int n;
        const char* word;
    };
    const Case cases[] = {
        {"A, B", 2, 2, " B"}, // the blank belongs to the word
        {"A, B", 2, 3, ""},   {",a,,b,", 2, 2, "b"},
        {",,", 0, 1, ",,"}, // no word at all: the text itself for n = 1
        {",,", 0, 2, ""},     {"", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(WordCount(c.s, comma), c.count);
        EXPECT_EQ(ExtractWord(c.n, c.s, comma), c.word);
    }
}

TEST(StrUtilTests, IdentifierQuoting) {
    // Quotes can be needed without any special character: lower-case letters would be folded to
    // capitals in an unquoted name, and YEAR is a reserved word. DAYS is not, so it stays bare.
    struct Case {
        std::string name;
        bool needsQuotes, hasSpecialChars;
    };
    const Case tests[] = {
        {"name", true, false},  {"YEAR", true, false},  {"NAME_1", false, false},
        {"", false, false},     {"\"X\"", true, true},  {"A B", true, true},
        {"#$%9", false, false}, {"DAYS", false, false}, {kCyrUpper, true, true},
    };
    for (const Case& c : tests) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NeedsQuotes(c.name), c.needsQuotes);
        EXPECT_EQ(HasSpecialChars(c.name), c.hasSpecialChars);
    }

    // Dialect 1 has no quoted identifiers, so the name is trimmed and put in capitals. In dialect
    // 3 the last column is FormatIdentifier with true: a name that needs quotes only for its lower
    // case or as a reserved word is written in capitals without them. Names with special
    // characters keep their quotes and their case, as "A B" and a"b show.
    struct Format {
        int dialect;
        std::string name;
        std::string quoted, formatted, formattedLower;
    };
    const Format formats[] = {
        {1, " name ", "NAME", "NAME", "NAME"},
        {1, kCyrLower, kCyrUpper, kCyrUpper, kCyrUpper},
        {3, "name", "\"name\"", "\"name\"", "NAME"},
        {3, "NAME_1", "NAME_1", "NAME_1", "NAME_1"},
        {3, "YEAR", "\"YEAR\"", "\"YEAR\"", "YEAR"},
        {3, "A B", "\"A B\"", "\"A B\"", "\"A B\""},
        // already quoted: not quoted a second time
        {3, "\"My T\"", "\"My T\"", "\"My T\"", "\"My T\""},
        // an inner quote is doubled
        {3, "a\"b", "\"a\"\"b\"", "\"a\"\"b\"", "\"a\"\"b\""},
        {3, "", "", "", ""},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(QuoteIdentifier(f.dialect, f.name), f.quoted);
        EXPECT_EQ(FormatIdentifier(f.dialect, f.name, false), f.formatted);
        EXPECT_EQ(FormatIdentifier(f.dialect, f.name, true), f.formattedLower);
    }
}

TEST(StrUtilTests, DateTextUsesTheSettingsSeparator) {
    EXPECT_EQ(NormalizeDateText("12-JAN-2020"), "12.01.2020");
    // JAN comes first in the month order, whatever stands earlier in the text
    EXPECT_EQ(NormalizeDateText("01-DEC-1999 JAN"), "01.DEC.1999 01");
    // Month names are recognised in capitals only, but the dashes are still replaced by the
    // separator.
    EXPECT_EQ(NormalizeDateText("05-oct-2001"), "05.oct.2001");
    // Slashes are left alone; only dashes are turned into the separator.
    EXPECT_EQ(NormalizeDateText("12/05/2020"), "12/05/2020");

    const TFormatSettings saved = FormatSettings();
    TFormatSettings slash = saved;
    slash.DateSeparator = '/';
    SetFormatSettings(slash);
    // The result is kept and checked only after the old settings are back, because the settings
    // are shared with the tests that follow.
    const std::string withSlash = NormalizeDateText("3-NOV-2021");
    SetFormatSettings(saved);
    EXPECT_EQ(withSlash, "3/11/2021");
}

TEST(StrUtilTests, DateTimeTextIsRewrittenInTheUsersForm) {
    // Slashes mark the month-first order, so 12/25/2010 becomes 25.12.2010. Minutes and seconds
    // are padded to two digits but hours are not, and a midnight time is dropped from a date with
    // time.
    struct Case {
        const char* text;
        TDateTimeTextKind kind;
        const char* expected;
    } cases[] = {
        {"25.12.2010", dtkDate, "25.12.2010"},
        {"12/25/2010", dtkDate, "25.12.2010"},
        {"25-DEC-2010", dtkDate, "25.12.2010"},
        {"12/25/2010 7:05:09", dtkDateTime, "25.12.2010 7:05:09"},
        {"1.2.2003 0:0:0", dtkDateTime, "01.02.2003"},
        {"7:5:9", dtkTime, "7:05:09"},
        {"today", dtkDate, "TODAY"},
        {"  ", dtkDateTime, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NormalizeDateTimeStr(c.text, c.kind), c.expected);
    }
    // A well-formed text with an impossible day is refused. The settings are checked right after
    // this throw, so a temporary change that is not undone on an exception would show as well.
    EXPECT_THROW(NormalizeDateTimeStr("31.02.2010", dtkDate), EConvertError);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.mm.yyyy"); // the global stays as it was
    // The format gives the order of the parts; the separator stays the settings' one.
    EXPECT_DOUBLE_EQ(StrToDateFmt("2010.12.25", "yyyy.mm.dd"), EncodeDate(2010, 12, 25));
    EXPECT_DOUBLE_EQ(StrToDateFmt("12.25.2010", "mm.dd.yyyy"), EncodeDate(2010, 12, 25));
}

TEST(StrUtilTests, CompressWildcards) {
    // Stars in a row become one, and a "?" behind a star disappears when more of the mask follows:
    // "a*?b" becomes "a*b", and "a*?*?c" becomes "a*c". In "*?" it is last and stays, and in "?*"
    // it stands before the star and stays too.
    struct Case {
        const char* mask;
        const char* compressed;
    };
    const Case cases[] = {
        {"", ""},        {"*", "*"},      {"?", "?"},     {"**", "*"},
        {"a**b", "a*b"}, {"a*?b", "a*b"}, {"ab*", "ab*"}, {"ab**", "ab*"},
        {"*?", "*?"},    {"*?*", "*"},    {"?*", "?*"},   {"a*?*?c", "a*c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(CompressWildcards(c.mask), c.compressed);
    }
}

TEST(StrUtilTests, WildcardAndLikeMatching) {
    // WildcardCompare treats its two arguments alike: either may hold wildcards, so "abc" and
    // "ab*" match in both orders, and "a*" matches "*b" with stars on both sides.
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    const Case wildcard[] = {
        {"ab*", "abc", true},     {"abc", "ab*", true},   {"a?c", "abc", true},
        {"a?c", "ac", false},     {"*", "", true},        {"", "", true},
        {"", "a", false},         {"a*c", "abbbc", true}, {"a*c", "abbbd", false},
        {"a*b*c", "aXbYc", true}, {"a*", "*b", true},     {"abc", "abd", false},
        {"?", "", false},         {"a*?", "ab", false}, // "?" after "*" only meets "?" or "*"
    };
    for (const Case& c : wildcard) {
        SCOPED_TRACE(std::string(c.a) + " ~ " + c.b);
        EXPECT_EQ(WildcardCompare(c.a, c.b), c.match);
    }

    // LikeCompare has fixed roles, the value first and the mask second. "%" stands for any run,
    // including an empty one, and "_" is not a wildcard here, so "h_llo" does not match "hello".
    const Case like[] = {
        {"hello", "h%o", true},
        {"hello", "h_llo", false},
        {"hello", "%", true},
        {"", "%", true},
        {"", "a%", false},
        {"hello", "hel", false},
        {"hello", "h%%o", true},
        {"hello", "%l%", true},
        {"hello", "%x%", false},
        // "*" and "?" are ordinary characters of a LIKE mask
        {"a**b", "a**b", true},
        {"a*b", "a**b", false},
        {"a?c", "a?c", true},
        {"abc", "a?c", false},
    };
    for (const Case& c : like) {
        SCOPED_TRACE(std::string(c.a) + " LIKE " + c.b);
        EXPECT_EQ(LikeCompare(c.a, c.b), c.match);
    }
}

namespace {

// The matching rules written as the plain recursion (exponential in the number of
// "*"), to check the fast matcher on small inputs.
bool RecursiveSymmetric(std::string_view a, std::string_view b) {
    auto wild = [](char c) { return c == '*' || c == '?'; };
    // A lone star matches anything, even an empty text. Handling it first also guarantees that a
    // side starting with a star has at least one more character below, so rest[0] exists in the
    // lambda.
    if (a == "*" || b == "*" || a == b) {
        return true;
    }
    if (a.empty() || b.empty()) {
        return false;
    }
    // Two different ordinary characters can never meet. A pair with a "?" passes and is consumed
    // at the end of the function; a star is handled before that.
    if (a[0] != b[0] && !wild(a[0]) && !wild(b[0])) {
        return false;
    }
    auto star = [&](std::string_view starSide, std::string_view other) {
        const std::string_view rest = starSide.substr(1);
        // The star takes the first j characters of the other side, from none upwards, and the rest
        // must match from there. A position is tried only if it holds a wildcard or the character
        // rest[0]. For "a*?" against "ab" the rest is "?" and the only candidate is "b", so the
        // answer is false.
        for (std::size_t j = 0; j < other.size(); ++j) {
            const char c = other[j];
            if ((c == '*' || c == '?' || c == rest[0]) &&
                RecursiveSymmetric(rest, other.substr(j))) {
                return true;
            }
        }
        return false;
    };
    if (a[0] == '*') {
        return star(a, b);
    }
    if (b[0] == '*') {
        return star(b, a);
    }
    return RecursiveSymmetric(a.substr(1), b.substr(1));
}

std::string RandomText(std::mt19937& random, std::string_view alphabet, std::size_t maxLength) {
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    // The alphabet must not be empty, or size() - 1 would wrap round to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s(length(random), ' ');
    for (char& c : s) {
        c = alphabet[pick(random)];
    }
    return s;
}

} // namespace

TEST(StrUtilTests, WildcardMatcherAgreesWithTheRecursiveRules) {
    // With a fixed seed the same texts come on each run with the same standard library. The
    // distributions may map the numbers differently in another library, so a failing pair is best
    // taken from the trace and not from the seed.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const std::string a = RandomText(random, "ab*?", 7);
        const std::string b = RandomText(random, "ab*?", 7);
        SCOPED_TRACE("\"" + a + "\" ~ \"" + b + "\"");
        // The recursive rules expect compressed masks, while WildcardCompare gets the raw texts.
        // It must therefore treat runs such as "**" or "*?*" exactly as CompressWildcards rewrites
        // them.
        ASSERT_EQ(WildcardCompare(a, b),
                  RecursiveSymmetric(CompressWildcards(a), CompressWildcards(b)));
    }
}

TEST(StrUtilTests, LikeMatchesAsARegularExpression) {
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        const std::string value = RandomText(random, "ab%*?", 8);
        const std::string mask = RandomText(random, "ab%*?", 6);
        std::string pattern;
        for (char c : mask) {
            if (c == '%') {
                pattern += ".*";
            } else {
                // Apart from "%", only "*" and "?" of this alphabet have a meaning in a regular
                // expression, so only they are escaped: "a%?" becomes "a.*\?". A wider alphabet
                // would need more escapes, and a line break in the value would not be matched by
                // ".".
                pattern += c == '*' || c == '?' ? std::string("\\") + c : std::string(1, c);
            }
        }
        SCOPED_TRACE("\"" + value + "\" LIKE \"" + mask + "\"");
        ASSERT_EQ(LikeCompare(value, mask), std::regex_match(value, std::regex(pattern)));
    }
}

TEST(StrUtilTests, ManyStarsDoNotMakeMatchingExponential) {
    // Every split of the a-run between the stars is a candidate; a backtracking matcher
    // would try C(600, 60) of them before answering False, and this test would never end.
    std::string mask;
    // The mask becomes 60 times "*a", which the 600 letters of value can satisfy in a vast number
    // of ways.
    for (int i = 0; i < 60; ++i) {
        mask += "*a";
    }
    const std::string value(600, 'a');
    EXPECT_FALSE(WildcardCompare(mask + "*b", value));
    EXPECT_TRUE(WildcardCompare(mask + "*", value));
    // Here both sides hold stars, so the two-sided matching must stay fast as well; the different
    // last letters b and c rule out a match.
    EXPECT_FALSE(WildcardCompare(mask + "*b", value + "*c"));
    EXPECT_FALSE(LikeCompare(value, ReplaceStr(mask, "*", "%") + "%b"));
    EXPECT_TRUE(LikeCompare(value, ReplaceStr(mask, "*", "%") + "%"));
}

TEST(StrUtilTests, IndexOfMaskAndListDifference) {
    const TStringList masks = Lines({"XYZ", "ABC", "A*"});
    // The searched text may be a mask itself: "a*" already matches "ABC" at index 1, before the
    // equal entry at 2. With true the case counts, and the small "a" matches none of the entries.
    EXPECT_EQ(IndexOfMask(masks, "a*", false), 1);
    EXPECT_EQ(IndexOfMask(masks, "a*", true), -1);
    EXPECT_EQ(IndexOfMask(masks, "ABD", true), 2);
    EXPECT_EQ(IndexOfMask(masks, "Q", false), -1);

    TObject x, y, z;
    TStringList a;
    a.AddObject("x", &x);
    a.AddObject("y", &y);
    a.AddObject("z", &z);
    // The capitals differ from the entries of a, so the difference has to ignore case. This list
    // is sorted and the next one is not, and both must give correct results.
    TStringList sortedB = Lines({"Z", "Y"});
    sortedB.SetSorted(true);
    // The old content must be gone afterwards, which the count of 1 below proves.
    TStringList result = Lines({"stale"});
    ListDifference(a, sortedB, result);
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(result.Get(0), "x");
    EXPECT_EQ(result.GetObject(0), &x);

    const TStringList unsortedB = Lines({"q", "X"});
    ListDifference(a, unsortedB, result);
    ASSERT_EQ(result.Count(), 2);
    EXPECT_EQ(result.Get(0), "y");
    // The objects move along with their texts: z was at index 2 in a and is now at 1.
    EXPECT_EQ(result.GetObject(1), &z);

    // Clearing the result before reading the first list would lose every entry here, so the
    // remaining lines have to be worked out first.
    ListDifference(a, unsortedB, a); // the result may be the first list itself
    EXPECT_EQ(a.Text(), "y\r\nz\r\n");
}
