// The water and the shore: their chunks as the tests' writer lays them out
// (hostile ones refused), the water's choice of technique on the recording
// back end, its reflection target and disc, and the shore's bands, waves
// and camera window.
#include "../grcore/grfixture.h"

#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grshader.h"
#include "engine/map/mapwaterint.h"
#include "engine/map/shore/shoreint.h"
#include "mapwriter.h"

#include <math.h>

#include <vector>

namespace water_shore_test {

std::vector<wchar_t> NameList(const std::vector<std::u16string>& names) {
    std::vector<wchar_t> out;
    for (const std::u16string& n : names) {
        out.insert(out.end(), n.begin(), n.end());
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

MapWaterParams Params(float bump, float fresnel, float specular) {
    MapWaterParams p = {100, 33941, 1, 1, bump, 1, 1, 1, fresnel, specular, 0.5f, 1, 0, 0xC0FFFFFF, 0x60808080};
    return p;
}

// ---- Water ----

TEST(MapWaterChunk, QualityAndNoiseNames) {
    const std::vector<wchar_t> names = NameList(mapw::WaterNoiseNames());
    struct Case {
        const char*          what;
        std::vector<uint8_t> payload;
        uint32_t             quality;
    } cases[] = {
        {"no payload", {}, 1},
        {"high", mapw::Water(1).b, 1},
        {"low", mapw::Water(0).b, 0},
        {"another version", mapw::Water(1, 2).b, 0},
        {"cut short", {1, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        MapWater* w = MapWaterImport((uint32_t)c.payload.size(), c.payload.empty() ? nullptr : c.payload.data(),
                                     names.data());
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->reflectQuality, c.quality) << c.what;
        EXPECT_EQ(w->technique, MAP_WATER_TECHNIQUE_NONE) << c.what;
        // The 32 names, in order, and nothing past them.
        uint32_t count = 0;
        for (const wchar_t* n = w->noiseNames.Ptr(); n < w->noiseNames.Ptr() + w->noiseNames.Count(); n += wcslen(n) + 1)
            ++count;
        EXPECT_EQ(count, 32u) << c.what;
        EXPECT_EQ(std::wstring(w->noiseNames.Ptr() + 18), L"Water\\noise01.dds") << "second name";
        MapWaterDestroy(w);
    }
    // Without a list the noise is built in; a short list is refused and
    // never read past its end.
    MapWater* none = MapWaterImport(0, nullptr, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->noiseNames.IsEmpty());
    MapWaterDestroy(none);
    const std::vector<wchar_t> few = NameList(mapw::WaterNoiseNames(31));
    EXPECT_FALSE(MapWaterImport(0, nullptr, few.data()));
}

TEST(MapWaterSteps, TechniqueWavesTargetAndDisc) {
    EXPECT_EQ(MapWaterWantedTechnique(Params(0, 0, 0)), 1u);
    EXPECT_EQ(MapWaterWantedTechnique(Params(1, 0, 0)), 2u);
    EXPECT_EQ(MapWaterWantedTechnique(Params(0, 0.5f, 0)), 3u);
    EXPECT_EQ(MapWaterWantedTechnique(Params(0, 0.5f, 1)), 4u);

    // Waves: with no amplitude the surface is the negated height; the
    // phases wrap and keep running.
    MapWaterResetWaves();
    EXPECT_FLOAT_EQ(MapWaterWaveStep(0.1f, 0, 250), -250);
    MapWaterResetWaves();
    const float z = MapWaterWaveStep(1.0f, 10, 0);
    const float expect = 2 * 10 * (0.25f * sinf(2.327106f) + 0.5f * sinf(0.933609f) + 0.75f * sinf(0.286120f));
    EXPECT_NEAR(z, expect, 1e-4);
    for (int i = 0; i < 1000; ++i)
        MapWaterWaveStep(0.5f, 1, 0);
    for (float phase : g_mapWaterClock.wavePhase)
        EXPECT_TRUE(phase >= 0 && phase < 6.2832f);

    struct Size {
        uint32_t quality, w, h, expectW, expectH;
    } sizes[] = {
        {1, 1024, 768, 1024, 512}, {0, 1024, 768, 512, 256}, {1, 1920, 1080, 1024, 512}, {1, 640, 480, 512, 256},
        {1, 300, 2000, 256, 256},  {1, 4096, 64, 512, 64},   {0, 1, 480, 0, 0},          {1, 2, 2, 2, 2},
    };
    for (const Size& s : sizes) {
        uint32_t w, h;
        MapWaterReflectSize(s.quality, s.w, s.h, &w, &h);
        EXPECT_EQ(w, s.expectW) << s.w << "x" << s.h;
        EXPECT_EQ(h, s.expectH) << s.w << "x" << s.h;
    }

    float v[MAP_WATER_DISC_VERTICES][6];
    uint16_t idx[MAP_WATER_DISC_INDICES];
    MapWaterBuildDisc(1000, v, idx);
    EXPECT_FLOAT_EQ(v[384][0], 1000 * cosf(6.28318530718f * 23 / 23));
    EXPECT_NEAR(hypotf(v[1 + 15 * 24 + 5][0], v[1 + 15 * 24 + 5][1]), 1000, 1e-2);
    // Every triangle lies in the plane and none faces the other way.
    uint32_t up = 0, down = 0;
    for (uint32_t i = 0; i < MAP_WATER_DISC_INDICES; i += 3) {
        ASSERT_LT(idx[i], MAP_WATER_DISC_VERTICES);
        ASSERT_LT(idx[i + 1], MAP_WATER_DISC_VERTICES);
        ASSERT_LT(idx[i + 2], MAP_WATER_DISC_VERTICES);
        const float* a = v[idx[i]];
        const float* b = v[idx[i + 1]];
        const float* c = v[idx[i + 2]];
        const float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        up += cross > 1e-3f;
        down += cross < -1e-3f;
    }
    EXPECT_TRUE(!up || !down) << up << " " << down;
    EXPECT_GT(up + down, 600u);

    // Generated textures: fresnel 255 / (1 + j / w)^8 per level, the
    // highlight bright in the middle and dark at the corners.
    uint8_t** fresnel = MapWaterBuildFresnel();
    EXPECT_EQ(fresnel[0][0], 255);
    EXPECT_EQ(fresnel[0][128], 9);      // 255 / 1.5^8 = 9.95
    EXPECT_EQ(fresnel[1][64], 9);       // the same ratio a level down
    EXPECT_EQ(fresnel[0][3 * 256 + 255], 1);
    GrImageFree(fresnel);
    uint8_t** specular = MapWaterBuildSpecular();
    EXPECT_EQ(specular[0][128 * 256 + 128], 255);
    EXPECT_EQ(specular[0][0], 0);
    GrImageFree(specular);
    uint8_t** bump = MapWaterBuildPerturbation();
    EXPECT_LE(abs((int8_t)bump[0][0]), 112);
    GrImageFree(bump);
}

class MapWaterDraw : public GrTest {
protected:
    void Start(uint32_t caps) {
        recorder->script.caps = caps;
        device = Create();
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, 1024);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, 768);
        water = MapWaterCreate();
    }
    void TearDown() override {
        MapWaterDestroy(water);
        GrTest::TearDown();
    }
    int32_t Update(const MapWaterParams& p) {
        const float target[3] = {0, 0, 0}, sun[3] = {0, 0.6f, 0.8f};
        int32_t need = -1;
        MapWaterUpdate(water, 0.05f, target, sun, 0xFFFFFFFF, p, &need);
        return need;
    }
    HGrDevice device = nullptr;
    MapWater* water = nullptr;
};

TEST_F(MapWaterDraw, TheDeviceDecidesTheTechnique) {
    // Without render-target textures only the pattern stands.
    Start(0x8010);
    EXPECT_EQ(Update(Params(1, 0.5f, 1)), 0);
    EXPECT_EQ(water->technique, 0u);
    EXPECT_FALSE(water->textureReflect);
    TArray<HGrModel> list;
    MapWaterAddModel(water, &list);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], water->model);
}

