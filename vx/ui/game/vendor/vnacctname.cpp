// The account name page: the account's character names, the one the
// account shows marked; the chosen name is typed again in a confirmation
// before the choice goes to the server.
#include "vx/ui/game/vendor/vnint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/login/gccharlist.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/chat/ctchatedit.h"
#include "vx/comm/commcli.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/uilinks.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>
#include <wchar.h>

namespace vendor {

// Carries a new account name from the list to the server's reply. Fill builds one entry per name
// and selects the first; OK opens the confirmation, whose answer comes back to the page as a
// notification, and a Yes sends the selected name as a transaction. Entries, dialog and page each
// keep their own copy of a name, and the page asks an entry for it by message. m_flags records an
// open confirmation or an unanswered request; RefreshOk has to run after a change to it that
// leaves the page open, because OK is enabled from it.
constexpr uint32_t NAME_TEXT_STYLE = 0x20300;
constexpr int32_t  NAME_ENTRY_TEXT_STYLE = 64;
constexpr uint32_t TEXT_CURRENT_TAG = 63278;
constexpr uint32_t NAME_COLOR = 0xFFF0F0F0, NAME_COLOR_SELECTED = 0xFFFFEAB8;
constexpr float    NAME_ENTRY_HEIGHT = 32;

using Name = wchar_t[VN_NAME_CHARS + 1];

// Equality is exact, case included, and looks at no more than VN_NAME_CHARS characters, the most a
// Name holds beside its terminator. Both pointers must be non-null, so Fill tests the optional
// shown name first.
bool SameName(const wchar_t* a, const wchar_t* b) { return wcsncmp(a, b, VN_NAME_CHARS) == 0; }

// ---- a name ----

class VnNameEntry : public UiCtlBase {
public:
    // The create parameter points at locals of Fill, so the name is copied here and the current
    // mark is used at once to decide on the tag child. Without a name no children are made and
    // m_name stays empty.
    void OnCreate(const FrameMsgCreate* create) override {
        const VnNameEntryCreate* p = create ? (const VnNameEntryCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(p && p->name, "name"))
            return;
        ChatNameCopy(m_name, p->name, VN_NAME_CHARS + 1);
        const FrameId id = frameId;
        if (const FrameId name = FrameCreate(id, NAME_TEXT_STYLE, VN_NAME_ENTRY_CHILD_NAME, CtlTextProc, 0, nullptr)) {
            FrameSetTextStyle(name, NAME_ENTRY_TEXT_STYLE);
            FrameSetMouseFlags(name, 0, ~0u);
            CtlTextSetText(name, m_name);
            CtlTextSetColor(name, NAME_COLOR);
        }
        if (const FrameId selection =
                FrameCreate(id, CHILD_STYLE, VN_NAME_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(selection, -1);
        // Only the name the account shows gets a tag child. OnLayout tests for that child, so the
        // other entries give its width to the name.
        if (p->current)
            if (const FrameId tag = FrameCreate(id, NAME_TEXT_STYLE, VN_NAME_ENTRY_CHILD_TAG, CtlTextProc,
                                                (uintptr_t)TextEncode(TEXT_CURRENT_TAG), nullptr)) {
                FrameSetTextStyle(tag, NAME_ENTRY_TEXT_STYLE);
                FrameSetMouseFlags(tag, 0, ~0u);
            }
    }
    // Only button 0 counts. The entry does not select itself; it notifies its parent, and the page
    // receives the double click wrapped in a CTL_FRAMELIST_NOTIFY_ITEM.
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        if (mouse && mouse->button == 0)
            FrameNotify(frameId, mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICKED : VN_ITEM_NOTIFY_CLICKED, 0, 0);
    }
    // The selection child is told 1 only when the frame in ids[0] lies within this entry. A null
    // list or a zero id sends 0, which ends the hover state.
    void OnHoverChanged(const FrameId* ids) override {
        const FrameId under = ids ? ids[0] : 0;
        if (const FrameId selection = FrameGetChild(frameId, VN_NAME_ENTRY_CHILD_SELECTION))
            FrameSendMsg(selection, GM_SELECTION_MSG_SET_HOVERED,
                         (const void*)(uintptr_t)(under && FrameIsAncestor(frameId, under) ? 1 : 0), nullptr);
    }
    // Selecting and deselecting share a branch, since they differ only in the name's color and in
    // the 1 or 0 sent to the selection child. A message handled by neither branch returns 0 and
    // leaves *answered as it was.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == CTL_FRAMELIST_ITEM_MSG_DESELECTED || msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED) {
            const bool on = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            CtlTextSetColor(FrameGetChild(frameId, VN_NAME_ENTRY_CHILD_NAME), on ? NAME_COLOR_SELECTED : NAME_COLOR);
            if (const FrameId selection = FrameGetChild(frameId, VN_NAME_ENTRY_CHILD_SELECTION))
                FrameSendMsg(selection, GM_SELECTION_MSG_SET_SELECTED, (const void*)(uintptr_t)(on ? 1 : 0), nullptr);
        } else if (msgId == VN_NAME_ENTRY_MSG_GET) {
            // The copy takes no length: the payload must be a writable buffer of VN_NAME_CHARS + 1
            // characters, which a Name is.
            if (ALWAYS_TEXT(payload, "name"))
                wcscpy((wchar_t*)payload, m_name);
        } else {
            return 0;
        }
        *answered = true;
        return 1;
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // In an entry 300 wide and 32 high, the first inset gives the selection 2 to 30 and the
        // second gives the texts 4 to 28, with 4 kept free at either side. A tag 60 wide then
        // takes 236 to 296, and after the gap of 8 the name has 4 to 228.
        FrameRectF m = {0, 0, layout->width, layout->height};
        FrameMarginsInset(2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId selection = FrameGetChild(frameId, VN_NAME_ENTRY_CHILD_SELECTION))
            FrameSetRect(selection, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
        FrameMarginsInset(2, FRAME_MARGINS_TOP | FRAME_MARGINS_BOTTOM, &m);
        FrameMarginsInset(4, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT, &m);
        if (const FrameId tag = FrameGetChild(frameId, VN_NAME_ENTRY_CHILD_TAG)) {
            const float w = FrameMeasure(tag, {0, 0}).x;
            FrameSetRect(tag, {m.x1 - w, m.y0}, {w, m.y1 - m.y0});
            FrameMarginsInset(w + 8, FRAME_MARGINS_RIGHT, &m);
        }
        if (const FrameId name = FrameGetChild(frameId, VN_NAME_ENTRY_CHILD_NAME))
            FrameSetRect(name, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        *measure->result = {measure->width, NAME_ENTRY_HEIGHT};
        Answer(0);
    }

private:
    Name m_name = {};
};

// ---- the confirmation ----

constexpr uint32_t TEXT_CONFIRM_PROMPT = 58768, TEXT_YES = 58766, TEXT_NO = 24;
constexpr uint32_t PROMPT_STYLE = 0x300, YES_STYLE = 0x24300, NO_STYLE = 0x22300;
// Letters, digits and single spaces as typed: the case is the player's, so
// a name typed in another case does not match.
constexpr uint32_t CONFIRM_EDIT_STYLE =
    CTL_EDIT_STYLE_ALPHA | CTL_EDIT_STYLE_NUMERIC | CTL_EDIT_STYLE_MULTIWORD | CTL_EDIT_STYLE_ENABLE_IME;
// Buttons are at least CONFIRM_BUTTON_WIDTH wide and grow with their text. Two at the minimum take
// 240 of the 300, leaving 60 free at the left.
constexpr float CONFIRM_WIDTH = 300, CONFIRM_BUTTON_WIDTH = 120;

// Enables Yes only while the typed text equals the name, and reports the answer to the page. The
// page owns the dialog's lifetime and destroys it in CloseConfirm.
class VnNameConfirm : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* name = create ? (const wchar_t*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(name, "msg.createParam"))
            return;
        // The parameter is a local buffer of Confirm, so the copy has to be made before OnCreate
        // returns. Later edits are compared with this copy.
        ChatNameCopy(m_name, name, VN_NAME_CHARS + 1);
        const FrameId id = frameId;
        FrameCreate(id, PROMPT_STYLE, VN_NAME_CONFIRM_CHILD_PROMPT, CtlTextMlProc,
                    (uintptr_t)TextEncodeParams(TEXT_CONFIRM_PROMPT, TEXT_PARAM_STR1, m_name, 0), nullptr);
        if (const FrameId edit = FrameCreate(id, CONFIRM_EDIT_STYLE, VN_NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0,
                                             nullptr)) {
            CtlEditSetMaxChars(edit, VN_NAME_CHARS + 1);
            FrameSetFocus(edit);
        }
        if (const FrameId yes = FrameCreate(id, YES_STYLE, VN_NAME_CONFIRM_CHILD_YES, UiCtlBtnProc, 0, nullptr)) {
            CtlBtnSetCodedText(yes, TextEncode(TEXT_YES));
            // Nothing has been typed yet, so Yes has to start disabled; the change notification of
            // the edit is what enables it.
            FrameEnable(yes, false);
        }
        if (const FrameId no = FrameCreate(id, NO_STYLE, VN_NAME_CONFIRM_CHILD_NO, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(no, TextEncode(TEXT_NO));
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        // The whole text is compared again on every change, so Yes can also go back to disabled.
        // For the name "Ann Lee", "Ann Le" leaves it off, the last "e" turns it on, and deleting
        // that letter turns it off again.
        if (n->controlId == VN_NAME_CONFIRM_CHILD_EDIT && n->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            Name typed = {};
            CtlEditGetText(n->frameId, VN_NAME_CHARS + 1, typed);
            FrameEnable(FrameGetChild(frameId, VN_NAME_CONFIRM_CHILD_YES), SameName(typed, m_name));
        } else if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && n->controlId == VN_NAME_CONFIRM_CHILD_YES) {
            // The page destroys this dialog while it handles the notification, so nothing after
            // the call may touch the object. The values 6 and 7 are matched by number in
            // VnAccountName::OnNotify and have to change in both places together.
            FrameNotify(frameId, 6, 0, 0);
        } else if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && n->controlId == VN_NAME_CONFIRM_CHILD_NO) {
            FrameNotify(frameId, 7, 0, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Stack(layout->width, layout->height, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Vec2 size = {CONFIRM_WIDTH, 0};
        // Stack runs in its measuring mode with a height of 0, so measuring and layout share one
        // set of rules and cannot drift apart.
        Stack(CONFIRM_WIDTH, 0, &size);
        *measure->result = size;
        Answer(0);
    }

private:
    // Places the children from the top, or (with measured) adds their heights.
    void Stack(float width, float height, Vec2* measured) {
        const float line = FrameGetLineHeight(frameId);
        // Positions count upward from the bottom, so the stack starts at height and works down.
        // Take a line of 16, a prompt of 40, an edit of 24 and buttons of 28: measuring from 0
        // leaves top at -96, and the result is 0 + 96 + 28 = 124. Layout at 124 then puts the
        // prompt at 84, the edit at 44 and the buttons at 0, with their upper edge at 28 where top
        // has arrived.
        float       top = height, buttons = 0;
        for (int32_t code : {VN_NAME_CONFIRM_CHILD_PROMPT, VN_NAME_CONFIRM_CHILD_EDIT})
            if (const FrameId child = FrameGetChild(frameId, code)) {
                const float h = FrameMeasure(child, {width, 0}).y;
                if (!measured)
                    FrameSetRect(child, {0, top - h}, {width, h});
                top -= h + line;
            }
        float right = width;
        // No is placed first and so takes the right edge, with Yes to its left. At width 300 and
        // minimum button widths, No starts at 180 and Yes at 60.
        for (int32_t code : {VN_NAME_CONFIRM_CHILD_NO, VN_NAME_CONFIRM_CHILD_YES})
            if (const FrameId button = FrameGetChild(frameId, code)) {
                Vec2 size = FrameMeasure(button, {0, 0});
                size.x = std::max(size.x, CONFIRM_BUTTON_WIDTH);
                if (!measured)
                    FrameSetRect(button, {right - size.x, 0}, size);
                right -= size.x;
                buttons = std::max(buttons, size.y);
            }
        if (measured)
            measured->y = height - top + buttons;
    }

    Name m_name = {};
};

// ---- the page ----

constexpr uint32_t TEXT_NAME_INTRO = 58767, TEXT_NAME_OK = 58766;
constexpr uint32_t NAME_INTRO_STYLE = 0x100, NAME_BUTTON_STYLE = 0x20100, NAME_VIEW_STYLE = 0x20000,
                   NAME_VIEW_PAGE_STYLE = 0x18000, CONFIRM_STYLE = 0x30;
// Bits of m_flags. FLAG_CONFIRMING lasts from Confirm to CloseConfirm, FLAG_ISSUED from an
// accepted send to the matching result or done message. OK is enabled only while both are clear,
// so a second choice cannot start on top of the first.
constexpr uint32_t FLAG_CONFIRMING = 1, FLAG_ISSUED = 2;
constexpr float    NAME_BUTTON_WIDTH = 100;

// Gives 1 when a belongs after b and 0 when it belongs before b or is equal: "Bob" against "Ann"
// gives 1, the reverse 0. The buffers start zeroed, so an entry that leaves its buffer alone
// compares as an empty name.
int NameOrder(FrameId a, FrameId b) {
    Name na = {}, nb = {};
    FrameSendMsg(a, VN_NAME_ENTRY_MSG_GET, na, nullptr);
    FrameSendMsg(b, VN_NAME_ENTRY_MSG_GET, nb, nullptr);
    return VnNameCompare(na, nb) > 0;
}

// Children are looked up by code on each use and not stored as ids, so no member can hold the id
// of a confirmation that has been destroyed.
class VnAccountName : public VnPage {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgAccumHeader* header = create ? (const UiMsgAccumHeader*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(header && header->kind == CHAR_TRANSACTION_ACCOUNT_NAME,
                         "service.service == CHAR_TRANSACTION_ACCOUNT_NAME"))
            return;
        const FrameId id = frameId;
        PageInit(CHAR_TRANSACTION_ACCOUNT_NAME, VN_NAME_CHILD_MESSAGE);
        UiMsgSubscribe<UI_MSG_CHAR_TRANSACTION_DONE>(id);
        FrameCreate(id, NAME_INTRO_STYLE, VN_NAME_CHILD_INTRO, CtlTextProc, (uintptr_t)TextEncode(TEXT_NAME_INTRO),
                    L"TxtIntro");
        if (const FrameId ok = FrameCreate(id, NAME_BUTTON_STYLE, VN_NAME_CHILD_OK, UiCtlBtnProc, 0, L"BtnOk"))
            CtlBtnSetCodedText(ok, TextEncode(TEXT_NAME_OK));
        if (const FrameId cancel = FrameCreate(id, NAME_BUTTON_STYLE, VN_NAME_CHILD_CANCEL, UiCtlBtnProc, 0,
                                               L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(VN_TEXT_EXIT));
        // The view builds the frame list as its page from this record. List() reaches the list
        // through the view, so Fill has to wait until the view exists.
        const CtlViewPageRecord page = {NAME_VIEW_PAGE_STYLE, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, NAME_VIEW_STYLE, VN_NAME_CHILD_LIST, UiCtlViewProc, (uintptr_t)&page,
                                             L"ListNames"))
            FrameAddClass(view, UiCtlPanelSkinProc, 0);
        // Fill and RefreshOk use members, so the page is checked first in case it did not survive
        // the creation of its children.
        if (!FrameIsValid(id))
            return;
        Fill();
        RefreshOk();
    }
    // A result or done message counts only when its kind is this page's and a request is out;
    // otherwise it is passed by. Whichever comes first clears FLAG_ISSUED, so a second one for the
    // same request is ignored.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgTransactionResult* r = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_RESULT>(msgId, payload)) {
            if (r->kind != m_kind || !(m_flags & FLAG_ISSUED))
                return 0;
            // The flag has to be cleared before RefreshOk, which would otherwise keep OK disabled
            // and rule out another attempt.
            m_flags &= ~FLAG_ISSUED;
            m_requested[0] = 0;
            RefreshOk();
            ShowResult(r->result);
        } else if (const UiMsgTransactionKind* d = UiMsgPayload<UI_MSG_CHAR_TRANSACTION_DONE>(msgId, payload)) {
            if (d->kind != m_kind || !(m_flags & FLAG_ISSUED))
                return 0;
            m_flags &= ~FLAG_ISSUED;
            // The notice names m_requested, the name that was sent, because the selection may have
            // moved since. Close() comes last, after the members have been read.
            LinksGet<UiLinks>().commPrintCoded(COMM_TYPE_NOTICE,
                                               TextEncodeParams(VN_TEXT_NAME_SET, TEXT_PARAM_STR1, m_requested, 0));
            Close();
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case VN_NAME_CHILD_LIST:
            // Deselecting matters as much as selecting: without a selection RefreshOk has to
            // disable OK.
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                RefreshOk();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
                // The entry's own notification travels inside notifyData. A double click presses
                // OK only while it is enabled, so it is held to the same conditions as a click on
                // the button.
                const FrameMsgNotify* inner = (const FrameMsgNotify*)n->notifyData;
                if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICKED)
                    if (const FrameId ok = Child(VN_NAME_CHILD_OK); ok && FrameIsEnabled(ok))
                        FrameSendMsg(ok, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        case VN_NAME_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Close();
            break;
        case VN_NAME_CHILD_OK:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Confirm();
            break;
        case VN_NAME_CHILD_CONFIRM:
            if (n->notifyId == 6)
                Chosen();
            else if (n->notifyId == 7)
                Declined();
            break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height);
        Answer(0);
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId List() const { return VnViewPage(frameId, VN_NAME_CHILD_LIST); }
    // Adds the names, sorts, then selects, and the order matters: the sort handler asks the
    // entries for their names, and the first item is the right one to select only after sorting.
    void    Fill() {
        const FrameId list = List();
        if (!list)
            return;
        const CharAccountName* account = CharCliGetAccountInfo();
        // An account record with an empty name counts as showing none. No entry is then tagged,
        // and m_shown stays empty, which lets RefreshOk accept any selected name.
        const wchar_t*         shown = account && account->name[0] ? account->name : nullptr;
        // Stays empty when the player's name is unknown; the test of own[0] below then keeps a
        // blank entry out of the list.
        Name                   own = {};
        const wchar_t*         ownName = CharCliPlayerGetCharName(MissionCliGetPlayerId());
        if (ownName)
            ChatNameCopy(own, ownName, VN_NAME_CHARS + 1);
        else
            LogMsg(LOG_WARNING, "Vendor: the player's own name is unknown; not listed");
        bool     ownListed = false;
        uint32_t i = 0;
        // Records with a state other than 0 are skipped, but i still advances, so an item's code
        // is its record index. With three records and the second skipped the codes are 0 and 2,
        // and an own name added afterwards gets 3, which no record uses.
        for (GcCharacterRecord132 record; GcGetCharacterByIndex(i, &record); ++i) {
            if (record.state != 0)
                continue;
            Name name = {};
            ChatNameCopy(name, record.name, VN_NAME_CHARS + 1);
            ownListed = ownListed || SameName(name, own);
            const VnNameEntryCreate entry = {shown && SameName(shown, name) ? 1u : 0u, name};
            CtlFrameListAddItem(list, 0, (int32_t)i, VnNameEntryProc, (uintptr_t)&entry);
        }
        // Added only when no listed record carried the name, so it does not appear twice. Skipped
        // records are not compared, so a name found only on one of those is still added here.
        if (!ownListed && own[0]) {
            const VnNameEntryCreate entry = {shown && SameName(shown, own) ? 1u : 0u, own};
            CtlFrameListAddItem(list, 0, (int32_t)i, VnNameEntryProc, (uintptr_t)&entry);
        }
        m_shown[0] = 0;
        if (shown)
            ChatNameCopy(m_shown, shown, VN_NAME_CHARS + 1);
        CtlFrameListSetSortHandler(list, NameOrder);
        CtlFrameListSortItems(list);
        int32_t first = 0;
        if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &first))
            CtlFrameListSelectItem(list, first);
    }
    // The selected name, false without a selection.
    bool Selected(wchar_t* name) const {
        // On false the buffer is left untouched, so callers pass in a zeroed Name. It must have
        // room for a whole Name, since the entry copies without a length.
        const FrameId list = List();
        int32_t       code = 0;
        if (!list || !CtlFrameListGetSelection(list, &code))
            return false;
        const FrameId entry = CtlFrameListGetItemFrameId(list, code);
        if (!entry)
            return false;
        FrameSendMsg(entry, VN_NAME_ENTRY_MSG_GET, name, nullptr);
        return true;
    }
    void RefreshOk() {
        Name name = {};
        const bool selected = Selected(name);
        // OK needs clear flags, a selection, and a name other than the one already shown. With
        // "Ann" shown, selecting "Ann" disables it and selecting "Bob" enables it.
        FrameEnable(Child(VN_NAME_CHILD_OK), !m_flags && selected && (!m_shown[0] || !SameName(name, m_shown)));
    }
    void Confirm() {
        Name name = {};
        if (!ALWAYS_TEXT(!(m_flags & FLAG_CONFIRMING), "!(m_flags & FLAG_TRANSACTION_CONFIRMING)") ||
            !ALWAYS_TEXT(Selected(name), "selected"))
            return;
        m_flags |= FLAG_CONFIRMING;
        if (const FrameId dialog =
                FrameCreate(frameId, CONFIRM_STYLE, VN_NAME_CHILD_CONFIRM, VnNameConfirmProc, (uintptr_t)name, nullptr))
            FrameAddClass(dialog, UiCtlDlgProc, 0);
        // Runs after the flag is set, so OK is disabled while the dialog is open; that also stops
        // a double click in the list from asking again.
        RefreshOk();
    }
    void CloseConfirm() {
        if (const FrameId dialog = Child(VN_NAME_CHILD_CONFIRM))
            FrameDestroy(dialog);
        m_flags &= ~FLAG_CONFIRMING;
    }
    void Chosen() {
        // The dialog goes first, whatever follows, so that FLAG_CONFIRMING is already clear when
        // RefreshOk runs on either way out.
        CloseConfirm();
        Name name = {};
        if (!ALWAYS_TEXT(!(m_flags & FLAG_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)") || !Selected(name)) {
            RefreshOk();
            return;
        }
        // Only an accepted send sets FLAG_ISSUED and m_requested. When the call returns false the
        // flags stay clear, and RefreshOk makes OK available for another try.
        if (CharCliTransactText(CHAR_TRANSACTION_ACCOUNT_NAME, name)) {
            wcscpy(m_requested, name);
            m_flags |= FLAG_ISSUED;
        }
        RefreshOk();
    }
    // The selection is left alone, so OK comes back for the same name.
    void Declined() {
        CloseConfirm();
        RefreshOk();
    }
    void Arrange(float width, float height) {
        const float line = FrameGetLineHeight(frameId);
        // Space is taken off m from the outside in: the intro and one line of gap at the top, the
        // button row at the bottom, and the list gets what remains. Cancel is placed first and
        // takes the right edge, with OK to its left.
        FrameRectF  m = {0, 0, width, height};
        if (const FrameId intro = Child(VN_NAME_CHILD_INTRO))
            FrameMarginsPlace(intro, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        FrameMarginsInset(line, FRAME_MARGINS_TOP, &m);
        float right = m.x1, buttons = 0;
        for (int32_t code : {VN_NAME_CHILD_CANCEL, VN_NAME_CHILD_OK})
            if (const FrameId button = Child(code)) {
                Vec2 size = FrameMeasure(button, {0, 0});
                size.x = std::max(size.x, NAME_BUTTON_WIDTH);
                FrameSetRect(button, {right - size.x, m.y0}, size);
                right -= size.x;
                buttons = std::max(buttons, size.y);
            }
        FrameMarginsInset(buttons, FRAME_MARGINS_BOTTOM, &m);
        if (const FrameId view = Child(VN_NAME_CHILD_LIST))
            FrameSetRect(view, {m.x0, m.y0}, {m.x1 - m.x0, m.y1 - m.y0});
        if (const FrameId dialog = Child(VN_NAME_CHILD_CONFIRM)) {
            // The dialog ignores the margins and is centered over the whole page: one of 300 by
            // 124 on a page of 500 by 400 starts at 100, 138.
            const Vec2 size = FrameMeasure(dialog, {0, 0});
            FrameSetRect(dialog, {(width - size.x) / 2, (height - size.y) / 2}, size);
        }
    }

    uint32_t m_flags = 0;
    Name     m_shown = {};
    // The name of the request that is out. It is set together with FLAG_ISSUED and emptied when a
    // result arrives.
    Name     m_requested = {};
};

}  // namespace vendor

using namespace vendor;

// Orders by character code in the manner of wcsncmp, so capitals come before small letters: "Zoe"
// sorts ahead of "anna".
int VnNameCompare(const wchar_t* a, const wchar_t* b) {
    // The terminator orders below every character, so "Ann" comes before "Anna".
    return wcsncmp(a, b, VN_NAME_CHARS);
}

int32_t VnAccountNameProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnAccountName>(hdr, payload, reply);
}

int32_t VnNameEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnNameEntry>(hdr, payload, reply);
}

// The create parameter is the terminated name itself, where VnNameEntryProc expects a
// VnNameEntryCreate.
int32_t VnNameConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<VnNameConfirm>(hdr, payload, reply);
}
