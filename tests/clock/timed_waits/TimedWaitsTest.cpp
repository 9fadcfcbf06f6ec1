// Run with the calendar clock moved (the shifted clock preloaded): a wait until a moment of the
// calendar clock lasts as long as it would at the real hour, and a wait by the monotonic clock
// is left alone. A clock set back would otherwise end the first at once, one set forward make it
// last for days; the database engine waits so.
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>

namespace {

constexpr long kWaitNanoseconds = 200'000'000;

// `clock`'s time now plus the wait.
timespec DeadlineBy(clockid_t clock) {
    timespec deadline{};
    clock_gettime(clock, &deadline);
    deadline.tv_nsec += kWaitNanoseconds;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    return deadline;
}

TEST(TimedWaits, LastAsLongAsAskedWhateverTheCalendarClockSays) {
    struct Case {
        const char* what;
        std::function<int()> wait;
    };
    const Case cases[] = {
        {"a condition variable of the calendar clock",
         [] {
             pthread_cond_t condition = PTHREAD_COND_INITIALIZER;
             pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
             const timespec deadline = DeadlineBy(CLOCK_REALTIME);
             pthread_mutex_lock(&mutex);
             int result = 0;
             while ((result = pthread_cond_timedwait(&condition, &mutex, &deadline)) == 0) {
             }
             pthread_mutex_unlock(&mutex);
             return result;
         }},
        {"a condition variable of the monotonic clock",
         [] {
             pthread_condattr_t attributes;
             pthread_condattr_init(&attributes);
             pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
             pthread_cond_t condition;
             pthread_cond_init(&condition, &attributes);
             pthread_condattr_destroy(&attributes);
             pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
             const timespec deadline = DeadlineBy(CLOCK_MONOTONIC);
             pthread_mutex_lock(&mutex);
             int result = 0;
             while ((result = pthread_cond_timedwait(&condition, &mutex, &deadline)) == 0) {
             }
             pthread_mutex_unlock(&mutex);
             pthread_cond_destroy(&condition);
             return result;
         }},
        {"a semaphore",
         [] {
             sem_t semaphore;
             sem_init(&semaphore, 0, 0);
             const timespec deadline = DeadlineBy(CLOCK_REALTIME);
             int result = 0;
             while ((result = sem_timedwait(&semaphore, &deadline)) != 0 && errno == EINTR) {
             }
             const int error = result == 0 ? 0 : errno;
             sem_destroy(&semaphore);
             return error;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.wait(), ETIMEDOUT);
        EXPECT_GE(std::chrono::steady_clock::now() - start,
                  std::chrono::nanoseconds(kWaitNanoseconds))
            << "the wait ended before its time";
    }
}

} // namespace
