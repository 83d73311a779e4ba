// The re-authentication box and its re-login dialog on the window harness:
// the login layer's answer arrives as its application event, what the dialog
// asks of it is the links recorder's record, and the box's owner hears the
// outcome.
#include "uiharness.h"

#include "base/rtl/mem.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/frame/frinput.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/net/cli/gctrans.h"
#include "vx/pref/pref.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/account/actdlgauth.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/uireauth.h"
#include "vx/ui/uiscreen.h"

#include <string>

namespace actdlgauthtest {

// The result is zeroed before its fields are set, so only the code and the account name carry
// anything. It lives on the stack, so the windows must be done with it when the broadcast returns.
void PostLoginResult(uint32_t result) {
    GcLoginResult r;
    MemZero(&r, sizeof(r));
    r.result = result;
    StrCopy(r.accountName, L"pat@vexholm.test", GC_ACCOUNT_NAME_CHARS);
    FrameMsgAppEvent event = {0, GC_CODE_LOGIN, sizeof(r), &r};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
}

std::wstring EditText(FrameId edit) {
    wchar_t buffer[128];
    CtlEditGetText(edit, 128, buffer);
    return buffer;
}

// The windows nest as owner, box, dialog, login container and fields. A test makes a box, logs in
// through the real edits and button, posts an answer and then compares two things: the calls
// recorded as "gc ..." and the notifications that reached the owner.
class ActDlgAuthTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        // Stored preferences are reset before any window is made, so a remembered account from
        // another test cannot show up in the fields.
        PrefResetForTest();
        PrefInitialize();
        links->accountName = L"pat@vexholm.test";
        owner = Parent();
        RecordNotifications(owner);
    }
    // The box is the owner's child 3, which is why its notifications read "3:...". The record is
    // emptied so that a test sees only what happens after the box has opened.
    FrameId Box() {
        const FrameId box = UiErrorBoxCreateCode(owner, 3, UI_ERROR_CODE_REAUTHENTICATE);
        Pass();
        record.Take();
        return box;
    }
    static FrameId Dialog(FrameId box) { return FrameGetChild(box, 0); }
    // The fields are not direct children of the login container; its child 0 holds them.
    static FrameId Field(FrameId box, int32_t code) {
        return FrameGetChild(FrameGetChild(FrameGetChild(Dialog(box), ACT_DLG_AUTH_CHILD_LOGIN), 0), code);
    }
    // Types the password and presses the login button.
    void LogIn(FrameId box, const wchar_t* password) {
        // Keys go to the focused window, so the password field needs the focus first. The button
        // is checked before the click because a notification sent by hand would arrive even from a
        // disabled button.
        FrameSetFocus(Field(box, ACT_LOGIN_CHILD_PASSWORD));
        for (const wchar_t* c = password; *c; ++c) {
            FrameKeyDown(60, 0, 0);
            FrameKeyChar(*c, 0, 0);
            FrameKeyUp(60, 0, 0);
        }
        Pass();
        const FrameId button = FrameGetChild(Dialog(box), ACT_DLG_AUTH_CHILD_BTN_LOGIN);
        ASSERT_TRUE(FrameIsEnabled(button));
        FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    std::string Calls() { return Join(record.Take("gc "), " | "); }

    FrameId owner = 0;
};

TEST_F(ActDlgAuthTest, ErrorFourteenOpensTheReloginDialogWithTheAccountFixed) {
    // The character name must not matter to the dialog: it looks the same with none chosen and
    // with one.
    for (const wchar_t* character : {L"", L"Wren Ashfall"}) {
        links->characterName = character;
        const FrameId box = Box();
        ASSERT_TRUE(box);
        EXPECT_TRUE(FrameTestStyles(box, UI_AUTH_BOX_STYLE));
        const FrameId dialog = Dialog(box);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc)) << "in the dialog skin";
        EXPECT_EQ(EditText(Field(box, ACT_LOGIN_CHILD_ACCOUNT)), L"pat@vexholm.test");
        EXPECT_FALSE(FrameIsEnabled(Field(box, ACT_LOGIN_CHILD_ACCOUNT)));
        EXPECT_FALSE(Field(box, ACT_LOGIN_CHILD_REMEMBER)) << "no remember box";
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_BTN_LOGIN))) << "no password yet";
        FrameDestroy(box);
    }
}

