// The agent view's flat entries by agent id, and the hooks of the gadget,
// item, mannequin, flag and picking modules.
#include "vx/agentview/avapi.h"

#include "base/rtl/err.h"
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"
#include "vx/agentview/avobject.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/tool/constcomposite.h"

#include <math.h>

using namespace IAgentView;

namespace {

// Finds the view behind an agent id and passes the request on to it. An entry handles an agent
// without a view in one of three ways: it asserts, it does nothing or answers a default, or it
// uses the character data stored by id. Actions and effects are queued to play in turn, while the
// plain setters write at once, some of them to both the view and the stored data. The ground
// cursor is the one object kept here, and AvObjectInstallHooks connects the gadget, item,
// mannequin, flag and picking code to the shared hook table.
CGadgetAgent* Gadget(AgentId agent) { return static_cast<CGadgetAgent*>(ManagerFindGadgetAgent(agent)); }

// The gadget of an entry that needs one.
CGadgetAgent* GadgetOrAssert(AgentId agent) {
    // The assertion only reports: a null view is still returned, so callers test the result again
    // before using it. CharOrAssert and AnyOrAssert work the same way.
    CGadgetAgent* view = Gadget(agent);
    ASSERT_TEXT(view, "ptr");
    return view;
}

// The character view of an entry that needs one (text: the entry's).
CCharAgent* CharOrAssert(AgentId agent, const char* text) {
    CCharAgent* view = AvCharFind(agent);
    ASSERT_TEXT(view, text);
    return view;
}

CAgent* AnyOrAssert(AgentId agent) {
    CAgent* view = ManagerFindAgent(agent);
    ASSERT_TEXT(view, "ptr");
    return view;
}

// Entries that change stored data name a real agent.
void AssertAgent(AgentId agent) { ASSERT_TEXT(agent, "agent"); }

// The stat indexes the view's array without a range test here, so callers pass one of the
// AV_CHAR_STAT constants.
void StatOf(const CCharAgent* view, AgentId agent, uint32_t stat, CharStatInfo* out) {
    if (NEVER(!out))
        return;
    if (!view) {
        *out = AvCharDataGetStat(agent, stat);
        return;
    }
    const CCharData& d = view->m_dataVisible;
    // The fraction is the lower of the server's and the local value, clamped to 0..1, while the
    // value follows the server's alone and is only kept from going negative. Server 0.8 and local
    // 0.6 give fraction 0.6 and value 0.8.
    const CharStat&  s = d.stats[stat];
    *out = {fminf(fmaxf(fminf(s.serverValue, s.localValue), 0.0f), 1.0f), s.maximum, s.localRate,
            fmaxf(s.serverValue, 0.0f), d.status};
    // On a dead character the fraction and rate read 0 but the value reads 1, whatever the stats
    // still hold. This applies to the view's data; the stored data's answer is returned as it
    // comes.
    if (d.status & CHAR_STATUS_DEAD) {
        out->fraction = out->rate = 0.0f;
        out->value = 1.0f;
    }
}

// Effects carry six words; those an effect does not use go out as zero.
void QueueWords(AgentId agent, int32_t code, uint32_t w0 = 0, uint32_t w1 = 0) {
    const uint32_t words[6] = {w0, w1, 0, 0, 0, 0};
    AvCharQueueEffect(agent, code, words);
}

void RefreshAlert(CCharAgent* view) {
    if (MapKind() != 0)
        view->RefreshAlert();
}

}  // namespace

// ---- gadgets ----

void AvGadgetActivate(AgentId agent, uint32_t flags) {
    if (CGadgetAgent* view = GadgetOrAssert(agent))
        view->Activate(flags);
}

void AvGadgetDeactivate(AgentId agent, uint32_t flags) {
    if (CGadgetAgent* view = GadgetOrAssert(agent))
        view->Deactivate(flags);
}

uint32_t AvGadgetGetFlags(AgentId agent) {
    const CGadgetAgent* view = GadgetOrAssert(agent);
    return view ? view->GetGadgetFlags() : 0;
}

