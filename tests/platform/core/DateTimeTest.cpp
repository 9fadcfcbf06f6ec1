// Encoding and decoding of TDateTime and TTimeStamp values.
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "platform/core/Exceptions.h"

// Day 0 is 30 December 1899 and earlier dates are negative. The table takes in both ends of the
// supported range, years 1 and 9999.
TEST(DateTime, EncodeDateKnownDays) {
    struct Case {
        int year, month, day;
        double value;
    } cases[] = {{1899, 12, 30, 0},    {1899, 12, 31, 1},      {1900, 1, 1, 2},
                 {1899, 12, 29, -1},   {1858, 11, 17, -15018}, {2000, 1, 1, 36526},
                 {2000, 2, 29, 36585}, {1, 1, 1, -693593},     {9999, 12, 31, 2958465}};
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.value) << c.year << "-" << c.month;
    }
}

TEST(DateTime, InvalidDatesAndTimesRaise) {
    // Each entry breaks one rule. 1900 has no 29 February because a century is a leap year only
    // when 400 divides it.
    struct Date {
        int year, month, day;
    } dates[] = {{2001, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                 {2000, 13, 1}, {2000, 0, 1},  {2000, 1, 0}, {2000, 4, 31}};
    for (const Date& d : dates) {
        // The 42 is a marker: a failed TryEncodeDate must leave the output variable as it was.
        TDateTime kept = 42;
        EXPECT_FALSE(TryEncodeDate(d.year, d.month, d.day, kept));
        EXPECT_EQ(kept, 42);
        try {
            EncodeDate(d.year, d.month, d.day);
            // Reached only when nothing was thrown. ADD_FAILURE does not leave the test, so the
            // remaining dates are still tried.
            ADD_FAILURE() << d.year << "-" << d.month << "-" << d.day;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    struct Time {
        int hour, min, sec, msec;
    } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const Time& t : times) {
        try {
            EncodeTime(t.hour, t.min, t.sec, t.msec);
            ADD_FAILURE() << t.hour << ":" << t.min;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to time encode");
        }
    }
}

// Walks all 3,652,059 days from 1 January of year 1 to 31 December 9999. The weekday is carried
// along by counting, independently of the decoder, so a skipped or repeated day shows up as a
// wrong weekday.
TEST(DateTime, EveryDayDecodesToWhatEncodedIt) {
    int expectedDayOfWeek = 2; // 1 January of year 1 was a Monday
    for (int year = 1; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= DaysInAMonth(year, month); ++day) {
                TDateTime value = EncodeDate(year, month, day);
                int y = 0, m = 0, d = 0, dow = 0;
                DecodeDateFully(value, y, m, d, dow);
                // A plain test with FAIL ends the run at the first mismatch, where an expectation
                // per day could report millions of errors.
                if (y != year || m != month || d != day || dow != expectedDayOfWeek) {
                    FAIL() << year << "-" << month << "-" << day << " decoded as " << y << "-" << m
                           << "-" << d << " weekday " << dow;
                }
                // Weekdays run from 1 for Sunday to 7 for Saturday, and 7 % 7 + 1 wraps back to 1.
                expectedDayOfWeek = expectedDayOfWeek % 7 + 1;
            }
        }
    }
}

TEST(DateTime, LeapYearsAndWeekdays) {
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_EQ(DaysInAMonth(2001, 2), 28);
    EXPECT_EQ(DayOfWeek(0), 7);                      // 30 December 1899, Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 6, 9)), 1); // Sunday
    // A late time of day must not push the value into the next day: 0.99 is still Monday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 6, 10) + 0.99), 2);
    // The whole part is cut towards zero, giving day -1. Rounding down would give -2, a Thursday.
    EXPECT_EQ(DayOfWeek(-1.25), 6); // 29 December 1899, Friday
}

TEST(DateTime, TimesRoundToTheMillisecond) {
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    // The four parts are packed into one number, hhmmssmmm, so that one comparison covers them
    // all: 23:59:59.999 becomes 235959999.
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
    // The extra 0.4 of a millisecond is below half, so it rounds away and 45 ms remain.
    DecodeTime(EncodeTime(13, 7, 9, 45) + 0.4 / kMSecsPerDay, h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 130709045);
    // 0.9999999999 of a day is 86399999.99 ms: it rounds to the next midnight.
    int y = 0, m = 0, d = 0;
    DecodeDate(0.9999999999, y, m, d);
    DecodeTime(0.9999999999, h, n, s, ms);
    // DecodeDate has to round just as DecodeTime does. If it only cut off the fraction, the pair
    // would read 30 December at 0:00, a whole day early.
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991231);
    EXPECT_EQ(h + n + s + ms, 0);
}

