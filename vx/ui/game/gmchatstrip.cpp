// The chat window's state button and tab strip.
#include "vx/ui/game/gmchatstrip.h"

#include "base/rtl/handle.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltab.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t STATE_TEX_OP = 7, STATE_LIST_FLAGS = 18;
constexpr unsigned STATE_LAYER = 5;
constexpr uint32_t TAB_TEX_OP = 7;

// Keeps the state last sent and paints its icon on a layer of its own. m_state starts at
// GMCHAT_STATES, so no icon shows until a real state arrives, and the first one counts as a
// change.
class StateButton : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        m_icons = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, STATE_TEX_OP, STATE_LIST_FLAGS, Coord2u{40, 32},
                                              Coord2u{64, 64}, UiArtName(GMCHAT_STATE_ART).c_str(), 2);
    }
    void OnDestroy() override {
        // The image list belongs to this button and may be null if it could not be made.
        if (m_icons)
            HandleClose(m_icons);
        m_icons = nullptr;
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != GMCHAT_STATE_BUTTON_MSG_SET_STATE)
            return 0;
        *answered = true;
        // The state is the payload pointer's own value, not something it points to, so state 0
        // arrives as a null payload.
        const uint32_t state = (uint32_t)(uintptr_t)payload;
        if (state == m_state)
            return 0;
        m_state = state;
        // Clears the icon's layer alone; the layers the base button paints keep their content.
        FrameClearContentLayers(frameId, 1u << STATE_LAYER);
        return 0;
    }
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // A state past the three shows no icon, as the none state does.
        if (!paint || !(paint->layerFlags & (1u << STATE_LAYER)) || m_state >= GMCHAT_STATES || !m_icons)
            return;
        // States 1 and 2 share the second image.
        FrameAddImage(frameId, paint->client, m_icons, m_state == 0 ? 0 : 1, STATE_LAYER, nullptr);
    }

private:
    HFrameImageList m_icons = nullptr;
    uint32_t        m_state = GMCHAT_STATES;
};

class Tabs : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameSetMouseFlags(frameId, 0, ~0u); }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == CTL_PAGE_MSG_METRICS) {
            // The base control fills in its metrics first; then the button class is replaced, so
            // the other metrics stay the base's. Done the other way round, the base's answer could
            // overwrite the class.
            BaseAnswer();
            if (CtlPageMetrics* m = (CtlPageMetrics*)reply)
                m->buttonClass = GmChatTabProc;
        } else if (msgId == GMCHAT_TABS_MSG_SET_STATE) {
            *answered = true;
            const uint32_t state = (uint32_t)(uintptr_t)payload;
            // An unchanged state is dropped, which saves clearing and painting the strip again.
            if (state != m_state) {
                m_state = state;
                FrameClearContent(frameId);
            }
        }
        return 0;
    }

private:
    uint32_t m_state = GMCHAT_STATES;
};

class Tab : public UiCtlBase {
public:
    void OnPaint(const void* payload) override {
        const FramePaintParam* paint = (const FramePaintParam*)payload;
        // Paints during the pass for layer 0 alone, so the border is not added once more for other
        // layers.
        if (paint && (paint->layerFlags & 1u))
            UiArtAddNineGridEven(frameId, paint->client, GMCHAT_TAB_ART, Coord2u{32, 32}, TAB_TEX_OP, 0, nullptr);
    }
    // Zero insets let the tab's content reach the edges, over the border art.
    void OnGetInsets(void* reply) override { AnswerInsets(reply, FrameInsets{0, 0, 0, 0}); }
};

}  // namespace

int32_t GmChatBtnProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<StateButton, UiCtlBtnProc>(hdr, payload, reply);
}

int32_t GmChatPageProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Tabs, UiCtlTabProc>(hdr, payload, reply);
}

int32_t GmChatTabProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Tab>(hdr, payload, reply);
}
