// What the login road hands to the account data.
#pragma once

#include "vx/net/cli/gcaccount.h"

void GcAccountSetFromLogin(const GcLoginResult* result, const uint8_t* entries, uint32_t entryBytes);
void GcAccountSetLoginNameMode(uint32_t mode);
void GcAccountSetAuthDataFromServer(uint32_t bytes, const void* data);
// The current character: its name (null: empty) and identifier (null:
// zeros); the world requests change them.
void GcAccountSetCharacter(const wchar_t* name, const uint8_t characterId[GC_ID_BYTES]);
void GcAccountSetCharacterId(const uint8_t characterId[GC_ID_BYTES]);
// The identifiers kept at login: the account's and the current character's.
void GcAccountGetIds(uint8_t accountId[GC_ID_BYTES], uint8_t characterId[GC_ID_BYTES]);
// Logout: the account data, both copies of the account words and the
// character list.
void GcAccountLogout();
