// The terrain update: a square window of chunks follows the camera, chunks
// entering it are queued as tasks and chunks leaving it are released, and
// each run serves queued tasks one step at a time until the run's work
// allowance is spent.  Chunks finished during a pass are installed together
// when the next pass begins, so neighbours change their meshes in one frame.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/grbuild.h"

#include <math.h>

using namespace ITerrain;

// TerrainUpdateRun multiplies these by 1000, so entry 0 gives a run an allowance of 3,000,000,
// against step costs in this code of 1000 or less per payment.
static const uint32_t s_budgets[MAP_TERRAIN_BUDGETS] = {3000, 5000, 5000000};
// One value shared by all terrains. MoveWindow multiplies the radius by it, so zero would shrink
// the window to a single chunk; TerrainSetDetailScale turns zero into 1.
static uint32_t       s_detailScale = 1;

// The flags QueueBuild sets together with its three tasks. Light is left out, because a build does
// not queue a light task unless its caller asks.
constexpr uint32_t QUEUED_ALL = CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_TEXTURE;
// TerrainSetCamera uses this both as the side of a camera cell and as the distance that counts as
// a jump. It must stay half of CHUNK_WORLD, since a cell number divided by 2 is taken as a chunk
// number there.
constexpr float    HALF_CHUNK = 1536.0f;
constexpr float    CHUNK_WORLD = (float)(CHUNK_SIZE * XY_DIST);
constexpr uint32_t NO_PASS = 0xFFFFFFFF;

// Cells and chunks of camera positions far off the map stay far off without
// overflowing (a NaN lands off the map too).
static int32_t FloorClamped(float v) {
    // The test is written negated so that a NaN, for which every comparison is false, takes this
    // branch too and does not reach the cast, where its result would be undefined.
    if (!(v >= -1.0e9f))
        return -1000000000;
    if (v > 1.0e9f)
        return 1000000000;
    // The floor matters left of or above the map: -0.5 must become cell -1, while a plain cast
    // would give 0 and put the camera on the map.
    return (int32_t)floorf(v);
}

// Rectangles are half open, so equal edges mean empty. Inverted edges count as empty as well,
// which MoveWindow needs when two windows do not overlap.
static bool RectEmpty(const ChunkRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

static bool InRect(const ChunkRect& r, ChunkCoord c) { return c.x >= r.x0 && c.x < r.x1 && c.y >= r.y0 && c.y < r.y1; }

static float Height(const Terrain* terrain, uint32_t x, uint32_t y) {
    return TiledGridAt4(&terrain->mapMgr.heights, x, y);
}

// ---- Queuing ----
static void QueueBuild(Terrain* terrain, TerrainChunk* chunk, uint32_t extraFlags) {
    TerrainTaskQueues* q = &terrain->tasks;
    // The sequence goes up when the camera changes cell and on invalidation or requeue, so tasks
    // queued for one such event carry the same stamp.
    const uint32_t seq = (uint32_t)terrain->update.sequence;
    // The flags mirror what is in the queues: other code tests them to avoid queuing twice, and
    // RemoveChunks uses them to find the tasks it has to take out.
    chunk->FlagSet(QUEUED_ALL | extraFlags);
    TerrainTaskAdd(q, TASK_BUILD, seq, chunk->coord);
    TerrainTaskAdd(q, TASK_PREDECIMATE, seq, chunk->coord);
    TerrainTaskAdd(q, TASK_TEXTURE, seq, chunk->coord);
    if (extraFlags & CHUNK_FLAG_QUEUED_LIGHT)
        TerrainTaskAdd(q, TASK_LIGHT, seq, chunk->coord);
}

static void QueueTexture(Terrain* terrain, TerrainChunk* chunk) {
    chunk->FlagSet(CHUNK_FLAG_QUEUED_TEXTURE);
    TerrainTaskAdd(&terrain->tasks, TASK_TEXTURE, (uint32_t)terrain->update.sequence, chunk->coord);
}

// This task names no chunk. It works through the lists in the update state, which predecimation
// steps fill by way of ChunkLodUpdate, so one task serves a whole batch of chunks.
static void QueueDecimate(Terrain* terrain) {
    TerrainTaskAddDecimate(&terrain->tasks, TASK_DECIMATE, (uint32_t)terrain->update.sequence);
}

// Bit 1 of flags marks the heights as changed, which makes the build recompute roughness and
// peaks; bit 2 adds a light task. Records missing from the rectangle are created here.
static void AddChunks(Terrain* terrain, const ChunkRect& rect, uint32_t flags) {
    if (RectEmpty(rect))
        return;
    bool any = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            TerrainChunk* chunk = ChunkGetOrCreate(&terrain->chunkMgr, {x, y});
            if (chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD))
                continue;
            // A new record learns where it is now: its tasks name it by it.
            if (!ChunkIsBuilt(chunk))
                ChunkSetPosition(chunk, {x, y}, terrain->mapRect);
            uint32_t extra = 0;
            if (flags & 1)
                extra |= CHUNK_FLAG_HEIGHTS_CHANGED;
            if (flags & 2)
                extra |= CHUNK_FLAG_QUEUED_LIGHT;
            QueueBuild(terrain, chunk, extra);
            any = true;
        }
    if (any)
        QueueDecimate(terrain);
}

// Declared early because RemoveChunks has to drive a running decimation to its end.
static bool StepDecimate(Terrain* terrain, int64_t* allowance);

