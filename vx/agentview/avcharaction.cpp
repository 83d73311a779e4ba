// Character actions and triggers: the view's queue of timed actions, the
// dispatcher that runs it, the hold rules that park actions on a trigger
// until the animation's hit moment, congestion, the complete flush, the
// global sequence list of callbacks, the combat stance and idle fidgets.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avobject.h"

#include "base/rtl/err.h"
#include "base/rtl/random.h"

using namespace IAgentView;

namespace {

// Per trigger code: the pending mask and whether a flush fires it.
struct TriggerRow {
    // State bits that TriggerAdd sets in m_actionState. They stay set while an unfired trigger of
    // this code is pending; zero means the code leaves no mark there.
    uint32_t mask;
    bool     fireOnFlush;
};
// Indexed directly by trigger code, so the row order must match the code values. FlushActions
// clears the same four masks by number, so a new mask has to be added there too.
const TriggerRow s_triggers[TRIGGER_CODES] = {
    {0, false},     {0, true},  {0, true},  {0x40, true}, {0x100, true}, {0x200, true}, {0, true},  {0, true},
    {0, true},      {0, false}, {0x80, false}, {0, false}, {0, false},  {0, true},     {0, true},  {0, true},
    {0, true},      {0, false}, {0, true},  {0, true},    {0, false},    {0, true},
};

// Per action code: bit 0x1 held on trigger 8 (with 0x4) or 6, bit 0x2 on 7.
const uint8_t s_hold[ACTION_CHAR_CODES] = {5, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                           0, 0, 0, 5, 2, 0, 0, 8, 1, 0, 0, 8, 0, 0};

// RunActions leaves a blocked queue alone until its head action is older than this, then lifts the
// block itself.
constexpr float    CONGESTION_SECONDS = 6.0f;
// From this head age on, RunActions fires the pending triggers early instead of waiting for their
// times.
constexpr float    FAST_FORWARD_AGE = 2.0f;
// Fast forwarding ends once the head is younger than this, a much lower bound than the one that
// starts it, so a late view catches up nearly completely.
constexpr float    CAUGHT_UP_AGE = 0.05f;
// Passes of one Dispatch call before it reports a fault; the count then restarts and the
// dispatcher goes on.
constexpr uint32_t DISPATCH_LOOPS = 500;
constexpr uint32_t FLUSH_LOOPS = 100;

// One list across all views, threaded through the actions by a link of its own. An action
// therefore sits in its view's queue and in this global order at once, and a callback can wait for
// everything queued before it on any view.
struct Sequence {
    TList<ActionChar> list{LinkOffsetOf(&ActionChar::sequenceLink)};
    // Code and agent of the last action queued with a positive column; a negative column zeroes
    // only the agent.
    ActionLast        last = {0, 0};
    // One-shot flag, consumed by the next attack or skill use that is queued.
    bool              critical = false;
};

Sequence& S() {
    static Sequence s_sequence;
    return s_sequence;
}

// A code outside the table answers false, so a flush cancels such a trigger rather than firing it.
bool FiresOnFlush(int32_t code) { return code >= 0 && code < TRIGGER_CODES && s_triggers[code].fireOnFlush; }

uint32_t MaskOf(int32_t code) { return code >= 0 && code < TRIGGER_CODES ? s_triggers[code].mask : 0; }

// Gives the trigger an action must wait for, or -1 when it may run at once. A row of 5 has bits
// 0x1 and 0x4 and yields the impact trigger, 1 yields hit and 2 yields recover; 8 has neither
// tested bit and yields -1.
int32_t HoldTrigger(int32_t code) {
    const uint8_t hold = code >= 0 && code < ACTION_CHAR_CODES ? s_hold[code] : 0;
    if (hold & 0x1)
        return (hold & 0x4) ? TRIGGER_CHAR_IMPACT : TRIGGER_CHAR_HIT;
    if (hold & 0x2)
        return TRIGGER_CHAR_RECOVER;
    return -1;
}

}  // namespace

// Common end of an action: it leaves all three lists before it is freed, and only then are
// callbacks run, because its removal may have brought one to the head of the sequence. The action
// pointer is dead afterwards, and a callback may have run arbitrary code before this returns.
void IAgentView::FinishAction(ActionChar* action) {
    action->queueLink.Unlink();
    action->sequenceLink.Unlink();
    action->triggerLink.Unlink();
    AvActionFree(action);
    RunReadyCallbacks();
}

void AvTriggerFlushList(TList<CTrigger>* list) {
    // The tail is remembered up front so that triggers appended by the firing ones stay for a
    // later pass; without this bound, triggers that keep adding others could hold the loop
    // forever.
    CTrigger* last = list->Tail();
    while (CTrigger* trigger = list->Head()) {
        // Compared before the call, since the trigger must not be touched once it has been fired
        // or cancelled.
        const bool isLast = trigger == last;
        if (FiresOnFlush(trigger->code))
            AvTriggerFire(trigger);
        else
            AvTriggerCancel(trigger);
        if (isLast)
            break;
    }
}

