/*
 * Lets the player observe a published match, chosen by hand or by a countdown that works through
 * the matches in random order. The dialog requests the list on creation and on a timer; when told
 * of a change it adds and removes only the entries that differ, then hands the list's keys to the
 * rotation. The Observe button and the expired countdown end in the same request, which keeps the
 * button disabled until its end is reported. The rotation is file-level state, so it outlives the
 * dialog, and it has nothing to pick until keys were handed over. A separate panel holds two
 * observer options.
 */
#include "vx/ui/game/observe/obgameselect.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/mission/msclicomp.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlbullet.h"
#include "vx/ui/controls/uictlhideui.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/observe/obgamelist.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uicountdown.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>
#include <algorithm>

// Carries no data: whether s_context points at s_record is the whole state of the context.
struct ObContext {};

namespace obgameselect {

enum : TextId {
    TEXT_LITERAL = 8,
    TEXT_CLOSE = 40,
    TEXT_OBSERVE = 827,
    TEXT_CAMERA = 828,
    TEXT_HEADER = 831,
    TEXT_EMPTY = 832,
    TEXT_AUTO_LINE = 50511,
    TEXT_AUTO_BOX = 50512,
};
constexpr uint32_t STYLE_TEXT = 0x100, STYLE_VIEW = 0x20000, STYLE_BUTTON = 0x20100, STYLE_AUTO = 0x100;
constexpr uint32_t STYLE_CHECK = 0x8300, STYLE_LINE = 0x24300, STYLE_HIDE_UI = 0x300;
constexpr int32_t  TEXT_STYLE_LINE = 7;
constexpr uint32_t TIMER_LIST = 0;
// Set from the moment a match is requested until UI_MSG_OBSERVE_REQUEST_ENDED; while it is set, a
// new selection does not enable the Observe button.
constexpr uint32_t FLAG_PENDING = 0x1;
constexpr float    BUTTON_MIN_WIDTH = 120;

ObContext  s_record;
ObContext* s_context;

// ---- the rotation ----------------------------------------------------------------------

struct Rotation {
    TArray<uint32_t> pending, excluded, history;
    uint32_t         current = 0;
    uint32_t         cursor = 0;
};
Rotation s_rotation;

bool Contains(const TArray<uint32_t>& keys, uint32_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
// Binary search, so it depends on ObAutoObserveSetExcluded having sorted the array.
bool IsExcluded(uint32_t key) {
    return std::binary_search(s_rotation.excluded.begin(), s_rotation.excluded.end(), key);
}
// Swaps each position with a random one of the whole array. An empty array never enters the loop,
// so the modulo cannot divide by zero.
void Shuffle(TArray<uint32_t>* keys) {
    const unsigned count = keys->Count();
    for (unsigned i = count; i-- > 0;) {
        const unsigned j = RandomGet() % count;
        std::swap((*keys)[i], (*keys)[j]);
    }
}
// Fills the gap with the last key, so the order is not kept. The array must not be empty and index
// must be below its count. A caller that removes while iterating has to run downwards: the key
// moved into the gap then comes from a position already checked.
void RemoveSwapLast(TArray<uint32_t>* keys, unsigned index) {
    (*keys)[index] = (*keys)[keys->Count() - 1];
    keys->SetCount(keys->Count() - 1);
}

// Treats a child that is being destroyed as absent. AutoCountdown relies on this: after Stop, a
// quick Start must create a new line even if the old one still exists.
FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}
FrameId Button(FrameId parent, int32_t code, uint32_t style, TextId text) {
    const FrameId button = FrameCreate(parent, style, code, UiCtlBtnProc, 0, nullptr);
    if (button)
        CtlBtnSetCodedText(button, TextEncode(text));
    return button;
}
void Check(FrameId box, bool on) {
    if (box)
        FrameSendMsg(box, CTL_BTN_MSG_SET_CHECKED, (const void*)(uintptr_t)(on ? 1 : 0), nullptr);
}

// ---- the auto-observe box --------------------------------------------------------------

class AutoCountdown : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId box = Button(frameId, OB_AUTO_CHILD_BOX, STYLE_CHECK, TEXT_AUTO_BOX);
        if (PrefGetFlag(PREF_FLAG_OBSERVE_AUTO)) {
            Check(box, true);
            Start();
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void*, bool* answered) override {
        // A restart follows a countdown that ran out and dropped its timing subscription, so it
        // has to subscribe again as well as refill the seconds.
        if (msgId != OB_AUTO_MSG_RESTART)
            return 0;
        *answered = true;
        UiCountdownSetSeconds(&m_countdown, OB_AUTO_SECONDS);
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
        Line();
        return 0;
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->controlId != OB_AUTO_CHILD_BOX)
            return;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
            Start();
        else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            Stop();
    }
    void OnTiming(const void* payload) override {
        // The line's existence marks the countdown as running; without it a timing message is
        // ignored.
        if (!Child(frameId, OB_AUTO_CHILD_LINE))
            return;
        bool changed = false;
        if (!UiCountdownAdvanceTiming(&m_countdown, payload, &changed))
            return;
        if (changed)
            Line();
        if (m_countdown.seconds <= 0) {
            // Unsubscribed before the parent is told, because the parent may answer with
            // OB_AUTO_MSG_RESTART during the notification. In the other order that fresh
            // subscription would be dropped at once and the new countdown would stand still.
            FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
            FrameNotify(frameId, OB_AUTO_NOTIFY_RAN_OUT, 0, 0);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            // A dry run of Arrange: with place false the height passed in is not used, and only
            // the summed height comes back.
            Answer(1);
            *measure->result = Vec2{measure->width, Arrange(measure->width, 0, false)};
        }
    }

