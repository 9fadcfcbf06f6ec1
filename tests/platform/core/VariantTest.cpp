// Variant kinds, conversions, comparison, arithmetic and variant arrays.
#include "platform/core/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/VariantArray.h"
#include "tests/support/ErrorChecks.h"

namespace {

// Kind and text together, so a table can say exactly what a result is.
std::string Describe(const Variant& v) {
    // The kind number comes first because the text alone is ambiguous: Null and Empty both print
    // as nothing, but give "1:" and "0:". An Integer 5 is "3:5" and a Double 5 is "5:5".
    return std::to_string(v.VarType()) + ":" + VarToStr(v);
}

// Day number 38384 at midnight. With no time of day, it prints as 01.02.2005 alone.
const Variant kDate = VarFromDateTime(EncodeDate(2005, 2, 1));

} // namespace

// The C++ type of the argument chooses the kind, not the size of the value: 1LL stays Int64
// although it would fit in an Integer. Long double has no kind of its own and becomes Double, and
// a single character becomes a string. An array's kind is the varArray flag combined with the kind
// of its elements.
TEST(Variant, ConstructorsChooseTheKind) {
    struct Case {
        Variant value;
        TVarType type;
    } cases[] = {{Variant(), varEmpty},
                 {Null(), varNull},
                 {true, varBoolean},
                 {std::int8_t{-5}, varShortInt},
                 {std::uint8_t{200}, varByte},
                 {std::int16_t{-300}, varSmallint},
                 {std::uint16_t{60000}, varWord},
                 {42, varInteger},
                 {4000000000u, varLongWord},
                 {std::int64_t{1} << 40, varInt64},
                 {1LL, varInt64},
                 {1.5f, varSingle},
                 {1.5, varDouble},
                 {1.5L, varDouble},
                 {Currency::FromRaw(15000), varCurrency},
                 {kDate, varDate},
                 {'x', varString},
                 {"text", varString},
                 {std::string("text"), varString},
                 {std::string_view("text"), varString},
                 {VarArrayOf({1, 2}), varArray | varVariant}};
    for (const Case& c : cases) {
        EXPECT_EQ(VarType(c.value), c.type) << Describe(c.value);
    }
    EXPECT_TRUE(VarIsEmpty(Unassigned()));
    EXPECT_TRUE(VarIsNull(Null()));
    // An array without elements is still an array, not Empty.
    EXPECT_TRUE(VarIsArray(VarArrayOf({})));
    EXPECT_TRUE(VarIsStr(VarAsType("a", varOleStr)));
    EXPECT_TRUE(VarIsOrdinal(true));
    // Currency counts as a float here although it is built from a whole number of ten-thousandths.
    EXPECT_TRUE(VarIsFloat(Currency()));
    // Dates and numeric text can both be converted to numbers, but that does not make them numeric
    // kinds. The test looks at the kind, not at whether a conversion would succeed.
    EXPECT_FALSE(VarIsNumeric(kDate));
    EXPECT_FALSE(VarIsNumeric("1"));
}

