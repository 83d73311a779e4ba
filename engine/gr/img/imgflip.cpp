/*
 * Mirrors the levels of an image in place, left to right, top to bottom or both. ImgFlip takes
 * each level by one of three routes: a flipper object for the whole level, a reordering inside the
 * single block of a tiny level, or a round trip through an ARGB 8888 buffer. The first two move
 * pixels or index fields and leave a block's endpoint colours and alphas as they are; the third
 * encodes blocks anew. The static flipper objects each serve one unit (a pixel size or block kind)
 * and one choice of axes, the same key ImgFlipFind is asked for.
 */
#include "engine/gr/img/imgflip.h"

#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgcalc.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/math.h"

#include <stddef.h>
#include <string.h>

// ---------------------------------------------------------------------------
// Index fields inside one block.  perm[k] is the texel whose fields texel k
// takes (texel k = 4 * row + column).

static uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

static void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// The first four bytes hold the two endpoint colours, which a mirror leaves alone; only the 2-bit
// indices after them move. In a full horizontal mirror perm[0] is 3, so texel 0 takes bits 6 and
// 7.
static void RemapColor(uint8_t* half, const uint8_t* perm) {
    uint32_t old = Load32(half + 4), bits = 0;
    for (unsigned k = 0; k < 16; ++k)
        bits |= (old >> (2 * perm[k]) & 3) << (2 * k);
    Store32(half + 4, bits);
}

// This half has no endpoints: all eight bytes are 4-bit alphas, so the whole of it is permuted.
static void RemapExplicitAlpha(uint8_t* half, const uint8_t* perm) {
    uint64_t old, bits = 0;
    memcpy(&old, half, 8);
    for (unsigned k = 0; k < 16; ++k)
        bits |= (old >> (4 * perm[k]) & 15) << (4 * k);
    memcpy(half, &bits, 8);
}

// Two endpoint bytes come first, then 48 bits of 3-bit indices. An index can straddle bytes (texel
// 5 is bits 15 to 17), hence the single 64-bit value, which must start at zero because only six of
// its bytes are loaded.
static void RemapInterpolatedAlpha(uint8_t* half, const uint8_t* perm) {
    uint64_t old = 0, bits = 0;
    memcpy(&old, half + 2, 6);
    for (unsigned k = 0; k < 16; ++k)
        bits |= (old >> (3 * perm[k]) & 7) << (3 * k);
    memcpy(half + 2, &bits, 6);
}

// In the 16-byte kinds the alpha half comes first and the colour half 8 bytes in; the default kind
// is one interpolated alpha half alone.
static void RemapBlock(uint8_t* block, uint32_t kind, const uint8_t* perm) {
    switch (kind) {
    case IMG_FLIP_UNIT_DXT1: RemapColor(block, perm); break;
    case IMG_FLIP_UNIT_DXT3: RemapExplicitAlpha(block, perm); RemapColor(block + 8, perm); break;
    case IMG_FLIP_UNIT_DXT5: RemapInterpolatedAlpha(block, perm); RemapColor(block + 8, perm); break;
    default: RemapInterpolatedAlpha(block, perm); break;
    }
}

// The permutation that mirrors the w x h corner of a block.
static void CornerPerm(uint8_t* perm, uint32_t w, uint32_t h, bool horizontal, bool vertical) {
    for (uint32_t k = 0; k < 16; ++k) {
        uint32_t x = k % 4, y = k / 4;
        // Texels outside the corner map to themselves. For a level 2 wide flipped horizontally,
        // the first row of perm is 1, 0, 2, 3: the two real columns swap and the padding stays.
        if (x < w && y < h)
            perm[k] = (uint8_t)((vertical ? h - 1 - y : y) * 4 + (horizontal ? w - 1 - x : x));
        else
            perm[k] = (uint8_t)k;
    }
}

