// The game window: its class, creation and procedure, the settings update
// that turns the core's metrics into style, placement, size and a device
// creation or reset, the hardware cursor, the gamma ramp and the window
// commands.  Everything runs on the command-execution thread, which also
// pumps the window's messages.
#include "base/rtl/err.h"
#include "base/os/win32/osfpu.h"
#include "base/os/win32/osime.h"
#include "base/os/win32/osinput.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9local.h"
#include "engine/gr/dx9/dx9shader.h"

#include <math.h>
#include <string.h>

// Turns the core's mode and metrics into a real window and a Direct3D device. IDxUpdateSettings is
// the hub: it takes the mode from the core, sets style and placement, creates or resets the
// device, writes the back buffer size back as metrics, then moves and shows the window and
// reapplies device state. WindowProc runs the other way, turning user moves, sizes and system
// commands into metrics or a mode switch. s_updating is 1 while the hub runs, because its own
// window calls send messages back into WindowProc, which must not mistake them for the user's
// changes.
uint32_t s_updating;

namespace {

uint32_t  s_windowCount;     // device windows not in hidden mode
DWORD     s_versionWord;
HCURSOR   s_invisibleCursor;
bool      s_classRegistered;

// The sticky-keys settings as found when the game window took the hot key
// away; given back on deactivation and on every way out of the program.
STICKYKEYS s_savedSticky;
bool       s_stickySaved;
bool       s_exitHooked;

// The top bit of GetVersion's result is set on the Windows 95 family. IDxCreateWindow stores the
// word before it creates the window, since WindowProc needs the answer from the first message on.
bool Windows9x() { return (s_versionWord & 0x80000000u) != 0; }

// Sets devMode and keeps s_windowCount in step. Only a change into or out of hidden mode counts:
// windowed to fullscreen leaves the number alone. The test for zero keeps the unsigned count from
// wrapping.
void CountWindow(DxDeviceContext* context, uint32_t newMode) {
    bool was = context->devMode != GR_MODE_HIDDEN, now = newMode != GR_MODE_HIDDEN;
    if (was && !now && s_windowCount)
        --s_windowCount;
    else if (!was && now)
        ++s_windowCount;
    context->devMode = newMode;
}

// Runs on every activation of the program. If the hot key is already off there is nothing to take
// away, so nothing is saved or hooked either.
void StickyKeysOff() {
    STICKYKEYS sticky = {sizeof(sticky), 0};
    if (!SystemParametersInfoW(SPI_GETSTICKYKEYS, sizeof(sticky), &sticky, 0) || !(sticky.dwFlags & SKF_HOTKEYACTIVE))
        return;
    // Settings already held are not overwritten: until IDxRestoreStickyKeys gives them back, the
    // first saved set is the one to return to.
    if (!s_stickySaved) {
        s_savedSticky = sticky;
        s_stickySaved = true;
    }
    sticky.dwFlags &= ~SKF_HOTKEYACTIVE;
    // Never written to the user's profile: a crash cannot leave it changed.
    SystemParametersInfoW(SPI_SETSTICKYKEYS, sizeof(sticky), &sticky, 0);
    // Hooked once per process; otherwise each activation would add another atexit entry.
    if (!s_exitHooked) {
        s_exitHooked = true;
        atexit(IDxRestoreStickyKeys);
        ErrSetCrashHook(IDxRestoreStickyKeys);
    }
}

// Multi-monitor functions, looked up once; absent ones fall back to the
// primary screen.
typedef HMONITOR(WINAPI* MonitorFromWindowProc)(HWND, DWORD);
typedef BOOL(WINAPI* GetMonitorInfoProc)(HMONITOR, LPMONITORINFO);

struct MonitorApi {
    MonitorFromWindowProc fromWindow;
    GetMonitorInfoProc    getInfo;
};

// The lambda runs on the first call only. A pointer stays null where user32 lacks the function, so
// test it before calling through it.
const MonitorApi& Monitors() {
    static MonitorApi s_api = [] {
        MonitorApi api = {};
        HMODULE user = GetModuleHandleW(L"user32.dll");
        if (user) {
            api.fromWindow = (MonitorFromWindowProc)(void*)GetProcAddress(user, "MonitorFromWindow");
            api.getInfo = (GetMonitorInfoProc)(void*)GetProcAddress(user, "GetMonitorInfoW");
        }
        return api;
    }();
    return s_api;
}

// A window outside all screens still gets the nearest monitor. Null means the monitor is unknown,
// and PlaceWindow then works from the desktop mode and work area.
HMONITOR WindowMonitor(HWND window) {
    return Monitors().fromWindow ? Monitors().fromWindow(window, MONITOR_DEFAULTTONEAREST) : nullptr;
}

LONG Width(const RECT& rect) { return rect.right - rect.left; }
LONG Height(const RECT& rect) { return rect.bottom - rect.top; }

void ReleaseClip() { ClipCursor(nullptr); }

void ClipToClient(DxDeviceContext* context) {
    RECT client;
    if (!GetClientRect(context->devWindow, &client))
        return;
    // GetClientRect answers in client coordinates with the origin at 0, 0, but ClipCursor takes
    // screen coordinates, so both corners are mapped.
    MapWindowPoints(context->devWindow, nullptr, (POINT*)&client, 2);
    ClipCursor(&client);
}

uint32_t Metric(DxDeviceContext* context, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    return IDxGetMetric(context, metric, &value) ? value : fallback;
}

// Computes the client rectangle for the current mode and stores it in windowRect and the position
// and size metrics. The window itself does not move here: MoveGameWindow reads those metrics
// later, once the device exists. Call it after CountWindow has set devMode.
void PlaceWindow(DxDeviceContext* context, uint32_t mask) {
    DxPlacement in = {};
    in.mode = context->devMode;
    in.hasParent = g_dxUpcalls.deviceGetParentWindow && g_dxUpcalls.deviceGetParentWindow(context->id);
    in.frameStyle = Metric(context, GR_METRIC_BORDERLESS, 0);
    in.frameStyleChanged = (mask & 0x80000) != 0;
    in.topBorder = context->border.top;
    in.desktopWork = context->desktopWork;
    // x and y stay 0 from the initializer in fullscreen and hidden mode; MoveGameWindow asserts
    // this for fullscreen.
    if (in.mode == GR_MODE_FULLSCREEN) {
        in.cx = context->desktopMode.Width;
        in.cy = context->desktopMode.Height;
    } else if (in.mode == GR_MODE_HIDDEN) {
        in.cx = in.cy = 256;
    } else {
        RECT client = {};
        GetClientRect(context->devWindow, &client);
        in.cx = (uint32_t)Width(client);
        in.cy = (uint32_t)Height(client);
        in.x = (int32_t)Metric(context, GR_METRIC_WINDOW_X, 0);
        in.y = (int32_t)Metric(context, GR_METRIC_WINDOW_Y, 0);
    }
    // The sizes chosen above are only defaults; a size metric the core has set replaces them.
    in.cx = Metric(context, GR_METRIC_CX, in.cx);
    in.cy = Metric(context, GR_METRIC_CY, in.cy);
    context->monitor = WindowMonitor(context->devWindow);
    MONITORINFO info;
    memset(&info, 0, sizeof(info));
    // GetMonitorInfo fails unless the structure's size is filled in first.
    info.cbSize = sizeof(info);
    if (context->monitor && Monitors().getInfo && Monitors().getInfo(context->monitor, &info)) {
        in.monitorKnown = true;
        in.monitor = info.rcMonitor;
        in.work = info.rcWork;
    } else {
        in.monitor = RECT{0, 0, (LONG)context->desktopMode.Width, (LONG)context->desktopMode.Height};
        in.work = context->desktopWork;
    }
    RECT rect = IDxPlaceRect(in);
    context->windowRect = rect;
    IDxSetModeMetric(context, context->devMode, GR_METRIC_WINDOW_X, (uint32_t)rect.left, false);
    IDxSetModeMetric(context, context->devMode, GR_METRIC_WINDOW_Y, (uint32_t)rect.top, false);
    IDxSetModeMetric(context, context->devMode, GR_METRIC_CX, (uint32_t)Width(rect), false);
    IDxSetModeMetric(context, context->devMode, GR_METRIC_CY, (uint32_t)Height(rect), false);
}

// Applies the metrics PlaceWindow stored, after IDxUpdateSettings has replaced the size with that
// of the back buffer.
void MoveGameWindow(DxDeviceContext* context) {
    if (context->devMode == GR_MODE_HIDDEN)
        return;
    int x = (int)Metric(context, GR_METRIC_WINDOW_X, 0), y = (int)Metric(context, GR_METRIC_WINDOW_Y, 0);
    int cx = (int)Metric(context, GR_METRIC_CX, 0), cy = (int)Metric(context, GR_METRIC_CY, 0);
    if (context->devMode == GR_MODE_FULLSCREEN) {
        ASSERT_TEXT(!x, "!x");
        ASSERT_TEXT(!y, "!y");
        // In fullscreen the window is not moved here; it is only told its size. OnMessage leaves
        // the metrics alone for SIZE_MAXIMIZED, so the message goes on to the default handling
        // without being recorded as a user resize.
        SendMessageW(context->devWindow, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(cx, cy));
        return;
    }
    bool parent = g_dxUpcalls.deviceGetParentWindow && g_dxUpcalls.deviceGetParentWindow(context->id);
    // The metrics describe the client area, while MoveWindow takes the outer rectangle. With
    // borders of 4 left, right and bottom and 23 on top, a client of 800 x 600 at 100, 100 becomes
    // a window of 808 x 627 at 96, 77. Child and borderless windows have no frame to add.
    if (!parent && Metric(context, GR_METRIC_BORDERLESS, 0) == 0) {
        x -= context->border.left;
        y -= context->border.top;
        cx += context->border.left + context->border.right;
        cy += context->border.top + context->border.bottom;
    }
    MoveWindow(context->devWindow, x, y, cx, cy, TRUE);
}

void SetStyle(DxDeviceContext* context) {
    HWND window = context->devWindow;
    // SetWindowLong replaces the whole style word, so the visible bit has to be carried over or
    // the style would no longer match a window that is on screen.
    LONG style = IsWindowVisible(window) ? WS_VISIBLE : 0;
    HWND after = HWND_NOTOPMOST;
    // SWP_FRAMECHANGED makes Windows work out the frame again after the style change. Position and
    // size are left to MoveGameWindow; the z-order is applied, which is how fullscreen becomes
    // topmost and loses that again.
    UINT flags = SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE;
    HWND parent = g_dxUpcalls.deviceGetParentWindow ? (HWND)g_dxUpcalls.deviceGetParentWindow(context->id) : nullptr;
    if (parent) {
        SetParent(window, parent);
        style |= WS_CHILD;
    } else if (context->devMode == GR_MODE_FULLSCREEN) {
        style |= WS_POPUP | WS_SYSMENU;
        after = HWND_TOPMOST;
    } else if (context->devMode == GR_MODE_WINDOWED) {
        ReleaseClip();
        if (Metric(context, GR_METRIC_BORDERLESS, 0) == 0)
            style |= WS_OVERLAPPEDWINDOW;
    } else {
        return;  // hidden: style and z-order stay
    }
    SetWindowLongW(window, GWL_STYLE, style);
    SetWindowPos(window, after, 0, 0, 0, 0, flags);
}

// Switches the core's mode and applies it; on failure the previous mode
// comes back.
bool SwitchMode(DxDeviceContext* context, uint32_t mode, bool retryRefresh) {
    // Read before IDxUpdateSettings, which overwrites devMode even when it goes on to fail.
    uint32_t previous = context->devMode;
    if (!g_dxUpcalls.deviceSetMode)
        return false;
    // The core must hold the new mode first, because IDxUpdateSettings asks it for the mode. Bit
    // 0x80 then brings the desktop mode reading, the device reset and the reapplied device state.
    g_dxUpcalls.deviceSetMode(context->id, mode, 0);
    if (IDxUpdateSettings(context, 0x80))
        return true;
    // The second attempt clears the refresh rate of the new mode. If it works the rate stays 0; if
    // it fails too, a rate that was there before is put back ahead of the return to the old mode.
    if (retryRefresh) {
        uint32_t refresh = 0;
        bool had = IDxGetMetric(context, GR_METRIC_REFRESH_RATE, &refresh);
        IDxSetModeMetric(context, mode, GR_METRIC_REFRESH_RATE, 0, false);
        if (IDxUpdateSettings(context, 0x80))
            return true;
        if (had)
            IDxSetModeMetric(context, mode, GR_METRIC_REFRESH_RATE, refresh, false);
    }
    g_dxUpcalls.deviceSetMode(context->id, previous, 0);
    IDxUpdateSettings(context, 0x80);
    return false;
}

// The table's action; true when the message is handled here.
bool OnMessage(DxDeviceContext* context, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
    case WM_CREATE:
        // The window has no stored pointer yet; the context arrives as the last argument of
        // CreateWindowEx. Messages sent before WM_CREATE find a null context, so the other cases
        // have to test for it.
        context = (DxDeviceContext*)((CREATESTRUCTW*)lParam)->lpCreateParams;
        SetWindowLongPtrW(window, GWLP_USERDATA, (LONG_PTR)context);
        if (context) {
            context->devWindow = window;
            IDxReadDesktopMode(context);
        }
        return false;
    case WM_DESTROY:
        if (!context)
            return false;
        // A visible window is counted out here, and the last one to go ends the message loop.
        // Windows already hidden were counted out by CountWindow when they were hidden.
        if (context->devMode != GR_MODE_HIDDEN) {
            CountWindow(context, GR_MODE_HIDDEN);
            if (!s_windowCount) {
                SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
                PostQuitMessage(0);
            }
        }
        ImeShutdown(window);
        IDxRestoreStickyKeys();
        // With the handle cleared, later settings updates and window commands return early, and
        // IDxDestroyWindowCmd can assert that this message ran.
        context->devWindow = nullptr;
        context->monitor = nullptr;
        ReleaseClip();
        return false;
    case WM_MOVE:
        if (!context || s_updating || IsIconic(window))
            return false;
        // The halves of lParam are signed: on a monitor left of the primary, x = -10 arrives as
        // 0xFFF6. Going through int16_t keeps it -10, and readers cast the stored unsigned value
        // back to a signed one.
        IDxSetModeMetric(context, context->devMode, GR_METRIC_WINDOW_X, (uint32_t)(int32_t)(int16_t)LOWORD(lParam), true);
        IDxSetModeMetric(context, context->devMode, GR_METRIC_WINDOW_Y, (uint32_t)(int32_t)(int16_t)HIWORD(lParam), true);
        if (context->devMode == GR_MODE_WINDOWED) {
            HMONITOR monitor = WindowMonitor(window);
            if (monitor != context->monitor)
                IDxSetModeMetric(context, context->devMode, GR_METRIC_CX, Metric(context, GR_METRIC_CX, 0), true);
        }
        return false;
    case WM_SIZE:
        // A minimized window has no useful client size, and SIZE_MAXIMIZED is also what
        // MoveGameWindow sends itself. Neither may overwrite the size metrics.
        if (!context || wParam == SIZE_MINIMIZED || wParam == SIZE_MAXIMIZED || s_updating)
            return false;
        IDxSetModeMetric(context, context->devMode, GR_METRIC_CX, (uint32_t)(int32_t)(int16_t)LOWORD(lParam), true);
        IDxSetModeMetric(context, context->devMode, GR_METRIC_CY, (uint32_t)(int32_t)(int16_t)HIWORD(lParam), true);
        return false;
    // Marked as handled because the default procedure would destroy the window.
    case WM_CLOSE:
        *result = 0;
        return true;
    // A result of 1 claims the background is erased, so Windows paints nothing over the rendered
    // image.
    case WM_ERASEBKGND:
        *result = 1;
        return true;
    case WM_ACTIVATEAPP:
        if (wParam) {
            StickyKeysOff();
            // The cursor is confined only in fullscreen. Deactivation frees it, so it has to be
            // clipped anew on each return to the program.
            if (context && context->devMode == GR_MODE_FULLSCREEN)
                ClipToClient(context);
            else
                ReleaseClip();
        } else {
            IDxRestoreStickyKeys();
            ReleaseClip();
        }
        return false;
    case WM_SETCURSOR:
        // Handling the message keeps the default procedure from putting the class cursor back.
        if (context && (context->adapter.compatFlags & COMPAT_KEEP_CURSOR)) {
            *result = 0;
            return true;
        }
        return false;
    case WM_DISPLAYCHANGE:
        if (!context)
            return false;
        // A windowed device depends on the desktop format, so 0x2005 asks for a device reset.
        // During an update the bits are parked in pendingMask, since IDxUpdateSettings must not be
        // entered twice; its next call merges them.
        if (context->devMode == GR_MODE_WINDOWED) {
            if (s_updating)
                context->pendingMask |= 0x2005;
            else
                IDxUpdateSettings(context, 0x2005);
        } else if (context->devMode == GR_MODE_FULLSCREEN) {
            IDxReadDesktopMode(context);
        }
        return false;
    case WM_NCHITTEST:
        // Reporting every point as client area leaves no border or caption to grab in fullscreen.
        if (context && context->devMode == GR_MODE_FULLSCREEN) {
            *result = HTCLIENT;
            return true;
        }
        return false;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself. A double click on the caption
        // sends 0xF032, which masks to SC_MAXIMIZE, 0xF030.
        switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
            if (context) {
                // IDxUpdateSettings skips the device work for a minimized window, so the window is
                // restored before the mode changes.
                if (IsIconic(window))
                    ShowWindow(window, SW_RESTORE);
                SwitchMode(context, GR_MODE_FULLSCREEN, false);
            }
            *result = 0;
            return true;
        case SC_KEYMENU:
            // Alt+Enter toggles between windowed and fullscreen, and only the way into fullscreen
            // may retry without a refresh rate. Other menu keys are swallowed too, so Alt never
            // opens the system menu.
            if (context && lParam == VK_RETURN &&
                (context->devMode == GR_MODE_WINDOWED || context->devMode == GR_MODE_FULLSCREEN)) {
                bool windowed = context->devMode == GR_MODE_WINDOWED;
                SwitchMode(context, windowed ? GR_MODE_FULLSCREEN : GR_MODE_WINDOWED, windowed);
            }
            *result = 0;
            return true;
        default:
            return false;
        }
    case WM_MOUSEMOVE:
        if (context && context->cursorIcon)
            SetCursor(context->cursorIcon);
        return false;
    case WM_KEYDOWN:
        // The performance display steps through its graphs; the key still
        // reaches the game.
        if (wParam == VK_TAB && context && context->perfDisplay && context->perfHud)
            IDxPerfHudSelect(context->perfHud, GetKeyState(VK_SHIFT) < 0);
        return false;
    case WM_SYSCHAR:
        if (context && context->perfDisplay && context->perfHud) {
            IDxPerfHudOnSysChar(context->perfHud, (uint32_t)wParam);
            *result = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Each message goes to OnMessage first, then to the input method, and to the default procedure if
// neither took it. Leave through the single exit at the end, so that the caller's floating-point
// precision is put back.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    unsigned precision = OsFpuSetPrecision(0);
    auto* context = (DxDeviceContext*)GetWindowLongPtrW(window, GWLP_USERDATA);
    LRESULT result = 0;
    bool handled = OnMessage(context, window, message, wParam, lParam, &result);
    // The pointer read above was still null for WM_CREATE; OnMessage has stored it by now.
    if (message == WM_CREATE)
        context = (DxDeviceContext*)GetWindowLongPtrW(window, GWLP_USERDATA);
    bool consumed = false;
    // WM_DESTROY is kept from the input method because OnMessage has already run ImeShutdown for
    // this window. Handled messages are still passed on here.
    if (context && context->devMode != GR_MODE_HIDDEN && message != WM_DESTROY)
        consumed = OsInputImeMessage(window, message, wParam, lParam) != 0;
    // The default procedure must match the character set the class was registered with, which
    // IDxCreateWindow chose by the same test.
    if (!handled && !consumed)
        result = Windows9x() ? DefWindowProcA(window, message, wParam, lParam)
                             : DefWindowProcW(window, message, wParam, lParam);
    OsFpuSetPrecision(precision);
    return result;
}

HCURSOR InvisibleCursor() {
    if (s_invisibleCursor)
        return s_invisibleCursor;
    int cx = GetSystemMetrics(SM_CXCURSOR), cy = GetSystemMetrics(SM_CYCURSOR);
    // The static masks below hold at most 256 x 256 bits, so an odd answer from the system falls
    // back to 32 x 32.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256)
        cx = cy = 32;
    // Rows are rounded up to whole 32-bit units. A width of 256 gives 32 bytes, and 256 such rows
    // fill the buffers exactly.
    int pitch = ((cx + 31) / 32) * 4;
    static uint8_t s_and[256 * 32], s_xor[256 * 32];
    // An AND mask of ones with an XOR mask of zeros leaves every screen pixel as it is, which
    // makes the cursor invisible.
    memset(s_and, 0xFF, (size_t)pitch * cy);
    memset(s_xor, 0, (size_t)pitch * cy);
    // Kept for the process: it stays the class cursor of every game window.
    s_invisibleCursor = CreateCursor(GetModuleHandleW(nullptr), 0, 0, cx, cy, s_and, s_xor);
    return s_invisibleCursor;
}

}  // namespace

