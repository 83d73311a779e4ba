// The layout pass: a full relayout of a 5,000-frame tree after a change of
// screen size (every frame reset and laid out again, as after a window
// resize) and an idle pass with nothing queued, against DeferWindowPos
// moving 5,000 child windows of one window in one batch.
#include "bench/benchtime.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include <windows.h>
#include <stdio.h>

// Every frame has a two-unit border and answers its layout message.
static int32_t BorderProc(const FrameMsgHdr* hdr, const void*, void* reply) {
    // The reply is written for this one message alone, because the cast to FrameInsets is valid
    // only there.
    if (hdr->msgId == FRAME_MSG_GET_INSETS)
        *(FrameInsets*)reply = FrameInsets{2, 2, 2, 2};
    return 0;
}

// Creates 50 windows of 99 children, 5,000 frames in all. Position and anchors both follow from
// the index, so every run lays out the same tree: child 47 sits at (60, 75) and takes anchors[2],
// left, right and top.
static void BuildTree() {
    // Cycling through these by index mixes the anchor cases within each window, from no anchor at
    // all to all four sides.
    const uint32_t anchors[] = {
        FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP,
        FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, 0,
        FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP,
    };
    for (unsigned w = 0; w < 50; ++w) {
        FrameId window = FrameCreate(0, 0, (int32_t)w, BorderProc, 0, nullptr);
        FrameSetRectAnchored(window, Vec2{(float)(w % 10) * 60, (float)(w / 10) * 70}, Vec2{300, 200},
                             anchors[w % 5]);
        for (unsigned c = 0; c < 99; ++c) {
            FrameId child = FrameCreate(window, 0, (int32_t)c, BorderProc, 0, nullptr);
            FrameSetRectAnchored(child, Vec2{(float)(c % 9) * 30, (float)(c / 9) * 15}, Vec2{28, 14},
                                 anchors[c % 5]);
        }
    }
}

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    BuildTree();
    FrameLayoutPass();
    // The root is not one of the frames BuildTree made, so it is taken off the count.
    unsigned frames = FrameGetLiveCount() - 1;

    double relayoutMs = BenchSecondsPerCall([](unsigned i) {
        // The size alternates with the parity of the call, so consecutive calls differ. The reset
        // has to come between the new size and the pass, as it is what makes the pass lay out
        // every frame again.
        FrameSetScreenSize(i & 1 ? 1280 : 1024, i & 1 ? 1024 : 768);
        FrameLayoutResetAll();
        FrameLayoutPass();
    }) * 1e3;
    // Timed after the relayouts, whose last pass has already dealt with the queued work.
    double idleUs = BenchSecondsPerCall([](unsigned) { FrameLayoutPass(); }) * 1e6;
    printf("Layout pass, %u frames: full relayout after a screen-size change %7.2f ms; idle pass %7.3f us\n", frames,
           relayoutMs, idleUs);
    FrameRootDestroy();
    FrameReleaseIds();

    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VxBenchLayoutWindow";
    RegisterClassW(&wc);
    HWND top = CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 1024, 768, nullptr, nullptr,
                             wc.hInstance, nullptr);
    static HWND    s_children[5000];
    // Static, like s_children, so that the lambda below can use both without a capture and still
    // convert nothing at run time.
    static const unsigned s_count = BenchQuick() ? 500 : 5000;
    for (unsigned i = 0; i < s_count; ++i)
        s_children[i] = CreateWindowW(wc.lpszClassName, L"", WS_CHILD | WS_VISIBLE, (int)(i % 100) * 10,
                                      (int)(i / 100) * 15, 28, 14, top, nullptr, wc.hInstance, nullptr);
    double deferMs = BenchSecondsPerCall([](unsigned round) {
        HDWP batch = BeginDeferWindowPos((int)s_count);
        // DeferWindowPos may return a different handle, so each call's result replaces the last. A
        // null result ends the loop and skips EndDeferWindowPos. Odd rounds shift each child by
        // one pixel and widen it from 28 to 29, so successive batches have real changes to apply:
        // child 250 goes from (500, 30) to (501, 30).
        for (unsigned i = 0; batch && i < s_count; ++i)
            batch = DeferWindowPos(batch, s_children[i], nullptr, (int)(i % 100) * 10 + (int)(round & 1),
                                   (int)(i / 100) * 15, 28 + (int)(round & 1), 14, SWP_NOZORDER | SWP_NOACTIVATE);
        if (batch)
            EndDeferWindowPos(batch);
    }) * 1e3;
    // Destroys the child windows along with their parent, so s_children needs no cleanup of its
    // own.
    DestroyWindow(top);
    printf("DeferWindowPos over %u child windows (Wine): %7.2f ms a batch (%.1fx the full relayout)\n", s_count,
           deferMs, deferMs / relayoutMs);
    return 0;
}
