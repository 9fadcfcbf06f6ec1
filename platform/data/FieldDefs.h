// Field definitions: what a data set's cursor delivers (name, type, size, column
// number), from which default fields are created and persistent fields are checked.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/data/DataSetTypes.h"

class TComponent;
class TStrings;

class TFieldDefs;

class TFieldDef : public TObject {
public:
    TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType type, int size, bool required,
              int fieldNo);

    TFieldDefs* Collection() const { return m_owner; }
    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    // Characters of a string, decimal places of a BCD, bytes of a binary type.
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    // 1-based column number in the cursor.
    int FieldNo() const { return m_fieldNo; }
    void SetFieldNo(int fieldNo) { m_fieldNo = fieldNo; }
    // Position in the definitions.
    int Index() const;

    // A field of the class the data set gives for the type (TDataSet::GetFieldClass),
    // named, sized and required as defined, joined to the data set. EDatabaseError
    // "Field 'X' is of an unknown type" when the data set has no class for the type.
    TField* CreateField(TComponent* owner);

private:
    TFieldDefs* m_owner;
    std::string m_name;
    TFieldType m_dataType;
    int m_size;
    int m_precision = 0;
    bool m_required;
    int m_fieldNo;
};

class TFieldDefs : public TObject {
public:
    explicit TFieldDefs(TDataSet* dataSet) : m_dataSet(dataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    int Count() const { return static_cast<int>(m_items.size()); }
    TFieldDef* Items(int index) const { return m_items.at(static_cast<std::size_t>(index)).get(); }
    TFieldDef* operator[](int index) const { return Items(index); }

    // The column number is the new count unless given.
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false,
                   int fieldNo = 0);
    void Clear();
    // -1 when absent; names compare without regard to case.
    int IndexOf(std::string_view name) const;
    // EDatabaseError "Field 'X' not found", prefixed with the data set's name.
    TFieldDef* Find(std::string_view name) const;
    void GetItemNames(TStrings& list) const;

    // Has the data set describe its cursor again (TDataSet::InitFieldDefs).
    void Update();
    // True since the last Update, until the definitions are cleared or added to.
    bool Updated() const { return m_updated; }
    void SetUpdated(bool updated) { m_updated = updated; }
    // Brackets a rebuild; only counted.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { --m_updateCount; }
    int UpdateCount() const { return m_updateCount; }

private:
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TFieldDef>> m_items;
    bool m_updated = false;
    int m_updateCount = 0;
};