static void RemoveChunks(Terrain* terrain, const ChunkRect& rect) {
    if (RectEmpty(rect))
        return;
    TerrainUpdate& u = terrain->update;
    TerrainTaskQueues* q = &terrain->tasks;
    // The decimation's lists name chunks of the window: it finishes first.
    for (uint32_t guard = 0; q->m_activeTask == TASK_DECIMATE && guard < 64; ++guard) {
        // Each call gets a fresh allowance and completes at most one phase, so a decimation
        // standing at phase 0 needs two or three calls. One allowance pays for 5,000
        // triangulations even at their top cost of 1000.
        int64_t allowance = 5000000;
        StepDecimate(terrain, &allowance);
    }
    // The vertex grid is a cache for one chunk. If it stayed valid after that chunk left, a later
    // chunk at the same coordinate would take the old contents as its own.
    if (u.vertexGridValid && InRect(rect, u.vertexGridChunk))
        u.vertexGridValid = false;
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            const ChunkCoord coord = {x, y};
            TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, coord);
            if (!chunk)
                continue;
            // A build between its two phases has already given up its queued flag, so the table
            // below would miss it. The same holds for a texture task past phase 0, which may also
            // hold half-composed images that must be released.
            if (chunk->FlagTest(CHUNK_FLAG_GEOMETRY_PENDING)) {
                TerrainTaskRemoveChunk(q, TASK_BUILD, coord);
                chunk->FlagClear(CHUNK_FLAG_GEOMETRY_PENDING);
            } else if (chunk->FlagTest(CHUNK_FLAG_TEXTURING)) {
                TerrainTaskRemoveChunk(q, TASK_TEXTURE, coord);
                chunk->FlagClear(CHUNK_FLAG_TEXTURING);
                TerrainTexReleaseImages(terrain);
            }
            static const struct {
                uint32_t flag, kind;
            } s_queued[] = {{CHUNK_FLAG_QUEUED_BUILD, TASK_BUILD},
                            {CHUNK_FLAG_QUEUED_PREDECIMATE, TASK_PREDECIMATE},
                            {CHUNK_FLAG_QUEUED_LIGHT, TASK_LIGHT},
                            {CHUNK_FLAG_QUEUED_TEXTURE, TASK_TEXTURE}};
            for (const auto& k : s_queued)
                if (chunk->FlagTest(k.flag))
                    TerrainTaskRemoveChunk(q, k.kind, coord);
            // A relight is queued without its flag: it goes too.
            TerrainTaskRemoveChunk(q, TASK_LIGHT, coord);
            chunk->FlagClear(CHUNK_FLAG_QUEUED_BUILD | CHUNK_FLAG_QUEUED_PREDECIMATE | CHUNK_FLAG_QUEUED_LIGHT |
                             CHUNK_FLAG_QUEUED_TEXTURE);
            // The install list names chunks by coordinate, and InstallAll expects each entry to be
            // a built chunk. The entry is removed by moving the last one into its place, as the
            // order of installs does not matter.
            if (chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
                uint32_t i = 0;
                while (i < u.installs.Count() && (u.installs[i].x != x || u.installs[i].y != y))
                    ++i;
                if (ALWAYS(i < u.installs.Count())) {
                    u.installs[i] = u.installs.Last();
                    u.installs.SetCount(u.installs.Count() - 1);
                }
            }
            // Directions come in opposite pairs, so d ^ 1 is the way back: the neighbour in
            // direction 0 knows this chunk as its direction 1. Its link is cut and its expected
            // splits are cancelled before the record is released, or it would keep a dangling
            // pointer.
            for (uint32_t d = 0; d < DIRECTIONS; ++d) {
                TerrainChunk* other = chunk->m_neighbor[d];
                if (!other)
                    continue;
                other->m_neighbor[d ^ 1] = nullptr;
                other->m_splitsToBeReceived &= (uint8_t)~(1u << (d ^ 1));
            }
            ChunkRelease(&terrain->chunkMgr, coord);
        }
}

// ---- Window ----
static uint32_t ClampTo(int64_t v, uint32_t limit) {
    // Working in 64 bits lets the caller subtract the radius without wrapping: -5 becomes 0. A
    // result equal to the limit is valid, since it serves as an exclusive end.
    return v < 0 ? 0 : v > (int64_t)limit ? limit : (uint32_t)v;
}

// The parts of `from` outside `keep`: the columns left and right of it at
// full height, then the rows above and below it within its columns.  Both
// sides of each axis are covered, so a window that shrinks on both sides
// releases both.
static void ForEachOutside(Terrain* terrain, const ChunkRect& from, const ChunkRect& keep,
                           void (*fn)(Terrain*, const ChunkRect&)) {
    // `keep` must lie inside `from`. With from {0,0,7,7} and keep {1,2,7,7} the calls cover 7, 0,
    // 12 and 0 chunks, which is 49 less the 30 kept. Strips can be empty, so fn must accept an
    // empty rectangle.
    fn(terrain, {from.x0, from.y0, keep.x0, from.y1});
    fn(terrain, {keep.x1, from.y0, from.x1, from.y1});
    fn(terrain, {keep.x0, from.y0, keep.x1, keep.y0});
    fn(terrain, {keep.x0, keep.y1, keep.x1, from.y1});
}

static void AddPlain(Terrain* terrain, const ChunkRect& rect) { AddChunks(terrain, rect, 0); }

static void MoveWindow(Terrain* terrain, int32_t cx, int32_t cy) {
    TerrainUpdate& u = terrain->update;
    const ChunkCoord grid = terrain->chunkMgr.m_gridDims;
    // The product is formed in 64 bits and capped afterwards, so a large radius with a large scale
    // cannot wrap round to a small window.
    uint64_t r = (uint64_t)u.radius * s_detailScale;
    if (r > TERRAIN_WINDOW_RADIUS_MAX)
        r = TERRAIN_WINDOW_RADIUS_MAX;
    // The extra 1 makes the end exclusive with the centre chunk counted: centre 10 and radius 3
    // give 7 to 14, seven chunks. At centre 1 the low side is cut, leaving 0 to 5.
    ChunkRect next = {ClampTo((int64_t)cx - (int64_t)r, grid.x), ClampTo((int64_t)cy - (int64_t)r, grid.y),
                      ClampTo((int64_t)cx + (int64_t)r + 1, grid.x), ClampTo((int64_t)cy + (int64_t)r + 1, grid.y)};
    // Far off the map both edges clamp to the same value, which may be 0 or the grid size. Setting
    // all such windows to zeros makes them compare equal, so moving about out there does no work.
    if (RectEmpty(next))
        next = {};
    const ChunkRect old = u.window;
    if (next.x0 == old.x0 && next.y0 == old.y0 && next.x1 == old.x1 && next.y1 == old.y1)
        return;
    ChunkRect overlap = {old.x0 > next.x0 ? old.x0 : next.x0, old.y0 > next.y0 ? old.y0 : next.y0,
                         old.x1 < next.x1 ? old.x1 : next.x1, old.y1 < next.y1 ? old.y1 : next.y1};
    // With nothing in common the overlap may be inverted, and ForEachOutside would then build
    // wrong strips from it. The whole old window is released and the whole new one added.
    if (RectEmpty(old) || RectEmpty(next) || RectEmpty(overlap)) {
        RemoveChunks(terrain, old);
        AddPlain(terrain, next);
    } else {
        ForEachOutside(terrain, old, overlap, RemoveChunks);
        ForEachOutside(terrain, next, overlap, AddPlain);
    }
    u.window = next;
}

