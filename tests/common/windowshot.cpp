// Screenshots and the window driver (see dnshot.h).
#include "windowshot.h"

#include <gtest/gtest.h>

#include <vector>

// Saves a window's client area as a 24-bit BMP, posts keys and clicks, and drives a dialog from a
// second thread while the test's own thread is blocked in the call that shows it. The driver's
// constructor starts that thread, which polls for a window by the colour of one pixel, passes it
// to the callback and then waits on an event. The destructor sets the event and joins the thread,
// so a driver must be created before the blocking call and destroyed after it returns.
bool TestScreenshot(HWND window, const char* name) {
    RECT client;
    if (!GetClientRect(window, &client))
        return false;
    // The screen copy shows only what has been painted: paint the latest
    // state now rather than whenever the window's turn comes.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const int width = client.right, height = client.bottom;
    HDC dc = GetDC(window);
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a BMP file stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY);
    // GDI may batch the copy; the pixels are read straight from bits below, so it has to be
    // finished first.
    GdiFlush();
    // BMP rows are padded to four bytes: a width of 5 gives 15 bytes of pixels and a row of 16.
    const DWORD rowBytes = (DWORD(width) * 3 + 3) & ~3u, imageBytes = rowBytes * DWORD(height);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + imageBytes;
    info.bmiHeader.biSizeImage = imageBytes;

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder = folder.substr(0, folder.find_last_of(L"\\/") + 1) + L"screenshots";
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring target = folder + L"\\" + std::wstring(name, name + strlen(name)) + L".bmp";
    HANDLE f = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    bool ok = f != INVALID_HANDLE_VALUE;
    DWORD n;
    ok = ok && WriteFile(f, &file, sizeof file, &n, nullptr) &&
         WriteFile(f, &info.bmiHeader, sizeof info.bmiHeader, &n, nullptr) &&
         WriteFile(f, bits, imageBytes, &n, nullptr);
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    // The bitmap owns the memory behind bits, so it goes only after the write, and only once it is
    // no longer selected.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    ReleaseDC(window, dc);
    return ok;
}

void TestPostKey(HWND window, UINT virtualKey, UINT scanCode) {
    // Repeat count 1 in the low word, scan code from bit 16: 0x1C gives 0x001C0001, and the key-up
    // adds bits 30 and 31 (was down, now released).
    LPARAM down = 1 | LPARAM(scanCode) << 16;
    PostMessageW(window, WM_KEYDOWN, virtualKey, down);
    PostMessageW(window, WM_KEYUP, virtualKey, down | LPARAM(3u << 30));
}

void TestPostClick(HWND window, int x, int y) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

TestWindowDriver::TestWindowDriver(int x, int y, COLORREF colour, std::function<void(HWND)> drive, HWND ignore)
    : m_x(x), m_y(y), m_callReturned(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_colour(colour),
      m_drive(std::move(drive)), m_ignore(ignore) {
    m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

TestWindowDriver::~TestWindowDriver() {
    // The event is manual-reset, so it still counts if the thread reaches its wait later.
    SetEvent(m_callReturned);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_callReturned);
    if (m_stuck)
        ADD_FAILURE() << "the window still blocked the test 20 s after its driver ended, and was closed";
}

DWORD WINAPI TestWindowDriver::Run(void* p) {
    TestWindowDriver* self = (TestWindowDriver*)p;
    // Swaps red and blue, as COLORREF keeps red lowest: 0x102030 becomes 0x302010.
    const COLORREF want = RGB(GetBValue(self->m_colour), GetGValue(self->m_colour), GetRValue(self->m_colour));
    DWORD start = GetTickCount();
    // Waits for the window and its first paint; the test's own time limit
    // ends a run that never shows it.
    while (GetTickCount() - start < 20000) {
        // Every plain window: the one showing the colour is the one.
        for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, "Zyphora_Dialog_Class", nullptr));) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId() || !IsWindowVisible(window) || window == self->m_ignore)
                continue;  // test programs run side by side on one display
            HDC dc = GetDC(window);
            COLORREF seen = GetPixel(dc, self->m_x, self->m_y);
            ReleaseDC(window, dc);
            if (seen == want) {
                self->m_found = true;
                // Runs on this thread, not the test's.
                self->m_drive(window);
                // A window that outlives the wait is closed, so that the blocked call can return
                // and the destructor can report it.
                if (WaitForSingleObject(self->m_callReturned, 20000) == WAIT_TIMEOUT && IsWindow(window)) {
                    self->m_stuck = true;
                    PostMessageW(window, WM_CLOSE, 0, 0);
                }
                return 0;
            }
        }
        Sleep(10);
    }
    return 0;
}
