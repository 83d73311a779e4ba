/*
 * Fills the fixed-layout structs for travel, game connection, district, character and friend
 * requests, and applies decoded answers to the result records. Nothing is sent or kept here: all
 * state lives in structs the caller owns. Some builders fill a message and its record in one call,
 * so both start from the same inputs. The record must be set up before an answer function runs,
 * since answers overwrite or add to single fields and leave the rest, including result, as they
 * were.
 */
#include "net/login/gcworldmsg.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/program.h"
#include "base/rtl/str.h"

namespace {

// N is deduced from the array, so the limit is the field's own length in wchar_t units, not bytes.
// A null text is stored as an empty one.
template <unsigned N> void CopyText(wchar_t (&field)[N], const wchar_t* text) {
    StrCopy(field, text ? text : L"", N);
}

// The array reference makes a field of another size fail to compile, but the source is a bare
// pointer: it must be null, stored as zeros, or lead to 16 readable bytes.
void CopyId(uint8_t (&field)[GC_WORLD_ID_BYTES], const uint8_t* id) {
    if (id)
        MemCopy(field, id, GC_WORLD_ID_BYTES);
    else
        MemZero(field, GC_WORLD_ID_BYTES);
}

constexpr uint32_t TRAVEL_TO_TYPE = 2;  // the game type that carries its 16 extra bytes
constexpr int32_t  TRAVEL_DEFAULT_TYPE = 11;

}  // namespace

// The two layouts differ in size, 40 bytes for the form with extra and 28 for the plain one, so
// the return value, not the size of the union, tells how much of msg is meant.
uint32_t GcTravelBuild(uint32_t transId, const GcTravelArgs* args, GcWorldMsgTravelAny* msg) {
    ASSERT(args && msg);
    MemZero(msg, sizeof(*msg));
    // The sign test is needed because a negative value can match too: -30 has low five bits 2, yet
    // must go as the plain message. A value of 34 (0x22) also gives 2 and takes this branch, and
    // is sent whole, with its upper bits.
    if (args->gameType >= 0 && ((uint32_t)args->gameType & 0x1F) == TRAVEL_TO_TYPE) {
        GcWorldMsgTravelTo& m = msg->to;
        m.id = GC_WORLD_SEND_TRAVEL_TO;
        m.transId = transId;
        m.gameType = args->gameType;
        m.b = args->b;
        m.c = args->c;
        m.territory = args->territory;
        // This layout has no d, so args->d is not carried; the plain form below carries d and
        // drops extra.
        MemCopy(m.extra, args->extra, sizeof(m.extra));
        return sizeof(m);
    }
    GcWorldMsgTravel& m = msg->plain;
    m.id = GC_WORLD_SEND_TRAVEL;
    m.transId = transId;
    m.gameType = args->gameType;
    m.b = args->b;
    m.c = args->c;
    m.territory = args->territory;
    m.d = args->d;
    return sizeof(m);
}

// Type 11 does not match the low-bits test in GcTravelBuild, so these arguments go out as the
// plain message, with b, c and d zero.
void GcTravelDefaultArgs(int32_t territory, GcTravelArgs* args) {
    ASSERT(args);
    MemZero(args, sizeof(*args));
    args->gameType = TRAVEL_DEFAULT_TYPE;
    args->territory = territory;
}

// Keeps both d and extra, whichever message form was built. The result, address and finalValue
// stay zero until something fills them.
void GcTravelRecordInit(const GcTravelArgs* args, const uint8_t characterId[GC_WORLD_ID_BYTES], GcTravelRecord* rec) {
    ASSERT(args && rec);
    MemZero(rec, sizeof(*rec));
    rec->gameType = args->gameType;
    rec->b = args->b;
    rec->c = args->c;
    rec->territory = args->territory;
    rec->d = args->d;
    CopyId(rec->characterId, characterId);
    MemCopy(rec->extra, args->extra, sizeof(rec->extra));
}

// Leaves c, territory and d as the request set them; only the type, b, address and final value
// come from the answer.
void GcTravelOnAnswer(GcTravelRecord* rec, const GcWorldMsgRecvTravel* msg) {
    ASSERT(rec && msg);
    rec->gameType = (int32_t)msg->val1;
    rec->b = msg->val2;
    rec->address = msg->address;
    rec->finalValue = msg->val3;
}

