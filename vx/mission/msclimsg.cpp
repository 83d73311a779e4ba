// The mission client's server messages (365 to 432), decoded by the game
// protocol's codec (net/msg/msgcatalog.txt, module mission) into the structs
// below, and its client messages.  Every handler accepts its message.
#include "vx/mission/msclictx.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "net/msg/msgcatalog.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/uimsg/uimsg.h"

using namespace IMissionCli;

namespace {

// Decoded structs: every scalar a u32, texts with room for their terminator,
// counted arrays as a count and their room.
struct MsgWord {  // 365, 377, 390, 394, 395, 403, 410, 425, 426, 431, 400
    // Sink reads the number of every message through this struct, so msgId has to stay the first
    // field of all the structs here.
    uint32_t msgId;
    uint32_t value;
};
struct MsgName {  // 380
    uint32_t msgId;
    wchar_t  name[20];
};
struct MsgConfigValue {  // 386, 388
    uint32_t msgId;
    wchar_t  name[128];
    uint32_t value;
};
struct MsgConfigText {  // 387
    uint32_t msgId;
    wchar_t  name[128];
    wchar_t  value[256];
};
struct MsgCharCreated {  // 391
    uint32_t msgId;
    uint8_t  key[16];
    wchar_t  name[20];
    uint32_t value;
    uint32_t count;
    uint8_t  bytes[1024];
};
struct MsgEnvFade {  // 398
    uint32_t msgId;
    uint32_t a, b;
    // Milliseconds; Sink passes seconds on, so 1500 becomes 1.5.
    uint32_t ms;
};
// The map file to load and where the player starts (404, 419).
struct MsgLoadFields {
    uint32_t mapFileId;
    float    x, y;
    uint32_t value16;
    uint32_t rotation;
    uint32_t value;
};
struct MsgMapLoad {  // 404
    uint32_t      msgId;
    MsgLoadFields load;
    // Bytes rather than a u64, which would be aligned to 8: it would move from offset 28 to 32 and
    // make the struct 40 bytes instead of 36.
    uint8_t       serverTime[8];
};
// Where the server puts the player (408, 419).
struct MsgEntryFields {
    uint32_t playerId;
    uint32_t mapId;
    uint32_t mapKind;
    uint32_t district;
    uint32_t language;
    uint32_t observer;
};
struct MsgEnterMap {  // 408
    uint32_t       msgId;
    MsgEntryFields entry;
};
struct MsgServerLoad {  // 409
    uint32_t msgId;
    uint32_t load;  // a 32-bit float's bits
    uint32_t rate;
};
struct MsgText {  // 411
    uint32_t msgId;
    wchar_t  text[122];
};
struct MsgEnterMapLoad {  // 419
    uint32_t       msgId;
    MsgEntryFields entry;
    MsgLoadFields  load;
    wchar_t        name[20];
    uint8_t        serverTime[8];
};
struct MsgConnectTarget {  // 420
    uint32_t msgId;
    uint32_t serverKey[6];
    uint32_t serverId;
    uint32_t territory;  // a signed byte
    uint32_t mapId;
    uint32_t stay;
    uint32_t extra;
};
struct MsgManifestBytes {  // 405
    uint32_t msgId;
    uint32_t count;
    uint8_t  bytes[1024];
};
struct MsgManifestComplete {  // 406
    uint32_t msgId;
    uint32_t type;
    uint32_t mission;
    uint32_t value;
};
struct MsgMissionVersions {  // 414
    uint32_t msgId;
    uint32_t count;
    // Room for 16 pairs; Sink limits the count to that before the pairs are read.
    uint32_t pairs[16][2];  // mission, version
};
struct MsgSummaryRequest {  // 432
    uint32_t msgId;
    uint32_t mapId;
    uint32_t value1;
    uint32_t value2;
};
// The handlers read the decoded buffer by a plain cast, so padding or a changed field has to stop
// the build. Message 419, for instance, is 4 + 24 + 24 + 40 + 8 = 100 bytes, which also relies on
// a wchar_t of 2 bytes.
static_assert(sizeof(MsgConfigValue) == 264, "message 386");
static_assert(sizeof(MsgConfigText) == 772, "message 387");
static_assert(sizeof(MsgCharCreated) == 1092, "message 391");
static_assert(sizeof(MsgMapLoad) == 36, "message 404");
static_assert(sizeof(MsgEnterMap) == 28, "message 408");
static_assert(sizeof(MsgText) == 248, "message 411");
static_assert(sizeof(MsgEnterMapLoad) == 100, "message 419");
static_assert(sizeof(MsgConnectTarget) == 48, "message 420");
static_assert(sizeof(MsgSummaryRequest) == 16, "message 432");
static_assert(sizeof(MsgManifestBytes) == 1032, "message 405");
static_assert(sizeof(MsgMissionVersions) == 136, "message 414");

// A cast without any check: the caller must have picked T by the message number. The reference is
// good only as long as the buffer behind it.
template <class T> const T& As(const void* msg) { return *(const T*)msg; }

// The player id names the controlled player to the character client, which
// holds player ids below CHAR_PLAYER_ID_LIMIT only: an entry naming another
// is logged and dropped whole.
bool EntryIsValid(const MsgEntryFields& e, uint32_t msgId) {
    if (e.playerId < CHAR_PLAYER_ID_LIMIT)
        return true;
    LogMsg(LOG_WARNING, "Enter map (%u): player id 0x%08X refused", msgId, e.playerId);
    return false;
}

// The map where the server puts the player: an id or kind out of range is no
// map (false: the entry is refused), a language out of range none.
bool StoreEntry(const MsgEntryFields& e) {
    MissionCliContext* c = Ctx();
    uint32_t mapId = e.mapId, mapKind = e.mapKind;
    bool known = mapId < MISSIONS && mapKind < MISSION_MAPS;
    if (!known) {
        LogMsg(LOG_WARNING, "Enter map: map %u kind %u out of range", mapId, mapKind);
        // Both go to their end values even if only one was out of range, so a good id never stands
        // beside a bad kind. ManifestComplete then drops manifests, as it finds no map.
        mapId = MISSIONS;
        mapKind = MISSION_MAPS;
    }
    c->playerId = e.playerId;
    c->mapId = mapId;
    c->map = mapKind;
    c->district = (int32_t)e.district;
    c->districtLanguage = e.language < MISSION_LANGUAGES ? e.language : MISSION_LANGUAGES;
    if (e.observer) {
        c->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        // Only an entry without the observer flag updates the own map. While observing, ownMapId
        // and ownMap keep the values of the last such entry.
        c->playerFlags &= ~PLAYER_FLAG_OBSERVER;
        c->ownMapId = mapId;
        c->ownMap = mapKind;
    }
    return known;
}

void OnPrivileges(uint32_t flags) {
    MissionCliContext* c = Ctx();
    // The message carries the whole set, so rights it does not name are taken away. A value of 5
    // sets the privilege and game master flags and leaves developer clear.
    c->playerFlags &= ~(PLAYER_FLAG_PRIVILEGE | PLAYER_FLAG_DEVELOPER | PLAYER_FLAG_GAME_MASTER);
    if (flags & 1)
        c->playerFlags |= PLAYER_FLAG_PRIVILEGE;
    if (flags & 2)
        c->playerFlags |= PLAYER_FLAG_DEVELOPER;
    if (flags & 4)
        c->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    // Stale path data makes every agent disagree with the server: one line
    // says so instead of one per agent and move.
    if (!LinksGet<MissionCliLinks>().mapPathIsInSync()) {
        LogMsg(LOG_WARNING,
               "Client pathing data out of sync with server.  You may observe your character 'warping' during "
               "movement.");
        LinksGet<MissionCliLinks>().agentSuppressSyncWarnings();
    }
    // Sent after the flags are stored, so a window that reads them during the broadcast sees the
    // new ones.
    UiMsgBroadcast<UI_MSG_MISSION_PRIVILEGES>();
}

void OnCharCreated(const MsgCharCreated& m) {
    UiMsgCharCreated msg;
    MemCopy(msg.key, m.key, sizeof(msg.key));
    msg.name = m.name;
    msg.value = m.value;
    // A count above the 1024 bytes of room is cut to it, so a window that trusts the count stays
    // inside the array.
    msg.count = m.count <= sizeof(m.bytes) ? m.count : sizeof(m.bytes);
    msg.bytes = m.bytes;
    // The bytes lie in the decoded message and are not copied here, so a window that wants them
    // after the broadcast has to take its own copy.
    UiMsgBroadcast<UI_MSG_CHAR_CREATED>(&msg);
}

// Does in one message what an entry and a map load do in two, and sets the character's name as
// well. A refused player id stops it before anything is stored or loaded.
void OnEnterMapLoad(const MsgEnterMapLoad& m) {
    if (!EntryIsValid(m.entry, m.msgId))
        return;
    StoreEntry(m.entry);
    MissionCliSetCharacterName(m.name);
    SetServerTime(m.serverTime);
    // The last argument is false here and true for message 404, which brings a map file without an
    // entry.
    LoadMap(m.load.mapFileId, m.load.x, m.load.y, m.load.rotation, m.load.value, false);
}

void OnConnectTarget(const MsgConnectTarget& m) {
    // Tested before the territory is passed on, so a refused target changes nothing.
    if (m.mapId >= MISSIONS) {
        LogMsg(LOG_WARNING, "New connect target: map %u out of range", m.mapId);
        return;
    }
    // Only the low byte counts and it is signed: the word 0xFF becomes -1, while 5 stays 5.
    int32_t territory = (int8_t)(uint8_t)m.territory;
    if (territory != MISSION_TERRITORY_DEFAULT)
        LinksGet<MissionCliLinks>().gcSetTerritory(territory);
    MissionConnectTarget target = Target(m.serverId, m.mapId, m.stay, m.serverKey, m.extra, 0);
    MissionCliContext* c = Ctx();
    // With no connect under way the target is used at once. Otherwise it waits in c->pending,
    // where a later target replaces an earlier one.
    if (!(c->gameState & MISSION_STATE_CONNECTING)) {
        Connect(target, 1);
        return;
    }
    target.guildValue = LinksGet<MissionCliLinks>().guildGetHighWater();
    c->pending = target;
    c->gameState |= MISSION_STATE_PENDING_TARGET;
}

void OnMapReady() {
    MissionCliContext* c = Ctx();
    c->gameState |= MISSION_STATE_RECORD_ARMED;
    RecordWrite();
    LinksGet<MissionCliLinks>().timerSet(true);
}

// Takes each decoded message of the module. The number decides both the struct the buffer is read
// as and the handler, so a new case must use the struct laid out for its message. The result is 1
// even when a handler refuses the content.
int Sink(unsigned, const void* msg, void*) {
    MissionCliContext* c = Ctx();
    switch (As<MsgWord>(msg).msgId) {
        case 365: OnPrivileges(As<MsgWord>(msg).value); break;
        case 380: MissionCliSetCharacterName(As<MsgName>(msg).name); break;
        // Messages 386 and 388 share one layout; the first argument, 1 or 2, is what tells them
        // apart.
        case 386: ConfigSetValue(1, As<MsgConfigValue>(msg).name, As<MsgConfigValue>(msg).value); break;
        case 387: ConfigSetText(As<MsgConfigText>(msg).name, As<MsgConfigText>(msg).value); break;
        case 388: ConfigSetValue(2, As<MsgConfigValue>(msg).name, As<MsgConfigValue>(msg).value); break;
        case 390: c->noticeParam = As<MsgWord>(msg).value; break;
        case 391: OnCharCreated(As<MsgCharCreated>(msg)); break;
        // Carries no map of its own: unlike message 408 it leaves the stored entry as it is and
        // sets the PVP flag.
        case 392:
            c->gameState |= MISSION_STATE_PVP | MISSION_STATE_MAP_INFO;
            AfterEnter();
            break;
        case 393:
            SendEmpty(136);
            UiMsgBroadcast<UI_MSG_CHAR_CREATE_READY>();
            break;
        case 394: UiMsgBroadcast<UI_MSG_CHAR_CREATE_FAILED>({ As<MsgWord>(msg).value }); break;
        case 395: UiMsgBroadcast<UI_MSG_MISSION_PROMPT>({ As<MsgWord>(msg).value }); break;
        case 397:
            OnMapReady();
            // Moves the version check on. A type 3 manifest that came under the loading screen was
            // dropped by ManifestComplete, so no DownloadDone will ask for the next mission.
            if (c->map == MISSION_MAP_OUTPOST)
                ManifestCheckContinue();
            break;
        case 398: {
            const MsgEnvFade& m = As<MsgEnvFade>(msg);
            LinksGet<MissionCliLinks>().mapEnvFade(m.a, m.b, (float)m.ms / 1000.0f);
            break;
        }
        case 400: OnErrorRedirect(As<MsgWord>(msg).value); break;
        case 403: {
            // Only the value 2 gives true; every other value gives false.
            UiMsgRosterState words = { 0, As<MsgWord>(msg).value == 2 };
            UiMsgBroadcast<UI_MSG_MERCENARY_ROSTER_STATE>(&words);
            break;
        }
        case 404: {
            const MsgMapLoad& m = As<MsgMapLoad>(msg);
            SetServerTime(m.serverTime);
            LoadMap(m.load.mapFileId, m.load.x, m.load.y, m.load.rotation, m.load.value, true);
            break;
        }
        // A manifest arrives as 407, which opens a phase, then 405 as often as needed, and 406
        // once the phases are filled. A count above the room in the message is cut to 1024.
        case 405: {
            const MsgManifestBytes& m = As<MsgManifestBytes>(msg);
            ManifestAppend(m.count < sizeof(m.bytes) ? m.count : sizeof(m.bytes), m.bytes);
            break;
        }
        case 406: {
            const MsgManifestComplete& m = As<MsgManifestComplete>(msg);
            ManifestComplete(m.type, m.mission, m.value);
            break;
        }
        case 407: ManifestOpenPhase(As<MsgWord>(msg).value); break;
        case 408: {
            // A refused entry is no map: nothing is answered for it.
            const MsgEnterMap& m = As<MsgEnterMap>(msg);
            // The player id is tested first, so a bad one leaves the context untouched. A map out
            // of range, in contrast, has already been stored as no map when this breaks off.
            if (!EntryIsValid(m.entry, m.msgId) || !StoreEntry(m.entry))
                break;
            Ctx()->gameState |= MISSION_STATE_MAP_INFO;
            ObserveOnEnterMap();
            AfterEnter();
            break;
        }
        case 409: {
            const MsgServerLoad& m = As<MsgServerLoad>(msg);
            float load;
            // The bits are copied, not converted: 0x3F000000 is a load of 0.5, where a cast from
            // the integer would give 1056964608.
            MemCopy(&load, &m.load, sizeof(load));
            LinksGet<MissionCliLinks>().gcSetServerLoad(load, m.rate);
            break;
        }
        case 411: UiMsgBroadcast<UI_MSG_SERVER_TEXT_DIALOG>(As<MsgText>(msg).text); break;
        case 414: {
            const MsgMissionVersions& m = As<MsgMissionVersions>(msg);
            ManifestCheckVersions(m.count < 16 ? m.count : 16, m.pairs);
            break;
        }
        case 419: OnEnterMapLoad(As<MsgEnterMapLoad>(msg)); break;
        case 420: OnConnectTarget(As<MsgConnectTarget>(msg)); break;
        case 425: {
            uint32_t action = As<MsgWord>(msg).value;
            // Actions 0 to 2 are passed on; a larger one is ignored without a log line.
            if (action <= 2)
                LinksGet<MissionCliLinks>().mapFireworks(action);
            break;
        }
        case 426:
            LinksGet<MissionCliLinks>().itemSetAnnounceFiles(As<MsgWord>(msg).value);
            c->charSummaryValue = As<MsgWord>(msg).value;
            break;
        case 431:
            // Stored before the broadcast, so a window that asks the context during it finds the
            // new district.
            c->district = (int32_t)As<MsgWord>(msg).value;
            UiMsgBroadcast<UI_MSG_DISTRICT_CHANGED>({ As<MsgWord>(msg).value });
            break;
        case 432: {
            const MsgSummaryRequest& m = As<MsgSummaryRequest>(msg);
            UiMsgSummaryRequest words = { m.mapId, m.value1, m.value2 };
            UiMsgBroadcast<UI_MSG_CHAR_SUMMARY_REQUEST>(&words);
            break;
        }
        case 410: LinksGet<MissionCliLinks>().avSetMusicState(As<MsgWord>(msg).value); break;
        // 389 and 396 have no effect.
        default: RouteWindowMessage(As<MsgWord>(msg).msgId, msg); break;
    }
    return 1;
}

MsgModuleSink s_previous;

}  // namespace

