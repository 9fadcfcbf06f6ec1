// The platform's exact decimal (TBcd), held as a 64-bit integer of digits and a count
// of decimal places: the value is Value x 10^-Scale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Rounding.h"

struct TBcd {
    std::int64_t Value = 0; // all digits as one integer, with the sign
    int Scale = 0;          // decimal places, 0..kMaxBcdScale
};

inline constexpr int kMaxBcdScale = 18;

// The currency's digits with `decimals` places (0..18); fewer than 4 places round to
// the nearest, a tie to even. False when the result needs more than `precision`
// digits or does not fit.
bool CurrToBCD(Currency value, TBcd& bcd, int precision = 32, int decimals = 4);
// The value rounded to 4 places (a tie to even); False when it does not fit a Currency
// or the BCD's scale is out of range.
bool BCDToCurr(const TBcd& bcd, Currency& value);
// The value as an integer count of 10^-scale units (scale 0..18), rounded to the
// nearest, a tie to even; False when it does not fit 64 bits.
bool BcdToScaled(const TBcd& bcd, int scale, std::int64_t& value);
Extended BcdToDouble(const TBcd& bcd);
// Exact comparison of the values: -1, 0 or 1 (1.50 equals 1.5).
int BcdCompare(const TBcd& a, const TBcd& b);

// The exact decimal text with the settings' separator, trailing fraction zeros left
// out ("0" for zero, "-0,05", "12,5").
std::string BcdToStr(const TBcd& bcd, const TFormatSettings& settings = FormatSettings());
// Accepts blanks around, a sign, digits and one decimal separator of the settings; at
// most 18 significant digits and 18 places. No exponent.
bool TryStrToBcd(std::string_view text, TBcd& bcd,
                 const TFormatSettings& settings = FormatSettings());
// As TryStrToBcd; EConvertError "'<text>' is not a valid BCD value".
TBcd StrToBcd(std::string_view text, const TFormatSettings& settings = FormatSettings());
