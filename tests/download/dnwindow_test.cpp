// The download windows under Xvfb: the splash state machines with the
// context clock, the blocking windows driven from a second thread, and a
// screenshot of every panel for the golden images.
#include "vxtest.h"
#include "windowshot.h"
#include "base/rtl/time.h"
#include "vx/download/dndlg.h"
#include "vx/download/dntrack.h"
#include "vx/download/dnwindowpriv.h"

#include <windows.h>
#include <dbt.h>

#include <string>

namespace {

// Drives the splash, repair, disc and error windows and checks the state, controls and return
// value that each step leaves. The fixture registers Hooks in place of the installer's path
// lookup, folder check and chooser, and SetUp puts its counters and flags back before each test.
// Splash tests repeat Update and TimeAdvance, so delays are measured on the simulated clock and
// the results are exact. A call that blocks until it is answered needs a TestWindowDriver built
// before it, whose lambda answers the window. The other windows are sent commands directly, then
// Settle lets them paint before a screenshot.
constexpr COLORREF STRIPE = 0x737373;  // the background at (0, 0)

struct Hooks {
    static unsigned checks, chooses;
    static bool hasPath, checkPasses;
    // The path is written only when one is registered, so a false answer leaves the caller's
    // buffer as it was. That answer decides whether the splash stops at the location panel or goes
    // on to the folder check.
    static bool GetPath(unsigned chars, wchar_t* path) {
        if (hasPath)
            lstrcpynW(path, L"C:\\Games\\Vexholm", int(chars));
        return hasPath;
    }
    static bool Check(HWND, unsigned, wchar_t*) {
        ++checks;
        return checkPasses;
    }
    // Overwrites the folder it is given. The install test finds this text in m_folder afterwards,
    // which shows that the choice reaches the buffer passed to DownloadSplashCreate.
    static bool Choose(unsigned chars, wchar_t* folder) {
        ++chooses;
        lstrcpynW(folder, L"D:\\Elsewhere\\Vexholm", int(chars));
        return true;
    }
};
unsigned Hooks::checks, Hooks::chooses;
bool Hooks::hasPath, Hooks::checkPasses;

class DownloadWindow : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        Hooks::checks = Hooks::chooses = 0;
        Hooks::hasPath = false;
        Hooks::checkPasses = true;
        // Static, so the table whose address goes to LinksSet outlives SetUp.
        static const DownloadInstallHooks hooks = {Hooks::GetPath, Hooks::Check, Hooks::Choose};
        LinksSet<DownloadInstallHooks>(&hooks);
        lstrcpyW(m_folder, L"C:\\Program Files\\Vexholm");
    }
    void TearDown() override {
        LinksSet<DownloadInstallHooks>(nullptr);
        TestContextClock::TearDown();
    }
    // Handed to the splash as its folder buffer, so it has to stay in place until
    // DownloadSplashDestroy.
    wchar_t m_folder[MAX_PATH];
};

FileCliProgress NoProgress() { return FileCliProgress{}; }

HWND Handle(DownloadSplash* splash) { return DownloadSplashGetDialog(splash)->OsWindowGetHandle(); }

// One update; the location panel waits for a message, so one is posted first.
bool Update(DownloadSplash* splash, EFileCliState state, const FileCliProgress& progress) {
    // WM_NULL asks nothing of a window, so it ends the wait without changing the panel.
    PostMessageW(Handle(splash), WM_NULL, 0, 0);
    return DownloadSplashUpdate(splash, state, progress);
}

// Pumps what is waiting so the window shows its latest paint.
void Settle() {
    // The limit of 64 keeps a window that goes on repainting from holding the test for ever. The
    // peek leaves its message in the queue for the next pump, and an empty queue ends the loop
    // early.
    for (int i = 0; i < 64 && OsWindowPumpMessages(false); ++i) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            break;
    }
}

}  // namespace

