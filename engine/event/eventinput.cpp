#include "engine/event/eventinput.h"

// The window layer that leaves translated OS input records does not exist
// yet: until it does, the interactive context takes no OS input and keeps no
// observed state.
void EventOsPump(EventQueue* live) { (void)live; }

void EventOsObserve(unsigned id, uint32_t bytes, const void* payload) {
    (void)id;
    (void)bytes;
    (void)payload;
}
