// Timing of benchmark bodies.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <stdio.h>
#include <stdlib.h>

// The short pass make test runs (VX_BENCH_QUICK set): each benchmark takes
// its smallest sizes and one batch per figure, so what it checks still runs
// and its figures are only a sign of life.
inline bool BenchQuick() {
    static const bool quick = getenv("VX_BENCH_QUICK") != nullptr;
    return quick;
}

// Runs body(call) until half a second has passed (two calls in the short
// pass); seconds per call.
template <class Body> double BenchSecondsPerCall(Body body) {
    using Clock = std::chrono::steady_clock;
    unsigned calls = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    const unsigned batch = BenchQuick() ? 2 : 16;
    do {
        for (unsigned i = 0; i < batch; ++i)
            body(calls + i);
        calls += batch;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5 && !BenchQuick());
    return seconds / calls;
}

// Seconds since t on the steady clock.
inline double BenchSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The value below which a share p (0 to 1) of the samples lie.
inline double BenchPercentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, (size_t)(p * (double)samples.size()))];
}

// "min / median / max" of sorted samples, scaled, with `digits` decimals.
inline std::string BenchSpread(const std::vector<double>& v, double scale, int digits) {
    if (v.empty())
        return "-";
    char text[96];
    snprintf(text, sizeof(text), "%.*f / %.*f / %.*f", digits, v.front() * scale, digits, v[v.size() / 2] * scale,
             digits, v.back() * scale);
    return text;
}

// The median of sorted samples (0 for none).
inline double BenchMedian(const std::vector<double>& v) { return v.empty() ? 0 : v[v.size() / 2]; }

// Seconds per call of body over several runs (one in the short pass), sorted:
// for a side that cannot be timed in turns with its peer.
template <class Body> std::vector<double> BenchRuns(int runs, Body body) {
    std::vector<double> seconds;
    for (int run = 0; run < (BenchQuick() ? 1 : runs); ++run)
        seconds.push_back(BenchSecondsPerCall(body));
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

// Ours and a peer timed in turns over several runs (one in the short pass),
// so that a change of the machine's load falls on both: each side's seconds
// per call and the peer : ours time ratios (above 1: ours is faster), each
// sorted.
struct BenchTurns {
    std::vector<double> ours, peer, ratios;
    // "min / median / max" of one of the lists, scaled, with `digits` decimals.
    std::string Spread(const std::vector<double>& v, double scale, int digits) const {
        return BenchSpread(v, scale, digits);
    }
};

template <class Ours, class Peer> BenchTurns BenchInTurns(int runs, Ours ours, Peer peer) {
    BenchTurns t;
    for (int run = 0; run < (BenchQuick() ? 1 : runs); ++run) {
        t.ours.push_back(BenchSecondsPerCall(ours));
        t.peer.push_back(BenchSecondsPerCall(peer));
        t.ratios.push_back(t.peer.back() / t.ours.back());
    }
    for (std::vector<double>* v : {&t.ours, &t.peer, &t.ratios})
        std::sort(v->begin(), v->end());
    return t;
}
