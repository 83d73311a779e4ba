// The game window's input: messages queued through OsInputImeMessage come
// back as input records with layout-independent key codes.
#include "vxtest.h"
#include "base/os/win32/osinput.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A stand-in for the game window: its procedure hands every message to the
// input layer, as the graphics device's window does.
LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (OsInputImeMessage(window, message, wParam, lParam) || message == WM_CLOSE)
        return 0;
    return DefWindowProcW(window, message, wParam, lParam);
}

class GameWindow : public ::testing::Test {
protected:
    // One window for the suite: destroying the focused window costs Wine
    // two seconds without a window manager.
    void SetUp() override {
        static HWND s_window;
        if (!IsWindow(s_window)) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = GameWindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
            wc.lpszClassName = L"VxTestGameWindow";
            RegisterClassW(&wc);
            s_window = CreateWindowExW(0, wc.lpszClassName, L"game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                       400, 300, nullptr, nullptr, wc.hInstance, nullptr);
        }
        m_window = s_window;
        ASSERT_TRUE(m_window);
        SetForegroundWindow(m_window);
        SetFocus(m_window);
        Drain();
    }
    void TearDown() override {
        OsInputShowCursor();
        Drain();
    }

    // Dispatches what waits and throws the records away.
    void Drain() {
        int quit;
        while (OsInputPumpMessage(&quit)) {
        }
        OsInput record;
        while (OsInputGetNext(&record)) {
        }
    }

    // Queues one message as the window procedure would and translates it.
    std::vector<OsInput> Feed(UINT message, WPARAM wParam, LPARAM lParam) {
        OsInputImeMessage(m_window, message, wParam, lParam);
        return Records();
    }
    std::vector<OsInput> Records() {
        std::vector<OsInput> out;
        OsInput record;
        while (OsInputGetNext(&record))
            out.push_back(record);
        return out;
    }

    // Pumps the thread's messages until a record of the kind arrives (the
    // test's time limit ends a wait that never succeeds).
    bool WaitFor(uint32_t kind, OsInput* found, DWORD limitMs = 10000) {
        DWORD start = GetTickCount();
        while (GetTickCount() - start < limitMs) {
            int quit;
            if (!OsInputPumpMessage(&quit))
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            OsInput record;
            while (OsInputGetNext(&record)) {
                if (record.kind == kind) {
                    *found = record;
                    return true;
                }
            }
        }
        return false;
    }

    HWND m_window = nullptr;
};

LPARAM KeyParam(unsigned scan, bool extended = false, bool repeat = false) {
    return (LPARAM)(1 | (scan << 16) | (extended ? 1u << 24 : 0) | (repeat ? 1u << 30 : 0));
}

}  // namespace

// Key codes come from the scan code through the US layout: the virtual key
// the message carries (the user's layout) does not matter.
TEST_F(GameWindow, KeyCodesNamePhysicalKeys) {
    struct Case {
        WPARAM vKey;
        unsigned scan;
        bool extended;
        unsigned code;
    } cases[] = {
        {'Q', 0x10, false, 81},           // US Q
        {'A', 0x10, false, 81},           // the same key on an AZERTY layout
        {'Q', 0x1E, false, 65},           // AZERTY Q sits on the US A key
        {VK_OEM_1, 0x32, false, 77},      // AZERTY M key (US M position)
        {VK_RETURN, 0x1C, false, 20},
        {VK_RETURN, 0x1C, true, 105},     // keypad Enter
        {VK_CONTROL, 0x1D, true, 115},    // right Ctrl
        {VK_MENU, 0x38, false, 0},
        {VK_MENU, 0x38, true, 114},       // right Alt
        {VK_HOME, 0x47, false, 102},      // keypad 7 whatever num lock
        {VK_NUMPAD7, 0x47, false, 102},
        {VK_HOME, 0x47, true, 24},        // the Home key
        {VK_DIVIDE, 0x35, true, 93},
        {VK_NUMLOCK, 0x45, true, 11},
        {VK_F12, 0x58, false, 43},
        {VK_SNAPSHOT, 0x37, true, 16},    // print screen, by its virtual key
        {VK_PAUSE, 0x45, false, 116},     // not in the table
        {0xFF, 0x7E, false, 116},         // beyond the scan table
    };
    for (const Case& c : cases) {
        auto records = Feed(WM_KEYDOWN, c.vKey, KeyParam(c.scan, c.extended));
        ASSERT_EQ(records.size(), 1u) << c.scan;
        EXPECT_EQ(records[0].kind, OS_INPUT_KEY_DOWN);
        EXPECT_EQ(records[0].value, c.code) << "scan " << c.scan << " ext " << c.extended;
        EXPECT_EQ(OsKeyFromMessage(c.vKey, KeyParam(c.scan, c.extended)), c.code);
    }
}

