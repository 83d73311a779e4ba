// Collision data: opening a model's collision stream, reading it from a
// file, and the queries against an instance's collision layers.
#include "engine/model/mdlcollide.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlload.h"

#include <math.h>
#include <string.h>

namespace {

constexpr uint32_t NAME_CHARS = 260;
constexpr uint32_t W = GR_TRANSFORM_WORLD;
const GrVec3       DOWN = {0, 0, 1};  // world z grows downward

struct Scratch {
    TArray<GrVec3>   corners;
    TArray<uint16_t> indices;
};

Scratch& S() {
    static Scratch s_scratch;
    return s_scratch;
}

HFile OpenStream(uint32_t fileId, uint32_t* error) {
    unsigned e = 0;
    HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, &e);
    if (error)
        *error = e;
    return file;
}

// The data pointer holds only until the unlock, so read must copy what it keeps. With a null file
// read is not called, and the caller's outputs stay as they were.
template <class Read> void ReadLocked(HFile file, Read read) {
    if (!file)
        return;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    read(bytes, data);
    FileUnlock(file, data);
}

// The instance placed on the world stack (the caller pops); its collision
// layers follow transform 0, the placement.
void PushPlacement(CIModel* inst) {
    GrTransformPush(W);
    IMdlApplyPlacement(inst, false);
}

GrVec3 ProbeStart(const float point[3]) { return {point[0], point[1], point[2] - MODEL_COLLISION_PROBE_HEIGHT}; }

uint32_t Bits(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return bits;
}

// ---- tiles ----

// A layer of many triangles is cut into a grid of tiles in model x and y,
// each a geoset of the triangles whose box overlaps it (a triangle may lie
// in several).  A vertical probe under a placement that keeps vertical
// lines vertical meets only triangles in the tiles under its disc, and the
// nearest hit among those is the nearest of the layer: the same triangle
// tests on the same world positions, fewer of them.
constexpr uint32_t TILE_MIN_TRIANGLES = 128, TILE_TRIANGLES = 32, TILE_MAX_SIDE = 64;

struct LayerTiles {
    uint32_t   across = 0, down = 0;  // 0: the layer is used whole
    float      x0 = 0, y0 = 0, width = 1, height = 1;
    HGrGeoset* tiles = nullptr;       // across x down, null where empty
};

}  // namespace

struct MdlCollisionTiles {
    uint32_t    count = 0;
    LayerTiles* layers = nullptr;
};

