/*
 * Runs SQL through the client library's own isc_dsql calls, on the handles that the database and
 * transaction components lend. A TRawStatement is allocated, prepared and described in its
 * constructor; after that Execute reads its parameters from one descriptor and Fetch writes each
 * row through the other. The descriptors hold bare pointers into the object's buffers or the
 * caller's text, so these must stay in place. Failures arrive in the thread's status vector, which
 * Check turns into an exception.
 */
#include "bench/BenchDatabase.h"

#include <cstring>
#include <string>

#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "platform/core/Exceptions.h"
#include "tests/support/ImportData.h"

void Check(ISC_STATUS result) {
    // Zero is success. The end of a cursor, 100, is positive too, so Fetch must sort it out before
    // it calls Check.
    if (result > 0) {
        RaiseStatusError(nullptr);
    }
}

void ExecuteImmediate(TDVXDatabase& database, TDVXTransaction& transaction,
                      const std::string& sql) {
    // Length 0 makes the library read the SQL up to its terminating zero; 3 is the dialect.
    Check(ClientApi::isc_dsql_execute_immediate(StatusVector(), database.HandleAddress(),
                                                transaction.HandleAddress(), 0, sql.c_str(), 3,
                                                nullptr));
}

void ExecuteImmediate(TDVXDatabase& database, const std::string& sql) {
    TDVXTransaction writer;
    writer.SetDefaultDatabase(&database);
    writer.StartTransaction();
    ExecuteImmediate(database, writer, sql);
    writer.Commit();
}

void FillLog(TDVXDatabase& database, int rows) {
    ExecuteImmediate(database, FillLogSQL(rows));
}

TBenchDatabase::TBenchDatabase(const std::string& transactionParams) {
    m_database.SetDBName(m_file.Path());
    m_database.DBParams().SetText("user_name=SYSDBA\r\nlc_ctype=WIN1251");
    m_database.SetSQLDialect(3);
    m_database.SetSynchronizeTime(false);
    m_transaction.SetDefaultDatabase(&m_database);
    m_transaction.TRParams().SetText(transactionParams);
    m_database.SetDefaultTransaction(&m_transaction);
    m_database.Open();
}

namespace {

// Descriptor storage for `count` variables, its version and size set.
std::vector<char> Descriptor(int count) {
    // XSQLDALength gives the bytes for a header with `count` XSQLVARs. sqln tells the library how
    // many fit; it reports the number needed in sqld.
    std::vector<char> storage(XSQLDALength(count), 0);
    auto* descriptor = reinterpret_cast<XSQLDA*>(storage.data());
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = static_cast<ISC_SHORT>(count);
    return storage;
}

XSQLDA* Of(std::vector<char>& storage) {
    return reinterpret_cast<XSQLDA*>(storage.data());
}

// Room for a row of LOG or of a count without a second describe.
constexpr int kFirstGuess = 20;

} // namespace

TRawStatement::TRawStatement(TDVXDatabase& database, TDVXTransaction& transaction,
                             const std::string& sql)
    : m_transaction(transaction), m_input(Descriptor(kFirstGuess)),
      m_output(Descriptor(kFirstGuess)) {
    Check(ClientApi::isc_dsql_alloc_statement2(StatusVector(), database.HandleAddress(),
                                               &m_handle.value));
    Check(ClientApi::isc_dsql_prepare(StatusVector(), m_transaction.HandleAddress(),
                                      &m_handle.value, 0, sql.c_str(), 3, Of(m_output)));
    // With 25 columns, sqld is 25 against a sqln of 20: the storage is replaced by one for 25 and
    // described again, since the first call could not describe them all.
    if (Output().sqld > Output().sqln) {
        m_output = Descriptor(Output().sqld);
        Check(ClientApi::isc_dsql_describe(StatusVector(), &m_handle.value, 1, Of(m_output)));
    }
    Check(ClientApi::isc_dsql_describe_bind(StatusVector(), &m_handle.value, 1, Of(m_input)));
    if (Input().sqld > Input().sqln) {
        m_input = Descriptor(Input().sqld);
        Check(ClientApi::isc_dsql_describe_bind(StatusVector(), &m_handle.value, 1, Of(m_input)));
    }
    const auto columns = static_cast<std::size_t>(Output().sqld);
    m_columns.resize(columns);
    m_indicators.resize(columns);
    // Both vectors have their final size here; resizing them later would leave sqldata and sqlind
    // dangling.
    for (std::size_t i = 0; i < columns; ++i) {
        XSQLVAR& column = Of(m_output)->sqlvar[i];
        // Room for a VARYING's length prefix too.
        m_columns[i].resize(static_cast<std::size_t>(column.sqllen) + 2);
        column.sqldata = m_columns[i].data();
        column.sqlind = &m_indicators[i];
    }
}