namespace IAgentView {

ActionLast& LastQueued() { return S().last; }

bool TakeCritical() {
    const bool critical = S().critical;
    S().critical = false;
    return critical;
}

// Runs callbacks from the head of the sequence up to the first real action. With A, cb1, cb2, B in
// the list, finishing A runs cb1 and cb2 and stops at B.
void RunReadyCallbacks() {
    Sequence& s = S();
    while (ActionChar* head = s.list.Head()) {
        if (head->code != ACTION_CHAR_CALLBACK)
            break;
        void (*callback)() = nullptr;
        // The function pointer is stored as raw bytes from p[0] on, the way AvCharCallbackQueue
        // wrote it; both sides must use the same slot and size.
        memcpy(&callback, &head->p[0], sizeof(callback));
        // The node is gone before the call, so a callback may queue or finish actions and re-enter
        // this function without being run twice. The loop reads the head afresh each time for the
        // same reason.
        head->sequenceLink.Unlink();
        AvActionFree(head);
        if (callback)
            callback();
    }
}

}  // namespace IAgentView

// ---- triggers of a view ----

CTrigger* CCharAgent::TriggerAdd(float delay, int32_t code, int32_t value, uint32_t value2) {
    // The bit goes on with the trigger and comes off in OnTrigger or in the cancel methods, once
    // no unfired trigger of the code remains.
    m_actionState |= MaskOf(code);
    CTrigger* trigger = AvTriggerCreate(code, delay, value, value2, m_agent);
    m_triggerList.LinkTail(trigger);
    return trigger;
}

// Also returns a trigger that has already fired but is still listed; use TriggerFindPending when
// only one still to come will do.
CTrigger* CCharAgent::TriggerFind(int32_t code) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->code == code)
            return t;
    return nullptr;
}

CTrigger* CCharAgent::TriggerFindPending(int32_t code) {
    for (CTrigger* t = m_triggerList.Head(); t; t = m_triggerList.Next(t))
        if (t->code == code && !t->fired)
            return t;
    return nullptr;
}

// Cancels the first unfired trigger of the code that holds no actions. With two free ones, the
// first goes and the second keeps the state bit set; triggers with attached actions are left, so
// those actions still get released.
void CCharAgent::TriggerCancelOne(int32_t code) {
    bool kept = false, cancelled = false;
    for (CTrigger* t = m_triggerList.Head(); t;) {
        // Taken before the cancel, which removes the trigger from the list being walked.
        CTrigger* next = m_triggerList.Next(t);
        if (t->code == code && !t->fired) {
            if (!cancelled && t->attached.IsEmpty()) {
                AvTriggerCancel(t);
                cancelled = true;
            } else {
                kept = true;
            }
        }
        t = next;
    }
    if (!kept)
        m_actionState &= ~MaskOf(code);
}

// Like TriggerCancelOne, but cancels every unfired trigger of the code that holds nothing.
void CCharAgent::TriggerCancelFree(int32_t code) {
    bool kept = false;
    for (CTrigger* t = m_triggerList.Head(); t;) {
        CTrigger* next = m_triggerList.Next(t);
        if (t->code == code && !t->fired) {
            if (t->attached.IsEmpty())
                AvTriggerCancel(t);
            else
                kept = true;
        }
        t = next;
    }
    if (!kept)
        m_actionState &= ~MaskOf(code);
}

// ---- queueing ----

ActionChar* CCharAgent::ActionQueue(int32_t code) {
    ActionChar* action = AvActionAlloc();
    action->code = code;
    action->agent = m_agent;
    // RunActions and AvCharSequenceStalled measure an action's age from this stamp, so it is the
    // time of queueing, not of running.
    action->time = (float)AvTriggerClock();
    m_actionQueue.LinkTail(action);
    // Linking at the tail of both lists keeps the order within the view and the order across views
    // in step.
    S().list.LinkTail(action);
    return action;
}

// Runs the callback at once when nothing is outstanding; otherwise it waits in the sequence until
// all actions queued before it have left that list.
void AvCharCallbackQueue(void (*callback)()) {
    Sequence& s = S();
    if (s.list.IsEmpty()) {
        if (callback)
            callback();
        return;
    }
    ActionChar* action = AvActionAlloc();
    action->code = ACTION_CHAR_CALLBACK;
    memcpy(&action->p[0], &callback, sizeof(callback));
    s.list.LinkTail(action);
}

bool AvCharSequenceStalled() {
    const ActionChar* head = S().list.Head();
    const double clock = AvTriggerClock();
    // The head must have waited over 5 seconds, and nothing counts as stalled during the first 30
    // seconds of the clock.
    return head && clock - head->time > 5.0 && clock > 30.0;
}

