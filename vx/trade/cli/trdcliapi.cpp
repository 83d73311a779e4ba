// The trade client's context, its requests and getters.
#include "vx/trade/cli/trdclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"

using namespace ITradeCli;

namespace {

void* ContextCreate() { return new TradeCliContext(); }
// The cast back to the real type matters: deleting through void* would not run the destructors of
// the offers and the partner name.
void ContextDestroy(void* value) { delete (TradeCliContext*)value; }

// The variables exist only so that the two registrations run during static initialization.
[[maybe_unused]] const unsigned s_createSlot = PropRegisterCreate(PROP_SLOT_TRADE, ContextCreate);
[[maybe_unused]] const unsigned s_destroySlot = PropRegisterDestroy(PROP_SLOT_TRADE, ContextDestroy);

// Client messages, in the codec's struct form.
struct MsgEmpty {  // 1, 4, 6, 7
    uint32_t msgId;
};
struct MsgItem {  // 2, 5
    uint32_t msgId;
    uint32_t itemId;
    uint32_t quantity;  // one byte on the wire
};
struct MsgGold {  // 3
    uint32_t msgId;
    uint32_t gold;
};
struct MsgPlayer {  // 0
    uint32_t msgId;
    uint32_t playerId;
};

// Message ids are numbered apart from the TRADE_PENDING_* values: accept is message 7 but pending
// state 2, so neither can stand in for the other.
enum : uint32_t {
    SEND_REQUEST  = 0,
    SEND_CANCEL   = 1,
    SEND_OFFER    = 2,
    SEND_SUBMIT   = 3,
    SEND_UNACCEPT = 4,
    SEND_REMOVE   = 5,
    SEND_CHANGE   = 6,
    SEND_ACCEPT   = 7,
};

void SendEmpty(uint32_t msgId) {
    MsgEmpty msg = { msgId };
    Send(sizeof(msg), &msg);
}

// The defaults overwrite the argument and quantity too, so nothing of an earlier request remains
// beside a new state.
void SetPending(TradeCliContext* context, uint32_t pending, uint32_t arg = 0, uint32_t quantity = 0) {
    context->pending = pending;
    context->pendingArg = arg;
    context->pendingQuantity = quantity;
}

// A request needs an open session and nothing in flight: the server answers
// results only inside a session, so a request sent outside one would stay
// pending and refuse every request of the next session.
bool CanRequest(const TradeCliContext* context) {
    return (context->flags & TRADE_FLAG_OPEN) && context->pending == TRADE_PENDING_NONE;
}

// A caller passes null for whatever it does not want. The items are not copied: the pointer leads
// into the offer's own array.
void GetOffer(const TradeOffer& offer, uint32_t* gold, uint32_t* count, const TradeItem** items) {
    if (gold)
        *gold = offer.gold;
    if (count)
        *count = offer.items.Count();
    if (items)
        *items = offer.items.Ptr();
}

}  // namespace

// ---- Context and helpers ---------------------------------------------------------

TradeCliContext* ITradeCli::Ctx() {
    TradeCliContext* context = (TradeCliContext*)PropContextGetSlot(PROP_SLOT_TRADE);
    if (!context) {
        // A thread without a property context of its own (tools, tests).
        context = (TradeCliContext*)ContextCreate();
        // Stored so that the next call finds the same context; otherwise each call would start
        // with an empty session.
        PropContextSetSlot(PROP_SLOT_TRADE, context);
    }
    return context;
}

// Looks the table up at each call, so a table that tests put in place takes effect at once.
void ITradeCli::Send(uint32_t bytes, const void* msg) { LinksGet<TradeCliLinks>().gameSend(bytes, msg); }

// The loop reads the count and the entry anew on each pass, so it ends properly even if a receiver
// empties the offer meanwhile.
void ITradeCli::EndSession(uint32_t uiMsg) {
    TradeCliContext* context = Ctx();
    // The window may read the offer while it hears of each item; by the
    // session's last message the session is closed and empty.
    for (unsigned i = 0; i < context->mine.items.Count(); ++i)
        UiMsgBroadcast<UI_MSG_TRADE_ITEM_WITHDRAWN>({ context->mine.items[i].itemId });
    TradeCliReset();
    UiMsgBroadcastAs<UiMsgNone>(uiMsg, nullptr);
}

// ---- Requests --------------------------------------------------------------------

bool TradeCliCancel() {
    TradeCliContext* context = Ctx();
    // Tested apart from the pending check, since without a session the cancel has already reached
    // its goal and reports success.
    if (!(context->flags & TRADE_FLAG_OPEN))
        return true;
    if (context->pending)
        return false;
    // As in the other requests, the pending state is set before the send, so a result handled
    // within that call would find it and its clearing would not be overwritten.
    SetPending(context, TRADE_PENDING_CANCEL);
    SendEmpty(SEND_CANCEL);
    return true;
}

