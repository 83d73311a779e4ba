// The timer queue of a world: a min-heap by target ms (wrap-safe), equal
// targets by the smaller tie-break word.
#include "engine/agent/agint.h"

#include "base/rtl/log.h"

using namespace IAgent;

namespace {

// Events at one ms beyond this many per queued timer mean a timer that keeps
// itself due: the advance moves on and the rest fire at the next one.
constexpr unsigned REPS_BASE = 0x1000;
constexpr unsigned REPS_PER_TIMER = 8;
// Events one advance handles before the clock moves on and the rest wait: a
// server's long advance over agents that keep re-arming (colliding walkers
// detouring every few milliseconds) would otherwise run for minutes.
constexpr unsigned EVENTS_BASE = 0x8000;
constexpr unsigned EVENTS_PER_TIMER = 64;

}  // namespace

CAgentTimer::~CAgentTimer() { Unlink(); }

// A null m_queue means not queued, so calling this twice or from the destructor of an idle timer
// does nothing.
void CAgentTimer::Unlink() {
    if (m_queue)
        m_queue->RemoveAt(m_index);
}

AgentTimerQueue::~AgentTimerQueue() {
    // The queue does not own its timers; clearing the back pointers keeps their destructors out of
    // a dead heap.
    for (CAgentTimer* timer : m_heap)
        timer->m_queue = nullptr;
}

bool AgentTimerQueue::Before(const CAgentTimer* a, const CAgentTimer* b) {
    // The signed difference survives wrapping: target 0xFFFFFFF0 sorts before 0x10, as the
    // difference is -32. It holds while targets lie less than 2^31 ms apart.
    int32_t d = (int32_t)(a->m_targetMs - b->m_targetMs);
    if (d)
        return d < 0;
    return a->m_tieBreak < b->m_tieBreak;
}

void AgentTimerQueue::Place(unsigned index, CAgentTimer* timer) {
    m_heap[index] = timer;
    timer->m_index = index;
}

// The slot at index counts as free: later parents move down into it, and timer is written once, at
// the end.
void AgentTimerQueue::SiftUp(unsigned index, CAgentTimer* timer) {
    while (index) {
        unsigned parent = (index - 1) / 2;
        if (!Before(timer, m_heap[parent]))
            break;
        Place(index, m_heap[parent]);
        index = parent;
    }
    Place(index, timer);
}

void AgentTimerQueue::SiftDown(unsigned index, CAgentTimer* timer) {
    unsigned count = m_heap.Count();
    for (;;) {
        unsigned child = 2 * index + 1;
        if (child >= count)
            break;
        if (child + 1 < count && Before(m_heap[child + 1], m_heap[child]))
            ++child;
        if (!Before(m_heap[child], timer))
            break;
        Place(index, m_heap[child]);
        index = child;
    }
    Place(index, timer);
}

void AgentTimerQueue::Insert(CAgentTimer* timer, uint32_t targetMs) {
    ASSERT_TEXT(!timer->IsLinked(), "!priority->IsLinked()");
    timer->m_targetMs = targetMs;
    timer->m_queue = this;
    unsigned index = m_heap.Add(timer);
    SiftUp(index, timer);
}

void AgentTimerQueue::Schedule(CAgentTimer* timer, uint32_t targetMs) {
    ASSERT_TEXT((int)(targetMs - m_time) >= 0, "(int)(timer->GetTargetMs() - m_time) >= 0");
    timer->Unlink();
    Insert(timer, targetMs);
}

void AgentTimerQueue::RemoveAt(unsigned index) {
    ASSERT_TEXT(m_heap.Count(), "this->m_count");
    CAgentTimer* timer = m_heap.At(index);
    timer->m_queue = nullptr;
    timer->m_index = 0;
    CAgentTimer* last = m_heap.Last();
    m_heap.SetCount(m_heap.Count() - 1);
    if (index == m_heap.Count())
        return;
    // The last timer fills the gap. It may come from another branch, so it can be earlier than its
    // new parent as well as later than its new children.
    if (index && Before(last, m_heap[(index - 1) / 2]))
        SiftUp(index, last);
    else
        SiftDown(index, last);
}

void AgentTimerQueue::SetTime(uint32_t ms) {
    uint32_t delta = ms - m_time;
    // One delta for all keeps their order, so the heap needs no sorting.
    for (CAgentTimer* timer : m_heap)
        timer->m_targetMs += delta;
    m_time = ms;
}

// Returns the ms until the next target, 0 if one is already due, -1 if the heap is empty.
int32_t AgentTimerQueue::Advance(uint32_t elapsedMs) {
    ASSERT((int)elapsedMs >= 0);
    ASSERT(!m_advancing);
    m_advancing = true;
    AgentContext* context = Ctx();
    uint32_t remaining = elapsedMs;
    unsigned reps = 0;
    // With 10 timers queued the limits are 4176 calls at one ms and 33408 in the whole advance.
    unsigned repsLimit = REPS_BASE + REPS_PER_TIMER * m_heap.Count();
    unsigned events = 0;
    const unsigned eventsLimit = EVENTS_BASE + EVENTS_PER_TIMER * m_heap.Count();
    for (;;) {
        // Callbacks may schedule, unlink or delete timers, so the head is read only after they
        // ran.
        context->notifyQueue.Flush();
        if (m_heap.IsEmpty())
            break;
        if (++events > eventsLimit) {
            LogMsg(1, "Agent timers: %u events in one advance, the rest wait", eventsLimit);
            break;
        }
        // The head stays queued while its handler runs; a handler that neither reschedules nor
        // unlinks it is called again at the same ms.
        CAgentTimer* head = m_heap[0];
        int32_t delay = (int32_t)(head->m_targetMs - m_time);
        if (delay <= 0) {
            if (++reps > repsLimit) {
                if (!m_errorRepsAtTime)
                    LogMsg(1, "Agent timers: %u events at one millisecond, the rest wait", reps - 1);
                m_errorRepsAtTime = true;
                break;
            }
            head->OnTimer(m_time);
            continue;
        }
        if ((uint32_t)delay > remaining)
            break;
        // The clock stops at each target: an advance of 100 with timers due after 30 and 70 runs
        // them at those times, then adds the last 30.
        m_time += (uint32_t)delay;
        remaining -= (uint32_t)delay;
        reps = 0;
        repsLimit = REPS_BASE + REPS_PER_TIMER * m_heap.Count();
        m_errorRepsAtTime = false;
        head->OnTimer(m_time);
    }
    context->notifyQueue.Flush();
    // Added even when a limit ended the loop. Timers left behind are then overdue and run first at
    // the next advance, with the later time.
    m_time += remaining;
    if (remaining)
        m_errorRepsAtTime = false;
    int32_t result = -1;
    if (!m_heap.IsEmpty()) {
        int32_t delay = (int32_t)(m_heap[0]->m_targetMs - m_time);
        result = delay > 0 ? delay : 0;
    }
    m_advancing = false;
    return result;
}
