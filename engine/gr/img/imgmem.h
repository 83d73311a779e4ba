// Image memory: one heap block holds a whole mip chain.  In order: the level
// pointer table (levelSlots entries: level i at entry i, null from `levels`
// on), the palette when asked for (1024 bytes, 256 ARGB 8888 entries), then
// the levels from the smallest to level 0, each at a 4-byte aligned offset,
// rows without gaps.  The block is passed around as its level table and freed
// with MemFree.
//
// A cube block is a table of six face pointers followed by six faces, each a
// level table and its levels laid out as a two-dimensional block without
// palette.
//
// `levels` arguments are requests: 0 means the full chain (ImgCalcLevelCount),
// a larger request is capped at it.  Layouts are computed in 64 bits; a chain
// that cannot be held (dims above IMG_MAX_DIM, MAX_ALLOC bytes or more) or
// whose memory cannot be had gives null, with a log line, never a truncated
// block.
#pragma once

#include "engine/gr/img/imgcalc.h"

constexpr uint32_t IMG_PALETTE_BYTES = 1024;
constexpr uint32_t IMG_CUBE_FACES = 6;

// Table slots of a chain of `levels`: max(levels + 5, 12), so a table always
// has room for more levels than it holds.
uint32_t ImgMemLevelSlots(uint32_t levels);
// Sizes of the three parts of a block; false when the block could not be held.
bool     ImgMemCalcLayout(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels, uint32_t levelSlots,
                          bool withPalette, uint32_t* tableBytes, uint32_t* paletteBytes, uint32_t* levelBytes);
// Writes the level pointers, the smallest level at firstLevelOffset, and
// clears the entries from `levels` to levelSlots - 1.
void     ImgMemPlaceLevels(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels,
                           uint32_t levelSlots, uint32_t firstLevelOffset);

// A non-null `palette` asks for the palette (paletted formats only for
// ImgMemAlloc; others get null) and receives its address.  Level data is not
// cleared.
uint8_t**  ImgMemAllocBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels, uint32_t** palette);
uint8_t**  ImgMemAlloc(GrFormat format, Coord2u dims, uint32_t levels, uint32_t** palette);
uint8_t*** ImgMemAllocCubeBits(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);
uint8_t*** ImgMemAllocCube(GrFormat format, Coord2u dims, uint32_t levels);

// Turns a chain (without palette) into one with more or fewer top levels,
// keeping the pixels of the levels both share: growing, old level j becomes
// level (levels - prev + j) and the new top levels are left to the caller;
// shrinking, new level i is old level (prev - levels + i).  The block is
// resized in place when the heap allows, else copied into a new one and
// freed: the result replaces every copy of the pointer.  Null when the new
// chain is refused; the given block is then unchanged and still the caller's.
uint8_t** ImgMemResizeBits(uint8_t** block, uint32_t bitCount, Coord2u blockSize, Coord2u newDims, uint32_t newLevels);
uint8_t** ImgMemResize(uint8_t** block, GrFormat format, Coord2u newDims, uint32_t newLevels);

// Whether a caller's heap block has exactly the layout ImgMemAlloc gives it
// (any table of more slots than levels), with its usable size at most 4096
// bytes above the layout's; every level pointer must be the layout's own,
// inside the block.  A bad block is answered false, never asserted.
bool ImgMemValidate(uint8_t** block, GrFormat format, Coord2u dims, uint32_t levels, bool withPalette);
bool ImgMemValidateCubeBits(uint8_t*** block, uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t levels);
bool ImgMemValidateCube(uint8_t*** block, GrFormat format, Coord2u dims, uint32_t levels);
