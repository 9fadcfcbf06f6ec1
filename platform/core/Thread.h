// Worker threads in the platform's manner: Execute runs on its own thread, stops
// when asked (Terminate/Terminated), hands work to the main thread (Synchronize,
// Queue), and reports its end on the main thread (OnTerminate).
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "platform/core/Strings.h"

class EThread : public Exception {
public:
    using Exception::Exception;
};

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A thread object is created suspended: C++ cannot start Execute before the
// derived object is complete, so the creator calls Start (or Resume).
//
// After Execute returns (or raises: the exception is kept as FatalException),
// DoTerminate runs OnTerminate on the main thread while the worker waits; an
// exception from OnTerminate goes to the main thread's handler. With
// FreeOnTerminate the object is then deleted on the main thread, after every call
// the worker queued; otherwise its owner deletes it.
//
// Deleting a running thread object asks it to stop and waits for it, but by then
// the derived part is gone: a derived class whose Execute or queued calls use its
// own members calls Terminate() and WaitFor() in its destructor. Never delete the
// object from its own Execute.
class TThread : public TObject {
public:
    TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    ~TThread() override;

    // Starts Execute. Raises EThread when started before.
    void Start();
    // Starts a suspended thread; nothing once it runs.
    void Resume();
    bool Suspended() const { return !m_started; }

    // Asks Execute to stop; Execute tests Terminated between steps. A thread
    // terminated before it starts never runs Execute.
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    // Execute has returned.
    bool Finished() const { return m_finished; }

    // Waits until the thread has ended (OnTerminate included) and answers
    // ReturnValue. On the main thread it runs queued calls while waiting, so the
    // worker's Synchronize calls cannot deadlock, and every call the worker queued
    // has run when it returns. Raises EThread for a thread that
    // frees itself, was never started, or is the calling thread.
    int WaitFor();

    bool FreeOnTerminate() const { return m_freeOnTerminate; }
    void SetFreeOnTerminate(bool value) { m_freeOnTerminate = value; }
    // Mapped to the thread's nice value (tpNormal 0, lower priorities up to 19);
    // raising it above normal needs privileges and is silently not done without.
    TThreadPriority Priority() const { return m_priority; }
    void SetPriority(TThreadPriority priority);

    int ReturnValue() const { return m_returnValue; }
    // The exception that escaped Execute, or null.
    std::exception_ptr FatalException() const { return m_fatalException; }

    // Run on the main thread when the thread ends; sender is the thread.
    TNotifyEvent OnTerminate;

    // The thread-less forms: `thread` (may be null) only tags queued calls so that
    // RemoveQueuedEvents can drop them. See MainThread.h for the semantics.
    static void Synchronize(TThread* thread, std::function<void()> method);
    static void Queue(TThread* thread, std::function<void()> method);
    static void RemoveQueuedEvents(TThread* thread);

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate (when set) on the main thread; called on the worker thread.
    virtual void DoTerminate();
    void Synchronize(std::function<void()> method) { Synchronize(this, std::move(method)); }
    void Queue(std::function<void()> method) { Queue(this, std::move(method)); }
    void SetReturnValue(int value) { m_returnValue = value; }

private:
    void Run();
    void ApplyPriority();
    void WaitUntilEnded();

    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_freeOnTerminate{false};
    std::atomic<TThreadPriority> m_priority{tpNormal};
    std::atomic<int> m_tid{0};
    std::atomic<int> m_returnValue{0};
    std::exception_ptr m_fatalException;
    std::mutex m_mutex;
    std::condition_variable m_endedChanged;
    bool m_ended = false;
};
