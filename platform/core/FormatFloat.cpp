// FormatFloat's picture formats, applied to an exact decimal.
#include <algorithm>
#include <vector>

#include "platform/core/NumberText.h"

namespace {

// The sections "positive;negative;zero", split at ";" outside quoted text.
std::vector<std::string_view> SplitSections(std::string_view format) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    // A quote is closed only by the same character, so the other kind may stand inside it. Without
    // a closing quote the rest of the format belongs to the current section.
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (quote != 0) {
            quote = c == quote ? 0 : quote;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            sections.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last section is added even when empty, so the result has at least one entry and
    // FormatDecimal may read the first without a check.
    sections.push_back(format.substr(start));
    return sections;
}

// What the placeholders of one section ask for.
struct TPicture {
    int IntPlaces = 0;  // "0"/"#" before the decimal point
    int FracPlaces = 0; // after it
    int MinInt = 0;     // integer digits always shown: from the first "0" on
    int MinFrac = 0;    // fraction digits always shown: up to the last "0"
    bool Thousands = false;
    bool Scientific = false;
};

// An "E" counts as an exponent only with a sign right after it; any other "E" is literal text.
bool IsExponentAt(std::string_view s, std::size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Counts the places before any digit is written, because rounding and the position of the first
// integer digit depend on the totals. "#,##0.0#" gives IntPlaces 4, MinInt 1, FracPlaces 2,
// MinFrac 1 and Thousands.
TPicture ScanPicture(std::string_view section) {
    TPicture p;
    bool point = false;
    int firstIntZero = -1;
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '\'' || c == '"') {
            std::size_t close = section.find(c, i + 1);
            // Quoted text is skipped, so a "0" or "," inside it asks for nothing. An unclosed
            // quote ends the scan.
            i = close == std::string_view::npos ? section.size() : close;
        } else if (c == '0' || c == '#') {
            if (point) {
                ++p.FracPlaces;
                p.MinFrac = c == '0' ? p.FracPlaces : p.MinFrac;
            } else {
                if (c == '0' && firstIntZero < 0) {
                    // Index of the first "0" counted from the left. In "#0#" it is 1 of 3 places,
                    // so two digits are always shown, the later "#" included.
                    firstIntZero = p.IntPlaces;
                }
                ++p.IntPlaces;
            }
        } else if (c == '.') {
            point = true;
        } else if (c == ',') {
            p.Thousands = true;
        } else if (IsExponentAt(section, i)) {
            p.Scientific = true;
            break; // the zeros after it are exponent digits
        }
    }
    p.MinInt = firstIntZero < 0 ? 0 : p.IntPlaces - firstIntZero;
    return p;
}

// Positions outside the stored digits read as "0". This supplies both the zeros after the last
// stored digit and those between the decimal point and the first digit of a small fraction.
char DigitAt(const TFloatDecimal& d, int index) {
    return index >= 0 && index < static_cast<int>(d.Digits.size()) ? d.Digits[index] : '0';
}

