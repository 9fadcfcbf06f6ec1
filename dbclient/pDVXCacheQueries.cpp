// The statement pool: per-database free and in-use lists of pooled statements.
#include "dbclient/pDVXCacheQueries.h"

#include <algorithm>

#include "dbclient/DVXDatabase.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"

// The component pointer is taken here, while the database is alive. Later searches compare it as
// an address, so nothing has to be converted from an object that is being destroyed.
TCacheQueries::TCacheQueries(TDVXDatabase* database)
    : m_database(database), m_databaseComponent(database), m_free(this, true) {}

// Deleting a statement raises its free notification back into this object. m_clearing makes
// Notification return early, so m_inUse is not changed while the loop walks it.
TCacheQueries::~TCacheQueries() {
    m_clearing = true;
    for (const TInUse& entry : m_inUse) {
        delete entry.query;
    }
    m_inUse.clear();
    m_free.ClearObjects();
}

// A hit moves the statement from the free list to the in-use list, and a miss builds one. The free
// notification is requested at creation and covers the statement through its later moves between
// the lists.
TpDVXQuery* TCacheQueries::AcquireQuery(TDVXTransaction* transaction,
                                        const std::string& normalizedSQL) {
    std::string key = Trim(normalizedSQL);
    int index = 0;
    if (m_free.Find(key, index)) {
        auto* query = static_cast<TpDVXQuery*>(m_free.Delete(index).release());
        if (query->Transaction() != transaction) {
            query->SetTransaction(transaction);
        }
        // The same pointer is stored twice: as the statement for ReleaseQuery to match, and
        // already converted to TComponent for Notification to compare.
        m_inUse.push_back({query, query, std::move(key)});
        return query;
    }
    auto query = std::make_unique<TpDVXQuery>(nullptr);
    query->FreeNotification(this);
    query->SetDatabase(m_database);
    query->SetTransaction(transaction);
    query->SQL().SetText(normalizedSQL);
    m_inUse.push_back({query.get(), query.get(), std::move(key)});
    return query.release();
}

bool TCacheQueries::ReleaseQuery(TDVXQuery* query) {
    auto it = std::find_if(m_inUse.begin(), m_inUse.end(),
                           [query](const TInUse& entry) { return entry.query == query; });
    if (it == m_inUse.end()) {
        return false;
    }
    // Pointer and key are taken out before the erase, which destroys the entry. With the entry
    // gone, the notification raised by a delete below finds nothing to remove.
    TpDVXQuery* pooled = it->query;
    std::string key = std::move(it->key);
    m_inUse.erase(it);
    int index = 0;
    // Two callers holding the same text at once cause this case: the second found no free
    // statement and got a new one. The first to come back is kept and the second is deleted.
    if (m_free.Find(key, index)) {
        // One statement per text is enough; the free one stays prepared.
        delete pooled;
    } else {
        m_free.Add(key, std::unique_ptr<TObject>(pooled));
    }
    return true;
}

// Drops a statement that somebody else is destroying from whichever list holds it, without
// deleting it again.
void TCacheQueries::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove || m_clearing) {
        return;
    }
    // The statement is being destroyed: compare addresses only.
    std::erase_if(m_inUse,
                  [component](const TInUse& entry) { return entry.component == component; });
    const TObject* freed = component;
    for (int i = 0; i < m_free.Count(); ++i) {
        if (m_free.Objects(i) == freed) {
            (void)m_free.Delete(i).release(); // its owner is destroying it
            break;
        }
    }
}

TCacheList::~TCacheList() {
    m_pools.clear();
}

TCacheQueries* TCacheList::FindDatabaseCache(const TComponent* database) const {
    for (const auto& pool : m_pools) {
        if (pool->DatabaseComponent() == database) {
            return pool.get();
        }
    }
    return nullptr;
}

TCacheQueries& TCacheList::GetDatabaseCache(TDVXDatabase* database) {
    if (TCacheQueries* pool = FindDatabaseCache(database)) {
        return *pool;
    }
    m_pools.push_back(std::make_unique<TCacheQueries>(database));
    return *m_pools.back();
}

TDVXQuery* TCacheList::AcquireQuery(TDVXTransaction* transaction,
                                    const std::string& normalizedSQL) {
    if (transaction == nullptr || transaction->DefaultDatabase() == nullptr) {
        return nullptr;
    }
    TDVXDatabase* database = transaction->DefaultDatabase();
    // The notification lets this list drop the pool when the database is destroyed. Without it the
    // pool would keep a dangling database pointer, and a new database at the same address would
    // match it.
    database->FreeNotification(this);
    return GetDatabaseCache(database).AcquireQuery(transaction, normalizedSQL);
}

void TCacheList::ReleaseQuery(TDVXQuery* query) {
    for (const auto& pool : m_pools) {
        if (pool->ReleaseQuery(query)) {
            return;
        }
    }
}

// Erasing the pool runs its destructor, which deletes both the free statements and those still
// handed out, so pointers held by callers end with the database.
void TCacheList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != TOperation::opRemove) {
        return;
    }
    // The database is being destroyed: its pool goes with every statement in it.
    std::erase_if(m_pools, [component](const std::unique_ptr<TCacheQueries>& pool) {
        return pool->DatabaseComponent() == component;
    });
}

TCacheList& CacheList() {
    static TCacheList list;
    return list;
}

TDVXQuery* AcquirePooledQuery(TDVXTransaction* transaction, const std::string& sql) {
    TDVXQuery* query = CacheList().AcquireQuery(transaction, NormalizeSQL(sql, '@'));
    // A statement can come back to the pool with its cursor open, so the cursor is closed here
    // before the next user gets it.
    if (query != nullptr && query->Open()) {
        query->Close();
    }
    return query;
}

void ReleasePooledQuery(TDVXQuery* query) {
    if (query != nullptr && query->Database() != nullptr) {
        CacheList().ReleaseQuery(query);
    }
}
