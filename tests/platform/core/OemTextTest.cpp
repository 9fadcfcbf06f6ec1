// The Windows-1251 to CP866 conversion of the text exports.
#include "platform/core/OemText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/core/AnsiText.h"

namespace {

// Source and destination are one buffer, so these cases also check conversion in place, which
// works because each character is one byte on either side.
std::string ToOem(std::string text) {
    CharToOemBuff(text.data(), text.data(), text.size());
    return text;
}

TEST(CharToOemBuff, MapsTheRussianAlphabetAndTheSignsCp866Has) {
    struct Case {
        const char* utf8;
        const char* oem;
    } cases[] = {
        {"Привет", "\x8F\xE0\xA8\xA2\xA5\xE2"},
        {"АЯапря", "\x80\x9F\xA0\xAF\xE0\xEF"},
        {"ЁёЄєЇїЎў", "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7"},
        {"°·№¤", "\xF8\xFA\xFC\xFD"},
        {"\u00A0", "\xFF"},
        {"plain text 1;2\t\f", "plain text 1;2\t\f"},
        // Signs of Windows-1251 that CP866 lacks.
        {"«»—€ЂЉ§©", "????????"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // Utf8ToAnsi first reduces each sign to one byte, so eight signs that CP866 lacks give
        // exactly eight question marks.
        EXPECT_EQ(ToOem(Utf8ToAnsi(c.utf8)), c.oem);
    }
}

TEST(CharToOemBuff, ConvertsIntoAnotherBufferAndKeepsEveryLowByte) {
    std::string ansi;
    // The counter is an int because a char could never reach 256 and end the loop.
    for (int c = 0; c < 256; ++c) {
        ansi += static_cast<char>(c);
    }
    std::string oem(ansi.size(), '\0');
    CharToOemBuff(ansi.data(), oem.data(), ansi.size());
    EXPECT_EQ(oem.substr(0, 128), ansi.substr(0, 128));
    // Every letter of the code page has its own byte.
    std::string letters = oem.substr(0xC0);
    // std::unique compares neighbours only, hence the sort. An unchanged end means that no two of
    // the 64 letters share a byte.
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::unique(letters.begin(), letters.end()), letters.end());
}

} // namespace
