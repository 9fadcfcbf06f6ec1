// TDVXXSQLDA: the descriptor, its entries, their names and the buffers sized after a
// describe.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"

namespace {

// The client library's names are at most 31 characters (the 32nd byte is its NUL).
constexpr std::size_t kMaxNameLength = 32;

} // namespace

// Keeps a statement's parameters or columns as entry objects laid over one growing XSQLDA block,
// each entry pointing at its own record there. SetCount comes first: it sizes the block and
// forgets all names. After it AddName registers names, and Initialize, run once the server has
// described the records, names the columns and gives the entries buffers. Lookups go through a
// cache, then the list's own names, then, for the statement's user list, its working list. The
// block comes from realloc, so it has to be released with free, not delete.
void TDVXXSQLDA::DescriptorDeleter::operator()(XSQLDA* descriptor) const {
    std::free(descriptor);
}

TDVXXSQLDA::TDVXXSQLDA(TDVXQuery* query, bool isParams) : m_query(query), m_isParams(isParams) {}

TDVXXSQLDA::~TDVXXSQLDA() = default;

void TDVXXSQLDA::SetCount(int count) {
    // Runs over every allocated entry, not just the first m_count: a spare entry may come back
    // into use and must not carry an index into the cleared m_equalGroups.
    for (int i = 0; i < m_size; ++i) {
        m_vars[static_cast<std::size_t>(i)]->m_equalGroup = -1;
    }
    m_names.clear();
    m_equalGroups.clear();
    m_equalNames.clear();
    m_nameCache.clear();
    m_count = count;
    if (m_size < count) {
        std::size_t oldLength = m_size > 0 ? XSQLDALength(m_size) : 0;
        std::size_t newLength = XSQLDALength(count);
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // alive, and m_descriptor must go on owning it when bad_alloc is thrown.
        void* grown = std::realloc(m_descriptor.get(), newLength);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        (void)m_descriptor.release();
        // The old pointer was released without freeing, since a successful realloc has already
        // disposed of that block; a plain reset would free it twice.
        m_descriptor.reset(static_cast<XSQLDA*>(grown));
        // Only the new tail is cleared, so existing records survive. Growing from 2 to 5 zeroes
        // the last three records; with no earlier block the header is zeroed too. A zero sqltype
        // is what marks a new variable as having no type yet.
        std::memset(static_cast<char*>(grown) + oldLength, 0, newLength - oldLength);
        m_descriptor->version = SQLDA_VERSION1;
        m_vars.reserve(static_cast<std::size_t>(count));
        for (int i = m_size; i < count; ++i) {
            m_vars.push_back(std::make_unique<TDVXXSQLVAR>(this, m_query));
        }
        // The records may have moved; their sqldata/sqlind moved with them.
        for (int i = 0; i < count; ++i) {
            m_vars[static_cast<std::size_t>(i)]->m_data = &m_descriptor->sqlvar[i];
        }
        m_size = count;
    }
    // Spare records stay hidden from the client library because both counters take count, not
    // m_size. With nothing ever allocated there is no descriptor to write to.
    if (m_size > 0) {
        m_descriptor->sqln = static_cast<ISC_SHORT>(count);
        m_descriptor->sqld = static_cast<ISC_SHORT>(count);
    }
}

TDVXXSQLVAR& TDVXXSQLDA::Vars(int index) const {
    // Checked against m_count, so entries kept only for reuse cannot be reached.
    if (index < 0 || index >= m_count) {
        RaiseClientError(23);
    }
    return *m_vars[static_cast<std::size_t>(index)];
}

std::string TDVXXSQLDA::FoldForStore(const std::string& name) const {
    TDVXDatabase* database = m_query != nullptr ? m_query->Database() : nullptr;
    if (database == nullptr || database->SQLDialect() == 1) {
        return AnsiUpperCase(name);
    }
    // In dialect 3 only plain parameter names can be upper-cased; a column "Total" is stored as
    // "Total", though its map key is still "TOTAL".
    if (m_isParams && database->UpperOldNames() && !HasSpecialChars(name)) {
        return AnsiUpperCase(name);
    }
    return name;
}

