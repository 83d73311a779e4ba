// The merchant's buy page filled with 500 offered items: the vendor window
// made, the offer's entries created with their item images and names, each
// name decoded as it is asked for, and laid out in one frame; against
// inserting 500 rows into a Win32 ListView in report mode in the same
// process (the ratio).  The items are the real item client's; an empty
// archive stands in for the forms and art, and the device's commands are
// dropped.
#include "benchitem.h"
#include "benchlistview.h"
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/framedrawint.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned ENTRIES = 500;
constexpr uint32_t INVENTORY = 9, BACKPACK = 31, FIRST_ITEM = 1000, TYPE_PLAIN = 5;

struct Ask {
    FrameId  frame;
    uint32_t key;
};
std::vector<Ask> s_asks;
unsigned         s_decoded = 0;

void NoteDecode(FrameId frame, const wchar_t*, uint32_t key) { s_asks.push_back({frame, key}); }

// Answers every decode asked so far, each with its item's name.
void AnswerDecodes() {
    for (const Ask& ask : s_asks) {
        const std::wstring name = L"Lantern of the ward " + std::to_wstring(s_decoded++);
        FrameTextDeliverDecoded(ask.frame, ask.key, name.c_str());
    }
    s_asks.clear();
}

// The entries of the buy page's list.
unsigned ListedEntries(FrameId window) {
    const FrameId page = CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 0);
    FrameId list = 0;
    if (page)
        FrameSendMsg(FrameGetChild(page, VN_BUY_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    unsigned entries = 0;
    while (list && CtlFrameListGetItemFrameId(list, (int32_t)entries))
        ++entries;
    return entries;
}

}  // namespace

int main() {
    BenchUiSession ui(L"vendorlist", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const BenchItemLinksInForce itemLinks;
    ItemCliSrvInventoryCreate(INVENTORY, 0);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 0, BACKPACK, 20, 0);
    ItemCliSrvGoldAdd(INVENTORY, 5000);
    std::vector<uint32_t> offer;
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        BenchItemMake(FIRST_ITEM + i, TYPE_PLAIN);
        offer.push_back(FIRST_ITEM + i);
    }
    FrameTextSetDecodeHook(NoteDecode);
    BenchFramePass();

    const unsigned rounds = BenchQuick() ? 1 : 10;
    double   ours = 0;
    unsigned listed = 0, decoded = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        s_decoded = 0;
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        const FrameId window = BenchFrameCreateAt(0, 0, 1, VnFrameProc, {100, 50}, {400, 520});
        const UiMsgAccumScaled buy = {{CHAR_TRANSACTION_BUY, 40, 0, 1}, 1.0f, ENTRIES, offer.data()};
        FrameSendMsg(window, VN_MSG_ADD_SERVICE, &buy.header, nullptr);
        AnswerDecodes();
        BenchFramePass();
        ours += BenchSince(start);
        listed = ListedEntries(window);
        decoded = s_decoded;
        BenchFrameDestroy(window);
        s_asks.clear();
    }
    FrameTextSetDecodeHook(nullptr);
    ItemCliReset();
    const double oursMs = ours * 1e3 / rounds;

    double peerMs = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        HWND view = BenchListViewCreate(1, 10 * 16 + 30);
        if (!view)
            return 1;
        peerMs += BenchListViewFill(view, ENTRIES, 1, [](unsigned row, unsigned) {
            return L"Lantern of the ward " + std::to_wstring(row);
        });
        DestroyWindow(view);
    }
    peerMs /= rounds;

    printf("Buy page of %u offered items (%u listed, %u texts decoded): made, filled and laid out %8.2f ms; "
           "a ListView in report mode inserting %u rows %8.2f ms; ratio %.2f\n",
           ENTRIES, listed, decoded, oursMs, ENTRIES, peerMs, peerMs > 0 ? oursMs / peerMs : 0);
    // Every offered item listed and named, or the figure measured something else.
    return listed == ENTRIES && decoded >= ENTRIES ? 0 : 1;
}
