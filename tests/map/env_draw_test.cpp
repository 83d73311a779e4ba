// The environment on the recording back end: the cloud and sky layers a
// frame draws as the viewer moves between records, the fixed-function and
// the program paths of the sky, and a fireworks show's vertex sets.
#include "../grcore/grfixture.h"

#include "base/rtl/random.h"
#include "engine/gr/grdynvtx.h"
#include "engine/map/environment/envint.h"
#include "engine/map/environment/envskyprog.h"
#include "engine/map/fireworks/fireworks.h"
#include "envwriter.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace env_draw_test {

const MapRect kRect = {-12288, -12288, 12288, 12288};

class EnvDrawTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        device = Create();
    }
    void TearDown() override {
        if (env)
            EnvDestroy(env);
        GrTest::TearDown();
    }
    // Global: clouds A and sky A; record 0 (full weight within 1000 of the
    // origin): clouds B and sky B; record 1 at x = 1500 overlapping it:
    // sky C.
    void Make() {
        envw::Chunk c;
        c.clouds = {{255, 0, 1600, 0, 128, 0}, {255, 0, 2000, 0, 128, 1}};
        envw::Sky a, b, s;
        a.tex[0] = 2, a.tex[1] = 3, a.sun = 4, a.sunSize = 64;
        b.tex[0] = 5;
        s.tex[0] = 6, s.tex[2] = 7;
        c.sky = {a, b, s};
        envw::Record r0, r1;
        r0.index[0] = 1, r0.index[5] = 1, r0.inner = 1000, r0.outer = 1000;
        r1.index[5] = 2, r1.x = 1500, r1.inner = 1000, r1.outer = 1000;
        c.records = {r0, r1};
        c.tags = {{5, 0, 0}};
        mapw::Bytes bytes = c.Build();
        std::vector<wchar_t> names = envw::Strings(
            {L"CloudA.tga", L"CloudB.tga", L"SkyA.dds", L"SkyA2.dds", L"Sun.dds", L"SkyB.dds", L"SkyC.dds",
             L"SkyC3.dds"});
        env = EnvImport(kRect, (uint32_t)bytes.b.size(), bytes.b.data(), names.data(), nullptr, nullptr);
        ASSERT_TRUE(env);
    }
    // One frame at (x, y) at altitude 0: the models it draws.
    std::vector<HGrModel> Frame(float x, float y) {
        const float position[3] = {x, y, 0}, view[3] = {1, 0, 0};
        EnvUpdate(env, nullptr, 0.1f, position, view);
        TArray<HGrModel> list;
        EnvRender(env, position, &list);
        return std::vector<HGrModel>(list.begin(), list.end());
    }

    HGrDevice    device = nullptr;
    Environment* env = nullptr;
};

TEST_F(EnvDrawTest, LayersFollowTheRecordsAroundTheViewer) {
    Make();
    // Far from every record: the global clouds, dome and sun.
    std::vector<HGrModel> models = Frame(6000, 6000);
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0], env->clouds.models[0]);
    EXPECT_EQ(models[1], env->sky.dome1);
    EXPECT_EQ(models[2], env->sky.sun);
    EXPECT_FALSE(env->sky.useShaders) << "the recorder's caps have no programs";
    EXPECT_FALSE(env->sky.dome2);

    // Inside record 0: its clouds replace the global ones, same models kept
    // while the selection stays.
    models = Frame(0, 0);
    ASSERT_EQ(env->clouds.weights.Count(), 1u);
    EXPECT_EQ(env->clouds.weights[0].index, 0);
    HGrModel cloudB = env->clouds.models[0];
    ASSERT_TRUE(cloudB);
    EXPECT_EQ(Frame(10, 10)[0], cloudB);

    // Where records 0 and 1 overlap, both sky layers at half weight: the
    // dome's colour carries the cross-fade without programs.
    models = Frame(750, 0);
    ASSERT_EQ(env->sky.weights.Count(), 2u);
    EXPECT_FLOAT_EQ(env->sky.weights[0].weight, 0.5f);
    EXPECT_EQ(env->sky.key.count, 2);
    ASSERT_EQ(env->clouds.weights.Count(), 2u) << "record 1 draws the global clouds";
    EXPECT_TRUE(env->clouds.models[0] && env->clouds.models[1]);

    // A fade resets both keys, so both selections are rebuilt next frame.
    EnvFade(env, 5, 5, 0);
    EXPECT_EQ(env->sky.key.count, ENV_KEY_RESET);
    Frame(750, 0);
    EXPECT_EQ(env->sky.key.count, 2);
}

