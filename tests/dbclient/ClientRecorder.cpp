/*
 * Turns link notifications and trace points into text entries of one event log, so a test can
 * compare their order as a single list. Clients append through handlers set on their link, while
 * the trace recorder replaces the global hook during its lifetime. The log is held by reference
 * and must outlive its writers.
 */
#include "tests/dbclient/ClientRecorder.h"

#include <gtest/gtest.h>

RecordingClient::RecordingClient(TComponent* owner, const std::string& name, EventLog& log)
    : TComponent(owner), m_log(log) {
    SetName(name);
    Hook(link.OnDatabaseConnecting, "DatabaseConnecting", false);
    Hook(link.OnDatabaseConnected, "DatabaseConnected", false);
    Hook(link.OnDatabaseDisconnecting, "DatabaseDisconnecting", false);
    Hook(link.OnDatabaseDisconnected, "DatabaseDisconnected", false);
    Hook(link.OnDatabaseFree, "DatabaseFree", false);
    Hook(link.OnTransactionEnding, "TransactionEnding", true);
    Hook(link.OnTransactionEnded, "TransactionEnded", true);
    Hook(link.OnTransactionStarting, "TransactionStarting", true);
    Hook(link.OnTransactionStarted, "TransactionStarted", true);
    Hook(link.OnTransactionFree, "TransactionFree", false);
    Hook(link.OnConnectionLost, "ConnectionLost", false);
}

void RecordingClient::Hook(TNotifyEvent& event, const std::string& what, bool withState) {
    event = [this, what, withState](TObject* sender) {
        EXPECT_EQ(sender, &link);
        std::string entry = Name() + "." + what;
        // The state is read at the moment of the call, so an entry shows how far the transaction
        // had got.
        if (withState && link.Transaction() != nullptr) {
            entry += ":" + std::to_string(link.Transaction()->State());
        }
        m_log.push_back(entry);
    };
}

RecordingListener::RecordingListener(const std::string& name, EventLog& log) : m_log(log) {
    SetName(name);
}

TraceRecorder::TraceRecorder(EventLog& log) : m_previous(DVXTraceHook) {
    DVXTraceHook = [&log](TDVXTracePoint point, TComponent* source) {
        // Indexed by the trace point's number, so the order must match TDVXTracePoint.
        static const char* const names[] = {
            "Connect",  "Disconnect",        "StartTransaction", "Commit",  "CommitRetaining",
            "Rollback", "RollbackRetaining", "Prepare",          "Execute", "Fetch"};
        log.push_back("trace " + source->Name() + " " + names[static_cast<int>(point)]);
    };
}

TraceRecorder::~TraceRecorder() {
    // Nested recorders must end in reverse order for the right hook to return.
    DVXTraceHook = m_previous;
}
