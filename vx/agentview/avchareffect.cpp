// Character effects, statistics and status: each report updates the stored
// data at once and is queued on the view, where it is shown when the action
// it belongs to reaches its hit moment (or on the next frame when it
// belongs to none); damage, numbers, death and resurrection.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/random.h"
#include "engine/text/text.h"

#include <math.h>

using namespace IAgentView;

namespace {

// EffectApply and the setters broadcast only these bits. 0x80008892 is bits 31, 15, 11, 7, 4 and
// 1, so a change confined to 0x4000, for instance, plays its animation but sends no status
// message.
constexpr uint32_t STATUS_SHOWN_BITS = 0x80008892;
constexpr uint32_t STATUS_KNOCKED = 0x4000;

// Callers must leave when this fails, because stat is used directly as an index into the stats
// arrays; a value equal to AV_CHAR_STATS is already refused.
bool StatOk(uint32_t stat) {
    if (stat < AV_CHAR_STATS)
        return true;
    LogMsg(LOG_WARNING, "Agent view: stat %u out of range", stat);
    return false;
}

// May return null, so callers test the result. Except for agent 0 in AvCharQueueEffect, they check
// AvCharFind first, so that a report for an agent without a view changes only the stored record.
EffectChar* Queue(AgentId agent, int32_t code) {
    CCharAgent* view = AvCharFor(agent);
    return view ? view->EffectQueue(code) : nullptr;
}

// Death zeroes the local value and rate of each stat but leaves the server pair alone. With always
// set this happens on each report that has the dead bit; without it, only when the bit was clear
// before, so a repeated dead status does not wipe later changes.
bool ApplyStoredStatus(CCharData* d, uint32_t status, bool always) {
    // Must be worked out before the next line overwrites the old status it compares with.
    const bool newlyDead = (status & CHAR_STATUS_DEAD) && !(d->status & CHAR_STATUS_DEAD);
    d->status = status;
    if ((status & CHAR_STATUS_DEAD) && (always || newlyDead)) {
        for (CharStat& s : d->stats)
            s.localValue = s.localRate = 0.0f;
    }
    return newlyDead;
}

}  // namespace

// Puts the effect on two lists: this view's queue, which fixes the order of display, and, if an
// action was queued last, that action's own list. The owner may be an action of another character,
// such as the attacker. An effect left without an owner is free to be shown by EffectsDrain.
EffectChar* CCharAgent::EffectQueue(int32_t code) {
    EffectChar* effect = AvEffectAlloc();
    effect->code = code;
    effect->agent = m_agent;
    m_effectQueue.LinkTail(effect);
    const ActionLast& last = LastQueued();
    if (last.agent) {
        if (CCharAgent* owner = AvCharFor(last.agent)) {
            // Searches backwards so that, when several queued actions share the code, the newest
            // one becomes the owner. If none matches, the effect stays ownerless.
            for (ActionChar* a = owner->m_actionQueue.Tail(); a; a = owner->m_actionQueue.Prev(a)) {
                if (a->code == last.code) {
                    effect->owner = a;
                    a->effects.LinkTail(effect);
                    break;
                }
            }
        }
    }
    return effect;
}

// ---- queueing entry points ----

void AvCharQueueDamage(AgentId agent, AgentId source, float amount, uint32_t skill, uint32_t flags) {
    // The record is fetched and changed even when the agent has no view; only the display part
    // below depends on one.
    CCharData* d = AvCharDataGet(agent);
    float applied = 0.0f;
    CharStat& health = d->stats[AV_CHAR_STAT_HEALTH];
    // Starts from the lower of the server and local values: with 0.8 and 0.6 the amount is added
    // to 0.6. The part that took effect comes back in applied and travels with the effect, so the
    // visible health later moves by the same step. With AV_DAMAGE_NO_HEALTH it stays 0.
    if (!(flags & AV_DAMAGE_NO_HEALTH))
        health.localValue = AvStatAdd(fminf(health.serverValue, health.localValue), amount, &applied);
    if (!AvCharFind(agent))
        return;
    if (EffectChar* e = Queue(agent, EFFECT_CHAR_DAMAGE)) {
        // DamageApplied, ReleaseToHit and AvCharActionEffectsApply read these words by index, with
        // the flags in word 4. Floats are stored as raw bits and must be read with BitsFloat, not
        // by a numeric cast.
        e->e[0] = source;
        e->e[1] = FloatBits(amount);
        e->e[2] = FloatBits(applied);
        e->e[3] = skill;
        e->e[4] = flags;
    }
}

