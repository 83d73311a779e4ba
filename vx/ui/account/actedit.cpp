// The account window: the start page of the account's type, whose choices
// lead "Next" to the account's web page, and the password-reset page.  The
// controls come and go by the account window's table; this file gives the
// pages their links, titles and forms and answers the controls.
#include "vx/ui/account/actedit.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/pref/pref.h"
#include "vx/ui/account/actcreate.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiedittable.h"
#include "vx/ui/uiinterfacestate.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_RESET_SENT = 341,
    TEXT_WEB_TITLE  = 97913,
    TEXT_EXPLAIN    = 136,
    TEXT_NAME       = 137,
    TEXT_PASSWORD   = 140,
    TEXT_ADDRESS    = 138,
    TEXT_LINK       = 41047,
};

constexpr int      URL_ACCOUNT_PAGE = 17;
constexpr int      URL_PORTAL = 34;
constexpr uint32_t LINK_ANCHOR = 1;
constexpr uint32_t ERROR_KIND_RESET = 18;
constexpr uint32_t RESULT_RESET_ON_THE_WEB = 84;  // the reset goes on on the account's web page
constexpr float    FADE_SECONDS = 0.25f;
constexpr int32_t  TEXT_STYLE_NOTE = 8;
constexpr uint32_t STYLE_WEB_TITLE = 0x24000;

// Account types of the login layer.
enum : uint32_t {
    ACCOUNT_COIN_B   = 4,
    ACCOUNT_PORTAL   = 8,
    ACCOUNT_COIN_A   = 9,
    ACCOUNT_COIN_B2  = 13,
};

struct PageLook {
    int32_t        page;
    TextId         title;
    const wchar_t* form;
};
// Show looks up the current page here for the top bar's title and the window's form. Pages may
// share either one; a page without a row would keep the title and form last set.
const PageLook PAGE_LOOKS[] = {
    {ACT_EDIT_PAGE_ADDRESS, 147, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_PASSWORD, 146, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_WEB_COIN_B, 80, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_WEB_COIN_A, 80, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_WEB_PORTAL, 80, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_ACCOUNT_NAME, 148, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_RESET, 339, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_RESET_NEXT, 339, L"ActEdit-Base"},
    {ACT_EDIT_PAGE_TYPE_DEFAULT, 149, L"ActEdit-TypeDefault"},
    {ACT_EDIT_PAGE_TYPE_COIN_A, 151, L"ActEdit-TypeOltrexCoin"},
    {ACT_EDIT_PAGE_TYPE_COIN_B, 150, L"ActEdit-TypeOltrexCoin"},
    {ACT_EDIT_PAGE_TYPE_PORTAL, 153, L"ActEdit-TypeKestrel"},
};

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Yes and done count alike in this window: neither repeats a request.
bool Closes(uint32_t code) { return code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES; }

