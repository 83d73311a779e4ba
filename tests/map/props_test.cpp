// The props component over recording stand-ins of the models: the chunk's
// expansion against the independent writer, the collision footprints, hostile
// payloads, the per-frame lists, the fade, the animation stagger and the
// intersections.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/map/mapint.h"
#include "engine/map/mapprops.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/map/props/propsint.h"
#include "mapwriter.h"
#include "tests/path/pathwriter.h"
#include "vxtest.h"

#include <math.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace props_test {

// ---- the stand-in models ----

struct FakeFile {
    std::vector<PropsModelPoint>  points;
    std::vector<PropsShapeRecord> shapes;
    bool     collision = true;
    float    radius = 50, top = 100, bottom = 0;
    uint32_t fileFlags = 0;
    uint32_t grModels = 1;
};

struct FakeModel {
    uint32_t           fileId;
    uint32_t           alpha = 255;
    int32_t            effect = -1;
    int32_t            display = 0;
    uint32_t           sequence = ~0u, sequenceFlags = 0;
    float              scale = 1.0f;
    float              position[3] = {};
    float              visibleDistance = 0;
    int32_t            sortGroup = 0;
    std::vector<float> steps;
    uint32_t           closed = 0;
};

struct FakeWorld {
    std::map<uint32_t, FakeFile>  files;
    std::set<uint32_t>            missing;      // not in the archive
    std::vector<FakeModel>        models;       // handle n is models[n - 1]
    std::map<uintptr_t, float>    rayHits;      // graphics model -> distance of its surface
    std::map<uint32_t, std::pair<uint32_t, float>> layerHits;  // model -> layer, distance
    std::vector<std::pair<uintptr_t, uint32_t>> paints;        // painter calls: user data, slot-2 flag
    uint32_t                      adjusts = 0;
    uint32_t                      liveTextures = 0;
};

FakeWorld* s_world;

uint32_t IdOf(HModel model) { return (uint32_t)(uintptr_t)model; }
FakeModel& ModelOf(HModel model) { return s_world->models.at(IdOf(model) - 1); }
HGrModel GrOf(HModel model, uint32_t k) { return (HGrModel)(uintptr_t)(IdOf(model) * 16 + k); }
HGrTexture NewTexture() {
    ++s_world->liveTextures;
    return (HGrTexture)(uintptr_t)0x1000;
}

const IPropsModelOps s_fakeOps = {
    [](const wchar_t* name, const float position[3], uint32_t, const HGrTexture*) -> HModel {
        FakeModel model;
        model.fileId = ExtractArchiveFileId(name);
        memcpy(model.position, position, sizeof(model.position));
        s_world->models.push_back(model);
        return (HModel)(uintptr_t)s_world->models.size();
    },
    [](HModel model) { return model; },
    [](HModel model) { ++ModelOf(model).closed; },
    [](HModel model, uint32_t id, uint32_t flags) {
        ModelOf(model).sequence = id;
        ModelOf(model).sequenceFlags = flags;
    },
    [](HModel model, uint32_t slot) -> HGrTexture {
        // Files 0x10200 and up have a painted slot 2, others slot 1 only.
        return slot == 1 || ModelOf(model).fileId >= 0x10200 ? NewTexture() : nullptr;
    },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t, HGrTexture) {},
    [](HModel model, float distance) { ModelOf(model).visibleDistance = distance; },
    [](HModel model, int32_t kind) { ModelOf(model).effect = kind; },
    [](HModel model, int32_t mode) { ModelOf(model).display = mode; },
    [](HModel model, float* radius, float* top, float* bottom) {
        const FakeFile& file = s_world->files[ModelOf(model).fileId];
        *radius = file.radius;
        *top = file.top;
        *bottom = file.bottom;
    },
    [](HModel model) { return s_world->files[ModelOf(model).fileId].fileFlags; },
    [](HModel, const float*, const float*, const float*) {},
    [](HModel model, float scale) { ModelOf(model).scale = scale; },
    [](HModel model, int32_t group) { ModelOf(model).sortGroup = group; },
    [](HModel model, uint32_t alpha) { ModelOf(model).alpha = alpha; },
    [](HModel model, float seconds, TArray<HGrModel>* list, uint32_t) {
        ModelOf(model).steps.push_back(seconds);
        for (uint32_t k = 0; k < s_world->files[ModelOf(model).fileId].grModels; ++k)
            list->Add(GrOf(model, k));
    },
    [](HModel model, const float*, const float*, float, float* dist, uint32_t* layer) -> int {
        auto hit = s_world->layerHits.find(IdOf(model));
        if (hit == s_world->layerHits.end() || hit->second.second >= *dist) {
            *layer = 0;
            return 0;
        }
        *layer = hit->second.first;
        *dist = hit->second.second;
        return 1;
    },
    [](HModel model, const float* point, uint32_t layer, float, float* altitude) -> int {
        *altitude = point[2] - (float)layer - (float)IdOf(model) * 1000.0f;
        return 1;
    },
    [](HGrModel model, const float*, const float*, float* dist) {
        auto hit = s_world->rayHits.find((uintptr_t)model);
        if (hit == s_world->rayHits.end() || hit->second >= *dist)
            return false;
        *dist = hit->second;
        return true;
    },
    [](const wchar_t* name, TArray<PropsModelPoint>* points, TArray<PropsShapeRecord>* shapes) {
        const FakeFile& file = s_world->files[ExtractArchiveFileId(name)];
        if (!file.collision)
            return false;
        points->AddRange(file.points.data(), (unsigned)file.points.size());
        shapes->AddRange(file.shapes.data(), (unsigned)file.shapes.size());
        return true;
    },
    [](uint32_t fileId) { return !s_world->missing.count(fileId); },
    [](const wchar_t*) { return NewTexture(); },
    [](HGrTexture) { --s_world->liveTextures; },
    [](HGrTexture, const float*) { ++s_world->adjusts; },
    []() -> HGrTexture { return nullptr; },
    [](HGrTexture) { return NewTexture(); },
    [](const float*) { return NewTexture(); },
};

// ---- fixtures ----

constexpr uint32_t kModelA = 0x10100, kModelB = 0x10101, kTexture = 0x10102;

std::wstring IdName(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return std::wstring(path);
}

// A dependency list: the names, each terminated, and the empty string.
std::wstring NameList(const std::vector<uint32_t>& ids) {
    std::wstring list;
    for (uint32_t id : ids)
        list += IdName(id) + L'\0';
    return list + L'\0';
}

std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

const MapRect kRect = {0.0f, 0.0f, 24576.0f, 24576.0f};  // 16 x 16 cells of 1536

