// The agent view's effect modules: ghosts (free-standing effect models with
// a lifetime), streaks and projectiles, agent sounds and the danger music,
// shadows, footprints, and the character's attachments and voice that use
// them.  Main thread only, like the whole agent view.
//
// What these modules ask of the sound layer, the map and the models beyond
// AvMapOps goes through AvFxOps, the real calls by default; tests put in
// their own.  The game-data file tables (markers, water, props, impacts,
// effects) come through AvFxOps::dataFile: without one the effect is left
// out, as for a file the archive lacks.
#pragma once

#include "base/rtl/links.h"

#include "engine/map/mapoverlay.h"
#include "engine/sound/sndapi.h"
#include "vx/agentview/avchar.h"

#include <math.h>

// ---- outside services ----

struct AvLightRecord {
    uint8_t shadow[4];  // shadow colour bytes 0..2
    float   offset;
    uint8_t light[4];   // blue, green, red, alpha
    float   intensity;
};

// Game-data file tables of AvFxOps::dataFile.
enum : uint32_t {
    AV_FILE_EFFECT = 0,       // index: effect id (alternative art: | 0x80000000)
    AV_FILE_MARKER = 1,       // index: marker id × 3 + variant 0..2
    AV_FILE_WATER_ENTRY = 2,  // index: water kind
    AV_FILE_WATER_RIPPLE = 3, // index: water kind
    AV_FILE_DANCER = 4,       // index: profession × 2 + (appearance field 6 & 1)
    AV_FILE_PROP = 5,         // index: profession 0..10 (emote props)
    AV_FILE_DANCE_PROP = 6,   // index: profession 9 or 10
    AV_FILE_IMPACT = 7,       // index: variant 0..2
    AV_FILE_SPLASH = 8,       // index: surface kind
    AV_FILE_LINK = 9,         // index: a link's key (kind 11 and the equipment kinds use the file's id)
    AV_FILE_TIER = 10,        // index: tier or flourish level
    AV_FILE_ITEM_MODEL = 11,  // index: item id (the projectile of a thrown main-hand item)
};
constexpr uint32_t AV_FILE_CHARS = 260;

struct AvFxOps {
    // The sound layer (Part of engine/sound's API).
    HSound (*sndPlay3d)(const wchar_t* file, uint32_t flags, const Vec3& position, float distanceScale);
    void (*sndStop)(HSound sound, uint32_t fadeMs);
    bool (*sndIsPlaying)(HSound sound);
    bool (*sndSetPosition)(HSound sound, const Vec3& position);
    void (*sndDetach)(HSound sound);
    void (*sndSetScriptVar)(HSound sound, uint32_t key, uint32_t value);
    float (*sndGetLevel)(HSound sound);
    HSound (*sndDuplicate)(HSound sound);
    void (*sndClose)(HSound sound);
    uint32_t (*sndSetVariable)(uint32_t key, uint32_t value);
    uint32_t (*sndGetMusicVar)();
    void (*sndSetMusicState)(uint32_t first, uint32_t second);
    void (*sndRegisterCallback)(SndCallback callback, uint32_t key, uintptr_t userWord);
    void (*sndUnregisterCallback)(uint32_t key);
    int (*sndGetQuality)();

    // The map.
    uint32_t (*surfaceKind)(const MapPoint& point);
    // The terrain's points along the segment from start to end (x, y).
    bool (*lineProfile)(const Vec3& start, const Vec2& end, TArray<Vec3>* points);
    void (*groundNormal)(const MapPoint& point, Vec3* normal);
    float (*waterLevel)();  // +infinity: no water
    uint32_t (*waterKind)();
    bool (*lightRecord)(AvLightRecord* record);
    float (*sunElevation)();  // radians
    HMapOverlay (*overlayCreate)(float size, HGrTexture texture, uint32_t layerFlags);
    HMapOverlay (*overlayCreateRect)(const MapRect& rect, HGrTexture texture, uint32_t layerFlags);
    void (*overlaySetRect)(HMapOverlay overlay, const MapRect& rect);
    void (*overlaySetRadius)(HMapOverlay overlay, float radius);
    void (*overlaySetTexture)(HMapOverlay overlay, HGrTexture texture);

    // The models.
    int (*modelPreload)(const wchar_t* file);  // nonzero: ready to create
    float (*modelFadeTime)(HModel model);  // seconds the model needs to fade out
    // index 0: radius, top, bottom (the shadow's size test); 1: the blob radius first.
    void (*modelRefPoint)(HModel model, uint32_t index, float out[3]);
    uint32_t (*capabilities)();  // the device's capability word (GR_METRIC_CAPS)

