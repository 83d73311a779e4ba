// The whole compass's frame (its update: the dial, minimap, face, markers,
// the dots of 300 characters round the player and 8 live pings) against the
// game view's own frame on the demo map (as bench_gmview times it: the
// view's per-frame messages less the map's and the agent view's passes),
// both on a device that drops its commands; medians and their ratio.  The
// view runs first with the walker alone, then the compass with the
// characters (model-less character views in the agent world of the map).
#include "benchagents.h"
#include "benchdemomap.h"
#include "benchframe.h"
#include "benchgmview.h"
#include "benchtime.h"

#include "vx/pref/pref.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/uimsg/uimsg.h"

#include <chrono>
#include <random>
#include <vector>

#include <stdio.h>

namespace {

constexpr unsigned AGENTS = 300;

double s_compassSeconds;  // inside the compass's messages

// Every message of the compass timed (its frame's work is its pre-render).
int32_t TimedCompassProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
    const int32_t result = CompassProc(hdr, payload, reply);
    s_compassSeconds += BenchSince(t);
    return result;
}

// Characters without models spread over the demo map (agent 1 is the walker).
void CreateCharacters() {
    BenchAgentRegisterPlainDef();
    MapRect rect = {};
    if (MapGetRect(&rect))
        AgentSetWorldRect(rect);
    BenchModelLessHostileCharacters();
    std::mt19937                          random(184);
    std::uniform_real_distribution<float> place(-2900, 2900);
    for (AgentId id = 2; id < 2 + AGENTS; ++id) {
        const float x = place(random), y = place(random);
        BenchAgentCreate(id, x, y);
        AvCreateChar(id, 0);
    }
}

// Pings at points round the player until eight live.
void KeepEightPings(FrameId compass, unsigned frame) {
    CompassParts parts = {};
    FrameSendMsg(compass, COMPASS_MSG_GET_PARTS, nullptr, &parts);
    for (unsigned n = CompassCanvasInspect(parts.canvas).pings; n < COMPASS_PINGS; ++n) {
        const UiMsgCompassPoint ping = {(int32_t)((frame + n) % 40) - 20, (int32_t)(n * 5) - 20, COMPASS_PING_RED};
        UiMsgBroadcast<UI_MSG_COMPASS_POINT>(&ping);
    }
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    if (!BenchLoadDemoMap(L"compassframe")) {
        printf("compassframe: the demo map could not be loaded\n");
        return 1;
    }
    PrefInitialize();
    // The game view's own frames first (the walker alone, as bench_gmview),
    // then the compass's with the characters round the player.
    BenchTimedView timedView;
    const unsigned      frames = BenchQuick() ? 50 : 2000;
    std::vector<double> own, dial;
    timedView.Run(frames, &own, nullptr);

    CreateCharacters();
    const FrameId compass = FrameCreate(0, 0, 13, TimedCompassProc, 0, nullptr);
    FrameSetRect(compass, {700, 400}, {256, 282});
    unsigned pings = 0;
    dial.reserve(frames);
    for (unsigned i = 0; i < frames; ++i) {
        KeepEightPings(compass, i);
        AvUpdate(0.016f);
        s_compassSeconds = 0;
        FrameUpdatePass(16);
        FrameRenderPass(16);
        dial.push_back(s_compassSeconds);
        CompassParts parts = {};
        FrameSendMsg(compass, COMPASS_MSG_GET_PARTS, nullptr, &parts);
        pings = CompassCanvasInspect(parts.canvas).pings;
    }
    FrameDestroy(compass);
    FrameUpdatePass(16);
    for (AgentId id = 2; id < 2 + AGENTS; ++id)
        AvDestroyChar(id);
    LinksSet<IAgentView::AvCharOps>(nullptr);
    MapDestroy();
    PrefResetForTest();
    const double om = BenchPercentile(own, 0.5), cm = BenchPercentile(dial, 0.5);
    printf("compassframe: the compass's frame with %u characters and %u pings, %u frames: median %.2f us; "
           "the game view's own frame on the demo map: median %.2f us; ratio %.3f\n",
           AGENTS, pings, frames, cm * 1e6, om * 1e6, om > 0 ? cm / om : 0.0);
    return om > 0 && pings == COMPASS_PINGS ? 0 : 1;
}
