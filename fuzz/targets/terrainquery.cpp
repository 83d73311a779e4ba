// Terrain queries at positions the server may send: a small terrain of 2 x 2
// chunks whose heights come from the first bytes, then a script of queries,
// each a kind byte and floats taken raw from the input (so NaN, infinities,
// huge and far-off values all occur).  A query reads no height outside the
// grid whatever it is asked; the update runs between queries so both the
// displayed and the full-resolution paths are taken.  Each run of the update
// has a small budget from the input, and what is left is dropped at the end
// (updates paused before the terrain goes): finishing it would composite
// every chunk's textures, which the queries never read, at a hundred times
// the cost of the queries.
#include "base/rtl/err.h"
#include "engine/map/terrain/terrainint.h"

#include <string.h>

namespace {

struct Input {
    const uint8_t* p;
    const uint8_t* end;
    bool  More() const { return p < end; }
    uint8_t Byte() { return p < end ? *p++ : 0; }
    float F32() {
        float v = 0.0f;
        if (end - p >= 4) {
            memcpy(&v, p, 4);
            p += 4;
        } else {
            p = end;
        }
        return v;
    }
    Vec2 V2() {
        const float x = F32();
        return {x, F32()};
    }
    Vec3 V3() {
        const float x = F32(), y = F32();
        return {x, y, F32()};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 4096)
        return 0;
    Input in = {data, data + size};
    const uint8_t flags = in.Byte();
    Terrain* t = TerrainCreate({-3000.0f, 1000.0f, -3000.0f + 6144.0f, 1000.0f + 6144.0f},
                               flags & 1 ? 0x1u : 0u);
    // Heights: one byte spread over each 8 x 8 block of samples.
    const uint8_t* heights = in.p;
    const size_t heightBytes = size - 1 < 81 ? size - 1 : 81;
    in.p += heightBytes;
    for (uint32_t y = 0; y <= t->dims.y; ++y)
        for (uint32_t x = 0; x <= t->dims.x; ++x) {
            const size_t i = (y / 8) * 9 + x / 8;
            TiledGridAt4(&t->mapMgr.heights, x, y) = i < heightBytes ? ((float)heights[i] - 128.0f) * 8.0f : -100.0f;
        }
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, 2, 2);
    // Boxes rather than full meshes near the camera (bit 2): both kinds of
    // displayed chunk are met.
    TerrainTexSetQuality(t, flags & 4 ? 2 : 1);
    TerrainSetCamera(t, {0.0f, 4000.0f, -500.0f}, {}, 0);
    if (flags & 2)
        TerrainUpdateRun(t, 1 + (flags >> 3));
    TArray<Vec3> line;
    HGrGeoset geometry = nullptr;
    uint32_t key = 0;
    for (uint32_t q = 0; q < 64 && in.More(); ++q) {
        const uint8_t kind = in.Byte();
        float altitude;
        Vec3 normal;
        bool changed;
        // Radii are the client's own: never negative (NaN becomes 0).
        auto radius = [&in] {
            const float r = in.F32();
            return r >= 0.0f ? r : 0.0f;
        };
        switch (kind % 10) {
        case 0: {
            const Vec2 c = in.V2();
            TerrainQueryAltitude(t, {c.x, c.y, radius()}, &altitude, kind & 0x10 ? &normal : nullptr);
            break;
        }
        case 1: {
            const Vec2 c = in.V2();
            TerrainQueryDisplayedAltitude(t, {c.x, c.y, radius()}, &altitude);
            break;
        }
        case 2: {
            const Vec2 a = in.V2();
            line.Clear();
            TerrainQueryLine(t, a, in.V2(), &line);
            ASSERT_TEXT(line.Count() >= 2, "line.Count() >= 2");
            break;
        }
        case 3:
            TerrainQueryNormal(t, in.V2(), &normal);
            break;
        case 4: {
            const Vec2 c = in.V2();
            TerrainQueryNormalInCircle(t, {c.x, c.y, radius()}, &normal);
            break;
        }
        case 5: {
            const Vec3 a = in.V3();
            float f;
            TerrainIntersectSegment(t, a, in.V3(), &f);
            break;
        }
        case 6: {
            const Vec3 a = in.V3();
            float distance = in.F32();
            TerrainIntersectRay(t, a, in.V3(), &distance);
            break;
        }
        case 7: {
            const Vec2 c = in.V2();
            TerrainGeoBuildCircle(t, {c.x, c.y, radius()}, &geometry, &key, &changed);
            break;
        }
        case 8: {
            Vec2 quad[4];
            for (Vec2& c : quad)
                c = in.V2();
            TerrainGeoBuildQuad(t, quad, &geometry, &key, &changed);
            break;
        }
        default: {
            uint32_t vertex[2];
            TerrainPointToVertex(t, in.V2(), vertex);
            const Vec3 camera = in.V3();
            TerrainSetCamera(t, camera, {}, 0);
            TerrainUpdateRun(t, 1 + (kind >> 4));
            break;
        }
        }
    }
    if (geometry)
        HandleClose(geometry);
    TerrainEnableUpdates(t, 0);
    TerrainDestroy(t);
    return 0;
}
