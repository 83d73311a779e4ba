// The graphics core's image loader: the input is one file of any kind.  The
// loader recognises it by content and decodes it with every combination of
// outputs (palette kept, palette resolved, format only, shape only) and as a
// cube; a loaded image must be an image-library block of the format, dims
// and full chain reported.  Files whose chain would exceed 16 MB are only
// recognised, not decoded, to keep the runs fast.
#include "base/rtl/err.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfile.h"
#include "engine/gr/img/imgmem.h"

#include <stdlib.h>
#include <string.h>

static void CheckLoaded(uint8_t** bits, uint32_t* palette, GrFormat format, Coord2u dims, uint32_t levels) {
    bool paletted = (ImgFmtClassify(format) & IMG_FMT_PALETTED) != 0;
    ASSERT_TEXT(levels && levels <= ImgCalcLevelCount(dims), "levels within the full chain");
    ASSERT_TEXT(ImgMemValidate(bits, format, dims, 0, paletted), "a loaded image is a block of its own");
    ASSERT_TEXT(!palette == !paletted, "a palette exactly for a paletted format");
    GrImageFree(bits);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > (4u << 20))
        return 0;
    uint8_t* data = (uint8_t*)malloc(size ? size : 1);
    memcpy(data, input, size);
    const uint32_t bytes = (uint32_t)size;

    Coord2u dims;
    bool known = GrImageLoadFromMemory(bytes, data, nullptr, nullptr, nullptr, &dims, nullptr);
    GrFormat f;
    Coord2u d;
    uint32_t n;
    bool small = ImgFileFindCodec(data, bytes, &f, &d, &n) &&
                 ImgCalcChainBytes(32, { 1, 1 }, d, ImgCalcLevelCount(d)) <= (16u << 20);
    if (known && small) {
        uint8_t** bits;
        uint32_t* palette;
        GrFormat format;
        uint32_t levels;
        if (GrImageLoadFromMemory(bytes, data, &bits, &palette, &format, &dims, &levels))
            CheckLoaded(bits, palette, format, dims, levels);
        if (GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels)) {
            ASSERT_TEXT(!(ImgFmtClassify(format) & IMG_FMT_PALETTED), "a palette not asked for is resolved");
            CheckLoaded(bits, nullptr, format, dims, levels);
        }
        GrFormat alone;
        bool formatOnly = GrImageLoadFromMemory(bytes, data, nullptr, nullptr, &alone, nullptr, nullptr);
        ASSERT_TEXT(formatOnly && alone == format, "the format alone is the format of the load");
    }
    if (small) {
        uint8_t*** faces;
        GrFormat format;
        uint32_t levels;
        if (GrImageLoadCubeFromMemory(bytes, data, &faces, &format, &dims, &levels)) {
            ASSERT_TEXT(dims.x == dims.y && ImgMemValidateCube(faces, format, dims, levels), "a cube block");
            GrImageFree(faces);
        }
    }
    free(data);
    return 0;
}
