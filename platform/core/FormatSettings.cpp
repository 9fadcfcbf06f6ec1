/*
 * Supplies the process-wide number and date settings, built with Russian texts on first use and
 * replaced as a whole afterwards.
 */
#include "platform/core/FormatSettings.h"

#include "platform/core/AnsiText.h"

TFormatSettings TFormatSettings::Russian() {
    // Separators and the short formats keep their member defaults. A plain TFormatSettings has
    // empty month and day names; they are filled only here.
    TFormatSettings s;
    s.CurrencyString = Utf8ToAnsi("р.");
    s.LongDateFormat = Utf8ToAnsi("d mmmm yyyy 'г.'");
    const char* shortMonths[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                 "июл", "авг", "сен", "окт", "ноя", "дек"};
    const char* longMonths[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    // Both day lists start with Sunday, so index 0 is Sunday.
    const char* shortDays[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
    const char* longDays[] = {"воскресенье", "понедельник", "вторник", "среда",
                              "четверг",     "пятница",     "суббота"};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = Utf8ToAnsi(shortMonths[i]);
        s.LongMonthNames[i] = Utf8ToAnsi(longMonths[i]);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = Utf8ToAnsi(shortDays[i]);
        s.LongDayNames[i] = Utf8ToAnsi(longDays[i]);
    }
    return s;
}

namespace {
TFormatSettings& Global() {
    static TFormatSettings settings = TFormatSettings::Russian();
    return settings;
}
} // namespace

// The reference is to the live object, so a later SetFormatSettings changes what its holder reads.
const TFormatSettings& FormatSettings() { return Global(); }
void SetFormatSettings(const TFormatSettings& settings) { Global() = settings; }
