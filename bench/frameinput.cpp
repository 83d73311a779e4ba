// Frame input: hit testing a mouse move over 2,000 frames in drawing order
// against ChildWindowFromPointEx over 2,000 child windows; a timer pass
// over 10,000 timers (goal: at most 0.5 ms).
#include "bench/benchtime.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/event/event.h"
#include "engine/frame/frinput.h"

#include <windows.h>
#include <stdio.h>

// Times two parts of the frame engine's input work. It first lays out a tree of 2,000 frames and
// feeds it synthetic mouse moves, then puts the same sequence of points to ChildWindowFromPointEx
// over as many child windows. That tree is torn down before a second root is made for the timer
// pass, so the two measurements share no frames. Results are stored in the volatile s_sink, since
// stores to it cannot be optimised away.
static volatile uintptr_t s_sink;

static int32_t CountTimers(const FrameMsgHdr* hdr, const void*, void*) {
    if (hdr->msgId == FRAME_MSG_TIMER)
        s_sink = s_sink + 1;
    return 0;
}

constexpr unsigned FRAMES = 2000;
constexpr unsigned GRID = 50;  // 50 x 40 cells of 20 x 20 on a 1000 x 800 screen

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1000, 800);
    // Twenty panels of 100 cells each, the way a window holds its controls.
    for (unsigned p = 0; p < FRAMES / 100; ++p) {
        float px = (float)(p % 5) * 200, py = (float)(p / 5) * 200;
        FrameId panel = FrameCreate(0, 0, 0, CountTimers, 0, nullptr);
        FrameSetRect(panel, {px, py}, {200, 200});
        // A panel and its 99 cells make 100 frames, so twenty panels give 2,000. Cell 37 lands in
        // column 7, row 3, at (140, 60) within its panel; the last slot of the tenth row stays
        // empty.
        for (unsigned c = 0; c < 99; ++c) {
            FrameId cell = FrameCreate(panel, 0, 0, CountTimers, 0, nullptr);
            FrameSetRect(cell, {(float)(c % 10) * 20, (float)(c / 10) * 20}, {20, 20});
        }
    }
    // Run before the timing so that placing the new frames is not charged to the mouse moves.
    FrameLayoutPass();
    unsigned count = 0;
    FrameCacheGetDrawList(&count);
    unsigned moves = 0;
    double frameUs = BenchSecondsPerCall([&](unsigned i) {
                         EventMouse e = {EVENT_NO_BUTTON, 0, (float)(i * 37 % 1000) / 1000.0f,
                                         (float)(i * 53 % 800) / 800.0f, 0, 0};
                         FrameMouseEvent(EVENT_MOUSE_MOVE, &e, sizeof(e));
                         ++moves;
                     }) * 1e6;
    s_sink = FrameGetUnderMouse();

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VxBenchHitWindow";
    RegisterClassW(&wc);
    HWND parent = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 1000, 800, nullptr, nullptr,
                                wc.hInstance, nullptr);
    for (unsigned i = 0; i < FRAMES; ++i)
        CreateWindowW(wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, (int)(i % GRID) * 20, (int)(i / GRID) * 20, 20,
                      20, parent, nullptr, wc.hInstance, nullptr);
    double windowUs = BenchSecondsPerCall([&](unsigned i) {
                          // The formula of the moves above, in pixels instead of fractions of the
                          // screen: call 30 gives (110, 790) here and (0.11, 0.9875) there.
                          POINT pt = {(LONG)(i * 37 % 1000), (LONG)(i * 53 % 800)};
                          s_sink = (uintptr_t)ChildWindowFromPointEx(parent, pt, CWP_SKIPINVISIBLE);
                      }) * 1e6;
    DestroyWindow(parent);
    printf("Hit test of a move over %u frames in drawing order: %7.2f us; ChildWindowFromPointEx over %u child "
           "windows: %7.2f us\n",
           count, frameUs, FRAMES, windowUs);
    FrameRootDestroy();
    FrameReleaseIds();

    FrameRootCreate();
    static FrameId s_frames[1000];
    for (FrameId& id : s_frames)
        id = FrameCreate(0, 0, 0, CountTimers, 0, nullptr);
    FrameUpdatePass(16);
    // 10,000 timers, none due: the pass walks and advances them all.
    for (unsigned i = 0; i < 10000; ++i)
        FrameSetTimer(s_frames[i % 1000], i, 1e9f);
    // The modulo above gives each of the 1,000 frames ten timers with distinct ids; frame 5 holds
    // 5, 1005 and so on to 9005.
    double passMs = BenchSecondsPerCall([](unsigned) { FrameTimerPass(); }) * 1e3;
    // A missed goal only marks the printed line; the exit code stays 0.
    printf("Timer pass over 10,000 timers: %6.3f ms (goal: at most 0.5 ms)%s\n", passMs,
           passMs <= 0.5 ? "" : "  MISSED");
    FrameRootDestroy();
    FrameReleaseIds();
    FrameTimerReset();
    return 0;
}
