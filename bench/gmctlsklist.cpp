// Regrouping a skill list of every skill in the table: the whole list is
// filled under the attribute grouping, then the sort method switches to
// cost and back, each switch regrouping every entry and followed by the
// frame that lays it out and shows it (goal: under 50 ms a switch, that
// frame included; its part is printed too).  Beside it, the sort step
// alone: the groups' and entries' keys of the cost grouping placed by the
// list's ordered insertion against std::stable_sort of the same keys (the
// ratio).  The device's commands are dropped; names are not decoded, so
// entries keep their insertion order.
#include "benchframe.h"
#include "benchtime.h"

#include "engine/controls/ctlframelist.h"
#include "vx/const/const.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct Key {
    uint32_t     sortCode;
    std::wstring title;
};
bool Before(const Key& a, const Key& b) {
    return GmCtlSkillListCompareGroups(a.sortCode, a.title.c_str(), b.sortCode, b.title.c_str()) < 0;
}

std::vector<Key> Keys(uint32_t method) {
    std::vector<Key> keys;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const GmCtlSkillListGroupKey k = GmCtlSkillListGroupOf(method, skill, 0);
        keys.push_back({k.sortCode, k.title});
    }
    return keys;
}

// The list's way: each key finds its place among those placed so far.
double OrderedInsertion(const std::vector<Key>& keys) {
    std::vector<Key> placed;
    return BenchSecondsPerCall([&](unsigned) {
        placed.clear();
        for (const Key& k : keys)
            placed.insert(std::upper_bound(placed.begin(), placed.end(), k, Before), k);
    });
}

double StableSort(const std::vector<Key>& keys) {
    std::vector<Key> sorted;
    return BenchSecondsPerCall([&](unsigned) {
        sorted = keys;
        std::stable_sort(sorted.begin(), sorted.end(), Before);
    });
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    PrefInitialize();
    SkillListContextCreate();
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_ATTRIBUTE);
    PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, 2);
    const FrameId list = FrameCreate(0, 0, 1, GmCtlSkListProc, 0, nullptr);
    FrameSetRect(list, Vec2{0, 0}, Vec2{600, 700});
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill) {
        const GmCtlSkillListEntry e = {skill, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
    }
    BenchFramePass();
    uint32_t method = SKILL_LIST_SORT_BY_ATTRIBUTE;
    for (uint32_t view : {2u, 0u}) {
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, view);
        // Each switch on its own too: a slow one among fast ones shows in
        // the spread, not in the mean.
        std::vector<double> switches, passes;
        const double regroup = BenchSecondsPerCall([&](unsigned) {
            method = method == SKILL_LIST_SORT_BY_COST ? SKILL_LIST_SORT_BY_ATTRIBUTE : SKILL_LIST_SORT_BY_COST;
            const auto start = std::chrono::steady_clock::now();
            PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, method);
            const auto mid = std::chrono::steady_clock::now();
            BenchFramePass();
            passes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - mid).count());
            switches.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
        printf("Regrouping %u skills in view %u: %8.3f ms a switch (min %.3f, median %.3f, max %.3f ms over %zu; "
               "goal < 50 ms)\n",
               CONST_SKILLS - 1, view, regroup * 1e3, BenchPercentile(switches, 0) * 1e3,
               BenchPercentile(switches, 0.5) * 1e3, BenchPercentile(switches, 1) * 1e3, switches.size());
        printf("  of which the next frame: median %.3f ms\n", BenchPercentile(passes, 0.5) * 1e3);
    }

    const std::vector<Key> keys = Keys(SKILL_LIST_SORT_BY_COST);
    const double inserted = OrderedInsertion(keys), sorted = StableSort(keys);
    printf("Sort step of %zu keys: ordered insertion %8.3f ms, std::stable_sort %8.3f ms, ratio %.2f\n", keys.size(),
           inserted * 1e3, sorted * 1e3, inserted / sorted);
    FrameDestroy(list);
    BenchFramePass();
    SkillListContextDestroy();
    return 0;
}
