/*
 * Builds the account login dialog and carries a login attempt from its fields to a notification
 * for the parent. OnCreate prefills the names and creates the children; the login button or the
 * LOGIN message then leads to StartLogin, which disables the dialog, checks the address, puts up
 * the cancellable wait and calls the login layer. The answer returns as an app event, subscribed
 * to just for the attempt, and OnLoginResult either reports success or shows an error box.
 * Reenable makes the form usable again after a failure or a cancel. Children are looked up by code
 * when needed, so a missing one is skipped.
 */
#include "vx/ui/account/actdlglogin.h"

#include "base/os/win32/install/ininstall.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/diaglib/diag.h"
#include "net/gamelib/gmname.h"
#include "vx/net/cli/gctrans.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictlurl.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_LOGIN           = 173,
    TEXT_CREATE          = 174,
    TEXT_FORGOT          = 177,
    TEXT_RESULT_REPLACED = 247,
    TEXT_BAD_ADDRESS     = 1276,
    TEXT_TERRITORY       = 47364,
    TEXT_NET_DIAG        = 82770,
};

constexpr uint32_t STYLE_BTN_LOGIN   = 0x224002;
constexpr int32_t  TEXT_STYLE_BUTTON = 1;
constexpr uint32_t LINK_COLOR        = 0xFFFFEAB8;
constexpr uint32_t LINK_HOVER_COLOR  = 0xFFFFF5DF;
constexpr uint32_t ERROR_KIND_LOGIN  = 14;
// OnLoginResult picks these two out of the failures: 8 logs out before its box is shown, and 3039
// is shown under another code and gives the fields back at once.
constexpr uint32_t RESULT_LOGGED_OUT = 8;
constexpr uint32_t RESULT_REPLACED   = 3039;
constexpr uint32_t URL_FORGOT        = 11;
constexpr uintptr_t URL_ROW_SUPPORT  = 13;  // the URL button's row
constexpr uint32_t SOUND_FADE_MS     = 100;
constexpr uint32_t KIND_LOGIN        = 1;
constexpr uint32_t EMAIL_FLAGS       = 0;  // "name@host.domain": a backslash or a bare host is refused
constexpr unsigned PATH_CHARS        = 260;

// The same value as the first territory's region, so a lookup without a match ends on item 0. That
// LANGUAGE_CHS is also 7 is a coincidence of two numberings: one is compared with regions, the
// other with text languages.
constexpr uint32_t REGION_NONE  = 7;
constexpr uint32_t LANGUAGE_CHS = 7;

// A row of the territory list: its label, the value handed to the fields, and the region by which
// ActDlgLoginTerritoryItem finds the row.
struct TerritoryItem {
    TextId   text;
    uint32_t value;
    uint32_t region;
};
// A row's value equals its index. SelectTerritory sends the list an index, the list's items are
// added with the value, and OnNotify indexes this table with what the list reports, so a new row
// must keep the two equal and ACT_LOGIN_TERRITORIES must match the row count.
constexpr TerritoryItem s_territories[] = {{47369, 0, 7}, {47368, 1, 5}, {47759, 2, 6}};

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Copies of the names the fields start with.
struct Initial {
    // Both arrays start zeroed, so the test of the first character below works when no source has
    // filled them.
    wchar_t account[ACT_LOGIN_ACCOUNT_CHARS] = {};
    wchar_t character[GC_CHARACTER_NAME_CHARS] = {};
};

