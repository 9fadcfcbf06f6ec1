#include "platform/core/Thread.h"

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/core/MainThread.h"

namespace {

// How far a priority moves a thread's nice value from the process's own.
int NiceOffset(TThreadPriority priority) {
    switch (priority) {
    case tpIdle:
        return 39;
    case tpLowest:
        return 10;
    case tpLower:
        return 5;
    case tpNormal:
        return 0;
    case tpHigher:
        return -5;
    case tpHighest:
        return -10;
    case tpTimeCritical:
        return -15;
    }
    return 0;
}

// Relative to the process, so that a program started under `nice` does not run a lower
// priority thread above its own main thread.
int NiceValue(TThreadPriority priority) {
    const int process = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    return std::clamp(process + NiceOffset(priority), -20, 19);
}

} // namespace

TThread::TThread() = default;

TThread::~TThread() {
    if (m_thread.joinable()) {
        Terminate();
        RemoveQueuedEvents(this);
        try {
            WaitUntilEnded();
        } catch (...) {
            // A queued call of someone else failed while we waited; a destructor
            // has nobody to hand it to.
        }
        m_thread.join();
    }
    RemoveQueuedEvents(this);
}

void TThread::Start() {
    if (m_started.exchange(true)) {
        throw EThread("Cannot call Start on a running or finished thread");
    }
    m_thread = std::thread([this] { Run(); });
}

void TThread::Resume() {
    if (!m_started) {
        Start();
    }
}

void TThread::Run() {
    m_tid = static_cast<int>(::syscall(SYS_gettid));
    // A normal thread keeps what it inherited (a program started under nice stays so).
    if (m_priority != tpNormal) {
        ApplyPriority();
    }
    try {
        if (!m_terminated) {
            Execute();
        }
    } catch (...) {
        m_fatalException = std::current_exception();
    }
    m_finished = true;
    try {
        DoTerminate();
    } catch (...) {
        if (!m_fatalException) {
            m_fatalException = std::current_exception();
        }
    }
    bool freeIt = m_freeOnTerminate;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_endedChanged.notify_all();
    }
    if (freeIt) {
        // Joins this thread; it has nothing left to do but return.
        QueueOnMainThread([this] { delete this; });
    }
}

void TThread::DoTerminate() {
    if (OnTerminate) {
        SynchronizeOnMainThread([this] { OnTerminate(this); }, this, true);
    }
}

void TThread::WaitUntilEnded() {
    if (IsMainThread()) {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_ended) {
                    return;
                }
            }
            CheckSynchronize(10);
        }
    }
    std::unique_lock lock(m_mutex);
    m_endedChanged.wait(lock, [this] { return m_ended; });
}

int TThread::WaitFor() {
    if (m_freeOnTerminate) {
        throw EThread("Cannot call WaitFor on a thread that frees itself");
    }
    if (!m_started) {
        throw EThread("Cannot call WaitFor on a thread that was not started");
    }
    if (std::this_thread::get_id() == m_thread.get_id()) {
        throw EThread("A thread cannot wait for itself");
    }
    WaitUntilEnded();
    // The calls the thread queued before it ended run now, so that the owner may
    // delete it right away without losing them.
    if (IsMainThread()) {
        CheckSynchronize();
    }
    return m_returnValue;
}

void TThread::SetPriority(TThreadPriority priority) {
    m_priority = priority;
    if (m_tid != 0 && !m_finished) {
        ApplyPriority();
    }
}

void TThread::ApplyPriority() {
    // Linux keeps a nice value per thread; failure (no privilege to raise it, or a
    // thread that has just ended) leaves the thread as it was.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(m_tid.load()), NiceValue(m_priority));
}

void TThread::Synchronize(TThread* thread, std::function<void()> method) {
    SynchronizeOnMainThread(std::move(method), thread);
}

void TThread::Queue(TThread* thread, std::function<void()> method) {
    QueueOnMainThread(std::move(method), thread);
}

void TThread::RemoveQueuedEvents(TThread* thread) {
    ::RemoveQueuedEvents(thread);
}
