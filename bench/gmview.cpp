// The game view's own frame on the demo map, on a device that drops its
// commands: its tick, timing, pre-render and draw messages (camera update
// and application, walking, the pump, the model list) with the map's and
// the agent view's passes taken out, against MapUpdateView plus the map's
// two drawing passes on the same frames.  Median and 99th percentile of
// each, and their ratio.
#include "benchdemomap.h"
#include "benchframe.h"
#include "benchgmview.h"
#include "benchtime.h"
#include "benchwalker.h"

#include "engine/map/mapview.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uilinks.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <stdio.h>

namespace {

using Clock = std::chrono::steady_clock;

double s_viewSeconds;  // inside the view's per-frame messages
double s_mapSeconds;   // inside the map's view update and drawing passes
double s_agentSeconds; // inside the agent view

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


}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    if (!BenchLoadDemoMap(L"gmview")) {
        printf("gmview: the demo map could not be loaded\n");
        return 1;
    }
    PrefInitialize();
    const UiLinks           ui = BenchIdleUiLinks();
    TLinksSwap<UiLinks>     uiLinks(ui);
    TLinksSwap<GmCamLinks>  camLinks(kBenchWalkerLinks);
    const GmViewLinks       timed = TimedLinks();
    TLinksSwap<GmViewLinks> viewLinks(timed);

    const FrameId view = FrameCreate(0, 0, 6, TimedViewProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    const unsigned frames = BenchQuick() ? 50 : 2000;
    std::vector<double> own, map;
    own.reserve(frames);
    map.reserve(frames);
    for (unsigned i = 0; i < frames; ++i) {
        BenchWalk(i);
        s_viewSeconds = s_mapSeconds = s_agentSeconds = 0;
        FrameUpdatePass(16);
        FrameRenderPass(16);
        own.push_back(s_viewSeconds - s_mapSeconds - s_agentSeconds);
        map.push_back(s_mapSeconds);
    }
    FrameDestroy(view);
    FrameUpdatePass(16);
    MapDestroy();
    const double om = BenchPercentile(own, 0.5), o99 = BenchPercentile(own, 0.99);
    const double mm = BenchPercentile(map, 0.5), m99 = BenchPercentile(map, 0.99);
    printf("gmview: the game view's own time a frame on the demo map, %u frames: median %.2f us, p99 %.2f us; "
           "MapUpdateView and the map's drawing passes on the same frames: median %.2f us, p99 %.2f us; "
           "ratio %.3f (median), %.3f (p99)\n",
           frames, om * 1e6, o99 * 1e6, mm * 1e6, m99 * 1e6, mm > 0 ? om / mm : 0.0, m99 > 0 ? o99 / m99 : 0.0);
    return mm > 0 ? 0 : 1;
}
