// The skill list: a set of skills the owner fills (the deck builder, the
// skill dialogs, the skill tome, vendors), shown as collapsible groups by
// the player's sort method and in the player's view mode (both value
// preferences, followed live), with the selected skill on a card below
// (not in the compact style) and a caption.  The groups' expansion is kept
// per agent, preference type and sort method in the skill lists' store, so
// a list made again opens the same groups.  The list does not filter: what
// it holds is the owner's choice.
//
// Skill ids come from the owner's data: an id of 0 or past the table is
// refused with a log line before any grouping reads a row.  A refresh (an
// attribute, preference flag 53 or the rarity filter changing) regroups, so
// the entries' descriptions and wash states follow.
#pragma once

#include "vx/ui/game/controls/gmctlsklistgroup.h"

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : int32_t {
    GM_CTL_SKILL_LIST_CHILD_GROUPS = 0,       // a scrolling view (ctlview.h); its page is the groups' frame list
    GM_CTL_SKILL_LIST_CHILD_SEALED_MENU = 1,  // GmCtlSkListMenuProc: on sealed-deck maps only
    GM_CTL_SKILL_LIST_CHILD_SORT_MENU = 2,  // GmCtlSkListMenuProc: the sort method
    GM_CTL_SKILL_LIST_CHILD_VIEW_MENU = 3,  // GmCtlSkListMenuProc: the view mode
    GM_CTL_SKILL_LIST_CHILD_CARD = 4,
    GM_CTL_SKILL_LIST_CHILD_CAPTION = 5,
    GM_CTL_SKILL_LIST_CHILD_PARKED = 6,  // hidden: holds the entry frames while a regroup makes the groups again
};
constexpr uint32_t GM_CTL_SKILL_LIST_STYLE_COMPACT = 0x1000;  // no card; compact groups and entries

enum : uint32_t {
    GM_CTL_SKILL_LIST_MSG_CLEAR = 70,
    GM_CTL_SKILL_LIST_MSG_ADD_ENTRY = 71,       // const GmCtlSkillListEntry*
    GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY = 72,    // skill: its last copy
    GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 73,        // reply uint32_t*
    GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 74,   // reply GmCtlSkillListEntry*
    GM_CTL_SKILL_LIST_MSG_COUNT_COPIES = 75,    // skill; reply uint32_t*
    GM_CTL_SKILL_LIST_MSG_SELECT_SKILL = 76,    // skill
    GM_CTL_SKILL_LIST_MSG_SET_AGENT = 77,
    GM_CTL_SKILL_LIST_MSG_SET_FLAGS = 78,       // GM_CTL_SKILL_LIST_FLAG_*
    GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 79,   // below GM_CTL_SKILL_LIST_PREF_TYPES
    GM_CTL_SKILL_LIST_MSG_SET_CAPTION = 80,     // coded text
};
constexpr uint32_t GM_CTL_SKILL_LIST_FLAG_REBUILD_ON_PREF = 0x1;    // preference flag 53
constexpr uint32_t GM_CTL_SKILL_LIST_FLAG_REBUILD_ON_RARITY = 0x2;  // the rarity filter
constexpr unsigned GM_CTL_SKILL_LIST_PREF_FLAG_REBUILD = 53;

// Notifications to the owner: 6 and 7 as the card's (GmCtlSkillDragSize*,
// GmCtlSkillMayDrag*; a drag starts only when the owner allows it), and 8
// with the chosen entry (const GmCtlSkillListEntry*, zeros when the
// selection went).
constexpr uint32_t GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 6;
constexpr uint32_t GM_CTL_SKILL_LIST_NOTIFY_MAY_DRAG = 7;
constexpr uint32_t GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 8;

constexpr float GM_CTL_SKILL_LIST_CARD_HEIGHT = 145;
constexpr float GM_CTL_SKILL_LIST_GROUPS_MIN_HEIGHT = 60;

int32_t GmCtlSkListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
