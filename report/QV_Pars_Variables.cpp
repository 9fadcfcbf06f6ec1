// The engine's named list of Variants.
#include <memory>

#include "report/QV_Pars.h"

// Wraps a Variant as a TObject so that it can hang on a line of m_names; TqvVariables frees the
// wrappers itself.
struct TqvVariables::TVariable : TObject {
    Variant Value;
};

TqvVariables::TqvVariables() {
    m_names.SetDuplicates(TDuplicates::dupIgnore);
}

TqvVariables::~TqvVariables() {
    Clear();
}

TqvVariables::TVariable* TqvVariables::Cell(int index) const {
    return static_cast<TVariable*>(m_names.GetObject(index));
}

// The pointer leads into a separately allocated cell, so it stays valid when other variables are
// added, and ends when this one is deleted or the list is cleared.
Variant* TqvVariables::Find(std::string_view name) const {
    int index = IndexOf(name);
    return index < 0 ? nullptr : &Cell(index)->Value;
}

Variant TqvVariables::Variable(std::string_view name) const {
    const Variant* value = Find(name);
    return value != nullptr ? *value : Null();
}

void TqvVariables::SetVariable(const std::string& name, const Variant& value) {
    Variant* cell = Find(name);
    if (cell == nullptr) {
        // The unique_ptr frees the new cell if AddObject throws.
        auto added = std::make_unique<TVariable>();
        cell = &added->Value;
        m_names.AddObject(name, added.get());
        added.release(); // the list's line holds it now
    }
    *cell = value;
}

Variant TqvVariables::Value(int index) const {
    if (index < 0 || index >= Count()) {
        // A bad index gives 0, while Variable gives Null for an unknown name.
        return Variant(0);
    }
    return Cell(index)->Value;
}

void TqvVariables::SetValue(int index, const Variant& value) {
    if (index >= 0 && index < Count()) {
        Cell(index)->Value = value;
    }
}

std::string TqvVariables::Name(int index) const {
    return index >= 0 && index < Count() ? m_names.Get(index) : std::string();
}

void TqvVariables::SetName(int index, const std::string& name) {
    m_names.Put(index, name);
}

int TqvVariables::IndexOf(std::string_view name) const {
    return m_names.IndexOf(name);
}

void TqvVariables::Delete(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    // The cell is fetched before its line goes, since afterwards the index would mean the next
    // variable or none; it is freed on return.
    std::unique_ptr<TVariable> cell(Cell(index));
    m_names.Delete(index);
}

void TqvVariables::Clear() {
    while (Count() > 0) {
        Delete(0);
    }
}
