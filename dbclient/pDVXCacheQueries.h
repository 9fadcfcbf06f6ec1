// The statement pool: prepared TpDVXQuery statements kept per database and keyed by their
// normalised text, so that short internal queries skip the prepare when they run again.
//
// Not locked: the pool is used from the thread that owns the connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbclient/pDVXLists.h"
#include "platform/core/Component.h"

class TDVXDatabase;
class TDVXQuery;
class TDVXTransaction;
class TpDVXQuery;

// The pool of one database: a free list keyed by the trimmed normalised text (compared
// exactly) and the statements handed out. It owns every statement in both; statements
// freed by anybody else leave it through their free notification.
class TCacheQueries : public TComponent {
public:
    explicit TCacheQueries(TDVXDatabase* database);
    ~TCacheQueries() override;

    TDVXDatabase* Database() const { return m_database; }
    // The database as a component: what its free notification names.
    const TComponent* DatabaseComponent() const { return m_databaseComponent; }
    // A free statement of that text, now bound to `transaction`, or a new one.
    TpDVXQuery* AcquireQuery(TDVXTransaction* transaction, const std::string& normalizedSQL);
    // Puts a statement handed out by this pool back on the free list, under the key it was
    // acquired with (a statement of a key already free is freed); false for any other.
    bool ReleaseQuery(TDVXQuery* query);
    int FreeCount() const { return m_free.Count(); }
    int InUseCount() const { return static_cast<int>(m_inUse.size()); }

    void Notification(TComponent* component, TOperation operation) override;

private:
    struct TInUse {
        TpDVXQuery* query;
        TComponent* component; // the same object, for comparisons while it is destroyed
        std::string key;
    };

    TDVXDatabase* m_database;
    TComponent* m_databaseComponent;
    TObjStringList m_free;
    std::vector<TInUse> m_inUse;
    bool m_clearing = false;
};

// The pools of every database, at most one per database; freed with the database.
class TCacheList : public TComponent {
public:
    TCacheList() = default;
    ~TCacheList() override;

    // Null when the transaction or its DefaultDatabase is null.
    TDVXQuery* AcquireQuery(TDVXTransaction* transaction, const std::string& normalizedSQL);
    // The pool of that database, created when absent.
    TCacheQueries& GetDatabaseCache(TDVXDatabase* database);
    // The pool that handed the statement out takes it back; others are ignored.
    void ReleaseQuery(TDVXQuery* query);
    // The pool of that database, or null.
    TCacheQueries* FindDatabaseCache(const TComponent* database) const;

    void Notification(TComponent* component, TOperation operation) override;

private:
    std::vector<std::unique_ptr<TCacheQueries>> m_pools;
};

// The process-wide pool list.
TCacheList& CacheList();

// A prepared-when-used statement of `sql` bound to `transaction` (its DefaultDatabase's
// pool), with no cursor open; null when the transaction has no database. Texts that
// normalise alike (spacing, comments, letter case outside quotes) share statements.
TDVXQuery* AcquirePooledQuery(TDVXTransaction* transaction, const std::string& sql);
// Gives a statement back to its pool; nothing for null or a statement not from the pool.
void ReleasePooledQuery(TDVXQuery* query);
