// The page control: one of several pages (child frames of any kind) shown
// under a row of page buttons (tabs); pressing a button shows its page.
//
// Pages and buttons are children of the control: a page has its page code
// (0 or more), its button the complement ~pageCode (always negative).
#pragma once

#include "engine/controls/ctlapi.h"

constexpr uint32_t CTL_PAGE_STYLE_HIDE_SINGLE = 0x2000;  // one page: no tabs, the page fills the control
constexpr uint32_t CTL_PAGE_STYLE_FIT_HEIGHT = 0x8000;   // wanted height: the current page's, not the tallest
constexpr uint32_t CTL_PAGE_STYLE_FIT_WIDTH = 0x10000;   // wanted width: the current page's, not the widest
constexpr uint32_t CTL_PAGE_STYLE_MULTI_ROW = 0x20000;   // tabs wrap into several rows

constexpr uint32_t CTL_PAGE_MSG_ADD_PAGE = 70;         // payload: const CtlPageAdd*; reply: FrameId* or null
constexpr uint32_t CTL_PAGE_MSG_DISABLE_PAGE = 71;     // payload: the page code
constexpr uint32_t CTL_PAGE_MSG_ENABLE_PAGE = 72;      // payload: the page code
constexpr uint32_t CTL_PAGE_MSG_GET_CURRENT = 73;      // reply: int32_t*, -1 for none
constexpr uint32_t CTL_PAGE_MSG_GET_PAGE = 74;         // payload: the page code; reply: FrameId*
constexpr uint32_t CTL_PAGE_MSG_PAGE_OF_BUTTON = 75;   // payload: the button code; reply: int32_t*
constexpr uint32_t CTL_PAGE_MSG_IS_PAGE_ENABLED = 76;  // payload: the page code; reply: uint32_t*
constexpr uint32_t CTL_PAGE_MSG_SHOW_PAGE = 77;        // payload: the page code; no notification
constexpr uint32_t CTL_PAGE_MSG_METRICS = 78;          // to itself; payload: single-page flag; reply: CtlPageMetrics*

constexpr uint32_t CTL_PAGE_NOTIFY_CHOSEN = 6;  // data: the page code the user chose
constexpr uint32_t CTL_PAGE_NOTIFY_PAGE = 7;    // data: const CtlPageNotify*, a page's own notification

constexpr uint32_t CTL_PAGE_STYLE_PAGE = 0x200;       // or-ed into a page's style
constexpr uint32_t CTL_PAGE_BUTTON_STYLES = 0x10100;  // the page buttons' styles

struct CtlPageAdd {
    uintptr_t buttonParam;  // the button's create parameter (its coded label)
    uint32_t  pageStyle;
    int32_t   pageCode;     // 0 or more
    FrameProc pageProc;
    uintptr_t pageParam;
};

// Looks of pages and buttons; a class above answers CTL_PAGE_MSG_METRICS.
struct CtlPageMetrics {
    FrameProc pageClass;    // pushed on every page, or null
    FrameProc buttonClass;  // pushed on every button, or null
    float     leftIndent;
    float     buttonSpacing;
    float     pageGap;      // between the buttons and the pages
    float     rowHeight;
    float     minButtonWidth;
};

struct CtlPageNotify {
    int32_t   pageCode;
    uint32_t  notifyId;
    uintptr_t notifyData;
};

int32_t CtlPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

inline bool    CtlPageIsBtnCode(int32_t code) { return code < 0; }
// Adds a page and its button; the first page added is shown.  Returns the page.
FrameId CtlPageAddPage(FrameId frameId, uintptr_t buttonParam, uint32_t pageStyle, int32_t pageCode,
                       FrameProc pageProc, uintptr_t pageParam);
void    CtlPageEnablePage(FrameId frameId, int32_t pageCode, bool enable);
int32_t CtlPageGetCurrent(FrameId frameId);
FrameId CtlPageGetPage(FrameId frameId, int32_t pageCode);
int32_t CtlPageGetPageOfButton(FrameId frameId, int32_t buttonCode);
bool    CtlPageIsPageEnabled(FrameId frameId, int32_t pageCode);
void    CtlPageShowPage(FrameId frameId, int32_t pageCode);