TEST(DownloadConnectingBar, SlowsDownAsItFills) {
    // From 100 to 750 ms the bar gains 650, one step a millisecond; from 1000 to 10000 ms it gains
    // 1748, about one step in five. It ends at 4096, and the largest 32-bit time must give 4096 as
    // well rather than wrap to a small value.
    struct {
        uint32_t ms, bar;
    } cases[] = {{0, 0}, {1, 33}, {100, 131}, {750, 781}, {1000, 920}, {10000, 2668}, {60000, 4096},
                 {0xffffffff, 4096}};
    for (const auto& c : cases)
        EXPECT_EQ(DownloadConnectingBar(c.ms), c.bar) << c.ms << " ms";
}

TEST_F(DownloadWindow, InstallSplashConnectsThenAsksForTheLocation) {
    DownloadSplash* splash = DownloadSplashCreate(true, m_folder, MAX_PATH);
    DnDialog* d = DownloadSplashGetDialog(splash);
    const FileCliProgress none = NoProgress();

    // A server reachable at once: the bar for at least 750 ms, then the glow
    // for at least 500 ms, then the next panel.
    uint32_t start = TimeGetMs(), glowAt = 0, doneAt = 0;
    bool shotBar = false;
    // Each turn updates first and moves the clock afterwards, so a change is noted at the time its
    // update saw.
    while (DownloadSplashGetState(splash) == DOWNLOAD_INSTALL_START ||
           DownloadSplashGetState(splash) == DOWNLOAD_INSTALL_CONNECTING) {
        ASSERT_TRUE(Update(splash, FILECLI_STATE_CONNECTED, none));
        // Control 1 appears with the glow. Zero in glowAt means not seen yet, so only the first
        // sighting is kept.
        if (!glowAt && d->DnDialogFind(1))
            glowAt = TimeGetMs();
        if (!shotBar && TimeGetMs() - start >= 400) {
            Settle();
            EXPECT_TRUE(TestScreenshot(Handle(splash), "install-connecting"));
            shotBar = true;
        }
        // An exact match is enough because the clock moves in steps of 10 and glowAt lies on one
        // of them, so this is true for one turn only.
        if (glowAt && TimeGetMs() - glowAt == 250) {
            Settle();
            EXPECT_TRUE(TestScreenshot(Handle(splash), "install-glow"));
        }
        // Fails after five simulated seconds, so a splash stuck in a state cannot loop without
        // end.
        ASSERT_LT(TimeGetMs() - start, 5000u);
        TimeAdvance(10);
    }
    // The clock moved once more after the update that left the connecting state, so that step is
    // taken off. With a start at 0, the glow comes at 750, the last update runs at 1250 and the
    // clock reads 1260; 1250 - 750 gives the 500 expected below.
    doneAt = TimeGetMs() - 10;
    EXPECT_EQ(glowAt - start, 750u);
    EXPECT_EQ(doneAt - glowAt, 500u);
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_LOCATION) << "no install path registered";
    EXPECT_FALSE(DownloadSplashMayRestart(splash));
    d->OsWindowRedraw();
    Settle();
    EXPECT_TRUE(TestScreenshot(Handle(splash), "install-location"));

    // "Change..." runs the chooser and shows the chosen folder.
    d->OnCommand(2);
    EXPECT_EQ(Hooks::chooses, 1u);
    EXPECT_STREQ(m_folder, L"D:\\Elsewhere\\Vexholm");
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_LOCATION);
    // "OK" leads to the folder check; a failed check shows the location again.
    Hooks::checkPasses = false;
    // The command only moves the state to the check; it takes the following Update to go back to
    // the location or on to the download.
    d->OnCommand(3);
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_CHECK);
    EXPECT_TRUE(Update(splash, FILECLI_STATE_READY, none));
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_LOCATION);
    Hooks::checkPasses = true;
    d->OnCommand(3);
    EXPECT_TRUE(Update(splash, FILECLI_STATE_READY, none));
    // One failed and one passed check: each OK leads to a single call of the hook.
    EXPECT_EQ(Hooks::checks, 2u);
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_DOWNLOADING);
    EXPECT_TRUE(DownloadSplashMayRestart(splash));

    // The download bar follows the tracked position.
    DownloadTrackBegin(false, false);
    FileCliProgress half = {};
    half.totalFileCount = 2;
    half.downloadIndex = 1;
    half.totalBytes = 300000;
    EXPECT_TRUE(Update(splash, FILECLI_STATE_READY, half));
    uint32_t position = 0, change, bytes, speed;
    unsigned phase;
    int32_t files;
    // The clock has not moved since the update, so the tracker is asked with the same state,
    // progress and time as the splash, and its position can be compared with the bar exactly.
    DownloadTrackState(FILECLI_STATE_READY, half, &change, nullptr, &position, &phase, &bytes, &speed, &files);
    EXPECT_GT(position, 0u);
    EXPECT_EQ(d->DnDialogFind(5)->DnControlGetValue(), position);
    Settle();
    EXPECT_TRUE(TestScreenshot(Handle(splash), "install-downloading"));

    // Losing the server shows the failure; its OK ends the flow.
    EXPECT_TRUE(Update(splash, FILECLI_STATE_CONNECT_FAILURE, none));
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_CONNECT_FAILED);
    Settle();
    EXPECT_TRUE(TestScreenshot(Handle(splash), "install-connect-failure"));
    DownloadSplashShowInstallFailure(splash);
    d->OsWindowRedraw();
    Settle();
    EXPECT_TRUE(TestScreenshot(Handle(splash), "install-failure"));
    // Ending the flow does not free the splash: Update answers false from here on, and
    // DownloadSplashDestroy is still needed.
    d->OnCommand(4);
    EXPECT_FALSE(Update(splash, FILECLI_STATE_CONNECT_FAILURE, none));
    DownloadSplashDestroy(splash);
}

