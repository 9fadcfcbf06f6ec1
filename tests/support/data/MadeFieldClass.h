// Which field class a data set makes for a field type, for the tables of both data-set
// layers' tests.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>

#include "platform/data/DataSet.h"

// The (implementation's) name of the class of the field that `dataSet` makes for `type`;
// empty when it makes none. Compare with typeid(TStringField).name().
inline std::string MadeFieldClass(const TDataSet& dataSet, TFieldType type) {
    const TFieldClass make = dataSet.GetFieldClass(type);
    if (make == nullptr) {
        return std::string();
    }
    const std::unique_ptr<TField> field(make(nullptr));
    return typeid(*field).name();
}
