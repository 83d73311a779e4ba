// The root frame's per-frame pump while idle (no downloads running): the
// frame tick broadcast to the root among 20 other subscribers and its five
// calls, against the client tick's old pump alone (the download layer's
// check and pump).  The text, queue and sound steps are empty here, so the
// figure is what the root adds.  Goal: within 1.2 times the old pump.
#include "bench/benchframe.h"
#include "bench/benchtime.h"
#include "vx/download/download.h"
#include "vx/pref/pref.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiroot.h"

#include <stdio.h>

namespace {

volatile uint32_t s_sink = 0;

// The old tick's pump: downloads only.
void OldPump() {
    if (DownloadIsEnabled())
        DownloadPump();
}

int32_t ListenerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_FRAME_TICK)
        s_sink = s_sink + 1;
    return FrameDefProc(hdr, payload, reply);
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    // The Game frame's screens read the preferences, as the program's
    // start-up has them.
    PrefInitialize();
    // The neighbours of the root and its Game frame do nothing here.
    UiLinks links = LinksProgram<UiLinks>();
    links.downloadPump = OldPump;
    links.textUpdate = [](uint32_t ms) { s_sink = s_sink + ms; };
    links.textBufferRecycle = [] {};
    links.gcMsgQueuePump = [](uint32_t ms) { s_sink = s_sink + ms; };
    links.sndUpdate = [] {};
    links.eventRegister = [](unsigned, EventHandler) {};
    links.eventUnregister = [](unsigned, EventHandler) {};
    links.chatShutdown = [] {};
    links.friendStartup = [] {};
    links.friendShutdown = [] {};
    links.missionStartListening = [] {};
    links.missionLeave = [] {};
    links.downloadSetMode = [](unsigned) {};
    links.downloadIndicatorEnable = [](bool) {};
    LinksSet<UiLinks>(&links);

    // The Game frame's screens are not what is measured: plain frames.
    FrameProc children[UI_GAME_CHILDREN] = {};
    for (FrameProc& child : children)
        child = FrameDefProc;
    UiGameChildProcsSet(children);

    for (int i = 0; i < 10; ++i)
        FrameMsgSubscribe(FrameCreate(0, 0, 0, ListenerProc, 0, nullptr), FRAME_MSG_FRAME_TICK);
    const FrameId root = FrameCreate(0, 0, 0, UiRootProc, 0, L"Root");
    for (int i = 0; i < 10; ++i)
        FrameMsgSubscribe(FrameCreate(0, 0, 0, ListenerProc, 0, nullptr), FRAME_MSG_FRAME_TICK);
    if (!root) {
        printf("no root\n");
        return 1;
    }
    const FrameMsgFrameTick tick = {0.016f, 0.016f, 0};
    // The same listeners hear the tick in both cases: only the root differs.
    auto withRoot = [&](unsigned) { FrameBroadcastSystem(FRAME_MSG_FRAME_TICK, &tick, nullptr); };
    // The old tick: the download pump, and the tick without the root.
    auto oldTick = [&](unsigned) {
        OldPump();
        FrameBroadcastSystem(FRAME_MSG_FRAME_TICK, &tick, nullptr);
    };

    printf("ns per frame: the tick with the root's pump, the old pump with the same tick, ratio (goal <= 1.2)\n");
    double root_ = 1, old = 1;
    for (int round = 0; round < 5; ++round) {
        const double r = BenchSecondsPerCall(withRoot);
        FrameMsgUnsubscribe(root, FRAME_MSG_FRAME_TICK);
        const double o = BenchSecondsPerCall(oldTick);
        FrameMsgSubscribe(root, FRAME_MSG_FRAME_TICK);
        root_ = r < root_ ? r : root_;
        old = o < old ? o : old;
    }
    printf("root pump %8.1f ns\nold pump  %8.1f ns\nratio     %8.2f\n", root_ * 1e9, old * 1e9,
           old > 0 ? root_ / old : 0.0);
    printf("%s\n", old > 0 && root_ / old <= 1.2 ? "goal met" : "goal missed");
    FrameDestroy(root);
    LinksSet<UiLinks>(nullptr);
    return 0;
}
