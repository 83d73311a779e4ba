#include "engine/event/eventctx.h"
#include "engine/event/eventrecord.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exeio.h"
#include "base/rtl/exe/exetime.h"
#include "base/os/win32/osexcept.h"
#include "base/os/win32/osguard.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/gr/grdevice.h"

#include <windows.h>

namespace {

// Everything but the sequence counter is guarded by `lock`.
struct EventScheduler {
    CCritSect              lock;
    TArray<EventContext*>  heap;  // by wake time, then sequence
    unsigned               contextCount = 0;
    bool                   stopping = false;
    unsigned               frameRate = 0;
    int64_t                framePeriodUs = 0;
    EventCloseHook         closeHook = nullptr;
    bool                   manual = false;
};

}  // namespace

static volatile LONG s_sequence;

// Made on first use and never destroyed: a worker left running at exit may
// still call the scheduler.
static EventScheduler& Sched() {
    static EventScheduler* s_sched = new EventScheduler;
    return *s_sched;
}

uint32_t EventNextSequence() { return (uint32_t)InterlockedIncrement(&s_sequence); }

// The performance counter in microseconds.
static int64_t EventCounterUs() {
    static const int64_t s_frequency = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (int64_t)ExeTimeScaleCounts((uint64_t)counter.QuadPart, 1000000, (uint64_t)s_frequency);
}

// The heap of queued contexts.  Equal wake times run in queue order: a
// context queued again always takes a newer sequence number.
static bool EventWakesBefore(const EventContext* a, const EventContext* b) {
    int32_t diff = ExeTimeDiff(a->wake.time, b->wake.time);
    return diff < 0 || (diff == 0 && (int32_t)(a->wake.sequence - b->wake.sequence) < 0);
}

static void EventHeapSet(EventScheduler& s, unsigned index, EventContext* context) {
    s.heap[index] = context;
    context->wake.index = index;
}

static void EventHeapSiftUp(EventScheduler& s, unsigned index, EventContext* context) {
    while (index) {
        unsigned parent = (index - 1) / 2;
        if (!EventWakesBefore(context, s.heap[parent]))
            break;
        EventHeapSet(s, index, s.heap[parent]);
        index = parent;
    }
    EventHeapSet(s, index, context);
}

static void EventHeapSiftDown(EventScheduler& s, unsigned index, EventContext* context) {
    unsigned count = s.heap.Count();
    for (;;) {
        unsigned child = index * 2 + 1;
        if (child >= count)
            break;
        if (child + 1 < count && EventWakesBefore(s.heap[child + 1], s.heap[child]))
            ++child;
        if (!EventWakesBefore(s.heap[child], context))
            break;
        EventHeapSet(s, index, s.heap[child]);
        index = child;
    }
    EventHeapSet(s, index, context);
}

static void EventHeapAdd(EventScheduler& s, EventContext* context) {
    ASSERT(!context->wake.queued);
    context->wake.queued = true;
    s.heap.Add(context);
    EventHeapSiftUp(s, s.heap.Count() - 1, context);
}

static void EventHeapRemove(EventScheduler& s, EventContext* context) {
    ASSERT(context->wake.queued);
    unsigned index = context->wake.index;
    ASSERT(index < s.heap.Count() && s.heap[index] == context);
    context->wake.queued = false;
    EventContext* last = s.heap.Last();
    s.heap.SetCount(s.heap.Count() - 1);
    if (last == context)
        return;
    // The last context fills the hole and moves whichever way it must.
    if (index && EventWakesBefore(last, s.heap[(index - 1) / 2]))
        EventHeapSiftUp(s, index, last);
    else
        EventHeapSiftDown(s, index, last);
}

// Re-positions a queued context after its wake entry changed.
static void EventHeapUpdate(EventScheduler& s, EventContext* context) {
    if (!context->wake.queued)
        return;
    EventHeapRemove(s, context);
    EventHeapAdd(s, context);
}

// Every queued context becomes due at `time` (the sequence order stays).
static void EventHeapWakeAll(EventScheduler& s, uint32_t time) {
    for (EventContext* context : s.heap)
        context->wake.time = time;
    // Equal times: the sequence alone orders them now.
    for (unsigned i = s.heap.Count() / 2; i-- > 0;)
        EventHeapSiftDown(s, i, s.heap[i]);
}

// Slot creator and destroyer: every property context carries an event
// context record; the first one starts the scheduler and the last one ends
// the main loop and gives the time module its real clock back.
unsigned EventSchedule(unsigned nowMs, unsigned threadId);

static void* EventContextCreateProc() {
    EventScheduler& s = Sched();
    {
        CCritSectLock lock(s.lock);
        if (!s.contextCount++ && !s.manual)
            ExeIdleProcAdd(EventSchedule);
    }
    EventContext* context = new EventContext();
    context->property = PropContextGet();
    return context;
}

