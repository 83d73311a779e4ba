// Constant tables: the start-up index build, the dye-mix colour unpack and
// dealing every profession's sealed deck.
#include "base/rtl/array.h"
#include "vx/const/constindex.h"
#include "vx/const/constitem.h"
#include "vx/const/programmer/constsealeddeck.h"

#include <stdio.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

// Volatile, so the store after each unpack has to be made and the optimiser cannot drop the value
// it depends on.
static volatile float s_sink;

// Seconds per call of fn, over at least half a second.
template <class Fn> static double PerCall(Fn fn) {
    unsigned calls = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        // The clock is read once per 256 calls, so its cost hardly weighs on a fast fn; calls runs
        // on across batches, handing fn 0, 1, 2 and so on as its varying input.
        for (unsigned i = 0; i < 256; ++i)
            fn(calls++);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.5);
    return seconds / calls;
}

int main() {
    double index = PerCall([](unsigned) {
        ConstAttribIndexBuild();
        ConstStoreIndexBuild();
    });
    printf("start-up index build:           %8.2f us (goal 1000 us)\n", index * 1e6);

    ItemColorShift shift;
    double single = PerCall([&](unsigned i) {
        ConstItemColorUnpack(1 + i % 13, i % 50, &shift);
        s_sink = shift.hue;
    });
    double mix = PerCall([&](unsigned i) {
        // The ORs set the low bit of all four hex digits, so none is ever zero: i = 0x20 gives
        // 0x1131.
        ConstItemColorUnpack(0x1000 | (i & 0xFFF) | 0x111, i % 50, &shift);
        s_sink = shift.hue;
    });
    printf("ConstItemColorUnpack one dye:   %8.3f us (goal 1 us)\n", single * 1e6);
    printf("ConstItemColorUnpack four dyes: %8.3f us (goal 1 us)\n", mix * 1e6);

    TArray<uint32_t> pool;
    double deal = PerCall([&](unsigned i) {
        // Emptied on each call, so the count printed below is of one deal, not a running total.
        pool.SetCount(0);
        ConstSealedDeckDeal(&pool, 1000 + i, 20, 11, false);
    });
    printf("sealed deck, every profession:  %8.2f us (goal 50 us; %u skills)\n", deal * 1e6, pool.Count());
    return 0;
}
