// The experience bar: a thin stat bar (horizontal, or vertical in a window
// taller than wide) and the attribute-points link beside it on the side
// away from the nearer screen edge.
#include "vx/ui/game/hud/gmlevelprogress.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/pref/pref.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uictlbase.h"

namespace {

// Shows the experience gained within the current level as a bar, with a link beside it while
// points wait to be spent. The link follows a preference flag: a new level sets it, a click on the
// link or a point count of 0 clears it, and the preference's message makes ShowLink create or
// destroy the link. Update reads the stats afresh instead of taking values from the messages.
// OnMoved notes the window's shape and place, and OnLayout uses them to put the link on the proper
// side.
constexpr uint32_t LINK_STYLE = 0x20120;
constexpr uint32_t BAR_STYLE = 0x10080;
constexpr uint32_t BAR_MOUSE = FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER;
constexpr uint32_t BAR_SKIN = 4;
constexpr TextId   TEXT_LINK = 822;
constexpr TextId   TEXT_LEVEL = 821;
constexpr uint32_t CALL_KIND_TARGET = 2;
constexpr float    BAR_FRACTION = 0.08f;  // of the long side
constexpr float    BAR_MIN = 4;

class LevelProgress : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnNotify(const FrameMsgNotify* n) override;
    void OnMoved(const FrameMsgResized* r) override;
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void ShowLink(bool show);
    void Update(bool label);

    // Written by OnMoved alone. Until it finds a difference they stand for a wide bar in the upper
    // left part of the parent.
    bool m_tall = false;
    bool m_lower = false;
    bool m_right = false;
};

void LevelProgress::OnCreate(const FrameMsgCreate*) {
    // The window gives up its mouse flags and the bar gets its own, so clicks arrive in OnNotify
    // as the bar's notifications.
    FrameSetMouseFlags(frameId, 0, ~0u);
    if (const FrameId bar = FrameCreate(frameId, BAR_STYLE, GM_LEVEL_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr)) {
        FrameSetMouseFlags(bar, BAR_MOUSE, 0);
        FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SKIN, (const void*)(uintptr_t)BAR_SKIN, nullptr);
    }
    // The flag may have been set before this window existed, and no message will repeat it, so the
    // stored value is read once here.
    ShowLink(PrefGetFlag(GM_LEVEL_PREF_POINTS_WAIT) != 0);
    Update(true);
    UiMsgSubscribe<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(frameId);
    UiMsgSubscribe<UI_MSG_CHAR_STAT_CHANGED>(frameId);
    FrameMsgSubscribe(frameId, PREF_MSG_FLAG);
}

// Acts only when the link's presence differs from what is asked, so repeated calls neither add a
// second link nor destroy a missing one.
void LevelProgress::ShowLink(bool show) {
    const FrameId link = FrameGetChild(frameId, GM_LEVEL_CHILD_LINK);
    if (show && !link)
        FrameCreate(frameId, LINK_STYLE, GM_LEVEL_CHILD_LINK, CtlTextBtnProc, (uintptr_t)TextEncode(TEXT_LINK), nullptr);
    else if (!show && link)
        FrameDestroy(link);
    FrameInvalidateLayout(frameId);
}

// The experience within the level: at the last level (no next level, its
// end saturated) the bar is full; experience below the level's start, which
// the level table never gives, fills nothing rather than wrapping.
void LevelProgress::Update(bool label) {
    const FrameId bar = FrameGetChild(frameId, GM_LEVEL_CHILD_BAR);
    if (!bar)
        return;
    const uint32_t experience = CharCliStatGet(CHAR_STAT_EXPERIENCE);
    uint32_t start = 0, end = 0;
    CharCliExperienceGetLevelRange(experience, &start, &end);
    uint32_t maximum = 1, value = 1;
    if (end != UINT32_MAX) {
        ALWAYS_TEXT(experience >= start, "experience >= levelStart");
        ALWAYS_TEXT(experience <= end, "experience <= levelTerm");
        // With a level from 2000 to 4600 and 2650 experience, the maximum is 2600 and the value
        // 650, a quarter of the bar. An empty range counts as 1, so the maximum is never 0.
        maximum = end > start ? end - start : 1;
        value = experience > start ? experience - start : 0;
        if (value > maximum)
            value = maximum;
    }
    CtlProgressSetMaximum(bar, maximum);
    CtlProgressSetCurrent(bar, value);
    // The text names just the level, so a change of experience leaves it alone.
    if (label)
        CtlProgressSetText(bar, TextEncodeParams(TEXT_LEVEL, TEXT_PARAM_NUM1, CharCliStatGet(CHAR_STAT_LEVEL), 0));
}