void AvGadgetQueueLaunch(AgentId agent, const MapPoint& target, float flightSeconds, uint32_t effectId,
                         uint32_t value) {
    // Launches and impacts for an agent without a gadget view are dropped quietly, unlike the
    // state entries around them, which assert.
    if (CGadgetAgent* view = Gadget(agent))
        view->QueueLaunch(target, flightSeconds, effectId, value);
}

void AvGadgetQueueImpact(AgentId agent, uint32_t key, uint32_t value) {
    if (CGadgetAgent* view = Gadget(agent))
        view->QueueImpact(key, value);
}

void AvGadgetPlayLaunch(AgentId agent) {
    if (CGadgetAgent* view = Gadget(agent))
        view->PlayLaunch();
}

void AvGadgetSetColour(AgentId agent, uint32_t colorId) {
    if (CGadgetAgent* view = GadgetOrAssert(agent))
        view->SetColour(colorId);
}

void AvGadgetSetTeam(AgentId agent, uint32_t team) {
    if (CGadgetAgent* view = GadgetOrAssert(agent))
        view->SetTeam(team);
}

void AvGadgetSetInactive(AgentId agent, bool on) {
    if (CGadgetAgent* view = GadgetOrAssert(agent))
        view->SetInactive(on);
}

// ---- characters: forwarded ----

void AvCharSetTint(AgentId agent, bool on) {
    if (CCharAgent* view = AvCharFind(agent))
        view->SetTintSuppressed(on);
}

int32_t AvCinematicPlay(AgentId agent, uint32_t sequenceId, bool loop, uint32_t variant) {
    CCharAgent* view = AvCharFind(agent);
    return view ? view->PlayCinematic(sequenceId, loop, variant) : 0;
}

void AvCinematicStop(AgentId agent) {
    if (CCharAgent* view = AvCharFind(agent))
        view->EndCinematic();
}

void AvCharGetPreviewModel(AgentId agent, HModel* model, HComposite* composite) {
    ASSERT(model && composite);
    if (!model || !composite)
        return;
    *model = nullptr;
    *composite = nullptr;
    // Both results were cleared above, so a caller gets two nulls when the agent has no character
    // view. PreviewModel hands the composite back untyped, hence the local pointer and the cast.
    void* made = nullptr;
    if (CCharAgent* view = AvCharFind(agent))
        view->PreviewModel(model, &made);
    *composite = (HComposite)made;
}

void AvDeformerStart(AgentId agent, uint32_t sequenceId, bool loop) {
    if (CCharAgent* view = AvCharFind(agent))
        view->DeformerStart(sequenceId, loop);
}

void AvDeformerStop(AgentId agent, uint32_t sequenceId) {
    if (CCharAgent* view = AvCharFind(agent))
        view->DeformerStop(sequenceId);
}

void AvDeformerWeight(AgentId agent, uint32_t sequenceId, float weight) {
    if (CCharAgent* view = AvCharFind(agent))
        view->DeformerWeight(sequenceId, weight);
}

int32_t AvRefreshAppearance(AgentId agent) {
    // The result tells the caller whether there was a view to refresh: 1 if so, 0 if not.
    CCharAgent* view = AvCharFind(agent);
    if (!view)
        return 0;
    view->RefreshAppearance();
    return 1;
}

void AvCharSetClassOverride(AgentId agent, uint32_t classWord) {
    if (CCharAgent* view = CharOrAssert(agent, "ptr"))
        view->SetClassOverride(classWord);
}

void AvCharClearClassOverride(AgentId agent) {
    // Clearing is an override with class word 0, so passing 0 to AvCharSetClassOverride does the
    // same.
    if (CCharAgent* view = CharOrAssert(agent, "ptr"))
        view->SetClassOverride(0);
}

uint8_t AvCharGetMarker(AgentId agent) {
    const CCharAgent* view = CharOrAssert(agent, "agent");
    return view ? view->m_markerByte : 0;
}

uint32_t* AvGetNameColor(uint32_t* out, AgentId agent, bool second) {
    ASSERT(out);
    const CCharAgent* view = CharOrAssert(agent, "agent");
    // Without a view the colour is left as the caller had it. The pointer is returned either way,
    // so it does not signal success.
    if (out && view)
        *out = AvCharNameColor(view, second);
    return out;
}

