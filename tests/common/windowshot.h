// Screenshots of plain windows for the golden images, and a helper thread
// that drives a window which blocks the test's own thread.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

// The window's client area as shown, written as "<name>.bmp" to the
// screenshots folder beside the test program.  False when it cannot.
bool TestScreenshot(HWND window, const char* name);

// Posts a key press (down and up) or a left click to a window.
void TestPostKey(HWND window, UINT virtualKey, UINT scanCode);
void TestPostClick(HWND window, int x, int y);

// Runs `drive` on a thread of its own once a plain window shows `colour`
// (0xRRGGBB) at client (x, y); the destructor waits for it.  `ignore` is a
// window that shows the colour too but is not the one to drive.  A window
// still blocking the test 20 s after `drive` ended (a posted key that never
// arrived) is closed and the test fails, rather than waiting for the test
// program's own time limit.
class TestWindowDriver {
public:
    TestWindowDriver(int x, int y, COLORREF colour, std::function<void(HWND)> drive, HWND ignore = nullptr);
    ~TestWindowDriver();
    bool Found() const { return m_found; }

private:
    static DWORD WINAPI Run(void* self);
    int m_x, m_y;
    HANDLE m_callReturned;       // set by the destructor, after the blocking call
    volatile bool m_stuck = false;
    COLORREF m_colour;
    std::function<void(HWND)> m_drive;
    HWND m_ignore;
    HANDLE m_thread;
    volatile bool m_found = false;
};
