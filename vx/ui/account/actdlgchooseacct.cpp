// The portal's follow-up steps: the choice among the game accounts of one
// portal login, and the second code the portal asks for.
#include "vx/ui/account/actdlgstep.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gcportal.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/controls/gmctlselection.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

// Runs two follow-up steps of a portal login: picking one of its game accounts, and entering the
// portal's second code. The account step fills a frame list from the portal's names, sorts it, and
// reports the selected name to its parent with notification 6, or a cancel with 7. Clicks on a row
// reach it through the list, which wraps the row's notification in one of its own. The code step
// sends the typed code and the remember choice through the link table, then waits for the login
// event and passes that on as notification 6. Both steps find their child frames by control code,
// so creation, layout and notification handling must agree on the codes.
enum : TextId {
    // Shows its first string parameter, which lets a plain account name go through the coded-text
    // call of the text control.
    TEXT_LITERAL      = 8,
    TEXT_CANCEL       = 24,
    TEXT_LOG_IN       = 173,
    TEXT_CHOOSE       = 88097,
    TEXT_AUTH         = 88922,
    TEXT_AUTH_RESET   = 99707,
    TEXT_AUTH_LABEL   = 100276,
    TEXT_AUTH_REMEMBER = 100277,
    TEXT_AUTH_HELP    = 100278,
};

constexpr uint32_t STYLE_HEADER   = 0x100;
constexpr uint32_t STYLE_LIST     = 0x20000;
constexpr uint32_t STYLE_BUTTON   = 0x20100;
constexpr uint32_t STYLE_NAME     = 0x20300;
constexpr uint32_t STYLE_CODE     = 0xC00100;
constexpr uint32_t STYLE_SUBMIT   = 0x24100;
constexpr uint32_t STYLE_CANCEL   = 0x22100;
constexpr uint32_t COLOR_NAME     = 0xFFF0F0F0;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr float    ITEM_HEIGHT    = 32;
// A minimum width in the margins layout of ChooseAccount, but the exact width in SecondaryAuth,
// which places its buttons by hand.
constexpr float    BUTTON_WIDTH   = 100;
constexpr int      URL_PORTAL     = 10;
// The anchor value a click in the header or help text must carry to open the portal page; other
// anchors are ignored.
constexpr uint32_t LINK_PORTAL    = 1;
// Centre sets this size and OnMeasure reports it, so the two cannot disagree.
constexpr Vec2     AUTH_SIZE      = {400, 200};

// Placements of the choice's margins layout.
constexpr uint32_t PLACE_HEADER  = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_FILL_H | FRAME_MARGINS_TOP;
constexpr uint32_t PLACE_BUTTONS = FRAME_MARGINS_CONSUME_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM;
// The list fills both directions, so it has to be placed after everything that takes its own share
// of the rectangle.
constexpr uint32_t PLACE_LIST    = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;

// What the portal's second code request carries: its kind (4 asks for a
// new code after a reset).
constexpr uint32_t AUTH_KIND_RESET = 4;

// Login results after which the second code may be asked again.
constexpr uint32_t AUTH_RETRY_RESULTS[] = {42, 49, 241, 244};

// The table is fetched on every use and not kept, so the dialogs hold no pointer to it.
const UiLinks& Links() { return LinksGet<UiLinks>(); }

// Handled in the same switch as the list's own item messages, so the value must stay different
// from theirs.
constexpr uint32_t ITEM_MSG_NAME = 72;  // reply: const wchar_t**, the game account's name