private:
    void Start() {
        // Starting while the line is already there leaves the running countdown alone; only the
        // preference is written again.
        if (!Child(frameId, OB_AUTO_CHILD_LINE)) {
            UiCountdownSetSeconds(&m_countdown, OB_AUTO_SECONDS);
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
            if (const FrameId line = FrameCreate(frameId, STYLE_LINE, OB_AUTO_CHILD_LINE, CtlTextProc, 0, nullptr))
                FrameSetTextStyle(line, TEXT_STYLE_LINE);
            Line();
            FrameInvalidateSize(frameId);
        }
        PrefSetFlag(PREF_FLAG_OBSERVE_AUTO, 1);
    }
    void Stop() {
        if (const FrameId line = Child(frameId, OB_AUTO_CHILD_LINE))
            FrameDestroy(line);
        FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        // The line's height and gap fall away, so the parent has to measure this frame again.
        FrameInvalidateSize(frameId);
        PrefSetFlag(PREF_FLAG_OBSERVE_AUTO, 0);
    }
    void Line() {
        const FrameId line = Child(frameId, OB_AUTO_CHILD_LINE);
        if (!line)
            return;
        // Joins three coded pieces: the caption, a literal space and the formatted time.
        TArray<wchar_t> text;
        TextEncodeParamsToBuffer(&text, TEXT_AUTO_LINE, 0);
        TextAppendParamsToBuffer(&text, TEXT_LITERAL, TEXT_PARAM_STR1, L" ", 0);
        TextAppendCodedToBuffer(&text, UiCountdownFormat(&m_countdown));
        CtlTextSetCodedText(line, text.Ptr());
    }
    // Stacks the box and, below it, the line, and returns the height used. Rectangles are placed
    // by their lower edge with y growing upwards, hence the subtraction from height. With height
    // 100, a box of 20, a line height of 16 and a line of 30, the box goes to y 80, the line to
    // 100 - 36 - 30 = 34, and the result is 66.
    float Arrange(float width, float height, bool place) {
        float top = 0;
        const FrameId box = Child(frameId, OB_AUTO_CHILD_BOX), line = Child(frameId, OB_AUTO_CHILD_LINE);
        if (box) {
            const float h = FrameMeasure(box, Vec2{width, 0}).y;
            if (place)
                FrameSetRect(box, Vec2{0, height - h}, Vec2{width, h});
            top += h;
        }
        if (line) {
            top += FrameGetLineHeight(frameId);
            const float h = FrameMeasure(line, Vec2{width, 0}).y;
            if (place)
                FrameSetRect(line, Vec2{0, height - top - h}, Vec2{width, h});
            top += h;
        }
        return top;
    }

    UiCountdown m_countdown = {0};
};

