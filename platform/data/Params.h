// Parameters of commands and providers: TParam (a name, a data type, a direction and a
// Variant value) and TParams, a list of them found by name without regard to case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Object.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"

class TParams;

class TParam : public TObject {
public:
    TParam(TParams* collection, const std::string& name, TFieldType dataType = ftUnknown,
           TParamType paramType = ptUnknown);

    TParams* Collection() const { return m_collection; }
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    TParamType ParamType() const { return m_paramType; }
    void SetParamType(TParamType type) { m_paramType = type; }
    // Set once a value was assigned.
    bool Bound() const { return m_bound; }
    void SetBound(bool bound) { m_bound = bound; }

    const Variant& Value() const { return m_value; }
    // An untyped parameter takes its type from the value's kind.
    void SetValue(const Variant& value);
    bool IsNull() const { return m_value.IsNull() || m_value.IsEmpty(); }
    // Null, keeping the type.
    void Clear();

    // Getters give the kind's empty value for null; setters also set the type.
    std::string AsString() const;
    void SetAsString(const std::string& value);
    std::int32_t AsInteger() const;
    void SetAsInteger(std::int32_t value);
    std::int64_t AsLargeInt() const;
    void SetAsLargeInt(std::int64_t value);
    double AsFloat() const;
    void SetAsFloat(double value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    void SetAsDate(TDateTime value);
    void SetAsTime(TDateTime value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);

    // Name, types and value of another parameter.
    void Assign(const TParam& source);

private:
    void Put(TFieldType type, Variant value);

    TParams* m_collection;
    std::string m_name;
    TFieldType m_dataType;
    TParamType m_paramType;
    Variant m_value = Null();
    bool m_bound = false;
};

class TParams : public TObject {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TParam* Items(int index) const { return m_items.at(static_cast<std::size_t>(index)).get(); }
    TParam* operator[](int index) const { return Items(index); }

    TParam& CreateParam(TFieldType dataType, const std::string& name, TParamType paramType);
    void RemoveParam(TParam* param);
    void Clear() { m_items.clear(); }
    // nullptr when absent.
    TParam* FindParam(std::string_view name) const;
    // EDatabaseError "Parameter 'X' not found".
    TParam* ParamByName(std::string_view name) const;
    // Copies every parameter of `source`.
    void Assign(const TParams& source);
    // For each parameter of `source`, the one of the same name here takes its type and
    // value; names without a match are skipped.
    void AssignValues(const TParams& source);

private:
    std::vector<std::unique_ptr<TParam>> m_items;
};
