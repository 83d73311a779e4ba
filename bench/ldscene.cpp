// The loading screen's picture of the world being left: the resize of a
// 1920 x 1080 back buffer read back as ARGB into the 1024 x 1024 texture
// (goal with the read-back: under 50 ms), on a scene-like image (sky
// gradient, a horizon, noisy ground); then, on Wine's Direct3D 9, the
// device read-back of a drawn 1920 x 1080 back buffer alone and the whole
// capture (read-back and resize) as the loading screen does it.  The source and the result are left
// as TGA files in ldscene/ beside the program, so that
// bench/ldscenepillow.py can time Pillow's bilinear resize of the same image
// and give the PSNR between the two.
#include "bench/benchdx9.h"
#include "bench/benchoutdir.h"
#include "bench/benchtime.h"
#include "engine/gr/grimage.h"
#include "vx/ui/loading/ldframe.h"

#include <windows.h>

#include <stdio.h>

#include <string>

namespace {

const Coord2u BACK = {1920, 1080};

// The back buffer cleared and read back, alone and followed by the resize.
// A window is no larger than the display (tools/with-display's is 1280 x
// 1024 unless VX_DISPLAY_SCREEN widens it): a smaller back buffer is timed
// as it is and its figures are also given per 1920 x 1080 by pixel count.
int ReadBack(HGrDevice device) {
    const Coord2u back = {GrDeviceGetMetric(device, GR_METRIC_CX), GrDeviceGetMetric(device, GR_METRIC_CY)};
    if (!back.x || !back.y) {
        printf("ldscene: the device has no back buffer\n");
        return 1;
    }
    const Coord2u dims = LdFrameSceneDims(back);
    uint8_t** read = GrImageAlloc(GR_FORMAT_ARGB8888, back, 1, nullptr);
    uint8_t** scaled = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    bool ok = read && scaled;
    uint32_t frame = 0;
    auto draw = [&] {
        const uint32_t colour = 0xFF000000u | (frame++ * 0x010203u & 0xFFFFFFu);
        GrDeviceClear(device, 3, &colour);
        GrDeviceFlush(device);
    };
    const double readBack = BenchSecondsPerCall([&](unsigned) {
        draw();
        ok = GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, back.x, back.y, read[0]) && ok;
        GrDeviceEndFrame(device);
    });
    const double capture = BenchSecondsPerCall([&](unsigned) {
        draw();
        ok = GrDeviceReadPixels(device, GR_FORMAT_ARGB8888, back.x, back.y, read[0]) && ok;
        GrImageResize(scaled, nullptr, GR_FORMAT_ARGB8888, dims, read, nullptr, GR_FORMAT_ARGB8888, back, 0);
        GrDeviceEndFrame(device);
    });
    GrImageFree(read);
    GrImageFree(scaled);
    if (!ok) {
        printf("ldscene: the device did not read its back buffer back\n");
        return 1;
    }
    printf("ldscene: device read-back of %ux%u (clear, flush, read) %.2f ms; capture with the resize to %ux%u "
           "%.2f ms\n",
           back.x, back.y, readBack * 1000, dims.x, dims.y, capture * 1000);
    const double scale = (double)BACK.x * BACK.y / ((double)back.x * back.y);
    if (scale > 1.001)
        printf("ldscene: per %ux%u by pixel count (run with VX_DISPLAY_SCREEN=1920x1200x24 to time it whole): "
               "read-back %.2f ms, capture %.2f ms\n",
               BACK.x, BACK.y, readBack * scale * 1000, capture * scale * 1000);
    const double whole = capture * (scale > 1 ? scale : 1);
    printf("ldscene: capture goal under 50 ms: %s (%.2f ms)\n", whole < 0.05 ? "met" : "missed", whole * 1000);
    return 0;
}

}  // namespace

int main() {
    const Coord2u back = BACK;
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
    const int device = BenchDx9Main("ldscene", BACK.x, BACK.y, ReadBack);
    return saved && !device ? 0 : 1;
}
