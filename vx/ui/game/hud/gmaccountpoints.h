// One of the account's six point totals as a labelled statistic with a
// tool tip, following the character client's account record.  The faction
// page of the attributes window makes one per kind it shows.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr uint32_t GM_ACCOUNT_POINT_KINDS = 6;
constexpr int32_t  GM_ACCOUNT_POINTS_CHILD_STAT = 0;
constexpr uint32_t GM_ACCOUNT_POINTS_STAT_STYLE = 0x300;
// The kind whose zero reads as a text rather than a number.
constexpr uint32_t GM_ACCOUNT_POINTS_KIND_TEXT_ZERO = 3;
constexpr uint32_t GM_ACCOUNT_POINTS_TEXT_ZERO = 63456;

// Create parameter: const uint32_t* the point kind (0 to 5).  A kind past
// them shows its label alone.
int32_t GmAccountPointsProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
