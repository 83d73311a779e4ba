// Footprints: a textured quad laid on the ground at each footstep, cut along
// the terrain's cells and their diagonals so that it hugs the surface, and
// written into the vertex ring of the 3072-unit region it falls in; old
// footprints give way to new ones, at most 256 regions exist and only the
// 3 × 3 regions around the camera are drawn.  Also the grid of visited
// places the world map marks.
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

using namespace IAgentView;

namespace {

// Builds each footprint in shared scratch arrays, packs it into the active vertex format and
// stores it in a region's own copy of the data, which Upload then sends to the device.
// AvFootprintInitialize must run first, as it picks the format, makes the material and reads the
// map rectangle; AvFootprintDestroy frees the regions before another start. AvFootprintAdd does
// the placing, and AvFootprintCollect hands out the models near the camera and thereby decides
// which regions survive. All state sits in the one object F() returns; the visit grid shares only
// the map rectangle with the footprints.
constexpr uint32_t FVF_LIT = GR_FVF_POSITION | GR_FVF_DIRECTIONS | GR_FVF_TEXCOORD0;  // 14 words
constexpr uint32_t FVF_PLAIN = GR_FVF_POSITION | GR_FVF_TEXCOORD0;                      // 5 words
constexpr float    CELL = 96.0f;
constexpr float    VISIT_CELL = 1152.0f;
constexpr uint32_t MAX_POLY = 16;

struct Vertex {
    float x, y, z, u, v;
};

struct Footprint {
    uint32_t indexCount, vertexCount;
};

// vertexCount grows until the region first fills, then stays fixed as the size of the ring.
// freeRun counts the slots from ringPosition onward whose footprints were already dropped. The
// queue, the indices and the ring's vertices all run in the same order, so the oldest footprint
// can be taken from the front of each.
struct Region {
    int32_t           rx, ry;
    HGrDynaset        vertices = nullptr;
    HGrModel          model = nullptr;
    uint32_t          vertexCount = 0;
    bool              ring = false;
    uint32_t          ringPosition = 0;
    uint32_t          freeRun = 0;
    TArray<Footprint> queue;  // oldest first
    TArray<uint16_t>  indices;
    TArray<float>     data;   // vertexCount × the format's words
    float             zLow = INFINITY, zHigh = -INFINITY;
    uint32_t          placed = 0;
    TLink<Region>     link;   // least recently used first
};

struct FootState {
    bool             started = false;
    bool             lit = false;
    HGrMaterial      material = nullptr;
    // Infinite, so that the first footstep passes the distance test in AvFootprintAdd: its squared
    // distance is infinite too.
    Vec3             last = {INFINITY, INFINITY, INFINITY};
    TList<Region>    regions{LinkOffsetOf(&Region::link)};
    uint32_t         regionCount = 0;
    TArray<Vertex>   scratch;
    TArray<uint16_t> scratchIndices;
    MapRect          rect = {0, 0, 0, 0};
    uint32_t         columns = 0, rows = 0;
    TArray<uint16_t> grid;
};

FootState& F() {
    static FootState s_state;
    return s_state;
}

// Sizes and offsets in the regions' data depend on this number and no region records it, so lit
// may change only while there are no regions.
uint32_t Words() { return F().lit ? 14 : 5; }

void DestroyRegion(Region* r) {
    FootState& f = F();
    r->link.Unlink();
    if (r->model)
        HandleClose(r->model);
    if (r->vertices)
        HandleClose(r->vertices);
    delete r;
    --f.regionCount;
}

Region* FindRegion(int32_t rx, int32_t ry) {
    for (Region* r = F().regions.Head(); r; r = F().regions.Next(r))
        if (r->rx == rx && r->ry == ry)
            return r;
    return nullptr;
}

// At the limit the head of the list is given up. New regions join at the tail and
// AvFootprintCollect moves those near the camera there, so the head has gone longest without
// either.
Region* MakeRegion(int32_t rx, int32_t ry) {
    FootState& f = F();
    if (f.regionCount >= FOOTPRINT_REGIONS)
        DestroyRegion(f.regions.Head());
    Region* r = new Region;
    r->rx = rx;
    r->ry = ry;
    r->vertices = GrDynasetCreate(f.lit ? FVF_LIT : FVF_PLAIN, 0);
    const HGrGeometry geometry = r->vertices;
    r->model = GrModelCreate(1, &geometry, &f.material, nullptr, nullptr);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    if (r->model)
        GrModelSetTransform(r->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    f.regions.LinkTail(r);
    ++f.regionCount;
    return r;
}

// Smaller z is higher here, as the default normal (0, 0, -1) in AvFootprintAdd shows, so
// subtracting 1 raises the print off the terrain.
float Ground(float x, float y) {
    const MapPoint p = {x, y, 0, 0};
    return LinksGet<AvMapOps>().getAltitude(p, 0.0f) - 1.0f;  // lifted one unit
}

uint16_t AddVertex(const Vertex& v) {
    F().scratch.Add(v);
    return (uint16_t)(F().scratch.Count() - 1);
}

struct Poly {
    uint16_t index[MAX_POLY];
    uint32_t count;
};

// Splits a convex polygon by the line nx·x + ny·y = d into the parts on
// either side; cut vertices go on the ground.
void Split(const Poly& in, float nx, float ny, float d, Poly* below, Poly* above) {
    below->count = above->count = 0;
    ASSERT_TEXT(in.count, "poly.Count()");
    for (uint32_t i = 0; i < in.count; ++i) {
        const Vertex a = F().scratch[in.index[i]];
        const Vertex b = F().scratch[in.index[(i + 1) % in.count]];
        const float da = nx * a.x + ny * a.y - d, db = nx * b.x + ny * b.y - d;
        // A corner exactly on the line goes to both parts, and no cut vertex is made for it, since
        // the test further down needs strictly opposite signs.
        if (da <= 0.0f && below->count < MAX_POLY)
            below->index[below->count++] = in.index[i];
        if (da >= 0.0f && above->count < MAX_POLY)
            above->index[above->count++] = in.index[i];
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
            // Opposite signs keep the divisor from being 0. With da = -32 and db = 64, t is -32 /
            // -96, a third of the way from a to b.
            const float t = da / (da - db);
            Vertex c = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.0f, a.u + (b.u - a.u) * t,
                        a.v + (b.v - a.v) * t};
            c.z = Ground(c.x, c.y);
            const uint16_t k = AddVertex(c);
            if (below->count < MAX_POLY)
                below->index[below->count++] = k;
            if (above->count < MAX_POLY)
                above->index[above->count++] = k;
        }
    }
}

