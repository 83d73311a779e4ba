// The dye window (GmDyeProc, form "GmView-Dye"; create parameter a const
// UiMsgDyeOpen*): up to four dyes mixed and applied to one item of the
// player (client message 104), with a doll that wears the item in the mix.
// The dye of the open request fills the first slot, its target is the
// previewed item.  A stack fills no more slots than it has units; a mix the
// server would refuse (no target, no dye, mixed beside single dyes, one
// colour twice, the colours the item already wears) shows its warning and
// keeps Apply disabled.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned GM_DYE_SLOTS = 4;       // the dyes one request carries
constexpr unsigned GM_DYE_MIX_MAX = 8;     // colours an item's colour value holds
constexpr unsigned GM_DYE_MIX_ROOM = 16;   // four dyes of four colours
constexpr unsigned GM_DYE_COLORS = 14;     // colour ids 1 to 13; 0 none

// Children.
enum : int32_t {
    GM_DYE_CHILD_APPLY = 0,
    GM_DYE_CHILD_CANCEL = 1,
    GM_DYE_CHILD_SLOT_FIRST = 2,  // slots 0 to 3: children 2 to 5
    GM_DYE_CHILD_PREVIEW = 6,
    GM_DYE_CHILD_WARNING = 8,
};
constexpr uint32_t GM_DYE_SLOT_MSG_CLEAR = 77;      // empties the slot without a notification
constexpr uint32_t GM_DYE_SLOT_NOTIFY_CHANGED = 6;  // data: the new dye, 0 emptied
constexpr uint32_t GM_DYE_PREVIEW_MSG_MIX = 84;     // const GmDyeMix*
constexpr uint32_t GM_DYE_PREVIEW_NOTIFY_TARGET = 8;  // data: the new target, 0 gone

// Texts of the warning (GM_DYE_TEXT_NONE: none).
constexpr uint32_t GM_DYE_TEXT_NONE = 1;
constexpr uint32_t GM_DYE_TEXT_NO_TARGET = 56451;
constexpr uint32_t GM_DYE_TEXT_NO_DYE = 56450;
constexpr uint32_t GM_DYE_TEXT_MIXED_WITH_SINGLE = 56400;
constexpr uint32_t GM_DYE_TEXT_ONE_COLOR = 56453;
constexpr uint32_t GM_DYE_TEXT_SAME_COLORS = 56452;
constexpr uint32_t GM_DYE_SOUND_APPLY = 91632;

// The colours of the dyes in slot order, each dye's in its nibble order.
// More than GM_DYE_MIX_MAX colours is a mix no item holds (overflow set).
struct GmDyeMix {
    uint32_t count;
    uint8_t  colors[GM_DYE_MIX_ROOM];
    bool     overflow;
};
// A dye's colours: the non-zero colour nibbles of its dye components, lowest
// first (ids from GM_DYE_COLORS are no colour); the count.
unsigned GmDyeItemColors(uint32_t dyeItem, uint8_t colors[GM_DYE_MIX_MAX]);
// The mix of up to four slots (0 empty).
GmDyeMix GmDyeMixOf(const uint32_t (&dyes)[GM_DYE_SLOTS]);
// A colour value of the mix (its first eight colours, lowest nibble first).
uint32_t GmDyeMixValue(const GmDyeMix& mix);
// How many of each colour: a 4-bit counter per colour id (saturating at
// 15), so two lists of the same colours in any order give the same word.
uint64_t GmDyeCountColors(const uint8_t* colors, unsigned count);
uint64_t GmDyeCountColorValue(uint32_t value);
// The warning text for a target (0 none) and the slots' dyes.
uint32_t GmDyeWarning(uint32_t target, const uint32_t (&dyes)[GM_DYE_SLOTS]);
// The doll's view of an equip slot: 7 to 13; GM_DYE_VIEW_NONE for a slot
// that has none.
constexpr uint32_t GM_DYE_VIEW_NONE = 14;
uint32_t GmDyeView(uint32_t equipSlot);
// The preview's tint: the mean of the inverted colours of the mix's first
// four colours with alpha 255; 0xFF808080 for an empty mix.
uint32_t GmDyeTint(const GmDyeMix& mix);

int32_t GmDyeProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