// Keeps the window's place in m_state, which holds the current page, the page Next leads to and
// the page Previous returns to. Buttons change those links, and Show then brings controls, title
// and form into line with them, so a change of state needs a Show after it. The password reset is
// the one request made here: Reset disables the controls, puts up the wait box and subscribes, and
// OnEvent undoes this and picks the outcome. Close ends the window.
class AccountEdit : public UiCtlBase {
public:
    // The screen fills the frame that holds it.
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= FRAME_STYLE_FILL; }
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // The reset style goes before the account type: with it the window opens on the reset page
        // whoever is logged in.
        const int32_t first =
            (Styles() & ACT_EDIT_STYLE_RESET) ? ACT_EDIT_PAGE_RESET : ActEditStartPage(Links().gcGetAccountType());
        // The state must be set before Show, which reads the page from it. The reset pane also
        // asks this window for the page as soon as it is created.
        UiInterfaceStateInit(&m_state, UI_EDIT_STATES, first);
        Show();
    }
    void OnDestroy() override { Unsubscribe(); }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const uint32_t code = n->notifyId;
        const bool     clicked = code == CTL_BTN_NOTIFY_CLICKED;
        // Taken before the switch, so the cases work with the page on which the control was
        // pressed.
        const int32_t  page = UiInterfaceStateGet(&m_state);
        switch (n->controlId) {
        case ACT_EDIT_CHILD_TYPE_NAME:
            if (clicked)
                Choose(ACT_EDIT_PAGE_ACCOUNT_NAME);
            break;
        case ACT_EDIT_CHILD_TYPE_PASSWORD:
            // A choice only sets where Next leads; the page stays. On the COIN_A start page it
            // links to ACT_EDIT_PAGE_WEB_COIN_A, on the default one to ACT_EDIT_PAGE_PASSWORD.
            if (clicked)
                Choose(page == ACT_EDIT_PAGE_TYPE_COIN_A   ? ACT_EDIT_PAGE_WEB_COIN_A
                       : page == ACT_EDIT_PAGE_TYPE_COIN_B ? ACT_EDIT_PAGE_WEB_COIN_B
                                                           : ACT_EDIT_PAGE_PASSWORD);
            break;
        case ACT_EDIT_CHILD_TYPE_ADDRESS:
            // Works like the password choice but has a case of its own for the portal's start
            // page.
            if (clicked)
                Choose(page == ACT_EDIT_PAGE_TYPE_COIN_A   ? ACT_EDIT_PAGE_WEB_COIN_A
                       : page == ACT_EDIT_PAGE_TYPE_COIN_B ? ACT_EDIT_PAGE_WEB_COIN_B
                       : page == ACT_EDIT_PAGE_TYPE_PORTAL ? ACT_EDIT_PAGE_WEB_PORTAL
                                                           : ACT_EDIT_PAGE_ADDRESS);
            break;
        case ACT_EDIT_CHILD_NEXT:
            if (clicked)
                Next();
            break;
        case ACT_EDIT_CHILD_PREV:
            if (clicked && UiInterfaceStateGetBack(&m_state) != UI_INTERFACE_STATE_NONE) {
                UiInterfaceStateBack(&m_state);
                Show();
            }
            break;
        case ACT_EDIT_CHILD_CANCEL:
            if (clicked)
                Close();
            break;
        case ACT_EDIT_CHILD_RESET:
            if (clicked)
                Reset();
            break;
        case ACT_EDIT_CHILD_TYPE_LINK:
            // Other anchors in the text, and notifications that are not anchors, do nothing.
            if (code == CTL_TEXTML_NOTIFY_ANCHOR && n->notifyData == LINK_ANCHOR)
                Links().urlOpen(URL_PORTAL);
            break;
        case ACT_EDIT_CHILD_PASSWORD_RESET:
            // For the page question, notifyData is the address of a uint32_t in the pane, which is
            // filled in before the notification returns.
            if (code == ACT_EDIT_WEB_NOTIFY_CLOSE)
                Close();
            else if (code == ACT_EDIT_WEB_NOTIFY_PAGE && n->notifyData)
                *(uint32_t*)n->notifyData = (uint32_t)page;
            break;
        // The wait box's code is the base code plus the kind of request it waits for, the same sum
        // that Reset and OnEvent use.
        case ACT_EDIT_CHILD_WAIT + GC_KIND_RESET_PASSWORD:
            if (code == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                // The box is disabled against a second press and remains until the reply reaches
                // OnEvent.
                FrameEnable(n->frameId, 0);
                Links().gcCancelTransactions(GC_KIND_RESET_PASSWORD);
            }
            break;
        case ACT_EDIT_CHILD_ERROR:
            if (Closes(code)) {
                FrameDestroy(n->frameId);
                // Away from the reset page the pending link is dropped, so Next has nowhere to
                // lead until a new choice is made. On the reset page Show works the link out again
                // from the address.
                if (page != ACT_EDIT_PAGE_RESET)
                    UiInterfaceStateSetNext(&m_state, UI_INTERFACE_STATE_NONE);
                Show();
                Enable(true);
            }
            break;
        case ACT_EDIT_CHILD_MESSAGE:
            if (Closes(code))
                Close();
            break;
        default: break;
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        // The subscription flag is tested too, so an event that comes when no reset is out changes
        // nothing.
        if (!event || event->sourceKey != 0 || event->code != GC_CODE_RESET_PASSWORD || !m_subscribed)
            return;
        struct {
            uint32_t result;
            wchar_t  address[ACT_EDIT_ADDRESS_CHARS];
        } reply;
        // Zeroed first because the copy may be partial: a reply of only four bytes sets the result
        // and leaves the address empty. A longer one is cut to the size of this struct.
        MemZero(&reply, sizeof(reply));
        // A reply too short to carry its result counts as cancelled.
        if (event->data && event->bytes >= sizeof(reply.result))
            MemCopy(&reply, event->data, event->bytes < sizeof(reply) ? event->bytes : sizeof(reply));
        else
            reply.result = 1;
        // A reply that fills the whole array might carry no terminator, and the address is used as
        // a string below.
        reply.address[ACT_EDIT_ADDRESS_CHARS - 1] = 0;
        Unsubscribe();
        if (const FrameId wait = Child(ACT_EDIT_CHILD_WAIT + GC_KIND_RESET_PASSWORD))
            FrameDestroy(wait);
        if (reply.result == 0) {
            UiMessageBoxCreate(frameId, ACT_EDIT_CHILD_MESSAGE,
                               TextEncodeParams(TEXT_RESET_SENT, TEXT_PARAM_STR1, reply.address, 0), true, false);
        } else if (reply.result == RESULT_RESET_ON_THE_WEB) {
            // Next acts on the link found in the state, so the page and its link are both set
            // before it is called. The order here is what makes the web page open without a
            // further press.
            UiInterfaceStateSet(&m_state, ACT_EDIT_PAGE_RESET_NEXT);
            UiInterfaceStateSetNext(&m_state, ACT_EDIT_PAGE_WEB_PORTAL);
            Show();
            Next();
        } else if (reply.result != 1) {
            UiErrorRecord record;
            MemZero(&record, sizeof(record));
            record.code = reply.result;
            UiErrorBoxCreate(frameId, ACT_EDIT_CHILD_ERROR, ERROR_KIND_RESET, &record);
        }
        // Result 1 shows no box and just gives the controls back. With an error box up they stay
        // disabled, and closing it enables them in OnNotify.
        if (!Child(ACT_EDIT_CHILD_ERROR))
            Enable(true);
    }

