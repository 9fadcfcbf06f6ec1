// Walks over every element of a multi-dimensional variant array in index order (the last
// index varying fastest), as the array columns read and write them.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"

// A variant array with one (low, high) pair per dimension; EVariantError "Unable to create
// variant array." when it cannot be made.
Variant CreateVarArray(const std::vector<std::pair<int, int>>& bounds, TVarType elementType);

// Called per element with the element's index vector (one index per dimension); clearing
// `go` ends the walk.
using TVarArrayVisit =
    std::function<void(const Variant& element, const std::vector<int>& indices, bool& go)>;
using TVarArrayProduce =
    std::function<void(Variant& element, const std::vector<int>& indices, bool& go)>;

// Hands every element of an array to `visit`; nothing for a value that is no array.
void WalkForWrite(const Variant& array, const TVarArrayVisit& visit);
// Lets `produce` make every element in turn and puts it into the array at its index (a
// typed array converts it). EVariantError "Variant is not an array." for a non-array.
void WalkForRead(Variant& array, const TVarArrayProduce& produce);

// True when the first n + 1 elements of two one-dimensional arrays are equal pairwise;
// false at the first difference, when either is too short or no array, or when an
// element cannot be compared.
bool VarArraysEqual(const Variant& a, const Variant& b, int n);
