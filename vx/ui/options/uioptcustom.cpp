/*
 * Lets the player move and show or hide interface windows from a page of the options. The page
 * broadcasts a question for the movable windows, puts an overlay for each into their parent frame,
 * and hands the same answer to a list of check boxes inside a view. Page and list do not call each
 * other: both write window preferences and listen to PREF_MSG_WINDOW, so a change from either side
 * comes back as a message that refreshes buttons and boxes. Undo works from the states recorded
 * when the page was created, and the page's end is broadcast.
 */
#include "vx/ui/options/uioptcustom.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictlplace.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

#include <vector>

namespace {

enum : TextId {
    TEXT_LITERAL = 8,  // shows its literal parameter as it is
    TEXT_HINT = 758,
    TEXT_HINT2 = 760,
    TEXT_HEADER = 38704,
    TEXT_DEFAULTS = 41930,
    TEXT_UNDO = 41982,
};

constexpr uint32_t BUTTON_STYLE = 0x20100;
constexpr uint32_t CHECK_STYLE = 0x8300;
constexpr uint32_t VIEW_STYLE = 0x20000;
// Overlays wait hidden for the customisation mode the options window turns on.
constexpr uint32_t OVERLAY_STYLE = FRAME_STYLE_HIDDEN;
constexpr int32_t  HEADER_TEXT_STYLE = 8;
constexpr float    COLUMN_WIDTH = 210, BUTTON_WIDTH = 140;

// The game view's answer, with its count held to the record's room.
UiMsgCustomizeWindows AskWindows() {
    // Zeroed first, so if nobody answers the count is 0 and the page simply has no windows.
    UiMsgCustomizeWindows windows = {};
    UiMsgBroadcast<UI_MSG_CUSTOMIZE_WINDOWS>((const UiMsgNone*)nullptr, &windows);
    // Later loops index the fixed array by this count, so a larger one would read past its end.
    if (windows.count > UI_CUSTOMIZE_WINDOWS_MAX) {
        LogMsg(LOG_FAILURE, "Options: %u movable windows answered, %u kept", windows.count, UI_CUSTOMIZE_WINDOWS_MAX);
        windows.count = UI_CUSTOMIZE_WINDOWS_MAX;
    }
    return windows;
}

// Owns the record of the movable windows and the two buttons, whose enabled state is derived from
// the preferences.
class CustomPage : public UiCtlBase {
    struct Window {
        int32_t    code;
        uint32_t   pref;
        PrefWindow opening;  // as it was when the page opened
    };
    // A member and not a local, because the window list gets its address as creation parameter.
    UiMsgCustomizeWindows m_reply = {};
    // Holds only the windows whose preference number is valid, so it can be shorter than m_reply.
    std::vector<Window>   m_windows;

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        m_reply = AskWindows();
        const struct {
            int32_t   code;
            FrameProc proc;
            uint32_t  style;
            TextId    text;
        } children[] = {
            {UI_OPT_CUSTOM_CHILD_DEFAULTS, UiCtlBtnProc, BUTTON_STYLE, TEXT_DEFAULTS},
            {UI_OPT_CUSTOM_CHILD_UNDO, UiCtlBtnProc, BUTTON_STYLE, TEXT_UNDO},
            {UI_OPT_CUSTOM_CHILD_HINT, CtlTextProc, 0, TEXT_HINT},
            {UI_OPT_CUSTOM_CHILD_HINT2, CtlTextProc, 0, TEXT_HINT2},
            {UI_OPT_CUSTOM_CHILD_HEADER, CtlTextProc, 0, TEXT_HEADER},
        };
        for (const auto& c : children)
            FrameCreate(id, c.style, c.code, c.proc, (uintptr_t)TextEncode(c.text), nullptr);
        if (const FrameId header = FrameGetChild(id, UI_OPT_CUSTOM_CHILD_HEADER))
            FrameSetTextStyle(header, HEADER_TEXT_STYLE);
        // Nothing can have moved yet, as the opening states are only recorded below.
        Enable(UI_OPT_CUSTOM_CHILD_UNDO, false);
        const CtlViewPageRecord page = {0, UiOptCustomListProc, (uintptr_t)&m_reply};
        if (const FrameId view =
                FrameCreate(id, VIEW_STYLE, UI_OPT_CUSTOM_CHILD_WINDOWS, UiCtlViewProc, (uintptr_t)&page, nullptr))
            FrameAddClass(view, UiCtlPanelProc, 0);

