// The guild, party and trade clients' links on the host: no agent view,
// comm client, mission client or game connection (the socialmsg target puts
// tables of its own in force).
#include "vx/guild/cli/gucliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/party/cli/pyclilinks.h"
#include "vx/trade/cli/trdcliapi.h"

template <> const GuildCliLinks TLinks<GuildCliLinks>::program = {
    .missionGetCharacterName = []() -> const wchar_t* { return L""; },
    .commPrintCoded = [](uint32_t, const wchar_t*) {},
    .gameSend = [](uint32_t, const void*) {},
};

template <> const PartyCliLinks TLinks<PartyCliLinks>::program = {
    .refreshAgentChar = [](AgentId) {},
    .refreshAllChars = []() {},
    .playerGetAgentId = [](uint32_t) -> AgentId { return 0; },
    .tournState = [](uint32_t) -> uint32_t { return PARTY_TOURN_ABSENT; },
    .tournUpdate = []() {},
    .missionGetMapId = []() -> uint32_t { return PARTY_NO_MAP; },
    .commPrintCoded = [](uint32_t, const wchar_t*) {},
    .gameSend = [](uint32_t, const void*) {},
};

template <> const TradeCliLinks TLinks<TradeCliLinks>::program = {
    .gameSend = [](uint32_t, const void*) {},
};
