// The platform's Currency: a fixed-point number held as a 64-bit integer count of
// 1/10000 units, so sums of money stay exact.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/core/Rounding.h"

class Currency {
public:
    static constexpr std::int64_t kScale = 10000;

    constexpr Currency() = default;
    // The value whose raw 64-bit count of 1/10000 units is `raw`.
    static constexpr Currency FromRaw(std::int64_t raw) {
        Currency c;
        c.m_raw = raw;
        return c;
    }
    // A whole number of units; EOverflow outside the currency range.
    static Currency FromInt64(std::int64_t units);

    constexpr std::int64_t Raw() const { return m_raw; }
    Extended ToExtended() const { return static_cast<Extended>(m_raw) / kScale; }
    double ToDouble() const { return static_cast<double>(ToExtended()); }

    friend constexpr bool operator==(Currency a, Currency b) = default;
    friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) = default;

    // Exact arithmetic; products and quotients are rounded to 1/10000, a tie to even.
    // Results outside the range raise EOverflow; division by zero raises EZeroDivide
    // (EInvalidOp for 0 / 0).
    friend Currency operator+(Currency a, Currency b);
    friend Currency operator-(Currency a, Currency b);
    friend Currency operator*(Currency a, Currency b);
    friend Currency operator/(Currency a, Currency b);
    Currency operator-() const;
    Currency& operator+=(Currency other) { return *this = *this + other; }
    Currency& operator-=(Currency other) { return *this = *this - other; }

private:
    std::int64_t m_raw = 0;
};

// The nearest currency value (a tie to even); False for NaN or a value out of range.
bool TryFloatToCurr(Extended value, Currency& result);
// As TryFloatToCurr; raises EConvertError when the value does not fit.
Currency FloatToCurr(Extended value);
