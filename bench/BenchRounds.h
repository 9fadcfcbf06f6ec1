// What the benchmarks share for their figures: whole-number arguments, the clock, checks
// that end the run, timed rounds of two ways of doing the same work and their medians, and
// the bounds the figures must keep.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first N arguments as whole numbers, `defaults` for those not given. Prints "usage:
// <program> <usage>" and ends the program with 2 when one of them is not positive.
template <std::size_t N>
std::array<int, N> PositiveArguments(int argc, char** argv, const std::array<int, N>& defaults,
                                     const char* usage) {
    std::array<int, N> values = defaults;
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(argc) > i + 1) {
            values[i] = std::atoi(argv[i + 1]);
        }
        if (values[i] <= 0) {
            std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
            std::exit(2);
        }
    }
    return values;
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

// A benchmark's bounds: each figure is checked against its own, which is printed beside it,
// "(at least 0.5)", with ": MISSED" when the figure falls short, and the program ends with 1
// when one was missed, so that a regression fails the run that shows it.
class TBounds {
public:
    // The text to print after a figure that must be at least `bound`.
    std::string AtLeast(double value, double bound) {
        return Check(value >= bound, "at least", bound);
    }
    // The text to print after a figure that must be at most `bound`.
    std::string AtMost(double value, double bound) {
        return Check(value <= bound, "at most", bound);
    }
    // The program's exit code: 0 when every bound was met, else 1 after a line that says so.
    int Result() const {
        if (m_missed > 0) {
            std::printf("%d of the bounds missed\n", m_missed);
        }
        return m_missed > 0 ? 1 : 0;
    }

private:
    std::string Check(bool met, const char* how, double bound) {
        char text[64];
        std::snprintf(text, sizeof text, "(%s %g%s)", how, bound, met ? "" : ": MISSED");
        m_missed += met ? 0 : 1;
        return text;
    }

    int m_missed = 0;
};