void AvCharGetEnergy(AgentId agent, CharStatInfo* out) {
    StatOf(AvCharFind(agent), agent, AV_CHAR_STAT_ENERGY, out);
}
void AvCharGetHealth(AgentId agent, CharStatInfo* out) {
    StatOf(AvCharFind(agent), agent, AV_CHAR_STAT_HEALTH, out);
}

uint8_t AvCharGetLevel(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    return view ? view->m_dataVisible.level : AvCharDataGetLevel(agent);
}

uint32_t AvCharGetPlayer(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    return view ? view->m_playerId : 0;
}

void AvCharGetProfessions(AgentId agent, uint8_t* first, uint8_t* second) {
    const CCharAgent* view = AvCharFind(agent);
    // Either pointer may be null when the caller wants just one profession.
    if (first)
        *first = view ? view->GetProfession(0) : AvCharDataGetProfession(agent, 0);
    if (second)
        *second = view ? view->GetProfession(1) : AvCharDataGetProfession(agent, 1);
}

uint8_t AvCharGetAllegiance(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    // Allegiance has no fallback to stored data, unlike level, professions and status: without a
    // view the answer is the fixed value 7.
    return view ? view->m_allegiance : 7;
}

uint32_t AvGetFlags(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    return view ? view->m_dataVisible.status : AvCharDataGetFlags(agent);
}

uint8_t AvCharGetColorIndex(AgentId agent) {
    const CCharAgent* view = CharOrAssert(agent, "agent");
    // Reads m_data, which may be null, and answers 0 without it. AvCharGetTeamColorIndex reads
    // m_dataVisible instead and answers AV_TEAM_COLOR_NONE without a view.
    return view && view->m_data ? view->m_data->colorIndex : 0;
}

uint8_t AvCharGetTeamColorIndex(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    return view ? view->m_dataVisible.colorIndex : AV_TEAM_COLOR_NONE;
}

uint32_t AvCharGetTeamColor(AgentId agent, bool second) {
    const CCharAgent* view = AvCharFind(agent);
    // Index 0 gives colour 0 without asking the hook, and the hook itself is optional.
    if (!view || !view->m_dataVisible.colorIndex || !Ops().colorArgb)
        return 0;
    return Ops().colorArgb(view->m_dataVisible.colorIndex, second);
}

bool AvCharClassFlag10(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    return view && (ClassOf(agent, view->m_classWord).flags & 0x10);
}

bool AvCharHasPlayer(AgentId agent) {
    const CCharAgent* view = AvCharFind(agent);
    return view && view->IsPlayer();
}

bool AvCharExists(AgentId agent) { return AvCharFind(agent) || AvCharDataExists(agent); }

// ---- characters: actions (on the world view for an agent without one) ----

namespace {
// The entries that set the last-queued pair answer the agent when it has a view.
AgentId QueueLast(AgentId agent, void (*queue)(AgentId)) {
    // The action is queued whether or not the agent has a view; only the answer depends on it. A
    // result of 0 therefore does not mean that nothing was queued.
    queue(agent);
    return AvCharFind(agent) ? agent : 0;
}
}  // namespace

AgentId AvQueueStrikeHit(AgentId agent) { return QueueLast(agent, AvCharQueueStrikeHit); }
AgentId AvQueueStrikeEnd(AgentId agent) { return QueueLast(agent, AvCharQueueStrikeEnd); }
void AvQueueAttackCancel(AgentId agent) { AvCharQueueAttackCancel(agent); }
void AvQueueAttack(AgentId agent, AgentId target, uint32_t variant) { AvCharQueueAttack(agent, target, variant); }

void AvQueueAnim(AgentId agent, uint32_t sequenceId, uint32_t value, uint32_t flags) {
    // Value and flags change places between the two signatures. Both are plain integers, so a
    // mix-up would still compile.
    AvCharQueueEmote(agent, sequenceId, flags, value);
}