        for (uint32_t i = 0; i < m_reply.count; ++i) {
            const UiCustomizeWindow& w = m_reply.windows[i];
            // Such a window gets neither a record nor an overlay, which keeps bad numbers away
            // from the preference calls made for m_windows.
            if (w.pref >= PREF_WINDOWS) {
                LogMsg(LOG_FAILURE, "Options: movable window %d names window preference %u", w.childCode, w.pref);
                continue;
            }
            Window record = {w.childCode, w.pref, {}};
            // Recorded before the overlay exists, so undo returns to the state from before any
            // dragging.
            PrefGetWindow(w.pref, &record.opening);
            m_windows.push_back(record);
            // The overlay belongs to the windows' parent and not to this page, so it does not go
            // away as a child of the page; OnDestroy broadcasts the end instead. Its code uses the
            // index in the reply, so skipped entries leave gaps: with firstFreeCode 50 and entry 1
            // skipped, the codes are 50 and 52.
            const UiCtlPlaceCreate place = {w.childCode, w.pref};
            if (m_reply.parent && FrameIsValid(m_reply.parent))
                FrameCreate(m_reply.parent, OVERLAY_STYLE, m_reply.firstFreeCode + (int32_t)i, UiCtlPlaceProc,
                            (uintptr_t)&place, nullptr);
        }
        // Has to wait for the loop, since AllDefault looks at m_windows. With no windows it is
        // true and the button is off.
        Enable(UI_OPT_CUSTOM_CHILD_DEFAULTS, !AllDefault());
        FrameMsgSubscribe(id, PREF_MSG_WINDOW);
    }

    void OnDestroy() override {
        UiMsgBroadcast<UI_MSG_CUSTOMIZE_END>();
        m_windows.clear();
    }

    bool AllDefault() const {
        for (const Window& w : m_windows)
            if (!PrefGetWindowDefault(w.pref))
                return false;
        return true;
    }
    // Compares with the opening state and not with a history, so a window moved away and back
    // again counts as unmoved.
    bool AnyMoved() const {
        for (const Window& w : m_windows) {
            PrefWindow now = {};
            PrefGetWindow(w.pref, &now);
            if (!PrefWindowEqual(now, w.opening))
                return true;
        }
        return false;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        if (!n || n->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (n->controlId == UI_OPT_CUSTOM_CHILD_DEFAULTS) {
            // Testing before the decrement lets the unsigned index run down to 0 without wrapping:
            // a size of 3 visits 2, 1, 0, and an empty list visits nothing.
            for (size_t i = m_windows.size(); i-- > 0;)
                PrefResetWindow(m_windows[i].pref);
            // Only the clicked button is switched off here. Undo is left to the change messages,
            // which enable it if the reset moved a window from its opening state.
            Enable(UI_OPT_CUSTOM_CHILD_DEFAULTS, false);
        } else if (n->controlId == UI_OPT_CUSTOM_CHILD_UNDO) {
            // Writes every window back, moved or not; the change messages then decide whether the
            // defaults button is of use again.
            for (const Window& w : m_windows)
                PrefSetWindow(w.pref, w.opening);
            Enable(UI_OPT_CUSTOM_CHILD_UNDO, false);
        }
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (msgId != PREF_MSG_WINDOW || !payload)
            return 0;
        const uint32_t pref = ((const PrefMsgWindow*)payload)->pref;
        // Preferences of windows not on this page are ignored. One match is enough, because both
        // button states are worked out from the whole list.
        for (const Window& w : m_windows)
            if (w.pref == pref) {
                Enable(UI_OPT_CUSTOM_CHILD_DEFAULTS, !AllDefault());
                Enable(UI_OPT_CUSTOM_CHILD_UNDO, AnyMoved());
                break;
            }
        return 0;
    }

    // The header across the top; on the right a column with the hints and
    // the two buttons side by side; the window list fills the rest.
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const FrameId id = frameId;
        const float line = FrameGetLineHeight(id);
        FrameRectF m = {0, 0, l->width, l->height};
        // Placing with these flags spans the width and takes the used height off the top of the
        // rectangle, so successive calls stack downwards.
        const uint32_t stack = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_H | FRAME_MARGINS_CONSUME_V;
        if (const FrameId header = FrameGetChild(id, UI_OPT_CUSTOM_CHILD_HEADER))
            FrameMarginsPlace(header, stack, &m, nullptr);
        FrameMarginsInset(line / 2, FRAME_MARGINS_TOP, &m);
        // The column keeps its width at the right edge: a page 600 wide starts it at 390. A page
        // narrower than the column starts it at the left edge, which leaves the list no width.
        const float columnLeft = l->width - COLUMN_WIDTH > m.x0 ? l->width - COLUMN_WIDTH : m.x0;
        FrameRectF column = {columnLeft, m.y0, m.x1, m.y1};
        m.x1 = columnLeft;
        for (int32_t code : {UI_OPT_CUSTOM_CHILD_HINT, UI_OPT_CUSTOM_CHILD_HINT2}) {
            if (const FrameId text = FrameGetChild(id, code))
                FrameMarginsPlace(text, stack, &column, nullptr);
            // The gap is taken even if the hint is missing, so the buttons keep a distance from
            // the top.
            FrameMarginsInset(line, FRAME_MARGINS_TOP, &column);
        }
        for (int32_t code : {UI_OPT_CUSTOM_CHILD_DEFAULTS, UI_OPT_CUSTOM_CHILD_UNDO})
            if (const FrameId button = FrameGetChild(id, code)) {
                FrameMarginsParams params = {};
                params.inputMask = FrameMarginsParams::INPUT_WIDTH;
                params.width = BUTTON_WIDTH;
                // Only width is consumed, so the second button starts where the first ends, at the
                // same height.
                FrameMarginsPlace(button, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_H, &column,
                                  &params);
            }
        // Comes last because it fills whatever the header and the column have left of m.
        if (const FrameId view = FrameGetChild(id, UI_OPT_CUSTOM_CHILD_WINDOWS))
            FrameMarginsPlace(view, FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V, &m, nullptr);
        Answer(0);
    }

