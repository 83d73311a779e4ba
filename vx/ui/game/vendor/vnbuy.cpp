// The vendor item entry and the merchant's buy page: a fixed list of items
// at the merchant's price, bought with the gold carried.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/game/controls/gmctlitemimage.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/game/gmtipitem.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace vendor {

// Prices a merchant's items and turns the selected one into a purchase. An entry asks its parent
// for the price factor by notification, and the detail entry also holds the quantity and reports
// whether the gold suffices, which switches the Buy button. Selecting a list entry hands its item
// to the detail; Buy then reads item and quantity from there and works out the total afresh. A
// price that does not fit saturates at 0xFFFFFFFF, and Buy refuses that value.
constexpr uint32_t ITEM_FLAG_STACKABLE = 0x80000;
constexpr uint32_t STACK_CAP = 250, SINGLE_CAP = 10;

// ---- the buy entry ----

class VnBuyItem : public VnItem {
protected:
    // Both forms show a price, but only the detail has a quantity box and follows changes of gold,
    // since only it has to say whether the purchase can be paid.
    void BuildChildren() override {
        FrameCreate(frameId, GM_GOLD_STYLE_AFFORD, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, L"Gold");
        if (m_detail) {
            FrameCreate(frameId, 1, VN_BUY_ITEM_CHILD_QUANTITY, VnQuantityProc, 0, L"QuantityEdit");
            UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(frameId);
        }
    }
    const wchar_t* Form() const override { return m_detail ? L"VnBuy-Item-Detail" : L"VnBuy-Item"; }
    int32_t OnItemMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        return msgId == VN_ITEM_MSG_QUANTITY ? ReplyQuantity(VN_BUY_ITEM_CHILD_QUANTITY, reply, answered) : 0;
    }
    void OnOtherUiMsg(uint32_t msgId, const void* payload) override {
        // Passing false keeps the quantity already entered and lets Update report only a real
        // change of affordability. Without an item there is nothing to price.
        if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload) && m_detail && m_itemId)
            Price(false);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == VN_BUY_ITEM_CHILD_QUANTITY && n->notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            Update(false, (uint32_t)n->notifyData);
    }
    void Refresh(bool first) override {
        // The base class refreshes first, then the price is worked out for the item it holds; an
        // entry without an item skips the price.
        VnItem::Refresh(first);
        if (m_itemId)
            Price(first);
    }

private:
    // The parent writes the factor through the pointer during the notification, so it has to be
    // handled before FrameNotify returns. If nobody answers, the factor stays 1; an item without
    // data is valued at 0.
    uint32_t Unit() {
        float factor = 1.0f;
        FrameNotify(frameId, VN_ITEM_NOTIFY_PRICE_FACTOR, (uintptr_t)&factor, 0);
        const ItemData* data = ItemCliGetData(m_itemId);
        return VnBuyUnitPrice(factor, data ? data->value : 0);
    }
    void Price(bool first) {
        uint32_t quantity = 1;
        if (m_detail) {
            const ItemData* data = ItemCliGetData(m_itemId);
            const bool      stackable = data && (data->flags & ITEM_FLAG_STACKABLE);
            // The limit follows the gold carried. It is sent to the box before the quantity is
            // read back, and the box is hidden when only one piece can be chosen.
            const uint32_t  max = VnBuyMaxQuantity(ItemCliGetGold(), Unit(), stackable);
            if (const FrameId edit = FrameGetChild(frameId, VN_BUY_ITEM_CHILD_QUANTITY)) {
                FrameSendMsg(edit, VN_QUANTITY_MSG_SET_MAX, (const void*)(uintptr_t)max, nullptr);
                FrameShow(edit, max > 1);
                // A new item starts at quantity 1, matching the local default; a refresh of the
                // same item reads the box instead.
                if (first)
                    FrameSendMsg(edit, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)1, nullptr);
                else
                    FrameSendMsg(edit, VN_QUANTITY_MSG_GET, nullptr, &quantity);
            }
        }
        Update(first, quantity);
    }
    void Update(bool first, uint32_t quantity) {
        const uint32_t total = VnPriceTotal(Unit(), quantity);
        if (m_detail) {
            const bool affordable = ItemCliGetGold() >= total;
            // The first update for an item always reports, because the page disables Buy on
            // deselecting and m_affordable may still describe the previous item. After that only a
            // change is sent.
            if (first || affordable != m_affordable) {
                m_affordable = affordable;
                FrameNotify(frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable ? 1 : 0, 0);
            }
        }
        if (const FrameId gold = FrameGetChild(frameId, VN_ITEM_CHILD_GOLD))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &total, nullptr);
    }

    bool m_affordable = false;
};