namespace {
// An action with its payload on the agent's view (the world view without
// one); it belongs to no effect that follows.
ActionChar* QueueClear(AgentId agent, int32_t code) {
    CCharAgent* view = AvCharFor(agent);
    ActionChar* action = view ? view->ActionQueue(code) : nullptr;
    // Cleared after queueing, and also when no action was made, so that the next effect does not
    // attach itself to an earlier action.
    LastQueued().agent = 0;
    return action;
}
void QueueTiered(AgentId agent, int32_t code, uint32_t sequenceId, uint32_t value) {
    // The action is already in the queue when its payload is written, so the words must be filled
    // in before the queue is next processed.
    if (ActionChar* a = QueueClear(agent, code)) {
        a->p[0] = sequenceId;
        a->p[1] = value;
    }
}
}  // namespace

void AvQueueAnimProfession(AgentId agent, uint32_t sequenceId, uint32_t value) {
    QueueTiered(agent, ACTION_CHAR_ANIM_PROFESSION, sequenceId, value);
}
void AvQueueAnimTier(AgentId agent, uint32_t sequenceId, uint32_t value) {
    QueueTiered(agent, ACTION_CHAR_ANIM_TIER, sequenceId, value);
}
void AvQueueAnimRank(AgentId agent, uint32_t sequenceId, uint32_t value) {
    QueueTiered(agent, ACTION_CHAR_ANIM_RANK, sequenceId, value);
}

void AvQueueEquip(AgentId agent, uint32_t hand, uint16_t item) {
    // The view is only tested for here; the queue call finds it again by id.
    if (CharOrAssert(agent, "agent"))
        AvCharQueueEquip(agent, hand, item);
}

void AvQueueUnequip(AgentId agent, uint32_t hand) {
    if (CharOrAssert(agent, "agentPtr"))
        AvCharQueueUnequip(agent, hand);
}

void AvQueueProjectile(AgentId agent, const MapPoint& target, float flightSeconds, uint32_t effectId,
                       uint32_t key) {
    // The key moves ahead of the flight time here. Integer and float convert to each other
    // silently, so check the order when touching either signature.
    AvCharQueueProjectile(agent, key, flightSeconds, effectId, &target);
}

void AvQueueWaitLanding(AgentId agent, uint32_t key, uint32_t value) { AvCharQueueWaitLanding(agent, key, value); }

void AvQueuePickup(AgentId agent, uint32_t value) {
    if (ActionChar* a = QueueClear(agent, ACTION_CHAR_PICKUP))
        a->p[0] = value;
}

void AvQueueCompositeRefresh(AgentId agent) { QueueClear(agent, ACTION_CHAR_COMPOSITE_REFRESH); }

void AvQueueCallback(void (*callback)()) { AvCharCallbackQueue(callback); }

AgentId AvQueueSkillHit(AgentId agent) { return QueueLast(agent, AvCharQueueSkillHit); }
AgentId AvQueueSkillEnd(AgentId agent) { return QueueLast(agent, AvCharQueueSkillEnd); }
void AvQueueSkillFinish(AgentId agent) { AvCharQueueSkillFinish(agent); }
void AvQueueSkillUse(AgentId agent, AgentId target, uint16_t skill) { AvCharQueueSkillUse(agent, target, skill); }
AgentId AvQueueSkillRelease(AgentId agent) { return QueueLast(agent, AvCharQueueSkillRelease); }
void AvQueueSkillInterrupt(AgentId agent) { AvCharQueueSkillInterrupt(agent); }
void AvQueueCastTime(AgentId agent, float seconds) { AvCharQueueCastTime(agent, seconds); }
void AvQueueSkillActivate(AgentId agent, AgentId target, uint16_t skill) {
    AvCharQueueSkillActivate(agent, target, skill);
}

// ---- characters: effects ----

void AvQueueAura(AgentId agent, uint32_t auraId, bool on) { QueueWords(agent, EFFECT_CHAR_AURA, auraId, on); }
void AvQueuePulse(AgentId agent) { QueueWords(agent, EFFECT_CHAR_PULSE); }
void AvCharSetMarker(AgentId agent, uint32_t value) { AvCharQueueMarker(agent, value); }

void AvQueueDamage(AgentId agent, AgentId source, float amount, uint32_t skill, uint32_t flags) {
    AssertAgent(agent);
    AvCharQueueDamage(agent, source, amount, skill, flags);
}