// ---- Camera ----
void TerrainSetCamera(Terrain* terrain, const Vec3& position, const Vec3& target, uint32_t runNow) {
    TERRAIN_CHECK(terrain, );
    TerrainUpdate& u = terrain->update;
    const MapRect& m = terrain->mapRect;
    // Rows count downwards from the top edge y1, columns rightwards from x0, in cells half a chunk
    // wide.
    const int32_t row = FloorClamped((m.y1 - position.y) / HALF_CHUNK);
    const int32_t col = FloorClamped((position.x - m.x0) / HALF_CHUNK);

    // Is the camera near a chunk that wants its full-detail mesh?
    static const int8_t s_near[4][4][2] = {{{-1, -1}, {0, -1}, {-1, 0}, {0, 0}},
                                           {{0, -1}, {1, -1}, {1, 0}, {0, 0}},
                                           {{-1, 0}, {-1, 1}, {0, 1}, {0, 0}},
                                           {{1, 0}, {0, 1}, {1, 1}, {0, 0}}};
    bool nearDirty = false;
    // Negative cells are left out, since the parity and the division by 2 below are meant for
    // cells on the map.
    if (col >= 0 && row >= 0) {
        const ChunkCoord grid = terrain->chunkMgr.m_gridDims;
        // The parity tells which quarter of its chunk the camera is in, and the table lists that
        // chunk and the three that touch the quarter. Column 5, row 8 is chunk (2,4) with parity
        // 1, so chunks (2,3), (3,3), (3,4) and (2,4) are looked at.
        const uint32_t parity = (uint32_t)(col & 1) | (uint32_t)(row & 1) << 1;
        for (const auto& o : s_near[parity]) {
            const int64_t x = col / 2 + o[0], y = row / 2 + o[1];
            if (x < 0 || y < 0 || x >= grid.x || y >= grid.y)
                continue;
            const TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, {(uint32_t)x, (uint32_t)y});
            nearDirty = nearDirty || (chunk && chunk->FlagTest(CHUNK_FLAG_MESH_DIRTY));
        }
    }
    u.flags = nearDirty ? u.flags | TERRAIN_UPDATE_FLAG_NEAR_FULL_MESH : u.flags & ~TERRAIN_UPDATE_FLAG_NEAR_FULL_MESH;

    const float dx = position.x - u.camera.x, dy = position.y - u.camera.y;
    // A move of more than half a chunk since the last call counts as a jump. The comparison is
    // negated so that a NaN distance is treated as a jump too.
    uint32_t urgency = !(dx * dx + dy * dy <= HALF_CHUNK * HALF_CHUNK) ? TERRAIN_URGENCY_JUMP : nearDirty ? 10 : 3;
    // The flag says the last call did not run the update, so its urgency has not been served yet.
    // The greater of the two is kept: a 10 followed by a 3 stays 10.
    if (u.flags & TERRAIN_UPDATE_FLAG_KEEP_URGENCY) {
        u.flags &= ~TERRAIN_UPDATE_FLAG_KEEP_URGENCY;
        urgency = urgency > u.urgency ? urgency : u.urgency;
    }
    u.urgency = urgency;
    if (!runNow)
        u.flags |= TERRAIN_UPDATE_FLAG_KEEP_URGENCY;

    // The sequence rises before any queuing, so the tasks of this move carry a new stamp. Crossing
    // half a chunk asks for a re-evaluation; the window itself moves when the whole-chunk centre
    // changes.
    if (col != u.cell[0] || row != u.cell[1]) {
        ++u.sequence;
        u.cell[0] = col;
        u.cell[1] = row;
        const int32_t cx = FloorClamped((position.x - m.x0) / CHUNK_WORLD);
        const int32_t cy = FloorClamped((m.y1 - position.y) / CHUNK_WORLD);
        // MoveWindow is called from here alone, so a new view distance or detail scale shows in
        // the window when the centre next changes.
        if (cx != u.centre[0] || cy != u.centre[1]) {
            u.centre[0] = cx;
            u.centre[1] = cy;
            MoveWindow(terrain, cx, cy);
        }
        u.flags |= TERRAIN_UPDATE_FLAG_REEVALUATE;
    }
    // Stored after the distance test, which needs the old position, and before the run, whose
    // steps measure level of detail from the new one.
    u.camera = position;
    u.target = target;
    if (runNow)
        TerrainUpdateRun(terrain, 0);
}

void TerrainSetBudget(Terrain* terrain, uint32_t budget) {
    TERRAIN_CHECK(terrain, );
    // An index out of range leaves the earlier budget in force.
    if (ALWAYS(budget < MAP_TERRAIN_BUDGETS))
        terrain->update.budget = s_budgets[budget];
}

uint32_t TerrainEnableUpdates(Terrain* terrain, uint32_t enable) {
    TERRAIN_CHECK(terrain, 0);
    TerrainUpdate& u = terrain->update;
    // Pausing stops TerrainUpdateRun, while camera moves and invalidations go on queuing tasks.
    // The result is the whole flags word, not just the paused bit.
    u.flags = enable ? u.flags & ~TERRAIN_UPDATE_FLAG_PAUSED : u.flags | TERRAIN_UPDATE_FLAG_PAUSED;
    return u.flags;
}

void TerrainSetDetailScale(uint32_t scale) { s_detailScale = scale ? scale : 1; }

void TerrainUpdateSetViewDistance(Terrain* terrain, float distance) {
    TERRAIN_CHECK(terrain, );
    terrain->update.viewDistance = distance;
    // The distance is rounded to whole chunks, so 10.4 chunks become 10. A negative or NaN
    // distance fails both tests, gives 0 and is raised to the minimum of 3; a huge one is capped
    // before the cast could overflow.
    const float chunks = distance / CHUNK_WORLD;
    const uint32_t radius = chunks >= 0.0f && chunks < 1.0e6f ? (uint32_t)lrintf(chunks) : chunks >= 1.0e6f ? 1000000 : 0;
    terrain->update.radius = radius < 3 ? 3 : radius;
}

// ---- Re-evaluation, invalidation ----
static void Reevaluate(Terrain* terrain) {
    TerrainUpdate& u = terrain->update;
    // Cleared before the window test, so a request made while the camera is off the map is used
    // up. Chunks that enter later have their level evaluated by their own build.
    u.flags &= ~TERRAIN_UPDATE_FLAG_REEVALUATE;
    if (RectEmpty(u.window))
        return;
    bool anyBuilt = false;
    ChunkIter it;
    ChunkRange(&terrain->chunkMgr, u.window, &it);
    ChunkCoord coord;
    TerrainChunk* chunk;
    while (ChunkIterNext(&it, &coord, &chunk)) {
        if (!ChunkIsBuilt(chunk))
            continue;
        uint32_t change = 0;
        // A change of 1 calls for new geometry, and with it new textures; a change of 2 needs
        // textures alone. Unbuilt chunks were skipped above because StepBuild evaluates them
        // itself.
        ChunkEvalFarLevel(chunk, terrain, u.camera.x, u.camera.y, &change);
        if (change == 1 && !chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD))
            QueueBuild(terrain, chunk, 0);
        else if (change == 2 && !chunk->FlagTest(CHUNK_FLAG_QUEUED_TEXTURE))
            QueueTexture(terrain, chunk);
        // The level of detail depends on the camera, so every built chunk in the window is looked
        // at again even if its far level stayed the same. A build queued just above has already
        // set this flag, so no second task is added.
        if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_PREDECIMATE)) {
            chunk->FlagSet(CHUNK_FLAG_QUEUED_PREDECIMATE);
            TerrainTaskAdd(&terrain->tasks, TASK_PREDECIMATE, (uint32_t)u.sequence, coord);
        }
        anyBuilt = true;
    }
    if (anyBuilt)
        QueueDecimate(terrain);
}

