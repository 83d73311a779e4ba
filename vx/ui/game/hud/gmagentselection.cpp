// The target display: the hand-picked target's status over a tip tinted in
// its team colour, and the button that clears the selection.
#include "vx/ui/game/hud/gmagentstatus.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

namespace {

constexpr float    SIDE_INSET = 7, END_INSET = 9;
constexpr uint32_t PLACE_RIGHT = 138, PLACE_FILL = 96;
constexpr float    HEIGHT_FRACTION = 0.2f;
constexpr uint32_t MAP_FLAG_ENEMIES_ONLY = 0x20000;  // only foes carry a team tint
constexpr uint8_t  ALLEGIANCE_FOE = 3;
constexpr uint32_t TINT_ALPHA = 0x80000000;

// The clear button's images: normal, hover, pushed.
constexpr uint32_t CLEAR_TEX_OP = 7, CLEAR_LIST_FLAGS = 18, CLEAR_IMAGES = 3;
constexpr unsigned CLEAR_LAYER = 2;
constexpr float    CLEAR_SIDE = 16;
// One image list shared by the clear buttons, made in OnClassInit and closed in OnClassTerm.
// OnPaint draws nothing while it is null.
HFrameImageList    s_clearList = nullptr;

const GmViewLinks& L() { return LinksGet<GmViewLinks>(); }

// The tip's tint: the target's team colour at half alpha, none for a target
// without one or one the team colours do not apply to.
uint32_t Tint(AgentId target) {
    const GmViewLinks& l = L();
    // The id range is tested before the agent is validated, and its type is read only after that;
    // keep this order. In an outpost there is no tint at all.
    if (l.missionGetMap() == MISSION_MAP_OUTPOST || target >= AGENT_ID_LIMIT || !l.avValidate(target) ||
        l.avGetType(target) != AV_TYPE_CHAR)
        return 0;
    if ((l.missionGetMapFlags() & MAP_FLAG_ENEMIES_ONLY) && l.avGetAllegiance(target) != ALLEGIANCE_FOE)
        return 0;
    const uint32_t token = AgentGetTeamToken(target);
    if (token == GM_TARGET_TOKEN_NO_TEAM_C || token == GM_TARGET_TOKEN_NO_TEAM_N)
        return 0;
    const uint32_t color = AvCharGetTeamColor(target, false);
    // The colour's own alpha is replaced: 0xFF3366CC becomes 0x803366CC. Zero has to stay zero, as
    // it means no tint; adding the alpha would turn it into half-transparent black.
    return color ? (color & 0x00FFFFFF) | TINT_ALPHA : 0;
}

// Holds the status, the tip behind it and the clear button, and keeps no state of its own.
// GmTargetUpdate reads the selection afresh each time, at creation and on each selection message.
class Target : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        FrameCreate(id, GM_TARGET_STATUS_STYLE, GM_TARGET_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
        if (const FrameId tip = FrameCreate(id, 0, GM_TARGET_CHILD_TIP, UiCtlTipProc, 0, nullptr)) {
            FrameSetDepthLayer(tip, -1);
            FrameSetMouseFlags(tip, 0, ~0u);
        }
        if (const FrameId clear = FrameCreate(id, 0, GM_TARGET_CHILD_CLEAR, GmTargetClearProc, 0, nullptr))
            FrameSetDepthLayer(clear, 1);
        // Runs after the children are made, since it looks them up by id, and is needed because
        // the message reports only later changes.
        GmTargetUpdate(id);
        UiMsgSubscribe<UI_MSG_SELECTION_CHANGED>(id);
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {0, 1, 0, 2}); }
    // A click only clears the manual target. The children are hidden later, when the selection
    // message arrives, so the display follows the selection alone.
    void OnNotify(const FrameMsgNotify* notify) override {
        if (notify && notify->controlId == GM_TARGET_CHILD_CLEAR && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            L().avSelectSetManual(0);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        // The inner area for the button and the status: 200 by 40 gives 7 to 193 across and 9 to
        // 31 down. The tip ignores it and covers the whole frame. Both placements share m by
        // address, the button first and the filling status last, so keep that order.
        FrameRectF m = {SIDE_INSET, END_INSET, layout->width - SIDE_INSET, layout->height - END_INSET};
        if (const FrameId tip = FrameGetChild(frameId, GM_TARGET_CHILD_TIP))
            FrameSetRect(tip, {0, 0}, {layout->width, layout->height});
        if (const FrameId clear = FrameGetChild(frameId, GM_TARGET_CHILD_CLEAR))
            FrameMarginsPlace(clear, PLACE_RIGHT, &m, nullptr);
        if (const FrameId status = FrameGetChild(frameId, GM_TARGET_CHILD_STATUS))
            FrameMarginsPlace(status, PLACE_FILL, &m, nullptr);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        // A fifth of the width, but no more than the height on offer: a width of 200 asks for 40,
        // and gets 30 if only 30 is there.
        const float h = measure->width * HEIGHT_FRACTION;
        *measure->result = {measure->width, h < measure->height ? h : measure->height};
        Answer(0);
    }
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        if (msgId == UI_MSG_SELECTION_CHANGED)
            GmTargetUpdate(frameId);
        return 0;
    }
};