// ---- the dialog ------------------------------------------------------------------------

class GameSelect : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId header = FrameCreate(id, STYLE_TEXT, OB_SELECT_CHILD_HEADER, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(header, TextEncode(TEXT_HEADER));
        // Makes the view's page a plain text control, which CtlViewGetPage returns below to
        // receive the message for an empty list.
        const CtlViewPageRecord page = {0, CtlTextProc, 0};
        if (const FrameId view = FrameCreate(id, STYLE_VIEW, OB_SELECT_CHILD_EMPTY, UiCtlViewProc, (uintptr_t)&page, nullptr)) {
            FrameAddClass(view, UiCtlPanelProc, 0);
            if (const FrameId text = CtlViewGetPage(view))
                CtlTextSetCodedText(text, TextEncode(TEXT_EMPTY));
        }
        FrameCreate(id, STYLE_AUTO, OB_SELECT_CHILD_AUTO, ObAutoCountdownProc, 0, nullptr);
        if (const FrameId list = FrameCreate(id, 0, OB_SELECT_CHILD_LIST, ObGameListProc, 0, nullptr))
            FrameShow(list, 0);
        Button(id, OB_SELECT_CHILD_CLOSE, STYLE_BUTTON, TEXT_CLOSE);
        Button(id, OB_SELECT_CHILD_OBSERVE, STYLE_BUTTON, TEXT_OBSERVE);
        // Creating children runs their own handlers, so the dialog is checked again before
        // anything is subscribed or armed on it.
        if (!FrameIsValid(id))
            return;
        UiMsgSubscribe<UI_MSG_OBSERVE_REQUEST_ENDED>(id);
        UiMsgSubscribe<UI_MSG_OBSERVE_LIST_CHANGED>(id);
        m_selectedKey = 0;
        FrameEnable(Child(id, OB_SELECT_CHILD_OBSERVE), 0);
        FrameSetTimer(id, TIMER_LIST, OB_LIST_REQUEST_SECONDS);
        // Comes last because the answer may arrive within this call: the children, the
        // subscriptions and the cleared selection must be in place by then.
        MissionCliRequestObserveList();
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        if (msgId != OB_SELECT_MSG_GET_SELECTED || !reply)
            return 0;
        *answered = true;
        *(uint32_t*)reply = m_selectedKey;
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_OBSERVE_REQUEST_ENDED) {
            // The button comes back only if a match is still selected, since the selection may
            // have been emptied while the request ran.
            m_flags &= ~FLAG_PENDING;
            FrameEnable(Child(frameId, OB_SELECT_CHILD_OBSERVE), m_selectedKey != 0);
        } else if (msgId == UI_MSG_OBSERVE_LIST_CHANGED) {
            Reload();
        }
        return 0;
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_LIST)
            return;
        // Re-armed first: the request may answer at once from the cached
        // list, and what follows that may close the dialog.
        FrameSetTimer(frameId, TIMER_LIST, OB_LIST_REQUEST_SECONDS);
        MissionCliRequestObserveList();
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        switch (n->controlId) {
        // A collapse changes only which keys are excluded. A double-click is forwarded as a click
        // to the Observe button, so that it arrives at Observe() through the button's own
        // notification.
        case OB_SELECT_CHILD_LIST:
            if (n->notifyId == OB_LIST_NOTIFY_COLLAPSE)
                UpdateRotation(true);
            else if (n->notifyId == OB_LIST_NOTIFY_DOUBLE_CLICK)
                FrameSendMsg(Child(frameId, OB_SELECT_CHILD_OBSERVE), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            else if (n->notifyId == OB_LIST_NOTIFY_SELECTION)
                SetSelection((uint32_t)n->notifyData);
            break;
        case OB_SELECT_CHILD_CLOSE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameClose(frameId);
            break;
        case OB_SELECT_CHILD_OBSERVE:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                Observe();
            break;
        case OB_SELECT_CHILD_AUTO:
            if (n->notifyId == OB_AUTO_NOTIFY_RAN_OUT)
                AutoObserve();
            break;
        default: break;
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const FrameId id = frameId;
        const float width = layout->width, line = FrameGetLineHeight(id);
        float top = layout->height;
        // Works downwards from the top edge, with y growing upwards. The gap of one text line is
        // taken even for a missing child. With height 400, a line of 16, a header of 20 and an
        // auto box of 50, the header sits at y 380, the box at 314, and 298 remains as the upper
        // limit of the list.
        for (int32_t code : {OB_SELECT_CHILD_HEADER, OB_SELECT_CHILD_AUTO}) {
            if (const FrameId child = Child(id, code)) {
                const float h = FrameMeasure(child, Vec2{width, 0}).y;
                top -= h;
                FrameSetRect(child, Vec2{0, top}, Vec2{width, h});
            }
            top -= line;
        }
        float right = width, bottom = 0;
        // Buttons are packed from the right edge, Close first and Observe to its left. At width
        // 500 with both at the minimum of 120 they start at x 380 and 260.
        for (int32_t code : {OB_SELECT_CHILD_CLOSE, OB_SELECT_CHILD_OBSERVE}) {
            if (const FrameId button = Child(id, code)) {
                const Vec2 size = FrameMeasureUnbounded(button);
                const float w = fmaxf(size.x, BUTTON_MIN_WIDTH);
                right -= w;
                FrameSetRect(button, Vec2{right, 0}, Vec2{w, size.y});
                bottom = fmaxf(bottom, size.y);
            }
        }
        // The list and the empty-list view share one rectangle because Reload shows one and hides
        // the other. The height is held at zero when the dialog is too low for its other children.
        for (int32_t code : {OB_SELECT_CHILD_LIST, OB_SELECT_CHILD_EMPTY})
            if (const FrameId child = Child(id, code))
                FrameSetRect(child, Vec2{0, bottom}, Vec2{width, fmaxf(top - bottom, 0)});
    }

private:
    FrameId List() const { return Child(frameId, OB_SELECT_CHILD_LIST); }
    // The message carries the address of a local array, so the list has to fill it before
    // FrameSendMsg returns. Without a list the result is empty.
    TArray<uint32_t> Keys(uint32_t which) const {
        TArray<uint32_t> keys;
        const ObKeyCollect collect = {which, &keys};
        if (const FrameId list = List())
            FrameSendMsg(list, OB_LIST_MSG_COLLECT, &collect, nullptr);
        return keys;
    }
    // A game that left the table leaves the list; a new one joins; the rest
    // keep their entries (and the selection).
    void Reload() {
        const FrameId list = List();
        if (!list)
            return;
        // A snapshot taken before any change, sorted for the searches below. It may still hold
        // removed keys later on, which does no harm: those are not among the games to add.
        TArray<uint32_t> shown = Keys(OB_KEYS_ALL);
        std::sort(shown.begin(), shown.end());
        const uint32_t count = MissionCliObserveGetCount();
        TArray<const MissionObserveMatch*> games;
        for (uint32_t i = 0; i < count; ++i)
            if (const MissionObserveMatch* game = MissionCliObserveGetByIndex(i))
                games.Add(game);
        std::sort(games.begin(), games.end(),
                  [](const MissionObserveMatch* a, const MissionObserveMatch* b) { return a->gameKey < b->gameKey; });
        for (unsigned i = 0; i < shown.Count(); ++i) {
            // Sorting puts equal keys side by side, so a key collected twice is removed only once.
            if (i && shown[i] == shown[i - 1])
                continue;
            const bool kept = std::binary_search(games.begin(), games.end(), shown[i],
                                                 [](const auto& a, const auto& b) { return KeyOf(a) < KeyOf(b); });
            if (!kept)
                FrameSendMsg(list, OB_LIST_MSG_REMOVE, &shown[i], nullptr);
        }
        // Removing entries can send notifications back into this dialog, so it is checked again
        // before the adding starts.
        if (!FrameIsValid(frameId))
            return;
        for (const MissionObserveMatch* game : games)
            if (!std::binary_search(shown.begin(), shown.end(), game->gameKey))
                FrameSendMsg(list, OB_LIST_MSG_ADD, game, nullptr);
        UpdateRotation(false);
        // Runs after the adding, so that a new match can be selected when the previous one has
        // gone. The key starts at 0, which leaves Observe disabled if the list does not reply.
        if (!m_selectedKey) {
            uint32_t key = 0;
            FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &key);
            m_selectedKey = key;
            FrameEnable(Child(frameId, OB_SELECT_CHILD_OBSERVE), key && !(m_flags & FLAG_PENDING));
        }
        FrameShow(list, games.Count() ? 1 : 0);
        if (const FrameId empty = Child(frameId, OB_SELECT_CHILD_EMPTY))
            FrameShow(empty, games.Count() ? 0 : 1);
    }
    // Two overloads let one comparison take a key or a match on either side. std::binary_search
    // needs both orders: it first compares element with value, and finally value with element.
    static uint32_t KeyOf(uint32_t key) { return key; }
    static uint32_t KeyOf(const MissionObserveMatch* game) { return game->gameKey; }

    // Collapsed keys become the excluded ones and expanded keys the eligible ones. A mere collapse
    // stops after the first step, so pending and history keep their keys and order. A list change
    // also runs the second step, which drops collapsed keys from both arrays; once expanded again,
    // they return as pending at the next list change.
    void UpdateRotation(bool excludedOnly) {
        const TArray<uint32_t> collapsed = Keys(OB_KEYS_COLLAPSED);
        ObAutoObserveSetExcluded(collapsed.Ptr(), collapsed.Count());
        if (excludedOnly)
            return;
        const TArray<uint32_t> expanded = Keys(OB_KEYS_EXPANDED);
        ObAutoObserveUpdate(expanded.Ptr(), expanded.Count());
    }
    void SetSelection(uint32_t key) {
        if (key == m_selectedKey)
            return;
        m_selectedKey = key;
        FrameEnable(Child(frameId, OB_SELECT_CHILD_OBSERVE), key && !(m_flags & FLAG_PENDING));
    }
    void Observe() {
        if (!m_selectedKey)
            return;
        // Set before the request goes out, so that an end reported during the call clears the flag
        // rather than being overwritten by it.
        m_flags |= FLAG_PENDING;
        FrameEnable(Child(frameId, OB_SELECT_CHILD_OBSERVE), 0);
        MissionCliObserveGame(m_selectedKey);
    }
    // The countdown ran out: the rotation's next game, or another countdown.
    void AutoObserve() {
        // The pick already advances the rotation, even if the key turns out to be no longer
        // published; in that case the next countdown moves on to another key.
        const uint32_t key = ObAutoObservePickNext();
        if (key && MissionCliObserveFind(key)) {
            SetSelection(key);
            Observe();
            return;
        }
        FrameSendMsg(Child(frameId, OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, nullptr, nullptr);
    }

    uint32_t m_flags = 0;
    uint32_t m_selectedKey = 0;
};

