// The trade window.
#include "vx/ui/game/gmtrade.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/uilinks.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/trade/cli/trdcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/hud/gmgold.h"
#include "vx/ui/game/hud/gmtradecart.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t TEXT_SUBMIT = 1107, TEXT_CHANGE = 1102, TEXT_NONE = 100298, TEXT_CANCEL = 24, TEXT_ACCEPT = 35,
                   TEXT_PARTNER_OFFER = 1104, TEXT_MODIFYING = 73528, TEXT_MODIFIED = 1105, TEXT_WARN = 40466,
                   TEXT_PLAYER_OFFER = 1106, TEXT_PROMPT = 1108, TEXT_DECLINE = 19, TEXT_VIEW = 1109,
                   TEXT_TITLE = 1099, TEXT_NOTICE = 1103, TEXT_SEPARATOR = 2, TEXT_LIST_SEPARATOR = 9,
                   TEXT_YES = 25, TEXT_NO = 26;
constexpr uint32_t BUTTON_STYLE = 0x20300, TEXT_STYLE = 0x20300, TIP_TEXT_STYLE = 0x24300, PROMPT_STYLE = 0x40300;
constexpr uint32_t CART_PARTNER_STYLE = 0x1300, CART_PLAYER_STYLE = 0x300, GOLD_PARTNER_STYLE = 0x80300,
                   GOLD_EDIT_STYLE = 0x4300, CONFIRM_STYLE = 0x294030;
constexpr uint32_t WARN_COLOR = 0xFFFC423B;
constexpr uint32_t PARTNER_MODIFIED = 0x1, PARTNER_SUBMITTED = 0x2;
constexpr uint32_t ITEM_FLAG_BOUND = 0x40000000, ITEM_FLAG_STACK = 0x80000;
constexpr uint32_t NAME_FLAGS = 1, NAME_FLAGS_STACK = 1027;
constexpr float    BUTTON_WIDTH = 100, GOLD_GAP = 14;

const char* StateName(uint32_t s) {
    static const char* const names[] = {"none", "offering", "offered", "accepted", "completing", "closing"};
    return s < 6 ? names[s] : "?";
}

class DlgTrade : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnQueryClose(uint32_t* refusal) override;
    void OnNotify(const FrameMsgNotify* notify) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    const wchar_t* PartnerName() const;
    void CreateTrading();
    void AcceptPrompt();
    void ShowPartnerOffer();
    void UpdateStatus();
    bool Begin(uint32_t transaction, bool sent);
    void End(bool success);
    void Restore();
    void RunRevokeQueue();
    void SyncPlayerOffer();
    void Confirm();
    void Accept();
    void Close(bool trading);
    void Complete();
    std::wstring List(uint32_t gold, uint32_t count, const TradeItem* items) const;
    float Arrange(float width, bool place);

    uint32_t              m_partnerFlags = 0;
    uint32_t              m_partnerItemCount = 0;
    uint32_t              m_partner = 0;
    std::vector<uint32_t> m_revokeQueue;
    uint32_t              m_tradeState = TRADE_STATE_NONE;
    uint32_t              m_tradeTransaction = TRADE_TRANSACT_NONE;
    bool                  m_syncing = false;
    // The offers as last read: the trade client empties both before it
    // reports the exchange, so the summary is made from these.
    struct Offer {
        uint32_t               gold = 0;
        std::vector<TradeItem> items;
    };
    Offer m_offers[2];  // 0 the partner's, 1 the player's
    void  Keep(bool mine);
};

void DlgTrade::Keep(bool mine) {
    uint32_t         gold = 0, count = 0;
    const TradeItem* items = nullptr;
    (mine ? TradeCliGetMyOffer : TradeCliGetPartnerOffer)(&gold, &count, &items);
    Offer& offer = m_offers[mine ? 1 : 0];
    offer.gold = gold;
    offer.items.assign(items, items ? items + count : items);
}

const wchar_t* DlgTrade::PartnerName() const {
    const wchar_t* name = CharCliPlayerGetName(m_partner);
    return name ? name : L"";
}

