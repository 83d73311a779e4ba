// The effect modules' outside services (the real sound layer, map and
// models by default) and their places in the manager's hooks.
#include "vx/agentview/avcharint.h"
#include "vx/agentview/avfx.h"
#include "vx/agentview/avobject.h"

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdevice.h"
#include "engine/map/mapapi.h"
#include "vx/const/const.h"
#include "vx/const/tool/constcomposite.h"

#include <math.h>
#include <string.h>

using namespace IAgentView;

namespace {

// Connects the effect modules to the engine below them and to the agent view above. The first
// group of functions wraps sound, map, model and game-data calls whose shape differs from an
// AvFxOps entry or which need a guard, and the program row gathers them into the default service
// table. The second group adapts requests from object views to ghosts, sounds and projectiles.
// AvFxFillObjectOps and AvFxInstallHooks then write these functions into tables owned elsewhere,
// so control reaches the modules through pointers.
HSound   Duplicate(HSound sound) { return sound ? (HSound)HandleDuplicate(sound) : nullptr; }
void     Close(HSound sound) {
    if (sound)
        HandleClose(sound);
}
void     Detach(HSound sound) { SndDetachSound(sound); }

bool     LineProfile(const Vec3& start, const Vec2& end, TArray<Vec3>* points) {
    return MapTraceTerrainLine({start.x, start.y}, end, points);
}
void     GroundNormal(const MapPoint& point, Vec3* normal) { MapGetSurfaceNormal(point, 0.0f, normal); }
float    WaterLevel() { return MapIsCreated() ? MapGetWaterLevel() : INFINITY; }
// The map's light: its diffuse colour and intensity; the shadow darkens
// every channel alike.
bool     LightRecord(AvLightRecord* record) {
    if (!MapIsCreated())
        return false;
    // The diffuse colour is split from its low byte up, giving the blue, green, red order of
    // AvLightRecord: 0xFF8040 becomes 0x40, 0x80, 0xFF. The shadow bytes are all 255, so no
    // channel is tinted.
    EnvLightValues light = {};
    MapEnvGetLight(0, &light);
    *record = {{255, 255, 255, 0},
               0.0f,
               {(uint8_t)light.diffuseColor, (uint8_t)(light.diffuseColor >> 8), (uint8_t)(light.diffuseColor >> 16), 0},
               light.diffuseIntensity};
    return true;
}
float    SunElevation() {
    EnvLightValues light = {};
    // Without a map the zeroed values stand and the angle is 0.
    if (MapIsCreated())
        MapEnvGetLight(0, &light);
    return light.angle;
}
HMapOverlay OverlayCreate(float size, HGrTexture texture, uint32_t layerFlags) {
    // The call takes arrays of textures and flags; the addresses of the two parameters serve as
    // arrays of one, so the overlay has just layer 0, the layer OverlaySetTexture changes.
    return MapOverlayCreate(size, 1, &texture, &layerFlags);
}
HMapOverlay OverlayCreateRect(const MapRect& rect, HGrTexture texture, uint32_t layerFlags) {
    return MapOverlayCreateRect(rect, 1, &texture, &layerFlags);
}
void OverlaySetTexture(HMapOverlay overlay, HGrTexture texture) { MapOverlaySetLayerTexture(overlay, 0, texture); }
// What a model needs to fade: the life its particles have left once they
// stop.
float    ModelFadeTime(HModel model) { return ModelStopEmission(model, 0); }
void     ModelRefPoint(HModel model, uint32_t index, float out[3]) {
    float radius = 0.0f, top = 0.0f, bottom = 0.0f;
    ModelGetCylinder(model, index, &radius, &top, &bottom);
    out[0] = radius;
    // The height goes into the top slot with the bottom at 0, so a caller that subtracts the two
    // still gets the model's height: top -80 and bottom 0 give 80 and 0.
    out[1] = fabsf(bottom - top);
    out[2] = 0.0f;
}
// Zero without a device, so callers see no capability bits instead of asking a device that is not
// there.
uint32_t Capabilities() { return GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) : 0; }

