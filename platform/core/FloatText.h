// Floating-point values as decimal text, rounded as the platform does: the value is
// first taken to 18 significant digits, then rounded half away from zero.
#pragma once

#include <string>

#include "platform/core/FormatSettings.h"

// value = 0.<Digits> x 10^Exponent; Digits has no trailing zeros ("" for zero).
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

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The platform's FloatToStrF: precision = significant digits, digits = decimals
// (fixed, number, currency) or minimum exponent digits (general, exponent).
std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings = FormatSettings());
// General format with 15 significant digits.
std::string FloatToStr(long double value, const TFormatSettings& settings = FormatSettings());
