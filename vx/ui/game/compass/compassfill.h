// The compass minimap's texels: a wrap-around DXT1 buffer of the ground
// around the followed character, refilled in whole 4 x 4 blocks (8 bytes)
// from the map's own picture, the world map's chunk pictures or the
// fallback picture.  One texel is one map unit (96 world units); texel x
// runs east from the map's left edge and y south from its top edge, and
// texel (x, y) lives at (x & (S - 1), y & (S - 1)) of the buffer, so a
// character near the left or top edge (negative texels) still writes inside.
//
// Pictures come from files and are untrusted: a picture of sides the fill
// cannot address is never read (the own picture needs sides of at least 4
// and multiples of 4, a chunk picture must be 512 x 512, the fallback needs
// power-of-two sides); its texels come from the fallback instead.  Every
// write stays inside the COMPASS_TEX_BYTES buffer, whatever the rectangle.
#pragma once

#include <stdint.h>

constexpr uint32_t COMPASS_TEX_SIZE = 128;                                         // S
constexpr uint32_t COMPASS_TEX_BYTES = COMPASS_TEX_SIZE * COMPASS_TEX_SIZE / 2;    // 8 KB of DXT1
constexpr uint32_t COMPASS_CHUNK_SIZE = 512;                                       // world map chunk picture
constexpr int32_t  COMPASS_TEX_STEP = 32;                                          // refresh step, texels
constexpr uint32_t COMPASS_CHUNK_SLOTS = 4;
constexpr float    COMPASS_RANGE = 4500.0f;                                        // world units to the rim
constexpr float    COMPASS_MAP_UNIT = 96.0f;

// Half-open texel rectangle.
struct CompassTexRect {
    int32_t x0, y0, x1, y1;
};

// A DXT1 picture: rows of ceil(width / 4) blocks, the top row first.
struct CompassPicture {
    const uint8_t* blocks;
    uint32_t width, height;
};

bool CompassPictureFitsOwn(uint32_t width, uint32_t height);
bool CompassPictureFitsFallback(uint32_t width, uint32_t height);

// A chunk picture the loader gives: `picture` 512 x 512 or no blocks;
// `owner` (null when nothing was loaded) is handed back to the release call
// when the slot is emptied.
struct CompassChunkSlot {
    int32_t        x, y;  // -1, -1: empty
    CompassPicture picture;
    void*          owner;
    uint32_t       stamp;
};

typedef void (*CompassChunkLoad)(void* context, int32_t chunkX, int32_t chunkY, CompassPicture* picture,
                                 void** owner);
typedef void (*CompassChunkRelease)(void* context, void* owner);

struct CompassFill {
    CompassTexRect mission;      // texels of the map: {0, 0, width, height}
    int32_t        originX;      // the map's corner on the world map, texels (a multiple of 4)
    int32_t        originY;
    bool           ownNamed;     // the map names a picture of its own
    CompassPicture own;          // its picture (no blocks when it could not be used)
    CompassPicture fallback;     // always usable
    CompassChunkSlot    cache[COMPASS_CHUNK_SLOTS];
    CompassChunkSlot*   last;  // the slot the previous block came from
    uint32_t            stamp;
    CompassChunkLoad    load;
    CompassChunkRelease release;
    void*               context;
};

// The one transparent block that stands in for a missing fallback picture.
extern const uint8_t COMPASS_CLEAR_BLOCK[8];

// Resets the fill (empty cache slots, a transparent 1 x 1 fallback); the
// caller then sets the map's fields and pictures.
void CompassFillInit(CompassFill* fill);
// Empties every cache slot through the release call.
void CompassFillReset(CompassFill* fill);
// Fills a rectangle whose edges are multiples of 4 (an assertion otherwise).
void CompassFillRect(CompassFill* fill, uint8_t* texels, const CompassTexRect& rect);
// The rectangle the dial needs around a texel point: COMPASS_RANGE around
// it, snapped outwards to COMPASS_TEX_STEP.  Points far off any map are
// clamped, so the rectangle is always at most S texels a side.
CompassTexRect CompassFillNeeded(float texelX, float texelY);
// Fills what `needed` holds beyond `loaded` (up to four strips: above,
// below, left, right) and makes it the loaded rectangle; false when nothing
// was missing.  Each refresh is one stamp of the chunk cache.
bool CompassFillStep(CompassFill* fill, uint8_t* texels, CompassTexRect* loaded, const CompassTexRect& needed);
