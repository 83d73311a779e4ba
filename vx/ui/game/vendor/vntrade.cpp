// The trader's buy and sell pages: the server sets the price at the moment
// of the deal, so the player asks for a quote on one item, then accepts it;
// a held quote is given up whenever the player looks elsewhere.  Goods go
// in units of the trade quantity.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiscreen.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <vector>
#include <wchar.h>

namespace vendor {

// A page starts uninitialized and becomes idle through Reset at the end of OnCreate. RequestQuote
// moves it to requesting, ShowQuote to holding a quote, and Accept to sent; Reset returns it to
// idle from wherever it stands. The message handlers test the state before acting, so an answer
// that comes after a reset is ignored.
enum TradeState : uint32_t {
    STATE_UNINITIALIZED,
    STATE_IDLE,
    STATE_REQUESTING_QUOTE,
    STATE_HAVE_QUOTE,
    STATE_TRANSACTION_SENT,
};

constexpr uint32_t TRADE_COLOR_UNKNOWN = 0xFFA0A0A0, TRADE_COLOR_ENOUGH = 0xFFFFEAB8, TRADE_COLOR_SHORT = 0xFFFC423B;
constexpr uint32_t TRADE_ITEM_FLAG_STACKABLE = 0x80000;
constexpr uint32_t TRADE_TIP_FLAGS = 255;

// ---- the entries ----

// A trader's entry: a price shown once known, else "unknown".
class VnTradeItem : public VnItem {
protected:
    // In the detail form the gold is visible at once and nothing else is added. A list entry hides
    // it and gets a label and the "unknown" text instead, until a price message swaps the two.
    void BuildChildren() override {
        if (const FrameId gold = FrameCreate(frameId, m_detail ? GoldStyle() : 0, VN_ITEM_CHILD_GOLD, GmGoldProc, 0,
                                             L"Gold"))
            FrameShow(gold, m_detail);
        if (m_detail)
            return;
        if (const FrameId label = FrameCreate(frameId, 0x8000, VN_TRADE_ITEM_CHILD_GOLD_LABEL, CtlTextProc,
                                              (uintptr_t)TextEncode(LabelText()), L"TxtGoldLabel"))
            CtlTextSetColor(label, TRADE_COLOR_UNKNOWN);
        FrameCreate(frameId, 0, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN, CtlTextProc, (uintptr_t)TextEncode(UnknownText()),
                    L"TxtGoldUnknown");
    }
    // Offers whatever is not a price to OnTradeMsg. If that declines too, the method returns 0 and
    // leaves answered untouched, so the caller can tell that the message was not taken.
    int32_t OnItemMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == VN_TRADE_ITEM_MSG_SET_PRICE) {
            // The price travels in the payload pointer itself, not behind it. The gold control
            // below wants the address of a value, hence the local copy.
            const uint32_t price = (uint32_t)(uintptr_t)payload;
            const FrameId  gold = FrameGetChild(frameId, VN_ITEM_CHILD_GOLD);
            if (gold)
                FrameSendMsg(gold, GM_GOLD_MSG_SET_VALUE, &price, nullptr);
            if (!m_detail) {
                // Zero stands for "no price known" in a list entry: 0 hides the gold and shows the
                // unknown text, while 250 does the reverse. The detail form skips this, having no
                // unknown text to swap in.
                FrameShow(gold, price != 0);
                FrameShow(FrameGetChild(frameId, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN), price == 0);
            }
        } else if (!OnTradeMsg(msgId, payload)) {
            return 0;
        }
        *answered = true;
        return 1;
    }
    virtual uint32_t GoldStyle() const = 0;
    virtual uint32_t LabelText() const = 0;
    virtual uint32_t UnknownText() const = 0;
    virtual bool     OnTradeMsg(uint32_t, const void*) { return false; }
};

class VnTradeBuyItem : public VnTradeItem {
protected:
    const wchar_t* Form() const override { return m_detail ? L"VnTradeBuy-Item-Detail" : L"VnTradeBuy-Item"; }
    uint32_t       GoldStyle() const override { return 0x20000; }
    uint32_t       LabelText() const override { return 1053; }
    uint32_t       UnknownText() const override { return 1054; }
};

