/*
 * Checks the mailing of crash reports in two ways. The first tests build a report, let
 * ErrMailPrepare carve the mail block from its end, pass that to ErrMailSend and compare what a
 * FakeSmtp peer on the loopback address received. The dialog tests start this same program again
 * as a child that asserts, find its windows by process id and work them with window messages. The
 * child learns the peer's port and the time-out from environment variables. Endpoint and mail
 * settings have to be in place before a report is prepared or an assertion is raised.
 */
#include "vxtest.h"
#include "fakesmtp.h"
#include "base/rtl/err.h"
#include "base/os/win32/exe/errdump/errmail.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// A report with hostile text, the mail block carved from its end.
class ErrMail : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ErrSetReportMail("crash@test.invalid", "one@test.invalid", "client.test.invalid"));
        m_report = ErrReportCreate();
        ASSERT_TRUE(m_report);
        // The text holds what could upset a mail dialogue: a line with a leading dot, a lone dot
        // that would end the message, a line that reads like a command, and a bare carriage return
        // and line feed.
        ErrReportPrintf(m_report, "%s", "first line\r\n.starts with a dot\r\n.\r\nquit\r\nbare\rcr and bare\nlf\r\n");
    }
    void TearDown() override {
        ErrReportRelease(m_report);
        // The endpoint outlives a single test, and Send points it at a peer that is soon gone.
        // Putting it back lets the next test start from the usual host and port.
        ErrSetReportEndpoint("crashreports.vexholm.invalid:6112", 60000);
    }
    // Needs a running peer, whose port goes into the endpoint. The tests expect 0 for an accepted
    // message and 1 for a failure.
    unsigned Send(FakeSmtp& peer, const char* notes, bool includeAddress = true) {
        char endpoint[64];
        sprintf(endpoint, "127.0.0.1:%u", peer.Port());
        EXPECT_TRUE(ErrSetReportEndpoint(endpoint, 10000));
        // The block lies inside the report's own text buffer, so the report has to stay alive
        // until the send is over.
        ErrMailParams* params = ErrMailPrepare(m_report, "Assertion", "p:\\code\\rtl\\array.h", 42, notes, includeAddress);
        return ErrMailSend(params);
    }
    ErrReport* m_report = nullptr;
};
}  // namespace

// A line that starts with a dot gets a second one, as SMTP asks, so that the lone "." inside the
// text does not end the message. The bare carriage return becomes a full line break.
static const char s_expectedBody[] =
    "first line\r\n"
    "..starts with a dot\r\n"
    "..\r\n"
    "quit\r\n"
    "bare\r\n"
    "cr and bare lf\r\n";  // the report's printer already made that line feed a blank

TEST_F(ErrMail, PeerSeesTheDialogueWithTheMessageStuffed) {
    FakeSmtp peer(FakeSmtp::ANSWER);
    ErrSetEmailAddress(L"player@test.invalid");
    // These notes hold four lines: ".", ".notes", "last" and ".". Unlike in the report text, the
    // bare line feed here has to come out as a line break.
    EXPECT_EQ(Send(peer, ".\r\n.notes\nlast\r."), 0u);
    std::string expected = std::string("\x08") +
                           "helo client.test.invalid\r\n"
                           "mail from:<crash@test.invalid>\r\n"
                           "rcpt to:<one@test.invalid>\r\n"
                           "data\r\n"
                           "From: crash@test.invalid <crash@test.invalid>\r\n"
                           "To: one@test.invalid\r\n"
                           "Subject: Error:Assertion test_err.exe (array.h:42) (notes)\r\n"
                           "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                           "\r\n" +
                           s_expectedBody +
                           "\r\n*--> Email from <--*\r\n"
                           "player@test.invalid\r\n"
                           "\r\n"
                           "User notes:\r\n"
                           "..\r\n"
                           "..notes\r\n"
                           "last\r\n"
                           "..\r\n"
                           "\r\n.\r\n"
                           "quit\r\n";
    // Compares the whole stream, so the order of the commands and each byte count, including the
    // byte 08 ahead of "helo".
    EXPECT_EQ(peer.Received(), expected);
}

