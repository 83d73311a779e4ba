// DXT block coding: sixteen ARGB 8888 pixels (raster order inside the 4 x 4
// block) to and from the blocks of DXT1 to DXT5 and the program's DXTA, DXTL
// and DXTN.
//
// Block halves, little-endian: the colour half is two 5:6:5 colours and a
// word of 2-bit indices (pixel i at bits 2i); the explicit-alpha half sixteen
// 4-bit alphas (pixel i at bits 4i); the interpolated-alpha half alpha0,
// alpha1 and sixteen 3-bit indices (pixel i at bits 3i of bytes 2-7).
//
// Decoding follows one palette rule for every format: a colour half whose
// first colour is not above its second is a three-colour block, whatever the
// format (foreign DXT2-DXT5 blocks included).  The encoder never writes such a
// block unless the block has transparent pixels and the format is DXT1.
//
// The encoder's floating-point steps (the least-squares fit) run in SSE
// double arithmetic on every build, so a block encodes to the same bytes on
// i686, x86_64 and the native build.  Nothing allocates.
#pragma once

#include <stdint.h>

// How a block stores alpha (`alphaEnc`).
enum : unsigned {
    DXT_ALPHA_OPAQUE       = 0,  // colour half only, no transparency (encoding only)
    DXT_ALPHA_1BIT         = 1,  // colour half only; alpha below 128 is transparent (DXT1)
    DXT_ALPHA_EXPLICIT     = 2,  // explicit-alpha half, then colour half (DXT2, DXT3)
    DXT_ALPHA_INTERPOLATED = 3,  // interpolated-alpha half, then colour half (DXT4, DXT5, DXTA, DXTL, DXTN)
};

// How a block stores colour.
enum : unsigned {
    DXT_COLOR_STRAIGHT      = 0,  // DXT1, DXT3, DXT5, DXTN
    DXT_COLOR_PREMULTIPLIED = 1,  // multiplied by the quantised alpha: DXT2, DXT4
    DXT_COLOR_SCALED        = 2,  // alpha = max(R, G, B), colour divided by it: DXTL
    DXT_COLOR_NONE          = 3,  // alpha half only: DXTA
};

constexpr unsigned DXT_BLOCK_PIXELS = 16;
constexpr unsigned DXT_BLOCK_MAX_WORDS = 4;

// Writes the block as 2 or 4 words (`*wordCount`).  The pixels are changed in
// place by the colour mode's preparation.
void DxtEncodeBlock(uint32_t* block, unsigned* wordCount, uint32_t* pixels, unsigned alphaEnc, unsigned colorMode);
// Sixteen pixels from a block of 8 or 16 bytes (alphaEnc 1 to 3).
void DxtDecodeBlock(uint32_t* pixels, const uint8_t* block, unsigned alphaEnc, unsigned colorMode);

// The colour half: its first word (first colour in the low half) and its index
// word.  Pixels of alpha below `threshold` (0 or 128) are transparent.
void DxtEncodeColorBlock(uint32_t* colors, uint32_t* indices, const uint32_t* pixels, unsigned threshold);
void DxtEncodeExplicitAlpha(uint32_t* half, const uint32_t* pixels);
void DxtEncodeInterpolatedAlpha(uint32_t* half, const uint32_t* pixels);
void DxtEncodeAlphaBlock(uint32_t* half, const uint32_t* pixels);
// Replace only the alpha bytes of the pixels.
void DxtDecodeExplicitAlpha(uint32_t* pixels, const uint8_t* half);
void DxtDecodeInterpolatedAlpha(uint32_t* pixels, const uint8_t* half);
void DxtDecodeAlphaBlock(uint32_t* pixels, const uint8_t* half);

// The four ARGB colours a colour half decodes to; with one-bit alpha entry 3
// of a three-colour block is transparent, otherwise the colours carry no alpha.
void DxtBuildPalette(uint32_t* palette, uint16_t color0, uint16_t color1, bool oneBitAlpha);
// The colour half closest to one colour (three-colour mode allowed for DXT1).
void DxtBuildColorBlock(uint32_t* half, uint32_t color, bool threeColor);
// alpha0 = alpha1 = alpha, every index 0.
void DxtBuildAlphaBlock(uint32_t* half, uint32_t alpha);

// Luma/chroma (Y, Cb, Cr: 24 bits each) of the colour of an ARGB word, and
// back to an opaque-less 0x00RRGGBB (floored, clamped; exact for 8-bit colours).
void     DxtRgbToYcc(int32_t* ycc, uint32_t argb);
uint32_t DxtYccToRgb(int64_t y, int64_t cb, int64_t cr);