// What the class itself keeps between messages is the e-mail status and whether login events are
// subscribed; the typed values live in the fields child and are read from it when a login starts.
class LoginDialog : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        Initial initial;
        // The sources are tried from weakest to strongest: remembered names count just while this
        // flag is set, and the two parameters below replace them.
        if (PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS)) {
            StrCopy(initial.account, PrefGetString(PREF_STRING_EMAIL), ACT_LOGIN_ACCOUNT_CHARS);
            StrCopy(initial.character, PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME), GC_CHARACTER_NAME_CHARS);
        }
        // An empty parameter leaves the remembered name standing. The two names are decided
        // separately, so a given e-mail can end up beside a remembered character.
        if (const wchar_t* email = ParamGetString(PARAM_STRING_EMAIL); email[0])
            StrCopy(initial.account, email, ACT_LOGIN_ACCOUNT_CHARS);
        if (const wchar_t* character = ParamGetString(PARAM_STRING_CHARACTER); character[0])
            StrCopy(initial.character, character, GC_CHARACTER_NAME_CHARS);
        // The last resort, and for the account alone: with no remembered name and no parameter the
        // account comes from the creator, while the character stays empty.
        if (!initial.account[0] && create && create->createParam)
            StrCopy(initial.account, (const wchar_t*)create->createParam, ACT_LOGIN_ACCOUNT_CHARS);
        // These pointers lead into this call's stack, so the fields must take what they need while
        // they are being created.
        const ActLoginInitial names = {initial.account, initial.character};

        if (const FrameId fields =
                FrameCreate(id, 0, ACT_DLG_LOGIN_CHILD_FIELDS, ActLoginFieldsProc, (uintptr_t)&names, L"Login"))
            FrameSetDepthLayer(fields, -1);
        if (const FrameId login = FrameCreate(id, STYLE_BTN_LOGIN, ACT_DLG_LOGIN_CHILD_BTN_LOGIN, UiCtlBtnProc, 0,
                                              L"BtnLogin")) {
            CtlBtnSetCodedText(login, TextEncode(TEXT_LOGIN));
            FrameSetTextStyle(login, TEXT_STYLE_BUTTON);
        }
        Link(ACT_DLG_LOGIN_CHILD_BTN_CREATE, TEXT_CREATE, L"BtnCreate");
        if (const FrameId list =
                FrameCreate(id, 0, ACT_DLG_LOGIN_CHILD_TERRITORY, UiCtlDropListProc, 0, L"DrpTerritory")) {
            FrameSetDepthLayer(list, 1);
            for (const TerritoryItem& t : s_territories)
                CtlDropListAddItem(list, TextEncode(t.text), t.value);
        }
        if (const FrameId text =
                FrameCreate(id, 0, ACT_DLG_LOGIN_CHILD_TXT_TERRITORY, CtlTextProc, 0, L"TxtTerritory")) {
            FrameSetDepthLayer(text, 1);
            CtlTextSetCodedText(text, TextEncode(TEXT_TERRITORY));
        }
        Link(ACT_DLG_LOGIN_CHILD_BTN_FORGOT, TEXT_FORGOT, L"BtnForgot");
        if (const FrameId support =
                FrameCreate(id, 0, ACT_DLG_LOGIN_CHILD_URL_SUPPORT, UiCtlUrlProc, URL_ROW_SUPPORT, L"UrlSupport")) {
            CtlTextBtnSetColor(support, LINK_COLOR);
            CtlTextBtnSetHoverColor(support, LINK_HOVER_COLOR);
        }
        Link(ACT_DLG_LOGIN_CHILD_BTN_NETDIAG, TEXT_NET_DIAG, L"BtnNetDiag");
        // Has to follow the creation of the fields, the list and its label: SelectTerritory finds
        // them by code and silently skips those that do not exist yet.
        SelectTerritory(TextGetLanguage());
        // Creating children runs their code and sends messages, so the dialog is checked once more
        // before the form is applied to it.
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"ActDlgLogin");
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
        EnableLogin();
    }
    // The subscription is still held here when the dialog goes away in the middle of a login.
    void OnDestroy() override {
        FieldsMsg(ACT_LOGIN_MSG_CLEAR_PASSWORD);
        if (m_subscribed)
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
    }
    // The territory is chosen again because both the row and the list's visibility depend on the
    // text language.
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        SelectTerritory(TextGetLanguage());
    }
    void OnShow(uintptr_t show) override {
        // While the wait is up a login is running; moving the focus or enabling the button now
        // would invite a second one.
        if (Child(ACT_DLG_LOGIN_CHILD_WAIT))
            return;
        if (!show) {
            FieldsMsg(ACT_LOGIN_MSG_CLEAR_PASSWORD);
            return;
        }
        FieldsMsg(ACT_LOGIN_MSG_FOCUS_FIRST);
        EnableLogin();
    }
    void OnFocus(uintptr_t gained) override {
        if (gained && !Child(ACT_DLG_LOGIN_CHILD_WAIT)) {
            FieldsMsg(ACT_LOGIN_MSG_FOCUS_FIRST);
            EnableLogin();
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)reply;
        switch (msgId) {
        case ACT_DLG_LOGIN_MSG_LOGIN: {
            *answered = true;
            // The const is cast away because StartLogin wipes this buffer in place: the sender
            // must pass writable, terminated text, not a string literal.
            wchar_t* password = (wchar_t*)payload;
            ActLoginFields fields;
            FieldsMsg(ACT_LOGIN_MSG_READ, &fields);
            // The fields' copy of the password is not wanted: the given one goes.
            MemWipe(fields.password, sizeof(fields.password));
            // With a null payload the wiped buffer is passed instead, so StartLogin still gets a
            // writable array; the password typed in the fields is not used.
            StartLogin(fields.account, password ? password : fields.password);
            MemWipe(&fields, sizeof(fields));
            return 1;
        }
        case ACT_DLG_LOGIN_MSG_CLEAR: *answered = true; FieldsMsg(ACT_LOGIN_MSG_CLEAR); return 1;
        case ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD:
            *answered = true;
            FieldsMsg(ACT_LOGIN_MSG_CLEAR_PASSWORD);
            return 1;
        case ACT_DLG_LOGIN_MSG_READ:
            *answered = true;
            // The payload is the destination here, so the const is dropped. The caller receives
            // the password too and has to wipe its own copy.
            FieldsMsg(ACT_LOGIN_MSG_READ, (void*)payload);
            return 1;
        default: return 0;
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ACT_DLG_LOGIN_CHILD_FIELDS:
            // The fields report a change of readiness here; FieldsReady asks for the same state
            // when there is no notification to go by.
            if (n->notifyId == ACT_LOGIN_NOTIFY_READY)
                FrameEnable(Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN), n->notifyData != 0);
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_LOGIN:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                ActLoginFields fields;
                FieldsMsg(ACT_LOGIN_MSG_READ, &fields);
                StartLogin(fields.account, fields.password);
                MemWipe(&fields, sizeof(fields));
            }
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_CREATE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, ACT_DLG_LOGIN_NOTIFY_CREATE, 0, 0);
            break;
        case ACT_DLG_LOGIN_CHILD_TERRITORY:
            // The bound keeps the index inside s_territories; a selection past its end is ignored.
            if (n->notifyId == CTL_DROPLIST_NOTIFY_SELECTED && n->notifyData < ACT_LOGIN_TERRITORIES)
                FieldsMsg(ACT_LOGIN_MSG_SET_TERRITORY, (void*)(uintptr_t)s_territories[n->notifyData].value);
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_FORGOT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Links().urlOpen(URL_FORGOT);
            break;
        case ACT_DLG_LOGIN_CHILD_BTN_NETDIAG:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                RunNetworkDiagnostic();
            break;
        case ACT_DLG_LOGIN_CHILD_WAIT:
            if (n->notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                // Cancelling does not close the wait, it just disables it so that it cannot be
                // pressed again. OnLoginResult destroys it when the login's event arrives, and
                // GC_RESULT_CANCELLED leads to Reenable.
                Links().gcCancelTransactions(KIND_LOGIN);
                FrameEnable(n->frameId, 0);
            }
            break;
        case ACT_DLG_LOGIN_CHILD_ERROR:
        case ACT_DLG_LOGIN_CHILD_BOX:
            // Every answer of a box closes it and gives the fields back.
            if (n->notifyId == UI_BOX_NOTIFY_DONE || n->notifyId == UI_BOX_NOTIFY_YES) {
                // The box may already be on its way out when its notification is handled, so it is
                // not destroyed twice.
                if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                    FrameDestroy(n->frameId);
                Reenable();
            }
            break;
        default: break;
        }
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (!event || event->sourceKey != 0)
            return;
        switch (event->code) {
        case GC_CODE_LOGIN: OnLoginResult(event); break;
        case GC_CODE_LOGIN_NAME_MODE:
            // The status is kept for OnLoginResult, which passes it on with a success. It must
            // arrive before the login result, since that ends the subscription.
            if (event->bytes >= sizeof(uint32_t))
                MemCopy(&m_emailStatus, event->data, sizeof(uint32_t));
            break;
        case GC_CODE_PORTAL_VALUE: {
            // An event too short to hold a value is still reported to the parent, with 0.
            uint32_t value = 0;
            if (event->bytes >= sizeof(value))
                MemCopy(&value, event->data, sizeof(value));
            FrameNotify(frameId, ACT_DLG_LOGIN_NOTIFY_SECONDARY, value, 0);
            break;
        }
        default: break;
        }
    }

