// The score boxes and their panel.  A box shows one of the mission client's
// counters: a value line, a label or its running timer, and a tinted icon;
// the panel (the mission status window's child 0) keeps box n as its child n
// and arranges them in lines of 150 x 100 cells, oriented by where it stands
// on the screen.
#include "vx/ui/game/score/score.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex.h"
#include "vx/const/constitem.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace scorebox {

constexpr uint32_t TIMER_STYLE = 0x80300, LABEL_STYLE = 0x20300, VALUE_STYLE = 0x4300;
constexpr uint32_t EFFECT_STYLE = 0x100;
constexpr int32_t  EFFECT_DEPTH = 1;
constexpr int32_t  VALUE_TEXT_STYLE = 8, TIMER_TEXT_STYLE = 8, LABEL_STYLE_FLAGGED = 10, LABEL_STYLE_PLAIN = 0;
constexpr uint32_t TEXT_FORMAT = 8;
// The one timer code a box uses: Show kills and sets it, and OnTimer ignores ticks of other codes.
constexpr uint32_t TIMER_CODE = 0;
// Space under the value line. OnLayout and OnMeasure both count it, so the height a box reports
// matches the height it fills.
constexpr float    VALUE_GAP = 4;
constexpr uint32_t ICON_TEX_OP = 7;
constexpr uint32_t ART_W = 512, ART_H = 128;
constexpr unsigned TEAM_COLOURS = 7;  // colour ids above read as the last
// Half an icon: moving the text left by this much centres the text and the icon to its right as
// one group.
constexpr float    TIP_SHIFT = SCORE_BOX_ICON / 2;
constexpr float    UNBOUNDED = 0;

// Shared by the boxes: made in OnClassInit, closed in OnClassTerm. Icon takes a null list as
// having no picture to show.
HFrameImageList s_iconImageList = nullptr;

// Null and empty text count alike; Show and Label then remove the child that would have held the
// text.
bool HasText(const wchar_t* text) { return text && *text; }

// A box keeps its state mostly in its child frames, found by fixed child codes. Show creates,
// updates or destroys each child to match the values it is given, and layout and measuring then
// ask which children exist.
class Box : public UiCtlBase {
public:
    static void OnClassInit() {
        ALWAYS_TEXT(!s_iconImageList, "!s_iconImageList");
        if (!s_iconImageList)
            s_iconImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ICON_TEX_OP, 0,
                                                          Coord2u{(uint32_t)SCORE_BOX_ICON, (uint32_t)SCORE_BOX_ICON},
                                                          Coord2u{ART_W, ART_H}, UiArtName(SCORE_BOX_ART_ICONS).c_str(),
                                                          SCORE_BOX_ICONS);
    }
    // The pointer is cleared after closing, so a later class init finds it null and makes the list
    // again.
    static void OnClassTerm() {
        ALWAYS_TEXT(s_iconImageList, "s_iconImageList");
        if (s_iconImageList)
            HandleClose(s_iconImageList);
        s_iconImageList = nullptr;
    }
    // The create parameter is the same UiMsgCounterSet that a later SCORE_BOX_MSG_SET carries.
    // Effects are off here, so a box does not flash its label when it first appears.
    void OnCreate(const FrameMsgCreate* create) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        const UiMsgCounterSet* set = create ? (const UiMsgCounterSet*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(set && set->values, "create.data"))
            return;
        // Set before Show, which reads the counter's running time through m_id.
        m_id = set->index;
        Show(*set->values, false);
    }
    // Takes new values for a box that already exists. The message counts as answered even when its
    // payload is refused, and a refused payload leaves the children as they were.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != SCORE_BOX_MSG_SET)
            return 0;
        *answered = true;
        const UiMsgCounterSet* set = (const UiMsgCounterSet*)payload;
        if (!ALWAYS_TEXT(set && set->values, "msg"))
            return 0;
        m_id = set->index;
        Show(*set->values, true);
        return 1;
    }
    // Polls the counter's time rather than counting ticks, so late ticks do not add up to an
    // error.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != TIMER_CODE)
            return;
        // Milliseconds are cut to whole seconds, 61999 giving 61, and the text is written again
        // only when that number changes.
        const uint32_t seconds = MissionCliCounterGetTime(m_id) / 1000;
        if (seconds != m_seconds)
            ShowTime(seconds);
        // Set again at each tick; the polling goes on until Show kills the timer.
        FrameSetTimer(frameId, TIMER_CODE, SCORE_BOX_TIMER_SECONDS);
    }
    void OnLayout(const FrameMsgLayout* l) override;
    void OnMeasure(const FrameMsgMeasure* m) override;

