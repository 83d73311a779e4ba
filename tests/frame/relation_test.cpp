#include "framefixture.h"
#include "engine/frame/frameint.h"

namespace relation_test {

using FrameRelation = FrameTest;

// The children of parent in one relation order, as ids.
static std::vector<FrameId> Order(FrameId parent, bool depth) {
    std::vector<FrameId> ids;
    unsigned first = depth ? FRAME_RELATION_DEPTH_FIRST : FRAME_RELATION_CHILD_FIRST;
    unsigned next = depth ? FRAME_RELATION_DEPTH_NEXT : FRAME_RELATION_CHILD_NEXT;
    for (FrameId c = FrameGetRelation(parent, first, 0); c; c = FrameGetRelation(parent, next, c))
        ids.push_back(c);
    return ids;
}

static std::vector<FrameId> PopupOrder() {
    std::vector<FrameId> ids;
    for (unsigned i = 0; i < FramePopupCount(); ++i)
        ids.push_back(FramePopupAt(i)->msg.id);
    return ids;
}

TEST_F(FrameRelation, DepthLayersOrderDrawingAndTheChildListKeepsItsOwnOrder) {
    FrameId p = Lone();
    FrameId top = Lone(p), under = Lone(p), mid = Lone(p);
    FrameSetDepthLayer(top, 1);
    FrameSetDepthLayer(under, -1);
    FrameId added = Lone(p);  // layer 0: after the last layer-0 child, before layer 1
    EXPECT_EQ(Order(p, true), (std::vector<FrameId>{under, mid, added, top}));
    EXPECT_EQ(Order(p, false), (std::vector<FrameId>{top, under, mid, added}));

    unsigned rebuilds = FrameCacheRebuildCount();
    FrameSetDepthLayer(mid, 0);  // the same layer: nothing happens
    EXPECT_EQ(FrameCacheRebuildCount(), rebuilds);
    FrameSetDepthLayer(mid, 1);  // equal layers keep their entry order, newest last
    EXPECT_EQ(Order(p, true), (std::vector<FrameId>{under, added, top, mid}));
    EXPECT_EQ(FrameCacheRebuildCount(), rebuilds + 1);

    // Moves change the child list only.
    struct Case {
        FrameId frame;
        unsigned where;
        FrameId sibling;
        std::vector<FrameId> childOrder;
    } cases[] = {
        {top, 1, 0, {under, mid, added, top}},      // before none: the end
        {top, 0, 0, {top, under, mid, added}},      // after none: the front
        {added, 0, top, {top, added, under, mid}},  // directly after the sibling
        {top, 1, mid, {added, under, top, mid}},    // directly before it
        {top, 2, under, {added, under, top, mid}},  // any other value: nothing
        {top, 0, top, {added, under, top, mid}},    // itself: nothing
    };
    for (const Case& c : cases) {
        FrameMoveSibling(c.frame, c.where, c.sibling);
        EXPECT_EQ(Order(p, false), c.childOrder);
    }
    EXPECT_EQ(Order(p, true), (std::vector<FrameId>{under, added, top, mid}));

    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_CHILD_LAST, 0), mid);
    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_CHILD_NEXT, mid), 0u);
    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_CHILD_PREV, mid), top);
    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_DEPTH_LAST, 0), mid);
    EXPECT_EQ(FrameGetRelation(p, FRAME_RELATION_DEPTH_PREV, under), 0u);
    EXPECT_TRUE(FrameIsAncestor(p, mid));
    EXPECT_TRUE(FrameIsAncestor(mid, mid));
    EXPECT_FALSE(FrameIsAncestor(mid, p));
    EXPECT_FALSE(FrameIsAncestor(p, 0));
}

TEST_F(FrameRelation, ChildrenAreFoundByCodeAndByName) {
    FrameId p = Lone();
    FrameId a = FrameCreate(p, 0, 7, FrameSpyLone, 0, L"Chat");
    FrameId b = FrameCreate(p, 0, 8, FrameSpyLone, 0, L"CHAT");  // the first of equal names is found
    FrameId other = FrameCreate(0, 0, 7, FrameSpyLone, 0, L"chat");
    EXPECT_EQ(FrameGetChild(p, 7), a);
    EXPECT_EQ(FrameGetChild(p, 8), b);
    EXPECT_EQ(FrameGetChild(0, 7), other);
    EXPECT_EQ(FrameGetChild(p, 9), 0u);
    EXPECT_EQ(FrameGetChildCode(b), 8);
    EXPECT_EQ(FrameFindChildByName(FrameGetObject(p), L"chAT"), FrameGetObject(a));
    EXPECT_EQ(FrameFindChildByName(FrameGetObject(p), L"Chats"), nullptr);
    FrameDestroy(a);
    EXPECT_EQ(FrameGetChild(p, 7), 0u);
    EXPECT_EQ(FrameFindChildByName(FrameGetObject(p), L"chat"), nullptr);
    FrameDestroy(p);
    EXPECT_EQ(FrameGetChild(p, 8), 0u);  // a dead parent: no assertion

    // The tip frame: the root's child with code -1.
    FrameId tip = Lone(0, FRAME_STYLE_POPUP, -1);
    EXPECT_EQ(FrameGetChild(0, -1), tip);
}

