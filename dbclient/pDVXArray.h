// TpDVXArray: the descriptor of one ARRAY column (its table, column, element kind and the
// server's bounds) and the whole array read and written as a variant array of the
// column's bounds through the client library's slice calls.
//
// Slice layout: the elements in row-major order (the last subscript varies fastest), each
// taking the element length; VARYING elements take 2 more bytes each and the slice 2 more
// at the end. Text elements travel as NUL-terminated text (VARYING) or blank-padded to the
// element length (CHAR). Scaled integers read and write their scaled value.
#pragma once

#include <ibase.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"

// The element kind of a descriptor's data type: SHORT ftSmallint, LONG ftInteger, INT64
// ftLargeint, FLOAT/D_FLOAT/DOUBLE ftFloat, DATE ftDate, TIME ftTime, TIMESTAMP ftDateTime,
// TEXT and VARYING ftString; anything else ftUnknown (read as Empty, written as zeros).
TFieldType ArrayElementKind(int dataType);

class TpDVXArray : public TObject {
public:
    TpDVXArray(const ISC_ARRAY_DESC& desc, std::string tableName, std::string fieldName);

    TFieldType ElementKind() const { return m_elementKind; }
    const std::string& TableName() const { return m_tableName; }
    const std::string& FieldName() const { return m_fieldName; }
    const ISC_ARRAY_DESC& Desc() const { return m_desc; }

    int DimensionCount() const { return m_desc.array_desc_dimensions; }
    // (lower, upper) of dimension `index` (0-based); client error 60 (the index and
    // "<table>.<field>") outside 0..DimensionCount-1.
    std::pair<int, int> DimensionBounds(int index) const;
    // Bytes of the whole slice.
    int SliceSize() const;

    // Reads the array `id` into a varVariant array with the column's bounds; a slice the
    // server has not stored, or the zero identifier (no server call), reads as all Null. A failed
    // slice call raises the status error for `errorSource`.
    Variant GetArrayValues(const ISC_QUAD& id, isc_db_handle* database, isc_tr_handle* transaction,
                           TObject* errorSource = nullptr) const;
    // The slice of a variant array. Its dimension count must be the column's (client error
    // 60 otherwise) and each dimension's extent the column's (EVariantError "Variant array
    // index out of bounds."); text longer than the element raises client error 33. A value
    // that is no array gives a zeroed slice.
    std::vector<char> PackArrayValues(const Variant& value) const;
    // Stores a slice; `id` receives the server's new array identifier. A failure raises.
    void PutSlice(std::vector<char>& buffer, ISC_QUAD& id, isc_db_handle* database,
                  isc_tr_handle* transaction, TObject* errorSource = nullptr) const;
    // PackArrayValues, then PutSlice.
    void SetArrayValues(const Variant& value, ISC_QUAD& id, isc_db_handle* database,
                        isc_tr_handle* transaction, TObject* errorSource = nullptr) const;

private:
    bool IsVarying() const { return m_desc.array_desc_dtype == blr_varying; }
    // Bytes one element takes in the slice.
    std::size_t Stride() const;
    std::string QualifiedName() const;
    Variant ReadElement(const char* at) const;
    void WriteElement(const Variant& element, char* at) const;

    ISC_ARRAY_DESC m_desc;
    TFieldType m_elementKind;
    std::string m_tableName;
    std::string m_fieldName;
};
