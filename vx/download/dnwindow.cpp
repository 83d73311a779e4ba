// The windows of the download layer (see dnwindow.h).
#include "vx/download/dnwindow.h"

#include "base/rtl/err.h"
#include "base/os/win32/install/ininstall.h"
#include "base/os/win32/install/infolder.h"
#include "base/rtl/osstr.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "vx/const/consttext.h"
#include "vx/download/dnart.h"
#include "vx/download/dndlg.h"
#include "vx/download/dnsplashtext.h"
#include "vx/download/dntrack.h"
#include "vx/download/dnwindowpriv.h"

#include <windows.h>

namespace {

// Builds the download layer's windows from shared dialog elements and steps them from their
// callers' loops. The location choice and the error window run their own loop until answered; the
// install and patch splashes advance one step per DownloadSplashUpdate call, each as a small state
// machine whose buttons change the state that the next call acts on. The repair and disc windows
// are fed by progress calls, which also pump messages so that the window keeps responding during
// the work. Splash progress comes from the tracking functions, and destroying a splash ends
// tracking.
enum : unsigned {
    TEXT_INSTALLED_AT   = 0,
    TEXT_WHAT_TO_DO     = 1,
    TEXT_RUN            = 3,
    TEXT_REINSTALL      = 4,
    TEXT_UNINSTALL      = 5,
    TEXT_REPAIRING      = 7,
    TEXT_UNABLE_CONNECT = 8,
    TEXT_UNABLE_INSTALL = 9,
    TEXT_CHANGE         = 12,
    TEXT_OK             = 13,
    TEXT_CONNECTING     = 15,
    TEXT_DOWNLOADING    = 16,
    TEXT_INSTALLING     = 24,
    TEXT_INSERT_DISC    = 25,
    TEXT_VIRUS_SCANNER  = 26,
};

constexpr char DOWNLOAD_TITLE[] = "Vexholm";
constexpr uint32_t STRIPES[4] = {0xff737373, 0xff737373, 0xff7d7d7d, 0xff7d7d7d};
constexpr uint32_t BLACK = 0xff000000, WHITE = 0xffffffff, DARK_GREY = 0xff464646, LIGHT = 0xffe0e0e0;
constexpr uint32_t BUTTON_FACE = 0xffd4d0c8, FRAME_GREY = 0xff404040;
// The logo is centred in this area at its own size, so pictures of other dimensions need no new
// coordinates.
constexpr DnRect LOGO_AREA = {28, 50, 488, 186};
// Shared by the badge and the glow bar, which have to coincide.
constexpr DnRect BADGE_RECT = {415, 292, 495, 356};
constexpr DnRect BAR_RECT = {80, 330, 404, 334};
constexpr DnRect PERCENT_RECT = {28, 254, 484, 278};
constexpr DnRect STATUS_RECT = {28, 234, 484, 254};

constexpr unsigned TEXT_PLAIN = 0;
constexpr unsigned TEXT_BOLD = DN_TEXT_BOLD;
constexpr unsigned TEXT_BOLD_WRAP = unsigned(DN_TEXT_BOLD) | OS_TEXT_WRAP;
constexpr unsigned TEXT_MEDIUM = DN_TEXT_MEDIUM;
constexpr unsigned TEXT_LARGE = DN_TEXT_LARGE;

// Milliseconds between two steps of the windows that pump without waiting.
constexpr DWORD PUMP_INTERVAL_MS = 10;
// The connecting bar runs at least this long, then the glow at least as long.
constexpr uint32_t CONNECT_MIN_MS = 750;
constexpr uint32_t GLOW_MIN_MS = 500;
// The patch texts change at most this often (except at 100 %).
constexpr uint32_t PATCH_TEXT_MS = 200;
constexpr uint32_t DISC_PROGRESS_MS = 500;

const char* Text(unsigned index) { return ConstTextEmbGet(index); }


// A dialog of the download layer with the shared elements.
class DownloadDialog : public DnDialog {
public:
    explicit DownloadDialog(bool closable)
        : DnDialog(DOWNLOAD_TITLE, DOWNLOAD_WINDOW_WIDTH, DOWNLOAD_WINDOW_HEIGHT, closable) {}