namespace {

// A layer used whole has across 0 and null tiles, so the loop and the delete do nothing for it.
// Clearing the pointer lets TilesOf build again.
void FreeTiles(CModelGeom* geom) {
    MdlCollisionTiles* t = geom->m_collisionTiles;
    if (!t)
        return;
    for (uint32_t l = 0; l < t->count; ++l) {
        LayerTiles& layer = t->layers[l];
        for (uint32_t i = 0; i < layer.across * layer.down; ++i)
            HandleCloseSafe(layer.tiles[i]);
        delete[] layer.tiles;
    }
    delete[] t->layers;
    delete t;
    geom->m_collisionTiles = nullptr;
}

// Clamps to 0 .. cells - 1. With origin 10, size 100 and 4 cells, 60 falls in cell 2, the far edge
// 110 computes 4 and is drawn back to 3, and 0 goes to cell 0; NaN gives 0 too.
uint32_t Cell(float v, float origin, float size, uint32_t cells) {
    const float f = (v - origin) / size * (float)cells;
    return f > 0 ? (f < (float)cells ? (uint32_t)f : cells - 1) : 0;
}

// Leaves *out as it is, meaning the layer is used whole, when there are too few triangles or no
// usable box. Otherwise it sizes the grid, lists the triangles of each tile, then makes a geoset
// per non-empty tile with its own compact vertices.
void BuildTiles(const MdlCollisionLayer& data, LayerTiles* out) {
    const uint32_t triangles = data.indexCount / 3;
    if (triangles < TILE_MIN_TRIANGLES)
        return;
    const float* p = data.positions;
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (uint32_t v = 0; v < data.vertexCount; ++v) {
        x0 = fminf(x0, p[3 * v]);
        x1 = fmaxf(x1, p[3 * v]);
        y0 = fminf(y0, p[3 * v + 1]);
        y1 = fmaxf(y1, p[3 * v + 1]);
    }
    const float w = x1 - x0, h = y1 - y0;
    // Written as negations so that NaN is turned away too. A layer with no extent in x or y would
    // make Cell divide by zero.
    if (!(w > 0) || !(h > 0) || !isfinite(w) || !isfinite(h))
        return;
    const float cells = (float)(triangles / TILE_TRIANGLES);
    // Aims at roughly square tiles of about TILE_TRIANGLES each. 1280 triangles give 40 cells;
    // over a box of 200 by 50, across is ceil(sqrt(160)) = 13 and down is ceil(40 / 13) = 4.
    uint32_t across = (uint32_t)ceilf(sqrtf(cells * w / h)), down = (uint32_t)ceilf(cells / (float)(across ? across : 1));
    across = across < 1 ? 1 : across > TILE_MAX_SIDE ? TILE_MAX_SIDE : across;
    down = down < 1 ? 1 : down > TILE_MAX_SIDE ? TILE_MAX_SIDE : down;
    out->across = across;
    out->down = down;
    out->x0 = x0;
    out->y0 = y0;
    out->width = w;
    out->height = h;
    // The parentheses set every handle to null, which is how an empty tile is recognised later.
    out->tiles = new HGrGeoset[across * down]();
    TArray<TArray<uint32_t>> members;
    members.SetCount(across * down);
    for (uint32_t t = 0; t < triangles; ++t) {
        float a0 = INFINITY, b0 = INFINITY, a1 = -INFINITY, b1 = -INFINITY;
        for (int k = 0; k < 3; ++k) {
            const float* q = p + 3ull * data.indices[3 * t + k];
            a0 = fminf(a0, q[0]);
            a1 = fmaxf(a1, q[0]);
            b0 = fminf(b0, q[1]);
            b1 = fmaxf(b1, q[1]);
        }
        // The cells come from the triangle's box, so a triangle may be listed in a tile it does
        // not touch, but it is not missing from one it does.
        for (uint32_t cy = Cell(b0, y0, h, down); cy <= Cell(b1, y0, h, down); ++cy)
            for (uint32_t cx = Cell(a0, x0, w, across); cx <= Cell(a1, x0, w, across); ++cx)
                members[cy * across + cx].Add(t);
    }
    // Layer vertex to tile vertex, -1 while the current tile has not taken it; this way a vertex
    // shared by triangles is stored once per tile.
    TArray<int32_t> remap;
    remap.SetCount(data.vertexCount);
    for (int32_t& r : remap)
        r = -1;
    TArray<GrVec3> points;
    TArray<uint16_t> indices;
    for (uint32_t c = 0; c < across * down; ++c) {
        points.SetCount(0);
        indices.SetCount(0);
        for (uint32_t t : members[c])
            for (int k = 0; k < 3; ++k) {
                const uint16_t v = data.indices[3 * t + k];
                if (remap[v] < 0) {
                    remap[v] = (int32_t)points.Count();
                    points.Add({p[3 * v], p[3 * v + 1], p[3 * v + 2]});
                }
                // v has 16 bits, so a tile holds at most 65536 distinct points and the new index
                // fits.
                indices.Add((uint16_t)remap[v]);
            }
        // Undoes only the entries this tile touched, which leaves remap all -1 for the next tile
        // without sweeping the whole vertex array.
        for (uint32_t t : members[c])
            for (int k = 0; k < 3; ++k)
                remap[data.indices[3 * t + k]] = -1;
        if (indices.Count())
            out->tiles[c] = GrGeosetCreate(points.Count(), GR_FVF_POSITION, points.Ptr(), indices.Count(),
                                           indices.Ptr(), 0);
    }
}

// Builds the tiles of all layers at the first request and keeps them on the geometry until
// FreeTiles. layer counts from 0 here; null means it is past the count.
LayerTiles* TilesOf(CModelGeom* geom, uint32_t layer) {
    if (!geom->m_collisionTiles) {
        g_mdlCollisionTilesFree = FreeTiles;
        MdlCollisionTiles* t = new MdlCollisionTiles;
        t->count = geom->m_collisionCount;
        t->layers = new LayerTiles[t->count ? t->count : 1];
        for (uint32_t l = 0; l < t->count; ++l)
            BuildTiles(geom->m_collisionData[l], &t->layers[l]);
        geom->m_collisionTiles = t;
    }
    return layer < geom->m_collisionTiles->count ? &geom->m_collisionTiles->layers[layer] : nullptr;
}

// The downward sweep of one layer under the current world matrix: through
// the tiles under the probe when the placement keeps verticals vertical.
bool SweepDown(CModelGeom* geom, uint32_t layer, const GrVec3& start, float radius, float* dist) {
    const LayerTiles* tiles = TilesOf(geom, layer);
    const GrMatrix& m = *GrTransformGetMatrix(W);
    // The four zeros checked below mean that world x and y do not depend on model z, nor world z
    // on model x and y. What is left to invert is the x-y block, and a determinant near zero or
    // NaN would give no usable inverse.
    const float det = m.m[0][0] * m.m[1][1] - m.m[0][1] * m.m[1][0];
    if (!tiles || !tiles->across || m.m[0][2] != 0 || m.m[1][2] != 0 || m.m[2][0] != 0 || m.m[2][1] != 0 ||
        !(fabsf(det) > 1e-12f))
        return GrGeosetIntersectCylinder(geom->m_collisionGeosets[layer], start, DOWN, radius, dist);
    // The probe's axis in model x and y, and its radius there (the
    // placement scales uniformly), with room for rounding.
    const float dx = start.x - m.m[0][3], dy = start.y - m.m[1][3];
    // Inverts the 2 x 2 block. With scale 2, no turn and an x translation of 10, a start x of 30
    // gives dx = 20, det = 4 and u = 2 * 20 / 4 = 10. sqrt(det) = 2 is the scale, so a radius of 6
    // becomes 3 before the allowance.
    const float u = (m.m[1][1] * dx - m.m[0][1] * dy) / det, v = (m.m[0][0] * dy - m.m[1][0] * dx) / det;
    const float reach = radius / sqrtf(fabsf(det)) * 1.01f + 1e-3f * (tiles->width + tiles->height);
    if (!isfinite(u) || !isfinite(v) || !isfinite(reach))
        return GrGeosetIntersectCylinder(geom->m_collisionGeosets[layer], start, DOWN, radius, dist);
    // Cell would clamp a probe beside the grid into the border tiles; here it ends at once with
    // *dist unchanged.
    if (u + reach < tiles->x0 || v + reach < tiles->y0 || u - reach > tiles->x0 + tiles->width ||
        v - reach > tiles->y0 + tiles->height)
        return false;
    const uint32_t cx0 = Cell(u - reach, tiles->x0, tiles->width, tiles->across),
                   cx1 = Cell(u + reach, tiles->x0, tiles->width, tiles->across),
                   cy0 = Cell(v - reach, tiles->y0, tiles->height, tiles->down),
                   cy1 = Cell(v + reach, tiles->y0, tiles->height, tiles->down);
    // *dist runs on from tile to tile as the nearest hit so far, so a triangle met again in a
    // second tile changes nothing. A hit is told by *dist having changed.
    const float entry = *dist;
    for (uint32_t cy = cy0; cy <= cy1; ++cy)
        for (uint32_t cx = cx0; cx <= cx1; ++cx)
            if (HGrGeoset tile = tiles->tiles[cy * tiles->across + cx])
                GrGeosetIntersectCylinder(tile, start, DOWN, radius, dist);
    return *dist != entry;
}

}  // namespace

