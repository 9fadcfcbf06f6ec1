// The metadata cache file: writing and reading the table cache, and the load and save that
// TpDVXDatabase runs at connect and close.
//
// Layout (little-endian; a string is an Int32 byte count and the bytes, no terminator):
//   "DVX$MCF" (7 bytes), version Int32 = 3, table count Int32, then per table:
//   key, database name, table name (strings), format version, repository version
//   (Int32), primary key text (string, may be the deferred marker), column count Int32,
//   then per column: name (string); computed, usable-in-WHERE, default-is-empty-string,
//   repository, visible and triggered marks (one byte each, 0 or 1); display width
//   (Int32); default value, domain name, display label, edit format, display format
//   (strings); other info (Int32 length, then that many bytes: the lines joined by CR LF).
#include "dbclient/pDVXDataInfo.h"

#include <cstdint>
#include <string_view>

#include "platform/core/FileNameText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Streams.h"

namespace {

constexpr std::string_view kMagic = "DVX$MCF";
constexpr std::int32_t kVersion = 3;
// The least bytes a table and a column take in the file (every string empty): a count
// that promises more than the rest of the file holds is refused before anything is made.
constexpr std::size_t kMinTableSize = 7 * 4;
constexpr std::size_t kMinColumnSize = 4 + 6 + 4 + 5 * 4 + 4;

class TCacheWriter {
public:
    void Bytes(std::string_view bytes) { m_data.append(bytes); }
    void Int32(std::int32_t value) {
        auto bits = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) {
            m_data.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        }
    }
    void String(std::string_view text) {
        Int32(static_cast<std::int32_t>(text.size()));
        Bytes(text);
    }
    void Mark(bool value) { m_data.push_back(value ? '\1' : '\0'); }
    const std::string& Data() const { return m_data; }

private:
    std::string m_data;
};

// Reads the file's bytes; everything that would reach past their end raises EReadError.
class TCacheReader {
public:
    explicit TCacheReader(std::string_view data) : m_data(data) {}

    std::string_view Bytes(std::size_t count) {
        if (count > m_data.size() - m_position) {
            Fail();
        }
        std::string_view bytes = m_data.substr(m_position, count);
        m_position += count;
        return bytes;
    }
    std::int32_t Int32() {
        std::string_view bytes = Bytes(4);
        std::uint32_t bits = 0;
        for (int i = 3; i >= 0; --i) {
            bits = (bits << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
        }
        return static_cast<std::int32_t>(bits);
    }
    // A byte count or an item count: never negative, and never more items of at least
    // `itemSize` bytes than the rest of the file can hold.
    std::size_t Count(std::size_t itemSize) {
        std::int32_t count = Int32();
        if (count < 0 ||
            static_cast<std::size_t>(count) > (m_data.size() - m_position) / itemSize) {
            Fail();
        }
        return static_cast<std::size_t>(count);
    }
    std::string String() { return std::string(Bytes(Count(1))); }
    bool Mark() {
        char mark = Bytes(1)[0];
        if (mark != '\0' && mark != '\1') {
            Fail();
        }
        return mark == '\1';
    }

private:
    [[noreturn]] static void Fail() { throw EReadError("Stream read error"); }

    std::string_view m_data;
    std::size_t m_position = 0;
};

void WriteColumn(TCacheWriter& out, const std::string& name, const TpDVXFieldInfo& field) {
    out.String(name);
    out.Mark(field.Computed());
    out.Mark(field.UsableInWhere());
    out.Mark(field.DefaultIsEmptyString());
    out.Mark(field.InRepository());
    out.Mark(field.Visible());
    out.Mark(field.Triggered());
    out.Int32(field.DisplayWidth());
    out.String(field.DefaultValue());
    out.String(field.DomainName());
    out.String(field.DisplayLabel());
    out.String(field.EditFormat());
    out.String(field.DisplayFormat());
    std::string otherInfo;
    const TStringList& lines = field.OtherInfo();
    for (int i = 0; i < lines.Count(); ++i) {
        if (i > 0) {
            otherInfo += TStrings::kLineBreak;
        }
        otherInfo += lines[i];
    }
    out.String(otherInfo);
}

void ReadColumn(TCacheReader& in, TpDVXTableInfo& info) {
    TpDVXFieldInfo& field = info.AddField(in.String());
    field.SetComputed(in.Mark());
    field.SetUsableInWhere(in.Mark());
    field.SetDefaultIsEmptyString(in.Mark());
    field.SetInRepository(in.Mark());
    field.SetVisible(in.Mark());
    field.SetTriggered(in.Mark());
    field.SetDisplayWidth(in.Int32());
    field.SetDefaultValue(in.String());
    field.SetDomainName(in.String());
    field.SetDisplayLabel(in.String());
    field.SetEditFormat(in.String());
    field.SetDisplayFormat(in.String());
    field.OtherInfo().SetText(in.String());
}

struct TLoadedTable {
    std::string key;
    std::unique_ptr<TpDVXTableInfo> info;
};

// The tables of a cache file; none when the file is no cache file of this version.
std::vector<TLoadedTable> ReadCacheFile(std::string_view data) {
    TCacheReader in(data);
    std::vector<TLoadedTable> tables;
    if (in.Bytes(kMagic.size()) != kMagic || in.Int32() != kVersion) {
        return tables;
    }
    const std::size_t tableCount = in.Count(kMinTableSize);
    for (std::size_t t = 0; t < tableCount; ++t) {
        std::string key = in.String();
        std::string dbName = in.String();
        std::string tableName = in.String();
        auto info = std::make_unique<TpDVXTableInfo>(dbName, tableName);
        info->SetFormatVersion(in.Int32());
        info->SetRepositoryVersion(in.Int32());
        info->SetPrimaryKeyText(in.String());
        const std::size_t columnCount = in.Count(kMinColumnSize);
        for (std::size_t c = 0; c < columnCount; ++c) {
            ReadColumn(in, *info);
        }
        tables.push_back({std::move(key), std::move(info)});
    }
    return tables;
}

} // namespace