TEST(Variant, ConversionsBetweenKinds) {
    struct Case {
        Variant value;
        TVarType to;
        const char* expected; // kind:text
    } cases[] = {
        {Variant(), varInteger, "3:0"},
        {Variant(), varString, "256:"},
        {Variant(), varBoolean, "11:False"},
        {true, varInteger, "3:-1"},
        {false, varDouble, "5:0"},
        {2.5, varInteger, "3:2"}, // ties go to even
        {3.5, varInteger, "3:4"},
        {-2.5, varSmallint, "2:-2"},
        {2.5, varBoolean, "11:True"},
        {0.0, varBoolean, "11:False"},
        {"  12", varInteger, "3:12"},
        {"$1F", varByte, "17:31"},
        {"2,5", varInteger, "3:2"}, // text that is a number with a fraction
        {"1,5", varDouble, "5:1,5"},
        {"1,23456", varCurrency, "6:1,2346"},
        {"true", varBoolean, "11:True"},
        {"FALSE", varBoolean, "11:False"},
        {"0", varBoolean, "11:False"},
        {"01.02.2005", varDate, "7:01.02.2005"},
        {"01.02.2005 10:30", varDate, "7:01.02.2005 10:30:00"},
        {Currency::FromRaw(25000), varInteger, "3:2"},
        {Currency::FromRaw(35000), varInteger, "3:4"},
        {Currency::FromRaw(-15000), varDouble, "5:-1,5"},
        {kDate, varDouble, "5:38384"},
        {38384, varDate, "7:01.02.2005"},
        {1.5, varCurrency, "6:1,5"},
        {std::int64_t{9007199254740993}, varString, "256:9007199254740993"},
        {std::int64_t{900719925474099}, varCurrency, "6:900719925474099"},
        {0.1f, varString, "256:0,1"},
        {0.1f, varDouble, "5:0,100000001490116"},
        {1.0 / 3, varSingle, "4:0,3333333"},
        {255, varByte, "17:255"},
        {-128, varShortInt, "16:-128"},
        {4294967295LL, varLongWord, "19:4294967295"},
        {42, varOleStr, "8:42"},
        {42, varNull, "1:"},
        {Null(), varNull, "1:"},
        {Null(), varEmpty, "0:"},
    };
    for (const Case& c : cases) {
        // Comparing the kind as well as the text catches a conversion that yields the right value
        // in the wrong kind, such as 42 left as an Integer when OleStr was asked for.
        EXPECT_EQ(Describe(VarAsType(c.value, c.to)), c.expected)
            << Describe(c.value) << " to " << c.to;
    }
    EXPECT_EQ(Variant("2,5").AsDouble(), 2.5);
    // The magnitude is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change the last digit.
    EXPECT_EQ(Variant(std::int64_t{-9007199254740993}).AsInt64(), -9007199254740993);
    EXPECT_EQ(kDate.AsDateTime(), EncodeDate(2005, 2, 1));
    // 1.25 times 10000 gives the raw value 12500.
    EXPECT_EQ(Variant(1.25).AsCurrency(), Currency::FromRaw(12500));
}

// Two failures are told apart. A value with no reading in the target kind is a cast error: Null,
// unreadable text, an impossible date, NaN or an array. A readable number outside the target's
// range is an overflow, such as 300 for a Byte. For Currency the limit applies after scaling: 2^62
// fits in an Int64, but 2^62 times 10000 does not. Empty text raises, although an Empty variant
// converts to 0.
TEST(Variant, FailedConversionsRaise) {
    const std::string cast = "Invalid variant type conversion";
    const std::string overflow = "Variant overflow";
    struct Case {
        Variant value;
        TVarType to;
        // A reference to one of the two strings above, which outlive the table.
        const std::string& message;
    } cases[] = {
        {Null(), varInteger, cast},
        {Null(), varString, cast},
        {Null(), varBoolean, cast},
        {Null(), varDate, cast},
        {"abc", varInteger, cast},
        {"abc", varDouble, cast},
        {"1.5", varDouble, cast},
        {"abc", varCurrency, cast},
        {"yes", varBoolean, cast},
        {"31.02.2005", varDate, cast},
        {"", varInteger, cast},
        {VarArrayOf({1}), varInteger, cast},
        {VarArrayOf({1}), varString, cast},
        {std::nan(""), varInteger, cast},
        {300, varByte, overflow},
        {-1, varWord, overflow},
        {1e10, varInteger, overflow},
        {1e19, varInt64, overflow},
        {1e300, varSingle, overflow},
        {1e20, varCurrency, overflow},
        {"1e20", varCurrency, overflow},
        {-1, varLongWord, overflow},
        {std::int64_t{1} << 62, varCurrency, overflow},
    };
    for (const Case& c : cases) {
        // Turning an array into a string raises, as the table itself checks, so a failure message
        // describes an array by a plain word.
        EXPECT_EQ(ErrorText<EVariantError>([&] { VarAsType(c.value, c.to); }), c.message)
            << Describe(c.value.IsArray() ? Variant("array") : c.value) << " to " << c.to;
    }
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)Null().AsInteger(); }), cast);
    // AsString is stricter than VarToStr, which returns empty text for Null.
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)Null().AsString(); }), cast);
    // varVariant describes the elements of an array. As a conversion target for a single value it
    // is refused, even for a plain 1.
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)VarAsType(1, varVariant); }), cast);
}

