// Sun intensity per vertex and roughness per box, both from the heights.
#include "engine/map/terrain/terrainint.h"
#include "base/rtl/mem.h"

#include <math.h>

namespace {

inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of zero length comes back unchanged, since it has no reciprocal root to scale by.
inline Vec3 Unit(const Vec3& v) {
    float s = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(s > 0.0f))
        return v;
    MathFastRsqrt(&s);
    return {v.x * s, v.y * s, v.z * s};
}
// The normal of triangle (q, r, s).
inline Vec3 TriNormal(const Vec3& q, const Vec3& r, const Vec3& s) { return Unit(Cross(Sub(s, r), Sub(q, r))); }

// Heights of a w x h sample grid through an accessor; neighbours beyond the
// grid take the centre's height.
template <class Height>
uint8_t IntensityAt(const Height& height, uint32_t w, uint32_t h, uint32_t x, uint32_t y, const Vec3& dir) {
    // Only height differences matter, so the centre sits at x = y = 0 and its neighbours one
    // sample distance away.
    const float d = (float)XY_DIST;
    const float hc = height(x, y);
    const Vec3 centre = {0, 0, hc};
    const Vec3 up = {0, -d, y > 0 ? height(x, y - 1) : hc};
    const Vec3 left = {-d, 0, x > 0 ? height(x - 1, y) : hc};
    const Vec3 right = {d, 0, x + 1 < w ? height(x + 1, y) : hc};
    const Vec3 down = {0, d, y + 1 < h ? height(x, y + 1) : hc};
    // The four triangles around the vertex are wound alike, so level ground gives (0, 0, 1) for
    // each. Every normal has unit length before the sum, so a steep, large triangle counts no more
    // than a flat one.
    const Vec3 n1 = TriNormal(up, centre, left), n2 = TriNormal(up, right, centre);
    const Vec3 n3 = TriNormal(left, centre, down), n4 = TriNormal(centre, right, down);
    const Vec3 n = Unit({n1.x + n2.x + n3.x + n4.x, n1.y + n2.y + n3.y + n4.y, n1.z + n2.z + n3.z + n4.z});
    // The y term is left out of the dot product, which is why TerrainComputeIntensity asserts that
    // the light has none.
    float i = n.x * dir.x + n.z * dir.z;
    i = i < 0.0f ? 0.0f : i > 1.0f ? 1.0f : i;
    // The curve 1 - (1 - i)^4 brightens the middle range: i = 0.5 gives 0.9375, stored as 239. The
    // clamp above keeps the result within a byte.
    const float dark = 1.0f - i;
    const float value = 1.0f - dark * dark * dark * dark;
    return (uint8_t)lrintf(value * 255.0f);
}

}  // namespace

// Takes and appends samples in chunk order, 32 x 32 blocks one after another. Unsuitable
// dimensions or null heights leave `out` as it was.
void TerrainComputeIntensity(TerrainDims dims, const Vec3& lightDir, const void* heightData, TArray<uint8_t>* out) {
    ASSERT_TEXT(lightDir.y == 0, "lightDir.y == 0");
    const uint64_t samples = (uint64_t)dims.x * dims.y;
    if (!samples || !heightData || dims.x % 32 || dims.y % 32 || samples > TERRAIN_MAX_SAMPLES)
        return;
    // Chunk order to rows, all before `out` grows (the heights may lie in it).
    float* rows = (float*)MEM_ALLOC((size_t)samples * sizeof(float), 0);
    const uint8_t* src = (const uint8_t*)heightData;
    const uint32_t gx = dims.x / 32, gy = dims.y / 32;
    // Plain rows let a vertex at a chunk's edge find its neighbour in the next chunk. With dims.x
    // = 64, row 2 of chunk (1, 0) moves from float 1088 of the source to 2 * 64 + 32 = 160.
    for (uint32_t cy = 0; cy < gy; ++cy)
        for (uint32_t cx = 0; cx < gx; ++cx)
            for (uint32_t r = 0; r < 32; ++r, src += 32 * sizeof(float))
                MemCopy(rows + (uint64_t)(cy * 32 + r) * dims.x + cx * 32, src, 32 * sizeof(float));

    auto height = [&](uint32_t x, uint32_t y) { return rows[(uint64_t)y * dims.x + x]; };
    const uint32_t first = out->Count();
    out->SetCount((uint32_t)(first + samples));
    // The pointer is fetched after SetCount, since growing may move the storage.
    uint8_t* dst = out->Ptr() + first;
    for (uint32_t cy = 0; cy < gy; ++cy)
        for (uint32_t cx = 0; cx < gx; ++cx)
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c)
                    *dst++ = IntensityAt(height, dims.x, dims.y, cx * 32 + c, cy * 32 + r, lightDir);
    MemFree(rows);
}

