// The storage of a variant array, for code that walks every element in order.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"

struct TVarArray {
    TVarType ElementType = varVariant;
    std::vector<std::pair<int, int>> Bounds; // (low, high) per dimension, first dimension first
    std::vector<Variant> Elements;           // row-major: the last index varies fastest

    // The position in Elements of one index per dimension; EVariantError "Variant array
    // index out of bounds." for a wrong count or an index outside its bounds.
    std::size_t Offset(const std::vector<int>& indices) const;
};
