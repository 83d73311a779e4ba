/*
 * Copies a rectangle from one mip chain to another, with a blitter for the whole blocks and the
 * mip shrinker for whatever they leave. ImgBlt checks and clips the request, sets up one BltAxis
 * for x and one for y, and walks down the levels. At a level it blits the whole-block area and
 * then has ImgBltRefillRect rebuild the border strips from the destination level above. Once
 * alignment is lost, the remaining levels are rebuilt whole in the same way. Levels must therefore
 * be finished in ascending order, and both axes must stand at the level being worked on.
 */
#include "engine/gr/img/imgbltrect.h"

#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgpal.h"
#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/math.h"

// Positions are exact: each level halves them, so a fixed point with more
// fraction bits than there are levels never rounds.
static constexpr unsigned FRAC = 16;
static constexpr int64_t ONE = (int64_t)1 << FRAC;

namespace {

// One axis of the blit, in blocks of each image's own format.
struct BltAxis {
    // Starts, ends and areas below count blocks, not pixels, so a position has to be multiplied by
    // the block size before the two images can be compared.
    uint32_t destBlock, sourceBlock;  // block size in pixels (1 or 4)
    int64_t  destStart, sourceStart;  // exact, FRAC fraction bits
    // The two ends are equal at level 0 and part on the first odd halving: an end of 5 becomes 2
    // and 3, and block 2 is then only partly covered.
    uint32_t destEndDown, destEndUp;  // the destination end rounded down and up
    uint32_t areaDest, areaSource;    // this level's whole-block starts

    int64_t Floor(int64_t v) const { return v >> FRAC; }
    int64_t Ceil(int64_t v) const { return (v + ONE - 1) >> FRAC; }

    // The start of the whole-block area: both starts rounded up, the one with
    // the finer blocks moved on so that both name the same pixel.
    void FindAreaStart() {
        int64_t destUp = Ceil(destStart), sourceUp = Ceil(sourceStart);
        // How far each start moved when it was rounded up, in blocks of its own image.
        int64_t dd = (destUp << FRAC) - destStart, ds = (sourceUp << FRAC) - sourceStart;
        // With 4-pixel destination blocks, 1-pixel source blocks and both starts at pixel 6,
        // destStart is 1.5 and rounds up to 2. The source start 6 is already whole, so it moves on
        // by 0.5 * 4 - 0 = 2 to pixel 8, where destination block 2 begins.
        if (sourceBlock < destBlock)
            sourceUp = ((sourceUp << FRAC) + dd * (destBlock / sourceBlock) - ds) >> FRAC;
        else if (destBlock < sourceBlock)
            destUp = ((destUp << FRAC) + ds * (sourceBlock / destBlock) - dd) >> FRAC;
        areaDest = (uint32_t)destUp;
        areaSource = (uint32_t)sourceUp;
    }

    // Steps the axis to the next level. The area starts are not touched, so FindAreaStart has to
    // run again before they are used.
    void Halve() {
        destStart >>= 1;
        sourceStart >>= 1;
        destEndDown >>= 1;
        destEndUp = (destEndUp + 1) >> 1;
    }

    // Whether the next level still has whole destination blocks and source
    // and destination still line up on a pixel (on a block when both have
    // blocks).
    bool StillAligned() const {
        // The end rounded down has reached the block that holds the start, so no block can be
        // covered whole.
        if (destEndDown <= Floor(destStart))
            return false;
        int64_t unit = destBlock > 1 && sourceBlock > 1 ? 4 : 1;
        // The distance between the starts in pixels, still with FRAC fraction bits. It halves with
        // the level: destination 4 and source 2 in 1-pixel blocks differ by 2, then 1, then 0.5,
        // which fails. A distance that is no multiple of the unit stays so when halved, so
        // alignment never comes back further down.
        int64_t diff = destStart * destBlock - sourceStart * sourceBlock;
        return !(diff % (unit << FRAC));
    }
};

}  // namespace