void DlgTrade::OnCreate(const FrameMsgCreate* create) {
    const UiMsgTradeOpened* param = create ? (const UiMsgTradeOpened*)create->createParam : nullptr;
    if (!ALWAYS_TEXT(param, "msg.createParam"))
        return;
    const FrameId id = frameId;
    m_partner = param->partner;
    UiMsgSubscribe<UI_MSG_TRADE_CANCELLED>(id);
    UiMsgSubscribe<UI_MSG_TRADE_PARTNER_GOLD>(id);
    UiMsgSubscribe<UI_MSG_TRADE_COMPLETED>(id);
    UiMsgSubscribe<UI_MSG_TRADE_PARTNER_ACCEPTED>(id);
    UiMsgSubscribe<UI_MSG_TRADE_PARTNER_CHANGED>(id);
    UiMsgSubscribe<UI_MSG_TRADE_LOCKED>(id);
    UiMsgSubscribe<UI_MSG_TRADE_OFFER_COUNT>(id);
    UiMsgSubscribe<UI_MSG_TRADE_REQUEST_REFUSED>(id);
    UiMsgSubscribe<UI_MSG_TRADE_REQUEST_DONE>(id);
    const wchar_t* name = PartnerName();
    if (param->byPartner) {
        m_tradeState = TRADE_STATE_NONE;
        FrameCreate(id, PROMPT_STYLE, DLGTRADE_CHILD_PROMPT, CtlTextProc,
                    (uintptr_t)TextEncodeParams(TEXT_PROMPT, TEXT_PARAM_STR1, name, 0), L"TxtPrompt");
        if (const FrameId b = FrameCreate(id, BUTTON_STYLE, DLGTRADE_CHILD_DECLINE, UiCtlBtnProc, 0, L"BtnDecline"))
            CtlBtnSetCodedText(b, TextEncode(TEXT_DECLINE));
        if (const FrameId b = FrameCreate(id, BUTTON_STYLE, DLGTRADE_CHILD_VIEW, UiCtlBtnProc, 0, L"BtnView"))
            CtlBtnSetCodedText(b, TextEncode(TEXT_VIEW));
    } else {
        m_tradeState = TRADE_STATE_OFFERING;
        TradeCliSetPartnerName(CharCliPlayerGetContactName(m_partner));
        CreateTrading();
    }
    FrameSetTitle(id, TextEncodeParams(TEXT_TITLE, TEXT_PARAM_STR1, name, 0));
}

void DlgTrade::CreateTrading() {
    const FrameId  id = frameId;
    const wchar_t* name = PartnerName();
    const auto button = [&](int32_t code, const wchar_t* key, uint32_t text) {
        if (const FrameId b = FrameCreate(id, BUTTON_STYLE, code, UiCtlBtnProc, 0, key))
            CtlBtnSetCodedText(b, TextEncode(text));
    };
    button(DLGTRADE_CHILD_MODIFY, L"BtnModify", TEXT_SUBMIT);
    button(DLGTRADE_CHILD_CANCEL, L"BtnCancel", TEXT_CANCEL);
    button(DLGTRADE_CHILD_ACCEPT, L"BtnAccept", TEXT_ACCEPT);
    FrameCreate(id, TEXT_STYLE, DLGTRADE_CHILD_PARTNER_OFFER, CtlTextProc,
                (uintptr_t)TextEncodeParams(TEXT_PARTNER_OFFER, TEXT_PARAM_STR1, name, 0), L"TxtPartnerOffer");
    FrameCreate(id, GOLD_PARTNER_STYLE, DLGTRADE_CHILD_GOLD_PARTNER, GmGoldProc, 0, L"GoldPartner");
    FrameCreate(id, TIP_TEXT_STYLE, DLGTRADE_CHILD_PARTNER_MODIFYING, CtlTextProc, (uintptr_t)TextEncode(1),
                L"TxtPartnerModifying");
    if (const FrameId warn = FrameCreate(id, TIP_TEXT_STYLE, DLGTRADE_CHILD_WARN_MODIFIED, CtlTextProc,
                                         (uintptr_t)TextEncode(TEXT_WARN), L"TxtWarnModified")) {
        CtlTextSetColor(warn, WARN_COLOR);
        FrameSetDepthLayer(warn, 1);
    }
    FrameCreate(id, TEXT_STYLE, DLGTRADE_CHILD_PLAYER_OFFER, CtlTextProc, (uintptr_t)TextEncode(TEXT_PLAYER_OFFER),
                L"TxtPlayerOffer");
    FrameCreate(id, GOLD_EDIT_STYLE, DLGTRADE_CHILD_GOLD_PLAYER, GmGoldEditProc, 0, L"GoldEditPlayer");
    FrameCreate(id, CART_PARTNER_STYLE, DLGTRADE_CHILD_CART_PARTNER, GmTradeCartProc, 0, L"CartPartner");
    FrameCreate(id, CART_PLAYER_STYLE, DLGTRADE_CHILD_CART_PLAYER, GmTradeCartProc, 0, L"CartPlayer");
    if (!FrameIsValid(id))
        return;
    FrameEnable(Child(DLGTRADE_CHILD_ACCEPT),
                m_tradeState == TRADE_STATE_OFFERED && (m_partnerFlags & PARTNER_SUBMITTED));
    ShowPartnerOffer();
    if (!(m_partnerFlags & PARTNER_SUBMITTED))
        UpdateStatus();
    FrameInvalidateLayout(id);
}