// Adds its images to the standard button, which runs beneath it and supplies the pushed state and
// the click.
class TargetClear : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_clearList, "!s_imageList"))
            s_clearList = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, CLEAR_TEX_OP, CLEAR_LIST_FLAGS,
                                                      Coord2u{16, 16}, Coord2u{64, 16},
                                                      UiArtName(UI_TIP_ART_CLOSE).c_str(), CLEAR_IMAGES);
    }
    static void OnClassTerm() {
        if (ALWAYS_TEXT(s_clearList, "s_imageList"))
            HandleClose(s_clearList);
        // Reset so that the class can be set up again, as OnClassInit expects a null list.
        s_clearList = nullptr;
    }
    void OnGetInsets(void* reply) override { AnswerInsets(reply, {0, 0, 0, 0}); }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {CLEAR_SIDE, CLEAR_SIDE};
        Answer(0);
    }
    // Hover, press and release only ask for a repaint; OnPaint reads the state itself, so none is
    // stored here.
    void OnHover(const void*) override { Redraw(); }
    void OnButtonDown(const FrameMsgMouse*) override { Redraw(); }
    void OnButtonUp(const FrameMsgMouse*) override { Redraw(); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        if (!paint || !(paint->layerFlags & (1u << CLEAR_LAYER)) || !s_clearList)
            return;
        // Pushed wins over hover, as the mouse is normally over the button while it is held down.
        const uint32_t image = CtlBtnIsPushed(frameId) ? 2 : FrameIsMouseOver(frameId) ? 1 : 0;
        FrameAddImage(frameId, paint->client, s_clearList, image, CLEAR_LAYER, nullptr);
    }

private:
    void Redraw() {
        if (FrameIsValid(frameId))
            FrameClearContentLayers(frameId, 1u << CLEAR_LAYER);
    }
};

}  // namespace

// The display shows only when there is a target and also a manual one, so a target that was not
// picked by hand keeps the children hidden. The status is told the agent either way, 0 included.
void GmTargetUpdate(FrameId target) {
    const FrameId status = FrameGetChild(target, GM_TARGET_CHILD_STATUS);
    const FrameId tip = FrameGetChild(target, GM_TARGET_CHILD_TIP);
    const FrameId clear = FrameGetChild(target, GM_TARGET_CHILD_CLEAR);
    const AgentId shown = L().avSelectGetTarget(), manual = L().avSelectGetManual();
    if (status)
        FrameSendMsg(status, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)(uintptr_t)shown, nullptr);
    const bool show = shown && manual;
    if (show && status) {
        // Must be tested before the loop below shows the children, or the status would always seem
        // visible. One already on screen fades in for the new target; one that was hidden is set
        // to full opacity at once, with a duration of 0.
        if (FrameIsShown(status))
            FrameFadeOpacity(status, GM_TARGET_FADE_FROM, 1, GM_TARGET_FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
        else
            FrameFadeOpacity(status, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
    }
    // Coloured before it is shown, so the old target's tint does not appear first.
    if (show && tip)
        UiCtlTipSetColor(tip, Tint(shown));
    for (FrameId child : {status, tip, clear})
        if (child)
            FrameShow(child, show ? 1 : 0);
}

int32_t GmTargetProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Target>(hdr, payload, reply);
}

int32_t GmTargetClearProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TargetClear, CtlBtnProc>(hdr, payload, reply);
}