void AvCharQueueStatChange(AgentId agent, AgentId source, uint32_t stat, float delta, uint32_t skill,
                           uint32_t flags) {
    if (!StatOk(stat))
        return;
    CCharData* d = AvCharDataGet(agent);
    float applied = 0.0f;
    CharStat& s = d->stats[stat];
    s.localValue = AvStatAdd(fminf(s.serverValue, s.localValue), delta, &applied);
    if (!AvCharFind(agent))
        return;
    if (EffectChar* e = Queue(agent, EFFECT_CHAR_STAT_CHANGE)) {
        // The layout differs from that of damage: the stat takes word 1, which moves the skill to
        // word 4 and the flags to word 5.
        e->e[0] = source;
        e->e[1] = stat;
        e->e[2] = FloatBits(delta);
        e->e[3] = FloatBits(applied);
        e->e[4] = skill;
        e->e[5] = flags;
    }
}

// Used for both the stored and the visible copy, so that the two follow the same rule. For a dead
// character only the maximum is written and AvStatSetMax is skipped.
static void SetMaxStored(CharStat* s, uint32_t maximum, bool dead) {
    if (dead)
        s->maximum = maximum;
    else
        AvStatSetMax(s, maximum);
    // Applies to the living and the dead alike: on map kind 0 a new maximum also fills the stat,
    // 1.0 being the whole of it.
    if (MapKind() == 0)
        s->localValue = 1.0f;
}

void AvCharQueueStatMax(AgentId agent, uint32_t stat, uint32_t maximum) {
    if (!StatOk(stat))
        return;
    CCharData* d = AvCharDataGet(agent);
    SetMaxStored(&d->stats[stat], maximum, d->TestStatus(CHAR_STATUS_DEAD));
    CCharAgent* view = AvCharFind(agent);
    if (!view)
        return;
    // A first maximum is made visible without waiting for the queue. ShowNumber multiplies by the
    // visible maximum, so while that is zero every number would come out as 0.
    if (!view->m_dataVisible.stats[stat].maximum)
        view->m_dataVisible.stats[stat].maximum = maximum;
    if (EffectChar* e = view->EffectQueue(EFFECT_CHAR_STAT_MAX)) {
        e->e[0] = stat;
        e->e[1] = maximum;
    }
}

void AvCharQueueStatus(AgentId agent, uint32_t status, bool now) {
    CCharData* d = AvCharDataGet(agent);
    ApplyStoredStatus(d, status, now);
    CCharAgent* view = AvCharFind(agent);
    if (!view)
        return;
    // With now set, the view's dead flag and ground alignment change before the queued effect is
    // reached. The visible status, animations and item handling still wait for StatusChange.
    if (now) {
        if (status & CHAR_STATUS_DEAD)
            view->m_viewFlags |= AV_CHAR_FLAG_DEAD;
        else
            view->m_viewFlags &= ~AV_CHAR_FLAG_DEAD;
        view->SetAlignToGround((status & CHAR_STATUS_DEAD) != 0);
    }
    if (EffectChar* e = view->EffectQueue(now ? EFFECT_CHAR_STATUS_NOW : EFFECT_CHAR_STATUS))
        e->e[0] = status;
}

void AvCharQueueLevel(AgentId agent, uint8_t level) {
    AvCharDataGet(agent)->level = level;
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_LEVEL))
            e->e[0] = level;
}

// Nothing is stored here. The view's m_allegiance changes only when the effect is applied, and
// until then number colours and the selection handling in Death go by the old one.
void AvCharQueueAllegiance(AgentId agent, uint8_t allegiance) {
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_ALLEGIANCE))
            e->e[0] = allegiance;
}

void AvCharQueueKnockDown(AgentId agent, float seconds) {
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_KNOCKDOWN))
            e->e[0] = FloatBits(seconds);
}

void AvCharQueueOutcome(AgentId agent, AgentId other, uint32_t kind) {
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_OUTCOME)) {
            e->e[0] = other;
            e->e[1] = kind;
        }
}

void AvCharQueueMarker(AgentId agent, uint32_t value) {
    CCharAgent* view = AvCharFind(agent);
    if (!view)
        return;
    // A newer marker replaces one not yet shown.
    for (EffectChar* e = view->m_effectQueue.Head(); e; e = view->m_effectQueue.Next(e)) {
        // Each call removes the pending marker before adding its own, so the search can stop at
        // the first. Both links have to be undone before the effect is freed, or a list would keep
        // pointing at it.
        if (e->code == EFFECT_CHAR_MARKER) {
            e->queueLink.Unlink();
            e->effectLink.Unlink();
            AvEffectFree(e);
            break;
        }
    }
    // Zero clears the marker at once instead of being queued, after any pending marker has been
    // dropped, so an older value cannot appear afterwards.
    if (!value) {
        view->m_markerByte = 0;
        UiMsgAgentMarker msg = { agent, 0 };
        UiMsgBroadcast<UI_MSG_AGENT_MARKER>(&msg);
        return;
    }
    if (EffectChar* e = view->EffectQueue(EFFECT_CHAR_MARKER))
        e->e[0] = value;
}

