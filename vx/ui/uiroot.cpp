#include "vx/ui/uiroot.h"

#include "base/rtl/log.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "vx/ui/uimsg.h"

#include <math.h>

namespace {

// The server's flush period of the game connection's queue.
constexpr uint32_t ROOT_MSG_QUEUE_FLUSH_MS = 16;

// The window's caption buttons: placed by the root's form.
struct RootChild {
    int32_t        code;
    const wchar_t* name;
    FrameProc      proc;
    uint32_t       style;
};
const RootChild s_children[] = {
    {3, L"BtnExit", UiCaptionButtonProc, UI_BTN_STYLE_ART},
    {4, L"BtnRestore", UiCaptionButtonProc, UI_BTN_STYLE_ART | UI_CAPTION_STYLE_RESTORE},
    {5, L"BtnMin", UiCaptionButtonProc, UI_BTN_STYLE_ART | UI_CAPTION_STYLE_MINIMIZE},
};

// Roots alive: one at most.  A second one stays an empty frame.
unsigned s_count;

class UiRoot : public UiCtlBase {
    bool m_active = false;  // the one root, not a refused second

    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        if (s_count) {
            LogMsg(LOG_FAILURE, "User interface: a second root frame was refused");
            return;
        }
        ++s_count;
        m_active = true;
        const FrameId id = frameId;
        SubscribePump(id);
        UiMsgSubscribe<UI_MSG_LOGOUT_STATE>(id);
        for (const RootChild& c : s_children)
            FrameCreate(id, c.style, c.code, c.proc, 0, c.name);
        UiGameCreate(id);
    }

    void OnDestroy() override {
        if (!m_active)
            return;
        m_active = false;
        --s_count;
    }

    // The pump runs until the game view announces itself (it pumps from
    // then on) and again after a log-out.
    static void SubscribePump(FrameId id) {
        FrameMsgSubscribe(id, FRAME_MSG_FRAME_TICK);
        UiMsgSubscribe<UI_MSG_AGENT_INIT_REPORTING>(id);
        UiMsgSubscribe<UI_MSG_MARKER_FOLLOWED>(id);
    }
    static void UnsubscribePump(FrameId id) {
        FrameMsgUnsubscribe(id, FRAME_MSG_FRAME_TICK);
        FrameMsgUnsubscribe(id, UI_MSG_AGENT_INIT_REPORTING);
        FrameMsgUnsubscribe(id, UI_MSG_MARKER_FOLLOWED);
    }

    void OnTick(const FrameMsgFrameTick* tick) override {
        if (!m_active || !tick)
            return;
        const UiLinks* links = UiLinksGet();
        links->downloadPump();
        links->textUpdate((uint32_t)lroundf(tick->smoothed * 1000.0f));
        links->textBufferRecycle();
        links->gcMsgQueuePump(MissionCliConfigGetValue("MsgQueueFlushMs", ROOT_MSG_QUEUE_FLUSH_MS));
        links->sndUpdate();
    }

    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        (void)payload, (void)reply, (void)answered;
        if (!m_active)
            return 0;
        switch (msgId) {
        case UI_MSG_AGENT_INIT_REPORTING:
        case UI_MSG_MARKER_FOLLOWED: UnsubscribePump(frameId); break;
        case UI_MSG_LOGOUT_STATE: SubscribePump(frameId); break;
        }
        return 0;
    }
};

}  // namespace

int32_t UiRootProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiRoot>(hdr, payload, reply);
}
