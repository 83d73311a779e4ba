// The mission progress window, its entries (label, bar and tip) and the
// bars themselves (the tinted progress control at 2048 steps).
#include "vx/ui/game/hud/gmmissionprogress.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <math.h>

namespace {

// Keeps one entry on screen for each progress bar the mission holds and redraws it as the
// mission's values change. Window adds and removes Entry children under the bar's id, and each
// Entry owns a Bar and a Label that know the bar by the same id. No values travel in the messages
// used here: Bar and Entry read them again from the mission client when a change names their id.
// Layout runs the other way, with Window choosing an orientation from its own shape and sending it
// down before it measures. On one map the bar does not jump to a new value but eases towards it on
// timing messages.
constexpr uint32_t ENTRY_STYLE = 0x100;
constexpr uint32_t BAR_STYLE = 0x300;
constexpr uint32_t CONTROL_STYLE = 0x80;
constexpr uint32_t LABEL_STYLE = 0x80300;
constexpr float    FADE_IN_SECONDS = 0.2f;
constexpr float    FADE_OUT_SECONDS = 0.4f;
constexpr float    WIDE_GAP = 3, TALL_GAP = 2;
constexpr float    BAR_THICKNESS = 16, BAR_MIN_LENGTH = 150;
constexpr float    PANEL_CORNER = 32;
constexpr Coord2u  PANEL_DIMS = {128, 128};
// Consuming takes the label's strip out of the margins, which leaves the rest for the bar placed
// after it.
constexpr uint32_t LABEL_PLACE = FRAME_MARGINS_CONSUME_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;
constexpr uint32_t FILL_PLACE = FRAME_MARGINS_FILL_H | FRAME_MARGINS_FILL_V;

// Which halves of the screen the frame's centre lies in (y grows upward).
void Halves(FrameId frameId, const FrameMsgResized* r, bool* lower, bool* left) {
    const Vec2 centre = FrameMapPoint(FrameGetParent(frameId), {r->x + r->width / 2, r->y + r->height / 2}, 0);
    const Vec2 screen = FrameGetScreenSize();
    *lower = centre.y < screen.y / 2;
    *left = centre.x < screen.x / 2;
}

// Turns a fraction into control steps: 0.5 gives 1024, and 1 gives the maximum set in
// Bar::OnCreate. Negative values and NaN fail the comparison and become 0, which keeps the cast to
// unsigned valid; values above 1 are not capped here.
uint32_t Scaled(float value) { return (uint32_t)lroundf((value > 0 ? value : 0) * GM_PROGRESS_SCALE); }

// ---- The bar -----------------------------------------------------------------------

class Bar : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        m_bar = create ? (uint32_t)create->createParam : 0;
        FrameSetMouseFlags(frameId, 0, ~0u);
        if (const FrameId control = FrameCreate(frameId, CONTROL_STYLE, GM_PROGRESS_BAR_CHILD_CONTROL,
                                                UiCtlProgressFrameProc, 0, nullptr)) {
            FrameSetMouseFlags(control, 0, ~0u);
            CtlProgressSetMaximum(control, GM_PROGRESS_SCALE);
        }
        // Must be known before the first Update, which branches on it. On the smooth map that call
        // only sets the target and shows 0, so the bar then rises from empty.
        m_smooth = MissionCliGetMapId() == GM_PROGRESS_SMOOTH_MAP;
        Update();
        UiMsgSubscribe<UI_MSG_PROGRESS_CHANGED>(frameId);
        if (m_smooth)
            FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
    }
    // Steps towards the target the last Update stored, then lets Update draw the result and fetch
    // the target anew. A missing, negative, infinite or NaN time becomes 0, for which the
    // smoothing leaves value and velocity as they are.
    void OnTiming(const void* payload) override {
        float dt = payload ? *(const float*)payload : 0;
        if (!(dt > 0) || !isfinite(dt))
            dt = 0;
        GmMissionProgressSmooth(&m_shown, &m_velocity, m_target, GM_PROGRESS_SMOOTH_SECONDS, dt);
        Update();
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (const FrameId control = FrameGetChild(frameId, GM_PROGRESS_BAR_CHILD_CONTROL); control && layout)
            FrameSetRect(control, {0, 0}, {layout->width, layout->height});
    }
    // The thickness is fixed at 16, and the length follows the offered space but never drops below
    // 150. An offer of 0, as when only the other direction is given, therefore still yields a
    // usable length.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        *m->result = m_orientation == GM_PROGRESS_ORIENT_WIDE ? Vec2{fmaxf(m->width, BAR_MIN_LENGTH), BAR_THICKNESS}
                                                              : Vec2{BAR_THICKNESS, fmaxf(m->height, BAR_MIN_LENGTH)};
    }
    // The payload is the orientation itself, not a pointer to it. Window::OnLayout sends it on
    // every pass, so an unchanged value must return early, or each layout would invalidate the
    // size again.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_PROGRESS_MSG_ORIENT)
            return 0;
        *answered = true;
        const uint32_t orientation = (uint32_t)(uintptr_t)payload;
        if (!ALWAYS_TEXT(orientation < GM_PROGRESS_ORIENTATIONS, "orientation < MISSION_PROGRESS_ORIENTATIONS") ||
            orientation == m_orientation)
            return 0;
        m_orientation = orientation;
        FrameInvalidateSize(frameId);
        return 0;
    }
    // The subscription covers changes to all bars, so the id picks out this one's.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgProgressBar* m = UiMsgPayload<UI_MSG_PROGRESS_CHANGED>(msgId, payload); m && m->barId == m_bar)
            Update();
        return 0;
    }

