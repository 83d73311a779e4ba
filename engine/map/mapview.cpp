// The map's frame: the view update that moves every component with the
// camera, the draw that collects their render models in the fixed order,
// the water's reflection pass and the off-screen render.
#include "engine/map/mapview.h"


#include "base/rtl/prop.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapint.h"
#include "engine/map/mapwater.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sound/mapsound.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"
#include "engine/services/postproc/postproc.h"
#include "engine/sound/sndapi.h"

#include <math.h>
#include <string.h>

namespace {
// Set at the end of MapUpdateView and cleared by MapPrepareView and MapRenderToTarget. While it is
// clear, the next update treats the camera as having jumped and makes everything visible for that
// one frame.
constexpr uint32_t VIEW_CURRENT = 0x1;
// Latched by the first MapUpdateView, so later updates skip the device reset.
constexpr uint32_t VIEW_DEVICE_RESET = 0x2;
constexpr uint32_t DRAW_OVERLAYS = 0x1;
constexpr uint32_t DRAW_WATER = 0x2;
// Longest distance between eye and target at which the sound listener still sits at the eye.
constexpr float    LISTENER_REACH = 360.0f;
constexpr uint32_t LIGHT_ZONE_SUN = 2;
constexpr uint32_t PREPARE_TERRAIN_RUNS = 64;

MapObject* Map() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }

// The top byte of the colour is dropped and replaced: 0x12345678 with alpha 255 gives 0xFF345678.
uint32_t PackBgr(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFF) | alpha << 24; }

// The terrain's light constants and the shore's colour from the
// environment's blended light.
void HandLight(MapObject* map) {
    // Without an environment there is no light to hand on, so the terrain and the shore are not
    // touched.
    if (!map->environment)
        return;
    EnvLightValues light;
    EnvGetLight(map->environment, &light);
    const float* dir = EnvGetLightDirection(map->environment);
    const Vec3 sun = {dir[0], dir[1], dir[2]};
    TerrainSetLightConstants(PackBgr(light.diffuseColor, 255), light.diffuseIntensity, PackBgr(light.ambientColor, 255),
                             light.ambientIntensity, sun);
    if (map->shore) {
        // The shore takes its colours as bytes, lowest byte of the packed value first: 0x00112233
        // becomes {0x33, 0x22, 0x11}.
        const uint8_t diffuse[3] = {(uint8_t)light.diffuseColor, (uint8_t)(light.diffuseColor >> 8),
                                    (uint8_t)(light.diffuseColor >> 16)};
        const uint8_t ambient[3] = {(uint8_t)light.ambientColor, (uint8_t)(light.ambientColor >> 8),
                                    (uint8_t)(light.ambientColor >> 16)};
        ShoreSetLighting(map->shore, dir, diffuse, light.diffuseIntensity, ambient, light.ambientIntensity);
    }
}

// Hands the occluders facing the eye to the graphics core.
void SendOccluders(MapObject* map) {
    if (!map->occluders)
        return;
    TArray<Vec3> corners;
    // The stored camera is used, so MapUpdateView must have run for the frame before occluders are
    // sent.
    const Vec3 eye = {map->viewEye[0], map->viewEye[1], map->viewEye[2]};
    const uint32_t count = OccludersCollect(map->occluders, eye, &corners);
    static_assert(sizeof(GrVec3) == sizeof(Vec3), "corner layouts agree");
    // The corners form a flat list, four in a row for each occluder. The cast regroups them
    // without copying, which is why both vector types must have the same size.
    GrTransformAddOccluders(count, (const GrVec3(*)[4])corners.Ptr());
}

float WaterZ(const MapObject* map) { return map->water ? MapWaterGetHeight(map->water) : 0.0f; }

// Loads the view: GrTransformLookAt multiplies onto the level's matrix, and
// the caller's camera is usually still on it.
void LookAt(const float eye[3], const float target[3], const float up[3]) {
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                      {up[0], up[1], up[2]});
}
}  // namespace

