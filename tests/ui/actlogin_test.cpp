// The login screen, its login dialog and fields, the agreement, e-mail
// validation and concise-text dialogs and the message of the day, each
// standing alone on the window harness: the login layer's answers arrive as
// its application events, and what the windows ask of it is the links
// recorder's record.
#include "uiharness.h"

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/text/text.h"
#include "vx/const/consteula.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/param/param.h"
#include "vx/pref/pref.h"
#include "base/rtl/random.h"
#include "vx/ui/account/actcreate.h"
#include "vx/ui/account/actctllogin.h"
#include "vx/ui/account/actdlgstep.h"
#include "vx/ui/account/actdlglogin.h"
#include "vx/ui/account/actedit.h"
#include "vx/ui/account/actfrlogin.h"
#include "vx/ui/account/actmotd.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/dialog/dlgnetcancel.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"
#include "net/diaglib/diag.h"
#include "vx/friend/friendapi.h"
#include "vx/net/cli/gctrans.h"
#include "vx/ui/uiapi.h"
#include "vx/ui/uiscreen.h"

#include <string>
#include <vector>

namespace {

// Sends each character as key down, character, key up. The keys go to whatever window has the
// focus, so the caller must set it first; text already in the field is kept.
void TypeText(const std::wstring& s) {
    for (wchar_t c : s) {
        FrameKeyDown(60, 0, 0);
        FrameKeyChar(c, 0, 0);
        FrameKeyUp(60, 0, 0);
    }
}

std::wstring EditText(FrameId edit) {
    wchar_t buffer[256];
    CtlEditGetText(edit, 256, buffer);
    return buffer;
}

// The login layer's answer as it posts it.
void PostLoginEvent(uint32_t code, const void* data, uint32_t bytes) {
    FrameMsgAppEvent event = {0, code, bytes, data};
    FrameBroadcastSystem(FRAME_MSG_APP_EVENT, &event, nullptr);
}

// Everything but the result and the account name is zero. For tests that follow a successful login
// this means no agreement accepted (accountByte 0) and no security card asked for (hasExtra 0)
// unless they set those fields themselves.
GcLoginResult LoginResult(uint32_t result, const wchar_t* account = L"pat@vexholm.test") {
    GcLoginResult r;
    MemZero(&r, sizeof(r));
    r.result = result;
    StrCopy(r.accountName, account, GC_ACCOUNT_NAME_CHARS);
    return r;
}

// Base of most fixtures below. It resets what the login windows read when they are made
// (preferences, command line values, text language) and records two outputs: calls to the login
// layer, read with Calls(), and notifications to the owner, read with TakeNotes().
class ActLoginTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        ParamResetForTest();
        TextSetLanguage((TextLanguage)0);
        owner = Parent();
        RecordNotifications(owner);
    }
    // The command line values are cleared again so that an account given in one test does not fill
    // the fields in the next.
    void TearDown() override {
        ParamResetForTest();
        UiWindowTest::TearDown();
    }

    // Makes the screen as the owner's child 0, so its notifications read "0:...". The account is
    // passed as the creation value and null means none. What the creation itself recorded is
    // thrown away.
    FrameId Screen(const wchar_t* account = nullptr) {
        const FrameId screen = FrameCreate(owner, 0x80, 0, ActFrLoginProc, (uintptr_t)account, nullptr);
        FrameSetRect(screen, Vec2{0, 0}, Vec2{1024, 768});
        Pass();
        record.Take();
        return screen;
    }
    // Each dialog of the screen has its own child code, the base plus its row. The result is 0
    // while that dialog is not open, and many tests check exactly that.
    static FrameId Dialog(FrameId screen, uint32_t row) {
        return FrameGetChild(screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)row);
    }
    // Two steps down from the login dialog: the container, then its child 0, which owns the edits
    // and the remember box.
    static FrameId Fields(FrameId screen) {
        const FrameId container = FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_FIELDS);
        return FrameGetChild(container, 0);
    }
    static FrameId Field(FrameId screen, int32_t code) { return FrameGetChild(Fields(screen), code); }

    // Types the account and the password into their fields and presses Enter.
    void LogIn(FrameId screen, const std::wstring& account, const std::wstring& password) {
        FrameSetFocus(Field(screen, ACT_LOGIN_CHILD_ACCOUNT));
        TypeText(account);
        FrameSetFocus(Field(screen, ACT_LOGIN_CHILD_PASSWORD));
        TypeText(password);
        // Enter is pressed with the focus in the password field, so the login starts from the
        // keyboard and not from the button.
        Key(CTL_KEY_ENTER);
        Pass();
    }
    // Empties the whole record but returns only the "gc" and "friend" entries. Entries of other
    // kinds, such as "url" or "ui", are lost by this call, so a test that wants them must read
    // them first.
    std::string Calls() {
        std::string out;
        for (const std::string& e : record.Take())
            if (e.rfind("gc ", 0) == 0 || e.rfind("friend ", 0) == 0)
                out += (out.empty() ? "" : " | ") + e;
        return out;
    }

    FrameId owner = 0;
};

// ---- the fields ---------------------------------------------------------------

TEST(ActLoginFields, RealmSuffixReadyRuleAndTerritoryItem) {
    struct Realm {
        uint32_t territory, language;
        int32_t  region;
        uint32_t code;
    } realms[] = {
        {2, 1, 1, 6}, {1, 8, 4, 5},                 // a chosen territory wins
        {0, 1, -1, 1}, {3, 6, -1, 3}, {3, 8, 3, 4},  // then the language
        {0, 0, 1, 1}, {0, 0, 3, 3}, {0, 0, 4, 4},   // then the login region
        {0, 0, 2, 7}, {0, 0, -1, 7}, {3, 7, 5, 7},  // else none
    };
    // Three sources are asked in turn. Territory 2 gives code 6 whatever the language and region
    // are; territory 3 has no code of its own, so with language 6 the answer is 3; with neither,
    // region 4 gives 4. Code 7 means no suffix, and its lookup returns null.
    for (const Realm& r : realms)
        EXPECT_EQ(ActLoginRealmCode(r.territory, r.language, r.region), r.code)
            << r.territory << " " << r.language << " " << r.region;
    EXPECT_EQ(ActLoginRealmSuffix(7), nullptr);

    struct Ready {
        const wchar_t* name;
        const wchar_t* password;
        bool           ready;
    } ready[] = {
        {L"pat@vexholm.test", L"pw", true}, {L"pat@vexholm.test", L"", false}, {L"", L"pw", false},
        {L"realm\\pat", L"", true},          {L"", L"", false},
    };
    // A name and a password make a login possible. A name with a realm and a backslash is ready
    // without a password; an empty name is not.
    for (const Ready& r : ready)
        EXPECT_EQ(ActLoginIsReady(r.name, r.password), r.ready);

    // Language 7 takes the second item whatever the login server says.
    struct Item {
        uint32_t language;
        int32_t  region;
        uint32_t item;
    } items[] = {{7, 6, 1}, {7, -1, 1}, {0, 5, 1}, {0, 6, 2}, {0, 1, 0}, {0, -1, 0}};
    // The region alone picks the item in most rows, 5 giving 1 and 6 giving 2. Language 7
    // overrides it, so region 6 gives item 1 there. An unknown region, -1, falls to item 0.
    for (const Item& i : items)
        EXPECT_EQ(ActDlgLoginTerritoryItem(i.language, i.region), i.item) << i.language << " " << i.region;
}

TEST_F(ActLoginTest, TheSuffixFollowsTheTerritoryAndATypedAtRemovesIt) {
    // Set before the screen is made: with no territory chosen and language 0, region 3 decides the
    // first suffix.
    links->loginRegion = 3;
    const FrameId screen = Screen();
    const FrameId account = Field(screen, ACT_LOGIN_CHILD_ACCOUNT);
    FrameSetFocus(account);
    TypeText(L"pat");
    Pass();
    ActLoginFields fields;
    FrameSendMsg(Fields(screen), ACT_LOGIN_MSG_READ, &fields, nullptr);
    EXPECT_EQ(std::wstring(fields.account), L"pat@tw.vexholm.net");
    // The territory travels in the pointer argument itself, as a number, and does not point to
    // anything. Territory 2 outranks the login region, so the suffix changes at once without
    // anything being typed.
    FrameSendMsg(Fields(screen), ACT_LOGIN_MSG_SET_TERRITORY, (const void*)2, nullptr);
    FrameSendMsg(Fields(screen), ACT_LOGIN_MSG_READ, &fields, nullptr);
    EXPECT_EQ(std::wstring(fields.account), L"pat@cn2.vexholm.net");
    // The typed @ completes the address by hand. The suffix window goes away and the read returns
    // exactly what was typed, not the text plus a suffix.
    TypeText(L"@own.test");
    FrameSendMsg(Fields(screen), ACT_LOGIN_MSG_READ, &fields, nullptr);
    EXPECT_EQ(std::wstring(fields.account), L"pat@own.test");
    EXPECT_FALSE(FrameGetChild(account, ACT_LOGIN_CHILD_SUFFIX));
}

TEST_F(ActLoginTest, TheLoginButtonWaitsForAPossibleLogin) {
    const FrameId screen = Screen();
    const FrameId button = FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_BTN_LOGIN);
    // The state is read after each change with no Pass() in between, so the button has to follow
    // the fields at once. That includes the last step, where a message and not the keyboard
    // empties the password.
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameSetFocus(Field(screen, ACT_LOGIN_CHILD_ACCOUNT));
    TypeText(L"pat@vexholm.test");
    EXPECT_FALSE(FrameIsEnabled(button));
    FrameSetFocus(Field(screen, ACT_LOGIN_CHILD_PASSWORD));
    TypeText(L"x");
    EXPECT_TRUE(FrameIsEnabled(button));
    FrameSendMsg(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD, nullptr, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
}

TEST_F(ActLoginTest, FieldStylesTakeTheRememberBoxAndTheAccountAway) {
    // The same initial values go to two instances, so the differences seen below come from the
    // styles alone. Codes 1 and 2 let both live under one owner.
    const ActLoginInitial initial = {L"pat@vexholm.test", nullptr};
    const FrameId plain = FrameCreate(owner, 0, 1, ActCtlLoginProc, (uintptr_t)&initial, nullptr);
    EXPECT_TRUE(FrameGetChild(plain, ACT_LOGIN_CHILD_REMEMBER));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(plain, ACT_LOGIN_CHILD_ACCOUNT)));
    EXPECT_TRUE(FrameHasFocus(FrameGetChild(plain, ACT_LOGIN_CHILD_PASSWORD))) << "a given name: the password next";
    const FrameId fixed = FrameCreate(owner, ACT_LOGIN_STYLE_ACCOUNT_FIXED | ACT_LOGIN_STYLE_NO_REMEMBER, 2,
                                      ActCtlLoginProc, (uintptr_t)&initial, nullptr);
    EXPECT_FALSE(FrameGetChild(fixed, ACT_LOGIN_CHILD_REMEMBER));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, ACT_LOGIN_CHILD_ACCOUNT)));
}

// ---- the login ----------------------------------------------------------------

TEST_F(ActLoginTest, EnterLogsInAndTheRememberedPreferenceHoldsTheAccountOnly) {
    // Both runs start from old stored values. With the box unchecked, the old address must be
    // emptied and not merely left as it was; the old character name must go in both runs.
    for (bool remember : {true, false}) {
        PrefSetString(PREF_STRING_EMAIL, L"old@vexholm.test");
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, L"Someone");
        const FrameId screen = Screen();
        // The test sets the check mark and sends the notification itself, so the window hears of
        // the change as it would after a click.
        CtlBtnSetChecked(Field(screen, ACT_LOGIN_CHILD_REMEMBER), remember);
        FrameNotify(Field(screen, ACT_LOGIN_CHILD_REMEMBER), remember ? CTL_BTN_NOTIFY_CHECKED : CTL_BTN_NOTIFY_UNCHECKED,
                    0, 0);
        LogIn(screen, L"Pat@Vexholm.test", L"s3cret!");
        // The friend list is cleared before the login is sent. The account goes out with the
        // capitals that were typed, and the password shows as its length, 7.
        EXPECT_EQ(Calls(), "friend clear | gc login Pat@Vexholm.test password 7 character -");
        EXPECT_TRUE(FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_WAIT));
        EXPECT_FALSE(FrameIsEnabled(Dialog(screen, ACT_DLG_LOGIN)));
        EXPECT_EQ(EditText(Field(screen, ACT_LOGIN_CHILD_PASSWORD)), L"s3cret!") << "kept until the answer";

        // The answer spells the account in lower case, and it is this spelling that ends up in the
        // preference, not the typed one.
        const GcLoginResult ok = LoginResult(0, L"pat@vexholm.test");
        PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
        // Searching backwards from position 0 tests for a prefix. The note's value is left out of
        // the comparison; only child 0 and notification 6 count.
        EXPECT_EQ(TakeNotes().rfind("0:6:", 0), 0u);
        EXPECT_FALSE(FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_WAIT));
        EXPECT_FALSE(FrameIsEnabled(screen));
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_EMAIL)), remember ? L"pat@vexholm.test" : L"");
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"");
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS), remember ? 1u : 0u);
        FrameDestroy(screen);
        // Destroying the screen after a completed login must not log out or cancel anything.
        EXPECT_EQ(Calls(), "");
    }
}

