/*
 * Rounds and truncates Extended values. The routines with a 64-bit result refuse non-finite input
 * and share one range check; the floating ones have no such limit.
 */
#include "platform/core/Rounding.h"

#include <cmath>

#include "platform/core/Exceptions.h"

namespace {
// Every 64-bit integer is exact in long double, and so are these two limits.
constexpr Extended kInt64Low = -9223372036854775808.0L;
constexpr Extended kInt64End = 9223372036854775808.0L;

std::int64_t ToInt64(Extended whole) {
    // A cast from outside the range is undefined, so the check comes first; 2^63 itself is
    // refused, one above the largest std::int64_t.
    if (!(whole >= kInt64Low && whole < kInt64End)) {
        throw EInvalidOp();
    }
    return static_cast<std::int64_t>(whole);
}
} // namespace

Extended RoundHalfEven(Extended value) {
    if (!std::isfinite(value)) {
        return value;
    }
    Extended low = std::floor(value);
    Extended diff = value - low;
    if (diff > 0.5L) {
        return low + 1;
    }
    if (diff < 0.5L) {
        return low;
    }
    // Only a tie gets here: -2.5 has low -3, which is odd, so the result is -2.
    return std::fmod(low, 2.0L) == 0 ? low : low + 1;
}

std::int64_t Round(Extended value) {
    if (!std::isfinite(value)) {
        throw EInvalidOp();
    }
    return ToInt64(RoundHalfEven(value));
}

std::int64_t Trunc(Extended value) {
    if (!std::isfinite(value)) {
        throw EInvalidOp();
    }
    return ToInt64(std::trunc(value));
}

Extended Int(Extended value) {
    return std::trunc(value);
}

Extended Frac(Extended value) {
    return value - std::trunc(value);
}