// Bit 2 of level relights, bit 1 rebuilds chunks that have the full mesh. Chunks not rebuilt get a
// texture task if none is queued; a rebuild brings its own. Unbuilt chunks are left alone, as
// their first build reads the current data.
void TerrainUpdateInvalidate(Terrain* terrain, const ChunkRect& rect, uint32_t level) {
    TERRAIN_CHECK(terrain, );
    ++terrain->update.sequence;
    const ChunkCoord grid = terrain->chunkMgr.m_gridDims;
    const ChunkRect r = {rect.x0, rect.y0, rect.x1 < grid.x ? rect.x1 : grid.x, rect.y1 < grid.y ? rect.y1 : grid.y};
    if (RectEmpty(r))
        return;
    bool anyBuild = false;
    ChunkIter it;
    ChunkRange(&terrain->chunkMgr, r, &it);
    ChunkCoord coord;
    TerrainChunk* chunk;
    while (ChunkIterNext(&it, &coord, &chunk)) {
        if (!ChunkIsBuilt(chunk))
            continue;
        if (level & 2)
            TerrainTaskAdd(&terrain->tasks, TASK_LIGHT, (uint32_t)terrain->update.sequence, coord);
        if ((level & 1) && chunk->FlagTest(CHUNK_FLAG_FULL_MESH) && !chunk->FlagTest(CHUNK_FLAG_QUEUED_BUILD)) {
            QueueBuild(terrain, chunk, 0);
            anyBuild = true;
        } else if (!chunk->FlagTest(CHUNK_FLAG_QUEUED_TEXTURE)) {
            QueueTexture(terrain, chunk);
        }
    }
    if (anyBuild)
        QueueDecimate(terrain);
}

void TerrainUpdateRequeue(Terrain* terrain, const ChunkRect& rect, uint32_t flags) {
    TERRAIN_CHECK(terrain, );
    TerrainUpdate& u = terrain->update;
    ++u.sequence;
    ++u.requeues;
    const ChunkCoord grid = terrain->chunkMgr.m_gridDims;
    const ChunkRect r = {rect.x0, rect.y0, rect.x1 < grid.x ? rect.x1 : grid.x, rect.y1 < grid.y ? rect.y1 : grid.y};
    // Unlike an invalidation, this creates missing records and queues unbuilt chunks as well.
    AddChunks(terrain, r, flags);
    // The column right of the rectangle stitches to the new meshes.
    if (!RectEmpty(r) && r.x1 < u.window.x1)
        TerrainUpdateInvalidate(terrain, {r.x1, r.y0, r.x1 + 1, r.y1}, 1);
}

// ---- Geometry input ----
void TerrainBuildFullMesh(Terrain* terrain, ChunkCoord coord) {
    TerrainUpdate& u = terrain->update;
    // There is one buffer for the full mesh, waiting between the two phases of a build. A mesh
    // that was never handed to a geoset is freed here.
    MemFree(u.fullMesh);
    u.fullMesh = (TrnFullVertex*)MEM_ALLOC(TRN_FULL_VERTS * sizeof(TrnFullVertex), MEM_FLAG_ZERO);
    const float ox = terrain->mapRect.x0 + (float)(coord.x * CHUNK_SIZE) * (float)XY_DIST;
    const float oy = terrain->mapRect.y1 - (float)(coord.y * CHUNK_SIZE) * (float)XY_DIST;
    const uint32_t bx = coord.x * CHUNK_SIZE, by = coord.y * CHUNK_SIZE;
    // The corner orders go into a buffer shared by the whole terrain and are read back per cell
    // below, so they must be computed for this chunk first.
    TerrainComputeCornerOrders(terrain, coord);
    TerrainSeedChunk(terrain, coord);
    // Cells do not share vertices, so an inner grid point is written by four cells. Its normal is
    // sampled once here and reused.
    Vec3 normals[CHUNK_SIZE + 1][CHUNK_SIZE + 1];
    for (uint32_t j = 0; j <= CHUNK_SIZE; ++j)
        for (uint32_t i = 0; i <= CHUNK_SIZE; ++i)
            normals[j][i] = TerrainSampleNormal(terrain, bx + i, by + j);
    // The corner order is left and right on the upper row, then left and right on the lower. The
    // triangle indices in StepBuild and the tile ids below rely on the same order.
    static const uint32_t s_corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    float rowFrac = 0.0f;
    // The step is 1/32, which a float holds exactly, so adding it up does not drift. It has to
    // match the number of cells along a chunk for the coordinates to end at 1.
    for (uint32_t r = 0; r < CHUNK_SIZE; ++r, rowFrac += 0.03125f) {
        float colFrac = 0.0f;
        for (uint32_t c = 0; c < CHUNK_SIZE; ++c, colFrac += 0.03125f) {
            TrnFullVertex* quad = u.fullMesh + 4 * (r * CHUNK_SIZE + c);
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t i = c + s_corner[k][0], j = r + s_corner[k][1];
                TrnFullVertex& v = quad[k];
                v.x = ox + (float)(XY_DIST * i);
                // World y falls as the row number rises.
                v.y = oy - (float)(XY_DIST * j);
                v.z = Height(terrain, bx + i, by + j);
                v.nx = normals[j][i].x;
                v.ny = normals[j][i].y;
                v.nz = normals[j][i].z;
                v.uv[3][0] = colFrac + (s_corner[k][0] ? 0.03125f : 0.0f);
                v.uv[3][1] = rowFrac + (s_corner[k][1] ? 0.03125f : 0.0f);
            }
            const uint32_t x = bx + c, y = by + r;
            const TiledGrid* tiles = &terrain->mapMgr.tiles;
            // A tile id belongs to a corner, not a cell, so the last column and row read ids one
            // past the chunk's own cells.
            const uint32_t ids[4] = {TiledGridAt1(tiles, x, y), TiledGridAt1(tiles, x + 1, y),
                                     TiledGridAt1(tiles, x, y + 1), TiledGridAt1(tiles, x + 1, y + 1)};
            TerrainCellLayers(terrain, ids, terrain->tex.state.cornerOrders[r * CHUNK_SIZE + c],
                              TerrainNextVariant(terrain, x, y), quad);
        }
    }
}

