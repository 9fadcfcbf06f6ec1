/*
 * Turns values into text under a packed format word and a format text, and derives both from a
 * short suffix. ApplyFormatSuffix rewrites the pair; FormatValue unpacks the word and passes the
 * value to the formatter of its category. Blank values give an empty text, and a formatter that
 * throws is replaced by the value's plain text.
 */
#include "report/QV_Class_Format.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"
#include "report/QV_Globals.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Dividing by the unit shifts the field down and the mask cuts off what lies above it. 0x0102032E
// holds category 1, variant 2, 3 decimals and separator 0x2E, a '.'.
int Field(std::int32_t word, std::int32_t unit, int mask) {
    return (word / unit) & mask;
}

// Number formatting with the format's separator byte; the other settings are the
// process's, read at every call.
const TFormatSettings& NumberSettings(char separator) {
    // One per thread, so threads do not change each other's separator. The next call on the same
    // thread overwrites the object returned here.
    thread_local TFormatSettings settings;
    settings.DecimalSeparator = separator;
    settings.ThousandSeparator = FormatSettings().ThousandSeparator;
    return settings;
}

std::string FormatNumber(const Variant& value, int variant, int decimals, char separator,
                         std::string_view formatText) {
    const TFormatSettings& settings = NumberSettings(separator);
    Extended number = value.AsExtended();
    std::string places(static_cast<std::size_t>(decimals), '#');
    // The '#' places drop trailing zeros and the fixed forms keep them: with 2 decimals, 1.5 gives
    // "1.5" in variant 0 and "1.50" in variant 1.
    switch (variant) {
    case 0:
        return FormatFloat("##0." + places, number, settings);
    case 1:
        return FloatToStrF(number, TFloatFormat::ffFixed, 15, decimals, settings);
    case 2:
        return FormatFloat("#,##0." + places, number, settings);
    case 3:
        return FloatToStrF(number, TFloatFormat::ffNumber, 15, decimals, settings);
    case kFormatCustom:
        return FormatFloat(formatText, number, settings);
    default:
        return {};
    }
}

std::string FormatDate(const Variant& value, int variant, std::string_view formatText) {
    // Converted before the variant is looked at, so a value that is no date throws here and
    // FormatValue falls back to its plain text.
    TDateTime date = value.AsDateTime();
    switch (variant) {
    case 0:
    case 1:
    case 2:
        return FormatDateTime(Globals().DateFormats[static_cast<std::size_t>(variant)], date);
    case 3:
        return SystemLongDate(date);
    case kFormatCustom:
        return FormatDateTime(formatText, date);
    default:
        return {};
    }
}

std::string FormatTime(const Variant& value, int variant, std::string_view formatText) {
    TDateTime time = value.AsDateTime();
    if (variant < kFormatCustom) {
        return FormatDateTime(Globals().TimeFormats[static_cast<std::size_t>(variant)], time);
    }
    return variant == kFormatCustom ? FormatDateTime(formatText, time) : std::string();
}

// "false;true": the part after the first ';' for a value that is not 0, else the part
// before it (a text without ';' is all true).
std::string FormatBoolean(const Variant& value, int variant, std::string_view formatText) {
    std::string texts;
    if (variant < kFormatCustom) {
        texts = Globals().BooleanFormats[static_cast<std::size_t>(variant)];
    } else if (variant == kFormatCustom) {
        texts = std::string(formatText);
    } else {
        return {};
    }
    std::size_t semicolon = texts.find(';');
    if (value.AsInteger() != 0) {
        // In "No;Yes" the semicolon is at 2, so 1 or -1 takes the text from 3, "Yes", and 0 takes
        // the two bytes before it, "No".
        std::size_t start = semicolon == std::string::npos ? 0 : semicolon + 1;
        return texts.substr(start, 255);
    }
    return semicolon == std::string::npos ? std::string() : texts.substr(0, semicolon);
}

