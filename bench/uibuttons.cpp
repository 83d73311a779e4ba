// A panel of 20 of the interface's buttons (art background, label) against
// 20 of the engine's: an unchanged pass rebuilds no layer and allocates
// nothing of its own, and a full rebuild of the UI buttons' content is
// timed against the engine buttons' (goal: within 1.5 times; the UI label's
// glow effect is most of its cost).  The built-in font; the art is the archive's
// (placeholders where there is none).  The device's commands are dropped.
#include "base/rtl/mem.h"
#include "benchframe.h"
#include "benchtime.h"
#include "engine/controls/ctlbtn.h"
#include "vx/ui/controls/uictlbtn.h"

#include <stdio.h>

namespace {

constexpr unsigned BUTTONS = 20;
struct Panel {
    FrameId frame = 0;
    FrameId buttons[BUTTONS] = {};
};

Panel MakePanel(FrameProc proc, uint32_t style, float x) {
    Panel p;
    p.frame = FrameCreate(0, 0, 0, UiBoxFrameClass, 0, nullptr);
    FrameSetRect(p.frame, Vec2{x, 40}, Vec2{480, 700});
    for (unsigned i = 0; i < BUTTONS; ++i) {
        FrameId b = FrameCreate(p.frame, style, (int32_t)i, proc, 0, nullptr);
        FrameSetRect(b, Vec2{(float)(i % 2) * 220 + 10, (float)(i / 2) * 64 + 10}, Vec2{200, 48});
        if (proc == UiCtlBtnProc && (i & 1))
            FrameSetClassFlags(b, UiCtlBtnProc, UI_BTN_CLASS_LARGE, 0);
        CtlBtnSetText(b, L"Button");
        FrameAddClass(b, BenchPaintCountProc, 0);
        p.buttons[i] = b;
    }
    return p;
}

double RebuildMs(const Panel& p) {
    return BenchSecondsPerCall([&](unsigned) {
               for (FrameId b : p.buttons)
                   FrameClearContent(b);
               FrameUpdatePass(16);
               FrameRenderPass(16);
           }) * 1e3;
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    Panel ui = MakePanel(UiCtlBtnProc, UI_BTN_STYLE_ART, 0);
    Panel engine = MakePanel(CtlBtnProc, 0, 520);
    // Art is decoded some passes after first use.
    for (int i = 0; i < 40; ++i) {
        FrameUpdatePass(16);
        FrameRenderPass(16);
    }

    // Unchanged: no layer asked for, and no memory requested beyond what the
    // passes request with the UI panel hidden (the frame system's own).
    const unsigned passes = BenchQuick() ? 4 : 200;
    auto requestsOver = [&](bool shown) {
        FrameShow(ui.frame, shown);
        return BenchRequestsOverPasses(passes);
    };
    const uint32_t baseline = requestsOver(false);
    const uint32_t allocated = requestsOver(true);
    printf("Unchanged panel of %u UI and %u engine buttons, %u passes: %u layer rebuilds, %u memory requests, %u "
           "with the UI panel hidden (%s)\n",
           BUTTONS, BUTTONS, passes, BenchPaints(), allocated, baseline,
           BenchPaints() == 0 && allocated <= baseline ? "ok" : "NOT MET");

    // Every button's content rebuilt each pass.
    const double uiMs = RebuildMs(ui), engineMs = RebuildMs(engine);
    const double ratio = engineMs > 0 ? uiMs / engineMs : 0;
    printf("Full rebuild of %u buttons: UI buttons %7.3f ms, engine buttons %7.3f ms, ratio %.2f (goal within 1.5: "
           "%s)\n",
           BUTTONS, uiMs, engineMs, ratio, ratio <= 1.5 ? "met" : "NOT MET");
    FrameDestroy(ui.frame);
    FrameDestroy(engine.frame);
    return 0;
}
