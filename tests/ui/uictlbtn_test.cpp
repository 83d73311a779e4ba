// The game's buttons, title text, caption buttons, toggle, marker and panel
// in the fixture's art, and the art operations they share, read back layer
// by layer from what the frames hold.
#include "uiharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/frame/frdraw.h"
#include "vx/ui/controls/uictlbtn.h"
#include "vx/ui/uiart.h"

namespace {

using uih::LayerArt;
using uih::LayerItems;

// Fixture for the button and art tests. Before each test it makes a fresh parent frame, panel, and
// the tests put their controls in it through Button, so positions and pointer coordinates can be
// fixed numbers.
class UiButtonTest : public uih::UiWindowTest {
protected:
    // The lower corner is always (100, 100), so with the default size the button covers x 100 to
    // 220 and y 100 to 140. The pointer position (160, 120) that the tests use is therefore its
    // centre. A test that passes another size must work out its own point.
    FrameId Button(FrameProc proc, uint32_t style, uint32_t classFlags = 0, Vec2 size = {120, 40}) {
        FrameId b = Control(panel, proc, style, Vec2{100, 100}, size);
        // Class flags belong to one procedure on the frame, so they can be set only once the frame
        // exists. They go in before the pass below, so that what the tests read back was drawn
        // with them.
        if (classFlags)
            FrameSetClassFlags(b, proc, classFlags, 0);
        Pass();
        return b;
    }
    // The base set-up has to come first, because Parent builds a frame in the environment it
    // prepares.
    void SetUp() override {
        UiWindowTest::SetUp();
        panel = Parent();
    }
    // Compares the four insets in one go by packing them into rectangles, in the order left,
    // bottom, right, top. A failure then reports all four sides rather than the first that
    // differs.
    static void ExpectInsets(FrameId b, const FrameInsets& want) {
        const FrameInsets in = FrameGetInsets(b);
        EXPECT_EQ((FrameRectF{in.left, in.bottom, in.right, in.top}),
                  (FrameRectF{want.left, want.bottom, want.right, want.top}));
    }
    FrameId panel = 0;
};

// These functions map state to an image index and need no frame, so the test runs without the
// fixture.
TEST(UiButtonTables, CheckImageCaptionAndToggleImagesByState) {
    struct Case {
        bool enabled, pressed, checked;
        uint32_t image;
    };
    // While enabled the index is 1 for pressed plus 2 for checked, so pressed and checked gives 3.
    // Disabled has its own pair, 4 checked and 5 unchecked, and the second case shows that a press
    // does not alter it there.
    const Case checks[] = {{false, false, true, 4}, {false, true, false, 5}, {true, true, true, 3},
                           {true, true, false, 1},  {true, false, true, 2},  {true, false, false, 0}};
    for (const Case& c : checks)
        EXPECT_EQ(UiCtlBtnCheckImage(c.enabled, c.pressed, c.checked), c.image)
            << c.enabled << c.pressed << c.checked;

    // The style picks a pair of images starting at 0, 2 or 4, and the flag adds 1 within the pair.
    // Restore with the flag set is 2 + 1 = 3.
    EXPECT_EQ(UiCaptionButtonImage(0, true), 1u);
    EXPECT_EQ(UiCaptionButtonImage(0, false), 0u);
    EXPECT_EQ(UiCaptionButtonImage(UI_CAPTION_STYLE_RESTORE, true), 3u);
    EXPECT_EQ(UiCaptionButtonImage(UI_CAPTION_STYLE_RESTORE, false), 2u);
    EXPECT_EQ(UiCaptionButtonImage(UI_CAPTION_STYLE_MINIMIZE, true), 5u);
    EXPECT_EQ(UiCaptionButtonImage(UI_CAPTION_STYLE_MINIMIZE, false), 4u);

    EXPECT_EQ(UiToggleButtonImage(false, true), 2u);
    EXPECT_EQ(UiToggleButtonImage(true, true), 1u);
    EXPECT_EQ(UiToggleButtonImage(true, false), 0u);
}

// Background art and insets by class flag, style and state, as drawn.
TEST_F(UiButtonTest, ArtBackgroundAndInsetsByLookAndState) {
    // One look of the button: art lists the expected ids of layer 0 in drawing order, separated by
    // spaces, and is empty when nothing is drawn there.
    struct Case {
        const char* name;
        uint32_t    classFlags, style;
        bool        disabled, pressed;
        const char* art;
        FrameInsets insets;
    };
    const uint32_t ART = UI_BTN_STYLE_ART;
    // A press moves the content without resizing it: the normal insets go from 10, 11, 10, 9 to
    // 11, 10, 9, 10, and opposite sides still add up to 20. The large look shifts along one axis
    // only, from 5 and 6 to 4 and 7.
    const Case cases[] = {
        {"normal", 0, ART, false, false, "134705", {10, 11, 10, 9}},
        {"normal pressed", 0, ART, false, true, "134704 134700", {11, 10, 9, 10}},
        {"normal disabled", 0, ART, true, false, "134703", {10, 11, 10, 9}},
        {"alternative", 0, ART | 0x4000, false, false, "134702", {10, 11, 10, 9}},
        {"alternative pressed", 0, ART | 0x400000, false, true, "195338 134700", {11, 10, 9, 10}},
        {"large", UI_BTN_CLASS_LARGE, ART, false, false, "134709", {6, 5, 8, 6}},
        {"large pressed", UI_BTN_CLASS_LARGE, ART, false, true, "134708 134700", {6, 4, 8, 7}},
        {"large disabled", UI_BTN_CLASS_LARGE, ART, true, false, "134707", {6, 5, 8, 6}},
        // (Pressed under the pointer: the glow too.)  Without the art style: no background, the engine's insets.
        {"plain", UI_BTN_CLASS_LARGE, 0, false, false, "", {4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disabled state is part of the creation style, so the first drawing already shows it.
        FrameId b = Button(UiCtlBtnProc, c.style | (c.disabled ? FRAME_STYLE_DISABLED : 0), c.classFlags);
        if (c.pressed) {
            // The button must be drawn again after the press, hence the second pass before its
            // layer is read.
            Press(Vec2{160, 120});
            Pass();
        }
        EXPECT_EQ(LayerArt(b, 0), c.art);
        ExpectInsets(b, c.insets);
        if (c.pressed)
            Release(Vec2{160, 120});
        FrameDestroy(b);
        // The next button appears in the same place, so the pointer is moved well away first. Left
        // where it was, it would hover over that button and add the glow to its art.
        MoveTo(Vec2{900, 700});
        Pass();
    }
}

TEST_F(UiButtonTest, HoverAddsTheGlowOverTheArt) {
    FrameId b = Button(UiCtlBtnProc, UI_BTN_STYLE_ART);
    // Taken before the pointer arrives, to show that the glow comes from the hover and not from
    // creation.
    EXPECT_EQ(LayerArt(b, 0), "134705");
    MoveTo(Vec2{160, 120});
    Pass();
    EXPECT_EQ(LayerArt(b, 0), "134705 134700");
    std::vector<uih::LayerItem> items = LayerItems(b, 0);
    ASSERT_EQ(items.size(), 2u);
    // Both over the whole button, which reaches past its client by the insets.
    EXPECT_EQ(items[0].rect, items[1].rect);
    // Layer coordinates start at the client's corner, which lies inside the button by the left and
    // bottom insets, 10 and 11. The 120 x 40 button therefore runs from -10 to 120 - 10 = 110 and
    // from -11 to 40 - 11 = 29.
    EXPECT_EQ(items[0].rect, (FrameRectF{-10, -11, 110, 29}));
}

TEST_F(UiButtonTest, MinimumWidthsAndTheCheckBoxImage) {
    FrameId plain = Button(UiCtlBtnProc, 0);
    FrameId wide = Button(UiCtlBtnProc, 0, UI_BTN_CLASS_MIN_100);
    FrameId wider = Button(UiCtlBtnProc, 0, UI_BTN_CLASS_MIN_120);
    // All three get the same short label, so a difference in measured width can come only from the
    // class flag.
    for (FrameId b : {plain, wide, wider})
        CtlBtnSetText(b, L"OK");
    // The measured client, then the engine's insets (4 a side).
    EXPECT_LT(FrameMeasureUnbounded(plain).x, 100 + 8);
    EXPECT_EQ(FrameMeasureUnbounded(wide).x, 100 + 8);
    EXPECT_EQ(FrameMeasureUnbounded(wider).x, 120 + 8);

    // A check box: its image is the 18 x 18 square the metrics give, the
    // label 4 further on.
    FrameId check = Button(UiCtlBtnProc, CTL_BTN_STYLE_CHECKBOX);
    // The image is found in layer 4, separate from the background in layer 0.
    CtlBtnSetText(check, L"Ok");
    Pass();
    std::vector<uih::LayerItem> images = LayerItems(check, 4);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].art, 0u);  // from the class's image list
    EXPECT_EQ(images[0].rect.x1 - images[0].rect.x0, 18);
    EXPECT_EQ(images[0].rect.y1 - images[0].rect.y0, 18);
}

TEST_F(UiButtonTest, TitleTextCaptionToggleMarkerAndPanel) {
    FrameId title = Button(UiCtlTitleTextProc, 0);
    EXPECT_EQ(LayerArt(title, 2), "164469");
    // The title's art covers the whole frame, seen from a client inset by 12 on the left and 8 at
    // the bottom: 120 - 12 = 108 and 40 - 8 = 32.
    EXPECT_EQ(LayerItems(title, 2)[0].rect, (FrameRectF{-12, -8, 108, 32}));
    EXPECT_EQ(FrameGetInsets(title).top, 8);

    // Caption buttons: the image over the whole button, no background, no insets.
    FrameId exit = Button(UiCaptionButtonProc, UI_BTN_STYLE_ART, 0, Vec2{21, 21});
    // The button was created with the art style, yet this procedure draws no background for it.
    EXPECT_EQ(LayerArt(exit, 0), "");
    EXPECT_EQ(LayerItems(exit, 4).size(), 1u);
    EXPECT_EQ(LayerItems(exit, 4)[0].rect, (FrameRectF{0, 0, 21, 21}));
    EXPECT_EQ(FrameGetInsets(exit).left, 0);

    // The toggle measures 32 x 16 whatever the frame's own size, here the default 120 x 40.
    FrameId toggle = Button(UiToggleButtonProc, CTL_BTN_STYLE_CHECKBOX);
    EXPECT_EQ(FrameMeasureUnbounded(toggle).x, 32);
    EXPECT_EQ(FrameMeasureUnbounded(toggle).y, 16);
    EXPECT_EQ(LayerItems(toggle, 4).size(), 1u);

    // The marker: a 16 x 16 square left of the frame, 12 below to 4 above its top.
    FrameId marker = Button(UiMarkerProc, 0, 0, Vec2{50, 20});
    ASSERT_EQ(LayerArt(marker, 0), "192402");
    // With a frame 20 high, 12 below the top is y = 8 and 4 above it is y = 24. The square ends at
    // x = 0, so it lies wholly outside the frame and the width of 50 plays no part.
    EXPECT_EQ(LayerItems(marker, 0)[0].rect, (FrameRectF{-16, 8, 0, 24}));

    FrameId box = Button(UiBoxFrameClass, 0, 0, Vec2{200, 100});
    const FrameInsets in = FrameGetInsets(box);
    EXPECT_EQ((FrameRectF{in.left, in.bottom, in.right, in.top}), (FrameRectF{8, 14, 16, 10}));
    ASSERT_EQ(LayerArt(box, 0), "164437");
    // Again the full frame seen from the inset client: 200 - 8 = 192 and 100 - 14 = 86.
    EXPECT_EQ(LayerItems(box, 0)[0].rect, (FrameRectF{-8, -14, 192, 86}));
    // No title, border or close area: the hit test is left as it came.
    int32_t result = 77;
    FrameMsgHitTest hit = {Vec2{1, 1}, Vec2{200, 100}, &result};
    // The procedure is called directly with a hand-made header, so its return value and the
    // untouched result can both be seen. The 77 put there beforehand would be overwritten by any
    // answer.
    FrameMsgHdr hdr = {box, FRAME_MSG_HIT_TEST, nullptr, 0, 0, 0};
    EXPECT_EQ(UiBoxFrameClass(&hdr, &hit, nullptr), 0);
    EXPECT_EQ(result, 77);
}

// The check box by state: its background (layer 0), the box and tick in the
// 32 x 32 square (layer 4; the tick is the art's (32, 0) cell) and its
// insets, which shift while pushed.
TEST_F(UiButtonTest, CheckBoxBackgroundTickAndInsetsByState) {
    // cellX and cellY run in parallel, one entry per model expected in layer 4, so their length is
    // also the expected model count: one for the box alone, two with the tick.
    struct Case {
        const char* name;
        bool        ticked, disabled, hover, pushed;
        const char* background;
        std::vector<float> cellX, cellY;  // source cells (texels) of the layer's models
        FrameInsets insets;
    };
    // Without the art style the background appears only for hover and push. Ticking adds the cell
    // in column 32, and disabling moves both cells to row 32.
    const Case cases[] = {
        {"plain", false, false, false, false, "", {0}, {0}, {4, 4, 4, 4}},
        {"ticked", true, false, false, false, "", {0, 32}, {0, 0}, {4, 4, 4, 4}},
        {"hover", false, false, true, false, "134700", {0}, {0}, {4, 4, 4, 4}},
        {"pushed", false, false, false, true, "134704", {0}, {0}, {5, 3, 3, 5}},
        {"ticked disabled", true, true, false, false, "", {0, 32}, {32, 32}, {4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId b = Button(UiCtlCheckBoxProc, CTL_BTN_STYLE_CHECKBOX | (c.disabled ? FRAME_STYLE_DISABLED : 0));
        CtlBtnSetText(b, L"Ok");
        if (c.ticked)
            CtlBtnSetChecked(b, true);
        if (c.hover)
            MoveTo(Vec2{160, 120});
        if (c.pushed)
            Press(Vec2{160, 120});
        Pass();
        EXPECT_EQ(LayerArt(b, 0), c.background);
        std::vector<uih::LayerItem> items = LayerItems(b, 4);
        // Stops the test on a wrong count, since the loop below indexes the expected cells by
        // model.
        ASSERT_EQ(items.size(), c.cellX.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].art, 157942u);
            EXPECT_EQ(items[i].rect.x1 - items[i].rect.x0, 32);
            EXPECT_EQ(items[i].rect.y1 - items[i].rect.y0, 32);
            // Texture coordinates are fractions of a 64-texel side, so 0.5 is texel 32.
            EXPECT_FLOAT_EQ(items[i].uv.x0 * 64, c.cellX[i]);
            // The vertical coordinates may run in either direction, so the smaller one is taken as
            // the cell's start.
            EXPECT_FLOAT_EQ(std::min(items[i].uv.y0, items[i].uv.y1) * 64, c.cellY[i]);
        }
        ExpectInsets(b, c.insets);
        if (c.pushed)
            Release(Vec2{900, 700});
        FrameDestroy(b);
        MoveTo(Vec2{900, 700});
        Pass();
    }
}

// The expand button toggles on press and shows image (2 ticked) + (1 hover)
// of its list, 16 x 16, over the whole button.
TEST_F(UiButtonTest, ExpandButtonTogglesOnPressWithItsImage) {
    FrameId b = Button(UiCtlBtnExpandProc, 0, 0, Vec2{16, 16});
    // No style was passed to Button, so the check box style found here was added by the procedure
    // itself.
    EXPECT_TRUE(FrameTestStyles(b, CTL_BTN_STYLE_CHECKBOX));
    EXPECT_EQ(FrameMeasureUnbounded(b).x, 16);
    EXPECT_EQ(FrameGetInsets(b).left, 0);
    EXPECT_EQ(LayerArt(b, 0), "");
    ASSERT_EQ(LayerItems(b, 4).size(), 1u);
    EXPECT_EQ(LayerItems(b, 4)[0].rect, (FrameRectF{0, 0, 16, 16}));

    // (108, 108) is the centre of the 16 x 16 button placed at (100, 100).
    Press(Vec2{108, 108});  // ticked on the press, before the release
    Pass();
    EXPECT_TRUE(CtlBtnIsChecked(b));
    Release(Vec2{108, 108});
    // The second press clears the tick that the first one set.
    Press(Vec2{108, 108});
    Release(Vec2{108, 108});
    Pass();
    EXPECT_FALSE(CtlBtnIsChecked(b));

    struct Case {
        bool ticked, hover;
        uint32_t image;
    };
    for (const Case& c : {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 2}, Case{true, true, 3}})
        EXPECT_EQ(UiCtlBtnExpandImage(c.ticked, c.hover), c.image);
}