void ImgBltRefillRect(uint8_t* const* destBits, GrFormat destFormat, Coord2u destDims, const uint32_t* destPitches,
                      Coord2u destBlockDims, uint32_t destBlockBytes, const ImgBltRect& rect, uint32_t level) {
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    // Level 0 has no level above to shrink from, and an empty rectangle is refused, so callers
    // filter both out beforehand.
    if (!ALWAYS(rect.x1 > rect.x0) || !ALWAYS(rect.y1 > rect.y0) || !ALWAYS(level) || level >= MAX_LEVEL_COUNT)
        return;
    // A block at (x, y) of this level covers the blocks from (2x, 2y) of the level above, so the
    // offset there is doubled and uses that level's own pitch.
    uint8_t* previous =
        destBits[level - 1] + 2 * ((size_t)rect.x0 * destBlockBytes + (size_t)rect.y0 * destPitches[level - 1]);
    uint8_t* current = destBits[level] + (size_t)rect.x0 * destBlockBytes + (size_t)rect.y0 * destPitches[level];
    uint32_t levelX = destDims.x >> (level - 1), levelY = destDims.y >> (level - 1);
    Coord2u size = { (rect.x1 - rect.x0) * 2 * destBlockDims.x, (rect.y1 - rect.y0) * 2 * destBlockDims.y };
    // Doubling can overshoot a small level: one 4-pixel block asks for 8 pixels above, but if that
    // level is only 4 wide the size is cut to 4. The size never drops below 1.
    size.x = size.x > levelX ? (levelX ? levelX : 1) : size.x;
    size.y = size.y > levelY ? (levelY ? levelY : 1) : size.y;
    uint8_t* const levelsOfRect[2] = { previous, current };
    ImgMipGenerate(levelsOfRect, destFormat, size, destPitches + level - 1, 1, 2);
}