private:
    FrameId Child(int32_t code) const { return FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0; }
    bool    HasNext() const { return UiInterfaceStateGetNext(&m_state) != UI_INTERFACE_STATE_NONE; }

    // The reset page's Reset waits for an address to send it to: its next
    // link stands for one.
    void LinkReset() {
        wchar_t address[ACT_EDIT_ADDRESS_CHARS] = {};
        // The pane writes the address into the buffer passed as payload. Without a pane the buffer
        // stays empty, which reads as no address.
        if (const FrameId pane = Child(ACT_EDIT_CHILD_PASSWORD_RESET))
            FrameSendMsg(pane, ACT_EDIT_WEB_MSG_ADDRESS, address, nullptr);
        UiInterfaceStateSetNext(&m_state, address[0] ? ACT_EDIT_PAGE_RESET_NEXT : UI_INTERFACE_STATE_NONE);
    }
    void Show() {
        const int32_t page = UiInterfaceStateGet(&m_state);
        // A page the state table does not accept leaves the controls as they were.
        if (!ALWAYS_TEXT(UiInterfaceStateValidate(&m_state, page), "m_state.ValidateState(state)") ||
            !FrameIsValid(frameId))
            return;
        // Comes before LinkReset because the address is asked of the pane, and the pane is among
        // the controls that come and go with the page.
        UiEditControlsApply(frameId, (uint32_t)page, HasNext(),
                            UiInterfaceStateGetBack(&m_state) != UI_INTERFACE_STATE_NONE);
        if (page == ACT_EDIT_PAGE_RESET) {
            LinkReset();
            // HasNext is asked again here, since LinkReset may have just changed the link that the
            // controls were applied with.
            FrameEnable(Child(ACT_EDIT_CHILD_RESET), HasNext());
        }
        for (const PageLook& look : PAGE_LOOKS) {
            if (look.page != page)
                continue;
            if (const FrameId title = Child(ACT_EDIT_CHILD_TOP_BAR))
                CtlTextSetCodedText(title, TextEncode(look.title));
            if (FrameIsValid(frameId))
                FrameApplyForm(frameId, look.form);
        }
    }
    // Passes on whether a next page exists, so that enabling the controls again can take account
    // of it for Next.
    void Enable(bool enable) {
        if (FrameIsValid(frameId))
            UiEditControlsEnable(frameId, enable, HasNext());
    }
    void Choose(int32_t target) {
        UiInterfaceStateSetNext(&m_state, target);
        Show();
    }
    // The pages of the account's settings live on its web page: Next opens
    // it and the window stays.
    void Next() {
        const int32_t next = UiInterfaceStateGetNext(&m_state);
        // A range test, so it depends on the order of the page constants: a page added between
        // these two would open the web page instead of being shown. The state is left alone, so
        // pressing Next again opens the web page again.
        if (next >= ACT_EDIT_PAGE_ADDRESS && next <= ACT_EDIT_PAGE_ACCOUNT_NAME) {
            Links().urlOpen(URL_ACCOUNT_PAGE);
        } else if (next != UI_INTERFACE_STATE_NONE) {
            // Pages outside that range are shown in this window; the reset page's link to
            // ACT_EDIT_PAGE_RESET_NEXT is meant for this branch.
            UiInterfaceStateNext(&m_state);
            Show();
        }
    }
    void Reset() {
        wchar_t       address[ACT_EDIT_ADDRESS_CHARS] = {};
        const FrameId pane = Child(ACT_EDIT_CHILD_PASSWORD_RESET);
        // While subscribed, a reset is already out, so the flag also keeps a second one from
        // starting.
        if (m_subscribed || !pane)
            return;
        FrameSendMsg(pane, ACT_EDIT_WEB_MSG_ADDRESS, address, nullptr);
        address[ACT_EDIT_ADDRESS_CHARS - 1] = 0;
        // Leaves before anything is disabled; with no address there would be no request, and so no
        // reply to enable the controls again.
        if (!address[0])
            return;
        Enable(false);
        DlgNetCancelCreate(frameId, ACT_EDIT_CHILD_WAIT + GC_KIND_RESET_PASSWORD);
        // Checked again after the calls above, so that nothing is subscribed or sent for a window
        // that has gone.
        if (!FrameIsValid(frameId))
            return;
        // Listening starts before the request is made, so that the reply cannot be missed.
        FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
        m_subscribed = true;
        Links().gcResetPassword(address);
    }
    void Unsubscribe() {
        if (m_subscribed && FrameIsValid(frameId))
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
        m_subscribed = false;
    }
    void Close() {
        // The window lives on while it fades, so a second press could arrive; the flag keeps it to
        // one fade and one notification.
        if (m_closing || !FrameIsValid(frameId))
            return;
        m_closing = true;
        // The fade runs for a quarter of a second and destroys the frame at its end. The parent is
        // notified right away, while the frame still exists.
        FrameFadeOpacity(frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
        FrameNotify(frameId, ACT_EDIT_NOTIFY_CLOSED, 0, 0);
    }

    UiInterfaceState m_state;
    bool             m_subscribed = false;
    bool             m_closing = false;
};

