// The party client's links in the program: the agent view's refresh of a
// character's look when its party membership changes, the character client,
// the comm client's printed line, the game connection, and the mission
// client's map, tournaments and tournament reminder.
#include "vx/party/cli/pyclilinks.h"

#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/comm/commcli.h"
#include "vx/mission/mscli.h"
#include "vx/mission/msclicomp.h"
#include "vx/net/cli/gcapi.h"
#include "vx/party/cli/pycliapi.h"

namespace {

void RefreshAgent(AgentId agent) { AvRefreshAppearance(agent); }

void RefreshAll() {
    TArray<AgentId> agents;
    AvManagerCollect(0xFFFFFFFF, &agents);
    for (AgentId agent : agents)
        AvRefreshAppearance(agent);
}

// A tournament's battle entries follow the player's registration: the
// entry that registers (kind 6) while there is none, the entries that enter
// its matches (7, 8) once there is one.
uint32_t TournamentState(uint32_t tournament) {
    if (!MissionCliTournGet(tournament))
        return PARTY_TOURN_ABSENT;
    return MissionCliTournIsRegistered(tournament) ? PARTY_TOURN_ON : PARTY_TOURN_OFF;
}
static_assert(PARTY_NO_MAP == MISSIONS, "the mission client's no map");
void CommPrint(uint32_t channel, const wchar_t* text) { CommCliPrintCoded(channel, text); }
void GameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }

}  // namespace

template <> const PartyCliLinks TLinks<PartyCliLinks>::program = {
    .refreshAgentChar = RefreshAgent,
    .refreshAllChars = RefreshAll,
    .playerGetAgentId = CharCliPlayerGetAgentId,
    .tournState = TournamentState,
    .tournUpdate = MissionCliTournUpdateNotice,
    .missionGetMapId = MissionCliGetMapId,
    .commPrintCoded = CommPrint,
    .gameSend = GameSend,
};
