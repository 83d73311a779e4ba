// Rows and columns: measure and arrange of a 200-node tree (one column of 20
// rows of 8 controls with margins) against a flexbox-like reference of our
// own on an equivalent tree (Yoga is not packaged here), and the heap
// requests a pass makes.
#include "base/rtl/mem.h"
#include "bench/benchtime.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include <stdio.h>
#include <vector>

namespace {

// Times one measure-and-arrange pass of a Ui::CLayout over 160 child frames, then the same work
// done by RefMeasure and RefArrange on a tree of RefNode. The frames come first, because the
// layout addresses its controls by child id. The reference is timed twice: with fixed leaf sizes,
// then with its leaves bound to the same child frames, so that the second figure includes the cost
// of talking to frames. In both trees measuring has to come before arranging, which uses the
// measured sizes.
constexpr int ROWS = 20;
constexpr int COLUMNS = 8;

// Each control wants 40 x 14 units.
int32_t ItemProc(const FrameMsgHdr* hdr, const void* payload, void*) {
    // A measure without a payload has nowhere to put its result and is passed over like any other
    // message.
    if (hdr->msgId == FRAME_MSG_MEASURE && payload)
        *((const FrameMsgMeasure*)payload)->result = Vec2{40, 14};
    return 0;
}

// The reference: a plain tree of boxes laid out along their main axis with
// margins, each leaf a fixed 40 x 14, children placed from the start edge.
struct RefNode {
    FrameId              frame = 0;  // with frames: a leaf's child frame
    bool                 row = false;
    float                margin = 0;
    float                w = 0, h = 0;  // measured, margins included
    // Left and top edge inside the margin. y grows upwards, so the rows of a column get falling
    // values.
    float                x = 0, y = 0;  // placed
    std::vector<RefNode> children;
};

// Works bottom-up: a container adds its children along the main axis and takes the largest across
// it. A 40 x 14 leaf with margin 1 becomes 42 x 16, a row of eight 336 x 16, and the column of
// twenty rows 336 x 320. A node without children counts as a leaf, whatever its row flag says.
void RefMeasure(RefNode& n) {
    if (n.children.empty()) {
        Vec2 size = n.frame ? FrameMeasure(n.frame, Vec2{1000, 700}) : Vec2{40, 14};
        n.w = size.x + 2 * n.margin;
        n.h = size.y + 2 * n.margin;
        return;
    }
    float main = 0, cross = 0;
    for (RefNode& c : n.children) {
        RefMeasure(c);
        main += n.row ? c.w : c.h;
        float other = n.row ? c.h : c.w;
        cross = other > cross ? other : cross;
    }
    n.w = (n.row ? main : cross) + 2 * n.margin;
    n.h = (n.row ? cross : main) + 2 * n.margin;
}

// Needs the w and h left by RefMeasure; top is the upper edge with the margin still outside. With
// the root at 700, the second row starts at 684 and its first leaf is placed at x 1, y 683.
void RefArrange(RefNode& n, float x, float top) {
    n.x = x + n.margin;
    n.y = top - n.margin;
    // The frame is anchored at its lower left corner, so the top edge is turned into a bottom
    // edge: 683 - 16 + 2 = 669, with a size of 40 x 14 once the margins are taken off.
    if (n.frame)
        FrameSetRectAnchored(n.frame, Vec2{n.x, n.y - n.h + 2 * n.margin}, Vec2{n.w - 2 * n.margin, n.h - 2 * n.margin},
                             FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM);
    float pen = n.row ? n.x : n.y;
    for (RefNode& c : n.children) {
        if (n.row) {
            RefArrange(c, pen, n.y);
            pen += c.w;
        } else {
            RefArrange(c, n.x, pen);
            pen -= c.h;
        }
    }
}

}  // namespace

int main() {
    FrameRootCreate();
    FrameSetScreenSize(1024, 768);
    FrameId box = FrameCreate(0, 0, 0, ItemProc, 0, nullptr);
    // Ids run from 1 to 160, the same numbers that row * COLUMNS + col + 1 yields below.
    for (int i = 1; i <= ROWS * COLUMNS; ++i)
        FrameCreate(box, 0, i, ItemProc, 0, nullptr);
    FrameLayoutPass();

    using L = Ui::CLayout;
    // Static, so that the lambda below can use it without a capture.
    static Ui::CLayout layout;
    layout.SetFrame(box);
    layout.BeginColumn(L::H_FILL, L::V_FILL, false);
    for (int row = 0; row < ROWS; ++row) {
        layout.BeginRow(L::H_LEFT, L::V_TOP, true);
        for (int col = 0; col < COLUMNS; ++col)
            layout.AddControl(row * COLUMNS + col + 1, L::H_LEFT, L::V_TOP, true)->SetMargins(1, 1, 1, 1);
        layout.End();
    }
    layout.End();

    auto pass = [](unsigned) {
        Vec2 size;
        layout.Measure(&size, Vec2{1000, 700});
        FrameRectF rect = {0, 0, 1000, 700};
        layout.Arrange(&rect);
    };
    // Run once uncounted, so that requests made just by a first pass stay out of the difference
    // taken around the second.
    pass(0);
    const uint32_t before = MemGetRequestCount();
    pass(0);
    const uint32_t requests = MemGetRequestCount() - before;
    const double ours = BenchSecondsPerCall(pass) * 1e6;

    RefNode root;
    for (int row = 0; row < ROWS; ++row) {
        RefNode r;
        r.row = true;
        for (int col = 0; col < COLUMNS; ++col) {
            RefNode leaf;
            leaf.margin = 1;
            r.children.push_back(leaf);
        }
        root.children.push_back(r);
    }
    auto refPass = [&root](unsigned) {
        RefMeasure(root);
        RefArrange(root, 0, 700);
    };
    const double reference = BenchSecondsPerCall(refPass) * 1e6;
    // refPass holds root by reference, so binding the leaves here is enough to make the same
    // lambda measure and place real frames.
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLUMNS; ++col)
            root.children[row].children[col].frame = FrameGetChild(box, row * COLUMNS + col + 1);
    const double referenceFrames = BenchSecondsPerCall(refPass) * 1e6;

    printf("Layout of %u nodes (%d controls): measure and arrange %8.2f us a pass, %u heap requests a pass\n",
           layout.NodeCount(), ROWS * COLUMNS, ours, requests);
    printf("Flexbox-like reference on the same tree (no frames, no child queries): %8.2f us a pass (%.1fx)\n",
           reference, ours / reference);
    printf("The reference measuring and placing the same child frames once each:  %8.2f us a pass (%.1fx)\n",
           referenceFrames, ours / referenceFrames);
    // The static layout outlives main, so it is emptied while the frame it was set on still
    // exists.
    layout.Clear();
    FrameRootDestroy();
    FrameReleaseIds();
    return 0;
}
