/*
 * Classifies data-set states and field types by enumerator value, and maps field types to field
 * classes through a table indexed by type.
 */
#include "platform/data/DataSetTypes.h"

#include <array>

bool IsEditMode(TDataSetState state) {
    return state == dsEdit || state == dsInsert || state == dsSetKey;
}

bool IsBlobType(TFieldType type) {
    // A range test, so the blob types must stay consecutive in TFieldType.
    return type >= ftBlob && type <= ftTypedBinary;
}

std::string_view FieldTypeName(TFieldType type) {
    // Indexed by enumerator value, so the names must follow TFieldType's order; at() throws
    // std::out_of_range past ftLargeint.
    static constexpr std::array<std::string_view, ftLargeint + 1> kNames = {
        "Unknown",     "String", "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
        "Currency",    "BCD",    "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
        "AutoInc",     "Blob",   "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor", "FixedChar", "WideString", "Largeint"};
    return kNames.at(type);
}

TFieldClassTable::TFieldClassTable(TEntries entries) {
    for (const auto& [type, fieldClass] : entries) {
        // A type listed twice keeps its last class.
        m_classes[type] = fieldClass;
    }
}

TFieldClass TFieldClassTable::Find(TFieldType type) const {
    return type < m_classes.size() ? m_classes[type] : nullptr;
}

TFieldClassTable TFieldClassTable::With(TEntries entries) const {
    // Works on a copy, so the table it is called on keeps its classes.
    TFieldClassTable table = *this;
    for (const auto& [type, fieldClass] : entries) {
        table.m_classes[type] = fieldClass;
    }
    return table;
}