private:
    // A bar fading out after its removal is no longer the mission's: it
    // keeps what it showed.
    void Update() {
        const FrameId control = FrameGetChild(frameId, GM_PROGRESS_BAR_CHILD_CONTROL);
        MissionProgress p;
        if (!control || !MissionCliProgressGet(m_bar, &p))
            return;
        // Here the new value becomes only the target, and the control shows the eased one. No
        // speed is set, since the timing messages already move the value.
        if (m_smooth) {
            m_target = p.value;
            CtlProgressSetCurrent(control, Scaled(m_shown));
        } else {
            CtlProgressSetCurrent(control, Scaled(p.value));
            // The rate is scaled by the same factor as the value, so both reach the control in
            // steps.
            CtlProgressSetSpeed(control, p.rate * GM_PROGRESS_SCALE);
        }
        // The kind travels in the payload pointer itself, whereas the two colours below are passed
        // by address.
        FrameSendMsg(control, UI_CTL_PROGRESS_TINT_MSG_ARROWS, (const void*)(intptr_t)p.kind, nullptr);
        FrameSendMsg(control, UI_CTL_PROGRESS_TINT_MSG_FILL_COLOR, &p.a, nullptr);
        FrameSendMsg(control, UI_CTL_PROGRESS_TINT_MSG_BORDER_COLOR, &p.b, nullptr);
    }

    uint32_t m_bar = 0;
    uint32_t m_orientation = GM_PROGRESS_ORIENT_WIDE;
    bool     m_smooth = false;
    // All three are in the mission's own value units, before scaling to steps. The velocity must
    // last between timing messages, as the smoothing starts each step from it.
    float    m_shown = 0, m_target = 0, m_velocity = 0;
};

// ---- The label ---------------------------------------------------------------------

class Label : public UiCtlBase {
public:
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {5, 2, 5, 5}); }
};
int32_t LabelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Label, CtlTextProc>(hdr, payload, reply);
}

// ---- The entry ---------------------------------------------------------------------

