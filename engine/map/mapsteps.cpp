// The per-kind steps of the chunk table.  Payloads are parsed into plain
// records first; graphics objects are made only from records that passed.
#include "engine/map/mapint.h"
#include "base/rtl/log.h"
#include "engine/map/environment/env.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/mapwater.h"
#include "engine/map/pathengine/pathext.h"
#include "engine/map/props/props.h"
#include "engine/map/shore/shore.h"
#include "engine/map/sight/sight.h"
#include "engine/map/sound/mapsound.h"
#include "engine/model/mdlmat.h"


// Goes up when a step makes a component and down when one is destroyed, so each new step must keep
// the pair matched. It is a plain integer without a lock.
static int32_t s_liveComponents;

void IMapComponentCounted(int32_t delta) { s_liveComponents += delta; }
int32_t IMapGetLiveComponents() { return s_liveComponents; }

template <class T> static T* ComponentNew() {
    IMapComponentCounted(1);
    return new T;
}

// Takes the pointer by reference and clears it, so a second call finds null and the count drops
// only once for each object.
template <class T> static void ComponentDelete(T*& component) {
    if (!component)
        return;
    IMapComponentCounted(-1);
    delete component;
    component = nullptr;
}

// Import and destroy steps work on the bloated stage only.
static bool StageIsBloat(uint32_t stage) {
    // The assert reports the wrong stage; the returned value lets the caller turn the step down
    // when execution goes on.
    ASSERT_TEXT(stage == MAP_STAGE_BLOAT, "No valid case for switch variable 'stage'");
    return stage == MAP_STAGE_BLOAT;
}

// ---- Header ----
static int HeaderImport(uint32_t, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                        const wchar_t*, MapProgress*, MapObject*) {
    // The header is two 32-bit numbers, a magic and a version, and leaves nothing on the map. More
    // than 8 bytes are accepted and the rest is not read.
    if (bytes < 8 || !data)
        return 0;
    const uint8_t* p = (const uint8_t*)data;
    // Put together from single bytes, lowest first, so the data needs no alignment: 01 00 00 00
    // reads as 1. Each byte is widened before the shift, since a top byte of 0x80 or more would
    // not fit a signed int.
    uint32_t magic = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    uint32_t version = (uint32_t)p[4] | ((uint32_t)p[5] << 8) | ((uint32_t)p[6] << 16) | ((uint32_t)p[7] << 24);
    // A wrong magic is refused without a log line, while a wrong version is reported with both
    // numbers.
    if (magic != MAP_HEADER_MAGIC)
        return 0;
    if (version != MAP_HEADER_VERSION) {
        LogMsg(LOG_WARNING, "Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
        return 0;
    }
    return 1;
}

// ---- Map parameters ----
static void ParamsCreate(float w, float h, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    // Many later steps read map->params, its rectangle above all, so the parameters have to be
    // filled in before those steps run.
    MapParamsFromDims(w, h, &map->params);
    ModelTexSetVariant(1);
}

static int ParamsImport(uint32_t, const wchar_t* filename, uint32_t, MapParam, uint32_t bytes, const void* data,
                        const wchar_t*, MapProgress*, MapObject* map) {
    if (!MapParamsParse(bytes, data, filename, &map->params))
        return 0;
    // Maps below level 3 switch to variant 0. For the others the setting is left as it is, not set
    // to 1.
    if (MapParamsLevel(map->params) < 3)
        ModelTexSetVariant(0);
    return 1;
}

// The result goes into the expansion state, where the terrain, props, path, sight and zones steps
// read the rectangle and, in part, the flags. Nothing is written to the output.
static int ParamsBloat(uint32_t, uint32_t, uint32_t bytes, const void* data, const wchar_t*, MapBloatState* state,
                       MapProgress*, TArray<uint8_t>*) {
    return MapParamsParse(bytes, data, L"FILT", &state->params);
}

// ---- Mission start points ----
static void MissionCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    // The mission is held by value inside the map, so it is not counted and the table has no
    // destroy step for it.
    MapMissionDefaults(&map->mission);
}

static int MissionImport(uint32_t, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                         const wchar_t*, MapProgress*, MapObject* map) {
    return MapMissionParse(bytes, data, &map->mission);
}

