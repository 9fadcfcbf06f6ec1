// Boolean, date-time, binary and blob field classes.
#include "platform/data/FieldClasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Streams.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldNative.h"

// --- Booleans -----------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    SetDataType(ftBoolean);
}

// Splits at the first semicolon: "Yes;No" gives both texts, "Yes" alone leaves the false text
// empty, and "A;B;C" makes "B;C" the false text. If both parts are empty, the defaults True and
// False apply, while m_displayValues keeps the string as given.
void TBooleanField::SetDisplayValues(const std::string& values) {
    std::size_t separator = values.find(';');
    std::string trueText = values.substr(0, separator);
    std::string falseText =
        separator == std::string::npos ? std::string() : values.substr(separator + 1);
    if (trueText.empty() && falseText.empty()) {
        trueText = "True";
        falseText = "False";
    }
    m_displayValues = values;
    m_trueText = trueText;
    m_falseText = falseText;
    PropertyChanged();
}

bool TBooleanField::GetValue(bool& value) {
    TNativeValue native;
    if (!GetData(native.Data())) {
        return false;
    }
    // Keeps the scan within the native buffer and at one byte or more, whatever DataSize reports.
    int size = std::clamp(DataSize(), 1, static_cast<int>(native.Bytes.size()));
    // A nonzero byte anywhere in the column counts as true, so one-byte and wider booleans are
    // read alike, including those that store true with all bits set.
    value = std::any_of(native.Bytes.begin(), native.Bytes.begin() + size,
                        [](std::uint8_t b) { return b != 0; });
    return true;
}

bool TBooleanField::AsBoolean() {
    bool value = false;
    GetValue(value);
    return value;
}

void TBooleanField::SetAsBoolean(bool value) {
    TNativeValue native;
    // Writes four bytes so that wider columns get zeros after the 1 and not leftover bytes, which
    // GetValue would read as true. On a little-endian machine the 1 is in the first byte, where a
    // one-byte column finds it.
    native.Put<std::int32_t>(value ? 1 : 0);
    SetData(native.Data());
}

std::string TBooleanField::AsString() {
    bool value = false;
    if (!GetValue(value)) {
        return {};
    }
    return value ? m_trueText : m_falseText;
}

void TBooleanField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    // Accepts any leading part of a text, ignoring case: "y" and "YE" both match "Yes". Input
    // longer than the text does not match.
    auto starts = [&value](const std::string& text) {
        return value.size() <= text.size() && AnsiSameText(value, text.substr(0, value.size()));
    };
    // False is tried first, so it wins when both texts begin alike: with "On;Off", the input "o"
    // stores false. Input is not empty at this point, so an empty false text cannot match.
    if (starts(m_falseText)) {
        SetAsBoolean(false);
    } else if (starts(m_trueText)) {
        SetAsBoolean(true);
    } else {
        ConvertError(SInvalidBoolValue, value);
    }
}

Variant TBooleanField::AsVariant() {
    bool value = false;
    return GetValue(value) ? Variant(value) : Null();
}

void TBooleanField::SetVarValue(const Variant& value) {
    SetAsBoolean(value.AsBoolean());
}

int TBooleanField::DefaultWidth() const {
    return static_cast<int>(std::max(m_trueText.size(), m_falseText.size()));
}

// --- date-times ---------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) {
    SetDataType(type);
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

void TDateTimeField::SetDisplayFormat(const std::string& format) {
    m_displayFormat = format;
    PropertyChanged();
}

// The column type decides the stored form: a 32-bit day number for dates, 32-bit milliseconds
// since midnight for times, and a double counting milliseconds for the rest. SetAsDateTime must
// write the same forms.
bool TDateTimeField::GetValue(TDateTime& value) {
    TNativeValue native;
    if (!GetData(native.Data())) {
        return false;
    }
    switch (DataType()) {
    case ftDate:
        value = TimeStampToDateTime(TTimeStamp{0, native.Get<std::int32_t>()});
        break;
    case ftTime:
        // kDateDelta is the day number of TDateTime's day zero, so only the time of day remains:
        // 21600000 milliseconds give 0.25, or 06:00.
        value = TimeStampToDateTime(TTimeStamp{native.Get<std::int32_t>(), kDateDelta});
        break;
    default:
        // The double holds a count of milliseconds; rounding to the nearest whole one, not cutting
        // off, absorbs small floating-point errors.
        value = TimeStampToDateTime(
            MSecsToTimeStamp(static_cast<std::int64_t>(std::llround(native.Get<double>()))));
        break;
    }
    return true;
}