// ---- Art operations --------------------------------------------------------------

TEST_F(UiButtonTest, HighlightAndBannerArt) {
    struct Case {
        bool highlighted, selected;
        uint32_t art;
    };
    const Case cases[] = {{true, false, 122679}, {false, true, 122681}, {true, true, 122683}, {false, false, 0}};
    FrameId f = Parent(Vec2{0, 0}, Vec2{300, 200});
    for (const Case& c : cases) {
        // Drops the previous case's paint reaction, which refers to that iteration's locals,
        // before the frame is drawn again.
        spy.ClearReactions();
        // Starts as a non-null dummy, so the null expected when there is no highlight must really
        // have come from the call.
        HGrModel added = reinterpret_cast<HGrModel>(1), out = nullptr;
        spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr*, const void* payload, void*) {
            if (((const FramePaintParam*)payload)->layerFlags & 1) {
                // Bit 1 of layerFlags stands for layer 0, the layer drawn to here and read back
                // below. The handle received through out is closed at once, and the model still
                // shows in the layer afterwards.
                added = UiArtSetHighlight(f, FrameRectF{10, 10, 50, 30}, 0, c.highlighted, c.selected, &out);
                if (out)
                    HandleClose(out);
                UiArtAddPageBanner(f, Vec2{300, 200}, 0);
            }
        }, -1);
        // Discards what the frame held, so that the pass paints it anew with this case's reaction.
        FrameClearContent(f);
        Pass();
        std::vector<uih::LayerItem> items = LayerItems(f, 0);
        if (!c.art) {
            EXPECT_EQ(added, nullptr);
            ASSERT_EQ(LayerArt(f, 0), "164426");
        } else {
            EXPECT_NE(added, nullptr);
            ASSERT_EQ(items.size(), 2u);
            EXPECT_EQ(items[0].art, c.art);
            // The highlight reaches 2 units beyond the given rectangle on each side: 10 becomes 8,
            // 50 becomes 52 and 30 becomes 32.
            EXPECT_EQ(items[0].rect, (FrameRectF{8, 8, 52, 32}));
        }
        EXPECT_EQ(items.back().art, 164426u);
        // The banner takes the full width given but a height of 64, not the frame's 200. It is the
        // last item because it is added after the highlight.
        EXPECT_EQ(items.back().rect, (FrameRectF{0, 0, 300, 64}));
    }
}

