/*
 * Builds event contexts and drives them one pass at a time. A pass pumps input into the live
 * queue, then turns the clock, the queued events and the tick, or a step of the replay, into
 * events for the handlers. Live events go through EventDeliver, which updates the context's own
 * state before recording the event and calling the handlers. Two state bits steer the passes:
 * EVENT_START sets EVENT_CTX_CLOCK_SET, without which no clock or tick is sent, and EVENT_STOP
 * sets EVENT_CTX_STOPPING, on which the pass destroys the context. Posts and signals do not run
 * handlers themselves; they queue an event or set a wait bit and wake the context where needed.
 */
#include "engine/event/eventctx.h"
#include "engine/event/eventinput.h"
#include "engine/event/eventfile.h"
#include "engine/event/eventrecord.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"

#include <string.h>

EventContext* EventContextCurrent() {
    return PropContextGet() ? (EventContext*)PropContextGetSlot(PROP_SLOT_EVENT) : nullptr;
}

EventContext* EventContextGetActive() {
    ASSERT(PropContextGet());
    return (EventContext*)PropContextGetSlot(PROP_SLOT_EVENT);
}

bool EventIsPlayback() {
    EventContext* context = EventContextCurrent();
    return context && (context->kind & EVENT_CTX_PLAYBACK);
}

// Makes the new property context current during the setup, because EventRegister finds its event
// context through the thread, and puts the caller's back before returning. Takes over the source:
// it is either attached to the context or destroyed here. The caller still has to queue the
// result.
EventContext* EventContextMake(uint32_t flags, EventHandler createHandler, uint32_t paramBytes, const void* param,
                               const wchar_t* recordFile, EventPlaybackSource* source) {
    // Game time comes from the contexts' own clocks from now on.  Made here
    // rather than with the slot: property contexts that run no events (tests
    // of other modules among them) keep the real clock.
    TimeUseContextClock();
    PropContext* property = PropContextCreate((flags & EVENT_CTX_INTERACTIVE) ? (unsigned)PROP_FLAG_INTERACTIVE : 0u);
    ASSERT(property);
    PropContext* saved = PropContextGet();
    PropContextSet(property);
    EventContext* context = (EventContext*)PropContextGetSlot(PROP_SLOT_EVENT);
    ASSERT(context);

    context->reply.sleepLimit = EVENT_SLEEP_LIMIT_MS;
    // kind keeps the creation bits for later tests, while flags also gathers state such as
    // EVENT_CTX_STOPPING.
    context->flags = context->kind = flags;
    context->clock = context->startTime = TimeGetRealMs();
    EventQueueSetLive(&context->live, !(flags & EVENT_CTX_PLAYBACK));
    context->wake.sequence = EventNextSequence();
    context->wake.time = context->clock;
    // With a null or empty name there is no recorder; later code tests recordFile[0] to decide
    // whether to record.
    if (recordFile && recordFile[0]) {
        StrCopy(context->recordFile, recordFile, EVENT_PATH_CHARS);
        context->recorder = new EventRecorder;
        context->recorder->budget = EVENT_RECORD_BUDGET;
    }
    // A file that cannot be played leaves the context without a source: it
    // ends in its first pass.
    if (source && EventPlaybackSourceAttach(source, context))
        context->playback = source;
    else
        EventPlaybackSourceDestroy(source);
    if (createHandler)
        EventRegister(EVENT_START, createHandler, 0);
    // A playback context gets its EVENT_START from the recording, so none is posted for it. The
    // head and the parameter are queued as one payload, hence the limit on their sum.
    if (!(flags & EVENT_CTX_PLAYBACK)) {
        ASSERT(paramBytes <= EVENT_RECORD_MAX_BYTES - sizeof(EventStartHead));
        EventStartHead head = {ExeTimeGetFileTime(), context->clock, paramBytes};
        EventQueuePost(&context->live, EVENT_START, &head, sizeof(head), param, paramBytes);
    }
    PropContextSet(saved);
    return context;
}

void EventContextCreate(EventHandler createHandler, uint32_t paramBytes, const void* param,
                        const wchar_t* recordFile) {
    ASSERT(!PropContextGet());
    ASSERT(createHandler);
    // Queued only once it is complete, so the first pass finds both the handler and EVENT_START in
    // place.
    EventContextQueue(
        EventContextMake(EVENT_CTX_INTERACTIVE, createHandler, paramBytes, param, recordFile, nullptr));
}