static void EventContextDestroyProc(void* value) {
    EventContext* context = (EventContext*)value;
    EventScheduler& s = Sched();
    if (context->kind & EVENT_CTX_INTERACTIVE) {
        EventCloseHook hook;
        {
            CCritSectLock lock(s.lock);
            hook = s.closeHook;
            s.closeHook = nullptr;
        }
        if (hook)
            hook();
        // The game is over: every other context ends with it.
        CCritSectLock lock(s.lock);
        if (!s.stopping) {
            s.stopping = true;
            EventHeapWakeAll(s, context->clock);
        }
    }
    EventRecordRelease(context);
    {
        CCritSectLock lock(s.lock);
        if (context->wake.queued)
            EventHeapRemove(s, context);
    }
    EventTimersFree(context);
    delete context;

    CCritSectLock lock(s.lock);
    ASSERT_TEXT(s.contextCount, "s_contextCount");
    if (!--s.contextCount) {
        ExeIdleProcRemove(EventSchedule);
        TimeUseRealClock();
        ExeMainLoopExit();
    }
}

[[maybe_unused]] static const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_EVENT, EventContextCreateProc);
[[maybe_unused]] static const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_EVENT, EventContextDestroyProc);

void EventContextQueue(EventContext* context) {
    EventScheduler& s = Sched();
    s.lock.Enter();
    if (!s.stopping) {
        EventHeapAdd(s, context);
        s.lock.Leave();
        return;
    }
    s.lock.Leave();
    // A stopping system takes no new context.
    if ((context->kind & EVENT_CTX_INTERACTIVE) && context->recordFile[0])
        EventRecordSave(context);
    PropContextDestroy(context->property);
}

void EventContextWakeAt(EventContext* context, uint32_t time) {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    if (ExeTimeDiff(time, context->wake.time) > 0)
        return;
    context->wake.sequence = EventNextSequence();
    context->wake.time = time;
    EventHeapUpdate(s, context);
}

void EventContextWake(EventContext* context) { EventContextWakeAt(context, TimeGetRealMs()); }

bool EventIsStopping() {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    return s.stopping;
}

void EventContextClose() {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    EventQueuePost(&context->live, EVENT_STOP, nullptr, 0);
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    context->wake.time = context->clock;
    EventHeapUpdate(s, context);
}

void EventStop() {
    EventContext* current = EventContextCurrent();
    if (current && (current->kind & EVENT_CTX_PLAYBACK))
        return;
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    s.stopping = true;
    if (s.contextCount)
        EventHeapWakeAll(s, TimeGetRealMs());
    else
        ExeMainLoopExit();
}

void EventSetFrameRate(unsigned framesPerSecond) {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    s.frameRate = framesPerSecond;
    s.framePeriodUs = framesPerSecond ? 1000000 / framesPerSecond : 0;
}

unsigned EventGetFrameRate() {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    return s.frameRate;
}

void EventSetCloseHook(EventCloseHook hook) {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    s.closeHook = hook;
}

// The graphics device the frame system drew with; closed by the close hook.
static HGrDevice s_grDevice;

static void EventGrCloseDevice() {
    ASSERT(s_grDevice);
    HGrDevice device = s_grDevice;
    s_grDevice = nullptr;
    if (device)
        HandleClose(device);
}

void EventGrSetDevice(HGrDevice device) {
    if (!ALWAYS(device))
        return;
    // A second device replaces the first rather than leaking it.
    if (NEVER(s_grDevice))
        EventGrCloseDevice();
    s_grDevice = (HGrDevice)HandleDuplicate(device);
    EventSetCloseHook(EventGrCloseDevice);
    // A device whose pending settings fail still draws with its previous
    // ones: the failure is logged, the start goes on.
    if (!GrDeviceValidate(device))
        LogMsg(LOG_FAILURE, "Event: Failed to validate Gr device\n");
}

void EventSetManualSchedule(bool manual) {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    s.manual = manual;
}

void EventSchedulerReset() {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    ASSERT(!s.contextCount);
    s.stopping = false;
}

unsigned EventContextCountForTest() {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    return s.contextCount;
}

// Under the scheduler lock.
static int64_t EventFrameRemainingLocked(EventScheduler& s, EventContext* context) {
    if (!s.framePeriodUs)
        return 0;
    return s.framePeriodUs - (EventCounterUs() - (int64_t)context->frameStart);
}

int64_t EventFrameRemainingUs(EventContext* context) {
    EventScheduler& s = Sched();
    CCritSectLock lock(s.lock);
    return EventFrameRemainingLocked(s, context);
}

