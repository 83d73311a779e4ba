/*
 * Handles exit, Options, web page and character choice requests on one frame, whether they arrive
 * as frame keys or as UI messages; both routes meet in the same Exit and Options methods. The
 * dialogs are children of that frame under fixed child codes, and their button answers come back
 * through OnNotify, which picks the handler by that code. Between question and answer the web
 * address waits in m_url and the prompt's word in s_promptWord, while the exit answer reads the UI
 * state afresh. A log-out goes out as a broadcast.
 */
#include "vx/ui/uirootcmd.h"

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constkey.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/options/uioptwnd.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uimsg.h"
#include "vx/ui/uiscreen.h"

#include <string.h>

namespace {

// The UI states these commands look at (the Game frame's).
constexpr uint32_t STATE_ACCOUNT = 0;
constexpr uint32_t STATE_PREGAME_LOGIN = 1;
constexpr uint32_t STATE_LOADING = 7;
constexpr uint32_t STATE_GAME = 8;
constexpr uint32_t STATE_GAME_LOGOUT = 9;

// Frame keys.
constexpr uint32_t KEY_EXIT = 135;
constexpr uint32_t KEY_OPTIONS = 141;
constexpr uint32_t KEY_OPTIONS_IN_GAME = 193;

// Dialog styles: the message dialog's buttons and icons, and the frame bits
// the Options window takes.
constexpr uint32_t EXIT_STYLE = 0x200000 | DLG_MSG_STYLE_STAY_OPEN | DLG_MSG_STYLE_ICON_QUESTION |
                                DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO;
constexpr uint32_t URL_WARNING_STYLE =
    DLG_MSG_STYLE_ICON_CAUTION | DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CHECK | DLG_MSG_STYLE_BTN_CANCEL;
// OK and Cancel here are relabelled Yes and No by CharSelectPrompt, so the answer to look for is
// BTN_OK, not BTN_YES.
constexpr uint32_t PROMPT_STYLE = DLG_MSG_STYLE_ICON_NOTICE | DLG_MSG_STYLE_BTN_OK | DLG_MSG_STYLE_BTN_CANCEL;
// All three share bit 0x20. The in-game key adds 0x2000 during play, and a window opened outside
// play adds 0x1000.
constexpr uint32_t OPTIONS_STYLE_GAME = 0x20, OPTIONS_STYLE_GAME_KEY = 0x2020, OPTIONS_STYLE = 0x1020;
constexpr uint32_t OPTIONS_SKIN_STYLE = UI_DLG_STYLE_CLOSE | UI_DLG_STYLE_TITLE_A | UI_DLG_STYLE_TITLE_B |
                                        UI_DLG_STYLE_TITLED;

// Texts.
constexpr TextId TEXT_YES = 23, TEXT_NO = 24, TEXT_QUIT = 25, TEXT_CANCEL = 26;
constexpr TextId TEXT_EXIT_QUESTION = 1145;
constexpr TextId TEXT_OPTIONS_TITLE = 1345;
constexpr TextId TEXT_LOG_OUT = 58772;
constexpr TextId TEXT_URL_WARNING = 68604, TEXT_URL_WARNING_WIKI = 69099, TEXT_URL_DONT_ASK = 68605;
constexpr TextId TEXT_CHAR_SELECT_PROMPT = 87737;

// The prompt word: kept from UI_MSG_CHAR_SELECT_PROMPT, answered to its
// query, 1 once the player accepted the prompt.
uint32_t s_promptWord;

FrameId MessageDialog(FrameId parent, uint32_t style, int32_t code) {
    return UiDlgMsgCreate(parent, style, code);
}

// A dialog that could not be created has frame 0 and is skipped here, so callers can set their
// texts without testing the box.
void SetText(FrameId box, uint32_t msgId, const wchar_t* coded) {
    if (box)
        FrameSendMsg(box, msgId, coded, nullptr);
}

void DestroyChild(FrameId parent, int32_t code) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameDestroy(child);
}

// The flag is 0 when the player chose Quit, and 1 for Log Out or an accepted character choice
// prompt.
void LogOut(uint32_t flag) {
    UiMsgBroadcast<UI_MSG_LOGOUT_STATE>({1, flag});
}

