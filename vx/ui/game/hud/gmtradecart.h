// The trade cart: the row of up to seven item slots one side offers in a
// trade, each with its stack count, above a line naming the offered items.
// The player fills it by dragging items from the bags (a stack asks how
// many) and empties slots by dragging them out or double-clicking; the
// owning window fills and clears it by message and hears every change as a
// notification.  The cart sends nothing to the server.
//
// The filled slots are always the first ones: every removal moves the
// following items forward.  A locked cart removes nothing; a drop or a
// split dialog's late answer is checked again (cart disabled, full, or
// already holding the item) before it adds anything.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

constexpr unsigned GM_TRADE_CART_SLOTS = 7;

constexpr uint32_t GM_TRADE_CART_STYLE_DISABLED = 0x1000;  // at creation

constexpr int32_t GM_TRADE_CART_CHILD_DESCRIPTION = 0;
constexpr int32_t GM_TRADE_CART_CHILD_LIST = 1;  // slots 0 to 6 by code
constexpr int32_t GM_TRADE_CART_CHILD_SPLIT = 2; // the item split dialog while open

enum : uint32_t {
    GM_TRADE_CART_MSG_ADD = 70,         // const GmTradeCartItem*: count 0 asks the item's quantity
    GM_TRADE_CART_MSG_KEEP = 71,        // the last change no longer counts as the player's
    GM_TRADE_CART_MSG_CLEAR = 72,       // every item removed, each notified
    GM_TRADE_CART_MSG_DROP_LAST = 73,   // the last item removed without notification
    GM_TRADE_CART_MSG_SET_DISABLED = 74,  // value: 0 or 1
    GM_TRADE_CART_MSG_SET_LOCKED = 75,    // value: 0 or 1
    GM_TRADE_CART_MSG_GET_COUNT = 76,     // reply: uint32_t*, the filled slots
};
struct GmTradeCartItem {
    uint32_t item, count;
};

// Notifications: data the item, param the count.
constexpr uint32_t GM_TRADE_CART_NOTIFY_ADDED = 6;    // by the player
constexpr uint32_t GM_TRADE_CART_NOTIFY_REMOVED = 7;

// Drags it takes (items from the bags) and starts (an item out of the cart);
// the data's first word is the item.
constexpr uint32_t GM_TRADE_CART_DRAG_BAG = 5;
constexpr uint32_t GM_TRADE_CART_DRAG_BAG_OTHER = 6;
constexpr uint32_t GM_TRADE_CART_DRAG_OUT = 7;
constexpr int32_t  GM_TRADE_CART_DROP_ACCEPT = 3;
constexpr uint32_t GM_TRADE_CART_DISABLED_COLOR = 0x80FFFFFF;

int32_t GmTradeCartProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t GmTradeCartSlotProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
