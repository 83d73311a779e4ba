// The multi-column list: rows of items, one item per column, an optional
// header row, one selected row and a vertical scroll bar (child 0).
//
// Items are addressed as {column, row}; rows count from 0, the header (when
// there is one) being row CTL_LIST_INDEX_HEADER.  Texts come coded and are
// shown once decoded.  Every item keeps the models it was drawn with, so a
// scroll only moves models of the rows that stay in view.
//
// Calls name rows and columns that may no longer exist: a row or column out
// of range reads, finds and hits nothing (-1), a change that names more
// images or data than the item holds is an assertion and changes nothing.
#pragma once

#include "engine/controls/ctlapi.h"
#include "engine/gr/grmodelops.h"

constexpr uint32_t CTL_LIST_STYLE_HEADER = 0x2000;         // row 0 is a header: never selected, never scrolled
constexpr uint32_t CTL_LIST_STYLE_SCROLL_LEFT = 0x4000;    // the scroll bar at the left edge
constexpr uint32_t CTL_LIST_STYLE_NO_SELECT = 0x8000;      // selection requests do nothing
constexpr uint32_t CTL_LIST_STYLE_ORIGIN_BOTTOM = 0x10000; // rows stack from the bottom up (not with the header)
constexpr uint32_t CTL_LIST_STYLE_OWNER_DRAW = 0x20000;    // the parent draws and measures the items
constexpr uint32_t CTL_LIST_STYLE_SCROLL_ALWAYS = 0x40000; // the scroll bar also when every row fits

constexpr uint32_t CTL_LIST_INDEX_HEADER = 0;
constexpr uint32_t CTL_LIST_NONE = 0xFFFFFFFFu;  // no row (as a request: the selection)

constexpr uint32_t CTL_LIST_ITEM_NOT_SELECTABLE = 0x1;  // drawn in the disabled state
constexpr uint32_t CTL_LIST_ITEM_CHAR_BREAK = 0x2;      // text-layout flag 0x10

// One item: inserted, read, changed and searched through this record.
struct CtlListItem {
    enum : uint32_t {
        FIELD_DATA = 0x1,
        FIELD_FLAGS = 0x2,
        FIELD_IMAGES = 0x4,
        FIELD_INDEX = 0x8,  // insert at `index`
        FIELD_VALUE = 0x10,
        FIELD_TEXT = 0x20,
        FIELD_COLORS = 0x40,
    };
    uint32_t  fieldMask;
    uint32_t  dataBytes;
    void*     data;          // copied into the item, or the buffer of a read
    uint32_t  flags;
    uint32_t  imageCount;
    uint32_t* images;        // indices into the list's image list
    uint32_t  index;         // row; CTL_LIST_NONE in a read: the selection
    uint32_t  column;        // ignored when the list has fewer than two columns
    uint32_t  value;         // the caller's, reported in notifications
    uint32_t  textCapacity;  // characters at `text` in a read
    wchar_t*  text;          // coded string, or the buffer of a read
    // With FIELD_COLORS the text is drawn in color2 (FrameAddText takes one
    // colour); color1 is kept with the item, compared by finds and read back.
    uint32_t  color1;
    uint32_t  color2;
};

// The create parameter (may be null: one column).
struct CtlListCreate {
    uint32_t           columns;
    const float*       widths;       // columns - 1 fractions of the width; the last column takes the rest
    const CtlListItem* headerItems;  // columns records, with CTL_LIST_STYLE_HEADER
};

// Message 78 the list sends itself, zeroed: a skin's metrics.
struct CtlListMetrics {
    FrameProc scrollProc;  // pushed as a class on the scroll bar
    float     leftBorder;
    float     bottomBorder;
    float     rightBorder;
    float     topBorder;
    float     rowSpacing;
    float     columnSpacing;
};

struct CtlListField {
    uint32_t row;     // CTL_LIST_NONE: every row
    uint32_t column;  // CTL_LIST_NONE: every column
};

// Message 75; x, y in the list's client coordinates.
struct CtlListHitTest {
    float    x, y;
    uint32_t row;     // out, CTL_LIST_NONE for none
    uint32_t column;  // out
};

// Messages 81 and 83; x, y in the list's client coordinates.
struct CtlListPoint {
    uint32_t row;  // CTL_LIST_NONE: the selection
    float    x, y;
};

struct CtlListMove {
    uint32_t srcIndex;
    uint32_t dstIndex;
};

