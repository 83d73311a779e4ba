// Surface animation on the recording back end: visibility tracks with their
// parity and control bits, colour curves on the clock and on the sequence,
// the lanes of material parameter curves, and texture animations, blended
// during a crossfade.
#include "mdlinstfixture.h"

#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace mdlsurface_test {

using namespace mdlwriter;

constexpr uint32_t HASH_A = 0xC0105EED, HASH_B = 0xC0205EED;

Bytes Colors(std::initializer_list<uint32_t> argb) {
    Bytes b;
    for (uint32_t c : argb)
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)(c >> (8 * i)));  // blue, green, red, alpha
    return b;
}

Bytes Floats(std::initializer_list<float> values) {
    Bytes b;
    for (float v : values) {
        uint8_t bytes[4];
        memcpy(bytes, &v, 4);
        b.insert(b.end(), bytes, bytes + 4);
    }
    return b;
}

class MdlSurfaceTest : public MdlInstanceFixture {
protected:
    void SetUp() override {
        MdlInstanceFixture::SetUp();
        IMdlSetModelTime(0);
    }
    // Steps the instance to a time of its first sequence (ticks from 0).
    static void At(HModel m, int32_t ticks) {
        CIModel* inst = Inst(m);
        const int32_t step = ticks - inst->m_play.time;
        TArray<HGrModel> list;
        ModelAnimate(m, (float)step / 100000.0f + 0.000001f, &list, MODEL_ANIM_KEEP_LOD);
    }
    static GrSubmodel& Sub(HModel m, uint32_t i) { return Gr(m)->m_submodel[i]; }
};

TEST_F(MdlSurfaceTest, VisibilityFollowsKeysParityAndControlBits) {
    Model model;
    model.geometry.geosets.resize(3);
    model.geometry.visLists = {{{0, 0}}, {{5, 1}}, {{0, 2}}};
    model.skeleton.visTracks = {
        {31, 0, {10000, 20000, 30000}},  // on between the second and third key
        {2, 1, {0, 50000}},              // on before 50000 while track 2 is
        {2, 0, {}},                      // no keys: off, and with it track 1
    };
    HModel m = Make(Write(L"vis.mdl", model));
    ASSERT_TRUE(ModelIsReady(m));
    struct Step {
        int32_t  time;
        uint32_t visible[3];
    } steps[] = {
        {5000, {0, 1, 0}},   // track 1 still sees bit 2 this pass
        {6000, {0, 0, 0}},   // now it does not: off, for good
        {25000, {1, 0, 0}},
        {35000, {0, 0, 0}},
        {45000, {0, 0, 0}},
    };
    for (const Step& s : steps) {
        At(m, s.time);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(Sub(m, i).visible, s.visible[i]) << "time " << s.time << " geoset " << i;
    }
    EXPECT_EQ(Inst(m)->m_visBits & 7u, 0u);
    // Switched off once: what else turns the geoset on stays.
    GrModelSetSubmodelVisible(Inst(m)->m_grModel, 1, 1);
    At(m, 55000);
    EXPECT_EQ(Sub(m, 1).visible, 1u);
    HandleClose(m);
}

TEST_F(MdlSurfaceTest, ColourCurvesRunOnTheClockOrTheSequence) {
    Model model;
    model.geometry.layered.resize(2);
    model.geometry.layered[0].animHash = HASH_A;
    model.geometry.layered[1].animHash = HASH_A;
    model.geometry.layered[1].flags = 0x10;  // the curve follows the sequence
    model.geometry.geosets.resize(3);
    model.geometry.geosets[1].material = 1;
    model.geometry.layered.push_back(LayeredMtl());  // geoset 2: no curve
    model.geometry.geosets[2].material = 2;
    model.skeleton.colorTracks = {{HASH_A, {1000, 3000}, Colors({0xFF000000, 0x80C86400})}};
    HModel m = Make(Write(L"colour.mdl", model));
    ASSERT_TRUE(ModelIsReady(m));

    // Clock 7500 is 1500 into the 2000-tick span: a quarter of the way.
    IMdlSetModelTime(7500);
    At(m, 2000);
    EXPECT_EQ(Sub(m, 0).colour, 0xDF321900u);
    // The sequence's time (2000): half way.
    EXPECT_EQ(Sub(m, 1).colour, 0xBF643200u);
    // Without a curve: the instance colour (0.4, 0.4, 0.5) once.
    EXPECT_EQ(Sub(m, 2).colour, 0xFF66667Fu);

    // Clock 4500 folds to 500, before the first key.
    IMdlSetModelTime(4500);
    At(m, 2500);
    EXPECT_EQ(Sub(m, 0).colour, 0xFF000000u);
    // Opacity scales the curve's alpha.
    ModelSetAlpha(m, 128);
    At(m, 2600);
    EXPECT_EQ(Sub(m, 0).colour >> 24, 0x80u);

    // Instance flag 0x1000 keeps the colours as they are.
    Inst(m)->Flags() |= MDL_INST_OPAQUE_COLOR;
    GrModelSetSubmodelColor(Inst(m)->m_grModel, 0, 0x12345678);
    IMdlSetModelTime(6000);
    At(m, 2800);
    EXPECT_EQ(Sub(m, 0).colour, 0x12345678u);
    HandleClose(m);
}

