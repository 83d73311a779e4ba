// The checkout page: the cart, the card and address panels and the order's
// subtotal as the server prices it.  It keeps four readiness bits, asks for
// a new subtotal whenever the cart may have changed, and fills the store's
// order from the cart and its two panels; the store window sends it.
#include "vx/ui/store/storecheckout.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/store/storenav.h"
#include "vx/ui/store/storeorder.h"
#include "vx/ui/store/storerecord.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsgstore.h"

#include <math.h>

#include <utility>

namespace {

constexpr uint32_t STYLE_PAGE_CHILD = 0x300, STYLE_CART_LIST = 0x300 | STORE_CART_LIST_STYLE_COMPACT;
constexpr TextId   TEXT_EXPLAIN = 37711;
constexpr uint32_t KIND_QUOTE = 60;
constexpr uint32_t STATUS_OK = 0, STATUS_BUSY = 34;
constexpr uint32_t TIMER_QUOTE = 0, TIMER_IDLE = 1;
// The idle clock is ten minutes. A cart update, a notice from the card or address panel and a
// filled order each start it afresh; creating the page does not.
constexpr float    QUOTE_RETRY_SECONDS = 1.0f, IDLE_SECONDS = 600.0f;

// Margin placements of the layout.
constexpr uint32_t PLACE_CARD = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT;
// The card and the address share one band at the bottom. The card is placed first and consumes
// nothing, then the address takes the band's height off the margins, so the order of the two calls
// in OnLayout matters.
constexpr uint32_t PLACE_ADDRESS = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_V;
constexpr uint32_t PLACE_TEXT = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V;
constexpr uint32_t PLACE_TOTALS = FRAME_MARGINS_BOTTOM | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CONSUME_H;
constexpr uint32_t PLACE_CART = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Works from two pieces of state. m_ready collects what the panels, the cart and the server have
// each confirmed, and SetReady reports its changes to the parent. The three counters match replies
// to requests by their place in the sequence. A cart update leads through the quote timer to
// AskQuote, and the reply comes back through OnEvent to OnQuote, which sets the subtotal bit and
// hands the figures to the panels.
class CheckoutPage : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId card = FrameCreate(id, STYLE_PAGE_CHILD, STORE_CHECKOUT_CHILD_CARD, StoreCheckoutCardProc, 0,
                                             nullptr))
            FrameAddClass(card, StorePagePanelProc, 0);
        FrameCreate(id, STYLE_CART_LIST, STORE_CHECKOUT_CHILD_CART, StoreCartListProc, 0, nullptr);
        const std::pair<int32_t, FrameProc> panels[] = {{STORE_CHECKOUT_CHILD_TOTALS, StoreOrderTotalsProc},
                                                        {STORE_CHECKOUT_CHILD_ADDRESS, StoreCheckoutAddressProc}};
        for (const auto& [code, proc] : panels)
            if (const FrameId panel = FrameCreate(id, STYLE_PAGE_CHILD, code, proc, 0, nullptr))
                FrameAddClass(panel, StorePagePanelProc, 0);
        FrameCreate(id, STYLE_PAGE_CHILD, STORE_CHECKOUT_CHILD_TEXT, CtlTextProc, (uintptr_t)TextEncode(TEXT_EXPLAIN),
                    nullptr);
        FrameMsgSubscribe(id, FRAME_MSG_APP_EVENT);
        UiMsgSubscribe<UI_MSG_STORE_PURCHASE_DONE>(id);
        SetReady(m_ready & ~STORE_CHECKOUT_READY_SUBTOTAL);
        // The first request goes through the timer as well, so it passes the same enabled check in
        // OnTimer as later ones.
        Restart(TIMER_QUOTE, 0);
    }

    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        switch (msgId) {
        case STORE_PAGE_MSG_FILL:
            *answered = true;
            if (reply)
                FillOrder((StoreOrder*)reply);
            else
                LogMsg(LOG_FAILURE, "Store: an order asked for without its record");
            return 1;
        case STORE_PAGE_MSG_UPDATE:
            *answered = true;
            // Replies to what was asked before stand for the cart as it was.
            m_countFrom = m_asked;
            // The old subtotal no longer covers the cart, so its bit goes at once and the order
            // stays shut until a new one arrives.
            SetReady(m_ready & ~STORE_CHECKOUT_READY_SUBTOTAL);
            // Restarting the wait gathers a run of changes into one request: updates at 0.0 and
            // 0.4 seconds lead to a single quote at about 1.4.
            Restart(TIMER_QUOTE, QUOTE_RETRY_SECONDS);
            Restart(TIMER_IDLE, IDLE_SECONDS);
            return 1;
        default: return 0;
        }
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgStorePurchase* done = UiMsgPayload<UI_MSG_STORE_PURCHASE_DONE>(msgId, payload)) {
            // FillOrder disabled the cart for the purchase. It is enabled after a failure too, so
            // that it can be changed and ordered again.
            FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), 1);
            // After a success the card must be completed again and the quantities judged again by
            // AskQuote; the address and subtotal bits stay. A failure leaves all the bits alone.
            if (done->success) {
                FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_RESET, nullptr, nullptr);
                if (FrameIsValid(frameId))
                    SetReady(m_ready & ~(STORE_CHECKOUT_READY_CARD | STORE_CHECKOUT_READY_QUANTITIES));
            }
        }
        return 0;
    }

    void OnEvent(const FrameMsgAppEvent* event) override {
        if (event && event->code == GC_STORE_CODE_QUOTE)
            OnQuote(event);
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case STORE_CHECKOUT_CHILD_CARD:
        case STORE_CHECKOUT_CHILD_ADDRESS: {
            if (n->notifyId != STORE_PANEL_NOTIFY_COMPLETE)
                break;
            // A panel reports both ways: non-zero notifyData sets its bit and zero clears it, so a
            // panel that becomes incomplete again shuts the order.
            const uint32_t bit =
                n->controlId == STORE_CHECKOUT_CHILD_CARD ? STORE_CHECKOUT_READY_CARD : STORE_CHECKOUT_READY_ADDRESS;
            SetReady(n->notifyData ? (m_ready | bit) : (m_ready & ~bit));
            Restart(TIMER_IDLE, IDLE_SECONDS);
            break;
        }
        case STORE_CHECKOUT_CHILD_ERROR:
            if (n->notifyId == UI_BOX_NOTIFY_YES)
                AskQuote();
            break;
        default: break;
        }
    }

    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer)
            return;
        if (timer->code == TIMER_QUOTE) {
            // The page is disabled once the store has left the checkout:
            // a busy server is asked again only while it is shown.
            if (FrameIsEnabled(frameId))
                AskQuote();
        } else if (timer->code == TIMER_IDLE) {
            FrameNotify(frameId, STORE_CHECKOUT_NOTIFY_IDLE, 0, 0);
        }
    }

    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float h = FrameGetLineHeight(frameId);
        // Two panels with one line height between them: a width of 820 and a line of 20 give 400
        // each. The floor at 0 keeps a very narrow page from giving a negative width.
        const float half = fmaxf((layout->width - h) / 2, 0);
        const FrameId card = Child(STORE_CHECKOUT_CHILD_CARD), address = Child(STORE_CHECKOUT_CHILD_ADDRESS);
        // Both panels get the taller one's height, so their tops line up; an absent panel counts
        // as 0.
        const float panelHeight = fmaxf(card ? FrameMeasure(card, {half, 0}).y : 0,
                                        address ? FrameMeasure(address, {half, 0}).y : 0);
        FrameRectF m = {0, 0, layout->width, layout->height};
        FrameMarginsParams panel = {};
        panel.inputMask = FrameMarginsParams::INPUT_WIDTH | FrameMarginsParams::INPUT_HEIGHT;
        panel.width = half, panel.height = panelHeight;
        if (card) {
            FrameMarginsParams p = panel;
            FrameMarginsPlace(card, PLACE_CARD, &m, &p);
        }
        if (address) {
            FrameMarginsParams p = panel;
            FrameMarginsPlace(address, PLACE_ADDRESS, &m, &p);
        }
        // From here the remaining space is used up from the bottom: the text, then the totals at
        // the right, then the cart in what is left. Moving a call changes the room the later ones
        // get.
        FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId text = Child(STORE_CHECKOUT_CHILD_TEXT))
            FrameMarginsPlace(text, PLACE_TEXT, &m, nullptr);
        FrameMarginsInset(h, FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId totals = Child(STORE_CHECKOUT_CHILD_TOTALS))
            FrameMarginsPlace(totals, PLACE_TOTALS, &m, nullptr);
        FrameMarginsInset(h, FRAME_MARGINS_RIGHT, &m);
        if (const FrameId cart = Child(STORE_CHECKOUT_CHILD_CART))
            FrameMarginsPlace(cart, PLACE_CART, &m, nullptr);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    void Restart(uint32_t code, float seconds) {
        // Killing the timer first replaces a pending one with the same code, so the wait counts
        // from this call.
        FrameKillTimer(frameId, code);
        FrameSetTimer(frameId, code, seconds);
    }

    // The store enables its purchase at 15 and shuts it at anything else.
    void SetReady(uint32_t ready) {
        // An unchanged set is not reported. A change from one incomplete set to another is, so the
        // parent may hear 0 several times in a row.
        if (ready == m_ready)
            return;
        m_ready = ready;
        FrameNotify(frameId, STORE_PANEL_NOTIFY_COMPLETE, ready == STORE_CHECKOUT_READY_ALL ? 1 : 0, 0);
    }

    // Entries at count 0 are left out (and keep the order shut); an empty
    // request is never sent: the totals show zeros.
    void AskQuote() {
        const StoreShopCart* cart = StoreGetCart();
        uint32_t ids[STORE_ORDER_ITEMS], counts[STORE_ORDER_ITEMS];
        uint32_t listed = 0;
        bool     zero = false;
        const unsigned entries = cart ? cart->ItemCount() : 0;
        for (unsigned i = 0; i < entries; ++i) {
            const StoreCartItem& item = cart->Item(i);
            if (item.count == 0) {
                zero = true;
                continue;
            }
            // An entry beyond the request's room, or without a row to take a product id from, is
            // left out. The others are still priced, but marking it like a zero count clears the
            // quantities bit.
            if (listed == STORE_ORDER_ITEMS || !item.row) {
                LogMsg(LOG_FAILURE, "Store: cart entry %u cannot be priced", i);
                zero = true;  // never ordered unpriced
                continue;
            }
            // The index is listed and not i, so skipped entries leave no holes: counts of 2, 0 and
            // 1 go out as two entries, 2 and 1.
            ids[listed] = StoreRowGetProductId(item.row->id);
            counts[listed] = item.count;
            ++listed;
        }
        // An empty cart has no zero entry and so sets this bit. No request goes out for it, so no
        // subtotal bit follows.
        SetReady(zero ? (m_ready & ~STORE_CHECKOUT_READY_QUANTITIES) : (m_ready | STORE_CHECKOUT_READY_QUANTITIES));
        if (!FrameIsValid(frameId))
            return;
        if (listed) {
            // Counted before the call, so that a reply handled during it would already find its
            // request outstanding.
            ++m_asked;
            Links().gcStoreQuoteCart(listed, ids, counts);
            return;
        }
        GcStoreOrderRecord none = {};
        none.val3 = cart ? cart->GetCurrency() : 0;
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_ORDER_MSG_SET, &none, nullptr);
    }

    // Replies come in the order asked: only the reply to the latest request
    // made for the current cart counts.
    void OnQuote(const FrameMsgAppEvent* event) {
        if (m_answered == m_asked) {
            LogMsg(LOG_WARNING, "Store: a subtotal nobody asked for is ignored");
            return;
        }
        // Every reply that was asked for takes one place in the sequence, even an unreadable one,
        // so the count moves before the contents are judged.
        const uint32_t index = m_answered++;
        GcStoreQuoteRecord quote = {};
        const bool read = StoreReadQuote(event, &quote);
        // Say one request is out, so m_asked is 1, and the cart changes: m_countFrom becomes 1.
        // That request's reply has index 0; it passes the first test but lies below m_countFrom
        // and is dropped. Had the second request gone out already, m_asked would be 2 and the
        // first test would drop it. The second reply has index 1, and 1 + 1 equals 2, so it
        // counts.
        if (index + 1 != m_asked || index < m_countFrom)
            return;  // a newer request is out, or the cart changed since
        if (read && quote.result == STATUS_BUSY) {
            SetReady(m_ready & ~STORE_CHECKOUT_READY_SUBTOTAL);
            Restart(TIMER_QUOTE, QUOTE_RETRY_SECONDS);
            return;
        }
        // A currency out of range sets no bit and reaches no panel; it goes on to the error box
        // below, like a failed quote.
        if (read && quote.result == STATUS_OK && quote.val3 >= STORE_LIST_CURRENCIES)
            LogMsg(LOG_FAILURE, "Store: a subtotal in currency %u refused", quote.val3);
        else if (read && quote.result == STATUS_OK) {
            SetReady(m_ready | STORE_CHECKOUT_READY_SUBTOTAL);
            // Filled by position, so the values must stay in the order of GcStoreOrderRecord's
            // fields.
            GcStoreOrderRecord totals = {quote.result, quote.val1, quote.val3, quote.zero, quote.val4,
                                         quote.val5, quote.negVal6, quote.val7, quote.val8};
            FrameSendMsg(Child(STORE_CHECKOUT_CHILD_TOTALS), STORE_ORDER_MSG_SET, &totals, nullptr);
            if (FrameIsValid(frameId))
                FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_OPTIONS, &quote, nullptr);
            return;
        }
        // A failure (or an unreadable reply) is offered again by the error
        // dialog while the page is shown; the readiness stays as it was.
        if (!FrameIsEnabled(frameId))
            return;
        // A second failure replaces the box instead of adding another child with the same code.
        if (const FrameId old = Child(STORE_CHECKOUT_CHILD_ERROR))
            FrameDestroy(old);
        UiErrorRecord record = {};
        record.code = read ? quote.result : 0;
        UiErrorBoxCreate(frameId, STORE_CHECKOUT_CHILD_ERROR, KIND_QUOTE, &record);
    }

    // The whole cart in its order; the panels fill their own parts.
    void FillOrder(StoreOrder* order) {
        const StoreShopCart* cart = StoreGetCart();
        const unsigned entries = cart ? cart->ItemCount() : 0;
        // Refused before anything is written: itemCount keeps the caller's value and neither panel
        // is asked.
        if (entries > STORE_ORDER_ITEMS) {
            LogMsg(LOG_FAILURE, "Store: a cart of %u entries cannot be ordered", entries);
            return;
        }
        for (unsigned i = 0; i < entries; ++i) {
            const StoreCartItem& item = cart->Item(i);
            // Unlike AskQuote, this skips nothing: an entry with a zero count, or one without a
            // row as product 0, keeps its place. The quantities bit is what holds such an order
            // back.
            order->productIds[i] = item.row ? StoreRowGetProductId(item.row->id) : 0;
            order->counts[i] = item.count;
        }
        order->itemCount = entries;
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_CARD), STORE_CARD_MSG_FILL, order, nullptr);
        if (!FrameIsValid(frameId))
            return;
        FrameSendMsg(Child(STORE_CHECKOUT_CHILD_ADDRESS), STORE_ADDRESS_MSG_FILL, order, nullptr);
        if (!FrameIsValid(frameId))
            return;
        // The cart is frozen so that it keeps matching the order just filled, until
        // UI_MSG_STORE_PURCHASE_DONE enables it.
        FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), 0);
        Restart(TIMER_IDLE, IDLE_SECONDS);
    }

    uint32_t m_ready = 0;
    uint32_t m_asked = 0;      // subtotals asked for
    uint32_t m_answered = 0;   // replies heard
    uint32_t m_countFrom = 0;  // the first request made for the current cart
};

}  // namespace