TEST_F(EnvDrawTest, TheSkyDrawsWithItsProgramsWhereTheDeviceHasThem) {
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x808010);
    ASSERT_EQ(GrDeviceGetMetric(nullptr, GR_METRIC_CAPS) & 0x808000, 0x808000u);
    Make();
    std::vector<HGrModel> models = Frame(2000, 0);  // inside record 1 only: sky C with a third texture
    ASSERT_TRUE(env->sky.useShaders);
    ASSERT_TRUE(env->sky.dome2);
    EXPECT_TRUE(env->sky.thirdTexture);
    EXPECT_NE(std::find(models.begin(), models.end(), env->sky.dome2), models.end()) << "the upper dome draws";
    // Every program material the sky can ask for is made and validated.
    HGrTexture t = GrTextureCreateFromFile(L"SkyA.dds", 0);
    const HGrTexture layers[2][3] = {{t, t, t}, {t, t, t}};
    for (uint32_t count = 1; count <= 2; ++count)
        for (bool upper : {false, true}) {
            HGrMaterial material = EnvSkyProgramMaterial(count, layers, upper);
            ASSERT_TRUE(material) << count << upper;
            EXPECT_TRUE(GrDeviceValidateMaterial(nullptr, material));
            HandleClose(material);
        }
    HandleClose(t);
    EXPECT_EQ(recorder->Failures(), std::vector<std::string>());
}

TEST_F(EnvDrawTest, CloudsFadeAtTheirHeight) {
    Make();
    const float at[3] = {6000, 6000, -1600}, view[3] = {1, 0, 0};  // altitude 1600: the global clouds' height
    EnvUpdate(env, nullptr, 0.1f, at, view);
    TArray<HGrModel> list;
    EnvRender(env, at, &list);
    ASSERT_EQ(list.Count(), 2u) << "no cloud layer drawn";
    EXPECT_EQ(list[0], env->sky.dome1);
}

TEST_F(EnvDrawTest, FireworksStartAndStopRestoreTheGlobalSettings) {
    Make();
    Frame(6000, 6000);
    const EnvData before = env->set.global.data;
    const wchar_t* const textures[4] = {L"P0.dds", L"P1.dds", L"P2.dds", L"P3.dds"};
    EnvFireworksStart(env, textures, L"Night.dds", nullptr, true);
    ASSERT_TRUE(EnvFireworksIsRunning(env));
    Fireworks* show = env->fireworks;
    EnvFireworksStart(env, textures, L"Night.dds", nullptr, false);
    EXPECT_EQ(env->fireworks, show) << "the first show stays";
    EXPECT_TRUE((env->set.global.data.fogColor == EnvColor3{0, 0, 0}));
    EXPECT_FALSE(env->set.global.data.skyTexture[1]);
    EXPECT_EQ(env->sky.key.count, ENV_KEY_RESET);

    RandomSeed(1, 2);
    srand(1);
    std::vector<HGrModel> models;
    for (int i = 0; i < 30; ++i)
        models = Frame(6000, 6000);
    EXPECT_EQ(models.back(), show->model) << "the show's model is drawn last";
    // Every group's set is bounded around its own particles.
    for (uint32_t g = 0; g < FIREWORKS_GROUPS; ++g) {
        const CIGrDynGeometry* set = IGrDynasetFromHandle(show->vertexSets[g]);
        const GrBound& b = set->m_bound;
        for (const FireworksParticle& p : show->groups[g])
            for (int k = 0; k < 3; ++k) {
                const float centre = (&b.centre.x)[k], extent = (&b.m_boxExtent.x)[k];
                EXPECT_LE(fabsf(p.position[k] - centre), extent * 1.001f + 1.0f) << g;
            }
    }

    EnvFireworksStop(env);
    EXPECT_FALSE(EnvFireworksIsRunning(env));
    EXPECT_EQ(memcmp(&env->set.global.data, &before, sizeof(before)), 0) << "the saved settings are back";
    EnvFireworksStop(env);  // without a show: only the key
    EXPECT_EQ(env->sky.key.count, ENV_KEY_RESET);
}

}  // namespace env_draw_test
