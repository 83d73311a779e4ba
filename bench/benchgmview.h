// The game view's benchmarks: the UI links with the pump's modules stopped
// (they are not running in a benchmark), the mission answered as a plain
// game map for a player, and the view's own frame timed apart from the
// map's and the agent view's passes.
#pragma once

#include "benchtime.h"
#include "benchwalker.h"

#include "engine/map/mapview.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uilinks.h"

#include <chrono>
#include <vector>

inline UiLinks BenchIdleUiLinks() {
    UiLinks ui = LinksProgram<UiLinks>();
    ui.downloadPump = [] {};
    ui.textUpdate = [](uint32_t) {};
    ui.textBufferRecycle = [] {};
    ui.gcMsgQueuePump = [](uint32_t) {};
    ui.chatEditEnableNames = [](bool) {};
    return ui;
}

inline void BenchGameMapMission(GmViewLinks* l) {
    l->cinematicIsRunning = [] { return false; };
    l->missionGetMap = [] { return MISSION_MAP_GAME; };
    l->missionIsObserver = [] { return false; };
    l->missionGetDistrictNumber = [] { return (int32_t)-1; };
    l->missionIsChapter5Map = [] { return false; };
    l->missionGetMapFlags = [] { return 0u; };
}

// Seconds of the current frame: inside the view's per-frame messages, and
// inside the map's and the agent view's passes they call.  The view's own
// time is what is left.
struct BenchViewTimes {
    double view = 0, map = 0, agent = 0;
    double Own() const { return view - map - agent; }
};
inline BenchViewTimes s_benchViewTimes;

// The program's row with the map's and the agent view's passes timed and
// the rest of the world the benchmark does not run answered plainly (agent
// 1 is the controlled walker of benchwalker.h).
inline GmViewLinks BenchTimedViewLinks() {
    using Clock = std::chrono::steady_clock;
    GmViewLinks l = LinksProgram<GmViewLinks>();
    l.mapUpdateView =
        [](float dt, const float eye[3], const float target[3], const float up[3], float direction[3]) {
            const Clock::time_point t = Clock::now();
            MapUpdateView(dt, eye, target, up, direction);
            s_benchViewTimes.map += BenchSince(t);
        };
    l.mapDrawReflection =
        [](float dt, uint32_t count, const HGrModel* models) {
            const Clock::time_point t = Clock::now();
            MapDrawReflection(dt, count, models);
            s_benchViewTimes.map += BenchSince(t);
        };
    l.mapDraw =
        [](float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* color) {
            const Clock::time_point t = Clock::now();
            const bool water = MapDraw(dt, models, extra, clear, color);
            s_benchViewTimes.map += BenchSince(t);
            return water;
        };
    l.avUpdate =
        [](float dt) {
            const Clock::time_point t = Clock::now();
            LinksProgram<GmViewLinks>().avUpdate(dt);
            s_benchViewTimes.agent += BenchSince(t);
        };
    l.avDraw =
        [](float dt, TArray<HGrModel>* models, uint32_t* before, uint32_t* count) {
            const Clock::time_point t = Clock::now();
            LinksProgram<GmViewLinks>().avDraw(dt, models, before, count);
            s_benchViewTimes.agent += BenchSince(t);
        };
    l.avSetCamera = [](const Vec3&, const Vec3&) {};
    l.avGetControlled = [] { return (AgentId)1; };
    l.avPick = [](uint32_t, float, float) { return (AgentId)0; };
    l.avSelectSetHover = [](AgentId) {};
    BenchGameMapMission(&l);
    return l;
}

// The game view's proc with its per-frame messages timed whole.
inline int32_t BenchTimedViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_FRAME_TICK:
    case FRAME_MSG_TIMING:
    case FRAME_MSG_PRE_RENDER:
    case FRAME_MSG_CACHE_DRAW: {
        const std::chrono::steady_clock::time_point t = std::chrono::steady_clock::now();
        const int32_t result = GmViewProc(hdr, payload, reply);
        s_benchViewTimes.view += BenchSince(t);
        return result;
    }
    }
    return GmViewProc(hdr, payload, reply);
}

// The timed view's links in place while it lives (the UI idle, the camera on
// the walker); Run makes the view full-screen, walks it `frames` frames and
// keeps each frame's own time and, when asked, the map's.
struct BenchTimedView {
    const UiLinks           ui = BenchIdleUiLinks();
    const GmViewLinks       timed = BenchTimedViewLinks();
    TLinksSwap<UiLinks>     uiLinks{ui};
    TLinksSwap<GmCamLinks>  camLinks{kBenchWalkerLinks};
    TLinksSwap<GmViewLinks> viewLinks{timed};

    void Run(unsigned frames, std::vector<double>* own, std::vector<double>* map) {
        const FrameId view = FrameCreate(0, 0, 6, BenchTimedViewProc, 0, nullptr);
        FrameSetRect(view, {0, 0}, {1024, 768});
        own->reserve(frames);
        if (map)
            map->reserve(frames);
        for (unsigned i = 0; i < frames; ++i) {
            BenchWalk(i);
            s_benchViewTimes = {};
            FrameUpdatePass(16);
            FrameRenderPass(16);
            own->push_back(s_benchViewTimes.Own());
            if (map)
                map->push_back(s_benchViewTimes.map);
        }
        FrameDestroy(view);
        FrameUpdatePass(16);
    }
};