    // The handle is null once the window has gone; the object itself lives on, so callers test
    // this after every pump.
    bool IsOpen() const { return OsWindowGetHandle() != nullptr; }

    // The default covers the whole 512 by 360 layout; the disc prompt passes only the part from y
    // 230 down. Elements are created with new and handed to the dialog: nothing here keeps or
    // deletes them.
    void AddBackground(const DnRect& rect = {0, 0, 512, 360}) {
        DnDialogAdd({new DnPattern(0, rect, 4, STRIPES)});
    }
    void AddLogo() {
        const DnPicture& logo = DnArtLogo();
        DnDialogAdd({new DnImage(0, DnDialogCentre(LOGO_AREA, logo.width, logo.height, DOWNLOAD_WINDOW_WIDTH,
                                                   DOWNLOAD_WINDOW_HEIGHT),
                                 logo)});
    }
    void AddBadge() { DnDialogAdd({new DnImage(0, BADGE_RECT, DnArtBadge())}); }
    // okId comes back through OnCommand when the button is pressed, so it has to differ from the
    // ids of the window's other commands.
    void AddMessage(const char* text, unsigned okId, const DnRect& textRect = {36, 162, 458, 290}) {
        const DnRect panel = {32, 158, 480, 294};
        DnDialogAdd({
            new DnPanel(0, panel, 0xf0804040),
            new DnFrame(0, panel, BLACK),
            new DnText(0, textRect, WHITE, TEXT_BOLD_WRAP, text),
            new DnButton(okId, {388, 258, 468, 282}, BUTTON_FACE, BLACK, 0, Text(TEXT_OK)),
        });
    }

    // Handles what is waiting, without blocking; false once the window went.
    bool PumpPending() {
        // The limit of 256 returns control to the caller even when messages arrive as fast as they
        // are handled. Handling one may close the window, hence the test on each round.
        for (unsigned i = 0; i < 256 && IsOpen(); ++i) {
            MSG msg;
            // Only looks: the message stays queued for OsWindowPumpMessages to take.
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
                break;
            if (!OsWindowPumpMessages(false))
                break;
        }
        if (IsOpen())
            OsWindowPumpMessages(false);  // no message left: the idle pass repaints
        return IsOpen();
    }

