// The agent view: the 3D presentation of every agent (its model, smoothed
// motion, selection ring, name plate and floating texts), kept by agent id
// and updated and drawn once a frame by the game view.
//
// The manager's state is module-wide and lives on the client context's
// thread; nothing here locks.  A missing view is an assertion where the
// operation needs one ("ptr", "!ManagerFindAgent(agent)", "result"), after
// which the operation does nothing.
//
// The view modules built on top of the manager (characters, gadgets and
// items, selection, shadows, footprints, ghosts, projectiles, sounds and
// music) join through AvModuleHooks: the manager calls each hook that is set
// at its place in the start, update, draw and stop orders below.
#pragma once

#include "base/rtl/links.h"

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "engine/gr/grmodel.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "engine/model/mdlapi.h"

#include <stdarg.h>
#include <stdint.h>

namespace IAgentView {
class CAgent;
class CTrigger;
}  // namespace IAgentView

// View types (masks; a character's is several bits).
enum : uint32_t {
    AV_TYPE_CHAR   = 219,
    AV_TYPE_GADGET = 0x200,
    AV_TYPE_ITEM   = 0x400,
};

// Manager flags.
enum : uint32_t {
    AV_MANAGER_FLAG_CINEMATIC   = 0x1,
    AV_MANAGER_FLAG_NO_POINTING = 0x2,
    AV_MANAGER_FLAG_SPECTATE    = 0x4,
};

// ---- lifetime and the frame ----

void AvInitialize();
void AvDestroy();
// Nothing at all when elapsed is 0 (the agents do not advance either).
void AvUpdate(float elapsedSeconds);
// Appends this frame's graphics models to `models` (they stay valid until the
// next AvDraw); *before is the array's count on entry and *agentCount the
// number the views added.
void AvDraw(float elapsedSeconds, TArray<HGrModel>* models, uint32_t* before, uint32_t* agentCount);
void AvSetCamera(const Vec3& eye, const Vec3& target);
Vec3  AvGetCameraEye();
Vec2  AvGetCameraDir2d();
float AvGetCameraDistance(const Vec3& point);

// ---- views by agent ----

// An agent id at or above AGENT_ID_LIMIT gets no view (logged).
void AvCreateChar(AgentId agent, uint32_t classWord, uint32_t playerId = 0);
void AvCreateGadget(AgentId agent, uint32_t gadgetId);
// Replaces any view the agent has.
void AvCreateItem(AgentId agent, uint32_t itemId);
// Always broadcasts UI_MSG_AGENT_REMOVED.
void AvDestroyChar(AgentId agent);
void AvDestroyGadget(AgentId agent);

void     AvSetControlledAgent(AgentId agent);
void     AvFollowMarker(uint32_t markerId);
uint32_t AvGetFollowedMarker();
void     AvSetPlateFilter(uint32_t mask);
void     AvSetNearFilter(uint32_t mask);
// Nested: overlays (plates, rings, floating texts) show while the hide
// counter is 0 or more; models are drawn either way.
void     AvHideAll();
void     AvShowAll();
bool     AvManagerIsShown();
void     AvCinematicBegin();
void     AvCinematicEnd();
bool     AvIsCinematic();
// Only whether one is registered matters (null clears it).
void     AvSetDisplayObject(void* object);

// ---- the modules built on the manager ----

struct AvModuleHooks {
    // AvInitialize, after the manager, in this order.
    void (*mapInitialize)();
    void (*footprintInitialize)();
    void (*shadowInitialize)();
    void (*charSetup)();
    void (*selectInitialize)();
    void (*soundInitialize)();
    void (*musicInitialize)();
    void (*triggerReset)();

    // AvUpdate: ghosts, music and triggers before the manager's update;
    // selection and shadows after it.
    void (*charGhostPoll)();
    void (*musicUpdate)(float elapsed);
    void (*triggerAdvance)(float elapsed);
    void (*charDataAdvanceAll)(float elapsed);
    bool (*charSequenceStalled)();
    void (*charWorldFlush)();
    void (*selectUpdate)(float elapsed);
    void (*shadowTransitionStep)();

    // AvDraw: before the views, then after them.
    void (*compositePollPending)();
    void (*shadowRankAround)(IAgentView::CAgent* controlled);
    void (*footprintCollect)(TArray<HGrModel>* models);
    void (*ghostUpdateAll)(float elapsed, TArray<HGrModel>* models);
    void (*statusBarAdvancePhase)(float elapsed);
    void (*mannequinDraw)(float elapsed, TArray<HGrModel>* models);
    void (*projUpdateAll)(float elapsed, TArray<HGrModel>* models);
    void (*streakUpdateAll)(float elapsed, TArray<HGrModel>* models);

    // AvDestroy, in this order, before the remaining views go.
    void (*ghostDestroyAll)();
    void (*streakDestroyAll)();
    void (*projDestroyAll)();
    void (*musicDestroy)();
    void (*soundDestroy)();
    void (*triggerShutdown)();
    void (*selectDestroy)();
    void (*pickShutdown)();
    void (*flagShutdown)();
    void (*itemListsFree)();
    void (*charShutdown)();
    void (*mannequinShutdown)();
    void (*gadgetLaunchFree)();
    void (*shadowDestroy)();
    void (*footprintDestroy)();
    void (*mapDestroy)();
    void (*actionPoolShutdown)();

