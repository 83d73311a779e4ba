// Range files cut from the built-in font (written by tools/fonttool): the
// whole range, the letters, and the digits in a small cell (their glyphs
// refused as too tall), each with a few effect bytes.
#include "engine/gr/fnt/grfontint.h"
#include "fuzz/seed/seed.h"

#include <stdio.h>
#include <vector>

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    std::vector<uint32_t> offsets;  // of each glyph, from '!'
    uint32_t offset = 0;
    while (offset < g_fontBuiltinBytes) {
        offsets.push_back(offset);
        FontGlyph glyph;
        bool bad;
        uint32_t length = FontGlyphRead(g_fontBuiltinData, g_fontBuiltinBytes, offset, 0, 256, &glyph, &bad);
        if (!length)
            break;
        offset += length;
    }
    offsets.push_back(offset);
    struct Cut {
        const char* name;
        char first, last;
        uint8_t cellHeight, effects;
    } cuts[] = {
        {"all", '!', '~', FONT_BUILTIN_CY - 1, 0},
        {"upper-glow", 'A', 'Z', FONT_BUILTIN_CY - 1, 0x40},
        {"lower-outline", 'a', 'z', FONT_BUILTIN_CY - 1, 0x08},
        {"digits-small-cell", '0', '9', 9, 0x10},
    };
    for (const Cut& cut : cuts) {
        const uint32_t a = offsets[cut.first - '!'], b = offsets[cut.last - '!' + 1];
        std::vector<uint8_t> seed = {cut.cellHeight, cut.effects};
        seed.insert(seed.end(), g_fontBuiltinData + a, g_fontBuiltinData + b);
        SeedWrite(dir, cut.name, seed.data(), seed.size());
    }
    return 0;
}
