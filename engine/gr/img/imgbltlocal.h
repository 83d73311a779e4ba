// Shared by the blitter kernels: the arguments of one Blt, the class template
// that registers a kernel function for a triple, pixel loads and stores that
// do not assume alignment, and the channel helpers.
#pragma once

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgprec.h"

#include <stdint.h>
#include <string.h>

struct ImgBltArgs {
    uint8_t*        dest;
    const uint32_t* destPalette;
    const uint8_t*  inversePalette;
    uint32_t        destPitch;
    const uint8_t*  source;
    const uint32_t* sourcePalette;
    uint32_t        sourcePitch;
    uint32_t        width;
    uint32_t        height;
};

typedef void (*ImgBltProc)(const ImgBltArgs& args);

// One class per kernel function; registrations that share a kernel share the
// class (the objects differ only by their triple).
template <ImgBltProc PROC> class TImgBltKernel final : public CImgBlitter {
public:
    TImgBltKernel(GrFormat dest, GrFormat source, uint32_t flags = 0) : CImgBlitter(dest, source, flags) {}
    void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* inversePalette, uint32_t destPitch,
             const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourcePitch,
             const Coord2u* dims) const override {
        const ImgBltArgs args = { dest,        destPalette, inversePalette, destPitch, source,
                                  sourcePalette, sourcePitch, dims->x,       dims->y };
        PROC(args);
    }
};

// Unaligned little-endian pixels.
inline uint32_t ImgLoad16(const uint8_t* p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
inline uint32_t ImgLoad24(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16; }
inline uint32_t ImgLoad32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
inline uint64_t ImgLoad64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
inline void ImgStore16(uint8_t* p, uint32_t v) {
    uint16_t w = (uint16_t)v;
    memcpy(p, &w, 2);
}
inline void ImgStore24(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
}
inline void ImgStore32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
inline void ImgStore64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }

template <unsigned BYTES> inline uint32_t ImgLoad(const uint8_t* p) {
    static_assert(BYTES >= 1 && BYTES <= 4, "1 to 4 bytes");
    if constexpr (BYTES == 1)
        return *p;
    else if constexpr (BYTES == 2)
        return ImgLoad16(p);
    else if constexpr (BYTES == 3)
        return ImgLoad24(p);
    else
        return ImgLoad32(p);
}
template <unsigned BYTES> inline void ImgStore(uint8_t* p, uint32_t v) {
    static_assert(BYTES >= 1 && BYTES <= 4, "1 to 4 bytes");
    if constexpr (BYTES == 1)
        *p = (uint8_t)v;
    else if constexpr (BYTES == 2)
        ImgStore16(p, v);
    else if constexpr (BYTES == 3)
        ImgStore24(p, v);
    else
        ImgStore32(p, v);
}

// Channel depths, through the one precision table.
inline uint32_t ImgWiden4(uint32_t v) { return g_imgPrecTable[IMG_PREC_4TO8 + (v & 0xF)]; }
inline uint32_t ImgWiden5(uint32_t v) { return g_imgPrecTable[IMG_PREC_5TO8 + (v & 0x1F)]; }
inline uint32_t ImgWiden6(uint32_t v) { return g_imgPrecTable[IMG_PREC_6TO8 + (v & 0x3F)]; }
inline uint32_t ImgNarrow4(uint32_t v) { return g_imgPrecTable[IMG_PREC_8TO4 + (v & 0xFF)]; }
inline uint32_t ImgNarrow5(uint32_t v) { return g_imgPrecTable[IMG_PREC_8TO5 + (v & 0xFF)]; }
inline uint32_t ImgNarrow6(uint32_t v) { return g_imgPrecTable[IMG_PREC_8TO6 + (v & 0xFF)]; }

inline uint32_t ImgArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t ImgAlpha(uint32_t argb) { return argb >> 24; }
inline uint32_t ImgRed(uint32_t argb) { return argb >> 16 & 0xFF; }
inline uint32_t ImgGreen(uint32_t argb) { return argb >> 8 & 0xFF; }
inline uint32_t ImgBlue(uint32_t argb) { return argb & 0xFF; }
// Grey level of a colour; the weights add up to 0x10101, so white gives 255.
inline uint32_t ImgLuminance(uint32_t argb) {
    return (ImgGreen(argb) * 46649 + ImgRed(argb) * 14443 + ImgBlue(argb) * 4701) >> 16;
}

