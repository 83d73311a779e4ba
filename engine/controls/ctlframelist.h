// The frame list: a container whose items are whole child frames, named by
// their child codes (the item codes), stacked from the top at full width
// and kept in the order of an optional sort handler; the selecting list
// adds one selected item on top.
//
// Items notify through the list: an item's notification of id 6 or more
// reaches the list's parent as CTL_FRAMELIST_NOTIFY_ITEM with a pointer to
// a copy of the item's record (valid during the notification only).
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_FRAMELIST_STYLE_LAYOUT_HIDDEN = 0x2000;  // hidden items keep their place
constexpr uint32_t CTL_FRAMELIST_STYLE_FIT_WIDTH = 0x4000;      // as wide as the widest item
constexpr uint32_t CTL_FRAMELIST_STYLE_SELECT_NEXT = 0x8000;    // a lost selection goes to the next shown item
constexpr uint32_t CTL_FRAMELIST_STYLE_SELECT_FIRST = 0x10000;  // the first item added is selected

constexpr uint32_t CTL_FRAMELIST_MSG_CLEAR = 70;
constexpr uint32_t CTL_FRAMELIST_MSG_ADD_ITEM = 71;         // payload: const CtlFrameListItem*; reply: FrameId* or null
constexpr uint32_t CTL_FRAMELIST_MSG_REMOVE_ITEM = 72;      // payload: the item code
constexpr uint32_t CTL_FRAMELIST_MSG_GET_RELATED = 73;      // payload: const CtlFrameListRelated*
constexpr uint32_t CTL_FRAMELIST_MSG_GET_RELATED_SHOWN = 74;
constexpr uint32_t CTL_FRAMELIST_MSG_GET_ITEM_FRAME = 75;   // payload: the code; reply: FrameId*
constexpr uint32_t CTL_FRAMELIST_MSG_GET_ITEM_RECT = 76;    // payload: the code; reply: FrameRectF* (root coordinates)
constexpr uint32_t CTL_FRAMELIST_MSG_IS_EMPTY = 77;         // reply: uint32_t*
constexpr uint32_t CTL_FRAMELIST_MSG_IS_ITEM_SHOWN = 78;    // payload: the code; reply: uint32_t*
constexpr uint32_t CTL_FRAMELIST_MSG_MOVE_ITEM = 79;        // payload: const CtlFrameListMove*
constexpr uint32_t CTL_FRAMELIST_MSG_SORT = 80;
constexpr uint32_t CTL_FRAMELIST_MSG_RESORT_ITEM = 81;      // payload: the code
constexpr uint32_t CTL_FRAMELIST_MSG_SET_LAYOUT = 82;       // payload: CtlFrameListLayoutProc
constexpr uint32_t CTL_FRAMELIST_MSG_SET_MEASURE = 83;      // payload: CtlFrameListMeasureProc
constexpr uint32_t CTL_FRAMELIST_MSG_SET_SORT = 84;         // payload: CtlFrameListSortProc
constexpr uint32_t CTL_FRAMELIST_MSG_SHOW_ITEM = 85;        // payload: const CtlPair* {code, show}
constexpr uint32_t CTL_FRAMELIST_MSG_TAKE_ITEM = 89;        // payload: const CtlFrameListTake*; reply: uint32_t* taken, or null
// The selecting list.
constexpr uint32_t CTL_FRAMELIST_MSG_CLEAR_SELECTION = 86;
constexpr uint32_t CTL_FRAMELIST_MSG_GET_SELECTION = 87;    // reply: CtlFrameListSelection*
constexpr uint32_t CTL_FRAMELIST_MSG_SELECT = 88;           // payload: the code

// What the selecting list sends its items (no payload).
constexpr uint32_t CTL_FRAMELIST_ITEM_MSG_DESELECTED = 70;
constexpr uint32_t CTL_FRAMELIST_ITEM_MSG_SELECTED = 71;
// What items tell the selecting list.
constexpr uint32_t CTL_FRAMELIST_ITEM_NOTIFY_UNSELECT = 6;  // the item gives up the selection
constexpr uint32_t CTL_FRAMELIST_ITEM_NOTIFY_SELECT = 7;    // the item asks to be selected