    // Pumps every PUMP_INTERVAL_MS (at once when input arrives) until done
    // or the window went; true when done.
    template <class Done> bool PumpUntil(Done done) {
        // The condition is tested before pumping, so one already met returns at once, and again
        // afterwards, so an answer given during the pump is not followed by a wait.
        while (!done()) {
            if (!PumpPending())
                return false;
            if (done())
                break;
            // MWMO_INPUTAVAILABLE also wakes for input that is queued but was already seen by a
            // peek; without it such input would wait out the interval.
            MsgWaitForMultipleObjectsEx(0, nullptr, PUMP_INTERVAL_MS, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        return true;
    }
};

// ---- the installed-location choice ----

class LocationWindow : public DownloadDialog {
public:
    LocationWindow(const wchar_t* path, bool uninstall) : DownloadDialog(true) {
        char ansiPath[MAX_PATH * 2];
        // A null path shows as an empty line. The buffer has two bytes per character for
        // double-byte code pages.
        OsStrWideToAnsi(ansiPath, path ? path : L"", sizeof ansiPath);
        AddBackground();
        AddLogo();
        DnDialogAdd({
            new DnPanel(0, {54, 204, 466, 228}, 0xff949088),
            new DnFrame(0, {54, 204, 466, 228}, FRAME_GREY),
            new DnImage(0, {61, 208, 77, 224}, DnArtFolder()),
            new DnText(0, {81, 208, 464, 226}, BLACK, TEXT_PLAIN, ansiPath),
            new DnText(0, {54, 180, 502, 204}, DARK_GREY, TEXT_MEDIUM, Text(TEXT_INSTALLED_AT)),
        });
        // Without the run option the question moves down to y 264 and closes the gap. The other
        // two options keep their ids and places, so the results mean the same in both layouts.
        if (uninstall) {
            DnDialogAdd({new DnText(0, {54, 264, 502, 288}, DARK_GREY, TEXT_MEDIUM, Text(TEXT_WHAT_TO_DO))});
        } else {
            DnDialogAdd({
                new DnText(0, {54, 240, 502, 264}, DARK_GREY, TEXT_MEDIUM, Text(TEXT_WHAT_TO_DO)),
                new DnOption(1, {54, 264, 502, 288}, DARK_GREY, LIGHT, TEXT_MEDIUM, Text(TEXT_RUN)),
            });
        }
        DnDialogAdd({
            new DnOption(2, {54, 288, 502, 312}, DARK_GREY, LIGHT, TEXT_MEDIUM, Text(TEXT_REINSTALL)),
            new DnOption(3, {54, 312, 502, 336}, DARK_GREY, LIGHT, TEXT_MEDIUM, Text(TEXT_UNINSTALL)),
        });
    }

    // Ids 1, 2 and 3 become results 0, 1 and 2; other ids leave the window waiting.
    void OnCommand(unsigned id) override {
        if (id >= 1 && id <= 3)
            result = int(id) - 1;
    }

    // Negative means no choice yet and keeps DownloadSplashRun looping.
    int result = -1;
};

}  // namespace

int DownloadSplashRun(const wchar_t* installedPath, bool uninstall) {
    LocationWindow window(installedPath, uninstall);
    // A stored choice ends the loop at the next test. A vanished window or a pump that answers
    // false gives DOWNLOAD_CHOICE_CLOSED instead.
    while (window.result < 0) {
        if (!window.IsOpen() || !OsWindowPumpMessages(true))
            return DOWNLOAD_CHOICE_CLOSED;
    }
    return window.result;
}

// ---- the start-up splash ----

struct DownloadSplash : public DownloadDialog {
    DownloadSplash() : DownloadDialog(true) {}
    // Tracking ends with the splash, whichever kind it is: the flush mode goes to 1 and the
    // loading-screen flag is cleared.
    ~DownloadSplash() override { DownloadTrackEnd(); }
    // Runs one step and pumps messages; false means the splash is finished or its window has gone,
    // and the caller should stop calling.
    virtual bool Update(EFileCliState state, const FileCliProgress& progress) = 0;
    virtual bool MayRestart() const = 0;
    // Does nothing by default, so the patch splash ignores the call.
    virtual void ShowInstallFailure() {}
    // Holds a DOWNLOAD_INSTALL_ or a DOWNLOAD_PATCH_ value, depending on the derived class.
    unsigned state = 0;
};

namespace {

class InstallSplash : public DownloadSplash {
public:
    // The folder buffer is borrowed, not copied: it has to outlive the splash, and the folder
    // hooks receive it along with its size in characters.
    InstallSplash(wchar_t* folder, unsigned chars) : m_folder(folder), m_chars(chars) {}

