/*
 * Picks the blitters for a format pair and runs them over the levels of a mip chain. ImgBltLevels
 * checks formats and palettes, fills in missing pitches, asks ImgBltFindBlitters for one pass or
 * two, then converts level by level while halving the size. The two-pass route shares one ARGB
 * 8888 buffer between all levels, and a paletted destination shares one inverse palette. Two
 * separate tests at the end recognise interpolated-alpha halves that are wholly opaque or wholly
 * transparent.
 */
#include "engine/gr/img/imgblt.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/img/imgbltlocal.h"
#include "engine/gr/img/imgpal.h"

// Different triples can share a key: destination 8 from source 0 and destination 0 from source 1
// both give 64. The triple is therefore passed along with it.
const CImgBlitter* ImgBltFind(GrFormat dest, GrFormat source, uint32_t flags) {
    return static_cast<const CImgBlitter*>(
        CImgBlitter::FindEntry(CImgBlitter::Key(dest, source, flags), { dest, source, flags }));
}

bool ImgBltFindBlitters(GrFormat dest, GrFormat source, uint32_t flags, bool samePalette,
                        const CImgBlitter** passOne, const CImgBlitter** passTwo) {
    *passOne = nullptr;
    *passTwo = nullptr;
    // Equal formats with different palettes cannot use the direct blitter, because the same index
    // would mean another colour; they go through ARGB 8888. There the first pass gets no flags, so
    // blending and preserving happen once, against the real destination.
    if (dest != source || (flags & GR_BLT_BLEND) || samePalette) {
        if (const CImgBlitter* direct = ImgBltFind(dest, source, flags)) {
            *passOne = direct;
            return true;
        }
    }
    *passOne = ImgBltFind(GR_FORMAT_ARGB8888, source, 0);
    *passTwo = ImgBltFind(dest, GR_FORMAT_ARGB8888, flags);
    ASSERT(*passOne);
    ASSERT(*passTwo);
    if (*passOne && *passTwo)
        return true;
    *passOne = nullptr;
    *passTwo = nullptr;
    return false;
}

static uint32_t ImgBltRoundUp(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    // The 64-bit sum keeps a width near the 32-bit limit from wrapping before the mask is applied.
    // The mask needs a power of two: 5 rounded to 4 gives 8 & ~3 = 8.
    return (uint32_t)(((uint64_t)value + multiple - 1) & ~(uint64_t)(multiple - 1));
}

void ImgBltCalcLevelPitches(GrFormat format, uint32_t width, unsigned levelCount, uint32_t* pitches) {
    ASSERT(format < GR_FORMATS);
    ASSERT(levelCount < MAX_LEVEL_COUNT);
    if (format >= GR_FORMATS)
        return;
    Coord2u block = ImgFmtGetBlockDims(format);
    uint64_t bpp = ImgFmtGetBitCount(format);
    uint32_t w = width;
    for (unsigned i = 0; i < levelCount && i < MAX_LEVEL_COUNT; ++i) {
        // Bytes in one row of blocks: width 10 in 4x4 blocks at 4 bits a pixel gives 12 * 4 * 4 /
        // 8 = 24, three blocks of 8 bytes.
        pitches[i] = (uint32_t)((uint64_t)ImgBltRoundUp(w, block.x) * block.y * bpp / 8);
        w = w >> 1 ? w >> 1 : 1;
    }
}

// The result may point into `own`, so that array must live as long as the pitches are used.
const uint32_t* ImgBltLevelPitches(const uint32_t* given, uint32_t* own, GrFormat format, uint32_t width,
                                   unsigned levelCount) {
    if (given)
        return given;
    ImgBltCalcLevelPitches(format, width, levelCount, own);
    return own;
}

