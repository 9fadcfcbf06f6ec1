// The SQL monitor's channel on POSIX shared memory: the area, a robust process-shared
// mutex and four manual-reset events, each a named object of its own.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>
#include <thread>

#include "dbclient/DVXSQLMonitor.h"
#include "dbclient/dvx.h"

namespace {

// The objects in the order of their indexes: 0 the mutex, 1 the area, 2-5 the events in
// the order of TSQLMonitorChannel::TEvent.
constexpr const char* kNames[] = {
    "Mutex", "SharedMem", "WriteEvent", "WriteFinishedEvent", "ReadEvent", "ReadFinishedEvent"};
// The length of kNames and of each channel's mapping table; the constructor and Close walk the
// same indexes.
constexpr int kObjectCount = 6;
constexpr int kMutexIndex = 0;
constexpr int kAreaIndex = 1;
constexpr int kFirstEventIndex = 2;

// Written last by the creator of a synchronisation object: the others wait for it.
constexpr std::uint32_t kReady = 0x31585644; // "DVX1"
// The limit on each of an opener's two waits for the creator: for the object's size and for its
// ready word.
constexpr auto kOpenWait = std::chrono::seconds(1);

// Lies directly in shared memory, so every process must agree on the layout. The ready word comes
// first here and in SharedEvent because the constructor reads it at the mapping's start, whichever
// type is there.
struct SharedMutex {
    std::uint32_t ready;
    pthread_mutex_t mutex;
};

// The mutex guards signalled, which holds the event's state; cond only wakes waiters to look at it
// again.
struct SharedEvent {
    std::uint32_t ready;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    std::int32_t signalled;
};

[[noreturn]] void Fail(int error) {
    RaiseClientError(54, {error});
}

// Turns a timeout into an absolute monotonic time, which changes of the wall clock do not move.
// Whole seconds are split off because tv_nsec must stay below 1,000,000,000: at 10 s 800,000,000
// ns, a timeout of 500 ms gives 11 s 300,000,000 ns.
timespec Deadline(std::chrono::milliseconds timeout) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                 std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    return {static_cast<time_t>(seconds.count()), static_cast<long>((total - seconds).count())};
}

// Locks a robust mutex by the deadline; a mutex whose owner died is made consistent.
bool LockBy(pthread_mutex_t* mutex, const timespec& deadline) {
    int result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    if (result == EOWNERDEAD) {
        // The lock is already held here. Unlocking without this call would make the mutex unusable
        // for every process.
        pthread_mutex_consistent(mutex);
        return true;
    }
    return result == 0;
}

// Process-shared lets other processes lock it; robust makes the next locker get EOWNERDEAD, which
// LockBy handles, instead of blocking when the owner dies.
void InitMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void InitEvent(SharedEvent* event, bool signalled) {
    InitMutex(&event->mutex);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    pthread_condattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // Must be the clock that Deadline reads, since WaitEvent passes its result to
    // pthread_cond_timedwait.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&event->cond, &attributes);
    pthread_condattr_destroy(&attributes);
    event->signalled = signalled ? 1 : 0;
}

// The one source for the size that the creator sets, an opener waits for and both map.
std::size_t ObjectSize(int index) {
    return index == kMutexIndex  ? sizeof(SharedMutex)
           : index == kAreaIndex ? SQLMonitorArea::kSize
                                 : sizeof(SharedEvent);
}

} // namespace

// The defaults mean "not open", so Close can run on a table that is only partly filled.
struct TSQLMonitorChannel::Mapping {
    int fd = -1;
    void* address = nullptr;
    std::size_t size = 0;
};

