// The terrain drawn through the graphics core and the Direct3D 9 back end
// under Wine: a small demo landscape of hills with three tile textures
// (sand low, grass between, rock high), near chunks textured on the device
// from the tile atlas and far chunks from colour textures blended on the
// processor, each lit by its light map.  Seen from a fixed camera at
// 1024 x 768 and held against tests/golden/terrain_demo.bmp.
#include "dx9golden.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtrans.h"
#include "engine/map/terrain/terrainint.h"

#include <math.h>

#include <string>
#include <vector>

namespace dx9terrain_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t GRID = 4;  // chunks a side

class DxTerrain : public TestContextClock {};

float Height(uint32_t x, uint32_t y) {
    return -(sinf((float)x * 0.07f) * 900.0f + cosf((float)y * 0.05f) * 700.0f + sinf((float)(x + y) * 0.21f) * 120.0f);
}

// A tile of its own colour with a pattern of blotches; the alpha of each
// quadrant falls off from its middle, so blended layers fade into the base.
std::wstring WriteTile(const wchar_t* name, uint32_t base, uint32_t blotch, uint32_t seed) {
    uint8_t** argb = GrImageAlloc(GR_FORMAT_ARGB8888, {256, 256}, 1, nullptr);
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            const float n = sinf((float)(x * (3 + seed)) * 0.05f) * cosf((float)(y * (2 + seed)) * 0.07f);
            const uint32_t c = n > 0.3f ? blotch : base;
            const float dx = (float)(x % 128) - 64.0f, dy = (float)(y % 128) - 64.0f;
            const float d = sqrtf(dx * dx + dy * dy) / 64.0f;
            const uint32_t a = d >= 1.0f ? 0 : (uint32_t)(255.0f * (1.0f - d * d));
            ((uint32_t*)argb[0])[y * 256 + x] = (c & 0xFFFFFF) | a << 24;
        }
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT3, {256, 256}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB8888, {256, 256}, 1, 0);
    const std::wstring path = TestDataDir() + L"\\" + name;
    EXPECT_TRUE(GrImageSaveFile(path.c_str(), dxt, nullptr, GR_FORMAT_DXT3, {256, 256}, 1));
    GrImageFree(argb);
    GrImageFree(dxt);
    return path;
}

Terrain* DemoTerrain() {
    Terrain* t = TerrainCreate({0.0f, 0.0f, GRID * 3072.0f, GRID * 3072.0f}, 0);
    const uint8_t types[3] = {0, 1, 2};
    const uint32_t flags[3] = {};
    TerrainMapSetTileTypes(&t->mapMgr, 3, types);
    TerrainMapSetTileFlags(&t->mapMgr, 3, flags);
    for (uint32_t y = 0; y <= GRID * 32; ++y)
        for (uint32_t x = 0; x <= GRID * 32; ++x) {
            const float h = Height(x, y);
            TiledGridAt4(&t->mapMgr.heights, x, y) = h;
            TiledGridAt1(&t->mapMgr.tiles, x, y) = h > 500.0f ? 0 : h > -700.0f ? 1 : 2;
        }
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, GRID, GRID);
    TerrainUpdateIntensityRect(t, 0, 0, GRID * 32 + 1, GRID * 32 + 1);
    const std::wstring names[3] = {WriteTile(L"sand.dds", 0xD8C090, 0xB8A070, 1),
                                   WriteTile(L"grass.dds", 0x4C8A34, 0x2E6A22, 2),
                                   WriteTile(L"rock.dds", 0x8A8680, 0x5A5650, 3)};
    const wchar_t* list[3] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    TerrainSetTileTextures(t, 3, list);
    return t;
}

TEST_F(DxTerrain, GoldenDemoTerrain) {
    HGrDevice device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    GrDeviceSetCurrent(device);

    Terrain* t = DemoTerrain();
    TerrainTexSetQuality(t, 2);
    TerrainSetLightConstants(0xFFFFF0E0, 0.7f, 0xFF9098B0, 0.55f, t->tex.sunDir);

    // From above the south-west corner, looking north-east down the hills.
    const Vec3 eye = {1500.0f, 1500.0f, -3500.0f}, target = {7000.0f, 7500.0f, 0.0f};
    TerrainSetCamera(t, eye, target, 1);
    for (uint32_t guard = 0; t->tasks.taskCount && guard < 100; ++guard)
        TerrainUpdateRun(t, 5000000);
    EXPECT_EQ(0u, t->tasks.taskCount);
    // The device took the terrain's programs.
    EXPECT_EQ(2u, t->tex.state.variants[0]);
    EXPECT_EQ(2u, t->tex.state.variants[2]);

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 40000.0f, (float)SCREEN_W / SCREEN_H,
                              GR_PERSPECTIVE_VERTICAL);
    GrTransformLookAt(GR_TRANSFORM_VIEW, {eye.x, eye.y, eye.z}, {target.x, target.y, target.z}, {0, 0, -1});
    TArray<HGrModel> models;
    TerrainGetModels(t, nullptr, &models);
    EXPECT_EQ(GRID * GRID, models.Count());
    GrModelCaptureTransforms(models.Count(), models.Ptr());

    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    static const uint32_t s_sky = 0xFF6E8CB4;
    for (int frame = 0; frame < 2; ++frame) {
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &s_sky);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        if (frame == 1) {
            ASSERT_TRUE(GrDeviceReadPixels(device, 0, SCREEN_W, SCREEN_H, pixels.data()));
        }
        GrDeviceEndFrame(device);
    }
    // Ground covers the lower half of the screen: nothing there is the sky.
    uint32_t sky = 0;
    for (uint32_t y = SCREEN_H / 2; y < SCREEN_H; ++y)
        for (uint32_t x = 0; x < SCREEN_W; ++x)
            sky += (pixels[y * SCREEN_W + x] & 0xFFFFFF) == (s_sky & 0xFFFFFF);
    EXPECT_EQ(0u, sky);
    EXPECT_TRUE(DxGoldenMatchSized("terrain_demo", pixels.data(), SCREEN_W, SCREEN_H));
    TerrainDestroy(t);
    HandleClose(device);
}

}  // namespace dx9terrain_test
