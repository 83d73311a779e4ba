#include "vx/ui/dialog/dlgtimeout.h"

#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiscreen.h"

#include <string>

namespace {

constexpr uint32_t BUTTONS = DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_NO;
static_assert(BUTTONS == 0x14000, "the countdown's buttons");
constexpr float TICK_SECONDS = 1.0f;

enum : TextId {
    TEXT_REVERT = 30,
    TEXT_DISPLAY_QUESTION = 1373,
    TEXT_KEEP = 1374,
};

// The whole seconds a timer reports, at most what is left: a late timer
// ends the countdown rather than running below zero.
uint32_t ElapsedSeconds(float elapsed, uint32_t left) {
    if (!(elapsed > 0))
        return 0;
    const float rounded = elapsed + 0.5f;
    return rounded >= (float)left ? left : (uint32_t)rounded;
}

class TimeoutDialog : public UiCtlBase {
public:
    static void OnQueryBase(const FrameMsgQueryBase* q) { *q->style |= BUTTONS; }
    void OnCreate(const FrameMsgCreate* create) override {
        const wchar_t* question = create ? (const wchar_t*)create->createParam : nullptr;
        if (ALWAYS_TEXT(question, "msg.createParam"))
            m_question = question;
    }
    // The timer's code carries the seconds left when it was set.
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer)
            return;
        const uint32_t left = timer->code - ElapsedSeconds(timer->elapsed, timer->code);
        const FrameId id = frameId;
        FrameSendMsg(id, DLG_MSG_MSG_SET_TEXT,
                     TextEncodeParams(DLG_TIMEOUT_TEXT, TEXT_PARAM_CODED1,
                                      m_question.empty() ? TextEncode(0) : m_question.c_str(), TEXT_PARAM_NUM1,
                                      left, 0),
                     nullptr);
        Answer(0);  // the countdown's own timers
        if (left) {
            FrameSetTimer(id, left, TICK_SECONDS);
            return;
        }
        // Run out: the player's silence is a "no".  The parent may destroy
        // the dialog while it hears it.
        FrameNotify(id, DLG_TIMEOUT_NOTIFY_CANCEL, 0, 0);
        if (FrameIsValid(id) && !FrameIsDestroying(id))
            FrameDestroy(id);
    }

private:
    std::wstring m_question;
};

}  // namespace

int32_t DlgTimeoutProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<TimeoutDialog, UiDlgMsgProc>(hdr, payload, reply);
}

void DlgTimeoutStart(FrameId dialog, uint32_t seconds) {
    // Period 0: the first event comes with the next pass and shows the full count.
    FrameSetTimer(dialog, seconds, 0);
}

FrameId DlgTimeoutCreateDisplayConfirm(FrameId parent, int32_t childCode) {
    const FrameId dialog = FrameCreate(parent, 0, childCode, DlgTimeoutProc,
                                       (uintptr_t)TextEncode(TEXT_DISPLAY_QUESTION), nullptr);
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN_YES, TextEncode(TEXT_KEEP), nullptr);
    FrameSendMsg(dialog, DLG_MSG_MSG_SET_BTN_NO, TextEncode(TEXT_REVERT), nullptr);
    DlgTimeoutStart(dialog, DLG_TIMEOUT_DISPLAY_SECONDS);
    return dialog;
}