TEST_F(DownloadWindow, InstallSplashWithARegisteredPathGoesStraightToTheDownload) {
    Hooks::hasPath = true;
    DownloadSplash* splash = DownloadSplashCreate(true, m_folder, MAX_PATH);
    const FileCliProgress none = NoProgress();
    // Not connected: the bar keeps running, however long it takes.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(Update(splash, FILECLI_STATE_CONNECTING, none));
        TimeAdvance(10);
    }
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_CONNECTING);
    EXPECT_EQ(DownloadSplashGetDialog(splash)->DnDialogFind(1), nullptr) << "no glow before connecting";
    // The 3000 ms above already cover the bar's 750, so only the glow's 500 remain, and 60 turns
    // of 10 ms leave some room. The loop stops on the first state after connecting, before another
    // update can run the check.
    for (int i = 0; i < 60 && DownloadSplashGetState(splash) == DOWNLOAD_INSTALL_CONNECTING; ++i) {
        ASSERT_TRUE(Update(splash, FILECLI_STATE_READY, none));
        TimeAdvance(10);
    }
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_INSTALL_CHECK);
    // Closing the window ends the flow.
    DownloadSplashGetDialog(splash)->OsWindowClose();
    EXPECT_FALSE(Update(splash, FILECLI_STATE_READY, none));
    DownloadSplashDestroy(splash);
}