TEST_F(MdlSurfaceTest, ParameterCurvesFillTheirLanes) {
    Model model;
    model.materialPaths = {u"Materials\\ember.amat"};
    model.geometry.layered.clear();
    BinaryMtl b;
    // vector, scalar, colour, byte, and one without a curve
    const char* names[] = {"vxA", "vxB", "vxC", "vxD", "vxE"};
    const uint32_t kinds[] = {0x1, 0x3, 0x5, 0x7, 0x1};
    const uint32_t hashes[] = {HASH_A, HASH_A, HASH_A, HASH_A, 0};
    for (int i = 0; i < 5; ++i)
        b.consts.push_back({kinds[i], hashes[i], names[i]});
    model.geometry.binary = {b};
    Skeleton& s = model.skeleton;
    s.vectorTracks = {{HASH_A, {0, 100000}, Floats({0, 0, 0, 0, 4, 8, 12, 16})}};
    s.scalarTracks = {{HASH_A, {0, 100000}, Floats({2, 6})}};
    s.colorTracks = {{HASH_A, {0, 100000}, Colors({0xFF000000, 0x00FF8040})}};
    s.byteTracks = {{HASH_A, {0, 100000}, Bytes{0, 200}}};
    HModel m = Make(Write(L"params.mdl", model));
    ASSERT_TRUE(ModelIsReady(m));
    At(m, 50000);
    const TArray<GrSubmodelConstant>& k = Sub(m, 0).constants;
    ASSERT_EQ(k.Count(), 5u);
    auto value = [&](const char* name) {
        for (const GrSubmodelConstant& c : k)
            if (c.key == GrMatConstGetIndex(name))
                return std::vector<float>(c.value, c.value + 4);
        return std::vector<float>();
    };
    EXPECT_EQ(value("vxA"), (std::vector<float>{2, 4, 6, 8}));
    EXPECT_EQ(value("vxB"), (std::vector<float>{4, 4, 4, 4}));
    // red, green, blue, alpha half way from opaque black to (255, 128, 64, 0)
    EXPECT_EQ(value("vxC"), (std::vector<float>{127 / 255.0f, 64 / 255.0f, 32 / 255.0f, 127 / 255.0f}));
    EXPECT_EQ(value("vxD"), (std::vector<float>(4, 100 / 255.0f)));
    EXPECT_EQ(value("vxE"), (std::vector<float>(4, 0.0f)));
    HandleClose(m);
}

TEST_F(MdlSurfaceTest, TextureAnimationsBlendBothSequencesDuringACrossfade) {
    Model model;
    Skeleton& s = model.skeleton;
    s.sequences = {{0, 1, 0, 100000, 0, 0, 0, 1}, {0, 2, 100000, 200000, 0, 0, 0, 1}};
    TexAnim a;
    a.words[0] = 0x3F800000;  // base (1, 0, 0)
    a.translations = {{0, {0, 0, 0}}, {100000, {10, 0, 0}}, {200000, {10, 20, 0}}};
    TexAnim clock;
    clock.words[3] = 0x8000000;
    clock.translations = {{0, {0, 0, 0}}, {1000, {0, 0, 10}}};
    clock.scales = {{0, {1, 1, 1}}, {2000, {3, 3, 3}}};
    TexAnim projected;
    projected.words[3] = 0x20000000;  // remapped for projected textures
    s.texAnims = {a, clock, projected};
    HModel m = Make(Write(L"texanim.mdl", model));
    ASSERT_TRUE(ModelIsReady(m));

    IMdlSetModelTime(4500);  // the clock's span is 2000: 500 in
    At(m, 50000);
    const TArray<GrMatrix>& t = Gr(m)->m_texTransform0;
    ASSERT_GE(t.Count(), 3u);
    // Unblended: translate (1 + 5, 0, 0), then by (-0.5, -0.5, 0).
    EXPECT_FLOAT_EQ(t[0].m[0][3], 5.5f);
    EXPECT_FLOAT_EQ(t[0].m[1][3], -0.5f);
    // The clock animation at 500: translation (0, 0, 5), scale 1.5, then the
    // half-texel offset scaled with it.
    EXPECT_FLOAT_EQ(t[1].m[0][0], 1.5f);
    EXPECT_FLOAT_EQ(t[1].m[2][3], 5);
    EXPECT_FLOAT_EQ(t[1].m[0][3], -0.75f);
    // Projected: u = 0.5 x and v = -0.5 y after the half-texel offset.
    EXPECT_FLOAT_EQ(t[2].m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(t[2].m[1][1], -0.5f);
    EXPECT_FLOAT_EQ(t[2].m[0][3], 0);
    EXPECT_FLOAT_EQ(t[2].m[1][3], 0);

    // A crossfade to sequence 2 (starting at 100000): a quarter of the way in
    // the translation mixes both sequences' offsets.
    ModelPlaySequence(m, 2, 0);
    TArray<HGrModel> list;
    ModelAnimate(m, 0.05f, &list, MODEL_ANIM_KEEP_LOD);
    const CIModel* inst = Inst(m);
    const float w = inst->m_blendWeight;
    ASSERT_GT(w, 0.0f);
    ASSERT_LT(w, 1.0f);
    // Primary: sequence 2, (10, 20 t, 0) over its span; secondary: sequence 1,
    // (10 t, 0, 0).
    const float primaryY = 20.0f * (inst->m_play.time - 100000) / 100000.0f;
    const float secondaryX = 10.0f * inst->m_secondary.time / 100000.0f;
    EXPECT_NEAR(Gr(m)->m_texTransform0[0].m[0][3], 1 + (1 - w) * 10 + w * secondaryX - 0.5f, 1e-4f);
    EXPECT_NEAR(Gr(m)->m_texTransform0[0].m[1][3], (1 - w) * primaryY - 0.5f, 1e-4f);
    HandleClose(m);
}

}  // namespace mdlsurface_test
