// TDVXBase: the link of a statement or data set to its database and transaction.
#include <atomic>

#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"

namespace {
std::atomic<std::uint64_t> nextSerial{1};
}

TDVXBase::TDVXBase(TObject* owner) : m_owner(owner), m_serial(nextSerial++) {}

TDVXBase::~TDVXBase() {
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
    CheckDatabase();
    return m_database->HandleAddress();
}

isc_tr_handle* TDVXBase::TRHandle() {
    CheckTransaction();
    return m_transaction->HandleAddress();
}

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
        m_transaction->RemoveClient(m_transactionIndex);
    }
    m_transaction = transaction;
    if (transaction == nullptr) {
        return;
    }
    transaction->AddClient(this);
    bool databaseListed = m_database != nullptr && transaction->FindDatabase(m_database) >= 0;
    if (!databaseListed && transaction->DatabaseCount() > 0) {
        TDVXDatabase* database = transaction->DefaultDatabase();
        SetDatabase(database != nullptr ? database : transaction->Databases(0));
    }
}
