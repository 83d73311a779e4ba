/*
 * Runs the account and password fields of the login form and works out which realm suffix belongs
 * after a typed account name. LoginFields is a shell that passes layout, enabling and control
 * messages down to its one page, and the page's notifications up to its parent. That page,
 * LegacyLogin, builds the fields, answers the messages and reports readiness when a field changes.
 * AccountEdit wraps the account field, owns the suffix label and joins the full name, which
 * LegacyLogin requests by a private message. The label's user data holds the realm code, so the
 * suffix shown and the suffix sent agree.
 */
#include "vx/ui/account/actctllogin.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

enum : TextId {
    TEXT_LITERAL  = 8,
    TEXT_ACCOUNT  = 171,
    TEXT_PASSWORD = 172,
    TEXT_REMEMBER = 175,
};

constexpr uint32_t STYLE_LABEL          = 0x20000;
constexpr uint32_t STYLE_ACCOUNT        = CTL_EDIT_STYLE_NO_WHITESPACE;
constexpr uint32_t STYLE_PASSWORD       = CTL_EDIT_STYLE_PASSWORD;
constexpr uint32_t STYLE_SUFFIX         = 0x20100;
// Style bits LoginFields hands from its own frame to its page: 0x1000, 0x2000, 0x4000 and 0x10000.
// ACT_LOGIN_STYLE_ACCOUNT_FIXED and ACT_LOGIN_STYLE_NO_REMEMBER lie inside it; a new page style
// outside the mask would be dropped on the way.
constexpr uint32_t STYLE_CONTAINER_MASK = 0x17000;
constexpr int32_t  TEXT_STYLE_LABEL     = 8;
constexpr uint32_t SUFFIX_COLOR         = 0x60FFFFFF;
constexpr float    SUFFIX_GAP           = 4;
// Start value of m_territory, one past the valid 0 to 2. ActLoginRealmCode has no branch for it
// and goes on to the language.
constexpr uint32_t TERRITORY_NONE       = 3;
// Must not be used as a code in s_realms, because UpdateSuffix takes it as the order to remove the
// label.
constexpr uint32_t REALM_NONE           = 7;
constexpr uint32_t MARK_INVALID         = 1;

// The account edit's messages.
constexpr uint32_t MSG_FULL_NAME     = 82;  // payload FullNameRequest*
constexpr uint32_t MSG_SET_TERRITORY = 83;  // payload: 0 to 2 (value)

// Lives on the sender's stack for the length of one FrameSendMsg call; count is the size of the
// whole buffer in characters.
struct FullNameRequest {
    uint32_t count;
    wchar_t* buffer;
};