void IDxRestoreStickyKeys() {
    if (!s_stickySaved)
        return;
    // Cleared before the settings are written, so the repeated calls from deactivation, window
    // destruction, exit and the crash hook do nothing until a new set is saved.
    s_stickySaved = false;
    SystemParametersInfoW(SPI_SETSTICKYKEYS, sizeof(s_savedSticky), &s_savedSticky, 0);
}

uint32_t IDxDeviceWindowCount() { return s_windowCount; }

// Works out the client rectangle from its input alone, without touching a window. Outside windowed
// mode the result is the given size at 0, 0.
RECT IDxPlaceRect(const DxPlacement& in) {
    LONG x = 0, y = 0, cx = (LONG)in.cx, cy = (LONG)in.cy;
    if (in.mode == GR_MODE_WINDOWED) {
        x = in.x;
        y = in.y;
        // Style 1 fills the work area and style 2 the whole monitor; the requested position and
        // size are ignored for both.
        if (in.frameStyle == 1) {
            x = in.work.left;
            y = in.work.top;
            cx = Width(in.work);
            cy = Height(in.work);
        } else if (in.frameStyle == 2) {
            x = in.monitor.left;
            y = in.monitor.top;
            cx = Width(in.monitor);
            cy = Height(in.monitor);
        } else {
            // Room for the frame above the client area; a child window has none. With a work area
            // 1050 high and a top border of 23, the client height is limited to 1027.
            LONG top = in.hasParent ? 0 : in.topBorder;
            LONG maxWidth = Width(in.work) > Width(in.desktopWork) ? Width(in.work) : Width(in.desktopWork);
            if (cx > maxWidth)
                cx = maxWidth;
            if (cy > Height(in.work) - top)
                cy = Height(in.work) - top;
            if (cx < 0)
                cx = 0;
            if (cy < 0)
                cy = 0;
            if (in.frameStyleChanged) {
                x = in.work.left;
                y = in.work.top + top;
            } else {
                if (in.monitorKnown) {
                    // Keeps a strip as wide as the top border on screen. For a work area from 0 to
                    // 1920, a border of 23 and a width of 800, x may run from -777 to 1897; a
                    // request for -900 becomes -777, leaving 23 pixels in view.
                    LONG low = in.work.left + top - cx, high = in.work.right - top;
                    x = x < low ? low : x > high ? high : x;
                }
                // The client top stays between the first line below the caption and the bottom of
                // the work area, so the caption can still be reached with the mouse.
                LONG low = in.work.top + top, high = in.work.bottom;
                y = y < low ? low : y > high ? high : y;
            }
        }
    }
    return RECT{x, y, x + cx, y + cy};
}

