// A character statistic: its name and value side by side (the stat control)
// with a tip that explains it.  The value follows UI_MSG_CHAR_STAT_CHANGED;
// the tip of statistic 13 also follows statistic 14, which it counts down
// to.  Statistics without a name of their own (or from 15 up) show text 3
// and log it once.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t GM_CHAR_STAT_CHILD_STAT = 0;

struct GmCharStatCreate {
    uint32_t stat;  // below CHAR_STATS
};

int32_t GmCharStatProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The statistic's label and tip texts (text 3 for a statistic without one);
// the tip as it reads now.
uint32_t       GmCharStatLabelText(uint32_t stat);
const wchar_t* GmCharStatTipText(uint32_t stat);
