// The requests that move a player from the login server onto a game server
// (district counts, travel, game connect), the character requests and the
// friend requests: each a transaction that completes with its code and
// result record (net/login/gcworldmsg.h has the messages and records).
// Everything runs on the client context; each returns 1.
#pragma once

#include "base/os/win32/exe/exeaddr.h"
#include "net/login/gcworldmsg.h"

#include <stdint.h>

// Code 27: the player counts of a destination's districts.
int GcDistrictCounts(uint32_t a, uint32_t b, uint32_t c);

// Code 29 (GcTravelRecord).  Cancels every world request; name and
// characterId become the current character (null: kept); a territory of -3
// is the current one.
int GcTravel(int32_t gameType, uint32_t b, uint32_t c, int32_t territory, const wchar_t* name,
             const uint8_t characterId[GC_WORLD_ID_BYTES], const uint8_t extra[GC_WORLD_ID_BYTES], uint32_t d);
int GcTravelDefault();

// Code 30 (GcGameConnectRecord).  Cancels every world request and leaves the
// current game server; connects once its connection has closed.  a, b, c, d
// and e go into the game greeting with the account and character
// identifiers.
int GcGameConnect(uint32_t a, uint32_t b, const NetAddress* address, uint32_t c, uint32_t d, uint32_t e);

// Character requests: codes 33, 35, 36, 37 and 203.  The list changes only
// on success.
int GcDeleteCharacter(const wchar_t* name);
int GcSelectCharacter(const wchar_t* name);
// At most 64 appearance bytes are kept.
int GcCreateCharacter(const wchar_t* name, const uint8_t characterId[GC_WORLD_ID_BYTES], uint32_t appearanceBytes,
                      const void* appearance);
int GcRenameCharacter(const wchar_t* oldName, const wchar_t* newName);
int GcRenameCharacterPaid(const wchar_t* oldName, const wchar_t* newName);

// Friend requests: codes 38 and 39.
int GcFriendRequest(const wchar_t* characterName, const wchar_t* friendName, uint32_t value);
int GcFriendRequestById(const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name, uint32_t value);
int GcFriendRename(const uint8_t friendId[GC_WORLD_ID_BYTES], const wchar_t* name);

// The travel and district answers (login messages 9 and 26), registered
// with the login protocol's other handlers.
void GcWorldRegisterHandlers();
