// The shore chunk's reading and the pure steps of the surf: chain normals,
// the band over one chunk, the wave curve, the camera window and the
// lighting.  The cells' models and their drawing are shrapi.cpp.
#include "engine/map/shore/shoreint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/services/mapread.h"
#include "engine/map/services/mschunk.h"

#include <math.h>

namespace {
constexpr float SHORE_PI = 3.14159265359f;
constexpr uint32_t SHORE_MAX_VERTICES = 0x10000;  // 16-bit indices

// Returns false in every case, so a refusal can be logged and answered in one statement.
bool Fail(const char* what) {
    LogMsg(LOG_WARNING, "Shore: chunk refused (%s)", what);
    return false;
}

// The name at index in a list ending at its first empty name; null when
// the list is shorter.
const wchar_t* NameAt(const wchar_t* names, uint32_t index) {
    if (!names)
        return nullptr;
    // Each step jumps over a name and its terminator. Index 2 passes two names and returns the
    // third; the empty name at the end stops the walk for an index that is too large.
    for (const wchar_t* name = names; *name; name += StrLen(name) + 1)
        if (!index--)
            return name;
    return nullptr;
}

bool Finite(float v) { return isfinite(v); }
}  // namespace

bool ShoreParse(uint32_t bytes, const void* data, const wchar_t* names, TOwnedPtrArray<ShoreChain>* chains) {
    chains->Clear();
    MapReader r(data, bytes);
    if (r.U32() != SHORE_MAGIC || r.bad)
        return Fail("magic");
    if (r.U32() != SHORE_VERSION || r.bad)
        return Fail("version");
    const uint32_t count = r.U32();
    // A chain record takes at least 28 bytes: the count cannot promise more.
    if (r.bad || (uint64_t)count * 28 > r.Left())
        return Fail("chain count");
    for (uint32_t c = 0; c < count; ++c) {
        ShoreChain* chain = new ShoreChain;
        // The list takes the chain before it is filled, so the Clear of each failure below also
        // covers the half-read one.
        chains->Add(chain);
        const uint32_t flags = r.U32();
        chain->loop = flags & 1;
        chain->heightOffset = r.F32();
        chain->alpha = r.F32();
        chain->frequency = r.F32();
        const uint32_t points = r.U32();
        if (r.bad) {
            chains->Clear();
            return Fail("record cut short");
        }
        // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
        if (!(chain->alpha >= 0.0f && chain->alpha <= 1.0f)) {
            chains->Clear();
            return Fail("alpha outside 0..1");
        }
        if (!Finite(chain->heightOffset) || !Finite(chain->frequency) || chain->frequency < 0) {
            chains->Clear();
            return Fail("height or frequency");
        }
        // Each point takes 8 bytes and the texture index after them 4, so 3 points need 28 bytes.
        // Testing this before the allocation keeps the array's size bounded by the payload.
        if (!points || (uint64_t)points * 8 + 4 > r.Left()) {
            chains->Clear();
            return Fail("point count");
        }
        chain->points.SetAlloc(points, points);
        for (uint32_t i = 0; i < points; ++i) {
            ShorePoint& p = chain->points[i];
            p.x = r.F32();
            p.y = r.F32();
            if (!Finite(p.x) || !Finite(p.y) || fabsf(p.x) > 1e7f || fabsf(p.y) > 1e7f) {
                chains->Clear();
                return Fail("point not finite");
            }
            // The first point sets the box outright, because its fields start at 0: otherwise a
            // chain from x 5000 to 6000 would get minX 0 and be considered for chunks it never
            // touches.
            if (!i || p.x < chain->minX)
                chain->minX = p.x;
            if (!i || p.y < chain->minY)
                chain->minY = p.y;
            if (!i || p.x > chain->maxX)
                chain->maxX = p.x;
            if (!i || p.y > chain->maxY)
                chain->maxY = p.y;
        }
        const wchar_t* name = NameAt(names, r.U32());
        if (r.bad || !name) {
            chains->Clear();
            return Fail("texture index");
        }
        chain->texture.AddRange(name, StrLen(name) + 1);
    }
    const uint8_t* cursor = r.cur;
    uint32_t endBytes;
    // The records carry no length of their own, so finding the end tag exactly here confirms that
    // they were read in step.
    if (!MsChunkReadHeader(MAP_STAGE_BLOAT, &cursor, r.end, MS_CHUNK_TAG_END, &endBytes)) {
        chains->Clear();
        return Fail("end tag");
    }
    return true;
}