std::string TDVXXSQLDA::FoldForLookup(std::string_view name) const {
    TDVXDatabase* database = m_query != nullptr ? m_query->Database() : nullptr;
    if (database == nullptr || database->SQLDialect() == 1) {
        // FindOwn upper-cases whatever comes back, so the trimming here is what really sets
        // dialect 1 apart: " id " finds ID there, while dialect 3 looks for the blanks too.
        return AnsiUpperCase(Trim(name));
    }
    if (!database->UpperOldNames() || HasSpecialChars(name)) {
        return std::string(name);
    }
    return AnsiUpperCase(name);
}

void TDVXXSQLDA::AddName(const std::string& name, int index) {
    std::string folded = FoldForStore(name);
    // Names are compared without regard to letter case: the maps hold upper-cased keys.
    std::string key = AnsiUpperCase(folded);
    TDVXXSQLVAR& entry = *m_vars.at(static_cast<std::size_t>(index));
    if (m_isParams) {
        // The group test has to come before the m_names test, because a grouped name is in both
        // maps. For ID at 0, 2 and 5, index 2 creates group {0, 2} and index 5 extends it to {0,
        // 2, 5}; the other order would start a second group at 5.
        if (auto group = m_equalNames.find(key); group != m_equalNames.end()) {
            m_equalGroups[static_cast<std::size_t>(group->second)].push_back(index);
            entry.m_equalGroup = group->second;
        } else if (auto existing = m_names.find(key); existing != m_names.end()) {
            int groupIndex = static_cast<int>(m_equalGroups.size());
            m_equalGroups.push_back({existing->second, index});
            m_equalNames.emplace(key, groupIndex);
            m_vars[static_cast<std::size_t>(existing->second)]->m_equalGroup = groupIndex;
            entry.m_equalGroup = groupIndex;
        }
    }
    m_names[key] = index; // the most recently added entry answers the name
    entry.m_name = std::move(folded);
    entry.m_index = index;
}

bool TDVXXSQLDA::IsUserList() const {
    // Recognised by identity with the statement's m_params, so the working list answers false and
    // a lookup handed on to it goes no further.
    return m_query != nullptr && m_query->m_params.get() == this;
}

TDVXXSQLVAR* TDVXXSQLDA::FindOwn(std::string_view name) {
    auto found = m_names.find(AnsiUpperCase(FoldForLookup(name)));
    return found != m_names.end() ? m_vars[static_cast<std::size_t>(found->second)].get() : nullptr;
}

TDVXXSQLVAR* TDVXXSQLDA::FindByName(std::string_view name) {
    return Lookup(name, true);
}

TDVXXSQLVAR* TDVXXSQLDA::Lookup(std::string_view name, bool allowRebuild) {
    std::string asked = AnsiUpperCase(name);
    // The cache is keyed by the name as asked, upper-cased but not trimmed, and holds only this
    // list's own entries. Its pointers survive growth because entries are allocated one by one;
    // SetCount empties it because the names go.
    if (auto cached = m_nameCache.find(asked); cached != m_nameCache.end()) {
        return cached->second;
    }
    if (TDVXXSQLVAR* own = FindOwn(name)) {
        m_nameCache.emplace(std::move(asked), own);
        return own;
    }
    if (!IsUserList()) {
        return nullptr;
    }
    // A changed macro may bring in other parameters, so the text is expanded before the working
    // list is searched.
    if (allowRebuild && m_query->m_macrosChanged) {
        m_query->RebuildExecSQL();
    }
    // Not cached: the working list is rebuilt with every expansion.
    return m_query->m_workingParams->Lookup(name, false);
}

