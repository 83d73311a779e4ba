/*
 * Checks how a frame's placement, anchors plus four offsets, becomes a rectangle, and which
 * messages a layout pass sends on the way. Setters queue frames; rectangles, clips and the LAYOUT
 * and RESIZED messages come from Pass(), so a typical test changes something, runs a pass and
 * compares the placed rectangle or the recorded trace. Coordinates have y pointing up from the
 * bottom-left corner, and placed rectangles are relative to the parent. Spy reactions play the
 * part of frame procedures where a test needs an answer, as in measuring and hit testing. Pixel
 * rounding, point mapping, margins and the drawing transform are checked as well.
 */
#include "framefixture.h"

#include "engine/gr/grbound.h"
#include "engine/gr/grtrans.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

namespace placement_test {

using FramePlacementTest = FrameLayoutTest;

constexpr uint32_t L = FRAME_ANCHOR_LEFT, R = FRAME_ANCHOR_RIGHT, B = FRAME_ANCHOR_BOTTOM, T = FRAME_ANCHOR_TOP;

// The offsets are left, bottom, right, top, each read against what its axis is anchored to: the
// near side, the far side, or the centre when neither is set. With both sides anchored, each edge
// is measured from its own side.
struct PlacementCase {
    const char* what;
    uint32_t    anchors;
    float       d[4];
    int32_t     defHeight;
    FrameRectF  expected;  // position and size as {x, y, x + w, y + h}
};

// One pass on the 1024 x 768 screen: every anchor combination, inverted and
// overflowing placements, a top-anchored frame that hangs from its top edge.
TEST_F(FramePlacementTest, EveryAnchorCombinationAfterOnePass) {
    // On 1024 x 768 the right-top offsets {110, 70, 10, 20} give 1024 - 110 = 914 and 768 - 70 =
    // 698 up to 1014 and 748; the centred ones give 512 - 50 = 462 and 512 + 50 = 562. Crossing
    // edges leave no size: left 600 and right 1024 - 500 = 524 both end at 600. The last case has
    // no height, so the default 40 is taken downwards from 768 - 100 = 668.
    const PlacementCase cases[] = {
        {"left bottom", L | B, {10, 20, 110, 70}, 0, {10, 20, 110, 70}},
        {"all four sides", L | R | B | T, {10, 20, 30, 40}, 0, {10, 20, 994, 728}},
        {"right top", R | T, {110, 70, 10, 20}, 0, {914, 698, 1014, 748}},
        {"centred", 0, {50, 25, 50, 25}, 0, {462, 359, 562, 409}},
        {"left top", L | T, {10, 100, 60, 50}, 0, {10, 668, 60, 718}},
        {"right bottom", R | B, {200, 0, 100, 30}, 0, {824, 0, 924, 30}},
        {"centred across, bottom", B, {50, 0, 50, 10}, 0, {462, 0, 562, 10}},
        {"left, centred up", L, {0, 25, 10, 25}, 0, {0, 359, 10, 409}},
        {"left and right past each other", L | R | B, {600, 0, 500, 40}, 0, {600, 0, 600, 40}},
        {"bottom and top past each other", L | B | T, {0, 500, 10, 400}, 0, {0, 500, 10, 500}},
        {"left only, inverted", L | B, {300, 0, 200, 40}, 0, {200, 0, 200, 40}},
        {"off the screen (not a popup)", L | B, {1000, 0, 1100, 40}, 0, {1000, 0, 1100, 40}},
        {"top, zero height hangs down", L | T, {10, 100, 60, 100}, 40, {10, 628, 60, 668}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameId f = Lone();
        FramePlacement p = {c.anchors, {c.d[0], c.d[1], c.d[2], c.d[3]}};
        FrameSetPlacement(f, &p);
        FrameSetDefaultSize(f, 0, c.defHeight);
        Pass();
        EXPECT_EQ(Placed(f), c.expected);
        FramePlacement back;
        // What comes back is the stored offset, not the placed edge: with all four sides anchored
        // coord[2] is still 30 although the right edge lies at 994.
        FrameGetPlacement(f, &back);
        EXPECT_EQ(back.anchors, c.anchors);
        EXPECT_EQ(back.coord[2], c.d[2]);
        FrameDestroy(f);
    }

    // Position and size given for any anchors come back unchanged.
    for (uint32_t h : {0u, L, R, L | R}) {
        // FrameSetRectAnchored takes a plain position and size and works out the offsets for the
        // anchors, so all sixteen combinations must land on the same rectangle.
        for (uint32_t v : {0u, B, T, B | T}) {
            SCOPED_TRACE(testing::Message() << "anchors " << (h | v));
            FrameId f = Lone();
            FrameSetRectAnchored(f, Vec2{100, 50}, Vec2{200, 80}, h | v);
            Pass();
            EXPECT_EQ(Placed(f), (FrameRectF{100, 50, 300, 130}));
            FrameDestroy(f);
        }
    }
    Vec2 parentSize;
    uint32_t anchors;
    FrameGetLayoutInfo(0, nullptr, nullptr, &parentSize, &anchors);
    EXPECT_EQ(parentSize.x, 1024);
    EXPECT_EQ(parentSize.y, 768);
}

TEST_F(FramePlacementTest, WidthAndHeightRulesKeepTheAnchoredEdgeOrTheCentre) {
    struct SizeCase {
        const char* what;
        uint32_t    anchors;
        float       width, height;
        FrameRectF  expected;
    };
    // Each frame starts at (100, 100) with size 100 x 50.
    const SizeCase cases[] = {
        {"left and right: unchanged", L | R | B | T, 300, 300, {100, 100, 200, 150}},
        {"left bottom: right and top move", L | B, 40, 20, {100, 100, 140, 120}},
        {"right top: left and bottom move", R | T, 40, 20, {160, 130, 200, 150}},
        {"centred: the centre stays", 0, 200, 10, {50, 120, 250, 130}},
        {"negative: one unit", L | B, -5, -5, {100, 100, 101, 101}},
    };
    // The start covers x 100..200 and y 100..150 with its centre at (150, 125). Unanchored, 200 x
    // 10 spreads evenly around that centre to 50..250 and 120..130; with right and top anchored,
    // 40 x 20 is measured back from 200 and 150.
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameId f = Lone();
        FrameSetRectAnchored(f, Vec2{100, 100}, Vec2{100, 50}, c.anchors);
        FrameSetSize(f, Vec2{c.width, c.height});
        Pass();
        EXPECT_EQ(Placed(f), c.expected);
        FrameDestroy(f);
    }
    // FrameSetPos keeps the placed size.
    FrameId f = Lone();
    FrameSetRectAnchored(f, Vec2{100, 100}, Vec2{100, 50}, R | T);
    FrameSetPos(f, Vec2{5, 6});
    Pass();
    EXPECT_EQ(Placed(f), (FrameRectF{5, 6, 105, 56}));
}

TEST_F(FramePlacementTest, MovesResizesAndInvalidationsSendTheirMessagesOncePerPass) {
    FrameId f = Lone();
    FrameSetRect(f, Vec2{10, 10}, Vec2{100, 50});
    Pass();
    // A first placement sends both messages. Later, LAYOUT follows a changed size or an
    // invalidation, and RESIZED a changed position or size.
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 100x50 | 2:Lone:RESIZED 10,10 100x50");

    FrameSetPos(f, Vec2{20, 10});
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:RESIZED 20,10 100x50");  // a move: no LAYOUT

    FrameSetSize(f, Vec2{120, 50});
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 120x50 | 2:Lone:RESIZED 20,10 120x50");

    FrameInvalidateLayout(f);
    FrameInvalidateLayout(f);
    Pass();
    // Two requests merge into one LAYOUT, and with the rectangle unchanged there is no RESIZED.
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 120x50");

    // Changes below a tenth of a unit are noise.
    FrameSetPos(f, Vec2{20.05f, 10});
    Pass();
    EXPECT_EQ(Trace(), "");

    // Any number of changes between passes: one layout.
    for (int i = 0; i < 5; ++i) {
        // The last values win: i = 4 leaves position (4, 0) and size 54 x 50, and the four states
        // before it are never reported.
        FrameSetPos(f, Vec2{(float)i, 0});
        FrameSetSize(f, Vec2{50.0f + i, 50});
    }
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 54x50 | 2:Lone:RESIZED 4,0 54x50");

    // A child queued ahead of its new parent is laid out after it.
    FrameId p = Lone();
    FrameId c = Lone(p);
    FrameSetRect(c, Vec2{1, 2}, Vec2{10, 10});
    FrameSetRect(p, Vec2{100, 100}, Vec2{50, 50});
    Pass();
    EXPECT_EQ(Trace(), "3:Lone:LAYOUT 50x50 | 3:Lone:RESIZED 100,100 50x50 | 4:Lone:LAYOUT 10x10"
                       " | 4:Lone:RESIZED 1,2 10x10");

    // The full reset lays every frame out again; unchanged rectangles still
    // tell their frames where they are.
    FrameLayoutResetAll();
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 54x50 | 2:Lone:RESIZED 4,0 54x50 | 3:Lone:LAYOUT 50x50"
                       " | 3:Lone:RESIZED 100,100 50x50 | 4:Lone:LAYOUT 10x10 | 4:Lone:RESIZED 1,2 10x10");
}

