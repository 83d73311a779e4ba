// Direct conversions that skip the ARGB 8888 buffer: block formats decoded
// straight into 8- and 16-bit pixels, block halves moved between the block
// formats, two encoders from sources other than plain ARGB 8888, and a few
// packed conversions.
#include "base/rtl/err.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgpal.h"

namespace {

// ---------------------------------------------------------------------------
// Block formats into packed pixels: the block's pixels through the narrowing
// rules, so each equals its two-pass route through ARGB 8888.

template <unsigned BLOCK_BYTES, ImgBlockDecodeProc DECODE, unsigned DBYTES, uint32_t (*PACK)(uint32_t)>
using TImgDecodeInto = TImgBltKernel<ImgBltDecodeBlocks<BLOCK_BYTES, DECODE, DBYTES, PACK>>;

// These wrappers fix the alpha and colour modes so that each block format fits the plain
// pixels-and-block signature a template argument needs. DXT2 and DXT4 hold premultiplied colours,
// and the mode tells the decoder so.
void ImgDecodeDxt2(uint32_t* p, const uint8_t* b) { DxtDecodeBlock(p, b, DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED); }
void ImgDecodeDxt3(uint32_t* p, const uint8_t* b) { DxtDecodeBlock(p, b, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT); }
void ImgDecodeDxt4(uint32_t* p, const uint8_t* b) {
    DxtDecodeBlock(p, b, DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED);
}
void ImgDecodeDxt5(uint32_t* p, const uint8_t* b) { DxtDecodeBlock(p, b, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT); }
// The alpha half acts as a scale on the colour here, so the decoder multiplies it in before the
// pixels are packed to RGB 565, which has no place for alpha.
void ImgDecodeDxtl(uint32_t* p, const uint8_t* b) { DxtDecodeBlock(p, b, DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED); }
void ImgDecodeDxtaWhite(uint32_t* p, const uint8_t* b) {
    // The alpha decoder supplies just the top byte, so the pixels are first set to white with a
    // zero alpha.
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        p[i] = 0x00FFFFFF;
    DxtDecodeInterpolatedAlpha(p, b);
}

// DXT1: the four palette entries packed once a block, then stored by index.
template <unsigned DBYTES, uint32_t (*PACK)(uint32_t)> void ImgBltDxt1Packed(const ImgBltArgs& a) {
    // A source row is a row of blocks, while the destination pitch covers one row of pixels; hence
    // the factor of 4 on the destination offset alone.
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        const uint8_t* s = a.source + (size_t)by * a.sourcePitch;
        uint8_t*       d = a.dest + (size_t)by * 4 * a.destPitch;
        // Clips the last block row to the image. With a height of 6 the second block row has 6 - 4
        // = 2 rows to store; the columns are clipped the same way below.
        uint32_t       rows = a.height - by * 4 < 4 ? a.height - by * 4 : 4;
        for (uint32_t bx = 0; bx < blocksX; ++bx, s += 8) {
            uint32_t palette[4];
            DxtBuildPalette(palette, (uint16_t)ImgLoad16(s), (uint16_t)ImgLoad16(s + 2), true);
            // Packing the palette takes four conversions a block instead of up to sixteen, and
            // gives the same pixels because each texel is exactly one of the four entries.
            for (uint32_t& entry : palette)
                entry = PACK(entry);
            uint32_t indices = ImgLoad32(s + 4);
            uint32_t cols = a.width - bx * 4 < 4 ? a.width - bx * 4 : 4;
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t* dp = d + (size_t)r * a.destPitch + (size_t)bx * 4 * DBYTES;
                // Each texel has two index bits, in row order from the lowest bit: row 1, column 2
                // is texel 6, whose index lies in bits 12 and 13.
                for (uint32_t c = 0; c < cols; ++c)
                    ImgStore<DBYTES>(dp + c * DBYTES, palette[indices >> (2 * (4 * r + c)) & 3]);
            }
        }
    }
}

