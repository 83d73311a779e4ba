// Balanced trees: a B-tree of fixed-size records kept by value.
//
// Records are plain data copied into blocks of the tree's own element pool;
// nodes hold 8 to 16 record pointers (the root 1 to 16) and, inside the tree,
// one more child than records.  The compare procedure orders a key against a
// record: negative when the key comes first.  Inserting compares the new
// record itself as the key, so records usually begin with their key.
//
//     TBTree<Rec> tree;
//     tree.Init(CompareRec);               // (key, record, user data) -> <0, 0, >0
//     tree.Insert(rec);                    // a copy; an equal record is kept, not replaced
//     Rec* r = tree.Find(&key);
//     tree.Remove(&key);
//     for (TBTreeIter<Rec> it(&tree); Rec* r = it.Next();) ...   // in order
//
// While an iterator lives the tree must not change ("!m_iterators").
#pragma once

#include "base/rtl/err.h"
#include "base/rtl/spare.h"

#include <stddef.h>

typedef int (*BTreeCompareProc)(const void* key, const void* record, void* userData);

constexpr unsigned BTREE_MAX_RECORDS = 16;
constexpr unsigned BTREE_MIN_RECORDS = 8;
constexpr unsigned BTREE_MAX_DEPTH = 16;  // 9^15 records exceed any address space

struct BTreeNode {
    unsigned   count;
    BTreeNode* child[BTREE_MAX_RECORDS + 1];  // all null in a leaf
    void*      record[BTREE_MAX_RECORDS];
    bool IsLeaf() const { return !child[0]; }
};

// Where key falls in node: the number of records it does not compare below
// (the child to descend into); *equal when the last of them equals key.
// Halving finds the same place as a scan down from the last record.
template <class Compare>
inline unsigned BTreeLocate(const BTreeNode* node, const void* key, Compare compare, void* userData, bool* equal) {
    unsigned lo = 0, hi = node->count;  // records below lo: key not below; from hi: key below
    bool lastEqual = false;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        int c = compare(key, node->record[mid], userData);
        if (c < 0) {
            hi = mid;
        } else {
            lo = mid + 1;
            lastEqual = !c;
            if (lastEqual)
                break;  // records are distinct: nothing after mid equals key
        }
    }
    *equal = lastEqual;
    return lo;
}

template <class Compare>
inline void* BTreeFind(const BTreeNode* node, const void* key, Compare compare, void* userData) {
    while (node) {
        bool equal;
        unsigned pos = BTreeLocate(node, key, compare, userData, &equal);
        if (equal)
            return node->record[pos - 1];
        node = node->child[pos];
    }
    return nullptr;
}

class CBTree {
public:
    CBTree();
    ~CBTree() { Clear(); }
    CBTree(const CBTree&) = delete;
    CBTree& operator=(const CBTree&) = delete;

    void Init(BTreeCompareProc compare, size_t recordSize);

    // Stores a copy of record and returns it; when an equal record is stored
    // already, that one is returned unchanged and *existed is set.
    void* Insert(const void* record, bool* existed = nullptr, void* userData = nullptr);
    // Removes the record equal to key; false when there is none.
    bool Remove(const void* key, void* userData = nullptr);
    void* Find(const void* key, void* userData = nullptr) const { return Find(key, m_compare, userData); }
    void* Find(const void* key, BTreeCompareProc compare, void* userData) const;
    // Frees every node and the record pool.
    void Clear();

    unsigned Count() const { return m_count; }
    const BTreeNode* Root() const { return m_root; }

private:
    friend class CBTreeIter;
    struct PathStep {
        BTreeNode* node;
        unsigned   index;
    };
    BTreeNode* NewNode();
    void FreeNodes(BTreeNode* node);
    void InsertUp(PathStep* path, unsigned depth, void* record);
    void Repair(BTreeNode* parent, unsigned childIndex);

    BTreeNode*       m_root;
    BTreeCompareProc m_compare;
    size_t           m_recordSize;
    Spare            m_pool;
    unsigned         m_iterators;
    unsigned         m_count;
};

// Steps through the records in order; Next on a fresh iterator gives the
// first record and Prev the last.
class CBTreeIter {
public:
    explicit CBTreeIter(CBTree* tree);
    ~CBTreeIter();
    CBTreeIter(const CBTreeIter&) = delete;
    CBTreeIter& operator=(const CBTreeIter&) = delete;

    void* First();
    void* Last();
    void* Next();
    void* Prev();
    void* Get() const { return m_depth ? m_path[m_depth - 1].node->record[m_path[m_depth - 1].index] : nullptr; }

private:
    void* DescendFirst(BTreeNode* node);
    void* DescendLast(BTreeNode* node);

    CBTree*          m_tree;
    bool             m_started;
    unsigned         m_depth;
    CBTree::PathStep m_path[BTREE_MAX_DEPTH];
};

// With the compare procedure as a template argument, Find expands the
// search in place: TBTree<Rec, CompareRec> tree; tree.Init();
template <class T, BTreeCompareProc kCompare = nullptr> class TBTree : public CBTree {
public:
    void Init(BTreeCompareProc compare = kCompare) {
        if constexpr (kCompare != nullptr)
            ASSERT(compare == kCompare);
        CBTree::Init(compare, sizeof(T));
    }
    T* Insert(const T& record, bool* existed = nullptr, void* userData = nullptr) {
        return (T*)CBTree::Insert(&record, existed, userData);
    }
    T* Find(const void* key, void* userData = nullptr) const {
        if constexpr (kCompare != nullptr)
            return (T*)BTreeFind(Root(), key, kCompare, userData);
        else
            return (T*)CBTree::Find(key, userData);
    }
    T* Find(const void* key, BTreeCompareProc compare, void* userData) const {
        return (T*)CBTree::Find(key, compare, userData);
    }
};

template <class T> class TBTreeIter : public CBTreeIter {
public:
    explicit TBTreeIter(CBTree* tree) : CBTreeIter(tree) {}
    T* First() { return (T*)CBTreeIter::First(); }
    T* Last() { return (T*)CBTreeIter::Last(); }
    T* Next() { return (T*)CBTreeIter::Next(); }
    T* Prev() { return (T*)CBTreeIter::Prev(); }
    T* Get() const { return (T*)CBTreeIter::Get(); }
};
