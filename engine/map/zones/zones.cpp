// The zones component: its lifecycle, the chunk steps, the per-frame update
// and animation, and the export of every placement for path and sight.
#include "engine/map/zones/zonesint.h"
#include "base/rtl/log.h"

#include <math.h>

#include <string.h>

using namespace IZones;

namespace {

// Wraps the zone set, definitions and chunk windows of a CZones in plain functions that take a
// Zones pointer. Creation and import build a full component, while ZonesBloat works on a temporary
// one without the search grid. Update and animation are passed on to the map half. The placement
// export borrows the level windows that serve the camera: it releases them, populates the zones'
// area tile by tile, then recentres them on the stored camera and sets m_propsInvalid, which makes
// ZonesAnimate return early.
uint32_t s_detail = 1;
constexpr uint32_t ZONES_MAX_DETAIL = 8;

HModel NullCreate(const wchar_t*, const float[3], uint32_t) { return nullptr; }
void NullClose(HModel) {}
void NullParam(HModel, uint32_t) {}
void NullPosition(HModel, const float[3], const float[3], const float[3]) {}
void NullFloat(HModel, float) {}
void NullAnimate(HModel, float, TArray<HGrModel>*, uint32_t) {}
bool NullRay(HGrModel, const float[3], const float[3], float*) { return false; }
bool NullShapes(const wchar_t*, TArray<float>*, uint32_t*) { return false; }
bool NullDark(Terrain*, float, float) { return false; }
HGrModel NullCluster(const ClusterInstance*, uint32_t, const float[2]) { return nullptr; }
void NullCloseCluster(HGrModel) {}
void NullClusterAlpha(HGrModel, uint32_t) {}

}  // namespace

// The entries are positional, so their order must follow the members of IZonesOps; NullFloat and
// NullParam each fill two slots of the same signature.
const IZonesOps g_zonesNullOps = {NullCreate, NullClose,  NullParam,   NullPosition,     NullFloat,
                                  NullFloat,  NullParam,  NullAnimate, NullRay,          NullShapes,
                                  NullDark,   NullCluster, NullCloseCluster, NullClusterAlpha};

// Returns the table that was in force so that a caller can put it back later. The pointer is kept,
// not the contents, so the table must outlive its use.
const IZonesOps* IZonesSetOps(const IZonesOps* ops) {
    const IZonesOps* old = g_zonesOps;
    g_zonesOps = ops;
    return old;
}

// Map and definitions take the same s_detail here, so a later ZonesSetDetail leaves this component
// as it is. With full false the set builds no partition grid.
CZones::CZones(const MapRect& rect, uint32_t flags, bool full)
    : m_map(rect, flags, full, s_detail), m_set(rect, full) {
    m_defs.m_detail = s_detail;
}

Zones* ZonesCreate(const MapRect& rect, uint32_t flags) { return new CZones(rect, flags, true); }

void ZonesDestroy(Zones* zones) {
    if (NEVER(!zones))
        return;
    // The set is cleared while m_defs still exists, because each zone gives back its reference to
    // a definition. The destructor of the set would delete the zones without doing that.
    ZoneMapDestroyModels(&zones->m_map);
    ZoneSetClear(&zones->m_set, &zones->m_defs);
    delete zones;
}

Zones* ZonesImport(const MapRect& rect, uint32_t flags, uint32_t bloatDataLength, const void* bloatData,
                   const wchar_t* deps) {
    ASSERT_TEXT(!bloatDataLength || bloatData, "!bloatDataLength || bloatData");
    Zones* zones = new CZones(rect, flags, true);
    // A null pointer is passed on with length 0. On failure the half-built component goes through
    // ZonesDestroy, which also frees the zones made so far, and ZoneMapFinish runs only after
    // success.
    if (!ZonesImportSteps(zones, bloatData ? bloatDataLength : 0, bloatData, deps)) {
        ZonesDestroy(zones);
        return nullptr;
    }
    ZoneMapFinish(zones);
    return zones;
}

int ZonesBloat(const MapRect& rect, uint32_t flags, uint32_t stripDataLength, const void* stripData,
               TArray<uint8_t>* buffer) {
    ASSERT_TEXT(!stripDataLength || stripData, "!stripDataLength || stripData");
    if (NEVER(!buffer))
        return 0;
    CZones temporary(rect, flags, false);
    const bool ok = ZonesBloatSteps(&temporary, stripData ? stripDataLength : 0, stripData, buffer);
    // Needed although the temporary dies here: its destructor deletes zones but does not release
    // their definitions.
    ZoneSetClear(&temporary.m_set, &temporary.m_defs);
    return ok;
}

