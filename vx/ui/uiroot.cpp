#include "vx/ui/uiroot.h"

#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uictlbase.h"

namespace {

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

class UiRoot : public UiCtlBase {
    void OnCreate(const FrameMsgCreate* create) override {
        (void)create;
        const FrameId id = frameId;
        for (const RootChild& c : s_children)
            FrameCreate(id, c.style, c.code, c.proc, 0, c.name);
    }
};

}  // namespace

int32_t UiRootProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<UiRoot>(hdr, payload, reply);
}
