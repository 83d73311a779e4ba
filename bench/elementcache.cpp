// The crafting page's element cache: 160 material stacks of the real item
// client spread over the 41 elements, each added and then removed again
// (the cache's updates per second), against one std::multiset per element
// ordered by quantity inserting and erasing the same stacks with the same
// item client reads (the ratio).  A quantity change is timed the same way
// against an erase and an insert.
#include "benchitem.h"
#include "benchtime.h"
#include "benchui.h"

#include "vx/const/constitem.h"
#include "vx/ui/game/vendor/vendor.h"

#include <stdio.h>

#include <random>
#include <set>
#include <vector>

namespace {

constexpr unsigned STACKS = 160;
constexpr uint32_t FIRST_ITEM = 2000, KIND_ELEMENT = 592;

struct Stack {
    uint32_t quantity, item;
};
struct ByQuantity {
    bool operator()(const Stack& a, const Stack& b) const { return a.quantity < b.quantity; }
};

// The peer: what the cache keeps, in the standard library's sorted tree.
struct MultisetCache {
    std::multiset<Stack, ByQuantity> elements[ITEM_ELEMENTS];
    uint32_t                         totals[ITEM_ELEMENTS] = {};

    bool Add(uint32_t item) {
        const ItemData* data = ItemCliGetData(item);
        const uint32_t  element = ItemCliGetElement(item);
        if (!data || data->type != VN_ITEM_TYPE_MATERIAL || element >= ITEM_ELEMENTS)
            return false;
        const uint32_t quantity = ItemCliGetQuantity(item);
        elements[element].insert({quantity, item});
        totals[element] += quantity;
        return true;
    }
    bool Remove(uint32_t item) {
        const uint32_t element = ItemCliGetElement(item);
        if (element >= ITEM_ELEMENTS)
            return false;
        auto& set = elements[element];
        for (auto it = set.begin(); it != set.end(); ++it)
            if (it->item == item) {
                totals[element] -= it->quantity;
                set.erase(it);
                return true;
            }
        return false;
    }
};

}  // namespace

int main() {
    BenchUiSession ui(L"elementcache", 0);
    if (!ui.ready)
        return 1;
    const BenchItemLinksInForce itemLinks;
    std::mt19937                rng(160);
    std::vector<uint32_t>       items;
    for (uint32_t i = 0; i < STACKS; ++i) {
        const uint32_t item = FIRST_ITEM + i;
        bool           existed = false;
        ItemCliSrvSetGeneral(item, 0x1000 + item, VN_ITEM_TYPE_MATERIAL, 0, 0, 0, 0, 0, 1, false, &existed);
        const uint32_t modifier = KIND_ELEMENT << 20 | (uint32_t)(rng() % ITEM_ELEMENTS) << 8;
        ItemCliSrvSetDetail(item, 600 + item, 1 + rng() % 250, L"Material", 1, &modifier);
        items.push_back(item);
    }

    VnElementCacheCreate();
    // Each side runs for its own time, so each is held to its own call count.
    unsigned ourChanges = 0, peerChanges = 0, ourCalls = 0, peerCalls = 0;
    const double ours = BenchSecondsPerCall([&](unsigned) {
        ++ourCalls;
        for (uint32_t item : items)
            ourChanges += VnElementCacheAddItem(item);
        for (uint32_t item : items)
            ourChanges += VnElementCacheRemoveItem(item);
    });
    const unsigned reused = VnElementCachePoolSize();
    MultisetCache peer;
    const double  theirs = BenchSecondsPerCall([&](unsigned) {
        ++peerCalls;
        for (uint32_t item : items)
            peerChanges += peer.Add(item);
        for (uint32_t item : items)
            peerChanges += peer.Remove(item);
    });

    // A quantity change of every stack: the cache re-sorts in place; the
    // peer erases and inserts.
    for (uint32_t item : items) {
        VnElementCacheAddItem(item);
        peer.Add(item);
    }
    std::vector<uint32_t> quantities[2];
    for (uint32_t item : items) {
        quantities[0].push_back(ItemCliGetQuantity(item));
        quantities[1].push_back(1 + rng() % 250);
    }
    unsigned   flips = 0, ourUpdates = 0;
    const auto flip = [&]() {
        // The item client's own change, outside both timings.
        const std::vector<uint32_t>& to = quantities[++flips & 1];
        for (size_t i = 0; i < items.size(); ++i) {
            const uint32_t modifier = KIND_ELEMENT << 20 | ItemCliGetElement(items[i]) << 8;
            ItemCliSrvSetDetail(items[i], 600 + items[i], to[i], L"Material", 1, &modifier);
        }
    };
    double ourUpdate = 0, peerUpdate = 0;
    const unsigned rounds = BenchQuick() ? 2 : 400;
    for (unsigned r = 0; r < rounds; ++r) {
        flip();
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        for (uint32_t item : items)
            ourUpdates += VnElementCacheUpdateItem(item);
        ourUpdate += BenchSince(start);
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < items.size(); ++i) {
            // The peer's copy of the stack still has the old quantity: find
            // it by item, erase it, insert the new.
            const uint32_t element = ItemCliGetElement(items[i]);
            auto&          set = peer.elements[element];
            for (auto it = set.begin(); it != set.end(); ++it)
                if (it->item == items[i]) {
                    peer.totals[element] -= it->quantity;
                    set.erase(it);
                    break;
                }
            const uint32_t quantity = ItemCliGetQuantity(items[i]);
            set.insert({quantity, items[i]});
            peer.totals[element] += quantity;
        }
        peerUpdate += BenchSince(start);
    }
    bool agree = true;
    for (uint32_t e = 0; e < ITEM_ELEMENTS; ++e)
        agree = agree && VnElementCacheGetCount(e) == peer.totals[e];
    VnElementCacheDestroy();
    ItemCliReset();

    const double ourRate = 2.0 * STACKS / ours, peerRate = 2.0 * STACKS / theirs;
    const double ourUpdateRate = (double)rounds * STACKS / ourUpdate, peerUpdateRate = (double)rounds * STACKS / peerUpdate;
    printf("Element cache, %u material stacks over %u elements: adds and removes %10.0f a second against "
           "std::multiset insert and erase %10.0f (ratio %.2f); quantity changes %10.0f a second against erase and "
           "insert %10.0f (ratio %.2f); pool of %u nodes\n",
           STACKS, ITEM_ELEMENTS, ourRate, peerRate, ourRate / peerRate, ourUpdateRate, peerUpdateRate,
           ourUpdateRate / peerUpdateRate, reused);
    // Every stack counted by both, the pool never past the stacks, the same
    // totals: or the figures measured something else.
    return ourChanges == ourCalls * 2 * STACKS && peerChanges == peerCalls * 2 * STACKS && reused == STACKS + 1 &&
                   agree && ourUpdates > 0
               ? 0
               : 1;
}