// Creates the window with a frame but not visible; IDxUpdateSettings shows it later. It returns
// false with no window attached if creation fails. The class is registered once and shared by
// later windows.
bool IDxCreateWindow(DxDeviceContext* context) {
    HCURSOR cursor = InvisibleCursor();
    // A window of another program's class is never touched.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    if (!icon)
        icon = LoadIconW(nullptr, IDI_WINLOGO);
    // These values stand if the work area cannot be read.
    RECT work = {0, 0, 640, 480};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ImeInitialize();
    s_versionWord = GetVersion();
    const char* title = g_dxUpcalls.deviceGetTitle ? g_dxUpcalls.deviceGetTitle(context->id) : nullptr;
    if (!title)
        title = "Untitled";
    HWND window;
    if (Windows9x()) {
        if (!s_classRegistered) {
            WNDCLASSA wc = {CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, WindowProc, 0, 0, instance, icon, cursor,
                            nullptr, nullptr, "Zyphora_Dx_Window_Class"};
            s_classRegistered = RegisterClassA(&wc) != 0;
        }
        window = CreateWindowExA(0, "Zyphora_Dx_Window_Class", title, WS_OVERLAPPEDWINDOW, work.left, work.top,
                                 Width(work), Height(work), nullptr, nullptr, instance, context);
    } else {
        if (!s_classRegistered) {
            WNDCLASSW wc = {CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, WindowProc, 0, 0, instance, icon, cursor,
                            nullptr, nullptr, DX_WINDOW_CLASS};
            s_classRegistered = RegisterClassW(&wc) != 0;
        }
        wchar_t wide[257];
        MultiByteToWideChar(CP_ACP, 0, title, -1, wide, 256);
        // A title too long for the buffer is cut off without a terminator, so the last cell is
        // always set.
        wide[256] = 0;
        window = CreateWindowExW(0, DX_WINDOW_CLASS, wide, WS_OVERLAPPEDWINDOW, work.left, work.top, Width(work),
                                 Height(work), nullptr, nullptr, instance, context);
    }
    if (!window)
        return false;
    context->devWindow = window;
    ImeAttachWindow(window);
    // The frame's thickness is the gap between the outer and the client rectangle, both in screen
    // coordinates. It is measured here while the window has its overlapped frame; PlaceWindow and
    // MoveGameWindow rely on it later.
    RECT outer, client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, (POINT*)&client, 2);
    context->border = RECT{client.left - outer.left, client.top - outer.top, outer.right - client.right,
                           outer.bottom - client.bottom};
    ++s_windowCount;  // the context turns windowed right after
    return true;
}

