// Install: a chunk's newest geometry, material and index list go into its
// drawable model; and the debug display's translucent fences along the chunk
// borders.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

// Does nothing to an empty slot and leaves a closed one null, so closing the same slot again
// cannot close its handle twice.
template <class H> static void CloseSlot(H* slot) {
    if (*slot)
        HandleClose(*slot);
    *slot = nullptr;
}

// The pending handle takes the current one's place.
template <class H> static void Promote(H* current, H* pending) {
    // The old handle is closed before it is overwritten, because afterwards this slot no longer
    // knows it. Nulling the pending slot moves ownership, so the two slots never hold the same
    // handle.
    CloseSlot(current);
    *current = *pending;
    *pending = nullptr;
}

// Geometry and material may arrive at different times. Each goes straight into the present model
// if its own FULL flag matches the model's detailed flag; otherwise it stays pending until a
// partner of the same kind is there too. Full geometry for a model that is not detailed therefore
// waits, and the old model stays in place, until full material arrives.
void ChunkInstall(TerrainChunk* chunk, Terrain* terrain) {
    const bool detailed = chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED);
    bool rebuild = false;
    if (chunk->pendingGeometry) {
        // Existing fences are never refreshed in place. Emptying the slot is what makes
        // ChunkUpdateDebugBorders sample the heights again.
        CloseSlot(&chunk->borderModel);
        if (chunk->model && chunk->FlagTest(CHUNK_FLAG_VB_FULL) == detailed) {
            // The model is switched over first, because Promote closes the geometry it was using.
            GrModelSetGeometry(chunk->model, 0, chunk->pendingGeometry);
            Promote(&chunk->geometry, &chunk->pendingGeometry);
        } else {
            rebuild = true;
        }
    }
    if (chunk->pendingMaterial) {
        if (chunk->model && chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL) == detailed) {
            GrModelSetMaterial(chunk->model, 0, chunk->pendingMaterial);
            Promote(&chunk->material, &chunk->pendingMaterial);
        } else {
            rebuild = true;
        }
    }
    // A model of the other kind is rebuilt once both of its parts are there.
    if (rebuild && chunk->pendingGeometry && chunk->pendingMaterial &&
        chunk->FlagTest(CHUNK_FLAG_VB_FULL) == chunk->FlagTest(CHUNK_FLAG_MATERIAL_FULL)) {
        Promote(&chunk->geometry, &chunk->pendingGeometry);
        Promote(&chunk->material, &chunk->pendingMaterial);
        // The old model is given up only here, once both parts of its successor are in hand.
        CloseSlot(&chunk->model);
        HGrGeometry geometry = chunk->geometry;
        chunk->model = GrModelCreate(1, &geometry, &chunk->material, nullptr, nullptr);
        if (chunk->model) {
            // The transform is set while an identity matrix is on top of the world stack, so
            // nothing the caller left there gets into the model; the pop restores the caller's
            // matrix.
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->model, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            IGrModelSetSortGroup(chunk->model, 5);
        }
        // Geometry and material are of the same kind here, so one flag speaks for both. Later
        // installs compare new parts against this value.
        chunk->FlagSetTo(CHUNK_FLAG_MODEL_DETAILED, chunk->FlagTest(CHUNK_FLAG_VB_FULL));
    }
    if (chunk->m_indexBuffer.indices) {
        uint16_t* indices = chunk->m_indexBuffer.indices;
        // This test must follow the rebuild, so that it sees the kind of a model built just now.
        // For a full mesh or a detailed model the list is freed instead of applied.
        if (chunk->FlagTest(CHUNK_FLAG_FULL_MESH) || chunk->FlagTest(CHUNK_FLAG_MODEL_DETAILED)) {
            MemFree(indices);
            chunk->m_indexBuffer.indices = nullptr;
        } else if (chunk->geometry) {
            // The geometry takes the list over, refused or not.
            chunk->m_indexBuffer.indices = nullptr;
            // The triangle count changes only when the list is accepted: 96 indices give 32
            // triangles.
            if (GrGeosetSetIndices(chunk->geometry, chunk->m_indexBuffer.count, indices,
                                   chunk->m_indexBuffer.vertexCount, GR_GEOSET_TAKE_INDICES))
                chunk->m_triangleCount = chunk->m_indexBuffer.count / 3;
        }
        // Without a geometry yet the list waits for the install that brings one.
    }
    // The flags are cleared even if a part still waits for its partner or the list for a geometry;
    // those stay in their slots for a later call.
    chunk->FlagClear(CHUNK_FLAG_AWAITING_INSTALL | CHUNK_FLAG_MESH_DIRTY);
    if (chunk->model && terrain->tex.m_displayMode == 1) {
        const float gw = (float)terrain->chunkMgr.m_gridDims.x, gh = (float)terrain->chunkMgr.m_gridDims.y;
        GrTransformPush(GR_TRANSFORM_TEXTURE0);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
        // In this mode a chunk gets its share of one texture laid over the whole grid, shifted
        // back by 1/64 of a chunk. With 8 columns, chunk column 2 has offset 2/8 - 1/512 and scale
        // 1/8.
        GrTransformTranslate(GR_TRANSFORM_TEXTURE0, (float)chunk->coord.x / gw - 1.0f / (64.0f * gw),
                             (float)chunk->coord.y / gh - 1.0f / (64.0f * gh), 0.0f);
        GrTransformScale(GR_TRANSFORM_TEXTURE0, 1.0f / gw, 1.0f / gh, 0.0f);
        GrModelSetTextureTransform(chunk->model, 0);
        GrTransformPop(GR_TRANSFORM_TEXTURE0, 1);
    }
}