    bool Update(EFileCliState a, const FileCliProgress& progress) override {
        // The switch is on the splash's own state, while a is the client's. States without a case,
        // such as the location page and the failure messages, only pump until a button changes the
        // state.
        switch (state) {
        case DOWNLOAD_INSTALL_START:
            ShowConnecting();
            [[fallthrough]];
        case DOWNLOAD_INSTALL_CONNECTING:
            // These comparisons rely on the order of EFileCliState: connected states come after
            // the connecting ones, and failure comes after READY.
            if (a > FILECLI_STATE_READY) {
                ShowConnectFailure();
            } else if (Animate(a >= FILECLI_STATE_CONNECTED)) {
                wchar_t path[MAX_PATH];
                // Only the hook's answer matters here: a known path skips the location page. A
                // null hook leads to that page.
                if (LinksGet<DownloadInstallHooks>().getPath && LinksGet<DownloadInstallHooks>().getPath(MAX_PATH, path))
                    ShowDownloading(DOWNLOAD_INSTALL_CHECK);
                else
                    ShowLocation();
            }
            break;
        case DOWNLOAD_INSTALL_CHECK:
            // The check runs one Update after its screen was laid out, so the pump in between can
            // paint it. A null hook counts as acceptance; a refusal brings the location page back.
            if (!LinksGet<DownloadInstallHooks>().checkFolder || LinksGet<DownloadInstallHooks>().checkFolder(OsWindowGetHandle(), m_chars, m_folder))
                ShowDownloading(DOWNLOAD_INSTALL_DOWNLOADING);
            else
                ShowLocation();
            break;
        case DOWNLOAD_INSTALL_DOWNLOADING:
            if (a > FILECLI_STATE_READY) {
                ShowConnectFailure();
            } else {
                uint32_t position = 0, change, bytes, speed;
                unsigned phase;
                int32_t files;
                DownloadTrackState(a, progress, &change, nullptr, &position, &phase, &bytes, &speed, &files);
                // Redraws only when the bar has moved, since Update runs far more often than the
                // position changes.
                if (position != m_shown) {
                    m_shown = position;
                    DnDialogSetValue(BAR_ID, position);
                    OsWindowRedraw();
                }
            }
            break;
        case DOWNLOAD_INSTALL_END: return false;
        }
        if (!IsOpen())
            return false;
        // Only the location page passes true, as nothing but the user can move it on; the other
        // states have to return to the caller to follow the download. The second IsOpen catches a
        // window closed during this pump.
        return OsWindowPumpMessages(state == DOWNLOAD_INSTALL_LOCATION) && IsOpen();
    }

    bool MayRestart() const override { return state == DOWNLOAD_INSTALL_DOWNLOADING; }
    // Replaces whatever page is showing, from any state. Its OK button sets DOWNLOAD_INSTALL_END,
    // and the next Update then returns false.
    void ShowInstallFailure() override {
        Layout(true);
        AddMessage(Text(TEXT_UNABLE_INSTALL), MESSAGE_OK_ID);
        state = DOWNLOAD_INSTALL_FAILED;
    }

    void OnCommand(unsigned id) override {
        switch (id) {
        case CHANGE_ID:
            // The page is built again because its path text is a converted copy of the folder; a
            // cancelled choice leaves it alone.
            if (LinksGet<DownloadInstallHooks>().chooseFolder && LinksGet<DownloadInstallHooks>().chooseFolder(m_chars, m_folder))
                ShowLocation();
            break;
        // Goes through the check rather than straight to downloading, so a folder the user picked
        // is tested like a known one.
        case LOCATION_OK_ID: ShowDownloading(DOWNLOAD_INSTALL_CHECK); break;
        case MESSAGE_OK_ID: state = DOWNLOAD_INSTALL_END; break;
        }
    }

private:
    // Ids serve both to set an element's value and to report its command. Elements that need
    // neither are given 0.
    enum : unsigned { GLOW_ID = 1, CHANGE_ID = 2, LOCATION_OK_ID = 3, MESSAGE_OK_ID = 4, BAR_ID = 5 };

    // Clears first, so each page can reuse the same ids, BAR_ID among them.
    void Layout(bool badge) {
        DnDialogClear();
        AddBackground();
        AddLogo();
        if (badge)
            AddBadge();
    }

    void ShowConnecting() {
        Layout(false);
        DnDialogAdd({
            new DnProgress(BAR_ID, BAR_RECT, DARK_GREY),
            new DnText(0, {60, 298, 502, 326}, DARK_GREY, TEXT_LARGE, Text(TEXT_CONNECTING)),
        });
        // A page's new bar starts empty, so the remembered value has to restart with it, or an
        // equal value would never be sent.
        m_shown = 0;
        // The clock is not started here: Animate takes its start time on its first call.
        m_animating = m_glowing = false;
        state = DOWNLOAD_INSTALL_CONNECTING;
    }

