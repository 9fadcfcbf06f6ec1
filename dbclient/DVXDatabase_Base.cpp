// TDVXBase: the link of a statement or data set to its database and transaction, the
// list of such links that a database or transaction keeps, and the idle timeout of both.
#include "dbclient/DVXDatabase.h"

#include <algorithm>
#include <atomic>

#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/Timer.h"

namespace {
// Shared by all links and only ever counting up, so two links never carry the same serial even if
// the second is built at the address of a destroyed first one. Atomic, so links built on different
// threads still get different numbers.
std::atomic<std::uint64_t> nextSerial{1};
}

TDVXBase::TDVXBase(TObject* owner) : m_owner(owner), m_serial(nextSerial++) {}

TDVXBase::~TDVXBase() {
    // Passing null leaves the lists without choosing a replacement, so the destroyed link is not
    // left behind in them.
    SetDatabase(nullptr);
    SetTransaction(nullptr);
}

std::string TDVXBase::OwnerName() const {
    return FullComponentName(dynamic_cast<const TComponent*>(m_owner));
}

void TDVXBase::CheckDatabase() {
    if (m_database == nullptr) {
        RaiseClientError(21, {OwnerName()});
    }
    m_database->CheckActive();
}

void TDVXBase::CheckTransaction() {
    if (m_transaction == nullptr) {
        RaiseClientError(22, {OwnerName()});
    }
    m_transaction->CheckActive();
}

isc_db_handle* TDVXBase::DBHandle() {
    // The check comes first so that a missing database raises error 21 instead of dereferencing
    // null. The caller gets the handle's address because the client library takes handles by
    // address.
    CheckDatabase();
    return m_database->HandleAddress();
}

isc_tr_handle* TDVXBase::TRHandle() {
    CheckTransaction();
    return m_transaction->HandleAddress();
}

// SetDatabase and SetTransaction call each other to fill in the missing half. Each stores its own
// pointer before calling the other, and the equality test at the top ends the recursion. Example:
// a link without a transaction gets database D, whose default transaction T lists D;
// SetTransaction(T) finds D listed and stops.
void TDVXBase::SetDatabase(TDVXDatabase* database) {
    if (database == m_database) {
        return;
    }
    if (m_database != nullptr) {
        m_database->RemoveClient(m_databaseIndex);
    }
    m_database = database;
    if (database != nullptr) {
        database->AddClient(this);
        if (m_transaction == nullptr) {
            SetTransaction(database->DefaultTransaction());
        }
    }
}

void TDVXBase::SetTransaction(TDVXTransaction* transaction) {
    if (transaction == m_transaction) {
        return;
    }
    if (m_transaction != nullptr) {
        // RemoveClient clears m_transaction on this link, so the new pointer must be stored after
        // it, not before.
        m_transaction->RemoveClient(m_transactionIndex);
    }
    m_transaction = transaction;
    if (transaction == nullptr) {
        return;
    }
    transaction->AddClient(this);
    // A link may not stay on a database its transaction does not list: it moves to the default
    // database or, without one, to the first listed. A transaction with no databases leaves the
    // link's database as it is.
    bool databaseListed = m_database != nullptr && transaction->FindDatabase(m_database) >= 0;
    if (!databaseListed && transaction->DatabaseCount() > 0) {
        TDVXDatabase* database = transaction->DefaultDatabase();
        SetDatabase(database != nullptr ? database : transaction->Databases(0));
    }
}

int TDVXClientList::Add(TDVXBase* link) {
    m_links.push_back(link);
    // m_slot is a pointer to the link's index field for this list, so one class can serve
    // different lists, each with its own field.
    link->*m_slot = Count() - 1;
    return link->*m_slot;
}

TDVXBase* TDVXClientList::Remove(int index) {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    // The last link fills the gap, so removal needs no search but changes the order. Example:
    // removing index 0 from A, B, C leaves C, B with C's slot 0 and A's slot -1. The -1 is written
    // last because link and last are the same object when the final entry goes.
    TDVXBase* link = m_links[static_cast<std::size_t>(index)];
    TDVXBase* last = m_links.back();
    m_links[static_cast<std::size_t>(index)] = last;
    last->*m_slot = index;
    m_links.pop_back();
    link->*m_slot = -1;
    return link;
}

TDVXBase* TDVXClientList::At(int index) const {
    return index >= 0 && index < Count() ? m_links[static_cast<std::size_t>(index)] : nullptr;
}

std::vector<TDVXClientList::TEntry> TDVXClientList::Snapshot() const {
    std::vector<TEntry> snapshot;
    snapshot.reserve(m_links.size());
    for (TDVXBase* link : m_links) {
        snapshot.push_back({link, link->m_serial});
    }
    return snapshot;
}

bool TDVXClientList::Contains(const TEntry& entry) const {
    // Look the pointer up before touching the link: it may be gone.
    return std::find(m_links.begin(), m_links.end(), entry.link) != m_links.end() &&
           entry.link->m_serial == entry.serial;
}

void TDVXClientList::Notify(TNotifyEvent TDVXBase::*event, bool lastFirst, bool guarded,
                            const std::function<void(TDVXBase*)>& afterEach) const {
    // Handlers may add, remove or destroy links, so the loop runs over a copy and looks each entry
    // up again first. Links added meanwhile are not told in this round. Unguarded, the first
    // exception ends the round; guarded, it is swallowed and the next link follows.
    std::vector<TEntry> snapshot = Snapshot();
    if (lastFirst) {
        std::reverse(snapshot.begin(), snapshot.end());
    }
    for (const TEntry& entry : snapshot) {
        if (!Contains(entry)) {
            continue;
        }
        if (entry.link->*event) {
            try {
                (entry.link->*event)(entry.link);
            } catch (...) {
                if (!guarded) {
                    throw;
                }
            }
        }
        // Looked up a second time because the handler may have destroyed its own link.
        if (afterEach && Contains(entry)) {
            afterEach(entry.link);
        }
    }
}

TIdleTimeout::TIdleTimeout(std::function<bool()> inUse, std::function<void()> expire)
    : m_inUse(std::move(inUse)), m_expire(std::move(expire)), m_timer(std::make_unique<TTimer>()) {
    m_timer->SetEnabled(false);
    m_timer->SetInterval(0);
    m_timer->OnTimer = [this](TObject*) { Tick(); };
}

TIdleTimeout::~TIdleTimeout() = default;

int TIdleTimeout::Interval() const {
    return static_cast<int>(m_timer->Interval());
}

void TIdleTimeout::SetInterval(int milliseconds) {
    if (milliseconds < 0) {
        RaiseClientError(17);
    }
    // The timer is off while its interval changes. Zero leaves it off, which disables the timeout.
    m_timer->SetEnabled(false);
    m_timer->SetInterval(static_cast<unsigned>(milliseconds));
    m_timer->SetEnabled(milliseconds > 0);
}

void TIdleTimeout::Stop() {
    m_timer->SetEnabled(false);
}

void TIdleTimeout::Tick() {
    if (!m_inUse()) {
        return;
    }
    // Expiry takes a tick that finds m_idle already set; the tick before only sets it. With an
    // interval of 1000, a first tick at 1000 marks and the tick at 2000 expires, unless the mark
    // is cleared in between.
    if (m_idle) {
        m_expire();
    } else {
        m_idle = true;
    }
}
