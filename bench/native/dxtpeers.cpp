// DXT block coding against libsquish (range fit and cluster fit) and stb_dxt,
// natively built: encode and decode speed on one thread for a 1024 x 1024
// image, the round-trip error on a fixed image set (gradients, noise, edges,
// alpha), and how our decoder reads libsquish's blocks against libsquish's own
// decoder (and, given a folder, writes those blocks as DDS files for Pillow's
// reading, bench/native/pillowcheck.py).  The peers are Debian packages
// (tools/deps.sh bench); neither the program nor make test uses them.
#include "engine/gr/img/imgdxt.h"

#include <squish.h>
#include <string.h>  // stb_dxt's implementation uses memcpy
#define STB_DXT_IMPLEMENTATION
#define STB_DXT_STATIC
#include <stb/stb_dxt.h>

#include <chrono>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

// The one helper here with external linkage, so code in other translation units can link to it. It
// does not return: abort ends the process once the message is out.
void ErrAssertFail(const char* expression, const char* file, int line) {
    fprintf(stderr, "Assertion failed: %s\n  at %s(%d)\n", expression, file, line);
    abort();
}

// Rows run top to bottom with pixel (x, y) at y * side + x. The side is not stored, so callers
// pass it alongside. Alpha is the top byte, blue the lowest.
typedef std::vector<uint32_t> Image;  // ARGB words
// Must stay a multiple of 4, so that whole 4 x 4 blocks cover the image.
static const unsigned s_side = 1024;

