// A small map drawn by its own frame under Wine: hills of three tile
// textures running down into water and a line of surf along the water's
// edge, through MapUpdateView, the reflection pass and MapDraw on the
// Direct3D 9 back end.  The device must take the technique the water asks
// for (the fresnel of the default settings: the built-in shader material,
// which Wine validates), the hills must cover the lower half of the screen
// and the surf must show over the water; the frame is compared with its
// golden image.
#include "vxtest.h"
#include "dx9golden.h"

#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "engine/gr/dx9/dx9ddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envint.h"
#include "engine/map/mapint.h"
#include "engine/map/mapview.h"
#include "engine/map/mapwaterint.h"
#include "engine/map/shore/shoreint.h"
#include "engine/map/terrain/terrainint.h"
#include "../map/mapwriter.h"

#include <math.h>

#include <string>
#include <vector>

namespace dx9map_test {

constexpr uint32_t MAP_W = 1024, MAP_H = 768;

class DxMap : public TestContextClock {};

// The name of a file of the data folder as the game names its textures:
// relative to the program's folder (the loader refuses a drive or a leading
// backslash).
std::wstring ProgramRelative(const std::wstring& path) {
    const size_t at = path.rfind(L"testdata\\");
    return at == std::wstring::npos ? path : path.substr(at);
}

// A square image file of one colour with alpha falling off from the middle
// row toward both edges (the surf's crest).
std::wstring WriteImage(const wchar_t* name, uint32_t size, uint32_t argb, bool band) {
    uint8_t** bits = GrImageAlloc(GR_FORMAT_ARGB8888, {size, size}, 1, nullptr);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            uint32_t a = argb >> 24;
            if (band) {
                const float d = fabsf((float)y / (float)(size - 1) - 0.5f) * 2.0f;
                a = (uint32_t)(255.0f * (1.0f - d) * (0.75f + 0.25f * sinf((float)x * 0.3f)));
            }
            // A little texture so the surfaces read as surfaces.
            const uint32_t shade = (x / 8 + y / 8) % 2 ? 0x000000 : 0x101010;
            ((uint32_t*)bits[0])[y * size + x] = ((argb & 0xFFFFFF) - (band ? 0 : shade)) | a << 24;
        }
    uint8_t** dxt = GrImageAlloc(GR_FORMAT_DXT3, {size, size}, 1, nullptr);
    GrImageBlt(dxt, nullptr, GR_FORMAT_DXT3, nullptr, bits, nullptr, GR_FORMAT_ARGB8888, {size, size}, 1, 0);
    const std::wstring path = TestDataDir() + L"\\" + name;
    EXPECT_TRUE(GrImageSaveFile(path.c_str(), dxt, nullptr, GR_FORMAT_DXT3, {size, size}, 1));
    GrImageFree(bits);
    GrImageFree(dxt);
    return path;
}

// Valleys below z 0 fill with water; the hills rise to about 900 units.
float Height(uint32_t x, uint32_t y) {
    return -(sinf((float)x * 0.09f) * 500.0f + cosf((float)y * 0.07f) * 450.0f + 150.0f);
}

