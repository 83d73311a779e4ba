// 80 item slots (an inventory and a storage page) against 80 of the
// engine's image-list controls: the CPU time and the memory requests of a
// rebuild of every slot (goal: within 2 times the image lists'); and 50
// hidden selection rings, which must hold no timer and ask for no rebuild.
// The slots show PvP unlocks with a stack count, a mark and a hot key; the
// bench has no data archive, so each slot also carries its waiting child,
// whose layers are not rebuilt here.  The device's commands are dropped.
#include "benchframe.h"
#include "benchtime.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frameinputint.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlanimselection.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/uiicon.h"

#include <stdio.h>

namespace {

constexpr unsigned SLOTS = 80, RINGS = 50;
struct Panel {
    FrameId frame = 0;
    FrameId slots[SLOTS] = {};
};

Panel MakePanel(bool ui, float x, HFrameImageList list) {
    Panel p;
    p.frame = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(p.frame, Vec2{x, 0}, Vec2{500, 768});
    for (unsigned i = 0; i < SLOTS; ++i) {
        FrameId s;
        if (ui) {
            const GmCtlItemImageCreate c = {GM_CTL_ITEM_FLAG_STACK | GM_CTL_ITEM_FLAG_MARK_A, 0, i + 1,
                                            GM_CTL_ITEM_TYPE_PVP_UNLOCK};
            s = FrameCreate(p.frame, 0, (int32_t)i, GmCtlItemImageProc, (uintptr_t)&c, nullptr);
            FrameSendMsg(s, GM_CTL_ITEM_MSG_SET_HOTKEY, (const void*)(uintptr_t)'1', nullptr);
        } else {
            const CtlImageListRecord r = {list, 0};
            s = FrameCreate(p.frame, 0, (int32_t)i, CtlImageListProc, (uintptr_t)&r, nullptr);
        }
        FrameSetRect(s, Vec2{(float)(i % 10) * 48 + 4, (float)(i / 10) * 48 + 4}, Vec2{45, 45});
        FrameAddClass(s, BenchPaintCountProc, 0);
        p.slots[i] = s;
    }
    return p;
}

// CPU and memory requests per rebuild of every slot of the panel.
void Rebuilds(const Panel& p, double* ms, double* requests) {
    unsigned frames = 0;
    const uint32_t req0 = MemGetRequestCount();
    const double cpu0 = BenchThreadCpuSeconds();
    BenchSecondsPerCall([&](unsigned) {
        for (FrameId s : p.slots)
            FrameClearContent(s);
        BenchFramePass();
        ++frames;
    });
    *ms = (BenchThreadCpuSeconds() - cpu0) * 1e3 / frames;
    *requests = (double)(MemGetRequestCount() - req0) / frames;
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    // The slots read the rarity-tint preference.
    PrefInitialize();
    HFrameImageList list = UiIconCreateImageList(SLOTS, 0);
    Panel ui = MakePanel(true, 0, nullptr);
    Panel engine = MakePanel(false, 520, list);
    for (int i = 0; i < 40; ++i)
        BenchFramePass();

    FrameShow(engine.frame, false);
    double uiMs = 0, uiRequests = 0, engineMs = 0, engineRequests = 0;
    Rebuilds(ui, &uiMs, &uiRequests);
    FrameShow(ui.frame, false);
    FrameShow(engine.frame, true);
    Rebuilds(engine, &engineMs, &engineRequests);
    const double ratio = engineMs > 0 ? uiMs / engineMs : 0;
    printf("Rebuild of %u slots: item slots %7.3f ms and %.0f memory requests, image lists %7.3f ms and %.0f "
           "requests, CPU ratio %.2f (goal within 2: %s)\n",
           SLOTS, uiMs, uiRequests, engineMs, engineRequests, ratio, ratio <= 2 ? "met" : "NOT MET");
    FrameDestroy(ui.frame);
    FrameDestroy(engine.frame);
    BenchFramePass();

    // Hidden rings: no timer, no rebuild.
    FrameId holder = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameSetRect(holder, Vec2{0, 0}, Vec2{500, 500});
    for (unsigned i = 0; i < RINGS; ++i) {
        FrameId r = FrameCreate(holder, FRAME_STYLE_HIDDEN, (int32_t)i, UiCtlAnimSelectionProc, 0, nullptr);
        FrameSetRect(r, Vec2{(float)(i % 10) * 48, (float)(i / 10) * 48}, Vec2{45, 45});
        FrameAddClass(r, BenchPaintCountProc, 0);
    }
    const unsigned timers0 = FrameTimerFrameCount();
    BenchRequestsOverPasses(BenchQuick() ? 4 : 200);
    printf("%u hidden selection rings: %u frames with timers, %u layer rebuilds (%s)\n", RINGS, timers0, BenchPaints(),
           timers0 == 0 && BenchPaints() == 0 ? "ok" : "NOT MET");
    FrameDestroy(holder);
    BenchFramePass();
    HandleClose(list);
    UiIconShutdown();
    return 0;
}
