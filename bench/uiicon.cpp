// Icon look-ups: the interface's icon cache against a std::unordered_map with
// a std::list for the recency order, both bounded to the item cache's 54
// icons, both loading and closing the same stand-in textures, over one
// recorded stream of 1 M look-ups (windows showing a few dozen icons again
// and again, now and then a new one).  Goal: ratio at most 1.
#include "bench/benchtime.h"
#include "base/rtl/handle.h"
#include "vx/ui/uiicon.h"
#include "vx/ui/uiiconcache.h"

#include <list>
#include <stdint.h>
#include <stdio.h>
#include <unordered_map>
#include <vector>

namespace {

struct StandIn : CHandleObject {};

HGrTexture Load(uint32_t, uint32_t) { return (HGrTexture)HandleCreate(new StandIn, "icon", HandleKey("bnic")); }

// The reference: a map from key to a list position, the list most recent first.
class ListLru {
public:
    explicit ListLru(size_t capacity) : m_capacity(capacity) {}
    ~ListLru() {
        for (const Entry& e : m_order)
            HandleClose(e.texture);
    }
    HGrTexture Get(uint32_t key) {
        auto found = m_index.find(key);
        if (found != m_index.end()) {
            m_order.splice(m_order.begin(), m_order, found->second);
            return found->second->texture;
        }
        if (m_order.size() == m_capacity) {
            HandleClose(m_order.back().texture);
            m_index.erase(m_order.back().key);
            m_order.pop_back();
        }
        m_order.push_front(Entry{key, Load(key, 0)});
        m_index[key] = m_order.begin();
        return m_order.front().texture;
    }

private:
    struct Entry {
        uint32_t   key;
        HGrTexture texture;
    };
    size_t                                                  m_capacity;
    std::list<Entry>                                        m_order;
    std::unordered_map<uint32_t, std::list<Entry>::iterator> m_index;
};

// Nine look-ups in ten among 40 icons on screen, the rest among 2,000.
std::vector<uint32_t> Stream(size_t count) {
    std::vector<uint32_t> keys(count);
    uint32_t seed = 0x2545F491;
    for (uint32_t& k : keys) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t r = seed >> 8;
        k = (r % 10) ? 1 + r / 10 % 40 : 1000 + r / 10 % 2000;
    }
    return keys;
}

volatile uintptr_t s_sink;

}  // namespace

int main() {
    const std::vector<uint32_t> keys = Stream(BenchQuick() ? 10000 : 1000000);
    printf("icon look-ups over %zu recorded keys, cache of %u: ns per look-up (goal: ratio <= 1.00)\n", keys.size(),
           UI_ICON_ITEM_CACHE_SIZE);
    double best = 1, bestRef = 1;
    for (int round = 0; round < (BenchQuick() ? 1 : 5); ++round) {
        double seconds = BenchSecondsPerCall([&](unsigned) {
            UiIconCache cache(UI_ICON_ITEM_CACHE_SIZE, Load);
            for (uint32_t k : keys)
                s_sink = s_sink + (uintptr_t)cache.Get(k, 0);
            cache.Clear();
        });
        double reference = BenchSecondsPerCall([&](unsigned) {
            ListLru cache(UI_ICON_ITEM_CACHE_SIZE);
            for (uint32_t k : keys)
                s_sink = s_sink + (uintptr_t)cache.Get(k);
        });
        best = seconds < best ? seconds : best;
        bestRef = reference < bestRef ? reference : bestRef;
    }
    const double n = (double)keys.size();
    printf("  icon cache          %8.2f\n", best * 1e9 / n);
    printf("  unordered_map+list  %8.2f\n", bestRef * 1e9 / n);
    printf("  ratio               %8.2f\n", bestRef > 0 ? best / bestRef : 0.0);
    return 0;
}
