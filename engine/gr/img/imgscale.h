// Image scaling: one bicubic resampler over ARGB 8888 level-0 pixels.  The
// cubic kernel has a sharpness parameter a (0.5 is Catmull-Rom, larger
// sharpens, 0 blends the two nearest samples).  The image is a tile: taps
// past an edge wrap to the other side, for every size.  Pixels whose
// neighbourhood is partly transparent are filtered with premultiplied alpha,
// so transparent texels lend no colour.
#pragma once

#include "engine/gr/img/imgfmt.h"

// Halving a power-of-two image in both directions takes the fast path;
// everything else the general one.  Zero dims do nothing.
void ImgScale(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits, Coord2u sourceDims, float sharpness);
// sourceDims are twice a power of two in both directions.
void ImgScaleHalf(uint32_t* destBits, const uint32_t* sourceBits, Coord2u sourceDims, float sharpness);
void ImgScaleCubic(uint32_t* destBits, Coord2u destDims, const uint32_t* sourceBits, Coord2u sourceDims,
                   float sharpness);
