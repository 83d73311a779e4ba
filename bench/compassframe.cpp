// The whole compass's frame (its update: the dial, minimap, face, markers,
// the dots of 300 characters round the player and 8 live pings) against the
// game view's own frame on the demo map (as bench_gmview times it: the
// view's per-frame messages less the map's and the agent view's passes),
// both on a device that drops its commands; medians and their ratio.  The
// view runs first with the walker alone, then the compass with the
// characters (model-less character views in the agent world of the map).
#include "benchdemomap.h"
#include "benchframe.h"
#include "benchgmview.h"
#include "benchtime.h"
#include "benchwalker.h"

#include "engine/agent/agmsg.h"
#include "engine/map/mapview.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <chrono>
#include <random>
#include <vector>

#include <stdio.h>
#include <string.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned AGENTS = 300;

double s_viewSeconds;    // inside the view's per-frame messages
double s_mapSeconds;     // inside the map's view update and drawing passes
double s_agentSeconds;   // inside the agent view
double s_compassSeconds; // inside the compass's messages

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The program's row with the map's and the agent view's passes timed and
// the rest of the world the benchmark does not run answered plainly.
GmViewLinks TimedLinks() {
    GmViewLinks l = LinksProgram<GmViewLinks>();
    l.mapUpdateView =
        [](float dt, const float eye[3], const float target[3], const float up[3], float direction[3]) {
            const Clock::time_point t = Clock::now();
            MapUpdateView(dt, eye, target, up, direction);
            s_mapSeconds += Since(t);
        };
    l.mapDrawReflection =
        [](float dt, uint32_t count, const HGrModel* models) {
            const Clock::time_point t = Clock::now();
            MapDrawReflection(dt, count, models);
            s_mapSeconds += Since(t);
        };
    l.mapDraw =
        [](float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* color) {
            const Clock::time_point t = Clock::now();
            const bool water = MapDraw(dt, models, extra, clear, color);
            s_mapSeconds += Since(t);
            return water;
        };
    l.avUpdate =
        [](float dt) {
            const Clock::time_point t = Clock::now();
            LinksProgram<GmViewLinks>().avUpdate(dt);
            s_agentSeconds += Since(t);
        };
    l.avDraw =
        [](float dt, TArray<HGrModel>* models, uint32_t* before, uint32_t* count) {
            const Clock::time_point t = Clock::now();
            LinksProgram<GmViewLinks>().avDraw(dt, models, before, count);
            s_agentSeconds += Since(t);
        };
    l.avSetCamera = [](const Vec3&, const Vec3&) {};
    l.avGetControlled = [] { return (AgentId)1; };
    l.avPick = [](uint32_t, float, float) { return (AgentId)0; };
    l.avSelectSetHover = [](AgentId) {};
    BenchGameMapMission(&l);
    return l;
}

// The view's per-frame messages timed whole.
int32_t TimedViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_FRAME_TICK:
    case FRAME_MSG_TIMING:
    case FRAME_MSG_PRE_RENDER:
    case FRAME_MSG_CACHE_DRAW: {
        const Clock::time_point t = Clock::now();
        const int32_t result = GmViewProc(hdr, payload, reply);
        s_viewSeconds += Since(t);
        return result;
    }
    }
    return GmViewProc(hdr, payload, reply);
}

// Every message of the compass timed (its frame's work is its pre-render).
int32_t TimedCompassProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const Clock::time_point t = Clock::now();
    const int32_t result = CompassProc(hdr, payload, reply);
    s_compassSeconds += Since(t);
    return result;
}

void Notify(const AgentNotify&) {}
void Factory(AgentId, uint32_t, const void*, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = Notify;
    *object = nullptr;
}
uint32_t Hostile(AgentId) { return 3; }
HModel   NoModel(AgentId, uint32_t, uint32_t, uint32_t) { return nullptr; }

// Characters without models spread over the demo map (agent 1 is the walker).
void CreateCharacters() {
    AgentRegisterDef(1, Factory);
    MapRect rect = {};
    if (MapGetRect(&rect))
        AgentSetWorldRect(rect);
    AvModuleHooksReset();
    AvCharInstallHooks();
    AvModuleHooksGet()->charAllegiance = Hostile;
    static IAgentView::AvCharOps charOps = {};
    charOps.compositeCreate = NoModel;
    LinksSet<IAgentView::AvCharOps>(&charOps);
    AvInitialize();
    std::mt19937                          random(184);
    std::uniform_real_distribution<float> place(-2900, 2900);
    for (AgentId id = 2; id < 2 + AGENTS; ++id) {
        AgentMsgCreate msg = {};
        msg.id = AGENT_MSG_CREATE;
        msg.agent = id;
        msg.agentDef = 1;
        msg.position[0] = place(random);
        msg.position[1] = place(random);
        msg.facingVector[0] = 1;
        msg.facingKind = 1;
        msg.maxSpeed = 300;
        msg.moveSpeed = 1;
        const float radius = 20;
        memcpy(&msg.boundingRadius, &radius, 4);
        AgentMsgDispatch(&msg);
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
    const UiLinks           ui = BenchIdleUiLinks();
    TLinksSwap<UiLinks>     uiLinks(ui);
    TLinksSwap<GmCamLinks>  camLinks(kBenchWalkerLinks);
    const GmViewLinks       timed = TimedLinks();
    TLinksSwap<GmViewLinks> viewLinks(timed);
    // The game view's own frames first (the walker alone, as bench_gmview),
    // then the compass's with the characters round the player.
    const unsigned frames = BenchQuick() ? 50 : 2000;
    std::vector<double> own, dial;
    own.reserve(frames);
    dial.reserve(frames);
    const FrameId view = FrameCreate(0, 0, 6, TimedViewProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    for (unsigned i = 0; i < frames; ++i) {
        BenchWalk(i);
        s_viewSeconds = s_mapSeconds = s_agentSeconds = 0;
        FrameUpdatePass(16);
        FrameRenderPass(16);
        own.push_back(s_viewSeconds - s_mapSeconds - s_agentSeconds);
    }
    FrameDestroy(view);
    FrameUpdatePass(16);

    CreateCharacters();
    const FrameId compass = FrameCreate(0, 0, 13, TimedCompassProc, 0, nullptr);
    FrameSetRect(compass, {700, 400}, {256, 282});
    unsigned pings = 0;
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
