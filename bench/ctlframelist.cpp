// Frame lists: sorted insertion of 2,000 items and the full merge sort of
// 2,000 shuffled items against std::stable_sort of the same ids with the same
// comparator (time and comparator calls), and the natural-order comparison
// of texts against the shell's StrCmpLogicalW.
#include "bench/benchtime.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextsel.h"
#include "engine/frame/frameint.h"

#include <windows.h>
#include <shlwapi.h>

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t ITEMS = 2000;
// The full sort's times and call counts are summed over these runs and printed as averages.
constexpr int     SORT_RUNS = 40;

// Both sorts count through ByKey into this one counter, so it is reset before each measured sort
// and read before the next begins.
unsigned s_calls = 0;

// Items keep their key as the frame's user value.
int32_t ItemProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    // The key arrives as the creation parameter, the last argument of CtlFrameListAddItem, and is
    // kept on the frame, where ByKey reads it.
    if (hdr->msgId == FRAME_MSG_CREATE && payload)
        FrameSetUserData(hdr->frameId, (uint32_t)((const FrameMsgCreate*)payload)->createParam);
    return 0;
}

// Returns 1 when a belongs after b and otherwise 0, also for equal keys: 7 against 3 gives 1,
// while 3 against 7 and 5 against 5 give 0. It is never negative, so it can't serve as a less-than
// test without swapping the arguments.
int ByKey(FrameId a, FrameId b) {
    ++s_calls;
    return FrameGetUserData(a) > FrameGetUserData(b);
}

// Seconds on a steady clock with an arbitrary start; only differences between two calls mean
// anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy of the child order, so callers can shuffle it or move the frames without disturbing
// the walk.
std::vector<FrameId> Items(FrameId list) {
    std::vector<FrameId> items;
    for (FrameId f = FrameGetRelation(list, FRAME_RELATION_CHILD_FIRST, 0); f;
         f = FrameGetRelation(list, FRAME_RELATION_CHILD_NEXT, f))
        items.push_back(f);
    return items;
}

// Measures the list's sorting in two ways, as items are added and all at once, and checks each
// result against std::stable_sort.
void BenchSorting() {
    std::mt19937 random(2000);
    // With 2,000 items on 500 keys, a key occurs about four times, so the order of equal items
    // matters. The fixed seed gives the same keys in every execution.
    std::vector<uint32_t> keys(ITEMS);
    for (uint32_t& k : keys)
        k = random() % 500;

    // Sorted insertion: a list built item by item with the handler set,
    // against the same build without one (the frames' own cost) followed by
    // std::stable_sort of its ids, taken in turns so that a change of the
    // machine's load falls on both.
    const auto build = [&](bool sorted, double* took) {
        // The handler is set before the first item, so each addition has to find its place.
        // Creating the list stays outside the timing.
        FrameId list = FrameCreate(0, 0, 1, CtlFrameListProc, 0, nullptr);
        if (sorted)
            CtlFrameListSetSortHandler(list, ByKey);
        const double start = Now();
        for (int32_t i = 0; i < ITEMS; ++i)
            CtlFrameListAddItem(list, 0, i + 1, ItemProc, keys[i]);
        *took = Now() - start;
        return list;
    };
    // The two lists hold different frames, so their ids can't be compared; their sequences of keys
    // can.
    const auto keysOf = [](const std::vector<FrameId>& ids) {
        std::vector<uint32_t> out;
        for (FrameId f : ids)
            out.push_back(FrameGetUserData(f));
        return out;
    };
    std::vector<double> insertions, ratios, plains, stables;
    unsigned insertionCalls = 0, disagree = 0;
    const int rounds = BenchQuick() ? 1 : 25;
    for (int round = 0; round < rounds; ++round) {
        double sorted = 0, plain = 0;
        s_calls = 0;
        FrameId list = build(true, &sorted);
        // Read before std::stable_sort adds its own calls. The keys are the same in each round, so
        // the last round's count is the one printed.
        insertionCalls = s_calls;
        const std::vector<uint32_t> ourKeys = keysOf(Items(list));
        FrameDestroy(list);
        list = build(false, &plain);
        std::vector<FrameId> ids = Items(list);
        const double start = Now();
        // Swapping the arguments turns ByKey into the strict less-than that std::stable_sort
        // requires: for keys 3 and 7 it asks whether 7 > 3 and yields true; equal keys yield false
        // both ways.
        std::stable_sort(ids.begin(), ids.end(), [](FrameId a, FrameId b) { return ByKey(b, a) != 0; });
        const double stable = Now() - start;
        disagree += keysOf(ids) != ourKeys;
        FrameDestroy(list);
        FrameReleaseIds();
        insertions.push_back(sorted);
        plains.push_back(plain);
        stables.push_back(stable);
        // Only the extra cost of sorting is compared. If the sorted build took 5 ms, the plain one
        // 3 ms and std::stable_sort 0.5 ms, the ratio would be 4.
        ratios.push_back((sorted - plain) / stable);
    }
    // The full sort of a shuffled list, and std::stable_sort of its ids.
    FrameId list = FrameCreate(0, 0, 1, CtlFrameListProc, 0, nullptr);
    for (int32_t i = 0; i < ITEMS; ++i)
        CtlFrameListAddItem(list, 0, i + 1, ItemProc, keys[i]);
    double ours = 0, theirs = 0;
    unsigned ourCalls = 0, theirCalls = 0;
    for (int run = 0; run < SORT_RUNS; ++run) {
        // A shuffled copy decides the order in which the frames are moved to one end of their
        // siblings. The generator runs on, so each run gets a new shuffle.
        std::vector<FrameId> items = Items(list);
        std::shuffle(items.begin(), items.end(), random);
        for (FrameId f : items)
            FrameMoveSibling(f, 1, 0);
        // The order is read back from the list, so std::stable_sort starts from exactly the
        // sequence that the list is about to sort.
        std::vector<FrameId> ids = Items(list);
        // Takes off the handler of the previous run outside the timed part; setting it again below
        // is what starts the sort.
        CtlFrameListSetSortHandler(list, nullptr);
        s_calls = 0;
        double start = Now();
        CtlFrameListSetSortHandler(list, ByKey);  // sorts at once
        ours += Now() - start;
        ourCalls += s_calls;
        s_calls = 0;
        start = Now();
        std::stable_sort(ids.begin(), ids.end(), [](FrameId a, FrameId b) { return ByKey(b, a) != 0; });
        theirs += Now() - start;
        theirCalls += s_calls;
        // Here both sorts worked on the same frames, so ids are compared. This is stricter than
        // comparing keys: items with equal keys must also have kept their order.
        if (ids != Items(list))
            printf("The sorts disagree in run %d\n", run);
    }
    FrameDestroy(list);
    FrameReleaseIds();

    // Sorted so that the front, middle and back elements are the minimum, median and maximum; with
    // a single round all three are the same.
    std::sort(insertions.begin(), insertions.end());
    std::sort(ratios.begin(), ratios.end());
    // Takes the fastest time of each kind, possibly from different rounds, as the figure least
    // disturbed by other load.
    const double best = (insertions.front() - *std::min_element(plains.begin(), plains.end())) /
                        *std::min_element(stables.begin(), stables.end());
    printf("Sorted insertion of %d items (keys 0 to 499): %8.3f ms, %9u comparator calls\n", ITEMS,
           insertions[insertions.size() / 2] * 1e3, insertionCalls);
    printf("Its sorting (less the unsorted build) against std::stable_sort of the ids, %d runs:\n"
           "  %.2fx / %.2fx / %.2fx (min / median / max of the runs), %.2fx of the fastest runs%s\n",
           rounds, ratios.front(), ratios[ratios.size() / 2], ratios.back(), best,
           disagree ? "; THE ORDERS DISAGREE" : "");
    printf("Full merge sort of %d shuffled items:        %8.3f ms, %9.0f comparator calls\n", ITEMS,
           ours / SORT_RUNS * 1e3, (double)ourCalls / SORT_RUNS);
    printf("std::stable_sort of the same %d ids:         %8.3f ms, %9.0f comparator calls\n", ITEMS,
           theirs / SORT_RUNS * 1e3, (double)theirCalls / SORT_RUNS);
}

