/*
 * Checks TArray's growth policy, editing, self-referencing arguments, sorted lookup, ownership of
 * elements and index assertions. Fixed cases come first and spell out the numbers; the last test
 * runs random operations on a TArray and a std::vector side by side and compares them. Owner
 * elements write their values to one shared list when destroyed, so a test must clear that list
 * before the steps whose destructions it wants to count.
 */
#include "vxtest.h"
#include "base/rtl/array.h"

#include <algorithm>
#include <random>
#include <vector>

TEST(ArrayGrowth, CalcAllocCases) {
    struct Case {
        unsigned need, capacity, step, expected, stepAfter;
    } cases[] = {
        {5, 0, 16, 5, 16},        // empty: exact
        {100, 10, 16, 100, 16},   // at least twice the capacity and the step: exact
        {3, 2, 16, 4, 16},        // small: doubles
        {7, 2, 16, 7, 16},        // small: the need when above double
        {17, 16, 16, 32, 16},     // one step
        {40, 16, 16, 40, 16},     // >= 2 x capacity and >= step: exact
        {70, 48, 16, 80, 16},     // >= capacity + step: rounded up to the step
        {49, 48, 16, 64, 16},
        {257, 256, 16, 288, 32},  // reached 16 steps: the step doubles
        {300, 288, 32, 320, 32},
    };
    for (const Case& c : cases) {
        // ArrayCalcAlloc reads the step and may write it back, so each case gets its own copy.
        // Need 257 at capacity 256: the capacity is 16 steps of 16, so the step becomes 32 and 257
        // rounds up to 288.
        unsigned step = c.step;
        EXPECT_EQ(ArrayCalcAlloc(c.need, c.capacity, &step), c.expected) << c.need << " at " << c.capacity;
        EXPECT_EQ(step, c.stepAfter) << c.need << " at " << c.capacity;
    }
}

TEST(ArrayGrowth, SuccessiveAddsFollowThePolicy) {
    TArray<int> a(16);
    std::vector<unsigned> capacities;
    for (int i = 0; i < 64; ++i) {
        a.Add(i);
        if (capacities.empty() || capacities.back() != a.Capacity())
            capacities.push_back(a.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<unsigned>{1, 2, 4, 8, 16, 32, 48, 64}));
    // 256 is at least twice the capacity of 64, so it is allocated exactly and the step stays 16.
    // The next Add is the one that doubles the step and rounds 257 up to 288.
    a.SetCount(256);
    EXPECT_EQ(a.Capacity(), 256u);
    a.Add(0);
    EXPECT_EQ(a.Capacity(), 288u);
    EXPECT_EQ(a.GrowthStep(), 32u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(a[i], i);
}

TEST(Array, InsertRemoveAndRanges) {
    TArray<int> a(4);
    int init[] = {1, 2, 3};
    EXPECT_EQ(a.AddRange(init, 3), 0u);
    a.Insert(0, 0);
    a.Insert(4, 4);
    a.Insert(2, 9);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 1, 9, 2, 3, 4}));
    a.RemoveAt(2);
    a.RemoveAt(4);
    a.RemoveAt(0);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.Last(), 3);
    // An empty range may come with a null pointer and still returns the index where it would have
    // started.
    EXPECT_EQ(a.AddRange(nullptr, 0), 3u);
}

TEST(Array, ElementsOfItselfSurviveAMove) {
    // Adding an element of the array while the storage moves must not read freed memory.
    TArray<uint32_t> a(1);
    a.Add(0xAAAA5555);
    for (int i = 0; i < 12; ++i) {
        // Full storage each time, so every step reallocates.
        a.SetAlloc(a.Count(), a.Count());
        a.Add(a[0]);
        a.SetAlloc(a.Count(), a.Count());
        a.AddRange(a.Ptr(), a.Count() > 3 ? 3 : a.Count());
        a.SetAlloc(a.Count(), a.Count());
        // The source is the last element, which shifts as room is made at the front, besides
        // moving to new storage.
        a.Insert(0, a.Last());
    }
    for (uint32_t v : a)
        EXPECT_EQ(v, 0xAAAA5555u);
    a.Assign(a.Ptr() + 1, 2);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a[1], 0xAAAA5555u);
}

