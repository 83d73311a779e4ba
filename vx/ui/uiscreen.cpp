#include "vx/ui/uiscreen.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/account/actdlgauth.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

namespace {

enum : TextId {
    TEXT_OK          = 23,
    TEXT_NO          = 24,
    TEXT_TRY_AGAIN   = 25,
    TEXT_GIVE_UP     = 26,
    TEXT_ERROR_FRAME = 1240,  // the text (10) and its code (8)
};

constexpr int32_t INNER = 0;  // the box's dialog

// Every dialog here on the UI message dialog: its styles, its buttons'
// texts by child code, and the skin's flags.  The boxes wear the background
// art: without it their text and buttons float over whatever screen is
// behind them.
struct DialogButton {
    int32_t child;
    TextId  text;
};
struct DialogDecl {
    uint32_t     styles;
    DialogButton buttons[2];  // child 0: none
    uint32_t     skin;
};

constexpr DialogDecl SERVER_TEXT_DIALOG = {DLG_MSG_STYLE_ICON_NOTICE | DLG_MSG_STYLE_BTN_OK,
                                           {{DLG_MSG_CHILD_BTN_OK, TEXT_OK}, {0, 0}}, UI_DLG_STYLE_BACKGROUND};
constexpr DialogDecl RETRY_DIALOG = {DLG_MSG_STYLE_ICON_NOTICE | DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO,
                                     {{DLG_MSG_CHILD_BTN_NO, TEXT_GIVE_UP}, {DLG_MSG_CHILD_BTN_YES, TEXT_TRY_AGAIN}},
                                     UI_DLG_STYLE_BACKGROUND};

constexpr DialogDecl MESSAGE_BOX = {DLG_MSG_STYLE_ICON_NOTICE | DLG_MSG_STYLE_STAY_OPEN | DLG_MSG_STYLE_BTN_OK,
                                    {{DLG_MSG_CHILD_BTN_OK, TEXT_OK}, {0, 0}}, UI_DLG_STYLE_BACKGROUND};
constexpr DialogDecl YES_NO_BOX = {DLG_MSG_STYLE_ICON_QUESTION | DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL,
                                   {{DLG_MSG_CHILD_BTN_OK, TEXT_OK}, {DLG_MSG_CHILD_BTN_CANCEL, TEXT_NO}},
                                   UI_DLG_STYLE_BACKGROUND};

// The declared buttons' texts, the text when given, and the skin.
void DialogApply(FrameId dialog, const DialogDecl& decl, const wchar_t* codedText) {
    for (const DialogButton& b : decl.buttons)
        if (b.child)
            DlgMsgSetButtonText(dialog, b.child, TextEncode(b.text));
    if (codedText)
        FrameSendMsg(dialog, DLG_MSG_MSG_SET_TEXT, codedText, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, decl.skin);
}

// The web pages behind the text's link kinds 1 to 9.
constexpr int LINK_URLS[] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// The message box and the yes/no box: the inner dialog, then its buttons'
// answers to the parent.
class UiBox : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t*    text = create ? (const wchar_t*)create->createParam : nullptr;
        const DialogDecl& decl = yesNo ? YES_NO_BOX : MESSAGE_BOX;
        uint32_t          style = decl.styles;
        if (!yesNo) {
            // The details box goes without its icon.
            if (FrameTestStyles(frameId, UI_BOX_STYLE_DETAIL))
                style &= ~DLG_MSG_STYLE_ICON_NOTICE;
            if (FrameTestStyles(frameId, UI_BOX_STYLE_OPTION))
                style |= DLG_MSG_STYLE_WIDE;
        }
        const FrameId inner = FrameCreate(frameId, style, INNER, UiDlgMsgProc, (uintptr_t)text, nullptr);
        if (!inner)
            return;
        DialogApply(inner, decl, nullptr);
        // The box was activated before its dialog existed.
        FocusDialog();
    }
    // The box came to the front: its dialog takes the focus, so Enter answers it.
    void OnActivate(uintptr_t active) override {
        if (active)
            FocusDialog();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != INNER)
            return;
        if (n->notifyId == DLG_MSG_NOTIFY_LINK) {
            if (n->notifyData >= 1 && n->notifyData <= sizeof(LINK_URLS) / sizeof(LINK_URLS[0]))
                LinksGet<UiLinks>().urlOpen(LINK_URLS[n->notifyData - 1]);
            return;
        }
        uint32_t answer = 0;
        if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK)
            answer = yesNo ? UI_BOX_NOTIFY_YES : UI_BOX_NOTIFY_DONE;
        else if (n->notifyId == DLG_MSG_NOTIFY_BTN_CANCEL && yesNo)
            answer = UI_BOX_NOTIFY_NO;
        if (!answer)
            return;
        // The parent may destroy the box while it hears the answer.
        const FrameId box = frameId;
        FrameNotify(box, answer, 0, 0);
        if (FrameIsValid(box) && !FrameIsDestroying(box))
            FrameDestroy(box);
    }

