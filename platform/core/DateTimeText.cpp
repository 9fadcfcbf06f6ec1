/*
 * Formats and parses dates and times by the patterns, separators and names of TFormatSettings. For
 * output, TDateTimeWriter decodes the value once and walks the pattern, calling itself for
 * specifiers that stand for a whole pattern. For input, TDateTimeScanner moves one position
 * through the text from left to right. The TryStrTo functions accept a text only when nothing but
 * blanks is left over, and they write the value only on success; the StrTo functions raise
 * EConvertError instead. SystemLongDate uses neither class and has fixed Russian wording.
 */
#include "platform/core/DateTimeText.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"

namespace {

// Folds a-z only, so a Cyrillic byte in a pattern is not taken for a specifier and is written as
// it stands.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool StartsWithText(std::string_view s, std::size_t i, std::string_view word) {
    // i must not exceed the size of s, or the unsigned subtraction wraps. An empty word does not
    // match.
    return !word.empty() && s.size() - i >= word.size() && SameText(s.substr(i, word.size()), word);
}

// Pads but does not cut: 2024 at width 2 stays "2024", which is why the two-digit year is reduced
// by % 100 first.
std::string Padded(int value, int width) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

// Formats nest (ddddd, c, t): deeper than this they stop, so a format naming itself
// cannot recurse for ever.
constexpr int kMaxNesting = 3;

class TDateTimeWriter {
public:
    // The fields are decoded here once, so nested patterns print the same moment. A date out of
    // range leaves year, month, day and weekday at 0, and the name lookups below test for that.
    TDateTimeWriter(TDateTime value, const TFormatSettings& settings) : m_settings(settings) {
        DecodeDateFully(value, m_year, m_month, m_day, m_dayOfWeek);
        DecodeTime(value, m_hour, m_min, m_sec, m_msec);
    }

    void Write(std::string_view format, int depth) {
        if (depth > kMaxNesting) {
            return;
        }
        // The last specifier of this pattern. Quoted text and punctuation leave it alone, so the
        // "mm" in "hh:mm" still follows an H. A nested pattern starts with its own.
        char lastLetter = 0;
        std::size_t i = 0;
        while (i < format.size()) {
            char c = format[i];
            char letter = Upper(c);
            if (c == '\'' || c == '"') {
                std::size_t close = format.find(c, i + 1);
                // Without a closing quote the rest of the pattern is literal, and stop + 1 then
                // ends the loop.
                std::size_t stop = close == std::string_view::npos ? format.size() : close;
                m_out.append(format.substr(i + 1, stop - i - 1));
                i = stop + 1;
                continue;
            }
            std::size_t count = 1;
            if (letter >= 'A' && letter <= 'Z') {
                // A run is counted without regard to case, so "yyYY" is one four-letter specifier.
                while (i + count < format.size() && Upper(format[i + count]) == letter) {
                    ++count;
                }
                // An m straight after an hour means minutes. It is then remembered as N, so in
                // "h:m m" the second m is the month again.
                if (letter == 'M' && lastLetter == 'H') {
                    letter = 'N';
                }
                lastLetter = letter;
            }
            // Most specifiers use up their whole run; the A and default branches set their own
            // length.
            std::size_t used = count;
            switch (letter) {
            case 'C':
                Write(m_settings.ShortDateFormat, depth + 1);
                // Only precisely midnight goes without a time: 00:00:00.500 is a moment of
                // the day, not the day.
                if (m_hour != 0 || m_min != 0 || m_sec != 0 || m_msec != 0) {
                    m_out += ' ';
                    Write(m_settings.LongTimeFormat, depth + 1);
                }
                break;
            case 'D':
                WriteDay(static_cast<int>(count), depth);
                break;
            case 'M':
                WriteMonth(static_cast<int>(count));
                break;
            case 'Y':
                // One or two letters give two digits, as in "24"; three or more give the year with
                // at least four.
                m_out += count <= 2 ? Padded(m_year % 100, 2) : Padded(m_year, 4);
                break;
            case 'H':
                // The search for an am/pm mark starts after this run of h, because the mark comes
                // later in the pattern than the hour it changes.
                m_out += Padded(TwelveHourClock(format, i + count) ? Hour12() : m_hour,
                                count > 1 ? 2 : 1);
                break;
            case 'N':
                m_out += Padded(m_min, count > 1 ? 2 : 1);
                break;
            case 'S':
                m_out += Padded(m_sec, count > 1 ? 2 : 1);
                break;
            case 'Z':
                // The count is a minimum width: 7 ms is "7" for z and "007" for zzz, while 250 ms
                // is "250" for both.
                m_out += Padded(m_msec, count > 3 ? 3 : static_cast<int>(count));
                break;
            case 'T':
                Write(count == 1 ? m_settings.ShortTimeFormat : m_settings.LongTimeFormat,
                      depth + 1);
                break;
            case 'A':
                // Marks such as "am/pm" mix characters, so the run of equal letters does not give
                // their length and WriteAmPm returns it.
                used = WriteAmPm(format, i);
                break;
            default:
                // One character at a time: a letter with no meaning is written as typed, and the
                // rest of its run comes round again.
                used = 1;
                if (c == '/') {
                    m_out += m_settings.DateSeparator;
                } else if (c == ':') {
                    m_out += m_settings.TimeSeparator;
                } else {
                    m_out += c;
                }
                break;
            }
            i += used;
        }
    }