// Keeps the sink it replaces for MissionCliUnregister to put back. The two must be called in
// pairs: a second registration in a row would save Sink itself as the previous one.
void MissionCliRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_MISSION, Sink); }

void MissionCliUnregister() {
    MsgCatalogSetSink(MSG_MODULE_MISSION, s_previous);
    s_previous = nullptr;
}

// ---- Client messages --------------------------------------------------------------

void IMissionCli::SendEmpty(uint32_t msgId) { LinksGet<MissionCliLinks>().gameSend(sizeof(msgId), &msgId); }

void MissionCliSendCharacterName(const wchar_t* name, const uint8_t creation[8]) {
    struct {
        uint32_t msgId;
        wchar_t  name[MISSION_NAME_CHARS];
        uint8_t  creation[8];
    } msg;
    // 4 + 40 + 8 bytes, which leaves the name 20 characters of 2 bytes, its terminator included.
    static_assert(sizeof(msg) == 52, "message 137");
    // The whole struct is sent, so the room behind a short name and a creation block that was not
    // given must go out as zeros rather than as leftover stack bytes.
    MemZero(&msg, sizeof(msg));
    msg.msgId = 137;
    // A null name is sent as an empty one.
    StrCopy(msg.name, name ? name : L"", MISSION_NAME_CHARS);
    if (creation)
        MemCopy(msg.creation, creation, sizeof(msg.creation));
    LinksGet<MissionCliLinks>().gameSend(sizeof(msg), &msg);
}

namespace {

void SetLanguage(uint32_t msgId, uint32_t language) {
    // Languages 0 to 10 are accepted. For another, nothing is sent and the mask stays as it is.
    if (language > 10)
        return;
    // Without a connection only the message is left out; the mask is still cleared below.
    if (Ctx()->playerFlags & PLAYER_FLAG_CONNECTED) {
        const uint32_t msg[2] = { msgId, language };
        LinksGet<MissionCliLinks>().gameSend(sizeof(msg), msg);
    }
    // Every mission must be checked again in the new language.
    LinksGet<MissionCliLinks>().manifestClearMask();
}

}  // namespace

// Text and audio differ only in the message number. Both clear the same mask, so changing either
// one has every mission checked again.
void MissionCliSetTextLanguage(uint32_t language) { SetLanguage(146, language); }
void MissionCliSetAudioLanguage(uint32_t language) { SetLanguage(147, language); }
