// Map overlays on the recording back end with a stand-in geometry source:
// creation rules, which changes rebuild, hidden and transparent overlays,
// texture coordinates under facing, rotation and the scale pulse, the
// parameter rules, and an overlay that outlives its map.
#include "../grcore/grfixture.h"

#include "engine/gr/grgeoset.h"
#include "engine/map/environment/envint.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "engine/map/mapoverlay.h"

#include <math.h>
#include <string.h>

namespace mapoverlay_test {

// A ground patch per query: its checksum is the query's position, so a move
// changes it and a repeat does not.
struct Source {
    int      queries = 0;
    bool     empty = false;   // answer "no geometry here"
    float    lastRadius = 0;
    Vec2     lastCorners[4] = {};
    uint32_t Answer(float x, float y, HGrGeoset* geometry, uint32_t* checksum) {
        ++queries;
        uint32_t sum = 0;
        const float key[2] = {x, y};
        memcpy(&sum, &key[0], 4);
        uint32_t more;
        memcpy(&more, &key[1], 4);
        sum = sum * 31 + more + (empty ? 7 : 0);
        if (sum == *checksum && (*geometry || empty))
            return 0;
        *checksum = sum;
        if (*geometry)
            HandleClose(*geometry);
        *geometry = nullptr;
        if (!empty) {
            const float v[4][3] = {{x - 1, y - 1, 0}, {x + 1, y - 1, 0}, {x + 1, y + 1, 0}, {x - 1, y + 1, 0}};
            const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
            *geometry = GrGeosetCreate(4, 0x001, v, 6, idx, 0);
        }
        return 1;
    }
};

const MapOverlayGeometrySource kSource = {
    [](void* c, float x, float y, float r, HGrGeoset* g, uint32_t* sum) {
        auto* s = (Source*)c;
        s->lastRadius = r;
        return s->Answer(x, y, g, sum) != 0;
    },
    [](void* c, const Vec2 corners[4], HGrGeoset* g, uint32_t* sum) {
        auto* s = (Source*)c;
        memcpy(s->lastCorners, corners, sizeof(s->lastCorners));
        return s->Answer(corners[0].x, corners[0].y, g, sum) != 0;
    },
    nullptr,
};

class MapOverlayTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        device = Create();
        texture = GrTextureCreateFromFile(L"Ring.dds", 0);
        MapOverlaysSetSource(&set, &kSource, &source);
        Frame();  // the new source's rebuild of all
    }
    void TearDown() override {
        for (HMapOverlay o : overlays)
            HandleClose(o);
        MapOverlaysDestroy(&set);
        HandleClose(texture);
        GrTest::TearDown();
    }
    HMapOverlay Radius(float r, uint32_t layers = 1, const uint32_t* flags = nullptr) {
        HGrTexture textures[4] = {texture, texture, texture, texture};
        HMapOverlay o = MapOverlayCreateIn(&set, r, layers, textures, flags);
        overlays.push_back(o);
        return o;
    }
    HMapOverlay Rect(const MapRect& r) {
        HMapOverlay o = MapOverlayCreateRectIn(&set, r, 1, &texture, nullptr);
        overlays.push_back(o);
        return o;
    }
    std::vector<HGrModel> Frame(float dt = 0.1f) {
        TArray<HGrModel> models;
        MapOverlaysUpdate(&set, dt, &models);
        return std::vector<HGrModel>(models.begin(), models.end());
    }
    static void Place(HMapOverlay o, float x, float y, float fx = 0, float fy = 1,
                      const PathTrapezoid* hint = nullptr) {
        const float facing[2] = {fx, fy};
        MapOverlayUpdate(o, {x, y, 0, hint}, facing);
    }
    // Texture coordinates of world point (x, y) in layer `layer` at time t.
    static Vec2 Uv(HMapOverlay o, float x, float y, double t = 0, uint32_t layer = 0) {
        float rows[2][3];
        IMapOverlayLayerTransform(IMapOverlayFromHandle(o), layer, t, rows);
        return {rows[0][0] * x + rows[0][1] * y + rows[0][2], rows[1][0] * x + rows[1][1] * y + rows[1][2]};
    }

    HGrDevice                device = nullptr;
    HGrTexture               texture = nullptr;
    MapOverlaySet            set;
    Source                   source;
    std::vector<HMapOverlay> overlays;
};

