// OS input of the interactive context: pumped into its live queue at the
// start of every pass, and an observed input state kept in step with every
// delivered event, live or replayed.
#pragma once

#include <stdint.h>

struct EventQueue;

void EventOsPump(EventQueue* live);
void EventOsObserve(unsigned id, uint32_t bytes, const void* payload);