void DlgTrade::AcceptPrompt() {
    if (!ALWAYS_TEXT(m_tradeState == TRADE_STATE_NONE, "m_tradeState == TRADE_STATE_NONE"))
        return;
    m_tradeState = TRADE_STATE_OFFERING;
    for (int32_t code : {DLGTRADE_CHILD_PROMPT, DLGTRADE_CHILD_DECLINE, DLGTRADE_CHILD_VIEW})
        if (const FrameId child = Child(code))
            FrameDestroy(child);
    CreateTrading();
    TradeCliSetPartnerName(CharCliPlayerGetContactName(m_partner));
    FrameNotify(frameId, DLGTRADE_NOTIFY_TRADING, 0, 0);
}

void DlgTrade::ShowPartnerOffer() {
    if (!ALWAYS_TEXT(m_tradeState != TRADE_STATE_NONE, "m_tradeState != TRADE_STATE_NONE"))
        return;
    const bool submitted = (m_partnerFlags & PARTNER_SUBMITTED) != 0;
    FrameShow(Child(DLGTRADE_CHILD_PARTNER_MODIFYING), submitted ? 0 : 1);
    for (int32_t code : {DLGTRADE_CHILD_PARTNER_OFFER, DLGTRADE_CHILD_GOLD_PARTNER, DLGTRADE_CHILD_CART_PARTNER})
        FrameShow(Child(code), submitted ? 1 : 0);
    FrameShow(Child(DLGTRADE_CHILD_WARN_MODIFIED), submitted && (m_partnerFlags & PARTNER_MODIFIED) ? 1 : 0);
    uint32_t         gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    Keep(false);
    FrameSendMsg(Child(DLGTRADE_CHILD_GOLD_PARTNER), GM_GOLD_MSG_SET_VALUE, &gold, nullptr);
    if (const FrameId cart = Child(DLGTRADE_CHILD_CART_PARTNER)) {
        FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t i = 0; items && i < count; ++i) {
            const GmTradeCartItem item = {items[i].itemId, items[i].quantity};
            FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, &item, nullptr);
        }
    }
    FrameInvalidateLayout(frameId);
}

void DlgTrade::UpdateStatus() {
    const FrameId status = Child(DLGTRADE_CHILD_PARTNER_MODIFYING);
    if (!ALWAYS_TEXT(status, "statusFrame"))
        return;
    const uint32_t text = (m_partnerFlags & PARTNER_MODIFIED) ? TEXT_MODIFIED : TEXT_MODIFYING;
    CtlTextSetCodedText(status, TextEncodeParams(text, TEXT_PARAM_STR1, PartnerName(), TEXT_PARAM_NUM1,
                                                 m_partnerItemCount, 0));
}

// A request the client refused though the window saw it idle: logged, the
// controls stay as they were.  `sent` is the request's answer.
bool DlgTrade::Begin(uint32_t transaction, bool sent) {
    if (!sent) {
        LogMsg(LOG_WARNING, "Trade window: request %u refused by the trade client in state %s", transaction,
               StateName(m_tradeState));
        Restore();
        return false;
    }
    if (!ALWAYS_TEXT(m_tradeTransaction == TRADE_TRANSACT_NONE, "m_tradeTransaction == TRADE_TRANSACT_NONE"))
        return false;
    m_tradeTransaction = transaction;
    if (m_tradeState != TRADE_STATE_NONE) {
        FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SET_DISABLED, (const void*)1, nullptr);
        for (int32_t code : {DLGTRADE_CHILD_GOLD_PLAYER, DLGTRADE_CHILD_ACCEPT, DLGTRADE_CHILD_CANCEL,
                             DLGTRADE_CHILD_MODIFY})
            FrameEnable(Child(code), 0);
    } else {
        FrameEnable(Child(DLGTRADE_CHILD_VIEW), 0);
        FrameEnable(Child(DLGTRADE_CHILD_DECLINE), 0);
    }
    // The client answers nothing when it had nothing to send (a cancel of a
    // session already closed): the transaction is over at once.
    if (!TradeCliIsPending())
        End(true);
    return true;
}

