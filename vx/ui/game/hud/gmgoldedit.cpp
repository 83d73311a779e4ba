// The gold edit and the gold split dialog.
#include "vx/ui/game/hud/gmgold.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/controls/uictledit.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/uiart.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uitip.h"

#include <algorithm>
#include <string>
#include <wchar.h>

namespace {

// Lets the player enter an amount of gold in two boxes, and wraps that edit in a dialog that
// reports the amount to its parent. GoldEdit keeps one value, and the boxes are rewritten from it.
// Spins and typing pass through OnNotify to Step or Typed and end in Choose, which notifies the
// parent of a change; control messages set the value silently, and gold messages move the maximum
// through SetMaximum. GoldSplit stores no amount of its own and asks its edit by message when it
// needs one.
constexpr uint32_t EDIT_STYLE = 0x800000, SPIN_STYLE = 0x8000;
// Three digits cover the gold part, 0 to 999. Four digits of platinum reach 9999, more than the
// 1000 platinum that GM_GOLD_STORAGE_MAX amounts to.
constexpr uint32_t GOLD_CHARS = 4, PLATINUM_CHARS = 5;  // with the terminator
constexpr uint32_t ICON_MOUSE_FLAGS = 16;
constexpr uint32_t ICON_TEX_OP = 7, ICON_FLAGS = 17;
constexpr uint32_t TEXT_TIP_GOLD = 765, TEXT_TIP_PLATINUM = 766;
// With one of these styles the edit works out its maximum from the player's gold. Without them the
// maximum stays 0 until GM_GOLD_EDIT_MSG_SET_MAXIMUM arrives.
constexpr uint32_t MODES = GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW | GM_GOLD_EDIT_STYLE_SPEND;
// A typed number is read up to this many digits; more cannot lie below 2^32
// times 1000, so the text is refused.
constexpr unsigned MAX_DIGITS = 16;

// A null payload reads as 0, so a SET_VALUE without one ends at the minimum.
uint32_t Word(const void* payload) { return payload ? *(const uint32_t*)payload : 0; }

// The box's text as a decimal number; false for anything else (empty reads 0).
bool ParseBox(FrameId box, uint64_t* number) {
    wchar_t text[64] = {};
    CtlEditGetText(box, 64, text);
    uint64_t n = 0;
    unsigned digits = 0;
    for (const wchar_t* c = text; *c; ++c) {
        // A sign, a space or a 17th digit refuses the whole text, and the caller's number is left
        // untouched. Leading zeros are accepted but count as digits.
        if (*c < L'0' || *c > L'9' || ++digits > MAX_DIGITS)
            return false;
        n = n * 10 + (uint64_t)(*c - L'0');
    }
    // A text longer than the buffer was cut: refused as well.
    if (CtlEditGetLength(box) >= 63)
        return false;
    *number = n;
    return true;
}

class GoldEdit : public UiCtlBase {
public:
    ~GoldEdit() override {
        if (m_list)
            HandleClose(m_list);
    }
    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        if (const FrameId box = FrameCreate(id, EDIT_STYLE, GM_GOLD_EDIT_CHILD_EDIT_GOLD, UiCtlEditProc, 0, L"EditGold"))
            CtlEditSetMaxChars(box, GOLD_CHARS);
        if (const FrameId box = FrameCreate(id, EDIT_STYLE, GM_GOLD_EDIT_CHILD_EDIT_PLATINUM, UiCtlEditProc, 0, L"EditPlat"))
            CtlEditSetMaxChars(box, PLATINUM_CHARS);
        FrameCreate(id, SPIN_STYLE, GM_GOLD_EDIT_CHILD_SPIN_GOLD, UiCtlSpinProc, 0, L"SpinGold");
        FrameCreate(id, SPIN_STYLE, GM_GOLD_EDIT_CHILD_SPIN_PLATINUM, UiCtlSpinProc, 0, L"SpinPlat");
        m_list = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ICON_TEX_OP, ICON_FLAGS, {32, 32}, {64, 32},
                                             UiArtName(GM_GOLD_ART_ICONS).c_str(), 2);
        Icon(GM_GOLD_EDIT_CHILD_ICON_GOLD, L"IconGold", GM_GOLD_IMAGE_GOLD, TEXT_TIP_GOLD);
        Icon(GM_GOLD_EDIT_CHILD_ICON_PLATINUM, L"IconPlat", GM_GOLD_IMAGE_PLATINUM, TEXT_TIP_PLATINUM);
        if (!FrameIsValid(id))
            return;
        FrameApplyForm(id, L"GmGoldEdit");
        // Follow does no more than subscribe, so the first maximum has to be fetched here.
        if (Styles() & MODES) {
            Follow(true);
            m_maximum = ModeMaximum();
        }
        // Forced, because the starting value 0 could match the user data of a new box, which would
        // then stay without text.
        Refresh(true);
    }
    // Disabling the edit takes the focus from a box that has it, so that typing does not go on in
    // a disabled edit.
    void OnEnable(uintptr_t enable) override {
        if (enable)
            return;
        for (int32_t code : {GM_GOLD_EDIT_CHILD_EDIT_GOLD, GM_GOLD_EDIT_CHILD_EDIT_PLATINUM})
            if (FrameHasFocus(Child(code)))
                FrameSetFocus(0);
    }
    void OnNotify(const FrameMsgNotify* n) override;
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) override;
    int32_t OnUiMsg(uint32_t msgId, const void*, void*, bool*) override {
        // The maximum is worked out again instead of being taken from the message, since a deposit
        // or withdrawal depends on both golds.
        if ((msgId == UI_MSG_GOLD_CHANGED || msgId == UI_MSG_STORAGE_GOLD_CHANGED) && (Styles() & MODES))
            SetMaximum(ModeMaximum(), true);
        return 0;
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    void Icon(int32_t code, const wchar_t* name, uint32_t image, uint32_t tip) {
        if (const FrameId icon = FrameCreate(frameId, 0, code, CtlImageListProc, 0, name)) {
            CtlImageListSet(icon, m_list, (int32_t)image);
            FrameSetMouseFlags(icon, ICON_MOUSE_FLAGS, 0);
            UiTipSetText(icon, 0, TextEncode(tip));
        }
    }
    void Follow(bool on) {
        // Repeated calls with the same state do nothing, so subscriptions and their removal stay
        // paired. Spending does not depend on the storage gold and leaves its message out.
        if (on == m_following)
            return;
        m_following = on;
        const bool storage = Styles() & (GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW);
        if (on) {
            UiMsgSubscribe<UI_MSG_GOLD_CHANGED>(frameId);
            if (storage)
                UiMsgSubscribe<UI_MSG_STORAGE_GOLD_CHANGED>(frameId);
        } else {
            FrameMsgUnsubscribe(frameId, UI_MSG_GOLD_CHANGED);
            if (storage)
                FrameMsgUnsubscribe(frameId, UI_MSG_STORAGE_GOLD_CHANGED);
        }
    }
    // An edit without a mode would fall through to the character's gold, so callers test MODES
    // first.
    uint32_t ModeMaximum() const {
        if (Styles() & GM_GOLD_EDIT_STYLE_DEPOSIT)
            return GmGoldMaxDeposit();
        if (Styles() & GM_GOLD_EDIT_STYLE_WITHDRAW)
            return GmGoldMaxWithdraw();
        return GmGoldCharacter();
    }
    // The minimum is applied last and wins when the limits cross: with minimum 100 and maximum 50,
    // a value of 70 becomes 100. The argument has 64 bits so that a sum can be passed before it is
    // narrowed.
    uint32_t Clamp(uint64_t value) const { return (uint32_t)std::max<uint64_t>(m_minimum, std::min<uint64_t>(value, m_maximum)); }
    // A box is rewritten when forced or when it shows another number.
    void SetBox(int32_t code, uint32_t number, bool force) {
        const FrameId box = Child(code);
        // The box's user data holds the number it stands for, which saves parsing its text to find
        // out whether it is current.
        if (!box || (!force && FrameGetUserData(box) == number))
            return;
        wchar_t text[16];
        const int written = swprintf(text, 16, L"%u", number);
        ASSERT_TEXT(written >= 0, "charsWritten != (unsigned)-1");
        FrameSetUserData(box, number);
        // A change notification raised by setting the text must not be taken for typing; OnNotify
        // skips it while this flag is set.
        m_rewriting = true;
        CtlEditSetText(box, written >= 0 ? text : L"");
        m_rewriting = false;
    }
    // Splits the value over the boxes: 12345 gives 12 platinum and 345 gold. Without force, a box
    // that already stands for its number keeps its text as it is.
    void Refresh(bool force) {
        SetBox(GM_GOLD_EDIT_CHILD_EDIT_PLATINUM, m_value / GM_GOLD_PER_PLATINUM, force);
        SetBox(GM_GOLD_EDIT_CHILD_EDIT_GOLD, m_value % GM_GOLD_PER_PLATINUM, force);
    }
    // The player's change: the boxes refreshed and the parent told.
    void Choose(uint32_t value) {
        const uint32_t old = m_value;
        m_value = value;
        Refresh(false);
        // Nothing is sent when the value stays the same. The notification is the last step,
        // because the parent's handler may destroy the edit.
        if (m_value != old)
            FrameNotify(frameId, GM_GOLD_EDIT_NOTIFY_VALUE, m_value, 0);
    }
    // Brings the value inside the new limit even when no one is to be told. With a value of 800
    // and a minimum of 600, a maximum lowered to 500 gives the value 600; the parent then hears of
    // the value, the maximum and the crossed limits, in that order.
    void SetMaximum(uint32_t maximum, bool notify) {
        const bool changed = maximum != m_maximum;
        m_maximum = maximum;
        const uint32_t old = m_value;
        m_value = Clamp(m_value);
        Refresh(false);
        if (!notify || !changed)
            return;
        // A handler may destroy the edit between two notifications, so the id is copied, and it is
        // tested before the members are read again.
        const FrameId id = frameId;
        if (m_value != old)
            FrameNotify(id, GM_GOLD_EDIT_NOTIFY_VALUE, m_value, 0);
        if (FrameIsValid(id))
            FrameNotify(id, GM_GOLD_EDIT_NOTIFY_MAXIMUM, m_maximum, 0);
        if (FrameIsValid(id) && m_maximum < m_minimum)
            FrameNotify(id, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM, 0, 0);
    }
    // The gold spin steps by 1 and the platinum spin by 1000. At 500 a platinum step down does
    // nothing, rather than falling to the minimum; at 99500 with a maximum of 100000 a step up
    // stops at 100000.
    void Step(uint32_t step, bool up) {
        uint64_t sum;
        if (up)
            sum = std::min<uint64_t>((uint64_t)m_value + step, UINT32_MAX);
        else if (m_value < step)
            return;
        else
            sum = m_value - step;
        Choose(Clamp(sum));
    }
    // Combines the typed box with the other part of the current value: at 2345, a 7 in the
    // platinum box gives 7345. Sixteen digits times 1000 stay below 2^64, so the candidate cannot
    // wrap before it is compared with the limits.
    void Typed(int32_t code) {
        uint64_t n = 0;
        const FrameId box = Child(code);
        uint64_t candidate = 0;
        bool     ok = box && ParseBox(box, &n);
        if (ok)
            candidate = code == GM_GOLD_EDIT_CHILD_EDIT_PLATINUM
                            ? n * GM_GOLD_PER_PLATINUM + m_value % GM_GOLD_PER_PLATINUM
                            : n + (uint64_t)(m_value / GM_GOLD_PER_PLATINUM) * GM_GOLD_PER_PLATINUM;
        if (!ok || candidate < m_minimum || candidate > m_maximum) {
            // Refused text is replaced in both boxes by the value that still holds. It must be
            // forced, because the user data still matches that value and an unforced refresh would
            // leave the text standing.
            Refresh(true);
            return;
        }
        // Recording the typed number makes Refresh leave this box alone, so 007 stays as typed. A
        // gold box of 1500 at 2345 gives 3500: its remainder 500 differs from 1500, so the box is
        // rewritten and the platinum box becomes 3.
        if (box)
            FrameSetUserData(box, (uint32_t)n);
        Choose((uint32_t)candidate);
    }

    HFrameImageList m_list = nullptr;
    // The value lies between minimum and maximum, or at the minimum when the limits cross. Code
    // that changes a limit must clamp the value again.
    uint32_t        m_value = 0, m_maximum = 0, m_minimum = 0;
    bool            m_following = false;
    bool            m_rewriting = false;
};

