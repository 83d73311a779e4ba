// Blitters: converter objects that turn one pixel format into another (or
// blend one over another) under one combination of blit flags, and the
// conversion of whole mip chains.  ARGB 8888 is the hub: a conversion without
// a direct blitter runs in two passes through an ARGB 8888 buffer.
//
// Every Blt processes exactly width x height pixels row by row from the two
// pointers, rows reached through the two pitches (for the 4x4-block formats:
// ceil(width / 4) x ceil(height / 4) blocks, pitches counting bytes from one
// row of blocks to the next).  Pixel destinations are written only inside the
// area; block destinations are written as whole blocks.  Nothing outside the
// area and its block rounding is read or written.
#pragma once

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgreg.h"

#include <stdint.h>

// Blit flags.  The two preserve flags exclude each other; blend combines with
// either.
enum : uint32_t {
    GR_BLT_BLEND               = 1,  // composite the source over the destination by its alpha
    GR_BLT_PRESERVE_DEST_ALPHA = 2,  // write colour only
    GR_BLT_PRESERVE_DEST_RGB   = 4,  // write alpha only
};

class CImgBlitter : public TImgConverterEntry<IMG_CONVERTER_BLITTER, 3> {
public:
    CImgBlitter(GrFormat dest, GrFormat source, uint32_t flags)
        : TImgConverterEntry({ dest, source, flags }, Key(dest, source, flags)) {}

    GrFormat DestFormat() const { return (GrFormat)Param(0); }
    GrFormat SourceFormat() const { return (GrFormat)Param(1); }
    uint32_t Flags() const { return Param(2); }

    // destPalette / sourcePalette: 256 ARGB 8888 entries of P 8 images (else
    // null); inversePalette: ImgPalBuildInverse of the destination palette.
    virtual void Blt(uint8_t* dest, const uint32_t* destPalette, const uint8_t* inversePalette, uint32_t destPitch,
                     const uint8_t* source, const uint32_t* sourcePalette, uint32_t sourcePitch,
                     const Coord2u* dims) const = 0;

    // Picks the slot only: the shifts are narrower than the formats.
    static uint32_t Key(uint32_t dest, uint32_t source, uint32_t flags) { return ((source << 3) | dest) << 3 | flags; }

protected:
    ~CImgBlitter() = default;
};

// The blitter registered for exactly this triple, or null.
const CImgBlitter* ImgBltFind(GrFormat dest, GrFormat source, uint32_t flags);

// The blitter, or the two passes through ARGB 8888 (source into ARGB 8888
// with no flags, then ARGB 8888 into the destination with the flags), for a
// conversion.  A same-format request without blending takes the direct
// blitter only when samePalette is set (callers pass "the palettes are the
// same pointer" after treating the palette of a non-paletted format as null).
// *passTwo is null when one pass does the whole job.  False (after the
// assertion) when a needed blitter is not registered; both are then null.
bool ImgBltFindBlitters(GrFormat dest, GrFormat source, uint32_t flags, bool samePalette,
                        const CImgBlitter** passOne, const CImgBlitter** passTwo);

// Row pitch of each of levelCount levels (at most IMG_MAX_LEVELS) of a
// packed image whose level 0 is `width` wide.
void ImgBltCalcLevelPitches(GrFormat format, uint32_t width, unsigned levelCount, uint32_t* pitches);
// The caller's pitches when given, else those computed into own.
const uint32_t* ImgBltLevelPitches(const uint32_t* given, uint32_t* own, GrFormat format, uint32_t width,
                                   unsigned levelCount);

// Converts levelCount whole levels (below MAX_LEVEL_COUNT) of two images of
// the same level-0 dims.  Null pitch arrays mean packed levels.  *passCount
// (when given) receives 1 or 2 (the passes used), or 0 when nothing was
// converted (a refused request or no memory for the two-pass buffer).
void ImgBltLevels(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat,
                  const uint32_t* destPitches, const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                  GrFormat sourceFormat, const uint32_t* sourcePitches, Coord2u dims, unsigned levelCount,
                  uint32_t bltFlags, unsigned* passCount);