void DlgTrade::End(bool success) {
    if (m_tradeTransaction == TRADE_TRANSACT_NONE)
        return;
    const uint32_t before = m_tradeState;
    const uint32_t transaction = m_tradeTransaction;
    switch (transaction) {
    case TRADE_TRANSACT_CANCEL:
        if (success)
            m_tradeState = TRADE_STATE_CLOSING;
        break;
    case TRADE_TRANSACT_ACCEPT:
        if (success)
            m_tradeState = TRADE_STATE_ACCEPTED;
        break;
    case TRADE_TRANSACT_OFFER_ITEM:
        FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), success ? GM_TRADE_CART_MSG_KEEP : GM_TRADE_CART_MSG_DROP_LAST,
                     nullptr, nullptr);
        break;
    case TRADE_TRANSACT_REVOKE_ITEM:
        if (ALWAYS_TEXT(!m_revokeQueue.empty(), "m_revokeQueue.Count()"))
            m_revokeQueue.erase(m_revokeQueue.begin());
        break;
    case TRADE_TRANSACT_SUBMIT:
        if (success)
            m_tradeState = TRADE_STATE_OFFERED;
        break;
    case TRADE_TRANSACT_UNACCEPT:
    case TRADE_TRANSACT_CHANGE:
        if (success) {
            m_tradeState = TRADE_STATE_OFFERING;
        } else if (!m_revokeQueue.empty()) {
            // The removals waited for this: refused, they would be asked for
            // again and again.  The cart shows the offer as it stands.
            LogMsg(LOG_WARNING, "Trade window: offer not taken back, %u removals dropped",
                   (unsigned)m_revokeQueue.size());
            m_revokeQueue.clear();
        }
        break;
    default: ALWAYS_TEXT(false, "No valid case for switch variable 'm_tradeTransaction'"); break;
    }
    m_tradeTransaction = TRADE_TRANSACT_NONE;
    if (m_tradeState == TRADE_STATE_CLOSING) {
        Close(before != TRADE_STATE_NONE);
        return;
    }
    if (m_tradeState != TRADE_STATE_NONE)
        SyncPlayerOffer();
    RunRevokeQueue();
    if (FrameIsValid(frameId) && m_tradeTransaction == TRADE_TRANSACT_NONE)
        Restore();
}

void DlgTrade::Restore() {
    if (m_tradeState == TRADE_STATE_NONE) {
        FrameEnable(Child(DLGTRADE_CHILD_VIEW), 1);
        FrameEnable(Child(DLGTRADE_CHILD_DECLINE), 1);
        return;
    }
    const uint32_t label = m_tradeState == TRADE_STATE_OFFERING ? TEXT_SUBMIT
                         : m_tradeState == TRADE_STATE_OFFERED || m_tradeState == TRADE_STATE_ACCEPTED ? TEXT_CHANGE
                                                                                                       : TEXT_NONE;
    if (const FrameId modify = Child(DLGTRADE_CHILD_MODIFY))
        CtlBtnSetCodedText(modify, TextEncode(label));
    FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SET_DISABLED,
                 (const void*)(uintptr_t)(m_tradeState != TRADE_STATE_OFFERING), nullptr);
    FrameEnable(Child(DLGTRADE_CHILD_GOLD_PLAYER), m_tradeState == TRADE_STATE_OFFERING);
    FrameEnable(Child(DLGTRADE_CHILD_CANCEL), 1);
    FrameEnable(Child(DLGTRADE_CHILD_MODIFY), 1);
    FrameEnable(Child(DLGTRADE_CHILD_ACCEPT),
                m_tradeState == TRADE_STATE_OFFERED && (m_partnerFlags & PARTNER_SUBMITTED));
}

