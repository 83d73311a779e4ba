// The world map's program row: the constant tables.
#include "vx/ui/game/map/wmlinks.h"

template <> const WmLinks TLinks<WmLinks>::program = {
    .missionRow = ConstMissionGetClientData,
    .worldMissions = ConstMissionGetWorldMissions,
};
