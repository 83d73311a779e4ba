// Screenshot latency at 1024 x 768 on the Direct3D 9 back end under Wine: the
// back buffer read back (GrDeviceReadPixels), a picture of a frame's
// complexity written as the shot's JPEG file, their sum (what the player
// waits for), and the whole shot as the module writes it (UiScreenshotWrite,
// of the cleared frame).  The picture is left in uiscreenshot/frame.bmp
// beside the program, so that bench/uiscreenshotpillow.py can time Pillow
// writing the same pixels as a JPEG at the same quality and give the ratio.
// Run under tools/with-display.
#include "bench/benchdx9.h"
#include "bench/benchoutdir.h"
#include "bench/benchtime.h"
#include "engine/gr/ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "vx/ui/uiscreenshot.h"

#include <windows.h>

#include <stdio.h>

#include <string>

namespace {

constexpr uint32_t SHOT_CX = 1024, SHOT_CY = 768;

// Gradients, a noisy band, edges and a flat quarter: about what a frame of
// the game gives the encoder.
void FillPicture(uint8_t** bits) {
    uint32_t seed = 1;
    for (uint32_t y = 0; y < SHOT_CY; ++y)
        for (uint32_t x = 0; x < SHOT_CX; ++x) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t noise = y < 256 ? (seed >> 16) & 0x3F : 0;
            const uint32_t c = x >= 512 && y >= 384 ? ((x / 32 + y / 32) & 1 ? 0xC81E3C : 0x204080)
                                                    : ((x / 4 + noise) & 0xFF) << 16 | ((y / 3) & 0xFF) << 8 |
                                                          ((x + y) / 8 & 0xFF);
            ((uint32_t*)bits[0])[y * SHOT_CX + x] = 0xFF000000 | c;
        }
}

int Run(HGrDevice device) {
    const Coord2u dims = {SHOT_CX, SHOT_CY};
    uint8_t** frame = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    uint8_t** picture = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
    if (!frame || !picture)
        return 1;
    FillPicture(picture);
    const uint32_t grey = 0xFF406080;
    GrDeviceClear(device, DDI_CLEAR_COLOR, &grey);
    GrDeviceEndFrame(device);

    bool read = true;
    const double readMs = 1000 * BenchSecondsPerCall([&](unsigned) {
        read = GrDeviceReadPixels(device, 0, SHOT_CX, SHOT_CY, frame[0]) && read;
    });
    const std::wstring dir = BenchOutDir(L"uiscreenshot");
    const std::wstring jpeg = dir + L"shot.jpg";
    bool written = true;
    const double jpegMs = 1000 * BenchSecondsPerCall([&](unsigned) {
        written = GrImageSaveFile(jpeg.c_str(), picture, nullptr, GR_FORMAT_XRGB8888, dims, 1) && written;
    });
    wchar_t path[MAX_PATH];
    bool shot = true;
    const double shotMs = 1000 * BenchSecondsPerCall([&](unsigned) {
        lstrcpynW(path, (dir + L"whole.jpg").c_str(), MAX_PATH);
        shot = UiScreenshotWrite(MAX_PATH, path) && shot;
    });
    uint8_t** rgb = GrImageAlloc(GR_FORMAT_RGB888, dims, 1, nullptr);
    GrImageBlt(rgb, nullptr, GR_FORMAT_RGB888, nullptr, picture, nullptr, GR_FORMAT_XRGB8888, dims, 1, 0);
    const bool left = rgb && GrImageSaveFile((dir + L"frame.bmp").c_str(), rgb, nullptr, GR_FORMAT_RGB888, dims, 1);

    printf("screenshot %ux%u: read-back %.2f ms, JPEG file %.2f ms, together %.2f ms; whole shot of the cleared "
           "frame %.2f ms\n",
           SHOT_CX, SHOT_CY, readMs, jpegMs, readMs + jpegMs, shotMs);
    printf("screenshot: picture %s uiscreenshot/ for uiscreenshotpillow.py (its ratio: /usr/bin/python3 "
           "bench/uiscreenshotpillow.py <bench folder> %.2f)\n",
           left ? "left in" : "not written to", readMs + jpegMs);
    GrImageFree(rgb);
    GrImageFree(picture);
    GrImageFree(frame);
    if (!read || !written || !shot) {
        printf("screenshot: a read-back or a write failed (read %d, JPEG %d, shot %d)\n", read, written, shot);
        return 1;
    }
    return 0;
}

}  // namespace

int main() { return BenchDx9Main("screenshot", SHOT_CX, SHOT_CY, Run); }
