// Pixel conversions on one thread, 2048 x 2048: ARGB 8888 to and from
// RGB 565, ARGB 4444, ARGB 1555 and RGB 888 in megapixels per second, the
// identity copy against memcpy, and a DXT1 decode into RGB 565 in one pass
// against the two passes through ARGB 8888.  (The comparison with pixman is
// the native bench-native program bltpeers.)
#include "engine/gr/img/imgblt.h"

#include "bench/benchtime.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <vector>

int main() {
    const uint32_t side = 2048;
    const double   mpix = (double)side * side / 1e6;
    // Both buffers have 4 bytes per pixel, the widest format in the table, so each case fits and
    // the narrower ones use only the front part.
    std::vector<uint8_t> source((size_t)side * side * 4), dest((size_t)side * side * 4);
    uint32_t state = 7;
    // Noise bytes serve as pixels of each source format in turn, and later as DXT1 blocks too.
    for (uint8_t& b : source) {
        state = state * 1664525u + 1013904223u;
        b = (uint8_t)(state >> 24);
    }
    printf("Pixel conversions, %ux%u, one thread\n", side, side);
    struct Case {
        const char* name;
        GrFormat    dest, source;
    } cases[] = {
        { "ARGB 8888 -> RGB 565", GR_FORMAT_RGB565, GR_FORMAT_ARGB8888 },
        { "RGB 565 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_RGB565 },
        { "ARGB 8888 -> ARGB 4444", GR_FORMAT_ARGB4444, GR_FORMAT_ARGB8888 },
        { "ARGB 4444 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444 },
        { "ARGB 8888 -> ARGB 1555", GR_FORMAT_ARGB1555, GR_FORMAT_ARGB8888 },
        { "ARGB 1555 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB1555 },
        { "ARGB 8888 -> RGB 888", GR_FORMAT_RGB888, GR_FORMAT_ARGB8888 },
        { "RGB 888 -> ARGB 8888", GR_FORMAT_ARGB8888, GR_FORMAT_RGB888 },
        { "identity copy", GR_FORMAT_ARGB8888, GR_FORMAT_ARGB8888 },
    };
    Coord2u dims = { side, side };
    for (const Case& c : cases) {
        // The pitch depends on the format, so source and destination each get their own, computed
        // for a single level.
        uint32_t destPitch, sourcePitch;
        ImgBltCalcLevelPitches(c.dest, side, 1, &destPitch);
        ImgBltCalcLevelPitches(c.source, side, 1, &sourcePitch);
        // Flags of 0 ask for a plain conversion. The lookup stays outside the timed call, which
        // then measures the pixel loop alone.
        const CImgBlitter* blt = ImgBltFind(c.dest, c.source, 0);
        double seconds = BenchSecondsPerCall([&](unsigned) {
            blt->Blt(dest.data(), nullptr, nullptr, destPitch, source.data(), nullptr, sourcePitch, &dims);
        });
        printf("  %-24s %8.1f MPix/s\n", c.name, mpix / seconds);
    }
    // Copies 2048 x 2048 x 4 = 16777216 bytes, the same amount as the identity case, so those two
    // rates compare directly.
    double copy = BenchSecondsPerCall([&](unsigned) { memcpy(dest.data(), source.data(), dest.size()); });
    printf("  %-24s %8.1f MPix/s\n", "memcpy", mpix / copy);

    // DXT1 into RGB 565: the direct decoder against the two-pass route.
    std::vector<uint8_t> argb((size_t)side * side * 4);
    // ImgBltLevels takes an array with one pointer per level; a single level needs just one entry.
    // DXT1 packs 16 pixels into 8 bytes, so it reads only the first 2 MB of the source.
    const uint8_t* sourceBits[1] = { source.data() };
    uint8_t*       destBits[1] = { dest.data() };
    // Filled in by the direct conversion and printed with its rate, which shows whether it really
    // ran in one pass.
    unsigned passes = 0;
    double direct = BenchSecondsPerCall([&](unsigned) {
        ImgBltLevels(destBits, nullptr, GR_FORMAT_RGB565, nullptr, sourceBits, nullptr, GR_FORMAT_DXT1, nullptr, dims,
                     1, 0, &passes);
    });
    uint8_t* argbBits[1] = { argb.data() };
    // The same buffer as argbBits: the first step writes it and the second reads it.
    const uint8_t* argbIn[1] = { argb.data() };
    // Both steps are timed as one call and must stay in this order, because the second converts
    // what the first has just decoded.
    double twoPass = BenchSecondsPerCall([&](unsigned) {
        ImgBltLevels(argbBits, nullptr, GR_FORMAT_ARGB8888, nullptr, sourceBits, nullptr, GR_FORMAT_DXT1, nullptr,
                     dims, 1, 0, nullptr);
        ImgBltLevels(destBits, nullptr, GR_FORMAT_RGB565, nullptr, argbIn, nullptr, GR_FORMAT_ARGB8888, nullptr, dims,
                     1, 0, nullptr);
    });
    // Both rates divide by the same 4.19 megapixels of final output, so the intermediate pixels of
    // the two-step route are not counted as extra work.
    printf("  DXT1 -> RGB 565 direct (%u pass) %8.1f MPix/s, through ARGB 8888 %8.1f MPix/s\n", passes,
           mpix / direct, mpix / twoPass);
    return 0;
}
