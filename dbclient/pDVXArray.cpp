// TpDVXArray: bounds, slice size, and the conversion of slices to and from variant arrays.
#include "dbclient/pDVXArray.h"

#include <cstring>
#include <limits>

#include "dbclient/DVXMiscellaneous.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/VariantRtn.h"
#include "dbclient/dvx.h"
#include "platform/core/VariantArray.h"

namespace {

// Converts array columns between the server's flat slice buffer and variant arrays. Reading
// fetches a slice by its array id, then walks a new variant array and decodes one element per
// stride; writing packs a variant array into a buffer of the same layout, sends it and hands back
// the new id. The descriptor given to the constructor drives both ways: its type selects the
// conversion, its length the stride, its bounds the shape. Stride and SliceSize must agree with
// the layout the client library expects, since both directions take their offsets from them.
template <class T> T Load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Copies bytes because an element's offset need not be aligned for its type. The type of the
// argument sets how many bytes are written, which is why callers cast to the exact column type
// first.
template <class T> void Store(char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// A scaled integer's value: the integer itself at scale 0, else a Double.
Variant ScaledValue(std::int64_t value, int scale) {
    if (scale == 0) {
        // Values that fit 32 bits become an int variant and larger ones a 64-bit variant, so the
        // variant's type depends on the value, not on the column.
        return value >= std::numeric_limits<std::int32_t>::min() &&
                       value <= std::numeric_limits<std::int32_t>::max()
                   ? Variant(static_cast<int>(value))
                   : Variant(static_cast<long long>(value));
    }
    // The scale is a power of ten, negative for decimals: a stored 12345 at scale -2 reads as
    // 123.45.
    return Variant(static_cast<double>(static_cast<Extended>(value) * PowerOfTen(scale)));
}

// The stored integer of a value at `scale`, within [low, high]; client error 33 outside.
std::int64_t ScaledInteger(const Variant& value, int scale, std::int64_t low, std::int64_t high) {
    std::int64_t result = 0;
    try {
        // Whole numbers at scale 0 are taken directly, without a detour through floating point.
        // Otherwise the scale is undone and the result rounded: 123.45 at scale -2 is multiplied
        // by 100 to give 12345.
        result = scale == 0 && VarIsOrdinal(value) ? value.AsInt64()
                                                   : Round(value.AsExtended() * PowerOfTen(-scale));
    } catch (const Exception&) {
        RaiseClientError(kClientInvalidConversion);
    }
    // The caller narrows the result to the column's type, so the limits apply to the scaled
    // integer: 327.68 at scale -2 becomes 32768, one too many for a SMALLINT.
    if (result < low || result > high) {
        RaiseClientError(kClientInvalidConversion);
    }
    return result;
}

} // namespace

// Looks at the type code alone, so a scaled integer column is still reported as an integer kind
// although its elements read as doubles. Types without a conversion give ftUnknown.
TFieldType ArrayElementKind(int dataType) {
    switch (dataType) {
    case blr_short:
        return ftSmallint;
    case blr_long:
        return ftInteger;
    case blr_int64:
        return ftLargeint;
    case blr_float:
    case blr_d_float:
    case blr_double:
        return ftFloat;
    case blr_sql_date:
        return ftDate;
    case blr_sql_time:
        return ftTime;
    case blr_timestamp:
        return ftDateTime;
    case blr_text:
    case blr_varying:
        return ftString;
    default:
        return ftUnknown;
    }
}

TpDVXArray::TpDVXArray(const ISC_ARRAY_DESC& desc, std::string tableName, std::string fieldName)
    : m_desc(desc), m_elementKind(ArrayElementKind(desc.array_desc_dtype)),
      m_tableName(std::move(tableName)), m_fieldName(std::move(fieldName)) {}

std::string TpDVXArray::QualifiedName() const {
    return m_tableName + "." + m_fieldName;
}

// The index counts from 0 and both bounds are inclusive; an index outside the descriptor's
// dimensions raises client error 60 with the column's qualified name.
std::pair<int, int> TpDVXArray::DimensionBounds(int index) const {
    if (index < 0 || index >= DimensionCount()) {
        RaiseClientError(60, {index, QualifiedName()});
    }
    const ISC_ARRAY_BOUND& bound = m_desc.array_desc_bounds[index];
    return {bound.array_bound_lower, bound.array_bound_upper};
}

// The distance from one element to the next. A VARYING element takes two bytes more than its
// declared length, so length 10 gives a stride of 12.
std::size_t TpDVXArray::Stride() const {
    return m_desc.array_desc_length + (IsVarying() ? 2u : 0u);
}

// Multiplies the inclusive extents: bounds 1..3 and 0..1 hold 6 elements, which is 24 bytes for
// 4-byte integers and 6 * 12 + 2 = 74 for VARYING of length 10. A dimension whose upper bound lies
// below its lower one counts as 0 and makes the slice empty.
int TpDVXArray::SliceSize() const {
    std::size_t elements = 1;
    for (int dim = 0; dim < DimensionCount(); ++dim) {
        const ISC_ARRAY_BOUND& bound = m_desc.array_desc_bounds[dim];
        elements *= static_cast<std::size_t>(
            std::max(bound.array_bound_upper - bound.array_bound_lower + 1, 0));
    }
    return static_cast<int>(Stride() * elements + (IsVarying() ? 2 : 0));
}

// --- Reading ---

Variant TpDVXArray::ReadElement(const char* at) const {
    const int scale = m_desc.array_desc_scale;
    const std::size_t length = m_desc.array_desc_length;
    switch (m_desc.array_desc_dtype) {
    case blr_short:
        return ScaledValue(Load<ISC_SHORT>(at), scale);
    case blr_long:
        return ScaledValue(Load<ISC_LONG>(at), scale);
    case blr_int64:
        return ScaledValue(Load<ISC_INT64>(at), scale);
    case blr_float:
        return Variant(static_cast<double>(Load<float>(at)));
    case blr_d_float:
    case blr_double:
        return Variant(Load<double>(at));
    case blr_sql_date:
        return VarFromDateTime(SqlDateToDateTime(Load<ISC_DATE>(at)));
    case blr_sql_time:
        return VarFromDateTime(SqlTimeToDayFraction(Load<ISC_TIME>(at)));
    case blr_timestamp: {
        auto stamp = Load<ISC_TIMESTAMP>(at);
        return VarFromDateTime(SqlTimeStampToDateTime(stamp.timestamp_date, stamp.timestamp_time));
    }
    case blr_text:
        return Variant(std::string(at, length));
    case blr_varying:
        // The server hands VARYING elements over as NUL-terminated text.
        return Variant(std::string(at, strnlen(at, length + 1)));
    default:
        return Variant();
    }
}

Variant TpDVXArray::GetArrayValues(const ISC_QUAD& id, isc_db_handle* database,
                                   isc_tr_handle* transaction, TObject* errorSource) const {
    std::vector<std::pair<int, int>> bounds;
    for (int dim = 0; dim < DimensionCount(); ++dim) {
        bounds.push_back(DimensionBounds(dim));
    }
    Variant result = CreateVarArray(bounds, varVariant);
    std::vector<char> buffer(static_cast<std::size_t>(SliceSize()) + 1, '\0');
    // The client library takes the buffer's size here and returns the length of the data it
    // delivered through the same variable.
    auto length = static_cast<ISC_LONG>(SliceSize());
    if (IsZeroQuad(id)) {
        // No array stored: nothing to ask the server for.
        length = 0;
    } else {
        // The call takes non-const pointers, so it works on copies and leaves the caller's id and
        // this object's descriptor alone.
        ISC_QUAD arrayId = id;
        ISC_ARRAY_DESC desc = m_desc;
        if (ClientApi::isc_array_get_slice(StatusVector(), database, transaction, &arrayId, &desc,
                                           buffer.data(), &length) > 0) {
            RaiseStatusError(errorSource);
        }
    }
    // A zero length, whether set above or returned by the server, makes every element Null while
    // the array keeps its declared bounds.
    const bool empty = length == 0;
    const std::size_t stride = Stride();
    std::size_t offset = 0;
    WalkForRead(result, [&](Variant& element, const std::vector<int>&, bool&) {
        element = empty ? Null() : ReadElement(buffer.data() + offset);
        // Advances for each element visited, so the walk's order must be the order of the elements
        // in the slice.
        offset += stride;
    });
    return result;
}

// --- Writing ---

void TpDVXArray::WriteElement(const Variant& element, char* at) const {
    const int scale = m_desc.array_desc_scale;
    const std::size_t length = m_desc.array_desc_length;
    // The slice has no null marker, so a Null is stored as an ordinary value, such as 0 or a
    // blank, and reads back as that value rather than as Null.
    const bool isNull = element.IsNull();
    switch (m_desc.array_desc_dtype) {
    case blr_short:
        Store(at, static_cast<ISC_SHORT>(
                      isNull ? 0
                             : ScaledInteger(element, scale, std::numeric_limits<ISC_SHORT>::min(),
                                             std::numeric_limits<ISC_SHORT>::max())));
        break;
    case blr_long:
        Store(at, static_cast<ISC_LONG>(
                      isNull ? 0
                             : ScaledInteger(element, scale, std::numeric_limits<ISC_LONG>::min(),
                                             std::numeric_limits<ISC_LONG>::max())));
        break;
    case blr_int64:
        Store(at, static_cast<ISC_INT64>(
                      isNull ? 0
                             : ScaledInteger(element, scale, std::numeric_limits<ISC_INT64>::min(),
                                             std::numeric_limits<ISC_INT64>::max())));
        break;
    case blr_float:
        Store(at, static_cast<float>(isNull ? 0.0 : element.AsDouble()));
        break;
    case blr_d_float:
    case blr_double:
        Store(at, isNull ? 0.0 : element.AsDouble());
        break;
    case blr_sql_date:
    case blr_sql_time:
    case blr_timestamp: {
        // Null is day 0 of the server's calendar, 17 November 1858.
        TTimeStamp stamp = MakeTimeStamp(kTimeStampSqlDateDelta, 0);
        if (!isNull) {
            stamp = DateTimeToTimeStamp(VarToDateTime(element));
        }
        // The three types share one time stamp and differ in which half they store: the date, the
        // time or both.
        if (m_desc.array_desc_dtype == blr_sql_date) {
            Store(at, static_cast<ISC_DATE>(TimeStampToSqlDate(stamp)));
        } else if (m_desc.array_desc_dtype == blr_sql_time) {
            Store(at, static_cast<ISC_TIME>(TimeStampToSqlTime(stamp)));
        } else {
            Store(at, ISC_TIMESTAMP{TimeStampToSqlDate(stamp), TimeStampToSqlTime(stamp)});
        }
        break;
    }
    case blr_text:
    case blr_varying: {
        const std::string text = isNull ? std::string(" ") : VarToStr(element);
        // Text that is too long is refused, not cut. The limit is in bytes and also keeps the copy
        // inside this element's slot.
        if (text.size() > length) {
            RaiseClientError(kClientInvalidConversion);
        }
        std::memcpy(at, text.data(), text.size());
        // Fixed-length text is padded with blanks to the full length. VARYING text gets a
        // terminator instead, which fits even at full length thanks to the stride's two extra
        // bytes and is where ReadElement stops.
        if (m_desc.array_desc_dtype == blr_text) {
            std::memset(at + text.size(), ' ', length - text.size());
        } else {
            at[text.size()] = '\0';
        }
        break;
    }
    default:
        break;
    }
}

std::vector<char> TpDVXArray::PackArrayValues(const Variant& value) const {
    std::vector<char> buffer(static_cast<std::size_t>(SliceSize()) + 1, '\0');
    // A value that is not an array gives a slice of zero bytes instead of an error.
    if (!value.IsArray()) {
        return buffer;
    }
    const int dimensions = VarArrayDimCount(value);
    if (dimensions != DimensionCount()) {
        RaiseClientError(60, {dimensions, QualifiedName()});
    }
    for (int dim = 0; dim < dimensions; ++dim) {
        auto [lower, upper] = DimensionBounds(dim);
        // Extents are compared, not the bounds themselves, so a variant array 0..2 fits a column
        // declared 1..3. The variant functions count dimensions from 1, hence dim + 1.
        if (VarArrayHighBound(value, dim + 1) - VarArrayLowBound(value, dim + 1) != upper - lower) {
            throw EVariantError("Variant array index out of bounds.");
        }
    }
    const std::size_t stride = Stride();
    std::size_t offset = 0;
    WalkForWrite(value, [&](const Variant& element, const std::vector<int>&, bool&) {
        // An unassigned element keeps the buffer's zero bytes, yet the offset still moves on so
        // that later elements stay in their places.
        if (!element.IsEmpty()) {
            WriteElement(element, buffer.data() + offset);
        }
        offset += stride;
    });
    return buffer;
}

void TpDVXArray::PutSlice(std::vector<char>& buffer, ISC_QUAD& id, isc_db_handle* database,
                          isc_tr_handle* transaction, TObject* errorSource) const {
    auto length = static_cast<ISC_LONG>(SliceSize());
    // The client library reads the full slice length, so a shorter buffer is filled up with zeros.
    // A longer one, like PackArrayValues' with its extra byte, is left as it is.
    if (buffer.size() < static_cast<std::size_t>(length)) {
        buffer.resize(static_cast<std::size_t>(length), '\0');
    }
    ISC_ARRAY_DESC desc = m_desc;
    ISC_QUAD newId{};
    if (ClientApi::isc_array_put_slice(StatusVector(), database, transaction, &newId, &desc,
                                       buffer.data(), &length) > 0) {
        RaiseStatusError(errorSource);
    }
    // Assigned after the error check, so the caller's id is not replaced by that of a failed
    // write.
    id = newId;
}

void TpDVXArray::SetArrayValues(const Variant& value, ISC_QUAD& id, isc_db_handle* database,
                                isc_tr_handle* transaction, TObject* errorSource) const {
    // Packing comes first, so a value with the wrong shape or an unconvertible element raises
    // before the server is called.
    std::vector<char> buffer = PackArrayValues(value);
    PutSlice(buffer, id, database, transaction, errorSource);
}
