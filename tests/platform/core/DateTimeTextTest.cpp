// Date-times to and from text.
#include "platform/core/DateTimeText.h"

#include <gtest/gtest.h>
#include <utility>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "tests/support/ErrorChecks.h"

namespace {
// English names, so the expected texts read plainly.
TFormatSettings English() {
    // Fields not set below keep the defaults of TFormatSettings, the time separator among them.
    TFormatSettings s;
    s.ShortDateFormat = "dd/mm/yyyy";
    s.LongDateFormat = "dddd, d mmmm yyyy";
    s.ShortTimeFormat = "hh:nn";
    s.LongTimeFormat = "hh:nn:ss";
    s.TimeAMString = "AM";
    s.TimePMString = "PM";
    // The dash differs from the slash in the formats on purpose of the checks: a slash in a format
    // stands for this separator, so "dd/mm/yyyy" gives "01-02-2005".
    s.DateSeparator = '-';
    const char* shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* longMonths[] = {"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};
    // The day names start with Sunday at index 0, one less than the number DayOfWeek gives for it.
    const char* shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* longDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                              "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = shortMonths[i];
        s.LongMonthNames[i] = longMonths[i];
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = shortDays[i];
        s.LongDayNames[i] = longDays[i];
    }
    return s;
}

} // namespace

TEST(DateTimeText, RussianDefaults) {
    TDateTime value = EncodeDateTime(2005, 2, 1, 9, 5, 7, 0);
    EXPECT_EQ(DateTimeToStr(value), "01.02.2005 9:05:07");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 2, 1)), "01.02.2005"); // midnight: no time
    // Midnight is the whole time of day at 0: a moment in its first second has a time.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2027, 3, 1, 0, 0, 0, 1)), "01.03.2027 0:00:00");
    // Seconds are cut, not rounded: 999 ms still prints as second 0.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2027, 3, 1, 0, 0, 0, 999)), "01.03.2027 0:00:00");
    EXPECT_EQ(DateToStr(value), "01.02.2005");
    EXPECT_EQ(TimeToStr(0.5), "12:00:00");
    EXPECT_EQ(DateTimeToStr(0.5), "30.12.1899 12:00:00");
    EXPECT_EQ(DateTimeToStr(-1.25), "29.12.1899 6:00:00");
    // FormatDateTime returns ANSI text, so it is converted before it meets the UTF-8 literal.
    EXPECT_EQ(AnsiToUtf8(FormatDateTime("dddddd", value)), "1 Февраль 2005 г.");
    EXPECT_EQ(AnsiToUtf8(FormatDateTime("ddd mmm", value)), "Вт фев");
}

TEST(DateTimeText, FormatLetters) {
    TFormatSettings s = English();
    // Tuesday, 1 February 2005, 09:05:07.045
    TDateTime morning = EncodeDateTime(2005, 2, 1, 9, 5, 7, 45);
    // Format letters work in either case. Quoted text is copied without its quotes, an unclosed
    // quote runs to the end, and an empty format acts like "c". The am/pm and a/p markers appear
    // in the case in which the format spells them, while ampm takes the strings from the settings.
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"d/m/yy", "1-2-05"},
        {"dd/mm/yyyy", "01-02-2005"},
        {"D/M/YYYY", "1-2-2005"},
        {"ddd, dddd", "Tue, Tuesday"},
        {"ddddd", "01-02-2005"},
        {"dddddd", "Tuesday, 1 February 2005"},
        {"mmm mmmm", "Feb February"},
        {"yyy|y", "2005|05"},
        {"h:n:s", "9:5:7"},
        {"hh:nn:ss", "09:05:07"},
        {"hh:mm", "09:05"}, // m after h is the minute
        {"hh mm", "09 05"},
        {"hh:mm dd mm", "09:05 01 02"}, // after d it is the month again
        {"mm/dd", "02-01"},
        {"z|zz|zzz", "45|45|045"},
        {"t|tt", "09:05|09:05:07"},
        {"c", "01-02-2005 09:05:07"},
        {"", "01-02-2005 09:05:07"},
        {"h:nn am/pm", "9:05 am"},
        {"h:nn AM/PM", "9:05 AM"},
        {"h:nn a/p", "9:05 a"},
        {"hh ampm", "09 AM"},
        {"aaa aaaa", "Tue Tuesday"},
        {"'yyyy' yyyy", "yyyy 2005"},
        {"\"d\"d", "d1"},
        {"yyyy-mm-dd\"T\"hh:nn:ss", "2005-02-01T09:05:07"},
        {"x!", "x!"},
        {"'unterminated", "unterminated"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatDateTime(c.format, morning, s), c.text) << c.format;
    }
    TDateTime evening = EncodeDateTime(2005, 2, 1, 21, 0, 0, 0);
    EXPECT_EQ(FormatDateTime("h:nn am/pm", evening, s), "9:00 pm");
    EXPECT_EQ(FormatDateTime("hh:nn a/p", evening, s), "09:00 p");
    EXPECT_EQ(FormatDateTime("h ampm", evening, s), "9 PM");
    // A marker switches the hour before it to the twelve-hour clock, so 21 becomes 9.
    EXPECT_EQ(FormatDateTime("h am/pm h", evening, s), "9 pm 21"); // the second h has none after it
    // On the twelve-hour clock hour 0 is written as 12, and noon stays 12 with pm.
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0), s), "12:30 am");
    EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 30, 0, 0), s), "12:30 pm");
}

