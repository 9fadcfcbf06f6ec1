// Variant-array walks: the index vector steps like an odometer over the bounds.
#include "dbclient/VariantRtn.h"

#include "platform/core/Exceptions.h"
#include "platform/core/VariantArray.h"

namespace {

// Moves `indices` to the next element; false after the last.
bool Step(std::vector<int>& indices, const std::vector<std::pair<int, int>>& bounds) {
    // The last index counts up first. With bounds (0,1) and (5,6) the vectors run 0,5 then 0,6
    // then 1,5 then 1,6. Testing dim before the decrement lets the unsigned counter reach 0 and
    // stop there.
    for (std::size_t dim = indices.size(); dim-- > 0;) {
        if (++indices[dim] <= bounds[dim].second) {
            return true;
        }
        // A dimension past its high bound returns to its low one and carries into the dimension
        // before it. When the first one overflows too, the loop runs out and the walk is over.
        indices[dim] = bounds[dim].first;
    }
    return false;
}

// Both walks handle one element before they first test for an end, so an array with an empty
// dimension, or with no dimensions, must be turned away here.
bool HasElements(const std::vector<std::pair<int, int>>& bounds) {
    for (const auto& [low, high] : bounds) {
        if (high < low) {
            return false;
        }
    }
    return !bounds.empty();
}

std::vector<int> LowBounds(const std::vector<std::pair<int, int>>& bounds) {
    std::vector<int> indices;
    indices.reserve(bounds.size());
    for (const auto& bound : bounds) {
        indices.push_back(bound.first);
    }
    return indices;
}

} // namespace

Variant CreateVarArray(const std::vector<std::pair<int, int>>& bounds, TVarType elementType) {
    std::vector<int> flat;
    // Each pair becomes two neighbouring entries: (0,1) and (5,6) give 0, 1, 5, 6.
    flat.reserve(bounds.size() * 2);
    for (const auto& [low, high] : bounds) {
        flat.push_back(low);
        flat.push_back(high);
    }
    return VarArrayCreate(flat, elementType);
}

void WalkForWrite(const Variant& array, const TVarArrayVisit& visit) {
    const TVarArray* data = array.ArrayData();
    if (data == nullptr || !HasElements(data->Bounds)) {
        return;
    }
    std::vector<int> indices = LowBounds(data->Bounds);
    // The offset advances once per step of the index vector, so the two agree only while Elements
    // is laid out with the last index varying fastest.
    std::size_t offset = 0;
    bool go = true;
    do {
        visit(data->Elements[offset++], indices, go);
    } while (go && Step(indices, data->Bounds));
}

void WalkForRead(Variant& array, const TVarArrayProduce& produce) {
    const TVarArray* data = array.ArrayData();
    if (data == nullptr) {
        throw EVariantError("Variant is not an array.");
    }
    if (!HasElements(data->Bounds)) {
        return;
    }
    // The loop writes to the array through VarArrayPut, so the walk steps over its own copy of the
    // bounds and does not depend on the data pointer afterwards.
    const std::vector<std::pair<int, int>> bounds = data->Bounds;
    std::vector<int> indices = LowBounds(bounds);
    bool go = true;
    do {
        Variant element;
        produce(element, indices, go);
        // The element is stored before go is looked at, so the one for which produce clears go
        // still reaches the array.
        VarArrayPut(array, element, indices);
    } while (go && Step(indices, bounds));
}

bool VarArraysEqual(const Variant& a, const Variant& b, int n) {
    // n is the last offset compared, not a count: n = 2 compares three elements, and n = 0
    // compares one.
    if (VarArrayDimCount(a) != 1 || VarArrayDimCount(b) != 1 || n < 0) {
        return false;
    }
    const int lowA = VarArrayLowBound(a, 1);
    const int lowB = VarArrayLowBound(b, 1);
    if (VarArrayHighBound(a, 1) - lowA < n || VarArrayHighBound(b, 1) - lowB < n) {
        return false;
    }
    for (int i = 0; i <= n; ++i) {
        try {
            // Elements are paired by their distance from each array's own low bound, so an array
            // over 0..2 can equal one over 1..3.
            if (!VarSameValue(VarArrayGet(a, {lowA + i}), VarArrayGet(b, {lowB + i}))) {
                return false;
            }
        } catch (const Exception&) {
            return false;
        }
    }
    return true;
}
