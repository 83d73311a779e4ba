// The world map's links: where it reads the mission records, so the
// location rules can be tried on records no shipped map has.
#pragma once

#include "vx/const/constmission.h"

#include "base/rtl/links.h"

struct WmLinks {
    const MissionClientData* (*missionRow)(unsigned map);
    const uint32_t* (*worldMissions)(unsigned world, unsigned* count);
};
template <> const WmLinks TLinks<WmLinks>::program;
