/*
 * Does fixed-point money arithmetic in 128 bits and narrows the result to 64. The operators
 * compute a wide intermediate, round it where places are lost and pass it to Checked, which throws
 * EOverflow when it does not fit. Floating-point input enters through TryFloatToCurr, which has a
 * range test of its own.
 */
#include "platform/core/Currency.h"

#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/FloatText.h"
#include "platform/core/Int128.h"

namespace {

constexpr std::int64_t kMaxRaw = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinRaw = std::numeric_limits<std::int64_t>::min();

Currency Checked(Int128 raw) {
    if (raw > kMaxRaw || raw < kMinRaw) {
        throw EOverflow();
    }
    return Currency::FromRaw(static_cast<std::int64_t>(raw));
}

// numerator / denominator rounded to the nearest, a tie to even (denominator > 0).
Int128 DivideHalfEven(Int128 numerator, Int128 denominator) {
    Int128 quotient = numerator / denominator;
    Int128 remainder = numerator % denominator;
    if (remainder < 0) {
        remainder = -remainder;
    }
    Int128 twice = remainder * 2;
    // A raw quotient of 2.5 stays 2 and 3.5 becomes 4.
    if (twice > denominator || (twice == denominator && quotient % 2 != 0)) {
        quotient += numerator < 0 ? -1 : 1;
    }
    return quotient;
}

} // namespace

Currency Currency::FromInt64(std::int64_t units) {
    return Checked(static_cast<Int128>(units) * kScale);
}

Currency operator+(Currency a, Currency b) {
    return Checked(static_cast<Int128>(a.m_raw) + b.m_raw);
}

Currency operator-(Currency a, Currency b) {
    return Checked(static_cast<Int128>(a.m_raw) - b.m_raw);
}

Currency operator*(Currency a, Currency b) {
    // The product of two raw counts carries the scale twice, so one is divided out: 1.5 x 0.0001
    // is 15000 x 1 / 10000, a tie that rounds to 2, or 0.0002.
    return Checked(DivideHalfEven(static_cast<Int128>(a.m_raw) * b.m_raw, Currency::kScale));
}

Currency operator/(Currency a, Currency b) {
    if (b.m_raw == 0) {
        if (a.m_raw == 0) {
            throw EInvalidOp();
        }
        throw EZeroDivide();
    }
    // Scaled up before dividing to keep four places: 1 / 3 is 100000000 / 30000, giving raw 3333.
    Int128 numerator = static_cast<Int128>(a.m_raw) * Currency::kScale;
    Int128 denominator = b.m_raw;
    // DivideHalfEven needs a positive denominator, so the sign moves to the numerator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return Checked(DivideHalfEven(numerator, denominator));
}

Currency Currency::operator-() const {
    // Widened first, so negating the lowest raw value raises EOverflow instead of overflowing.
    return Checked(-static_cast<Int128>(m_raw));
}

bool TryFloatToCurr(Extended value, Currency& result) {
    Extended raw = RoundHalfEven(value * Currency::kScale);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused. The
    // upper bound is 2^63, one past the largest raw value, and so is excluded.
    if (!(raw >= -9223372036854775808.0L && raw < 9223372036854775808.0L)) {
        return false;
    }
    result = Currency::FromRaw(static_cast<std::int64_t>(raw));
    return true;
}

Currency FloatToCurr(Extended value) {
    Currency result;
    if (!TryFloatToCurr(value, result)) {
        throw EConvertError("'" + FloatToStr(value) + "' is not a valid currency value");
    }
    return result;
}
