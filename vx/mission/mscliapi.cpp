// The mission context: its life with the property context, the reset, the
// getters and setters, the game types of maps and the program's links.
#include "vx/mission/msclictx.h"
#include "vx/mission/msclicompctx.h"
#include "vx/mission/msclidisplay.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"

#include <stddef.h>

namespace {

void* ContextCreate();
void  ContextDestroy(void* value);

// These initialisers exist for their calls: they hand the property system the create and destroy
// functions of the mission slot during static initialisation, so the variables themselves are
// never read.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_MISSION, ContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_MISSION, ContextDestroy);

// Puts the context into the state of a player who is on no map. It works in place, so pointers to
// the context or its name buffers stay valid across a reset. A new field that belongs to one map
// must be cleared here, or its value carries over to the next map.
void ResetContext(MissionCliContext* c) {
    // The configuration tables, the character, the account name and the
    // character summary value outlive a map change.  So do the connect
    // targets: a retarget connects before the old connection's end resets
    // the modules, and the new map's record is written from its target.
    c->noticeParam = 0;
    c->gameState = 0;
    MemZero(&c->lastRequest, sizeof(c->lastRequest));
    c->district = -1;
    c->districtLanguage = MISSION_LANGUAGES;
    // Zero would not do for these two lines: 0 is a map id in range and also MISSION_MAP_OUTPOST,
    // so a cleared context would pass for an outpost.
    c->mapId = c->ownMapId = MISSIONS;
    c->map = c->ownMap = MISSION_MAPS;
    c->playerFlags = 0;
    c->playerId = 0;
    c->serverTimeOffset = 0;
    IMissionCli::ManifestClearState(c);
    IMissionCli::DisplaysClear(&c->displays);
    IMissionCli::TournClear(&c->tourn);
    IMissionCli::ObserveClear(&c->observe);
    IMissionCli::TeamClear(&c->teams);
}

void* ContextCreate() {
    MissionCliContext* context = new MissionCliContext();
    // Init gives each list the place of the link inside its elements, which it needs before the
    // first insertion. ResetContext leaves these lists alone, so this is done once per context.
    context->configValues1.Init(offsetof(MissionConfigValue, link));
    context->configValues2.Init(offsetof(MissionConfigValue, link));
    context->configTexts.Init(offsetof(MissionConfigText, link));
    // ResetContext deliberately keeps the connect targets, so a new context has to clear them
    // itself.
    MemZero(&context->target, sizeof(context->target));
    MemZero(&context->pending, sizeof(context->pending));
    ResetContext(context);
    return context;
}

void ContextDestroy(void* value) {
    MissionCliContext* context = (MissionCliContext*)value;
    if (!context)
        return;
    // Has to come before the delete, since it works on the context's own configuration data.
    IMissionCli::ConfigFree(context);
    delete context;
}

// The row of the current map; null with no map, so no row is read then.
const MissionClientData* CurrentRow() {
    uint32_t mapId = IMissionCli::Ctx()->mapId;
    // MISSIONS (877) is both the table's bound and the no-map id, so one comparison covers both;
    // the last id with a row is 876.
    return mapId < MISSIONS ? ConstMissionGetClientData(mapId) : nullptr;
}

// Game types by map type: the outpost column (stay flag 0) first.
struct GameTypeRow {
    uint32_t mapType;
    uint32_t gameType;
};
const GameTypeRow s_gameTypesOutpost[] = {
    {1, 5}, {0, 5}, {6, 5}, {7, 5}, {15, 5}, {19, 15}, {13, 0}, {5, 3}, {8, 3}, {9, 3}, {10, 3}, {11, 3}, {13, 3},
    {4, 2}, {12, 7},
};
const GameTypeRow s_gameTypesStay[] = {
    {20, 16}, {16, 6}, {1, 6}, {0, 6}, {6, 6}, {7, 6}, {5, 4}, {8, 4}, {9, 4}, {11, 4}, {2, 1}, {14, 1}, {18, 1},
    {3, 10}, {12, 8},
};

}  // namespace