TEST_F(FrameRelation, PopupsKeepTheTipInFrontAndTheFrontPopupDiesIntoTheOneBehind) {
    FrameId p1 = Lone(0, FRAME_STYLE_POPUP), p2 = Lone(0, FRAME_STYLE_POPUP);
    FrameId tip = Lone(0, FRAME_STYLE_POPUP, -1);
    spy.Take();
    FrameId p3 = Lone(0, FRAME_STYLE_POPUP);
    EXPECT_EQ(PopupOrder(), (std::vector<FrameId>{p1, p2, p3, tip}));
    // A new popup is the front one (at the end) when it is activated, and its
    // classes do not receive messages yet: nobody hears of the activation.
    EXPECT_EQ(spy.Take(), "Lone:QUERY_BASE | 5:Lone:CREATE p=0 | 5:Lone:NOTIFY_SELF 2 from 5 | 5:Lone:CREATED");

    // Activating a popup from inside it: the tip stays in front.
    FrameId inner = Lone(p1);
    spy.Take();
    FrameActivate(inner);
    EXPECT_EQ(PopupOrder(), (std::vector<FrameId>{p2, p3, p1, tip}));
    EXPECT_EQ(spy.Take(), "4:Lone:ACTIVATE 0 | 2:Lone:ACTIVATE 1");

    // No popup above the frame: the front popup hears it is inactive, nothing moves.
    FrameId plain = Lone();
    spy.Take();
    FrameActivate(plain);
    EXPECT_EQ(spy.Take(), "4:Lone:ACTIVATE 0");
    EXPECT_EQ(PopupOrder(), (std::vector<FrameId>{p2, p3, p1, tip}));

    // The front popup dies: the one behind it is activated after it heard 0.
    FrameDestroy(tip);
    EXPECT_EQ(spy.Take(), "4:Lone:NOTIFY_SELF 3 from 4 | 4:Lone:ACTIVATE 0 | 2:Lone:ACTIVATE 1 | 4:Lone:DESTROY");
    EXPECT_EQ(PopupOrder(), (std::vector<FrameId>{p2, p3, p1}));

    // The drag frame comes in at the front; the popup in front before stays in front of it.
    FrameId drag = Lone(0, FRAME_STYLE_POPUP, -2);
    EXPECT_EQ(PopupOrder(), (std::vector<FrameId>{p2, p3, drag, p1}));

    // An overlay is in no popup order.
    Lone(0, FRAME_STYLE_OVERLAY);
    EXPECT_EQ(FramePopupCount(), 4u);
}

TEST_F(FrameRelation, AMarkerWalkSurvivesDestroyingTheChildrenItVisits) {
    FrameId p = Lone();
    std::vector<FrameId> kids;
    for (int i = 0; i < 5; ++i)
        kids.push_back(Lone(p));
    // The second child's destruction takes the third with it.
    spy.On(kids[1], FRAME_MSG_DESTROY, [&](const FrameMsgHdr*, const void*, void*) { FrameDestroy(kids[2]); });
    std::vector<FrameId> visited;
    {
        FrameChildWalk walk(FrameGetObject(p));
        for (Frame* c = walk.Step(FRAME_RELATION_CHILD_FIRST); c; c = walk.Step(FRAME_RELATION_CHILD_NEXT)) {
            visited.push_back(c->msg.id);
            if (c->msg.id == kids[0] || c->msg.id == kids[1])
                FrameDestroyObject(c);
            // Every query passes over the marker.
            EXPECT_NE(FrameGetRelation(p, FRAME_RELATION_CHILD_FIRST, 0), 0u);
        }
    }
    EXPECT_EQ(visited, (std::vector<FrameId>{kids[0], kids[1], kids[3], kids[4]}));
    EXPECT_EQ(Order(p, false), (std::vector<FrameId>{kids[3], kids[4]}));

    // Backwards over the depth list.
    visited.clear();
    FrameChildWalk back(FrameGetObject(p));
    for (Frame* c = back.Step(FRAME_RELATION_DEPTH_LAST); c; c = back.Step(FRAME_RELATION_DEPTH_PREV))
        visited.push_back(c->msg.id);
    EXPECT_EQ(visited, (std::vector<FrameId>{kids[4], kids[3]}));
}

TEST(FrameRelationDeathTest, MisusedRelationsAreAssertions) {
    FrameSpy spy;
    FrameSpyStart();
    FrameId p = FrameCreate(0, 0, 0, nullptr, 0, nullptr), q = FrameCreate(0, 0, 0, nullptr, 0, nullptr);
    FrameId child = FrameCreate(p, 0, 0, nullptr, 0, nullptr);
    EXPECT_ASSERTION(FrameGetRelation(p, 8, 0), "No valid case for switch variable 'relation'");
    EXPECT_ASSERTION(FrameGetRelation(q, FRAME_RELATION_CHILD_NEXT, child), "node");
    EXPECT_ASSERTION(FrameMoveSibling(child, 0, q), "!sibling || sibling->relation.GetParent() == parent");
    EXPECT_ASSERTION(FrameMoveSibling(1, 0, 0), "parent");
    FrameSpyShutdown();
}

}  // namespace relation_test