// Adds to the common entry a unit size, a tip that fits it, and a text telling how many whole
// units the player holds.
class VnTradeSellItem : public VnTradeItem {
protected:
    void BuildChildren() override {
        VnTradeItem::BuildChildren();
        // The detail form gets no quantity text, so Refresh finds no such child there and stops
        // before counting.
        if (!m_detail)
            if (const FrameId text = FrameCreate(frameId, 0x20000, VN_TRADE_SELL_ITEM_CHILD_QUANTITY, CtlTextProc, 0,
                                                 L"TxtQuantity"))
                CtlTextSetFormat(text, 16);
    }
    const wchar_t* Form() const override { return m_detail ? L"VnTradeSell-Item-Detail" : L"VnTradeSell-Item"; }
    uint32_t       GoldStyle() const override { return 0; }
    uint32_t       LabelText() const override { return 1062; }
    uint32_t       UnknownText() const override { return 1063; }
    // Takes the unit size, again carried in the payload itself. VnTradeQuantity turns 0 into 1,
    // which Refresh depends on because it divides by the unit.
    bool           OnTradeMsg(uint32_t msgId, const void* payload) override {
        if (msgId != VN_TRADE_ITEM_MSG_SET_UNIT)
            return false;
        m_unitQuantity = VnTradeQuantity((uint32_t)(uintptr_t)payload);
        // With an item already set, the tip and count were made for the old unit and must be
        // redone. Passing false keeps Refresh from choosing the form again. With no item yet there
        // is nothing to show, and the stored unit serves later refreshes.
        if (m_itemId) {
            SetTip();
            Refresh(false);
        }
        return true;
    }
    void SetTip() override {
        const FrameId image = FrameGetChild(frameId, VN_ITEM_CHILD_IMAGE);
        if (!image)
            return;
        // A unit of one gets the plain item tip; a larger unit gets the stack tip, which is given
        // the unit size and not the amount held.
        if (m_unitQuantity < 2)
            GmTipItemAttach(image, 0, GmTipItemCreate{GM_TIP_ITEM_MODE_ITEM, m_itemId, TRADE_TIP_FLAGS});
        else
            GmTipItemStackAttach(image, 0, GmTipItemStackCreate{m_itemId, m_unitQuantity, TRADE_TIP_FLAGS});
    }
    void Refresh(bool first) override {
        VnItem::Refresh(first);
        if (!m_itemId)
            return;
        // The form is chosen once, on the first refresh of a list entry. An item whose data cannot
        // be found counts as not stackable.
        if (first && !m_detail) {
            const ItemData* data = ItemCliGetData(m_itemId);
            if (!(data && (data->flags & TRADE_ITEM_FLAG_STACKABLE)))
                FrameApplyForm(frameId, L"VnTradeSell-Item-NonStackable");
        }
        const FrameId text = FrameGetChild(frameId, VN_TRADE_SELL_ITEM_CHILD_QUANTITY);
        if (!text)
            return;
        // Division rounds down, so a part of a unit is not counted: 27 held in units of 10 gives
        // 2.
        const uint32_t held = ItemCliGetQuantity(m_itemId), units = held / m_unitQuantity;
        // Hidden only when the unit is 1 and at most one is held. With a unit of 10 the text is
        // shown even for 7 held, reading 0 units in the colour for too few.
        const bool     shown = m_unitQuantity > 1 || units > 1;
        FrameShow(text, shown);
        if (shown) {
            CtlTextSetCodedText(text, TextEncodeParams(1044, TEXT_PARAM_NUM1, units, 0));
            CtlTextSetColor(text, held >= m_unitQuantity ? TRADE_COLOR_ENOUGH : TRADE_COLOR_SHORT);
        }
    }

    uint32_t m_unitQuantity = 1;
};

// ---- the profession buttons ----

constexpr uint32_t PROF_IMAGES = 22;
constexpr uint32_t PROF_TEX_OP = 7, PROF_LIST_FLAGS = 26;

// A button that stands for one profession and shows its picture. The live buttons share one image
// list, counted by s_users, so the art is loaded once however many buttons a page has.
class VnProfessionButton : public UiCtlBase {
public:
    VnProfessionButton() {
        // The count is tested before it is raised, so the list is made by the first button alone.
        if (!s_users++)
            s_backgrounds = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, PROF_TEX_OP, PROF_LIST_FLAGS,
                                                        Coord2u{32, 32}, Coord2u{256, 128},
                                                        UiArtName(VN_PROFESSION_BUTTON_ART).c_str(), PROF_IMAGES);
    }
    ~VnProfessionButton() override {
        // The last button to go closes the list. Clearing the pointer lets a later first button
        // start afresh and keeps a closed handle from being used. The second test covers a list
        // that could not be made.
        if (!--s_users && s_backgrounds) {
            HandleClose(s_backgrounds);
            s_backgrounds = nullptr;
        }
    }
    void OnCreate(const FrameMsgCreate*) override {
        // The list must be in place before Draw picks an image from it.
        if (s_backgrounds)
            CtlBtnSetImageList(frameId, s_backgrounds);
        Draw();
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == VN_PROFESSION_MSG_GET) {
            // A caller may pass no reply; the message then still counts as answered.
            if (reply)
                *(uint32_t*)reply = m_profession;
        } else if (msgId == VN_PROFESSION_MSG_SET) {
            const uint32_t profession = (uint32_t)(uintptr_t)payload;
            // Valid numbers are 0 to 11. Anything above is refused before the stored value
            // changes, so the button keeps its former profession, tip and picture.
            if (!ALWAYS_TEXT(profession <= 11, "No valid case for switch variable 'm_profession'"))
                return 0;
            m_profession = profession;
            // Cleared first because a profession without a name sets no new tip, and the old name
            // would otherwise stay on the button.
            FrameClearTip(frameId);
            if (const uint32_t name = ConstCharGetProfessionName(profession))
                UiTipSetText(frameId, 0, TextEncode(name));
            Draw();
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        // The fixed size matches the 32 by 32 cell of the image list.
        if (measure && measure->result)
            *measure->result = {32, 32};
        Answer(0);
    }

private:
    void Draw() { CtlBtnSetImageIndex(frameId, VnProfessionButtonImage(m_profession)); }

    // 11 until the page sets another; VnProfessionButtonImage maps it to its default picture, 20.
    // The buy page uses the same number as its starting value when it asks a button for its
    // profession.
    uint32_t               m_profession = 11;
    static HFrameImageList s_backgrounds;
    static uint32_t        s_users;
};

HFrameImageList VnProfessionButton::s_backgrounds = nullptr;
uint32_t        VnProfessionButton::s_users = 0;

// ---- what the two pages share ----

constexpr uint32_t TRADE_BUTTON_STYLE = 0x20000;

