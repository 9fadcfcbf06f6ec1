// The engine's shared small routines: string and string-list forms of the template and
// prepared-page streams, stream integers, the stored font-style code, dotted names
// resolved to data sets and fields, field values for a report, engine texts and
// separator-tolerant numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/FontStyles.h"
#include "platform/core/Streams.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

class TComponent;
class TDataSet;
class TField;

// Stream forms (little-endian, 8-bit text). Reading past the end raises EReadError.
//
// Length (u16), the characters, one zero byte. A text over 65,535 bytes raises
// EWriteError.
void WriteStreamString(TStream& stream, std::string_view s);
// Length (u16), the characters, one terminator byte that is not looked at.
std::string ReadStreamString(TStream& stream);
// Line count (u16, at most 65,535: readers go by the separators); per line its length
// (u16) and characters, then byte 13 unless it is the last line; then one zero byte.
// A line over 65,535 bytes raises EWriteError.
void WriteStreamStrings(TStream& stream, const TStrings& list);
// Clears the list; count 0 is followed by one byte and leaves the list empty; otherwise
// lines are read until a separator byte is 0 (the count is not used further).
void ReadStreamStrings(TStream& stream, TStrings& list);
// Older layouts: characters up to a zero byte, lines separated by byte 13 (an empty text
// before the zero byte adds no line).
void ReadOldStreamStrings(TStream& stream, TStrings& list);
std::string ReadOldStreamString(TStream& stream);
std::int16_t ReadStreamWord(TStream& stream);
void WriteStreamWord(TStream& stream, std::int16_t value);
void WriteStreamInt(TStream& stream, std::int32_t value);
std::int32_t ReadStreamInt(TStream& stream);
std::uint8_t ReadStreamByte(TStream& stream);

// Bounds of what a template or a prepared-report file may hold. What the engine writes lies
// inside them (writers clamp to them); a value outside marks a damaged file, which is
// refused before the value drives a loop, an allocation or a sum.
// Positions, sizes, gaps and margins in report units, either sign (about 28 m).
inline constexpr std::int32_t kMaxStreamCoordinate = 100'000;
// Paper sizes in tenths of a millimetre (10 m).
inline constexpr std::int32_t kMaxStreamPaper = 100'000;
// Font sizes in points, either sign.
inline constexpr std::int32_t kMaxStreamFontSize = 1638;
// Line and character spacing in pixels, either sign.
inline constexpr std::int32_t kMaxStreamSpacing = 1000;
// Columns of a page or a band.
inline constexpr std::int32_t kMaxStreamColumns = 1000;
// Frame widths in pixels.
inline constexpr float kMaxStreamFrameWidth = 100;

// `value`, read from a stream, when it lies in [low, high]; otherwise EReadError naming
// `what` (and the object `owner` when given).
std::int32_t StreamValueWithin(std::int32_t value, std::int32_t low, std::int32_t high,
                               std::string_view what, std::string_view owner = {});
// The next i32 of the stream, as StreamValueWithin.
std::int32_t ReadStreamIntWithin(TStream& stream, std::int32_t low, std::int32_t high,
                                 std::string_view what, std::string_view owner = {});
// A position, size, gap or margin: within kMaxStreamCoordinate either side of 0.
std::int32_t ReadStreamCoordinate(TStream& stream, std::string_view what,
                                  std::string_view owner = {});
// `value` moved into [-kMaxStreamCoordinate, kMaxStreamCoordinate], for writers.
std::int32_t StreamCoordinate(std::int32_t value);

// Streams of version 23 and later use the length-prefixed forms, older ones the
// zero-terminated forms: these read by the StreamVersion of the engine state.
void ReadString(TStream& stream, std::string& s);
void ReadStrings(TStream& stream, TStrings& list);

// The stored font-style code: bit 0 italic, bit 1 bold, bit 2 underline, bit 3
// strike-out (bold and italic exchanged against the font-style set).
int FontStyleToCode(TFontStyles styles);
TFontStyles CodeToFontStyle(int code);

// The engine text of a string id (EngineLocale's LoadText).
std::string LoadLocalizedStr(int id);
// Every "," and "." stands for the decimal separator; the trimmed text is converted.
// EConvertError for a text that is no number.
Extended StrToFloatAnySep(std::string_view text);

// Opens the field's data set when closed. A field with OnGetText, or a large-integer
// field, gives its display text; any other its value, a Null value becoming '' for text
// fields, False for Boolean fields and the integer 0 for all others.
void GetFieldValue(TField* field, Variant& value);
// `name` when the data set (may be nil) has a field of that name, else ''.
std::string CheckFieldName(TDataSet* dataSet, const std::string& name);
// Without one pair of surrounding double quotes (a text longer than 2 only).
std::string UnquoteName(std::string_view text);
// "Name" in `owner`, "Form.Name" or "Form.Container.Name" among the global components;
// nil when a step finds nothing. EClassNotFound "Missing " + path when there is no
// owner to look in.
TComponent* FindComponentByPath(TComponent* owner, std::string_view path);
// Resolves "Field", "Set.Field", "Form.Set.Field" or "Form.Container.Set.Field"; the
// field part may be double-quoted and hold points. FieldName is '' unless the data set
// found has the field; `dataSet` is kept for "Field", and also when the form of a longer
// path is not found.
void FindDataSetAndField(std::string_view text, TDataSet*& dataSet, std::string& fieldName);
// True without a data set; otherwise the IsNull of the field found (a missing field
// raises the data set's field-not-found error). A name without data set resolves against
// the current band's data set (GetDefaultDataSet) when the current report asks for it.
bool FieldIsNull(std::string_view text);
// Clears the list and adds the pieces between semicolons (not a last empty one).
void SplitSemicolonList(std::string_view text, TStrings& list);
