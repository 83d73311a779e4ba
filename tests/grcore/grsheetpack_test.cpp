// The texture sheets' rectangle packer: placement order, merging on free, the
// fit test, and the tree staying a partition of the sheet under random work.
#include "engine/gr/grsheetpack.h"
#include "vxtest.h"

#include <random>
#include <vector>

namespace grsheetpack_test {

using Node = CIGrRectPacker::Node;

struct Rect {
    uint32_t l, t, r, b;
    bool operator==(const Rect&) const = default;
};

Rect RectOf(const Node* n) { return { n->left, n->top, n->right, n->bottom }; }

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.l << "," << r.t << "," << r.r << "," << r.b << "}";
}

// Leaves cover the root without overlap, children cover their parent, no two
// sibling leaves are both free, and the used leaves hold total - free texels.
void CheckTree(const CIGrRectPacker& packer) {
    uint64_t used = 0, covered = 0;
    std::vector<const Node*> stack = { packer.Root() };
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        ASSERT_EQ(Node::GUARD_VALUE, n->guardValue);
        ASSERT_EQ(!n->child[0], !n->child[1]);
        if (!n->child[0]) {
            covered += (uint64_t)n->Width() * n->Height();
            if (n->used)
                used += (uint64_t)n->Width() * n->Height();
            continue;
        }
        const Node* a = n->child[0];
        const Node* b = n->child[1];
        ASSERT_EQ(n, a->parent);
        ASSERT_EQ(n, b->parent);
        ASSERT_FALSE(!a->child[0] && !a->used && !b->child[0] && !b->used) << RectOf(n);
        bool column = a->right == b->left && a->top == n->top && b->top == n->top && a->bottom == n->bottom &&
                      b->bottom == n->bottom && a->left == n->left && b->right == n->right;
        bool row = a->bottom == b->top && a->left == n->left && b->left == n->left && a->right == n->right &&
                   b->right == n->right && a->top == n->top && b->bottom == n->bottom;
        ASSERT_TRUE(column || row) << RectOf(n);
        ASSERT_TRUE(a->Width() && a->Height() && b->Width() && b->Height()) << RectOf(n);
        stack.push_back(a);
        stack.push_back(b);
    }
    EXPECT_EQ(packer.TotalTexels(), covered);
    EXPECT_EQ(packer.TotalTexels() - packer.FreeTexels(), used);
}

bool IsSingleFreeRoot(const CIGrRectPacker& packer) {
    const Node* root = packer.Root();
    return !root->child[0] && !root->used && packer.FreeTexels() == packer.TotalTexels();
}

TEST(GrSheetPack, RowsFillBeforeNewRowsAreCut) {
    CIGrRectPacker packer({ 256, 256 });
    Node* wide = packer.Reserve({ 256, 64 });
    ASSERT_TRUE(wide);
    EXPECT_EQ((Rect{ 0, 0, 256, 64 }), RectOf(wide));
    // The 64-high first row is full: the second child gets a new row, cut
    // into a column.
    Node* square = packer.Reserve({ 64, 64 });
    ASSERT_TRUE(square);
    EXPECT_EQ((Rect{ 0, 64, 64, 128 }), RectOf(square));
    EXPECT_EQ((Rect{ 0, 64, 256, 128 }), RectOf(square->parent));
    EXPECT_EQ((Rect{ 0, 64, 256, 256 }), RectOf(square->parent->parent));
    // Further squares of that height go on along the row; lower ones start a
    // row of their own height below it and fill that.
    EXPECT_EQ((Rect{ 64, 64, 128, 128 }), RectOf(packer.Reserve({ 64, 64 })));
    EXPECT_EQ((Rect{ 0, 128, 32, 160 }), RectOf(packer.Reserve({ 32, 32 })));
    EXPECT_EQ((Rect{ 32, 128, 64, 160 }), RectOf(packer.Reserve({ 32, 32 })));
    EXPECT_EQ(65536u - 16384 - 2 * 4096 - 2 * 1024, packer.FreeTexels());
    CheckTree(packer);
}