// Vertex x and u along the band's bottom edge, left to right.
std::vector<float> BandColumns(float width) {
    // Returns twelve numbers, an x and u pair for both ends of each of the three quads. On the way
    // it checks that the vertices lie on the band's two edges, 128 apart, with v near 0 at the top
    // edge and near 1 at the bottom.
    UiArtVertex v[UI_TOP_BAND_VERTICES];
    UiArtTopBandVertices(Vec2{width, 768}, v);
    std::vector<float> out;
    for (const UiArtVertex& x : v) {
        EXPECT_TRUE(x.y == 640 || x.y == 768);
        EXPECT_EQ(x.v, x.y == 768 ? 1.0f / 256 : 255.0f / 256);
    }
    // Each quad's bottom left and bottom right: vertices 0 and 2 of six.
    for (unsigned q = 0; q < 3; ++q)
        for (unsigned k : {0u, 2u})
            out.insert(out.end(), {v[q * 6 + k].x, v[q * 6 + k].u});
    return out;
}

TEST(UiArtTopBand, CapsAndTextureAcrossScreenWidths) {
    const float L = 1.0f / 1024, R = 255.0f / 256;
    // Each cap is 384 wide and uses the art up to u = 0.75. The middle quad, here from 384 to 1280
    // - 384 = 896, keeps u at 0.75 and so stretches a single column.
    EXPECT_EQ(BandColumns(1280), (std::vector<float>{0, L, 384, 0.75f, 384, 0.75f, 896, 0.75f, 896, 0.75f, 1280, R}));
    // At twice the cap width the middle quad shrinks to nothing but keeps its vertices, so the
    // vertex count does not depend on the width.
    EXPECT_EQ(BandColumns(768), (std::vector<float>{0, L, 384, 0.75f, 384, 0.75f, 384, 0.75f, 384, 0.75f, 768, R}));
    // Narrow: the caps 350 each, their inner edge showing only as much of the art.
    const float inner = 0.75f * 350 / 384;
    // Below 768 each cap is half the width, and its inner u shrinks in proportion: 0.75 * 350 /
    // 384 is about 0.684, so the art is cut off rather than squeezed.
    EXPECT_EQ(BandColumns(700), (std::vector<float>{0, L, 350, inner, 350, inner, 350, inner, 350, inner, 700, R}));
}

