// Display formats of values: a view's 32-bit format word (category, variant, decimals,
// decimal separator byte) with its format text, and the format suffix of a bracketed
// group that overrides them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Variant.h"

// Categories and the variant that takes the format text.
inline constexpr int kFormatText = 0;
inline constexpr int kFormatNumber = 1;
inline constexpr int kFormatDate = 2;
inline constexpr int kFormatTime = 3;
inline constexpr int kFormatBoolean = 4;
inline constexpr int kFormatCustom = 4;

constexpr std::int32_t MakeFormatWord(int category, int variant, int decimals, int separator) {
    return category * 0x1000000 + variant * 0x10000 + decimals * 0x100 + separator;
}

// The suffix of a group (the text after its first " #"): "N" and a picture (FormatFloat
// with the picture), a digit (fixed decimals, "9,2"), "B" and "false;true" texts, "D" or
// "T" and a date-time format. The last ',', '-' or '.' of a number suffix becomes the
// decimal separator; a number suffix without one keeps the separator and decimals.
// Anything else keeps the format word and makes the suffix the format text.
void ApplyFormatSuffix(std::string_view suffix, std::int32_t& formatWord, std::string& formatText);

// The display text of a value: '' for Empty, Null and blank text; otherwise by category
// (text; number, date, time or boolean by variant, 4 taking the format text; any other
// category ''). A value the format cannot take is shown as plain text. Needs the engine
// started (its format tables).
std::string FormatValue(const Variant& value, std::int32_t formatWord, std::string_view formatText);
