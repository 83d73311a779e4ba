// What moves a player from the login server onto a game server, and the
// character and friend requests: the messages each request sends, what each
// answer changes, the result records the windows read, and the connection
// layer's own game-protocol commands (leave, the frame-period answer, the
// server's texts).
//
// Like the store's (gcstoremsg.h), this is the message side of transactions,
// free of connections: builders fill structs laid out as the catalogue's
// definitions, answer functions apply decoded answers.  Texts are copied
// bounded into their fixed fields: a name of up to 2048 units from a text
// answer lands cut in its 20.
#pragma once

#include "base/os/win32/exe/exeaddr.h"

#include <stdint.h>

constexpr unsigned GC_WORLD_NAME_CHARS      = 20;
constexpr unsigned GC_WORLD_ID_BYTES        = 16;
constexpr unsigned GC_WORLD_APPEARANCE_BYTES = 64;
constexpr unsigned GC_WORLD_DISTRICTS       = 11;
constexpr unsigned GC_GAME_GREETING_SIZE    = 64;
constexpr uint32_t GC_GAME_GREETING_WORD    = 0x000C0500;
constexpr unsigned GC_GAME_TYPES            = 17;

// Transaction kinds; the type word is kind | 0x80000000, and | 0x40000000 for
// the world requests (14, 15, 16).
enum : uint32_t {
    GC_WORLD_KIND_DELETE         = 12,
    GC_WORLD_KIND_DISTRICTS      = 14,
    GC_WORLD_KIND_TRAVEL         = 15,
    GC_WORLD_KIND_GAME_CONNECT   = 16,
    GC_WORLD_KIND_SELECT         = 17,
    GC_WORLD_KIND_CREATE         = 18,
    GC_WORLD_KIND_RENAME         = 19,
    GC_WORLD_KIND_FRIEND         = 22,
    GC_WORLD_KIND_FRIEND_RENAME  = 24,
    GC_WORLD_TYPE_AUTH           = 0x80000000,
    GC_WORLD_TYPE_WORLD          = 0x40000000,
    GC_WORLD_CANCEL_TRAVEL       = 0x40000000,  // every world request
    GC_WORLD_CANCEL_GAME_CONNECT = 0x60000000,  // and leave the game server
};

// Completion codes and the other codes of these requests.
enum : uint32_t {
    GC_WORLD_CODE_DISTRICTS     = 27,   // GcDistrictCountsRecord
    GC_WORLD_CODE_TRAVEL        = 29,   // GcTravelRecord
    GC_WORLD_CODE_GAME_CONNECT  = 30,   // GcGameConnectRecord
    GC_WORLD_CODE_DELETE        = 33,   // GcCharNameRecord
    GC_WORLD_CODE_SELECT        = 35,   // GcSelectRecord
    GC_WORLD_CODE_CREATE        = 36,   // GcCreateRecord
    GC_WORLD_CODE_RENAME        = 37,   // GcRenameRecord
    GC_WORLD_CODE_FRIEND        = 38,   // GcFriendRecord
    GC_WORLD_CODE_FRIEND_RENAME = 39,   // GcFriendRenameRecord
    GC_WORLD_CODE_SERVER_TEXT   = 46,   // GcServerTextRecord
    GC_WORLD_CODE_RENAME_PAID   = 203,  // GcRenameRecord
};

// Message ids: the login server's, then the game server's.
enum : uint32_t {
    GC_WORLD_SEND_DELETE        = 7,
    GC_WORLD_SEND_CREATE        = 9,
    GC_WORLD_SEND_SELECT        = 10,
    GC_WORLD_SEND_DISTRICTS     = 11,
    GC_WORLD_SEND_FRIEND_BY_ID  = 12,
    GC_WORLD_SEND_FRIEND        = 26,
    GC_WORLD_SEND_FRIEND_RENAME = 27,
    GC_WORLD_SEND_TRAVEL_TO     = 37,
    GC_WORLD_SEND_TRAVEL        = 41,
    GC_WORLD_SEND_RENAME        = 42,
    GC_WORLD_SEND_RENAME_PAID   = 55,
    GC_WORLD_RECV_ADDRESS       = 8,
    GC_WORLD_RECV_TRAVEL        = 9,
    GC_WORLD_RECV_DISTRICTS     = 26,
    GC_GAME_SEND_LEAVE          = 8,
    GC_GAME_SEND_FRAME_PERIOD   = 9,
    GC_GAME_RECV_DONE           = 10,
    GC_GAME_RECV_ERROR          = 11,
    GC_GAME_RECV_FRAME_QUERY    = 12,
    GC_GAME_RECV_PING           = 13,
    GC_GAME_RECV_TEXT           = 14,
};

// --- Travel and the game connection ----------------------------------------------