void AvCharSetCritical() { S().critical = true; }

namespace {

// Queues code on the agent's view (or the world view) and keeps the
// last-queued pair as the code's column says.
ActionChar* Queue(AgentId agent, int32_t code, int last) {
    CCharAgent* view = AvCharFor(agent);
    if (!view)
        return nullptr;
    ActionChar* action = view->ActionQueue(code);
    // Positive records this action as the last queued, negative forgets the agent but keeps the
    // old code, and zero leaves the pair untouched.
    if (last > 0)
        S().last = {code, agent};
    else if (last < 0)
        S().last.agent = 0;
    return action;
}

}  // namespace

void AvCharQueueAttack(AgentId agent, AgentId target, uint32_t variant) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_ATTACK, -1)) {
        a->p[0] = target;
        a->p[2] = variant;
        // Reading the flag also clears it, so one critical marks one attack or skill.
        a->p[3] = TakeCritical();
    }
}
void AvCharQueueStrikeHit(AgentId agent) { Queue(agent, ACTION_CHAR_STRIKE_HIT, 1); }
void AvCharQueueStrikeEnd(AgentId agent) { Queue(agent, ACTION_CHAR_STRIKE_END, 1); }
void AvCharQueueAttackCancel(AgentId agent) { Queue(agent, ACTION_CHAR_ATTACK_CANCEL, 0); }
void AvCharQueueSkillUse(AgentId agent, AgentId target, uint16_t skill) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_SKILL_USE, -1)) {
        a->p[0] = target;
        a->p[2] = skill;
        a->p[3] = TakeCritical();
    }
}
void AvCharQueueSkillHit(AgentId agent) { Queue(agent, ACTION_CHAR_SKILL_HIT, 1); }
void AvCharQueueSkillEnd(AgentId agent) { Queue(agent, ACTION_CHAR_SKILL_END, 1); }
void AvCharQueueSkillRelease(AgentId agent) { Queue(agent, ACTION_CHAR_SKILL_RELEASE, 1); }
void AvCharQueueSkillActivate(AgentId agent, AgentId target, uint16_t skill) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_SKILL_ACTIVATE, -1)) {
        a->p[0] = target;
        // The skill sits in p[1] here but in p[2] for a skill use; the two actions do not share a
        // layout.
        a->p[1] = skill;
    }
}
void AvCharQueueSkillFinish(AgentId agent) { Queue(agent, ACTION_CHAR_SKILL_FINISH, 0); }
void AvCharQueueSkillInterrupt(AgentId agent) { Queue(agent, ACTION_CHAR_SKILL_INTERRUPT, 0); }
void AvCharQueueCastTime(AgentId agent, float seconds) {
    // The p slots carry floats as raw bits; Dispatch turns this one back with BitsFloat.
    if (ActionChar* a = Queue(agent, ACTION_CHAR_CAST_TIME, 0))
        a->p[0] = FloatBits(seconds);
}
void AvCharQueueEquip(AgentId agent, uint32_t hand, uint16_t item) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_EQUIP, -1)) {
        a->p[0] = hand;
        a->p[1] = item;
    }
}
void AvCharQueueUnequip(AgentId agent, uint32_t hand) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_UNEQUIP, -1))
        a->p[0] = hand;
}
void AvCharQueueEmote(AgentId agent, uint32_t sequenceId, uint32_t flags, uint32_t variant) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_ANIM, -1)) {
        a->p[0] = sequenceId;
        a->p[1] = flags;
        a->p[2] = variant;
    }
}
void AvCharQueueFlinch(AgentId agent) { Queue(agent, ACTION_CHAR_FLINCH, 0); }
void AvCharQueuePickup(AgentId agent) { Queue(agent, ACTION_CHAR_PICKUP, -1); }
void AvCharQueueProjectile(AgentId agent, uint32_t key, float flight, uint32_t effectId, const MapPoint* target) {
    if (ActionChar* a = Queue(agent, ACTION_CHAR_PROJECTILE, 1)) {
        a->p[0] = key;
        a->p[1] = FloatBits(flight);
        a->p[2] = effectId;
        // Infinite coordinates on plane 0 stand for a projectile without a target point.
        a->p[3] = FloatBits(target ? target->x : INFINITY);
        a->p[4] = FloatBits(target ? target->y : INFINITY);
        a->p[5] = target ? target->plane : 0;
    }
}
void AvCharQueueWaitLanding(AgentId agent, uint32_t key, uint32_t value) {
    // The key is later matched against the value of a landed trigger, or by AvCharWorldFinishKey.
    if (ActionChar* a = Queue(agent, ACTION_CHAR_WAIT_LANDING, 1)) {
        a->p[0] = key;
        a->p[1] = value;
    }
}