private:
    bool Tipped() const { return FrameHasClass(frameId, UiCtlTipProc) != 0; }
    // Finds the text child of this code or creates it. Format and style are applied only on
    // creation, so a later call leaves them alone. The result is 0 when the frame cannot be
    // created.
    FrameId Text(int32_t code, uint32_t style, int32_t textStyle) {
        FrameId text = FrameGetChild(frameId, code);
        if (!text && (text = FrameCreate(frameId, style, code, CtlTextProc, 0, nullptr))) {
            CtlTextSetFormat(text, TEXT_FORMAT);
            FrameSetTextStyle(text, textStyle);
        }
        return text;
    }
    // Does nothing when the child is absent, so callers need not look first.
    void Destroy(int32_t code) {
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameDestroy(child);
    }
    // Remembers the second on display for OnTimer to compare against. The text is written only if
    // the timer child exists, so Show creates that child first.
    void ShowTime(uint32_t seconds) {
        m_seconds = seconds;
        if (const FrameId timer = FrameGetChild(frameId, SCORE_BOX_CHILD_TIMER))
            CtlTextSetCodedText(timer, ConstTimeFormatDuration(seconds));
    }
    void Show(const UiMsgCounterValues& v, bool effects);
    void Label(const UiMsgCounterValues& v, bool effects);
    void Icon(uint32_t kind, uint32_t colorId);
    // The label, or the timer without one.
    FrameId TextPart() const {
        const FrameId label = FrameGetChild(frameId, SCORE_BOX_CHILD_LABEL);
        return label ? label : FrameGetChild(frameId, SCORE_BOX_CHILD_TIMER);
    }

    // Index of the counter shown, as the last accepted message gave it.
    uint32_t m_id = 0;
    uint32_t m_seconds = 0;
};

// Applies a complete set of values, for a new box and an update alike. Each part that the values
// lack is destroyed, so nothing of an earlier state lingers.
void Box::Show(const UiMsgCounterValues& v, bool effects) {
    // The class is added once; the check keeps repeated updates from stacking it. It is not taken
    // off here: Panel::Set replaces the whole box instead.
    if ((v.flags & SCORE_BOX_FLAG_TIP) && !Tipped()) {
        FrameAddClass(frameId, UiCtlTipProc, 0);
        FrameInvalidateLayout(frameId);
    }
    // Killed before the flag is looked at: a box that lost its timer stops polling, and one that
    // keeps it starts a new interval.
    FrameKillTimer(frameId, TIMER_CODE);
    if (v.flags & SCORE_BOX_FLAG_TIMER) {
        Text(SCORE_BOX_CHILD_TIMER, TIMER_STYLE, TIMER_TEXT_STYLE);
        ShowTime(MissionCliCounterGetTime(m_id) / 1000);
        FrameSetTimer(frameId, TIMER_CODE, SCORE_BOX_TIMER_SECONDS);
    } else {
        Destroy(SCORE_BOX_CHILD_TIMER);
    }
    Label(v, effects);
    Icon(v.byte1, v.byte2);
    if (HasText(v.codedText1)) {
        if (const FrameId value = Text(SCORE_BOX_CHILD_VALUE, VALUE_STYLE, VALUE_TEXT_STYLE)) {
            CtlTextSetCodedText(value, v.codedText1);
            CtlTextSetColor(value, v.value2);
        }
    } else {
        Destroy(SCORE_BOX_CHILD_VALUE);
    }
    // Children may have come, gone or changed height, so both the arrangement inside the box and
    // the size it reports are out of date.
    FrameInvalidateLayout(frameId);
    FrameInvalidateSize(frameId);
}