// One prop of model `name` for the bloated writer.
mapw::BloatedProp Placed(uint16_t name, float x, float y, float z = 0.0f, uint8_t flags = 0, float radius = 0.0f) {
    return {name, {x, y, z}, {0, 0, -1}, {0, 1, 0}, 1.0f, radius, flags, {}};
}

class PropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_world = &m_world;
        m_previous = IPropsSetModelOps(&s_fakeOps);
        m_log = LogQueueOpen(0);
        m_names = NameList({kModelA, kModelB, kTexture});
    }
    void TearDown() override {
        for (Props* props : m_props)
            PropsDestroy(props);
        LogQueueClose(m_log);
        IPropsSetModelOps(m_previous);
        EXPECT_EQ(m_world.liveTextures, 0u) << "every texture handle is closed";
        s_world = nullptr;
    }
    std::string Log() { return TestDrainLog(m_log); }

    Props* Import(const mapw::Bytes& payload, bool keep = false, const std::wstring* names = nullptr) {
        Props* props = PropsImport(kRect, (uint32_t)payload.b.size(), payload.b.data(),
                                   (names ? names : &m_names)->c_str(), keep);
        if (props)
            m_props.push_back(props);
        return props;
    }
    Props* ImportProps(const std::vector<mapw::BloatedProp>& props, const mapw::PropsExtras& extras = {}) {
        return Import(mapw::PropsBloated(props, {}, {}, {}, extras));
    }
    // The expansion of a stripped payload (empty on failure).
    std::vector<uint8_t> Expand(const mapw::Bytes& stripped, const std::wstring* names = nullptr) {
        TArray<uint8_t> out;
        out.Add(0xEE);  // what the buffer held stays
        MapProgress progress;
        MapProgressInit(&progress, nullptr, nullptr);
        const bool ok = PropsBloat((uint32_t)stripped.b.size(), stripped.b.data(),
                                   (names ? names : &m_names)->c_str(), &progress, &out);
        EXPECT_EQ(progress.tasks.Count(), 1u);
        MapProgressFree(&progress);
        EXPECT_EQ(out[0], 0xEE);
        if (!ok) {
            EXPECT_EQ(out.Count(), 1u) << "a failed expansion appends nothing";
            return {};
        }
        return std::vector<uint8_t>(out.begin() + 1, out.end());
    }
    Props* ExpandAndImport(const mapw::Bytes& stripped) {
        std::vector<uint8_t> bloated = Expand(stripped);
        if (bloated.empty())
            return nullptr;
        mapw::Bytes b;
        b.b = bloated;
        return Import(b, true);
    }
    static const uint32_t* AllVisible() {
        static std::vector<uint32_t> bits(100, ~0u);
        return bits.data();
    }
    void View(Props* props, const float eye[3], const float target[3], float fog = 1e9f,
              const uint32_t* direct = AllVisible(), const uint32_t* water = AllVisible()) {
        PropsUpdateView(props, eye, target, fog, direct, water);
    }
    void Frame(Props* props, float dt, uint32_t frame) {
        TArray<HGrModel> models;
        PropsRender(props, 0, dt, frame, &models, nullptr);
    }

    FakeWorld                 m_world;
    const IPropsModelOps*     m_previous = nullptr;
    LogQueueReader*           m_log = nullptr;
    std::wstring              m_names;
    std::vector<Props*>       m_props;
};

// Floats of an expanded record (record i at `offset`).
float F32At(const std::vector<uint8_t>& b, size_t offset) {
    float f;
    memcpy(&f, &b[offset], 4);
    return f;
}

// ---- expansion ----

TEST_F(PropsTest, ExpansionDecodesScalesAnglesAndOutlines) {
    m_world.files[kModelA].collision = false;
    struct Case {
        uint8_t a, b, c, scale;
        float   forward[3], up[3], expectScale;
    } cases[] = {
        {0, 0, 0, 0, {0, 1, 0}, {0, 0, -1}, 0.0078125f},
        {64, 0, 0, 255, {0, 0, -1}, {0, -1, 0}, 1.992218017578125f},
        {0, 64, 0, 127, {0, 1, 0}, {-1, 0, 0}, 0.996124267578125f},
        {0, 0, 64, 1, {1, 0, 0}, {0, 0, -1}, 0.015594482421875f},
    };
    for (const Case& c : cases) {
        mapw::StrippedProp prop = {0, 100.5f, 200.25f, -3.0f, c.a, c.b, c.c, c.scale, 0, {{-1, 2}, {300, -400}}};
        mapw::PropsExtras extras;
        extras.version = 18;
        std::vector<uint8_t> out = Expand(mapw::PropsStripped({prop}, extras));
        ASSERT_FALSE(out.empty()) << Log();
        EXPECT_EQ(out[4], 17) << "version 18 expands into 17";
        const size_t rec = 5 + 5 + 2;  // header, tag and size, count
        EXPECT_EQ(F32At(out, rec + 2), 100.5f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(F32At(out, rec + 14 + 4 * i), c.up[i], 1e-6) << (int)c.a << "," << (int)c.b << "," << (int)c.c;
            EXPECT_NEAR(F32At(out, rec + 26 + 4 * i), c.forward[i], 1e-6);
        }
        EXPECT_EQ(F32At(out, rec + 38), c.expectScale);
        EXPECT_EQ(out[rec + 47], 2);
        EXPECT_EQ(F32At(out, rec + 48), 99.5f);
        EXPECT_EQ(F32At(out, rec + 52), 202.25f);
        EXPECT_EQ(F32At(out, rec + 56), 400.5f);
        EXPECT_EQ(F32At(out, rec + 60), -199.75f);
    }
}