    // Game data: the file of a table row (false: none).
    bool (*dataFile)(uint32_t table, uint32_t index, wchar_t file[AV_FILE_CHARS]);
};
// The program row (avfxops.cpp) is the engine's own services; a test puts a
// copy of it with its own entries in its place (base/rtl/links.h).
template <> const AvFxOps TLinks<AvFxOps>::program;
// Fills the manager's hooks with the effect modules (after AvCharInstallHooks).
void AvFxInstallHooks();
// Points the gadget, item and flag views' sound, projectile and ghost
// requests at these modules.
namespace IAgentView {
struct AvObjectOps;
}
void AvFxFillObjectOps(IAgentView::AvObjectOps* ops);

// The archive path string of a file id (three units and the terminator).
struct AvFileName {
    wchar_t text[4];
};
AvFileName AvFileOfId(uint32_t fileId);

// ---- ghosts ----

enum : uint32_t {
    GHOST_FLAG_CENTER_ON_BODY = 0x1,
    GHOST_FLAG_LOAD_NOW = 0x2,
    GHOST_FLAG_MODEL_KIND = 0x4,
    GHOST_FLAG_WATER_EFFECT = 0x8,
    GHOST_FLAG_FADING = 0x10,
    GHOST_FLAG_BEAM = 0x20,
    GHOST_FLAG_PLACE = 0x40,
    GHOST_FLAG_FOLLOW_AGENT = 0x80,
    GHOST_FLAG_FACE_TARGET = 0x100,
};
enum : int32_t {
    TRIGGER_TYPE_GHOST_DESTROY_FINAL = 11,
    TRIGGER_TYPE_GHOST_DESTROY_START = 12,
};

struct Ghost;
typedef void (*GhostCallback)(Ghost* ghost);

struct Ghost {
    AgentId                    followed;
    uint32_t                   attachKey;
    GhostCallback              destroyCallback;
    void*                      callbackData;
    Vec2                       facing;
    uint32_t                   flags;
    HModel                     model;
    AgentId                    target;
    Vec3                       position;
    TList<IAgentView::CTrigger> triggers{LinkOffsetOf(&IAgentView::CTrigger::viewLink)};
    TLink<Ghost>               link;
    uint32_t                   slot;
};

Ghost* GhostCreateAtPoint(const wchar_t* file, uint32_t sequenceId, float lifetime, const Vec3& point,
                          uint32_t flags);
Ghost* GhostCreateFromModel(HModel model, uint32_t sequenceId, float lifetime, const Vec3& point, uint32_t flags);
Ghost* GhostCreateOnAgent(HModel model, uint32_t sequenceId, float lifetime, AgentId agent, uint32_t flags);
void   GhostFollowAgent(Ghost* ghost, AgentId agent);
void   GhostBeamTo(Ghost* ghost, AgentId agent);
void   GhostFaceAgent(Ghost* ghost, AgentId agent);
void   GhostSetFacing(Ghost* ghost, const Vec2& facing);
void   GhostSetScale(Ghost* ghost, float scale);
void   GhostSetColor(Ghost* ghost, uint32_t colorId);  // a constant colour record
void   GhostPlaySequence(Ghost* ghost, uint32_t sequenceId);
void   GhostEndAfter(Ghost* ghost, float seconds);
Ghost* GhostFindWaterEffect(AgentId agent);
void   GhostRemoveTrigger(Ghost* ghost, IAgentView::CTrigger* trigger);
void   GhostDestroy(Ghost* ghost);
bool   GhostUpdateAll(float elapsed, TArray<HGrModel>* models);
void   GhostDestroyAll();
uint32_t GhostGetLiveCount();

// ---- streaks and projectiles ----

constexpr uint32_t STREAK_CLASSES = 12;
constexpr uint32_t STREAK_ATTACH_KEY = 0x5D820664;
constexpr uint32_t STREAK_NO_HANDLE = 0x1;
HANDLE_DECLARE(HStreak);

struct AvStreakClass {
    uint32_t segments;
    float    fadeTime;
    uint32_t texture;
    uint8_t  adjust[3];
    uint8_t  alpha;
};
extern const AvStreakClass s_streakClass[STREAK_CLASSES];