TEST_F(UiButtonTest, TopBandIsOneModelOfEighteenVertices) {
    FrameId f = Parent();
    spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr*, const void* payload, void*) {
        if (((const FramePaintParam*)payload)->layerFlags & 1)
            UiArtAddTopBand(f, Vec2{1024, 768}, 0);
    }, -1);
    Pass();
    std::vector<uih::LayerItem> items = LayerItems(f, 0);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].art, UI_ART_TOP_BAND);
    // The list holds plain floats, five to a vertex, so the three quads of six vertices give 90.
    EXPECT_EQ(items[0].vertices.size(), 18u * 5);
    EXPECT_EQ(items[0].rect, (FrameRectF{0, 640, 1024, 768}));
}

TEST_F(UiButtonTest, MultiLayerQuadSpansEachLayersTextureRectangle) {
    // The first layer spans the whole texture; the second covers u from 0.5 to 0.75 and v from
    // 0.25 to 0.75.
    const Vec2 offsets[2] = {{0, 0}, {0.5f, 0.25f}}, sizes[2] = {{1, 1}, {0.25f, 0.5f}};
    HGrGeoset quad = UiBuildMultiLayerQuad(Vec2{64, 32}, 2, offsets, sizes);
    ASSERT_TRUE(quad);
    uint32_t count = 0, fvf = 0;
    const void* data = nullptr;
    ASSERT_TRUE(IGrGeosetGetVertexData(IGrGeosetGetId(IGrGeosetFromHandle(quad)), &count, &data, &fvf));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_TEXCOORDS(2));
    // Each vertex has three position floats and two for each of the two layers, seven in all, so
    // four vertices make the 28 compared below. The bottom vertices take the larger v, offset plus
    // size: 0.25 + 0.5 = 0.75 in the second layer.
    const float* v = (const float*)data;
    // Bottom left, bottom right, top left, top right: x, y, z, u0, v0, u1, v1.
    EXPECT_EQ(std::vector<float>(v, v + 28), (std::vector<float>{0,  0,  0, 0, 1, 0.5f,  0.75f,
                                                                 64, 0,  0, 1, 1, 0.75f, 0.75f,
                                                                 0,  32, 0, 0, 0, 0.5f,  0.25f,
                                                                 64, 32, 0, 1, 0, 0.75f, 0.25f}));
    // The test owns the handle the builder returned and closes it after its last look at the
    // vertex data.
    HandleClose(quad);
}

}  // namespace
