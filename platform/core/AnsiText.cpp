/*
 * Converts text between single-byte Windows-1251 and UTF-8, and cases, compares, trims, searches,
 * cuts and quotes byte strings. One code point table serves both conversion directions, through
 * Cp1251ToUnicode and UnicodeToCp1251. The Ansi casing and comparison routines share a set of
 * lookup tables built on first use and constant afterwards, while UpperCase, LowerCase,
 * CompareText and SameText change or fold ASCII letters only. Positions taken or returned by Pos
 * and Copy count from 1.
 */
#include "platform/core/AnsiText.h"

#include <algorithm>
#include <array>

namespace {

// Code points of bytes 0x80..0xFF; 0x98 has no character and maps to itself.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0..0xFF: А..я
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A,
    0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425,
    0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430,
    0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B,
    0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446,
    0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

// Upper/lower pairs outside a-z and the contiguous А..Я / а..я block.
constexpr std::array<std::pair<unsigned char, unsigned char>, 15> kCyrillicPairs = {{
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E},
    {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
    {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
}};

// Each table is indexed by the unsigned byte value. Weights belong to upper-cased bytes, so a
// lower-case byte has to go through `upper` before its weight is looked up.
struct CaseTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    // Collation weight of an upper-cased byte: Ё right after Е, letters after the rest.
    std::array<std::uint16_t, 256> weight{};

    // The identity mapping comes first, so bytes without a case partner map to themselves; the
    // later loops overwrite only the letters.
    CaseTables() {
        for (int i = 0; i < 256; ++i) {
            upper[i] = lower[i] = static_cast<unsigned char>(i);
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            upper[c] = static_cast<unsigned char>(c - 32);
            lower[c - 32] = static_cast<unsigned char>(c);
        }
        for (int c = 0xE0; c <= 0xFF; ++c) {
            upper[c] = static_cast<unsigned char>(c - 32);
            lower[c - 32] = static_cast<unsigned char>(c);
        }
        for (auto [up, low] : kCyrillicPairs) {
            upper[low] = up;
            lower[up] = low;
        }
        // Doubling leaves an odd weight free between neighbours. The largest value here is 510,
        // below the 0x400 where the capitals start.
        for (int i = 0; i < 256; ++i) {
            weight[i] = static_cast<std::uint16_t>(i * 2);
        }
        // Cyrillic capitals А..Я sort after every other byte; Ё between Е and Ж.
        for (int c = 0xC0; c <= 0xDF; ++c) {
            weight[c] = static_cast<std::uint16_t>(0x400 + (c - 0xC0) * 2);
        }
        // Needs the loop above to have run: 0xC5 weighs 0x40A and 0xC6 weighs 0x40C, so 0xA8 takes
        // the free 0x40B between them.
        weight[0xA8] = static_cast<std::uint16_t>(weight[0xC5] + 1);
    }
};

const CaseTables& Tables() {
    static const CaseTables tables;
    return tables;
}

// Where plain char is signed, bytes from 0x80 up are negative; without this cast they would index
// before the start of the tables.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

// The lead byte carries the length mark and the top bits, each following byte six more bits. For
// example, 0x0410 becomes D0 90 and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Control characters, tabs, line breaks and NUL count as blank, but the no-break space 0xA0 does
// not. The unsigned comparison keeps Cyrillic letters from passing as negative values and being
// trimmed.
bool IsBlank(char c) { return Byte(c) <= ' '; }

} // namespace

char32_t Cp1251ToUnicode(unsigned char c) {
    return c < 0x80 ? static_cast<char32_t>(c) : static_cast<char32_t>(kHighHalf[c - 0x80]);
}