// The effects whose report changes nothing stored (auras, pulses, texts,
// effect files, numbers): queued as given, shown at their moment.
void AvCharQueueEffect(AgentId agent, int32_t code, const uint32_t words[6]) {
    switch (code) {
    case EFFECT_CHAR_AURA:
    case EFFECT_CHAR_PULSE:
    case EFFECT_CHAR_TEXT_GAIN:
    case EFFECT_CHAR_TEXT_VALUE:
    case EFFECT_CHAR_FILE:
    case EFFECT_CHAR_NUMBER:
        break;
    case EFFECT_CHAR_FILE_AT:
        agent = 0;  // on the world view
        break;
    default:
        LogMsg(LOG_WARNING, "Agent view: effect %d is not queued as given", (int)code);
        return;
    }
    // Agent 0 passes without a lookup, which lets a file-at effect through; for other agents
    // without a view the effect is dropped.
    if (agent && !AvCharFind(agent))
        return;
    if (EffectChar* e = Queue(agent, code))
        memcpy(e->e, words, sizeof(e->e));
}

void AvCharQueueStatSet(AgentId agent, uint32_t stat, float value, float rate) {
    if (!StatOk(stat))
        return;
    // Writes the server value and rate, whereas AvCharQueueStatRate writes the local rate.
    // EffectApply keeps the same split when it updates the visible copy.
    AvCharDataSetStat(agent, stat, value, rate);
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_STAT_SET)) {
            e->e[0] = stat;
            e->e[1] = FloatBits(value);
            e->e[2] = FloatBits(rate);
        }
}

void AvCharQueueStatRate(AgentId agent, uint32_t stat, float rate) {
    if (!StatOk(stat))
        return;
    AvCharDataSetStatRate(agent, stat, rate);
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_STAT_RATE)) {
            e->e[0] = stat;
            e->e[1] = FloatBits(rate);
        }
}

// Unlike a stat change, this carries the raw delta instead of the applied part, and EffectApply
// hands that delta to AvStatApply on the visible energy.
void AvCharQueueEnergy(AgentId agent, float delta) {
    CharStat& s = AvCharDataGet(agent)->stats[AV_CHAR_STAT_ENERGY];
    s.localValue = AvStatAdd(fminf(s.serverValue, s.localValue), delta, nullptr);
    if (AvCharFind(agent))
        if (EffectChar* e = Queue(agent, EFFECT_CHAR_ENERGY)) {
            e->e[0] = AV_CHAR_STAT_ENERGY;
            e->e[1] = FloatBits(delta);
        }
}

// ---- immediate setters ----

void AvCharDataSetLevel(AgentId agent, uint8_t level) {
    AvCharDataGet(agent)->level = level;
    UiMsgAgentMode msg = { agent, level };
    UiMsgBroadcast<UI_MSG_AGENT_MODE_CHANGED>(&msg);
}

void AvCharDataSetProfessions(AgentId agent, uint8_t p0, uint8_t p1) {
    CCharData* d = AvCharDataGet(agent);
    d->profession[0] = p0;
    d->profession[1] = p1;
    UiMsgAgentProfessions msg = { agent, p0, p1 };
    UiMsgBroadcast<UI_MSG_AGENT_INFO_CHANGED>(&msg);
}

// Sets the local value only; AvCharDataSetStat sets the server pair. The visible value takes the
// lower of the two, so raising one alone may show no change.
void AvCharDataSetStatValue(AgentId agent, uint32_t stat, float value) {
    if (StatOk(stat))
        AvCharDataGet(agent)->stats[stat].localValue = value;
}

void AvCharDataSetStat(AgentId agent, uint32_t stat, float value, float rate) {
    if (!StatOk(stat))
        return;
    CharStat& s = AvCharDataGet(agent)->stats[stat];
    s.serverValue = value;
    s.serverRate = rate;
}

void AvCharDataSetStatRate(AgentId agent, uint32_t stat, float rate) {
    if (StatOk(stat))
        AvCharDataGet(agent)->stats[stat].localRate = rate;
}

// Writes the maximum alone, without the AvStatSetMax step or the map-kind rule that SetMaxStored
// applies.
void AvCharDataSetStatMax(AgentId agent, uint32_t stat, uint32_t maximum) {
    if (StatOk(stat))
        AvCharDataGet(agent)->stats[stat].maximum = maximum;
}

// Treats the status as a full statement: a dead status zeroes the local stats even if the
// character was already dead, and the message names all shown bits as changed.
void AvCharDataSetStatus(AgentId agent, uint32_t status, bool notify) {
    ApplyStoredStatus(AvCharDataGet(agent), status, true);
    if (notify) {
        UiMsgAgentStatus msg = { agent, status & STATUS_SHOWN_BITS, STATUS_SHOWN_BITS };
        UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>(&msg);
    }
}