// The destination format comes first. The first template argument is the packed pixel's size in
// bytes and must match what the packing function returns.
TImgBltKernel<ImgBltDxt1Packed<2, ImgPack1555>>       s_dxt1To1555(GR_FORMAT_ARGB1555, GR_FORMAT_DXT1);
TImgBltKernel<ImgBltDxt1Packed<2, ImgPack565>>        s_dxt1To565(GR_FORMAT_RGB565, GR_FORMAT_DXT1);
TImgBltKernel<ImgBltDxt1Packed<1, ImgToL8>>           s_dxt1ToL8(GR_FORMAT_L8, GR_FORMAT_DXT1);
TImgBltKernel<ImgBltDxt1Packed<1, ImgToA8>>           s_dxt1ToA8(GR_FORMAT_A8, GR_FORMAT_DXT1);
TImgDecodeInto<16, ImgDecodeDxt2, 2, ImgPack4444>     s_dxt2To4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT2);
TImgDecodeInto<16, ImgDecodeDxt3, 2, ImgPack4444>     s_dxt3To4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT3);
TImgDecodeInto<16, ImgDecodeDxt4, 2, ImgPack4444>     s_dxt4To4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT4);
TImgDecodeInto<16, ImgDecodeDxt5, 2, ImgPack4444>     s_dxt5To4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXT5);
TImgDecodeInto<8, ImgDecodeDxtaWhite, 2, ImgPack4444> s_dxtaTo4444(GR_FORMAT_ARGB4444, GR_FORMAT_DXTA);
TImgDecodeInto<16, ImgDecodeDxtl, 2, ImgPack565>      s_dxtlTo565(GR_FORMAT_RGB565, GR_FORMAT_DXTL);

// ---------------------------------------------------------------------------
// Between block formats, whole blocks.

template <unsigned DBLOCK, unsigned SBLOCK, void (*MOVE)(uint8_t* dest, const uint8_t* source)>
void ImgBltMoveBlocks(const ImgBltArgs& a) {
    // Both sides share one block grid, and both pitches count a row of blocks. Blocks at the right
    // and bottom edges are moved whole, without clipping.
    uint32_t blocksX = ImgBlocks(a.width), blocksY = ImgBlocks(a.height);
    for (uint32_t by = 0; by < blocksY; ++by) {
        uint8_t*       d = a.dest + (size_t)by * a.destPitch;
        const uint8_t* s = a.source + (size_t)by * a.sourcePitch;
        for (uint32_t bx = 0; bx < blocksX; ++bx, d += DBLOCK, s += SBLOCK)
            MOVE(d, s);
    }
}

// Equal endpoints count as a three-colour block, since the comparison is strict.
bool ImgColorHalfIsFourColor(const uint8_t* half) { return ImgLoad16(half) > ImgLoad16(half + 2); }

// Bit i set for each pixel whose colour index is 3.
uint32_t ImgIndexThreeMask(const uint8_t* half) {
    uint32_t indices = ImgLoad32(half + 4), mask = 0;
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        if ((indices >> (2 * i) & 3) == 3)
            mask |= 1u << i;
    return mask;
}

// Index 3 of a three-colour block is transparent in DXT1.
void ImgDxt3FromDxt1(uint8_t* d, const uint8_t* s) {
    // Starts with all sixteen 4-bit alphas at 15. A four-colour block keeps them; otherwise each
    // texel of index 3 has its nibble cleared, so texel 5 clears bits 20 to 23.
    uint64_t alpha = ~0ull;
    if (!ImgColorHalfIsFourColor(s)) {
        uint32_t three = ImgIndexThreeMask(s);
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            if (three >> i & 1)
                alpha &= ~(0xFull << (4 * i));
    }
    ImgStore64(d, alpha);
    // The endpoints and indices are copied unchanged, so the colour isn't quantised a second time.
    memcpy(d + 8, s, 8);
}

void ImgDxt5FromDxt1(uint8_t* d, const uint8_t* s) {
    if (ImgColorHalfIsFourColor(s)) {
        // All ones means both alpha endpoints are 255 and every 3-bit index is 7. With endpoint 0
        // not above endpoint 1, index 7 stands for 255, so the whole block is opaque.
        ImgStore64(d, ~0ull);
    } else {
        uint32_t pixels[DXT_BLOCK_PIXELS];
        uint32_t three = ImgIndexThreeMask(s);
        // The alpha coder reads the top byte of each pixel, so pixels holding nothing but 0 or 255
        // there are enough.
        for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
            pixels[i] = three >> i & 1 ? 0 : 0xFF000000u;
        uint32_t half[2];
        DxtEncodeAlphaBlock(half, pixels);
        memcpy(d, half, 8);
    }
    memcpy(d + 8, s, 8);
}

