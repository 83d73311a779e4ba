// The bundle button.
#include "vx/ui/game/hud/gmbundle.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t BUTTON_STYLE = 0x20380;
constexpr uint32_t TEXT_DROP = 762;
constexpr uint32_t FADE_FROM_SOURCE = 4;

const GmHudLinks& L() { return LinksGet<GmHudLinks>(); }

class Bundle : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        FrameSetMouseFlags(id, 0, ~0u);
        if (const FrameId button = FrameCreate(id, BUTTON_STYLE, GM_BUNDLE_CHILD_BUTTON, UiCtlBtnProc,
                                               (uintptr_t)TextEncode(TEXT_DROP), nullptr)) {
            FrameEnable(button, 0);
            FrameSetOpacity(button, 0);
        }
        UiMsgSubscribe<UI_MSG_AGENT_EQUIPMENT_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_AGENT_BUNDLE_DROPPED>(id);
        const GmHudLinks& links = L();
        Show(links.charGetBundle(links.charGetControlled()));
    }
    void OnMeasure(const FrameMsgMeasure* m) override {
        const FrameId button = Button();
        if (!m || !m->result || !button)
            return;
        const Vec2 size = FrameMeasureUnbounded(button);
        *m->result = {m->width > size.x && m->width < 1e6f ? m->width : size.x, size.y};
        Answer(0);
    }
    void OnLayout(const FrameMsgLayout* l) override {
        if (const FrameId button = l ? Button() : 0)
            FrameSetRect(button, {0, 0}, {l->width, l->height});
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (n && n->controlId == GM_BUNDLE_CHILD_BUTTON && n->notifyId == CTL_BTN_NOTIFY_CLICKED)
            L().charBundleDrop();
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        const AgentId controlled = L().charGetControlled();
        if (msgId == UI_MSG_AGENT_EQUIPMENT_CHANGED) {
            if (const UiMsgAgentEquipment* m = UiMsgPayload<UI_MSG_AGENT_EQUIPMENT_CHANGED>(msgId, payload))
                if (controlled && m->agent == controlled)
                    Show(m->bundleItemId);
        } else if (msgId == UI_MSG_AGENT_BUNDLE_DROPPED) {
            if (const UiMsgAgent* m = UiMsgPayload<UI_MSG_AGENT_BUNDLE_DROPPED>(msgId, payload))
                if (controlled && m->agent == controlled)
                    Show(0);
        }
        return 0;
    }

private:
    FrameId Button() const { return FrameGetChild(frameId, GM_BUNDLE_CHILD_BUTTON); }
    // Only a change between none and some fades: a second bundle just
    // replaces the first.
    void Show(uint32_t item) {
        const FrameId button = Button();
        if (button && !m_item && item) {
            FrameEnable(button, 1);
            FrameFadeOpacity(button, 0, 1, GM_BUNDLE_FADE_SECONDS, FADE_FROM_SOURCE);
        } else if (button && m_item && !item) {
            FrameEnable(button, 0);
            FrameFadeOpacity(button, 1, 0, GM_BUNDLE_FADE_SECONDS, FADE_FROM_SOURCE);
        }
        m_item = item;
    }

    uint32_t m_item = 0;
};

}  // namespace

int32_t GmBundleProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Bundle>(hdr, payload, reply);
}