// Sets the label and, on an update that changes its text, lays a flash over it. Sending the same
// text twice flashes at most once; a label that appears through an update counts as changed.
void Box::Label(const UiMsgCounterValues& v, bool effects) {
    if (!HasText(v.codedText2)) {
        Destroy(SCORE_BOX_CHILD_LABEL);
        return;
    }
    // Stays empty for a label created just now. The test on Count below then marks it as changed
    // without comparing strings.
    TArray<wchar_t> shown;
    FrameId label = FrameGetChild(frameId, SCORE_BOX_CHILD_LABEL);
    if (label)
        CtlTextGetCodedText(label, &shown);
    else if ((label = FrameCreate(frameId, LABEL_STYLE, SCORE_BOX_CHILD_LABEL, CtlTextProc, 0, nullptr)))
        CtlTextSetFormat(label, TEXT_FORMAT);
    if (!label)
        return;
    const bool changed = !shown.Count() || wcscmp(shown.Ptr(), v.codedText2) != 0;
    CtlTextSetCodedText(label, v.codedText2);
    CtlTextSetColor(label, v.value3);
    // Applied at each update, as the flag can change while the label frame lives on.
    FrameSetTextStyle(label, (v.flags & SCORE_BOX_FLAG_LABEL_STYLE) ? LABEL_STYLE_FLAGGED : LABEL_STYLE_PLAIN);
    if (!effects || !changed)
        return;
    // The old flash goes first, which frees its child code and lets the new one start from the
    // beginning.
    Destroy(SCORE_BOX_CHILD_EFFECT);
    // A label still being decoded measures nothing: the flash keeps the
    // summary's smallest size rather than none.
    const float extent = fmaxf(2 * FrameMeasure(label, {SCORE_PANEL_CELL_W, UNBOUNDED}).y, SCORE_SUMMARY_EFFECT_MIN);
    // The effect gets the address of a local, good only until this method returns. The extent is
    // twice the label's height, so a label 30 high asks for 60 unless the minimum is larger.
    if (const FrameId effect =
            FrameCreate(frameId, EFFECT_STYLE, SCORE_BOX_CHILD_EFFECT, CompassQuestEffectProc, (uintptr_t)&extent, nullptr))
        FrameSetDepthLayer(effect, EFFECT_DEPTH);
}

// The picture of the kind from the shared list, tinted by the colour; a
// colour id of 0 (no colour) leaves it as drawn.
void Box::Icon(uint32_t kind, uint32_t colorId) {
    // Stays null if the kind has no picture, the list is missing, or the texture or material
    // cannot be made. All these cases end the same way, with the icon child removed.
    HGrMaterial material = nullptr;
    Vec2 texDims = {1, 1}, texPos = {0, 0};
    if (ScoreBoxIconShown(kind) && s_iconImageList) {
        if (HGrTexture texture = FrameImageListCreateImageTexture(s_iconImageList, kind, &texDims, &texPos)) {
            if (colorId) {
                const ItemColorShift s = ConstColorGetRecord(colorId < TEAM_COLOURS ? colorId : TEAM_COLOURS);
                GrTextureAdjust(texture, s.brightness, s.contrast, s.hue, s.saturation, s.lightness);
            }
            // Built after the tint has gone into the texture. The handles this method holds are
            // closed once used: the texture here, the material after the image control has been
            // given it.
            material = UiArtMaterial(texture, ICON_TEX_OP);
            HandleClose(texture);
        }
    }
    if (!material) {
        Destroy(SCORE_BOX_CHILD_ICON);
        return;
    }
    FrameId icon = FrameGetChild(frameId, SCORE_BOX_CHILD_ICON);
    if (!icon)
        icon = FrameCreate(frameId, 0, SCORE_BOX_CHILD_ICON, CtlImgProc, 0, nullptr);
    if (icon)
        CtlImgSetTexture(icon, material, {SCORE_BOX_ICON, SCORE_BOX_ICON}, texDims, texPos);
    HandleClose(material);
}

