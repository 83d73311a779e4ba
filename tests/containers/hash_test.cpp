/*
 * Checks the hash functions against fixed results and the intrusive hash table against hand-made
 * cases and a multimap. Items carry their own link, so the table finds it by the offset given at
 * construction, and an item can leave by unlinking itself or by being destroyed. Nodes are filed
 * under a hash that the caller passes to Add, while a separate walk from Head through Next yields
 * them in insertion order whatever the slot count. The tests rely on that order to show that
 * resizing loses and reorders nothing.
 */
#include "vxtest.h"
#include "base/rtl/hash.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {
struct Item {
    uint32_t key = 0;
    CHashLink hashLink;
    uint64_t key8 = 0;
};
using Table = THashTable<Item>;

// Follows the table-wide walk, not the slots, so the result shows insertion order.
std::vector<uint32_t> Keys(const Table& t) {
    std::vector<uint32_t> keys;
    for (Item* i = t.Head(); i; i = t.Next(i))
        keys.push_back(i->key);
    return keys;
}
}  // namespace

TEST(HashKey, ValuesAreStable) {
    // Hashes may be stored, so the table and the formula must never change.
    struct Case {
        uint32_t got, expected;
    } cases[] = {
        {HashBytes("", 0), 0x325D1EAE},
        {HashKeyVal(0), 0x4261EE66},
        {HashKeyVal(1), 0x419ABB80},
        {HashKeyVal(0x12345678), 0x2C3FE7CB},
        {HashKeyVal8(0x0123456789ABCDEFull), 0x59DE8FC0},
        {HashBytes("Vexholm", 7), 0xA02A7109},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(HashTable, InitRoundsSlotCountsUp) {
    struct Case {
        // The count is rounded up to a power of two and to at least 8: 3 gives 8, 9 gives 16 and
        // 1000 gives 1024.
        unsigned asked, slots;
    } cases[] = {{0, 8}, {3, 8}, {8, 8}, {9, 16}, {1000, 1024}, {4096, 4096}};
    for (const Case& c : cases) {
        Table t(offsetof(Item, hashLink), c.asked);
        EXPECT_EQ(t.SlotCount(), c.slots) << c.asked;
    }
}

TEST(HashTable, FifthNodeInASlotDoublesTheSlotsFirst) {
    Table t(offsetof(Item, hashLink), 8);
    Item items[6];
    // Hashes 0, 8, 16, 24 share slot 0 of 8; at 16 slots 8 and 24 move to slot 8.
    uint32_t hashes[] = {0, 8, 16, 24, 32, 40};
    for (int i = 0; i < 4; ++i) {
        items[i].key = hashes[i];
        t.Add(&items[i], hashes[i]);
    }
    EXPECT_EQ(t.SlotCount(), 8u);
    items[4].key = 32;
    // The four nodes in slot 0 make the table double before this one is linked. At 16 slots, 32 &
    // 15 is 0, so it joins 0 and 16 there.
    t.Add(&items[4], 32);
    EXPECT_EQ(t.SlotCount(), 16u);
    // Slot 0 of 16 now holds 0, 16, 32: two more fit before the next doubling.
    items[5].key = 40;
    // 40 & 15 is 8, so this is only the third node in slot 8, after 8 and 24, and the count stays
    // at 16.
    t.Add(&items[5], 40);
    EXPECT_EQ(t.SlotCount(), 16u);
    EXPECT_EQ(Keys(t), (std::vector<uint32_t>{0, 8, 16, 24, 32, 40}));
    for (const Item& i : items)
        EXPECT_EQ(t.Find(i.key), &i);
}

TEST(HashTable, ChainsGrowWithoutLimitAtTheMaximum) {
    Table t(offsetof(Item, hashLink), 8);
    // With one hash for all nodes doubling can't shorten the chain. The table goes from 8 to 16
    // slots, meets this limit and then lets the chain reach 40.
    t.SetMaxSlotCount(16);
    std::vector<Item> items(40);
    for (Item& i : items)
        t.Add(&i, 7);  // one chain
    EXPECT_EQ(t.SlotCount(), 16u);
    Item* n = t.Find(7);
    unsigned found = 0;
    // FindNext goes on from the node it is given and must get the same hash as the Find that began
    // the search.
    for (; n; n = t.FindNext(n, 7))
        ++found;
    EXPECT_EQ(found, 40u);
    EXPECT_EQ(t.Find(8), nullptr);
    // Destroy unlinks the nodes but doesn't free them; the vector still owns the items.
    t.Destroy();
    for (Item& i : items)
        EXPECT_FALSE(i.hashLink.IsLinked());
}

TEST(HashTable, RemovalRehashAndKeyedLookups) {
    Table t(offsetof(Item, hashLink));
    std::vector<std::unique_ptr<Item>> items;
    for (uint32_t k = 0; k < 100; ++k) {
        items.push_back(std::make_unique<Item>());
        items.back()->key = k * 7919;
        // The low half is 5 in every key and k sits in the high half, so a lookup succeeds only if
        // all 64 bits are compared.
        items.back()->key8 = 0x100000000ull * k + 5;
        t.Add(items.back().get(), Table::HashKey(items.back()->key));
    }
    EXPECT_GT(t.SlotCount(), 8u);
    // The item leaves through its own link, with no call on the table.
    items[10]->hashLink.Unlink();
    items[20].reset();  // a node that dies leaves its table
    t.SetSlotCount(2);
    t.SetSlotCount(2);  // the same count changes nothing
    EXPECT_EQ(t.CountNodes(), 98u);
    std::vector<uint32_t> keys = Keys(t);
    // With items 10 and 20 gone, item 11 moves up to position 10 and item 21 to position 19.
    EXPECT_EQ(keys[10], 11u * 7919);  // insertion order survives
    EXPECT_EQ(keys[19], 21u * 7919);
    EXPECT_EQ(t.FindKeyVal(30u * 7919, &Item::key), items[30].get());
    EXPECT_EQ(t.FindKeyVal(10u * 7919, &Item::key), nullptr);
    // 3 is no multiple of 7919, so no item ever had this key.
    EXPECT_EQ(t.FindKeyVal(3u, &Item::key), nullptr);

    Table t8(offsetof(Item, hashLink));
    // An item has a single hashLink and can be in one table at a time, so all must leave the first
    // table before they join the second.
    t.UnlinkAll();
    for (auto& i : items)
        if (i)
            t8.Add(i.get(), Table::HashKey(i->key8));
    EXPECT_EQ(t8.FindKeyVal(0x100000000ull * 42 + 5, &Item::key8), items[42].get());
    EXPECT_EQ(t8.FindKeyVal(0x100000000ull * 42 + 6, &Item::key8), nullptr);
}

TEST(HashTableDeathTest, BadSlotCountsAndUninitialisedTables) {
    Table t(offsetof(Item, hashLink));
    // 12 & 11 is 8, so 12 is no power of two. 1 passes that test and needs the separate lower
    // bound.
    EXPECT_ASSERTION(t.SetSlotCount(12), "!(count & (count - 1))");
    EXPECT_ASSERTION(t.SetSlotCount(1), "count >= 2");
    // A default-constructed table has no link offset yet, so it can neither add nor find.
    Table empty;
    Item i;
    EXPECT_ASSERTION(empty.Add(&i, 1), "m_linkOffset != LINK_OFFSET_UNINIT");
    EXPECT_ASSERTION(empty.Find(1), "m_linkOffset != LINK_OFFSET_UNINIT");
}

TEST(HashTableModel, RandomOperationsMatchMultimap) {
    std::mt19937 rng(99);
    Table t(offsetof(Item, hashLink), 2);
    std::vector<std::unique_ptr<Item>> pool(4000);
    for (auto& p : pool)
        p = std::make_unique<Item>();
    std::multimap<uint32_t, Item*> model;
    std::vector<Item*> order;  // insertion order of the linked nodes
    for (int op = 0; op < 200000; ++op) {
        Item* item = pool[rng() % pool.size()].get();
        // Each operation toggles one random item: an unlinked one gets a new key and is added, a
        // linked one is taken out. The key changes only while the item is unlinked, because Add
        // files it under the hash of the key at that moment.
        if (!item->hashLink.IsLinked()) {
            item->key = rng() % 3000;  // duplicates on purpose
            t.Add(item, Table::HashKey(item->key));
            model.emplace(item->key, item);
            order.push_back(item);
        } else {
            item->hashLink.Unlink();
            auto range = model.equal_range(item->key);
            // Several items may share a key, so the entry to erase is found by its pointer. The
            // loop stops right after the erase, which invalidates the iterator.
            for (auto it = range.first; it != range.second; ++it)
                if (it->second == item) {
                    model.erase(it);
                    break;
                }
            order.erase(std::find(order.begin(), order.end(), item));
        }
        uint32_t probe = rng() % 3000;
        Item* found = t.FindKeyVal(probe, &Item::key);
        auto it = model.find(probe);
        if (it == model.end()) {
            ASSERT_EQ(found, nullptr) << op;
        } else {
            ASSERT_NE(found, nullptr) << op;
            // Only the key is compared, since any of several items with the same key is a valid
            // answer.
            ASSERT_EQ(found->key, probe);
        }
        if (op % 5000 == 0) {
            std::vector<Item*> walk;
            for (Item* i = t.Head(); i; i = t.Next(i))
                walk.push_back(i);
            ASSERT_EQ(walk, order);
            ASSERT_LE(t.SlotCount(), HASH_DEFAULT_MAX_SLOTS);
        }
    }
    EXPECT_EQ(t.CountNodes(), model.size());
    EXPECT_EQ(t.SlotCount(), HASH_DEFAULT_MAX_SLOTS);
}

TEST(HashTable, CaseInsensitiveNames) {
    struct Named {
        CHashLink hashLink;
        const wchar_t* name;
    } items[] = {{{}, L"Brennmoor"}, {{}, L"Ostvald"}, {{}, L"OSTVALD2"}};
    THashTable<Named> t(offsetof(Named, hashLink));
    // The nodes are added under the same case-blind hash that the string lookup relies on; a
    // case-sensitive one would file "Ostvald" where "ostvald" isn't sought.
    for (Named& n : items)
        t.Add(&n, StrHashI(n.name));
    auto nameOf = [](const Named* n) { return n->name; };
    EXPECT_EQ(t.FindStringI(L"ostvald", nameOf), &items[1]);
    EXPECT_EQ(t.FindStringI(L"BRENNMOOR", nameOf), &items[0]);
    // A mere prefix of a stored name must not match.
    EXPECT_EQ(t.FindStringI(L"Ostval", nameOf), nullptr);
}
