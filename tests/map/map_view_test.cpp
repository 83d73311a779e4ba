// The map's frame on the default map with the recording back end: the
// listener's place, the order in which the components' models reach the
// render list, the clear colour only while water is in view, the
// reflection levels, and the off-screen render putting the camera back.
#include "../grcore/grfixture.h"

#include "engine/gr/grtrans.h"
#include "engine/map/environment/envint.h"
#include "engine/map/mapint.h"
#include "engine/map/mapview.h"
#include "engine/map/mapwaterint.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/model/mdlanim.h"

#include <math.h>

namespace map_view_test {

TEST(MapListener, StandsBeforeTheTargetOrAtTheEye) {
    const float eye[3] = {0, 0, -1000}, target[3] = {0, 1000, -1000}, d[3] = {0, 1, 0};
    float out[3];
    MapListenerPoint(eye, target, d, 0, out);
    EXPECT_FLOAT_EQ(out[1], 640) << "360 units before the target";
    MapListenerPoint(eye, target, d, 1, out);
    EXPECT_FLOAT_EQ(out[1], 0) << "a cinematic listens at the eye";
    const float near[3] = {0, 900, -1000};
    MapListenerPoint(near, target, d, 0, out);
    EXPECT_FLOAT_EQ(out[1], 900) << "within 360 units: at the eye";
}

class MapViewTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        recorder->script.caps = 0x8010 | 0x80000;
        device = Create();
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, recorder->script.caps);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, 1024);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, 768);
        ASSERT_EQ(1, MapLoad(L"(null)", 0, nullptr, nullptr));
        map = (MapObject*)PropContextGetSlot(PROP_SLOT_MAP);
        ASSERT_TRUE(map && map->water && map->shore && map->environment && map->terrain);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 40000.0f, 4.0f / 3, GR_PERSPECTIVE_VERTICAL);
    }
    void TearDown() override {
        MapDestroy();
        MapPrefSet(MAP_PREF_REFLECTIONS, 0);
        GrTest::TearDown();
    }
    void Update(float z = -1500) {
        const float eye[3] = {0, -2000, z}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
        float d[3];
        MapUpdateView(0.05f, eye, target, up, d);
        EXPECT_NEAR(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1, 1e-5);
        TerrainUpdateFlush(map->terrain);
    }
    HGrDevice  device = nullptr;
    MapObject* map = nullptr;
};

TEST_F(MapViewTest, ModelsComeInTheFixedOrder) {
    Update();
    // The default map's water lies at height 0, on the flat ground: the
    // grid may or may not see it; the draw follows the flag either way.
    for (uint32_t water : {0u, 1u}) {
        map->drawFlags = water ? map->drawFlags | 2 : map->drawFlags & ~2u;
        TArray<HGrModel> models;
        uint32_t clear = 7, colour = 0;
        const bool visible = MapDraw(0.05f, &models, nullptr, &clear, &colour);
        EXPECT_EQ(visible, water != 0);
        EXPECT_EQ(clear, water) << "a clear colour only with water in view";
        if (water) {
            const EnvColor3 fog = EnvGetFogColor(map->environment);
            EXPECT_EQ(colour, 0xFF000000u | fog.r << 16 | fog.g << 8 | fog.b);
        }
        // Terrain chunks first (no props or zones here), then the sky, then
        // the water last.
        TArray<HGrModel> terrain;
        TerrainGetModels(map->terrain, nullptr, &terrain);
        ASSERT_GT(terrain.Count(), 0u);
        ASSERT_GE(models.Count(), terrain.Count() + 1);
        for (uint32_t i = 0; i < terrain.Count(); ++i)
            EXPECT_EQ(models[i], terrain[i]) << i;
        EXPECT_EQ(models[terrain.Count()], map->environment->sky.dome1);
        if (water)
            EXPECT_EQ(models.Last(), map->water->model);
        else
            EXPECT_NE(models.Last(), map->water->model);
    }
}

