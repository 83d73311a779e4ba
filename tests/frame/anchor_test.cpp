/*
 * Checks where anchor rules put the children of a frame and what size the parent measures from
 * them. A test creates children that answer the measure message with a known size, adds rules that
 * find them by code, runs Pass and compares the placed rectangles; rectangles read before Pass
 * would not reflect the rules. Rules build on each other in the order they are added, since one
 * may name an earlier sibling or the previous rule. Rectangles are left, bottom, right, top with y
 * growing upwards, so the bottom row starts at 0. The last test gives each case a parent of its
 * own and lays it out at two sizes.
 */
#include "framefixture.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frameplaceint.h"

#include <map>
#include <vector>

namespace anchor_test {

constexpr uint32_t CELL = FRAME_ANCHOR_RULE_CELL, LEFT = FRAME_ANCHOR_RULE_LEFT, RIGHT = FRAME_ANCHOR_RULE_RIGHT,
                   TOP = FRAME_ANCHOR_RULE_TOP, BOTTOM = FRAME_ANCHOR_RULE_BOTTOM, GAP = FRAME_ANCHOR_RULE_GAP;

// A 300 x 200 frame whose children (code n) want the sizes given to Child.
class FrameAnchorTest : public FrameLayoutTest {
protected:
    void SetUp() override {
        FrameLayoutTest::SetUp();
        parent = Lone();
        FrameSetRect(parent, Vec2{0, 0}, Vec2{300, 200});
    }
    FrameId Child(int32_t code, Vec2 size, uint32_t style = 0) {
        FrameId c = Lone(parent, style, code);
        Answer(c, size);
        return c;
    }
    // A child that takes the whole width it is offered.
    FrameId Stretchy(int32_t code, float height) {
        FrameId c = Lone(parent, 0, code);
        // The height is captured by value because the handler runs during a later measure, after
        // this function has returned.
        spy.On(c, FRAME_MSG_MEASURE, [height](const FrameMsgHdr*, const void* p, void*) {
            const FrameMsgMeasure* m = (const FrameMsgMeasure*)p;
            *m->result = Vec2{m->width, height};
        }, -1);
        return c;
    }
    void Rule(int32_t key, uint32_t flags, int32_t sibling = FRAME_ANCHOR_PREVIOUS, Vec2 first = {0, 0},
              Vec2 second = {0, 0}) {
        // Goes to the frame object directly; the tests that call FrameAddAnchor or
        // FrameAddAnchorSized take the public way by frame id.
        FrameAnchorAdd(FrameLookup(parent), key, flags, sibling, first, second);
    }
    FrameId parent = 0;
};

TEST_F(FrameAnchorTest, NineCellsPlaceAndMeasure) {
    // Zero stands for the middle, with neither edge flag set. Rows run from the bottom up, so code
    // 1 is bottom left and code 9 top right.
    const uint32_t rows[3] = {BOTTOM, 0, TOP}, cols[3] = {LEFT, 0, RIGHT};
    std::map<int32_t, FrameId> kids;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            int32_t code = r * 3 + c + 1;
            kids[code] = Child(code, Vec2{20, 10});
            Rule(code, CELL | rows[r] | cols[c]);
        }
    }
    Pass();
    // For a 20 x 10 child in 300 x 200: the middle is (300 - 20) / 2 = 140 and (200 - 10) / 2 =
    // 95, the far edges 280 and 190.
    const float xs[3] = {0, 140, 280}, ys[3] = {0, 95, 190};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Placed(kids[r * 3 + c + 1]), (FrameRectF{xs[c], ys[r], xs[c] + 20, ys[r] + 10})) << r << c;
    }
    // Measured children re-run the parent's layout when they change size.
    EXPECT_EQ(FrameTestStyles(kids[1], FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE),
              FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_MEASURE);

    // Each row needs its centre plus twice its wider side, each column the
    // same upwards; one line height between counted cells.
    Vec2 size = FrameMeasureUnbounded(parent);
    // 20 + 2 * 20 across and 10 + 2 * 10 upwards, with no line height set yet.
    EXPECT_EQ(size.x, 60);
    EXPECT_EQ(size.y, 30);
    // Three cells have two gaps between them, so each direction grows by 2 * 5.
    FrameAnchorSetLineHeight(5);
    size = FrameMeasureUnbounded(parent);
    EXPECT_EQ(size.x, 70);
    EXPECT_EQ(size.y, 40);
}