// VarToStr accepts Null and Empty and gives empty text for both. A date at midnight prints without
// a time; otherwise the time follows with an unpadded hour, as in 9:05:00. The smallest Int64 is
// included because its magnitude does not fit in a positive Int64, which breaks formatting that
// negates first.
TEST(Variant, VarToStr) {
    struct Case {
        Variant value;
        const char* text;
    } cases[] = {{Null(), ""},
                 {Variant(), ""},
                 {true, "True"},
                 {false, "False"},
                 {1.5, "1,5"},
                 {1e20, "1E20"},
                 {-7, "-7"},
                 {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
                 {Currency::FromRaw(12345678), "1234,5678"},
                 {kDate, "01.02.2005"},
                 {VarFromDateTime(EncodeDateTime(2005, 2, 1, 9, 5, 0, 0)), "01.02.2005 9:05:00"},
                 {"abc", "abc"}};
    for (const Case& c : cases) {
        EXPECT_EQ(VarToStr(c.value), c.text);
    }
    // The default replaces Null; a real value such as 5 is formatted as usual.
    EXPECT_EQ(VarToStrDef(Null(), "n/a"), "n/a");
    EXPECT_EQ(VarToStrDef(5, "n/a"), "5");
}

// The operands' kinds decide how they are compared. Two strings compare as text, so "9" is greater
// than "10", but beside a number "9" is read as 9 and is less than 10. Empty takes the zero value
// of the other side: 0, empty text or False, which makes it greater than -1. vrNotEqual means that
// the two have no order, as with NaN or with Null beside anything but Null.
TEST(Variant, Comparisons) {
    using R = TVariantRelationship;
    struct Case {
        Variant a, b;
        R expected;
    } cases[] = {
        {1, 2, R::vrLessThan},
        {2, 1.5, R::vrGreaterThan},
        {std::uint8_t{7}, 7LL, R::vrEqual},
        {9007199254740993LL, 9007199254740992LL, R::vrGreaterThan}, // exact beyond double
        {Currency::FromRaw(10000), 1, R::vrEqual},
        {Currency::FromRaw(10001), 1, R::vrGreaterThan},
        {Currency::FromRaw(5000), 0.5, R::vrEqual},
        {"abc", "abd", R::vrLessThan},
        {"abc", "abc", R::vrEqual},
        {"a", "A", R::vrLessThan}, // lower case first, as the code page sorts
        {"b", "A", R::vrGreaterThan},
        {"10", 10, R::vrEqual},   // text beside a number is read as a number
        {"9", 10, R::vrLessThan}, // ... not as text
        {"9", "10", R::vrGreaterThan},
        {true, false, R::vrGreaterThan},
        {true, "True", R::vrEqual},
        {true, -1, R::vrEqual},
        {kDate, "01.02.2005", R::vrEqual},
        {kDate, 38384, R::vrEqual},
        {kDate, 38385.5, R::vrLessThan},
        {Null(), Null(), R::vrEqual},
        {Null(), 0, R::vrNotEqual},
        {"", Null(), R::vrNotEqual},
        {Variant(), Variant(), R::vrEqual},
        {Variant(), 0, R::vrEqual},
        {Variant(), "", R::vrEqual},
        {Variant(), -1, R::vrGreaterThan},
        {Variant(), false, R::vrEqual},
        {Variant(), Null(), R::vrNotEqual},
        {std::nan(""), 1.0, R::vrNotEqual},
    };
    for (const Case& c : cases) {
        // The relationship is checked directly because a boolean operator could not tell
        // vrNotEqual from vrGreaterThan: both make "less than" false.
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.expected)
            << Describe(c.a) << " vs " << Describe(c.b);
    }
    EXPECT_TRUE(Variant(1) == 1.0);
    EXPECT_TRUE(Variant(1) < 2);
    EXPECT_TRUE(Variant(2) >= 2);
    EXPECT_TRUE(Variant("b") > "a");
    // Null beside a number yields vrNotEqual, so each ordering test is false and only != holds.
    // Code must therefore not turn !(a < b) into a >= b when either side may be Null.
    EXPECT_FALSE(Null() == 0);
    EXPECT_FALSE(Null() < 1);
    EXPECT_FALSE(Null() > 1);
    EXPECT_FALSE(Null() <= 1);
    EXPECT_TRUE(Null() != 1);

    // Text beside a number has to be read as a number, so the operator raises when that fails
    // instead of answering false.
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)(Variant("abc") == 1); }),
              "Invalid variant type conversion");
    // Arrays are refused with the operation message, not the conversion message, and callers may
    // see either from the same operator.
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)(VarArrayOf({1}) == 1); }),
              "Invalid variant operation");
    // VarSameValue answers false where == raises for the same operands. Arrays are not compared
    // element by element, so even two arrays with equal contents are not the same value.
    EXPECT_FALSE(VarSameValue("abc", 1));
    EXPECT_TRUE(VarSameValue("1", 1));
    EXPECT_FALSE(VarSameValue(VarArrayOf({1}), VarArrayOf({1})));
}

