/*
 * Puts a Cancel button and a waiting text on the engine's message dialog and keeps it out of sight
 * until a timer fires. Creation lets the base build first, then sends the texts and arms the
 * timer; OnTimer shows the frame and takes the focus. An owner that destroys the frame earlier
 * leaves nothing to show.
 */
#include "vx/ui/dialog/dlgnetcancel.h"

#include "base/rtl/err.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/param/param.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"

namespace {

// Hidden until the delay ends; Cancel tells the owner and leaves the closing to it.
constexpr uint32_t STYLE = FRAME_STYLE_HIDDEN | DLG_MSG_STYLE_BTN_CANCEL | DLG_MSG_STYLE_STAY_OPEN;
static_assert(STYLE == 0x101001, "the network wait's style");
constexpr uint32_t SHOW_TIMER = 0;

enum : TextId {
    TEXT_CANCEL = 24,
    TEXT_PLEASE_WAIT = 342,
};

// Hidden until its timer: what the engine's dialog builds comes first.
class NetCancelDialog : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= STYLE; }
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        BaseAnswer();
        const FrameId id = frameId;
        // Base creation may have ended the frame, so the id is checked before anything is sent to
        // it.
        if (!FrameIsValid(id))
            return;
        FrameSendMsg(id, DLG_MSG_MSG_SET_BTN_CANCEL, TextEncode(TEXT_CANCEL), nullptr);
        FrameSendMsg(id, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_PLEASE_WAIT), nullptr);
        // Even a delay of 0 goes through OnTimer, so both cases show and focus the dialog on one
        // path.
        FrameSetTimer(id, SHOW_TIMER, ParamGetFlag(PARAM_FLAG_NET_WAIT_AT_ONCE) ? 0.0f : DLG_NET_CANCEL_DELAY);
        FrameAddClass(id, UiCtlDlgProc, 0);
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!ALWAYS_TEXT(timer && timer->code == SHOW_TIMER, "((FrameMsgTimer const *)msg)->code == 0"))
            return;
        Answer(0);
        FrameShow(frameId, 1);
        // Focus is set only if the frame survived being shown.
        if (FrameIsValid(frameId))
            FrameSetFocus(frameId);
    }
};

}  // namespace

int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NetCancelDialog, UiDlgMsgProc>(hdr, payload, reply);
}

FrameId DlgNetCancelCreate(FrameId parent, int32_t childCode) {
    return FrameCreate(parent, 0, childCode, DlgNetCancelProc, 0, nullptr);
}
