/*
 * Replaces entries of the client library's function table and the monitor's hooks for the lifetime
 * of an object. Each counter's constructor zeroes its count, saves the current function pointer
 * and installs a wrapper that counts the call and forwards it unchanged. Counts and saved pointers
 * are globals of this file, while a recorder keeps the hook it replaced in itself.
 */
#include "tests/dbclient/StatementTestSupport.h"

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/IB_Intf.h"

namespace {

decltype(ClientApi::isc_dsql_prepare) realPrepare = nullptr;
int prepareCount = 0;

ISC_STATUS CountingPrepare(ISC_STATUS* status, isc_tr_handle* transaction,
                           isc_stmt_handle* statement, unsigned short length, const ISC_SCHAR* text,
                           unsigned short dialect, XSQLDA* output) {
    ++prepareCount;
    return realPrepare(status, transaction, statement, length, text, dialect, output);
}

decltype(ClientApi::isc_dsql_fetch) realFetch = nullptr;
int fetchCount = 0;

ISC_STATUS CountingFetch(ISC_STATUS* status, isc_stmt_handle* statement, unsigned short dialect,
                         const XSQLDA* output) {
    ++fetchCount;
    return realFetch(status, statement, dialect, output);
}

} // namespace

PrepareCounter::PrepareCounter() {
    prepareCount = 0;
    // A second counter alive at this point would save CountingPrepare itself, and the wrapper
    // would then call itself without end.
    realPrepare = ClientApi::isc_dsql_prepare;
    ClientApi::isc_dsql_prepare = &CountingPrepare;
}

PrepareCounter::~PrepareCounter() {
    ClientApi::isc_dsql_prepare = realPrepare;
}

int PrepareCounter::Count() const {
    return prepareCount;
}

FetchCounter::FetchCounter() {
    fetchCount = 0;
    realFetch = ClientApi::isc_dsql_fetch;
    ClientApi::isc_dsql_fetch = &CountingFetch;
}

FetchCounter::~FetchCounter() {
    ClientApi::isc_dsql_fetch = realFetch;
}

int FetchCounter::Count() const {
    return fetchCount;
}

TraceTexts::TraceTexts(std::vector<std::string>& texts) : m_previous(DVXTraceHook) {
    // The hook keeps a reference to texts, so the vector must outlive this object.
    DVXTraceHook = [&texts](TDVXTracePoint point, TComponent* source) {
        if (point == TDVXTracePoint::Prepare) {
            // The cast to a reference throws std::bad_cast for a source that is not a TDVXQuery.
            texts.push_back(dynamic_cast<TDVXQuery&>(*source).ExecText().Text());
        }
    };
}

TraceTexts::~TraceTexts() {
    DVXTraceHook = m_previous;
}

TraceLines::TraceLines(std::vector<std::string>& lines) : m_previous(DVXTraceLineHook) {
    DVXTraceLineHook = [&lines](const std::string& text, int) { lines.push_back(text); };
}

TraceLines::~TraceLines() {
    DVXTraceLineHook = m_previous;
}
