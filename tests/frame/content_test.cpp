// Content layers, opacity, the caret and the modal backdrop, drawn through
// the render pass on the recording back end.
#include "framedrawfixture.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/framedrawint.h"

namespace content_test {

class FrameContent : public FrameDrawTest {};

TEST_F(FrameContent, OnlyInvalidLayersArePaintedAndAnUnchangedUiReplaysTheSameRecords) {
    FrameId f = Create(0, 0, Vec2{100, 100}, Vec2{200, 100});
    PaintQuads(f, 0x11);  // layers 0 and 4
    Pass();
    ASSERT_EQ(painted[f].size(), 1u);
    EXPECT_EQ(painted[f][0], FRAME_LAYERS_ALL);
    EXPECT_EQ(Layer(f, 0).Count(), 1u);
    EXPECT_EQ(Layer(f, 4).Count(), 1u);

    // Unchanged: no paint, the same command list, the same records.
    Pass();
    unsigned builds = FrameCacheCommandBuilds();
    Records();
    Pass();
    std::string second = Records();
    Pass();
    EXPECT_EQ(Records(), second);
    EXPECT_NE(second.find("DRAW_BATCH"), std::string::npos);
    EXPECT_EQ(painted[f].size(), 1u);
    EXPECT_EQ(FrameCacheCommandBuilds(), builds);

    // One layer again: only it is painted, the other layer's model stays.
    HGrModel kept = Layer(f, 0)[0];
    FrameClearContentLayers(f, 1u << 4);
    Pass();
    ASSERT_EQ(painted[f].size(), 2u);
    EXPECT_EQ(painted[f][1], 1u << 4);
    EXPECT_EQ(Layer(f, 0)[0], kept);

    // Hidden it keeps nothing; shown again every layer is painted.
    FrameShow(f, 0);
    Pass();
    EXPECT_EQ(Layer(f, 0).Count() + Layer(f, 4).Count(), 0u);
    EXPECT_EQ(painted[f].size(), 2u);
    FrameShow(f, 1);
    Pass();
    ASSERT_EQ(painted[f].size(), 3u);
    EXPECT_EQ(painted[f][2], FRAME_LAYERS_ALL);
    spy.Take();
}

TEST_F(FrameContent, APaintThatInvalidatesItselfIsRebuiltOncePerPass) {
    GrLogLines log;
    FrameId f = Create(0, 0, Vec2{0, 0}, Vec2{50, 50});
    int paints = 0;
    spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr* hdr, const void*, void*) {
        ++paints;
        FrameClearContent(hdr->frameId);
    }, -1);
    for (int i = 1; i <= 3; ++i) {
        Pass();
        EXPECT_EQ(paints, i);
    }
    EXPECT_EQ(log.Take(L"Cyclical model invalidation").size(), 3u);
    EXPECT_EQ(FrameContentRebuildQueued(), 1u);
}

TEST_F(FrameContent, FadesResumeClampAndEnd) {
    FrameId f = Create(0, 0, Vec2{0, 0}, Vec2{50, 50});
    PaintQuads(f, 1);
    Pass();
    HGrModel model = Layer(f, 0)[0];

    // From 0.5 on the way from 0 to 1 over 2 s: half of it has run.
    FrameSetOpacity(f, 0.5f);
    EXPECT_EQ(Alpha(model), 128u);
    FrameFadeOpacity(f, 0, 1, 2, 0);
    Step(0.5f);
    EXPECT_NEAR(FrameGetOpacity(f), 0.75f, 1e-4f);
    Step(0.5f);
    Step(0.1f);  // ended: no further change
    EXPECT_EQ(FrameGetOpacity(f), 1.0f);
    EXPECT_EQ(Alpha(model), 255u);

    // With FRAME_FADE_FROM_SOURCE the fade starts over at its source.
    FrameFadeOpacity(f, 0.2f, 0.6f, 1, FRAME_FADE_FROM_SOURCE);
    Step(0.1f);
    EXPECT_NEAR(FrameGetOpacity(f), 0.2f + 0.4f * 0.1f, 1e-3f);

    // An opacity outside the fade's range resumes at its end, never beyond.
    FrameSetOpacity(f, 1.0f);
    FrameFadeOpacity(f, 0.2f, 0.6f, 1, 0);
    Step(0.1f);
    EXPECT_EQ(FrameGetOpacity(f), 0.6f);

    // To 0: the frame counts as hidden and loses its models; back up it is painted again.
    FrameFadeOpacity(f, 1, 0, 0, 0);
    Pass();
    EXPECT_TRUE(FrameGetState(f) & FRAME_STATE_TRANSPARENT);
    Pass();  // released by the rebuild it queued
    EXPECT_EQ(Layer(f, 0).Count(), 0u);
    size_t paints = painted[f].size();
    FrameFadeOpacity(f, 0, 1, 0, 0);
    Pass();
    Pass();
    EXPECT_FALSE(FrameGetState(f) & FRAME_STATE_TRANSPARENT);
    EXPECT_EQ(painted[f].size(), paints + 1);
    EXPECT_EQ(Layer(f, 0).Count(), 1u);

    // Seconds 0 with FRAME_FADE_DESTROY: set on the next pass, destroyed one pass later.
    FrameFadeOpacity(f, 1, 0.5f, 0, FRAME_FADE_DESTROY);
    Pass();
    EXPECT_TRUE(FrameIsValid(f));
    EXPECT_EQ(FrameGetOpacity(f), 0.5f);
    Pass();
    EXPECT_FALSE(FrameIsValid(f));
    spy.Take();
}

