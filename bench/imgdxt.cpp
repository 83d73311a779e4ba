// DXT block coding on one thread: encode and decode of a 1024 x 1024 image
// (gradients, noise and edges) in DXT1 and DXT5, in megapixels per second,
// with the error of the round trip.
#include "engine/gr/img/imgdxt.h"

#include "bench/benchtime.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>

static const unsigned s_side = 1024;
// Takes in decoded pixels and decides the exit code, so the decode loop cannot be removed as
// unused.
static uint32_t s_sink;

static std::vector<uint32_t> TestImage() {
    std::vector<uint32_t> image(s_side * s_side);
    uint32_t state = 1;
    for (unsigned y = 0; y < s_side; ++y) {
        for (unsigned x = 0; x < s_side; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t r, g, b, a;
            if (y < s_side / 2) {  // gradients with a little noise
                r = (x / 4 + (state >> 29)) & 0xFF;
                g = (y / 2 + (state >> 28 & 3)) & 0xFF;
                b = ((x + y) / 8) & 0xFF;
                // Alpha rises from left to right, from 0 at x = 0 to 254 at x = 1023 (260865 /
                // 1024, rounded down), so the left half is mostly below the 128 used as the opaque
                // limit in the error sum.
                a = (x * 255 / s_side);
            } else if (x < s_side / 2) {  // noise
                r = state >> 24, g = state >> 16 & 0xFF, b = state >> 8 & 0xFF, a = state & 0xFF;
            } else {  // edges
                // Cells of 13 x 7 do not line up with the 4 x 4 blocks, so many blocks contain an
                // edge in both colour and alpha.
                bool inside = ((x / 13) ^ (y / 7)) & 1;
                r = inside ? 230 : 20, g = inside ? 40 : 200, b = inside ? 90 : 120, a = inside ? 255 : 0;
            }
            image[y * s_side + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

// Copies block (bx, by) into px row by row. For bx = 2, by = 1 and i = 6 it reads row 5, column
// 10, index 5 * 1024 + 10 = 5130. There is no clamping, so the image side must be a multiple of 4.
static void Gather(uint32_t* px, const std::vector<uint32_t>& image, unsigned bx, unsigned by) {
    for (unsigned i = 0; i < 16; ++i)
        px[i] = image[(by * 4 + i / 4) * s_side + bx * 4 + i % 4];
}

int main() {
    std::vector<uint32_t> image = TestImage();
    const unsigned blocks = (s_side / 4) * (s_side / 4);
    const double mpix = s_side * s_side / 1e6;
    printf("DXT block coding, %ux%u image, one thread\n", s_side, s_side);
    struct Format {
        const char* name;
        // The number of 32-bit words in an encoded block, 2 for the 8 bytes of DXT1 and 4 for the
        // 16 of DXT5; it is the stride through encoded.
        unsigned    alphaEnc, colorMode, words;
    } formats[] = { { "DXT1", DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT, 2 },
                    { "DXT5", DXT_ALPHA_INTERPOLATED, DXT_COLOR_STRAIGHT, 4 } };
    for (const Format& f : formats) {
        std::vector<uint32_t> encoded(blocks * f.words);
        double encode = BenchSecondsPerCall([&](unsigned) {
            for (unsigned n = 0; n < blocks; ++n) {
                uint32_t px[16];
                // Block n has column n % 256 and row n / 256, so n = 257 is block (1, 1). The
                // gathering is part of the encode time.
                Gather(px, image, n % (s_side / 4), n / (s_side / 4));
                unsigned words;
                DxtEncodeBlock(&encoded[n * f.words], &words, px, f.alphaEnc, f.colorMode);
            }
        });
        std::vector<uint32_t> decoded(s_side * s_side);
        double decode = BenchSecondsPerCall([&](unsigned) {
            for (unsigned n = 0; n < blocks; ++n) {
                uint32_t px[16];
                DxtDecodeBlock(px, (const uint8_t*)&encoded[n * f.words], f.alphaEnc, f.colorMode);
                unsigned bx = n % (s_side / 4), by = n / (s_side / 4);
                // The four rows of a block lie a full image row apart in decoded, so each is
                // copied separately as 4 pixels of 4 bytes.
                for (unsigned r = 0; r < 4; ++r)
                    memcpy(&decoded[(by * 4 + r) * s_side + bx * 4], &px[r * 4], 16);
            }
            // The masked index is below 65536 and so within the image, and it depends on earlier
            // results, which keeps the compiler from knowing which pixel is needed.
            s_sink += decoded[s_sink & 0xFFFF];
        });
        double sq = 0, sqAlpha = 0, channels = 0;
        for (unsigned i = 0; i < s_side * s_side; ++i) {
            for (unsigned s = 0; s < 24; s += 8) {
                // Converted to double before subtracting, as an unsigned difference would wrap
                // when the decoded value is the larger one.
                double d = (double)(image[i] >> s & 0xFF) - (double)(decoded[i] >> s & 0xFF);
                // DXT1 drops the colour of transparent pixels: count opaque ones only.
                if (f.alphaEnc != DXT_ALPHA_1BIT || image[i] >> 24 >= 128) {
                    sq += d * d;
                    channels += 1;
                }
            }
            // Alpha error covers all pixels, transparent ones included. In DXT1 alpha decodes to 0
            // or 255, so a source alpha of 100 adds at least 100 * 100 = 10000.
            double da = (double)(image[i] >> 24) - (double)(decoded[i] >> 24);
            sqAlpha += da * da;
        }
        // Colour is averaged over the channels actually counted, three per accepted pixel, and
        // alpha over the whole image.
        printf("  %s  encode %7.2f MPix/s   decode %7.1f MPix/s   colour RMSE %.2f   alpha RMSE %.2f\n", f.name,
               mpix / encode, mpix / decode, sqrt(sq / channels), sqrt(sqAlpha / (s_side * s_side)));
    }
    return s_sink == 0xFFFFFFFF;
}