TEST(DateTime, NegativeValuesKeepTheTimeOfDayAsTheFraction) {
    TDateTime value = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The time is added away from zero: day -1 with a quarter of a day is -1.25, not -0.75.
    // Ordinary arithmetic on negative values therefore does not move forward in time.
    EXPECT_EQ(value, -1.25);
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    // -0.25 has no whole day: 30 December 1899, 06:00.
    DecodeDate(-0.25, y, m, d);
    DecodeTime(-0.25, h, n, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    EXPECT_EQ(h, 6);
    // For a negative day the time is subtracted, -3 - 0.5, while for a positive one it is added.
    EXPECT_EQ(ComposeDateTime(-3, 0.5), -3.5);
    EXPECT_EQ(ComposeDateTime(3, 0.5), 3.5);
    EXPECT_EQ(EncodeDateTime(1858, 11, 17, 12, 0, 0, 0), -15018.5);
}

TEST(DateTime, TimeStamps) {
    TTimeStamp stamp = DateTimeToTimeStamp(-1.25);
    // A stamp counts days from 1 January of year 1 as day 1, so kDateDelta (693594) is added to
    // the whole part: -1 + 693594 = 693593. The time is in milliseconds, 0.25 * 86400000 =
    // 21600000.
    EXPECT_EQ(stamp.Date, 693593);
    EXPECT_EQ(stamp.Time, 21600000);
    EXPECT_EQ(TimeStampToDateTime(stamp), -1.25);
    stamp = DateTimeToTimeStamp(0);
    EXPECT_EQ(stamp.Date, kDateDelta);
    EXPECT_EQ(stamp.Time, 0);
    stamp = DateTimeToTimeStamp(EncodeDate(1, 1, 1));
    EXPECT_EQ(stamp.Date, 1);
    EXPECT_EQ(TimeStampToDateTime(TTimeStamp{43200000, kDateDelta + 36526}), 36526.5);
    // The day number is multiplied as it stands, without taking 1 off first: 1 * 86400000 + 1000.
    EXPECT_EQ(TimeStampToMSecs(TTimeStamp{1000, 1}), 86401000);
    TTimeStamp back = MSecsToTimeStamp(86401000);
    EXPECT_EQ(back.Date, 1);
    EXPECT_EQ(back.Time, 1000);
    // The initialisers give Time first and Date second, while the message prints Date first. A
    // valid stamp has a Date of at least 1 and a Time from 0 to kMSecsPerDay - 1.
    for (TTimeStamp bad : {TTimeStamp{0, 0}, TTimeStamp{-1, 5}, TTimeStamp{kMSecsPerDay, 5}}) {
        try {
            TimeStampToDateTime(bad);
            ADD_FAILURE() << bad.Date << "." << bad.Time;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + std::to_string(bad.Date) + "." + std::to_string(bad.Time) +
                                       "' is not a valid timestamp");
        }
        EXPECT_THROW(TimeStampToMSecs(bad), EConvertError);
    }
}

TEST(DateTime, IncMonthClipsTheDayAndKeepsTheTime) {
    // The cases cover clipping to the end of February in both directions, crossing a year both
    // ways, and a step of more than a year: January 2000 plus 25 months is February 2002.
    struct Case {
        int year, month, day, months;
        int toYear, toMonth, toDay;
    } cases[] = {{2000, 1, 31, 1, 2000, 2, 29},   {2001, 1, 31, 1, 2001, 2, 28},
                 {2000, 3, 31, -1, 2000, 2, 29},  {2000, 12, 15, 1, 2001, 1, 15},
                 {2000, 1, 15, -1, 1999, 12, 15}, {2000, 1, 15, 25, 2002, 2, 15},
                 {2000, 5, 10, 0, 2000, 5, 10}};
    for (const Case& c : cases) {
        // 0.75 has an exact binary form, so the sums can be compared for equality. Adding it
        // directly is right only because these dates are positive.
        EXPECT_EQ(IncMonth(EncodeDate(c.year, c.month, c.day) + 0.75, c.months),
                  EncodeDate(c.toYear, c.toMonth, c.toDay) + 0.75)
            << c.year << "-" << c.month << "-" << c.day << " + " << c.months;
    }
    // Both dates lie before day 0, so the value goes from -45.25 to -15.25 and the quarter day
    // must stay a subtracted fraction. Without a second argument the step is one month.
    EXPECT_EQ(IncMonth(EncodeDateTime(1899, 11, 15, 6, 0, 0, 0)),
              EncodeDateTime(1899, 12, 15, 6, 0, 0, 0));
}

TEST(DateTime, NowAgreesWithTheLocalClock) {
    // Each reading lies between the readings around it, however long the machine takes
    // between them; a millisecond is left for the rounding of the fractions.
    constexpr double kMillisecond = 1.0 / kMSecsPerDay;
    // Builds the expected value from the C library's local time, where years count from 1900 and
    // months from 0. Whole seconds are all that time_t is used for here, so the milliseconds are
    // 0.
    const auto local = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
               EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
    };
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now, local(before) - kMillisecond);
    // The later reading has lost its fraction of a second, so Now() may lie up to one second
    // beyond it.
    EXPECT_LT(now, local(after) + 1.0 / kSecsPerDay);

    TDateTime first, date, time, last;
    // Date() and Time() read the clock separately. Were midnight to fall between them, the sum
    // could be off by almost a day, so the readings are repeated until the first and last share a
    // day.
    do {
        first = Now();
        date = Date();
        time = Time();
        last = Now();
    } while (std::trunc(first) != std::trunc(last)); // midnight came between: read again
    EXPECT_EQ(date, std::trunc(date));
    EXPECT_GE(date + time, first - kMillisecond);
    EXPECT_LE(date + time, last + kMillisecond);
    EXPECT_LT(time, 1.0);
}
