// Ground-cover clusters: the level-0 objects of every 4 x 4 block of chunks
// drawn as one instanced model, faded as a whole by its distance.
#include "engine/map/zones/zonesint.h"
#include "engine/map/mapvis.h"

#include <math.h>

using namespace IZones;

namespace {

constexpr float    CLUSTER_FADE = 768.0f;
constexpr uint32_t CLUSTER_VIS_LEVEL = 1;  // a cell of 384 units: one block

// The clusters form a wrap-around table, so distant blocks share a slot and the caller has to
// compare blockX and blockY. Adding the column count after the first remainder makes negative
// blocks wrap too: with 5 columns, block -1 gives -1, then 4. Null if the table has no columns.
Cluster* Slot(CZoneMap* map, int32_t bx, int32_t by) {
    if (!map->m_clusterColumns)
        return nullptr;
    const int64_t col = ((int64_t)bx % map->m_clusterColumns + map->m_clusterColumns) % map->m_clusterColumns;
    const int64_t row = ((int64_t)by % map->m_clusterRows + map->m_clusterRows) % map->m_clusterRows;
    return &map->m_clusters[(uint32_t)(row * map->m_clusterColumns + col)];
}

// The shift rounds down for negative values as well: -1 gives -1, where -1 / 4 would give 0.
int32_t FloorDiv4(int32_t v) { return v >> 2; }

}  // namespace

// Closes the model only if the slot still belongs to this block; another block may have taken it
// over.
void IZones::ClusterRelease(CZoneMap* map, int32_t bx, int32_t by) {
    Cluster* c = Slot(map, bx, by);
    if (!c || c->blockX != bx || c->blockY != by || !c->model)
        return;
    g_zonesOps->closeCluster(c->model);
    c->model = nullptr;
}

// Closes whatever model the slot holds, even one of another block, and builds a new one from the
// block's 16 chunks. A block without objects still claims the slot but keeps a null model.
void IZones::ClusterBuild(CZones* zones, int32_t bx, int32_t by) {
    CZoneMap* map = &zones->m_map;
    Cluster* c = Slot(map, bx, by);
    if (!c)
        return;
    if (c->model)
        g_zonesOps->closeCluster(c->model);
    *c = {};
    c->blockX = bx, c->blockY = by;
    TArray<ClusterInstance> instances(64);
    float altitude = 0.0f;
    for (int32_t y = 4 * by; y < 4 * by + 4; ++y) {
        for (int32_t x = 4 * bx; x < 4 * bx + 4; ++x) {
            uint32_t mask;
            Prop* run;
            const uint32_t count = ZoneMapReadChunk(map, 0, x, y, &mask, &run);
            for (uint32_t i = 0; i < count; ++i) {
                if (!run[i].model)
                    continue;
                ClusterInstance& in = instances[instances.Add({})];
                in.groundCover = (uint32_t)run[i].model;
                for (uint32_t k = 0; k < 3; ++k) {
                    in.position[k] = run[i].position[k];
                    in.forward[k] = run[i].forward[k];
                    in.up[k] = run[i].up[k];
                }
                altitude += run[i].position[2];
            }
        }
    }
    c->centre[0] = 96.0f * (float)(4 * bx) + 192.0f;
    c->centre[1] = 96.0f * (float)(4 * by) + 192.0f;
    // The terrain chunk (32 tiles, counted from the map's left and top
    // edges) under the centre: its lower-left corner, negated.
    const MapRect& m = map->m_rect;
    // Rows count down from the top edge, so the lower edge is at row + 1. With m.x0 = 0, m.y1 =
    // 9216 and a centre of 3264 on both axes, col and row are 1 and both origins are -3072.
    const float col = floorf((c->centre[0] - m.x0) / 3072.0f), row = floorf((m.y1 - c->centre[1]) / 3072.0f);
    c->textureOrigin[0] = -(m.x0 + col * 3072.0f);
    c->textureOrigin[1] = -(m.y1 - (row + 1.0f) * 3072.0f);
    if (!instances.Count())
        return;
    c->altitude = altitude / (float)instances.Count();
    c->model = g_zonesOps->buildCluster(instances.Ptr(), instances.Count(), c->textureOrigin);
    // Recorded as the current state, so ClusterUpdateAlpha calls the model only when the distance
    // asks for another value.
    c->alpha = 255;
}

