// Character select's dialogs: delete (the name typed to confirm), rename
// before play, and the paid rename.  Typed names are compared after
// normalising; names from the login layer exactly.
#include "vx/ui/char/uichselect.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "net/login/gcworldmsg.h"
#include "vx/const/const.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/dialog/dlgnameconfirm.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uinamecreator.h"
#include "vx/ui/uiscreen.h"

#include <initializer_list>

namespace {

enum : TextId {
    TEXT_CANCEL = 24,
    TEXT_YES = 25,
    TEXT_NO = 26,
    TEXT_RENAME_CANCEL = 444,
    TEXT_RENAME_OK = 445,
    TEXT_RENAME_ASK = 446,
    TEXT_DELETE_ASK = 469,
    TEXT_PAID_ASK = 87530,
    TEXT_PAID_CONFIRM_LABEL = 87531,
    TEXT_PAID_NEW_LABEL = 87532,
    TEXT_NONE_LEFT = 87733,
    TEXT_SOME_LEFT = 87734,
    TEXT_NO_MATCH = 87735,
    TEXT_MATCH = 87736,
    TEXT_PAID_QUESTION = 87755,
};

constexpr uint32_t STYLE_TEXT = 0x300;
constexpr uint32_t STYLE_EDIT = 0x2C300;
constexpr uint32_t STYLE_CANCEL = 0x222300;
constexpr uint32_t STYLE_OK = 0x224300;
constexpr uint32_t STYLE_STATE_TEXT = 0x20300;
constexpr uint32_t STYLE_QUESTION = 0x254000;
constexpr uint32_t IMAGE_ART = 157942;
// Indices into the picture list that the paid dialog's two state rows share.
constexpr uint32_t IMAGE_YES = 1, IMAGE_NO = 3;
constexpr uint32_t IMAGE_TEX_OP = 7, IMAGE_FLAGS = 26;
constexpr uint32_t QUESTION_CONFIRM = DLG_MSG_NOTIFY_BTN_YES;  // 11
constexpr float    RENAME_MAX_WIDTH = 450, RENAME_BUTTON_WIDTH = 100, CONFIRM_MIN_WIDTH = 250;
// The text of a state row starts where its 32 wide picture ends, and 8 below the row's top.
constexpr float    STATE_TEXT_X = 32, STATE_TEXT_DROP = 8;

const UiLinks& Links() { return LinksGet<UiLinks>(); }

// A child that is being destroyed counts as missing. RenameBase::OnEvent relies on this to tell
// whether a request is still waiting, and PaidRenameDialog::Accept to tell whether its question is
// open.
FrameId Child(FrameId frameId, int32_t code) {
    if (!FrameIsValid(frameId))
        return 0;
    const FrameId child = FrameGetChild(frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

FrameId Text(FrameId parent, int32_t code, uint32_t style, const wchar_t* coded) {
    const FrameId text = FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
    if (text)
        CtlTextSetCodedText(text, coded);
    return text;
}
FrameId Button(FrameId parent, int32_t code, uint32_t style, TextId textId) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    if (button)
        CtlBtnSetCodedText(button, TextEncode(textId));
    return button;
}

// Whether an edit box names name (both normalised, as the delete dialog compares).
bool Matches(FrameId edit, const wchar_t* name) {
    // Twice the size of a name, so text typed past the end of a full-length name is not cut back
    // to that name before the comparison. Without an edit box the typed text is empty.
    wchar_t typed[UI_CH_NAME_CHARS * 2] = {};
    if (edit)
        CtlEditGetText(edit, arrsize(typed), typed);
    typed[arrsize(typed) - 1] = 0;
    return UiNameConfirmMatches(typed, name);
}

// The name creator's name and whether it is one the rules accept.
bool NewName(FrameId creator, wchar_t out[UI_CH_NAME_CHARS]) {
    // The result is a terminated string on either path: empty without a creator, otherwise what
    // the creator holds, even if it is not valid. Callers have to go by the return value.
    out[0] = 0;
    if (!creator)
        return false;
    uint32_t valid = 0;
    FrameSendMsg(creator, UI_NAME_CREATOR_MSG_IS_VALID, nullptr, &valid);
    FrameSendMsg(creator, UI_NAME_CREATOR_MSG_GET_NAME, (const void*)(uintptr_t)UI_CH_NAME_CHARS, out);
    out[UI_CH_NAME_CHARS - 1] = 0;
    return valid != 0 && out[0];
}

// Stacks the rows from the top, a line-height gap after each; the buttons
// share the bottom row from the right.  With place false it only measures.
struct Stack {
    // Positions count up from the bottom edge, so top begins at the height and falls as rows are
    // added. When measuring it begins at 0 and ends at minus the height used: a row of 40, a gap
    // of 12 and buttons of 20 leave -72.
    FrameId frameId;
    float   width, top, widest = 0;
    bool    place;
    void Row(FrameId child, float minWidth = 0, float x = 0) {
        if (!child)
            return;
        // A row that starts at x has that much less width to wrap in. The minimum width is applied
        // after measuring, so it widens the frame but does not change its height.
        Vec2 size = FrameMeasure(child, Vec2{width - x, 0});
        if (size.x < minWidth)
            size.x = minWidth;
        top -= size.y;
        if (place)
            FrameSetRect(child, Vec2{x, top}, size);
        widest = size.x + x > widest ? size.x + x : widest;
    }
    void Gap() { top -= FrameGetLineHeight(frameId); }
    // Goes from the right edge to the left, so the first button in the list ends up rightmost.
    // With a width of 450 and two buttons of 100, they start at 350 and 250. Tops are aligned, and
    // the tallest button sets the height of the row.
    void Buttons(std::initializer_list<FrameId> buttons, float minWidth) {
        float x = width, high = 0;
        float all = 0;
        for (FrameId b : buttons) {
            Vec2 size = FrameMeasureUnbounded(b);
            size.x = size.x < minWidth ? minWidth : size.x;
            high = size.y > high ? size.y : high;
            all += size.x;
            x -= size.x;
            if (place)
                FrameSetRect(b, Vec2{x, top - size.y}, size);
        }
        top -= high;
        widest = all > widest ? all : widest;
    }
};

// ---- delete ---------------------------------------------------------------------

constexpr bool SameCode(int32_t a, int32_t b) { return a == b; }
// The shared confirmation functions get the frame and find the children by their own codes, while
// the owner of this dialog uses the UI_CH ones. Should the numbers drift apart, the two would mean
// different children, so the build stops instead.
static_assert(SameCode(UI_CH_DELETE_CHILD_TEXT, UI_NAME_CONFIRM_CHILD_PROMPT) &&
                  SameCode(UI_CH_DELETE_CHILD_EDIT, UI_NAME_CONFIRM_CHILD_EDIT) &&
                  SameCode(UI_CH_DELETE_CHILD_OK, UI_NAME_CONFIRM_CHILD_OK) &&
                  SameCode(UI_CH_DELETE_CHILD_CANCEL, UI_NAME_CONFIRM_CHILD_CANCEL),
              "the delete dialog's children are the confirmation's");
// UiNameConfirmNotify reports with the confirmation's codes, and the owner listens for the
// dialog's.
static_assert(UI_CH_DIALOG_NOTIFY_DONE == UI_NAME_CONFIRM_NOTIFY_DONE &&
                  UI_CH_DIALOG_NOTIFY_CANCEL == UI_NAME_CONFIRM_NOTIFY_CANCEL,
              "the delete dialog notifies as the confirmation");
static_assert(UI_CH_NAME_CHARS <= UI_NAME_CONFIRM_CHARS, "a character name fits the confirmation");

// Asks for the character's name to be typed before a delete. It holds the expected name and leaves
// children, layout and notifications to the shared confirmation.
class DeleteDialog : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* name = create ? (const wchar_t*)create->createParam : nullptr;
        // Copied because the name is needed again at each notification, long after the creation
        // message.
        StrCopy(m_name, name ? name : L"", UI_CH_NAME_CHARS);
        UiNameConfirmCreateChildren(frameId, TextEncodeParams(TEXT_DELETE_ASK, TEXT_PARAM_STR1, m_name, 0));
    }
    // The shared confirmation: its children are the codes it expects.
    void OnNotify(const FrameMsgNotify* n) override { UiNameConfirmNotify(frameId, m_name, n); }
    void OnLayout(const FrameMsgLayout* layout) override { UiNameConfirmLayout(frameId, layout); }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            UiNameConfirmMeasure(frameId, measure);
        }
    }