class Entry : public UiCtlBase {
public:
    // The children come first because SetTexts looks the label up. TipPlace is needed here as well
    // as in OnMoved: an entry in the upper right half matches the initial flags, so OnMoved would
    // return early and leave the placement unset.
    void OnCreate(const FrameMsgCreate* create) override {
        m_bar = create ? (uint32_t)create->createParam : 0;
        FrameCreate(frameId, BAR_STYLE, GM_PROGRESS_ENTRY_CHILD_BAR, GmMissionProgressBarProc, m_bar, nullptr);
        FrameCreate(frameId, LABEL_STYLE, GM_PROGRESS_ENTRY_CHILD_LABEL, LabelProc, 0, nullptr);
        TipPlace();
        SetTexts();
        UiMsgSubscribe<UI_MSG_PROGRESS_CHANGED>(frameId);
    }
    // The panel art belongs to one layer only, so other paint passes are ignored. Corners of 32 in
    // a 128 texture leave a middle of 64 to stretch.
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (paint && (paint->layerFlags & 2))
            UiArtAddNineGrid(frameId, paint->frame, {PANEL_CORNER, PANEL_CORNER, PANEL_CORNER, PANEL_CORNER},
                             UI_PANEL_ART, PANEL_DIMS, UI_ART_TEX_OP, 1, nullptr);
    }
    void OnMoved(const FrameMsgResized* r) override {
        bool lower = false, left = false;
        if (!r)
            return;
        Halves(frameId, r, &lower, &left);
        if (lower == m_lower && left == m_left)
            return;
        m_lower = lower;
        m_left = left;
        TipPlace();
        FrameInvalidateLayout(frameId);
    }
    // The label must go first: its placement shrinks the shared margins and the bar fills what is
    // left. In the tall orientation the hidden label is passed over and the bar gets the whole
    // entry.
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        FrameRectF margins = {0, 0, layout->width, layout->height};
        FrameMarginsParams params = {};
        const FrameId label = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_LABEL);
        if (m_orientation == GM_PROGRESS_ORIENT_WIDE && label)
            FrameMarginsPlace(label, LABEL_PLACE, &margins, &params);
        if (const FrameId bar = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_BAR)) {
            params = {};
            FrameMarginsPlace(bar, FILL_PLACE, &margins, &params);
        }
    }
    // Tall, the entry is exactly as big as its bar. Wide, it takes the offered width and stacks
    // the heights, so a bar of 16 under a label of 20 gives 36. A missing child counts as 0.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const FrameId bar = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_BAR);
        const FrameId label = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_LABEL);
        if (m_orientation == GM_PROGRESS_ORIENT_TALL) {
            *m->result = bar ? FrameMeasure(bar, {0, m->height}) : Vec2{0, 0};
            return;
        }
        const float barHeight = bar ? FrameMeasure(bar, {m->width, 0}).y : 0;
        const float labelHeight = label ? FrameMeasure(label, {m->width, 0}).y : 0;
        *m->result = {m->width, barHeight + labelHeight};
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_PROGRESS_MSG_ORIENT)
            return 0;
        *answered = true;
        const uint32_t orientation = (uint32_t)(uintptr_t)payload;
        if (!ALWAYS_TEXT(orientation < GM_PROGRESS_ORIENTATIONS, "orientation < MISSION_PROGRESS_ORIENTATIONS") ||
            orientation == m_orientation)
            return 0;
        m_orientation = orientation;
        // The bar has to learn the orientation before the entry is measured again, because
        // OnMeasure relies on the bar's own answer.
        if (const FrameId bar = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_BAR))
            FrameSendMsg(bar, GM_PROGRESS_MSG_ORIENT, payload, nullptr);
        if (const FrameId label = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_LABEL))
            FrameShow(label, orientation == GM_PROGRESS_ORIENT_WIDE);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgProgressBar* m = UiMsgPayload<UI_MSG_PROGRESS_CHANGED>(msgId, payload); m && m->barId == m_bar)
            SetTexts();
        return 0;
    }

private:
    // The tip opens away from the nearer side edge, tops aligned.
    void TipPlace() {
        const uint32_t right = FRAME_TIP_TOP | FRAME_TIP_RIGHT, left = FRAME_TIP_TOP | FRAME_TIP_LEFT;
        FrameSetTipPlacement(frameId, m_left ? right : left, m_left ? left : right, {0, 0});
    }
    // The label's text is the bar's first text; the second, when the server
    // gave one, is the tip (copied whole by the tip).
    void SetTexts() {
        // When the mission no longer holds the bar, label and tip keep their last texts, as the
        // bar keeps its last value during the fade-out.
        MissionProgress p;
        if (!MissionCliProgressGet(m_bar, &p))
            return;
        if (const FrameId label = FrameGetChild(frameId, GM_PROGRESS_ENTRY_CHILD_LABEL))
            CtlTextSetCodedText(label, p.codedText1 ? p.codedText1 : L"");
        // The tip is cleared when there is no second text; otherwise one set by an earlier change
        // would remain.
        if (p.codedText2)
            UiTipSetText(frameId, 0, p.codedText2);
        else
            FrameClearTip(frameId);
    }

    uint32_t m_bar = 0;
    uint32_t m_orientation = GM_PROGRESS_ORIENT_WIDE;
    // Both false stands for the upper right half, the state assumed until the first move says
    // otherwise.
    bool     m_lower = false, m_left = false;
};

// ---- The window --------------------------------------------------------------------

class Window : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        UiMsgSubscribe<UI_MSG_PROGRESS_ADDED>(frameId);
        UiMsgSubscribe<UI_MSG_PROGRESS_REMOVED>(frameId);
        // The bars the mission already holds (a view made mid-mission).
        for (uint32_t bar = 0; bar < MISSION_PROGRESS_BARS; ++bar)
            if (MissionCliProgressGet(bar, nullptr))
                Add(bar);
    }
    // The two flags decide from which edge OnLayout stacks, so a new layout is needed only when
    // the centre crosses a middle line of the screen.
    void OnMoved(const FrameMsgResized* r) override {
        bool lower = false, left = false;
        if (!r)
            return;
        Halves(frameId, r, &lower, &left);
        if (lower == m_lower && left == m_left)
            return;
        m_lower = lower;
        m_left = left;
        FrameInvalidateLayout(frameId);
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (m && m->result)
            *m->result = {m->width, m->height};
    }
    // A removed bar's entry stays a child until its fade ends, so EntryOf still finds it in that
    // time. A removal for an id without an entry does nothing.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgProgressBar* m = UiMsgPayload<UI_MSG_PROGRESS_ADDED>(msgId, payload)) {
            Add(m->barId);
        } else if (const UiMsgProgressBar* m = UiMsgPayload<UI_MSG_PROGRESS_REMOVED>(msgId, payload)) {
            if (const FrameId entry = EntryOf(m->barId))
                FrameFadeOpacity(entry, 1, 0, FADE_OUT_SECONDS, FRAME_FADE_DESTROY);
        }
        return 0;
    }

