// The zones component's records: definitions and model tables, the zone set
// (polygons, coverage rasters, BSP trees, the partition), the zone map (the
// five level windows around the camera with their props) and the table of
// model and terrain calls, which the tests replace.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/random.h"
#include "engine/map/zones/zones.h"
#include "engine/model/mdlapi.h"

#include <stdint.h>

namespace IZones {
struct ClusterInstance;
}

// ---- Calls outside the component ----
struct IZonesOps {
    HModel (*create)(const wchar_t* name, const float position[3], uint32_t flags);
    void (*close)(HModel model);
    void (*setGrParam)(HModel model, uint32_t value);
    void (*setPosition)(HModel model, const float position[3], const float forward[3], const float up[3]);
    void (*setScale)(HModel model, float scale);
    void (*setVisibleDistance)(HModel model, float distance);
    void (*setAlpha)(HModel model, uint32_t alpha);
    // flags 0: the normal view, 2: the reflection.
    void (*animate)(HModel model, float seconds, TArray<HGrModel>* list, uint32_t flags);
    bool (*intersectRay)(HGrModel model, const float start[3], const float direction[3], float* dist);
    // Collision shapes (kind, two values) of a model file; false when it has
    // none.  *fileFlags gets the flag word of the listing.
    bool (*readShapes)(const wchar_t* name, TArray<float>* shapes, uint32_t* fileFlags);
    // Whether the point lies in full darkness on the terrain's light map.
    bool (*isDark)(Terrain* terrain, float x, float y);
    // The instanced model of a cluster's ground cover (null: none drawn).
    HGrModel (*buildCluster)(const IZones::ClusterInstance* instances, uint32_t count, const float textureOrigin[2]);
    void (*closeCluster)(HGrModel model);
    void (*setClusterAlpha)(HGrModel model, uint32_t alpha);
};
extern const IZonesOps* g_zonesOps;
const IZonesOps* IZonesSetOps(const IZonesOps* ops);
extern const IZonesOps g_zonesNullOps;  // no models, no collision data, never dark