// Never returns null. All the getters and setters here come through this, so they all work on the
// one context held in the slot.
MissionCliContext* IMissionCli::Ctx() {
    MissionCliContext* context = (MissionCliContext*)PropContextGetSlot(PROP_SLOT_MISSION);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (MissionCliContext*)ContextCreate();
        // Without this each call would build another context, and a value just set would be lost
        // to the next getter.
        PropContextSetSlot(PROP_SLOT_MISSION, context);
    }
    return context;
}

void MissionCliReset() { ResetContext(IMissionCli::Ctx()); }

// ---- Getters ----------------------------------------------------------------------

uint32_t MissionCliGetMap() { return IMissionCli::Ctx()->map; }
uint32_t MissionCliGetMapId() { return IMissionCli::Ctx()->mapId; }
uint32_t MissionCliGetOwnMapId() { return IMissionCli::Ctx()->ownMapId; }

uint32_t MissionCliGetMapType() {
    const MissionClientData* row = CurrentRow();
    // 0 is also a real map type (the game type tables have rows for it), so a caller that must
    // tell "no map" apart asks MissionCliGetMap.
    return row ? row->mapType : 0;
}

uint32_t MissionCliGetMapWorld() {
    const MissionClientData* row = CurrentRow();
    return row ? row->regionKind : 0;
}

uint32_t MissionCliGetMapFlags() {
    const MissionClientData* row = CurrentRow();
    return row ? row->flags : 0;
}

bool MissionCliIsChapter5Map() {
    const MissionClientData* row = CurrentRow();
    return row && row->group == 5;
}

int32_t MissionCliGetDistrictNumber() { return IMissionCli::Ctx()->district; }
uint32_t MissionCliGetDistrictLanguage() { return IMissionCli::Ctx()->districtLanguage; }
uint32_t MissionCliGetPlayerId() { return IMissionCli::Ctx()->playerId; }
bool MissionCliIsGameActive() { return IMissionCli::Ctx()->playerFlags & PLAYER_FLAG_CONNECTED; }
bool MissionCliIsDeveloper() { return IMissionCli::Ctx()->playerFlags & PLAYER_FLAG_DEVELOPER; }
bool MissionCliIsGameMaster() { return IMissionCli::Ctx()->playerFlags & PLAYER_FLAG_GAME_MASTER; }
bool MissionCliIsObserver() { return IMissionCli::Ctx()->playerFlags & PLAYER_FLAG_OBSERVER; }
bool MissionCliIsPvpGame() { return IMissionCli::Ctx()->gameState & MISSION_STATE_PVP; }

// True while either bit is set; a reset clears gameState and so ends both.
bool MissionCliIsTransacting() {
    return IMissionCli::Ctx()->gameState & (MISSION_STATE_CONNECTING | MISSION_STATE_REQUESTING);
}

// The unsigned sum wraps, so a negative offset subtracts: -10,000,000 units of 100 ns gives a time
// one second behind the local clock. After a reset the offset is 0 and this is the local time.
uint64_t MissionCliGetServerTime() { return TimeGetFileTime() + (uint64_t)IMissionCli::Ctx()->serverTimeOffset; }

bool MissionCliUseAltArt() {
    int territory = LinksGet<MissionCliLinks>().gcGetHomeTerritory();
    return territory == 5 || territory == 6;
}

// The same maps let players type any script in the channels a territory's
// rules otherwise hold to its own.
bool MissionCliMapAllowsAnyScript() { return MissionCliIsAltArtMap(); }

// Three independent grounds, tried in turn: map type 4 whatever the territory, territory -2 even
// with no map, and last a game map with the flag or of type 6.
bool MissionCliIsAltArtMap() {
    const MissionCliContext* c = IMissionCli::Ctx();
    const MissionClientData* row = CurrentRow();
    if (row && row->mapType == 4)
        return true;
    if (LinksGet<MissionCliLinks>().gcGetTerritory() == -2)
        return true;
    // The row is tested again because the territory check above lets a missing row through to
    // here.
    return c->map == MISSION_MAP_GAME && row && ((row->flags & MISSION_FLAG_NO_LIMITED_SKILLS) || row->mapType == 6);
}

