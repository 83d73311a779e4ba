// The agent view's flat entries by agent id: what the character, item,
// gadget, cinematic and party clients and the windows call.  Each finds the
// view of the agent and decides what happens when there is none: most
// character entries then change the stored character data, so a view
// created later starts from the right values; the others do nothing and
// answer 0 (those that need a view assert first, as each says).
#pragma once

#include "engine/sound/sndapi.h"
#include "vx/agentview/avchar.h"
#include "vx/composite/cpsapi.h"

// ---- gadgets ----

void     AvGadgetActivate(AgentId agent, uint32_t flags);    // asserts "ptr" without a gadget view
void     AvGadgetDeactivate(AgentId agent, uint32_t flags);  // asserts "ptr"
uint32_t AvGadgetGetFlags(AgentId agent);                    // asserts "ptr"; 0
void     AvGadgetQueueLaunch(AgentId agent, const MapPoint& target, float flightSeconds, uint32_t effectId,
                             uint32_t value);
void     AvGadgetQueueImpact(AgentId agent, uint32_t key, uint32_t value);
void     AvGadgetPlayLaunch(AgentId agent);
void     AvGadgetSetColour(AgentId agent, uint32_t colorId);  // asserts "ptr"
void     AvGadgetSetTeam(AgentId agent, uint32_t team);       // asserts "ptr"
void     AvGadgetSetInactive(AgentId agent, bool on);         // asserts "ptr"

// ---- items ----

// The item will drop out of the source: unplaced until the source lets it
// appear (a gadget's activation, a character's death).
void     AvItemDropFrom(AgentId item, AgentId source);
void     AvItemSetOwner(AgentId item, AgentId owner);
uint32_t AvItemGetItemId(AgentId agent);
void     AvItemReload(AgentId agent);
// Nothing while the item is being picked up (the pickup destroys it).
void     AvItemDestroy(AgentId agent);
// A picker without a character view: as AvItemDestroy.
void     AvItemPickUp(AgentId item, AgentId picker);

// ---- mannequins and flag markers ----

constexpr uint32_t AV_FLAGS = 8;
constexpr uint32_t AV_MANNEQUINS = 64;

// slot < 64 (asserts "index < 64").  The summary is the character summary
// of the composite module (CpsSummary: its first word the appearance word);
// count composite parts with their dyes and material bytes.
void   AvMannequinSetAppearance(uint32_t slot, const void* summary, uint32_t count, const uint32_t* items,
                                const uint32_t* dyes, const uint32_t* itemFlags);
// Takes effect when the appearance is set next.
void   AvMannequinSetPlacement(uint32_t slot, const Vec3& position, const Vec2& facing);
void   AvMannequinClear(uint32_t slot);
HModel AvMannequinGetModel(uint32_t slot);
void   MannequinDraw(float elapsed, TArray<HGrModel>* models);
void   MannequinShutdown();

// flag < AV_FLAGS; while overlays are hidden a set only removes the marker.
void     AvFlagSet(uint32_t flag, const MapPoint& point);
void     AvFlagClear(uint32_t flag);
void*    AvFlagGetGhost(uint32_t flag);
uint32_t AvFlagGetCount();
void     FlagShutdown();

// ---- the pointer view's actions ----

// An action the server asked the pointer view to show at a map point: the
// two values as sent (the first names an agent), the count and a byte.
struct AvPointerAction {
    float    x, y;
    uint32_t plane;
    uint32_t value1, value2;
    uint8_t  count;
    uint8_t  byte;
};
constexpr uint32_t AV_POINTER_ACTIONS = 32;

// The count is clamped to 255.  A full queue drops its oldest action
// (logged once until the queue is drained).
void     AvPointerQueueAction(const MapPoint& point, uint32_t value1, uint32_t value2, uint32_t count, uint8_t byte);
// Moves up to max actions, oldest first, into out; returns how many.
uint32_t AvPointerTakeActions(AvPointerAction* out, uint32_t max);
uint32_t AvPointerGetActionCount();
// The agent view's start and stop empty the queue.
void     AvPointerClear();

// ---- picking, collecting and cycling ----

// The view under the screen point (x, y in -1..1) passing the mask, or 0.
AgentId AvPick(uint32_t mask, float x, float y);
void    AvManagerCollect(uint32_t mask, TArray<AgentId>* ids);
void    AvCollectInRect(const MapRect& rect, uint32_t mask, TArray<AgentId>* ids);
// The found agent (or none) becomes the manual selection.
AgentId AvTargetNearest(uint32_t mask);
AgentId AvTargetNext(uint32_t mask);
AgentId AvTargetPrevious(uint32_t mask);
AgentId AvTargetRight(uint32_t mask);
AgentId AvTargetLeft(uint32_t mask);
void    AvTargetClear();
// The agents the cycler has visited, in cycling order (tests, debug display).
void    AvTargetGetVisited(TArray<AgentId>* ids);
void    PickShutdown();