protected:
    bool yesNo = false;

private:
    void FocusDialog() {
        const FrameId inner = FrameGetChild(frameId, INNER);
        const FrameId focus = FrameGetFocus();
        if (inner && !(focus && FrameIsAncestor(inner, focus)))
            FrameSetFocus(inner);
    }
};

class UiYesNoBox : public UiBox {
public:
    UiYesNoBox() { yesNo = true; }
};

// The re-authentication box: the re-login dialog in the dialog skin.  Its
// answers reach the parent the other way round (logged in 7, cancelled 6),
// then the box goes.
class UiAuthBox : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId inner = FrameCreate(frameId, ACT_DLG_AUTH_STYLE, INNER, UiActDlgAuthProc, 0, nullptr);
        if (inner)
            FrameAddClass(inner, UiCtlDlgProc, 0);
    }
    void OnActivate(uintptr_t active) override {
        const FrameId inner = FrameGetChild(frameId, INNER);
        const FrameId focus = FrameGetFocus();
        if (active && inner && !(focus && FrameIsAncestor(inner, focus)))
            FrameSetFocus(inner);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != INNER)
            return;
        uint32_t answer = 0;
        if (n->notifyId == ACT_DLG_AUTH_NOTIFY_DONE)
            answer = UI_AUTH_BOX_NOTIFY_DONE;
        else if (n->notifyId == ACT_DLG_AUTH_NOTIFY_CANCELLED)
            answer = UI_AUTH_BOX_NOTIFY_CANCELLED;
        if (!answer)
            return;
        const FrameId box = frameId;
        FrameNotify(box, answer, 0, 0);
        if (FrameIsValid(box) && !FrameIsDestroying(box))
            FrameDestroy(box);
    }
};

// The failure's text with its code as three digits.
const wchar_t* FramedText(const wchar_t* text, uint32_t errorCode) {
    wchar_t code[16];
    StrPrintf(code, 16, L"%03u", errorCode);
    return TextEncodeParams(TEXT_ERROR_FRAME, TEXT_PARAM_CODED1, text, TEXT_PARAM_STR1 + 1, code, 0);
}

// Stands on the UI message dialog; the text is set once the dialog exists
// (the create parameter is not always the text).
template <const DialogDecl& decl> class GameDialog : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        CtlInstanceImpl::AnswerBase(q, UiDlgMsgProc);
        if (q->style)
            *q->style |= decl.styles;
        if (q->baseCreateParam)
            *q->baseCreateParam = 0;
    }

protected:
    void Declare(const wchar_t* codedText) { DialogApply(frameId, decl, codedText); }
};

class ServerTextDialog : public GameDialog<SERVER_TEXT_DIALOG> {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        Declare(create ? (const wchar_t*)create->createParam : nullptr);
    }
};

class RetryDialog : public GameDialog<RETRY_DIALOG> {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgRetryDialog* m = create ? (const UiMsgRetryDialog*)create->createParam : nullptr;
        Declare(m ? m->text : nullptr);
    }
};

}  // namespace

