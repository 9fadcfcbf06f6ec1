/*
 * Keeps a tree of keys with typed values in one text file and gives TRegistry its reads and writes
 * on it. A read parses the whole file into a fresh RegKey tree, looks the path up there and drops
 * the tree. A change goes through ModifyStore, which takes a process mutex and then a lock file,
 * loads the tree, lets a callback alter it and writes the file back if the callback answers true.
 * A TRegistry object holds just a path and a read-only flag, so what other objects or processes
 * change is seen at its next call. Reads take neither lock.
 */
#include "platform/core/SettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "platform/core/HexDigits.h"
#include "platform/core/SafeFile.h"

// The file, one section per key in creation order (the root's values come before
// the first section):
//   [Software\RUVU_Software\Aliases\main]
//   Database Name=str:/data/Traffic.fdb
//   Count=int:-5
//   Window=bin:0a00ff
// Names and strings are UTF-8 with "%XX" for the bytes that would break the
// line structure; the store converts from and to Windows-1251, which is lossless.

namespace {

// The type decides which field counts: bytes for strings and binary data, integer for integers.
// The other one stays empty or 0.
struct RegValue {
    std::string name;
    TRegDataType type = TRegDataType::rdUnknown;
    std::string bytes;
    std::int32_t integer = 0;
};

// A key owns its sub-keys through pointers, so a RegKey* stays valid while the list of its
// siblings grows. Values lie directly in their vector, so adding or erasing one can invalidate a
// RegValue* obtained earlier.
struct RegKey {
    std::string name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<RegKey>> keys;

    RegKey* Child(std::string_view childName) const {
        for (const auto& key : keys) {
            if (AnsiSameText(key->name, childName)) {
                return key.get();
            }
        }
        return nullptr;
    }
    RegValue* Value(std::string_view valueName) {
        for (RegValue& value : values) {
            if (AnsiSameText(value.name, valueName)) {
                return &value;
            }
        }
        return nullptr;
    }
};

using KeyPath = std::vector<std::string>;

// Appends to the list without clearing it, which lets Resolve extend the open key's path. Empty
// parts are dropped, so "\A\\B\" gives just A and B, and an empty path adds nothing.
void SplitPath(std::string_view path, KeyPath& into) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (end > start) {
            into.emplace_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
}

// An empty path answers the root itself; nullptr means that some part of the path is absent.
RegKey* FindKey(RegKey& root, const KeyPath& path) {
    RegKey* key = &root;
    for (const std::string& name : path) {
        key = key->Child(name);
        if (key == nullptr) {
            return nullptr;
        }
    }
    return key;
}

// Walks down the path and adds each missing part as the last sub-key of its parent. The flag is
// set to true when something was added but is not reset here, so callers start it at false.
RegKey& MakeKey(RegKey& root, const KeyPath& path, bool& created) {
    RegKey* key = &root;
    for (const std::string& name : path) {
        RegKey* child = key->Child(name);
        if (child == nullptr) {
            key->keys.push_back(std::make_unique<RegKey>());
            child = key->keys.back().get();
            child->name = name;
            created = true;
        }
        key = child;
    }
    return *key;
}

// Escapes the Windows-1251 bytes first and converts to UTF-8 afterwards, so "%XX" names a byte of
// the original encoding. The percent sign is escaped as well, or a literal "%41" would read back
// as "A". With "=" among the special characters "a=b" becomes "a%3Db".
std::string Escape(std::string_view bytes, std::string_view special) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // Without the unsigned type, bytes from 0x80 up could be negative, pass for control
        // characters and give a wrong index into the digit table.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || special.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return AnsiToUtf8(out);
}