    void ShowLocation() {
        char folder[MAX_PATH * 2];
        OsStrWideToAnsi(folder, m_folder, sizeof folder);
        Layout(true);
        DnDialogAdd({
            new DnShade(0, {0, 214, 512, 298}, DnArtShading()),
            new DnPanel(0, {15, 230, 404, 254}, BUTTON_FACE),
            new DnFrame(0, {15, 230, 404, 254}, FRAME_GREY),
            new DnImage(0, {22, 234, 38, 252}, DnArtFolder()),
            new DnText(0, {42, 234, 402, 252}, BLACK, TEXT_PLAIN, folder),
            new DnButton(LOCATION_OK_ID, {417, 258, 496, 282}, BUTTON_FACE, BLACK, DN_FLAG_DESIGNATED,
                         Text(TEXT_OK)),
            new DnButton(CHANGE_ID, {417, 230, 496, 254}, BUTTON_FACE, BLACK, 0, Text(TEXT_CHANGE)),
        });
        state = DOWNLOAD_INSTALL_LOCATION;
    }

    // Serves both the folder check and the download, which look the same; next tells them apart.
    void ShowDownloading(unsigned next) {
        Layout(true);
        DnDialogAdd({
            new DnText(0, {60, 298, 502, 326}, DARK_GREY, TEXT_LARGE, Text(TEXT_DOWNLOADING)),
            new DnProgress(BAR_ID, BAR_RECT, DARK_GREY),
        });
        m_shown = 0;
        state = next;
    }

    void ShowConnectFailure() {
        Layout(false);
        AddMessage(Text(TEXT_UNABLE_CONNECT), MESSAGE_OK_ID);
        state = DOWNLOAD_INSTALL_CONNECT_FAILED;
    }

    // One step of the connecting animation; true when it is done.
    bool Animate(bool connected) {
        // The bar runs for at least 750 ms and the glow for another 500. A client connected after
        // 200 ms therefore still sees the bar run on to 750, and the step is done at 1250 at the
        // earliest.
        const uint32_t now = TimeGetMs();
        if (!m_animating) {
            m_animating = true;
            m_animStart = now;
        }
        uint32_t value;
        if (!connected || now - m_animStart < CONNECT_MIN_MS) {
            value = DownloadConnectingBar(now - m_animStart);
        } else {
            // Adds the badge and glow once; the flag keeps later steps from adding them again.
            if (!m_glowing) {
                m_glowing = true;
                m_glowStart = now;
                DnDialogAdd({
                    new DnImage(0, BADGE_RECT, DnArtBadge()),
                    new DnGlowBar(GLOW_ID, BADGE_RECT, LIGHT, FRAME_GREY, 0xff6a6a6a),
                });
            }
            // The glow advances by one for every two milliseconds, reaching 250 when its minimum
            // time is up.
            DnDialogSetValue(GLOW_ID, (now - m_glowStart) / 2);
            value = DOWNLOAD_TRACK_COMPLETE;
        }
        if (value != m_shown) {
            m_shown = value;
            DnDialogSetValue(BAR_ID, value);
            OsWindowRedraw();
        }
        return connected && m_glowing && now - m_glowStart >= GLOW_MIN_MS;
    }

