// Character views: every character agent (players, heroes, henchmen,
// monsters, non-player characters) shown with its model, its queue of timed
// actions, its deferred effects and statistics, its animation and combat
// timing and the items in its hands; and the target selection.
//
// What the server reports about a character becomes an action on the view's
// queue; effects that belong to it hang on the action and are shown when
// the trigger at the action's hit moment fires.  Statistics, level and
// status of an agent are stored apart from its view (by agent id), so the
// user interface reads them for agents without a view too.
//
// Main thread only, like the whole agent view.  Table indices that come
// from the server or from files (effects, items, skills, poses, stats,
// animations) are checked: a bad one is logged and ignored.
#pragma once

#include "base/rtl/links.h"

#include "base/rtl/list.h"
#include "base/rtl/priq.h"
#include "engine/gr/grdynvtx.h"
#include "vx/agentview/avagent.h"

#include <math.h>

namespace IAgentView {

// ---- stored character data ----

enum : uint32_t {
    AV_CHAR_STAT_ENERGY = 0,
    AV_CHAR_STAT_HEALTH = 1,
    AV_CHAR_STATS       = 2,
};
constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint8_t  AV_CHAR_LEVEL_NONE = 255;

struct CharStat {
    float    serverRate = 0.0f;  // per second
    float    localRate = 0.0f;
    float    serverValue = 1.0f;  // 0..1
    float    localValue = 1.0f;
    uint32_t maximum = 0;
};

struct CCharData {
    uint16_t guildId = 0;
    uint8_t  profession[2] = {0, 0};
    uint8_t  level = AV_CHAR_LEVEL_NONE;
    uint8_t  colorIndex = 0;
    uint8_t  spare = 0;
    uint8_t  pose = 0;  // 0..5
    CharStat stats[AV_CHAR_STATS];
    uint32_t status = 0;

