// FIFO, tag list and rings with an owner.
#include "vxtest.h"
#include "base/rtl/fifo.h"
#include "base/rtl/ring.h"
#include "base/rtl/taglist.h"

#include <deque>
#include <list>
#include <random>
#include <vector>

// Each row gives the request, the current capacity and the step, then the expected capacity and
// the step left behind. For 45 at 30 with step 20, capacity plus step is 50 and the request
// rounded up to the step is 60, so 60 wins; for 17 at 16 with step 10 it is 26 against 20.
TEST(Fifo, CapacityPolicy) {
    struct Case {
        unsigned request, capacity, step, expected, stepAfter;
    } cases[] = {
        {10, 20, 0, 20, 0},     // within the capacity: nothing
        {5, 0, 0, 5, 0},        // empty: exact
        {40, 16, 0, 40, 0},     // at least double: exact
        {17, 16, 0, 32, 0},     // small without a step: doubles
        {70, 60, 0, 128, 64},   // 64 or more: the step becomes 64, request rounded up
        {65, 64, 0, 128, 64},   // capacity + step when that is larger
        {17, 16, 10, 26, 10},   // a step: capacity + step
        {45, 20, 10, 45, 10},   // at least double and the step: exact
        {45, 30, 20, 60, 20},   // rounded up to the step when larger
    };
    for (const Case& c : cases) {
        // The step goes in and comes back through the pointer, so each row works on its own copy.
        unsigned step = c.step;
        EXPECT_EQ(FifoCalcCapacity(c.request, c.capacity, &step), c.expected) << c.request << " at " << c.capacity;
        EXPECT_EQ(step, c.stepAfter) << c.request << " at " << c.capacity;
    }
}

TEST(Fifo, GrowingKeepsOrderAcrossTheWrapAndLimitsDropTheTail) {
    int items[12];
    TFifo<int> q;
    for (int i = 0; i < 4; ++i)
        q.Push(&items[i]);
    // Requests for 1, 2, 3 and 4 slots under the policy above give 1, 2, 4 and 4. The capacity
    // must be exactly 4, or the later pushes would not wrap.
    EXPECT_EQ(q.Capacity(), 4u);
    q.Pop();
    q.Pop();
    q.Push(&items[4]);
    q.Push(&items[5]);  // wrapped: storage holds 4 5 2 3
    q.Push(&items[6]);  // grows
    std::vector<int*> order;
    while (int* p = q.Pop())
        order.push_back(p);
    EXPECT_EQ(order, (std::vector<int*>{&items[2], &items[3], &items[4], &items[5], &items[6]}));

    TFifo<int> limited;
    for (int i = 0; i < 4; ++i)
        limited.Push(&items[i]);
    limited.Pop();
    limited.Push(&items[4]);  // wrapped
    // The second argument caps how many items survive. The queue holds 1 2 3 4, with 4 wrapped to
    // the start of the storage, so a cap of 2 keeps 1 and 2, counted from the front.
    limited.SetCapacity(10, 2);
    EXPECT_EQ(limited.Count(), 2u);
    EXPECT_EQ(limited.Pop(), &items[1]);
    EXPECT_EQ(limited.Pop(), &items[2]);
    EXPECT_EQ(limited.Pop(), nullptr);
}

TEST(FifoModel, RandomOperationsMatchDeque) {
    std::mt19937 rng(8);
    std::vector<int> items(1000);
    for (unsigned step : {0u, 7u}) {
        TFifo<int> q(step);
        std::deque<int*> model;
        for (int op = 0; op < 100000; ++op) {
            // Pushes outnumber pops 52 to 47, so the queue tends to grow until a resize with a
            // small limit cuts it.
            unsigned what = rng() % 100;
            if (what < 52) {
                int* p = &items[rng() % items.size()];
                q.Push(p);
                model.push_back(p);
            } else if (what < 99) {
                int* p = q.Pop();
                ASSERT_EQ(p, model.empty() ? nullptr : model.front());
                if (!model.empty())
                    model.pop_front();
            } else {
                unsigned limit = rng() % 300;
                // The new capacity is above the old one, so items can be lost only to the limit: 0
                // empties the queue, and a limit at or above the count drops nothing.
                q.SetCapacity(q.Capacity() + 1 + rng() % 100, limit);
                if (model.size() > limit)
                    model.resize(limit);
            }
            ASSERT_EQ(q.Count(), model.size());
            ASSERT_LE(q.Count(), q.Capacity());
            ASSERT_EQ(q.Peek(), model.empty() ? nullptr : model.front());
        }
    }
}

