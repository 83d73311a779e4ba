/*
 * Fades a text to faint while the mouse is over a watched sibling frame and back when it leaves.
 * The sibling is stored as a child id and looked up under the shared parent at each use. Hover
 * changes arrive through the subscription made at creation.
 */
#include "vx/ui/controls/uictlgroupheader.h"

#include "base/rtl/err.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t WATCH_NONE = ~0u;

class ShyText : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameMsgSubscribe(frameId, FRAME_MSG_HOVER_CHANGED); }
    void OnHoverChanged(const FrameId* ids) override {
        const FrameId watched = Watched(m_watched);
        if (!ids || !watched)
            return;
        // The first id is the frame now under the mouse, the second the one before. Moving between
        // two children of the watched frame gives true twice and starts no fade.
        const bool now = Over(ids[0], watched), before = Over(ids[1], watched);
        if (now != before)
            Fade(now);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId != UI_SHY_TEXT_MSG_SET_WATCHED)
            return 0;
        *answered = true;
        const uint32_t code = (uint32_t)(uintptr_t)payload;
        if (code == m_watched)
            return 0;
        const FrameId mouse = FrameGetUnderMouse();
        const bool overOld = Over(mouse, Watched(m_watched)), overNew = Over(mouse, Watched(code));
        // Both states are worked out before m_watched is replaced, so a switch fades only if it
        // changes whether the mouse is over the target.
        if (overOld != overNew)
            Fade(overNew);
        m_watched = code;
        return 0;
    }

private:
    FrameId Watched(uint32_t code) const {
        if (code == WATCH_NONE)
            return 0;
        const FrameId parent = FrameGetParent(frameId);
        if (!ALWAYS_TEXT(parent, "parentFrameId"))
            return 0;
        return FrameGetChild(parent, (int32_t)code);
    }
    static bool Over(FrameId frame, FrameId watched) { return frame && watched && FrameIsAncestor(watched, frame); }
    void Fade(bool faint) {
        if (faint)
            FrameFadeOpacity(frameId, 1.0f, UI_SHY_TEXT_FAINT, UI_SHY_TEXT_FADE_OUT_SECONDS, 0);
        else
            FrameFadeOpacity(frameId, UI_SHY_TEXT_FAINT, 1.0f, UI_SHY_TEXT_FADE_IN_SECONDS, 0);
    }

    uint32_t m_watched = WATCH_NONE;
};

}  // namespace

int32_t UiCtlTextShyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ShyText, CtlTextProc>(hdr, payload, reply);
}
