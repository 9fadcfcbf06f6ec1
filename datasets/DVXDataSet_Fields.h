// The field classes of TDVXCustomDataSet: the framework's fields adapted to its record
// format. DB_KEY columns read as hexadecimal text, integer columns can show as hours and
// minutes, booleans live in the column's own slot size, scaled INT64 columns are held as
// exact 64-bit integers and presented as BCD, and assigned floats are rounded to the
// column's scale.
//
// Fields of other data sets (or without one) behave as the framework's classes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/FieldClasses.h"

class TDVXCustomDataSet;
struct TDVXFieldDescr;

class TDVXStringField : public TStringField {
public:
    explicit TDVXStringField(TComponent* owner = nullptr) : TStringField(owner) {}

    // An empty text stored through the data set becomes null (default true), unless the
    // column's default is the empty string (then it is null only in a nullable column).
    bool EmptyStrToNull() const { return m_emptyStrToNull; }
    void SetEmptyStrToNull(bool value) { m_emptyStrToNull = value; }
    // The column's default is the empty string (set by the field preparation).
    bool DefaultIsEmptyString() const { return m_defaultIsEmptyString; }
    void SetDefaultIsEmptyString(bool value) { m_defaultIsEmptyString = value; }
    // A data field of a DB_KEY column.
    bool IsDBKey() const;

    // A DB_KEY column: each whole group of 4 bytes as a little-endian 32-bit number in
    // eight lower-case hexadecimal digits.
    std::string AsString() override;
    Variant AsVariant() override;

protected:
    // Any size.
    void CheckTypeSize(int size) const override;

private:
    bool m_emptyStrToNull = true;
    bool m_defaultIsEmptyString = false;
};

class TDVXIntegerField : public TIntegerField {
public:
    explicit TDVXIntegerField(TComponent* owner = nullptr) : TIntegerField(owner) {}

    // The value counts seconds and shows as hours, the time separator and minutes
    // ("01:05", "25:00", "-01:05"); entered text "h:m[:s[:t]]" gives h*3600 + m*60 + s +
    // t*10, a result outside the integer's range raising the range error.
    bool IsTimeField() const { return m_isTimeField; }
    void SetIsTimeField(bool value) { m_isTimeField = value; }

    // Greater than 0; stored as 1 or 0.
    bool AsBoolean() override;
    void SetAsBoolean(bool value) override;
    // The time separator is accepted too for a time field.
    bool IsValidChar(char c) const override;

protected:
    void GetText(std::string& text, bool displayText) override;
    void SetText(const std::string& text) override;

private:
    bool m_isTimeField = false;
};

class TDVXSmallIntField : public TSmallintField {
public:
    explicit TDVXSmallIntField(TComponent* owner = nullptr) : TSmallintField(owner) {}

    bool AsBoolean() override;
    void SetAsBoolean(bool value) override;
};

class TDVXFloatField : public TFloatField {
public:
    explicit TDVXFloatField(TComponent* owner = nullptr) : TFloatField(owner) {}

    // Assigned values are rounded to the column's decimals first (default true).
    bool RoundByScale() const { return m_roundByScale; }
    void SetRoundByScale(bool value) { m_roundByScale = value; }
    void SetAsFloat(double value) override;

private:
    bool m_roundByScale = true;
};

class TDVXBooleanField : public TBooleanField {
public:
    explicit TDVXBooleanField(TComponent* owner = nullptr) : TBooleanField(owner) {}

    // A data field: the size of its column's slot (1 for Firebird's BOOLEAN, 2 for
    // InterBase's, 4 for an integer column); otherwise the framework's size.
    int DataSize() const override;
    // The texts of the two values (defaults "false" and "true").
    const std::string& StringFalse() const { return m_stringFalse; }
    void SetStringFalse(const std::string& text) { m_stringFalse = text; }
    const std::string& StringTrue() const { return m_stringTrue; }
    void SetStringTrue(const std::string& text) { m_stringTrue = text; }