// When a context that just ran a pass wants its next one, under the lock.
static uint32_t EventNextWake(EventScheduler& s, EventContext* context) {
    uint32_t clock = context->clock;
    if (context->kind & EVENT_CTX_INTERACTIVE) {
        int64_t remaining = EventFrameRemainingLocked(s, context);
        return remaining > 0 ? clock + (uint32_t)(remaining / 1000) : clock;
    }
    if (s.stopping)
        return clock;
    if (context->flags & EVENT_CTX_REPLAY_HOLD)
        return clock + context->reply.sleepLimit;
    if (!EventContextWaitSatisfied(context))
        return clock + EVENT_SLEEP_LIMIT_MS;
    if (!EventQueueIsEmpty(&context->stream))
        return clock;
    if (context->playback)
        return clock + EVENT_SLEEP_LIMIT_MS;
    if (!EventQueueIsEmpty(&context->live))
        return clock;
    uint32_t due;
    if (EventTimerPeek(context, &due)) {
        int32_t ahead = ExeTimeDiff(due, context->gameTime);
        if (ahead < (int32_t)context->reply.sleepLimit)
            return clock + (uint32_t)ahead;
    }
    return clock + context->reply.sleepLimit;
}

// A structured exception inside a pass is left to the crash reporter; the
// interactive context adds what it knows to the report first.
static LONG EventPassFilter(EXCEPTION_POINTERS* pointers, void* param) {
    (void)param;
    // Informational exceptions (thread names, debug output) are not failures.
    if (pointers->ExceptionRecord->ExceptionCode < 0x80000000u)
        return EXCEPTION_CONTINUE_SEARCH;
    if (OsExceptionFilterBreakpoint(pointers) == EXCEPTION_CONTINUE_EXECUTION)
        return EXCEPTION_CONTINUE_EXECUTION;
    EventContext* context = EventContextCurrent();
    if (context && (context->kind & EVENT_CTX_INTERACTIVE)) {
        uint32_t seconds = (context->clock - context->startTime) / 1000;
        char text[64];
        StrPrintf(text, sizeof(text), "MapId: %u\r\nFlags: 0x%x\r\nElapsedTime: %02u:%02u:%02u\r\n", context->mapId,
                  context->flags, seconds / 3600, seconds / 60 % 60, seconds % 60);
        ErrReportSection("Game Context", text);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

namespace {
struct EventPassCall {
    EventContext* context;
    uint32_t      now;
    bool          keep;
};
}  // namespace

static void EventPassProc(void* param) {
    EventPassCall* call = (EventPassCall*)param;
    call->keep = EventContextRunPass(call->context, call->now);
}

unsigned EventSchedule(unsigned nowMs, unsigned threadId) {
    ASSERT(threadId);
    uint32_t now = nowMs;
    uint32_t first = EventNextSequence();
    EventScheduler& s = Sched();
    uint32_t sleep = 0xFFFFFFFF;
    bool interactive = false;
    bool haveNext = false;
    uint32_t nextWake = 0;

    s.lock.Enter();
    while (s.heap.Count()) {
        EventContext* context = s.heap[0];
        if (context->kind & EVENT_CTX_INTERACTIVE) {
            if (context->boundThread && context->boundThread != threadId) {
                sleep = 1;
                break;
            }
            context->boundThread = threadId;
            interactive = true;
            sleep = 0;
        } else {
            now = TimeGetRealMs();
        }

        // Each call runs a context at most once: one queued again during
        // the call has a newer sequence than the call's first.
        bool due = (int32_t)(first - context->wake.sequence) > 0 && ExeTimeDiff(now, context->wake.time) >= 0;
        if (!due) {
            int32_t ahead = ExeTimeDiff(context->wake.time, now);
            sleep = ahead > 0 ? (uint32_t)ahead : 0;
            if (interactive && !s.frameRate)
                sleep = 0;
            break;
        }

        if (interactive && s.framePeriodUs) {
            if (EventFrameRemainingLocked(s, context) > EVENT_SPIN_US) {
                sleep = 1;
                break;
            }
            int64_t start;
            do {
                YieldProcessor();
                start = EventCounterUs();
            } while (start - (int64_t)context->frameStart < s.framePeriodUs);
            context->frameStart = (uint64_t)start;
        }

        EventHeapRemove(s, context);
        s.lock.Leave();
        EventPassCall call = {context, now, false};
        OsGuardedCall(EventPassProc, &call, EventPassFilter, nullptr, nullptr);
        s.lock.Enter();

        if (call.keep) {
            context->wake.sequence = EventNextSequence();
            context->wake.time = EventNextWake(s, context);
            EventHeapAdd(s, context);
        }
        if (!interactive && s.heap.Count()) {
            haveNext = true;
            nextWake = s.heap[0]->wake.time;
        }
    }
    s.lock.Leave();
    PropContextSet(nullptr);

    // The worker of the interactive context paces the frames itself and
    // comes straight back.
    if (interactive) {
        if (sleep)
            ExeSleep(sleep == 1 ? 0 : 1);
        return 0;
    }
    if (haveNext) {
        int32_t ahead = ExeTimeDiff(nextWake, now);
        if (ahead > 0) {
            if ((uint32_t)ahead < sleep)
                sleep = (uint32_t)ahead;
            if (sleep > EVENT_SLEEP_AFTER_PASS_MS)
                sleep = EVENT_SLEEP_AFTER_PASS_MS;
        } else {
            sleep = 0;
        }
    }
    return sleep;
}
