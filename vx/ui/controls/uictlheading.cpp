#include "vx/ui/controls/uictlheading.h"

#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"

int32_t UiCtlHeadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    switch (hdr->msgId) {
    case FRAME_MSG_QUERY_BASE: *((const FrameMsgQueryBase*)payload)->baseProc = CtlTextProc; break;
    case FRAME_MSG_CREATE: FrameSetTextStyle(hdr->frameId, UI_TEXT_STYLE_HEADING); break;
    case FRAME_MSG_GET_INSETS:
        if (hdr->styles & UI_HEADING_STYLE_INDENT) {
            FrameInsets* insets = (FrameInsets*)reply;
            const float half = FrameGetLineHeight(hdr->frameId) * 0.5f;
            insets->left += half;
            insets->right += half;
        }
        break;
    default: break;
    }
    return FrameDefProc(hdr, payload, reply);
}
