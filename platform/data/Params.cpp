/*
 * Stores command parameters as variants with a declared field type and converts them on reading.
 * Values come in by two routes: SetValue respects a type that is already declared, while the typed
 * setters go through Put and replace it. The list owns its parameters and finds them by a linear,
 * case-blind search. Copying a list either rebuilds it completely or only updates the parameters
 * whose names match.
 */
#include "platform/data/Params.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DatabaseError.h"

namespace {

// Null, empty and unlisted kinds give ftUnknown, so an untyped parameter that is set to Null stays
// untyped and takes its type from a later value.
TFieldType TypeOfValue(const Variant& value) {
    switch (value.VarType()) {
    case varString:
    case varOleStr:
        return ftString;
    case varSmallint:
    case varShortInt:
    case varByte:
        return ftSmallint;
    case varWord:
        return ftWord;
    case varInteger:
    case varLongWord:
        return ftInteger;
    case varInt64:
        return ftLargeint;
    case varSingle:
    case varDouble:
        return ftFloat;
    case varCurrency:
        return ftCurrency;
    case varDate:
        return ftDateTime;
    case varBoolean:
        return ftBoolean;
    default:
        return ftUnknown;
    }
}

} // namespace

TParam::TParam(TParams* collection, const std::string& name, TFieldType dataType,
               TParamType paramType)
    : m_collection(collection), m_name(name), m_dataType(dataType), m_paramType(paramType) {}

// A declared type survives: an ftInteger parameter given a string variant stays ftInteger and
// holds the string unconverted. Assigning Null also counts as binding.
void TParam::SetValue(const Variant& value) {
    if (m_dataType == ftUnknown) {
        m_dataType = TypeOfValue(value);
    }
    m_value = value;
    m_bound = true;
}

// Leaves the bound flag alone as well, so a parameter that had a value stays bound, now to null.
void TParam::Clear() {
    m_value = Null();
}

void TParam::Put(TFieldType type, Variant value) {
    m_dataType = type;
    m_value = std::move(value);
    m_bound = true;
}

// Every typed getter tests for null first, so the variant is never asked to convert a missing
// value.
std::string TParam::AsString() const {
    return IsNull() ? std::string() : m_value.AsString();
}
void TParam::SetAsString(const std::string& value) {
    Put(ftString, Variant(value));
}
std::int32_t TParam::AsInteger() const {
    return IsNull() ? 0 : m_value.AsInteger();
}
void TParam::SetAsInteger(std::int32_t value) {
    Put(ftInteger, Variant(value));
}
std::int64_t TParam::AsLargeInt() const {
    return IsNull() ? 0 : m_value.AsInt64();
}
void TParam::SetAsLargeInt(std::int64_t value) {
    Put(ftLargeint, Variant(static_cast<long long>(value)));
}
double TParam::AsFloat() const {
    return IsNull() ? 0.0 : m_value.AsDouble();
}
void TParam::SetAsFloat(double value) {
    Put(ftFloat, Variant(value));
}
Currency TParam::AsCurrency() const {
    return IsNull() ? Currency() : m_value.AsCurrency();
}
void TParam::SetAsCurrency(Currency value) {
    Put(ftCurrency, Variant(value));
}
TDateTime TParam::AsDateTime() const {
    return IsNull() ? 0.0 : m_value.AsDateTime();
}
void TParam::SetAsDateTime(TDateTime value) {
    Put(ftDateTime, VarFromDateTime(value));
}
// The date, time and date-time setters store the value in the same way and differ only in the
// type; a time of day passed here is not removed.
void TParam::SetAsDate(TDateTime value) {
    Put(ftDate, VarFromDateTime(value));
}
void TParam::SetAsTime(TDateTime value) {
    Put(ftTime, VarFromDateTime(value));
}
bool TParam::AsBoolean() const {
    return !IsNull() && m_value.AsBoolean();
}
void TParam::SetAsBoolean(bool value) {
    Put(ftBoolean, Variant(value));
}

// The owning collection is not copied. Fields are copied directly, not through SetValue, so an
// unbound source stays unbound and no type is inferred.
void TParam::Assign(const TParam& source) {
    m_name = source.m_name;
    m_dataType = source.m_dataType;
    m_paramType = source.m_paramType;
    m_value = source.m_value;
    m_bound = source.m_bound;
}

// Duplicate names are not rejected; lookups then return the parameter created first.
TParam& TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
    m_items.push_back(std::make_unique<TParam>(this, name, dataType, paramType));
    return *m_items.back();
}

// Matches by address and destroys the parameter, so the caller's pointer is dead afterwards. A
// pointer from another list, or null, removes nothing.
void TParams::RemoveParam(TParam* param) {
    m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                 [param](const auto& item) { return item.get() == param; }),
                  m_items.end());
}

TParam* TParams::FindParam(std::string_view name) const {
    for (const auto& item : m_items) {
        if (AnsiSameText(item->Name(), name)) {
            return item.get();
        }
    }
    return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
    TParam* param = FindParam(name);
    if (param == nullptr) {
        DatabaseErrorFmt(SParameterNotFound, {name});
    }
    return param;
}

void TParams::Assign(const TParams& source) {
    // Without this check, clearing the list would destroy the source before it is copied.
    if (&source == this) {
        return;
    }
    m_items.clear();
    for (const auto& item : source.m_items) {
        // The blank name and types are placeholders that the parameter's own Assign overwrites at
        // once.
        CreateParam(ftUnknown, std::string(), ptUnknown).Assign(*item);
    }
}

void TParams::AssignValues(const TParams& source) {
    for (const auto& item : source.m_items) {
        if (TParam* param = FindParam(item->Name()); param != nullptr) {
            // The type goes first so that SetValue infers one only if the source has none: an
            // ftLargeint parameter holding a varInteger value stays ftLargeint. The target becomes
            // bound even if the source was not.
            param->SetDataType(item->DataType());
            param->SetValue(item->Value());
        }
    }
}
