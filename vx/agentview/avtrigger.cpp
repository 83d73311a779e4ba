// The agent view's trigger clock and queue (shared by every view kind) and
// the pools of actions, effects and triggers.
#include "vx/agentview/avchar.h"

#include "base/rtl/err.h"
#include "base/rtl/spare.h"

#include <new>

using namespace IAgentView;

namespace {

// Runs delayed events against one shared clock and recycles the memory of triggers, actions and
// effects through three spare pools. A trigger is queued on creation with an absolute fire time;
// AvTriggerAdvance moves the clock and fires what is due, through either an agent's view or a
// callback. Firing or cancelling ends a trigger, so its pointer must not be used afterwards.
struct TriggerState {
    double                   clock = 0.0;
    TFloatPriQueue<CTrigger> queue{offsetof(CTrigger, priLink)};
    Spare                    triggers = {nullptr, nullptr, 0};
    Spare                    actions = {nullptr, nullptr, 0};
    Spare                    effects = {nullptr, nullptr, 0};
    uint32_t                 live = 0;
};

TriggerState& T() {
    static TriggerState s_state;
    return s_state;
}

CTrigger* Alloc(int32_t code, float delay, int32_t value, uint32_t value2) {
    TriggerState& t = T();
    CTrigger* trigger = new (SpareAlloc(&t.triggers, sizeof(CTrigger), "IAgentView::CTrigger")) CTrigger;
    ++t.live;
    trigger->code = code;
    trigger->value = value;
    trigger->value2 = value2;
    trigger->fireTime = (float)t.clock + delay;
    // The queue's head is the highest priority, so the time is negated: 2 s becomes -2 and comes
    // before -5.
    t.queue.Add(trigger, -trigger->fireTime);
    return trigger;
}

// The pool handles raw memory only, so the destructor is run by hand. Callers unlink the trigger
// first.
void Free(CTrigger* trigger) {
    TriggerState& t = T();
    trigger->~CTrigger();
    SpareFree(&t.triggers, trigger);
    --t.live;
}

}  // namespace

// Queued triggers keep their absolute times; one due at 102 still waits for 102.
void AvTriggerReset() { T().clock = 0.0; }
double AvTriggerClock() { return T().clock; }
uint32_t AvTriggerCount() { return T().live; }

CTrigger* AvTriggerCreate(int32_t code, float delay, int32_t value, uint32_t value2, AgentId agent) {
    CTrigger* trigger = Alloc(code, delay, value, value2);
    trigger->agent = agent;
    return trigger;
}

CTrigger* AvTriggerCreateCallback(int32_t code, float delay, int32_t data, uint32_t value2,
                                  void (*callback)(CTrigger*)) {
    CTrigger* trigger = Alloc(code, delay, data, value2);
    trigger->callback = callback;
    return trigger;
}

void AvTriggerFire(CTrigger* trigger) {
    if (NEVER(!trigger) || trigger->fired)
        return;
    // Set before the handler runs, so that a nested fire does nothing and a cancel from inside the
    // handler leaves the freeing to this call.
    trigger->fired = 1;
    if (trigger->agent) {
        // If the agent is gone, the trigger is dropped without running anything.
        if (CAgent* view = ManagerFindAgent(trigger->agent))
            view->OnTrigger(trigger);
    } else if (trigger->callback) {
        trigger->callback(trigger);
    }
    trigger->priLink.Unlink();
    trigger->viewLink.Unlink();
    trigger->attached.UnlinkAll();
    Free(trigger);
}

void AvTriggerCancel(CTrigger* trigger) {
    if (NEVER(!trigger))
        return;
    trigger->priLink.Unlink();
    trigger->viewLink.Unlink();
    // A fired trigger is being run: whoever fired it frees it.
    if (!trigger->fired) {
        trigger->attached.UnlinkAll();
        Free(trigger);
    }
}

void AvTriggerAdvance(float elapsed) {
    TriggerState& t = T();
    t.clock += elapsed;
    // A trigger made while this runs that is already due fires here too.
    while (CTrigger* head = t.queue.Head()) {
        if ((double)head->fireTime > t.clock)
            break;
        AvTriggerFire(head);
    }
}

// Frees what is queued without running any handler.
void AvTriggerShutdown() {
    TriggerState& t = T();
    while (CTrigger* head = t.queue.Head()) {
        head->fired = 1;
        head->priLink.Unlink();
        head->viewLink.Unlink();
        head->attached.UnlinkAll();
        Free(head);
    }
    t.queue.Clear();
    SpareFreeAll(&t.triggers);
    t.live = 0;
}

// ---- actions and effects ----

ActionChar* AvActionAlloc() {
    ActionChar* action = new (SpareAlloc(&T().actions, sizeof(ActionChar), "IAgentView::ActionChar")) ActionChar;
    // Pool memory may be recycled, so the fields are cleared explicitly.
    action->code = 0;
    action->agent = 0;
    action->time = 0.0f;
    for (uint32_t& word : action->p)
        word = 0;
    return action;
}

void AvActionFree(ActionChar* action) {
    // Effects it still holds (on other views' queues) become free to apply.
    while (EffectChar* effect = action->effects.Head()) {
        effect->owner = nullptr;
        effect->effectLink.Unlink();
    }
    action->~ActionChar();
    SpareFree(&T().actions, action);
}

EffectChar* AvEffectAlloc() {
    EffectChar* effect = new (SpareAlloc(&T().effects, sizeof(EffectChar), "IAgentView::EffectChar")) EffectChar;
    effect->code = 0;
    effect->agent = 0;
    effect->owner = nullptr;
    for (uint32_t& word : effect->e)
        word = 0;
    return effect;
}

void AvEffectFree(EffectChar* effect) {
    effect->~EffectChar();
    SpareFree(&T().effects, effect);
}

// No destructors run here, so actions and effects should go through their own free functions
// first.
void AvActionPoolShutdown() {
    SpareFreeAll(&T().actions);
    SpareFreeAll(&T().effects);
}
