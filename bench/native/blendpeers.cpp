// Blending and mip chains against pixman and stb_image_resize, natively
// built: ARGB 8888 blended over ARGB 8888 and over RGB 565 (megapixels per
// second, pixman's OVER on its C paths with its SIMD paths switched off), and
// the full mip chain of a 2048 x 2048 ARGB 8888 image against
// stb_image_resize's box filter.  The peers are Debian packages
// (tools/deps.sh bench); neither the program nor make test uses them.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "base/rtl/mem.h"

#include "bench/benchtime.h"

#include <pixman.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <vector>

static uint32_t s_state = 1;

static void FillRandom(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        s_state = s_state * 1664525u + 1013904223u;
        bytes[i] = (uint8_t)(s_state >> 24);
    }
}

static const uint32_t s_side = 1024;

static void Blend(GrFormat destFormat, const char* name, pixman_format_code_t peerFormat) {
    uint32_t bytes = ImgFmtGetBitCount(destFormat) / 8;
    std::vector<uint8_t> dest((size_t)s_side * s_side * bytes), source((size_t)s_side * s_side * 4);
    FillRandom(dest.data(), dest.size());
    FillRandom(source.data(), source.size());
    const CImgBlitter* blitter = ImgBltFind(destFormat, GR_FORMAT_ARGB8888, GR_BLT_BLEND);
    Coord2u dims = { s_side, s_side };
    double ours = BenchSecondsPerCall([&](unsigned) {
        blitter->Blt(dest.data(), nullptr, nullptr, s_side * bytes, source.data(), nullptr, s_side * 4, &dims);
    });
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, (int)s_side, (int)s_side,
                                                   (uint32_t*)source.data(), (int)s_side * 4);
    pixman_image_t* dst = pixman_image_create_bits(peerFormat, (int)s_side, (int)s_side, (uint32_t*)dest.data(),
                                                   (int)(s_side * bytes));
    double peer = BenchSecondsPerCall([&](unsigned) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, (int)s_side, (int)s_side);
    });
    pixman_image_unref(src);
    pixman_image_unref(dst);
    double mpix = s_side * s_side / 1e6;
    printf("  ARGB 8888 over %-9s  ours %7.1f MPix/s   pixman OVER (C) %7.1f MPix/s\n", name, mpix / ours,
           mpix / peer);
}

static void MipChain(bool opaque) {
    Coord2u dims = { 2048, 2048 };
    uint32_t levels = ImgCalcLevelCount(dims);
    uint8_t** chain = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, levels, nullptr);
    FillRandom(chain[0], (size_t)dims.x * dims.y * 4);
    if (opaque)
        for (size_t i = 3; i < (size_t)dims.x * dims.y * 4; i += 4)
            chain[0][i] = 0xFF;
    double ours = BenchSecondsPerCall([&](unsigned) { ImgMipGenerate(chain, GR_FORMAT_ARGB8888, dims, nullptr, 1, levels); });
    double peer = BenchSecondsPerCall([&](unsigned) {
        for (uint32_t l = 1; l < levels; ++l) {
            uint32_t w = dims.x >> (l - 1), h = dims.y >> (l - 1);
            stbir_resize_uint8_generic(chain[l - 1], (int)w, (int)h, 0, chain[l], (int)(w / 2), (int)(h / 2), 0, 4, 3,
                                       0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX, STBIR_COLORSPACE_LINEAR, nullptr);
        }
    });
    printf("  ARGB 8888 2048x2048 mip chain, %s alpha: ours %6.1f ms   stb_image_resize box %6.1f ms\n",
           opaque ? "opaque" : "random", ours * 1e3, peer * 1e3);
    MemFree(chain);
}

int main(int, char** argv) {
    // pixman chooses its paths while the program loads: its C paths only,
    // through a second start with them switched off.
    if (!getenv("PIXMAN_DISABLE")) {
        setenv("PIXMAN_DISABLE", "mmx sse2 ssse3 avx2", 1);
        execv("/proc/self/exe", argv);
        perror("blendpeers");
        return 1;
    }
    printf("Blending and mip chains against pixman and stb_image_resize, one thread\n");
    Blend(GR_FORMAT_ARGB8888, "ARGB 8888", PIXMAN_a8r8g8b8);
    Blend(GR_FORMAT_RGB565, "RGB 565", PIXMAN_r5g6b5);
    MipChain(false);
    MipChain(true);
    return 0;
}
