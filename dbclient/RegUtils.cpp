// Groups of values in the settings store.
#include "dbclient/RegUtils.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/SettingsStore.h"

namespace {

// Paths are the caller's from the root, whatever the cursor's position.
std::string Rooted(std::string_view keyPath) {
    return "\\" + std::string(keyPath);
}

// Currency as the registry keeps it: the 8 bytes of its count of 1/10000.
std::string CurrencyBytes(Currency value) {
    // The unsigned copy makes the right shifts fill with zeros for a negative amount too. Bytes
    // come out lowest first: 1.5 has a count of 15000 (0x3A98) and gives 98 3A and six zero bytes.
    std::uint64_t raw = static_cast<std::uint64_t>(value.Raw());
    std::string bytes(8, '\0');
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A kind without a case here writes nothing and raises nothing, so a value already stored under
// that name stays as it was.
void WriteValue(TRegistry& registry, const std::string& name, const Variant& value) {
    switch (value.VarType()) {
    case varSmallint:
    case varInteger:
        registry.WriteInteger(name, value.AsInteger());
        break;
    case varSingle:
    case varDouble:
    case varDate:
        registry.WriteFloat(name, value.AsDouble());
        break;
    case varCurrency:
        // Binary data is neither rdString nor rdInteger, so RegReadValues leaves both cells of a
        // currency value Empty.
        registry.WriteBinary(name, CurrencyBytes(value.AsCurrency()));
        break;
    case varBoolean:
        registry.WriteBool(name, value.AsBoolean());
        break;
    case varString:
    case varOleStr:
        registry.WriteString(name, value.AsString());
        break;
    default:
        break;
    }
}

} // namespace

void RegWriteValues(std::string_view keyPath, const std::vector<std::string>& names,
                    const std::vector<Variant>& values) {
    TRegistry registry;
    if (!registry.OpenKey(Rooted(keyPath), true)) {
        throw ERegistryException("Failed to create key " + std::string(keyPath));
    }
    std::size_t count = std::min(names.size(), values.size());
    // Values go out one at a time and nothing here undoes them: when a write throws, the pairs
    // before it are already stored.
    for (std::size_t i = 0; i < count; ++i) {
        WriteValue(registry, names[i], values[i]);
    }
    registry.CloseKey();
}

Variant RegReadValues(std::string_view keyPath, const std::vector<std::string>& names) {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(Rooted(keyPath))) {
        return false;
    }
    int count = static_cast<int>(names.size());
    // Bounds come in low, high pairs: three names give rows 0..1 and columns 0..2.
    Variant result = VarArrayCreate({0, 1, 0, count - 1}, varVariant);
    for (int i = 0; i < count; ++i) {
        const std::string& name = names[static_cast<std::size_t>(i)];
        // The try sits inside the loop so that a value that fails to read costs its own column and
        // the later names are still read.
        try {
            switch (registry.GetDataType(name)) {
            case TRegDataType::rdString: {
                std::string text = registry.ReadString(name);
                VarArrayPut(result, Variant(text), {0, i});
                // An empty string also gets False here, but its row 0 cell holds "", whereas a
                // failed read leaves that cell Empty.
                VarArrayPut(result, Variant(!text.empty()), {1, i});
                break;
            }
            case TRegDataType::rdInteger:
                VarArrayPut(result, Variant(registry.ReadInteger(name)), {0, i});
                VarArrayPut(result, Variant(true), {1, i});
                break;
            default:
                break;
            }
        } catch (const ERegistryException&) {
            VarArrayPut(result, Variant(false), {1, i});
        }
    }
    registry.CloseKey();
    return result;
}

Variant RegKeyNames(std::string_view keyPath) {
    TRegistry registry;
    if (!registry.OpenKeyReadOnly(Rooted(keyPath))) {
        return false;
    }
    TStringList names;
    registry.GetKeyNames(names);
    registry.CloseKey();
    if (names.Count() == 0) {
        return false;
    }
    std::vector<Variant> values;
    for (int i = 0; i < names.Count(); ++i) {
        values.emplace_back(names[i]);
    }
    return VarArrayOf(values);
}

std::string RegFindKeyByValue(std::string_view keyPath, std::string_view valueName,
                              std::string_view wanted) {
    TRegistry registry;
    // A missing key gives the same empty string as a search without a match.
    if (!registry.OpenKeyReadOnly(Rooted(keyPath))) {
        return {};
    }
    TStringList names;
    registry.GetKeyNames(names);
    for (int i = 0; i < names.Count(); ++i) {
        TRegistry key;
        // The type is checked before ReadString, so a value of another kind is passed over, as is
        // a sub-key that does not open. The comparison is case-sensitive.
        if (key.OpenKeyReadOnly(Rooted(keyPath) + "\\" + names[i]) &&
            key.GetDataType(valueName) == TRegDataType::rdString &&
            key.ReadString(valueName) == wanted) {
            return names[i];
        }
    }
    return {};
}