// "ddddd" stands for ShortDateFormat and "c" for the short date followed by LongTimeFormat. Here
// each setting names itself, so expansion would never end unless the formatter cut it off.
TEST(DateTimeText, SelfNamingFormatsStop) {
    TFormatSettings s = English();
    s.ShortDateFormat = "ddddd";
    s.LongTimeFormat = "c";
    EXPECT_EQ(FormatDateTime("ddddd", 1.5, s), "");
    std::string text = FormatDateTime("yyyy c", 1.5, s); // blanks of the nested "c"s only
    EXPECT_EQ(text.substr(0, 5), "1899 ");
    // From index 4, just after the year, nothing but blanks may follow.
    EXPECT_EQ(text.find_first_not_of(' ', 4), std::string::npos);
    // The bound on the length shows that the nesting stops after a few levels.
    EXPECT_LT(text.size(), 20u);
}

namespace {

int ThisYear() {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return year;
}

// A date without its year, read with the year it was read in: read again if the year turned
// meanwhile, so that the test holds at midnight on New Year's Eve too.
template <typename Read> std::pair<TDateTime, int> ReadInOneYear(Read read) {
    for (;;) {
        const int year = ThisYear();
        const TDateTime value = read();
        // The value is returned only when the year was the same before and after the read;
        // otherwise the pair could mix two years.
        if (ThisYear() == year) {
            return {value, year};
        }
    }
}

} // namespace