// The value is the territory as an unsigned word, cast back so that negative territories survive.
// The type and b stay those of the request.
void GcTravelOnAddress(GcTravelRecord* rec, uint32_t value, const NetAddress* address) {
    ASSERT(rec && address);
    rec->address = *address;
    rec->territory = (int32_t)value;
}

// The 64 bytes are six words at 0, the account at 24, the character at 40 and two words at 56.
// These offsets follow from the sizes before them, so a change to head moves everything after it.
// Every byte is written, which is why out needs no clearing first.
void GcGameBuildGreeting(uint32_t a, uint32_t b, uint32_t c, const uint8_t accountId[GC_WORLD_ID_BYTES],
                         const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t d, uint32_t e,
                         uint8_t out[GC_GAME_GREETING_SIZE]) {
    ASSERT(out);
    const uint32_t head[6] = { GC_GAME_GREETING_WORD, ProgramGetBuild(), ProgramGetId(), a, b, c };
    const uint32_t tail[2] = { d, e };
    MemCopy(out, head, sizeof(head));
    if (accountId)
        MemCopy(out + 24, accountId, GC_WORLD_ID_BYTES);
    else
        MemZero(out + 24, GC_WORLD_ID_BYTES);
    if (characterId)
        MemCopy(out + 40, characterId, GC_WORLD_ID_BYTES);
    else
        MemZero(out + 40, GC_WORLD_ID_BYTES);
    MemCopy(out + 56, tail, sizeof(tail));
}

void GcGameBuildFramePeriod(uint32_t frameCounter, GcGameMsgFramePeriod* msg) {
    ASSERT(msg);
    msg->id = GC_GAME_SEND_FRAME_PERIOD;
    // Integer division rounds down: 60 gives 16, and a counter above 1000 gives 0. The zero test
    // also prevents a division by zero.
    msg->value = frameCounter ? 1000 / frameCounter : 40;
}

void GcServerTextFromMsg(const GcGameMsgText* msg, GcServerTextRecord* rec) {
    ASSERT(msg && rec);
    MemZero(rec, sizeof(*rec));
    for (unsigned i = 0; i < 2; ++i) {
        rec->value[i] = msg->value[i];
        // The limit is the source's 256 units, not the record's 512, so the copy stays within the
        // message's array as well as the larger destination.
        StrCopy(rec->text[i], msg->text[i], sizeof(msg->text[i]) / sizeof(msg->text[i][0]));
    }
}

// The first error is kept: status 0 with error 7 gives 7, but status 5 with error 7 stays 5.
uint32_t GcGameStatusOnError(uint32_t status, uint32_t error) {
    return status == 0 ? error : status;
}

// The message is initialised by position and its struct declares c before b. All fields are the
// same type, so a changed order in either place would swap them without a compile error.
void GcDistrictsBuild(uint32_t transId, uint32_t a, uint32_t b, uint32_t c, GcWorldMsgDistricts* msg,
                      GcDistrictCountsRecord* rec) {
    ASSERT(msg && rec);
    *msg = { GC_WORLD_SEND_DISTRICTS, transId, a, c, b };
    MemZero(rec, sizeof(*rec));
    rec->a = a;
    rec->b = b;
    rec->c = c;
}

void GcDistrictsOnAnswer(GcDistrictCountsRecord* rec, const GcWorldMsgRecvDistricts* msg) {
    ASSERT(rec && msg);
    // The decoder holds the pair count to 11; a struct from elsewhere is held here.
    uint32_t pairs = msg->pairs < GC_WORLD_DISTRICTS ? msg->pairs : GC_WORLD_DISTRICTS;
    // The record must come from GcDistrictsBuild, as total is added to and not reset. Pairs
    // {3,10}, {3,5}, {20,7} give a total of 22 and counts[3] of 5: a repeated index keeps its last
    // count.
    for (uint32_t i = 0; i < pairs; ++i) {
        rec->total += msg->pair[i].count;
        if (msg->pair[i].index < GC_WORLD_DISTRICTS)
            rec->counts[msg->pair[i].index] = msg->pair[i].count;
    }
}

