/*
 * Edits a private copy of the key map and writes it back after each change. KeyPage builds its
 * children, then follows their notifications: a newly selected action refills the list of bound
 * keys, a captured key becomes m_currKey, and the buttons change m_keys. Bind, Unbind and Replace
 * alter the copy first, then call Store, and end in Update, which recomputes the button states and
 * the text about the captured key. KeyCapture turns an edit field into a key grabber that reports
 * key codes to the page by notification. UiOptKeysBoundAction decides what a map entry means for
 * both the list and that text.
 */
#include "vx/ui/options/uioptkeys.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextsel.h"
#include "engine/text/text.h"
#include "vx/const/programmer/constkey.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictllist.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

#include <string.h>

namespace {

enum : TextId {
    TEXT_EMPTY = 1,
    TEXT_BIND = 20,
    TEXT_UNBIND = 21,
    TEXT_KEY_USE = 164,
    TEXT_UNBOUND = 165,
    TEXT_ACTIONS = 167,
    TEXT_KEY = 168,
    TEXT_BOUND = 169,
    TEXT_HEADER = 38703,
    TEXT_DEFAULTS = 41930,
    TEXT_UNDO = 41982,
};

constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t ACTION_ITEM_STYLE = 0x4000;
constexpr int32_t  HEADER_TEXT_STYLE = 8;
constexpr float    RIGHT_MIN_WIDTH = 162, BUTTON_WIDTH = 130;

// The keys the field must see even though the frame system gives them
// other meanings: Tab first, then the keys the game binds by default.
constexpr uint32_t FOCUS_KEY_TAB = 9;
// The range is inclusive at both ends, so codes 32 to 43 make twelve registrations, besides Tab.
constexpr uint32_t FOCUS_KEYS_FIRST = 32, FOCUS_KEYS_LAST = 43;
// Keys that keep their usual meaning once a key is shown; Backspace clears.
constexpr uint32_t KEY_TAB = 9, KEY_CLEAR = 18, KEY_ENTER = 20, KEY_ESCAPE = 22;
// The field's own decode of a key's name (the edit box's hint uses others).
constexpr uint32_t KEY_NAME_DECODE = 0x4B4E;

struct Child {
    int32_t   code;
    FrameProc proc;
    uint32_t  style;
    TextId    text;     // 0: none
    bool      colored;  // the highlighted label colour
};
// The action view and the bound-key list are not in this table because each also gets a panel
// class after it is created; OnCreate makes them separately. Rows with text 0 start empty: the
// page fills the description and the key use later, and the key field gets its text from
// KeyCapture.
const Child s_children[] = {
    {UI_OPT_KEYS_CHILD_HEADER, CtlTextProc, 0x100, TEXT_HEADER, true},
    {UI_OPT_KEYS_CHILD_ACTIONS_LABEL, CtlTextProc, 0, TEXT_ACTIONS, true},
    {UI_OPT_KEYS_CHILD_DESCRIPTION, CtlTextProc, 0x40100, 0, false},
    {UI_OPT_KEYS_CHILD_KEY_LABEL, CtlTextProc, 0, TEXT_KEY, true},
    {UI_OPT_KEYS_CHILD_KEY, UiKeyCaptureEditProc, 0, 0, false},
    {UI_OPT_KEYS_CHILD_KEY_USE, CtlTextProc, 0x40100, 0, true},
    {UI_OPT_KEYS_CHILD_BOUND_LABEL, CtlTextProc, 0, TEXT_BOUND, true},
    {UI_OPT_KEYS_CHILD_BIND, UiCtlBtnProc, 0x224102, TEXT_BIND, false},
    {UI_OPT_KEYS_CHILD_UNBIND, UiCtlBtnProc, 0x220102, TEXT_UNBIND, false},
    {UI_OPT_KEYS_CHILD_DEFAULTS, UiCtlBtnProc, 0x220100, TEXT_DEFAULTS, false},
    {UI_OPT_KEYS_CHILD_UNDO, UiCtlBtnProc, 0x220100, TEXT_UNDO, false},
};

// Counts the pages that were accepted, so it is 0 or 1. A refused page neither raises nor lowers
// it.
unsigned s_instances;

void Enable(FrameId page, int32_t code, bool enable) {
    if (const FrameId child = FrameGetChild(page, code))
        FrameEnable(child, enable ? 1 : 0);
}

class KeyPage : public UiCtlBase {
    // The working copy that the page shows and edits. An entry that is not an action code means
    // the key is unbound, so read entries through UiOptKeysBoundAction before naming an action.
    uint32_t m_keys[CONST_KEY_MAP_SIZE] = {};
    uint32_t m_opening[CONST_KEY_MAP_SIZE] = {};  // the map when the page opened, for undo
    // The key last reported by the key field, or -1 for none. It can lie outside the map, because
    // the field also reports the game's input codes; check the range before using it as an index.
    int32_t  m_currKey = -1;
    // True from acceptance in OnCreate until OnDestroy. It stays false on a refused page, which
    // therefore has no children, ignores notifications and leaves s_instances alone when
    // destroyed.
    bool     m_active = false;