TEST_F(MapViewTest, ReflectionLevelsAndTheOffScreenRender) {
    Update();
    map->drawFlags |= 2;
    TArray<HGrModel> models;
    MapDraw(0.05f, &models, nullptr, nullptr, nullptr);
    ASSERT_GE(map->water->technique, 1u) << "render targets: a reflection technique";
    ASSERT_EQ(EnvGetWaterResult(map->environment), 1);
    // Level 0 reflects nothing but the sky; level 3 every source whatever
    // the water's flags say.
    map->environment->current.waterFlags = 0;
    const size_t before = recorder->Dump().size();
    MapPrefSet(MAP_PREF_REFLECTIONS, 0);
    MapDrawReflection(0.05f, 0, nullptr);
    EXPECT_EQ(map->renderModels.Count(), 0u) << "the scratch list is emptied";
    MapPrefSet(MAP_PREF_REFLECTIONS, 3);
    HGrModel own = models[0];
    MapDrawReflection(0.05f, 1, &own);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    EXPECT_GT(recorder->Dump().size(), before);

    // The off-screen render leaves the view as it found it.
    const float eye[3] = {500, 500, -800}, target[3] = {0, 0, 0}, up[3] = {0, 0, -1};
    float saved[3];
    memcpy(saved, map->viewEye, sizeof(saved));
    HGrTexture rt = TestTextureCreate();
    MapRenderToTarget(eye, target, up, rt);
    EXPECT_EQ(memcmp(saved, map->viewEye, sizeof(saved)), 0);
    EXPECT_EQ(map->renderModels.Count(), 0u);
    HandleClose(rt);
}

// The load's view: placed without an update, the terrain around the eye
// built at once, and the next update counting everything as visible.
TEST_F(MapViewTest, PreparedViewIsWholeBeforeTheFirstUpdate) {
    const float eye[3] = {1000, -2000, -1500}, direction[3] = {0, 3, 4};
    MapPrepareView(5000, eye, direction);
    const float target[3] = {1000, 1000, 2500}, up[3] = {0, 0, -1};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(map->viewEye[i], eye[i]);
        EXPECT_NEAR(map->viewTarget[i], target[i], 1e-3);
        EXPECT_EQ(map->viewUp[i], up[i]);
    }
    EXPECT_EQ(map->viewFlags & 1, 0u) << "the next update is a fresh view";
    EXPECT_EQ(map->terrain->tasks.taskCount, 0u) << "nothing left to build";
    TArray<HGrModel> prepared;
    TerrainGetModels(map->terrain, nullptr, &prepared);
    EXPECT_GT(prepared.Count(), 0u);

    // The update that follows at the load finds the terrain built.
    float d[3];
    MapUpdateView(0, eye, map->viewTarget, up, d);
    EXPECT_NEAR(d[1], 0.6f, 1e-6);
    TArray<HGrModel> models;
    MapDraw(0, &models, nullptr, nullptr, nullptr);
    EXPECT_GE(models.Count(), prepared.Count() + 1) << "the terrain and the sky";

    // A target closer than a unit is taken a unit ahead.
    MapPrepareView(0, eye, direction);
    EXPECT_NEAR(map->viewTarget[1], -1999.4f, 1e-3);
    EXPECT_NEAR(map->viewTarget[2], -1499.2f, 1e-3);
}

TEST(MapPrefs, DetailSwitchActsOnChangeOnly) {
    MapPrefSet(MAP_PREF_REFLECTIONS, 2);
    EXPECT_EQ(MapPrefGet(MAP_PREF_REFLECTIONS), 2u);
    EXPECT_EQ(TerrainPrefGet(TERRAIN_PREF_REFLECTIONS), 2u);
    MapPrefSet(MAP_PREF_TEX_QUALITY, 3);
    EXPECT_EQ(MapPrefGet(MAP_PREF_TEX_QUALITY), 3u);
    ASSERT_FALSE(IMdlAnimForcedAll());
    MapPrefSet(MAP_PREF_DETAIL, 1);
    MapPrefSet(MAP_PREF_DETAIL, 1);
    EXPECT_TRUE(IMdlAnimForcedAll());
    MapPrefSet(MAP_PREF_DETAIL, 0);
    EXPECT_FALSE(IMdlAnimForcedAll()) << "the second switch on changed nothing";
    MapPrefSet(MAP_PREF_REFLECTIONS, 0);
}

}  // namespace map_view_test
