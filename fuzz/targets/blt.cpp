// Blits between random formats, sizes, flags and rectangles.  The input is
// an 11-byte header then pixel data:
//   0 destination format, 1 source format, 2 flags (each modulo its range),
//   3 width - 1, 4 height - 1 (images up to 32 x 32: every block and
//        row case at a fraction of the bytes),
//   5, 6 rectangle x, y; 7, 8 rectangle width, height (clipped to the image,
//        x and y rounded down to a block where a side has blocks),
//   9 extra bytes a row (0, 4, 8 or 12: levels start 4-byte aligned, as in
//     the image memory block), 10 levels (1 to 6, held to the full chain).
// The rest fills the source image and both palettes (repeated when short);
// past its first 16 entries a palette's alpha is below 128, so the inverse
// palette a paletted destination builds at each blit, which chooses among
// the entries of alpha 128 or more only, takes a fraction of its time for
// 256 such entries.
// Every image and level is a heap block of exactly its size, so the
// sanitizer sees any read or write outside either image.  Requests no
// registered blitter can serve are skipped (they are assertions by design).
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgpal.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Image {
    uint8_t* bits[MAX_LEVEL_COUNT] = {};
    uint32_t pitch[MAX_LEVEL_COUNT] = {};
    unsigned levels = 0;

    ~Image() {
        for (unsigned i = 0; i < levels; ++i)
            free(bits[i]);
    }
};

bool IsBlock(GrFormat f) { return ImgFmtClassify(f) & IMG_FMT_COMPRESSED; }
uint32_t Rows(GrFormat f, uint32_t height) { return IsBlock(f) ? (height + 3) / 4 : height; }

// Levels of `dims` with `pad` bytes after each row, filled from data.
void Build(Image* image, GrFormat format, Coord2u dims, unsigned levels, uint32_t pad, const uint8_t* data,
           size_t size, size_t* at) {
    uint32_t packed[MAX_LEVEL_COUNT];
    ImgBltCalcLevelPitches(format, dims.x, levels, packed);
    for (unsigned i = 0; i < levels; ++i) {
        image->pitch[i] = packed[i] + pad;
        size_t bytes = (size_t)image->pitch[i] * Rows(format, dims.y);
        image->bits[i] = (uint8_t*)malloc(bytes ? bytes : 1);
        for (size_t b = 0; b < bytes; ++b, ++*at)
            image->bits[i][b] = size ? data[*at % size] : (uint8_t)b;
        dims.x = dims.x > 1 ? dims.x >> 1 : 1;
        dims.y = dims.y > 1 ? dims.y >> 1 : 1;
        image->levels = i + 1;
    }
}

bool Servable(GrFormat dest, GrFormat source, uint32_t flags, bool samePalette) {
    if ((dest != source || (flags & GR_BLT_BLEND) || samePalette) && ImgBltFind(dest, source, flags))
        return true;
    return ImgBltFind(GR_FORMAT_ARGB8888, source, 0) && ImgBltFind(dest, GR_FORMAT_ARGB8888, flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 11)
        return 0;
    GrFormat dest = (GrFormat)(data[0] % GR_FORMATS);
    GrFormat source = (GrFormat)(data[1] % GR_FORMATS);
    uint32_t flags = data[2] % 8;
    Coord2u  dims = { (uint32_t)data[3] % 32 + 1, (uint32_t)data[4] % 32 + 1 };
    uint32_t pad = data[9] % 4 * 4;
    unsigned levels = data[10] % 6 + 1;
    unsigned chain = ImgCalcLevelCount(dims);
    levels = levels < chain ? levels : chain;
    const uint8_t* pixels = data + 11;
    size_t         pixelBytes = size - 11;

    uint32_t destPalette[256], sourcePalette[256];
    for (unsigned i = 0; i < 256; ++i) {
        destPalette[i] = 0;
        sourcePalette[i] = 0;
        for (unsigned b = 0; b < 4 && pixelBytes; ++b) {
            destPalette[i] |= (uint32_t)pixels[(4 * i + b) % pixelBytes] << (8 * b);
            sourcePalette[i] |= (uint32_t)pixels[(4 * i + b + 7) % pixelBytes] << (8 * b);
        }
        if (i >= 16) {
            destPalette[i] &= 0x7FFFFFFF;
            sourcePalette[i] &= 0x7FFFFFFF;
        }
    }
    bool            destPaletted = ImgFmtClassify(dest) & IMG_FMT_PALETTED;
    bool            sourcePaletted = ImgFmtClassify(source) & IMG_FMT_PALETTED;
    const uint32_t* destPal = destPaletted ? destPalette : nullptr;
    // One palette for both when the flags byte's top bit says so.
    const uint32_t* sourcePal = sourcePaletted ? (data[2] & 0x80 && destPaletted ? destPalette : sourcePalette) : nullptr;

    size_t at = 0;
    Image  src, dst;
    Build(&src, source, dims, levels, pad, pixels, pixelBytes, &at);
    Build(&dst, dest, dims, levels, (pad * 3) % 16, pixels, pixelBytes, &at);

    // Whole levels, packed and with the padded pitches.
    if (Servable(dest, source, flags, destPal == sourcePal)) {
        unsigned passes = 0;
        ImgBltLevels(dst.bits, destPal, dest, dst.pitch, src.bits, sourcePal, source, src.pitch, dims, levels, flags,
                     &passes);
        if (!pad)
            ImgBltLevels(dst.bits, destPal, dest, nullptr, src.bits, sourcePal, source, nullptr, dims, levels, flags,
                         &passes);
    }

    // One blitter on a rectangle of level 0 (the direct one, or the first of
    // two passes).
    const CImgBlitter* blt = ImgBltFind(dest, source, flags);
    GrFormat           blitDest = dest;
    if (!blt) {
        blt = ImgBltFind(GR_FORMAT_ARGB8888, source, 0);
        blitDest = GR_FORMAT_ARGB8888;
    }
    if (!blt)
        return 0;
    Image argb;
    if (blitDest != dest)
        Build(&argb, GR_FORMAT_ARGB8888, dims, 1, pad, pixels, pixelBytes, &at);
    Image& out = blitDest == dest ? dst : argb;
    uint32_t align = IsBlock(blitDest) || IsBlock(source) ? 4 : 1;
    uint32_t x = (data[5] % dims.x) / align * align, y = (data[6] % dims.y) / align * align;
    Coord2u  rect = { (uint32_t)data[7] % (dims.x - x) + 1, (uint32_t)data[8] % (dims.y - y) + 1 };
    auto at0 = [&](Image& image, GrFormat f) {
        uint32_t bpp = ImgFmtGetBitCount(f);
        size_t   offset = IsBlock(f) ? (size_t)(y / 4) * image.pitch[0] + (size_t)(x / 4) * bpp * 2
                                     : (size_t)y * image.pitch[0] + (size_t)x * bpp / 8;
        return image.bits[0] + offset;
    };
    uint8_t* inverse = blitDest == GR_FORMAT_P8 ? ImgPalBuildInverse(destPal) : nullptr;
    blt->Blt(at0(out, blitDest), destPal, inverse, out.pitch[0], at0(src, source), sourcePal, src.pitch[0], &rect);
    if (inverse)
        ImgPalFreeInverse(inverse);
    return 0;
}