HStreak StreakCreate(uint32_t streakClass, HModel model, float duration, uint32_t flags);
bool    StreakUpdateAll(float elapsed, TArray<HGrModel>* models);
void    StreakDestroyAll();
uint32_t StreakGetLiveCount();
// Inspection: segments made and those still visible (an alpha above 0).
void    StreakGetCounts(HStreak streak, uint32_t* created, uint32_t* visible);

struct Projectile;
Projectile* ProjCreate(const wchar_t* file, const Vec3& start, const Vec3& end, float flightTime, uint32_t flags);
void        ProjSetStreak(Projectile* projectile, uint32_t streakClass);
void        ProjUpdateAll(float elapsed, TArray<HGrModel>* models);
void        ProjDestroyAll();
uint32_t    ProjGetLiveCount();
// The arc of a projectile: z(t) = start.z + vz·t + a·t², horizontal (vx, vy).
struct ProjArc {
    Vec3  start;
    float vx, vy, vz, a;
    float flightTime;
};
bool        ProjGetArc(const Projectile* projectile, ProjArc* arc);
// The arc alone (no model): false when the flight cannot be made.
bool        ProjComputeArc(const Vec3& start, const Vec3& end, float flightTime, ProjArc* arc);

// ---- sounds and music ----

constexpr uint32_t SOUND_EFFECTS = 1;
void     AvSoundInitialize();
void     AvSoundDestroy();
bool     AvSoundPickFile(HModel model, uint32_t key, wchar_t file[AV_FILE_CHARS]);
void     AvSoundPlayFile(const wchar_t* file, const Vec3& position, bool own);
void     AvSoundPlayEffect(uint32_t effect, const Vec3& position, bool own);
void     AvSoundPlayEvent(HModel model, uint32_t event, const Vec3& position, bool own);
void     AvSoundPlayFootstep(HModel model, uint32_t foot, uint32_t profession, uint32_t tileType,
                             const Vec3& position, bool own);
void     AvSoundPlayFoley(uint32_t soundSet, uint32_t materialMask, const Vec3& position, bool own);
void     AvSoundPlayHit(HModel attacker, uint32_t hitType, uint32_t materialMask, const Vec3& position,
                        float distanceScale, bool scriptFlag1, bool scriptFlag2, bool own);
uint32_t AvSoundHitType(uint32_t damageType);
void     AvSoundPlayFlyby(float flightTime, const Vec3& launch, const Vec3& end, bool own);
void     AvSoundPlayStrike(uint32_t weaponSoundType, uint32_t materialMask, uint32_t result, const Vec3& position,
                           bool own);
uint32_t AvSoundFootstepKey(uint32_t index);  // index < 240

void  AvMusicInitialize();
void  AvMusicDestroy();
void  AvMusicUpdate(float elapsed);
void  AvMusicResetCalm();
void  AvMusicPlayCue(uint32_t cue);
void  AvMusicCallback(uintptr_t userWord);
void  AvMusicAddCue(AgentId agent, const Vec3& position, uint32_t key);
void  AvMusicRemoveCue(AgentId agent);
float AvMusicGetDanger();
bool  AvMusicIsDangerOn();
// Entries of the cue register of a kind 0..6.
uint32_t AvMusicCueCount(uint32_t kind);

// ---- shadows ----

HANDLE_DECLARE(HShadow);
void     AvShadowInitialize();
void     AvShadowDestroy();
void     AvShadowSetDetail(int32_t detail);
int32_t  AvShadowGetDetail();
HShadow  ShadowCreate(HModel model, const Vec3& position, bool forced);
// timing1 × timing2 is the model's animation step; timing1 the fade step.
bool     ShadowDraw(HShadow shadow, HModel model, const Vec3& position, uint32_t plane, float timing1,
                    float timing2, float cameraDistance, bool* rendered);
void     ShadowFadeOut(HShadow shadow, float seconds);
void     ShadowRankAround(AgentId agent);
void     ShadowTransitionStep();
// Inspection.
struct ShadowInfo {
    int32_t  group, texture;
    float    alpha, rate;
    bool     inTransition;
    int32_t  targetGroup;
    float    extentRadius, extentHeight;
    uint32_t color;  // the overlay's last colour
    HMapOverlay overlay;
};
bool     ShadowGetInfo(HShadow shadow, ShadowInfo* info);
HGrTexture ShadowGroupTexture(uint32_t index);  // no new handle
// The darkness of a light record, 0..0.75.
float    AvShadowDarkness(const AvLightRecord& light);

// ---- footprints ----

