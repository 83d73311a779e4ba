/*
 * Logs the current account in again from a small dialog and tells the parent whether that
 * succeeded or was cancelled. The login fields drive the login button through their readiness
 * notifications. A click reads the fields, puts up the wait box, subscribes to application events,
 * disables the dialog and starts the login; OnEvent then passes the result to OnLoginResult. There
 * the wait box and the subscription go first, and the result leads to a notification, an enabled
 * dialog or an error box. Closing an error box enables the dialog for another try.
 */
#include "vx/ui/account/actdlgauth.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gctrans.h"
#include "vx/pref/pref.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_TITLE  = 343,
    TEXT_LOGIN  = 344,
    TEXT_CANCEL = 345,
};

constexpr uint32_t STYLE_TITLE_TEXT   = 0;
constexpr int32_t  TEXT_STYLE_TITLE   = 1;
constexpr uint32_t STYLE_BTN_LOGIN    = 0x224002;
constexpr uint32_t STYLE_BTN_CANCEL   = 0x222000;
constexpr uint32_t STYLE_FIELDS       = 0x5000;  // account fixed, no remember box
// Adds 0x2000 to STYLE_FIELDS, a bit the container's style mask lets through to the page.
constexpr uint32_t STYLE_FIELDS_NAMED = 0x7000;  // the same, with a character known
constexpr uint32_t KIND_LOGIN         = 1;
constexpr uint32_t RESULT_LOGGED_OUT  = 8;
constexpr uint32_t RESULT_RETRY       = 11;
constexpr uint32_t RESULT_REPLACED    = 3039;
constexpr uint32_t TEXT_REPLACED      = 247;
constexpr unsigned CHARACTER_CHARS    = 20;  // a chat name's room

const UiLinks& Links() { return LinksGet<UiLinks>(); }

class AuthDialog : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->baseFlags)
            *q->baseFlags = ACT_DLG_AUTH_CLASS_FLAGS;
    }

    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        wchar_t account[ACT_LOGIN_ACCOUNT_CHARS] = {};
        wchar_t character[CHARACTER_CHARS] = {};
        Links().gcGetAccountName(account, ACT_LOGIN_ACCOUNT_CHARS);
        // Terminated by hand, so the name can be used as a string whatever the call wrote.
        account[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        Links().charGetControlledName(character, CHARACTER_CHARS);
        character[CHARACTER_CHARS - 1] = 0;
        // The name saved in the preferences stands in when no controlled character gives one. If
        // both are empty the fields get STYLE_FIELDS.
        if (!character[0])
            StrCopy(character, PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), CHARACTER_CHARS);
        // This struct and the two buffers it points to end with OnCreate, so the fields have to
        // use them while they are being created. LegacyLogin does so and keeps no pointer.
        const ActLoginInitial names = {account, character};

        if (const FrameId title = FrameCreate(id, STYLE_TITLE_TEXT, ACT_DLG_AUTH_CHILD_TITLE, CtlTextProc, 0,
                                              L"TxtTitle")) {
            FrameSetTextStyle(title, TEXT_STYLE_TITLE);
            CtlTextSetCodedText(title, TextEncode(TEXT_TITLE));
        }
        FrameCreate(id, character[0] ? STYLE_FIELDS_NAMED : STYLE_FIELDS, ACT_DLG_AUTH_CHILD_LOGIN, ActLoginFieldsProc,
                    (uintptr_t)&names, L"CtlLogin");
        Button(ACT_DLG_AUTH_CHILD_BTN_LOGIN, STYLE_BTN_LOGIN, TEXT_LOGIN, L"BtnLogin");
        Button(ACT_DLG_AUTH_CHILD_BTN_CANCEL, STYLE_BTN_CANCEL, TEXT_CANCEL, L"BtnCancel");
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"ActDlgAuth");
        // The fields are created before the login button, so readiness they reported meanwhile
        // found no button to enable. It is asked for here instead.
        EnableLogin();
        FieldsMsg(ACT_LOGIN_MSG_FOCUS_FIRST);
    }
    void OnDestroy() override {
        FieldsMsg(ACT_LOGIN_MSG_CLEAR_PASSWORD);
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ACT_DLG_AUTH_CHILD_LOGIN:
            if (n->notifyId == ACT_LOGIN_NOTIFY_READY)
                FrameEnable(Child(ACT_DLG_AUTH_CHILD_BTN_LOGIN), n->notifyData != 0);
            break;
        case ACT_DLG_AUTH_CHILD_BTN_LOGIN:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                StartLogin();
            break;
        case ACT_DLG_AUTH_CHILD_BTN_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, ACT_DLG_AUTH_NOTIFY_CANCELLED, 0, 0);
            break;
        case ACT_DLG_AUTH_CHILD_WAIT:
            // Cancelling does not close the wait box. It stays, disabled against a second click,
            // until the login result arrives and OnLoginResult removes it.
            if (n->notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                Links().gcCancelTransactions(KIND_LOGIN);
                FrameEnable(n->frameId, 0);
            }
            break;
        case ACT_DLG_AUTH_CHILD_BOX_RETRY:
        case ACT_DLG_AUTH_CHILD_BOX_MOVED:
        case ACT_DLG_AUTH_CHILD_BOX:
            // Any box gives the dialog back when closed; after a retry the
            // first empty field takes the focus, else the account.
            if (n->notifyId == UI_BOX_NOTIFY_DONE) {
                // The box may already be on its way out when it reports, and must not be destroyed
                // twice.
                if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                    FrameDestroy(n->frameId);
                // Undoes the SetEnabled(false) of StartLogin, which OnLoginResult leaves in force
                // while an error box is up.
                SetEnabled(true);
                EnableLogin();
                FieldsMsg(n->controlId == ACT_DLG_AUTH_CHILD_BOX_RETRY ? ACT_LOGIN_MSG_FOCUS_FIRST
                                                                       : ACT_LOGIN_MSG_FOCUS_ACCOUNT);
            }
            break;
        default: break;
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (event && event->sourceKey == 0 && event->code == GC_CODE_LOGIN)
            OnLoginResult(event);
    }

