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
