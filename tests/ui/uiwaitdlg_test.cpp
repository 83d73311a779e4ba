// The countdown question and the network wait: what each shows as time
// passes on the manual clock, the answers they give their parent, and
// owners that destroy them early or while they answer.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/dialog/dlgmsg.h"
#include "vx/param/param.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/dialog/dlgtimeout.h"

namespace {

using game::CodedTree;

// Plays both dialogs against an owner whose notifications are recorded, with Pass moving the clock
// by the milliseconds given. A note starts with the code the dialog was created with, followed by
// the answer: 11 for Yes, 9 for No or time run out, 7 for Cancel. The countdown destroys itself
// once it has answered, while the network wait stays until its owner destroys it. A last test runs
// both under the Root frame, on another fixture.
class UiWaitDialogTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        owner = Parent();
        RecordNotifications(owner);
    }
    void TearDown() override {
        // The flag is not tied to a dialog or a test, so it is cleared here to keep the next
        // network wait from showing at once.
        ParamSetFlag(PARAM_FLAG_NET_WAIT_AT_ONCE, 0);
        UiWindowTest::TearDown();
    }
    // The countdown's text asked for since the last call ("" when none).
    std::string Countdown() {
        // The last match wins when several were asked for in one Pass, and clearing the list drops
        // the other texts too.
        std::string shown;
        for (const CtlDecodeAsk& a : s_asks) {
            const std::string tree = CodedTree(a.coded.c_str());
            if (tree.rfind("1416(", 0) == 0)
                shown = tree;
        }
        s_asks.clear();
        return shown;
    }
    static void Click(FrameId dialog, int32_t button) {
        FrameNotify(FrameGetChild(dialog, button), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }
    // The keyboard focus is on the dialog or one of its buttons.
    static bool HasFocus(FrameId dialog) {
        const FrameId focus = FrameGetFocus();
        return focus && FrameIsAncestor(dialog, focus);
    }
    FrameId owner = 0;
};

TEST_F(UiWaitDialogTest, TheCountdownShowsItsSecondsAndAnswersNoWhenTheyRunOut) {
    const FrameId dialog = DlgTimeoutCreateDisplayConfirm(owner, 3);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    for (int32_t button : {DLG_MSG_CHILD_BTN_YES, DLG_MSG_CHILD_BTN_NO})
        EXPECT_TRUE(FrameGetChild(dialog, button)) << button;
    Pass();
    const std::string asked = Asked();
    for (const char* text : {"1374", "30", "1416(c1=1373,n1=15)"})
        EXPECT_NE(asked.find(text), std::string::npos) << text << " in " << asked;
    Pass(1000);
    EXPECT_EQ(Countdown(), "1416(c1=1373,n1=14)");
    // 15 was shown on opening and 14 after the first second, so the loop covers 13 to 1 and the
    // fifteenth second brings 0 with the answer.
    for (int second = 13; second >= 1; --second) {
        Pass(1000);
        EXPECT_EQ(Countdown(), "1416(c1=1373,n1=" + std::to_string(second) + ")");
    }
    EXPECT_EQ(TakeNotes(), "");
    Pass(1000);
    EXPECT_EQ(Countdown(), "1416(c1=1373,n1=0)");
    EXPECT_EQ(TakeNotes(), "3:9:0");
    EXPECT_FALSE(FrameIsValid(dialog));
    Pass(1000);
    EXPECT_EQ(TakeNotes(), "");
}

TEST_F(UiWaitDialogTest, TheCountdownsButtonsAnswerAndStopIt) {
    const struct {
        int32_t     button;
        const char* note;
    } cases[] = {{DLG_MSG_CHILD_BTN_YES, "3:11:0"}, {DLG_MSG_CHILD_BTN_NO, "3:9:0"}};
    for (const auto& c : cases) {
        const FrameId dialog = DlgTimeoutCreateDisplayConfirm(owner, 3);
        Pass(5000);
        Click(dialog, c.button);
        EXPECT_EQ(TakeNotes(), c.note);
        EXPECT_FALSE(FrameIsValid(dialog));
        // Ten of the 15 seconds were left, so 20 more would bring a timeout's answer if the timer
        // still ran.
        Pass(20000);
        EXPECT_EQ(TakeNotes(), "") << "the countdown outlived its answer";
    }
}