// Three props: model A with walkable layers 1 and 2 (a portal on layer 2),
// model B with a blocking outline holding a portal edge, and model B again
// with flag 0x01 and outline points of its own.
TEST_F(PropsTest, ExpansionOfThreePropsEqualsTheWriterAndImportsItsFootprints) {
    m_world.files[kModelA].points = {{1, 0, 0, 0, 0, 0, -100},   {1, 0, 0, 0, 100, 0, -100},
                                     {1, 2, 0, 0, 100, 100, -100}, {2, 0, 1, 1, 0, 0, -200},
                                     {2, 2, 0, 0, 50, 0, -200}};
    m_world.files[kModelA].shapes = {{0, {150, 0, 0}}};
    m_world.files[kModelB].points = {
        {0, 0, 0, 0, -10, -10, 0}, {0, 0, 0, 0, -10, -10, 0}, {0, 0, 1, 0, 10, -10, 0}, {0, 2, 0, 0, 10, 10, 0}};
    m_world.files[kModelB].shapes = {{1, {30, 0, 0}}, {0, {20, 0, 0}}};
    const std::vector<std::pair<uint16_t, uint16_t>> textures = {{2, 2}};
    mapw::PropsExtras extras;
    extras.keys = {{7, 1}};
    extras.textures = &textures;
    const mapw::Bytes stripped = mapw::PropsStripped(
        {{0, 1000, 2000, -50, 0, 0, 0, 127, 0, {}},
         {1, -500.5f, 300.25f, 0, 0, 0, 0, 255, 0, {}},
         {1, 0, 0, 0, 0, 0, 0, 127, 0x01, {{-5, -5}, {5, -5}, {5, 5}}}},
        extras);

    const float s127 = 32641.0f / 32768, s255 = 65281.0f / 32768;
    const std::vector<mapw::BloatedProp> records = {
        {0, {1000, 2000, -50}, {0, 0, -1}, {0, 1, 0}, s127, 4896150.0f / 32768, 0, {}},
        {1, {-500.5f, 300.25f, 0}, {0, 0, -1}, {0, 1, 0}, s255, 1305620.0f / 32768, 0, {}},
        {1, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, s127, 652820.0f / 32768, 0x01, {{-5, -5}, {5, -5}, {5, 5}}}};
    // Blocking points first (prop 1's model, prop 2's outline), then layers.
    const std::vector<mapw::PropPoint> points = {
        {-520, 280, 0, 0, 0, 0, 0},      {-481, 280, 0, 0, 4, 2, 0},       {-481, 320, 0, 0, 2, 0, 0},
        {-5, -5, 0, 0, 0, 0, 0},         {5, -5, 0, 0, 0, 0, 0},           {5, 5, 0, 0, 2, 0, 0},
        {1000, 2000, -4902500.0f / 32768, 1, 0, 0, 0}, {1100, 2000, -4902500.0f / 32768, 1, 0, 0, 0},
        {1100, 2100, -4902500.0f / 32768, 1, 2, 0, 0}, {1000, 2000, -8166600.0f / 32768, 2, 4, 1, 1},
        {1050, 2000, -8166600.0f / 32768, 2, 2, 0, 0}};
    const std::vector<uint16_t> groups = {0, 0, 0};
    const std::vector<std::pair<float, float>> portals = {{-481, 280}, {-481, 320}};
    const mapw::Bytes expected = mapw::PropsBloated(records, points, groups, portals, extras);

    std::vector<uint8_t> out = Expand(stripped);
    ASSERT_EQ(out, expected.b) << Log();

    mapw::Bytes bloated;
    bloated.b = out;
    Props* props = Import(bloated, true);
    ASSERT_TRUE(props);
    TArray<PropCollisionPoint> gotPoints;
    TArray<Vec2> gotPortals;
    PropsGetCollisionPoints(props, &gotPoints, &gotPortals);
    ASSERT_EQ(gotPoints.Count(), points.size());
    for (uint32_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(gotPoints[i].x, points[i].x) << i;
        EXPECT_EQ(gotPoints[i].y, points[i].y) << i;
        EXPECT_EQ(gotPoints[i].z, points[i].z) << i;
        EXPECT_EQ(gotPoints[i].group, points[i].group) << i;
        EXPECT_EQ(gotPoints[i].flags, points[i].flags) << i;
        EXPECT_EQ(gotPoints[i].portal, points[i].portal) << i;
    }
    ASSERT_EQ(gotPortals.Count(), 2u);
    EXPECT_EQ(gotPortals[1].y, 320.0f);
    uint32_t count = 0;
    const uint16_t* table = PropsGetCollisionGroups(props, &count);
    EXPECT_EQ(std::vector<uint16_t>(table, table + count), groups);
    EXPECT_EQ(PropsFindByKey(props, 7), 1);
    EXPECT_EQ(props->propArray[1]->flags, (uint32_t)PROPS_FLAG_KEY_FAR);
    EXPECT_EQ(IdName(kTexture), props->propArray[2]->customTexture);

    // A normal load skips the footprints.
    Props* plain = Import(bloated, false);
    ASSERT_TRUE(plain);
    TArray<PropCollisionPoint> none;
    PropsGetCollisionPoints(plain, &none, &gotPortals);
    EXPECT_EQ(none.Count(), 0u);
}

// One prop at the origin (scale code 127, about 0.996) over model A's points.
TEST_F(PropsTest, CollisionFootprintCases) {
    typedef std::vector<PropsModelPoint> Pts;
    struct Want {
        float x, y;
        uint32_t group, flags;
    };
    struct Case {
        const char*                             what;
        Pts                                     model;
        uint8_t                                 propFlags;
        std::vector<std::pair<int16_t, int16_t>> outline;
        std::vector<Want>                       points;
        std::vector<std::pair<float, float>>    portals;
    } cases[] = {
        {"a duplicate on the same whole unit is emitted once",
         {{0, 1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0.3f, 0.2f, 0}, {0, 1, 0, 0, 40, 0, 0}, {0, 3, 0, 0, 40, 40, 0}}, 0, {},
         {{0, 0, 0, 1}, {40, 0, 0, 1}, {40, 40, 0, 3}}, {}},
        {"a point after an end of polygon is kept though equal",
         {{0, 2, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 40, 0, 0}}, 0, {},
         {{0, 0, 0, 2}, {0, 0, 0, 1}, {40, 0, 0, 3}}, {}},
        {"a skipped duplicate keeps its end of polygon",
         {{0, 1, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 40, 0, 0}, {0, 3, 0, 0, 40, 40, 0}}, 0, {},
         {{0, 0, 0, 3}, {40, 0, 0, 1}, {40, 40, 0, 3}}, {}},
        {"collinear points within 2 units shrink to their ends",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 1.5f, 0}, {0, 2, 0, 0, 100, 0, 0}}, 0, {},
         {{0, 0, 0, 0}, {100, 0, 0, 2}}, {}},
        {"a bend of 2 units stays",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 50, 2.5f, 0}, {0, 2, 0, 0, 100, 0, 0}}, 0, {},
         {{0, 0, 0, 0}, {50, 2, 0, 0}, {100, 0, 0, 2}}, {}},
        {"flag 0x01 keeps the outline only", {{0, 2, 0, 0, 0, 0, 0}}, 0x01, {{3, 4}, {6, 8}},
         {{3, 4, 0, 0}, {6, 8, 0, 2}}, {}},
        {"a portal on a polygon's last point closes onto its first",
         {{0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 40, 0, 0}, {0, 3, 1, 0, 40, 40, 0}, {0, 1, 0, 0, 100, 100, 0},
          {0, 3, 0, 0, 140, 100, 0}},
         0, {},
         {{0, 0, 0, 0}, {40, 0, 0, 1}, {40, 40, 0, 7}, {100, 100, 0, 1}, {139, 100, 0, 3}},
         {{40, 40}, {0, 0}}},
    };
    for (const Case& c : cases) {
        m_world.files[kModelA].points = c.model;
        Props* props = ExpandAndImport(mapw::PropsStripped({{0, 0, 0, 0, 0, 0, 0, 127, c.propFlags, c.outline}}));
        ASSERT_TRUE(props) << c.what << Log();
        TArray<PropCollisionPoint> points;
        TArray<Vec2> portals;
        PropsGetCollisionPoints(props, &points, &portals);
        ASSERT_EQ(points.Count(), c.points.size()) << c.what;
        for (uint32_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.points[i].x) << c.what << " point " << i;
            EXPECT_EQ(points[i].y, c.points[i].y) << c.what << " point " << i;
            EXPECT_EQ(points[i].flags, c.points[i].flags) << c.what << " point " << i;
        }
        ASSERT_EQ(portals.Count(), c.portals.size()) << c.what;
        for (uint32_t i = 0; i < c.portals.size(); ++i)
            EXPECT_TRUE(portals[i].x == c.portals[i].first && portals[i].y == c.portals[i].second) << c.what;
    }
}