    bool TestStatus(uint32_t bits) const { return (status & bits) != 0; }
};

// What the user interface reads of a stored stat.
struct CharStatInfo {
    float    fraction;
    uint32_t maximum;
    float    rate;
    float    value;
    uint32_t status;
};

// ---- actions, effects, triggers ----

struct EffectChar {
    int32_t           code;
    AgentId           agent;
    struct ActionChar* owner;
    TLink<EffectChar> queueLink;
    TLink<EffectChar> effectLink;
    uint32_t          e[6];
};

struct ActionChar {
    int32_t           code;
    AgentId           agent;
    float             time;
    TLink<ActionChar> queueLink;
    TLink<ActionChar> sequenceLink;
    TLink<ActionChar> triggerLink;
    TList<EffectChar> effects{LinkOffsetOf(&EffectChar::effectLink)};
    uint32_t          p[6];
};

class CTrigger {
public:
    CFloatPriLink     priLink;  // priority: minus the fire time
    float             fireTime = 0.0f;
    TLink<CTrigger>   viewLink;
    AgentId           agent = 0;
    int32_t           fired = 0;
    int32_t           code = 0;
    void (*callback)(CTrigger*) = nullptr;
    int32_t           value = 0;
    uint32_t          value2 = 0;
    TList<ActionChar> attached{LinkOffsetOf(&ActionChar::triggerLink)};
};

enum : int32_t {
    TRIGGER_CHAR_STANCE_END = 1,
    TRIGGER_CHAR_HAND_LINK = 2,
    TRIGGER_CHAR_SEQUENCE_END = 3,
    TRIGGER_CHAR_STRIKE = 4,
    TRIGGER_CHAR_CAST_RELEASE = 5,
    TRIGGER_CHAR_HIT = 6,
    TRIGGER_CHAR_RECOVER = 7,
    TRIGGER_CHAR_IMPACT = 8,
    TRIGGER_CHAR_IDLE = 9,
    TRIGGER_CHAR_FOOTSTEP = 10,
    TRIGGER_CHAR_FLASH_END = 13,
    TRIGGER_CHAR_LANDED = 14,
    TRIGGER_CHAR_PICKUP = 16,
    TRIGGER_CHAR_SWING = 18,
    TRIGGER_CHAR_KNOCKDOWN_END = 19,
    TRIGGER_CHAR_LINK_FADED = 21,
    TRIGGER_CODES = 22,
};

enum : int32_t {
    ACTION_CHAR_STRIKE_HIT = 0,
    ACTION_CHAR_STRIKE_END = 1,
    ACTION_CHAR_ATTACK_CANCEL = 2,
    ACTION_CHAR_ATTACK = 3,
    ACTION_CHAR_ANIM = 5,
    ACTION_CHAR_ANIM_PROFESSION = 6,
    ACTION_CHAR_ANIM_TIER = 7,
    ACTION_CHAR_ANIM_RANK = 8,
    ACTION_CHAR_EQUIP = 9,
    ACTION_CHAR_PROJECTILE = 11,
    ACTION_CHAR_WAIT_LANDING = 12,
    ACTION_CHAR_PICKUP = 13,
    ACTION_CHAR_COMPOSITE_REFRESH = 15,
    ACTION_CHAR_CALLBACK = 16,
    ACTION_CHAR_SKILL_HIT = 17,
    ACTION_CHAR_SKILL_END = 18,
    ACTION_CHAR_SKILL_FINISH = 19,
    ACTION_CHAR_FLINCH = 20,
    ACTION_CHAR_SKILL_USE = 21,
    ACTION_CHAR_SKILL_RELEASE = 22,
    ACTION_CHAR_SKILL_INTERRUPT = 23,
    ACTION_CHAR_CAST_TIME = 24,
    ACTION_CHAR_SKILL_ACTIVATE = 25,
    ACTION_CHAR_UNEQUIP = 27,
    ACTION_CHAR_CODES = 28,
};

enum : int32_t {
    EFFECT_CHAR_AURA = 0,
    EFFECT_CHAR_PULSE = 1,
    EFFECT_CHAR_DAMAGE = 2,
    EFFECT_CHAR_MARKER = 3,
    EFFECT_CHAR_TEXT_GAIN = 4,
    EFFECT_CHAR_TEXT_VALUE = 5,
    EFFECT_CHAR_LEVEL = 6,
    EFFECT_CHAR_OUTCOME = 7,
    EFFECT_CHAR_ALLEGIANCE = 8,
    EFFECT_CHAR_FILE = 9,
    EFFECT_CHAR_FILE_AT = 10,
    EFFECT_CHAR_STAT_CHANGE = 11,
    EFFECT_CHAR_STAT_SET = 12,
    EFFECT_CHAR_NUMBER = 13,
    EFFECT_CHAR_STAT_MAX = 14,
    EFFECT_CHAR_STAT_RATE = 15,
    EFFECT_CHAR_ENERGY = 16,
    EFFECT_CHAR_STATUS_NOW = 17,
    EFFECT_CHAR_STATUS = 18,
    EFFECT_CHAR_KNOCKDOWN = 19,
    EFFECT_CHAR_CODES = 20,
};

// Damage and impact flags.
enum : uint32_t {
    AV_DAMAGE_CRITICAL = 0x1,
    AV_DAMAGE_NO_HEALTH = 0x2,
    AV_DAMAGE_FELLING = 0x10000,
    AV_DAMAGE_IMPACT_PLAYED = 0x20000,
    AV_DAMAGE_NO_SOUND = 0x40000,
    AV_DAMAGE_TYPED_SOUND = 0x80000,
};

// View flags (m_viewFlags).
enum : uint32_t {
    AV_CHAR_FLAG_STANCE = 0x1,
    AV_CHAR_FLAG_MARKER = 0x2,
    AV_CHAR_FLAG_OWN = 0x4,
    AV_CHAR_FLAG_DEAD = 0x8,
    AV_CHAR_FLAG_NOTIFY_GONE = 0x10,
    AV_CHAR_FLAG_EMOTE_PROP = 0x40,
    AV_CHAR_FLAG_DANCERS = 0x80,
    AV_CHAR_FLAG_APPEARANCE1 = 0x200,
    AV_CHAR_FLAG_TINT = 0x400,
    AV_CHAR_FLAG_GLOW = 0x800,
    AV_CHAR_FLAG_TINT_SUPPRESSED = 0x1000,
    AV_CHAR_FLAG_FLASH = 0x2000,
    AV_CHAR_FLAG_WATER = 0x4000,
    AV_CHAR_FLAG_DEEP_WATER = 0x8000,
    AV_CHAR_FLAG_DEATH_PENDING = 0x10000,
    AV_CHAR_FLAG_ALERT_MEMBER = 0x20000,
    AV_CHAR_FLAG_POSED = 0x40000,
    AV_CHAR_FLAG_SEQ_RESTART = 0x100000,
    AV_CHAR_FLAG_SEQ_TIMING = 0x200000,
    AV_CHAR_FLAG_LOCAL = 0x400000,
};

// Action-state bits (m_actionState).
enum : uint32_t {
    AV_CHAR_STATE_SKILL = 0x1,
    AV_CHAR_STATE_EMOTE = 0x2,
    AV_CHAR_STATE_VARIANT = 0x4,
    AV_CHAR_STATE_MOVING = 0x8,
    AV_CHAR_STATE_KNOCKED = 0x10,
    AV_CHAR_STATE_ATTACK_VARIANT = 0x20,
    AV_CHAR_STATE_BLOCKED = 0x400,
};

constexpr uint32_t AV_ANIM_NONE = 63;
constexpr uint8_t  AV_ITEM_KIND_NONE = 46;
constexpr uint32_t AV_CHAR_EQUIP_SLOTS = 9;

// ---- the character view ----

class CCharAgent : public CAgent {
public:
    CCharAgent(AgentId agent, uint32_t classWord, uint32_t allegiance, uint32_t playerId);
    ~CCharAgent() override;

