// The shared body of the image file targets: the input is one file.  When the
// format's check accepts it, its reader fills levels allocated to exactly
// the sizes the check described (AddressSanitizer sees any step past them),
// and the image written again by the format's writer, when it takes the
// format, must pass the check with the same format and dims.
#pragma once

#include "engine/gr/img/imgfile.h"
#include "base/rtl/err.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

inline int ImgFileFuzzOne(const uint8_t* input, size_t size, ImgFileCheckProc check, ImgFileReadProc read,
                          ImgFileWriteProc write) {
    if (size > (8u << 20))
        return 0;
    // The bytes in a block of their own size, so reads past them are seen.
    uint8_t* data = (uint8_t*)malloc(size ? size : 1);
    memcpy(data, input, size);
    GrFormat format;
    Coord2u dims;
    uint32_t levels;
    if (check(data, (uint32_t)size, &format, &dims, &levels) &&
        ImgCalcChainBytes(ImgFmtGetBitCount(format), ImgFmtGetBlockDims(format), dims, levels) <= (1u << 20)) {
        ASSERT_TEXT(levels && levels <= ImgCalcLevelCount(dims), "levels within the full chain");
        uint8_t* levelArray[MAX_LEVEL_COUNT] = {};
        for (uint32_t i = 0; i < levels; ++i)
            levelArray[i] = (uint8_t*)malloc(ImgCalcFormatLevelSize(format, dims, i));
        uint32_t* palette = (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? (uint32_t*)malloc(1024) : nullptr;
        read(data, (uint32_t)size, format, dims, levels, levelArray, palette);
        ImgFileBytes out;
        if (write(levelArray, palette, format, dims, levels, &out)) {
            GrFormat againFormat;
            Coord2u againDims;
            uint32_t againLevels;
            ASSERT_TEXT(check(out.Ptr(), out.Count(), &againFormat, &againDims, &againLevels) &&
                            againFormat == format && againDims.x == dims.x && againDims.y == dims.y,
                        "a written file reads back");
        }
        free(palette);
        for (uint32_t i = 0; i < levels; ++i)
            free(levelArray[i]);
    }
    free(data);
    return 0;
}