// ---- Debug borders ----
constexpr uint32_t BORDER_COLOR = 0x6000FF00;
constexpr uint32_t MIDDLE_COLOR = 0x600F0FFF;
constexpr float    FENCE_HALF_WIDTH = 12.0f;
constexpr float    FENCE_RISE = 50.0f;

// Exactly one of dx and dy is 1, and FenceGeoset derives the widening direction from dx alone. The
// colour is used for the material, not for the geoset.
struct BorderLine {
    uint32_t x, y;    // first sample
    uint32_t dx, dy;  // step per sample: (1, 0) or (0, 1)
    uint32_t color;
};

// A fence of tents along 33 samples: per segment a ridge on the line at the
// ground and a side on each hand, FENCE_RISE higher.
static HGrGeoset FenceGeoset(const Terrain* terrain, const BorderLine& line) {
    Vec3 vertices[CHUNK_SIZE * 6];
    uint16_t indices[CHUNK_SIZE * 12];
    // The sides spread at right angles to the line: along y for a line that runs in x, and the
    // other way round.
    const float px = line.dx ? 0.0f : FENCE_HALF_WIDTH, py = line.dx ? FENCE_HALF_WIDTH : 0.0f;
    for (uint32_t s = 0; s < CHUNK_SIZE; ++s) {
        Vec3 ends[2];
        for (uint32_t e = 0; e < 2; ++e) {
            // The last segment ends on sample CHUNK_SIZE, which belongs to the next chunk or, at
            // the map's far edge, to the grid's apron.
            const uint32_t sx = line.x + line.dx * (s + e), sy = line.y + line.dy * (s + e);
            ends[e] = {terrain->mapRect.x0 + (float)(sx * XY_DIST), terrain->mapRect.y1 - (float)(sy * XY_DIST),
                       TiledGridAt4(&terrain->mapMgr.heights, sx, sy)};
        }
        Vec3* v = vertices + 6 * s;
        v[0] = ends[0];                                                                  // ridge start
        v[1] = ends[1];                                                                  // ridge end
        v[2] = {ends[0].x - px, ends[0].y - py, ends[0].z - FENCE_RISE};                 // near start
        v[3] = {ends[1].x - px, ends[1].y - py, ends[1].z - FENCE_RISE};                 // near end
        v[4] = {ends[0].x + px, ends[0].y + py, ends[0].z - FENCE_RISE};                 // far start
        v[5] = {ends[1].x + px, ends[1].y + py, ends[1].z - FENCE_RISE};                 // far end
        // Segments share no vertices, so each one's indices start at its own base: segment 1 has
        // base 6 and its first triangle is 6, 11, 10.
        const uint16_t b = (uint16_t)(6 * s);
        const uint16_t tri[12] = {b, (uint16_t)(b + 5), (uint16_t)(b + 4), b, (uint16_t)(b + 1), (uint16_t)(b + 5),
                                  b, (uint16_t)(b + 3), (uint16_t)(b + 1), b, (uint16_t)(b + 2), (uint16_t)(b + 3)};
        MemCopy(indices + 12 * s, tri, sizeof(tri));
    }
    return GrGeosetCreate(CHUNK_SIZE * 6, GR_FVF_POSITION, vertices, CHUNK_SIZE * 12, indices, 0);
}

