// What a cell text is worth to a spreadsheet: the number a report text shows under the
// program's number settings, and the format code that shows it as the report did.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/FormatSettings.h"

struct TqvCellNumber {
    double Value = 0;
    // Digits after the decimal separator, and whether the thousands were grouped.
    int Decimals = 0;
    bool Grouped = false;
};

// The number the text shows: blanks around, an optional minus sign, the integer digits (plain,
// or grouped by threes with a blank, a no-break space or the settings' thousand
// separator) and, after the settings' decimal separator, at least one digit. Nothing for
// any other text, and for numbers a number cell would not show as written: leading zeros
// ("007") and more than 15 significant digits.
std::optional<TqvCellNumber> ReadCellNumber(std::string_view text,
                                            const TFormatSettings& settings = FormatSettings());

// The format code showing the number with its decimals and grouping: "0", "0.00",
// "#,##0", "#,##0.0", ...
std::string NumberFormatCode(const TqvCellNumber& number);