// ---- Locations ----
static void LocationsCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    // A create step fills in a default component; the pointer must still be null, or the old
    // object would be lost.
    ASSERT_TEXT(!map->locations, "!map->locations");
    map->locations = ComponentNew<MapLocations>();
}

static int LocationsImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t*, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->locations, "!map->locations");
    if (!StageIsBloat(stage))
        return 0;
    // Parsed into an object of its own and attached only when the data is good. On failure the
    // map's pointer stays null and the count is back where it was.
    MapLocations* locations = ComponentNew<MapLocations>();
    if (!MapLocationsParse(bytes, data, locations)) {
        ComponentDelete(locations);
        return 0;
    }
    map->locations = locations;
    return 1;
}

static void LocationsDestroy(uint32_t stage, MapObject* map) {
    // No null test is needed, as ComponentDelete accepts an empty pointer.
    if (StageIsBloat(stage))
        ComponentDelete(map->locations);
}

static int LocationsBloat(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const wchar_t*,
                          MapBloatState*, MapProgress*, TArray<uint8_t>* dest) {
    // Only the stripped layout differs; other stages are copied.
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    return MapLocationsBloat(bytes, data, dest);
}

// ---- Sound ----
static void SoundCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->sound, "!map->sound");
    // None of the three sound steps changes the live count in its own code, unlike those for water
    // or shore, so a change to one must keep them in agreement.
    map->sound = MapSoundCreate();
}

static int SoundImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                       const wchar_t* names, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->sound, "!map->sound");
    if (!StageIsBloat(stage))
        return 0;
    // A null result both marks the failure and leaves the map without sound, so nothing has to be
    // undone.
    map->sound = MapSoundImport(bytes, data, names);
    return map->sound != nullptr;
}

static void SoundDestroy(uint32_t, MapObject* map) {
    // Called without a test, so MapSoundDestroy has to accept null. The stage is not looked at
    // either.
    MapSoundDestroy(map->sound);
    map->sound = nullptr;
}

// ---- Water ----
static void WaterCreateStep(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    // Overwriting an existing pointer would leak the old water and leave the count one too high,
    // so the step stops instead.
    if (NEVER(map->water))
        return;
    map->water = MapWaterCreate();
    IMapComponentCounted(1);
}

static int WaterImportStep(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t* names, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->water))
        return 0;
    // Without data the size is passed as 0, so the import cannot be told of bytes that are not
    // there.
    map->water = MapWaterImport(data ? bytes : 0, data, names);
    if (!map->water)
        return 0;
    // Counted only once the import has succeeded; a failed one leaves the pointer null, and the
    // destroy step then takes nothing off.
    IMapComponentCounted(1);
    return 1;
}

static void WaterDestroyStep(uint32_t, MapObject* map) {
    if (!map->water)
        return;
    MapWaterDestroy(map->water);
    map->water = nullptr;
    IMapComponentCounted(-1);
}

// ---- Shore ----
static void ShoreCreateStep(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->shore))
        return;
    // Uses the rectangle at this moment, so the map parameters must already be in place.
    map->shore = ShoreCreate(map->params.rect);
    IMapComponentCounted(1);
}

static int ShoreImportStep(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t* names, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->shore))
        return 0;
    map->shore = ShoreImport(map->params.rect, data ? bytes : 0, data, names);
    if (!map->shore)
        return 0;
    IMapComponentCounted(1);
    return 1;
}

static void ShoreDestroyStep(uint32_t, MapObject* map) {
    if (!map->shore)
        return;
    ShoreDestroy(map->shore);
    // Cleared after the destroy, so a repeated call returns at the test above and does not lower
    // the count again.
    map->shore = nullptr;
    IMapComponentCounted(-1);
}

// ---- Collision ----
static void CollisionCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->collision, "!map->collision");
    map->collision = ComponentNew<MapCollision>();
}

// A loaded map has no use for the polygons: only the path bloat reads them.
static int CollisionImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t, const void*,
                           const wchar_t*, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->collision, "!map->collision");
    if (!StageIsBloat(stage))
        return 0;
    // The map receives an empty object and the step succeeds whatever the chunk holds, as the size
    // and data are not looked at.
    map->collision = ComponentNew<MapCollision>();
    return 1;
}

