// Chunk level of detail: a far level per chunk from its square distance to
// the camera, then, for the chunks drawn from boxes, which boxes to split,
// from a distance metric at the chunk's corners and the boxes' roughness.
// A changed decision queues the chunk, and every built neighbour whose shared
// edge changed, for triangulation.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/mem.h"

// Reciprocal of the level-of-detail factor, shared by the far levels and the box metric: a factor
// of 2 stores 0.5, which halves the distance ChunkEvalFarLevel works with.
static float s_lodScale = 1.0f;

constexpr float    LOD_THRESHOLD_LOW = 1535.6929f;
constexpr float    LOD_THRESHOLD_HIGH = 3071.6929f;
constexpr float    CHUNK_WORLD = (float)(CHUNK_SIZE * XY_DIST);  // 3072
constexpr uint32_t FAR_LEVEL_MAX = 3;
constexpr uint32_t ROUGH_MERGE = 6;   // children within this of their parent merge
constexpr uint32_t ROUGH_SPLIT = 40;  // a box rougher than this splits once more

void TerrainSetLodFactor(Terrain* terrain, float factor) {
    // The negated comparison sends NaN to 0.1 as well.
    if (!(factor >= 0.1f))
        factor = 0.1f;
    float scale = factor;
    MathFastRecip(&scale);
    s_lodScale = scale;
    if (terrain) {
        ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
        terrain->update.flags |= TERRAIN_UPDATE_FLAG_REEVALUATE;
    }
}

float TerrainGetLodScale() { return s_lodScale; }

float TerrainFarThreshold(uint32_t texQuality) { return texQuality < 2 ? LOD_THRESHOLD_LOW : LOD_THRESHOLD_HIGH; }

static float AxisDistance(float camera, float low, float high) {
    if (camera > high)
        return camera - high;
    if (camera < low)
        return low - camera;
    return 0.0f;
}

// Reports through change: 1 when a chunk at texture quality 2 or more enters or leaves full
// detail, 2 when the level moved otherwise, 0 for neither.
void ChunkEvalFarLevel(TerrainChunk* chunk, const Terrain* terrain, float cameraX, float cameraY,
                       uint32_t* change) {
    const float x0 = chunk->origin[0], y0 = chunk->origin[1];
    const float dx = AxisDistance(cameraX, x0, x0 + CHUNK_WORLD);
    // The origin is the corner with the highest y, so the chunk extends downwards from it.
    const float dy = AxisDistance(cameraY, y0 - CHUNK_WORLD, y0);
    chunk->m_lodDistance = (dx > dy ? dx : dy) * s_lodScale;

    const uint32_t q = terrain->tex.texQuality;
    uint32_t level = 0;
    // A camera over the chunk gives level 0. Otherwise the level is the distance past the
    // threshold in chunk widths, rounded up: with the low threshold, 5000 leaves about 3464, or
    // 1.13 widths, so level 2.
    if (chunk->m_lodDistance != 0.0f) {
        const float beyond = chunk->m_lodDistance - TerrainFarThreshold(q);
        // Distances beyond the map are far whatever they are.
        level = beyond > CHUNK_WORLD * FAR_LEVEL_MAX ? FAR_LEVEL_MAX
                                                     : MathCeilToUnsigned((beyond > 0.0f ? beyond : 0.0f) / CHUNK_WORLD);
        if (level > FAR_LEVEL_MAX)
            level = FAR_LEVEL_MAX;
    }
    const int32_t oldLevel = chunk->m_farLevel;
    chunk->m_farLevel = (int32_t)level;
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    const bool levelChanged = (int32_t)level != oldLevel;
    const uint32_t detailFlags = CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_FULL_MESH | CHUNK_FLAG_MESH_DIRTY;

    if (q < 2) {
        chunk->FlagClear(detailFlags);
        if (!level)
            chunk->FlagSet(CHUNK_FLAG_FULL_DETAIL);
        *change = levelChanged ? 2 : 0;
    } else if (!level) {
        // Must be tested before FULL_MESH is set below, so that a chunk which already has the full
        // mesh is not marked dirty again.
        if (!chunk->FlagTest(CHUNK_FLAG_FULL_MESH))
            chunk->FlagSet(CHUNK_FLAG_MESH_DIRTY);
        chunk->FlagSet(CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_FULL_MESH);
        *change = wasFull ? 0 : 1;
    } else {
        chunk->FlagClear(detailFlags);
        *change = wasFull ? 1 : (levelChanged ? 2 : 0);
    }
}

// Computes (d + d^4 * 1e-13) / (5000 * scale). At scale 1 a distance of 5000 gives about 1.01 and
// 50000 gives 135, as the quartic term overtakes the linear one near 21500.
float ChunkLodMetric(float x, float y, float z, const Vec3& camera) {
    const float dx = x - camera.x, dy = y - camera.y, dz = z - camera.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    float d = d2;
    if (d > 0.0f)
        MathFastSqrt(&d);
    else
        d = 0.0f;
    float k = s_lodScale * 5000.0f;
    MathFastRecip(&k);
    return (d2 * d2 * 1e-13f + d) * k;
}

