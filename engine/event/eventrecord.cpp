#include "engine/event/eventrecord.h"
#include "engine/event/eventctx.h"

// The recorder and the playback source come with the recording file format;
// until then nothing is recorded and no context has a stream to replay.

void EventRecordEvent(EventContext* context, unsigned id, uint32_t bytes, const void* data, bool source) {
    (void)context;
    (void)id;
    (void)bytes;
    (void)data;
    (void)source;
}

void EventRecordSave(EventContext* context) { (void)context; }

void EventRecordRelease(EventContext* context) { (void)context; }

// Nothing feeds the stream queue yet: its records are delivered in order.
void EventReplayStep(EventContext* context) {
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->stream);
    EventRecord record;
    while (EventQueueReaderRead(&reader, &record))
        EventDeliver(context, EVENT_MODE_REPLAY | (record.source ? EVENT_MODE_LIVE : 0), record.id, record.bytes,
                     record.data);
    EventQueueReaderClose(&reader);
}
