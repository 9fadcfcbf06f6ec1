// The monitor's side of the trace channel's hand-shake.
#include "tools/sqlmonitor_reader/SQLMonitorReader.h"

#include <algorithm>
#include <cstring>

namespace {

// The constructor raises these counters and the destructor lowers them, so both must use the same
// list.
constexpr std::size_t kCounters[] = {SQLMonitorArea::kTransactionCounter,
                                     SQLMonitorArea::kConnectCounter, SQLMonitorArea::kFetchCounter,
                                     SQLMonitorArea::kExecuteCounter,
                                     SQLMonitorArea::kPrepareCounter};

} // namespace

TSQLMonitorReader::TSQLMonitorReader(const std::string& prefix) : m_channel(prefix) {
    for (std::size_t counter : kCounters) {
        m_channel.Int(counter).fetch_add(1);
    }
    m_channel.Int(SQLMonitorArea::kMonitorCount).fetch_add(1);
}

TSQLMonitorReader::~TSQLMonitorReader() {
    // A read that timed out after announcing leaves this reader counted; it is withdrawn here so
    // that the count does not include a reader that is gone.
    if (m_announced) {
        m_channel.DecrementIfPositive(SQLMonitorArea::kReaderCount);
    }
    m_channel.DecrementIfPositive(SQLMonitorArea::kMonitorCount);
    for (std::size_t counter : kCounters) {
        m_channel.DecrementIfPositive(counter);
    }
}

// Joins the count of readers, waits for a chunk, copies it and leaves the count. A timeout in
// either wait gives false and leaves the chunk untouched.
bool TSQLMonitorReader::ReadChunk(TSQLMonitorChunk& chunk, std::chrono::milliseconds timeout) {
    using Channel = TSQLMonitorChannel;
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Both waits share one time limit: if the first takes 30 of 100 ms, the second gets 70. The
    // result is never negative.
    auto left = [&until] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                            until - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    if (!m_announced) {
        // Between chunks only: announcing during one would count for the next.
        if (!m_channel.WaitEvent(Channel::WriteFinishedEvent, left())) {
            return false;
        }
        // fetch_add gives the old value, so 1 is added to include this reader. With two monitors
        // the first gets 1 and stays silent; the second gets 2 and sets the event.
        const std::int32_t readers = m_channel.Int(SQLMonitorArea::kReaderCount).fetch_add(1) + 1;
        // Kept across a timeout, so the next call goes straight to waiting for the chunk and does
        // not count this reader twice.
        m_announced = true;
        if (readers >= m_channel.Int(SQLMonitorArea::kMonitorCount).load()) {
            m_channel.SetEvent(Channel::ReadEvent);
        }
    }
    if (!m_channel.WaitEvent(Channel::WriteEvent, left())) {
        return false;
    }
    const unsigned char* area = m_channel.Area();
    chunk.type = m_channel.Int(SQLMonitorArea::kMessageType).load();
    std::memcpy(&chunk.timeStamp, area + SQLMonitorArea::kTimeStamp, sizeof chunk.timeStamp);
    // The length comes from the shared area: a negative one becomes 0 and one too large becomes
    // the text size, so the copy stays inside the text.
    const auto length = static_cast<std::size_t>(
        std::clamp<std::int32_t>(m_channel.Int(SQLMonitorArea::kChunkLength).load(), 0,
                                 static_cast<std::int32_t>(SQLMonitorArea::kTextSize)));
    chunk.text.assign(reinterpret_cast<const char*>(area + SQLMonitorArea::kText), length);
    m_announced = false;
    // The copy must be complete by now, because the last reader to leave tells the writer that
    // reading is finished. The read event is reset first, so it does not carry over into the next
    // round.
    if (m_channel.DecrementIfPositive(SQLMonitorArea::kReaderCount) == 0) {
        m_channel.ResetEvent(Channel::ReadEvent);
        m_channel.SetEvent(Channel::ReadFinishedEvent);
    }
    return true;
}