TEST_F(ActDlgAuthTest, ALoginWithoutACharacterTellsTheOwnerAndEndsTheBox) {
    const FrameId box = Box();
    LogIn(box, L"s3cret!");
    // The record holds the password's length, 7, not its text, and "-" for no character.
    EXPECT_EQ(Calls(), "gc login pat@vexholm.test password 7 character -");
    EXPECT_TRUE(FrameGetChild(Dialog(box), ACT_DLG_AUTH_CHILD_WAIT));
    EXPECT_FALSE(FrameIsEnabled(Dialog(box)));

    PostLoginResult(GC_RESULT_OK);
    // Notes read child code, notification, value. The owner gets 7 after a login and 6 after
    // cancel, and in both cases the box is already gone when the note is read.
    EXPECT_EQ(TakeNotes(), "3:7:0") << "logged in: 7 to the owner";
    EXPECT_FALSE(FrameIsValid(box));

    const FrameId again = Box();
    FrameNotify(FrameGetChild(Dialog(again), ACT_DLG_AUTH_CHILD_BTN_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "3:6:0") << "cancelled: 6";
    EXPECT_FALSE(FrameIsValid(again));
}

TEST_F(ActDlgAuthTest, EveryFailureShowsItsBoxAndClosingItGivesTheDialogBack) {
    // One answer of the login layer with the box it must open and the calls it must cause. Result
    // 8 also logs out; a cancelled login opens nothing and gives the dialog back at once.
    struct Case {
        uint32_t    result;
        int32_t     box;  // -1: none
        const char* calls;
    } cases[] = {
        {GC_RESULT_CANCELLED, -1, ""},
        {11, ACT_DLG_AUTH_CHILD_BOX_RETRY, ""},
        {3039, ACT_DLG_AUTH_CHILD_BOX_MOVED, ""},
        {8, ACT_DLG_AUTH_CHILD_BOX, "gc logout"},
        {17, ACT_DLG_AUTH_CHILD_BOX, ""},
    };
    for (const Case& c : cases) {
        const FrameId box = Box();
        const FrameId dialog = Dialog(box);
        LogIn(box, L"wrong-one");
        // Drops the login call itself, so that only what the answer causes is compared.
        record.Take();
        PostLoginResult(c.result);
        EXPECT_EQ(Calls(), c.calls) << c.result;
        EXPECT_EQ(TakeNotes(), "") << c.result;
        EXPECT_FALSE(FrameGetChild(dialog, ACT_DLG_AUTH_CHILD_WAIT)) << c.result;
        // Checks all three codes, so that a wrong box beside the right one is noticed as well.
        for (int32_t code : {ACT_DLG_AUTH_CHILD_BOX_RETRY, ACT_DLG_AUTH_CHILD_BOX_MOVED, ACT_DLG_AUTH_CHILD_BOX})
            EXPECT_EQ(FrameGetChild(dialog, code) != 0, code == c.box) << c.result << " box " << code;
        EXPECT_EQ(FrameIsEnabled(dialog) != 0, c.box < 0) << c.result;
        if (c.box >= 0) {
            FrameNotify(FrameGetChild(dialog, c.box), UI_BOX_NOTIFY_DONE, 0, 0);
            EXPECT_FALSE(FrameGetChild(dialog, c.box)) << c.result;
            EXPECT_TRUE(FrameIsEnabled(dialog)) << c.result << ": every box gives the dialog back";
        }
        // A failure does not end the outer box; the player can try again in the same dialog.
        EXPECT_TRUE(FrameIsValid(box)) << c.result;
        FrameDestroy(box);
    }
}

TEST_F(ActDlgAuthTest, TheWaitsCancelCancelsTheLogin) {
    const FrameId box = Box();
    LogIn(box, L"s3cret!");
    record.Take();
    const FrameId wait = FrameGetChild(Dialog(box), ACT_DLG_AUTH_CHILD_WAIT);
    ASSERT_TRUE(wait);
    // Cancelling only asks. The wait is disabled against a second request, and the dialog stays
    // locked until the login layer answers with GC_RESULT_CANCELLED.
    FrameNotify(wait, 7, 0, 0);
    EXPECT_EQ(Calls(), "gc cancel 1");
    EXPECT_FALSE(FrameIsEnabled(wait));
    PostLoginResult(GC_RESULT_CANCELLED);
    EXPECT_TRUE(FrameIsEnabled(Dialog(box)));
    FrameDestroy(box);
}

TEST_F(ActDlgAuthTest, ThePromptsButtonOpensTheProgramsReauthenticationBox) {
    // No stand-in: the prompt's wait box is the program's own.
    const FrameId prompt = UiReauthCreate(owner, 0, 5);
    FrameSetRect(prompt, Vec2{100, 100}, Vec2{400, 200});
    Pass();
    const FrameId button = FrameGetChild(prompt, UI_REAUTH_CHILD_BUTTON);
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    const FrameId box = FrameGetChild(prompt, UI_REAUTH_CHILD_WAIT_BOX);
    ASSERT_TRUE(box);
    ASSERT_TRUE(FrameGetChild(box, 0));
    // The wait box of the prompt is the same kind of box as in the other tests: its child 0 is the
    // re-authentication dialog, so Dialog() works on it too.
    EXPECT_TRUE(FrameHasClass(FrameGetChild(box, 0), UiActDlgAuthProc));
    FrameNotify(FrameGetChild(Dialog(box), ACT_DLG_AUTH_CHILD_BTN_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsValid(box));
    EXPECT_TRUE(FrameIsEnabled(button)) << "abandoned: the button comes back";
    FrameDestroy(prompt);
}

}  // namespace actdlgauthtest