std::string PlainText(const Variant& value) {
    try {
        return VarToStr(value);
    } catch (const std::exception&) {
        // A value without a text form (an array) shows nothing.
        return {};
    }
}

} // namespace

void ApplyFormatSuffix(std::string_view suffix, std::int32_t& formatWord, std::string& formatText) {
    std::string s(suffix);
    // A leading digit means a number format: "8,2" becomes "N8,2" and ends as separator ',', 2
    // decimals and the text "N8.2".
    if (!s.empty() && IsDigit(s[0])) {
        s.insert(0, 1, 'N');
    }
    char kind = s.empty() ? '\0' : s[0];
    // Both start from the old word, so a suffix that names neither keeps them.
    int decimals = Field(formatWord, 0x100, 255);
    int separator = Field(formatWord, 1, 255);
    switch (kind) {
    case 'N':
    case 'n': {
        bool fixed = s.size() > 1 && IsDigit(s[1]);
        // Searched from the end, so in "N#,##0.00" the point is found first and the comma stays in
        // the mask. Index 0 is the letter; a lone "N" skips the loop.
        for (std::size_t i = s.size() - 1; i >= 1; --i) {
            if (s[i] == ',' || s[i] == '-' || s[i] == '.') {
                separator = static_cast<unsigned char>(s[i]);
                // The mask marks its decimals with '.', while the character printed comes from the
                // word through NumberSettings.
                s[i] = '.';
                if (fixed) {
                    // The digits after the separator; more than a format word holds are 255.
                    decimals = 0;
                    for (std::size_t d = i + 1; d < s.size() && IsDigit(s[d]); ++d) {
                        // Capping at every step also keeps a long run of digits from overflowing:
                        // "300" goes 3, 30, 255.
                        decimals = std::min(255, decimals * 10 + (s[d] - '0'));
                    }
                }
                break;
            }
        }
        formatWord = MakeFormatWord(kFormatNumber, fixed ? 1 : kFormatCustom, decimals, separator);
        // Variant 1 formats from the word alone and ignores this text; a custom mask is used as it
        // stands, so its letter must go.
        formatText = fixed ? s : s.substr(1);
        break;
    }
    case 'B':
    case 'b':
        formatWord = MakeFormatWord(kFormatBoolean, kFormatCustom, decimals, separator);
        formatText = s.substr(1);
        break;
    case 'D':
    case 'd':
    case 'T':
    case 't':
        // Dates and times share one category here, since a custom format of either kind goes to
        // the same FormatDateTime.
        formatWord = MakeFormatWord(kFormatDate, kFormatCustom, decimals, separator);
        formatText = s.substr(1);
        break;
    default:
        // The word stays as it was; an empty suffix thus only clears the format text.
        formatText = s;
        break;
    }
}

std::string FormatValue(const Variant& value, std::int32_t formatWord,
                        std::string_view formatText) {
    if (value.IsEmpty() || value.IsNull()) {
        return {};
    }
    // Tested before the category, so a string of blanks gives an empty text even under a text
    // format.
    if (VarIsStr(value) && Trim(VarToStr(value)).empty()) {
        return {};
    }
    int category = Field(formatWord, 0x1000000, 15);
    int variant = Field(formatWord, 0x10000, 255);
    try {
        switch (category) {
        case kFormatText:
            return VarToStr(value);
        case kFormatNumber:
            return FormatNumber(value, variant, Field(formatWord, 0x100, 255),
                                static_cast<char>(Field(formatWord, 1, 255)), formatText);
        case kFormatDate:
            return FormatDate(value, variant, formatText);
        case kFormatTime:
            return FormatTime(value, variant, formatText);
        case kFormatBoolean:
            return FormatBoolean(value, variant, formatText);
        default:
            return {};
        }
    } catch (const std::exception&) {
        // Text that cannot be converted under a number format is shown as it is. PlainText catches
        // its own failures, so the fallback does not throw a second time.
        return PlainText(value);
    }
}