// ---- the observer panel ---------------------------------------------------------------

class ObserveAuto : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameAddClass(id, UiCtlPanelProc, 4);
        FrameAddClass(id, UiCtlHoverFadeProc, 0);
        const FrameId camera = Button(id, OB_PANEL_CHILD_CAMERA, STYLE_CHECK, TEXT_CAMERA);
        const FrameId hide = FrameCreate(id, STYLE_HIDE_UI, OB_PANEL_CHILD_HIDE_UI, UiCtlHideUiProc, 0, nullptr);
        // The camera box needs both the camera mode and the stored preference to start checked;
        // the other box follows its preference alone.
        if (GmCamGetMode(OB_CAMERA_MODE) && PrefGetFlag(PREF_FLAG_OBSERVE_CAMERA))
            Check(camera, true);
        if (PrefGetFlag(PREF_FLAG_OBSERVE_HIDE_UI))
            Check(hide, true);
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Lets through only the two check notifications, so that below anything other than checked
        // means unchecked.
        if (!n || (n->notifyId != CTL_BTN_NOTIFY_CHECKED && n->notifyId != CTL_BTN_NOTIFY_UNCHECKED))
            return;
        const uint32_t on = n->notifyId == CTL_BTN_NOTIFY_CHECKED ? 1 : 0;
        if (n->controlId == OB_PANEL_CHILD_CAMERA) {
            CharCliRequest30(on);
            GmCamSetMode(OB_CAMERA_MODE, on);
            PrefSetFlag(PREF_FLAG_OBSERVE_CAMERA, on);
        } else if (n->controlId == OB_PANEL_CHILD_HIDE_UI) {
            // Only the preference is stored here; the box itself is run by UiCtlHideUiProc.
            PrefSetFlag(PREF_FLAG_OBSERVE_HIDE_UI, on);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->height, true);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            Answer(1);
            *measure->result = Vec2{OB_PANEL_WIDTH, Arrange(0, false)};
        }
    }