static void FlipBlockCorner(uint8_t* block, uint32_t kind, Coord2u dims, bool horizontal, bool vertical) {
    if (!ALWAYS(dims.x) || !ALWAYS(dims.y) || dims.x > 4 || dims.y > 4)
        return;
    // Mirroring an axis one texel long changes nothing, so there may be no work left.
    if ((!horizontal || dims.x == 1) && (!vertical || dims.y == 1))
        return;
    uint8_t perm[16];
    CornerPerm(perm, dims.x, dims.y, horizontal, vertical);
    RemapBlock(block, kind, perm);
}

void ImgFlipBlockColor(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipBlockCorner(block, IMG_FLIP_UNIT_DXT1, dims, horizontal, vertical);
}

void ImgFlipBlockExplicitAlpha(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipBlockCorner(block, IMG_FLIP_UNIT_DXT3, dims, horizontal, vertical);
}

void ImgFlipBlockInterpolatedAlpha(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipBlockCorner(block, IMG_FLIP_UNIT_DXT5, dims, horizontal, vertical);
}

void ImgFlipBlockAlphaOnly(uint8_t* block, Coord2u dims, bool horizontal, bool vertical) {
    FlipBlockCorner(block, IMG_FLIP_UNIT_DXTA, dims, horizontal, vertical);
}

// ---------------------------------------------------------------------------
// Whole-level flippers

namespace {

// Swaps through a 16-byte buffer, a piece at a time. The two ranges must not overlap, as memcpy
// requires.
static void SwapBytes(uint8_t* a, uint8_t* b, size_t bytes) {
    uint8_t t[16];
    while (bytes) {
        size_t n = bytes < sizeof t ? bytes : sizeof t;
        memcpy(t, a, n);
        memcpy(a, b, n);
        memcpy(b, t, n);
        a += n;
        b += n;
        bytes -= n;
    }
}

// Pixels of 1 to 4 bytes.
template <uint32_t BYTES, bool H, bool V> class CPixelFlipper : public CImgFlipper {
public:
    CPixelFlipper() : CImgFlipper(BYTES * 8, H, V) {}

    void Flip(uint8_t* bits, Coord2u dims, uint32_t pitch) const override {
        uint32_t w = dims.x, h = dims.y;
        // Vertical only: whole rows trade places, and the middle row of an odd height stays where
        // it is.
        if (!H) {
            for (uint32_t y = 0; y < h / 2; ++y)
                SwapBytes(bits + (size_t)y * pitch, bits + (size_t)(h - 1 - y) * pitch, (size_t)w * BYTES);
            return;
        }
        if (!V) {
            for (uint32_t y = 0; y < h; ++y)
                ReverseRow(bits + (size_t)y * pitch, w);
            return;
        }
        // Both axes: pixel (x, y) trades with (w - 1 - x, h - 1 - y). With 5 rows, 0 pairs with 4
        // and 1 with 3; row 2 is its own partner and is reversed separately below, since a full
        // pass over it would swap each pair twice.
        for (uint32_t y = 0; y < h / 2; ++y) {
            uint8_t* top = bits + (size_t)y * pitch;
            uint8_t* bottom = bits + (size_t)(h - 1 - y) * pitch;
            for (uint32_t x = 0; x < w; ++x)
                SwapBytes(top + (size_t)x * BYTES, bottom + (size_t)(w - 1 - x) * BYTES, BYTES);
        }
        if (h & 1)
            ReverseRow(bits + (size_t)(h / 2) * pitch, w);
    }

private:
    static void ReverseRow(uint8_t* row, uint32_t w) {
        for (uint32_t x = 0; x < w / 2; ++x)
            SwapBytes(row + (size_t)x * BYTES, row + (size_t)(w - 1 - x) * BYTES, BYTES);
    }
};

// 4 x 4 blocks of one kind.
template <uint32_t KIND, bool H, bool V> class CBlockFlipper : public CImgFlipper {
public:
    CBlockFlipper() : CImgFlipper(KIND, H, V) { CornerPerm(m_perm, 4, 4, H, V); }

    void Flip(uint8_t* bits, Coord2u dims, uint32_t pitch) const override {
        const size_t bytes = KIND == IMG_FLIP_UNIT_DXT1 || KIND == IMG_FLIP_UNIT_DXTA ? 8 : 16;
        // With a partly filled bottom row, mirroring whole blocks would bring padding texels to
        // the top, so such dims are left unflipped. The pitch here is the bytes of one row of
        // blocks, not of one row of pixels.
        if (V) {
            ASSERT(!(dims.x % DXT_BLOCK_CX));
            ASSERT(!(dims.y % DXT_BLOCK_CY));
            if (dims.x % DXT_BLOCK_CX || dims.y % DXT_BLOCK_CY)
                return;
        }
        uint32_t cols = dims.x / 4, rows = V ? dims.y / 4 : (dims.y + 3) / 4;
        // Block (i, j) trades places with its mirror; each pair is visited once.
        uint32_t count = rows * cols;
        // For a horizontal flip of 4 columns, n = 0 pairs with m = 3 and 1 with 2, while 2 and 3
        // find m below n and are skipped. A level with no whole column gives a count of 0, so the
        // division by cols is not reached.
        for (uint32_t n = 0; n < count; ++n) {
            uint32_t i = n / cols, j = n % cols;
            uint32_t mi = V ? rows - 1 - i : i, mj = H ? cols - 1 - j : j;
            uint32_t m = mi * cols + mj;
            if (m < n)
                continue;
            uint8_t* a = bits + (size_t)i * pitch + j * bytes;
            uint8_t* b = bits + (size_t)mi * pitch + mj * bytes;
            // Both blocks of a pair are mirrored inside before they trade places; a block that is
            // its own mirror, as in the middle of an odd row, is remapped just once.
            RemapBlock(a, KIND, m_perm);
            if (m != n) {
                RemapBlock(b, KIND, m_perm);
                SwapBytes(a, b, bytes);
            }
        }
    }

private:
    uint8_t m_perm[16];
};

}  // namespace

