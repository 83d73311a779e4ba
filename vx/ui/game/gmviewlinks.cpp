// The game view's program row: the map's view and passes, the agent view,
// the mission client's map.
#include "vx/ui/game/gmviewint.h"

#include "engine/map/mapview.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/mission/mscli.h"

template <> const GmViewLinks TLinks<GmViewLinks>::program = {
    .mapUpdateView = MapUpdateView,
    .mapDrawReflection = MapDrawReflection,
    .mapDraw = MapDraw,
    .avUpdate = AvUpdate,
    .avDraw = AvDraw,
    .avSetCamera = AvSetCamera,
    .avGetControlled = AvGetControlledAgent,
    .missionGetMap = MissionCliGetMap,
    .missionIsObserver = MissionCliIsObserver,
    .missionGetDistrictNumber = MissionCliGetDistrictNumber,
    .missionIsChapter5Map = MissionCliIsChapter5Map,
    .missionGetMapFlags = MissionCliGetMapFlags,
};