// The reset page's pane: the address is the login layer's account, or the
// account the login screen remembers when nobody is logged in.
class EditWeb : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        if (const FrameId title = FrameCreate(id, STYLE_WEB_TITLE, 1, CtlTextProc, 0, L"Title")) {
            FrameSetTextStyle(title, TEXT_STYLE_NOTE);
            CtlTextSetCodedText(title, TextEncode(TEXT_WEB_TITLE));
        }
        if (!FrameIsValid(id))
            return;
        FrameAddClass(id, UiActBannerPaint, ACT_BANNER_FLAG_ALT | ACT_BANNER_FLAG_DIM);
        FrameApplyForm(id, L"ActEditWeb");
        AskPage();
    }
    // Asks again whenever the pane is shown, because the window may have moved to another page
    // since the last answer.
    void OnShow(uintptr_t show) override {
        if (show)
            AskPage();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Child 0 is the pane's close button; the account window answers this notification with
        // Close.
        if (n && n->controlId == 0 && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotify(frameId, ACT_EDIT_WEB_NOTIFY_CLOSE, 0, 0);
    }
    // Answers the address question that LinkReset and Reset ask. The payload, though const, is the
    // buffer to fill, and it must hold ACT_EDIT_ADDRESS_CHARS characters. The message counts as
    // answered even when the buffer is null, but then returns 0.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        if (msgId != ACT_EDIT_WEB_MSG_ADDRESS)
            return 0;
        *answered = true;
        wchar_t* address = (wchar_t*)payload;
        if (!address)
            return 0;
        // Emptied first, so that the test after the call shows whether the login layer gave a
        // name.
        address[0] = 0;
        Links().gcGetAccountName(address, ACT_EDIT_ADDRESS_CHARS);
        if (!address[0])
            StrCopy(address, PrefGetString(PREF_STRING_EMAIL), ACT_EDIT_ADDRESS_CHARS);
        address[ACT_EDIT_ADDRESS_CHARS - 1] = 0;
        return 1;
    }

