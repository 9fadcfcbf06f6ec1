// Small helpers shared by the database library: component names, the conversions
// between the server's date, time and scaled-integer encodings and the platform's
// values, and the number texts that the value and field classes share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Bcd.h"
#include "platform/core/DateTime.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Rounding.h"

class TComponent;

// The names of the component and its owners, outermost owner first, joined by ".";
// owners without a name are skipped. Empty for no component.
std::string FullComponentName(const TComponent* component);

int MinInt(int a, int b);
// -1, 0 or 1.
int Sign(Extended value);

// --- Server date and time encodings ---
// server DATE: signed days since 17 November 1858; server TIME: 1/10000 seconds since
// midnight; TIMESTAMP: a DATE and a TIME.

// The server DATE of 30 December 1899, the TDateTime origin.
inline constexpr std::int32_t kSqlDateDelta = 15018;
// TTimeStamp.Date minus the server DATE of the same day (693594 - 15018).
inline constexpr std::int32_t kTimeStampSqlDateDelta = 678576;
inline constexpr std::uint32_t kSqlTimeUnitsPerDay = 864000000;

TDateTime SqlDateToDateTime(std::int32_t date);
// A time without a date: -693594 - t / 864000000, the platform's value of a time stamp
// whose Date is 0 (a negative date-time whose fraction is the time of day).
TDateTime SqlTimeToDateTime(std::uint32_t time);
// The time of day of a TIME as a fraction of a day.
TDateTime SqlTimeToDayFraction(std::uint32_t time);
// Date and time joined with the sign rule: before 30 December 1899 the time is taken
// away from the (negative) day, so the fraction stays the time of day.
TDateTime SqlTimeStampToDateTime(std::int32_t date, std::uint32_t time);
// Time in milliseconds (t div 10), Date + 678576; a TIME alone gives Date 0.
TTimeStamp SqlDateToTimeStamp(std::int32_t date);
TTimeStamp SqlTimeToTimeStamp(std::uint32_t time);
TTimeStamp SqlTimeStampToTimeStamp(std::int32_t date, std::uint32_t time);
std::int32_t TimeStampToSqlDate(const TTimeStamp& stamp);
std::uint32_t TimeStampToSqlTime(const TTimeStamp& stamp);

TTimeStamp MakeTimeStamp(std::int32_t date, std::int32_t time);
// The platform's milliseconds of a time stamp; with Date 0 just its Time.
std::int64_t TimeStampToMSecsEx(const TTimeStamp& stamp);
// The platform's conversion; a time stamp with Date 0 (a time without a date) is
// converted as Date 1 and then one day is taken away: -693594 - Time / ms per day.
// EConvertError as TimeStampToDateTime for other invalid stamps.
TDateTime TimeStampToDateTimeEx(const TTimeStamp& stamp);

// --- Scaled integers and exact decimals ---

// 10^0 .. 10^18.
inline constexpr std::array<std::int64_t, 19> kPowersOfTen = {1LL,
                                                              10LL,
                                                              100LL,
                                                              1000LL,
                                                              10000LL,
                                                              100000LL,
                                                              1000000LL,
                                                              10000000LL,
                                                              100000000LL,
                                                              1000000000LL,
                                                              10000000000LL,
                                                              100000000000LL,
                                                              1000000000000LL,
                                                              10000000000000LL,
                                                              100000000000000LL,
                                                              1000000000000000LL,
                                                              10000000000000000LL,
                                                              100000000000000000LL,
                                                              1000000000000000000LL};

// 10^n from the table for n in -18..18 (1 / 10^-n for negative n); other n computed.
Extended PowerOfTen(int n);
// Int(x) + Round(Frac(x) x 10^n) / 10^n: the fraction rounded to n places, a tie to even.
Extended RoundToDecimals(int decimals, Extended value);
// Digits of the integer part of |x|: the smallest k in 0..18 with 10^k > |Int(x)|
// (0 for |x| < 1), 19 beyond the table.
int NumDigits(Extended value);

// Exact decimal text over the whole 64-bit range.
std::string Int64ToStrExact(std::int64_t value);
// value x 10^-places as text with the separator, trailing fraction zeros left out
// (12345, 2 -> "123.45"; 200, 2 -> "2"; 5, 3 -> "0.005"); places <= 0 gives the integer.
std::string ScaledInt64ToStr(int places, char separator, std::int64_t value);
// The BCD holding the digits of value with `places` decimals; False for places outside
// 0..18.
bool ScaledInt64ToBCD(int places, TBcd& bcd, std::int64_t value);
// The BCD's digits as one integer and its number of places.
bool BCDToScaledInt64(const TBcd& bcd, std::int64_t& value, int& places);
// ScaledInt64ToStr of the BCD with the settings' decimal separator / with "."; empty
// when the BCD cannot be read.
std::string BCDToStr(const TBcd& bcd, const TFormatSettings& settings = FormatSettings());
std::string BCDToStrPoint(const TBcd& bcd);
bool BCDToExtended(const TBcd& bcd, Extended& value);
// -1, 0 or 1, comparing the exact values.
int CompareBCD(const TBcd& a, const TBcd& b);
// The text parsed as StrToFloat does and rounded to a whole number (a tie to even);
// EConvertError "Invalid comp value" when it is no number or out of the 64-bit range.
std::int64_t StrToComp(std::string_view text, const TFormatSettings& settings = FormatSettings());

// The value of a column with `scale` decimal places formatted with a display mask:
// the value is first rounded to its scale (half away from zero, on its 18 significant
// digits), then formatted as FormatFloat does with the mask's section for its sign (a
// negative section that is blank counts as missing). Sections with an exponent, and
// zero, go to FormatFloat directly.
std::string FormatExtendedScaled(std::string_view mask, int scale, Extended value,
                                 const TFormatSettings& settings = FormatSettings());
