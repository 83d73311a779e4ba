#include "engine/event/eventctx.h"
#include "base/rtl/err.h"
#include "base/rtl/exe/exetime.h"

// Delays are kept within a quarter of the clock's range, so that every
// pending due time compares wrap-safely with every other and with the game
// time (about 12 days either way).
constexpr int32_t EVENT_TIMER_MAX_DELAY_MS = 0x3FFFFFFF;

// Seconds to milliseconds truncated toward zero, through a signed integer: a
// negative delay gives a due time in the past.  Out-of-range values (and NaN)
// are clamped rather than converted, which C++ leaves undefined.
static int32_t EventTimerDelayMs(float seconds) {
    float ms = seconds * 1000.0f;
    if (!(ms == ms))
        return 0;
    if (ms >= (float)EVENT_TIMER_MAX_DELAY_MS)
        return EVENT_TIMER_MAX_DELAY_MS;
    if (ms <= -(float)EVENT_TIMER_MAX_DELAY_MS)
        return -EVENT_TIMER_MAX_DELAY_MS;
    return (int32_t)ms;
}

void EventTimerAdd(float seconds, EventHandler handler, uintptr_t param) {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    ASSERT(handler);
    EventTimer* timer = new EventTimer;
    timer->handler = handler;
    timer->param = param;
    timer->start = context->gameTime;
    timer->due = timer->start + (uint32_t)EventTimerDelayMs(seconds);
    context->timers.Add(timer, timer->due);

    // Interactive contexts run every frame and replays follow the recording;
    // any other context may be asleep for a long time and must wake in time.
    if (context->kind & (EVENT_CTX_INTERACTIVE | EVENT_CTX_PLAYBACK))
        return;
    uint32_t due;
    ASSERT_TEXT(EventTimerPeek(context, &due), "timerValid");
    // Due times are game time; wake times are the real clock's, counted from
    // the latest pass as the scheduler does.
    EventContextWakeAt(context, context->clock + (uint32_t)ExeTimeDiff(due, context->gameTime));
}

void EventTimerRemove(EventHandler handler, uintptr_t param) {
    EventContext* context = EventContextCurrent();
    ASSERT(context);
    for (unsigned i = 0; i < context->timers.Count(); ++i) {
        EventTimer* timer = context->timers.At(i);
        if (timer->handler == handler && timer->param == param) {
            context->timers.RemoveAt(i);
            delete timer;
            return;
        }
    }
}

void EventTimersRun(EventContext* context, uint32_t gameTime) {
    while (EventTimer* timer = context->timers.Head()) {
        if (ExeTimeDiff(timer->due, gameTime) > 0)
            break;
        uint32_t elapsed = gameTime - timer->start;
        EventTimerData data = {timer->param, (float)elapsed / 1000.0f, (float)elapsed};
        EventHandler handler = timer->handler;
        // Gone before its handler runs: the handler may set it again.
        context->timers.Dequeue();
        delete timer;
        ASSERT(handler);
        uint32_t stop = 0;  // timers have no dispatch to stop
        EVENT_INFO info = {0, EVENT_TIMER, sizeof(data), &stop, nullptr};
        handler(&info, &data);
    }
}

bool EventTimerPeek(EventContext* context, uint32_t* due) {
    EventTimer* timer = context->timers.Head();
    if (!timer)
        return false;
    *due = timer->due;
    return true;
}

void EventTimersFree(EventContext* context) {
    while (EventTimer* timer = context->timers.Dequeue())
        delete timer;
}
