// The locale of number and date texts. One process-wide object with Russian
// defaults; it is set up before any worker starts and only read afterwards.
// Routines that need other settings take a local copy, never change the global.
#pragma once

#include <array>
#include <string>

struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '\xA0';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "d mmmm yyyy";
    std::string ShortTimeFormat = "h:mm";
    std::string LongTimeFormat = "h:mm:ss";
    std::string TimeAMString;
    std::string TimePMString;
    std::string CurrencyString;
    unsigned char CurrencyFormat = 3;  // "1 р."
    unsigned char NegCurrFormat = 8;   // "-1 р."
    unsigned char CurrencyDecimals = 2;
    unsigned short TwoDigitYearCenturyWindow = 50;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;
    std::array<std::string, 7> LongDayNames;

    // The Russian defaults; month and day names in the ANSI code page.
    static TFormatSettings Russian();
};

// The process-wide settings (Russian defaults).
const TFormatSettings& FormatSettings();
// Replaces the process-wide settings; only while no other thread runs.
void SetFormatSettings(const TFormatSettings& settings);
