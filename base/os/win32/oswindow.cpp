/*
 * Runs plain Win32 windows whose content is drawn by the CPU into a bitmap and then copied to the
 * screen. Each window object owns a slot in the s_windows table; the Win32 window stores that
 * slot's number, which is how OsWindowProc gets from a message to the object. The pump dispatches
 * messages to OsWindowProc, which handles painting and activation itself and hands the rest on as
 * input records to OnInput. Paint sets up a memory DC around OnPaint, and the text methods work
 * only while that DC exists. The table has no lock and can move when it grows, so code looks its
 * entry up again after calling out.
 */
#include "base/os/win32/oswindow.h"
#include "base/rtl/err.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/ossysdesc.h"
#include "base/rtl/array.h"

#include <stdlib.h>
#include <string.h>

static const char s_className[] = "Zyphora_Dialog_Class";

namespace {

// The number OsWindowAddFont hands out is the position in the entry's list of these, so records
// are not removed one by one.
struct FontRecord {
    HFONT font;
    unsigned height;  // absolute height asked for
};

// The slot lives as long as the OsWindow object, which can be longer than the Win32 window: after
// a close, owner is still set while window is null.
struct WindowEntry {
    HBITMAP bitmap = nullptr;  // back buffer, made at the first paint
    // Points into the memory of bitmap, so it becomes invalid when the bitmap is deleted and both
    // are cleared together.
    uint8_t* pixels = nullptr;
    TArray<FontRecord> fonts{32};
    HDC memDc = nullptr;  // only while a paint is in progress
    OsWindow* owner = nullptr;
    unsigned width = 0;
    unsigned height = 0;
    HWND window = nullptr;
};

// An index is either in use by an OsWindow or listed in freeIndexes. When all of them are free,
// both arrays are released.
struct WindowTable {
    TArray<WindowEntry> entries;
    TArray<unsigned> freeIndexes;
    HWND current = nullptr;
    bool priorityLowered = false;
};
WindowTable s_windows;

// The pointer holds only until the table grows or is freed, so keep the index and ask again after
// any call that can run window code.
WindowEntry* EntryOf(unsigned index) {
    return index < s_windows.entries.Count() ? &s_windows.entries[index] : nullptr;
}

// The window keeps index + 1 in its user data, so 0 means no entry.
WindowEntry* EntryOfWindow(HWND window, unsigned* index) {
    uintptr_t stored = (uintptr_t)GetWindowLongPtrA(window, GWLP_USERDATA);
    if (!stored)
        return nullptr;
    *index = (unsigned)(stored - 1);
    // The range check covers a stored index that outlived the table, which the last destructor
    // empties.
    return EntryOf(*index);
}

// Looks at Win32 windows, not objects: an OsWindow whose window was closed does not count, so the
// pump can end while the object still exists.
bool AnyWindowOpen() {
    for (const WindowEntry& entry : s_windows.entries)
        if (entry.window)
            return true;
    return false;
}

// Both the system's code page and the user's language must be East Asian,
// and the same one.
bool IsEastAsian() {
    // The two functions number languages differently, so the values are matched in pairs, such as
    // 5 with 8, and not compared with each other.
    int codePage = OsCodePageToLanguage(), language = OsGetUserLanguage();
    return (codePage == 5 && language == 8) || (codePage == 2 && language == 1) ||
           (codePage == 3 && language == 6) || (codePage == 4 && language == 7);
}

// Serves both WM_PAINT and OsWindowRedraw. A memDc that is already set means OnPaint is running
// for this window, so a redraw asked for from inside it returns here instead of recursing.
void Paint(unsigned index, HDC dc) {
    WindowEntry* entry = EntryOf(index);
    if (!entry || entry->memDc || !entry->owner)
        return;
    HDC memDc = CreateCompatibleDC(dc);
    if (!memDc)
        return;
    // The buffer is made once and kept for later paints, which works because an entry's width and
    // height do not change after construction.
    if (!entry->bitmap) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = (LONG)entry->width;
        info.bmiHeader.biHeight = -(LONG)entry->height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        entry->bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        entry->pixels = entry->bitmap ? (uint8_t*)bits : nullptr;
        if (!entry->pixels) {
            // No buffer to draw into: the window keeps what it shows.
            if (entry->bitmap)
                DeleteObject(entry->bitmap);
            entry->bitmap = nullptr;
            DeleteDC(memDc);
            return;
        }
    }
    entry->memDc = memDc;
    DWORD face = GetSysColor(COLOR_BTNFACE);
    // Blue first, to match the byte order of a 24-bit DIB.
    const uint8_t fill[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
    uint8_t* p = entry->pixels;
    // The old picture is wiped on each paint, so OnPaint has to draw the whole content and not
    // just what changed.
    for (size_t i = 0, n = (size_t)entry->width * entry->height; i < n; ++i, p += 3)
        memcpy(p, fill, 3);
    // Selected before OnPaint so that text drawn through memDc lands in the same pixels the owner
    // writes directly.
    HGDIOBJ previous = SelectObject(memDc, entry->bitmap);
    // Copied now because entry may dangle once OnPaint has run; a window created there can move
    // the table.
    const unsigned width = entry->width, height = entry->height;
    entry->owner->OnPaint(entry->pixels, width);
    BitBlt(dc, 0, 0, (int)width, (int)height, memDc, 0, 0, SRCCOPY);
    // The bitmap must leave the DC before it can be deleted later, and it outlives this DC.
    SelectObject(memDc, previous);
    DeleteDC(memDc);
    if ((entry = EntryOf(index)) != nullptr)  // the table may have moved during OnPaint
        entry->memDc = nullptr;
}

// Handles what the window itself needs in the switch, then offers the message to OsInputTranslate
// for the owner. Messages that arrive before WM_NCCREATE find no stored index, so they get default
// handling.
LRESULT CALLBACK OsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const CREATESTRUCTA* create = (const CREATESTRUCTA*)lParam;
        // lpCreateParams points to a local variable of the constructor, valid during
        // CreateWindowExA, so the number is copied here. From WM_CREATE on, the entry can be
        // found.
        unsigned index = *(const unsigned*)create->lpCreateParams;
        SetWindowLongPtrA(window, GWLP_USERDATA, (LONG_PTR)index + 1);
    }
    unsigned index = 0;
    WindowEntry* entry = EntryOfWindow(window, &index);
    bool useDefault = true;
    switch (message) {
    case WM_CREATE: s_windows.current = window; break;
    case WM_DESTROY:
        if (entry)
            entry->window = nullptr;
        // A newer window may have taken over as current; closing an older one must not clear it.
        if (s_windows.current == window)
            s_windows.current = nullptr;
        // Deactivation lowered the priority: the last window gives it back.
        if (s_windows.priorityLowered && !AnyWindowOpen()) {
            SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
            s_windows.priorityLowered = false;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint run even without an entry, because they validate the update
        // region; otherwise Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(window, &ps);
        if (dc && entry)
            Paint(index, dc);
        EndPaint(window, &ps);
        useDefault = false;
        break;
    }
    case WM_ACTIVATEAPP:
        // wParam is nonzero when the program becomes active. In the background the whole process
        // drops to idle priority, not just this thread.
        SetPriorityClass(GetCurrentProcess(), wParam ? NORMAL_PRIORITY_CLASS : IDLE_PRIORITY_CLASS);
        s_windows.priorityLowered = !wParam;
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off before
        // comparing.
        if ((wParam & 0xFFF0) == SC_KEYMENU)
            useDefault = false;  // Alt and F10 do not open the system menu
        break;
    // With the mouse captured, the button release reaches this window even when the pointer has
    // left it.
    case WM_LBUTTONDOWN: SetCapture(window); break;
    case WM_LBUTTONUP: ReleaseCapture(); break;
    case WM_CLOSE: useDefault = !entry; break;  // the translation destroys the window
    }
    if (entry) {
        // Runs for messages of any kind once there is an entry, including those the switch has
        // already handled.
        OsMsg msg = {window, message, wParam, lParam, nullptr};
        OsInput record;
        if (OsInputTranslate(&msg, &record)) {
            // Re-read: the translation may have destroyed or re-entered.
            entry = EntryOf(index);
            if (entry && entry->owner)
                entry->owner->OnInput(record);
        }
    }
    // WM_NCCREATE has to reach DefWindowProcA, since a result of 0 there would abort the creation
    // of the window.
    return useDefault ? DefWindowProcA(window, message, wParam, lParam) : 0;
}

}  // namespace

