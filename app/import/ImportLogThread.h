// The import worker: runs the importer on its own thread, hands its report lines
// and gauge steps to the main thread in order, and can be held between two lines
// while the user is asked whether to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/import/ImportLogCore.h"
#include "platform/core/Thread.h"

// Shared by the import window (main thread) and its worker.
class TImportGate {
public:
    // Main thread: the worker waits at its next safe point (before a file or a
    // line) until Resume. Returns at once; the worker may finish the line it is on.
    void Pause();
    void Resume();
    bool Paused() const;
    // Worker: waits while paused.
    void WaitWhilePaused();

    // Read by the worker for each record line.
    std::atomic<bool> ShowLineNumbers{false};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_paused = false;
};

// A report sink for the worker side that forwards every call to `target` on the main
// thread, in order. Gauge steps are added up and forwarded at most every `stepInterval` and
// before any other call, so the gauge reaches the same positions in far fewer calls. The main
// thread takes the queued calls a slice at a time (at most `callsPerDrain` calls, consecutive
// lines handed over in one AddLines), and its event loop turns between two slices, so that
// the window answers however many lines come (a line number for every record). The worker
// waits while `maxQueued` calls are queued, so that a main thread slower than the import
// holds it back instead of gathering a backlog. On the main thread itself every call is
// forwarded at once.
class TQueuedImportReport : public TImportReport {
public:
    static constexpr std::size_t kMaxQueuedCalls = 16384;
    static constexpr std::size_t kCallsPerDrain = 2048;

    // `target` must outlive the calls this object queues; `owner` tags them (see
    // RemoveQueuedEvents).
    TQueuedImportReport(TImportReport& target, const void* owner,
                        std::chrono::milliseconds stepInterval = std::chrono::milliseconds(50),
                        std::size_t maxQueued = kMaxQueuedCalls,
                        std::size_t callsPerDrain = kCallsPerDrain);

    void ClearLines() override;
    void AddLine(const std::string& line) override;
    void StartGauge(std::int64_t maxValue) override;
    void StepGauge(std::int64_t count) override;
    // Forwards the steps added up so far.
    void Flush();
    // Flush, then waits until the main thread has taken every queued call, so that whatever
    // the worker hands the main thread next comes after them.
    void WaitUntilTaken();

    // The calls queued now, and the most that were ever queued at once.
    std::size_t QueuedCalls() const;
    std::size_t MostQueuedCalls() const;

private:
    struct Call {
        enum Kind { Clear, Line, Start, Step } kind;
        std::string line;
        std::int64_t value = 0;
    };
    struct Mailbox;

    void Post(Call call);

    const void* m_owner;
    std::chrono::milliseconds m_stepInterval;
    std::shared_ptr<Mailbox> m_mailbox;
    std::int64_t m_pendingSteps = 0;
    std::chrono::steady_clock::time_point m_lastStepPost;
};

// The worker thread of one import: created suspended and started by the import window,
// which owns it and deletes it after its end: when the next import starts, on the window's
// StopImport or with the window. It stops at the next safe point after Terminate. An error
// that ended the import is its FatalException.
class TMyThread : public TThread {
public:
    // `report` receives the reports on the main thread and must outlive the thread.
    TMyThread(std::string logPath, std::unique_ptr<TImportInsertSink> inserts,
              TImportReport& report, std::shared_ptr<TImportGate> gate);

protected:
    void Execute() override;

private:
    class Control;

    std::string m_logPath;
    std::unique_ptr<TImportInsertSink> m_inserts;
    TImportReport& m_report;
    std::shared_ptr<TImportGate> m_gate;
};