TEST_F(MapWaterDraw, ReflectionTechniquesVisibilityAndTarget) {
    Start(0x8010 | 0x80000 | 0x800000);
    // No bump, no fresnel: the noise layers over the reflection.
    EXPECT_EQ(Update(Params(0, 0, 0)), 1);
    EXPECT_EQ(water->technique, 1u);
    EXPECT_EQ(water->reflectWidth, 512u) << "low quality on 1024 x 768";
    EXPECT_EQ(water->reflectHeight, 256u);
    for (HGrMaterial m : water->material)
        EXPECT_TRUE(m);
    for (HGrTexture t : water->textureNoise)
        EXPECT_TRUE(t) << "the built-in noise";
    // The bump look-up.
    EXPECT_EQ(Update(Params(1, 0, 0)), 1);
    EXPECT_EQ(water->technique, 2u);
    EXPECT_FALSE(water->textureNoise[0]) << "technique 2 keeps no noise";
    EXPECT_TRUE(water->texturePerturbation);

    // A pattern alpha of 255 hides the reflection; both alphas 0 hide the
    // water.
    MapWaterParams opaque = Params(1, 0, 0);
    opaque.patternColor = 0xFF808080;
    EXPECT_EQ(Update(opaque), 0);
    MapWaterParams clear = Params(1, 0, 0);
    clear.absorptionColor = 0x00FFFFFF;
    clear.patternColor = 0x00808080;
    Update(clear);
    TArray<HGrModel> list;
    MapWaterAddModel(water, &list);
    EXPECT_EQ(list.Count(), 0u);

    // The same power-of-two class keeps the target; crossing one rebuilds it
    // and the materials.
    HGrTexture target = water->textureReflect;
    HGrMaterial material = water->material[0];
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, 1100);
    Update(Params(1, 0, 0));
    EXPECT_EQ(water->textureReflect, target);
    EXPECT_EQ(water->material[0], material);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CX, 2100);
    Update(Params(1, 0, 0));
    EXPECT_EQ(water->reflectWidth, 512u) << "the low quality's cap";
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CY, 400);
    Update(Params(1, 0, 0));
    EXPECT_EQ(water->reflectHeight, 128u);
    EXPECT_NE(water->material[0], material);

    // A new pattern name invalidates; the next update builds again.
    MapWaterSetPatternFile(water, L"Water\\pattern.dds");
    EXPECT_FALSE(water->model);
    EXPECT_EQ(water->technique, MAP_WATER_TECHNIQUE_NONE);
    EXPECT_TRUE(water->textureReflect) << "the target stays";
    Update(Params(1, 0, 0));
    EXPECT_TRUE(water->model);
}

