// The store's frame around its product pages: the category tabs, the
// navigation bar with its drop-down cart, and the cart list with one entry
// per cart row (name, count field, price, remove button).  They follow the
// cart (asked with UI_MSG_STORE_GET_CART) through the store's UI messages.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The category tabs: two store buttons; a click selects its tab and
// broadcasts UI_MSG_STORE_SHOW_CATEGORY with the tab's category.
enum : int32_t {
    STORE_TABS_CHILD_FIRST = 0,   // category 1
    STORE_TABS_CHILD_SECOND = 1,  // category 0
};
constexpr uint32_t STORE_TABS_ART = 200548;
int32_t StoreCategoriesProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The navigation bar.  It notifies the store with STORE_NAV_NOTIFY_CHECKOUT
// and STORE_NAV_NOTIFY_LEAVE, and takes:
//   STORE_NAV_MSG_CART_RECT  reply: FrameRectF*, the cart button in the bar's coordinates
//   STORE_NAV_MSG_LEAVE      presses the leave button
//   STORE_NAV_MSG_PULSE      payload const uint32_t*, 1 or 0: the cart button's pulse
enum : int32_t {
    STORE_NAV_CHILD_CART = 0,
    STORE_NAV_CHILD_CHECKOUT = 1,
    STORE_NAV_CHILD_LEAVE = 2,
    STORE_NAV_CHILD_LIST = 3,
};
constexpr uint32_t STORE_NAV_MSG_CART_RECT = 71, STORE_NAV_MSG_LEAVE = 72, STORE_NAV_MSG_PULSE = 73;
constexpr uint32_t STORE_NAV_NOTIFY_CHECKOUT = 70, STORE_NAV_NOTIFY_LEAVE = 71;
constexpr float    STORE_NAV_DROP_WIDTH = 375, STORE_NAV_DROP_HEIGHT = 370, STORE_NAV_DROP_RIGHT = 10,
                   STORE_NAV_DROP_BELOW = 61;
int32_t StoreNavBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// The cart list; compact (the checkout page's) with STORE_CART_LIST_STYLE_COMPACT,
// without buttons of its own.  It notifies its parent with
//   STORE_CART_NOTIFY_ENTRIES (data: whether the cart holds entries) after
//     an entry came or went or a count changed (not compact), and after a
//     removal (compact too);
//   STORE_CART_NOTIFY_CHECKOUT and STORE_CART_NOTIFY_CLOSE from its buttons.
constexpr uint32_t STORE_CART_LIST_STYLE_COMPACT = 0x1000;
enum : int32_t {
    STORE_CART_CHILD_VIEW = 0,
    STORE_CART_CHILD_CHECKOUT = 1,
    STORE_CART_CHILD_CLOSE = 2,
};
constexpr uint32_t STORE_CART_NOTIFY_ENTRIES = 70, STORE_CART_NOTIFY_CHECKOUT = 71, STORE_CART_NOTIFY_CLOSE = 72;
int32_t StoreCartListProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
// The list's frame list (its entries' parent), 0 when it has none.
FrameId StoreCartListGetEntries(FrameId cartList);

// A cart entry: create parameter its store row.  STORE_ENTRY_MSG_ROW answers
// the row (reply uint32_t*); STORE_ENTRY_MSG_COUNT shows a count (payload);
// STORE_ENTRY_MSG_LEAVE tells a removed entry it stands for no row.
enum : int32_t {
    STORE_ENTRY_CHILD_REMOVE = 0,
    STORE_ENTRY_CHILD_COUNT = 1,
    STORE_ENTRY_CHILD_NAME = 2,
    STORE_ENTRY_CHILD_PRICE = 3,
    STORE_ENTRY_CHILD_DIVIDER = 4,
};
constexpr uint32_t STORE_ENTRY_MSG_ROW = 70, STORE_ENTRY_MSG_COUNT = 71, STORE_ENTRY_MSG_LEAVE = 72;
constexpr uint32_t STORE_ENTRY_NAME_COLOUR = 0xFFF0F0F0, STORE_ENTRY_NAME_COLOUR_EMPTY = 0xFFFF0000;
constexpr uint32_t STORE_ENTRY_DIVIDER_ART = 200559;
int32_t StoreCartEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