// Holds the quote and its state for both pages. A page supplies ResetControls and its own message
// handlers, and passes its child codes to ShowQuote, since the codes differ between the two.
class VnTradePage : public VnPage {
public:
    // Unlike Reset this leaves the controls and the stored quote alone and does no more than send
    // the cancel.
    void OnDestroy() override {
        // A sent transaction stands; a quote held or asked for is given up.
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
            CharCliTransactCancel(m_kind);
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        if (msgId != VN_MSG_PAGE_CHANGED)
            return 0;
        // A sent transaction is not cancelled by this, but the page goes idle all the same, so the
        // answer that follows finds the wrong state and is ignored.
        Reset();
        *answered = true;
        return 1;
    }

protected:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    Button(int32_t code, const wchar_t* name, uint32_t text) {
        if (const FrameId b = FrameCreate(frameId, TRADE_BUTTON_STYLE, code, UiCtlBtnProc, 0, name))
            CtlBtnSetCodedText(b, TextEncode(text));
    }
    // Gives up a quote held or asked for and goes idle.
    void Reset() {
        // Must run before the state changes below, since the state tells whether there is anything
        // to cancel. From the uninitialized, idle and sent states no cancel goes out.
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE)
            CharCliTransactCancel(m_kind);
        // Also true for the uninitialized state, which is how the first Reset in OnCreate brings
        // the page to idle.
        if (m_state != STATE_IDLE) {
            m_state = STATE_IDLE;
            m_quoteItemId = 0;
            m_quotePrice = 0;
        }
        // Runs even when the page was idle already, because the selection may have changed and the
        // request button depends on it. It comes last since the sell page's version reads the new
        // state.
        ResetControls();
    }
    // Fills the hidden detail entry, shows it, and takes away the request button and the help
    // text, which ResetControls brings back. The caller checks first that the quote is the awaited
    // one, and afterwards decides whether the accept button is enabled.
    void ShowQuote(uint32_t item, uint32_t price, int32_t detailCode, int32_t requestCode, int32_t helpCode) {
        m_quotePrice = price;
        if (const FrameId detail = Child(detailCode)) {
            FrameSendMsg(detail, VN_ITEM_MSG_SET, (const void*)(uintptr_t)item, nullptr);
            FrameSendMsg(detail, VN_ITEM_MSG_SET_COUNT, (const void*)(uintptr_t)m_tradeQuantity, nullptr);
            // Only the sell entry takes this message. The buy entry's OnTradeMsg declines it, so
            // sending it from shared code does no harm there.
            FrameSendMsg(detail, VN_TRADE_ITEM_MSG_SET_UNIT, (const void*)(uintptr_t)m_tradeQuantity, nullptr);
            FrameSendMsg(detail, VN_TRADE_ITEM_MSG_SET_PRICE, (const void*)(uintptr_t)price, nullptr);
            FrameShow(detail, true);
        }
        FrameShow(Child(requestCode), false);
        FrameShow(Child(helpCode), false);
        // From here Accept is allowed, and leaving the page or resetting it will send a cancel.
        m_state = STATE_HAVE_QUOTE;
    }
    virtual void ResetControls() = 0;

    uint32_t m_state = STATE_UNINITIALIZED;
    // Set by RequestQuote once the request has gone out, and zero when idle. Quote answers are
    // matched against it, and it must outlive the sent state because the closing messages use it
    // to find the entry.
    uint32_t m_quoteItemId = 0;
    // The price last quoted, stored by ShowQuote and sent back unchanged by Accept. Reset clears
    // it, so whatever needs it must run before that.
    uint32_t m_quotePrice = 0;
    // Size of one unit, at least 1 because it is set through VnTradeQuantity.
    uint32_t m_tradeQuantity = 1;
    // Picks the help text and the profession buttons on the buy page, and the goods listed on the
    // sell page.
    uint32_t m_traderKind = 0;
};

constexpr uint32_t TRADE_GOLD_INV_STYLE = 0xC000, TRADE_GOLD_LABEL_STYLE = 0x28000;
constexpr uint32_t TRADE_LIST_STYLE = 0x20000, TRADE_LIST_PAGE_STYLE = 0x18000, TRADE_DETAIL_STYLE = 0x1000;
constexpr uint32_t TRADE_LIST_ENTRY_STYLE = VN_ITEM_STYLE_FORM;
constexpr uint32_t TEXT_TRADE_GOLD = 1043;

// The quote's background: the panel skin behind the quote, drawn below.
void TradeQuoteBackground(FrameId page) {
    if (const FrameId back = FrameCreate(page, 0, VN_TRADE_CHILD_QUOTE_BACKGROUND, UiCtlPanelSkinProc, 0,
                                         L"QuoteBackground"))
        FrameSetDepthLayer(back, -1);
}

// ---- the trader's buy page ----

// Professions of the buttons with codes 3 to 13.
constexpr uint32_t s_buttonProfessions[11] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};

