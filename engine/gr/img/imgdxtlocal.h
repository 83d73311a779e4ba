// Pieces of the DXT block coder shared by the decoder and palettes
// (imgdxt.cpp) and the colour fit (imgdxtfit.cpp): inline, as the fit builds
// a palette for every candidate pair it weighs.  Static: each file keeps its
// own copy, built with its own flags (the fuzz build's differ).
#pragma once

#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"

#include <string.h>

static inline uint32_t DxtRead32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static inline uint32_t DxtBlue(uint32_t argb) { return argb & 0xFF; }
static inline uint32_t DxtGreen(uint32_t argb) { return argb >> 8 & 0xFF; }
static inline uint32_t DxtRed(uint32_t argb) { return argb >> 16 & 0xFF; }
static inline uint32_t DxtAlpha(uint32_t argb) { return argb >> 24; }
static inline uint32_t DxtArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

static inline uint16_t DxtPack565(uint32_t r, uint32_t g, uint32_t b) { return (uint16_t)(r << 11 | g << 5 | b); }

static inline uint32_t DxtExpand565(uint16_t c) {
    return DxtArgb(0, g_imgPrecTable[IMG_PREC_5TO8 + (c >> 11)], g_imgPrecTable[IMG_PREC_6TO8 + (c >> 5 & 63)],
                   g_imgPrecTable[IMG_PREC_5TO8 + (c & 31)]);
}

static inline uint32_t DxtMix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
    uint32_t half = div / 2;
    const uint32_t r = (wa * DxtRed(a) + wb * DxtRed(b) + half) / div;
    const uint32_t g = (wa * DxtGreen(a) + wb * DxtGreen(b) + half) / div;
    return DxtArgb(0, r, g, (wa * DxtBlue(a) + wb * DxtBlue(b) + half) / div);
}

// The four colours of a colour half, as DxtBuildPalette.
static inline void DxtPaletteOf(uint32_t* palette, uint16_t color0, uint16_t color1, bool oneBitAlpha) {
    uint32_t a = DxtExpand565(color0), b = DxtExpand565(color1);
    palette[0] = a;
    palette[1] = b;
    bool fourColors = color0 > color1;
    if (fourColors) {
        palette[2] = DxtMix(a, b, 2, 1, 3);
        palette[3] = DxtMix(a, b, 1, 2, 3);
    } else {
        palette[2] = palette[3] = DxtMix(a, b, 1, 1, 2);
    }
    if (oneBitAlpha) {
        for (unsigned i = 0; i < 4; ++i)
            palette[i] |= 0xFF000000;
        if (!fourColors)
            palette[3] &= 0x00FFFFFF;  // transparent, keeping the averaged colour
    }
}

