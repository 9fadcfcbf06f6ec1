/*
 * Turns a report cell's text into a number and rebuilds the format code that shows it the same
 * way. ReadCellNumber goes through the text once, left to right, and gives up at the first
 * character that doesn't fit. Its result carries the decimals and grouping that NumberFormatCode
 * needs.
 */
#include "report_ui/qvOLEExl_Values.h"

#include <charconv>

namespace {

// A double holds this many decimal digits exactly.
constexpr std::size_t kMaxSignificantDigits = 15;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t DigitsFrom(std::string_view text, std::size_t i) {
    std::size_t end = i;
    while (end < text.size() && IsDigit(text[end])) {
        ++end;
    }
    return end - i;
}

} // namespace

// With a comma as decimal separator, "-1 234,50" gives digits "123450", plain "1234.50", Decimals
// 2 and Grouped, so -1234.5 with the code "#,##0.00".
std::optional<TqvCellNumber> ReadCellNumber(std::string_view text,
                                            const TFormatSettings& settings) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    const char decimal = settings.DecimalSeparator;
    // A character set as both separators counts as the decimal one.
    auto isGroupSeparator = [&](char c) {
        return c != decimal && (c == ' ' || c == '\xA0' || c == settings.ThousandSeparator);
    };
    // A report shows no figure with a plus sign: "+7" is a name (a rule's, say), and
    // stays a text.
    const bool negative = !text.empty() && text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    TqvCellNumber number;
    std::string digits;
    std::size_t group = DigitsFrom(text, i);
    if (group == 0) {
        return std::nullopt;
    }
    digits.append(text.substr(i, group));
    i += group;
    while (i + 1 < text.size() && isGroupSeparator(text[i])) {
        // The first group may have at most three digits: "1234 567" stays a text.
        if (digits.size() > 3 && !number.Grouped) {
            return std::nullopt;
        }
        if (DigitsFrom(text, i + 1) != 3) {
            return std::nullopt;
        }
        number.Grouped = true;
        digits.append(text.substr(i + 1, 3));
        i += 4;
    }
    // Checked before the decimals are added, so "0,5" passes while "0 123" doesn't.
    if (digits.size() > 1 && digits[0] == '0') {
        return std::nullopt;
    }
    std::string plain = digits;
    if (i < text.size() && text[i] == decimal) {
        number.Decimals = static_cast<int>(DigitsFrom(text, i + 1));
        if (number.Decimals == 0) {
            return std::nullopt;
        }
        plain += '.';
        plain.append(text.substr(i + 1, static_cast<std::size_t>(number.Decimals)));
        digits.append(text.substr(i + 1, static_cast<std::size_t>(number.Decimals)));
        i += 1 + static_cast<std::size_t>(number.Decimals);
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // Leading zeros aren't significant, but trailing ones count.
    std::size_t firstSignificant = digits.find_first_not_of('0');
    if (firstSignificant != std::string::npos &&
        digits.size() - firstSignificant > kMaxSignificantDigits) {
        return std::nullopt;
    }
    // from_chars ignores the locale, hence the '.' in `plain`.
    std::from_chars(plain.data(), plain.data() + plain.size(), number.Value);
    // "-0,00" becomes plain zero, not a negative zero.
    if (negative && number.Value != 0) {
        number.Value = -number.Value;
    }
    return number;
}

std::string NumberFormatCode(const TqvCellNumber& number) {
    std::string code = number.Grouped ? "#,##0" : "0";
    if (number.Decimals > 0) {
        code += '.';
        code.append(static_cast<std::size_t>(number.Decimals), '0');
    }
    return code;
}
