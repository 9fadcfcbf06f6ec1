// Integer, floating and currency text, and FormatFloat's picture formats.
#include "platform/core/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "tests/support/ErrorChecks.h"

namespace {
// Fixes both separators, so the expected texts hold whatever the process-wide settings are. Calls
// made without it check those settings instead.
TFormatSettings Dot() {
    TFormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
}

} // namespace

TEST(IntegerText, IntToStrAndIntToHex) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The digit count is a minimum: eight significant digits are not cut to two.
    EXPECT_EQ(IntToHex(0x1234ABCD, 2), "1234ABCD");
    // A negative int is shown in 32-bit two's complement, while the 64-bit overload below gives
    // sixteen digits for the same -1.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
    EXPECT_EQ(IntToHex(std::int64_t{-1}, 1), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(IntToHex(std::int64_t{0}, 0), "0");
}

// Leading blanks, a sign and the hex prefixes $ and 0x are taken, but trailing blanks are not. Hex
// digits may fill all 32 bits, so $FFFFFFFF becomes -1, while decimal 2147483648 is out of range.
TEST(IntegerText, StrToIntAcceptsThePlatformsForms) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {{"123", 123},
                 {"  -45", -45},
                 {"+7", 7},
                 {"$FF", 255},
                 {"0x1f", 31},
                 {"-$10", -16},
                 {"$FFFFFFFF", -1},
                 {"2147483647", 2147483647},
                 {"-2147483648", std::numeric_limits<std::int32_t>::min()},
                 {"007", 7}};
    for (const Case& c : cases) {
        std::int32_t v = 0;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* bad : {"2147483648", "-2147483649", "", " ", "12 ", "1.5", "abc", "-", "$",
                            "$100000000", "1e3"}) {
        // A start value that none of the texts spells shows that a failed parse leaves the output
        // untouched.
        std::int32_t v = 99;
        EXPECT_FALSE(TryStrToInt(bad, v)) << bad;
        EXPECT_EQ(v, 99) << bad;
        EXPECT_EQ(StrToIntDef(bad, -3), -3);
    }
    EXPECT_EQ(ConvertErrorText([] { StrToInt("abc"); }), "'abc' is not a valid integer value");
}

TEST(IntegerText, StrToInt64KeepsAllSixtyFourBits) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    // This is 2 to the power 32, which a 32-bit intermediate would turn into 0.
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    EXPECT_EQ(ConvertErrorText([] { StrToInt64("9223372036854775808"); }),
              "'9223372036854775808' is not a valid integer value");
    EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

// Unlike the integer parser, this one takes blanks on both sides. Digits may be missing before or
// after the separator but not on both sides, and an exponent needs digits of its own. Grouped
// digits such as "1 000" are refused.
TEST(FloatText, StrToFloatUsesTheSettingsSeparator) {
    struct Case {
        const char* text;
        Extended value;
    } cases[] = {{"1,5", 1.5L}, {" -2,25 ", -2.25L},
                 {"1E3", 1000}, {"1,5e-2", 0.015L},
                 {",5", 0.5L},  {"5,", 5},
                 {"+0", 0},     {"123456789012345678", 123456789012345678.0L},
                 {"0,1", 0.1L}};
    for (const Case& c : cases) {
        Extended v = 0;
        EXPECT_TRUE(TryStrToFloat(c.text, v)) << c.text;
        // Compared exactly, so 0,1 has to parse at Extended precision; a double widened afterwards
        // would not equal 0.1L.
        EXPECT_EQ(v, c.value) << c.text;
    }
    for (const char* bad : {"1.5", "", " ", ",", "1,5,", "e3", "1e", "1e+", "1 000", "abc",
                            "1e5000", "--1", "0x10"}) {
        Extended v = 7;
        EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    }
    double d = 0;
    EXPECT_FALSE(TryStrToFloat("1e400", d)); // fits Extended, not double
    EXPECT_TRUE(TryStrToFloat("1.5", d, Dot()));
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(ConvertErrorText([] { StrToFloat("1.5"); }),
              "'1.5' is not a valid floating point value");
    EXPECT_EQ(StrToFloatDef("x", 2.5L), 2.5L);
}

TEST(FloatText, ShortestTextsRoundTrip) {
    // The 15-digit general text reads back to the same double for these values.
    for (double v :
         {0.1, 123.456, -1e-7, 2.5e-300, 1.7976931348623157e308 / 1e10, 4503599627370497.0}) {
        Extended back = StrToFloat(FloatToStr(v, Dot()), Dot());
        // The tolerance grows with the value: 4503599627370497 has 16 digits, so a 15-digit text
        // is off by 3, where about 45 is allowed.
        EXPECT_NEAR(static_cast<double>(back), v, std::fabs(v) * 1e-14) << v;
    }
}