private:
    // Ids beyond the mission's range give 0 instead of being cast to a child code.
    FrameId EntryOf(uint32_t bar) const { return bar < MISSION_PROGRESS_BARS ? FrameGetChild(frameId, (int32_t)bar) : 0; }
    // A bar added again while its entry fades out keeps the entry and fades
    // it back in from where it is.
    void Add(uint32_t bar) {
        if (bar >= MISSION_PROGRESS_BARS)
            return;
        FrameId entry = EntryOf(bar);
        if (!entry) {
            entry = FrameCreate(frameId, ENTRY_STYLE, (int32_t)bar, GmMissionProgressEntryProc, bar, nullptr);
            if (!entry)
                return;
            // A new entry starts invisible so that it can't flash at full opacity before the fade
            // takes hold.
            FrameSetOpacity(entry, 0);
            FrameInvalidateLayout(frameId);
        }
        FrameFadeOpacity(entry, 0, 1, FADE_IN_SECONDS, 0);
    }

    bool m_lower = false, m_left = false;
};

// Stacks the entries away from the nearer screen edge: upward from 0 in the lower half, downward
// from the top in the upper half, and sideways in the same way when tall. A square window counts
// as tall.
void Window::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width, h = layout->height;
    const bool wide = w > h;
    const uint32_t orientation = wide ? GM_PROGRESS_ORIENT_WIDE : GM_PROGRESS_ORIENT_TALL;
    float next = wide ? (m_lower ? 0 : h) : (m_left ? 0 : w);
    for (FrameId entry = FrameGetRelation(frameId, FRAME_RELATION_CHILD_FIRST, 0); entry;
         entry = FrameGetRelation(frameId, FRAME_RELATION_CHILD_NEXT, entry)) {
        // Must precede the measuring below, since entry and bar size themselves by the orientation
        // they hold.
        FrameSendMsg(entry, GM_PROGRESS_MSG_ORIENT, (const void*)(uintptr_t)orientation, nullptr);
        if (wide) {
            const Vec2 size = FrameMeasure(entry, {w, 0});
            const float x = m_left ? 0 : w - size.x;
            if (m_lower) {
                FrameSetRect(entry, {x, next}, size);
                next += size.y + WIDE_GAP;
            } else {
                // next is the upper edge still free. In a window 200 high, an entry of 36 goes to
                // 164 and the next one hangs from 161.
                FrameSetRect(entry, {x, next - size.y}, size);
                next -= size.y + WIDE_GAP;
            }
        } else {
            const Vec2 size = FrameMeasure(entry, {0, h});
            const float y = m_lower ? 0 : h - size.y;
            if (m_left) {
                FrameSetRect(entry, {next, y}, size);
                next += size.x + TALL_GAP;
            } else {
                // Here next is the right edge still free: at a width of 100, an entry 16 wide goes
                // to 84 and the next one ends at 82.
                FrameSetRect(entry, {next - size.x, y}, size);
                next -= size.x + TALL_GAP;
            }
        }
    }
}

}  // namespace

// The critically damped approach (the closed form's step for a spring whose
// time constant is half the smoothing time).
void GmMissionProgressSmooth(float* shown, float* velocity, float target, float smoothSeconds, float dt) {
    // Written as negated comparisons so that NaN is refused too. A smoothing time of 0 would
    // divide by zero below.
    if (!(smoothSeconds > 0) || !(dt > 0))
        return;
    const float omega = 2 / smoothSeconds;
    const float x = omega * dt;
    // The denominator is the series of e^x up to the cube, so k stands in for e^-x. It stays
    // between 0 and 1 for any positive step, which keeps a long frame from throwing the value off.
    const float k = 1 / (1 + x + x * x * (0.5f + x / 6));
    const float d = *shown - target;
    // From 0 towards 1 with no velocity, a smoothing time of 1 and dt of 0.5: omega is 2, x is 1,
    // k is 0.375, d is -1 and g is -1. The value becomes 1 + 0.375 * -2 = 0.25 and the velocity
    // 0.375 * 2 = 0.75.
    const float g = dt * (*velocity + omega * d);
    *shown = target + k * (d + g);
    *velocity = k * (*velocity - omega * g);
}

int32_t GmMissionProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Window>(hdr, payload, reply);
}
int32_t GmMissionProgressEntryProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    // The create parameter is the bar id by value, which Entry passes on unchanged to its bar.
    return UiCtlInstanceProc<Entry>(hdr, payload, reply);
}
int32_t GmMissionProgressBarProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Bar>(hdr, payload, reply);
}
