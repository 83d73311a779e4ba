/*
 * Runs one speech bubble from creation to its own fade-out. Creation copies the texts, builds the
 * title, body and doll, and leaves the window at opacity 0 until a start. A start needs a known
 * display time: with one given, the host's start message is enough; otherwise the later of that
 * message and the decoding of the body text begins it. From then on a timer ends the bubble, and
 * the host may shorten or cancel it. Timer, hurry and cancel all end in one fade that destroys the
 * window.
 */
#include "vx/ui/game/gmagentdlg.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmapi.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <string>

namespace {

constexpr uint32_t TEXT_STYLE = 0x300;
constexpr int32_t  TITLE_TEXT_STYLE = 8, BODY_TEXT_STYLE = 7;
constexpr uint32_t DOLL_STYLE = DOLL_STYLE_CLEAR;
constexpr uint32_t DOLL_SKIN_FLAGS = 1;
constexpr float    DOLL_GAP = 4;
constexpr unsigned EQUIP_SHOWN = 5;
constexpr uint32_t ZOOM_FACE = 3;

class AgentDialogue : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const GmAgentDialogueCreate* record = create ? (const GmAgentDialogueCreate*)create->createParam : nullptr;
        // Without a record or a body nothing is built and m_seconds stays 0, so a later start
        // message does nothing either.
        if (!ALWAYS_TEXT(record && record->body, "msg.createParam"))
            return;
        m_agent = record->agent;
        // Set before the text children exist, because OnNotify reads it: 2500 ms gives 2.5 and the
        // decode is then ignored, while 0 leaves the time to the decode.
        m_seconds = (float)record->ms / 1000;
        m_title = record->title ? record->title : L"";
        m_body = record->body;
        const FrameId id = frameId;
        const struct {
            int32_t        code;
            int32_t        textStyle;
            const wchar_t* text;
        } texts[] = {{GM_AGENT_DLG_CHILD_TITLE, TITLE_TEXT_STYLE, m_title.c_str()},
                     {GM_AGENT_DLG_CHILD_BODY, BODY_TEXT_STYLE, m_body.c_str()}};
        for (const auto& t : texts)
            if (const FrameId text = FrameCreate(id, TEXT_STYLE, t.code, CtlTextMlProc, 0, nullptr)) {
                FrameSetTextStyle(text, t.textStyle);
                FrameSetMouseFlags(text, 0, ~0u);
                if (*t.text)
                    CtlTextMlSetCodedText(text, t.text);
            }
        // Creating children and setting their texts runs other code, so the window is checked
        // before it is used again.
        if (!FrameIsValid(id))
            return;
        FrameSetOpacity(id, 0);
        FrameMsgSubscribe(id, FRAME_MSG_TIMING);
        MakeDoll();
    }
    // The time shown runs on the frame clock, the one the timers keep.
    void OnTiming(const void* payload) override {
        const float* t = (const float*)payload;
        // Only positive, finite steps count, so m_elapsed never runs backwards or turns into NaN,
        // which would upset the comparisons in Hurry.
        if (m_started && t && t[1] > 0 && isfinite(t[1]))
            m_elapsed += t[1];
        DollAlpha();
    }
    int32_t OnControlMsg(uint32_t msgId, const void*, void* reply, bool* answered) override {
        switch (msgId) {
        case AGENTDLG_MSG_START:
            // Still 0 means the body is not decoded yet; OnNotify then starts the bubble once the
            // time is known.
            if (m_seconds != 0)
                Start();
            break;
        case AGENTDLG_MSG_CANCEL:
            *answered = true;
            // The host gets 0 while the bubble leaves by its own fade; unlike the timer's end,
            // this path sends no FINISHED.
            if (reply)
                *(uint32_t*)reply = 0;
            FrameKillTimer(frameId, GM_AGENT_DLG_TIMER);
            FadeOut();
            break;
        case AGENTDLG_MSG_HURRY: Hurry(); break;
        default: break;
        }
        return 0;
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify || notify->controlId != GM_AGENT_DLG_CHILD_BODY || notify->notifyId != CTL_TEXTML_NOTIFY_DECODED)
            return;
        // A time that was given, or already derived, stands. This also keeps a repeated decode
        // from starting the bubble again.
        if (m_seconds != 0)
            return;
        TArray<wchar_t> decoded;
        CtlTextMlGetDecodedText(notify->frameId, &decoded);
        m_seconds = GmTextGetDisplaySeconds(decoded.Count() ? decoded.Ptr() : L"");
        // If the host says no, the time is kept and its later start message finds it nonzero.
        if (AskHost(AGENTDLG_NOTIFY_MAY_RUN))
            Start();
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || timer->code != GM_AGENT_DLG_TIMER)
            return;
        FrameKillTimer(frameId, GM_AGENT_DLG_TIMER);
        FadeOut();
        FrameNotify(frameId, AGENTDLG_NOTIFY_FINISHED, 0, 0);
    }
    void OnButtonDown(const FrameMsgMouse* mouse) override {
        // A double click destroys the window at once, without the fade.
        if (mouse && mouse->button == 0 && mouse->doubleClick)
            FrameDestroy(frameId);
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (layout)
            Arrange(layout->width, true);
        Answer(0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure || !measure->result)
            return;
        *measure->result = Arrange(0, false);
        Answer(0);
    }