static void CollisionDestroy(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->collision)
        return;
    // The contents are released first, then the object that holds them; the other way round the
    // polygons could no longer be reached.
    MapCollisionFree(map->collision);
    ComponentDelete(map->collision);
}

static int CollisionBloat(uint32_t, uint32_t mapType, uint32_t bytes, const void* data, const wchar_t*,
                          MapBloatState* state, MapProgress*, TArray<uint8_t>*) {
    ASSERT_TEXT(mapType != MAP_TYPE_EDIT && mapType != MAP_TYPE_SERVER, "Cannot bloat server collision data");
    // Edit and server map types are refused here too, so the step still fails cleanly when the
    // assert does not stop the program.
    if (mapType == MAP_TYPE_EDIT || mapType == MAP_TYPE_SERVER)
        return 0;
    ASSERT_TEXT(!state->collision, "!state->collision");
    MapCollision* collision = ComponentNew<MapCollision>();
    if (!MapCollisionParse(bytes, data, collision)) {
        ComponentDelete(collision);
        return 0;
    }
    // The polygons are kept in the expansion state and belong to it from here on; the output array
    // is not touched.
    state->collision = collision;
    return 1;
}

// ---- Cube map ----
static void CubeMapCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->cubeMap, "!map->cubeMap");
    map->cubeMap = ComponentNew<MapCubeMap>();
}

static int CubeMapImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                         const wchar_t*, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->cubeMap, "!map->cubeMap");
    if (!StageIsBloat(stage))
        return 0;
    // All records are parsed before anything is made, so bad data returns with no component and no
    // samples to clean up.
    TArray<MapCubeSampleRecord> records;
    if (!MapCubeMapParse(bytes, data, &records))
        return 0;
    map->cubeMap = ComponentNew<MapCubeMap>();
    // The number of samples is known by now, so the space is asked for once before the adds.
    map->cubeMap->samples.SetAlloc(records.Count(), 0);
    for (const MapCubeSampleRecord& record : records)
        MapCubeMapAdd(map->cubeMap, record);
    return 1;
}

static void CubeMapDestroy(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->cubeMap)
        return;
    // MapCubeMapFree needs the object alive, so it comes before the delete.
    MapCubeMapFree(map->cubeMap);
    ComponentDelete(map->cubeMap);
}

// ---- Lights ----
static void LightCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->light, "!map->light");
    map->light = ComponentNew<MapLight>();
}

static int LightImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                       const wchar_t*, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->light, "!map->light");
    if (!StageIsBloat(stage))
        return 0;
    TArray<MapLightRecord> records;
    if (!MapLightParse(bytes, data, &records))
        return 0;
    // Made only after the whole chunk has parsed. A chunk with no records still gives a component,
    // just one without lights.
    map->light = ComponentNew<MapLight>();
    for (const MapLightRecord& record : records)
        MapLightAdd(map->light, record);
    return 1;
}

static void LightDestroy(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->light)
        return;
    MapLightFree(map->light);
    ComponentDelete(map->light);
}

// ---- Visibility data ----
static void VisDataCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject*) {}

// The create step for this kind does nothing, so the pointer is null on a map without the chunk,
// and code that reads the visibility data must allow for that.
static int VisDataImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                         const wchar_t*, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->visData, "!map->visData");
    if (!StageIsBloat(stage))
        return 0;
    MapVisData* visData = ComponentNew<MapVisData>();
    if (!MapVisDataParse(bytes, data, map->params.rect, visData)) {
        ComponentDelete(visData);
        return 0;
    }
    map->visData = visData;
    // Set only after the parse has accepted the data, so a refused chunk leaves the earlier offset
    // in force.
    MapVisSetTopOffset(visData->gridHeight);
    return 1;
}

static void VisDataDestroy(uint32_t stage, MapObject* map) {
    if (StageIsBloat(stage))
        ComponentDelete(map->visData);
}

// ---- Occluders ----
static void OccludersCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->occluders, "!map->occluders");
    map->occluders = ComponentNew<Occluders>();
}