    std::string Result() { return std::move(m_out); }

private:
    void WriteDay(int count, int depth) {
        // One or two letters give the number, three or four the weekday name, five the short date
        // pattern and six or more the long one. The last two go one nesting level deeper.
        switch (count) {
        case 1:
        case 2:
            m_out += Padded(m_day, count);
            break;
        case 3:
            m_out += DayName(m_settings.ShortDayNames);
            break;
        case 4:
            m_out += DayName(m_settings.LongDayNames);
            break;
        case 5:
            Write(m_settings.ShortDateFormat, depth + 1);
            break;
        default:
            Write(m_settings.LongDateFormat, depth + 1);
            break;
        }
    }

    void WriteMonth(int count) {
        // The number is printed even when the month is 0, but a name is looked up only from 1 on,
        // as the index would otherwise fall before the array.
        if (count <= 2) {
            m_out += Padded(m_month, count);
        } else if (m_month >= 1) {
            m_out +=
                (count == 3 ? m_settings.ShortMonthNames
                            : m_settings.LongMonthNames)[static_cast<std::size_t>(m_month - 1)];
        }
    }

    std::string DayName(const std::array<std::string, 7>& names) const {
        // Weekday 1 is Sunday, so the name arrays have to start with Sunday. Weekday 0, an
        // undecoded date, gives an empty text.
        return m_dayOfWeek >= 1 ? names[static_cast<std::size_t>(m_dayOfWeek - 1)] : std::string();
    }

    // Midnight and noon both show 12; 13 becomes 1.
    int Hour12() const { return m_hour == 0 ? 12 : (m_hour > 12 ? m_hour - 12 : m_hour); }

    // An hour is on the 12-hour clock when an am/pm specifier follows it before the next h.
    static bool TwelveHourClock(std::string_view format, std::size_t from) {
        // Quoted text is skipped, so a letter a or h inside a literal has no influence on the
        // clock.
        char quote = 0;
        for (std::size_t i = from; i < format.size(); ++i) {
            char c = format[i];
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (Upper(c) == 'H') {
                return false;
            } else if (Upper(c) == 'A') {
                // The first unquoted a decides: if it begins a weekday specifier such as "aaa",
                // the hour stays on the 24-hour clock even when a mark follows later.
                return StartsWithText(format, i, "am/pm") || StartsWithText(format, i, "a/p") ||
                       StartsWithText(format, i, "ampm");
            }
        }
        return false;
    }

    // The specifier starting with "a" at i; returns the characters it takes.
    std::size_t WriteAmPm(std::string_view format, std::size_t i) {
        bool pm = m_hour >= 12;
        if (StartsWithText(format, i, "am/pm")) {
            // The letters are copied from the pattern itself, which keeps their case: "AM/PM"
            // gives "PM" and "am/pm" gives "pm". The second half starts 3 characters on, past the
            // slash.
            m_out.append(format.substr(pm ? i + 3 : i, 2));
            return 5;
        }
        if (StartsWithText(format, i, "a/p")) {
            m_out += format[pm ? i + 2 : i];
            return 3;
        }
        if (StartsWithText(format, i, "ampm")) {
            // This form alone takes its text from the settings.
            m_out += pm ? m_settings.TimePMString : m_settings.TimeAMString;
            return 4;
        }
        // Tested before "aaa", which would otherwise match the first three letters and leave one
        // over.
        if (StartsWithText(format, i, "aaaa")) {
            m_out += DayName(m_settings.LongDayNames);
            return 4;
        }
        if (StartsWithText(format, i, "aaa")) {
            m_out += DayName(m_settings.ShortDayNames);
            return 3;
        }
        m_out += format[i];
        return 1;
    }

    // Held by reference, so the settings have to outlive the writer.
    const TFormatSettings& m_settings;
    std::string m_out;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_dayOfWeek = 0;
    int m_hour = 0;
    int m_min = 0;
    int m_sec = 0;
    int m_msec = 0;
};

