// Full repaint of a 640x480 plain window: background fill, a page of text
// and the copy to the screen (goal: under 5 ms).
#include "base/os/win32/oswindow.h"

#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

// Times how long a plain window takes to redraw itself in full. main creates a PageWindow, lets
// the waiting messages run out, then redraws it 300 times and prints percentiles. OnPaint is the
// work under test: it mixes direct writes to the pixel buffer with text in the two fonts that the
// constructor registers.
class PageWindow : public OsWindow {
public:
    PageWindow() : OsWindow("Vexholm repaint", 640, 480, true) {
        m_font = OsWindowAddFont(-14, false, false);
        m_bold = OsWindowAddFont(-20, true, false);
    }
    void OnPaint(uint8_t* pixels, unsigned width) override {
        // A progress bar and a wrapped paragraph, as the download window draws.
        for (unsigned y = 400; y < 420; ++y)
            for (unsigned x = 40; x < 600; ++x) {
                // Three bytes a pixel, no padding between rows: at width 640, pixel (40, 400)
                // starts at byte (400 * 640 + 40) * 3 = 768120.
                uint8_t* p = pixels + ((size_t)y * width + x) * 3;
                p[0] = 0xC0, p[1] = 0x60, p[2] = 0x20;
            }
        static const uint8_t ink[3] = {0x20, 0x20, 0x20};
        RECT title = {0, 20, 640, 60};
        OsWindowDrawText(m_bold, ink, title, OS_TEXT_CENTER | OS_TEXT_VCENTER, "Updating Vexholm", nullptr);
        const char* text =
            "The client is bringing its data archive up to date. Files arrive from the nearest file "
            "server and are checked before they replace the old ones; you can keep this window open "
            "while the download runs, and the game starts as soon as the last file is in place.\n"
            "Closing the window stops the download; it resumes where it stopped at the next start.";
        RECT rect = {40, 80, 600, 380};
        int step = (int)(OsWindowGetFontHeight(m_font) + OsWindowGetLineGap(m_font));
        while (*text && rect.top + step <= rect.bottom) {
            // next starts at text, so a call that does not move it repeats the text one step
            // lower; the loop still ends because top grows.
            const char* next = text;
            OsWindowDrawText(m_font, ink, rect, OS_TEXT_WRAP, text, &next);
            text = next;
            rect.top += step;
        }
    }

private:
    unsigned m_font, m_bold;
};

double Now() {
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

}  // namespace

int main() {
    PageWindow window;
    while (OsWindowPumpMessages(false)) {
        MSG msg;
        // PM_NOREMOVE leaves a waiting message for the next pump; an empty queue ends the loop.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
            break;
    }
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {
        double start = Now();
        window.OsWindowRedraw();
        // GDI batches drawing calls; the flush brings their cost inside the measured span.
        GdiFlush();
        times.push_back(Now() - start);
    }
    // The percentiles are read by index, so the times must be sorted: of 300, p50 is index 150 and
    // p90 index 270.
    std::sort(times.begin(), times.end());
    printf("640x480 plain window full repaint: p50 %.2f ms, p90 %.2f ms, max %.2f ms (goal < 5 ms)\n",
           times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    return 0;
}
