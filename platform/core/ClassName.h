// The class name of an object as its source spells it ("TqvPreviewForm"), for code
// that keys settings by class, as the platform's ClassName does.
#pragma once

#include <string>
#include <typeinfo>

// The readable name of a type (namespaces included, "ns::TName").
std::string DemangledTypeName(const std::type_info& type);

// The name of the object's dynamic class.
template <class T> std::string ClassNameOf(const T& object) {
    return DemangledTypeName(typeid(object));
}
