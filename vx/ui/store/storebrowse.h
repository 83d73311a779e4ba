// The browse page, the store page of the two category states: the product
// list of the category sliding in from the left and two product details
// views taking turns, the product shown sliding in from the right while the
// previous one slides out and fades.  A product put in the cart from a
// details panel flies towards the navigation bar's cart.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr int32_t STORE_BROWSE_CHILD_LIST = 0;
constexpr int32_t STORE_BROWSE_CHILD_DETAILS_1 = 1;
constexpr int32_t STORE_BROWSE_CHILD_DETAILS_2 = 2;
constexpr int32_t STORE_BROWSE_CHILD_FLYING = 3;
constexpr int32_t STORE_BROWSE_FLYING_LAYER = 3;

// Message 70 (STORE_PAGE_MSG_FILL, shopping starts again): the category is
// dropped, the next one shown picks a featured row again.
int32_t StoreBrowsePageProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
