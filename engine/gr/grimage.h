// Images in memory and image files, as the graphics core sees them: loading a
// file recognised by its content, saving in the format its name's extension
// chooses, converting, blitting, building mip levels and resizing.  The
// formats, readers, writers, blitters and the scaler are the image library's
// (engine/gr/img); this module decides which of them runs, with which checks.
//
// An image is one image-library block (ImgMemAlloc): its level table, the
// palette of a paletted format, the levels.  Blocks this module hands out are
// freed with GrImageFree.
//
// File bytes are untrusted: a load refuses what no check accepts, and refuses
// images larger than GR_IMAGE_MAX_DIM on a side or whose decoded chain would
// take GR_IMAGE_MAX_BYTES or more; a refused load leaves every output at its
// reset value.  Misuse by a caller (a missing palette, a rectangle off its
// block grid) is an assertion.  No shared state: any thread may call these.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgbltrect.h"

#include <stdint.h>

// The largest side of an image read from a file, and the limit of its decoded
// chain in memory (both in the format read and after a palette is resolved).
constexpr uint32_t GR_IMAGE_MAX_DIM = 16384;
constexpr uint64_t GR_IMAGE_MAX_BYTES = 256ull << 20;

typedef TArray<uint8_t> GrImageBytes;

// Decodes an image file held in memory.  Every output may be null; asking for
// the palette without the bits is an assertion.  The outputs are reset first
// (null, GR_FORMATS, 0 x 0, 0).  The bits are laid out for the full chain of
// the dims; *levels is the number the file holds.  A paletted file loaded
// without a palette output comes back as RGB 888, or ARGB 8888 when a palette
// entry is not opaque.  False when no reader accepts the data.
bool GrImageLoadFromMemory(uint32_t bytes, const void* data, uint8_t*** bits, uint32_t** palette, GrFormat* format,
                           Coord2u* dims, uint32_t* levels);
// The same for a file by path or archive id; a file that cannot be opened is
// decoded as no data (false).
bool GrImageLoadFile(const wchar_t* path, uint8_t*** bits, uint32_t** palette, GrFormat* format, Coord2u* dims,
                     uint32_t* levels);
// A DDS cube file (six square faces); the bits (an ImgMemAllocCube block of
// the file's levels, freed with GrImageFree) only when asked for.
bool GrImageLoadCubeFromMemory(uint32_t bytes, const void* data, uint8_t**** bits, GrFormat* format, Coord2u* dims,
                               uint32_t* levels);
// The ATEX decoder alone: false unless the data starts with the ATEX magic.
bool GrImageDecodeAtex(uint32_t bytes, const void* data, uint8_t*** bits, GrFormat* format, Coord2u* dims,
                       uint32_t* levels);

// Runs the writer the name's extension chooses (the text after its last '.',
// or the whole name, without case: atex attx bmp dcx dds jpg pcx psd raw rle
// tga) into `out`, which is emptied first.  False for any other extension and
// when the writer refuses the image.
bool GrImageEncodeByName(const char* name, const uint8_t* const* bits, const uint32_t* palette, GrFormat format,
                         Coord2u dims, uint32_t levels, GrImageBytes* out);
// As GrImageEncodeByName after the checks of a save: a paletted format needs
// its palette; the level count is cut to the full chain (0 is the full chain).
bool GrImageSaveToMemory(GrImageBytes* fileData, const char* name, const uint8_t* const* bits,
                         const uint32_t* palette, GrFormat format, Coord2u dims, uint32_t levels);
// Encodes, then writes the file whole.  False when encoding, opening or
// writing fails; a file the call created is then removed again, and a file
// that was there before keeps its old contents.
bool GrImageSaveFile(const wchar_t* path, const uint8_t* const* bits, const uint32_t* palette, GrFormat format,
                     Coord2u dims, uint32_t levels);

// Image memory of the format (0 levels: the full chain); null when refused.
uint8_t** GrImageAlloc(GrFormat format, Coord2u dims, uint32_t levels, uint32_t** palette);
uint32_t  GrImageCalcLevels(Coord2u dims);
// Frees any block of this module or of the image library (2D or cube); null is allowed.
void      GrImageFree(void* bits);

// Converts whole levels between two images of the same dims (0 levels: the
// full chain).  Null pitch arrays mean packed levels.
void GrImageBlt(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat,
                const uint32_t* destPitches, const uint8_t* const* sourceBits, const uint32_t* sourcePalette,
                GrFormat sourceFormat, Coord2u dims, uint32_t levels, uint32_t flags);
// Copies sourceRect of the source to destPos of the destination in every
// level both chains share (limited to `levels` when not 0).  Dims are powers
// of two; for a block destination every position, size and rectangle edge is
// a multiple of 4 (an assertion otherwise).  A rectangle reaching past either
// image is cut at its edge; one that lies wholly outside either image blits
// nothing.  True when pixels were written.
bool GrImageBltRect(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat, Coord2u destPos,
                    Coord2u destDims, const uint32_t* destPitches, const uint8_t* const* sourceBits,
                    const uint32_t* sourcePalette, GrFormat sourceFormat, const ImgBltRect& sourceRect,
                    Coord2u sourceDims, uint32_t levels, uint32_t flags);

// Fills levels levelsProvided .. levelsWanted - 1 (0 or too many: the full
// chain) by scaling each level from the one above; the block must hold them.
void GrImageBuildMips(uint8_t* const* bits, const uint32_t* palette, GrFormat format, Coord2u dims,
                      uint32_t levelsProvided, uint32_t levelsWanted, float sharpness);
// Scales level 0 of the source into level 0 of the destination.
void GrImageResize(uint8_t* const* destBits, const uint32_t* destPalette, GrFormat destFormat, Coord2u destDims,
                   const uint8_t* const* sourceBits, const uint32_t* sourcePalette, GrFormat sourceFormat,
                   Coord2u sourceDims, float sharpness);
