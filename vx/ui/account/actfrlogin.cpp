/*
 * Drives the login screen from account name entry to the finished login. LoginScreen owns the
 * child frames and holds the login result in m_result while the follow-up steps run. Notifications
 * from dialogs go through OnNotify to OnDialogNotify and OnLoginNotify, and app events come in
 * through OnEvent. A successful login passes through e-mail validation, ContinueAfterLogin,
 * ContinueAtMatrixCard and Complete in that order, each step either opening a dialog or falling
 * through to the next. Cancelling a step after the login ends in BackToLogin, which drops the
 * stored result. The small paint classes ahead of it draw the bottom bar and the rating notice.
 */
#include "vx/ui/account/actfrlogin.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/consteula.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/pref/pref.h"
#include "vx/ui/account/actdlgstep.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/account/actmotd.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlhideui.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_OPTIONS          = 1345,
    TEXT_VALIDATION_SENT  = 338,
    TEXT_EMAIL_CHANGED    = 315,
    // An upper bound rather than a text that gets shown: OpenDialog sets a title only for ids
    // below it.
    TEXT_NONE             = 100298,
};

constexpr uint32_t STYLE_OPTIONS        = 0x20000;
constexpr uint32_t ERROR_KIND_MATRIX    = 191;
constexpr uint32_t ERROR_KIND_LOGIN     = 14;
constexpr uint32_t ERROR_CODE_PROTOCOL  = 249;  // the login server answered what cannot be
// Shares its number with ERROR_KIND_MATRIX, but this one is an app event code and the other
// selects the kind of error box.
constexpr uint32_t CODE_MATRIX_RESULT   = 191;
constexpr uint32_t CODE_TERRITORY       = 10;
constexpr uint32_t CODE_MOTD            = 51;
constexpr uint32_t KIND_LOGIN           = 1;
constexpr uint32_t BOTTOM_BAR_ART       = 164426;
constexpr float    BOTTOM_BAR_HEIGHT    = 64;

// The age-rating notice one territory shows: three 85 x 128 marks and the
// reason beside them, from one 256 x 128 art, and a line of text.
constexpr int32_t  RATING_TERRITORY     = 1;
constexpr uint32_t RATING_ART           = 106033;
constexpr Coord2u  RATING_ART_DIMS      = {256, 128};
// Mark i starts at column 85 * i of the art, so the three start at 0, 85 and 170.
constexpr float    RATING_MARK_WIDTH    = 85;
constexpr float    RATING_REASON_X      = 167;
constexpr uint32_t RATING_TEXT          = 73187;
constexpr uint32_t STYLE_RATING_TEXT    = 0x4000;
constexpr int32_t  TEXT_STYLE_RATING    = 7;

// What OpenDialog needs to build one dialog; classFlags goes to the UiCtlDlgProc class added on
// top, not to the dialog's own proc.
struct DialogRow {
    FrameProc      proc;
    const wchar_t* name;
    uint32_t       classFlags;
    TextId         title;
};
// Indexed by the ACT_DLG_ constants, so the order must match them. The same index gives the child
// code: row 2, the matrix card, is child 12. A row added to the enum but not here would leave a
// null proc without a compile error.
const DialogRow s_dialogs[ACT_DIALOGS] = {
    {ActDlgEulaProc, L"Eula", 0, 292},
    {ActDlgLoginProc, L"Login", 0, 173},
    {ActDlgMatrixCardProc, L"MatrixCard", 0, 58760},
    {UiActChangeEmailProc, L"Rename", 0, 311},
    {ActDlgValidationProc, L"ValidationError", 0, 333},
    {ActDlgChooseAccountProc, L"ChooseAccount", 0, 1},
    {ActDlgSecondaryAuthProc, nullptr, 0, 1},
};