// Adds up the left-hand normals of the segments around the point and scales the sum to length 1.
// The normals are added at full length, so longer segments weigh more.
void ShoreChainNormal(const ShoreChain& chain, uint32_t i, float out[2]) {
    const uint32_t count = chain.points.Count();
    ASSERT_TEXT(chain.loop || i < count, "loop || index < pointCount");
    out[0] = out[1] = 0;
    if (!count)
        return;
    if (chain.loop)
        i %= count;
    // With k = 2 the four segments i - 2 to i + 1 count; a loop of fewer than 8 points takes just
    // the two that meet at the point.
    const int32_t k = chain.loop && count < 8 ? 1 : 2;
    float sx = 0, sy = 0;
    for (int32_t j = (int32_t)i - k; j < (int32_t)i + k; ++j) {
        int32_t a = j, b = j + 1;
        if (chain.loop) {
            a = ((a % (int32_t)count) + (int32_t)count) % (int32_t)count;
            b = ((b % (int32_t)count) + (int32_t)count) % (int32_t)count;
        } else if (a < 0 || b > (int32_t)count - 1) {
            continue;
        }
        const ShorePoint& p = chain.points[(uint32_t)a];
        const ShorePoint& q = chain.points[(uint32_t)b];
        sx += -(q.y - p.y);
        sy += q.x - p.x;
    }
    const float length = sqrtf(sx * sx + sy * sy);
    // When the segments cancel out or have no length the normal stays 0, and the band has no width
    // at that point.
    if (length > 0) {
        out[0] = sx / length;
        out[1] = sy / length;
    }
}

// A segment belongs to the chunk that holds its starting point, even if it ends in another, so
// neighbouring cells do not build it twice. Each point gives a pair of vertices, and each segment
// a quad between two pairs.
void ShoreBuildStrip(const ShoreChain& chain, const MapRect& rect, uint32_t texWidth, uint32_t texHeight,
                     TArray<ShoreVertex>* vertices, TArray<uint16_t>* indices) {
    const uint32_t count = chain.points.Count();
    if (count < 2 || !texWidth)
        return;
    // A texture 112 texels high makes a band 96 units wide.
    const float width = (float)texHeight * 96.0f / 112.0f;
    const float h = chain.heightOffset - 1.0f;
    const uint32_t alpha = (uint32_t)floorf(chain.alpha * 255.0f);
    const uint32_t segments = chain.loop ? count : count - 1;
    const uint32_t first = vertices->Count(), firstIndex = indices->Count();
    float u = 0;
    auto inside = [&](const ShorePoint& p) { return p.x >= rect.x0 && p.x < rect.x1 && p.y >= rect.y0 && p.y < rect.y1; };
    auto emit = [&](uint32_t index, float at) {
        const ShorePoint& p = chain.points[index];
        // The two ends of an open chain get alpha 0, so the band fades out along the shore instead
        // of stopping at a hard edge.
        const bool end = !chain.loop && (index == 0 || index == count - 1);
        float n[2];
        ShoreChainNormal(chain, index, n);
        // The pair's outer vertex lies one band width along the normal at half the height, with
        // alpha 0 and v 1; the inner one lies on the chain itself with v 0.
        vertices->Add({p.x + width * n[0], p.y + width * n[1], h / 2, 0x00FFFFFF, at, 1.0f});
        vertices->Add({p.x, p.y, h, (end ? 0u : alpha) << 24 | 0xFFFFFF, at, 0.0f});
    };
    bool open = false;  // the last quad waits for its far pair
    for (uint32_t i = 0; i < segments; ++i) {
        const ShorePoint& p = chain.points[i];
        if (!inside(p))
            continue;
        ASSERT_TEXT(i + 1 < count || chain.loop, "(i + 1 < pointCount) || loop");
        // A band past 16-bit indices ends at the last whole quad.
        if (vertices->Count() - first + 4 > SHORE_MAX_VERTICES) {
            LogMsg(LOG_WARNING, "Shore: chain too dense for one chunk; the band is cut");
            if (open)
                emit(i, u);
            open = false;
            break;
        }
        const uint32_t next = (i + 1) % count;
        const ShorePoint& q = chain.points[next];
        // Indices count from the band's own first vertex, not from the start of the array.
        const uint32_t b = vertices->Count() - first;
        emit(i, u);
        const float dx = q.x - p.x, dy = q.y - p.y;
        // Uses the same scale as the width: 96 units of shore on a texture 112 texels wide advance
        // u by 1.
        u += sqrtf(dx * dx + dy * dy) * 112.0f / 96.0f / (float)texWidth;
        // b + 2 and b + 3 are the far pair, not yet added at this point. The next pass adds it as
        // its own near pair, so adjoining quads share vertices.
        const uint16_t quad[6] = {(uint16_t)b,       (uint16_t)(b + 3), (uint16_t)(b + 1),
                                  (uint16_t)b,       (uint16_t)(b + 2), (uint16_t)(b + 3)};
        indices->AddRange(quad, 6);
        open = true;
        // No later pass will add the far pair after the last segment or when the next point lies
        // outside, so it is added here. A loop's closing pair repeats point 0 with u carried on,
        // which keeps the texture from running backwards over the last quad.
        if (i + 1 == segments || !inside(q)) {
            emit(next, u);
            open = false;
        }
    }
    // Quads facing down (z grows downwards) are turned over: their second
    // triangle's normal decides.
    ShoreVertex* v = vertices->Ptr() + first;
    for (uint32_t k = firstIndex; k + 5 < indices->Count(); k += 6) {
        const uint32_t b = (*indices)[k];
        const ShoreVertex &P = v[b], &Q = v[b + 2], &R = v[b + 3];
        const float ax = R.x - Q.x, ay = R.y - Q.y, bx = P.x - Q.x, by = P.y - Q.y;
        if (ax * by - ay * bx > 0) {
            const ShoreVertex t = v[b];
            v[b] = v[b + 2];
            v[b + 2] = t;
        }
    }
}