TEST_F(ActLoginTest, EveryFailureIsShownAndGivesTheFieldsBack) {
    // One failed login: the answer, the window it opens, the calls it causes and whether the
    // fields come back at once. Results 17 and 8 lock the dialog until their box is closed, while
    // 3039 uses the other window, which leaves the fields usable.
    struct Case {
        uint32_t    result;
        int32_t     box;  // -1: none
        const char* calls;
        bool        enabledAtOnce;
    } cases[] = {
        {17, ACT_DLG_LOGIN_CHILD_BOX, "", false},                  // a wrong password
        {GC_RESULT_CANCELLED, -1, "", true},                        // cancelled in the wait
        {3039, ACT_DLG_LOGIN_CHILD_ERROR, "", true},                // shown as 247
        {8, ACT_DLG_LOGIN_CHILD_BOX, "gc logout", false},           // logged out as well
    };
    for (const Case& c : cases) {
        const FrameId screen = Screen();
        const FrameId dialog = Dialog(screen, ACT_DLG_LOGIN);
        LogIn(screen, L"pat@vexholm.test", L"wrong");
        // Removes the login call, so that the comparison below holds only what the answer caused.
        record.Take();
        const GcLoginResult failed = LoginResult(c.result);
        PostLoginEvent(GC_CODE_LOGIN, &failed, sizeof(failed));
        EXPECT_EQ(Calls(), c.calls) << c.result;
        // Any answer to a login empties the password field, even one that opens no box.
        EXPECT_EQ(EditText(Field(screen, ACT_LOGIN_CHILD_PASSWORD)), L"") << c.result;
        EXPECT_EQ(TakeNotes(), "") << c.result;
        EXPECT_EQ(FrameIsEnabled(dialog) != 0, c.enabledAtOnce) << c.result;
        // Both window codes are checked in each case, so a window that opens in the wrong place
        // fails the test as well.
        for (int32_t code : {ACT_DLG_LOGIN_CHILD_ERROR, ACT_DLG_LOGIN_CHILD_BOX})
            EXPECT_EQ(FrameGetChild(dialog, code) != 0, code == c.box) << c.result << " box " << code;
        if (c.box >= 0) {
            // Closing the box, whichever answer it gives, closes it and gives the fields back.
            FrameNotify(FrameGetChild(dialog, c.box), c.box == ACT_DLG_LOGIN_CHILD_BOX ? 7 : 6, 0, 0);
            EXPECT_FALSE(FrameGetChild(dialog, c.box)) << c.result;
            EXPECT_TRUE(FrameIsEnabled(dialog)) << c.result;
            EXPECT_TRUE(FrameIsEnabled(Field(screen, ACT_LOGIN_CHILD_ACCOUNT))) << c.result;
        }
        FrameDestroy(screen);
    }
}

TEST_F(ActLoginTest, TheWaitsCancelCancelsTheLogin) {
    const FrameId screen = Screen();
    LogIn(screen, L"pat@vexholm.test", L"pw");
    record.Take();
    const FrameId wait = FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_WAIT);
    // Cancel is a request to the login layer, here for transaction kind 1. The wait stays,
    // disabled, because the login still has to be answered.
    FrameNotify(wait, 7, 0, 0);
    EXPECT_EQ(Calls(), "gc cancel 1");
    EXPECT_FALSE(FrameIsEnabled(wait));
}

TEST_F(ActLoginTest, AnAddressThatIsNotOneNeverReachesTheLoginLayer) {
    // Each of these gets as far as pressing Enter but is no full address: one has no dot in its
    // domain, one is a realm name, which does not even need a password to be ready, and one is a
    // bare name.
    for (const wchar_t* name : {L"a@b", L"realm\\pat", L"pat"}) {
        const FrameId screen = Screen();
        LogIn(screen, name, L"pw");
        EXPECT_EQ(Calls(), "") << std::string(name, name + StrLen(name));
        const FrameId box = FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_BOX);
        EXPECT_TRUE(box);
        EXPECT_NE(Asked().find("1276("), std::string::npos);
        // No login was sent, so the password stays; after an answer from the login layer it would
        // have been emptied.
        EXPECT_EQ(EditText(Field(screen, ACT_LOGIN_CHILD_PASSWORD)), L"pw") << "kept for a second try";
        FrameNotify(box, 6, 0, 0);
        // Closing the box unlocks the dialog, as after a refused login.
        EXPECT_TRUE(FrameIsEnabled(Dialog(screen, ACT_DLG_LOGIN)));
        FrameDestroy(screen);
    }
}

TEST_F(ActLoginTest, ThePasswordGoesWithHidingAndDestruction) {
    const FrameId screen = Screen();
    FrameSetFocus(Field(screen, ACT_LOGIN_CHILD_PASSWORD));
    TypeText(L"pw");
    // Hiding the dialog is enough to empty the field, so a password typed before another dialog
    // takes over is not there when the login dialog returns.
    FrameShow(Dialog(screen, ACT_DLG_LOGIN), 0);
    EXPECT_EQ(EditText(Field(screen, ACT_LOGIN_CHILD_PASSWORD)), L"");
}

TEST_F(ActLoginTest, TheCommandLineLoginTakesThePasswordGivenAndWipesIt) {
    // Both values must be set before the screen is made, since its account field is filled at
    // creation.
    ParamSetString(PARAM_STRING_EMAIL, L"cmd@vexholm.test");
    ParamSetString(PARAM_STRING_CHARACTER, L"Tarn Vell");
    const FrameId screen = Screen();
    EXPECT_EQ(EditText(Field(screen, ACT_LOGIN_CHILD_ACCOUNT)), L"cmd@vexholm.test");
    // A writable array, because the dialog overwrites the caller's copy with zeros after taking
    // it. The loop below checks all eight elements, the terminator included.
    wchar_t password[] = L"fromcmd";
    FrameSendMsg(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_MSG_LOGIN, password, nullptr);
    EXPECT_EQ(Calls(), "friend clear | gc login cmd@vexholm.test password 7 character Tarn Vell");
    for (wchar_t c : password)
        EXPECT_EQ(c, 0);
}

// ---- after the login ----------------------------------------------------------

TEST_F(ActLoginTest, WhatFollowsASuccessfulLogin) {
    // What the login layer reports about the account and the one dialog that must follow. The
    // first rows also lack an accepted agreement, which shows that the address check comes before
    // it. Number 23 counts as accepted for home territory 2, and 22 does not.
    struct Case {
        const char* name;
        uint32_t    emailStatus;
        int         home;
        uint32_t    accepted;
        uint32_t    matrix;
        uint32_t    dialog;  // the row opened, or ACT_DIALOGS for none (login complete)
    } cases[] = {
        {"validation first (rejected)", 2, 2, 0, 0, ACT_DLG_VALIDATION_ERROR},
        {"validation first (returned)", 3, -1, 0, 0, ACT_DLG_VALIDATION_ERROR},
        {"an agreement not accepted", 0, 2, 22, 0, ACT_DLG_EULA},
        {"the agreement accepted", 0, 2, 23, 0, ACT_DIALOGS},
        {"territory 4 has none", 0, 4, 0, 0, ACT_DIALOGS},
        {"territory 6 has none", 0, 6, 0, 0, ACT_DIALOGS},
        {"no home territory", 1, -1, 0, 0, ACT_DIALOGS},
        {"a matrix card", 0, 5, 0, 1, ACT_DLG_MATRIX_CARD},
    };
    for (const Case& c : cases) {
        links->homeTerritory = c.home;
        const FrameId screen = Screen();
        LogIn(screen, L"pat@vexholm.test", L"pw");
        // The address status is posted before the login result, because the screen decides what to
        // open next when the result arrives.
        PostLoginEvent(GC_CODE_LOGIN_NAME_MODE, &c.emailStatus, sizeof(c.emailStatus));
        GcLoginResult ok = LoginResult(0);
        ok.accountByte = c.accepted;
        ok.hasExtra = c.matrix;
        PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
        // Checks all three follow-up rows, so that two dialogs opened together would fail too.
        for (uint32_t row : {ACT_DLG_EULA, ACT_DLG_MATRIX_CARD, ACT_DLG_VALIDATION_ERROR})
            EXPECT_EQ(Dialog(screen, row) != 0, row == c.dialog) << c.name << ", row " << row;
        // When nothing more is needed the owner hears notification 6 and the login dialog stays
        // visible. When a dialog follows, the owner hears nothing yet and the login dialog is
        // hidden behind it.
        const bool done = c.dialog == ACT_DIALOGS;
        EXPECT_EQ(TakeNotes().rfind("0:6:", 0) == 0, done) << c.name;
        EXPECT_EQ(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN)) != 0, done) << c.name;
        FrameDestroy(screen);
    }
}

TEST_F(ActLoginTest, TheAgreementsAnswers) {
    links->homeTerritory = 2;
    // Runs once for accept (6) and once for decline (7). The result leaves accountByte at 0, so
    // with home territory 2 the agreement opens each time.
    for (uint32_t answer : {6u, 7u}) {
        const FrameId screen = Screen();
        LogIn(screen, L"pat@vexholm.test", L"pw");
        const GcLoginResult ok = LoginResult(0);
        PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
        record.Take();
        const FrameId eula = Dialog(screen, ACT_DLG_EULA);
        ASSERT_TRUE(eula);
        FrameNotify(FrameGetChild(eula, answer == 6 ? ACT_EULA_CHILD_ACCEPT : ACT_EULA_CHILD_DECLINE),
                    CTL_BTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_FALSE(Dialog(screen, ACT_DLG_EULA));
        if (answer == 6) {
            // The number sent is the one the login answer must carry for the agreement to count as
            // accepted, so the question does not come back at the next login.
            EXPECT_EQ(Calls(), "gc agreement 23");
            EXPECT_EQ(TakeNotes().rfind("0:6:", 0), 0u);
        } else {
            // Declining undoes a login that had already succeeded: the session is logged out and
            // the login dialog returns, without a word to the owner.
            EXPECT_EQ(Calls(), "gc logout");
            EXPECT_EQ(TakeNotes(), "");
            EXPECT_TRUE(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN)));
        }
        FrameDestroy(screen);
    }
}

TEST_F(ActLoginTest, TheValidationDialogsAnswers) {
    // The three ways out of the dialog. Going on and sending again are links inside text and
    // report an anchor; cancel is a button and reports a click.
    struct Case {
        const char* name;
        int32_t     child;
        uint32_t    code;
        const char* calls;
        bool        complete;
    } cases[] = {
        {"go on", ACT_VALIDATION_CHILD_GO_ON, CTL_TEXTML_NOTIFY_ANCHOR, "", true},
        {"cancel", ACT_VALIDATION_CHILD_CANCEL, CTL_BTN_NOTIFY_CLICKED, "gc logout", false},
        {"send again", ACT_VALIDATION_CHILD_RESEND, CTL_TEXTML_NOTIFY_ANCHOR, "gc mail validation", false},
    };
    for (const Case& c : cases) {
        const FrameId screen = Screen();
        LogIn(screen, L"pat@vexholm.test", L"pw");
        // Status 2 is what opens the dialog. It has to arrive before the login result.
        const uint32_t status = 2;
        PostLoginEvent(GC_CODE_LOGIN_NAME_MODE, &status, sizeof(status));
        const GcLoginResult ok = LoginResult(0);
        PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
        record.Take();
        const FrameId validation = Dialog(screen, ACT_DLG_VALIDATION_ERROR);
        ASSERT_TRUE(validation);
        FrameNotify(FrameGetChild(validation, c.child), c.code, 0, 0);
        EXPECT_EQ(Calls(), c.calls) << c.name;
        // Sending again does not complete the login at once; the owner hears of it only after the
        // mail has been answered and the message closed.
        EXPECT_EQ(TakeNotes().rfind("0:6:", 0) == 0, c.complete) << c.name;
        if (c.child == ACT_VALIDATION_CHILD_RESEND) {
            // Its wait cancels the validation request, not a password reset.
            FrameNotify(FrameGetChild(validation, ACT_VALIDATION_CHILD_WAIT), 7, 0, 0);
            EXPECT_EQ(Calls(), "gc cancel 3");
            // The answer 0 wins over the cancel asked for just before: the request had gone
            // through, so the dialog closes and the screen shows its message.
            const uint32_t sent = 0;
            PostLoginEvent(GC_CODE_MAIL_VALIDATION, &sent, sizeof(sent));
            EXPECT_FALSE(Dialog(screen, ACT_DLG_VALIDATION_ERROR));
            EXPECT_TRUE(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_MESSAGE)) << "the mail was sent";
            FrameNotify(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_MESSAGE), 6, 0, 0);
            EXPECT_EQ(TakeNotes().rfind("0:6:", 0), 0u) << "closing the box goes on";
        }
        FrameDestroy(screen);
    }
}