// A frame placed on every pass: the same rectangle queues nothing (a frame
// sized by measuring is not measured again), a new one is laid out, and a
// measured frame that says its size changed is measured again.
TEST_F(FramePlacementTest, MovingToTheSameRectangleQueuesNothing) {
    FrameId f = Lone();
    EXPECT_TRUE(FrameMoveRect(f, Vec2{10, 10}, Vec2{100, 50}));
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 100x50 | 2:Lone:RESIZED 10,10 100x50");
    // The return value tells whether the rectangle differs from the present one; false goes with
    // an untouched queue, as the next check confirms.
    EXPECT_FALSE(FrameMoveRect(f, Vec2{10, 10}, Vec2{100, 50}));
    EXPECT_EQ(FrameLayoutQueuedCount(), 0u);
    EXPECT_TRUE(FrameMoveRect(f, Vec2{10, 12}, Vec2{100, 50}));
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:RESIZED 10,12 100x50");

    FrameId  g = Lone();
    Vec2     wanted = {40, 30};
    unsigned measured = 0;
    spy.On(g, FRAME_MSG_MEASURE, [&](const FrameMsgHdr*, const void* p, void*) {
        ++measured;
        *((const FrameMsgMeasure*)p)->result = wanted;
    }, -1);
    FrameMoveRect(g, Vec2{0, 0}, Vec2{0, 0});
    Pass();
    // One pass may measure more than once, so the later checks compare with this count instead of
    // a fixed number.
    const unsigned first = measured;
    EXPECT_GT(first, 0u);
    EXPECT_EQ(Placed(g), (FrameRectF{0, 0, 40, 30}));
    for (int i = 0; i < 3; ++i) {
        FrameMoveRect(g, Vec2{0, 0}, Vec2{0, 0});
        Pass();
    }
    EXPECT_EQ(measured, first);
    wanted = Vec2{60, 30};
    // Without this call the same zero-size rectangle would be skipped and the frame would stay 40
    // x 30; the invalidation makes the next pass ask again.
    FrameInvalidateSize(g);
    FrameMoveRect(g, Vec2{0, 0}, Vec2{0, 0});
    Pass();
    EXPECT_GT(measured, first);
    EXPECT_EQ(Placed(g), (FrameRectF{0, 0, 60, 30}));
    // FrameSetRect still queues the same rectangle: its frame is measured.
    const unsigned before = measured;
    FrameSetRect(g, Vec2{0, 0}, Vec2{0, 0});
    Pass();
    EXPECT_GT(measured, before);
}