private:
    wchar_t m_name[UI_CH_NAME_CHARS] = {};
};

// ---- the two renames ---------------------------------------------------------------

class RenameBase : public UiCtlBase {
public:
    // What the two renames share: the request, the wait for its answer and the error box. Request
    // disables the dialog and OnEvent enables it again; both come through here, so the name field
    // and the buttons follow the dialog's state.
    void OnEnable(uintptr_t enable) override {
        FrameEnable(Child(frameId, m_nameChild), enable != 0);
        Buttons();
    }
    void OnEvent(const FrameMsgAppEvent* event) override {
        // The wait box marks a request in progress. Without it the event is not an answer to this
        // dialog and is ignored.
        if (!event || event->sourceKey != 0 || event->code != m_code || !Child(frameId, UI_CH_RENAME_CHILD_WAIT))
            return;
        GcRenameRecord record;
        // A shorter record leaves the remaining fields zero and a longer one is cut. Both names
        // are then terminated by hand, since the comparisons below read them as strings.
        MemZero(&record, sizeof(record));
        if (event->data)
            MemCopy(&record, event->data, event->bytes < sizeof(record) ? event->bytes : sizeof(record));
        record.newName[GC_WORLD_NAME_CHARS - 1] = record.oldName[GC_WORLD_NAME_CHARS - 1] = 0;
        // The answer must name the same pair as the request. Otherwise the function returns before
        // touching the wait box, and the dialog goes on waiting.
        if (!ALWAYS_TEXT(!StrCmp(m_old, record.oldName, UI_CH_NAME_CHARS),
                         "!StrCmp(m_oldCharacterName, rename.oldCharacterName)") ||
            !ALWAYS_TEXT(!StrCmp(m_new, record.newName, UI_CH_NAME_CHARS),
                         "!StrCmp(newCharacterName, rename.newCharacterName)"))
            return;
        // The box goes first, so a second event for the same request is turned away by the test at
        // the top.
        FrameDestroy(Child(frameId, UI_CH_RENAME_CHILD_WAIT));
        FrameEnable(frameId, 1);
        if (record.result == 0) {
            if (m_code == GC_WORLD_CODE_RENAME_PAID)
                Links().gcNoteRename();
            // Lives on the stack, so whoever receives the notification has to copy the names
            // before returning.
            UiChRenamePair pair;
            StrCopy(pair.oldName, m_old, UI_CH_NAME_CHARS);
            StrCopy(pair.newName, m_new, UI_CH_NAME_CHARS);
            // The owner may destroy the dialog while handling the notification. The local copy of
            // the id lets the checks afterwards run without reading a member of an object that may
            // be gone.
            const FrameId id = frameId;
            FrameNotify(id, UI_CH_DIALOG_NOTIFY_DONE, (uintptr_t)&pair, 0);
            if (FrameIsValid(id) && !FrameIsDestroying(id))
                FrameDestroy(id);
        } else if (record.result != 1) {
            UiErrorRecord error;
            MemZero(&error, sizeof(error));
            error.code = record.result;
            UiErrorBoxCreate(frameId, UI_CH_RENAME_CHILD_ERROR, m_code, &error);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case UI_CH_RENAME_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                FrameNotify(id, UI_CH_DIALOG_NOTIFY_CANCEL, 0, 0);
                if (FrameIsValid(id) && !FrameIsDestroying(id))
                    FrameDestroy(id);
            }
            break;
        case UI_CH_RENAME_CHILD_OK:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Accept();
            break;
        case UI_CH_RENAME_CHILD_WAIT:
            if (n->notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL) {
                // The box is disabled so that cancel cannot be pressed twice, but it is not
                // destroyed here. That is left to OnEvent when the answer to the request arrives.
                FrameEnable(n->frameId, 0);
                Links().gcCancelTransactions(GC_WORLD_KIND_RENAME);
            }
            break;
        case UI_CH_RENAME_CHILD_ERROR:
            // Either answer closes the box; the dialog stays for another name.
            if (n->notifyId == UI_BOX_NOTIFY_DONE || n->notifyId == UI_BOX_NOTIFY_YES) {
                if (FrameIsValid(n->frameId) && !FrameIsDestroying(n->frameId))
                    FrameDestroy(n->frameId);
                FrameEnable(id, 1);
                Buttons();
            }
            break;
        default:
            // The code of the name field differs between the two dialogs and is held in a member,
            // so it cannot be a case label. A change in either field may change whether OK is
            // allowed.
            if (n->controlId == m_nameChild || n->controlId == UI_CH_PAID_RENAME_CHILD_CONFIRM)
                Buttons();
            else
                Other(n);
            break;
        }
    }