void ZonesSetTerrain(Zones* zones, Terrain* terrain) {
    if (ALWAYS(zones))
        zones->m_set.m_terrain = terrain;
}

void ZonesSetEnvironment(Zones* zones, Environment* environment) {
    if (ALWAYS(zones))
        zones->m_set.m_environment = environment;
}

void ZonesEnableOcclusionFade(Zones* zones, uint32_t enable) {
    if (ALWAYS(zones))
        zones->m_map.m_occlusionFadeOff = !enable;
}

// Clamps to 1 .. ZONES_MAX_DETAIL: 0 gives 1, 5 stays 5 and 20 gives 8.
void ZonesSetDetail(uint32_t level) {
    s_detail = 1;
    if (level >= 1)
        s_detail = level;
    // Distances stay in 32-bit integers and windows in memory.
    if (s_detail > ZONES_MAX_DETAIL)
        s_detail = ZONES_MAX_DETAIL;
}

void ZonesUpdate(Zones* zones, const float camera[3], const float target[3]) {
    if (ALWAYS(zones))
        ZoneMapUpdate(zones, camera, target);
}

void ZonesAnimate(Zones* zones, uint32_t view, float elapsed, float windFactor, uint32_t frameStamp,
                  TArray<HGrModel>* models) {
    // While m_propsInvalid stands, as it does right after ZonesGetPlacements, nothing is animated
    // and the models array is left alone.
    if (NEVER(!zones) || NEVER(!models) || zones->m_map.m_propsInvalid)
        return;
    ZoneMapAnimate(zones, view, elapsed, windFactor, frameStamp, models);
}