TDateTime TDateTimeField::AsDateTime() {
    TDateTime value = 0;
    GetValue(value);
    return value;
}

// Date fields drop the time and time fields drop the date. Storing 1.75 in a time field keeps
// 64800000 milliseconds, which reads back as 0.75.
void TDateTimeField::SetAsDateTime(TDateTime value) {
    TTimeStamp stamp = DateTimeToTimeStamp(value);
    TNativeValue native;
    switch (DataType()) {
    case ftDate:
        native.Put(stamp.Date);
        break;
    case ftTime:
        native.Put(stamp.Time);
        break;
    default:
        // The cast matters because Put stores the type it is given: GetValue reads a double here,
        // and integer bits would come back as a different number.
        native.Put(static_cast<double>(TimeStampToMSecs(stamp)));
        break;
    }
    SetData(native.Data());
}

double TDateTimeField::AsFloat() {
    return AsDateTime();
}

void TDateTimeField::SetAsFloat(double value) {
    SetAsDateTime(value);
}

std::string TDateTimeField::AsString() {
    std::string text;
    // Passing false leaves out m_displayFormat, so the text follows the general settings that
    // SetAsString parses with and not a format meant for display.
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const std::string& value) {
    if (value.empty()) {
        Clear();
        return;
    }
    switch (DataType()) {
    case ftDate:
        SetAsDateTime(StrToDate(value));
        break;
    case ftTime:
        SetAsDateTime(StrToTime(value));
        break;
    default:
        SetAsDateTime(StrToDateTime(value));
        break;
    }
}

Variant TDateTimeField::AsVariant() {
    TDateTime value = 0;
    return GetValue(value) ? VarFromDateTime(value) : Null();
}

void TDateTimeField::GetText(std::string& text, bool displayText) {
    TDateTime value = 0;
    if (!GetValue(value)) {
        text.clear();
        return;
    }
    // Stays empty for types other than date and time, leaving the choice to FormatDateTime.
    // DefaultWidth picks its format the same way, so the two need to change together.
    std::string format;
    if (displayText && !m_displayFormat.empty()) {
        format = m_displayFormat;
    } else if (DataType() == ftDate) {
        format = FormatSettings().ShortDateFormat;
    } else if (DataType() == ftTime) {
        format = FormatSettings().LongTimeFormat;
    }
    text = FormatDateTime(format, value);
}

void TDateTimeField::SetVarValue(const Variant& value) {
    SetAsDateTime(value.AsDateTime());
}

int TDateTimeField::DefaultWidth() const {
    // The width of the last day of a year at the end of a day in the default format.
    const TFormatSettings& settings = FormatSettings();
    TDateTime sample = EncodeDateTime(2000, 12, 31, 23, 59, 59, 0);
    // A custom display format is not considered, so the width fits the default text only.
    std::string format = DataType() == ftDate   ? settings.ShortDateFormat
                         : DataType() == ftTime ? settings.LongTimeFormat
                                                : std::string();
    return static_cast<int>(FormatDateTime(format, sample).size());
}

// --- binary -------------------------------------------------------------------------

TBinaryField::TBinaryField(TComponent* owner, TFieldType type) : TField(owner) {
    SetDataType(type);
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner, ftBytes) {
    SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner, ftVarBytes) {
    SetSize(16);
}

void TBinaryField::CheckTypeSize(int size) const {
    if (size < 0) {
        DatabaseError(SInvalidFieldSize);
    }
}

std::string TBinaryField::AsString() {
    // The result has the full column width, including padding zeros. It is built from iterators,
    // so a zero byte does not end it.
    std::vector<char> buffer(static_cast<std::size_t>(std::max(DataSize(), 0)), '\0');
    if (!GetData(buffer.data())) {
        return {};
    }
    return std::string(buffer.begin(), buffer.end());
}

void TBinaryField::SetAsString(const std::string& value) {
    // The zero fill pads short values and longer ones are cut: in a four-byte column "ab" is
    // followed by two zeros, and "abcdef" is stored as "abcd". The minimum of 8 keeps the pointer
    // valid even when DataSize is 0.
    std::vector<char> buffer(std::max<std::size_t>(static_cast<std::size_t>(DataSize()), 8), '\0');
    std::copy_n(value.begin(), std::min(value.size(), static_cast<std::size_t>(DataSize())),
                buffer.begin());
    SetData(buffer.data());
}

Variant TBinaryField::AsVariant() {
    // Null has to be tested here, because AsString returns an empty string for it and the
    // difference would be lost.
    if (IsNull()) {
        return Null();
    }
    return Variant(AsString());
}

