// The models of frame content and frame image lists.
#include "framedrawfixture.h"

#include "engine/gr/grmat.h"
#include "engine/gr/img/imgmem.h"
#include "engine/frame/framedrawint.h"

#include <string.h>

namespace model_test {

class FrameModels : public FrameDrawTest {
protected:
    // u, v of every vertex.
    static std::vector<float> Uv(HGrModel model) {
        std::vector<float> v = Vertices(model), uv;
        for (size_t i = 0; i + 4 < v.size(); i += 5) {
            uv.push_back(v[i + 3]);
            uv.push_back(v[i + 4]);
        }
        return uv;
    }
    static std::vector<float> Xy(HGrModel model) {
        std::vector<float> v = Vertices(model), xy;
        for (size_t i = 0; i + 4 < v.size(); i += 5) {
            xy.push_back(v[i]);
            xy.push_back(v[i + 1]);
        }
        return xy;
    }
    static unsigned Layers(HGrMaterial material) {
        return IGrMaterialFromHandle(material)->m_collage->m_textures.Count();
    }
};

TEST_F(FrameModels, AnArtQuadOfTheWholeArtMapsItTexelForTexel) {
    HGrModel quad = FrameModelArtQuad(FrameRectF{10, 20, 74, 52}, L"Art\\Panel.tga", Coord2u{64, 32}, Vec2{0, 0},
                                      Vec2{64, 32}, 0, 0);
    ASSERT_TRUE(quad);
    // lb, rb, rt, lt; the top edge takes the smaller v.  No inset: the back
    // end puts pixel centres on texel centres.
    EXPECT_EQ(Xy(quad), (std::vector<float>{10, 20, 74, 20, 74, 52, 10, 52}));
    EXPECT_EQ(Uv(quad), (std::vector<float>{0, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(Sub(quad).geoset ? IGrGeosetGetVertexFvf(Sub(quad).geoset) : 0u, 0x101u);

    // The same file in another letter case shares the cached texture.
    HGrModel again = FrameModelArtQuad(FrameRectF{0, 0, 8, 8}, L"ART\\PANEL.TGA", Coord2u{64, 32}, Vec2{32, 0},
                                       Vec2{32, 32}, 0, 0);
    EXPECT_EQ(FrameModelCacheCount(), 1u);
    HandleClose(again);
    HandleClose(quad);
    FrameReleaseModelCache();
    EXPECT_EQ(FrameModelCacheCount(), 0u);
}

TEST_F(FrameModels, NineGridColumnsCollapseAtTheInsetRatio) {
    // 30 wide against insets 16 and 32: both inner columns at 30 x 16 / 48 = 10.
    HGrModel grid = FrameModelNineGrid(FrameRectF{0, 0, 30, 100}, FrameInsets{16, 8, 32, 8}, L"Art\\Frame.tga",
                                       Coord2u{64, 64}, 0, 0);
    ASSERT_TRUE(grid);
    std::vector<float> xy = Xy(grid), uv = Uv(grid);
    ASSERT_EQ(xy.size(), 32u);
    EXPECT_EQ((std::vector<float>{xy[0], xy[2], xy[4], xy[6]}), (std::vector<float>{0, 10, 10, 30}));
    EXPECT_EQ((std::vector<float>{xy[1], xy[9], xy[17], xy[25]}), (std::vector<float>{0, 8, 92, 100}));
    EXPECT_FLOAT_EQ(uv[2], 10.0f / 64);      // UA = |XA - x0| / W
    EXPECT_FLOAT_EQ(uv[4], 1 - 20.0f / 64);  // UB = 1 - |x1 - XA| / W
    // Rows apart: v from the top of the art, its edges the art's own.
    EXPECT_FLOAT_EQ(uv[1], 1);
    EXPECT_FLOAT_EQ(uv[31], 0);
    EXPECT_EQ(IGrGeosetGetIndexCount(Sub(grid).geoset), 54u);
    HandleClose(grid);
    FrameReleaseModelCache();
}

TEST_F(FrameModels, OutlinesRunTheirPatternAlongEachEdge) {
    HGrModel outline = FrameModelOutline(FrameRectF{0, 0, 64, 32}, 0xFF00FF00, 0xF0F0F0F0);
    ASSERT_TRUE(outline);
    // Two vertices an edge; u runs once per 32 units.
    EXPECT_EQ(Uv(outline), (std::vector<float>{0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(IGrGeosetGetIndexCount(Sub(outline).geoset), 12u);
    HandleClose(outline);
}

TEST_F(FrameModels, AddCallsDuringAPaint) {
    FrameId f = Create(0, 0, Vec2{0, 0}, Vec2{64, 64});
    HGrModel emptyOut = (HGrModel)1, artOut = nullptr;
    spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr*, const void*, void*) {
        EXPECT_FALSE(FrameAddArt(f, FrameRectF{10, 10, 10, 20}, L"Art\\Panel.tga", Coord2u{64, 32}, Vec2{0, 0},
                                 Vec2{64, 32}, 0, 0, 2, &emptyOut));
        FrameAddArt(f, FrameRectF{0.4f, 0, 64, 32}, L"Art\\Panel.tga", Coord2u{64, 32}, Vec2{0, 0}, Vec2{64, 32}, 0,
                    0, 3, &artOut);
        FrameColorRect outline = {f, FrameRectF{0.5f, 0.5f, 10.2f, 10}, 0xFFFFFFFF, 0xFFFFFFFF, 9, nullptr};
        FrameAddColorRect(outline);
        EXPECT_FALSE(FrameAddColorQuad(f, FrameRectF{4, 4, 4, 9}, 0x80FF0000, 8, &emptyOut));
        FrameAddColorQuad(f, FrameRectF{0.4f, 2, 20, 12.6f}, 0x80FF0000, 8, nullptr);
    });
    Pass();
    EXPECT_EQ(emptyOut, nullptr);  // an empty rectangle adds nothing
    ASSERT_TRUE(artOut);
    EXPECT_EQ(Layer(f, 3).Count(), 1u);
    EXPECT_EQ(Xy(artOut)[0], 1.0f);  // rounded to the pixel grid
    EXPECT_EQ(Xy(Layer(f, 9)[0]), (std::vector<float>{1, 1, 11, 1, 1, 10, 11, 10, 1, 1, 1, 10, 11, 1, 11, 10}));
    // A solid quad: whole pixels, one texel's middle all over.
    ASSERT_EQ(Layer(f, 8).Count(), 1u);
    EXPECT_EQ(Xy(Layer(f, 8)[0]), (std::vector<float>{1, 2, 20, 2, 1, 13, 20, 13}));
    EXPECT_EQ(Uv(Layer(f, 8)[0]), (std::vector<float>(8, 0.5f)));
    HandleClose(artOut);  // the caller's reference; the layer keeps its own
    EXPECT_EQ(Layer(f, 3).Count(), 1u);
    FrameReleaseModelCache();
    spy.Take();
}

TEST_F(FrameModels, ImageListPlacements) {
    struct Case {
        uint32_t index;
        float    x, y;  // texPos in pixels
    };
    HFrameImageList art =
        FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, 0, 0, Coord2u{64, 64}, Coord2u{256, 64}, L"Art\\Icons.tga", 3);
    ASSERT_TRUE(art);
    for (const Case& c : {Case{0, 0, 0}, Case{1, 64, 0}, Case{2, 128, 0}}) {
        Vec2 dims, pos;
        HGrMaterial m = FrameImageListGetImage(art, c.index, &dims, &pos);
        ASSERT_TRUE(m);
        EXPECT_FLOAT_EQ(pos.x, c.x / 256) << c.index;
        EXPECT_FLOAT_EQ(pos.y, c.y / 64) << c.index;
        EXPECT_FLOAT_EQ(dims.x, 64.0f / 256);
        HandleClose(m);
    }
    EXPECT_EQ(FrameImageListAllocIndex(art), 3u);
    HandleClose(art);

    // 24 x 24 images: pages of 32 x 32, one image each.
    HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u{24, 24});
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(FrameImageListAllocIndex(list), i);
    Vec2 dims, pos;
    HGrMaterial page5 = FrameImageListGetImage(list, 5, &dims, &pos);
    HGrMaterial page4 = FrameImageListGetImage(list, 4, &dims, &pos);
    EXPECT_FLOAT_EQ(pos.x, 0);
    EXPECT_FLOAT_EQ(dims.x, 24.0f / 32);
    EXPECT_NE(IGrMaterialFromHandle(page5), IGrMaterialFromHandle(page4));
    EXPECT_EQ(Layers(page5), 1u);
    HandleClose(page4);

    // A second layer written on a page with a material: the next material has both.
    FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, 1, 0);
    uint8_t** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, Coord2u{32, 32}, 1, nullptr);
    memset(bits[0], 0x7F, 32 * 32 * 4);
    HGrTexture source = GrTextureCreate(bits, GR_FORMAT_ARGB8888, Coord2u{32, 32}, 1,
                                        GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_SINGLE_LEVEL |
                                            GR_TEXTURE_BLIT_SOURCE | GR_TEXTURE_ENABLE_MODIFICATION);
    FrameImageListSetImage(list, 5, source, Coord2u{0, 0}, 0, 2);
    HGrMaterial both = FrameImageListGetImage(list, 5, &dims, &pos);
    EXPECT_EQ(Layers(both), 2u);
    HandleClose(both);
    HandleClose(page5);

    // Freed 7, then 4: 4 comes back first, then 7, then new ones.
    FrameImageListFreeIndex(list, 7);
    FrameImageListFreeIndex(list, 4);
    EXPECT_EQ(FrameImageListAllocIndex(list), 4u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 7u);
    EXPECT_EQ(FrameImageListAllocIndex(list), 8u);

    // A rectangle larger than the image is cut at the image's cell.
    FrameImageListSetImageAt(list, 1, Coord2u{20, 20}, source, ImgBltRect{0, 0, 32, 32}, 0, 0);
    Vec2 texDims, texPos;
    HGrTexture alone = FrameImageListCreateImageTexture(list, 1, &texDims, &texPos);
    EXPECT_TRUE(alone);
    EXPECT_FLOAT_EQ(texDims.x, 24.0f / 32);
    EXPECT_FLOAT_EQ(texPos.x, 0);
    HandleClose(alone);
    HandleClose(source);
    HandleClose(list);
    FrameReleaseModelCache();
}

using FrameModelsDeathTest = FrameModels;

TEST_F(FrameModelsDeathTest, RefusedRequests) {
    // Image sides of 0 or past 512 make no list (no division by zero).
    EXPECT_ASSERTION(FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u{0, 24}), "imgDims.x");
    EXPECT_ASSERTION(FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u{24, 513}), "imgDims.y");
    EXPECT_ASSERTION(
        {
            HFrameImageList list = FrameImageListCreate(GR_FORMAT_ARGB8888, 0, 0, Coord2u{16, 16});
            FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, 0, 0);
            FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, 0, 0);
        },
        "layer < LAYERS");
    // Layer 10 and adding outside the layer's paint keep nothing.
    FrameId f = Create(0, 0, Vec2{0, 0}, Vec2{64, 64});
    EXPECT_ASSERTION(FrameAddTexture(f, FrameRectF{0, 0, 8, 8}, material, Vec2{1, 1}, Vec2{0, 0}, 10, nullptr),
                     "layer < FRAME_CONTENT_LAYERS");
    EXPECT_ASSERTION(FrameAddTexture(f, FrameRectF{0, 0, 8, 8}, material, Vec2{1, 1}, Vec2{0, 0}, 2, nullptr),
                     "s_layerInvalid & 1 << layer");
    spy.Take();
}

}  // namespace model_test
