// The OS layer's clocks on the host.
#include "base/rtl/exe/exetime.h"

#include <time.h>

uint32_t ExeTimeGetMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)((uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u);
}

uint64_t ExeTimeGetFileTime() {
    // 1601-01-01 to 1970-01-01 in 100-ns units.
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (uint64_t)t.tv_sec * 10000000u + (uint64_t)t.tv_nsec / 100u + 116444736000000000ull;
}
