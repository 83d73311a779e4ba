// The program's links of the mission client: the connection layer, the
// event system, the map and the client modules that exist; neutral answers
// for the modules still to come (the item client's
// file announcements).  The manifest downloads keep links of their own
// (MissionManifestLinks).
#include "vx/mission/msclictx.h"

#include "base/rtl/file.h"
#include "base/rtl/mem.h"
#include "engine/agent/agent.h"
#include "engine/event/event.h"
#include "engine/map/map.h"
#include "engine/map/mapapi.h"
#include "vx/agentview/avapi.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/comm/commcli.h"
#include "vx/guild/cli/gucliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcapi.h"
#include "vx/net/cli/gctrans.h"
#include "vx/net/cli/gcworld.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/trade/cli/trdcliapi.h"

namespace {

// The link takes the district before the territory, the reverse of MissionCliTravelToMap. Both are
// integers, so a swap would compile without complaint. A language of -1 goes out as 0xFFFFFFFF.
void RequestGameServer(uint32_t gameType, uint32_t mapId, uint32_t district, int32_t territory, const wchar_t* name,
                       const uint8_t characterKey[16], const uint8_t key[16], int32_t language) {
    GcTravel((int32_t)gameType, mapId, district, territory, name, characterKey, key, (uint32_t)language);
}

void RequestLastGameServer() { GcTravelDefault(); }

void ConnectMapServer(uint32_t serverId, uint32_t mapId, const uint32_t serverKey[6], uint32_t extra,
                      uint32_t guildValue, uint32_t requestFlag) {
    NetAddress address;
    // Undoes the copy made in OnGameServerAnswer, where the words were filled from the answer's
    // address.
    MemCopy(&address, serverKey, sizeof(address));
    GcGameConnect(serverId, mapId, &address, extra, guildValue, requestFlag);
}

void GameSend(uint32_t bytes, const void* msg) { GcGameSend(bytes, msg); }

// Both calls must name the same event and handler, or the handler would stay registered after
// MissionCliLeave.
void EventListen(bool on) {
    if (on)
        EventRegister(EVENT_APP_MESSAGE, MissionCliConnectEvent, 0);
    else
        EventUnregister(EVENT_APP_MESSAGE, MissionCliConnectEvent);
}

constexpr float RECORD_SECONDS = 60.0f;

// Adds itself again after each write, so the record is rewritten about every 60 seconds while it
// is armed. Once the bit is clear, a late call neither writes nor adds a new timer.
void OnRecordTimer(const EVENT_INFO*, const void*) {
    if (!(IMissionCli::Ctx()->gameState & MISSION_STATE_RECORD_ARMED))
        return;
    IMissionCli::RecordWrite();
    EventTimerAdd(RECORD_SECONDS, OnRecordTimer, 0);
}

void TimerSet(bool on) {
    // Removing first means that switching on twice leaves one timer, with its 60 seconds counted
    // from the last call.
    EventTimerRemove(OnRecordTimer, 0);
    if (on)
        EventTimerAdd(RECORD_SECONDS, OnRecordTimer, 0);
}

// Archive file ids of the fireworks: four particle textures, the sky, the sound.
void Fireworks(uint32_t action) {
    // Action 2 stops the show. Action 0 starts it with the last argument false, and any other
    // value starts it with true.
    if (action == 2) {
        MapFireworksStop();
        return;
    }
    // The position decides the use: 0 to 3 are the particles, 4 the sky and 5 the sound. File
    // 277110 appears three times, as two of the particles and as the sky.
    static const uint32_t ids[6] = { 158346, 277110, 33265, 277110, 277110, 158358 };
    wchar_t paths[6][3];
    for (unsigned i = 0; i < 6; ++i)
        FileIdToPath(ids[i], paths[i]);
    const wchar_t* const particles[4] = { paths[0], paths[1], paths[2], paths[3] };
    MapFireworksStart(particles, paths[4], paths[5], action != 0);
}

// Fills the itemSetAnnounceFiles link, so callers can call through it without testing for null.
void NoValue(uint32_t) {}

}  // namespace

// Designated initializers must follow the order in which the struct declares its members, so a new
// link goes in the same place in both. The functions above adapt calls whose types or steps
// differ; the rest are bound directly. gcGetGuid and installKey share one function, so the
// reconnect record is encoded with the same 16 bytes that message 142 carries.
template <> const MissionCliLinks TLinks<MissionCliLinks>::program = {
    .gcRequestGameServer = RequestGameServer,
    .gcRequestLastGameServer = RequestLastGameServer,
    .gcConnectMapServer = ConnectMapServer,
    .gcCancelTransactions = GcCancelTransactions,
    .gcGameDisconnect = GcGameLeave,
    .gcGetGuid = GcGetMachineGuid,
    .gcGetTerritory = GcGetTerritory,
    .gcGetHomeTerritory = GcGetHomeTerritory,
    .gcSetTerritory = GcSetTerritory,
    .gcSetServerLoad = GcSetServerLoad,
    .gameSend = GameSend,
    .installKey = GcGetMachineGuid,
    .eventListen = EventListen,
    .timerSet = TimerSet,
    .eventSetMapId = EventSetMapId,
    .prefGetValue = PrefGetValue,
    .mapEnvFade = MapEnvFade,
    .mapFireworks = Fireworks,
    .avSetMusicState = AvPlayMusicCue,
    .guildGetHighWater = GuildCliGetHighWater,
    .guildClearOwn = GuildCliClearOwnGuild,
    .guildClearAll = GuildCliClearAll,
    .accountStart = AccountCliStart,
    .itemSetAnnounceFiles = NoValue,
    .manifestClearMask = MissionManifestClearMask,
    .manifestReset = MissionManifestReset,
    .accountReset = AccountCliReset,
    .cinematicReset = CinematicCliReset,
    .commClearHistory = CommCliClearHistory,
    .partyReset = PartyCliReset,
    .charReset = CharCliContextReset,
    .itemReset = ItemCliReset,
    .guildReset = GuildCliReset,
    .tradeReset = TradeCliReset,
    .mapPathIsInSync = MapPathIsInSync,
    .agentSuppressSyncWarnings = AgentSuppressSyncWarnings,
};