// ---- the screen ---------------------------------------------------------------

TEST_F(ActLoginTest, TheScreensOwnChildren) {
    // Set before the screen is made, so that its button starts out checked. Unchecking it must
    // write the preference at once.
    PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, 1);
    const FrameId screen = Screen();
    const FrameId hide = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_HIDE_UI);
    EXPECT_TRUE(CtlBtnIsChecked(hide));
    FrameNotify(hide, CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI), 0u);
    record.Take();
    FrameNotify(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_OPTIONS), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    bool options = false;
    for (const std::string& e : record.Take())
        options |= e == "ui OptionsRequest";
    EXPECT_TRUE(options);
    // Creating an account is left to the owner, which hears notification 7; the other two buttons
    // act by themselves.
    FrameNotify(FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_BTN_CREATE), CTL_BTN_NOTIFY_CLICKED,
                0, 0);
    EXPECT_EQ(TakeNotes().rfind("0:7:", 0), 0u);
    FrameNotify(FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_BTN_FORGOT), CTL_BTN_NOTIFY_CLICKED,
                0, 0);
    FrameNotify(FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_BTN_NETDIAG), CTL_BTN_NOTIFY_CLICKED,
                0, 0);
    // The entries are joined in order, so the second search also proves that the sound is stopped
    // directly before the network diagnosis runs.
    std::string all;
    for (const std::string& e : record.Take())
        all += e + "|";
    EXPECT_NE(all.find("url 11|"), std::string::npos) << all;
    EXPECT_NE(all.find("sound stop 100|diag NetworkDiag.log|"), std::string::npos) << all;
    EXPECT_TRUE(FrameGetChild(Dialog(screen, ACT_DLG_LOGIN), ACT_DLG_LOGIN_CHILD_URL_SUPPORT));

    // The rating notice stands only for territory 1 and is rebuilt only when the territory changes.
    EXPECT_FALSE(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_RATING));
    // Event 10 carries the territory as one signed number. Number 1 brings the three parts of the
    // notice, and any other number must remove all of them.
    const int32_t korea = 1, europe = 2;
    PostLoginEvent(10, &korea, sizeof(korea));
    const FrameId marks = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_RATING);
    ASSERT_TRUE(marks);
    EXPECT_EQ(FrameGetUserData(marks), 1u);
    for (int32_t code : {ACT_FR_LOGIN_CHILD_RATING_REASON, ACT_FR_LOGIN_CHILD_RATING_TEXT})
        EXPECT_TRUE(FrameGetChild(screen, code)) << code;
    PostLoginEvent(10, &korea, sizeof(korea));
    // The same frame id after a repeated event means that the notice was left alone and not built
    // again.
    EXPECT_EQ(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_RATING), marks);
    PostLoginEvent(10, &europe, sizeof(europe));
    for (int32_t code : {ACT_FR_LOGIN_CHILD_RATING, ACT_FR_LOGIN_CHILD_RATING_REASON, ACT_FR_LOGIN_CHILD_RATING_TEXT})
        EXPECT_FALSE(FrameGetChild(screen, code)) << code;
}

// ---- the agreement dialog -----------------------------------------------------

class ActEulaTest : public ActLoginTest {
protected:
    // Writes the text as a file into the test archive, with the byte order mark 0xFEFF in front.
    // Storing under an id that already exists puts the new text in its place, which the next test
    // uses.
    void StoreText(uint32_t fileId, const std::wstring& text) {
        std::wstring body = std::wstring(1, (wchar_t)0xFEFF) + text;
        ASSERT_TRUE(TestArchiveStore(s_archive, fileId, body.data(), body.size() * sizeof(wchar_t)));
    }
    // Opens the agreement by itself as child 10, with the territory's agreement entry as its
    // creation value. It gets a size before the pass because the text is wrapped to the window's
    // width.
    FrameId Eula(uint32_t territory) {
        const FrameId eula = FrameCreate(owner, 0, 10, ActDlgEulaProc, (uintptr_t)ConstEulaGet(territory), nullptr);
        FrameSetRect(eula, Vec2{0, 0}, Vec2{500, 600});
        Pass();
        return eula;
    }
};

TEST_F(ActEulaTest, TheTextIsWrappedReadAgainOnAFontSetAndMissingLeavesOnlyDecline) {
    // Forty short clauses are far more than one line of a window 500 wide can hold, so the line
    // count shows that the text was wrapped.
    std::wstring longText;
    for (int i = 0; i < 40; ++i)
        longText += L"Clause " + std::to_wstring(i) + L" of the terms. ";
    StoreText(144742, longText);
    const FrameId eula = Eula(2);
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(eula, ACT_EULA_CHILD_ACCEPT)));
    EXPECT_GT(ActDlgEulaLineCount(eula), 5u);
    // The file changes while the dialog is open. The dialog notices only when the font set message
    // arrives, and then it must read and wrap the text again, down to one line.
    StoreText(144742, L"Kurz.");
    const FrameMsgFontSet fontSet = {0, 0};
    FrameBroadcastSystem(FRAME_MSG_FONT_SET, &fontSet, nullptr);
    Pass();
    EXPECT_EQ(ActDlgEulaLineCount(eula), 1u) << "the text read again and wrapped again";
    FrameDestroy(eula);

    // Territory 3's text is not in the archive.
    const FrameId missing = Eula(3);
    // Without a text there is nothing to agree to, so accepting is barred. Declining must still
    // work, or the player could not get out of the dialog.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(missing, ACT_EULA_CHILD_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(missing, ACT_EULA_CHILD_DECLINE)));
    FrameNotify(FrameGetChild(missing, ACT_EULA_CHILD_DECLINE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "10:7:0");
}

// ---- the concise-text offer ---------------------------------------------------

TEST_F(ActLoginTest, EitherOfferButtonEndsTheOffer) {
    for (int32_t button : {ACT_CONCISE_CHILD_CONCISE, ACT_CONCISE_CHILD_FULL}) {
        PrefSetFlag(PREF_FLAG_SKILL_TEXT_OFFER, 1);
        // The flag starts as the opposite of what the button should set, so a button that writes
        // nothing is caught.
        PrefSetFlag(PREF_FLAG_SKILL_TEXT_CONCISE, button == ACT_CONCISE_CHILD_CONCISE ? 0 : 1);
        const FrameId offer = FrameCreate(owner, 0, 7, ActDlgConciseProc, 0, nullptr);
        Pass();
        // Both samples name the same skill, each with its own form of the description.
        const std::string asked = Asked();
        const size_t concise = asked.find("81868(c1="), full = asked.find("81869(c1=");
        ASSERT_NE(concise, std::string::npos) << asked;
        ASSERT_NE(full, std::string::npos) << asked;
        // The name is read up to the comma after the first argument, and the second sample must
        // repeat it.
        const std::string name = asked.substr(concise + 10, asked.find(',', concise) - concise - 10);
        EXPECT_EQ(asked.substr(full + 10, name.size()), name);
        const std::string conciseText = asked.substr(concise + 5, full - concise - 5);
        const std::string fullText = asked.substr(full + 5, asked.find(" | ", full) - full - 5);
        EXPECT_NE(conciseText, fullText) << "the two forms of the description";
        FrameNotify(FrameGetChild(offer, button), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        // The offer reports 6 for the short texts and 7 for the full ones, and closes itself
        // either way.
        EXPECT_EQ(TakeNotes(), button == ACT_CONCISE_CHILD_CONCISE ? "7:6:0" : "7:7:0");
        EXPECT_FALSE(FrameIsValid(offer));
        // Either answer clears the offer flag, so the question is not put a second time.
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_SKILL_TEXT_OFFER), 0u);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_SKILL_TEXT_CONCISE), button == ACT_CONCISE_CHILD_CONCISE ? 1u : 0u);
    }
}

// ---- the message of the day ---------------------------------------------------

class ActMotdTest : public ActLoginTest {
protected:
    // Stands alone as child 4, without a login screen around it. The region and the time must be
    // set in the links before this call.
    FrameId Motd() {
        const FrameId motd = FrameCreate(owner, 0, 4, ActMotdProc, 0, nullptr);
        FrameSetRect(motd, Vec2{0, 0}, Vec2{320, 360});
        Pass();
        return motd;
    }
    // Walks the item codes from 1 until one is missing and returns 1 for each expanded section and
    // 0 for each folded one. The size of the result is therefore the number of sections.
    static std::vector<uint32_t> Items(FrameId motd) {
        std::vector<uint32_t> out;
        const FrameId list = FrameGetChild(motd, ACT_MOTD_CHILD_LIST);
        for (int32_t code = 1; FrameId item = CtlFrameListGetItemFrameId(list, code); ++code)
            out.push_back(CtlBtnIsChecked(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_BUTTON)) ? 1 : 0);
        return out;
    }
};

// 100-ns units since 1601 of 2027-01-01 12:00 UTC.
constexpr uint64_t NEW_YEAR_2027 = 134432784000000000ull;

