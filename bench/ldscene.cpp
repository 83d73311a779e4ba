// The loading screen's picture of the world being left: the resize of a
// 1920 x 1080 back buffer read back as ARGB into the 1024 x 1024 texture
// (goal with the read-back: under 50 ms), on a scene-like image (sky
// gradient, a horizon, noisy ground).  The source and the result are left
// as TGA files in ldscene/ beside the program, so that
// bench/ldscenepillow.py can time Pillow's bilinear resize of the same image
// and give the PSNR between the two.
#include "bench/benchoutdir.h"
#include "bench/benchtime.h"
#include "engine/gr/grimage.h"
#include "vx/ui/loading/ldframe.h"

#include <windows.h>

#include <stdio.h>

#include <string>

int main() {
    const Coord2u back = {1920, 1080};
    const Coord2u dims = LdFrameSceneDims(back);
    uint8_t** source = GrImageAlloc(GR_FORMAT_ARGB8888, back, 1, nullptr);
    uint8_t** scaled = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    if (!source || !scaled) {
        printf("ldscene: no image memory\n");
        return 1;
    }
    uint32_t* pixel = (uint32_t*)source[0];
    uint32_t  seed = 1;
    for (uint32_t y = 0; y < back.y; ++y)
        for (uint32_t x = 0; x < back.x; ++x) {
            seed = seed * 1103515245u + 12345u;
            uint32_t r, g, b;
            if (y < back.y / 2) {
                r = 40 + y * 80 / back.y, g = 60 + y * 120 / back.y, b = 160 + y * 60 / back.y;
            } else {
                const uint32_t noise = (seed >> 16) & 0x1F;
                r = 70 + noise + (x / 64 % 2) * 20, g = 90 + noise, b = 40 + noise / 2;
            }
            *pixel++ = 0xFF000000u | r << 16 | g << 8 | b;
        }

    const double seconds = BenchSecondsPerCall([&](unsigned) {
        GrImageResize(scaled, nullptr, GR_FORMAT_ARGB8888, dims, source, nullptr, GR_FORMAT_ARGB8888, back, 0);
    });
    printf("ldscene: resize %ux%u -> %ux%u: %.2f ms\n", back.x, back.y, dims.x, dims.y, seconds * 1000);

    const std::wstring dir = BenchOutDir(L"ldscene");
    const bool saved = GrImageSaveFile((dir + L"source.tga").c_str(), source, nullptr, GR_FORMAT_ARGB8888, back, 1) &&
                       GrImageSaveFile((dir + L"scaled.tga").c_str(), scaled, nullptr, GR_FORMAT_ARGB8888, dims, 1);
    printf("ldscene: images %s ldscene/ for ldscenepillow.py\n", saved ? "left in" : "not written to");
    GrImageFree(source);
    GrImageFree(scaled);
    return saved ? 0 : 1;
}
