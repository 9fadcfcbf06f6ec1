// Preloaded into a test process (LD_PRELOAD) to run it at another wall-clock time: the
// calendar clock starts at TRAFFIC_CLOCK_AT ("yyyy-mm-dd hh:mm:ss", local time) and runs on
// from there. Only the calendar clock moves; the monotonic clocks, timed waits and file times
// stay real, so waits and process-shared events behave as they do at any other hour. A wait
// until a moment of the calendar clock (the database engine computes its deadlines so) is a
// wait until that moment less the shift: otherwise a clock set back would end every such wait
// at once, and the engine would spin, and one set forward would make it wait for days.
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime RealClockGetTime() {
    static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

time_t ComputeShift() {
    const char* at = std::getenv("TRAFFIC_CLOCK_AT");
    if (at == nullptr) {
        return 0;
    }
    std::tm wanted{};
    if (std::sscanf(at, "%d-%d-%d %d:%d:%d", &wanted.tm_year, &wanted.tm_mon, &wanted.tm_mday,
                    &wanted.tm_hour, &wanted.tm_min, &wanted.tm_sec) != 6) {
        std::fprintf(stderr, "TRAFFIC_CLOCK_AT must read yyyy-mm-dd hh:mm:ss, not \"%s\"\n", at);
        std::abort();
    }
    wanted.tm_year -= 1900;
    wanted.tm_mon -= 1;
    wanted.tm_isdst = -1;
    timespec now{};
    RealClockGetTime()(CLOCK_REALTIME, &now);
    return std::mktime(&wanted) - now.tv_sec;
}

time_t Shift() {
    static const time_t shift = ComputeShift();
    return shift;
}

template <typename Function> Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A deadline of the calendar clock as the kernel's real one.
timespec RealDeadline(const timespec* deadline) {
    timespec real = *deadline;
    real.tv_sec -= Shift();
    return real;
}

// Whether the condition variable waits by the calendar clock, as it says itself: glibc (2.25
// on) keeps the clock of pthread_condattr_setclock in a bit of the variable, so that a
// process-shared one made by another process (the SQL monitor's) is known too.
bool WaitsByCalendar(const pthread_cond_t* condition) {
    constexpr unsigned kMonotonicClock = 2;
    return (condition->__data.__wrefs & kMonotonicClock) == 0;
}

} // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* value) {
    const int result = RealClockGetTime()(clock, value);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        value->tv_sec += Shift();
    }
    return result;
}

int gettimeofday(timeval* value, void*) {
    timespec now{};
    const int result = clock_gettime(CLOCK_REALTIME, &now);
    if (result == 0) {
        value->tv_sec = now.tv_sec;
        value->tv_usec = static_cast<suseconds_t>(now.tv_nsec / 1000);
    }
    return result;
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex,
                           const timespec* deadline) {
    using TimedWait = int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*);
    static const auto real = Real<TimedWait>("pthread_cond_timedwait");
    if (!WaitsByCalendar(condition)) {
        return real(condition, mutex, deadline);
    }
    const timespec realDeadline = RealDeadline(deadline);
    return real(condition, mutex, &realDeadline);
}

int sem_timedwait(sem_t* semaphore, const timespec* deadline) {
    using TimedWait = int (*)(sem_t*, const timespec*);
    static const auto real = Real<TimedWait>("sem_timedwait");
    const timespec realDeadline = RealDeadline(deadline);
    return real(semaphore, &realDeadline);
}

time_t time(time_t* value) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (value != nullptr) {
        *value = now.tv_sec;
    }
    return now.tv_sec;
}

} // extern "C"
