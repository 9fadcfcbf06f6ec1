/*
 * Converts text to integers, floating-point values and Currency, and integers and Currency back to
 * text. Reading goes through two scanners: ScanInteger computes the value itself, while ScanFloat
 * only splits the text into sign, digits and decimal exponent, which the floating-point path
 * passes to from_chars and the currency path evaluates in exact integer arithmetic. The Try
 * functions return false and leave the output untouched on bad text; the StrTo functions build on
 * them and raise EConvertError, and the Def functions return the default.
 */
#include "platform/core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/Exceptions.h"
#include "platform/core/HexDigits.h"
#include "platform/core/Int128.h"

namespace {

[[noreturn]] void InvalidInteger(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void InvalidFloat(std::string_view text) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

// Takes four bits at a time from the low end and puts each digit in front. `digits` is a minimum
// width: 26 with width 4 gives "001A", while a longer number is never cut. The loop runs at least
// once, so zero gives "0".
std::string Hex(std::uint64_t bits, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[bits & 15]);
        bits >>= 4;
    } while (bits != 0);
    // Compared as int so that a negative `digits` means no padding instead of turning into a huge
    // unsigned width.
    if (static_cast<int>(text.size()) < digits) {
        text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    }
    return text;
}

// Integer text as the platform reads it; `bits` is 32 or 64. Decimal values must lie in
// the signed range; hexadecimal ones may use every bit and wrap.
bool ScanInteger(std::string_view text, int bits, std::int64_t& value) {
    std::size_t i = 0;
    // Blanks are skipped in front only, unlike ScanFloat, which trims both ends.
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix needs a digit after it: "", "-", "$" and "0x" all fail here.
    if (i == text.size()) {
        return false;
    }
    const std::uint64_t limit = bits == 32 ? 0xFFFFFFFFull : ~0ull;
    const unsigned base = hex ? 16 : 10;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return false;
        }
        // Tests magnitude * base + digit > limit without computing the product, which could wrap.
        // For 32-bit decimal, 429496729 followed by 5 still passes, since (4294967295 - 5) / 10 is
        // 429496729; followed by 6 it fails.
        if (magnitude > (limit - static_cast<unsigned>(digit)) / base) {
            return false;
        }
        magnitude = magnitude * base + static_cast<unsigned>(digit);
    }
    if (hex) {
        // Hexadecimal text is a bit pattern: in 32 bits "$FFFFFFFF" reads as -1, and so does
        // "-$1", negated modulo 2^32. The cast through int32_t extends the sign into the 64-bit
        // result.
        std::uint64_t pattern = negative ? (0 - magnitude) & limit : magnitude;
        value = bits == 32 ? static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern))
                           : static_cast<std::int64_t>(pattern);
        return true;
    }
    const std::uint64_t maxPositive = bits == 32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull;
    // The negative range reaches one further: "-2147483648" fits 32 bits, "2147483648" does not.
    if (magnitude > maxPositive + (negative ? 1 : 0)) {
        return false;
    }
    // Negated while still unsigned, because the lowest 64-bit value has no positive counterpart
    // and signed negation would overflow.
    value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

// A number in StrToFloat's syntax: value = Digits x 10^Exponent (Digits without
// leading zeros, empty for zero).
struct TScannedNumber {
    bool Negative = false;
    std::string Digits;
    long long Exponent = 0;
};

// Appends to `number` and adjusts its exponent without resetting either, so callers pass a fresh
// one. With "." as separator, "-0012.50" gives Negative, Digits "1250" and Exponent -2.
bool ScanFloat(std::string_view text, char decimalSeparator, TScannedNumber& number) {
    std::size_t i = 0;
    std::size_t end = text.size();
    while (i < end && text[i] == ' ') {
        ++i;
    }
    while (end > i && text[end - 1] == ' ') {
        --end;
    }
    if (i < end && (text[i] == '-' || text[i] == '+')) {
        number.Negative = text[i] == '-';
        ++i;
    }
    bool anyDigit = false;
    bool afterPoint = false;
    for (; i < end; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            // Leading zeros are not stored, but those after the separator still lower the
            // exponent: "0.05" becomes "5" with exponent -2.
            if (!number.Digits.empty() || c != '0') {
                number.Digits += c;
            }
            if (afterPoint) {
                --number.Exponent;
            }
        } else if (c == decimalSeparator && !afterPoint) {
            afterPoint = true;
        } else {
            break;
        }
    }
    // At least one digit is required on either side of the separator: "5." and ".5" pass, a lone
    // separator or "e5" does not.
    if (!anyDigit) {
        return false;
    }
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < end && (text[i] == '-' || text[i] == '+')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == end) {
            return false;
        }
        long long exponent = 0;
        for (; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            // Capped at each step so that a long run of exponent digits cannot overflow.
            exponent = std::min(exponent * 10 + (text[i] - '0'), 100000LL);
        }
        number.Exponent += negativeExponent ? -exponent : exponent;
    }
    // Whatever stopped the digit loop and is not an exponent, such as a second separator or a
    // letter, makes the text invalid.
    return i == end;
}

} // namespace

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

std::string IntToHex(std::int32_t value, int digits) {
    // Made unsigned at its own width first; widened directly, -1 would print sixteen F's instead
    // of eight.
    return Hex(static_cast<std::uint32_t>(value), digits);
}