uint8_t TerrainFlatIntensity(const Vec3& lightDir) {
    auto height = [](uint32_t, uint32_t) { return 0.0f; };
    // The middle of a 3 x 3 grid has all four neighbours. The normal points straight along z, so
    // the result depends on lightDir.z alone.
    return IntensityAt(height, 3, 3, 1, 1, lightDir);
}

void TerrainUpdateIntensityRect(Terrain* terrain, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (NEVER(!terrain))
        return;
    TerrainMap& map = terrain->mapMgr;
    // The limits include the apron, and x1 and y1 are exclusive. A vertex's intensity also reads
    // its four neighbours, so after a height change the rectangle must reach one sample beyond it
    // on each side.
    const uint32_t w = terrain->dims.x + 1, h = terrain->dims.y + 1;
    x1 = x1 < w ? x1 : w;
    y1 = y1 < h ? y1 : h;
    const TiledGrid* heights = &map.heights;
    const TiledGrid* intensity = &map.intensity;
    auto height = [&](uint32_t x, uint32_t y) { return TiledGridAt4(heights, x, y); };
    // Only a changed sample is written, so level ground lit again keeps
    // sharing its one tile.
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint8_t value = IntensityAt(height, w, h, x, y, terrain->tex.sunDir);
            if (TiledGridAt1(intensity, x, y) != value)
                TiledGridAt1(&map.intensity, x, y) = value;
        }
}

void TerrainComputeBoxRoughness(const Terrain* terrain, uint32_t cx, uint32_t cy, uint8_t out[341]) {
    ASSERT(terrain);
    ASSERT_TEXT(cx < terrain->m_gridDims.x && cy < terrain->m_gridDims.y, "coord < m_gridDims");
    // Repeats the asserted conditions, so that a bad coordinate leaves `out` untouched where
    // asserts do not stop the program.
    if (!terrain || cx >= terrain->m_gridDims.x || cy >= terrain->m_gridDims.y)
        return;
    const TrnTables& t = TrnTablesGet();
    const TiledGrid* grid = &terrain->mapMgr.heights;
    const float d = (float)XY_DIST;
    for (uint32_t b = 0; b < BOX_SPLITTABLE_COUNT; ++b) {
        const uint32_t e = t.boxSize[b];
        const uint32_t x = cx * 32 + t.boxOrigin[b].x, y = cy * 32 + t.boxOrigin[b].y;
        const float fe = (float)e;
        const Vec3 p00 = {0, 0, TiledGridAt4(grid, x, y)};
        const Vec3 p10 = {d * fe, 0, TiledGridAt4(grid, x + e, y)};
        const Vec3 p01 = {0, -d * fe, TiledGridAt4(grid, x, y + e)};
        const Vec3 p11 = {d * fe, -d * fe, TiledGridAt4(grid, x + e, y + e)};
        // The box is approximated by two triangles that meet on the diagonal from p10 to p01.
        Plane a, bp;
        MathPlaneFromPoints(&a, p00, p10, p01);
        MathPlaneFromPoints(&bp, p01, p10, p11);
        float sum = 0.0f;
        for (uint32_t j = 0; j <= e; ++j)
            for (uint32_t i = 0; i <= e; ++i) {
                // Samples with i + j == e lie on the shared diagonal, where both planes agree, so
                // either would do.
                const Plane& p = i + j <= e ? a : bp;
                const float z = TiledGridAt4(grid, x + i, y + j);
                const float dist = p.normal.x * (d * (float)i) + p.normal.y * (-d * (float)j) + p.normal.z * z + p.d;
                sum += dist * dist;
            }
        // The value is 4 * sqrt(sum) / (e + 1)^2, which is not a root mean square. For e = 2 and a
        // sum of 81 it is 4 * 9 / 9 = 4; a box with e = 1 has only its corners and comes out at
        // about 0.
        float root = sum, recip = (fe + 1.0f) * (fe + 1.0f);
        MathFastSqrt(&root);
        MathFastRecip(&recip);
        const float v = 4.0f * root * recip;
        out[b] = v >= 255.0f ? 255 : (uint8_t)lrintf(v);
    }
}
