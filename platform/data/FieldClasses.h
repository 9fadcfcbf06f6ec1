// The platform's field classes. Each names the native form its value takes in a record
// buffer (what GetFieldData copies out and SetFieldData receives):
//   TStringField       Size + 1 bytes: the text, ended by a zero byte
//   TSmallintField     int16          TWordField    uint16
//   TIntegerField      int32          TLargeintField int64
//   TFloatField        double         TBCDField     TBcd
//   TBooleanField      16-bit, 1 True and 0 False (any non-zero byte reads as True)
//   TDateField         int32 day number of a TTimeStamp
//   TTimeField         int32 milliseconds since midnight
//   TDateTimeField     double: milliseconds of a TTimeStamp (TimeStampToMSecs)
//   TBytesField        Size bytes     TVarBytesField 16-bit length, then Size bytes
//   blob fields        nothing in the record: the data set's blob streams hold them
// Values written are passed in a buffer of at least 8 zero-padded bytes, so a data set
// that keeps a narrow integer in a wider slot may copy its slot's width.
#pragma once

#include <memory>
#include <string>

#include "platform/data/Field.h"

class TStream;

class TStringField : public TField {
public:
    explicit TStringField(TComponent* owner = nullptr);

    int DataSize() const override { return Size() + 1; }
    // Text up to the first zero byte; "" when null.
    std::string AsString() override;
    // At most Size characters are stored.
    void SetAsString(const std::string& value) override;
    // StrToInt / StrToFloat / StrToDateTime of the text (EConvertError).
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t value) override;
    double AsFloat() override;
    void SetAsFloat(double value) override;
    TDateTime AsDateTime() override;
    void SetAsDateTime(TDateTime value) override;
    // True when the text starts with T, t, Y or y; stored as "T" or "F".
    bool AsBoolean() override;
    void SetAsBoolean(bool value) override;
    Variant AsVariant() override;

protected:
    void CheckTypeSize(int size) const override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return Size(); }
};

// Numbers: right-aligned, with FormatFloat picture formats for display and editing.
class TNumericField : public TField {
public:
    explicit TNumericField(TComponent* owner = nullptr);

    const std::string& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const std::string& format);
    const std::string& EditFormat() const { return m_editFormat; }
    void SetEditFormat(const std::string& format);

protected:
    // DisplayFormat for display (or when EditFormat is empty), else EditFormat.
    const std::string& TextFormat(bool displayText) const;

private:
    std::string m_displayFormat;
    std::string m_editFormat;
};

// 32-bit integers (and the 16-bit kinds below). Values outside the type's range, or
// outside MinValue..MaxValue when either is not 0, raise the range error.
class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(TComponent* owner = nullptr);

    int DataSize() const override { return 4; }
    std::int32_t MinValue() const { return m_minValue; }
    void SetMinValue(std::int32_t value) { m_minValue = value; }
    std::int32_t MaxValue() const { return m_maxValue; }
    void SetMaxValue(std::int32_t value) { m_maxValue = value; }

    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t value) override;
    double AsFloat() override;
    // Rounded to the nearest integer (a tie to even).
    void SetAsFloat(double value) override;
    Currency AsCurrency() override;
    void SetAsCurrency(Currency value) override;
    std::string AsString() override;
    // "" clears; other text that is no integer raises "'x' is not a valid integer value
    // for field 'F'".
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

protected:
    TIntegerField(TComponent* owner, TFieldType type, std::int32_t minRange, std::int32_t maxRange);
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return 11; }
    bool GetValue(std::int32_t& value);

private:
    void CheckRange(std::int64_t value) const;

    std::int32_t m_minRange;
    std::int32_t m_maxRange;
    std::int32_t m_minValue = 0;
    std::int32_t m_maxValue = 0;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(TComponent* owner = nullptr);
    int DataSize() const override { return 2; }

protected:
    int DefaultWidth() const override { return 6; }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(TComponent* owner = nullptr);
    int DataSize() const override { return 2; }

protected:
    int DefaultWidth() const override { return 5; }
};

class TAutoIncField : public TIntegerField {
public:
    explicit TAutoIncField(TComponent* owner = nullptr);
};

// 64-bit integers, kept whole. AsInteger of a value beyond 32 bits raises the range error.
class TLargeintField : public TNumericField {
public:
    explicit TLargeintField(TComponent* owner = nullptr);

    int DataSize() const override { return 8; }
    std::int64_t MinValue() const { return m_minValue; }
    void SetMinValue(std::int64_t value) { m_minValue = value; }
    std::int64_t MaxValue() const { return m_maxValue; }
    void SetMaxValue(std::int64_t value) { m_maxValue = value; }

    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    double AsFloat() override;
    void SetAsFloat(double value) override;
    std::string AsString() override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

protected:
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return 15; }
    bool GetValue(std::int64_t& value);

private:
    std::int64_t m_minValue = 0;
    std::int64_t m_maxValue = 0;
};

// Doubles. Without a format the text has Precision significant digits; a currency
// field shows the currency format (fixed notation when edited).
class TFloatField : public TNumericField {
public:
    explicit TFloatField(TComponent* owner = nullptr);

    int DataSize() const override { return 8; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision);
    bool IsCurrency() const { return m_currency; }
    void SetCurrency(bool currency);
    double MinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }

    double AsFloat() override;
    void SetAsFloat(double value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t value) override;
    Currency AsCurrency() override;
    void SetAsCurrency(Currency value) override;
    std::string AsString() override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

protected:
    TFloatField(TComponent* owner, TFieldType type);
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return m_precision + 1; }
    bool GetValue(double& value);

