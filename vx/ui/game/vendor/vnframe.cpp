// The vendor window, its table of service pages, the pages' reply handling
// and the quantity edit.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uiscreen.h"
#include "vx/uimsg/uimsg.h"

#include <wchar.h>

namespace vendor {

// Runs the vendor window as one tab control that gains a page for each service announced to it. A
// VN_MSG_ADD_SERVICE message reaches VnFrame, which looks the service kind up in the table below
// and hands the page's frame procedure and the service header to the tab control. The pages share
// VnPage for their replies: a result or done message counts only while m_issued is set and the
// kind matches, then ends in a message box or a sound. VnQuantity is the number field with a
// spinner, and its values pass through VnQuantityClamp, whether typed, stepped or set by message.
struct ServiceRow {
    FrameProc page;
    uint32_t  tabText;
};

// Indexed by the service kind; a null page is a service this client shows
// no page for; a row without a tab text (7) is no service at all.
const ServiceRow s_vendorServices[VN_SERVICE_KINDS] = {
    {VnAccountNameProc, 58765},  // 0 account name
    {VnBuyProc, 964},    // 1 buy
    {VnCollectProc, 968},  // 2 collect
    {VnCraftProc, 972},  // 3 craft
    {VnCustomizeProc, 977},  // 4 customize
    {VnGuildAddServiceProc, 980},     // 5 guild add service
    {VnGuildAdjustFactionProc, 1008},  // 6 guild faction
    {nullptr, 0},        // 7 none
    {VnGuildRegisterProc, 1023},  // 8 guild register
    {VnGuildTabardProc, 1036},    // 9 guild tabard
    {VnLearnSkillProc, 1038},  // 10 learn skill
    {VnSellProc, 1045},  // 11 sell
    {VnTradeBuyProc, 1049},   // 12 trade buy
    {VnTradeSellProc, 1056},  // 13 trade sell
    {VnUnlockHeroProc, 36206},  // 14 unlock hero
    {VnUnlockItemProc, 1071},  // 15 unlock item
    {VnUnlockSkillProc, 1077},  // 16 unlock skill
};

constexpr uint32_t TEXT_QUANTITY = 1044;
constexpr uint32_t QUANTITY_LABEL_STYLE = 0x28000, QUANTITY_EDIT_STYLE = 0x800000, QUANTITY_SPIN_STYLE = 0x8000;
// Ten digits hold the largest 32-bit value, 4294967295.
constexpr uint32_t QUANTITY_CHARS = 10;

// ---- the window ----

class VnFrame : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameCreate(frameId, VN_PAGES_STYLE, VN_CHILD_PAGES, UiCtlTabProc, 0, L"Pages");
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        // Other messages return 0 with *answered untouched, so they count as not handled here.
        if (msgId != VN_MSG_ADD_SERVICE)
            return 0;
        *answered = true;
        AddService((const UiMsgAccumHeader*)payload);
        return 1;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (!ALWAYS_TEXT(n->controlId == VN_CHILD_PAGES, "msg.controlId == CTL_PAGE"))
            return;
        if (n->notifyId == CTL_PAGE_NOTIFY_CHOSEN) {
            const FrameId pages = FrameGetChild(frameId, VN_CHILD_PAGES);
            // Every page is told, not just the chosen one. The tab control is tested again each
            // round because a page's handler has run in between.
            for (uint32_t i = 0; i < m_pageCount && FrameIsValid(pages); ++i)
                if (const FrameId page = CtlPageGetPage(pages, (int32_t)i))
                    FrameSendMsg(page, VN_MSG_PAGE_CHANGED, nullptr, nullptr);
        } else if (n->notifyId == CTL_PAGE_NOTIFY_PAGE && n->notifyData) {
            // A page's own notification arrives wrapped: the outer id only says that a page spoke,
            // the inner notifyId says what.
            const CtlPageNotify* page = (const CtlPageNotify*)n->notifyData;
            // Destroying the window is the last thing done here; no member is touched afterwards.
            if (page->notifyId == VN_NOTIFY_CLOSE)
                FrameDestroy(frameId);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId pages = FrameGetChild(frameId, VN_CHILD_PAGES); pages && layout)
            FrameSetRect(pages, {0, 0}, {layout->width, layout->height});
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId pages = FrameGetChild(frameId, VN_CHILD_PAGES);
        // Without a tab control there is nothing to measure, and the message is left unanswered.
        if (!measure || !measure->result || !pages)
            return;
        *measure->result = FrameMeasure(pages, {measure->width, measure->height});
        Answer(0);
    }

