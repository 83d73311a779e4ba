// 200 of the interface's progress bars (50 each of the action bar in a
// textured skin, the stat bar, the tinted bar and the pulse bar) against 200
// of the engine's: with every value changed each frame, the CPU time of a
// frame (goal: within 2 times the engine bars'); with nothing changed, no
// layer rebuilt and no memory requested beyond what the passes request with
// the UI bars hidden.  The art is the archive's (placeholders where there is
// none); the device's commands are dropped.
#include "benchframe.h"
#include "benchtime.h"
#include "engine/controls/ctlprogress.h"
#include "vx/ui/controls/uictlprogress.h"

#include <stdio.h>

namespace {

constexpr unsigned BARS = 200;
struct Panel {
    FrameId frame = 0;
    FrameId bars[BARS] = {};
};

Panel MakePanel(bool ui, float x) {
    static const FrameProc kinds[4] = {UiCtlProgressActionProc, UiCtlProgressStatProc, UiCtlProgressTintProc,
                                       UiCtlProgressPulseProc};
    Panel p;
    p.frame = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(p.frame, Vec2{x, 0}, Vec2{500, 768});
    for (unsigned i = 0; i < BARS; ++i) {
        const FrameProc proc = ui ? kinds[i % 4] : CtlProgressProc;
        FrameId b = FrameCreate(p.frame, CTL_PROGRESS_STYLE_PERCENT, (int32_t)i, proc, 0, nullptr);
        // Tall enough for the text on every kind that draws one.
        FrameSetRect(b, Vec2{(float)(i % 8) * 60 + 10, (float)(i / 8) * 30 + 4}, Vec2{58, 24});
        if (proc == UiCtlProgressActionProc)
            FrameSendMsg(b, UI_CTL_PROGRESS_ACTION_MSG_SKIN, (const void*)1, nullptr);
        if (proc == UiCtlProgressStatProc)
            FrameSendMsg(b, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)0, nullptr);
        CtlProgressSetCurrent(b, 50);
        FrameAddClass(b, BenchPaintCountProc, 0);
        p.bars[i] = b;
    }
    return p;
}

// CPU per frame with every bar's value changed before the frame.
double ChangingMs(const Panel& p, bool shown) {
    FrameShow(p.frame, shown);
    unsigned frames = 0;
    const double cpu0 = BenchThreadCpuSeconds();
    BenchSecondsPerCall([&](unsigned call) {
        for (unsigned i = 0; i < BARS; ++i)
            CtlProgressSetCurrent(p.bars[i], (call + i) % 101);
        BenchFramePass();
        ++frames;
    });
    return (BenchThreadCpuSeconds() - cpu0) * 1e3 / frames;
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    Panel ui = MakePanel(true, 0);
    Panel engine = MakePanel(false, 520);
    // Art is decoded some passes after first use; the skins' fades end.
    for (int i = 0; i < 40; ++i)
        BenchFramePass();

    // Unchanged: no layer asked for, and no memory requested beyond what the
    // passes request with the UI bars hidden (the frame system's own).
    const unsigned passes = BenchQuick() ? 4 : 200;
    auto requestsOver = [&](bool shown) {
        FrameShow(ui.frame, shown);
        return BenchRequestsOverPasses(passes);
    };
    FrameShow(engine.frame, false);
    const uint32_t baseline = requestsOver(false);
    const uint32_t allocated = requestsOver(true);
    printf("Unchanged: %u UI bars, %u passes: %u layer rebuilds, %u memory requests, %u with the bars hidden (%s)\n",
           BARS, passes, BenchPaints(), allocated, baseline, BenchPaints() == 0 && allocated <= baseline ? "ok" : "NOT MET");

    // Every value changed each frame, one panel shown at a time.
    FrameShow(engine.frame, false);
    const double uiMs = ChangingMs(ui, true);
    FrameShow(ui.frame, false);
    const double engineMs = ChangingMs(engine, true);
    const double ratio = engineMs > 0 ? uiMs / engineMs : 0;
    printf("Values changed every frame, CPU per frame: %u UI bars %7.3f ms, %u engine bars %7.3f ms, ratio %.2f "
           "(goal within 2: %s)\n",
           BARS, uiMs, BARS, engineMs, ratio, ratio <= 2 ? "met" : "NOT MET");
    FrameDestroy(ui.frame);
    FrameDestroy(engine.frame);
    return 0;
}
