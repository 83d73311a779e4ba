// Frames: FrameSendMsg through a three-class stack against SendMessageW to a
// window subclassed twice (three procedures too) in the same process; a
// broadcast to 1,000 subscribers (goal: at most 20 us); creating and
// destroying 10,000 frames.
#include "bench/benchtime.h"
#include "engine/frame/frameint.h"

#include <windows.h>
#include <stdio.h>

// Times four things in turn: a message through three frame procedures, the same depth of window
// procedures, a broadcast, and mass creation and destruction of frames. The frame chain is linked
// by answers to a query message, the window chain by saved procedure pointers. The last part runs
// under a new root, so the frames of the earlier tests do not weigh on its figures.
static volatile uint32_t s_sink;

// Three procedures, each passing the message down, the most basic answering.
static int32_t BaseProc(const FrameMsgHdr* hdr, const void*, void*) { return (int32_t)hdr->reserved + 1; }
// Answers the base query with the next procedure down, as TopProc does with MidProc. Messages from
// FRAME_MSG_EX up go on through FrameDefProc to BaseProc, which returns reserved + 1; lower ones
// stop here with 0.
static int32_t MidProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        *((const FrameMsgQueryBase*)payload)->baseProc = BaseProc;
    return hdr->msgId >= FRAME_MSG_EX ? FrameDefProc(hdr, payload, reply) : 0;
}
static int32_t TopProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_QUERY_BASE)
        *((const FrameMsgQueryBase*)payload)->baseProc = MidProc;
    return hdr->msgId >= FRAME_MSG_EX ? FrameDefProc(hdr, payload, reply) : 0;
}

// All subscribers add to the one counter that the broadcast passes as reply; a null reply counts
// nothing.
static int32_t CountProc(const FrameMsgHdr* hdr, const void*, void* reply) {
    if (hdr->msgId >= FRAME_MSG_EX && reply)
        ++*(uint32_t*)reply;
    return 0;
}

static WNDPROC s_windowBase, s_windowMid;
static LRESULT CALLBACK WindowBase(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    return msg == WM_APP ? (LRESULT)(w + 1) : DefWindowProcW(hwnd, msg, w, l);
}
static LRESULT CALLBACK WindowMid(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    return CallWindowProcW(s_windowBase, hwnd, msg, w, l);
}
static LRESULT CALLBACK WindowTop(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    return CallWindowProcW(s_windowMid, hwnd, msg, w, l);
}

int main() {
    FrameRootCreate();

    FrameId stacked = FrameCreate(0, 0, 0, TopProc, 0, nullptr);
    // Storing into the volatile s_sink keeps the compiler from dropping the result.
    double frameNs = BenchSecondsPerCall([&](unsigned i) { s_sink = FrameSendMsg(stacked, FRAME_MSG_EX, nullptr, nullptr) + i; }) * 1e9;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowBase;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VxBenchFrameWindow";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    // SetWindowLongPtrW returns the procedure it replaces, so these two calls, in this order,
    // build WindowTop, WindowMid, WindowBase. Messages sent during creation went straight to
    // WindowBase, before the saved pointers were set.
    s_windowBase = (WNDPROC)SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)WindowMid);
    s_windowMid = (WNDPROC)SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)WindowTop);
    // The window belongs to this thread, so SendMessageW calls the procedure directly without
    // queueing.
    double windowNs = BenchSecondsPerCall([&](unsigned i) { s_sink = (uint32_t)SendMessageW(hwnd, WM_APP, i, 0); }) * 1e9;
    DestroyWindow(hwnd);
    printf("FrameSendMsg, 3 classes: %7.1f ns a message; SendMessageW, window subclassed twice: %7.1f ns (%.1fx)\n",
           frameNs, windowNs, windowNs / frameNs);

    constexpr uint32_t UI_BENCH = 0x10000001;
    for (unsigned i = 0; i < 1000; ++i)
        FrameMsgSubscribe(FrameCreate(0, 0, 0, CountProc, 0, nullptr), UI_BENCH);
    uint32_t received = 0;
    double broadcastUs = BenchSecondsPerCall([&](unsigned) { FrameMsgBroadcast(UI_BENCH, nullptr, &received); }) * 1e6;
    printf("Broadcast to 1,000 subscribers: %7.2f us (goal: at most 20 us)%s\n", broadcastUs,
           broadcastUs <= 20 ? "" : "  MISSED");
    FrameRootDestroy();
    FrameReleaseIds();

    FrameRootCreate();
    static FrameId s_ids[10000];
    LARGE_INTEGER f, t0, t1, t2;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    for (FrameId& id : s_ids)
        id = FrameCreate(0, 0, 0, TopProc, 0, nullptr);
    QueryPerformanceCounter(&t1);
    // Destroys the newest frame first. The test comes before the decrement, so i runs from 9,999
    // to 0 and the unsigned counter ends the loop cleanly.
    for (unsigned i = 10000; i-- > 0;)
        FrameDestroy(s_ids[i]);
    QueryPerformanceCounter(&t2);
    FrameReleaseIds();
    // t1 ends the first span and starts the second; at 10 MHz, 50,000 ticks are 5 ms.
    printf("10,000 frames of 3 classes: created in %.2f ms, destroyed in %.2f ms\n",
           (double)(t1.QuadPart - t0.QuadPart) * 1e3 / (double)f.QuadPart,
           (double)(t2.QuadPart - t1.QuadPart) * 1e3 / (double)f.QuadPart);
    FrameRootDestroy();
    return 0;
}