// Finishes one waiting landing on the world view and tells whether it found any. Both lists are
// searched, since the action may still be queued or already be sidelined by Dispatch.
bool AvCharWorldFinishKey(uint32_t key) {
    CCharAgent* world = AvCharWorld();
    if (!world)
        return false;
    for (TList<ActionChar>* list : {&world->m_actionQueue, &world->m_actionSidelineQueue}) {
        // Walking from the tail picks the most recently queued action when several share the key.
        for (ActionChar* a = list->Tail(); a; a = list->Prev(a)) {
            if (a->code == ACTION_CHAR_WAIT_LANDING && a->p[0] == key) {
                // The effects are applied before the action that carries them is freed. The loop
                // relies on EffectApply taking each effect off the list.
                while (EffectChar* effect = a->effects.Head())
                    world->EffectApply(effect);
                FinishAction(a);
                return true;
            }
        }
    }
    return false;
}

// ---- the dispatcher ----

void CCharAgent::HoldAction(ActionChar* action, int32_t triggerCode) {
    // Several actions can share one trigger; they are attached in order and released in that order
    // when it fires.
    CTrigger* trigger = TriggerFind(triggerCode);
    if (!trigger)
        trigger = TriggerAdd(0.0f, triggerCode, 0, 0);
    trigger->attached.LinkTail(action);
    StanceOn();
    // The action leaves the queue but stays in the global sequence, so callbacks behind it keep
    // waiting until it is released.
    action->queueLink.Unlink();
    m_actionSidelineQueue.LinkTail(action);
    // Stops Dispatch after this action. ReleaseAttached lifts the block on a hit or recover
    // trigger.
    m_actionState |= AV_CHAR_STATE_BLOCKED;
}

// Parks the held head actions; false when a head that no trigger holds
// stops the dispatcher.
bool CCharAgent::ProcessBlocked() {
    // Consecutive held heads all move to the sideline, so they can be released by the triggers
    // already running. The first head without a hold stays queued and waits for the block to lift.
    while (ActionChar* head = m_actionQueue.Head()) {
        const int32_t code = HoldTrigger(head->code);
        if (code < 0)
            return false;
        HoldAction(head, code);
    }
    return true;
}

// Shared end of a cancelled attack and a finished skill. Only triggers without attached actions
// are dropped, so hits already parked still come through.
void CCharAgent::AttackCancel(ActionChar* action, bool skillFinish) {
    Present(m_agent, AV_PRESENT_UNLINK, 0, 1);
    m_castOverride = INFINITY;
    if (m_actionState & 0x100)
        TriggerCancelOne(TRIGGER_CHAR_STRIKE);
    for (int32_t code : {TRIGGER_CHAR_HAND_LINK, TRIGGER_CHAR_SWING, TRIGGER_CHAR_IMPACT, TRIGGER_CHAR_HIT,
                         TRIGGER_CHAR_RECOVER})
        TriggerCancelOne(code);
    // Returns to idle only if the view still plays the matching animation: 45 for a skill, 35 or
    // 41 to 44 for an attack. Any other animation has already replaced it and is left running.
    const bool attacking = skillFinish ? m_animation == 45 : (m_animation == 35 || (m_animation >= 41 && m_animation <= 44));
    if (attacking)
        MoveOrIdle();
    if (skillFinish) {
        Present(m_agent, AV_PRESENT_GHOST_FILE, 0, (m_viewFlags & AV_CHAR_FLAG_LOCAL) ? 5 : 1);
        // Built while m_skillId still holds the skill; it is zeroed only at the end.
        UiMsgAgentSkill msg = { m_agent, m_skillId };
        UiMsgBroadcast<UI_MSG_AGENT_SKILL_DONE>(&msg);
    }
    FinishAction(action);
    m_skillId = 0;
    m_streakClass = 0;
}

// Drops one unheld release and one unheld hit trigger. Unlike AttackCancel, it decides on going
// idle by the skill state bit rather than by animation number.
void CCharAgent::SkillInterrupt(ActionChar* action) {
    m_castOverride = INFINITY;
    if (m_actionState & 0x200)
        TriggerCancelOne(TRIGGER_CHAR_CAST_RELEASE);
    TriggerCancelOne(TRIGGER_CHAR_HIT);
    if (m_actionState & AV_CHAR_STATE_SKILL)
        MoveOrIdle();
    Present(m_agent, AV_PRESENT_GHOST_FILE, 0, (m_viewFlags & AV_CHAR_FLAG_LOCAL) ? 5 : 1);
    Present(m_agent, AV_PRESENT_EVENT_SOUND, 0);
    UiMsgAgentSkill msg = { m_agent, m_skillId };
    UiMsgBroadcast<UI_MSG_AGENT_SKILL_DONE>(&msg);
    FinishAction(action);
    m_skillId = 0;
    m_streakClass = 0;
}