private:
    // A child being destroyed counts as absent. StartLogin depends on this: an old wait box still
    // closing does not block a new attempt.
    FrameId Child(int32_t code) const {
        if (!FrameIsValid(frameId))
            return 0;
        const FrameId child = FrameGetChild(frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    int32_t FieldsMsg(uint32_t msgId, void* payload = nullptr, void* reply = nullptr) {
        const FrameId fields = Child(ACT_DLG_AUTH_CHILD_LOGIN);
        return fields ? FrameSendMsg(fields, msgId, payload, reply) : 0;
    }
    void EnableLogin() {
        // Starts at 0, so the button stays off if the fields are missing and nobody fills in the
        // reply.
        uint32_t ready = 0;
        FieldsMsg(ACT_LOGIN_MSG_IS_READY, nullptr, &ready);
        FrameEnable(Child(ACT_DLG_AUTH_CHILD_BTN_LOGIN), ready != 0);
    }
    void SetEnabled(bool enable) {
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId))
            FrameEnable(frameId, enable);
    }
    void Button(int32_t code, uint32_t style, TextId text, const wchar_t* name) {
        if (const FrameId button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, name))
            CtlBtnSetCodedText(button, TextEncode(text));
    }

    // The fields' password is wiped here whatever happens to the login.
    void StartLogin() {
        // A wait box means a login is already under way, so a second click starts no other.
        if (Child(ACT_DLG_AUTH_CHILD_WAIT))
            return;
        ActLoginFields fields;
        FieldsMsg(ACT_LOGIN_MSG_READ, &fields);
        DlgNetCancelCreate(frameId, ACT_DLG_AUTH_CHILD_WAIT);
        // Subscribed before gcLogin is called, so the result cannot arrive unheard. The flag keeps
        // a repeated attempt from subscribing twice.
        if (!m_subscribed && FrameIsValid(frameId)) {
            FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
            m_subscribed = true;
        }
        SetEnabled(false);
        Links().gcLogin(fields.account, fields.password, nullptr);
        // Comes after gcLogin, which is given pointers into this record.
        MemWipe(&fields, sizeof(fields));
    }

    void OnLoginResult(const FrameMsgAppEvent* event) {
        if (const FrameId wait = Child(ACT_DLG_AUTH_CHILD_WAIT))
            FrameDestroy(wait);
        // The subscription lasts for one attempt; the next StartLogin takes it out again.
        if (m_subscribed && FrameIsValid(frameId)) {
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
            m_subscribed = false;
        }
        GcLoginResult result;
        MemZero(&result, sizeof(result));
        // A result too short to fill the record is not read at all. It is logged and the dialog
        // enabled again, with no error box.
        if (event->bytes < sizeof(result) || !event->data) {
            LogMsg(LOG_FAILURE, "Re-login: a result of %u bytes", event->bytes);
            SetEnabled(true);
            return;
        }
        // Works on a copy, because the name is terminated and the result code may be replaced
        // before the error box gets the record.
        MemCopy(&result, event->data, sizeof(result));
        result.accountName[GC_ACCOUNT_NAME_CHARS - 1] = 0;
        switch (result.result) {
        case GC_RESULT_OK: FrameNotify(frameId, ACT_DLG_AUTH_NOTIFY_DONE, 0, 0); return;
        case GC_RESULT_CANCELLED: SetEnabled(true); return;
        case RESULT_RETRY: ActLoginErrorBoxCreate(frameId, ACT_DLG_AUTH_CHILD_BOX_RETRY, result); return;
        case RESULT_REPLACED:
            // The error box is given 247 in place of 3039, so the result must be changed before
            // the box is created.
            result.result = TEXT_REPLACED;
            ActLoginErrorBoxCreate(frameId, ACT_DLG_AUTH_CHILD_BOX_MOVED, result);
            return;
        // Logs out first, then shares the log line and the general error box with the other
        // failures.
        case RESULT_LOGGED_OUT: Links().gcLogout(); [[fallthrough]];
        default:
            LogMsg(LOG_FAILURE, "Re-login err=%u", result.result);
            ActLoginErrorBoxCreate(frameId, ACT_DLG_AUTH_CHILD_BOX, result);
            return;
        }
    }

    bool m_subscribed = false;
};

}  // namespace

// CtlDefDlgProc as the base gives AuthDialog the standard dialog behaviour under its own handlers.
int32_t UiActDlgAuthProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AuthDialog, CtlDefDlgProc>(hdr, payload, reply);
}