// ---- Steps ----
static bool Pay(int64_t* allowance, int64_t cost) {
    // A cost is paid whole or not at all. With 130 left and a cost of 1000 the allowance stays
    // 130, and a step that pays before changing anything can simply be tried again in the next
    // run.
    if (cost > *allowance)
        return false;
    *allowance -= cost;
    return true;
}

static void MarkInstall(TerrainUpdate& u, TerrainChunk* chunk) {
    // The flag keeps a chunk from being listed twice, however many steps touch it during a pass.
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL)) {
        chunk->FlagSet(CHUNK_FLAG_AWAITING_INSTALL);
        u.installs.Add(chunk->coord);
    }
}

// For chunks whose triangles changed: a chunk that is triangulated and then receives splits from
// several neighbours still gets one entry in each list.
static void MarkModelAndInstall(TerrainUpdate& u, TerrainChunk* chunk) {
    if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING)) {
        chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
        u.modeling.Add(chunk->coord);
    }
    MarkInstall(u, chunk);
}

static void LinkNeighbours(Terrain* terrain, TerrainChunk* chunk) {
    const ChunkCoord c = chunk->coord, grid = terrain->chunkMgr.m_gridDims;
    const bool has[DIRECTIONS] = {c.x > 0, c.x + 1 < grid.x, c.y > 0, c.y + 1 < grid.y};
    // At column or row 0 the subtraction wraps to a huge number. That entry is not looked up,
    // because `has` is false for it.
    const ChunkCoord at[DIRECTIONS] = {{c.x - 1, c.y}, {c.x + 1, c.y}, {c.x, c.y - 1}, {c.x, c.y + 1}};
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        TerrainChunk* other = has[d] ? ChunkGet(&terrain->chunkMgr, at[d]) : nullptr;
        if (!ChunkIsBuilt(other)) {
            chunk->m_neighbor[d] = nullptr;
            continue;
        }
        chunk->m_neighbor[d] = other;
        // Links are made on both sides at once, using the opposite direction d ^ 1. RemoveChunks
        // depends on this symmetry when it cuts them.
        other->m_neighbor[d ^ 1] = chunk;
        // Splits recorded before the two chunks were linked are marked as due, on whichever side
        // has yet to take them in.
        if (chunk->m_sentSplits[d].count)
            other->m_splitsToBeReceived |= (uint8_t)(1u << (d ^ 1));
        if (other->m_sentSplits[d ^ 1].count)
            chunk->m_splitsToBeReceived |= (uint8_t)(1u << d);
    }
}

// The head task of a kind (the active one: it has one).
template <class T> static T* HeadTask(Terrain* terrain, uint32_t kind) {
    // The cast is unchecked: T must be the task type that belongs to the kind.
    T* task = static_cast<T*>(TerrainTaskHead(&terrain->tasks, kind));
    ASSERT_TEXT(task, "task");
    return task;
}

// A phase no step knows: the task is dropped.
static bool DropTask(Terrain* terrain, uint32_t kind, const char* assertion) {
    ASSERT_TEXT(false, assertion);
    TerrainTaskPop(&terrain->tasks, kind);
    // True counts as progress, so the run goes on with the next task and does not stop at a bad
    // one.
    return true;
}

static HGrMaterial PlainMaterial(Terrain* terrain) {
    // Made on first use, shared by all untextured chunks, and closed in TerrainUpdateFree.
    if (!terrain->update.plainMaterial)
        terrain->update.plainMaterial = GrBuildColorMaterialDefault(0xFF808080);
    return terrain->update.plainMaterial;
}

