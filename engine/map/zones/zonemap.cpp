// The zone map: per level a window of chunks around the camera whose props
// live in runs of 1 to 5, addressed through slot words on a torus, so that a
// moving window releases and populates only the strips it gains and loses.
#include "engine/map/zones/zonesint.h"
#include "engine/map/mapvis.h"

#include <math.h>
#include <string.h>

using namespace IZones;

namespace {

constexpr float  CELL = 96.0f;
// ZoneMapAnimate deals these out in turn, so props that share a model drift apart instead of
// moving in step.
constexpr float  ANIM_FACTORS[4] = {1.0f, 1.01f, 0.99f, 1.005f};
constexpr float  OCCLUDER_MIN_HEIGHT = 36.0f;

// Rounds to the nearest chunk border: a map edge at 1.4 chunks gives 1, one at 1.6 gives 2. The
// clamp to a billion either way is needed because casting a float that int32_t cannot hold is
// undefined.
int32_t ToChunk(float v, float size) {
    const float c = floorf(v / size + 0.5f);
    return c < -1.0e9f ? -1000000000 : c > 1.0e9f ? 1000000000 : (int32_t)c;
}

// The negated comparison also catches NaN, which takes the lower clamp and never reaches the cast.
int32_t FloorCell(float v) {
    const float c = floorf(v / CELL);
    return !(c > -1.0e9f) ? -1000000000 : c > 1.0e9f ? 1000000000 : (int32_t)c;
}

inline bool InRect(const int32_t r[4], int32_t x, int32_t y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }
inline bool IsEmpty(const int32_t r[4]) { return r[0] >= r[2] || r[1] >= r[3]; }

// Null outside the valid window and on a level without slots. The chunk at the origin sits in
// column offsetX and the others follow with wrap-around: with width 8, originX 10 and offsetX 3,
// chunk 16 lands in (16 - 10 + 3) % 8 = column 1.
uint32_t* SlotOf(ZoneLevel& l, int32_t x, int32_t y) {
    if (!InRect(l.valid, x, y) || !l.width)
        return nullptr;
    const int64_t col = ((int64_t)x - l.originX + l.offsetX) % (int64_t)l.width;
    const int64_t row = ((int64_t)y - l.originY + l.offsetY) % (int64_t)l.height;
    return &l.slots[(uint32_t)((row < 0 ? row + l.height : row) * l.width + (col < 0 ? col + l.width : col))];
}

// Each chunk is visited once: the side strips take the full height and with it the corners, the
// other two only the columns that a and b share. For a = {0, 0, 8, 8} and b = {2, 1, 10, 9} the
// strips are {0, 0, 2, 8} and {2, 0, 8, 1}, and the other two come out empty.
void ForStrips(const int32_t a[4], const int32_t b[4], void (*f)(CZones*, uint32_t, const int32_t*), CZones* z,
               uint32_t level) {
    // a minus b: the x strips first, then the y strips over the shared columns.
    const int32_t left[4] = {a[0], a[1], b[0] < a[2] ? b[0] : a[2], a[3]};
    const int32_t right[4] = {b[2] > a[0] ? b[2] : a[0], a[1], a[2], a[3]};
    const int32_t cx0 = a[0] > b[0] ? a[0] : b[0], cx1 = a[2] < b[2] ? a[2] : b[2];
    const int32_t below[4] = {cx0, a[1], cx1, b[1] < a[3] ? b[1] : a[3]};
    const int32_t above[4] = {cx0, b[3] > a[1] ? b[3] : a[1], cx1, a[3]};
    for (const int32_t* r : {left, right, below, above})
        if (!IsEmpty(r))
            f(z, level, r);
}

}  // namespace