    wchar_t* m_folder;
    unsigned m_chars;
    // Value last given to the bar, compared to avoid needless redraws.
    uint32_t m_shown = 0;
    bool m_animating = false, m_glowing = false;
    uint32_t m_animStart = 0, m_glowStart = 0;
};

class PatchSplash : public DownloadSplash {
public:
    bool Update(EFileCliState a, const FileCliProgress& progress) override {
        switch (state) {
        case DOWNLOAD_PATCH_START:
            AddBackground();
            AddLogo();
            // Status and file count share one rectangle: the count is right-aligned on the same
            // line.
            DnDialogAdd({
                new DnText(STATUS_ID, STATUS_RECT, LIGHT, TEXT_BOLD, Text(14)),
                new DnText(FILES_ID, STATUS_RECT, LIGHT, TEXT_BOLD | OS_TEXT_RIGHT, ""),
                new DnPercent(PERCENT_ID, PERCENT_RECT, DARK_GREY, LIGHT),
            });
            OsWindowRedraw();
            state = DOWNLOAD_PATCH_RUNNING;
            break;
        case DOWNLOAD_PATCH_RUNNING:
            // Refreshed before the failure test, so the texts behind the message also get this
            // last state.
            RefreshTexts(a, progress);
            if (a > FILECLI_STATE_READY) {
                ASSERT_TEXT(a == FILECLI_STATE_CONNECT_FAILURE, "state == FILECLI_STATE_CONNECT_FAILURE");
                // Laid over the existing page without clearing it. Moving to DOWNLOAD_PATCH_FAILED
                // keeps this from being added again; from then on the texts freeze and only OK or
                // closing the window ends the splash.
                DnDialogAdd({
                    new DnPanel(0, {20, 180, 492, 340}, 0xc0c02040),
                    new DnFrame(0, {20, 180, 492, 340}, 0xffc02040),
                    new DnText(0, {24, 184, 470, 334}, 0xffffffe0, TEXT_BOLD_WRAP, Text(TEXT_UNABLE_CONNECT)),
                    new DnButton(FAILURE_OK_ID, {400, 308, 484, 332}, 0x20202020, 0xe0e0e0c0, DN_FLAG_DESIGNATED,
                                 Text(TEXT_OK)),
                });
                state = DOWNLOAD_PATCH_FAILED;
            }
            break;
        case DOWNLOAD_PATCH_END: return false;
        }
        return IsOpen() && OsWindowPumpMessages(false) && IsOpen();
    }

    bool MayRestart() const override { return state == DOWNLOAD_PATCH_RUNNING; }

    void OnCommand(unsigned id) override {
        if (id == FAILURE_OK_ID)
            state = DOWNLOAD_PATCH_END;
    }

private:
    enum : unsigned { PERCENT_ID = 2, STATUS_ID = 3, FILES_ID = 4, FAILURE_OK_ID = 6 };

    void RefreshTexts(EFileCliState a, const FileCliProgress& progress) {
        uint32_t change = 0, percent = 0, bytes = 0, speed = 0;
        unsigned phase = 0;
        int32_t files = -1;
        DownloadTrackState(a, progress, &change, &percent, nullptr, &phase, &bytes, &speed, &files);
        const uint32_t now = TimeGetMs();
        // The first call always draws. Later ones wait out the interval unless percent is 100, and
        // are dropped if change is the same. A skipped call stores nothing, so its change is still
        // noticed once the interval is over.
        if ((m_refreshed && now - m_lastTime < PATCH_TEXT_MS && percent != 100) ||
            (m_refreshed && change == m_lastChange))
            return;
        m_refreshed = true;
        m_lastChange = change;
        m_lastTime = now;
        char text[256];
        DnDialogSetValue(PERCENT_ID, percent);
        DownloadSplashStatusText(phase, bytes, speed, text, sizeof text);
        DnDialogSetText(STATUS_ID, text);
        DownloadSplashFilesText(files, text, sizeof text);
        DnDialogSetText(FILES_ID, text);
    }

