// The merchant's sell page: any carried or worn item sold at its base
// value, the whole stack offered by default; worn, customised and flagged
// items ask first.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

namespace vendor {

// Either bit alone is enough for VnSellAsks to ask: it tests the item's flags against the combined
// mask 0x20010.
constexpr uint32_t SELL_ASK_FLAGS = 0x10 | 0x20000;
constexpr uint32_t SELL_QUANTITY_TEXT_STYLE = 0x20000, SELL_QUANTITY_FORMAT = 16;
constexpr uint32_t TEXT_SELL_QUANTITY = 1044;

// ---- the sell entry ----

class VnSellItem : public VnItem {
protected:
    // m_detail separates the two uses of this class: the detail view gets an editable quantity, a
    // list entry a plain text. Refresh looks the children up by the same codes, so a child that
    // could not be created is skipped there.
    void BuildChildren() override {
        FrameCreate(frameId, 0, VN_ITEM_CHILD_GOLD, GmGoldProc, 0, L"Gold");
        if (m_detail) {
            FrameCreate(frameId, 0, VN_SELL_ITEM_CHILD_QUANTITY, VnQuantityProc, 0, L"QuantityEdit");
        } else if (const FrameId text = FrameCreate(frameId, SELL_QUANTITY_TEXT_STYLE, VN_SELL_ITEM_CHILD_QUANTITY_TEXT,
                                                    CtlTextProc, 0, L"TxtQuantity")) {
            CtlTextSetFormat(text, SELL_QUANTITY_FORMAT);
        }
    }
    const wchar_t* Form() const override { return m_detail ? L"VnSell-Item-Detail" : L"VnSell-Item"; }
    // The page's Sell() reads the chosen amount through this message, so the editor stays the one
    // place that holds it.
    int32_t OnItemMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        return msgId == VN_ITEM_MSG_QUANTITY ? ReplyQuantity(VN_SELL_ITEM_CHILD_QUANTITY, reply, answered) : 0;
    }
    // Typing in the editor changes the price alone; the limit and the amount are left as Refresh
    // set them.
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == VN_SELL_ITEM_CHILD_QUANTITY && n->notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            Gold((uint32_t)n->notifyData);
    }
    void Refresh(bool first) override {
        VnItem::Refresh(first);
        if (!m_itemId)
            return;
        // The held count also serves as the priced quantity for list entries, and for a detail
        // view whose editor is missing.
        const uint32_t held = ItemCliGetQuantity(m_itemId);
        uint32_t       quantity = held;
        if (m_detail) {
            if (const FrameId edit = FrameGetChild(frameId, VN_SELL_ITEM_CHILD_QUANTITY)) {
                // The limit goes in before the amount, so that the amount is set against this
                // item's stack and not the previous one's.
                FrameSendMsg(edit, VN_QUANTITY_MSG_SET_MAX, (const void*)(uintptr_t)held, nullptr);
                // Just the first refresh of an item offers the whole stack; later ones keep what
                // the player entered. With 20 held the editor starts at 20; if the player then
                // types 5, a later refresh leaves the amount alone.
                if (first)
                    FrameSendMsg(edit, VN_QUANTITY_MSG_SET, (const void*)(uintptr_t)held, nullptr);
                // Reads back what the editor settled on, so that the price below matches the
                // number on screen.
                FrameSendMsg(edit, VN_QUANTITY_MSG_GET, nullptr, &quantity);
                // A single item leaves nothing to choose, so the editor is hidden, but it still
                // answers with the quantity.
                FrameShow(edit, held > 1);
            }
        } else if (const FrameId text = FrameGetChild(frameId, VN_SELL_ITEM_CHILD_QUANTITY_TEXT)) {
            FrameShow(text, held > 1);
            if (held > 1)
                CtlTextSetCodedText(text, TextEncodeParams(TEXT_SELL_QUANTITY, TEXT_PARAM_NUM1, held, 0));
        }
        Gold(quantity);
    }

private:
    // Shows unit value times quantity, for example 30 gold by 5 items as 150. The total is sent by
    // address from the stack, so the gold control can use the pointer only during the call.
    void Gold(uint32_t quantity) {
        const uint32_t total = VnPriceTotal(VnSellUnitValue(m_itemId), quantity);
        if (const FrameId gold = FrameGetChild(frameId, VN_ITEM_CHILD_GOLD))
            FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &total, nullptr);
    }
};