CZoneMap::CZoneMap(const MapRect& rect, uint32_t flags, bool full, uint32_t detail)
    : m_rect(rect), m_flags(flags), m_full(full), m_detail(detail) {
    for (ZoneLevel& l : m_levels) {
        memset(l.active, 0, sizeof(l.active));
        memset(l.map, 0, sizeof(l.map));
        memset(l.valid, 0, sizeof(l.valid));
        l.width = l.height = 0;
        l.originX = l.originY = 0;
        l.offsetX = l.offsetY = 0;
    }
    // An empty free list is -1, since 0 is a valid run index.
    for (int32_t& head : m_freeRuns)
        head = -1;
    for (TArray<Prop>& runs : m_runs)
        runs = TArray<Prop>(8192);
    // Levels of a map that is not full keep width 0, on which SlotOf and ZoneMapRecentre return
    // early, so no chunk can be stored.
    if (!full)
        return;
    for (uint32_t n = 0; n < ZONE_LEVEL_COUNT; ++n) {
        ZoneLevel& l = m_levels[n];
        const uint32_t h = LevelHalfWindow(n, detail);
        // The window reaches h chunks to either side of its centre, so 2 * h is just enough for no
        // two active chunks to share a slot.
        l.width = l.height = 2 * h;
        l.slots.SetCount(l.width * l.height);
        memset(l.slots.Ptr(), 0, l.slots.Count() * sizeof(uint32_t));
        const float size = (float)LevelChunkSize(n);
        l.map[0] = ToChunk(rect.x0, size), l.map[1] = ToChunk(rect.y0, size);
        l.map[2] = ToChunk(rect.x1, size), l.map[3] = ToChunk(rect.y1, size);
    }
    // A window that the map's edge leaves unaligned touches one block more.
    m_clusterColumns = m_levels[0].width / 4 + 1;
    m_clusterRows = m_levels[0].height / 4 + 1;
    // A block is 4 chunks wide. A window of 16 columns that starts at chunk 2 ends at chunk 17 and
    // touches blocks 0 to 4, five instead of four.
    m_clusters.SetCount(m_clusterColumns * m_clusterRows);
    for (Cluster& c : m_clusters)
        c = {};
    // The camera starts one map width left of the map and one map height above it, so the first
    // update from inside the map counts as a move.
    m_camera[0] = 2 * rect.x0 - rect.x1;
    m_camera[1] = 2 * rect.y1 - rect.y0;
}

CZoneMap::~CZoneMap() {}

// Level 0 has only its clusters released, because its props carry a ground cover index in the
// model field. Slot words and runs are left as they were, so the handles in them are dead
// afterwards.
void IZones::ZoneMapDestroyModels(CZoneMap* map) {
    if (!map->m_levels[0].slots.Count())
        return;
    ClusterReleaseAll(map);
    for (uint32_t n = 1; n < ZONE_LEVEL_COUNT; ++n) {
        ZoneLevel& l = map->m_levels[n];
        for (int32_t y = l.active[1]; y < l.active[3]; ++y) {
            for (int32_t x = l.active[0]; x < l.active[2]; ++x) {
                uint32_t mask;
                Prop* run;
                const uint32_t count = ZoneMapReadChunk(map, n, x, y, &mask, &run);
                for (uint32_t i = 0; i < count; ++i)
                    if (run[i].model)
                        g_zonesOps->close((HModel)run[i].model);
            }
        }
    }
}

// Bits 0 to 23 of a slot word are the run's index in m_runs[count - 1], bits 24 to 28 mark the
// taken slots and bits 29 to 31 hold the count. 0x45000007 means two props from index 7 on, in
// slots 0 and 2. A chunk outside the window reads as word 0: count 0 and a null run.
uint32_t IZones::ZoneMapReadChunk(CZoneMap* map, uint32_t level, int32_t x, int32_t y, uint32_t* mask, Prop** run) {
    const uint32_t* slot = SlotOf(map->m_levels[level], x, y);
    const uint32_t word = slot ? *slot : 0;
    const uint32_t count = word >> 29;
    ASSERT_TEXT(count <= SLOTS_PER_CHUNK, "*propCount <= SLOTS_PER_CHUNK");
    *mask = (word >> 24) & 0x1F;
    *run = count && count <= SLOTS_PER_CHUNK ? &map->m_runs[count - 1][word & 0xFFFFFF] : nullptr;
    return count <= SLOTS_PER_CHUNK ? count : 0;
}