TEST_F(ErrMail, RepliesOverContinuationLinesAndSingleBytes) {
    // Replaces the single recipient from SetUp. The two addresses are split at the semicolon, the
    // blanks after it are dropped, and each gets its own rcpt line.
    ASSERT_TRUE(ErrSetReportMail("crash@test.invalid", "one@test.invalid;  two@test.invalid", "client.test.invalid"));
    FakeSmtp peer(FakeSmtp::MULTILINE);
    ErrSetEmailAddress(L"player@test.invalid");
    EXPECT_EQ(Send(peer, "", false), 0u);
    std::string got = peer.Received();
    EXPECT_NE(got.find("rcpt to:<one@test.invalid>\r\nrcpt to:<two@test.invalid>\r\ndata\r\n"), std::string::npos) << got;
    // Without notes: no suffix, no notes section; without the box ticked, the fixed sender.
    EXPECT_NE(got.find("Subject: Error:Assertion test_err.exe (array.h:42)\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("*--> Email from <--*\r\ncrash@test.invalid\r\n\r\n\r\n.\r\nquit\r\n"), std::string::npos) << got;
    // The player's address was set before the send, yet with includeAddress false it may appear
    // nowhere in the mail.
    EXPECT_EQ(got.find("player@"), std::string::npos);
}

TEST_F(ErrMail, FailuresAreReported) {
    {
        FakeSmtp peer(FakeSmtp::CLOSE_AFTER_DATA);  // never accepts the message
        EXPECT_EQ(Send(peer, ""), 1u);
    }
    // Nobody listens on a port that was just closed.
    unsigned port;
    {
        // The peer has to be gone before its port is tried again. Its destructor waits for the
        // thread, which closes the listening socket, so the next connection finds nobody.
        FakeSmtp peer(FakeSmtp::ANSWER);
        port = peer.Port();
        EXPECT_EQ(Send(peer, ""), 0u);
    }
    char endpoint[64];
    sprintf(endpoint, "127.0.0.1:%u", port);
    ASSERT_TRUE(ErrSetReportEndpoint(endpoint, 10000));
    EXPECT_EQ(ErrMailSend(ErrMailPrepare(m_report, "Exception", "f", 1, "", true)), 1u);
    // The default host does not resolve.
    ASSERT_TRUE(ErrSetReportEndpoint("crashreports.vexholm.invalid:6112", 10000));
    // Names under .invalid are reserved and do not resolve, so this fails at the name lookup.
    EXPECT_EQ(ErrMailSend(ErrMailPrepare(m_report, "Exception", "f", 1, "", true)), 1u);
}

TEST_F(ErrMail, BlockIsCarvedFromTheReportEnd) {
    // 600 pieces of 1000 characters are meant to overfill the text buffer, so that the block has
    // to take its room from text already written.
    std::string filler(1000, 'x');
    for (int i = 0; i < 600; ++i)
        ErrReportPrintf(m_report, "%s", filler.c_str());
    ErrMailParams* params = ErrMailPrepare(m_report, "Assertion", "a.cpp", 1, "", true);
    char* end = m_report->text + ERR_REPORT_TEXT_BYTES;
    EXPECT_EQ((uintptr_t)params % 8, 0u);
    EXPECT_LE((char*)params + sizeof(ErrMailParams), end);
    // The block sits as close to the end as its alignment allows, leaving at most 7 bytes. With an
    // end at 1003 and a size of 100, 903 is rounded down to 896 and the block ends at 996.
    EXPECT_GT((char*)params + sizeof(ErrMailParams), end - 8);
    EXPECT_EQ(((char*)params)[-1], 0);
    // The text is cut to make room for the block and its own closing zero. For a block at offset
    // 1000 the zero is at 999, and used is 999 because it leaves the zero out.
    EXPECT_EQ(m_report->used, (uint32_t)((char*)params - 1 - m_report->text));
    EXPECT_EQ(params->port, 6112u);
    EXPECT_STREQ(params->host, "crashreports.vexholm.invalid");
}

// These texts end up inside SMTP lines. A line break would begin a new command, and a ">" would
// close the address early. An empty recipient and a 200 character host without a port are refused
// too.
TEST(ErrMailSettings, UnsafeTextsAreRefused) {
    EXPECT_FALSE(ErrSetReportMail("a@x.invalid\r\nrcpt to:<b@y>", "r@x.invalid", "d.invalid"));
    EXPECT_FALSE(ErrSetReportMail("a@x.invalid", "r@x.invalid>", "d.invalid"));
    EXPECT_FALSE(ErrSetReportMail("a@x.invalid", "", "d.invalid"));
    EXPECT_FALSE(ErrSetReportEndpoint("host\n:25", 1000));
    EXPECT_FALSE(ErrSetReportEndpoint(std::string(200, 'h').c_str(), 1000));
}

// The report dialog, in a child that asserts with the dialog on: a helper (this
// process) works it through its window messages.

namespace {
struct ChildWindows {
    DWORD pid;
    HWND  dialog;   // the report dialog (it has the notes box)
    HWND  message;  // a message box of the child
};
}  // namespace

static BOOL CALLBACK FindChildWindows(HWND window, LPARAM param) {
    ChildWindows* found = (ChildWindows*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Hidden windows are skipped, so a window counts only once the user could see it. Returning
    // TRUE keeps the enumeration going.
    if (pid != found->pid || !IsWindowVisible(window))
        return TRUE;
    // Control 1004 is the notes box, which tells the report dialog from a message box. With
    // several windows of one kind the last one found stays.
    if (GetDlgItem(window, 1004))
        found->dialog = window;
    else
        found->message = window;
    return TRUE;
}

static ChildWindows ChildWindowsNow(DWORD pid) {
    // Starts from null handles each time, so a window that has closed since the last call reads as
    // null.
    ChildWindows found = {pid, nullptr, nullptr};
    EnumWindows(FindChildWindows, (LPARAM)&found);
    return found;
}

// Polls for a state of the child's windows; false at the time-out.
template <class Pred> static bool WaitForWindows(DWORD pid, Pred pred, ChildWindows* out) {
    // 3000 rounds with a 10 ms pause give at least 30 seconds. On success *out holds the very
    // windows that satisfied pred.
    for (int i = 0; i < 3000; ++i) {
        *out = ChildWindowsNow(pid);
        if (pred(*out))
            return true;
        Sleep(10);
    }
    return false;
}

static std::string WindowText(HWND window) {
    // Stays an empty text if the window is already gone. Longer texts are cut to 511 characters.
    char text[512] = "";
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

static PROCESS_INFORMATION StartDialogChild(unsigned port, unsigned timeoutMs) {
    char value[64];
    sprintf(value, "127.0.0.1:%u", port);
    // The child inherits this process's environment, so both variables have to be set before
    // CreateProcessW.
    SetEnvironmentVariableA("VX_ERR_ENDPOINT", value);
    sprintf(value, "%u", timeoutMs);
    SetEnvironmentVariableA("VX_ERR_TIMEOUT", value);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quotes keep a path with blanks in one piece. The filter picks only the child test, which
    // is skipped in a normal run because of its DISABLED_ prefix.
    std::wstring command = std::wstring(L"\"") + self +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=ErrDialogChild.DISABLED_Assert";
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    PROCESS_INFORMATION child = {};
    TestDeleteCrashLog();
    // CreateProcessW may write to the command line, hence the pointer into a writable string. The
    // caller gets both handles and hands them to FinishChild to be closed.
    EXPECT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &child));
    return child;
}

static DWORD FinishChild(PROCESS_INFORMATION& child) {
    DWORD code = 0;
    EXPECT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(child.hProcess, &code);
    // A child that is still running after the wait is ended so that it does not linger. The
    // returned code stays STILL_ACTIVE, which fails the caller's check for 1.
    if (code == STILL_ACTIVE)
        TerminateProcess(child.hProcess, 99);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    return code;
}

// Run by the tests below as a child process.
TEST(ErrDialogChild, DISABLED_Assert) {
    char endpoint[64] = "", timeout[16] = "";
    GetEnvironmentVariableA("VX_ERR_ENDPOINT", endpoint, sizeof(endpoint));
    GetEnvironmentVariableA("VX_ERR_TIMEOUT", timeout, sizeof(timeout));
    ErrSetReportEndpoint(endpoint, (unsigned)atoi(timeout));
    ErrSetReportMail("crash@test.invalid", "one@test.invalid", "client.test.invalid");
    ErrSetReportOptions(ERR_REPORT_NO_DUMP);
    ErrAssertFail("dialog\nshown", "p:\\code\\dialog.cpp", 7);
}

TEST(ErrDialog, SendWithNotesThenTheSuccessMessage) {
    FakeSmtp peer(FakeSmtp::ANSWER);
    PROCESS_INFORMATION child = StartDialogChild(peer.Port(), 30000);
    ChildWindows w;
    ASSERT_TRUE(WaitForWindows(child.dwProcessId, [](const ChildWindows& c) { return c.dialog != nullptr; }, &w));
    EXPECT_EQ(WindowText(w.dialog), "test_err.exe");
    EXPECT_EQ(WindowText(GetDlgItem(w.dialog, IDOK)), "&Send report to Zyphora");
    // SendMessage returns only after the box has taken the text, so the notes are complete before
    // the send is started. The button press is posted, so the test does not wait for its handler.
    SendMessageA(GetDlgItem(w.dialog, 1004), WM_SETTEXT, 0, (LPARAM) "it broke\r\n.\r\nquit");
    PostMessageA(w.dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitForWindows(child.dwProcessId, [](const ChildWindows& c) { return c.message != nullptr; }, &w));
    // 0xFFFF is the id of the text control in a standard message box.
    EXPECT_EQ(WindowText(GetDlgItem(w.message, 0xFFFF)), ErrGetReportText(6));
    PostMessageA(w.message, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(FinishChild(child), 1u);  // the dialog ended itself after the success

    std::string got = peer.Received();
    EXPECT_NE(got.find("Subject: Error:Assertion test_err.exe (dialog.cpp:7) (notes)\r\n"), std::string::npos) << got;
    EXPECT_NE(got.find("Assertion: dialog shown\r\np:\\code\\dialog.cpp(7)\r\n"), std::string::npos);
    // The lone dot from the notes arrives doubled. The first "quit" is still note text, and only
    // the one after the single dot is the command.
    EXPECT_NE(got.find("User notes:\r\nit broke\r\n..\r\nquit\r\n\r\n.\r\nquit\r\n"), std::string::npos) << got;
}

TEST(ErrDialog, CountdownRunsOutThenTheHelperCancels) {
    FakeSmtp peer(FakeSmtp::SILENT);
    PROCESS_INFORMATION child = StartDialogChild(peer.Port(), 2500);
    ChildWindows w;
    ASSERT_TRUE(WaitForWindows(child.dwProcessId, [](const ChildWindows& c) { return c.dialog != nullptr; }, &w));
    // Kept apart because the next wait overwrites w, while the predicate still needs the dialog's
    // button.
    HWND dialog = w.dialog;
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    // The send button counts the seconds down until the failure message comes.
    std::vector<std::string> captions;
    ASSERT_TRUE(WaitForWindows(
        child.dwProcessId,
        [&](const ChildWindows& c) {
            // The predicate also records: each poll reads the caption and keeps it only when it
            // has changed.
            std::string caption = WindowText(GetDlgItem(dialog, IDOK));
            if (captions.empty() || captions.back() != caption)
                captions.push_back(caption);
            return c.message != nullptr;
        },
        &w));
    EXPECT_EQ(WindowText(GetDlgItem(w.message, 0xFFFF)), ErrGetReportText(7));
    std::vector<std::string> countdown;
    for (const std::string& c : captions) {
        if (c.rfind("Cancel send:", 0) == 0)
            countdown.push_back(c);
    }
    ASSERT_GE(countdown.size(), 2u);
    // The 2500 ms are rounded up to whole seconds, so the countdown starts at 3.
    EXPECT_EQ(countdown.front(), "Cancel send:3");
    for (size_t i = 1; i < countdown.size(); ++i)
        EXPECT_LT(countdown[i], countdown[i - 1]);  // one digit: text order is number order
    EXPECT_NE(std::find(countdown.begin(), countdown.end(), "Cancel send:1"), countdown.end());
    PostMessageA(w.message, WM_COMMAND, IDOK, 0);
    // The dialog stays open after a failed send until the player closes it.
    ASSERT_TRUE(WaitForWindows(child.dwProcessId, [](const ChildWindows& c) { return !c.message && c.dialog; }, &w));
    // After a failed send the button is hidden, so only closing the dialog is left.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(w.dialog, IDOK)));
    PostMessageA(w.dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(FinishChild(child), 1u);
    EXPECT_EQ(peer.Received().substr(0, 1), "\x08");  // it connected; the peer never answered
}