TEST_F(FrameContent, ChildrenTakeTheProductOfOpacitiesUpToAPopup) {
    FrameId parent = Create(0, 0, Vec2{0, 0}, Vec2{300, 300});
    FrameId child = Create(parent, 0, Vec2{10, 10}, Vec2{50, 50});
    FrameId popup = Create(parent, FRAME_STYLE_POPUP, Vec2{60, 60}, Vec2{50, 50});
    FrameId own = Create(parent, 0, Vec2{110, 10}, Vec2{50, 50});
    for (FrameId f : {child, popup, own})
        PaintQuads(f, 1);
    FrameSetOwnOpacity(own, 1);
    float told = -1;
    spy.On(own, FRAME_MSG_OPACITY, [&](const FrameMsgHdr*, const void* p, void*) { told = *(const float*)p; }, -1);
    Pass();
    FrameSetOpacity(child, 0.8f);
    FrameSetOpacity(parent, 0.5f);
    EXPECT_EQ(Alpha(Layer(child, 0)[0]), 102u);  // 0.5 x 0.8
    EXPECT_EQ(Alpha(Layer(popup, 0)[0]), 255u);
    EXPECT_EQ(Alpha(Layer(own, 0)[0]), 255u);  // told instead
    EXPECT_EQ(told, 0.5f);
    // A model added later takes the effective opacity too.
    FrameClearContent(child);
    Pass();
    EXPECT_EQ(Alpha(Layer(child, 0)[0]), 102u);
    // Setting the same opacity again applies nothing.
    told = -1;
    FrameSetOpacity(parent, 0.5f);
    EXPECT_EQ(told, -1.0f);
    spy.Take();
}

TEST_F(FrameContent, TheCaretShowsOnTheFocusFrameAndBlinks) {
    FrameId f = Create(0, 0, Vec2{0, 0}, Vec2{50, 50});
    PaintQuads(f, 1u << FRAME_LAYER_CARET);
    Pass();
    HGrModel caret = Layer(f, FRAME_LAYER_CARET)[0];
    EXPECT_EQ(Sub(caret).visible, 0u);
    FrameSetFocus(f);
    EXPECT_TRUE(FrameHasFocus(f));
    EXPECT_EQ(Sub(caret).visible, 1u);
    Step(0.5f);  // not more than half a second: still shown
    EXPECT_EQ(Sub(caret).visible, 1u);
    Step(0.016f);
    EXPECT_EQ(Sub(caret).visible, 0u);
    Step(0.4f);
    Step(0.116f);
    EXPECT_EQ(Sub(caret).visible, 1u);
    FrameSetFocus(0);
    EXPECT_EQ(Sub(caret).visible, 0u);
    spy.Take();
}

TEST_F(FrameContent, AModalBackdropCoversTheRootAndDarkensOverAQuarterSecond) {
    FrameId modal = Create(0, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP, Vec2{400, 300}, Vec2{100, 100});
    Step(0);
    Frame* frame = FrameLookup(modal);
    ASSERT_TRUE(frame->content.backdrop && frame->content.backdrop->model);
    HGrModel backdrop = frame->content.backdrop->model;
    std::vector<float> v = Vertices(backdrop);
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ((std::vector<float>{v[0], v[1], v[15], v[16]}), (std::vector<float>{0, 0, 1024, 768}));
    EXPECT_LT(Alpha(backdrop), 51u);
    Step(0.1f);
    EXPECT_LT(Alpha(backdrop), 51u);
    Step(0.15f);
    EXPECT_EQ(Alpha(backdrop), 51u);
    spy.Take();
}

}  // namespace content_test