TEST_F(GameWindow, KeyMessagesAndCharacters) {
    auto down = Feed(WM_KEYDOWN, 'W', KeyParam(0x11, false, true));
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].value, 87u);
    EXPECT_EQ(down[0].flag, OS_INPUT_FLAG_REPEAT);
    auto up = Feed(WM_SYSKEYUP, 'W', KeyParam(0x11));
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, OS_INPUT_KEY_UP);
    EXPECT_EQ(up[0].flag, 0u);

    // Alt+Enter and Alt+F4 stay with the system; the input method's keys are its own.
    EXPECT_TRUE(Feed(WM_SYSKEYDOWN, VK_RETURN, KeyParam(0x1C)).empty());
    EXPECT_TRUE(Feed(WM_SYSKEYDOWN, VK_F4, KeyParam(0x3E)).empty());
    EXPECT_EQ(Feed(WM_KEYDOWN, VK_F4, KeyParam(0x3E)).size(), 1u);
    EXPECT_EQ(Feed(WM_SYSKEYUP, VK_F4, KeyParam(0x3E)).size(), 1u);
    EXPECT_TRUE(Feed(WM_KEYDOWN, VK_PROCESSKEY, KeyParam(0x1E)).empty());

    // Characters: controls and DEL give nothing.
    auto ch = Feed(WM_CHAR, 0x00E9, KeyParam(0x03, false, true));
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].kind, OS_INPUT_CHAR);
    EXPECT_EQ(ch[0].value, 0xE9u);
    EXPECT_EQ(ch[0].flag, OS_INPUT_FLAG_REPEAT);
    EXPECT_TRUE(Feed(WM_CHAR, 8, KeyParam(0x0E)).empty());
    EXPECT_TRUE(Feed(WM_CHAR, 127, KeyParam(0x0E)).empty());
    auto imeChar = Feed(OS_MSG_IME_CHAR, 0x4E2D, 0);
    ASSERT_EQ(imeChar.size(), 1u);
    EXPECT_EQ(imeChar[0].kind, OS_INPUT_IME_CHAR);
}

TEST_F(GameWindow, WindowMessages) {
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        uint32_t kind;
        int32_t x, y;
        uint32_t value;
    } cases[] = {
        {WM_DEVICECHANGE, 0x8000, 0, OS_INPUT_DEVICE_CHANGE, 0, 0, 1},
        {WM_DEVICECHANGE, 0x8004, 0, OS_INPUT_DEVICE_CHANGE, 0, 0, 0},
        {WM_APP, 0, 0, OS_INPUT_DEVICE_LOST, 0, 0, 0},
        {WM_APP + 1, 0, 0, OS_INPUT_DEVICE_RESET, 0, 0, 0},
        {WM_MOVE, 0, MAKELPARAM(-5, 7), OS_INPUT_WINDOW_MOVE, -5, 7, 0},
        {WM_ACTIVATEAPP, 1, 0, OS_INPUT_APP_ACTIVATE, 0, 0, 1},
        {WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0, OS_INPUT_WINDOW_ACTIVATE, 0, 0, 0},
        {WM_ACTIVATE, WA_CLICKACTIVE, 0, OS_INPUT_WINDOW_ACTIVATE, 0, 0, 1},
        {WM_SIZE, 0, MAKELPARAM(640, 480), OS_INPUT_WINDOW_SIZE, 640, 480, 0},
        {WM_TIMER, 1, 0, OS_INPUT_TIMER, 0, 0, 0},
        {WM_MOUSEMOVE, 0, MAKELPARAM(12, -3), OS_INPUT_MOUSE_MOVE, 12, -3, 0},
    };
    for (const Case& c : cases) {
        auto records = Feed(c.message, c.wParam, c.lParam);
        ASSERT_EQ(records.size(), 1u) << std::hex << c.message;
        EXPECT_EQ(records[0].kind, c.kind);
        EXPECT_EQ(records[0].x, c.x);
        EXPECT_EQ(records[0].y, c.y);
        EXPECT_EQ(records[0].value, c.value) << std::hex << c.message;
    }
    EXPECT_TRUE(Feed(WM_DEVICECHANGE, 7, 0).empty());
    EXPECT_TRUE(Feed(WM_PAINT, 0, 0).empty());

    // The wheel position arrives in screen coordinates.
    POINT origin = {0, 0};
    ClientToScreen(m_window, &origin);
    auto wheel = Feed(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)-120), MAKELPARAM(origin.x + 10, origin.y + 20));
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_EQ(wheel[0].kind, OS_INPUT_MOUSE_WHEEL);
    EXPECT_EQ(wheel[0].x, 10);
    EXPECT_EQ(wheel[0].y, 20);
    EXPECT_EQ((int32_t)wheel[0].value, -120);
}