TEST_F(MapOverlayTest, CreationWidensRectanglesAndRaisesSmallRadii) {
    HMapOverlay rect = Rect({10, 10, 10.5f, 40});
    Place(rect, 0, 0);
    Frame();
    // The quad's corners are the stored rectangle's, unrotated.
    EXPECT_EQ(source.lastCorners[0].x, 10.0f);
    EXPECT_EQ(source.lastCorners[2].x, 11.0f) << "widened to one unit";
    EXPECT_EQ(source.lastCorners[2].y, 40.0f);

    HMapOverlay small = Radius(0.25f);
    Place(small, 0, 0);
    Frame();
    EXPECT_EQ(source.lastRadius, 1.0f);
    EXPECT_NEAR(Uv(small, 1, 0).x, 1.0f, 1e-6) << "one texture spans the circle's square";
}

TEST_F(MapOverlayTest, OnlyRealChangesRebuild) {
    HMapOverlay o = Radius(50);
    EXPECT_TRUE(Frame().empty()) << "never placed: no geometry asked for";
    EXPECT_EQ(source.queries, 0);
    Place(o, 100, 200);
    std::vector<HGrModel> models = Frame();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(source.queries, 1);

    struct Step {
        const char* what;
        void (*change)(HMapOverlay);
        int queries;  // added by the next frame
    };
    static const PathTrapezoid* const kHint = (const PathTrapezoid*)(uintptr_t)0x40;
    const Step steps[] = {
        {"nothing", [](HMapOverlay) {}, 0},
        {"another trapezoid hint only", [](HMapOverlay h) { Place(h, 100, 200, 0, 1, kHint); }, 0},
        {"a new facing", [](HMapOverlay h) { Place(h, 100, 200, 1, 0); }, 1},
        {"a new radius", [](HMapOverlay h) { MapOverlaySetRadius(h, 60); }, 1},
        {"a new scale", [](HMapOverlay h) { MapOverlaySetScale(h, 0.5f); }, 1},
        {"a colour", [](HMapOverlay h) { MapOverlaySetColor(h, 0x80FF0000); }, 0},
    };
    for (const Step& s : steps) {
        const int before = source.queries;
        s.change(o);
        Frame();
        EXPECT_EQ(source.queries - before, s.queries) << s.what;
    }
    // A rebuild with an unchanged checksum keeps the model.
    HGrModel model = Frame()[0];
    MapOverlaysInvalidate(&set);
    EXPECT_EQ(Frame()[0], model);
    EXPECT_EQ(source.queries, 5) << "the view change asked again";
}

TEST_F(MapOverlayTest, HiddenAndTransparentOverlaysAreSkippedAndKeepTheirMark) {
    HMapOverlay o = Radius(10);
    Place(o, 5, 5);
    MapOverlayHide(o);
    EXPECT_TRUE(Frame().empty());
    MapOverlayShow(o);
    MapOverlaySetAlpha(o, 0);
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(source.queries, 0);
    MapOverlaySetAlpha(o, 255);
    EXPECT_EQ(Frame().size(), 1u) << "the pending placement is built once shown";
    EXPECT_EQ(source.queries, 1);

    source.empty = true;
    Place(o, 6, 6);
    EXPECT_TRUE(Frame().empty()) << "no geometry there: no model, no error";
}

