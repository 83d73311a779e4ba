// A name and a value side by side (the stat control), the value text it
// shows, and three skins that windows use: the titled panel, the "+"
// button and the small static text.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Stat control ---------------------------------------------------------------

constexpr int32_t  UI_STAT_CHILD_NAME = 0;
constexpr int32_t  UI_STAT_CHILD_VALUE = 1;
constexpr uint32_t UI_STAT_MSG_SET_NAME = 70;        // payload: coded text
constexpr uint32_t UI_STAT_MSG_SET_VALUE = 71;       // payload: coded text
constexpr uint32_t UI_STAT_MSG_SET_VALUE_INT = 72;   // payload: the signed number (value)
constexpr uint32_t UI_STAT_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t UI_STAT_VALUE_COLOR = 0xFFF0F0F0;
constexpr float    UI_STAT_GAP = 5;
constexpr float    UI_STAT_VALUE_MIN_WIDTH = 23;
// The signed number formats: n >= 0 shows text 4 with n, n < 0 text 5 with -n.
constexpr uint32_t UI_TEXT_NUMBER = 4;
constexpr uint32_t UI_TEXT_NUMBER_NEGATIVE = 5;
int32_t UiCtlStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
void    UiCtlStatSetValue(FrameId frameId, int32_t value);

// The value text (base: the engine's static text) wearing the panel skin,
// its bottom inset 2 less than the skin's, never measured narrower than
// UI_STAT_VALUE_MIN_WIDTH.
int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Titled panel (a frame class) -----------------------------------------------

// A band of art along the top with the frame's title on it; insets (0, 0, 0,
// 20) leave room for the band.
constexpr uint32_t UI_TITLED_PANEL_ART = 164470;  // 128 x 32 nine-grid
constexpr uint32_t UI_TITLED_PANEL_TEXT_COLOR = 0xFFDCDCDC;
constexpr float    UI_TITLED_PANEL_TITLE_HEIGHT = 20;
int32_t UiCtlTitledPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- "+" button (base: the UI button) ---------------------------------------------

// Measured 16 wider than its label needs.
constexpr float UI_PLUS_BUTTON_EXTRA_WIDTH = 16;
int32_t UiCtlPlusButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Small static text (base: the engine's static text) ---------------------------

constexpr int32_t UI_SMALL_TEXT_STYLE = 3;
int32_t UiCtlSmallTextProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