private:
    void AskPage() {
        // Passes the address of m_page, so the parent writes its answer straight into this object
        // and must do so during the notification.
        if (FrameIsValid(frameId))
            FrameNotify(frameId, ACT_EDIT_WEB_NOTIFY_PAGE, (uintptr_t)&m_page, 0);
    }
    uint32_t m_page = 0;
};

// The start pages' controls, each a base control with its text.
class TypeExplain : public UiCtlBase {
public:
    // The text goes in through the base control's create parameter, so CtlTextProc has it from its
    // own creation on.
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->baseCreateParam = (uintptr_t)TextEncode(TEXT_EXPLAIN); }
    void OnCreate(const FrameMsgCreate*) override {
        // The base control handles its creation first; style and banner are then put on the
        // finished text control.
        BaseAnswer();
        if (!FrameIsValid(frameId))
            return;
        FrameSetTextStyle(frameId, TEXT_STYLE_NOTE);
        FrameAddClass(frameId, UiActBannerPaint, ACT_BANNER_FLAG_DIM);
    }
};

// The label is a template argument, so one class serves the name, password and address buttons.
// The radio style suits them, as a press marks a choice and leaves the page standing.
template <TextId Label> class TypeButton : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        *q->style |= CTL_BTN_STYLE_RADIO;
        *q->baseCreateParam = (uintptr_t)TextEncode(Label);
    }
};

class TypeLink : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->baseCreateParam = (uintptr_t)TextEncode(TEXT_LINK); }
};

}  // namespace

// Types 4 and 13 share one start page, 8 and 9 have their own, and every other value gets the
// default page, so an unknown type still opens a window.
int32_t ActEditStartPage(uint32_t accountType) {
    switch (accountType) {
    case ACCOUNT_COIN_B:
    case ACCOUNT_COIN_B2: return ACT_EDIT_PAGE_TYPE_COIN_B;
    case ACCOUNT_PORTAL: return ACT_EDIT_PAGE_TYPE_PORTAL;
    case ACCOUNT_COIN_A: return ACT_EDIT_PAGE_TYPE_COIN_A;
    default: return ACT_EDIT_PAGE_TYPE_DEFAULT;
    }
}

int32_t UiActEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AccountEdit>(hdr, payload, reply);
}

int32_t UiActEditWebProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EditWeb>(hdr, payload, reply);
}

int32_t ActEditTypeExplainProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TypeExplain, CtlTextProc>(hdr, payload, reply);
}

int32_t ActEditTypeNameBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TypeButton<TEXT_NAME>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t ActEditTypePasswordBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TypeButton<TEXT_PASSWORD>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t ActEditTypeAddressBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TypeButton<TEXT_ADDRESS>, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t ActEditTypeLinkProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TypeLink, CtlTextMlProc>(hdr, payload, reply);
}
