// The framing of a cutscene: black letterbox bars, a full-screen colour
// overlay for fades, subtitles in the lower bar, titles through the label,
// a skip button and the count of party members who voted to skip.  The
// cinematic module's messages are paired here: a second start changes
// nothing, and an end, a skip count or bars without a start act on nothing.
#include "vx/ui/game/hud/gmhud.h"
#include "vx/ui/game/hud/gmnoticeint.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grbuild.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"

#include <math.h>

float GmCinematicLetterboxHeight(float width, float height) {
    const float shaped = height - width / 1.85f;
    return fminf(fmaxf(shaped, height / 8), height / 2) / 2;
}

namespace gmcinematic {

constexpr uint32_t STYLE_SKIP = 0x222100, STYLE_BAR = 0x100, STYLE_OVERLAY = 0x80, STYLE_COUNT = 0x101;
constexpr uint32_t STYLE_SUBTITLE = 0x100;
constexpr int32_t  DEPTH_SKIP = 2, DEPTH_BAR = 1, DEPTH_OVERLAY = -1, DEPTH_TITLE = 0;
constexpr uint32_t TEXT_SKIP = 755, TEXT_SKIP_COUNT = 756, TEXT_TITLE = 47340, TEXT_SUBTITLE = 47341;
constexpr int32_t  SUBTITLE_TEXT_STYLE = 11;
constexpr uint32_t SUBTITLE_FORMAT = 16;
constexpr uint32_t KEY_FLAGS = 41, KEY_STATE = 6;
constexpr uint32_t BLACK = 0xFF000000, WHITE = 0xFFFFFFFF;
constexpr uint32_t OVERLAY_OP = 7;
constexpr float    START_TITLE_SECONDS = 5000, END_FADE_SECONDS = 0.5f, SUBTITLE_SHARE = 0.8f;
constexpr uint32_t TIMER_SUBTITLE = 0;
constexpr uint32_t BAR_MATERIAL_FLAGS = 992;

class GmCinematicEffects : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override;
    void OnKeyDown(const FrameMsgKey* key) override {
        if (key && key->key == GM_CINE_KEY_BARS && key->word2 == KEY_STATE && GmNoticeL().missionIsDeveloper())
            Bars(!FrameGetChild(frameId, GM_CINE_CHILD_BAR_BOTTOM));
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify || notify->controlId != GM_CINE_CHILD_SKIP || notify->notifyId != CTL_BTN_NOTIFY_CLICKED ||
            !FrameIsEnabled(notify->frameId))
            return;
        FrameEnable(notify->frameId, 0);
        if (m_running)
            GmNoticeL().cinematicRequestSkip();
    }
    void OnLayout(const FrameMsgLayout* layout) override;
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result)
            *measure->result = {measure->width, measure->height};
        Answer(0);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (timer && timer->code == TIMER_SUBTITLE)
            RemoveSubtitle();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

private:
    void RegisterKeys() {
        if (GmNoticeL().missionIsDeveloper())
            FrameRegisterKey(frameId, GM_CINE_KEY_BARS, KEY_FLAGS);
    }
    void Bars(bool on);
    void Overlay(uint32_t color, uint32_t op, float seconds);
    void RemoveSubtitle() {
        FrameKillTimer(frameId, TIMER_SUBTITLE);
        if (const FrameId subtitle = FrameGetChild(frameId, GM_CINE_CHILD_SUBTITLE))
            FrameDestroy(subtitle);
    }
    void Start(uint32_t resumed);
    void End();
    void Title(const wchar_t* title, const wchar_t* subtitle, float seconds);

    bool     m_running = false;
    uint32_t m_resumed = 0;
};

void GmCinematicEffects::OnCreate(const FrameMsgCreate*) {
    FrameSetMouseFlags(frameId, 0, ~0u);
    RegisterKeys();
    if (Styles() & GM_CINE_STYLE_PENDING)
        Overlay(BLACK, OVERLAY_OP, 0);
    UiMsgSubscribe<UI_MSG_CINEMATIC_SKIP_COUNT>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_START>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_SUBTITLE>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_TITLE>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_BARS>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_END>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_SKIP_DISABLE>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_FADE_IN>(frameId);
    UiMsgSubscribe<UI_MSG_CINEMATIC_FADE_OUT>(frameId);
    UiMsgSubscribe<UI_MSG_MISSION_PRIVILEGES>(frameId);
}

