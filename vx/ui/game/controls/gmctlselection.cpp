/*
 * Provides two small controls: a highlight that shows a hovered and a selected state, and an edit
 * box that gives up the keyboard focus on certain keys. The highlight keeps its state as two bits;
 * a message changes one of them and clears the frame's content, and the paint handler draws from
 * the bits. The edit box runs on top of UiCtlEditProc and acts on the notifications its own frame
 * raises.
 */
#include "vx/ui/game/controls/gmctlselection.h"

#include "engine/controls/ctledit.h"
#include "engine/frame/frinput.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"

namespace {

class Selection : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameSetMouseFlags(frameId, 0, ~0u); }
    void OnPaint(const void* payload) override {
        const FramePaintParam* p = (const FramePaintParam*)payload;
        if (p && (p->layerFlags & (1u << GM_SELECTION_LAYER)))
            UiArtSetHighlight(frameId, p->client, GM_SELECTION_LAYER, m_state & GM_SELECTION_HOVERED,
                              m_state & GM_SELECTION_SELECTED, nullptr);
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        uint32_t bit = 0;
        if (msgId == GM_SELECTION_MSG_SET_HOVERED)
            bit = GM_SELECTION_HOVERED;
        else if (msgId == GM_SELECTION_MSG_SET_SELECTED)
            bit = GM_SELECTION_SELECTED;
        else
            return 0;
        *answered = true;
        // Any payload other than null sets the bit, and null clears it. The other bit is kept, so
        // hovered and selected can both be on.
        const uint32_t state = payload ? m_state | bit : m_state & ~bit;
        if (state != m_state) {
            m_state = state;
            FrameClearContent(frameId);
        }
        return 0;
    }

private:
    uint32_t m_state = 0;
};

class EditBox : public UiCtlBase {
public:
    void OnNotifySelf(const FrameMsgNotify* n, uint32_t*) override {
        // Notifications that carry another frame's id are ignored.
        if (!n || n->frameId != frameId)
            return;
        uint32_t keep = 0;
        switch (n->notifyId) {
        case CTL_EDIT_NOTIFY_ENTER:
            keep = GM_EDIT_STYLE_KEEP_ON_ENTER;
            break;
        case CTL_EDIT_NOTIFY_ESCAPE:
            keep = GM_EDIT_STYLE_KEEP_ON_ESCAPE;
            break;
        case CTL_EDIT_NOTIFY_TAB:
            keep = GM_EDIT_STYLE_KEEP_ON_TAB;
            break;
        default:
            return;
        }
        // Each key has its own style bit that keeps the focus. The focus test matters because
        // setting focus to 0 would otherwise take it from whichever frame holds it by now.
        if (!(Styles() & keep) && FrameHasFocus(frameId))
            FrameSetFocus(0);
    }
};

}  // namespace

int32_t GmCtlSelectionProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Selection>(hdr, payload, reply);
}

int32_t GmCtlEditBoxProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EditBox, UiCtlEditProc>(hdr, payload, reply);
}
