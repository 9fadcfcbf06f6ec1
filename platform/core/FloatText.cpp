/*
 * Turns numbers into rounded decimal digits and lays those out as text. A floating-point value
 * goes through FloatToDecimal, which takes 18 digits from it, while a scaled integer becomes
 * digits directly in ScaledToDecimal. DecimalToStrF then rounds to what the format asks for and
 * passes the result to Scientific or Fixed, and for money on to CurrencyText. The layout helpers
 * do not round and write no sign of the number, so rounding has to come first and the sign is
 * added last.
 */
#include "platform/core/FloatText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

TFloatDecimal RoundDecimal(const TFloatDecimal& value, int precision, int decimals) {
    TFloatDecimal result;
    if (value.NotANumber || value.Infinite) {
        result = value;
        return result;
    }
    precision = std::clamp(precision, 1, 19);
    std::string digits = value.Digits;
    int exponent = value.Exponent;
    // Counts the leading digits that survive. For 12.345 at 2 decimals, Digits is "12345" and
    // Exponent 2, so 4 are kept and the next digit, 5, rounds "1234" up to "1235", which is 12.35.
    // The cap on decimals keeps the sum from overflowing.
    int keep = std::min(precision, exponent + std::min(decimals, 9999));
    // Below zero even the first digit lies past the rounding place: 0.004 at 1 decimal gives -1
    // and becomes zero. Exactly zero must go on, since the first digit may still round up.
    if (keep < 0 || digits.empty()) {
        return result;
    }
    // Has to be read before the resize cuts this digit off. The sign plays no part, which makes a
    // half go away from zero.
    bool roundUp = keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
    if (keep < static_cast<int>(digits.size())) {
        digits.resize(static_cast<std::size_t>(keep));
    }
    if (roundUp) {
        // The carry runs left through the nines. 9.996 at 2 decimals keeps "999", which turns into
        // "000" and then "100" with Exponent 2, so 10.
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') {
            digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++digits[i];
        } else {
            // All nines (or nothing kept): the carry adds a leading digit.
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            ++exponent;
            // With nothing kept, the pop took the new digit away again. 0.06 at 1 decimal comes
            // here with Exponent raised from -1 to 0, and "1" makes it 0.1.
            if (keep == 0) {
                digits = "1";
            }
        }
    }
    // Dropping zeros at the right leaves Exponent valid, because it counts from the left end of
    // the digits.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
    }
    // Everything was rounded away, so the untouched result is returned and -0.04 at 1 decimal is a
    // zero without a sign.
    if (digits.empty()) {
        return result;
    }
    result.Digits = digits;
    result.Exponent = exponent;
    result.Negative = value.Negative;
    return result;
}

TFloatDecimal FloatToDecimal(long double value, int precision, int decimals) {
    TFloatDecimal exact;
    if (std::isnan(value)) {
        exact.NotANumber = true;
        return exact;
    }
    if (std::isinf(value)) {
        exact.Infinite = true;
        exact.Negative = value < 0;
        return exact;
    }
    // Negative zero compares equal too and so loses its sign here.
    if (value == 0) {
        return exact;
    }
    // 18 significant digits first; to_chars keeps the C library's locale out of it.
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                             std::chars_format::scientific, 17)
                   .ptr;
    // buffer: d.ddddddddddddddddde[+-]x
    const char* p = buffer;
    for (; p != end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') {
            exact.Digits += *p;
        }
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    // The text has one digit before the point and TFloatDecimal has none: 1234.5 is written with
    // e+03 and gets Exponent 4.
    exact.Exponent = exponent + 1;
    exact.Negative = value < 0;
    return RoundDecimal(exact, std::clamp(precision, 1, 18), decimals);
}

TFloatDecimal ScaledToDecimal(std::int64_t value, int scale) {
    TFloatDecimal result;
    if (value == 0) {
        return result;
    }
    result.Negative = value < 0;
    // The magnitude through unsigned arithmetic, so the smallest value has one too.
    std::uint64_t magnitude =
        result.Negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    result.Digits = std::to_string(magnitude);
    // Must be taken while the trailing zeros are still there: 12500 at scale 4 has 5 digits, so
    // Exponent is 1, and the stripped "125" reads as 1.25.
    result.Exponent = static_cast<int>(result.Digits.size()) - scale;
    while (result.Digits.back() == '0') {
        result.Digits.pop_back();
    }
    return result;
}

