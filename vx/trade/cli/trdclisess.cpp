// The trade client's server messages 0 to 9, decoded by the game protocol's
// codec (net/msg/msgcatalog.txt, module trade) into the structs below, and
// the result of the pending request.
#include "vx/trade/cli/trdclictx.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"
#include "net/msg/msgcatalog.h"

using namespace ITradeCli;

namespace {

// Turns the server's decoded trade messages into changes of the one shared trade context and into
// UI broadcasts. Sink is the entry: it takes the id from the first word and reads the rest through
// Words. Message 1 settles the pending request: OnResult passes it to OnDone, which applies what
// the pending fields remember, or to OnRefused, which drops it. The player's own offer is thus
// updated here on the server's answer, while the partner's follows messages 3, 4, 7 and 8.
// TradeCliMsgRegister has to install Sink before messages arrive here.
struct MsgWords {
    uint32_t msgId;
    uint32_t value[2];
};
struct MsgReply {  // client message 0
    uint32_t msgId;
    uint32_t partner;
};

const uint32_t* Words(const void* msg) { return ((const MsgWords*)msg)->value; }

// Valid ids run from 1 to ITEM_ID_LIMIT - 1. The message id serves the log line alone.
bool ItemIdValid(uint32_t itemId, uint32_t msgId) {
    if (itemId && itemId < ITEM_ID_LIMIT)
        return true;
    LogMsg(LOG_WARNING, "Trade: message %u names item %u", msgId, itemId);
    return false;
}

// Id and quantity must both match, and one entry goes per call: with {5, 1}, {5, 3} and {5, 1}
// listed, removing item 5 with quantity 1 takes the first and leaves two. Without a match nothing
// is removed or broadcast.
void RemoveEntry(TArray<TradeItem>& items, uint32_t itemId, uint32_t quantity) {
    for (unsigned i = 0; i < items.Count(); ++i) {
        if (items[i].itemId == itemId && items[i].quantity == quantity) {
            items.RemoveAt(i);
            UiMsgBroadcast<UI_MSG_TRADE_ITEM_WITHDRAWN>({ itemId });
            return;
        }
    }
}

void OnDone(TradeCliContext* context) {
    switch (context->pending) {
        case TRADE_PENDING_OFFER: {
            const uint32_t itemId = context->pendingArg;
            // A full list takes no entry and sends no offered broadcast, yet the request still
            // ends as done.
            if (context->mine.items.Count() < TRADE_OFFER_ITEMS_LIMIT) {
                context->mine.items.Add(TradeItem{ itemId, context->pendingQuantity });
                UiMsgBroadcast<UI_MSG_TRADE_ITEM_OFFERED>({ itemId });
            }
            context->pendingArg = context->pendingQuantity = 0;
            break;
        }
        case TRADE_PENDING_UNACCEPT:
            context->flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
            context->pendingArg = 0;
            break;
        case TRADE_PENDING_REMOVE:
            RemoveEntry(context->mine.items, context->pendingArg, context->pendingQuantity);
            context->pendingArg = context->pendingQuantity = 0;
            break;
        case TRADE_PENDING_CHANGE:
            // Unlike the unaccept case above, this leaves the accepted flag as it stands.
            context->flags &= ~TRADE_FLAG_SUBMITTED;
            context->pendingArg = 0;
            break;
        case TRADE_PENDING_SUBMIT:
            context->mine.gold = context->pendingArg;
            context->pendingArg = 0;
            break;
        default: break;  // cancel and accept change nothing here
    }
    // Cleared before the broadcast, so a listener that looks at the context finds no request
    // outstanding.
    context->pending = TRADE_PENDING_NONE;
    UiMsgBroadcast<UI_MSG_TRADE_REQUEST_DONE>();
}

// Takes back the flag that goes with the refused request and leaves the item lists and the gold
// alone.
void OnRefused(TradeCliContext* context) {
    switch (context->pending) {
        case TRADE_PENDING_ACCEPT: context->flags &= ~TRADE_FLAG_ACCEPTED; break;
        case TRADE_PENDING_OFFER:
        case TRADE_PENDING_REMOVE: context->pendingArg = context->pendingQuantity = 0; break;
        case TRADE_PENDING_SUBMIT:
            context->flags &= ~TRADE_FLAG_SUBMITTED;
            context->pendingArg = 0;
            break;
        default: break;
    }
    context->pending = TRADE_PENDING_NONE;
    UiMsgBroadcast<UI_MSG_TRADE_REQUEST_REFUSED>();
}

void OnResult(uint32_t status) {
    TradeCliContext* context = Ctx();
    // A result that comes after the session has ended is dropped without a log line, so it cannot
    // apply a leftover request.
    if (!(context->flags & TRADE_FLAG_OPEN))
        return;
    switch (status) {
        case TRADE_STATUS_DONE: OnDone(context); break;
        case TRADE_STATUS_REFUSED: OnRefused(context); break;
        case TRADE_STATUS_CANCELLED: EndSession(UI_MSG_TRADE_CANCELLED); break;
        // The request stays pending here, as it does for an unknown status: neither branch touches
        // the pending fields.
        case TRADE_STATUS_LOCKED: UiMsgBroadcast<UI_MSG_TRADE_LOCKED>(); break;
        default: LogMsg(LOG_WARNING, "Trade: result status %u", status); break;
    }
}

void Open(uint32_t byPartner, uint32_t value) {
    // The flag is set first, because messages 1, 3 and 4 are turned away while it is clear and
    // listeners may check it too.
    Ctx()->flags |= TRADE_FLAG_OPEN;
    UiMsgTradeOpened msg = { byPartner, value };
    UiMsgBroadcast<UI_MSG_TRADE_OPENED>(&msg);
}

// The partner's gold and items belong to an open session: arriving after
// its end they would stay in the partner's offer of the next one.
bool SessionOpen(const TradeCliContext* context, uint32_t msgId) {
    if (context->flags & TRADE_FLAG_OPEN)
        return true;
    LogMsg(LOG_WARNING, "Trade: message %u outside a session", msgId);
    return false;
}

int Sink(unsigned, const void* msg, void*) {
    TradeCliContext* context = Ctx();
    const uint32_t msgId = *(const uint32_t*)msg;
    if ((msgId == 3 || msgId == 4) && !SessionOpen(context, msgId))
        return 1;
    switch (msgId) {
        case 0: {
            const uint32_t partner = Words(msg)[0];
            if (!partner || partner >= CHAR_PLAYER_ID_LIMIT) {
                LogMsg(LOG_WARNING, "Trade: message 0 names player %u", partner);
                break;
            }
            // The reply repeats the partner's id under message id 0 and goes out before the
            // session is opened locally.
            MsgReply reply = { 0, partner };
            Send(sizeof(reply), &reply);
            Open(1, partner);
            break;
        }
        case 1: OnResult(Words(msg)[0]); break;
        case 2: {
            const uint32_t* w = Words(msg);
            // The first word must be the offer-count status; the count itself is the second word.
            if (w[0] != TRADE_STATUS_OFFER_COUNT) {
                LogMsg(LOG_WARNING, "Trade: message 2 carries status %u", w[0]);
                break;
            }
            UiMsgBroadcast<UI_MSG_TRADE_OFFER_COUNT>({ w[1] });
            break;
        }
        case 3:
            context->partner.gold = Words(msg)[0];
            UiMsgBroadcast<UI_MSG_TRADE_PARTNER_GOLD>();
            break;
        case 4: {
            const uint32_t* w = Words(msg);
            if (!ItemIdValid(w[0], 4))
                break;
            if (context->partner.items.Count() >= TRADE_OFFER_ITEMS_LIMIT) {
                LogMsg(LOG_WARNING, "Trade: partner item %u beyond %u items", w[0], TRADE_OFFER_ITEMS_LIMIT);
                break;
            }
            // The codec widened one byte: the quantity is below 256.
            context->partner.items.Add(TradeItem{ w[0], w[1] & 0xFF });
            break;
        }
        case 5: Open(0, Words(msg)[0]); break;
        case 6: UiMsgBroadcast<UI_MSG_TRADE_PARTNER_ACCEPTED>(); break;
        case 7:
            // Messages 7 and 8 both empty the partner's offer, so later gold and item messages
            // build it up from nothing. Only 7 also withdraws the player's acceptance.
            context->partner.items.Clear();
            context->partner.gold = 0;
            context->flags &= ~TRADE_FLAG_ACCEPTED;
            UiMsgBroadcast<UI_MSG_TRADE_PARTNER_CHANGED>();
            break;
        case 8:
            context->partner.items.Clear();
            context->partner.gold = 0;
            UiMsgBroadcast<UI_MSG_TRADE_PARTNER_CHANGED>();
            break;
        case 9: EndSession(UI_MSG_TRADE_COMPLETED); break;
        default: break;
    }
    return 1;
}

MsgModuleSink s_previous;

}  // namespace

// Keeps the sink that was installed before, for TradeCliMsgUnregister to put back. The two calls
// must pair up: registering twice in a row would save Sink as its own predecessor.
void TradeCliMsgRegister() { s_previous = MsgCatalogSetSink(MSG_MODULE_TRADE, Sink); }

void TradeCliMsgUnregister() {
    MsgCatalogSetSink(MSG_MODULE_TRADE, s_previous);
    s_previous = nullptr;
}