// Shows the trader's offer as a list whose item codes are the item ids. An arriving offer fills
// the list, a selection enables the request button, and the quote then enables the buy button if
// the player's gold covers it. Some traders also get profession buttons that hide part of the
// list.
class VnTradeBuy : public VnTradePage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        // The parameter is read first as a bare header, and only the right kind allows reading its
        // words below. On a mismatch the page is left without children and uninitialized.
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_TRADE_BUY,
                         "service.service == CHAR_TRANSACTION_TRADE_BUY"))
            return;
        const UiMsgAccumWords* service = (const UiMsgAccumWords*)header;
        const FrameId          id = frameId;
        PageInit(CHAR_TRANSACTION_TRADE_BUY, VN_TRADE_BUY_CHILD_MESSAGE);
        // The first word is the trader's kind and the second the unit size, where 0 is taken as 1.
        m_traderKind = service->words[0];
        m_tradeQuantity = VnTradeQuantity(service->words[1]);
        UiMsgSubscribe<UI_MSG_ACCUM_LIST_PAIRS>(id);
        UiMsgSubscribe<UI_MSG_TRADE_QUOTE>(id);
        UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(id);
        TradeQuoteBackground(id);
        Button(VN_TRADE_BUY_CHILD_BUY, L"BtnBuy", 964);
        Button(VN_TRADE_BUY_CHILD_EXIT, L"BtnExit", VN_TEXT_EXIT);
        Button(VN_TRADE_BUY_CHILD_REQUEST, L"BtnRequestQuote", 1050);
        FrameCreate(id, TRADE_GOLD_INV_STYLE, VN_TRADE_BUY_CHILD_GOLD_INV, GmGoldProc, 0, L"GoldInv");
        // Made once and kept hidden; ShowQuote fills and shows this same entry for each quote.
        if (const FrameId detail = FrameCreate(id, TRADE_DETAIL_STYLE | VN_ITEM_STYLE_FORM,
                                               VN_TRADE_BUY_CHILD_DETAIL, VnTradeBuyItemProc, 0, L"ItemDetail"))
            FrameShow(detail, false);
        const CtlViewPageRecord page = {TRADE_LIST_PAGE_STYLE, CtlFrameListSelectProc, 0};
        FrameCreate(id, TRADE_LIST_STYLE, VN_TRADE_BUY_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page, L"ListItems");
        if (const FrameId label = FrameCreate(id, TRADE_GOLD_LABEL_STYLE, VN_TRADE_BUY_CHILD_GOLD_LABEL, CtlTextProc,
                                              (uintptr_t)TextEncode(TEXT_TRADE_GOLD), L"TxtGoldLabel"))
            CtlTextSetColor(label, GM_GOLD_COLOR);
        FrameCreate(id, 0, VN_TRADE_BUY_CHILD_HELP, CtlTextProc,
                    (uintptr_t)TextEncode(m_traderKind == 14 ? 99907 : 1051), L"TxtHelp");
        FrameCreate(id, 0, VN_TRADE_BUY_CHILD_HELP_QUOTE, CtlTextProc, (uintptr_t)TextEncode(1052), L"TxtHelpQuote");
        if (m_traderKind == VN_TRADER_KIND_PROFESSIONS) {
            m_hasProfessionFilter = true;
            // Tells Fill that there are buttons to choose from, so that it filters the list after
            // each new offer.
            for (int32_t code = VN_TRADE_BUY_CHILD_PROFESSION_LAST; code >= VN_TRADE_BUY_CHILD_PROFESSION_FIRST;
                 --code) {
                const uint32_t style = code == VN_TRADE_BUY_CHILD_PROFESSION_LAST ? 0xC0100 : 0x40100;
                wchar_t        name[16];
                swprintf(name, 16, L"profBtn%d", code - VN_TRADE_BUY_CHILD_PROFESSION_FIRST);
                // The table is indexed by the distance from the first code, and its order is not
                // purely numeric: index 8 gives profession 10 and index 9 gives profession 9.
                if (const FrameId button = FrameCreate(id, style, code, VnProfessionButtonProc, 0, name))
                    FrameSendMsg(button, VN_PROFESSION_MSG_SET,
                                 (const void*)(uintptr_t)s_buttonProfessions[code - VN_TRADE_BUY_CHILD_PROFESSION_FIRST],
                                 nullptr);
            }
        }
        // Stops if the frame did not survive the making of its children, before the form and Reset
        // touch it.
        if (!FrameIsValid(id))
            return;
        // The form is applied after the children have been made, and Reset then sets which of them
        // are shown and enabled.
        FrameApplyForm(id, L"VnTradeBuy");
        Reset();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            // A result counts only while an answer is awaited and only for this page's kind of
            // deal. One that comes after the player has given up the quote changes nothing.
            if (r->kind != m_kind || (m_state != STATE_REQUESTING_QUOTE && m_state != STATE_TRANSACTION_SENT))
                return 0;
            // Goods the trader no longer offers leave the list. This must come before Reset, which
            // clears the id.
            if (r->result == VN_RESULT_NOT_OFFERED && m_quoteItemId)
                CtlFrameListRemoveItem(List(), (int32_t)m_quoteItemId);
            ShowResult(r->result);
            Reset();
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || m_state != STATE_TRANSACTION_SENT)
                return 0;
            // The entry now shows the price just paid. Both the id and the price are gone after
            // Reset, so the order matters.
            if (const FrameId entry = CtlFrameListGetItemFrameId(List(), (int32_t)m_quoteItemId))
                FrameSendMsg(entry, VN_TRADE_ITEM_MSG_SET_PRICE, (const void*)(uintptr_t)m_quotePrice, nullptr);
            Reset();
            PlayDoneSound();
        } else if (const UiMsgTradeQuote* q = UiMsgPayload<UI_MSG_TRADE_QUOTE>(msgId, payload)) {
            // Matching the item drops a late quote for goods the player has since turned away
            // from.
            if (m_state != STATE_REQUESTING_QUOTE || q->value1 != m_quoteItemId)
                return 0;
            ShowQuote(q->value1, q->value2, VN_TRADE_BUY_CHILD_DETAIL, VN_TRADE_BUY_CHILD_REQUEST,
                      VN_TRADE_BUY_CHILD_HELP_QUOTE);
            // ShowQuote has just stored the price. Gold equal to the price is enough: with a quote
            // of 600, 600 enables the button and 599 does not.
            FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), ItemCliGetGold() >= m_quotePrice);
        } else if (UiMsgPayload<UI_MSG_GOLD_CHANGED>(msgId, payload)) {
            // Without a held quote there is no price to compare with, and the buy button stays
            // disabled.
            if (m_state == STATE_HAVE_QUOTE)
                FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), ItemCliGetGold() >= m_quotePrice);
        } else if (const UiMsgAccumPairs* list = UiMsgPayload<UI_MSG_ACCUM_LIST_PAIRS>(msgId, payload)) {
            if (list->kind == m_kind)
                Fill(list);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // Handled ahead of the switch because the buttons fill a range of codes. Only becoming
        // checked changes the filter; the buttons' other notices are dropped.
        if (n->controlId >= VN_TRADE_BUY_CHILD_PROFESSION_FIRST && n->controlId <= VN_TRADE_BUY_CHILD_PROFESSION_LAST) {
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED) {
                // Stays 11 if the button gives no reply.
                uint32_t profession = 11;
                FrameSendMsg(n->frameId, VN_PROFESSION_MSG_GET, nullptr, &profession);
                Filter(profession);
            }
            return;
        }
        switch (n->controlId) {
        case VN_TRADE_BUY_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_TRADE_BUY_CHILD_REQUEST:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                RequestQuote();
            break;
        case VN_TRADE_BUY_CHILD_BUY:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Accept();
            break;
        case VN_TRADE_BUY_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // A sent purchase keeps its id and price until the server answers, so losing the
                // selection must not reset the page.
                if (m_state != STATE_TRANSACTION_SENT)
                    Reset();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // Looking at another item gives up the quote on the last.
                if ((m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE) &&
                    (uint32_t)n->notifyData != m_quoteItemId)
                    Reset();
                // Enabled if the page is idle, either before or through the Reset above. Selecting
                // the quoted item again, or any item while a purchase is under way, leaves it
                // disabled.
                FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST), m_state == STATE_IDLE);
            }
            break;
        }
    }