TEST(Variant, Arithmetic) {
    // Raw 15000 is 1,5. Multiplying two Currency values multiplies the scale as well: 15000 times
    // 15000 is 225000000, which must be divided by 10000 to give raw 22500, that is 2,25.
    Currency oneFifty = Currency::FromRaw(15000);
    // The kinds of the operands choose the kind of the result. Small integers widen to Integer,
    // and Integer grows to Int64 when the result does not fit. Currency survives an integer
    // operand but becomes Double beside a Double. Date minus date is a Double count of days, while
    // date plus or minus a number stays a date. Two strings are joined by +, but text beside a
    // number is read as a Double, so "2" + 3 is 5.
    struct Case {
        // Computed while the table is being built, so an expression that throws ends the test
        // before the loop runs.
        Variant result;
        const char* expected; // kind:text
    } cases[] = {
        {Variant(2) + 3, "3:5"},
        {Variant(std::int16_t{2}) * std::uint8_t{3}, "3:6"},
        {Variant(2147483647) + 1, "20:2147483648"}, // grows into Int64
        {Variant(-2147483647 - 1) - 1, "20:-2147483649"},
        {Variant(2LL) + 3, "20:5"},
        {Variant(4000000000u) - 1, "20:3999999999"},
        {Variant(2) + 0.5, "5:2,5"},
        {Variant(1.5f) * 2, "5:3"},
        {Variant(oneFifty) + 1, "6:2,5"},
        {Variant(oneFifty) * oneFifty, "6:2,25"},
        {Variant(oneFifty) * 0.5, "5:0,75"},
        {Variant(Currency::FromRaw(1000)) + Currency::FromRaw(2000), "6:0,3"},
        {Variant("ab") + "cd", "256:abcd"},
        {Variant("ab") + Variant(), "256:ab"},
        {Variant("2") + 3, "5:5"}, // text beside a number is a number
        {Variant("2,5") * 2, "5:5"},
        {Variant(3) - "1", "5:2"},
        {Variant(true) + 1, "3:0"}, // True counts -1
        {kDate + 1, "7:02.02.2005"},
        {kDate - 31, "7:01.01.2005"},
        {kDate - VarFromDateTime(EncodeDate(2005, 1, 1)), "5:31"},
        {kDate - "01.01.2005", "5:31"},
        {kDate + 0.5, "7:01.02.2005 12:00:00"},
        {Variant() + Variant(), "3:0"},
        {Variant() + 5, "3:5"},
        {Variant(7) / 2, "5:3,5"},
        {Variant(6) / 3, "5:2"},
        {Variant(7) % 2, "3:1"},
        {Variant(-7) % 2, "3:-1"},
        {Variant(7.6) % 3, "3:2"}, // 8 mod 3
        {VarIntDiv(7, 2), "3:3"},
        {VarIntDiv(-7, 2), "3:-3"},
        {VarIntDiv(7LL, 2), "20:3"},
        {-Variant(5), "3:-5"},
        {-Variant(-2147483647 - 1), "20:2147483648"},
        {-Variant(1.5f), "4:-1,5"},
        {-Variant(oneFifty), "6:-1,5"},
        {-Variant("2,5"), "5:-2,5"},
        {-kDate, "7:26.11.1794"},
        {VarAnd(true, false), "11:False"},
        {VarOr(true, false), "11:True"},
        {VarXor(true, true), "11:False"},
        {VarAnd(true, "True"), "11:True"},
        {VarAnd(12, 10), "3:8"},
        {VarOr(12, 3), "3:15"},
        {VarXor(12, 10), "3:6"},
        {VarAnd(true, 5), "3:5"}, // True is -1, all bits
        {VarOr(1LL << 40, 1), "20:1099511627777"},
        {VarNot(true), "11:False"},
        {VarNot("False"), "11:True"},
        {VarNot(0), "3:-1"},
        {VarNot(7), "3:-8"},
    };
    for (const Case& c : cases) {
        // The kind matters as much as the value: 6 / 3 must be the Double "5:2", because / does
        // not return an integer even when the division is exact, while VarIntDiv(7, 2) stays the
        // Integer 3. Integer division and remainder truncate toward zero, so -7 gives -3 and -1.
        // Logical operators on two booleans return a boolean, but beside an integer True becomes
        // -1 and the operation works on bits.
        EXPECT_EQ(Describe(c.result), c.expected);
    }
}

