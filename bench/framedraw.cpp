// Drawing the frames: the render pass of an unchanged 2,000-frame interface
// (the frame system's part, then the device's end of frame), a full rebuild
// after one window is shown or hidden, and the draw records per pass against
// the frames drawn.  The device's commands are counted, not executed.
#include "base/rtl/prop.h"
#include "benchdraws.h"
#include "benchtime.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdev.h"

#include <stdio.h>

#include <chrono>

namespace {

HGrMaterial s_material;

// Every frame paints one quad over its client area into layer 0.
int32_t QuadProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p->layerFlags & 1)
            FrameAddTexture(hdr->frameId, p->client, s_material, Vec2{1, 1}, Vec2{0, 0}, 0, nullptr);
    }
    return 0;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    IGrDeviceSetExecutor(BenchCountDrawsExecute);
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    if (!device) {
        printf("no device\n");
        return 1;
    }
    s_material = GrBuildColorMaterialDefault(0xFF808080);
    FrameStartOn(device, false);
    FrameWindowSize(1024, 768);
    FrameId windows[40];
    for (unsigned w = 0; w < 40; ++w) {
        windows[w] = FrameCreate(0, 0, (int32_t)w, QuadProc, 0, nullptr);
        FrameSetRect(windows[w], Vec2{(float)(w % 8) * 120, (float)(w / 8) * 140}, Vec2{110, 130});
        for (unsigned c = 0; c < 49; ++c) {
            FrameId child = FrameCreate(windows[w], 0, (int32_t)c, QuadProc, 0, nullptr);
            FrameSetRect(child, Vec2{(float)(c % 7) * 15 + 2, (float)(c / 7) * 18 + 2}, Vec2{14, 16});
        }
    }
    unsigned frames = FrameGetLiveCount() - 1;
    for (int i = 0; i < 4; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }

    // An unchanged interface: the frame system's steps, then the end of frame.
    using Clock = std::chrono::steady_clock;
    Clock::duration own{}, replay{}, end{};
    unsigned passes = 0;
    g_benchDraws = g_benchBatches = 0;
    unsigned buildsBefore = FrameCacheCommandBuilds();
    Clock::time_point start = Clock::now();
    while (Seconds(Clock::now() - start) < 1.0) {
        FrameUpdatePass(16);
        Clock::time_point a = Clock::now();
        FrameLayoutPass();
        FrameMousePass();
        FrameContentUpdate(0.016f);
        Clock::time_point r = Clock::now();
        FrameCacheDraw(0.016f);
        Clock::time_point b = Clock::now();
        GrDeviceEndFrame(device);
        end += Clock::now() - b;
        own += r - a;
        replay += b - r;
        ++passes;
    }
    printf("Render pass, %u frames unchanged: layout, mouse and content %7.3f ms; command-list replay with the "
           "core's model gathering %7.3f ms; device end of frame %7.3f ms; %u command-list builds\n",
           frames, Seconds(own) * 1e3 / passes, Seconds(replay) * 1e3 / passes, Seconds(end) * 1e3 / passes,
           FrameCacheCommandBuilds() - buildsBefore);
    printf("Draw records per pass: %.1f draws in %.1f batches for %u frames, %u commands\n",
           (double)g_benchDraws / passes, (double)g_benchBatches / passes, frames, FrameCacheCommandCount());

    // One window hidden or shown again every pass: the draw list, the command
    // list and the window's content are built again.
    double rebuildMs = BenchSecondsPerCall([&](unsigned i) {
        FrameShow(windows[7], (int)(i & 1));
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }) * 1e3;
    printf("Render pass after one visibility change: %7.3f ms\n", rebuildMs);

    FrameShutdown();
    FrameReleaseIds();
    HandleClose(s_material);
    GrDeviceFlush(device);
    HandleClose(device);
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