// The login service's realms by code (1, 3, 4, 5, 6).
struct Realm {
    uint32_t       code;
    const wchar_t* suffix;
};
// Searched by code, so the order of the rows is free. A code that ActLoginRealmCode can return,
// other than REALM_NONE, needs a row here, or UpdateSuffix would encode a null suffix.
constexpr Realm s_realms[] = {
    {1, L"@kr.vexholm.net"}, {3, L"@tw.vexholm.net"}, {4, L"@jp.vexholm.net"},
    {5, L"@cn.vexholm.net"}, {6, L"@cn2.vexholm.net"},
};

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// The account name field: marks the characters a login name cannot hold and
// shows the realm suffix after the typed text.
class AccountEdit : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // The wrapped edit handles its creation first, because UpdateSuffix reads its text
        // straight away.
        BaseAnswer();
        UpdateSuffix(false);
    }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        UpdateSuffix(false);
    }
    void OnNotifySelf(const FrameMsgNotify* notify, uint32_t* handled) override {
        (void)handled;
        if (notify && notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            MarkInvalid();
            UpdateSuffix(false);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        BaseAnswer();
        const FrameId label = FrameGetChild(frameId, ACT_LOGIN_CHILD_SUFFIX);
        if (!layout || !label)
            return;
        wchar_t text[ACT_LOGIN_ACCOUNT_CHARS];
        CtlEditGetText(frameId, ACT_LOGIN_ACCOUNT_CHARS, text);
        // Measured against a width of 100000 so that the field's own width does not limit the
        // result.
        const float typed =
            FrameMeasureText(frameId, text, StrLen(text), FrameRectF{0, 0, 100000, layout->height}, 0, -1, 0, nullptr)
                .x;
        const float x = typed + SUFFIX_GAP;
        // The label takes what is left of the field: text 120 wide in a field 200 wide puts it at
        // 124 with a width of 76. When the text reaches the edge the width is held at 0 instead of
        // going negative.
        FrameSetRect(label, Vec2{x, 0}, Vec2{layout->width > x ? layout->width - x : 0, layout->height});
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        switch (msgId) {
        case MSG_FULL_NAME:
            *answered = true;
            if (const FullNameRequest* r = (const FullNameRequest*)payload)
                FullName(r->buffer, r->count);
            return 1;
        case MSG_SET_TERRITORY:
            *answered = true;
            // The payload is the number itself, not a pointer. It is tested at full pointer width,
            // before the cast to 32 bits, so a large value cannot wrap into 0 to 2.
            if (!ALWAYS_TEXT((uintptr_t)payload < ACT_LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES"))
                return 0;
            m_territory = (uint32_t)(uintptr_t)payload;
            UpdateSuffix(true);
            return 1;
        // The base stores the new text before UpdateSuffix looks at it. The layout is invalidated
        // here as well, because UpdateSuffix returns early when the realm is unchanged, while the
        // new text may have another width and so move the label.
        case CTL_EDIT_MSG_SET_TEXT: {
            const int32_t result = BaseAnswer();
            UpdateSuffix(false);
            FrameInvalidateLayout(frameId);
            return result;
        }
        default: return 0;
        }
    }

private:
    // Copies the typed text and appends the suffix of the code stored in the label. Without a
    // label, as when the text already holds an @, the typed text goes out alone. StrCat gets the
    // size of the whole buffer, not the room left.
    void FullName(wchar_t* buffer, uint32_t count) {
        if (!buffer || !count)
            return;
        CtlEditGetText(frameId, count, buffer);
        const FrameId label = FrameGetChild(frameId, ACT_LOGIN_CHILD_SUFFIX);
        if (const wchar_t* suffix = label ? ActLoginRealmSuffix(FrameGetUserData(label)) : nullptr)
            StrCat(buffer, suffix, count);
    }

    // Rebuilds the marks for the whole text, one entry per character, 0 for a valid one.
    // Terminated text in a 64 character buffer has at most 63 characters, so marks has room for
    // it.
    void MarkInvalid() {
        wchar_t text[ACT_LOGIN_ACCOUNT_CHARS];
        CtlEditGetText(frameId, ACT_LOGIN_ACCOUNT_CHARS, text);
        uint32_t       marks[ACT_LOGIN_ACCOUNT_CHARS];
        const uint32_t count = StrLen(text);
        for (uint32_t i = 0; i < count; ++i) {
            // Lowered in a one-character copy, so a capital is judged like its small form and the
            // text itself stays as typed.
            wchar_t lower = text[i];
            StrLower(&lower, 1);
            marks[i] = GmEmailCharValid(lower, 0) ? 0 : MARK_INVALID;
        }
        CtlEditSetHighlights(frameId, count, marks);
    }

    // Brings the label in line with the text and the realm: an @ in the text or REALM_NONE removes
    // it, otherwise it is created or given the new suffix. An unchanged code returns early, unless
    // force asks for the text to be set again.
    void UpdateSuffix(bool force) {
        if (!FrameIsValid(frameId))
            return;
        wchar_t text[ACT_LOGIN_ACCOUNT_CHARS];
        CtlEditGetText(frameId, ACT_LOGIN_ACCOUNT_CHARS, text);
        FrameId        label = FrameGetChild(frameId, ACT_LOGIN_CHILD_SUFFIX);
        const uint32_t code = StrChr(text, L'@')
                                  ? REALM_NONE
                                  : ActLoginRealmCode(m_territory, TextGetLanguage(), Links().gcGetLoginRegion());
        if (code == REALM_NONE) {
            if (label)
                FrameDestroy(label);
            return;
        }
        if (!label) {
            label = FrameCreate(frameId, STYLE_SUFFIX, ACT_LOGIN_CHILD_SUFFIX, CtlTextProc, 0, nullptr);
            if (!label)
                return;
            CtlTextSetColor(label, SUFFIX_COLOR);
        } else if (FrameGetUserData(label) == code && !force) {
            return;
        }
        CtlTextSetCodedText(label, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, ActLoginRealmSuffix(code), 0));
        // Read back by FullName and by the next UpdateSuffix. A newly created label skips that
        // comparison above, since no code has been stored in it yet.
        FrameSetUserData(label, code);
        // OnLayout gives the label its rectangle, so a new label has no place until the layout
        // runs.
        FrameInvalidateLayout(frameId);
    }

    uint32_t m_territory = TERRITORY_NONE;
};

// With UiCtlEditProc as the base this is an ordinary edit control with additions, and the
// BaseAnswer calls in AccountEdit reach it.
int32_t AccountEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AccountEdit, UiCtlEditProc>(hdr, payload, reply);
}

