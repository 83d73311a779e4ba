// What the skill list's menu buttons offer: for each menu mode (rarity
// filter, two-state, sort method, view mode, sealed deck) the entry of each
// value (its icon, text and tip), the order the menu lists the values in,
// and the cell of the buttons' icon art an icon is drawn with.
#pragma once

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