TRawStatement::THandle::~THandle() {
    // The handle is 0 when nothing was allocated and again after Drop. The result goes unchecked
    // because a destructor must not throw, least of all while another exception unwinds.
    if (value != 0) {
        ClientApi::isc_dsql_free_statement(StatusVector(), &value, DSQL_drop);
    }
}

XSQLVAR& TRawStatement::Param(int index) {
    if (index < 0 || index >= ParamCount()) {
        throw Exception("no parameter " + std::to_string(index));
    }
    return Of(m_input)->sqlvar[index];
}

void TRawStatement::SetText(int index, std::string_view value) {
    XSQLVAR& param = Param(index);
    // Replaces the described type, so the server converts the text to the column's type. The added
    // 1 marks the value as nullable, which makes the library read sqlind. The length must fit a
    // 16-bit sqllen.
    param.sqltype = SQL_TEXT + 1;
    param.sqllen = static_cast<ISC_SHORT>(value.size());
    param.sqldata = const_cast<char*>(value.data());
    param.sqlind = &m_notNull;
}

void TRawStatement::SetNull(int index) {
    XSQLVAR& param = Param(index);
    param.sqltype = SQL_TEXT + 1;
    param.sqllen = 0;
    param.sqldata = nullptr;
    // A negative indicator means NULL, so no data is needed. One indicator serves all NULL
    // parameters.
    param.sqlind = &m_null;
}

void TRawStatement::Execute() {
    Check(ClientApi::isc_dsql_execute(StatusVector(), m_transaction.HandleAddress(),
                                      &m_handle.value, 3,
                                      ParamCount() > 0 ? Of(m_input) : nullptr));
}

bool TRawStatement::Fetch() {
    const ISC_STATUS result =
        ClientApi::isc_dsql_fetch(StatusVector(), &m_handle.value, 3, Of(m_output));
    // 100 means no row is left. Otherwise the row has overwritten the previous one in the same
    // buffers.
    if (result == 100) {
        return false;
    }
    Check(result);
    return true;
}

std::int64_t TRawStatement::AsInt64(int index) const {
    if (index < 0 || index >= ColumnCount()) {
        throw Exception("no column " + std::to_string(index));
    }
    const XSQLVAR& column = Output().sqlvar[index];
    if (*column.sqlind < 0) {
        throw Exception("column " + std::to_string(index) + " is NULL");
    }
    // The argument only picks the type, and so the bytes copied; memcpy avoids relying on the char
    // buffer's alignment.
    const auto read = [&column](auto value) -> std::int64_t {
        std::memcpy(&value, column.sqldata, sizeof value);
        return value;
    };
    // The lowest bit only says that the column may be NULL; clearing it lets one case serve both
    // forms.
    switch (column.sqltype & ~1) {
    case SQL_SHORT:
        return read(ISC_SHORT{});
    case SQL_LONG:
        return read(ISC_LONG{});
    case SQL_INT64:
        return read(ISC_INT64{});
    default:
        throw Exception("column " + std::to_string(index) + " is no whole number");
    }
}

void TRawStatement::Drop() {
    Check(ClientApi::isc_dsql_free_statement(StatusVector(), &m_handle.value, DSQL_drop));
}

std::int64_t CountLogRows(TDVXDatabase& database, TDVXTransaction& transaction) {
    TRawStatement statement(database, transaction, "SELECT COUNT(*) FROM LOG");
    statement.Execute();
    // COUNT without GROUP BY gives one row even for an empty table, so none is an error.
    if (!statement.Fetch()) {
        throw Exception("the count gave no row");
    }
    const std::int64_t count = statement.AsInt64(0);
    statement.Drop();
    return count;
}