TEST_F(FrameAnchorTest, SiblingChainsStackWithTheGapAndLoneCellsOverlap) {
    // This is also the distance that GAP leaves between siblings.
    FrameAnchorSetLineHeight(5);
    FrameId a = Child(1, Vec2{40, 20}), b = Child(2, Vec2{40, 20}), c = Child(3, Vec2{30, 20});
    FrameId d = Child(4, Vec2{10, 10}), e = Child(5, Vec2{10, 10}), f = Child(6, Vec2{10, 10});
    Child(7, Vec2{50, 50}, FRAME_STYLE_HIDDEN);
    FrameId g = Child(8, Vec2{10, 10});
    Rule(1, CELL | LEFT | TOP);
    // a spans 180 to 200, so b's top is at 180 - 5 = 175 and its bottom at 155.
    Rule(2, FRAME_ANCHOR_RULE_BELOW | GAP, 1);
    Rule(3, FRAME_ANCHOR_RULE_RIGHT_OF | GAP | TOP, 2);
    Rule(7, FRAME_ANCHOR_RULE_BELOW | FRAME_ANCHOR_RULE_SKIP_INVISIBLE, 2);  // hidden: takes no space
    // The previous rule is the hidden child's. As that takes no space, this child ends up directly
    // under b, from 145 to 155, without a gap.
    Rule(8, FRAME_ANCHOR_RULE_BELOW, FRAME_ANCHOR_PREVIOUS);
    Rule(4, CELL | LEFT);  // two in the middle left cell: they overlap...
    Rule(5, CELL | LEFT);
    // e spans 95 to 105, so this one goes from 85 to 95; there is no GAP flag.
    Rule(6, FRAME_ANCHOR_RULE_BELOW, 5);  // ...unless one names the other
    Pass();
    EXPECT_EQ(Placed(a), (FrameRectF{0, 180, 40, 200}));
    EXPECT_EQ(Placed(b), (FrameRectF{0, 155, 40, 175}));  // 5 below a
    EXPECT_EQ(Placed(c), (FrameRectF{45, 155, 75, 175}));  // 5 right of b, tops aligned
    EXPECT_EQ(Placed(d), (FrameRectF{0, 95, 10, 105}));
    EXPECT_EQ(Placed(e), Placed(d));
    EXPECT_EQ(Placed(f), (FrameRectF{0, 85, 10, 95}));
    EXPECT_EQ(Placed(g), (FrameRectF{0, 145, 10, 155}));  // right below b
}

TEST_F(FrameAnchorTest, WideningReachesTheBandOfTheSiblingsColumn) {
    Child(1, Vec2{40, 20});
    Child(2, Vec2{100, 10});
    FrameId wide = Child(3, Vec2{10, 10}), plain = Child(4, Vec2{10, 10});
    Rule(1, CELL | LEFT);
    Rule(2, CELL | LEFT | TOP);  // the left column reaches 100
    // Child 1 itself ends at 40, but child 2 makes the left column 100 wide. With WIDEN the new
    // child starts at 100, without it at 40. Both are centred on child 1, which spans 90 to 110,
    // hence 95 to 105.
    Rule(3, FRAME_ANCHOR_RULE_RIGHT_OF | FRAME_ANCHOR_RULE_WIDEN, 1);
    Rule(4, FRAME_ANCHOR_RULE_RIGHT_OF, 1);
    Pass();
    EXPECT_EQ(Placed(wide), (FrameRectF{100, 95, 110, 105}));
    EXPECT_EQ(Placed(plain), (FrameRectF{40, 95, 50, 105}));
}