// Turns a table row into a file id and then into a path. A false return leaves the file buffer
// untouched, so callers must test the result before reading it.
bool DataFile(uint32_t table, uint32_t index, wchar_t file[AV_FILE_CHARS]) {
    uint32_t id = 0;
    switch (table) {
    case AV_FILE_EFFECT: {
        // The top bit only selects the alternative art and must come off before the range check.
        // If the effect has no alternative file, the normal one is used even with the bit set.
        const uint32_t effect = index & 0x7FFFFFFF;
        if (effect >= CONST_EFFECTS)
            return false;
        if (const EffectData* e = ConstEffectGet(effect))
            id = (index & 0x80000000) && e->altFile ? e->altFile : e->file;
        break;
    }
    case AV_FILE_MARKER:
        // The index packs row and variant: 7 is row 2, variant 1, and picks file40, while variant
        // 0 picks modelFile.
        if (index / 3 < CONST_NPC_BANGS) {
            const NpcBangData* m = ConstNpcBangGet(index / 3);
            id = index % 3 == 1 ? m->file40 : index % 3 == 2 ? m->file80 : m->modelFile;
        }
        break;
    case AV_FILE_LINK:
        id = index;
        break;
    default:
        // The remaining tables have no source here; their id stays 0 and the caller is told there
        // is no file.
        break;
    }
    if (!id)
        return false;
    const AvFileName name = AvFileOfId(id);
    wcscpy(file, name.text);
    return true;
}

}  // namespace

// Entries are bound straight to the engine or to a wrapper above. An entry added to AvFxOps needs
// a value here too, since one left out would be null and callers such as DataFile's users call
// without testing.
template <> const AvFxOps TLinks<AvFxOps>::program = {
    .sndPlay3d = SndPlay3d,
    .sndStop = SndStop,
    .sndIsPlaying = SndIsPlaying,
    .sndSetPosition = SndSetPosition,
    .sndDetach = Detach,
    .sndSetScriptVar = SndSetScriptVar,
    .sndGetLevel = SndGetSoundLevel,
    .sndDuplicate = Duplicate,
    .sndClose = Close,
    .sndSetVariable = SndSetVariable,
    .sndGetMusicVar = SndGetMusicVar,
    .sndSetMusicState = SndSetMusicState,
    .sndRegisterCallback = SndRegisterCallback,
    .sndUnregisterCallback = SndUnregisterCallback,
    .sndGetQuality = SndGetQuality,
    .surfaceKind = MapGetSurfaceFlags,
    .lineProfile = LineProfile,
    .groundNormal = GroundNormal,
    .waterLevel = WaterLevel,
    .waterKind = MapGetWaterType,
    .lightRecord = LightRecord,
    .sunElevation = SunElevation,
    .overlayCreate = OverlayCreate,
    .overlayCreateRect = OverlayCreateRect,
    .overlaySetRect = MapOverlaySetRect,
    .overlaySetRadius = MapOverlaySetRadius,
    .overlaySetTexture = OverlaySetTexture,
    .modelPreload = ModelPreload,
    .modelFadeTime = ModelFadeTime,
    .modelRefPoint = ModelRefPoint,
    .capabilities = Capabilities,
    .dataFile = DataFile,
};

