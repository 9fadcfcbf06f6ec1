// Loading shared libraries at run time by name and resolving their symbols.
#pragma once

#include <string>

using TLibHandle = void*;

// nullptr when the library cannot be loaded (see DynLibLastError for why).
TLibHandle LoadLibrary(const std::string& name);
// nullptr when the symbol is missing.
void* GetProcAddress(TLibHandle library, const char* name);
void FreeLibrary(TLibHandle library);
// The loader's text for the last failed load or lookup on this thread.
std::string DynLibLastError();