// Undoes Escape in the reverse order: back to Windows-1251 first, then the "%XX" groups. On false
// the output may hold the part decoded so far, so callers must not use it.
bool Unescape(std::string_view utf8, std::string& out) {
    std::string ansi = Utf8ToAnsi(utf8);
    out.clear();
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        if (ansi[i] != '%') {
            out += ansi[i];
            continue;
        }
        // Two more characters must follow the percent sign: in "%4" the index is 0 and the size 2,
        // so the text is refused, while "%41" has size 3 and goes on.
        if (i + 2 >= ansi.size()) {
            return false;
        }
        const int byte = HexByteValue(ansi[i + 1], ansi[i + 2]);
        if (byte < 0) {
            return false;
        }
        out += static_cast<char>(byte);
        i += 2;
    }
    return true;
}

// Takes digits in pairs, so an odd count is refused. Empty text is valid and gives an empty binary
// value.
bool ParseHex(std::string_view text, std::string& out) {
    if (text.size() % 2 != 0) {
        return false;
    }
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int byte = HexByteValue(text[i], text[i + 1]);
        if (byte < 0) {
            return false;
        }
        out += static_cast<char>(byte);
    }
    return true;
}

bool ParseInt32(std::string_view text, std::int32_t& out) {
    std::string copy(text);
    // strtoll would skip leading blanks and accept a plus sign; this test refuses both. What it
    // lets through by mistake, such as "5-3" or a lone "-", is caught below because the conversion
    // stops before the end of the text.
    if (copy.empty() || copy.find_first_not_of("-0123456789") != std::string::npos) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// Characters with a meaning in a section line: the brackets enclose the path and the backslash
// separates its parts.
constexpr std::string_view kKeySpecial = "[]\\";
// In a value line "=" ends the name, while "[" or ";" at its start would make the line read as a
// section or a comment.
constexpr std::string_view kNameSpecial = "=[];";

// Writes a key's own values before its sub-keys, since Parse gives each value line to the section
// last opened. A key without values still gets its section line, so empty keys survive a rewrite.
std::string Serialize(const RegKey& root) {
    std::string text = "; Per-user settings of the traffic log analyser, written by the program.\n";
    // The lambda calls itself through this std::function, so it needs a name with a declared type.
    // The path it receives is already escaped.
    std::function<void(const RegKey&, const std::string&)> write = [&](const RegKey& key,
                                                                       const std::string& path) {
        // The root has no section line; Parse starts with the root as the current key, so the
        // values before the first section are its own.
        if (!path.empty()) {
            text += "[" + path + "]\n";
        }
        for (const RegValue& value : key.values) {
            text += Escape(value.name, kNameSpecial) + "=";
            static constexpr char kHex[] = "0123456789abcdef";
            switch (value.type) {
            case TRegDataType::rdString:
                text += "str:" + Escape(value.bytes, {});
                break;
            case TRegDataType::rdInteger:
                text += "int:" + std::to_string(value.integer);
                break;
            default:
                text += "bin:";
                for (char c : value.bytes) {
                    text += kHex[static_cast<unsigned char>(c) >> 4];
                    text += kHex[static_cast<unsigned char>(c) & 15];
                }
                break;
            }
            text += '\n';
        }
        for (const auto& child : key.keys) {
            write(*child, (path.empty() ? "" : path + "\\") + Escape(child->name, kKeySpecial));
        }
    };
    write(root, "");
    return text;
}

[[noreturn]] void Damaged(const std::string& fileName, std::size_t line) {
    throw ERegistryException("The settings store \"" + fileName + "\" is damaged at line " +
                             std::to_string(line));
}

// Builds the tree line by line and refuses the whole text at the first line it cannot read. In
// ModifyStore that exception comes before the write, so a damaged file is left as it is instead of
// being replaced by the part that could be read.
std::unique_ptr<RegKey> Parse(const std::string& fileName, std::string_view text) {
    auto root = std::make_unique<RegKey>();
    RegKey* current = root.get();
    std::size_t lineNo = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Accepts a file whose lines end in CR LF.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            // A lone "[" fails here too, as its last character is not "]". The length below is
            // therefore at least 2 and the subtraction cannot wrap.
            if (line.back() != ']') {
                Damaged(fileName, lineNo);
            }
            KeyPath encoded;
            // The path is split before its parts are decoded, so a backslash stored as "%5C" stays
            // inside its name and does not act as a separator.
            SplitPath(line.substr(1, line.size() - 2), encoded);
            KeyPath path;
            for (const std::string& part : encoded) {
                path.emplace_back();
                if (!Unescape(part, path.back())) {
                    Damaged(fileName, lineNo);
                }
            }
            bool created = false;
            // A section that appears twice continues the same key, as MakeKey finds the existing
            // one; whether it was created does not matter here.
            current = &MakeKey(*root, path, created);
            continue;
        }
        std::size_t eq = line.find('=');
        // The colon is looked for after the "=", so a name may hold a colon and the data may hold
        // both characters. Without "=" the colon counts as missing too, and one test covers both
        // cases. In "Count=int:-5" they are at 5 and 9, which gives the type "int" and the data
        // "-5".
        std::size_t colon = eq == std::string_view::npos ? eq : line.find(':', eq);
        if (colon == std::string_view::npos) {
            Damaged(fileName, lineNo);
        }
        RegValue value;
        std::string_view type = line.substr(eq + 1, colon - eq - 1);
        std::string_view data = line.substr(colon + 1);
        bool ok = Unescape(line.substr(0, eq), value.name);
        if (type == "str") {
            value.type = TRegDataType::rdString;
            ok = ok && Unescape(data, value.bytes);
        } else if (type == "int") {
            value.type = TRegDataType::rdInteger;
            ok = ok && ParseInt32(data, value.integer);
        } else if (type == "bin") {
            value.type = TRegDataType::rdBinary;
            ok = ok && ParseHex(data, value.bytes);
        } else {
            ok = false;
        }
        // A name that occurs twice in a key, also in different case, counts as damage, because a
        // lookup could reach just the first of them.
        if (!ok || current->Value(value.name) != nullptr) {
            Damaged(fileName, lineNo);
        }
        current->values.push_back(std::move(value));
    }
    return root;
}