// Phase 0 places the chunk and prepares vertices; phase 1 turns them into a geoset and leaves it
// pending for the next install. Both pay before they change anything, so a refused payment leaves
// the task as it was.
static bool StepBuild(Terrain* terrain, int64_t* allowance) {
    TerrainUpdate& u = terrain->update;
    BuildTask* task = HeadTask<BuildTask>(terrain, TASK_BUILD);
    if (!task)
        return false;
    TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, task->coord);
    if (NEVER(!chunk)) {
        TerrainTaskPop(&terrain->tasks, TASK_BUILD);
        return true;
    }
    const bool full = chunk->FlagTest(CHUNK_FLAG_FULL_MESH);
    const ChunkCoord c = task->coord;
    switch (task->phase) {
    case 0:
        if (!Pay(allowance, full ? 1000 : 120))
            return false;
        // Placing, linking and corner heights belong to the first build; a rebuild keeps them. The
        // level change is ignored because the build that would answer it is already under way.
        if (!ChunkIsBuilt(chunk)) {
            ChunkSetPosition(chunk, c, terrain->mapRect);
            LinkNeighbours(terrain, chunk);
            const uint32_t x = c.x * CHUNK_SIZE, y = c.y * CHUNK_SIZE;
            ChunkSetCornerHeights(chunk, Height(terrain, x, y), Height(terrain, x + CHUNK_SIZE, y),
                                  Height(terrain, x, y + CHUNK_SIZE), Height(terrain, x + CHUNK_SIZE, y + CHUNK_SIZE));
            uint32_t ignored;
            ChunkEvalFarLevel(chunk, terrain, u.camera.x, u.camera.y, &ignored);
            chunk->FlagSet(CHUNK_FLAG_BUILT);
        }
        // Tested afresh, since `full` was read before the far level was evaluated.
        if (chunk->FlagTest(CHUNK_FLAG_FULL_MESH))
            TerrainBuildFullMesh(terrain, c);
        else
            TerrainUpdateVertexGrid(terrain, c);
        // From here the pending flag stands for this task, and RemoveChunks looks for it if the
        // chunk leaves between the phases.
        chunk->FlagClear(CHUNK_FLAG_QUEUED_BUILD);
        chunk->FlagSet(CHUNK_FLAG_GEOMETRY_PENDING);
        task->phase = 1;
        return true;
    case 1: {
        ASSERT_TEXT(ChunkIsBuilt(chunk), "ChunkIsBuilt(chunk)");
        const bool changed = chunk->FlagTest(CHUNK_FLAG_HEIGHTS_CHANGED);
        // Changed heights add 870 to either price, 970 against 100 for the grid and 1000 against
        // 130 for the full mesh, for the roughness and peaks below.
        if (!Pay(allowance, changed ? (full ? 1000 : 970) : (full ? 130 : 100)))
            return false;
        if (changed) {
            TerrainComputeBoxRoughness(terrain, c.x, c.y, chunk->m_errorField);
            TerrainComputePeaks(terrain, c);
            chunk->FlagClear(CHUNK_FLAG_HEIGHTS_CHANGED);
        }
        HGrGeoset geometry;
        if (full) {
            if (NEVER(!u.fullMesh))
                TerrainBuildFullMesh(terrain, c);
            uint16_t* indices = (uint16_t*)MEM_ALLOC(TRN_FULL_INDICES * sizeof(uint16_t), 0);
            for (uint32_t q = 0; q < CHUNK_SIZE * CHUNK_SIZE; ++q) {
                // Four vertices and two triangles per cell: cell 1 gives 4, 5, 6 and 6, 5, 7,
                // sharing the edge from 5 to 6. The highest index must fit in 16 bits.
                const uint16_t v = (uint16_t)(4 * q);
                const uint16_t tri[6] = {v, (uint16_t)(v + 1), (uint16_t)(v + 2), (uint16_t)(v + 2),
                                         (uint16_t)(v + 1), (uint16_t)(v + 3)};
                MemCopy(indices + 6 * q, tri, sizeof(tri));
            }
            // The geoset takes over both arrays, so neither is freed here, and the slot is set to
            // null to keep TerrainBuildFullMesh from freeing the vertices again.
            geometry = GrGeosetCreate(TRN_FULL_VERTS, TRN_FULL_VERTEX_FORMAT, u.fullMesh, TRN_FULL_INDICES, indices,
                                      GR_GEOSET_TAKE_INDICES | GR_GEOSET_TAKE_VERTICES);
            u.fullMesh = nullptr;
        } else {
            TerrainUpdateVertexGrid(terrain, c);  // nothing when it still holds this chunk
            // No ownership passes here: the vertex grid stays with the terrain as a cache for
            // later chunks.
            geometry = GrGeosetCreate(CHUNK_VERTS, TRN_GRID_VERTEX_FORMAT, u.vertexGrid, 0, nullptr, 0);
        }
        ChunkSetPendingGeometry(chunk, geometry);
        if (geometry)
            HandleClose(geometry);
        // Until its textures are composed a chunk is drawn plain, so the
        // ground never has a hole while the texture task waits its turn.
        if (!chunk->material && !chunk->pendingMaterial)
            ChunkSetPendingMaterial(chunk, PlainMaterial(terrain));
        chunk->FlagClear(CHUNK_FLAG_GEOMETRY_PENDING);
        chunk->FlagSet(CHUNK_FLAG_FORCE_TRIANGULATION);
        MarkInstall(u, chunk);
        TerrainTaskPop(&terrain->tasks, TASK_BUILD);
        return true;
    }
    default:
        return DropTask(terrain, TASK_BUILD, "No valid case for switch variable 'task->phase'");
    }
}

static bool StepPredecimate(Terrain* terrain, int64_t* allowance) {
    if (!Pay(allowance, 45))
        return false;
    PredecimateTask* task = HeadTask<PredecimateTask>(terrain, TASK_PREDECIMATE);
    if (!task)
        return false;
    TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, task->coord);
    if (ChunkIsBuilt(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_QUEUED_PREDECIMATE);
        // Chunks that need new triangles are added to the triangulate list, which phase 0 of
        // StepDecimate works through.
        ChunkLodUpdate(chunk, terrain->update.camera, &terrain->update.triangulate);
    }
    TerrainTaskPop(&terrain->tasks, TASK_PREDECIMATE);
    return true;
}

static int64_t TriangulationCost(const TerrainChunk* chunk) {
    // In fixed point this is 200 plus about 1.4 per unit of m_sequence: 100 gives 348100 / 1024 =
    // 339. The cap of 1000 is reached at 572.
    const int64_t cost = ((int64_t)chunk->m_curBoxes.m_sequence * 1433 + 204800) / 1024;
    return cost < 1000 ? cost : 1000;
}

// Phase 0 triangulates, phase 1 passes splits to neighbours and phase 2 builds the index lists.
// The cursors live in the update state, so a run that cannot pay leaves off at an entry and the
// next run resumes there.
static bool StepDecimate(Terrain* terrain, int64_t* allowance) {
    TerrainUpdate& u = terrain->update;
    DecimateTask* task = HeadTask<DecimateTask>(terrain, TASK_DECIMATE);
    if (!task)
        return false;
    const ChunkCoord grid = terrain->chunkMgr.m_gridDims;
    bool progress = false;
    switch (task->phase) {
    case 0:
        // ChunkTriangulate is handed this same list and may extend it, so the count is read again
        // on each turn.
        for (; u.triCursor < u.triangulate.Count(); ++u.triCursor) {
            TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, u.triangulate[u.triCursor]);
            if (!ChunkIsBuilt(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
                continue;
            if (!Pay(allowance, TriangulationCost(chunk)))
                return progress;
            progress = true;
            ChunkTriangulate(chunk, grid, &u.triangulate, &u.sends);
            ChunkRequestSplits(chunk, &u.sends);
            MarkModelAndInstall(u, chunk);
        }
        task->phase = u.sends.Count() ? 1 : 2;
        return true;
    case 1:
        for (; u.sendCursor < u.sends.Count(); ++u.sendCursor) {
            // Copied, not referenced: ChunkSendSplits is given the same list, and an append could
            // move its storage.
            const ChunkSendTask send = u.sends[u.sendCursor];
            TerrainChunk* sender = ChunkGet(&terrain->chunkMgr, {send.x, send.y});
            TerrainChunk* receiver = ChunkIsBuilt(sender) ? sender->m_neighbor[send.direction] : nullptr;
            if (!ChunkIsBuilt(receiver)) {
                // With no built receiver the send is withdrawn, so the sender is not left with
                // splits marked as still to go.
                if (sender)
                    sender->m_splitsToBeSent &= (uint8_t)~(1u << send.direction);
                continue;
            }
            if (!Pay(allowance, 5))
                return progress;
            progress = true;
            ChunkSendSplits(sender, grid, receiver, send.direction, &u.sends);
            // The receiver's triangles have changed, so it must be modelled again even if it was
            // not triangulated itself.
            MarkModelAndInstall(u, receiver);
        }
        task->phase = 2;
        return true;
    case 2:
        for (; u.modelCursor < u.modeling.Count(); ++u.modelCursor) {
            TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, u.modeling[u.modelCursor]);
            if (!ChunkIsBuilt(chunk) || !chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING))
                continue;
            // A flat 100 plus m_sequence, so 250 costs 350, with a cap of 1000.
            int64_t cost = (int64_t)chunk->m_curBoxes.m_sequence + 100;
            if (!Pay(allowance, cost < 1000 ? cost : 1000))
                return progress;
            progress = true;
            // A list the last install did not take is out of date.
            MemFree(chunk->m_indexBuffer.indices);
            chunk->m_indexBuffer.indices = nullptr;
            ChunkModel(chunk);
        }
        TerrainTaskPop(&terrain->tasks, TASK_DECIMATE);
        // Lists and cursors are reset together; a cursor left behind would skip the first entries
        // of the next decimation.
        u.sends.Clear();
        u.triangulate.Clear();
        u.modeling.Clear();
        u.triCursor = u.sendCursor = u.modelCursor = 0;
        return true;
    default:
        return DropTask(terrain, TASK_DECIMATE, "No valid case for switch variable 'phase'");
    }
}