void DlgTrade::RunRevokeQueue() {
    if (m_revokeQueue.empty() || TradeCliIsPending() || !FrameIsValid(frameId))
        return;
    switch (m_tradeState) {
    case TRADE_STATE_OFFERING:
        while (!m_revokeQueue.empty() && m_revokeQueue.front() == 0)
            m_revokeQueue.erase(m_revokeQueue.begin());
        if (!m_revokeQueue.empty())
            Begin(TRADE_TRANSACT_REVOKE_ITEM, TradeCliRemoveItem(m_revokeQueue.front()));
        break;
    case TRADE_STATE_OFFERED: Begin(TRADE_TRANSACT_CHANGE, TradeCliChangeOffer()); break;
    case TRADE_STATE_ACCEPTED: Begin(TRADE_TRANSACT_UNACCEPT, TradeCliWithdrawAccept()); break;
    default:
        LogMsg(LOG_WARNING, "Trade window: %u removals dropped in state %s", (unsigned)m_revokeQueue.size(),
               StateName(m_tradeState));
        m_revokeQueue.clear();
        break;
    }
}

// The player's cart and gold as the trade client holds them: a refused
// removal shows its item again, so nobody accepts giving away an item they
// took out.
void DlgTrade::SyncPlayerOffer() {
    uint32_t         gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetMyOffer(&gold, &count, &items);
    Keep(true);
    m_syncing = true;
    if (const FrameId cart = Child(DLGTRADE_CHILD_CART_PLAYER)) {
        FrameSendMsg(cart, GM_TRADE_CART_MSG_CLEAR, nullptr, nullptr);
        for (uint32_t i = 0; items && i < count; ++i) {
            const GmTradeCartItem item = {items[i].itemId, items[i].quantity};
            FrameSendMsg(cart, GM_TRADE_CART_MSG_ADD, &item, nullptr);
            FrameSendMsg(cart, GM_TRADE_CART_MSG_KEEP, nullptr, nullptr);
        }
    }
    if (m_tradeState != TRADE_STATE_OFFERING)
        FrameSendMsg(Child(DLGTRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, &gold, nullptr);
    m_syncing = false;
}

void DlgTrade::OnQueryClose(uint32_t* refusal) {
    if (refusal)
        *refusal = 1;
    Answer(0);
    if (TradeCliIsPending() || m_tradeTransaction != TRADE_TRANSACT_NONE)
        return;
    Begin(TRADE_TRANSACT_CANCEL, TradeCliCancel());
}

void DlgTrade::Confirm() {
    uint32_t         gold = 0, count = 0;
    const TradeItem* items = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &items);
    TArray<wchar_t> custom, bound;
    for (uint32_t i = 0; items && i < count; ++i) {
        const ItemData* data = ItemCliGetData(items[i].itemId);
        TArray<wchar_t>* list = data && (data->flags & ITEM_FLAG_BOUND) ? &bound
                              : ItemCliIsCustomized(items[i].itemId)    ? &custom
                                                                        : nullptr;
        if (!list)
            continue;
        if (list->Count())
            TextAppendToBuffer(list, TEXT_SEPARATOR);
        const wchar_t* name = ItemCliGetName(items[i].itemId, NAME_FLAGS, 0);
        TextAppendCodedToBuffer(list, name ? name : TextEncode(1));
    }
    if (!custom.Count() && !bound.Count())
        return Accept();
    TArray<wchar_t> text;
    if (custom.Count()) {
        TextAppendParamsToBuffer(&text, DLGTRADE_TEXT_CONFIRM_CUSTOM, TEXT_PARAM_CODED1, custom.Ptr(), 0);
        TextAppendToBuffer(&text, TEXT_SEPARATOR);
        TextAppendToBuffer(&text, TEXT_SEPARATOR);
    }
    if (bound.Count()) {
        TextAppendParamsToBuffer(&text, DLGTRADE_TEXT_CONFIRM_BOUND, TEXT_PARAM_CODED1, bound.Ptr(), 0);
        TextAppendToBuffer(&text, TEXT_SEPARATOR);
        TextAppendToBuffer(&text, TEXT_SEPARATOR);
    }
    TextAppendToBuffer(&text, DLGTRADE_TEXT_CONFIRM_QUESTION);
    if (const FrameId old = Child(DLGTRADE_CHILD_CONFIRM))
        FrameDestroy(old);
    if (const FrameId box = UiDlgMsgCreate(frameId, CONFIRM_STYLE, DLGTRADE_CHILD_CONFIRM)) {
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, text.Ptr(), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_YES, TextEncode(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_NO, TextEncode(TEXT_NO), nullptr);
    }
}