static int OccludersImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t*, MapProgress*, MapObject* map) {
    ASSERT_TEXT(!map->occluders, "!map->occluders");
    if (!StageIsBloat(stage))
        return 0;
    Occluders* occluders = ComponentNew<Occluders>();
    if (!OccludersParse(bytes, data, occluders)) {
        // The parse may fail part way, with some contents already in place, so these are released
        // before the object itself.
        OccludersFree(occluders);
        ComponentDelete(occluders);
        return 0;
    }
    map->occluders = occluders;
    return 1;
}

static void OccludersDestroy(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->occluders)
        return;
    OccludersFree(map->occluders);
    ComponentDelete(map->occluders);
}

// ---- Terrain ----
static void TerrainCreateStep(float, float, uint32_t mapType, uint32_t, MapProgress*, MapObject* map) {
    // A map that already has a terrain, or one of the server type, gets none here. For a server
    // map the pointer stays null, which is why users of the terrain test it.
    if (NEVER(map->terrain) || !ALWAYS_TEXT(mapType != MAP_TYPE_SERVER, "Client cannot create server maps"))
        return;
    // The parameters allow larger maps than a created terrain holds: such a
    // map gets the largest terrain, anchored at its top-left corner.
    MapRect rect = map->params.rect;
    const float limit = (float)(TERRAIN_MAX_DIM * XY_DIST);
    if (rect.x1 - rect.x0 > limit || rect.y1 - rect.y0 > limit) {
        LogMsg(LOG_WARNING, "Terrain: map rectangle larger than a created terrain");
        // The left edge and the larger y stay put and the opposite edges move in, each axis on its
        // own. With a limit of 100, x from 0 to 150 and y from 0 to 120 become x from 0 to 100 and
        // y from 20 to 120.
        rect.x1 = rect.x1 - rect.x0 > limit ? rect.x0 + limit : rect.x1;
        rect.y0 = rect.y1 - rect.y0 > limit ? rect.y1 - limit : rect.y0;
    }
    map->terrain = TerrainCreate(rect, map->params.flags);
    IMapComponentCounted(1);
    // Terrain and zones may arrive in either order: the zones are told here if they exist already,
    // and ZonesImportStep makes the link in the other case.
    if (map->zones)
        ZonesSetTerrain(map->zones, map->terrain);
}

static int TerrainImportStep(uint32_t stage, const wchar_t*, uint32_t mapType, MapParam, uint32_t bytes,
                             const void* data, const wchar_t* names, MapProgress* progress, MapObject* map) {
    ASSERT_TEXT(!map->terrain, "!map->terrain");
    // The pointer is tested again beside the assert, so an existing terrain is not overwritten
    // when execution goes on.
    if (!StageIsBloat(stage) || map->terrain ||
        !ALWAYS_TEXT(mapType != MAP_TYPE_SERVER, "Clients cannot create server maps"))
        return 0;
    // A dependency list without its data chunk: nothing to import.
    if (!bytes || !data) {
        LogMsg(LOG_WARNING, "Terrain: Failed to import data.");
        return 0;
    }
    map->terrain = TerrainImport(map->params.rect, map->params.flags, bytes, data, names, progress);
    if (!map->terrain)
        return 0;
    IMapComponentCounted(1);
    if (map->zones)
        ZonesSetTerrain(map->zones, map->terrain);
    return 1;
}

static void TerrainDestroyStep(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->terrain)
        return;
    TerrainDestroy(map->terrain);
    map->terrain = nullptr;
    IMapComponentCounted(-1);
}

// Expands the stripped chunk, then imports the result so that later kinds'
// expansion can read the terrain; each half takes half of the kind's cost.
static int TerrainBloatStep(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const wchar_t* names,
                            MapBloatState* state, MapProgress* progress, TArray<uint8_t>* dest) {
    // Success with nothing written means that this stage's chunk is used as it stands.
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (!bytes || !data) {
        LogMsg(LOG_WARNING, "Terrain: Failed to import data.");
        return 0;
    }
    MapProgressPush(progress, 0.5f);
    const int ok = TerrainBloat(state->params.rect, bytes, data, progress, dest);
    if (!ok)
        return 0;
    MapProgressPop(progress);
    MapProgressPush(progress, 0.5f);
    if (NEVER(state->terrain))
        return 0;
    // The whole output array is read as the new chunk, from its first byte, so it has to be empty
    // when this step starts.
    state->terrain = TerrainImport(state->params.rect, state->params.flags, dest->Count(), dest->Ptr(), names,
                                   progress);
    if (!state->terrain)
        return 0;
    IMapComponentCounted(1);
    // The same link as on a loaded map, made here between the two components of the expansion
    // state.
    if (state->zones)
        ZonesSetTerrain(state->zones, state->terrain);
    MapProgressPop(progress);
    return 1;
}