// The slot is overwritten without freeing what it held, so the chunk must have been released
// before. An empty chunk is not stored at all; its slot stays 0.
void IZones::ZoneMapStoreChunk(CZoneMap* map, uint32_t level, int32_t x, int32_t y, uint32_t mask, uint32_t count,
                               const Prop* props) {
    ASSERT_TEXT(count, "propCount");
    ASSERT_TEXT(count <= SLOTS_PER_CHUNK, "propCount <= SLOTS_PER_CHUNK");
    uint32_t* slot = SlotOf(map->m_levels[level], x, y);
    if (!count || count > SLOTS_PER_CHUNK || !slot)
        return;
    TArray<Prop>& runs = map->m_runs[count - 1];
    uint32_t index;
    // A free run keeps the index of the next free run of its length in the model field of its
    // first prop. The array grows only when that list is empty.
    if (map->m_freeRuns[count - 1] >= 0) {
        index = (uint32_t)map->m_freeRuns[count - 1];
        map->m_freeRuns[count - 1] = (int32_t)runs[index].model;
    } else {
        index = runs.Count();
        runs.SetCount(index + count);
    }
    *slot = index | (mask | count << 5) << 24;
    memcpy(&runs[index], props, count * sizeof(Prop));
}

// Lookup goes through SlotOf, so this must run while valid, origin and offset still describe the
// window that holds these chunks.
void IZones::ZoneMapRelease(CZones* zones, uint32_t level, const int32_t rect[4]) {
    CZoneMap* map = &zones->m_map;
    for (int32_t y = rect[1]; y < rect[3]; ++y) {
        for (int32_t x = rect[0]; x < rect[2]; ++x) {
            uint32_t* slot = SlotOf(map->m_levels[level], x, y);
            if (!slot || !*slot)
                continue;
            const uint32_t count = *slot >> 29, index = *slot & 0xFFFFFF;
            if (count && count <= SLOTS_PER_CHUNK) {
                Prop* run = &map->m_runs[count - 1][index];
                // Handles must be closed before the free list overwrites run[0].model. On level 0
                // the field is no handle.
                for (uint32_t i = 0; i < count; ++i)
                    if (level && run[i].model)
                        g_zonesOps->close((HModel)run[i].model);
                run[0].model = (uintptr_t)(intptr_t)map->m_freeRuns[count - 1];
                map->m_freeRuns[count - 1] = (int32_t)index;
            }
            *slot = 0;
        }
    }
    // Each block the rectangle touches loses its whole cluster: columns 2 to 8 touch blocks 0 to
    // 2. Where such a block keeps some of its chunks, the caller has to build it again.
    if (!level && rect[0] < rect[2] && rect[1] < rect[3])
        for (int32_t by = rect[1] >> 2; by <= (rect[3] - 1) >> 2; ++by)
            for (int32_t bx = rect[0] >> 2; bx <= (rect[2] - 1) >> 2; ++bx)
                ClusterRelease(map, bx, by);
    // The visible lists hold pointers into the runs just freed and must be collected again before
    // use.
    map->m_propsInvalid = true;
}

// The chunks must already lie in the valid window, or ZoneMapStoreChunk finds no slot for them.
// Coarser levels must be populated first, as placement keeps clear of their props.
void IZones::ZoneMapPopulate(CZones* zones, uint32_t level, const int32_t rect[4]) {
    for (int32_t y = rect[1]; y < rect[3]; ++y)
        for (int32_t x = rect[0]; x < rect[2]; ++x)
            ZonePopulateChunk(zones, level, x, y);
    // Exporting places no ground cover that is drawn.
    if (!level && !zones->m_set.m_export && rect[0] < rect[2] && rect[1] < rect[3])
        for (int32_t by = rect[1] >> 2; by <= (rect[3] - 1) >> 2; ++by)
            for (int32_t bx = rect[0] >> 2; bx <= (rect[2] - 1) >> 2; ++bx)
                ClusterBuild(zones, bx, by);
    zones->m_map.m_propsInvalid = true;
}