void DlgTrade::Accept() { Begin(TRADE_TRANSACT_ACCEPT, TradeCliAccept()); }

void DlgTrade::Close(bool trading) {
    if (trading) {
        TradeCliSetPartnerName(nullptr);
        FrameNotify(frameId, DLGTRADE_NOTIFY_CLOSED, 0, 0);
    }
    LinksGet<UiLinks>().commPrintCoded(DLGTRADE_COMM_TYPE, TextEncode(DLGTRADE_TEXT_CANCELLED));
    FrameDestroy(frameId);
    UiPlaySound(UiArtName(DLGTRADE_SOUND_CANCELLED).c_str(), 0);
}

std::wstring DlgTrade::List(uint32_t gold, uint32_t count, const TradeItem* items) const {
    TArray<wchar_t> list;
    for (uint32_t i = 0; items && i < count; ++i) {
        const ItemData* data = ItemCliGetData(items[i].itemId);
        const bool      stack = data && (data->flags & ITEM_FLAG_STACK);
        const wchar_t*  name = ItemCliGetName(items[i].itemId, stack ? NAME_FLAGS_STACK : NAME_FLAGS,
                                              stack ? items[i].quantity : 0);
        if (list.Count())
            TextAppendToBuffer(&list, TEXT_LIST_SEPARATOR);
        TextAppendCodedToBuffer(&list, name ? name : TextEncode(1));
    }
    if (gold) {
        if (list.Count())
            TextAppendToBuffer(&list, TEXT_LIST_SEPARATOR);
        TextAppendCodedToBuffer(&list, ItemCliFormatGold(gold, 1));
    }
    return list.Count() ? std::wstring(list.Ptr()) : std::wstring();
}

void DlgTrade::Complete() {
    const wchar_t* name = PartnerName();
    for (const bool mine : {false, true}) {
        const Offer& offer = m_offers[mine ? 1 : 0];
        if (!offer.gold && offer.items.empty())
            continue;
        const std::wstring list = List(offer.gold, (uint32_t)offer.items.size(), offer.items.data());
        LinksGet<UiLinks>().commPrintCoded(DLGTRADE_COMM_TYPE,
                          TextEncodeParams(mine ? DLGTRADE_TEXT_PLAYER_GAVE : DLGTRADE_TEXT_PARTNER_GAVE,
                                           TEXT_PARAM_STR1, name, TEXT_PARAM_CODED1, list.c_str(), 0));
    }
    TradeCliSetPartnerName(nullptr);
    FrameNotify(frameId, DLGTRADE_NOTIFY_CLOSED, 0, 0);
    FrameDestroy(frameId);
    UiPlaySound(UiArtName(DLGTRADE_SOUND_DONE).c_str(), 0);
}

