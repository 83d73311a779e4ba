// Plain windows under Xvfb: placement, the back buffer, the pump, fonts and
// text layout, and the x87 precision helpers.
#include "vxtest.h"
#include "base/os/win32/osfpu.h"
#include "base/os/win32/oswindow.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class TestWindow : public OsWindow {
public:
    TestWindow(unsigned width = 200, unsigned height = 100, bool closable = true)
        : OsWindow("Vexholm test", width, height, closable) {}

    void OnIdle() override { ++idles; }
    void OnInput(const OsInput& record) override { inputs.push_back(record); }
    void OnPaint(uint8_t* pixels, unsigned width) override {
        ++paints;
        paintWidth = width;
        if (paint)
            paint(pixels, width);
    }
    bool Received(uint32_t kind) const {
        for (const OsInput& r : inputs)
            if (r.kind == kind)
                return true;
        return false;
    }

    unsigned idles = 0, paints = 0, paintWidth = 0;
    std::vector<OsInput> inputs;
    std::function<void(uint8_t*, unsigned)> paint;
};

// Pumps until the condition holds; the test's time limit ends one that never does.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs)
            return false;
        if (!OsWindowPumpMessages(false))
            return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// The extent of the pixels that differ from the background colour.
struct Ink {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
};
Ink FindInk(const uint8_t* pixels, unsigned width, unsigned height, const RECT& within) {
    GdiFlush();
    DWORD face = GetSysColor(COLOR_BTNFACE);
    Ink ink;
    for (int y = within.top; y < within.bottom && y < (int)height; ++y)
        for (int x = within.left; x < within.right && x < (int)width; ++x) {
            const uint8_t* p = pixels + ((size_t)y * width + x) * 3;
            if (p[0] != GetBValue(face) || p[1] != GetGValue(face) || p[2] != GetRValue(face)) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    return ink;
}

const uint8_t BLACK[3] = {0, 0, 0};

}  // namespace

TEST(OsWindow, PumpWithNoWindowReturnsAtOnce) {
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0));
    EXPECT_FALSE(OsWindowPumpMessages(true));
    MSG msg;
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE)) << "left in the queue";
    EXPECT_EQ(OsWindowGetCurrent(), nullptr);
}

