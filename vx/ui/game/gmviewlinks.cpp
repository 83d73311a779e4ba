// The game view's program row: the map's view and passes, the agent view,
// the mission client's map.
#include "vx/ui/game/gmviewint.h"

#include "engine/map/map.h"
#include "engine/map/mapview.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/mission/mscli.h"

namespace {

// A view made after a map load that failed has no map: its passes are
// skipped rather than asked of a map that is not there.
bool Loaded() {
    MapRect rect;
    return MapGetRect(&rect);
}

void UpdateView(float dt, const float eye[3], const float target[3], const float up[3], float direction[3]) {
    if (Loaded())
        MapUpdateView(dt, eye, target, up, direction);
}

void DrawReflection(float dt, uint32_t count, const HGrModel* models) {
    if (Loaded())
        MapDrawReflection(dt, count, models);
}

bool Draw(float dt, TArray<HGrModel>* models, TArray<HGrModel>* extra, uint32_t* clear, uint32_t* color) {
    return Loaded() && MapDraw(dt, models, extra, clear, color);
}

}  // namespace

template <> const GmViewLinks TLinks<GmViewLinks>::program = {
    .mapUpdateView = UpdateView,
    .mapDrawReflection = DrawReflection,
    .mapDraw = Draw,
    .avUpdate = AvUpdate,
    .avDraw = AvDraw,
    .avSetCamera = AvSetCamera,
    .avGetControlled = AvGetControlledAgent,
    .avPick = AvPick,
    .avSelectSetHover = AvSelectSetHover,
    .cinematicIsRunning = CinematicCliIsRunning,
    .missionGetMap = MissionCliGetMap,
    .missionIsObserver = MissionCliIsObserver,
    .missionGetDistrictNumber = MissionCliGetDistrictNumber,
    .missionIsChapter5Map = MissionCliIsChapter5Map,
    .missionGetMapFlags = MissionCliGetMapFlags,
};