class UiRootCommands : public UiCtlBase {
    TArray<char> m_url;  // the address the warning asks about

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameRegisterKey(id, KEY_OPTIONS_IN_GAME, FRAME_KEY_ANY_MODS);
        FrameRegisterKey(id, KEY_OPTIONS, FRAME_KEY_ANY_MODS);
        FrameRegisterKey(id, KEY_EXIT, FRAME_KEY_ANY_MODS);
        UiMsgSubscribe<UI_MSG_MISSION_CONNECTING>(id);
        UiMsgSubscribe<UI_MSG_EXIT_REQUEST>(id);
        UiMsgSubscribe<UI_MSG_OPTIONS_REQUEST>(id);
        UiMsgSubscribe<UI_MSG_OPEN_URL>(id);
        UiMsgSubscribe<UI_MSG_CHAR_SELECT_PROMPT>(id);
        UiMsgSubscribe<UI_MSG_QUERY_CHAR_SELECT_PROMPT>(id);
    }

    void OnDestroy() override {
        const FrameId id = frameId;
        // Keys are given back with the same modifier mask they were registered with.
        FrameUnregisterKey(id, KEY_OPTIONS_IN_GAME, FRAME_KEY_ANY_MODS);
        FrameUnregisterKey(id, KEY_OPTIONS, FRAME_KEY_ANY_MODS);
        FrameUnregisterKey(id, KEY_EXIT, FRAME_KEY_ANY_MODS);
        FrameMsgUnsubscribe(id, UI_MSG_MISSION_CONNECTING);
        FrameMsgUnsubscribe(id, UI_MSG_EXIT_REQUEST);
        FrameMsgUnsubscribe(id, UI_MSG_OPTIONS_REQUEST);
    }

    void OnKeyDown(const FrameMsgKey* key) override {
        if (!key)
            return;
        switch (key->key) {
        case KEY_EXIT: Exit(); break;
        case KEY_OPTIONS: Options(false); break;
        case KEY_OPTIONS_IN_GAME: Options(true); break;
        }
    }

    void Exit() {
        const uint32_t state = UiGetState();
        // No exit question in these states. ExitAnswered tests the state again, because it can
        // change while the box is open.
        if (state == STATE_ACCOUNT || state == STATE_PREGAME_LOGIN || state == STATE_LOADING ||
            state == STATE_GAME_LOGOUT)
            return;
        const bool inGame = state == STATE_GAME;
        const FrameId id = frameId;
        // An older question goes first, so the child code names one box and its buttons fit the
        // current state.
        DestroyChild(id, UI_ROOT_CHILD_EXIT);
        // In play the box has three buttons: Yes is Quit, No is Log Out, Cancel is Cancel.
        // Elsewhere it has two, and No carries the Cancel text. ExitAnswered must read the buttons
        // the same way.
        const FrameId box = MessageDialog(id, EXIT_STYLE | (inGame ? DLG_MSG_STYLE_BTN_CANCEL : 0), UI_ROOT_CHILD_EXIT);
        SetText(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_EXIT_QUESTION));
        SetText(box, DLG_MSG_MSG_SET_BTN_YES, TextEncode(TEXT_QUIT));
        if (inGame) {
            SetText(box, DLG_MSG_MSG_SET_BTN_NO, TextEncode(TEXT_LOG_OUT));
            SetText(box, DLG_MSG_MSG_SET_BTN_CANCEL, TextEncode(TEXT_CANCEL));
        } else {
            SetText(box, DLG_MSG_MSG_SET_BTN_NO, TextEncode(TEXT_CANCEL));
        }
    }

    // The Options key toggles the window.
    void Options(bool inGameKey) {
        const uint32_t state = UiGetState();
        if (state == STATE_LOADING || state == UI_STATE_NONE)
            return;
        uint32_t style;
        // In play both keys work, with styles 0x20 and 0x2020. Outside play the in-game key is
        // dropped here, before the toggle below, so it neither opens nor closes the window.
        if (state == STATE_GAME)
            style = inGameKey ? OPTIONS_STYLE_GAME_KEY : OPTIONS_STYLE_GAME;
        else if (inGameKey)
            return;
        else
            style = OPTIONS_STYLE;
        const FrameId id = frameId;
        if (const FrameId open = FrameGetChild(id, UI_ROOT_CHILD_OPTIONS)) {
            FrameDestroy(open);
            return;
        }
        const FrameId options = FrameCreate(id, style, UI_ROOT_CHILD_OPTIONS, UiOptionsProc, 0, L"Options");
        if (!options)
            return;
        FrameAddClass(options, UiCtlDlgProc, OPTIONS_SKIN_STYLE);
        FrameSetTitle(options, TextEncode(TEXT_OPTIONS_TITLE));
        unsigned index = 0;
        uint32_t osKey = 0;
        // With the index at 0 this asks for the first OS key bound to the Options key, and shows
        // its name on the window. The in-game key's binding is not shown, even when that key
        // opened the window.
        if (FrameEnumOsKeys(KEY_OPTIONS, &index, &osKey))
            FrameSetHotkeyText(options, ConstKeyGetKeyName(osKey));
        FrameApplyForm(id, L"UiOptions");
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case UI_ROOT_CHILD_EXIT: ExitAnswered(n->frameId, n->notifyId); break;
        case UI_ROOT_CHILD_URL_WARNING: WarningAnswered(n->frameId, n->notifyId); break;
        case UI_ROOT_CHILD_CHAR_SELECT_PROMPT:
            if (n->notifyId == DLG_MSG_NOTIFY_BTN_OK) {
                // Set before the broadcast, so a window that queries the word while handling the
                // log-out already reads 1. Cancel leaves the word as it was received.
                s_promptWord = 1;
                LogOut(1);
            }
            break;
        }
    }

    void ExitAnswered(FrameId box, uint32_t notifyId) {
        const uint32_t state = UiGetState();
        if (state == STATE_PREGAME_LOGIN || state == STATE_LOADING || state == STATE_GAME_LOGOUT)
            return;
        // No counts as a log-out only in play. For example, No in state 8 broadcasts flag 1, while
        // No on the character screens merely closes the box.
        const bool logOut =
            notifyId == DLG_MSG_NOTIFY_BTN_YES || (notifyId == DLG_MSG_NOTIFY_BTN_NO && state == STATE_GAME);
        if (logOut) {
            const FrameId id = frameId;
            // The exit style has STAY_OPEN, so the box is destroyed by hand on each handled
            // answer. The frame id was copied beforehand, and nothing after this line reads the
            // object's fields.
            FrameDestroy(box);
            LogOut(notifyId == DLG_MSG_NOTIFY_BTN_NO ? 1 : 0);
            DestroyChild(id, UI_ROOT_CHILD_OPTIONS);
        } else if (notifyId == DLG_MSG_NOTIFY_BTN_NO || notifyId == DLG_MSG_NOTIFY_BTN_CANCEL) {
            FrameDestroy(box);
        }
    }

    void WarningAnswered(FrameId box, uint32_t notifyId) {
        // The address lives no longer than its box, however the box was closed.
        if (notifyId == FRAME_NOTIFY_CHILD_DESTROYED) {
            m_url.Clear();
            return;
        }
        if (m_url.Count() == 0)
            return;
        if (notifyId == DLG_MSG_NOTIFY_BTN_OK) {
            uint32_t checked = 0;
            FrameSendMsg(box, DLG_MSG_MSG_IS_CHECKED, nullptr, &checked);
            // The tick counts only together with OK, and it switches off the warning for this kind
            // of address alone: ticking it for a wiki page leaves the generic warning on.
            if (checked)
                PrefSetFlag(WarningFlag(m_url.Ptr()), 0);
            UiLaunchUrl(m_url.Ptr());
        } else if (notifyId == DLG_MSG_NOTIFY_BTN_CANCEL) {
            UiMsgBroadcast<UI_MSG_URL_DECLINED>(m_url.Ptr());
        }
    }

    static unsigned WarningFlag(const char* url) {
        return UiUrlIsWiki(url) ? PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI : PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC;
    }

    void OpenUrl(const char* url) {
        if (!ALWAYS(url) || !ALWAYS_TEXT(url[0], "url[0]"))
            return;
        // An address that may not open is declined before any warning.
        if (!UiUrlIsSafe(url)) {
            UiLaunchUrl(url);
            return;
        }
        if (!PrefGetFlag(WarningFlag(url))) {
            UiLaunchUrl(url);
            return;
        }
        const FrameId id = frameId;
        // Must come before the address is stored: the old box's destroyed notice clears m_url, and
        // would wipe the new address if it came later.
        DestroyChild(id, UI_ROOT_CHILD_URL_WARNING);
        // The terminating zero is copied too, since m_url is later read as a C string: a
        // 20-character address takes 21 bytes.
        const unsigned bytes = (unsigned)strlen(url) + 1;
        m_url.SetCount(bytes);
        memcpy(m_url.Ptr(), url, bytes);
        const FrameId box = MessageDialog(id, URL_WARNING_STYLE, UI_ROOT_CHILD_URL_WARNING);
        if (!box)
            return;
        // The box starts unticked, so the warning is dropped only by the player's own choice.
        FrameSendMsg(box, DLG_MSG_MSG_SET_CHECKED, (const void*)(uintptr_t)0, nullptr);
        TArray<wchar_t> text;
        TextEncodeToBuffer(&text, TEXT_URL_WARNING);
        if (UiUrlIsWiki(url))
            TextAppendToBuffer(&text, TEXT_URL_WARNING_WIKI);
        SetText(box, DLG_MSG_MSG_SET_TEXT, text.Ptr());
        SetText(box, DLG_MSG_MSG_SET_CHECK_TEXT, TextEncode(TEXT_URL_DONT_ASK));
        SetText(box, DLG_MSG_MSG_SET_BTN_OK, TextEncode(TEXT_YES));
        SetText(box, DLG_MSG_MSG_SET_BTN_CANCEL, TextEncode(TEXT_NO));
    }

    void CharSelectPrompt(uint32_t word) {
        // Stored even when zero, so the query returns the latest word; a zero word opens no
        // prompt.
        s_promptWord = word;
        if (!word)
            return;
        const FrameId id = frameId;
        DestroyChild(id, UI_ROOT_CHILD_CHAR_SELECT_PROMPT);
        const FrameId box = MessageDialog(id, PROMPT_STYLE, UI_ROOT_CHILD_CHAR_SELECT_PROMPT);
        SetText(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_CHAR_SELECT_PROMPT));
        SetText(box, DLG_MSG_MSG_SET_BTN_OK, TextEncode(TEXT_YES));
        SetText(box, DLG_MSG_MSG_SET_BTN_CANCEL, TextEncode(TEXT_NO));
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool*) override {
        const FrameId id = frameId;
        switch (msgId) {
        case UI_MSG_EXIT_REQUEST: Exit(); break;
        // Works like the Options key, so a request while the window is open closes it.
        case UI_MSG_OPTIONS_REQUEST: Options(false); break;
        case UI_MSG_MISSION_CONNECTING:
            // The meaning of No depends on the state at the time of the answer, so a question
            // asked before the mission must not stay open into it.
            DestroyChild(id, UI_ROOT_CHILD_EXIT);
            DestroyChild(id, UI_ROOT_CHILD_OPTIONS);
            break;
        case UI_MSG_OPEN_URL: OpenUrl(UiMsgPayload<UI_MSG_OPEN_URL>(msgId, payload)); break;
        case UI_MSG_CHAR_SELECT_PROMPT:
            if (const UiMsgCharSelectPrompt* m = UiMsgPayload<UI_MSG_CHAR_SELECT_PROMPT>(msgId, payload))
                CharSelectPrompt(m->show);
            break;
        case UI_MSG_QUERY_CHAR_SELECT_PROMPT:
            // The query may come without a reply buffer, in which case nothing is written.
            if (reply)
                *(UiMsgReply<UI_MSG_QUERY_CHAR_SELECT_PROMPT>::Type*)reply = s_promptWord;
            break;
        }
        return 0;
    }
};

}  // namespace

int32_t UiRootCommandsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiRootCommands>(hdr, payload, reply);
}
