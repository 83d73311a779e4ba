// The bordered boxes and skins of the game's windows: the tip frame (tool
// tips and boxes with an optional close box), the hint frame, the panel
// skin added as a class to other frames, the framed button and the divider.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// ---- Tip frame ------------------------------------------------------------------

constexpr uint32_t UI_TIP_STYLE_CLOSE = 0x1;          // a close box in the top right corner
constexpr uint32_t UI_TIP_MSG_SET_COLOR = 0x7FFFFFFF;  // payload: the ARGB background (alpha 0: none)
constexpr uint32_t UI_TIP_ART_BORDER = 143005;
constexpr uint32_t UI_TIP_ART_BORDER_FILLED = 284000;
constexpr uint32_t UI_TIP_ART_CLOSE = 134733;  // 64 x 16: normal, hover, pressed
int32_t UiCtlTipProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
void    UiCtlTipSetColor(FrameId frameId, uint32_t argb);

// ---- Hint frame -----------------------------------------------------------------

constexpr uint32_t UI_HINT_STYLE_CLOSE = 0x1;
constexpr uint32_t UI_HINT_STYLE_WARNING = 0x2;
constexpr uint32_t UI_HINT_STYLE_ALT = 0x4;
int32_t UiCtlHintProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Panel skin (a class added to another frame) ---------------------------------

constexpr uint32_t UI_PANEL_SKIN_STYLE_TOP = 0x1;     // drawn on the top layer, the base's insets
constexpr uint32_t UI_PANEL_SKIN_STYLE_DARK = 0x2;
constexpr uint32_t UI_PANEL_SKIN_STYLE_LIGHT = 0x4;
constexpr uint32_t UI_PANEL_SKIN_STYLE_INSET = 0x8;
constexpr uint32_t UI_PANEL_SKIN_STYLE_PLAIN = 0x10;
constexpr uint32_t UI_PANEL_SKIN_STYLE_HALF = 0x20;   // half transparent
int32_t UiCtlPanelSkinProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Framed button (base: the tip frame) -------------------------------------------

// Child 0 is the UI button; control messages of 70 and up go to it.
int32_t UiCtlFramedButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Divider --------------------------------------------------------------------------

constexpr uint32_t UI_DIVIDER_STYLE_ALT = 0x1000;
constexpr uint32_t UI_DIVIDER_STYLE_RAISED = 0x2000;
constexpr uint32_t UI_DIVIDER_STYLE_VERTICAL = 0x4000;
constexpr uint32_t UI_DIVIDER_ART = 143760;      // 32 x 4
constexpr uint32_t UI_DIVIDER_ART_ALT = 329728;  // 32 x 4
constexpr uint32_t UI_DIVIDER_ART_RAISED = 294789;  // 32 x 16, corners 5, 0, 5, 0
int32_t UiCtlDividerProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// ---- Other names of the same classes ------------------------------------------------

constexpr FrameProc UiCtlPanelProc = UiCtlPanelSkinProc;
constexpr FrameProc UiCtlSeparatorProc = UiCtlDividerProc;
