// The agent status dots.
#include "vx/ui/game/hud/gmagentstatusdot.h"

#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frplace.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <algorithm>

namespace {

constexpr uint32_t IMAGE_LIST_FLAGS = 18;
constexpr uint32_t DOT_BITS[GM_STATUS_DOTS] = {0x80, 0x2, 0x800, 0x8000};

HFrameImageList s_dotImageList = nullptr;
HFrameImageList s_comboImageList = nullptr;

class StatusDot : public UiCtlBase {
public:
    static void OnClassInit() {
        if (ALWAYS_TEXT(!s_dotImageList, "!s_dotImageList"))
            s_dotImageList = FrameImageListCreateFromArt(GR_FORMAT_ARGB4444, UI_ART_TEX_OP, IMAGE_LIST_FLAGS,
                                                         Coord2u{16, 16}, Coord2u{32, 32},
                                                         UiArtName(GM_STATUS_DOT_ART_DOTS).c_str(), GM_STATUS_DOTS);
        if (ALWAYS_TEXT(!s_comboImageList, "!s_comboImageList"))
            s_comboImageList = FrameImageListCreateFromArt(GR_FORMAT_DXT1, UI_ART_TEX_OP, IMAGE_LIST_FLAGS,
                                                           Coord2u{16, 16}, Coord2u{32, 32},
                                                           UiArtName(GM_STATUS_DOT_ART_COMBO).c_str(),
                                                           GM_STATUS_DOT_COMBO_STATES - 1);
    }
    static void OnClassTerm() {
        if (s_dotImageList)
            HandleClose(s_dotImageList);
        if (s_comboImageList)
            HandleClose(s_comboImageList);
        s_dotImageList = s_comboImageList = nullptr;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const FrameId id = frameId;
        for (int32_t child = GM_STATUS_DOT_CHILD_COMBO; child <= (int32_t)GM_STATUS_DOTS; ++child) {
            const FrameId image = FrameCreate(id, 0, child, CtlImageListProc, 0, nullptr);
            if (!image)
                continue;
            FrameShow(image, 0);
            if (child == GM_STATUS_DOT_CHILD_COMBO)
                CtlImageListSet(image, s_comboImageList, 0);
            else
                CtlImageListSet(image, s_dotImageList, child - GM_STATUS_DOT_CHILD_DOT_FIRST);
        }
        UiMsgSubscribe<UI_MSG_AGENT_STATUS_FLAGS>(id);
        UiMsgSubscribe<UI_MSG_AGENT_MARKER>(id);
        SetAgent(create ? (AgentId)create->createParam : 0);
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        if (!m || !m->result)
            return;
        const float s = Side(m->height);
        *m->result = {(float)Shown() * s, s};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (!l)
            return;
        const float s = Side(l->height);
        float       right = l->width;
        for (int32_t child = GM_STATUS_DOT_CHILD_COMBO; child <= (int32_t)GM_STATUS_DOTS; ++child) {
            const FrameId image = FrameGetChild(frameId, child);
            if (!image || !FrameIsShown(image))
                continue;
            FrameSetRect(image, {right - s, (l->height - s) / 2}, {s, s});
            right -= s;
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GM_STATUS_DOT_MSG_SET_AGENT)
            return 0;
        *answered = true;
        SetAgent((AgentId)(uintptr_t)payload);
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgAgentStatus* s = UiMsgPayload<UI_MSG_AGENT_STATUS_FLAGS>(msgId, payload)) {
            if (m_agent && s->agent == m_agent && (s->changed & GM_STATUS_DOT_BITS))
                ShowDots(s->status);
        } else if (const UiMsgAgentMarker* c = UiMsgPayload<UI_MSG_AGENT_MARKER>(msgId, payload)) {
            // Only one agent shows a combo at a time: another's change hides ours.
            ShowCombo(m_agent && c->agent == m_agent ? c->value : 0);
        }
        return 0;
    }

private:
    static float Side(float height) { return std::max(0.0f, std::min(height, GM_STATUS_DOT_SIZE)); }
    unsigned Shown() const {
        unsigned n = 0;
        for (int32_t child = GM_STATUS_DOT_CHILD_COMBO; child <= (int32_t)GM_STATUS_DOTS; ++child)
            if (const FrameId image = FrameGetChild(frameId, child))
                n += FrameIsShown(image) ? 1 : 0;
        return n;
    }
    void SetAgent(AgentId agent) {
        m_agent = agent;
        if (agent && AvValidate(agent) && AvGetType(agent) == AV_TYPE_CHAR) {
            ShowDots(AvGetFlags(agent));
            ShowCombo(AvCharGetMarker(agent));
        } else {
            ShowDots(0);
            ShowCombo(0);
        }
    }
    void ShowDots(uint32_t flags) {
        for (unsigned dot = 0; dot < GM_STATUS_DOTS; ++dot)
            if (const FrameId image = FrameGetChild(frameId, GM_STATUS_DOT_CHILD_DOT_FIRST + (int32_t)dot))
                FrameShow(image, (flags & DOT_BITS[dot]) ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }
    // States past the table come from the view's marker: hidden, logged.
    void ShowCombo(uint32_t state) {
        const FrameId image = FrameGetChild(frameId, GM_STATUS_DOT_CHILD_COMBO);
        if (state >= GM_STATUS_DOT_COMBO_STATES) {
            LogMsg(LOG_WARNING, "Status dots: combo state %u of agent %u hidden", state, m_agent);
            state = 0;
        }
        if (image) {
            if (state)
                CtlImageListSet(image, s_comboImageList, (int32_t)state - 1);
            FrameShow(image, state ? 1 : 0);
        }
        FrameInvalidateLayout(frameId);
    }

    AgentId m_agent = 0;
};

}  // namespace

int32_t GmAgentStatusDotProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StatusDot>(hdr, payload, reply);
}
