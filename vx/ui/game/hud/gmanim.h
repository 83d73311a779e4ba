// The developers' animation monitor (child 5 of the game view, made when
// the agent view first reports an animation): a dialog with one row per
// agent showing its number, name, animation sequence and animation.
// Closing it only hides it; the next report shows it again.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t GM_ANIM_CHILD_DIVIDER = 4;
constexpr int32_t GM_ANIM_CHILD_VIEW = 5;  // its page is the rows' frame list (item code: the agent)
constexpr unsigned GM_ANIM_COLUMNS = 4;

// UI_MSG_ANIM_MONITOR_UPDATE adds or updates the agent's row;
// UI_MSG_AGENT_VIEW_GONE removes it.
int32_t GmAnimMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter: the const UiMsgAnimReport*.
int32_t GmAnimMonitorRowProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The rows' frame list.
FrameId GmAnimMonitorGetList(FrameId monitor);
