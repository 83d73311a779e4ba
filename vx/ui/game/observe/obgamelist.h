// The observable game list: the mission client's published matches sorted
// into collapsible groups by kind, each match a selectable entry (icon and
// title), and below the list a card with the selected match's sides, their
// colours and tabards, the mission and the running time.  The selection
// dialog adds and removes matches and collects keys through the control
// messages below; the list tells it of selection, double-click and collapse.
//
// Entries and the card copy what they show when they are built; the card
// and the sort read matches by key and skip (with a log line) a key no
// longer published, so a list replaced under them never reads freed records.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/mission/msclicomp.h"

#include <stdint.h>

template <class T> class TArray;

constexpr uint32_t OB_LIST_CATEGORIES = 14;
constexpr uint32_t OB_CATEGORY_EVENTS = 0, OB_CATEGORY_NO_EVENT = 10, OB_CATEGORY_OTHER_EVENT = 12,
                   OB_CATEGORY_UNKNOWN = 13;
constexpr uint32_t OB_ICON_NONE = 0xFFFFFFFF;
constexpr uint32_t OB_ICON_ART = 158156;  // 256 x 128, 31 icons of 24 x 24
constexpr uint32_t OB_ICON_COUNT = 31;

// A match's group, the group's collapse preference flag (0 for none) and its
// coded name (temporary, as TextEncodeParams).
uint32_t       ObGameListGetCategory(const MissionObserveMatch& game);
unsigned       ObGameCategoryGetPref(uint32_t listCategory);
const wchar_t* ObGameCategoryGetName(uint32_t listCategory, const MissionObserveMatch& game);
// The entry's icon index, OB_ICON_NONE for none.
uint32_t       ObGameEntryGetIcon(const MissionObserveMatch& game);

// Children of the list and of the card.
enum : int32_t {
    OB_LIST_CHILD_VIEW = 0,
    OB_LIST_CHILD_CARD = 1,
};
enum : int32_t {
    OB_CARD_CHILD_TEAM1 = 0,
    OB_CARD_CHILD_TEAM2 = 1,
    OB_CARD_CHILD_VERSUS = 2,
    OB_CARD_CHILD_MISSION = 3,
    OB_CARD_CHILD_TIME = 4,
    OB_CARD_CHILD_TABARD1 = 5,
    OB_CARD_CHILD_TABARD2 = 6,
    OB_CARD_CHILD_MISSION_PICTURE = 7,
};
enum : int32_t {
    OB_GROUP_CHILD_HEADER = 0,
    OB_GROUP_CHILD_ENTRIES = 1,
};
enum : int32_t {
    OB_ENTRY_CHILD_ICON = 0,
    OB_ENTRY_CHILD_SELECT = 1,
    OB_ENTRY_CHILD_EVENT = 2,
    OB_ENTRY_CHILD_TITLE = 3,
};

// Control messages of the list.
constexpr uint32_t OB_LIST_MSG_ADD = 70;           // payload: const MissionObserveMatch*
constexpr uint32_t OB_LIST_MSG_CLEAR = 71;
constexpr uint32_t OB_LIST_MSG_COLLECT = 72;       // payload: const ObKeyCollect*
constexpr uint32_t OB_LIST_MSG_REMOVE = 73;        // payload: const uint32_t* key
constexpr uint32_t OB_LIST_MSG_SELECT_FIRST = 74;  // reply: uint32_t* key (0 none)
constexpr uint32_t OB_LIST_MSG_GET_GROUP = 75;     // payload: const uint32_t* list category; reply: FrameId*
// Which keys to collect.
constexpr uint32_t OB_KEYS_COLLAPSED = 1, OB_KEYS_EXPANDED = 2, OB_KEYS_ALL = 3;
struct ObKeyCollect {
    uint32_t          which;
    TArray<uint32_t>* keys;
};
// Notifications of the list to its parent.
constexpr uint32_t OB_LIST_NOTIFY_COLLAPSE = 6;
constexpr uint32_t OB_LIST_NOTIFY_DOUBLE_CLICK = 7;
constexpr uint32_t OB_LIST_NOTIFY_SELECTION = 8;  // data: the key, 0 none

// The card: 71 {key} shows a match (0 hides it); the running time is
// checked every 30 s.
constexpr uint32_t OB_CARD_MSG_SHOW = 71;
constexpr float    OB_CARD_TICK_SECONDS = 30;

int32_t ObGameListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ObGameCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ObGameEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t ObGameCardProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