// Runs actions from the head until the queue is empty or one of them blocks it. Each case has to
// take its action off the queue, by finishing or sidelining it, or the same head would come round
// again.
void CCharAgent::Dispatch() {
    uint32_t passes = 0;
    while (ActionChar* action = m_actionQueue.Head()) {
        // The world view stands for agents without a view: nothing of theirs
        // is animated, only their holds and landings are kept in order.
        const bool shown = m_agent != 0 || HoldTrigger(action->code) >= 0 || action->code == ACTION_CHAR_WAIT_LANDING;
        // The value -1 routes actions with nothing to show straight to FinishAction, which still
        // lets callbacks behind them run.
        switch (shown ? action->code : -1) {
        case -1:
            FinishAction(action);
            break;
        case ACTION_CHAR_STRIKE_HIT:
        case ACTION_CHAR_PROJECTILE:
        case ACTION_CHAR_SKILL_HIT:
        case ACTION_CHAR_SKILL_RELEASE:
        case ACTION_CHAR_STRIKE_END:
        case ACTION_CHAR_SKILL_END:
            HoldAction(action, HoldTrigger(action->code));
            break;
        case ACTION_CHAR_ATTACK_CANCEL:
            AttackCancel(action, false);
            break;
        case ACTION_CHAR_SKILL_FINISH:
            AttackCancel(action, true);
            break;
        case ACTION_CHAR_SKILL_INTERRUPT:
            SkillInterrupt(action);
            break;
        case ACTION_CHAR_WAIT_LANDING: {
            action->queueLink.Unlink();
            m_actionSidelineQueue.LinkTail(action);
            // A landing wait must not hold up callbacks, so it leaves the global sequence here
            // while it stays sidelined. That may expose a callback at the head, hence the
            // RunReadyCallbacks call below. It does not block the queue either.
            action->sequenceLink.Unlink();
            CTrigger* trigger = nullptr;
            // Landed triggers are told apart by key, so TriggerFind, which compares only the code,
            // is not enough.
            for (CTrigger* t = m_triggerList.Head(); t && !trigger; t = m_triggerList.Next(t))
                if (t->code == TRIGGER_CHAR_LANDED && (uint32_t)t->value == action->p[0])
                    trigger = t;
            if (!trigger)
                trigger = TriggerAdd(0.0f, TRIGGER_CHAR_LANDED, (int32_t)action->p[0], 0);
            trigger->attached.LinkTail(action);
            RunReadyCallbacks();
            break;
        }
        case ACTION_CHAR_PICKUP: {
            if (CurrentClass() < 0x50)
                Play(33);
            float at = m_model ? AvSeqEventTime(m_model, m_seqIndex, 1) : INFINITY;
            // Without a model or such an event the pickup trigger gets no delay.
            if (!isfinite(at))
                at = 0.0f;
            // The event time is in unscaled animation time: an event at 0.6 played at scale 1.5 is
            // due after 0.4 seconds.
            TriggerAdd(at / m_animScale, TRIGGER_CHAR_PICKUP, 0, 0);
            FinishAction(action);
            break;
        }
        case ACTION_CHAR_CAST_TIME:
            m_castOverride = BitsFloat(action->p[0]);
            FinishAction(action);
            break;
        case ACTION_CHAR_COMPOSITE_REFRESH:
            BuildModel();
            FinishAction(action);
            break;
        case ACTION_CHAR_FLINCH:
            if (CurrentClass() <= 272)
                Play(40);
            FinishAction(action);
            break;
        case ACTION_CHAR_UNEQUIP:
            Unequip(action->p[0]);
            FinishAction(action);
            break;
        case ACTION_CHAR_EQUIP:
            Equip(action->p[0], (uint16_t)action->p[1]);
            FinishAction(action);
            break;
        case ACTION_CHAR_ATTACK:
            RunAttack(action);
            break;
        case ACTION_CHAR_ANIM:
            RunEmote(action);
            break;
        case ACTION_CHAR_ANIM_PROFESSION:
            RunFlourish(action);
            break;
        case ACTION_CHAR_ANIM_TIER:
        case ACTION_CHAR_ANIM_RANK:
            RunTiered(action);
            break;
        case ACTION_CHAR_SKILL_USE:
            RunSkillUse(action);
            break;
        case ACTION_CHAR_SKILL_ACTIVATE:
            RunSkillActivate(action);
            break;
        default:
            AV_FAULT(false, "No valid case for switch variable 'action->code'");
            FinishAction(action);
            break;
        }
        // Following actions that also need a hold are parked straight away; the rest wait for a
        // later dispatch.
        if (m_actionState & AV_CHAR_STATE_BLOCKED) {
            ProcessBlocked();
            return;
        }
        if (++passes > DISPATCH_LOOPS) {
            AV_FAULT(false, "loop < 500");
            passes = 0;
        }
    }
}