// ---- characters ----

void    AvCharSetTint(AgentId agent, bool on);
int32_t AvCinematicPlay(AgentId agent, uint32_t sequenceId, bool loop, uint32_t variant);
void    AvCinematicStop(AgentId agent);
// A deformer sequence (a cinematic face) on a character's model: started at
// weight 1, its weight changed, stopped.  Nothing without a view.
void    AvDeformerStart(AgentId agent, uint32_t sequenceId, bool loop);
void    AvDeformerStop(AgentId agent, uint32_t sequenceId);
void    AvDeformerWeight(AgentId agent, uint32_t sequenceId, float weight);
int32_t AvRefreshAppearance(AgentId agent);
// Another class shown in place of the character's own, with that class's
// look; cleared, the own class and look again.  Both assert "ptr" without a
// character view.
void    AvCharSetClassOverride(AgentId agent, uint32_t classWord);
void    AvCharClearClassOverride(AgentId agent);
// The interface's copy of a character's look, playing its preview pose; both
// null without a view or a look.  The caller closes both handles.
void    AvCharGetPreviewModel(AgentId agent, HModel* model, HComposite* composite);
uint8_t AvCharGetMarker(AgentId agent);  // asserts "agent"
// The name colour into *out, which it returns.
uint32_t* AvGetNameColor(uint32_t* out, AgentId agent, bool second);  // asserts "agent"
void     AvCharGetEnergy(AgentId agent, IAgentView::CharStatInfo* out);  // asserts "stat" for a null out
void     AvCharGetHealth(AgentId agent, IAgentView::CharStatInfo* out);
uint8_t  AvCharGetLevel(AgentId agent);  // 255: none
uint32_t AvCharGetPlayer(AgentId agent);  // the view's player id, 0
void     AvCharGetProfessions(AgentId agent, uint8_t* first, uint8_t* second);
uint8_t  AvCharGetAllegiance(AgentId agent);  // 7 without a view
uint32_t AvGetFlags(AgentId agent);
uint8_t  AvCharGetColorIndex(AgentId agent);  // asserts "agent"
// The team colour index a character shows (0: none), AV_TEAM_COLOR_NONE
// without a view; its ARGB colour from the colour table, 0 without a view
// or an index.  Neither asserts: windows ask about agents that come and go.
constexpr uint8_t AV_TEAM_COLOR_NONE = 7;
uint8_t  AvCharGetTeamColorIndex(AgentId agent);
uint32_t AvCharGetTeamColor(AgentId agent, bool second);
bool     AvCharClassFlag10(AgentId agent);
bool     AvCharHasPlayer(AgentId agent);
bool     AvCharExists(AgentId agent);
AgentId  AvQueueStrikeHit(AgentId agent);
AgentId  AvQueueStrikeEnd(AgentId agent);
void     AvQueueAttackCancel(AgentId agent);
void     AvQueueAttack(AgentId agent, AgentId target, uint32_t variant);
void     AvQueueAura(AgentId agent, uint32_t auraId, bool on);
void     AvQueuePulse(AgentId agent);
void     AvCharSetMarker(AgentId agent, uint32_t value);
void     AvQueueDamage(AgentId agent, AgentId source, float amount, uint32_t skill, uint32_t flags);
void     AvSetCriticalNext(AgentId agent);
void     AvQueueWorldEffectFile(const MapPoint& point, uint32_t value, uint32_t effectId, uint32_t scale,
                                uint8_t ghost);
void     AvQueueEffectFile(AgentId agent, AgentId source, uint32_t effectId);
void     AvQueueAnim(AgentId agent, uint32_t sequenceId, uint32_t value, uint32_t flags);
void     AvQueueAnimProfession(AgentId agent, uint32_t sequenceId, uint32_t value);
void     AvQueueAnimTier(AgentId agent, uint32_t sequenceId, uint32_t value);
void     AvQueueAnimRank(AgentId agent, uint32_t sequenceId, uint32_t value);
void     AvQueueEquip(AgentId agent, uint32_t hand, uint16_t item);  // asserts "agent"
void     AvQueueTextGain(AgentId agent, uint32_t number);
void     AvQueueTextValue(AgentId agent, uint32_t kind, uint32_t number);
void     AvSetGlow(AgentId agent, uint32_t glowId);
void     AvSetGuild(AgentId agent, uint16_t guildId);
void     AvSetGuildNow(AgentId agent, uint16_t guildId);
void     AvQueueLevel(AgentId agent, uint8_t level);
void     AvSetLevelNow(AgentId agent, uint8_t level);
void     AvQueueOutcome(AgentId agent, AgentId other, uint32_t kind);
void     AvQueueProjectile(AgentId agent, const MapPoint& target, float flightSeconds, uint32_t effectId,
                           uint32_t key);