// Claims a slot, works out a centred position and creates the window. If creation fails, the
// stored handle is null and the object behaves like one whose window was closed.
OsWindow::OsWindow(const char* title, unsigned width, unsigned height, bool closable) {
    ASSERT(title);
    // The upper limit leaves room for rounding up to a multiple of 4 and for the casts to int.
    ASSERT(width && height && width <= 0x7FFF0000 && height <= 0x7FFF0000);
    if (s_windows.freeIndexes.Count()) {
        // The index freed last is reused first; the table grows only when none is free.
        m_index = s_windows.freeIndexes.Last();
        s_windows.freeIndexes.SetCount(s_windows.freeIndexes.Count() - 1);
    } else {
        m_index = s_windows.entries.Count();
        s_windows.entries.SetCount(m_index + 1);
    }
    // A reused slot still has the size of its former window, so the fields are set afresh. Its
    // font list was already emptied by the destructor.
    WindowEntry& entry = s_windows.entries[m_index];
    entry.bitmap = nullptr;
    entry.pixels = nullptr;
    entry.memDc = nullptr;
    // Messages sent during CreateWindowExA already find this owner, but run OsWindow's own empty
    // handlers, since the derived object is not built yet.
    entry.owner = this;
    // DIB rows are padded to 4 bytes, and a width divisible by 4 needs no padding at 3 bytes per
    // pixel. A width of 301 becomes 304, giving rows of 912 bytes; 301 would give 903 and a gap.
    entry.width = (width + 3) & ~3u;
    entry.height = (height + 3) & ~3u;
    entry.window = nullptr;

    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    RECT rect;
    rect.left = (screenW - (int)entry.width) / 2;
    rect.top = (screenH - (int)entry.height) / 2;
    rect.right = rect.left + (int)entry.width;
    rect.bottom = rect.top + (int)entry.height;
    DWORD style = WS_VISIBLE | WS_CAPTION | WS_MINIMIZEBOX | (closable ? WS_SYSMENU : 0);
    // Turns the client rectangle into the outer one by adding frame and caption, which can push
    // left and top below zero.
    AdjustWindowRect(&rect, style, FALSE);
    // Larger than the screen: keep the title bar on it.
    if (rect.left < 0) {
        // Subtracting the negative left moves the right edge by the same distance and keeps the
        // width: -40 and 1064 become 0 and 1104.
        rect.right -= rect.left;
        rect.left = 0;
    }
    if (rect.top < 0) {
        rect.bottom -= rect.top;
        rect.top = 0;
    }

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = OsWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
    if (!windowClass.hIcon)
        windowClass.hIcon = LoadIconA(nullptr, (LPCSTR)IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    windowClass.lpszClassName = s_className;
    RegisterClassA(&windowClass);  // fails harmlessly when the class exists

    unsigned index = m_index;
    HWND window = CreateWindowExA(0, s_className, title, style, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, instance, &index);
    // Until this line the entry's window is null, so AnyWindowOpen does not count the window while
    // it is being created.
    s_windows.entries[m_index].window = window;
}

// Must not run from inside this window's OnPaint, where the bitmap is still selected into memDc.
// Drawing objects go first, then the window, and the slot is given back last.
OsWindow::~OsWindow() {
    WindowEntry* data = &s_windows.entries[m_index];
    ASSERT(!data->memDc);
    data->owner = nullptr;  // no input reaches a half-destroyed object
    if (data->bitmap)
        DeleteObject(data->bitmap);
    data->bitmap = nullptr;
    data->pixels = nullptr;
    for (unsigned i = data->fonts.Count(); i-- > 0;)
        if (data->fonts[i].font)
            DeleteObject(data->fonts[i].font);
    data->fonts.Free();
    // Null when OsWindowClose or a WM_CLOSE came first.
    if (data->window)
        DestroyWindow(data->window);
    // DestroyWindow ran the window procedure, and handlers of other windows may have moved the
    // table.
    data = &s_windows.entries[m_index];
    data->window = nullptr;
    // Listed as free only after DestroyWindow, so a window created meanwhile cannot take a slot
    // that is still being torn down.
    s_windows.freeIndexes.Add(m_index);
    // With three entries and three free indexes no object is left, so the memory goes and the next
    // window starts again at index 0.
    if (s_windows.freeIndexes.Count() == s_windows.entries.Count()) {
        s_windows.entries.Free();
        s_windows.freeIndexes.Free();
    }
}

// DestroyWindow delivers WM_DESTROY before it returns. The slot, fonts and back buffer stay until
// the destructor.
bool OsWindow::OsWindowClose() {
    WindowEntry& entry = s_windows.entries[m_index];
    HWND window = entry.window;
    if (!window)
        return false;
    bool destroyed = DestroyWindow(window) != 0;
    s_windows.entries[m_index].window = nullptr;
    return destroyed;
}

// The window has one timer, number 1, so a second call replaces the period instead of adding a
// timer.
void OsWindow::OsWindowSetTimer(unsigned milliseconds) {
    if (HWND window = s_windows.entries[m_index].window)
        SetTimer(window, 1, milliseconds, nullptr);
}

// A WM_TIMER already in the queue can still arrive after this.
void OsWindow::OsWindowKillTimer() {
    if (HWND window = s_windows.entries[m_index].window)
        KillTimer(window, 1);
}

// Leaves the update region alone, so a pending WM_PAINT still comes and paints again.
void OsWindow::OsWindowRedraw() {
    HWND window = s_windows.entries[m_index].window;
    if (!window)
        return;
    if (HDC dc = GetDC(window)) {
        Paint(m_index, dc);
        ReleaseDC(window, dc);
    }
}

// Returns the position in the font list, so the first font is 0. A font that could not be created
// still gets a number, with a null handle that the destructor skips. A height of -13 is recorded
// as 13.
unsigned OsWindow::OsWindowAddFont(int height, bool bold, bool underline) {
    unsigned absHeight = (unsigned)abs(height);
    HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET,
                             OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | VARIABLE_PITCH,
                             absHeight <= 20 ? "MS Shell Dlg" : nullptr);
    return s_windows.entries[m_index].fonts.Add({font, absHeight});
}