// Regular entry point, with three regimes by the age of the head action. Below 2 seconds it simply
// dispatches, from 2 seconds it fast forwards, and a blocked queue is left to its triggers for up
// to 6 seconds first. A pending death comes before all of it.
void CCharAgent::RunActions() {
    if (m_viewFlags & AV_CHAR_FLAG_DEATH_PENDING) {
        CompleteDeath();
        return;
    }
    ActionChar* head = m_actionQueue.Head();
    if (!head)
        return;
    float age = (float)AvTriggerClock() - head->time;
    if (m_actionState & AV_CHAR_STATE_BLOCKED) {
        if (age <= CONGESTION_SECONDS)
            return;
        LogMsg(LOG_WARNING, "ActionChar queue congestion");
        m_actionState &= ~AV_CHAR_STATE_BLOCKED;
    }
    if (age < FAST_FORWARD_AGE) {
        Dispatch();
        return;
    }
    while ((head = m_actionQueue.Head()) != nullptr && (float)AvTriggerClock() - head->time >= CAUGHT_UP_AGE) {
        // As in AvTriggerFlushList, only the triggers present now are handled, but here each is
        // fired whatever its table row says.
        CTrigger* last = m_triggerList.Tail();
        while (CTrigger* trigger = m_triggerList.Head()) {
            const bool isLast = trigger == last;
            AvTriggerFire(trigger);
            if (isLast)
                break;
        }
        m_actionState &= ~AV_CHAR_STATE_BLOCKED;
        Dispatch();
        // Blocked again with no trigger left to fire, another round could release nothing, so the
        // loop gives up for now.
        if (m_actionState & AV_CHAR_STATE_BLOCKED && m_triggerList.IsEmpty())
            break;
    }
}

void CCharAgent::FlushActions() {
    // Lets the queued actions create their triggers first, so the loop below has them to flush.
    if (!(m_actionState & AV_CHAR_STATE_BLOCKED))
        Dispatch();
    uint32_t loops = 0;
    // Firing triggers can queue actions and running actions can add triggers, so both lists are
    // drained in turn until neither has anything left.
    while (!m_triggerList.IsEmpty() || !m_actionQueue.IsEmpty()) {
        AvTriggerFlushList(&m_triggerList);
        m_actionState &= ~AV_CHAR_STATE_BLOCKED;
        Dispatch();
        if (++loops > FLUSH_LOOPS) {
            AV_FAULT(false, "loop < 100");
            // The queue cannot drain: what is left goes unrun.
            while (ActionChar* action = m_actionQueue.Head())
                FinishAction(action);
        }
    }
    AvTriggerFlushList(&m_triggerList);
    // Actions still sidelined, such as those whose trigger was cancelled rather than fired, are
    // finished here without being released.
    while (ActionChar* action = m_actionSidelineQueue.Head())
        FinishAction(action);
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerCancel(trigger);
    // With all triggers gone, no pending mask from the trigger table may remain set.
    m_actionState &= ~(AV_CHAR_STATE_BLOCKED | 0x40 | 0x80 | 0x100 | 0x200);
    AV_FAULT(!m_actionQueue.Head(), "!m_actionQueue.Head()");
    AV_FAULT(!m_actionSidelineQueue.Head(), "!m_actionSidelineQueue.Head()");
    AV_FAULT(!m_triggerList.Head(), "!m_triggerList.Head()");
}

void CCharAgent::Flush() {
    // Queued effects are applied before the actions are flushed; EffectApply must take each one
    // off the queue for this to end.
    while (EffectChar* effect = m_effectQueue.Head())
        EffectApply(effect);
    FlushActions();
}

// ---- trigger firing ----

// The sequence index packed into a trigger's low 16 bits (all ones: none).
static uint32_t Unpacked(uint32_t packed) {
    // For example 0x00030012 gives index 18, while 0x0003FFFF gives AV_SEQ_NONE.
    const uint32_t index = packed & 0xFFFF;
    return index == 0xFFFF ? AV_SEQ_NONE : index;
}