namespace IZones {

constexpr uint32_t SLOTS_PER_CHUNK = 5;
constexpr uint32_t ZONE_MAX_VERTICES = 100;
constexpr uint32_t ZONE_MAX_DEF_ID = 0xFFFF;     // ids of map data: a bound for the registry's array
constexpr uint32_t ZONE_SIGNATURE = 0x59220320;
constexpr uint32_t ZONE_VERSION = 10;
constexpr float    ZONE_RASTER_CELL = 192.0f;
constexpr float    ZONE_TWO_PI = 6.2831855f;

enum : uint32_t {
    ZONE_MODEL_NO_HEIGHT_TEST = 0x1,
    ZONE_MODEL_NO_PLACEMENT   = 0x2,
    ZONE_MODEL_ALIGN_NORMAL   = 0x4,
    ZONE_MODEL_CLIFF          = 0x8,
    ZONE_MODEL_FLAT           = 0x10,
    ZONE_MODEL_ALIGN_PARTIAL  = 0x20,
    ZONE_MODEL_FLOAT          = 0x40,
    ZONE_MODEL_UNDERWATER     = 0x80,
    ZONE_MODEL_DEEP           = 0x100,
    ZONE_MODEL_ON_BLOCKED     = 0x200,
    ZONE_MODEL_MARKED_ONLY    = 0x400,
    ZONE_MODEL_SCALE_DOWN     = 0x800,
};

// Level geometry at detail level D.
uint32_t LevelChunkSize(uint32_t level);
int32_t  LevelViewDistance(uint32_t level, uint32_t detail);
uint32_t LevelHalfWindow(uint32_t level, uint32_t detail);
float    LevelCutoff(uint32_t level, uint32_t detail);

// ---- Definitions and models ----
struct ZoneModel {
    wchar_t* name;
    float    radius, height, fade;
    uint32_t noFade;
};

struct GroundCoverModel {
    wchar_t* name;
    uint32_t index;
    uint32_t width, height;
};

struct ZoneLayer {
    uint32_t    level;
    uint32_t    fadeClass;
    float       fadeDistance;
    float       radius, clearance, density, scale;
    uint32_t    pattern;
    uint32_t    modelCount;
    uint32_t    firstModel;  // into the definition's per-model arrays
    struct ZoneDef* def;
};

struct ZoneDef {
    uint32_t                id;
    uint32_t                refCount;
    TArray<ZoneLayer>       layers;
    TArray<float>           cumulative;
    TArray<uint32_t>        flags;
    TArray<wchar_t>         namesBlock;
    TArray<uint32_t>        nameOffsets;
    TArray<ZoneModel*>      models;     // null until first used
    TArray<float>           modelFade;  // 0 until first used
    const wchar_t* Name(uint32_t model) const { return namesBlock.Ptr() + nameOffsets[model]; }
};

struct ZoneDefArrays {
    uint32_t        layerCount;
    const uint32_t* fadeClass;
    const float*    radius;
    const float*    clearance;
    const float*    density;
    const float*    scale;
    const uint8_t*  pattern;
    const uint32_t* modelCounts;
    const float*    cumulative;
    const uint32_t* modelFlags;
    const wchar_t* const* names;  // one per model
};

class CZoneDefs {
public:
    ~CZoneDefs();
    TArray<ZoneDef*> m_defArray;
    TArray<uint32_t> m_freeIds{64};
    uint32_t         m_detail = 1;
};

ZoneDef* ZoneDefCreate(CZoneDefs* defs, uint32_t id, const ZoneDefArrays& arrays);
ZoneDef* ZoneDefAddRef(CZoneDefs* defs, ZoneDef* def);
void     ZoneDefRelease(CZoneDefs* defs, ZoneDef* def);
void     ZoneDefPurge(CZoneDefs* defs);
void     ZoneDefCollectGroundCover(CZoneDefs* defs, bool referencedOnly, TArray<const wchar_t*>* names);

class CZoneModels {
public:
    ~CZoneModels();
    TArray<ZoneModel*>        m_models;
    TArray<GroundCoverModel*> m_groundCover;
    TArray<float>             m_shapes{3};
};

ZoneModel*        ZoneModelGet(CZoneModels* models, const wchar_t* name);
void              GroundCoverTableSet(CZoneModels* models, uint32_t count, const wchar_t* const* names,
                                      const uint32_t (*sizes)[2]);
GroundCoverModel* GroundCoverFind(CZoneModels* models, const wchar_t* name);
void              GroundCoverGetSizes(CZoneModels* models, uint32_t count, const wchar_t* const* names,
                                      uint32_t (*sizes)[2]);
// Size class k (0..16): 8 << ceil(k / 2) wide, 8 << floor(k / 2) high.
inline uint32_t GroundCoverClassWidth(uint32_t k) { return 8u << ((k + 1) / 2); }
inline uint32_t GroundCoverClassHeight(uint32_t k) { return 8u << (k / 2); }
// Places t textures of the given sizes in one atlas; returns its size (0 x 0
// for none).  Over budget: every place is (0, 0) and the atlas 2048 x 2048.
void GroundCoverPackAtlas(uint32_t count, const uint32_t (*sizes)[2], uint32_t (*places)[2], uint32_t* width,
                          uint32_t* height);

// ---- Zone set ----
struct BspNode {
    float   x, y, dx, dy;
    int32_t inside, outside;
};

struct Zone {
    uint32_t       rasterOffset;
    int32_t        x0, y0, x1, y1;
    int32_t        bspRoot;  // -1: none
    ZoneDef*       def;
    uint32_t       seed;
    float          altitude;
    uint32_t       vertexCount;
    uint32_t       firstVertex;
    uint32_t       queryStamp;
};

struct ZoneCandidate {
    Zone*      zone;
    ZoneLayer* layer;
    uint32_t   coverage;
};

struct PlacementChunkKey {
    uint32_t level;
    int32_t  x, y;
};

class CZoneSet {
public:
    CZoneSet(const MapRect& rect, bool full);
    ~CZoneSet();
    MapRect                 m_rect;
    TArray<uint8_t>         m_raster{16384};
    TArray<BspNode>         m_nodes{16384};
    Environment*            m_environment = nullptr;
    // Zones by the 1536-unit cells their bounding boxes meet, row by row
    // from the map's top (only with full initialisation).
    bool                    m_hasPartition = false;
    TArray<TArray<Zone*>>   m_grid;
    uint32_t                m_gridColumns = 0, m_gridRows = 0;
    float                   m_gridCell = 1536.0f;
    TArray<int32_t>         m_discStack{64};
    TArray<ZoneCandidate>   m_reusableLayerArray{21};
    TArray<Zone*>           m_reusableZoneArray{64};
    Terrain*                m_terrain = nullptr;
    TArray<float>           m_vertices{16384};
    TArray<Zone*>           m_zones{64};
    uint32_t                m_queryStamp = 0;
    // Export mode (ZonesGetPlacements).
    TArray<ZonePlacement>*     m_export = nullptr;
    uint32_t                   m_onlySized = 0;
    TArray<PlacementChunkKey>  m_exported;  // open-addressed, level ~0u = free
    uint32_t                   m_exportedCount = 0;
};

// rasterOffset ~0u computes the raster now (bloating).  Null when the zone
// is refused (fewer than 3 vertices, a raster outside the raster bytes).
Zone*    ZoneCreate(CZoneSet* set, CZoneDefs* defs, uint32_t defId, uint32_t vertexCount, const float* vertices,
                    uint32_t seed, float altitude, uint32_t rasterOffset, const int32_t bounds[4]);
void     ZoneSetAddToPartition(CZoneSet* set, Zone* zone);
bool     ZoneRasterIsValid(const CZoneSet* set, const Zone* zone);
uint32_t ZoneCoverage(const CZoneSet* set, const Zone* zone, uint32_t level, int32_t x, int32_t y);
uint32_t ZoneContainsDisc(CZoneSet* set, const Zone* zone, float x, float y, float radius);
uint32_t ZoneContainsPoint(const CZoneSet* set, const Zone* zone, float x, float y);
void     ZoneSetQueryChunk(CZoneSet* set, uint32_t level, int32_t x, int32_t y);
void     ZoneSetClear(CZoneSet* set, CZoneDefs* defs);

// ---- Zone map ----
struct Prop {
    uintptr_t  model;  // HModel at levels 1..4, the ground-cover index at level 0
    uint8_t    level;
    uint8_t    modelIndex;
    float      position[3];
    float      forward[3];
    float      up[3];
    float      occlusionTimer;
    float      opacity;
    float      scale;
    ZoneLayer* layer;
    uint32_t   stamp;
};

constexpr uint8_t CLUSTER_FLAG_SECOND_PROGRAM = 0x1;
constexpr uint8_t CLUSTER_FLAG_MULTITEXTURED = 0x2;

struct Cluster {
    int32_t  blockX, blockY;  // the lower-left chunk / 4
    float    centre[2];
    float    altitude;        // the mean z of its ground cover
    float    textureOrigin[2];
    HGrModel model;           // null: no ground cover in the block
    uint8_t  alpha;
    uint8_t  flags;
};

// One ground-cover object of a cluster.
struct ClusterInstance {
    uint32_t groundCover;  // the ground-cover table index
    float    position[3], forward[3], up[3];
};

struct ZoneLevel {
    int32_t          active[4];  // x0, y0, x1, y1 (chunks; ends exclusive)
    int32_t          map[4];     // the map rectangle in chunks
    int32_t          valid[4];   // the chunks whose slots may be read
    TArray<uint32_t> slots;
    uint32_t         width, height;
    int32_t          originX, originY;
    uint32_t         offsetX, offsetY;
};

class CZoneMap {
public:
    CZoneMap(const MapRect& rect, uint32_t flags, bool full, uint32_t detail);
    ~CZoneMap();
    MapRect          m_rect;
    uint32_t         m_flags;
    bool             m_full;
    ZoneLevel        m_levels[ZONE_LEVEL_COUNT];
    float            m_camera[3] = {};
    float            m_target[3] = {};
    float            m_direction[3] = {};
    float            m_distance = 0;
    TArray<Prop>     m_runs[SLOTS_PER_CHUNK];
    int32_t          m_freeRuns[SLOTS_PER_CHUNK];
    bool             m_propsInvalid = true;
    uint32_t         m_occlusionFadeOff = 0;
    uint32_t         m_detail;
    float            m_windPhase = 0;
    uint32_t         m_blockX = 0, m_blockY = 0;
    TArray<Prop*>    m_visibleProps[2];
    // Ground cover: clusters of 4 x 4 level-0 chunks on a torus of blocks.
    TArray<Cluster>  m_clusters;
    uint32_t         m_clusterColumns = 0, m_clusterRows = 0;
    TArray<Cluster*> m_visibleClusters[2];
};

class CZones {
public:
    CZones(const MapRect& rect, uint32_t flags, bool full);
    CZoneDefs   m_defs;
    CZoneModels m_models;
    CZoneMap    m_map;
    CZoneSet    m_set;
};

// Slot services.
uint32_t    ZoneMapReadChunk(CZoneMap* map, uint32_t level, int32_t x, int32_t y, uint32_t* mask, Prop** run);
void        ZoneMapStoreChunk(CZoneMap* map, uint32_t level, int32_t x, int32_t y, uint32_t mask, uint32_t count,
                              const Prop* props);
void        ZoneMapRelease(CZones* zones, uint32_t level, const int32_t rect[4]);
void        ZoneMapPopulate(CZones* zones, uint32_t level, const int32_t rect[4]);
void        ZoneMapRecentre(CZones* zones, uint32_t level, int32_t cx, int32_t cy);
void        ZoneMapFinish(CZones* zones);
void        ZoneMapUpdate(CZones* zones, const float camera[3], const float target[3]);
void        ZoneMapAnimate(CZones* zones, uint32_t view, float elapsed, float windFactor, uint32_t stamp,
                           TArray<HGrModel>* models);
void        ZoneMapDestroyModels(CZoneMap* map);
// Opacity from the distance alone (1 inside the fade start).
float       ZonePropDistanceOpacity(const CZoneMap* map, const Prop& prop);

// Ground-cover clusters.
void ClusterBuild(CZones* zones, int32_t blockX, int32_t blockY);
void ClusterRelease(CZoneMap* map, int32_t blockX, int32_t blockY);
// The cluster's alpha from the camera's distance to its centre (0..255).
uint32_t ClusterAlpha(const CZoneMap* map, const Cluster& cluster);
void ClusterUpdateAlpha(CZoneMap* map, Cluster* cluster);
void ClusterCollectVisible(CZoneMap* map);
void ClusterReleaseAll(CZoneMap* map);

// Population.
void ZonePopulateChunk(CZones* zones, uint32_t level, int32_t x, int32_t y);
float ZoneNoise(int32_t ix, int32_t iy, float frequency);

// Chunk steps.
bool ZonesImportSteps(CZones* zones, uint32_t bytes, const void* data, const wchar_t* deps);
bool ZonesBloatSteps(CZones* zones, uint32_t bytes, const void* data, TArray<uint8_t>* out);

}  // namespace IZones
