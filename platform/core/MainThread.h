// Calls handed from worker threads to the main thread: one queue that the main
// thread drains. A GUI drains it from its event loop (see SetWakeMainThread);
// programs without one, and tests, call CheckSynchronize themselves.
#pragma once

#include <functional>
#include <thread>

// The main thread is the thread that started the program.
std::thread::id MainThreadId();
bool IsMainThread();

// Runs `method` on the main thread and returns when it has run, in order with
// every call queued before it. An exception it raises is rethrown here, unless
// `raiseOnMainThread`: then it leaves CheckSynchronize on the main thread instead
// (after this caller was released). On the main thread `method` runs at once.
// Blocks until the main thread drains the queue.
void SynchronizeOnMainThread(std::function<void()> method, const void* owner = nullptr,
                             bool raiseOnMainThread = false);
// Hands `method` to the main thread and returns at once; on the main thread it
// runs at once. An exception it raises leaves CheckSynchronize on the main thread.
void QueueOnMainThread(std::function<void()> method, const void* owner = nullptr);
// Hands `method` to the main thread's queue also when called on the main thread: it runs at
// the queue's next drain, behind every call queued before it, so that an event loop turns
// before it runs.
void PostToMainThread(std::function<void()> method, const void* owner = nullptr);
// Drops the queued (not synchronized) calls of `owner` that have not run yet.
void RemoveQueuedEvents(const void* owner);

// Main thread only (raises Exception elsewhere): runs the calls queued so far, in
// the order they were queued; when none is queued, first waits up to `timeoutMs`
// for one. Calls queued while it runs wait for the next call. True when any call
// ran. An exception from a call leaves at once; the calls behind it stay queued.
bool CheckSynchronize(int timeoutMs = 0);

// Called, on the queuing thread, when a call arrives in an empty queue and when
// calls remain after CheckSynchronize, so that an event loop can schedule a
// CheckSynchronize on the main thread. An empty function removes the hook.
void SetWakeMainThread(std::function<void()> wake);