void TBinaryField::GetText(std::string& text, bool /*displayText*/) {
    std::string name(FieldTypeName(DataType()));
    // Shows no contents, only the type name in parentheses, in capitals when the field holds data.
    text = "(" + (IsNull() ? name : UpperCase(name)) + ")";
}

void TBinaryField::SetVarValue(const Variant& value) {
    SetAsString(value.AsString());
}

// The data starts with a two-byte length, and only that many of the following bytes are returned,
// so padding is left out. DataSize must be at least Size plus 2 for this layout.
std::string TVarBytesField::AsString() {
    std::vector<char> buffer(static_cast<std::size_t>(DataSize()), '\0');
    if (!GetData(buffer.data())) {
        return {};
    }
    std::uint16_t length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    // A stored length above Size is cut down so that the copy does not run past the buffer.
    length = std::min<std::uint16_t>(length, static_cast<std::uint16_t>(Size()));
    return std::string(buffer.begin() + 2, buffer.begin() + 2 + length);
}

void TVarBytesField::SetAsString(const std::string& value) {
    std::vector<char> buffer(std::max<std::size_t>(static_cast<std::size_t>(DataSize()), 8), '\0');
    // The length is cut to Size before it is written, so the prefix matches the bytes that follow:
    // "abc" stores 3, then three bytes, then zeros.
    auto length =
        static_cast<std::uint16_t>(std::min(value.size(), static_cast<std::size_t>(Size())));
    std::memcpy(buffer.data(), &length, sizeof length);
    std::copy_n(value.begin(), length, buffer.begin() + 2);
    SetData(buffer.data());
}

// --- blobs --------------------------------------------------------------------------

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) {
    SetDataType(type);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}

void TBlobField::SetFieldType(TFieldType type) {
    // A type that is not a blob type is ignored without an error, and the field keeps the type it
    // had.
    if (IsBlobType(type)) {
        SetDataType(type);
    }
}

void TBlobField::CheckTypeSize(int size) const {
    if (size < 0) {
        DatabaseError(SInvalidFieldSize);
    }
}

// All access to the contents goes through here, so a field without a data set or without a stream
// is reported the same way everywhere. The caller owns the stream, which is closed when the
// pointer goes out of scope.
std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode mode) {
    if (DataSet() == nullptr) {
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    }
    std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, mode);
    if (!stream) {
        AccessError("Blob");
    }
    return stream;
}

std::int64_t TBlobField::BlobSize() {
    return OpenStream(bmRead)->Size();
}

std::string TBlobField::AsString() {
    std::unique_ptr<TStream> stream = OpenStream(bmRead);
    // Rewinds first, so that the full size can be read wherever the new stream happens to stand.
    stream->SetPosition(0);
    std::string bytes(static_cast<std::size_t>(stream->Size()), '\0');
    stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

void TBlobField::SetAsString(const std::string& value) {
    std::unique_ptr<TStream> stream = OpenStream(bmWrite);
    stream->WriteBuffer(value.data(), static_cast<std::int64_t>(value.size()));
    // Flushing before the stream is destroyed lets a failure reach the caller, which an error
    // inside a destructor could not do.
    stream->Flush();
}

Variant TBlobField::AsVariant() {
    if (IsNull()) {
        return Null();
    }
    return Variant(AsString());
}

void TBlobField::Clear() {
    // Nothing is written between opening and flushing. This clears the field only because a stream
    // opened with bmWrite starts out empty.
    OpenStream(bmWrite)->Flush();
}

void TBlobField::LoadFromStream(TStream& stream) {
    std::unique_ptr<TStream> blob = OpenStream(bmWrite);
    // A count of 0 asks for the whole source stream, not for nothing.
    blob->CopyFrom(stream, 0);
    blob->Flush();
}

void TBlobField::SaveToStream(TStream& stream) {
    std::unique_ptr<TStream> blob = OpenStream(bmRead);
    blob->SetPosition(0);
    std::int64_t size = blob->Size();
    // An empty blob must skip the copy, since a size of 0 would be taken as a request for
    // everything. The target is not rewound, so the bytes go in at its current position.
    if (size > 0) {
        stream.CopyFrom(*blob, size);
    }
}

void TBlobField::GetText(std::string& text, bool /*displayText*/) {
    std::string name(FieldTypeName(DataType()));
    text = "(" + (IsNull() ? name : UpperCase(name)) + ")";
}

void TBlobField::SetVarValue(const Variant& value) {
    SetAsString(value.AsString());
}
