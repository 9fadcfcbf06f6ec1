// Single-byte text in the ANSI code page (Windows-1251): case folding that knows
// Cyrillic, comparison, trimming, and conversion to and from UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode code point of a Windows-1251 byte.
char32_t Cp1251ToUnicode(unsigned char c);
// The Windows-1251 byte of a code point, or '?' when the code page has none.
unsigned char UnicodeToCp1251(char32_t c);

std::string AnsiToUtf8(std::string_view ansi);
// Characters the code page lacks become '?'; malformed UTF-8 bytes become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// Case folding of the code page (Latin and Cyrillic letters).
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Folding of the letters a-z only.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);

// Ordering as the user expects: case-insensitive ones ignore case of both alphabets;
// Cyrillic sorts after Latin, and Ё/ё next to Е/е. Results are <0, 0, >0.
int AnsiCompareText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Byte-wise, a-z folded.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// Remove characters <= ' ' from both ends / the start / the end.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Position of sub in s, 1-based; 0 when absent (as the platform's Pos).
std::size_t Pos(std::string_view sub, std::string_view s);
// Up to count characters from the 1-based index; empty when out of range.
std::string Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count);

// The text with a quote character at both ends and every inner one doubled.
std::string QuotedStr(std::string_view s, char quote = '\'');