// ARGB 8888 into the packed formats (the narrowing kernels' pixel rules,
// shared with the decoders that write packed pixels).
inline uint32_t ImgPack4444(uint32_t c) {
    return ImgNarrow4(ImgAlpha(c)) << 12 | ImgNarrow4(ImgRed(c)) << 8 | ImgNarrow4(ImgGreen(c)) << 4 |
           ImgNarrow4(ImgBlue(c));
}
inline uint32_t ImgPack1555(uint32_t c) {
    return (c >> 31) << 15 | ImgNarrow5(ImgRed(c)) << 10 | ImgNarrow5(ImgGreen(c)) << 5 | ImgNarrow5(ImgBlue(c));
}
inline uint32_t ImgPack565(uint32_t c) {
    return ImgNarrow5(ImgRed(c)) << 11 | ImgNarrow6(ImgGreen(c)) << 5 | ImgNarrow5(ImgBlue(c));
}
inline uint32_t ImgPack555(uint32_t c) {
    return ImgNarrow5(ImgRed(c)) << 10 | ImgNarrow5(ImgGreen(c)) << 5 | ImgNarrow5(ImgBlue(c));
}

// Blocks of a level: ceil(n / 4).
inline uint32_t ImgBlocks(uint32_t pixels) { return (uint32_t)(((uint64_t)pixels + 3) >> 2); }

// ---------------------------------------------------------------------------
// Copies, by unit: pixels of 1 to 4 bytes or blocks of 8 or 16 bytes.

template <unsigned UNIT, bool BLOCKS> void ImgBltCopy(const ImgBltArgs& a) {
    uint64_t rowBytes = BLOCKS ? (uint64_t)ImgBlocks(a.width) * UNIT : (uint64_t)a.width * UNIT;
    uint32_t rows = BLOCKS ? ImgBlocks(a.height) : a.height;
    if (!rowBytes || !rows || a.dest == a.source)
        return;
    if (a.destPitch == rowBytes && a.sourcePitch == rowBytes) {
        memmove(a.dest, a.source, (size_t)(rowBytes * rows));
        return;
    }
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < rows; ++y, d += a.destPitch, s += a.sourcePitch)
        memmove(d, s, (size_t)rowBytes);
}

// ---------------------------------------------------------------------------
// Pixel by pixel: DBYTES-byte destination pixels from SBYTES-byte source pixels.

template <unsigned DBYTES, unsigned SBYTES, uint32_t (*CONV)(uint32_t)> void ImgBltPixels(const ImgBltArgs& a) {
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch) {
        uint8_t*       dp = d;
        const uint8_t* sp = s;
        for (uint32_t x = 0; x < a.width; ++x, dp += DBYTES, sp += SBYTES)
            ImgStore<DBYTES>(dp, CONV(ImgLoad<SBYTES>(sp)));
    }
}

// Widening into ARGB 8888.
inline uint32_t ImgFrom4444(uint32_t p) {
    return ImgArgb(ImgWiden4(p >> 12), ImgWiden4(p >> 8), ImgWiden4(p >> 4), ImgWiden4(p));
}
inline uint32_t ImgFrom1555(uint32_t p) {
    return ImgArgb(p & 0x8000 ? 255 : 0, ImgWiden5(p >> 10), ImgWiden5(p >> 5), ImgWiden5(p));
}
inline uint32_t ImgFrom888(uint32_t p) { return 0xFF000000u | p; }
inline uint32_t ImgFrom565(uint32_t p) { return ImgArgb(255, ImgWiden5(p >> 11), ImgWiden6(p >> 5), ImgWiden5(p)); }
inline uint32_t ImgFrom555(uint32_t p) { return ImgArgb(255, ImgWiden5(p >> 10), ImgWiden5(p >> 5), ImgWiden5(p)); }
inline uint32_t ImgFromAl88(uint32_t p) {
    uint32_t l = p & 0xFF;
    return ImgArgb(p >> 8, l, l, l);
}
inline uint32_t ImgFromAl44(uint32_t p) {
    uint32_t l = ImgWiden4(p);
    return ImgArgb(ImgWiden4(p >> 4), l, l, l);
}
inline uint32_t ImgFromAl8(uint32_t p) { return p * 0x01010101u; }
inline uint32_t ImgFromL8(uint32_t p) { return 0xFF000000u | p * 0x010101u; }
inline uint32_t ImgFromA8(uint32_t p) { return p << 24 | 0xFFFFFFu; }
// U (byte 0) into red, V (byte 1) into green: signed to unsigned by adding 128.
inline uint32_t ImgFromVu88(uint32_t p) { return ImgArgb(255, (p & 0xFF) ^ 0x80, (p >> 8 & 0xFF) ^ 0x80, 255); }