void IZones::ZoneMapRecentre(CZones* zones, uint32_t level, int32_t cx, int32_t cy) {
    CZoneMap* map = &zones->m_map;
    ZoneLevel& l = map->m_levels[level];
    if (!l.width)
        return;
    const int32_t h = (int32_t)LevelHalfWindow(level, map->m_detail);
    int32_t next[4] = {cx - h > l.map[0] ? cx - h : l.map[0], cy - h > l.map[1] ? cy - h : l.map[1],
                       cx + h < l.map[2] ? cx + h : l.map[2], cy + h < l.map[3] ? cy + h : l.map[3]};
    // Every empty window becomes the same zero rectangle, so moving between two places off the map
    // compares equal below and does no work.
    if (IsEmpty(next))
        next[0] = next[1] = next[2] = next[3] = 0;
    if (!memcmp(next, l.active, sizeof(next)))
        return;
    int32_t old[4];
    memcpy(old, l.active, sizeof(old));
    const bool overlap = !IsEmpty(old) && !IsEmpty(next) && old[0] < next[2] && next[0] < old[2] &&
                         old[1] < next[3] && next[1] < old[3];
    if (overlap) {
        // Lost strips go first: finding them needs the old window, and the chunks gained take over
        // their slots.
        ForStrips(old, next, ZoneMapRelease, zones, level);
        const int32_t mx = next[0] - old[0], my = next[1] - old[1];
        // Origin and offset move by the same amount, so a kept chunk keeps its slot. With width 8,
        // a step of 2 turns origin 10 and offset 3 into 12 and 5, and chunk 16 stays in column 1.
        // New chunk 18 gets column 3, which chunk 10 has just left.
        l.originX += mx, l.originY += my;
        l.offsetX = (uint32_t)((((int64_t)l.offsetX + mx) % l.width + l.width) % l.width);
        l.offsetY = (uint32_t)((((int64_t)l.offsetY + my) % l.height + l.height) % l.height);
        memcpy(l.active, next, sizeof(next));
        memcpy(l.valid, next, sizeof(next));
        ForStrips(next, old, ZoneMapPopulate, zones, level);
        // Blocks cut by the window's edge lost their released part only.
        if (!level) {
            for (int32_t by = next[1] >> 2; by <= (next[3] - 1) >> 2; ++by)
                for (int32_t bx = next[0] >> 2; bx <= (next[2] - 1) >> 2; ++bx)
                    if ((bx << 2 < next[0] || (bx << 2) + 4 > next[2] || by << 2 < next[1] || (by << 2) + 4 > next[3]))
                        ClusterBuild(zones, bx, by);
        }
    } else {
        ZoneMapRelease(zones, level, old);
        l.originX = next[0], l.originY = next[1];
        l.offsetX = l.offsetY = 0;
        memcpy(l.active, next, sizeof(next));
        memcpy(l.valid, next, sizeof(next));
        ZoneMapPopulate(zones, level, next);
    }
}

// Repopulates the active windows in place, coarsest level first. Placement reads only coarser
// levels, so these hold their new props by then, and old props still present on finer levels have
// no influence.
void IZones::ZoneMapFinish(CZones* zones) {
    CZoneMap* map = &zones->m_map;
    for (int32_t n = ZONE_LEVEL_COUNT - 1; n >= 0; --n) {
        ZoneLevel& l = map->m_levels[n];
        int32_t active[4];
        memcpy(active, l.active, sizeof(active));
        ZoneMapRelease(zones, (uint32_t)n, active);
        ZoneMapPopulate(zones, (uint32_t)n, active);
    }
    map->m_propsInvalid = true;
}