static bool StepLight(Terrain* terrain, int64_t* allowance) {
    if (!Pay(allowance, 1000))
        return false;
    LightTask* task = HeadTask<LightTask>(terrain, TASK_LIGHT);
    if (!task)
        return false;
    TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, task->coord);
    if (ChunkIsBuilt(chunk)) {
        chunk->FlagClear(CHUNK_FLAG_QUEUED_LIGHT);
        chunk->FlagSet(CHUNK_FLAG_LIGHTING);
        const uint32_t x = task->coord.x * CHUNK_SIZE, y = task->coord.y * CHUNK_SIZE;
        // The ends go one beyond the cell count because a chunk has CHUNK_SIZE + 1 points along
        // each side.
        TerrainUpdateIntensityRect(terrain, x, y, x + CHUNK_SIZE + 1, y + CHUNK_SIZE + 1);
        chunk->FlagClear(CHUNK_FLAG_LIGHTING);
    }
    TerrainTaskPop(&terrain->tasks, TASK_LIGHT);
    return true;
}

// Phase 0 prepares, phase 1 unpacks the shadow, phase 2 lights, phases 3 and 4 make the low blend
// and its mips, and phase 5 composes. The images and the shadow scratch are shared by the terrain,
// so one chunk's textures are in work at a time.
static bool StepTexture(Terrain* terrain, int64_t* allowance) {
    TextureTask* task = HeadTask<TextureTask>(terrain, TASK_TEXTURE);
    if (!task)
        return false;
    TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, task->coord);
    switch (task->phase) {
    case 0:
        if (!ChunkIsBuilt(chunk)) {
            TerrainTaskPop(&terrain->tasks, TASK_TEXTURE);
            return true;
        }
        // The level is fixed for the whole task, which can span many runs, while m_farLevel may
        // change meanwhile. With the queued flag cleared, such a change can queue another texture
        // task.
        chunk->textureLevel = chunk->m_farLevel;
        chunk->FlagClear(CHUNK_FLAG_QUEUED_TEXTURE);
        chunk->FlagSet(CHUNK_FLAG_TEXTURING);
        TerrainComputeCornerOrders(terrain, task->coord);
        // What an abandoned task left behind goes first.
        TerrainTexReleaseImages(terrain);
        task->phase = 1;
        return true;
    case 1:
        if (!Pay(allowance, 300))
            return false;
        ASSERT_TEXT(chunk, "chunk");
        // On failure the scratch buffer is cleared so that no shadow of an earlier chunk is used,
        // and texturing carries on.
        if (!TerrainMapGetShadow(&terrain->mapMgr, task->coord.x, task->coord.y, terrain->update.shadowScratch)) {
            MemZero(terrain->update.shadowScratch, TRN_SHADOW_BYTES);
            LogMsg(LOG_WARNING, "Shadow decompression failure");
        }
        task->phase = 2;
        task->step = 0;
        return true;
    case 2:
    case 3:
    case 4:
    case 5: {
        if (NEVER(!chunk)) {
            TerrainTexReleaseImages(terrain);
            TerrainTaskPop(&terrain->tasks, TASK_TEXTURE);
            return true;
        }
        const bool atlas = chunk->FlagTest(CHUNK_FLAG_FULL_MESH);
        ASSERT_TEXT(!atlas || chunk->textureLevel == 0, "level == 0");
        // Phases 2 to 4 receive the task and move it on themselves; nothing in this function sets
        // phase 3, 4 or 5.
        if (task->phase == 2)
            return TerrainLightStep(terrain, chunk, task, terrain->update.shadowScratch, allowance);
        if (task->phase == 3)
            return TerrainBlendLowStep(terrain, chunk, task, allowance);
        if (task->phase == 4)
            return TerrainBlendLowMips(terrain, chunk, task, allowance);
        // False means composing is not finished. The task stays at the head in phase 5 and is
        // called again in a later run.
        if (!(atlas ? TerrainTexComposeAtlasChunk(terrain, chunk, allowance)
                    : TerrainTexComposeChunk(terrain, chunk, allowance)))
            return false;
        if (!chunk->pendingMaterial && !chunk->material)
            ChunkSetPendingMaterial(chunk, PlainMaterial(terrain));
        MarkInstall(terrain->update, chunk);
        chunk->FlagClear(CHUNK_FLAG_TEXTURING);
        TerrainTaskPop(&terrain->tasks, TASK_TEXTURE);
        return true;
    }
    default:
        if (chunk)
            chunk->FlagClear(CHUNK_FLAG_TEXTURING);
        return DropTask(terrain, TASK_TEXTURE, "No valid case for switch variable 'task->phase'");
    }
}

// With no active task of a known kind this returns false, which ends the loop in TerrainUpdateRun.
static bool RunStep(Terrain* terrain, int64_t* allowance) {
    switch (terrain->tasks.m_activeTask) {
    case TASK_BUILD: return StepBuild(terrain, allowance);
    case TASK_PREDECIMATE: return StepPredecimate(terrain, allowance);
    case TASK_DECIMATE: return StepDecimate(terrain, allowance);
    case TASK_LIGHT: return StepLight(terrain, allowance);
    case TASK_TEXTURE: return StepTexture(terrain, allowance);
    default: return false;
    }
}

// Entries are coordinates, looked up afresh. RemoveChunks takes out those of released chunks, so
// each one left should be a built chunk awaiting its install.
static void InstallAll(Terrain* terrain) {
    TArray<ChunkCoord>& installs = terrain->update.installs;
    for (uint32_t i = 0; i < installs.Count(); ++i) {
        TerrainChunk* chunk = ChunkGet(&terrain->chunkMgr, installs[i]);
        const bool ready = ChunkIsBuilt(chunk) && chunk->FlagTest(CHUNK_FLAG_AWAITING_INSTALL);
        if (ALWAYS(ready))
            ChunkInstall(chunk, terrain);
    }
    installs.Clear();
}

