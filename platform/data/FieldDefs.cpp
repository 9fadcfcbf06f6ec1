/*
 * Keeps the ordered list of column definitions of one data set and turns a definition into a
 * configured field. Each definition points back to its list and reaches the data set through it,
 * which supplies the field class. Positions and names are found by walking the list, so nothing
 * has to be renumbered. Changing the list clears its updated flag, and only a completed refresh or
 * an explicit call sets it.
 */
#include "platform/data/FieldDefs.h"

#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Strings.h"
#include "platform/data/DBConsts.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldClasses.h"

TFieldDef::TFieldDef(TFieldDefs* owner, const std::string& name, TFieldType type, int size,
                     bool required, int fieldNo)
    : m_owner(owner), m_name(name), m_dataType(type), m_size(size), m_required(required),
      m_fieldNo(fieldNo) {}

// Compares addresses, not names, so definitions with equal names keep distinct positions; -1 means
// the list does not hold this one.
int TFieldDef::Index() const {
    for (int i = 0; i < m_owner->Count(); ++i) {
        if (m_owner->Items(i) == this) {
            return i;
        }
    }
    return -1;
}

TField* TFieldDef::CreateField(TComponent* owner) {
    TDataSet* dataSet = m_owner->DataSet();
    TFieldClass fieldClass = dataSet->GetFieldClass(m_dataType);
    // The error has to leave the method, because the null class would be called next.
    if (fieldClass == nullptr) {
        DatabaseErrorFmt(SUnknownFieldType, {m_name}, dataSet);
    }
    TField* field = fieldClass(owner);
    // A setter may throw; the half-configured field is then deleted and the same exception goes on
    // to the caller.
    try {
        field->SetSize(m_size);
        field->SetFieldName(m_name);
        field->SetRequired(m_required);
        field->SetFieldType(m_dataType);
        // A precision of 0 means none was defined, and the field keeps its own.
        if (auto* bcd = dynamic_cast<TBCDField*>(field); bcd != nullptr && m_precision > 0) {
            bcd->SetPrecision(m_precision);
        }
        // Joined last, so the data set receives a field whose name, size and type are already set.
        field->SetDataSet(dataSet);
    } catch (...) {
        delete field;
        throw;
    }
    return field;
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required,
                           int fieldNo) {
    // Zero asks for numbering by position: with two definitions present the new one gets 3. A
    // given number is kept as it is, without a check for duplicates.
    if (fieldNo == 0) {
        fieldNo = Count() + 1;
    }
    // Definitions are held by pointer, so the returned reference stays valid while the list grows,
    // until Clear destroys them.
    m_items.push_back(std::make_unique<TFieldDef>(this, name, type, size, required, fieldNo));
    m_updated = false;
    return *m_items.back();
}

void TFieldDefs::Clear() {
    m_items.clear();
    m_updated = false;
}

int TFieldDefs::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        if (AnsiSameText(Items(i)->Name(), name)) {
            return i;
        }
    }
    return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
    int index = IndexOf(name);
    if (index < 0) {
        DatabaseErrorFmt(SFieldNotFound, {name}, m_dataSet);
    }
    return Items(index);
}

void TFieldDefs::GetItemNames(TStrings& list) const {
    list.BeginUpdate();
    // Ends the update even when adding a name throws.
    TOnExit endUpdate([&list] { list.EndUpdate(); });
    list.Clear();
    for (const auto& item : m_items) {
        list.Add(item->Name());
    }
}

void TFieldDefs::Update() {
    m_dataSet->InitFieldDefs();
    // Set last, because Add and Clear reset the flag while the data set rebuilds the list.
    m_updated = true;
}
