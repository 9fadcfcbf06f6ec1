/*
 * Checks the text that Format makes from a pattern and its arguments, and FloatToStr from a number
 * alone. Most floating-point cases pass settings built by Dot(), so that separators and currency
 * signs are fixed by the test; one case relies on the defaults instead. Malformed patterns,
 * missing arguments and arguments of the wrong type have to raise EConvertError.
 */
#include "platform/core/Format.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/FloatText.h"

namespace {
// Sets just the fields the expected texts depend on and leaves the rest at their defaults. With
// these, -5.5 as currency reads "-$5.50".
TFormatSettings Dot() {
    TFormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    s.CurrencyString = "$";
    s.CurrencyFormat = 0;
    s.NegCurrFormat = 1;
    return s;
}
} // namespace

TEST(Format, IntegersTextsAndWidths) {
    EXPECT_EQ(Format("Unknown SQL Data type (%d).", {452}), "Unknown SQL Data type (452).");
    EXPECT_EQ(Format("%s: %s", {"a", std::string("b")}), "a: b");
    EXPECT_EQ(Format("(Windows error %d [$%.8x])", {5, 5}), "(Windows error 5 [$00000005])");
    // The width pads with blanks, on the right after a "-", while the precision pads an integer
    // with zeros: 7 becomes "007".
    EXPECT_EQ(Format("[%5d|%-5d|%.3d]", {42, 42, 7}), "[   42|42   |007]");
    // The argument's own size decides: an int of -1 gives 8 digits, a long long 16.
    EXPECT_EQ(Format("%x", {-1}), "FFFFFFFF");
    EXPECT_EQ(Format("%x", {-1LL}), "FFFFFFFFFFFFFFFF");
    // The precision cuts "abc" to "ab", "%%" is a plain percent sign, and "1:" and "0:" pick
    // arguments by index, so "d" comes before "abc".
    EXPECT_EQ(Format("%.2s|%%|%1:s%0:s", {"abc", "d"}), "ab|%|dabc");
    // The "*" takes its width from the arguments, so 4 is the width and 1 the value.
    EXPECT_EQ(Format("%*d", {4, 1}), "   1");
}

TEST(Format, BadSpecifiersAndArgumentsRaise) {
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%s %s", {"one"}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    EXPECT_THROW(Format("%", {1}), EConvertError);
}

TEST(Format, FloatsUseTheLocaleSeparatorAndRoundHalfAway) {
    EXPECT_EQ(Format("%.2f", {1234.5}), "1234,50");  // Russian defaults
    TFormatSettings dot = Dot();
    struct Case {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"%.2f", 0.125, "0.13"},          {"%.2f", 2.675, "2.67"},  // 2.675 is 2.67499.. in binary
        {"%.0f", 0.5, "1"},               {"%.2f", -0.001, "0.00"},
        {"%.1f", 9.96, "10.0"},           {"%f", 3.0, "3.00"},
        {"%n", 1234567.891, "1,234,567.89"},
        {"%e", 1.5, "1.50000000000000E+000"},
        {"%.3e", -12345.0, "-1.23E+004"},
        {"%g", 0.1, "0.1"},               {"%g", 1e20, "1E020"},
        {"%g", 123456789012345678.0, "1.23456789012346E017"},
        {"%m", -5.5, "-$5.50"},
    };
    // In "%.3e" the precision counts significant digits, hence 1.23. 9.96 rounds up into a new
    // digit, and -0.001 loses its sign once it has rounded to zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Format(c.format, {c.value}, dot), c.expected) << c.value;
    }
}

TEST(FloatText, GeneralFormat) {
    TFormatSettings dot = Dot();
    EXPECT_EQ(FloatToStr(0, dot), "0");
    EXPECT_EQ(FloatToStr(1.0 / 3, dot), "0.333333333333333");
    EXPECT_EQ(FloatToStr(100, dot), "100");
    // The change to an exponent lies between 0.0001 and 0.00001 for small numbers; 1e15 already
    // has one.
    EXPECT_EQ(FloatToStr(1e-5, dot), "1E-5");
    EXPECT_EQ(FloatToStr(0.0001, dot), "0.0001");
    EXPECT_EQ(FloatToStr(-2.5, dot), "-2.5");
    EXPECT_EQ(FloatToStr(1e15, dot), "1E15");
}