float Constant(HGrDevice device, const char* name, uint32_t component) {
    const TArray<float>& c = IGrDeviceFromHandle(device)->m_constants;
    const uint32_t at = GrMatConstGetIndex(name) * 4 + component;
    return at < c.Count() ? c[at] : -1.0f;
}

// The recorder refuses the material-file shaders, as a device without the
// shader versions would.
void RefuseFileShaders(void* recorder, DdiId, const DdiCmd* cmd) {
    if (cmd->kind == DDI_CMD_VALIDATE_MATERIAL)
        ((DdiRecorder*)recorder)->script.validateResult =
            DdiMaterialIsBinary(((const DdiCmdValidateMaterial*)cmd)->shader) ? DDI_ERR_FAILED : DDI_OK;
}

TEST_F(MapWaterDraw, ShaderTechniquesTheirTexturesAndConstants) {
    Start(0x8010 | 0x80000 | 0x800000);
    // Fresnel without specular: technique 3, its four textures, one pass.
    EXPECT_EQ(Update(Params(1, 0.5f, 0)), 1);
    ASSERT_EQ(water->technique, 3u);
    EXPECT_TRUE(water->texturePerturbation && water->textureReflect && water->textureFresnel &&
                water->texturePattern);
    EXPECT_FALSE(water->textureColor) << "only 1 and 2 keep the colour";
    EXPECT_FALSE(water->textureSpecular);
    GrMaterialRenderInfo info;
    IGrMaterialGetRenderInfo(IGrMaterialFromHandle(water->material[0]), &info);
    EXPECT_TRUE(DdiMaterialIsBinary(info.shader)) << "the built-in shader material";
    // Colours B, G, R, A as fractions (R, G, B, A); fresnel everywhere.
    EXPECT_FLOAT_EQ(Constant(device, "waterAbsorption", 0), 1.0f);
    EXPECT_FLOAT_EQ(Constant(device, "waterAbsorption", 3), 192.0f / 255);
    EXPECT_FLOAT_EQ(Constant(device, "waterPattern", 0), 128.0f / 255);
    EXPECT_FLOAT_EQ(Constant(device, "waterPattern", 3), 96.0f / 255);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(Constant(device, "waterFresnel", i), 0.5f);
    EXPECT_FLOAT_EQ(Constant(device, "waterPerturbation", 0), 0.04f);

    // Specular asks for technique 4: the highlight's texture and colour, the
    // sun's colour times the specular.
    MapWaterParams shiny = Params(1, 0.25f, 2);
    shiny.absorptionColor = 0xFF204060;  // R 0x20, G 0x40, B 0x60; alpha 255 taken as 254
    EXPECT_EQ(Update(shiny), 1);
    ASSERT_EQ(water->technique, 4u);
    EXPECT_TRUE(water->textureSpecular && water->textureFresnel);
    EXPECT_FLOAT_EQ(Constant(device, "waterAbsorption", 0), 32.0f / 255);
    EXPECT_FLOAT_EQ(Constant(device, "waterAbsorption", 2), 96.0f / 255);
    EXPECT_FLOAT_EQ(Constant(device, "waterAbsorption", 3), 254.0f / 255);
    EXPECT_FLOAT_EQ(Constant(device, "waterFresnel", 3), 0.25f);
    EXPECT_FLOAT_EQ(Constant(device, "waterSpecularColor", 0), 2.0f);
    EXPECT_FLOAT_EQ(Constant(device, "waterSpecularColor", 3), 1.0f);
    TArray<HGrModel> list;
    MapWaterAddModel(water, &list);
    ASSERT_EQ(list.Count(), 1u);
}