// Horizontal flips first, then vertical, then both.
static const CPixelFlipper<1, true, false> s_flip8H;
static const CPixelFlipper<2, true, false> s_flip16H;
static const CPixelFlipper<3, true, false> s_flip24H;
static const CPixelFlipper<4, true, false> s_flip32H;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT1, true, false> s_flipDxt1H;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT3, true, false> s_flipDxt3H;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT5, true, false> s_flipDxt5H;
static const CBlockFlipper<IMG_FLIP_UNIT_DXTA, true, false> s_flipDxtaH;
static const CPixelFlipper<1, false, true> s_flip8V;
static const CPixelFlipper<2, false, true> s_flip16V;
static const CPixelFlipper<3, false, true> s_flip24V;
static const CPixelFlipper<4, false, true> s_flip32V;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT1, false, true> s_flipDxt1V;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT3, false, true> s_flipDxt3V;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT5, false, true> s_flipDxt5V;
static const CBlockFlipper<IMG_FLIP_UNIT_DXTA, false, true> s_flipDxtaV;
static const CPixelFlipper<1, true, true> s_flip8HV;
static const CPixelFlipper<2, true, true> s_flip16HV;
static const CPixelFlipper<3, true, true> s_flip24HV;
static const CPixelFlipper<4, true, true> s_flip32HV;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT1, true, true> s_flipDxt1HV;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT3, true, true> s_flipDxt3HV;
static const CBlockFlipper<IMG_FLIP_UNIT_DXT5, true, true> s_flipDxt5HV;
static const CBlockFlipper<IMG_FLIP_UNIT_DXTA, true, true> s_flipDxtaHV;

// ---------------------------------------------------------------------------

// The flipper unit of a format; false for DXTN, which has none.
static bool FlipUnit(GrFormat format, uint32_t* unit) {
    switch (format) {
    case GR_FORMAT_DXT1: *unit = IMG_FLIP_UNIT_DXT1; return true;
    // Formats that share a case have the same block layout; DXT2 and DXT4 differ from DXT3 and
    // DXT5 only in premultiplied colour, which a mirror does not touch.
    case GR_FORMAT_DXT2:
    case GR_FORMAT_DXT3: *unit = IMG_FLIP_UNIT_DXT3; return true;
    case GR_FORMAT_DXT4:
    case GR_FORMAT_DXT5:
    case GR_FORMAT_DXTL: *unit = IMG_FLIP_UNIT_DXT5; return true;
    case GR_FORMAT_DXTA: *unit = IMG_FLIP_UNIT_DXTA; return true;
    case GR_FORMAT_DXTN: break;
    default:
        // Any other valid format uses its bits per pixel as the unit, matching the BYTES * 8 that
        // CPixelFlipper passes to its base.
        if (format < GR_FORMATS) {
            *unit = ImgFmtGetBitCount(format);
            return true;
        }
        break;
    }
    ErrAssertFail("No valid case for switch variable 'format'", __FILE__, __LINE__);
    return false;
}