unsigned OsWindow::OsWindowGetFontHeight(unsigned font) const {
    const TArray<FontRecord>& fonts = s_windows.entries[m_index].fonts;
    return font < fonts.Count() ? fonts[font].height : 0;
}

// No gap unless both language lookups give a nonzero result. Otherwise height 11 gives 1, heights
// 12 to 17 give 2, and 18 gives 3; an unknown font counts as height 0 and gives 1.
unsigned OsWindow::OsWindowGetLineGap(unsigned font) const {
    if (!OsCodePageToLanguage() || !OsGetUserLanguage())
        return 0;
    unsigned height = OsWindowGetFontHeight(font);
    return height < 12 ? 1 : height < 18 ? 2 : 3;
}

unsigned OsWindow::OsWindowGetTextWidth(unsigned font, const char* text) const {
    ASSERT(text);
    const WindowEntry& entry = s_windows.entries[m_index];
    if (!entry.memDc || font >= entry.fonts.Count())
        return 0;
    HGDIOBJ previous = SelectObject(entry.memDc, entry.fonts[font].font);
    SIZE size = {0, 0};
    // Measures the whole string as one line, line feeds included. The maximum width of 0 is
    // ignored because no fit pointer is passed.
    GetTextExtentExPointA(entry.memDc, text, (int)strlen(text), 0, nullptr, nullptr, &size);
    SelectObject(entry.memDc, previous);
    return (unsigned)size.cx;
}