// Keeps no data of its own: the names live in the edits and the remember choice in the
// preferences, so readiness is worked out from the children whenever it is needed.
class LegacyLogin : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, (uint32_t)-1);
        // Read during this call and not kept, so the creator may pass a struct from its own stack.
        const ActLoginInitial* initial = create ? (const ActLoginInitial*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(initial, "msg.createParam"))
            return;
        const uint32_t styles = Styles();
        Label(ACT_LOGIN_CHILD_TXT_ACCOUNT, TEXT_ACCOUNT, L"TxtAccount");
        if (const FrameId account = FrameCreate(id, STYLE_ACCOUNT, ACT_LOGIN_CHILD_ACCOUNT, AccountEditProc, 0,
                                                L"EditAccount")) {
            CtlEditSetMaxChars(account, ACT_LOGIN_ACCOUNT_CHARS + 1);
            if (initial->account)
                CtlEditSetText(account, initial->account);
            if (styles & ACT_LOGIN_STYLE_ACCOUNT_FIXED)
                FrameEnable(account, 0);
        }
        if (!(styles & ACT_LOGIN_STYLE_NO_REMEMBER)) {
            if (const FrameId remember = FrameCreate(id, CTL_BTN_STYLE_CHECKBOX, ACT_LOGIN_CHILD_REMEMBER,
                                                     UiCtlBtnProc, 0, L"BtnRemember")) {
                CtlBtnSetCodedText(remember, TextEncode(TEXT_REMEMBER));
                // Starts from the saved flag; OnNotify writes the flag back as soon as the box is
                // toggled, without waiting for a login.
                CtlBtnSetChecked(remember, PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) != 0);
            }
        }
        Label(ACT_LOGIN_CHILD_TXT_PASSWORD, TEXT_PASSWORD, L"TxtPassword");
        if (const FrameId password =
                FrameCreate(id, STYLE_PASSWORD, ACT_LOGIN_CHILD_PASSWORD, UiCtlEditProc, 0, L"EditPassword"))
            CtlEditSetMaxChars(password, ACT_LOGIN_PASSWORD_CHARS);
        if (FrameIsValid(id)) {
            // A prefilled account sends the focus on to the password; a null or empty one leaves
            // it at the account.
            FrameSetFocus(Child(initial->account && initial->account[0] ? ACT_LOGIN_CHILD_PASSWORD
                                                                          : ACT_LOGIN_CHILD_ACCOUNT));
            FrameApplyForm(id, L"ActCtlLogin");
        }
    }
    // Clears without notifying, so a control being destroyed does not report readiness to its
    // parent.
    void OnDestroy() override { ClearPassword(false); }
    // Enabling again must not unlock a fixed account, so the style is tested as well as the flag.
    // Disabling takes the focus away if one of the two edits holds it and otherwise leaves the
    // focus where it is.
    void OnEnable(uintptr_t enable) override {
        const bool    on = enable != 0;
        const FrameId account = Child(ACT_LOGIN_CHILD_ACCOUNT), password = Child(ACT_LOGIN_CHILD_PASSWORD);
        if (!account || !password)
            return;
        FrameEnable(account, on && !(Styles() & ACT_LOGIN_STYLE_ACCOUNT_FIXED));
        FrameEnable(password, on);
        if (on)
            FocusFirst();
        else if (FrameHasFocus(account) || FrameHasFocus(password))
            FrameSetFocus(0);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ACT_LOGIN_CHILD_ACCOUNT:
        case ACT_LOGIN_CHILD_PASSWORD:
            // Tab swaps between account and password and passes over the remember box.
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                NotifyReady();
            else if (n->notifyId == CTL_EDIT_NOTIFY_TAB)
                FrameSetFocus(Child(n->controlId == ACT_LOGIN_CHILD_ACCOUNT ? ACT_LOGIN_CHILD_PASSWORD
                                                                            : ACT_LOGIN_CHILD_ACCOUNT));
            break;
        case ACT_LOGIN_CHILD_REMEMBER:
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
            break;
        default: break;
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        // Relies on the message ids being contiguous, 1070 to 1076. LoginFields makes the same
        // test, so a message added at the end must raise the upper bound in both.
        if (msgId < ACT_LOGIN_MSG_READ || msgId > ACT_LOGIN_MSG_SET_TERRITORY)
            return 0;
        *answered = true;
        switch (msgId) {
        case ACT_LOGIN_MSG_READ:
            if (ActLoginFields* fields = (ActLoginFields*)payload) {
                // Zeroed first, so a field that cannot be read comes back as an empty string.
                MemZero(fields, sizeof(*fields));
                FullName(fields->account, ACT_LOGIN_ACCOUNT_CHARS);
                CtlEditGetText(Child(ACT_LOGIN_CHILD_PASSWORD), ACT_LOGIN_PASSWORD_CHARS, fields->password);
            }
            break;
        case ACT_LOGIN_MSG_CLEAR:
            // This already notifies, but the account is emptied afterwards, so the NotifyReady
            // below reports the final state.
            ClearPassword(true);
            CtlEditSetText(Child(ACT_LOGIN_CHILD_ACCOUNT), L"");
            FrameSetFocus(Child(ACT_LOGIN_CHILD_ACCOUNT));
            NotifyReady();
            break;
        case ACT_LOGIN_MSG_CLEAR_PASSWORD: ClearPassword(true); break;
        case ACT_LOGIN_MSG_IS_READY:
            if (reply)
                *(uint32_t*)reply = Ready() ? 1 : 0;
            break;
        case ACT_LOGIN_MSG_FOCUS_ACCOUNT: FrameSetFocus(Child(ACT_LOGIN_CHILD_ACCOUNT)); break;
        case ACT_LOGIN_MSG_FOCUS_FIRST: FocusFirst(); break;
        case ACT_LOGIN_MSG_SET_TERRITORY:
            // Filtered here because the account edit asserts on a value outside 0 to 2. Such a
            // value is still answered with 1 but changes nothing.
            if ((uintptr_t)payload < ACT_LOGIN_TERRITORIES)
                FrameSendMsg(Child(ACT_LOGIN_CHILD_ACCOUNT), MSG_SET_TERRITORY, payload, nullptr);
            break;
        default: break;
        }
        return 1;
    }

