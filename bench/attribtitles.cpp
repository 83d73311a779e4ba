// The title page: 48 titles under 1,000 title-changed broadcasts of the
// character client (each changes one title's amount, the row updates and
// the page re-sorts it), per broadcast, against std::stable_sort of the
// same 48 rows' keys with the same comparator (the ratio).  An empty
// archive stands in for the art; the device's commands are dropped.
#include "benchui.h"
#include "benchtime.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/attributes/attribframe.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned TITLES = 48, BROADCASTS = 1000, TIERS = 5;

// Title t: rank tiers 1 to 4 (tier 5 without a rank), every eighth maxed,
// every fifth counted in tenths; amount moves with the step.
void SetTitle(uint32_t title, uint32_t step) {
    const uint32_t tier = 1 + title % TIERS;
    const bool maxed = title % 8 == 0, tenths = title % 5 == 0;
    const uint32_t amount = 1 + (title * 37 + step * 11) % 997;
    const uint32_t values[CHAR_TITLE_VALUES] = {tenths ? 1u : 0u, amount, tier, 0, tier + 1,
                                                maxed ? 0xFFFFFFFFu : 1000u, 0, 1};
    CharCliTitleSet(title, values, TextEncode(910), TextEncode(911));
}

}  // namespace

int main() {
    BenchUiSession ui(L"attribtitles", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;
    for (uint32_t tier = 1; tier <= TIERS; ++tier)
        CharCliTitleTierSet(tier, 0, tier == TIERS ? 0 : tier, TextEncode(900 + tier));
    for (uint32_t t = 0; t < TITLES; ++t)
        SetTitle(t, 0);
    const FrameId page = FrameCreate(0, 0, 7, AttribTitlesProc, 0, nullptr);
    FrameSetRect(page, Vec2{100, 100}, Vec2{300, 600});
    BenchFramePass();

    uint32_t step = 0;
    const double window = BenchSecondsPerCall([&](unsigned) {
                              for (unsigned i = 0; i < BROADCASTS; ++i)
                                  SetTitle(i % TITLES, ++step);
                              BenchFramePass();
                          }) /
                          BROADCASTS;

    std::vector<AttribTitleKey> keys;
    volatile uint32_t sink = 0;
    const double sorted = BenchSecondsPerCall([&](unsigned) {
                              for (unsigned i = 0; i < BROADCASTS; ++i) {
                                  keys.clear();
                                  for (uint32_t t = 0; t < TITLES; ++t)
                                      keys.push_back(AttribTitleKeyOf(t, t));
                                  std::stable_sort(keys.begin(), keys.end(),
                                                   [](const AttribTitleKey& a, const AttribTitleKey& b) {
                                                       return AttribTitleSortsAfter(b, a);
                                                   });
                                  sink = sink + keys[0].serial;
                              }
                          }) /
                          BROADCASTS;
    printf("%u titles, %u title-changed broadcasts with their re-sorts: %8.4f ms a broadcast; "
           "std::stable_sort of the same rows: %8.4f ms; ratio %.1f\n",
           TITLES, BROADCASTS, window * 1e3, sorted * 1e3, sorted > 0 ? window / sorted : 0);
    FrameDestroy(page);
    BenchFramePass();
    return 0;
}