    bool m_refreshed = false;
    uint32_t m_lastChange = 0, m_lastTime = 0;
};

}  // namespace

// The caller owns the result and releases it with DownloadSplashDestroy. An install needs a folder
// buffer and a nonzero size; a patch ignores both.
DownloadSplash* DownloadSplashCreate(bool install, wchar_t* installFolder, unsigned chars) {
    if (install) {
        ASSERT(installFolder && chars);
        return new InstallSplash(installFolder, chars);
    }
    return new PatchSplash();
}

// Null is accepted, but then no destructor runs and tracking is not ended.
void DownloadSplashDestroy(DownloadSplash* splash) { delete splash; }

bool DownloadSplashUpdate(DownloadSplash* splash, EFileCliState state, const FileCliProgress& progress) {
    ASSERT(splash);
    return splash->Update(state, progress);
}

bool DownloadSplashMayRestart(const DownloadSplash* splash) { return splash && splash->MayRestart(); }

void DownloadSplashShowInstallFailure(DownloadSplash* splash) {
    if (splash)
        splash->ShowInstallFailure();
}

void DownloadSplashRedraw(DownloadSplash* splash) {
    if (splash)
        splash->OsWindowRedraw();
}

// Needs a splash: unlike the calls above, this one has no answer for null.
unsigned DownloadSplashGetState(const DownloadSplash* splash) { return splash->state; }
// Ownership stays with the splash; the pointer is good only until it is destroyed.
DnDialog* DownloadSplashGetDialog(DownloadSplash* splash) { return splash; }

uint32_t DownloadConnectingBar(uint32_t elapsedMs) {
    // Every step costs a little more than the one before: the bar slows down
    // as it fills.
    uint64_t e = elapsedMs, cost = 4000;
    // Sums are 64-bit because elapsed * 4096 passes 32 bits at 1048576 ms, about 17 minutes.
    uint32_t steps = 0;
    // cost is in 4096ths of a millisecond, but whole milliseconds are subtracted. At 1 ms, cost
    // climbs by 3 a step from 4000 to 4096 in 32 steps that take nothing; step 33 takes the
    // millisecond and the answer is 33. At 0 ms the answer is 0.
    while (steps < DOWNLOAD_TRACK_COMPLETE && e * DOWNLOAD_TRACK_COMPLETE / cost != 0) {
        e -= cost / DOWNLOAD_TRACK_COMPLETE;
        cost += cost / 1024;
        ++steps;
    }
    return steps;
}

// InstallSplash tests each hook before calling it, so one may be null; without chooseFolder the
// change button does nothing.
template <> const DownloadInstallHooks TLinks<DownloadInstallHooks>::program = {
    .getPath = InInstallGetPath,
    .checkFolder = InFolderCheck,
    .chooseFolder = InFolderChoose,
};

// ---- the error window ----

namespace {

class ErrorWindow : public DownloadDialog {
public:
    explicit ErrorWindow(const char* text) : DownloadDialog(false) {
        AddBackground();
        AddLogo();
        AddMessage(text, 1, {36, 162, 476, 290});
    }
    // Once set, done stays set, whatever commands follow.
    void OnCommand(unsigned id) override { done = done || id == 1; }
    bool done = false;
};

}  // namespace

// Blocks until OK is pressed or the window goes, and treats both alike. Null text shows an empty
// message.
void DownloadError(const char* text) {
    ErrorWindow window(text ? text : "");
    window.PumpUntil([&] { return window.done; });
}

// ---- the repair window ----

namespace {

class RepairWindow : public DownloadDialog {
public:
    RepairWindow() : DownloadDialog(false) {
        AddBackground();
        AddLogo();
        DnDialogAdd({
            new DnText(0, {80, 298, 404, 326}, DARK_GREY, TEXT_LARGE, Text(TEXT_REPAIRING)),
            new DnProgress(1, BAR_RECT, DARK_GREY),
        });
    }
};

// Null whenever no repair window is shown; DownloadRepairProgress alone creates and deletes it.
RepairWindow* s_repair;

}  // namespace

void DownloadRepairProgress(unsigned done, unsigned total) {
    // Work that is complete at its first report never opens a window.
    if (!s_repair && done != total)
        s_repair = new RepairWindow();
    if (!s_repair)
        return;
    // Example: 3 of 8 gives 3 * 4096 / 8 = 1536. A zero total counts as full, and the clamp below
    // covers done beyond total.
    uint64_t value = total ? uint64_t(done) * DOWNLOAD_TRACK_COMPLETE / total : DOWNLOAD_TRACK_COMPLETE;
    s_repair->DnDialogSetValue(1, uint32_t(value < DOWNLOAD_TRACK_COMPLETE ? value : DOWNLOAD_TRACK_COMPLETE));
    s_repair->OsWindowRedraw();
    s_repair->PumpPending();
    // Deleted only after the redraw and pump above, so the full bar can be painted. The caller has
    // to end with done equal to total, or the window stays.
    if (done == total) {
        delete s_repair;
        s_repair = nullptr;
    }
}

bool DownloadRepairIsShown() { return s_repair != nullptr; }

// ---- the disc window ----

struct DownloadDiscWindow : public DownloadDialog {
    DownloadDiscWindow() : DownloadDialog(true) {
        Layout();
        // Starts the interval here, so the first percentage appears only after more than 500 ms.
        m_lastUpdate = TimeGetMs();
    }

