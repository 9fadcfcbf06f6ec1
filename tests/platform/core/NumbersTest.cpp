// Rounding, Currency and BCD values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Bcd.h"
#include "platform/core/Currency.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Rounding.h"

namespace {
TFormatSettings Dot() {
    TFormatSettings s;
    s.DecimalSeparator = '.';
    return s;
}

// One raw unit is a ten-thousandth, so Raw(15000) is 1.5. Building values this way keeps floating
// point out of the expected results.
Currency Raw(std::int64_t raw) {
    return Currency::FromRaw(raw);
}
} // namespace

// Only an exact half looks at its neighbours: 1.5 and 2.5 both give 2, but 2.5001 gives 3. The
// last case is 2^53 + 1, the first whole number a double cannot hold, so the value has to stay
// Extended all the way.
TEST(Rounding, RoundGoesToTheEvenNeighbourOnTies) {
    struct Case {
        Extended value;
        std::int64_t expected;
    } cases[] = {{2.5L, 2},
                 {3.5L, 4},
                 {-2.5L, -2},
                 {-3.5L, -4},
                 {0.5L, 0},
                 {1.5L, 2},
                 {2.4999L, 2},
                 {2.5001L, 3},
                 {-0.4L, 0},
                 {-0.6L, -1},
                 {9007199254740993.0L, 9007199254740993}};
    for (const Case& c : cases) {
        EXPECT_EQ(Round(c.value), c.expected) << static_cast<double>(c.value);
    }
    // The int64 range is lopsided: -2^63 fits and 2^63 does not, so the two limits need different
    // checks.
    EXPECT_EQ(Round(-9223372036854775808.0L), std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(Round(9223372036854775808.0L), EInvalidOp);
    EXPECT_THROW(Round(std::nan("")), EInvalidOp);
    EXPECT_THROW(Trunc(1e30L), EInvalidOp);
}

// All three cut toward zero, so Int and Frac add up to the value again: -2.25 is -2 plus -0.25.
TEST(Rounding, TruncIntAndFracKeepTheSign) {
    EXPECT_EQ(Trunc(-2.7L), -2);
    EXPECT_EQ(Trunc(2.7L), 2);
    EXPECT_EQ(Int(-2.7L), -2.0L);
    EXPECT_EQ(Frac(-2.25L), -0.25L);
    EXPECT_EQ(Frac(3.75L), 0.75L);
}

TEST(Currency, SumsAreExactAndProductsRoundToEven) {
    EXPECT_EQ(Raw(1000) + Raw(2000), Raw(3000)); // 0.1 + 0.2 is exactly 0.3
    EXPECT_EQ(Raw(3000) - Raw(5000), Raw(-2000));
    EXPECT_EQ(Raw(15000) * Raw(15000), Raw(22500)); // 1.5 * 1.5
    EXPECT_EQ(Raw(1) * Raw(5000), Raw(0));          // 0.00005 -> even 0
    EXPECT_EQ(Raw(3) * Raw(5000), Raw(2));          // 0.00015 -> even 0.0002
    EXPECT_EQ(Raw(-3) * Raw(5000), Raw(-2));
    EXPECT_EQ(Raw(10000) / Raw(30000), Raw(3333));
    EXPECT_EQ(Raw(20000) / Raw(30000), Raw(6667));
    EXPECT_EQ(Raw(20000) / Raw(-30000), Raw(-6667));
    EXPECT_EQ(-Raw(5), Raw(-5));
    EXPECT_LT(Raw(-1), Raw(0));
    EXPECT_EQ(Currency::FromInt64(-12), Raw(-120000));
    EXPECT_EQ(Raw(25000).ToDouble(), 2.5);
}

TEST(Currency, OverflowAndDivisionByZeroRaise) {
    Currency max = Raw(std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(max + Raw(1), EOverflow);
    EXPECT_THROW(max * Raw(20000), EOverflow);
    // The smallest int64 has no positive counterpart, so even a negation can overflow.
    EXPECT_THROW(-Raw(std::numeric_limits<std::int64_t>::min()), EOverflow);
    // Times 10000 this is 9223372036854780000, just past the largest raw value.
    EXPECT_THROW(Currency::FromInt64(922337203685478), EOverflow);
    EXPECT_THROW(Raw(1) / Raw(0), EZeroDivide);
    // The dividend picks the exception: zero over zero is an invalid operation, anything else over
    // zero a zero divide.
    EXPECT_THROW(Raw(0) / Raw(0), EInvalidOp);
}

// Out-of-range values and NaN make the Try form return false and the plain form raise
// EConvertError, unlike Round, which raises EInvalidOp.
TEST(Currency, FromFloatRoundsToFourPlaces) {
    EXPECT_EQ(FloatToCurr(1.23456), Raw(12346));
    EXPECT_EQ(FloatToCurr(-1.23454), Raw(-12345));
    EXPECT_EQ(FloatToCurr(922337203685477.0L), Raw(9223372036854770000));
    Currency c;
    EXPECT_FALSE(TryFloatToCurr(1e20L, c));
    EXPECT_FALSE(TryFloatToCurr(std::nan(""), c));
    EXPECT_THROW(FloatToCurr(1e20L), EConvertError);
}

// A TBcd stands for Value divided by ten to the power Scale. The last two arguments of CurrToBCD
// are the precision, which limits the number of digits, and the scale to round to.
TEST(Bcd, CurrencyConversionsRoundToEvenAndCheckTheRange) {
    TBcd bcd;
    ASSERT_TRUE(CurrToBCD(Raw(123400), bcd, 32, 2)); // 12.34
    EXPECT_EQ(bcd.Value, 1234);
    EXPECT_EQ(bcd.Scale, 2);
    ASSERT_TRUE(CurrToBCD(Raw(12350), bcd, 32, 2)); // 1.235 -> 1.24 (a tie, 123 is odd)
    EXPECT_EQ(bcd.Value, 124);
    ASSERT_TRUE(CurrToBCD(Raw(12250), bcd, 32, 2)); // 1.225 -> 1.22
    EXPECT_EQ(bcd.Value, 122);
    ASSERT_TRUE(CurrToBCD(Raw(12349), bcd, 32, 2));
    EXPECT_EQ(bcd.Value, 123);
    // With the default arguments the scale is four, the same as Currency's, so the raw value
    // passes through unchanged.
    ASSERT_TRUE(CurrToBCD(Raw(-12345), bcd));
    EXPECT_EQ(bcd.Value, -12345);
    EXPECT_EQ(bcd.Scale, 4);
    EXPECT_FALSE(CurrToBCD(Raw(123400), bcd, 3, 2)); // 4 digits do not fit precision 3

    Currency c;
    ASSERT_TRUE(BCDToCurr(TBcd{12345, 5}, c)); // 0.12345 -> 0.1234 (tie to even)
    EXPECT_EQ(c, Raw(1234));
    ASSERT_TRUE(BCDToCurr(TBcd{-7, 0}, c));
    EXPECT_EQ(c, Raw(-70000));
    EXPECT_FALSE(BCDToCurr(TBcd{999999999999999999, 0}, c));
    // A scale of 19 is refused, although the value itself would round to zero.
    EXPECT_FALSE(BCDToCurr(TBcd{1, 19}, c));
}

// The second argument of BcdToScaled is the wanted number of decimals: 123.50 at scale 0 is a tie
// and gives 124, 1.5 at scale 3 gives 1500, and 100000 at scale 15 would be 1e20, too large for
// int64.
TEST(Bcd, ScaledValuesComparisonAndFloat) {
    std::int64_t v = 0;
    ASSERT_TRUE(BcdToScaled(TBcd{12345, 2}, 0, v));
    EXPECT_EQ(v, 123);
    ASSERT_TRUE(BcdToScaled(TBcd{12350, 2}, 0, v));
    EXPECT_EQ(v, 124);
    ASSERT_TRUE(BcdToScaled(TBcd{-12250, 2}, 0, v));
    EXPECT_EQ(v, -122);
    ASSERT_TRUE(BcdToScaled(TBcd{15, 1}, 3, v));
    EXPECT_EQ(v, 1500);
    EXPECT_FALSE(BcdToScaled(TBcd{100000, 0}, 15, v));

    EXPECT_EQ(BcdCompare(TBcd{150, 2}, TBcd{15, 1}), 0);
    EXPECT_EQ(BcdCompare(TBcd{-1, 0}, TBcd{0, 0}), -1);
    EXPECT_EQ(BcdCompare(TBcd{1, 18}, TBcd{0, 0}), 1);
    // Bringing both to scale 18 would take the first to about 1e36, so the comparison cannot rest
    // on plain 64-bit scaling.
    EXPECT_EQ(BcdCompare(TBcd{999999999999999999, 0}, TBcd{999999999999999999, 18}), 1);
    EXPECT_EQ(BcdToDouble(TBcd{12345, 2}), 123.45L);
}

// Only zeros of the fraction are trimmed: 1500 at scale 3 is "1,5", but 1000 at scale 0 stays
// whole. The smallest int64 is written as a subtraction because its digits alone do not fit the
// type.
TEST(Bcd, Text) {
    struct Case {
        TBcd bcd;
        const char* text;
    } cases[] = {{{-5, 2}, "-0,05"},  {{1500, 3}, "1,5"},
                 {{0, 3}, "0"},       {{12345, 0}, "12345"},
                 {{1000, 0}, "1000"}, {{-9223372036854775807 - 1, 18}, "-9,223372036854775808"}};
    for (const Case& c : cases) {
        EXPECT_EQ(BcdToStr(c.bcd), c.text);
    }
    EXPECT_EQ(BcdToStr(TBcd{125, 1}, Dot()), "12.5");

    TBcd bcd;
    ASSERT_TRUE(TryStrToBcd("  -12,50 ", bcd));
    EXPECT_EQ(bcd.Value, -125);
    EXPECT_EQ(bcd.Scale, 1);
    // Leading zeros do not count toward the limit of 18 digits. The 19-digit text among the bad
    // ones is refused although it would fit int64.
    ASSERT_TRUE(TryStrToBcd("000123456789012345678", bcd));
    EXPECT_EQ(bcd.Value, 123456789012345678);
    ASSERT_TRUE(TryStrToBcd("1.5", bcd, Dot()));
    EXPECT_EQ(bcd.Value, 15);
    for (const char* bad : {"1.5", "", " ", "-", "abc", "1,2,3", "1234567890123456789", "1e5"}) {
        EXPECT_FALSE(TryStrToBcd(bad, bcd)) << bad;
    }
    try {
        StrToBcd("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x1' is not a valid BCD value");
    }
}
