// Edit masks: the platform's picture of a typed text, and the formatting of a raw
// value through one.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/FormatSettings.h"

// Formats `value` by an edit mask of up to three fields "mask;save;blank":
// - the mask: "0" digit, "9" optional digit, "#" optional digit or sign, "L"/"l" letter
//   required/optional, "A"/"a" letter or digit, "C"/"c" any character; ">" upper-cases
//   and "<" lower-cases the characters that follow ("<>" neither); "!" puts the blanks
//   of a short value in front instead of behind; "\" takes the next character as it is;
//   "_" stands for a blank, ":" and "/" for the settings' time and date separators; any
//   other character is itself;
// - save: "0" when the value holds only the typed characters (the mask's own
//   characters are inserted), anything else (the default) when it holds them too;
// - blank: the character shown where the value has run out ("_" by default).
// The value's characters fill the typed places in order, unchecked; what does not fit
// is dropped. A ";" in the mask itself is written "\;".
std::string FormatMaskText(std::string_view editMask, std::string_view value,
                           const TFormatSettings& settings = FormatSettings());
