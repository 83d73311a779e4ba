// The account forms' rules and the change of the account's address, one of
// the login screen's dialogs: the new address twice and the password.
#include "vx/ui/account/actdlgstep.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_LITERAL      = 8,
    TEXT_CANCEL       = 24,
    TEXT_SUBMIT       = 33,
    TEXT_PASSWORD     = 172,
    TEXT_TITLE        = 310,
    TEXT_ADDRESS      = 312,
    TEXT_ADDRESS_TWICE = 313,
    TEXT_MISMATCH     = 316,
    TEXT_SAME_ADDRESS = 317,
    TEXT_BAD_ADDRESS  = 1276,
};

constexpr uint32_t STYLE_TITLE    = 0x40000;
constexpr uint32_t STYLE_MASKED   = 0x1000000;
constexpr uint32_t STYLE_SUBMIT   = 0x224002;
constexpr uint32_t STYLE_CANCEL   = 0x222000;
constexpr uint32_t COLOR_LABEL    = 0xFFFFEAB8;
constexpr uint32_t EMAIL_FLAGS    = 0;  // "name@host.domain"
// Tells gcCancelTransactions which kind of request to cancel; it must not be mixed up with
// ERROR_KIND_CHANGE_EMAIL, which goes to the error box.
constexpr uint32_t KIND_CHANGE_EMAIL = 2;
constexpr uint32_t ERROR_KIND_CHANGE_EMAIL = 16;
constexpr unsigned PASSWORD_MIN_CHARS = 7;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// The form is disabled while a request or a box is up. Closing the box or a cancelled reply
// enables it again; after a success it stays disabled and the parent is told. Results come through
// OnEvent, which hears them between Submit and Unsubscribe.
class ChangeEmail : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        wchar_t account[ACT_LOGIN_ACCOUNT_CHARS] = {};
        Links().gcGetAccountName(account, ACT_LOGIN_ACCOUNT_CHARS);
        // Terminated by hand before the name goes into the title.
        account[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        if (const FrameId title = FrameCreate(id, STYLE_TITLE, ACT_EMAIL_CHILD_TITLE, CtlTextProc, 0, L"TxtTitle"))
            CtlTextSetCodedText(title, TextEncodeParams(TEXT_TITLE, TEXT_PARAM_STR1, account, 0));
        Edit(ACT_EMAIL_CHILD_ADDRESS, 0, ACT_LOGIN_ACCOUNT_CHARS, L"EditEmail1");
        Edit(ACT_EMAIL_CHILD_ADDRESS_TWICE, 0, ACT_LOGIN_ACCOUNT_CHARS, L"EditEmail2");
        Edit(ACT_EMAIL_CHILD_PASSWORD, STYLE_MASKED, ACT_LOGIN_PASSWORD_CHARS, L"EditPass");
        Label(ACT_EMAIL_CHILD_TXT_ADDRESS, TEXT_ADDRESS, L"TxtEmail1");
        Label(ACT_EMAIL_CHILD_TXT_ADDRESS_TWICE, TEXT_ADDRESS_TWICE, L"TxtEmail2");
        Label(ACT_EMAIL_CHILD_TXT_PASSWORD, TEXT_PASSWORD, L"TxtPass");
        if (const FrameId submit = FrameCreate(id, STYLE_SUBMIT, ACT_EMAIL_CHILD_SUBMIT, UiCtlBtnProc, 0, L"BtnSubmit"))
            CtlBtnSetCodedText(submit, TextEncode(TEXT_SUBMIT));
        if (const FrameId cancel = FrameCreate(id, STYLE_CANCEL, ACT_EMAIL_CHILD_CANCEL, UiCtlBtnProc, 0, L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"ActCtlChangeEmail");
        // The edits start empty, so this turns the submit button off until they are filled.
        UpdateSubmit();
        FrameSetFocus(Child(ACT_EMAIL_CHILD_ADDRESS));
    }
    void OnDestroy() override {
        Unsubscribe();
        ClearPassword();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const uint32_t code = n->notifyId;
        switch (n->controlId) {
        case ACT_EMAIL_CHILD_ADDRESS:
        case ACT_EMAIL_CHILD_ADDRESS_TWICE:
        case ACT_EMAIL_CHILD_PASSWORD:
            if (code == CTL_EDIT_NOTIFY_CHANGED)
                UpdateSubmit();
            break;
        case ACT_EMAIL_CHILD_SUBMIT:
            if (code == CTL_BTN_NOTIFY_CLICKED)
                Submit();
            break;
        case ACT_EMAIL_CHILD_CANCEL:
            if (code == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, ACT_EMAIL_NOTIFY_CANCELLED, 0, 0);
            break;
        case ACT_EMAIL_CHILD_BOX:
            // Either answer closes the box and gives the fields back, the
            // password to be typed again.
            if (code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES) {
                // Cleared before the form is enabled, so an attempt that ended in a box cannot be
                // sent again with the old password.
                ClearPassword();
                FrameDestroy(n->frameId);
                FrameEnable(frameId, 1);
                FrameSetFocus(Child(ACT_EMAIL_CHILD_PASSWORD));
            }
            break;
        case ACT_EMAIL_CHILD_WAIT:
            if (code == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                // The wait box is disabled, not destroyed: the request is still open until its
                // reply comes, and OnEvent then removes the box.
                FrameEnable(n->frameId, 0);
                Links().gcCancelTransactions(KIND_CHANGE_EMAIL);
            }
            break;
        default: break;
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (!event || event->sourceKey != 0 || event->code != GC_CODE_CHANGE_EMAIL)
            return;
        ActEmailChangeReply reply;
        // Zeroed so that a reply shorter than the record leaves the missing part empty. The length
        // test below counts from the start of the reply, so result has to stay the first field.
        MemZero(&reply, sizeof(reply));
        // A reply too short to carry its result counts as cancelled.
        if (event->data && event->bytes >= sizeof(reply.result))
            MemCopy(&reply, event->data, event->bytes < sizeof(reply) ? event->bytes : sizeof(reply));
        else
            reply.result = 1;
        // Both names are terminated after the copy, since their bytes come from outside and the
        // parent reads them as strings.
        reply.current[GC_ACCOUNT_NAME_CHARS - 1] = reply.next[GC_ACCOUNT_NAME_CHARS - 1] = 0;
        // Ends the subscription and the wait box before the result is looked at, so each outcome
        // below leaves the form ready for a fresh Submit.
        Unsubscribe();
        if (const FrameId wait = Child(ACT_EMAIL_CHILD_WAIT))
            FrameDestroy(wait);
        if (reply.result == 0) {
            ClearPassword();
            // The parent gets a pointer to a local record and must copy what it needs before the
            // notification returns.
            FrameNotify(frameId, ACT_EMAIL_NOTIFY_CHANGED, (uintptr_t)&reply, 0);
        } else if (reply.result == 1) {
            // After a cancel the typed password stays in its field, unlike after a success or an
            // error.
            FrameEnable(frameId, 1);
        } else {
            UiErrorRecord record;
            MemZero(&record, sizeof(record));
            // The form stays disabled here; closing the box, handled in OnNotify, enables it.
            record.code = reply.result;
            UiErrorBoxCreate(frameId, ACT_EMAIL_CHILD_BOX, ERROR_KIND_CHANGE_EMAIL, &record);
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0; }

    void Edit(int32_t code, uint32_t style, unsigned chars, const wchar_t* name) {
        if (const FrameId edit = FrameCreate(frameId, style, code, UiCtlEditProc, 0, name))
            CtlEditSetMaxChars(edit, chars + 1);
    }
    void Label(int32_t code, TextId text, const wchar_t* name) {
        if (const FrameId label = FrameCreate(frameId, 0, code, CtlTextProc, 0, name)) {
            CtlTextSetCodedText(label, TextEncode(text));
            // The colour travels by address, so COLOR_LABEL has to remain an object in memory and
            // cannot become a macro or an enumerator.
            FrameSendMsg(label, CTL_TEXT_MSG_SET_COLOR, &COLOR_LABEL, nullptr);
        }
    }
    // Empties the text first, so a missing child reads as an empty field. The buffer must not be
    // null.
    void Read(int32_t code, wchar_t* text, unsigned chars) {
        text[0] = 0;
        CtlEditGetText(Child(code), chars, text);
    }
    void ClearPassword() {
        if (const FrameId password = Child(ACT_EMAIL_CHILD_PASSWORD))
            CtlEditSetText(password, L"");
    }
    // Enables the submit button when the three edits are non-empty; whether the contents are valid
    // is left to Submit. Room for one character and its terminator is enough to tell, so the texts
    // are not copied in full.
    void UpdateSubmit() {
        bool filled = true;
        for (int32_t code : {ACT_EMAIL_CHILD_ADDRESS, ACT_EMAIL_CHILD_ADDRESS_TWICE, ACT_EMAIL_CHILD_PASSWORD}) {
            wchar_t first[2];
            Read(code, first, 2);
            filled &= first[0] != 0;
        }
        FrameEnable(Child(ACT_EMAIL_CHILD_SUBMIT), filled);
    }
    // Disables the form before the message box opens. The box uses ACT_EMAIL_CHILD_BOX, whose
    // handler in OnNotify gives the form back.
    void Box(const wchar_t* codedText) {
        FrameEnable(frameId, 0);
        UiMessageBoxCreate(frameId, ACT_EMAIL_CHILD_BOX, codedText, false, true);
    }
    // Nothing goes to the login layer unless the address is one, is new and
    // was typed the same twice.
    void Submit() {
        wchar_t address[ACT_LOGIN_ACCOUNT_CHARS], twice[ACT_LOGIN_ACCOUNT_CHARS], current[ACT_LOGIN_ACCOUNT_CHARS];
        Read(ACT_EMAIL_CHILD_ADDRESS, address, ACT_LOGIN_ACCOUNT_CHARS);
        Read(ACT_EMAIL_CHILD_ADDRESS_TWICE, twice, ACT_LOGIN_ACCOUNT_CHARS);
        current[0] = 0;
        Links().gcGetAccountName(current, ACT_LOGIN_ACCOUNT_CHARS);
        current[ACT_LOGIN_ACCOUNT_CHARS - 1] = 0;
        // Lower-case copies serve the comparison with the current address and the error text; the
        // address as typed is kept for the request.
        wchar_t lower[ACT_LOGIN_ACCOUNT_CHARS], currentLower[ACT_LOGIN_ACCOUNT_CHARS];
        StrLowerCopy(lower, address, ACT_LOGIN_ACCOUNT_CHARS);
        StrLowerCopy(currentLower, current, ACT_LOGIN_ACCOUNT_CHARS);
        if (!ActAddressValid(address)) {
            wchar_t marked[ACT_LOGIN_ACCOUNT_CHARS];
            // Run again for its output this time: the text it writes to marked goes into the
            // message.
            GmEmailValidate(marked, lower, ACT_LOGIN_ACCOUNT_CHARS, EMAIL_FLAGS);
            Box(TextEncodeParams(TEXT_BAD_ADDRESS, TEXT_PARAM_STR1, marked, 0));
            return;
        }
        // Compared in lower case, so changing nothing but the case of letters counts as the same
        // address.
        if (!StrCmp(lower, currentLower)) {
            Box(TextEncode(TEXT_SAME_ADDRESS));
            return;
        }
        // The address has already passed ActAddressValid above, so a failure here means that the
        // two entries differ. They are compared as typed, without lowering the case.
        if (!ActRepeatValid(address, twice, ActAddressValid)) {
            Box(TextEncode(TEXT_MISMATCH));
            return;
        }
        // Read after the checks, so a refused submission does not copy the password out of its
        // field.
        wchar_t password[ACT_LOGIN_PASSWORD_CHARS];
        Read(ACT_EMAIL_CHILD_PASSWORD, password, ACT_LOGIN_PASSWORD_CHARS);
        FrameEnable(frameId, 0);
        DlgNetCancelCreate(frameId, ACT_EMAIL_CHILD_WAIT);
        // Subscribed before the request goes out, so its reply cannot be missed.
        if (!m_subscribed && FrameIsValid(frameId)) {
            FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
            m_subscribed = true;
        }
        Links().gcChangeEmail(address, password);
        // Comes after gcChangeEmail, which is given a pointer to this buffer.
        MemWipe(password, sizeof(password));
    }
    // May be called repeatedly: OnEvent and OnDestroy both do, and the second call finds the flag
    // cleared. The flag is dropped even if the frame is no longer valid.
    void Unsubscribe() {
        if (m_subscribed && FrameIsValid(frameId))
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
        m_subscribed = false;
    }

    bool m_subscribed = false;
};

}  // namespace

// Lowers a copy before validating, so capitals do not decide the outcome. The text GmEmailValidate
// writes to checked is discarded; its return value is what counts. Null is not valid.
bool ActAddressValid(const wchar_t* address) {
    if (!address)
        return false;
    wchar_t lower[ACT_LOGIN_ACCOUNT_CHARS], checked[ACT_LOGIN_ACCOUNT_CHARS];
    StrLowerCopy(lower, address, ACT_LOGIN_ACCOUNT_CHARS);
    return GmEmailValidate(checked, lower, ACT_LOGIN_ACCOUNT_CHARS, EMAIL_FLAGS) == GM_EMAIL_OK;
}

// Length is the one rule: six characters fail and seven pass. Null fails too.
bool ActPasswordValid(const wchar_t* password) {
    return password && StrLen(password) >= PASSWORD_MIN_CHARS;
}

// The rule runs on the first entry alone, which is enough because the second must equal it. The
// rule pointer must not be null; a null entry just fails.
bool ActRepeatValid(const wchar_t* first, const wchar_t* second, bool (*rule)(const wchar_t*)) {
    return first && second && rule(first) && !StrCmp(first, second);
}

// Has no base procedure argument, unlike the re-login dialog, so ChangeEmail runs on the
// template's default.
int32_t UiActChangeEmailProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ChangeEmail>(hdr, payload, reply);
}
