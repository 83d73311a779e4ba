// Full repaint of a 512x360 download window with everything its panels draw:
// the striped background, the logo, the shading, the badge, a message panel
// with wrapped text and a button, options, a percent bar and a progress bar
// (goal: under 5 ms).
#include "vx/download/dnart.h"
#include "vx/download/dndlg.h"

#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Builds a download window of twelve controls, gives three of them a value, drains the message
// queue and then times 300 forced redraws one by one. The samples are sorted at the end to print
// the median, the 90th percentile and the slowest. The queue has to be drained before the timing
// starts, or work left over from creating the window could fall into the first samples.
int main() {
    const uint32_t stripes[4] = {0xff737373, 0xff737373, 0xff7d7d7d, 0xff7d7d7d};
    const DnPicture& logo = DnArtLogo();
    DnDialog window("Vexholm repaint", 512, 360, true);
    // Rectangles are left, top, right, bottom: the badge at 415, 292, 495, 356 is 80 x 64. The
    // number in front is the id that DnDialogSetValue uses below, where 7, 2 and 5 are the glow
    // bar, the percent bar and the progress bar.
    window.DnDialogAdd({
        new DnPattern(0, {0, 0, 512, 360}, 4, stripes),
        new DnImage(0, DnDialogCentre({28, 50, 488, 186}, logo.width, logo.height, 512, 360), logo),
        new DnShade(0, {0, 214, 512, 298}, DnArtShading()),
        new DnImage(0, {415, 292, 495, 356}, DnArtBadge()),
        new DnGlowBar(7, {415, 292, 495, 356}, 0xffe0e0e0, 0xff404040, 0xff6a6a6a),
        new DnPanel(0, {32, 158, 480, 294}, 0xf0804040),
        new DnFrame(0, {32, 158, 480, 294}, 0xff000000),
        new DnText(0, {36, 162, 458, 290}, 0xffffffff, 0x30,
                   "Unable To Connect\n\nVexholm is unable to connect to the Zyphora network. Please verify "
                   "that your Internet connection is working, or try again in a few minutes."),
        new DnButton(4, {388, 258, 468, 282}, 0xffd4d0c8, 0xff000000, DN_FLAG_DESIGNATED, "OK"),
        new DnOption(1, {54, 300, 502, 324}, 0xff464646, 0xffe0e0e0, 0x80, "> Run Vexholm from its current location"),
        new DnPercent(2, {28, 254, 484, 278}, 0xff464646, 0xffe0e0e0),
        new DnProgress(5, {80, 330, 404, 334}, 0xff464646),
    });
    window.DnDialogSetValue(7, 100);
    window.DnDialogSetValue(2, 42);
    window.DnDialogSetValue(5, 2048);
    // PM_NOREMOVE just looks at the queue, so a waiting message is left for the next pump; the
    // loop ends when nothing waits.
    while (OsWindowPumpMessages(false)) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
            break;
    }
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) {
        auto start = std::chrono::steady_clock::now();
        window.OsWindowRedraw();
        // GDI may hold drawing calls back in a per-thread batch; the flush makes them part of the
        // time taken.
        GdiFlush();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The percentiles are read by position, which needs sorted samples: of 300, indexes 150, 270
    // and 299.
    std::sort(times.begin(), times.end());
    printf("512x360 download window full repaint (%u controls): p50 %.2f ms, p90 %.2f ms, max %.2f ms (goal < 5 ms)\n",
           window.DnDialogGetCount(), times[times.size() / 2], times[times.size() * 9 / 10], times.back());
    return 0;
}
