// The item creation window's "ready" on full tables: 339 PvP items spread
// over the eight categories and 389 upgrades that fit every item type in all
// three upgrade kinds, so the eight pages' 32 lists hold about 10,000
// entries of 4 frames each.  Ready is every list filtered (entries made,
// their texts asked for, sorted) and one frame; its time per frame made is
// compared with plain frames created and destroyed (bench/frame.cpp's
// measure).  The lists stand under a plain parent; the tables are the
// benchmark's own.
#include "benchtime.h"
#include "benchui.h"

#include "engine/controls/ctlframelist.h"
#include "vx/const/constitem.h"
#include "vx/ui/game/pvpitem/pvpitem.h"

#include <stdio.h>

#include <vector>

namespace {

ItemPvpItem   s_items[ITEM_PVP_ITEM_COUNT];
ItemPvpUnlock s_unlocks[ITEM_PVP_UNLOCK_COUNT];

const uint32_t s_types[] = {5, 15, 26, 32, 35, 2, 22, 27, 28, 36, 12, 24, 16, 7, 13, 19, 4};

void BuildTables() {
    for (uint32_t row = 1; row < ITEM_PVP_ITEM_COUNT; ++row) {
        ItemPvpItem& r = s_items[row];
        r.modelKey = 1;
        r.text = 1000 + row;
        r.itemType = s_types[row % (sizeof(s_types) / sizeof(s_types[0]))];
        r.small[1] = PVP_ITEM_PROFESSION_ANY;
    }
    for (uint32_t row = 1; row < ITEM_PVP_UNLOCK_COUNT; ++row) {
        ItemPvpUnlock& r = s_unlocks[row];
        r.modelKey = 1;
        r.text = 2000 + row;
        r.number0 = PVP_ITEM_TYPE_NONE;
        r.categories = PVP_ITEM_KINDS[0] | PVP_ITEM_KINDS[1] | PVP_ITEM_KINDS[2];
        r.number1 = PVP_ITEM_PROFESSION_ANY;
        r.sortKey = (row * 37) % 101;
    }
}

}  // namespace

int main() {
    BenchUiSession ui(L"pvpitem", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    BuildTables();
    ConstItemPvpTestSetTables(s_items, s_unlocks);

    unsigned entries = 0;
    const double ready = BenchSecondsPerCall([&](unsigned) {
        const FrameId parent = FrameCreate(0, 0, 7, FrameDefProc, 0, nullptr);
        FrameSetRect(parent, Vec2{0, 0}, Vec2{600, 500});
        std::vector<FrameId> lists;
        for (uint32_t c = 0; c < PVP_ITEM_CATEGORIES; ++c) {
            const PvpItemListCreate items = {0, PVP_ITEM_KIND_ALL, 0};
            lists.push_back(FrameCreate(parent, 0x300, (int32_t)(c * 4), PvpItemListProc, (uintptr_t)&items, nullptr));
            for (uint32_t k = 0; k < 3; ++k) {
                const PvpItemListCreate upgrades = {0, PVP_ITEM_KINDS[k], 1};
                lists.push_back(
                    FrameCreate(parent, 0x300, (int32_t)(c * 4 + 1 + k), PvpItemListProc, (uintptr_t)&upgrades, nullptr));
            }
        }
        for (size_t i = 0; i < lists.size(); ++i) {
            const uint32_t          c = (uint32_t)(i / 4);
            const PvpItemListFilter filter = {0, c, 1, PVP_ITEM_TYPE_NONE, PvpItemCategorySlot(c)};
            FrameSendMsg(lists[i], PVP_LIST_MSG_FILTER, &filter, nullptr);
        }
        BenchFramePass();
        entries = 0;
        for (FrameId list : lists) {
            const FrameId page = PvpItemListGetEntries(list);
            int32_t       code = 0;
            for (FrameId e = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_RELATION_FIRST, 0, &code); e;
                 e = CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_RELATION_NEXT, code, &code))
                ++entries;
        }
        FrameDestroy(parent);
        BenchFramePass();
    });
    const unsigned frames = entries * 4;
    std::vector<FrameId> plain(frames ? frames : 1);
    const double baseline = BenchSecondsPerCall([&](unsigned) {
        for (FrameId& id : plain)
            id = FrameCreate(0, 0, 0, FrameDefProc, 0, nullptr);
        for (size_t i = plain.size(); i-- > 0;)
            FrameDestroy(plain[i]);
    });
    const double perFrame = frames ? ready / frames : 0, plainPerFrame = baseline / (double)plain.size();
    printf("8 pages x 4 lists on full tables: %u entries, %u frames; ready (filtered, sorted, one frame, destroyed) "
           "%8.2f ms, %.3f us a frame; plain frames created and destroyed %.3f us a frame; ratio %.1f\n",
           entries, frames, ready * 1e3, perFrame * 1e6, plainPerFrame * 1e6,
           plainPerFrame > 0 ? perFrame / plainPerFrame : 0);
    printf("texts decoded: not measured (the benchmark archive holds no string files for these rows)\n");
    ConstItemPvpTestSetTables(nullptr, nullptr);
    // Every list filled, or the figure times less than the window.
    return entries > 9000 ? 0 : 1;
}
