// Image, image-list and drag model controls: measure, the drawn rectangle
// of each mode, the point conversions and what lands in the content layers.
#include "ctlfixture.h"

#include "engine/controls/ctlimg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frdraw.h"

namespace ctlimg_test {

// Checks the image, image-list and drag model controls by what they measure, convert and leave in
// their content layers. Image creates a control, gives it a texture and runs a pass, which has to
// come before any reading because the conversions answer zero until a paint. Drawn then gets the
// whole image's rectangle through the point conversion, while Uv reads the quad that was really
// built, so together they show both placement and cropping.
class CtlImgTest : public CtlTest {
protected:
    FrameId Image(uint32_t style, Vec2 frame, Vec2 natural, Vec2 texSize = {1, 1}, Vec2 texPos = {0, 0}) {
        FrameId f = Control(Parent(), CtlImgProc, style, {100, 100}, frame);
        CtlImgSetTexture(f, material, natural, texSize, texPos);
        Pass();
        return f;
    }
    static Vec2 ToFrame(FrameId f, float u, float v) {
        // Starts at -1 so that a message nobody answers differs from an answer of zero.
        Vec2 out = {-1, -1};
        const CtlImgPoint p = {u, v, &out};
        FrameSendMsg(f, CTL_IMG_MSG_TO_FRAME, &p, nullptr);
        return out;
    }
    // The drawn rectangle, from the image's corners.
    static FrameRectF Drawn(FrameId f) {
        // Image v grows downwards and frame y upwards, so (0, 1) is the lower left corner and (1,
        // 0) the upper right.
        Vec2 a = ToFrame(f, 0, 1), b = ToFrame(f, 1, 0);
        return FrameRectF{a.x, a.y, b.x, b.y};
    }
    // The texture coordinates of the quad's first and last vertex.
    std::vector<float> Uv(FrameId f) {
        const TArray<HGrModel>& layer = Layer(f, 5);
        // Anything but a single model gives an empty result, which callers must rule out before
        // indexing.
        if (layer.Count() != 1)
            return {};
        std::vector<float> v = Vertices(layer[0]);
        return {v[3], v[4], v[v.size() - 2], v[v.size() - 1]};
    }
};

TEST_F(CtlImgTest, TheNaturalSizeShrinksToFitKeepingItsAspect) {
    FrameId f = Image(0, {50, 50}, {100, 50});
    struct Case {
        Vec2 available, size;
    } cases[] = {{{40, 100}, {40, 20}}, {{200, 10}, {20, 10}}, {{300, 300}, {100, 50}}};
    // A width of 40 scales 100 x 50 by 0.4 to 40 x 20, and a height of 10 scales it by 0.2 to 20 x
    // 10. Ample room leaves the natural size, so it is never enlarged here.
    for (const Case& c : cases) {
        Vec2 got = FrameMeasure(f, c.available);
        EXPECT_EQ(got.x, c.size.x) << c.available.x;
        EXPECT_EQ(got.y, c.size.y) << c.available.x;
    }
}

TEST_F(CtlImgTest, FitFillAndOriginPlaceTheImage) {
    // A 200 x 100 image in a 100 x 100 frame. Fit halves it to 100 x 50 and centres it at y 25 to
    // 75. Fill keeps the height and centres the width at -50 to 150, so the frame shows 50/200 =
    // 0.25 to 150/200 = 0.75. The origin mode starts at 0 and shows the first half. With two flags
    // set, fill wins over fit and origin over fill.
    struct Case {
        uint32_t   style;
        FrameRectF drawn;
        float      uvLeft, uvRight;  // across the quad
    } cases[] = {
        {0, {0, 0, 100, 100}, 0, 1},
        {CTL_IMG_STYLE_FIT, {0, 25, 100, 75}, 0, 1},
        {CTL_IMG_STYLE_FILL, {-50, 0, 150, 100}, 0.25f, 0.75f},
        {CTL_IMG_STYLE_FILL_ORIGIN, {0, 0, 200, 100}, 0, 0.5f},
        {CTL_IMG_STYLE_FILL | CTL_IMG_STYLE_FILL_ORIGIN, {0, 0, 200, 100}, 0, 0.5f},
        {CTL_IMG_STYLE_FIT | CTL_IMG_STYLE_FILL, {-50, 0, 150, 100}, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        FrameId f = Image(c.style, {100, 100}, {200, 100});
        EXPECT_EQ(Drawn(f), c.drawn) << c.style;
        std::vector<float> uv = Uv(f);
        ASSERT_EQ(uv.size(), 4u) << c.style;
        // Taking the smaller and larger u keeps the check independent of which side the quad's
        // vertices start on.
        EXPECT_FLOAT_EQ(std::min(uv[0], uv[2]), c.uvLeft) << c.style;
        EXPECT_FLOAT_EQ(std::max(uv[0], uv[2]), c.uvRight) << c.style;
    }
    // Equal aspects: every mode draws like the stretch.
    for (uint32_t style : {CTL_IMG_STYLE_FIT, CTL_IMG_STYLE_FILL, CTL_IMG_STYLE_FILL_ORIGIN})
        EXPECT_EQ(Drawn(Image(style, {100, 50}, {40, 20})), (FrameRectF{0, 0, 100, 50})) << style;
}

TEST_F(CtlImgTest, ZeroSizesDrawNothingAndConversionsBeforeAPaintAnswerZero) {
    // Created directly, not through Image, so there is neither a texture nor a pass before the
    // conversions.
    FrameId f = Control(Parent(), CtlImgProc, CTL_IMG_STYLE_FIT, {100, 100}, {100, 100});
    Vec2 out = {-1, -1};
    const CtlImgPoint p = {30, 40, &out};
    FrameSendMsg(f, CTL_IMG_MSG_TO_IMAGE, &p, nullptr);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(ToFrame(f, 0.5f, 0.5f).x, 0.0f);
    for (uint32_t style : {CTL_IMG_STYLE_FIT, CTL_IMG_STYLE_FILL, CTL_IMG_STYLE_FILL_ORIGIN}) {
        FrameId zero = Image(style, {100, 100}, {0, 0});
        EXPECT_EQ(Layer(zero, 5).Count(), 0u) << style;
    }
    // The conversions map the whole image, cropped parts included.
    FrameId fill = Image(CTL_IMG_STYLE_FILL, {100, 100}, {200, 100});
    // The filled image spans -50 to 150, so x = 50 lies at (50 + 50) / 200 = 0.5 of the whole
    // image, not of its visible part.
    const CtlImgPoint mid = {50, 50, &out};
    FrameSendMsg(fill, CTL_IMG_MSG_TO_IMAGE, &mid, nullptr);
    EXPECT_EQ(out.x, 0.5f);
    EXPECT_EQ(out.y, 0.5f);
}

TEST_F(CtlImgTest, TheImageListControlShowsOneImageAndHandsOutItsList) {
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u{24, 16});
    ASSERT_TRUE(list);
    for (int i = 0; i < 3; ++i)
        FrameImageListAllocIndex(list);
    FrameId parent = Parent();
    RecordNotifications(parent);
    FrameId empty = Control(parent, CtlImageListProc, 0, {0, 0}, {40, 40}, 1);
    // Index 2 is the last of the three allocated above. The control receives the record's address
    // as its creation parameter.
    const CtlImageListRecord record = {list, 2};
    FrameId f = Control(parent, CtlImageListProc, 0, {100, 100}, {48, 32}, 2, (uintptr_t)&record);
    HandleClose(list);  // the control keeps its own reference
    Pass();
    EXPECT_EQ(FrameMeasure(empty, Vec2{10, 10}).x, 0.0f);
    // The full cell width of 24 comes back although only 10 is offered: unlike the image control,
    // this one does not shrink to fit.
    EXPECT_EQ(FrameMeasure(f, Vec2{10, 10}).x, 24.0f);
    EXPECT_EQ(Layer(empty, 5).Count(), 0u);
    EXPECT_EQ(Layer(f, 5).Count(), 1u);
    HFrameImageList got = nullptr;
    int32_t index = 0;
    CtlImageListGet(f, &got, &index);
    EXPECT_TRUE(got);
    EXPECT_EQ(index, 2);
    // The index travels in the pointer itself, and -1 reads back below as 0xFFFFFFFF.
    CtlSendPtr(f, CTL_IMGLIST_MSG_SET_INDEX, (const void*)(intptr_t)-1);  // no image: nothing drawn
    Pass();
    EXPECT_EQ(Layer(f, 5).Count(), 0u);
    uint32_t shown = 0;
    CtlCallMsg(f, CTL_IMGLIST_MSG_GET_INDEX, nullptr, &shown);
    EXPECT_EQ(shown, 0xFFFFFFFFu);
    // The getter's list handle is the caller's to close.
    if (got)
        HandleClose(got);
    // Transparent to the mouse until the creator asks for its notifications.
    FrameSetMouseFlags(f, FRAME_MOUSE_BUTTON0 | FRAME_MOUSE_HOVER, 0);
    Press({110, 110});
    Release({110, 110});
    // The leading 2 is the control's child code. Only the first five characters are compared, so
    // later notes are left open.
    EXPECT_EQ(TakeNotes().substr(0, 5), "2:6:1");
}

TEST_F(CtlImgTest, TheDragModelShowsItsModelUntilCleared) {
    HGrModel model = FrameModelQuad(FrameRectF{0, 0, 10, 10}, Vec2{0, 0}, Vec2{1, 1}, material);
    FrameId f = Control(Parent(), CtlDragModelProc, 0, {10, 10}, {32, 32}, 1, (uintptr_t)&model);
    Pass();
    EXPECT_EQ(Layer(f, 4).Count(), 1u);
    // Clearing passes the address of a null handle, just as creation passes the address of the
    // model's handle.
    const HGrModel nothing = nullptr;
    FrameSendMsg(f, CTL_DRAGMODEL_MSG_SET, &nothing, nullptr);
    Pass();
    EXPECT_EQ(Layer(f, 4).Count(), 0u);
    // Held until the end, so the layer emptied because of the message and not because the test let
    // go of the model.
    HandleClose(model);
}

}  // namespace ctlimg_test