TEST(OsWindow, ClientAreaRoundedCentredAndPainted) {
    TestWindow window(301, 150);
    HWND handle = window.OsWindowGetHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(OsWindowGetCurrent(), handle);
    RECT client;
    GetClientRect(handle, &client);
    EXPECT_EQ(client.right, 304);
    EXPECT_EQ(client.bottom, 152);
    POINT origin = {0, 0};
    ClientToScreen(handle, &origin);
    EXPECT_EQ(origin.x, (GetSystemMetrics(SM_CXSCREEN) - 304) / 2);
    EXPECT_EQ(origin.y, (GetSystemMetrics(SM_CYSCREEN) - 152) / 2);

    // A block of colour at (10..19, 5..14), blue, green, red bytes.
    window.paint = [](uint8_t* pixels, unsigned width) {
        for (unsigned y = 5; y < 15; ++y)
            for (unsigned x = 10; x < 20; ++x) {
                uint8_t* p = pixels + (y * width + x) * 3;
                p[0] = 0x11, p[1] = 0x22, p[2] = 0x33;
            }
    };
    window.OsWindowRedraw();
    EXPECT_EQ(window.paints, 1u);
    EXPECT_EQ(window.paintWidth, 304u);
    HDC dc = GetDC(handle);
    EXPECT_EQ(GetPixel(dc, 15, 10), RGB(0x33, 0x22, 0x11));
    EXPECT_EQ(GetPixel(dc, 303, 151), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(handle, dc);
}

static HANDLE s_idled;

static DWORD WINAPI PostAfterIdle(void* window) {
    WaitForSingleObject(s_idled, INFINITE);
    PostMessageW((HWND)window, WM_TIMER, 1, 0);
    return 0;
}

TEST(OsWindow, IdleCallsAndBlockingPump) {
    TestWindow a, b;
    // With nothing waiting, one call idles every window once and returns.
    ASSERT_TRUE(PumpUntil([&] { return a.idles > 0; }));
    EXPECT_EQ(a.idles, b.idles);

    // Waiting: idles, then blocks until a message comes (posted by a thread
    // that waits for the idle call first).
    s_idled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Idler : TestWindow {
        void OnIdle() override {
            TestWindow::OnIdle();
            SetEvent(s_idled);
        }
    } c;
    while (OsWindowPumpMessages(false) && !c.idles) {
    }
    ResetEvent(s_idled);
    c.idles = 0;
    HWND target = c.OsWindowGetHandle();
    HANDLE poster = CreateThread(nullptr, 0, PostAfterIdle, target, 0, nullptr);
    bool gotTimer = false;
    while (!gotTimer) {
        ASSERT_TRUE(OsWindowPumpMessages(true));
        gotTimer = c.Received(OS_INPUT_TIMER);
    }
    EXPECT_GE(c.idles, 1u);
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
    CloseHandle(s_idled);
}

// A message seen by a look can be gone before it is taken: here the paint
// is done (the window validated) between the two, as another thread's
// redraw does.  A pump that must not wait returns all the same; before, it
// blocked in its take until some later message came.
HWND s_vanishing;
LRESULT CALLBACK PaintDoneOnLook(int code, WPARAM removal, LPARAM param) {
    const MSG* msg = (const MSG*)param;
    if (code == HC_ACTION && removal == PM_NOREMOVE && msg->message == WM_PAINT && msg->hwnd == s_vanishing)
        ValidateRect(msg->hwnd, nullptr);
    return CallNextHookEx(nullptr, code, removal, param);
}

struct Rescue {
    HANDLE returned, thread;
    HWND window;
    volatile bool rescued;
};
DWORD WINAPI RescueBlockedPump(void* p) {
    Rescue* r = (Rescue*)p;
    // A blocked pump is let go with a message of no meaning, each time.
    while (WaitForSingleObject(r->returned, 20000) == WAIT_TIMEOUT) {
        r->rescued = true;
        PostMessageW(r->window, WM_NULL, 0, 0);
    }
    return 0;
}

TEST(OsWindow, APumpThatMustNotWaitNeverBlocks) {
    TestWindow window;
    s_vanishing = window.OsWindowGetHandle();
    // Away from the pointer: its moves over the window would bring messages
    // (and the leave tracking's timer) that end a blocked take.
    SetWindowPos(s_vanishing, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] { return window.paints > 0; }));
    for (MSG msg; PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);)
        OsWindowPumpMessages(false);
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, PaintDoneOnLook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook);
    Rescue rescue = {CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr, s_vanishing, false};
    rescue.thread = CreateThread(nullptr, 0, RescueBlockedPump, &rescue, 0, nullptr);
    for (int i = 0; i < 3; ++i) {
        InvalidateRect(s_vanishing, nullptr, FALSE);
        EXPECT_TRUE(OsWindowPumpMessages(false));
    }
    SetEvent(rescue.returned);
    WaitForSingleObject(rescue.thread, INFINITE);
    UnhookWindowsHookEx(hook);
    CloseHandle(rescue.thread);
    CloseHandle(rescue.returned);
    EXPECT_FALSE(rescue.rescued) << "the pump blocked until a later message came";
}

TEST(OsWindow, TimerTicksArriveAsInput) {
    TestWindow window;
    window.OsWindowSetTimer(5);
    EXPECT_TRUE(PumpUntil([&] { return window.Received(OS_INPUT_TIMER); }));
    window.OsWindowKillTimer();
}

TEST(OsWindow, CurrentWindowFollowsCreationOnly) {
    TestWindow a, b;
    EXPECT_EQ(OsWindowGetCurrent(), b.OsWindowGetHandle());
    EXPECT_TRUE(b.OsWindowClose());
    EXPECT_EQ(b.OsWindowGetHandle(), nullptr);
    EXPECT_EQ(OsWindowGetCurrent(), nullptr) << "does not fall back to the older window";
    EXPECT_FALSE(b.OsWindowClose());
    EXPECT_TRUE(a.OsWindowGetHandle());
}

TEST(OsWindow, CloseBoxDestroysTheWindowAndEndsThePump) {
    TestWindow window;
    HWND handle = window.OsWindowGetHandle();
    PostMessageW(handle, WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !window.OsWindowGetHandle(); }));
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(OsWindowPumpMessages(true)) << "no plain window is left";
}