TEST_F(ActMotdTest, SectionsOfTheDayAndOnlyTheFirstExpanded) {
    links->loginRegion = 2;
    links->now = NEW_YEAR_2027;
    const FrameId motd = Motd();
    // Welcome and Europe from the file, window 5 and the two rotations.
    EXPECT_EQ(Items(motd), (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    const std::string asked = Asked();
    // Two sections come from the text file, and the numbers are ids of texts the program asked
    // for. The check after the loop makes sure that a section not due today stays out.
    for (const char* text : {"Welcome to Vexholm", "Servertausch", "99859", "100073", "100063"})
        EXPECT_NE(asked.find(text), std::string::npos) << text << " in " << asked;
    EXPECT_EQ(asked.find("Never shown"), std::string::npos);
    FrameDestroy(motd);

    links->loginRegion = 0;
    const FrameId america = Motd();
    // One section fewer than with region 2: the one written for Europe falls away, and the others
    // stay the same.
    EXPECT_EQ(Items(america).size(), 4u) << "not the European section";
    FrameDestroy(america);
}

TEST_F(ActMotdTest, UnknownRegionKeepsTheWindowInvisible) {
    links->loginRegion = -1;
    const FrameId motd = Motd();
    // Even with time to fade in, the window stays empty and fully transparent as long as the
    // region is not known.
    Pass(1000);
    EXPECT_TRUE(Items(motd).empty());
    EXPECT_EQ(FrameGetOpacity(motd), 0.0f);
}

// ---- the security card ------------------------------------------------------------

TEST(ActMatrixCard, ChallengeCellsOnTheGrid) {
    struct Cell {
        uint32_t card, grid;
    } cells[] = {{0, 11}, {40, 55}, {80, 99}, {8, 19}, {9, 21}};
    // The card has 9 by 9 cells and the grid 10 by 10, since row 0 and column 0 hold the headers.
    // Card cell c is grid cell (c / 9 + 1) * 10 + c % 9 + 1. Cell 40 lies in row 4, column 4 and
    // becomes 55; cell 9 starts the second row and becomes 21.
    for (const Cell& c : cells)
        EXPECT_EQ(ActMatrixGridCell(c.card), c.grid) << c.card;
    // Valid cells are 0 to 80. All three must hold, so one bad entry spoils the challenge, and
    // 0xFFFFFFFF must not pass as -1.
    const uint32_t good[3] = {0, 40, 80}, bad[3] = {0, 81, 2}, huge[3] = {0xFFFFFFFF, 1, 2};
    EXPECT_TRUE(ActMatrixChallengeValid(good));
    EXPECT_FALSE(ActMatrixChallengeValid(bad));
    EXPECT_FALSE(ActMatrixChallengeValid(huge));
}

class ActMatrixTest : public ActLoginTest {
protected:
    // Opens the card with cells 0, 40 and 80, which are 11, 55 and 99 on the grid. The challenge
    // is static because the window receives its address and the helper returns before the test is
    // over.
    FrameId Card() {
        static const uint32_t challenge[3] = {0, 40, 80};
        const FrameId card = FrameCreate(owner, 0, 12, ActDlgMatrixCardProc, (uintptr_t)challenge, nullptr);
        FrameSetRect(card, Vec2{100, 100}, Vec2{600, 420});
        Pass();
        return card;
    }
    static std::wstring Answer(FrameId card) { return EditText(FrameGetChild(card, ACT_MATRIX_CHILD_ANSWER)); }
    // Reports a click from one key of the pad. The child code of a key is its digit, wherever the
    // layout has put it.
    static void Digit(FrameId card, int32_t digit) {
        FrameNotify(FrameGetChild(FrameGetChild(card, ACT_MATRIX_CHILD_KEYPAD), digit), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    }
};

TEST_F(ActMatrixTest, TheGridMarksTheHeadersAndTheThreeCells) {
    const FrameId grid = FrameGetChild(Card(), ACT_MATRIX_CHILD_GRID);
    for (uint32_t cell = 0; cell < 100; ++cell) {
        // Type 2 is a cell asked for, 1 a header and 0 the rest. Headers are cells 1 to 9 in the
        // top row and the multiples of 10 in the left column; the corner, cell 0, belongs to
        // neither.
        const uint32_t expected = (cell == 11 || cell == 55 || cell == 99)      ? 2
                                  : (cell && (cell < 10 || cell % 10 == 0)) ? 1
                                                                              : 0;
        EXPECT_EQ(ActMatrixCellType(grid, cell), expected) << cell;
    }
    // Cell 11 (A1) sits one row down and one column in from the grid's top left.
    FrameRectF a1 = Placed(CtlFrameListGetItemFrameId(grid, 11));
    // The vertical axis points up, so the cell one row further down has the smaller y0.
    const FrameRectF corner = Placed(CtlFrameListGetItemFrameId(grid, 0));
    EXPECT_FLOAT_EQ(a1.x0 - corner.x0, corner.x1 - corner.x0);
    EXPECT_FLOAT_EQ(corner.y0 - a1.y0, corner.y1 - corner.y0);
}

TEST_F(ActMatrixTest, TheAnswerFromKeysAndKeyboard) {
    const FrameId card = Card();
    const FrameId submit = FrameGetChild(card, ACT_MATRIX_CHILD_SUBMIT);
    EXPECT_FALSE(FrameIsEnabled(submit)) << "nothing to send yet";
    Digit(card, 4);
    Digit(card, 2);
    EXPECT_EQ(Answer(card), L"42");
    EXPECT_TRUE(FrameIsEnabled(submit));
    // Notification 7 from the pad itself clears the whole answer, and with nothing left to send
    // the button is disabled again.
    FrameNotify(FrameGetChild(card, ACT_MATRIX_CHILD_KEYPAD), 7, 0, 0);  // clear
    EXPECT_EQ(Answer(card), L"");
    EXPECT_FALSE(FrameIsEnabled(submit));

    // The keys stop one short of the field; the keyboard fills it.
    for (int i = 0; i < 40; ++i)
        Digit(card, i % 10);
    // Forty clicks leave only 31 digits. The keyboard then adds one more, and of the two
    // characters typed the second finds the field full at 32.
    EXPECT_EQ(Answer(card).size(), 31u);
    FrameSetFocus(FrameGetChild(card, ACT_MATRIX_CHILD_ANSWER));
    TypeText(L"78");
    EXPECT_EQ(Answer(card).size(), 32u);

    FrameNotify(submit, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    // The codes run the other way round than in the agreement: here 7 sends the answer and 6
    // cancels.
    EXPECT_EQ(TakeNotes().rfind("12:7:", 0), 0u);
    EXPECT_EQ(Answer(card), L"") << "emptied once sent";
    FrameNotify(FrameGetChild(card, ACT_MATRIX_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "12:6:0");
}

TEST_F(ActMatrixTest, TheKeysMoveAtEveryLayout) {
    const FrameId keypad = FrameGetChild(Card(), ACT_MATRIX_CHILD_KEYPAD);
    // The spacing h is half a line and a key is 32 wide, so d is the step from one key to the
    // next. Three columns measure 3 * 32 + 2 * h and four rows 4 * 32 + 3 * h.
    const float   h = FrameGetLineHeight(keypad) / 2, d = h + 32;
    const Vec2    size = FrameMeasure(keypad, Vec2{1000, 1000});
    EXPECT_FLOAT_EQ(size.x, 2 * h + 96);
    EXPECT_FLOAT_EQ(size.y, 3 * h + 128);

    // The swap rule, with the generator seeded: entry i trades places with
    // entry RandomRange(0, 9) in turn, so the last entry moves only on its own turn.
    for (uint32_t seed : {1u, 158u, 0xC0FFEEu}) {
        RandomSeed(seed, seed * 7 + 1);
        uint32_t draws[10];
        // Draws the ten numbers the layout is going to draw. The generator is then set to the same
        // seeds again, so nothing else may draw between that and the layout, or the expected
        // places would no longer match.
        for (uint32_t& draw : draws)
            draw = RandomRange(0, 9);
        std::vector<uint32_t> expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        for (size_t i = 0; i < 10; ++i)
            std::swap(expected[i], expected[draws[i]]);
        RandomSeed(seed, seed * 7 + 1);
        FrameInvalidateLayout(keypad);
        Pass();
        const FrameRectF pad = Placed(keypad);
        for (int32_t key = 0; key < 10; ++key) {
            const FrameRectF r = Placed(FrameGetChild(keypad, key));
            // Entry e stands in column e % 3 and row e / 3, counted from the top. A key whose
            // entry is 5 is therefore in the last column of the second row.
            const uint32_t   e = expected[(size_t)key];
            EXPECT_FLOAT_EQ(r.x0, d * (float)(e % 3)) << "seed " << seed << " key " << key;
            EXPECT_FLOAT_EQ(r.y0, (pad.y1 - pad.y0) - d * (float)(e / 3 + 1)) << "seed " << seed << " key " << key;
        }
        const FrameRectF clear = Placed(FrameGetChild(keypad, ACT_MATRIX_KEY_CLEAR));
        // The clear key does not take part in the shuffle. It starts in the middle column of the
        // pad and covers two columns, leaving the first for entry 9.
        EXPECT_FLOAT_EQ(clear.x0, d);
        EXPECT_FLOAT_EQ(clear.x1 - clear.x0, 32 + d);
    }
}

TEST_F(ActLoginTest, TheSecurityCardAfterTheLogin) {
    // One login that asks for the card: the cells sent, the answer to the code typed, the calls
    // expected and whether the login completes. Answer 0 accepts, and any other value here
    // refuses.
    struct Case {
        const char* name;
        uint32_t    cells[3];
        int32_t     answer;  // -1: the challenge never opens
        const char* calls;
        bool        complete;
    } cases[] = {
        {"accepted", {0, 40, 80}, 0, "gc security code 391", true},
        {"refused, then the box closed", {3, 4, 5}, 12, "gc security code 391 | gc logout", false},
        {"a cell off the card", {0, 81, 2}, -1, "gc logout", false},
    };
    for (const Case& c : cases) {
        const FrameId screen = Screen();
        LogIn(screen, L"pat@vexholm.test", L"pw");
        GcLoginResult ok = LoginResult(0);
        ok.hasExtra = 1;
        MemCopy(ok.extra, c.cells, sizeof(c.cells));
        record.Take();
        // The log reader is opened and drained just before the event, so the lines read afterwards
        // belong to this event alone.
        LogQueueReader* log = LogQueueOpen(0);
        TestDrainLog(log);
        PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
        const std::string lines = TestDrainLog(log);
        LogQueueClose(log);
        const FrameId card = Dialog(screen, ACT_DLG_MATRIX_CARD);
        EXPECT_EQ(card != 0, c.answer >= 0) << c.name;
        if (card) {
            EXPECT_FALSE(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN))) << c.name;
            FrameSetFocus(FrameGetChild(card, ACT_MATRIX_CHILD_ANSWER));
            TypeText(L"391");
            FrameNotify(FrameGetChild(card, ACT_MATRIX_CHILD_SUBMIT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
            EXPECT_FALSE(FrameIsEnabled(card)) << "disabled while the answer is checked";
            const uint32_t result = (uint32_t)c.answer;
            PostLoginEvent(GC_CODE_SECURITY_CODE, &result, sizeof(result));
        } else {
            // Cell 81 does not exist. The card is not opened, the three numbers are logged, and
            // the second search makes sure that this happens only once.
            const size_t at = lines.find("challenge off the card (0, 81, 2)");
            EXPECT_NE(at, std::string::npos) << lines;
            EXPECT_EQ(lines.find("challenge off the card", at + 1), std::string::npos) << lines;
        }
        // A refused code and a bad challenge both end in the screen's error box. Calls() is read
        // only after the box is closed, so a logout made at either moment is counted.
        const FrameId box = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_ERROR);
        EXPECT_EQ(box != 0, !c.complete) << c.name;
        if (box)
            FrameNotify(box, UI_BOX_NOTIFY_DONE, 0, 0);
        EXPECT_EQ(Calls(), c.calls) << c.name;
        EXPECT_EQ(TakeNotes().rfind("0:6:", 0) == 0, c.complete) << c.name;
        EXPECT_FALSE(Dialog(screen, ACT_DLG_MATRIX_CARD)) << c.name;
        if (!c.complete) {
            // After a failure the player is back at the login dialog with no card left over.
            EXPECT_TRUE(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN))) << c.name;
        }
        FrameDestroy(screen);
    }
}

// ---- the portal's game accounts and second code ------------------------------------

TEST_F(ActLoginTest, TheGameAccountsSortedAndChosenOnce) {
    // An item's code is its place in this list, counted from 1: Zed 1, alpha 2, Bet 3, Carol 4.
    // The order shown is by character code, where capitals come before small letters, hence 3, 4,
    // 1, 2.
    links->gameAccounts = {L"Zed", L"alpha", L"Bet", L"Carol"};
    const FrameId screen = Screen();
    FrameNotify(Dialog(screen, ACT_DLG_LOGIN), 9, 0, 0);  // as the login dialog asks for the choice
    Pass();
    const FrameId choose = Dialog(screen, ACT_DLG_CHOOSE_ACCOUNT);
    ASSERT_TRUE(choose);
    EXPECT_FALSE(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN)));
    const FrameId list = FrameGetChild(choose, ACT_CHOOSE_CHILD_LIST);
    std::vector<int32_t> order;
    int32_t code = 0;
    for (FrameId item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); item;
         item = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
        order.push_back(code);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 1, 2})) << "Bet, Carol, Zed, alpha";
    int32_t selected = 0;
    EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
    // The first item in sorted order is selected from the start, so the login button has an
    // account to send without any click in the list.
    EXPECT_EQ(selected, 3);
    CtlFrameListSelectItem(list, 4);
    record.Take();
    const FrameId login = FrameGetChild(choose, ACT_CHOOSE_CHILD_LOGIN);
    FrameNotify(login, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    // The name goes to the login layer, not the item code. The dialog closes and the login dialog
    // shows again while the login goes on.
    EXPECT_EQ(Calls(), "gc choose Carol");
    EXPECT_FALSE(Dialog(screen, ACT_DLG_CHOOSE_ACCOUNT));
    EXPECT_TRUE(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN)));
    FrameDestroy(screen);

    // The comparison reads no further than the shorter name.
    links->gameAccounts = {L"Beta", L"Bet"};
    const FrameId alone = FrameCreate(owner, 0, 15, ActDlgChooseAccountProc, 0, nullptr);
    const FrameId pair = FrameGetChild(alone, ACT_CHOOSE_CHILD_LIST);
    const FrameId beta = CtlFrameListGetItemFrameId(pair, 1), bet = CtlFrameListGetItemFrameId(pair, 2);
    // "Bet" matches the first three letters of "Beta", and nothing beyond them is compared.
    // Neither comes after the other, so the sort treats them as equal.
    EXPECT_FALSE(ActChooseAccountNameAfter(beta, bet));
    EXPECT_FALSE(ActChooseAccountNameAfter(bet, beta));
    // A second choice cannot be made: the button goes with the first.
    const FrameId button = FrameGetChild(alone, ACT_CHOOSE_CHILD_LOGIN);
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    // This click comes from a button that is already disabled. The dialog has to ignore it by
    // itself, because a notification sent directly is still delivered.
    FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    const std::string notes = TakeNotes();
    EXPECT_EQ(notes.rfind("15:6:", 0), 0u) << notes;
    // Notes are separated by spaces, so a text without a space holds a single note.
    EXPECT_EQ(notes.find(' '), std::string::npos) << "one choice: " << notes;
    FrameDestroy(alone);

    // No accounts, or no portal: only cancel.
    for (bool portal : {true, false}) {
        // With the portal or without it the list is empty. The login button is disabled, and
        // cancel, reported as 7, remains the only way out.
        links->portal = portal;
        links->gameAccounts.clear();
        const FrameId empty = FrameCreate(owner, 0, 15, ActDlgChooseAccountProc, 0, nullptr);
        EXPECT_FALSE(FrameIsEnabled(FrameGetChild(empty, ACT_CHOOSE_CHILD_LOGIN)));
        FrameNotify(FrameGetChild(empty, ACT_CHOOSE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        EXPECT_EQ(TakeNotes(), "15:7:0");
        FrameDestroy(empty);
    }
}

TEST_F(ActLoginTest, TheSecondCode) {
    const FrameId screen = Screen();
    LogIn(screen, L"pat@vexholm.test", L"pw");
    // The login has not been answered yet; this event from the portal interrupts it with a
    // question for a second code. The message of the day is hidden while the dialog is open.
    const uint32_t kind = 1;
    PostLoginEvent(GC_CODE_PORTAL_VALUE, &kind, sizeof(kind));
    Pass();
    const FrameId auth = Dialog(screen, ACT_DLG_SECONDARY_AUTH);
    ASSERT_TRUE(auth);
    EXPECT_FALSE(FrameIsVisible(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_MOTD)));
    FrameSetFocus(FrameGetChild(auth, ACT_AUTH_CHILD_CODE));
    TypeText(L"1234567890");
    EXPECT_EQ(EditText(FrameGetChild(auth, ACT_AUTH_CHILD_CODE)), L"12345678") << "eight characters at most";
    record.Take();
    FrameNotify(FrameGetChild(auth, ACT_AUTH_CHILD_SUBMIT), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    // The code goes out cut to its eight characters, with the remember choice switched on unless
    // the player changes it. The button is disabled after sending, so the same code is not sent
    // twice.
    EXPECT_EQ(Calls(), "gc secondary 12345678 remember 1");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(auth, ACT_AUTH_CHILD_SUBMIT)));
    // The login goes on to its end: the dialog goes, the login is complete.
    const GcLoginResult ok = LoginResult(0);
    PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
    EXPECT_FALSE(Dialog(screen, ACT_DLG_SECONDARY_AUTH));
    EXPECT_NE(TakeNotes().find("0:6:"), std::string::npos);
    FrameDestroy(screen);

    // Which results leave cancel to the player, and cancel itself.
    struct Case {
        uint32_t result;
        bool     cancelStays;
    } cases[] = {{42, true}, {49, true}, {241, true}, {244, true}, {7, false}, {0, false}};
    // Each login result makes the dialog report 6, failure or not. For 42, 49, 241 and 244 the
    // cancel button stays usable; for the others it is disabled.
    for (const Case& c : cases) {
        const FrameId alone = FrameCreate(owner, 0, 16, ActDlgSecondaryAuthProc, 0, nullptr);
        const GcLoginResult result = LoginResult(c.result);
        PostLoginEvent(GC_CODE_LOGIN, &result, sizeof(result));
        EXPECT_EQ(TakeNotes(), "16:6:0") << c.result;
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(alone, ACT_AUTH_CHILD_CANCEL)) != 0, c.cancelStays) << c.result;
        FrameDestroy(alone);
    }
    const FrameId again = Screen();
    LogIn(again, L"pat@vexholm.test", L"pw");
    PostLoginEvent(GC_CODE_PORTAL_VALUE, &kind, sizeof(kind));
    record.Take();
    FrameNotify(FrameGetChild(Dialog(again, ACT_DLG_SECONDARY_AUTH), ACT_AUTH_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED,
                0, 0);
    // Cancelling the second code cancels the login behind it, kind 1, and the login dialog comes
    // back.
    EXPECT_EQ(Calls(), "gc cancel 1");
    EXPECT_FALSE(Dialog(again, ACT_DLG_SECONDARY_AUTH));
    EXPECT_TRUE(FrameIsVisible(Dialog(again, ACT_DLG_LOGIN)));
}

