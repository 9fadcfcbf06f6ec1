// Hexadecimal digits and the bytes two of them spell, at the edges of the digit ranges and
// with bytes above 127 (negative as char).
#include "platform/core/HexDigits.h"

#include <gtest/gtest.h>

#include <string>

TEST(HexDigits, DigitsInEitherCaseAndNothingBesideThem) {
    struct Case {
        char c;
        int value;
    } cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10},    {'F', 15},    {'/', -1},
        {':', -1}, {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1},    {' ', -1},    {'\0', -1},
        {'x', -1}, {'-', -1}, {'$', -1}, {'%', -1}, {'\xC0', -1}, {'\xE1', -1}, {'\xFF', -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("character ") + std::to_string(static_cast<unsigned char>(c.c)));
        EXPECT_EQ(HexDigitValue(c.c), c.value);
    }
}

TEST(HexDigits, TwoDigitsSpellAByte) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"00", 0},  {"0A", 10}, {"4f", 0x4F}, {"F0", 0xF0}, {"Ff", 255},
        {"0g", -1}, {"g0", -1}, {"-1", -1},   {" 1", -1},   {"1\xC0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexByteValue(c.text[0], c.text[1]), c.value);
    }
}
