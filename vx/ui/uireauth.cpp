/*
 * Fills a panel with a text and a button, and opens a login box as a third child when the button
 * is clicked. The box answers through OnNotify, where its abandoned notification enables the
 * button for another try; a finished login has no branch there, so the button stays disabled. The
 * procedure that runs the box is held in one file-wide variable shared by the prompts, and a
 * change to it reaches only boxes opened afterwards.
 */
#include "vx/ui/uireauth.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"

namespace {

enum : TextId {
    TEXT_EXPLAIN = 484,
    TEXT_BUTTON = 485,
};
constexpr uint32_t BUTTON_STYLE = 0x324000;
constexpr uint32_t TEXT_STYLE = 0x24000;

// OnNotify compares the box's notifications with the prompt's own numbers, so a mismatch has to
// stop the build; otherwise an abandoned box would leave the button disabled.
static_assert(UI_REAUTH_WAIT_ABANDONED == UI_AUTH_BOX_NOTIFY_CANCELLED && UI_REAUTH_WAIT_DONE == UI_AUTH_BOX_NOTIFY_DONE,
              "the prompt hears the re-authentication box");
FrameProc s_waitBoxProc = UiAuthBoxProc;

class ReauthPrompt : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        if (const FrameId button = FrameCreate(frameId, BUTTON_STYLE, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, 0,
                                               nullptr))
            CtlBtnSetText(button, TextEncode(TEXT_BUTTON));
        if (const FrameId text = FrameCreate(frameId, TEXT_STYLE, UI_REAUTH_CHILD_TEXT, CtlTextProc, 0, nullptr))
            CtlTextSetCodedText(text, TextEncode(TEXT_EXPLAIN));
    }
    void OnNotify(const FrameMsgNotify* notify) override {
        if (!notify)
            return;
        if (notify->controlId == UI_REAUTH_CHILD_BUTTON && notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            OpenWaitBox();
        else if (notify->controlId == UI_REAUTH_CHILD_WAIT_BOX && notify->notifyId == UI_REAUTH_WAIT_ABANDONED) {
            if (const FrameId button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON))
                FrameEnable(button, 1);
        }
    }
    void OnLayout(const FrameMsgLayout* layout) override {
        if (!layout)
            return;
        const float w = layout->width, h = layout->height;
        // Origin and size are fractions of the panel: in 800 x 600 the text starts at (100, 270)
        // and measures 600 x 300.
        if (const FrameId text = FrameGetChild(frameId, UI_REAUTH_CHILD_TEXT))
            FrameSetRect(text, Vec2{0.125f * w, 0.45f * h}, Vec2{0.75f * w, 0.5f * h});
        if (const FrameId button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON)) {
            const Vec2 size = FrameMeasure(button, Vec2{w, h});
            FrameSetRect(button, Vec2{(w - size.x) / 2, 0.25f * h}, size);
        }
    }

private:
    // One box at a time: a press that arrives while one is open (the
    // button's second notification of a double press) opens nothing.
    void OpenWaitBox() {
        // The child itself is the record of an open box, so no flag has to be kept in step with
        // it.
        if (FrameGetChild(frameId, UI_REAUTH_CHILD_WAIT_BOX))
            return;
        // Tested before the button is disabled, so a null procedure leaves the button usable.
        if (!ALWAYS(s_waitBoxProc))
            return;
        if (const FrameId button = FrameGetChild(frameId, UI_REAUTH_CHILD_BUTTON))
            FrameEnable(button, 0);
        FrameCreate(frameId, UI_AUTH_BOX_STYLE, UI_REAUTH_CHILD_WAIT_BOX, s_waitBoxProc, 0, nullptr);
    }
};

}  // namespace

int32_t UiReauthProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<ReauthPrompt>(hdr, payload, reply);
}

FrameId UiReauthCreate(FrameId parent, uint32_t style, int32_t childCode) {
    return FrameCreate(parent, style, childCode, UiReauthProc, 0, nullptr);
}

FrameProc UiReauthSetWaitBoxProc(FrameProc proc) {
    const FrameProc previous = s_waitBoxProc;
    s_waitBoxProc = proc;
    return previous;
}
