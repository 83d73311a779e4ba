// The store window: the Game frame's child 4 over the pre-game screen.  It
// opens the shop at the login server, walks its 21 pages by an eleven-state
// machine, keeps the cart, turns the server's replies into page changes or
// error dialogs, and draws a themed 3D background with music behind the
// pages.  It never destroys itself: closing fades it out (destroying it at
// the end) and tells the Game frame with notification 6; its destruction
// sends the closing transaction.
//
// Replies are outside data: each is read by the store's readers
// (storerecord.h) and a refused one is logged and changes nothing.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

// The create parameter (const StoreCreateRecord*, read during creation).
struct StoreCreateRecord {
    uint32_t openArgument;  // passed to the opening transaction
    uint32_t accountFlags;  // into the cart (the product rules test its bits)
    uint32_t openAtPromo;   // 1: show the promotion page once the list came
};

// States; STORE_STATE_NEXT_MARK is a next link past the last state that only
// marks a next step as possible (enabling the buttons that wait for one).
enum : int32_t {
    STORE_STATE_CHECKOUT     = 0,
    STORE_STATE_CONFIRM      = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW   = 3,
    STORE_STATE_LINK         = 4,
    STORE_STATE_LINK_LOGIN   = 5,
    STORE_STATE_PHONE        = 6,
    STORE_STATE_PROMO        = 7,
    STORE_STATE_START        = 8,
    STORE_STATE_STORE_START  = 9,   // category 0
    STORE_STATE_STORE_LAST   = 10,  // category 1
    STORE_STATES             = 11,
    STORE_STATE_NEXT_MARK    = 11,
};

enum : uint32_t {
    STORE_ACCOUNT_NONE    = 0,
    STORE_ACCOUNT_PENDING = 1,
    STORE_ACCOUNT_LINKED  = 2,
};

// Child codes: the pages (the row of the page table), then the dialogs.
enum : int32_t {
    STORE_CHILD_BTN_CANCEL    = 0,
    STORE_CHILD_BTN_NEXT      = 1,
    STORE_CHILD_BTN_PREV      = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES    = 4,
    STORE_CHILD_CHECKOUT      = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM       = 7,
    STORE_CHILD_CREATE_LOGIN  = 8,
    STORE_CHILD_CREATE_NEW    = 9,
    STORE_CHILD_NEW_NEXT      = 10,
    STORE_CHILD_LINK_EXISTING = 11,
    STORE_CHILD_LOGIN_NEXT    = 12,
    STORE_CHILD_LOGO          = 13,
    STORE_CHILD_PHONE         = 14,
    STORE_CHILD_PROMO         = 15,
    STORE_CHILD_NAVBAR        = 16,
    STORE_CHILD_START_PAGE    = 17,
    STORE_CHILD_STORE         = 18,
    STORE_CHILD_TOP_BAR       = 19,
    STORE_CHILD_WARNING       = 20,
    STORE_PAGES               = 21,
    STORE_CHILD_LEAVE         = 22,  // leave with a full cart?
    STORE_CHILD_BUSY          = 23,  // processing a purchase
    STORE_CHILD_ACCOUNT_BUSY  = 24,  // processing an account step
    STORE_CHILD_NET_WAIT      = 25,  // while the store opens
    STORE_CHILD_CHECKOUT_FAIL = 26,
    STORE_CHILD_ERROR_OPEN    = 27,  // kind 55: open, account creation or link failed
    STORE_CHILD_ERROR_LIST    = 28,  // kind 56
    STORE_CHILD_ERROR_BUY     = 29,  // kind 59
    STORE_CHILD_ERROR_BUSY    = 30,  // kind 55 with status 11
    STORE_CHILD_ERROR_PHONE   = 31,  // kind 190
};

// Notifications of the navigation bar to the store, and the store's
// messages to it.
enum : uint32_t {
    STORE_NOTIFY_CHECKOUT    = 70,
    STORE_NOTIFY_LEAVE       = 71,
    STORE_NAVBAR_MSG_RECT    = 71,  // reply: FrameRectF, the cart button in the bar's coordinates
    STORE_NAVBAR_MSG_LEAVE   = 72,  // press the leave button
    STORE_NAVBAR_MSG_PULSE   = 73,  // payload: const uint32_t*, 1 orderable, 0 not
};

// Messages of the store to its pages.
enum : uint32_t {
    STORE_PAGE_MSG_FILL    = 70,  // fill (or reset) a record of the page's own
    STORE_PAGE_MSG_UPDATE  = 71,
    STORE_LINK_MSG_ACCOUNT = 71,  // LinkExisting: reply StoreLinkRecord
};

// What the LinkExisting page gives for a link request (the store zeroes it
// first and wipes it after the request).
constexpr unsigned STORE_LINK_ACCOUNT_CHARS = 36, STORE_LINK_PASSWORD_CHARS = 16;
struct StoreLinkRecord {
    wchar_t account[STORE_LINK_ACCOUNT_CHARS];
    wchar_t password[STORE_LINK_PASSWORD_CHARS];
};

int32_t StoreBaseProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
