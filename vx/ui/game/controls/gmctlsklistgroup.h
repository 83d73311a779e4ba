// The parts of a skill list: a group (a header that folds and unfolds and a
// selecting frame list of entries, ordered by their decoded names) and an
// entry (one copy of one skill as a large icon, a small icon or a row with
// its name, label and cost icons), which carries the skill tip, starts
// drags of its skill and reports clicks and drags up through the group.
//
// Entries are items of their group's list under copy × 65536 + skill; skill
// ids past the table are refused by the list before they get here.
#pragma once

#include "base/rtl/array.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtree.h"

#include <stdint.h>

// The unit a skill list holds, and its selection (zeros: none).
struct GmCtlSkillListEntry {
    uint32_t skill;
    uint32_t flags;  // 0x1 desaturated, 0x2 / 0x4 label text 903 / 904
};
constexpr uint32_t GM_CTL_SKILL_ENTRY_FLAG_DESATURATED = 0x1;
constexpr uint32_t GM_CTL_SKILL_ENTRY_FLAG_LABEL_A = 0x2;
constexpr uint32_t GM_CTL_SKILL_ENTRY_FLAG_LABEL_B = 0x4;

constexpr uint32_t GM_CTL_SKILL_COPY_SHIFT = 16;  // item code: copy << 16 | skill
constexpr uint32_t GM_CTL_SKILL_VIEW_NONE = 3;

// ---- Group ------------------------------------------------------------------------

struct GmCtlSkillListGroupCreate {
    uint32_t       sortCode;
    const wchar_t* title;  // coded; null or empty: no header
};
enum : int32_t {
    GM_CTL_SKILL_GROUP_CHILD_HEADER = 0,
    GM_CTL_SKILL_GROUP_CHILD_ENTRIES = 1,
};
enum : uint32_t {
    GM_CTL_SKILL_GROUP_MSG_DESELECTED = 70,   // the list's selection left the group
    GM_CTL_SKILL_GROUP_MSG_SELECTED = 71,     // selects its first entry when none is
    GM_CTL_SKILL_GROUP_MSG_ADD = 72,          // const GmCtlSkillListEntry*
    GM_CTL_SKILL_GROUP_MSG_REMOVE = 73,       // skill: its last copy
    GM_CTL_SKILL_GROUP_MSG_IS_EMPTY = 74,     // reply uint32_t*
    GM_CTL_SKILL_GROUP_MSG_GET_TITLE = 75,    // reply TArray<wchar_t>* (coded)
    GM_CTL_SKILL_GROUP_MSG_GET_SELECTION = 76,  // reply GmCtlSkillListEntry*
    GM_CTL_SKILL_GROUP_MSG_COUNT_COPIES = 77,   // skill; reply uint32_t*
    GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES = 78,    // reply TArray<GmCtlSkillListEntry>* (appended)
    GM_CTL_SKILL_GROUP_MSG_GET_SORT_CODE = 79,  // reply uint32_t*
    GM_CTL_SKILL_GROUP_MSG_SELECT_SKILL = 80,   // skill: its first copy
    GM_CTL_SKILL_GROUP_MSG_SET_AGENT = 81,
    GM_CTL_SKILL_GROUP_MSG_SET_VIEW_MODE = 82,
    GM_CTL_SKILL_GROUP_MSG_SET_EXPANDED = 83,
    GM_CTL_SKILL_GROUP_MSG_TAKE = 84,  // an entry frame of another group as a copy; reply uint32_t* taken
};
enum : uint32_t {
    GM_CTL_SKILL_GROUP_NOTIFY_CHOSEN_FIRST = 7,  // asks the list of groups to select this group
    GM_CTL_SKILL_GROUP_NOTIFY_CLEARED = 8,       // the entries' selection went
    GM_CTL_SKILL_GROUP_NOTIFY_DRAG_SIZE = 9,     // data: GmCtlSkillDragSize*
    GM_CTL_SKILL_GROUP_NOTIFY_MAY_DRAG = 10,     // data: GmCtlSkillMayDrag*
    GM_CTL_SKILL_GROUP_NOTIFY_HEADER = 11,       // the header was clicked
    GM_CTL_SKILL_GROUP_NOTIFY_TITLE = 12,        // the header's name was decoded
    GM_CTL_SKILL_GROUP_NOTIFY_CHOSEN = 13,       // data: const GmCtlSkillListEntry*
};
constexpr uint32_t GM_CTL_SKILL_GROUP_TEXT_HEADER = 59833;  // {10: title, 1: entries}
constexpr float    GM_CTL_SKILL_GROUP_INDENT = 10;
int32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Entry ------------------------------------------------------------------------

enum : int32_t {
    GM_CTL_SKILL_ENTRY_CHILD_SELECTION = 0,
    GM_CTL_SKILL_ENTRY_CHILD_IMAGE = 1,
    GM_CTL_SKILL_ENTRY_CHILD_COST = 2,
    GM_CTL_SKILL_ENTRY_CHILD_ACTIVATION = 3,
    GM_CTL_SKILL_ENTRY_CHILD_RECHARGE = 4,
    GM_CTL_SKILL_ENTRY_CHILD_UPKEEP = 5,
    GM_CTL_SKILL_ENTRY_CHILD_NAME = 6,
    GM_CTL_SKILL_ENTRY_CHILD_LABEL = 7,
};
enum : uint32_t {
    GM_CTL_SKILL_ENTRY_MSG_GET_NAME = 72,  // reply const wchar_t**: the decoded name, the entry's until it changes
    GM_CTL_SKILL_ENTRY_MSG_GET = 73,       // reply GmCtlSkillListEntry*
    GM_CTL_SKILL_ENTRY_MSG_SET_AGENT = 74,
    GM_CTL_SKILL_ENTRY_MSG_SET_VIEW_MODE = 75,
};
enum : uint32_t {
    GM_CTL_SKILL_ENTRY_NOTIFY_PRESSED = 7,
    GM_CTL_SKILL_ENTRY_NOTIFY_DRAG_SIZE = 8,  // data: GmCtlSkillDragSize*
    GM_CTL_SKILL_ENTRY_NOTIFY_MAY_DRAG = 9,   // data: GmCtlSkillMayDrag*
    GM_CTL_SKILL_ENTRY_NOTIFY_NAMED = 10,     // the name was decoded
};
constexpr float    GM_CTL_SKILL_ENTRY_LARGE = 84, GM_CTL_SKILL_ENTRY_SMALL = 44, GM_CTL_SKILL_ENTRY_ROW = 26;
constexpr float    GM_CTL_SKILL_ENTRY_STAT_WIDTH = 35;
constexpr uint32_t GM_CTL_SKILL_ENTRY_NAME_COLOR_SPECIAL = 0xFFB932E6;  // skill flag 0x2000000
constexpr uint32_t GM_CTL_SKILL_ENTRY_NAME_COLOR_ELITE = 0xFFE6B932;
constexpr uint32_t GM_CTL_SKILL_ENTRY_TEXT_LABELLED = 31485;  // {7: name, 11: label}
int32_t GmCtlSkillListEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The entry list's grid (view modes 0 and 1): as many columns of the first
// item's size as fit (at least one), centred, rows from the top.  An item
// width of 0 or less lays out one column.
void GmCtlSkillListGridLayout(const TArray<FrameId>* items, const FrameMsgLayout* layout);
void GmCtlSkillListGridMeasure(const TArray<FrameId>* items, const FrameMsgMeasure* measure);