// Held by ModifyStore for the whole sequence of load, change and write, so that no thread of the
// process overwrites another's change.
std::mutex& StoreMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guards just the redirected file name. It is separate from StoreMutex, so asking for the name
// does not wait for a write in progress.
std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty means no redirection. Read and assign it only while holding OverrideMutex.
std::string& StoreOverride() {
    static std::string name;
    return name;
}

// When ReadFileBytes answers false the store counts as empty, so a first use finds a root without
// keys. A system error is turned into ERegistryException here, which is what OpenKey catches.
std::unique_ptr<RegKey> LoadStore(const std::string& fileName) {
    std::string text;
    try {
        if (!ReadFileBytes(fileName, text)) {
            return std::make_unique<RegKey>();
        }
    } catch (const EOSError& e) {
        throw ERegistryException(e.Message());
    }
    return Parse(fileName, text);
}

// Holds the store's lock file while the store is read, changed and written back.
class StoreLock {
public:
    // Locks a file of its own next to the store, as the store itself need not exist before the
    // first write. The folder is made first because open does not create folders. The lock file is
    // left in place afterwards: if it were removed, two processes could each hold a lock on a
    // different file of the same name.
    explicit StoreLock(const std::string& fileName) {
        const std::string dir = ExtractFilePath(fileName);
        if (!dir.empty()) {
            ForceDirectories(dir, 0700);
        }
        std::string lockName = fileName + ".lock";
        // O_CLOEXEC keeps a program started through exec from inheriting the descriptor and, with
        // it, the lock.
        m_fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            throw EOSError("Cannot create file \"" + lockName + "\"", errno);
        }
        // Waits without a time limit until the other holder lets go; a signal that interrupts the
        // wait just starts it again.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                // The error code is kept first because close may change errno. The descriptor is
                // closed by hand since the destructor does not run when the constructor throws.
                int code = errno;
                ::close(m_fd);
                throw EOSError("Cannot lock file \"" + lockName + "\"", code);
            }
        }
    }
    // A copy would close the same descriptor a second time.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    // Closing the descriptor also gives up the lock.
    ~StoreLock() { ::close(m_fd); }

