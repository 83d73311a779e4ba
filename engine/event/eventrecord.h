// Recording a context's delivered events and replaying a recording through
// the stream queue.
#pragma once

#include <stdint.h>

struct EventContext;
struct EventPlaybackSource;

// Adds one delivered event to the context's recording (only called while the
// context has a record file).  Past the budget nothing more is taken; what
// was recorded is still saved.
void EventRecordEvent(EventContext* context, unsigned id, uint32_t bytes, const void* data, bool source);
// At the end of a context that records: writes the record file.  Failures
// are logged; false then.
bool EventRecordSave(EventContext* context);
// Frees the recording and the playback source (context destruction).
void EventRecordRelease(EventContext* context);
// One replay step: taken while a playback source is attached or the stream
// queue holds records.
void EventReplayStep(EventContext* context);

// Opens and checks the playback file for its new context (the current one).
// False when the file cannot be played: the reason is logged.
bool EventPlaybackSourceAttach(EventPlaybackSource* source, EventContext* context);
void EventPlaybackSourceDestroy(EventPlaybackSource* source);