void TpDVXTableInfoCollect::SaveToFile(const std::string& fileName) {
    TCacheWriter out;
    out.Bytes(kMagic);
    out.Int32(kVersion);
    out.Int32(Count());
    for (int t = 0; t < Count(); ++t) {
        const TpDVXTableInfo& info = Items(t);
        out.String(Keys(t));
        out.String(info.DBName());
        out.String(info.TableName());
        out.Int32(info.FormatVersion());
        out.Int32(info.RepositoryVersion());
        out.String(info.PrimaryKeyText());
        out.Int32(info.FieldCount());
        for (int c = 0; c < info.FieldCount(); ++c) {
            WriteColumn(out, info.FieldNames(c), info.FieldInfos(c));
        }
    }
    try {
        WriteFileAtomically(AnsiToFileName(fileName), out.Data());
    } catch (const Exception&) {
        // The cache is a convenience: without its file the next session reads the server.
    }
}

void TpDVXTableInfoCollect::LoadFromFile(const std::string& fileName) {
    std::string data;
    if (!ReadFileBytes(AnsiToFileName(fileName), data)) {
        return;
    }
    std::vector<TLoadedTable> tables = ReadCacheFile(data);
    ClearCache();
    for (TLoadedTable& table : tables) {
        Add(table.key, std::move(table.info));
    }
}

void LoadSchemaCacheFile(TpDVXDatabase& database, const std::string& fileName) {
    TpDVXTableInfoCollect& collect = TableInfoCollect();
    try {
        collect.LoadFromFile(fileName);
    } catch (const Exception&) {
        // A damaged file is not used; saving below replaces it.
    }
    try {
        collect.ValidateCache(&database, database.OnAcceptCacheSchema);
    } catch (const Exception&) {
        // Unchecked infos must not be used; the server answers again when asked.
        collect.ClearCache();
        return;
    }
    collect.SaveToFile(fileName);
}

void SaveSchemaCacheFile(TpDVXDatabase&, const std::string& fileName) {
    if (!fileName.empty()) {
        TableInfoCollect().SaveToFile(fileName);
    }
}