// The built-in handling of an id, before the handlers see it.
static void EventBuiltIn(EventContext* context, unsigned id, uint32_t bytes, const void* data) {
    switch (id) {
    case EVENT_CLOCK: {
        uint32_t elapsed;
        // Until EVENT_START has set the clock there is no game time to advance.
        if (bytes != sizeof(elapsed) || !(context->flags & EVENT_CTX_CLOCK_SET))
            break;
        memcpy(&elapsed, data, sizeof(elapsed));
        context->gameTime = TimeAdvance(elapsed);
        break;
    }
    case EVENT_TICK:
        // Timers run against the game time that the pass's EVENT_CLOCK has just set. The reply is
        // reset after them, so the tick's handlers start from the defaults.
        if (context->flags & EVENT_CTX_CLOCK_SET)
            EventTimersRun(context, context->gameTime);
        context->reply.word0 = context->reply.word1 = 0;
        context->reply.sleepLimit = EVENT_SLEEP_LIMIT_MS;
        break;
    case EVENT_START: {
        EventStartHead head;
        // The clock is set once: a second start, or one shorter than its head, leaves it as it is.
        if (bytes < sizeof(head) || (context->flags & EVENT_CTX_CLOCK_SET)) {
            LogMsg(LOG_WARNING, "Start event of %u bytes ignored", bytes);
            break;
        }
        memcpy(&head, data, sizeof(head));
        TimeSetContext(head.fileTime, head.clockMs);
        context->flags |= EVENT_CTX_CLOCK_SET;
        context->gameTime = context->gameTimeAtStart = head.clockMs;
        break;
    }
    case EVENT_STOP:
        // Only marks the context; the handlers still receive the event, and the pass does the
        // destroying at its end.
        context->flags |= EVENT_CTX_STOPPING;
        break;
    case EVENT_STARTED:
        context->flags |= EVENT_CTX_STARTED;
        break;
    case EVENT_TICK_REPLY: {
        uint32_t words[2];
        if (bytes != sizeof(words))
            break;
        memcpy(words, data, sizeof(words));
        if (words[0] != context->reply.word0 || words[1] != context->reply.word1) {
            uint32_t mismatch[4] = {words[0], words[1], context->reply.word0, context->reply.word1};
            EventDispatch(&context->dispatcher, 0, EVENT_TICK_MISMATCH, sizeof(mismatch), mismatch, nullptr);
        }
        break;
    }
    default:
        break;
    }
}

// The order matters: the event is recorded while its payload is intact, before the handlers run
// and before a start payload is zeroed. That zeroing writes through data, so the payload of an
// EVENT_START must be in writable memory.
void EventDeliver(EventContext* context, uint32_t mode, unsigned id, uint32_t bytes, const void* data) {
    EventOsObserve(id, bytes, data);
    // Before the handlers, so that a handler that stops the context ends it
    // with the same pass.
    EventBuiltIn(context, id, bytes, data);
    if (context->recordFile[0])
        EventRecordEvent(context, id, bytes, data, (mode & EVENT_MODE_LIVE) != 0);
    // EVENT_SIGNAL and EVENT_TICK_REPLY have no handlers; for them the built-in handling and the
    // record are all.
    if (id >= EVENTS)
        return;
    // These two bits tell where the latest dispatched event came from, so the previous event's are
    // cleared first.
    context->flags &= ~(EVENT_CTX_FROM_STREAM | EVENT_CTX_FROM_LIVE);
    if (mode & EVENT_MODE_REPLAY)
        context->flags |= EVENT_CTX_FROM_STREAM;
    if (mode & EVENT_MODE_LIVE)
        context->flags |= EVENT_CTX_FROM_LIVE;
    EventDispatch(&context->dispatcher, mode, id, bytes, data, id == EVENT_TICK ? &context->reply : nullptr);
    // The creation parameter (the login record) is the create handler's
    // alone: the queue node that carried it is reused, so it goes now.
    if (id == EVENT_START && bytes)
        memset((void*)data, 0, bytes);
}

// Does not stop at an EVENT_STOP: events queued behind it are still delivered in this pass.
void EventDrainLive(EventContext* context) {
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &context->live);
    EventRecord record;
    while (EventQueueReaderRead(&reader, &record))
        EventDeliver(context, record.source ? EVENT_MODE_LIVE : 0, record.id, record.bytes, record.data);
    EventQueueReaderClose(&reader);
}