// Null wins over the other operand's kind and value. Adding text to it does not join strings, and
// the logical operators return Null as well.
TEST(Variant, NullPropagatesThroughArithmetic) {
    Variant n = Null();
    // The table holds binary operators with Null on the left, on the right and on both sides,
    // because handling only one side would let the other operand reach a conversion that raises on
    // Null.
    for (const Variant& r :
         {n + 1, Variant(1) + n, n - n, n * 2, n / 2, Variant(2) / n, n % 2, VarIntDiv(2, n), -n,
          VarAnd(n, true), VarOr(false, n), VarXor(n, 1), VarNot(n), n + "text"}) {
        EXPECT_TRUE(VarIsNull(r)) << Describe(r);
    }
}

// Division by zero has three outcomes. The / operator raises EZeroDivide, 0.0 / 0.0 raises
// EInvalidOp because it has no defined value, and the integer operations % and VarIntDiv raise
// EDivByZero.
TEST(Variant, ArithmeticErrors) {
    EXPECT_THROW(Variant(1) / 0, EZeroDivide);
    EXPECT_THROW(Variant(0.0) / 0.0, EInvalidOp);
    // An Empty divisor counts as 0.
    EXPECT_THROW(Variant(1) / Variant(), EZeroDivide);
    EXPECT_THROW(Variant(1) % 0, EDivByZero);
    EXPECT_THROW(VarIntDiv(1, 0), EDivByZero);
    // An Integer overflow grows into Int64, but Int64 has no wider integer kind to grow into, so
    // it raises.
    EXPECT_THROW(Variant(std::numeric_limits<std::int64_t>::max()) + 1, EIntOverflow);
    EXPECT_THROW(-Variant(std::numeric_limits<std::int64_t>::min()), EIntOverflow);
    // The quotient would be 2^63, one more than the largest Int64.
    EXPECT_THROW(VarIntDiv(std::numeric_limits<std::int64_t>::min(), -1), EIntOverflow);
    // The remainder is 0, but C++ leaves this % undefined because the matching quotient does not
    // fit. The case has to be answered without performing the plain division.
    EXPECT_EQ(Describe(Variant(std::numeric_limits<std::int64_t>::min()) % -1), "20:0");
    // The product exceeds the largest double, about 1.8e308, and must raise instead of becoming
    // infinity.
    EXPECT_THROW(Variant(1e308) * 10, EOverflow);
    // Currency overflow is reported as EOverflow, not as the EIntOverflow that Int64 values raise.
    EXPECT_THROW(Variant(Currency::FromRaw(std::numeric_limits<std::int64_t>::max())) + 1,
                 EOverflow);
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)(Variant("abc") + 1); }),
              "Invalid variant type conversion");
    // Only + joins strings. For - both texts must be numbers, so this fails as a conversion.
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)(Variant("abc") - "d"); }),
              "Invalid variant type conversion");
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)(VarArrayOf({1}) + 1); }),
              "Invalid variant operation");
    EXPECT_EQ(ErrorText<EVariantError>([] { (void)VarNot(VarArrayOf({1})); }),
              "Invalid variant operation");
}

