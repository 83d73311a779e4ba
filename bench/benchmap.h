// The demo scene of the map's frame benchmarks: the default map (6144 units
// square about the origin) made into hills whose valleys fill with water,
// with a line of surf along the water's edge, and the camera circling the
// origin.  The same scene on every back end, so the figures compare.
#pragma once

#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/map/mapint.h"
#include "engine/map/shore/shoreint.h"
#include "engine/map/terrain/terrainint.h"

#include <math.h>

// Valleys below z 0 fill with water; the hills rise to about 900 units.
inline float BenchMapHeight(uint32_t x, uint32_t y) {
    return -(sinf((float)x * 0.09f) * 500.0f + cosf((float)y * 0.07f) * 450.0f + 150.0f);
}

// Loads the scene into slot 5; null when the default map cannot be made.
inline MapObject* BenchMapLoad(const wchar_t* surfTexture) {
    if (MapLoad(L"(null)", 0, nullptr, nullptr) != 1)
        return nullptr;
    MapObject* map = (MapObject*)PropContextGetSlot(PROP_SLOT_MAP);
    if (!map || !map->terrain || !map->shore)
        return nullptr;
    Terrain* t = map->terrain;
    for (uint32_t y = 0; y <= t->dims.y; ++y)
        for (uint32_t x = 0; x <= t->dims.x; ++x)
            TiledGridAt4(&t->mapMgr.heights, x, y) = BenchMapHeight(x, y);
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, t->m_gridDims.x, t->m_gridDims.y);
    ShoreChain* chain = new ShoreChain;
    for (int i = 0; i <= 60; ++i)
        chain->points.Add({-3000.0f + (float)i * 100.0f, -600.0f + 150.0f * sinf((float)i * 0.5f)});
    chain->minX = -3000, chain->maxX = 3000, chain->minY = -750, chain->maxY = -450;
    chain->alpha = 1, chain->frequency = 0.25f;
    chain->texture.AddRange(surfTexture, StrLen(surfTexture) + 1);
    chain->texWidth = chain->texHeight = 64;
    map->shore->chains.Add(chain);
    return map;
}

// The camera of frame i: 2500 units out, 1400 up, looking at the origin.
inline void BenchMapCamera(unsigned i, float eye[3]) {
    const float a = (float)i * 0.01f;
    eye[0] = 2500.0f * cosf(a);
    eye[1] = 2500.0f * sinf(a);
    eye[2] = -1400.0f;
}
