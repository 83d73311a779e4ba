#include "vx/ui/uiedittable.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr UiEditControl NO_CONTROL = {nullptr, nullptr, 0, 0, 0, 0};

constexpr UiEditControl s_editControls[UI_EDIT_CONTROLS] = {
    /* 0  */ NO_CONTROL,
    /* 1  */ NO_CONTROL,
    /* 2  */ NO_CONTROL,
    /* 3  */ NO_CONTROL,
    /* 4  */ NO_CONTROL,
    /* 5  */ NO_CONTROL,
    /* 6  */ NO_CONTROL,
    /* 7  */ {L"BtnCancel", UiBtnCancelProc, UI_EDIT_CANCEL_STATES, 1, 0, 0},
    /* 8  */ NO_CONTROL,
    /* 9  */ NO_CONTROL,
    /* 10 */ NO_CONTROL,
    /* 11 */ {L"BtnPrev", UiBtnPrevProc, UI_EDIT_BACK_STATES, 1, UI_EDIT_CONTROL_BACK, 0},
    /* 12 */ NO_CONTROL,
    /* 13 */ NO_CONTROL,
    /* 14 */ NO_CONTROL,
    /* 15 */ NO_CONTROL,
    /* 16 */ NO_CONTROL,
    /* 17 */ NO_CONTROL,
    /* 18 */ NO_CONTROL,
    /* 19 */ NO_CONTROL,
    /* 20 */ NO_CONTROL,
    /* 21 */ NO_CONTROL,
    /* 22 */ {L"Border", ActEditBorderProc, UI_EDIT_BORDER_STATES, 0, 0, 0},
    /* 23 */ NO_CONTROL,
};

// The account screens' buttons: the UI button with a label and styles.
template <TextId Label> class NavButton : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        *q->style |= CTL_BTN_STYLE_ESCAPE | UI_BTN_STYLE_ART;
        *q->baseCreateParam = (uintptr_t)TextEncode(Label);
    }
};

class EditBorder : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameSetMouseFlags(frameId, 0, ~0u); }
};

}  // namespace

const UiEditControl* UiEditControlGet(int32_t childCode) {
    if (!ALWAYS_TEXT(childCode >= 0 && (unsigned)childCode < UI_EDIT_CONTROLS, "childCode < arrsize(s_editControls)"))
        return nullptr;
    return &s_editControls[childCode];
}

void UiEditControlsApply(FrameId window, uint32_t state, bool hasNext, bool hasBack) {
    if (!ALWAYS(window) || !ALWAYS(state < 32))
        return;
    for (int32_t code = 0; code < (int32_t)UI_EDIT_CONTROLS; ++code) {
        const UiEditControl& row = s_editControls[code];
        if (!row.proc)
            continue;
        FrameId child = FrameGetChild(window, code);
        if (!(row.states & UiEditState(state))) {
            if (child)
                FrameShow(child, 0);
            continue;
        }
        if (child) {
            FrameShow(child, 1);
        } else {
            child = FrameCreate(window, 0, code, row.proc, 0, row.name);
            if (!child)
                continue;
            if (row.panel)
                FrameAddClass(child, UiPanelProc, 0);
            FrameSetDepthLayer(child, row.depthLayer);
        }
        if ((row.flags & UI_EDIT_CONTROL_FOCUS) && !FrameIsAncestor(child, FrameGetFocus()))
            FrameSetFocus(child);
        if (row.flags & UI_EDIT_CONTROL_NEXT)
            FrameEnable(child, hasNext);
        if (row.flags & UI_EDIT_CONTROL_BACK)
            FrameShow(child, hasBack);
    }
}

void UiEditControlsEnable(FrameId window, bool enable, bool hasNext) {
    if (!ALWAYS(window))
        return;
    for (int32_t code = 0; code < (int32_t)UI_EDIT_CONTROLS; ++code) {
        const UiEditControl& row = s_editControls[code];
        if (const FrameId child = row.proc ? FrameGetChild(window, code) : 0)
            FrameEnable(child, enable && (!(row.flags & UI_EDIT_CONTROL_NEXT) || hasNext));
    }
}

int32_t UiBtnCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavButton<24>, UiButtonProc>(hdr, payload, reply);
}

int32_t UiBtnPrevProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavButton<27>, UiButtonProc>(hdr, payload, reply);
}

int32_t ActEditBorderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EditBorder, UiCtlPanelProc>(hdr, payload, reply);
}