private:
    int m_precision = 15;
    bool m_currency = false;
    double m_minValue = 0;
    double m_maxValue = 0;
};

class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(TComponent* owner = nullptr);
};

// Exact decimals. Size is the number of decimal places kept (0..18): assigned values are
// rounded to it (a tie to even); Precision (1..19, default 19: the whole 64-bit range)
// limits the digits in all. Texts and formats work on the exact value.
inline constexpr int kMaxBcdPrecision = 19;

class TBCDField : public TNumericField {
public:
    explicit TBCDField(TComponent* owner = nullptr);

    int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision);
    bool IsCurrency() const { return m_currency; }
    void SetCurrency(bool currency);
    // Checked when either is not 0.
    Currency MinValue() const { return m_minValue; }
    void SetMinValue(Currency value) { m_minValue = value; }
    Currency MaxValue() const { return m_maxValue; }
    void SetMaxValue(Currency value) { m_maxValue = value; }

    TBcd AsBCD() override;
    void SetAsBCD(const TBcd& value) override;
    std::string AsString() override;
    void SetAsString(const std::string& value) override;
    double AsFloat() override;
    void SetAsFloat(double value) override;
    // Range error when the value does not fit a Currency.
    Currency AsCurrency() override;
    void SetAsCurrency(Currency value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t value) override;
    // A Currency variant when the value is exactly one, else a Double.
    Variant AsVariant() override;

protected:
    void CheckTypeSize(int size) const override;
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override { return m_precision + 2; }
    bool GetValue(TBcd& value);

private:
    std::int64_t WholeValue(const TBcd& value) const;
    // The largest count of 10^-Size units that Precision digits hold.
    std::int64_t Limit() const;
    [[noreturn]] void PrecisionError(const std::string& value) const;

    int m_precision = kMaxBcdPrecision;
    bool m_currency = false;
    Currency m_minValue;
    Currency m_maxValue;
};

// Booleans shown as DisplayValues ("True;False" by default: the true text, ";", the
// false text).
class TBooleanField : public TField {
public:
    explicit TBooleanField(TComponent* owner = nullptr);

    int DataSize() const override { return 2; }
    const std::string& DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const std::string& values);

    bool AsBoolean() override;
    void SetAsBoolean(bool value) override;
    // The true or false text; "" when null.
    std::string AsString() override;
    // "" clears; a text that starts (ignoring case) the false or the true text sets that
    // value; any other raises "'x' is not a valid boolean value for field 'F'".
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

protected:
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override;
    bool GetValue(bool& value);

private:
    std::string m_displayValues = "True;False";
    std::string m_trueText = "True";
    std::string m_falseText = "False";
};

// Date-times. Without a DisplayFormat: the short date format (dates), the long time
// format (times), or both ("c").
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(TComponent* owner = nullptr);

    int DataSize() const override { return 8; }
    const std::string& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const std::string& format);

    TDateTime AsDateTime() override;
    void SetAsDateTime(TDateTime value) override;
    double AsFloat() override;
    void SetAsFloat(double value) override;
    // The text without DisplayFormat; "" when null.
    std::string AsString() override;
    // "" clears; else StrToDate, StrToTime or StrToDateTime by the type (EConvertError).
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

protected:
    TDateTimeField(TComponent* owner, TFieldType type);
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;
    int DefaultWidth() const override;
    bool GetValue(TDateTime& value);

private:
    std::string m_displayFormat;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(TComponent* owner = nullptr);
    int DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(TComponent* owner = nullptr);
    int DataSize() const override { return 4; }
};

// Raw bytes kept in the record. AsString gives and takes the bytes; the text is the
// type's name in parentheses, in capitals when the field has a value.
class TBinaryField : public TField {
public:
    std::string AsString() override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

protected:
    TBinaryField(TComponent* owner, TFieldType type);
    void CheckTypeSize(int size) const override;
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;
};

class TBytesField : public TBinaryField {
public:
    explicit TBytesField(TComponent* owner = nullptr);
    int DataSize() const override { return Size(); }
};

class TVarBytesField : public TBinaryField {
public:
    explicit TVarBytesField(TComponent* owner = nullptr);
    int DataSize() const override { return Size() + 2; }
    std::string AsString() override;
    // At most Size bytes are stored.
    void SetAsString(const std::string& value) override;
};

// Blobs, read and written through the data set's CreateBlobStream; EDatabaseError
// "Cannot access field 'X' as type Blob" when the data set gives no stream. The text is
// "(BLOB)" with a value and "(Blob)" without ("(MEMO)", "(GRAPHIC)" for the others).
class TBlobField : public TField {
public:
    explicit TBlobField(TComponent* owner = nullptr);

    bool IsBlob() const override { return true; }
    // Bytes in the blob (0 when null).
    std::int64_t BlobSize();
    // The whole blob as bytes; "" when null.
    std::string AsString() override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;
    // Writes an empty blob.
    void Clear() override;
    // Replaces the blob with the whole of the stream (from its start).
    void LoadFromStream(TStream& stream);
    // Appends the blob to the stream at its position.
    void SaveToStream(TStream& stream);

protected:
    TBlobField(TComponent* owner, TFieldType type);
    void SetFieldType(TFieldType type) override;
    void CheckTypeSize(int size) const override;
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;

private:
    std::unique_ptr<TStream> OpenStream(TBlobStreamMode mode);
};

class TMemoField : public TBlobField {
public:
    explicit TMemoField(TComponent* owner = nullptr);
};

class TGraphicField : public TBlobField {
public:
    explicit TGraphicField(TComponent* owner = nullptr);
};
