// Single-instance lock: one running copy of the program per name.
#pragma once

#include <stdint.h>

// 0 when this process may run (it then holds the lock for its whole life);
// 1 when another copy runs: its window, when found, is brought to the front,
// otherwise *timedOut is set after waiting up to a minute for the other copy
// to end.
unsigned SingleInstanceLock(const char* name, bool* timedOut);

// For tests: how long a second copy waits for the first to answer or end
// (0 restores the minute).
void SingleInstanceSetWaitMs(uint32_t ms);