private:
    // The entries live in the page inside the view, not in the view itself, so list calls must go
    // through this frame.
    FrameId List() const { return VnViewPage(frameId, VN_TRADE_BUY_CHILD_LIST); }
    // The selected code is the item id. Returns false and leaves the output alone when there is no
    // list or no selection.
    bool Selection(uint32_t* item) const {
        int32_t code = 0;
        const FrameId list = List();
        if (!list || !CtlFrameListGetSelection(list, &code))
            return false;
        *item = (uint32_t)code;
        return true;
    }
    void ResetControls() override {
        uint32_t item = 0;
        FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), false);
        if (const FrameId request = Child(VN_TRADE_BUY_CHILD_REQUEST)) {
            FrameShow(request, true);
            // Only whether something is selected matters here; the id itself is not used.
            FrameEnable(request, Selection(&item));
        }
        if (const FrameId detail = Child(VN_TRADE_BUY_CHILD_DETAIL)) {
            // The detail entry drops its item before it is hidden, so the next quote starts from
            // an empty one.
            FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, false);
        }
        FrameShow(Child(VN_TRADE_BUY_CHILD_HELP_QUOTE), true);
    }
    void RequestQuote() {
        uint32_t item = 0;
        if (!ALWAYS_TEXT(Selection(&item), "haveSelection") || !ALWAYS_TEXT(m_state == STATE_IDLE, "STATE_IDLE == m_state"))
            return;
        // The wanted item goes in the last two arguments; the sell page puts its goods in the
        // earlier list. If the call fails, the page stays idle with the button enabled, and the
        // player can ask again.
        if (!CharCliTransactQuote(m_kind, 0, 0, 0, nullptr, 0, 1, &item))
            return;
        FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST), false);
        m_quoteItemId = item;
        m_state = STATE_REQUESTING_QUOTE;
    }
    void Accept() {
        if (!ALWAYS_TEXT(m_state == STATE_HAVE_QUOTE, "STATE_HAVE_QUOTE == m_state") ||
            !ALWAYS_TEXT(m_quoteItemId, "m_quoteItemId"))
            return;
        // The quoted price goes out as the second argument, the player's side of the deal. On
        // failure the quote is still held and the button still enabled. On success the id and
        // price are kept for the answer.
        if (!CharCliTransactItems(m_kind, m_quotePrice, 0, nullptr, nullptr, 0, 1, &m_quoteItemId, nullptr))
            return;
        FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), false);
        m_state = STATE_TRANSACTION_SENT;
    }
    void Fill(const UiMsgAccumPairs* offer) {
        // An open quote refers to the old list, so it is given up before the entries are cleared.
        Reset();
        const FrameId list = List();
        if (!list)
            return;
        CtlFrameListClear(list);
        // The page is checked again on each pass, so filling stops if its frame goes away while an
        // entry is being added.
        for (uint32_t i = 0; i < offer->count && FrameIsValid(frameId); ++i) {
            const uint32_t item = offer->list0[i];
            if (const FrameId entry =
                    CtlFrameListAddItem(list, TRADE_LIST_ENTRY_STYLE, (int32_t)item, VnTradeBuyItemProc, (uintptr_t)&item)) {
                FrameSendMsg(entry, VN_ITEM_MSG_SET_COUNT, (const void*)(uintptr_t)m_tradeQuantity, nullptr);
                // The two lists run side by side: list1 holds the price for the item at the same
                // index in list0. A price of 0 shows as unknown.
                FrameSendMsg(entry, VN_TRADE_ITEM_MSG_SET_PRICE, (const void*)(uintptr_t)offer->list1[i], nullptr);
            }
        }
        if (!m_hasProfessionFilter || !FrameIsValid(frameId))
            return;
        // A fresh offer is first narrowed to the player's primary profession. If no button stands
        // for it, the loop ends without filtering and the entries stay as they were added.
        const uint32_t primary = CharCliAgentGetPrimaryProf(CharCliAgentGetControlled());
        for (int32_t code = VN_TRADE_BUY_CHILD_PROFESSION_LAST; code >= VN_TRADE_BUY_CHILD_PROFESSION_FIRST; --code) {
            const FrameId button = Child(code);
            uint32_t      profession = 11;
            if (button)
                FrameSendMsg(button, VN_PROFESSION_MSG_GET, nullptr, &profession);
            if (button && profession == primary) {
                CtlBtnSetChecked(button, true);
                // Called directly, so the new list is filtered without relying on a notice from
                // the button.
                Filter(profession);
                break;
            }
        }
    }
    // Entries are shown or hidden, not removed, so another choice can bring them back.
    void Filter(uint32_t profession) {
        const FrameId list = List();
        int32_t       code = 0;
        // The code is both the place in the walk and the item id: each call returns the code from
        // which the next one continues.
        for (FrameId entry = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); entry;
             entry = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            CtlFrameListShowItem(list, code, VnTradeProfessionShown(ItemCliGetProfession((uint32_t)code), profession));
    }

    bool m_hasProfessionFilter = false;
};

