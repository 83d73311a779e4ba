// OS input of the interactive context: pumped into its live queue at the
// start of every pass, and an observed input state kept in step with every
// delivered event, live or replayed.
#pragma once

#include <stdint.h>

struct EventQueue;
struct OsInput;

// Pumps the thread's window messages and turns the OS input records into
// events on the live queue.  A replaying context still pumps (its windows
// must answer) but drops the records: its input comes from the recording.
void EventOsPump(EventQueue* live, bool replaying);
// One OS input record into zero or more events; frees the record's block.
void EventOsTranslate(EventQueue* live, OsInput* record);
void EventOsObserve(unsigned id, uint32_t bytes, const void* payload);

// Tests: both states back to their start, and the relative-mode mask.
void EventOsResetForTest();
void EventOsSetRelativeForTest(uint32_t mask);