// Stops at 1, so a long axis can go on shrinking beside a short one: 8 x 2 gives 4 x 1, then 2 x
// 1.
static uint32_t Halve(uint32_t v) { return v > 1 ? v >> 1 : 1; }

void ImgFlip(uint8_t* const* bits, GrFormat format, uint32_t width, uint32_t height, uint32_t levels,
             bool horizontal, bool vertical) {
    if (!horizontal && !vertical)
        return;
    uint32_t unit = 0;
    if (!FlipUnit(format, &unit))
        return;
    Coord2u block = ImgFmtGetBlockDims(format);
    uint32_t bpp = ImgFmtGetBitCount(format);
    const CImgFlipper* fullFlip = ImgFlipFind(unit, horizontal, vertical);
    if (!ALWAYS(fullFlip))
        return;
    bool blocks = block.x > 1;
    // The three loops share these and each goes on where the last stopped. A 16 x 16 DXT1 chain
    // flips 16, 8 and 4 whole, then 2 and 1 as corners. A 12 x 12 chain flips only 12 whole; 6
    // fits neither of the first two loops, so it and the smaller levels after it all go through
    // the buffer.
    uint32_t g = 0, w = width, h = height;
    // A block level flips whole when its flipped axes hold whole blocks; a
    // vertical block flip also needs whole blocks across (a level 1 or 2
    // wide goes through ARGB 8888 below).
    for (; g < levels; ++g, w = Halve(w), h = Halve(h)) {
        bool wholeX = !(w % block.x), wholeY = !(h % block.y);
        if ((horizontal && !wholeX) || (vertical && !wholeY) || (blocks && vertical && !wholeX))
            break;
        // Bytes of one row of blocks: DXT1 at 4 bits per pixel and 8 wide gives 8 * 4 * 4 / 8 =
        // 16, two blocks of 8 bytes.
        uint32_t pitch = MathNextMultiplePow2(w, block.x) * block.y * bpp / 8;
        fullFlip->Flip(bits[g], { w, h }, pitch);
    }
    // The level now lies within one block, so reordering its corner is enough. Dims only shrink,
    // so once this loop starts it runs to the end of the chain.
    for (; g < levels && w <= 4 && h <= 4; ++g, w = Halve(w), h = Halve(h))
        FlipBlockCorner(bits[g], unit, { w, h }, horizontal, vertical);
    if (g >= levels)
        return;

    const CImgFlipper* bufferedFlip = ImgFlipFind(32, horizontal, vertical);
    ASSERT(bufferedFlip);
    // Sized for the current level, the largest of those left, so one buffer serves them all.
    uint32_t* buffer = (uint32_t*)MEM_ALLOC((size_t)w * h * 4, 0);
    if (!bufferedFlip || !buffer) {
        MemFree(buffer);
        return;
    }
    for (; g < levels; ++g, w = Halve(w), h = Halve(h)) {
        // ImgBltLevels takes arrays of level pointers, so each single level is wrapped in an array
        // of one.
        uint8_t* argb[1] = { (uint8_t*)buffer };
        uint8_t* level[1] = { bits[g] };
        ImgBltLevels(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, level, nullptr, format, nullptr, { w, h }, 1, 0,
                     nullptr);
        bufferedFlip->Flip((uint8_t*)buffer, { w, h }, w * 4);
        ImgBltLevels(level, nullptr, format, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, nullptr, { w, h }, 1, 0,
                     nullptr);
    }
    MemFree(buffer);
}