private:
    int m_fd = -1;
};

// Reads the store, lets `change` alter it and writes it back when `change` says
// it changed something. EOSError becomes ERegistryException with `what` in front.
void ModifyStore(const std::string& what, const std::function<bool(RegKey&)>& change) {
    std::string fileName = SettingsStoreFile();
    // Stays held while the callback runs, and the mutex is not recursive, so a callback must not
    // call anything that ends in ModifyStore again.
    std::lock_guard processLock(StoreMutex());
    try {
        StoreLock fileLock(fileName);
        std::unique_ptr<RegKey> root = LoadStore(fileName);
        // When the callback answers false or throws, nothing is written and the file keeps its
        // content.
        if (change(*root)) {
            WriteFileAtomically(fileName, Serialize(*root), 0600);
        }
    } catch (const EOSError& e) {
        throw ERegistryException(what + ": " + e.Message());
    }
}

std::string HomeConfigDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute path is accepted; an empty or relative one falls through to the home
    // folder.
    if (xdg != nullptr && xdg[0] == '/') {
        return xdg;
    }
    const char* home = std::getenv("HOME");
    // Without a usable HOME the folder comes from the user's entry in the password database.
    if (home == nullptr || home[0] == '\0') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry != nullptr ? entry->pw_dir : "";
    }
    return std::string(home) + "/.config";
}

[[noreturn]] void ReadFailed(std::string_view name) {
    throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
}

[[noreturn]] void WrongType(std::string_view name) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

// The value in the key at `path` of a freshly read store, or nullptr.
struct ReadValue {
    // Owns the tree that the value pointer points into, so the pointer is good only as long as
    // this object lives. Moving the object is fine, as the tree itself stays where it is.
    std::unique_ptr<RegKey> root;
    RegValue* value = nullptr;
};

// A missing key and a missing value give the same nullptr, so the callers cannot tell them apart.
ReadValue LoadValue(const KeyPath& path, std::string_view name) {
    ReadValue result{LoadStore(SettingsStoreFile()), nullptr};
    RegKey* key = FindKey(*result.root, path);
    result.value = key != nullptr ? key->Value(name) : nullptr;
    return result;
}

} // namespace

// With "A\B" open, "C" resolves to A, B, C, while "\C" resolves to C alone and "" to the open key
// itself.
std::vector<std::string> TRegistry::Resolve(std::string_view key) const {
    KeyPath path;
    if (key.empty() || key[0] != '\\') {
        path = m_path;
    }
    SplitPath(key, path);
    return path;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
    KeyPath path = Resolve(key);
    try {
        if (canCreate) {
            ModifyStore("Failed to create key " + std::string(key), [&](RegKey& root) {
                bool created = false;
                MakeKey(root, path, created);
                // An existing key answers false here, so opening it does not rewrite the file.
                return created;
            });
        } else if (FindKey(*LoadStore(SettingsStoreFile()), path) == nullptr) {
            return false;
        }
    } catch (const ERegistryException&) {
        return false;
    }
    // Reached only on success, so a failure keeps both the old path and the old mode. Success
    // makes the object writable again, also after OpenKeyReadOnly.
    m_path = std::move(path);
    m_readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
    bool opened = OpenKey(key, false);
    if (opened) {
        // Must come after OpenKey, which clears the flag.
        m_readOnly = true;
    }
    return opened;
}

void TRegistry::CloseKey() {
    m_path.clear();
    m_readOnly = false;
}

