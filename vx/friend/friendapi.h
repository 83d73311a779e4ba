// The friend list: the player's contacts as the login server reports them
// (friends and ignored players) and two categories kept only in this
// client.  One table with static lifetime, used on the client context only.
// The player's changes go to the login server as transactions; the answers
// and the server's notifications arrive as event 35 codes 38, 39, 40 and 44
// (FriendOnEvent) and change the table; every change is broadcast as a UI
// message (vx/uimsg/uimsg.h, UI_MSG_FRIEND_*).
//
// Records are named by friend id (1 and up, freed ids reused last-freed
// first; 0 is never handed out).  A record pointer stays valid until the
// record is removed; callers copy what they keep.
//
// Server data.  Every event record is checked for its size and key; names
// are cut to 19 units; a status outside 0 to 3 is stored as 4 (not known), a
// map id outside the mission table as 0; a notification for an unknown
// contact, a category outside 0 to 2 for a contact not in the table, and an
// add without a friend name are ignored.  A by-id answer (remove, move to
// another server category) carries no friend name: it is matched by GUID.
#pragma once

#include "base/rtl/links.h"

#include <stdint.h>

constexpr uint32_t FRIEND_CATEGORIES = 5;
constexpr uint32_t FRIEND_STATUSES   = 4;
constexpr uint32_t FRIEND_STATUS_UNKNOWN = 4;
constexpr unsigned FRIEND_NAME_CHARS = 20;  // with the terminator
constexpr unsigned FRIEND_GUID_BYTES = 16;

enum : uint32_t {
    FRIEND_CATEGORY_NONE    = 0,  // sent: removes the contact on the server
    FRIEND_CATEGORY_FRIEND  = 1,
    FRIEND_CATEGORY_IGNORED = 2,  // chat lines of this character are dropped
    FRIEND_CATEGORY_LOCAL1  = 3,  // kept only in this client's table
    FRIEND_CATEGORY_LOCAL2  = 4,
};

struct FriendRecord {
    uint32_t category;                  // below FRIEND_CATEGORIES
    uint32_t status;                    // 0 to 3, FRIEND_STATUS_UNKNOWN
    uint8_t  guid[FRIEND_GUID_BYTES];   // the account; zero while unknown
    wchar_t  friendName[FRIEND_NAME_CHARS];     // the entry's label, unique in the table
    wchar_t  characterName[FRIEND_NAME_CHARS];  // friendName when created without one
    uint32_t friendId;
    uint32_t mapId;                     // 0 none
};

// Life on the client context: the Game frame starts and stops the list; the
// login screen clears it before a login.  Shutdown sends the own status 0.
void FriendStartup();
void FriendShutdown();
void FriendClear();

// The player's changes.  Categories 3 and 4 change the table at once; the
// others are asked of the login server and change it when it answers.
void FriendAdd(const wchar_t* characterName, const wchar_t* friendName, uint32_t category);
void FriendRemove(uint32_t friendId);
void FriendSetCategory(uint32_t friendId, uint32_t category);
void FriendRename(uint32_t friendId, const wchar_t* friendName);
// Kept even without a login connection; sent only with one.
void     FriendSetPlayerStatus(uint32_t status);
uint32_t FriendGetPlayerStatus();  // FRIEND_STATUS_UNKNOWN while unset

// The record of an id a caller holds (asserts one, as the changes above
// do); the look-ups below return null when there is no such record.
const FriendRecord* FriendGet(uint32_t friendId);
// The next record at or after *cursor (start at 0); the cursor moves past it.
const FriendRecord* FriendGetNext(uint32_t* cursor);
const FriendRecord* FriendFindByName(const wchar_t* friendName);
const FriendRecord* FriendFindByCharacterName(const wchar_t* characterName);
const FriendRecord* FriendFindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]);
uint32_t FriendGetCategoryCount(uint32_t category);
// True when the character's record is in the ignored category.
bool     FriendIsIgnored(const wchar_t* characterName);

// The handler of event 35 (registered by FriendStartup): codes 38, 39, 40
// and 44; every other code is ignored.
struct EVENT_INFO;
void FriendOnEvent(const EVENT_INFO* info, const void* data);

// What the friend list asks of its neighbours: the login connection's friend
// transactions and status message (categories and statuses already in their
// wire form), the comm client's printed line and error texts, the event
// system.  The program row (friendlinks.cpp) binds them; tests put a
// recording table in its place (base/rtl/links.h).
struct FriendLinks {
    void (*requestAdd)(const wchar_t* characterName, const wchar_t* friendName, uint32_t wireCategory);  // 26
    void (*requestById)(const uint8_t guid[FRIEND_GUID_BYTES], const wchar_t* characterName,
                        uint32_t wireCategory);                                                   // 12
    void (*requestRename)(const uint8_t guid[FRIEND_GUID_BYTES], const wchar_t* friendName);      // 27
    void (*sendStatus)(uint32_t wireStatus);                                                      // 14
    void (*commPrintCoded)(uint32_t channel, const wchar_t* codedText);
    uint32_t (*commErrorTextId)(uint32_t result);  // 0: no text
    void (*eventListen)(bool on);
};
template <> const FriendLinks TLinks<FriendLinks>::program;