// One game account of the list: its name over the selection highlight.
class AccountItem : public UiCtlBase {
public:
    // createParam is the account name itself. It is copied into m_name, so the item does not
    // depend on the account list after creation; a null name becomes an empty one.
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* name = create ? (const wchar_t*)create->createParam : nullptr;
        StrCopy(m_name, name ? name : L"", GC_ACCOUNT_NAME_CHARS);
        FrameMsgSubscribe(frameId, FRAME_MSG_HOVER_CHANGED);
        // Child 0 is the highlight and child 1 the text. OnControlMsg, OnHoverChanged, OnLayout
        // and SetColor look them up by these codes.
        if (const FrameId highlight = FrameCreate(frameId, 0, 0, GmCtlSelectionProc, 0, nullptr))
            FrameSetDepthLayer(highlight, -1);
        if (const FrameId text = FrameCreate(frameId, STYLE_NAME, 1, CtlTextProc, 0, nullptr)) {
            CtlTextSetCodedText(text, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, m_name, 0));
            SetColor(COLOR_NAME);
        }
    }
    // Selection changes are used for colour and highlight but leave answered untouched and return
    // 0. The name request is the one message this item claims as its own.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload;
        switch (msgId) {
        case CTL_FRAMELIST_ITEM_MSG_SELECTED:
        case CTL_FRAMELIST_ITEM_MSG_DESELECTED: {
            const bool selected = msgId == CTL_FRAMELIST_ITEM_MSG_SELECTED;
            SetColor(selected ? COLOR_SELECTED : COLOR_NAME);
            FrameSendMsg(FrameGetChild(frameId, 0), GM_SELECTION_MSG_SET_SELECTED, (const void*)(uintptr_t)selected,
                         nullptr);
            break;
        }
        // Hands out a pointer into the item, not a copy, so it is good only as long as the item
        // lives.
        case ITEM_MSG_NAME:
            *answered = true;
            if (reply)
                *(const wchar_t**)reply = m_name;
            return 1;
        default: break;
        }
        return 0;
    }
    // The row counts as hovered when ids[0] is a frame below this item; a null array or a zero id
    // clears the highlight.
    void OnHoverChanged(const FrameId* ids) override {
        const bool inside = ids && ids[0] && FrameIsAncestor(frameId, ids[0]);
        FrameSendMsg(FrameGetChild(frameId, 0), GM_SELECTION_MSG_SET_HOVERED, (const void*)(uintptr_t)inside,
                     nullptr);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // Selection is reported before the double press, because Choose reads the list's current
        // selection and not the item that was pressed. The handler of this notification may
        // destroy the item, hence the validity test before the second one.
        FrameNotify(frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        // A double press chooses, as the log-in button does.
        if (mouse && mouse->doubleClick && FrameIsValid(frameId))
            FrameNotify(frameId, ACT_CHOOSE_ITEM_NOTIFY_CHOOSE, 0, 0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        // Highlight and name both cover the whole row, so the text lies directly over the
        // highlight.
        for (int32_t code : {0, 1})
            if (const FrameId child = FrameGetChild(frameId, code))
                FrameSetRect(child, Vec2{0, 0}, Vec2{l->width, l->height});
    }
    // Takes the width on offer and a fixed height: in a list 300 wide a row measures 300 by 32.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        Answer(1);
        *m->result = Vec2{m->width, ITEM_HEIGHT};
    }

private:
    // Sends the address of the local colour, which is enough because the message is handled during
    // the call.
    void SetColor(uint32_t color) {
        if (const FrameId text = FrameGetChild(frameId, 1))
            FrameSendMsg(text, CTL_TEXT_MSG_SET_COLOR, &color, nullptr);
    }
    wchar_t m_name[GC_ACCOUNT_NAME_CHARS];
};
int32_t AccountItemProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AccountItem>(hdr, payload, reply);
}

// Returns an empty string, not null, for an item that does not answer, so callers can compare or
// copy at once. Otherwise the result points into the item's own buffer and must be copied before
// the item can go away.
const wchar_t* ItemName(FrameId item) {
    const wchar_t* name = nullptr;
    FrameSendMsg(item, ITEM_MSG_NAME, nullptr, &name);
    return name ? name : L"";
}