TEST_F(DxMap, GoldenDemoMap) {
    DxInstall();
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_D3D9, 0, nullptr);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, MAP_W);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, MAP_H);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    ASSERT_TRUE(GrDeviceValidate(device));
    GrDeviceSetCurrent(device);

    // The default map (6144 units square about the origin), its terrain
    // made into hills and textured.
    ASSERT_EQ(1, MapLoad(L"(null)", 0, nullptr, nullptr));
    MapObject* map = (MapObject*)PropContextGetSlot(PROP_SLOT_MAP);
    ASSERT_TRUE(map && map->terrain && map->water && map->shore);
    Terrain* t = map->terrain;
    const uint8_t types[3] = {0, 1, 2};
    const uint32_t flags[3] = {};
    TerrainMapSetTileTypes(&t->mapMgr, 3, types);
    TerrainMapSetTileFlags(&t->mapMgr, 3, flags);
    for (uint32_t y = 0; y <= t->dims.y; ++y)
        for (uint32_t x = 0; x <= t->dims.x; ++x) {
            const float h = Height(x, y);
            TiledGridAt4(&t->mapMgr.heights, x, y) = h;
            TiledGridAt1(&t->mapMgr.tiles, x, y) = h > 100.0f ? 0 : h > -500.0f ? 1 : 2;
        }
    TerrainMapUpdateRanges(&t->mapMgr, 0, 0, t->m_gridDims.x, t->m_gridDims.y);
    TerrainUpdateIntensityRect(t, 0, 0, t->dims.x + 1, t->dims.y + 1);
    const std::wstring tiles[3] = {WriteImage(L"map_sand.dds", 256, 0xFFD8C090, false),
                                   WriteImage(L"map_grass.dds", 256, 0xFF4C8A34, false),
                                   WriteImage(L"map_rock.dds", 256, 0xFF8A8680, false)};
    const wchar_t* list[3] = {tiles[0].c_str(), tiles[1].c_str(), tiles[2].c_str()};
    TerrainSetTileTextures(t, 3, list);
    TerrainTexSetQuality(t, 2);

    // Surf along a line across the near valley, at the water line.
    const std::wstring surf = ProgramRelative(WriteImage(L"map_surf.dds", 64, 0xFFFFFFFF, true));
    std::u16string surfName(surf.begin(), surf.end());
    std::vector<mapw::Point> points;
    for (int i = 0; i <= 24; ++i)
        points.push_back({-2400.0f + i * 200.0f, -600.0f + 150.0f * sinf(i * 0.5f), 0});
    const mapw::Bytes chunk = mapw::Shore({{0, 0, 1.0f, 0.25f, points, 0}});
    std::vector<wchar_t> names(surfName.begin(), surfName.end());
    names.push_back(0);
    names.push_back(0);
    Shore* shore = ShoreImport(map->params.rect, (uint32_t)chunk.b.size(), chunk.b.data(), names.data());
    ASSERT_TRUE(shore);
    ShoreDestroy(map->shore);
    map->shore = shore;

    // A hazy blue sky to clear with; the water takes its tint from it.
    map->environment->set.global.data.fogColor = {0xB4, 0x8C, 0x6E};
    map->environment->set.global.data.fogNear = 6000;
    map->environment->set.global.data.fogFar = 30000;
    EnvData& light = map->environment->set.global.data;
    light.ambientColor = {0xB0, 0x98, 0x90};
    light.ambientIntensity = 0.55f;
    light.diffuseColor = {0xE0, 0xF0, 0xFF};
    light.diffuseIntensity = 0.7f;
    light.lightAngle = 0.9f;
    // Every source is reflected; the water's pattern a green-blue ripple,
    // strong enough to read over the sand below.
    MapPrefSet(MAP_PREF_REFLECTIONS, 3);
    light.waterColor[1] = {0xFF, 0xFF, 0xFF, 0xA0};
    const std::wstring pattern = ProgramRelative(WriteImage(L"map_pattern.dds", 64, 0xC0306A78, false));
    MapWaterSetPatternFile(map->water, pattern.c_str());

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 1.0f, 40000.0f, (float)MAP_W / MAP_H, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {-2500.0f, -2800.0f, -1400.0f}, target[3] = {600.0f, 900.0f, 0.0f}, up[3] = {0, 0, -1};
    std::vector<uint32_t> pixels(MAP_W * MAP_H);
    // Texture files load a few frames after they are named, as the reads
    // complete: the surf's and the pattern's are loaded here first, so the
    // map's frames find them whole.
    HGrTexture loaded[2] = {GrTextureCreateFromFile(surf.c_str(), 0), GrTextureCreateFromFile(pattern.c_str(), 0)};
    for (HGrTexture texture : loaded) {
        ASSERT_TRUE(texture);
        GrTextureSampleAlpha(texture, {0.5f, 0.5f}, 0);   // completes the load
    }
    EXPECT_EQ(0u, IGrTextureGetPendingFiles());
    for (int frame = 0; frame < 3; ++frame) {
        const bool kept = frame == 2;
        float direction[3];
        MapUpdateView(0.25f, eye, target, up, direction);
        for (uint32_t guard = 0; t->tasks.taskCount && guard < 100; ++guard)
            TerrainUpdateRun(t, 5000000);
        // The grid decides what is seen; the water always is here.
        map->drawFlags |= 2;
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {eye[0], eye[1], eye[2]}, {target[0], target[1], target[2]},
                          {up[0], up[1], up[2]});
        MapDrawReflection(0.25f, 0, nullptr);
        TArray<HGrModel> models;
        uint32_t clear = 0, colour = 0xFF000000;
        EXPECT_TRUE(MapDraw(0.25f, &models, nullptr, &clear, &colour));
        EXPECT_EQ(clear, 1u);
        GrDeviceClear(device, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &colour);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        if (kept) {
            ASSERT_TRUE(GrDeviceReadPixels(device, 0, MAP_W, MAP_H, pixels.data()));
        }
        GrDeviceEndFrame(device);
    }
    EXPECT_EQ(0u, IGrTextureGetPendingFiles());
    // Which technique the device took tells whether the water's shaders run.
    RecordProperty("water_technique", (int)map->water->technique);
    EXPECT_EQ(map->water->technique, 3u) << "Wine's device renders into textures and takes the shader material";
    EXPECT_EQ(map->water->reflectWidth, 512u);
    uint32_t clearColour = 0;
    for (uint32_t y = MAP_H / 2; y < MAP_H; ++y)
        for (uint32_t x = 0; x < MAP_W; ++x)
            clearColour += (pixels[y * MAP_W + x] & 0xFFFFFF) == 0x6E8CB4;
    EXPECT_EQ(clearColour, 0u) << "the ground covers the lower half";
    // The surf is drawn over the water, white where its crest runs.
    uint32_t surfPixels = 0;
    for (uint32_t y = MAP_H / 2; y < MAP_H; ++y)
        for (uint32_t x = MAP_W / 2; x < MAP_W; ++x) {
            const uint32_t p = pixels[y * MAP_W + x];
            surfPixels += (p >> 16 & 0xFF) > 230 && (p >> 8 & 0xFF) > 230 && (p & 0xFF) > 230;
        }
    EXPECT_GT(surfPixels, 1000u) << "the surf shows over the water";
    EXPECT_TRUE(DxGoldenMatchSized("map_demo", pixels.data(), MAP_W, MAP_H));
    MapDestroy();
    for (HGrTexture texture : loaded)
        HandleClose(texture);
    MapPrefSet(MAP_PREF_REFLECTIONS, 0);
    HandleClose(device);
}

}  // namespace dx9map_test
