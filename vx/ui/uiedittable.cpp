/*
 * Drives a window's child controls from a table in which a row's position is its child code and a
 * bit mask names the states that have the child. On entering a state, the Apply walk creates or
 * shows the rows whose mask has the state's bit and hides the others. The Enable walk switches
 * existing children on or off without creating or showing them. Both walks accept a table from the
 * caller; the account window's own is s_editControls, and some of its rows use the button and
 * border classes defined at the end.
 */
#include "vx/ui/uiedittable.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/account/actcreate.h"
#include "vx/ui/account/actedit.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/charcreate/crbutton.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr UiEditControl NO_CONTROL = {nullptr, nullptr, 0, 0, 0, 0};

// Builds a state mask from page numbers: Pages({13, 14}) is 0x2000 | 0x4000 = 0x6000.
constexpr uint32_t Pages(std::initializer_list<unsigned> pages) {
    uint32_t set = 0;
    for (unsigned page : pages)
        set |= UiEditState(page);
    return set;
}
// The start pages the window opens on and the password-reset pages.
constexpr uint32_t TYPE_PAGES = Pages({15, 18, 19, 21});
constexpr uint32_t RESET_PAGES = Pages({13, 14});

// The empty rows keep the later codes in place. Adding or removing a row in the middle would put
// UI_EDIT_CHILD_CANCEL, UI_EDIT_CHILD_BACK or UI_EDIT_CHILD_BORDER on the wrong control.
constexpr UiEditControl s_editControls[UI_EDIT_CONTROLS] = {
    /* 0  */ NO_CONTROL,
    /* 1  */ NO_CONTROL,
    /* 2  */ NO_CONTROL,
    /* 3  */ {L"BottomBar", UiActBottomBarProc, UI_EDIT_ALL_STATES, -1, 0, 0},
    /* 4  */ NO_CONTROL,
    /* 5  */ NO_CONTROL,
    /* 6  */ NO_CONTROL,
    /* 7  */ {L"BtnCancel", UiBtnCancelProc, UI_EDIT_CANCEL_STATES, 1, 0, 0},
    /* 8  */ NO_CONTROL,
    /* 9  */ NO_CONTROL,
    /* 10 */ {L"BtnNext", CrBtnNextProc, TYPE_PAGES | UiEditState(14), 1, UI_EDIT_CONTROL_NEXT, 0},
    /* 11 */ {L"BtnPrev", UiBtnPrevProc, UI_EDIT_BACK_STATES, 1, UI_EDIT_CONTROL_BACK, 0},
    /* 12 */ {L"BtnReset", UiActBtnResetProc, UiEditState(13), 1, UI_EDIT_CONTROL_NEXT, 0},
    /* 13 */ {L"TopBarText", UiCtlTitleTextProc, UI_EDIT_ALL_STATES, 1, 0, 0},
    /* 14 */ NO_CONTROL,
    /* 15 */ NO_CONTROL,
    /* 16 */ {L"PasswordReset", UiActEditWebProc, RESET_PAGES, 0, UI_EDIT_CONTROL_FOCUS, 1},
    /* 17 */ {L"TypeExplainText", ActEditTypeExplainProc, TYPE_PAGES, -1, 0, 1},
    /* 18 */ {L"TypeAccountNameBtn", ActEditTypeNameBtnProc, UiEditState(15), 0, 0, 0},
    /* 19 */ NO_CONTROL,
    /* 20 */ {L"TypePasswordBtn", ActEditTypePasswordBtnProc, TYPE_PAGES, 0, 0, 0},
    /* 21 */ {L"TypeAddressBtn", ActEditTypeAddressBtnProc, TYPE_PAGES, 0, 0, 0},
    /* 22 */ {L"Border", ActEditBorderProc, UI_EDIT_BORDER_STATES, 0, 0, 0},
    /* 23 */ {L"KestrelExplain", ActEditTypeLinkProc, TYPE_PAGES, 1, 0, 0},
};

