// The damage monitor: the skills that recently hurt the player, one entry a
// skill with its icon (bounced in by an effect floater), its name, the
// summed damage and a hit counter.  Entries age out 4.75 s after their last
// hit unless the mouse rests on the icon, and the list never holds more
// entries than the window fits: a new skill then takes the oldest entry, and
// a hit that no entry fits (before the first layout, or in a window lower
// than one entry) is dropped.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t GM_DMG_MONITOR_CHILD_LIST = 0;  // a frame list of the entries

// An entry's children.
enum : int32_t {
    GM_DMG_ENTRY_CHILD_ICON = 0,   // the floater, carrying the skill tip
    GM_DMG_ENTRY_CHILD_NAME = 1,
    GM_DMG_ENTRY_CHILD_COUNT = 2,
};

// An entry's messages.
struct GmDmgHit {
    uint32_t amount;
    uint32_t skill;  // 0: a free entry
};
constexpr uint32_t GM_DMG_ENTRY_MSG_RESET = 70;   // one hit, no counter shown
constexpr uint32_t GM_DMG_ENTRY_MSG_GET_AGE = 71;  // reply: float* seconds since the last set
constexpr uint32_t GM_DMG_ENTRY_MSG_GET_HIT = 72;  // reply: GmDmgHit*
constexpr uint32_t GM_DMG_ENTRY_MSG_ADD_HIT = 73;  // one more hit, counter shown
constexpr uint32_t GM_DMG_ENTRY_MSG_SET = 74;      // const GmDmgHit*

constexpr float GM_DMG_ENTRY_HOLD_SECONDS = 4.75f;

int32_t GmDmgMonitorProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmDmgMonitorEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// An entry's height in a frame of that line height.
float GmDmgMonitorEntryHeight(float lineHeight);