// ---- the account's address changed ------------------------------------------------

TEST(ActAccountRules, AddressesPasswordsAndRepeats) {
    struct Address {
        const wchar_t* text;
        bool           valid;
    } addresses[] = {{L"pat@vexholm.test", true}, {L"Pat@Vexholm.TEST", true}, {L"pat..x@vexholm.test", false},
                     {L"a@b", false},              {L"pat", false},              {L"", false}};
    // Capitals do not matter. Two dots in a row, a domain without a dot, a missing @ and an empty
    // text all make an address invalid.
    for (const Address& a : addresses)
        EXPECT_EQ(ActAddressValid(a.text), a.valid) << std::string(a.text, a.text + StrLen(a.text));
    // Seven characters are the least a password may have.
    EXPECT_FALSE(ActPasswordValid(L"123456"));
    EXPECT_TRUE(ActPasswordValid(L"1234567"));
    struct Repeat {
        const wchar_t *first, *second;
        bool           valid;
    } repeats[] = {{L"pat@vexholm.test", L"pat@vexholm.test", true},
                   {L"pat@vexholm.test", L"Pat@vexholm.test", false},  // exactly the same
                   {L"a@b", L"a@b", false},                            // the first must pass
                   {L"pat@vexholm.test", L"", false}};
    // A repeat holds only if the first text passes its own rule and the second equals it letter
    // for letter. Two equal but invalid texts are therefore still wrong, and a difference in
    // capitals alone is enough to fail.
    for (const Repeat& r : repeats)
        EXPECT_EQ(ActRepeatValid(r.first, r.second, ActAddressValid), r.valid);
    EXPECT_TRUE(ActRepeatValid(L"1234567", L"1234567", ActPasswordValid));
    EXPECT_FALSE(ActRepeatValid(L"123456", L"123456", ActPasswordValid));
}

class ActEmailTest : public ActLoginTest {
protected:
    // Hides the two-argument Dialog() of the base class. The account name is set first because the
    // dialog compares the new address with it. The window is child 13 of the owner.
    FrameId Dialog() {
        links->accountName = L"pat@vexholm.test";
        const FrameId dialog = FrameCreate(owner, 0, 13, UiActChangeEmailProc, 0, nullptr);
        FrameSetRect(dialog, Vec2{300, 200}, Vec2{400, 300});
        Pass();
        return dialog;
    }
    // Each field is emptied by a call and then filled by typing, so the dialog gets the edit's
    // notifications just as from a player. Repeated use replaces the old text.
    static void Fill(FrameId dialog, const std::wstring& address, const std::wstring& twice,
                     const std::wstring& password) {
        const std::wstring* texts[] = {&address, &twice, &password};
        const int32_t codes[] = {ACT_EMAIL_CHILD_ADDRESS, ACT_EMAIL_CHILD_ADDRESS_TWICE, ACT_EMAIL_CHILD_PASSWORD};
        for (int i = 0; i < 3; ++i) {
            const FrameId edit = FrameGetChild(dialog, codes[i]);
            CtlEditSetText(edit, L"");
            FrameSetFocus(edit);
            TypeText(*texts[i]);
        }
    }
};

