// What the benchmarks share for their figures: the clock, checks that end the run, timed
// rounds of two ways of doing the same work and their medians.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Ends the program with 1 when the benchmark's own check fails.
inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::exit(1);
    }
}

// The middle value; of an even count, the mean of the two middle ones.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One warm-up run of each, then `rounds` rounds: a before b in even rounds, b before a in
// odd ones. The medians of what a and b return (their times).
inline std::pair<double, double> AlternatingMedians(int rounds, const std::function<double()>& a,
                                                    const std::function<double()>& b) {
    a();
    b();
    std::vector<double> as;
    std::vector<double> bs;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            as.push_back(a());
            bs.push_back(b());
        } else {
            bs.push_back(b());
            as.push_back(a());
        }
    }
    return {Median(as), Median(bs)};
}
