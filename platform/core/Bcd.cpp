/*
 * Converts decimals between currency, scaled integers, floating point and text. Changes of scale
 * go through Rescale, which works in 128 bits so that an intermediate product may exceed 64 bits;
 * the result is narrowed only after FitsInt64 accepts it. The conversions that report failure by
 * returning false write their output as the last step, so a failed call leaves it as it was.
 * StrToBcd turns that false into an exception.
 */
#include "platform/core/Bcd.h"

#include <limits>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Int128.h"

namespace {

// With n at most 18, a 64-bit value times this power stays below 10^37, well inside 128 bits.
Int128 Power10(int n) {
    Int128 p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

bool ScaleValid(int scale) {
    return scale >= 0 && scale <= kMaxBcdScale;
}

bool FitsInt64(Int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() &&
           v <= std::numeric_limits<std::int64_t>::max();
}

// value x 10^(to - from), rounded to the nearest with a tie to even when places go.
Int128 Rescale(Int128 value, int from, int to) {
    if (to >= from) {
        return value * Power10(to - from);
    }
    Int128 divisor = Power10(from - to);
    Int128 quotient = value / divisor;
    Int128 remainder = value % divisor;
    // Division truncates toward zero and the remainder takes the sign of the value, so it is made
    // positive before being compared with the divisor.
    if (remainder < 0) {
        remainder = -remainder;
    }
    // Going from 1 place to 0, 25 gives quotient 2 and remainder 5: a tie, and 2 is even, so it
    // stays 2. 35 gives 3, which is odd and becomes 4.
    if (remainder * 2 > divisor || (remainder * 2 == divisor && quotient % 2 != 0)) {
        // The sign comes from value because the quotient may be 0: -7 with 1 place has quotient 0
        // and must become -1.
        quotient += value < 0 ? -1 : 1;
    }
    return quotient;
}

// Zero counts as 0 digits, so in CurrToBCD it passes even a precision of 0.
int DigitCount(Int128 v) {
    int count = 0;
    for (; v != 0; v /= 10) {
        ++count;
    }
    return count;
}

} // namespace

bool CurrToBCD(Currency value, TBcd& bcd, int precision, int decimals) {
    if (!ScaleValid(decimals)) {
        return false;
    }
    // A raw currency counts 1/10000 units, hence the source scale of 4.
    Int128 scaled = Rescale(value.Raw(), 4, decimals);
    if (!FitsInt64(scaled) || DigitCount(scaled) > precision) {
        return false;
    }
    bcd.Value = static_cast<std::int64_t>(scaled);
    bcd.Scale = decimals;
    return true;
}

bool BCDToCurr(const TBcd& bcd, Currency& value) {
    std::int64_t raw = 0;
    if (!BcdToScaled(bcd, 4, raw)) {
        return false;
    }
    value = Currency::FromRaw(raw);
    return true;
}

bool BcdToScaled(const TBcd& bcd, int scale, std::int64_t& value) {
    if (!ScaleValid(bcd.Scale) || !ScaleValid(scale)) {
        return false;
    }
    Int128 scaled = Rescale(bcd.Value, bcd.Scale, scale);
    if (!FitsInt64(scaled)) {
        return false;
    }
    value = static_cast<std::int64_t>(scaled);
    return true;
}

Extended BcdToDouble(const TBcd& bcd) {
    return static_cast<Extended>(bcd.Value) / static_cast<Extended>(Power10(bcd.Scale));
}

int BcdCompare(const TBcd& a, const TBcd& b) {
    // Taking the larger scale means both sides are only multiplied, so no rounding can make
    // different values equal.
    int scale = a.Scale > b.Scale ? a.Scale : b.Scale;
    Int128 x = Rescale(a.Value, a.Scale, scale);
    Int128 y = Rescale(b.Value, b.Scale, scale);
    return x < y ? -1 : (x > y ? 1 : 0);
}

std::string BcdToStr(const TBcd& bcd, const TFormatSettings& settings) {
    if (bcd.Value == 0) {
        return "0";
    }
    // Widened before the sign is dropped, since the lowest 64-bit integer has no positive 64-bit
    // counterpart.
    Int128 magnitude = bcd.Value;
    if (magnitude < 0) {
        magnitude = -magnitude;
    }
    std::string digits;
    for (; magnitude != 0; magnitude /= 10) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    }
    int scale = bcd.Scale;
    // The value is not zero here, so a nonzero digit stops the loop before the text runs empty.
    while (scale > 0 && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    if (scale > 0) {
        // Value -5 with scale 2 has digits "5"; two zeros in front make "005", and the separator
        // two places from the end gives "0,05".
        if (static_cast<int>(digits.size()) <= scale) {
            digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(scale), 1,
                      settings.DecimalSeparator);
    }
    return bcd.Value < 0 ? "-" + digits : digits;
}

bool TryStrToBcd(std::string_view text, TBcd& bcd, const TFormatSettings& settings) {
    std::string s = Trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string digits;
    // -1 means that no separator has been seen; from 0 on it counts the digits after it, and a
    // second separator is refused.
    int scale = -1;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (scale >= 0) {
                ++scale;
            }
        } else if (c == settings.DecimalSeparator && scale < 0) {
            scale = 0;
        } else {
            return false;
        }
    }
    if (digits.empty()) {
        return false;
    }
    scale = scale < 0 ? 0 : scale;
    // Zeros at both ends go before the limits are tested, so "0001,500" counts as two digits, 15
    // with scale 1. A text of zeros ends up with no digits and gives 0.
    while (scale > 0 && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    std::size_t first = digits.find_first_not_of('0');
    digits.erase(0, first == std::string::npos ? digits.size() : first);
    // Eighteen digits always fit 64 bits, so the loop below cannot overflow.
    if (digits.size() > 18 || scale > kMaxBcdScale) {
        return false;
    }
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    bcd.Value = negative ? -value : value;
    bcd.Scale = scale;
    return true;
}

TBcd StrToBcd(std::string_view text, const TFormatSettings& settings) {
    TBcd bcd;
    if (!TryStrToBcd(text, bcd, settings)) {
        throw EConvertError("'" + std::string(text) + "' is not a valid BCD value");
    }
    return bcd;
}
