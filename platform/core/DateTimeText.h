// Date-times to and from text through the settings' formats and separators. Every
// routine reads the settings it is given (the process-wide ones by default).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"

// The platform's format letters, case-insensitive:
//   c        ShortDateFormat, then " " and LongTimeFormat unless the time of day is 0
//            (00:00:00.000; a moment within the first second has its time)
//   d dd     day (dd with a leading zero); ddd dddd short/long day name;
//   ddddd    ShortDateFormat; dddddd LongDateFormat
//   m mm     month; mmm mmmm short/long month name; when the last format letter
//            before it is an h, m and mm are the minute
//   yy yyyy  two- / four-digit year
//   h hh     hour (12-hour clock when an am/pm specifier follows); n nn minute;
//   s ss     second; z zzz millisecond (zzz three digits)
//   t tt     ShortTimeFormat / LongTimeFormat
//   am/pm a/p  "am"/"pm" or "a"/"p" in the letter case written; ampm  TimeAMString/TimePMString
//   aaa aaaa short/long day name
//   /        DateSeparator;  :  TimeSeparator
//   'x' "x"  literal text; anything else stands for itself.
// An empty format means "c".
std::string FormatDateTime(std::string_view format, TDateTime value,
                           const TFormatSettings& settings = FormatSettings());
// The system's long date as the Russian locale writes it (the platform's GetDateFormat
// with the long-date flag): the day, the month's name in the genitive and the year, then
// "г." ("15 декабря 2010 г.").
std::string SystemLongDate(TDateTime value);
// ShortDateFormat / LongTimeFormat / "c".
std::string DateToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// A date of two or three numbers separated by DateSeparator, in the order of
// ShortDateFormat (day-month-year, month-day-year or year-month-day); with two numbers
// the year is the current one. A year of one or two digits is placed in the century
// window: within the 100 years that start TwoDigitYearCenturyWindow years before the
// current year (0: the current century). Blanks around numbers are allowed.
// EConvertError "'<text>' is not a valid date".
TDateTime StrToDate(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings());
// Hours, then optionally TimeSeparator minutes, seconds, and DecimalSeparator
// milliseconds, then optionally AM/PM (or the settings' TimeAMString/TimePMString). An
// hour alone needs AM/PM. EConvertError "'<text>' is not a valid time".
TDateTime StrToTime(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const TFormatSettings& settings = FormatSettings());
// A date, optionally followed by a time; or a time alone. The time joins the date with
// the sign rule of negative date-times. EConvertError "'<text>' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& settings = FormatSettings());