TEST_F(MapWaterDraw, ARefusedShaderTechniqueStandsDownToTheBump) {
    Start(0x8010 | 0x80000 | 0x800000);
    recorder->SetHook(RefuseFileShaders, recorder);
    EXPECT_EQ(Update(Params(1, 0.5f, 1)), 1);
    EXPECT_EQ(water->technique, 2u);
    EXPECT_FALSE(water->allowed[4]);
    EXPECT_FALSE(water->allowed[3]) << "each refused technique is struck off";
    EXPECT_FALSE(water->textureFresnel);
    EXPECT_FALSE(water->textureSpecular);
    // Struck off for good: a new pattern rebuilds without asking again.
    MapWaterSetPatternFile(water, L"Water\\pattern.dds");
    Update(Params(1, 0.5f, 1));
    EXPECT_EQ(water->technique, 2u);
    recorder->SetHook(nullptr, nullptr);

    // Without pixel and vertex programs neither is tried.
    MapWaterDestroy(water);
    water = MapWaterCreate();
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, 0x8010 | 0x80000);
    Update(Params(1, 0.5f, 0));
    EXPECT_EQ(water->technique, 2u);
    EXPECT_FALSE(water->allowed[3]);
}

// ---- Shore ----

std::vector<wchar_t> ShoreNames() { return NameList({u"Water\\surf.dds", u"Water\\foam.dds"}); }

mapw::ShoreChainIn Chain(std::vector<mapw::Point> points, bool loop = false, float frequency = 0.5f) {
    return {loop ? 1u : 0u, 10, 0.8f, frequency, points, 1};
}

TEST(ShoreChunk, GoodChainsAndHostileChunks) {
    const std::vector<wchar_t> names = ShoreNames();
    const mapw::Bytes good = mapw::Shore({Chain({{0, 0, 0}, {100, 0, 0}, {200, 50, 0}}), Chain({{5, 5, 0}}, true)});
    TOwnedPtrArray<ShoreChain> chains;
    ASSERT_TRUE(ShoreParse((uint32_t)good.b.size(), good.b.data(), names.data(), &chains));
    ASSERT_EQ(chains.Count(), 2u);
    EXPECT_EQ(chains[0]->points.Count(), 3u);
    EXPECT_FLOAT_EQ(chains[0]->maxX, 200);
    EXPECT_FLOAT_EQ(chains[0]->maxY, 50);
    EXPECT_EQ(std::wstring(chains[0]->texture.Ptr()), L"Water\\foam.dds");
    EXPECT_TRUE(chains[1]->loop);

    auto bad = [](mapw::ShoreChainIn c) { return mapw::Shore({c}).b; };
    mapw::ShoreChainIn alpha = Chain({{0, 0, 0}, {1, 1, 0}}), nan = alpha, index = alpha, freq = alpha;
    alpha.alpha = 1.5f;
    nan.points[1].x = NAN;
    index.texture = 2;
    freq.frequency = INFINITY;
    std::vector<uint8_t> noEnd = good.b;
    noEnd.resize(noEnd.size() - 5);
    std::vector<uint8_t> bigCount = good.b;
    bigCount[8] = 0xFF;  // chain count
    std::vector<uint8_t> bigPoints = good.b;
    bigPoints[12 + 16] = 0xFF, bigPoints[12 + 19] = 0x7F;  // the first chain's point count
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"magic", mapw::Bytes().u32(0x524F4853).u32(3).u32(0).b},
        {"version", mapw::Shore({}, 2).b},
        {"alpha", bad(alpha)},
        {"point", bad(nan)},
        {"index", bad(index)},
        {"frequency", bad(freq)},
        {"no points", bad(Chain({}))},
        {"end tag", noEnd},
        {"chain count", bigCount},
        {"point count", bigPoints},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ShoreParse((uint32_t)c.second.size(), c.second.data(), names.data(), &chains)) << c.first;
        EXPECT_EQ(chains.Count(), 0u) << c.first;
    }
    // Every cut of a good chunk is refused, and so is one without names.
    for (size_t n = 0; n < good.b.size(); ++n)
        EXPECT_FALSE(ShoreParse((uint32_t)n, good.b.data(), names.data(), &chains)) << n;
    EXPECT_FALSE(ShoreParse((uint32_t)good.b.size(), good.b.data(), nullptr, &chains));
    EXPECT_FALSE(ShoreImport({0, 0, 3072, 3072}, 4, "SHOR", names.data()));
}