    void OnCreate(const FrameMsgCreate*) override {
        if (s_instances) {
            LogMsg(LOG_FAILURE, "Options: a second key page was refused");
            return;
        }
        ++s_instances;
        m_active = true;
        const FrameId id = frameId;
        for (const Child& c : s_children) {
            const FrameId child =
                FrameCreate(id, c.style, c.code, c.proc, c.text ? (uintptr_t)TextEncode(c.text) : 0, nullptr);
            if (child && c.colored)
                CtlTextSetColor(child, LABEL_COLOR);
            if (child && c.code == UI_OPT_KEYS_CHILD_HEADER)
                FrameSetTextStyle(child, HEADER_TEXT_STYLE);
        }
        // The scrolling view creates the action list as its page, so the list is not a direct
        // child of this frame. ActionList has to ask the view for it.
        const CtlViewPageRecord page = {0, CtlFrameListSelectProc, 0};
        if (const FrameId view = FrameCreate(id, VIEW_STYLE, UI_OPT_KEYS_CHILD_ACTIONS, UiCtlViewProc,
                                             (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelProc, 0);
        if (const FrameId bound = FrameCreate(id, 0, UI_OPT_KEYS_CHILD_BOUND, UiCtlKeyListProc, 0, nullptr))
            FrameAddClass(bound, UiCtlPanelProc, 0);
        Enable(id, UI_OPT_KEYS_CHILD_UNDO, false);

        // Both copies are filled before the action list gets a selection, since a selection
        // notification runs FillBound and Update, which read m_keys. The two start equal, which is
        // why Undo was disabled just above.
        memcpy(m_keys, PrefGetKeyMap(), sizeof(m_keys));
        memcpy(m_opening, m_keys, sizeof(m_keys));
        m_currKey = -1;
        if (const FrameId list = ActionList()) {
            CtlFrameListSetSortHandler(list, CtlTextSelectableCompare);
            // The action code doubles as the item's code in the list. SelectedAction and the
            // resort in OnNotify rely on this to get from an item back to its action without a
            // lookup table.
            for (uint32_t action = CONST_KEY_FIRST; action < CONST_KEY_TERM; ++action)
                CtlFrameListAddItem(list, ACTION_ITEM_STYLE, (int32_t)action, UiCtlListEntryProc,
                                    (uintptr_t)ConstKeyGetActionName(action));
            CtlFrameListSortItems(list);
            // Selects by action code, so this is the first action of the range, not necessarily
            // the top row after sorting.
            CtlFrameListSelectItem(list, (int32_t)CONST_KEY_FIRST);
        }
        ShowDescription();
        FillBound();
        Update(m_currKey, false);
        // Defaults is set here because Update leaves that button alone when its second argument is
        // false. A stored map that already equals the default one starts with the button disabled.
        Enable(id, UI_OPT_KEYS_CHILD_DEFAULTS, DiffersFrom(ConstKeyGetDefaultMap()));
    }

    void OnDestroy() override {
        if (m_active)
            --s_instances;
        m_active = false;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || !m_active)
            return;
        switch (n->controlId) {
        case UI_OPT_KEYS_CHILD_ACTIONS:
            if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                ShowDescription();
                FillBound();
                // The captured key stays current when the action changes, but Bind must be judged
                // again: a key already bound to the old action may be bindable to the new one.
                Update(m_currKey, false);
            } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n->notifyData) {
                // An action's name arrived: it moves to its place in the order.
                const FrameMsgNotify* item = (const FrameMsgNotify*)n->notifyData;
                if (item->notifyId == CTL_TEXTSEL_NOTIFY_DECODED)
                    if (const FrameId list = ActionList())
                        CtlFrameListResortItem(list, item->controlId);
            }
            break;
        case UI_OPT_KEYS_CHILD_BOUND:
            // Unbind follows the selection in the bound-key list, so it is enabled just while
            // there is a row to remove.
            if (n->notifyId == CTL_LIST_NOTIFY_SELECTION)
                Enable(frameId, UI_OPT_KEYS_CHILD_UNBIND, (uint32_t)n->notifyData != CTL_LIST_NONE);
            break;
        case UI_OPT_KEYS_CHILD_KEY:
            // A cleared field sends (uintptr_t)-1, which the cast turns back into -1, the value
            // Update takes as no key.
            if (n->notifyId == UI_KEY_CAPTURE_NOTIFY_KEY)
                Update((int32_t)n->notifyData, false);
            break;
        case UI_OPT_KEYS_CHILD_BIND:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Bind();
            break;
        case UI_OPT_KEYS_CHILD_UNBIND:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Unbind();
            break;
        case UI_OPT_KEYS_CHILD_DEFAULTS:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Replace(ConstKeyGetDefaultMap());
            break;
        case UI_OPT_KEYS_CHILD_UNDO:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Replace(m_opening);
            break;
        }
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        const float line = FrameGetLineHeight(id);
        FrameRectF m = {0, 0, l->width, l->height};
        Place(id, UI_OPT_KEYS_CHILD_HEADER, &m, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V);