private:
    // A child that is being destroyed counts as absent, so the checks for the wait turn false as
    // soon as its destruction begins.
    FrameId Child(int32_t code) const {
        if (!FrameIsValid(frameId))
            return 0;
        const FrameId child = FrameGetChild(frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    // Without a fields child this returns 0 and leaves payload and reply untouched, which is why
    // FieldsReady sets its reply to 0 beforehand.
    int32_t FieldsMsg(uint32_t msgId, void* payload = nullptr, void* reply = nullptr) {
        const FrameId fields = Child(ACT_DLG_LOGIN_CHILD_FIELDS);
        return fields ? FrameSendMsg(fields, msgId, payload, reply) : 0;
    }
    bool FieldsReady() {
        uint32_t ready = 0;
        FieldsMsg(ACT_LOGIN_MSG_IS_READY, nullptr, &ready);
        return ready != 0;
    }
    void EnableLogin() { FrameEnable(Child(ACT_DLG_LOGIN_CHILD_BTN_LOGIN), FieldsReady()); }

    void Link(int32_t code, TextId text, const wchar_t* name) {
        if (const FrameId link = FrameCreate(frameId, 0, code, CtlTextBtnProc, 0, name)) {
            CtlTextBtnSetCodedText(link, TextEncode(text));
            CtlTextBtnSetColor(link, LINK_COLOR);
            CtlTextBtnSetHoverColor(link, LINK_HOVER_COLOR);
        }
    }

    // Sets the list and the fields to the same row. The fields are told directly as well, so their
    // territory is right even if the list is missing or hidden.
    void SelectTerritory(uint32_t language) {
        const uint32_t item = ActDlgLoginTerritoryItem(language, Links().gcGetLoginRegion());
        if (const FrameId list = Child(ACT_DLG_LOGIN_CHILD_TERRITORY))
            FrameSendMsg(list, CTL_DROPLIST_MSG_SET_SELECTION, (const void*)(uintptr_t)item, nullptr);
        FieldsMsg(ACT_LOGIN_MSG_SET_TERRITORY, (void*)(uintptr_t)s_territories[item].value);
        const int  install = Links().installGetTerritory();
        // With install territory 5 or 6, or language 7, the list and its label are shown. An
        // install territory of 2 under another language hides both, and the fields still get their
        // value.
        const bool shown = install == 5 || install == 6 || language == LANGUAGE_CHS;
        FrameShow(Child(ACT_DLG_LOGIN_CHILD_TERRITORY), shown);
        FrameShow(Child(ACT_DLG_LOGIN_CHILD_TXT_TERRITORY), shown);
    }

    // The login button is left out because its state also depends on the fields being ready;
    // EnableLogin settles that.
    void SetEnabled(bool enable) {
        FrameEnable(frameId, enable);
        FrameEnable(Child(ACT_DLG_LOGIN_CHILD_FIELDS), enable);
    }

    // The password is wiped here whatever happens to the login.
    void StartLogin(const wchar_t* account, wchar_t* password) {
        // Disabled before anything else, so that a second click cannot start another login. The
        // way back is Reenable, from the closing of the box or from OnLoginResult.
        SetEnabled(false);
        wchar_t checked[ACT_LOGIN_ACCOUNT_CHARS];
        // The checked form serves the message alone; the login below gets the account as it was
        // given.
        if (GmEmailValidate(checked, account, ACT_LOGIN_ACCOUNT_CHARS, EMAIL_FLAGS) != GM_EMAIL_OK) {
            MemWipe(password, StrLen(password) * sizeof(wchar_t));
            UiMessageBoxCreate(frameId, ACT_DLG_LOGIN_CHILD_BOX,
                               TextEncodeParams(TEXT_BAD_ADDRESS, TEXT_PARAM_STR1, checked, 0), false, true);
            return;
        }
        DlgNetCancelCreate(frameId, ACT_DLG_LOGIN_CHILD_WAIT);
        // Subscribed before the login starts, so its result cannot be missed. The flag prevents a
        // second subscription and tells OnDestroy whether there is one to end.
        if (!m_subscribed && FrameIsValid(frameId)) {
            FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
            m_subscribed = true;
        }
        Links().friendClear();
        const wchar_t* character = ParamGetString(PARAM_STRING_CHARACTER);
        Links().gcLogin(account, password, character[0] ? character : nullptr);
        // The length is measured from the text itself, so the password must still be terminated
        // here, and gcLogin must be done with the buffer by the time it returns.
        MemWipe(password, StrLen(password) * sizeof(wchar_t));
    }

    void OnLoginResult(const FrameMsgAppEvent* event) {
        // The wait and the subscription end first, whatever the result says, so every path below
        // starts from the same state.
        if (const FrameId wait = Child(ACT_DLG_LOGIN_CHILD_WAIT))
            FrameDestroy(wait);
        if (m_subscribed && FrameIsValid(frameId)) {
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
            m_subscribed = false;
        }
        GcLoginResult result;
        MemZero(&result, sizeof(result));
        // The size is checked before the copy, and a result that is too short is logged and
        // handled like a cancelled login.
        if (event->bytes < sizeof(result) || !event->data) {
            LogMsg(LOG_FAILURE, "OnAccountLogin: a result of %u bytes", event->bytes);
            Reenable();
            return;
        }
        MemCopy(&result, event->data, sizeof(result));
        // The name comes out of raw event bytes and is read as a string below, so its last
        // character is forced to be the terminator.
        result.accountName[GC_ACCOUNT_NAME_CHARS - 1] = 0;
        if (result.result)
            LogMsg(LOG_FAILURE, "OnAccountLogin err=%u", result.result);
        switch (result.result) {
        case GC_RESULT_OK: {
            PrefSetString(PREF_STRING_EMAIL, PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) ? result.accountName : L"");
            PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"");
            // Success returns without Reenable, so the dialog stays disabled. The notification's
            // data points at locals of this call.
            const ActLoginDone done = {&result, m_emailStatus};
            FrameNotify(frameId, ACT_DLG_LOGIN_NOTIFY_DONE, (uintptr_t)&done, 0);
            return;
        }
        case GC_RESULT_CANCELLED: Reenable(); return;
        case RESULT_REPLACED:
            // The box gets code 247 in place of 3039. The fields come back while it is still open,
            // and closing it runs Reenable once more.
            result.result = TEXT_RESULT_REPLACED;
            ShowError(ACT_DLG_LOGIN_CHILD_ERROR, result);
            Reenable();
            return;
        case RESULT_LOGGED_OUT: Links().gcLogout(); [[fallthrough]];
        default:
            // The fields come back when the box is closed; the password goes now.
            FieldsMsg(ACT_LOGIN_MSG_CLEAR_PASSWORD);
            ShowError(ACT_DLG_LOGIN_CHILD_BOX, result);
            return;
        }
    }

    void ShowError(int32_t code, const GcLoginResult& result) {
        if (FrameIsValid(frameId))
            ActLoginErrorBoxCreate(frameId, code, result);
    }

    // Enabling comes before the focus, so the focus goes to fields that can take input. The guard
    // is needed because this also runs after notifications and destroyed boxes, when the dialog
    // itself may be going.
    void Reenable() {
        if (!FrameIsValid(frameId) || FrameIsDestroying(frameId))
            return;
        SetEnabled(true);
        EnableLogin();
        FieldsMsg(ACT_LOGIN_MSG_CLEAR_PASSWORD);
        FieldsMsg(ACT_LOGIN_MSG_FOCUS_FIRST);
    }

    void RunNetworkDiagnostic() {
        Links().sndStopAll(SOUND_FADE_MS);
        wchar_t path[PATH_CHARS];
        if (!InInstallGetDataDir(path, PATH_CHARS)) {
            LogMsg(LOG_WARNING, "Login: no data folder for the network diagnostic");
            return;
        }
        // The folder is created while path still names just the folder; afterwards the separator
        // and the log's name turn it into the file path given to the diagnostic.
        PathCreateDirectory(path, PATH_CREATE_ALL_LEVELS);
        StrCat(path, L"\\", PATH_CHARS);
        StrCat(path, DiagGetLogName(), PATH_CHARS);
        Links().diagRun(path);
    }

    uint32_t m_emailStatus = 0;
    // True from StartLogin until OnLoginResult, thus for as long as a login's answer is awaited.
    bool     m_subscribed = false;
};

}  // namespace