std::string IntToHex(std::int64_t value, int digits) {
    return Hex(static_cast<std::uint64_t>(value), digits);
}

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::int64_t v = 0;
    if (!ScanInteger(text, 32, v)) {
        return false;
    }
    // Loses nothing: with 32 bits requested, ScanInteger succeeds only for values in the int32_t
    // range.
    value = static_cast<std::int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    return ScanInteger(text, 64, value);
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        InvalidInteger(text);
    }
    return value;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value)) {
        InvalidInteger(text);
    }
    return value;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    return TryStrToInt(text, value) ? value : defaultValue;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue) {
    std::int64_t value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

bool TryStrToFloat(std::string_view text, Extended& value, const TFormatSettings& settings) {
    TScannedNumber number;
    if (!ScanFloat(text, settings.DecimalSeparator, number)) {
        return false;
    }
    // Zero has no digits to give from_chars, so it is handled here, keeping the sign of "-0".
    if (number.Digits.empty()) {
        value = number.Negative ? -0.0L : 0.0L;
        return true;
    }
    // Rebuilt without a separator, so from_chars needs no knowledge of the settings: "12,5" read
    // with "," becomes "125e-1".
    std::string plain = number.Digits + "e" + std::to_string(number.Exponent);
    Extended parsed = 0;
    auto result = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
    if (result.ec != std::errc() || !std::isfinite(parsed)) {
        return false; // out of range, or below the smallest value
    }
    value = number.Negative ? -parsed : parsed;
    return true;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
    Extended parsed = 0;
    // A finite Extended may still exceed the largest double; it is refused here rather than
    // converted out of range.
    if (!TryStrToFloat(text, parsed, settings) ||
        std::fabs(parsed) > std::numeric_limits<double>::max()) {
        return false;
    }
    value = static_cast<double>(parsed);
    return true;
}

Extended StrToFloat(std::string_view text, const TFormatSettings& settings) {
    Extended value = 0;
    if (!TryStrToFloat(text, value, settings)) {
        InvalidFloat(text);
    }
    return value;
}

Extended StrToFloatDef(std::string_view text, Extended defaultValue,
                       const TFormatSettings& settings) {
    Extended value = 0;
    return TryStrToFloat(text, value, settings) ? value : defaultValue;
}

std::string CurrToStr(Currency value, const TFormatSettings& settings) {
    return CurrToStrF(value, TFloatFormat::ffGeneral, 0, settings);
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits,
                       const TFormatSettings& settings) {
    // Raw() counts 1/10000 units, so 12.5 is passed on as 125000 with scale 4 and no binary
    // fraction enters the formatting.
    return DecimalToStrF(ScaledToDecimal(value.Raw(), 4), format, 19, digits, settings);
}

bool TryStrToCurr(std::string_view text, Currency& value, const TFormatSettings& settings) {
    TScannedNumber number;
    if (!ScanFloat(text, settings.DecimalSeparator, number)) {
        return false;
    }
    // Count of 1/10000 units: the digits shifted by the exponent + 4 places.
    long long shift = number.Exponent + 4;
    // How many leading digits make up the whole count of units. It exceeds the digits present when
    // zeros must be appended, and is zero or negative when the value is below one unit.
    long long integerLength = static_cast<long long>(number.Digits.size()) + shift;
    if (integerLength > 19) {
        return false;
    }
    Int128 raw = 0;
    // "1.5" has digits "15" and length 5, so zeros pad it to 15000. "12.34567" has length 6: the
    // loop takes 123456 and leaves "7" to the rounding below.
    for (long long k = 0; k < integerLength; ++k) {
        raw = raw * 10 +
              (k < static_cast<long long>(number.Digits.size()) ? number.Digits[k] - '0' : 0);
    }
    if (integerLength >= 0 && integerLength < static_cast<long long>(number.Digits.size())) {
        // Digits past the fourth place: round to the nearest, a tie to even. (With
        // integerLength < 0 the value is below half a unit.)
        std::string_view rest =
            std::string_view(number.Digits).substr(static_cast<std::size_t>(integerLength));
        // Tells an exact tie from anything above it by looking for a nonzero digit after the first
        // dropped one. "0.00005" is a tie on the even 0 and gives 0, "0.00015" a tie on the odd 1
        // and gives 2 units, and "0.000051" is above the tie and gives 1.
        bool tail = rest.find_first_not_of('0', 1) != std::string_view::npos;
        if (rest[0] > '5' || (rest[0] == '5' && (tail || raw % 2 != 0))) {
            ++raw;
        }
    }
    // The sign comes after rounding, so a negative amount rounds to the same magnitude as its
    // positive twin.
    if (number.Negative) {
        raw = -raw;
    }
    // Still needed after the length test: 19 digits, or a final round-up, can pass the 64-bit
    // limit. Int128 holds such a count exactly, so the comparison is reliable.
    if (raw > std::numeric_limits<std::int64_t>::max() ||
        raw < std::numeric_limits<std::int64_t>::min()) {
        return false;
    }
    value = Currency::FromRaw(static_cast<std::int64_t>(raw));
    return true;
}

Currency StrToCurr(std::string_view text, const TFormatSettings& settings) {
    Currency value;
    if (!TryStrToCurr(text, value, settings)) {
        // Bad currency text is reported with the floating-point message, quoting the text as it
        // was passed in.
        InvalidFloat(text);
    }
    return value;
}
