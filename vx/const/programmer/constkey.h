// The default key remap: for each key code 0 to 116 the code the key produces.
#pragma once

#include <stdint.h>

constexpr unsigned CONST_KEY_MAP_SIZE = 117;

const uint32_t* ConstKeyGetDefaultMap();  // CONST_KEY_MAP_SIZE entries
