// The trade window (floating dialog 53 "DlgTrade"): the incoming-trade
// prompt, then the partner's offer and the player's own from a gold edit
// and an item cart, driven through the trade client one request at a time.
// Every request is a transaction that disables the controls until the
// client reports it done or refused; after each, the player's cart and
// gold are read back from the client, so what shows is what is offered.
#pragma once

#include "engine/frame/frtree.h"

#include <stdint.h>

enum : uint32_t {
    TRADE_STATE_NONE = 0,        // the prompt
    TRADE_STATE_OFFERING = 1,
    TRADE_STATE_OFFERED = 2,
    TRADE_STATE_ACCEPTED = 3,
    TRADE_STATE_COMPLETING = 4,
    TRADE_STATE_CLOSING = 5,
};
enum : uint32_t {
    TRADE_TRANSACT_NONE = 0,
    TRADE_TRANSACT_CANCEL = 1,
    TRADE_TRANSACT_ACCEPT = 2,
    TRADE_TRANSACT_UNACCEPT = 3,
    TRADE_TRANSACT_OFFER_ITEM = 4,
    TRADE_TRANSACT_REVOKE_ITEM = 5,
    TRADE_TRANSACT_SUBMIT = 6,
    TRADE_TRANSACT_CHANGE = 7,
};

enum : int32_t {
    DLGTRADE_CHILD_MODIFY = 0,
    DLGTRADE_CHILD_CANCEL = 1,
    DLGTRADE_CHILD_ACCEPT = 2,
    DLGTRADE_CHILD_PARTNER_OFFER = 3,
    DLGTRADE_CHILD_PARTNER_MODIFYING = 4,
    DLGTRADE_CHILD_WARN_MODIFIED = 5,
    DLGTRADE_CHILD_PLAYER_OFFER = 6,
    DLGTRADE_CHILD_CART_PARTNER = 7,
    DLGTRADE_CHILD_CART_PLAYER = 8,
    DLGTRADE_CHILD_GOLD_PARTNER = 9,
    DLGTRADE_CHILD_GOLD_PLAYER = 10,
    DLGTRADE_CHILD_CONFIRM = 11,
    DLGTRADE_CHILD_PROMPT = 12,
    DLGTRADE_CHILD_DECLINE = 13,
    DLGTRADE_CHILD_VIEW = 14,
};

// Window messages.
constexpr uint32_t DLGTRADE_MSG_VIEW = 70;         // presses "BtnView" when it exists
constexpr uint32_t DLGTRADE_MSG_IS_TRADING = 71;   // reply uint32_t*: 1 past the prompt
constexpr uint32_t DLGTRADE_MSG_GET_PARTNER = 72;  // reply uint32_t*: the partner
constexpr uint32_t DLGTRADE_MSG_GET_STATE = 73;    // reply uint32_t*: TRADE_STATE_*
// Notifications to the parent.
constexpr uint32_t DLGTRADE_NOTIFY_CLOSED = 6;     // after trading began
constexpr uint32_t DLGTRADE_NOTIFY_TRADING = 7;    // the prompt was accepted

// Texts and sounds.
constexpr uint32_t DLGTRADE_TEXT_PARTNER_GAVE = 1100, DLGTRADE_TEXT_PLAYER_GAVE = 1101,
                   DLGTRADE_TEXT_CANCELLED = 1113, DLGTRADE_TEXT_CONFIRM_CUSTOM = 1110,
                   DLGTRADE_TEXT_CONFIRM_BOUND = 77619, DLGTRADE_TEXT_CONFIRM_QUESTION = 77620;
constexpr uint32_t DLGTRADE_SOUND_DONE = 134909, DLGTRADE_SOUND_CANCELLED = 134907;
constexpr uint32_t DLGTRADE_COMM_TYPE = 10;

// Create parameter (required): const UiMsgTradeOpened* {0: the trade has
// started, else an incoming trade with its prompt; the partner player}.
int32_t DlgTradeFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
