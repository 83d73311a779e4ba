// The mission client's program links on the host: no connection (client
// messages are dropped), no manifest downloads to clear.
#include "vx/mission/msclictx.h"

template <> const MissionCliLinks TLinks<MissionCliLinks>::program = {
    .gcGetHomeTerritory = [] { return 0; },
    .gameSend = [](uint32_t, const void*) {},
    .mapPathIsInSync = [] { return true; },
    .agentSuppressSyncWarnings = [] {},
};

void IMissionCli::SendEmpty(uint32_t) {}

void IMissionCli::ManifestClearState(MissionCliContext*) {}