// Reads date and time texts from a position on.
class TDateTimeScanner {
public:
    // Neither the text nor the settings are copied; both have to outlive the scanner.
    TDateTimeScanner(std::string_view text, const TFormatSettings& settings)
        : m_text(text), m_settings(settings) {}

    bool AtEnd() {
        SkipBlanks();
        return m_pos == m_text.size();
    }

    bool ScanDate(TDateTime& date) {
        int values[3] = {0, 0, 0};
        // How many digits were typed for each number. It is kept for all three because which one
        // is the year is known only once the order is read.
        int yearDigits[3] = {0, 0, 0};
        int count = 0;
        if (!ScanNumber(values[0], yearDigits[0]) || !ScanChar(m_settings.DateSeparator) ||
            !ScanNumber(values[1], yearDigits[1])) {
            return false;
        }
        count = 2;
        // ScanChar skips blanks even when it finds no separator, so the position is put back for
        // the caller.
        std::size_t saved = m_pos;
        if (ScanChar(m_settings.DateSeparator)) {
            if (!ScanNumber(values[2], yearDigits[2])) {
                return false;
            }
            count = 3;
        } else {
            m_pos = saved;
        }
        int year = 0;
        int month = 0;
        int day = 0;
        int digits = 0;
        char order = DateOrder();
        // With two numbers the year is the current one, and digits = 4 keeps it out of the century
        // rule. An order beginning with the year reads them as month, day.
        if (count == 2) {
            int ignored = 0;
            DecodeDate(Now(), year, month, ignored);
            digits = 4;
            if (order == 'D') {
                day = values[0];
                month = values[1];
            } else {
                month = values[0];
                day = values[1];
            }
        } else if (order == 'D') {
            day = values[0];
            month = values[1];
            year = values[2];
            digits = yearDigits[2];
        } else if (order == 'M') {
            month = values[0];
            day = values[1];
            year = values[2];
            digits = yearDigits[2];
        } else {
            year = values[0];
            month = values[1];
            day = values[2];
            digits = yearDigits[0];
        }
        // The typed length decides, not the value: "05" gets a century, while "005" means year 5.
        if (digits <= 2) {
            year = CenturyYear(year);
        }
        // Month and day have not been checked until here; TryEncodeDate refuses impossible dates.
        return TryEncodeDate(year, month, day, date);
    }

    bool ScanTime(TDateTime& time) {
        int hour = 0;
        int min = 0;
        int sec = 0;
        int msec = 0;
        int digits = 0;
        if (!ScanNumber(hour, digits)) {
            return false;
        }
        bool minutes = false;
        if (ScanChar(m_settings.TimeSeparator)) {
            if (!ScanNumber(min, digits)) {
                return false;
            }
            minutes = true;
            std::size_t saved = m_pos;
            if (ScanChar(m_settings.TimeSeparator)) {
                if (!ScanNumber(sec, digits)) {
                    return false;
                }
                saved = m_pos;
                if (ScanChar(m_settings.DecimalSeparator)) {
                    // The digits are a count of milliseconds, not a decimal fraction: with a point
                    // as separator, "10:00:01.5" has 5 ms.
                    if (!ScanNumber(msec, digits)) {
                        return false;
                    }
                } else {
                    m_pos = saved;
                }
            } else {
                m_pos = saved;
            }
        }
        int half = ScanAmPm();
        // A bare number is a time only with a mark: "5" is refused and "5 PM" accepted.
        if (half < 0 && !minutes) {
            return false;
        }
        if (half >= 0) {
            if (hour < 1 || hour > 12) {
                return false;
            }
            // The remainder turns 12 into 0 before the half day is added: 12 AM is 0, 12 PM is 12
            // and 5 PM is 17.
            hour = hour % 12 + half * 12;
        }
        return TryEncodeTime(hour, min, sec, msec, time);
    }

private:
    void SkipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos] == ' ') {
            ++m_pos;
        }
    }

    bool ScanNumber(int& value, int& digits) {
        SkipBlanks();
        std::size_t start = m_pos;
        long long v = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            // Capped at 100000, so a long run of digits cannot overflow, yet the result is still
            // too large for any date or time field and is refused on encoding.
            v = std::min(v * 10 + (m_text[m_pos] - '0'), 100000LL);
            ++m_pos;
        }
        // Leading zeros count as digits, which the two-digit year test relies on.
        digits = static_cast<int>(m_pos - start);
        value = static_cast<int>(v);
        return digits > 0;
    }

    bool ScanChar(char c) {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // 0 for AM, 1 for PM, -1 when neither follows.
    int ScanAmPm() {
        SkipBlanks();
        // Two words for each half, the settings' own first and then the English one, so that k / 2
        // gives 0 for AM and 1 for PM. A settings word left empty is passed over.
        const std::string_view words[4] = {m_settings.TimeAMString, "AM", m_settings.TimePMString,
                                           "PM"};
        for (int k = 0; k < 4; ++k) {
            const std::string_view word = words[k];
            if (!word.empty() && m_text.size() - m_pos >= word.size() &&
                AnsiSameText(m_text.substr(m_pos, word.size()), word)) {
                m_pos += word.size();
                return k / 2;
            }
        }
        return -1;
    }

    // 'D', 'M' or 'Y': which number comes first in ShortDateFormat.
    char DateOrder() const {
        for (char c : m_settings.ShortDateFormat) {
            char u = Upper(c);
            if (u == 'D' || u == 'M' || u == 'Y') {
                return u;
            }
        }
        // Month first when the pattern has none of the three letters.
        return 'M';
    }

    int CenturyYear(int year) const {
        int current = 0;
        int month = 0;
        int day = 0;
        DecodeDate(Now(), current, month, day);
        int window = m_settings.TwoDigitYearCenturyWindow;
        // The window begins this many years before the current one. In 2024 with a window of 50
        // the base is 1974: 74 becomes 1974, while 73 gives 1973, below the base, and moves to
        // 2073. A window of 0 keeps the current century.
        int base = current - window;
        year += base / 100 * 100;
        if (window > 0 && year < base) {
            year += 100;
        }
        return year;
    }

    std::string_view m_text;
    const TFormatSettings& m_settings;
    std::size_t m_pos = 0;
};