TEST_F(DownloadWindow, PatchSplashShowsProgressTextsAndTheFailure) {
    // A patch has no location to choose, hence no folder buffer and a length of 0.
    DownloadSplash* splash = DownloadSplashCreate(false, nullptr, 0);
    DnDialog* d = DownloadSplashGetDialog(splash);
    DownloadTrackBegin(false, false);
    FileCliProgress p = {};
    p.totalFileCount = 3;
    EXPECT_TRUE(Update(splash, FILECLI_STATE_CONNECTING, p));
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_PATCH_RUNNING);
    EXPECT_TRUE(DownloadSplashMayRestart(splash));
    EXPECT_TRUE(Update(splash, FILECLI_STATE_CONNECTING, p));
    EXPECT_STREQ(d->DnDialogFind(3)->DnControlGetText(), "Connecting to Zyphora");
    EXPECT_STREQ(d->DnDialogFind(4)->DnControlGetText(), "");

    // Downloading: a file of 2,000,000 bytes half received.
    p.downloadIndex = 1;
    p.bloatIndex = 1;
    p.fileBytes = 2000000;
    p.bytesReceived = 1000000;
    p.totalBytes = 1100000;
    // Moves well past the 200 ms for which the texts are held, so the next update may rewrite
    // them.
    TimeAdvance(1000);
    EXPECT_TRUE(Update(splash, FILECLI_STATE_READY, p));
    std::string status = d->DnDialogFind(3)->DnControlGetText();
    // Finding the text at position 0 makes this a test of the beginning only; what follows the
    // amount is left open.
    EXPECT_EQ(status.rfind("Downloading 1.0MB", 0), 0u) << status;
    // Three files in total less the download index of 1 leaves 2.
    EXPECT_STREQ(d->DnDialogFind(4)->DnControlGetText(), "2 files remaining");
    const uint32_t percent = d->DnDialogFind(2)->DnControlGetValue();
    EXPECT_GT(percent, 0u);
    EXPECT_LT(percent, 100u);
    // Within 200 ms nothing changes, whatever arrives.
    p.bytesReceived = 1500000;
    p.totalBytes = 1600000;
    TimeAdvance(100);
    EXPECT_TRUE(Update(splash, FILECLI_STATE_READY, p));
    EXPECT_EQ(d->DnDialogFind(3)->DnControlGetText(), status);
    Settle();
    EXPECT_TRUE(TestScreenshot(Handle(splash), "patch-downloading"));

    EXPECT_TRUE(Update(splash, FILECLI_STATE_CONNECT_FAILURE, p));
    EXPECT_EQ(DownloadSplashGetState(splash), DOWNLOAD_PATCH_FAILED);
    EXPECT_FALSE(DownloadSplashMayRestart(splash));
    d->OsWindowRedraw();
    Settle();
    EXPECT_TRUE(TestScreenshot(Handle(splash), "patch-connect-failure"));
    // Its OK (the default) ends the flow.
    d->OnInput({OS_INPUT_KEY_DOWN, 0, 0, OS_KEY_ENTER, 0, nullptr});
    d->OnInput({OS_INPUT_KEY_UP, 0, 0, OS_KEY_ENTER, 0, nullptr});
    EXPECT_FALSE(Update(splash, FILECLI_STATE_CONNECT_FAILURE, p));
    DownloadSplashDestroy(splash);
    EXPECT_EQ(ITrackIsLoadingScreenActive(), false);
}

TEST(DownloadWindowBlocking, LocationChoiceAnswersByOptionOrClose) {
    int answer = -1;
    {
        // The lambda answers while DownloadSplashRun blocks this thread. The block around each
        // driver ends its life before the next one looks for a window.
        TestWindowDriver driver(0, 0, STRIPE, [](HWND w) {
            TestScreenshot(w, "location");
            TestPostClick(w, 100, 320);  // the third option: uninstall
        });
        answer = DownloadSplashRun(L"C:\\Games\\Vexholm", false);
        EXPECT_TRUE(driver.Found());
    }
    EXPECT_EQ(answer, DOWNLOAD_CHOICE_UNINSTALL);
    {
        TestWindowDriver driver(0, 0, STRIPE, [](HWND w) {
            TestScreenshot(w, "location-uninstall");
            PostMessageW(w, WM_CLOSE, 0, 0);
        });
        answer = DownloadSplashRun(L"C:\\Games\\Vexholm", true);
    }
    EXPECT_EQ(answer, DOWNLOAD_CHOICE_CLOSED);
}

TEST(DownloadWindowBlocking, ErrorWindowWaitsForOk) {
    TestWindowDriver driver(0, 0, STRIPE, [](HWND w) {
        TestScreenshot(w, "error");
        TestPostKey(w, VK_RETURN, 0x1C);
    });
    DownloadError("Already Running\n\nA test of the error window.");
    // Shows that the window was really up, since a DownloadError that returned at once would also
    // get this far.
    EXPECT_TRUE(driver.Found());
}

