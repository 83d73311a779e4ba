// Plain windows: Win32 windows drawn in software into a 24-bit back buffer,
// for what the program shows before or without the graphics device (the
// download splash, the alert window, choice boxes).  All plain windows live
// on one thread, the one that calls OsWindowPumpMessages; no lock.
#pragma once

#include "base/os/win32/osinputrec.h"

#include <stdint.h>
#include <windows.h>

// Text flags of OsWindowDrawText.
enum : unsigned {
    OS_TEXT_CENTER = 0x01,   // horizontally
    OS_TEXT_RIGHT = 0x02,    // wins over OS_TEXT_CENTER
    OS_TEXT_VCENTER = 0x04,
    OS_TEXT_BOTTOM = 0x08,   // wins over OS_TEXT_VCENTER
    OS_TEXT_WRAP = 0x10,     // cut the line to the width; not clipped
};

class OsWindow {
public:
    // A visible window with a client area of width x height (each rounded up
    // to a multiple of 4), centred on the primary screen.  title is ANSI;
    // closable adds the close box.
    OsWindow(const char* title, unsigned width, unsigned height, bool closable);

    // Called by the pump when no message waits.
    virtual void OnIdle() {}
    // An input record made from one of this window's messages.
    virtual void OnInput(const OsInput& record) { (void)record; }
    // Draws the content: pixels is the back buffer, width x height pixels of
    // blue, green, red bytes, rows top to bottom without padding.
    virtual void OnPaint(uint8_t* pixels, unsigned width) { (void)pixels, (void)width; }

    virtual ~OsWindow();

    // Destroys the Win32 window now; the object stays.  False when it was gone.
    bool OsWindowClose();
    void OsWindowSetTimer(unsigned milliseconds);  // WM_TIMER ticks: OS_INPUT_TIMER records
    void OsWindowKillTimer();
    // Paints at once (no invalidation).
    void OsWindowRedraw();

    // A font for the drawing operations; returns its number.  height < 0 is
    // the character height in pixels.
    unsigned OsWindowAddFont(int height, bool bold, bool underline);
    unsigned OsWindowGetFontHeight(unsigned font) const;
    // Extra pixels between two lines of the font.
    unsigned OsWindowGetLineGap(unsigned font) const;

    // Only inside OnPaint (0 and nothing drawn outside it or for an unknown
    // font).  colour is blue, green, red.  DrawText draws one line of the
    // text (up to a line feed, or cut to the width with OS_TEXT_WRAP); *next
    // receives where the following line starts.
    unsigned OsWindowGetTextWidth(unsigned font, const char* text) const;
    void OsWindowDrawText(unsigned font, const uint8_t colour[3], const RECT& rect, unsigned flags,
                          const char* text, const char** next);

    HWND OsWindowGetHandle() const;
    unsigned OsWindowGetWidth() const;
    unsigned OsWindowGetHeight() const;

    OsWindow(const OsWindow&) = delete;
    OsWindow& operator=(const OsWindow&) = delete;

private:
    unsigned m_index;  // entry in the window table (which moves when it grows)
};

// One step of the message loop of every plain window: dispatches one message,
// or, with none waiting, calls each window's OnIdle and then (wait) blocks
// until a message arrives.  False at once when no plain window exists.
bool OsWindowPumpMessages(bool wait);
// The most recently created plain window while it exists, else null.
HWND OsWindowGetCurrent();

// Any top-level window.
void OsWindowCenter(HWND window);
bool OsWindowMinimize(HWND window);
void OsWindowRestore(HWND window);
