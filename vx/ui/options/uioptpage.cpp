/*
 * Creates the controls of the option pages and reads or sets them by child code. The builders
 * return the new frame's id, and the state helpers look the child up on each call, so a page need
 * not keep ids. Lists are addressed by the data value of an item, not by its position.
 */
#include "vx/ui/options/uioptpage.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictlinput.h"

FrameId UiOptText(FrameId parent, int32_t code, uint32_t style, uint32_t textId, const wchar_t* name) {
    return FrameCreate(parent, style, code, CtlTextProc, textId ? (uintptr_t)TextEncode(textId) : 0, name);
}

FrameId UiOptSlider(FrameId parent, int32_t code, int32_t min, int32_t max, const wchar_t* name) {
    // The range is set at creation, so callers can set a value straight away.
    const FrameId slider = FrameCreate(parent, 0, code, UiCtlSliderSkinProc, 0, name);
    if (slider)
        CtlSliderSetRange(slider, min, max);
    return slider;
}

// Unlike UiOptText, a textId of 0 is not treated as no text here; it is encoded like any other.
FrameId UiOptCheck(FrameId parent, int32_t code, uint32_t style, uint32_t textId, const wchar_t* name) {
    return FrameCreate(parent, style | CTL_BTN_STYLE_CHECKBOX, code, UiCtlCheckBoxProc, (uintptr_t)TextEncode(textId),
                       name);
}

FrameId UiOptDropList(FrameId parent, int32_t code, const wchar_t* name) {
    return FrameCreate(parent, 0, code, UiCtlDropListProc, 0, name);
}

void UiOptEnable(FrameId parent, int32_t code, bool enable) {
    if (const FrameId child = FrameGetChild(parent, code))
        FrameEnable(child, enable ? 1 : 0);
}

void UiOptSetChecked(FrameId parent, int32_t code, bool checked) {
    if (const FrameId child = FrameGetChild(parent, code))
        CtlBtnSetChecked(child, checked);
}

bool UiOptIsChecked(FrameId parent, int32_t code) {
    const FrameId child = FrameGetChild(parent, code);
    // A missing child reads the same as an unchecked box.
    return child && CtlBtnIsChecked(child);
}

void UiOptSetSlider(FrameId parent, int32_t code, int32_t value) {
    if (const FrameId child = FrameGetChild(parent, code))
        CtlSliderSetValue(child, value);
}

void UiOptSelectData(FrameId parent, int32_t code, uint32_t value) {
    const FrameId list = FrameGetChild(parent, code);
    if (!list)
        return;
    const uint32_t count = CtlDropListGetCount(list);
    for (uint32_t i = 0; i < count; ++i) {
        // When several items carry the same value, the lowest index wins.
        if (CtlDropListGetItemData(list, i) == value) {
            CtlDropListSetSelection(list, i);
            return;
        }
    }
}

uint32_t UiOptSelectedData(FrameId parent, int32_t code, uint32_t fallback) {
    const FrameId list = FrameGetChild(parent, code);
    // A missing list and an empty selection both become a negative index, so one test covers the
    // two.
    const int32_t index = list ? CtlDropListGetSelection(list) : -1;
    return index < 0 ? fallback : CtlDropListGetItemData(list, (uint32_t)index);
}