// Cuts the quad by every plane of one family crossing it: nx·x + ny·y = k·CELL.
void CutBy(TArray<Poly>* polys, float nx, float ny) {
    TArray<Poly> out;
    for (const Poly& p : *polys) {
        float lo = INFINITY, hi = -INFINITY;
        for (uint32_t i = 0; i < p.count; ++i) {
            const Vertex& v = F().scratch[p.index[i]];
            lo = fminf(lo, nx * v.x + ny * v.y);
            hi = fmaxf(hi, nx * v.x + ny * v.y);
        }
        Poly rest = p;
        // Takes the planes strictly between lo and hi in rising order; the part below each is
        // finished and the part above goes on to the next. A span of 90 to 100 is cut once, at 96,
        // while 96 to 192 only touches its planes and stays whole.
        for (float k = floorf(lo / CELL) + 1.0f; k * CELL < hi; k += 1.0f) {
            Poly below, above;
            Split(rest, nx, ny, k * CELL, &below, &above);
            if (below.count >= 3)
                out.Add(below);
            rest = above;
        }
        if (rest.count >= 3)
            out.Add(rest);
    }
    polys->Clear();
    for (const Poly& p : out)
        polys->Add(p);
}

void Write(Region* r, const float* words, uint32_t count, uint32_t at) {
    memcpy(r->data.Ptr() + at * Words(), words, count * Words() * sizeof(float));
}