namespace {

void CollectVisible(CZoneMap* map) {
    for (uint32_t n = 1; n < ZONE_LEVEL_COUNT; ++n) {
        const uint32_t visLevel = n - 1;
        ASSERT_TEXT(visLevel < MAP_VIS_MIP_LEVELS, "visLevel < MAP_VIS_MIP_LEVELS");
        const uint32_t* normal = MapVisGetLevel(MAP_VIS_DIRECT, visLevel, nullptr);
        const uint32_t* reflect = MapVisGetLevel(MAP_VIS_WATER, visLevel, nullptr);
        // The grid halves with each level, 400, 200, 100 and so on, and its rows are padded to
        // whole words: 13 for 400 cells.
        const int32_t cells = (int32_t)(400u >> visLevel), words = (cells + 31) / 32;
        const uint32_t s = 5 - n;
        ZoneLevel& l = map->m_levels[n];
        for (int32_t y = l.active[3] - 1; y >= l.active[1]; --y) {
            // Grid rows count down from the map's top edge while chunk y counts up.
            const int32_t v = l.map[3] - 1 - y;
            const int32_t row = (v & ((1 << s) - 1)) + (((v >> s) - (int32_t)map->m_blockY + 12) << s);
            if (row < 0 || row >= cells)
                continue;
            for (int32_t x = l.active[0]; x < l.active[2]; ++x) {
                const int32_t u = x - l.map[0];
                // A block is 1 << s chunks wide and the camera's block takes place 12 of the 25
                // across the grid. On level 1, s is 4, so with m_blockX = 2 chunk u = 37 is number
                // 5 in block 2 and gets column 12 * 16 + 5 = 197. Chunks more than 12 blocks away
                // fall off the grid.
                const int32_t col = (u & ((1 << s) - 1)) + (((u >> s) - (int32_t)map->m_blockX + 12) << s);
                if (col < 0 || col >= cells)
                    continue;
                const uint32_t bit = 1u << (col & 31), word = (uint32_t)(row * words + col / 32);
                const bool n0 = normal[word] & bit, r0 = reflect[word] & bit;
                if (!n0 && !r0)
                    continue;
                uint32_t mask;
                Prop* run;
                const uint32_t count = ZoneMapReadChunk(map, n, x, y, &mask, &run);
                for (uint32_t i = 0; i < count; ++i) {
                    if (n0)
                        map->m_visibleProps[0].Add(&run[i]);
                    if (r0)
                        map->m_visibleProps[1].Add(&run[i]);
                }
            }
        }
    }
}

}  // namespace