TEST_F(MapOverlayTest, TextureCoordinatesFollowFacingRotationAndPulse) {
    HMapOverlay rect = Rect({-10, -20, 30, 20});  // 40 x 40, centred 10 right of the position
    Place(rect, 100, 100);
    Frame();
    struct Case {
        const char* what;
        float fx, fy, x, y, u, v;
    };
    const Case cases[] = {
        {"centre, unrotated", 0, 1, 110, 100, 0.5f, 0.5f},
        {"right edge", 0, 1, 130, 100, 1.0f, 0.5f},
        {"top: v grows against y", 0, 1, 110, 120, 0.5f, 0.0f},
        // Facing (1, 0): the frame's x axis points along world +y, as the
        // quad's corners are laid out; the texture turns with them.
        {"quarter turn: the frame's right edge", 1, 0, 100, 130, 1.0f, 0.5f},
        {"quarter turn: the frame's top", 1, 0, 80, 110, 0.5f, 0.0f},
    };
    for (const Case& k : cases) {
        Place(rect, 100, 100, k.fx, k.fy);
        const Vec2 uv = Uv(rect, k.x, k.y);
        EXPECT_NEAR(uv.x, k.u, 1e-5) << k.what;
        EXPECT_NEAR(uv.y, k.v, 1e-5) << k.what;
    }

    const uint32_t flags[2] = {MAP_OVERLAY_ROTATE, MAP_OVERLAY_SCALE_PULSE};
    HMapOverlay o = Radius(10, 2, flags);
    Place(o, 0, 0);
    // Rotation at pi/4 per second: after 4 s the frame is turned by pi from
    // the facing (1, 0), (cos, sin) = (-1, 0): world +x is the frame's +y.
    const Vec2 turned = Uv(o, 10, 0, 4.0);
    EXPECT_NEAR(turned.x, 0.5f, 1e-4);
    EXPECT_NEAR(turned.y, 1.0f, 1e-4);
    // Scale pulse (amplitude 0.1, 2 Hz): between 1 and 1 / 0.9 times.
    const MapOverlayParam full = {1, 3, 0};
    float one = 1.0f;
    MapOverlayParam amplitude = full;
    memcpy(&amplitude.value, &one, 4);
    EXPECT_NEAR(Uv(o, 10, 0, 0.25, 1).x, 1.0f, 1e-5) << "cos = -1: factor 1";
    EXPECT_NEAR(Uv(o, 10, 0, 0.0, 1).x, 0.5f + 0.5f / 0.9f, 1e-5) << "cos = 1: factor 1 / (1 - a)";
    MapOverlaySetParams(o, 1, &amplitude);
    const Vec2 peak = Uv(o, 10, 0, 0.0, 1);
    EXPECT_TRUE(isfinite(peak.x)) << "amplitude 1 divides by nothing";
    EXPECT_NEAR(peak.x, 0.5f + 0.5f * 100.0f, 1e-2) << "held at the factor of amplitude 0.99";
}

TEST_F(MapOverlayTest, PulsingLayersMustAgree) {
    const uint32_t flags[2] = {MAP_OVERLAY_PULSE, MAP_OVERLAY_PULSE};
    HMapOverlay o = Radius(10, 2, flags);
    CIMapOverlay* ptr = IMapOverlayFromHandle(o);
    EXPECT_TRUE(IMapOverlayParamsValid(ptr));
    const float quarter = 0.25f;
    MapOverlayParam both[2] = {{0, 0, 0}, {1, 0, 0}};
    memcpy(&both[0].value, &quarter, 4);
    memcpy(&both[1].value, &quarter, 4);
    MapOverlaySetParams(o, 2, both);
    EXPECT_TRUE(IMapOverlayParamsValid(ptr)) << "equal depths agree";
}

// Caller errors: an overlay's disagreeing pulse layers, a scale above 1 and
// a light zone that does not exist.
void DisagreeingPulses() {
    MapOverlaySet set;
    const uint32_t flags[2] = {MAP_OVERLAY_PULSE, MAP_OVERLAY_PULSE};
    const HGrTexture textures[2] = {GrTextureCreateFromFile(L"A.dds", 0), GrTextureCreateFromFile(L"B.dds", 0)};
    HMapOverlay o = MapOverlayCreateIn(&set, 10, 2, textures, flags);
    const float quarter = 0.25f;
    MapOverlayParam depth = {1, 0, 0};
    memcpy(&depth.value, &quarter, 4);
    MapOverlaySetParams(o, 1, &depth);
}