// Stacks the parts from `top` downwards. In a box 100 high with a value line of 30, the value sits
// at y 70 and `top` becomes 100 - 34 = 66, so a text 20 high sits at y 46.
void Box::OnLayout(const FrameMsgLayout* l) {
    if (!l)
        return;
    const float w = l->width;
    float top = l->height;
    if (const FrameId value = FrameGetChild(frameId, SCORE_BOX_CHILD_VALUE)) {
        const float vh = FrameMeasure(value, {w, UNBOUNDED}).y;
        FrameSetRect(value, {0, top - vh}, {w, vh});
        top -= vh + VALUE_GAP;
    }
    const FrameId text = TextPart();
    const FrameId icon = FrameGetChild(frameId, SCORE_BOX_CHILD_ICON);
    const FrameId effect = FrameGetChild(frameId, SCORE_BOX_CHILD_EFFECT);
    // With no text to hang on, the icon is centred by itself.
    if (!text) {
        if (icon)
            FrameSetRect(icon, {(w - SCORE_BOX_ICON) / 2, top - SCORE_BOX_ICON}, {SCORE_BOX_ICON, SCORE_BOX_ICON});
        return;
    }
    const bool tipped = Tipped();
    // In a tipped box with an icon the text must leave room for the icon, so its width is limited.
    // Otherwise it is measured without a limit and centred alone: 60 wide in a box of 150 starts
    // at x 45, and the icon follows at 105.
    const Vec2 size = FrameMeasure(text, {icon && tipped ? w - SCORE_BOX_ICON : UNBOUNDED, UNBOUNDED});
    float left = (w - size.x) / 2;
    if (icon && tipped)
        left -= TIP_SHIFT;
    FrameSetRect(text, {left, top - size.y}, size);
    if (effect)
        FrameSetRect(effect, {left, top - size.y}, size);
    if (icon)
        FrameSetRect(icon, {left + size.x, top - SCORE_BOX_ICON}, {SCORE_BOX_ICON, SCORE_BOX_ICON});
}

// Adds up the heights OnLayout will use: the value line with its gap, then the taller of text and
// icon, which share one row. The width offered is taken as it is. Change the two methods together.
void Box::OnMeasure(const FrameMsgMeasure* m) {
    if (!m || !m->result)
        return;
    float h = 0;
    if (const FrameId value = FrameGetChild(frameId, SCORE_BOX_CHILD_VALUE))
        h += FrameMeasure(value, {m->width, UNBOUNDED}).y + VALUE_GAP;
    const FrameId text = TextPart();
    const bool    icon = FrameGetChild(frameId, SCORE_BOX_CHILD_ICON) != 0;
    if (text) {
        const float th = FrameMeasure(text, {icon ? m->width - SCORE_BOX_ICON : m->width, UNBOUNDED}).y;
        h += icon ? fmaxf(SCORE_BOX_ICON, th) : th;
    } else if (icon) {
        h += SCORE_BOX_ICON;
    }
    *m->result = {m->width, h};
    Answer(0);
}

// ---- The panel ---------------------------------------------------------------------

