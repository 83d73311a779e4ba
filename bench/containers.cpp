// Lookups in the intrusive hash table and the B-tree against the standard
// containers on the same keys; also the key hash in MB/s.  Goal: no slower
// than std::unordered_map / std::map.
#include "base/rtl/btree.h"
#include "base/rtl/hash.h"

#include <stdio.h>

#include <chrono>
#include <map>
#include <random>
#include <unordered_map>
#include <vector>

using Clock = std::chrono::steady_clock;
static volatile uintptr_t s_sink;

// Nanoseconds per call of lookup(key) over the probe keys, repeated for at least 0.3 s.
template <class Lookup> static double NsPerLookup(const std::vector<uint32_t>& probes, Lookup lookup) {
    size_t calls = 0;
    uintptr_t acc = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        for (uint32_t k : probes)
            acc += (uintptr_t)lookup(k);
        // Counted a whole pass at a time, as the clock is read only between passes; 0.3 s over 10
        // million lookups gives 30 ns.
        calls += probes.size();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.3);
    // The sum of all results goes to a volatile, so the lookups feeding it cannot be optimised
    // away.
    s_sink = acc;
    return seconds * 1e9 / calls;
}

// The link sits inside the node, so a table refers to the nodes where they lie: they must neither
// move nor be freed while linked.
struct Node {
    CHashLink hashLink;
    uint32_t key;
    uint32_t value;
};

struct Rec {
    uint32_t key;
    uint32_t value;
};

// Reads the key as a bare uint32_t, which also suits a pointer to a whole Rec, whose first member
// is its key. It compares rather than subtracts because an unsigned difference wraps: 1 -
// 0xFFFFFFFF is 2, which would order 1 after the largest key.
static int CompareRec(const void* key, const void* record, void*) {
    uint32_t a = *(const uint32_t*)key, b = ((const Rec*)record)->key;
    return a < b ? -1 : a > b;
}

struct KeyValHasher {
    size_t operator()(uint32_t key) const { return HashKeyVal(key); }
};

// The ratio is std's time over ours, so above 1 means ours is faster: 50 ns against 100 ns prints
// 2.00x. A SLOWER mark does not change the exit code.
static void Report(const char* what, unsigned n, double ours, double std) {
    printf("%-34s %7u keys: %7.1f ns, std %7.1f ns  (%.2fx)%s\n", what, n, ours, std, std / ours,
           ours <= std ? "" : "  SLOWER");
}

int main() {
    std::mt19937 rng(42);
    for (unsigned n : {1000u, 100000u}) {
        std::vector<uint32_t> keys(n);
        for (uint32_t& k : keys)
            k = rng();
        // Half the probes hit, half miss.
        std::vector<uint32_t> probes;
        // Odd i takes a stored key. Even i takes any 32-bit value, which even among 100000 keys is
        // a stored one only about once in 43000 draws.
        for (unsigned i = 0; i < 4096; ++i)
            probes.push_back(i % 2 ? keys[rng() % n] : rng());

        std::vector<Node> nodes(n);
        THashTable<Node> table(offsetof(Node, hashLink), 8);
        // For 100000 keys the limit is raised to 131072 slots, enough for less than one node a
        // slot on average.
        table.SetMaxSlotCount(n > 1024 ? 1u << 17 : HASH_DEFAULT_MAX_SLOTS);
        std::unordered_map<uint32_t, uint32_t> umap;
        std::unordered_map<uint32_t, uint32_t, KeyValHasher> umapKeyVal;
        // The comparer is a template argument here, so its calls can be inlined; plainTree is
        // handed the same function at run time through Init.
        TBTree<Rec, CompareRec> tree;
        tree.Init();
        TBTree<Rec> plainTree;
        plainTree.Init(CompareRec);
        std::map<uint32_t, uint32_t> map;
        for (unsigned i = 0; i < n; ++i) {
            nodes[i].key = keys[i];
            nodes[i].value = i;
            table.Add(&nodes[i], HashKeyVal(keys[i]));
            umap.emplace(keys[i], i);
            umapKeyVal.emplace(keys[i], i);
            tree.Insert({keys[i], i});
            plainTree.Insert({keys[i], i});
            map.emplace(keys[i], i);
        }

        double stdHash = NsPerLookup(probes, [&](uint32_t k) {
            auto it = umap.find(k);
            return it == umap.end() ? 0u : it->second;
        });
        double ourKeyVal = NsPerLookup(probes, [&](uint32_t k) {
            // Has to search by the same hash the nodes were added under, HashKeyVal of the key.
            Node* node = table.FindKeyVal(k, &Node::key);
            return node ? node->value : 0u;
        });
        Report("hash table, HashKeyVal keys", n, ourKeyVal, stdHash);
        // Our figure is reused and only std is timed again, now with our hash, so this row
        // compares the containers without the difference in hash functions.
        Report("  against std with HashKeyVal too", n, ourKeyVal, NsPerLookup(probes, [&](uint32_t k) {
                   auto it = umapKeyVal.find(k);
                   return it == umapKeyVal.end() ? 0u : it->second;
               }));

        // Tables of ids hash by the id itself.
        THashTable<Node> idTable(offsetof(Node, hashLink), 8);
        idTable.SetMaxSlotCount(n > 1024 ? 1u << 17 : HASH_DEFAULT_MAX_SLOTS);
        // These nodes are chained through the same hashLink as in the first table, so that table's
        // lookups must all be timed before this loop.
        for (Node& node : nodes)
            idTable.Add(&node, node.key);
        Report("hash table, id keys", n, NsPerLookup(probes, [&](uint32_t k) {
                   // The hash is the whole 32-bit key, so equal hashes mean equal keys and no key
                   // needs to be passed for comparison.
                   Node* node = idTable.Find(k);
                   return node ? node->value : 0u;
               }),
               stdHash);

        double stdMap = NsPerLookup(probes, [&](uint32_t k) {
            auto it = map.find(k);
            return it == map.end() ? 0u : it->second;
        });
        Report("B-tree, compare expanded in place", n, NsPerLookup(probes, [&](uint32_t k) {
                   Rec* r = tree.Find(&k);
                   return r ? r->value : 0u;
               }),
               stdMap);
        Report("B-tree, compare by pointer", n, NsPerLookup(probes, [&](uint32_t k) {
                   Rec* r = plainTree.Find(&k);
                   return r ? r->value : 0u;
               }),
               stdMap);
        idTable.Destroy();
        table.Destroy();
    }

    std::vector<uint8_t> text(1 << 16);
    for (uint8_t& b : text)
        b = (uint8_t)rng();
    size_t bytes = 0;
    uint32_t acc = 0;
    Clock::time_point start = Clock::now();
    double seconds;
    do {
        acc += HashBytes(text.data(), text.size());
        bytes += text.size();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 0.3);
    s_sink = acc;
    // Divided by 1048576, so a megabyte here is 2^20 bytes, or 16 passes over the 64 KB buffer.
    printf("HashBytes: %.1f MB/s\n", bytes / seconds / (1024.0 * 1024.0));
    return 0;
}
