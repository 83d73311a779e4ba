// The blend arithmetic shared by every blending blitter (uncompressed and
// block destinations).  A source is composited over a destination by its
// alpha reduced to 16 levels: each colour channel is
// g_alphaBlendTable[w][source] + g_alphaBlendTable[15 - w][dest].
#pragma once

#include <stdint.h>

// The source alpha in 16 levels: 0 to 8 give 0, 9 gives 1, 255 gives 15.
inline uint32_t ImgBlendWeight(uint32_t alpha) { return (alpha * 15 + 128) / 255; }

// Two ARGB 8888 pixels blended by the source's weight; the result's alpha is
// the larger of the two.
uint32_t ImgBlendPixel(uint32_t source, uint32_t dest);

// The palette index for a blended colour: the inverse palette's entry for its
// RGB 565 value when its alpha is 128 or more, else the transparent entry.
uint32_t ImgBlendToIndex(uint32_t argb, const uint8_t* inverse);
