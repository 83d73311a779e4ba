#include "engine/model/mdlwhite.h"

#include "engine/gr/img/imgfmt.h"

#include <string.h>

HGrTexture IMdlTexCreateWhite(uint32_t flags) {
    // Both end points white, every index on the first: one block serves
    // every level.
    static const uint8_t s_white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    uint8_t block[8];
    memcpy(block, s_white, sizeof(block));
    uint8_t* levels[3] = {block, block, block};
    return GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}
