/*
 * Builds B-trees of small keyed records and checks both what the tree answers and how its nodes
 * are laid out. CheckTree has Walk visit the nodes from the root and collect the keys, then
 * compares their number with Count() and requires them to ascend strictly. Fixed cases cover the
 * first split, lookups, removal, iteration and the ban on changes under a live iterator. The last
 * test runs one random sequence on the tree and on a std::map, comparing answers at each step and
 * the full contents now and then.
 */
#include "vxtest.h"
#include "base/rtl/btree.h"

#include <map>
#include <random>
#include <vector>

namespace {
struct Rec {
    int32_t key;
    uint32_t value;
};

// Takes the search key first and the stored record second. It compares instead of subtracting,
// because a difference of two int32_t values can overflow.
int CompareRec(const void* key, const void* record, void*) {
    int32_t a = *(const int32_t*)key, b = ((const Rec*)record)->key;
    return a < b ? -1 : a > b;
}

// Checks the shape: every non-root node holds 8 to 16 records, all leaves lie
// at one depth, records ascend; returns the records in order.
void Walk(const BTreeNode* node, bool root, int depth, int* leafDepth, std::vector<int32_t>* keys) {
    ASSERT_GE(node->count, root ? 1u : BTREE_MIN_RECORDS);
    ASSERT_LE(node->count, BTREE_MAX_RECORDS);
    // A node with n records has n + 1 children, so the loop runs one step past the last record.
    // Visiting child i before record i puts the keys in ascending order.
    for (unsigned i = 0; i <= node->count; ++i) {
        if (node->IsLeaf()) {
            ASSERT_EQ(node->child[i], nullptr);
        } else {
            ASSERT_NE(node->child[i], nullptr);
            Walk(node->child[i], false, depth + 1, leafDepth, keys);
        }
        if (i < node->count)
            keys->push_back(((const Rec*)node->record[i])->key);
    }
    if (node->IsLeaf()) {
        // The first leaf reached sets the depth that the other leaves must match; -1 means that
        // none has been seen yet.
        if (*leafDepth < 0)
            *leafDepth = depth;
        ASSERT_EQ(*leafDepth, depth);
    }
}

std::vector<int32_t> CheckTree(const CBTree& tree) {
    std::vector<int32_t> keys;
    int leafDepth = -1;
    // An empty tree has a null root, and Walk demands at least one record in the root, so it is
    // skipped then.
    if (tree.Root())
        Walk(tree.Root(), true, 0, &leafDepth, &keys);
    EXPECT_EQ(keys.size(), tree.Count());
    // Strictly less, so a duplicate key fails here as well as a misplaced one.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]);
    return keys;
}
}  // namespace

TEST(BTree, SeventeenRecordsSplitTheRootInTwoLeavesOfEight) {
    for (bool ascending : {true, false}) {
        TBTree<Rec> tree;
        tree.Init(CompareRec);
        // Both directions insert the keys 0 to 16. One more than the 16 a node can hold forces the
        // split: 0 to 7 on the left, 8 in the root, 9 to 16 on the right.
        for (int i = 0; i < 17; ++i)
            tree.Insert({ascending ? i : 16 - i, 0});
        const BTreeNode* root = tree.Root();
        ASSERT_EQ(root->count, 1u);
        EXPECT_EQ(root->child[0]->count, 8u);
        EXPECT_EQ(root->child[1]->count, 8u);
        EXPECT_EQ(((Rec*)root->record[0])->key, 8);
        CheckTree(tree);
    }
}