void AvCharDataSetStatusDiff(AgentId agent, uint32_t status, bool notify) {
    CCharData* d = AvCharDataGet(agent);
    // Has to precede ApplyStoredStatus, which overwrites the old status. Going from 0x10 to 0x92
    // gives 0x82, so the message carries 0x92 with 0x82 marked as changed; a change of 0x4000
    // alone is masked to 0 and sends nothing.
    const uint32_t changed = (status ^ d->status) & STATUS_SHOWN_BITS;
    ApplyStoredStatus(d, status, false);
    if (notify && changed) {
        UiMsgAgentStatus msg = { agent, status & STATUS_SHOWN_BITS, changed };
        UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>(&msg);
    }
}

// ---- applying ----

void CCharAgent::EffectsDrain() {
    bool applied = false;
    while (EffectChar* head = m_effectQueue.Head()) {
        // An effect that belongs to an action blocks all those behind it, which keeps the order of
        // reports. With A free, B owned and C free, A is shown now and C waits until B has been
        // applied.
        if (head->owner)
            return;
        EffectApply(head);
        applied = true;
    }
    // Only a queue that ran empty here: a dead view's values stay frozen
    // while its stored record moves on.
    if (!applied || !m_data)
        return;
    // Brings the visible local values back in line with the stored ones once nothing is pending,
    // by the same lower-of-two rule as the queueing functions. Doing so with effects still waiting
    // would show their result early.
    for (uint32_t i = 0; i < AV_CHAR_STATS; ++i) {
        const CharStat& stored = m_data->stats[i];
        m_dataVisible.stats[i].localValue = fminf(stored.serverValue, stored.localValue);
    }
}

// Shows the effects tied to an action when its moment comes. Each pass applies or frees the head
// of the action's list, which unlinks it, so the loop ends when the list is empty.
void IAgentView::AvCharActionEffectsApply(ActionChar* action) {
    while (EffectChar* effect = action->effects.Head()) {
        CCharAgent* view = AvCharFor(effect->agent);
        bool queued = false;
        // The effect is looked up in the view's queue before use, because the loop further down
        // runs until it meets it; if it were absent, the whole queue would be applied. One that is
        // not found is discarded unshown.
        for (EffectChar* e = view ? view->m_effectQueue.Head() : nullptr; e && !queued;
             e = view->m_effectQueue.Next(e))
            queued = e == effect;
        if (!queued) {
            effect->queueLink.Unlink();
            effect->effectLink.Unlink();
            AvEffectFree(effect);
            continue;
        }
        EffectChar* damage = nullptr;
        bool        felled = false;
        // Looks through the effects ahead of this one for a blow together with a knock-down or
        // death. The last damage found is marked as felling, which keeps DamageApplied from
        // playing a hit reaction over the fall.
        for (EffectChar* e = view->m_effectQueue.Head(); e && e != effect; e = view->m_effectQueue.Next(e)) {
            if (e->code == EFFECT_CHAR_DAMAGE)
                damage = e;
            else if (e->code == EFFECT_CHAR_KNOCKDOWN ||
                     (e->code == EFFECT_CHAR_STATUS && (e->e[0] & CHAR_STATUS_DEAD)))
                felled = true;
        }
        if (effect->code == EFFECT_CHAR_DAMAGE)
            damage = effect;
        if (damage && felled)
            damage->e[4] |= AV_DAMAGE_FELLING;
        // Everything queued ahead is applied first, even if it belongs to other actions, so that
        // the changes show in the order they were reported.
        while (EffectChar* head = view->m_effectQueue.Head()) {
            // Compared before EffectApply, which frees the head.
            const bool isIt = head == effect;
            view->EffectApply(head);
            if (isIt)
                break;
        }
        // Effects behind this one that have no owner were held back by it and can now follow.
        view->EffectsDrain();
    }
}