std::string TRegistry::CurrentPath() const {
    std::string result;
    for (const std::string& name : m_path) {
        result += (result.empty() ? "" : "\\") + name;
    }
    return result;
}

// Unlike OpenKey this lets the exception of a damaged or unreadable store through instead of
// answering false.
bool TRegistry::KeyExists(std::string_view key) const {
    return FindKey(*LoadStore(SettingsStoreFile()), Resolve(key)) != nullptr;
}

// Leaves the open key as it is. Failure shows as an exception and not as a false result.
bool TRegistry::CreateKey(std::string_view key) {
    KeyPath path = Resolve(key);
    ModifyStore("Failed to create key " + std::string(key), [&](RegKey& root) {
        bool created = false;
        MakeKey(root, path, created);
        return created;
    });
    return true;
}

bool TRegistry::DeleteKey(std::string_view key) {
    KeyPath path = Resolve(key);
    if (path.empty()) {
        return false;
    }
    bool deleted = false;
    ModifyStore("Failed to delete key " + std::string(key), [&](RegKey& root) {
        std::string name = path.back();
        // Cuts the last name off, so "A\B" looks for A and then removes B from it. This alters the
        // captured path, which works because ModifyStore calls the callback at most once.
        path.pop_back();
        RegKey* parent = FindKey(root, path);
        if (parent == nullptr) {
            return false;
        }
        auto& keys = parent->keys;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (AnsiSameText((*it)->name, name)) {
                // Erasing the pointer frees the whole branch below it. The loop must stop here,
                // since the iterator is no longer valid.
                keys.erase(it);
                deleted = true;
                break;
            }
        }
        return deleted;
    });
    return deleted;
}

bool TRegistry::HasSubKeys() const {
    std::unique_ptr<RegKey> root = LoadStore(SettingsStoreFile());
    RegKey* key = FindKey(*root, m_path);
    return key != nullptr && !key->keys.empty();
}

void TRegistry::GetKeyNames(TStrings& strings) const {
    // Loaded before the list is touched: if the store cannot be read, the exception leaves the
    // caller's strings unchanged and no update open.
    std::unique_ptr<RegKey> root = LoadStore(SettingsStoreFile());
    strings.BeginUpdate();
    strings.Clear();
    if (RegKey* key = FindKey(*root, m_path)) {
        for (const auto& child : key->keys) {
            strings.Add(child->name);
        }
    }
    strings.EndUpdate();
}

void TRegistry::GetValueNames(TStrings& strings) const {
    std::unique_ptr<RegKey> root = LoadStore(SettingsStoreFile());
    strings.BeginUpdate();
    strings.Clear();
    // If the open key has been deleted meanwhile, the list just ends up empty.
    if (RegKey* key = FindKey(*root, m_path)) {
        for (const RegValue& value : key->values) {
            strings.Add(value.name);
        }
    }
    strings.EndUpdate();
}

bool TRegistry::ValueExists(std::string_view name) const {
    return LoadValue(m_path, name).value != nullptr;
}

TRegDataType TRegistry::GetDataType(std::string_view name) const {
    ReadValue found = LoadValue(m_path, name);
    return found.value != nullptr ? found.value->type : TRegDataType::rdUnknown;
}

bool TRegistry::DeleteValue(std::string_view name) {
    if (m_readOnly) {
        throw ERegistryException("Failed to delete value '" + std::string(name) + "'");
    }
    bool deleted = false;
    ModifyStore("Failed to delete value '" + std::string(name) + "'", [&](RegKey& root) {
        RegKey* key = FindKey(root, m_path);
        if (key == nullptr) {
            return false;
        }
        // The name is unique within its key, so the search ends at the first match; the iterator
        // could not be used after the erase anyway.
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (AnsiSameText(it->name, name)) {
                key->values.erase(it);
                deleted = true;
                break;
            }
        }
        return deleted;
    });
    return deleted;
}

