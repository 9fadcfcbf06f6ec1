#include "platform/data/Field.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

TField::TField(TComponent* owner) : TComponent(owner) {
    m_validChars.set();
}

TField::~TField() {
    if (m_dataSet != nullptr) {
        m_dataSet->m_fields.Remove(this);
        m_dataSet = nullptr;
    }
}

void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == m_dataSet) {
        return;
    }
    if (m_dataSet != nullptr) {
        m_dataSet->CheckInactive();
    }
    if (dataSet != nullptr) {
        dataSet->CheckInactive();
        dataSet->m_fields.CheckFieldName(m_fieldName, this);
    }
    if (m_dataSet != nullptr) {
        m_dataSet->m_fields.Remove(this);
    }
    m_dataSet = dataSet;
    if (m_dataSet != nullptr) {
        m_dataSet->m_fields.Add(this);
    }
}

void TField::SetFieldName(const std::string& name) {
    if (m_dataSet != nullptr) {
        m_dataSet->CheckInactive();
        if (!name.empty() && name != m_fieldName) {
            m_dataSet->m_fields.CheckFieldName(name, this);
        }
    }
    m_fieldName = name;
}

void TField::SetFieldKind(TFieldKind kind) {
    if (kind == m_fieldKind) {
        return;
    }
    if (m_dataSet != nullptr) {
        m_dataSet->CheckInactive();
    }
    m_fieldKind = kind;
}

void TField::SetCalculated(bool calculated) {
    SetFieldKind(calculated ? fkCalculated : fkData);
}

void TField::SetLookup(bool lookup) {
    SetFieldKind(lookup ? fkLookup : fkData);
}

int TField::Index() const {
    return m_dataSet != nullptr ? m_dataSet->m_fields.IndexOf(this) : -1;
}

void TField::SetSize(int size) {
    if (m_dataSet != nullptr) {
        m_dataSet->CheckInactive();
    }
    CheckTypeSize(size);
    m_size = size;
}

void TField::CheckTypeSize(int size) const {
    if (size != 0) {
        DatabaseError(SInvalidFieldSize);
    }
}

int TField::DataSize() const {
    return 0;
}

void TField::SetReadOnly(bool readOnly) {
    if (readOnly != m_readOnly) {
        m_readOnly = readOnly;
        PropertyChanged();
    }
}

void TField::SetVisible(bool visible) {
    if (visible != m_visible) {
        m_visible = visible;
        PropertyChanged();
    }
}

std::string TField::DisplayLabel() const {
    return m_displayLabel.empty() ? m_fieldName : m_displayLabel;
}

void TField::SetDisplayLabel(const std::string& label) {
    m_displayLabel = label == m_fieldName ? std::string() : label;
    PropertyChanged();
}

int TField::DisplayWidth() const {
    return m_displayWidth >= 0 ? m_displayWidth : DefaultWidth();
}

void TField::SetDisplayWidth(int width) {
    m_displayWidth = width;
    PropertyChanged();
}

void TField::SetAlignment(TAlignment alignment) {
    if (alignment != m_alignment) {
        m_alignment = alignment;
        PropertyChanged();
    }
}

bool TField::IsValidChar(char c) const {
    return m_validChars.test(static_cast<unsigned char>(c));
}

bool TField::CanModify() const {
    return !m_readOnly && m_dataSet != nullptr && m_dataSet->CanModify();
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
    if (dataSet == m_lookupDataSet) {
        return;
    }
    if (m_lookupDataSet != nullptr) {
        RemoveFreeNotification(m_lookupDataSet);
    }
    m_lookupDataSet = dataSet;
    if (m_lookupDataSet != nullptr) {
        FreeNotification(m_lookupDataSet);
    }
}

void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == m_lookupDataSet) {
        m_lookupDataSet = nullptr;
    }
}

bool TField::GetData(void* buffer) {
    TDataSet& dataSet = CheckedDataSet();
    if (m_validating) {
        if (m_validateBuffer != nullptr && buffer != nullptr) {
            std::copy_n(static_cast<const std::uint8_t*>(m_validateBuffer), DataSize(),
                        static_cast<std::uint8_t*>(buffer));
        }
        return m_validateBuffer != nullptr;
    }
    return dataSet.GetFieldData(this, buffer);
}

void TField::SetData(const void* buffer) {
    CheckedDataSet().SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
    if (!OnValidate) {
        return;
    }
    m_validating = true;
    m_validateBuffer = buffer;
    TOnExit validated([this] {
        m_validating = false;
        m_validateBuffer = nullptr;
    });
    OnValidate(this);
}

void TField::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void TField::Bind(bool /*binding*/) {}

void TField::PropertyChanged() {
    if (m_dataSet != nullptr) {
        m_dataSet->DataEvent(deLayoutChange, 0);
    }
}

void TField::FocusControl() {
    if (m_dataSet != nullptr && m_dataSet->Active()) {
        m_dataSet->DataEvent(deFocusControl, FieldEventInfo(this));
    }
}

bool TField::IsNull() {
    return !GetData(nullptr);
}

void TField::Clear() {
    SetData(nullptr);
}

void TField::SetFieldType(TFieldType /*type*/) {}

void TField::AccessError(std::string_view typeName) const {
    DatabaseErrorFmt(SFieldAccessError, {DisplayName(), std::string(typeName)});
}