void ImgBlt(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat, Coord2u destPos,
            Coord2u destDims, const uint32_t* destPitches, const uint8_t* const* sourceBits,
            const uint32_t* sourcePalette, GrFormat sourceFormat, const ImgBltRect& sourceRect, Coord2u sourceDims,
            const uint32_t* sourcePitches, uint32_t levels, uint32_t bltFlags, unsigned* passCount) {
    // Cleared first, so a call that returns early reports 0 passes.
    if (passCount)
        *passCount = 0;
    bool destPaletted = ImgFmtClassify(destFormat) & IMG_FMT_PALETTED;
    bool sourcePaletted = ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED;
    if (destPaletted)
        ASSERT(destPalette);
    else
        destPalette = nullptr;
    if (sourcePaletted)
        ASSERT(sourcePalette);
    else
        sourcePalette = nullptr;
    if ((destPaletted && !destPalette) || (sourcePaletted && !sourcePalette))
        return;

    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(destPos.x <= destDims.x);
    ASSERT(destPos.y <= destDims.y);
    ASSERT(sourceRect.x0 <= sourceDims.x);
    ASSERT(sourceRect.y0 <= sourceDims.y);
    ASSERT(sourceRect.x1 >= sourceRect.x0);
    ASSERT(sourceRect.y1 >= sourceRect.y0);
    if (!MathIsPow2(destDims.x) || !MathIsPow2(destDims.y) || !MathIsPow2(sourceDims.x) ||
        !MathIsPow2(sourceDims.y) || destPos.x > destDims.x || destPos.y > destDims.y ||
        sourceRect.x0 > sourceDims.x || sourceRect.y0 > sourceDims.y || sourceRect.x1 < sourceRect.x0 ||
        sourceRect.y1 < sourceRect.y0)
        return;

    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || !(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_RGB) || (ImgFmtClassify(destFormat) & IMG_FMT_COLOR));
    ASSERT(!(bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) || (ImgFmtClassify(destFormat) & IMG_FMT_ALPHA));
    if (((bltFlags & GR_BLT_PRESERVE_DEST_RGB) && (bltFlags & GR_BLT_PRESERVE_DEST_ALPHA)) ||
        ((bltFlags & GR_BLT_PRESERVE_DEST_RGB) && !(ImgFmtClassify(destFormat) & IMG_FMT_COLOR)) ||
        ((bltFlags & GR_BLT_PRESERVE_DEST_ALPHA) && !(ImgFmtClassify(destFormat) & IMG_FMT_ALPHA)))
        return;

    Coord2u destBlock = ImgFmtGetBlockDims(destFormat), sourceBlock = ImgFmtGetBlockDims(sourceFormat);
    uint32_t destBlockMaskX = destBlock.x - 1, destBlockMaskY = destBlock.y - 1;
    uint32_t sourceBlockMaskX = sourceBlock.x - 1, sourceBlockMaskY = sourceBlock.y - 1;
    ASSERT(!(destDims.x & destBlockMaskX));
    ASSERT(!(destDims.y & destBlockMaskY));
    ASSERT(!(sourceDims.x & sourceBlockMaskX));
    ASSERT(!(sourceDims.y & sourceBlockMaskY));
    // Level 0 must consist of whole blocks, so a 2x2 image in a format with 4x4 blocks is refused.
    if ((destDims.x & destBlockMaskX) || (destDims.y & destBlockMaskY) || (sourceDims.x & sourceBlockMaskX) ||
        (sourceDims.y & sourceBlockMaskY))
        return;

    // Clipped to the room left in the destination; a rectangle reaching past
    // the source's own edge is cut there too rather than read beyond it.
    uint32_t width = sourceRect.x1 - sourceRect.x0, height = sourceRect.y1 - sourceRect.y0;
    // The subtractions cannot wrap, because the positions were checked against the dims above.
    width = width < destDims.x - destPos.x ? width : destDims.x - destPos.x;
    height = height < destDims.y - destPos.y ? height : destDims.y - destPos.y;
    width = width < sourceDims.x - sourceRect.x0 ? width : sourceDims.x - sourceRect.x0;
    height = height < sourceDims.y - sourceRect.y0 ? height : sourceDims.y - sourceRect.y0;
    ImgBltRect destRect = { destPos.x, destPos.y, destPos.x + width, destPos.y + height };

    ASSERT(levels);
    ASSERT(!(destRect.x0 & destBlockMaskX));
    ASSERT(!(destRect.y0 & destBlockMaskY));
    ASSERT(!(destRect.x1 & destBlockMaskX));
    ASSERT(!(destRect.y1 & destBlockMaskY));
    ASSERT(!(sourceRect.x0 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y0 & sourceBlockMaskY));
    ASSERT(!(sourceRect.x1 & sourceBlockMaskX));
    ASSERT(!(sourceRect.y1 & sourceBlockMaskY));
    // The destination's end is tested after clipping, the source's as the caller gave it. A
    // 6-pixel width into 4-pixel blocks is refused rather than rounded.
    if (!levels || ((destRect.x0 | destRect.x1) & destBlockMaskX) || ((destRect.y0 | destRect.y1) & destBlockMaskY) ||
        ((sourceRect.x0 | sourceRect.x1) & sourceBlockMaskX) || ((sourceRect.y0 | sourceRect.y1) & sourceBlockMaskY))
        return;

    const CImgBlitter* passOne = nullptr;
    const CImgBlitter* passTwo = nullptr;
    // Palettes of unpaletted formats were set to null above, so this comparison is also true when
    // neither side has a palette. Two palettes count as the same only when the pointers are equal,
    // whatever their contents.
    if (!ImgBltFindBlitters(destFormat, sourceFormat, bltFlags, destPalette == sourcePalette, &passOne, &passTwo))
        return;
    if (!ALWAYS(levels < MAX_LEVEL_COUNT))
        return;
    uint32_t* buffer = nullptr;
    // Two passes meet in a buffer of 4 bytes per pixel. It is sized for level 0 and reused further
    // down, where the area only gets smaller. An empty rectangle needs none, since the loop stops
    // before blitting.
    if (passTwo && width && height) {
        buffer = (uint32_t*)MEM_ALLOC((size_t)width * height * 4, MEM_FLAG_MAY_FAIL);
        if (!buffer)
            return;
    }
    uint32_t destPitchArray[IMG_MAX_LEVELS], sourcePitchArray[IMG_MAX_LEVELS];
    destPitches = ImgBltLevelPitches(destPitches, destPitchArray, destFormat, destDims.x, levels);
    sourcePitches = ImgBltLevelPitches(sourcePitches, sourcePitchArray, sourceFormat, sourceDims.x, levels);
    // Built once for all levels. There is no return from here on: the loops leave by break, so the
    // frees at the end are reached.
    uint8_t* inverse = destPalette ? ImgPalBuildInverse(destPalette) : nullptr;

    // Bytes per block, which is the horizontal step in a level: 4 bits per pixel in 4x4 blocks
    // gives 8.
    uint32_t destBlockBytes = ImgFmtGetBitCount(destFormat) * destBlock.x * destBlock.y / 8;
    uint32_t sourceBlockBytes = ImgFmtGetBitCount(sourceFormat) * sourceBlock.x * sourceBlock.y / 8;
    unsigned dsx = MathHighBitPos(destBlock.x), dsy = MathHighBitPos(destBlock.y);
    unsigned ssx = MathHighBitPos(sourceBlock.x), ssy = MathHighBitPos(sourceBlock.y);
    BltAxis ax = { destBlock.x, sourceBlock.x, (int64_t)(destRect.x0 >> dsx) << FRAC,
                   (int64_t)(sourceRect.x0 >> ssx) << FRAC, destRect.x1 >> dsx, destRect.x1 >> dsx, 0, 0 };
    BltAxis ay = { destBlock.y, sourceBlock.y, (int64_t)(destRect.y0 >> dsy) << FRAC,
                   (int64_t)(sourceRect.y0 >> ssy) << FRAC, destRect.y1 >> dsy, destRect.y1 >> dsy, 0, 0 };

    uint32_t level = 0;
    bool done = false;
    for (;;) {
        ax.FindAreaStart();
        ay.FindAreaStart();
        // Also met below level 0: destination pixels 1 to 2 become 0.5 to 1 at level 1, where the
        // start rounds up to the end. With done still false, the loop after this one rebuilds that
        // level whole.
        if (ax.destEndDown <= ax.areaDest || ay.destEndDown <= ay.areaDest) {
            ASSERT(level);  // nothing at all to blit
            done = !level;
            break;
        }
        // A missing level ends the work altogether, the rebuilding included.
        if (!ALWAYS(destBits[level]) || !ALWAYS(sourceBits[level])) {
            done = true;
            break;
        }
        uint8_t* dest = destBits[level] + (size_t)ax.areaDest * destBlockBytes + (size_t)ay.areaDest * destPitches[level];
        const uint8_t* source = sourceBits[level] + (size_t)ax.areaSource * sourceBlockBytes +
                                (size_t)ay.areaSource * sourcePitches[level];
        // The blitters take the size in pixels, while the axes count blocks.
        Coord2u area = { (ax.destEndDown - ax.areaDest) * destBlock.x, (ay.destEndDown - ay.areaDest) * destBlock.y };
        if (!passTwo) {
            passOne->Blt(dest, destPalette, inverse, destPitches[level], source, sourcePalette, sourcePitches[level],
                         &area);
        } else {
            // The buffer holds rows of exactly area.x pixels and has no palette, so the source
            // palette belongs to the first pass, and the destination palette and its inverse to
            // the second.
            passOne->Blt((uint8_t*)buffer, nullptr, nullptr, area.x * 4, source, sourcePalette, sourcePitches[level],
                         &area);
            passTwo->Blt(dest, destPalette, inverse, destPitches[level], (const uint8_t*)buffer, nullptr, area.x * 4,
                         &area);
        }

        // The border of this level's rectangle that no whole block covered.
        uint32_t x0 = (uint32_t)ax.Floor(ax.destStart), y0 = (uint32_t)ay.Floor(ay.destStart);
        // Top and bottom strips span the full width with the corners, left and right only the rows
        // between, so no block is rebuilt twice. At level 0 the ends are exact and all four are
        // empty, which ImgBltRefillRect relies on.
        const ImgBltRect strips[4] = {
            { x0, y0, ax.destEndUp, ay.areaDest },
            { x0, ay.destEndDown, ax.destEndUp, ay.destEndUp },
            { x0, ay.areaDest, ax.areaDest, ay.destEndDown },
            { ax.destEndDown, ay.areaDest, ax.destEndUp, ay.destEndDown },
        };
        for (const ImgBltRect& strip : strips)
            if (strip.x1 > strip.x0 && strip.y1 > strip.y0)
                ImgBltRefillRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, strip, level);

        if (++level == levels) {
            done = true;
            break;
        }
        // Halving comes before the alignment test, so whichever way the loop breaks, the axes
        // already describe `level`, the first one left to rebuild.
        ax.Halve();
        ay.Halve();
        if (!ax.StillAligned() || !ay.StillAligned())
            break;
    }
    // The levels below lost alignment: rebuilt whole from the level above.
    for (; !done && level < levels; ++level) {
        // Rounded outward to take in partly covered blocks. A start below its end stays below it
        // this way, so the rectangle keeps at least one block per axis.
        ImgBltRect rect = { (uint32_t)ax.Floor(ax.destStart), (uint32_t)ay.Floor(ay.destStart), ax.destEndUp,
                            ay.destEndUp };
        ImgBltRefillRect(destBits, destFormat, destDims, destPitches, destBlock, destBlockBytes, rect, level);
        ax.Halve();
        ay.Halve();
    }

    if (inverse)
        ImgPalFreeInverse(inverse);
    if (passCount)
        *passCount = passTwo ? 2 : 1;
    MemFree(buffer);
}