std::string TRegistry::ReadString(std::string_view name) const {
    ReadValue found = LoadValue(m_path, name);
    // A missing value looks the same as a stored empty string; ValueExists tells them apart.
    if (found.value == nullptr) {
        return {};
    }
    if (found.value->type != TRegDataType::rdString) {
        WrongType(name);
    }
    return found.value->bytes;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) const {
    ReadValue found = LoadValue(m_path, name);
    // ReadFailed does not return, so the pointer is valid below.
    if (found.value == nullptr) {
        ReadFailed(name);
    }
    if (found.value->type != TRegDataType::rdInteger) {
        WrongType(name);
    }
    return found.value->integer;
}

bool TRegistry::ReadBool(std::string_view name) const {
    return ReadInteger(name) != 0;
}

double TRegistry::ReadFloat(std::string_view name) const {
    std::string bytes = ReadBinary(name);
    double value = 0;
    // Nothing marks a binary value as a float, so the size is the one check: any binary value of
    // this length is read as a double.
    if (bytes.size() != sizeof value) {
        WrongType(name);
    }
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

std::string TRegistry::ReadBinary(std::string_view name) const {
    ReadValue found = LoadValue(m_path, name);
    if (found.value == nullptr) {
        ReadFailed(name);
    }
    if (found.value->type != TRegDataType::rdBinary) {
        WrongType(name);
    }
    return found.value->bytes;
}

// All typed writers end here. An existing value is overwritten even if it had another type, and it
// keeps its place in the list and the spelling of its name.
void TRegistry::SetValue(std::string_view name, TRegDataType type, std::string bytes,
                         std::int32_t integer) {
    std::string what = "Failed to set data for '" + std::string(name) + "'";
    if (m_readOnly) {
        throw ERegistryException(what);
    }
    ModifyStore(what, [&](RegKey& root) {
        // The open key may have been deleted through another object meanwhile;
        // the platform refuses to write then rather than bring it back.
        RegKey* key = FindKey(root, m_path);
        if (key == nullptr) {
            // Thrown before anything is written, so the file stays unchanged, and both locks are
            // released as the exception passes through ModifyStore.
            throw ERegistryException(what);
        }
        RegValue* value = key->Value(name);
        if (value == nullptr) {
            key->values.emplace_back();
            // The pointer is taken after the value was added, because adding may move the vector's
            // elements.
            value = &key->values.back();
            value->name = std::string(name);
        }
        value->type = type;
        // Both payload fields are assigned, so nothing of an earlier type stays behind. The bytes
        // can be moved since the callback runs once.
        value->bytes = std::move(bytes);
        value->integer = integer;
        return true;
    });
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
    SetValue(name, TRegDataType::rdString, std::string(value), 0);
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
    SetValue(name, TRegDataType::rdInteger, {}, value);
}

void TRegistry::WriteBool(std::string_view name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}

// Stores the bytes of the double in the machine's own order: on a little-endian machine 1.0 is
// written to the file as bin:000000000000f03f.
void TRegistry::WriteFloat(std::string_view name, double value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    SetValue(name, TRegDataType::rdBinary, std::move(bytes), 0);
}

void TRegistry::WriteBinary(std::string_view name, std::string_view bytes) {
    SetValue(name, TRegDataType::rdBinary, std::string(bytes), 0);
}

std::string SettingsStoreFile() {
    {
        // The name is copied into the result while the lock is held. The block ends the lock
        // before the environment is read, which happens anew at each call.
        std::lock_guard lock(OverrideMutex());
        if (!StoreOverride().empty()) {
            return StoreOverride();
        }
    }
    return HomeConfigDir() + "/traffic/registry.ini";
}

// Applies from the next call that asks for the file name; a change already under way in
// ModifyStore finishes on the file it started with.
void SetSettingsStoreFile(std::string fileName) {
    std::lock_guard lock(OverrideMutex());
    StoreOverride() = std::move(fileName);
}