private:
    void AddService(const UiMsgAccumHeader* service) {
        if (!ALWAYS_TEXT(service, "service"))
            return;
        // Null for kind 7 and for kinds past the table's end; both are logged and get no tab.
        const FrameProc page = VnServicePage(service->kind);
        if (!page) {
            LogMsg(LOG_WARNING, "Vendor: service %u has no page; not shown", service->kind);
            return;
        }
        const FrameId pages = FrameGetChild(frameId, VN_CHILD_PAGES);
        if (!pages)
            return;
        // The running count becomes the page's code, so codes go 0, 1, 2 in order of arrival and
        // OnNotify can walk them. A kind offered twice gets two tabs. The service pointer itself
        // goes along as the page's create parameter.
        CtlPageAddPage(pages, (uintptr_t)TextEncode(VnServiceTabText(service->kind)), 0, (int32_t)m_pageCount, page,
                       (uintptr_t)service);
        ++m_pageCount;
        FrameInvalidateSize(frameId);
    }

    // Pages added so far and also the next page's code; it only grows.
    uint32_t m_pageCount = 0;
};

// ---- the quantity edit ----

class VnQuantity : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameCreate(id, QUANTITY_LABEL_STYLE, VN_QUANTITY_CHILD_LABEL, CtlTextProc, (uintptr_t)TextEncode(TEXT_QUANTITY),
                    L"TxtLabel");
        if (const FrameId edit = FrameCreate(id, QUANTITY_EDIT_STYLE, VN_QUANTITY_CHILD_EDIT, UiCtlEditProc, 0, L"Edit"))
            CtlEditSetMaxChars(edit, QUANTITY_CHARS + 1);
        FrameCreate(id, QUANTITY_SPIN_STYLE, VN_QUANTITY_CHILD_SPINNER, UiCtlSpinProc, 0, L"Spinner");
        // Creating the children can run other code, so the frame is tested through the local id
        // before any member is written.
        if (!FrameIsValid(id))
            return;
        // Without a create parameter step, max and value keep their default of 1. Step and max are
        // stored first because the clamp needs them.
        if (const VnQuantityCreate* p = create ? (const VnQuantityCreate*)create->createParam : nullptr) {
            m_step = p->step;
            m_max = p->max;
            m_value = VnQuantityClamp(p->value, m_step, m_max);
        }
        Rewrite();
        FrameApplyForm(id, L"VnQuantity");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == VN_QUANTITY_CHILD_EDIT) {
            // Text set by Rewrite must not be taken for typing, hence the flag.
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_rewriting) {
                wchar_t text[QUANTITY_CHARS + 8] = {};
                CtlEditGetText(n->frameId, QUANTITY_CHARS + 8, text);
                // The text is left alone while the player types. With step 5 and max 250, typing
                // 12 makes the value 10 while the edit still shows 12; losing the focus then
                // rewrites it to 10.
                Change(VnQuantityParse(text), false);
            } else if (n->notifyId == CTL_EDIT_NOTIFY_FOCUS_LOST) {
                Rewrite();
            } else if (n->notifyId >= CTL_EDIT_NOTIFY_ENTER && n->notifyId <= CTL_EDIT_NOTIFY_TAB) {
                // No rewrite here; that belongs to the focus-lost notification.
                FrameSetFocus(0);
            }
        } else if (n->controlId == VN_QUANTITY_CHILD_SPINNER) {
            const uint32_t step = m_step ? m_step : 1;
            // Both directions avoid unsigned wrap: down stops at one step, up goes to the max when
            // the sum would not fit. From a max of 99 with step 10, down asks for 89 and the clamp
            // makes it 80.
            if (n->notifyId == UI_SPIN_NOTIFY_DOWN)
                Change(m_value > step ? m_value - step : step, true);
            else if (n->notifyId == UI_SPIN_NOTIFY_UP)
                Change(m_value > 0xFFFFFFFFu - step ? m_max : m_value + step, true);
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // The payload carries the number itself in the pointer, not an address.
        const uint32_t value = (uint32_t)(uintptr_t)payload;
        switch (msgId) {
        case VN_QUANTITY_MSG_GET:
            if (reply)
                *(uint32_t*)reply = m_value;
            break;
        case VN_QUANTITY_MSG_SET_STEP:
            // Only stored: the value is not clamped again until it next changes or a max is set.
            // To have a new step applied at once, send it before the max.
            m_step = value;
            break;
        case VN_QUANTITY_MSG_SET_MAX:
            m_max = value;
            m_value = VnQuantityClamp(m_value, m_step, m_max);
            Rewrite();
            break;
        case VN_QUANTITY_MSG_SET:
            // Values set by message, here and through the max, send no VN_QUANTITY_NOTIFY_CHANGED;
            // only Change does.
            m_value = VnQuantityClamp(value, m_step, m_max);
            Rewrite();
            break;
        default:
            return 0;
        }
        *answered = true;
        return 1;
    }

private:
    void Change(uint32_t wanted, bool rewrite) {
        const uint32_t value = VnQuantityClamp(wanted, m_step, m_max);
        // Compared after clamping, so input that lands on the same value sends no notification:
        // with step 5, going from 12 to 13 stays at 10.
        if (value == m_value)
            return;
        m_value = value;
        // The text is rewritten before the notification, so the receiver finds edit and value in
        // agreement.
        if (rewrite)
            Rewrite();
        FrameNotify(frameId, VN_QUANTITY_NOTIFY_CHANGED, m_value, 0);
    }
    void Rewrite() {
        const FrameId edit = FrameGetChild(frameId, VN_QUANTITY_CHILD_EDIT);
        if (!edit)
            return;
        wchar_t text[16];
        swprintf(text, 16, L"%u", m_value);
        m_rewriting = true;
        CtlEditSetText(edit, text);
        m_rewriting = false;
    }

    uint32_t m_step = 1, m_max = 1, m_value = 1;
    bool     m_rewriting = false;
};