TEST_F(PropsTest, CollisionGroupsAreNumberedAcrossTheMap) {
    m_world.files[kModelA].points = {{1, 2, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 10, 0, 0}};
    m_world.files[kModelB].points = {{1, 2, 0, 0, 5, 5, 0}};
    Props* props = ExpandAndImport(mapw::PropsStripped({{0, 0, 0, 0, 0, 0, 0, 127, 0, {}},
                                                         {1, 300, 0, 0, 0, 0, 0, 127, 0, {}}}));
    ASSERT_TRUE(props) << Log();
    TArray<PropCollisionPoint> points;
    TArray<Vec2> portals;
    PropsGetCollisionPoints(props, &points, &portals);
    ASSERT_EQ(points.Count(), 3u);
    EXPECT_EQ(points[0].group, 1u);
    EXPECT_EQ(points[1].group, 2u);
    EXPECT_EQ(points[2].group, 3u);
    uint32_t count = 0;
    const uint16_t* table = PropsGetCollisionGroups(props, &count);
    EXPECT_EQ(std::vector<uint16_t>(table, table + count), (std::vector<uint16_t>{0, 0, 0, 1}));

    // No collision data and no outline: nothing, radius 0.
    m_world.files[kModelA].collision = false;
    props = ExpandAndImport(mapw::PropsStripped({{0, 0, 0, 0, 0, 0, 0, 127, 0, {}}}));
    ASSERT_TRUE(props);
    points.Clear();
    PropsGetCollisionPoints(props, &points, &portals);
    EXPECT_EQ(points.Count(), 0u);
    PropsGetCollisionGroups(props, &count);
    EXPECT_EQ(count, 0u);
}

// ---- hostile payloads ----

TEST_F(PropsTest, HostilePayloadsFailWithALogLine) {
    const std::vector<mapw::BloatedProp> two = {Placed(0, 10, 10), Placed(1, 20, 20)};
    const std::vector<std::pair<uint16_t, uint16_t>> badTexture = {{2, 2}}, goodTexture = {{1, 2}};
    auto with = [&](std::function<void(mapw::PropsExtras*)> edit) {
        mapw::PropsExtras extras;
        extras.textures = &goodTexture;
        edit(&extras);
        return mapw::PropsBloated(two, {}, {}, {}, extras);
    };
    const mapw::Bytes good = with([](mapw::PropsExtras*) {});
    ASSERT_TRUE(Import(good)) << Log();
    Log();

    auto cut = [&](size_t bytes) {
        mapw::Bytes b = good;
        b.b.resize(bytes);
        return b;
    };
    // The size word of section 1 (after header, section 0).
    const size_t section1 = 5 + 5 + 2 + 2 * 48;
    mapw::Bytes hugeCount = good;
    hugeCount.b[section1 + 5] = 0xAB;  // 0x0AAAAAAB x 24 wraps to 8 in 32 bits
    hugeCount.b[section1 + 6] = 0xAA;
    hugeCount.b[section1 + 7] = 0xAA;
    hugeCount.b[section1 + 8] = 0x0A;
    mapw::Bytes noKeys = mapw::PropsBloated(two, {}, {}, {}, {});
    noKeys.b.erase(noKeys.b.end() - 5 - 7, noKeys.b.end() - 5);  // drop section 4 (header and count)
    const std::wstring pathNames = std::wstring(L"props\\rock.mdl") + L'\0' + L'\0';
    struct Case {
        const char*        what;
        mapw::Bytes        payload;
        const std::wstring* names;
    } cases[] = {
        {"short header", cut(4), nullptr},
        {"wrong signature", with([](mapw::PropsExtras* e) { e->signature = 0x39583393; }), nullptr},
        {"version 16", with([](mapw::PropsExtras* e) { e->version = 16; }), nullptr},
        {"name index equal to the name count", mapw::PropsBloated({Placed(3, 0, 0)}, {}, {}, {}), nullptr},
        {"a key naming a prop beyond the count", with([](mapw::PropsExtras* e) { e->keys = {{5, 2}}; }), nullptr},
        {"a texture naming a prop beyond the count",
         with([&](mapw::PropsExtras* e) { e->textures = &badTexture; }), nullptr},
        {"a count x 24 that wraps", hugeCount, nullptr},
        {"no end section", cut(good.b.size() - 5), nullptr},
        {"no keys section", noKeys, nullptr},
        {"a model name that is no archive file", mapw::PropsBloated({Placed(0, 0, 0)}, {}, {}, {}), &pathNames},
        {"a cut record", cut(5 + 5 + 2 + 47), nullptr},
        {"a scale no model takes", mapw::PropsBloated({{0, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, -1.0f, 0, 0, {}}}, {}, {}, {}),
         nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Import(c.payload, true, c.names)) << c.what;
        EXPECT_NE(Log().find("Props"), std::string::npos) << c.what;
    }
}

