// The multi-column list with 10,000 rows of three columns: inserting them
// (texts decoded at once), and the paint after a one-row scroll (layout and
// content of the render pass, the device's commands counted, not executed),
// against a Win32 ListView in report mode holding the same rows and scrolled
// by one row with its paint forced.
#include "base/rtl/str.h"
#include "benchframe.h"
#include "benchlistview.h"
#include "benchtime.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"
#include "engine/frame/framedrawint.h"
#include "engine/gr/grdev.h"
#include "engine/text/text.h"

#include <windows.h>

#include <commctrl.h>
#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

const unsigned ROWS = BenchQuick() ? 1000 : 10000;
constexpr unsigned COLUMNS = 3;

struct Ask {
    FrameId  frame;
    uint32_t key;
};
std::vector<Ask> s_asks;

void NoteDecode(FrameId frameId, const wchar_t*, uint32_t key) { s_asks.push_back({frameId, key}); }

void AnswerDecodes(unsigned row) {
    for (size_t i = 0; i < s_asks.size(); ++i) {
        const std::wstring text = L"Row " + std::to_wstring(row) + L" col " + std::to_wstring(i);
        FrameTextDeliverDecoded(s_asks[i].frame, s_asks[i].key, text.c_str());
    }
    s_asks.clear();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The peer: a ListView in report mode with the same rows.
void ListViewPeer() {
    HWND view = BenchListViewCreate(COLUMNS, 10 * 16 + 30);
    if (!view)
        return;
    const double insertMs = BenchListViewFill(view, ROWS, COLUMNS, [](unsigned r, unsigned c) {
        return L"Row " + std::to_wstring(r) + L" col " + std::to_wstring(c);
    });
    ShowWindow(view, SW_SHOWNOACTIVATE);
    UpdateWindow(view);
    const RECT rowRect = {LVIR_BOUNDS, 0, 0, 0};
    RECT bounds = rowRect;
    SendMessageW(view, LVM_GETITEMRECT, 0, (LPARAM)&bounds);
    const int rowHeight = bounds.bottom - bounds.top > 0 ? bounds.bottom - bounds.top : 16;
    const double cpu0 = BenchThreadCpuSeconds();
    unsigned scrolls = 0;
    const double scrollMs = BenchSecondsPerCall([&](unsigned i) {
                                SendMessageW(view, LVM_SCROLL, 0, (i & 1) ? -rowHeight : rowHeight);
                                UpdateWindow(view);
                                ++scrolls;
                            }) * 1e3;
    const double cpuMs = (BenchThreadCpuSeconds() - cpu0) * 1e3 / scrolls;
    printf("ListView peer (report mode under this system): inserting %u rows of %u columns %8.1f ms; one-row scroll "
           "with its paint %7.3f ms (%7.3f ms CPU)\n",
           ROWS, COLUMNS, insertMs, scrollMs, cpuMs);
    DestroyWindow(view);
}

bool OurList() {
    BenchFrameSession session;
    if (!session.device)
        return false;
    const HGrDevice device = session.device;
    FrameTextSetDecodeHook(NoteDecode);

    const float widths[COLUMNS - 1] = {0.34f, 0.33f};
    const CtlListCreate create = {COLUMNS, widths, nullptr};
    const FrameId list = FrameCreate(0, 0, 1, CtlListProc, (uintptr_t)&create, nullptr);
    FrameSetRect(list, Vec2{100, 100}, Vec2{400, 10 * 14});
    FrameUpdatePass(16);
    FrameRenderPass(16);

    // Inserting: three coded texts a row, each decoded before the next row.
    TArray<wchar_t> coded(64);
    TextEncodeToBuffer(&coded, 1);
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (unsigned r = 0; r < ROWS; ++r) {
        CtlListItem items[COLUMNS] = {};
        for (CtlListItem& item : items) {
            item.fieldMask = CtlListItem::FIELD_TEXT;
            item.text = coded.Ptr();
        }
        CtlListInsert(list, items);
        AnswerDecodes(r);
    }
    const double insertMs = Seconds(Clock::now() - start) * 1e3;
    FrameUpdatePass(16);
    FrameRenderPass(16);

    // A one-row scroll back and forth: the frame system's layout and content
    // steps of the render pass, where the list paints.
    Clock::duration paint{};
    unsigned scrolls = 0;
    const double cpu0 = BenchThreadCpuSeconds();
    const Clock::time_point began = Clock::now();
    while (Seconds(Clock::now() - began) < 1.0) {
        CtlListSetTop(list, (scrolls & 1) ? 0 : 1);
        const Clock::time_point a = Clock::now();
        FrameLayoutPass();
        FrameContentUpdate(0.016f);
        paint += Clock::now() - a;
        FrameCacheDraw(0.016f);
        GrDeviceEndFrame(device);
        ++scrolls;
    }
    const double cpuMs = (BenchThreadCpuSeconds() - cpu0) * 1e3 / scrolls;
    const double paintMs = Seconds(paint) * 1e3 / scrolls;
    printf("List of %u rows x %u columns: inserting %8.1f ms (%6.2f us a row)\n", ROWS, COLUMNS, insertMs,
           insertMs * 1e3 / ROWS);
    printf("Paint after a one-row scroll: %7.3f ms (goal: under 0.2 ms)%s; whole render pass %7.3f ms CPU\n", paintMs,
           paintMs < 0.2 ? "" : "  MISSED", cpuMs);

    FrameTextSetDecodeHook(nullptr);
    return true;
}

}  // namespace

int main() {
    if (!OurList())
        return 1;
    ListViewPeer();
    return 0;
}
