// The scrolling view: one content frame, the page, shown through a window
// that may be smaller, with an optional header above and up to two scroll
// bars that appear when the page does not fit.
//
// The view is its page's proxy: control messages it does not know go on to
// the page (and then to the classes below the view), and the page's
// notifications of id 6 and more come out of the view unchanged.  The
// view's own message ids count down from 0x7FFFFFFF so that they never meet
// a page's.
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_VIEW_STYLE_ALIGN_BOTTOM = 0x2000;     // a lower page sits at the bottom
constexpr uint32_t CTL_VIEW_STYLE_ALIGN_RIGHT = 0x4000;      // a narrower page sits at the right
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_BOTTOM = 0x8000;  // horizontal scrolling, bar at the bottom
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_LEFT = 0x10000;   // vertical scrolling, bar at the left
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_RIGHT = 0x20000;  // vertical scrolling, bar at the right
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ON_TOP = 0x40000;    // horizontal scrolling, bar at the top
constexpr uint32_t CTL_VIEW_STYLE_SCROLL_ALWAYS = 0x80000;    // the allowed bars even when the page fits

constexpr uint32_t CTL_VIEW_MSG_GET_HEADER = 0x7FFFFFFF;      // reply: FrameId*
constexpr uint32_t CTL_VIEW_MSG_GET_HORZ_SCROLL = 0x7FFFFFFE;  // reply: CtlViewScrollData*
constexpr uint32_t CTL_VIEW_MSG_BAR_CLASS = 0x7FFFFFFD;       // to itself: reply FrameProc*, preset null
constexpr uint32_t CTL_VIEW_MSG_GET_PAGE = 0x7FFFFFFC;        // reply: FrameId*
constexpr uint32_t CTL_VIEW_MSG_GET_VERT_SCROLL = 0x7FFFFFFB;  // reply: CtlViewScrollData*
constexpr uint32_t CTL_VIEW_MSG_SET_BARS_SHOWN = 0x7FFFFFFA;   // payload: 0 or 1
constexpr uint32_t CTL_VIEW_MSG_SHOW_RECT = 0x7FFFFFF9;        // payload: const FrameRectF* in page coordinates
constexpr uint32_t CTL_VIEW_MSG_SET_HEADER = 0x7FFFFFF8;       // payload: const CtlViewPageRecord*
constexpr uint32_t CTL_VIEW_MSG_SET_HORZ_POS = 0x7FFFFFF7;     // payload: the position
constexpr uint32_t CTL_VIEW_MSG_SET_WHEEL_STEP = 0x7FFFFFF6;   // payload: the step
constexpr uint32_t CTL_VIEW_MSG_SET_PAGE = 0x7FFFFFF5;         // payload: const CtlViewPageRecord*
constexpr uint32_t CTL_VIEW_MSG_SET_VERT_POS = 0x7FFFFFF4;     // payload: the position
constexpr uint32_t CTL_VIEW_MSG_SHOW_HEADER = 0x7FFFFFF3;      // payload: 0 or 1

// After a layout that changed the page's size; data: const CtlViewPageChange*.
constexpr uint32_t CTL_VIEW_NOTIFY_PAGE_CHANGED = 0x7FFFFFFF;

// Child codes of the view.
constexpr int32_t CTL_VIEW_CHILD_HOLDER = 0;  // holds the page (its child 0)
constexpr int32_t CTL_VIEW_CHILD_HEADER = 1;
constexpr int32_t CTL_VIEW_CHILD_HORZ_BAR = 2;
constexpr int32_t CTL_VIEW_CHILD_VERT_BAR = 3;

// The page or header to create (style or-ed with 0x300); also the view's
// create parameter (by pointer, or 0 for no page).
struct CtlViewPageRecord {
    uint32_t  style;
    FrameProc proc;
    uintptr_t createParam;
};

// A bar's state; all 0 when the bar does not exist.
struct CtlViewScrollData {
    uint32_t pageSize;
    int32_t  rangeMin;
    int32_t  rangeMax;
    int32_t  pos;
};

struct CtlViewPageChange {
    Vec2              oldSize;
    CtlViewScrollData oldHorz, oldVert;
    Vec2              newSize;
    CtlViewScrollData newHorz, newVert;
};

int32_t CtlViewProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The frame between the view and its page, whose content offset scrolls.
int32_t CtlViewHolderProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

FrameId CtlViewGetHeader(FrameId viewId);
FrameId CtlViewGetPage(FrameId viewId);
void    CtlViewGetHorzScroll(FrameId viewId, CtlViewScrollData* data);
void    CtlViewGetVertScroll(FrameId viewId, CtlViewScrollData* data);
void    CtlViewSetOption(FrameId viewId, bool barsShown);
void    CtlViewScrollRectIntoView(FrameId viewId, const FrameRectF& rect);
void    CtlViewSetHeader(FrameId viewId, uint32_t style, FrameProc proc, uintptr_t createParam);
void    CtlViewSetPage(FrameId viewId, uint32_t style, FrameProc proc, uintptr_t createParam);
void    CtlViewSetHorzScrollPos(FrameId viewId, int32_t pos);
void    CtlViewSetVertScrollPos(FrameId viewId, int32_t pos);
void    CtlViewSetWheelStep(FrameId viewId, int32_t step);
void    CtlViewShowHeader(FrameId viewId, bool show);
