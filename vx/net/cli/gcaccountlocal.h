// What the login road hands to the account data.
#pragma once

#include "vx/net/cli/gcaccount.h"

void GcAccountSetFromLogin(const GcLoginResult* result, const uint8_t* entries, uint32_t entryBytes);
void GcAccountSetLoginNameMode(uint32_t mode);
void GcAccountSetAuthDataFromServer(uint32_t bytes, const void* data);
// Logout: the account data, both copies of the account words and the
// character list.
void GcAccountLogout();