void GcCharBuildName(uint32_t msgId, uint32_t transId, const wchar_t* name, GcWorldMsgName* msg) {
    ASSERT(msg);
    MemZero(msg, sizeof(*msg));
    msg->id = msgId;
    msg->transId = transId;
    CopyText(msg->name, name);
}

void GcCharBuildCreate(uint32_t transId, const wchar_t* name, uint32_t appearanceBytes, const void* appearance,
                       GcWorldMsgCreate* msg) {
    ASSERT(msg);
    // A null appearance is allowed only with a length of zero.
    ASSERT(appearance || !appearanceBytes);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_WORLD_SEND_CREATE;
    msg->transId = transId;
    CopyText(msg->name, name);
    // The stored length is the cut one, so it matches the bytes copied below: 100 becomes 64. With
    // fewer bytes the rest of the array stays zero.
    msg->appearanceBytes = appearanceBytes < GC_WORLD_APPEARANCE_BYTES ? appearanceBytes : GC_WORLD_APPEARANCE_BYTES;
    if (msg->appearanceBytes)
        MemCopy(msg->appearance, appearance, msg->appearanceBytes);
}

// The old name comes first here, whereas GcRenameRecord holds the new one first, so the two names
// cannot be copied across as one block.
void GcCharBuildRename(uint32_t msgId, uint32_t transId, const wchar_t* oldName, const wchar_t* newName,
                       GcWorldMsgRename* msg) {
    ASSERT(msg);
    MemZero(msg, sizeof(*msg));
    msg->id = msgId;
    msg->transId = transId;
    CopyText(msg->oldName, oldName);
    CopyText(msg->newName, newName);
}

// Only names are known in this form, so the record's id stays zero.
void GcFriendBuild(uint32_t transId, uint32_t value, const wchar_t* characterName, const wchar_t* friendName,
                   GcWorldMsgFriend* msg, GcFriendRecord* rec) {
    ASSERT(msg && rec);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_WORLD_SEND_FRIEND;
    msg->transId = transId;
    msg->value = value;
    CopyText(msg->characterName, characterName);
    CopyText(msg->friendName, friendName);
    MemZero(rec, sizeof(*rec));
    rec->value = value;
    CopyText(rec->name1, characterName);
    CopyText(rec->name2, friendName);
}

// The name goes into the record alone, as the message identifies the friend by id. The record's
// name2 stays empty until GcFriendOnText supplies it.
void GcFriendBuildById(uint32_t transId, uint32_t value, const uint8_t friendId[GC_WORLD_ID_BYTES],
                       const wchar_t* name, GcWorldMsgFriendById* msg, GcFriendRecord* rec) {
    ASSERT(msg && rec);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_WORLD_SEND_FRIEND_BY_ID;
    msg->transId = transId;
    msg->value = value;
    CopyId(msg->friendId, friendId);
    MemZero(rec, sizeof(*rec));
    rec->value = value;
    CopyId(rec->id, friendId);
    CopyText(rec->name1, name);
}

void GcFriendBuildRename(uint32_t transId, const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name,
                         GcWorldMsgFriendRename* msg, GcFriendRenameRecord* rec) {
    ASSERT(msg && rec);
    MemZero(msg, sizeof(*msg));
    msg->id = GC_WORLD_SEND_FRIEND_RENAME;
    msg->transId = transId;
    CopyId(msg->friendId, friendId);
    CopyText(msg->name, name);
    MemZero(rec, sizeof(*rec));
    CopyId(rec->friendId, friendId);
    CopyText(rec->name, name);
}

// A null or empty text keeps the present name2, which after GcFriendBuild is the friend name that
// was asked for.
void GcFriendOnText(GcFriendRecord* rec, const wchar_t* text) {
    ASSERT(rec);
    if (text && text[0])
        CopyText(rec->name2, text);
}

// As in GcFriendOnText, an empty answer leaves the requested name standing.
void GcFriendRenameOnText(GcFriendRenameRecord* rec, const wchar_t* text) {
    ASSERT(rec);
    if (text && text[0])
        CopyText(rec->name, text);
}