// The test images, 256 x 256 each except the timing image.
static Image MakeImage(unsigned kind, unsigned side) {
    Image image(side * side);
    // The seed depends on the kind alone, so every run and every coder gets the same pixels.
    uint32_t state = 7 + kind;
    for (unsigned y = 0; y < side; ++y) {
        for (unsigned x = 0; x < side; ++x) {
            // Steps once per pixel whatever the kind; the unsigned arithmetic wraps modulo 2^32 by
            // design.
            state = state * 1664525u + 1013904223u;
            uint32_t r, g, b, a = 255;
            switch (kind) {
            case 0:  // smooth gradients
                // Dividing by side keeps each channel in a byte: at side 256 the last column gives
                // 255 * 255 / 256 = 254, and blue peaks at 510 * 127 / 256 = 253.
                r = x * 255 / side, g = y * 255 / side, b = (x + y) * 127 / side;
                break;
            case 1:  // gradients with slight noise, alpha ramp
                // Red can reach 254 + 7 = 261, so it is masked to stay out of the alpha bits.
                // Green ends at 199 + 3 = 202 and blue at 93, so they need no mask.
                r = (x * 255 / side + (state >> 29)) & 0xFF, g = (y * 200 / side + (state >> 28 & 3)),
                b = 90 + (state >> 30), a = (x + y) * 255 / (2 * side);
                break;
            case 2:  // noise
                r = state >> 24, g = state >> 16 & 0xFF, b = state >> 8 & 0xFF, a = state & 0xFF;
                break;
            case 3: {  // hard edges of a few colours
                // Patches are 5 wide and 3 high, out of step with the 4 x 4 blocks, so edges fall
                // inside blocks. Pixel (7, 4) gives (1 ^ 1) % 3 = 0, the opaque red patch; (5, 0)
                // gives 1, the fully transparent green one.
                unsigned cell = ((x / 5) ^ (y / 3)) % 3;
                r = cell == 0 ? 230 : cell == 1 ? 20 : 128, g = cell == 0 ? 40 : cell == 1 ? 200 : 128,
                b = cell == 2 ? 250 : 60, a = cell == 1 ? 0 : 255;
                break;
            }
            default: {  // soft shapes: circles over a ramp
                // One circle per 64 x 64 tile, centred at (32, 32) with radius 20, since 20 * 20 =
                // 400. The casts to int let the offsets go negative.
                int dx = (int)(x % 64) - 32, dy = (int)(y % 64) - 32;
                bool in = dx * dx + dy * dy < 400;
                r = in ? 250 : x * 200 / side, g = in ? 200 - (x % 64) : 60, b = in ? 30 : y * 255 / side;
                a = in ? 255 : 128;
                break;
            }
            }
            // The channels are joined without masking, so each case above must leave its values
            // within 0 to 255.
            image[y * side + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

static const char* s_imageNames[] = { "gradient", "noisy ramp", "noise", "edges", "shapes" };

// Copies block n out of the image, blocks being numbered along each row and then downwards; n must
// be below (side / 4) squared. With side 256 a row has 64 blocks, so n = 65 is column 1, row 1,
// and its first pixel is at 4 * 256 + 4 = 1028.
static void Gather(uint32_t* px, const Image& image, unsigned side, unsigned n) {
    unsigned bx = n % (side / 4), by = n / (side / 4);
    for (unsigned i = 0; i < 16; ++i)
        px[i] = image[(by * 4 + i / 4) * side + bx * 4 + i % 4];
}

// The inverse of Gather, with the same numbering. It assigns by index, so the image must already
// hold side * side pixels.
static void Scatter(Image* image, unsigned side, unsigned n, const uint32_t* px) {
    unsigned bx = n % (side / 4), by = n / (side / 4);
    for (unsigned i = 0; i < 16; ++i)
        (*image)[(by * 4 + i / 4) * side + bx * 4 + i % 4] = px[i];
}

// The peers take bytes in the order R, G, B, A. Shifting the channels out of the word gives that
// order whatever the machine's byte order; 16 pixels fill 64 bytes.
static void ToRgba(uint8_t* rgba, const uint32_t* px) {
    for (unsigned i = 0; i < 16; ++i) {
        rgba[4 * i] = px[i] >> 16 & 0xFF;
        rgba[4 * i + 1] = px[i] >> 8 & 0xFF;
        rgba[4 * i + 2] = px[i] & 0xFF;
        rgba[4 * i + 3] = px[i] >> 24;
    }
}

// Undoes ToRgba. Alpha is widened to uint32_t before the shift because a byte promotes to int,
// where 255 << 24 does not fit.
static void FromRgba(uint32_t* px, const uint8_t* rgba) {
    for (unsigned i = 0; i < 16; ++i)
        px[i] = (uint32_t)rgba[4 * i + 3] << 24 | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
}

// An encoder: 16 pixels to a block of 8 (dxt1) or 16 bytes.
struct Coder {
    const char* name;
    // Writes 8 bytes for DXT1 and 16 for DXT5, so block must have room for the format asked for.
    void (*encode)(uint8_t* block, const uint32_t* px, bool dxt5);
};

// Encodes from a private copy, so the caller's pixels, which main later measures the error
// against, cannot change here.
static void OurEncode(uint8_t* block, const uint32_t* source, bool dxt5) {
    uint32_t px[16], words[4];
    memcpy(px, source, sizeof(px));
    unsigned count;
    DxtEncodeBlock(words, &count, px, dxt5 ? DXT_ALPHA_INTERPOLATED : DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
    // The count is in 32-bit words, hence the 4; the words array has room for the 16 bytes of a
    // DXT5 block.
    memcpy(block, words, count * 4);
}

// Range fit picks the end colours from the extent of the block's colours along one axis: quick,
// but coarser than the cluster fit below.
static void SquishRange(uint8_t* block, const uint32_t* px, bool dxt5) {
    uint8_t rgba[64];
    ToRgba(rgba, px);
    squish::Compress(rgba, block, (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
}

// Cluster fit tries many ways of splitting the ordered colours between the palette entries, which
// costs far more time. Its blocks also feed the decoder comparison in main and the files of
// WriteForPillow.
static void SquishCluster(uint8_t* block, const uint32_t* px, bool dxt5) {
    uint8_t rgba[64];
    ToRgba(rgba, px);
    squish::Compress(rgba, block, (dxt5 ? squish::kDxt5 : squish::kDxt1) | squish::kColourClusterFit);
}

static void Stb(uint8_t* block, const uint32_t* px, bool dxt5) {
    uint8_t rgba[64];
    ToRgba(rgba, px);
    // The destination comes first here, while squish takes the source first. The alpha argument
    // selects the format: 1 gives a 16-byte DXT5 block, 0 an 8-byte DXT1 block.
    stb_compress_dxt_block(block, rgba, dxt5 ? 1 : 0, STB_DXT_HIGHQUAL);
}

// The order sets the columns of the quality table. The last entry also matters to the speed test:
// its blocks are the ones left in the buffer when decoding is timed.
static const Coder s_coders[] = {
    { "Vexholm", OurEncode }, { "squish range", SquishRange }, { "squish cluster", SquishCluster },
    { "stb_dxt hq", Stb },
};

// The alpha and colour modes must match those in OurEncode, or the block would be read as another
// format.
static void OurDecode(uint32_t* px, const uint8_t* block, bool dxt5) {
    DxtDecodeBlock(px, block, dxt5 ? DXT_ALPHA_INTERPOLATED : DXT_ALPHA_1BIT, DXT_COLOR_STRAIGHT);
}

// The steady clock never steps back, so a change of the system time cannot spoil a measurement.
static double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// libsquish's blocks of the noise and edge images as DDS files, with our
// decoding of them as raw RGBA, for bench/native/pillowcheck.py.
static void WriteForPillow(const char* folder) {
    const unsigned side = 256, blocks = (side / 4) * (side / 4);
    for (unsigned kind : { 2u, 3u }) {
        for (bool dxt5 : { false, true }) {
            Image image = MakeImage(kind, side), decoded(side * side);
            std::vector<uint8_t> data;
            for (unsigned n = 0; n < blocks; ++n) {
                uint32_t px[16];
                uint8_t block[16];
                Gather(px, image, side, n);
                SquishCluster(block, px, dxt5);
                data.insert(data.end(), block, block + (dxt5 ? 16 : 8));
                // Reuses px: the source pixels are no longer needed once the block is stored, and
                // Scatter then takes the decoded ones.
                OurDecode(px, block, dxt5);
                Scatter(&decoded, side, n, px);
            }
            // 32 words make 128 bytes: the 4-byte magic and the 124-byte header whose size goes in
            // word 1. Fields not set below stay zero.
            uint32_t header[32] = {};
            memcpy(header, "DDS ", 4);
            header[1] = 124;
            header[2] = 0x81007;  // caps, height, width, pixel format, linear size
            header[3] = side;
            header[4] = side;
            // 4096 blocks, so 32768 bytes for DXT1 and 65536 for DXT5.
            header[5] = (uint32_t)data.size();
            header[19] = 32;      // pixel format: size, flags (four-character code), code
            header[20] = 4;
            memcpy(&header[21], dxt5 ? "DXT5" : "DXT1", 4);
            header[27] = 0x1000;  // texture
            char path[512];
            snprintf(path, sizeof(path), "%s/squish-%u-%s.dds", folder, kind, dxt5 ? "dxt5" : "dxt1");
            FILE* f = fopen(path, "wb");
            fwrite(header, 1, sizeof(header), f);
            fwrite(data.data(), 1, data.size(), f);
            fclose(f);
            snprintf(path, sizeof(path), "%s/squish-%u-%s.rgba", folder, kind, dxt5 ? "dxt5" : "dxt1");
            f = fopen(path, "wb");
            // No header, just R, G, B, A bytes in row order: 256 * 256 * 4 = 262144 bytes per
            // file.
            for (uint32_t p : decoded) {
                uint8_t rgba[4] = { (uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p, (uint8_t)(p >> 24) };
                fwrite(rgba, 1, 4, f);
            }
            fclose(f);
        }
    }
}

int main(int argc, char** argv) {
    printf("DXT block coding against libsquish and stb_dxt (native build)\n\n");

    // Quality: colour RMSE over opaque pixels (DXT1 and DXT5, alpha made 255
    // for DXT1 so every coder codes the same colours), alpha RMSE for DXT5.
    printf("Round-trip RMSE, 256 x 256 images (colour; DXT5 also alpha), decoded by our decoder\n");
    printf("  %-12s %-5s", "image", "fmt");
    for (const Coder& c : s_coders)
        printf(" %15s", c.name);
    printf("\n");
    const unsigned side = 256, blocks = (side / 4) * (side / 4);
    // The 5 must agree with the entries of s_imageNames and the cases of MakeImage; the decoder
    // comparison below repeats it.
    for (unsigned kind = 0; kind < 5; ++kind) {
        Image image = MakeImage(kind, side);
        for (bool dxt5 : { false, true }) {
            printf("  %-12s %-5s", s_imageNames[kind], dxt5 ? "DXT5" : "DXT1");
            for (const Coder& c : s_coders) {
                double sq = 0, sqa = 0;
                for (unsigned n = 0; n < blocks; ++n) {
                    uint32_t px[16], out[16];
                    uint8_t block[16];
                    Gather(px, image, side, n);
                    // Changes only the local block, before both encoding and measuring, so the
                    // DXT5 pass still sees the image's own alpha.
                    if (!dxt5)
                        for (uint32_t& p : px)
                            p |= 0xFF000000;
                    c.encode(block, px, dxt5);
                    // One decoder for all the coders, so the differences between columns come from
                    // the encoding alone.
                    OurDecode(out, block, dxt5);
                    for (unsigned i = 0; i < 16; ++i) {
                        for (unsigned s = 0; s < 24; s += 8) {
                            // Converted before subtracting, since an unsigned 10 - 20 would wrap
                            // round to a huge value.
                            double d = (double)(px[i] >> s & 0xFF) - (double)(out[i] >> s & 0xFF);
                            sq += d * d;
                        }
                        double da = (double)(px[i] >> 24) - (double)(out[i] >> 24);
                        sqa += da * da;
                    }
                }
                // Three channels for each of 65536 pixels: if every channel were off by 2, sq
                // would be 786432 and the result sqrt(4) = 2. Alpha has one sample per pixel, so
                // its divisor lacks the 3.
                double rmse = sqrt(sq / (3.0 * side * side));
                if (dxt5)
                    printf("   %5.2f / %5.2f", rmse, sqrt(sqa / (side * side)));
                else
                    printf(" %15.2f", rmse);
            }
            printf("\n");
        }
    }

    // libsquish's blocks read by our decoder and by libsquish's.
    unsigned worst = 0, checked = 0;
    for (unsigned kind = 0; kind < 5; ++kind) {
        Image image = MakeImage(kind, side);
        for (bool dxt5 : { false, true }) {
            for (unsigned n = 0; n < blocks; ++n) {
                uint32_t px[16], ours[16], theirs[16];
                uint8_t block[16], rgba[64];
                // Alpha is left as it is here, unlike in the quality test, so DXT1 blocks with
                // transparent pixels are compared too.
                Gather(px, image, side, n);
                SquishCluster(block, px, dxt5);
                OurDecode(ours, block, dxt5);
                squish::Decompress(rgba, block, dxt5 ? squish::kDxt5 : squish::kDxt1);
                FromRgba(theirs, rgba);
                for (unsigned i = 0; i < 16; ++i) {
                    // A transparent DXT1 pixel's colour is not defined alike.
                    unsigned from = (!dxt5 && !(ours[i] >> 24)) ? 24 : 0;
                    // Starting at 24 leaves alpha alone to compare, so a pixel transparent in only
                    // one of the two decodings still shows up as a difference.
                    for (unsigned s = from; s < 32; s += 8) {
                        int d = (int)(ours[i] >> s & 0xFF) - (int)(theirs[i] >> s & 0xFF);
                        worst = (unsigned)(d < 0 ? -d : d) > worst ? (unsigned)(d < 0 ? -d : d) : worst;
                    }
                    ++checked;
                }
            }
        }
    }
    printf("\nlibsquish blocks, our decoder against libsquish's: %u pixels, largest channel difference %u\n",
           checked, worst);
    // The folder must already exist, as fopen creates files but not directories.
    if (argc > 1)
        WriteForPillow(argv[1]);
    printf("\n");

    // Speed on one thread, 1024 x 1024.
    Image big = MakeImage(4, s_side);
    const unsigned bigBlocks = (s_side / 4) * (s_side / 4);
    const double mpix = s_side * s_side / 1e6;
    // Sized for the larger DXT5 blocks; DXT1 packs its 8-byte blocks into the first half.
    std::vector<uint8_t> encoded(bigBlocks * 16);
    printf("Speed, %ux%u image, one thread (MPix/s)\n", s_side, s_side);
    for (bool dxt5 : { false, true }) {
        unsigned bytes = dxt5 ? 16 : 8;
        for (const Coder& c : s_coders) {
            auto start = std::chrono::steady_clock::now();
            unsigned rounds = 0;
            // Runs whole rounds until a second has passed, so at least one. The rate uses the time
            // really taken: 3 rounds in 1.2 s give 3 * 1.048576 / 1.2 = 2.62 MPix/s. Gathering and
            // any conversion to RGBA count as part of the encoding time.
            do {
                for (unsigned n = 0; n < bigBlocks; ++n) {
                    uint32_t px[16];
                    Gather(px, big, s_side, n);
                    c.encode(&encoded[n * bytes], px, dxt5);
                }
                ++rounds;
            } while (Seconds(start) < 1.0);
            printf("  %s encode %-15s %8.2f\n", dxt5 ? "DXT5" : "DXT1", c.name, rounds * mpix / Seconds(start));
        }
        Image out(s_side * s_side);
        // Both decoders read the same blocks, those the last coder wrote for this format, so the
        // decoding must follow the encoding loop above.
        for (unsigned which = 0; which < 2; ++which) {
            auto start = std::chrono::steady_clock::now();
            unsigned rounds = 0;
            do {
                for (unsigned n = 0; n < bigBlocks; ++n) {
                    uint32_t px[16];
                    if (which == 0) {
                        OurDecode(px, &encoded[n * bytes], dxt5);
                    } else {
                        // The conversion back to ARGB words is timed as part of squish's figure;
                        // our decoder writes such words directly.
                        uint8_t rgba[64];
                        squish::Decompress(rgba, &encoded[n * bytes], dxt5 ? squish::kDxt5 : squish::kDxt1);
                        FromRgba(px, rgba);
                    }
                    Scatter(&out, s_side, n, px);
                }
                ++rounds;
            } while (Seconds(start) < 1.0);
            printf("  %s decode %-15s %8.2f\n", dxt5 ? "DXT5" : "DXT1", which ? "squish" : "Vexholm",
                   rounds * mpix / Seconds(start));
        }
    }
    return 0;
}
