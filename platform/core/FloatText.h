// Floating-point values as decimal text, rounded as the platform does: the value is
// first taken to 18 significant digits, then rounded half away from zero.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/FormatSettings.h"

// value = 0.<Digits> x 10^Exponent; Digits has no trailing zeros ("" for zero, which
// is never Negative).
struct TFloatDecimal {
    int Exponent = 0;
    bool Negative = false;
    bool NotANumber = false;
    bool Infinite = false;
    std::string Digits;
};

// Rounds to at most `precision` significant digits (1..18) and at most `decimals`
// digits after the decimal point.
TFloatDecimal FloatToDecimal(long double value, int precision, int decimals = 9999);
// The same rounding of a decimal that is already exact: half away from zero, at most
// `precision` significant digits (1..19) and `decimals` places.
TFloatDecimal RoundDecimal(const TFloatDecimal& value, int precision, int decimals = 9999);
// The exact decimal of value x 10^-scale (a Currency's raw value with scale 4, a BCD).
TFloatDecimal ScaledToDecimal(std::int64_t value, int scale);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The platform's FloatToStrF: precision = significant digits, digits = decimals
// (fixed, number, currency) or minimum exponent digits (general, exponent).
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings = FormatSettings());
// FloatToStrF of an exact decimal (precision up to 19, as a Currency needs).
std::string DecimalToStrF(const TFloatDecimal& value, TFloatFormat format, int precision,
                          int digits, const TFormatSettings& settings = FormatSettings());
// General format with 15 significant digits.
std::string FloatToStr(long double value, const TFormatSettings& settings = FormatSettings());
