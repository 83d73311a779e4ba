/*
 * Places rectangles in a texture sheet by cutting free leaves of a binary tree down to the exact
 * size asked for. Reserve and CanFit both screen a request by area before they run Insert from the
 * root; Reserve keeps the leaf it gets, while CanFit hands its probe leaf to Free so the trial
 * cuts are merged away again. After construction the free texel count changes only in Reserve and
 * Free. The nodes come from one pool that the destructor empties, so no node pointer may outlive
 * the packer.
 */
#include "engine/gr/grsheetpack.h"

#include "base/rtl/err.h"
#include "engine/gr/grimage.h"

// A sheet is one texture: its area always fits 32 bits.
static Coord2u SheetDims(Coord2u dims) {
    ASSERT(dims.x && dims.y);
    ASSERT(dims.x <= GR_IMAGE_MAX_DIM && dims.y <= GR_IMAGE_MAX_DIM);
    Coord2u d = { dims.x ? dims.x : 1, dims.y ? dims.y : 1 };
    return { d.x < GR_IMAGE_MAX_DIM ? d.x : GR_IMAGE_MAX_DIM, d.y < GR_IMAGE_MAX_DIM ? d.y : GR_IMAGE_MAX_DIM };
}

CIGrRectPacker::CIGrRectPacker(Coord2u dims) : m_searches(0) {
    SpareInit(&m_pool);
    dims = SheetDims(dims);
    m_totalTexels = dims.x * dims.y;
    m_freeTexels = m_totalTexels;
    m_root = NewNode(nullptr, 0, 0, dims.x, dims.y);
}

CIGrRectPacker::~CIGrRectPacker() { SpareFreeAll(&m_pool); }

CIGrRectPacker::Node* CIGrRectPacker::NewNode(Node* parent, uint32_t left, uint32_t top, uint32_t right,
                                              uint32_t bottom) {
    Node* node = (Node*)SpareAlloc(&m_pool, sizeof(Node), "CIGrRectangleSheet::Node");
    node->guardValue = Node::GUARD_VALUE;
    node->parent = parent;
    node->child[0] = node->child[1] = nullptr;
    node->used = false;
    node->left = left;
    node->top = top;
    node->right = right;
    node->bottom = bottom;
    return node;
}

static void CheckGuard(const CIGrRectPacker::Node* node) {
    ASSERT_TEXT(node->guardValue == CIGrRectPacker::Node::GUARD_VALUE, "node->guardValue == Node::GUARD_VALUE");
}

// The child an inner node tries first: the one whose height is the request's.
static unsigned FirstChild(const CIGrRectPacker::Node* node, uint32_t h) { return node->child[0]->Height() == h ? 0 : 1; }

// Backtracks by asking FirstChild again: h and the heights of the children stay the same during
// the walk, so the answer tells whether the sibling is still to be tried. Changing h on the way
// would skip or repeat subtrees.
CIGrRectPacker::Node* CIGrRectPacker::Insert(uint32_t w, uint32_t h, Node* start, bool probe) {
    Node* node = start;
    for (;;) {
        CheckGuard(node);
        if (node->child[0] || node->child[1]) {
            ASSERT_TEXT(node->child[0] && node->child[1], "node->child[1]");
            node = node->child[FirstChild(node, h)];
            continue;
        }
        if (!node->used && node->Width() >= w && node->Height() >= h) {
            if (node->Width() == w && node->Height() == h) {
                if (!probe)
                    node->used = true;
                return node;
            }
            // Split the leaf; its first child always takes the request.
            const uint32_t l = node->left, t = node->top, r = node->right, b = node->bottom;
            const bool firstChild = node->parent && node->parent->child[0] == node;
            // Two cuts at most reach the exact size. For 16 x 8 in an empty 64 x 64 root, the else
            // branch cuts a 64 x 8 row; its height now matches, so the next round cuts 16 x 8 off
            // its left end. The tests also keep either child from being empty.
            if (h == node->Height() || (firstChild && w != node->Width())) {
                node->child[0] = NewNode(node, l, t, l + w, b);
                node->child[1] = NewNode(node, l + w, t, r, b);
            } else {
                node->child[0] = NewNode(node, l, t, r, t + h);
                node->child[1] = NewNode(node, l, t + h, r, b);
            }
            node = node->child[0];
            continue;
        }
        // No room here: the next subtree still to try, climbing as needed.
        for (;;) {
            if (node == start)
                return nullptr;
            Node* parent = node->parent;
            unsigned first = FirstChild(parent, h);
            if (node == parent->child[first]) {
                node = parent->child[first ^ 1];
                break;
            }
            node = parent;
        }
    }
}

CIGrRectPacker::Node* CIGrRectPacker::Reserve(Coord2u dims) {
    // 64 bits wide, since 65536 x 65536 would wrap to 0 in 32.
    const uint64_t area = (uint64_t)dims.x * dims.y;
    if (!area || area > m_freeTexels)
        return nullptr;
    ++m_searches;
    Node* node = Insert(dims.x, dims.y, m_root, false);
    if (node)
        m_freeTexels -= (uint32_t)area;
    return node;
}

void CIGrRectPacker::Free(Node* node) {
    if (!ALWAYS(node))
        return;
    CheckGuard(node);
    ASSERT_TEXT(!node->child[0] && !node->child[1], "!node->child[0] && !node->child[1]");
    if (node->child[0] || node->child[1])
        return;
    // A probe leaf was never marked used, so freeing it adds no texels.
    if (node->used) {
        m_freeTexels += node->Width() * node->Height();
        ASSERT_TEXT(m_freeTexels <= m_totalTexels, "m_freeTexels <= rootWidth * rootHeight");
        node->used = false;
    }
    // Undoes the cuts: a lone 16 x 8 leaf joins its free 48 x 8 sibling, then that row joins the
    // 64 x 56 rest and the root is a leaf again. A merge returns the node passed in to the pool,
    // so callers must drop their pointer.
    while (Node* parent = node->parent) {
        Node* sibling = parent->child[parent->child[0] == node ? 1 : 0];
        CheckGuard(sibling);
        if (sibling->used || sibling->child[0] || sibling->child[1])
            break;
        SpareFree(&m_pool, parent->child[0]);
        SpareFree(&m_pool, parent->child[1]);
        parent->child[0] = parent->child[1] = nullptr;
        node = parent;
    }
}

bool CIGrRectPacker::CanFit(Coord2u dims) {
    const uint64_t area = (uint64_t)dims.x * dims.y;
    // Wider or taller than the sheet never fits, however large the request.
    if (!area || dims.x > m_root->Width() || dims.y > m_root->Height() || area > m_freeTexels)
        return false;
    // An answer by area alone: on a 64 x 64 sheet, 32 x 32 passes whenever 1024 texels are free,
    // even scattered ones, so Reserve may still return null.
    if (area >= m_totalTexels / 4)
        return true;
    ++m_searches;
    Node* node = Insert(dims.x, dims.y, m_root, true);
    if (!node)
        return false;
    Free(node);
    return true;
}