        // The right column is as wide as its widest text, at least 162, and never wider than the
        // space there is. With 500 units across and a widest text of 200, right spans 300 to 500
        // and left 0 to 300. With 120 across, the 162 is cut to 120 and left has no width.
        float rightWidth = RIGHT_MIN_WIDTH;
        for (int32_t code : {UI_OPT_KEYS_CHILD_BOUND_LABEL, UI_OPT_KEYS_CHILD_KEY_USE, UI_OPT_KEYS_CHILD_KEY_LABEL})
            if (const FrameId child = FrameGetChild(id, code)) {
                const Vec2 size = FrameMeasureUnbounded(child);
                if (size.x > rightWidth)
                    rightWidth = size.x;
            }
        if (rightWidth > m.x1 - m.x0)
            rightWidth = m.x1 - m.x0;
        FrameRectF right = {m.x1 - rightWidth, m.y0, m.x1, m.y1};
        FrameRectF left = {m.x0, m.y0, m.x1 - rightWidth, m.y1};

        // Each call with these flags takes its height off the top of the column, so the order of
        // calls is the order on screen. The lists fill whatever remains and must come last in
        // their columns.
        const uint32_t stack = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V;
        Place(id, UI_OPT_KEYS_CHILD_BOUND_LABEL, &right, stack);
        PlacePair(id, UI_OPT_KEYS_CHILD_UNDO, UI_OPT_KEYS_CHILD_DEFAULTS, &right);
        FrameMarginsInset(line / 2, FRAME_MARGINS_TOP, &right);
        PlacePair(id, UI_OPT_KEYS_CHILD_UNBIND, UI_OPT_KEYS_CHILD_BIND, &right);
        FrameMarginsInset(line / 2, FRAME_MARGINS_TOP, &right);
        // The height is fixed in lines rather than measured, so a longer or shorter text does not
        // move what lies below. With a line height of 16 this reserves 40 units; the description
        // on the left gets 72.
        Place(id, UI_OPT_KEYS_CHILD_KEY_USE, &right, stack, line * 2.5f);
        Place(id, UI_OPT_KEYS_CHILD_KEY, &right, stack);
        Place(id, UI_OPT_KEYS_CHILD_KEY_LABEL, &right, stack);
        FrameMarginsInset(line / 2, FRAME_MARGINS_TOP, &right);
        Place(id, UI_OPT_KEYS_CHILD_BOUND, &right, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V);

