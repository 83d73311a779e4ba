/*
 * Shows a skill in use as an icon, a bar that fills with time and short flashes over the icon.
 * Control messages drive it: one sets the skill's image, tip and bar text, another sets the bar's
 * length and starts it, and others give it an ended or completed look. The side the bar takes is
 * chosen from the control's place on the screen, and layout then positions every child from that
 * choice. Children are looked up by code at each use, so an absent one is skipped. When the bar
 * runs out the parent is told, and what follows is left to it.
 */
#include "vx/ui/game/controls/gmctlskprogress.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constskill.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

#include <algorithm>

namespace {

constexpr uint32_t SKPROG_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT;
// The flashes take depths 2 to 4, leaving these two to the icon and the bar.
constexpr int32_t  SKPROG_DEPTH_ICON = 1, SKPROG_DEPTH_BAR = 0;
constexpr uint32_t SKPROG_SKIN_PLAIN = 0, SKPROG_SKIN_ENDED = 2, SKPROG_SKIN_RUNNING = 3;
constexpr float    SKPROG_RATE = 1000;  // the bar counts milliseconds
constexpr uint32_t SKPROG_FLASH_TIMER = 1;
constexpr uint32_t SKPROG_FLASH_LAYER = 5;
constexpr Coord2u  SKPROG_FLASH_ART_DIMS = {16, 16};
constexpr FrameInsets SKPROG_FLASH_INSETS = {8, 4, 8, 4};
// The skill tip: {skill, no hints, over every rank}.
constexpr uint32_t SKPROG_TIP_STYLES = 0;
// Where the tip opens from the bar: below it, or above its top.
constexpr Vec2 SKPROG_TIP_BELOW = {3, 10}, SKPROG_TIP_ABOVE = {3, 3};

// A flash over the icon: fades in to its opacity, then out and away.
struct SkProgressFlashCreate {
    uint32_t    art;
    Coord2u     artDims;
    FrameInsets insets;
    float       fadeIn;
    float       opacity;
    float       fadeOut;  // +infinity: stays
};

// One kind of flash. The code is the child's code, so a kind has one flash at a time while
// different kinds can overlap.
struct SkProgressFlashKind {
    int32_t code;
    int32_t depth;
    float   fadeIn, opacity, fadeOut;
};
// The row number is what Flash takes, and it also picks the art from
// GM_CTL_SKILL_PROGRESS_ART_FLASH, so the order of both must match.
constexpr SkProgressFlashKind s_skProgressFlashes[3] = {
    {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_CUT, 4, 0.2f, 0.8f, 1.1f},
    {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_DONE, 3, 0.2f, 1.0f, 0.7f},
    {GM_CTL_SKILL_PROGRESS_CHILD_FLASH_GLOW, 2, 1.3f, 0.7f, 2.5f},
};

// Runs by itself once created: it fades in, waits on one timer, then fades out with the flag that
// destroys its frame. The control keeps no handle to it.
class SkProgressFlash : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const SkProgressFlashCreate* record = create ? (const SkProgressFlashCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(record, "msg.createParam"))
            return;
        // Copied because the creator's record is a local that is gone once creation returns, while
        // the timer and painting need it later.
        m_record = *record;
        FrameSetMouseFlags(frameId, 0, ~0u);
        FrameFadeOpacity(frameId, 0, m_record.opacity, m_record.fadeIn, FRAME_FADE_FROM_SOURCE);
        // The timer lasts as long as the fade in, so the fade out begins where that ends. The glow
        // rises for 1.3 and falls for 2.5, 3.8 in all. Only positive infinity skips the timer.
        if (!(isinf(m_record.fadeOut) && m_record.fadeOut > 0))
            FrameSetTimer(frameId, SKPROG_FLASH_TIMER, m_record.fadeIn);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        // Starts from the opacity reached so far, not the record's, so there is no jump if the
        // fade in has not quite finished.
        if (timer && timer->code == SKPROG_FLASH_TIMER)
            FrameFadeOpacity(frameId, FrameGetOpacity(frameId), 0, m_record.fadeOut, FRAME_FADE_DESTROY);
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        // Paint may come for other layers; only a pass with bit 5 (0x20) set adds the art.
        if (p && (p->layerFlags & (1u << SKPROG_FLASH_LAYER)))
            UiArtAddNineGrid(frameId, p->client, m_record.insets, m_record.art, m_record.artDims, UI_ART_TEX_OP,
                             SKPROG_FLASH_LAYER, nullptr);
    }

