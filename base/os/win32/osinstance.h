// Single-instance lock: one running copy of the program per name.
#pragma once

// 0 when this process may run (it then holds the lock for its whole life);
// 1 when another copy runs: its window, when found, is brought to the front,
// otherwise *timedOut is set after waiting up to a minute for the other copy
// to end.
unsigned SingleInstanceLock(const char* name, bool* timedOut);
