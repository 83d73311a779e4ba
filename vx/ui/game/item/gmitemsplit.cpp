// The item split dialog: how many of a stack to move, drop or offer.
#include "vx/ui/game/item/gmitemhelpers.h"

#include "base/rtl/err.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uictlbase.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>
#include <wchar.h>

namespace gmitemsplit {

constexpr uint32_t STYLE_EDIT = 0x800000, STYLE_SPINNER = 0x8000;
constexpr uint32_t STYLE_OK = 0x224000, STYLE_MAX = 0x220000, STYLE_CANCEL = 0x222000;
constexpr uint32_t CLASS_FLAGS = 0x30;
// The box's limit is set to one more than this, 8, while Typed reads into 15 characters, which
// leaves room past the limit.
constexpr uint32_t EDIT_CHARS = 7;
constexpr uint32_t TEXT_CANCEL = 24, TEXT_MAX = 962;

// Typing, the spinner, the Max button and a shrinking stack all change the count through SetCount,
// which keeps m_count, the edit box and the OK button in step. ReadMaximum keeps m_max equal to
// the stack's quantity, and OnUiMsg calls it when the item changes. OK hands m_count to the
// parent, which makes the actual move; the dialog itself sends no item request.
class ItemSplit : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->baseFlags)
            *q->baseFlags = CLASS_FLAGS;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const GmItemSplitCreateParam* param =
            create ? (const GmItemSplitCreateParam*)create->createParam : nullptr;
        // Without an item nothing is created or subscribed, and the dialog stays empty.
        if (!ALWAYS_TEXT(param, "msg.createParam") || !ALWAYS_TEXT(param->itemId, "param->itemId"))
            return;
        m_item = param->itemId;
        const FrameId id = frameId;
        FrameCreate(id, 0, GM_ITEM_SPLIT_CHILD_PROMPT, CtlTextProc,
                    (uintptr_t)(param->prompt ? param->prompt : TextEncode(0)), L"TxtPrompt");
        if (const FrameId edit = FrameCreate(id, STYLE_EDIT, GM_ITEM_SPLIT_CHILD_EDIT, UiCtlEditProc, 0, L"EditValue"))
            CtlEditSetMaxChars(edit, EDIT_CHARS + 1);
        FrameCreate(id, STYLE_SPINNER, GM_ITEM_SPLIT_CHILD_SPINNER, UiCtlSpinProc, 0, L"Spinner");
        if (const FrameId ok = Button(GM_ITEM_SPLIT_CHILD_OK, STYLE_OK, L"BtnOk"))
            CtlBtnSetCodedText(ok, param->okText ? param->okText : TextEncode(0));
        Button(GM_ITEM_SPLIT_CHILD_MAX, STYLE_MAX, L"BtnMax");
        if (const FrameId cancel = Button(GM_ITEM_SPLIT_CHILD_CANCEL, STYLE_CANCEL, L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        // Goes no further if the frame went away while its children were being created.
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GmItemSplit");
        UiMsgSubscribe<UI_MSG_ITEM_CHANGED>(id);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(id);
        // Needs the Max button to exist already, as it writes the maximum into its text. m_count
        // is still 0 here, so nothing is clamped.
        ReadMaximum();
        // Creators ask only for stacks of two or more.
        ASSERT_TEXT(m_max > 1, "(*data)->maxCount > 1");
        // Must follow the creation of the edit box and the OK button, since it writes the one and
        // enables the other.
        SetCount(1);
        FrameSetFocus(Child(GM_ITEM_SPLIT_CHILD_EDIT));
    }
    void OnNotify(const FrameMsgNotify* n) override {
        if (!n)
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case GM_ITEM_SPLIT_CHILD_EDIT:
            // SetCount's own rewriting of the box is ignored here; otherwise it would lead back
            // into Typed and SetCount again.
            if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_rewriting)
                Typed();
            break;
        case GM_ITEM_SPLIT_CHILD_SPINNER:
            if (n->notifyId == UI_SPIN_NOTIFY_UP || n->notifyId == UI_SPIN_NOTIFY_DOWN) {
                // The subtraction may wrap: from a count of 0, down gives 0xFFFFFFFF, which the
                // test against m_max refuses. With a stack of 5, down from 1 and up from 5 change
                // nothing.
                const uint32_t next = n->notifyId == UI_SPIN_NOTIFY_UP ? m_count + 1 : m_count - 1;
                if (next && next <= m_max)
                    SetCount(next);
            }
            break;
        case GM_ITEM_SPLIT_CHILD_OK:
            // The count is tested here as well as in the button's enabled state, so a count of 0
            // is not sent.
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED && m_count) {
                // The parent may destroy the dialog during this call, so what follows uses the
                // local id and no member.
                FrameNotify(id, GM_ITEM_SPLIT_NOTIFY_COUNT, m_count, m_item);
                // The parent may have destroyed it in its answer already.
                if (FrameIsValid(id) && !FrameIsDestroying(id))
                    FrameDestroy(id);
            }
            break;
        case GM_ITEM_SPLIT_CHILD_MAX:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) {
                SetCount(m_max);
                FrameSetFocus(Child(GM_ITEM_SPLIT_CHILD_EDIT));
            }
            break;
        case GM_ITEM_SPLIT_CHILD_CANCEL:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(id);
            break;
        }
    }
    // The target is only kept for whoever opened the dialog, so that the destination can be read
    // back when the count arrives. It starts as bag slot 0, slot 0, and does not affect the count.
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override {
        if (msgId == GM_ITEM_SPLIT_MSG_GET_TARGET) {
            if (ALWAYS_TEXT(reply, "inventorySlot"))
                *(GmItemSplitTarget*)reply = m_target;
            *answered = true;
            return 1;
        }
        if (msgId == GM_ITEM_SPLIT_MSG_SET_TARGET) {
            // A null payload leaves the old target in place, but the message still counts as
            // answered.
            if (payload)
                m_target = *(const GmItemSplitTarget*)payload;
            *answered = true;
            return 1;
        }
        return 0;
    }
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgItem* m = UiMsgPayload<UI_MSG_ITEM_CHANGED>(msgId, payload)) {
            // The message concerns any item, so others are passed over. The new quantity is read
            // from the item client, not from the message.
            if (m->itemId == m_item)
                ReadMaximum();
        } else if (const UiMsgBagItem* r = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload)) {
            if (r->itemId == m_item)
                FrameDestroy(frameId);
        }
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    FrameId Button(int32_t code, uint32_t style, const wchar_t* name) {
        const FrameId button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, name);
        if (button)
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_CLASS_LARGE, 0);
        return button;
    }
    // A growing stack raises the maximum and leaves the count alone. If a stack of 20 with a count
    // of 10 shrinks to 6, both become 6; at a quantity of 0 the count becomes 0 and OK is
    // disabled.
    void ReadMaximum() {
        const uint32_t quantity = ItemCliGetQuantity(m_item);
        // The unread start value differs from a real quantity, so the first call gets past this
        // and labels the Max button.
        if (quantity == m_max)
            return;
        m_max = quantity;
        if (const FrameId button = Child(GM_ITEM_SPLIT_CHILD_MAX))
            CtlBtnSetCodedText(button, TextEncodeParams(TEXT_MAX, TEXT_PARAM_NUM1, quantity, 0));
        if (m_count > m_max)
            SetCount(m_max);
    }
    // The one place that changes m_count. It does not check the range, so callers must pass at
    // most m_max; 0 empties the box.
    void SetCount(uint32_t count) {
        m_count = count;
        // Ten digits and the terminator are the most a 32-bit count needs.
        wchar_t text[16] = {};
        if (count)
            swprintf(text, 16, L"%u", count);
        if (const FrameId edit = Child(GM_ITEM_SPLIT_CHILD_EDIT)) {
            // Set around the call because the box may report the new text as a change while it is
            // being written.
            m_rewriting = true;
            CtlEditSetText(edit, text);
            m_rewriting = false;
        }
        FrameEnable(Child(GM_ITEM_SPLIT_CHILD_OK), count != 0);
    }
    // With a stack of 20 and a count of 3, typing 12 sets 12, while 25 is refused and the box
    // shows 3 again. An emptied box reads as 0 and disables OK.
    void Typed() {
        wchar_t text[EDIT_CHARS + 8] = {};
        CtlEditGetText(Child(GM_ITEM_SPLIT_CHILD_EDIT), EDIT_CHARS + 8, text);
        const uint32_t value = GmItemSplitParse(text);
        // A number past the stack keeps the count there was.
        SetCount(value > m_max ? m_count : value);
    }

    uint32_t          m_item = 0;
    uint32_t          m_count = 0;
    uint32_t          m_max = 0xFFFFFFFF;  // unread
    GmItemSplitTarget m_target = {};
    bool              m_rewriting = false;
};

}  // namespace gmitemsplit