TEST(BTree, InsertFindRemoveAndIterate) {
    TBTree<Rec> tree;
    tree.Init(CompareRec);
    // Each value is a third of its key, so keys and values ascend together, and a key such as 31
    // that is no multiple of 3 is absent.
    for (int i = 0; i < 1000; ++i)
        tree.Insert({i * 3, (uint32_t)i});
    bool existed = false;
    // Inserting a key that is present keeps the old record: the value stays 10 and 999 is dropped.
    Rec* kept = tree.Insert({30, 999}, &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(kept->value, 10u);
    int32_t key = 31;
    EXPECT_EQ(tree.Find(&key), nullptr);
    key = 300;
    EXPECT_EQ(tree.Find(&key)->value, 100u);

    // A lookup by another key form: the value, through user data.
    auto byValue = [](const void* k, const void* r, void* scale) {
        // A search by another key form works only if it orders the records as the tree does; with
        // a scale of 1 the values ascend with the keys. The product is taken in 64 bits so it
        // can't wrap.
        int64_t a = *(const uint32_t*)k, b = (int64_t)((const Rec*)r)->value * *(int*)scale;
        return a < b ? -1 : (int)(a > b);
    };
    int scale = 1;
    uint32_t value = 500;
    EXPECT_EQ(tree.Find(&value, byValue, &scale)->key, 1500);

    // Removes the keys 0, 6, 12 up to 2994. What stays is 3, 9, 15 up to 2997, hence the step of 6
    // in the iteration below.
    for (int i = 0; i < 1000; i += 2) {
        key = i * 3;
        EXPECT_TRUE(tree.Remove(&key));
    }
    // The variable still holds 2994, the last key removed, so a second removal must find nothing.
    EXPECT_FALSE(tree.Remove(&key));
    EXPECT_EQ(CheckTree(tree).size(), 500u);
    {
        // The iterator has a scope of its own because Clear below asserts that none is alive.
        TBTreeIter<Rec> it(&tree);
        int expected = 3;
        int n = 0;
        for (Rec* r = it.Next(); r; r = it.Next(), expected += 6, ++n)
            ASSERT_EQ(r->key, expected);
        EXPECT_EQ(n, 500);
        // Last works after the iterator has run off the end, and Prev and Next then step from the
        // record it returned.
        EXPECT_EQ(it.Last()->key, 2997);
        EXPECT_EQ(it.Prev()->key, 2991);
        EXPECT_EQ(it.Next()->key, 2997);
        EXPECT_EQ(it.Next(), nullptr);
    }
    tree.Clear();
    EXPECT_EQ(tree.Root(), nullptr);
    TBTreeIter<Rec> empty(&tree);
    EXPECT_EQ(empty.Next(), nullptr);
    EXPECT_EQ(empty.Last(), nullptr);
}

TEST(BTreeDeathTest, ChangesWhileAnIteratorLives) {
    TBTree<Rec> tree;
    tree.Init(CompareRec);
    tree.Insert({1, 1});
    TBTreeIter<Rec> it(&tree);
    int32_t key = 1;
    EXPECT_ASSERTION(tree.Insert({2, 2}), "!m_iterators");
    EXPECT_ASSERTION(tree.Remove(&key), "!m_iterators");
    EXPECT_ASSERTION(tree.Clear(), "!m_iterators");
}

TEST(BTreeModel, RandomOperationsMatchMap) {
    std::mt19937 rng(2024);
    TBTree<Rec, CompareRec> tree;  // the search expanded in place
    tree.Init();
    std::map<int32_t, uint32_t> model;
    for (int op = 0; op < 300000; ++op) {
        // Phases that grow and shrink the tree, so merges and rotations cascade.
        bool growing = (op / 20000) % 2 == 0;
        int32_t key = (int32_t)(rng() % 20000) - 10000;
        unsigned what = rng() % 10;
        // While growing, 60% of the operations insert and 20% remove; while shrinking, 30% insert
        // and 50% remove. The remaining 20% are lookups in both phases.
        if (what < (growing ? 6u : 3u)) {
            uint32_t value = rng();
            bool existed;
            Rec* r = tree.Insert({key, value}, &existed);
            // Like the tree's Insert, emplace leaves an existing entry alone, so both sides must
            // report the same surviving value for a repeated key.
            auto res = model.emplace(key, value);
            ASSERT_EQ(existed, !res.second);
            ASSERT_EQ(r->value, res.first->second);
        } else if (what < 8) {
            ASSERT_EQ(tree.Remove(&key), model.erase(key) == 1);
        } else {
            Rec* r = tree.Find(&key);
            auto it = model.find(key);
            ASSERT_EQ(r != nullptr, it != model.end());
            if (r) {
                ASSERT_EQ(r->value, it->second);
            }
        }
        ASSERT_EQ(tree.Count(), model.size());
        if (op % 10007 == 0) {
            std::vector<int32_t> keys = CheckTree(tree);
            ASSERT_EQ(keys.size(), model.size());
            ASSERT_TRUE(std::equal(keys.begin(), keys.end(), model.begin(),
                                   [](int32_t k, const std::pair<const int32_t, uint32_t>& m) { return k == m.first; }));
            // Prev on a new iterator starts at the last record, so this walk runs against the
            // map's reverse order. The iterator dies with this block, before the next operation
            // changes the tree.
            TBTreeIter<Rec> it(&tree);
            auto m = model.rbegin();
            for (Rec* r = it.Prev(); r; r = it.Prev(), ++m)
                ASSERT_EQ(r->key, m->first);
            ASSERT_TRUE(m == model.rend());
        }
    }
    CheckTree(tree);
}