void ZonesGetPlacements(Zones* zones, uint32_t minMipLevel, uint32_t onlySized, TArray<ZonePlacement>* placements) {
    if (NEVER(!zones) || NEVER(minMipLevel >= ZONE_LEVEL_COUNT) || NEVER(!placements) ||
        !zones->m_map.m_levels[0].width)
        return;
    CZoneMap* map = &zones->m_map;
    CZoneSet* set = &zones->m_set;
    // Only chunks near a zone can hold objects: the walk covers the zones'
    // bounding box (a margin of a chunk), not the whole map.
    float bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    // Tells "no usable vertex yet" from a real box at the origin. Zones without a definition or a
    // BSP tree do not widen the box, and if none qualifies the windows are left untouched.
    bool any = false;
    for (const Zone* zone : set->m_zones) {
        if (!zone->def || zone->bspRoot < 0)
            continue;
        const float* v = set->m_vertices.Ptr() + 2 * zone->firstVertex;
        for (uint32_t i = 0; i < zone->vertexCount; ++i) {
            if (!any) {
                bx0 = bx1 = v[0], by0 = by1 = v[1];
                any = true;
            }
            bx0 = fminf(bx0, v[2 * i]), bx1 = fmaxf(bx1, v[2 * i]);
            by0 = fminf(by0, v[2 * i + 1]), by1 = fmaxf(by1, v[2 * i + 1]);
        }
    }
    if (!any)
        return;
    // ZoneMapPopulate has no parameter for the output, so the target array and the size filter
    // travel through the set until the walk ends.
    set->m_export = placements;
    set->m_onlySized = onlySized;

    // The windows go; the walk uses the level grids, each reset to the
    // rectangle it is populating.
    for (int32_t n = ZONE_LEVEL_COUNT - 1; n >= (int32_t)minMipLevel; --n) {
        ZoneLevel& l = map->m_levels[n];
        int32_t active[4];
        // The release gets a copy of the rectangle, so its bounds hold even if l.active changes
        // meanwhile. Levels below minMipLevel keep their windows.
        memcpy(active, l.active, sizeof(active));
        ZoneMapRelease(zones, (uint32_t)n, active);
        memset(l.active, 0, sizeof(l.active));
        memset(l.valid, 0, sizeof(l.valid));
    }
    const ZoneLevel& base = map->m_levels[minMipLevel];
    const float size = (float)LevelChunkSize(minMipLevel);
    // Chunk range of the box, upper ends exclusive, with one chunk of margin and clipped to the
    // map. With 192-unit chunks a box from 1000 to 1300 covers chunks 5 and 6, so the walk runs
    // from 4 up to but not including 8.
    const int64_t walk[4] = {
        (int64_t)floorf(bx0 / size) - 1 > base.map[0] ? (int64_t)floorf(bx0 / size) - 1 : base.map[0],
        (int64_t)floorf(by0 / size) - 1 > base.map[1] ? (int64_t)floorf(by0 / size) - 1 : base.map[1],
        (int64_t)floorf(bx1 / size) + 2 < base.map[2] ? (int64_t)floorf(bx1 / size) + 2 : base.map[2],
        (int64_t)floorf(by1 / size) + 2 < base.map[3] ? (int64_t)floorf(by1 / size) + 2 : base.map[3]};
    // Each step is one window of the finest exported level; the last tile in a row or column is
    // cut at the end of the walk.
    for (int64_t y = walk[1]; y < walk[3]; y += base.height) {
        for (int64_t x = walk[0]; x < walk[2]; x += base.width) {
            int32_t rects[ZONE_LEVEL_COUNT][4];
            int32_t* r = rects[minMipLevel];
            r[0] = (int32_t)x, r[1] = (int32_t)y;
            r[2] = (int32_t)(x + base.width < walk[2] ? x + base.width : walk[2]);
            r[3] = (int32_t)(y + base.height < walk[3] ? y + base.height : walk[3]);
            for (uint32_t i = minMipLevel + 1; i < ZONE_LEVEL_COUNT; ++i) {
                const int32_t* f = rects[i - 1];
                const int32_t* m = map->m_levels[i].map;
                int32_t* c = rects[i];
                // Derives the parent chunks of the finer rectangle, with an extra one on the low
                // side and the high end rounded up: 8 .. 16 becomes 3 .. 8. The shift rounds down
                // for negative coordinates too, so -3 gives -2.
                c[0] = (f[0] >> 1) - 1, c[1] = (f[1] >> 1) - 1, c[2] = (f[2] + 1) >> 1, c[3] = (f[3] + 1) >> 1;
                c[0] = c[0] > m[0] ? c[0] : m[0], c[1] = c[1] > m[1] ? c[1] : m[1];
                c[2] = c[2] < m[2] ? c[2] : m[2], c[3] = c[3] < m[3] ? c[3] : m[3];
            }
            for (int32_t n = ZONE_LEVEL_COUNT - 1; n >= (int32_t)minMipLevel; --n) {
                ZoneLevel& l = map->m_levels[n];
                const int32_t* c = rects[n];
                // An empty rectangle, or one larger than the level's grid, is skipped. Its valid
                // rectangle is still zero from the last reset, so the release loop below gets an
                // empty one.
                if (c[0] >= c[2] || c[1] >= c[3] || (uint32_t)(c[2] - c[0]) > l.width ||
                    (uint32_t)(c[3] - c[1]) > l.height)
                    continue;
                l.originX = c[0], l.originY = c[1], l.offsetX = l.offsetY = 0;
                memcpy(l.valid, c, sizeof(l.valid));
                ZoneMapPopulate(zones, (uint32_t)n, c);
            }
            // A separate loop, so that the chunks of all levels in this tile exist together until
            // the last level has been populated.
            for (int32_t n = ZONE_LEVEL_COUNT - 1; n >= (int32_t)minMipLevel; --n) {
                ZoneLevel& l = map->m_levels[n];
                ZoneMapRelease(zones, (uint32_t)n, l.valid);
                memset(l.valid, 0, sizeof(l.valid));
            }
        }
    }
    // Must be cleared before the windows are recentred, or the chunks made for the camera would
    // still see an export in progress.
    set->m_export = nullptr;
    set->m_exported.Free();
    set->m_exportedCount = 0;

    // The windows come back around the camera.
    const float camera[3] = {map->m_camera[0], map->m_camera[1], map->m_camera[2]};
    const int32_t cx = (int32_t)floorf(camera[0] / 96.0f), cy = (int32_t)floorf(camera[1] / 96.0f);
    // A camera position out of range, or NaN, fails these comparisons and the released windows
    // stay empty.
    if (camera[0] > -1.0e9f && camera[0] < 1.0e9f && camera[1] > -1.0e9f && camera[1] < 1.0e9f) {
        for (int32_t n = ZONE_LEVEL_COUNT - 1; n >= (int32_t)minMipLevel; --n) {
            // Level n takes the 96-unit cell shifted by n, and level 0 snaps to multiples of four:
            // cell 37 gives 18 at level 1, 2 at level 4 and 36 at level 0.
            if (n)
                ZoneMapRecentre(zones, (uint32_t)n, cx >> n, cy >> n);
            else
                ZoneMapRecentre(zones, 0, cx & ~3, cy & ~3);
        }
    }
    map->m_propsInvalid = true;
}
