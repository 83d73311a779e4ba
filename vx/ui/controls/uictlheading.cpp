/*
 * Turns the engine's static text into a heading by setting its text style on creation and, with
 * the indent style, widening its side insets.
 */
#include "vx/ui/controls/uictlheading.h"

#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/uictlbase.h"

namespace {

class HeadingSkin : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameSetTextStyle(frameId, UI_TEXT_STYLE_HEADING); }
    void OnGetInsets(void* reply) override {
        FrameInsets* insets = (FrameInsets*)reply;
        if (!insets || !(Styles() & UI_HEADING_STYLE_INDENT))
            return;
        const float half = FrameGetLineHeight(frameId) * 0.5f;
        // Added to the insets already in the reply: a line height of 20 adds 10 on each side.
        insets->left += half;
        insets->right += half;
    }
};

}  // namespace

int32_t UiCtlHeadingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<HeadingSkin, CtlTextProc>(hdr, payload, reply);
}
