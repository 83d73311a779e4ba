// A fixed set of blocks (gradients, noise, edges, alpha ramps) encoded in
// every mode of the block coder and hashed: the Windows builds and the native
// build must give the same bytes.
#pragma once

#include "engine/gr/img/imgdxt.h"

#include <stdint.h>

// The hash every build must give.
constexpr uint64_t DXT_GOLDEN_HASH = 0xd4583ac23e0199b6ull;

inline void DxtGoldenBlock(uint32_t* pixels, unsigned n) {
    uint32_t state = 0x9E3779B9u * (n + 1);
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    uint32_t a = next() | 0xFF000000u, b = next() | (next() << 24);
    for (unsigned i = 0; i < DXT_BLOCK_PIXELS; ++i) {
        uint32_t x = i % 4, y = i / 4, p = 0;
        switch (n % 5) {
        case 0:  // gradient between two colours, alpha ramp
            for (unsigned s = 0; s < 32; s += 8) {
                uint32_t ca = a >> s & 0xFF, cb = b >> s & 0xFF;
                p |= ((ca * (6 - x - y) + cb * (x + y)) / 6) << s;
            }
            break;
        case 1: p = next() | next() << 24; break;                      // noise
        case 2: p = (x + y < 3 + n % 3) ? a : b; break;                // an edge
        case 3: p = (a & 0x00FFFFFF) | (i * 17u) << 24; break;         // one colour, alpha ramp
        default: p = ((next() & 0x00F8FCF8) | 0xFF000000u) ^ (i & 1 ? a & 0x00080408 : 0); break;
        }
        pixels[i] = p;
    }
}

inline uint64_t DxtGoldenHash(unsigned blocks = 4000) {
    static const unsigned modes[][2] = {
        { DXT_ALPHA_OPAQUE, DXT_COLOR_STRAIGHT },           { DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT },
        { DXT_ALPHA_EXPLICIT, DXT_COLOR_PREMULTIPLIED },    { DXT_ALPHA_EXPLICIT, DXT_COLOR_STRAIGHT },
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_PREMULTIPLIED }, { DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT },
        { DXT_ALPHA_INTERPOLATED, DXT_COLOR_NONE },         { DXT_ALPHA_INTERPOLATED, DXT_COLOR_SCALED },
    };
    uint64_t hash = 14695981039346656037ull;
    for (unsigned n = 0; n < blocks; ++n) {
        for (const auto& mode : modes) {
            uint32_t pixels[DXT_BLOCK_PIXELS];
            DxtGoldenBlock(pixels, n);
            uint32_t block[DXT_BLOCK_MAX_WORDS] = {};
            unsigned words = 0;
            DxtEncodeBlock(block, &words, pixels, mode[0], mode[1]);
            for (unsigned w = 0; w < words; ++w)
                for (unsigned s = 0; s < 32; s += 8)
                    hash = (hash ^ (block[w] >> s & 0xFF)) * 1099511628211ull;
        }
    }
    return hash;
}