void LevelProgress::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    if (n->controlId == GM_LEVEL_CHILD_LINK && n->notifyId == CTL_TEXTBTN_NOTIFY_CLICKED) {
        // The parent is told before the flag is cleared, because clearing it leads to ShowLink
        // destroying the link that sent this click.
        FrameNotify(frameId, GM_LEVEL_NOTIFY_LINK, 0, 0);
        PrefSetFlag(GM_LEVEL_PREF_POINTS_WAIT, 0);
        return;
    }
    if (n->controlId != GM_LEVEL_CHILD_BAR || n->notifyId != FRAME_NOTIFY_MOUSE)
        return;
    // notifyData is read as a mouse record only once the notify id has shown that it is one.
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)n->notifyData;
    if (!mouse || mouse->button != 0)
        return;
    // A click on the bar selects the player's own character, and with the announce key held also
    // calls it as a target. Both are skipped when the controlled agent is not valid.
    const GmViewLinks& links = LinksGet<GmViewLinks>();
    const AgentId character = links.avGetControlled();
    if (!links.avValidate(character))
        return;
    links.avSelectSetManual(character);
    if (links.announceKeyIsDown())
        links.charAgentCall(CALL_KIND_TARGET, character);
}

void LevelProgress::OnMoved(const FrameMsgResized* r) {
    if (!r)
        return;
    const bool tall = r->height > r->width;
    // The centres are compared, with y growing upwards. In a parent 600 high, a bar at y 10 and 20
    // high has its centre at 20, below 300, so it is lower. A bar exactly in the middle counts as
    // neither lower nor right.
    const bool lower = r->parentHeight / 2 > r->y + r->height / 2;
    const bool right = r->parentWidth / 2 < r->x + r->width / 2;
    // The link's place depends on these three values, so a move that changes none of them needs no
    // new layout.
    if (tall == m_tall && lower == m_lower && right == m_right)
        return;
    m_tall = tall;
    m_lower = lower;
    m_right = right;
    FrameInvalidateLayout(frameId);
}

void LevelProgress::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width, h = layout->height;
    if (const FrameId bar = FrameGetChild(frameId, GM_LEVEL_CHILD_BAR))
        FrameSetRect(bar, {0, 0}, {w, h});
    const FrameId link = FrameGetChild(frameId, GM_LEVEL_CHILD_LINK);
    if (!link)
        return;
    Vec2 size = FrameMeasureUnbounded(link);
    // Under a wide bar the link is stretched to the bar's width, but a link that needs more room
    // keeps its measured size.
    if (!m_tall && w >= size.x)
        size.x = w;
    // Beside a tall bar the link is centred and may reach past both sides: a bar 10 wide and a
    // link 80 wide give x = -35. On the right half a wider link ends at the bar's right edge and
    // grows to the left.
    const float x = m_tall ? w / 2 - size.x / 2 : m_right ? w - size.x : 0;
    // The link lies outside the window, one unit from the bar. A link 16 high starts at h + 1 for
    // a lower bar, and otherwise runs from -17 to -1.
    const float y = m_lower ? h + 1 : -1 - size.y;
    FrameSetRect(link, {x, y}, size);
}

void LevelProgress::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const float w = measure->width, h = measure->height;
    auto thin = [](float side, float across) {
        // Thickness is 8% of the long side, held to the space across and then raised to BAR_MIN. A
        // window of 1000 by 200 gives 80, one of 1000 by 50 gives 50, and a long side of 40 gives
        // 4 instead of 3.2.
        const float t = BAR_FRACTION * side < across ? BAR_FRACTION * side : across;
        return t < BAR_MIN ? BAR_MIN : t;
    };
    *measure->result = h <= w ? Vec2{w, thin(w, h)} : Vec2{thin(h, w), h};
}

int32_t LevelProgress::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgAttributePoints* points = UiMsgPayload<UI_MSG_ATTRIBUTE_POINTS_CHANGED>(msgId, payload)) {
        // A count of 0 clears the flag, but a count above 0 does not set it; that is left to a new
        // level.
        if (!points->points)
            PrefSetFlag(GM_LEVEL_PREF_POINTS_WAIT, 0);
    } else if (const UiMsgStat* stat = UiMsgPayload<UI_MSG_CHAR_STAT_CHANGED>(msgId, payload)) {
        if (stat->stat == CHAR_STAT_EXPERIENCE) {
            Update(false);
        } else if (stat->stat == CHAR_STAT_LEVEL) {
            Update(true);
            // The link is not created here: setting the flag sends the preference's message, and
            // the branch below shows it.
            PrefSetFlag(GM_LEVEL_PREF_POINTS_WAIT, 1);
        }
    } else if (msgId == PREF_MSG_FLAG && payload) {
        const PrefMsg* pref = (const PrefMsg*)payload;
        if (pref->pref == GM_LEVEL_PREF_POINTS_WAIT)
            ShowLink(pref->value != 0);
    }
    return 0;
}

}  // namespace

int32_t GmLevelProgressProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<LevelProgress>(hdr, payload, reply);
}