    void Enable(int32_t code, bool enable) {
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameEnable(child, enable ? 1 : 0);
    }
};

// The windows' visibility check boxes, one above the other.
class WindowList : public UiCtlBase {
    struct Box {
        int32_t  code;
        uint32_t pref;
    };
    // Filled only in OnCreate, and only with boxes that were really created; layout, measuring and
    // both message handlers work from it.
    std::vector<Box> m_boxes;

    void OnCreate(const FrameMsgCreate* create) override {
        const UiMsgCustomizeWindows* windows =
            create ? (const UiMsgCustomizeWindows*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(windows, "data.createParam"))
            return;
        const FrameId id = frameId;
        // Held to the array's size here as well, as the record arrives through a plain creation
        // parameter.
        const uint32_t count = windows->count < UI_CUSTOMIZE_WINDOWS_MAX ? windows->count : UI_CUSTOMIZE_WINDOWS_MAX;
        for (uint32_t i = 0; i < count; ++i) {
            const UiCustomizeWindow& w = windows->windows[i];
            // The box takes its label from the live window's title, so a window that does not
            // exist now gets no box.
            const FrameId window = windows->parent ? FrameGetChild(windows->parent, w.childCode) : 0;
            if (!window || (w.flags & UI_CUSTOMIZE_WINDOW_UNLISTED) || w.pref >= PREF_WINDOWS)
                continue;
            // The window's child code also serves as the box's code, so of two entries with the
            // same code the first keeps it.
            if (!ALWAYS_TEXT(!FrameGetChild(id, w.childCode), "!FrameGetChild(frameId, childCode)"))
                continue;
            const FrameId box = FrameCreate(id, CHECK_STYLE, w.childCode, UiCtlBtnProc,
                                            (uintptr_t)TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1,
                                                                        FrameGetTitleText(window), 0),
                                            nullptr);
            if (!box)
                continue;
            // The box is not in m_boxes yet, so a notification caused by this call would find no
            // entry and write no preference.
            CtlBtnSetChecked(box, PrefGetWindowVisible(w.pref));
            m_boxes.push_back({w.childCode, w.pref});
        }
        FrameMsgSubscribe(id, PREF_MSG_WINDOW);
    }

    // The pointer leads into m_boxes and is good only as long as the vector is not changed.
    const Box* Find(int32_t code) const {
        for (const Box& b : m_boxes)
            if (b.code == code)
                return &b;
        return nullptr;
    }

    void OnNotify(const FrameMsgNotify* n) override {
        const Box* box = n ? Find(n->controlId) : nullptr;
        // Codes are unique only among the children of one frame, so a matching code from a deeper
        // frame is turned away by its parent.
        if (!box || FrameGetParent(n->frameId) != frameId)
            return;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            PrefSetWindowVisible(box->pref, n->notifyId == CTL_BTN_NOTIFY_CHECKED);
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (msgId != PREF_MSG_WINDOW || !payload)
            return 0;
        const PrefMsgWindow* changed = (const PrefMsgWindow*)payload;
        // Searches by preference and not by code, and goes on after a hit, so boxes that share a
        // preference all follow. A message without window data changes nothing.
        for (const Box& b : m_boxes)
            if (b.pref == changed->pref && changed->window)
                if (const FrameId box = FrameGetChild(frameId, b.code))
                    CtlBtnSetChecked(box, (changed->window->flags & PREF_WINDOW_OPEN) != 0);
        return 0;
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        FrameRectF m = {0, 0, l->width, l->height};
        for (const Box& b : m_boxes)
            if (const FrameId box = FrameGetChild(frameId, b.code))
                FrameMarginsPlace(box, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_V, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // Has to agree with the stacking in OnLayout: the widest box gives the width and the
        // heights add up. Boxes of 80 by 20 and 120 by 20 give 120 by 40.
        Vec2 total = {0, 0};
        for (const Box& b : m_boxes)
            if (const FrameId box = FrameGetChild(frameId, b.code)) {
                const Vec2 size = FrameMeasureUnbounded(box);
                total.x = size.x > total.x ? size.x : total.x;
                total.y += size.y;
            }
        *measure->result = total;
        Answer(0);
    }
};

}  // namespace

int32_t UiOptCustomProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<CustomPage>(hdr, payload, reply);
}

// The creation parameter must point to a UiMsgCustomizeWindows; without one the list stays empty
// and does not subscribe to changes.
int32_t UiOptCustomListProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<WindowList>(hdr, payload, reply);
}
