// The store model's per-frame work: the store window asks for a category's
// art on every pre-render pass (a 64-row category, every file ready),
// against 64 look-ups in a std::unordered_map (goal: at most 3 times); and
// 100 product-rule answers over a full cart (128 units in 100 entries),
// against one pass over the cart's entries.
#include "benchtime.h"

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "vx/const/conststore.h"
#include "vx/ui/store/storefile.h"
#include "vx/ui/store/storeshopcart.h"
#include "vx/ui/uilinks.h"

#include <stdio.h>

#include <unordered_map>

namespace {

const StoreFileLinks s_readyFiles = {
    .fileOpen = [](uint32_t fileId) { return (HFile)(uintptr_t)fileId; },
    .fileIsReady = [](HFile) { return true; },
    .fileClose = [](HFile) {},
};

// Results are stored here so that the compiler cannot drop the loops that work them out.
volatile uint32_t s_sink;

}  // namespace

int main() {
    // The context is set before the clock and the frame root are made, and the end of main undoes
    // this in the reverse order.
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    TimeUseContextClock();
    TimeSetContext(TIME_EPOCH_2001, 0x7FFF0000u);
    FrameRootCreate();
    UiLinks links = LinksProgram<UiLinks>();
    links.downloadRequestFiles = [](unsigned, const uint32_t*, unsigned) { return 1u; };
    links.gcGetHomeTerritory = [] { return 0; };
    int result = 0;
    {
        // Both swaps and the cart belong to this block, so their destructors run before the frame
        // root and the context go.
        TLinksSwap<UiLinks> uiSwap(links);
        TLinksSwap<StoreFileLinks> fileSwap(s_readyFiles);

        // The largest category, its files all asked and ready.
        unsigned category = 0, rows = 0;
        // Both ends of a run count: first 10 and last 73 make 64 rows. Of equally large categories
        // the first is kept.
        for (unsigned c = 0; c < ConstStoreGetCategoryCount(); ++c) {
            const StoreCategory run = ConstStoreGetCategory(c);
            const unsigned n = (unsigned)(run.last - run.first + 1);
            if (n > rows)
                rows = n, category = c;
        }
        // Asked once untimed, so the figure is for repeated requests and not for the first.
        StoreFileRequestCategory(category);
        const double pass = BenchSecondsPerCall([&](unsigned) { StoreFileRequestCategory(category); });
        std::unordered_map<uint32_t, uint32_t> map;
        for (uint32_t i = 0; i < 256; ++i)
            map[240000 + i * 7] = i;
        const double lookups = BenchSecondsPerCall([&](unsigned call) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < 64; ++i) {
                // The index wraps at 256, so every look-up finds a key, from 240000 to 241785;
                // each call starts one key further on.
                auto found = map.find(240000 + ((i + call) % 256) * 7);
                sum += found == map.end() ? 0 : found->second;
            }
            s_sink = sum;
        });
        printf("storerules: a %u-row category's art per pass %.3f us, 64 map look-ups %.3f us; ratio %.2f (goal 3)\n",
               rows, pass * 1e6, lookups * 1e6, lookups > 0 ? pass / lookups : 0.0);
        StoreFileCacheClear();

        // 100 answers over a full cart.
        StoreShopCart cart;
        for (uint32_t row = 0; row < STORE_ROWS; ++row)
            cart.Add(row);
        // Row 58 already has its one unit from the loop above, so 28 more bring it to 29 and the
        // 100 entries to 128 units. The loop ends only once the cart has taken them.
        while (cart.CountOf(58) < 29)
            cart.Add(58);
        const double answers = BenchSecondsPerCall([&](unsigned call) {
            uint32_t sum = 0;
            // The starting row moves on with each call and wraps at STORE_ROWS, so the row asked
            // for stays in range.
            for (uint32_t i = 0; i < 100; ++i)
                sum += cart.GetBlockReason((i + call) % STORE_ROWS);
            s_sink = sum;
        });
        const double entries = BenchSecondsPerCall([&](unsigned) {
            uint32_t units = 0;
            for (unsigned i = 0; i < cart.ItemCount(); ++i)
                units += cart.Item(i).count;
            s_sink = units;
        });
        printf("storerules: 100 block reasons over a cart of %u entries %.3f us, one pass over its entries %.3f us; "
               "ratio %.1f\n",
               cart.ItemCount(), answers * 1e6, entries * 1e6, entries > 0 ? answers / entries : 0.0);
        // The exit code depends on a measurable pass alone; the goal is printed and does not fail
        // the run.
        if (!(pass > 0))
            result = 1;
    }
    FrameRootDestroy();
    FrameReleaseIds();
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return result;
}
