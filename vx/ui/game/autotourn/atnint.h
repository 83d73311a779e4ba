// What the tournament window's files share: their children looked up and
// spoken to safely while a handler may be closing the window.
#pragma once

#include "engine/controls/ctlbtn.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"

#include <stdint.h>

namespace atnint {

// 0 for a child that is gone or going, or a parent that is.
inline FrameId Child(FrameId parent, int32_t code) {
    if (!FrameIsValid(parent))
        return 0;
    const FrameId child = FrameGetChild(parent, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}
inline void SendTo(FrameId child, uint32_t msgId, const void* payload, void* reply) {
    if (child)
        FrameSendMsg(child, msgId, payload, reply);
}
constexpr uint32_t STYLE_BUTTON = 0x20100;
inline FrameId Button(FrameId parent, int32_t code, TextId text) {
    const FrameId button = FrameCreate(parent, STYLE_BUTTON, code, UiCtlBtnProc, 0, nullptr);
    if (button)
        CtlBtnSetCodedText(button, TextEncode(text));
    return button;
}

}  // namespace atnint