// Sends the whole region each time, so appending and overwriting in the ring need no separate
// paths. zLow and zHigh only widen and do not shrink when old prints go.
void Upload(Region* r) {
    FootState& f = F();
    const uint32_t words = Words();
    if (void* v = GrDynasetLockVertices(r->vertices, r->vertexCount)) {
        memcpy(v, r->data.Ptr(), r->vertexCount * words * sizeof(float));
        const float x0 = (float)r->rx * FOOTPRINT_REGION_SIZE, y0 = (float)r->ry * FOOTPRINT_REGION_SIZE;
        GrDynasetUnlockVertices(r->vertices, {x0, y0, r->zLow},
                                {x0 + FOOTPRINT_REGION_SIZE, y0 + FOOTPRINT_REGION_SIZE, r->zHigh});
    }
    GrDynasetSetIndices(r->vertices, r->indices.Count(), r->indices.Ptr());
    (void)f;
}

}  // namespace

void AvFootprintInitialize() {
    FootState& f = F();
    const uint32_t caps = LinksGet<AvFxOps>().capabilities();
    f.lit = (caps & 0x800000) && (caps & 0x8000) && !(caps & 0x200);
    HGrTexture texture = GrTextureCreateFromFile(AvFileOfId(f.lit ? 191423 : 87548).text, 0);
    const uint32_t op = 14, flags = 384;
    const int32_t array = 0, transform = -1;
    f.material = GrMaterialCreate(1, &texture, &op, &flags, &array, &transform, 4, 2);
    if (texture)
        HandleClose(texture);
    f.last = {INFINITY, INFINITY, INFINITY};
    f.grid.Clear();
    f.columns = f.rows = 0;
    if (LinksGet<AvMapOps>().getRect(&f.rect) && f.rect.x1 > f.rect.x0 && f.rect.y1 > f.rect.y0) {
        // The added cell covers the remainder: a width of 3000 gives floor(2.6) + 1 = 3 columns.
        // Without a usable rectangle the grid stays empty, and the zero rectangle set below makes
        // AvFootprintAdd turn away a foot of any positive scale.
        f.columns = (uint32_t)floorf((f.rect.x1 - f.rect.x0) / VISIT_CELL) + 1;
        f.rows = (uint32_t)floorf((f.rect.y1 - f.rect.y0) / VISIT_CELL) + 1;
        f.grid.SetCount(f.columns * f.rows);
        memset(f.grid.Ptr(), 0, f.grid.Count() * sizeof(uint16_t));
    } else {
        f.rect = {0, 0, 0, 0};
    }
    f.started = true;
}

void AvFootprintDestroy() {
    FootState& f = F();
    while (Region* r = f.regions.Head())
        DestroyRegion(r);
    f.scratch.Free();
    f.scratchIndices.Free();
    f.grid.Free();
    f.columns = f.rows = 0;
    if (f.material)
        HandleClose(f.material);
    f.material = nullptr;
    f.regionCount = 0;
    f.started = false;
}

