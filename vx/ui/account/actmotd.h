// The message-of-the-day window "Motd" of the login screen: the
// announcements of the message-of-the-day file for the player's login
// region and language, the seasonal ones and the weekly ones (actmotddata.h),
// each a header that expands to its body.  Rebuilt on creation, on every
// font-set broadcast and on the login layer's events 10 (territory) and 51;
// invisible while it has nothing to show or the login region is unknown.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

int32_t ActMotdProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    ACT_MOTD_CHILD_ANNOUNCE = 0,
    ACT_MOTD_CHILD_LIST     = 1,  // a frame list; item i has code i + 1
};
enum : int32_t {
    ACT_MOTD_ITEM_CHILD_BUTTON = 0,
    ACT_MOTD_ITEM_CHILD_HEADER = 1,
    ACT_MOTD_ITEM_CHILD_BODY   = 2,
};