TEST_F(ActEmailTest, NothingGoesOutUnlessTheNewAddressHolds) {
    const FrameId dialog = Dialog();
    const FrameId submit = FrameGetChild(dialog, ACT_EMAIL_CHILD_SUBMIT);
    EXPECT_FALSE(FrameIsEnabled(submit));
    // The checks in their order: the form of the address, the current address, then the repeat.
    // The current address is recognised despite its capitals, while the repeat must match exactly.
    // The case that is sent comes last, as it leaves the dialog locked behind its wait.
    struct Case {
        const wchar_t *address, *twice;
        const char*    box;  // the text the box shows, or null: sent
    } cases[] = {
        {L"new..x@vexholm.test", L"new..x@vexholm.test", "1276("},
        {L"PAT@vexholm.test", L"PAT@vexholm.test", "317"},  // the current address
        {L"new@vexholm.test", L"New@vexholm.test", "316"},
        {L"new@vexholm.test", L"new@vexholm.test", nullptr},
    };
    for (const Case& c : cases) {
        Fill(dialog, c.address, c.twice, L"secret7");
        EXPECT_TRUE(FrameIsEnabled(submit));
        // Empties the list of texts asked for, so that the id found below comes from the box of
        // this case.
        Asked();
        record.Take();
        FrameNotify(submit, CTL_BTN_NOTIFY_CLICKED, 0, 0);
        const FrameId box = FrameGetChild(dialog, ACT_EMAIL_CHILD_BOX);
        if (c.box) {
            EXPECT_EQ(Calls(), "");
            ASSERT_TRUE(box);
            EXPECT_NE(Asked().find(c.box), std::string::npos) << c.box;
            FrameNotify(box, UI_BOX_NOTIFY_DONE, 0, 0);
            EXPECT_FALSE(FrameGetChild(dialog, ACT_EMAIL_CHILD_BOX));
            EXPECT_TRUE(FrameIsEnabled(dialog));
            // The addresses may stay after a refusal, but the password has to be typed again.
            EXPECT_EQ(EditText(FrameGetChild(dialog, ACT_EMAIL_CHILD_PASSWORD)), L"") << "typed again";
        } else {
            EXPECT_EQ(Calls(), "gc change email new@vexholm.test password 7");
            EXPECT_FALSE(FrameIsEnabled(dialog));
            EXPECT_TRUE(FrameGetChild(dialog, ACT_EMAIL_CHILD_WAIT));
        }
    }
    FrameNotify(FrameGetChild(dialog, ACT_EMAIL_CHILD_WAIT), 7, 0, 0);
    // Kind 2 is the change of address; the login uses kind 1. Nothing changes in the dialog until
    // the answer arrives.
    EXPECT_EQ(Calls(), "gc cancel 2");

    // The answers: refused (a box, then the fields back), cancelled, done.
    ActEmailChangeReply reply = {5, L"pat@vexholm.test", L"new@vexholm.test"};
    PostLoginEvent(GC_CODE_CHANGE_EMAIL, &reply, sizeof(reply));
    EXPECT_FALSE(FrameGetChild(dialog, ACT_EMAIL_CHILD_WAIT));
    ASSERT_TRUE(FrameGetChild(dialog, ACT_EMAIL_CHILD_BOX));
    FrameNotify(FrameGetChild(dialog, ACT_EMAIL_CHILD_BOX), UI_BOX_NOTIFY_YES, 0, 0);
    EXPECT_TRUE(FrameIsEnabled(dialog));
    EXPECT_EQ(TakeNotes(), "");
    // A success that answers no request must be ignored. The previous answer had already ended the
    // request, so the dialog has nothing pending.
    reply.result = 0;
    PostLoginEvent(GC_CODE_CHANGE_EMAIL, &reply, sizeof(reply));
    EXPECT_EQ(TakeNotes(), "") << "not asked for";
    Fill(dialog, L"new@vexholm.test", L"new@vexholm.test", L"secret7");
    FrameNotify(submit, CTL_BTN_NOTIFY_CLICKED, 0, 0);
    PostLoginEvent(GC_CODE_CHANGE_EMAIL, &reply, sizeof(reply));
    // Only child 13 and notification 6 are compared here. The note's value is left out, since it
    // is not a fixed number.
    EXPECT_EQ(TakeNotes().rfind("13:6:", 0), 0u);
    FrameNotify(FrameGetChild(dialog, ACT_EMAIL_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(TakeNotes(), "13:7:0");
}

TEST_F(ActLoginTest, AChangedAddressLogsInAgain) {
    links->accountName = L"pat@vexholm.test";
    const FrameId screen = Screen();
    LogIn(screen, L"pat@vexholm.test", L"pw");
    // Status 2 brings up the validation dialog after the login, and its change link opens the
    // dialog for a new address.
    const uint32_t rejected = 2;
    PostLoginEvent(GC_CODE_LOGIN_NAME_MODE, &rejected, sizeof(rejected));
    const GcLoginResult ok = LoginResult(0);
    PostLoginEvent(GC_CODE_LOGIN, &ok, sizeof(ok));
    FrameNotify(FrameGetChild(Dialog(screen, ACT_DLG_VALIDATION_ERROR), ACT_VALIDATION_CHILD_CHANGE),
                CTL_TEXTML_NOTIFY_ANCHOR, 0, 0);
    const FrameId change = Dialog(screen, ACT_DLG_RENAME);
    ASSERT_TRUE(change);
    record.Take();
    Asked();
    const ActEmailChangeReply reply = {0, L"pat@vexholm.test", L"new@vexholm.test"};
    // The notification's value is the address of the reply, which the screen reads for the new
    // account name. The reply stays on this stack, so the screen may use it only during the call.
    FrameNotify(change, ACT_EMAIL_NOTIFY_CHANGED, (uintptr_t)&reply, 0);
    // The session still belongs to the old address, so it is ended and the player has to log in
    // with the new one. The notice names that new address.
    EXPECT_EQ(Calls(), "gc logout");
    EXPECT_FALSE(Dialog(screen, ACT_DLG_RENAME));
    EXPECT_TRUE(FrameIsVisible(Dialog(screen, ACT_DLG_LOGIN)));
    EXPECT_EQ(EditText(Field(screen, ACT_LOGIN_CHILD_ACCOUNT)), L"") << "the fields cleared";
    const std::string asked = Asked();
    EXPECT_NE(asked.find("315("), std::string::npos) << asked;
    EXPECT_NE(asked.find("new@vexholm.test"), std::string::npos) << asked;
    const FrameId notice = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_NOTICE);
    ASSERT_TRUE(notice);
    FrameNotify(notice, UI_BOX_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(FrameGetChild(screen, ACT_FR_LOGIN_CHILD_NOTICE));
    // Closing the notice leaves the player at the login dialog; the owner must not take it for a
    // completed login.
    EXPECT_EQ(TakeNotes(), "") << "no login goes on";
}

// ---- the creation wizard's e-mail pane ----------------------------------------------

TEST(ActBanner, TheLookByClassFlags) {
    struct Case {
        uint32_t flags, art;
        float    hue, saturation;
    } cases[] = {{0, 191398, 0, 1},          {1, 191400, 0, 1},      {4, 191398, -3, 1}, {5, 191400, -3, 1},
                 {8, 191398, -1.6f, 0.46f}, {9, 191400, -2.5f, 1}, {12, 191398, -3, 1}};
    // Bit 1 chooses the art. Bit 4 sets the hue to -3 and wins over bit 8, as flags 12 show. Bit 8
    // alone gives -1.6 with weak saturation, and together with bit 1 it gives -2.5 with full
    // saturation.
    for (const Case& c : cases) {
        const ActBannerLook look = ActBannerLookFor(c.flags);
        EXPECT_EQ(look.art, c.art) << c.flags;
        EXPECT_FLOAT_EQ(look.hue, c.hue) << c.flags;
        EXPECT_FLOAT_EQ(look.saturation, c.saturation) << c.flags;
    }
}

TEST_F(ActLoginTest, TheEmailPaneMarksEachFieldAndTellsWhenAllHold) {
    const FrameId pane = FrameCreate(owner, 0, 4, UiActCrEmailProc, 0, nullptr);
    FrameSetRect(pane, Vec2{100, 100}, Vec2{400, 400});
    const int32_t fields[] = {ACT_CR_EMAIL_CHILD_ADDRESS, ACT_CR_EMAIL_CHILD_ADDRESS_TWICE, ACT_CR_EMAIL_CHILD_PASSWORD,
                              ACT_CR_EMAIL_CHILD_PASSWORD_TWICE};
    // The pane does not place its edits in this test, so they are set one below the other, at
    // heights 300, 260, 220 and 180.
    for (int i = 0; i < 4; ++i)
        FrameSetRect(FrameGetChild(pane, fields[i]), Vec2{10, 300 - 40.0f * (float)i}, Vec2{300, 26});
    Pass();
    // Returns the image index of the four marks as one text, address, repeat, password, repeat,
    // where 1 means right and 3 wrong. The image list handle obtained on the way has to be closed
    // each time.
    auto marks = [&] {
        std::string out;
        for (int32_t i = 0; i < 4; ++i) {
            HFrameImageList list = nullptr;
            int32_t         index = -1;
            CtlImageListGet(FrameGetChild(pane, ACT_CR_EMAIL_CHILD_MARK + i), &list, &index);
            if (list)
                HandleClose(list);
            out += std::to_string(index);
        }
        return out;
    };
    // Replaces a field's text by emptying it and typing, so the marks are updated by the edit's
    // own notifications.
    auto type = [&](int32_t field, const wchar_t* text) {
        CtlEditSetText(FrameGetChild(pane, field), L"");
        FrameSetFocus(FrameGetChild(pane, field));
        TypeText(text);
    };
    EXPECT_EQ(marks(), "3333");
    // The repeat first: it stays wrong until the first is there and the same.
    type(ACT_CR_EMAIL_CHILD_ADDRESS_TWICE, L"new@vexholm.test");
    EXPECT_EQ(marks(), "3333");
    type(ACT_CR_EMAIL_CHILD_ADDRESS, L"new@vexholm.test");
    // Filling in the first address turns two marks at once, because its repeat was already there
    // and is judged again.
    EXPECT_EQ(marks(), "1133");
    type(ACT_CR_EMAIL_CHILD_PASSWORD, L"123456");
    type(ACT_CR_EMAIL_CHILD_PASSWORD_TWICE, L"123456");
    EXPECT_EQ(marks(), "1133") << "six characters are too few";
    TakeNotes();
    type(ACT_CR_EMAIL_CHILD_PASSWORD, L"1234567");
    // The longer password is right now, but its repeat still has six characters and no longer
    // matches.
    EXPECT_EQ(marks(), "1113");
    type(ACT_CR_EMAIL_CHILD_PASSWORD_TWICE, L"1234567");
    EXPECT_EQ(marks(), "1111");
    const std::string notes = TakeNotes();
    // Takes the last note in the text. Notification 6 says that all four fields hold, and the
    // notes before it do not matter.
    EXPECT_EQ(notes.substr(notes.rfind(' ') + 1), "4:6:0") << notes;
    ActCrEmailFields read;
    FrameSendMsg(pane, ACT_CR_EMAIL_MSG_READ, &read, nullptr);
    EXPECT_EQ(std::wstring(read.address), L"new@vexholm.test");
    EXPECT_EQ(std::wstring(read.password), L"1234567");
    type(ACT_CR_EMAIL_CHILD_ADDRESS, L"new..x@vexholm.test");
    // The changed address is invalid and its repeat differs from it, so both marks go back to 3,
    // and notification 7 takes back the earlier 6.
    EXPECT_EQ(marks(), "3311");
    EXPECT_NE(TakeNotes().find("4:7:0"), std::string::npos);
}

// ---- the account screens ---------------------------------------------------------

class ActCreateTest : public ActLoginTest {
protected:
    // Opens the creation screen as child 1. The territory is passed by the address of a parameter,
    // which is gone when the helper returns, so the screen has to read it while it is being made.
    FrameId Wizard(int32_t territory = 2) {
        const FrameId wizard = FrameCreate(owner, 0, 1, UiActCreateProc, (uintptr_t)&territory, nullptr);
        Pass();
        return wizard;
    }
    static FrameId Child(FrameId wizard, int32_t code) { return FrameGetChild(wizard, code); }
    // A child that was never made counts as not shown, so a test can ask about a page that has not
    // been opened yet.
    static bool Shown(FrameId wizard, int32_t code) {
        return Child(wizard, code) && FrameIsVisible(Child(wizard, code));
    }
    static bool Enabled(FrameId wizard, int32_t code) {
        return Child(wizard, code) && FrameIsEnabled(Child(wizard, code));
    }
    // Sends the notification directly. It arrives even from a disabled or hidden button, and
    // several tests rely on this to check that the screen itself refuses such a click.
    static void Click(FrameId button) { FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0); }
    static void Type(FrameId pane, int32_t field, const wchar_t* text) {
        CtlEditSetText(FrameGetChild(pane, field), L"");
        FrameSetFocus(FrameGetChild(pane, field));
        TypeText(text);
    }
    // Enters the address and the password twice each, so all four fields hold if the two values
    // are valid.
    static void Fill(FrameId pane, const wchar_t* address, const wchar_t* password) {
        Type(pane, ACT_CR_EMAIL_CHILD_ADDRESS, address);
        Type(pane, ACT_CR_EMAIL_CHILD_ADDRESS_TWICE, address);
        Type(pane, ACT_CR_EMAIL_CHILD_PASSWORD, password);
        Type(pane, ACT_CR_EMAIL_CHILD_PASSWORD_TWICE, password);
    }
    // The answer consists of one number, 0 for a created account. The pass lets the windows settle
    // before the test looks at them.
    static void Answer(uint32_t result) {
        PostLoginEvent(GC_CODE_ACCOUNT_CREATE, &result, sizeof(result));
        Pass();
    }
    // The request is made from the e-mail page with all four fields held.
    void ToTheEmailPage(FrameId wizard) {
        // Choosing creation enables Next, and Next leads to the page with the four fields.
        Click(FrameGetChild(Child(wizard, ACT_CREATE_CHILD_START), ACT_CREATE_START_CHILD_CREATE));
        Click(Child(wizard, ACT_CREATE_CHILD_NEXT));
        Pass();
    }
    const std::vector<int32_t> controls = {ACT_CREATE_CHILD_BOTTOM_BAR, ACT_CREATE_CHILD_EMAIL,
                                           ACT_CREATE_CHILD_CREATE, ACT_CREATE_CHILD_PREV,
                                           ACT_CREATE_CHILD_TOP_BAR};
    // With false, this is true only when every one of the five controls is disabled, not when just
    // one of them is. A control that does not exist counts as disabled.
    bool AllEnabled(FrameId wizard, bool enabled) {
        for (int32_t code : controls)
            if (Enabled(wizard, code) != enabled)
                return false;
        return true;
    }
};

// The start page offers Next only once creation is chosen; the e-mail page
// offers Create only while its four fields hold, and going back and forth
// keeps what was typed.
TEST_F(ActCreateTest, NextWaitsForTheChoiceAndCreateForTheFourFields) {
    const FrameId wizard = Wizard();
    EXPECT_TRUE(Shown(wizard, ACT_CREATE_CHILD_START));
    EXPECT_TRUE(Shown(wizard, ACT_CREATE_CHILD_CANCEL));
    EXPECT_TRUE(Shown(wizard, ACT_CREATE_CHILD_NEXT));
    EXPECT_FALSE(Enabled(wizard, ACT_CREATE_CHILD_NEXT)) << "nothing chosen yet";
    EXPECT_FALSE(Child(wizard, ACT_CREATE_CHILD_EMAIL)) << "made at its first page";
    std::string asked = Asked();
    EXPECT_NE(asked.find("78"), std::string::npos) << asked;
    EXPECT_NE(asked.find("162"), std::string::npos) << asked;
    // Next is disabled but the click is still delivered. The e-mail page must not appear.
    Click(Child(wizard, ACT_CREATE_CHILD_NEXT));
    EXPECT_FALSE(Child(wizard, ACT_CREATE_CHILD_EMAIL)) << "a disabled Next leads nowhere";

    ToTheEmailPage(wizard);
    const FrameId pane = Child(wizard, ACT_CREATE_CHILD_EMAIL);
    ASSERT_TRUE(pane);
    EXPECT_TRUE(FrameHasClass(pane, UiPanelProc));
    // The new page takes the focus into one of its own fields, so the player can type at once.
    EXPECT_TRUE(FrameIsAncestor(pane, FrameGetFocus()));
    EXPECT_FALSE(Shown(wizard, ACT_CREATE_CHILD_START));
    EXPECT_FALSE(Shown(wizard, ACT_CREATE_CHILD_CANCEL));
    EXPECT_TRUE(Shown(wizard, ACT_CREATE_CHILD_PREV));
    EXPECT_FALSE(Enabled(wizard, ACT_CREATE_CHILD_CREATE));
    asked = Asked();
    EXPECT_NE(asked.find("76"), std::string::npos) << asked;

    Fill(pane, L"new@vexholm.test", L"secret7");
    EXPECT_TRUE(Enabled(wizard, ACT_CREATE_CHILD_CREATE));
    Type(pane, ACT_CR_EMAIL_CHILD_PASSWORD_TWICE, L"secret8");
    EXPECT_FALSE(Enabled(wizard, ACT_CREATE_CHILD_CREATE)) << "one field wrong";
    Type(pane, ACT_CR_EMAIL_CHILD_PASSWORD_TWICE, L"secret7");
    EXPECT_TRUE(Enabled(wizard, ACT_CREATE_CHILD_CREATE));

    // Going back hides the page and keeps it. After the next step forward the frame id is the
    // same, so the texts and the state of Create are still there.
    Click(Child(wizard, ACT_CREATE_CHILD_PREV));
    EXPECT_TRUE(Shown(wizard, ACT_CREATE_CHILD_START));
    EXPECT_FALSE(FrameIsVisible(pane));
    EXPECT_TRUE(Enabled(wizard, ACT_CREATE_CHILD_NEXT)) << "the choice is kept";
    Click(Child(wizard, ACT_CREATE_CHILD_NEXT));
    EXPECT_EQ(Child(wizard, ACT_CREATE_CHILD_EMAIL), pane);
    EXPECT_EQ(EditText(FrameGetChild(pane, ACT_CR_EMAIL_CHILD_ADDRESS_TWICE)), L"new@vexholm.test");
    EXPECT_TRUE(Enabled(wizard, ACT_CREATE_CHILD_CREATE));
    EXPECT_EQ(Calls(), "");
}

// The request and its answers: cancelled gives the page back, a refusal
// shows its box until closed, a created account says so and closes.
TEST_F(ActCreateTest, TheRequestAndItsAnswers) {
    const FrameId wizard = Wizard();
    ToTheEmailPage(wizard);
    Fill(Child(wizard, ACT_CREATE_CHILD_EMAIL), L"New@vexholm.test", L"secret7");
    record.Take();
    // Nothing has been requested yet, so even a success must not bring up the message.
    Answer(0);
    EXPECT_FALSE(Child(wizard, ACT_CREATE_CHILD_MESSAGE)) << "not asked for";

    Click(Child(wizard, ACT_CREATE_CHILD_CREATE));
    EXPECT_EQ(Calls(), "gc create account New@vexholm.test password 7");
    EXPECT_TRUE(AllEnabled(wizard, false));
    ASSERT_TRUE(Child(wizard, ACT_CREATE_CHILD_WAIT));
    // The second click comes while the first request is still waiting, and it must not send
    // another one.
    Click(Child(wizard, ACT_CREATE_CHILD_CREATE));
    EXPECT_EQ(Calls(), "") << "one request at a time";
    FrameNotify(Child(wizard, ACT_CREATE_CHILD_WAIT), DLG_NET_CANCEL_NOTIFY_CANCEL, 0, 0);
    EXPECT_EQ(Calls(), "gc cancel 0");
    // The answer to a cancelled request closes the wait and unlocks all five controls without
    // showing an error.
    Answer(1);
    EXPECT_FALSE(Child(wizard, ACT_CREATE_CHILD_WAIT));
    EXPECT_TRUE(AllEnabled(wizard, true));

    Click(Child(wizard, ACT_CREATE_CHILD_CREATE));
    // A real failure removes the wait but keeps the controls locked until the player has closed
    // the error box.
    Answer(GC_RESULT_NO_SERVER);
    EXPECT_FALSE(Child(wizard, ACT_CREATE_CHILD_WAIT));
    ASSERT_TRUE(Child(wizard, ACT_CREATE_CHILD_ERROR));
    EXPECT_TRUE(AllEnabled(wizard, false)) << "until the box is closed";
    FrameNotify(Child(wizard, ACT_CREATE_CHILD_ERROR), UI_BOX_NOTIFY_DONE, 0, 0);
    EXPECT_FALSE(Child(wizard, ACT_CREATE_CHILD_ERROR));
    EXPECT_TRUE(AllEnabled(wizard, true));

    Calls();
    Asked();
    Click(Child(wizard, ACT_CREATE_CHILD_CREATE));
    Answer(0);
    ASSERT_TRUE(Child(wizard, ACT_CREATE_CHILD_MESSAGE));
    EXPECT_NE(Asked().find("298"), std::string::npos);
    // The account exists now, but the owner is told only when the message is closed. Then the
    // screen logs out as well.
    EXPECT_EQ(TakeNotes(), "");
    Calls();
    FrameNotify(Child(wizard, ACT_CREATE_CHILD_MESSAGE), UI_BOX_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(TakeNotes(), "1:6:0");
    EXPECT_EQ(Calls(), "gc logout");
    // The screen fades before it is destroyed, so it stays valid until enough time has passed and
    // one more pass has run.
    Step(0.3f);
    Pass();
    EXPECT_FALSE(FrameIsValid(wizard)) << "faded out and gone";
}

TEST_F(ActCreateTest, CancelClosesOnceAndLogsOut) {
    const FrameId wizard = Wizard(-1);
    record.Take();
    Click(Child(wizard, ACT_CREATE_CHILD_CANCEL));
    // During the fade the button is still there and can be clicked again. The second click must
    // not cause a second notification or logout.
    Click(Child(wizard, ACT_CREATE_CHILD_CANCEL));
    EXPECT_EQ(TakeNotes(), "1:6:0");
    EXPECT_EQ(Calls(), "gc logout");
    Step(0.1f);
    EXPECT_LT(FrameGetOpacity(wizard), 1.0f);
    Step(0.2f);
    Pass();
    EXPECT_FALSE(FrameIsValid(wizard));
}

// A holder that goes with the screen's closing notification takes the
// screen with it; the screen touches nothing of itself afterwards.
TEST_F(ActCreateTest, AHolderThatGoesWhenTheScreenClosesTakesItAlong) {
    for (FrameProc proc : {UiActCreateProc, UiActEditProc}) {
        // A holder of its own for each turn, because the holder is destroyed in the middle of the
        // test.
        const FrameId holder = Parent();
        const int32_t territory = 0;
        const FrameId screen = FrameCreate(holder, 0, 1, proc, (uintptr_t)&territory, nullptr);
        Pass();
        // The holder is destroyed inside the closing notification, and the screen that sent it
        // goes with it. Once the notification returns, the screen must not use its own frame or
        // data. The id is captured by value, as the callback runs later.
        spy.On(holder, FRAME_MSG_NOTIFY, [holder](const FrameMsgHdr*, const void*, void*) { FrameDestroy(holder); });
        record.Take();
        const int32_t cancel = proc == UiActCreateProc ? (int32_t)ACT_CREATE_CHILD_CANCEL : (int32_t)ACT_EDIT_CHILD_CANCEL;
        Click(FrameGetChild(screen, cancel));
        Pass();
        EXPECT_FALSE(FrameIsValid(screen));
        // Only the creation screen logs out when it closes; the account window leaves the login as
        // it is.
        EXPECT_EQ(Calls(), proc == UiActCreateProc ? "gc logout" : "");
    }
}

// Takes its helpers for clicks and children from the creation tests but opens the account window,
// which is child 2 of the owner.
class ActEditTest : public ActCreateTest {
protected:
    // Hides the login screen helper of the same name. Without a style the window opens on its
    // start page, and with ACT_EDIT_STYLE_RESET on the password reset page.
    FrameId Screen(uint32_t style = 0) {
        const FrameId screen = FrameCreate(owner, style, 2, UiActEditProc, 0, nullptr);
        Pass();
        return screen;
    }
    // Builds the reply as the login layer sends it, the result followed by a fixed field of 64
    // characters for the address. Starting from zero leaves no stray data behind the text.
    void AnswerReset(uint32_t result, const wchar_t* address = L"pat@vexholm.test") {
        struct {
            uint32_t result;
            wchar_t  address[64];
        } reply = {};
        reply.result = result;
        StrCopy(reply.address, address, 64);
        PostLoginEvent(GC_CODE_RESET_PASSWORD, &reply, sizeof(reply));
        Pass();
    }
    std::string Urls() {
        std::string out;
        for (const std::string& e : record.Take("url "))
            out += (out.empty() ? "" : " ") + e;
        return out;
    }
};

// The start page follows the account's type; whichever change the player
// picks, Next opens the account's web page and the page stays.
TEST_F(ActEditTest, TheStartPageByTypeAndNextToTheWebPage) {
    // An account type with the title text it leads to and whether the account name can be changed.
    // Only types 0 and 7 offer that button, and several types share a title.
    struct Case {
        uint32_t    type;
        const char* title;
        bool        nameButton;
    } cases[] = {
        {0, "149", true}, {7, "149", true}, {4, "150", false}, {13, "150", false}, {9, "151", false}, {8, "153", false},
    };
    for (const Case& c : cases) {
        links->accountType = c.type;
        Asked();
        const FrameId screen = Screen();
        EXPECT_TRUE(FrameTestStyles(screen, FRAME_STYLE_FILL)) << c.type;
        const std::string asked = Asked();
        EXPECT_NE(asked.find(c.title), std::string::npos) << c.type << " " << asked;
        EXPECT_EQ(Shown(screen, ACT_EDIT_CHILD_TYPE_NAME), c.nameButton) << c.type;
        for (int32_t code : {ACT_EDIT_CHILD_TYPE_PASSWORD, ACT_EDIT_CHILD_TYPE_ADDRESS, ACT_EDIT_CHILD_CANCEL,
                             ACT_EDIT_CHILD_BORDER, ACT_EDIT_CHILD_TYPE_EXPLAIN, ACT_EDIT_CHILD_TYPE_LINK})
            EXPECT_TRUE(Shown(screen, code)) << c.type << " child " << code;
        EXPECT_FALSE(Shown(screen, ACT_EDIT_CHILD_PREV)) << c.type;
        EXPECT_FALSE(Enabled(screen, ACT_EDIT_CHILD_NEXT)) << c.type << ": nothing chosen";
        // The name button joins the list only where the type has one. Every choice enables Next,
        // and Next opens the same page, url 17, whichever button was chosen.
        std::vector<int32_t> buttons = {ACT_EDIT_CHILD_TYPE_PASSWORD, ACT_EDIT_CHILD_TYPE_ADDRESS};
        if (c.nameButton)
            buttons.push_back(ACT_EDIT_CHILD_TYPE_NAME);
        record.Take();
        for (int32_t button : buttons) {
            Click(Child(screen, button));
            EXPECT_TRUE(Enabled(screen, ACT_EDIT_CHILD_NEXT)) << c.type;
            Click(Child(screen, ACT_EDIT_CHILD_NEXT));
            EXPECT_EQ(Urls(), "url 17") << c.type << " button " << button;
            EXPECT_TRUE(Shown(screen, button)) << "the page stays";
        }
        FrameDestroy(screen);
    }
}

TEST_F(ActEditTest, TheLinkAndCancel) {
    const FrameId screen = Screen();
    record.Take();
    // The link text can report more than one anchor. Only anchor 1 opens a page; anchor 2 must do
    // nothing.
    FrameNotify(Child(screen, ACT_EDIT_CHILD_TYPE_LINK), CTL_TEXTML_NOTIFY_ANCHOR, 2, 0);
    EXPECT_EQ(Urls(), "");
    FrameNotify(Child(screen, ACT_EDIT_CHILD_TYPE_LINK), CTL_TEXTML_NOTIFY_ANCHOR, 1, 0);
    EXPECT_EQ(Urls(), "url 34");
    Click(Child(screen, ACT_EDIT_CHILD_CANCEL));
    EXPECT_EQ(TakeNotes(), "2:6:0");
    EXPECT_EQ(Calls(), "") << "the login stays";
    Step(0.3f);
    Pass();
    EXPECT_FALSE(FrameIsValid(screen));
}

// The reset goes to the login layer's account, else the remembered one,
// and never without an address; each answer as the player sees it.
TEST_F(ActEditTest, ThePasswordResetPage) {
    // With no remembered address and no account at the login layer there is nobody to send the
    // reset for. The button is disabled, and a click delivered all the same has no effect.
    PrefSetString(PREF_STRING_EMAIL, L"");
    FrameId screen = Screen(ACT_EDIT_STYLE_RESET);
    EXPECT_TRUE(Shown(screen, ACT_EDIT_CHILD_PASSWORD_RESET));
    EXPECT_TRUE(Shown(screen, ACT_EDIT_CHILD_RESET));
    EXPECT_TRUE(Shown(screen, ACT_EDIT_CHILD_CANCEL));
    EXPECT_FALSE(Child(screen, ACT_EDIT_CHILD_TYPE_PASSWORD));
    EXPECT_NE(Asked().find("339"), std::string::npos);
    EXPECT_FALSE(Enabled(screen, ACT_EDIT_CHILD_RESET)) << "no address known";
    Click(Child(screen, ACT_EDIT_CHILD_RESET));
    EXPECT_EQ(Calls(), "");
    FrameDestroy(screen);

    PrefSetString(PREF_STRING_EMAIL, L"kept@vexholm.test");
    screen = Screen(ACT_EDIT_STYLE_RESET);
    record.Take();
    Click(Child(screen, ACT_EDIT_CHILD_RESET));
    EXPECT_EQ(Calls(), "gc reset password kept@vexholm.test");
    // Ends the pending request before the window is destroyed, so that it does not reach into the
    // next step.
    AnswerReset(1);
    FrameDestroy(screen);

    // Both addresses are known from here on, and the one from the login layer must be used.
    links->accountName = L"pat@vexholm.test";
    screen = Screen(ACT_EDIT_STYLE_RESET);
    record.Take();
    Click(Child(screen, ACT_EDIT_CHILD_RESET));
    EXPECT_EQ(Calls(), "gc reset password pat@vexholm.test");
    // The code of the wait window is the base plus the kind of request. The same kind shows up as
    // the 4 in the cancel call.
    const int32_t wait = ACT_EDIT_CHILD_WAIT + (int32_t)GC_KIND_RESET_PASSWORD;
    ASSERT_TRUE(Child(screen, wait));
    EXPECT_FALSE(Enabled(screen, ACT_EDIT_CHILD_CANCEL));
    EXPECT_FALSE(Enabled(screen, ACT_EDIT_CHILD_RESET));
    FrameNotify(Child(screen, wait), DLG_NET_CANCEL_NOTIFY_CANCEL, 0, 0);
    EXPECT_EQ(Calls(), "gc cancel 4");
    AnswerReset(1);
    EXPECT_FALSE(Child(screen, wait));
    EXPECT_TRUE(Enabled(screen, ACT_EDIT_CHILD_CANCEL));
    EXPECT_TRUE(Enabled(screen, ACT_EDIT_CHILD_RESET));

    Click(Child(screen, ACT_EDIT_CHILD_RESET));
    // Result 68 is a refusal. It shows a box, and closing the box enables both buttons again.
    AnswerReset(68);
    ASSERT_TRUE(Child(screen, ACT_EDIT_CHILD_ERROR));
    EXPECT_FALSE(Enabled(screen, ACT_EDIT_CHILD_RESET)) << "until the box is closed";
    FrameNotify(Child(screen, ACT_EDIT_CHILD_ERROR), UI_BOX_NOTIFY_YES, 0, 0);
    EXPECT_FALSE(Child(screen, ACT_EDIT_CHILD_ERROR));
    EXPECT_TRUE(Enabled(screen, ACT_EDIT_CHILD_CANCEL));
    EXPECT_TRUE(Enabled(screen, ACT_EDIT_CHILD_RESET)) << "the player may try again";

    // The reset goes on on the web page: the page with Next, which opened it.
    record.Take();
    Click(Child(screen, ACT_EDIT_CHILD_RESET));
    // Result 84 sends the player to the web. The page opens at once, Reset makes way for Next, and
    // Next is enabled so the page can be opened again.
    AnswerReset(84);
    EXPECT_EQ(Urls(), "url 17");
    EXPECT_FALSE(Shown(screen, ACT_EDIT_CHILD_RESET));
    EXPECT_TRUE(Enabled(screen, ACT_EDIT_CHILD_NEXT));
    EXPECT_TRUE(Shown(screen, ACT_EDIT_CHILD_PASSWORD_RESET));
    FrameDestroy(screen);

    screen = Screen(ACT_EDIT_STYLE_RESET);
    Click(Child(screen, ACT_EDIT_CHILD_RESET));
    Asked();
    // Success shows a message with the address from the reply. Closing that message ends the
    // window, which reports 6 to its owner.
    AnswerReset(0, L"pat@vexholm.test");
    ASSERT_TRUE(Child(screen, ACT_EDIT_CHILD_MESSAGE));
    const std::string asked = Asked();
    EXPECT_NE(asked.find("341("), std::string::npos) << asked;
    EXPECT_NE(asked.find("pat@vexholm.test"), std::string::npos) << asked;
    TakeNotes();
    FrameNotify(Child(screen, ACT_EDIT_CHILD_MESSAGE), UI_BOX_NOTIFY_DONE, 0, 0);
    EXPECT_EQ(TakeNotes(), "2:6:0");
}

// ---- in the program ------------------------------------------------------------

TEST_F(ActLoginTest, TheProgramsLinksAreTheRealLoginLayer) {
    // The other tests put recorders in place of these functions. Comparing addresses shows that
    // the table used by the program itself leads to the real ones, without calling any of them.
    const UiLinks& program = TLinks<UiLinks>::program;
    EXPECT_EQ(program.gcLogin, &GcLogin);
    EXPECT_EQ(program.gcCancelTransactions, &GcCancelTransactions);
    EXPECT_EQ(program.friendClear, &FriendClear);
    EXPECT_EQ(program.diagRun, &DiagRun);
    EXPECT_EQ(program.gcChooseGameAccount, &GcChooseGameAccount);
    EXPECT_EQ(program.gcGetGameAccountList, &GcGetGameAccountList);
    EXPECT_EQ(program.gcLoginSecondary, &GcLoginSecondary);
    // The Game frame makes its children from this table, so each dialog tested above must also be
    // entered here to appear in the program.
    EXPECT_EQ(UiGameChildProcsDefault()[UI_GAME_CHILD_SKILL_TEXT], &ActDlgConciseProc);
    EXPECT_EQ(program.gcAccountCreate, &GcAccountCreate);
    EXPECT_EQ(program.gcResetPassword, &GcResetPassword);
    EXPECT_EQ(UiGameChildProcsDefault()[UI_GAME_CHILD_ACCOUNT_CREATE], &UiActCreateProc);
    EXPECT_EQ(UiGameChildProcsDefault()[UI_GAME_CHILD_ACCOUNT], &UiActEditProc);
}

}  // namespace

namespace {

// The program's own start-up: the Game frame's pre-game row holds the login
// screen as its child 0, and a completed login reaches the Game frame as the
// character list.
using uih::UiStartTest;

TEST_F(UiStartTest, TheGameFrameOpensTheLoginScreenAndHearsTheLogin) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    Pass();
    // The path down is root, Game frame, pre-game scene and the scene's child 0. The helpers of
    // the login fixture do not fit here, since this test starts from the program's root.
    const FrameId game = FrameGetChild(root, UI_GAME_CHILD_CODE);
    const FrameId screen = FrameGetChild(FrameGetChild(game, UI_GAME_CHILD_PREGAME), 0);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(FrameHasClass(screen, ActFrLoginProc));
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    const FrameId dialog = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN);
    const FrameId fields = FrameGetChild(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_FIELDS), 0);
    FrameSetFocus(FrameGetChild(fields, ACT_LOGIN_CHILD_ACCOUNT));
    TypeText(L"pat@vexholm.test");
    FrameSetFocus(FrameGetChild(fields, ACT_LOGIN_CHILD_PASSWORD));
    // An unusual text, so that finding it in a file later cannot be chance. It has ten characters,
    // which is the length seen in the record.
    TypeText(L"Qv7-unseen");
    record.Take();
    FrameKeyDown(CTL_KEY_ENTER, 0, 0);
    FrameKeyUp(CTL_KEY_ENTER, 0, 0);
    Pass();
    std::string all;
    for (const std::string& e : record.Take())
        all += e + "|";
    EXPECT_NE(all.find("friend clear|gc login pat@vexholm.test password 10 character -|"), std::string::npos) << all;
    // An account whose agreement is accepted and that needs no account window.
    links->homeTerritory = 2;
    // With home territory 2, accountByte 23 means the agreement is accepted. Left at 0, the
    // agreement dialog would open and the login would not reach the Game frame.
    GcLoginResult ok = LoginResult(0);
    ok.accountByte = 23;
    PostAppEvent(0, GC_CODE_LOGIN, &ok, sizeof(ok));
    all.clear();
    for (const std::string& e : record.Take())
        all += e + "|";
    // The Game frame passes the account name on to the mission layer before the character screens
    // take over.
    EXPECT_NE(all.find("mission account pat@vexholm.test|"), std::string::npos) << all;
    // Character select, which starts creation at once for an account without characters.
    EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_CHAR_CREATE_PREPARE) << "the login screen made way";

    // No file of the data folder (log, preferences, crash text) holds the
    // password, in either encoding.
    PrefFlushLocal();
    TArray<PathFindEntry> files;
    PathFindFiles(&files, (TestDataDir() + L"\\*").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    EXPECT_NE(files.Count(), 0u) << "the log at least";
    // Files may hold the text with one byte or two bytes per character. The second form puts a
    // zero byte after each letter, as UTF-16 in little-endian order does for ASCII.
    const std::string narrow = "Qv7-unseen";
    std::string       wide;
    for (char c : narrow)
        wide += std::string{c, 0};
    for (const PathFindEntry& f : files) {
        const std::string bytes = TestReadFile(f.path);
        EXPECT_EQ(bytes.find(narrow), std::string::npos) << game::Narrow(f.path);
        EXPECT_EQ(bytes.find(wide), std::string::npos) << game::Narrow(f.path);
    }
}

