// Image flips: every level of an image mirrored in place, in its own format.
// Pixels move as they are; 4 x 4 blocks move whole and only their index
// fields are rearranged, so a block flip loses nothing.  Levels that cannot be
// flipped a whole block at a time go through ARGB 8888 and are encoded again.
#pragma once

#include "engine/gr/img/imgreg.h"

// Flips levels 0 to levels - 1 of the packed chain `bits` (level 0 of width x
// height).  DXTN cannot be flipped.
void ImgFlip(uint8_t* const* bits, GrFormat format, uint32_t width, uint32_t height, uint32_t levels,
             bool horizontal, bool vertical);

// Mirrors the dims.x x dims.y corner (1 to 4 each) of one block within itself;
// the texels outside the corner and the endpoints stay.
void ImgFlipBlockColor(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);
void ImgFlipBlockExplicitAlpha(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);
void ImgFlipBlockInterpolatedAlpha(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);
void ImgFlipBlockAlphaOnly(uint8_t* block, Coord2u dims, bool horizontal, bool vertical);