// The box size the metric asks for: 1 for m below 1, else the smallest power
// of two above floor(m); anything beyond a chunk asks for the whole chunk.
static uint32_t TargetSize(float m) {
    if (!(m < (float)CHUNK_SIZE))
        return CHUNK_SIZE;
    const uint32_t n = MathFloorToUnsigned(m > 0.0f ? m : 0.0f);
    // For n = 5 this takes the highest bit of 11, bit 3, and returns 8; the added one keeps a bit
    // set for n = 0, which returns 1.
    return 1u << MathHighBitPos(2 * n + 1);
}

static uint32_t Roughness(const TerrainChunk* chunk, uint32_t box) {
    return box < BOX_SPLITTABLE_COUNT ? chunk->m_errorField[box] : 0;
}

// Decides m_curBoxes; returns the edges (bits by direction) whose split state
// changed since m_prevBoxes.
static uint32_t DecideBoxes(TerrainChunk* chunk, const Vec3& camera) {
    const TrnTables& t = TrnTablesGet();
    const float x0 = chunk->origin[0], y0 = chunk->origin[1];
    // Bit 0 of the height index selects the higher x and bit 1 the lower y. The metric is computed
    // at these four corners and interpolated for the boxes.
    const float* h = chunk->m_cornerHeight;
    const float m00 = ChunkLodMetric(x0, y0, h[0], camera);
    const float m10 = ChunkLodMetric(x0 + CHUNK_WORLD, y0, h[1], camera);
    const float m11 = ChunkLodMetric(x0 + CHUNK_WORLD, y0 - CHUNK_WORLD, h[3], camera);
    const float m01 = ChunkLodMetric(x0, y0 - CHUNK_WORLD, h[2], camera);

    TrnBoxMap* cur = &chunk->m_curBoxes;
    const TrnBoxMap* prev = &chunk->m_prevBoxes;
    TrnBoxMapClear(cur);
    uint32_t edges = 0;
    // A popped box pushes at most four children, a net gain of three per level, so 16 entries hold
    // five levels of pushes.
    uint16_t stack[16];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t b = stack[--depth];
        const uint32_t size = t.boxSize[b];
        ASSERT_TEXT(size >= 2, "boxSize >= 2");
        const float u = (float)t.boxOrigin[b].x / (float)CHUNK_SIZE;
        const float v = (float)t.boxOrigin[b].y / (float)CHUNK_SIZE;
        const float top = m00 + u * (m10 - m00);
        const float bottom = m01 + u * (m11 - m01);
        // The factor favours smaller boxes: a metric of 5.9 becomes 3.93 and asks for size 4
        // instead of 8.
        const float m = (top + v * (bottom - top)) * 0.6666667f;
        uint32_t target = TargetSize(m);
        if (target > size)
            target = size;
        if (target < size) {
            uint32_t c = b;
            while (t.boxSize[c] > target)
                c = 4 * c + 1;
            // Climbs from the first descendant of the target size, doubling the target while the
            // parent is hardly rougher than its four children. A parent of 10 over 7, 5, 4 and 6
            // merges; a child of 3 would differ by 7 and stop the climb. Reaching the box's own
            // size leaves it whole.
            while (target < size) {
                const uint32_t p = TrnBoxParent(c);
                const uint32_t rp = Roughness(chunk, p);
                bool smooth = true;
                // The subtraction is unsigned, so a child rougher than its parent wraps to a huge
                // difference and also stops the merge.
                for (uint32_t s = c; s < c + 4; ++s)
                    smooth = smooth && rp - (target == 1 ? 0 : Roughness(chunk, s)) <= ROUGH_MERGE;
                if (!smooth)
                    break;
                target *= 2;
                c = p;
            }
        }
        if (target == size && Roughness(chunk, b) > ROUGH_SPLIT)
            target = size / 2;
        if (target < size) {
            if (TrnBoxMapIsSplit(cur, b))
                continue;
            TrnBoxMapSplit(cur, b);
            if (!TrnBoxMapIsSplit(prev, b))
                edges |= t.edgeMask[b];
            // Boxes of size 2 split into unit boxes, which are not visited. Children are pushed
            // last to first, so the first is popped first.
            if (size > 2) {
                for (uint32_t child = 4 * b + 4; child > 4 * b; --child)
                    stack[depth++] = (uint16_t)child;
            }
        } else if (TrnBoxMapIsSplit(prev, b)) {
            edges |= t.edgeMask[b];
        }
    }
    return edges;
}