    void Layout() {
        DnDialogClear();
        AddBackground();
        AddLogo();
        DnDialogAdd({
            new DnText(0, STATUS_RECT, LIGHT, TEXT_BOLD, Text(TEXT_INSTALLING)),
            new DnPercent(PERCENT_ID, PERCENT_RECT, DARK_GREY, LIGHT),
            new DnText(0, {56, 310, 484, 350}, LIGHT, TEXT_BOLD_WRAP, Text(TEXT_VIRUS_SCANNER)),
        });
        // The layout creates a new percent element, so the last figure is put back after a prompt.
        DnDialogSetValue(PERCENT_ID, m_percent);
    }

    bool Prompt(unsigned disc) {
        char text[128];
        StrPrintf(text, sizeof text, Text(TEXT_INSERT_DISC), disc);
        AddBackground({0, 230, 512, 360});
        DnDialogAdd({
            new DnText(0, {28, 250, 484, 300}, LIGHT, TEXT_LARGE | OS_TEXT_WRAP, text),
            new DnButton(1, {350, 308, 484, 332}, DARK_GREY, LIGHT, DN_FLAG_DESIGNATED, Text(TEXT_OK)),
        });
        // Reset just before waiting, so a press or notice from before this prompt does not count
        // as its answer.
        m_answered = false;
        bool answered = PumpUntil([&] { return m_answered; });
        // Removes the prompt by building the progress page again, unless the window has gone.
        if (IsOpen())
            Layout();
        return answered;
    }

    bool Progress(uint64_t done, uint64_t total, uint64_t discBytes, uint64_t bytesBefore, uint64_t seriesBytes) {
        const uint32_t now = TimeGetMs();
        if (now - m_lastUpdate > DISC_PROGRESS_MS) {
            m_lastUpdate = now;
            double part = total ? double(done) / double(total) : 1.0;
            // Scales this disc's part to its share of the series. Half of a 600-byte disc, with
            // 200 bytes before it in a series of 1000, gives (300 + 200) / 1000, or 50 percent.
            double percent = seriesBytes ? (part * double(discBytes) + double(bytesBefore)) / double(seriesBytes) * 100.0
                                         : 100.0;
            // Limits the figure to 0..100 and rounds down, so 99.9 shows as 99.
            m_percent = percent >= 100.0 ? 100u : percent > 0.0 ? uint32_t(percent) : 0u;
            DnDialogSetValue(PERCENT_ID, m_percent);
            OsWindowRedraw();
        }
        // The copy runs on this thread: keep the window answering.
        return PumpPending();
    }

    void OnCommand(unsigned id) override { m_answered = m_answered || id == 1; }
    // A notice answers the prompt just as OK does.
    void OnNotice() override { m_answered = true; }

    enum : unsigned { PERCENT_ID = 2 };
    bool m_answered = false;
    uint32_t m_percent = 0;
    uint32_t m_lastUpdate = 0;
};

// The caller owns the window and frees it with DownloadDiscWindowDestroy.
DownloadDiscWindow* DownloadDiscWindowCreate() { return new DownloadDiscWindow(); }
void DownloadDiscWindowDestroy(DownloadDiscWindow* window) { delete window; }

// Blocks until the prompt is answered; false means the window went first.
bool DownloadDiscWindowPrompt(DownloadDiscWindow* window, unsigned disc) {
    ASSERT(window);
    return window->Prompt(disc);
}

// Returns false once the window has gone, which is how the copying caller learns that the user
// closed it.
bool DownloadDiscWindowProgress(DownloadDiscWindow* window, uint64_t done, uint64_t total, uint64_t discBytes,
                                uint64_t bytesBefore, uint64_t seriesBytes) {
    ASSERT(window);
    return window->Progress(done, total, discBytes, bytesBefore, seriesBytes);
}

DnDialog* DownloadDiscWindowGetDialog(DownloadDiscWindow* window) { return window; }