private:
    FrameId Child(int32_t code) const { return FrameIsValid(frameId) ? FrameGetChild(frameId, code) : 0; }

    void Label(int32_t code, TextId text, const wchar_t* name) {
        if (const FrameId label = FrameCreate(frameId, STYLE_LABEL, code, CtlTextProc, 0, name)) {
            FrameSetTextStyle(label, TEXT_STYLE_LABEL);
            CtlTextSetCodedText(label, TextEncode(text));
        }
    }

    // Empties the buffer first, so a missing account edit yields an empty name. The buffer must
    // not be null and needs room for at least one character.
    void FullName(wchar_t* buffer, uint32_t count) {
        buffer[0] = 0;
        if (const FrameId account = Child(ACT_LOGIN_CHILD_ACCOUNT)) {
            FullNameRequest request = {count, buffer};
            FrameSendMsg(account, MSG_FULL_NAME, &request, nullptr);
        }
    }

    bool Ready() {
        ActLoginFields fields;
        FullName(fields.account, ACT_LOGIN_ACCOUNT_CHARS);
        // Only whether a password was typed: its text is not copied.
        const bool typed = CtlEditGetLength(Child(ACT_LOGIN_CHILD_PASSWORD)) != 0;
        return ActLoginIsReady(fields.account, typed ? L"*" : L"");
    }

    void NotifyReady() {
        if (FrameIsValid(frameId))
            FrameNotify(frameId, ACT_LOGIN_NOTIFY_READY, Ready() ? 1 : 0, 0);
    }

    // The edit box wipes its buffers as it replaces them.
    void ClearPassword(bool notify) {
        if (const FrameId password = Child(ACT_LOGIN_CHILD_PASSWORD))
            CtlEditSetText(password, L"");
        if (notify)
            NotifyReady();
    }

    // A disabled account counts as filled even when empty, because the player cannot type there.
    void FocusFirst() {
        const FrameId account = Child(ACT_LOGIN_CHILD_ACCOUNT);
        const bool    filled = account && (CtlEditGetLength(account) || !FrameIsEnabled(account));
        FrameSetFocus(Child(filled ? ACT_LOGIN_CHILD_PASSWORD : ACT_LOGIN_CHILD_ACCOUNT));
    }
};