void ChunkLodUpdate(TerrainChunk* chunk, const Vec3& camera, TArray<ChunkCoord>* triangulate) {
    // The last decision has to be saved before the current map is rebuilt, since both the edge
    // bits and the equality test compare against it.
    TrnBoxMapCopy(&chunk->m_prevBoxes, &chunk->m_curBoxes);
    bool changed;
    uint32_t edges;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        const bool wasFull = chunk->m_prevBoxes.m_checksum == 0xFFFFFFFF;
        TrnBoxMapSetAll(&chunk->m_curBoxes);
        changed = !wasFull;
        edges = changed ? 15 : 0;
    } else {
        edges = DecideBoxes(chunk, camera);
        changed = !TrnBoxMapEqual(&chunk->m_curBoxes, &chunk->m_prevBoxes);
    }
    ASSERT_TEXT(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
    // A one-shot request: it queues the chunk even if its splits are unchanged, but adds no edges.
    if (chunk->FlagTest(CHUNK_FLAG_FORCE_TRIANGULATION)) {
        chunk->FlagClear(CHUNK_FLAG_FORCE_TRIANGULATION);
        changed = true;
    }
    if (chunk->FlagTest(CHUNK_FLAG_TRIANGULATING))
        edges = 15;
    if (changed) {
        // Points the readers at the previous decision while the new one waits for triangulation.
        // The flag test below avoids queueing a waiting chunk twice.
        chunk->m_readBoxes = &chunk->m_prevBoxes;
        if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            ChunkQueueTriangulation(chunk, triangulate);
    } else {
        // With equal splits the leaves of the previous map still fit, so they are taken over
        // without a new triangulation.
        TrnBoxMapTakeLeaves(&chunk->m_curBoxes, &chunk->m_prevBoxes);
    }
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TerrainChunk* other = chunk->m_neighbor[d];
        if ((edges >> d) & 1 && ChunkIsBuilt(other) && !other->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            ChunkQueueTriangulation(other, triangulate);
    }
}

// ---- Index lists ----
static uint16_t s_indexScratch[CHUNK_SIZE * CHUNK_SIZE * 2 * 3];

// Emits the triangles of one leaf box.
static uint32_t EmitBox(const TrnBoxMap* map, uint32_t box, uint32_t count) {
    const TrnTables& t = TrnTablesGet();
    // Triangle points are laid out over a whole chunk and shrunk to the box. For a box a quarter
    // of the chunk wide the shift is 2, so point (16, 8) becomes (4, 2) from the box's origin.
    const uint32_t shift = CHUNK_SIZE_LOG2 - MathHighBitPos(t.boxSize[box]);
    const TrnPoint o = t.boxOrigin[box];
    TrnBoxMapWalkNodes(
        map, box, [](uint32_t) { return true; },
        [&](uint32_t k) {
            // A triangle that would overrun the scratch array is dropped whole, so count stays a
            // multiple of three.
            if (count + 3 > sizeof(s_indexScratch) / sizeof(s_indexScratch[0]))
                return;
            for (uint32_t i = 0; i < 3; ++i) {
                const TrnPoint p = t.vertex[t.tri[k][i]];
                s_indexScratch[count++] = (uint16_t)t.vertexAt[o.y + (p.y >> shift)][o.x + (p.x >> shift)];
            }
        });
    return count;
}

void ChunkModel(TerrainChunk* chunk) {
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    ASSERT_TEXT(!chunk->m_indexBuffer.indices, "!m_indexBuffer.indices");
    chunk->FlagClear(CHUNK_FLAG_AWAITING_MODELING);
    if (chunk->FlagTest(CHUNK_FLAG_FULL_MESH)) {
        // The full mesh gets just a count here; its indices pointer stays null.
        chunk->m_indexBuffer.count = CHUNK_SIZE * CHUNK_SIZE * 4;
        return;
    }
    const TrnBoxMap* map = &chunk->m_curBoxes;
    uint32_t count = 0;
    TrnChainIter it;
    TrnChainIterBegin(&it, &map->m_leaves);
    uint16_t box;
    while (TrnChainIterNext(&it, &box))
        count = EmitBox(map, box, count);
    uint32_t highest = 0;
    for (uint32_t i = 0; i < count; ++i)
        highest = s_indexScratch[i] > highest ? s_indexScratch[i] : highest;
    chunk->m_indexBuffer.count = count;
    chunk->m_indexBuffer.vertexCount = highest + 1;
    // At least one index is allocated, so an empty list does not ask for zero bytes. The chunk
    // keeps the buffer, and it must be gone before the next call, as asserted above.
    chunk->m_indexBuffer.indices = (uint16_t*)MEM_ALLOC((count ? count : 1) * sizeof(uint16_t), 0);
    MemCopy(chunk->m_indexBuffer.indices, s_indexScratch, count * sizeof(uint16_t));
}
