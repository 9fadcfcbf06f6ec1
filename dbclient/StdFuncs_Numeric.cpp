// Powers of ten, scaled 64-bit integers, BCD text and display masks with a fixed scale.
#include <cmath>
#include <vector>

#include "dbclient/StdFuncs.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NumberText.h"

Extended PowerOfTen(int n) {
    // The table ends at 10^18, the largest power of ten that fits a signed 64-bit integer, so both
    // table branches must stay within 18.
    if (n >= 0 && n <= 18) {
        return static_cast<Extended>(kPowersOfTen[static_cast<std::size_t>(n)]);
    }
    if (n < 0 && n >= -18) {
        return 1.0L / static_cast<Extended>(kPowersOfTen[static_cast<std::size_t>(-n)]);
    }
    return std::pow(10.0L, n);
}

Extended RoundToDecimals(int decimals, Extended value) {
    Extended power = PowerOfTen(decimals);
    // Only the fraction is scaled, so a large integer part costs it no digits. 2.125 to 2 places
    // is 2 + Round(12.5) / 100 = 2.12. Int and Frac cut towards zero, so -2.125 gives -2.12.
    return Int(value) + RoundHalfEven(Frac(value) * power) / power;
}

int NumDigits(Extended value) {
    Extended whole = std::fabs(Int(value));
    for (int k = 0; k <= 18; ++k) {
        // The comparison is strict: 999 stops at k = 3 because 1000 is greater, while 1000 itself
        // needs k = 4.
        if (static_cast<Extended>(kPowersOfTen[static_cast<std::size_t>(k)]) > whole) {
            return k;
        }
    }
    return 19;
}

std::string Int64ToStrExact(std::int64_t value) {
    return std::to_string(value);
}

std::string ScaledInt64ToStr(int places, char separator, std::int64_t value) {
    if (value == 0) {
        return "0";
    }
    std::string digits = Int64ToStrExact(value);
    if (places <= 0) {
        return digits;
    }
    std::string sign;
    // The sign comes off first so that the length below counts digits only.
    if (digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    // k is the number of digits before the separator: 12345 with 2 places gives 3. For 5 with 3
    // places it is -2, so two zeros go between "0." and the 5.
    int k = static_cast<int>(digits.size()) - places;
    std::string text;
    if (k <= 0) {
        text = sign + "0" + separator + std::string(static_cast<std::size_t>(-k), '0') + digits;
    } else {
        text = sign + digits.substr(0, static_cast<std::size_t>(k)) + separator +
               digits.substr(static_cast<std::size_t>(k));
    }
    // The loop stops at the separator at the latest, so zeros of the integer part stay: 1200 with
    // 2 places goes from "12.00" to "12.0" to "12".
    while (text.back() == '0') {
        if (text[text.size() - 2] == separator) {
            text.resize(text.size() - 2);
            break;
        }
        text.pop_back();
    }
    return text;
}

bool ScaledInt64ToBCD(int places, TBcd& bcd, std::int64_t value) {
    // On failure bcd is left as it was.
    if (places < 0 || places > kMaxBcdScale) {
        return false;
    }
    bcd.Value = value;
    bcd.Scale = places;
    return true;
}

bool BCDToScaledInt64(const TBcd& bcd, std::int64_t& value, int& places) {
    // The scale is checked before either output is written, so a caller sees its own values
    // unchanged after False.
    if (bcd.Scale < 0 || bcd.Scale > kMaxBcdScale) {
        return false;
    }
    value = bcd.Value;
    places = bcd.Scale;
    return true;
}

std::string BCDToStr(const TBcd& bcd, const TFormatSettings& settings) {
    std::int64_t value = 0;
    int places = 0;
    if (!BCDToScaledInt64(bcd, value, places)) {
        return {};
    }
    return ScaledInt64ToStr(places, settings.DecimalSeparator, value);
}

std::string BCDToStrPoint(const TBcd& bcd) {
    // A local copy takes the "." and leaves the process-wide settings alone.
    TFormatSettings point = FormatSettings();
    point.DecimalSeparator = '.';
    return BCDToStr(bcd, point);
}

bool BCDToExtended(const TBcd& bcd, Extended& value) {
    std::int64_t digits = 0;
    int places = 0;
    if (!BCDToScaledInt64(bcd, digits, places)) {
        return false;
    }
    // Dividing by the exact power rounds once, where multiplying by 10^-places would not.
    value = static_cast<Extended>(digits) / PowerOfTen(places);
    return true;
}

int CompareBCD(const TBcd& a, const TBcd& b) {
    return BcdCompare(a, b);
}

std::int64_t StrToComp(std::string_view text, const TFormatSettings& settings) {
    Extended value = 0;
    // Past these bounds the rounded value leaves the 64-bit range.
    if (!TryStrToFloat(text, value, settings) ||
        !(value > -9223372036854775809.0L && value < 9223372036854775807.5L)) {
        throw EConvertError("Invalid comp value");
    }
    return Round(value);
}

namespace {

// The mask's sections split at every ";" (the mask is a plain display format).
std::vector<std::string_view> MaskSections(std::string_view mask) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    // The loop runs one step past the end to close the last section. An empty mask therefore still
    // gives one empty section, and sections[0] exists for every mask.
    for (std::size_t i = 0; i <= mask.size(); ++i) {
        if (i == mask.size() || mask[i] == ';') {
            sections.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    return sections;
}

} // namespace

std::string FormatExtendedScaled(std::string_view mask, int scale, Extended value,
                                 const TFormatSettings& settings) {
    std::vector<std::string_view> sections = MaskSections(mask);
    // The positive section, or ";" + the negative section when that one is the mask's
    // own (FormatDecimal then writes no minus sign).
    std::string format(sections[0]);
    if (value < 0 && sections.size() > 1 && !TrimLeft(sections[1]).empty()) {
        format = ";" + std::string(sections[1]);
    }
    // FormatFloat gets the whole mask here, not the section chosen above, and picks the section
    // itself.
    if (value == 0 || format.find('E') != std::string::npos) {
        return FormatFloat(mask, value, settings);
    }
    // With the mask "0.00;(0.00)" and scale 2, -0.004 rounds to no digits at all and is written
    // with "0.00", without the brackets.
    TFloatDecimal exact = RoundDecimal(FloatToDecimal(value, 18), 19, scale);
    if (exact.Digits.empty()) {
        format = sections[0]; // rounded to zero: no sign, no negative section
    }
    return FormatDecimal(format, exact, settings);
}
