// Level arithmetic of mip chains: level l of an image of dims (x, y) has dims
// (max(1, x >> l), max(1, y >> l)).
//
// Sizes are formed in 64 bits.  Dimensions above IMG_MAX_DIM and levels that
// no 32-bit process could hold (MAX_ALLOC bytes or more) are refused, never
// truncated; a full chain holds at most IMG_MAX_LEVELS levels, what every
// level array of the library (and of the blits) takes.
#pragma once

#include "engine/gr/img/imgfmt.h"

// Level arrays hold fewer levels than this.
constexpr uint32_t MAX_LEVEL_COUNT = 13;
// The longest chain: a full chain of larger images stops before 1 x 1 (4096
// wide gives 12 levels, down to 2 wide).
constexpr uint32_t IMG_MAX_LEVELS = MAX_LEVEL_COUNT - 1;
// The largest width or height the library takes.
constexpr uint32_t IMG_MAX_DIM = 65536;

constexpr uint32_t DXT_BLOCK_CX = 4;
constexpr uint32_t DXT_BLOCK_CY = 4;

// Whether both dimensions are non-zero and at most IMG_MAX_DIM: what a reader
// checks before it sizes an image from a file.
bool     ImgCalcDimsFit(Coord2u dims);
// Levels of a full chain (dims non-zero), at most IMG_MAX_LEVELS: log2 + 1 for
// powers of two; other sizes count one more when the larger dimension is at
// least 1.5 times its highest power of two (3 gives 3, 5 gives 3, 6 gives 4).
uint32_t ImgCalcLevelCount(Coord2u dims);
// Bytes of one level: its dims raised to whole blocks (block sizes are powers
// of two), times bitCount / 8, in 64 bits; UINT64_MAX for dims above IMG_MAX_DIM.
uint64_t ImgCalcLevelBytes(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level);
// The same as u32; 0 when refused (dims above IMG_MAX_DIM, or MAX_ALLOC bytes or more).
uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level);
uint32_t ImgCalcFormatLevelSize(GrFormat format, Coord2u dims, uint32_t level);
