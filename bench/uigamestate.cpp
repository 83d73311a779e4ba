// UiGetState: a broadcast of UI_MSG_QUERY_UI_STATE answered by the Game frame
// among 50 other subscribers, against reading a state word directly.  Every
// window may ask it on every input event.  Goal: under 1 us a call.
#include "bench/benchtime.h"
#include "engine/frame/frameint.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

namespace {

volatile uint32_t s_sink = 0;
volatile uint32_t s_state = UI_STATE_PREGAME_CHAR_SELECT;

// The other subscribers hear the query and leave the reply alone.
int32_t ListenerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_MSG_QUERY_UI_STATE)
        s_sink = s_sink + 1;
    return FrameDefProc(hdr, payload, reply);
}

// The pre-game on its character select.
int32_t PregameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_GAME_MSG_QUERY_STATE && reply) {
        *(uint32_t*)reply = UI_STATE_PREGAME_CHAR_SELECT;
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

}  // namespace

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    // The Game frame's neighbours do nothing here.
    UiLinks links = LinksProgram<UiLinks>();
    links.friendStartup = [] {};
    links.missionStartListening = [] {};
    links.downloadSetMode = [](unsigned) {};
    LinksSet<UiLinks>(&links);
    FrameProc children[UI_GAME_CHILDREN] = {};
    for (int32_t code = 0; code < UI_GAME_CHILDREN; ++code)
        children[code] = code == UI_GAME_CHILD_PREGAME ? PregameProc : ListenerProc;
    UiGameChildProcsSet(children);

    for (int i = 0; i < 25; ++i) {
        const FrameId f = FrameCreate(0, 0, 0, ListenerProc, 0, nullptr);
        FrameMsgSubscribe(f, UI_MSG_QUERY_UI_STATE);
    }
    const FrameId game = UiGameCreate(0);
    for (int i = 0; i < 25; ++i) {
        const FrameId f = FrameCreate(0, 0, 0, ListenerProc, 0, nullptr);
        FrameMsgSubscribe(f, UI_MSG_QUERY_UI_STATE);
    }
    if (!game || UiGetState() != UI_STATE_PREGAME_CHAR_SELECT) {
        printf("the Game frame does not answer: %u\n", UiGetState());
        return 1;
    }

    printf("ns per UI state read: UiGetState among 50 subscribers, a direct read, ratio (goal < 1000 ns)\n");
    // The best of rounds taken in turn, so a busy machine weighs on both alike.
    double query = 1, direct = 1;
    for (int round = 0; round < 5; ++round) {
        const double q = BenchSecondsPerCall([](unsigned) { s_sink = s_sink + UiGetState(); });
        const double d = BenchSecondsPerCall([](unsigned) { s_sink = s_sink + s_state; });
        query = q < query ? q : query;
        direct = d < direct ? d : direct;
    }
    printf("UiGetState %8.1f ns\ndirect     %8.2f ns\nratio      %8.0f\n", query * 1e9, direct * 1e9,
           direct > 0 ? query / direct : 0.0);
    printf("%s\n", query < 1e-6 ? "goal met" : "goal missed");
    return 0;
}