// The dialog's reading of a typed number keeps the automatic base of C's
// strtoul: "0x" hexadecimal, a leading "0" octal.  The result saturates
// rather than wraps, so a long number reads as more than any stack.
uint32_t GmItemSplitParse(const wchar_t* text) {
    if (!text)
        return 0;
    const wchar_t* c = text;
    while (*c == L' ' || *c == L'\t')
        ++c;
    uint32_t base = 10;
    if (c[0] == L'0' && (c[1] == L'x' || c[1] == L'X')) {
        base = 16;
        // The prefix must be skipped, as x is no digit and would end the loop at once. The octal 0
        // can stay, since it adds nothing.
        c += 2;
    } else if (c[0] == L'0') {
        base = 8;
    }
    // 64 bits hold each step: value is at most 0xFFFFFFFF before it, and that times 16 plus 15
    // still fits.
    uint64_t value = 0;
    for (; *c; ++c) {
        uint32_t digit;
        if (*c >= L'0' && *c <= L'9')
            digit = (uint32_t)(*c - L'0');
        else if (*c >= L'a' && *c <= L'f')
            digit = (uint32_t)(*c - L'a' + 10);
        else if (*c >= L'A' && *c <= L'F')
            digit = (uint32_t)(*c - L'A' + 10);
        else
            break;
        // The first character that is no digit of the base ends the number, and what was read so
        // far counts: "12a" gives 12, "08" gives 0.
        if (digit >= base)
            break;
        value = value * base + digit;
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return (uint32_t)value;
}

int32_t GmItemSplitProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<gmitemsplit::ItemSplit, CtlDefDlgProc>(hdr, payload, reply);
}
