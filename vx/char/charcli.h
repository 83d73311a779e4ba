// The character client's services to the preferences.
#pragma once

#include <stdint.h>

// Sends the character preference block when a character is active;
// otherwise drops it.
void CharCliSendPrefData(uint32_t bytes, const void* data);