protected:
    // Buttons sets the enabled state from the present contents of the fields, so it can be called
    // at any time after creation. Accept runs when OK is clicked. Other gets the notifications
    // that OnNotify does not know.
    virtual void Buttons() = 0;
    virtual void Accept() = 0;
    virtual void Other(const FrameMsgNotify* n) { (void)n; }

    void Request() {
        // The order matters. Disabling the dialog first holds the names still while the request
        // runs, and the wait box has to exist before the request is sent, because OnEvent drops an
        // answer that finds no box. m_new must already be filled, which the callers do through
        // NewNameAcceptable.
        FrameEnable(frameId, 0);
        DlgNetCancelCreate(frameId, UI_CH_RENAME_CHILD_WAIT);
        if (m_code == GC_WORLD_CODE_RENAME_PAID)
            Links().gcRenameCharacterPaid(m_old, m_new);
        else
            Links().gcRenameCharacter(m_old, m_new);
    }
    // Derived classes call this first in building their children, since their texts contain m_old.
    // The subscription is what brings the answer to OnEvent.
    void Start(const FrameMsgCreate* create) {
        const wchar_t* name = create ? (const wchar_t*)create->createParam : nullptr;
        StrCopy(m_old, name ? name : L"", UI_CH_NAME_CHARS);
        FrameMsgSubscribe(frameId, FRAME_MSG_APP_EVENT);
    }
    bool NewNameAcceptable() {
        // Also refreshes m_new from the name field, so the name sent is the one last checked here.
        // The old name is compared exactly, not normalised as in Matches.
        return NewName(Child(frameId, m_nameChild), m_new) && StrCmp(m_new, m_old, UI_CH_NAME_CHARS) != 0;
    }

    wchar_t  m_old[UI_CH_NAME_CHARS] = {};
    wchar_t  m_new[UI_CH_NAME_CHARS] = {};
    // Selects both the function that Request calls and the event that OnEvent accepts.
    // PaidRenameDialog replaces it together with m_nameChild.
    uint32_t m_code = GC_WORLD_CODE_RENAME;
    int32_t  m_nameChild = UI_CH_RENAME_CHILD_NAME;
};