TEST_F(FrameAnchorTest, MinimumMaximumAndSiblingSizes) {
    FrameId capped = Stretchy(1, 10), raised = Child(2, Vec2{20, 10}), both = Stretchy(3, 10);
    FrameId matched = Child(4, Vec2{5, 5}), filled = Child(5, Vec2{5, 5});
    // The child would take all 300 it is offered and is held to 120. The zero height sets no
    // limit, so it stays 10 high.
    Rule(1, CELL | BOTTOM | LEFT | FRAME_ANCHOR_RULE_MAX, -1, Vec2{120, 0});
    // Raised in both directions, from 20 x 10 to 50 x 30, and still held to the top edge: 200 - 30
    // = 170.
    Rule(2, CELL | TOP | LEFT | FRAME_ANCHOR_RULE_MIN, -1, Vec2{50, 30});
    // With both flags the minimum is in the first pair and the maximum in the second, whereas MAX
    // alone reads the first. The width comes down to 100 and sits at 200 to 300.
    Rule(3, CELL | TOP | RIGHT | FRAME_ANCHOR_RULE_MIN | FRAME_ANCHOR_RULE_MAX, -1, Vec2{10, 10}, Vec2{100, 0});
    // Only the width comes from child 1, 120; the height stays 5, on top of that child's 10.
    Rule(4, FRAME_ANCHOR_RULE_ABOVE | FRAME_ANCHOR_RULE_SIBLING_SIZE, 1);  // takes the sibling's width
    // Full width, but the height is the child's own 5, centred on 100: 97.5 to 102.5.
    Rule(5, CELL | FRAME_ANCHOR_RULE_FILL_W);
    Pass();
    EXPECT_EQ(Placed(capped), (FrameRectF{0, 0, 120, 10}));
    EXPECT_EQ(Placed(raised), (FrameRectF{0, 170, 50, 200}));
    EXPECT_EQ(Placed(both), (FrameRectF{200, 190, 300, 200}));
    EXPECT_EQ(Placed(matched), (FrameRectF{0, 10, 120, 15}));
    EXPECT_EQ(Placed(filled), (FrameRectF{0, 97.5f, 300, 102.5f}));
}

TEST_F(FrameAnchorTest, TheFirstRuleIsACellAndPopupsAreNeitherMeasuredNorClamped) {
    FrameId first = Child(1, Vec2{20, 10});
    FrameId normal = Child(3, Vec2{20, 10});
    // Named against a sibling that does not exist yet: placed in the centre cell.
    Rule(1, FRAME_ANCHOR_RULE_RIGHT_OF | FRAME_ANCHOR_RULE_WIDEN, FRAME_ANCHOR_PREVIOUS);
    // Child 3 exists but has no rule yet, so the size is that of child 1 alone.
    Vec2 size = FrameMeasureUnbounded(parent);
    EXPECT_EQ(size.x, 20);
    EXPECT_EQ(size.y, 10);
    Pass();
    EXPECT_EQ(Placed(first), (FrameRectF{140, 95, 160, 105}));

    FrameId popup = Lone(parent, FRAME_STYLE_POPUP, 2);
    spy.On(popup, FRAME_MSG_MEASURE, [](const FrameMsgHdr*, const void* p, void*) {
        const FrameMsgMeasure* m = (const FrameMsgMeasure*)p;
        *m->result = Vec2{m->width * 40, m->height * 10};  // offered 1 x 1
    }, -1);
    Rule(2, CELL | RIGHT | FRAME_ANCHOR_RULE_OFFSET, -1, Vec2{500, 0});
    Rule(3, CELL | RIGHT | FRAME_ANCHOR_RULE_OFFSET, -1, Vec2{500, 0});
    size = FrameMeasureUnbounded(parent);
    // The centre's 20 plus twice the 20 of child 3 on the right; the popup's width of 40 would
    // have made it larger.
    EXPECT_EQ(size.x, 20 + 2 * 20);  // the popup is left out
    Pass();
    // The popup is 40 x 10, so the right cell gives 260 to 300 and the offset moves it out by 500.
    // The same offset on the normal child is pulled back until its right edge is at 300.
    EXPECT_EQ(Placed(popup), (FrameRectF{260 + 500, 95, 300 + 500, 105}));  // not clamped
    EXPECT_EQ(Placed(normal), (FrameRectF{280, 95, 300, 105}));           // clamped into the client area
}

