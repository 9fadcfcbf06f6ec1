// A monitor on the SQL trace channel: it attaches (counts itself as a monitor and asks for
// every category), takes part in the hand-shake chunk by chunk, and detaches when it goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "dbclient/DVXSQLMonitor.h"

// One chunk as the channel carries it.
struct TSQLMonitorChunk {
    int type = 0;
    double timeStamp = 0; // the message's local date-time (days since 30 December 1899)
    std::string text;     // escaped text, at most 2002 bytes
};

class TSQLMonitorReader {
public:
    // Opens (or creates) the channel of `prefix` and attaches. Raises EDVXClientError 54
    // when the channel cannot be opened.
    explicit TSQLMonitorReader(const std::string& prefix = kSQLMonitorDefaultPrefix);
    TSQLMonitorReader(const TSQLMonitorReader&) = delete;
    TSQLMonitorReader& operator=(const TSQLMonitorReader&) = delete;
    ~TSQLMonitorReader();

    // The next chunk within `timeout`; false when none came (the reader stays ready for
    // the next call).
    bool ReadChunk(TSQLMonitorChunk& chunk, std::chrono::milliseconds timeout);

    TSQLMonitorChannel& Channel() { return m_channel; }

private:
    TSQLMonitorChannel m_channel;
    bool m_announced = false;
};
