// TField, the base of the field classes: one column (or calculated value) of a data set,
// read and written through the data set's current record, and TFields, a data set's
// ordered list of its fields.
//
// A field's value lives in the data set's record buffer in the field's native form
// (DataSize bytes; see each class); the field converts between that form and the As*
// accessors. Reading goes through TDataSet::GetFieldData and writing through
// TDataSet::SetFieldData, so what a data set stores and when it refuses a write is the
// data set's business.
//
// Value accessors are not const: they read through the data set, which may have to
// fetch or load (blobs) first.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Bcd.h"
#include "platform/core/Component.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"

class TStrings;
class TFieldDef;

class TField : public TComponent {
public:
    explicit TField(TComponent* owner = nullptr);
    ~TField() override;

    TDataSet* DataSet() const { return m_dataSet; }
    // Joins the data set's Fields, leaving the former one. EDatabaseError when either data
    // set is open, or the name is missing or taken in the new one.
    void SetDataSet(TDataSet* dataSet);

    const std::string& FieldName() const { return m_fieldName; }
    // Refused while the data set is open, and when another field of it has the name.
    void SetFieldName(const std::string& name);
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    // Refused while the data set is open (TDataSet::CheckInactive).
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return m_fieldKind == fkCalculated; }
    void SetCalculated(bool calculated);
    bool Lookup() const { return m_fieldKind == fkLookup; }
    void SetLookup(bool lookup);

    // Given by the data set when it binds its fields: the 1-based column number of a
    // data field (0 while unbound), -1 for calculated and lookup fields.
    int FieldNo() const { return m_fieldNo; }
    // For calculated and lookup fields the offset of the field's slot in the data set's
    // calculated-field area (a has-value byte, then DataSize bytes); for blob data fields
    // the blob's index among the data set's blob fields.
    int Offset() const { return m_offset; }
    // Position in the data set's Fields; -1 without a data set.
    int Index() const;

    int Size() const { return m_size; }
    // Refused while the data set is open and for sizes the class does not take.
    void SetSize(int size);
    // Bytes of the native value in a record buffer.
    virtual int DataSize() const;
    virtual bool IsBlob() const { return false; }

    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // The label shown for the field: FieldName until one is set.
    std::string DisplayLabel() const;
    void SetDisplayLabel(const std::string& label);
    std::string DisplayName() const { return DisplayLabel(); }
    // Characters shown; the class's default until one is set.
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    const std::string& DefaultExpression() const { return m_defaultExpression; }
    void SetDefaultExpression(const std::string& expression) { m_defaultExpression = expression; }
    // Characters an editor lets the user type (all by default).
    const std::bitset<256>& ValidChars() const { return m_validChars; }
    void SetValidChars(const std::bitset<256>& chars) { m_validChars = chars; }
    virtual bool IsValidChar(char c) const;
    // Not read-only and the data set can be modified.
    bool CanModify() const;
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Lookup fields: KeyFields (";"-separated fields of this data set) are matched with
    // LookupKeyFields of LookupDataSet, whose LookupResultField gives the value.
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    void SetLookupDataSet(TDataSet* dataSet);
    const std::string& KeyFields() const { return m_keyFields; }
    void SetKeyFields(const std::string& names) { m_keyFields = names; }
    const std::string& LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const std::string& names) { m_lookupKeyFields = names; }
    const std::string& LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const std::string& name) { m_lookupResultField = name; }

    bool IsNull();
    // Stores null.
    virtual void Clear();

    // Conversions; the base class raises EDatabaseError "Cannot access field 'X' as type
    // T" for every kind a class does not support. Getters of a null field give the
    // kind's empty value ("", 0, False, 0.0).
    virtual std::string AsString();
    virtual void SetAsString(const std::string& value);
    virtual std::int32_t AsInteger();
    virtual void SetAsInteger(std::int32_t value);
    virtual std::int64_t AsLargeInt();
    virtual void SetAsLargeInt(std::int64_t value);
    virtual double AsFloat();
    virtual void SetAsFloat(double value);
    virtual Currency AsCurrency();
    virtual void SetAsCurrency(Currency value);
    virtual TBcd AsBCD();
    virtual void SetAsBCD(const TBcd& value);
    virtual TDateTime AsDateTime();
    virtual void SetAsDateTime(TDateTime value);
    virtual bool AsBoolean();
    virtual void SetAsBoolean(bool value);
    // Null for a null field.
    virtual Variant AsVariant();
    // Null or Empty clears; other values go to the class's conversion.
    virtual void SetAsVariant(const Variant& value);
    Variant Value() { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }

    // The value in the data set's temporary old-, new- and current-value states.
    Variant OldValue();
    Variant NewValue();
    Variant CurValue();
    void SetNewValue(const Variant& value);
    // AsBCD in one of those states: the exact value, where the Variant of a BCD field may
    // be a Double.
    TBcd StateAsBCD(TDataSetState state);

    // Text for display and for editing: OnGetText when assigned, else the class's
    // formatting (DisplayFormat / EditFormat where the class has them).
    std::string DisplayText();
    std::string Text();
    // Text typed by the user: OnSetText when assigned, else the class's parsing.
    void SetEditText(const std::string& text);

    // Copies the other field's value (null clears); no source clears.
    virtual void Assign(TField* source);
    // Runs OnValidate with the value about to be stored (`buffer`, nullptr for null)
    // visible through this field's accessors. Data sets call it before storing.
    void Validate(const void* buffer);
    // Asks the data set's controls to focus the field's editor.
    void FocusControl();

    // The native value: GetData copies it into `buffer` (when given) and says whether
    // the field has one; SetData stores it (nullptr stores null). Both raise
    // EDatabaseError "Field 'X' has no dataset" without a data set.
    bool GetData(void* buffer);
    void SetData(const void* buffer);

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    void Notification(TComponent* component, TOperation operation) override;

