// The vendor pages' shared part: what every transaction page does with the
// character client's replies.
#pragma once

#include "vx/ui/game/vendor/vendor.h"

#include "vx/ui/uictlbase.h"

namespace vendor {

// A transaction page: it waits for a reply only after a request of its own
// left, shows the result in its message box (a second result replaces the
// first) and plays its completion sound.
class VnPage : public UiCtlBase {
protected:
    // Subscribes to the replies; boxCode is the page's message-box child.
    void PageInit(uint32_t kind, int32_t boxCode);
    // A request's outcome: only one that left is waited for.
    void Issued(bool sent) {
        if (sent)
            m_issued = true;
    }
    bool Waiting() const { return m_issued; }
    // Notifies the window to close.
    void Close() { FrameNotify(frameId, VN_NOTIFY_CLOSE, 0, 0); }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;

    uint32_t m_kind = 0;
    int32_t  m_boxCode = 0;
    bool     m_issued = false;
};

}  // namespace vendor
