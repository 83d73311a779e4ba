#include "vx/ui/dialog/dlgnetcancel.h"

#include "base/rtl/err.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/param/param.h"
#include "vx/ui/controls/uictldlg.h"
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

}  // namespace

int32_t DlgNetCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const FrameId id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: {
        const FrameMsgQueryBase* q = (const FrameMsgQueryBase*)payload;
        if (q) {
            *q->baseProc = UiDlgMsgProc;
            *q->style |= STYLE;
        }
        break;
    }
    case FRAME_MSG_CREATE: {
        const int32_t result = FrameDefProc(hdr, payload, reply);
        if (!FrameIsValid(id))
            return result;
        FrameSendMsg(id, DLG_MSG_MSG_SET_BTN_CANCEL, TextEncode(TEXT_CANCEL), nullptr);
        FrameSendMsg(id, DLG_MSG_MSG_SET_TEXT, TextEncode(TEXT_PLEASE_WAIT), nullptr);
        FrameSetTimer(id, SHOW_TIMER, ParamGetFlag(PARAM_FLAG_NET_WAIT_AT_ONCE) ? 0.0f : DLG_NET_CANCEL_DELAY);
        FrameAddClass(id, UiCtlDlgProc, 0);
        return result;
    }
    case FRAME_MSG_TIMER: {
        const FrameMsgTimer* timer = (const FrameMsgTimer*)payload;
        if (!ALWAYS_TEXT(timer && timer->code == SHOW_TIMER, "((FrameMsgTimer const *)msg)->code == 0"))
            break;
        FrameShow(id, 1);
        FrameSetFocus(id);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, payload, reply);
}

FrameId DlgNetCancelCreate(FrameId parent, int32_t childCode) {
    return FrameCreate(parent, 0, childCode, DlgNetCancelProc, 0, nullptr);
}