[[noreturn]] void Invalid(std::string_view text, const char* what) {
    throw EConvertError("'" + std::string(text) + "' is not a valid " + what);
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings) {
    TDateTimeWriter writer(value, settings);
    // An empty pattern means the general form "c", the short date with the time.
    writer.Write(format.empty() ? std::string_view("c") : format, 0);
    return writer.Result();
}

std::string SystemLongDate(TDateTime value) {
    // Built once, on first use, and converted because the literals are UTF-8 while the texts here
    // are in the ANSI code page. The names are in the genitive to follow a day number, as in "5
    // марта 2024 г."
    static const std::array<std::string, 12> months = [] {
        const char* names[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                               "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
        std::array<std::string, 12> ansi;
        for (std::size_t i = 0; i < ansi.size(); ++i) {
            ansi[i] = Utf8ToAnsi(names[i]);
        }
        return ansi;
    }();
    static const std::string year = Utf8ToAnsi(" г.");
    int y = 0;
    int m = 0;
    int d = 0;
    DecodeDate(value, y, m, d);
    return std::to_string(d) + " " + months[static_cast<std::size_t>(m - 1)] + " " +
           std::to_string(y) + year;
}

std::string DateToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

std::string TimeToStr(TDateTime value, const TFormatSettings& settings) {
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
    // The "c" form leaves the time out at exactly midnight, so the length of the text varies.
    return FormatDateTime("c", value, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TDateTimeScanner scanner(text, settings);
    // Scanned into a local, so that value stays as it was when text is left over after a good
    // date.
    TDateTime date = 0;
    if (!scanner.ScanDate(date) || !scanner.AtEnd()) {
        return false;
    }
    value = date;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TDateTimeScanner scanner(text, settings);
    TDateTime time = 0;
    if (!scanner.ScanTime(time) || !scanner.AtEnd()) {
        return false;
    }
    value = time;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
    TDateTimeScanner scanner(text, settings);
    TDateTime date = 0;
    if (!scanner.ScanDate(date)) {
        // No date at the start: the whole text is read again as a time by a new scanner, and the
        // result then has date 0.
        return TryStrToTime(text, value, settings);
    }
    TDateTime time = 0;
    // AtEnd skips the blanks between the parts. A date alone is enough and leaves the time at
    // midnight.
    if (!scanner.AtEnd() && (!scanner.ScanTime(time) || !scanner.AtEnd())) {
        return false;
    }
    // Joined by the sign rule, since the date may lie before the origin.
    value = ComposeDateTime(date, time);
    return true;
}

TDateTime StrToDate(std::string_view text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!TryStrToDate(text, value, settings)) {
        Invalid(text, "date");
    }
    return value;
}

TDateTime StrToTime(std::string_view text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!TryStrToTime(text, value, settings)) {
        Invalid(text, "time");
    }
    return value;
}

TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings) {
    TDateTime value = 0;
    if (!TryStrToDateTime(text, value, settings)) {
        Invalid(text, "date and time");
    }
    return value;
}