// A window that lowered the priority when the program was deactivated gives
// it back when the last plain window closes.
TEST(OsWindow, LastWindowRestoresThePriority) {
    TestWindow a, b;
    SendMessageW(a.OsWindowGetHandle(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)IDLE_PRIORITY_CLASS);
    a.OsWindowClose();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)IDLE_PRIORITY_CLASS);
    b.OsWindowClose();
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), (DWORD)NORMAL_PRIORITY_CLASS);
}

TEST(OsWindow, FontsAndAReusedEntry) {
    HWND first;
    {
        TestWindow window;
        first = window.OsWindowGetHandle();
        EXPECT_EQ(window.OsWindowAddFont(-20, false, false), 0u);
        EXPECT_EQ(window.OsWindowAddFont(-21, true, true), 1u);
        EXPECT_EQ(window.OsWindowGetFontHeight(1), 21u);
        EXPECT_EQ(window.OsWindowGetFontHeight(5), 0u);
        EXPECT_EQ(window.OsWindowGetLineGap(0), 0u) << "English system";
        EXPECT_EQ(window.OsWindowGetTextWidth(0, "outside a paint"), 0u);
    }
    EXPECT_FALSE(IsWindow(first));
    TestWindow reused;
    EXPECT_EQ(reused.OsWindowAddFont(-12, false, false), 0u) << "font numbers start again";
}

struct TextCase {
    const char* text;
    int width;          // 0: the width of `fits`
    const char* fits;
    unsigned flags;
    int nextOffset;     // where the following line starts
};

// Line breaking: runs inside OnPaint, where the drawing operations work.
TEST(OsWindow, TextLinesAndWrapping) {
    TestWindow window(400, 200);
    unsigned font = window.OsWindowAddFont(-14, false, false);
    const TextCase cases[] = {
        {"a\nb", 100, nullptr, 0, 2},
        {"hello world", 0, "hello w", OS_TEXT_WRAP, 6},   // back to after the space
        {"hello world", 0, "hello", OS_TEXT_WRAP, 6},     // cut on the space: spaces skipped
        {"abcdefghij", 0, "abcd", OS_TEXT_WRAP, 4},       // one long word: cut where it fits
        {"abc", 1, nullptr, OS_TEXT_WRAP, 1},             // nothing fits: still one character
        {"hi there\nnext", 1000, nullptr, OS_TEXT_WRAP, 9},
        {"", 100, nullptr, OS_TEXT_WRAP, 0},
    };
    bool ran = false;
    window.paint = [&](uint8_t*, unsigned) {
        ran = true;
        for (const TextCase& c : cases) {
            int width = c.width ? c.width : (int)window.OsWindowGetTextWidth(font, c.fits);
            RECT rect = {10, 10, 10 + width, 40};
            const char* next = nullptr;
            window.OsWindowDrawText(font, BLACK, rect, c.flags, c.text, &next);
            EXPECT_EQ(next - c.text, c.nextOffset) << c.text << " in " << width;
        }
        const char* next = nullptr;
        RECT rect = {0, 0, 100, 20};
        window.OsWindowDrawText(7, BLACK, rect, 0, "unknown font", &next);
        EXPECT_STREQ(next, "unknown font");
    };
    window.OsWindowRedraw();
    EXPECT_TRUE(ran);

    const char* next = nullptr;
    RECT rect = {0, 0, 100, 20};
    window.OsWindowDrawText(font, BLACK, rect, 0, "outside a paint", &next);
    EXPECT_STREQ(next, "outside a paint");
}