void IZones::ClusterReleaseAll(CZoneMap* map) {
    for (Cluster& c : map->m_clusters) {
        if (c.model)
            g_zonesOps->closeCluster(c.model);
        c.model = nullptr;
    }
    map->m_visibleClusters[0].SetCount(0);
    map->m_visibleClusters[1].SetCount(0);
    map->m_propsInvalid = true;
}

// Height plays no part in the distance. The radius equals LevelCutoff of level 0, whose pad of 4
// less one is the 3 here. At detail 1 it is (1920 / 96 + 3) * 96 = 2208 and the fade starts at
// 1440: a distance of 1824 gives 0.5 and thus 128.
uint32_t IZones::ClusterAlpha(const CZoneMap* map, const Cluster& c) {
    const float r = (float)((LevelViewDistance(0, map->m_detail) / 96 + 3) * 96);
    const float dx = c.centre[0] - map->m_camera[0], dy = c.centre[1] - map->m_camera[1];
    const float d2 = dx * dx + dy * dy;
    if (!(d2 < r * r))
        return 0;
    const float d = sqrtf(d2);
    float alpha = 1.0f;
    if (d > r - CLUSTER_FADE)
        alpha = fmaxf(1.0f - (d - (r - CLUSTER_FADE)) / CLUSTER_FADE, 0.0f);
    return (uint32_t)floorf(alpha * 255.0f + 0.5f);
}

void IZones::ClusterUpdateAlpha(CZoneMap* map, Cluster* c) {
    const uint32_t alpha = ClusterAlpha(map, *c);
    if (alpha != c->alpha && c->model)
        g_zonesOps->setClusterAlpha(c->model, alpha);
    c->alpha = (uint8_t)alpha;
}

// Refills both lists with pointers into the cluster table, for clusters whose bit is set in the
// direct or water grid. The active range excludes its upper end, hence the - 1 in the loop limits.
void IZones::ClusterCollectVisible(CZoneMap* map) {
    map->m_visibleClusters[0].SetCount(0);
    map->m_visibleClusters[1].SetCount(0);
    const ZoneLevel& l = map->m_levels[0];
    if (!map->m_clusterColumns || l.active[0] >= l.active[2] || l.active[1] >= l.active[3])
        return;
    const uint32_t* normal = MapVisGetLevel(MAP_VIS_DIRECT, CLUSTER_VIS_LEVEL, nullptr);
    const uint32_t* reflect = MapVisGetLevel(MAP_VIS_WATER, CLUSTER_VIS_LEVEL, nullptr);
    const int32_t cells = (int32_t)(400u >> CLUSTER_VIS_LEVEL), words = (cells + 31) / 32;
    for (int32_t by = FloorDiv4(l.active[1]); by <= FloorDiv4(l.active[3] - 1); ++by) {
        // Rows from the map's top edge, in blocks.
        const int32_t cy = FloorDiv4(l.map[3] - 4 * by - 4);
        // A terrain chunk is 8 blocks wide and the grid spans 25 of them, 200 cells, with chunk
        // m_blockY at cells 96 to 103. For cy = 12 and m_blockY = 5 the row is 4 + (1 - 5 + 12) *
        // 8 = 68.
        const int32_t row = (cy & 7) + ((cy >> 3) - (int32_t)map->m_blockY + 12) * 8;
        if (row < 0 || row >= cells)
            continue;
        for (int32_t bx = FloorDiv4(l.active[0]); bx <= FloorDiv4(l.active[2] - 1); ++bx) {
            Cluster* c = Slot(map, bx, by);
            if (!c->model || c->blockX != bx || c->blockY != by)
                continue;
            const int32_t cx = FloorDiv4(4 * bx - l.map[0]);
            const int32_t col = (cx & 7) + ((cx >> 3) - (int32_t)map->m_blockX + 12) * 8;
            if (col < 0 || col >= cells)
                continue;
            const uint32_t word = (uint32_t)(row * words + col / 32), bit = 1u << (col & 31);
            if (normal[word] & bit)
                map->m_visibleClusters[0].Add(c);
            if (reflect[word] & bit)
                map->m_visibleClusters[1].Add(c);
        }
    }
}
