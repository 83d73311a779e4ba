// The mission client: where the player is (map, district, the player's id
// and privileges on the map), the road onto a map server (a game-server
// request on the login connection, then the map-server connection), the map
// entry messages, the reset of every client module when the player leaves
// or the connection drops, and the reconnect record that lets a player who
// lost the connection return to the same map server within ten minutes.
//
// State lives in the mission context (property slot PROP_SLOT_MISSION);
// everything runs on the interactive client's event context.  Windows read
// the state through the getters and learn of changes by the UI messages of
// vx/uimsg/uimsg.h.  Map ids from the server are range-checked: an id of
// MISSIONS or more is stored as no map, and with no map the getters answer
// "no map" (kind MISSION_MAPS, type, world and flags 0) without reading a
// row of the map table.
#pragma once

#include "base/rtl/links.h"

#include <stdint.h>

struct EVENT_INFO;

// The kinds of map (MissionCliGetMap).
constexpr uint32_t MISSION_MAP_OUTPOST = 0;
constexpr uint32_t MISSION_MAP_GAME    = 1;
constexpr uint32_t MISSION_MAPS        = 2;  // also no map

constexpr uint32_t MISSIONS               = 877;  // also the none map
constexpr uint32_t MISSION_LANGUAGES      = 18;   // also no district language
constexpr uint32_t MISSION_GAME_TYPES     = 17;   // also no game type
// A creation game server: no map's game type, asked for once the player has
// chosen a play style; it answers with 393 and creation opens.
constexpr uint32_t MISSION_GAME_TYPE_CREATION = 9;
constexpr int32_t  MISSION_TERRITORY_DEFAULT = -3;
constexpr unsigned MISSION_KEY_BYTES      = 16;
constexpr unsigned MISSION_SERVER_KEY_WORDS = 6;
constexpr unsigned MISSION_NAME_CHARS     = 20;   // 19 units and the terminator
constexpr unsigned MISSION_ACCOUNT_CHARS  = 64;   // 63 units and the terminator
constexpr uint32_t MISSION_ARCHIVE_FILE_RECORD = 11;

// playerFlags.
enum : uint32_t {
    PLAYER_FLAG_PRIVILEGE = 0x01,
    PLAYER_FLAG_CONNECTED = 0x02,
    PLAYER_FLAG_DEVELOPER = 0x04,
    PLAYER_FLAG_GAME_MASTER = 0x08,
    PLAYER_FLAG_OBSERVER  = 0x10,
};

// Start-up: the server-message sink (once the catalogue is registered).
void MissionCliRegister();
void MissionCliUnregister();

// Getters (no side effects).
uint32_t MissionCliGetMap();  // MISSION_MAP_OUTPOST, MISSION_MAP_GAME, MISSION_MAPS
uint32_t MissionCliGetMapId();
uint32_t MissionCliGetOwnMapId();
uint32_t MissionCliGetMapType();
uint32_t MissionCliGetMapWorld();
uint32_t MissionCliGetMapFlags();
bool     MissionCliIsChapter5Map();
int32_t  MissionCliGetDistrictNumber();    // -1 none
uint32_t MissionCliGetDistrictLanguage();  // MISSION_LANGUAGES none
uint32_t MissionCliGetPlayerId();
bool     MissionCliIsGameActive();
bool     MissionCliIsDeveloper();
bool     MissionCliIsGameMaster();
bool     MissionCliIsObserver();
bool     MissionCliIsPvpGame();
bool     MissionCliIsTransacting();
uint64_t MissionCliGetServerTime();  // 100 ns since 1601
bool     MissionCliUseAltArt();
bool     MissionCliIsAltArtMap();
// Chat in any script: a guild hall, the territory of every language, or a
// game map of flag 0x40000 or kind 6.
bool     MissionCliMapAllowsAnyScript();
void     MissionCliGetCharacter(uint8_t key[MISSION_KEY_BYTES]);
const wchar_t* MissionCliGetCharacterName();
const wchar_t* MissionCliGetAccountName();
void     MissionCliGetServerKey(uint32_t key[MISSION_SERVER_KEY_WORDS]);
uint32_t MissionCliGetCharSummaryValue();
uint32_t MissionCliGetPveChapterMask();
uint32_t MissionCliGetPvpChapterMask();
// Marks the chapter masks for recomputation (after a store purchase).  The
// masks are constants until the client computes them, so this only logs.
void     MissionCliResetChapterMasks();
// The game type of a map entered with the stay flag; MISSION_GAME_TYPES for
// none (and for a map id out of range).
uint32_t MissionCliGetMapGameType(uint32_t mapId, uint32_t stay);