    void     GetSelectRing(uint32_t style, SelectRing* ring) override;
    void     GetNamePlate(NamePlateLine* line1, NamePlateLine* line2) override;
    void     Update(float elapsed) override;
    void     Flush() override;
    bool     HitTest(const Vec3& origin, const Vec3& direction, float* distance) override;
    bool     Draw(bool culled, float elapsed, TArray<HGrModel>* models) override;
    uint32_t MatchesFilter(uint32_t mask, float* priority) override;
    void     OnTrigger(CTrigger* trigger) override;

    // Triggers of this view.
    CTrigger* TriggerAdd(float delay, int32_t code, int32_t value, uint32_t value2);
    CTrigger* TriggerFind(int32_t code);
    CTrigger* TriggerFindPending(int32_t code);
    void      TriggerCancelOne(int32_t code);
    void      TriggerCancelFree(int32_t code);

    // Actions.
    ActionChar* ActionQueue(int32_t code);
    void        RunActions();
    void        FlushActions();
    void        Dispatch();
    void        StanceOn();
    void        StanceOff(bool fromTrigger);
    void        IdleSchedule();

    // Effects and statistics.
    EffectChar* EffectQueue(int32_t code);
    void        EffectApply(EffectChar* effect);
    void        EffectsDrain();
    void        ShowNumber(AgentId source, float amount, float applied, uint32_t skill, uint32_t colorFlag);
    void        StatusChange(uint32_t status);
    void        CompleteDeath();
    float       GetHealthFraction() const;
    void        FadeTo(float target, uint32_t ms);