void IDxReadDesktopMode(DxDeviceContext* context) {
    IDirect3D9* d3d = DxGetDirect3D();
    HRESULT result = d3d ? d3d->GetAdapterDisplayMode(context->adapter.ordinal, &context->desktopMode) : E_FAIL;
    if (result == D3DERR_DEVICELOST)
        context->desktopMode = D3DDISPLAYMODE{1024, 768, 0, D3DFMT_X8R8G8B8};
    else if (FAILED(result))
        IDxReportFailure(result, __FILE__, __LINE__);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &context->desktopWork, 0);
    IDxSetModeMetric(context, context->devMode, GR_METRIC_DISPLAY_REFRESH, context->desktopMode.RefreshRate, false);
}

// Applies the settings whose bits are in mask, together with those parked by WM_DISPLAYCHANGE.
// False means the device could not be created or reset; without a window there is nothing to apply
// and the result is true.
bool IDxUpdateSettings(DxDeviceContext* context, uint32_t mask) {
    if (!context->devWindow)
        return true;
    // Shaders were built for the old settings; the next draws build them again.
    IDxShaderReleaseAll(context);
    // Taken and cleared at once, so parked bits are applied a single time. A parked 0x2005 with a
    // call for 0x10 gives 0x2015, which updates the frame interval and resets the device.
    mask |= context->pendingMask;
    context->pendingMask = 0;
    IDxEndScene(context);
    ASSERT_TEXT(!s_updating, "!s_updating");
    s_updating = 1;

    uint32_t mode = context->devMode;
    if (g_dxUpcalls.deviceGetMode)
        g_dxUpcalls.deviceGetMode(context->id, &mode);
    // An adapter that cannot render in a window is forced to fullscreen, and the core is told the
    // mode really used.
    if (mode == GR_MODE_WINDOWED && (context->adapter.compatFlags & COMPAT_NO_WINDOWED))
        mode = GR_MODE_FULLSCREEN;
    if (g_dxUpcalls.deviceSetMode)
        g_dxUpcalls.deviceSetMode(context->id, mode, 0);
    // Must come before SetStyle, PlaceWindow and MoveGameWindow, which all read devMode.
    CountWindow(context, mode);

    if (mode == GR_MODE_WINDOWED || (mask & (0x80 | 0x800)))
        IDxReadDesktopMode(context);
    if ((mask & 0x10000) && g_dxUpcalls.deviceGetTitle) {
        const char* title = g_dxUpcalls.deviceGetTitle(context->id);
        wchar_t wide[257];
        MultiByteToWideChar(CP_ACP, 0, title ? title : "Untitled", -1, wide, 256);
        wide[256] = 0;
        SetWindowTextW(context->devWindow, wide);
    }
    if (mask & 0x10) {
        // Milliseconds per frame in whole numbers: a rate of 60 gives 16. Zero means no rate is
        // set, and it also comes out for rates above 1000.
        uint32_t rate = Metric(context, GR_METRIC_FRAME_RATE, 0);
        context->frameInterval = rate ? 1000 / rate : 0;
    }

    // Any of these bits needs the device created or reset. Style and placement come first, so the
    // window's frame and the size metrics are settled before the device call.
    if ((mask & 0x2B8D) && !IsIconic(context->devWindow)) {
        ASSERT_TEXT(context->devWindow, "context->devWindow");
        ASSERT_TEXT(IsWindow(context->devWindow), "IsWindow(context->devWindow)");
        SetStyle(context);
        PlaceWindow(context, mask);
        bool ok = IDxCreateOrResetDevice(context);
        // Zeroed first, so a failed query leaves no size from the previous device.
        context->backBufferCx = context->backBufferCy = 0;
        if (context->device) {
            IDirect3DSurface9* back = nullptr;
            D3DSURFACE_DESC desc;
            if (SUCCEEDED(context->device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back) {
                if (SUCCEEDED(back->GetDesc(&desc))) {
                    context->backBufferCx = desc.Width;
                    context->backBufferCy = desc.Height;
                }
                // GetBackBuffer adds a reference, and a back buffer still referenced would make a
                // later device reset fail.
                back->Release();
            }
            // The size actually granted replaces the requested one, and MoveGameWindow then fits
            // the client area to it.
            IDxSetModeMetric(context, mode, GR_METRIC_CX, context->backBufferCx, false);
            IDxSetModeMetric(context, mode, GR_METRIC_CY, context->backBufferCy, false);
        }
        if (!ok) {
            ASSERT_TEXT(context->devLost, "context->devLost");
            // The flag has to be cleared on this way out as well, or window messages would go on
            // being ignored and the next update would assert.
            s_updating = 0;
            return false;
        }
        MoveGameWindow(context);
        ShowWindow(context->devWindow, mode == GR_MODE_HIDDEN ? SW_HIDE : SW_SHOW);
    } else if (mask & 0x400) {
        // Bit 0x400 alone moves the window without touching the device.
        PlaceWindow(context, mask);
        MoveGameWindow(context);
    }

    // A device reset drops this state. Bits 0x2000 and 0x80 appear in all four masks and also in
    // the reset mask above, so a reset asked for by either is followed by clip planes, cursor,
    // gamma and viewport.
    if (!context->devLost && context->device) {
        if (mask & 0x2082)
            IDxSetClipPlanes(context, nullptr);
        if (mask & 0x2080)
            IDxRebuildCursor(context);
        if (mask & 0x20A0)
            IDxSetGammaRamp(context);
        if (mask & 0x42080)
            IDxApplyViewport(context);
    }
    if (mask & 0x24000)
        context->trilinear = Metric(context, GR_METRIC_SHADER_FEATURE, 0) && (context->adapter.caps & DX_CAP_TRILINEAR);
    if (mask & 0x1000)
        context->shaderDetail = Metric(context, GR_METRIC_SHADER_DETAIL, 3);
    if (mask & 0x8000) {
        context->textureDetail = Metric(context, GR_METRIC_TEXTURE_LOD, 0);
        IDxTextureSetDetail(context, context->textureDetail);
    }
    s_updating = 0;
    return true;
}

// gamma is 16.16 fixed point, with 0 read as 1.0. For 0x20000, which is 2.0, index 64 gives 65535
// * (64 / 255) ^ 0.5, about 32831.7, and the entry is 32831.
uint16_t IDxGammaEntry(uint32_t gamma, uint32_t index) {
    double g = gamma ? gamma / 65536.0 : 1.0;
    double value = floor(65535.0 * pow(index / 255.0, 1.0 / g));
    return (uint16_t)(value < 0 ? 0 : value > 65535 ? 65535 : value);
}

void IDxSetGammaRamp(DxDeviceContext* context) {
    uint32_t gamma;
    if (!context->device || !(context->adapter.caps & DX_CAP_FULLSCREEN_GAMMA) ||
        !IDxGetMetric(context, GR_METRIC_GAMMA, &gamma))
        return;
    D3DGAMMARAMP ramp, current;
    for (uint32_t i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = IDxGammaEntry(gamma, i);
    memset(&current, 0, sizeof(current));
    context->device->GetGammaRamp(0, &current);
    // An equal ramp would be ignored by some drivers: the last entry moves by one.
    if (!memcmp(&ramp, &current, sizeof(ramp))) {
        // A last entry of 65535 becomes 65534. Setting the same gamma again then finds a
        // difference and writes the plain ramp.
        ramp.red[255] ^= 1;
        ramp.green[255] ^= 1;
        ramp.blue[255] ^= 1;
    }
    context->device->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
}

void IDxDestroyCursor(DxDeviceContext* context) {
    if (!context->cursorIcon)
        return;
    // The cursor is taken from the class and from the screen before it is destroyed, since a
    // cursor in use must not be destroyed. The window may already be gone by then.
    if (context->devWindow)
        SetClassLongPtrW(context->devWindow, GCLP_HCURSOR, 0);
    SetCursor(nullptr);
    DestroyIcon(context->cursorIcon);
    context->cursorIcon = nullptr;
}

// Alpha below 128 makes a pixel transparent: its mask bit is set and its colour cleared, because
// colour under a set bit is combined with the screen by XOR. Pixel x = 10, y = 1 is index 42, so
// its bit is 0x20 in byte 5.
void IDxCursorImages(const uint8_t* alpha, void* color, uint32_t colorBytes, uint8_t* andMask) {
    memset(andMask, 0, DX_CURSOR_SIZE * DX_CURSOR_SIZE / 8);
    for (uint32_t y = 0; y < DX_CURSOR_SIZE; ++y)
        for (uint32_t x = 0; x < DX_CURSOR_SIZE; ++x) {
            uint32_t i = y * DX_CURSOR_SIZE + x;
            if (alpha[i] >= 128)
                continue;
            andMask[i / 8] |= (uint8_t)(0x80 >> (x & 7));
            memset((uint8_t*)color + (size_t)i * colorBytes, 0, colorBytes);
        }
}

namespace {

// Cursor art larger than the cursor is shrunk to it, point sampled, so the
// core's blit never writes past the 32 x 32 images; the hotspot follows.
bool CursorImagesScaled(DxDeviceContext* context, DxTextureBltProc blt, Coord2u dims, bool wide, uint8_t* alpha,
                        uint32_t* color, uint32_t* hotspotX, uint32_t* hotspotY) {
    // Bounds the temporary images: 4096 x 4096 at 4 bytes is 64 MB, and the products below still
    // fit 32 bits.
    constexpr uint32_t MAX_ART = 4096;
    if (dims.x > MAX_ART || dims.y > MAX_ART) {
        LOG_AT(LOG_WARNING, "Cursor texture of %u x %u is refused", dims.x, dims.y);
        return false;
    }
    uint32_t bytes = wide ? 4 : 2;
    TArray<uint8_t> bigAlpha, bigColor;
    bigAlpha.SetCount(dims.x * dims.y);
    bigColor.SetCount(dims.x * dims.y * bytes);
    memset(bigAlpha.Ptr(), 0, bigAlpha.Count());
    memset(bigColor.Ptr(), 0, bigColor.Count());
    blt(context->cursorTexture, bigAlpha.Ptr(), GR_FORMAT_A8, dims.x, 0);
    blt(context->cursorTexture, bigColor.Ptr(), wide ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB565, dims.x * bytes, 0);
    // An axis shorter than the cursor is not stretched. Art of 64 x 16 gives cx = 64 and cy = 32:
    // column 5 samples column 10, while rows from 16 down are skipped and stay transparent as the
    // caller cleared them. A hotspot at x = 40 moves to 20.
    uint32_t cx = dims.x > DX_CURSOR_SIZE ? dims.x : DX_CURSOR_SIZE;
    uint32_t cy = dims.y > DX_CURSOR_SIZE ? dims.y : DX_CURSOR_SIZE;
    for (uint32_t y = 0; y < DX_CURSOR_SIZE; ++y)
        for (uint32_t x = 0; x < DX_CURSOR_SIZE; ++x) {
            uint32_t sx = x * cx / DX_CURSOR_SIZE, sy = y * cy / DX_CURSOR_SIZE;
            if (sx >= dims.x || sy >= dims.y)
                continue;
            uint32_t at = sy * dims.x + sx;
            alpha[y * DX_CURSOR_SIZE + x] = bigAlpha[at];
            // Pixels are packed at 2 or 4 bytes each, even though the array is declared as 32-bit
            // words; the caller's bitmap expects the same layout.
            memcpy((uint8_t*)color + (y * DX_CURSOR_SIZE + x) * bytes, bigColor.Ptr() + at * bytes, bytes);
        }
    *hotspotX = (uint32_t)((uint64_t)*hotspotX * DX_CURSOR_SIZE / cx);
    *hotspotY = (uint32_t)((uint64_t)*hotspotY * DX_CURSOR_SIZE / cy);
    return true;
}

}  // namespace

// Builds the cursor from cursorTexture, which IDxSetCursorCmd stored. The old one goes first, so
// every early return leaves the context with no cursor icon.
void IDxRebuildCursor(DxDeviceContext* context) {
    IDxDestroyCursor(context);
    auto blt = (DxTextureBltProc)g_dxUpcalls.textureBlt;
    if (context->cursorTexture == DDI_INVALID_ID || !blt)
        return;
    // The texture's level 0 as 32 x 32 alpha and colour images.
    static uint8_t s_alpha[DX_CURSOR_SIZE * DX_CURSOR_SIZE];
    static uint32_t s_color[DX_CURSOR_SIZE * DX_CURSOR_SIZE];
    static uint8_t s_and[DX_CURSOR_SIZE * DX_CURSOR_SIZE / 8];
    // The colour image is 32 bits per pixel on these display formats and 16 bits on others.
    bool wide = context->displayMode.Format == D3DFMT_R8G8B8 || context->displayMode.Format == D3DFMT_A8R8G8B8 ||
                context->displayMode.Format == D3DFMT_X8R8G8B8;
    // The buffers are static and still hold the previous cursor; pixels the copy skips must read
    // as transparent.
    memset(s_alpha, 0, sizeof(s_alpha));
    memset(s_color, 0, sizeof(s_color));
    Coord2u dims = {DX_CURSOR_SIZE, DX_CURSOR_SIZE};
    uint32_t levels = 0, flags = 0;
    typedef void (*GetInfoProc)(DdiId id, Coord2u* dims, uint32_t* levels, uint32_t* flags);
    if (g_dxUpcalls.textureGetInfo)
        ((GetInfoProc)g_dxUpcalls.textureGetInfo)(context->cursorTexture, &dims, &levels, &flags);
    uint32_t hotspotX = context->hotspotX, hotspotY = context->hotspotY;
    if (dims.x > DX_CURSOR_SIZE || dims.y > DX_CURSOR_SIZE) {
        if (!CursorImagesScaled(context, blt, dims, wide, s_alpha, s_color, &hotspotX, &hotspotY))
            return;
    } else {
        blt(context->cursorTexture, s_alpha, GR_FORMAT_A8, DX_CURSOR_SIZE, 0);
        blt(context->cursorTexture, (uint8_t*)s_color, wide ? GR_FORMAT_ARGB8888 : GR_FORMAT_RGB565,
            DX_CURSOR_SIZE * (wide ? 4 : 2), 0);
    }
    IDxCursorImages(s_alpha, s_color, wide ? 4 : 2, s_and);
    HBITMAP mask = CreateBitmap(DX_CURSOR_SIZE, DX_CURSOR_SIZE, 1, 1, s_and);
    HBITMAP color = CreateBitmap(DX_CURSOR_SIZE, DX_CURSOR_SIZE, 1, wide ? 32 : 16, s_color);
    if (mask && color) {
        // FALSE makes this a cursor rather than an icon, so the hotspot is used.
        ICONINFO info = {FALSE, hotspotX, hotspotY, mask, color};
        context->cursorIcon = (HCURSOR)CreateIconIndirect(&info);
    }
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
    if (mask)
        DeleteObject(mask);
    if (color)
        DeleteObject(color);
    if (!context->cursorIcon)
        return;
    SetCursor(context->cursorIcon);
    // The default handling of WM_SETCURSOR shows the class cursor, so the class has to carry the
    // new one as well.
    SetClassLongPtrW(context->devWindow, GCLP_HCURSOR, (LONG_PTR)context->cursorIcon);
}

uint32_t IDxDestroyWindowCmd(DxDeviceContext* context) {
    if (!context || !context->devWindow)
        return DDI_OK;
    // DestroyWindow sends WM_DESTROY before it returns, and that handler clears devWindow, as the
    // next line asserts.
    DestroyWindow(context->devWindow);
    ASSERT_TEXT(!context->devWindow, "!context->devWindow");
    return DDI_OK;
}

uint32_t IDxSetCursorCmd(DxDeviceContext* context, const DdiCmdSetCursor* cmd) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    if (!(context->adapter.caps & DX_CAP_HAL))
        return DDI_ERR_FAILED;
    // Texture and hotspot are kept in the context, because IDxUpdateSettings rebuilds the cursor
    // from them after a reset.
    context->cursorTexture = cmd->texture;
    context->hotspotX = cmd->hotspotX;
    context->hotspotY = cmd->hotspotY;
    IDxRebuildCursor(context);
    return DDI_OK;
}

uint32_t IDxGetWindowCmd(DxDeviceContext* context, const DdiCmdGetWindow* cmd) {
    if (!DxGetDirect3D()) {
        ASSERT_TEXT(false, "d3d");
        return DDI_ERR_NO_DIRECT3D;
    }
    // The field holds the address of the caller's HWND. Without a context the caller receives a
    // null handle and still DDI_OK.
    if (cmd->window)
        *(HWND*)cmd->window = context ? context->devWindow : nullptr;
    return DDI_OK;
}

// Without a window the command has nothing to act on and counts as done. An unknown operation
// asserts but also returns DDI_OK.
uint32_t IDxImeCmd(DxDeviceContext* context, const DdiCmdIme* cmd) {
    if (!context || !context->devWindow)
        return DDI_OK;
    switch (cmd->operation) {
    case 0: ImeDisable(context->devWindow); break;
    case 1: ImeEnable(context->devWindow); break;
    case 2: ImeCloseCandidates(cmd->arg1); break;
    case 3: ImeSelectCandidate(cmd->arg1, cmd->arg2); break;
    case 4: ImeSetCandidatePage(cmd->arg1, cmd->arg2); break;
    case 5: ImeCancelComposition(); break;
    case 6: ImeCompleteComposition(); break;
    default: ASSERT_TEXT(false, "No valid case for switch variable 'command'"); break;
    }
    return DDI_OK;
}

uint32_t IDxApplySettingsCmd(DxDeviceContext* context, uint32_t mask) {
    if (!context)
        return DDI_ERR_NO_DEVICE;
    if (!DxGetDirect3D()) {
        ASSERT_TEXT(false, "d3d");
        return DDI_ERR_NO_DIRECT3D;
    }
    // A context whose window is gone also yields DDI_OK, because the update then has nothing to
    // apply.
    return IDxUpdateSettings(context, mask) ? DDI_OK : DDI_ERR_APPLY;
}