constexpr uint32_t CTL_FRAMELIST_NOTIFY_ITEM = 6;        // data: const FrameMsgNotify* (a copy)
constexpr uint32_t CTL_FRAMELIST_NOTIFY_DESELECTED = 7;  // data: the item code
constexpr uint32_t CTL_FRAMELIST_NOTIFY_SELECTED = 8;    // data: the item code

// Relations of the related-item queries and of moves.
constexpr uint32_t CTL_FRAMELIST_RELATION_NEXT = 0;   // after the sibling
constexpr uint32_t CTL_FRAMELIST_RELATION_PREV = 1;   // before the sibling
constexpr uint32_t CTL_FRAMELIST_RELATION_FIRST = 2;
constexpr uint32_t CTL_FRAMELIST_RELATION_LAST = 3;

// Non-zero when item a belongs after item b.
typedef int (*CtlFrameListSortProc)(FrameId a, FrameId b);
// The items to place (all of them with LAYOUT_HIDDEN, else the shown ones),
// in order; the handler places them or writes the measure's reply itself.
typedef void (*CtlFrameListLayoutProc)(const TArray<FrameId>* items, const FrameMsgLayout* layout);
typedef void (*CtlFrameListMeasureProc)(const TArray<FrameId>* items, const FrameMsgMeasure* measure);

struct CtlFrameListItem {
    uint32_t  style;  // or-ed with FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE
    int32_t   code;
    FrameProc proc;
    uintptr_t createParam;
};

// An existing frame made an item under a new code, as if added there; it
// must carry FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE.
struct CtlFrameListTake {
    FrameId item;
    int32_t code;
};

struct CtlFrameListRelated {
    uint32_t relation;
    int32_t  siblingCode;  // for NEXT and PREV
    FrameId* itemFrameId;  // out, may be null
    int32_t* itemCode;     // out, may be null
};

struct CtlFrameListMove {
    int32_t  code;
    uint32_t relation;
    int32_t  siblingCode;
};

struct CtlFrameListSelection {
    uint32_t hasSelection;
    int32_t  code;
};

int32_t CtlFrameListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Its base is CtlFrameListProc.
int32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void    CtlFrameListClear(FrameId listId);
FrameId CtlFrameListAddItem(FrameId listId, uint32_t style, int32_t code, FrameProc proc, uintptr_t createParam);
void    CtlFrameListRemoveItem(FrameId listId, int32_t code);
// Moves a frame from wherever it is into the list (FrameMoveToParent) and
// places it as a new item; false, nothing moved, when the frame lacks the
// item styles or may not move.
bool    CtlFrameListTakeItem(FrameId listId, FrameId itemId, int32_t code);
// Frame 0 and code 0 when there is no such item.
FrameId CtlFrameListGetRelatedItem(FrameId listId, uint32_t relation, int32_t siblingCode, int32_t* itemCode);
FrameId CtlFrameListGetRelatedShownItem(FrameId listId, uint32_t relation, int32_t siblingCode, int32_t* itemCode);
FrameId CtlFrameListGetItemFrameId(FrameId listId, int32_t code);
void    CtlFrameListGetItemRect(FrameId listId, int32_t code, FrameRectF* rect);
bool    CtlFrameListIsEmpty(FrameId listId);
bool    CtlFrameListIsItemShown(FrameId listId, int32_t code);
// The sort order is not restored until the next sort.
void    CtlFrameListMoveItem(FrameId listId, int32_t code, uint32_t relation, int32_t siblingCode);
void    CtlFrameListSortItems(FrameId listId);
void    CtlFrameListResortItem(FrameId listId, int32_t code);
void    CtlFrameListSetLayoutHandler(FrameId listId, CtlFrameListLayoutProc proc);
void    CtlFrameListSetMeasureHandler(FrameId listId, CtlFrameListMeasureProc proc);
void    CtlFrameListSetSortHandler(FrameId listId, CtlFrameListSortProc proc);
void    CtlFrameListShowItem(FrameId listId, int32_t code, bool show);
void    CtlFrameListClearSelection(FrameId listId);
// False when nothing is selected (*selectedCode is then 0).
bool    CtlFrameListGetSelection(FrameId listId, int32_t* selectedCode);
void    CtlFrameListSelectItem(FrameId listId, int32_t code);
