// The experience bar of the game view (child 79): the experience gained
// within the current level, labelled with the level, and below or above it
// a link inviting the player to spend the attribute points a level-up gave.
// The link shows while preference flag 49 is set: a level-up sets it, the
// link's click or the last point spent clears it.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t  GM_LEVEL_CHILD_LINK = 0;
constexpr int32_t  GM_LEVEL_CHILD_BAR = 1;
constexpr unsigned GM_LEVEL_PREF_POINTS_WAIT = 49;
// To the parent when the link is clicked.
constexpr uint32_t GM_LEVEL_NOTIFY_LINK = 6;

int32_t GmLevelProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