// May be called repeatedly: it builds the fences once, keeps them while the switch is on and drops
// them when it goes off.
void ChunkUpdateDebugBorders(TerrainChunk* chunk, Terrain* terrain) {
    if (!terrain->debugBorders) {
        CloseSlot(&chunk->borderModel);
        return;
    }
    if (chunk->borderModel)
        return;
    const ChunkCoord c = chunk->coord, grid = terrain->chunkMgr.m_gridDims;
    const uint32_t x = c.x * CHUNK_SIZE, y = c.y * CHUNK_SIZE;
    BorderLine lines[4];
    uint32_t count = 0;
    // Only the edges on the chunk's first row and first column are drawn; the opposite ones are
    // drawn by the neighbours that start there.
    lines[count++] = {x, y, 1, 0, BORDER_COLOR};
    lines[count++] = {x, y, 0, 1, BORDER_COLOR};
    const bool innerRow = c.y != 0 && c.y + 1 != grid.y, innerColumn = c.x != 0 && c.x + 1 != grid.x;
    // Middle lines mark the ring one chunk in from the map's border. In a grid 8 wide these are
    // columns 1 and 6, outer rows excluded. A corner of the ring gets both middle lines, which
    // fills the array of four.
    if ((c.x == 1 || c.x + 2 == grid.x) && innerRow)
        lines[count++] = {x + CHUNK_SIZE / 2, y, 0, 1, MIDDLE_COLOR};
    if ((c.y == 1 || c.y + 2 == grid.y) && innerColumn)
        lines[count++] = {x, y + CHUNK_SIZE / 2, 1, 0, MIDDLE_COLOR};
    HGrGeoset geosets[4] = {};
    HGrMaterial materials[4] = {};
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        geosets[i] = FenceGeoset(terrain, lines[i]);
        materials[i] = GrBuildColorMaterialDefault(lines[i].color);
        ok = ok && geosets[i] && materials[i];
    }
    // One failed geoset or material means no model at all; the slot stays null, so the next call
    // tries again.
    if (ok) {
        HGrGeometry geometries[4] = {geosets[0], geosets[1], geosets[2], geosets[3]};
        chunk->borderModel = GrModelCreate(count, geometries, materials, nullptr, nullptr);
        if (chunk->borderModel) {
            GrTransformPush(GR_TRANSFORM_WORLD);
            GrTransformIdentity(GR_TRANSFORM_WORLD);
            GrModelSetTransform(chunk->borderModel, 0);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
        }
    }
    // The local handles are closed on success and failure alike, and CloseSlot passes over those
    // that were never made.
    for (uint32_t i = 0; i < count; ++i) {
        CloseSlot(&geosets[i]);
        CloseSlot(&materials[i]);
    }
}