TEST(Array, CountAndAllocKeepThePrefix) {
    TArray<int> a(16);
    for (int i = 0; i < 10; ++i)
        a.Add(i);
    a.SetCount(100, 5);  // hint grows the capacity, count shrinks
    EXPECT_EQ(a.Count(), 5u);
    EXPECT_EQ(a.Capacity(), 100u);
    a.SetCount(3);  // never shrinks the capacity
    EXPECT_EQ(a.Capacity(), 100u);
    a.SetAlloc(7, 2);  // exact
    EXPECT_EQ(a.Capacity(), 7u);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a[1], 1);

    TArray<int> copy(a);
    // A copy is sized to the count, 2, not to the source's capacity of 7, but takes over the
    // growth step.
    EXPECT_EQ(copy.Capacity(), 2u);
    EXPECT_EQ(copy.GrowthStep(), 16u);
    EXPECT_EQ(copy[0], 0);

    a.Free();
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_EQ(a.Ptr(), nullptr);
    a.SetAlloc(0, 0);
    EXPECT_EQ(a.Ptr(), nullptr);
}

TEST(Array, SortedFindIsAnUnsignedLowerBound) {
    struct Rec {
        uint32_t key;
        int value;
    };
    TArray<Rec> a;
    // 0x80000000 sorts last only as an unsigned number; a signed comparison would place it before
    // 1.
    for (uint32_t key : {1u, 5u, 5u, 9u, 0x80000000u})
        a.Add({key, (int)a.Count()});
    struct Case {
        uint32_t key;
        bool found;
        unsigned at;
    } cases[] = {{0, false, 0}, {1, true, 0}, {5, true, 1}, {6, false, 3}, {0x80000000u, true, 4}, {0xFFFFFFFFu, false, 5}};
    for (const Case& c : cases) {
        // Preset to a number no case expects, so a miss that left it unwritten would show. A miss
        // must give the place to insert: 6 belongs at 3, after both fives, while 5 finds the first
        // of its two.
        unsigned at = 99;
        Rec* r = a.SortedFind(c.key, &at);
        EXPECT_EQ(r != nullptr, c.found) << c.key;
        EXPECT_EQ(at, c.at) << c.key;
        if (r) {
            EXPECT_EQ(r, &a[at]);
        }
    }
    TArray<Rec> empty;
    unsigned at = 99;
    EXPECT_EQ(empty.SortedFind(3, &at), nullptr);
    EXPECT_EQ(at, 0u);
}

// An element that owns memory and records its destruction order.
static std::vector<int> s_destroyed;
// A moved-from element holds null and records nothing, so moving the storage leaves no entries in
// the list; only a value really deleted does.
struct Owner {
    int* value = nullptr;
    Owner() = default;
    explicit Owner(int v) : value(new int(v)) {}
    Owner(const Owner& o) : value(o.value ? new int(*o.value) : nullptr) {}
    Owner(Owner&& o) : value(o.value) { o.value = nullptr; }
    // The by-value parameter does the copy or move, and takes the old value away to be destroyed
    // with it.
    Owner& operator=(Owner o) {
        std::swap(value, o.value);
        return *this;
    }
    ~Owner() {
        if (value)
            s_destroyed.push_back(*value);
        delete value;
    }
};

