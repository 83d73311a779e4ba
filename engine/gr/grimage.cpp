/*
 * Decodes image files held in memory into arrays of mip levels, encodes such arrays back into file
 * bytes, and copies, mips and resizes them between pixel formats. It does the argument checks,
 * size limits and level counts here and leaves the pixel work to the Img routines. The loads read
 * the header first, test its size against the module limits, and only then allocate and decode; a
 * refused load leaves the outputs in their cleared state. Filtering always runs in ARGB8888, so
 * images in other formats pass through temporary copies. No state is kept between calls: the
 * caller owns what a load or GrImageAlloc returns and gives it back with GrImageFree.
 */
#include "engine/gr/grimage.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

static bool IsPaletted(GrFormat format) { return (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0; }

// Each side halves per level but stops at 1, so a narrow image keeps a valid size to the end of
// its chain: 16x4 at level 3 is 2x0 after the shifts and becomes 2x1.
static Coord2u LevelDims(Coord2u dims, uint32_t level) {
    Coord2u d = { dims.x >> level, dims.y >> level };
    return { d.x ? d.x : 1, d.y ? d.y : 1 };
}

// Whether a decoded chain of these dims fits the module's limits in `format`.
static bool FitsLimits(GrFormat format, Coord2u dims) {
    // Sides are tested before the chain is sized, so the level and byte calculations see only
    // bounded, non-zero dimensions.
    if (!dims.x || !dims.y || dims.x > GR_IMAGE_MAX_DIM || dims.y > GR_IMAGE_MAX_DIM)
        return false;
    // Counts the whole chain down to the smallest level, even when the file holds fewer levels, in
    // 64 bits. The limit itself is already too large.
    uint64_t bytes = ImgCalcChainBytes(ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims,
                                       ImgCalcLevelCount(dims));
    return bytes < GR_IMAGE_MAX_BYTES;
}

// The format a paletted image becomes when its palette is not kept.
static GrFormat DepalettizedFormat(const uint32_t* palette) {
    // The top byte of an entry is its alpha. All 256 entries count, including ones no pixel uses,
    // so a single entry with alpha 0xFE is enough to choose ARGB8888 over RGB888.
    for (uint32_t i = 0; i < 256; ++i)
        if ((palette[i] >> 24) != 0xFF)
            return GR_FORMAT_ARGB8888;
    return GR_FORMAT_RGB888;
}

// Sets whichever of the three shape outputs the caller asked for.
static void SetShape(GrFormat* format, Coord2u* dims, uint32_t* levels, GrFormat f, Coord2u d, uint32_t n) {
    if (format)
        *format = f;
    if (dims)
        *dims = d;
    if (levels)
        *levels = n;
}

// Null outputs are skipped, which lets a caller ask for the shape alone. With a palette pointer
// the image stays paletted; without one, a paletted image is converted and the format reported is
// the converted one.
bool GrImageLoadFromMemory(uint32_t bytes, const void* data, uint8_t*** bits, uint32_t** palette, GrFormat* format,
                           Coord2u* dims, uint32_t* levels) {
    // A palette can't be asked for without the pixels, because it is handed out together with the
    // image it was allocated with.
    ASSERT(bits || !palette);
    if (!bits && palette)
        return false;
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    // Cleared before the first test that can fail, so every later false return leaves GR_FORMATS,
    // 0x0 and no levels rather than old values.
    SetShape(format, dims, levels, GR_FORMATS, { 0, 0 }, 0);
    if (!data || !bytes)
        return false;

    GrFormat fileFormat;
    Coord2u fileDims;
    uint32_t fileLevels;
    const ImgFileCodec* codec = ImgFileFindCodec((const uint8_t*)data, bytes, &fileFormat, &fileDims, &fileLevels);
    if (!codec)
        return false;
    // The widened size is tested even when the caller keeps the palette, so whether a file is
    // accepted does not depend on that argument.
    const bool paletted = IsPaletted(fileFormat);
    // A paletted image may widen to four bytes a pixel.
    if (!FitsLimits(fileFormat, fileDims) || (paletted && !FitsLimits(GR_FORMAT_ARGB8888, fileDims))) {
        LogMsg(LOG_WARNING, "Image refused: %s %ux%u is larger than the image limits", codec->name, fileDims.x,
               fileDims.y);
        return false;
    }

    GrFormat outFormat = fileFormat;
    uint32_t* filePalette = nullptr;
    uint8_t** image = nullptr;
    // The header gives the shape of most images without decoding. A paletted file is the
    // exception: the format it converts to depends on the alpha of its palette entries, so asking
    // for the format alone still decodes it.
    if (bits || (format && paletted)) {
        image = ImgMemAlloc(fileFormat, fileDims, 0, paletted ? &filePalette : nullptr);
        if (!image) {
            LogMsg(LOG_WARNING, "Image refused: no memory for %s %ux%u", codec->name, fileDims.x, fileDims.y);
            return false;
        }
        codec->read((const uint8_t*)data, bytes, fileFormat, fileDims, fileLevels, image, filePalette);

        if (paletted && !palette) {
            outFormat = DepalettizedFormat(filePalette);
            if (bits) {
                uint8_t** wide = ImgMemAlloc(outFormat, fileDims, 0, nullptr);
                if (!wide) {
                    MemFree(image);
                    LogMsg(LOG_WARNING, "Image refused: no memory for %s %ux%u", codec->name, fileDims.x,
                           fileDims.y);
                    return false;
                }
                // Must come before the free below, since it still reads both the indexed pixels
                // and the palette.
                ImgBltLevels(wide, nullptr, outFormat, nullptr, image, filePalette, fileFormat, nullptr, fileDims,
                             fileLevels, 0, nullptr);
                MemFree(image);
                image = wide;
                // The palette was allocated with the image just freed, so the pointer is dropped
                // along with it.
                filePalette = nullptr;
            }
        }
        // The decode served only to read the palette for the format; nothing of it is handed out.
        if (!bits) {
            MemFree(image);
            image = nullptr;
            filePalette = nullptr;
        }
    }

    if (bits)
        *bits = image;
    if (palette)
        *palette = filePalette;
    SetShape(format, dims, levels, outFormat, fileDims, fileLevels);
    return true;
}

// Takes only DDS data of the cube kind. Other data gives a plain false, while a cube with unequal
// sides or too many bytes is also logged. With null bits only the header is checked and the shape
// reported.
bool GrImageLoadCubeFromMemory(uint32_t bytes, const void* data, uint8_t**** bits, GrFormat* format, Coord2u* dims,
                               uint32_t* levels) {
    if (bits)
        *bits = nullptr;
    SetShape(format, dims, levels, GR_FORMATS, { 0, 0 }, 0);
    if (!data || !bytes)
        return false;

    GrFormat fileFormat;
    Coord2u fileDims;
    uint32_t fileLevels, kind;
    if (!ImgDdsCheckKind((const uint8_t*)data, bytes, &fileFormat, &fileDims, &fileLevels, &kind) ||
        kind != IMG_DDS_CUBE)
        return false;
    // Six chains of the faces' size.
    if (fileDims.x != fileDims.y || !FitsLimits(fileFormat, fileDims) ||
        ImgCalcChainBytes(ImgFmtGetBitCount(fileFormat), ImgFmtGetBlockDims(fileFormat), fileDims,
                          ImgCalcLevelCount(fileDims)) * IMG_CUBE_FACES >= GR_IMAGE_MAX_BYTES) {
        LogMsg(LOG_WARNING, "Cube image refused: %ux%u faces", fileDims.x, fileDims.y);
        return false;
    }
    if (bits) {
        uint8_t*** cube = ImgMemAllocCube(fileFormat, fileDims, fileLevels);
        if (!cube) {
            LogMsg(LOG_WARNING, "Cube image refused: no memory for %ux%u faces", fileDims.x, fileDims.y);
            return false;
        }
        ImgDdsReadCube((const uint8_t*)data, bytes, fileFormat, fileDims, fileLevels, cube);
        *bits = cube;
    }
    SetShape(format, dims, levels, fileFormat, fileDims, fileLevels);
    return true;
}

bool GrImageDecodeAtex(uint32_t bytes, const void* data, uint8_t*** bits, GrFormat* format, Coord2u* dims,
                       uint32_t* levels) {
    // Called with no data just to clear the outputs: it resets them and returns false at once.
    GrImageLoadFromMemory(0, nullptr, bits, nullptr, format, dims, levels);
    GrFormat fileFormat;
    Coord2u fileDims;
    uint32_t fileLevels;
    // The length test comes first so that the comparison has four bytes to read.
    if (!data || bytes <= 3 || memcmp(data, "ATEX", 4) != 0 ||
        !ImgAtexCheckHeader(data, bytes, &fileFormat, &fileDims, &fileLevels))
        return false;
    if (!FitsLimits(fileFormat, fileDims)) {
        LogMsg(LOG_WARNING, "Image refused: atex %ux%u is larger than the image limits", fileDims.x, fileDims.y);
        return false;
    }
    if (bits) {
        uint8_t** image = ImgMemAlloc(fileFormat, fileDims, 0, nullptr);
        if (!image)
            return false;
        ImgAtexDecode(data, bytes, fileFormat, fileDims, fileLevels, image, nullptr);
        *bits = image;
    }
    SetShape(format, dims, levels, fileFormat, fileDims, fileLevels);
    return true;
}

bool GrImageEncodeByName(const char* name, const uint8_t* const* bits, const uint32_t* palette, GrFormat format,
                         Coord2u dims, uint32_t levels, GrImageBytes* out) {
    // The image arguments go to the writer as they are; GrImageSaveToMemory is the entry that
    // checks them first.
    if (!ALWAYS(out))
        return false;
    // Emptied before the writer is looked up, so a name without a writer leaves no bytes from an
    // earlier save.
    out->SetCount(0);
    ImgFileWriteProc write = ImgFileFindWriter(name);
    if (!write)
        return false;
    return write(bits, palette, format, dims, levels, out);
}

// The checks shared by both saves; *levels is cut to the full chain.
static bool SaveChecks(const uint8_t* const* bits, const uint32_t* palette, GrFormat format, Coord2u dims,
                       uint32_t* levels) {
    if (!ALWAYS(format < GR_FORMATS) || !ALWAYS(bits))
        return false;
    ASSERT_TEXT(palette || !IsPaletted(format), "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    if (!palette && IsPaletted(format))
        return false;
    if (!dims.x || !dims.y)
        return false;
    uint32_t full = ImgCalcLevelCount(dims);
    // Zero asks for every level. A 16x16 image has 5, so 0 and 9 both become 5 while 3 stays 3.
    if (!*levels || *levels > full)
        *levels = full;
    return true;
}

// A refusal empties fileData too, so its old contents can't be taken for the new file.
bool GrImageSaveToMemory(GrImageBytes* fileData, const char* name, const uint8_t* const* bits,
                         const uint32_t* palette, GrFormat format, Coord2u dims, uint32_t levels) {
    if (!ALWAYS(fileData))
        return false;
    if (!SaveChecks(bits, palette, format, dims, &levels)) {
        fileData->SetCount(0);
        return false;
    }
    return GrImageEncodeByName(name, bits, palette, format, dims, levels, fileData);
}

uint8_t** GrImageAlloc(GrFormat format, Coord2u dims, uint32_t levels, uint32_t** palette) {
    if (!ALWAYS(format < GR_FORMATS))
        return nullptr;
    return ImgMemAlloc(format, dims, levels, palette);
}

// An 8x2 image gives 4 levels: 8x2, 4x1, 2x1 and 1x1. An empty image gives 0.
uint32_t GrImageCalcLevels(Coord2u dims) { return dims.x && dims.y ? ImgCalcLevelCount(dims) : 0; }

void GrImageFree(void* bits) { MemFree(bits); }

// Whether a palette is at hand for each paletted side (the assertions of both blits).
static bool PalettesPresent(const uint32_t* destPalette, GrFormat destFormat, const uint32_t* sourcePalette,
                            GrFormat sourceFormat) {
    // Formats are checked first because the palette tests classify them.
    if (!ALWAYS(destFormat < GR_FORMATS) || !ALWAYS(sourceFormat < GR_FORMATS))
        return false;
    ASSERT_TEXT(destPalette || !IsPaletted(destFormat), "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(sourcePalette || !IsPaletted(sourceFormat),
                "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    // Repeats the asserted conditions, so the blit is still refused where a failed assertion lets
    // the program go on.
    return (destPalette || !IsPaletted(destFormat)) && (sourcePalette || !IsPaletted(sourceFormat));
}

void GrImageBlt(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat,
                const uint32_t* destPitches, const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                GrFormat sourceFormat, Coord2u dims, uint32_t levels, uint32_t flags) {
    if (!PalettesPresent(destPalette, destFormat, sourcePalette, sourceFormat))
        return;
    ASSERT(dims.x && dims.y);
    if (!dims.x || !dims.y)
        return;
    // Zero levels, or more than the chain has, means the full chain: for 8x8, 0 and 9 both copy 4
    // levels and 2 copies 2.
    uint32_t full = ImgCalcLevelCount(dims);
    if (levels && levels < full)
        full = levels;
    ImgBltLevels(destBits, destPalette, destFormat, destPitches, sourceBits, sourcePalette, sourceFormat, nullptr,
                 dims, full, flags, nullptr);
}

// Copies a rectangle of one image to a position in another, on as many levels as both have. False
// means nothing was copied.
bool GrImageBltRect(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat, Coord2u destPos,
                    Coord2u destDims, const uint32_t* destPitches, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, GrFormat sourceFormat, const ImgBltRect& sourceRect,
                    Coord2u sourceDims, uint32_t levels, uint32_t flags) {
    if (!PalettesPresent(destPalette, destFormat, sourcePalette, sourceFormat))
        return false;
    // A compressed destination is written in whole 4x4 blocks, so positions, sizes and rectangle
    // edges must be multiples of 4. With the zero test further down, this also refuses images
    // under 4 pixels a side for such formats.
    const Coord2u destBlock = (ImgFmtClassify(destFormat) & IMG_FMT_COMPRESSED) ? Coord2u{ 4, 4 } : Coord2u{ 1, 1 };
    ASSERT(!((destPos.x | destDims.x) & (destBlock.x - 1)));
    ASSERT(!((destPos.y | destDims.y) & (destBlock.y - 1)));
    ASSERT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)));
    ASSERT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)));
    ASSERT(MathIsPow2(destDims.x));
    ASSERT(MathIsPow2(destDims.y));
    ASSERT(MathIsPow2(sourceDims.x));
    ASSERT(MathIsPow2(sourceDims.y));
    ASSERT(sourceRect.x0 <= sourceRect.x1);
    ASSERT(sourceRect.y0 <= sourceRect.y1);
    // Block sides are powers of two, so side - 1 masks the remainder, and OR-ing the values tests
    // them together. With mask 3, position 4 and width 64 give 68 and pass; position 6 gives 70,
    // which leaves 2 and fails.
    const uint32_t maskX = destBlock.x - 1, maskY = destBlock.y - 1;
    if (((destPos.x | destDims.x) & maskX) || ((destPos.y | destDims.y) & maskY) ||
        ((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & maskX) ||
        ((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & maskY) || !MathIsPow2(destDims.x) ||
        !MathIsPow2(destDims.y) || !MathIsPow2(sourceDims.x) || !MathIsPow2(sourceDims.y) ||
        sourceRect.x0 > sourceRect.x1 || sourceRect.y0 > sourceRect.y1)
        return false;
    // MathIsPow2 takes 0; an empty image has nothing to give or take.
    if (!destDims.x || !destDims.y || !sourceDims.x || !sourceDims.y)
        return false;
    // Wholly outside either image, or empty once cut at the edges.
    if (destPos.x >= destDims.x || destPos.y >= destDims.y || sourceRect.x0 >= sourceDims.x ||
        sourceRect.y0 >= sourceDims.y || sourceRect.x0 == sourceRect.x1 || sourceRect.y0 == sourceRect.y1)
        return false;

    // Each level copied needs a counterpart on both sides, so the shorter chain decides. A 64x64
    // destination has 7 levels and a 16x16 source 5: levels 0 copies 5, levels 3 copies 3.
    uint32_t chain = ImgCalcLevelCount(destDims);
    uint32_t sourceChain = ImgCalcLevelCount(sourceDims);
    if (sourceChain < chain)
        chain = sourceChain;
    if (levels && levels < chain)
        chain = levels;
    ImgBlt(destBits, destPalette, destFormat, destPos, destDims, destPitches, sourceBits, sourcePalette,
           sourceFormat, sourceRect, sourceDims, nullptr, chain, flags, nullptr);
    return true;
}

// Fills levels levelsProvided up to levelsWanted - 1 from the ones above them; 0 wanted means the
// full chain. At least one level must be provided, as the first new one is scaled from it.
void GrImageBuildMips(uint8_t* const* bits, const uint32_t* palette, GrFormat format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsWanted, float sharpness) {
    if (!ALWAYS(format < GR_FORMATS) || !ALWAYS(levelsProvided))
        return;
    ASSERT(bits);
    ASSERT(dims.x && dims.y);
    if (!bits || !dims.x || !dims.y)
        return;
    ASSERT_TEXT(palette || !IsPaletted(format), "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
    if (!palette && IsPaletted(format))
        return;
    const uint32_t full = ImgCalcLevelCount(dims);
    if (!levelsWanted || levelsWanted > full)
        levelsWanted = full;
    // After this the count of new levels, levelsWanted - levelsProvided, is above zero and can't
    // wrap.
    if (levelsProvided >= levelsWanted)
        return;
    // Every level pointer, provided or new, is checked before anything is written, so a missing
    // one leaves the image unchanged.
    for (uint32_t n = 0; n < levelsWanted; ++n) {
        if (!ALWAYS_TEXT(bits[n], "bits[level]"))
            return;
    }

    // An ARGB8888 image is scaled directly in the caller's levels; other formats work in a
    // temporary chain.
    uint8_t* const* work = bits;
    uint8_t** own = nullptr;
    if (format != GR_FORMAT_ARGB8888) {
        own = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levelsWanted, nullptr);
        if (!own) {
            LogMsg(LOG_WARNING, "No memory to build the mip levels of a %ux%u image", dims.x, dims.y);
            return;
        }
        ImgBltLevels(own, nullptr, GR_FORMAT_ARGB8888, nullptr, bits, palette, format, nullptr, dims,
                     levelsProvided, 0, nullptr);
        work = own;
    }
    // Must run upwards, since each level reads the one just made. With 2 levels of a 16x4 image
    // provided, level 2 (4x1) comes from level 1 (8x2), then level 3 (2x1) from level 2.
    for (uint32_t n = levelsProvided; n < levelsWanted; ++n)
        ImgScale((uint32_t*)work[n], LevelDims(dims, n), (const uint32_t*)work[n - 1], LevelDims(dims, n - 1),
                 sharpness);
    // Provided levels are not written back, so they take no loss from the trip through ARGB8888.
    // The first new level acts as the base of this copy, hence its own dimensions and the reduced
    // level count.
    if (own) {
        // Only the new levels go back; level arrays of a chain start anywhere.
        ImgBltLevels(bits + levelsProvided, palette, format, nullptr, own + levelsProvided, nullptr,
                     GR_FORMAT_ARGB8888, nullptr, LevelDims(dims, levelsProvided), levelsWanted - levelsProvided, 0,
                     nullptr);
        MemFree(own);
    }
}

// Scales the top level only. Either side that is not ARGB8888 gets a temporary copy; if one can't
// be allocated the call returns with the destination untouched.
void GrImageResize(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat, Coord2u destDims,
                   const uint8_t* const* sourceBits, const uint32_t* sourcePalette, GrFormat sourceFormat,
                   Coord2u sourceDims, float sharpness) {
    ASSERT(destFormat < GR_FORMATS);
    ASSERT(destDims.x);
    ASSERT(destDims.y);
    ASSERT(sourceFormat < GR_FORMATS);
    ASSERT(sourceDims.x);
    ASSERT(sourceDims.y);
    if (destFormat >= GR_FORMATS || !destDims.x || !destDims.y || sourceFormat >= GR_FORMATS || !sourceDims.x ||
        !sourceDims.y)
        return;
    if (!PalettesPresent(destPalette, destFormat, sourcePalette, sourceFormat))
        return;

    const uint8_t* const* source = sourceBits;
    uint8_t** sourceArgb = nullptr;
    if (sourceFormat != GR_FORMAT_ARGB8888) {
        sourceArgb = ImgMemAlloc(GR_FORMAT_ARGB8888, sourceDims, 1, nullptr);
        if (!sourceArgb)
            return;
        ImgBltLevels(sourceArgb, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, sourcePalette, sourceFormat,
                     nullptr, sourceDims, 1, 0, nullptr);
        source = sourceArgb;
    }
    uint8_t* const* dest = destBits;
    uint8_t** destArgb = nullptr;
    if (destFormat != GR_FORMAT_ARGB8888) {
        destArgb = ImgMemAlloc(GR_FORMAT_ARGB8888, destDims, 1, nullptr);
        if (!destArgb) {
            MemFree(sourceArgb);
            return;
        }
        dest = destArgb;
    }
    // Writes straight into the caller's destination when that is ARGB8888; otherwise the result is
    // converted from the temporary copy next.
    ImgScale((uint32_t*)dest[0], destDims, (const uint32_t*)source[0], sourceDims, sharpness);
    if (destArgb)
        ImgBltLevels(destBits, destPalette, destFormat, nullptr, destArgb, nullptr, GR_FORMAT_ARGB8888, nullptr,
                     destDims, 1, 0, nullptr);
    MemFree(destArgb);
    MemFree(sourceArgb);
}