    // View construction (null: no view of that kind is made).
    IAgentView::CAgent* (*createChar)(AgentId agent, uint32_t classWord, uint32_t allegiance, uint32_t playerId);
    IAgentView::CAgent* (*createGadget)(AgentId agent, uint32_t gadgetId);
    IAgentView::CAgent* (*createItem)(AgentId agent, uint32_t itemId);
    uint32_t (*charAllegiance)(AgentId agent);

    // Selection, pointing and the target cycler.
    void (*cyclerRemove)(IAgentView::CAgent* view);
    void (*pointedRemove)(IAgentView::CAgent* view);
    void (*selectAgentAdded)(AgentId agent);
    void (*selectAgentGone)(AgentId agent, bool isChar);
    void (*selectSaveAndClear)();
    void (*selectRestore)();
    // The ground ring of a view's selection: art 0..2, the view's radius.
    HMapOverlay (*ringCreate)(uint32_t art, float radius);

    // Characters and the client modules.
    void (*charSetControlled)(IAgentView::CAgent* view, bool controlled);
    bool (*isOwnCharacter)(AgentId agent);
    bool (*missionIsObserving)();
    // A map marker's position and its two further words; false when none.
    bool (*markerGet)(uint32_t markerId, Vec2* position, uint32_t words[2]);
    void (*itemPassivePlate)(IAgentView::CAgent* view);
    // At the end of a cinematic, per character view: its cinematic sequence
    // ends and the items of its equipment slots 0 and 1 are applied again.
    void (*charEndCinematic)(IAgentView::CAgent* view);
    int32_t (*shadowDetailGet)();
    void (*shadowDetailSet)(int32_t detail);
};
// The table the modules fill in; reset to all null by AvModuleHooksReset.
AvModuleHooks* AvModuleHooksGet();
void           AvModuleHooksReset();

// The map services the agent view reads; the program row (avmanager.cpp) is
// the loaded map's.  Tests and tools put in their own (base/rtl/links.h).
struct AvMapOps {
    bool (*getRect)(MapRect* rect);
    bool (*queryAltitude)(const MapPoint& point, float radius, float* altitude, Vec3* normal);
    float (*getAltitude)(const MapPoint& point, float radius);
    // The visible-cell bit grid of set 0 (direct) or 1 (water) at a
    // visibility level (the map's visibility grid, mapvis.h, by default);
    // null: no cell of that set.
    const uint32_t* (*visibleCells)(uint32_t set, uint32_t level);
    void (*overlayUpdate)(HMapOverlay overlay, const MapPoint& point, const float facing[2]);
    void (*overlaySetColor)(HMapOverlay overlay, uint32_t argb);
    void (*overlayClose)(HMapOverlay overlay);
};
template <> const AvMapOps TLinks<AvMapOps>::program;

// ---- sequence services ----

constexpr uint32_t SEQ_FALLBACKS = 2;
constexpr uint32_t AV_SEQ_NONE = 0xFFFFFFFF;

// The sequence id of a base id for a weapon letter (a..z; k, v and z fold
// onto j, q and x).
uint32_t AvSeqLetterCode(uint32_t base, char letter);
// variant n > 0 picks the (n - 1)th modulo the count, 0 a random one; -1
// (AV_SEQ_NONE) when the model has no sequence of that id.
uint32_t AvSeqChoose(HModel model, uint32_t sequenceId, uint32_t variant);
// +infinity for index AV_SEQ_NONE or an event the sequence lacks.
float    AvSeqEventTime(HModel model, uint32_t sequenceIndex, uint32_t eventKey);
float    AvSeqDuration(HModel model, uint32_t sequenceIndex);
// attempt 0 is the id itself; 1 and 2 the fallbacks of its row, or -1.
uint32_t AvSeqFallback(uint32_t sequenceId, uint32_t attempt);
bool     AvModelGetAttachPoint(HModel model, uint32_t key, Vec3* point);
bool     AvModelGetAttachPoints(HModel model, uint32_t key, uint32_t count, Vec3* points);
void     AvActionPointsFree();
void     AvLog(unsigned level, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
void     AvLogCoded(unsigned level, const wchar_t* agentText, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
void     AvLogSaved(const wchar_t* fileName);
// Registers the fallback table with the models; once a process (the client's
// start-up and the tests call it; later calls do nothing).
void     AvSeqStartup();

// ---- character animation sets ----

constexpr uint32_t CHAR_ANIMATIONS = 63;
constexpr uint32_t AV_WEAPON_KINDS = 12;

struct CharAnimSet;
CharAnimSet* CharAnimSetGet(HModel model, bool collectSpecial);
void         CharAnimSetRelease(CharAnimSet* set);
bool         CharAnimSetLookup(CharAnimSet* set, uint32_t kind, uint32_t slot, uint32_t* sequenceId,
                               uint32_t* sequenceIndex);
bool         CharAnimSetFindByKind(CharAnimSet* set, uint32_t kind, uint32_t baseId, uint32_t* sequenceIndex);
uint32_t     CharAnimSetRandomSpecial(CharAnimSet* set);
bool         CharAnimSetHasAttachKey(CharAnimSet* set, uint32_t key);
void         CharAnimSetShutdown();
// Sets that exist (in use or idle), for tests and the debug display.
uint32_t     CharAnimSetGetCount();
