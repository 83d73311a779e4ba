// Small helpers the in-game windows share.
#pragma once

#include <stdint.h>

constexpr uint32_t GM_ITEM_KIND_NONE = 100298;

// How long a text stays on screen: 1 + 0.075 s a character (null: asserts
// "text" and answers 1).
float GmTextGetDisplaySeconds(const wchar_t* text);
// The text naming an item's kind from its type and flags, GM_ITEM_KIND_NONE
// for none; item types come from servers, any value is answered.
uint32_t GmItemGetKindTextId(uint32_t itemType, uint32_t itemFlags);

// A map's type as the map labels and the world map show it: the type word
// of its row, except that map 38 reads 5 once the character completed maps
// 116, 117 and 118 (else 10), and a locked map of worlds 4 and 5 (client
// flag 0x100) reads 10 until the character completed it or the quest that
// opens it.  Ids at or past the map table read 0.
uint32_t GmMissionGetDisplayType(uint32_t mapId);