void MissionCliGetCharacter(uint8_t key[MISSION_KEY_BYTES]) {
    if (ALWAYS(key))
        MemCopy(key, IMissionCli::Ctx()->characterKey, MISSION_KEY_BYTES);
}

const wchar_t* MissionCliGetCharacterName() { return IMissionCli::Ctx()->characterName; }
const wchar_t* MissionCliGetAccountName() { return IMissionCli::Ctx()->accountName; }

// The key belongs to the connect target, which a reset keeps, so it can still be read after the
// player has left the map.
void MissionCliGetServerKey(uint32_t key[MISSION_SERVER_KEY_WORDS]) {
    if (ALWAYS(key))
        MemCopy(key, IMissionCli::Ctx()->target.serverKey, sizeof(IMissionCli::Ctx()->target.serverKey));
}

uint32_t MissionCliGetCharSummaryValue() { return IMissionCli::Ctx()->charSummaryValue; }
uint32_t MissionCliGetPveChapterMask() { return 0x3F; }
uint32_t MissionCliGetPvpChapterMask() { return 0x3F; }

void MissionCliResetChapterMasks() { LogMsg(LOG_NOTE, "Mission: chapter masks to be recomputed (they are constants)"); }

// Scans the column chosen by stay, and the first matching row wins, so row order matters. Map type
// 5 gives 3 with stay 0 and 4 otherwise; map type 4 gives 2 with stay 0 but has no stay row, so it
// gives MISSION_GAME_TYPES.
uint32_t MissionCliGetMapGameType(uint32_t mapId, uint32_t stay) {
    // Must precede the table read, as the no-map id is itself out of range.
    if (mapId >= MISSIONS)
        return MISSION_GAME_TYPES;
    uint32_t mapType = ConstMissionGetClientData(mapId)->mapType;
    const GameTypeRow* rows = stay ? s_gameTypesStay : s_gameTypesOutpost;
    unsigned count = stay ? arrsize(s_gameTypesStay) : arrsize(s_gameTypesOutpost);
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].mapType == mapType)
            return rows[i].gameType;
    return MISSION_GAME_TYPES;
}

// ---- Setters ----------------------------------------------------------------------

void MissionCliSetCharacter(const uint8_t key[MISSION_KEY_BYTES]) {
    if (ALWAYS(key))
        MemCopy(IMissionCli::Ctx()->characterKey, key, MISSION_KEY_BYTES);
}

void MissionCliSetCharacterName(const wchar_t* name) {
    // A null name clears the stored one. The limit counts the terminator, so at most 19 units are
    // kept.
    StrCopy(IMissionCli::Ctx()->characterName, name ? name : L"", MISSION_NAME_CHARS);
}

void MissionCliSetAccountName(const wchar_t* name) {
    StrCopy(IMissionCli::Ctx()->accountName, name ? name : L"", MISSION_ACCOUNT_CHARS);
}

// Passes a server message to the part that owns its id. True means only that the id has an owner
// here, not that the content was accepted; false leaves the message to the caller. For example 384
// goes to the displays and returns true, while 388, a configuration value, returns false.
bool IMissionCli::RouteWindowMessage(uint32_t msgId, const void* msg) {
    switch (msgId) {
        // The clock, counters, progress bars, notices and feat lists.
        case 377: case 378: case 381: case 382: case 383: case 384: case 385: case 399: case 401: case 402:
        case 415: case 416: case 417: case 418: case 421: case 422: case 423: case 424: case 430:
            DisplaysReceive(msgId, msg);
            return true;
        // Tournaments, observable matches and teams.
        case 366: case 367: case 368: case 369: case 370: case 371:
        case 372: case 373: case 374: case 375: case 376:
            TournOnMessage(msgId, msg);
            return true;
        case 412: case 413: ObserveOnMessage(msgId, msg); return true;
        case 427: case 428: case 429: TeamOnMessage(msgId, msg); return true;
        default: return false;
    }
}
