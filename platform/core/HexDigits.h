// Hexadecimal digits read back: the one reading of "0"-"9", "a"-"f" and "A"-"F" shared by
// the escapes of the settings store and of the import's journal, the integer parsers and
// the rich-text reader; and bytes written as digits.
#pragma once

#include <string>
#include <string_view>

// 0 to 15 for a hexadecimal digit in either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The byte that two digits spell, high digit first ("4f" is 0x4F); -1 when either is no
// hexadecimal digit.
constexpr int HexByteValue(char high, char low) {
    const int highValue = HexDigitValue(high);
    const int lowValue = HexDigitValue(low);
    return highValue < 0 || lowValue < 0 ? -1 : highValue * 16 + lowValue;
}

// Each byte of `bytes` as two lower-case digits, high digit first.
inline std::string HexText(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}