// ---- the sell page ----

constexpr uint32_t TEXT_SELL_HELP = 1046, TEXT_SELL = 1045, TEXT_SELL_QUESTION = 36303;
constexpr uint32_t TEXT_ACCEPT = 25, TEXT_CANCEL = 26;
constexpr uint32_t SELL_HELP_STYLE = 0x40000, SELL_DETAIL_STYLE = 0x1001, SELL_BUTTON_STYLE = 0x20002,
                   SELL_EXIT_STYLE = 0x20000;
constexpr uint32_t SELL_CONFIRM_STYLE = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO | DLG_MSG_STYLE_ICON_QUESTION;
constexpr uint32_t SELL_NAME_FLAGS = 255;

// The pane reports a selection, Select loads it into the detail entry, and the sell button leads
// to Sell, directly or through the question box that Ask opens. m_selectedItemId ties these steps
// together, while the quantity stays with the detail entry until Sell fetches it.
class VnSell : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        // A page opened for another kind of transaction stops here, before any child exists.
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_SELL, "service.service == CHAR_TRANSACTION_SELL"))
            return;
        const FrameId id = frameId;
        PageInit(CHAR_TRANSACTION_SELL, VN_SELL_CHILD_MESSAGE);
        FrameCreate(id, SELL_HELP_STYLE, VN_SELL_CHILD_HELP, CtlTextProc, (uintptr_t)TextEncode(TEXT_SELL_HELP),
                    L"TxtHelp");
        // The detail entry stays hidden and the sell button disabled until Select gets an item.
        if (const FrameId detail = FrameCreate(id, SELL_DETAIL_STYLE, VN_SELL_CHILD_DETAIL, VnSellItemProc, 0,
                                               L"ItemDetail"))
            FrameShow(detail, false);
        if (const FrameId sell = FrameCreate(id, SELL_BUTTON_STYLE, VN_SELL_CHILD_SELL, UiCtlBtnProc, 0, L"BtnSell")) {
            CtlBtnSetCodedText(sell, TextEncode(TEXT_SELL));
            FrameEnable(sell, false);
        }
        if (const FrameId exit = FrameCreate(id, SELL_EXIT_STYLE, VN_SELL_CHILD_EXIT, UiCtlBtnProc, 0, L"BtnExit"))
            CtlBtnSetCodedText(exit, TextEncode(VN_TEXT_EXIT));
        // Handing over VnSellItemProc makes the pane's entries VnSellItem objects, so they show a
        // sell price. The record is a local, so its address is good only while the pane is being
        // created.
        const VnPlayerInventoryCreate pane = {0, nullptr, 0, VnSellItemProc};
        FrameCreate(id, 0, VN_SELL_CHILD_PANE, VnPlayerInventoryProc, (uintptr_t)&pane, L"PlayerInventory");
        // Creating children runs their handlers, so the page is checked again before its form is
        // applied.
        if (FrameIsValid(id))
            FrameApplyForm(id, L"VnSell");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_SELL_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_SELL_CHILD_SELL:
            if (n->notifyId != CTL_BTN_NOTIFY_CLICKED || !ALWAYS_TEXT(m_selectedItemId, "m_selectedItemId"))
                break;
            // The question depends on the item's state at the moment of the click, not at the time
            // it was selected.
            if (VnSellAsks(m_selectedItemId))
                Ask();
            else
                Sell();
            break;
        case VN_SELL_CHILD_CONFIRM:
            // The sale is issued before the box goes away. Yes and No both close it; other
            // notifications leave it open.
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES)
                Sell();
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES || n->notifyId == DLG_MSG_NOTIFY_BTN_NO)
                if (const FrameId box = Child(VN_SELL_CHILD_CONFIRM))
                    FrameDestroy(box);
            break;
        case VN_SELL_CHILD_PANE:
            // The two pane notifications carry their data differently: a selection passes a
            // pointer to the item id, with null for none, while a double click passes the id
            // itself.
            if (n->notifyId == VN_PANE_NOTIFY_SELECTED)
                Select(n->notifyData ? *(const uint32_t*)n->notifyData : 0);
            else if (n->notifyId == VN_PANE_NOTIFY_DOUBLE_CLICKED && (uint32_t)n->notifyData == m_selectedItemId)
                if (const FrameId sell = Child(VN_SELL_CHILD_SELL))
                    FrameSendMsg(sell, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            break;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void Select(uint32_t item) {
        // An open question belongs to the old item. Closing it first keeps a later Yes from
        // selling the newly selected one.
        if (const FrameId box = Child(VN_SELL_CHILD_CONFIRM))
            FrameDestroy(box);
        m_selectedItemId = item;
        const FrameId detail = Child(VN_SELL_CHILD_DETAIL);
        // An item with no value cannot be sold, so the button stays disabled for it just as for an
        // empty selection.
        FrameEnable(Child(VN_SELL_CHILD_SELL), item && VnSellUnitValue(item) != 0);
        if (!detail)
            return;
        if (item) {
            FrameShow(detail, true);
            FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
        } else {
            // The entry drops its item before it is hidden, so that it does not hold on to an id
            // that is no longer selected.
            FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, false);
        }
    }
    void Ask() {
        // The box is found by its child code, so an earlier one has to go before another is
        // created under that code.
        if (const FrameId old = Child(VN_SELL_CHILD_CONFIRM))
            FrameDestroy(old);
        const FrameId box = UiDlgMsgCreate(frameId, SELL_CONFIRM_STYLE, VN_SELL_CHILD_CONFIRM);
        if (!box)
            return;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT,
                     TextEncodeParams(TEXT_SELL_QUESTION, TEXT_PARAM_CODED1,
                                      ItemCliGetName(m_selectedItemId, SELL_NAME_FLAGS, 0), 0),
                     nullptr);
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_YES, TextEncode(TEXT_ACCEPT));
        DlgMsgSetButtonText(box, DLG_MSG_CHILD_BTN_NO, TextEncode(TEXT_CANCEL));
    }
    // Everything is checked again here because the stack may have changed since the item was
    // selected or the question was opened. A refusal is logged and the selection stays as it is.
    void Sell() {
        const uint32_t item = m_selectedItemId;
        // Starts at zero, so a missing detail entry or an unanswered message ends in the refusal
        // below.
        uint32_t       quantity = 0;
        if (const FrameId detail = Child(VN_SELL_CHILD_DETAIL))
            FrameSendMsg(detail, VN_ITEM_MSG_QUANTITY, nullptr, &quantity);
        const uint32_t unit = VnSellUnitValue(item);
        const uint32_t total = VnPriceTotal(unit, quantity);
        // Quantities travel as bytes; a sale past 32 bits of gold is never asked.
        if (!item || !unit || !quantity || quantity > VN_BUY_MAX_QUANTITY || quantity > ItemCliGetQuantity(item) ||
            total == 0xFFFFFFFFu) {
            LogMsg(LOG_WARNING, "Vendor: selling %u of item %u at %u refused", quantity, item, total);
            return;
        }
        // The item and quantity are passed by address as arrays of one element, which is what the
        // count of 1 refers to.
        Issued(CharCliTransactItems(CHAR_TRANSACTION_SELL, 0, 1, &item, &quantity, total, 0, nullptr, nullptr));
    }

    // Zero means nothing is selected. Select is the one place that changes it.
    uint32_t m_selectedItemId = 0;
};

}  // namespace vendor

using namespace vendor;

// Unknown items give 0, the same as worthless ones, and both Select and Sell treat 0 as not
// sellable.
uint32_t VnSellUnitValue(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    return data ? data->value : 0;
}

// Any one of three grounds is enough: customised, worn, or flagged. An equip slot equal to
// ITEM_EQUIP_SLOTS means the item is in no slot. Without item data the flag test is left out, but
// the other two still count.
bool VnSellAsks(uint32_t item) {
    const ItemData* data = ItemCliGetData(item);
    // The item client keeps no mark byte, so marks never ask.
    return ItemCliIsCustomized(item) || ItemCliGetEquipSlot(item) != ITEM_EQUIP_SLOTS ||
           (data && (data->flags & SELL_ASK_FLAGS));
}

// Serves both the page's detail entry and the entries inside the inventory pane.
int32_t VnSellItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnSellItem>(hdr, payload, reply);
}

int32_t VnSellProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnSell>(hdr, payload, reply);
}