    // Animation.
    void     Play(uint32_t animation);
    void     PlayTimed(uint32_t animation, float duration);
    void     PlayAnimation(uint32_t animation, uint32_t sequenceId, uint32_t sequenceIndex, float duration);
    void     PlaySequence(uint32_t sequenceId, uint32_t sequenceIndex, float duration);
    void     MoveOrIdle();
    uint32_t MoveAnim();
    uint32_t IdleAnim();
    void     SetAttackSpeed(float interval, float modifier);
    void     AttackTiming(uint32_t animation, uint32_t sequenceId, uint32_t index, bool critical, float duration,
                          uint32_t streakClass, uint32_t trail, uint32_t* streak, float* playback, float* hitTime);
    void     KnockDown(float duration);
    int32_t  PlayCinematic(uint32_t sequenceId, bool loop, uint32_t variant);
    void     EndCinematic();
    void     PreviewModel(HModel* model, void** composite);
    void     DeformerStart(uint32_t sequenceId, bool loop);
    void     DeformerStop(uint32_t sequenceId);
    void     DeformerWeight(uint32_t sequenceId, float weight);
    void     Pose();

    // Equipment.
    void SetItems(uint16_t mainItem, uint16_t offItem);
    void Equip(uint32_t hand, uint16_t item);
    void Unequip(uint32_t hand);
    void SetSlot(uint32_t slot, uint16_t item);
    // The composite rebuilt with the same slot items, tinted, animation 6.
    void RefreshAppearance();
    // Another class shown in place of the agent's own (0: the own again),
    // its look built as that class's, not the player's.
    void SetClassOverride(uint32_t classWord);
    void RefreshBundle();
    void RefreshHolster();
    void Morph(uint32_t modelId);
    void Unmorph();
    void ApplyTint();
    void SetGlow(uint32_t argb);
    void SetTintSuppressed(bool flag);
    void SetGuild(uint16_t guildId);
    void SetColorIndex(uint8_t colorIndex);
    void SetPose(uint8_t pose);
    void ModelEffect(uint32_t effect, bool on);
    void RefreshAlert() { RefreshAlertFlag(); }
    uint8_t GetProfession(uint32_t which) const;

    bool     IsPlayer() const { return m_playerId != 0; }
    bool     IsDead() const { return (m_viewFlags & AV_CHAR_FLAG_DEAD) != 0; }
    uint32_t AnimClass(uint32_t animation) const;
    uint32_t CurrentClass() const { return AnimClass(m_animation); }
    CharAnimSet* ActiveSet() const { return m_animSetMorph ? m_animSetMorph : m_animSet; }

