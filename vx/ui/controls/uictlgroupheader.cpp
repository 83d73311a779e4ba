/*
 * Heads a folding group with an expand button and a name, and speaks for both to the owner. The
 * open state lives in the expand button alone: messages read and set it there, and the button's
 * checked and unchecked notifications become one open notification. A press on the name is turned
 * into a click on the button, so both ways of folding reach the owner by the same path.
 */
#include "vx/ui/controls/uictlgroupheader.h"

#include "base/rtl/array.h"
#include "base/rtl/err.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uictlbase.h"

namespace {

constexpr uint32_t NAME_STYLE = 0xA0000;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8, NAME_HOVER_COLOR = 0xFFFFF5DF;
constexpr uint32_t NAME_TEXT_FLAGS = 16;
constexpr int32_t  NAME_TEXT_STYLE = 8;

class GroupHeader : public UiCtlBase {
public:
    void OnCreate(const FrameMsgCreate* create) override {
        const UiGroupHeaderCreate* param = create ? (const UiGroupHeaderCreate*)create->createParam : nullptr;
        const uint32_t styles = Styles();
        const FrameId open = FrameCreate(frameId, 0, UI_GROUP_HEADER_CHILD_OPEN, UiCtlBtnExpandProc, 0, L"CheckOpen");
        const FrameId name = FrameCreate(frameId, NAME_STYLE, UI_GROUP_HEADER_CHILD_NAME, CtlTextBtnProc,
                                         (uintptr_t)(param ? param->codedName : nullptr), L"TxtName");
        if (!open || !name)
            return;
        CtlTextBtnSetColor(name, NAME_COLOR);
        CtlTextBtnSetHoverColor(name, NAME_HOVER_COLOR);
        CtlTextBtnSetTextFlags(name, NAME_TEXT_FLAGS);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        if (styles & UI_GROUP_HEADER_STYLE_NAME_NO_MOUSE)
            FrameSetMouseFlags(name, 0, ~0u);
        // The form places the children, so it is applied only after both exist.
        FrameApplyForm(frameId, L"UiCtlGroupHeader");
        if (styles & UI_GROUP_HEADER_STYLE_LOCKED) {
            // The button is hidden but stays a child, so the open state of a locked header can
            // still be read and set by message.
            FrameShow(open, 0);
            FrameEnable(name, 0);
        }
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        if (n->controlId == UI_GROUP_HEADER_CHILD_OPEN) {
            // The owner gets 1 for checked and 0 for unchecked; other notifications of the button
            // stop here.
            if (n->notifyId == CTL_BTN_NOTIFY_CHECKED || n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameNotify(frameId, UI_GROUP_HEADER_NOTIFY_OPEN, n->notifyId == CTL_BTN_NOTIFY_CHECKED, 0);
        } else if (n->controlId == UI_GROUP_HEADER_CHILD_NAME) {
            // A press of the first button on the name works the expand button.
            const FrameMsgMouse* mouse = (const FrameMsgMouse*)n->notifyData;
            if (n->notifyId == FRAME_NOTIFY_MOUSE && mouse && mouse->button == 0) {
                // The owner isn't told here: it hears of the change when the button's own
                // notification comes back through the branch above.
                if (const FrameId open = Child(UI_GROUP_HEADER_CHILD_OPEN))
                    FrameSendMsg(open, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            } else if (n->notifyId == CTL_TEXTBTN_NOTIFY_DECODED) {
                FrameNotify(frameId, UI_GROUP_HEADER_NOTIFY_DECODED, n->notifyData, 0);
            }
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        switch (msgId) {
        case UI_GROUP_HEADER_MSG_IS_OPEN:
            // Results go out through the payload, not the reply, hence the casts that remove
            // const. A missing button reads as closed.
            if (ALWAYS_TEXT(payload, "isOpen")) {
                const FrameId open = Child(UI_GROUP_HEADER_CHILD_OPEN);
                *(uint32_t*)const_cast<void*>(payload) = open && CtlBtnIsChecked(open) ? 1 : 0;
            }
            break;
        case UI_GROUP_HEADER_MSG_GET_NAME:
            if (ALWAYS_TEXT(payload, "decodedName"))
                CtlTextBtnGetTextArray(Child(UI_GROUP_HEADER_CHILD_NAME), (TArray<wchar_t>*)const_cast<void*>(payload));
            break;
        case UI_GROUP_HEADER_MSG_SET_OPEN:
            // The payload is the value itself, not a pointer to one: zero closes, anything else
            // opens.
            if (const FrameId open = Child(UI_GROUP_HEADER_CHILD_OPEN))
                CtlBtnSetChecked(open, payload != nullptr);
            break;
        case UI_GROUP_HEADER_MSG_SET_NAME:
            // A null name is refused and the old one stays, though the message still counts as
            // answered.
            if (ALWAYS_TEXT(payload, "codedName"))
                if (const FrameId name = Child(UI_GROUP_HEADER_CHILD_NAME))
                    CtlTextBtnSetCodedText(name, (const wchar_t*)payload);
            break;
        default:
            return 0;
        }
        *answered = true;
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
};

}  // namespace

int32_t UiCtlGroupHeaderProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GroupHeader>(hdr, payload, reply);
}