struct GcTravelArgs {
    int32_t  gameType;  // low five bits the type number
    uint32_t b, c;
    int32_t  territory;  // -3: the current one
    uint32_t d;
    uint8_t  extra[GC_WORLD_ID_BYTES];
};
struct GcWorldMsgTravelTo {     // 37
    uint32_t id;
    uint32_t transId;
    int32_t  gameType;
    uint32_t b, c;
    int32_t  territory;
    uint8_t  extra[GC_WORLD_ID_BYTES];
};
struct GcWorldMsgTravel {       // 41
    uint32_t id;
    uint32_t transId;
    int32_t  gameType;
    uint32_t b, c;
    int32_t  territory;
    uint32_t d;
};
union GcWorldMsgTravelAny {
    uint32_t           id;
    GcWorldMsgTravelTo to;
    GcWorldMsgTravel   plain;
};
// Game type 2 (any value whose low five bits are 2, and not negative) goes
// with its 16 extra bytes as message 37, every other as message 41.  Returns
// the message's size.  territory is the one to send (-3 already resolved).
uint32_t GcTravelBuild(uint32_t transId, const GcTravelArgs* args, GcWorldMsgTravelAny* msg);
// GcTravelDefault's destination: game type 11 in the given territory.
void     GcTravelDefaultArgs(int32_t territory, GcTravelArgs* args);

// Code 29.
struct GcTravelRecord {
    uint32_t   result;
    int32_t    gameType;
    uint32_t   b, c;
    int32_t    territory;
    uint32_t   d;
    uint8_t    characterId[GC_WORLD_ID_BYTES];
    uint8_t    extra[GC_WORLD_ID_BYTES];
    NetAddress address;
    uint32_t   finalValue;
};
static_assert(sizeof(GcTravelRecord) == 84, "code 29 record");
void GcTravelRecordInit(const GcTravelArgs* args, const uint8_t characterId[GC_WORLD_ID_BYTES], GcTravelRecord* rec);

struct GcWorldMsgRecvTravel {   // login 9
    uint32_t   id;
    uint32_t   transId;
    uint32_t   val1, val2;
    NetAddress address;
    uint32_t   val3;
};
struct GcWorldMsgRecvAddress {  // login 8
    uint32_t   id;
    uint32_t   transId;
    uint32_t   value;
    NetAddress address;
    uint32_t   error;
};
// Message 9: the destination's values and the game server; the request is
// then done with 0.
void GcTravelOnAnswer(GcTravelRecord* rec, const GcWorldMsgRecvTravel* msg);
// Message 8: the address and the territory; done with its error.
void GcTravelOnAddress(GcTravelRecord* rec, uint32_t value, const NetAddress* address);

// The game server's greeting: the request's a, b and c, the account and
// character identifiers kept at login, then d and e.
void GcGameBuildGreeting(uint32_t a, uint32_t b, uint32_t c, const uint8_t accountId[GC_WORLD_ID_BYTES],
                         const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t d, uint32_t e,
                         uint8_t out[GC_GAME_GREETING_SIZE]);

// Code 30.
struct GcGameConnectRecord {
    uint32_t   result;
    uint32_t   a, b;
    NetAddress address;
    uint32_t   c, d, e;
};
static_assert(sizeof(GcGameConnectRecord) == 48, "code 30 record");

// --- The layer's game commands ---------------------------------------------------

struct GcGameMsgLeave {         // send 8
    uint32_t id;
};
struct GcGameMsgFramePeriod {   // send 9
    uint32_t id;
    uint32_t value;
};
struct GcGameMsgText {          // recv 14
    uint32_t id;
    uint32_t value[2];
    wchar_t  text[2][256];
};
// Message 12's answer: 1000 / the frame counter, or 40 when it is 0.
void GcGameBuildFramePeriod(uint32_t frameCounter, GcGameMsgFramePeriod* msg);

// Codes 46 (login message 13 and game message 14).
struct GcServerTextRecord {
    uint32_t value[2];
    wchar_t  text[2][512];
};
static_assert(sizeof(GcServerTextRecord) == 2056, "code 46 record");
void GcServerTextFromMsg(const GcGameMsgText* msg, GcServerTextRecord* rec);

// Game status after message 11: an error replaces status 0 only.
uint32_t GcGameStatusOnError(uint32_t status, uint32_t error);

// --- District counts ---------------------------------------------------------------

struct GcWorldMsgDistricts {    // send 11: a, c, b in that order
    uint32_t id;
    uint32_t transId;
    uint32_t a, c, b;
};
struct GcWorldMsgRecvDistricts {  // recv 26: up to 11 {index, count}
    uint32_t id;
    uint32_t transId;
    uint32_t pairs;
    struct {
        uint32_t index, count;
    } pair[GC_WORLD_DISTRICTS];
};
static_assert(sizeof(GcWorldMsgRecvDistricts) == 100, "message 26");
// Code 27.
struct GcDistrictCountsRecord {
    uint32_t result;
    uint32_t a, b, c;
    uint32_t total;
    uint32_t counts[GC_WORLD_DISTRICTS];
};
static_assert(sizeof(GcDistrictCountsRecord) == 64, "code 27 record");
void GcDistrictsBuild(uint32_t transId, uint32_t a, uint32_t b, uint32_t c, GcWorldMsgDistricts* msg,
                      GcDistrictCountsRecord* rec);
