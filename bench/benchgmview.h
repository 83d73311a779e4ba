// The game view's benchmarks: the UI links with the pump's modules stopped
// (they are not running in a benchmark) and the mission answered as a plain
// game map for a player.
#pragma once

#include "vx/mission/mscli.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uilinks.h"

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