void ImgBltLevels(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat,
                  const uint32_t* destPitches, const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                  GrFormat sourceFormat, const uint32_t* sourcePitches, Coord2u dims, unsigned levels,
                  uint32_t bltFlags, unsigned* passCount) {
    // Cleared first so that every early return reports 0.
    if (passCount)
        *passCount = 0;
    if (!ALWAYS(destFormat < GR_FORMATS) || !ALWAYS(sourceFormat < GR_FORMATS))
        return;
    if (ImgFmtClassify(destFormat) & IMG_FMT_PALETTED) {
        if (!ALWAYS(destPalette))
            return;
    } else {
        // Stray palettes of non-paletted formats are nulled, so the pointer compare below finds
        // them equal.
        destPalette = nullptr;
    }
    if (ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED) {
        if (!ALWAYS(sourcePalette))
            return;
    } else {
        sourcePalette = nullptr;
    }
    if (!ALWAYS(levels < MAX_LEVEL_COUNT))
        return;

    uint32_t destPitchArray[MAX_LEVEL_COUNT], sourcePitchArray[MAX_LEVEL_COUNT];
    destPitches = ImgBltLevelPitches(destPitches, destPitchArray, destFormat, dims.x, levels);
    sourcePitches = ImgBltLevelPitches(sourcePitches, sourcePitchArray, sourceFormat, dims.x, levels);

    const CImgBlitter* passOne;
    const CImgBlitter* passTwo;
    if (!ImgBltFindBlitters(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo))
        return;
    // Halving stops at 1 x 1, so an empty level 0 has no levels at all.
    if (!dims.x || !dims.y)
        levels = 0;

    // One buffer at level-0 size serves every level of the two-pass route.
    uint32_t* buffer = nullptr;
    if (passTwo && levels) {
        // Later levels are no larger, and each packs its rows at its own width times 4.
        uint64_t bytes = (uint64_t)dims.x * dims.y * 4;
        buffer = bytes <= SIZE_MAX ? (uint32_t*)MEM_ALLOC((size_t)bytes, MEM_FLAG_MAY_FAIL) : nullptr;
        if (!buffer) {
            LogMsg(LOG_FAILURE, L"Image conversion %s to %s: no memory for %ux%u pixels",
                   ImgFmtGetName(sourceFormat), ImgFmtGetName(destFormat), dims.x, dims.y);
            return;
        }
    }
    // Built after the last early return, so the frees at the end cover it.
    uint8_t* inverse = destPalette && levels ? ImgPalBuildInverse(destPalette) : nullptr;

    Coord2u size = dims;
    unsigned level = 0;
    for (; level < levels; ++level) {
        // A missing level ends the chain but still reaches the frees. Levels already converted
        // stay written, and *passCount remains 0.
        if (!ALWAYS(destBits[level]) || !ALWAYS(sourceBits[level]))
            break;
        if (!passTwo) {
            passOne->Blt(destBits[level], destPalette, inverse, destPitches[level], sourceBits[level], sourcePalette,
                         sourcePitches[level], &size);
        } else {
            passOne->Blt((uint8_t*)buffer, nullptr, nullptr, size.x * 4, sourceBits[level], sourcePalette,
                         sourcePitches[level], &size);
            passTwo->Blt(destBits[level], destPalette, inverse, destPitches[level], (const uint8_t*)buffer, nullptr,
                         size.x * 4, &size);
        }
        size.x = size.x >> 1 ? size.x >> 1 : 1;
        size.y = size.y >> 1 ? size.y >> 1 : 1;
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    // An empty image also gets here with level equal to levels, and reports the passes of its
    // route.
    if (passCount && level == levels)
        *passCount = passTwo ? 2 : 1;
    MemFree(buffer);
}

// ---------------------------------------------------------------------------
// Whole interpolated-alpha halves

static uint64_t ImgBltAlphaIndices(const uint8_t* half) { return ImgLoad64(half) >> 16; }

bool ImgBltAlphaHalfOpaque(const uint8_t* half) {
    uint64_t indices = ImgBltAlphaIndices(half);
    // Either every pixel uses a first endpoint of 255, or every index is 7, which means 255 when
    // the first endpoint is not the larger. False does not prove translucency: two endpoints of
    // 255 with mixed indices also fail.
    return (half[0] == 255 && !indices) || (half[1] >= half[0] && indices == 0xFFFFFFFFFFFFull);
}

bool ImgBltAlphaHalfTransparent(const uint8_t* half) {
    uint64_t indices = ImgBltAlphaIndices(half);
    // 0x249249249249 is index 1 sixteen times. Index 6, which can also decode to 0, is not
    // recognised.
    return (half[1] == 0 && indices == 0x249249249249ull) || (half[0] == 0 && !indices);
}
