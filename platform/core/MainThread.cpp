/*
 * Passes calls from worker threads to the main thread through one process-wide queue guarded by a
 * mutex. A worker pushes its call and either returns at once or waits on a state it shares with
 * that call. The main thread pops the calls one by one in CheckSynchronize, runs each with no lock
 * held, then releases the waiter or rethrows the exception. The wake hook also runs unlocked, when
 * the queue stops being empty and when a drain leaves calls behind.
 */
#include "platform/core/MainThread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/core/Exceptions.h"

namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id kMainThread = std::this_thread::get_id();

// Shared by the waiting thread and the queued call: the waiter may return as soon as `finished` is
// set, while Release has yet to notify `done`, so neither side alone can own it.
struct SyncState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;
};

struct Call {
    std::function<void()> method;
    const void* owner = nullptr;
    std::shared_ptr<SyncState> sync; // set while a caller waits for the call
    bool raiseOnMainThread = false;
};

struct CallQueue {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Call> calls;
    std::function<void()> wake;
};

CallQueue& Queue() {
    static CallQueue queue;
    return queue;
}

// Calls a copy of the hook after unlocking. The mutex is not recursive, so a hook that queued a
// call while it was held would lock up.
void Wake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(Queue().mutex);
        wake = Queue().wake;
    }
    if (wake) {
        wake();
    }
}

void Push(Call call) {
    CallQueue& queue = Queue();
    // Only the step from empty to non-empty wakes the loop; calls pushed behind others rely on
    // that wake, or on the one CheckSynchronize sends when it leaves calls queued.
    bool wasEmpty = false;
    {
        std::lock_guard lock(queue.mutex);
        wasEmpty = queue.calls.empty();
        queue.calls.push_back(std::move(call));
    }
    queue.arrived.notify_all();
    if (wasEmpty) {
        Wake();
    }
}

bool Pending() {
    std::lock_guard lock(Queue().mutex);
    return !Queue().calls.empty();
}

void Release(SyncState& sync, std::exception_ptr error) {
    {
        std::lock_guard lock(sync.mutex);
        sync.finished = true;
        sync.error = std::move(error);
    }
    sync.done.notify_all();
}

} // namespace

std::thread::id MainThreadId() {
    return kMainThread;
}

bool IsMainThread() {
    return std::this_thread::get_id() == kMainThread;
}

void SynchronizeOnMainThread(std::function<void()> method, const void* owner,
                             bool raiseOnMainThread) {
    if (IsMainThread()) {
        method();
        return;
    }
    auto sync = std::make_shared<SyncState>();
    Push({std::move(method), owner, sync, raiseOnMainThread});
    std::exception_ptr error;
    {
        std::unique_lock lock(sync->mutex);
        // The predicate covers a call that finished before the wait began as well as spurious
        // wake-ups.
        sync->done.wait(lock, [&] { return sync->finished; });
        // Taken out, so the exception is freed on this thread and not with the call.
        error = std::move(sync->error);
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

void QueueOnMainThread(std::function<void()> method, const void* owner) {
    if (IsMainThread()) {
        method();
        return;
    }
    PostToMainThread(std::move(method), owner);
}

void PostToMainThread(std::function<void()> method, const void* owner) {
    Push({std::move(method), owner, nullptr, false});
}

void RemoveQueuedEvents(const void* owner) {
    std::lock_guard lock(Queue().mutex);
    auto& calls = Queue().calls;
    // Synchronized calls stay even when the owner matches: their callers are blocked until the
    // call has run.
    std::erase_if(calls, [&](const Call& call) { return call.owner == owner && !call.sync; });
}

bool CheckSynchronize(int timeoutMs) {
    if (!IsMainThread()) {
        throw Exception("CheckSynchronize called from a thread other than the main thread");
    }
    CallQueue& queue = Queue();
    std::size_t count = 0;
    {
        std::unique_lock lock(queue.mutex);
        if (queue.calls.empty() && timeoutMs > 0) {
            queue.arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return !queue.calls.empty(); });
        }
        // Fixes how many calls this drain runs. With three queued and one of them posting a
        // fourth, three run and the fourth waits; otherwise a call that reposts itself would never
        // let the drain end.
        count = queue.calls.size();
    }
    bool ran = false;
    for (std::size_t i = 0; i < count; ++i) {
        Call call;
        {
            std::lock_guard lock(queue.mutex);
            // A call that has just run may have shortened the queue, through RemoveQueuedEvents or
            // a nested CheckSynchronize.
            if (queue.calls.empty()) {
                break;
            }
            call = std::move(queue.calls.front());
            queue.calls.pop_front();
        }
        ran = true;
        std::exception_ptr error;
        try {
            call.method();
        } catch (...) {
            error = std::current_exception();
        }
        if (call.sync && call.raiseOnMainThread) {
            Release(*call.sync, nullptr);
        } else if (call.sync) {
            // Handed over whole: the waiting thread alone owns the exception now.
            Release(*call.sync, std::exchange(error, nullptr));
        }
        if (error) {
            // Leaving by exception skips the wake after the loop, and pushes to a non-empty queue
            // do not wake, so the calls left behind need one here.
            if (Pending()) {
                Wake();
            }
            std::rethrow_exception(error);
        }
    }
    if (Pending()) {
        Wake();
    }
    return ran;
}

void SetWakeMainThread(std::function<void()> wake) {
    std::lock_guard lock(Queue().mutex);
    Queue().wake = std::move(wake);
}