// ---- Props ----
static void PropsCreateStep(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->props))
        return;
    map->props = PropsCreate(map->params.rect);
    IMapComponentCounted(1);
}

static int PropsImportStep(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t* names, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->props))
        return 0;
    // A dependency list without its data chunk: nothing to import.
    if (!bytes || !data) {
        LogMsg(LOG_WARNING, "Props: no data");
        return 0;
    }
    // The last argument leaves out the collision arrays; PropsBloatStep passes true because later
    // expansion steps need them.
    map->props = PropsImport(map->params.rect, bytes, data, names, false);
    if (!map->props)
        return 0;
    IMapComponentCounted(1);
    return 1;
}

static void PropsDestroyStep(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->props)
        return;
    PropsDestroy(map->props);
    map->props = nullptr;
    IMapComponentCounted(-1);
}

// Expands the stripped chunk, then imports the result with its collision
// arrays, which the path and sight expansion read.
static int PropsBloatStep(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const wchar_t* names,
                          MapBloatState* state, MapProgress* progress, TArray<uint8_t>* dest) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    if (!bytes || !data) {
        LogMsg(LOG_WARNING, "Props: no data");
        return 0;
    }
    // The test for existing props comes first, so in that case nothing is added to the output.
    if (NEVER(state->props) || !PropsBloat(bytes, data, names, progress, dest))
        return 0;
    // Reads the output array from its start, so as with the terrain it must hold only this chunk.
    state->props = PropsImport(state->params.rect, dest->Count(), dest->Ptr(), names, true);
    if (!state->props)
        return 0;
    IMapComponentCounted(1);
    return 1;
}

// ---- Path data ----
// A map without path data still has a path component, with no planes.
static void PathCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->path))
        return;
    IMapComponentCounted(1);
    map->path = PathCreateFromStartPoints(map->params.rect, 0, nullptr);
}

static int PathChunkImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t*, MapProgress* progress, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->path))
        return 0;
    // Kept in a local until it is known to be good, so the map never points at a failed import.
    PathState* path = PathImport(map->params.rect, bytes, data, progress);
    if (!path)
        return 0;
    IMapComponentCounted(1);
    map->path = path;
    return 1;
}

// Rebuilds the planes from the terrain and props expanded before it, with
// the zones' objects as obstacle circles.
static int PathBloatStep(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const wchar_t*,
                         MapBloatState* state, MapProgress* progress, TArray<uint8_t>* dest) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    // Needs the state that the terrain, props and zones steps leave behind, so it must run after
    // them. Unlike those steps it adds no component to the state: its result is only the bytes in
    // the output.
    return PathExpand(state->params.rect, state->params.flags, data ? bytes : 0, data, state->terrain, state->props,
                      state->zones, progress, dest);
}

static void PathChunkDestroy(uint32_t, MapObject* map) {
    // A map whose path import failed has a null pointer here, and the count must not drop for it.
    if (!map->path)
        return;
    PathDestroy(map->path);
    map->path = nullptr;
    IMapComponentCounted(-1);
}

// ---- Environment ----
// A map without the chunk gets the built-in settings.
static void EnvironmentCreate(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->environment))
        return;
    // Is handed the water as it stands now, so the water must be made first if the environment is
    // to know of it.
    map->environment = EnvCreate(map->params.rect, map->water);
    IMapComponentCounted(1);
}