// ---- the trader's sell page ----

class VnTradeSell : public VnTradePage {
public:
    // Making the pane reports its goods through OnNotify while the page is still uninitialized.
    // Added then only queues their ids, and the prices are asked for together once the children
    // and the form are in place.
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_TRADE_SELL,
                         "service.service == CHAR_TRANSACTION_TRADE_SELL"))
            return;
        const UiMsgAccumWords* service = (const UiMsgAccumWords*)header;
        const FrameId          id = frameId;
        PageInit(CHAR_TRANSACTION_TRADE_SELL, VN_TRADE_SELL_CHILD_MESSAGE);
        m_traderKind = service->words[0];
        m_tradeQuantity = VnTradeQuantity(service->words[1]);
        // Room for the usual case; the queue can still grow beyond it.
        m_priceRequests.reserve(32);
        UiMsgSubscribe<UI_MSG_ACCUM_LIST_PAIRS>(id);
        UiMsgSubscribe<UI_MSG_TRADE_QUOTE>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
        TradeQuoteBackground(id);
        Button(VN_TRADE_SELL_CHILD_EXIT, L"BtnExit", VN_TEXT_EXIT);
        Button(VN_TRADE_SELL_CHILD_REQUEST, L"BtnRequestQuote", 1057);
        Button(VN_TRADE_SELL_CHILD_SELL, L"BtnSell", 1045);
        if (const FrameId detail = FrameCreate(id, TRADE_DETAIL_STYLE | VN_ITEM_STYLE_FORM,
                                               VN_TRADE_SELL_CHILD_DETAIL, VnTradeSellItemProc, 0, L"ItemDetail"))
            FrameShow(detail, false);
        FrameCreate(id, 0, VN_TRADE_SELL_CHILD_HELP, CtlTextProc, (uintptr_t)TextEncode(1058), L"TxtHelp");
        FrameCreate(id, 0, VN_TRADE_SELL_CHILD_HELP_QUOTE, CtlTextProc, (uintptr_t)TextEncode(1059), L"TxtHelpQuote");
        // The pane is given the filter with the trader's kind and the procedure for its entries,
        // so the goods it lists are the ones this trader takes.
        const VnPlayerInventoryCreate pane = {0, VnTradeSellFilter, m_traderKind, VnTradeSellItemProc};
        FrameCreate(id, 0, VN_TRADE_SELL_CHILD_PANE, VnPlayerInventoryProc, (uintptr_t)&pane, L"PlayerInventory");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"VnTradeSell");
        // Sent before Reset makes the page idle. From then on Added sends its requests itself.
        SendPriceRequests();
        Reset();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            if (r->kind != m_kind || (m_state != STATE_REQUESTING_QUOTE && m_state != STATE_TRANSACTION_SENT))
                return 0;
            ShowResult(r->result);
            Reset();
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || m_state != STATE_TRANSACTION_SENT)
                return 0;
            // As on the buy page, the entry takes the agreed price before Reset clears it.
            if (const FrameId entry = Entry(m_quoteItemId))
                FrameSendMsg(entry, VN_TRADE_ITEM_MSG_SET_PRICE, (const void*)(uintptr_t)m_quotePrice, nullptr);
            Reset();
            PlayDoneSound();
        } else if (const UiMsgTradeQuote* q = UiMsgPayload<UI_MSG_TRADE_QUOTE>(msgId, payload)) {
            if (m_state != STATE_REQUESTING_QUOTE || q->value1 != m_quoteItemId)
                return 0;
            ShowQuote(q->value1, q->value2, VN_TRADE_SELL_CHILD_DETAIL, VN_TRADE_SELL_CHILD_REQUEST,
                      VN_TRADE_SELL_CHILD_HELP_QUOTE);
            // There is no gold to check here, since the player pays in goods; GoodsGone deals with
            // goods that fall short later.
            FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), true);
        } else if (const UiMsgAccumPairs* list = UiMsgPayload<UI_MSG_ACCUM_LIST_PAIRS>(msgId, payload)) {
            // Prices for the listed goods, as pairs of id and price. Goods no longer in the pane
            // have no entry and are skipped.
            if (list->kind == m_kind)
                for (uint32_t i = 0; i < list->count; ++i)
                    if (const FrameId entry = Entry(list->list0[i]))
                        FrameSendMsg(entry, VN_TRADE_ITEM_MSG_SET_PRICE, (const void*)(uintptr_t)list->list1[i],
                                     nullptr);
        } else if (const UiMsgBagItem* removed = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            // An item that left the bags needs no price. The last id takes its place and the tail
            // is dropped, which is fine because the order has no meaning: removing 5 from 5, 8, 9
            // leaves 9, 8.
            const auto at = std::find(m_priceRequests.begin(), m_priceRequests.end(), removed->itemId);
            if (at != m_priceRequests.end()) {
                *at = m_priceRequests.back();
                m_priceRequests.pop_back();
            }
            if (removed->itemId == m_quoteItemId)
                GoodsGone();
        } else if (const UiMsgItem* changed = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // Less than one unit cannot be sold: with a unit of 10, 9 held is short and 10 is not.
            const bool short_ = ItemCliGetQuantity(changed->itemId) < m_tradeQuantity;
            // A shrinking stack ends the deal if it is the quoted one. Otherwise the request
            // button is adjusted for the selected item, but only while idle, because in the other
            // states it must stay disabled until Reset sets it anew.
            if (changed->itemId == m_quoteItemId && short_)
                GoodsGone();
            else if (m_state == STATE_IDLE && changed->itemId == m_selectedItemId)
                FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST), !short_);
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_TRADE_SELL_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_TRADE_SELL_CHILD_REQUEST:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                RequestQuote();
            break;
        case VN_TRADE_SELL_CHILD_SELL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Accept();
            break;
        // The two notices carry their item differently: for added goods the data is the id itself,
        // for a selection it points to the id, and null means that nothing is selected.
        case VN_TRADE_SELL_CHILD_PANE:
            if (n->notifyId == VN_PANE_NOTIFY_ADDED) {
                Added((uint32_t)n->notifyData);
            } else if (n->notifyId == VN_PANE_NOTIFY_SELECTED) {
                // The pane's first selection comes while the page is being
                // made; it is kept, and the create step's reset shows it.
                m_selectedItemId = n->notifyData ? *(const uint32_t*)n->notifyData : 0;
                // While a sale is under way the new selection is only remembered, and the Reset
                // that ends the sale applies it to the request button.
                if (m_state != STATE_TRANSACTION_SENT && m_state != STATE_UNINITIALIZED)
                    Reset();
            }
            break;
        }
    }