// Places the ears on the line from target back to eye, but at most LISTENER_REACH from the target.
// With the eye at x 0, the target at x 1000 and direction (1, 0, 0), the listener lands at x 640.
// In cinematic mode it is the eye whatever the distance. The direction must have unit length for
// the limit to hold.
void MapListenerPoint(const float eye[3], const float target[3], const float direction[3], uint32_t cinematic,
                      float out[3]) {
    if (cinematic) {
        memcpy(out, eye, sizeof(float) * 3);
        return;
    }
    float v[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    // Squared lengths are compared, which saves a root. At exactly the limit the real offset is
    // kept, and target minus offset is then the eye again.
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > LISTENER_REACH * LISTENER_REACH)
        for (uint32_t i = 0; i < 3; ++i)
            v[i] = LISTENER_REACH * direction[i];
    for (uint32_t i = 0; i < 3; ++i)
        out[i] = target[i] - v[i];
}

// Readies the terrain for a view before it is shown: stores the camera, then flushes terrain
// updates for it. It leaves the view marked as not current, so the following MapUpdateView still
// does its full work.
void MapPrepareView(float farDistance, const float eye[3], const float direction[3]) {
    MapObject* map = Map();
    ASSERT(map);
    ASSERT(eye && direction);
    if (!map || !eye || !direction)
        return;
    const float length = sqrtf(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // Written as a negated comparison so that a NaN length is refused along with zero, before the
    // divisions below.
    if (NEVER(!(length > 0)))
        return;
    const float d[3] = {direction[0] / length, direction[1] / length, direction[2] / length};
    // The target is placed at least one unit ahead, so a zero or negative far distance still gives
    // a view direction.
    const float reach = farDistance > 1.0f ? farDistance : 1.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        map->viewEye[i] = eye[i];
        map->viewTarget[i] = eye[i] + reach * d[i];
    }
    const float up[3] = {0.0f, 0.0f, -1.0f};
    memcpy(map->viewUp, up, sizeof(up));
    map->viewFlags &= ~VIEW_CURRENT;
    MapOverlaysInvalidate(&map->overlays);
    ModelViewSet(eye, d);
    if (map->terrain) {
        TerrainSetCamera(map->terrain, {eye[0], eye[1], eye[2]},
                         {map->viewTarget[0], map->viewTarget[1], map->viewTarget[2]}, 1);
        // Each large run finishes what it can; the bound only guards
        // against a task that never completes.
        for (uint32_t run = 0; run < PREPARE_TERRAIN_RUNS && TerrainUpdateFlush(map->terrain); ++run) {
        }
    }
}

