// What the skill list's menu buttons offer: for each menu mode (rarity
// filter, two-state, sort method, view mode, sealed deck) the entry of each
// value (its icon, text and tip), the order the menu lists the values in,
// and the cell of the buttons' icon art an icon is drawn with; and the menu
// button itself, a drop menu showing its value's icon.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : uint32_t {
    GM_CTL_SKILL_MENU_RARITY = 1,
    GM_CTL_SKILL_MENU_TWO_STATE = 2,
    GM_CTL_SKILL_MENU_SORT = 3,
    GM_CTL_SKILL_MENU_VIEW = 4,
    GM_CTL_SKILL_MENU_SEALED_DECK = 5,
};
struct GmCtlSkillMenuEntry {
    uint32_t icon;
    uint32_t text;
    uint32_t tip;
};
// A button before its mode is set.
constexpr GmCtlSkillMenuEntry GM_CTL_SKILL_MENU_NONE = {17, 100298, 100298};
constexpr uint32_t GM_CTL_SKILL_MENU_TEXT_DISABLED = 58762;  // the disabled tip of modes 1 and 2

// The entry of a value (the two-state mode: any non-zero value is "on");
// false, with the none entry, for a mode or value outside the tables.
bool GmCtlSkillMenuGetEntry(uint32_t mode, uint32_t value, GmCtlSkillMenuEntry* entry);
// The values in menu order; null and 0 for an unknown mode.
const uint32_t* GmCtlSkillMenuGetOrder(uint32_t mode, unsigned* count);
// The icon art's cell for an icon drawn enabled (skin element 4 draws the
// next cell) or disabled (icons 0 to 4 have cells of their own, the others
// keep theirs); the background art's cell for skin elements 1 and 2.  An
// icon past the table draws cell 0.
uint32_t GmCtlSkillMenuIconCell(uint32_t icon, bool enabled, uint32_t skinElement);
uint32_t GmCtlSkillMenuBackgroundCell(bool enabled, uint32_t skinElement);

// ---- The menu button ----------------------------------------------------------------

// Art: the background's 24 x 24 cells in a 64 x 64 art (disabled, on, off),
// the icons' 24 x 24 cells in a 256 x 128 art (ten a row) and the 32 x 32
// hover highlight.
constexpr uint32_t GM_CTL_SKILL_MENU_ART_BACKGROUND = 134741;
constexpr uint32_t GM_CTL_SKILL_MENU_ART_ICONS = 134742;
constexpr uint32_t GM_CTL_SKILL_MENU_ART_HIGHLIGHT = 134743;
constexpr float    GM_CTL_SKILL_MENU_CELL = 24;
constexpr uint32_t GM_CTL_SKILL_MENU_ICONS_PER_ROW = 10;

// Control messages: the mode with its value (the sealed-deck message sets
// value 0).  12 (enable) enables the inner button; the tip is the value's
// tip text, or text 58762 (modes 1 and 2) or 3 while disabled.
enum : uint32_t {
    GM_CTL_SKILL_MENU_MSG_SET_RARITY = 70,
    GM_CTL_SKILL_MENU_MSG_SET_TWO_STATE = 71,
    GM_CTL_SKILL_MENU_MSG_SET_SORT = 72,
    GM_CTL_SKILL_MENU_MSG_SET_VIEW = 73,
    GM_CTL_SKILL_MENU_MSG_SET_SEALED_DECK = 74,
    GM_CTL_SKILL_MENU_MSG_GET_ICON = 0x7FFFFF40,  // reply: uint32_t*, the icon shown
};
// The menu lists its mode's values in menu order; the value the player
// chooses is shown and told to the parent (data: the value) as 6 (rarity),
// 7 (two-state), 8 (sort method) or 9 (view mode, sealed deck).
constexpr uint32_t GM_CTL_SKILL_MENU_NOTIFY_RARITY = 6;
constexpr uint32_t GM_CTL_SKILL_MENU_NOTIFY_TWO_STATE = 7;
constexpr uint32_t GM_CTL_SKILL_MENU_NOTIFY_SORT = 8;
constexpr uint32_t GM_CTL_SKILL_MENU_NOTIFY_VIEW = 9;
uint32_t GmCtlSkillMenuNotifyOf(uint32_t mode);

// Child 0 is the drop menu (UiCtlDropMenuProc) whose button shows the icon;
// measures 23 x 23.
constexpr int32_t GM_CTL_SKILL_MENU_CHILD_MENU = 0;
constexpr float   GM_CTL_SKILL_MENU_SIDE = 23;
int32_t GmCtlSkListMenuProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
