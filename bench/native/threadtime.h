// Processor time of the calling thread, for native benchmarks that time
// their own code and a peer's in turns: a busy machine's wall clock counts
// the time other programs ran.
#pragma once

#include <time.h>

inline double BenchThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}