TEST(VariantArray, CreateBoundsAndElements) {
    // Bounds come as low and high pairs, one pair per dimension: 1..3 by 0..1, six elements in
    // all. The dimension argument of the bound functions counts from 1.
    Variant a = VarArrayCreate({1, 3, 0, 1}, varInteger);
    EXPECT_EQ(VarType(a), varArray | varInteger);
    EXPECT_EQ(VarArrayDimCount(a), 2);
    EXPECT_EQ(VarArrayLowBound(a, 1), 1);
    EXPECT_EQ(VarArrayHighBound(a, 1), 3);
    EXPECT_EQ(VarArrayLowBound(a, 2), 0);
    EXPECT_EQ(VarArrayHighBound(a, 2), 1);
    EXPECT_EQ(Describe(VarArrayGet(a, {2, 1})), "3:0"); // typed elements start at zero

    VarArrayPut(a, "7", {2, 1}); // converted to the element type
    // A put converts by the same rules as VarAsType, so 2.5 is stored as 2.
    VarArrayPut(a, 2.5, {3, 0});
    EXPECT_EQ(Describe(VarArrayGet(a, {2, 1})), "3:7");
    EXPECT_EQ(Describe(VarArrayGet(a, {3, 0})), "3:2");
    // Row-major storage: the last index varies fastest.
    const TVarArray& data = *a.ArrayData();
    EXPECT_EQ(data.Elements[data.Offset({2, 1})].AsInteger(), 7);
    // Each index is taken relative to its low bound, and the second dimension holds two elements:
    // (2 - 1) * 2 + (1 - 0) = 3. For {3, 0} it is (3 - 1) * 2 + 0 = 4.
    EXPECT_EQ(data.Offset({2, 1}), 3u);
    EXPECT_EQ(data.Offset({3, 0}), 4u);

    Variant v = VarArrayCreate({-2, 2}, varVariant);
    // Elements of kind varVariant start Empty, whereas typed elements start at zero.
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(v, {-2})));
    VarArrayPut(v, "text", {-2});
    VarArrayPut(v, Null(), {0});
    VarArrayPut(v, VarArrayOf({1, 2}), {2});
    EXPECT_EQ(Describe(VarArrayGet(v, {-2})), "8:text"); // text is stored as OleStr
    EXPECT_TRUE(VarIsNull(VarArrayGet(v, {0})));
    // A nested array is fetched first and then indexed with its own bounds, which start at 0, so
    // index 1 is its second element.
    EXPECT_EQ(VarArrayGet(VarArrayGet(v, {2}), {1}).AsInteger(), 2);

    Variant of = VarArrayOf({1, "a", Null()});
    EXPECT_EQ(VarArrayLowBound(of, 1), 0);
    EXPECT_EQ(VarArrayHighBound(of, 1), 2);
    EXPECT_EQ(Describe(VarArrayGet(of, {1})), "8:a");
    // With a low bound of 0, a high bound of -1 makes a loop from low to high run zero times.
    EXPECT_EQ(VarArrayHighBound(VarArrayOf({}), 1), -1);
}

TEST(VariantArray, CopiesAreIndependent) {
    Variant a = VarArrayOf({1, 2, 3});
    // Copying must duplicate the elements. If both variants shared storage, the put into b would
    // show up in a.
    Variant b = a;
    VarArrayPut(b, 9, {0});
    EXPECT_EQ(VarArrayGet(a, {0}).AsInteger(), 1);
    EXPECT_EQ(VarArrayGet(b, {0}).AsInteger(), 9);
    Variant c;
    // Assignment is checked apart from copy construction, as it replaces the value of an existing
    // variant.
    c = b;
    VarArrayPut(b, 8, {0});
    EXPECT_EQ(VarArrayGet(c, {0}).AsInteger(), 9);
    // The moved variant keeps the 9; c is not read afterwards.
    Variant moved = std::move(c);
    EXPECT_EQ(VarArrayGet(moved, {0}).AsInteger(), 9);
}