void DlgTrade::OnNotify(const FrameMsgNotify* n) {
    if (!n || m_syncing)
        return;
    switch (n->controlId) {
    case DLGTRADE_CHILD_MODIFY:
        if (n->notifyId != CTL_BTN_NOTIFY_CLICKED || TradeCliIsPending() || m_tradeTransaction)
            return;
        if (m_tradeState == TRADE_STATE_OFFERING) {
            uint32_t gold = 0;
            FrameSendMsg(Child(DLGTRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &gold);
            Begin(TRADE_TRANSACT_SUBMIT, TradeCliSubmitOffer(gold));
        } else if (m_tradeState == TRADE_STATE_OFFERED) {
            Begin(TRADE_TRANSACT_CHANGE, TradeCliChangeOffer());
        } else if (m_tradeState == TRADE_STATE_ACCEPTED) {
            Begin(TRADE_TRANSACT_UNACCEPT, TradeCliWithdrawAccept());
        }
        return;
    case DLGTRADE_CHILD_CANCEL:
    case DLGTRADE_CHILD_DECLINE:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameClose(frameId);
        return;
    case DLGTRADE_CHILD_ACCEPT:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && !TradeCliIsPending() && !m_tradeTransaction)
            Confirm();
        return;
    case DLGTRADE_CHILD_VIEW:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            AcceptPrompt();
        return;
    case DLGTRADE_CHILD_CONFIRM:
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_YES && !TradeCliIsPending() && !m_tradeTransaction)
            Accept();
        return;
    case DLGTRADE_CHILD_CART_PLAYER:
        if (n->notifyId == GM_TRADE_CART_NOTIFY_ADDED) {
            if (TradeCliIsPending() || m_tradeTransaction)
                FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_DROP_LAST, nullptr, nullptr);
            else
                Begin(TRADE_TRANSACT_OFFER_ITEM, TradeCliOfferItem((uint32_t)n->notifyData, (uint32_t)n->notifyParam));
        } else if (n->notifyId == GM_TRADE_CART_NOTIFY_REMOVED && m_tradeState != TRADE_STATE_COMPLETING) {
            m_revokeQueue.push_back((uint32_t)n->notifyData);
            if (!m_tradeTransaction)
                RunRevokeQueue();
        }
        return;
    case DLGTRADE_CHILD_GOLD_PLAYER: {
        if (n->notifyId != GM_GOLD_EDIT_NOTIFY_VALUE || m_tradeState == TRADE_STATE_OFFERING ||
            m_tradeState == TRADE_STATE_COMPLETING || !m_revokeQueue.empty())
            return;
        uint32_t         gold = 0, count = 0;
        const TradeItem* items = nullptr;
        TradeCliGetMyOffer(&gold, &count, &items);
        if ((uint32_t)n->notifyData < gold) {
            m_revokeQueue.push_back(0);
            if (!m_tradeTransaction)
                RunRevokeQueue();
        }
        return;
    }
    default: return;
    }
}

int32_t DlgTrade::OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) {
    uint32_t* out = (uint32_t*)reply;
    switch (msgId) {
    case DLGTRADE_MSG_VIEW:
        if (const FrameId view = Child(DLGTRADE_CHILD_VIEW))
            CtlBtnClick(view);
        break;
    case DLGTRADE_MSG_IS_TRADING:
        // The answer also as the result, which the game view reads.
        if (out)
            *out = m_tradeState != TRADE_STATE_NONE;
        *answered = true;
        return m_tradeState != TRADE_STATE_NONE ? 1 : 0;
    case DLGTRADE_MSG_GET_PARTNER:
        if (out)
            *out = m_partner;
        break;
    case DLGTRADE_MSG_GET_STATE:
        if (out)
            *out = m_tradeState;
        break;
    default: return 0;
    }
    *answered = true;
    return 0;
}

int32_t DlgTrade::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    const bool trading = m_tradeState != TRADE_STATE_NONE;
    switch (msgId) {
    case UI_MSG_TRADE_CANCELLED: Close(trading); break;
    case UI_MSG_TRADE_PARTNER_GOLD:
        m_partnerFlags |= PARTNER_SUBMITTED;
        if (trading) {
            FrameEnable(Child(DLGTRADE_CHILD_ACCEPT), m_tradeState == TRADE_STATE_OFFERED && !m_tradeTransaction);
            ShowPartnerOffer();
        }
        break;
    case UI_MSG_TRADE_COMPLETED: Complete(); break;
    case UI_MSG_TRADE_PARTNER_ACCEPTED:
        LinksGet<UiLinks>().commPrintCoded(DLGTRADE_COMM_TYPE, TextEncodeParams(TEXT_NOTICE, TEXT_PARAM_STR1, PartnerName(), 0));
        break;
    case UI_MSG_TRADE_PARTNER_CHANGED:
        m_partnerFlags = (m_partnerFlags & ~PARTNER_SUBMITTED) | PARTNER_MODIFIED;
        if (trading) {
            if (m_tradeState == TRADE_STATE_ACCEPTED)
                m_tradeState = TRADE_STATE_OFFERED;
            ShowPartnerOffer();
            UpdateStatus();
            if (!m_tradeTransaction)
                Restore();
        }
        break;
    case UI_MSG_TRADE_LOCKED:
        m_tradeState = TRADE_STATE_COMPLETING;
        Keep(false);
        Keep(true);
        FrameSendMsg(Child(DLGTRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SET_LOCKED, (const void*)1, nullptr);
        FrameSendMsg(Child(DLGTRADE_CHILD_GOLD_PLAYER), GM_GOLD_EDIT_MSG_FOLLOW, nullptr, nullptr);
        break;
    case UI_MSG_TRADE_OFFER_COUNT:
        if (const UiMsgCount* c = UiMsgPayload<UI_MSG_TRADE_OFFER_COUNT>(msgId, payload)) {
            m_partnerItemCount = c->count;
            if (trading && !(m_partnerFlags & PARTNER_SUBMITTED))
                UpdateStatus();
        }
        break;
    case UI_MSG_TRADE_REQUEST_REFUSED: End(false); break;
    case UI_MSG_TRADE_REQUEST_DONE: End(true); break;
    default: break;
    }
    return 0;
}