TEST(TagList, BlocksDoubleToTheirLimitAndEntriesAreReused) {
    struct Tag {
        uint32_t id, value;
    };
    TTagList<Tag> tags;
    std::vector<unsigned> blocks;
    std::vector<Tag*> taken;
    for (int i = 0; i < 30000; ++i) {
        unsigned before = tags.LastBlockEntries();
        taken.push_back(tags.Take());
        taken.back()->id = i;
        // Only a change of size is recorded, so repeated blocks of 2730 show once: the first eight
        // blocks hold 5355 entries, and the rest of the 30000 need ten of 2730.
        if (tags.LastBlockEntries() != before)
            blocks.push_back(tags.LastBlockEntries());
    }
    EXPECT_EQ(blocks, (std::vector<unsigned>{21, 42, 84, 168, 336, 672, 1344, 2688, 2730}));
    EXPECT_EQ(tags.Head()->id, 29999u);  // taken entries go in front
    EXPECT_EQ(tags.Next(tags.Head())->id, 29998u);
    tags.GiveBack(taken[5]);
    tags.GiveBack(taken[29999]);
    EXPECT_EQ(tags.Head()->id, 29998u);
    EXPECT_EQ(tags.Take(), taken[29999]);  // the last given back comes first
    tags.FreeAll();
    EXPECT_EQ(tags.Head(), nullptr);
    EXPECT_EQ(tags.LastBlockEntries(), 0u);
}

TEST(TagListDeathTest, DestroyedWhileEntriesAreTaken) {
    // The inner braces end the list's life inside the checked statement, so its destructor meets
    // an entry that is still taken.
    EXPECT_ASSERTION(
        {
            TTagList<int> tags;
            tags.Take();
        },
        "!m_head");
}

TEST(TagListModel, RandomOperationsMatchList) {
    std::mt19937 rng(12);
    TTagList<int> tags;
    std::list<int*> model;  // front = head
    int next = 0;
    for (int op = 0; op < 100000; ++op) {
        if (model.empty() || rng() % 2) {
            int* t = tags.Take();
            *t = next++;
            model.push_front(t);
        } else {
            // Only the eight entries nearest the head are candidates, so finding one in the model
            // stays cheap however long the list gets.
            auto it = std::next(model.begin(), rng() % std::min<size_t>(model.size(), 8));
            tags.GiveBack(*it);
            model.erase(it);
        }
        if (op % 1000 == 0) {
            auto m = model.begin();
            for (int* t = tags.Head(); t; t = tags.Next(t), ++m)
                ASSERT_EQ(t, *m);
            ASSERT_TRUE(m == model.end());
        }
    }
    // Entries are still taken at this point, and the destructor asserts unless the list is empty.
    tags.FreeAll();
}

TEST(Ring, OwnersAndUnlinking) {
    struct Buffer {};
    Buffer owner;
    TRingLink<Buffer> a, b, c;
    EXPECT_TRUE(a.IsAlone());
    b.LinkAfter(&a);
    c.LinkAfter(&b);  // a b c
    EXPECT_EQ(a.Next(), &b);
    EXPECT_EQ(a.Prev(), &c);
    b.SetRingOwner(&owner);
    for (auto* n : {&a, &b, &c})
        EXPECT_EQ(n->GetOwner(), &owner);
    {
        TRingLink<Buffer> d;
        // Linked after c, d closes the ring and so becomes the node before a, until the scope
        // ends.
        d.LinkAfter(&c);
        EXPECT_EQ(a.Prev(), &d);
    }
    EXPECT_EQ(a.Prev(), &c);  // a dying node leaves its ring
    // One call on any member dissolves the whole ring and clears the owner in every node.
    a.UnlinkRing();
    for (auto* n : {&a, &b, &c}) {
        EXPECT_TRUE(n->IsAlone());
        EXPECT_EQ(n->GetOwner(), nullptr);
    }
}
