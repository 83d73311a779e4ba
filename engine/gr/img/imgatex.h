// ATEX and ATTX texture files: the program's own store of DXT mip chains.
//
// Layout, little-endian: the magic "ATEX" or "ATTX", the block format's
// FourCC ("DXT1" to "DXT5", "DXTA", "DXTL", "DXTN"), width and height of
// level 0 as u16, then one record per level from level 0 on: the record's
// byte count (header included), its mode flags, then the level's bit stream
// (whole block halves that carry nothing of their own: transparent, uniform
// alpha, one solid colour) and the raw words of the other halves.  ATTX files
// leave out the 8-pixel borders of the four tiles of a 256 x 256 DXT2/DXT3
// top level; the reader mirrors them back from the pixels inside.
//
// Files are outside data.  ImgAtexCheckHeader refuses anything it cannot
// fully account for (short data, an unknown FourCC, zero or unholdable
// dimensions, records that overrun the data or hold no level data, unknown
// flags) and answers 0, never an assertion; ImgAtexDecode then reads only
// inside the records the check accepted.  Damaged level data inside a valid
// record decodes to some blocks, never to a read outside the record.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

// Magic words as read little-endian from the first four bytes.
constexpr uint32_t ATEX_MAGIC = 0x58455441;  // "ATEX"
constexpr uint32_t ATTX_MAGIC = 0x58545441;  // "ATTX"

// 1 with the file's format, level-0 dims and the number of level records
// that belong to the chain (records after the full chain are ignored); 0 when
// the data is not an ATEX or ATTX file the reader can take.
uint32_t ImgAtexCheckHeader(const void* data, uint32_t bytes, GrFormat* format, Coord2u* dims, uint32_t* levels);

// Fills the packed blocks of levels 0 to levels - 1 (level pointers as laid
// out by ImgMemAlloc).  Format, dims and levels must be what
// ImgAtexCheckHeader answered for these bytes; palette must be null.
void ImgAtexDecode(const void* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                   uint8_t* const* bits, const uint32_t* palette);
// The same from level `first` (below levels) on: bits is laid out for the
// dims of that level and levels - first levels; the levels above it are
// passed over undecoded.
void ImgAtexDecodeFrom(const void* data, uint32_t bytes, GrFormat format, Coord2u dims, uint32_t levels,
                       uint32_t first, uint8_t* const* bits);

// Writes the whole file into `out` (its count becomes the file's size).  0,
// with `out` untouched, for a format that is not a block format, a dimension
// of 65536 or more, or no levels.
uint32_t ImgAtexEncode(const uint8_t* const* bits, GrFormat format, Coord2u dims, uint32_t levels,
                       uint32_t magic, TArray<uint8_t>* out);

// The writers of the "atex" and "attx" extensions; the palette is ignored.
uint32_t ImgAtexWrite(const uint8_t* const* bits, const uint32_t* palette, GrFormat format, Coord2u dims,
                      uint32_t levels, TArray<uint8_t>* out);
uint32_t ImgAttxWrite(const uint8_t* const* bits, const uint32_t* palette, GrFormat format, Coord2u dims,
                      uint32_t levels, TArray<uint8_t>* out);

// Rebuilds a downloaded one-level ATEX file (or a DXTN file of any levels)
// with its full mip chain, written to `out` as an ATEX file.  With a task
// pointer (null at the first call) each call does one step and answers 1
// while work remains; the last call frees the task, clears the pointer and
// answers the write's result.  Without one everything runs in one call.  0,
// with the task freed, when the data does not load.
struct ImgAtexBloatTask;
uint32_t ImgAtexBloat(uint32_t bytes, const void* data, TArray<uint8_t>* out, ImgAtexBloatTask** task);