// The rename without a count of renames left: a question, a name field and two buttons. OK sends
// the request straight away, with no further question.
class RenameDialog : public RenameBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        Start(create);
        Button(frameId, UI_CH_RENAME_CHILD_CANCEL, STYLE_CANCEL, TEXT_RENAME_CANCEL);
        Button(frameId, UI_CH_RENAME_CHILD_OK, STYLE_OK, TEXT_RENAME_OK);
        const FrameId creator = FrameCreate(frameId, STYLE_TEXT, UI_CH_RENAME_CHILD_NAME, UiNameCreatorProc,
                                            UI_NAME_CREATOR_CHARACTER, nullptr);
        Text(frameId, UI_CH_RENAME_CHILD_TEXT, STYLE_TEXT, TextEncodeParams(TEXT_RENAME_ASK, TEXT_PARAM_STR1, m_old, 0));
        if (creator && FrameIsValid(creator))
            FrameSetFocus(creator);
        // Sets the first state of the buttons, now that the name field exists to be read.
        Buttons();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Walk(layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        // A width of 0 or less, or one above the maximum, becomes 450, while 300 stays 300.
        const float width = measure->width > 0 && measure->width < RENAME_MAX_WIDTH ? measure->width : RENAME_MAX_WIDTH;
        const Stack s = Walk(width, 0, false);
        *measure->result = Vec2{s.widest, -s.top};
    }

