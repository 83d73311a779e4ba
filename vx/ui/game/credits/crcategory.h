// One category of the credits: its title and subtitle centred, the names of
// its first list one under the other, and the names of its second list in
// two columns beside each other.  The names are texts of the string files,
// a list's names separated by ";".
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// Create parameter: const CreditsRow*, the table row (kept by the table).
int32_t CreditsCategoryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

enum : int32_t {
    CREDITS_CHILD_TITLE    = 0,
    CREDITS_CHILD_SUBTITLE = 1,
    CREDITS_CHILD_NAMES_A  = 2,          // up to CREDITS_CHILD_NAMES_A_END
    CREDITS_CHILD_NAMES_A_END = 0x1000002,
    CREDITS_CHILD_NAMES_B  = 0x1000003,  // odd codes the left column, even the right
    CREDITS_CHILD_NAMES_B_END = 0x11000003,
};