// Shows one effect, then takes it off both lists and frees it, so callers must not touch the
// effect afterwards. Unknown codes are removed in the same way without showing anything.
void CCharAgent::EffectApply(EffectChar* effect) {
    uint32_t* e = effect->e;
    switch (effect->code) {
    case EFFECT_CHAR_AURA:
        Present(m_agent, e[1] ? AV_PRESENT_LINK : AV_PRESENT_UNLINK, 1, e[0]);
        break;
    case EFFECT_CHAR_PULSE: {
        UiMsgAgentPulse msg = {16.0f, 0.25f, m_agent};
        UiMsgBroadcast<UI_MSG_AGENT_PULSE>(&msg);
        break;
    }
    case EFFECT_CHAR_DAMAGE:
        DamageApplied(effect);
        break;
    case EFFECT_CHAR_MARKER: {
        m_markerByte = (uint8_t)e[0];
        UiMsgAgentMarker msg = { m_agent, e[0] };
        UiMsgBroadcast<UI_MSG_AGENT_MARKER>(&msg);
        break;
    }
    case EFFECT_CHAR_TEXT_GAIN:
        ShowFloatingText(2, TextEncodeParams(1149, TEXT_PARAM_NUM1, e[0], 0), 0xFF00FF00, 8.0f, 0);
        break;
    case EFFECT_CHAR_TEXT_VALUE: {
        static const uint32_t s_colors[4] = {0xFF0000FF, 0xFFFF0000, 0xFFFADC46, 0xFF7D6E96};
        // Word 0 picks the colour and word 1 is the number; an index of 4 or more falls back to
        // 0xFFFFFFFF instead of reading past the table.
        ShowFloatingText(2, TextEncodeParams(1150, TEXT_PARAM_NUM1, e[1], 0), e[0] < 4 ? s_colors[e[0]] : 0xFFFFFFFF,
                         8.0f, 0);
        break;
    }
    case EFFECT_CHAR_FILE:
        Present(m_agent, AV_PRESENT_GHOST_FILE, e[1], 1, e[0]);
        break;
    case EFFECT_CHAR_FILE_AT:
        Present(0, AV_PRESENT_GHOST_FILE, e[1], 8, e[5]);
        break;
    case EFFECT_CHAR_NUMBER:
        ShowFloatingNumber(BitsFloat(e[1]), m_agent, 1);
        break;
    case EFFECT_CHAR_LEVEL: {
        m_dataVisible.level = (uint8_t)e[0];
        Present(m_agent, AV_PRESENT_GHOST_FILE, 0, (m_viewFlags & AV_CHAR_FLAG_LOCAL) ? 5 : 1);
        UiMsgAgentMode msg = { m_agent, e[0] };
        UiMsgBroadcast<UI_MSG_AGENT_MODE_CHANGED>(&msg);
        break;
    }
    case EFFECT_CHAR_OUTCOME:
        OutcomeApplied(effect);
        break;
    case EFFECT_CHAR_ALLEGIANCE:
        m_allegiance = (uint8_t)e[0];
        SelectRefreshAgent(m_agent);
        break;
    case EFFECT_CHAR_STAT_CHANGE: {
        const uint32_t stat = e[1];
        const float applied = BitsFloat(e[3]);
        // Energy moves by the applied part, not the full delta. Stats other than energy and health
        // change nothing here; their visible values are caught up by EffectsDrain once the queue
        // is empty.
        if (stat == AV_CHAR_STAT_ENERGY) {
            if (!(e[5] & 0x1))
                AvStatApply(&m_dataVisible.stats[stat], applied);
        } else if (stat == AV_CHAR_STAT_HEALTH) {
            if (BitsFloat(e[2]) < 0.0f) {
                StanceOn();
                if (!(m_viewFlags & AV_CHAR_FLAG_FLASH) && AvManagerIsShown()) {
                    m_viewFlags |= AV_CHAR_FLAG_FLASH;
                    ModelEffect(8, 1);
                    TriggerAdd(0.15f, TRIGGER_CHAR_FLASH_END, 0, 0);
                }
            }
            // Bit 0x1 suppresses more than the number: ShowNumber is also what moves the visible
            // health, so that step is skipped too.
            if (!(e[5] & 0x1))
                ShowNumber(e[0], BitsFloat(e[2]), applied, e[4], BitsFloat(e[2]) > 0.0f ? 0x2 : 0);
        }
        break;
    }
    case EFFECT_CHAR_STAT_SET:
        if (e[0] < AV_CHAR_STATS) {
            m_dataVisible.stats[e[0]].serverValue = BitsFloat(e[1]);
            m_dataVisible.stats[e[0]].serverRate = BitsFloat(e[2]);
        }
        break;
    case EFFECT_CHAR_STAT_MAX:
        if (e[0] < AV_CHAR_STATS)
            SetMaxStored(&m_dataVisible.stats[e[0]], e[1], m_dataVisible.TestStatus(CHAR_STATUS_DEAD));
        break;
    case EFFECT_CHAR_STAT_RATE:
        if (e[0] < AV_CHAR_STATS)
            m_dataVisible.stats[e[0]].localRate = BitsFloat(e[1]);
        break;
    case EFFECT_CHAR_ENERGY:
        if (AV_FAULT(e[0] == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY"))
            AvStatApply(&m_dataVisible.stats[AV_CHAR_STAT_ENERGY], BitsFloat(e[1]));
        break;
    case EFFECT_CHAR_STATUS_NOW:
    case EFFECT_CHAR_STATUS:
        StatusChange(e[0]);
        break;
    case EFFECT_CHAR_KNOCKDOWN:
        KnockDown(BitsFloat(e[0]));
        break;
    default:
        break;
    }
    effect->queueLink.Unlink();
    effect->effectLink.Unlink();
    AvEffectFree(effect);
}

// The impact of a blow from this character onto the victim: its hit sound,
// unless the action plays none, in the sound class of the damage type or of
// the weapon, and the impact effect between the two (the critical variant
// for a critical hit).
void CCharAgent::PlayImpact(AgentId victim, uint32_t flags, uint32_t damageType) {
    if (!(flags & AV_DAMAGE_NO_SOUND)) {
        const uint32_t soundClass = (flags & AV_DAMAGE_TYPED_SOUND) ? AvSoundHitType(damageType) : m_weaponSoundClass;
        Present(m_agent, AV_PRESENT_HIT_SOUND, victim, soundClass, flags);
    }
    Present(m_agent, AV_PRESENT_IMPACT, victim, (flags & AV_DAMAGE_CRITICAL) ? 2 : 0);
}

// Shows a blow on the victim's view: number and visible health, flash, voice, then the attacker's
// impact and the victim's reaction. The last two need an owning action whose agent has a view.
void CCharAgent::DamageApplied(EffectChar* effect) {
    const uint32_t* e = effect->e;
    const float amount = BitsFloat(e[1]);
    const uint32_t flags = e[4];
    if (!(flags & AV_DAMAGE_NO_HEALTH)) {
        AV_FAULT(amount <= 0.0f, "damage.amount <= 0");
        ShowNumber(e[0], amount, BitsFloat(e[2]), e[3], 0);
    }
    // The flag keeps a second hit from starting another flash while one is running; the trigger
    // marks its end 0.15 later, and Death clears it early.
    if (AvManagerIsShown() && !(m_viewFlags & AV_CHAR_FLAG_FLASH)) {
        m_viewFlags |= AV_CHAR_FLAG_FLASH;
        ModelEffect(8, 1);
        TriggerAdd(0.15f, TRIGGER_CHAR_FLASH_END, 0, 0);
    }
    StanceOn();
    // Amount is a negative fraction of full health and its double is the threshold: a loss of 0.1
    // gives 0.2, so heavier blows are heard more often. The sound grows with the loss: 2 below a
    // quarter, 3 from a quarter, 4 from a half.
    if (amount != 0.0f && RandomFloat() < -2.0f * amount)
        Present(m_agent, AV_PRESENT_EVENT_SOUND, amount <= -0.5f ? 4 : amount <= -0.25f ? 3 : 2);
    const ActionChar* owner = effect->owner;
    CCharAgent* attacker = owner ? AvCharFind(owner->agent) : nullptr;
    if (attacker) {
        attacker->StanceOn();
        // ReleaseToHit sets this flag when it has already played the impact and reaction, so they
        // are not repeated here.
        if (!(flags & AV_DAMAGE_IMPACT_PLAYED)) {
            uint32_t impact = flags;
            if (owner->code == ACTION_CHAR_SKILL_RELEASE)
                impact |= AV_DAMAGE_NO_SOUND;
            else if (owner->code == ACTION_CHAR_WAIT_LANDING)
                impact |= AV_DAMAGE_TYPED_SOUND;
            attacker->PlayImpact(m_agent, impact, owner->p[1]);
            // A character that is falling, already knocked down or dead plays no hit reaction,
            // which would disturb that animation. Otherwise the visible 0x4000 bit chooses between
            // reactions 54 and 53.
            if (!(impact & AV_DAMAGE_FELLING) && !(m_actionState & AV_CHAR_STATE_KNOCKED) && !IsDead())
                Present(m_agent, AV_PRESENT_HIT_REACTION, (m_dataVisible.status & STATUS_KNOCKED) ? 54 : 53,
                        impact & AV_DAMAGE_CRITICAL);
        }
    }
}

// Hands the actions attached to a release trigger over to the hit trigger, and for a drawn
// attacker plays the impact of the blow already at this point. The damage itself stays queued and
// is applied later.
void CCharAgent::ReleaseToHit(CTrigger* trigger) {
    if ((m_flags & AV_AGENT_FLAG_DRAWN) && !trigger->attached.IsEmpty()) {
        EffectChar* damage = nullptr;
        bool felled = false;
        // Scans the effects of all attached actions. If there are several damages the last one
        // stands for the impact, and a knock-down or death on any of them marks it as felling.
        for (ActionChar* a = trigger->attached.Head(); a; a = trigger->attached.Next(a)) {
            for (EffectChar* e = a->effects.Head(); e; e = a->effects.Next(e)) {
                if (e->code == EFFECT_CHAR_DAMAGE)
                    damage = e;
                else if (e->code == EFFECT_CHAR_KNOCKDOWN ||
                         (e->code == EFFECT_CHAR_STATUS && (e->e[0] & CHAR_STATUS_DEAD)))
                    felled = true;
            }
        }
        if (damage) {
            if (felled)
                damage->e[4] |= AV_DAMAGE_FELLING;
            PlayImpact(damage->agent, damage->e[4], 0);
            if (CCharAgent* victim = AvCharFind(damage->agent))
                if (!(damage->e[4] & AV_DAMAGE_FELLING) && !(victim->m_actionState & AV_CHAR_STATE_KNOCKED) &&
                    !victim->IsDead())
                    Present(damage->agent, AV_PRESENT_HIT_REACTION,
                            (victim->m_dataVisible.status & STATUS_KNOCKED) ? 54 : 53, damage->e[4] & 1);
            if (CTrigger* recover = TriggerFind(TRIGGER_CHAR_RECOVER)) {
                recover->value = (int32_t)damage->agent;
                recover->value2 = 0;
            }
            // Carried in the effect itself, so that DamageApplied later skips the impact and the
            // reaction but still shows the number and the flash.
            damage->e[4] |= AV_DAMAGE_IMPACT_PLAYED;
        }
    }
    // Runs even when nothing was drawn or no damage was found, since the actions still need a
    // trigger. An existing hit trigger is reused and keeps what is attached to it.
    CTrigger* hit = TriggerFind(TRIGGER_CHAR_HIT);
    if (!hit)
        hit = TriggerAdd(0.0f, TRIGGER_CHAR_HIT, 0, 0);
    while (ActionChar* a = trigger->attached.Head()) {
        // Unlinking before relinking moves the loop on to the next action, and adding at the tail
        // keeps their order.
        a->triggerLink.Unlink();
        hit->attached.LinkTail(a);
    }
}

void CCharAgent::OutcomeApplied(EffectChar* effect) {
    StanceOn();
    const AgentId other = effect->e[0];
    const uint32_t kind = effect->e[1];
    if (effect->owner)
        if (CCharAgent* attacker = AvCharFind(effect->owner->agent)) {
            attacker->StanceOn();
            Present(attacker->GetAgentId(), AV_PRESENT_STRIKE_SOUND, m_agent, kind);
            if (kind == 0)
                Present(m_agent, AV_PRESENT_IMPACT, other, 1);
        }
    // The message appears only when the other agent is the controlled one. The test for zero keeps
    // an outcome without another agent from matching when nothing is controlled.
    if (other && other == ManagerGetControlled()) {
        static const uint32_t s_texts[5] = {471, 473, 475, 476, 478};
        const uint32_t text = kind < 5 ? s_texts[kind] : 480;
        ShowFloatingMessage(TextEncode(text), 0xFFFFFF00, 1.0f, 0);
    }
}

// Does two separate things: shows the number to those concerned, and moves the visible health. The
// number comes from amount and the health step from applied, so the two can differ.
void CCharAgent::ShowNumber(AgentId source, float amount, float applied, uint32_t skill, uint32_t colorFlag) {
    const bool observer = (m_viewFlags & AV_CHAR_FLAG_LOCAL) && AvModuleHooksGet()->missionIsObserving &&
                          AvModuleHooksGet()->missionIsObserving();
    const CCharAgent* sourceView = source ? AvCharFind(source) : nullptr;
    const bool shown = (m_viewFlags & AV_CHAR_FLAG_OWN) || observer ||
                       (sourceView && (sourceView->m_viewFlags & AV_CHAR_FLAG_OWN));
    if (shown) {
        const CharStat& health = m_dataVisible.stats[AV_CHAR_STAT_HEALTH];
        // Amount is a fraction of the maximum: -0.125 of 480 gives -60, and the damage message
        // below then carries 60.
        const int32_t points = (int32_t)lrintf(amount * (float)health.maximum);
        const uint32_t color = (colorFlag & 0x2)                     ? 0xFF00FFFF
                             : (observer || m_allegiance != 3)       ? 0xFFFF8080
                                                                     : 0xFFFFFF00;
        // A blow that rounds to zero points is still reported as damage, but a heal that rounds to
        // zero is not; colorFlag 0x2 marks the heal.
        if ((observer || color == 0xFFFF8080) && (points < 0 || (points == 0 && !(colorFlag & 0x2)))) {
            UiMsgDamageTaken msg = { (uint32_t)-points, skill };
            UiMsgBroadcast<UI_MSG_AGENT_DAMAGE_TAKEN>(&msg);
        }
        if (GetAlphaLevel()) {
            if (skill)
                ShowSkillNumber(skill, (float)points, source, colorFlag);
            else
                ShowFloatingNumber((float)points, source, colorFlag);
        } else if (!observer && color == 0xFFFF8080) {
            UiMsgDamageHidden msg = { 0xFFFF8080, 1 };
            UiMsgBroadcast<UI_MSG_AGENT_DAMAGE_HIDDEN>(&msg);
        }
    }
    // Outside the shown test, because the visible health must follow even when nobody sees the
    // number. A visibly dead character is left at the zero that Death set.
    if (!m_dataVisible.TestStatus(CHAR_STATUS_DEAD))
        AvStatApply(&m_dataVisible.stats[AV_CHAR_STAT_HEALTH], applied);
}

// ---- status, death and resurrection ----

void CCharAgent::StatusChange(uint32_t status) {
    const uint32_t visible = m_dataVisible.status;
    if (status == visible)
        return;
    const uint32_t changed = (status ^ visible) & STATUS_SHOWN_BITS;
    const uint32_t all = status ^ visible;
    if (all & 0x4)
        ModelEffect(3, (status & 0x4) != 0);
    // Comes before the visible status is overwritten below, because Death insists that the dead
    // bit is still clear there and sets it itself.
    if (all & CHAR_STATUS_DEAD) {
        if (status & CHAR_STATUS_DEAD)
            Death();
        else
            Resurrect();
    }
    if (all & 0x1000) {
        if (status & 0x1000)
            Play(14);
        else if (!(m_viewFlags & AV_CHAR_FLAG_POSED))
            Play(16);
    }
    if (all & 0x2000)
        Play((status & 0x2000) ? 10 : 11);
    if (all & 0x4000)
        Play((status & 0x4000) ? 8 : 9);
    m_dataVisible.status = status;
    // Bits 15 to 30 refresh the holster, and bits 16 to 30 the bundle first. A change of 0x8000
    // alone thus touches only the holster, and bit 31 neither. Both run after the new status has
    // been stored.
    if (all & 0x7FFF8000) {
        if (all & 0x7FFF0000)
            RefreshBundle();
        RefreshHolster();
    }
    if (all & 0x200)
        Present(m_agent, (status & 0x200) ? AV_PRESENT_LINK : AV_PRESENT_UNLINK, 6, 0);
    if (changed) {
        UiMsgAgentStatus msg = { m_agent, status & STATUS_SHOWN_BITS, changed };
        UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>(&msg);
    }
}

// First half of dying: clears stats, links, flash and held items, then marks the death as pending.
// The death animation, the dead flag and the flushing of actions are left to CompleteDeath.
void CCharAgent::Death() {
    if (!AV_FAULT(!m_dataVisible.TestStatus(CHAR_STATUS_DEAD),
                  "(status & CHAR_STATUS_DEAD) != m_dataVisible.TestStatus(CHAR_STATUS_DEAD)"))
        return;
    m_dataVisible.status |= CHAR_STATUS_DEAD;
    for (CharStat& s : m_dataVisible.stats)
        s.localValue = s.localRate = 0.0f;
    if (m_allegiance != 1)
        SelectOnAgentRemoved(m_agent, false);
    Present(m_agent, AV_PRESENT_UNLINK, 0xFFFFFFFF, 1);  // every link but auras
    m_viewFlags &= ~AV_CHAR_FLAG_FLASH;
    ModelEffect(8, 0);
    if (!IsPlayer()) {
        // Remembered before the hands are emptied, so that Resurrect can equip them again. The
        // main hand is cleared first while the off hand keeps its item, then the off hand.
        m_heldBeforeDeath[0] = m_mainHandItem;
        m_heldBeforeDeath[1] = m_offHandItem;
        SetItems(0, m_offHandItem);
        SetSlot(0, 0);
        SetItems(0, 0);
        SetSlot(1, 0);
    }
    m_actionState &= ~AV_CHAR_STATE_BLOCKED;
    m_viewFlags |= AV_CHAR_FLAG_DEATH_PENDING;
    Present(m_agent, AV_PRESENT_WATER, 0, 0);
}

// Second half of dying: replaces the pending flag with the dead flag, drops the remaining actions,
// and only then starts the death animation.
void CCharAgent::CompleteDeath() {
    m_actionState &= ~AV_CHAR_STATE_BLOCKED;
    m_viewFlags &= ~AV_CHAR_FLAG_DEATH_PENDING;
    StanceOff(false);
    m_viewFlags |= AV_CHAR_FLAG_DEAD;
    ManagerApplyFilters(this);
    FlushActions();
    SetAlignToGround(true);
    Play(62);
    RefreshNamePlate(m_flags, m_flags, true);
    SelectRefreshAgent(m_agent);
}

// Undoes Death whether or not CompleteDeath has run, since both the pending and the dead flag are
// cleared. Health is expected to be still zero here; anything else is only logged.
void CCharAgent::Resurrect() {
    m_dataVisible.status &= ~CHAR_STATUS_DEAD;
    if (GetHealthFraction() != 0.0f)
        LogMsg(LOG_WARNING, "Health non-zero on resurrect");
    if (!IsPlayer()) {
        // Zero means the hand was empty at death and is skipped. Both entries are cleared
        // afterwards, so the items are not equipped again by a later call.
        if (m_heldBeforeDeath[0])
            Equip(0, m_heldBeforeDeath[0]);
        if (m_heldBeforeDeath[1])
            Equip(1, m_heldBeforeDeath[1]);
        m_heldBeforeDeath[0] = m_heldBeforeDeath[1] = 0;
    }
    m_viewFlags &= ~(AV_CHAR_FLAG_DEATH_PENDING | AV_CHAR_FLAG_DEAD);
    SetAlignToGround(false);
    ManagerApplyFilters(this);
    Present(m_agent, AV_PRESENT_SHADOW_FADE, 0);
    Play(34);
    if (m_viewFlags & AV_CHAR_FLAG_LOCAL)
        UiMsgBroadcast<UI_MSG_OWN_AGENT_RISEN>();
    RefreshNamePlate(m_flags, m_flags, true);
    SelectRefreshAgent(m_agent);
}