// A colour half that means the same as a DXT1 block: four colours, or three
// colours with no pixel of index 3 (which DXT1 reads as transparent).
bool ImgColorHalfKeepsAsDxt1(const uint8_t* half) {
    return ImgColorHalfIsFourColor(half) || !ImgIndexThreeMask(half);
}

void ImgDxt1FromDxt3(uint8_t* d, const uint8_t* s) {
    uint64_t alpha = ImgLoad64(s);
    // Opaque in all sixteen nibbles, and a colour half that DXT1 reads alike: the half becomes the
    // block without loss.
    if (alpha == ~0ull && ImgColorHalfKeepsAsDxt1(s + 8)) {
        memcpy(d, s + 8, 8);
        return;
    }
    if (!alpha) {
        uint32_t color0 = ImgLoad16(s + 8);
        // Two equal endpoints select the three-colour mode, and indices of all ones pick entry 3
        // for each texel, which is transparent. Colour 0 of the source is kept as the endpoints.
        ImgStore32(d, color0 | color0 << 16);
        ImgStore32(d + 4, 0xFFFFFFFFu);
        return;
    }
    // Mixed alpha, or a three-colour half that uses index 3, has no direct equivalent, so the
    // block is decoded and encoded again with one bit of alpha.
    uint32_t pixels[DXT_BLOCK_PIXELS];
    DxtDecodeBlock(pixels, s, DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT);
    ImgBltEncodeBlock(d, 8, pixels, DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
}

void ImgDxt3FromDxt5(uint8_t* d, const uint8_t* s) {
    uint32_t pixels[DXT_BLOCK_PIXELS] = {};
    DxtDecodeInterpolatedAlpha(pixels, s);
    uint64_t alpha = 0;
    // Rounds 8-bit alpha to 4 bits: 255 gives 15, 128 gives 8 and 8 gives 0. The cast to 64 bits
    // must come before the shift, because texel 15 lands at bit 60.
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i)
        alpha |= (uint64_t)((ImgAlpha(pixels[i]) * 15 + 128) / 255) << (4 * i);
    ImgStore64(d, alpha);
    memcpy(d + 8, s + 8, 8);
}

void ImgDxt5FromDxta(uint8_t* d, const uint8_t* s) {
    // A DXTA block has the layout of a DXT5 alpha half, so its eight bytes are taken over exactly.
    memcpy(d, s, 8);
    ImgStore32(d + 8, 0xFFFEFFFFu);  // colour 0 0xFFFF, colour 1 0xFFFE: white
    // Index 0 everywhere selects colour 0. Keeping colour 0 above colour 1 makes this a
    // four-colour half.
    ImgStore32(d + 12, 0);
}