TEST_F(UiWaitDialogTest, ALateTimerEndsTheCountdownAtOnce) {
    const FrameId dialog = FrameCreate(owner, 0, 3, DlgTimeoutProc, (uintptr_t)Coded(1373).c_str(), nullptr);
    DlgTimeoutStart(dialog, 15);
    Pass();
    EXPECT_EQ(Countdown(), "1416(c1=1373,n1=15)");
    Pass(3000);  // a stalled frame: 3 s in one event
    // 15 - 3 = 12 from a single event, so the seconds follow the time passed and not the number of
    // timer events.
    EXPECT_EQ(Countdown(), "1416(c1=1373,n1=12)");
    Pass(40000);
    EXPECT_EQ(Countdown(), "1416(c1=1373,n1=0)");
    EXPECT_EQ(TakeNotes(), "3:9:0");
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(UiWaitDialogTest, AnOwnerThatDestroysTheCountdownWhileItHearsTheTimeout) {
    spy.On(owner, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        // The dialog goes while its own notification is still being delivered, so its code must
        // not use the frame once the owner has returned.
        if (n->notifyId >= FRAME_NOTIFY_EX)
            FrameDestroy(n->frameId);
    }, -1);
    const FrameId dialog = DlgTimeoutCreateDisplayConfirm(owner, 3);
    Pass();
    Pass(16000);
    EXPECT_EQ(TakeNotes(), "3:9:0");
    EXPECT_FALSE(FrameIsValid(dialog));
    Pass(1000);
}

TEST_F(UiWaitDialogTest, TheNetworkWaitShowsItselfOnlyAfterThreeSeconds) {
    const FrameId dialog = DlgNetCancelCreate(owner, 4);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    Pass(2900);
    const std::string asked = Asked();
    for (const char* text : {"24", "342"})
        EXPECT_NE(asked.find(text), std::string::npos) << text << " in " << asked;
    EXPECT_FALSE(FrameIsShown(dialog));
    EXPECT_FALSE(HasFocus(dialog));
    // 2900 + 100 makes exactly 3000 ms, at which the dialog already shows and takes the focus.
    Pass(100);
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_TRUE(HasFocus(dialog));

    // Cancel tells the owner and leaves the dialog to it, who closes it there.
    Click(dialog, DLG_MSG_CHILD_BTN_CANCEL);
    EXPECT_EQ(TakeNotes(), "4:7:0");
    EXPECT_TRUE(FrameIsValid(dialog));
    // Added only after the first Cancel, so that click shows the dialog staying and the next one
    // shows the owner closing it from inside the notification.
    spy.On(owner, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
        if (n->notifyId == DLG_NET_CANCEL_NOTIFY_CANCEL)
            FrameDestroy(n->frameId);
    }, -1);
    Click(dialog, DLG_MSG_CHILD_BTN_CANCEL);
    EXPECT_EQ(TakeNotes(), "4:7:0");
    EXPECT_FALSE(FrameIsValid(dialog));
    Pass();
}

TEST_F(UiWaitDialogTest, TheNetworkWaitShowsAtOnceWithTheFlag) {
    ParamSetFlag(PARAM_FLAG_NET_WAIT_AT_ONCE, 1);
    const FrameId dialog = DlgNetCancelCreate(owner, 4);
    Pass();
    EXPECT_TRUE(FrameIsShown(dialog));
    EXPECT_TRUE(HasFocus(dialog));
}

TEST_F(UiWaitDialogTest, ANetworkWaitDestroyedBeforeThreeSecondsNeverShows) {
    const FrameId dialog = DlgNetCancelCreate(owner, 4);
    Pass(2000);
    FrameDestroy(dialog);
    // Read after the destroy, so that a focus change made by the destroy itself is not taken for a
    // late timer's.
    const FrameId focus = FrameGetFocus();
    Pass(5000);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(FrameGetFocus(), focus);
    EXPECT_EQ(TakeNotes(), "");
}

}  // namespace

namespace {

// Both dialogs under the program's own Root frame, after the interface's
// start-up, with the context's clock.
using uih::UiStartTest;

TEST_F(UiStartTest, TheWaitDialogsRunUnderTheProgramsRootFrame) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    const FrameId quiet = DlgNetCancelCreate(root, 13);
    ParamSetFlag(PARAM_FLAG_NET_WAIT_AT_ONCE, 1);
    const FrameId wait = DlgNetCancelCreate(root, 12);
    // Cleared before any Pass, yet the second wait still shows at once: the flag counts at
    // creation, and the first wait, made before it was set, stays hidden.
    ParamSetFlag(PARAM_FLAG_NET_WAIT_AT_ONCE, 0);
    const FrameId countdown = DlgTimeoutCreateDisplayConfirm(root, 14);
    ASSERT_TRUE(quiet && wait && countdown);
    Pass();
    Pass();
    EXPECT_FALSE(FrameIsShown(quiet));
    EXPECT_TRUE(FrameIsShown(wait));
    EXPECT_TRUE(FrameIsValid(countdown));
    FrameNotify(FrameGetChild(countdown, DLG_MSG_CHILD_BTN_YES), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsValid(countdown));
    // The countdown went with its answer, but the two waits have had no Cancel and would not close
    // themselves, so the test destroys them as their owner would.
    FrameDestroy(wait);
    FrameDestroy(quiet);
    Pass();
}

}  // namespace
