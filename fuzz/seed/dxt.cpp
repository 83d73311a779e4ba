// Blocks written by the block coder (every mode, over the fixed block set of
// the tests), and pixel groups of that set: gradients, noise, edges, alpha
// ramps.
#include "engine/gr/img/imgdxt.h"
#include "fuzz/seed/seed.h"
#include "tests/img/dxtgolden.h"

#include <string.h>
#include <vector>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const unsigned modes[][2] = {
        { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT },         { DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED },
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT }, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED },
    };
    for (unsigned kind = 0; kind < 5; ++kind) {
        std::vector<uint8_t> blocks, pixels;
        for (unsigned n = kind; n < kind + 20; n += 5) {
            uint32_t px[DXT_BLOCK_PIXELS];
            DxtGoldenBlock(px, n);
            pixels.insert(pixels.end(), (uint8_t*)px, (uint8_t*)(px + DXT_BLOCK_PIXELS));
            for (const auto& mode : modes) {
                uint32_t copy[DXT_BLOCK_PIXELS], block[DXT_BLOCK_MAX_WORDS] = {};
                memcpy(copy, px, sizeof(copy));
                unsigned words = 0;
                DxtEncodeBlock(block, &words, copy, mode[0], mode[1]);
                // Every block padded to 16 bytes, as the target reads them.
                blocks.insert(blocks.end(), (uint8_t*)block, (uint8_t*)(block + DXT_BLOCK_MAX_WORDS));
            }
        }
        char name[32];
        snprintf(name, sizeof(name), "blocks-%u", kind);
        SeedWrite(dir, name, blocks.data(), blocks.size());
        snprintf(name, sizeof(name), "pixels-%u", kind);
        SeedWrite(dir, name, pixels.data(), pixels.size());
    }
    return 0;
}