HFile ModelOpenCollisionData(const wchar_t* fileName, uint32_t* error) {
    if (!ALWAYS_TEXT(fileName, "fileName"))
        return nullptr;
    HFile file = nullptr;
    uint32_t e = 0;
    if (uint32_t fileId = ExtractArchiveFileId(fileName)) {
        file = OpenStream(fileId, &e);
        if (!file && ArchiveFileExists(nullptr, fileId, MDL_STREAM_STORED)) {
            // Expanded before the collision stream existed: expand again.
            IMdlFileRebloat(fileId);
            file = OpenStream(fileId, &e);
        }
    } else {
        unsigned pathError = 0;
        file = FileOpenPath(fileName, FILE_OPEN_READ, &pathError);
        e = pathError;
    }
    if (error)
        *error = e;
    if (!file) {
        wchar_t display[NAME_CHARS];
        FileNameInit(fileName, display, NAME_CHARS);
        LogMsg(LOG_WARNING, "Model: collision data for model file '%S' could not be opened (%u)", display, e);
    }
    return file;
}

void ModelReadCollisionInfo(HFile file, uint32_t* skelClassFlags, uint32_t* geomClassFlags,
                            TArray<ModelPathRecord>* paths, TArray<ModelCylinderRecord>* cylinders) {
    ReadLocked(file, [&](uint32_t bytes, const void* data) {
        IMdlReadCollisionInfo(bytes, data, skelClassFlags, geomClassFlags, paths, cylinders);
    });
}

int ModelReadCollisionHulls(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                            TArray<ModelHullPlane>* planes) {
    ReadLocked(file, [&](uint32_t bytes, const void* data) {
        IMdlReadCollisionHulls(bytes, data, flags, planeCounts, planes);
    });
    return 0;
}

