/*
 * Ticking the box starts a timer; when it fires, a countdown begins that advances on the timing
 * broadcast, and at zero the interface and the cursor are hidden. Player input reaches the toggle
 * through a plain handler and a message to the frame in s_instance; it takes back the countdown
 * and the hiding and starts the wait again. The flags nest: m_counting and m_hidden are set only
 * while m_ticked is, and Untick undoes all three. Clicks, the set-checked message and destruction
 * all go through Tick or Untick.
 */
#include "vx/ui/controls/uictlhideui.h"

#include "base/rtl/err.h"
#include "base/rtl/links.h"
#include "engine/controls/ctlbtn.h"
#include "engine/event/event.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uicountdown.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uilinks.h"

namespace {

constexpr uint32_t TIMER_COUNTDOWN_DELAY = 1;
constexpr uint32_t TEXT_LITERAL = 8;  // shows its literal parameter as it is
// Sent by the input handler to the live toggle.
constexpr uint32_t MSG_INPUT = UI_CTL_MSG_OWN_FIRST + 0x20;
// The input that counts as the player being there.
constexpr unsigned INPUT_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_KEY_DOWN};

// The one live toggle's frame (0: none).  The input handler is a plain
// function, so it reaches the toggle through this and a message.
FrameId s_instance = 0;

void OnInput(const EVENT_INFO*, const void*) {
    if (s_instance)
        FrameSendMsg(s_instance, MSG_INPUT, nullptr, nullptr);
}

class HideUi : public UiCtlBase {
public:
    // Adds the check box bit to the styles the creator asked for and leaves the others as they
    // are.
    static void OnQueryBase(const FrameMsgQueryBase* q) {
        if (q->style)
            *q->style |= CTL_BTN_STYLE_CHECKBOX;
    }

    void OnCreate(const FrameMsgCreate*) override {
        const FrameId id = frameId;
        // The old toggle is destroyed while s_instance still names it, which is what its OnDestroy
        // asserts; the new id is stored only afterwards.
        if (s_instance && s_instance != id && FrameIsValid(s_instance))
            FrameDestroy(s_instance);
        // Checked after the destruction above, so an id that did not outlive it never gets into
        // s_instance.
        if (!FrameIsValid(id))
            return;
        s_instance = id;
        CtlBtnSetCodedText(id, TextEncode(UI_HIDE_UI_TEXT));
    }
    void OnDestroy() override {
        // Comes before the id is cleared, so the input handlers are gone and a hidden interface is
        // back before the toggle ends.
        Untick();
        ALWAYS_TEXT(s_instance == frameId, "s_instance == this");
        if (s_instance == frameId)
            s_instance = 0;
    }
    void OnNotifySelf(const FrameMsgNotify* n, uint32_t*) override {
        if (!n)
            return;
        if (n->notifyId == CTL_BTN_NOTIFY_CHECKED)
            Tick();
        else if (n->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            Untick();
    }
    void OnTimer(const FrameMsgTimer* timer) override {
        if (!timer || !ALWAYS_TEXT(timer->code == TIMER_COUNTDOWN_DELAY, "msg.code == TIMER_COUNTDOWN_DELAY"))
            return;
        // A timer that fires after unticking or during a countdown must not start one over.
        if (!m_ticked || m_counting)
            return;
        UiCountdownSetSeconds(&m_countdown, UI_HIDE_UI_COUNTDOWN_SECONDS);
        m_counting = true;
        ShowCountdown();
        FrameMsgSubscribe(frameId, FRAME_MSG_TIMING);
    }
    void OnTiming(const void* payload) override {
        bool changed = false;
        if (!m_counting || !UiCountdownAdvanceTiming(&m_countdown, payload, &changed))
            return;
        // Tested before changed, so the last step hides the interface instead of writing a label
        // for zero.
        if (UiCountdownGetSeconds(&m_countdown) <= 0) {
            StopCountdown();
            if (!m_hidden) {
                m_hidden = true;
                FrameShowInterface(0);
                FrameShowCursor(0);
            }
        } else if (changed) {
            ShowCountdown();
        }
    }
    int32_t OnControlMsg(uint32_t msgId, const void* payload, void*, bool* answered) override {
        if (msgId == CTL_BTN_MSG_SET_CHECKED) {
            // The base sets the state; the countdown follows it.
            BaseAnswer();
            // The pointer itself is the value: non-null means ticked, and nothing is read through
            // it.
            if (payload)
                Tick();
            else
                Untick();
            *answered = true;
        } else if (msgId == MSG_INPUT) {
            *answered = true;
            if (!m_ticked)
                return 0;
            // Back to the state just after ticking. The timer is set anew at each input, so with 1
            // second of delay and 10 of countdown the interface goes about 11 seconds after the
            // last one.
            StopCountdown();
            ShowAgain();
            FrameKillTimer(frameId, TIMER_COUNTDOWN_DELAY);
            FrameSetTimer(frameId, TIMER_COUNTDOWN_DELAY, UI_HIDE_UI_DELAY_SECONDS);
        }
        return 0;
    }

private:
    void Tick() {
        // Without this a second report of the same tick would register the input handlers twice.
        if (m_ticked)
            return;
        m_ticked = true;
        for (unsigned id : INPUT_EVENTS)
            LinksGet<UiLinks>().eventRegister(id, OnInput);
        FrameSetTimer(frameId, TIMER_COUNTDOWN_DELAY, UI_HIDE_UI_DELAY_SECONDS);
    }
    void Untick() {
        if (!m_ticked)
            return;
        m_ticked = false;
        StopCountdown();
        // The timer belongs to the frame and is killed only on a valid one; the handlers below are
        // unregistered in either case.
        if (FrameIsValid(frameId))
            FrameKillTimer(frameId, TIMER_COUNTDOWN_DELAY);
        for (unsigned id : INPUT_EVENTS)
            LinksGet<UiLinks>().eventUnregister(id, OnInput);
        ShowAgain();
    }
    // Back to the plain label; the timing broadcast no longer needed.
    void StopCountdown() {
        if (!m_counting)
            return;
        m_counting = false;
        if (!FrameIsValid(frameId))
            return;
        FrameMsgUnsubscribe(frameId, FRAME_MSG_TIMING);
        CtlBtnSetCodedText(frameId, TextEncode(UI_HIDE_UI_TEXT));
    }
    void ShowAgain() {
        // Only what this toggle hid is shown again, so unticking before zero leaves the interface
        // and cursor alone.
        if (!m_hidden)
            return;
        m_hidden = false;
        FrameShowInterface(1);
        FrameShowCursor(1);
    }
    void ShowCountdown() {
        const wchar_t* label = TextConcatParams(TextEncode(UI_HIDE_UI_TEXT), TEXT_LITERAL, TEXT_PARAM_STR1, L" ", 0);
        CtlBtnSetCodedText(frameId, TextConcatCoded(label, UiCountdownFormat(&m_countdown)));
    }

    UiCountdown m_countdown = {0};
    bool        m_ticked = false;
    bool        m_counting = false;  // subscribed to the timing broadcast
    bool        m_hidden = false;    // this toggle hid the interface and the cursor
};

}  // namespace

int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<HideUi, UiCtlCheckBoxProc>(hdr, payload, reply);
}
