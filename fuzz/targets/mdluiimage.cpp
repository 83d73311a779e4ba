// The interface impostor image chunk (4003, also stream 1 of a model file):
// the input is the chunk.  The head finder must keep the image inside the
// chunk; the image behind a head it accepts goes to the image loader as the
// interface's texture lookups hand it over.
#include "base/rtl/err.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/model/mdldecomp.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > (1u << 20))
        return 0;
    uint8_t* chunk = (uint8_t*)malloc(size ? size : 1);
    memcpy(chunk, input, size);
    uint32_t imageBytes = 0;
    const uint8_t* image = MdlUiImageFind(chunk, (uint32_t)size, &imageBytes);
    if (image) {
        ASSERT_TEXT(size >= 16 && image >= chunk + 16 && image + imageBytes == chunk + size,
                    "the image lies after the head, up to the chunk's end");
        uint8_t** bits = nullptr;
        GrFormat format;
        Coord2u dims;
        uint32_t levels = 0;
        if (GrImageLoadFromMemory(imageBytes, image, &bits, nullptr, &format, &dims, &levels)) {
            ASSERT_TEXT(ImgMemValidate(bits, format, dims, 0, false), "a loaded image is a block of its own");
            GrImageFree(bits);
        }
    } else {
        ASSERT_TEXT(!imageBytes, "no image, no size");
    }
    free(chunk);
    return 0;
}
