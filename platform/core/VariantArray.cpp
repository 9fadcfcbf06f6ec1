// Variant arrays: creation, bounds and element access.
#include "platform/core/VariantArray.h"

#include <algorithm>

#include "platform/core/Exceptions.h"

namespace {

// Sound limits for run-time created arrays: the server's arrays have at most 16
// dimensions, the index walks at most 64.
constexpr std::size_t kMaxDimensions = 64;
constexpr long long kMaxElements = 1LL << 24;

[[noreturn]] void CreateError() {
    throw EVariantError("Unable to create variant array.");
}
[[noreturn]] void NotArray() {
    throw EVariantError("Variant is not an array.");
}
[[noreturn]] void OutOfBounds() {
    throw EVariantError("Variant array index out of bounds.");
}

// Empty, Null and types already carrying the varArray flag reach the default, so no array can have
// them as its element type.
bool ValidElementType(TVarType t) {
    switch (t) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
    case varOleStr:
    case varBoolean:
    case varVariant:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varString:
        return true;
    default:
        return false;
    }
}

// What a new element of the type holds.
Variant InitialElement(TVarType t) {
    return t == varVariant ? Variant() : VarAsType(Variant(0), t);
}

// Multiplies the spans of the dimensions: (0, 2) and (1, 4) give 3 * 4 = 12, and a dimension whose
// high bound is low - 1 makes the total 0.
long long ElementCount(const std::vector<std::pair<int, int>>& bounds) {
    long long count = 1;
    for (const auto& [low, high] : bounds) {
        count *= static_cast<long long>(high) - low + 1;
        // Testing after each factor keeps the running count at 2^24 or less; a span is at most
        // 2^32, so the next product stays within 2^56 and cannot overflow.
        if (count > kMaxElements) {
            CreateError();
        }
    }
    return count;
}

const TVarArray& ArrayOf(const Variant& v) {
    if (v.ArrayData() == nullptr) {
        NotArray();
    }
    return *v.ArrayData();
}

// dim counts from 1, so dimension 1 is Bounds[0].
const std::pair<int, int>& DimensionOf(const Variant& v, int dim) {
    const TVarArray& a = ArrayOf(v);
    if (dim < 1 || dim > static_cast<int>(a.Bounds.size())) {
        OutOfBounds();
    }
    return a.Bounds[static_cast<std::size_t>(dim - 1)];
}

} // namespace

std::size_t TVarArray::Offset(const std::vector<int>& indices) const {
    if (indices.size() != Bounds.size()) {
        OutOfBounds();
    }
    std::size_t offset = 0;
    for (std::size_t d = 0; d < Bounds.size(); ++d) {
        const auto& [low, high] = Bounds[d];
        if (indices[d] < low || indices[d] > high) {
            OutOfBounds();
        }
        // With bounds (0, 2) and (1, 4), indices {2, 3} give 0 * 3 + 2 = 2, then 2 * 4 + 2 = 10.
        offset = offset * static_cast<std::size_t>(high - low + 1) +
                 static_cast<std::size_t>(indices[d] - low);
    }
    return offset;
}

// bounds is a flat list of low, high pairs, one pair per dimension: {0, 2, 1, 4} makes a 3 by 4
// array.
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType) {
    if (bounds.empty() || bounds.size() % 2 != 0 || bounds.size() / 2 > kMaxDimensions ||
        !ValidElementType(elementType)) {
        CreateError();
    }
    auto array = std::make_unique<TVarArray>();
    array->ElementType = elementType;
    for (std::size_t i = 0; i < bounds.size(); i += 2) {
        // high may be low - 1, which is an empty dimension, but no lower. The comparison is
        // widened so that low - 1 cannot overflow at the smallest int.
        if (static_cast<long long>(bounds[i + 1]) < static_cast<long long>(bounds[i]) - 1) {
            CreateError();
        }
        array->Bounds.emplace_back(bounds[i], bounds[i + 1]);
    }
    array->Elements.assign(static_cast<std::size_t>(ElementCount(array->Bounds)),
                           InitialElement(elementType));
    Variant result;
    result.m_type = static_cast<TVarType>(varArray | elementType);
    result.m_array = std::move(array);
    return result;
}

// Index 0 is the first value; no values give bounds (0, -1), an array with no elements. Storing
// through VarArrayPut also turns varString values into varOleStr.
Variant VarArrayOf(const std::vector<Variant>& values) {
    Variant result = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
    for (std::size_t i = 0; i < values.size(); ++i) {
        VarArrayPut(result, values[i], {static_cast<int>(i)});
    }
    return result;
}

int VarArrayDimCount(const Variant& array) {
    return array.ArrayData() == nullptr ? 0 : static_cast<int>(array.ArrayData()->Bounds.size());
}

int VarArrayLowBound(const Variant& array, int dim) {
    return DimensionOf(array, dim).first;
}

int VarArrayHighBound(const Variant& array, int dim) {
    return DimensionOf(array, dim).second;
}

Variant VarArrayGet(const Variant& array, const std::vector<int>& indices) {
    const TVarArray& a = ArrayOf(array);
    return a.Elements[a.Offset(indices)];
}

void VarArrayPut(Variant& array, const Variant& value, const std::vector<int>& indices) {
    TVarArray* a = array.ArrayData();
    if (a == nullptr) {
        NotArray();
    }
    // The index is checked before the value is converted, and the conversion finishes before the
    // assignment, so a failure of either leaves the old element in place.
    Variant& element = a->Elements[a->Offset(indices)];
    if (a->ElementType != varVariant) {
        element = VarAsType(value, a->ElementType);
    } else if (value.VarType() == varString) {
        element = VarAsType(value, varOleStr);
    } else {
        element = value;
    }
}

// Only the high bound of the last dimension changes. The new bounds and elements are built aside,
// so a refused size leaves the array as it was.
void VarArrayRedim(Variant& array, int highBound) {
    TVarArray* a = array.ArrayData();
    if (a == nullptr) {
        NotArray();
    }
    auto bounds = a->Bounds;
    if (static_cast<long long>(highBound) < static_cast<long long>(bounds.back().first) - 1) {
        CreateError();
    }
    bounds.back().second = highBound;
    std::vector<Variant> elements(static_cast<std::size_t>(ElementCount(bounds)),
                                  InitialElement(a->ElementType));
    // Rows of the last dimension keep their first min(old, new) elements.
    std::size_t oldRow =
        static_cast<std::size_t>(a->Bounds.back().second - a->Bounds.back().first + 1);
    std::size_t newRow = static_cast<std::size_t>(highBound - bounds.back().first + 1);
    std::size_t keep = std::min(oldRow, newRow);
    // The product of the other dimensions, got by division; an empty last dimension has no rows to
    // carry over.
    std::size_t rows = oldRow == 0 ? 0 : a->Elements.size() / oldRow;
    if (newRow == 0) {
        rows = 0;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < keep; ++k) {
            // Growing a 2 by 3 array to 2 by 4 moves old position 3, the start of the second row,
            // to position 4.
            elements[r * newRow + k] = std::move(a->Elements[r * oldRow + k]);
        }
    }
    a->Bounds = std::move(bounds);
    a->Elements = std::move(elements);
}