private:
    // Gives 0 for a zero id, a missing pane, or an item the pane does not answer for; callers test
    // for that.
    FrameId Entry(uint32_t item) const {
        FrameId entry = 0;
        if (const FrameId pane = Child(VN_TRADE_SELL_CHILD_PANE); pane && item)
            FrameSendMsg(pane, VN_PANE_MSG_GET_ENTRY, (const void*)(uintptr_t)item, &entry);
        return entry;
    }
    void Added(uint32_t item) {
        if (const FrameId entry = Entry(item)) {
            // Sets the unit even on entries that are not shown; the price is asked for only if the
            // pane reports the item as shown.
            FrameSendMsg(entry, VN_ITEM_MSG_SET_COUNT, (const void*)(uintptr_t)m_tradeQuantity, nullptr);
            FrameSendMsg(entry, VN_TRADE_ITEM_MSG_SET_UNIT, (const void*)(uintptr_t)m_tradeQuantity, nullptr);
        }
        uint32_t shown = 0;
        if (const FrameId pane = Child(VN_TRADE_SELL_CHILD_PANE))
            FrameSendMsg(pane, VN_PANE_MSG_IS_SHOWN, (const void*)(uintptr_t)item, &shown);
        if (!shown)
            return;
        m_priceRequests.push_back(item);
        // During creation the ids pile up so that they go out in few requests; later additions are
        // sent at once.
        if (m_state != STATE_UNINITIALIZED)
            SendPriceRequests();
    }
    // Asks the prices of the listed goods, sixteen at most a request.
    void SendPriceRequests() {
        while (!m_priceRequests.empty()) {
            const size_t n = std::min<size_t>(m_priceRequests.size(), CHAR_MAX_TRANSACT_ITEM_COUNT);
            // Each batch is taken from the end of the queue, so that cutting it off moves nothing.
            // With 35 ids queued, the requests hold 16, 16 and 3.
            const uint32_t* ids = m_priceRequests.data() + m_priceRequests.size() - n;
            // The ids are dropped only after the call succeeds. After a failure the rest wait
            // until another item is added, as Added is the only later caller.
            if (!CharCliTransactQuote(m_kind, 1, 0, (unsigned)n, ids, 0, 0, nullptr))
                return;  // kept for the next chance
            m_priceRequests.resize(m_priceRequests.size() - n);
        }
    }
    // The quoted goods left the bags or fell short of a unit.
    void GoodsGone() {
        if (m_state == STATE_HAVE_QUOTE || m_state == STATE_REQUESTING_QUOTE) {
            Reset();
        } else if (m_state == STATE_TRANSACTION_SENT) {
            // The loss of the goods is taken as the end of the sale. The page is idle afterwards,
            // so a done message that follows is ignored and the sound does not play twice.
            Reset();
            PlayDoneSound();  // the sale took the goods
        }
    }
    void ResetControls() override {
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), false);
        if (const FrameId request = Child(VN_TRADE_SELL_CHILD_REQUEST)) {
            FrameShow(request, true);
            // The button needs a selected item with at least one full unit held. The selection
            // survives Reset, so after a sale the button reflects what is left of it.
            FrameEnable(request, m_state == STATE_IDLE && m_selectedItemId &&
                                     ItemCliGetQuantity(m_selectedItemId) >= m_tradeQuantity);
        }
        if (const FrameId detail = Child(VN_TRADE_SELL_CHILD_DETAIL)) {
            FrameSendMsg(detail, VN_ITEM_MSG_FORGET, nullptr, nullptr);
            FrameShow(detail, false);
        }
        FrameShow(Child(VN_TRADE_SELL_CHILD_HELP_QUOTE), true);
    }
    void RequestQuote() {
        if (!ALWAYS_TEXT(m_selectedItemId, "m_selectedItemId") ||
            !ALWAYS_TEXT(m_state == STATE_IDLE, "STATE_IDLE == m_state"))
            return;
        // The goods go in the list of items the player gives, one id long. The page goes on only
        // if the call succeeds.
        if (!CharCliTransactQuote(m_kind, 0, 0, 1, &m_selectedItemId, 0, 0, nullptr))
            return;
        FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST), false);
        // Copied because the selection can move on while the quote must keep naming the item it
        // was asked for.
        m_quoteItemId = m_selectedItemId;
        m_state = STATE_REQUESTING_QUOTE;
    }
    void Accept() {
        if (!ALWAYS_TEXT(m_state == STATE_HAVE_QUOTE, "STATE_HAVE_QUOTE == m_state") ||
            !ALWAYS_TEXT(m_quoteItemId, "m_quoteItemId"))
            return;
        // Here the price is the sixth argument, the side the player receives, where the buy page
        // passes it as the second.
        if (!CharCliTransactItems(m_kind, 0, 1, &m_quoteItemId, nullptr, m_quotePrice, 0, nullptr, nullptr))
            return;
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), false);
        m_state = STATE_TRANSACTION_SENT;
    }

    // Ids of shown goods whose price has not been asked for yet, in no particular order.
    std::vector<uint32_t> m_priceRequests;
    // Zero when nothing is selected. Kept apart from the quoted id and not cleared by Reset.
    uint32_t              m_selectedItemId = 0;
};

}  // namespace vendor

