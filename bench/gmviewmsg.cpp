// One subscribed UI message broadcast to the game view on the demo map,
// against the same broadcast to a subscriber that does nothing: the view's
// own dispatch and handling over the frame system's.  Two messages: the
// camera's effect removal (a plain handler) and a name-plate update for an
// agent without a plate (a walk over the view's children).
#include "benchdemomap.h"
#include "benchframe.h"
#include "benchgmview.h"
#include "benchtime.h"

#include "vx/pref/pref.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

namespace {

int32_t NothingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return FrameDefProc(hdr, payload, reply);
}

// The program's row with the mission answered plainly: the benchmark has no
// mission client running.
GmViewLinks ViewLinks() {
    GmViewLinks l = LinksProgram<GmViewLinks>();
    BenchGameMapMission(&l);
    return l;
}

double PerBroadcast(uint32_t msgId, const void* payload) {
    return BenchSecondsPerCall([&](unsigned) { FrameMsgBroadcast(msgId, payload, nullptr); });
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    if (!BenchLoadDemoMap(L"gmviewmsg")) {
        printf("gmviewmsg: the demo map could not be loaded\n");
        return 1;
    }
    PrefInitialize();
    const UiLinks           ui = BenchIdleUiLinks();
    TLinksSwap<UiLinks>     uiLinks(ui);
    const GmViewLinks       links = ViewLinks();
    TLinksSwap<GmViewLinks> viewLinks(links);

    const UiMsgBuff effect = {30};
    UiMsgAgentPlate plate = {};
    plate.agent = 2;
    plate.text = L"";
    const struct {
        const char* what;
        uint32_t    msgId;
        const void* payload;
    } messages[] = {
        {"effect removed", UI_MSG_EFFECT_REMOVED, &effect},
        {"plate update", UI_MSG_AGENT_PLATE_UPDATE, &plate},
    };
    double base[2] = {}, own[2] = {};

    const FrameId nothing = FrameCreate(0, 0, 0, NothingProc, 0, nullptr);
    for (unsigned i = 0; i < 2; ++i) {
        FrameMsgSubscribe(nothing, messages[i].msgId);
        base[i] = PerBroadcast(messages[i].msgId, messages[i].payload);
    }
    FrameDestroy(nothing);
    FrameUpdatePass(16);

    const FrameId view = FrameCreate(0, 0, 6, GmViewProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    FrameUpdatePass(16);
    for (unsigned i = 0; i < 2; ++i)
        own[i] = PerBroadcast(messages[i].msgId, messages[i].payload);
    FrameDestroy(view);
    FrameUpdatePass(16);
    MapDestroy();

    for (unsigned i = 0; i < 2; ++i)
        printf("gmviewmsg: %s to the game view %.3f us a broadcast, to a subscriber that does nothing %.3f us; "
               "ratio %.2f\n",
               messages[i].what, own[i] * 1e6, base[i] * 1e6, base[i] > 0 ? own[i] / base[i] : 0.0);
    return base[0] > 0 ? 0 : 1;
}