protected:
    void SetDataType(TFieldType type) { m_dataType = type; }
    // The type of a field created from a definition; classes that serve several types
    // take it, the others keep their own.
    virtual void SetFieldType(TFieldType type);
    // Raises EDatabaseError "Invalid field size" for a size the class does not take (the
    // base accepts only 0).
    virtual void CheckTypeSize(int size) const;
    virtual void GetText(std::string& text, bool displayText);
    virtual void SetText(const std::string& text);
    virtual void SetVarValue(const Variant& value);
    virtual int DefaultWidth() const { return 10; }
    // Runs OnChange; the data set calls it for each field-change event.
    virtual void Change();
    // Told when the data set binds (true) or unbinds its fields.
    virtual void Bind(bool binding);
    // Tells the data set's controls that the field's display changed (deLayoutChange).
    void PropertyChanged();

    [[noreturn]] void AccessError(std::string_view typeName) const;
    // EDatabaseError "<value> is not a valid value for field 'X'. The allowed range is
    // <min> to <max>".
    [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                                 const std::string& max) const;
    // EDatabaseError "'<text>' is not a valid <kind> value for field 'X'".
    [[noreturn]] void ConvertError(const char* message, const std::string& text) const;

private:
    friend class TDataSet;
    friend class TFields;
    friend class TFieldDef;

    TDataSet& CheckedDataSet() const;

    TDataSet* m_dataSet = nullptr;
    std::string m_fieldName;
    TFieldType m_dataType = ftUnknown;
    TFieldKind m_fieldKind = fkData;
    int m_fieldNo = 0;
    int m_offset = 0;
    int m_size = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_modified = false;
    std::string m_displayLabel;
    int m_displayWidth = -1;
    TAlignment m_alignment = taLeftJustify;
    std::string m_defaultExpression;
    std::bitset<256> m_validChars;
    TDataSet* m_lookupDataSet = nullptr;
    std::string m_keyFields;
    std::string m_lookupKeyFields;
    std::string m_lookupResultField;
    // While OnValidate runs, reads see the value being stored.
    bool m_validating = false;
    const void* m_validateBuffer = nullptr;
};

// A data set's fields in their order. It does not own them: default fields belong to
// the data set as their owner, persistent ones to whoever created them.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : m_dataSet(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    int Count() const { return static_cast<int>(m_list.size()); }
    // EDatabaseError "Field index out of range".
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    // Names compare without regard to case (Latin and Cyrillic).
    TField* FindField(std::string_view name) const;
    // EDatabaseError "Field 'X' not found", prefixed with the data set's name.
    TField* FieldByName(std::string_view name) const;
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;
    void GetFieldNames(TStrings& list) const;

    std::vector<TField*>::const_iterator begin() const { return m_list.begin(); }
    std::vector<TField*>::const_iterator end() const { return m_list.end(); }

private:
    friend class TField;
    friend class TDataSet;

    void CheckFieldName(const std::string& name, const TField* except) const;
    void Add(TField* field);
    void Remove(TField* field);

    TDataSet* m_dataSet;
    std::vector<TField*> m_list;
};
