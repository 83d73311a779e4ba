// The rest of the public map API: the surface kind under a point, sight
// lines, the forwards to the environment, the water and the cube map, and
// the debug switches.  Every entry fetches the map of slot 5 and answers
// nothing without one.
#include "engine/map/mapapi.h"

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapint.h"
#include "engine/map/mapwater.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/model/mdlapi.h"

#include <math.h>

namespace {
MapObject* Map() { return (MapObject*)PropContextGetSlot(PROP_SLOT_MAP); }

// Smallest power of two not below v, stopping at 0x8000: 5 gives 8, and 0 gives 1.
uint32_t Pow2Ceil(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < 0x8000)
        p <<= 1;
    return p;
}
}  // namespace

// Both branches answer in the same bits (mask 0x3C): a prop plane from its model's file flags, the
// ground from its terrain tile. 0 means no answer.
uint32_t MapGetSurfaceFlags(const MapPoint& point) {
    const MapObject* map = Map();
    if (!map)
        return 0;
    if (point.plane) {
        int32_t prop, layer;
        if (!map->props || !IMapPlaneProp(map, point.plane, &prop, &layer))
            return 0;
        HModel model = PropsGetModel(map->props, (uint32_t)prop);
        if (!model)
            return 0;
        const uint32_t flags = ModelGetFileFlags(model);
        // The order decides when a model has several flags: 0x100 wins over 0x10, and that over
        // 0x80.
        return flags & 0x100 ? 28 : flags & 0x10 ? 40 : flags & 0x80 ? 12 : 0;
    }
    if (!map->terrain)
        return 0;
    const MapRect& r = map->params.rect;
    // Rows count down from the top edge y1, while columns count up from x0. Rounding takes the
    // nearest grid index: 100 units right of x0 gives column 1, 150 gives column 2.
    const float column = roundf((point.x - r.x0) / 96.0f), row = roundf((r.y1 - point.y) / 96.0f);
    // Written as a negated conjunction so that a NaN coordinate is refused as well; the range must
    // hold before the casts, as converting a negative or too large float to uint32_t is undefined.
    if (!(column >= 0 && row >= 0 && column < 65536.0f && row < 65536.0f))
        return 0;
    // A tile with none of the masked bits counts as 4, so ground that was found never answers 0.
    const uint32_t flags = TerrainGetTileFlags(map->terrain, (uint32_t)column, (uint32_t)row) & 0x3C;
    return flags ? flags : 4;
}

// Nonzero means the line is blocked, not clear. The distance runs from `from` to the nearest
// contact, or is the full length without one: a contact at fraction 0.5 on a 50 unit line gives
// 25.
int MapLineOfSight(const Vec3& from, const Vec3& to, uint32_t flags, float* distance) {
    if (distance)
        *distance = 0;
    if (from.x == to.x && from.y == to.y && from.z == to.z)
        return 0;
    float fraction = 1.0f;
    const int blocked = MapSegmentTest(from, to, flags, &fraction);
    if (distance) {
        const float dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
        *distance = fraction * sqrtf(dx * dx + dy * dy + dz * dz);
    }
    return blocked;
}

// ---- Environment, water, cube map ----

void MapEnvFade(uint32_t fromTag, uint32_t toTag, float time) {
    if (MapObject* map = Map())
        if (map->environment)
            EnvFade(map->environment, fromTag, toTag, time);
}

void MapFireworksStart(const wchar_t* const particleTextures[4], const wchar_t* skyTexture, const wchar_t* soundFile,
                       bool alternateColors) {
    if (MapObject* map = Map())
        if (map->environment)
            EnvFireworksStart(map->environment, particleTextures, skyTexture, soundFile, alternateColors);
}

void MapFireworksStop() {
    if (MapObject* map = Map())
        if (map->environment)
            EnvFireworksStop(map->environment);
}

// 0 selects the environment's light and 1 its map light; another value asserts and is then treated
// as 1. Without a map or environment the output is left untouched.
void MapEnvGetLight(uint32_t which, EnvLightValues* light) {
    ASSERT(light);
    MapObject* map = Map();
    if (!light || !map || !map->environment)
        return;
    switch (which) {
    case 0: EnvGetLight(map->environment, light); break;
    default: ASSERT_TEXT(which == 1, "No valid case for switch variable 'type'"); [[fallthrough]];
    case 1: EnvGetMapLight(map->environment, light); break;
    }
}

HGrLightZone MapEnvSelectLightZone(uint32_t zone) {
    MapObject* map = Map();
    return map && map->environment ? EnvGetLightZone(map->environment, zone) : nullptr;
}

uint32_t MapGetWaterType() {
    MapObject* map = Map();
    return map && map->environment ? EnvGetWaterType(map->environment) : 0;
}

// 0 is also the answer without water, so it can't be told from a water level of 0.
float MapGetWaterLevel() {
    MapObject* map = Map();
    return map && map->water ? MapWaterGetHeight(map->water) : 0.0f;
}

// ---- Debug ----