// Returns false once the context is destroyed; the caller must not touch the pointer after that.
bool EventContextRunPass(EventContext* context, uint32_t now) {
    int32_t since = ExeTimeDiff(now, context->clock);
    // Clamps the step to 0..EVENT_ELAPSED_MAX_MS: a difference of 16 gives 16, -10 gives 0 and
    // 700000 gives 600000. A clock that seems to run backwards thus never yields a huge unsigned
    // step.
    uint32_t elapsed = since < 1 ? 0 : since > (int32_t)EVENT_ELAPSED_MAX_MS - 1 ? EVENT_ELAPSED_MAX_MS : (uint32_t)since;
    context->clock = now;
    PropContextSet(context->property);
    // The pass's own events are live unless the context replays.
    uint32_t own = (context->kind & EVENT_CTX_PLAYBACK) ? 0 : EVENT_MODE_LIVE;

    // Pumped before the branches below, so input that arrives now is drained in this same pass.
    if (context->kind & EVENT_CTX_INTERACTIVE)
        EventOsPump(&context->live, (context->kind & EVENT_CTX_PLAYBACK) != 0);
    // The order of the cases decides: a system stop overrides a replay, and a playback context
    // with neither source nor stream left ends itself instead of falling through to live events.
    if (EventIsStopping()) {
        EventDeliver(context, own, EVENT_STOP, 0, nullptr);
    } else if (context->playback || !EventQueueIsEmpty(&context->stream)) {
        EventReplayStep(context);
    } else if (context->kind & EVENT_CTX_PLAYBACK) {
        EventDeliver(context, own, EVENT_STOP, 0, nullptr);  // the recording is exhausted
    } else if (context->flags & EVENT_CTX_CLOCK_SET) {
        // The clock goes first so that handlers of the queued events already see this pass's game
        // time; the tick comes last, and not at all if one of those events stopped the context.
        EventDeliver(context, own, EVENT_CLOCK, sizeof(elapsed), &elapsed);
        EventDrainLive(context);
        if (!(context->flags & EVENT_CTX_STOPPING)) {
            EventDeliver(context, own, EVENT_TICK, sizeof(elapsed), &elapsed);
            if (context->recordFile[0]) {
                uint32_t words[2] = {context->reply.word0, context->reply.word1};
                EventRecordEvent(context, EVENT_TICK_REPLY, sizeof(words), words, own != 0);
            }
        }
    } else {
        // No clock or tick yet: EVENT_START sets EVENT_CTX_CLOCK_SET during this drain, so they
        // begin with the next pass.
        EventDrainLive(context);  // the first pass finds EVENT_START there
    }

    if (!(context->flags & EVENT_CTX_STOPPING))
        return true;
    // Saved before the property context goes, since the event context lives in one of its slots.
    if ((context->kind & EVENT_CTX_INTERACTIVE) && context->recordFile[0])
        EventRecordSave(context);
    PropContextDestroy(context->property);
    return false;
}

void EventRegister(unsigned id, EventHandler handler, int priority) {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    EventDispatcherAdd(&context->dispatcher, id, handler, priority);
}

void EventUnregister(unsigned id, EventHandler handler) {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    ASSERT(id < EVENTS);
    ASSERT(id != EVENT_TIMER);
    ASSERT(handler);
    EventDispatcherRemove(&context->dispatcher, id, handler);
}

bool EventPost(EventContext* context, uint32_t key, uint32_t code, const void* data, uint32_t bytes) {
    ASSERT(context);
    if ((context->kind & EVENT_CTX_PLAYBACK) && !key)
        return true;  // the recording carries these
    // Queued before the wake, so the pass that the wake brings on finds the message.
    if (!EventQueuePostMessage(&context->live, key, code, data, bytes))
        return false;
    // An interactive context runs every frame anyway.
    if (!(context->kind & EVENT_CTX_INTERACTIVE))
        EventContextWake(context);
    return true;
}

void EventContextSignal(EventContext* context, uint32_t bit) {
    ASSERT(context);
    if (!(context->kind & EVENT_CTX_PLAYBACK)) {
        if (EventQueuePost(&context->live, EVENT_SIGNAL, &bit, sizeof(bit)) &&
            !(context->kind & EVENT_CTX_INTERACTIVE))
            EventContextWake(context);
        return;
    }
    bool awaited;
    {
        // The lock guards waitBits and awaitedBit, which EventContextWaitSatisfied reads under the
        // same lock. A bit that arrives before the replay waits for it stays set and is found
        // later.
        CCritSectLock lock(context->lock);
        unsigned word = bit / 32;
        unsigned count = context->waitBits.Count();
        // Grows the array to reach the bit and clears the added words. Bit 70 lies in word 2 under
        // mask 1 << 6; with one word present, the count becomes 3 and words 1 and 2 are zeroed.
        if (word >= count) {
            context->waitBits.SetCount(word + 1);
            memset(context->waitBits.Ptr() + count, 0, (word + 1 - count) * sizeof(uint32_t));
        }
        context->waitBits[word] |= 1u << (bit % 32);
        awaited = context->awaitedBit == bit;
    }
    // The answer was taken under the lock, but the wake happens after its release, so no lock is
    // held across the call.
    if (awaited)
        EventContextWake(context);
}

bool EventContextWaitSatisfied(EventContext* context) {
    CCritSectLock lock(context->lock);
    uint32_t bit = context->awaitedBit;
    // An awaitedBit of 0 means that nothing is awaited. A bit beyond the array has not been
    // signalled yet, and testing a bit does not clear it.
    if (!bit)
        return true;
    unsigned word = bit / 32;
    return word < context->waitBits.Count() && (context->waitBits[word] & (1u << (bit % 32)));
}

void EventSetMapId(uint32_t mapId) {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    context->mapId = mapId;
}