// The logo by language: art, its size, and its top edge against the frame's.
struct Logo {
    uint32_t art;
    Coord2u  dims;
    float    offset;
};
// The offset is added to the frame's height to get the logo's upper y. In a frame 600 high the
// default logo spans y 454 to 582, because 600 - 18 = 582 and the art is 128 high.
Logo LogoFor(uint32_t language) {
    if (language == 6)
        return {164309, {512, 256}, 0};
    if (language == 7)
        return {199311, {512, 256}, 26};
    return {134737, {512, 128}, -18};
}

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// The bottom bar: its art across the screen, deaf to the mouse.
class BottomBar : public UiCtlBase {
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        FrameSetMouseFlags(frameId, 0, ~0u);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // layerFlags has one bit per layer, and the art is added only when the background layer's
        // bit is set.
        if (paint && (paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            UiArtAdd(frameId, FrameRectF{0, 0, paint->width, BOTTOM_BAR_HEIGHT}, BOTTOM_BAR_ART, Coord2u{256, 64},
                     UI_ART_TEX_OP, 0, FRAME_LAYER_BACKGROUND, nullptr);
    }
};
// UiCtlInstanceProc turns the frame's messages into calls of the class's On... methods; the other
// procs here work the same way.
int32_t BottomBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<BottomBar>(hdr, payload, reply);
}

// The rating marks (user data: the territory they are for) and the reason:
// regions of the rating art.
class RatingMarks : public UiCtlBase {
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            return;
        // The marks share the frame's width equally, so they stretch with it. At a width of 255
        // each is 85 wide and the art is drawn column for column.
        const float w = paint->width / 3;
        for (int i = 0; i < 3; ++i)
            UiArtAddRegion(frameId, FrameRectF{w * (float)i, 0, w * (float)(i + 1), paint->height}, RATING_ART,
                           RATING_ART_DIMS, Vec2{RATING_MARK_WIDTH * (float)i, 0}, Vec2{RATING_MARK_WIDTH, 128},
                           UI_ART_TEX_OP, 0, FRAME_LAYER_BACKGROUND, nullptr);
    }
};
int32_t RatingMarksProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<RatingMarks>(hdr, payload, reply);
}
class RatingReason : public UiCtlBase {
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Takes the art from column 167 to its right edge, 89 columns, and stretches them over the
        // client rectangle.
        if (paint && (paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            UiArtAddRegion(frameId, paint->client, RATING_ART, RATING_ART_DIMS, Vec2{RATING_REASON_X, 0},
                           Vec2{256 - RATING_REASON_X, 128}, UI_ART_TEX_OP, 0, FRAME_LAYER_BACKGROUND, nullptr);
    }
};
int32_t RatingReasonProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<RatingReason>(hdr, payload, reply);
}

