// The dialog skin: a class added on top of a dialog frame (FrameAddClass with
// the UI_DLG_STYLE_* flags) that gives it the game's insets, title strip and
// close box hit areas, and closes it with Escape.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t UI_DLG_STYLE_CLOSE      = 0x01;  // close box at the top right; Escape closes
constexpr uint32_t UI_DLG_STYLE_BACKGROUND = 0x02;  // background art (Escape then does not close)
constexpr uint32_t UI_DLG_STYLE_NO_DRAG_MSG = 0x04;
constexpr uint32_t UI_DLG_STYLE_TITLE_A    = 0x08;  // title-bar kinds; either implies UI_DLG_STYLE_TITLED
constexpr uint32_t UI_DLG_STYLE_TITLE_B    = 0x10;
constexpr uint32_t UI_DLG_STYLE_NO_BORDER  = 0x20;  // no outer border insets
constexpr uint32_t UI_DLG_STYLE_TITLED     = 0x40;
constexpr uint32_t UI_DLG_STYLE_TINTED     = 0x80;

// Control message: payload the highlight value (its top byte picks the
// highlighted title art); a change redraws the frame.
constexpr uint32_t UI_DLG_MSG_SET_HIGHLIGHT = 0x7FFFFFFF;

// The flag preference that keeps Escape from closing dialogs.
constexpr unsigned UI_DLG_PREF_FLAG_NO_ESCAPE = 69;

int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// Binds Escape to the frame when it has a close box, no background art and
// the preference allows it; removes the binding otherwise.
void UiDialogSetEscape(FrameId frameId, bool closeBox, bool noBackground);