// Lets the player pick one account and reports it a single time. The selection lives in the list
// and is asked for when needed; the class itself keeps just m_chosen.
class ChooseAccount : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        FrameCreate(id, STYLE_HEADER, ACT_CHOOSE_CHILD_HEADER, CtlTextMlProc, (uintptr_t)TextEncode(TEXT_CHOOSE),
                    nullptr);
        const FrameId list = FrameCreate(id, STYLE_LIST, ACT_CHOOSE_CHILD_LIST, CtlFrameListSelectProc, 0, nullptr);
        if (list)
            FrameAddClass(list, UiCtlPanelSkinProc, 0);
        if (const FrameId cancel = FrameCreate(id, STYLE_BUTTON, ACT_CHOOSE_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        if (const FrameId login = FrameCreate(id, STYLE_BUTTON, ACT_CHOOSE_CHILD_LOGIN, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(login, TextEncode(TEXT_LOG_IN));
        // Without a list there is nothing to fill, and an invalid frame means the dialog went away
        // while its children were being created.
        if (!list || !FrameIsValid(id))
            return;
        GcPortalAccountList accounts;
        // Zeroed first, so that a call that fills in nothing leaves a null names pointer and a
        // count of 0.
        MemZero(&accounts, sizeof(accounts));
        if (Links().gcGetGameAccountList(&accounts) && accounts.names) {
            // Item codes start at 1 and follow the portal's order: three names get codes 1, 2 and
            // 3.
            for (uint32_t i = 0; i < accounts.count; ++i)
                CtlFrameListAddItem(list, 0, (int32_t)i + 1, AccountItemProc, (uintptr_t)accounts.names[i]);
        }
        CtlFrameListSetSortHandler(list, ActChooseAccountNameAfter);
        CtlFrameListSortItems(list);
        // After sorting, code 1 need not be the top row, so the list is asked which item comes
        // first. With no accounts there is no such item and nothing is selected.
        int32_t first = 0;
        if (CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &first))
            CtlFrameListSelectItem(list, first);
        // Needed even if nothing was selected: with an empty list this is what disables the log-in
        // button.
        UpdateButtons();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ACT_CHOOSE_CHILD_HEADER:
            if (n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR && n->notifyData == LINK_PORTAL)
                Links().urlOpen(URL_PORTAL);
            break;
        case ACT_CHOOSE_CHILD_LIST:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED || n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // Losing the selection matters as much as gaining one, since the log-in button
                // depends on there being one.
                UpdateButtons();
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData) {
                // notifyData points to the notification the row sent. Its id is tested here, so
                // other row notifications pass without effect.
                const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
                if (item->notifyId == ACT_CHOOSE_ITEM_NOTIFY_CHOOSE)
                    Choose();
            }
            break;
        case ACT_CHOOSE_CHILD_CANCEL:
            // A cancel goes out as 7 without data; 6 is kept for a chosen name.
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotify(frameId, 7, 0, 0);
            break;
        case ACT_CHOOSE_CHILD_LOGIN:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Choose();
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        // A null occupied makes Steps place the children; OnMeasure passes a size and gets the
        // same walk as a measurement.
        Steps(&m, nullptr);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        Answer(1);
        FrameRectF m = {0, 0, measure->width, measure->height};
        Vec2       occupied = {0, 0};
        Steps(&m, &occupied);
        *measure->result = occupied;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }

    // Gives the frame of the selected row, or 0 if the list is missing or has no selection.
    FrameId Selected() const {
        const FrameId list = Child(ACT_CHOOSE_CHILD_LIST);
        int32_t       code = 0;
        return list && CtlFrameListGetSelection(list, &code) ? CtlFrameListGetItemFrameId(list, code) : 0;
    }
    // Log-in is enabled only while a row is selected and no choice has gone out.
    void UpdateButtons() {
        FrameEnable(Child(ACT_CHOOSE_CHILD_LOGIN), !m_chosen && Selected() != 0);
    }
    // One choice only: the button goes with it.
    void Choose() {
        const FrameId item = Selected();
        if (m_chosen || !item)
            return;
        // The notification carries a pointer to this local copy, so a receiver that needs the name
        // after FrameNotify returns must copy it. The copy also keeps the name intact if the row
        // is destroyed meanwhile.
        wchar_t name[GC_ACCOUNT_NAME_CHARS];
        StrCopy(name, ItemName(item), GC_ACCOUNT_NAME_CHARS);
        // Set before the parent is told, so a second double press or click that arrives during the
        // notification finds the choice already made.
        m_chosen = true;
        UpdateButtons();
        FrameNotify(frameId, 6, (uintptr_t)name, 0);
    }

    // Measures and places with one sequence, so both passes agree. Every step works on the same
    // rectangle m, which makes the order part of the layout: header, one line of space, Cancel,
    // Log In, then the list in what remains. A change to one branch needs its counterpart in the
    // other.
    void Steps(FrameRectF* m, Vec2* occupied) {
        const float line = FrameGetLineHeight(frameId);
        auto place = [&](int32_t code, uint32_t flags, float width) {
            const FrameId child = Child(code);
            if (!child)
                return;
            // A width of 0 leaves the parameters empty, so the child's own measure decides; the
            // buttons pass 100 as their minimum.
            FrameMarginsParams params = {};
            if (width > 0) {
                params.inputMask = FrameMarginsParams::INPUT_WIDTH_MIN;
                params.width = width;
            }
            if (occupied)
                FrameMarginsMeasure(child, flags, m, occupied, &params);
            else
                FrameMarginsPlace(child, flags, m, &params);
        };
        place(ACT_CHOOSE_CHILD_HEADER, PLACE_HEADER, 0);
        if (occupied)
            FrameMarginsInsetAccum(line, FRAME_MARGINS_TOP, m, occupied);
        else
            FrameMarginsInset(line, FRAME_MARGINS_TOP, m);
        place(ACT_CHOOSE_CHILD_CANCEL, PLACE_BUTTONS, BUTTON_WIDTH);
        place(ACT_CHOOSE_CHILD_LOGIN, PLACE_BUTTONS, BUTTON_WIDTH);
        place(ACT_CHOOSE_CHILD_LIST, PLACE_LIST, 0);
    }

    // Goes from false to true once and is not reset, so offering the choice again takes a new
    // dialog.
    bool m_chosen = false;
};