TEST(ArrayDeep, OwnedElementsAreMovedAndDestroyedLastFirst) {
    s_destroyed.clear();
    {
        TArray<Owner> a(2);
        for (int i = 0; i < 20; ++i)
            a.Add(Owner(i));  // storage moves several times
        s_destroyed.clear();  // temporaries
        a.Insert(3, Owner(100));
        a.RemoveAt(0);
        EXPECT_EQ(s_destroyed, (std::vector<int>{100, 0}));  // the temporary, then element 0
        s_destroyed.clear();
        a.SetCount(25);  // new ones constructed empty
        EXPECT_EQ(a[24].value, nullptr);
        // The array now holds 1, 2, 100, 3 to 19 and five empty ones. Cutting it to 3 destroys 22
        // elements, of which 17 hold a value, and the empty ones record nothing.
        a.SetCount(3);
        EXPECT_EQ(s_destroyed.size(), 17u);
        EXPECT_EQ(s_destroyed.front(), 19);  // from the last down
        EXPECT_EQ(*a[2].value, 100);
        s_destroyed.clear();
    }
    EXPECT_EQ(s_destroyed, (std::vector<int>{100, 2, 1}));

    TArray<TArray<int>> nested;
    nested.SetCount(3);
    for (unsigned i = 0; i < 3; ++i)
        for (int j = 0; j < 50; ++j)
            nested[i].Add(j * (int)i);
    // The argument lies in the array being grown. Element 2 holds j * 2, so its last entry is 98,
    // and after the insert it stands at both 0 and 3.
    nested.Insert(0, nested[2]);
    TArray<TArray<int>> copy(nested);
    nested.Free();
    EXPECT_EQ(copy.Count(), 4u);
    EXPECT_EQ(copy[0][49], 98);
    EXPECT_EQ(copy[3][49], 98);

    s_destroyed.clear();
    {
        TOwnedPtrArray<Owner> owned;
        for (int i = 0; i < 4; ++i)
            owned.Add(new Owner(i));
        owned.DeleteAt(1);
        EXPECT_EQ(s_destroyed, (std::vector<int>{1}));
    }
    EXPECT_EQ(s_destroyed, (std::vector<int>{1, 3, 2, 0}));
}

TEST(ArrayDeathTest, IndexChecks) {
    TArray<int> a;
    a.Add(1);
    EXPECT_ASSERTION(a[1], "index < m_count");
    EXPECT_ASSERTION(a.RemoveAt(1), "index < this->m_count");
    EXPECT_ASSERTION(a.Insert(2, 0), "index <= m_count");
    TArray<int> empty;
    EXPECT_ASSERTION(empty.Last(), "m_count");
    // 0x40000000 four-byte ints take 2^32 bytes, which wraps to 0 in 32 bits; dividing the limit
    // by the size avoids that multiplication.
    EXPECT_ASSERTION(empty.SetCount(0x40000000), "count <= MAX_ALLOC / size");
}

TEST(ArrayModel, RandomOperationsMatchVector) {
    std::mt19937 rng(1234);
    TArray<uint32_t> a(8);
    std::vector<uint32_t> m;
    for (int op = 0; op < 200000; ++op) {
        uint32_t v = rng();
        switch (rng() % 8) {
        case 0:
        case 1:
            ASSERT_EQ(a.Add(v), m.size());
            m.push_back(v);
            break;
        case 2: {
            unsigned at = rng() % (m.size() + 1);
            a.Insert(at, v);
            m.insert(m.begin() + at, v);
            break;
        }
        case 3:
        case 4:
            if (!m.empty()) {
                unsigned at = rng() % m.size();
                a.RemoveAt(at);
                m.erase(m.begin() + at);
            }
            break;
        case 5: {
            uint32_t run[5] = {v, v + 1, v + 2, v + 3, v + 4};
            unsigned n = rng() % 6;
            ASSERT_EQ(a.AddRange(run, n), m.size());
            m.insert(m.end(), run, run + n);
            break;
        }
        case 6:
            if (rng() % 64 == 0) {
                unsigned n = rng() % 40;
                a.SetCount(n);
                m.resize(n);
                // Both are filled anew, so the test does not depend on what SetCount leaves in
                // added elements.
                for (unsigned i = 0; i < n; ++i)
                    a[i] = m[i] = (uint32_t)i;
            }
            break;
        case 7:
            if (rng() % 256 == 0) {
                TArray<uint32_t> copy(a);
                ASSERT_EQ(copy.Capacity(), a.Count());
                a = copy;
            }
            break;
        }
        ASSERT_EQ(a.Count(), m.size());
        ASSERT_LE(a.Count(), a.Capacity());
        // Comparing long contents at each of the 200000 steps would be slow, so they are compared
        // every 1000 steps and short ones each time.
        if (op % 1000 == 0 || m.size() < 8) {
            ASSERT_TRUE(std::equal(m.begin(), m.end(), a.begin())) << op;
        }
    }
    ASSERT_TRUE(std::equal(m.begin(), m.end(), a.begin()));
}