void GoldEdit::OnNotify(const FrameMsgNotify* n) {
    if (!n)
        return;
    switch (n->controlId) {
    case GM_GOLD_EDIT_CHILD_SPIN_GOLD:
    case GM_GOLD_EDIT_CHILD_SPIN_PLATINUM:
        if (n->notifyId == UI_SPIN_NOTIFY_DOWN || n->notifyId == UI_SPIN_NOTIFY_UP)
            Step(n->controlId == GM_GOLD_EDIT_CHILD_SPIN_GOLD ? 1 : GM_GOLD_PER_PLATINUM,
                 n->notifyId == UI_SPIN_NOTIFY_UP);
        break;
    case GM_GOLD_EDIT_CHILD_EDIT_GOLD:
    case GM_GOLD_EDIT_CHILD_EDIT_PLATINUM:
        // Typing takes effect with each change, so Enter and Escape have nothing to apply or undo;
        // both just give up the focus.
        if (n->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_rewriting)
            Typed(n->controlId);
        else if (n->notifyId == CTL_EDIT_NOTIFY_ENTER || n->notifyId == CTL_EDIT_NOTIFY_ESCAPE)
            FrameSetFocus(0);
        break;
    }
}

int32_t GoldEdit::OnControlMsg(uint32_t msgId, const void* payload, void* reply, bool* answered) {
    switch (msgId) {
    case GM_GOLD_EDIT_MSG_FOLLOW:
        if (Styles() & MODES)
            Follow(payload != nullptr);
        break;
    case GM_GOLD_EDIT_MSG_GET_VALUE:
    case GM_GOLD_EDIT_MSG_GET_MAXIMUM:
        if (reply)
            *(uint32_t*)reply = msgId == GM_GOLD_EDIT_MSG_GET_VALUE ? m_value : m_maximum;
        *answered = true;
        break;
    case GM_GOLD_EDIT_MSG_SET_VALUE:
        // Clamped to the limits of this moment, so a creator without a mode has to set the maximum
        // first; a SET_VALUE of 500 while the maximum is 0 is lost.
        m_value = Clamp(Word(payload));
        Refresh(false);
        break;
    case GM_GOLD_EDIT_MSG_SET_LARGEST:
        // Takes the larger limit to agree with Clamp when the minimum lies above the maximum.
        m_value = std::max(m_maximum, m_minimum);
        Refresh(false);
        break;
    // The value may shrink here without a notification, so the sender has to ask for it if it
    // matters.
    case GM_GOLD_EDIT_MSG_SET_MAXIMUM: SetMaximum(Word(payload), false); break;
    case GM_GOLD_EDIT_MSG_SET_MINIMUM:
        m_minimum = Word(payload);
        m_value = Clamp(m_value);
        Refresh(false);
        break;
    }
    return 0;
}