// Must run before ZoneMapAnimate, which asserts that the visible lists are current.
void IZones::ZoneMapUpdate(CZones* zones, const float p[3], const float t[3]) {
    CZoneMap* map = &zones->m_map;
    if (!map->m_full)
        return;
    if (p[0] != map->m_camera[0] || p[1] != map->m_camera[1]) {
        const int32_t ox = FloorCell(map->m_camera[0]), oy = FloorCell(map->m_camera[1]);
        // Stored before recentring, because newly populated props take their first opacity from
        // the distance to m_camera.
        memcpy(map->m_camera, p, sizeof(map->m_camera));
        map->m_propsInvalid = true;
        const int32_t nx = FloorCell(p[0]), ny = FloorCell(p[1]);
        if (nx != ox || ny != oy) {
            const int64_t dx = (int64_t)nx - ox, dy = (int64_t)ny - oy;
            const bool jump = dx > 32 || dx < -32 || dy > 32 || dy < -32;
            // Coarse levels go first, since finer ones test against them. A level moves only when
            // its own chunk changes: from cell 5 to 6, level 1 goes from 2 to 3 while level 2
            // stays at 1.
            for (uint32_t n = ZONE_LEVEL_COUNT - 1; n >= 1; --n)
                if (jump || (nx >> n) != (ox >> n) || (ny >> n) != (oy >> n))
                    ZoneMapRecentre(zones, n, nx >> n, ny >> n);
            // The finest level is centred on block borders: cells 12 to 15 all give 12, and cell
            // 16 gives the next centre.
            if (jump || (nx >> 2) != (ox >> 2) || (ny >> 2) != (oy >> 2))
                ZoneMapRecentre(zones, 0, nx & ~3, ny & ~3);
        }
    } else if (t[0] != map->m_target[0] || t[1] != map->m_target[1] || t[2] != map->m_target[2]) {
        memcpy(map->m_target, t, sizeof(map->m_target));
        map->m_propsInvalid = true;
    }
    if (!map->m_propsInvalid)
        return;
    memcpy(map->m_target, t, sizeof(map->m_target));
    const float d[3] = {t[0] - p[0], t[1] - p[1], t[2] - p[2]};
    map->m_distance = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (uint32_t i = 0; i < 3; ++i)
        map->m_direction[i] = map->m_distance > 0.0f ? d[i] / map->m_distance : 0.0f;
    const MapRect& m = map->m_rect;
    // A camera off the map is pulled to the nearest edge, so the block numbers cannot go negative
    // before the unsigned cast. A point 6500 from the left edge is in cell 67 and so in block 2.
    const float cx = fminf(fmaxf(p[0], m.x0), m.x1), cy = fminf(fmaxf(p[1], m.y0), m.y1);
    map->m_blockX = (uint32_t)(floorf((cx - m.x0) / CELL) / 32.0f);
    map->m_blockY = (uint32_t)(floorf((m.y1 - cy) / CELL) / 32.0f);
    map->m_visibleProps[0].SetCount(0);
    map->m_visibleProps[1].SetCount(0);
    CollectVisible(map);
    ClusterCollectVisible(map);
    map->m_propsInvalid = false;
}

// Falls in a line from 1 at the layer's fade distance to 0 at the level's cutoff. With 1000 and
// 1200 for these, a prop at 1150 gets 50 / 200 = 0.25.
float IZones::ZonePropDistanceOpacity(const CZoneMap* map, const Prop& prop) {
    const float dx = prop.position[0] - map->m_camera[0], dy = prop.position[1] - map->m_camera[1];
    const float d2 = dx * dx + dy * dy;
    const float f = prop.layer->fadeDistance, r = LevelCutoff(prop.level, map->m_detail);
    if (d2 <= f * f)
        return 1.0f;
    const float o = (r - sqrtf(d2)) / (r - f);
    return o < 0.0f ? 0.0f : o > 1.0f ? 1.0f : o;
}

