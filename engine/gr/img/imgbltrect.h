// Rectangle blits between mip chains: level L of the destination receives
// level L of the source at the rectangle scaled by 2^-L, converted (and
// blended) by the blitters.  Where a level's rectangle stops falling on whole
// pixels or blocks, or source and destination stop lining up, the rest of the
// rectangle is rebuilt from the destination's level above, so every level of
// the destination stays consistent.
#pragma once

#include "engine/gr/img/imgblt.h"

// A rectangle in pixels (or blocks), x1 and y1 exclusive.
struct ImgBltRect {
    uint32_t x0, y0, x1, y1;
};

// Copies sourceRect (source level-0 pixels, on block boundaries) of the
// source to destPos of the destination in `levels` levels (1 to 12).  Both
// images have power-of-two dims in whole blocks; null pitch arrays mean packed
// levels.  The rectangle is clipped to the room left in the destination (and
// in the source).  *passCount (when given) receives 1 or 2.
void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat, Coord2u destPos,
            Coord2u destDims, const uint32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, GrFormat sourceFormat, const ImgBltRect& sourceRect, Coord2u sourceDims,
            const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags, unsigned* passCount);

// Rebuilds `rect` (in blocks of that level) of destination level `level`
// (at least 1) from level - 1 with the format's mip shrinker.
void ImgBltRefillRect(uint8_t* const* destBits, GrFormat destFormat, Coord2u destDims, const uint32_t* destPitches,
                      Coord2u destBlockDims, uint32_t destBlockBytes, const ImgBltRect& rect, uint32_t level);