    TList<ActionChar> m_actionQueue{LinkOffsetOf(&ActionChar::queueLink)};
    TList<ActionChar> m_actionSidelineQueue{LinkOffsetOf(&ActionChar::queueLink)};
    uint32_t          m_animation = AV_ANIM_NONE;
    float             m_animScale = 1.0f;
    CharAnimSet*      m_animSet = nullptr;
    CharAnimSet*      m_animSetMorph = nullptr;
    float             m_attackInterval = 0.0f;
    float             m_attackModifier = 1.0f;
    uint32_t          m_classWord;          // the class shown: the override while there is one
    uint32_t          m_ownClassWord = 0;   // the agent's own class while overridden, else 0
    uint32_t          m_morphModelId = 0;
    HModel            m_baseModel = nullptr;   // the composite's model
    HModel            m_morphModel = nullptr;  // the morph's, null when none
    CCharData*        m_data = nullptr;
    CCharData         m_dataVisible;
    TList<EffectChar> m_effectQueue{LinkOffsetOf(&EffectChar::queueLink)};
    float             m_alphaValue = 1.0f;
    float             m_alphaRate = 0.0f;
    float             m_alphaTarget = 1.0f;
    uint32_t          m_actionState = 0;
    uint32_t          m_viewFlags = 0;
    float             m_barFraction = 1.0f;
    int32_t           m_barSelected = 0;
    uint32_t          m_barBuilds = 0;  // how often the bar was laid out
    // The overhead bar's quads and model, and the marker of a target above it.
    HGrDynaset        m_barSet = nullptr;
    HGrModel          m_barModel = nullptr;
    HGrModel          m_barPointer = nullptr;
    uint32_t          m_playerId;
    float             m_seqDuration = 0.0f;
    uint32_t          m_seqId = 0;
    uint32_t          m_seqIndex = AV_SEQ_NONE;
    TList<CTrigger>   m_triggerList{LinkOffsetOf(&CTrigger::viewLink)};
    uint8_t           m_markerByte = 0;
    uint8_t           m_allegiance;
    uint8_t           m_weaponSoundClass = 0;
    uint8_t           m_streakClass = 0;
    uint16_t          m_skillId = 0;
    uint8_t           m_weaponKind = 0;
    uint8_t           m_mainHandKind = AV_ITEM_KIND_NONE;
    uint8_t           m_offHandKind = AV_ITEM_KIND_NONE;
    uint16_t          m_mainHandItem = 0;
    uint16_t          m_offHandItem = 0;
    uint16_t          m_slots[AV_CHAR_EQUIP_SLOTS] = {};   // the composite's equipment slots
    uint16_t          m_morphSlots[2] = {};                // slots 0 and 1 of the morph
    uint16_t          m_heldBeforeDeath[2] = {};           // hand items a death took away
    uint32_t          m_linkedKinds = 0;                   // link kinds with a model linked (bit per kind)
    float             m_castOverride = INFINITY;
    struct CharFx*    m_fx = nullptr;  // shadow, links and voice (avattach.cpp)

private:
    void ReleaseAttached(CTrigger* trigger);
    void ReleaseToHit(CTrigger* trigger);
    void HoldAction(ActionChar* action, int32_t triggerCode);
    bool ProcessBlocked();
    void AttackCancel(ActionChar* action, bool skillFinish);
    void SkillInterrupt(ActionChar* action);
    void RunAttack(ActionChar* action);
    void RunSkillUse(ActionChar* action);
    void RunSkillActivate(ActionChar* action);
    void RunEmote(ActionChar* action);
    void RunFlourish(ActionChar* action);
    void RunTiered(ActionChar* action);
    void SequenceEnd(uint32_t ended);
    void ApplySequenceChange();
    void DamageApplied(EffectChar* effect);
    void PlayImpact(AgentId victim, uint32_t flags, uint32_t damageType);
    void OutcomeApplied(EffectChar* effect);
    void Death();
    void Resurrect();
    void BuildModel();
    void UseModel(HModel model);
    void UpdateWater();
    void UpdateBar();
    void BuildBar();
    void DrawBar(TArray<HGrModel>* models);
    void RefreshAlertFlag();
};

// ---- the outside services a character view uses ----

// The character client's class record of an agent.
struct AvCharClass {
    uint32_t flags;
    uint8_t  defaultLevel;
    uint8_t  profession;
    uint8_t  appearance6;  // decoded field 6 of the appearance word
};

// What a character view asks of the modules around it (the character, item,
// party, mission and guild clients, composites, ghosts, sounds and links).
// Every entry may be null: the answer is then the neutral one.
struct AvCharOps {
    bool (*classGet)(AgentId agent, uint32_t classWord, AvCharClass* out);
    // The composite model of the character or of a morph (modelId != 0);
    // the view owns the returned handle.
    HModel (*compositeCreate)(AgentId agent, uint32_t classWord, uint32_t playerId, uint32_t morphModelId);
    void (*compositeSetSlot)(AgentId agent, bool morph, uint32_t slot, uint16_t item);
    uint32_t (*controlledPlayerId)();
    bool (*isPartyMember)(AgentId agent, uint32_t playerId, uint32_t classFlags);
    // The item's kind byte and attributes 598 and 587; false for an item
    // the item client does not know.
    bool (*itemGet)(uint16_t item, uint8_t* kind, uint32_t* attr598, uint32_t* attr587);
    uint32_t (*missionMapKind)();   // 0 outpost, 1 game map, 2 none
    uint32_t (*missionMapFlags)();  // the mission record's flags word
    uint32_t (*missionMapType)();
    float (*waterLevel)(const Vec3& position, uint32_t* kind);  // +inf: no water
    const wchar_t* (*displayName)(AgentId agent);
    // The skill record: type, flags, activation time, two custom sequences,
    // effect id, streak byte.
    bool (*skillGet)(uint32_t skill, uint32_t* type, uint32_t* flags, float* activation, uint32_t custom[2],
                     uint32_t* effectId, uint8_t* streak);
    uint32_t (*colorArgb)(uint32_t colorIndex, bool second);
    // The presentation of the modules built apart: ghosts of effect files,
    // sounds, linked models.  kind names what (AvCharPresentKind), the words
    // carry its arguments.
    void (*present)(AgentId agent, uint32_t kind, uint32_t a, uint32_t b, uint32_t c);
    void (*sendTarget)(AgentId shown, AgentId secondary);
    // A copy of the character's look for the interface, owned by the caller
    // (model and composite, each closed with HandleClose): the morph's when
    // morphed, a player's appearance wearing the view's slot items, else the
    // class's composite.  Null: no preview.
    HModel (*previewCreate)(AgentId agent, uint32_t classWord, uint32_t playerId, uint32_t morphModelId,
                            const uint16_t (&slots)[AV_CHAR_EQUIP_SLOTS], void** composite);
};

enum : uint32_t {
    AV_PRESENT_GHOST_FILE = 1,    // a: effect file (or id), b: ghost flags
    AV_PRESENT_LINK = 2,          // a: link kind, b: key
    AV_PRESENT_UNLINK = 3,        // a: link kind, b: fade
    AV_PRESENT_EVENT_SOUND = 4,   // a: event
    AV_PRESENT_HIT_SOUND = 5,     // a: victim, b: sound class, c: flags
    AV_PRESENT_IMPACT = 6,        // a: victim, b: variant
    AV_PRESENT_STREAK = 7,        // a: streak class, b: seconds (float bits)
    AV_PRESENT_HIT_REACTION = 8,  // a: animation, b: critical
    AV_PRESENT_PROJECTILE = 9,    // a: key, b: effect id, c: flight time (float bits)
    AV_PRESENT_TABARD = 10,       // a: guild id, b: colour (0: none); players' composites
    AV_PRESENT_MUSIC_CUE = 11,    // a: sequence id, b: on
    AV_PRESENT_STRIKE_SOUND = 12, // a: other agent, b: kind
    AV_PRESENT_FOOTSTEP = 13,     // a: foot
    AV_PRESENT_WATER = 14,        // a: entered (1) or left (0), b: water kind, c: moving
    AV_PRESENT_SHADOW_FADE = 15,  // a: milliseconds (0: back to full)
    AV_PRESENT_LINK_FADED = 16,   // a: link kind, b: key (the fade of AV_PRESENT_UNLINK ended)
    AV_PRESENT_PROJECTILE_TARGET = 17,  // a, b: x, y (float bits), c: plane; before AV_PRESENT_PROJECTILE
};

}  // namespace IAgentView

