// The mission context (property slot PROP_SLOT_MISSION) and what the
// module's files share.
#pragma once

#include "vx/mission/mscli.h"
#include "vx/mission/msclidisplay.h"
#include "vx/mission/msclicompctx.h"
#include "vx/mission/mscliman.h"

#include "base/rtl/hash.h"

#include <stdint.h>

// Game-state flags.
enum : uint32_t {
    MISSION_STATE_PVP              = 1u << 0,  // a player-versus-player game (message 392)
    MISSION_STATE_MAP_CANCELLED    = 1u << 1,  // the map-server transaction was cancelled once
    MISSION_STATE_SERVER_CANCELLED = 1u << 2,  // the game-server request was cancelled once
    MISSION_STATE_RECORD_ARMED     = 1u << 3,  // the reconnect record is rewritten every 60 s
    MISSION_STATE_PENDING_TARGET   = 1u << 4,  // a new target arrived while connecting
    MISSION_STATE_CONNECTING       = 1u << 5,
    MISSION_STATE_CONNECT_ANSWERED = 1u << 6,
    MISSION_STATE_MAP_INFO         = 1u << 7,  // message 408 or 392
    MISSION_STATE_REQUESTING       = 1u << 9,
};

// Kinds of the last game-server request.
enum : uint32_t {
    MISSION_REQUEST_NONE      = 0,
    MISSION_REQUEST_RECONNECT = 1,
    MISSION_REQUEST_BY_KEY    = 2,
    MISSION_REQUEST_TO_MAP    = 3,
};

// The connection layer's transaction kinds the mission client cancels.
constexpr uint32_t MISSION_TRANS_GAME_SERVER = 15;
constexpr uint32_t MISSION_TRANS_MAP_SERVER  = 16;

struct MissionConnectTarget {
    uint32_t serverId;
    uint32_t mapId;
    uint32_t stay;
    uint32_t serverKey[MISSION_SERVER_KEY_WORDS];
    uint32_t extra;
    uint32_t guildValue;
    uint32_t requestFlag;
};

struct MissionLastRequest {
    uint32_t kind;
    uint32_t gameType;
    uint32_t mapId;
    uint8_t  key[MISSION_KEY_BYTES];
    int32_t  territory;
    uint32_t district;
    int32_t  language;
    uint32_t requestFlag;
};

// Configuration records, keyed by the name's bytes.
struct MissionConfigValue {
    CHashLink link;
    char      name[128];
    uint32_t  value;
};
struct MissionConfigText {
    CHashLink link;
    char      name[128];
    wchar_t   value[256];
};

struct MissionCliContext {
    uint8_t  characterKey[MISSION_KEY_BYTES];
    wchar_t  characterName[MISSION_NAME_CHARS];
    uint32_t noticeParam;
    uint32_t gameState;
    MissionConnectTarget target;
    MissionConnectTarget pending;
    MissionLastRequest   lastRequest;
    int32_t  district;
    uint32_t districtLanguage;
    uint32_t mapId;
    uint32_t ownMapId;
    uint32_t map;
    uint32_t ownMap;
    uint32_t playerFlags;
    uint32_t playerId;
    int64_t  serverTimeOffset;
    uint32_t charSummaryValue;
    MissionManifestCache manifest;  // survives a map change
    // Manifest bytes as the server sends them, by phase; the open phase or
    // MISSION_MANIFEST_PHASE_NONE.
    TArray<uint8_t> manifestPhase[MISSION_MANIFEST_PHASES];
    uint32_t manifestOpenPhase;
    // Missions whose manifest is still to be asked for, first in first out.
    TArray<uint32_t> checkQueue;
    MissionManifestDownload download;
    wchar_t  accountName[MISSION_ACCOUNT_CHARS];
    // Survive map changes; freed with the context.
    THashTable<MissionConfigValue> configValues1;
    THashTable<MissionConfigValue> configValues2;
    THashTable<MissionConfigText>  configTexts;
    // Clock, counters, progress bars, notice text and feat lists.
    MissionDisplays displays;
    // Competition lists (msclicompctx.h); emptied by the reset.
    MissionTournStore        tourn;
    MissionObserveTable      observe;
    TArray<MissionTeamParty> teams;
};

namespace IMissionCli {

MissionCliContext* Ctx();

// mscligame.cpp
MissionConnectTarget Target(uint32_t serverId, uint32_t mapId, uint32_t stay, const uint32_t serverKey[6],
                            uint32_t extra, uint32_t requestFlag);
void Connect(const MissionConnectTarget& target, uint32_t announce);
void AfterEnter();
void LoadMap(uint32_t mapFileId, float x, float y, uint32_t rotationByte, uint32_t extra, bool reply);
void RecordWrite();
void ResetAllModules();
void OnErrorRedirect(uint32_t mapId);
// 64-bit server time in the message minus the local time.
void SetServerTime(const uint8_t serverTime[8]);

// mscliconfig.cpp
void ConfigSetValue(unsigned table, const wchar_t* name, uint32_t value);
void ConfigSetText(const wchar_t* name, const wchar_t* value);
void ConfigFree(MissionCliContext* context);

// msclimanfile.cpp: manifest phases and the mission check.
void ManifestOpenPhase(uint32_t phase);
void ManifestAppend(uint32_t bytes, const uint8_t* data);
void ManifestRecordVersion(uint32_t mission, uint32_t version);
void ManifestCheckVersions(uint32_t count, const uint32_t (*pairs)[2]);
void ManifestCheckContinue();
void ManifestClearState(MissionCliContext* context);
void ManifestComplete(uint32_t type, uint32_t mission, uint32_t value);
void ManifestCancelDownload();
// Once, on the first map-server connection.
void ManifestBuildSkillFiles();

// msclimsg.cpp: client messages.
void SendEmpty(uint32_t msgId);

// mscliapi.cpp: hands a display, notice, feat, tournament, observable-match
// or team message to its handler; false for any other message.
bool RouteWindowMessage(uint32_t msgId, const void* msg);

}  // namespace IMissionCli