// Draws one line and reports where the next begins, so a caller walks a text by passing *next back
// in until it points at the terminating zero. When nothing can be drawn, *next stays at text.
void OsWindow::OsWindowDrawText(unsigned font, const uint8_t colour[3], const RECT& rect, unsigned flags,
                                const char* text, const char** next) {
    ASSERT(text);
    ASSERT(colour);
    if (next)
        *next = text;
    const WindowEntry& entry = s_windows.entries[m_index];
    HDC dc = entry.memDc;
    if (!dc || font >= entry.fonts.Count())
        return;
    const FontRecord& record = entry.fonts[font];
    HGDIOBJ previous = SelectObject(dc, record.font);

    const char* lineEnd = strchr(text, '\n');
    int length = lineEnd ? (int)(lineEnd - text) : (int)strlen(text);
    int cut = length;
    if (flags & OS_TEXT_WRAP) {
        int fit = 0;
        SIZE size;
        // fit is the number of bytes that fit the width. A line that fits whole keeps its full
        // length.
        if (GetTextExtentExPointA(dc, text, length, rect.right - rect.left, &fit, nullptr, &size) && fit < length) {
            // The last character boundary within the fitting bytes.
            const char* boundary = text;
            // Steps by character because fit counts bytes and could split a double-byte character.
            for (const char* p = text; p < text + length;) {
                const char* after = CharNextA(p);
                if (after == p || after > text + fit)
                    break;
                boundary = p = after;
            }
            cut = (int)(boundary - text);
            // Moves the cut back to a word start. In "red green" with 5 bytes fitting, the cut
            // falls before "r", goes back to 4, and "red " is drawn with "green" left over. East
            // Asian text may break between any two characters.
            if (!IsEastAsian() && text[cut] != ' ') {
                int space = cut;
                while (space > 1 && text[space - 1] != ' ')
                    --space;
                // Reaching 1 means no usable space was found, so the long word is broken where the
                // width ends.
                if (space > 1)
                    cut = space;  // just after the space
            }
            if (!cut)  // not even one character fits: still make progress
                cut = (int)(CharNextA(text) - text);
        }
    }

    int x, y;
    UINT align;
    if (flags & OS_TEXT_RIGHT) {
        x = rect.right;
        align = TA_RIGHT;
    } else if (flags & OS_TEXT_CENTER) {
        x = (rect.left + rect.right) / 2;
        align = TA_CENTER;
    } else {
        x = rect.left;
        align = TA_LEFT;
    }
    if (flags & OS_TEXT_BOTTOM) {
        y = rect.bottom;
        align |= TA_BOTTOM;
    } else {
        const int room = rect.bottom - rect.top;
        // A font height of 12 in a room of 30 starts 9 pixels below the top. Text taller than the
        // room starts at the top, so its beginning stays visible.
        y = (flags & OS_TEXT_VCENTER) && (int)record.height < room ? rect.top + (room - (int)record.height) / 2
                                                                   : rect.top;
        align |= TA_TOP;
    }
    SetBkMode(dc, TRANSPARENT);
    // RGB takes red first while colour is stored blue first.
    SetTextColor(dc, RGB(colour[2], colour[1], colour[0]));
    SetTextAlign(dc, align);
    ExtTextOutA(dc, x, y, (flags & OS_TEXT_WRAP) ? 0 : ETO_CLIPPED, &rect, text, (UINT)cut, nullptr);
    SelectObject(dc, previous);

    if (next) {
        // Skips the spaces at the break and then at most one line feed, so "a\n\nb" yields "a", an
        // empty line and "b". Spaces after the line feed are kept as indentation.
        const char* p = text + cut;
        while (*p == ' ')
            ++p;
        if (*p == '\n')
            ++p;
        *next = p;
    }
}