private:
    float Arrange(float height, bool place) {
        float top = 0;
        for (int32_t code : {OB_PANEL_CHILD_CAMERA, OB_PANEL_CHILD_HIDE_UI}) {
            const FrameId child = Child(frameId, code);
            if (!child)
                continue;
            const Vec2 size = FrameMeasureUnbounded(child);
            // Added before placing, because a rectangle is set by its lower edge: at height 60,
            // two boxes of 24 go to y 36 and 12.
            top += size.y;
            if (place)
                FrameSetRect(child, Vec2{0, height - top}, size);
        }
        return top;
    }
};

}  // namespace obgameselect

using namespace obgameselect;

// A second call without ObContextDestroy in between trips the check and returns the existing
// context.
ObContext* ObContextCreate() {
    if (!ALWAYS_TEXT(!s_context, "!s_context"))
        return s_context;
    s_context = &s_record;
    return s_context;
}
// Leaves the rotation as it is; only the context pointer is cleared.
void ObContextDestroy() { s_context = nullptr; }
void ObContextReset() { ALWAYS_TEXT(s_context, "s_context"); }

// Brings the rotation in line with the eligible keys, which may come in any order. With pending
// {3, 5}, history {7} and eligible {5, 7, 9}, key 3 goes, 7 stays in history as already picked,
// and 9 joins, leaving pending with 5 and 9 in random order.
void ObAutoObserveUpdate(const uint32_t* eligible, unsigned count) {
    Rotation& r = s_rotation;
    TArray<uint32_t> sorted;
    for (unsigned i = 0; i < count; ++i)
        sorted.Add(eligible[i]);
    std::sort(sorted.begin(), sorted.end());
    auto isEligible = [&](uint32_t key) { return std::binary_search(sorted.begin(), sorted.end(), key); };
    // Downwards, as RemoveSwapLast moves the last key into the gap.
    for (unsigned i = r.pending.Count(); i-- > 0;)
        if (!isEligible(r.pending[i]))
            RemoveSwapLast(&r.pending, i);
    // The cursor drops by the keys removed from before where it stood.
    TArray<uint32_t> kept;
    // The index i counts positions in the old history, so it is compared with the cursor as it
    // was, not with the one being lowered. With history {4, 7, 9} and cursor 2, losing 4 gives {7,
    // 9} and cursor 1, still at 9. Losing 9 instead leaves cursor 2 at the end of {4, 7}, and the
    // next pick steps down to 7.
    const uint32_t cursor = r.cursor;
    for (unsigned i = 0; i < r.history.Count(); ++i) {
        if (isEligible(r.history[i]))
            kept.Add(r.history[i]);
        else if (i < cursor)
            --r.cursor;
    }
    r.history = kept;
    if (r.cursor > r.history.Count())
        r.cursor = r.history.Count();
    // Since pending is searched again for each key, a key given twice is added once.
    for (unsigned i = 0; i < count; ++i)
        if (!Contains(r.pending, eligible[i]) && !Contains(r.history, eligible[i]))
            r.pending.Add(eligible[i]);
    // Mixes the new keys with the waiting ones, so that they need not wait until the older keys
    // are used up.
    Shuffle(&r.pending);
}

