// The road onto a map server, the connection results, the map entry, the
// reconnect record and the reset of every client module.
#include "vx/mission/msclictx.h"
#include "vx/mission/msclirecord.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "net/login/gcworldmsg.h"
#include "vx/const/constmission.h"
#include "vx/pref/pref.h"
#include "vx/uimsg/uimsg.h"

using namespace IMissionCli;

namespace {

// Result 0 is success. Results 1 and 20 get their own handling in OnGameServerAnswer, and other
// non-zero results are passed to the user interface as they are. Reason 7 is the one end of a
// connection that keeps a reconnect record.
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_RETRY_ANY = 20;
constexpr uint32_t REASON_CLOSED = 7;

// The range test must come before the table lookup, because map ids arrive from the server and the
// record. The answer becomes the target's `stay`, and RecordWrite keeps no record for a target
// whose `stay` is 0.
bool StaysOnMap(uint32_t mapId) {
    if (mapId >= MISSIONS)
        return false;
    uint32_t type = ConstMissionGetClientData(mapId)->mapType;
    return type == 2 || type == 14 || type == 18;
}

// Stores the request in lastRequest before sending it, since MissionCliRetryRequest repeats it
// from there and OnGameServerAnswer reads its kind, map and flag. The old request is zeroed first,
// so a caller must not pass a key that points into lastRequest.
void Request(uint32_t kind, uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district, int32_t language,
             const uint8_t key[MISSION_KEY_BYTES], uint32_t requestFlag) {
    MissionCliContext* c = Ctx();
    c->gameState |= MISSION_STATE_REQUESTING;
    MissionLastRequest& r = c->lastRequest;
    MemZero(&r, sizeof(r));
    r.kind = kind;
    r.gameType = gameType;
    r.mapId = mapId;
    if (key)
        MemCopy(r.key, key, MISSION_KEY_BYTES);
    r.territory = territory;
    r.district = district;
    r.language = language;
    r.requestFlag = requestFlag;
    // A reconnect sends no destination. Its requestFlag waits in lastRequest until the answer
    // arrives, when OnGameServerAnswer puts it in the connect target.
    if (kind == MISSION_REQUEST_RECONNECT) {
        LinksGet<MissionCliLinks>().gcRequestLastGameServer();
        return;
    }
    // The low five bits are tested as the game type and the higher bits are left out of the test:
    // 0x21 is tested as 1. The value sent still has all its bits.
    if (kind == MISSION_REQUEST_TO_MAP && (gameType & 0x1F) >= MISSION_GAME_TYPES) {
        LogMsg(LOG_WARNING, "RedirectMission: %d %08x", (int)mapId, gameType);
        ASSERT_TEXT((gameType & 0x1F) < MISSION_GAME_TYPES, "gameType < GAME_TYPES");
    }
    LinksGet<MissionCliLinks>().gcRequestGameServer(gameType, mapId, district, territory, c->characterName, c->characterKey, r.key,
                                language);
}

void BroadcastConnectResult(uint32_t result, const uint32_t words[6], uint32_t extra) {
    UiMsgMissionConnectResult msg = { result, { words[0], words[1], words[2], words[3], words[4], words[5] }, extra };
    UiMsgBroadcast<UI_MSG_MISSION_CONNECT_RESULT>(&msg);
}

// Code 29: the game server's answer to a request.
void OnGameServerAnswer(const GcTravelRecord& rec) {
    MissionCliContext* c = Ctx();
    // Both bits go whatever the result, so the next request starts clean and can be cancelled once
    // again.
    c->gameState &= ~(MISSION_STATE_SERVER_CANCELLED | MISSION_STATE_REQUESTING);
    // Falls back to map 0 with game type 1 when the request was by key or named a map. This cannot
    // loop: the fallback is a TO_MAP request with map 0, so a second result 20 fails this test and
    // is broadcast as an ordinary failure.
    if (rec.result == RESULT_RETRY_ANY &&
        (c->lastRequest.kind == MISSION_REQUEST_BY_KEY || c->lastRequest.mapId != 0)) {
        Request(MISSION_REQUEST_TO_MAP, 1, 0, MISSION_TERRITORY_DEFAULT, 0, -1, nullptr, 0);
        return;
    }
    // A cancelled request ends silently: the state bits are already cleared and no result is
    // broadcast.
    if (rec.result == RESULT_CANCELLED)
        return;
    if (rec.result != 0) {
        // The destination's values only: the server's address stays with
        // the connection layer.
        const uint32_t words[6] = { (uint32_t)rec.gameType, rec.b, rec.c, (uint32_t)rec.territory, rec.d, 0 };
        BroadcastConnectResult(rec.result, words, rec.finalValue);
        return;
    }
    // The address travels as plain words from here through the target and the reconnect record.
    // ConnectMapServer turns it back into a NetAddress.
    uint32_t key[MISSION_SERVER_KEY_WORDS];
    static_assert(sizeof(key) == sizeof(rec.address), "server key");
    MemCopy(key, &rec.address, sizeof(key));
    // On success this field holds the server id, while the failure branch above passes the same
    // field on as the game type.
    uint32_t serverId = (uint32_t)rec.gameType;
    Connect(Target(serverId, rec.b, StaysOnMap(rec.b), key, rec.finalValue, c->lastRequest.requestFlag), 1);
}

// Code 30: the map server's answer.
void OnMapServerAnswer(const GcGameConnectRecord& rec) {
    MissionCliContext* c = Ctx();
    c->gameState &= ~(MISSION_STATE_MAP_CANCELLED | MISSION_STATE_CONNECTING);
    // The connected flag is set and the modules are started before the result is broadcast, so a
    // receiver of the message already finds them in the connected state. The flag must be clear on
    // entry; OnConnectionEnded and MissionCliLeave clear it.
    if (rec.result == 0) {
        ASSERT_TEXT(!(c->playerFlags & PLAYER_FLAG_CONNECTED), "!(context->playerFlags & PLAYER_FLAG_CONNECTED)");
        c->playerFlags |= PLAYER_FLAG_CONNECTED;
        LinksGet<MissionCliLinks>().accountStart();
        LinksGet<MissionCliLinks>().guildClearOwn();
        ManifestBuildSkillFiles();
    }
    const uint32_t words[6] = { rec.a, rec.b, rec.c, rec.d, rec.e, 0 };
    BroadcastConnectResult(rec.result, words, 0);
    // A waiting target is taken up whatever the result was. Its bit is cleared before connecting,
    // or the next answer would connect to it again. The local copy keeps the target steady while
    // Connect broadcasts. CONNECT_ANSWERED is not set on this path, as another answer is still to
    // come.
    if (c->gameState & MISSION_STATE_PENDING_TARGET) {
        c->gameState &= ~MISSION_STATE_PENDING_TARGET;
        MissionConnectTarget pending = c->pending;
        Connect(pending, 1);
        return;
    }
    c->gameState |= MISSION_STATE_CONNECT_ANSWERED;
    AfterEnter();
}

// Does nothing when the record is not armed, so it may be called more than once. Clearing the bit
// also stops OnRecordTimer from writing or adding itself again.
void RecordDisarm() {
    MissionCliContext* c = Ctx();
    if (c->gameState & MISSION_STATE_RECORD_ARMED) {
        c->gameState &= ~MISSION_STATE_RECORD_ARMED;
        LinksGet<MissionCliLinks>().timerSet(false);
    }
}

// Code 31: the game connection ended.
void OnConnectionEnded(uint32_t reason) {
    MissionCliContext* c = Ctx();
    c->gameState |= MISSION_STATE_CONNECT_ANSWERED;
    // The armed bit has to be read before RecordDisarm clears it. An armed connection that ends
    // with reason 7 leaves a fresh record to resume from; any other ending removes the old one.
    if (reason == REASON_CLOSED && (c->gameState & MISSION_STATE_RECORD_ARMED))
        RecordWrite();
    else
        MissionCliReconnectRecordDelete();
    RecordDisarm();
    UiMsgDisconnected msg = { reason };
    UiMsgBroadcast<UI_MSG_MISSION_DISCONNECTED>(&msg);
    // The reset follows the broadcast, so receivers of the disconnect message still see the
    // modules' state. The context is fetched again afterwards because the reset includes
    // MissionCliReset.
    if (c->playerFlags & PLAYER_FLAG_CONNECTED) {
        ResetAllModules();
        Ctx()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
    }
}

// True only when the file exists, opens, locks and decodes. The build and install key must be the
// ones RecordWrite encoded with, and the current minutes are passed to be compared with the
// record's own. The lock is released before the handle is closed, and the key is wiped on both
// outcomes of the decode.
bool RecordRead(MissionRecord* record) {
    if (!ArchiveFileExists(nullptr, MISSION_ARCHIVE_FILE_RECORD, 0))
        return false;
    unsigned error = 0;
    HFile file = FileOpen(MISSION_ARCHIVE_FILE_RECORD, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    uint8_t installKey[16];
    LinksGet<MissionCliLinks>().installKey(installKey);
    bool ok = data && MissionRecordDecode(data, bytes, ProgramGetBuild(), TimeGetMinutes(), installKey, record);
    if (data)
        FileUnlock(file, data);
    HandleClose(file);
    MemZero(installKey, sizeof(installKey));
    return ok;
}

// A map that failed to load: its own archive file (the one the map table
// names) is deleted so it downloads again.  The file the server announced is
// trusted only when it is that file: a server cannot make the client delete
// any other content.
void DeleteMapFiles(uint32_t mapFileId) {
    uint32_t mapId = Ctx()->mapId;
    // An id outside the table, or a map without a file, gives 0, and the test below then deletes
    // nothing.
    uint32_t own = mapId < MISSIONS ? ConstMissionGetClientData(mapId)->mapFile : 0;
    if (!own || own != mapFileId) {
        LogMsg(LOG_WARNING, "Map file %u of map %u failed to load; not the map's own file (%u): nothing deleted",
               mapFileId, mapId, own);
        return;
    }
    // Deletes the two ends of the file's id range. A range of 100 to 101 deletes both, 100 to 100
    // deletes one file once, and an end of 0 is skipped.
    uint32_t lowest = 0, highest = 0;
    if (!ArchiveGetFileIdRange(nullptr, own, &lowest, &highest))
        return;
    if (lowest)
        ArchiveDeleteFile(nullptr, lowest);
    if (highest && highest != lowest)
        ArchiveDeleteFile(nullptr, highest);
}

}  // namespace

// ---- Requests ---------------------------------------------------------------------

void MissionCliTravelToMap(uint32_t gameType, uint32_t mapId, int32_t territory, uint32_t district, int32_t language) {
    Request(MISSION_REQUEST_TO_MAP, gameType, mapId, territory, district, language, nullptr, 0);
}

// A null key is sent as zero bytes. The map is 0 because the key, not a map id, names the
// destination.
void MissionCliTravelByKey(uint32_t gameType, const uint32_t key[4]) {
    uint8_t bytes[MISSION_KEY_BYTES] = {};
    if (key)
        MemCopy(bytes, key, sizeof(bytes));
    Request(MISSION_REQUEST_BY_KEY, gameType, 0, MISSION_TERRITORY_DEFAULT, 0, -1, bytes, 0);
}

void MissionCliTravelToCreation(uint32_t playStyle) {
    MissionCliContext* c = Ctx();
    // Request sends the name and key held in the context, so the previous character's must be
    // cleared before it is called.
    MemZero(c->characterKey, sizeof(c->characterKey));
    c->characterName[0] = 0;
    // The play style travels in the district field, reduced to 0 or 1: a style of 5 is sent as 1.
    Request(MISSION_REQUEST_TO_MAP, MISSION_GAME_TYPE_CREATION, 0, MISSION_TERRITORY_DEFAULT, playStyle ? 1 : 0, -1,
            nullptr, 0);
}

void MissionCliRequestReconnect(uint32_t flag) {
    Request(MISSION_REQUEST_RECONNECT, 0, 0, MISSION_TERRITORY_DEFAULT, 0, -1, nullptr, flag ? 1 : 0);
}

void MissionCliRetryRequest() {
    // This must be a copy and not a reference: Request zeroes lastRequest before it reads its
    // arguments, and r.key is passed to it by pointer.
    const MissionLastRequest r = Ctx()->lastRequest;
    switch (r.kind) {
        case MISSION_REQUEST_RECONNECT: MissionCliRequestReconnect(r.requestFlag); break;
        case MISSION_REQUEST_BY_KEY:
            Request(MISSION_REQUEST_BY_KEY, r.gameType, 0, MISSION_TERRITORY_DEFAULT, 0, -1, r.key, 0);
            break;
        case MISSION_REQUEST_TO_MAP:
            MissionCliTravelToMap(r.gameType, r.mapId, r.territory, r.district, r.language);
            break;
        default: break;
    }
}

void IMissionCli::OnErrorRedirect(uint32_t mapId) {
    uint32_t stay = StaysOnMap(mapId);
    uint32_t gameType = MissionCliGetMapGameType(mapId, stay);
    if (gameType >= MISSION_GAME_TYPES) {
        // Asking for a game server with no game type cannot succeed.
        LogMsg(LOG_WARNING, "OnErrorRedirect: ms%d mp%d", (int)mapId, (int)stay);
        return;
    }
    MissionCliTravelToMap(gameType, mapId, MISSION_TERRITORY_DEFAULT, 0, -1);
}

// ---- Connecting -------------------------------------------------------------------

MissionConnectTarget IMissionCli::Target(uint32_t serverId, uint32_t mapId, uint32_t stay, const uint32_t serverKey[6],
                                         uint32_t extra, uint32_t requestFlag) {
    MissionConnectTarget target;
    // Zeroing covers guildValue too, which is not a parameter here; Connect fills it in just
    // before connecting.
    MemZero(&target, sizeof(target));
    target.serverId = serverId;
    target.mapId = mapId;
    target.stay = stay;
    MemCopy(target.serverKey, serverKey, sizeof(target.serverKey));
    target.extra = extra;
    target.requestFlag = requestFlag;
    return target;
}

// Announces the connection, then stores the target and asks for the map server. The answer comes
// back later as code 30.
void IMissionCli::Connect(const MissionConnectTarget& target, uint32_t announce) {
    MissionCliContext* c = Ctx();
    // Worked out before the target is replaced, from the map the client is on now. It is 1 only
    // when that map is an outpost, has the target's id, and the target's `stay` is exactly 1.
    uint32_t stays = c->map != MISSION_MAPS && c->mapId == target.mapId && c->map == MISSION_MAP_OUTPOST &&
                     target.stay == 1;
    UiMsgConnecting msg = { target.mapId, stays, announce };
    UiMsgBroadcast<UI_MSG_MISSION_CONNECTING>(&msg);
    // Receivers of the broadcast may have changed the context, so it is fetched again before use.
    c = Ctx();
    c->gameState |= MISSION_STATE_CONNECTING;
    // The call below reads from this stored copy, and RecordWrite later saves the same server,
    // map, key and flag from it.
    c->target = target;
    c->target.guildValue = LinksGet<MissionCliLinks>().guildGetHighWater();
    LinksGet<MissionCliLinks>().eventSetMapId(target.mapId);
    LinksGet<MissionCliLinks>().gcConnectMapServer(c->target.serverId, c->target.mapId, c->target.serverKey, c->target.extra,
                               c->target.guildValue, c->target.requestFlag);
}

void MissionCliStartListening() { LinksGet<MissionCliLinks>().eventListen(true); }

void MissionCliConnectEvent(const EVENT_INFO* info, const void* data) {
    // The header must fit before it is copied. This test also keeps the subtraction below from
    // wrapping.
    if (!info || !data || info->bytes < sizeof(EventAppMessage))
        return;
    EventAppMessage head;
    MemCopy(&head, data, sizeof(head));
    // The body length claimed by the header may not pass what the event holds: with 4 bytes after
    // the header, a claim of 5 is dropped. Messages with a non-zero key are ignored.
    if (head.key != 0 || head.bytes > info->bytes - sizeof(EventAppMessage))
        return;
    const uint8_t* body = (const uint8_t*)data + sizeof(EventAppMessage);
    switch (head.code) {
        case GC_WORLD_CODE_TRAVEL: {
            GcTravelRecord rec;
            // A body shorter than the record is dropped whole; bytes beyond the record are
            // ignored.
            if (head.bytes < sizeof(rec))
                return;
            MemCopy(&rec, body, sizeof(rec));
            OnGameServerAnswer(rec);
            break;
        }
        case GC_WORLD_CODE_GAME_CONNECT: {
            GcGameConnectRecord rec;
            if (head.bytes < sizeof(rec))
                return;
            MemCopy(&rec, body, sizeof(rec));
            OnMapServerAnswer(rec);
            break;
        }
        case 31: {
            uint32_t reason;
            if (head.bytes < sizeof(reason))
                return;
            MemCopy(&reason, body, sizeof(reason));
            OnConnectionEnded(reason);
            break;
        }
        default: break;
    }
}

bool MissionCliResumeFromRecord() {
    MissionRecord record;
    if (!RecordRead(&record))
        return false;
    // Must come before Connect, which reads the guild high water value and sends it to the map
    // server.
    LinksGet<MissionCliLinks>().guildClearAll();
    MissionConnectTarget target =
        Target(record.serverId, record.mapId, record.stay, record.serverKey, record.extra, record.requestFlag);
    MemZero(&record, sizeof(record));
    Connect(target, 0);
    return true;
}

// The cancel is sent once for each connection attempt, since the MAP_CANCELLED bit stays set until
// the answer clears it. The disconnect is called every time, even with no attempt under way.
void MissionCliCancelTransactions() {
    MissionCliContext* c = Ctx();
    if ((c->gameState & MISSION_STATE_CONNECTING) && !(c->gameState & MISSION_STATE_MAP_CANCELLED)) {
        c->gameState |= MISSION_STATE_MAP_CANCELLED;
        LinksGet<MissionCliLinks>().gcCancelTransactions(MISSION_TRANS_MAP_SERVER);
    }
    LinksGet<MissionCliLinks>().gcGameDisconnect();
}

void MissionCliCancelAllTransactions() {
    MissionCliContext* c = Ctx();
    if ((c->gameState & MISSION_STATE_REQUESTING) && !(c->gameState & MISSION_STATE_SERVER_CANCELLED)) {
        c->gameState |= MISSION_STATE_SERVER_CANCELLED;
        LinksGet<MissionCliLinks>().gcCancelTransactions(MISSION_TRANS_GAME_SERVER);
    }
    MissionCliCancelTransactions();
}

// Listening stops first, so no code 31 will arrive to clean up; the disarm, reset and record
// deletion that OnConnectionEnded would do are done here instead.
void MissionCliLeave() {
    LinksGet<MissionCliLinks>().eventListen(false);
    RecordDisarm();
    if (Ctx()->playerFlags & PLAYER_FLAG_CONNECTED) {
        ResetAllModules();
        Ctx()->playerFlags &= ~PLAYER_FLAG_CONNECTED;
    }
    MissionCliReconnectRecordDelete();
}

// Both callers test PLAYER_FLAG_CONNECTED before the call and clear it after, so a connection is
// reset once. A module that keeps state for a connection needs its reset here, or that state lasts
// into the next one.
void IMissionCli::ResetAllModules() {
    const MissionCliLinks& l = LinksGet<MissionCliLinks>();
    l.manifestReset();
    MissionCliReset();
    l.accountReset();
    l.cinematicReset();
    l.commClearHistory();
    l.partyReset();
    l.charReset();
    l.itemReset();
    l.guildReset();
    l.tradeReset();
}

// ---- Map entry --------------------------------------------------------------------

void IMissionCli::AfterEnter() {
    MissionCliContext* c = Ctx();
    // Nothing is sent until the connect answer and the map information are both in; a call with
    // only one bit set just returns.
    const uint32_t both = MISSION_STATE_CONNECT_ANSWERED | MISSION_STATE_MAP_INFO;
    if ((c->gameState & both) != both)
        return;
    if (c->gameState & MISSION_STATE_PVP) {
        SendEmpty(135);
        return;
    }
    uint32_t text = LinksGet<MissionCliLinks>().prefGetValue(PREF_VALUE_LANGUAGE);
    uint32_t audio = LinksGet<MissionCliLinks>().prefGetValue(PREF_VALUE_LANGUAGE_AUDIO);
    // Text accepts 0 to 10 except 7, while audio accepts 0 to 5 and 7. So 7 is reset to 0 for text
    // but kept for audio, and 6 is kept for text but reset for audio.
    if (text > 10 || text == 7)
        text = 0;
    if (audio > 10 || !(audio <= 5 || audio == 7))
        audio = 0;
    const uint32_t msg[3] = { 143, text, audio };
    LinksGet<MissionCliLinks>().gameSend(sizeof(msg), msg);
}

void IMissionCli::SetServerTime(const uint8_t serverTime[8]) {
    uint64_t server;
    MemCopy(&server, serverTime, sizeof(server));
    // Adding the offset to the local file time gives the server's time. The unsigned difference
    // wraps and the cast restores its sign: server 1000 and local 1500 give -500.
    Ctx()->serverTimeOffset = (int64_t)(server - TimeGetFileTime());
}

void IMissionCli::LoadMap(uint32_t mapFileId, float x, float y, uint32_t rotationByte, uint32_t extra, bool reply) {
    // A map file id with no path fails as a map that does not load, with
    // nothing to delete.
    if (!FileIdHasPath(mapFileId)) {
        LogMsg(LOG_WARNING, "Map file id %#x names no file; map not loaded", mapFileId);
        SendEmpty(138);
        return;
    }
    wchar_t path[3];
    FileIdToPath(mapFileId, path);
    const MissionCliContext* c = Ctx();
    // Maps the byte 0 to 255 onto 0 to a full turn in radians: 51 gives about 1.257, and 255 gives
    // 6.283.
    UiMsgMissionLoadMap msg = { path, c->mapId, c->map, x, y, (float)(rotationByte & 0xFF) * 6.2831853f / 255.0f,
                                extra };
    // A receiver of the message must set this. If none does, the load counts as failed.
    uint32_t loaded = 0;
    UiMsgBroadcast<UI_MSG_MISSION_LOAD_MAP>(&msg, &loaded);
    if (!loaded) {
        DeleteMapFiles(mapFileId);
        SendEmpty(138);
    } else if (reply) {
        // Message 142 is 20 bytes: the id in the first word and the 16-byte guid in the other
        // four. It is sent only when the caller asked for a reply, whereas a failure is always
        // answered with 138.
        uint8_t guid[16];
        LinksGet<MissionCliLinks>().gcGetGuid(guid);
        uint32_t send[5] = { 142 };
        MemCopy(&send[1], guid, sizeof(guid));
        LinksGet<MissionCliLinks>().gameSend(sizeof(send), send);
    }
}

// ---- The reconnect record ---------------------------------------------------------

void IMissionCli::RecordWrite() {
    const MissionCliContext* c = Ctx();
    // A target that cannot be resumed also removes the earlier record, so a later start does not
    // resume an older connection.
    if (c->target.stay == 0 || (c->gameState & MISSION_STATE_PVP)) {
        MissionCliReconnectRecordDelete();
        return;
    }
    MissionRecord record;
    MemZero(&record, sizeof(record));
    record.serverId = c->target.serverId;
    record.mapId = c->target.mapId;
    record.stay = c->target.stay;
    MemCopy(record.serverKey, c->target.serverKey, sizeof(record.serverKey));
    record.extra = c->target.extra;
    record.requestFlag = c->target.requestFlag;
    MemCopy(record.characterKey, c->characterKey, sizeof(record.characterKey));
    record.minutes = TimeGetMinutes();
    uint8_t installKey[16];
    LinksGet<MissionCliLinks>().installKey(installKey);
    uint8_t bytes[MISSION_RECORD_BYTES];
    MissionRecordEncode(record, ProgramGetBuild(), installKey, bytes);
    // Only the encoded bytes are needed from here on, so the key and the plain record are wiped
    // before any file work that can return early.
    MemZero(installKey, sizeof(installKey));
    MemZero(&record, sizeof(record));
    unsigned error = 0;
    HFile file = FileOpen(MISSION_ARCHIVE_FILE_RECORD, FILE_OPEN_WRITE, &error);
    if (!file) {
        LogMsg(LOG_WARNING, "Failed to write archive file %u (%u)", MISSION_ARCHIVE_FILE_RECORD, error);
        return;
    }
    FileWrite(file, bytes, sizeof(bytes));
    HandleClose(file);
}

bool MissionCliReconnectRecordMatches(const uint8_t characterKey[MISSION_KEY_BYTES]) {
    MissionRecord record;
    // The order matters: the record has contents to compare only after RecordRead succeeds. A null
    // key gives false without touching the file.
    bool match = characterKey && RecordRead(&record) && MemCmp(record.characterKey, characterKey, 16) == 0;
    MemZero(&record, sizeof(record));
    return match;
}

void MissionCliReconnectRecordGetKey(uint32_t key[MISSION_SERVER_KEY_WORDS]) {
    if (NEVER(!key))
        return;
    MissionRecord record;
    // The caller's key is written either way: the record's server key, or zeros when no record can
    // be read.
    if (RecordRead(&record))
        MemCopy(key, record.serverKey, sizeof(record.serverKey));
    else
        MemZero(key, sizeof(record.serverKey));
    MemZero(&record, sizeof(record));
}

// May be called with no record present, as several callers do without checking.
void MissionCliReconnectRecordDelete() {
    if (ArchiveFileExists(nullptr, MISSION_ARCHIVE_FILE_RECORD, 0))
        ArchiveDeleteFile(nullptr, MISSION_ARCHIVE_FILE_RECORD);
}
