// Key codes of the client: the default key remap, and the names of keys and
// bindable actions as coded strings.
#pragma once

#include <stdint.h>

constexpr unsigned CONST_KEY_MAP_SIZE = 117;

// Codes 0 to 116 are keyboard keys; CONST_KEY_FIRST to CONST_KEY_TERM - 1
// are bindable actions and other inputs.
constexpr uint32_t CONST_KEY_FIRST = 128;
constexpr uint32_t CONST_KEY_TERM  = 298;

const uint32_t* ConstKeyGetDefaultMap();  // CONST_KEY_MAP_SIZE entries

// The name of a key or input (a temporary coded string): a key that types a
// visible character on the user's layout is named by that character, the
// others by their name text.
const wchar_t* ConstKeyGetKeyName(uint32_t key);
// The name of the action bound to code key (CONST_KEY_FIRST to CONST_KEY_TERM - 1).
const wchar_t* ConstKeyGetActionName(uint32_t key);

// Where key names take a key's character from (the OS layer's OsKeyToChar
// unless replaced); gives the previous source.  Tests use it for layouts the
// machine does not have.
typedef wchar_t (*ConstKeyCharFunc)(unsigned key);
ConstKeyCharFunc ConstKeySetCharFunc(ConstKeyCharFunc func);
