// The quest log with many quests: the log created over 150 quests in 20
// regions (its first two frames included), in milliseconds; and one quest
// added through the character client (UI_MSG_QUEST_ADDED finding its group
// and sorting its entry in) to a log holding 10 and holding 150 quests, as
// a ratio (the group look-up and the entry's insert must not grow with the
// log: goal close to 1).  The added quest is removed again outside the
// timing.  The bench has no string files (names stay coded); the device's
// commands are dropped.
#include "benchtime.h"
#include "benchui.h"

#include "engine/text/text.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/quest/questlog.h"

#include <chrono>
#include <string>
#include <vector>

#include <stdio.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned REGIONS = 20, QUESTS = 150, FEW = 10;
constexpr uint32_t PROBE = 9000;  // quests added and taken out again: 9001 to 9010

// Quest `id` in region id % 20, as server message 79 gives it.
void AddQuest(uint32_t id) {
    const std::wstring name = TextEncode(5000 + id % 1000);
    const std::wstring region = TextEncode(7000 + id % REGIONS);
    CharCliQuestAddUnplaced(id, 0, name.c_str(), region.c_str(), L"", 0);
}

void RemoveAll(unsigned count) {
    for (uint32_t id = 1; id <= count; ++id)
        CharCliQuestRemove(id);
}

FrameId OpenLog() {
    const FrameId log = FrameCreate(0, 0, 1, QuestLogProc, 0, nullptr);
    FrameSetRect(log, {100, 100}, {640, 480});
    BenchFramePass();
    BenchFramePass();
    return log;
}

// Seconds of one add to a log of `count` quests.
double PerAdd(unsigned count) {
    for (uint32_t id = 1; id <= count; ++id)
        AddQuest(id);
    const FrameId log = OpenLog();
    std::vector<double> samples;
    const unsigned      rounds = BenchQuick() ? 4 : 400;
    for (unsigned r = 0; r < rounds; ++r) {
        // Into groups both logs hold (regions 1 to 10).
        const uint32_t          probe = PROBE + 1 + r % FEW;
        const Clock::time_point start = Clock::now();
        AddQuest(probe);
        samples.push_back(BenchSince(start));
        BenchFramePass();
        CharCliQuestRemove(probe);
        BenchFramePass();
    }
    FrameDestroy(log);
    BenchFramePass();
    RemoveAll(count);
    return BenchPercentile(samples, 0.5);
}

}  // namespace

int main() {
    BenchUiSession ui(L"questlog", BENCH_UI_PREFS | BENCH_UI_ICONS);
    if (!ui.ready)
        return 1;

    for (uint32_t id = 1; id <= QUESTS; ++id)
        AddQuest(id);
    std::vector<double> creates;
    for (unsigned r = 0; r < (BenchQuick() ? 2u : 20u); ++r) {
        const Clock::time_point start = Clock::now();
        const FrameId           log = OpenLog();
        creates.push_back(BenchSince(start));
        FrameDestroy(log);
        BenchFramePass();
    }
    RemoveAll(QUESTS);
    printf("Quest log over %u quests in %u regions: created in %8.3f ms (median of %zu)\n", QUESTS, REGIONS,
           BenchPercentile(creates, 0.5) * 1e3, creates.size());

    const double few = PerAdd(FEW), many = PerAdd(QUESTS);
    printf("One quest added to a log of %u: %8.3f us; of %u: %8.3f us; ratio %.2f (goal close to 1)\n", FEW,
           few * 1e6, QUESTS, many * 1e6, few > 0 ? many / few : 0);
    return 0;
}
