// Test doubles that record the notifications of databases and transactions in order.
#pragma once

#include <string>
#include <vector>

#include "dbclient/DVXDatabase.h"

using EventLog = std::vector<std::string>;

// A statement stand-in: a named component with a link whose eleven events are recorded as
// "<name>.<event>"; the transaction events add ":<state>" (the transaction's state then).
class RecordingClient : public TComponent {
public:
    RecordingClient(TComponent* owner, const std::string& name, EventLog& log);
    TDVXBase link{this};

private:
    void Hook(TNotifyEvent& event, const std::string& what, bool withState);
    EventLog& m_log;
};

// A listener for the callback lists: records "<name>.<what>" per call.
class RecordingListener : public TComponent {
public:
    RecordingListener(const std::string& name, EventLog& log);
    void Connect(TObject*) { m_log.push_back(Name() + ".Connect"); }
    void Disconnect(TObject*) { m_log.push_back(Name() + ".Disconnect"); }
    void Free(TObject*) { m_log.push_back(Name() + ".Free"); }

private:
    EventLog& m_log;
};

// Records the trace points while alive (in place of the monitor's hook).
class TraceRecorder {
public:
    explicit TraceRecorder(EventLog& log);
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;
    ~TraceRecorder();

private:
    TDVXTraceHook m_previous;
};