void ScaleAboveOne() {
    MapOverlaySet set;
    const HGrTexture texture = GrTextureCreateFromFile(L"A.dds", 0);
    MapOverlaySetScale(MapOverlayCreateIn(&set, 10, 1, &texture, nullptr), 1.5f);
}

void ZoneThree() {
    EnvLight light;
    EnvLightGetZone(&light, 3);
}

TEST(MapOverlayDeathTest, CallerErrorsAreAssertions) {
    EXPECT_ASSERTION(DisagreeingPulses(), "validated");
    EXPECT_ASSERTION(ScaleAboveOne(), "scale <= 1.0f");
    EXPECT_ASSERTION(ZoneThree(), "No valid case for switch variable 'zone'");
}

TEST_F(MapOverlayTest, ATimeRunsWhileOverlaysLiveAndTheirMaterialIsMade) {
    const uint32_t flags[2] = {MAP_OVERLAY_BLEND2, MAP_OVERLAY_TEXOP};
    HMapOverlay o = Radius(10, 2, flags);
    Place(o, 0, 0);
    std::vector<HGrModel> models = Frame(0.5f);
    ASSERT_EQ(models.size(), 1u) << "the two-layer material was made";
    EXPECT_EQ(set.time, 0.5);
    HGrTexture layer = MapOverlayGetLayerTexture(o, 1);
    EXPECT_TRUE(layer);
    HandleClose(layer);
    HandleClose(o);
    overlays.clear();
    Frame(0.5f);
    EXPECT_EQ(set.time, 0.0) << "an empty list starts the clock again";
}

TEST_F(MapOverlayTest, AnOverlayOutlivesItsMap) {
    const unsigned handles = HandleGetAllocCount();
    auto* map = new MapOverlaySet;
    MapOverlaysSetSource(map, &kSource, &source);
    HMapOverlay o = MapOverlayCreateIn(map, 10, 1, &texture, nullptr);
    Place(o, 1, 1);
    TArray<HGrModel> models;
    MapOverlaysUpdate(map, 0.1f, &models);
    ASSERT_EQ(models.Count(), 1u);
    MapOverlaysDestroy(map);
    delete map;
    // The overlay still holds what it draws; the last close frees it all.
    MapOverlaySetColor(o, 0xFF00FF00);
    HandleClose(o);
    EXPECT_EQ(HandleGetAllocCount(), handles);
}

}  // namespace mapoverlay_test

namespace mapoverlay_test {

// The public functions work on the loaded map's set, whose surface is the
// terrain; an overlay still open when the map goes is freed by its close.
TEST_F(MapOverlayTest, ALoadedMapsOverlayOutlivesTheMap) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    MapObject* map = MapCreateEmpty(MAP_TYPE_CLIENT, 6144, 6144, &progress);
    MapProgressFree(&progress);
    ASSERT_TRUE(map && map->terrain);
    PropContextSetSlot(PROP_SLOT_MAP, map);
    HMapOverlay o = MapOverlayCreate(200, 1, &texture, nullptr);
    ASSERT_TRUE(o);
    Place(o, 100, 100);
    TArray<HGrModel> models;
    MapOverlaysUpdate(&map->overlays, 0.1f, &models);
    EXPECT_EQ(map->overlays.list.Head(), IMapOverlayFromHandle(o));
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    MapObjectDestroy(map);
    const unsigned handles = HandleGetAllocCount();
    MapOverlaySetAlpha(o, 12);
    HandleClose(o);  // after its map
    EXPECT_LT(HandleGetAllocCount(), handles - 1) << "its handle and the material it held";
    PropContextSetSlot(PROP_SLOT_MAP, nullptr);
    EXPECT_FALSE(MapOverlayCreate(10, 1, &texture, nullptr)) << "no map, no overlay";
}

}  // namespace mapoverlay_test
