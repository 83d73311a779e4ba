/*
 * Counts mip levels and sizes them in bytes; the 32-bit size functions wrap one 64-bit calculation
 * and turn whatever it refuses into 0.
 */
#include "engine/gr/img/imgcalc.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/math.h"

bool ImgCalcDimsFit(Coord2u dims) {
    return dims.x && dims.y && dims.x <= IMG_MAX_DIM && dims.y <= IMG_MAX_DIM;
}

uint32_t ImgCalcLevelCount(Coord2u dims) {
    ASSERT(dims.x);
    ASSERT(dims.y);
    uint32_t m = dims.x > dims.y ? dims.x : dims.y;
    uint32_t h = MathHighBitPos(m);
    uint32_t count = (h > 0 && !MathIsPow2(m) && (m >> (h - 1)) & 1) ? h + 2 : h + 1;
    return count < IMG_MAX_LEVELS ? count : IMG_MAX_LEVELS;
}

static uint64_t AlignUp(uint32_t value, uint32_t multiple) {
    ASSERT_TEXT(multiple, "multiple");
    ASSERT(MathIsPow2(multiple));
    // The mask rounds up correctly only for powers of two: 5 with multiple 4 gives 8 & ~3 = 8.
    return ((uint64_t)value + multiple - 1) & ~(uint64_t)(multiple - 1);
}

static uint32_t LevelDim(uint32_t dim, uint32_t level) {
    // Shifting a 32-bit value by 32 or more is undefined, so such levels go straight to the floor
    // of 1.
    uint32_t shifted = level < 32 ? dim >> level : 0;
    return shifted ? shifted : 1;
}

uint64_t ImgCalcLevelBytes(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
    if (dims.x > IMG_MAX_DIM || dims.y > IMG_MAX_DIM)
        return UINT64_MAX;
    uint64_t w = AlignUp(LevelDim(dims.x, level), blockSize.x);
    uint64_t h = AlignUp(LevelDim(dims.y, level), blockSize.y);
    if (bitCount && w * h > UINT64_MAX / bitCount)
        return UINT64_MAX;
    return w * h * bitCount / 8;
}

uint32_t ImgCalcLevelSize(uint32_t bitCount, Coord2u blockSize, Coord2u dims, uint32_t level) {
    uint64_t bytes = ImgCalcLevelBytes(bitCount, blockSize, dims, level);
    // UINT64_MAX from a refusal fails this test too, so callers need to check only for 0.
    return bytes < MAX_ALLOC ? (uint32_t)bytes : 0;
}

uint32_t ImgCalcFormatLevelSize(GrFormat format, Coord2u dims, uint32_t level) {
    return ImgCalcLevelSize(ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, level);
}