TEST(GrSheetPack, FreeingMergesBackToOneFreeRoot) {
    CIGrRectPacker packer({ 256, 256 });
    Node* a = packer.Reserve({ 256, 64 });
    Node* b = packer.Reserve({ 64, 64 });
    ASSERT_TRUE(a && b);
    packer.Free(a);
    CheckTree(packer);
    EXPECT_FALSE(IsSingleFreeRoot(packer));
    packer.Free(b);
    EXPECT_TRUE(IsSingleFreeRoot(packer));
    // The whole sheet again, then nothing more.
    Node* all = packer.Reserve({ 256, 256 });
    ASSERT_TRUE(all);
    EXPECT_TRUE(packer.IsFull());
    EXPECT_FALSE(packer.Reserve({ 1, 1 }));
    EXPECT_FALSE(packer.CanFit({ 1, 1 }));
    packer.Free(all);
    EXPECT_TRUE(IsSingleFreeRoot(packer));
}

TEST(GrSheetPack, FitTest) {
    CIGrRectPacker packer({ 256, 256 });
    struct Case {
        Coord2u dims;
        bool fits;
        bool searches;
    } empty[] = {
        { { 200, 200 }, true, false },   // a quarter of the sheet or more is trusted
        { { 300, 10 }, false, false },   // wider than the sheet
        { { 10, 300 }, false, false },   // taller than the sheet
        { { 512, 100 }, false, false },  // wider, and small enough to be trusted by area
        { { 100, 512 }, false, false },
        { { 0, 16 }, false, false },
        { { 256, 256 }, true, false },
        { { 16, 16 }, true, true },
    };
    for (const Case& c : empty) {
        SCOPED_TRACE(testing::Message() << c.dims.x << "x" << c.dims.y);
        uint32_t before = packer.SearchCount();
        EXPECT_EQ(c.fits, packer.CanFit(c.dims));
        EXPECT_EQ(c.searches, packer.SearchCount() != before);
        // A probe leaves no split behind.
        EXPECT_TRUE(IsSingleFreeRoot(packer));
    }
    // Three quarters taken in rows: a 16 x 16 fits by search, a request taller
    // than the free row does not, and fewer free texels than asked answers
    // without a search.
    ASSERT_TRUE(packer.Reserve({ 256, 192 }));
    uint32_t before = packer.SearchCount();
    EXPECT_TRUE(packer.CanFit({ 16, 16 }));
    EXPECT_FALSE(packer.CanFit({ 8, 128 }));
    EXPECT_EQ(before + 2, packer.SearchCount());
    EXPECT_FALSE(packer.CanFit({ 256, 65 }));
    EXPECT_EQ(before + 2, packer.SearchCount());
    CheckTree(packer);
    EXPECT_FALSE(packer.Reserve({ 0, 0 }));
}

TEST(GrSheetPack, RandomWorkKeepsAPartitionAndFreesToOneRoot) {
    std::mt19937 random(135);
    CIGrRectPacker packer({ 512, 256 });
    std::vector<Node*> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || random() % 3) {
            Coord2u d = { 1 + (uint32_t)(random() % 40), 1 + (uint32_t)(random() % 3) * 8 };
            bool fits = packer.CanFit(d);
            Node* n = packer.Reserve(d);
            // The answer of a search is exact; a trusted one can only be too hopeful.
            if ((uint64_t)d.x * d.y < packer.TotalTexels() / 4) {
                ASSERT_EQ(fits, n != nullptr) << step;
            }
            if (n) {
                ASSERT_EQ(d.x, n->Width());
                ASSERT_EQ(d.y, n->Height());
                live.push_back(n);
            }
        } else {
            size_t i = random() % live.size();
            packer.Free(live[i]);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 250 == 0)
            CheckTree(packer);
    }
    CheckTree(packer);
    for (Node* n : live)
        packer.Free(n);
    EXPECT_TRUE(IsSingleFreeRoot(packer));
}

TEST(GrSheetPackDeathTest, FreeingAnInnerNodeIsAnAssertion) {
    CIGrRectPacker packer({ 64, 64 });
    ASSERT_TRUE(packer.Reserve({ 16, 16 }));
    EXPECT_ASSERTION(packer.Free(const_cast<Node*>(packer.Root())), "!node->child[0] && !node->child[1]");
}

}  // namespace grsheetpack_test