TEST_F(PropsTest, OptionalAndEmptySections) {
    const std::vector<std::pair<uint16_t, uint16_t>> none;
    mapw::PropsExtras withEmpty;
    withEmpty.textures = &none;
    for (const mapw::PropsExtras& extras : {mapw::PropsExtras{}, withEmpty}) {
        Props* props = ImportProps({Placed(0, 10, 10)}, extras);
        ASSERT_TRUE(props) << Log();
        EXPECT_EQ(props->propArray[0]->customTexture, nullptr);
        EXPECT_EQ(PropsFindByKey(props, 0), -1);
    }
    // A map rectangle the partition cannot hold is cut, or leaves no partition.
    const mapw::Bytes one = mapw::PropsBloated({Placed(0, 100, -100), Placed(0, 1e6f, -100)}, {}, {}, {});
    for (const MapRect& rect : {MapRect{0, -1e6f, 1e6f, 0}, MapRect{0, 0, INFINITY, 10}, MapRect{5, 5, 0, 0},
                                MapRect{NAN, 0, 10, 10}}) {
        Props* props = PropsImport(rect, (uint32_t)one.b.size(), one.b.data(), m_names.c_str(), false);
        ASSERT_TRUE(props);
        m_props.push_back(props);
        const float eye[3] = {100, -100, -50}, target[3] = {200, -100, -50};
        View(props, eye, target);
        Frame(props, 0.1f, 1);
    }
    EXPECT_EQ(m_props[m_props.size() - 4]->mainList.Count(), 1u) << "the prop past the cut is never listed";

    // No props: an empty component, but the later sections are still needed.
    Props* empty = ImportProps({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(PropsGetCount(empty), 0u);
    mapw::Bytes cut = mapw::PropsBloated({}, {}, {}, {});
    cut.b.resize(5 + 5 + 2);
    EXPECT_FALSE(Import(cut));
}

TEST_F(PropsTest, ExpansionFailsCleanlyOnMissingModelsAndBadRecords) {
    m_world.missing.insert(kModelB);
    const std::wstring pathNames = std::wstring(L"props\\rock.mdl") + L'\0' + L'\0';
    struct Case {
        const char*         what;
        mapw::Bytes         stripped;
        const std::wstring* names;
        const char*         log;
    } cases[] = {
        {"model missing from the archive", mapw::PropsStripped({{1, 0, 0, 0, 0, 0, 0, 0, 0, {}}}), nullptr,
         "Prop FileExists: 00010101"},
        {"name that is no archive file", mapw::PropsStripped({{0, 0, 0, 0, 0, 0, 0, 0, 0, {}}}), &pathNames,
         "no archive file"},
        {"name index past the list", mapw::PropsStripped({{3, 0, 0, 0, 0, 0, 0, 0, 0, {}}}), nullptr,
         "outside the dependency list"},
        {"a prop far outside the world", mapw::PropsStripped({{0, 3e9f, 0, 0, 0, 0, 0, 0, 0, {}}}), nullptr,
         "outside the world"},
    };
    m_world.files[kModelA].points = {{0, 2, 0, 0, 1, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Expand(c.stripped, c.names).empty()) << c.what;
        EXPECT_NE(Log().find(c.log), std::string::npos) << c.what;
    }
    // Every cut of a stripped payload fails.
    const mapw::Bytes whole = mapw::PropsStripped({{0, 0, 0, 0, 0, 0, 0, 0, 0, {{1, 1}}}});
    for (size_t bytes = 1; bytes < whole.b.size(); ++bytes) {
        mapw::Bytes cut = whole;
        cut.b.resize(bytes);
        EXPECT_TRUE(Expand(cut).empty()) << bytes;
    }
}

// ---- records, models and gadget operations ----

TEST_F(PropsTest, ModelsAreBuiltOnFirstDrawWithTheStoredState) {
    m_world.files[kModelA].radius = 2000;
    const std::vector<std::pair<uint16_t, uint16_t>> textures = {{0, 2}};
    mapw::PropsExtras extras;
    extras.keys = {{42, 0}};
    extras.textures = &textures;
    Props* props = ImportProps({Placed(0, 12288, 12288, 0, 0x20), Placed(0, 1000, 1000)}, extras);
    ASSERT_TRUE(props);
    IProps::Prop* prop = props->propArray[0];
    // Radius 0 and no model yet: placed with 200, one cell.
    EXPECT_EQ(prop->partition.cells.x1 - prop->partition.cells.x0, 2);
    EXPECT_EQ(PropsGetModelName(props, 0), nullptr);
    EXPECT_EQ(PropsGetModel(props, 0), nullptr);
    EXPECT_EQ(PropsFindByKey(props, 42), 0);
    EXPECT_EQ(PropsFindByKey(props, 43), -1);

    PropsPlaySequence(props, 0, 9, 4);
    const float adjust[5] = {0, 1, 0, 1, 1};
    PropsSetColorAdjust(props, 0, adjust);
    PropsSetColorAdjust(props, 1, adjust);
    EXPECT_EQ(prop->colorAdjust, props->propArray[1]->colorAdjust) << "equal tuples share one entry";

    const float eye[3] = {12000, 12000, -500}, target[3] = {12100, 12000, -500};
    View(props, eye, target);
    Frame(props, 0.1f, 1);
    ASSERT_TRUE(prop->model);
    const FakeModel& model = ModelOf(prop->model);
    EXPECT_EQ(model.sequence, 9u);
    EXPECT_EQ(model.sequenceFlags, 4u);
    EXPECT_EQ(m_world.adjusts, 2u) << "the colour adjustment is queued on each built model";
    EXPECT_TRUE(isinf(model.visibleDistance)) << "a keyed prop draws at any distance";
    EXPECT_EQ(model.sortGroup, 3);
    EXPECT_EQ(model.effect, 0) << "normal mode";
    EXPECT_STREQ(PropsGetModelName(props, 0), IdName(kModelA).c_str());
    // Re-placed with the model's radius: 2000 reaches two cells either way.
    EXPECT_EQ(prop->partition.cells.x1 - prop->partition.cells.x0, 4);

    // Painters: matched by user value alone; user value 0 clears.
    auto painter = [](HGrTexture, uintptr_t user, uint32_t slot2) { s_world->paints.push_back({user, slot2}); };
    auto other = [](HGrTexture, uintptr_t, uint32_t) { ADD_FAILURE() << "the first painter of a value stays"; };
    const uintptr_t user = (uintptr_t)0x123456789ull;
    PropsSetTextureCallback(props, 0, user, painter);
    PropsSetTextureCallback(props, 1, user, other);
    EXPECT_EQ(prop->textureCallback, props->propArray[1]->textureCallback);
    ASSERT_EQ(m_world.paints.size(), 2u) << "each built model is painted by the first painter";
    EXPECT_EQ(m_world.paints[0].first, user) << "the user value keeps all its bits";
    EXPECT_EQ(m_world.paints[0].second, 0u) << "model A has no slot 2";
    PropsSetTextureCallback(props, 0, 0, painter);
    EXPECT_EQ(prop->textureCallback, 0);

    // The debug modes: seven steps come round; each built model follows.
    std::vector<int32_t> effects;
    for (int i = 0; i < 7; ++i) {
        PropsCycleVisMode(props);
        effects.push_back(model.effect);
        if (PropsGetVisMode(props) == 5) {
            EXPECT_EQ(model.display, 2);
        }
    }
    EXPECT_EQ(effects, (std::vector<int32_t>{2, 1, 3, 9, 10, 0, 0}));
    EXPECT_EQ(model.display, 0) << "leaving mode 5 restores the materials";
    EXPECT_EQ(PropsGetVisMode(props), (uint32_t)PROPS_VIS_MODE_NORMAL);
}

// ---- per frame ----

TEST_F(PropsTest, VisibleListsHoldEachPropOnce) {
    // A prop on the corner of four cells, an always-visible one far away, one
    // seen only in the water and one out of reach.
    Props* props = ImportProps({Placed(0, 12288, 12288, 0, 0, 200), Placed(0, 100, 24000, 0, PROPS_FLAG_ALWAYS_VISIBLE),
                                Placed(0, 12288 + 1536 + 700, 12288 - 700, 0, 0, 100),
                                Placed(0, 23000, 1000, 0, 0, 100)});
    ASSERT_TRUE(props);
    EXPECT_EQ(props->propArray[0]->partition.cells.x1 - props->propArray[0]->partition.cells.x0, 2);
    // Eye at (12000, 12000): tile (125, 131), chunk (3, 4), so the level-3
    // window starts at cell (-18, -16); the third prop's cell (9, 8) is bit
    // (27, 24) and is cleared from the direct grid.
    std::vector<uint32_t> direct(100, ~0u);
    direct[24 * 2 + 0] &= ~(1u << 27);
    const float eye[3] = {12000, 12000, -500}, target[3] = {12100, 12000, -500};
    for (int pass = 0; pass < 2; ++pass) {
        PropsUpdateView(props, eye, target, 6000.0f, direct.data(), AllVisible());
        auto indices = [](const TArray<IProps::Prop*>& list) {
            std::vector<uint32_t> out;
            for (const IProps::Prop* p : list)
                out.push_back(p->index);
            std::sort(out.begin(), out.end());
            return out;
        };
        EXPECT_EQ(indices(props->mainList), (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(indices(props->reflectList), (std::vector<uint32_t>{0, 1, 2}));
    }
    // Nothing visible: only the always-visible prop.
    std::vector<uint32_t> none(100, 0);
    PropsUpdateView(props, eye, target, 6000.0f, none.data(), nullptr);
    ASSERT_EQ(props->mainList.Count(), 1u);
    EXPECT_EQ(props->mainList[0]->index, 1u);
}

TEST_F(PropsTest, AnimationIsStaggeredAndAdvancesOncePerFrameNumber) {
    std::vector<mapw::BloatedProp> row;
    for (int i = 0; i < 9; ++i)
        row.push_back(Placed(0, 12000.0f + 10 * i, 12000, 0, PROPS_FLAG_ALWAYS_VISIBLE));
    Props* props = ImportProps(row);
    ASSERT_TRUE(props);
    const float eye[3] = {12000, 11000, -500}, target[3] = {12000, 11100, -500};
    View(props, eye, target);
    Frame(props, 0.5f, 10);  // stagger from 10 mod 7 = 3
    const float rates[] = {1.05f, 1.02f, 1.06f, 1.03f, 1.00f, 1.04f, 1.01f, 1.05f, 1.02f};
    for (int i = 0; i < 9; ++i) {
        const FakeModel& model = ModelOf(props->mainList[i]->model);
        ASSERT_EQ(model.steps.size(), 1u);
        EXPECT_FLOAT_EQ(model.steps[0], 0.5f * rates[i]) << i;
    }
    // The reflection pass of the same frame number, and a second main pass.
    TArray<HGrModel> models;
    PropsRender(props, 1, 0.5f, 10, &models, nullptr);
    EXPECT_EQ(models.Count(), 9u);
    Frame(props, 0.5f, 10);
    Frame(props, 0.25f, 11);
    const FakeModel& first = ModelOf(props->mainList[0]->model);
    EXPECT_EQ(first.steps, (std::vector<float>{0.5f * 1.05f, 0.0f, 0.0f, 0.25f * 1.02f}));
}

// The fade in steps of 0.1 s: occluded for 2 s, then clear.
TEST_F(PropsTest, OccludingPropsFadeAfterAHoldAndRecover) {
    Props* props = ImportProps({Placed(0, 12100, 12000, 0, 0, 50)});
    ASSERT_TRUE(props);
    const float eye[3] = {12000, 12000, -50}, target[3] = {12300, 12000, -50};
    struct Step {
        bool  occluded;
        float opacity, timer;
    };
    std::vector<Step> steps;
    for (int i = 1; i <= 15; ++i)
        steps.push_back({true, 1.0f, 1.5f - 0.1f * i});
    for (float o : {0.8f, 0.6f, 0.4f, 0.2f, 0.2f})
        steps.push_back({true, o, 0.0f});
    for (int i = 1; i <= 5; ++i)
        steps.push_back({false, 0.2f, 0.1f * i});
    steps.push_back({false, 0.6f, 0.5f});
    steps.push_back({false, 1.0f, 1.5f});
    View(props, eye, target);
    Frame(props, 0.1f, 1);
    IProps::Prop* prop = props->propArray[0];
    ASSERT_TRUE(prop->model);
    EXPECT_EQ(prop->opacity, 1.0f);
    EXPECT_EQ(prop->fadeTimer, 1.5f);
    const uintptr_t surface = (uintptr_t)GrOf(prop->model, 0);
    uint32_t frame = 2;
    for (const Step& s : steps) {
        if (s.occluded)
            m_world.rayHits[surface] = 100.0f;
        else
            m_world.rayHits.clear();
        View(props, eye, target);
        Frame(props, 0.1f, frame);
        EXPECT_NEAR(prop->opacity, s.opacity, 1e-4) << "frame " << frame;
        EXPECT_NEAR(prop->fadeTimer, s.timer, 1e-4) << "frame " << frame;
        ++frame;
    }
    EXPECT_EQ(ModelOf(prop->model).alpha, 255u);

    // A second occlusion of 1 s ends on a full timer again.
    m_world.rayHits[surface] = 100.0f;
    for (int i = 0; i < 10; ++i)
        View(props, eye, target), Frame(props, 0.1f, frame++);
    EXPECT_NEAR(prop->fadeTimer, 0.5f, 1e-4);
    m_world.rayHits.clear();
    View(props, eye, target), Frame(props, 0.1f, frame++);
    EXPECT_EQ(prop->fadeTimer, 1.5f);
    EXPECT_EQ(prop->opacity, 1.0f);
}

TEST_F(PropsTest, PropsThatNeverFade) {
    const float eye[3] = {12000, 12000, -50}, target[3] = {12300, 12000, -50};
    struct Case {
        const char* what;
        uint32_t    fileFlags;
        float       top;
        bool        suspended;
        bool        eyeOnTarget;
    } cases[] = {
        {"file flag 0x40", 0x40, 100, false, false},
        {"a top of 36", 0, 36, false, false},
        {"fading suspended", 0, 100, true, false},
        {"the eye on its target", 0, 100, false, true},
    };
    for (const Case& c : cases) {
        m_world.files[kModelA].fileFlags = c.fileFlags;
        m_world.files[kModelA].top = c.top;
        Props* props = ImportProps({Placed(0, 12100, 12000, 0, 0, 50)});
        ASSERT_TRUE(props);
        PropsSetFadeEnabled(props, !c.suspended);
        IProps::Prop* prop = props->propArray[0];
        for (uint32_t frame = 1; frame < 40; ++frame) {
            View(props, eye, c.eyeOnTarget ? eye : target);
            Frame(props, 0.1f, frame);
            m_world.rayHits[(uintptr_t)GrOf(prop->model, 0)] = 100.0f;
        }
        EXPECT_EQ(prop->opacity, 1.0f) << c.what;
        EXPECT_FALSE(isnan(props->unitDirection[0])) << c.what;
        m_world.rayHits.clear();
    }
}

// ---- intersections ----

TEST_F(PropsTest, BoundsModelAndLineIntersections) {
    // Cylinder of radius 50 from z -100 (top) to 0 (bottom) at the origin.
    Props* props = ImportProps({Placed(0, 12000, 12000), Placed(1, 12500, 12000)});
    ASSERT_TRUE(props);
    const float eye[3] = {11000, 11000, -500}, target[3] = {11000, 11100, -500};
    View(props, eye, target);
    Frame(props, 0.1f, 1);  // reads the model's bounds
    struct Case {
        float start[3], direction[3], dist;
        bool  hit;
        float after;
    } cases[] = {
        {{11800, 12000, -50}, {1, 0, 0}, 400, true, 150},
        {{11800, 12000, -150}, {1, 0, 0}, 400, false, 400},
        {{11800, 12000, 10}, {1, 0, 0}, 400, false, 400},
        {{11800, 12060, -50}, {1, 0, 0}, 400, false, 400},
        {{11800, 12000, -50}, {1, 0, 0}, 100, false, 100},
        {{11950, 12000, -50}, {1, 0, 0}, 0.05f, false, 0.05f},
        {{12000, 12000, -300}, {0, 0, 1}, 400, true, 0},
        {{11800, 12000, -200}, {0.70710678f, 0, 0.70710678f}, 400, true, 150},
    };
    for (const Case& c : cases) {
        float dist = c.dist;
        EXPECT_EQ(PropsIntersectBounds(props, 0, c.start, c.direction, &dist), c.hit) << c.start[0] << "," << c.start[2];
        EXPECT_NEAR(dist, c.after, 1e-3) << c.start[0] << "," << c.start[2];
    }

    // Surfaces: only the models drawn this frame count.
    const float start[3] = {11800, 12000, -50}, along[3] = {1, 0, 0};
    ASSERT_TRUE(props->propArray[0]->model && props->propArray[1]->model);
    m_world.rayHits[(uintptr_t)GrOf(props->propArray[0]->model, 0)] = 150;
    std::vector<uint32_t> hidden(100, 0);
    View(props, eye, target, 1e9f, hidden.data(), hidden.data());
    Frame(props, 0.1f, 2);
    float dist = 1000;
    EXPECT_FALSE(PropsIntersectModel(props, 0, start, along, &dist)) << "not drawn this frame";
    EXPECT_EQ(dist, 1000.0f);
    View(props, eye, target);
    Frame(props, 0.1f, 3);
    EXPECT_TRUE(PropsIntersectModel(props, 0, start, along, &dist));
    EXPECT_EQ(dist, 150.0f);
    EXPECT_FALSE(PropsIntersectModel(props, 1, start, along, &dist));

    // Lines: no hit leaves the distance and writes zeros; hits pass the
    // distance on and the last prop hit is reported.
    uint32_t index = 7, layer = 7;
    dist = 25000;
    EXPECT_FALSE(PropsIntersectLine(props, start, along, &dist, &index, &layer));
    EXPECT_EQ(dist, 25000.0f);
    EXPECT_EQ(index + layer, 0u);
    m_world.layerHits[IdOf(props->propArray[0]->model)] = {2, 300};
    m_world.layerHits[IdOf(props->propArray[1]->model)] = {1, 700};
    EXPECT_TRUE(PropsIntersectLine(props, start, along, &dist, &index, &layer));
    EXPECT_EQ(dist, 300.0f);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(layer, 2u);

    // Altitudes: the layer is passed from 1; none without a model.
    float altitude = 5;
    const float point[3] = {12000, 12000, -40};
    EXPECT_EQ(PropsQueryAltitude(props, 1, 2, point, 0, &altitude), 1);
    EXPECT_EQ(altitude, -40.0f - 3.0f - (float)IdOf(props->propArray[1]->model) * 1000.0f);
    Props* bare = ImportProps({Placed(0, 0, 0)});
    EXPECT_EQ(PropsQueryAltitude(bare, 0, 0, point, 0, &altitude), 0);
    EXPECT_EQ(altitude, 0.0f);
}

// ---- the map's props row ----

TEST_F(PropsTest, AStrippedMapExpandsAndLoadsItsProps) {
    mapw::MapFile file = mapw::Smallest(mapw::STAGE_STRIP);
    file.Add(mapw::ChunkId(mapw::K_PROPS, mapw::STAGE_STRIP, true),
             mapw::Names({U16(IdName(kModelA)), U16(IdName(kModelB))}).b);
    file.Add(mapw::K_PROPS, mapw::STAGE_STRIP,
             mapw::PropsStripped({{0, 10, 10, 0, 0, 0, 0, 0, 0, {}}, {1, -10, 10, 0, 0, 0, 0, 0, 0, {}}}));
    const std::vector<uint8_t> stripped = file.Save();
    TArray<uint8_t> bloated;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    const int32_t live = IMapGetLiveComponents();
    ASSERT_TRUE(MapDataBloat(L"props", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             &progress, &bloated, nullptr, nullptr))
        << Log();
    EXPECT_EQ(IMapGetLiveComponents(), live) << "the expansion's own props are destroyed";
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"props", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map) << Log();
    ASSERT_TRUE(map->props);
    EXPECT_EQ(PropsGetCount(map->props), 2u);
    MapObjectDestroy(map);
    MapProgressFree(&progress);
    EXPECT_EQ(IMapGetLiveComponents(), live);
}

// ---- the map's keyed props and ray queries ----

// The default map (6144 units square around the origin, flat ground at z 0)
// with six props of its own and the two-plane path data, whose plane 1 is
// carried by prop 5's first collision layer.
class MapPropsTest : public PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        TimeSetContext(TIME_EPOCH_2001, 1000);
        TimeUseContextClock();
        ASSERT_EQ(1, MapLoad(L"(null)", 0, nullptr, nullptr));
        m_map = (MapObject*)PropContextGetSlot(PROP_SLOT_MAP);
        ASSERT_TRUE(m_map && m_map->terrain);
        std::vector<mapw::BloatedProp> placed;
        for (int i = 0; i < 4; ++i)
            placed.push_back(Placed(0, -2500.0f + 300.0f * (float)i, 2500));
        placed.push_back(Placed(0, 500, 0));  // 4: behind prop 5 along +x
        placed.push_back(Placed(1, 0, 0));    // 5: the deck, key 42
        mapw::PropsExtras extras;
        extras.keys = {{42, 5}};
        const mapw::Bytes payload = mapw::PropsBloated(placed, {}, {}, {}, extras);
        Props* props = PropsImport(m_map->params.rect, (uint32_t)payload.b.size(), payload.b.data(),
                                   m_names.c_str(), false);
        ASSERT_TRUE(props);
        if (m_map->props)
            PropsDestroy(m_map->props);
        m_map->props = props;
        const std::vector<uint8_t> path = pathw::Write(pathw::TwoPlanes()).b;
        if (m_map->path)
            PathDestroy(m_map->path);
        m_map->path = PathImport(m_map->params.rect, (uint32_t)path.size(), path.data(), nullptr);
        ASSERT_TRUE(m_map->path);
        Terrain* t = m_map->terrain;
        for (uint32_t y = 0; y <= t->dims.y; ++y)
            for (uint32_t x = 0; x <= t->dims.x; ++x)
                TiledGridAt4(&t->mapMgr.heights, x, y) = 0.0f;
        TerrainMapUpdateRanges(&t->mapMgr, 0, 0, t->m_gridDims.x, t->m_gridDims.y);
        TerrainSetCamera(m_map->terrain, {0, 0, -1000}, {}, 0);
        TerrainUpdateFlush(m_map->terrain);
        // Draw a frame: the models are built and count for surface tests.
        const float eye[3] = {-1000, 0, -500}, target[3] = {0, 0, -500};
        View(props, eye, target);
        Frame(props, 0.1f, 1);
        ASSERT_TRUE(props->propArray[5]->model);
    }
    void TearDown() override {
        MapDestroy();
        TimeUseRealClock();
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        PropsTest::TearDown();
    }
    HModel ModelOfProp(uint32_t index) { return m_map->props->propArray[index]->model; }

    PropContext* m_context = nullptr;
    MapObject*   m_map = nullptr;
};

TEST_F(MapPropsTest, KeyedPropsAndTheirPathPlane) {
    FakeModel& deck = ModelOf(ModelOfProp(5));
    const uint32_t sequence = deck.sequence;
    MapPropPlaySequence(43, 9, 4);
    EXPECT_EQ(deck.sequence, sequence) << "an unknown key is ignored";
    MapPropPlaySequence(42, 9, 4);
    EXPECT_EQ(deck.sequence, 9u);
    EXPECT_EQ(deck.sequenceFlags, 4u);
    const float adjust[5] = {0, 1, 0, 1, 1};
    const uint32_t adjusts = m_world.adjusts;
    MapPropSetColorAdjust(42, adjust);
    EXPECT_EQ(m_world.adjusts, adjusts + 1);
    MapPropSetColorAdjust(0x1002A, adjust);
    EXPECT_EQ(m_world.adjusts, adjusts + 1) << "keys are 16 bits; a wider one names no prop";
    EXPECT_STREQ(MapPropGetName(5), IdName(kModelB).c_str());
    EXPECT_EQ(MapPropGetName(6), nullptr);
    const uint32_t mode = PropsGetVisMode(m_map->props);
    MapPropsCycleVisMode();
    EXPECT_NE(PropsGetVisMode(m_map->props), mode);

    // The deck's walkable plane closes and opens; other layers and keys
    // carry none.
    PathState* path = m_map->path;
    MapPropSetPathPlane(42, 0, false);
    EXPECT_TRUE(PathIsPlaneDisabled(path, 1));
    MapPropSetPathPlane(43, 0, true);
    MapPropSetPathPlane(42, 1, true);
    EXPECT_TRUE(PathIsPlaneDisabled(path, 1));
    // The server's layer word is 32 bits: one past 16 bits is no layer 0.
    MapPropSetPathPlane(42, 0x10000, true);
    EXPECT_TRUE(PathIsPlaneDisabled(path, 1)) << "a wide layer names no plane";
    MapPropSetPathPlane(42, 0, true);
    EXPECT_FALSE(PathIsPlaneDisabled(path, 1));
}

TEST_F(MapPropsTest, RaysMeetTheNearestPropOrTheGround) {
    const Vec3 start = {-200, 0, -50}, along = {1, 0, 0};
    // Props: the nearest drawn surface wins, whatever the index order.
    m_world.rayHits[(uintptr_t)GrOf(ModelOfProp(5), 0)] = 170;
    m_world.rayHits[(uintptr_t)GrOf(ModelOfProp(4), 0)] = 660;
    struct Case {
        float    dist;
        bool     hit;
        uint32_t index;
        float    after;
    } cases[] = {{1000, true, 5, 170}, {100, false, 0, 100}};
    for (const Case& c : cases) {
        float dist = c.dist;
        uint32_t index = 7;
        EXPECT_EQ(MapIntersectProps(start, along, &dist, &index), c.hit) << c.dist;
        EXPECT_EQ(index, c.index) << c.dist;
        EXPECT_EQ(dist, c.after) << c.dist;
    }
    m_world.rayHits.erase((uintptr_t)GrOf(ModelOfProp(5), 0));
    float dist = 1000;
    uint32_t index = 0;
    EXPECT_TRUE(MapIntersectProps(start, along, &dist, &index));
    EXPECT_EQ(index, 4u);
    EXPECT_EQ(dist, 660.0f);

    // Lines: a prop layer gives its path plane; ground nearer than the
    // prop gives plane 0.
    m_world.layerHits[IdOf(ModelOfProp(5))] = {1, 150};
    Vec3 point;
    uint32_t plane = 9;
    EXPECT_EQ(MapIntersectLine(start, along, &point, &plane), 1);
    EXPECT_EQ(plane, 1u);
    EXPECT_NEAR(point.x, -50, 1e-3);
    EXPECT_EQ(point.z, -50.0f);
    const Vec3 down = {0.6f, 0, 0.8f};  // meets z 0 after 62.5
    EXPECT_EQ(MapIntersectLine(start, down, &point, &plane), 1);
    EXPECT_EQ(plane, 0u);
    EXPECT_NEAR(point.x, -162.5f, 0.05);
    EXPECT_NEAR(point.z, 0.0f, 0.05);
    // Nothing met: point and plane zeroed.
    m_world.layerHits.clear();
    plane = 9;
    EXPECT_EQ(MapIntersectLine(start, {0, 0, -1}, &point, &plane), 0);
    EXPECT_EQ(plane, 0u);
    EXPECT_EQ(point.x + point.y + point.z, 0.0f);
}

}  // namespace props_test