ShoreChain MakeChain(std::vector<ShorePoint> points, bool loop) {
    ShoreChain c;
    c.loop = loop;
    c.alpha = 0.8f;
    c.heightOffset = 10;
    for (const ShorePoint& p : points)
        c.points.Add(p);
    return c;
}

TEST(ShoreBands, QuadsNormalsAndChunkBorders) {
    // An open chain of two points: one quad, the inner edge clear at both ends.
    ShoreChain two = MakeChain({{100, 100}, {300, 100}}, false);
    TArray<ShoreVertex> v;
    TArray<uint16_t> idx;
    ShoreBuildStrip(two, {0, 0, 3072, 3072}, 128, 112, &v, &idx);
    ASSERT_EQ(v.Count(), 4u);
    ASSERT_EQ(idx.Count(), 6u);
    for (uint32_t i : {1u, 3u})
        EXPECT_EQ(v[i].color >> 24, 0u) << i;
    // The band reaches 96 units out on the left of the line (112 texels),
    // half way up; the inner edge lies at the height offset less 1.
    const ShoreVertex& outer = v[0].y > 150 ? v[0] : v[2];
    EXPECT_FLOAT_EQ(outer.y, 196);
    EXPECT_FLOAT_EQ(outer.z, 4.5f);
    EXPECT_FLOAT_EQ(v[1].z, 9);
    EXPECT_FLOAT_EQ(v[3].u, 200 * 112.0f / 96 / 128);

    // A loop of 5 points takes one segment each side for its normals, one of
    // 8 points two: point 1 lies on a straight run only for the first.
    ShoreChain five = MakeChain({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {150, -500}}, true);
    float n[2];
    ShoreChainNormal(five, 1, n);
    EXPECT_NEAR(n[0], 0, 1e-6);
    EXPECT_NEAR(n[1], 1, 1e-6);
    ShoreChain eight = MakeChain({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {300, -200}, {200, -500}, {100, -500},
                                  {-300, -300}},
                                 true);
    ShoreChainNormal(eight, 1, n);
    EXPECT_GT(fabsf(n[0]), 0.05f);

    // A chain across a chunk border: each chunk builds the segments that
    // start in it, and the two bands meet at the same pair.
    ShoreChain across = MakeChain({{2900, 10}, {3000, 10}, {3100, 10}, {3200, 10}}, false);
    TArray<ShoreVertex> a, b;
    TArray<uint16_t> ai, bi;
    ShoreBuildStrip(across, {0, 0, 3072, 3072}, 128, 128, &a, &ai);
    ShoreBuildStrip(across, {3072, 0, 6144, 3072}, 128, 128, &b, &bi);
    ASSERT_EQ(a.Count(), 6u);
    ASSERT_EQ(b.Count(), 4u);
    EXPECT_FLOAT_EQ(a[5].x, b[1].x);
    EXPECT_FLOAT_EQ(a[4].x, b[0].x);

    // Waves: half a period shows the crest.
    struct Wave {
        float c, alpha, offset;
    } waves[] = {{0, 0.5f, 0}, {0.25f, 0.5015625f, 0.70710678f}, {0.5f, 0.9f, 1}, {0.75f, 0.63639610f, 0.92387953f}};
    for (const Wave& w : waves) {
        float alpha, offset;
        ShoreWave(w.c, &alpha, &offset);
        EXPECT_NEAR(alpha, w.alpha, 1e-5) << w.c;
        EXPECT_NEAR(offset, w.offset, 1e-5) << w.c;
    }
    // Lighting: sun straight down (z up is negative) lights fully.
    const float down[3] = {0, 0, 1};
    const uint8_t diffuse[3] = {255, 128, 0}, ambient[3] = {0, 64, 255};
    uint8_t colour[3];
    ShoreLightColor(down, diffuse, 0.5f, ambient, 0.5f, colour);
    EXPECT_EQ(colour[0], 127);
    EXPECT_EQ(colour[1], 96);
    EXPECT_EQ(colour[2], 127);
    const float up[3] = {0, 0, -1};
    ShoreLightColor(up, diffuse, 1, ambient, 0, colour);
    EXPECT_EQ(colour[0], 0) << "a negative sum gives 0";
}

