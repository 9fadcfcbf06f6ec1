// Numbers to and from text as the platform does it: integers, floating values,
// Currency, and FormatFloat's picture formats. Every routine reads the settings it is
// given (the process-wide ones by default) and never changes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"
#include "platform/core/FloatText.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Rounding.h"

std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal digits, at least `digits` of them. A negative Integer shows its
// 32-bit pattern (IntToHex(-1, 2) = "FFFFFFFF"), a negative Int64 its 64-bit pattern.
std::string IntToHex(std::int32_t value, int digits);
std::string IntToHex(std::int64_t value, int digits);

// Decimal with optional leading blanks and sign, or hexadecimal after "$" or "0x"
// (hexadecimal wraps to the type's bit pattern). Out of range or other text:
// EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
std::int32_t StrToIntDef(std::string_view text, std::int32_t defaultValue);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t defaultValue);

// Blanks around, a sign, digits with the settings' decimal separator (no thousand
// separators) and an optional exponent ("1,5E3"). Other text or a value out of range:
// EConvertError "'<text>' is not a valid floating point value".
Extended StrToFloat(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToFloat(std::string_view text, Extended& value,
                   const TFormatSettings& settings = FormatSettings());
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& settings = FormatSettings());
Extended StrToFloatDef(std::string_view text, Extended defaultValue,
                       const TFormatSettings& settings = FormatSettings());

// The picture format of the platform: up to three sections "positive;negative;zero"
// (an empty or missing one falls back to the first, and a negative value formatted by
// the first section gets a leading "-" unless it rounds to zero). In a section: "0" a
// digit or zero, "#" a digit when there is one, "." the place of the decimal separator
// (shown only when fraction digits follow), "," anywhere: group the thousands,
// "E+" "E-" "e+" "e-" followed by "0"s: scientific notation with that many exponent
// digits ("+" always shows the exponent's sign), '...' and "..." literal text, any
// other character itself. Rounding is half away from zero on the value's 18
// significant digits. An empty format gives FloatToStr.
std::string FormatFloat(std::string_view format, Extended value,
                        const TFormatSettings& settings = FormatSettings());
// FormatFloat of an exact Currency value.
std::string FormatCurr(std::string_view format, Currency value,
                       const TFormatSettings& settings = FormatSettings());
// FormatFloat of an exact decimal (what the other two format).
std::string FormatDecimal(std::string_view format, const TFloatDecimal& value,
                          const TFormatSettings& settings = FormatSettings());

// All digits of the value, no exponent ("1234,5678", "-0,0001", "5").
std::string CurrToStr(Currency value, const TFormatSettings& settings = FormatSettings());
std::string CurrToStrF(Currency value, TFloatFormat format, int digits,
                       const TFormatSettings& settings = FormatSettings());
// Parsed exactly as StrToFloat's syntax, rounded to 4 places (a tie to even).
// EConvertError "'<text>' is not a valid floating point value".
Currency StrToCurr(std::string_view text, const TFormatSettings& settings = FormatSettings());
bool TryStrToCurr(std::string_view text, Currency& value,
                  const TFormatSettings& settings = FormatSettings());
