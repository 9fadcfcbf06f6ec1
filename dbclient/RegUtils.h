// Reading and writing groups of values in the per-user settings store (TRegistry)
// under a key path such as "Software\RUVU_Software\Aliases\LOG".
//
// Paths start at the current user's root. Each call works on a TRegistry of its own;
// store errors other than those named below propagate as ERegistryException.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Variant.h"

// Opens the key (creating the keys of the path as needed) and writes each value under
// the name at the same position, by its kind: Smallint and Integer as integers, Single
// and Double as floats, Currency, Date, Boolean and strings as the registry keeps them;
// values of other kinds (Int64, Null, arrays ...) are skipped. Names and values pair up
// by position; the longer list's extra entries are ignored.
void RegWriteValues(std::string_view keyPath, const std::vector<std::string>& names,
                    const std::vector<Variant>& values);

// The Boolean False when the key does not exist (nothing is created). Otherwise a
// two-dimensional array [0..1, 0..names-1]: row 0 holds each value (a string value as
// String, an integer value as Integer), row 1 a Boolean that is True for a non-empty
// string or any integer and False when reading the value failed. For a value that is
// missing or of another kind both cells stay Empty.
Variant RegReadValues(std::string_view keyPath, const std::vector<std::string>& names);

// A one-dimensional array [0..n-1] of the names of the key's sub-keys, or the Boolean
// False when the key does not exist or has none.
Variant RegKeyNames(std::string_view keyPath);

// The name of the first sub-key of keyPath whose string value `valueName` equals
// `wanted` exactly; "" when none does.
std::string RegFindKeyByValue(std::string_view keyPath, std::string_view valueName,
                              std::string_view wanted);