TEST_F(GameWindow, CaptureFollowsTheHeldButtons) {
    auto left = Feed(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, OS_INPUT_MOUSE_DOWN);
    EXPECT_EQ(left[0].value, OS_MOUSE_LEFT);
    EXPECT_EQ(left[0].x, 5);
    EXPECT_EQ(GetCapture(), m_window);
    auto right = Feed(WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(5, 6));
    ASSERT_EQ(right.size(), 1u);
    EXPECT_EQ(right[0].value, OS_MOUSE_RIGHT);
    EXPECT_EQ(right[0].flag, 1u);

    auto leftUp = Feed(WM_LBUTTONUP, 0, MAKELPARAM(5, 6));
    ASSERT_EQ(leftUp.size(), 1u);
    EXPECT_EQ(leftUp[0].kind, OS_INPUT_MOUSE_UP);
    EXPECT_EQ(GetCapture(), m_window) << "the right button still holds it";
    Feed(WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    EXPECT_EQ(GetCapture(), nullptr);
    Drain();  // the capture change that followed, with no button held: nothing

    auto extra = Feed(WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON2), 0);
    ASSERT_EQ(extra.size(), 1u);
    EXPECT_EQ(extra[0].value, OS_MOUSE_X2);
    // Losing the capture while a button is held is reported once.
    auto lost = Feed(WM_CAPTURECHANGED, 0, 0);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].kind, OS_INPUT_CAPTURE_LOST);
    EXPECT_TRUE(Feed(WM_CAPTURECHANGED, 0, 0).empty());
    ReleaseCapture();
}

TEST_F(GameWindow, RelativeModeReportsMovementFromTheCentre) {
    ASSERT_TRUE(OsInputHideCursor());
    EXPECT_TRUE(OsInputIsRelative());
    RECT client;
    GetClientRect(m_window, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ClientToScreen(m_window, &centre);
    POINT at;
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, centre.x);
    EXPECT_EQ(at.y, centre.y);

    // The pointer moves 5 pixels to the right; the record is the movement
    // and the cursor goes back to the centre.
    SetCursorPos(centre.x + 5, centre.y);
    Drain();
    auto moves = Feed(WM_MOUSEMOVE, 0, MAKELPARAM(client.right / 2 + 5, client.bottom / 2));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, 5);
    EXPECT_EQ(moves[0].y, 0);
    ASSERT_TRUE(GetCursorPos(&at));
    EXPECT_EQ(at.x, centre.x);
    EXPECT_EQ(at.y, centre.y);

    OsInputShowCursor();
    EXPECT_FALSE(OsInputIsRelative());
    auto plain = Feed(WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].x, 7);
}