TEST(DateTimeText, StrToDateFollowsTheShortDateOrder) {
    // Blanks around the parts are accepted. Two-digit years get a century, but "0099" has four
    // digits and means the year 99.
    struct Case {
        const char* text;
        int year, month, day;
    } cases[] = {{"01.02.2005", 2005, 2, 1}, {" 1 . 2 . 2005 ", 2005, 2, 1},
                 {"1.2.05", 2005, 2, 1},     {"29.02.2000", 2000, 2, 29},
                 {"1.2.99", 1999, 2, 1},     {"31.12.0099", 99, 12, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(StrToDate(c.text), EncodeDate(c.year, c.month, c.day)) << c.text;
    }
    // Without a year the current one is used, so the expected date needs the year that was in
    // force during the read.
    const auto [withoutYear, year] = ReadInOneYear([] { return StrToDate("3.4"); });
    EXPECT_EQ(withoutYear, EncodeDate(year, 4, 3));

    // These fail for different reasons: impossible days, a foreign separator, text or a time after
    // the date, too few parts, and a separator with nothing after it.
    for (const char* bad : {"31.02.2005", "2005-02-01", "01.02.2005x", "", "1", "1.", "1.2.",
                            "01/02/2005", "0.1.2005", "01.02.2005 10:00"}) {
        TDateTime kept = 7;
        EXPECT_FALSE(TryStrToDate(bad, kept)) << bad;
        EXPECT_EQ(kept, 7);
    }
    EXPECT_EQ(ConvertErrorText([] { StrToDate("31.02.2005"); }),
              "'31.02.2005' is not a valid date");

    // The order of day, month and year comes from ShortDateFormat, so "2/1" is 1 February here,
    // while the default order reads "3.4" as 3 April.
    TFormatSettings mdy;
    mdy.ShortDateFormat = "m/d/yyyy";
    mdy.DateSeparator = '/';
    EXPECT_EQ(StrToDate("2/1/2005", mdy), EncodeDate(2005, 2, 1));
    const auto [monthFirst, yearOfIt] = ReadInOneYear([&] { return StrToDate("2/1", mdy); });
    EXPECT_EQ(monthFirst, EncodeDate(yearOfIt, 2, 1));
    TFormatSettings ymd;
    ymd.ShortDateFormat = "yyyy-mm-dd";
    ymd.DateSeparator = '-';
    EXPECT_EQ(StrToDate("2005-02-01", ymd), EncodeDate(2005, 2, 1));
    // A leading two-digit year is completed in the same way as a trailing one.
    EXPECT_EQ(StrToDate("05-02-01", ymd), EncodeDate(2005, 2, 1));
}

TEST(DateTimeText, TwoDigitYearsUseTheCenturyWindow) {
    TFormatSettings s;
    // Window 50: the 100 years from current - 50 on.
    for (int yy : {0, 1, 49, 50, 51, 99}) {
        // No zero is put in front, so 0 and 1 are also tried as one-digit years.
        std::string text = "1.1." + std::to_string(yy);
        const auto [value, current] = ReadInOneYear([&] { return StrToDate(text, s); });
        // The base is the first year of the window. In 2024 it is 1974: 99 gives 1999, which is
        // inside, while 49 gives 1949, which is too early and moves to 2049.
        int base = current - 50;
        int expected = base / 100 * 100 + yy;
        if (expected < base) {
            expected += 100;
        }
        EXPECT_EQ(value, EncodeDate(expected, 1, 1)) << text;
    }
    // Window 0: the current century.
    s.TwoDigitYearCenturyWindow = 0;
    const auto [value, current] = ReadInOneYear([&] { return StrToDate("1.1.99", s); });
    // With window 0 the year is never shifted: in 2024, 99 becomes 2099 although that lies far
    // ahead.
    EXPECT_EQ(value, EncodeDate(current / 100 * 100 + 99, 1, 1));
    // Three digits are taken as written.
    EXPECT_EQ(StrToDate("1.1.099", s), EncodeDate(99, 1, 1));
}

TEST(DateTimeText, StrToTime) {
    // A comma introduces the milliseconds, and the marker may follow with or without a blank. 12
    // AM is hour 0 and 12 PM stays 12.
    struct Case {
        const char* text;
        int hour, min, sec, msec;
    } cases[] = {{"9:05", 9, 5, 0, 0},          {"09:05:07", 9, 5, 7, 0},
                 {"09:05:07,045", 9, 5, 7, 45}, {" 9 : 05 ", 9, 5, 0, 0},
                 {"9:05 PM", 21, 5, 0, 0},      {"9:05pm", 21, 5, 0, 0},
                 {"12:00 AM", 0, 0, 0, 0},      {"12:30 pm", 12, 30, 0, 0},
                 {"12 PM", 12, 0, 0, 0},        {"0:00", 0, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(StrToTime(c.text), EncodeTime(c.hour, c.min, c.sec, c.msec)) << c.text;
    }
    // An hour alone is too little without a marker, so "9" fails where "12 PM" passes. With a
    // marker the hour must lie from 1 to 12, which rules out "13:00 PM" and "0:00 AM".
    for (const char* bad :
         {"13:00 PM", "0:00 AM", "9", "24:00", "9:60", "9:05:60", "9:", "", "9:05 x", "9.05"}) {
        TDateTime kept = 7;
        EXPECT_FALSE(TryStrToTime(bad, kept)) << bad;
        EXPECT_EQ(kept, 7);
    }
    EXPECT_EQ(ConvertErrorText([] { StrToTime("9:60"); }), "'9:60' is not a valid time");
}

TEST(DateTimeText, StrToDateTime) {
    EXPECT_EQ(StrToDateTime("01.02.2005 09:05:07"), EncodeDateTime(2005, 2, 1, 9, 5, 7, 0));
    EXPECT_EQ(StrToDateTime("01.02.2005"), EncodeDate(2005, 2, 1));
    // A time alone falls on day 0, so the result is just the fraction.
    EXPECT_EQ(StrToDateTime("09:05"), EncodeTime(9, 5, 0, 0));
    // Before day 0 the parsed time has to be subtracted from the day: -1 - 0.25.
    EXPECT_EQ(StrToDateTime("29.12.1899 06:00"), -1.25);
    // A good date does not rescue a bad time: the whole text is refused and the output stays
    // untouched.
    for (const char* bad : {"01.02.2005 25:00", "01.02.2005 x", "x", ""}) {
        TDateTime kept = 7;
        EXPECT_FALSE(TryStrToDateTime(bad, kept)) << bad;
        EXPECT_EQ(kept, 7);
    }
    EXPECT_EQ(ConvertErrorText([] { StrToDateTime("x"); }), "'x' is not a valid date and time");
    // Text written by DateTimeToStr reads back.
    TDateTime value = EncodeDateTime(2024, 12, 31, 23, 59, 58, 0);
    // The round trip is exact because the value has no milliseconds, which the default format
    // would drop.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(value)), value);
    TFormatSettings s = English();
    // Reading needs the settings used for writing, since the order of the parts and the dash come
    // from them.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(value, s), s), value);
}