// Every count adds to the total; an index of 11 or more adds to it only.
void GcDistrictsOnAnswer(GcDistrictCountsRecord* rec, const GcWorldMsgRecvDistricts* msg);

// --- Characters ------------------------------------------------------------------

struct GcWorldMsgName {         // 7 delete, 10 select
    uint32_t id;
    uint32_t transId;
    wchar_t  name[GC_WORLD_NAME_CHARS];
};
struct GcWorldMsgCreate {       // 9
    uint32_t id;
    uint32_t transId;
    wchar_t  name[GC_WORLD_NAME_CHARS];
    uint32_t appearanceBytes;
    uint8_t  appearance[GC_WORLD_APPEARANCE_BYTES];
};
struct GcWorldMsgRename {       // 42, 55
    uint32_t id;
    uint32_t transId;
    wchar_t  oldName[GC_WORLD_NAME_CHARS];
    wchar_t  newName[GC_WORLD_NAME_CHARS];
};
void GcCharBuildName(uint32_t msgId, uint32_t transId, const wchar_t* name, GcWorldMsgName* msg);
// More than 64 appearance bytes are cut to 64.
void GcCharBuildCreate(uint32_t transId, const wchar_t* name, uint32_t appearanceBytes, const void* appearance,
                       GcWorldMsgCreate* msg);
void GcCharBuildRename(uint32_t msgId, uint32_t transId, const wchar_t* oldName, const wchar_t* newName,
                       GcWorldMsgRename* msg);

// Codes 33, 35, 36, 37 and 203.
struct GcCharNameRecord {
    uint32_t result;
    wchar_t  name[GC_WORLD_NAME_CHARS];
};
struct GcSelectRecord {
    uint32_t   result;
    wchar_t    name[GC_WORLD_NAME_CHARS];
    uint8_t    characterId[GC_WORLD_ID_BYTES];
    NetAddress address;
    uint32_t   value;
};
struct GcCreateRecord {
    uint32_t result;
    uint32_t appearanceBytes;
    wchar_t  name[GC_WORLD_NAME_CHARS];
    uint8_t  appearance[GC_WORLD_APPEARANCE_BYTES];
};
struct GcRenameRecord {
    uint32_t result;
    wchar_t  newName[GC_WORLD_NAME_CHARS];
    wchar_t  oldName[GC_WORLD_NAME_CHARS];
};
static_assert(sizeof(GcCharNameRecord) == 44 && sizeof(GcSelectRecord) == 88 && sizeof(GcCreateRecord) == 112 &&
                  sizeof(GcRenameRecord) == 84,
              "codes 33, 35, 36, 37 records");

// --- Friends -------------------------------------------------------------------

struct GcWorldMsgFriend {       // 26
    uint32_t id;
    uint32_t transId;
    uint32_t value;
    wchar_t  characterName[GC_WORLD_NAME_CHARS];
    wchar_t  friendName[GC_WORLD_NAME_CHARS];
};
struct GcWorldMsgFriendById {   // 12
    uint32_t id;
    uint32_t transId;
    uint32_t value;
    uint8_t  friendId[GC_WORLD_ID_BYTES];
};
struct GcWorldMsgFriendRename { // 27
    uint32_t id;
    uint32_t transId;
    uint8_t  friendId[GC_WORLD_ID_BYTES];
    wchar_t  name[GC_WORLD_NAME_CHARS];
};
// Code 38.
struct GcFriendRecord {
    uint32_t result;
    uint32_t value;
    uint8_t  id[GC_WORLD_ID_BYTES];
    wchar_t  name1[GC_WORLD_NAME_CHARS];
    wchar_t  name2[GC_WORLD_NAME_CHARS];
};
// Code 39.
struct GcFriendRenameRecord {
    uint32_t result;
    uint8_t  friendId[GC_WORLD_ID_BYTES];
    wchar_t  name[GC_WORLD_NAME_CHARS];
};
static_assert(sizeof(GcFriendRecord) == 104 && sizeof(GcFriendRenameRecord) == 60, "codes 38, 39 records");
void GcFriendBuild(uint32_t transId, uint32_t value, const wchar_t* characterName, const wchar_t* friendName,
                   GcWorldMsgFriend* msg, GcFriendRecord* rec);
void GcFriendBuildById(uint32_t transId, uint32_t value, const uint8_t friendId[GC_WORLD_ID_BYTES],
                       const wchar_t* name, GcWorldMsgFriendById* msg, GcFriendRecord* rec);
void GcFriendBuildRename(uint32_t transId, const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name,
                         GcWorldMsgFriendRename* msg, GcFriendRenameRecord* rec);
// A non-empty text answer (up to 2048 units) replaces the second name, cut to 20.
void GcFriendOnText(GcFriendRecord* rec, const wchar_t* text);
void GcFriendRenameOnText(GcFriendRenameRecord* rec, const wchar_t* text);