TEST_F(FramePlacementTest, ALayoutProcedureThatQueuesItselfCannotHoldThePassForever) {
    FrameId f = Lone();
    FrameSetRect(f, Vec2{0, 0}, Vec2{10, 10});
    int layouts = 0;
    spy.On(f, FRAME_MSG_LAYOUT, [&](const FrameMsgHdr* hdr, const void*, void*) {
        ++layouts;
        FrameInvalidateLayout(hdr->frameId);
    }, -1);
    Pass();
    // A pass picks up a frame queued while it runs, hence more than one layout, but it gives up
    // after a bounded number and leaves the frame queued.
    EXPECT_GT(layouts, 1);
    EXPECT_LT(layouts, 100);
    EXPECT_EQ(FrameLayoutQueuedCount(), 1u);  // left for the next pass
    spy.ClearReactions();
    Pass();
    EXPECT_EQ(FrameLayoutQueuedCount(), 0u);
}

TEST_F(FramePlacementTest, PopupsStayOnTheScreenAndModalPopupsAreCentred) {
    struct PopupCase {
        const char* what;
        uint32_t    style;
        FrameRectF  placed;  // x, y, w, h
        FrameRectF  expected;
    };
    const uint32_t popup = FRAME_STYLE_POPUP, modal = FRAME_STYLE_POPUP | FRAME_STYLE_MODAL;
    const PopupCase cases[] = {
        {"off the left and bottom: moved, not cut", popup, {-50, -20, 200, 100}, {0, 0, 200, 100}},
        {"off the right and top: moved back", popup, {900, 700, 200, 100}, {824, 668, 1024, 768}},
        {"larger than the screen: cut", popup, {-10, -10, 1200, 900}, {0, 0, 1024, 768}},
        {"modal: centred whatever its placement", modal, {10, 10, 200, 100}, {412, 334, 612, 434}},
        {"not a popup: left where it is", 0, {-50, -20, 200, 100}, {-50, -20, 150, 80}},
    };
    // A popup moves back by its overhang: 900 + 200 = 1100 is 76 past 1024, so x becomes 824, and
    // 700 + 100 = 800 is 32 past 768, so y becomes 668. The modal one gets (1024 - 200) / 2 = 412
    // and (768 - 100) / 2 = 334.
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.what);
        FrameId f = Lone(0, c.style);
        // In this table x1 and y1 of the placed rectangle hold a width and a height, while the
        // expected rectangle beside it holds edges.
        FrameSetRect(f, Vec2{c.placed.x0, c.placed.y0}, Vec2{c.placed.x1, c.placed.y1});
        Pass();
        EXPECT_EQ(Placed(f), c.expected);
        FrameDestroy(f);
    }
}

