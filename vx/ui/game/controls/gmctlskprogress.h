// The skill progress control: one skill being used, shown as its icon with
// a bar that fills in real time over the skill's duration and carries the
// skill's name, and short flashes of art over the icon when the use
// completes or is cut off.  The bar sits under the icon, or beside it on a
// control at least 1.2 times as wide as high; in the lower half of the
// screen it goes above the icon instead, so it stays in view.  The compact
// style shows the bar alone.
//
// What the control is told is checked: a skill past the table shows no
// skill (no icon, no name), and a duration that is not a number, negative or
// beyond GM_CTL_SKILL_PROGRESS_MAX_SECONDS gives an empty or a capped bar.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Frame style: the bar alone, without the icon and the flashes.
constexpr uint32_t GM_CTL_SKILL_PROGRESS_STYLE_COMPACT = 0x1000;

// Control messages.
enum : uint32_t {
    GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED = 70,  // no payload: cut off
    GM_CTL_SKILL_PROGRESS_MSG_NO_TIME = 71,      // no payload: the bar stops empty
    GM_CTL_SKILL_PROGRESS_MSG_COMPLETED = 72,    // no payload
    GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 73,    // reply: uint32_t*
    GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 74,    // payload: the skill id (0: none)
    GM_CTL_SKILL_PROGRESS_MSG_START = 75,        // payload: const GmCtlSkillProgressTime*
};

// Notifications to the parent.
constexpr uint32_t GM_CTL_SKILL_PROGRESS_NOTIFY_RAN_OUT = 6;  // the bar reached its end
constexpr uint32_t GM_CTL_SKILL_PROGRESS_NOTIFY_CLICKED = 7;  // data: the press's FrameMsgMouse*

// Children.
enum : int32_t {
    GM_CTL_SKILL_PROGRESS_CHILD_ICON = 0,
    GM_CTL_SKILL_PROGRESS_CHILD_FLASH_CUT = 1,    // the first flash: cut off or completed
    GM_CTL_SKILL_PROGRESS_CHILD_FLASH_DONE = 2,   // the second: completed
    GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW = 3,   // the third: completed, slow
    GM_CTL_SKILL_PROGRESS_CHILD_BAR = 4,
};

// The flashes' nine-grid arts (archive files, 16 x 16).
constexpr uint32_t GM_CTL_SKILL_PROGRESS_ART_FLASH[3] = {265561, 265562, 265563};

// Beside the icon from this width to height ratio up.
constexpr float GM_CTL_SKILL_PROGRESS_WIDE_ASPECT = 1.2f;
// The longest use a bar counts (a day).
constexpr float GM_CTL_SKILL_PROGRESS_MAX_SECONDS = 24 * 60 * 60;

// Message 75: the use's duration in seconds and a second value, which the
// bar does not show.
struct GmCtlSkillProgressTime {
    float    seconds;
    uint32_t value;
};

int32_t GmCtlSkProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The bar's maximum for a duration: ceil(seconds x 1000), 0 for a duration
// that is not a positive number, capped at GM_CTL_SKILL_PROGRESS_MAX_SECONDS.
uint32_t GmCtlSkillProgressMaximum(float seconds);