int ModelGetCollisionGeoset(HModel model, const float point[3], uint32_t layer, float radius, HGrGeoset* geoset,
                            uint32_t* checksum, int* changed) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(layer, "layer") || !ALWAYS_TEXT(geoset, "geoset") || !ALWAYS_TEXT(checksum, "checksum") ||
        !ALWAYS_TEXT(changed, "geosetChanged") || !inst || !point)
        return 0;
    const CModelGeom* geom = inst->m_geom;
    if (!ALWAYS_TEXT(layer - 1 < geom->m_collisionCount, "layer < m_collisionCount"))
        return 0;
    Scratch& s = S();
    s.corners.SetCount(0);
    PushPlacement(inst);
    GrGeosetCollectTriangles(geom->m_collisionGeosets[layer - 1], ProbeStart(point), DOWN, radius, &s.corners);
    // Copied, because the corners are still in model space and are transformed after the pop.
    const GrMatrix world = *GrTransformGetMatrix(W);
    GrTransformPop(W, 1);

    const uint32_t n = s.corners.Count();
    // Starting from the count and shifting before each corner makes the sum depend on number and
    // order; it works on the exact float bits, with no tolerance.
    uint32_t sum = n;
    for (GrVec3& corner : s.corners) {
        corner = GrMatrixTransformPoint(world, corner);
        sum = (sum << 4) ^ Bits(corner.x) ^ Bits(corner.y) ^ Bits(corner.z);
    }
    if (n > MODEL_COLLISION_MAX_CORNERS) {
        // 16-bit indices would wrap onto the first corners.
        LogMsg(LOG_WARNING, "Model: collision probe met %u corners, more than a geoset addresses; none given", n);
    }
    if (!n || n > MODEL_COLLISION_MAX_CORNERS) {
        HandleCloseSafe(*geoset);
        *geoset = nullptr;
        *checksum = 0;
        return *changed = 1;
    }
    // A matching sum counts only while the caller still holds a geoset; after a failed creation or
    // an empty probe the next one is built anew.
    if (*geoset && sum == *checksum)
        return *changed = 0;
    s.indices.SetCount(n);
    for (uint32_t i = 0; i < n; ++i)
        s.indices[i] = (uint16_t)i;
    HandleCloseSafe(*geoset);
    *geoset = GrGeosetCreate(n, GR_FVF_POSITION, s.corners.Ptr(), n, s.indices.Ptr(), 0);
    *checksum = *geoset ? sum : 0;
    return *changed = 1;
}

int ModelIntersectCollision(HModel model, const float start[3], const float end[3], float radius, float* distance,
                            uint32_t* layer) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(distance, "dist") || !ALWAYS_TEXT(layer, "layer") || !inst || !start || !end)
        return 0;
    *layer = 0;
    const GrVec3 from = {start[0], start[1], start[2]};
    // end gives only the direction; how far the sweep reaches is set by *distance.
    const GrVec3 direction = GrVecNormalise(GrVecSub({end[0], end[1], end[2]}, from));
    if (direction.x == 0 && direction.y == 0 && direction.z == 0)
        return 0;
    const CModelGeom* geom = inst->m_geom;
    const float limit = *distance;
    int hit = 0;
    PushPlacement(inst);
    // Stops at the first layer hit, not the nearest. With a limit of 100, hits at 80 in layer 1
    // and at 20 in layer 2 give layer 1 and 80.
    for (uint32_t i = 0; i < geom->m_collisionCount && !hit; ++i) {
        float d = limit;
        if (GrGeosetIntersectCylinder(geom->m_collisionGeosets[i], from, direction, radius, &d) && d < limit) {
            *distance = d;
            *layer = i + 1;
            hit = 1;
        }
    }
    GrTransformPop(W, 1);
    return hit;
}

int ModelGetCollisionHeight(HModel model, const float point[3], uint32_t layer, float radius, float* height) {
    CIModel* inst = IModelFromHandle(model);
    if (!ALWAYS_TEXT(height, "height") || !ALWAYS_TEXT(layer, "layer") || !inst || !point ||
        layer > inst->m_geom->m_collisionCount)
        return 0;
    float d = INFINITY;
    PushPlacement(inst);
    // Must run between the push and the pop, since SweepDown reads the placement from the world
    // stack. For a point at z 100 the probe starts at -11900; a hit at distance 11950 gives height
    // 50.
    const bool hit = SweepDown(inst->m_geom, layer - 1, ProbeStart(point), radius, &d);
    GrTransformPop(W, 1);
    if (!hit)
        return 0;
    *height = point[2] - MODEL_COLLISION_PROBE_HEIGHT + d;
    return 1;
}
