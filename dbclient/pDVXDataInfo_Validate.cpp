// Checking the table cache against a connected database: the structure version of each
// relation and the repository version of each table decide whether a cached info is
// still what the server would answer.
#include "dbclient/pDVXDataInfo.h"

#include <algorithm>
#include <map>

#include "dbclient/DVXQuery.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"

namespace {

// More cached infos than this are checked with the two bulk queries.
constexpr int kSingleCheckLimit = 10;

const char* const kRelationVersionsSQL =
    "select a1.rdb$relation_name,a1.RDB$RELATION_ID VER  from RDB$RELATIONS a1 where "
    "a1.RDB$SYSTEM_FLAG = 0  and not  a1.rdb$view_blr is null union select "
    "R.rdb$relation_name,RDB$FORMAT from RDB$RELATIONS R where R.RDB$SYSTEM_FLAG = 0    and  "
    "R.rdb$view_blr is null   order by 1";
const char* const kRepositoryVersionsSQL =
    "Select table_name,Max(dvx$version) From DVX$FIELDS_INFO group by table_name order by 1";

// Name -> version, from a query of two columns (a null version reads as 0).
using TVersionMap = std::map<std::string, int>;

struct TBulkVersions {
    TVersionMap relations;
    // Absent without DVX$FIELDS_INFO, or when its versions cannot be read.
    std::optional<TVersionMap> repository;
};

TVersionMap ReadVersionMap(TDVXTransaction& transaction, const char* sql) {
    TDVXQuery query;
    query.SetDatabase(transaction.DefaultDatabase());
    query.SetTransaction(&transaction);
    query.SetOptions({qoStartTransaction, qoTrimCharFields});
    query.SetGoToFirstRecordOnExecute(false);
    query.SQL().SetText(sql);
    query.ExecQuery();
    TVersionMap versions;
    while (TDVXXSQLDA* row = query.FetchNext()) {
        const TDVXXSQLVAR& version = row->Vars(1);
        versions.emplace(TrimRight(row->Vars(0).AsString()),
                         version.IsNull() ? 0 : version.AsInteger());
    }
    query.Close();
    return versions;
}

TBulkVersions ReadBulkVersions(TDVXTransaction& transaction) {
    TBulkVersions bulk;
    bulk.relations = ReadVersionMap(transaction, kRelationVersionsSQL);
    if (bulk.relations.contains("DVX$FIELDS_INFO")) {
        try {
            bulk.repository = ReadVersionMap(transaction, kRepositoryVersionsSQL);
        } catch (const EDVXError& e) {
            // As for a single table: an old repository is upgraded, and its versions
            // (all 0 until rows change) are not compared this time.
            if (dynamic_cast<const EDVXInterBaseError*>(&e) != nullptr &&
                e.ErrorCode() == kSqlCodeColumnUnknown) {
                UpgradeRepository(transaction);
            }
        }
    }
    return bulk;
}

bool PassesBulkCheck(const TpDVXTableInfo& info, const TBulkVersions& bulk) {
    const std::string& name = info.TableName();
    if (name != "ALIAS") {
        auto relation = bulk.relations.find(name);
        if (relation == bulk.relations.end() || relation->second != info.FormatVersion()) {
            return false;
        }
    }
    if (bulk.repository) {
        auto rows = bulk.repository->find(name);
        if (rows == bulk.repository->end() || rows->second != info.RepositoryVersion()) {
            return false;
        }
    }
    return true;
}

void EndIfActive(TDVXTransaction& transaction) {
    if (transaction.Active()) {
        transaction.Commit();
    }
}

} // namespace

void TpDVXTableInfoCollect::Bind(TpDVXTableInfo& info, TDVXDatabase* database) {
    TpDVXTransaction& transaction = info.Transaction();
    if (transaction.DefaultDatabase() != database) {
        EndIfActive(transaction);
        transaction.SetDefaultDatabase(database);
    }
    Watch(database);
}

bool TpDVXTableInfoCollect::PassesSingleCheck(TpDVXTableInfo& info, TDVXDatabase* database) {
    if (database->DBName() != info.DBName()) {
        return false;
    }
    Bind(info, database);
    TpDVXTransaction& transaction = info.Transaction();
    bool passes = true;
    try {
        if (RepositoryExists(database, 1)) {
            // A version that cannot be read (an old repository, upgraded now) passes.
            std::optional<int> version = LoadRepositoryVersion(info.TableName(), transaction);
            passes = !version || *version == info.RepositoryVersion();
        }
        if (passes && info.TableName() != "ALIAS") {
            passes = LoadFormatVersion(info.TableName(), transaction) == info.FormatVersion();
        }
    } catch (...) {
        if (transaction.Active()) {
            transaction.Rollback();
        }
        throw;
    }
    EndIfActive(transaction);
    return passes;
}

void TpDVXTableInfoCollect::ValidateCache(TDVXDatabase* database,
                                          const TpDVXAcceptCacheSchema& accept) {
    if (database == nullptr) {
        return;
    }
    Watch(database);
    const std::string dbName = database->DBName();
    // The callback may ask the cache for more while it runs, so every info is looked up
    // again before it is dropped.
    std::vector<TpDVXTableInfo*> infos;
    for (const TEntry& entry : m_tables) {
        infos.push_back(entry.info.get());
    }
    auto indexOf = [this](const TpDVXTableInfo* info) {
        auto it = std::find_if(m_tables.begin(), m_tables.end(),
                               [info](const TEntry& entry) { return entry.info.get() == info; });
        return it == m_tables.end() ? -1 : static_cast<int>(it - m_tables.begin());
    };
    if (m_transaction == nullptr) {
        m_transaction = std::make_unique<TpDVXTransaction>();
    }
    std::optional<TBulkVersions> bulk;
    TOnExit end([this] { EndIfActive(*m_transaction); });
    if (!accept && Count() > kSingleCheckLimit) {
        if (m_transaction->DefaultDatabase() != database) {
            EndIfActive(*m_transaction);
            m_transaction->SetDefaultDatabase(database);
        }
        bulk = ReadBulkVersions(*m_transaction);
    }
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) {
        TpDVXTableInfo* info = *it;
        if (indexOf(info) < 0) {
            continue;
        }
        // Another database's info cannot be checked here: it is not kept.
        bool keep = false;
        if (info->DBName() == dbName) {
            if (accept) {
                accept(info->TableName(), keep);
            } else if (!bulk || Count() <= kSingleCheckLimit) {
                keep = PassesSingleCheck(*info, database);
            } else {
                keep = PassesBulkCheck(*info, *bulk);
            }
        }
        const int index = indexOf(info);
        if (index < 0) {
            continue;
        }
        if (keep) {
            Bind(*info, database);
        } else {
            Delete(index);
        }
    }
}
