// Blending, mip generation and rectangle updates on one thread: ARGB 8888
// blended over ARGB 8888 and over RGB 565 (megapixels per second), the full
// mip chain of a 2048 x 2048 ARGB 8888 image, and a 64 x 64 ARGB 8888 update
// into a 256 x 256 DXT5 texture of 7 levels (microseconds per call).
#include "engine/gr/img/imgbltrect.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "base/rtl/mem.h"

#include "bench/benchtime.h"

#include <stdint.h>
#include <stdio.h>
#include <vector>

// One generator state is shared by all fills, so the contents of a buffer depend on the order of
// the fills before it; adding or moving one changes the later data.
static uint32_t s_state = 1;

static uint32_t Next() {
    s_state = s_state * 1664525u + 1013904223u;
    return s_state;
}

static void FillRandom(uint8_t* bytes, size_t count) {
    // Takes the top byte because the low bits of a generator with a power-of-two modulus repeat
    // after short periods.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (uint8_t)(Next() >> 24);
}

static double BlendMpix(GrFormat destFormat) {
    const uint32_t side = 1024;
    // Bytes per pixel, 2 for RGB 565 and 4 for ARGB 8888; it sets both the buffer size and the row
    // pitch.
    uint32_t bytes = ImgFmtGetBitCount(destFormat) / 8;
    std::vector<uint8_t> dest((size_t)side * side * bytes), source((size_t)side * side * 4);
    FillRandom(dest.data(), dest.size());
    FillRandom(source.data(), source.size());
    // Looked up once outside the timed call, so the search for a blitter is not part of the rate.
    const CImgBlitter* blitter = ImgBltFind(destFormat, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    Coord2u dims = { side, side };
    // The destination is not refilled between calls: from the second call on, the source is
    // blended over the previous result.
    double seconds = BenchSecondsPerCall([&](unsigned) {
        blitter->Blt(dest.data(), nullptr, nullptr, side * bytes, source.data(), nullptr, side * 4, &dims);
    });
    return side * side / seconds / 1e6;
}

int main() {
    printf("Blending, mips and rectangle updates, one thread\n");
    printf("  ARGB 8888 over ARGB 8888: %.1f MPix/s\n", BlendMpix(GR_FORMAT_ARGB8888));
    printf("  ARGB 8888 over RGB 565:   %.1f MPix/s\n", BlendMpix(GR_FORMAT_RGB565));

    Coord2u big = { 2048, 2048 };
    uint32_t levels = ImgCalcLevelCount(big);
    uint8_t** chain = ImgMemAlloc(GR_FORMAT_ARGB8888, big, levels, nullptr);
    // Only level 0 needs content, since the timed call generates the levels from 1 up out of it.
    FillRandom(chain[0], (size_t)2048 * 2048 * 4);
    double mip = BenchSecondsPerCall([&](unsigned) { ImgMipGenerate(chain, GR_FORMAT_ARGB8888, big, nullptr, 1, levels); });
    // The rate counts level 0 alone, although the chain writes about a third as many pixels again
    // in the smaller levels.
    printf("  ARGB 8888 2048x2048 mip chain (%u levels): %.1f ms (%.1f MPix/s of level 0)\n", levels, mip * 1e3,
           2048.0 * 2048 / mip / 1e6);
    MemFree(chain);

    // Seven levels take the update from 64 to 1 and the texture from 256 to 4, so the last texture
    // level is a single DXT block.
    Coord2u texDims = { 256, 256 }, updDims = { 64, 64 };
    uint8_t** texture = ImgMemAlloc(GR_FORMAT_DXT5, texDims, 7, nullptr);
    uint8_t** update = ImgMemAlloc(GR_FORMAT_ARGB8888, updDims, 7, nullptr);
    for (uint32_t l = 0; l < 7; ++l) {
        FillRandom(texture[l], ImgCalcFormatLevelSize(GR_FORMAT_DXT5, texDims, l));
        FillRandom(update[l], ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, updDims, l));
    }
    const ImgBltRect rect = { 0, 0, 64, 64 };
    double upd = BenchSecondsPerCall([&](unsigned call) {
        // Cycles through six positions, x in 0, 64, 128 and y in 0, 64. The furthest right ends at
        // 192, inside the 256 texels. In the two smallest levels the update is 2 x 2 and 1 x 1,
        // less than a whole block.
        Coord2u pos = { (call % 3) * 64, (call % 2) * 64 };
        ImgBlt(texture, nullptr, GR_FORMAT_DXT5, pos, texDims, nullptr, update, nullptr, GR_FORMAT_ARGB8888, rect,
               updDims, nullptr, 7, 0, nullptr);
    });
    printf("  64x64 ARGB 8888 into a 256x256 DXT5 texture, 7 levels: %.0f us/call\n", upd * 1e6);
    MemFree(texture);
    MemFree(update);
    return 0;
}