TEST_F(FrameAnchorTest, ARuleForAMissingChildTakesNoSpace) {
    FrameId b = Child(2, Vec2{10, 10});
    // No child has code 99. Its rule still gives an empty place at the left edge, so child 2,
    // named to the right of it, starts at 0.
    FrameAddAnchor(parent, 99, CELL | LEFT, FRAME_ANCHOR_PREVIOUS);
    FrameAddAnchor(parent, 2, FRAME_ANCHOR_RULE_RIGHT_OF, 99);
    Pass();
    EXPECT_EQ(Placed(b), (FrameRectF{0, 95, 10, 105}));
}

// Each mode through the public call, a rule of its own on a parent that
// fills the 1024 x 768 screen, and again once the parent is 800 x 600.
// "Stretchy" children take the width they are offered and are 30 high; the
// others want 60 x 20.
TEST_F(FrameAnchorTest, EachModeAt1024By768AndAfterAResize) {
    constexpr uint32_t MAX = FRAME_ANCHOR_RULE_MAX, MIN = FRAME_ANCHOR_RULE_MIN, OFFSET = FRAME_ANCHOR_RULE_OFFSET;
    struct Case {
        const char* name;
        uint32_t    flags;
        Vec2        first, second;
        bool        stretchy;
        // Without MIN, MAX or OFFSET the first pair is the size itself; with OFFSET it is a shift.
        // "offset" at 1024 x 768: x is (1024 - 60) / 2 - 20 = 462, y is 768 - 20 - 10 = 738.
        // "offset clamped" would start at 964 + 50 and is pushed back to 964.
        FrameRectF  at1024, at800;
    } cases[] = {
        {"fixed size", CELL | LEFT | TOP, {200, 100}, {0, 0}, false, {0, 668, 200, 768}, {0, 500, 200, 600}},
        {"maximum", CELL | RIGHT | BOTTOM | MAX, {300, 0}, {0, 0}, true, {724, 0, 1024, 30}, {500, 0, 800, 30}},
        {"minimum", CELL | MIN, {100, 50}, {0, 0}, false, {462, 359, 562, 409}, {350, 275, 450, 325}},
        {"minimum and maximum", CELL | LEFT | MIN | MAX, {100, 10}, {400, 0}, true, {0, 369, 400, 399},
         {0, 285, 400, 315}},
        {"offset", CELL | TOP | OFFSET, {-20, -10}, {0, 0}, false, {462, 738, 522, 758}, {350, 570, 410, 590}},
        {"offset clamped", CELL | RIGHT | OFFSET, {50, 0}, {0, 0}, false, {964, 374, 1024, 394},
         {740, 290, 800, 310}},
        {"full width", CELL | BOTTOM | FRAME_ANCHOR_RULE_FILL_W, {0, 0}, {0, 0}, false, {0, 0, 1024, 20},
         {0, 0, 800, 20}},
    };
    // Kept in the order of cases, since the checks below pair the two by index.
    std::vector<std::pair<FrameId, FrameId>> frames;
    for (const Case& c : cases) {
        // With a parent for each case no rule shares cells with another, and the child code can be
        // 1 throughout.
        FrameId p = Lone();
        FrameSetRect(p, Vec2{0, 0}, Vec2{1024, 768});
        FrameId child = Lone(p, 0, 1);
        if (c.stretchy) {
            spy.On(child, FRAME_MSG_MEASURE, [](const FrameMsgHdr*, const void* msg, void*) {
                const FrameMsgMeasure* m = (const FrameMsgMeasure*)msg;
                *m->result = Vec2{m->width, 30};
            }, -1);
        } else {
            Answer(child, Vec2{60, 20});
        }
        FrameAddAnchorSized(p, 1, c.flags, FRAME_ANCHOR_PREVIOUS, c.first, c.second);
        frames.push_back({p, child});
    }
    Pass();
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(Placed(frames[i].second), cases[i].at1024) << cases[i].name;
    // Only the parents are resized; the children have to follow through their rules in the next
    // Pass.
    for (const auto& f : frames)
        FrameSetRect(f.first, Vec2{0, 0}, Vec2{800, 600});
    Pass();
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(Placed(frames[i].second), cases[i].at800) << cases[i].name;
}

}  // namespace anchor_test
