// Inverse palettes: for every RGB 565 colour the palette entry nearest to it,
// so that writing a paletted image is a table lookup.
#pragma once

#include <stdint.h>

constexpr uint32_t IMG_PAL_ENTRIES = 256;
// Bytes of an inverse palette: one index per RGB 565 colour, then the index
// written for transparent pixels.
constexpr uint32_t IMG_PAL_INVERSE_BYTES = 65537;
constexpr uint32_t IMG_PAL_INVERSE_TRANSPARENT = 65536;

// From a palette of 256 ARGB 8888 entries: byte c (c an RGB 565 colour, red
// in bits 11-15) is the entry of alpha 128 or more nearest to c with its
// channels widened by bit replication (squared RGB distance, the lowest index
// among equals; 0 when no entry has alpha 128 or more); the last byte is the
// first entry of the lowest alpha.  Owned by the caller.
uint8_t* ImgPalBuildInverse(const uint32_t* palette);
void     ImgPalFreeInverse(uint8_t* inverse);
// Whether any entry's alpha is other than 0xFF.
bool     ImgPalHasAlpha(const uint32_t* palette);