constexpr uint32_t ARRANGE_RIGHT = 0x1, ARRANGE_BELOW = 0x2, ARRANGE_TALL = 0x4;
constexpr uint32_t BOX_STYLE = 0x100;
// Room for a full set of 150 x 100 cells with 8 between them: 3 x 150 + 16 = 466 by 2 x 100 + 8 =
// 208, or tall, 2 x 150 + 8 = 308 by 3 x 100 + 16 = 316.
constexpr float    WIDE_W = 466, WIDE_H = 208, TALL_W = 308, TALL_H = 316;

// Turns counter messages into child boxes, the counter's index being the child code. OnMoved works
// out the orientation, OnLayout reads it, and there is no list of boxes besides the frame's own
// children.
class Panel : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        FrameSetMouseFlags(frameId, 0, ~0u);
        UiMsgSubscribe<UI_MSG_COUNTER_SET>(frameId);
        UiMsgSubscribe<UI_MSG_COUNTER_REMOVED>(frameId);
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgCounterSet* set = UiMsgPayload<UI_MSG_COUNTER_SET>(msgId, payload))
            Set(*set);
        else if (const UiMsgCounterIndex* removed = UiMsgPayload<UI_MSG_COUNTER_REMOVED>(msgId, payload))
            if (removed->index < SCORE_BOXES)
                if (const FrameId box = FrameGetChild(frameId, (int32_t)removed->index)) {
                    FrameDestroy(box);
                    FrameInvalidateSize(frameId);
                }
        return 0;
    }
    // Derives the orientation from the panel's centre on the screen. On 1920 x 1080 a centre at
    // (1700, 200) gives right and below. Layout is asked for only when a flag changes, so small
    // moves cost nothing.
    void OnMoved(const FrameMsgResized* r) override {
        if (!r)
            return;
        const Vec2 centre = FrameMapPoint(FrameGetParent(frameId), {r->x + r->width / 2, r->y + r->height / 2}, 0);
        const Vec2 screen = FrameGetScreenSize();
        uint32_t flags = 0;
        if (centre.x > screen.x / 2)
            flags |= ARRANGE_RIGHT;
        if (centre.y < screen.y / 2)
            flags |= ARRANGE_BELOW;
        if (r->height > r->width)
            flags |= ARRANGE_TALL;
        if (flags != m_flags) {
            m_flags = flags;
            FrameInvalidateLayout(frameId);
        }
    }
    // An empty panel takes no room: the status window arranges its notices
    // as if there were no score to show.
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        bool any = false;
        for (uint32_t code = 0; code < SCORE_BOXES && !any; ++code)
            any = FrameGetChild(frameId, (int32_t)code) != 0;
        if (!any) {
            *m->result = {0, 0};
            Answer(0);
            return;
        }
        // Equal or unset sizes count as wide. An offer of 400 x 300 gives 399 x 208; a width of 0
        // or less gives the full 466.
        const bool wide = !(m->height > m->width);
        if (wide)
            *m->result = {m->width > 0 ? fminf(m->width - 1, WIDE_W) : WIDE_W, WIDE_H};
        else
            *m->result = {TALL_W, m->height > 0 ? fminf(m->height - 1, TALL_H) : TALL_H};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override;

private:
    // Refuses indices past the last box before they become child codes. The set is only borrowed:
    // its address goes to the box as create parameter or message payload.
    void Set(const UiMsgCounterSet& set) {
        if (set.index >= SCORE_BOXES || !set.values) {
            LogMsg(LOG_WARNING, "Score boxes: box %u is past the %u the panel shows; not shown", set.index,
                   SCORE_BOXES);
            return;
        }
        const int32_t code = (int32_t)set.index;
        FrameId box = FrameGetChild(frameId, code);
        // The tip's look cannot be taken off a box: one that loses it is made anew.
        if (box && !(set.values->flags & SCORE_BOX_FLAG_TIP) && FrameHasClass(box, UiCtlTipProc)) {
            FrameDestroy(box);
            box = 0;
        }
        // An existing box takes the message and may flash its label; a new or remade one is filled
        // by its OnCreate, without a flash.
        if (box)
            FrameSendMsg(box, SCORE_BOX_MSG_SET, &set, nullptr);
        else
            FrameCreate(frameId, BOX_STYLE, code, ScoreBoxProc, (uintptr_t)&set, nullptr);
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // The ARRANGE_ bits last found by OnMoved. Zero, the start value, means wide, with lines
    // running from the top and left.
    uint32_t m_flags = 0;
};