private:
    bool AskHost(uint32_t question) {
        // Starts as false, so a host that does not answer counts as a no.
        bool yes = false;
        FrameNotify(frameId, question, 0, (uintptr_t)&yes);
        return yes;
    }
    void Doll(uint32_t msgId, const void* payload) {
        if (const FrameId doll = FrameGetChild(frameId, GM_AGENT_DLG_CHILD_DOLL))
            FrameSendMsg(doll, msgId, payload, nullptr);
    }
    // Told on a change only: the timing message comes every frame.
    void DollAlpha() {
        const float opacity = FrameGetOpacity(frameId);
        if (opacity == m_dollAlpha)
            return;
        m_dollAlpha = opacity;
        Doll(DOLL_MSG_SET_ALPHA, &opacity);
    }
    // The speaker as the agent view shows it, dressed as a player when it is one.
    void MakeDoll() {
        const FrameId id = frameId;
        // Called at creation and again at the start, so a speaker without a preview model at first
        // gets a second chance; a doll already there is kept.
        if (FrameGetChild(id, GM_AGENT_DLG_CHILD_DOLL))
            return;
        HModel     model = nullptr;
        HComposite composite = nullptr;
        AvCharGetPreviewModel(m_agent, &model, &composite);
        if (!model)
            return;
        const FrameId doll = FrameCreate(id, DOLL_STYLE, GM_AGENT_DLG_CHILD_DOLL, GmDollProc, 0, nullptr);
        if (doll) {
            FrameAddClass(doll, UiCtlPanelProc, DOLL_SKIN_FLAGS);
            const GmDollInteraction still = {0, GM_DOLL_ZOOM_ENTRIES, 0};
            Doll(DOLL_MSG_SET_INTERACTION, &still);
            // A nonzero look marks a player: the model is cleared, then rebuilt from appearance
            // and equipment. Other speakers hand over the preview model itself.
            if (const uint32_t look = CharCliPlayerGetAppearance(m_agent)) {
                const GmDollModel reset = {nullptr};
                Doll(DOLL_MSG_SET_MODEL, &reset);
                Doll(DOLL_MSG_SET_APPEARANCE, &look);
                for (unsigned entry = 0; entry < EQUIP_SHOWN; ++entry) {
                    const uint32_t item = CharCliPlayerGetEquipItem(m_agent, entry);
                    // The low 16 bits pick the item and the high 16 travel along as the third
                    // field: 0x00020015 gives 0x15 and 2. A zero low half is skipped.
                    if (!(item & 0xFFFF))
                        continue;
                    const GmDollItem part = {item & 0xFFFF, CharCliPlayerGetEquipDye(m_agent, entry), item >> 16};
                    Doll(DOLL_MSG_SET_ITEM, &part);
                }
            } else {
                const GmDollModel handed = {model};
                Doll(DOLL_MSG_SET_MODEL, &handed);
            }
            const GmDollZoomTarget face = {ZOOM_FACE, 1};
            Doll(DOLL_MSG_SET_ZOOM_TARGET, &face);
            // No opacity equals -1, so the new doll is told the current one even if it has not
            // changed since the last telling.
            m_dollAlpha = -1;
            DollAlpha();
        }
        HandleClose(model);
        if (composite)
            HandleClose(composite);
    }
    void Start() {
        const FrameId id = frameId;
        MakeDoll();
        FrameFadeOpacity(id, 0, 1, GM_AGENT_DLG_FADE_SECONDS, 0);
        // With a sibling waiting, 7 seconds become 4. Otherwise the fade-in is added on top, so 3
        // seconds become 4 whether or not one waits.
        if (AskHost(AGENTDLG_NOTIFY_BRIEF) && m_seconds > GM_AGENT_DLG_BRIEF_SECONDS)
            m_seconds = GM_AGENT_DLG_BRIEF_SECONDS;
        else
            m_seconds += GM_AGENT_DLG_FADE_SECONDS;
        FrameKillTimer(id, GM_AGENT_DLG_TIMER);
        FrameSetTimer(id, GM_AGENT_DLG_TIMER, m_seconds);
        UiPlaySound(UiArtName(GM_AGENT_DLG_SOUND).c_str(), 0);
        const UiMsgChatLineAgent line = {GM_AGENT_DLG_CHAT_TYPE, m_body.c_str(), m_title.c_str(), m_agent, 1};
        UiMsgBroadcast<UI_MSG_CHAT_LINE_AGENT>(&line);
        // Receivers of the broadcast may have destroyed the window, and this object with it, so
        // members are written only after this check.
        if (!FrameIsValid(id))
            return;
        m_started = true;
        m_elapsed = 0;
    }
    // Hurried before it started, a dialogue has nothing to shorten.
    void Hurry() {
        if (!m_started || !AskHost(AGENTDLG_NOTIFY_MAY_RUN))
            return;
        const float elapsed = m_elapsed;
        const FrameId id = frameId;
        if (elapsed >= GM_AGENT_DLG_BRIEF_SECONDS) {
            FrameKillTimer(id, GM_AGENT_DLG_TIMER);
            FadeOut();
            FrameNotify(id, AGENTDLG_NOTIFY_FINISHED, 0, 0);
        } else if (m_seconds > GM_AGENT_DLG_BRIEF_SECONDS) {
            // The timer is set anew for what is left of the brief time: 1.5 seconds into an 8
            // second bubble leaves 2.5. As m_seconds is then at most 4, another hurry before the 4
            // second mark changes nothing.
            m_seconds = GM_AGENT_DLG_BRIEF_SECONDS - elapsed;
            FrameKillTimer(id, GM_AGENT_DLG_TIMER);
            FrameSetTimer(id, GM_AGENT_DLG_TIMER, m_seconds);
        }
    }
    void FadeOut() {
        // Several paths can end the bubble; the first one wins, and its fade begins at the present
        // opacity, which may be partway through the fade-in.
        if (m_fading)
            return;
        m_fading = true;
        FrameFadeOpacity(frameId, FrameGetOpacity(frameId), 0, GM_AGENT_DLG_FADE_SECONDS, FRAME_FADE_DESTROY);
    }
    // The doll in a top corner, the title beside it, a line, the body.
    Vec2 Arrange(float width, bool place) {
        const FrameId id = frameId;
        const FrameId doll = FrameGetChild(id, GM_AGENT_DLG_CHILD_DOLL);
        // With a doll, side is 74. At width 300 the texts get 226, starting at x 74, or at x 0
        // with a right-hand doll at x 230.
        const float   side = doll ? GM_AGENT_DLG_DOLL_SIDE + DOLL_GAP : 0;
        const bool    right = (Styles() & GM_AGENT_DLG_STYLE_DOLL_RIGHT) != 0;
        const float   textX = right ? 0 : side;
        const FrameId title = FrameGetChild(id, GM_AGENT_DLG_CHILD_TITLE), body = FrameGetChild(id, GM_AGENT_DLG_CHILD_BODY);
        // Placing wraps the texts to the width left over; measuring ignores width and asks for
        // their unbounded sizes.
        const Vec2    t = title ? (place ? FrameMeasure(title, {fmaxf(width - side, 1), 0}) : FrameMeasureUnbounded(title))
                                : Vec2{0, 0};
        const Vec2    b = body ? (place ? FrameMeasure(body, {fmaxf(width - side, 1), 0}) : FrameMeasureUnbounded(body))
                               : Vec2{0, 0};
        const float line = FrameGetStyleLineHeight(0);
        if (place) {
            if (doll)
                FrameSetRect(doll, {right ? width - GM_AGENT_DLG_DOLL_SIDE : 0, 0},
                             {GM_AGENT_DLG_DOLL_SIDE, GM_AGENT_DLG_DOLL_SIDE});
            if (title)
                FrameSetRect(title, {textX, 0}, {fmaxf(width - side, 0), t.y});
            if (body)
                FrameSetRect(body, {textX, t.y + line}, {fmaxf(width - side, 0), b.y});
        }
        const float textHeight = t.y + line + b.y;
        // The height is never less than the doll's: texts of 16 and 20 with a line of 16 make 52,
        // so 70 is returned.
        return {side + fmaxf(t.x, b.x), fmaxf(doll ? GM_AGENT_DLG_DOLL_SIDE : 0, textHeight)};
    }

    uint32_t     m_agent = 0;
    // 0 while unknown, then the display time; after Hurry shortens it, the time that remained at
    // that moment.
    float        m_seconds = 0;
    std::wstring m_title, m_body;
    bool         m_started = false;  // the clock below runs
    float        m_elapsed = 0;      // seconds since the start
    bool         m_fading = false;
    float        m_dollAlpha = -1;  // last told to the doll
};

}  // namespace

int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<AgentDialogue, UiCtlTipProc>(hdr, payload, reply);
}