// In the first half alpha climbs from 0.5 to 0.9, mostly near the end because of the eighth power,
// while the offset goes from 0 to 1. In the second half alpha falls to 0 and the offset slips back
// to about 0.71. Both halves give 0.9 and 1 at c = 0.5, so the wave does not jump there.
void ShoreWave(float c, float* alpha, float* offset) {
    if (c < 0.5f) {
        const float x = 2.0f * c, x2 = x * x, x4 = x2 * x2;
        *alpha = x4 * x4 * 0.4f + 0.5f;
        *offset = sinf(SHORE_PI * c);
    } else {
        *alpha = cosf(SHORE_PI * (c - 0.5f)) * 0.9f;
        *offset = cosf(SHORE_PI * (c - 0.5f) / 2.0f);
    }
}

// Clamps the window to the map: on 32 chunks, chunk 20 gives 15 to 25 and chunk 2 gives 0 to 7. It
// is never wider than 10, which CellOf relies on to keep chunks in separate cells.
ShoreActive ShoreWindow(int32_t cx, int32_t cy, int32_t chunksX, int32_t chunksY) {
    const int32_t half = (int32_t)SHORE_WINDOW_HALF;
    ShoreActive a = {cx - half > 0 ? cx - half : 0, cy - half > 0 ? cy - half : 0,
                     cx + half < chunksX ? cx + half : chunksX, cy + half < chunksY ? cy + half : chunksY};
    // A map without chunks gets one fixed empty window, over which the callers' loops do nothing.
    if (a.x1 <= a.x0 || a.y1 <= a.y0)
        a = {0, 0, 0, 0};
    return a;
}

void ShoreLightColor(const float direction[3], const uint8_t diffuse[3], float diffuseIntensity,
                     const uint8_t ambient[3], float ambientIntensity, uint8_t out[3]) {
    // The diffuse part is scaled by the direction's z alone. With z 1, diffuse 200 and ambient 100
    // at intensity 1 the sum of 300 is cut to 255; with z -1 the sum is negative and gives 0.
    const float f = direction[2];
    for (uint32_t i = 0; i < 3; ++i) {
        const float v =
            floorf(255.0f * (f * diffuse[i] * diffuseIntensity / 255.0f + ambient[i] * ambientIntensity / 255.0f));
        out[i] = (uint8_t)(v >= 255.0f ? 255.0f : v > 0 ? v : 0.0f);
    }
}

// ---- Lifecycle ----

Shore* ShoreCreate(const MapRect& mapRect) {
    Shore* s = new Shore;
    s->rect = mapRect;
    const float w = mapRect.x1 - mapRect.x0, h = mapRect.y1 - mapRect.y0;
    // Outside the map, so the first update builds.
    s->camera[0] = mapRect.x0 - w;
    s->camera[1] = mapRect.y1 + h;
    // Rounding absorbs small errors in the rectangle: a width of 98304 is 32 chunks, and so is
    // 98300. A size that is negative, NaN or too large gives 0 chunks and so an empty window.
    const float cx = roundf(w / SHORE_CHUNK), cy = roundf(h / SHORE_CHUNK);
    s->chunksX = cx > 0 && cx < 65536.0f ? (int32_t)cx : 0;
    s->chunksY = cy > 0 && cy < 65536.0f ? (int32_t)cy : 0;
    return s;
}

Shore* ShoreImport(const MapRect& mapRect, uint32_t bytes, const void* data, const wchar_t* names) {
    ASSERT_TEXT(!bytes || data, "!bloatDataLength || bloatData");
    Shore* s = ShoreCreate(mapRect);
    // A refused chunk takes the new shore with it, so the caller gets either a fully read shore or
    // null.
    if (!ShoreParse(bytes, data, names, &s->chains)) {
        ShoreDestroy(s);
        return nullptr;
    }
    return s;
}

void ShoreDestroy(Shore* s) {
    if (!s)
        return;
    // ShoreCell has no destructor, so its model handles must be closed before the shore is
    // deleted.
    for (ShoreCell& cell : s->grid) {
        if (cell.model)
            HandleClose(cell.model);
        if (cell.copy)
            HandleClose(cell.copy);
    }
    delete s;
}
