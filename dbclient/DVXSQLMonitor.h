// The SQL trace monitor: trace texts of statements, connections and transactions handed
// to an outside monitor program through a named channel of POSIX shared memory (a
// 2048-byte area, a process-shared mutex and four process-shared events), fed by a writer
// thread so that traced operations never wait for the monitor.
//
// The channel's objects are named "<prefix>Mutex", "<prefix>SharedMem", "<prefix>WriteEvent",
// "<prefix>WriteFinishedEvent", "<prefix>ReadEvent" and "<prefix>ReadFinishedEvent" with the
// prefix "/DVX.SQL.MONITOR."; they are created mode 0600 by whichever side comes first and
// left for the other side (an object that another user owns, or that others may open, is
// refused). The monitor program attaches by raising the monitor count and the counters of
// the categories it wants; while the monitor count is 0 tracing costs one counter check
// and nothing is queued.
//
// Hand-shake per chunk of at most 2002 bytes, the writer holding the mutex for the whole
// message: write the chunk; wait for ReadEvent (a reader announces itself by raising the
// reader count and sets ReadEvent once every monitor has); reset WriteFinishedEvent and
// ReadFinishedEvent, set WriteEvent; wait for ReadFinishedEvent (the last reader to finish
// sets it and resets ReadEvent); reset WriteEvent and ReadEvent, set WriteFinishedEvent.
// Every wait is in steps of the answer wait (a second): a monitor that does not announce
// itself is taken as gone (the monitor count drops by one), a reader that does not finish
// is forgotten.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Object.h"

class TComponent;
class TDVXDatabase;
class TDVXQuery;
class TDVXTransaction;
enum class TDVXTracePoint;

// The layout of the shared area (little-endian).
namespace SQLMonitorArea {
inline constexpr std::size_t kSize = 2048;
inline constexpr std::size_t kText = 0;         // the current chunk
inline constexpr std::size_t kTextSize = 2002;  // the longest chunk
inline constexpr std::size_t kTimeStamp = 2004; // double: the message's local date-time
inline constexpr std::size_t kTransactionCounter = 2012;
inline constexpr std::size_t kConnectCounter = 2016;
inline constexpr std::size_t kFetchCounter = 2020;
inline constexpr std::size_t kExecuteCounter = 2024;
inline constexpr std::size_t kPrepareCounter = 2028;
inline constexpr std::size_t kChunkLength = 2032;
inline constexpr std::size_t kMessageType = 2036;
inline constexpr std::size_t kReaderCount = 2040;
inline constexpr std::size_t kMonitorCount = 2044;
} // namespace SQLMonitorArea

// Message types.
enum TDVXTraceDataType { tdPrepare, tdExecute, tdFetch, tdConnect, tdTransaction, tdService };

inline constexpr const char* kSQLMonitorDefaultPrefix = "/DVX.SQL.MONITOR.";

// The channel's six objects, opened or created; shared by the writer and monitor programs.
// Every wait is bounded. Not copyable; closing unmaps and closes but leaves the named
// objects to the other processes (Unlink removes them).
class TSQLMonitorChannel {
public:
    enum TEvent { WriteEvent, WriteFinishedEvent, ReadEvent, ReadFinishedEvent };

    // Opens the objects of `prefix`, creating those that do not exist yet (a new area has
    // every counter 0). Raises EDVXClientError 54 with the system's error number.
    explicit TSQLMonitorChannel(const std::string& prefix = kSQLMonitorDefaultPrefix);
    TSQLMonitorChannel(const TSQLMonitorChannel&) = delete;
    TSQLMonitorChannel& operator=(const TSQLMonitorChannel&) = delete;
    ~TSQLMonitorChannel();

    // Removes the named objects (processes that have them open keep them).
    static void Unlink(const std::string& prefix = kSQLMonitorDefaultPrefix);

    // The mapped area, SQLMonitorArea::kSize bytes.
    unsigned char* Area() const { return m_area; }
    // An int32 of the area, changed atomically (every process sees the same word).
    std::atomic_ref<std::int32_t> Int(std::size_t offset) const;
    // Decrements the int32 when it is above 0; answers the new value (0 when it was 0).
    std::int32_t DecrementIfPositive(std::size_t offset) const;

    // Takes the mutex within `timeout`; a mutex whose owner died is taken over. False on
    // timeout.
    bool LockMutex(std::chrono::milliseconds timeout);
    void UnlockMutex();

    // Manual-reset events.
    void SetEvent(TEvent event);
    void ResetEvent(TEvent event);
    // True when the event is set within `timeout`.
    bool WaitEvent(TEvent event, std::chrono::milliseconds timeout);

private:
    struct Mapping;
    void Close() noexcept;
    void* ObjectAt(int index) const;

