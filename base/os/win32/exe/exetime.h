// Clocks of the OS layer.
#pragma once

#include <stdint.h>

// Milliseconds, wrapping; starts just below a wrap so every comparison in the
// program must be a signed difference.
uint32_t ExeTimeGetMs();

// System time in 100-ns units since 1601-01-01 UTC.
uint64_t ExeTimeGetFileTime();

// Signed, wrap-safe difference of two millisecond times.
inline int32_t ExeTimeDiff(uint32_t a, uint32_t b) { return (int32_t)(a - b); }