// The portal's second code: at most 8 characters and whether this computer
// is remembered.
class SecondaryAuth : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        // createParam is a number here, not a pointer. Kind 4 shows the reset text; any other
        // value, or a missing create message, shows the ordinary one.
        const uint32_t kind = create ? (uint32_t)create->createParam : 0;
        const FrameId id = frameId;
        // Login results arrive as app events, so without this subscription OnEvent would not run
        // and a submitted code would leave the dialog waiting.
        FrameMsgSubscribe(id, FRAME_MSG_APP_EVENT);
        FrameCreate(id, 0, ACT_AUTH_CHILD_TEXT, CtlTextMlProc,
                    (uintptr_t)TextEncode(kind == AUTH_KIND_RESET ? TEXT_AUTH_RESET : TEXT_AUTH), nullptr);
        wchar_t address[256];
        UrlBuild(URL_PORTAL, 256, address);
        FrameCreate(id, 0, ACT_AUTH_CHILD_HELP, CtlTextMlProc,
                    (uintptr_t)TextEncodeParams(TEXT_AUTH_HELP, TEXT_PARAM_STR1, address, 0), nullptr);
        if (const FrameId label = FrameCreate(id, 0, ACT_AUTH_CHILD_LABEL, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(label, TextEncode(TEXT_AUTH_LABEL));
        if (const FrameId code = FrameCreate(id, STYLE_CODE, ACT_AUTH_CHILD_CODE, UiCtlEditProc, 0, nullptr)) {
            CtlEditSetMaxChars(code, ACT_AUTH_CODE_CHARS + 1);
            // The code field takes the focus, so the player can type and press Enter without the
            // mouse.
            FrameSetFocus(code);
        }
        if (const FrameId remember =
                FrameCreate(id, CTL_BTN_STYLE_CHECKBOX, ACT_AUTH_CHILD_REMEMBER, UiCtlBtnProc, 0, nullptr)) {
            CtlBtnSetCodedText(remember, TextEncode(TEXT_AUTH_REMEMBER));
            // Remembering this computer is the default; the player has to clear the box to refuse.
            CtlBtnSetChecked(remember, true);
        }
        if (const FrameId submit = FrameCreate(id, STYLE_SUBMIT, ACT_AUTH_CHILD_SUBMIT, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(submit, TextEncode(TEXT_LOG_IN));
        if (const FrameId cancel = FrameCreate(id, STYLE_CANCEL, ACT_AUTH_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        Centre();
    }
    // The position is computed from the screen size, so it has to be worked out again when that
    // changes.
    void OnScreenSize() override { Centre(); }
    // Empties the edit as the dialog goes, so the typed code does not stay behind in the control.
    void OnDestroy() override {
        if (FrameIsValid(frameId))
            FrameMsgUnsubscribe(frameId, FRAME_MSG_APP_EVENT);
        if (const FrameId code = FrameGetChild(frameId, ACT_AUTH_CHILD_CODE))
            CtlEditSetText(code, L"");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        case ACT_AUTH_CHILD_HELP:
            if (n->notifyId == CTL_TEXTML_NOTIFY_ANCHOR && n->notifyData == LINK_PORTAL)
                Links().urlOpen(URL_PORTAL);
            break;
        // Enter in the code field and a click on the button both lead to Submit, which does its
        // own check against sending twice.
        case ACT_AUTH_CHILD_CODE:
            if (n->notifyId == CTL_EDIT_NOTIFY_ENTER)
                Submit();
            break;
        case ACT_AUTH_CHILD_SUBMIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Submit();
            break;
        case ACT_AUTH_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                // The button is disabled before the parent hears of it, so a second click cannot
                // send another cancel. The notification is the same 6 that a login result sends.
                FrameEnable(n->frameId, 0);
                FrameNotify(frameId, 6, 0, 0);
            }
            break;
        default: break;
        }
    }
    // Any login result ends the dialog; cancel stays only after the results
    // that let the player try again.
    void OnEvent(const FrameMsgAppEvent* event) override {
        if (!event || event->sourceKey != 0 || event->code != GC_CODE_LOGIN)
            return;
        // Stays 0 when the event carries fewer than four bytes; 0 is not among the retry results,
        // so that case disables Cancel.
        uint32_t result = 0;
        if (event->data && event->bytes >= sizeof(result))
            MemCopy(&result, event->data, sizeof(result));
        bool retry = false;
        // Result 49 is in the table and leaves Cancel enabled; a result of 5 is not, and Cancel is
        // disabled before the parent is notified.
        for (uint32_t r : AUTH_RETRY_RESULTS)
            retry |= r == result;
        if (!retry)
            FrameEnable(FrameGetChild(frameId, ACT_AUTH_CHILD_CANCEL), 0);
        FrameNotify(frameId, 6, 0, 0);
    }
    // Coordinates grow upwards, so the column starts at the full height and works down while the
    // buttons sit at 0. With a height of 200 and a line height of 16, a text 30 high is placed at
    // 170 and the next child's top edge is at 162.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const float line = FrameGetLineHeight(frameId);
        float       top = l->height;
        for (int32_t code : {ACT_AUTH_CHILD_TEXT, ACT_AUTH_CHILD_HELP, ACT_AUTH_CHILD_LABEL, ACT_AUTH_CHILD_CODE,
                             ACT_AUTH_CHILD_REMEMBER}) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                continue;
            const float h = FrameMeasure(child, Vec2{l->width, 0}).y;
            top -= h;
            FrameSetRect(child, Vec2{0, top}, Vec2{l->width, h});
            top -= line / 2;
        }
        // The buttons run from right to left, Cancel first. At a width of 400 and a line height of
        // 16, Cancel starts at 300 and Log In at 192.
        float right = l->width;
        for (int32_t code : {ACT_AUTH_CHILD_CANCEL, ACT_AUTH_CHILD_SUBMIT}) {
            const FrameId child = FrameGetChild(frameId, code);
            if (!child)
                continue;
            const Vec2 size = FrameMeasure(child, Vec2{BUTTON_WIDTH, 0});
            right -= BUTTON_WIDTH;
            FrameSetRect(child, Vec2{right, 0}, Vec2{BUTTON_WIDTH, size.y});
            right -= line / 2;
        }
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        Answer(1);
        *m->result = AUTH_SIZE;
    }

private:
    // A fixed size in the middle of the screen.
    void Centre() {
        if (!FrameIsValid(frameId))
            return;
        // The corner is worked out in screen coordinates and then mapped to the parent's: on a
        // 1024 by 768 screen it is (312, 284) before mapping.
        const Vec2 screen = FrameGetScreenSize();
        FrameSetRect(frameId,
                     FrameMapPoint(0, Vec2{(screen.x - AUTH_SIZE.x) / 2, (screen.y - AUTH_SIZE.y) / 2},
                                   FrameGetParent(frameId)),
                     AUTH_SIZE);
    }
    // The submit button's enabled state doubles as the mark that a code was sent. Enter does not
    // pass through the button, so the state is tested here, and nothing in this class enables it
    // again.
    void Submit() {
        const FrameId submit = FrameGetChild(frameId, ACT_AUTH_CHILD_SUBMIT);
        if (!submit || !FrameIsEnabled(submit))
            return;
        FrameEnable(submit, 0);
        // Starts as all zeros, so the text is terminated even if the edit writes nothing.
        wchar_t code[ACT_AUTH_CODE_READ_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(frameId, ACT_AUTH_CHILD_CODE), ACT_AUTH_CODE_READ_CHARS + 1, code);
        const uint32_t remember = CtlBtnIsChecked(FrameGetChild(frameId, ACT_AUTH_CHILD_REMEMBER)) ? 1 : 0;
        Links().gcLoginSecondary(code, remember);
        // The code is wiped from the stack once handed over, so gcLoginSecondary must be done with
        // the buffer when it returns.
        MemWipe(code, sizeof(code));
    }
};

}  // namespace

// Sort handler for the account list: nonzero means that a belongs after b. The comparison runs
// over the length of the shorter name.
int ActChooseAccountNameAfter(FrameId a, FrameId b) {
    const wchar_t *x = ItemName(a), *y = ItemName(b);
    const unsigned shorter = StrLen(x) < StrLen(y) ? StrLen(x) : StrLen(y);
    return StrCmp(x, y, shorter) > 0;
}

// Expects no createParam; the accounts are fetched through the link table during creation.
int32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ChooseAccount>(hdr, payload, reply);
}

// Expects the request kind as a plain number in createParam.
int32_t ActDlgSecondaryAuthProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SecondaryAuth>(hdr, payload, reply);
}
