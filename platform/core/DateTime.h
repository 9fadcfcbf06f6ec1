// Dates and times as the platform keeps them: TDateTime counts days since 30 December
// 1899 with the time of day as the fraction, and TTimeStamp splits that into a day
// number and milliseconds.
//
// Negative date-times (before 30 December 1899) keep the time of day as the fraction
// too, taken away from zero: -1.25 is 29 December 1899, 06:00.
#pragma once

#include <cstdint>

using TDateTime = double;

// Time: milliseconds since midnight; Date: days, 1 January of year 1 being day 1.
struct TTimeStamp {
    std::int32_t Time = 0;
    std::int32_t Date = 0;
};

inline constexpr int kHoursPerDay = 24;
inline constexpr int kMinsPerDay = 24 * 60;
inline constexpr int kSecsPerDay = 24 * 60 * 60;
inline constexpr int kMSecsPerDay = kSecsPerDay * 1000;
// The TTimeStamp day of 30 December 1899, the TDateTime origin.
inline constexpr int kDateDelta = 693594;

bool IsLeapYear(int year);
// 28..31; 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);

// Years 1..9999. The Try forms leave `result` alone when they fail; the others raise
// EConvertError "Invalid argument to date encode" / "Invalid argument to time encode".
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999; the fraction of a day.
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// Date and time together, the time taken away from zero before 30 December 1899.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// A date part and a time of day (its fraction) joined with the sign rule.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Through DateTimeToTimeStamp, so the value is rounded to the millisecond first (23:59:59.9999
// is the next day). A date outside years 1..9999 decodes as 0, 0, 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
// As DecodeDate, with the day of the week (1 = Sunday); returns whether the year is leap.
bool DecodeDateFully(TDateTime value, int& year, int& month, int& day, int& dayOfWeek);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// The local date and time, date only, time only (the fraction, date 0).
TDateTime Now();
TDateTime Date();
TDateTime Time();

// The same month day `months` later (or earlier), clipped to the month's length; the
// time of day is kept.
TDateTime IncMonth(TDateTime value, int months = 1);

// Rounds to the nearest millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// EConvertError "'<date>.<time>' is not a valid timestamp" when Date < 1 or Time is not
// within a day.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Date x milliseconds per day + Time; the same check as TimeStampToDateTime.
std::int64_t TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(std::int64_t msecs);