    unsigned char* m_area = nullptr;
    std::unique_ptr<Mapping[]> m_mappings;
};

class TMonitorWriterThread;
struct TMonitorWriterState;

// The process-wide hook that the trace points call. Each operation does nothing unless the
// hook is active, tracing is enabled, a monitor is attached and its category is wanted; it
// never raises (a failure drops the message).
class TDVXSQLMonitorHook : public TObject {
public:
    // Opens the channel; when that fails the hook is inactive for good (MonitorHook makes
    // hooks under one lock, so the channel is never made twice at once).
    explicit TDVXSQLMonitorHook(const std::string& prefix = kSQLMonitorDefaultPrefix);
    TDVXSQLMonitorHook(const TDVXSQLMonitorHook&) = delete;
    TDVXSQLMonitorHook& operator=(const TDVXSQLMonitorHook&) = delete;
    // Stops the writer (bounded wait) and closes the channel.
    ~TDVXSQLMonitorHook() override;

    virtual void SQLPrepare(TDVXQuery& query);
    virtual void SQLExecute(TDVXQuery& query);
    virtual void SQLFetch(TDVXQuery& query);
    virtual void DBConnect(TDVXDatabase& database);
    virtual void DBDisconnect(TDVXDatabase& database);
    virtual void TRStart(TDVXTransaction& transaction);
    virtual void TRCommit(TDVXTransaction& transaction);
    virtual void TRCommitRetaining(TDVXTransaction& transaction);
    virtual void TRRollback(TDVXTransaction& transaction);
    virtual void TRRollbackRetaining(TDVXTransaction& transaction);
    virtual void ServiceAttach(TComponent& service);
    virtual void ServiceDetach(TComponent& service);
    virtual void ServiceQuery(TComponent& service);
    virtual void ServiceStart(TComponent& service);

    bool Active() const { return m_active; }
    // False stops the writer thread: it writes what is queued unless that takes longer than
    // a second, and is waited for at most two seconds.
    void SetActive(bool active);
    bool ChannelCreated() const { return m_channel != nullptr; }
    // Whether anything would be traced now for the message type.
    bool Tracing(TDVXTraceDataType type) const;

    // Queues the text (after "\r\n[Application: <title>]\r\n") for the writer thread,
    // starting it when needed. With no monitor attached the writer stops and the message
    // is dropped. At most kMaxQueued messages wait; more are dropped and counted.
    void WriteSQLData(const std::string& text, TDVXTraceDataType type);

    static constexpr std::size_t kMaxQueued = 1000;
    std::size_t QueuedCount() const;
    std::uint64_t DroppedCount() const;
    bool WriterRunning() const { return m_writer != nullptr; }
    // How long a silent monitor or reader may keep the writer waiting before it is taken
    // as gone: a second unless set (tests shorten it). Read at each step of a wait.
    std::chrono::milliseconds AnswerWait() const;
    void SetAnswerWait(std::chrono::milliseconds wait);
    // At the program's end the stopped writer's object is left alone: the queue of the
    // main thread that freeing it would drain may be gone.
    void KeepWritersAtExit() { m_keepWriters = true; }

private:
    void StopWriter() noexcept;
    bool OpenChannel() noexcept;
    void TraceTransaction(TDVXTransaction& transaction, const char* what);
    void TraceService(TComponent& service, const char* what);

    std::string m_prefix;
    std::shared_ptr<TSQLMonitorChannel> m_channel;
    std::atomic<bool> m_active{true};
    std::shared_ptr<TMonitorWriterState> m_state;
    // Guards the writer's start and stop (trace points run on several threads).
    std::mutex m_writerMutex;
    TMonitorWriterThread* m_writer = nullptr;
    bool m_keepWriters = false;
};

// The process-wide hook, created on first use (null after the program began to end).
TDVXSQLMonitorHook* MonitorHook();
// The channel prefix of the hook; a different one closes the current hook (when no trace
// runs at the same time) so that the next use opens the new channel. For start-up and
// tests.
void SetSQLMonitorPrefix(const std::string& prefix);
// Writers that did not end within their bounded wait and were left running.
std::size_t AbandonedSQLMonitorWriters();
// Tracing as a whole (on by default).
void SetSQLMonitorEnabled(bool enabled);
bool SQLMonitorEnabled();

// What DVXTraceHook and DVXTraceLineHook hold by default: the trace points and the error
// lines of statements, handed to MonitorHook.
void SQLMonitorTracePoint(TDVXTracePoint point, TComponent* source);
void SQLMonitorTraceLine(const std::string& text, int kind);

// The program's title in every message; empty: the program file's name.
extern std::function<std::string()> DVXApplicationTitleHook;

// The text as the channel carries it: every character below 32 other than LF and CR
// becomes "#$" and two upper-case hexadecimal digits.
std::string EscapeMonitorText(const std::string& text);