constexpr uint32_t FOOTPRINT_REGION_VERTICES = 512;
constexpr uint32_t FOOTPRINT_REGIONS = 256;
constexpr float    FOOTPRINT_REGION_SIZE = 3072.0f;
void AvFootprintInitialize();
void AvFootprintDestroy();
void AvFootprintAdd(const MapPoint& point, const Vec3& foot, const Vec2& facing, float scale, uint32_t kind);
void AvFootprintCollect(TArray<HGrModel>* models);
void AvFootprintMarkVisit(const Vec2& position);
const uint16_t* AvFootprintGetGrid(uint32_t* columns, uint32_t* rows);
// Inspection.
struct FootprintRegionInfo {
    uint32_t vertexCount, indexCount, footprints;
    bool     ring;
    uint32_t placed;  // footprints ever written
};
uint32_t AvFootprintRegionCount();
bool     AvFootprintRegion(int32_t rx, int32_t ry, FootprintRegionInfo* info);
// The vertices (x, y, z, u, v) and indices of the last footprint built.
void     AvFootprintLastBuilt(TArray<float>* vertices, TArray<uint16_t>* indices);

// ---- character attachments, ghosts and voice ----

struct PendingGhost;
enum : uint32_t {
    AV_GHOST_KIND_LINK = 0x1,
    AV_GHOST_KIND_SCALED = 0x2,
    AV_GHOST_KIND_RIDE = 0x4,
    AV_GHOST_KIND_AT_POINT = 0x8,
};
PendingGhost* AvCharGhostNew(AgentId owner, const wchar_t* file, uint32_t sequenceId, float value,
                             uint32_t kindFlags);
void          AvCharGhostSetup(PendingGhost* pending, uint32_t ghostFlags, uint32_t modelFlags, const Vec3* position,
                               AgentId target, uint32_t colorArgb);
void          AvCharGhostSubmit(PendingGhost* pending);
void          AvCharGhostPoll();
uint32_t      AvCharGhostPendingCount();
void          AvCharGhostPlayFile(AgentId agent, uint32_t fileId, AgentId target);
void          AvCharGhostPlayName(AgentId agent, const wchar_t* file, AgentId target);
void          AvCharGhostDropOwner(AgentId agent);
void          AvCharGhostShutdown();

uint32_t AvCharAttachKey(IAgentView::CCharAgent* view, uint32_t kind, HModel model, uint32_t number);
void     AvCharLinkAdd(IAgentView::CCharAgent* view, uint32_t kind, uint32_t key, const wchar_t* file, float scale,
                       uint32_t flags);
void     AvCharLinkRemove(IAgentView::CCharAgent* view, uint32_t kind, uint32_t key);
void     AvCharLinkRemoveAll(IAgentView::CCharAgent* view, bool immediately, uint32_t keepKind);
void     AvCharLinkFaded(IAgentView::CCharAgent* view, uint32_t kind, uint32_t key);
uint32_t AvCharLinkCount(IAgentView::CCharAgent* view, uint32_t kind, bool fading);
void     AvCharLinkDropView(IAgentView::CCharAgent* view);
void     AvCharMarkerSet(IAgentView::CCharAgent* view, uint32_t markerId);
void     AvCharMarkerClear(IAgentView::CCharAgent* view);
void     AvCharImpactEffect(IAgentView::CCharAgent* view, AgentId other, uint32_t variant);
void     AvCharLaunchProjectile(IAgentView::CCharAgent* view, uint32_t key, float flightTime, uint32_t effectId,
                                const MapPoint& target);
void     AvCharStreak(IAgentView::CCharAgent* view, uint32_t streakClass, float seconds);
void     AvCharFootstep(IAgentView::CCharAgent* view, uint32_t foot);
uint32_t AvCharBodyFlags(uint32_t fileFlags);
void     AvCharPlayVoice(IAgentView::CCharAgent* view, const wchar_t* file, uint32_t flags);
void     AvCharLipSync(IAgentView::CCharAgent* view, HSound sound);
void     AvCharLipSyncStop(IAgentView::CCharAgent* view);
void     AvCharVoiceFollow(IAgentView::CCharAgent* view);
// A sound that follows the character until it ends or is released; the
// view keeps a handle of its own, the caller still owns its handle.
void     AvCharAttachSound(IAgentView::CCharAgent* view, HSound sound);
// Lets go of the attached sounds, which play on where they are.
void     AvCharReleaseSounds(IAgentView::CCharAgent* view);
void     AvCharDancerRemove(AgentId agent);