private:
    void Buttons() override {
        const bool enabled = FrameIsEnabled(frameId) != 0;
        FrameEnable(Child(frameId, UI_CH_RENAME_CHILD_CANCEL), enabled);
        // A disabled dialog stops at the first operand, so m_new is not rewritten while a request
        // is waiting.
        FrameEnable(Child(frameId, UI_CH_RENAME_CHILD_OK), enabled && NewNameAcceptable());
    }
    void Accept() override {
        // Checked again at the click, which also brings m_new up to date for Request.
        if (NewNameAcceptable())
            Request();
    }
    // Measuring and placing share this walk, so the measured size matches the layout. Rows and
    // gaps have to be changed here and nowhere else.
    Stack Walk(float width, float height, bool place) {
        Stack s = {frameId, width, height, 0, place};
        s.Row(Child(frameId, UI_CH_RENAME_CHILD_TEXT));
        s.Gap();
        s.Row(Child(frameId, UI_CH_RENAME_CHILD_NAME));
        s.Gap();
        s.Buttons({Child(frameId, UI_CH_RENAME_CHILD_OK), Child(frameId, UI_CH_RENAME_CHILD_CANCEL)}, RENAME_BUTTON_WIDTH);
        // Turns top into minus the height used, whatever it started from: 300 down to 60 becomes
        // -240.
        s.top -= height;
        return s;
    }
};

