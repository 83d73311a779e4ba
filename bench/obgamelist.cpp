// The observable game list: a reload of 200 listed games of which 100 were
// replaced (the 100 gone removed, the 100 new added, then the frame that
// lays the list out), as a ratio to rebuilding all 200 entries with the
// same frame (goal: at most 0.6).  Beside it, the auto-observe rotation:
// an update with 200 eligible keys followed by a pick, as a ratio to one
// std::shuffle of the same keys.  The device's commands are dropped.
#include "benchtime.h"
#include "benchui.h"

#include "vx/mission/msclicomp.h"
#include "vx/ui/game/observe/obgamelist.h"
#include "vx/ui/game/observe/obgameselect.h"

#include <stdio.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

constexpr unsigned GAMES = 200, REPLACED = 100;

MissionObserveMatch Game(uint32_t key) {
    MissionObserveMatch m = {};
    m.gameKey = key;
    m.mission = 1 + key % 40;
    m.minutes = key % 50;
    return m;
}

void Add(FrameId list, uint32_t first, uint32_t count) {
    for (uint32_t key = first; key < first + count; ++key) {
        const MissionObserveMatch m = Game(key);
        FrameSendMsg(list, OB_LIST_MSG_ADD, &m, nullptr);
    }
}

}  // namespace

int main() {
    BenchUiSession session(L"obgamelist", BENCH_UI_PREFS);
    if (!session.ready)
        return 1;
    const FrameId list = FrameCreate(0, 0, 1, ObGameListProc, 0, nullptr);
    FrameSetRect(list, Vec2{0, 0}, Vec2{400, 600});

    // Keys 1-200 listed; each reload swaps the half 1-100 and 201-300.
    Add(list, 1, GAMES);
    BenchFramePass();
    bool low = true;
    const double diff = BenchSecondsPerCall([&](unsigned) {
        const uint32_t gone = low ? 1 : 1 + GAMES, fresh = low ? 1 + GAMES : 1;
        for (uint32_t key = gone; key < gone + REPLACED; ++key)
            FrameSendMsg(list, OB_LIST_MSG_REMOVE, &key, nullptr);
        Add(list, fresh, REPLACED);
        BenchFramePass();
        low = !low;
    });
    // The reloads kept the count and swapped the keys.
    TArray<uint32_t> afterDiff;
    const ObKeyCollect collected = {OB_KEYS_ALL, &afterDiff};
    FrameSendMsg(list, OB_LIST_MSG_COLLECT, &collected, nullptr);
    const bool swapped = afterDiff.Count() == GAMES;
    const double rebuild = BenchSecondsPerCall([&](unsigned) {
        FrameSendMsg(list, OB_LIST_MSG_CLEAR, nullptr, nullptr);
        Add(list, 1, GAMES);
        BenchFramePass();
    });
    TArray<uint32_t> keys;
    const ObKeyCollect all = {OB_KEYS_ALL, &keys};
    FrameSendMsg(list, OB_LIST_MSG_COLLECT, &all, nullptr);
    if (keys.Count() != GAMES || !swapped) {
        printf("obgamelist: %u games listed after the reloads and %u after a rebuild, not %u\n", afterDiff.Count(),
               keys.Count(), GAMES);
        return 1;
    }
    printf("Reload of %u listed games, %u replaced, with its frame: %8.3f ms; rebuilding all %u: %8.3f ms; "
           "ratio %.2f (goal <= 0.6)\n",
           GAMES, REPLACED, diff * 1e3, GAMES, rebuild * 1e3, diff / rebuild);
    FrameDestroy(list);
    BenchFramePass();

    std::vector<uint32_t> eligible(GAMES);
    for (uint32_t i = 0; i < GAMES; ++i)
        eligible[i] = 0x1000 + i;
    uint32_t picked = 0;
    const double rotation = BenchSecondsPerCall([&](unsigned) {
        ObAutoObserveResetForTest();
        ObAutoObserveUpdate(eligible.data(), GAMES);
        picked = ObAutoObservePickNext();
    });
    std::mt19937        rng(210);
    std::vector<uint32_t> shuffled = eligible;
    const double shuffle = BenchSecondsPerCall([&](unsigned) { std::shuffle(shuffled.begin(), shuffled.end(), rng); });
    ObAutoObserveResetForTest();
    if (!picked) {
        printf("obgamelist: the rotation picked nothing\n");
        return 1;
    }
    printf("Rotation update and pick over %u keys: %8.4f ms; one std::shuffle of them: %8.4f ms; ratio %.2f\n", GAMES,
           rotation * 1e3, shuffle * 1e3, rotation / shuffle);
    return 0;
}