void AvSetCriticalNext(AgentId agent) {
    // The mark is set without an agent: the id only decides whether it is set at all.
    if (AvCharFind(agent))
        AvCharSetCritical();
}

void AvQueueWorldEffectFile(const MapPoint& point, uint32_t value, uint32_t effectId, uint32_t scale,
                            uint8_t ghost) {
    // The last word packs two bytes: the scale, capped at 255, in the low one and the ghost value
    // above it. Scale 300 with ghost 2 gives 0x2FF. The coordinates travel as raw float bits, so
    // they arrive exact.
    const uint32_t words[6] = {value, effectId, FloatBits(point.x), FloatBits(point.y), point.plane,
                               (scale < 255 ? scale : 255) | ((uint32_t)ghost << 8)};
    AvCharQueueEffect(0, EFFECT_CHAR_FILE_AT, words);
    // The world view is never updated: an effect no action carries is shown now.
    CCharAgent* world = AvCharWorld();
    // The tail is where the effect just queued should be. The tests on code and owner keep this
    // from applying a different effect, or one that is waiting for its action.
    EffectChar* effect = world ? world->m_effectQueue.Tail() : nullptr;
    if (effect && effect->code == EFFECT_CHAR_FILE_AT && !effect->owner)
        world->EffectApply(effect);
}

void AvQueueEffectFile(AgentId agent, AgentId source, uint32_t effectId) {
    QueueWords(agent, EFFECT_CHAR_FILE, source, effectId);
}
void AvQueueTextGain(AgentId agent, uint32_t number) { QueueWords(agent, EFFECT_CHAR_TEXT_GAIN, number); }
void AvQueueTextValue(AgentId agent, uint32_t kind, uint32_t number) {
    QueueWords(agent, EFFECT_CHAR_TEXT_VALUE, kind, number);
}
void AvQueueOutcome(AgentId agent, AgentId other, uint32_t kind) { AvCharQueueOutcome(agent, other, kind); }
void AvQueueAllegiance(AgentId agent, uint8_t allegiance) { AvCharQueueAllegiance(agent, allegiance); }
void AvQueueNumber(AgentId agent, uint32_t value, uint32_t number) {
    QueueWords(agent, EFFECT_CHAR_NUMBER, value, number);
}
void AvQueueKnockDown(AgentId agent, float seconds) { AvCharQueueKnockDown(agent, seconds); }

void AvQueueLevel(AgentId agent, uint8_t level) {
    // With a view the level waits its turn among the queued effects; without one there is nothing
    // to wait for, and it goes straight into the stored data.
    if (AvCharFind(agent))
        AvCharQueueLevel(agent, level);
    else
        AvCharDataSetLevel(agent, level);
}

void AvSetLevelNow(AgentId agent, uint8_t level) {
    // Skips the queue and writes both places, so the view shows the level at once and the stored
    // data agrees with it.
    if (CCharAgent* view = AvCharFind(agent))
        view->m_dataVisible.level = level;
    AvCharDataSetLevel(agent, level);
}

void AvSetProfessions(AgentId agent, uint8_t first, uint8_t second) {
    AssertAgent(agent);
    if (CCharAgent* view = AvCharFind(agent)) {
        view->m_dataVisible.profession[0] = first;
        view->m_dataVisible.profession[1] = second;
    }
    AvCharDataSetProfessions(agent, first, second);
}

void AvQueueStatChange(AgentId agent, AgentId source, uint32_t stat, float delta, uint32_t skill,
                       uint32_t flags) {
    AssertAgent(agent);
    // Bit 0x1 marks a change that is worth queueing only when the agent has a view; without that
    // bit it is queued regardless.
    if (!AvCharFind(agent) && (flags & 0x1))
        return;
    AvCharQueueStatChange(agent, source, stat, delta, skill, flags);
}

void AvSetStatServer(AgentId agent, uint32_t stat, float value, float rate) {
    AssertAgent(agent);
    AvCharQueueStatSet(agent, stat, value, rate);
}