// The rename that uses up a count. On top of a new name it wants the old one typed again, at least
// one rename left and a yes to a last question; two picture rows show the state of the count and
// of the typed name.
class PaidRenameDialog : public RenameBase {
public:
    // The picture list lives from the first dialog to the last.
    PaidRenameDialog() {
        // Created when the count goes from 0 to 1; later dialogs reuse it.
        if (!sm_users++)
            sm_imageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, IMAGE_TEX_OP, IMAGE_FLAGS, Coord2u{32, 32},
                                                       Coord2u{64, 64}, UiArtName(IMAGE_ART).c_str(), 4);
    }
    ~PaidRenameDialog() override {
        // The list may be null if creating it failed. Clearing the pointer lets the next first
        // dialog start afresh.
        if (!--sm_users && sm_imageList) {
            HandleClose(sm_imageList);
            sm_imageList = nullptr;
        }
    }

    void OnCreate(const FrameMsgCreate* create) override {
        // Set before any child exists, because OnNotify compares the codes of notifying children
        // with m_nameChild.
        m_code = GC_WORLD_CODE_RENAME_PAID;
        m_nameChild = UI_CH_PAID_RENAME_CHILD_NAME;
        Start(create);
        const FrameId id = frameId;
        Button(id, UI_CH_RENAME_CHILD_CANCEL, STYLE_CANCEL, TEXT_RENAME_CANCEL);
        Button(id, UI_CH_RENAME_CHILD_OK, STYLE_OK, TEXT_RENAME_OK);
        const FrameId confirm = FrameCreate(id, STYLE_EDIT, UI_CH_PAID_RENAME_CHILD_CONFIRM, UiCtlEditProc, 0, nullptr);
        FrameCreate(id, STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_NAME, UiNameCreatorProc, UI_NAME_CREATOR_CHARACTER, nullptr);
        // The message and the picture row about the count are filled from this one reading and not
        // updated later. Buttons and Other ask for the count again before they allow the rename.
        const uint32_t left = UiChSelectRenamesLeft();
        FrameCreate(id, STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_TEXT, CtlTextMlProc,
                    (uintptr_t)TextEncodeParams(TEXT_PAID_ASK, TEXT_PARAM_STR1, m_old, TEXT_PARAM_NUM1, left, 0), nullptr);
        // The labels have the bare codes 7 and 8, and Walk finds them by the same numbers.
        Text(id, 7, STYLE_TEXT, TextEncode(TEXT_PAID_CONFIRM_LABEL));
        Text(id, 8, STYLE_TEXT, TextEncode(TEXT_PAID_NEW_LABEL));
        FrameCreate(id, STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_LEFT_IMAGE, CtlImageListProc, 0, nullptr);
        Text(id, UI_CH_PAID_RENAME_CHILD_LEFT_TEXT, STYLE_STATE_TEXT, TextEncode(left ? TEXT_SOME_LEFT : TEXT_NONE_LEFT));
        if (const FrameId image = Child(id, UI_CH_PAID_RENAME_CHILD_LEFT_IMAGE))
            CtlImageListSet(image, sm_imageList, (int32_t)(left ? IMAGE_YES : IMAGE_NO));
        FrameCreate(id, STYLE_TEXT, UI_CH_PAID_RENAME_CHILD_MATCH_IMAGE, CtlImageListProc, 0, nullptr);
        // A first text; the call to Buttons at the end replaces it with the real state of the
        // match.
        Text(id, UI_CH_PAID_RENAME_CHILD_MATCH_TEXT, STYLE_STATE_TEXT, TextEncode(TEXT_NO_MATCH));
        if (confirm && FrameIsValid(confirm))
            FrameSetFocus(confirm);
        Buttons();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Walk(layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        const float width = measure->width > 0 && measure->width < RENAME_MAX_WIDTH ? measure->width : RENAME_MAX_WIDTH;
        const Stack s = Walk(width, 0, false);
        *measure->result = Vec2{s.widest, -s.top};
    }

private:
    void Buttons() override {
        const FrameId id = frameId;
        const bool    enabled = FrameIsEnabled(id) != 0;
        FrameEnable(Child(id, UI_CH_RENAME_CHILD_CANCEL), enabled);
        // The match row is brought up to date even while the dialog is disabled; just the buttons
        // depend on that state.
        const bool match = Matches(Child(id, UI_CH_PAID_RENAME_CHILD_CONFIRM), m_old);
        if (const FrameId image = Child(id, UI_CH_PAID_RENAME_CHILD_MATCH_IMAGE))
            CtlImageListSet(image, sm_imageList, (int32_t)(match ? IMAGE_YES : IMAGE_NO));
        if (const FrameId text = Child(id, UI_CH_PAID_RENAME_CHILD_MATCH_TEXT))
            CtlTextSetCodedText(text, TextEncode(match ? TEXT_MATCH : TEXT_NO_MATCH));
        // OK needs four things at once: an enabled dialog, an acceptable new name, the old name
        // typed correctly and a rename left.
        FrameEnable(Child(id, UI_CH_RENAME_CHILD_OK),
                    enabled && NewNameAcceptable() && match && UiChSelectRenamesLeft() > 0);
    }
    void Accept() override {
        // A second click while the question is open does nothing. The request itself is sent from
        // Other, after a yes.
        if (Child(frameId, UI_CH_PAID_RENAME_CHILD_QUESTION))
            return;
        const FrameId box = UiDlgMsgCreate(frameId, STYLE_QUESTION, UI_CH_PAID_RENAME_CHILD_QUESTION);
        if (!box)
            return;
        FrameSendMsg(box, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_PAID_QUESTION), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_YES, TextEncode(TEXT_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_BTN_NO, TextEncode(TEXT_NO), nullptr);
    }
    void Other(const FrameMsgNotify* n) override {
        if (n->controlId != UI_CH_PAID_RENAME_CHILD_QUESTION)
            return;
        const FrameId box = n->frameId;
        // Checked again because Accept does not disable the dialog, so the fields or the count may
        // have changed while the question was open. NewNameAcceptable also refreshes m_new for the
        // request.
        if (n->notifyId == QUESTION_CONFIRM && NewNameAcceptable() &&
            Matches(Child(frameId, UI_CH_PAID_RENAME_CHILD_CONFIRM), m_old) && UiChSelectRenamesLeft() > 0) {
            if (FrameIsValid(box) && !FrameIsDestroying(box))
                FrameDestroy(box);
            Request();
        } else if (n->notifyId > 5 && FrameIsValid(box) && !FrameIsDestroying(box)) {
            FrameDestroy(box);
        }
    }
    // Stacks the rows from the top for both measuring and placing, as in RenameDialog. A missing
    // row takes no height, but the gap after it remains.
    Stack Walk(float width, float height, bool place) {
        const FrameId id = frameId;
        Stack         s = {id, width, height, 0, place};
        s.Row(Child(id, UI_CH_PAID_RENAME_CHILD_TEXT));
        s.Gap();
        StateRow(&s, UI_CH_PAID_RENAME_CHILD_LEFT_IMAGE, UI_CH_PAID_RENAME_CHILD_LEFT_TEXT);
        s.Gap();
        s.Row(Child(id, 7));
        s.Gap();
        s.Row(Child(id, UI_CH_PAID_RENAME_CHILD_CONFIRM), CONFIRM_MIN_WIDTH);
        s.Gap();
        StateRow(&s, UI_CH_PAID_RENAME_CHILD_MATCH_IMAGE, UI_CH_PAID_RENAME_CHILD_MATCH_TEXT);
        s.Gap();
        s.Row(Child(id, 8));
        s.Gap();
        s.Row(Child(id, UI_CH_PAID_RENAME_CHILD_NAME));
        s.Gap();
        s.Buttons({Child(id, UI_CH_RENAME_CHILD_OK), Child(id, UI_CH_RENAME_CHILD_CANCEL)}, RENAME_BUTTON_WIDTH);
        s.top -= height;
        return s;
    }
    void StateRow(Stack* s, int32_t image, int32_t text) {
        const FrameId img = Child(frameId, image), txt = Child(frameId, text);
        const Vec2    t = txt ? FrameMeasure(txt, Vec2{s->width - STATE_TEXT_X, 0}) : Vec2{0, 0};
        // At least as high as the picture. A text of 14 needs 22, so the row is 32; a text of 30
        // makes it 38.
        const float   high = t.y + STATE_TEXT_DROP > 32 ? t.y + STATE_TEXT_DROP : 32;
        if (s->place) {
            // Picture and text are placed separately, so either may be missing. The row keeps its
            // height of at least 32 even then.
            if (img)
                FrameSetRect(img, Vec2{0, s->top - 32}, Vec2{32, 32});
            if (txt)
                FrameSetRect(txt, Vec2{STATE_TEXT_X, s->top - STATE_TEXT_DROP - t.y}, t);
        }
        s->top -= high;
        s->widest = STATE_TEXT_X + t.x > s->widest ? STATE_TEXT_X + t.x : s->widest;
    }
    static inline HFrameImageList sm_imageList = nullptr;
    // Counts the living dialogs of this class, not the frames that show the pictures.
    static inline uint32_t        sm_users = 0;
};

}  // namespace

// The delete dialog names CtlDefDlgProc as its base procedure, while the two renames below use the
// template's default.
int32_t UiChDeleteProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<DeleteDialog, CtlDefDlgProc>(hdr, payload, reply);
}

int32_t UiChRenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<RenameDialog>(hdr, payload, reply);
}

int32_t UiChPaidRenameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<PaidRenameDialog>(hdr, payload, reply);
}
