// The map object and the per-kind steps behind the chunk table.
#pragma once

#include "engine/gr/grmodelops.h"
#include "engine/map/collision/mapcollision.h"
#include "engine/map/cubemap/mapcubemap.h"
#include "engine/map/locations/maplocations.h"
#include "engine/map/map.h"
#include "engine/map/maplight.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapvis.h"
#include "engine/map/mapvisdata.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/zones/zones.h"

struct Environment;
struct MapPathExt;
struct Props;
struct MapSound;
struct MapWater;
struct Shore;
struct Sight;
struct Terrain;
struct PathState;

// Components of kinds this program does not build yet stay null.
struct MapObject {
    uint32_t         type = 0;
    MapParams        params = {};
    MapLocations*    locations = nullptr;
    MapMission       mission;
    PathState*       path = nullptr;
    MapPathExt*      pathEngine = nullptr;
    Props*           props = nullptr;
    Sight*           sight = nullptr;
    Terrain*         terrain = nullptr;
    MapCollision*    collision = nullptr;
    uint32_t         missionId = 0;
    uint32_t         frameCounter = 0;
    float            viewEye[3] = {};
    float            viewTarget[3] = {};
    float            viewUp[3] = {};
    uint32_t         cinematic = 0;
    uint32_t         viewFlags = 0;
    MapCubeMap*      cubeMap = nullptr;
    uint32_t         debugOverlay = 0;
    Environment*     environment = nullptr;
    MapLight*        light = nullptr;
    uint32_t         drawFlags = ~0u;
    TArray<HGrModel> renderModels{64};
    Occluders*       occluders = nullptr;
    Shore*           shore = nullptr;
    MapSound*        sound = nullptr;
    MapVisData*      visData = nullptr;
    MapWater*        water = nullptr;
    Zones*           zones = nullptr;
    MapOverlaySet    overlays;
};

// What one MapDataBloat run hands from earlier kinds to later ones.
struct MapBloatState {
    MapParams     params;
    MapCollision* collision;
    Terrain*      terrain;
    Props*        props;  // imported from the expansion with its collision arrays
    Zones*        zones;  // imported from the expansion: the placements of path and sight
};

typedef void (*MapCreateProc)(float width, float height, uint32_t mapType, uint32_t stage, MapProgress* progress,
                              MapObject* map);
typedef void (*MapDestroyProc)(uint32_t stage, MapObject* map);
typedef int (*MapImportProc)(uint32_t stage, const wchar_t* filename, uint32_t mapType, MapParam param,
                             uint32_t bytes, const void* data, const wchar_t* names, MapProgress* progress,
                             MapObject* map);
// Success with nothing written copies the source bytes unchanged.
typedef int (*MapBloatProc)(uint32_t stage, uint32_t mapType, uint32_t bytes, const void* data,
                            const wchar_t* names, MapBloatState* state, MapProgress* progress,
                            TArray<uint8_t>* dest);

struct MapChunkInfo {
    MapCreateProc  create;
    MapDestroyProc destroy;
    MapImportProc  load;
    MapBloatProc   bloat;
    const wchar_t* name;
};

extern const MapChunkInfo s_chunkInfo[MAP_KINDS];

// Test seam: told of every create, import, bloat and destroy the loader
// makes, in order ("create", "import", "bloat", "destroy").
typedef void (*IMapStepTraceProc)(uint32_t kind, const char* step);
void IMapSetStepTrace(IMapStepTraceProc proc);
// Components alive in this process (every kind's create and import make
// one, its destroy frees it).
int32_t IMapGetLiveComponents();
void    IMapComponentCounted(int32_t delta);

MapObject* IMapObjectCreate(uint32_t mapType);
void       IMapObjectFree(MapObject* map);
void       IMapSelectVariant(const MapObject* map);
// Whether the loaded map's outside path library holds a mesh (then it
// answers the altitude, path and walk queries).
bool       PathExtIsLoaded();

// The prop and its collision layer (from 0) that carry a raised plane;
// false for the ground or a plane the path data does not know.
bool IMapPlaneProp(const MapObject* map, uint32_t plane, int32_t* prop, int32_t* layer);

// The name as log lines give it: "%#08x" of the archive file id it encodes,
// else the name itself (cut to fit).
void IMapNameForLog(const wchar_t* filename, wchar_t* out, uint32_t chars);
