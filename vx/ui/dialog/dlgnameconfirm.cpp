/*
 * Makes the user type a given name before an action is confirmed. The free functions create,
 * measure, lay out and serve four children found by code, and hold no state, so another dialog can
 * call them with its own frame and name; the dialog class adds little more than a stored copy of
 * the name. Each change of the edit box compares the texts and switches the confirm button, and a
 * click on either button notifies the parent and closes the dialog. Measuring and layout start
 * from the same row sizes, so the height asked for matches the placement.
 */
#include "vx/ui/dialog/dlgnameconfirm.h"

#include "base/rtl/err.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/uictlbase.h"

#include <math.h>

namespace {

enum : TextId {
    TEXT_CANCEL = 24,
    TEXT_CONFIRM = 448,
    TEXT_PROMPT = 93646,
};
constexpr uint32_t STYLE_TEXT = 0x300;
constexpr uint32_t STYLE_EDIT = 0x2C300;
constexpr uint32_t STYLE_OK = 0x24300;
constexpr uint32_t STYLE_CANCEL = 0x22300;
constexpr int32_t  TEXT_STYLE_DIALOG = 8;
// The minimum width of 240 is just enough for two buttons of 120 side by side.
constexpr float    ROW_WIDTH = 300, BUTTON_WIDTH = 120, MIN_WIDTH = 240;
// Typed text longer than any name still compares (and fails) as typed.
constexpr unsigned TYPED_CHARS = UI_NAME_CONFIRM_CHARS * 2;

// Treats a child that is being destroyed as absent, so callers have a single case to handle.
FrameId Child(FrameId dialog, int32_t code) {
    if (!FrameIsValid(dialog))
        return 0;
    const FrameId child = FrameGetChild(dialog, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// A normalised copy; empty when too short to be a name.
void Normalised(const wchar_t* name, wchar_t* out, unsigned chars) {
    StrCopy(out, name ? name : L"", chars);
    // Normalising works in place, hence the copy; a refused name becomes empty, which
    // UiNameConfirmMatches counts as no match.
    if (GmNameNormalize(out) != 0)
        out[0] = 0;
}

Vec2 Measured(FrameId child, float width) { return child ? FrameMeasure(child, Vec2{width, 0}) : Vec2{0, 0}; }

struct Rows {
    Vec2  prompt, edit, ok, cancel;
    float line;
};
// Each child is looked up right before it is measured, so one that disappears during an earlier
// measurement counts as zero size.
Rows MeasureRows(FrameId dialog) {
    Rows r;
    r.prompt = Measured(Child(dialog, UI_NAME_CONFIRM_CHILD_PROMPT), ROW_WIDTH);
    r.edit = Measured(Child(dialog, UI_NAME_CONFIRM_CHILD_EDIT), ROW_WIDTH);
    r.ok = Measured(Child(dialog, UI_NAME_CONFIRM_CHILD_OK), BUTTON_WIDTH);
    r.cancel = Measured(Child(dialog, UI_NAME_CONFIRM_CHILD_CANCEL), BUTTON_WIDTH);
    r.line = FrameGetLineHeight(dialog);
    return r;
}

// Notifies the parent, then closes the dialog unless the parent did.
void Finish(FrameId dialog, uint32_t notifyId, uintptr_t data) {
    FrameNotify(dialog, notifyId, data, 0);
    if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
        FrameDestroy(dialog);
}

class NameConfirm : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* name = create ? (const wchar_t*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(name, "msg.createParam"))
            name = L"";
        // The prompt below uses the stored copy, so a name cut to fit is shown just as it will be
        // compared.
        StrCopy(m_name, name, UI_NAME_CONFIRM_CHARS);
        UiNameConfirmCreateChildren(frameId, TextEncodeParams(TEXT_PROMPT, TEXT_PARAM_STR1, m_name, 0));
    }
    void OnNotify(const FrameMsgNotify* notify) override { UiNameConfirmNotify(frameId, m_name, notify); }
    void OnLayout(const FrameMsgLayout* layout) override { UiNameConfirmLayout(frameId, layout); }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (measure && measure->result) {
            // Answered first, so that no member is touched after the measuring, which runs the
            // children's code.
            Answer(1);
            UiNameConfirmMeasure(frameId, measure);
        }
    }

private:
    wchar_t m_name[UI_NAME_CONFIRM_CHARS] = {};
};

}  // namespace