static int EnvironmentImport(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                             const wchar_t* names, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->environment))
        return 0;
    map->environment = EnvImport(map->params.rect, bytes, data, names, map->terrain, map->water);
    if (!map->environment)
        return 0;
    IMapComponentCounted(1);
    // ZonesImportStep links only the terrain, so the zones must exist by this point to be told of
    // the environment.
    if (map->zones)
        ZonesSetEnvironment(map->zones, map->environment);
    return 1;
}

static void EnvironmentDestroy(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->environment)
        return;
    EnvDestroy(map->environment);
    map->environment = nullptr;
    IMapComponentCounted(-1);
}

// ---- Sight ----
// A map without the chunk gets a sight object that never blocks.
static void SightCreateStep(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->sight))
        return;
    // Two rectangles are asked for, and both the created and the imported sight data get the map's
    // own for each.
    map->sight = SightCreate(map->params.rect, map->params.rect);
    IMapComponentCounted(1);
}

static int SightImportStep(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t*, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->sight))
        return 0;
    map->sight = SightImport(map->params.rect, map->params.rect, bytes, data);
    if (!map->sight)
        return 0;
    IMapComponentCounted(1);
    return 1;
}

static void SightDestroyStep(uint32_t, MapObject* map) {
    if (!map->sight)
        return;
    SightDestroy(map->sight);
    map->sight = nullptr;
    IMapComponentCounted(-1);
}

// The tree holds the props' solids and those of the zones' objects of
// levels 1 to 4 that have a size.
static int SightBloatStep(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const wchar_t*,
                          MapBloatState* state, MapProgress* progress, TArray<uint8_t>* dest) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    // Stays empty when no zones were expanded; the tree is then built from the props alone.
    TArray<ZonePlacement> placements;
    if (state->zones)
        ZonesGetPlacements(state->zones, 1, 1, &placements);
    // Reads the props and zones of the expansion state, so their steps have to come first. The
    // placements are needed only during this call, as the local array goes away with it.
    return SightExpand(state->params.rect, bytes, data, state->props, placements.Ptr(), placements.Count(), progress,
                       dest);
}

// ---- Zones ----
static void ZonesCreateStep(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->zones))
        return;
    map->zones = ZonesCreate(map->params.rect, map->params.flags);
    IMapComponentCounted(1);
}

static int ZonesImportStep(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                           const wchar_t* names, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->zones))
        return 0;
    // A missing data pointer becomes a size of 0, and whether that makes valid zones is left to
    // ZonesImport.
    map->zones = ZonesImport(map->params.rect, map->params.flags, data ? bytes : 0, data, names);
    if (!map->zones)
        return 0;
    IMapComponentCounted(1);
    // The other half of the link in the terrain steps: whichever of the two is imported second
    // connects them.
    if (map->terrain)
        ZonesSetTerrain(map->zones, map->terrain);
    return 1;
}

static void ZonesDestroyStep(uint32_t stage, MapObject* map) {
    if (!StageIsBloat(stage) || !map->zones)
        return;
    ZonesDestroy(map->zones);
    map->zones = nullptr;
    IMapComponentCounted(-1);
}

// Expands the stripped chunk, then imports the result, whose placements
// the sight expansion reads.
static int ZonesBloatStep(uint32_t stage, uint32_t, uint32_t bytes, const void* data, const wchar_t* names,
                          MapBloatState* state, MapProgress*, TArray<uint8_t>* dest) {
    if (stage != MAP_STAGE_BLOAT)
        return 1;
    // The output may already hold bytes, so the place where this chunk begins is noted. With 100
    // bytes there before and 40 added, the import reads 40 bytes from offset 100.
    const uint32_t start = dest->Count();
    // Zones left from an earlier run stop the step before anything is appended to the output.
    if (NEVER(state->zones) || !ZonesBloat(state->params.rect, state->params.flags, data ? bytes : 0, data, dest))
        return 0;
    // The pointer is taken only after the expansion, because appending may move the array's
    // storage.
    state->zones = ZonesImport(state->params.rect, state->params.flags, dest->Count() - start, dest->Ptr() + start,
                               names);
    if (!state->zones)
        return 0;
    IMapComponentCounted(1);
    if (state->terrain)
        ZonesSetTerrain(state->zones, state->terrain);
    return 1;
}