// The row in force until the program's start-up (or a test) puts a table in
// its place is all null, all neutral (base/rtl/links.h).
template <> const IAgentView::AvCharOps TLinks<IAgentView::AvCharOps>::program;

// ---- module ----

// Fills the manager's hooks with the character and selection modules.
void AvCharInstallHooks();
void AvCharSetup();
void AvCharShutdown();
IAgentView::CCharAgent* AvCharFind(AgentId agent);
IAgentView::CCharAgent* AvCharWorld();
void AvCharWorldFlush();
bool AvCharWorldFinishKey(uint32_t key);
// The view of an agent, or the world character view when it has none.
IAgentView::CCharAgent* AvCharFor(AgentId agent);
// The shadow step of a character's draw; the attachments, sounds and
// ghosts a view leaves behind when it goes.
void AvCharShadowStep(IAgentView::CCharAgent* view, bool culled, float elapsed);
void AvCharFxFree(IAgentView::CCharAgent* view);
// An emote's dancer ghosts and props; the sequence to play for it.
uint32_t AvCharEmoteAttach(IAgentView::CCharAgent* view, uint32_t sequenceId, uint32_t flags);
// The presentation requests of the character view (AvCharOps::present), by
// the agent view's effect modules.
void AvCharPresent(AgentId agent, uint32_t kind, uint32_t a, uint32_t b, uint32_t c);
// The colour of the view's name (second: the plate's, else the ring's).
uint32_t AvCharNameColor(const IAgentView::CCharAgent* view, bool second);

