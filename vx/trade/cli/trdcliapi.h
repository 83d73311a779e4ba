// The trade client: the client's side of one trade session between the
// player and a partner (what each offers, the session flags and the one
// request that may be in flight).  One context per property context (slot
// PROP_SLOT_TRADE), changed by the server's trade messages 0 to 9; the trade
// window learns of changes by UI messages (vx/uimsg/uimsg.h, UI_MSG_TRADE_*),
// reads the offers through the getters and acts through the requests (client
// messages 0 to 7).
//
// Requests return true when they sent; at most one may be pending, every
// one but the session request and the cancel needs an open session, and a
// refused request sends nothing.  A quantity travels in one byte: an offer
// of more than TRADE_QUANTITY_MAX is refused, so client and server never
// hold different quantities.
//
// Server data.  A result with a status above 3 or outside an open session,
// an offer-count message with another status, an item id of 0 or beyond the
// item table, a partner beyond the player table, and partner items beyond
// TRADE_OFFER_ITEMS_LIMIT are logged at severity 2 ("Trade: ...") and change
// nothing.  Every message is accepted.
#pragma once

#include "base/rtl/links.h"

#include <stdint.h>

constexpr uint32_t TRADE_QUANTITY_MAX      = 255;
constexpr uint32_t TRADE_OFFER_ITEMS_LIMIT = 64;

// Session flags.
enum : uint32_t {
    TRADE_FLAG_OPEN      = 0x1,
    TRADE_FLAG_SUBMITTED = 0x2,  // the player's offer
    TRADE_FLAG_ACCEPTED  = 0x4,  // by the player
};

// Result statuses of server message 1 (and 2's only status).
enum : uint32_t {
    TRADE_STATUS_DONE        = 0,
    TRADE_STATUS_OFFER_COUNT = 0,
    TRADE_STATUS_REFUSED     = 1,
    TRADE_STATUS_CANCELLED   = 2,
    TRADE_STATUS_LOCKED      = 3,
};

// The request in flight.
enum : uint32_t {
    TRADE_PENDING_NONE     = 0,
    TRADE_PENDING_CANCEL   = 1,
    TRADE_PENDING_ACCEPT   = 2,
    TRADE_PENDING_OFFER    = 3,
    TRADE_PENDING_UNACCEPT = 4,
    TRADE_PENDING_REMOVE   = 5,
    TRADE_PENDING_CHANGE   = 6,
    TRADE_PENDING_SUBMIT   = 7,
};

struct TradeItem {
    uint32_t itemId;
    uint32_t quantity;
};

// ---- Requests ----

// Asks the server for a session with a player (false for player 0).
bool TradeCliRequest(uint32_t playerId);
bool TradeCliCancel();  // true without sending when no session is open
bool TradeCliAccept();
bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity);
bool TradeCliWithdrawAccept();
bool TradeCliRemoveItem(uint32_t itemId);  // the first entry of the item gives the quantity
bool TradeCliChangeOffer();
bool TradeCliSubmitOffer(uint32_t gold);

// ---- Getters and setters ----

// The offer's gold, item count and items (valid until the offer changes).
void TradeCliGetMyOffer(uint32_t* gold, uint32_t* count, const TradeItem** items);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeItem** items);
uint32_t TradeCliGetFlags();
bool TradeCliIsPending();
// Copies the name, or forgets it for null.
void TradeCliSetPartnerName(const wchar_t* name);
// True when a partner name is set and equals name exactly.
bool TradeCliIsPartnerName(const wchar_t* name);
// Leaving a map: both offers emptied, no flags, nothing pending.
void TradeCliReset();

// The server messages' handler on the game protocol.
void TradeCliMsgRegister();
void TradeCliMsgUnregister();

// What the trade client asks of its neighbours: the game connection.  The
// program row (trdclilinks.cpp) binds it; tests put a recording table in its
// place (base/rtl/links.h).
struct TradeCliLinks {
    void (*gameSend)(uint32_t bytes, const void* msg);
};
template <> const TradeCliLinks TLinks<TradeCliLinks>::program;
