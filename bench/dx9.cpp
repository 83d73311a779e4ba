// The Direct3D 9 back end under Wine: how closely the frame-rate limit keeps
// its interval (mean absolute error against 1000 / rate whole milliseconds),
// what a present costs, with the swap and with only the end-of-frame work,
// texture uploads through the core's blit against memcpy of the same bytes,
// and reading a 640 x 480 frame back.
#include "benchdevice.h"
#include "benchtime.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

#include <windows.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

// One texture of the core: level 0 of TEX_SIZE in ARGB 8888, offered in the
// format the benchmark asks for; the blit converts as the core's does.
constexpr uint32_t TEX_SIZE = 1024;
// Source pixels of every TexBlt, kept in ARGB 8888 whatever format is asked for; main fills them
// before it creates its textures.
std::vector<uint32_t> s_texels;
// The format TexGetFormat reports; main changes it between upload rounds, before the textures of
// that round are created.
GrFormat s_texFormat = GR_FORMAT_ARGB8888;

void TexGetInfo(DdiId, Coord2u* dims, uint32_t* levels, uint32_t* flags) {
    *dims = {TEX_SIZE, TEX_SIZE};
    *levels = 1;
    *flags = 0;
}
// n counts through the formats on offer. There is just one, so n = 1 already gets false.
bool TexGetFormat(DdiId, uint32_t n, GrFormat* format, uint32_t* bits) {
    if (n)
        return false;
    *format = s_texFormat;
    *bits = ImgFmtGetBitCount(s_texFormat);
    return true;
}
uint32_t TexGetType(DdiId) { return 0; }
// Writes at the pitch it is given, so it serves both as the upcall during texture creation and as
// main's direct blit into a locked texture.
void TexBlt(DdiId, uint8_t* dest, GrFormat format, uint32_t pitch, uint32_t) {
    const uint8_t* source = (const uint8_t*)s_texels.data();
    ImgBltLevels(&dest, nullptr, format, &pitch, &source, nullptr, GR_FORMAT_ARGB8888, nullptr,
                 Coord2u{TEX_SIZE, TEX_SIZE}, 1, 0, nullptr);
}

std::vector<uint8_t> s_frame;
// Copies row by row because the source pitch may be larger than the row. At 640 x 480 a row is
// 2,560 bytes and the packed frame 1,228,800; after the first call the buffer already has that
// size. A null source leaves the last frame as it was.
void ReadConvert(void*, uint32_t, uint32_t, uint32_t, const void* source, uint32_t, uint32_t width, uint32_t height,
                 uint32_t pitch) {
    if (!source)
        return;
    s_frame.resize((size_t)width * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        memcpy(&s_frame[(size_t)y * width * 4], (const uint8_t*)source + (size_t)y * pitch, (size_t)width * 4);
}

// Sends one command as a stream of a single record. The command is taken by value, so size and
// kind are stamped on a copy and the caller can send the same structure again and again, as the
// timed loops do.
template <class T> uint32_t Run(uint32_t kind, T cmd) {
    cmd.size = sizeof(T);
    cmd.kind = kind;
    return DdiExecute(1, sizeof(T), &cmd);
}

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return (double)count.QuadPart / (double)frequency.QuadPart;
}

}  // namespace

