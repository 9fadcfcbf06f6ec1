/*
 * Finds the line breaks of one paragraph from a table of byte widths, without touching a canvas.
 * WrapLine scans the text once, keeping the start of the current line and its last blank, and cuts
 * when the next character would pass the width. With word breaking on, it asks
 * HyphenationPositions for places inside the word that overflows. Positions count from 1 and
 * letters are single Windows-1251 bytes, so the widths and the text have to use that code page.
 */
#include "report/QV_Class_MemoWrap.h"

#include "platform/core/AnsiText.h"

namespace {

// Windows-1251 capitals: Ё А Е И О У Ы Э Ю Я, and Ъ Ь.
bool IsVowel(unsigned char c) {
    switch (c) {
    case 0xA8:
    case 0xC0:
    case 0xC5:
    case 0xC8:
    case 0xCE:
    case 0xD3:
    case 0xDB:
    case 0xDD:
    case 0xDE:
    case 0xDF:
        return true;
    default:
        return false;
    }
}

bool IsSign(unsigned char c) {
    return c == 0xDA || c == 0xDC;
}

bool IsSeparator(char c) {
    return c == ' ' || c == ',' || c == '-' || c == '.';
}

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

} // namespace

std::vector<int> HyphenationPositions(std::string_view word) {
    std::vector<int> positions;
    if (word.size() < 4) {
        return positions;
    }
    std::string upper = AnsiUpperCase(word);
    auto c = [&](std::size_t i) { return static_cast<unsigned char>(upper[i - 1]); };
    std::size_t length = upper.size();
    // At least two letters stay on either side of a break. In "МОСКВА" only 4 passes, as К and В
    // are consonants before the vowel А, which gives "МОСК-ВА".
    for (std::size_t i = 2; i + 2 <= length; ++i) {
        bool vowel = IsVowel(c(i));
        bool sign = IsSign(c(i));
        bool separatorAfterNext = IsSeparator(static_cast<char>(c(i + 2)));
        bool allowed = (vowel && (IsVowel(c(i + 1)) || IsVowel(c(i + 2)))) ||
                       (sign && !separatorAfterNext) ||
                       (((!vowel && !sign) || (sign && separatorAfterNext)) && !IsVowel(c(i + 1)) &&
                        !IsSign(c(i + 1)) && IsVowel(c(i + 2)));
        if (allowed) {
            positions.push_back(static_cast<int>(i));
        }
    }
    return positions;
}

void WrapLine(std::string_view text, int width, bool wordBreak, const TCharWidths& widths,
              TStrings& lines) {
    const std::size_t n = text.size();
    // prefix[i]: the width of the first i characters; positions below count from 1.
    thread_local std::vector<int> prefix;
    // Sums make the width of any stretch one subtraction: for three characters of 10 they are 0,
    // 10, 20, 30, and characters 2 to 3 take 30 - 10 = 20.
    prefix.assign(n + 1, 0);
    bool hasBreak = false;
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + widths[static_cast<unsigned char>(text[i])];
        hasBreak = hasBreak || IsLineBreak(text[i]);
    }
    auto at = [&](std::size_t i) { return text[i - 1]; };
    auto widthOf = [&](std::size_t from, std::size_t to) { return prefix[to] - prefix[from - 1]; };
    auto piece = [&](std::size_t from, std::size_t to) {
        return to >= from ? std::string(text.substr(from - 1, to - from + 1)) : std::string();
    };
    // An empty text also ends here and gives a line with just the mark.
    if (!hasBreak && (n <= 1 || prefix[n] <= width)) {
        lines.Add(std::string(text) + kLineEndMark);
        return;
    }
    const int hyphenWidth = widths[static_cast<unsigned char>('-')];
    std::size_t begin = 1;
    std::size_t last = 1;
    std::size_t i = 1;
    while (i <= n) {
        char c = at(i);
        if (IsLineBreak(c)) {
            // A break in the text ends a paragraph, so this line gets the mark as well.
            lines.Add(piece(begin, i - 1) + kLineEndMark);
            while (i < n && IsLineBreak(at(i))) {
                ++i;
            }
            begin = last = i;
            // The skipping stops at the last character; if that is a break too, nothing is left to
            // add.
            if (IsLineBreak(at(i))) {
                return;
            }
            continue;
        }
        if (c == ' ') {
            last = i;
            ++i;
            continue;
        }
        // A character that does not fit alone stays on its own line.
        if (i > begin && widthOf(begin, i) > width) {
            bool hyphen = false;
            if (wordBreak) {
                std::size_t j = i;
                while (j <= n && !IsSeparator(at(j))) {
                    ++j;
                }
                // The word follows the last blank, or starts the line itself.
                const std::size_t word = at(last) == ' ' ? last + 1 : last;
                std::vector<int> positions = HyphenationPositions(piece(word, j - 1));
                std::size_t cut = last;
                for (int p : positions) {
                    // Turns a position in the word into one in the text: a word starting at 5 with
                    // p 3 ends at 7.
                    std::size_t end = word - 1 + static_cast<std::size_t>(p);
                    if (widthOf(begin, end) + hyphenWidth > width) {
                        break;
                    }
                    hyphen = true;
                    cut = end;
                }
                if (hyphen) {
                    // The scan goes back to the cut, so the rest of the word is measured again on
                    // the new line.
                    i = cut;
                    last = cut;
                }
            }
            if (hyphen) {
                lines.Add(piece(begin, last) + '-');
            } else if (last != begin && at(last) == ' ') {
                // With characters of 10 and a width of 50, "ab cdef" overflows at "e": "ab" is
                // added and the new line starts at "c".
                lines.Add(piece(begin, last - 1));
                begin = last + 1;
                last = begin;
                // The rest of the word may not fit the new line either.
                continue;
            } else {
                // No blank to break at: the line takes all characters before the one that
                // overflows.
                last = i - 1;
                lines.Add(piece(begin, last));
            }
            begin = last + 1;
            last = begin;
        }
        ++i;
    }
    if (i != begin) {
        lines.Add(piece(begin, n) + kLineEndMark);
    }
}
