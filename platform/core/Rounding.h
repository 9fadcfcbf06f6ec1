// The platform's floating-point helpers: the Extended type and the rounding routines.
#pragma once

#include <cstdint>

// The platform's 80-bit floating type; long double has the same 64-bit mantissa here.
using Extended = long double;

// Nearest integer, a tie going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Raises EInvalidOp for NaN, infinities and values outside the 64-bit range.
std::int64_t Round(Extended value);
// The integer part as a 64-bit integer; EInvalidOp as Round.
std::int64_t Trunc(Extended value);
// The integer part, as a floating value (Int(-2.7) = -2).
Extended Int(Extended value);
// value - Int(value); keeps the sign (Frac(-2.25) = -0.25).
Extended Frac(Extended value);
// Round to the nearest with ties to even, as a floating value (no range limit).
Extended RoundHalfEven(Extended value);