void AvSetStatLocal(AgentId agent, uint32_t stat, float value) {
    AssertAgent(agent);
    // Takes effect at once in the stored data and the view, whereas AvSetStatServer goes through
    // the queue. A view's health and energy fraction follows the lower of the two values.
    AvCharDataSetStatValue(agent, stat, value);
    if (CCharAgent* view = AvCharFind(agent); view && stat < AV_CHAR_STATS)
        view->m_dataVisible.stats[stat].localValue = value;
}

void AvQueueStatMax(AgentId agent, uint32_t stat, uint32_t maximum) {
    AssertAgent(agent);
    if (AvCharFind(agent))
        AvCharQueueStatMax(agent, stat, maximum);
    else
        AvCharDataSetStatMax(agent, stat, maximum);
}

void AvQueueStatRate(AgentId agent, uint32_t stat, float rate) {
    AssertAgent(agent);
    AvCharQueueStatRate(agent, stat, rate);
}

void AvQueueEnergy(AgentId agent, uint32_t stat, float delta) {
    // The stat is checked but not passed on, since AvCharQueueEnergy already implies it.
    ASSERT_TEXT(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    AvCharQueueEnergy(agent, delta);
}

void AvQueueStatusNow(AgentId agent, uint32_t status) {
    AssertAgent(agent);
    // Differs from AvQueueStatus in the last argument when there is a view, and in the storing
    // function when there is none. A change to one entry usually needs a look at the other.
    if (AvCharFind(agent))
        AvCharQueueStatus(agent, status, true);
    else
        AvCharDataSetStatus(agent, status, true);
}

void AvQueueStatus(AgentId agent, uint32_t status) {
    AssertAgent(agent);
    if (AvCharFind(agent))
        AvCharQueueStatus(agent, status, false);
    else
        AvCharDataSetStatusDiff(agent, status, true);
}

void AvSetColorIndex(AgentId agent, uint8_t colorIndex) {
    AssertAgent(agent);
    // The view path ends after SetColorIndex. Without a view the index is stored and the selection
    // is refreshed from here.
    if (CCharAgent* view = AvCharFind(agent)) {
        view->SetColorIndex(colorIndex);
        return;
    }
    AvCharDataGet(agent)->colorIndex = colorIndex;
    SelectRefreshAgent(agent);
}

void AvSetSheatheSequence(AgentId agent, uint8_t index) {
    AssertAgent(agent);
    // The limit of 5 is applied here only for stored data, where a larger index is ignored; a view
    // gets the index as given.
    if (CCharAgent* view = AvCharFind(agent))
        view->SetPose(index);
    else if (index <= 5)
        AvCharDataGet(agent)->pose = index;
}

// ---- characters: appearance and the rest ----

void AvSetGlow(AgentId agent, uint32_t glowId) {
    CCharAgent* view = AvCharFind(agent);
    // The glow is looked up only when there is a view, so a non-null glow also proves the view
    // non-null below. The colour is packed as opaque ARGB: bytes 0x12, 0x34, 0x56 give 0xFF123456.
    const GlowData* glow = view ? ConstGlowGet(glowId) : nullptr;
    if (glow)
        view->SetGlow(0xFF000000u | ((uint32_t)glow->color[0] << 16) | ((uint32_t)glow->color[1] << 8) |
                      glow->color[2]);
}

void AvSetGuild(AgentId agent, uint16_t guildId) {
    if (CCharAgent* view = AvCharFind(agent))
        view->SetGuild(guildId);
    else
        AvCharDataGet(agent)->guildId = guildId;
}

void AvSetGuildNow(AgentId agent, uint16_t guildId) {
    // Without a view nothing is stored, unlike AvSetGuild. With one, the guild is written to
    // m_data, if present, and to the visible copy before the tint is applied again.
    if (CCharAgent* view = AvCharFind(agent)) {
        if (view->m_data)
            view->m_data->guildId = guildId;
        view->m_dataVisible.guildId = guildId;
        view->ApplyTint();
    }
}

void AvCharUpdateAlert(AgentId agent) {
    if (CCharAgent* view = AvCharFind(agent))
        RefreshAlert(view);
}

void AvCharUpdateAlertAll() {
    // Starts at 1 because id 0 names no agent. The view count is one past the highest id, so the
    // last view is included, and ids without a character view are skipped.
    for (AgentId agent = 1; agent < ManagerGetViewCount(); ++agent)
        if (CCharAgent* view = AvCharFind(agent))
            RefreshAlert(view);
}

CCharAgent* AvGetCharView(AgentId agent) { return AvCharFind(agent); }

void AvMorph(AgentId agent, uint32_t modelId) {
    if (CCharAgent* view = CharOrAssert(agent, "agent"))
        view->Morph(modelId);
}

void AvUnmorph(AgentId agent) {
    if (CCharAgent* view = CharOrAssert(agent, "agent"))
        view->Unmorph();
}

void AvResetCharData(AgentId agent) { AvCharDataReset(agent); }

void AvSetAttackSpeed(AgentId agent, float interval, float modifier) {
    if (CCharAgent* view = CharOrAssert(agent, "ptr"))
        view->SetAttackSpeed(interval, modifier);
}

void AvFadeTo(AgentId agent, float opacity, uint32_t ms) {
    if (CCharAgent* view = AvCharFind(agent))
        view->FadeTo(opacity, ms);
}

void AvLipSyncStart(AgentId agent, HSound sound) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharLipSync(view, sound);
}

