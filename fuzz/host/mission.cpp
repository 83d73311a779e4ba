// The mission client's program links on the host: no connection (client
// messages are dropped), no manifest downloads to clear.
#include "vx/mission/msclictx.h"

namespace {

MissionCliLinks HostLinks() {
    MissionCliLinks links = {};
    links.gcGetHomeTerritory = [] { return 0; };
    links.gameSend = [](uint32_t, const void*) {};
    links.mapPathIsInSync = [] { return true; };
    links.agentSuppressSyncWarnings = [] {};
    return links;
}

}  // namespace

const MissionCliLinks& IMissionCli::Links() {
    static const MissionCliLinks s_links = HostLinks();
    return s_links;
}

void IMissionCli::SendEmpty(uint32_t) {}

void IMissionCli::ManifestClearState(MissionCliContext*) {}
