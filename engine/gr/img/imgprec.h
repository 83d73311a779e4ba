// Widening and narrowing of 4-, 5-, 6- and 8-bit colour fields.  Every such
// conversion in the image library reads this one table, so blits, block coding
// and mip shrinking agree to the bit.
//
// Widening replicates the high bits into the low ones: up(to, from, a) =
// a << (to - from) | a >> (2 * from - to).  Narrowing rounds as
// (a - (a >> to) + 2^(from - to - 1)) >> (from - to), which undoes widening
// exactly: down(8, 5, up(8, 5, a)) == a.
#pragma once

#include <stdint.h>

// First entries of the sub-tables, each indexed by the input value.
enum : unsigned {
    IMG_PREC_4TO5 = 0,
    IMG_PREC_4TO6 = 16,
    IMG_PREC_4TO8 = 32,
    IMG_PREC_5TO4 = 48,
    IMG_PREC_5TO6 = 80,
    IMG_PREC_5TO8 = 112,
    IMG_PREC_6TO4 = 144,
    IMG_PREC_6TO5 = 208,
    IMG_PREC_6TO8 = 272,
    IMG_PREC_8TO4 = 336,
    IMG_PREC_8TO5 = 592,
    IMG_PREC_8TO6 = 848,
    IMG_PREC_ENTRIES = 1104,
};

extern const uint32_t g_imgPrecTable[IMG_PREC_ENTRIES];

// Recomputes every entry of `table` (g_imgPrecTable at start-up) and raises
// the assertion of the first sub-table that differs.
void ImgPrecCheckTable(const uint32_t* table);
void ImgPrecCheck();