// Makes each object ready in turn: open or create, check the owner, settle the size, map, then
// initialise or wait for the creator.
TSQLMonitorChannel::TSQLMonitorChannel(const std::string& prefix)
    : m_mappings(std::make_unique<Mapping[]>(kObjectCount)) {
    try {
        for (int index = 0; index < kObjectCount; ++index) {
            Mapping& mapping = m_mappings[static_cast<std::size_t>(index)];
            const std::string name = prefix + kNames[index];
            const std::size_t size = ObjectSize(index);
            // O_EXCL lets exactly one process succeed in creating the object; that one sizes and
            // initialises it, and the others get EEXIST and open it below.
            mapping.fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            const bool created = mapping.fd >= 0;
            if (!created) {
                if (errno != EEXIST) {
                    Fail(errno);
                }
                mapping.fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
                if (mapping.fd < 0) {
                    Fail(errno);
                }
            }
            struct stat status {};
            // The result serves both the ownership check and, for an opener, the first look at the
            // size.
            if (fstat(mapping.fd, &status) != 0) {
                Fail(errno);
            }
            // Trace text may hold parameter values: only our own, private objects will do.
            if (status.st_uid != geteuid() || (status.st_mode & 077) != 0) {
                Fail(EACCES);
            }
            if (created) {
                // A new object has length 0 and grows with zero bytes, so the area's counters
                // start at 0 and a ready word differs from kReady until it is stored.
                if (ftruncate(mapping.fd, static_cast<off_t>(size)) != 0) {
                    Fail(errno);
                }
            } else {
                // The creator may not have sized it yet.
                const auto until = std::chrono::steady_clock::now() + kOpenWait;
                // Touching mapped pages beyond the object's end would kill the process with
                // SIGBUS, so mapping waits for the full size.
                while (static_cast<std::size_t>(status.st_size) < size) {
                    if (std::chrono::steady_clock::now() > until) {
                        Fail(EINVAL);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    if (fstat(mapping.fd, &status) != 0) {
                        Fail(errno);
                    }
                }
            }
            void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, mapping.fd, 0);
            if (address == MAP_FAILED) {
                Fail(errno);
            }
            // Recorded at once, so that Close unmaps it if a later step fails.
            mapping.address = address;
            mapping.size = size;
            if (index == kAreaIndex) {
                m_area = static_cast<unsigned char*>(address);
                // The area has no ready word: its zero bytes are already a valid start.
                continue;
            }
            std::uint32_t* ready = static_cast<std::uint32_t*>(address);
            if (created) {
                if (index == kMutexIndex) {
                    InitMutex(&static_cast<SharedMutex*>(address)->mutex);
                } else {
                    // WriteFinishedEvent starts set: no chunk is under way.
                    InitEvent(static_cast<SharedEvent*>(address),
                              index - kFirstEventIndex == WriteFinishedEvent);
                }
                // The release store pairs with the acquire load below: whoever sees kReady also
                // sees the finished mutex and condition variable.
                std::atomic_ref<std::uint32_t>(*ready).store(kReady, std::memory_order_release);
            } else {
                const auto until = std::chrono::steady_clock::now() + kOpenWait;
                while (std::atomic_ref<std::uint32_t>(*ready).load(std::memory_order_acquire) !=
                       kReady) {
                    if (std::chrono::steady_clock::now() > until) {
                        Fail(ETIMEDOUT);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so what was opened so far is
        // released here.
        Close();
        throw;
    }
    // A monitor that died while counted leaves no negative counts behind.
    for (std::size_t offset : {SQLMonitorArea::kMonitorCount, SQLMonitorArea::kReaderCount}) {
        std::int32_t value = Int(offset).load();
        // A failed exchange reloads value, so a count that another process has meanwhile brought
        // to 0 or above is kept: -2 becomes 0, 3 stays 3.
        while (value < 0 && !Int(offset).compare_exchange_weak(value, 0)) {
        }
    }
}

TSQLMonitorChannel::~TSQLMonitorChannel() {
    Close();
}

// Clears each entry after releasing it, so a second call finds nothing to do.
void TSQLMonitorChannel::Close() noexcept {
    for (int index = 0; index < kObjectCount; ++index) {
        Mapping& mapping = m_mappings[static_cast<std::size_t>(index)];
        if (mapping.address != nullptr) {
            munmap(mapping.address, mapping.size);
            mapping.address = nullptr;
        }
        if (mapping.fd >= 0) {
            close(mapping.fd);
            mapping.fd = -1;
        }
    }
    m_area = nullptr;
}

// Results are not checked, so a name that does not exist is passed over.
void TSQLMonitorChannel::Unlink(const std::string& prefix) {
    for (const char* name : kNames) {
        shm_unlink((prefix + name).c_str());
    }
}

// The offset must be a multiple of 4 and leave four bytes in the area; the last counter, at 2044,
// ends exactly at 2048.
std::atomic_ref<std::int32_t> TSQLMonitorChannel::Int(std::size_t offset) const {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(m_area + offset));
}

std::int32_t TSQLMonitorChannel::DecrementIfPositive(std::size_t offset) const {
    std::atomic_ref<std::int32_t> value = Int(offset);
    std::int32_t current = value.load();
    while (current > 0 && !value.compare_exchange_weak(current, current - 1)) {
    }
    // After a successful exchange current still holds the old value: 3 stores 2 and answers 2. At
    // 0 or below nothing is stored and the answer is 0.
    return current > 0 ? current - 1 : 0;
}

// After true, the same thread must call UnlockMutex.
bool TSQLMonitorChannel::LockMutex(std::chrono::milliseconds timeout) {
    auto* shared = static_cast<SharedMutex*>(ObjectAt(kMutexIndex));
    return LockBy(&shared->mutex, Deadline(timeout));
}

void TSQLMonitorChannel::UnlockMutex() {
    auto* shared = static_cast<SharedMutex*>(ObjectAt(kMutexIndex));
    pthread_mutex_unlock(&shared->mutex);
}

void* TSQLMonitorChannel::ObjectAt(int index) const {
    return m_mappings[static_cast<std::size_t>(index)].address;
}

void TSQLMonitorChannel::SetEvent(TEvent event) {
    // Event numbers start at 0 and follow the mutex and the area: ReadEvent, 2, is object 4.
    auto* shared = static_cast<SharedEvent*>(ObjectAt(kFirstEventIndex + event));
    if (LockBy(&shared->mutex, Deadline(std::chrono::seconds(1)))) {
        shared->signalled = 1;
        // The event stays set until ResetEvent, so all waiters are woken, not just one. Changing
        // the flag under the mutex keeps a waiter from missing it between its check and its sleep.
        pthread_cond_broadcast(&shared->cond);
        pthread_mutex_unlock(&shared->mutex);
    }
}

void TSQLMonitorChannel::ResetEvent(TEvent event) {
    auto* shared = static_cast<SharedEvent*>(ObjectAt(kFirstEventIndex + event));
    if (LockBy(&shared->mutex, Deadline(std::chrono::seconds(1)))) {
        shared->signalled = 0;
        pthread_mutex_unlock(&shared->mutex);
    }
}

bool TSQLMonitorChannel::WaitEvent(TEvent event, std::chrono::milliseconds timeout) {
    auto* shared = static_cast<SharedEvent*>(ObjectAt(kFirstEventIndex + event));
    // One deadline covers both the lock and the wait, so together they keep to the timeout. With a
    // timeout of 0 an event that is already set still answers true if its mutex is free.
    const timespec deadline = Deadline(timeout);
    if (!LockBy(&shared->mutex, deadline)) {
        return false;
    }
    // Condition variables may wake without cause, so the flag decides, not the wake-up.
    while (shared->signalled == 0) {
        int result = pthread_cond_timedwait(&shared->cond, &shared->mutex, &deadline);
        if (result == EOWNERDEAD) {
            // The wait came back holding the mutex of a dead owner; once it is consistent, the
            // loop checks the flag again.
            pthread_mutex_consistent(&shared->mutex);
        } else if (result != 0) {
            break;
        }
    }
    // Read again after a timeout too, as the mutex is held again by then: an event set at the last
    // moment still counts.
    const bool signalled = shared->signalled != 0;
    pthread_mutex_unlock(&shared->mutex);
    return signalled;
}