// Top to bottom; only shown children take room.
float DlgTrade::Arrange(float width, bool place) {
    const float half = FrameGetStyleLineHeight(0) / 2;
    float       y = 0;
    const auto  shown = [&](int32_t code) {
        const FrameId f = Child(code);
        return f && FrameIsShown(f) ? f : 0;
    };
    const auto row = [&](FrameId left, FrameId right, float rightWidth) {
        const Vec2 l = left ? FrameMeasure(left, {width, 0}) : Vec2{0, 0};
        const Vec2 r = right ? FrameMeasure(right, {rightWidth > 0 ? rightWidth : width, 0}) : Vec2{0, 0};
        const float h = fmaxf(l.y, r.y);
        if (place) {
            if (left)
                FrameSetRect(left, {0, y}, {right ? fmaxf(0, width - r.x - GOLD_GAP) : width, h});
            if (right)
                FrameSetRect(right, {left ? width - r.x : 0, y}, {left ? r.x : width, h});
        }
        y += h;
    };
    if (m_tradeState == TRADE_STATE_NONE) {
        row(shown(DLGTRADE_CHILD_PROMPT), 0, 0);
        y += half;
        const FrameId decline = Child(DLGTRADE_CHILD_DECLINE), view = Child(DLGTRADE_CHILD_VIEW);
        if (ALWAYS_TEXT(decline && view, "declineBtn && viewBtn")) {
            const float h = fmaxf(FrameMeasure(decline, {BUTTON_WIDTH, 0}).y, FrameMeasure(view, {BUTTON_WIDTH, 0}).y);
            if (place) {
                FrameSetRect(decline, {width - BUTTON_WIDTH, y}, {BUTTON_WIDTH, h});
                FrameSetRect(view, {width - 2 * BUTTON_WIDTH - half, y}, {BUTTON_WIDTH, h});
            }
            y += h;
        }
        return y;
    }
    row(shown(DLGTRADE_CHILD_PARTNER_OFFER), shown(DLGTRADE_CHILD_GOLD_PARTNER), 0);
    row(shown(DLGTRADE_CHILD_PARTNER_MODIFYING), 0, 0);
    row(shown(DLGTRADE_CHILD_CART_PARTNER), 0, 0);
    row(shown(DLGTRADE_CHILD_WARN_MODIFIED), 0, 0);
    y += half;
    row(shown(DLGTRADE_CHILD_PLAYER_OFFER), shown(DLGTRADE_CHILD_GOLD_PLAYER), 0);
    row(shown(DLGTRADE_CHILD_CART_PLAYER), 0, 0);
    y += half;
    float x = width, h = 0;
    for (int32_t code : {DLGTRADE_CHILD_CANCEL, DLGTRADE_CHILD_MODIFY, DLGTRADE_CHILD_ACCEPT})
        if (const FrameId b = shown(code)) {
            const Vec2 s = FrameMeasure(b, {BUTTON_WIDTH, 0});
            if (place)
                FrameSetRect(b, {x - BUTTON_WIDTH, y}, {BUTTON_WIDTH, s.y});
            x -= BUTTON_WIDTH + half;
            h = fmaxf(h, s.y);
        }
    return y + h;
}

void DlgTrade::OnLayout(const FrameMsgLayout* layout) {
    if (layout)
        Arrange(layout->width, true);
    Answer(0);
}

void DlgTrade::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    *measure->result = {measure->width, Arrange(measure->width, false)};
    Answer(0);
}

}  // namespace

int32_t DlgTradeFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_ACTIVATE)
        return 0;
    return UiCtlInstanceProc<DlgTrade, CtlDefDlgProc>(hdr, payload, reply);
}
