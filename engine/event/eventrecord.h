// Recording a context's delivered events and replaying a recording through
// the stream queue.
#pragma once

#include <stdint.h>

struct EventContext;

// Adds one delivered event to the context's recording (only called while the
// context has a record file).
void EventRecordEvent(EventContext* context, unsigned id, uint32_t bytes, const void* data, bool source);
// At the end of a context that still records: writes the record file.
void EventRecordSave(EventContext* context);
// Frees the recording and the playback source (context destruction).
void EventRecordRelease(EventContext* context);
// One replay step: taken while a playback source is attached or the stream
// queue holds records.
void EventReplayStep(EventContext* context);