private:
    SkProgressFlashCreate m_record = {};
};

int32_t SkProgressFlashProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkProgressFlash>(hdr, payload, reply);
}

// Keeps only the skill, the bar's side and the last tip placement; progress itself lives in the
// bar child.
class SkProgress : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        // A local copy, so the validity checks after each creation do not have to read this
        // object.
        const FrameId id = frameId;
        if (!Compact()) {
            if (const FrameId icon = FrameCreate(id, SKPROG_CHILD_STYLE, GM_CTL_SKILL_PROGRESS_CHILD_ICON,
                                                 GmCtlSkillImageProc, 0, nullptr))
                FrameSetDepthLayer(icon, SKPROG_DEPTH_ICON);
            if (!FrameIsValid(id))
                return;
        }
        if (const FrameId bar = FrameCreate(id, SKPROG_CHILD_STYLE, GM_CTL_SKILL_PROGRESS_CHILD_BAR,
                                            UiCtlProgressActionProc, 0, nullptr)) {
            FrameSetDepthLayer(bar, SKPROG_DEPTH_BAR);
            FrameSetMouseFlags(bar, 0, ~0u);
            Bar(UI_CTL_PROGRESS_ACTION_MSG_SKIN, SKPROG_SKIN_RUNNING);
        }
        if (FrameIsValid(id))
            Place();
    }

    // A message handled here is marked as answered even when its payload is refused; an unknown
    // one returns with the mark untouched.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        switch (msgId) {
        case GM_CTL_SKILL_PROGRESS_MSG_INTERRUPTED: Ended(); break;
        case GM_CTL_SKILL_PROGRESS_MSG_NO_TIME:
            Ended();
            // A maximum and a current value of 1 make the bar full, whatever length it had before.
            Bar(CTL_PROGRESS_MSG_SET_MAXIMUM, 1);
            Bar(CTL_PROGRESS_MSG_SET_CURRENT, 1);
            break;
        case GM_CTL_SKILL_PROGRESS_MSG_COMPLETED: Completed(); break;
        case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
            if (ALWAYS_TEXT(reply, "reply"))
                *(uint32_t*)reply = m_skill;
            break;
        // The skill id travels in the payload pointer itself, while the start message points to a
        // time record and so needs its null test.
        case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL: SetSkill((uint32_t)(uintptr_t)payload); break;
        case GM_CTL_SKILL_PROGRESS_MSG_START:
            if (payload)
                Start(*(const GmCtlSkillProgressTime*)payload);
            else
                LogMsg(LOG_WARNING, "Skill progress: a start without its time; ignored");
            break;
        default: return 0;
        }
        *answered = true;
        return 0;
    }

    // A press on any part is the control's click; the bar running out is its end.
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->notifyId == FRAME_NOTIFY_MOUSE)
            FrameNotify(frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_CLICKED, n->notifyData, 0);
        else if (n->notifyId == CTL_PROGRESS_NOTIFY_ARRIVED && n->controlId == GM_CTL_SKILL_PROGRESS_CHILD_BAR)
            FrameNotify(frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_RAN_OUT, n->notifyData, 0);
    }

    void OnMoved(const FrameMsgResized* resized) override {
        (void)resized;
        // A move can carry the control across the middle of the screen, which changes the bar's
        // side.
        Place();
    }

    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const float w = l->width, h = l->height;
        // The icon is a square of the shorter side, held at 0 or more. In the compact style it is
        // 0, so the bar starts at the left edge.
        const float s = Compact() ? 0 : std::max(std::min(w, h), 0.0f);
        const FrameRectF iconRect = {0, h - s, s, h};
        if (const FrameId icon = Child(GM_CTL_SKILL_PROGRESS_CHILD_ICON))
            FrameSetRect(icon, {iconRect.x0, iconRect.y0}, {s, s});
        const FrameId bar = Child(GM_CTL_SKILL_PROGRESS_CHILD_BAR);
        const Vec2 wanted = bar ? FrameMeasureUnbounded(bar) : Vec2{0, 0};
        FrameRectF barRect;
        // The height test keeps the division from a zero height. In a wide control the bar fills
        // the space right of the icon, centred: at 200 x 40 with a wanted height of 20 it spans x
        // 40 to 200 and y 10 to 30.
        if (h > 0 && w / h >= GM_CTL_SKILL_PROGRESS_WIDE_ASPECT) {
            const float bh = std::min(h, wanted.y);
            barRect = {s, (h - bh) / 2, w, (h + bh) / 2};
        } else {
            // Without the icon the bar takes the width the icon would have left it.
            const float bw = Compact() ? w : s;
            // The bar may lie outside the control's own rectangle. At 40 x 40 with a wanted height
            // of 12 it spans y 40 to 52 when above and -12 to 0 when below.
            const float y = m_barAbove ? h : h - s - wanted.y;
            barRect = {0, y, bw, y + wanted.y};
        }
        if (bar)
            FrameSetRect(bar, {barRect.x0, barRect.y0}, {barRect.x1 - barRect.x0, barRect.y1 - barRect.y0});
        for (const SkProgressFlashKind& kind : s_skProgressFlashes)
            if (const FrameId flash = Child(kind.code))
                FrameSetRect(flash, {iconRect.x0, iconRect.y0}, {s, s});
        if (const FrameId icon = Child(GM_CTL_SKILL_PROGRESS_CHILD_ICON)) {
            // The tip opens from the bar: its top-left under the bar's
            // lower-left corner, or its lower-left over the bar's top.  Set
            // only on a change: a new placement shows an open tip again.
            const Vec2 offset = m_barAbove ? Vec2{SKPROG_TIP_ABOVE.x, barRect.y1 - iconRect.y1 + SKPROG_TIP_ABOVE.y}
                                           : Vec2{SKPROG_TIP_BELOW.x, barRect.y0 - iconRect.y0 - SKPROG_TIP_BELOW.y};
            // The offset counts from the icon's corner, so it has to take in the bar. In that 40 x
            // 40 case it is -12 - 0 - 10 = -22 below, or 52 - 40 + 3 = 15 above. The first layout
            // always sets it, as m_tipPlaced is still false.
            if (!m_tipPlaced || m_tipAbove != m_barAbove || offset.x != m_tipOffset.x || offset.y != m_tipOffset.y) {
                m_tipPlaced = true, m_tipAbove = m_barAbove, m_tipOffset = offset;
                if (m_barAbove)
                    FrameSetTipPlacement(icon, FRAME_TIP_TOP | FRAME_TIP_LEFT, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, offset);
                else
                    FrameSetTipPlacement(icon, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, FRAME_TIP_TOP | FRAME_TIP_LEFT, offset);
            }
        }
        Answer(0);
    }