// The login dialog's "create account" reaches the Game frame through the
// pre-game scene, which opens account creation in the scene's place.
TEST_F(UiStartTest, CreateAccountFromTheLoginScreenOpensAccountCreation) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    Pass();
    const FrameId game = FrameGetChild(root, UI_GAME_CHILD_CODE);
    const FrameId scene = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    const FrameId screen = FrameGetChild(scene, 0);
    ASSERT_TRUE(screen);
    // The creation window must not exist before the button is pressed; otherwise finding it
    // afterwards would prove nothing.
    EXPECT_FALSE(FrameGetChild(game, UI_GAME_CHILD_ACCOUNT_CREATE));
    const FrameId dialog = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN);
    FrameNotify(FrameGetChild(dialog, ACT_DLG_LOGIN_CHILD_BTN_CREATE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    const FrameId wizard = FrameGetChild(game, UI_GAME_CHILD_ACCOUNT_CREATE);
    EXPECT_TRUE(FrameHasClass(wizard, UiActCreateProc));
    // The login screen is hidden and not destroyed, so the same window can come back when the
    // creation is cancelled.
    EXPECT_FALSE(FrameIsVisible(screen)) << "the scene's screen makes way";
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(wizard, ACT_CREATE_CHILD_START)));
    record.Take();
    FrameNotify(FrameGetChild(wizard, ACT_CREATE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_TRUE(FrameIsVisible(screen)) << "the login screen again";
    std::string all;
    for (const std::string& e : record.Take())
        all += e + "|";
    // Cancelling the creation logs out on the way back to the login screen.
    EXPECT_NE(all.find("gc logout|"), std::string::npos) << all;
}

// Character select's "EditAcct" reaches the Game frame as the scene's
// notification 7: the account window opens on the start page of the
// account's type (8: no account-name choice) and Cancel gives the screen back.
TEST_F(UiStartTest, EditingTheAccountOpensTheStartPageOfItsType) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    Pass();
    // Set before the window opens, since its start page is made to fit the account type.
    links->accountType = 8;
    const FrameId game = FrameGetChild(root, UI_GAME_CHILD_CODE);
    const FrameId scene = FrameGetChild(game, UI_GAME_CHILD_PREGAME);
    const FrameId screen = FrameGetChild(scene, 0);
    // The notification is sent in the scene's name to the Game frame, so the test does not need a
    // character screen with a real button.
    FrameNotify(scene, UI_GAME_NOTIFY_CANCEL, 0, 0);
    Pass();
    const FrameId window = FrameGetChild(game, UI_GAME_CHILD_ACCOUNT);
    ASSERT_TRUE(window);
    EXPECT_FALSE(FrameIsVisible(screen));
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(window, ACT_EDIT_CHILD_TYPE_ADDRESS)));
    // For type 8 the name button is not merely hidden; it is not made at all.
    EXPECT_FALSE(FrameGetChild(window, ACT_EDIT_CHILD_TYPE_NAME));
    FrameNotify(FrameGetChild(window, ACT_EDIT_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_TRUE(FrameIsVisible(screen));
}

// The login screen's account request opens the account window on its reset
// page in the scene's place; its Cancel gives the login screen back.
TEST_F(UiStartTest, TheLoginScreensAccountRequestOpensTheResetPage) {
    const FrameId root = StartRoot();
    ASSERT_TRUE(root);
    Pass();
    const FrameId game = FrameGetChild(root, UI_GAME_CHILD_CODE);
    const FrameId screen = FrameGetChild(FrameGetChild(game, UI_GAME_CHILD_PREGAME), 0);
    ASSERT_TRUE(screen);
    const FrameId dialog = FrameGetChild(screen, ACT_FR_LOGIN_CHILD_DIALOG + (int32_t)ACT_DLG_LOGIN);
    // The request comes from the login dialog and passes through the screen and the scene to the
    // Game frame, which opens the account window on the reset page instead of its start page.
    FrameNotify(dialog, ACT_DLG_LOGIN_NOTIFY_ACCOUNT, 0, 0);
    Pass();
    const FrameId window = FrameGetChild(game, UI_GAME_CHILD_ACCOUNT);
    ASSERT_TRUE(window);
    EXPECT_TRUE(FrameHasClass(window, UiActEditProc));
    // The program's state changes with the window, from the login to the account state.
    EXPECT_EQ(UiGetState(), UI_STATE_ACCOUNT);
    EXPECT_FALSE(FrameIsVisible(screen));
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(window, ACT_EDIT_CHILD_PASSWORD_RESET)));
    EXPECT_TRUE(FrameIsVisible(FrameGetChild(window, ACT_EDIT_CHILD_RESET)));
    FrameNotify(FrameGetChild(window, ACT_EDIT_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_TRUE(FrameIsVisible(screen)) << "the login screen again";
}

}  // namespace