// ---- The outside path library's mesh ----
// Every map gets a binding; a chunk without a mesh (or a program without
// the library) leaves it empty and the own path map answers.
static void PathExtCreateStep(float, float, uint32_t, uint32_t, MapProgress*, MapObject* map) {
    if (NEVER(map->pathEngine))
        return;
    // The binding starts without a mesh, so queries that test PathExtIsLoaded go on to the own
    // path data.
    map->pathEngine = PathExtCreate();
    IMapComponentCounted(1);
}

static int PathExtImportStep(uint32_t stage, const wchar_t*, uint32_t, MapParam, uint32_t bytes, const void* data,
                             const wchar_t*, MapProgress*, MapObject* map) {
    if (!StageIsBloat(stage) || NEVER(map->pathEngine))
        return 0;
    // Null here is a real failure and fails the step; an empty binding is not null and counts as a
    // success.
    map->pathEngine = PathExtLoad(bytes, data);
    if (!map->pathEngine)
        return 0;
    IMapComponentCounted(1);
    return 1;
}

static void PathExtDestroyStep(uint32_t, MapObject* map) {
    // Removed at any stage, as the path, sight, water and shore components are, since the stage is
    // not looked at.
    if (!map->pathEngine)
        return;
    PathExtDestroy(map->pathEngine);
    map->pathEngine = nullptr;
    IMapComponentCounted(-1);
}

// One row for each chunk kind, in the order of the kind numbers, so rows must not be moved or left
// out. The columns are create, destroy, import, bloat and the name. A null entry means the kind
// has no such step: the mission and the parameters need no destroy because they live inside the
// map, and the header only checks its chunk.
const MapChunkInfo s_chunkInfo[MAP_KINDS] = {
    {nullptr, nullptr, HeaderImport, nullptr, L"Header"},
    {nullptr, nullptr, nullptr, nullptr, L"Editor (old)"},
    {TerrainCreateStep, TerrainDestroyStep, TerrainImportStep, TerrainBloatStep, L"Terrain"},
    {ZonesCreateStep, ZonesDestroyStep, ZonesImportStep, ZonesBloatStep, L"Zones"},
    {PropsCreateStep, PropsDestroyStep, PropsImportStep, PropsBloatStep, L"Props"},
    {nullptr, nullptr, nullptr, nullptr, L"Obsolete (1)"},
    {WaterCreateStep, WaterDestroyStep, WaterImportStep, nullptr, L"Water"},
    {MissionCreate, nullptr, MissionImport, nullptr, L"Mission"},
    {PathCreate, PathChunkDestroy, PathChunkImport, PathBloatStep, L"Path"},
    {EnvironmentCreate, EnvironmentDestroy, EnvironmentImport, nullptr, L"Environment"},
    {LocationsCreate, LocationsDestroy, LocationsImport, LocationsBloat, L"Locations"},
    {nullptr, nullptr, nullptr, nullptr, L"Obsolete (2)"},
    {ParamsCreate, nullptr, ParamsImport, ParamsBloat, L"Map Parameters"},
    {nullptr, nullptr, nullptr, nullptr, L"Editor"},
    {CollisionCreate, CollisionDestroy, CollisionImport, CollisionBloat, L"Collision"},
    {LightCreate, LightDestroy, LightImport, nullptr, L"Light"},
    {ShoreCreateStep, ShoreDestroyStep, ShoreImportStep, nullptr, L"Shore"},
    {SightCreateStep, SightDestroyStep, SightImportStep, SightBloatStep, L"Sight"},
    {SoundCreate, SoundDestroy, SoundImport, nullptr, L"Sound"},
    {CubeMapCreate, CubeMapDestroy, CubeMapImport, nullptr, L"CubeMap"},
    {VisDataCreate, VisDataDestroy, VisDataImport, nullptr, L"VisData"},
    {OccludersCreate, OccludersDestroy, OccludersImport, nullptr, L"Occluders"},
    {PathExtCreateStep, PathExtDestroyStep, PathExtImportStep, nullptr, L"PathEngine"},
};

// The texture variant is one setting shared by the whole program, and the parameter steps change
// it while a map loads. This sets it again from the given map's own parameters.
void IMapSelectVariant(const MapObject* map) { ModelTexSetVariant(MapParamsVariant(map->params)); }