// Lets go of the actions parked by HoldAction: each gets its presentation, then its effects, and
// is then finished.
void CCharAgent::ReleaseAttached(CTrigger* trigger) {
    // Noted now because the loop empties the list, and the resets below depend on it.
    const bool held = !trigger->attached.IsEmpty();
    if (trigger->code == TRIGGER_CHAR_HIT || trigger->code == TRIGGER_CHAR_RECOVER)
        m_actionState &= ~AV_CHAR_STATE_BLOCKED;
    while (ActionChar* action = trigger->attached.Head()) {
        action->triggerLink.Unlink();
        switch (action->code) {
        case ACTION_CHAR_STRIKE_HIT:
            Present(m_agent, AV_PRESENT_UNLINK, 0, 1);
            break;
        case ACTION_CHAR_STRIKE_END:
        case ACTION_CHAR_SKILL_END:
            AV_FAULT(trigger->code != TRIGGER_CHAR_HIT, "0");
            break;
        case ACTION_CHAR_PROJECTILE:
            // The target goes out ahead of the projectile itself. The slots are p[3] to p[5] as
            // filled by AvCharQueueProjectile.
            Present(m_agent, AV_PRESENT_PROJECTILE_TARGET, action->p[3], action->p[4], action->p[5]);
            Present(m_agent, AV_PRESENT_PROJECTILE, action->p[0], action->p[2], action->p[1]);
            break;
        case ACTION_CHAR_SKILL_HIT:
        case ACTION_CHAR_SKILL_RELEASE: {
            UiMsgAgentSkill msg = { m_agent, m_skillId };
            UiMsgBroadcast<UI_MSG_AGENT_SKILL_USED>(&msg);
            break;
        }
        default:
            break;
        }
        // Must precede FinishAction, which frees the action.
        AvCharActionEffectsApply(action);
        FinishAction(action);
    }
    // A hit ends the skill only when no recover trigger is listed; otherwise the skill id is kept
    // until the recover trigger releases its own actions.
    if (trigger->code == TRIGGER_CHAR_HIT && held && !TriggerFind(TRIGGER_CHAR_RECOVER)) {
        m_skillId = 0;
        m_streakClass = 0;
    }
    if (trigger->code == TRIGGER_CHAR_RECOVER && held) {
        m_skillId = 0;
        m_streakClass = 0;
    }
}

void CCharAgent::OnTrigger(CTrigger* trigger) {
    bool other = false;
    // The state bit stays on while another unfired trigger of the same code is waiting.
    for (CTrigger* t = m_triggerList.Head(); t && !other; t = m_triggerList.Next(t))
        other = t != trigger && t->code == trigger->code && !t->fired;
    if (!other)
        m_actionState &= ~MaskOf(trigger->code);
    switch (trigger->code) {
    case TRIGGER_CHAR_STANCE_END:
        StanceOff(true);
        break;
    case TRIGGER_CHAR_HAND_LINK:
        if (!(m_linkedKinds & 1)) {
            m_linkedKinds |= 1;
            Present(m_agent, AV_PRESENT_LINK, 0, 0);
        }
        break;
    case TRIGGER_CHAR_SEQUENCE_END:
        SequenceEnd((uint32_t)trigger->value);
        break;
    case TRIGGER_CHAR_STRIKE: {
        // Packed as animation in bits 24 to 31, morph flag in bit 23, streak in bits 16 to 22 and
        // sequence index in the low 16. For example 0x29850012 is animation 41, morphed, streak 5,
        // index 18.
        const uint32_t packed = trigger->value2;
        const uint32_t animation = packed >> 24;
        const bool morphed = (packed & 0x800000) != 0;
        uint32_t id = (uint32_t)trigger->value, index = Unpacked(packed);
        // If the morph state differs from the one packed in the trigger, the stored sequence
        // belongs to the other set and is looked up again in the active one.
        if (morphed != (m_animSetMorph != nullptr) && ActiveSet())
            CharAnimSetLookup(ActiveSet(), m_weaponKind, animation, &id, &index);
        else if (!id)
            index = AV_SEQ_NONE;
        if (animation < CHAR_ANIMATIONS)
            PlayAnimation(animation, id, index, INFINITY);
        const uint32_t streak = (packed >> 16) & 0x7F;
        CTrigger* hit = TriggerFindPending(TRIGGER_CHAR_HIT);
        // The streak is shown only while the hit lies ahead, and is given the seconds left until
        // then.
        if (streak && hit && (double)hit->fireTime > AvTriggerClock() && GetAlphaLevel())
            Present(m_agent, AV_PRESENT_STREAK, streak, FloatBits(hit->fireTime - (float)AvTriggerClock()));
        break;
    }
    case TRIGGER_CHAR_CAST_RELEASE: {
        // A different layout from the strike: morph flag in bit 24, animation in bits 16 to 23.
        // For example 0x012D0007 is morphed, animation 45, index 7.
        const uint32_t packed = trigger->value2;
        const uint32_t animation = (packed >> 16) & 0xFF;
        uint32_t id = (uint32_t)trigger->value, index = Unpacked(packed);
        if (((packed & 0x1000000) != 0) != (m_animSetMorph != nullptr) && ActiveSet())
            CharAnimSetLookup(ActiveSet(), m_weaponKind, animation, &id, &index);
        if (animation < CHAR_ANIMATIONS)
            PlayAnimation(animation, id, index, INFINITY);
        break;
    }
    case TRIGGER_CHAR_HIT:
    case TRIGGER_CHAR_LANDED:
        ReleaseAttached(trigger);
        break;
    case TRIGGER_CHAR_RECOVER:
        if (trigger->value)
            Present(m_agent, AV_PRESENT_IMPACT, (uint32_t)trigger->value, 0);
        ReleaseAttached(trigger);
        break;
    case TRIGGER_CHAR_IMPACT:
        ReleaseToHit(trigger);
        break;
    case TRIGGER_CHAR_IDLE:
        // Only animations 0, 1 and 2 have a fidget, namely 4, 5 and 6; during any other the
        // trigger passes without one. The next fidget is scheduled in either case.
        if (!AvIsCinematic()) {
            if (m_animation == 1)
                Play(5);
            else if (m_animation == 0)
                Play(4);
            else if (m_animation == 2)
                Play(6);
        }
        IdleSchedule();
        break;
    case TRIGGER_CHAR_FOOTSTEP:
        Present(m_agent, AV_PRESENT_FOOTSTEP, (uint32_t)trigger->value);
        break;
    case TRIGGER_CHAR_FLASH_END:
        m_viewFlags &= ~AV_CHAR_FLAG_FLASH;
        ModelEffect(8, 0);
        break;
    case TRIGGER_CHAR_SWING:
        if (m_flags & AV_AGENT_FLAG_DRAWN)
            Present(m_agent, AV_PRESENT_EVENT_SOUND, 5);
        break;
    case TRIGGER_CHAR_KNOCKDOWN_END:
        if ((m_actionState & AV_CHAR_STATE_KNOCKED) && CurrentClass() <= 513) {
            uint32_t id = 0, index = 0;
            // Here value2 carries float bits, passed on to PlayAnimation. Without a sequence for
            // animation 58 the view goes to its idle animation.
            if (ActiveSet() && CharAnimSetLookup(ActiveSet(), m_weaponKind, 58, &id, &index))
                PlayAnimation(58, id, index, BitsFloat(trigger->value2));
            else
                Play(IdleAnim());
        }
        break;
    case TRIGGER_CHAR_LINK_FADED:
        Present(m_agent, AV_PRESENT_LINK_FADED, (uint32_t)trigger->value, trigger->value2);
        break;
    case TRIGGER_CHAR_PICKUP:
        ItemPickupComplete(m_agent);
        break;
    default:
        break;
    }
}

