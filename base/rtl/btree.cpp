/*
 * Keeps records in sorted order in a B-tree whose nodes hold pointers to copies allocated from a
 * spare pool. Insert and Remove walk down from the root, noting each node and the child index
 * taken, then follow that path back up to split full nodes or refill short ones. Records
 * themselves stay put while nodes change, since only pointers move. Iterators keep a similar path
 * into the nodes, so the tree counts them and asserts that none exist while it is changed.
 */
#include "base/rtl/btree.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"

#include <string.h>

namespace {

// Opens a gap at index in the records (and at index + 1 in the children).
void BTreeInsertAt(BTreeNode* node, unsigned index, void* record, BTreeNode* rightChild) {
    // The caller makes sure that the node has room. In a leaf the child slots moved here are null,
    // and so is rightChild.
    memmove(&node->record[index + 1], &node->record[index], (node->count - index) * sizeof(void*));
    memmove(&node->child[index + 2], &node->child[index + 1], (node->count - index) * sizeof(BTreeNode*));
    node->record[index] = record;
    node->child[index + 1] = rightChild;
    ++node->count;
}

// Closes the gap of record index and child index + 1.
void BTreeRemoveAt(BTreeNode* node, unsigned index) {
    memmove(&node->record[index], &node->record[index + 1], (node->count - index - 1) * sizeof(void*));
    memmove(&node->child[index + 1], &node->child[index + 2], (node->count - index - 1) * sizeof(BTreeNode*));
    // Vacated child slots go back to null. The record and the child taken out are not freed here;
    // the caller still holds them.
    node->child[node->count] = nullptr;
    --node->count;
}

}  // namespace

CBTree::CBTree() : m_root(nullptr), m_compare(nullptr), m_recordSize(0), m_iterators(0), m_count(0) {
    SpareInit(&m_pool);
}

void CBTree::Init(BTreeCompareProc compare, size_t recordSize) {
    ASSERT(compare);
    ASSERT(recordSize);
    // Clearing comes before the size changes, because the pool still holds records of the old
    // size.
    Clear();
    m_compare = compare;
    // Free pool elements hold a link.
    m_recordSize = recordSize < sizeof(void*) ? sizeof(void*) : recordSize;
}

BTreeNode* CBTree::NewNode() {
    // Asks for zeroed memory, as a new root made by Insert gets only its count and one record and
    // relies on its child slots being null.
    return (BTreeNode*)MEM_ALLOC(sizeof(BTreeNode), MEM_FLAG_ZERO);
}

void CBTree::FreeNodes(BTreeNode* node) {
    if (!node)
        return;
    // Children go before their parent, and a node with count records has count + 1 of them.
    // Records belong to the pool and are not touched.
    if (!node->IsLeaf())
        for (unsigned i = 0; i <= node->count; ++i)
            FreeNodes(node->child[i]);
    MemFree(node);
}

void CBTree::Clear() {
    ASSERT(!m_iterators);
    FreeNodes(m_root);
    m_root = nullptr;
    m_count = 0;
    SpareFreeAll(&m_pool);
}

void* CBTree::Find(const void* key, BTreeCompareProc compare, void* userData) const {
    ASSERT(compare);
    // The caller's compare must agree with the order Insert used, or the descent takes a wrong
    // branch.
    return BTreeFind(m_root, key, compare, userData);
}

void* CBTree::Insert(const void* record, bool* existed, void* userData) {
    ASSERT(!m_iterators);
    ASSERT(m_compare);
    if (existed)
        *existed = false;
    PathStep path[BTREE_MAX_DEPTH];
    unsigned depth = 0;
    for (BTreeNode* node = m_root; node;) {
        bool equal;
        unsigned pos = BTreeLocate(node, record, m_compare, userData, &equal);
        if (equal) {
            if (existed)
                *existed = true;
            // On a match, BTreeLocate's position is one past the equal record. The stored record
            // is returned unchanged, and nothing has been allocated yet.
            return node->record[pos - 1];
        }
        ASSERT(depth < BTREE_MAX_DEPTH);
        // Without a match, pos is both the child to enter and the place where a new record would
        // go. A leaf's null child ends the loop, leaving the leaf as the last path entry.
        path[depth++] = {node, pos};
        node = node->child[pos];
    }

    void* copy = SpareAlloc(&m_pool, m_recordSize, "BTreeSpare");
    memcpy(copy, record, m_recordSize);
    ++m_count;
    if (!m_root) {
        m_root = NewNode();
        m_root->count = 1;
        m_root->record[0] = copy;
        return copy;
    }
    InsertUp(path, depth, copy);
    return copy;
}