// ---- stored data ----

IAgentView::CCharData* AvCharDataGet(AgentId agent);
void     AvCharDataReset(AgentId agent);
uint8_t  AvCharDataGetLevel(AgentId agent);
bool     AvCharDataExists(AgentId agent);
uint8_t  AvCharDataGetProfession(AgentId agent, uint32_t which);
uint32_t AvCharDataGetFlags(AgentId agent);
IAgentView::CharStatInfo AvCharDataGetStat(AgentId agent, uint32_t stat);
void     AvCharDataAdvanceAll(float seconds);
void     AvCharDataSetLevel(AgentId agent, uint8_t level);
void     AvCharDataSetProfessions(AgentId agent, uint8_t p0, uint8_t p1);
void     AvCharDataSetStatValue(AgentId agent, uint32_t stat, float value);
void     AvCharDataSetStat(AgentId agent, uint32_t stat, float value, float rate);
void     AvCharDataSetStatRate(AgentId agent, uint32_t stat, float rate);
void     AvCharDataSetStatMax(AgentId agent, uint32_t stat, uint32_t maximum);
void     AvCharDataSetStatus(AgentId agent, uint32_t status, bool notify);
void     AvCharDataSetStatusDiff(AgentId agent, uint32_t status, bool notify);

// ---- statistics ----

// value + delta limited to 1 above and to 0 (or the value itself when it is
// not above 0) below; *applied = the change made.
float AvStatAdd(float value, float delta, float* applied);
void  AvStatAdvance(IAgentView::CharStat* stat, float seconds);
void  AvStatApply(IAgentView::CharStat* stat, float delta);
void  AvStatSetMax(IAgentView::CharStat* stat, uint32_t maximum);
void  AvStatRescale(uint32_t newMax, uint32_t oldMax, float* value, float* rate);

// One quad of the health bar: x across the bar 0..1, texture u0..u1, and
// the texture row (2 filled, 3 empty).
struct AvBarQuad {
    float    x0, x1;
    float    u0, u1;
    uint32_t row;
};
void AvStatusBarLayout(float fraction, AvBarQuad quads[4]);
void AvStatusBarAdvancePhase(float seconds);
float AvStatusBarPhase();

// ---- triggers (shared by every agent view) ----

void      AvTriggerAdvance(float elapsed);
void      AvTriggerReset();
double    AvTriggerClock();
IAgentView::CTrigger* AvTriggerCreate(int32_t code, float delay, int32_t value, uint32_t value2, AgentId agent);
IAgentView::CTrigger* AvTriggerCreateCallback(int32_t code, float delay, int32_t data, uint32_t value2,
                                              void (*callback)(IAgentView::CTrigger*));
void      AvTriggerFire(IAgentView::CTrigger* trigger);
void      AvTriggerCancel(IAgentView::CTrigger* trigger);
void      AvTriggerShutdown();
// A view's flush: the list's triggers up to the one that is last now fire
// when their code fires on a flush and are cancelled otherwise.
void      AvTriggerFlushList(TList<IAgentView::CTrigger>* list);
uint32_t  AvTriggerCount();
IAgentView::ActionChar* AvActionAlloc();
void      AvActionFree(IAgentView::ActionChar* action);
IAgentView::EffectChar* AvEffectAlloc();
void      AvEffectFree(IAgentView::EffectChar* effect);
void      AvActionPoolShutdown();

// ---- actions (the entry points the agent view's API calls) ----