void TField::RangeError(const std::string& value, const std::string& min,
                        const std::string& max) const {
    DatabaseErrorFmt(SFieldRangeError, {value, DisplayName(), min, max});
}

void TField::ConvertError(const char* message, const std::string& text) const {
    DatabaseErrorFmt(message, {text, DisplayName()});
}

std::string TField::AsString() {
    AccessError("String");
}
void TField::SetAsString(const std::string& /*value*/) {
    AccessError("String");
}
std::int32_t TField::AsInteger() {
    AccessError("Integer");
}
void TField::SetAsInteger(std::int32_t /*value*/) {
    AccessError("Integer");
}
std::int64_t TField::AsLargeInt() {
    AccessError("Largeint");
}
void TField::SetAsLargeInt(std::int64_t /*value*/) {
    AccessError("Largeint");
}
double TField::AsFloat() {
    AccessError("Float");
}
void TField::SetAsFloat(double /*value*/) {
    AccessError("Float");
}
Currency TField::AsCurrency() {
    AccessError("Currency");
}
void TField::SetAsCurrency(Currency /*value*/) {
    AccessError("Currency");
}
TBcd TField::AsBCD() {
    AccessError("BCD");
}
void TField::SetAsBCD(const TBcd& /*value*/) {
    AccessError("BCD");
}
TDateTime TField::AsDateTime() {
    AccessError("DateTime");
}
void TField::SetAsDateTime(TDateTime /*value*/) {
    AccessError("DateTime");
}
bool TField::AsBoolean() {
    AccessError("Boolean");
}
void TField::SetAsBoolean(bool /*value*/) {
    AccessError("Boolean");
}
Variant TField::AsVariant() {
    AccessError("Variant");
}

void TField::SetAsVariant(const Variant& value) {
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
    } else {
        SetVarValue(value);
    }
}

void TField::SetVarValue(const Variant& /*value*/) {
    AccessError("Variant");
}

TDataSet& TField::CheckedDataSet() const {
    if (m_dataSet == nullptr) {
        DatabaseErrorFmt(SDataSetMissing, {DisplayName()});
    }
    return *m_dataSet;
}

Variant TField::OldValue() {
    return CheckedDataSet().GetStateFieldValue(dsOldValue, this);
}
Variant TField::NewValue() {
    return CheckedDataSet().GetStateFieldValue(dsNewValue, this);
}
Variant TField::CurValue() {
    return CheckedDataSet().GetStateFieldValue(dsCurValue, this);
}
void TField::SetNewValue(const Variant& value) {
    CheckedDataSet().SetStateFieldValue(dsNewValue, this, value);
}
TBcd TField::StateAsBCD(TDataSetState state) {
    TDataSet& dataSet = CheckedDataSet();
    const TDataSetState saved = dataSet.SetTempState(state);
    TOnExit back([&dataSet, saved] { dataSet.RestoreState(saved); });
    return AsBCD();
}

void TField::GetText(std::string& text, bool /*displayText*/) {
    text = AsString();
}

void TField::SetText(const std::string& text) {
    SetAsString(text);
}

std::string TField::DisplayText() {
    std::string text;
    if (OnGetText) {
        OnGetText(this, text, true);
    } else {
        GetText(text, true);
    }
    return text;
}

std::string TField::Text() {
    std::string text;
    if (OnGetText) {
        OnGetText(this, text, false);
    } else {
        GetText(text, false);
    }
    return text;
}

void TField::SetEditText(const std::string& text) {
    if (OnSetText) {
        OnSetText(this, text);
    } else {
        SetText(text);
    }
}

void TField::Assign(TField* source) {
    if (source == nullptr) {
        Clear();
    } else {
        SetValue(source->Value());
    }
}

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count()) {
        DatabaseError(SFieldIndexError, m_dataSet);
    }
    return m_list[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
    for (TField* field : m_list) {
        if (AnsiSameText(field->FieldName(), name)) {
            return field;
        }
    }
    return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
    TField* field = FindField(name);
    if (field == nullptr) {
        DatabaseErrorFmt(SFieldNotFound, {name}, m_dataSet);
    }
    return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* field : m_list) {
        if (field->FieldNo() == fieldNo) {
            return field;
        }
    }
    return nullptr;
}

int TFields::IndexOf(const TField* field) const {
    auto it = std::find(m_list.begin(), m_list.end(), field);
    return it == m_list.end() ? -1 : static_cast<int>(it - m_list.begin());
}

void TFields::GetFieldNames(TStrings& list) const {
    list.BeginUpdate();
    TOnExit endUpdate([&list] { list.EndUpdate(); });
    list.Clear();
    for (TField* field : m_list) {
        list.Add(field->FieldName());
    }
}

void TFields::CheckFieldName(const std::string& name, const TField* except) const {
    if (name.empty()) {
        DatabaseError(SFieldNameMissing, m_dataSet);
    }
    TField* other = FindField(name);
    if (other != nullptr && other != except) {
        DatabaseErrorFmt(SDuplicateFieldName, {name}, m_dataSet);
    }
}

void TFields::Add(TField* field) {
    m_list.push_back(field);
}

void TFields::Remove(TField* field) {
    m_list.erase(std::remove(m_list.begin(), m_list.end(), field), m_list.end());
}
