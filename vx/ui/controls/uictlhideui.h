// The hide-interface toggle: a check box that, while ticked, hides the whole
// interface and the cursor once the player has left mouse and keys alone for
// a while, and brings them back at the next key press, click or mouse move.
// One toggle lives at a time: a new one destroys the frame of the old one.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Base UiCtlCheckBoxProc; every toggle is a check box (CTL_BTN_STYLE_CHECKBOX
// is forced).  Control message 71 (CTL_BTN_MSG_SET_CHECKED) ticks and unticks
// it as a click does, without notifying.  Idle for UI_HIDE_UI_DELAY_SECONDS,
// then the label counts UI_HIDE_UI_COUNTDOWN_SECONDS down ("label mm:ss")
// before the interface goes.  Destroying a toggle that hid the interface
// shows it again.
constexpr uint32_t UI_HIDE_UI_TEXT = 50513;
constexpr float    UI_HIDE_UI_DELAY_SECONDS = 1.0f;
constexpr float    UI_HIDE_UI_COUNTDOWN_SECONDS = 10.0f;
int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