namespace {

char DigitAt(const std::string& digits, int index) {
    // Zeros stand in on both sides of the stored digits. For 0.05, Digits is "5" and Exponent -1,
    // so the first decimal asks for index -1 and the second for index 0.
    return index >= 0 && index < static_cast<int>(digits.size()) ? digits[index] : '0';
}

std::string ExponentText(int exponent, int minDigits, bool signAlways) {
    std::string text = std::to_string(std::abs(exponent));
    if (static_cast<int>(text.size()) < minDigits) {
        text.insert(0, static_cast<std::size_t>(minDigits) - text.size(), '0');
    }
    if (exponent < 0) {
        return "E-" + text;
    }
    return signAlways ? "E+" + text : "E" + text;
}

// Mantissa "d.ddd" of the decimal, with `fraction` digits after the point (-1: as many
// as there are), and its exponent.
std::string Scientific(const TFloatDecimal& d, int fraction, int expDigits, bool signAlways,
                       const TFormatSettings& s) {
    std::string text(1, DigitAt(d.Digits, 0));
    // For zero without a fixed fraction this is -1, and the text is a lone "0" without a
    // separator.
    int count = fraction < 0 ? static_cast<int>(d.Digits.size()) - 1 : fraction;
    if (count > 0) {
        text += s.DecimalSeparator;
        for (int i = 1; i <= count; ++i) {
            text += DigitAt(d.Digits, i);
        }
    }
    int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
    return text + ExponentText(exponent, expDigits, signAlways);
}

std::string Fixed(const TFloatDecimal& d, int decimals, bool thousands, const TFormatSettings& s) {
    std::string integer;
    if (d.Exponent <= 0) {
        integer = "0";
    } else {
        for (int i = 0; i < d.Exponent; ++i) {
            integer += DigitAt(d.Digits, i);
        }
    }
    if (thousands && s.ThousandSeparator != '\0') {
        std::string grouped;
        int count = 0;
        for (auto it = integer.rbegin(); it != integer.rend(); ++it) {
            // Counts from the right, so separators fall after 3 and 6 digits and none is put
            // before the first digit: 1234567 becomes 1,234,567 with a comma.
            if (count > 0 && count % 3 == 0) {
                grouped.insert(grouped.begin(), s.ThousandSeparator);
            }
            grouped.insert(grouped.begin(), *it);
            ++count;
        }
        integer = grouped;
    }
    if (decimals > 0) {
        integer += s.DecimalSeparator;
        for (int i = 0; i < decimals; ++i) {
            integer += DigitAt(d.Digits, d.Exponent + i);
        }
    }
    return integer;
}

std::string CurrencyText(const std::string& number, bool negative, const TFormatSettings& s) {
    const std::string& c = s.CurrencyString;
    // The number comes without a sign; the layouts below place the minus or the brackets. An
    // amount that rounded to zero is not negative and takes this branch.
    if (!negative) {
        switch (s.CurrencyFormat) {
        case 0:
            return c + number;
        case 1:
            return number + c;
        case 2:
            return c + " " + number;
        default:
            return number + " " + c;
        }
    }
    switch (s.NegCurrFormat) {
    case 0:
        return "(" + c + number + ")";
    case 1:
        return "-" + c + number;
    case 2:
        return c + "-" + number;
    case 3:
        return c + number + "-";
    case 4:
        return "(" + number + c + ")";
    case 5:
        return "-" + number + c;
    case 6:
        return number + "-" + c;
    case 7:
        return number + c + "-";
    case 8:
        return "-" + number + " " + c;
    case 9:
        return "-" + c + " " + number;
    case 10:
        return number + " " + c + "-";
    case 11:
        return c + " " + number + "-";
    case 12:
        return c + " -" + number;
    case 13:
        return number + "- " + c;
    case 14:
        return "(" + c + " " + number + ")";
    default:
        return "(" + number + " " + c + ")";
    }
}

} // namespace

std::string DecimalToStrF(const TFloatDecimal& value, TFloatFormat format, int precision,
                          int digits, const TFormatSettings& settings) {
    precision = std::clamp(precision, 1, 19);
    TFloatDecimal d;
    switch (format) {
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
        digits = std::clamp(digits, 0, 18);
        d = RoundDecimal(value, precision, digits);
        break;
    // Here `digits` is the least width of the exponent, so it must not limit the decimals.
    default:
        d = RoundDecimal(value, precision);
        break;
    }
    if (d.NotANumber) {
        return "NAN";
    }
    if (d.Infinite) {
        return d.Negative ? "-INF" : "INF";
    }
    std::string sign = d.Negative ? "-" : "";
    switch (format) {
    case TFloatFormat::ffGeneral: {
        if (d.Digits.empty()) {
            return "0";
        }
        // Exponent counts the digits before the point. At precision 5, 123456 rounds to "12346"
        // with Exponent 6 and is written 1.2346E5; 0.0001 has Exponent -3 and stays fixed, while
        // 0.00001 becomes 1E-5.
        if (d.Exponent > precision || d.Exponent < -3) {
            return sign + Scientific(d, -1, std::clamp(digits, 0, 4), false, settings);
        }
        int decimals = std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent);
        return sign + Fixed(d, decimals, false, settings);
    }
    case TFloatFormat::ffExponent:
        return sign + Scientific(d, precision - 1, std::clamp(digits, 0, 4), true, settings);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
        // The integer part has more digits than the precision covers, and Fixed would fill the
        // rest with zeros as if they were known.
        if (d.Exponent > precision) {
            return sign + Scientific(RoundDecimal(value, precision), -1, 0, false, settings);
        }
        return sign + Fixed(d, digits, format == TFloatFormat::ffNumber, settings);
    case TFloatFormat::ffCurrency:
        // Money has no such switch to an exponent: places beyond the precision show as zeros.
        return CurrencyText(Fixed(d, digits, true, settings), d.Negative, settings);
    }
    return {};
}

std::string FloatToStrF(long double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
    return DecimalToStrF(FloatToDecimal(value, 18), format, std::clamp(precision, 1, 18), digits,
                         settings);
}

std::string FloatToStr(long double value, const TFormatSettings& settings) {
    // Fifteen digits hide the binary remainder of a double: 0.1 held as a double has a 6 as its
    // 18th digit, which this rounding drops.
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
}
