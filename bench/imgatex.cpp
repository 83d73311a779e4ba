// Texture files and scaling on one thread: decode of a 1024 x 1024 DXT5 full
// chain from its ATEX file, in ms and GB/s of decoded blocks, against a
// memcpy of the same raw blocks (the goal is within 2-3 times); encode of
// the same chain; the halving and general bicubic paths in megapixels per
// second of output.
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"
#include "base/rtl/mem.h"

#include "bench/benchtime.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>

static const uint32_t s_side = 1024;
// Collects a value from each timed result and decides the exit code, so the measured work counts
// as used.
static uint32_t s_sink;

// Gradients, noise and flat areas (solid colours and uniform alpha), as
// texture art has them.
static std::vector<uint32_t> TestImage(uint32_t side) {
    std::vector<uint32_t> image((size_t)side * side);
    // The fixed start value makes the noise, and with it the file size and timings, repeatable
    // between runs.
    uint32_t state = 1;
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t r, g, b, a;
            if (y < side / 2) {
                // The top three bits of state add 0 to 7 of noise to red. The mask wraps the sum:
                // at x = 1020, 255 + 7 = 262 becomes 6.
                r = (x / 4 + (state >> 29)) & 0xFF, g = (y / 2) & 0xFF, b = ((x + y) / 8) & 0xFF, a = 255;
            } else if (x < side / 4) {
                r = state >> 24, g = state >> 16 & 0xFF, b = state >> 8 & 0xFF, a = state & 0xFF;
            } else {
                // A checkerboard of cells 64 wide and 32 high: the lowest bit of the XOR is set
                // when the column and row numbers of the cell differ in parity.
                bool inside = ((x / 64) ^ (y / 32)) & 1;
                r = inside ? 230 : 20, g = inside ? 40 : 200, b = 90, a = inside ? 255 : 128;
            }
            image[(size_t)y * side + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

int main() {
    const Coord2u dims = { s_side, s_side };
    const uint32_t levels = ImgCalcLevelCount(dims);
    uint8_t** chain = ImgMemAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    uint64_t rawBytes = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        // Halves per level with a floor of 1, so level 3 has side 128.
        uint32_t side = s_side >> l ? s_side >> l : 1;
        // Each level gets its own picture drawn at its size, not one filtered down from the level
        // above.
        std::vector<uint32_t> image = TestImage(side);
        // Rounds up to whole blocks: a side of 2 gives (2 + 3) / 4 = 1 block, where plain division
        // would give none.
        uint32_t bw = (side + 3) / 4;
        for (uint32_t by = 0; by < bw; ++by) {
            for (uint32_t bx = 0; bx < bw; ++bx) {
                uint32_t px[16], block[DXT_BLOCK_MAX_WORDS];
                for (uint32_t i = 0; i < 16; ++i) {
                    uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Clamps to the last row and column, so levels smaller than a block repeat
                    // their edge: with side 2, columns 2 and 3 of the block both read column 1.
                    // Without this the index would run into other rows or past the image.
                    px[i] = image[(size_t)(y < side ? y : side - 1) * side + (x < side ? x : side - 1)];
                }
                unsigned words;
                DxtEncodeBlock(block, &words, px, DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT);
                // A DXT5 block is 16 bytes, and blocks are stored row by row, bw to a row.
                memcpy(chain[l] + 16 * ((size_t)by * bw + bx), block, 16);
            }
        }
        // The size of all levels together is the base for the compression percentage and for every
        // GB/s figure below.
        rawBytes += ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, l);
    }
    TArray<uint8_t> file;
    ImgAtexEncode(chain, GR_FORMAT_DXT5, dims, levels, ATEX_MAGIC, &file);
    printf("ATEX, %ux%u DXT5 full chain (%u levels): %.0f KB raw, file %.0f KB (%.1f %%)\n", s_side, s_side, levels,
           rawBytes / 1024.0, file.Count() / 1024.0, 100.0 * file.Count() / rawBytes);

    uint8_t** out = ImgMemAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    // The file is encoded once beforehand, so only the decode is timed.
    double decode = BenchSecondsPerCall([&](unsigned) {
        ImgAtexDecode(file.Ptr(), file.Count(), GR_FORMAT_DXT5, dims, levels, out, nullptr);
        s_sink += out[0][5];
    });
    // Copies the same number of bytes into the same buffers as the decode fills, which makes the
    // ratio a like-for-like comparison.
    double copy = BenchSecondsPerCall([&](unsigned) {
        for (uint32_t l = 0; l < levels; ++l)
            memcpy(out[l], chain[l], ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, l));
        s_sink += out[0][7];
    });
    TArray<uint8_t> again;
    double encode = BenchSecondsPerCall([&](unsigned) {
        ImgAtexEncode(chain, GR_FORMAT_DXT5, dims, levels, ATEX_MAGIC, &again);
        s_sink += again.Count();
    });
    printf("  decode %.2f ms (%.2f GB/s)  memcpy of the raw blocks %.2f ms (%.2f GB/s)  ratio %.1f\n", decode * 1e3,
           rawBytes / decode / 1e9, copy * 1e3, rawBytes / copy / 1e9, decode / copy);
    printf("  encode %.2f ms (%.2f GB/s)\n", encode * 1e3, rawBytes / encode / 1e9);

    std::vector<uint32_t> image = TestImage(s_side);
    // Half the side in both directions is a quarter of the pixels: 512 x 512 = 262144.
    std::vector<uint32_t> half((size_t)s_side * s_side / 4), general(700 * 700);
    double halfTime = BenchSecondsPerCall([&](unsigned) {
        ImgScale(half.data(), { s_side / 2, s_side / 2 }, image.data(), dims, 1.0f);
        s_sink += half[3];
    });
    double cubicTime = BenchSecondsPerCall([&](unsigned) {
        // 1024 to 700 is a ratio of about 1.46, so this cannot take an exact two-to-one path.
        ImgScale(general.data(), { 700, 700 }, image.data(), dims, 0.5f);
        s_sink += general[3];
    });
    printf("Scaling %ux%u ARGB 8888: halving %.2f ms (%.1f MPix/s out), to 700x700 %.2f ms (%.1f MPix/s out)\n", s_side,
           s_side, halfTime * 1e3, half.size() / halfTime / 1e6, cubicTime * 1e3, general.size() / cubicTime / 1e6);
    MemFree(out);
    MemFree(chain);
    return s_sink == 0x12345678;
}