// Inserts record at the path's leaf position, splitting full nodes upwards.
void CBTree::InsertUp(PathStep* path, unsigned depth, void* record) {
    // Null at the leaf level; after a split it is the new node that belongs just right of the
    // record moving up.
    BTreeNode* right = nullptr;
    while (depth--) {
        BTreeNode* node = path[depth].node;
        unsigned pos = path[depth].index;
        if (node->count < BTREE_MAX_RECORDS) {
            BTreeInsertAt(node, pos, record, right);
            return;
        }
        // Split the 17 records around the middle: the left part keeps 8 (with
        // the new record among them when it goes at 8 or before), the ninth
        // moves up and the right node takes the last 8.
        void* records[BTREE_MAX_RECORDS + 1];
        BTreeNode* children[BTREE_MAX_RECORDS + 2];
        memcpy(records, node->record, pos * sizeof(void*));
        // A new record at position 8 is itself the middle one: it moves up again, and right
        // becomes the first child of newRight.
        records[pos] = record;
        memcpy(&records[pos + 1], &node->record[pos], (BTREE_MAX_RECORDS - pos) * sizeof(void*));
        memcpy(children, node->child, (pos + 1) * sizeof(BTreeNode*));
        children[pos + 1] = right;
        memcpy(&children[pos + 2], &node->child[pos + 1], (BTREE_MAX_RECORDS - pos) * sizeof(BTreeNode*));

        BTreeNode* newRight = NewNode();
        const unsigned half = BTREE_MIN_RECORDS;
        // Clears the child slots above the half that stays, so none still points to a node now
        // under newRight.
        memset(node->child, 0, sizeof(node->child));
        memcpy(node->record, records, half * sizeof(void*));
        memcpy(node->child, children, (half + 1) * sizeof(BTreeNode*));
        node->count = half;
        memcpy(newRight->record, &records[half + 1], half * sizeof(void*));
        memcpy(newRight->child, &children[half + 1], (half + 1) * sizeof(BTreeNode*));
        newRight->count = half;

        record = records[half];
        right = newRight;
    }
    // Reached when the old root was split too. The tree grows by one level at the top, which keeps
    // the leaves at equal depth.
    BTreeNode* root = NewNode();
    root->count = 1;
    root->record[0] = record;
    root->child[0] = m_root;
    root->child[1] = right;
    m_root = root;
}

bool CBTree::Remove(const void* key, void* userData) {
    ASSERT(!m_iterators);
    ASSERT(m_compare);
    PathStep path[BTREE_MAX_DEPTH];
    unsigned depth = 0;
    BTreeNode* node = m_root;
    unsigned index = 0;
    for (;;) {
        if (!node)
            return false;
        bool equal;
        unsigned pos = BTreeLocate(node, key, m_compare, userData, &equal);
        if (equal) {
            index = pos - 1;
            break;
        }
        // The path holds only the ancestors of the node that loses a record, each with the child
        // index that Repair will need.
        path[depth++] = {node, pos};
        node = node->child[pos];
    }

    // In an inner node the record trades places with its in-order successor,
    // the leftmost record of its right subtree, and leaves from that leaf.
    if (!node->IsLeaf()) {
        BTreeNode* inner = node;
        path[depth++] = {inner, index + 1};
        node = inner->child[index + 1];
        while (!node->IsLeaf()) {
            path[depth++] = {node, 0};
            node = node->child[0];
        }
        // Swapping pointers instead of contents leaves the successor record at its address. The
        // order is broken only until the record is taken out of the leaf below.
        void* swap = inner->record[index];
        inner->record[index] = node->record[0];
        node->record[0] = swap;
        index = 0;
    }
    void* record = node->record[index];
    BTreeRemoveAt(node, index);
    SpareFree(&m_pool, record);
    --m_count;

    // Repair underfull nodes on the way up.
    while (depth && node->count < BTREE_MIN_RECORDS) {
        --depth;
        Repair(path[depth].node, path[depth].index);
        // A merge takes a record from the parent, so the parent is checked next. The root has no
        // parent and may hold fewer than the minimum.
        node = path[depth].node;
    }
    // A merge of the root's last two children leaves it without records; its one remaining child
    // becomes the root and the tree loses a level.
    if (!m_root->count) {
        BTreeNode* old = m_root;
        m_root = old->child[0];  // null when the tree is empty now
        MemFree(old);
    }
    return true;
}