// The account screens' buttons: the UI button with a label and styles.
template <TextId Label, uint32_t Style> class NavButton : public UiCtlBase {
public:
    // The styles are OR-ed in, so those already set survive; the coded label travels as the base
    // button's create parameter.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        *q->style |= Style | UI_BTN_STYLE_ART;
        *q->baseCreateParam = (uintptr_t)TextEncode(Label);
    }
};
// Cancel and Back can both be the escape button because no page offers the two together.
constexpr uint32_t ESCAPE = CTL_BTN_STYLE_ESCAPE, ENTER = CTL_BTN_STYLE_DEFAULT;

class EditBorder : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate*) override { FrameSetMouseFlags(frameId, 0, ~0u); }
};

}  // namespace

// The code of an empty row still gives a non-null pointer, to a row whose proc is null, so callers
// need to test proc as well.
const UiEditControl* UiEditControlGet(int32_t childCode) {
    if (!ALWAYS_TEXT(childCode >= 0 && (unsigned)childCode < UI_EDIT_CONTROLS, "childCode < arrsize(s_editControls)"))
        return nullptr;
    return &s_editControls[childCode];
}

void UiEditControlsApplyTable(FrameId window, const UiEditControl* rows, unsigned count, uint32_t state,
                              bool hasNext, bool hasBack) {
    // UiEditState shifts a 32-bit one by the state, which is undefined from 32 on.
    if (!ALWAYS(window) || !ALWAYS(rows) || !ALWAYS(state < 32))
        return;
    // The window is checked again before each row, so the walk stops if handling an earlier row
    // destroyed it.
    for (int32_t code = 0; code < (int32_t)count && FrameIsValid(window); ++code) {
        const UiEditControl& row = rows[code];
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
            // Only this row is skipped; the next walk finds no child and tries to create it again.
            if (!child)
                continue;
            if (row.panel)
                FrameAddClass(child, UiPanelProc, 0);
            FrameSetDepthLayer(child, row.depthLayer);
        }
        // Focus already inside the child stays where it is, so applying a state again does not
        // pull it from an inner field.
        if ((row.flags & UI_EDIT_CONTROL_FOCUS) && !FrameIsAncestor(child, FrameGetFocus()))
            FrameSetFocus(child);
        if (row.flags & UI_EDIT_CONTROL_NEXT)
            FrameEnable(child, hasNext);
        // Has to follow the FrameShow above, which shows the child for its state; without a back
        // link this hides it again.
        if (row.flags & UI_EDIT_CONTROL_BACK)
            FrameShow(child, hasBack);
    }
}

// Reaches hidden children too. The Apply walk enables only next rows, so other rows disabled here
// stay disabled until a call with enable true.
void UiEditControlsEnableTable(FrameId window, const UiEditControl* rows, unsigned count, bool enable,
                               bool hasNext) {
    if (!ALWAYS(window) || !ALWAYS(rows))
        return;
    for (int32_t code = 0; code < (int32_t)count; ++code) {
        const UiEditControl& row = rows[code];
        if (const FrameId child = row.proc ? FrameGetChild(window, code) : 0)
            FrameEnable(child, enable && (!(row.flags & UI_EDIT_CONTROL_NEXT) || hasNext));
    }
}

void UiEditControlsApply(FrameId window, uint32_t state, bool hasNext, bool hasBack) {
    UiEditControlsApplyTable(window, s_editControls, UI_EDIT_CONTROLS, state, hasNext, hasBack);
}

void UiEditControlsEnable(FrameId window, bool enable, bool hasNext) {
    UiEditControlsEnableTable(window, s_editControls, UI_EDIT_CONTROLS, enable, hasNext);
}

int32_t UiBtnCancelProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavButton<24, ESCAPE>, UiButtonProc>(hdr, payload, reply);
}

int32_t UiBtnPrevProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavButton<27, ESCAPE>, UiButtonProc>(hdr, payload, reply);
}

int32_t UiActBtnCreateProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavButton<447, ENTER>, UiButtonProc>(hdr, payload, reply);
}

int32_t UiActBtnResetProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NavButton<31, ENTER>, UiButtonProc>(hdr, payload, reply);
}

// The panel look comes from the base class here, which is why the Border row leaves its panel
// field 0.
int32_t ActEditBorderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<EditBorder, UiCtlPanelProc>(hdr, payload, reply);
}