void GmCinematicEffects::Bars(bool on) {
    if (!on) {
        for (int32_t code : {GM_CINE_CHILD_BAR_BOTTOM, GM_CINE_CHILD_BAR_TOP})
            if (const FrameId bar = FrameGetChild(frameId, code))
                FrameDestroy(bar);
        return;
    }
    if (FrameGetChild(frameId, GM_CINE_CHILD_BAR_BOTTOM) || FrameGetChild(frameId, GM_CINE_CHILD_BAR_TOP))
        return;
    HGrMaterial black = GrBuildColorMaterial(BLACK, BAR_MATERIAL_FLAGS, 0);
    const CtlImgTexture image = {black, {1, 1}, {0, 0}, {0, 0}};
    for (int32_t code : {GM_CINE_CHILD_BAR_BOTTOM, GM_CINE_CHILD_BAR_TOP})
        if (const FrameId bar = FrameCreate(frameId, STYLE_BAR, code, CtlImgProc, (uintptr_t)&image, nullptr)) {
            FrameSetDepthLayer(bar, DEPTH_BAR);
            FrameSetMouseFlags(bar, 0, ~0u);
        }
    if (black)
        HandleClose(black);
}

void GmCinematicEffects::Overlay(uint32_t color, uint32_t op, float seconds) {
    FrameId overlay = FrameGetChild(frameId, GM_CINE_CHILD_OVERLAY);
    if (!overlay) {
        overlay = FrameCreate(frameId, STYLE_OVERLAY, GM_CINE_CHILD_OVERLAY, CtlImgProc, 0, nullptr);
        if (!overlay)
            return;
        FrameSetOpacity(overlay, 0);
        FrameSetDepthLayer(overlay, DEPTH_OVERLAY);
        FrameSetMouseFlags(overlay, 0, ~0u);
    }
    if (HGrTexture texture = GrBuildColorTexture(color)) {
        HGrMaterial material = GmHudTextureMaterial(texture, op);
        HandleClose(texture);
        CtlImgSetTexture(overlay, material, {0, 0}, {1, 1}, {0, 0});
        if (material)
            HandleClose(material);
    }
    if (seconds > 0)
        FrameFadeOpacity(overlay, 0, 1, seconds, 0);
    else
        FrameSetOpacity(overlay, 1);
}

void GmCinematicEffects::Title(const wchar_t* title, const wchar_t* subtitle, float seconds) {
    const GmLabelParams params = {title, subtitle, false, seconds, WHITE};
    if (const FrameId label = GmLabelCreate(frameId, GM_CINE_CHILD_TITLE, params))
        FrameSetDepthLayer(label, DEPTH_TITLE);
}

void GmCinematicEffects::Start(uint32_t resumed) {
    if (m_running)
        return;
    m_running = true;
    const FrameId skip =
        FrameCreate(frameId, STYLE_SKIP, GM_CINE_CHILD_SKIP, UiCtlBtnProc, (uintptr_t)TextEncode(TEXT_SKIP), nullptr);
    if (skip)
        FrameSetDepthLayer(skip, DEPTH_SKIP);
    if (const FrameId count = FrameCreate(frameId, STYLE_COUNT, GM_CINE_CHILD_SKIP_COUNT, CtlTextProc, 0, nullptr)) {
        FrameSetDepthLayer(count, DEPTH_SKIP);
        FrameShow(count, 0);
    }
    Bars(true);
    if (!resumed) {
        Overlay(BLACK, OVERLAY_OP, 0);
        TArray<wchar_t> title, subtitle;
        TextEncodeToBuffer(&title, TEXT_TITLE);
        TextEncodeToBuffer(&subtitle, TEXT_SUBTITLE);
        Title(title.Ptr(), subtitle.Ptr(), START_TITLE_SECONDS);
    }
    m_resumed = resumed;
}

void GmCinematicEffects::End() {
    if (!m_running)
        return;
    m_running = false;
    for (int32_t code : {GM_CINE_CHILD_SKIP, GM_CINE_CHILD_SKIP_COUNT})
        if (const FrameId child = FrameGetChild(frameId, code))
            FrameDestroy(child);
    Bars(false);
    RemoveSubtitle();
    if (const FrameId overlay = FrameGetChild(frameId, GM_CINE_CHILD_OVERLAY))
        FrameFadeOpacity(overlay, 1, 0, END_FADE_SECONDS, FRAME_FADE_DESTROY);
    if (!m_resumed)
        if (const FrameId title = FrameGetChild(frameId, GM_CINE_CHILD_TITLE))
            FrameDestroy(title);
}