// Refills parent's child at childIndex, which holds one record too few.
void CBTree::Repair(BTreeNode* parent, unsigned childIndex) {
    BTreeNode* child = parent->child[childIndex];
    // The left neighbour is used if it can spare a record, or if child is the last one and has no
    // right neighbour. Otherwise the right one is used.
    bool useLeft = childIndex &&
                   (childIndex == parent->count || parent->child[childIndex - 1]->count > BTREE_MIN_RECORDS);
    if (useLeft) {
        BTreeNode* left = parent->child[childIndex - 1];
        if (left->count > BTREE_MIN_RECORDS) {
            // Rotate: the separator comes down in front, left's last goes up.
            memmove(&child->record[1], &child->record[0], child->count * sizeof(void*));
            memmove(&child->child[1], &child->child[0], (child->count + 1) * sizeof(BTreeNode*));
            child->record[0] = parent->record[childIndex - 1];
            // The left neighbour's last subtree sorts between the old separator and the record
            // that replaces it, so it becomes child's first subtree.
            child->child[0] = left->child[left->count];
            ++child->count;
            parent->record[childIndex - 1] = left->record[left->count - 1];
            left->child[left->count] = nullptr;
            --left->count;
            return;
        }
        childIndex -= 1;  // merge left, separator and child below
        child = left;
    } else {
        BTreeNode* right = parent->child[childIndex + 1];
        if (right->count > BTREE_MIN_RECORDS) {
            // The mirror case: the separator goes to the end of child, followed by the right
            // neighbour's first subtree.
            child->record[child->count] = parent->record[childIndex];
            child->child[child->count + 1] = right->child[0];
            ++child->count;
            parent->record[childIndex] = right->record[0];
            memmove(&right->record[0], &right->record[1], (right->count - 1) * sizeof(void*));
            memmove(&right->child[0], &right->child[1], right->count * sizeof(BTreeNode*));
            right->child[right->count] = nullptr;
            --right->count;
            return;
        }
    }
    // Merge child, the separator and the right neighbour into child.
    BTreeNode* right = parent->child[childIndex + 1];
    // With a minimum of 8, a merge joins 7 + 1 + 8 records, which just fills a node of 16.
    ASSERT(child->count + 1 + right->count <= BTREE_MAX_RECORDS);
    child->record[child->count] = parent->record[childIndex];
    memcpy(&child->record[child->count + 1], right->record, right->count * sizeof(void*));
    memcpy(&child->child[child->count + 1], right->child, (right->count + 1) * sizeof(BTreeNode*));
    child->count += 1 + right->count;
    // Drops the separator and the pointer to the right node, whose records and children now belong
    // to child.
    BTreeRemoveAt(parent, childIndex);
    MemFree(right);
}

CBTreeIter::CBTreeIter(CBTree* tree) : m_tree(tree), m_started(false), m_depth(0) {
    // Insert, Remove and Clear assert that this count is zero, so an iterator must be destroyed
    // before the tree is changed.
    ++tree->m_iterators;
}

CBTreeIter::~CBTreeIter() {
    --m_tree->m_iterators;
}

// Appends to the path from m_depth on, so Next can call it for a subtree and keep the levels
// above.
void* CBTreeIter::DescendFirst(BTreeNode* node) {
    while (!node->IsLeaf()) {
        m_path[m_depth++] = {node, 0};
        node = node->child[0];
    }
    m_path[m_depth++] = {node, 0};
    return node->record[0];
}

void* CBTreeIter::DescendLast(BTreeNode* node) {
    while (!node->IsLeaf()) {
        // An inner node's last child has index count, one more than its last record.
        m_path[m_depth++] = {node, node->count};
        node = node->child[node->count];
    }
    m_path[m_depth++] = {node, node->count - 1};
    return node->record[node->count - 1];
}

void* CBTreeIter::First() {
    m_started = true;
    m_depth = 0;
    return m_tree->m_root ? DescendFirst(m_tree->m_root) : nullptr;
}

void* CBTreeIter::Last() {
    m_started = true;
    m_depth = 0;
    return m_tree->m_root ? DescendLast(m_tree->m_root) : nullptr;
}

// The path holds the child index taken at every level but the last, which
// holds the current record's index.
void* CBTreeIter::Next() {
    if (!m_started)
        return First();
    if (!m_depth)
        return nullptr;
    CBTree::PathStep& top = m_path[m_depth - 1];
    if (!top.node->IsLeaf()) {
        // After record i of an inner node comes the leftmost record of child i + 1. The entry
        // turns from a record index into a child index.
        top.index += 1;
        return DescendFirst(top.node->child[top.index]);
    }
    if (top.index + 1 < top.node->count)
        return top.node->record[++top.index];
    while (--m_depth) {
        CBTree::PathStep& up = m_path[m_depth - 1];
        // Coming up from child i, the next record is record i, so the index already fits. If i
        // equals count, this node is done and the climb goes on.
        if (up.index < up.node->count)
            return up.node->record[up.index];
    }
    // The depth is now 0 while m_started stays set, so further calls return null until First or
    // Last restarts the walk.
    return nullptr;
}

void* CBTreeIter::Prev() {
    if (!m_started)
        return Last();
    if (!m_depth)
        return nullptr;
    CBTree::PathStep& top = m_path[m_depth - 1];
    if (!top.node->IsLeaf())
        return DescendLast(top.node->child[top.index]);
    if (top.index)
        return top.node->record[--top.index];
    while (--m_depth) {
        CBTree::PathStep& up = m_path[m_depth - 1];
        if (up.index) {
            // Coming up from child i, the previous record is i - 1; from child 0 there is none
            // here and the climb goes on.
            up.index -= 1;
            return up.node->record[up.index];
        }
    }
    return nullptr;
}
