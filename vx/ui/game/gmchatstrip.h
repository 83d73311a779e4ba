// Two pieces of the chat window's strip: the state-switch button (child 0
// "BtnStateSwitch") showing the window's state as an icon, and the tab
// strip (child 5 "Tabs"), a tab control whose buttons wear the chat's own
// border.  The chat window creates both and tells them its state.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  GMCHAT_CHILD_STATE_BUTTON = 0;
constexpr int32_t  GMCHAT_CHILD_TABS = 5;
constexpr uint32_t GMCHAT_STATES = 3;  // 0 to 2; GMCHAT_STATES: none, no icon

// The button's icons, two of 40 x 32 on a 64 x 64 picture (state 0, states
// 1 and 2), and the tab buttons' 32 x 32 nine-grid border.
constexpr uint32_t GMCHAT_STATE_ART = 297401;
constexpr uint32_t GMCHAT_TAB_ART = 297402;

// The state button (base: the UI button); payload the state itself.
constexpr uint32_t GMCHAT_STATE_BUTTON_MSG_SET_STATE = 81;
int32_t GmChatBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The tab strip (base: the UI tab control), transparent to the mouse; its
// buttons are GmChatTabProc.  Payload the chat window's state itself: the
// strip is drawn again when it changes.
constexpr uint32_t GMCHAT_TABS_MSG_SET_STATE = 79;
int32_t GmChatPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmChatTabProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
