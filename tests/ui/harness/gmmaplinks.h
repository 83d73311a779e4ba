// The game view's program links on a plain game map: a player (no
// observer), no district number, not a chapter-5 map, no map flags.  Shared
// by the interface tests' harness and the Direct3D pictures of the game view.
#pragma once

#include "base/rtl/links.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmviewint.h"

namespace uih {

inline GmViewLinks GameMapViewLinks() {
    GmViewLinks links = LinksProgram<GmViewLinks>();
    links.missionGetMap = [] { return (uint32_t)MISSION_MAP_GAME; };
    links.missionIsObserver = [] { return false; };
    links.missionGetDistrictNumber = [] { return (int32_t)-1; };
    links.missionIsChapter5Map = [] { return false; };
    links.missionGetMapFlags = [] { return 0u; };
    return links;
}

}  // namespace uih