void     AvQueueWaitLanding(AgentId agent, uint32_t key, uint32_t value);
void     AvCharUpdateAlert(AgentId agent);
void     AvCharUpdateAlertAll();
void     AvQueuePickup(AgentId agent, uint32_t value);
void     AvSetProfessions(AgentId agent, uint8_t first, uint8_t second);
void     AvQueueCompositeRefresh(AgentId agent);
void     AvQueueAllegiance(AgentId agent, uint8_t allegiance);
void     AvQueueCallback(void (*callback)());
IAgentView::CCharAgent* AvGetCharView(AgentId agent);
AgentId  AvQueueSkillHit(AgentId agent);
AgentId  AvQueueSkillEnd(AgentId agent);
void     AvQueueSkillFinish(AgentId agent);
void     AvQueueSkillUse(AgentId agent, AgentId target, uint16_t skill);
void     AvQueueStatChange(AgentId agent, AgentId source, uint32_t stat, float delta, uint32_t skill,
                           uint32_t flags);
AgentId  AvQueueSkillRelease(AgentId agent);
void     AvQueueSkillInterrupt(AgentId agent);
void     AvQueueCastTime(AgentId agent, float seconds);
void     AvQueueSkillActivate(AgentId agent, AgentId target, uint16_t skill);
void     AvSetStatServer(AgentId agent, uint32_t stat, float value, float rate);
void     AvQueueNumber(AgentId agent, uint32_t value, uint32_t number);
void     AvSetStatLocal(AgentId agent, uint32_t stat, float value);
void     AvQueueStatMax(AgentId agent, uint32_t stat, uint32_t maximum);
void     AvQueueStatRate(AgentId agent, uint32_t stat, float rate);
void     AvQueueEnergy(AgentId agent, uint32_t stat, float delta);  // asserts "stat == AV_CHAR_STAT_ENERGY"
void     AvQueueStatusNow(AgentId agent, uint32_t status);
void     AvQueueStatus(AgentId agent, uint32_t status);
void     AvQueueKnockDown(AgentId agent, float seconds);
void     AvSetColorIndex(AgentId agent, uint8_t colorIndex);
void     AvQueueUnequip(AgentId agent, uint32_t hand);  // asserts "agentPtr"
void     AvSetSheatheSequence(AgentId agent, uint8_t index);
void     AvMorph(AgentId agent, uint32_t modelId);  // asserts "agent"
void     AvUnmorph(AgentId agent);                  // asserts "agent"
void     AvResetCharData(AgentId agent);
void     AvSetAttackSpeed(AgentId agent, float interval, float modifier);  // asserts "ptr"
void     AvFadeTo(AgentId agent, float opacity, uint32_t ms);
void     AvLipSyncStart(AgentId agent, HSound sound);
void     AvLipSyncStop(AgentId agent);
void     AvSetNpcMarker(AgentId agent, uint32_t markerKind);
void     AvClearNpcMarker(AgentId agent);
void     AvPlayVoice(AgentId agent, const wchar_t* file, uint32_t flags);
// Hands emptied (flag 0), or given the items of equipment slots 0 and 1 that
// the character client reports (any other flag).
void     AvSetHeldItems(AgentId agent, uint32_t flag);
// A sound that follows the character's view (the caller keeps its handle);
// released, the view's sounds stop following and play on.
void     AvAttachSound(AgentId agent, HSound sound);
void     AvReleaseSounds(AgentId agent);

// ---- any view ----

void     AvGetFacing(Vec2* out, AgentId agent);     // asserts "ptr"
float    AvGetHeight(AgentId agent);                // asserts "ptr"
void     AvGetPosition(Vec3* out, AgentId agent);   // asserts "ptr"
void     AvGetVelocity(Vec3* out, AgentId agent);   // asserts "ptr"
uint32_t AvGetType(AgentId agent);
void     AvSetAlphaLevel(AgentId agent, uint8_t level);  // asserts "ptr"
bool     AvMatchesFilter(AgentId agent, uint32_t mask);
bool     AvValidate(AgentId agent);
AgentId  AvGetControlledAgent();
void     AvPlayMusicCue(uint32_t cue);
// The cells of the visited-position grid (16-bit, row by row) and its size.
const uint16_t* AvGetFootprintGrid(uint32_t* width, uint32_t* height);

// ---- preferences ----

// The only one is 0, the shadow detail (0..4); another number asserts and
// reads as 0.
enum : uint32_t { AV_PREF_SHADOW_DETAIL = 0 };
int32_t AvPrefGet(uint32_t pref);
void    AvPrefSet(uint32_t pref, int32_t value);

// ---- selection ----

void AvSelectSetManual(AgentId agent);
void AvSelectSetHover(AgentId agent);
// The ground cursor of a chosen point (replacing the last one); placed only
// while the view is shown, gone when its sequence ends.
// The ground cursor: model file AV_GROUND_CURSOR_MODEL, played once (its
// first sequence) where a click sends the character walking.
constexpr uint32_t AV_GROUND_CURSOR_MODEL = 9097;
void SelectSetCursor(const MapPoint& point);
bool SelectHasCursor();
