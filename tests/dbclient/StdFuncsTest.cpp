/*
 * Checks component names, number rounding, scaled integers, BCD values, number formatting and time
 * stamps against literal results, mostly from tables of cases at ties, sign changes and the ends
 * of the 64-bit range. Two ways of rounding must be kept apart: RoundToDecimals and StrToComp
 * settle ties to the even neighbour, FormatExtendedScaled away from zero. Calls that take no
 * separator or settings are expected to use a decimal comma, so the results depend on the current
 * format settings.
 */
#include "dbclient/StdFuncs.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

TEST(FullComponentName, JoinsNamedOwnersOutermostFirst) {
    TComponent application;
    auto* form = new TComponent(&application);
    form->SetName("F1");
    auto* query = new TComponent(form);
    query->SetName("Q1");
    EXPECT_EQ(FullComponentName(query), "F1.Q1"); // the unnamed application is skipped
    EXPECT_EQ(FullComponentName(nullptr), "");
    TComponent unnamed;
    EXPECT_EQ(FullComponentName(&unnamed), "");
}

TEST(StdFuncsNumbers, PowersDigitsAndRounding) {
    EXPECT_EQ(PowerOfTen(0), 1.0L);
    EXPECT_EQ(PowerOfTen(18), 1e18L);
    EXPECT_EQ(PowerOfTen(-2), 1.0L / 100);
    EXPECT_EQ(kPowersOfTen[18], 1000000000000000000LL);
    // Digits before the decimal point are counted without the sign, so 0.5 has none and -999.9 has
    // three. The count stops at 19, as -1e30 shows. Eighteen nines need the long double literal:
    // as a double the value would become 1e18 and have 19 digits.
    struct Digits {
        Extended value;
        int digits;
    } digits[] = {{0.5L, 0},
                  {100, 3},
                  {-999.9L, 3},
                  {1, 1},
                  {9, 1},
                  {10, 2},
                  {999999999999999999.0L, 18},
                  {1e18L, 19},
                  {-1e30L, 19}};
    for (const Digits& d : digits) {
        EXPECT_EQ(NumDigits(d.value), d.digits) << static_cast<double>(d.value);
    }
    // The fraction is rounded with ties to even (the values are exact in binary).
    EXPECT_EQ(RoundToDecimals(2, 2.125L), 2.12L);
    // 2.375 becomes 237.5 and goes up to the even 238, whereas 2.125 becomes 212.5 and goes down
    // to 212.
    EXPECT_EQ(RoundToDecimals(2, 2.375L), 2.38L);
    EXPECT_EQ(RoundToDecimals(2, -2.125L), -2.12L);
    EXPECT_EQ(RoundToDecimals(0, 2.5L), 2.0L);
    EXPECT_EQ(RoundToDecimals(1, 7.25L), 7.2L);
    EXPECT_EQ(MinInt(3, -4), -4);
    EXPECT_EQ(Sign(-0.5L), -1);
    EXPECT_EQ(Sign(0), 0);
    EXPECT_EQ(Sign(7), 1);
}