// Lines of cells along the main axis (x, or y in the tall arrangement):
// boxes 1, 0, 2 on the first line, box 3 centred on the second, boxes 4 and
// 5 side by side on the first line while none of 0 to 2 is shown, else on
// the third.  Lines run away from the screen's nearer edge.
void Panel::OnLayout(const FrameMsgLayout* l) {
    if (!l)
        return;
    const float w = l->width, h = l->height;
    const bool  tall = (m_flags & ARRANGE_TALL) != 0;
    const float cell = tall ? SCORE_PANEL_CELL_H : SCORE_PANEL_CELL_W;
    const float half = (tall ? h : w) / 2;
    struct Spot {
        float    along;
        unsigned line;
    };
    bool firstLineUsed = false;
    for (int32_t code : {0, 1, 2})
        firstLineUsed = firstLineUsed || FrameGetChild(frameId, code);
    const unsigned pairLine = firstLineUsed ? 2 : 0;
    // Centres three cells and their two gaps. With 466 across and gaps of 8, start is 233 - 233 =
    // 0: box 1 stands at 0, box 0 at 158, box 2 at 316, box 3 at 158, and the pair at 79 and 237.
    const float    start = half - (1.5f * cell + SCORE_PANEL_GAP);
    const Spot spots[SCORE_BOXES] = {
        {start + cell + SCORE_PANEL_GAP, 0},
        {start, 0},
        {start + 2 * (cell + SCORE_PANEL_GAP), 0},
        {half - cell / 2, 1},
        {half - (cell + SCORE_PANEL_GAP / 2), pairLine},
        {half + SCORE_PANEL_GAP / 2, pairLine},
    };
    for (uint32_t code = 0; code < SCORE_BOXES; ++code) {
        const FrameId box = FrameGetChild(frameId, (int32_t)code);
        if (!box)
            continue;
        const float bh = FrameMeasure(box, {SCORE_PANEL_CELL_W, SCORE_PANEL_CELL_H}).y;
        // Lifts a box shorter than its cell so that the top edges on a line agree: a box 60 high
        // is raised by 40.
        const float raise = SCORE_PANEL_CELL_H - bh;
        const Spot& s = spots[code];
        Vec2 pos;
        if (tall) {
            const float across = (float)s.line * (SCORE_PANEL_CELL_W + SCORE_PANEL_GAP);
            pos.x = (m_flags & ARRANGE_RIGHT) ? w - SCORE_PANEL_CELL_W - across : across;
            // Positions along the line are counted from the top here, so box 1 comes first and box
            // 2 last.
            pos.y = h - s.along - SCORE_PANEL_CELL_H + raise;
        } else {
            const float across = (float)s.line * (SCORE_PANEL_CELL_H + SCORE_PANEL_GAP);
            pos.x = s.along;
            pos.y = ((m_flags & ARRANGE_BELOW) ? across : h - SCORE_PANEL_CELL_H - across) + raise;
        }
        FrameSetRect(box, pos, {SCORE_PANEL_CELL_W, bh});
    }
}

}  // namespace scorebox

// Box::Icon asks this before it uses the kind as an image index. Kinds 11 to 13, 15 and those
// above 17 show no icon.
bool ScoreBoxIconShown(uint32_t kind) {
    return kind <= 10 || kind == 14 || kind == 16 || kind == 17;
}

int32_t ScoreBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<scorebox::Box>(hdr, payload, reply);
}

int32_t ScoreBoxPanelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<scorebox::Panel>(hdr, payload, reply);
}