void AvLipSyncStop(AgentId agent) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharLipSyncStop(view);
}

void AvSetNpcMarker(AgentId agent, uint32_t markerKind) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharMarkerSet(view, markerKind);
}

void AvClearNpcMarker(AgentId agent) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharMarkerClear(view);
}

void AvPlayVoice(AgentId agent, const wchar_t* file, uint32_t flags) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharPlayVoice(view, file, flags);
}

void AvSetHeldItems(AgentId agent, uint32_t flag) {
    if (!AvCharFind(agent))
        return;
    // Covers both hands. Flag 0 queues an unequip for each; otherwise the items are asked for
    // again through the equipment hook.
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (!flag) {
            AvCharQueueUnequip(agent, hand);
            continue;
        }
        const AvObjectOps* ops = &LinksGet<AvObjectOps>();
        const uint32_t item = ops->charEquipment ? ops->charEquipment(agent, hand) : 0;
        // An empty hand, or no hook, answers 0 and queues nothing, so whatever that hand shows
        // stays.
        if (item)
            AvCharQueueEquip(agent, hand, (uint16_t)item);
    }
}

void AvAttachSound(AgentId agent, HSound sound) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharAttachSound(view, sound);
}

void AvReleaseSounds(AgentId agent) {
    if (CCharAgent* view = AvCharFind(agent))
        AvCharReleaseSounds(view);
}

// ---- any view ----

void AvGetFacing(Vec2* out, AgentId agent) {
    // The output is written only when the view exists; otherwise the caller's value stays, so it
    // should be set beforehand. AvGetPosition behaves the same.
    if (const CAgent* view = AnyOrAssert(agent); view && out)
        *out = view->GetFacing();
}

float AvGetHeight(AgentId agent) {
    const CAgent* view = AnyOrAssert(agent);
    return view ? view->GetHeight() : 0.0f;
}

void AvGetPosition(Vec3* out, AgentId agent) {
    if (const CAgent* view = AnyOrAssert(agent); view && out)
        *out = view->GetPosition();
}

void AvGetVelocity(Vec3* out, AgentId agent) {
    if (CAgent* view = AnyOrAssert(agent))
        view->GetVelocity(out);
}

uint32_t AvGetType(AgentId agent) {
    const CAgent* view = ManagerFindAgent(agent);
    return view ? view->GetType() : 0;
}

void AvSetAlphaLevel(AgentId agent, uint8_t level) {
    if (CAgent* view = AnyOrAssert(agent))
        view->SetAlphaLevel(level);
}

bool AvMatchesFilter(AgentId agent, uint32_t mask) {
    // MatchesFilter also reports a priority, which is thrown away here.
    CAgent* view = ManagerFindAgent(agent);
    float   priority = 0.0f;
    return view && view->MatchesFilter(mask, &priority);
}

// Both must hold: a view can still be found for an agent that is no longer valid, and a valid
// agent may have no view.
bool AvValidate(AgentId agent) { return ManagerFindAgent(agent) && AgentIsValid(agent); }

AgentId AvGetControlledAgent() { return ManagerGetControlled(); }