void ImgDxt1FromDxtl(uint8_t* d, const uint8_t* s) {
    // With the scale at full strength the stored colours are the final ones, so the colour half
    // can serve as the DXT1 block.
    if (ImgBltAlphaHalfOpaque(s) && ImgColorHalfKeepsAsDxt1(s + 8)) {
        memcpy(d, s + 8, 8);
        return;
    }
    if (ImgBltAlphaHalfTransparent(s)) {
        ImgStore32(d, 1);  // colour 0 = 1, colour 1 = 0: every pixel colour 1, opaque black
        // Each pair of bits is 01, which selects colour 1. Colour 0 must stay above colour 1, as
        // equal endpoints would give a three-colour block.
        ImgStore32(d + 4, 0x55555555u);
        return;
    }
    // The stored colour with the stored scale as alpha; the coder multiplies
    // them and writes no transparency.
    uint32_t pixels[DXT_BLOCK_PIXELS];
    DxtDecodeBlock(pixels, s, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
    ImgBltEncodeBlock(d, 8, pixels, DXT_ALPHA_OPAQUE, DXT_COLOR_PREMULTIPLIED);
}

TImgBltKernel<ImgBltMoveBlocks<16, 8, ImgDxt3FromDxt1>>  s_dxt3FromDxt1(GR_FORMAT_DXT3, GR_FORMAT_DXT1);
TImgBltKernel<ImgBltMoveBlocks<16, 8, ImgDxt5FromDxt1>>  s_dxt5FromDxt1(GR_FORMAT_DXT5, GR_FORMAT_DXT1);
TImgBltKernel<ImgBltMoveBlocks<8, 16, ImgDxt1FromDxt3>>  s_dxt1FromDxt3(GR_FORMAT_DXT1, GR_FORMAT_DXT3);
TImgBltKernel<ImgBltMoveBlocks<16, 16, ImgDxt3FromDxt5>> s_dxt3FromDxt5(GR_FORMAT_DXT3, GR_FORMAT_DXT5);
TImgBltKernel<ImgBltMoveBlocks<16, 8, ImgDxt5FromDxta>>  s_dxt5FromDxta(GR_FORMAT_DXT5, GR_FORMAT_DXTA);
TImgBltKernel<ImgBltMoveBlocks<8, 16, ImgDxt1FromDxtl>>  s_dxt1FromDxtl(GR_FORMAT_DXT1, GR_FORMAT_DXTL);

// ---------------------------------------------------------------------------
// Encoders from sources other than plain ARGB 8888.

// Red moves into alpha, red is fixed at 128.
uint32_t ImgToDxtnPixel(uint32_t c) { return ImgRed(c) << 24 | 0x800000u | (c & 0xFFFF); }

// The pixel function runs before the block coder, which puts red into the alpha half, where it is
// coded apart from green and blue. ImgDecodeDxtn reverses the move.
TImgBltKernel<ImgBltEncodeBlocks<16, ImgBltEncodeWith<16, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT>, 4,
                                 ImgToDxtnPixel>>
    s_dxtnFromArgb(GR_FORMAT_DXTN, GR_FORMAT_ARGB8888);
TImgBltKernel<ImgBltEncodeBlocks<16, ImgBltEncodeWith<16, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT>, 2,
                                 ImgFrom4444>>
    s_dxt5From4444(GR_FORMAT_DXT5, GR_FORMAT_ARGB4444);

// ---------------------------------------------------------------------------
// Packed.

uint32_t ImgOpaque(uint32_t c) { return c | 0xFF000000u; }
// White with the narrowed alpha in the top nibble: 255 gives 0xFFFF and 0 gives 0x0FFF.
uint32_t Img4444FromA8(uint32_t a) { return ImgNarrow4(a) << 12 | 0xFFF; }
uint32_t Img565FromL8(uint32_t l) { return ImgNarrow5(l) << 11 | ImgNarrow6(l) << 5 | ImgNarrow5(l); }
// Two's complement bytes: U = red - 128, V = green - 128.
uint32_t ImgVu88FromArgb(uint32_t c) { return ((ImgGreen(c) ^ 0x80) << 8) | (ImgRed(c) ^ 0x80); }

// The palette's colours (low three bytes) once, then three bytes a pixel.
void ImgBltRgb888FromP8(const ImgBltArgs& a) {
    // Zeroed first, so an image without a source palette comes out black instead of reading
    // through a null pointer.
    uint8_t table[IMG_PAL_ENTRIES][3] = {};
    if (a.sourcePalette)
        for (unsigned i = 0; i < IMG_PAL_ENTRIES; ++i)
            ImgStore24(table[i], a.sourcePalette[i]);
    uint8_t*       d = a.dest;
    const uint8_t* s = a.source;
    for (uint32_t y = 0; y < a.height; ++y, d += a.destPitch, s += a.sourcePitch)
        for (uint32_t x = 0; x < a.width; ++x)
            memcpy(d + 3 * x, table[s[x]], 3);
}

// The top byte of an XRGB pixel isn't alpha, so it is forced to 255 and not copied.
TImgBltKernel<ImgBltPixels<4, 4, ImgOpaque>>       s_argbFromXrgb(GR_FORMAT_ARGB8888, GR_FORMAT_XRGB8888);
TImgBltKernel<ImgBltRgb888FromP8>                  s_rgb888FromP8(GR_FORMAT_RGB888, GR_FORMAT_P8);
TImgBltKernel<ImgBltPixels<2, 1, Img4444FromA8>>   s_4444FromA8(GR_FORMAT_ARGB4444, GR_FORMAT_A8);
TImgBltKernel<ImgBltPixels<2, 1, Img565FromL8>>    s_565FromL8(GR_FORMAT_RGB565, GR_FORMAT_L8);
// Flipping the top bit of a byte equals subtracting 128: a red of 200 is stored as 72, and a red
// of 64 as 0xC0, which is -64.
TImgBltKernel<ImgBltPixels<2, 4, ImgVu88FromArgb>> s_vu88FromArgb(GR_FORMAT_VU88, GR_FORMAT_ARGB8888);

}  // namespace