// ---- the split dialog ------------------------------------------------------------

constexpr uint32_t TEXT_CANCEL = 24, TEXT_MAX = 963;
constexpr uint32_t STYLE_MAX = 0x20000, STYLE_OK = 0x24000, STYLE_CANCEL = 0x22000;
constexpr uint32_t CLASS_FLAGS = 0x30;

class GoldSplit : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->baseFlags)
            *q->baseFlags = CLASS_FLAGS;
    }
    void OnCreate(const FrameMsgCreate* create) override {
        const GmGoldSplitCreate* param = create ? (const GmGoldSplitCreate*)create->createParam : nullptr;
        if (!ALWAYS_TEXT(param, "msg.createParam"))
            return;
        const FrameId id = frameId;
        FrameCreate(id, 0, GM_GOLD_SPLIT_CHILD_PROMPT, CtlTextProc, (uintptr_t)(param->prompt ? param->prompt : TextEncode(0)),
                    L"TxtPrompt");
        FrameCreate(id, STYLE_MAX, GM_GOLD_SPLIT_CHILD_MAX, UiCtlBtnProc, 0, L"BtnMax");
        if (const FrameId ok = FrameCreate(id, STYLE_OK, GM_GOLD_SPLIT_CHILD_OK, UiCtlBtnProc, 0, L"BtnOk")) {
            CtlBtnSetCodedText(ok, param->ok ? param->ok : TextEncode(0));
            // The edit starts at 0, and 0 is no amount to confirm. OnNotify enables the button
            // once the value is something else.
            FrameEnable(ok, 0);
        }
        if (const FrameId cancel = FrameCreate(id, STYLE_CANCEL, GM_GOLD_SPLIT_CHILD_CANCEL, UiCtlBtnProc, 0, L"BtnCancel"))
            CtlBtnSetCodedText(cancel, TextEncode(TEXT_CANCEL));
        // Deposit wins if both styles are set; with neither, the edit is limited by the
        // character's gold.
        const uint32_t mode = (Styles() & GM_GOLD_SPLIT_STYLE_DEPOSIT)    ? GM_GOLD_EDIT_STYLE_DEPOSIT
                              : (Styles() & GM_GOLD_SPLIT_STYLE_WITHDRAW) ? GM_GOLD_EDIT_STYLE_WITHDRAW
                                                                          : GM_GOLD_EDIT_STYLE_SPEND;
        const FrameId edit = FrameCreate(id, mode, GM_GOLD_SPLIT_CHILD_EDIT, GmGoldEditProc, 0, L"GoldEdit");
        if (!FrameIsValid(id))
            return;
        if (edit)
            if (const FrameId box = FrameGetChild(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD))
                FrameSetFocus(box);
        // The label needs both the edit and the button, so this comes after they have been
        // created.
        LabelMax();
        FrameApplyForm(id, L"GmGoldSplit");
    }
    void OnNotify(const FrameMsgNotify* n) override {
        // Buttons are heard for clicks alone. The edit passes this test with its own notification
        // codes, which are told apart below.
        if (!n || (n->controlId != GM_GOLD_SPLIT_CHILD_EDIT && n->notifyId != CTL_BTN_NOTIFY_CLICKED))
            return;
        const FrameId id = frameId;
        switch (n->controlId) {
        case GM_GOLD_SPLIT_CHILD_EDIT:
            if (n->notifyId == GM_GOLD_EDIT_NOTIFY_VALUE)
                FrameEnable(Child(GM_GOLD_SPLIT_CHILD_OK), n->notifyData != 0);
            else if (n->notifyId == GM_GOLD_EDIT_NOTIFY_MAXIMUM)
                LabelMax();
            else if (n->notifyId == GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM)
                FrameDestroy(id);
            break;
        case GM_GOLD_SPLIT_CHILD_MAX:
            FrameSendMsg(Child(GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_SET_LARGEST, nullptr, nullptr);
            // SET_LARGEST does not notify, so the OK button is updated by hand; it stays disabled
            // when the largest value is 0.
            FrameEnable(Child(GM_GOLD_SPLIT_CHILD_OK), Value() != 0);
            break;
        case GM_GOLD_SPLIT_CHILD_OK: {
            // The amount is read while the edit still exists, and the parent is told before the
            // dialog goes. Cancel destroys the dialog without a notification.
            const uint32_t amount = Value();
            FrameNotify(id, GM_GOLD_SPLIT_NOTIFY_AMOUNT, amount, 0);
            FrameDestroy(id);
            break;
        }
        case GM_GOLD_SPLIT_CHILD_CANCEL: FrameDestroy(id); break;
        }
    }

private:
    FrameId Child(int32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t Value() const {
        // Stays 0 if the edit gives no answer.
        uint32_t value = 0;
        FrameSendMsg(Child(GM_GOLD_SPLIT_CHILD_EDIT), GM_GOLD_EDIT_MSG_GET_VALUE, nullptr, &value);
        return value;
    }
    void LabelMax() {
        uint32_t maximum = 0;
        const FrameId edit = Child(GM_GOLD_SPLIT_CHILD_EDIT);
        const FrameId button = Child(GM_GOLD_SPLIT_CHILD_MAX);
        if (!edit || !button)
            return;
        FrameSendMsg(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM, nullptr, &maximum);
        // The string is kept in a local so that the pointer from c_str stays valid while the label
        // is encoded.
        const std::wstring gold = ItemCliFormatGold(maximum, 1);
        CtlBtnSetCodedText(button, TextEncodeParams(TEXT_MAX, TEXT_PARAM_CODED1, gold.c_str(), 0));
    }
};

}  // namespace

int32_t GmGoldEditProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GoldEdit>(hdr, payload, reply);
}

int32_t GmGoldSplitProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<GoldSplit, CtlDefDlgProc>(hdr, payload, reply);
}