    // Stored as the 32-bit 1 or 0 (the slot takes its own size of it); any non-zero byte
    // of a value reads True.
    void SetAsBoolean(bool value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    // StringTrue or StringFalse; "" when null.
    std::string AsString() override;
    // "1" or StringTrue (any case) sets True, "0" or StringFalse False; other text goes to
    // the framework's rule.
    void SetAsString(const std::string& value) override;
    Variant AsVariant() override;

private:
    std::string m_stringFalse = "false";
    std::string m_stringTrue = "true";
};

// Date, time and date-time columns, and blobs: the framework's classes, so that every
// field of the data set belongs to the family.
class TDVXDateField : public TDateField {
public:
    using TDateField::TDateField;
};

class TDVXTimeField : public TTimeField {
public:
    using TTimeField::TTimeField;
};

class TDVXDateTimeField : public TDateTimeField {
public:
    using TDateTimeField::TDateTimeField;
};

class TDVXBlobField : public TBlobField {
public:
    using TBlobField::TBlobField;
};

// Array columns: the record holds the array's 8-byte identifier.
class TDVXArrayField : public TBytesField {
public:
    explicit TDVXArrayField(TComponent* owner = nullptr) : TBytesField(owner) {}

    // Array contents are not read or written by this library: client error 1.
    Variant AsVariant() override;
    // Keeps the field's record data, and puts it back (around an edit that may fail).
    void SaveArrayData();
    void RestoreArrayData();

protected:
    // "(Array)" when null, "(ARRAY)" otherwise.
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;

private:
    std::vector<std::uint8_t> m_savedData;
};

// A scaled INT64 column held exactly: the record keeps the raw 64-bit integer (the value
// times 10^-scale of the column). Calculated fields of this class are the framework's BCD
// fields.
class TDVXBCDField : public TBCDField {
public:
    explicit TDVXBCDField(TComponent* owner = nullptr);

    // Assigned values are rounded to the column's scale (default true).
    bool RoundByScale() const { return m_roundByScale; }
    void SetRoundByScale(bool value) { m_roundByScale = value; }
    // Set while the field reads its raw integer (the data set then copies the slot
    // unconverted).
    bool RawRead() const { return m_rawRead; }

    int DataSize() const override;
    // The whole number: the value rounded (a tie to even) when the column has a scale,
    // else the raw integer; 0 when null.
    virtual std::int64_t AsInt64();
    // Scale 0: stored raw; else as the value with the scale's rounding.
    virtual void SetAsInt64(std::int64_t value);

    // Exact: the raw integer with the column's scale.
    TBcd AsBCD() override;
    // Stored as round(integer x 10^(Size - places)).
    void SetAsBCD(const TBcd& value) override;
    // Exact decimal text with the local separator ("123,45"); "" when null.
    std::string AsString() override;
    // "" clears; a scaled column takes StrToFloat of the text, a scale-0 INT64 column
    // StrToComp of it; other columns the framework's assignment.
    void SetAsString(const std::string& value) override;
    // Exact: the raw integer rescaled to 4 places (a tie to even); the range error when it
    // does not fit a Currency.
    Currency AsCurrency() override;
    // Rounded to the scale first when MinValue or MaxValue is set (then checked against
    // them: the range error).
    void SetAsCurrency(Currency value) override;
    double AsFloat() override;
    void SetAsFloat(double value) override;
    std::int32_t AsInteger() override;
    void SetAsInteger(std::int32_t value) override;
    std::int64_t AsLargeInt() override;
    void SetAsLargeInt(std::int64_t value) override;
    // Scale 0: an Int64; otherwise a Currency when the value is one exactly, else a Double.
    // Null when null.
    Variant AsVariant() override;
    // A framework BCD field (not calculated) is copied through its exact text.
    void Assign(TField* source) override;

protected:
    void CheckTypeSize(int size) const override;
    void GetText(std::string& text, bool displayText) override;
    void SetVarValue(const Variant& value) override;

private:
    bool IsDataField() const;
    bool GetRaw(std::int64_t& raw);
    void SetRaw(std::int64_t raw);
    int Scale();
    // raw = round(value x 10^-scale), conversion failures reported with the field's names.
    void StoreScaled(long double value);
    [[noreturn]] void ConversionFailure(const std::exception& error) const;

    bool m_roundByScale = true;
    bool m_rawRead = false;
};
