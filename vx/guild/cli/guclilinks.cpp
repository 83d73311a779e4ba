// The guild client's links in the program: the mission client's character
// name, the comm client's printed line and the game connection.
#include "vx/guild/cli/gucliapi.h"

#include "vx/comm/commcli.h"
#include "vx/mission/mscli.h"
#include "vx/net/cli/gcapi.h"

namespace {

// Their answers are of no use to the guild client.
void CommPrint(uint32_t channel, const wchar_t* text) { CommCliPrintCoded(channel, text); }
void GameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }

}  // namespace

template <> const GuildCliLinks TLinks<GuildCliLinks>::program = {
    .missionGetCharacterName = MissionCliGetCharacterName,
    .commPrintCoded = CommPrint,
    .gameSend = GameSend,
};