TEST_F(FramePlacementTest, AScrolledFrameClipsItsChildrenToItsClientArea) {
    FrameId p = Lone();
    FrameSetRect(p, Vec2{100, 100}, Vec2{300, 200});
    FrameId c = Lone(p);
    FrameSetRect(c, Vec2{0, 0}, Vec2{400, 300});
    Pass();
    FrameRectF screen = {0, 0, 1024, 768};
    EXPECT_EQ(FrameGetClipRect(p), screen);  // no style 0x40, no offset: the parent's clip
    EXPECT_EQ(FrameGetClipRect(c), screen);

    // The offset is rounded to whole units, -20.4 to -20 and 30.6 to 31, and setting it makes the
    // parent clip its children to its own 300 x 200 area.
    FrameSetScroll(p, Vec2{-20.4f, 30.6f});
    Pass();
    FrameRectF client = {100, 100, 400, 300};
    EXPECT_EQ(FrameGetClipRect(p), client);
    EXPECT_EQ(FrameGetClipRect(c), client);
    EXPECT_EQ(Placed(c), (FrameRectF{-20, 31, 380, 331}));  // moved by the rounded offset

    FrameSetScroll(p, Vec2{-20, 31});  // the same offset: nothing to do
    EXPECT_EQ(FrameLayoutQueuedCount(), 0u);
    FrameSetScroll(p, Vec2{0, 40000});  // far beyond 16 bits
    EXPECT_EQ(FrameLayoutQueuedCount(), 1u);  // the child only
    Pass();
    EXPECT_EQ(Placed(c), (FrameRectF{0, 40000, 400, 40300}));
    EXPECT_FALSE(FrameIsVisible(c));  // scrolled out of its parent's clip
    FrameSetScroll(p, Vec2{0, -100});
    Pass();
    EXPECT_TRUE(FrameIsVisible(c));
}

// A child that stays put while its scrolled parent's clip grows over it or
// shrinks away from it hears RESIZED each time, and FrameIsClippedOut
// follows, so content made only in sight can be made when it comes in.
TEST_F(FramePlacementTest, AFrameEnteringOrLeavingItsParentsClipInPlaceHearsResized) {
    FrameId p = Lone();
    FrameSetRect(p, Vec2{0, 0}, Vec2{200, 100});
    // Even a zero offset turns clipping on; without this call the child would keep the screen as
    // its clip and count as in sight at y 150.
    FrameSetScroll(p, Vec2{0, 0});
    FrameId c = Lone(p);
    EXPECT_FALSE(FrameIsClippedOut(c)) << "not placed yet";
    FrameSetRect(c, Vec2{0, 150}, Vec2{50, 20});
    Pass();
    EXPECT_TRUE(FrameIsClippedOut(c));
    Trace();
    // The child spans y 150..170: inside a height of 300, outside 120 and 110. Crossing that
    // border is what sends it RESIZED, so the last shrink from 120 to 110 is silent for it.
    FrameSetSize(p, Vec2{200, 300});
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 200x300 | 2:Lone:RESIZED 0,0 200x300 | 3:Lone:RESIZED 0,150 50x20");
    EXPECT_FALSE(FrameIsClippedOut(c));
    FrameSetSize(p, Vec2{200, 120});
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 200x120 | 2:Lone:RESIZED 0,0 200x120 | 3:Lone:RESIZED 0,150 50x20");
    EXPECT_TRUE(FrameIsClippedOut(c));
    FrameSetSize(p, Vec2{200, 110});
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 200x110 | 2:Lone:RESIZED 0,0 200x110") << "still out: nothing for the child";
}