// ---- stance and idle ----

void CCharAgent::StanceOn() {
    // Already in stance, only the pending end is cancelled; the new trigger below then restarts
    // the full 4 seconds.
    if (m_viewFlags & AV_CHAR_FLAG_STANCE) {
        if (CTrigger* t = TriggerFindPending(TRIGGER_CHAR_STANCE_END))
            AvTriggerCancel(t);
    } else {
        // Counted once on entering the stance and taken back once in StanceOff, with the stance
        // flag guarding both sides.
        if (m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER)
            ManagerAlertAdd();
        if (m_animation == 2 || m_animation == 6)
            Play(3);
        m_viewFlags |= AV_CHAR_FLAG_STANCE;
    }
    TriggerAdd(4.0f, TRIGGER_CHAR_STANCE_END, 0, 0);
}

void CCharAgent::StanceOff(bool fromTrigger) {
    if (!(m_viewFlags & AV_CHAR_FLAG_STANCE))
        return;
    m_viewFlags &= ~AV_CHAR_FLAG_STANCE;
    // When the end trigger itself is the caller it is already firing and must not be cancelled;
    // otherwise a leftover one could end a later stance early.
    if (!fromTrigger)
        if (CTrigger* t = TriggerFindPending(TRIGGER_CHAR_STANCE_END))
            AvTriggerCancel(t);
    if (m_viewFlags & AV_CHAR_FLAG_ALERT_MEMBER)
        ManagerAlertRemove();
    if (m_animation == 3 || m_animation == 7)
        Play(2);
}

void CCharAgent::IdleSchedule() {
    // Keeps at most one fidget pending. It is cancelled even when the next check schedules none,
    // as in a cinematic or for the world view.
    if (CTrigger* t = TriggerFindPending(TRIGGER_CHAR_IDLE))
        AvTriggerCancel(t);
    if (AvIsCinematic() || !m_agent)
        return;
    // With r at 0.5 a player waits 12.5 seconds, a class with the special idle flag 230, and
    // others 10.
    const float r = RandomFloat();
    float delay;
    if (IsPlayer())
        delay = 5.0f + 15.0f * r;
    else if (ClassOf(m_agent, m_classWord).flags & CLASS_FLAG_SPECIAL_IDLE)
        delay = 60.0f + 340.0f * r;
    else
        delay = 5.0f + 10.0f * r;
    TriggerAdd(delay, TRIGGER_CHAR_IDLE, 0, 0);
}
