// The function-library base, its registries, and the installed-function descriptions.
#include "report/QV_Class_Libraries.h"

#include <algorithm>

#include "platform/core/Exceptions.h"
#include "report/QV_Globals.h"

namespace {

// The list is created on first use, so libraries can be registered during static initialisation,
// whatever the order of the source files.
std::vector<std::unique_ptr<TqvFunctionLibrary>>& Libraries() {
    static std::vector<std::unique_ptr<TqvFunctionLibrary>> libraries;
    return libraries;
}

} // namespace

TqvFunctionLibrary::TqvFunctionLibrary() = default;

bool TqvFunctionLibrary::OnFunction(const std::string& name, const Variant& p1, const Variant& p2,
                                    const Variant& p3, Variant& val) {
    // The index found here is the function's number, so the order of FunctionList must match the
    // numbering in the library's DoFunction.
    int index = FunctionList.IndexOf(name);
    if (index < 0) {
        return false;
    }
    DoFunction(index, p1, p2, p3, val);
    return true;
}

void TqvFunctionLibrary::AddFunctionDesc(const std::string& name, const std::string& category,
                                         const std::string& description) {
    ::AddFunctionDesc(this, name, category, description);
}

void TqvInstalledFunctions::Add(TqvFunctionLibrary* library, const std::string& name,
                                const std::string& category, const std::string& description) {
    // The first library to record a name keeps it; a later description of the same name is
    // dropped, even from another library.
    if (category.empty() ||
        std::any_of(m_items.begin(), m_items.end(),
                    [&](const TqvFunctionDescription& d) { return d.Name == name; })) {
        return;
    }
    // This is the dynamic type at the time of the call. During construction that is the class
    // whose constructor is running, so descriptions should be added from the most derived one for
    // RemoveLibrary to match them.
    std::type_index libraryClass = library != nullptr ? typeid(*library) : typeid(void);
    m_items.push_back({library, libraryClass, name, category, description});
}

void TqvInstalledFunctions::RemoveLibrary(const TqvFunctionLibrary& library) {
    // Matching by class fits the registry, which holds at most one library of each class.
    std::type_index libraryClass = typeid(library);
    std::erase_if(m_items,
                  [&](const TqvFunctionDescription& d) { return d.LibraryClass == libraryClass; });
}

const std::vector<std::unique_ptr<TqvFunctionLibrary>>& FunctionLibraries() {
    return Libraries();
}

void RegisterFunctionLibrary(std::type_index libraryClass,
                             const std::function<std::unique_ptr<TqvFunctionLibrary>()>& create) {
    auto& libraries = Libraries();
    if (std::any_of(libraries.begin(), libraries.end(),
                    [&](const auto& l) { return std::type_index(typeid(*l)) == libraryClass; })) {
        return;
    }
    // The factory runs only when the class is new, and before the list is touched, so an exception
    // from it leaves the list unchanged.
    libraries.push_back(create());
}

void UnregisterFunctionLibrary(std::type_index libraryClass) {
    auto& libraries = Libraries();
    auto found = std::find_if(libraries.begin(), libraries.end(), [&](const auto& l) {
        return std::type_index(typeid(*l)) == libraryClass;
    });
    if (found == libraries.end()) {
        return;
    }
    // Done while the library is still alive, because RemoveLibrary reads its dynamic type.
    if (ReportEngineStarted() && Globals().InstalledFunctions) {
        Globals().InstalledFunctions->RemoveLibrary(**found);
    }
    // The library leaves the list before it is freed, so its destructor sees the rest.
    std::unique_ptr<TqvFunctionLibrary> library = std::move(*found);
    // Only the emptied slot is erased; the library itself is freed when the local pointer goes out
    // of scope.
    libraries.erase(found);
}

void AddFunctionDesc(TqvFunctionLibrary* library, const std::string& name,
                     const std::string& category, const std::string& description) {
    if (ReportEngineStarted() && Globals().InstalledFunctions) {
        Globals().InstalledFunctions->Add(library, name, category, description);
    }
}
