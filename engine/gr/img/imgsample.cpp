/*
 * Looks up one DXT5 alpha inside its compressed block, and rewrites alpha in place down a chain of
 * mip levels. ImgUnpack asks ImgUnpackFind for the object that matches format and selector, then
 * runs its Unpack on each level while halving the dims. The four static objects carry their
 * selector to one of two kernels, and both kernels put alphas through ImgUnpackAlpha. ImgSample
 * stands apart and shares no state with them.
 */
#include "engine/gr/img/imgsample.h"

#include "base/rtl/err.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgreg.h"

#include <string.h>

// Checks one argument of ImgSample; false (after the assertion) when it fails.
static bool SampleCheck(bool ok, const char* text) {
    if (!ok)
        ErrAssertFail(text, __FILE__, __LINE__);
    return ok;
}

uint32_t ImgSample(const uint8_t* bits, GrFormat format, Coord2u dims, Vec2 uv) {
    // The first failing check ends the chain, so one bad call asserts once. A NaN coordinate fails
    // the range comparisons too.
    if (!SampleCheck(bits != nullptr, "bits") || !SampleCheck(format == GR_FORMAT_DXT5, "format == GR_FORMAT_DXT5") ||
        !SampleCheck(dims.x && dims.y, "dims.x && dims.y") ||
        !SampleCheck(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1,
                     "uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1"))
        return 255;
    uint32_t x = MathFloorToUnsigned(uv.x * (float)(dims.x - 1));
    uint32_t y = MathFloorToUnsigned((float)(dims.y - 1) * uv.y);
    // A product can round up past the last texel of a large level.
    if (x >= dims.x)
        x = dims.x - 1;
    if (y >= dims.y)
        y = dims.y - 1;
    // Blocks are 16 bytes and a row's block count rounds up: at width 10 a row has 3 blocks, so
    // texel (9, 5) is in block 1 * 3 + 2 = 5, at byte 80.
    const uint8_t* block = bits + 16 * ((size_t)(y / 4) * ((dims.x + 3) / 4) + x / 4);
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t k = 4 * (y % 4) + x % 4;
    uint64_t indices = 0;
    memcpy(&indices, block + 2, 6);
    // Selectors are 3 bits each in texel order; texel (9, 5) has k = 4 * 1 + 1 = 5, hence a shift
    // of 15.
    uint32_t m = (uint32_t)(indices >> (3 * k)) & 7;
    if (m == 0)
        return a0;
    if (m == 1)
        return a1;
    // With a0 = 200, a1 = 100 and m = 2 this gives (100 + 6 * 200 + 3) / 7 = 186.
    if (a0 > a1)
        return ((m - 1) * a1 + (8 - m) * a0 + 3) / 7;
    if (m == 6)
        return 0;
    if (m == 7)
        return 255;
    return ((m - 1) * a1 + (6 - m) * a0 + 3) / 5;
}

// A nonzero selector takes the lower half: 100 becomes 200 and 128 becomes 255. Zero takes the
// upper half: 200 becomes 144 and 127 becomes 0.
uint32_t ImgUnpackAlpha(uint32_t alpha, uint32_t selector) {
    if (selector)
        return alpha >= 128 ? 255 : 2 * alpha;
    return alpha >= 128 ? 2 * (alpha - 128) : 0;
}

// ---------------------------------------------------------------------------
// Unpack kernels

static void UnpackArgb8888(uint8_t* levelBits, Coord2u levelDims, uint32_t selector) {
    size_t pixels = (size_t)levelDims.x * levelDims.y;
    for (size_t i = 0; i < pixels; ++i)
        levelBits[4 * i + 3] = (uint8_t)ImgUnpackAlpha(levelBits[4 * i + 3], selector);
}

static void UnpackDxt5(uint8_t* levelBits, Coord2u levelDims, uint32_t selector) {
    size_t blocks = (size_t)((levelDims.x + 3) / 4) * ((levelDims.y + 3) / 4);
    for (size_t b = 0; b < blocks; ++b) {
        uint8_t* half = levelBits + 16 * b;
        if (!half[0])
            continue;
        uint32_t pixels[DXT_BLOCK_PIXELS] = {};
        DxtDecodeAlphaBlock(pixels, half);
        for (uint32_t& p : pixels)
            p = (p & 0x00FFFFFF) | ImgUnpackAlpha(p >> 24, selector) << 24;
        uint32_t words[2];
        DxtEncodeAlphaBlock(words, pixels);
        // Just the first 8 bytes, the alpha half, are replaced; the colour half behind them keeps
        // its bits.
        memcpy(half, words, 8);
    }
}

namespace {

class CImgUnpackArgb8888 : public CImgUnpacker {
public:
    explicit CImgUnpackArgb8888(uint32_t selector) : CImgUnpacker(GR_FORMAT_ARGB8888, selector) {}
    void Unpack(uint8_t* levelBits, Coord2u levelDims) const override {
        UnpackArgb8888(levelBits, levelDims, Selector());
    }
};

class CImgUnpackDxt5 : public CImgUnpacker {
public:
    explicit CImgUnpackDxt5(uint32_t selector) : CImgUnpacker(GR_FORMAT_DXT5, selector) {}
    void Unpack(uint8_t* levelBits, Coord2u levelDims) const override { UnpackDxt5(levelBits, levelDims, Selector()); }
};

CImgUnpackArgb8888 s_unpackArgbLower(IMG_UNPACK_LOWER);
CImgUnpackArgb8888 s_unpackArgbUpper(IMG_UNPACK_UPPER);
CImgUnpackDxt5 s_unpackDxt5Lower(IMG_UNPACK_LOWER);
CImgUnpackDxt5 s_unpackDxt5Upper(IMG_UNPACK_UPPER);

}  // namespace

void ImgUnpack(uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels, uint32_t selector) {
    const CImgUnpacker* unpack = ImgUnpackFind(format, selector);
    if (!unpack) {
        ASSERT(unpack);
        return;
    }
    for (uint32_t i = 0; i < levels; ++i) {
        unpack->Unpack(bits[i], dims);
        // Each side stops at 1, so 10 x 3 goes to 5 x 1, 2 x 1, 1 x 1.
        dims = { dims.x > 1 ? dims.x >> 1 : 1, dims.y > 1 ? dims.y >> 1 : 1 };
    }
}