// ---- the buy page ----

constexpr uint32_t TEXT_HELP = 965, TEXT_GOLD = 1043, TEXT_BUY = 964;
constexpr uint32_t HELP_STYLE = 0x40000, GOLD_INV_STYLE = 0xC000, GOLD_LABEL_STYLE = 0x28000;
constexpr uint32_t LIST_STYLE = 0x20000, LIST_PAGE_STYLE = 0x18000, DETAIL_STYLE = 0x1001;
constexpr uint32_t BUY_STYLE = 0x20002, EXIT_STYLE = 0x20000;
constexpr uint32_t LIST_ENTRY_STYLE = VN_ITEM_STYLE_FORM;

class VnBuy : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_BUY, "service.service == CHAR_TRANSACTION_BUY"))
            return;
        const UiMsgAccumScaled* service = (const UiMsgAccumScaled*)header;
        // Has to be set before the entries are created, since they may ask for the factor while
        // being built.
        m_priceFactor = service->factor;
        const FrameId id = frameId;
        PageInit(CHAR_TRANSACTION_BUY, VN_BUY_CHILD_MESSAGE);
        FrameCreate(id, HELP_STYLE, VN_BUY_CHILD_HELP, CtlTextProc, (uintptr_t)TextEncode(TEXT_HELP), L"TxtHelp");
        FrameCreate(id, GOLD_INV_STYLE, VN_BUY_CHILD_GOLD_INV, GmGoldProc, 0, L"GoldInv");
        if (const FrameId label = FrameCreate(id, GOLD_LABEL_STYLE, VN_BUY_CHILD_GOLD_LABEL, CtlTextProc,
                                              (uintptr_t)TextEncode(TEXT_GOLD), L"TxtGold"))
            CtlTextSetColor(label, GM_GOLD_COLOR);
        const CtlViewPageRecord page = {LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        FrameCreate(id, LIST_STYLE, VN_BUY_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, L"ListItems");
        if (const FrameId detail = FrameCreate(id, DETAIL_STYLE, VN_BUY_CHILD_DETAIL, VnBuyItemProc, 0, L"Detail"))
            FrameShow(detail, false);
        if (const FrameId buy = FrameCreate(id, BUY_STYLE, VN_BUY_CHILD_BUY, UiCtlBtnProc, 0, L"BtnBuy")) {
            CtlBtnSetCodedText(buy, TextEncode(TEXT_BUY));
            // Buy stays disabled until the detail reports that its item can be paid for.
            FrameEnable(buy, false);
        }
        if (const FrameId exit = FrameCreate(id, EXIT_STYLE, VN_BUY_CHILD_EXIT, UiCtlBtnProc, 0, L"BtnExit"))
            CtlBtnSetCodedText(exit, TextEncode(VN_TEXT_EXIT));
        if (!FrameIsValid(id))
            return;
        if (const FrameId list = List()) {
            const uint32_t count = service->list ? service->count : 0;
            for (uint32_t i = 0; i < count && FrameIsValid(id); ++i) {
                // The entry receives the address of this loop local, so it has to take the id
                // while it is being created.
                const uint32_t item = service->list[i];
                CtlFrameListAddItem(list, LIST_ENTRY_STYLE, (int32_t)i, VnBuyItemProc, (uintptr_t)&item);
            }
        }
        FrameApplyForm(id, L"VnBuy");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_BUY_CHILD_BUY:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Buy();
            break;
        case VN_BUY_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_BUY_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                if (const FrameId detail = Child(VN_BUY_CHILD_DETAIL)) {
                    // The detail forgets its item before it is hidden, so a later change of gold
                    // finds no item to price and cannot enable Buy again.
                    FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
                    FrameShow(detail, false);
                }
                FrameEnable(Child(VN_BUY_CHILD_BUY), false);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                Select((int32_t)n->notifyData);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData) {
                // A list entry's notification arrives wrapped in this record, so a price request
                // has its float pointer one level deeper than one from the detail, which comes in
                // directly.
                const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
                if (item->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED) {
                    if (const FrameId buy = Child(VN_BUY_CHILD_BUY))
                        FrameSendMsg(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
                } else if (item->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && item->notifyData) {
                    *(float*)item->notifyData = m_priceFactor;
                }
            } else if (n->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && n->notifyData) {
                *(float*)n->notifyData = m_priceFactor;
            }
            break;
        case VN_BUY_CHILD_DETAIL:
            if (n->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && n->notifyData)
                *(float*)n->notifyData = m_priceFactor;
            else if (n->notifyId == VN_ITEM_NOTIFY_AFFORDABLE)
                FrameEnable(Child(VN_BUY_CHILD_BUY), n->notifyData != 0);
            break;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId List() const { return VnViewPage(frameId, VN_BUY_CHILD_LIST); }
    void Select(int32_t code) {
        const FrameId entry = CtlFrameListGetItemFrameId(List(), code);
        const FrameId detail = Child(VN_BUY_CHILD_DETAIL);
        if (!entry || !detail)
            return;
        // The entry replies with its item, which is passed on to the detail. The detail is shown
        // only after it has been given the item.
        uint32_t item = 0;
        FrameSendMsg(entry, VN_ITEM_MSG_GET_INFO, nullptr, &item);
        FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
        FrameShow(detail, true);
    }
    void Buy() {
        const FrameId detail = Child(VN_BUY_CHILD_DETAIL);
        uint32_t      item = 0, quantity = 0;
        if (detail) {
            FrameSendMsg(detail, VN_ITEM_MSG_GET_ID, nullptr, &item);
            FrameSendMsg(detail, VN_ITEM_MSG_QUANTITY, nullptr, &quantity);
        }
        if (!ALWAYS_TEXT(item, "itemId"))
            return;
        const ItemData* data = ItemCliGetData(item);
        // Uses the same formula as the entry's Unit(). A unit price of 0xFFFFFFFF stays at that
        // value for any quantity from 1 up, so the single test below catches both an unusable unit
        // price and a total that is too large.
        const uint32_t  total = VnPriceTotal(VnBuyUnitPrice(m_priceFactor, data ? data->value : 0), quantity);
        // Quantities travel as bytes; a price past 32 bits is never asked.
        if (!quantity || quantity > VN_BUY_MAX_QUANTITY || total == 0xFFFFFFFFu) {
            LogMsg(LOG_WARNING, "Vendor: buying %u of item %u at %u refused", quantity, item, total);
            return;
        }
        // The total goes out as the gold paid, with no items given and one kind of item received.
        // The call's outcome is handed to Issued.
        Issued(CharCliTransactItems(CHAR_TRANSACTION_BUY, total, 0, nullptr, nullptr, 0, 1, &item, &quantity));
    }

    float m_priceFactor = 1.0f;
};

}  // namespace vendor