        Place(id, UI_OPT_KEYS_CHILD_ACTIONS_LABEL, &left, stack);
        Place(id, UI_OPT_KEYS_CHILD_DESCRIPTION, &left, stack, line * 4.5f);
        Place(id, UI_OPT_KEYS_CHILD_ACTIONS, &left, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V);
        Answer(0);
    }

    // A child along the top of the margins, at its measured height or the given one.
    static void Place(FrameId id, int32_t code, FrameRectF* m, uint32_t flags, float height = 0) {
        const FrameId child = FrameGetChild(id, code);
        if (!child)
            return;
        FrameMarginsParams params = {};
        if (height > 0) {
            params.inputMask = FrameMarginsParams::INPUT_HEIGHT;
            params.height = height;
        }
        FrameMarginsPlace(child, flags, m, &params);
    }
    // Two buttons side by side along the top, each BUTTON_WIDTH wide at most.
    static void PlacePair(FrameId id, int32_t first, int32_t second, FrameRectF* m) {
        // The buttons use up width in this copy, while the caller's margins keep their full width
        // and move down once, by the taller button. If both children are missing, tallest stays 0
        // and the margins do not move.
        FrameRectF row = *m;
        float tallest = 0;
        for (int32_t code : {first, second}) {
            const FrameId child = FrameGetChild(id, code);
            if (!child)
                continue;
            FrameMarginsParams params = {};
            params.inputMask = FrameMarginsParams::INPUT_WIDTH_MAX;
            params.width = BUTTON_WIDTH;
            FrameMarginsPlace(child, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_H, &row, &params);
            if (params.outHeight > tallest)
                tallest = params.outHeight;
        }
        FrameMarginsInset(tallest, FRAME_MARGINS_TOP, m);
    }

