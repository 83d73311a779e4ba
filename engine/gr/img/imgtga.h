// TGA files: colour-mapped, true-colour and grey, raw or run-length coded,
// any origin corner (the codec functions are declared in imgfile.h).
#pragma once

#include "engine/gr/img/imgfile.h"

// Palette entries from a colour map of `length` entries of entryBits (15, 16,
// 24 or 32) starting at firstIndex; the others are opaque black.
void     ImgTgaReadColorMap(uint32_t* palette, const uint8_t* entries, uint32_t firstIndex, uint32_t length,
                            uint32_t entryBits);
// Codes the pixels upward from sourceBottomRow, packets running on across
// rows, writing nothing at or past outEnd; returns the bytes the coding takes.
uint32_t ImgTgaRleEncode(uint8_t* out, uint8_t* outEnd, const uint8_t* sourceBottomRow, uint32_t bytesPerPixel,
                         Coord2u dims);
