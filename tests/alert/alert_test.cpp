// The alert window under Xvfb, driven from a second thread while the call
// blocks: Enter answers "Yes", a destroyed window answers 0, and the link
// opens its page (through the test's own opener) after minimising the game's
// graphics window, leaving the alert up.
#include "vxtest.h"
#include "windowshot.h"
#include "base/services/url.h"
#include "engine/gr/grdev.h"
#include "vx/alert/alert.h"
#include "vx/download/dndlg.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr COLORREF FACE = 0xECE9D8;  // the alert's face at (0, 0)
constexpr int URL_ID = 1;

std::vector<std::wstring> s_opened;
void RecordOpen(const wchar_t* url) { s_opened.push_back(url); }

// The least back end: it makes devices and answers the window query with a
// stand-in for the game window.
HWND s_gameWindow;
uint32_t StandInExecute(DdiId, uint32_t bytes, const void* records) {
    for (auto* at = (const uint8_t*)records; bytes >= sizeof(DdiCmd);) {
        auto* cmd = (const DdiCmd*)at;
        if (cmd->size < sizeof(DdiCmd) || cmd->size > bytes)
            break;
        if (cmd->kind == DDI_CMD_GET_WINDOW)
            *(HWND*)((const DdiCmdGetWindow*)cmd)->window = s_gameWindow;
        at += cmd->size;
        bytes -= cmd->size;
    }
    return DDI_OK;
}

// The test programs share one display, whose pointer may rest where the alert
// puts its link (the alert opens in the middle, where a fresh display has its
// pointer), and the window hears of it whenever the server says so.  The
// screenshot is taken with the pointer moved off in the window's eyes and
// the link's underline at row y in the link's own colour, and taken again if
// the pointer's report came in between.
bool LinkAtRest(HWND w, int y) {
    HDC dc = GetDC(w);
    COLORREF seen = GetPixel(dc, 16, y);
    ReleaseDC(w, dc);
    return seen == RGB(0x00, 0x33, 0x99);
}

void ScreenshotAtRest(HWND w, int y, const char* name) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 10000; Sleep(10)) {
        if (!LinkAtRest(w, y)) {
            SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
            PostMessageW(w, WM_NULL, 0, 0);
            continue;
        }
        TestScreenshot(w, name);
        if (LinkAtRest(w, y))
            return;
    }
}

// Start-up sets the language of the web pages.
class Alert : public ::testing::Test {
protected:
    void SetUp() override { UrlSetLanguage(0); }
};

}  // namespace

TEST_F(Alert, EnterAnswersYes) {
    int answer = -1;
    {
        TestWindowDriver driver(0, 0, FACE, [](HWND w) {
            ScreenshotAtRest(w, 110, "alert-choice");
            TestPostKey(w, VK_RETURN, 0x1C);
        });
        answer = AlertShowChoice("The video card is not one the game was made for.", "Do you want to continue?",
                                 URL_ID);
        EXPECT_TRUE(driver.Found());
    }
    EXPECT_EQ(answer, 1);
}

TEST_F(Alert, NoAndADestroyedWindowAnswerZero) {
    {
        // Tab moves from "Yes" to "No".
        TestWindowDriver driver(0, 0, FACE, [](HWND w) {
            TestPostKey(w, VK_TAB, 0x0F);
            TestPostKey(w, VK_SPACE, 0x39);
        });
        EXPECT_EQ(AlertShowChoice("Message", "Question?", URL_ID), 0);
    }
    {
        // Another plain window stays open: the alert still ends with its own.
        DnDialog other("Vexholm other", 100, 60, true);
        TestWindowDriver driver(0, 0, FACE, [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); },
                                other.OsWindowGetHandle());
        EXPECT_EQ(AlertShowChoice("Message", "Question?", URL_ID), 0);
        EXPECT_TRUE(other.OsWindowGetHandle());
    }
}

TEST_F(Alert, LinkMinimisesTheGameWindowAndOpensThePage) {
    UrlOpenProc previous = UrlSetOpenProc(RecordOpen);
    s_opened.clear();
    // A stand-in for the graphics device's window.
    HWND game = CreateWindowExW(0, L"STATIC", L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_TRUE(game);
    s_gameWindow = game;
    DdiExecuteProc backEnd = IGrDeviceSetExecutor(StandInExecute);
    IGrDeviceResetInterface();
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    ASSERT_TRUE(device);
    {
        TestWindowDriver driver(0, 0, FACE, [](HWND w) {
            ScreenshotAtRest(w, 142, "alert");
            TestPostClick(w, 20, 136);  // the link
            // The alert stays up after the click: wait for the page, then OK.
            for (DWORD start = GetTickCount(); s_opened.empty() && GetTickCount() - start < 10000;)
                Sleep(10);
            EXPECT_TRUE(IsWindow(w));
            TestPostKey(w, VK_RETURN, 0x1C);
        });
        AlertShow("Unable to initialize 3D output.", URL_ID);
        EXPECT_TRUE(driver.Found());
    }
    HandleClose(device);
    IGrDeviceSetExecutor(backEnd);
    IGrDeviceResetInterface();
    EXPECT_TRUE(IsIconic(game));
    DestroyWindow(game);
    UrlSetOpenProc(previous);
    wchar_t url[256];
    UrlBuild(URL_ID, L"", 256, url);
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_EQ(s_opened[0], url);
    EXPECT_EQ(s_opened[0].rfind(L"http", 0), 0u);
}