// The page holder: one page, the legacy control, over its whole rectangle.
class LoginFields : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        if (!ALWAYS_TEXT(create && create->createParam, "msg.createParam"))
            return;
        // The child code 0 is the one Page looks up, and the create parameter goes through
        // unchanged to the page.
        FrameCreate(frameId, Styles() & STYLE_CONTAINER_MASK, 0, ActCtlLoginProc, create->createParam, nullptr);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId page = layout ? Page() : 0)
            FrameSetRect(page, Vec2{0, 0}, Vec2{layout->width, layout->height});
    }
    // The page's measure becomes the container's own. Without a page nothing is answered and the
    // result is left untouched.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        const FrameId page = Page();
        if (!measure || !measure->result || !page)
            return;
        Answer(1);
        *measure->result = FrameMeasure(page, Vec2{measure->width, measure->height});
    }
    void OnEnable(uintptr_t enable) override {
        if (const FrameId page = Page())
            FrameEnable(page, enable != 0);
    }
    // Passes on ids from ACT_LOGIN_NOTIFY_READY (6) upwards and drops lower ones. The notification
    // is sent again from this frame, so the parent can match it by the container's child code and
    // need not know the page.
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->frameId == Page() && n->notifyId >= ACT_LOGIN_NOTIFY_READY)
            FrameNotify(frameId, n->notifyId, n->notifyData, n->notifyParam);
    }
    // Claims the login messages even without a page; the reply then keeps the value the caller put
    // in it.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId < ACT_LOGIN_MSG_READ || msgId > ACT_LOGIN_MSG_SET_TERRITORY)
            return 0;
        *answered = true;
        const FrameId page = Page();
        return page ? FrameSendMsg(page, msgId, payload, reply) : 0;
    }

private:
    FrameId Page() const { return FrameIsValid(frameId) ? FrameGetChild(frameId, 0) : 0; }
};

}  // namespace

int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LegacyLogin>(hdr, payload, reply);
}

int32_t ActLoginFieldsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LoginFields>(hdr, payload, reply);
}

// Territory outranks language, and language outranks region. Territory 2 gives 6 and 1 gives 5
// whatever the rest; 0 and 3 go on to the language, where 1, 6 and 8 give 1, 3 and 4. For another
// language, regions 1, 3 and 4 are themselves the code, so territory 0, language 0 and region 3
// give 3, while region -1 gives 7.
uint32_t ActLoginRealmCode(uint32_t territory, uint32_t language, int32_t loginRegion) {
    if (territory == 2)
        return 6;
    if (territory == 1)
        return 5;
    switch (language) {
    case 1: return 1;
    case 6: return 3;
    case 8: return 4;
    default: break;
    }
    if (loginRegion == 1 || loginRegion == 3 || loginRegion == 4)
        return (uint32_t)loginRegion;
    return REALM_NONE;
}

// Null comes back for REALM_NONE and for an unlisted code such as 2. The text is a literal, so the
// caller must not free it.
const wchar_t* ActLoginRealmSuffix(uint32_t code) {
    for (const Realm& r : s_realms)
        if (r.code == code)
            return r.suffix;
    return nullptr;
}

// A backslash in the name makes up for a missing password: "a\b" is ready with an empty password,
// "ab" is not. Null counts as empty for both arguments.
bool ActLoginIsReady(const wchar_t* fullName, const wchar_t* password) {
    if (!fullName || !fullName[0])
        return false;
    return (password && password[0]) || StrChr(fullName, L'\\');
}
