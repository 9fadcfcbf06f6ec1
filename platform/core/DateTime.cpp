/*
 * Converts between calendar fields, TDateTime and TTimeStamp by way of whole day numbers in the
 * Gregorian calendar. Encoding counts the days in DayNumber and shifts them by kDateDelta;
 * decoding rounds to the millisecond in DateTimeToTimeStamp and reverses the count in
 * SplitDayNumber. ComposeDateTime holds the sign rule for dates before the origin, so a date and a
 * time of day that may lie there have to be joined through it and not by plain addition.
 */
#include "platform/core/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Rounding.h"

namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The TTimeStamp day number (1 January of year 1 = 1) of a valid date.
int DayNumber(int year, int month, int day) {
    int days = day;
    for (int m = 1; m < month; ++m) {
        days += DaysInAMonth(year, m);
    }
    int y = year - 1;
    // Whole years before this one, plus their leap days. For 1 January 1900, y is 1899: 693135 +
    // 474 - 18 + 4 + 1 = 693596, which is TDateTime 2 after kDateDelta is taken off.
    return y * 365 + y / 4 - y / 100 + y / 400 + days;
}

// The date of a TTimeStamp day number >= 1.
void SplitDayNumber(int number, int& year, int& month, int& day) {
    // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. A century lacks one leap day
    // and the 400-year cycle gets it back.
    constexpr int kD1 = 365;
    constexpr int kD4 = kD1 * 4 + 1;
    constexpr int kD100 = kD4 * 25 - 1;
    constexpr int kD400 = kD100 * 4 + 1;
    int t = number - 1;
    int y = 1;
    y += (t / kD400) * 400;
    t %= kD400;
    int i = t / kD100;
    int d = t % kD100;
    // The extra leap day makes the division give 4 for one day. For t = 146096, i goes back to 3
    // and d becomes 36524; the next steps add 96 years and, through the same correction below, 3
    // more, ending at 31 December 400.
    if (i == 4) { // the last day of a 400-year cycle
        i = 3;
        d += kD100;
    }
    y += i * 100;
    y += (d / kD4) * 4;
    d %= kD4;
    i = d / kD1;
    d %= kD1;
    if (i == 4) { // the last day of a leap 4-year cycle
        i = 3;
        d += kD1;
    }
    y += i;
    int m = 1;
    while (d >= DaysInAMonth(y, m)) {
        d -= DaysInAMonth(y, m);
        ++m;
    }
    year = y;
    month = m;
    day = d + 1;
}

constexpr int kMaxDayNumber = 3652059; // 31 December 9999

[[noreturn]] void InvalidTimeStamp(const TTimeStamp& stamp) {
    throw EConvertError("'" + std::to_string(stamp.Date) + "." + std::to_string(stamp.Time) +
                        "' is not a valid timestamp");
}

void CheckTimeStamp(const TTimeStamp& stamp) {
    // Time must lie within one day; for the date only the lower bound is tested.
    if (stamp.Date < 1 || stamp.Time < 0 || stamp.Time >= kMSecsPerDay) {
        InvalidTimeStamp(stamp);
    }
}

} // namespace

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month) {
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : kDaysInMonth[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInAMonth(year, month)) {
        return false;
    }
    result = DayNumber(year, month, day) - kDateDelta;
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result)) {
        throw EConvertError("Invalid argument to date encode");
    }
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result) {
    if (hour < 0 || hour >= 24 || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 ||
        msec >= 1000) {
        return false;
    }
    // The largest sum is 86399999, which fits an int. Noon gives 43200000 / 86400000 = 0.5.
    result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result)) {
        throw EConvertError("Invalid argument to time encode");
    }
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
    // Day -1 with time 0.25 becomes -1.25, not -0.75. Day 0 takes the adding branch.
    return date < 0 ? date - std::fabs(time) : date + std::fabs(time);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    TDateTime date = EncodeDate(year, month, day);
    return ComposeDateTime(date, EncodeTime(hour, min, sec, msec));
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
    // Whole milliseconds of the magnitude; the day keeps the sign, the time of day not.
    std::int64_t msecs = Round(std::fabs(static_cast<Extended>(value)) * kMSecsPerDay);
    // Splitting the magnitude keeps the time positive: -1.25 is 108000000 ms, so 1 day and
    // 21600000 ms (06:00), and Date is 693593. Values between -1 and 0 fall on day 0, so -0.25 and
    // 0.25 give the same stamp.
    std::int64_t days = msecs / kMSecsPerDay;
    TTimeStamp stamp;
    stamp.Date = static_cast<std::int32_t>((value < 0 ? -days : days) + kDateDelta);
    stamp.Time = static_cast<std::int32_t>(msecs % kMSecsPerDay);
    return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
    CheckTimeStamp(stamp);
    return ComposeDateTime(stamp.Date - kDateDelta, static_cast<double>(stamp.Time) / kMSecsPerDay);
}

std::int64_t TimeStampToMSecs(const TTimeStamp& stamp) {
    CheckTimeStamp(stamp);
    return static_cast<std::int64_t>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

// Reverses TimeStampToMSecs without its check; a count below one day gives a Date below 1, which
// CheckTimeStamp refuses later.
TTimeStamp MSecsToTimeStamp(std::int64_t msecs) {
    TTimeStamp stamp;
    stamp.Date = static_cast<std::int32_t>(msecs / kMSecsPerDay);
    stamp.Time = static_cast<std::int32_t>(msecs % kMSecsPerDay);
    return stamp;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int dayOfWeek = 0;
    DecodeDateFully(value, year, month, day, dayOfWeek);
}

bool DecodeDateFully(TDateTime value, int& year, int& month, int& day, int& dayOfWeek) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    if (stamp.Date < 1 || stamp.Date > kMaxDayNumber) {
        // Zeros mark a date that cannot be decoded; callers that index by month or weekday must
        // test for them.
        year = month = day = dayOfWeek = 0;
        return false;
    }
    SplitDayNumber(stamp.Date, year, month, day);
    // Day 1 was a Monday: 1 % 7 + 1 = 2.
    dayOfWeek = stamp.Date % 7 + 1;
    return IsLeapYear(year);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int t = DateTimeToTimeStamp(value).Time;
    // For t = 45296789 the steps give 12, 754 % 60 = 34, 45296 % 60 = 56 and 789, that is
    // 12:34:56.789.
    hour = t / 3600000;
    min = t / 60000 % 60;
    sec = t / 1000 % 60;
    msec = t % 1000;
}

int DayOfWeek(TDateTime value) {
    return DateTimeToTimeStamp(value).Date % 7 + 1;
}

TDateTime Now() {
    using namespace std::chrono;
    // One clock reading serves both the seconds and the milliseconds, so the two cannot come from
    // different moments.
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    int msec = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    // tm_sec may be 60 in a leap second, which EncodeTime would refuse, so it is held at 59.
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), msec);
}

TDateTime Date() {
    return std::trunc(Now());
}

TDateTime Time() {
    return Frac(Now());
}

TDateTime IncMonth(TDateTime value, int months) {
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(value, year, month, day);
    // Months are counted in one number so that the year carries by itself: January 2023 plus 1 is
    // 24277, which splits into year 2023 and month 2, and day 31 is then cut to 28.
    int index = year * 12 + (month - 1) + months;
    year = index / 12;
    month = index % 12 + 1;
    day = std::min(day, DaysInAMonth(year, month));
    TDateTime time = std::fabs(value - std::trunc(value));
    // EncodeDate raises EConvertError when the shift leaves years 1..9999.
    return ComposeDateTime(EncodeDate(year, month, day), time);
}