class ShoreWindowTest : public GrTest {};

TEST_F(ShoreWindowTest, TheWindowFollowsTheCamera) {
    ASSERT_TRUE(Create());
    // A 20 x 20 chunk map with a chain through every chunk of row 3.
    const MapRect rect = {0, 0, 20 * 3072.0f, 20 * 3072.0f};
    std::vector<mapw::Point> points;
    for (int i = 0; i < 40; ++i)
        points.push_back({i * 1536.0f + 10, 3 * 3072.0f + 100, 0});
    const mapw::Bytes chunk = mapw::Shore({{0, 10, 0.8f, 0, points, 0}});
    const std::vector<wchar_t> names = ShoreNames();
    Shore* s = ShoreImport(rect, (uint32_t)chunk.b.size(), chunk.b.data(), names.data());
    ASSERT_TRUE(s);
    auto cells = [&] {
        uint32_t n = 0;
        for (const ShoreCell& c : s->grid)
            n += c.model != nullptr;
        return n;
    };
    const float eye[3] = {5 * 3072.0f + 5, 5 * 3072.0f, -1000};
    ShoreUpdate(s, 0.1f, 50, eye);  // water below the ground: the band stays at 0
    EXPECT_EQ(s->active.x0, 0);
    EXPECT_EQ(s->active.x1, 10);
    EXPECT_EQ(cells(), 10u) << "row 3 of the window";
    const GrSubmodel& sub = IGrModelFromHandle(s->grid[3 * SHORE_GRID + 4].model)->m_submodel[0];
    EXPECT_EQ(sub.colour >> 24, 229u) << "a still band shows the crest (alpha 0.9)";
    // The surf writes no depth: its group comes after the water's (4), or
    // the water drawn after it would cover it.
    EXPECT_EQ(sub.sortOrder, 5u);
    CIGrModel* band = IGrModelFromHandle(s->grid[3 * SHORE_GRID + 4].model);
    EXPECT_FLOAT_EQ(IGrModelGetWorldTransform(band, 0)->m[2][3], 0) << "water below z 0 leaves the band at 0";
    // One chunk east: one column goes, one comes.
    const float east[3] = {6 * 3072.0f + 5, 5 * 3072.0f, -1000};
    HGrModel kept = s->grid[3 * SHORE_GRID + 5].model;
    ShoreUpdate(s, 0.1f, -20, east);
    EXPECT_EQ(s->active.x0, 1);
    EXPECT_EQ(s->active.x1, 11);
    EXPECT_EQ(cells(), 10u);
    EXPECT_EQ(s->grid[3 * SHORE_GRID + 5].model, kept) << "cells in both windows stay";
    EXPECT_FALSE(s->grid[3 * SHORE_GRID + 0].model) << "chunk 0 left";
    EXPECT_FLOAT_EQ(IGrModelGetWorldTransform(IGrModelFromHandle(kept), 0)->m[2][3], -20);
    // Far away: the whole window is rebuilt; off the rows, nothing.
    const float far[3] = {18 * 3072.0f, 18 * 3072.0f, -1000};
    ShoreUpdate(s, 0.1f, -20, far);
    EXPECT_EQ(cells(), 0u);
    ShoreDestroy(s);
}

}  // namespace water_shore_test