namespace {

// The gadget, item and flag views' requests, by these modules.
struct FlagEnded {
    // Holds the object view's callback, which takes a void pointer, behind the ghost's untyped
    // callbackData, because a function pointer does not portably convert to a data pointer.
    void (*ended)(void* ghost);
};
void FlagGhostEnded(Ghost* ghost) {
    if (const FlagEnded* e = (const FlagEnded*)ghost->callbackData)
        e->ended(ghost);
}
void* ObjGhostCreate(uint32_t fileId, const Vec3& point, uint32_t flags, void (*ended)(void* ghost)) {
    // The path lives in a temporary that lasts until the end of this statement, so the pointer is
    // good for the call alone. The infinite lifetime leaves the ending to ObjGhostRelease or
    // another explicit end.
    Ghost* ghost = GhostCreateAtPoint(AvFileOfId(fileId).text, 0, INFINITY, point, flags);
    if (ghost && ended) {
        // One record per distinct callback: the flag markers share theirs.
        static TArray<FlagEnded*> s_callbacks;
        FlagEnded* record = nullptr;
        for (FlagEnded* e : s_callbacks)
            if (e->ended == ended)
                record = e;
        if (!record) {
            record = new FlagEnded{ended};
            // Records are kept for the whole run, so a ghost's callbackData stays valid however
            // long the ghost lives, and the list grows only with distinct callbacks.
            s_callbacks.Add(record);
        }
        ghost->callbackData = record;
        ghost->destroyCallback = FlagGhostEnded;
    }
    return ghost;
}
// The callback is cleared before the destroy, so an owner that lets go of its ghost is not told
// about an ending it asked for itself.
void ObjGhostRelease(void* ghost) {
    if (ghost) {
        ((Ghost*)ghost)->destroyCallback = nullptr;
        GhostDestroy((Ghost*)ghost);
    }
}
void ObjPlaySound(uint32_t fileId, const Vec3& position, bool own) {
    AvSoundPlayFile(AvFileOfId(fileId).text, position, own);
}
void ObjProjectile(uint32_t effectId, const Vec3& start, const Vec3& end, float flightSeconds) {
    wchar_t file[AV_FILE_CHARS];
    if (LinksGet<AvFxOps>().dataFile(AV_FILE_EFFECT, effectId, file) && file[0])
        ProjCreate(file, start, end, flightSeconds, 0);
}

}  // namespace

// Sets just these four entries and leaves the rest of the table as the caller had it.
void AvFxFillObjectOps(AvObjectOps* ops) {
    ops->playSound = ObjPlaySound;
    ops->projectile = ObjProjectile;
    ops->ghostCreate = ObjGhostCreate;
    ops->ghostRelease = ObjGhostRelease;
}


AvFileName AvFileOfId(uint32_t fileId) {
    AvFileName name = {};
    FileIdToPath(fileId, name.text);
    return name;
}

void AvFxInstallHooks() {
    AvModuleHooks* h = AvModuleHooksGet();
    h->soundInitialize = AvSoundInitialize;
    h->soundDestroy = AvSoundDestroy;
    h->musicInitialize = AvMusicInitialize;
    h->musicUpdate = AvMusicUpdate;
    h->musicDestroy = AvMusicDestroy;
    h->shadowInitialize = AvShadowInitialize;
    h->shadowDestroy = AvShadowDestroy;
    // The hook passes an agent that may be null, while the ranking takes an id; no controlled
    // agent becomes id 0.
    h->shadowRankAround = [](CAgent* controlled) { ShadowRankAround(controlled ? controlled->GetAgentId() : 0); };
    h->shadowTransitionStep = ShadowTransitionStep;
    h->shadowDetailGet = AvShadowGetDetail;
    h->shadowDetailSet = AvShadowSetDetail;
    h->footprintInitialize = AvFootprintInitialize;
    h->footprintDestroy = AvFootprintDestroy;
    h->footprintCollect = AvFootprintCollect;
    h->charGhostPoll = AvCharGhostPoll;
    h->ghostUpdateAll = [](float elapsed, TArray<HGrModel>* models) { GhostUpdateAll(elapsed, models); };
    // One hook serves two modules: the characters' ghost requests are shut down first, then the
    // live ghosts are destroyed.
    h->ghostDestroyAll = [] {
        AvCharGhostShutdown();
        GhostDestroyAll();
    };
    h->projUpdateAll = ProjUpdateAll;
    h->projDestroyAll = ProjDestroyAll;
    h->streakUpdateAll = [](float elapsed, TArray<HGrModel>* models) { StreakUpdateAll(elapsed, models); };
    h->streakDestroyAll = StreakDestroyAll;
}