void TDVXXSQLDA::ClearValues() {
    for (int i = 0; i < m_count; ++i) {
        TDVXXSQLVAR& entry = *m_vars[static_cast<std::size_t>(i)];
        // Read beforehand because SetIsNull(true) switches the nullable bit on; it is put back
        // afterwards.
        bool nullable = entry.IsNullable();
        entry.SetIsNull(true);
        entry.SetIsNullable(nullable);
    }
}

void TDVXXSQLDA::ClearModified() {
    for (int i = 0; i < m_count; ++i) {
        m_vars[static_cast<std::size_t>(i)]->m_modified = false;
    }
}

void TDVXXSQLDA::Initialize() {
    // Fixed before the loop, since AddName fills m_names during it. Lists already named, such as
    // scanned parameters, keep their names and only get types and buffers.
    const bool naming = m_names.empty();
    for (int i = 0; i < m_count; ++i) {
        TDVXXSQLVAR& entry = *m_vars[static_cast<std::size_t>(i)];
        XSQLVAR& record = *entry.m_data;
        entry.m_describedType = static_cast<short>(record.sqltype & ~1);
        if (naming) {
            auto aliasLength = static_cast<std::size_t>(
                std::clamp<int>(record.aliasname_length, 0, static_cast<int>(kMaxNameLength)));
            std::string alias(record.aliasname, aliasLength);
            // Unnamed expressions become F_1, F_2, ...; a repeated name gets 2, 3, ...
            if (alias.empty()) {
                alias = "F_";
            }
            int number = 1;
            std::string candidate = aliasLength == 0 ? alias + "1" : alias;
            // FindOwn ignores case, so "Id" after "ID" counts as a repeat and becomes "Id2". A
            // second unnamed column finds F_1 taken and becomes F_2. Suffixed names are cut to 31
            // characters: a 31-character alias keeps 30 and gets "2".
            while (FindOwn(candidate) != nullptr) {
                std::string digits = std::to_string(++number);
                candidate = alias.size() + digits.size() >= kMaxNameLength
                                ? alias.substr(0, kMaxNameLength - 1 - digits.size()) + digits
                                : alias + digits;
            }
            // The final name goes back into the record as well, with the rest of the field zeroed
            // so that no tail of a longer alias remains.
            std::memset(record.aliasname, 0, sizeof record.aliasname);
            std::memcpy(record.aliasname, candidate.data(), candidate.size());
            record.aliasname_length = static_cast<ISC_SHORT>(candidate.size());
            AddName(candidate, i);
        }
        std::size_t size = 0;
        switch (entry.m_describedType) {
        case SQL_VARYING:
            // VARYING data starts with a two-byte length that sqllen leaves out: a sqllen of 10
            // needs 12 bytes.
            size = static_cast<std::size_t>(record.sqllen) + 2;
            break;
        case SQL_TEXT:
        case SQL_NULL:
            size = static_cast<std::size_t>(std::max<int>(record.sqllen, 1));
            break;
        case SQL_BLOB:
        case SQL_DOUBLE:
        case SQL_FLOAT:
        case SQL_LONG:
        case SQL_SHORT:
        case SQL_TIMESTAMP:
        case SQL_D_FLOAT:
        case SQL_ARRAY:
        case SQL_QUAD:
        case SQL_TYPE_TIME:
        case SQL_TYPE_DATE:
        case SQL_INT64:
        case SQL_IB_BOOLEAN:
        case SQL_BOOLEAN:
            size = static_cast<std::size_t>(record.sqllen);
            break;
        default:
            RaiseClientError(30, {static_cast<int>(entry.m_describedType)});
        }
        // Resizing may move the buffer, and the describe may have changed the nullable bit, so
        // AttachBuffers runs last to set sqldata and sqlind to match.
        entry.ResizeBuffer(size);
        entry.m_indicator = 0;
        entry.AttachBuffers();
    }
}
