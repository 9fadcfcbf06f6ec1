/*
 * Writes import records through the caller's INSERT statement and answers questions about the
 * database: where the ID generator stands, whether rows lie above an ID, whether a run is marked.
 * The sink's own queries share the caller's transaction, so a run's mark and its rows commit or
 * roll back together. Lookups that go through Ask also work with no transaction open; the other
 * statements need StartTransaction first. Separate functions build a text that identifies the
 * database file and create the run table, the latter in a transaction of its own.
 */
#include "app/import/ImportLogSink.h"

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/HexDigits.h"

namespace {

// The query is given the address of `transaction`, which must therefore outlive it.
std::unique_ptr<TDVXQuery> MakeQuery(TDVXDatabase* database, TDVXTransaction& transaction,
                                     const std::string& text) {
    auto query = std::make_unique<TDVXQuery>();
    query->SetDatabase(database);
    query->SetTransaction(&transaction);
    query->SQL().SetText(text);
    return query;
}

constexpr const char* kImportRunTableExists =
    "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'IMPORT_RUN'";

// The first column of the first row of `query`, run once, as a count.
std::int64_t CountOf(TDVXQuery& query) {
    query.ExecQuery();
    std::int64_t count = query.Fields(0).AsInt64();
    // Closed before returning because the sink runs the same query objects again.
    query.Close();
    return count;
}

} // namespace

// MarkRun supplies only RUN_ID, so the server fills COMMITTED_AT; the primary key refuses a second
// mark for the same run.
const char* const kImportRunTableSQL = "CREATE TABLE IMPORT_RUN (\n"
                                       "    RUN_ID        VARCHAR(32) NOT NULL,\n"
                                       "    COMMITTED_AT  TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
                                       "    CONSTRAINT PK_IMPORT_RUN PRIMARY KEY (RUN_ID)\n"
                                       ")";

namespace {

// Runs `work` in a write transaction of its own and commits it; false when anything in it
// failed (rolled back).
bool TryInTransaction(TDVXDatabase& database,
                      const std::function<void(TDVXTransaction& transaction)>& work) {
    TDVXTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    // With nowait a lock conflict fails at once instead of blocking the caller until the other
    // transaction ends.
    transaction.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
    try {
        transaction.StartTransaction();
        work(transaction);
        // The commit is inside the try, so a change that the server refuses only at commit also
        // gives false.
        transaction.Commit();
        return true;
    } catch (const std::exception&) {
        // An error from the rollback itself is swallowed, so the caller still gets a plain false.
        try {
            if (transaction.Active()) {
                transaction.Rollback();
            }
        } catch (const std::exception&) {
        }
        return false;
    }
}

} // namespace

std::string DatabaseIdentity(TDVXDatabase& database) {
    bool found = false;
    // A count, then counted texts: the engine's name of the file and its machine's (a server
    // adds the names the client reached it by).
    const std::string id = database.ReadInfoBytes(isc_info_db_id, found);
    std::vector<std::string> names;
    // Starts past the count byte. For the bytes 2, 5, "a.fdb", 3, "srv", the first name is read at
    // 1, the second at 7, and the loop ends at 11.
    for (std::size_t at = 1; found && at < id.size();) {
        // Through a signed char a length above 127 would turn negative and then into a huge size.
        const std::size_t length = static_cast<unsigned char>(id[at]);
        names.push_back(id.substr(at + 1, length));
        at += 1 + length;
    }
    if (names.size() < 2) {
        throw Exception("The database server does not name the database file");
    }
    std::string file = database.ReadInfoBytes(fb_info_db_file_id, found);
    if (!found || file.empty()) {
        // The prefix keeps a fallback name recognisable beside an identity given by the engine.
        file = "name " + names[0];
    }
    const std::string created = database.ReadInfoBytes(isc_info_creation_date, found);
    return names[1] + " " + file + " " + HexText(created);
}

bool UpgradeImportDatabase(TDVXDatabase& database) {
    auto tableExists = [&](TDVXTransaction& transaction) {
        return CountOf(*MakeQuery(&database, transaction, kImportRunTableExists)) > 0;
    };
    if (TryInTransaction(database, [&](TDVXTransaction& transaction) {
            if (!tableExists(transaction)) {
                MakeQuery(&database, transaction, kImportRunTableSQL)->ExecQuery();
            }
        })) {
        return true;
    }
    // Refused (a user who may not change the database, a read-only one), or made by another
    // program in the meantime.
    bool exists = false;
    // The first transaction is rolled back by now, so the check needs a new one. If this fails
    // too, `exists` stays false.
    TryInTransaction(database,
                     [&](TDVXTransaction& transaction) { exists = tableExists(transaction); });
    return exists;
}

