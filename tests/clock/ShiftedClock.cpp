// Preloaded into a test process (LD_PRELOAD) to run it at another wall-clock time: the
// calendar clock starts at TRAFFIC_CLOCK_AT ("yyyy-mm-dd hh:mm:ss", local time) and runs on
// from there. Only the calendar clock moves; the monotonic clocks, timed waits and file times
// stay real, so waits and process-shared events behave as they do at any other hour.
#include <dlfcn.h>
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

time_t time(time_t* value) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (value != nullptr) {
        *value = now.tv_sec;
    }
    return now.tv_sec;
}

} // extern "C"
