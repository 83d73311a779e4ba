// Timing of benchmark bodies.
#pragma once

#include <chrono>

// Runs body(call) until half a second has passed; seconds per call.
template <class Body> double BenchSecondsPerCall(Body body) {
    using Clock = std::chrono::steady_clock;
    unsigned calls = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        for (unsigned i = 0; i < 16; ++i)
            body(calls + i);
        calls += 16;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    return seconds / calls;
}