TEST(OsWindow, Alignment) {
    TestWindow window(400, 200);
    unsigned font = window.OsWindowAddFont(-14, true, false);
    const RECT rect = {100, 50, 300, 150};
    struct Case {
        unsigned flags;
        bool right, centred, bottom, middle;
    } cases[] = {
        {0, false, false, false, false},
        {OS_TEXT_CENTER, false, true, false, false},
        {OS_TEXT_RIGHT | OS_TEXT_CENTER, true, false, false, false},
        {OS_TEXT_VCENTER, false, false, false, true},
        {OS_TEXT_BOTTOM | OS_TEXT_VCENTER, false, false, true, false},
    };
    for (const Case& c : cases) {
        Ink ink;
        window.paint = [&](uint8_t* pixels, unsigned width) {
            window.OsWindowDrawText(font, BLACK, rect, c.flags, "Vexholm", nullptr);
            ink = FindInk(pixels, width, window.OsWindowGetHeight(), RECT{0, 0, 400, 200});
        };
        window.OsWindowRedraw();
        ASSERT_GE(ink.right, 0) << "nothing drawn, flags " << c.flags;
        const int inkCentreX = (ink.left + ink.right) / 2, inkCentreY = (ink.top + ink.bottom) / 2;
        if (c.right)
            EXPECT_NEAR(ink.right, rect.right, 3) << c.flags;
        else if (c.centred)
            EXPECT_NEAR(inkCentreX, (rect.left + rect.right) / 2, 3);
        else
            EXPECT_NEAR(ink.left, rect.left, 3) << c.flags;
        if (c.bottom)
            EXPECT_NEAR(ink.bottom, rect.bottom, 6) << c.flags;
        else if (c.middle)
            EXPECT_NEAR(inkCentreY, (rect.top + rect.bottom) / 2, 6);
        else
            EXPECT_NEAR(ink.top, rect.top, 6) << c.flags;
    }
}

// Leaves the half-destroyed window registered and current.
TEST(OsWindowDeath, DestroyedWhilePainting) {
    EXPECT_ASSERTION_EXIT(
        {
            TestWindow* window = new TestWindow;
            window->paint = [window](uint8_t*, unsigned) { delete window; };
            window->OsWindowRedraw();
        },
        "!data->memDc");
}

// On a Japanese system a line may end at any character.  Wine takes a
// process's locale from its Unix environment, so this runs as a test of its
// own with a Japanese locale compiled by the build (test.cmake).
TEST(OsWindowEastAsian, DISABLED_WrapsAtAnyCharacter) {
    ASSERT_EQ(GetACP(), 932u);
    TestWindow window(400, 200);
    unsigned font = window.OsWindowAddFont(-14, false, false);
    EXPECT_EQ(window.OsWindowGetLineGap(font), 2u);
    bool ran = false;
    window.paint = [&](uint8_t*, unsigned) {
        ran = true;
        const char* text = "hello world";
        RECT rect = {10, 10, 10 + (int)window.OsWindowGetTextWidth(font, "hello w"), 40};
        const char* next = nullptr;
        window.OsWindowDrawText(font, BLACK, rect, OS_TEXT_WRAP, text, &next);
        EXPECT_EQ(next - text, 7) << "cut after the one letter";
    };
    window.OsWindowRedraw();
    EXPECT_TRUE(ran);
}

TEST(OsWindow, CentreMinimiseRestore) {
    TestWindow window(100, 80);
    HWND handle = window.OsWindowGetHandle();
    SetWindowPos(handle, nullptr, 3, 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    OsWindowCenter(handle);
    RECT rect;
    GetWindowRect(handle, &rect);
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2);
    EXPECT_EQ(rect.top, (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2);
    EXPECT_FALSE(OsWindowMinimize(nullptr));
    OsWindowMinimize(handle);
    EXPECT_TRUE(PumpUntil([&] { return IsIconic(handle) != 0; }));
    EXPECT_TRUE(OsWindowMinimize(handle)) << "already minimised";
    OsWindowRestore(handle);
    EXPECT_TRUE(PumpUntil([&] { return !IsIconic(handle); }));
}

TEST(OsFpu, PrecisionBits) {
#if defined(__i386__)
    unsigned saved = OsFpuSaveControl();
    OsFpuSetPrecision(0x200);
    EXPECT_EQ(OsFpuSaveControl(), 0x200u);
    EXPECT_EQ(OsFpuSetPrecision(0), 0x200u);
    EXPECT_EQ(OsFpuSaveControl(), 0u);
    EXPECT_EQ(OsFpuSetPrecision(0x200), 0u);
    EXPECT_EQ(OsFpuSaveControl(), 0x200u);
    EXPECT_EQ(OsFpuSetPrecision(0x2FF), 0x200u) << "same bits: nothing changes";
    OsFpuSetPrecision(saved);
#else
    GTEST_SKIP() << "x86_64 computes with SSE; the x87 precision bits matter to the 32-bit program only";
#endif
}