private:
    bool    Compact() const { return (Styles() & GM_CTL_SKILL_PROGRESS_STYLE_COMPACT) != 0; }
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void    Bar(uint32_t msgId, uintptr_t value) {
        if (const FrameId bar = Child(GM_CTL_SKILL_PROGRESS_CHILD_BAR))
            FrameSendMsg(bar, msgId, (const void*)value, nullptr);
    }
    // The speed goes by address, unlike the whole numbers that Bar packs into the pointer value.
    void Rate(float perSecond) {
        if (const FrameId bar = Child(GM_CTL_SKILL_PROGRESS_CHILD_BAR))
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_SPEED, &perSecond, nullptr);
    }

    // The bar above the icon in the lower half of the screen (y grows
    // upwards), so it stays in view; a change lays the control out again.
    void Place() {
        Vec2 pos = {0, 0}, size = {0, 0};
        FrameGetLayoutInfo(frameId, &pos, &size, nullptr, nullptr);
        const Vec2 centre = FrameMapPoint(frameId, {size.x / 2, size.y / 2}, 0);
        // On a screen 1080 high a centre at 300 puts the bar above; exactly 540 counts as the
        // upper half and leaves it below.
        const bool above = centre.y < FrameGetScreenSize().y / 2;
        if (above != m_barAbove) {
            m_barAbove = above;
            FrameInvalidateLayout(frameId);
        }
    }

    void Flash(unsigned kind) {
        // The compact style has no icon to flash over, and the limit guards both arrays indexed by
        // kind.
        if (Compact() || kind >= 3)
            return;
        const SkProgressFlashKind& k = s_skProgressFlashes[kind];
        // A flash still fading gives way to the new one.
        if (const FrameId old = Child(k.code))
            FrameDestroy(old);
        const SkProgressFlashCreate record = {GM_CTL_SKILL_PROGRESS_ART_FLASH[kind], SKPROG_FLASH_ART_DIMS,
                                              SKPROG_FLASH_INSETS, k.fadeIn, k.opacity, k.fadeOut};
        if (const FrameId flash =
                FrameCreate(frameId, SKPROG_CHILD_STYLE, k.code, SkProgressFlashProc, (uintptr_t)&record, nullptr)) {
            FrameSetDepthLayer(flash, k.depth);
            // The new flash gets its rectangle only in OnLayout, so a layout has to be asked for.
            FrameInvalidateLayout(frameId);
        }
    }

    // Cut off (and "no time"): the first flash and the bar's ended look.
    void Ended() {
        Flash(0);
        Bar(UI_CTL_PROGRESS_ACTION_MSG_SKIN, SKPROG_SKIN_ENDED);
        Bar(UI_CTL_PROGRESS_ACTION_MSG_FLASH_ALT, 0);
    }

    void Completed() {
        // Halts the bar before its look changes, so it does not run on after completion.
        Rate(0);
        Flash(1);
        // Has a code of its own, so it plays together with the flash before it and does not
        // replace it.
        Flash(2);
        Bar(UI_CTL_PROGRESS_ACTION_MSG_SKIN, SKPROG_SKIN_PLAIN);
        Bar(UI_CTL_PROGRESS_ACTION_MSG_FLASH, 0);
    }

    void SetSkill(uint32_t skill) {
        // An id past the table becomes 0, no skill, so the row lookup for the bar's text stays in
        // range.
        if (skill >= CONST_SKILLS) {
            LogMsg(LOG_WARNING, "Skill progress: skill %u is past the table; none is shown", skill);
            skill = 0;
        }
        // Setting the same skill again does nothing, which leaves the image and its tip as they
        // are.
        if (skill == m_skill)
            return;
        m_skill = skill;
        if (const FrameId icon = Child(GM_CTL_SKILL_PROGRESS_CHILD_ICON)) {
            FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (const void*)(uintptr_t)skill, nullptr);
            if (skill) {
                const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_NONE, 0, 0};
                GmTipSkillSet(icon, SKPROG_TIP_STYLES, tip);
            } else {
                // Without this the icon would keep the previous skill's tip.
                FrameClearTip(icon);
            }
        }
        Bar(CTL_PROGRESS_MSG_SET_TEXT, skill ? (uintptr_t)TextEncode(ConstSkillGet(skill)->nameText) : 0);
    }

    void Start(const GmCtlSkillProgressTime& time) {
        // The new length comes first, so the emptied bar does not start against the last skill's
        // maximum. A 2 s skill gives 2000, run through at 1000 a second. The skin is set last to
        // replace an ended or plain look.
        Bar(CTL_PROGRESS_MSG_SET_MAXIMUM, GmCtlSkillProgressMaximum(time.seconds));
        Bar(CTL_PROGRESS_MSG_SET_CURRENT, 0);
        Rate(SKPROG_RATE);
        Bar(UI_CTL_PROGRESS_ACTION_MSG_SKIN, SKPROG_SKIN_RUNNING);
    }

    // 0 while no skill is shown.
    uint32_t m_skill = 0;
    // Changed only by Place and read by OnLayout; it starts as below, so a control created in the
    // upper half needs no extra layout.
    bool     m_barAbove = false;
    // The placement last given to the icon's tip, kept to detect a change.
    bool     m_tipPlaced = false, m_tipAbove = false;
    Vec2     m_tipOffset = {0, 0};
};

}  // namespace

int32_t GmCtlSkProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<SkProgress>(hdr, payload, reply);
}

uint32_t GmCtlSkillProgressMaximum(float seconds) {
    // Checked before it becomes unsigned: NaN and negatives count nothing.
    if (!(seconds > 0))
        return 0;
    // Infinity passes the test above and is held here, before the conversion. Rounding up
    // afterwards gives even 0.0004 s a length of 1, so a positive time does not come out as 0.
    if (seconds > GM_CTL_SKILL_PROGRESS_MAX_SECONDS)
        seconds = GM_CTL_SKILL_PROGRESS_MAX_SECONDS;
    // In float, as the duration came: 0.1 s is 100, not 101.
    return (uint32_t)ceilf(seconds * 1000.0f);
}