// A frame moved to another parent takes its children and its placement
// along and is placed again there at the next pass: its code, the child
// order and the screen position follow.  Moves that would break the tree
// or a table are refused and change nothing.
TEST_F(FramePlacementTest, AFrameMovedToAnotherParentIsPlacedThereWithItsChildren) {
    const FrameId from = Lone(), to = Lone(), other = Lone(to, 0, 1);
    FrameSetRect(from, Vec2{0, 0}, Vec2{100, 100});
    FrameSetRect(to, Vec2{300, 200}, Vec2{100, 100});
    const FrameId moved = Lone(from, 0, 5), stays = Lone(from, 0, 6), inner = Lone(moved, 0, 9);
    FrameSetRect(moved, Vec2{10, 20}, Vec2{30, 30});
    FrameSetRect(inner, Vec2{1, 2}, Vec2{5, 5});
    Pass();
    const uint32_t fromEdits = FrameGetChildEdits(from), toEdits = FrameGetChildEdits(to);
    ASSERT_EQ(FrameMoveToParent(moved, to, 7), 1);
    EXPECT_EQ(FrameGetParent(moved), to);
    EXPECT_EQ(FrameGetChild(to, 7), moved);
    EXPECT_EQ(FrameGetChild(from, 5), 0u);
    EXPECT_EQ(FrameGetChildCode(moved), 7);
    EXPECT_EQ(FrameGetChild(moved, 9), inner);
    EXPECT_EQ(FrameGetRelation(from, FRAME_RELATION_CHILD_FIRST, 0), stays);
    EXPECT_EQ(FrameGetRelation(to, FRAME_RELATION_CHILD_NEXT, other), moved) << "last of its new siblings";
    EXPECT_EQ(FrameGetRelation(to, FRAME_RELATION_DEPTH_LAST, 0), moved);
    EXPECT_NE(FrameGetChildEdits(from), fromEdits);
    EXPECT_NE(FrameGetChildEdits(to), toEdits);
    Pass();
    // Offsets add up through the new parent: 300 + 10 + 1 = 311 across and 200 + 20 + 2 = 222 up.
    const Vec2 at = FrameMapPoint(inner, Vec2{0, 0}, 0);
    EXPECT_EQ(at.x, 300 + 10 + 1);
    EXPECT_EQ(at.y, 200 + 20 + 2);

    const FrameId popup = Lone(0, FRAME_STYLE_POPUP);
    const FrameId named = FrameCreate(from, 0, 8, FrameSpyLone, 0, L"Named");
    const struct {
        const char* what;
        FrameId     frame, parent;
    } refused[] = {
        {"into itself", moved, moved},      {"into its child", moved, inner},  {"a popup", popup, to},
        {"a named frame", named, to},       {"no frame", 9999, to},            {"no parent", moved, 9999},
        {"the root", FrameGetRoot()->msg.id, to},
    };
    for (const auto& r : refused) {
        const FrameId before = FrameIsValid(r.frame) ? FrameGetParent(r.frame) : 0;
        EXPECT_EQ(FrameMoveToParent(r.frame, r.parent, 3), 0) << r.what;
        if (FrameIsValid(r.frame)) {
            EXPECT_EQ(FrameGetParent(r.frame), before) << r.what;
        }
    }
    // Out of a parent being destroyed: refused, and it goes with its parent.
    int moves = -1;
    // The count starts at -1, so the 0 expected below shows that the handler ran and was refused.
    // It hangs on inner, which returns under from with the next call and is therefore destroyed
    // while from is being taken down.
    spy.On(inner, FRAME_MSG_DESTROY, [&](const FrameMsgHdr*, const void*, void*) { moves = FrameMoveToParent(stays, to, 4); }, -1);
    FrameMoveToParent(moved, from, 5);
    FrameDestroy(from);
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(FrameIsValid(stays));
    EXPECT_FALSE(FrameGetChild(to, 4));
}

TEST_F(FramePlacementTest, MeasuringAsksTheProcedureWithinTheInsetsThenTheDefaultSize) {
    FrameId f = Lone();
    Answer(f, Vec2{0, 0}, FrameInsets{1, 2, 3, 4});
    std::vector<Vec2> asked;
    spy.On(f, FRAME_MSG_MEASURE, [&](const FrameMsgHdr*, const void* p, void*) {
        asked.push_back(Vec2{((const FrameMsgMeasure*)p)->width, ((const FrameMsgMeasure*)p)->height});
    }, -1);
    // Unbounded means 100000 on each axis. The insets take 1 + 3 = 4 across and 2 + 4 = 6 up, so
    // the procedure is offered 99996 x 99994, and the same 4 and 6 are added to its answer.
    Vec2 size = FrameMeasureUnbounded(f);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].x, 100000 - 4);
    EXPECT_EQ(asked[0].y, 100000 - 6);
    EXPECT_EQ(size.x, 4);  // nothing wanted: the insets alone
    EXPECT_EQ(size.y, 6);

    // A positive available size is raised to the default size.
    FrameSetDefaultSize(f, 300, 0);
    // The width 200 is raised to the default 300 before the insets come off, giving 296; the
    // height has no default, so it is 50 - 6 = 44.
    FrameMeasure(f, Vec2{200, 50});
    EXPECT_EQ(asked[1].x, 296);
    EXPECT_EQ(asked[1].y, 44);

    // Zero placed width, no form: measured on every layout; the default size
    // is a floor.
    FrameSetRect(f, Vec2{0, 0}, Vec2{0, 20});
    FrameSetDefaultSize(f, 150, 0);
    Pass();
    FrameInvalidateLayout(f);
    Pass();
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(Placed(f), (FrameRectF{0, 0, 150, 20}));

    // A procedure that destroys its frame while measured.
    FrameId g = Lone();
    // The answer 5 x 5 is written before the frame goes away and must still be dropped: a frame
    // that dies while being measured has size 0 x 0.
    spy.On(g, FRAME_MSG_MEASURE, [](const FrameMsgHdr* hdr, const void* p, void*) {
        *((const FrameMsgMeasure*)p)->result = Vec2{5, 5};
        FrameDestroy(hdr->frameId);
    });
    size = FrameMeasureUnbounded(g);
    EXPECT_EQ(size.x, 0);
    EXPECT_EQ(size.y, 0);
}