// Runs four measurements on one device: frame limit, present, uploads and read-back. Metrics set
// between them reach the device through an APPLY_SETTINGS command, so a changed metric is followed
// by one before anything is timed.
int main() {
    static DdiUpcallTable upcalls = {};
    benchdevice::Install(&upcalls);
    upcalls.textureGetInfo = (DdiUpcallProc)TexGetInfo;
    upcalls.textureGetFormat = (DdiUpcallProc)TexGetFormat;
    upcalls.textureGetType = (DdiUpcallProc)TexGetType;
    upcalls.textureBlt = (DdiUpcallProc)TexBlt;
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CX, 320, 0);
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CY, 240, 0);
    // Vertical sync is off, so that the presents are paced by the frame limit and not by the
    // display.
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_VSYNC, 0, 0);

    DdiCmdCreateDevice create = {};
    create.upcalls = &upcalls;
    DdiCmdApplySettings apply = {};
    apply.pending = GR_PENDING_ALL;
    // The settings are applied just if the device was created; either failure ends the run.
    if (Run(DDI_CMD_CREATE_DEVICE, create) != DDI_OK || Run(DDI_CMD_APPLY_SETTINGS, apply) != DDI_OK) {
        printf("dx9: no Direct3D device\n");
        return 1;
    }
    DdiCmdPresent present = {};
    DdiCmdClear clear = {};
    clear.flags = DDI_CLEAR_COLOR;

    for (uint32_t rate : {30u, 60u, 100u}) {
        benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE, rate, 0);
        apply.pending = 0x10;
        Run(DDI_CMD_APPLY_SETTINGS, apply);
        // Whole milliseconds by integer division: 33 for 30 fps, 16 for 60 and 10 for 100. The
        // errors below are taken against these, not against 16.67.
        const uint32_t interval = 1000 / rate;
        std::vector<double> stamps;
        for (int frame = 0; frame < 121; ++frame) {
            Run(DDI_CMD_CLEAR, clear);
            // The long sleep is half the interval, 8 ms at 60 fps, which leaves the limiter time
            // to fill up in both kinds of frame.
            Sleep(frame % 3 == 0 ? interval / 2 : 1);  // some frames take longer than others
            Run(DDI_CMD_PRESENT, present);
            stamps.push_back(Now());
        }
        double error = 0, worst = 0;
        // The gap between the first two stamps is left out as start-up. 121 stamps then give 119
        // gaps, the number the sum is divided by.
        for (size_t i = 2; i < stamps.size(); ++i) {
            double gap = (stamps[i] - stamps[i - 1]) * 1000 - interval;
            error += fabs(gap);
            worst = fabs(gap) > worst ? fabs(gap) : worst;
        }
        error /= (double)(stamps.size() - 2);
        printf("dx9 frame limit %3u fps (%2u ms): mean absolute interval error %.2f ms, worst %.2f ms\n", rate,
               interval, error, worst);
    }

    // The loop leaves the limit at 100 fps; without this reset the present times below would
    // include the wait for the 10 ms interval.
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE, 0, 0);
    apply.pending = 0x10;
    Run(DDI_CMD_APPLY_SETTINGS, apply);
    double swap = BenchSecondsPerCall([&](unsigned) { Run(DDI_CMD_PRESENT, present); });
    // With this flag the present does its end-of-frame work without the swap, so the difference
    // between the two figures is the cost of the swap.
    present.firstAfterReset = 1;
    double frameWork = BenchSecondsPerCall([&](unsigned) { Run(DDI_CMD_PRESENT, present); });
    printf("dx9 present 320x240: %.1f us with the swap, %.2f us end-of-frame work only\n", swap * 1e6,
           frameWork * 1e6);

    // Uploads: creating a 1024 x 1024 texture fills it through the blit.
    s_texels.resize(TEX_SIZE * TEX_SIZE);
    // The product wraps at 32 bits. As the multiplier is odd, no two texels get the same value, so
    // the source is not a flat colour.
    for (uint32_t i = 0; i < TEX_SIZE * TEX_SIZE; ++i)
        s_texels[i] = i * 2654435761u;
    DxDeviceContext* context = IDxGetContext(1);
    std::vector<uint32_t> copy(TEX_SIZE * TEX_SIZE);
    double copySeconds = BenchSecondsPerCall([&](unsigned call) {
        // One texel changes before every copy, so no two successive copies have the same input;
        // the remainder keeps the index in range however many calls are made.
        s_texels[call % s_texels.size()] ^= 1;
        memcpy(copy.data(), s_texels.data(), copy.size() * 4);
    });
    // 1024 x 1024 texels of 4 bytes are 4 MB, so a copy in 1 ms prints as 4000 MB/s.
    printf("dx9 memcpy of 4 MB: %.0f MB/s\n", 4.0 / copySeconds);
    for (GrFormat format : {GR_FORMAT_ARGB8888, GR_FORMAT_ARGB4444, GR_FORMAT_RGB565}) {
        s_texFormat = format;
        // Creation asks for size and format and fills the texture through the upcalls above.
        // Destroying it is part of the time too.
        double upload = BenchSecondsPerCall([&](unsigned) {
            DxTexture* texture = IDxTextureCreate(context, 1);
            if (texture)
                IDxTextureDestroy(texture);
        });
        // The blit alone, into a texture that exists: lock, blit, unlock.
        DxTexture* texture = IDxTextureCreate(context, 1);
        // Null if the creation failed; the blit then counts as 0 seconds, and the print below
        // guards its division against that.
        auto* plain = texture ? (IDirect3DTexture9*)texture->texture : nullptr;
        double blit = plain ? BenchSecondsPerCall([&](unsigned) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(plain->LockRect(0, &locked, nullptr, 0))) {
                TexBlt(1, (uint8_t*)locked.pBits, format, (uint32_t)locked.Pitch, 0);
                plain->UnlockRect(0);
            }
        }) : 0;
        if (texture)
            IDxTextureDestroy(texture);
        printf("dx9 upload 1024x1024 ARGB 8888 as %ls: with creation %.2f ms (%.0f MB/s of source), "
               "lock-blit-unlock %.2f ms (%.0f MB/s)\n",
               ImgFmtGetName(format), upload * 1e3, 4.0 / upload, blit * 1e3, blit > 0 ? 4.0 / blit : 0.0);
    }

    DdiCmdReadPixels read = {};
    std::vector<uint32_t> dest(640 * 480);
    read.convert = ReadConvert;
    read.width = 640;
    read.height = 480;
    read.bits = dest.data();
    // The window is brought to the size of the read before the reads start, so that the whole 640
    // x 480 area exists.
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CX, 640, 0);
    benchdevice::SetModeMetric(1, GR_MODE_WINDOWED, GR_METRIC_CY, 480, 0);
    apply.pending = GR_PENDING_ALL;
    Run(DDI_CMD_APPLY_SETTINGS, apply);
    double readBack = BenchSecondsPerCall([&](unsigned) {
        // The clear gives the device fresh work before each read, so the time includes waiting for
        // it to finish.
        Run(DDI_CMD_CLEAR, clear);
        Run(DDI_CMD_READ_PIXELS, read);
    });
    printf("dx9 read-back of a 640x480 frame (clear, copy to system memory, lock, hand over): %.2f ms\n",
           readBack * 1e3);

    // Wine kills a process that exits with a live Direct3D device, so it is destroyed before main
    // returns.
    DdiCmdDestroyDevice destroy = {};
    Run(DDI_CMD_DESTROY_DEVICE, destroy);
    return 0;
}
