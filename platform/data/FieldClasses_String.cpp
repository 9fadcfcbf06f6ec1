// TStringField.
#include "platform/data/FieldClasses.h"

#include <algorithm>
#include <vector>

#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DatabaseError.h"

// Starts as a string of size 20; TFieldDef::CreateField replaces that size with the one from the
// definition.
TStringField::TStringField(TComponent* owner) : TField(owner) {
    SetDataType(ftString);
    SetSize(20);
}

// Zero is accepted, negative sizes are not: the accessors allocate Size() + 1 bytes, and -1
// converted to std::size_t would wrap that sum to an empty buffer.
void TStringField::CheckTypeSize(int size) const {
    if (size < 0) {
        DatabaseError(SInvalidFieldSize);
    }
}

std::string TStringField::AsString() {
    std::vector<char> buffer(static_cast<std::size_t>(Size()) + 1, '\0');
    if (!GetData(buffer.data())) {
        return {};
    }
    // The search leaves out the extra last byte, so a value that fills the whole size still ends
    // correctly. With size 3, "abc" has no zero among its first three bytes and comes back as
    // three characters.
    auto end = std::find(buffer.begin(), buffer.end() - 1, '\0');
    return std::string(buffer.begin(), end);
}

void TStringField::SetAsString(const std::string& value) {
    // Zero-padded to at least 8 bytes like every written value (see FieldClasses.h).
    std::vector<char> buffer(std::max<std::size_t>(static_cast<std::size_t>(Size()) + 1, 8), '\0');
    // Longer text is cut to Size() bytes without an error: with size 3, "abcd" is stored as "abc"
    // in a buffer of max(4, 8) = 8 bytes.
    std::copy_n(value.begin(), std::min(value.size(), static_cast<std::size_t>(Size())),
                buffer.begin());
    SetData(buffer.data());
}

std::int32_t TStringField::AsInteger() {
    return StrToInt(AsString());
}
// Numbers and dates are stored as their text and pass through SetAsString, so Size() has to hold
// every character of that text.
void TStringField::SetAsInteger(std::int32_t value) {
    SetAsString(IntToStr(value));
}
std::int64_t TStringField::AsLargeInt() {
    return StrToInt64(AsString());
}
void TStringField::SetAsLargeInt(std::int64_t value) {
    SetAsString(IntToStr(value));
}
double TStringField::AsFloat() {
    return static_cast<double>(StrToFloat(AsString()));
}
void TStringField::SetAsFloat(double value) {
    SetAsString(FloatToStr(value));
}
TDateTime TStringField::AsDateTime() {
    return StrToDateTime(AsString());
}
void TStringField::SetAsDateTime(TDateTime value) {
    SetAsString(DateTimeToStr(value));
}

// Only the first letter decides: "True" and "yes" give true, "1" gives false. A null field reads
// as empty text and gives false; the empty check must come before text[0].
bool TStringField::AsBoolean() {
    std::string text = AsString();
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

void TStringField::SetAsBoolean(bool value) {
    SetAsString(value ? "T" : "F");
}

// Reads the buffer itself instead of calling AsString, which returns empty text both for null and
// for an empty value; here null stays distinct as a Null variant.
Variant TStringField::AsVariant() {
    std::vector<char> buffer(static_cast<std::size_t>(Size()) + 1, '\0');
    if (!GetData(buffer.data())) {
        return Null();
    }
    auto end = std::find(buffer.begin(), buffer.end() - 1, '\0');
    return Variant(std::string(buffer.begin(), end));
}

void TStringField::SetVarValue(const Variant& value) {
    SetAsString(value.AsString());
}
