// The scroll bar: a position within an integer range, two end buttons, a
// track and a thumb whose length shows the page size.
//
// The bar never moves itself in answer to the user: it notifies its parent
// (a line, a page, a wanted position) and the parent sets the position with
// CTL_SCROLL_MSG_SET_POS.  Only the three setters change the position, and
// only by clamping it into [min, max - page + 1] (min while the page holds
// the whole range); none of them notifies.
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_SCROLL_STYLE_HORZ = 0x2000;          // minimum end at the left; else at the top
constexpr uint32_t CTL_SCROLL_STYLE_REVERSE = 0x4000;       // positions run from the maximum end
constexpr uint32_t CTL_SCROLL_STYLE_BUTTONS_ONLY = 0x8000;  // no track, no thumb

constexpr uint32_t CTL_SCROLL_MSG_METRICS = 70;      // to itself; payload: CtlScrollMetrics*, zeroed
constexpr uint32_t CTL_SCROLL_MSG_GET_ELEMENT = 71;  // reply: int32_t*, the pressed element
constexpr uint32_t CTL_SCROLL_MSG_GET_PAGE = 72;     // reply: uint32_t*
constexpr uint32_t CTL_SCROLL_MSG_GET_POS = 73;      // reply: int32_t*
constexpr uint32_t CTL_SCROLL_MSG_GET_RANGE = 74;    // reply: CtlScrollRange*
constexpr uint32_t CTL_SCROLL_MSG_SMOOTH = 75;       // payload: the signed amount
constexpr uint32_t CTL_SCROLL_MSG_SHOW_SPAN = 76;    // payload: const CtlScrollRange*, half-open [min, max)
constexpr uint32_t CTL_SCROLL_MSG_SET_PAGE = 77;     // payload: the page size
constexpr uint32_t CTL_SCROLL_MSG_SET_POS = 78;      // payload: the position
constexpr uint32_t CTL_SCROLL_MSG_SET_RANGE = 79;    // payload: const CtlScrollRange*

constexpr uint32_t CTL_SCROLL_NOTIFY_LINE_MAX = 6;   // one line toward the maximum end
constexpr uint32_t CTL_SCROLL_NOTIFY_LINE_MIN = 7;
constexpr uint32_t CTL_SCROLL_NOTIFY_PAGE_MAX = 8;
constexpr uint32_t CTL_SCROLL_NOTIFY_PAGE_MIN = 9;
constexpr uint32_t CTL_SCROLL_NOTIFY_POSITION = 10;  // data: the wanted position (never swapped)

// Pressed elements (and the element kinds the bar draws: 1 and 2 the
// buttons, 3 the track, 4 the thumb).
constexpr int32_t CTL_SCROLL_ELEMENT_NONE = 0;
constexpr int32_t CTL_SCROLL_ELEMENT_MAX_BUTTON = 1;
constexpr int32_t CTL_SCROLL_ELEMENT_MIN_BUTTON = 2;
constexpr int32_t CTL_SCROLL_ELEMENT_TRACK_AFTER = 3;   // the track past the thumb
constexpr int32_t CTL_SCROLL_ELEMENT_TRACK_BEFORE = 4;  // the track before the thumb
constexpr int32_t CTL_SCROLL_ELEMENT_THUMB = 5;

constexpr uint32_t CTL_SCROLL_DRAW_MAX_BUTTON = 1;
constexpr uint32_t CTL_SCROLL_DRAW_MIN_BUTTON = 2;
constexpr uint32_t CTL_SCROLL_DRAW_TRACK = 3;
constexpr uint32_t CTL_SCROLL_DRAW_THUMB = 4;

// A skin's answer to CTL_SCROLL_MSG_METRICS; 0 keeps the default (12 units
// thick, square buttons).
struct CtlScrollMetrics {
    float thickness;
    float buttonLength;
};

// Inclusive for the range, half-open for CTL_SCROLL_MSG_SHOW_SPAN.
struct CtlScrollRange {
    int32_t min;
    int32_t max;
};

int32_t CtlScrollProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Fills *range with the bar's range.
void CtlScrollGetRange(FrameId frameId, CtlScrollRange* range);
// True when the page is smaller than the range's count.
bool CtlScrollIsScrollable(FrameId frameId);

uint32_t CtlScrollGetPage(FrameId frameId);
int32_t  CtlScrollGetPos(FrameId frameId);
void     CtlScrollSetPage(FrameId frameId, uint32_t page);
void     CtlScrollSetPos(FrameId frameId, int32_t pos);
void     CtlScrollSetRange(FrameId frameId, int32_t min, int32_t max);
// Smooth scroll over a quarter second: position notifications that add up
// to the amount when the parent applies each one.
void     CtlScrollSmooth(FrameId frameId, int32_t amount);
// Asks the parent (notification 10) to bring the units [lo, hi) into view.
void     CtlScrollShowSpan(FrameId frameId, int32_t lo, int32_t hi);
