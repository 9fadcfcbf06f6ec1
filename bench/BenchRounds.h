// Timed rounds of two ways of doing the same work, in alternating order, and their medians.
#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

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