// Null once the window is closed. The width and height below are the rounded values and stay
// available.
HWND OsWindow::OsWindowGetHandle() const { return s_windows.entries[m_index].window; }
unsigned OsWindow::OsWindowGetWidth() const { return s_windows.entries[m_index].width; }
unsigned OsWindow::OsWindowGetHeight() const { return s_windows.entries[m_index].height; }

bool OsWindowPumpMessages(bool wait) {
    if (!AnyWindowOpen())
        return false;
    MSG message;
    // Looked at and taken in one call: a message seen by a look can be gone
    // before a separate take (a paint done first by another thread's
    // redraw), and a take that waits would then block a caller that asked
    // not to wait until some later message came.
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // OnIdle may open or close windows: walk by index.
        for (unsigned i = 0; i < s_windows.entries.Count(); ++i) {
            // This reference may dangle after OnIdle, so the next round indexes the table again.
            // Free slots and closed windows are skipped.
            WindowEntry& entry = s_windows.entries[i];
            if (entry.owner && entry.window)
                entry.owner->OnIdle();
        }
        if (!wait || GetMessageA(&message, nullptr, 0, 0) == -1)
            return true;
    }
    // Turns key presses into character messages, which are queued and come with a later step.
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return true;
}

HWND OsWindowGetCurrent() { return s_windows.current; }

// A window larger than the screen is placed at the top left: width 1200 on 1024 gives -88, raised
// to 0, so the title bar stays reachable.
void OsWindowCenter(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int x = (screenW - width) / 2, y = (screenH - height) / 2;
    if (x < 0)
        x = 0;
    else if (x + width > screenW)
        x = screenW - width;
    if (y < 0)
        y = 0;
    else if (y + height > screenH)
        y = screenH - height;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool OsWindowMinimize(HWND window) {
    if (!IsWindow(window))
        return false;
    if (IsIconic(window))
        return true;
    // ShowWindow tells whether the window was visible before, so minimizing a hidden window gives
    // false.
    return ShowWindow(window, SW_MINIMIZE) != 0;
}

void OsWindowRestore(HWND window) {
    if (IsWindow(window))
        ShowWindow(window, SW_RESTORE);
}