void AvPlayMusicCue(uint32_t cue) { AvMusicPlayCue(cue); }

const uint16_t* AvGetFootprintGrid(uint32_t* width, uint32_t* height) { return AvFootprintGetGrid(width, height); }

// ---- preferences ----

namespace {
// Used just for its assertion: both callers ignore the result and work on the shadow detail. A
// second preference would need a real switch in each of them.
uint32_t CheckedPref(uint32_t pref) {
    ASSERT_TEXT(pref == AV_PREF_SHADOW_DETAIL, "No valid case for switch variable 'pref'");
    return AV_PREF_SHADOW_DETAIL;
}
}  // namespace

int32_t AvPrefGet(uint32_t pref) {
    CheckedPref(pref);
    return AvShadowGetDetail();
}

void AvPrefSet(uint32_t pref, int32_t value) {
    CheckedPref(pref);
    AvShadowSetDetail(value);
}

void AvSelectSetManual(AgentId agent) { SelectSetManual(agent); }
void AvSelectSetHover(AgentId agent) { SelectSetHover(agent); }

// ---- the ground cursor ----

namespace {

// Must not outlive the ghost it points to, so it is cleared when the cursor is replaced, when the
// ghost ends by itself, and at shutdown.
Ghost* s_targetCursor = nullptr;

void CursorEnded(Ghost* ghost) {
    ASSERT_TEXT(ghost == s_targetCursor, "ghost == s_targetCursor");
    s_targetCursor = nullptr;
}

}  // namespace

void SelectSetCursor(const MapPoint& point) {
    // Destroyed while s_targetCursor still points at it, because CursorEnded asserts that the two
    // match if it runs from inside this call. The pointer is cleared afterwards whether or not it
    // did.
    if (s_targetCursor)
        GhostDestroy(s_targetCursor);
    s_targetCursor = nullptr;
    // While the view is not shown, a call just removes the old cursor and places no new one.
    if (!AvManagerIsShown())
        return;
    // Only the coordinates and plane are taken over; the fourth member is null instead of the
    // caller's. The altitude query then supplies the z that a map point does not have.
    const MapPoint at = {point.x, point.y, point.plane, nullptr};
    const Vec3 ground = {point.x, point.y, LinksGet<AvMapOps>().getAltitude(at, 1.0f)};
    s_targetCursor = GhostCreateAtPoint(AvFileOfId(AV_GROUND_CURSOR_MODEL).text, 0, 0.0f, ground, GHOST_FLAG_LOAD_NOW);
    // Creation can fail, in which case SelectHasCursor answers false. Without the callback, a
    // ghost ending by itself would leave the pointer dangling.
    if (s_targetCursor)
        s_targetCursor->destroyCallback = CursorEnded;
}

bool SelectHasCursor() { return s_targetCursor != nullptr; }

// ---- the modules' hooks ----

namespace {

// The new view is handed out as a CAgent pointer; the virtual destructor lets it be deleted
// through that.
CAgent* CreateGadget(AgentId agent, uint32_t gadgetId) { return new CGadgetAgent(agent, gadgetId); }
CAgent* CreateItem(AgentId agent, uint32_t itemId) { return new CItemAgent(agent, itemId); }

}  // namespace

void AvObjectInstallHooks() {
    AvModuleHooks* h = AvModuleHooksGet();
    h->createGadget = CreateGadget;
    h->createItem = CreateItem;
    h->itemPassivePlate = ItemPassivePlate;
    h->itemListsFree = ItemListsFree;
    h->compositePollPending = CpsPollPending;  // the mannequins' composites among them
    h->mannequinDraw = MannequinDraw;
    h->mannequinShutdown = MannequinShutdown;
    h->flagShutdown = FlagShutdown;
    h->cyclerRemove = ManagerCyclerRemove;
    h->pointedRemove = PickPointedRemove;
    // Has to run after the ghosts are gone, as it forgets the cursor without destroying it. If the
    // ghost were still alive, its end would call CursorEnded with the pointer already null and
    // fail the assertion there.
    h->pickShutdown = [] {
        s_targetCursor = nullptr;  // went with every other ghost just before
        PickShutdown();
    };
}