using namespace vendor;

// The price is twice the item's value times the factor: value 25 gives 50 at factor 1 and 75 at
// factor 1.5. Infinite, NaN, negative and too large results become 0xFFFFFFFF before the
// conversion, which could not represent them.
uint32_t VnBuyUnitPrice(float factor, uint32_t value) {
    const float unit = 2.0f * factor * (float)value;
    // 4294967040 is the largest float below 2^32.
    if (!isfinite(unit) || unit < 0 || unit >= 4294967040.0f)
        return 0xFFFFFFFFu;
    return MathRoundToUnsigned(unit);
}

uint32_t VnBuyMaxQuantity(uint32_t gold, uint32_t unit, bool stackable) {
    // With 100 gold and a unit price of 30 the limit is 3. A free item is limited only by the cap,
    // and this test also avoids a division by zero. Too little gold still gives 1, so the price of
    // one piece can be shown while Update reports it as unaffordable.
    uint32_t max = unit ? gold / unit : 0xFFFFFFFFu;
    if (!max)
        max = 1;
    // With 1000 gold at a price of 3 the gold allows 333, which becomes 250 for a stackable item
    // and 10 for any other.
    const uint32_t cap = stackable ? STACK_CAP : SINGLE_CAP;
    return max > cap ? cap : max;
}

uint32_t VnPriceTotal(uint32_t unit, uint32_t quantity) {
    // Multiplied in 64 bits because 32 would wrap: 20,000,000 times 250 is 5,000,000,000, which
    // would come out as 705,032,704 and look affordable. It is held at 0xFFFFFFFF instead.
    const uint64_t total = (uint64_t)unit * quantity;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}

int32_t VnItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnItem>(hdr, payload, reply);
}

int32_t VnBuyItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnBuyItem>(hdr, payload, reply);
}

int32_t VnBuyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnBuy>(hdr, payload, reply);
}