using namespace vendor;

// Guards the callers that divide by the unit or compare against it: 0 becomes 1, and other values
// pass unchanged.
uint32_t VnTradeQuantity(uint32_t fromServer) { return fromServer ? fromServer : 1; }

// Choosing 0 also shows goods of profession 11, so goods with 11 appear under that one button:
// (11, 0) is true, (11, 1) is false.
bool VnTradeProfessionShown(uint32_t itemProfession, uint32_t chosen) {
    return itemProfession == chosen || (chosen == 0 && itemProfession == 11);
}

// The pictures do not follow the profession numbers, and only even indexes are used. The default
// serves 0 and 11.
uint32_t VnProfessionButtonImage(uint32_t profession) {
    switch (profession) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 10;
    case 4: return 8;
    case 5: return 4;
    case 6: return 6;
    case 7: return 12;
    case 8: return 14;
    case 9: return 18;
    case 10: return 16;
    default: return 20;
    }
}

// True means leave the item out, the reverse of the local "shown". Items without data are left
// out, as is everything for a trader kind not listed here.
bool VnTradeSellFilter(uint32_t item, uint32_t traderKind) {
    const ItemData* data = ItemCliGetData(item);
    if (!data)
        return true;
    const uint32_t type = data->type, flags = data->flags;
    bool           shown = false;
    switch (traderKind) {
    case 10: {
        // Read as signed, so values with the top bit set count as negative and pass. Of the rest,
        // 0, 1 and 14 are refused: 2 and 15 are shown, 14 is not.
        const int32_t v = (int32_t)ItemCliGetTraderModifier(item);
        shown = type == 10 && !(flags & 0x100) && (v < 0 || (v > 1 && v != 14));
        break;
    }
    // Kinds 11 and 258 share item type 11 and split it by flag 0x20: with the flag the item goes
    // to kind 11, without it to 258, which also refuses flag 0x20000.
    case 11: shown = type == 11 && !(flags & 0x100) && (flags & 0x20); break;
    case 14: shown = type == 14; break;
    case 31: shown = type == 31; break;
    case 257: shown = type == 8 && ItemCliGetTraderMark(item) == 0 && !(flags & 0x800000); break;
    case 258: shown = type == 11 && !(flags & (0x100 | 0x20 | 0x20000)); break;
    default: shown = false; break;
    }
    return !shown;
}

int32_t VnTradeBuyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnTradeBuy>(hdr, payload, reply);
}

int32_t VnTradeSellProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnTradeSell>(hdr, payload, reply);
}

int32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnTradeBuyItem>(hdr, payload, reply);
}

int32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnTradeSellItem>(hdr, payload, reply);
}

// Unlike the entry and page procedures, this one names CtlBtnProc as well, so the class adds to a
// standard button and the button calls on its frame work.
int32_t VnProfessionButtonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnProfessionButton, CtlBtnProc>(hdr, payload, reply);
}