TEST_F(DownloadWindow, RepairWindowLivesFromTheFirstReportToTheLast) {
    // A total of 0 opens nothing. The first report with a total creates the window, and the report
    // whose count reaches the total destroys it.
    DownloadRepairProgress(0, 0);
    EXPECT_FALSE(DownloadRepairIsShown()) << "nothing to repair";
    DownloadRepairProgress(0, 10);
    EXPECT_TRUE(DownloadRepairIsShown());
    DownloadRepairProgress(5, 10);
    // Taken while the window is shown, because the handle is needed after the last report to see
    // that the window is gone.
    HWND window = OsWindowGetCurrent();
    ASSERT_TRUE(window);
    Settle();
    EXPECT_TRUE(TestScreenshot(window, "repair"));
    DownloadRepairProgress(10, 10);
    EXPECT_FALSE(DownloadRepairIsShown());
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(DownloadWindow, DiscWindowProgressAndPrompt) {
    DownloadDiscWindow* disc = DownloadDiscWindowCreate();
    DnDialog* d = DownloadDiscWindowGetDialog(disc);
    // Half of the second disc (100 of 400 bytes before it, 100 on it).
    EXPECT_TRUE(DownloadDiscWindowProgress(disc, 1, 2, 100, 100, 400));
    EXPECT_EQ(d->DnDialogFind(2)->DnControlGetValue(), 0u) << "not within 500 ms of the last update";
    // Just over the 500 ms limit, so the same report is now taken: 100 bytes before the disc and
    // half of its 100 make 150 of 400, or 37.5, cut to 37.
    TimeAdvance(501);
    EXPECT_TRUE(DownloadDiscWindowProgress(disc, 1, 2, 100, 100, 400));
    EXPECT_EQ(d->DnDialogFind(2)->DnControlGetValue(), 37u);
    TimeAdvance(501);
    EXPECT_TRUE(DownloadDiscWindowProgress(disc, 5, 2, 400, 300, 400));
    EXPECT_EQ(d->DnDialogFind(2)->DnControlGetValue(), 100u) << "at most 100";
    Settle();
    EXPECT_TRUE(TestScreenshot(d->OsWindowGetHandle(), "disc"));

    // A device arrival answers the prompt; the copy layout comes back.
    {
        // The disc window is already open, so the driver is given another point and colour to wait
        // for than in the tests above.
        TestWindowDriver driver(360, 320, 0x464646, [](HWND w) {
            TestScreenshot(w, "disc-prompt");
            // Sent, not posted: its parameter is a pointer.
            DEV_BROADCAST_HDR arrival = {sizeof arrival, 2 /* a volume */, 0};
            // SendMessageW returns only after the window has handled the message, so the header on
            // this stack stays valid for as long as it is read.
            SendMessageW(w, WM_DEVICECHANGE, 0x8000, LPARAM(&arrival));
        });
        EXPECT_TRUE(DownloadDiscWindowPrompt(disc, 2));
    }
    EXPECT_EQ(d->DnDialogFind(1), nullptr);
    EXPECT_EQ(d->DnDialogFind(2)->DnControlGetValue(), 100u);
    // Empty totals give no division by zero.
    TimeAdvance(501);
    EXPECT_TRUE(DownloadDiscWindowProgress(disc, 0, 0, 0, 0, 0));
    // The time limit had passed, so it is the empty total that leaves the bar at its old value.
    EXPECT_EQ(d->DnDialogFind(2)->DnControlGetValue(), 100u);
    // The copy runs on the window's thread: progress reports handle its
    // messages, so a close is seen there; a prompt then answers false.
    PostMessageW(d->OsWindowGetHandle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(DownloadDiscWindowProgress(disc, 1, 2, 100, 100, 400));
    EXPECT_FALSE(DownloadDiscWindowPrompt(disc, 3));
    DownloadDiscWindowDestroy(disc);
}
