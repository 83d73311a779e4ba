// The character client's services to the preferences.
#pragma once

#include <stdint.h>

constexpr uint32_t CHAR_PREF_DATA_MAX_BYTES = 256;  // what the character message carries

// Sends the character preference block when a character is active;
// otherwise drops it.  A larger block than the message carries is refused
// with a log line.
void CharCliSendPrefData(uint32_t bytes, const void* data);
