// The map's Water and Shore chunks from arbitrary bytes.  The first byte
// picks the reader and the name list (none, the 32 noise names, the 31
// names of a short list, two surf names); the rest is the chunk.  What the
// shore accepts has every band built over the chunks its points touch, and
// every index must stay inside its band.
#include "base/rtl/err.h"
#include "engine/map/mapwaterint.h"
#include "engine/map/shore/shoreint.h"

#include <math.h>

namespace {
const wchar_t* Names(uint32_t which) {
    static wchar_t s_noise[32 * 20 + 1];
    static wchar_t s_short[31 * 20 + 1];
    static bool s_made;
    if (!s_made) {
        s_made = true;
        wchar_t* a = s_noise;
        wchar_t* b = s_short;
        for (uint32_t i = 0; i < 32; ++i) {
            const wchar_t name[] = {L'n', L'o', L'i', L's', L'e', (wchar_t)(L'a' + i % 26), (wchar_t)(L'0' + i / 26), 0};
            for (wchar_t c : name) {
                *a++ = c;
                if (i < 31)
                    *b++ = c;
            }
        }
        *a = 0;
        *b = 0;
    }
    static const wchar_t s_surf[] = L"surf.dds\0foam.dds\0";
    switch (which & 3) {
    case 1: return s_noise;
    case 2: return s_short;
    case 3: return s_surf;
    default: return nullptr;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 20)
        return 0;
    const uint8_t pick = data[0];
    const uint8_t* chunk = data + 1;
    const uint32_t bytes = (uint32_t)size - 1;
    const wchar_t* names = Names(pick >> 1);
    if (!(pick & 1)) {
        if (MapWater* w = MapWaterImport(bytes, bytes ? chunk : nullptr, names)) {
            ASSERT_TEXT(w->reflectQuality <= 1, "quality 0 or 1");
            uint32_t count = 0;
            for (uint32_t i = 0; i < w->noiseNames.Count(); ++i)
                count += w->noiseNames[i] == 0;
            ASSERT_TEXT(count == 0 || count == MAP_WATER_NOISE_LAYERS, "no names or all 32");
            MapWaterDestroy(w);
        }
        return 0;
    }
    const MapRect rect = {-6144, -6144, 6144, 6144};
    Shore* s = ShoreImport(rect, bytes, bytes ? chunk : nullptr, names);
    if (!s)
        return 0;
    TArray<ShoreVertex> vertices;
    TArray<uint16_t> indices;
    for (ShoreChain* chain : s->chains) {
        ASSERT_TEXT(chain->points.Count() && chain->alpha >= 0 && chain->alpha <= 1, "a kept chain is sound");
        const ShorePoint& p = chain->points[0];
        const float x0 = floorf(p.x / 3072.0f) * 3072.0f, y0 = floorf(p.y / 3072.0f) * 3072.0f;
        vertices.Clear();
        indices.Clear();
        ShoreBuildStrip(*chain, {x0, y0, x0 + 3072.0f, y0 + 3072.0f}, 128, 64, &vertices, &indices);
        ASSERT_TEXT(vertices.Count() <= 0x10000, "16-bit indices");
        for (uint16_t i : indices)
            ASSERT_TEXT(i < vertices.Count(), "every index inside its band");
        for (uint32_t i = 0; i < chain->points.Count() && i < 64; ++i) {
            float n[2];
            ShoreChainNormal(*chain, i, n);
        }
    }
    ShoreDestroy(s);
    return 0;
}
