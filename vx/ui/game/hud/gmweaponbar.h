// The weapon bar (game-view child 113): up to four overlapping square
// slots, one per weapon set of the player's character, each showing the
// set's weapon and off-hand icons and the glyph of the key bound to the set.
// The active set's slot is full size and opaque above the others, which
// shrink to 75 % and fade out.  A click, the set's key or a weapon dropped
// on a slot switches sets through the character client; only one switch is
// pending at a time, and a refused switch shows the old set again.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_WEAPON_SETS = 4;
// Preference flags 13 to 16: the slot of set 0 to 3 is shown.
constexpr unsigned GM_WEAPON_BAR_PREF_FIRST = 13;
// Slot frames: child code GM_WEAPON_BAR_SLOT_CODE + set.
constexpr int32_t GM_WEAPON_BAR_SLOT_CODE = 0x10000000;

// Bar control messages: select a set (key actions 129 to 132), cycle to
// the next (non-zero) or previous (0) shown set.
constexpr uint32_t GM_WEAPON_BAR_MSG_SELECT = 70;  // payload: the set
constexpr uint32_t GM_WEAPON_BAR_MSG_CYCLE = 71;   // payload: the direction
// Slot: its state (reply GmWeaponSlotState*).
constexpr uint32_t GM_WEAPON_SLOT_MSG_GET_STATE = 70;
// The slot's notification to the bar: select me (data: the set).
constexpr uint32_t GM_WEAPON_SLOT_NOTIFY_SELECT = 6;

struct GmWeaponSlotState {
    uint32_t set;
    bool     active;
    float    fade;   // 0.75 inactive to 1 active
    uint32_t alpha;  // of the model's colour
    uint32_t glyph;  // of the key shown
    bool     drawn;  // a model was added at the last paint
};

// Art (archive file ids): the slots' background (its left and right halves
// two layers), and the key glyphs (a 5 x 5 grid of 48-texel cells).
constexpr uint32_t GM_WEAPON_BAR_ART_BACKGROUND = 402211;
constexpr uint32_t GM_WEAPON_BAR_ART_GLYPHS = 402212;

int32_t GmWeaponBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmWeaponBarSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The grid for a bar of width x height: the column count of 1, 2 and 4
// whose columns-to-rows ratio is nearest the bar's (the smaller on a tie),
// rows and the slot side (neighbours overlap by a quarter).
struct GmWeaponBarGrid {
    uint32_t columns, rows;
    float    side;
};
GmWeaponBarGrid GmWeaponBarGridFor(float width, float height);
// The lower-left corner of set's slot in a bar of that height.
Vec2 GmWeaponBarSlotPos(const GmWeaponBarGrid& grid, float height, uint32_t set);
// The glyph of an OS key (24: none), and the glyph's cell in the sheet as
// the texture transform's translation (its scale is GM_WEAPON_GLYPH_SCALE).
constexpr uint32_t GM_WEAPON_GLYPH_NONE = 24;
constexpr float    GM_WEAPON_GLYPH_SCALE = 0.1875f;
uint32_t GmWeaponBarGlyph(int32_t osKey);
Vec2     GmWeaponBarGlyphOffset(uint32_t glyph);
// The slot's alpha at fade value f: 0 at 0.75, 255 at 1.
uint32_t GmWeaponBarFadeAlpha(float fade);
