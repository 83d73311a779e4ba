// The credits: a browsing form (a chapter chosen from a drop list, its
// credits in a scrolling list) and a rolling form that scrolls a chapter's
// credits upwards from below its bottom edge and closes itself once they
// have passed its top.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Style: the browsing form; without it the credits roll.
constexpr uint32_t UI_CREDITS_STYLE_BROWSE = 0x1000;
constexpr int32_t  UI_CREDITS_CHILD_LIST = 0;      // browsing: the scroll view; rolling: the frame list
constexpr int32_t  UI_CREDITS_CHILD_CHAPTERS = 1;  // browsing: the drop list of chapters 1 to 5
constexpr uint32_t UI_CREDITS_MSG_SHOW_CHAPTER = 70;  // payload: the chapter, 1 to 5
constexpr unsigned UI_CREDITS_CHAPTERS = 5;
constexpr float    UI_CREDITS_ROLL_SPEED = 16;        // units a second
// A longer gap between two passes (a stall, a clock set back) counts as this.
constexpr uint32_t UI_CREDITS_MAX_STEP_MS = 250;

int32_t UiCreditsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The frame list that holds the credits: one item per credits category.
FrameId UiCreditsGetList(FrameId creditsId);
