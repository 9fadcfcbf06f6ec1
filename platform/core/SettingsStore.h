// The per-user settings store that stands in for the registry under the current
// user: a tree of keys named by backslash paths ("Software\RUVU_Software\Aliases"),
// each holding typed values (strings, integers, binary data; Booleans as integers,
// floats as 8 bytes of binary data, as the platform's registry class keeps them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "platform/core/Strings.h"

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// A cursor on the store, rooted at the current user's key. Key paths that begin
// with "\" start at the root; others start at the open key (the root while none
// is open). Key and value names are compared without regard to case (Windows-1251
// folding) and keep the spelling they were created with; values and sub-keys are
// listed in the order they were created.
//
// The store is one file (SettingsStoreFile); every call reads it, and every change
// rewrites it atomically at once, under a lock shared by all TRegistry objects of
// the process and, through a lock file, of other processes. Strings are bytes
// (Windows-1251) and come back exactly as written.
//
// Errors: reading a missing or mistyped value (except ReadString of a missing one)
// and any failed write raise ERegistryException; a damaged store file raises it
// naming the file and line. OpenKey answers false instead of raising.
class TRegistry : public TObject {
public:
    TRegistry() = default;

    // Makes the key current, creating it (and the keys above it) when canCreate.
    // False, with the current key unchanged, when it is absent and not to be
    // created, or when creating it failed.
    bool OpenKey(std::string_view key, bool canCreate);
    // As OpenKey without creating; writes through this object then raise.
    bool OpenKeyReadOnly(std::string_view key);
    // Makes the root current again.
    void CloseKey();
    // The open key's path from the root as the callers spelled it, without a
    // leading "\"; "" for the root.
    std::string CurrentPath() const;

    bool KeyExists(std::string_view key) const;
    // Creates the key and the keys above it; true when it exists afterwards.
    bool CreateKey(std::string_view key);
    // Removes the key with everything below it; false when absent (or the root).
    bool DeleteKey(std::string_view key);
    bool HasSubKeys() const;
    // Clear `strings`, then list the open key's sub-keys / value names.
    void GetKeyNames(TStrings& strings) const;
    void GetValueNames(TStrings& strings) const;

    bool ValueExists(std::string_view name) const;
    // rdUnknown when the value is absent.
    TRegDataType GetDataType(std::string_view name) const;
    bool DeleteValue(std::string_view name);

    // "" when absent; raises when the value is not a string.
    std::string ReadString(std::string_view name) const;
    void WriteString(std::string_view name, std::string_view value);
    std::int32_t ReadInteger(std::string_view name) const;
    void WriteInteger(std::string_view name, std::int32_t value);
    // An integer value: non-zero is true.
    bool ReadBool(std::string_view name) const;
    void WriteBool(std::string_view name, bool value);
    double ReadFloat(std::string_view name) const;
    void WriteFloat(std::string_view name, double value);
    // The bytes of a binary value.
    std::string ReadBinary(std::string_view name) const;
    void WriteBinary(std::string_view name, std::string_view bytes);

private:
    std::vector<std::string> Resolve(std::string_view key) const;
    void SetValue(std::string_view name, TRegDataType type, std::string bytes,
                  std::int32_t integer);

    std::vector<std::string> m_path;
    bool m_readOnly = false;
};

// The store's file: $XDG_CONFIG_HOME/traffic/registry.ini, or
// ~/.config/traffic/registry.ini when that variable is unset. The folder is made
// (mode 0700) on the first write; the file is private to the user (0600).
std::string SettingsStoreFile();
// Redirects the store for the whole process (tests); "" restores the default.
void SetSettingsStoreFile(std::string fileName);