std::string FormatSection(std::string_view section, const TFloatDecimal& value, bool showSign,
                          const TFormatSettings& settings) {
    TPicture p = ScanPicture(section);
    std::string intDigits;
    std::string fracDigits;
    int exponent = 0;
    TFloatDecimal d;
    if (p.Scientific) {
        // The picture's places set the number of digits kept. For 1234 and "0.00E+00" three digits
        // remain, 1 goes before the point, 23 after it, and the exponent is 4 - 1 = 3.
        d = RoundDecimal(value, std::clamp(p.IntPlaces + p.FracPlaces, 1, 18));
        for (int i = 0; i < p.IntPlaces; ++i) {
            intDigits += DigitAt(d, i);
        }
        for (int i = 0; i < p.FracPlaces; ++i) {
            fracDigits += DigitAt(d, p.IntPlaces + i);
        }
        exponent = d.Digits.empty() ? 0 : d.Exponent - p.IntPlaces;
    } else {
        d = RoundDecimal(value, 19, p.FracPlaces);
        // Exponent is the number of digits before the decimal point. With digits "5" and exponent
        // -1 this loop adds nothing, and the fraction loop below reads positions -1 and 0, giving
        // "05".
        for (int i = 0; i < d.Exponent; ++i) {
            intDigits += DigitAt(d, i);
        }
        if (static_cast<int>(intDigits.size()) < p.MinInt) {
            intDigits.insert(0, static_cast<std::size_t>(p.MinInt) - intDigits.size(), '0');
        }
        for (int i = 0; i < p.FracPlaces; ++i) {
            fracDigits += DigitAt(d, d.Exponent + i);
        }
    }
    // Drops trailing zeros that only "#" places would show: 1.5 with "0.0#" keeps "5", while
    // "0.00" keeps "50".
    while (static_cast<int>(fracDigits.size()) > p.MinFrac && fracDigits.back() == '0') {
        fracDigits.pop_back();
    }

    // The rounded digits are tested, not the original ones, so a negative value with no digits
    // left after rounding gets no minus sign.
    std::string out = showSign && value.Negative && !d.Digits.empty() ? "-" : "";
    const int intCount = static_cast<int>(intDigits.size());
    // Integer digit at position r from the right; with grouping a separator follows the
    // digit when more digits stand to its right in multiples of three.
    auto putInteger = [&](int r) {
        out += intDigits[static_cast<std::size_t>(intCount - 1 - r)];
        // Positions count from 0 at the right, so in 1234567 a separator follows the digits at
        // positions 6 and 3. A zero separator character switches grouping off.
        if (p.Thousands && !p.Scientific && r > 0 && r % 3 == 0 &&
            settings.ThousandSeparator != 0) {
            out += settings.ThousandSeparator;
        }
    };
    int intSeen = 0;
    int fracSeen = 0;
    bool point = false;
    // Second walk over the section, this time writing. It has to recognise quotes, points and
    // exponents as ScanPicture does, or the counts would not fit the placeholders met here.
    for (std::size_t i = 0; i < section.size(); ++i) {
        char c = section[i];
        if (c == '\'' || c == '"') {
            std::size_t close = section.find(c, i + 1);
            std::size_t stop = close == std::string_view::npos ? section.size() : close;
            out.append(section.substr(i + 1, stop - i - 1));
            i = stop;
        } else if ((c == '0' || c == '#') && !point) {
            // Placeholder k stands for the digit at position IntPlaces-1-k; the first
            // one also takes the digits the picture has no places for.
            int r = p.IntPlaces - 1 - intSeen;
            // With "00-00" and 12345 the first placeholder has r = 3, so it writes the surplus 1
            // and then the 2; the result is "123-45".
            if (intSeen == 0) {
                for (int extra = intCount - 1; extra > r; --extra) {
                    putInteger(extra);
                }
            }
            // No digit exists for this place. It is a "#" to the left of the number, since places
            // from the first "0" on were filled with zeros above.
            if (r < intCount) {
                putInteger(r);
            }
            ++intSeen;
        } else if (c == '0' || c == '#') {
            if (fracSeen < static_cast<int>(fracDigits.size())) {
                out += fracDigits[static_cast<std::size_t>(fracSeen)];
            }
            ++fracSeen;
        } else if (c == '.' && !point) {
            // Only the first point is the decimal point; a later one is copied as literal text.
            point = true;
            // Without integer places no placeholder has written the integer digits, so they go out
            // here: 12.5 with ".00" gives 12, the separator and 50.
            if (p.IntPlaces == 0) {
                for (int r = intCount - 1; r >= 0; --r) {
                    putInteger(r);
                }
            }
            // No separator is left hanging when the fraction is empty: 5 with "0.##" is just "5".
            if (!fracDigits.empty()) {
                out += settings.DecimalSeparator;
            }
        } else if (c == ',') {
            // only switches grouping on
        } else if (IsExponentAt(section, i)) {
            bool plusForm = section[i + 1] == '+';
            std::size_t j = i + 2;
            int width = 0;
            while (j < section.size() && section[j] == '0') {
                ++width;
                ++j;
            }
            std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
            // The zeros after the sign give the least number of exponent digits, at most 4. A
            // longer exponent is written in full.
            int minWidth = std::min(width, 4);
            if (static_cast<int>(digits.size()) < minWidth) {
                digits.insert(0, static_cast<std::size_t>(minWidth) - digits.size(), '0');
            }
            out += c;
            // "E+" shows the sign either way, "E-" only when the exponent is negative.
            out += exponent < 0 ? "-" : (plusForm ? "+" : "");
            out += digits;
            // The rest is literal text.
            for (std::size_t k = j; k < section.size(); ++k) {
                char t = section[k];
                if (t == '\'' || t == '"') {
                    std::size_t close = section.find(t, k + 1);
                    std::size_t stop = close == std::string_view::npos ? section.size() : close;
                    out.append(section.substr(k + 1, stop - k - 1));
                    k = stop;
                } else {
                    out += t;
                }
            }
            break;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// Picks the section by the sign of the value before rounding, then lets FormatSection write it.
// Infinities and not-a-number have no digits to place, so they take the general format.
std::string FormatDecimal(std::string_view format, const TFloatDecimal& value,
                          const TFormatSettings& settings) {
    if (value.NotANumber || value.Infinite) {
        return DecimalToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
    }
    std::vector<std::string_view> sections = SplitSections(format);
    std::string_view section = sections[0];
    bool showSign = true;
    // No digits means zero. A missing or empty zero section falls back to the first one.
    if (value.Digits.empty() && sections.size() > 2 && !sections[2].empty()) {
        section = sections[2];
    } else if (value.Negative && sections.size() > 1 && !sections[1].empty()) {
        section = sections[1];
        // The negative section brings its own marks: -5 with "0;(0)" gives "(5)". When that
        // section is empty, the first is used and the minus sign is written.
        showSign = false;
    }
    if (section.empty()) {
        return DecimalToStrF(value, TFloatFormat::ffGeneral, 15, 0, settings);
    }
    return FormatSection(section, value, showSign, settings);
}

std::string FormatFloat(std::string_view format, Extended value, const TFormatSettings& settings) {
    return FormatDecimal(format, FloatToDecimal(value, 18), settings);
}

// The raw value goes in as an integer with four decimals, so no floating-point step can disturb
// the digits.
std::string FormatCurr(std::string_view format, Currency value, const TFormatSettings& settings) {
    return FormatDecimal(format, ScaledToDecimal(value.Raw(), 4), settings);
}