// Replaces the whole set. Excluded keys stay in pending and history and are merely passed over, so
// they can be picked again as soon as they are no longer excluded.
void ObAutoObserveSetExcluded(const uint32_t* keys, unsigned count) {
    s_rotation.excluded.SetCount(0);
    for (unsigned i = 0; i < count; ++i)
        s_rotation.excluded.Add(keys[i]);
    std::sort(s_rotation.excluded.begin(), s_rotation.excluded.end());
}

// Returns the next key to observe, or 0 if there is none. Keys not yet picked come first: with
// pending {4, 7, 9} and 4 excluded, 7 moves to history and pending becomes {4, 9}. After that
// history is replayed, passing over the current key and excluded ones.
uint32_t ObAutoObservePickNext() {
    Rotation& r = s_rotation;
    for (unsigned i = 0; i < r.pending.Count(); ++i) {
        const uint32_t key = r.pending[i];
        if (IsExcluded(key))
            continue;
        RemoveSwapLast(&r.pending, i);
        r.history.Add(key);
        r.current = key;
        return key;
    }
    const uint32_t n = r.history.Count();
    if (!n)
        return 0;
    // One reshuffle per call is allowed, unless the cursor is already at or past the last key: the
    // walk down then meets the other keys anyway. With history {1, 2, 3}, cursor 0 and current 3,
    // the cursor jumps to 2 and the array is shuffled, say to {2, 3, 1}, which gives 1; the next
    // call steps down to 3.
    bool reshuffle = n > 1 && r.cursor < n - 1;
    // At the history's start without a reshuffle left, its first key is
    // still a candidate: a lone key there may differ from the current one
    // (which has left the list).
    for (;;) {
        if (r.cursor > 0) {
            --r.cursor;
        } else if (reshuffle) {
            reshuffle = false;
            r.cursor = n - 1;
            Shuffle(&r.history);
        }
        const uint32_t candidate = r.history[r.cursor];
        if (candidate != r.current && !IsExcluded(candidate)) {
            r.current = candidate;
            return candidate;
        }
        // Ends the search: after the single reshuffle the cursor only falls, so it reaches 0 if no
        // candidate fits.
        if (!reshuffle && r.cursor == 0)
            return 0;
    }
}

// Hands out pointers into the live arrays, not copies, so they should be read before the next
// update, pick or reset.
ObAutoObserveState ObAutoObserveGetState() {
    const Rotation& r = s_rotation;
    return {r.pending.Ptr(), r.pending.Count(), r.history.Ptr(), r.history.Count(), r.cursor, r.current};
}

void ObAutoObserveResetForTest() {
    s_rotation.pending.SetCount(0);
    s_rotation.excluded.SetCount(0);
    s_rotation.history.SetCount(0);
    s_rotation.current = s_rotation.cursor = 0;
}

int32_t ObGameSelectProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GameSelect>(hdr, payload, reply);
}
int32_t ObAutoCountdownProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AutoCountdown>(hdr, payload, reply);
}
int32_t ObObserveAutoProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ObserveAuto>(hdr, payload, reply);
}
