#include "app/import/ImportLogThread.h"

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

TQueuedImportReport::TQueuedImportReport(TImportReport& target, const void* owner,
                                         std::chrono::milliseconds stepInterval)
    : m_target(target), m_owner(owner), m_stepInterval(stepInterval),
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

void TQueuedImportReport::Post(Call call) {
    if (call.kind != Call::Step) {
        // Steps belong before whatever follows them.
        Flush();
    }
    bool wasEmpty = false;
    {
        std::lock_guard lock(m_mailbox->mutex);
        wasEmpty = m_mailbox->calls.empty();
        m_mailbox->calls.push_back(std::move(call));
    }
    if (!wasEmpty) {
        return; // the drain queued for the first call takes this one too
    }
    QueueOnMainThread(
        [mailbox = m_mailbox, target = &m_target] {
            std::vector<Call> calls;
            {
                std::lock_guard lock(mailbox->mutex);
                calls.swap(mailbox->calls);
            }
            for (const Call& c : calls) {
                switch (c.kind) {
                case Call::Clear:
                    target->ClearLines();
                    break;
                case Call::Line:
                    target->AddLine(c.line);
                    break;
                case Call::Start:
                    target->StartGauge(c.value);
                    break;
                case Call::Step:
                    target->StepGauge(c.value);
                    break;
                }
            }
        },
        m_owner);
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
    // The run's lines reach the window also when it ends by an error, which then goes on.
    TOnExit flush([&] { report.Flush(); });
    importer.Run(m_logPath);
}