bool TradeCliAccept() {
    TradeCliContext* context = Ctx();
    if (!CanRequest(context))
        return false;
    // Set before the server answers, so the getters already show the acceptance while the request
    // is in flight.
    context->flags |= TRADE_FLAG_ACCEPTED;
    SetPending(context, TRADE_PENDING_ACCEPT);
    SendEmpty(SEND_ACCEPT);
    return true;
}

bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity) {
    TradeCliContext* context = Ctx();
    if (!CanRequest(context))
        return false;
    // Cut to one byte, 300 would arrive as 44.
    if (quantity > TRADE_QUANTITY_MAX) {
        LogMsg(LOG_WARNING, "Trade: offer of %u of item %u refused, at most %u travel", quantity, itemId,
               TRADE_QUANTITY_MAX);
        return false;
    }
    if (context->mine.items.Count() >= TRADE_OFFER_ITEMS_LIMIT) {
        LogMsg(LOG_WARNING, "Trade: offer of item %u refused, the offer holds %u items", itemId,
               TRADE_OFFER_ITEMS_LIMIT);
        return false;
    }
    // The offer itself is not changed here; the item and quantity are only kept with the pending
    // request.
    SetPending(context, TRADE_PENDING_OFFER, itemId, quantity);
    MsgItem msg = { SEND_OFFER, itemId, quantity };
    Send(sizeof(msg), &msg);
    return true;
}

bool TradeCliWithdrawAccept() {
    TradeCliContext* context = Ctx();
    // The accepted flag stays set after sending; this request alone does not clear it.
    if (!CanRequest(context) || !(context->flags & TRADE_FLAG_ACCEPTED))
        return false;
    SetPending(context, TRADE_PENDING_UNACCEPT);
    SendEmpty(SEND_UNACCEPT);
    return true;
}

bool TradeCliRemoveItem(uint32_t itemId) {
    TradeCliContext* context = Ctx();
    if (!CanRequest(context))
        return false;
    // With entries of 2 and then 5 of the same item, the request carries 2. An item not on offer
    // returns false and sends nothing.
    for (const TradeItem& item : context->mine.items) {
        if (item.itemId == itemId) {
            SetPending(context, TRADE_PENDING_REMOVE, itemId, item.quantity);
            MsgItem msg = { SEND_REMOVE, itemId, item.quantity };
            Send(sizeof(msg), &msg);
            return true;
        }
    }
    return false;
}

bool TradeCliChangeOffer() {
    TradeCliContext* context = Ctx();
    if (!CanRequest(context) || !(context->flags & TRADE_FLAG_SUBMITTED))
        return false;
    SetPending(context, TRADE_PENDING_CHANGE);
    SendEmpty(SEND_CHANGE);
    return true;
}

bool TradeCliSubmitOffer(uint32_t gold) {
    TradeCliContext* context = Ctx();
    if (!CanRequest(context) || (context->flags & TRADE_FLAG_SUBMITTED))
        return false;
    context->flags |= TRADE_FLAG_SUBMITTED;
    // The gold waits in pendingArg; mine.gold keeps its old amount here, though the submitted flag
    // is already set.
    SetPending(context, TRADE_PENDING_SUBMIT, gold);
    MsgGold msg = { SEND_SUBMIT, gold };
    Send(sizeof(msg), &msg);
    return true;
}

// The server answers a request with a session (or a refusal), never with a
// result: nothing is left pending.
bool TradeCliRequest(uint32_t playerId) {
    if (!playerId)
        return false;
    MsgPlayer msg = { SEND_REQUEST, playerId };
    Send(sizeof(msg), &msg);
    return true;
}

// ---- Getters and setters -----------------------------------------------------------

void TradeCliGetMyOffer(uint32_t* gold, uint32_t* count, const TradeItem** items) {
    GetOffer(Ctx()->mine, gold, count, items);
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeItem** items) {
    GetOffer(Ctx()->partner, gold, count, items);
}

uint32_t TradeCliGetFlags() { return Ctx()->flags; }

bool TradeCliIsPending() { return Ctx()->pending != TRADE_PENDING_NONE; }

void TradeCliSetPartnerName(const wchar_t* name) {
    TArray<wchar_t>& partnerName = Ctx()->partnerName;
    // AddRange appends, so the old name has to go first. The added 1 takes the terminator along,
    // which the comparison in TradeCliIsPartnerName relies on.
    partnerName.Free();
    if (name)
        partnerName.AddRange(name, StrLen(name) + 1);
}

bool TradeCliIsPartnerName(const wchar_t* name) {
    const TArray<wchar_t>& partnerName = Ctx()->partnerName;
    // The count is tested first because an unset name has no terminator to stop the comparison.
    return name && partnerName.Count() && !StrCmp(partnerName.Ptr(), name);
}

// Broadcasts nothing, unlike EndSession, and leaves the partner's name in place. Item pointers
// handed out by the getters are no longer valid afterwards.
void TradeCliReset() {
    TradeCliContext* context = Ctx();
    context->flags = 0;
    SetPending(context, TRADE_PENDING_NONE);
    context->mine.gold = context->partner.gold = 0;
    context->mine.items.Free();
    context->partner.items.Free();
}
