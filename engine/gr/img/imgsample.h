// Alpha services on whole images: reading one texel's alpha of a DXT5 level
// without decoding it, and unpacking one of the two 7-bit masks an 8-bit
// alpha channel can carry (the lower half 0-127 or the upper half 128-255).
#pragma once

#include "base/rtl/math.h"
#include "engine/gr/img/imgfmt.h"

enum : uint32_t {
    IMG_UNPACK_UPPER = 0,  // 128-255 stretched to 0-254, the rest 0
    IMG_UNPACK_LOWER = 1,  // 0-127 stretched to 0-254, the rest 255
};

// The alpha of the texel at or below uv (each in [0, 1]; (1, 1) is the last
// texel) of a DXT5 level of dims; 255 after the assertion for arguments it
// cannot take.
uint32_t ImgSample(const uint8_t* bits, GrFormat format, Coord2u dims, Vec2 uv);

// Rewrites the alpha of levels 0 to levels - 1 (ARGB 8888 and DXT5 only).
void ImgUnpack(uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t selector);

// The new alpha of one value under a selector.
uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t selector);