TEST_F(FramePlacementTest, PointTestIsHalfOpenAndProceduresHaveTheLastWord) {
    FrameId f = Lone();
    Answer(f, Vec2{0, 0}, FrameInsets{10, 10, 10, 10});
    FrameSetRect(f, Vec2{10, 10}, Vec2{100, 50});
    Pass();
    Frame* obj = FrameLookup(f);
    // The frame covers 10..110 by 10..60. Its low edges belong to it and its high edges do not, so
    // two neighbours sharing an edge cannot both be hit there.
    struct {
        Vec2    point;
        int32_t hit;
    } cases[] = {
        {{10, 10}, 1}, {{109.9f, 59.9f}, 1}, {{110, 30}, 0}, {{50, 60}, 0}, {{9.99f, 30}, 0}, {{-1, -1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FrameHitTestPoint(obj, c.point), c.hit) << c.point.x << ", " << c.point.y;

    std::vector<Vec2> clientPoints;
    spy.On(f, FRAME_MSG_HIT_TEST_CLIENT, [&](const FrameMsgHdr*, const void* p, void*) {
        clientPoints.push_back(((const FrameMsgHitTest*)p)->point);
    }, -1);
    EXPECT_EQ(FrameHitTestPoint(obj, Vec2{25, 30}), 1);
    ASSERT_EQ(clientPoints.size(), 1u);
    EXPECT_EQ(clientPoints[0].x, 5);  // relative to the client origin (20, 20)
    EXPECT_EQ(clientPoints[0].y, 10);
    spy.On(f, FRAME_MSG_HIT_TEST, [](const FrameMsgHdr*, const void* p, void*) {
        *((const FrameMsgHitTest*)p)->result = 7;
    });
    EXPECT_EQ(FrameHitTestPoint(obj, Vec2{25, 30}), 7);
    EXPECT_EQ(clientPoints.size(), 1u);  // only a hit (1) asks the client area
}

TEST_F(FramePlacementTest, ScreenUnitsAndThePixelGrid) {
    struct ScreenCase {
        uint32_t w, h;
        float    unitsW, unitsH, pixel;
    };
    // The 640 x 480 screen is scaled by the larger of 792 / 640 = 1.2375 and 536 / 480 = 1.117,
    // which makes 480 * 1.2375 = 594 units of height. 800 x 600 gets 0.9 pixels a unit instead,
    // giving about 888.9 x 666.7.
    const ScreenCase cases[] = {
        {1024, 768, 1024, 768, 1},
        {640, 480, 792, 594, 792 / 640.0f},           // small: at least 792 x 536 units, a pixel is more
        {800, 600, 800 / 0.9f, 600 / 0.9f, 1 / 0.9f},
        {1024, 600, 1024 / 0.9f, 600 / 0.9f, 1 / 0.9f},
        {1000, 600, 1000 / 0.9f, 600 / 0.9f, 1 / 0.9f},  // short diagonal: a few more units
        {1920, 1080, 1920, 1080, 1},
    };
    for (const ScreenCase& c : cases) {
        FrameSetScreenSize(c.w, c.h);
        EXPECT_NEAR(FrameGetScreenSize().x, c.unitsW, 0.01f) << c.w;
        EXPECT_NEAR(FrameGetScreenSize().y, c.unitsH, 0.01f) << c.w;
        EXPECT_NEAR(FrameGetPixelSize(), c.pixel, 1e-6f) << c.w;
    }
    FrameId f = Lone();
    FrameMsgSubscribe(f, FRAME_MSG_SCREEN_SIZE);
    spy.Take();
    // The loop ended on 1920 x 1080, so this call is a change and sends message 69; the repeat
    // after it sends nothing.
    FrameSetScreenSize(1024, 768);
    FrameSetScreenSize(1024, 768);
    EXPECT_EQ(spy.Take(), "2:Lone:msg 69");  // once per change of the pixel size

    struct RoundCase {
        float v, up, outLow, outHigh;
    };
    // The pixel size is 1 here. Rounding goes up; snapping outward takes the low edge down and the
    // high edge up. Both forgive a tiny excess: 2.005 stays 2 while 2.02 becomes 3, and on the low
    // side 1.995 gives 2 while 1.98 gives 1.
    const RoundCase rounds[] = {
        {2.0f, 2, 2, 2}, {2.005f, 2, 2, 2}, {1.995f, 2, 2, 2}, {2.02f, 3, 2, 3}, {1.98f, 2, 1, 2}, {-0.5f, 0, -1, 0},
    };
    for (const RoundCase& r : rounds) {
        EXPECT_EQ(FrameRoundToPixel(r.v), r.up) << r.v;
        FrameRectF out = FrameSnapOutward(FrameRectF{r.v, r.v, r.v, r.v});
        EXPECT_EQ(out.x0, r.outLow) << r.v;
        EXPECT_EQ(out.x1, r.outHigh) << r.v;
    }
    EXPECT_EQ(FrameRoundRectToPixel(FrameRectF{0.5f, 1.2f, 2.02f, 3}), (FrameRectF{1, 2, 3, 3}));
    // Points go to the nearest pixel, unlike the rectangle above, whose edges all round up.
    Vec2 p = FrameRoundPointToPixel(Vec2{1.4f, 1.6f});
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
}

TEST_F(FramePlacementTest, MappingPointsBetweenFrames) {
    FrameId a = Lone(), b = Lone();
    FrameSetRect(a, Vec2{10, 20}, Vec2{100, 100});
    FrameSetRect(b, Vec2{200, 300}, Vec2{40, 60});
    Pass();
    // Local (5, 5) in the first frame is (15, 25) on the screen; less the second frame's corner
    // (200, 300) that leaves (-185, -275).
    Vec2 q = FrameMapPoint(a, Vec2{5, 5}, b);
    EXPECT_EQ(q.x, -185);
    EXPECT_EQ(q.y, -275);
    q = FrameMapPoint(b, Vec2{0, 0}, 0);
    EXPECT_EQ(q.x, 200);
    EXPECT_EQ(q.y, 300);
    // Normalized coordinates run from -1 to 1 with 0 in the middle, so (0, 1) in a 40 x 60 frame
    // is (20, 60); the next call takes it back.
    q = FrameNormToLocal(b, Vec2{0, 1});
    EXPECT_EQ(q.x, 20);
    EXPECT_EQ(q.y, 60);
    q = FrameLocalToNorm(FrameLookup(b), q);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 1);

    // Title dragging keeps the size and hangs the frame from the parent's top.
    FrameMoveTopLeft(FrameLookup(b), 30, 100);
    Pass();
    // The 100 counts down from the parent's top to the frame's top: 768 - 100 = 668, and 60 lower
    // lies the bottom at 608.
    EXPECT_EQ(Placed(b), (FrameRectF{30, 768 - 100 - 60, 70, 768 - 100}));
    uint32_t anchors = 0;
    FrameGetLayoutInfo(b, nullptr, nullptr, nullptr, &anchors);
    EXPECT_EQ(anchors, FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP);
}

TEST_F(FramePlacementTest, ChildStylesTieTheParentsLayoutToTheChild) {
    FrameId p = Lone();
    FrameSetRect(p, Vec2{0, 0}, Vec2{100, 100});
    Pass();
    Trace();
    FrameId c = Lone(p, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE);
    FrameSetRect(c, Vec2{0, 0}, Vec2{10, 10});
    Pass();
    // Laying out the child brings its parent into the same pass although the parent's rectangle is
    // unchanged, and the parent still goes first.
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 100x100 | 3:Lone:LAYOUT 10x10 | 3:Lone:RESIZED 0,0 10x10");

    // The child's size notification follows the parent's own.
    FrameInvalidateSize(c);
    EXPECT_EQ(spy.Take(), "2:Lone:NOTIFY_SELF 4 from 2 | 3:Lone:NOTIFY_SELF 4 from 3 | 2:Lone:NOTIFY 4 from 3");
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 100x100");
    FrameDestroy(c);
    Pass();
    EXPECT_EQ(Trace(), "2:Lone:LAYOUT 100x100");
}

TEST_F(FramePlacementTest, MaximumAndDefaultSizesAreCutToSixteenBits) {
    FrameId f = Lone();
    int32_t w = 0, h = 0;
    // Values are clamped to 0..65535, not wrapped: 70000 would otherwise come back as 4464.
    FrameSetMaxSize(f, 70000, -3);
    FrameGetMaxSize(f, &w, &h);
    EXPECT_EQ(w, 65535);
    EXPECT_EQ(h, 0);
    FrameSetDefaultSize(f, 100000, 12);
    FrameGetDefaultSize(f, &w, &h);
    EXPECT_EQ(w, 65535);
    EXPECT_EQ(h, 12);
    Pass();
    EXPECT_EQ(FrameLayoutQueuedCount(), 0u);
    FrameSetDefaultSize(f, 65535, 12);  // unchanged: not queued
    EXPECT_EQ(FrameLayoutQueuedCount(), 0u);
}

TEST_F(FramePlacementTest, MarginsPlaceChildrenAndConsumeTheirExtent) {
    FrameId p = Lone();
    FrameSetRect(p, Vec2{0, 0}, Vec2{300, 200});
    FrameId c = Lone(p);
    Answer(c, Vec2{50, 20});
    struct MarginCase {
        const char* what;
        uint32_t    flags;
        FrameRectF  placed;   // x, y, x + w, y + h
        FrameRectF  margins;  // after the call
    };
    const uint32_t LEFT = FRAME_MARGINS_LEFT, RIGHT = FRAME_MARGINS_RIGHT, TOP = FRAME_MARGINS_TOP,
                   BOTTOM = FRAME_MARGINS_BOTTOM;
    const MarginCase cases[] = {
        {"left, consumed across", LEFT | BOTTOM | FRAME_MARGINS_CONSUME_H, {0, 0, 50, 20}, {50, 0, 300, 200}},
        {"right top, consumed up", RIGHT | TOP | FRAME_MARGINS_CONSUME_V, {250, 180, 300, 200}, {0, 0, 300, 180}},
        {"full width, consumed: collapses", FRAME_MARGINS_FILL_H | TOP | FRAME_MARGINS_CONSUME_H,
         {0, 180, 300, 200}, {150, 0, 150, 200}},
        {"centred", FRAME_MARGINS_CENTER, {125, 90, 175, 110}, {0, 0, 300, 200}},
        {"full height, consumed up: collapses", LEFT | FRAME_MARGINS_FILL_V | FRAME_MARGINS_CONSUME_V,
         {0, 0, 50, 200}, {0, 100, 300, 100}},
    };
    // Consuming moves the margin on the child's side past it, 0 to 50 in the left case and 200 to
    // 180 in the top one. A filled axis has no single side to take from, so both margins meet in
    // the middle: 300 / 2 = 150.
    for (const MarginCase& m : cases) {
        SCOPED_TRACE(m.what);
        FrameRectF margins = {0, 0, 300, 200};
        FrameMarginsPlace(c, m.flags, &margins, nullptr);
        Pass();
        EXPECT_EQ(Placed(c), m.placed);
        EXPECT_EQ(margins, m.margins);
    }

    // Measuring moves nothing; the width is at most the one given.
    FrameRectF margins = {0, 0, 300, 200};
    Vec2 occupied = {5, 5};
    // The limit of 30 cuts the wanted width of 50. Consumed across, it adds to the occupied width,
    // 5 + 30 = 35; the height is not consumed and takes the larger of 5 and 20.
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_MAX, 30, 0, 0, 0, 0, 0};
    FrameMarginsMeasure(c, LEFT | BOTTOM | FRAME_MARGINS_CONSUME_H, &margins, &occupied, &params);
    EXPECT_EQ(params.outWidth, 30);
    EXPECT_EQ(params.outHeight, 20);
    EXPECT_EQ(occupied.x, 35);  // consumed: added
    EXPECT_EQ(occupied.y, 20);  // not consumed: the larger
    EXPECT_EQ(margins, (FrameRectF{30, 0, 300, 200}));
    EXPECT_EQ(FrameLayoutQueuedCount(), 0u);

    Vec2 used = {0, 0};
    FrameRectF small = {0, 0, 10, 10};
    // Asked for 25 in a 10 x 10 space, each margin stops at the opposite edge, and used counts the
    // 10 really taken.
    FrameMarginsInsetAccum(25, RIGHT | TOP, &small, &used);  // never past the opposite edge
    EXPECT_EQ(small, (FrameRectF{0, 0, 0, 0}));
    EXPECT_EQ(used.x, 10);
    EXPECT_EQ(used.y, 10);
}

}  // namespace placement_test