// Semicolons split a format into sections for positive, negative and zero values. An empty section
// falls back on the first, with a minus sign for negatives: "#,##0.00;;Zero" prints -1234 as
// -1,234.00 and 0 as Zero. A # place prints nothing for an unneeded zero, so "#.##" gives ".5" for
// 0.5 and an empty text for 0.
TEST(FormatFloat, ThePlatformsPictureTable) {
    // The platform's documented table: 1234, -1234, 0.5 and 0 in each format.
    struct Case {
        const char* format;
        const char* texts[4];
    } cases[] = {
        {"", {"1234", "-1234", "0.5", "0"}},
        {"0", {"1234", "-1234", "1", "0"}},
        {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
        {"#.##", {"1234", "-1234", ".5", ""}},
        {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
        {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
        {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
        {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
        {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
    };
    // The order has to match the columns of texts, since k indexes both arrays.
    const double values[4] = {1234, -1234, 0.5, 0};
    for (const Case& c : cases) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(FormatFloat(c.format, values[k], Dot()), c.texts[k])
                << "'" << c.format << "' " << values[k];
        }
    }
}

// A literal between digit places splits the number there, so 0-00 turns 123 into 1-23. Integer
// digits beyond the places are kept: .00 prints 12.5 as 12.50. In exponent form the integer places
// are all used, so 00.00E+00 takes 12345 as 12.345 times 1000 and rounds the tie up to 12.35E+03.
// A value that rounds to zero loses its minus sign.
TEST(FormatFloat, RoundingLiteralsAndPlaces) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 0.125, "0.13"}, // half away from zero
        {"0.00", 2.675, "2.67"}, // 2.67499999... in binary
        {"0.00", -0.125, "-0.13"},
        {"0.0", -0.04, "0.0"}, // no negative zero
        {"0", -0.4, "0"},
        {"0", 0.5, "1"},
        {"0.0", 9.96, "10.0"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", 999, "999"},
        {"0", 1e20, "100000000000000000000"},
        {"00000", 42, "00042"},
        {"#", 0.4, ""},
        {".00", 12.5, "12.50"},
        {"0.##", 1, "1"},
        {"0.0#", 1.25, "1.25"},
        {"0.0#", 1.2, "1.2"},
        {"0-00", 123, "1-23"},
        {"0-00", 5, "0-05"},
        {"\"$\"#,##0.00", -5, "-$5.00"},
        {"0.00 'kg'", 2, "2.00 kg"},
        {"0;\"a;b\"0", -5, "a;b5"},
        {"0;-0;\"nil\"", 0, "nil"},
        {"0;;", -3, "-3"},
        {"00.00E+00", 12345, "12.35E+03"},
        {"0E-0", 0.001234, "1E-3"},
        {"0.0e+000", -12345678, "-1.2e+007"},
        {"0.0E+0 x", 5, "5.0E+0 x"},
        {"0.00", std::nan(""), "NAN"},
        {"0.00", -HUGE_VAL, "-INF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFloat(c.format, c.value, Dot()), c.text) << c.format << " " << c.value;
    }
    // The process-wide Russian settings: comma and no-break space.
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1\xA0"
                                               "234,50");
}

TEST(CurrencyText, ExactDigits) {
    // The largest raw value has 19 significant digits, more than a double can hold, so going
    // through a double would spoil the last ones.
    Currency max = Currency::FromRaw(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(FormatCurr("0.0000", max, Dot()), "922337203685477.5807");
    EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(12345), Dot()), "1.23");
    // Raw units are ten-thousandths: 12345 is 1.2345 and goes down to 1.23, while 12350 is the tie
    // 1.2350 and goes up to 1.24.
    EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(12350), Dot()), "1.24");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(12345678)), "1234,5678");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), "-0,0001");
    // Zeros at the end of the fraction are dropped, and the separator with them when nothing
    // follows it.
    EXPECT_EQ(CurrToStr(Currency::FromRaw(50000)), "5");
    EXPECT_EQ(CurrToStr(max, Dot()), "922337203685477.5807");
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345000), TFloatFormat::ffFixed, 2), "1234,50");
    // The expected text is written in UTF-8 and converted, because the formatter returns
    // single-byte text in which the no-break space is one byte.
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(12345000), TFloatFormat::ffCurrency, 2),
              Utf8ToAnsi("1\u00A0234,50 р."));
}

// Ties are judged in raw units: 1,23455 is 12345.5 and goes up to the even 12346, while 1,23445 is
// 12344.5 and goes down to 12344. The exponent is applied before rounding, so 12,5E-1 is 1.25, or
// 12500 raw.
TEST(CurrencyText, StrToCurrRoundsTheFifthPlaceToEven) {
    struct Case {
        const char* text;
        std::int64_t raw;
    } cases[] = {{"1,23456", 12346},
                 {"1,23455", 12346},
                 {"1,23445", 12344},
                 {"-0,00005", 0},
                 {"-0,00015", -2},
                 {"1e2", 1000000},
                 {"0,000049999", 0},
                 {"922337203685477,5807", std::numeric_limits<std::int64_t>::max()},
                 {"-922337203685477,5808", std::numeric_limits<std::int64_t>::min()},
                 {"12,5E-1", 12500}};
    for (const Case& c : cases) {
        Currency v;
        EXPECT_TRUE(TryStrToCurr(c.text, v)) << c.text;
        EXPECT_EQ(v.Raw(), c.raw) << c.text;
    }
    Currency v;
    // One raw unit above the largest value; the same digits are valid with a minus sign, as the
    // table shows.
    EXPECT_FALSE(TryStrToCurr("922337203685477,5808", v));
    // Scaled by 10000 this is 1e19, above the int64 limit of about 9.22e18.
    EXPECT_FALSE(TryStrToCurr("1e15", v));
    EXPECT_EQ(ConvertErrorText([] { StrToCurr("1.5"); }),
              "'1.5' is not a valid floating point value");
}