// ---- the pages' replies ----

void VnPage::PageInit(uint32_t kind, int32_t boxCode) {
    m_kind = kind;
    m_boxCode = boxCode;
    UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_RESULT>(frameId);
    // Kinds without a done sound never hear the done message; for them only a result clears
    // m_issued here.
    if (VnTransactionDoneSound(kind))
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(frameId);
}

int32_t VnPage::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
        // Replies are told apart by kind alone, so of two pages of one kind the one with no
        // request pending must ignore them. Returns 0 in every case.
        if (r->kind != m_kind || !m_issued)
            return 0;
        // Cleared before the box is shown, so a repeated result is ignored.
        m_issued = false;
        ShowResult(r->result);
    } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
        if (d->kind != m_kind || !m_issued)
            return 0;
        m_issued = false;
        PlayDoneSound();
    }
    return 0;
}

void VnPage::ShowResult(uint32_t result) { ShowBox(TextEncode(VnTransactionResultText(m_kind, result))); }

void VnPage::ShowBox(const wchar_t* codedText) {
    // A page has one box at a time: the old one is removed first, as both use the same child code.
    if (const FrameId old = FrameGetChild(frameId, m_boxCode))
        FrameDestroy(old);
    UiMessageBoxCreate(frameId, m_boxCode, codedText, false, false);
}

void VnPage::PlayDoneSound() const {
    if (const uint32_t sound = VnTransactionDoneSound(m_kind))
        UiPlaySound(UiArtName(sound).c_str(), 0);
}

}  // namespace vendor

using namespace vendor;

// False for kind 7 and for kinds past the table, whose tab text is 0.
bool VnServiceOffered(uint32_t kind) { return VnServiceTabText(kind) != 0; }

FrameProc VnServicePage(uint32_t kind) { return kind < VN_SERVICE_KINDS ? s_vendorServices[kind].page : nullptr; }

uint32_t VnServiceTabText(uint32_t kind) { return kind < VN_SERVICE_KINDS ? s_vendorServices[kind].tabText : 0; }

uint32_t VnTransactionResultText(uint32_t service, uint32_t code) {
    // Code 2 depends on the service. Codes without a case, such as 0, 4, 13 and 16, share the
    // general text 1084.
    switch (code) {
    case 1: return 58771;
    case 2: return service == 0 ? 58770 : service == CHAR_TRANSACTION_GUILD_REGISTER ? 1033 : 1084;
    case 3: return 1083;
    case 5: return 1085;
    case 6: return 1086;
    case 7: return 1088;
    case 8: return 1089;
    case 9: return 1087;
    case 10: return 1055;
    case 11: return 1064;
    case 12: return 1035;
    case 14: return 1034;
    case 15: return 1091;
    case 17: return 1090;
    case 18: return 1092;
    case 19: return 1093;
    default: return 1084;
    }
}

// Zero means no sound; PageInit also uses that to decide whether to subscribe.
uint32_t VnTransactionDoneSound(uint32_t service) {
    switch (service) {
    case CHAR_TRANSACTION_BUY:
    case CHAR_TRANSACTION_TRADE_BUY:
    case CHAR_TRANSACTION_TRADE_SELL:
    case CHAR_TRANSACTION_LEARN_SKILL: return VN_SOUND_TRANSACTION_DONE;
    case CHAR_TRANSACTION_COLLECT:
    case CHAR_TRANSACTION_CRAFT: return VN_SOUND_COLLECT_DONE;
    case CHAR_TRANSACTION_SELL: return VN_SOUND_SELL_DONE;
    case CHAR_TRANSACTION_CUSTOMIZE: return VN_SOUND_CUSTOMIZE_DONE;
    default: return 0;
    }
}

uint32_t VnQuantityClamp(uint32_t value, uint32_t step, uint32_t max) {
    if (!step)
        step = 1;
    // The max is tested before rounding, so it can be reached even when it is no multiple of the
    // step. With step 10 and max 25, 27 gives 25, 24 gives 20 and 4 gives 10. A max of 0 always
    // gives 0.
    if (value >= max)
        return max;
    if (value < step)
        return step;
    return value - value % step;
}

uint32_t VnQuantityParse(const wchar_t* text) {
    uint64_t value = 0;
    // Stops at the first character that is no digit: "12a" gives 12, and null or empty text gives
    // 0.
    for (const wchar_t* c = text; c && *c >= L'0' && *c <= L'9'; ++c) {
        value = value * 10 + (uint32_t)(*c - L'0');
        // Tested after each digit, so the 64-bit value cannot overflow; 4294967296 and above
        // become 4294967295.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return (uint32_t)value;
}

int32_t VnFrameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnFrame>(hdr, payload, reply);
}

int32_t VnQuantityProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnQuantity>(hdr, payload, reply);
}
