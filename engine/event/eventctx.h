// The event context record and the scheduler's internals, shared by the
// event module's files (contexts, scheduler, timers, input, recording).
#pragma once

#include "engine/event/event.h"
#include "engine/event/eventqueue.h"
#include "base/rtl/oscrit.h"
#include "base/rtl/array.h"
#include "base/rtl/priq.h"

#include <stdint.h>

struct PropContext;
struct EventPlaybackSource;
struct EventRecorder;

// Context flags.
enum : uint32_t {
    EVENT_CTX_INTERACTIVE   = 0x001,  // input pump, frame pacing, bound to one worker
    EVENT_CTX_PLAYBACK      = 0x004,  // replayed events come from the stream queue
    EVENT_CTX_PLAYBACK_FILE = 0x010,  // the recording comes from a playback file
    EVENT_CTX_CLOCK_SET     = 0x040,  // EVENT_START has been dispatched
    EVENT_CTX_STOPPING      = 0x080,  // EVENT_STOP has been dispatched; this pass ends the context
    EVENT_CTX_FROM_STREAM   = 0x100,  // dispatching an event of the stream queue
    EVENT_CTX_FROM_LIVE     = 0x200,  // dispatching a live-source event
    EVENT_CTX_REPLAY_HOLD   = 0x400,  // the next recorded clock event lies ahead of real time
    EVENT_CTX_STARTED       = 0x800,  // EVENT_STARTED has been delivered
    EVENT_CTX_NO_PACING     = 0x1000, // replay is not held back to real time
    EVENT_CTX_SECRET_INPUT  = 0x2000, // a secret box has the focus: typing is recorded as placeholders
};

constexpr uint32_t EVENT_RECORD_BUDGET = 0x500000;  // bytes a context may record
constexpr unsigned EVENT_PATH_CHARS = 260;
constexpr int64_t  EVENT_SPIN_US = 250;             // the last part of a frame period is spun through
constexpr uint32_t EVENT_SLEEP_AFTER_PASS_MS = 16;  // most a worker sleeps after running a context

// The context's place in the scheduler's heap, ordered by wake time, then
// sequence.  Guarded by the scheduler lock.
struct EventWakeEntry {
    bool     queued;
    unsigned index;
    uint32_t time;      // real-time clock ms
    uint32_t sequence;
};

// A one-shot timer in the context's timer heap, ordered by due time.
struct EventTimer {
    EventHandler handler;
    uintptr_t    param;
    uint32_t     start;  // game time when it was set
    uint32_t     due;
    CPriLink     link;
};

struct EventContext {
    uint32_t        flags;
    uint32_t        kind;          // the creation flags: read by other threads, never changed
    PropContext*    property;      // destroying it destroys this record
    EventDispatcher dispatcher;
    EventQueue      live;          // posted events and OS input
    EventQueue      stream;        // events of a replayed recording
    TPriQueue<EventTimer> timers{offsetof(EventTimer, link)};
    EventWakeEntry  wake;
    EventTickReply  reply;
    uint32_t        clock;         // real-time clock at the start of the latest pass
    uint32_t        startTime;
    uint32_t        gameTime;
    uint32_t        gameTimeAtStart;
    uint64_t        frameStart;    // performance counter at the start of the latest paced pass
    uint32_t        mapId;
    EventPlaybackSource* playback;
    EventRecorder*  recorder;      // eventrecord.h; null while nothing is recorded
    wchar_t         recordFile[EVENT_PATH_CHARS];  // empty when not recording
    CCritSect       lock;          // guards the wait bits
    TArray<uint32_t> waitBits{64};
    uint32_t        awaitedBit;
    uint32_t        boundThread;
};

// The calling thread's event context, null when it has none.
EventContext* EventContextCurrent();

// Makes a context (flags as above) on its own property context and leaves the
// calling thread's current context as it was; EventContextQueue then hands
// it to the scheduler, or destroys it when the system is stopping.
EventContext* EventContextMake(uint32_t flags, EventHandler createHandler, uint32_t paramBytes, const void* param,
                               const wchar_t* recordFile, EventPlaybackSource* source);
void          EventContextQueue(EventContext* context);

// One pass of the context at the caller's clock; false when the context ended
// in it (it is destroyed then).
bool EventContextRunPass(EventContext* context, uint32_t now);

// Delivers one event: the observed input state, the built-in handling of the
// id, recording, then the handlers (ids from EVENTS on are not dispatched).
void EventDeliver(EventContext* context, uint32_t mode, unsigned id, uint32_t bytes, const void* data);
// Delivers every event queued in the live queue when the drain starts.
void EventDrainLive(EventContext* context);

// Scheduler internals.
uint32_t EventNextSequence();
// Moves the wake time forward to `time` when it is not later (new sequence).
void     EventContextWakeAt(EventContext* context, uint32_t time);
void     EventContextWake(EventContext* context);  // now
bool     EventContextWaitSatisfied(EventContext* context);
bool     EventIsStopping();
// Microseconds of the frame period still ahead of the context's frame start;
// 0 or less when none (or the rate is 0).
int64_t  EventFrameRemainingUs(EventContext* context);

// Test seams.  With manual scheduling the first context does not install the
// scheduler as an idle procedure: the test calls EventSchedule itself.
// EventSchedulerReset clears the stopping flag of a system with no context.
void     EventSetManualSchedule(bool manual);
void     EventSchedulerReset();
unsigned EventContextCountForTest();

// Timers (eventtimer.cpp).
void EventTimersRun(EventContext* context, uint32_t gameTime);
bool EventTimerPeek(EventContext* context, uint32_t* due);
void EventTimersFree(EventContext* context);