// Records nobody reads are dropped after two trims; an unread WM_CLOSE then
// closes the window.
TEST_F(GameWindow, UnreadCloseDestroysTheWindowAtTheSecondTrim) {
    OsInputImeMessage(m_window, WM_CLOSE, 0, 0);
    OsInputQueueTrim(m_window);
    EXPECT_TRUE(IsWindow(m_window));
    OsInputQueueTrim(m_window);
    EXPECT_FALSE(IsWindow(m_window));
    Drain();
}

TEST_F(GameWindow, TrimKeepsRecordsOfTheLastFrame) {
    OsInputImeMessage(m_window, WM_TIMER, 1, 0);  // frame 1
    OsInputQueueTrim(m_window);
    OsInputImeMessage(m_window, WM_APP, 0, 0);  // frame 2
    OsInputQueueTrim(m_window);                  // drops frame 1's record
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, OS_INPUT_DEVICE_LOST);

    // A read close is handled when read: a later trim closes nothing else.
    OsInputImeMessage(m_window, WM_CLOSE, 0, 0);
    Records();
    EXPECT_FALSE(IsWindow(m_window));
    OsInputQueueTrim(m_window);
    OsInputQueueTrim(m_window);
}

TEST_F(GameWindow, KeyStateQueries) {
    EXPECT_FALSE(OsInputIsKeyDown(OS_KEY_SPACE));
    EXPECT_FALSE(OsInputIsShiftDown(OS_KEY_SHIFT));
    (void)OsInputIsToggled(OS_KEY_CAPSLOCK);
    EXPECT_ASSERTION(OsInputIsKeyDown(3), "No valid case for switch variable 'key'");
    EXPECT_ASSERTION(OsInputIsShiftDown(1), "No valid case for switch variable 'key'");
    EXPECT_ASSERTION(OsInputGetNext(nullptr), "osMsg");
}

TEST(OsKeys, RemapStartsAsTheIdentity) {
    const uint32_t* remap = OsKeyRemapTable();
    for (unsigned i = 0; i < KEYS; ++i)
        ASSERT_EQ(remap[i], i);
}

TEST(OsKeys, KeyToCharOnTheCurrentLayout) {
    if (LOWORD((uintptr_t)GetKeyboardLayout(0)) != 0x0409)
        GTEST_SKIP() << "the characters below are those of a US layout";
    EXPECT_EQ(OsKeyToChar(65), L'A');
    EXPECT_EQ(OsKeyToChar(81), L'Q');
    EXPECT_EQ(OsKeyToChar(49), L'1');
    EXPECT_EQ(OsKeyToChar(6), L',');
    EXPECT_EQ(OsKeyToChar(44), 0);   // no key has this code
    EXPECT_EQ(OsKeyToChar(200), 0);
}

// Real key presses from the X server (XTest through xdotool): what Wine's
// keyboard driver makes of them goes through the same translation.
TEST_F(GameWindow, InjectedKeysUnderX) {
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    RECT rect;
    GetWindowRect(m_window, &rect);
    std::string command = "/usr/bin/xdotool mousemove " + std::to_string((rect.left + rect.right) / 2) + " " +
                          std::to_string((rect.top + rect.bottom) / 2) + " key q alt+Return x alt+F4";
    if (!CreateProcessA("/usr/bin/xdotool", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        GTEST_SKIP() << "xdotool is not installed (tools/deps.sh installs it)";
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    std::vector<uint32_t> downs;
    OsInput record;
    while (WaitFor(OS_INPUT_KEY_DOWN, &record, 5000)) {
        if (record.value == OS_KEY_ALT)
            continue;
        downs.push_back(record.value);
        if (record.value == 88)
            break;
    }
    // Q, nothing for Alt+Enter, X; Alt+F4 gives no key record either: the
    // system turns it into WM_CLOSE, which closes the window when read.
    EXPECT_EQ(downs, (std::vector<uint32_t>{81, 88}));
    DWORD start = GetTickCount();
    while (IsWindow(m_window) && GetTickCount() - start < 5000) {
        if (WaitFor(OS_INPUT_KEY_DOWN, &record, 100) && record.value != OS_KEY_ALT)
            ADD_FAILURE() << "key down " << record.value;
    }
    EXPECT_FALSE(IsWindow(m_window));
}
