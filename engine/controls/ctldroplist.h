// The drop-down list: one selected item of a list of coded texts and, when
// open, a popup list (a multi-column list, child CTL_LIST) of all items
// under or above itself, picked with the mouse or the keys, with type-ahead
// search over the typed characters.
#pragma once

#include "engine/controls/ctlapi.h"

// Every popup item gets the list's text-layout flag.
constexpr uint32_t CTL_DROPLIST_STYLE_LIST_TEXT_FLAG = 0x2000;

constexpr int32_t  CTL_LIST = 0;  // the popup's child code
constexpr uint32_t CTL_DROPLIST_INDEX_NULL = 0xFFFFFFFFu;

constexpr uint32_t CTL_DROPLIST_MSG_ADD_ITEM = 70;         // payload: const CtlDropListAdd*
constexpr uint32_t CTL_DROPLIST_MSG_ADD_ITEM_DATA = 71;    // payload: const CtlDropListAdd*; not selectable in the popup
constexpr uint32_t CTL_DROPLIST_MSG_CLEAR = 72;
constexpr uint32_t CTL_DROPLIST_MSG_CLOSE = 73;
constexpr uint32_t CTL_DROPLIST_MSG_GET_COUNT = 74;        // payload: uint32_t* written
constexpr uint32_t CTL_DROPLIST_MSG_POPUP_QUERY = 75;      // to itself: reply CtlDropListPopup*, zeroed
constexpr uint32_t CTL_DROPLIST_MSG_GET_SELECTION = 76;    // payload: int32_t* written
constexpr uint32_t CTL_DROPLIST_MSG_GET_ITEM_TEXT = 77;    // payload: const CtlDropListText*
constexpr uint32_t CTL_DROPLIST_MSG_GET_ITEM_DATA = 78;    // payload: CtlDropListData*, data written
constexpr uint32_t CTL_DROPLIST_MSG_OPEN = 79;
constexpr uint32_t CTL_DROPLIST_MSG_SET_MAX_HEIGHT = 80;   // payload: const float*
constexpr uint32_t CTL_DROPLIST_MSG_SET_SELECTION = 81;    // payload: the index or -1 (the last item)
constexpr uint32_t CTL_DROPLIST_MSG_SET_SORT = 82;         // payload: CtlDropListSortFunc or null
constexpr uint32_t CTL_DROPLIST_MSG_SET_ITEM_DATA = 83;    // payload: const CtlDropListData* (index -1: the last)
constexpr uint32_t CTL_DROPLIST_MSG_DRAW_TEXT = 84;        // to itself: const FrameTextBlock*

constexpr uint32_t CTL_DROPLIST_NOTIFY_SELECTED = 6;  // data: the new index (the user chose it)
constexpr uint32_t CTL_DROPLIST_NOTIFY_CLOSED = 7;
constexpr uint32_t CTL_DROPLIST_NOTIFY_OPENED = 8;    // by a click or a key

// Non-zero when item a belongs after item b.
typedef int (*CtlDropListSortFunc)(const wchar_t* textA, uint32_t dataA, const wchar_t* textB, uint32_t dataB);

struct CtlDropListAdd {
    const wchar_t* text;
    uint32_t       data;
};
struct CtlDropListText {
    uint32_t index;
    uint32_t size;  // characters at buffer, the terminator included
    wchar_t* buffer;
};
struct CtlDropListData {
    uint32_t index;
    uint32_t data;
};
// Reply of message 75.
struct CtlDropListPopup {
    FrameProc popupProc;  // null: the stock black list
    float     xOffset;
    float     widthExtension;
    float     yOffsetBelow;
    float     yOffsetAbove;
};

// Create param: null, or coded strings one after another ended by an empty one.
int32_t CtlDropListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The stock popup: a list whose background is solid black.
int32_t CtlDropListPopupProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void     CtlDropListAddItem(FrameId frameId, const wchar_t* text, uint32_t data);
void     CtlDropListAddItemData(FrameId frameId, const wchar_t* text, uint32_t data);
uint32_t CtlDropListGetCount(FrameId frameId);
int32_t  CtlDropListGetSelection(FrameId frameId);
// The decoded text ("" while it is pending).
void     CtlDropListGetItemText(FrameId frameId, uint32_t index, uint32_t size, wchar_t* buffer);
uint32_t CtlDropListGetItemData(FrameId frameId, uint32_t index);
void     CtlDropListSetSelection(FrameId frameId, uint32_t index);
void     CtlDropListSetSort(FrameId frameId, CtlDropListSortFunc sortFunc);
bool     CtlDropListIsOpen(FrameId frameId);