int32_t UiServerTextDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ServerTextDialog>(hdr, payload, reply);
}

int32_t UiRetryDlgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<RetryDialog>(hdr, payload, reply);
}

namespace {

// The engine's message dialog with the interface's buttons, and a text view
// whose bar wears the scroll-bar skin.
class MsgDialogSkin : public UiCtlBase {
public:
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != DLG_MSG_MSG_CLASSES || !reply)
            return 0;
        DlgMsgClasses* classes = (DlgMsgClasses*)reply;
        classes->buttonClass = UiCtlBtnProc;
        classes->textClass = UiCtlViewProc;
        *answered = true;
        return 0;
    }
};

}  // namespace

int32_t UiDlgMsgProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<MsgDialogSkin, DlgMsgProc>(hdr, payload, reply);
}

FrameId UiDlgMsgCreate(FrameId parent, uint32_t style, int32_t childCode) {
    const FrameId box = FrameCreate(parent, style, childCode, UiDlgMsgProc, 0, nullptr);
    if (box)
        FrameAddClass(box, UiCtlDlgProc, 0);
    return box;
}

FrameId UiMessageBoxCreate(FrameId parent, int32_t childCode, const wchar_t* codedText, bool details, bool option) {
    uint32_t style = UI_BOX_STYLE | (details ? UI_BOX_STYLE_DETAIL : 0) | (option ? UI_BOX_STYLE_OPTION : 0);
    return FrameCreate(parent, style, childCode, UiCtlInstanceProc<UiBox>, (uintptr_t)codedText, nullptr);
}

int32_t UiAuthBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiAuthBox>(hdr, payload, reply);
}

FrameId UiAuthBoxCreate(FrameId parent, int32_t childCode) {
    return FrameCreate(parent, UI_AUTH_BOX_STYLE, childCode, UiAuthBoxProc, 0, nullptr);
}

FrameId UiErrorBoxCreateText(FrameId parent, int32_t childCode, const wchar_t* codedText, uint32_t errorCode) {
    if (errorCode == UI_ERROR_CODE_REAUTHENTICATE)
        return UiAuthBoxCreate(parent, childCode);
    if (!ALWAYS(codedText))
        codedText = UiErrorGetCodeText(errorCode);
    if (errorCode == UI_ERROR_CODE_YES_NO)
        return FrameCreate(parent, UI_BOX_STYLE, childCode, UiCtlInstanceProc<UiYesNoBox>, (uintptr_t)codedText,
                           nullptr);
    return UiMessageBoxCreate(parent, childCode, FramedText(codedText, errorCode), false,
                              errorCode == UI_ERROR_CODE_OPTION_BOX);
}

FrameId UiErrorBoxCreateType(FrameId parent, int32_t childCode, uint32_t errorCode, const wchar_t* name) {
    TextId named = errorCode == 25 ? 1273 : errorCode == 29 ? 1274 : errorCode == 31 ? 1275 : 0;
    const wchar_t* text = named ? TextEncodeParams(named, TEXT_PARAM_STR1, name ? name : L"", 0)
                                : UiErrorGetCodeText(errorCode);
    text = FramedText(text, errorCode);
    FrameProc proc = errorCode == UI_ERROR_CODE_YES_NO ? UiCtlInstanceProc<UiYesNoBox> : UiCtlInstanceProc<UiBox>;
    return FrameCreate(parent, 0x80, childCode, proc, (uintptr_t)text, nullptr);
}

FrameId UiErrorBoxCreate(FrameId parent, int32_t childCode, uint32_t kind, const UiErrorRecord* record) {
    uint32_t       code = record ? record->code : 0;
    const wchar_t* text = UiErrorGetText(kind, record, &code);
    return UiErrorBoxCreateText(parent, childCode, text, code);
}

FrameId UiErrorBoxCreateCode(FrameId parent, int32_t childCode, uint32_t errorCode) {
    return UiErrorBoxCreateText(parent, childCode, UiErrorGetCodeText(errorCode), errorCode);
}