// Setters of the login and character screens (texts are cut to their room).
void MissionCliSetCharacter(const uint8_t key[MISSION_KEY_BYTES]);
void MissionCliSetCharacterName(const wchar_t* name);
void MissionCliSetAccountName(const wchar_t* name);

// The road onto a map server.
void MissionCliStartListening();
void MissionCliConnectEvent(const EVENT_INFO* info, const void* data);  // event 35
void MissionCliTravelToMap(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district, int32_t language);
void MissionCliTravelByKey(uint32_t gameType, const uint32_t key[4]);
// Travel to a creation game server with the play style (0 role-playing, 1
// player-versus-player) as the destination's district word.  No character
// exists yet, so the request names none.
void MissionCliTravelToCreation(uint32_t playStyle);
void MissionCliRequestReconnect(uint32_t flag);
void MissionCliRetryRequest();
bool MissionCliResumeFromRecord();
void MissionCliCancelTransactions();
void MissionCliCancelAllTransactions();
void MissionCliLeave();
void MissionCliReset();

// The reconnect record (archive file 11).
bool MissionCliReconnectRecordMatches(const uint8_t characterKey[MISSION_KEY_BYTES]);
void MissionCliReconnectRecordGetKey(uint32_t key[MISSION_SERVER_KEY_WORDS]);
void MissionCliReconnectRecordDelete();

// Requests.
void MissionCliSendCharacterName(const wchar_t* name, const uint8_t creation[8]);
void MissionCliSetTextLanguage(uint32_t language);
void MissionCliSetAudioLanguage(uint32_t language);

// Named values the game server tunes the client by (message 388); the
// default when the server sent none.
uint32_t MissionCliConfigGetValue(const char* name, uint32_t defaultValue);

// The mission clock, the counters and the progress bars the server shows
// (messages 381 to 385, 415 to 418, 421 to 424); clocks run from TimeGetMs.
// Indexes and ids from the server are checked: a bar id of
// MISSION_PROGRESS_BARS or more, or one that names no bar where a bar is
// needed, is logged and changes nothing.
constexpr unsigned MISSION_PROGRESS_BARS = 32;
constexpr unsigned MISSION_COUNTERS      = 256;  // a u8 index on the wire
struct MissionProgress {
    uint32_t       id;
    const wchar_t* codedText1;  // null for none
    const wchar_t* codedText2;
    int32_t        kind;
    float          rate;   // change of the value per second
    float          value;  // 0 to 1
    uint32_t       a, b;
};
// False and 0 without a clock; else the remaining time, or the elapsed time
// of a clock that counts up.
bool     MissionCliClockGet(uint32_t* ms);
// The counter's remaining or elapsed ms; 0 for an unknown index or a counter
// without a clock.
uint32_t MissionCliCounterGetTime(uint32_t index);
// False and a zeroed record when there is no bar; the texts stay valid until
// the bar changes.
bool     MissionCliProgressGet(uint32_t id, MissionProgress* out);
// Once per pass of the game view with the elapsed seconds.
void     MissionCliProgressUpdate(float seconds);