int32_t GmCinematicEffects::OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) {
    if (const UiMsgSkipCount* m = UiMsgPayload<UI_MSG_CINEMATIC_SKIP_COUNT>(msgId, payload)) {
        if (const FrameId count = FrameGetChild(frameId, GM_CINE_CHILD_SKIP_COUNT)) {
            if (m->votes)
                CtlTextSetCodedText(count, TextEncodeParams(TEXT_SKIP_COUNT, TEXT_PARAM_NUM1, m->votes,
                                                            TEXT_PARAM_NUM1 + 1, m->players, 0));
            FrameShow(count, m->votes ? 1 : 0);
            FrameInvalidateLayout(frameId);
        }
    } else if (const UiMsgCinematicStart* m = UiMsgPayload<UI_MSG_CINEMATIC_START>(msgId, payload)) {
        Start(m->received);
    } else if (const UiMsgCinematicSubtitle* m = UiMsgPayload<UI_MSG_CINEMATIC_SUBTITLE>(msgId, payload)) {
        RemoveSubtitle();
        if (const FrameId subtitle =
                FrameCreate(frameId, STYLE_SUBTITLE, GM_CINE_CHILD_SUBTITLE, CtlTextMlProc, 0, nullptr)) {
            FrameSetDepthLayer(subtitle, DEPTH_SKIP);
            FrameSetTextStyle(subtitle, SUBTITLE_TEXT_STYLE);
            FrameSendMsg(subtitle, CTL_TEXTML_MSG_SET_FORMAT, (const void*)(uintptr_t)SUBTITLE_FORMAT, nullptr);
            FrameSetMouseFlags(subtitle, 0, ~0u);
            if (m->text)
                CtlTextMlSetCodedText(subtitle, m->text);
        }
        FrameSetTimer(frameId, TIMER_SUBTITLE, (float)m->ms / 1000);
    } else if (const UiMsgCinematicTitle* m = UiMsgPayload<UI_MSG_CINEMATIC_TITLE>(msgId, payload)) {
        Title(m->title, m->subtitle, (float)m->ms / 1000);
    } else if (const UiMsgCinematicBars* m = UiMsgPayload<UI_MSG_CINEMATIC_BARS>(msgId, payload)) {
        if (m_running)
            Bars(m->on != 0);
    } else if (msgId == UI_MSG_CINEMATIC_END) {
        End();
    } else if (msgId == UI_MSG_CINEMATIC_SKIP_DISABLE) {
        if (const FrameId skip = FrameGetChild(frameId, GM_CINE_CHILD_SKIP))
            FrameEnable(skip, 0);
    } else if (const UiMsgCinematicFadeIn* m = UiMsgPayload<UI_MSG_CINEMATIC_FADE_IN>(msgId, payload)) {
        if (const FrameId overlay = FrameGetChild(frameId, GM_CINE_CHILD_OVERLAY))
            FrameFadeOpacity(overlay, 1, 0, m->seconds, FRAME_FADE_DESTROY);
    } else if (const UiMsgCinematicFadeOut* m = UiMsgPayload<UI_MSG_CINEMATIC_FADE_OUT>(msgId, payload)) {
        Overlay(m->argb, m->mode, m->seconds);
    } else if (msgId == UI_MSG_MISSION_PRIVILEGES) {
        FrameUnregisterKeys(frameId);
        RegisterKeys();
    }
    return 0;
}

void GmCinematicEffects::OnLayout(const FrameMsgLayout* layout) {
    if (!layout)
        return;
    const float w = layout->width, h = layout->height;
    const float b = GmCinematicLetterboxHeight(w, h);
    if (const FrameId bar = FrameGetChild(frameId, GM_CINE_CHILD_BAR_BOTTOM))
        FrameSetRect(bar, {0, 0}, {w, b});
    if (const FrameId bar = FrameGetChild(frameId, GM_CINE_CHILD_BAR_TOP))
        FrameSetRect(bar, {0, h - b}, {w, b});
    if (const FrameId skip = FrameGetChild(frameId, GM_CINE_CHILD_SKIP)) {
        const Vec2 s = FrameMeasure(skip, {w, b});
        FrameSetRect(skip, {w - s.x, 0}, s);
    }
    if (const FrameId count = FrameGetChild(frameId, GM_CINE_CHILD_SKIP_COUNT)) {
        const Vec2 s = FrameMeasure(count, {w, b});
        FrameSetRect(count, {(w - s.x) / 2, h - b + (b - s.y) / 2}, s);
    }
    if (const FrameId subtitle = FrameGetChild(frameId, GM_CINE_CHILD_SUBTITLE)) {
        const Vec2 s = FrameMeasure(subtitle, {SUBTITLE_SHARE * w, b});
        FrameSetRect(subtitle, {(w - s.x) / 2, (b - s.y) / 2}, s);
    }
    if (const FrameId overlay = FrameGetChild(frameId, GM_CINE_CHILD_OVERLAY))
        FrameSetRect(overlay, {0, 0}, {w, h});
    if (const FrameId title = FrameGetChild(frameId, GM_CINE_CHILD_TITLE))
        FrameSetRect(title, {0, 0}, {w, h});
}

}  // namespace gmcinematic

int32_t GmCinematicEffectsProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmcinematic::GmCinematicEffects>(hdr, payload, reply);
}
