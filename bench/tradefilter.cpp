// The trader's buy page with 300 goods of eleven professions: one toggle
// of the profession filter (a profession button checked, every entry shown
// or hidden, laid out in one frame), against filling the same 300 entries
// into a trader without a filter and laying them out (the ratio).  The
// items are the real item client's; an empty archive stands in for the
// forms and art, and the device's commands are dropped.
#include "benchitem.h"
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlview.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/ui/game/vendor/vendor.h"
#include "vx/uimsg/uimsg.h"

#include <stdio.h>

#include <vector>

namespace {

constexpr unsigned ENTRIES = 300;
constexpr uint32_t FIRST_ITEM = 3000, TRADER = 41, TYPE_COMPONENT = 8;

// The item protocol's profession message (345) as the codec hands it over.
void SetProfession(uint32_t item, uint32_t profession) {
    struct {
        uint32_t msgId;
        uint32_t w[12];
    } msg = {345, {item, profession}};
    ItemCliMsgHandle(&msg);
}

FrameId TraderPage(uint32_t traderKind) {
    const FrameId window = FrameCreate(0, 0, 1, VnFrameProc, 0, nullptr);
    FrameSetRect(window, {100, 50}, {400, 520});
    const UiMsgAccumWords offer = {{CHAR_TRANSACTION_TRADE_BUY, TRADER, 0, 1}, {traderKind, 1, 0}};
    FrameSendMsg(window, VN_MSG_ADD_SERVICE, &offer.header, nullptr);
    return window;
}

FrameId PageOf(FrameId window) { return CtlPageGetPage(FrameGetChild(window, VN_CHILD_PAGES), 0); }

FrameId ListOf(FrameId window) {
    FrameId list = 0;
    if (const FrameId page = PageOf(window))
        FrameSendMsg(FrameGetChild(page, VN_TRADE_BUY_CHILD_LIST), CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
    return list;
}

void Offer(const UiMsgAccumPairs& pairs) {
    UiMsgBroadcast<UI_MSG_ACCUM_LIST_PAIRS>(&pairs);
    BenchFramePass();
}

unsigned Shown(FrameId list, const std::vector<uint32_t>& goods) {
    unsigned shown = 0;
    for (uint32_t item : goods)
        shown += CtlFrameListIsItemShown(list, (int32_t)item) ? 1 : 0;
    return shown;
}

}  // namespace

int main() {
    BenchUiSession ui(L"tradefilter", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    const BenchItemLinksInForce itemLinks;
    std::vector<uint32_t>       goods, prices(ENTRIES, 0);
    for (uint32_t i = 0; i < ENTRIES; ++i) {
        BenchItemMake(FIRST_ITEM + i, TYPE_COMPONENT);
        SetProfession(FIRST_ITEM + i, i % 12);  // 11: for every profession
        goods.push_back(FIRST_ITEM + i);
    }
    const UiMsgAccumPairs pairs = {CHAR_TRANSACTION_TRADE_BUY, ENTRIES, goods.data(), prices.data()};
    BenchFramePass();

    // Filling a trader without the filter.
    const unsigned rounds = BenchQuick() ? 1 : 10;
    double         fill = 0;
    unsigned       filled = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        const FrameId window = TraderPage(0);
        BenchFramePass();
        const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        Offer(pairs);
        fill += BenchSince(start);
        filled = Shown(ListOf(window), goods);
        BenchFrameDestroy(window);
    }

    // The same goods at the profession trader; the toggles alternate
    // between two professions' buttons.
    const FrameId window = TraderPage(VN_TRADER_KIND_PROFESSIONS);
    BenchFramePass();
    Offer(pairs);
    const FrameId page = PageOf(window), list = ListOf(window);
    const FrameId buttons[2] = {FrameGetChild(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + 3),
                                FrameGetChild(page, VN_TRADE_BUY_CHILD_PROFESSION_FIRST + 9)};
    if (!buttons[0] || !buttons[1]) {
        printf("tradefilter: no profession buttons\n");
        return 1;
    }
    unsigned expected[2] = {0, 0};
    for (int b = 0; b < 2; ++b) {
        uint32_t profession = 11;
        FrameSendMsg(buttons[b], VN_PROFESSION_MSG_GET, nullptr, &profession);
        for (uint32_t i = 0; i < ENTRIES; ++i)
            expected[b] += VnTradeProfessionShown(i % 12, profession) ? 1 : 0;
    }
    unsigned     toggles = 0, shown[2] = {0, 0};
    const double toggle = BenchSecondsPerCall([&](unsigned call) {
        const FrameId button = buttons[call & 1];
        CtlBtnSetChecked(button, true);
        FrameNotify(button, CTL_BTN_NOTIFY_CHECKED, 0, 0);
        BenchFramePass();
        shown[call & 1] = Shown(list, goods);
        ++toggles;
    });
    BenchFrameDestroy(window);
    ItemCliReset();

    const double fillMs = fill * 1e3 / rounds, toggleMs = toggle * 1e3;
    printf("Trader buy page of %u goods: a profession filter toggle laid out %8.3f ms (%u and %u shown) against "
           "filling the %u entries without a filter and laying them out %8.3f ms; ratio %.2f (%u toggles)\n",
           ENTRIES, toggleMs, shown[0], shown[1], filled, fillMs, fillMs > 0 ? toggleMs / fillMs : 0, toggles);
    // Each button shows its profession's goods; the unfiltered trader lists all.
    return filled == ENTRIES && shown[0] == expected[0] && shown[1] == expected[1] && expected[0] ? 0 : 1;
}
