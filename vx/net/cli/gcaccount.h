// The account data the login layer keeps for the player: the home territory
// from the login and the account preference blob for the authentication
// server.  Until the login connection exists nothing is sent: the blob is
// kept, as the login layer keeps it, for the next send.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

constexpr uint32_t GC_AUTH_DATA_MAX_BYTES = 2048;

// The territory the login gave, -1 before any login.
int  GcGetHomeTerritory();
// Keeps the blob; 1 when kept or equal to the kept one, 0 when too large.
int  GcSetAuthData(uint32_t bytes, const void* data);
// A copy of the kept blob; false when none is kept.
bool GcGetAuthData(TArray<uint8_t>* out);