// Feat lists (messages 401, 402): entries by list id, sub id and index.
constexpr unsigned MISSION_FEAT_STRINGS = 8;
constexpr uint32_t MISSION_FEAT_EXPIRY_MS = 60000;  // an expired list is not asked for again sooner
struct MissionFeatEntry {
    uint32_t       listId;
    uint32_t       value8;
    uint32_t       subId;
    uint32_t       index;
    uint32_t       value;
    const wchar_t* text;
    uint32_t       stringCount;  // 0 to MISSION_FEAT_STRINGS
    const wchar_t* strings[MISSION_FEAT_STRINGS];  // unused ones null
};
// Null when the list or the index is unknown.
const MissionFeatEntry* MissionCliFeatGet(uint32_t listId, uint32_t subId, uint32_t index);
// One past the list's highest index (0 for an unknown list): an index below
// it may still be a hole the server never filled.
uint32_t MissionCliFeatGetCount(uint32_t listId, uint32_t subId);
// Asks the server for the list (client message 139), unless it expired less
// than MISSION_FEAT_EXPIRY_MS ago: then only UI_MSG_FEATURE_EXPIRED again.
void MissionCliFeatRequest(uint32_t listId, uint32_t subId);

// What the mission client asks of the connection layer, the event system
// and the client modules it resets.  The program's own table binds what
// exists and answers neutrally for modules still to come; tests put a
// recording table in its place (base/rtl/links.h).
struct MissionCliLinks {
    // Connection layer.
    void (*gcRequestGameServer)(uint32_t gameType, uint32_t mapId, uint32_t district, int32_t territory,
                                const wchar_t* name, const uint8_t characterKey[16], const uint8_t key[16],
                                int32_t language);
    void (*gcRequestLastGameServer)();
    void (*gcConnectMapServer)(uint32_t serverId, uint32_t mapId, const uint32_t serverKey[6], uint32_t extra,
                               uint32_t guildValue, uint32_t requestFlag);
    void (*gcCancelTransactions)(uint32_t kind);
    void (*gcGameDisconnect)();
    void (*gcGetGuid)(uint8_t guid[16]);
    int (*gcGetTerritory)();
    int (*gcGetHomeTerritory)();
    void (*gcSetTerritory)(int territory);
    void (*gcSetServerLoad)(float load, uint32_t rate);
    // One client message, its struct; dropped with a log line without a
    // game connection.
    void (*gameSend)(uint32_t bytes, const void* msg);
    // The key that obscures the reconnect record's server key: the same on
    // one installation, 16 bytes.
    void (*installKey)(uint8_t key[16]);
    // Event system: the handler of event 35, the record's 60-s timer, the
    // map id being entered.
    void (*eventListen)(bool on);
    void (*timerSet)(bool on);
    void (*eventSetMapId)(uint32_t mapId);
    // The preferences (text and audio language).
    uint32_t (*prefGetValue)(unsigned pref);
    // The map: environment fade, fireworks.
    void (*mapEnvFade)(uint32_t from, uint32_t to, float seconds);
    void (*mapFireworks)(uint32_t action);
    // The agent view's music state (0 to 22; it ignores larger ones).
    void (*avSetMusicState)(uint32_t state);
    // Modules.
    uint32_t (*guildGetHighWater)();
    void (*guildClearOwn)();
    void (*guildClearAll)();
    void (*accountStart)();
    void (*itemSetAnnounceFiles)(uint32_t value);
    // The manifest cache: clear its mission mask, stamp and save it.
    void (*manifestClearMask)();
    // The resets when the player leaves, in this order.
    void (*manifestReset)();
    void (*accountReset)();
    void (*cinematicReset)();
    void (*commClearHistory)();
    void (*partyReset)();
    void (*charReset)();
    void (*itemReset)();
    void (*guildReset)();
    void (*tradeReset)();
    // The loaded map's path data against the server's: whether it matches,
    // and the agents' per-agent mismatch lines switched off when it does not.
    bool (*mapPathIsInSync)();
    void (*agentSuppressSyncWarnings)();
};
template <> const MissionCliLinks TLinks<MissionCliLinks>::program;  // msclilinks.cpp
