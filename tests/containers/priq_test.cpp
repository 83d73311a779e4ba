/*
 * Tests intrusive priority queues: one ordered by 32-bit times, the earliest first, and one by
 * floats, the greatest first. The link in each node stores its priority and its place in the heap,
 * which lets a node be removed from anywhere and drop out when it is destroyed. CheckHeap verifies
 * those stored places and the order between parent and child. The random test compares the time
 * queue with a multimap keyed by 64-bit times, so the expected order doesn't depend on how 32-bit
 * values are compared.
 */
#include "vxtest.h"
#include "base/rtl/priq.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {
struct Timer {
    CPriLink link;
    int id = 0;
};
using Queue = TPriQueue<Timer>;

// Every node knows its heap index and no child comes before its parent.
void CheckHeap(const Queue& q) {
    for (unsigned i = 0; i < q.Count(); ++i) {
        const CPriLink& link = q.At(i)->link;
        ASSERT_TRUE(link.IsLinked());
        ASSERT_EQ(link.Index(), i);
        // The parent of index i is (i - 1) / 2, so 5 and 6 both have 2. Testing that the child
        // isn't before the parent lets equal priorities pass.
        if (i) {
            ASSERT_FALSE(PriqBefore(link.Priority(), q.At((i - 1) / 2)->link.Priority())) << i;
        }
    }
}
}  // namespace

TEST(Priq, OrdersAcrossTheClockWrap) {
    Queue q(offsetof(Timer, link));
    Timer a, b, c;
    // Read as signed numbers, the two values from 0x80000000 up would be negative and come before
    // 0x7FFFFFF0. The expected order is a, b, c, the reverse of the order of adding.
    q.Add(&c, 0x80001000);
    q.Add(&b, 0x80000010);
    q.Add(&a, 0x7FFFFFF0);
    EXPECT_EQ(q.Dequeue(), &a);
    EXPECT_EQ(q.Dequeue(), &b);
    EXPECT_EQ(q.Dequeue(), &c);
    EXPECT_EQ(q.Dequeue(), nullptr);
    EXPECT_FALSE(a.link.IsLinked());
}

TEST(Priq, RemoveAnywhereAndNodesThatDie) {
    Queue q(offsetof(Timer, link));
    Timer t[7];
    for (int i = 0; i < 7; ++i) {
        t[i].id = i;
        // The priorities fall from 100 to 40, so the highest id leaves first. Without 3 and 5 the
        // order is 6, 4, 2, 1, 0.
        q.Add(&t[i], 100 - 10 * i);
    }
    q.Remove(&t[3]);
    q.RemoveAt(t[5].link.Index());
    CheckHeap(q);
    {
        // Priority 0 puts this node at the head, and its destructor must then remove it from
        // there, leaving the five others.
        Timer dying;
        q.Add(&dying, 0);
        EXPECT_EQ(q.Head(), &dying);
    }
    EXPECT_EQ(q.Count(), 5u);
    std::vector<int> order;
    while (Timer* x = q.Dequeue())
        order.push_back(x->id);
    EXPECT_EQ(order, (std::vector<int>{6, 4, 2, 1, 0}));

    for (Timer& x : t)
        q.Add(&x, 1);
    q.Clear();
    for (Timer& x : t)
        EXPECT_FALSE(x.link.IsLinked());
    Queue other(offsetof(Timer, link));
    other.Add(&t[0], 5);  // free again for any queue
}

TEST(PriqDeathTest, NodeInTwoQueues) {
    Queue q(offsetof(Timer, link)), r(offsetof(Timer, link));
    Timer t;
    q.Add(&t, 1);
    // The link has room for one queue only, so a second Add is refused, as is a removal through a
    // queue that doesn't hold the node.
    EXPECT_ASSERTION(r.Add(&t, 1), "!priority->IsLinked()");
    EXPECT_ASSERTION(r.Remove(&t), "link->m_queue == this");
}

TEST(PriqModel, RandomOperationsMatchMultimap) {
    std::mt19937 rng(77);
    Queue q(offsetof(Timer, link));
    std::vector<std::unique_ptr<Timer>> pool(512);
    for (int i = 0; i < 512; ++i) {
        pool[i] = std::make_unique<Timer>();
        pool[i]->id = i;
    }
    // Times near the wrap; the model keeps them unwrapped in 64 bits.
    int64_t now = 0x7FFF0000;
    std::multimap<int64_t, int> model;  // time -> id
    std::vector<int64_t> timeOf(pool.size());
    // Erases the entry of this very timer among those with the same time. False means the model
    // didn't have it queued.
    auto forget = [&](Timer* t) {
        auto range = model.equal_range(timeOf[t->id]);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == t->id) {
                model.erase(it);
                return true;
            }
        return false;
    };
    for (int op = 0; op < 200000; ++op) {
        Timer* t = pool[rng() % pool.size()].get();
        if (!t->link.IsLinked()) {
            timeOf[t->id] = now + rng() % (1 << 20);
            q.Add(t, (uint32_t)timeOf[t->id]);
            model.emplace(timeOf[t->id], t->id);
        } else if (rng() % 2) {
            ASSERT_TRUE(forget(t));
            q.Remove(t);
        } else {
            // The timer drawn is linked, so the queue can't be empty here.
            Timer* head = q.Dequeue();
            ASSERT_NE(head, nullptr);
            // Times are compared, not ids, because timers with equal times may leave in either
            // order. The call to forget then confirms that this one was queued.
            ASSERT_EQ(timeOf[head->id], model.begin()->first);
            ASSERT_TRUE(forget(head));
        }
        ASSERT_EQ(q.Count(), model.size());
        if (op % 997 == 0)
            CheckHeap(q);
        now += rng() % 3;  // the clock moves on; queued times stay far within 2^31
    }
    CheckHeap(q);
    q.Clear();
}

// The float order: the greatest first, negative priorities included, and a
// node taken out and queued again with another priority moves.
TEST(PriqFloat, GreatestFirstAcrossZero) {
    struct Node {
        CFloatPriLink link;
        int           id = 0;
    };
    TFloatPriQueue<Node> q(offsetof(Node, link));
    const float priorities[] = {-3.5f, 0.0f, -1e6f, 2.25f, -0.001f, 1e-7f, -3.5f, 7};
    Node nodes[8];
    for (int i = 0; i < 8; ++i) {
        nodes[i].id = i;
        q.Add(&nodes[i], priorities[i]);
    }
    // Node 2 had -1e6 and would have come last. Queued again with 100 it comes first, which leaves
    // the two nodes with -3.5 at the end.
    q.Remove(&nodes[2]);
    q.Add(&nodes[2], 100);
    std::vector<int> order;
    std::vector<float> seen;
    while (Node* n = q.Dequeue()) {
        order.push_back(n->id);
        seen.push_back(n->link.Priority());
    }
    EXPECT_EQ(order.front(), 2);
    // Ascending when read backwards means that no priority is greater than the one before it; the
    // two equal ones are allowed.
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
    EXPECT_EQ(seen.back(), -3.5f);
    EXPECT_EQ(order.size(), 8u);
}
