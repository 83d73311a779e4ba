// Alpha in 16 levels: the blending blitters and the explicit-alpha block
// decoders scale channels and widen 4-bit alpha by table lookups.
#pragma once

#include <stdint.h>

// [a][v]: the 8-bit channel value v scaled by alpha level a (0 to 15).  Rows
// a and 15 - a add up to v, so [a][s] + [15 - a][d] blends s over d without
// exceeding 255, giving s at level 15 and d at level 0.
extern const uint32_t g_alphaBlendTable[16][256];
// [n]: the 4-bit alpha n widened to 8 bits (n * 17) in bits 24 to 31, to be
// OR-ed into a colour.
extern const uint32_t g_alphaExpandTable[16];

// Recomputes every entry and raises the assertion of the first that differs
// (the stored tables are checked at start-up).
void ImgAlphaCheckTables(const uint32_t (*blend)[256], const uint32_t* expand);
void ImgAlphaCheck();