    FrameId ActionList() const {
        FrameId page = 0;
        if (const FrameId view = FrameGetChild(frameId, UI_OPT_KEYS_CHILD_ACTIONS))
            FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    // Gives the selected action's code, or -1 when there is no list or no selection. Callers test
    // for a negative value before using it as an action.
    int32_t SelectedAction() const {
        int32_t code = 0;
        const FrameId list = ActionList();
        if (!list || !CtlFrameListGetSelection(list, &code))
            return -1;
        return code;
    }

    // Compares raw entries, not their meaning. If entry 40 holds 40 in one map and 116 in the
    // other, both leave the key unbound, yet the maps count as different.
    bool DiffersFrom(const uint32_t* map) const { return memcmp(m_keys, map, sizeof(m_keys)) != 0; }

    void ShowDescription() {
        const int32_t action = SelectedAction();
        if (const FrameId text = FrameGetChild(frameId, UI_OPT_KEYS_CHILD_DESCRIPTION))
            CtlTextSetCodedText(text, action >= 0 ? ConstKeyGetActionName((uint32_t)action) : TextEncode(TEXT_EMPTY));
    }

    // The keys bound to the selected action.
    void FillBound() {
        const FrameId id = frameId;
        // Clearing the list leaves no row to unbind, so the button goes off first, even if the
        // function then returns early.
        Enable(id, UI_OPT_KEYS_CHILD_UNBIND, false);
        const FrameId list = FrameGetChild(id, UI_OPT_KEYS_CHILD_BOUND);
        if (!list)
            return;
        CtlListClear(list);
        const int32_t action = SelectedAction();
        if (!ALWAYS_TEXT(action >= 0, "actionSelected"))
            return;
        for (uint32_t key = 0; key < CONST_KEY_MAP_SIZE; ++key)
            if (UiOptKeysBoundAction(m_keys, key) == action)
                AddBound(list, key);
    }
    static void AddBound(FrameId list, uint32_t key) {
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_VALUE | CtlListItem::FIELD_TEXT;
        item.value = key;
        item.index = CTL_LIST_NONE;
        item.text = (wchar_t*)ConstKeyGetKeyName(key);
        CtlListInsert(list, &item);
    }

    // Makes key the current key and refreshes what depends on it. The store flag tells that m_keys
    // has just changed, so Defaults and Undo are compared again; saving itself is done by Store.
    void Update(int32_t key, bool store) {
        const FrameId id = frameId;
        m_currKey = key;
        if (store) {
            Enable(id, UI_OPT_KEYS_CHILD_DEFAULTS, DiffersFrom(ConstKeyGetDefaultMap()));
            Enable(id, UI_OPT_KEYS_CHILD_UNDO, DiffersFrom(m_opening));
        }
        const int32_t action = SelectedAction();
        // A code outside the map gives bound -1, so its text says unbound and Bind stays disabled.
        // Code 116 is inside the map but is excluded by name. Bind is also off when the key
        // already has the selected action, which keeps the same key from being listed twice.
        const bool inMap = key >= 0 && (uint32_t)key < CONST_KEY_MAP_SIZE;
        const int32_t bound = inMap ? UiOptKeysBoundAction(m_keys, (uint32_t)key) : -1;
        Enable(id, UI_OPT_KEYS_CHILD_BIND,
               inMap && (uint32_t)key != UI_OPT_KEYS_UNBINDABLE && action >= 0 && bound != action);
        if (const FrameId use = FrameGetChild(id, UI_OPT_KEYS_CHILD_KEY_USE)) {
            if (key < 0)
                CtlTextSetCodedText(use, TextEncode(TEXT_EMPTY));
            else
                CtlTextSetCodedText(use, TextEncodeParams(TEXT_KEY_USE, TEXT_PARAM_CODED1,
                                                          bound >= 0 ? ConstKeyGetActionName((uint32_t)bound)
                                                                     : TextEncode(TEXT_UNBOUND),
                                                          0));
        }
    }

    void Store() { PrefSetKeyMap(CONST_KEY_MAP_SIZE, m_keys); }

    void Bind() {
        const int32_t action = SelectedAction();
        if (!ALWAYS_TEXT(action >= 0, "actionSelected") ||
            !ALWAYS_TEXT(m_currKey >= 0 && (uint32_t)m_currKey < CONST_KEY_MAP_SIZE, "s_currKey < arrsize(s_keys)") ||
            (uint32_t)m_currKey == UI_OPT_KEYS_UNBINDABLE)
            return;
        // Overwriting the entry also takes the key away from any action it had before, as an entry
        // holds one action. That action's own key list is rebuilt from the map when it is next
        // selected.
        m_keys[m_currKey] = (uint32_t)action;
        const FrameId id = frameId;
        if (const FrameId list = FrameGetChild(id, UI_OPT_KEYS_CHILD_BOUND))
            AddBound(list, (uint32_t)m_currKey);
        if (const FrameId field = FrameGetChild(id, UI_OPT_KEYS_CHILD_KEY))
            CtlEditSetText(field, L"");
        Store();
        // The field has been emptied, so the current key returns to -1, which disables Bind until
        // another key is captured.
        Update(-1, true);
    }

    void Unbind() {
        const FrameId list = FrameGetChild(frameId, UI_OPT_KEYS_CHILD_BOUND);
        const int32_t row = list ? CtlListGetSelection(list) : -1;
        if (!ALWAYS_TEXT(row >= 0 && (uint32_t)row != CTL_LIST_NONE, "item.index != CTL_LIST_INDEX_NULL"))
            return;
        CtlListItem item = {};
        item.fieldMask = CtlListItem::FIELD_VALUE;
        item.index = (uint32_t)row;
        FrameSendMsg(list, CTL_LIST_MSG_READ, &item, nullptr);
        if (!ALWAYS_TEXT(item.value < CONST_KEY_MAP_SIZE, "(unsigned)item.param < arrsize(s_keys)"))
            return;
        // The key's own code marks it as unbound: removing key 40 writes 40 into entry 40. The
        // list item carries the key code as its value, so the row number is needed just to read
        // and remove the item.
        m_keys[item.value] = item.value;
        CtlListRemove(list, (uint32_t)row);
        Store();
        // The captured key is kept, because it may be the very key just unbound, and its text and
        // the Bind button then have to change.
        Update(m_currKey, true);
    }

    // Serves both Defaults and Undo. m_opening is not touched after OnCreate, so Undo still
    // returns to the map from the start of the visit after a switch to the defaults.
    void Replace(const uint32_t* map) {
        memcpy(m_keys, map, sizeof(m_keys));
        FillBound();
        Store();
        Update(m_currKey, true);
    }
};

// The key field: every key press names the key instead of typing.
class KeyCapture : public UiCtlBase {
    // Answers typed characters without using them, so the field shows key names and not the
    // letters pressed.
    void OnKeyInput(const FrameMsgChar*) override { Answer(0); }