// A step that passes the distance test moves f.last at once, even if its plane, kind or surface
// then leaves no print, so it still counts for the spacing of the next one.
void AvFootprintAdd(const MapPoint& point, const Vec3& foot, const Vec2& facing, float scale, uint32_t kind) {
    FootState& f = F();
    const float L = 7.0f * scale;
    if (!f.material || !(foot.x - L >= f.rect.x0 && foot.x + L <= f.rect.x1 && foot.y - L >= f.rect.y0 &&
                         foot.y + L <= f.rect.y1))
        return;
    const float dx = foot.x - f.last.x, dy = foot.y - f.last.y, dz = foot.z - f.last.z;
    if (dx * dx + dy * dy + dz * dz < 9.0f)
        return;
    f.last = foot;
    if (point.plane != 0 || kind > 3)
        return;
    const uint32_t tile = LinksGet<AvFxOps>().surfaceKind(point);
    if (tile == 8 || tile == 12 || tile == 28 || tile == 40)
        return;
    uint32_t row;
    float tint = 1.0f;
    if (f.lit) {
        static const float s_tint[13] = {0, 1, 1, 4, 4, 1, 0.1f, 4, 1, 1, 2, 0.15f, 4};
        row = tile < 52 && tile / 4 == 12 ? 1 : 0;
        // tile / 4 indexes the 13 entries, hence the bound of 52: tile 44 gives entry 11, which is
        // 0.15. The factor scales the two direction vectors along the print, not the normal.
        tint = tile < 52 ? s_tint[tile / 4] : 1.0f;
    } else {
        row = tile == 24 || tile == 44 || tile == 48 ? 0 : 1;
    }
    const int32_t rx = (int32_t)floorf(foot.x / FOOTPRINT_REGION_SIZE);
    const int32_t ry = (int32_t)floorf(foot.y / FOOTPRINT_REGION_SIZE);
    Region* region = FindRegion(rx, ry);
    if (!region)
        region = MakeRegion(rx, ry);

    // The ground frame: forward along the facing in the ground's plane.
    Vec3 n = {0.0f, 0.0f, -1.0f};
    LinksGet<AvFxOps>().groundNormal(point, &n);
    const Vec3 fv = {facing.x, facing.y, 0.0f};
    const Vec3 fxn = {fv.y * n.z - fv.z * n.y, fv.z * n.x - fv.x * n.z, fv.x * n.y - fv.y * n.x};
    // n × (facing × n) leaves the part of the facing that lies in the ground's plane. With n = (0,
    // 0, -1), facing (1, 0) and scale 1, t is (1, 0, 0), side (0, -3.5, 0) and w (7, 0, 0): a
    // print 7 wide and 14 long.
    Vec3 t = {n.y * fxn.z - n.z * fxn.y, n.z * fxn.x - n.x * fxn.z, n.x * fxn.y - n.y * fxn.x};
    MathNormalize3(&t);
    const Vec3 side = {3.5f * scale * (n.y * t.z - n.z * t.y), 3.5f * scale * (n.z * t.x - n.x * t.z),
                       3.5f * scale * (n.x * t.y - n.y * t.x)};
    const Vec3 w = {L * t.x, L * t.y, L * t.z};

    // The quad: four corners of one atlas cell; right feet mirrored.
    f.scratch.Clear();
    f.scratchIndices.Clear();
    // The atlas has four columns and two rows. Kinds 0 and 1 use the right half, 2 and 3 the left,
    // each picking one of two columns at random: kind 0 with the random bit set starts at 0.25 +
    // 0.5 = 0.75.
    const float u0 = 0.25f * (float)(RandomGet() & 1) + (kind < 2 ? 0.5f : 0.0f);
    const float v0 = row ? 0.5f : 0.0f, v1 = v0 + 0.5f;
    const bool mirrored = kind == 1 || kind == 3;
    const float ua = mirrored ? u0 + 0.25f : u0, ub = mirrored ? u0 : u0 + 0.25f;
    const float sgn[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float us[4] = {ua, ub, ub, ua}, vs[4] = {v0, v0, v1, v1};
    Poly quad = {{0}, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        Vertex c = {foot.x + sgn[i][0] * side.x + sgn[i][1] * w.x, foot.y + sgn[i][0] * side.y + sgn[i][1] * w.y,
                    0.0f, us[i], vs[i]};
        c.z = Ground(c.x, c.y);
        quad.index[i] = AddVertex(c);
    }
    // Cut along the terrain's cells and their diagonals (y − x constant).
    TArray<Poly> polys;
    polys.Add(quad);
    CutBy(&polys, 1.0f, 0.0f);
    CutBy(&polys, 0.0f, 1.0f);
    // Cell corners lie at multiples of 96, so the lines y − x = k · 96 run from corner to corner.
    // After the three cuts no piece crosses a cell edge or such a diagonal.
    CutBy(&polys, -1.0f, 1.0f);
    for (const Poly& p : polys)
        for (uint32_t i = 1; i + 1 < p.count; ++i) {
            f.scratchIndices.Add(p.index[0]);
            f.scratchIndices.Add(p.index[i]);
            f.scratchIndices.Add(p.index[i + 1]);
        }

    const uint32_t nv = f.scratch.Count(), ni = f.scratchIndices.Count();
    const uint32_t words = Words();
    TArray<float> packed;
    packed.SetCount(nv * words);
    // On a mirrored print u falls along side, so the vector is turned round to keep pointing
    // towards growing u.
    const Vec3 sideOut = mirrored ? Vec3{-side.x, -side.y, -side.z} : side;
    for (uint32_t i = 0; i < nv; ++i) {
        const Vertex& v = f.scratch[i];
        float* o = packed.Ptr() + i * words;
        o[0] = v.x;
        o[1] = v.y;
        o[2] = v.z;
        if (f.lit) {
            const float extra[9] = {n.x, n.y, n.z, sideOut.x * tint, sideOut.y * tint, sideOut.z * tint,
                                    w.x * tint, w.y * tint, w.z * tint};
            memcpy(o + 3, extra, sizeof(extra));
        }
        o[words - 2] = v.u;
        o[words - 1] = v.v;
    }
    region->zLow = fminf(region->zLow, foot.z - 7.0f);
    region->zHigh = fmaxf(region->zHigh, foot.z + 7.0f);

    // Append while the region has room, else overwrite its oldest footprints.
    if (!region->ring && region->vertexCount + nv <= FOOTPRINT_REGION_VERTICES) {
        region->data.SetCount((region->vertexCount + nv) * words);
        Write(region, packed.Ptr(), nv, region->vertexCount);
        for (uint32_t i = 0; i < ni; ++i)
            region->indices.Add((uint16_t)(region->vertexCount + f.scratchIndices[i]));
        region->vertexCount += nv;
    } else {
        if (!region->ring) {
            // The first print that does not fit makes the region a ring for good. Slot 0 is where
            // its oldest print begins, so ring and queue start in step.
            region->ring = true;
            region->ringPosition = 0;
            region->freeRun = 0;
        }
        if (NEVER(nv >= region->vertexCount))
            return;
        // Drops whole footprints until the new one fits. For nv = 30, prints of 24 and 20 vertices
        // go, freeRun reaches 44, and 14 slots are left over for the next print.
        while (region->freeRun < nv && region->queue.Count()) {
            const Footprint oldest = region->queue[0];
            region->queue.RemoveAt(0);
            region->freeRun += oldest.vertexCount;
            const uint32_t drop = oldest.indexCount < region->indices.Count() ? oldest.indexCount
                                                                               : region->indices.Count();
            // The oldest print's indices are at the front. They must go before its vertices are
            // overwritten, or its triangles would be drawn with the new print's corners.
            memmove(region->indices.Ptr(), region->indices.Ptr() + drop,
                    (region->indices.Count() - drop) * sizeof(uint16_t));
            region->indices.SetCount(region->indices.Count() - drop);
        }
        if (region->freeRun < nv)
            return;
        uint32_t at[MAX_POLY * 8];
        if (NEVER(nv > MAX_POLY * 8))
            return;
        for (uint32_t i = 0; i < nv; ++i) {
            ASSERT_TEXT(region->ringPosition < region->vertexCount, "chunk->vertexIndex < chunk->vertexCount");
            // A print may wrap round the end: with 1000 slots and position 990, 24 vertices take
            // 990 to 999 and then 0 to 13. at[] therefore maps each scratch index to its slot.
            at[i] = region->ringPosition;
            Write(region, packed.Ptr() + i * words, 1, region->ringPosition);
            region->ringPosition = (region->ringPosition + 1) % region->vertexCount;
        }
        region->freeRun -= nv;
        for (uint32_t i = 0; i < ni; ++i)
            region->indices.Add((uint16_t)at[f.scratchIndices[i]]);
    }
    region->queue.Add({ni, nv});
    ++region->placed;
    Upload(region);
}

void AvFootprintCollect(TArray<HGrModel>* models) {
    FootState& f = F();
    const Vec3 eye = AvGetCameraEye();
    const int32_t cx = (int32_t)floorf(eye.x / FOOTPRINT_REGION_SIZE);
    const int32_t cy = (int32_t)floorf(eye.y / FOOTPRINT_REGION_SIZE);
    for (int32_t y = cy - 1; y <= cy + 1; ++y)
        for (int32_t x = cx - 1; x <= cx + 1; ++x)
            if (Region* r = FindRegion(x, y)) {
                // Moving the region to the tail keeps it from being the next one MakeRegion gives
                // up. This happens even when models is null.
                r->link.Unlink();
                f.regions.LinkTail(r);
                if (r->model && models)
                    models->Add(r->model);
            }
}

void AvFootprintMarkVisit(const Vec2& position) {
    FootState& f = F();
    const float x = position.x, y = position.y;
    if (!f.columns || !(x >= f.rect.x0 && x < f.rect.x1 && y >= f.rect.y0 && y < f.rect.y1))
        return;
    const float fx = (x - f.rect.x0) / VISIT_CELL, fy = (y - f.rect.y0) / VISIT_CELL;
    const uint32_t c = (uint32_t)floorf(fx), r = (uint32_t)floorf(fy);
    if (c >= f.columns || r >= f.rows || f.grid[r * f.columns + c])
        return;
    // The place inside the cell is kept as 0 to 62 on each axis, which fits 6 bits. A point 2880
    // units from x0 has fx = 2.5, so c = 2 and xf = floor(31.5) = 31.
    const uint32_t xf = (uint32_t)floorf((fx - (float)c) * 63.0f), yf = (uint32_t)floorf((fy - (float)r) * 63.0f);
    // A mark less than 1152 units away can only be in this cell or a neighbouring one, and one
    // that near keeps the new mark out. Starting at 0 in the first row or column keeps the
    // unsigned r - 1 and c - 1 from wrapping.
    for (uint32_t row = r ? r - 1 : 0; row <= r + 1 && row < f.rows; ++row)
        for (uint32_t col = c ? c - 1 : 0; col <= c + 1 && col < f.columns; ++col) {
            const uint16_t cell = f.grid[row * f.columns + col];
            if (!cell)
                continue;
            const float px = f.rect.x0 + ((float)col + (float)(cell & 63) / 63.0f) * VISIT_CELL;
            const float py = f.rect.y0 + ((float)row + (float)((cell >> 6) & 63) / 63.0f) * VISIT_CELL;
            const float dx = px - x, dy = py - y;
            if (dx * dx + dy * dy < VISIT_CELL * VISIT_CELL)
                return;
        }
    // Bit 15 tells a mark at offset 0, 0 from an unvisited cell. With xf = 31 and yf = 15 the
    // value is 0x8000 + 960 + 31 = 0x83DF.
    f.grid[r * f.columns + c] = (uint16_t)(0x8000 + yf * 64 + xf);
}

// Hands out the grid itself, not a copy, so the pointer holds only until the next
// AvFootprintInitialize or AvFootprintDestroy. It is null when the map gave no usable rectangle.
const uint16_t* AvFootprintGetGrid(uint32_t* columns, uint32_t* rows) {
    FootState& f = F();
    *columns = f.columns;
    *rows = f.rows;
    return f.columns ? f.grid.Ptr() : nullptr;
}

uint32_t AvFootprintRegionCount() { return F().regionCount; }

bool AvFootprintRegion(int32_t rx, int32_t ry, FootprintRegionInfo* info) {
    const Region* r = FindRegion(rx, ry);
    if (!r)
        return false;
    *info = {r->vertexCount, r->indices.Count(), r->queue.Count(), r->ring, r->placed};
    return true;
}

// Gives five floats per vertex even when the lit format is in use, and indices counted from the
// print's own first vertex, not the region's.
void AvFootprintLastBuilt(TArray<float>* vertices, TArray<uint16_t>* indices) {
    FootState& f = F();
    vertices->Clear();
    indices->Clear();
    for (const Vertex& v : f.scratch)
        for (float x : {v.x, v.y, v.z, v.u, v.v})
            vertices->Add(x);
    for (uint16_t i : f.scratchIndices)
        indices->Add(i);
}