TQueryInsertSink::TQueryInsertSink(TDVXQuery& insert, TDVXTransaction& transaction)
    : m_insert(insert), m_transaction(transaction),
      m_generator(
          MakeQuery(insert.Database(), transaction, "SELECT GEN_ID(LOG_ID, 0) FROM RDB$DATABASE")),
      m_rowsAbove(
          MakeQuery(insert.Database(), transaction, "SELECT FIRST 1 ID FROM LOG WHERE ID > :ID")),
      m_marksRuns(MakeQuery(insert.Database(), transaction, kImportRunTableExists)),
      m_markRun(MakeQuery(insert.Database(), transaction,
                          "INSERT INTO IMPORT_RUN (RUN_ID) VALUES (:RUN_ID)")),
      m_runMarked(MakeQuery(insert.Database(), transaction,
                            "SELECT COUNT(*) FROM IMPORT_RUN WHERE RUN_ID = :RUN_ID")) {}

TQueryInsertSink::~TQueryInsertSink() = default;

void TQueryInsertSink::StartTransaction() {
    m_transaction.StartTransaction();
}

void TQueryInsertSink::Commit() {
    m_transaction.Commit();
}

TImportDatabase TQueryInsertSink::Database() {
    TDVXDatabase& database = *m_insert.Database();
    return {database.DBName(), DatabaseIdentity(database)};
}

void TQueryInsertSink::Rollback() {
    // Does nothing without an active transaction, so it can be called after any failure.
    if (m_transaction.Active()) {
        m_transaction.Rollback();
    }
}

std::int64_t TQueryInsertSink::GeneratorValue() {
    m_generator->ExecQuery();
    std::int64_t value = m_generator->Fields(0).AsInt64();
    m_generator->Close();
    return value;
}

// Inside an open transaction the answer also reflects that transaction's own uncommitted rows, and
// the transaction is left open. Otherwise a short one is started, then committed, or rolled back
// if `ask` throws.
bool TQueryInsertSink::Ask(const std::function<bool()>& ask) {
    if (m_transaction.Active()) {
        return ask();
    }
    m_transaction.StartTransaction();
    bool answer = false;
    try {
        answer = ask();
    } catch (...) {
        Rollback();
        throw;
    }
    m_transaction.Commit();
    return answer;
}

// The comparison is strict: for 100 a row with ID 100 does not count, one with 101 does. One
// fetched row settles the answer.
bool TQueryInsertSink::CommittedRowsAbove(std::int64_t id) {
    return Ask([&] {
        m_rowsAbove->ParamByName("ID").SetAsInt64(id);
        m_rowsAbove->ExecQuery();
        bool found = !m_rowsAbove->Eof();
        m_rowsAbove->Close();
        return found;
    });
}

// Unlike RunMarked, this opens no transaction itself.
bool TQueryInsertSink::MarksRuns() {
    return CountOf(*m_marksRuns) > 0;
}

void TQueryInsertSink::MarkRun(const std::string& runId) {
    m_markRun->ParamByName("RUN_ID").SetAsString(runId);
    m_markRun->ExecQuery();
}

bool TQueryInsertSink::RunMarked(const std::string& runId) {
    return Ask([&] {
        m_runMarked->ParamByName("RUN_ID").SetAsString(runId);
        return CountOf(*m_runMarked) > 0;
    });
}

void TQueryInsertSink::Insert(const TImportValues& values) {
    TDVXXSQLDA& params = m_insert.Params();
    try {
        for (int i = 0; i < kImportFieldCount; ++i) {
            // Values are matched to parameters by position, so their order must be that of the
            // statement.
            const std::optional<std::string>& value = values[static_cast<std::size_t>(i)];
            if (value) {
                params.Vars(i).SetAsString(*value);
            } else {
                // The statement is reused for every record, so a missing value is set to NULL
                // explicitly.
                params.Vars(i).SetIsNull(true);
            }
        }
        m_insert.ExecQuery();
    } catch (const EDVXError& e) {
        // LOG's only key is the ID its generator gives: a clash comes from the generator, never
        // from the line, and the line skipped as refused would be lost.
        if (IsKeyClash(e)) {
            throw Exception(Utf8ToAnsi("Генератор LOG_ID выдал новой строке ID, который в таблице "
                                       "LOG уже занят: его значение меньше наибольшего ID "
                                       "таблицы, и его нужно исправить") +
                            "\n" + MessageWithoutSource(e));
        }
        if (std::optional<std::string> reason = RecordRefusalReason(e)) {
            throw EImportRecordRefused(*reason);
        }
        // Rethrows the original exception, so the caller does not mistake it for a refused record.
        throw;
    }
}