void MapShowOccluders() {
    LogMsg(LOG_FAILURE, "Occlusion plane rendering is only enabled for Dev. build versions.");
}

// Turns a row-by-row grid of one byte per cell into a square RGB565 image, its side the larger
// dimension rounded up to a power of two. A refused grid leaves side 0 and no texels.
bool MapDebugTextureImage(uint32_t width, uint32_t height, const uint8_t* cells, uint32_t* side,
                          TArray<uint16_t>* texels) {
    *side = 0;
    texels->Clear();
    // The limit matches Pow2Ceil's cap and keeps n * n at 2^30 or less, within 32 bits.
    if (!width || !height || width > 0x8000 || height > 0x8000 || !cells)
        return false;
    const uint32_t w2 = Pow2Ceil(width), h2 = Pow2Ceil(height);
    const uint32_t n = w2 > h2 ? w2 : h2;
    ASSERT_TEXT(n >= width && n >= height, "dstDims.x >= srcDims.x && dstDims.y >= srcDims.y");
    texels->SetCount(n * n);
    if (n == width && n == height) {
        for (uint32_t i = 0; i < n * n; ++i)
            (*texels)[i] = cells[i] ? 0x7800 : 0;
    } else {
        // Box filter: each texel covers width / n by height / n cells (in
        // units of 1 / n); a set cell weighs 255, and the covered share
        // scales into red 0 to 15 as a whole set cell does.
        for (uint32_t ty = 0; ty < n; ++ty)
            for (uint32_t tx = 0; tx < n; ++tx) {
                // Scaled by n, the borders of texels and cells are all integers. With width 3 and
                // n 4, texel 1 spans 3 to 6 and so overlaps cell 0 (0 to 4) by 1 and cell 1 (4 to
                // 8) by 2.
                const uint64_t x0 = (uint64_t)tx * width, x1 = (uint64_t)(tx + 1) * width;
                const uint64_t y0 = (uint64_t)ty * height, y1 = (uint64_t)(ty + 1) * height;
                uint64_t sum = 0;
                for (uint64_t cy = y0 / n; cy * n < y1 && cy < height; ++cy)
                    for (uint64_t cx = x0 / n; cx * n < x1 && cx < width; ++cx) {
                        if (!cells[cy * width + cx])
                            continue;
                        const uint64_t ox = (x1 < (cx + 1) * n ? x1 : (cx + 1) * n) - (x0 > cx * n ? x0 : cx * n);
                        const uint64_t oy = (y1 < (cy + 1) * n ? y1 : (cy + 1) * n) - (y0 > cy * n ? y0 : cy * n);
                        sum += ox * oy * 255;
                    }
                // A texel's full weight is width * height in these units. Full cover gives 255,
                // then (255 * 15 + 128) >> 8 = 15, the red of the unscaled path; half cover gives
                // 128 and then 8.
                const uint64_t area = (uint64_t)width * height;
                const uint64_t red = ((sum + area / 2) / area * 15 + 128) >> 8;
                (*texels)[ty * n + tx] = (uint16_t)((red > 31 ? 31 : red) << 11);
            }
    }
    *side = n;
    return true;
}

void MapToggleDebugTexture() {
    MapObject* map = Map();
    if (!map || !map->terrain)
        return;
    // Switching off needs only the flag and the display mode, so it comes before the path check
    // and works without path data.
    if (map->debugOverlay) {
        map->debugOverlay = 0;
        TerrainSetDisplayMode(map->terrain, 0);
        return;
    }
    if (!map->path)
        return;
    uint32_t dims[2] = {0, 0};
    TArray<uint8_t> cells;
    PathGetTileMap(map->path, dims, &cells);
    uint32_t side;
    TArray<uint16_t> texels;
    // The image function takes no cell count, so the grid must be known to hold all its cells
    // before the call; the 64-bit product can't wrap.
    if (cells.Count() < (uint64_t)dims[0] * dims[1] ||
        !MapDebugTextureImage(dims[0], dims[1], cells.Ptr(), &side, &texels))
        return;
    uint8_t** bits = GrImageAlloc(GR_FORMAT_RGB565, {side, side}, 1, nullptr);
    if (NEVER(!bits))
        return;
    memcpy(bits[0], texels.Ptr(), texels.Count() * sizeof(uint16_t));
    // The pixel block belongs to the texture call from here on and must not be freed in this
    // function.
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_RGB565, {side, side}, 1, GR_TEXTURE_TRANSFER_OWNERSHIP);
    if (!texture)
        return;  // the refused block was freed
    TerrainSetOverlayTexture(map->terrain, texture);
    HandleClose(texture);
    // Set only once the overlay is in place, so after a failed attempt the next call tries to
    // switch it on again.
    map->debugOverlay = 1;
    TerrainSetDisplayMode(map->terrain, 1);
}

// A null image is accepted only together with a size of 0.
bool MapConvertTexture(uint32_t bytes, const void* image, TArray<uint8_t>* out) {
    if (NEVER(!out) || (!image && bytes))
        return false;
    return TerrainTextureBloat(image, bytes, out);
}