    void OnKeyDown(const FrameMsgKey* key) override {
        if (!key)
            return;
        const FrameId id = frameId;
        const uint32_t k = key->key;
        // An empty field captures Tab, Enter, Escape and Backspace like other keys. Once a name is
        // shown, the first three are left unanswered for their usual use and Backspace clears.
        // Pressing Backspace on an empty field therefore captures code 18, and pressing it again
        // with the name shown empties the field.
        const bool holdsText = CtlEditGetLength(id) != 0;
        if (holdsText && (k == KEY_TAB || k == KEY_ENTER || k == KEY_ESCAPE))
            return;
        Answer(0);
        if (holdsText && k == KEY_CLEAR) {
            // A name still being decoded is cancelled before the text is emptied; otherwise it
            // could arrive afterwards and fill the field again.
            FrameCancelTextDecode(id, KEY_NAME_DECODE);
            CtlEditSetText(id, L"");
            FrameNotify(id, UI_KEY_CAPTURE_NOTIFY_KEY, (uintptr_t)-1, 0);
            return;
        }
        // Only codes the game names: keys of the map and its input codes.
        if (k == UI_OPT_KEYS_UNBINDABLE || !(k < CONST_KEY_MAP_SIZE || (k >= CONST_KEY_FIRST && k < CONST_KEY_TERM)))
            return;
        // The name may arrive later through OnDecodedText, but the page is told the key code right
        // away. The frame is checked first so that the notification comes from one that still
        // exists.
        FrameDecodeText(id, ConstKeyGetKeyName(k), KEY_NAME_DECODE);
        if (FrameIsValid(id))
            FrameNotify(id, UI_KEY_CAPTURE_NOTIFY_KEY, k, 0);
    }

    void OnFocus(uintptr_t gained) override {
        const FrameId id = frameId;
        if (gained) {
            FrameRegisterKey(id, FOCUS_KEY_TAB, FRAME_KEY_PRIORITY);
            for (uint32_t k = FOCUS_KEYS_FIRST; k <= FOCUS_KEYS_LAST; ++k)
                FrameRegisterKey(id, k, FRAME_KEY_ANY_MODS);
        } else {
            // Mirrors the registration above, key for key and flag for flag. Change both branches
            // together, or the field may keep a claim on a key after losing focus.
            FrameUnregisterKey(id, FOCUS_KEY_TAB, FRAME_KEY_PRIORITY);
            for (uint32_t k = FOCUS_KEYS_FIRST; k <= FOCUS_KEYS_LAST; ++k)
                FrameUnregisterKey(id, k, FRAME_KEY_ANY_MODS);
        }
    }

    void OnDecodedText(const FrameMsgTextDecoded* text) override {
        // Decodes under another key, such as the hint's, are left unanswered here. An own decode
        // without text is answered but leaves the field as it was.
        if (!text || text->key != KEY_NAME_DECODE)
            return;
        if (text->text)
            CtlEditSetText(frameId, text->text);
        Answer(0);
    }
};

}  // namespace

// The action range is half open: CONST_KEY_TERM - 1 is the last value accepted and CONST_KEY_TERM
// itself gives -1. A null map also counts as binding nothing.
int32_t UiOptKeysBoundAction(const uint32_t* map, uint32_t key) {
    if (!map || key >= CONST_KEY_MAP_SIZE)
        return -1;
    const uint32_t action = map[key];
    return action >= CONST_KEY_FIRST && action < CONST_KEY_TERM ? (int32_t)action : -1;
}

int32_t UiOptKeysProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<KeyPage>(hdr, payload, reply);
}

int32_t UiKeyCaptureEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<KeyCapture, UiCtlEditProc>(hdr, payload, reply);
}