// ---- Run ----
void TerrainUpdateRun(Terrain* terrain, uint32_t budget) {
    TERRAIN_CHECK(terrain, );
    TerrainUpdate& u = terrain->update;
    TerrainTaskQueues* q = &terrain->tasks;
    if (u.flags & TERRAIN_UPDATE_FLAG_PAUSED)
        return;
    // With tasks still queued, a re-evaluation waits for the next change of pass in the loop
    // below. Here the queues are empty, so it is done at once, and if it queues nothing the run
    // has no work.
    if (!q->taskCount && (u.flags & TERRAIN_UPDATE_FLAG_REEVALUATE)) {
        Reevaluate(terrain);
        if (!q->taskCount)
            return;
    }
    // In 64 bits: the largest budget is 5,000,000,000 units, beyond 32 bits.
    const uint32_t units = budget ? budget : (u.urgency > u.budget ? u.urgency : u.budget);
    // Without a budget argument the larger of urgency and budget applies: urgency 10 against
    // budget 3000 gives 3,000,000.
    int64_t allowance = (int64_t)units * 1000;
    // The urgency just used decays for the next run. A jump drops straight to 3, while 10 goes
    // down by one per run and reaches 3 after seven.
    u.urgency = u.urgency == TERRAIN_URGENCY_JUMP ? 3 : u.urgency > 3 ? u.urgency - 1 : 3;
    u.lastAllowance = allowance;
    u.lastSpent = 0;
    if (allowance <= 0)
        return;
    const int64_t start = allowance;
    bool progress = true;
    while (allowance > 0 && progress) {
        const uint32_t pass = TerrainTaskCurrentPass(q);
        // A change of pass means the previous pass is complete, so its chunks are installed before
        // any step of the new one. Re-evaluating comes after that, so new tasks are not mixed into
        // a half-finished pass.
        if (pass != u.lastPass) {
            InstallAll(terrain);
            u.lastPass = pass;
            if (u.flags & TERRAIN_UPDATE_FLAG_REEVALUATE)
                Reevaluate(terrain);
        }
        progress = RunStep(terrain, &allowance);
        // The sequence starts again from 0, so a later pass could repeat an old number. Resetting
        // lastPass keeps such a pass from being taken for the one already begun.
        if (!q->taskCount) {
            u.sequence = 0;
            u.lastPass = NO_PASS;
        }
    }
    u.lastSpent = start - allowance;
}

bool TerrainUpdateFlush(Terrain* terrain) {
    TERRAIN_CHECK(terrain, false);
    if (terrain->tasks.taskCount)
        TerrainUpdateRun(terrain, TERRAIN_FLUSH_BUDGET);
    // True means tasks are left, either because updates are paused or because the flush allowance
    // did not suffice.
    return terrain->tasks.taskCount != 0;
}

// Lifts a pause for as long as it works. After a jump it makes one large run for all tasks;
// otherwise it repeats small runs until this chunk is done.
void TerrainUpdateFinishChunk(Terrain* terrain, TerrainChunk* chunk, uint32_t budget) {
    TerrainUpdate& u = terrain->update;
    const uint32_t paused = u.flags & TERRAIN_UPDATE_FLAG_PAUSED;
    u.flags &= ~TERRAIN_UPDATE_FLAG_PAUSED;
    if (u.urgency == TERRAIN_URGENCY_JUMP) {
        TerrainUpdateRun(terrain, TERRAIN_FLUSH_BUDGET);
    } else {
        // Every run spends something while tasks remain; the bound only
        // guards against a chunk no task will finish.
        for (uint32_t guard = 0; chunk->FlagTest(CHUNK_FLAG_TRIANGULATING) && terrain->tasks.taskCount &&
                                 guard < 1000000;
             ++guard) {
            TerrainUpdateRun(terrain, budget);
            // A run that spent nothing would do the same again, so waiting longer is pointless.
            if (!u.lastSpent)
                break;
        }
    }
    // Just the paused bit is put back; changes the runs made to other flags are kept.
    u.flags = (u.flags & ~TERRAIN_UPDATE_FLAG_PAUSED) | paused;
}

// ---- Drawing ----
void TerrainSetDebugBorders(Terrain* terrain, bool on) {
    TERRAIN_CHECK(terrain, );
    terrain->debugBorders = on;
}

void TerrainGetModels(Terrain* terrain, const uint32_t* visRows, TArray<HGrModel>* models) {
    TERRAIN_CHECK(terrain, );
    if (NEVER(!models))
        return;
    const TerrainUpdate& u = terrain->update;
    const ChunkRect& w = u.window;
    ASSERT_TEXT(w.x0 <= w.x1 && w.y0 <= w.y1, "MathRectIsValid(rect)");
    if (RectEmpty(w))
        return;
    const uint32_t count = models->Count();
    // A chunk adds at most two models, its own and its border, so a window of 7 by 7 chunks needs
    // up to 98 places after the models already in the list.
    models->SetCount(count + 2 * (w.x1 - w.x0) * (w.y1 - w.y0), count);
    ChunkIter it;
    ChunkRange(&terrain->chunkMgr, w, &it);
    ChunkCoord coord;
    TerrainChunk* chunk;
    while (ChunkIterNext(&it, &coord, &chunk)) {
        if (!ChunkIsBuilt(chunk))
            continue;
        // The mask has 25 rows of 25 bits with the camera's chunk at row 12, bit 12, so the chunk
        // to its left is bit 11. Chunks more than 12 away are not drawn; a null mask draws the
        // whole window.
        if (visRows) {
            const int64_t bx = (int64_t)coord.x - u.centre[0] + 12, by = (int64_t)coord.y - u.centre[1] + 12;
            if (bx < 0 || by < 0 || bx > 24 || by > 24 || !((visRows[by] >> bx) & 1))
                continue;
        }
        ChunkUpdateDebugBorders(chunk, terrain);
        if (chunk->model)
            models->Add(chunk->model);
        if (chunk->borderModel)
            models->Add(chunk->borderModel);
    }
}

// Releases what the update state owns, including a full mesh still waiting for its geoset. The
// pointer and the handle are nulled so that they are not released twice.
void TerrainUpdateFree(Terrain* terrain) {
    TerrainUpdate& u = terrain->update;
    TerrainVertexGridFree(terrain);
    MemFree(u.fullMesh);
    u.fullMesh = nullptr;
    if (u.plainMaterial)
        HandleClose(u.plainMaterial);
    u.plainMaterial = nullptr;
    u.installs.Free();
    u.modeling.Free();
    u.sends.Free();
    u.triangulate.Free();
}