unsigned char UnicodeToCp1251(char32_t c) {
    if (c < 0x80) {
        return static_cast<unsigned char>(c);
    }
    // The contiguous letters are computed, 0x0410 giving 0xC0 and 0x044F giving 0xFF, so the
    // search below needs only the first 64 table entries.
    if (c >= 0x0410 && c <= 0x044F) {
        return static_cast<unsigned char>(c - 0x0410 + 0xC0);
    }
    for (std::size_t i = 0; i < 64; ++i) {
        if (kHighHalf[i] == c) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return '?';
}

// Doubling the size fits Cyrillic letters; characters such as 0x20AC take three bytes, and the
// string then grows by itself if needed.
std::string AnsiToUtf8(std::string_view ansi) {
    std::string out;
    out.reserve(ansi.size() * 2);
    for (char c : ansi) {
        AppendUtf8(out, Cp1251ToUnicode(Byte(c)));
    }
    return out;
}

// Never fails: a malformed or cut-off sequence yields "?" for its first byte and decoding resumes
// at the very next one, so D0 41 becomes "?A".
std::string Utf8ToAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        unsigned char lead = Byte(utf8[i]);
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
        // The negative case must be tested first, since `extra` turns unsigned in the sum. The
        // second test keeps the loop below from reading past the end.
        if (extra < 0 || i + extra >= utf8.size()) {
            out += '?';
            ++i;
            continue;
        }
        // The mask drops the length mark, keeping 5, 4 or 3 bits for 1, 2 or 3 following bytes. D0
        // 90 gives 0x10, then 0x410, which is byte 0xC0.
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        bool valid = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char next = Byte(utf8[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        out += static_cast<char>(UnicodeToCp1251(cp));
        // The whole sequence is consumed, so a valid character that the code page lacks becomes a
        // single "?".
        i += extra + 1;
    }
    return out;
}

char AnsiUpperChar(char c) { return static_cast<char>(Tables().upper[Byte(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(Tables().lower[Byte(c)]); }

std::string AnsiUpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = AnsiUpperChar(c);
    }
    return out;
}

std::string AnsiLowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = AnsiLowerChar(c);
    }
    return out;
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return out;
}

std::string LowerCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return out;
}

namespace {

// The first differing position decides, by weight and then by case, so a case difference outranks
// later letters: "az" sorts before "Ab" when case counts.
int CompareWeighted(std::string_view a, std::string_view b, bool ignoreCase) {
    const CaseTables& t = Tables();
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = ignoreCase ? t.upper[Byte(a[i])] : Byte(a[i]);
        unsigned char cb = ignoreCase ? t.upper[Byte(b[i])] : Byte(b[i]);
        if (ca == cb) {
            continue;
        }
        unsigned wa = t.weight[t.upper[ca]];
        unsigned wb = t.weight[t.upper[cb]];
        if (wa != wb) {
            return wa < wb ? -1 : 1;
        }
        // Same letter, different case: lower case first, as the user's locale does.
        return ca == t.lower[ca] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

int AnsiCompareText(std::string_view a, std::string_view b) { return CompareWeighted(a, b, true); }
int AnsiCompareStr(std::string_view a, std::string_view b) { return CompareWeighted(a, b, false); }
bool AnsiSameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
}

// The result is a difference, not just -1, 0 or 1, so only its sign orders the texts: "abc"
// against "AB" gives 1, from the lengths.
int CompareText(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int ca = Byte(a[i]);
        int cb = Byte(b[i]);
        if (ca >= 'a' && ca <= 'z') {
            ca -= 32;
        }
        if (cb >= 'a' && cb <= 'z') {
            cb -= 32;
        }
        if (ca != cb) {
            return ca - cb;
        }
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// The temporary string from TrimLeft lives until the full expression ends, so the view TrimRight
// takes of it stays valid.
std::string Trim(std::string_view s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) {
        ++i;
    }
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) {
        --n;
    }
    return std::string(s.substr(0, n));
}

std::size_t Pos(std::string_view sub, std::string_view s) {
    // Without this test find would match at offset 0 and an empty `sub` would be reported at
    // position 1.
    if (sub.empty()) {
        return 0;
    }
    std::size_t at = s.find(sub);
    return at == std::string_view::npos ? 0 : at + 1;
}

// An index below 1 moves to 1 without shortening the count, so Copy("abcdef", -2, 3) gives "abc".
// A count past the end is cut: Copy("abcd", 3, 10) gives "cd".
std::string Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count) {
    if (index < 1) {
        index = 1;
    }
    auto size = static_cast<std::ptrdiff_t>(s.size());
    if (count <= 0 || index > size) {
        return {};
    }
    count = std::min(count, size - index + 1);
    return std::string(s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

// A quote inside the text is doubled, so O'Neil becomes 'O''Neil' with a single quote as `quote`;
// empty text gives just the two enclosing quotes.
std::string QuotedStr(std::string_view s, char quote) {
    std::string out(1, quote);
    for (char c : s) {
        out += c;
        if (c == quote) {
            out += quote;
        }
    }
    out += quote;
    return out;
}