int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LoginDialog>(hdr, payload, reply);
}

// Turns a login result into the error box's record. The record lives on this stack, so the box
// must copy what it needs during the call.
FrameId ActLoginErrorBoxCreate(FrameId parent, int32_t childCode, const GcLoginResult& result) {
    UiErrorRecord record;
    MemZero(&record, sizeof(record));
    record.code = result.result;
    StrCopy(record.name, result.accountName, UI_ERROR_NAME_CHARS);
    record.territory = (int32_t)result.territory;
    // The casts to 16 bits keep the low half of the first and fourth codes: 0x12345 becomes
    // 0x2345. The two codes between them are passed without a cast.
    record.diag0 = (int16_t)result.portalCodes[0];
    record.diag1 = result.portalCodes[1];
    record.diag2 = result.portalCodes[2];
    record.diag3 = (int16_t)result.portalCodes[3];
    record.address = result.serverAddress;
    return UiErrorBoxCreate(parent, childCode, ERROR_KIND_LOGIN, &record);
}

// The language outranks the login region: language 7 with region 6 looks for region 5 and gives
// item 1. Under another language region 6 gives item 2, and a region such as 2 falls back to
// REGION_NONE, which is item 0.
uint32_t ActDlgLoginTerritoryItem(uint32_t language, int32_t loginRegion) {
    uint32_t region = REGION_NONE;
    if (language == LANGUAGE_CHS)
        region = 5;
    else if (loginRegion == 5 || loginRegion == 6)
        region = (uint32_t)loginRegion;
    for (uint32_t i = 0; i < ACT_LOGIN_TERRITORIES; ++i)
        if (s_territories[i].region == region)
            return i;
    return 0;
}
