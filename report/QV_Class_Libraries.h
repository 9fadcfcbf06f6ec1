// Function libraries: the base class, the registry of libraries that the report's
// function resolution asks in turn, the registry of function descriptions, and the two
// libraries the engine registers (standard and database functions).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

// The arguments p1 to p3 of every call are the argument texts as the parser cut them,
// not their values; a library evaluates what it needs with the engine's parser.
class TqvFunctionLibrary : public TObject {
public:
    TqvFunctionLibrary();

    // When FunctionList holds the name (any letter case) calls DoFunction with its
    // index and returns true; otherwise returns false and leaves `val` alone.
    virtual bool OnFunction(const std::string& name, const Variant& p1, const Variant& p2,
                            const Variant& p3, Variant& val);
    // The function of number `index` in FunctionList.
    virtual void DoFunction(int index, const Variant& p1, const Variant& p2, const Variant& p3,
                            Variant& val) = 0;
    // Records a description for this library (see TqvInstalledFunctions::Add).
    void AddFunctionDesc(const std::string& name, const std::string& category,
                         const std::string& description);

    // The names of the functions; a function's number is its index.
    TStringList FunctionList;
};

// Function descriptions for a designer: what library offers which function.
struct TqvFunctionDescription {
    TqvFunctionLibrary* Library = nullptr;
    std::type_index LibraryClass = typeid(void);
    std::string Name;
    std::string Category;
    // "NAME(arguments)/explanation".
    std::string Description;
};

class TqvInstalledFunctions : public TObject {
public:
    // Nothing for an empty category or a name already recorded (exact comparison).
    void Add(TqvFunctionLibrary* library, const std::string& name, const std::string& category,
             const std::string& description);
    // Removes every record of a library of the same class.
    void RemoveLibrary(const TqvFunctionLibrary& library);

    const std::vector<TqvFunctionDescription>& Items() const { return m_items; }

private:
    std::vector<TqvFunctionDescription> m_items;
};

// The registered libraries, in registration order.
const std::vector<std::unique_ptr<TqvFunctionLibrary>>& FunctionLibraries();
// Creates and appends a library unless one of the same class is registered; the list
// grows as needed.
void RegisterFunctionLibrary(std::type_index libraryClass,
                             const std::function<std::unique_ptr<TqvFunctionLibrary>()>& create);
template <class T> void RegisterFunctionLibrary() {
    RegisterFunctionLibrary(typeid(T), [] { return std::make_unique<T>(); });
}
// Removes the descriptions of the library of that class, then frees it.
void UnregisterFunctionLibrary(std::type_index libraryClass);
template <class T> void UnregisterFunctionLibrary() {
    UnregisterFunctionLibrary(typeid(T));
}
// Adds a description to the engine's installed functions (nothing before the engine has
// started).
void AddFunctionDesc(TqvFunctionLibrary* library, const std::string& name,
                     const std::string& category, const std::string& description);

// Formatting, text, date, dialog and aggregate functions (numbered as listed). Every call
// starts with the result "0".
class TqvStdFunctionLibrary : public TqvFunctionLibrary {
public:
    TqvStdFunctionLibrary();
    void DoFunction(int index, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& val) override;
};

// FIELDISNULL(field name): whether a data-set field is null (True when no data set is
// found).
class TDatabaseFunctionLibrary : public TqvFunctionLibrary {
public:
    TDatabaseFunctionLibrary();
    void DoFunction(int index, const Variant& p1, const Variant& p2, const Variant& p3,
                    Variant& val) override;
};
