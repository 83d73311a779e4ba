// The mission's progress bars (child 84 of the game view): one entry per bar
// the mission client holds, a label over a wide bar in a window wider than
// tall, label-less tall bars side by side otherwise, stacked away from the
// nearer screen edges.  Entries fade in as their bar is added and fade out
// (and go) as it is removed.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_PROGRESS_ORIENT_WIDE = 0;  // a label over a wide bar
constexpr uint32_t GM_PROGRESS_ORIENT_TALL = 1;  // a tall bar without label
constexpr uint32_t GM_PROGRESS_ORIENTATIONS = 2;
// Message to an entry and its bar: the orientation (payload).
constexpr uint32_t GM_PROGRESS_MSG_ORIENT = 70;
constexpr int32_t  GM_PROGRESS_ENTRY_CHILD_BAR = 0;
constexpr int32_t  GM_PROGRESS_ENTRY_CHILD_LABEL = 1;
constexpr int32_t  GM_PROGRESS_BAR_CHILD_CONTROL = 0;
constexpr uint32_t GM_PROGRESS_SCALE = 2048;  // the bar control's maximum
// On this map the bar follows its value on a damped spring instead of by
// the server's rate.
constexpr uint32_t GM_PROGRESS_SMOOTH_MAP = 467;
constexpr float    GM_PROGRESS_SMOOTH_SECONDS = 0.5f;

// The window; entries are its children under their bar ids.
int32_t GmMissionProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// Create parameter of both: the bar id.
int32_t GmMissionProgressEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmMissionProgressBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// One step of dt seconds of the damped approach of *shown to target.
void GmMissionProgressSmooth(float* shown, float* velocity, float target, float smoothSeconds, float dt);