// Returns 0 for a refused order, otherwise what the link returns. The order's text buffers are
// changed in place.
int StoreOrderSend(StoreOrder* order) {
    if (!ALWAYS(order))
        return 0;
    if (order->itemCount > STORE_ORDER_ITEMS) {
        LogMsg(LOG_FAILURE, "Store: an order of %u entries refused", order->itemCount);
        return 0;
    }
    StoreOrder& o = *order;
    // The link gets the texts as bare pointers, told apart by their place, so this order must not
    // change.
    wchar_t* const texts[GC_STORE_CARD_TEXTS] = {o.cardholder, o.street,       o.city,         o.stateCode,
                                                 o.countryCode, o.cardNumber,  o.postalCode,   o.expiry,
                                                 o.otherState,  o.otherCountry, o.account1,    o.account2,
                                                 o.account3,    o.securityCode};
    // Taking the array by reference lets sizeof see its full length: 20 characters give index 19.
    // A pointer parameter would lose it.
    auto last = [](auto& text) -> wchar_t& { return text[sizeof(text) / sizeof(text[0]) - 1]; };
    // Each slot needs an entry: a shorter list would end in null pointers, and the loop below
    // writes through all of them.
    wchar_t* const ends[GC_STORE_CARD_TEXTS] = {
        &last(o.cardholder), &last(o.street),     &last(o.city),     &last(o.stateCode),  &last(o.countryCode),
        &last(o.cardNumber), &last(o.postalCode), &last(o.expiry),   &last(o.otherState), &last(o.otherCountry),
        &last(o.account1),   &last(o.account2),   &last(o.account3), &last(o.securityCode)};
    for (wchar_t* end : ends)
        *end = 0;
    const uint32_t values[5] = {0, o.cardType, o.issueNumber, o.startMonth, o.startYear};
    return Links().gcStoreOrderCard(o.itemCount, o.productIds, o.counts, values, texts);
}

int32_t StoreCheckoutPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CheckoutPage, CtlDefDlgProc>(hdr, payload, reply);
}
