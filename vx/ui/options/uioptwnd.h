// The Options window: a version line over a tab control with the general,
// graphics, sound, key and customisation pages.  It remembers the last page
// while the program runs and its placement in the preferences (window
// preference 70 for the variant shown before play, 69 otherwise).
//
// The Root frame creates it (UI_ROOT_CHILD_OPTIONS) with these styles and
// adds the dialog skin over it.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Window styles.
constexpr uint32_t UI_OPT_STYLE_PREGAME = 0x1000;    // no key and customisation pages
constexpr uint32_t UI_OPT_STYLE_CUSTOMIZE = 0x2000;  // opens on the customisation page, not remembered

// Children of the window.
constexpr int32_t UI_OPT_CHILD_VERSION = 0;
constexpr int32_t UI_OPT_CHILD_TABS = 1;

// Tabs; a page's child code (in its tab's frame list or directly in the
// tab control) is its tab index.
enum : int32_t {
    UI_OPT_PAGE_GENERAL = 0,
    UI_OPT_PAGE_GRAPHICS = 1,
    UI_OPT_PAGE_SOUND = 2,
    UI_OPT_PAGE_KEYS = 3,
    UI_OPT_PAGE_CUSTOMIZE = 4,
    UI_OPT_PAGES = 5,
};

constexpr unsigned UI_OPT_PREF_WINDOW = 69;
constexpr unsigned UI_OPT_PREF_WINDOW_PREGAME = 70;

int32_t UiOptionsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The page frame of a tab (0 when the tab holds none), through its
// scrolling view where it has one.
FrameId UiOptionsGetPage(FrameId window, int32_t tab);

// The page the next window opens on (kept while the program runs).
int32_t UiOptionsGetLastPage();
void    UiOptionsSetLastPage(int32_t page);
