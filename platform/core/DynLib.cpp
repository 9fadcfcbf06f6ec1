/*
 * Wraps dlopen, dlsym and dlclose, copying the loader's message into a per-thread string on
 * failure, since reading dlerror also clears it.
 */
#include "platform/core/DynLib.h"

#include <dlfcn.h>

namespace {
thread_local std::string lastError;

void Remember() {
    const char* text = dlerror();
    lastError = text != nullptr ? text : "";
}
} // namespace

TLibHandle LoadLibrary(const std::string& name) {
    TLibHandle handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        Remember();
    }
    return handle;
}

void* GetProcAddress(TLibHandle library, const char* name) {
    // Drops any earlier error, so a symbol whose address is truly null leaves an empty text.
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) {
        Remember();
    }
    return symbol;
}

void FreeLibrary(TLibHandle library) {
    if (library != nullptr) {
        dlclose(library);
    }
}

std::string DynLibLastError() { return lastError; }
