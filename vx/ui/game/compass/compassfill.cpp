/*
 * Keeps the minimap's texel buffer in step with a moving centre by copying whole compressed
 * blocks. CompassFillNeeded gives the rectangle for a centre, CompassFillStep compares it with
 * what is loaded and passes just the missing strips to CompassFillRect, which picks each block's
 * source: the map's own picture, a cached chunk picture or the fallback. CompassFillInit comes
 * first, since it marks the cache slots empty, and CompassFillReset hands the loaded pictures
 * back.
 */
#include "vx/ui/game/compass/compassfill.h"

#include "base/rtl/err.h"

#include <math.h>
#include <string.h>

const uint8_t COMPASS_CLEAR_BLOCK[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

namespace ICompassFill {

constexpr uint32_t TEX_BLOCK_BYTES = 8;
constexpr uint32_t TEX_ROW_BLOCKS = COMPASS_TEX_SIZE / 4;
// Texel points past this are off every map; clamping keeps the rectangle's
// arithmetic inside 32 bits.
constexpr float TEX_TEXEL_LIMIT = 1 << 24;

bool TexIsPow2(uint32_t n) { return n && !(n & (n - 1)); }

bool TexRectEmpty(const CompassTexRect& r) { return r.x0 >= r.x1 || r.y0 >= r.y1; }

bool TexRectContains(const CompassTexRect& outer, const CompassTexRect& inner) {
    // An empty outer rectangle contains nothing, so an empty loaded rectangle forces a full fill.
    return !TexRectEmpty(outer) && outer.x0 <= inner.x0 && outer.y0 <= inner.y0 && inner.x1 <= outer.x1 &&
           inner.y1 <= outer.y1;
}

bool TexRectInside(const CompassTexRect& r, int32_t x, int32_t y) { return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1; }

// The picture's block holding texel (x, y), which lies inside it.
const uint8_t* TexBlockAt(const CompassPicture& picture, uint32_t x, uint32_t y) {
    const uint32_t rowBlocks = (picture.width + 3) / 4;
    return picture.blocks + ((size_t)(y / 4) * rowBlocks + x / 4) * TEX_BLOCK_BYTES;
}

// Non-negative remainder: the own picture repeats across the map.
uint32_t TexWrap(int64_t v, uint32_t n) {
    // The % operator keeps the dividend's sign: -4 over 512 gives -4, which becomes 508.
    const int64_t r = v % (int64_t)n;
    return (uint32_t)(r < 0 ? r + n : r);
}

const uint8_t* TexFallbackBlock(const CompassFill* fill, int32_t x, int32_t y) {
    const CompassPicture& f = fill->fallback;
    // Masking works as a remainder only because the fallback's sides are powers of two; it also
    // wraps negative texels.
    return TexBlockAt(f, (uint32_t)x & (f.width - 1), (uint32_t)y & (f.height - 1));
}

// Finds the chunk's slot or loads it over the slot with the oldest stamp. A rectangle of at most
// 128 texels a side touches at most four chunks of 512, so the four slots hold all that one
// refresh needs.
CompassChunkSlot* TexChunkSlot(CompassFill* fill, int32_t cx, int32_t cy) {
    // Blocks come row by row: most lie in the chunk of the block before.
    if (fill->last && fill->last->x == cx && fill->last->y == cy) {
        fill->last->stamp = fill->stamp;
        return fill->last;
    }
    CompassChunkSlot* oldest = &fill->cache[0];
    for (CompassChunkSlot& slot : fill->cache) {
        if (slot.x == cx && slot.y == cy) {
            slot.stamp = fill->stamp;
            return fill->last = &slot;
        }
        if (slot.stamp < oldest->stamp)
            oldest = &slot;
    }
    // The old owner is released before the slot is overwritten, or its pointer would be lost.
    if (oldest->x >= 0 && fill->release)
        fill->release(fill->context, oldest->owner);
    *oldest = CompassChunkSlot{cx, cy, {nullptr, 0, 0}, nullptr, fill->stamp};
    // A failed load still occupies the slot, so the chunk is not asked for again with every block.
    if (fill->load)
        fill->load(fill->context, cx, cy, &oldest->picture, &oldest->owner);
    if (oldest->picture.width != COMPASS_CHUNK_SIZE || oldest->picture.height != COMPASS_CHUNK_SIZE)
        oldest->picture.blocks = nullptr;  // never read a picture the fill cannot address
    return fill->last = oldest;
}

// The source block of a texel inside the map.
const uint8_t* TexMapBlock(CompassFill* fill, int32_t x, int32_t y) {
    // A map that names its own picture never reads the world chunks, even when that picture could
    // not be used.
    if (fill->ownNamed) {
        const CompassPicture& own = fill->own;
        if (!own.blocks)
            return TexFallbackBlock(fill, x, y);
        return TexBlockAt(own, TexWrap(x, own.width), TexWrap(y, own.height));
    }
    const int64_t wx = (int64_t)x + fill->originX, wy = (int64_t)y + fill->originY;
    // Keeps the chunk numbers at zero or above, so they never match the -1 of an empty slot, and
    // inside 32 bits.
    if (wx < 0 || wy < 0 || wx >= (int64_t)INT32_MAX || wy >= (int64_t)INT32_MAX)
        return TexFallbackBlock(fill, x, y);
    const CompassChunkSlot* slot = TexChunkSlot(fill, (int32_t)(wx / COMPASS_CHUNK_SIZE), (int32_t)(wy / COMPASS_CHUNK_SIZE));
    if (!slot->picture.blocks)
        return TexFallbackBlock(fill, x, y);
    return TexBlockAt(slot->picture, (uint32_t)(wx % COMPASS_CHUNK_SIZE), (uint32_t)(wy % COMPASS_CHUNK_SIZE));
}

// Clearing the low bits rounds towards minus infinity for negative texels too: -1 becomes -32.
int32_t TexSnapDown(float v) { return (int32_t)floorf(v) & ~(COMPASS_TEX_STEP - 1); }

int32_t TexSnapUp(float v) { return ((int32_t)ceilf(v) + COMPASS_TEX_STEP - 1) & ~(COMPASS_TEX_STEP - 1); }

}  // namespace ICompassFill
using namespace ICompassFill;

bool CompassPictureFitsOwn(uint32_t width, uint32_t height) {
    return width >= 4 && height >= 4 && !(width & 3) && !(height & 3) && width <= 1u << 16 && height <= 1u << 16;
}

bool CompassPictureFitsFallback(uint32_t width, uint32_t height) {
    return TexIsPow2(width) && TexIsPow2(height) && width <= 1u << 16 && height <= 1u << 16;
}

void CompassFillInit(CompassFill* fill) {
    *fill = CompassFill{};
    for (CompassChunkSlot& slot : fill->cache)
        slot = CompassChunkSlot{-1, -1, {nullptr, 0, 0}, nullptr, 0};
    fill->fallback = CompassPicture{COMPASS_CLEAR_BLOCK, 1, 1};
}

void CompassFillReset(CompassFill* fill) {
    // The remembered last slot may stay set: its -1 matches no chunk that is looked up.
    for (CompassChunkSlot& slot : fill->cache) {
        if (slot.x >= 0 && fill->release)
            fill->release(fill->context, slot.owner);
        slot = CompassChunkSlot{-1, -1, {nullptr, 0, 0}, nullptr, 0};
    }
}

void CompassFillRect(CompassFill* fill, uint8_t* texels, const CompassTexRect& rect) {
    ASSERT_TEXT((rect.x0 & 3) == 0, "(rect.x0 & 3) == 0");
    ASSERT_TEXT((rect.x1 & 3) == 0, "(rect.x1 & 3) == 0");
    ASSERT_TEXT((rect.y0 & 3) == 0, "(rect.y0 & 3) == 0");
    ASSERT_TEXT((rect.y1 & 3) == 0, "(rect.y1 & 3) == 0");
    // Pictures the fill cannot address are never read.
    if (!fill->fallback.blocks || !CompassPictureFitsFallback(fill->fallback.width, fill->fallback.height))
        fill->fallback = CompassPicture{COMPASS_CLEAR_BLOCK, 1, 1};
    if (fill->own.blocks && !CompassPictureFitsOwn(fill->own.width, fill->own.height))
        fill->own.blocks = nullptr;
    const bool mapEmpty = TexRectEmpty(fill->mission);
    for (int32_t y = rect.y0; y < rect.y1; y += 4) {
        // The mask wraps the row into the buffer: y = -4 becomes 124, block row 31, byte 7936.
        uint8_t* row = texels + (size_t)(((uint32_t)y & (COMPASS_TEX_SIZE - 1)) / 4) * TEX_ROW_BLOCKS * TEX_BLOCK_BYTES;
        for (int32_t x = rect.x0; x < rect.x1; x += 4) {
            // A block belongs to the map when its first texel does.
            const uint8_t* source =
                !mapEmpty && TexRectInside(fill->mission, x, y) ? TexMapBlock(fill, x, y) : TexFallbackBlock(fill, x, y);
            memcpy(row + (((uint32_t)x & (COMPASS_TEX_SIZE - 1)) / 4) * TEX_BLOCK_BYTES, source, TEX_BLOCK_BYTES);
        }
    }
}

CompassTexRect CompassFillNeeded(float texelX, float texelY) {
    const float reach = COMPASS_RANGE / COMPASS_MAP_UNIT;
    // NaN becomes 0, since converting it to an integer is undefined.
    const auto clamp = [](float v) { return v != v ? 0.0f : v < -TEX_TEXEL_LIMIT ? -TEX_TEXEL_LIMIT : v > TEX_TEXEL_LIMIT ? TEX_TEXEL_LIMIT : v; };
    texelX = clamp(texelX);
    texelY = clamp(texelY);
    // The reach is 46.875 texels, so texel 100 needs 53.125 to 146.875, snapped to 32 and 160: the
    // full 128.
    return {TexSnapDown(texelX - reach), TexSnapDown(texelY - reach), TexSnapUp(texelX + reach), TexSnapUp(texelY + reach)};
}

bool CompassFillStep(CompassFill* fill, uint8_t* texels, CompassTexRect* loaded, const CompassTexRect& needed) {
    if (TexRectContains(*loaded, needed))
        return false;
    ++fill->stamp;
    const CompassTexRect& l = *loaded;
    const bool overlap = !TexRectEmpty(l) && l.x0 < needed.x1 && needed.x0 < l.x1 && l.y0 < needed.y1 && needed.y0 < l.y1;
    if (!overlap) {
        CompassFillRect(fill, texels, needed);
    } else {
        // The upper and lower strips take the full width and the side strips just the shared rows,
        // so no corner is filled twice. Going from {0, 0, 128, 128} to {32, 32, 160, 160} fills
        // {32, 128, 160, 160} and {128, 32, 160, 128}.
        const int32_t sy0 = l.y0 > needed.y0 ? l.y0 : needed.y0, sy1 = l.y1 < needed.y1 ? l.y1 : needed.y1;
        if (needed.y0 < sy0)
            CompassFillRect(fill, texels, {needed.x0, needed.y0, needed.x1, sy0});
        if (sy1 < needed.y1)
            CompassFillRect(fill, texels, {needed.x0, sy1, needed.x1, needed.y1});
        if (needed.x0 < l.x0)
            CompassFillRect(fill, texels, {needed.x0, sy0, l.x0, sy1});
        if (l.x1 < needed.x1)
            CompassFillRect(fill, texels, {l.x1, sy0, needed.x1, sy1});
    }
    *loaded = needed;
    return true;
}