// Moves the components to the new camera and returns the unit view direction through the last
// parameter. The order matters: the environment is updated before its light, fog and water level
// are read, and visibility is settled before the props ask for their levels. The draw functions
// work from the camera and flags stored here.
void MapUpdateView(float dt, const float eye[3], const float target[3], const float up[3], float direction[3]) {
    MapObject* map = Map();
    if (NEVER(!map) || NEVER(!direction))
        return;
    // Props and zones receive this count when drawn, so the main and the reflection pass between
    // two updates carry the same number.
    ++map->frameCounter;
    if (map->sound)
        MapSoundUpdate(map->sound, {target[0], target[1], target[2]});

    float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // When eye and target coincide the direction becomes zero instead of NaN.
    for (float& c : d)
        c = length > 0 ? c / length : 0.0f;
    memcpy(direction, d, sizeof(d));

    if (map->environment)
        EnvUpdate(map->environment, map->water, dt, target, d);
    if (map->shore)
        ShoreUpdate(map->shore, dt, WaterZ(map), eye);

    uint32_t changed = 0, waterVisible = 0;
    // The environment's water level is negated for the visibility pass; without an environment the
    // plane lies at zero.
    const float waterPlane = map->environment ? -EnvGetWaterLevel(map->environment) : 0.0f;
    MapVisUpdate(eye[0], eye[1], eye[2], waterPlane, &changed, &waterVisible);
    // This flag carries the visibility result to the draw: it decides on shore, water, fog clear
    // colour and whether the reflection pass runs at all.
    if (waterVisible)
        map->drawFlags |= DRAW_WATER;
    else
        map->drawFlags &= ~DRAW_WATER;
    // Sampled before the flag is set again at the end, since the terrain call further down needs
    // the state from before this update.
    const bool current = map->viewFlags & VIEW_CURRENT;
    // Must follow MapVisUpdate and precede the reading of the props' levels, so that the first
    // frame after a jump starts from everything visible.
    if (!current)
        MapVisSetAllVisible();
    if (!(map->viewFlags & VIEW_DEVICE_RESET)) {
        if (GrDeviceIsCreated())
            GrDeviceReset(nullptr);
        map->viewFlags |= VIEW_DEVICE_RESET;
    }

    HandLight(map);
    // The last argument is 0 only when the view was already current and the visibility pass
    // reported exactly 1; after a jump it is 1 whatever was reported.
    if (map->terrain)
        TerrainSetCamera(map->terrain, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                         current && changed == 1 ? 0 : 1);
    if (map->props) {
        const float fog = map->environment ? EnvGetFogDistance(map->environment) : 0.0f;
        PropsUpdateView(map->props, eye, target, fog, MapVisGetLevel(MAP_VIS_DIRECT, PROPS_VIS_LEVEL, nullptr),
                        MapVisGetLevel(MAP_VIS_WATER, PROPS_VIS_LEVEL, nullptr));
    }
    if (map->zones)
        ZonesUpdate(map->zones, eye, target);

    float listener[3];
    MapListenerPoint(eye, target, d, map->cinematic, listener);
    SndSetListener({listener[0], listener[1], listener[2]}, {d[0], d[1], d[2]});
    SndUpdate();

    // Up to here the map still holds the previous camera. The comparison is bytewise, so any
    // changed bit in eye, target or up invalidates the overlays, while a resting camera leaves
    // them alone.
    if (memcmp(eye, map->viewEye, sizeof(map->viewEye)) || memcmp(target, map->viewTarget, sizeof(map->viewTarget)) ||
        memcmp(up, map->viewUp, sizeof(map->viewUp))) {
        MapOverlaysInvalidate(&map->overlays);
        memcpy(map->viewEye, eye, sizeof(map->viewEye));
        memcpy(map->viewTarget, target, sizeof(map->viewTarget));
        memcpy(map->viewUp, up, sizeof(map->viewUp));
    }
    map->viewFlags |= VIEW_CURRENT;
}