// The login dialog is created once and afterwards only shown or hidden, while the other dialogs
// are created when their step begins and destroyed when it ends. m_result and m_loggedIn change
// together: a completed login sets both, and giving it up wipes one and clears the other.
class LoginScreen : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        // m_result has no initializer of its own, so it is cleared before a notification can reach
        // code that reads it.
        MemZero(&m_result, sizeof(m_result));
        if (const FrameId hide = FrameCreate(id, 0, ACT_FR_LOGIN_CHILD_HIDE_UI, UiCtlHideUiProc, 0, L"HideUi")) {
            // The small toggle's look over the check box, on a light panel.
            FrameAddClass(hide, UiToggleButtonProc, 0);
            FrameAddClass(hide, UiCtlPanelSkinProc, UI_PANEL_SKIN_STYLE_LIGHT);
            CtlBtnSetChecked(hide, PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI) != 0);
        }
        // The screen's own create parameter, the name to prefill, is handed straight on to the
        // login dialog.
        OpenDialog(ACT_DLG_LOGIN, 0, create ? create->createParam : 0);
        if (const FrameId options =
                FrameCreate(id, STYLE_OPTIONS, ACT_FR_LOGIN_CHILD_OPTIONS, UiCtlBtnProc, 0, L"OptionsBtn"))
            CtlBtnSetCodedText(options, TextEncode(TEXT_OPTIONS));
        if (const FrameId bar = FrameCreate(id, 0, ACT_FR_LOGIN_CHILD_BOTTOM_BAR, BottomBarProc, 0, L"BottomBar"))
            FrameSetDepthLayer(bar, -1);
        const int fallback = Links().installGetTerritory();
        // A negative territory from the installation becomes 0, so m_fallback can always be sent
        // to the parent as it is.
        m_fallback = fallback < 0 ? 0 : fallback;
        // The frame is checked again because the steps below need it alive after all the child
        // creation above.
        if (!FrameIsValid(id))
            return;
        BuildRatingNotice();
        FrameMsgSubscribe(id, FRAME_MSG_APP_EVENT);
        ShowLogin();
        // Applied after the children exist. Code that adds children later applies the same form
        // again.
        FrameApplyForm(id, L"ActFrLogin");
        FrameMsgSubscribe(id, FRAME_MSG_FONT_SET);
    }
    // The result holds the account name and the character's key, so it is wiped rather than left
    // behind in freed memory.
    void OnDestroy() override { MemWipe(&m_result, sizeof(m_result)); }
    void OnFontSet(const FrameMsgFontSet* fontSet) override {
        (void)fontSet;
        FrameClearContent(frameId);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << FRAME_LAYER_BACKGROUND)))
            return;
        // The language is read at each background paint, so a changed language picks its logo the
        // next time that layer is painted.
        const Logo  logo = LogoFor(TextGetLanguage());
        // Centres the logo: a 512 wide logo in an 800 wide frame spans x 144 to 656. In a frame
        // narrower than the logo x is negative and both sides overhang equally.
        const float x = (paint->width - (float)logo.dims.x) / 2;
        const float top = paint->height + logo.offset;
        UiArtAdd(frameId, FrameRectF{x, top - (float)logo.dims.y, x + (float)logo.dims.x, top}, logo.art, logo.dims,
                 UI_ART_TEX_OP, 0, FRAME_LAYER_BACKGROUND, nullptr);
    }
    void OnShow(uintptr_t show) override {
        if (show)
            ShowLogin();
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (!event || event->sourceKey != 0)
            return;
        uint32_t word = 0;
        // The payload counts as a word only when at least four bytes came with it; copying them
        // out avoids relying on the alignment of the event's data.
        const bool hasWord = event->data && event->bytes >= sizeof(word);
        if (hasWord)
            MemCopy(&word, event->data, sizeof(word));
        switch (event->code) {
        case CODE_TERRITORY:
            // Without a word there is no territory to store, so the last known one stays.
            if (hasWord) {
                m_territory = (int32_t)word;
                BuildRatingNotice();
            }
            break;
        case CODE_MOTD: ShowMotd(true); break;
        // An event without a word is passed on as 1, a failure, since 0 would mean that the card
        // was accepted.
        case CODE_MATRIX_RESULT: OnMatrixResult(hasWord ? word : 1); break;
        default: break;
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const uint32_t code = n->notifyId;
        // Child codes 10 to 16 are the dialogs, and subtracting 10 gives the row. Codes below 10
        // are the fixed controls and message boxes handled in the switch.
        if (n->controlId >= ACT_FR_LOGIN_CHILD_DIALOG && n->controlId < ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DIALOGS) {
            OnDialogNotify((uint32_t)(n->controlId - ACT_FR_LOGIN_CHILD_DIALOG), code, n->notifyData);
            return;
        }
        switch (n->controlId) {
        case ACT_FR_LOGIN_CHILD_HIDE_UI:
            if (code == CTL_BTN_NOTIFY_CHECKED || code == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, code == CTL_BTN_NOTIFY_CHECKED);
            break;
        case ACT_FR_LOGIN_CHILD_OPTIONS:
            if (code == CTL_BTN_NOTIFY_CLICKED)
                UiMsgBroadcast<UI_MSG_OPTIONS_REQUEST>();
            break;
        case ACT_FR_LOGIN_CHILD_MESSAGE:
            if (code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES) {
                // This box interrupts a login that is still held in m_result, so closing it
                // resumes the steps. The notice box below merely closes, and the error box gives
                // the login up.
                DestroyChild(ACT_FR_LOGIN_CHILD_MESSAGE);
                ContinueAfterLogin();
            }
            break;
        case ACT_FR_LOGIN_CHILD_NOTICE:
            if (code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES)
                DestroyChild(ACT_FR_LOGIN_CHILD_NOTICE);
            break;
        case ACT_FR_LOGIN_CHILD_ERROR:
            if (code == UI_BOX_NOTIFY_DONE || code == UI_BOX_NOTIFY_YES) {
                DestroyChild(ACT_FR_LOGIN_CHILD_ERROR);
                // The error box follows either a refused card answer, with the card dialog still
                // open, or an invalid challenge, where that dialog was never opened; in the second
                // case this does nothing.
                DestroyDialog(ACT_DLG_MATRIX_CARD);
                BackToLogin(true);
            }
            break;
        default: break;
        }
    }

private:
    // Returns 0 for a child that is missing or already being destroyed, and also when this frame
    // itself is going away. Callers can therefore treat 0 as "not open" and never act on a child
    // during its teardown.
    FrameId Child(int32_t code) const {
        if (!FrameIsValid(frameId) || FrameIsDestroying(frameId))
            return 0;
        const FrameId child = FrameGetChild(frameId, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    FrameId Dialog(uint32_t row) const { return Child(ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)row); }
    void    DestroyChild(int32_t code) {
        if (const FrameId child = Child(code))
            FrameDestroy(child);
    }
    void DestroyDialog(uint32_t row) { DestroyChild(ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)row); }

    // Returns 0 when the row is out of range, the dialog is already open or creation fails. Some
    // callers pass the address of a local as param, so a dialog must take what it needs from it
    // while it is being created and must not keep the pointer.
    FrameId OpenDialog(uint32_t row, uint32_t style, uintptr_t param) {
        if (!ALWAYS_TEXT(row < ACT_DIALOGS, "dialog < DIALOGS"))
            return 0;
        const int32_t code = ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)row;
        if (!ALWAYS_TEXT(!Child(code), "!FrameGetChild(frame, code)") || !FrameIsValid(frameId))
            return 0;
        const DialogRow& r = s_dialogs[row];
        const FrameId    dialog = FrameCreate(frameId, style, code, r.proc, param, r.name);
        if (!dialog)
            return 0;
        FrameAddClass(dialog, UiCtlDlgProc, r.classFlags);
        if (r.title < TEXT_NONE)
            FrameSetTitle(dialog, TextEncode(r.title));
        // Lays out the new dialog, provided the frame is still valid after the creation.
        if (FrameIsValid(frameId))
            FrameApplyForm(frameId, L"ActFrLogin");
        return dialog;
    }

    // Rebuilt only when the territory it shows changes.
    void BuildRatingNotice() {
        const FrameId marks = Child(ACT_FR_LOGIN_CHILD_RATING);
        const int32_t shown = marks ? (int32_t)FrameGetUserData(marks) : -1;
        // No marks counts as territory -1. When 1 arrives, -1 differs and the notice is built; a
        // second 1 equals the stored value and returns. A change to 3 removes the notice and stops
        // below, and a further 3 returns here because there are no marks and none are wanted.
        if (shown == m_territory || (!marks && m_territory != RATING_TERRITORY))
            return;
        for (int32_t code : {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON, ACT_FR_LOGIN_CHILD_RATING_TEXT})
            DestroyChild(code);
        if (m_territory != RATING_TERRITORY || !FrameIsValid(frameId))
            return;
        FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_RATING_REASON, RatingReasonProc, 0, L"RatingKoreaReason");
        // The stored territory is what the next call compares against to decide whether anything
        // changed.
        if (const FrameId created =
                FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_RATING, RatingMarksProc, 0, L"RatingKorea"))
            FrameSetUserData(created, (uint32_t)m_territory);
        if (const FrameId text = FrameCreate(frameId, STYLE_RATING_TEXT, ACT_FR_LOGIN_CHILD_RATING_TEXT, CtlTextProc,
                                             0, L"RatingKoreaTxt")) {
            FrameSetTextStyle(text, TEXT_STYLE_RATING);
            CtlTextSetCodedText(text, TextEncode(RATING_TEXT));
        }
        if (FrameIsValid(frameId))
            FrameApplyForm(frameId, L"ActFrLogin");
    }

    // The message frame is created on the first show and kept from then on; hiding it before that
    // does nothing.
    void ShowMotd(bool show) {
        if (!show) {
            if (const FrameId motd = Child(ACT_FR_LOGIN_CHILD_MOTD))
                FrameShow(motd, 0);
            return;
        }
        if (const FrameId motd = Child(ACT_FR_LOGIN_CHILD_MOTD)) {
            FrameShow(motd, 1);
            return;
        }
        const FrameId motd = FrameCreate(frameId, 0, ACT_FR_LOGIN_CHILD_MOTD, ActMotdProc, 0, L"Motd");
        // While the secondary dialog is open, a newly created message frame is hidden at once but
        // stays in place for a later ShowMotd(true).
        if (motd && Dialog(ACT_DLG_SECONDARY_AUTH))
            FrameShow(motd, 0);
        if (FrameIsValid(frameId))
            FrameApplyForm(frameId, L"ActFrLogin");
    }

    // Brings back the existing login dialog, enabled and with the focus, and shows the message of
    // the day with it. It leaves m_result and m_loggedIn alone, so a login in progress survives
    // it; BackToLogin is the call that gives one up.
    void ShowLogin() {
        if (const FrameId login = Dialog(ACT_DLG_LOGIN)) {
            FrameShow(login, 1);
            FrameEnable(login, 1);
            FrameSetFocus(login);
        }
        ShowMotd(true);
    }
    // Hides the dialog instead of destroying it, because ShowLogin and the address change look up
    // the same child again later.
    void HideLogin() {
        const FrameId login = Dialog(ACT_DLG_LOGIN);
        if (ALWAYS_TEXT(login, "GetDialog(frame, DLG_LOGIN)"))
            FrameShow(login, 0);
        ShowMotd(false);
    }
    // Every way back to the dialog that follows a login logs out of it.
    void BackToLogin(bool logout) {
        // m_loggedIn keeps gcLogout from being called when no login is held, as after an invalid
        // challenge, where ContinueAtMatrixCard has already logged out.
        if (logout && m_loggedIn)
            Links().gcLogout();
        m_loggedIn = false;
        MemWipe(&m_result, sizeof(m_result));
        ShowLogin();
    }

    // The codes are private to each dialog: 6 is acceptance from the agreement, a request to
    // change the address from the validation dialog and a cancel from the secondary one. The row
    // must therefore be decided before the code.
    void OnDialogNotify(uint32_t row, uint32_t code, uintptr_t data) {
        switch (row) {
        case ACT_DLG_EULA:
            if (code == 6) {
                // Only the low byte of the version is sent, so 0x0103 goes out as 3.
                // ContinueAfterLogin compares the same low byte.
                Links().gcAcceptAgreement((uint8_t)data);
                DestroyDialog(row);
                ContinueAtMatrixCard();
            } else if (code == 7) {
                DestroyDialog(row);
                BackToLogin(true);
            }
            break;
        case ACT_DLG_LOGIN: OnLoginNotify(code, data); break;
        case ACT_DLG_MATRIX_CARD:
            if (code == ACT_MATRIX_NOTIFY_CANCEL) {
                DestroyDialog(row);
                BackToLogin(true);
            } else if (code == ACT_MATRIX_NOTIFY_ANSWER && data) {
                Links().gcSendSecurityCode((const wchar_t*)data);
                // The card dialog stays disabled until the server's verdict arrives, so no second
                // answer can be entered meanwhile. OnMatrixResult enables it again.
                if (const FrameId matrix = Dialog(row))
                    FrameEnable(matrix, 0);
            }
            break;
        case ACT_DLG_RENAME:
            if (code == ACT_EMAIL_NOTIFY_CHANGED && data) {
                // The address changed: log in again with it.
                const ActEmailChangeReply* reply = (const ActEmailChangeReply*)data;
                // Both addresses are copied before the dialog is destroyed, since the reply came
                // from that dialog and may not outlive it.
                wchar_t before[GC_ACCOUNT_NAME_CHARS], after[GC_ACCOUNT_NAME_CHARS];
                StrCopy(before, reply->current, GC_ACCOUNT_NAME_CHARS);
                StrCopy(after, reply->next, GC_ACCOUNT_NAME_CHARS);
                DestroyDialog(row);
                if (const FrameId login = Dialog(ACT_DLG_LOGIN))
                    FrameSendMsg(login, ACT_DLG_LOGIN_MSG_CLEAR, nullptr, nullptr);
                BackToLogin(true);
                // Uses the notice child, not the message child: the login was just given up, and
                // closing a message box would continue with a wiped m_result.
                UiMessageBoxCreate(frameId, ACT_FR_LOGIN_CHILD_NOTICE,
                                   TextEncodeParams(TEXT_EMAIL_CHANGED, TEXT_PARAM_STR1, before, TEXT_PARAM_STR1 + 1,
                                                    after, 0),
                                   false, false);
            } else if (code == ACT_EMAIL_NOTIFY_CANCELLED) {
                DestroyDialog(row);
                BackToLogin(true);
            }
            break;
        case ACT_DLG_VALIDATION_ERROR:
            // Other codes leave the dialog open; the four handled ones all close it first.
            if (code < 6 || code > 9)
                break;
            DestroyDialog(row);
            if (code == 6) {
                HideLogin();
                OpenDialog(ACT_DLG_RENAME, 0, 0);
            } else if (code == 7) {
                BackToLogin(true);
            } else if (code == 8) {
                ContinueAfterLogin();
            } else {
                // The login is kept, not logged out: m_result still supplies the account name for
                // the text, and closing the box resumes at ContinueAfterLogin.
                ShowLogin();
                UiMessageBoxCreate(frameId, ACT_FR_LOGIN_CHILD_MESSAGE,
                                   TextEncodeParams(TEXT_VALIDATION_SENT, TEXT_PARAM_STR1, m_result.accountName, 0),
                                   false, false);
            }
            break;
        case ACT_DLG_CHOOSE_ACCOUNT:
            if (code == 6 && data) {
                // The chosen name is passed on before the dialog is destroyed, because the string
                // may belong to it.
                Links().gcChooseGameAccount((const wchar_t*)data);
                DestroyDialog(row);
                ShowLogin();
                break;
            }
            [[fallthrough]];
        case ACT_DLG_SECONDARY_AUTH:
            // Cancel is 7 from the account choice but 6 from the secondary dialog, hence the test
            // of both row and code. A choice notified as 6 without data falls through to here,
            // matches neither pair and is ignored.
            if ((row == ACT_DLG_CHOOSE_ACCOUNT && code == 7) || (row == ACT_DLG_SECONDARY_AUTH && code == 6)) {
                DestroyDialog(row);
                // At this point the login is still under way, so its transactions are cancelled
                // instead of logging out.
                Links().gcCancelTransactions(KIND_LOGIN);
                ShowLogin();
            }
            break;
        default: break;
        }
    }

    void OnLoginNotify(uint32_t code, uintptr_t data) {
        switch (code) {
        case ACT_DLG_LOGIN_NOTIFY_DONE: {
            const ActLoginDone* done = (const ActLoginDone*)data;
            if (!ALWAYS(done && done->result))
                return;
            // The following steps are spread over later messages, so the result is copied out of
            // the notification's data here.
            MemCopy(&m_result, done->result, sizeof(m_result));
            m_loggedIn = true;
            m_emailStatus = done->emailStatus;
            DestroyDialog(ACT_DLG_SECONDARY_AUTH);
            // Just these two statuses stop for the validation dialog; any other goes straight on
            // to the agreement check.
            if (m_emailStatus == ACT_MAIL_VALIDATION_REJECTED || m_emailStatus == ACT_MAIL_VALIDATION_RETURNED) {
                HideLogin();
                // Points at the screen's own m_result, which outlives this call; the small struct
                // around it is a local and lasts only while OpenDialog runs.
                const ActLoginDone copy = {&m_result, m_emailStatus};
                OpenDialog(ACT_DLG_VALIDATION_ERROR, 0, (uintptr_t)&copy);
            } else {
                ContinueAfterLogin();
            }
            break;
        }
        case ACT_DLG_LOGIN_NOTIFY_CREATE: {
            // -1 means that no territory event has arrived yet, so the installation's territory is
            // used. The parent gets the address of this local and must read it during the
            // notification.
            const int32_t territory = m_territory == -1 ? m_fallback : m_territory;
            FrameNotify(frameId, ACT_FR_LOGIN_NOTIFY_CREATE, (uintptr_t)&territory, 0);
            break;
        }
        case ACT_DLG_LOGIN_NOTIFY_ACCOUNT: FrameNotify(frameId, ACT_FR_LOGIN_NOTIFY_ACCOUNT, 0, 0); break;
        case 9:
            HideLogin();
            DestroyDialog(ACT_DLG_SECONDARY_AUTH);
            OpenDialog(ACT_DLG_CHOOSE_ACCOUNT, 0, 0);
            break;
        case ACT_DLG_LOGIN_NOTIFY_SECONDARY:
            HideLogin();
            // A repeated request leaves the open dialog as it is, and its data is not passed on.
            if (!Dialog(ACT_DLG_SECONDARY_AUTH))
                OpenDialog(ACT_DLG_SECONDARY_AUTH, 0, data);
            break;
        default: break;
        }
    }

    // The agreement of the account's home territory, when it has one the
    // account has not accepted in this version.
    void ContinueAfterLogin() {
        const int       home = Links().gcGetHomeTerritory();
        const EulaData* eula = home >= 0 ? ConstEulaGet((unsigned)home) : nullptr;
        // Only the low bytes are compared: version 0x0102 counts as accepted when accountByte ends
        // in 0x02. A version of 0 means there is nothing to accept, and a negative home territory
        // leaves eula null.
        if (eula && eula->version && (eula->version & 0xFF) != (m_result.accountByte & 0xFF)) {
            HideLogin();
            OpenDialog(ACT_DLG_EULA, 0, (uintptr_t)eula);
            return;
        }
        ContinueAtMatrixCard();
    }

    // The challenge comes from the login server: a cell off the card fails
    // the login rather than the dialog.
    void ContinueAtMatrixCard() {
        if (m_result.hasExtra) {
            uint32_t cells[ACT_MATRIX_CHALLENGE];
            static_assert(sizeof(cells) == sizeof(m_result.extra), "the challenge's three cells");
            MemCopy(cells, m_result.extra, sizeof(cells));
            // Checked before the dialog is opened, so the dialog is created only with cells that
            // passed the check.
            if (!ActMatrixChallengeValid(cells)) {
                LogMsg(LOG_FAILURE, "Login: security card challenge off the card (%u, %u, %u)\n", cells[0], cells[1],
                       cells[2]);
                // Gives the login up as BackToLogin does, but without showing the login dialog
                // yet; that happens when the error box is closed.
                Links().gcLogout();
                MemWipe(&m_result, sizeof(m_result));
                m_loggedIn = false;
                UiErrorRecord record;
                MemZero(&record, sizeof(record));
                record.code = ERROR_CODE_PROTOCOL;
                UiErrorBoxCreate(frameId, ACT_FR_LOGIN_CHILD_ERROR, ERROR_KIND_LOGIN, &record);
                return;
            }
            HideLogin();
            OpenDialog(ACT_DLG_MATRIX_CARD, 0, (uintptr_t)cells);
            return;
        }
        Complete();
    }

    // The Game frame hears the login as the account record of its character
    // list; the scene passes it on unchanged.
    void Complete() {
        // Stops further input on the whole screen, children included, before the parent is told.
        FrameEnable(frameId, 0);
        UiGameAccountRecord record;
        // Fields that are not filled in below reach the parent as zero.
        MemZero(&record, sizeof(record));
        record.accountName = m_result.accountName;
        record.homeTerritory = Links().gcGetHomeTerritory();
        record.accessWord = m_result.accountValue;
        static_assert(sizeof(record.characterKey) == sizeof(m_result.characterId), "the character's key");
        MemCopy(record.characterKey, m_result.characterId, sizeof(record.characterKey));
        FrameNotify(frameId, ACT_FR_LOGIN_NOTIFY_DONE, (uintptr_t)&record, 0);
    }

    void OnMatrixResult(uint32_t result) {
        const FrameId matrix = Dialog(ACT_DLG_MATRIX_CARD);
        // A verdict that arrives after the card dialog was cancelled is dropped, so it cannot
        // complete a login already given up.
        if (!matrix)
            return;
        FrameEnable(matrix, 1);
        // Any nonzero result is the error code to show. The card dialog stays behind the box, and
        // closing the box destroys it and returns to the login. Zero completes the login with the
        // m_result kept since the login dialog reported it.
        if (result) {
            UiErrorRecord record;
            MemZero(&record, sizeof(record));
            record.code = result;
            UiErrorBoxCreate(frameId, ACT_FR_LOGIN_CHILD_ERROR, ERROR_KIND_MATRIX, &record);
            return;
        }
        DestroyDialog(ACT_DLG_MATRIX_CARD);
        Complete();
    }

    GcLoginResult m_result;
    bool          m_loggedIn = false;  // m_result holds a login not yet given up
    uint32_t      m_emailStatus = 0;
    // -1 until the first territory event; it selects the rating notice and takes precedence over
    // m_fallback.
    int32_t       m_territory = -1;
    int32_t       m_fallback = 0;
};

}  // namespace

int32_t ActFrLoginProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LoginScreen>(hdr, payload, reply);
}
