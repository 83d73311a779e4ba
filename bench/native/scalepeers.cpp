// Bicubic scaling against stb_image_resize (Catmull-Rom, wrapped edges,
// linear colour space), natively on one thread: the halving path and the
// general path, in megapixels per second of output, with the largest
// channel difference of opaque images.  On enlargement both use the same
// kernel; on reduction stb widens it (eight taps for half size), our
// halving keeps four, so the difference there is the filters', not an error.
#include "bench/benchtime.h"
#include "engine/gr/img/imgscale.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

// The scaler's heap and assertion on the host.
void* MemAlloc(size_t bytes, unsigned flags, const char*, int) {
    return flags & MEM_FLAG_ZERO ? calloc(1, bytes) : malloc(bytes);
}
void MemFree(void* block) { free(block); }
void ErrAssertFail(const char* text, const char* file, int line) {
    fprintf(stderr, "%s(%d): %s\n", file, line, text);
    abort();
}

template <class Body> static double SecondsPerCall(Body body) {
    return BenchSecondsPerCall([&](unsigned) { body(); });
}

static std::vector<uint32_t> Image(uint32_t w, uint32_t h) {
    std::vector<uint32_t> image((size_t)w * h);
    uint32_t state = 7;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            uint32_t r = (x / 3 + y / 5) & 0xFF, g = (x ^ y) & 0xFF, b = 60 + (state >> 28) * 8;
            image[(size_t)y * w + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    }
    return image;
}

static void Compare(const char* what, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
    std::vector<uint32_t> src = Image(sw, sh), ours((size_t)dw * dh), stb((size_t)dw * dh);
    double tOurs = SecondsPerCall([&] { ImgScale(ours.data(), { dw, dh }, src.data(), { sw, sh }, 0.5f); });
    double tStb = SecondsPerCall([&] {
        stbir_resize_uint8_generic((const unsigned char*)src.data(), (int)sw, (int)sh, 0, (unsigned char*)stb.data(),
                                   (int)dw, (int)dh, 0, 4, 3, 0, STBIR_EDGE_WRAP, STBIR_FILTER_CATMULLROM,
                                   STBIR_COLORSPACE_LINEAR, nullptr);
    });
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        for (unsigned s = 0; s < 24; s += 8) {
            int d = (int)(ours[i] >> s & 0xFF) - (int)(stb[i] >> s & 0xFF);
            worst = d < 0 ? (-d > worst ? -d : worst) : (d > worst ? d : worst);
        }
    }
    double mpix = (double)dw * dh / 1e6;
    printf("%-28s ours %7.1f MPix/s  stb_image_resize %7.1f MPix/s  largest difference %d\n", what, mpix / tOurs,
           mpix / tStb, worst);
}

int main() {
    printf("Bicubic scaling, sharpness 0.5 (Catmull-Rom), wrapped edges\n");
    Compare("1024x1024 to 512x512", 1024, 1024, 512, 512);
    Compare("1024x1024 to 700x700", 1024, 1024, 700, 700);
    Compare("256x256 to 640x640", 256, 256, 640, 640);
    return 0;
}