namespace placement_test {

TEST_F(FramePlacementTest, TheDrawingTransformMapsTheClipRectangleAndPutsTheOriginOnAPixel) {
    FrameId p = Lone(0, FRAME_STYLE_VIEW);
    FrameSetRect(p, Vec2{100.3f, 50}, Vec2{200, 100});
    Pass();
    FrameSetDrawTransform(FrameLookup(p), false);
    const GrMatrix* proj = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    float z = proj->m[2][2];
    EXPECT_GT(z, 0);
    // The clip {100.3, 50, 300.3, 150} snapped outward: {100, 50, 301, 150}.
    EXPECT_FLOAT_EQ(proj->m[0][0] / z, 2.0f / 201);
    EXPECT_FLOAT_EQ(proj->m[1][1] / z, 2.0f / 100);
    // Together with the scale 2 / 201 this sends x = 100 to (200 - 401) / 201 = -1 and x = 301 to
    // 1; in y, 50 and 150 likewise reach -1 and 1.
    EXPECT_FLOAT_EQ(proj->m[0][3] / z, -401.0f / 201);
    EXPECT_FLOAT_EQ(proj->m[1][3] / z, -2.0f);
    const GrMatrix* view = GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    // The origin 100.3 lands on 100, a whole pixel, so drawing inside the frame starts on the
    // pixel grid.
    EXPECT_EQ(view->m[0][3], 100);
    EXPECT_EQ(view->m[1][3], 50);
    EXPECT_EQ(view->m[2][3], 1);

    // The parent's clip: the screen for a child of the root.
    FrameSetDrawTransform(FrameLookup(p), true);
    proj = GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);
    EXPECT_FLOAT_EQ(proj->m[0][0] / proj->m[2][2], 2.0f / 1024);
    // Both transforms are shared state outside the test; resetting them to identity keeps these
    // matrices from reaching later tests.
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
}

}  // namespace placement_test