void UiNameConfirmCreateChildren(FrameId dialog, const wchar_t* codedPrompt) {
    FrameSetTextStyle(dialog, TEXT_STYLE_DIALOG);
    if (const FrameId prompt = FrameCreate(dialog, STYLE_TEXT, UI_NAME_CONFIRM_CHILD_PROMPT, CtlTextProc, 0, nullptr))
        CtlTextSetCodedText(prompt, codedPrompt);
    const FrameId edit = FrameCreate(dialog, STYLE_EDIT, UI_NAME_CONFIRM_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
    if (const FrameId ok = FrameCreate(dialog, STYLE_OK, UI_NAME_CONFIRM_CHILD_OK, UiCtlBtnProc, 0, nullptr)) {
        CtlBtnSetCodedText(ok, TextEncode(TEXT_CONFIRM));
        // The edit box starts without a match, so confirm stays off until a change notification
        // finds one.
        FrameEnable(ok, 0);
    }
    if (const FrameId cancel = FrameCreate(dialog, STYLE_CANCEL, UI_NAME_CONFIRM_CHILD_CANCEL, UiCtlBtnProc, 0, nullptr))
        CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
    // Checked again because creating the buttons ran other frame code after the edit box was made.
    if (edit && FrameIsValid(edit))
        FrameSetFocus(edit);
}

bool UiNameConfirmMatches(const wchar_t* typed, const wchar_t* expected) {
    wchar_t a[TYPED_CHARS], b[TYPED_CHARS];
    Normalised(typed, a, TYPED_CHARS);
    Normalised(expected, b, TYPED_CHARS);
    // Two refused names are both empty and would compare equal; testing the first character
    // prevents that. Typed "red  fox" and expected "Red Fox" both become "Red Fox" and match.
    return a[0] && !StrCmp(a, b, TYPED_CHARS);
}

void UiNameConfirmNotify(FrameId dialog, const wchar_t* expected, const FrameMsgNotify* notify) {
    if (!notify)
        return;
    switch (notify->controlId) {
    case UI_NAME_CONFIRM_CHILD_EDIT:
        if (notify->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            wchar_t typed[TYPED_CHARS] = {};
            CtlEditGetText(notify->frameId, TYPED_CHARS, typed);
            typed[TYPED_CHARS - 1] = 0;
            // Runs on each change and in both directions, so editing a matching name disables the
            // button again.
            FrameEnable(Child(dialog, UI_NAME_CONFIRM_CHILD_OK), UiNameConfirmMatches(typed, expected));
        }
        break;
    case UI_NAME_CONFIRM_CHILD_OK:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The parent may destroy the dialog, and with it the name it holds.
            wchar_t name[UI_NAME_CONFIRM_CHARS];
            StrCopy(name, expected ? expected : L"", UI_NAME_CONFIRM_CHARS);
            Finish(dialog, UI_NAME_CONFIRM_NOTIFY_DONE, (uintptr_t)name);
        }
        break;
    case UI_NAME_CONFIRM_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Finish(dialog, UI_NAME_CONFIRM_NOTIFY_CANCEL, 0);
        break;
    default: break;
    }
}

void UiNameConfirmMeasure(FrameId dialog, const FrameMsgMeasure* measure) {
    if (!measure || !measure->result)
        return;
    const Rows r = MeasureRows(dialog);
    // The buttons' own widths are not considered here, only the fixed minimum.
    const float width = fmaxf(fmaxf(r.prompt.x, r.edit.x), MIN_WIDTH);
    *measure->result = Vec2{width, r.prompt.y + r.line + r.edit.y + r.line + fmaxf(r.ok.y, r.cancel.y)};
}

void UiNameConfirmLayout(FrameId dialog, const FrameMsgLayout* layout) {
    if (!layout)
        return;
    // Measured at the same fixed widths as in UiNameConfirmMeasure, whatever width the layout
    // gives, so the row heights agree.
    const Rows r = MeasureRows(dialog);
    const float width = layout->width;
    float       top = layout->height;  // y grows upwards
    if (const FrameId prompt = Child(dialog, UI_NAME_CONFIRM_CHILD_PROMPT)) {
        // With a height of 126, a prompt of 40, lines of 16 and an edit box of 24, the prompt's
        // lower edge is at 86 and the edit box's at 46. Buttons 30 high standing on 0 then leave
        // the second line of 16 free.
        top -= r.prompt.y;
        FrameSetRect(prompt, Vec2{0, top}, Vec2{width, r.prompt.y});
    }
    top -= r.line;
    if (const FrameId edit = Child(dialog, UI_NAME_CONFIRM_CHILD_EDIT)) {
        top -= r.edit.y;
        FrameSetRect(edit, Vec2{0, top}, Vec2{width, r.edit.y});
    }
    // Buttons are placed from the right edge inwards, so cancel has to come first in the list. At
    // a width of 300 with buttons of 120, cancel starts at 180 and confirm at 60. A missing button
    // takes no room, and the other moves to the edge.
    float right = width;
    for (int32_t code : {UI_NAME_CONFIRM_CHILD_CANCEL, UI_NAME_CONFIRM_CHILD_OK}) {
        const FrameId button = Child(dialog, code);
        if (!button)
            continue;
        const Vec2 size = code == UI_NAME_CONFIRM_CHILD_OK ? r.ok : r.cancel;
        const float w = fmaxf(size.x, BUTTON_WIDTH);
        right -= w;
        FrameSetRect(button, Vec2{right, 0}, Vec2{w, size.y});
    }
}

int32_t UiNameConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<NameConfirm, CtlDefDlgProc>(hdr, payload, reply);
}