void AvCharCallbackQueue(void (*callback)());
bool AvCharSequenceStalled();
void AvCharSetCritical();
void AvCharQueueAttack(AgentId agent, AgentId target, uint32_t variant);
void AvCharQueueStrikeHit(AgentId agent);
void AvCharQueueStrikeEnd(AgentId agent);
void AvCharQueueAttackCancel(AgentId agent);
void AvCharQueueSkillUse(AgentId agent, AgentId target, uint16_t skill);
void AvCharQueueSkillHit(AgentId agent);
void AvCharQueueSkillEnd(AgentId agent);
void AvCharQueueSkillRelease(AgentId agent);
void AvCharQueueSkillActivate(AgentId agent, AgentId target, uint16_t skill);
void AvCharQueueSkillFinish(AgentId agent);
void AvCharQueueSkillInterrupt(AgentId agent);
void AvCharQueueCastTime(AgentId agent, float seconds);
void AvCharQueueEquip(AgentId agent, uint32_t hand, uint16_t item);
void AvCharQueueUnequip(AgentId agent, uint32_t hand);
void AvCharQueueEmote(AgentId agent, uint32_t sequenceId, uint32_t flags, uint32_t variant);
void AvCharQueueFlinch(AgentId agent);
void AvCharQueuePickup(AgentId agent);
// The target point is where the projectile lands (none: at the thrower's feet).
void AvCharQueueProjectile(AgentId agent, uint32_t key, float flight, uint32_t effectId,
                           const MapPoint* target = nullptr);
void AvCharQueueWaitLanding(AgentId agent, uint32_t key, uint32_t value = 0);

// ---- effects ----

void AvCharQueueDamage(AgentId agent, AgentId source, float amount, uint32_t skill, uint32_t flags);
void AvCharQueueStatChange(AgentId agent, AgentId source, uint32_t stat, float delta, uint32_t skill,
                           uint32_t flags);
void AvCharQueueStatMax(AgentId agent, uint32_t stat, uint32_t maximum);
void AvCharQueueStatus(AgentId agent, uint32_t status, bool now);
void AvCharQueueLevel(AgentId agent, uint8_t level);
void AvCharQueueAllegiance(AgentId agent, uint8_t allegiance);
void AvCharQueueKnockDown(AgentId agent, float seconds);
void AvCharQueueOutcome(AgentId agent, AgentId other, uint32_t kind);
void AvCharQueueMarker(AgentId agent, uint32_t value);
void AvCharQueueStatSet(AgentId agent, uint32_t stat, float value, float rate);
void AvCharQueueStatRate(AgentId agent, uint32_t stat, float rate);
void AvCharQueueEnergy(AgentId agent, float delta);
// Auras, pulses, texts, effect files and numbers: nothing stored, the six
// words as the code's record has them (other codes are refused).
void AvCharQueueEffect(AgentId agent, int32_t code, const uint32_t words[6]);

// ---- animation ----

// The movement animation for a velocity and facing (AV_ANIM_NONE: none).
uint32_t AvCharMoveAnimFor(const Vec2& velocity, const Vec2& facing, uint32_t baseFlags, bool statusMove,
                           bool player, bool stance);

// ---- equipment ----

// Weapon kind and sound class of the held items' kinds.
void AvCharWeaponOf(uint8_t mainKind, uint8_t offKind, uint32_t attr598, uint8_t hitType587, uint8_t* weaponKind,
                    uint8_t* soundClass);

// ---- selection ----

void    SelectInitialize();
void    SelectDestroy();
void    SelectUpdate(float elapsed);
void    SelectChooseAuto();
AgentId SelectFindBest();
void    SelectSet(AgentId manual, AgentId automatic);
void    SelectSetManual(AgentId agent);
void    SelectSetHover(AgentId agent);
void    SelectEnableAuto(bool on);
void    SelectEnableNearest(bool on);
void    SelectOnAgentAdded(AgentId agent);
void    SelectOnAgentRemoved(AgentId agent, bool remember);
void    SelectRefreshAgent(AgentId agent);
void    SelectHideAll(bool hide);
// A selection ring of art 0..2 on the loaded map; null for another art.
HMapOverlay SelectArtCreate(float size, uint32_t art);
AgentId AvSelectGetTarget();
AgentId AvSelectGetAuto();
AgentId AvSelectGetManual();
AgentId AvGetHoverAgent();