TEST(StdFuncsNumbers, ExactTextOfScaledIntegers) {
    EXPECT_EQ(Int64ToStrExact(1000000000000000000LL), "1000000000000000000");
    EXPECT_EQ(Int64ToStrExact(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
    // The smallest 64-bit value has no positive counterpart in the type, so its digits cannot be
    // obtained by negating it first.
    EXPECT_EQ(Int64ToStrExact(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    // The separator goes places digits from the right, missing digits are filled with zeros and
    // trailing zeros are dropped. So 1500 with 3 places is 1.500 and prints "1.5", while -5 with 2
    // places prints "-0.05". A negative places acts as 0.
    struct Case {
        int places;
        std::int64_t value;
        const char* text;
    } cases[] = {{2, 12345, "123.45"},
                 {3, 1500, "1.5"},
                 {2, 200, "2"},
                 {3, 5, "0.005"},
                 {2, -5, "-0.05"},
                 {0, 0, "0"},
                 {4, 0, "0"},
                 {0, 123, "123"},
                 {-2, 123, "123"},
                 {2, -12300, "-123"},
                 {18, std::numeric_limits<std::int64_t>::min(), "-9.223372036854775808"},
                 {19, std::numeric_limits<std::int64_t>::max(), "0.9223372036854775807"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ScaledInt64ToStr(c.places, '.', c.value), c.text) << c.value << "/" << c.places;
    }
    EXPECT_EQ(ScaledInt64ToStr(2, ',', -5), "-0,05");
}

TEST(StdFuncsNumbers, ScaledIntegersThroughBcd) {
    TBcd bcd;
    // A TBcd is an integer with a number of decimals, so 12345 with 2 of them stands for 123.45.
    ASSERT_TRUE(ScaledInt64ToBCD(2, bcd, 12345));
    std::int64_t value = 0;
    int places = 0;
    ASSERT_TRUE(BCDToScaledInt64(bcd, value, places));
    EXPECT_EQ(value, 12345);
    EXPECT_EQ(places, 2);
    // BCDToStr follows the current settings' decimal separator, while BCDToStrPoint writes a
    // point.
    EXPECT_EQ(BCDToStr(bcd), "123,45");
    EXPECT_EQ(BCDToStrPoint(bcd), "123.45");
    Extended x = 0;
    ASSERT_TRUE(BCDToExtended(bcd, x));
    EXPECT_EQ(x, 123.45L);

    // All 64 bits survive the round trip.
    ASSERT_TRUE(ScaledInt64ToBCD(4, bcd, std::numeric_limits<std::int64_t>::min()));
    ASSERT_TRUE(BCDToScaledInt64(bcd, value, places));
    EXPECT_EQ(value, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(BCDToStrPoint(bcd), "-922337203685477.5808");

    // Unlike ScaledInt64ToStr, which accepts both of these scales, the BCD conversion reports them
    // by returning false.
    EXPECT_FALSE(ScaledInt64ToBCD(19, bcd, 1));
    EXPECT_FALSE(ScaledInt64ToBCD(-1, bcd, 1));
    EXPECT_EQ(BCDToStr(TBcd{1, 40}), "");

    // The scales are levelled before comparing: 1.50 equals 1.5.
    EXPECT_EQ(CompareBCD(TBcd{150, 2}, TBcd{15, 1}), 0);
    EXPECT_EQ(CompareBCD(TBcd{-1, 2}, TBcd{0, 0}), -1);
    // These two neighbours become the same number as a double, so the comparison must not go
    // through one.
    EXPECT_EQ(CompareBCD(TBcd{999999999999999999, 0}, TBcd{999999999999999998, 0}), 1);
}

TEST(StdFuncsNumbers, StrToComp) {
    EXPECT_EQ(StrToComp("123,6"), 124);
    EXPECT_EQ(StrToComp("2,5"), 2);
    EXPECT_EQ(StrToComp("-2,5"), -2);
    EXPECT_EQ(StrToComp(" 1E3 "), 1000);
    EXPECT_EQ(StrToComp("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(StrToComp("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    // "1.5" fails because the point is not the decimal separator in force here, and the last text
    // is one above the 64-bit maximum.
    for (const char* bad : {"abc", "", "1.5", "1e19", "9223372036854775808"}) {
        try {
            StrToComp(bad);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid comp value");
        }
    }
}

TEST(StdFuncsNumbers, FormatExtendedScaled) {
    // Explicit settings keep the table independent of the current ones; the check after the loop
    // leaves them out on purpose.
    TFormatSettings dot;
    dot.DecimalSeparator = '.';
    dot.ThousandSeparator = ',';
    // The value is taken at scale decimals before the mask is applied. That is why -0.001 at scale
    // 2 becomes a plain zero and uses the positive section, not the one in brackets.
    struct Case {
        const char* mask;
        int scale;
        Extended value;
        const char* text;
    } cases[] = {
        {"#,##0.00", 2, 1234.5L, "1,234.50"},
        {"0.00", 2, 123456789012.34L, "123456789012.34"},
        {"0.00##", 4, 1.5L, "1.50"},
        {"0.00##", 4, 1.2345L, "1.2345"},
        {"0.0000", 2, 1.5L, "1.5000"},
        {"0.00;(0.00)", 2, -1.5L, "(1.50)"},
        {"0.00; ", 2, -1.5L, "-1.50"}, // a blank negative section counts as missing
        {"0.00;(0.00);nil", 2, 0, "nil"},
        {"0.00", 2, 0, "0.00"},
        {"#.##", 2, 0.5L, ".5"},
        {"0.00E+00", 2, 1234.5L, "1.23E+03"},
        {"0.00 'kg'", 3, 2.5L, "2.50 kg"},
        // Values in (-1, 0) keep their sign.
        {"0.00", 2, -0.5L, "-0.50"},
        {"#,##0.00", 4, -0.0625L, "-0.06"},
        // Rounding carries into the integer part.
        {"0.00", 2, 1.996L, "2.00"},
        {"0.00", 4, 1.9996L, "2.00"},
        {"0.00", 4, -9.9999L, "-10.00"},
        {"0", 2, 2.7L, "3"},
        // Rounding as FormatFloat: half away from zero.
        {"0.00", 3, 0.125L, "0.13"},
        {"0.00", 3, 1.005, "1.01"}, // 1.00499.. in binary, exactly 1.005 at scale 3
        {"0.00", 3, -0.125L, "-0.13"},
        // A value that rounds to zero at its scale has no sign.
        {"0.00;(0.00)", 2, -0.001L, "0.00"},
        {"0.00", 2, -0.004L, "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatExtendedScaled(c.mask, c.scale, c.value, dot), c.text)
            << c.mask << " " << c.scale << " " << static_cast<double>(c.value);
    }
    // The literal is split because a hexadecimal escape takes in all hex digits that follow, and
    // "\xA0234" would be read as one character.
    EXPECT_EQ(FormatExtendedScaled("#,##0.00", 2, -1234.5L), "-1\xA0"
                                                             "234,50");
}

TEST(StdFuncsDates, TimeStampsWithoutADate) {
    TTimeStamp halfDay = MakeTimeStamp(0, kMSecsPerDay / 2);
    EXPECT_EQ(TimeStampToDateTimeEx(halfDay), -693594.5);
    EXPECT_EQ(TimeStampToMSecsEx(halfDay), kMSecsPerDay / 2);
    // Day 1 adds a full 86400000 ms to the 1000 given, while day 0 above adds nothing.
    EXPECT_EQ(TimeStampToMSecsEx(MakeTimeStamp(1, 1000)), 86401000);
    // kDateDelta is the day on which TDateTime is 0, so only the quarter day remains.
    EXPECT_EQ(TimeStampToDateTimeEx(MakeTimeStamp(kDateDelta, kMSecsPerDay / 4)), 0.25);
    EXPECT_THROW(TimeStampToDateTimeEx(MakeTimeStamp(-1, 0)), EConvertError);
    // The time part must stay below a full day; kMSecsPerDay itself is already refused.
    EXPECT_THROW(TimeStampToMSecsEx(MakeTimeStamp(5, kMSecsPerDay)), EConvertError);
}