constexpr uint32_t CTL_LIST_MSG_INSERT = 70;       // payload: const CtlListItem[columns]
constexpr uint32_t CTL_LIST_MSG_CLEAR = 71;
constexpr uint32_t CTL_LIST_MSG_REMOVE = 72;       // payload: the row
constexpr uint32_t CTL_LIST_MSG_FORGET = 73;       // payload: const CtlListField*
constexpr uint32_t CTL_LIST_MSG_FIND = 74;         // payload: CtlListItem*, `index` written
constexpr uint32_t CTL_LIST_MSG_HIT_TEST = 75;     // payload: CtlListHitTest*
constexpr uint32_t CTL_LIST_MSG_READ = 76;         // payload: CtlListItem*
constexpr uint32_t CTL_LIST_MSG_COUNT = 77;        // reply: uint32_t*, the header included
constexpr uint32_t CTL_LIST_MSG_METRICS = 78;      // to itself; reply: CtlListMetrics*
constexpr uint32_t CTL_LIST_MSG_GET_TOP = 79;      // reply: int32_t*
constexpr uint32_t CTL_LIST_MSG_GET_SELECTION = 80;  // reply: int32_t*
constexpr uint32_t CTL_LIST_MSG_ACTIVATE = 81;     // payload: const CtlListPoint*
constexpr uint32_t CTL_LIST_MSG_MOVE = 82;         // payload: const CtlListMove*
constexpr uint32_t CTL_LIST_MSG_CONTEXT = 83;      // payload: const CtlListPoint*
constexpr uint32_t CTL_LIST_MSG_IMAGE_LIST = 84;   // payload: HFrameImageList or null
constexpr uint32_t CTL_LIST_MSG_CHANGE = 85;       // payload: const CtlListItem*
constexpr uint32_t CTL_LIST_MSG_SET_TOP = 86;      // payload: the row
constexpr uint32_t CTL_LIST_MSG_SCROLL_CLASS = 87; // payload: FrameProc
constexpr uint32_t CTL_LIST_MSG_SELECT = 88;       // payload: the row or CTL_LIST_NONE; no notification
// To itself: an item's text, the FrameTextBlock's models receiving what is
// built (normal, not selectable, selected).
constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT = 89;
constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90;
constexpr uint32_t CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91;

// Notifications; the value points to the record unless said otherwise.
constexpr uint32_t CTL_LIST_NOTIFY_DOUBLE_CLICK = 6;  // CtlListNotifyClick
constexpr uint32_t CTL_LIST_NOTIFY_FREEING = 7;       // value: the row
constexpr uint32_t CTL_LIST_NOTIFY_PRESS = 8;         // CtlListNotifyPress
constexpr uint32_t CTL_LIST_NOTIFY_OWNER_DRAW = 9;    // CtlListOwnerDraw
constexpr uint32_t CTL_LIST_NOTIFY_ACTIVATE = 10;     // CtlListNotifyPoint
constexpr uint32_t CTL_LIST_NOTIFY_OWNER_MEASURE = 11;  // CtlListOwnerMeasure
constexpr uint32_t CTL_LIST_NOTIFY_DRAG_END = 12;     // CtlListNotifyDrag, drag messages 36, 37, 38, 40
constexpr uint32_t CTL_LIST_NOTIFY_DRAG_MOVE = 13;
constexpr uint32_t CTL_LIST_NOTIFY_DROP = 14;
constexpr uint32_t CTL_LIST_NOTIFY_DRAG_OVER = 15;
constexpr uint32_t CTL_LIST_NOTIFY_CONTEXT = 16;      // CtlListNotifyPoint
constexpr uint32_t CTL_LIST_NOTIFY_SELECTION = 17;    // value: the selection
constexpr uint32_t CTL_LIST_NOTIFY_HOVER_ENTER = 18;  // CtlListNotifyHover
constexpr uint32_t CTL_LIST_NOTIFY_HOVER_LEAVE = 19;

// Points "in the parent" are in the parent's client coordinates, "item"
// points relative to the item's lower-left corner.
struct CtlListNotifyClick {
    uint32_t row, column;
    float    x, y;
};
struct CtlListNotifyPress {
    uint32_t row, column, value;
    float    x, y;
    float    itemX, itemY;
    float    width, height;
    uint32_t buttonState;
    uint32_t mods;
};
struct CtlListOwnerDraw {
    uint32_t          row, column;
    FrameRectF        rect;  // {0, 0, column width, row height}
    float             x, y;  // the item's position
    TArray<HGrModel>* models;  // the parent adds the item's models here
};
struct CtlListNotifyPoint {
    uint32_t row;
    float    x, y;
};
struct CtlListOwnerMeasure {
    uint32_t row, column;
    float    width, height;
    Vec2*    size;  // the parent writes the item's size
};
struct CtlListNotifyDrag {
    uint32_t    row, value;
    float       x, y;
    float       itemX, itemY;
    const void* payload;  // the drag message's
};
struct CtlListNotifyHover {
    uint32_t row, column, value;
    float    x, y;
    float    itemX, itemY;
};

// Create param: const CtlListCreate* or null.
int32_t CtlListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

void     CtlListInsert(FrameId frameId, const CtlListItem* items);
void     CtlListClear(FrameId frameId);
void     CtlListRemove(FrameId frameId, uint32_t row);
uint32_t CtlListCount(FrameId frameId);
int32_t  CtlListGetTop(FrameId frameId);
int32_t  CtlListGetSelection(FrameId frameId);
void     CtlListSetTop(FrameId frameId, uint32_t row);
void     CtlListSelect(FrameId frameId, uint32_t row);
