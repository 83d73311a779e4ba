// BMP files: 8, 16, 24 and 32 bits, uncompressed, bit fields or 8-bit
// run-length coded (the codec functions are declared in imgfile.h).
#pragma once

#include "engine/gr/img/imgfile.h"

// 8-bit run-length coding.  The decoder fills a whole level of dims, bottom
// row first, reading nothing at or past dataEnd (bytes there read as 0).
void     ImgBmpRleDecode(uint8_t* dest, const uint8_t* data, const uint8_t* dataEnd, Coord2u dims);
// Codes the rows upward from sourceBottomRow, writing nothing at or past
// outEnd; returns the bytes the coding takes (also those not written).
uint32_t ImgBmpRleEncode(uint8_t* out, uint8_t* outEnd, const uint8_t* sourceBottomRow, Coord2u dims);