// Narrowing out of ARGB 8888.
inline uint32_t ImgSame(uint32_t c) { return c; }
inline uint32_t ImgTo888(uint32_t c) { return c & 0xFFFFFF; }
inline uint32_t ImgToAl88(uint32_t c) { return ImgAlpha(c) << 8 | ImgLuminance(c); }
inline uint32_t ImgToAl44(uint32_t c) { return ImgNarrow4(ImgAlpha(c)) << 4 | ImgNarrow4(ImgLuminance(c)); }
inline uint32_t ImgToL8(uint32_t c) { return ImgLuminance(c); }
inline uint32_t ImgToA8(uint32_t c) { return ImgAlpha(c); }

// ---------------------------------------------------------------------------
// Block formats.  DECODE turns one block into 16 ARGB 8888 pixels (raster
// order); the decoders store only the pixels inside the area, each through
// PACK into a DBYTES-byte pixel.

typedef void (*ImgBlockDecodeProc)(uint32_t* pixels, const uint8_t* block);

template <unsigned BLOCK_BYTES, ImgBlockDecodeProc DECODE, unsigned DBYTES, uint32_t (*PACK)(uint32_t)>
void ImgBltDecodeBlocks(const ImgBltArgs& a) {
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    uint32_t pixels[16];
    for (uint32_t by = 0; by < blocksY; ++by) {
        const uint8_t* s = a.source + (size_t)by * a.sourcePitch;
        uint8_t*       d = a.dest + (size_t)by * 4 * a.destPitch;
        uint32_t       rows = a.height - by * 4 < 4 ? a.height - by * 4 : 4;
        for (uint32_t bx = 0; bx < blocksX; ++bx, s += BLOCK_BYTES) {
            DECODE(pixels, s);
            uint32_t cols = a.width - bx * 4 < 4 ? a.width - bx * 4 : 4;
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t* dp = d + (size_t)r * a.destPitch + (size_t)bx * 4 * DBYTES;
                for (uint32_t c = 0; c < cols; ++c)
                    ImgStore<DBYTES>(dp + c * DBYTES, PACK(pixels[4 * r + c]));
            }
        }
    }
}

// The encoders gather 16 pixels a block (each SBYTES-byte source pixel through
// CONV into ARGB 8888); a position outside the area repeats the last pixel
// gathered before it.  ENCODE writes the block.
typedef void (*ImgBlockEncodeProc)(uint8_t* block, uint32_t* pixels);

template <unsigned BLOCK_BYTES, ImgBlockEncodeProc ENCODE, unsigned SBYTES, uint32_t (*CONV)(uint32_t)>
void ImgBltEncodeBlocks(const ImgBltArgs& a) {
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    uint32_t pixels[16];
    for (uint32_t by = 0; by < blocksY; ++by) {
        uint8_t* d = a.dest + (size_t)by * a.destPitch;
        for (uint32_t bx = 0; bx < blocksX; ++bx, d += BLOCK_BYTES) {
            uint32_t last = 0;
            for (uint32_t r = 0; r < 4; ++r) {
                uint32_t y = by * 4 + r;
                const uint8_t* s = a.source + (size_t)y * a.sourcePitch;
                for (uint32_t c = 0; c < 4; ++c) {
                    uint32_t x = bx * 4 + c;
                    if (x < a.width && y < a.height)
                        last = CONV(ImgLoad<SBYTES>(s + (size_t)x * SBYTES));
                    pixels[4 * r + c] = last;
                }
            }
            ENCODE(d, pixels);
        }
    }
}

// Encodes 16 pixels with the block coder into a block of `bytes` (8 or 16).
void ImgBltEncodeBlock(uint8_t* block, unsigned bytes, uint32_t* pixels, unsigned alphaEnc, unsigned colorMode);
template <unsigned BLOCK_BYTES, unsigned ALPHA_ENC, unsigned COLOR_MODE> void ImgBltEncodeWith(uint8_t* block, uint32_t* pixels) {
    ImgBltEncodeBlock(block, BLOCK_BYTES, pixels, ALPHA_ENC, COLOR_MODE);
}
template <unsigned ALPHA_ENC, unsigned COLOR_MODE> void ImgBltDecodeWith(uint32_t* pixels, const uint8_t* block) {
    DxtDecodeBlock(pixels, block, ALPHA_ENC, COLOR_MODE);
}

// Whole interpolated-alpha halves (8 bytes) that decode to 255 or to 0 in
// every pixel without decoding them.
bool ImgBltAlphaHalfOpaque(const uint8_t* half);
bool ImgBltAlphaHalfTransparent(const uint8_t* half);