namespace {

// The cheap tests come first and the ray test last. The models from index first on must be the
// ones this prop has just added.
bool Occludes(CZones* zones, const Prop& prop, const TArray<HGrModel>& models, uint32_t first) {
    const CZoneMap* map = &zones->m_map;
    const ZoneModel* record = prop.layer->def->models[prop.layer->firstModel + prop.modelIndex];
    if (map->m_occlusionFadeOff || !record || record->noFade || !(record->height > OCCLUDER_MIN_HEIGHT))
        return false;
    // The 2D segment from the camera to the target within the layer's radius.
    const float sx = map->m_target[0] - map->m_camera[0], sy = map->m_target[1] - map->m_camera[1];
    const float px = prop.position[0] - map->m_camera[0], py = prop.position[1] - map->m_camera[1];
    const float len2 = sx * sx + sy * sy;
    // The nearest point of the segment, as a fraction of its length. With the target at (100, 0)
    // and the prop at (40, 30) from the camera, t is 0.4 and the distance 30, too far for a radius
    // of 25.
    float t = len2 > 0.0f ? (px * sx + py * sy) / len2 : 0.0f;
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    const float ex = px - t * sx, ey = py - t * sy, r = prop.layer->radius;
    if (ex * ex + ey * ey > r * r)
        return false;
    for (uint32_t i = first; i < models.Count(); ++i) {
        float dist = map->m_distance;
        if (g_zonesOps->intersectRay(models[i], map->m_camera, map->m_direction, &dist))
            return true;
    }
    return false;
}

void UpdateOpacity(CZones* zones, Prop* prop, float e, const TArray<HGrModel>& models, uint32_t first) {
    ASSERT_TEXT(prop->level > 0, "level > 0");
    CZoneMap* map = &zones->m_map;
    const float before = prop->opacity;
    const float dx = prop->position[0] - map->m_camera[0], dy = prop->position[1] - map->m_camera[1];
    const float f = prop->layer->fadeDistance;
    if (dx * dx + dy * dy > f * f) {
        prop->opacity = ZonePropDistanceOpacity(map, *prop);
    } else if (prop->level == 1) {
        prop->opacity = 1.0f;
    } else {
        const bool occluding = Occludes(zones, *prop, models, first);
        float& timer = prop->occlusionTimer;
        // Comparing with exactly 0 works because the countdown below is clamped there. Fading from
        // 1 to the floor of 0.2 takes 0.4 seconds.
        if (occluding && timer == 0.0f) {
            prop->opacity = fmaxf(prop->opacity - 2.0f * e, 0.2f);
        } else if (occluding) {
            // The timer starts at 1.5, so a prop has to hide the target that long before it begins
            // to fade.
            timer = fmaxf(timer - e, 0.0f);
        } else if (timer < 0.5f) {
            // With the view clear again, the timer first climbs to 0.5, which delays the return
            // and keeps a prop at the edge of the sight line from flickering.
            timer = fminf(timer + e, 0.5f);
        } else if (prop->opacity < 1.0f) {
            prop->opacity += 4.0f * e;
            if (prop->opacity >= 1.0f) {
                prop->opacity = 1.0f;
                timer = 1.5f;
            }
        }
    }
    ASSERT_TEXT(prop->opacity <= 1.0f, "prop->opacity <= 1.0f");
    ASSERT_TEXT(prop->opacity >= 0.0f, "prop->opacity >= 0.0f");
    if (prop->opacity != before && prop->model)
        g_zonesOps->setAlpha((HModel)prop->model, (uint32_t)floorf(prop->opacity * 255.0f + 0.5f));
}

}  // namespace

// A prop met in both views under one stamp advances in the first call only; the second passes 0
// seconds.
void IZones::ZoneMapAnimate(CZones* zones, uint32_t view, float e, float windFactor, uint32_t stamp,
                            TArray<HGrModel>* models) {
    CZoneMap* map = &zones->m_map;
    ASSERT_TEXT(!map->m_propsInvalid, "!m_propsInvalid");
    uint32_t k = (stamp + 1) & 3;
    for (Prop* prop : map->m_visibleProps[view ? 1 : 0]) {
        if (!view) {
            ASSERT_TEXT(prop->level > 0, "prop->mipLevel > 0");
            // Past the cutoff the prop is skipped unstamped, so a later call for the reflection
            // can still advance it.
            const float dx = prop->position[0] - map->m_camera[0], dy = prop->position[1] - map->m_camera[1];
            const float r = LevelCutoff(prop->level, map->m_detail);
            if (dx * dx + dy * dy >= r * r)
                continue;
        }
        float seconds = 0.0f;
        if (prop->stamp != stamp) {
            seconds = e * ANIM_FACTORS[k];
            k = (k + 1) & 3;
        }
        const uint32_t first = models->Count();
        if (prop->model)
            g_zonesOps->animate((HModel)prop->model, seconds, models, view ? 2 : 0);
        if (!view)
            UpdateOpacity(zones, prop, e, *models, first);
        prop->stamp = stamp;
    }
    for (Cluster* cluster : map->m_visibleClusters[view ? 1 : 0]) {
        ClusterUpdateAlpha(map, cluster);
        if (cluster->alpha)
            models->Add(cluster->model);
    }
    map->m_windPhase = fmodf(e * windFactor + map->m_windPhase, ZONE_TWO_PI);
}