// Appends the frame's models to the caller's list and returns whether water is in view. It draws
// nothing itself. The clear outputs are optional, but asking for the flag requires the colour
// pointer too.
bool MapDraw(float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* clearColor) {
    ASSERT_TEXT(!clear || clearColor, "!clear || clearColor");
    ASSERT(models);
    MapObject* map = Map();
    if (NEVER(!map) || !models || (clear && !clearColor))
        return false;
    const float wind = map->environment ? EnvGetWindStrength(map->environment) : 0.0f;

    if (map->props)
        PropsRender(map->props, 0, dt, map->frameCounter, models, extra);
    if (map->zones)
        ZonesAnimate(map->zones, 0, dt, wind, map->frameCounter, models);
    if (map->drawFlags & DRAW_OVERLAYS)
        MapOverlaysUpdate(&map->overlays, dt, models);
    if (map->terrain)
        TerrainGetModels(map->terrain, nullptr, models);
    if ((map->drawFlags & DRAW_WATER) && map->shore)
        ShoreAddModels(map->shore, models);
    if (map->path)
        PathAddDebugModel(map->path, models);

    SendOccluders(map);
    // These models are captured under the view matrix the caller left in place, so this has to
    // happen before the view is replaced below.
    GrModelCaptureTransforms(models->Count(), models->Ptr());
    if (extra)
        GrModelCaptureTransforms(extra->Count(), extra->Ptr());

    GrTransformPush(GR_TRANSFORM_VIEW);
    LookAt(map->viewEye, map->viewTarget, map->viewUp);
    // Marks where the environment and water models begin. If 40 models are present and 3 are
    // added, only entries 40 to 42 are captured and lit below. The array pointer is fetched again
    // after the additions, as growth may move the storage.
    const uint32_t first = models->Count();
    if (map->environment)
        EnvRender(map->environment, map->viewTarget, models);
    if ((map->drawFlags & DRAW_WATER) && map->water)
        MapWaterAddModel(map->water, models);
    const uint32_t added = models->Count() - first;
    if (added) {
        GrModelCaptureTransforms(added, models->Ptr() + first);
        if (map->environment) {
            HGrLightZone zone = EnvGetLightZone(map->environment, LIGHT_ZONE_SUN);
            GrModelsSetLightZone(added, models->Ptr() + first, zone);
            EnvGetLightZone(map->environment, 0);
        }
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);

    // Fog becomes an opaque colour with red highest: r 0x10, g 0x20, b 0x30 gives 0xFF102030. When
    // no clear is wanted the colour is left untouched, so the caller's own value survives.
    if (clear) {
        if ((map->drawFlags & DRAW_WATER) && map->environment) {
            const EnvColor3 fog = EnvGetFogColor(map->environment);
            *clearColor = 0xFF000000u | (uint32_t)fog.r << 16 | (uint32_t)fog.g << 8 | fog.b;
            *clear = 1;
        } else {
            *clear = 0;
        }
    }
    return map->drawFlags & DRAW_WATER;
}

// Renders the scene mirrored in the water, using the camera and water flag of the last
// MapUpdateView. The caller's models can be reused as part of the reflected scene; props, zones,
// terrain and sky are added here into the map's own scratch list, which must be empty on entry and
// is emptied again at the end.
void MapDrawReflection(float dt, uint32_t count, const HGrModel* models) {
    MapObject* map = Map();
    if (NEVER(!map) || !map->environment || !map->water)
        return;
    if (!(map->drawFlags & DRAW_WATER) || !EnvGetWaterResult(map->environment))
        return;
    ASSERT_TEXT(!map->renderModels.Count(), "!map->renderModels.Count()");
    map->renderModels.Clear();
    const uint32_t mask = EnvGetWaterFlags(map->environment);
    const uint32_t pref = MapPrefGet(MAP_PREF_REFLECTIONS);
    const float h = MapWaterGetHeight(map->water);
    float eye[3], target[3];
    memcpy(eye, map->viewEye, sizeof(eye));
    memcpy(target, map->viewTarget, sizeof(target));
    // Mirrors the height about the water plane and leaves x and y alone: with water at 10, an eye
    // at 50 goes to -30.
    eye[2] = h - (eye[2] - h);
    target[2] = h - (target[2] - h);

    GrTransformPush(GR_TRANSFORM_VIEW);
    LookAt(eye, target, map->viewUp);
    GrVec3 centre;
    // Needs the mirrored view loaded just above. The unprojected screen centre, not the mirrored
    // eye, is what the model code receives as its eye point.
    GrTransformUnproject(&centre, 0.5f, 0.5f, false);
    const float viewDir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    const float modelEye[3] = {centre.x, centre.y, centre.z};
    ModelViewSet(modelEye, viewDir);

    // The preference sets the ceiling and the environment's mask chooses below it. At 0 only the
    // sky is reflected, at 1 terrain may join, at 2 also the caller's models, props and zones, and
    // 3 takes everything regardless of the mask. With mask 5 and preference 2, the caller's models
    // and the terrain are in, but props and zones are out.
    if (pref > 1) {
        if (models && count && ((mask & 1) || pref == 3))
            map->renderModels.AddRange(models, count);
        if ((mask & 2) || pref == 3) {
            if (map->props)
                PropsRender(map->props, 1, dt, map->frameCounter, &map->renderModels, nullptr);
            if (map->zones)
                ZonesAnimate(map->zones, 1, dt, EnvGetWindStrength(map->environment), map->frameCounter,
                             &map->renderModels);
        }
    }
    if ((pref > 0 && (mask & 4)) || pref == 3)
        if (map->terrain)
            TerrainGetModels(map->terrain, nullptr, &map->renderModels);

    SendOccluders(map);
    // Captured while the mirrored view is still loaded; the sky that follows uses a different view
    // and is captured separately.
    GrModelCaptureTransforms(map->renderModels.Count(), map->renderModels.Ptr());
    // The sky of the mirrored view: looking back from the target.
    LookAt(target, eye, map->viewUp);
    const uint32_t first = map->renderModels.Count();
    EnvRender(map->environment, map->viewTarget, &map->renderModels);
    GrModelCaptureTransforms(map->renderModels.Count() - first, map->renderModels.Ptr() + first);
    MapWaterRenderReflection(map->water, map->renderModels.Count(), map->renderModels.Ptr());
    map->renderModels.Clear();
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
}

