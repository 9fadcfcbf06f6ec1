#include "app/import/ImportLogThread.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/core/MainThread.h"
#include "platform/core/ScopeGuard.h"

void TImportGate::Pause() {
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void TImportGate::Resume() {
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_resumed.notify_all();
}

bool TImportGate::Paused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void TImportGate::WaitWhilePaused() {
    std::unique_lock lock(m_mutex);
    m_resumed.wait(lock, [this] { return !m_paused; });
}

struct TQueuedImportReport::Mailbox {
    Mailbox(TImportReport& target, const void* owner, std::size_t maxQueued,
            std::size_t callsPerDrain)
        : target(target), owner(owner), maxQueued(std::max<std::size_t>(maxQueued, 1)),
          callsPerDrain(std::max<std::size_t>(callsPerDrain, 1)) {}

    // Takes up to `count` calls from the front; `more` tells whether calls remain.
    std::vector<Call> Take(std::size_t count, bool& more) {
        std::vector<Call> taken;
        {
            std::lock_guard lock(mutex);
            count = std::min(count, calls.size());
            taken.reserve(count);
            std::move(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(count),
                      std::back_inserter(taken));
            calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(count));
            more = !calls.empty();
        }
        room.notify_all();
        return taken;
    }

    // Main thread: hands `taken` to the target, each run of lines in one call. Steps among
    // them are added up and handed over after those lines: a slice is shown as a whole, and a
    // step of one line between two line numbers would cut every run into single lines.
    void Forward(std::vector<Call>& taken) {
        std::vector<std::string> lines;
        std::int64_t steps = 0;
        auto forwardPending = [&] {
            if (!lines.empty()) {
                target.AddLines(lines);
                lines.clear();
            }
            if (steps != 0) {
                target.StepGauge(std::exchange(steps, 0));
            }
        };
        for (Call& c : taken) {
            switch (c.kind) {
            case Call::Line:
                lines.push_back(std::move(c.line));
                break;
            case Call::Step:
                steps += c.value;
                break;
            case Call::Clear:
                forwardPending();
                target.ClearLines();
                break;
            case Call::Start:
                forwardPending();
                target.StartGauge(c.value);
                break;
            }
        }
        forwardPending();
    }

    // One slice of the queue, on the main thread. The next slice is queued behind whatever the
    // event loop has to do meanwhile, before this one is forwarded, so that a target that
    // raises loses no later call.
    static void DrainSlice(const std::shared_ptr<Mailbox>& mailbox) {
        bool more = false;
        std::vector<Call> taken = mailbox->Take(mailbox->callsPerDrain, more);
        if (more) {
            PostToMainThread([mailbox] { DrainSlice(mailbox); }, mailbox->owner);
        }
        mailbox->Forward(taken);
    }

    TImportReport& target;
    const void* const owner;
    const std::size_t maxQueued;
    const std::size_t callsPerDrain;
    mutable std::mutex mutex;
    // Signalled whenever the main thread took calls.
    std::condition_variable room;
    std::deque<Call> calls;
    std::size_t mostQueued = 0;
};

TQueuedImportReport::TQueuedImportReport(TImportReport& target, const void* owner,
                                         std::chrono::milliseconds stepInterval,
                                         std::size_t maxQueued, std::size_t callsPerDrain)
    : m_owner(owner), m_stepInterval(stepInterval),
      m_mailbox(std::make_shared<Mailbox>(target, owner, maxQueued, callsPerDrain)),
      m_lastStepPost(std::chrono::steady_clock::now()) {}

void TQueuedImportReport::ClearLines() {
    Post({Call::Clear, {}, 0});
}

void TQueuedImportReport::AddLine(const std::string& line) {
    Post({Call::Line, line, 0});
}

void TQueuedImportReport::StartGauge(std::int64_t maxValue) {
    Post({Call::Start, {}, maxValue});
}

void TQueuedImportReport::StepGauge(std::int64_t count) {
    m_pendingSteps += count;
    auto now = std::chrono::steady_clock::now();
    if (now - m_lastStepPost >= m_stepInterval) {
        m_lastStepPost = now;
        Flush();
    }
}

void TQueuedImportReport::Flush() {
    if (m_pendingSteps == 0) {
        return;
    }
    std::int64_t steps = m_pendingSteps;
    m_pendingSteps = 0;
    Post({Call::Step, {}, steps});
}

void TQueuedImportReport::WaitUntilTaken() {
    Flush();
    std::unique_lock lock(m_mailbox->mutex);
    m_mailbox->room.wait(lock, [this] { return m_mailbox->calls.empty(); });
}

std::size_t TQueuedImportReport::QueuedCalls() const {
    std::lock_guard lock(m_mailbox->mutex);
    return m_mailbox->calls.size();
}

std::size_t TQueuedImportReport::MostQueuedCalls() const {
    std::lock_guard lock(m_mailbox->mutex);
    return m_mailbox->mostQueued;
}

void TQueuedImportReport::Post(Call call) {
    if (call.kind != Call::Step) {
        // Steps belong before whatever follows them.
        Flush();
    }
    const bool onMainThread = IsMainThread();
    Mailbox& mailbox = *m_mailbox;
    bool wasEmpty = false;
    {
        std::unique_lock lock(mailbox.mutex);
        // The main thread must not wait for itself.
        if (!onMainThread) {
            mailbox.room.wait(lock, [&] { return mailbox.calls.size() < mailbox.maxQueued; });
        }
        wasEmpty = mailbox.calls.empty();
        mailbox.calls.push_back(std::move(call));
        mailbox.mostQueued = std::max(mailbox.mostQueued, mailbox.calls.size());
    }
    if (onMainThread) {
        bool more = false;
        std::vector<Call> taken = mailbox.Take(std::numeric_limits<std::size_t>::max(), more);
        mailbox.Forward(taken);
        return;
    }
    if (wasEmpty) {
        // Later calls wait for this slice, or for the slices it queues.
        QueueOnMainThread([mailbox = m_mailbox] { Mailbox::DrainSlice(mailbox); }, m_owner);
    }
}

// The user's say, as the worker sees it: the gate, the thread's stop request.
class TMyThread::Control : public TImportControl {
public:
    explicit Control(TMyThread& thread) : m_thread(thread) {}
    bool StopRequested() override {
        m_thread.m_gate->WaitWhilePaused();
        return m_thread.Terminated();
    }
    bool ShowLineNumbers() override { return m_thread.m_gate->ShowLineNumbers; }

private:
    TMyThread& m_thread;
};

TMyThread::TMyThread(std::string logPath, std::unique_ptr<TImportInsertSink> inserts,
                     TImportReport& report, std::shared_ptr<TImportGate> gate)
    : m_logPath(std::move(logPath)), m_inserts(std::move(inserts)), m_report(report),
      m_gate(std::move(gate)) {}

void TMyThread::Execute() {
    TQueuedImportReport report(m_report, this);
    Control control(*this);
    TSyslogImporter importer(*m_inserts, report, control);
    // The run's lines reach the window also when it ends by an error, which then goes on,
    // and before the thread's end does.
    TOnExit flush([&] { report.WaitUntilTaken(); });
    importer.Run(m_logPath);
}
