// The render cache: draw keys in drawing order and the command list replayed
// on the recording back end.
#include "framedrawfixture.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

#include <sstream>

namespace cache_test {

class FrameCache : public FrameDrawTest {
protected:
    static uint32_t Key(FrameId f) {
        unsigned count;
        FrameCacheGetDrawList(&count);
        return FrameLookup(f)->cache.drawKey;
    }
    // The viewport and batch records of the last frames, one a line.
    std::string Draws() {
        std::istringstream in(Records());
        std::string line, out;
        while (std::getline(in, line)) {
            if (line.find("SET_VIEWPORT") != std::string::npos)
                out += line.substr(line.find("SET_VIEWPORT"), line.find(" now=") - line.find("SET_VIEWPORT")) + "\n";
            else if (line.find("  draw ") == 0)
                out += "draw\n";
        }
        return out;
    }
};

TEST_F(FrameCache, DrawKeysFollowDepthLayersPopupsAndOverlays) {
    FrameId a = Create(0, 0, Vec2{0, 0}, Vec2{10, 10});
    FrameId aChild = Create(a, 0, Vec2{0, 0}, Vec2{5, 5});
    FrameId b = Create(0, 0, Vec2{20, 0}, Vec2{10, 10});
    FrameId c = Create(0, 0, Vec2{40, 0}, Vec2{10, 10});
    FrameSetDepthLayer(c, 1);
    FrameId popup = Create(0, FRAME_STYLE_POPUP, Vec2{0, 0}, Vec2{10, 10});
    FrameId high = Create(0, FRAME_STYLE_OVERLAY, Vec2{0, 0}, Vec2{10, 10});
    FrameSetDepthLayer(high, 8);
    FrameId low = Create(0, FRAME_STYLE_OVERLAY, Vec2{0, 0}, Vec2{10, 10});
    FrameSetDepthLayer(low, 1);
    FrameId hidden = Create(a, 0, Vec2{0, 0}, Vec2{5, 5});
    FrameId hiddenChild = Create(hidden, 0, Vec2{0, 0}, Vec2{5, 5});
    FrameShow(hidden, 0);
    Pass();

    EXPECT_EQ(Key(a), Key(b));  // two children of layer 0
    EXPECT_EQ(Key(aChild), Key(a) + 1);
    EXPECT_EQ(Key(c), Key(aChild) + 1);  // over both subtrees before it
    EXPECT_GT(Key(popup), Key(c));
    EXPECT_GT(Key(low), Key(popup));
    EXPECT_GT(Key(high), Key(low));
    unsigned count;
    Frame* const* list = FrameCacheGetDrawList(&count);
    std::vector<Frame*> drawn(list, list + count);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FrameLookup(hidden)), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FrameLookup(hiddenChild)), 0);
    // Equal keys keep the visit order: picking agrees with what is drawn on top.
    EXPECT_LT(std::find(drawn.begin(), drawn.end(), FrameLookup(a)),
              std::find(drawn.begin(), drawn.end(), FrameLookup(b)));

    // Hidden with the interface: the frame goes, its children stay.
    FrameSetHideWithInterface(a, 1);
    FrameSetHideWithInterface(aChild, 0);
    FrameShowInterface(0);
    list = FrameCacheGetDrawList(&count);
    drawn.assign(list, list + count);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FrameLookup(a)), 0);
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), FrameLookup(aChild)), 1);
    FrameShowInterface(1);
    spy.Take();
}

TEST_F(FrameCache, CommandsDrawInTheViewportTheirLayersWereProjectedAgainst) {
    FrameId a = Create(0, 0, Vec2{100, 100}, Vec2{200, 100});
    FrameId view = Create(0, FRAME_STYLE_VIEW, Vec2{400, 96}, Vec2{256, 192});
    FrameId away = Create(0, 0, Vec2{2000, 100}, Vec2{50, 50});
    PaintQuads(a, 0x11);
    PaintQuads(view, 0x10);
    PaintQuads(away, 0x1);
    std::vector<FrameMsgCacheDraw> told;
    spy.On(view, FRAME_MSG_CACHE_DRAW,
           [&](const FrameMsgHdr*, const void* p, void*) { told.push_back(*(const FrameMsgCacheDraw*)p); }, -1);
    Pass();
    Pass();
    Records();
    Pass();
    // The root's viewport (the screen) for both groups of the plain frame,
    // the view frame's own clip rectangle for its client layers, and the
    // whole screen again at the end; the frame off the screen adds nothing.
    EXPECT_EQ(Draws(), "SET_VIEWPORT 0 0 1 1\n"
                       "draw\ndraw\n"
                       "SET_VIEWPORT 0.390625 0.125 0.640625 0.375\n"
                       "draw\n"
                       "SET_VIEWPORT 0 0 1 1\n");
    EXPECT_TRUE(painted[away].empty());
    ASSERT_EQ(told.size(), 3u);
    EXPECT_FLOAT_EQ(told[2].left, 400.0f / 1024);
    EXPECT_FLOAT_EQ(told[2].top, 288.0f / 768);

    // Without its draw message the view keeps its place in the commands.
    unsigned commands = FrameCacheCommandCount();
    FrameEnableCacheMsg(view, 0);
    Pass();
    EXPECT_EQ(told.size(), 3u);
    EXPECT_EQ(FrameCacheCommandCount(), commands);
    spy.Take();
}

TEST_F(FrameCache, AFrameWhoseSiblingsLieOffScreenIsStillDrawn) {
    // The last frame on screen under its key: its batch is flushed after the
    // last frame; its siblings past the view's clip add nothing.
    FrameId parent = Create(0, FRAME_STYLE_VIEW, Vec2{0, 0}, Vec2{100, 100});
    FrameId on = Create(parent, 0, Vec2{10, 10}, Vec2{20, 20});
    FrameId off1 = Create(parent, 0, Vec2{500, 10}, Vec2{20, 20});
    FrameId off2 = Create(parent, 0, Vec2{600, 10}, Vec2{20, 20});
    PaintQuads(on, 0x1);
    Pass();
    Pass();
    Records();
    Pass();
    EXPECT_EQ(Draws(), "SET_VIEWPORT 0 0 1 1\nSET_VIEWPORT 0 0 0.0976562 0.130208\ndraw\nSET_VIEWPORT 0 0 1 1\n");
    (void)off1;
    (void)off2;
    spy.Take();
}

}  // namespace cache_test