// Draws one complete frame from another camera, into a texture or, when none is given, through
// post-processing, then puts the map back on its former view.
void MapRenderToTarget(const float eye[3], const float target[3], const float up[3], HGrTexture renderTarget) {
    MapObject* map = Map();
    if (NEVER(!map))
        return;
    float saved[3][3];
    // Copied out because MapUpdateView overwrites the stored camera.
    memcpy(saved[0], map->viewEye, sizeof(saved[0]));
    memcpy(saved[1], map->viewTarget, sizeof(saved[1]));
    memcpy(saved[2], map->viewUp, sizeof(saved[2]));
    map->viewFlags &= ~VIEW_CURRENT;
    ASSERT_TEXT(!map->renderModels.Count(), "!map->renderModels.Count()");
    map->renderModels.Clear();

    float direction[3];
    MapUpdateView(0, eye, target, up, direction);
    // Both overrides stay on through the two collecting passes and must be switched off again
    // before normal frames resume.
    ModelAnimForceAll(1);
    ModelLodForceFull(1);
    MapDrawReflection(0, 0, nullptr);
    // The reflection pass may have left the model code on the mirrored view, so the real one is
    // set again before the main models are collected.
    ModelViewSet(eye, direction);
    // Overlays are kept out of this picture. Only the saved bit is put back afterwards, so
    // overlays that were off stay off.
    const uint32_t overlays = map->drawFlags & DRAW_OVERLAYS;
    map->drawFlags &= ~DRAW_OVERLAYS;
    // Without water the frame has no fog colour to clear with: black.
    uint32_t clear = 0, colour = 0xFF000000;
    TArray<HGrModel> models;
    MapDraw(0, &models, nullptr, &clear, &colour);
    if (!clear)
        colour = 0xFF000000;
    map->drawFlags |= overlays;
    ModelLodForceFull(0);
    ModelAnimForceAll(0);

    if (renderTarget) {
        // If the texture cannot be bound nothing is drawn, but the restoring steps below still
        // run.
        if (GrDeviceSetRenderTarget(nullptr, renderTarget, true)) {
            GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &colour);
            GrDeviceRenderModels(nullptr, models.Count(), models.Ptr(), 0);
            GrDeviceFlush(nullptr);
            GrDeviceSetRenderTarget(nullptr, nullptr, true);
        }
    } else {
        PostProcRenderFrame(models.Count(), models.Ptr(), 0, nullptr, true, colour);
    }

    memcpy(map->viewEye, saved[0], sizeof(saved[0]));
    memcpy(map->viewTarget, saved[1], sizeof(saved[1]));
    memcpy(map->viewUp, saved[2], sizeof(saved[2]));
    // The way back counts as a jump as well, so the closing update starts again from full
    // visibility. It runs with zero elapsed time and brings terrain, props, zones and the sound
    // listener back to the saved camera.
    map->viewFlags &= ~VIEW_CURRENT;
    map->renderModels.Clear();
    MapUpdateView(0, saved[0], saved[1], saved[2], direction);
}