TEST(VariantArray, Redim) {
    Variant a = VarArrayCreate({0, 1, 0, 2}, varInteger);
    for (int i = 0; i <= 1; ++i) {
        for (int j = 0; j <= 2; ++j) {
            // The value spells out its own position, so {1, 2} holds 12 and a misplaced element is
            // noticed.
            VarArrayPut(a, i * 10 + j, {i, j});
        }
    }
    // Redim changes the high bound of the last dimension. Rows grow from three elements to four,
    // so {1, 2} moves from offset 5 to offset 6: the elements have to be carried over by index,
    // not as one block.
    VarArrayRedim(a, 3);
    EXPECT_EQ(VarArrayHighBound(a, 2), 3);
    EXPECT_EQ(VarArrayGet(a, {1, 2}).AsInteger(), 12);
    EXPECT_EQ(VarArrayGet(a, {1, 3}).AsInteger(), 0);
    // One column remains. The 10 at {1, 0} moves from offset 4 to offset 1, and {1, 1} is now out
    // of bounds.
    VarArrayRedim(a, 0);
    EXPECT_EQ(VarArrayGet(a, {1, 0}).AsInteger(), 10);
    EXPECT_EQ(ErrorText<EVariantError>([&] {
                  VarArrayGet(a, {1, 1});
              }),
              "Variant array index out of bounds.");

    Variant list = VarArrayCreate({0, 50}, varVariant);
    VarArrayPut(list, "x", {50});
    VarArrayRedim(list, 60);
    EXPECT_EQ(VarArrayGet(list, {50}).AsString(), "x");
    // Added elements get the initial value of their kind: Empty here, 0 in the Integer array
    // above.
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(list, {60})));
}

TEST(VariantArray, Errors) {
    const std::string notArray = "Variant is not an array.";
    const std::string bounds = "Variant array index out of bounds.";
    const std::string create = "Unable to create variant array.";
    Variant a = VarArrayCreate({1, 5}, varInteger);
    Variant scalar = 5;
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayGet(scalar, {1}); }), notArray);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayPut(scalar, 1, {1}); }), notArray);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayLowBound(scalar, 1); }), notArray);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayRedim(scalar, 1); }), notArray);
    // Asking for the dimension count is no error on a scalar, so 0 can serve as a test for "not an
    // array".
    EXPECT_EQ(VarArrayDimCount(scalar), 0);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayGet(a, {0}); }), bounds);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayGet(a, {6}); }), bounds);
    // The number of indexes must match the number of dimensions; too many or none is reported as
    // out of bounds.
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayGet(a, {1, 1}); }), bounds);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayGet(a, {}); }), bounds);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayHighBound(a, 2); }), bounds);
    // Dimensions are numbered from 1, so 0 is as invalid as 2 on a one-dimensional array.
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayLowBound(a, 0); }), bounds);
    EXPECT_EQ(ErrorText<EVariantError>([&] { VarArrayPut(a, "x", {1}); }),
              "Invalid variant type conversion");
    EXPECT_EQ(VarArrayGet(a, {1}).AsInteger(), 0); // the failed put changed nothing
    // Creation needs at least one complete low and high pair, a high bound that is not below the
    // low one as in {5, 3}, and an element kind that can be stored.
    EXPECT_EQ(ErrorText<EVariantError>([] { VarArrayCreate({1}, varInteger); }), create);
    EXPECT_EQ(ErrorText<EVariantError>([] { VarArrayCreate({}, varInteger); }), create);
    EXPECT_EQ(ErrorText<EVariantError>([] { VarArrayCreate({5, 3}, varInteger); }), create);
    EXPECT_EQ(ErrorText<EVariantError>([] { VarArrayCreate({0, 1}, varNull); }), create);
    EXPECT_EQ(ErrorText<EVariantError>([] {
                  // This asks for 100001 * 100001 elements, about ten billion. A size computed in
                  // 32 bits would wrap around to a smaller number and seem acceptable.
                  VarArrayCreate({0, 100000, 0, 100000}, varByte);
              }),
              create);
}

// Variant's operators must not capture operands of other types through its converting
// constructors (a path "a" / "b" once compiled as a Variant division).
template <class A, class B>
concept Divisible = requires(A a, B b) {
    // Only has to compile, so a missing operator makes the concept false instead of stopping the
    // build.
    a / b;
};
static_assert(!Divisible<std::string, std::string>);
static_assert(!Divisible<std::string, const char*>);
// Shows that the concept can be true at all; otherwise the two checks above would prove nothing.
static_assert(Divisible<Variant, int>);