void BenchCompare() {
    // Names like an inventory's: a word, a number, a separator, a number.
    std::mt19937 random(64);
    // "item" and "Item" differ only in case, so the pairs include ones on which the two
    // comparisons may disagree.
    const wchar_t* words[] = {L"item", L"Item", L"shard", L"rune", L"cloak", L"file"};
    std::vector<std::wstring> texts(4096);
    for (std::wstring& t : texts) {
        // The longest text, such as "shard199-v19", has 12 characters, well within the buffer.
        wchar_t buffer[64];
        swprintf(buffer, 64, L"%ls%u-v%u", words[random() % 6], (unsigned)(random() % 200),
                 (unsigned)(random() % 20));
        t = buffer;
    }
    int sink = 0;
    const double ours = BenchSecondsPerCall([&](unsigned call) {
        const std::wstring& a = texts[call % texts.size()];
        // Call 1 pairs text 1 with text 8. No text meets itself: 7i + 1 = i modulo 4096 would need
        // 6i + 1, an odd number, to be a multiple of 4096.
        const std::wstring& b = texts[(call * 7 + 1) % texts.size()];
        sink += CtlTextSelectableCompareText(a.c_str(), b.c_str());
    });
    const double shell = BenchSecondsPerCall([&](unsigned call) {
        const std::wstring& a = texts[call % texts.size()];
        const std::wstring& b = texts[(call * 7 + 1) % texts.size()];
        sink += StrCmpLogicalW(a.c_str(), b.c_str());
    });
    unsigned agree = 0, pairs = 0;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::wstring& a = texts[i];
        const std::wstring& b = texts[(i * 7 + 1) % texts.size()];
        const int x = CtlTextSelectableCompareText(a.c_str(), b.c_str());
        const int y = StrCmpLogicalW(a.c_str(), b.c_str());
        // Only the signs are compared, since the sizes of the results carry no meaning: -1 and -5
        // agree, 0 and 1 do not.
        agree += (x > 0) == (y > 0) && (x < 0) == (y < 0);
        ++pairs;
    }
    printf("Natural-order comparison of names like \"rune12-v3\": %7.1f ns a pair\n", ours * 1e9);
    printf("StrCmpLogicalW on the same pairs:                    %7.1f ns a pair (%.1fx)\n", shell * 1e9,
           shell / ours);
    // The last argument depends on sink, so the compiler can't discard the comparisons timed
    // above; at most it prints an extra space.
    printf("Same sign on %u of %u pairs (the shell folds case, this order does not)%s\n", agree, pairs,
           sink == 12345 ? " " : "");
}

}  // namespace

int main() {
    // The root must exist before BenchSorting creates its lists, and is destroyed only after both
    // benchmarks are done.
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    BenchSorting();
    BenchCompare();
    FrameRootDestroy();
    FrameReleaseIds();
    return 0;
}
