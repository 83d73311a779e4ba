// Zones over recording stand-ins of the models and a terrain of the test's
// own: definitions and model records, the atlas layout, polygons against a
// point-in-polygon reference, rasters, the chunk's expansion and hostile
// payloads, population, the level windows, placements and the fade.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/map/mapint.h"
#include "engine/map/mapvis.h"
#include "engine/map/terrain/terrainint.h"
#include "engine/map/zones/zonesint.h"
#include "sightwriter.h"
#include "vxtest.h"
#include "zoneswriter.h"

#include <math.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zones_test {

using namespace IZones;

// ---- stand-ins ----

struct Recorder {
    // Keyed by model name. The model record test shows how a triple is read: kind 0 contributes a
    // height but no radius, while kind 1 gives both, so {1, 40, 300} makes a model of radius 40
    // and height 300.
    std::map<std::wstring, std::vector<float>> shapes;  // kind, a, b triples
    // Names without an entry read as 0, because the shape callback looks them up with operator[].
    std::map<std::wstring, uint32_t>           fileFlags;
    // Handles made and not yet closed. Models and ground-cover clusters share the set, so a single
    // emptiness check in TearDown covers both.
    std::set<uintptr_t>                        live;
    // Grows by one for every handle made and is never wound back. No handle is null or reused, and
    // an unchanged value across an update proves that nothing was created in it.
    uintptr_t                                  next = 0x1000;
    // The last alpha set on a handle, whether a model or a cluster.
    std::map<uintptr_t, uint32_t>              alpha;
    std::map<uintptr_t, uint32_t>              animations;
    // Sum of the time steps given to a model, which shows whether two views of one frame advanced
    // it once or twice.
    std::map<uintptr_t, float>                 animatedSeconds;
    // The answer to every occlusion ray, whatever its model and end points.
    bool                                       rayHits = false;
    // Instances per cluster handle. Entries stay after the cluster is closed, so a reader has to
    // filter them by the live set.
    std::map<uintptr_t, uint32_t>              clusterSizes;
};
// The callbacks below are plain function pointers and can capture nothing, so they reach the
// running test's recorder through this pointer. SetUp sets it before the table is installed.
Recorder* s_rec;

// The initialisers are matched to the members of IZonesOps by position, so a change in the order
// there has to be repeated here.
const IZonesOps s_ops = {
    [](const wchar_t*, const float*, uint32_t) -> HModel {
        const uintptr_t m = s_rec->next++;
        s_rec->live.insert(m);
        return (HModel)m;
    },
    [](HModel m) {
        // erase returns how many entries it removed: 0 means that the handle was closed before or
        // was never handed out.
        EXPECT_EQ(1u, s_rec->live.erase((uintptr_t)m)) << "closed twice or never made";
    },
    [](HModel, uint32_t) {},
    [](HModel, const float*, const float*, const float*) {},
    [](HModel, float) {},
    [](HModel, float) {},
    [](HModel m, uint32_t a) { s_rec->alpha[(uintptr_t)m] = a; },
    [](HModel m, float seconds, TArray<HGrModel>* list, uint32_t) {
        ++s_rec->animations[(uintptr_t)m];
        s_rec->animatedSeconds[(uintptr_t)m] += seconds;
        // The model itself goes into the list as its one graphics model, so the length of the list
        // after ZonesAnimate counts what was drawn.
        list->Add((HGrModel)m);
    },
    [](HGrModel, const float*, const float*, float*) { return s_rec->rayHits; },
    [](const wchar_t* name, TArray<float>* shapes, uint32_t* flags) {
        // find rather than operator[], so that an unknown name is reported as a missing file
        // instead of being added with no shapes.
        auto it = s_rec->shapes.find(name);
        if (it == s_rec->shapes.end())
            return false;
        for (float v : it->second)
            shapes->Add(v);
        *flags = s_rec->fileFlags[name];
        return true;
    },
    [](Terrain*, float, float) { return false; },
    [](const ClusterInstance* instances, uint32_t count, const float*) -> HGrModel {
        // Clusters draw on the same counter and live set as models, so their handles cannot
        // collide with a model's.
        const uintptr_t m = s_rec->next++;
        s_rec->live.insert(m);
        s_rec->clusterSizes[m] = count;
        // Whatever is merged into a cluster has to be marked as ground cover.
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(1u, instances[i].groundCover);
        return (HGrModel)m;
    },
    [](HGrModel m) { EXPECT_EQ(1u, s_rec->live.erase((uintptr_t)m)) << "cluster closed twice or never made"; },
    [](HGrModel m, uint32_t a) { s_rec->alpha[(uintptr_t)m] = a; },
};

// The name an archive file id has in a dependency list. The buffer holds two characters and the
// terminator that the string constructor needs.
std::wstring IdName(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return std::wstring(path);
}
// Copies unit by unit, which loses nothing where wchar_t has 16 bits; Import's cast of the list
// back to wchar_t relies on the same width.
std::u16string U16(const std::wstring& s) { return std::u16string(s.begin(), s.end()); }

// Consecutive on purpose: PopulationTest names its dependencies kTree + i, so model i of a
// definition is the i-th of these.
constexpr uint32_t kTree = 0x20100, kRock = 0x20101, kGrass = 0x20102, kFern = 0x20103;

// Fixture that routes the model operations into a recorder, captures the log and owns the terrain
// and every zones component that Import returns. Each test therefore also checks, at its end, that
// all models it caused to be made were closed exactly once.
class ZonesTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        s_rec = &m_rec;
        m_oldOps = IZonesSetOps(&s_ops);
        // The detail is a global setting that a component takes over when it is created, so it has
        // to be reset before a test loads anything.
        ZonesSetDetail(1);
    }
    void TearDown() override {
        // The order matters: the zones hold the terrain and close their models through the
        // installed operations. They go first, then the terrain, then the live set is checked, and
        // the former operations come back last.
        for (Zones* z : m_zones)
            ZonesDestroy(z);
        if (m_terrain)
            TerrainDestroy(m_terrain);
        EXPECT_TRUE(m_rec.live.empty()) << m_rec.live.size() << " models left open";
        IZonesSetOps(m_oldOps);
        ZonesSetDetail(1);
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    std::string Log() { return TestDrainLog(m_log); }

    // A flat terrain at z = 0 over chunks x chunks, the map's rectangle.
    void MakeTerrain(uint32_t chunks, float ground = 0.0f) {
        // Replaces the default rectangle. Loads after this call use the new one for both expansion
        // and import.
        m_rect = {0.0f, 0.0f, chunks * 3072.0f, chunks * 3072.0f};
        m_terrain = TerrainCreate(m_rect, 0);
        // The bounds are inclusive because a grid has one more row of heights than of cells: 4
        // chunks of 32 cells of 96 units need 129 x 129 values.
        for (uint32_t y = 0; y <= chunks * 32; ++y)
            for (uint32_t x = 0; x <= chunks * 32; ++x)
                TiledGridAt4(&m_terrain->mapMgr.heights, x, y) = ground;
        // The heights were written straight into the grid, so the ranges derived from them have to
        // be brought up to date by hand.
        TerrainMapUpdateRanges(&m_terrain->mapMgr, 0, 0, chunks, chunks);
    }

    // Expands the stripped chunk and imports the result.
    Zones* Load(const zonew::Chunk& chunk, const std::vector<uint32_t>& deps) {
        const mapw::Bytes stripped = chunk.Stripped();
        TArray<uint8_t> bloated;
        // A refused expansion gives null without trying the import; a caller cannot tell from the
        // result which stage refused.
        if (!ZonesBloat(m_rect, 0, (uint32_t)stripped.b.size(), stripped.b.data(), &bloated))
            return nullptr;
        return Import(bloated.Ptr(), bloated.Count(), deps);
    }
    // Imports an expanded chunk with the given file ids as its dependency names, in their order. A
    // component that loads is owned by the fixture and gets the terrain if there is one; a refused
    // one gives null and leaves nothing to free.
    Zones* Import(const void* data, uint32_t bytes, const std::vector<uint32_t>& deps) {
        std::vector<std::u16string> names;
        for (uint32_t id : deps)
            names.push_back(U16(IdName(id)));
        const std::u16string list = zonew::Deps(names);
        Zones* z = ZonesImport(m_rect, 0, bytes, data, (const wchar_t*)list.c_str());
        if (z) {
            m_zones.push_back(z);
            if (m_terrain)
                ZonesSetTerrain(z, m_terrain);
        }
        return z;
    }
    // The level is the lowest one wanted, not the sole one: asking for 1 returns level-3 trees
    // together with level-1 rocks. With onlySized set, models whose record has no radius are left
    // out.
    std::vector<ZonePlacement> Placements(Zones* z, uint32_t level, uint32_t onlySized = 0) {
        TArray<ZonePlacement> out;
        ZonesGetPlacements(z, level, onlySized, &out);
        return std::vector<ZonePlacement>(out.begin(), out.end());
    }

    Recorder             m_rec;
    const IZonesOps*     m_oldOps = nullptr;
    LogQueueReader*      m_log = nullptr;
    // The same 12288 units that MakeTerrain(4) gives, so tests without a terrain work on an equal
    // rectangle.
    MapRect              m_rect = {0.0f, 0.0f, 12288.0f, 12288.0f};
    Terrain*             m_terrain = nullptr;
    // Destroyed by TearDown. A test that destroys them itself has to clear the vector, or they
    // would be destroyed twice.
    std::vector<Zones*>  m_zones;
};

// The pairs are a cumulative share and the model's flags, so the last share is 1: {{0.6, a}, {1.0,
// b}} gives the first model 60 percent and the second the remaining 40.
zonew::Layer Layer(float radius, std::vector<std::pair<float, uint32_t>> models, uint8_t pattern = 0,
                   float density = 1.0f) {
    zonew::Layer l;
    l.radius = radius;
    l.models = std::move(models);
    l.pattern = pattern;
    l.density = density;
    return l;
}

// ---- Definitions and model records ----

TEST_F(ZonesTest, DefinitionLevelsFadesAndIdReuse) {
    // The fade distance is a base distance of the level less 500, 1000 or 2000 for fade class 0, 1
    // or 2, but at least half the base. At level 0, 1920 - 2000 would be negative, so 960 remains;
    // at level 4, 15360 - 1000 gives 14360.
    CZoneDefs defs;
    struct Case {
        float    radius;
        uint32_t fadeClass;
        uint32_t level;
        float    fade;
    } cases[] = {
        {9.59f, 2, 0, 960.0f},    // the half distance floors 1920 - 2000
        {9.6f, 0, 1, 3916.0f},    // exactly 9.6 is level 1: 4416 - 500
        {50.0f, 2, 3, 10288.0f},  // 12288 - 2000
        {200.0f, 7, 4, 14360.0f}, // an unknown fade class counts as 1
    };
    const wchar_t* name = L"m";
    for (const Case& c : cases) {
        const uint32_t counts = 1, flags = 0;
        const float cumulative = 1.0f, zero = 0.0f;
        const uint8_t pattern = 0;
        // One layer with one model, so every array has a single element and the address of a local
        // serves as the array.
        const ZoneDefArrays a = {1, &c.fadeClass, &c.radius, &zero, &zero, &zero, &pattern, &counts, &cumulative, &flags,
                                 &name};
        // Id 0 asks for a free id instead of naming one.
        ZoneDef* def = ZoneDefCreate(&defs, 0, a);
        ASSERT_TRUE(def);
        EXPECT_EQ(c.level, def->layers[0].level) << c.radius;
        EXPECT_EQ(c.fade, def->layers[0].fadeDistance) << c.radius;
    }
    // Ids 1..4 were handed out in order; purging frees them all, and the
    // most recently freed comes back first.
    EXPECT_EQ(5u, defs.m_defArray.Count());
    // A reference keeps definition 2 through the purge, which frees the unreferenced ones. Of the
    // freed ids 1, 3 and 4 the last is handed out first, hence the 4 expected below.
    ZoneDefAddRef(&defs, defs.m_defArray[2]);
    ZoneDefPurge(&defs);
    EXPECT_TRUE(defs.m_defArray[2]);
    const uint32_t counts = 0;
    const float zero = 0.0f;
    // A layer without models has no shares, flags or names to read, so those arrays may be null.
    // The definition is still created and the case is logged.
    const ZoneDefArrays empty = {1, &cases[0].fadeClass, &cases[0].radius, &zero, &zero,
                                 &zero, (const uint8_t*)"\0", &counts, nullptr, nullptr, nullptr};
    EXPECT_EQ(4u, ZoneDefCreate(&defs, 0, empty)->id);
    EXPECT_NE(std::string::npos, Log().find("Zone id #4 has zero models"));
    // Gives back the reference taken before the purge.
    ZoneDefRelease(&defs, defs.m_defArray[2]);
}

// A record's fade distance stays between 3000 and 16000: the small and the missing model end at
// the lower bound, the huge one at the upper. A file that cannot be read still gives a record,
// with zero sizes.
TEST_F(ZonesTest, ModelRecordsComeFromCollisionShapes) {
    m_rec.shapes[L"big"] = {0, 300, 100};
    m_rec.shapes[L"tiny"] = {0, 5, 10, 1, 7, 12};
    m_rec.shapes[L"huge"] = {0, 5000, 10};
    // This flag of the model file is what turns into the record's noFade.
    m_rec.fileFlags[L"tiny"] = 0x40;
    CZoneModels models;
    struct Case {
        const wchar_t* name;
        float          radius, height, fade;
        uint32_t       noFade;
    } cases[] = {
        {L"big", 0, 100, 4072.58f, 0},
        {L"tiny", 7, 12, 3000, 1},  // kind 1 gives radius and height
        {L"huge", 0, 10, 16000, 0},
        {L"missing", 0, 0, 3000, 0},
    };
    for (const Case& c : cases) {
        const ZoneModel* m = ZoneModelGet(&models, c.name);
        EXPECT_EQ(c.radius, m->radius) << c.name;
        EXPECT_EQ(c.height, m->height) << c.name;
        EXPECT_NEAR(c.fade, m->fade, 0.01f) << c.name;
        EXPECT_EQ(c.noFade, m->noFade) << c.name;
    }
    // Equal pointers mean that the second lookup found the existing record rather than making
    // another under a different spelling.
    EXPECT_EQ(ZoneModelGet(&models, L"BIG"), ZoneModelGet(&models, L"big"));  // names compare without case

    const wchar_t* names[] = {L"Grass", L"GRASS", L"fern"};
    const uint32_t sizes[][2] = {{64, 64}, {32, 32}, {16, 8}};
    // Names that differ in case are one entry and the first size wins, so 64 x 64 stays. The index
    // refers to the list of names, not to the table: fern keeps 2 although it is the second entry.
    GroundCoverTableSet(&models, 3, names, sizes);
    ASSERT_EQ(2u, models.m_groundCover.Count());
    EXPECT_EQ(1u, GroundCoverFind(&models, L"grass")->index);
    EXPECT_EQ(64u, GroundCoverFind(&models, L"grass")->width);
    EXPECT_EQ(2u, GroundCoverFind(&models, L"FERN")->index);
}

// ---- Atlas ----

TEST_F(ZonesTest, AtlasPlacesTexturesInBuddyBlocks) {
    // Sixteen textures of 512 x 512 fill 2048 x 2048 exactly, as 4 x 4 blocks. The seventeenth is
    // over the budget: the atlas keeps its size and the log receives the message checked after the
    // loop.
    struct Case {
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        uint32_t width, height;
        std::vector<std::pair<uint32_t, uint32_t>> places;  // empty: not checked
    } cases[] = {
        {{{64, 64}, {32, 32}}, 128, 64, {{0, 0}, {64, 0}}},
        {{{600, 600}}, 8, 8, {{0, 0}}},  // unusable sizes count as 8 x 8
        {{{32, 16}}, 32, 16, {{0, 0}}},
        {std::vector<std::pair<uint32_t, uint32_t>>(16, {512, 512}), 2048, 2048, {}},
        {std::vector<std::pair<uint32_t, uint32_t>>(17, {512, 512}), 2048, 2048, {}},
        {{}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Two spare values, so that the output pointer is a real one even for the case without
        // textures.
        std::vector<uint32_t> in, out(2 * c.sizes.size() + 2);
        for (auto s : c.sizes)
            in.push_back(s.first), in.push_back(s.second);
        uint32_t w, h;
        GroundCoverPackAtlas((uint32_t)c.sizes.size(), (const uint32_t(*)[2])in.data(), (uint32_t(*)[2])out.data(),
                             &w, &h);
        EXPECT_EQ(c.width, w) << c.sizes.size();
        EXPECT_EQ(c.height, h) << c.sizes.size();
        for (size_t i = 0; i < c.places.size(); ++i) {
            EXPECT_EQ(c.places[i].first, out[2 * i]);
            EXPECT_EQ(c.places[i].second, out[2 * i + 1]);
        }
    }
    EXPECT_NE(std::string::npos, Log().find("Maximum groundcover texture budget exceeded"));

    // Random sets that fit: every texture inside the atlas, none overlapping.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        const uint32_t n = 1 + rng() % 24;
        std::vector<uint32_t> in, out(2 * n);
        for (uint32_t i = 0; i < n; ++i) {
            // Gives squares and rectangles twice as wide as high, from 8 x 8 to 512 x 512: k = 5
            // makes 64 x 32 and k = 6 makes 64 x 64.
            const uint32_t k = rng() % 13, w = 8u << ((k + 1) / 2), h = 8u << (k / 2);
            in.push_back(w), in.push_back(h);
        }
        uint32_t w, h;
        GroundCoverPackAtlas(n, (const uint32_t(*)[2])in.data(), (uint32_t(*)[2])out.data(), &w, &h);
        // An atlas of the largest size may be a set that just fits or one that went over the
        // budget. The size does not tell which, so such rounds are not judged.
        if (w == 2048 && h == 2048)
            continue;
        for (uint32_t i = 0; i < n; ++i) {
            ASSERT_LE(out[2 * i] + in[2 * i], w);
            ASSERT_LE(out[2 * i + 1] + in[2 * i + 1], h);
            for (uint32_t j = 0; j < i; ++j) {
                // Two rectangles are disjoint when one ends before the other begins on either
                // axis; touching sides are allowed.
                const bool apart = out[2 * i] + in[2 * i] <= out[2 * j] || out[2 * j] + in[2 * j] <= out[2 * i] ||
                                   out[2 * i + 1] + in[2 * i + 1] <= out[2 * j + 1] ||
                                   out[2 * j + 1] + in[2 * j + 1] <= out[2 * i + 1];
                ASSERT_TRUE(apart) << "round " << round << ": " << i << " and " << j;
            }
        }
    }
}

// ---- Polygons, BSP and rasters ----

// Crossing-number containment of the closed polygon.
bool Inside(const std::vector<std::pair<float, float>>& p, float x, float y) {
    bool in = false;
    // j trails i and starts at the last vertex, so the closing edge is tested as well. For an
    // empty polygon the loop body does not run.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        // Comparing both ends with the same strict test counts a vertex lying exactly at y for one
        // side only, and it passes over horizontal edges, so the division below cannot be by zero.
        if ((p[i].second > y) != (p[j].second > y) &&
            x < (p[j].first - p[i].first) * (y - p[i].second) / (p[j].second - p[i].second) + p[i].first)
            in = !in;
    }
    return in;
}

// A star-shaped, generally concave polygon around (cx, cy), wound with its
// interior on the inside side of the edges.
std::vector<std::pair<float, float>> Star(std::mt19937& rng, float cx, float cy, uint32_t n) {
    std::uniform_real_distribution<float> radius(300.0f, 2500.0f);
    std::vector<std::pair<float, float>> p;
    for (uint32_t i = 0; i < n; ++i) {
        // The angles fall steadily through one full turn, so the edges do not cross whatever the
        // radii are, and the vertices run clockwise when y points up.
        const float a = -6.2831853f * (float)i / (float)n, r = radius(rng);
        p.push_back({cx + r * cosf(a), cy + r * sinf(a)});
    }
    return p;
}

// Compares the two ways the zone answers a containment question, exactly by its tree and coarsely
// by its raster, with an independent crossing test. The rounds use 5 to 60 vertices, below the
// limit of 100.
TEST_F(ZonesTest, BspAndRasterAgreeWithPointInPolygon) {
    m_rect = {0, 0, 12288, 12288};
    std::mt19937 rng(5);
    for (uint32_t round = 0; round < 6; ++round) {
        CZoneDefs defs;
        CZoneSet set(m_rect, true);
        const auto poly = Star(rng, 6000.0f + 37.0f * round, 6100.0f, 5 + 11 * round);
        std::vector<float> v;
        for (auto p : poly)
            v.push_back(p.first), v.push_back(p.second);
        // Nothing but the polygon is handed over, so the raster tested below is the one built from
        // it.
        Zone* zone = ZoneCreate(&set, &defs, 0, (uint32_t)poly.size(), v.data(), 0, 0.0f, ~0u, nullptr);
        ASSERT_TRUE(zone);
        // The stars reach from about 3500 to 8700, so this range gives points on both sides of the
        // outline.
        std::uniform_real_distribution<float> coord(3000.0f, 9000.0f);
        for (int i = 0; i < 3000; ++i) {
            const float x = coord(rng), y = coord(rng);
            ASSERT_EQ(Inside(poly, x, y), ZoneContainsPoint(&set, zone, x, y) != 0) << x << ", " << y;
        }
        // Every raster cell against samples of its area: 3 only when wholly
        // inside, 0 only when wholly outside.
        for (int32_t cy = zone->y0; cy < zone->y1; ++cy) {
            for (int32_t cx = zone->x0; cx < zone->x1; ++cx) {
                bool in = false, out = false;
                // Nine samples per axis, 24 units apart, cover the cell of 192 with its borders
                // included.
                for (int sy = 0; sy <= 8; ++sy)
                    for (int sx = 0; sx <= 8; ++sx) {
                        const bool s = Inside(poly, cx * 192.0f + sx * 24.0f, cy * 192.0f + sy * 24.0f);
                        in = in || s, out = out || !s;
                    }
                const uint32_t level = 1;  // a level-1 chunk is one raster cell
                const uint32_t c = ZoneCoverage(&set, zone, level, cx, cy);
                // Just the definite answers are checked. A boundary value promises nothing, and
                // the samples could miss a sliver that makes it right.
                if (c == 3) {
                    ASSERT_FALSE(out) << cx << ", " << cy;
                }
                if (c == 0) {
                    ASSERT_FALSE(in) << cx << ", " << cy;
                }

            }
        }
        // Clearing the set returns the zones' references to the definitions, so it has to happen
        // while defs still exists.
        ZoneSetClear(&set, &defs);
    }
}

// Works on squares whose edges fall on known raster columns, so the expected values can be
// counted: a raster cell is 192 units, a level-0 chunk half of that, and each level doubles the
// chunk's side.
TEST_F(ZonesTest, DiscsSquaresAndCoverageAtTheBounds) {
    CZoneDefs defs;
    CZoneSet set(m_rect, true);
    std::vector<float> v;
    for (auto p : zonew::Square(1920.0f, 1920.0f, 1152.0f))  // raster cells 10 to 16
        v.push_back(p.first), v.push_back(p.second);
    Zone* zone = ZoneCreate(&set, &defs, 0, 4, v.data(), 0, 0.0f, ~0u, nullptr);
    // 1920 / 192 = 10 is the first cell and (1920 + 1152) / 192 = 16 the first one past the end.
    EXPECT_EQ(10, zone->x0);
    EXPECT_EQ(16, zone->y1);
    // Four cells of two bits share a byte and a row has to fill whole bytes, so the six columns of
    // the square are widened to a multiple of 4.
    EXPECT_EQ(0, (zone->x1 - zone->x0) % 4);
    // An aligned square: 3 inside, 1 along its border (the border cells'
    // sides lie on the edges), 0 beyond.
    for (int32_t y = 10; y < 16; ++y)
        for (int32_t x = 10; x < 16; ++x)
            EXPECT_EQ(x == 10 || x == 15 || y == 10 || y == 15 ? 1u : 3u, ZoneCoverage(&set, zone, 1, x, y))
                << x << ", " << y;
    // Column 17 is past the square but within the widened width, where the padding has to read as
    // outside.
    EXPECT_EQ(0u, ZoneCoverage(&set, zone, 1, 17, 12));
    EXPECT_EQ(3u, ZoneCoverage(&set, zone, 1, 12, 12));
    // Level 2 chunk (6, 6) spans cells 12..13, wholly inside; level 0 chunks
    // are half a cell.
    EXPECT_EQ(3u, ZoneCoverage(&set, zone, 2, 6, 6));
    // Level-0 chunk 25 halves to cell 12, in the interior; chunk 21 in the next check halves to
    // cell 10, on the left border.
    EXPECT_EQ(3u, ZoneCoverage(&set, zone, 0, 25, 25));
    EXPECT_EQ(1u, ZoneCoverage(&set, zone, 0, 21, 25));
    // Cells beyond the raster's bounds are outside the zone, not an error.
    EXPECT_EQ(0u, ZoneCoverage(&set, zone, 1, 2, 2));
    // A disc of radius 10 centred 5 inside the left edge is refused; 4 fits.
    EXPECT_EQ(0u, ZoneContainsDisc(&set, zone, 1925.0f, 2500.0f, 10.0f));
    EXPECT_EQ(1u, ZoneContainsDisc(&set, zone, 1925.0f, 2500.0f, 4.0f));
    // The disc spans 2000 to 3000, inside the square's 1920 to 3072 on both axes.
    EXPECT_EQ(1u, ZoneContainsDisc(&set, zone, 2500.0f, 2500.0f, 500.0f));
    ZoneSetClear(&set, &defs);

    // A zone cut by the map's left edge at 1920: its cells from 10 on are
    // wholly inside, yet a level-3 chunk over cells 8..11 straddles the
    // bounds and is reported as a boundary.
    CZoneSet cut({1920.0f, 0.0f, 12288.0f, 12288.0f}, true);
    v.clear();
    for (auto p : zonew::Square(0.0f, 0.0f, 5000.0f))
        v.push_back(p.first), v.push_back(p.second);
    zone = ZoneCreate(&cut, &defs, 0, 4, v.data(), 0, 0.0f, ~0u, nullptr);
    // The polygon starts at 0, but the raster is cut to the set's rectangle, whose left side is
    // cell 1920 / 192 = 10.
    EXPECT_EQ(10, zone->x0);
    EXPECT_EQ(3u, ZoneCoverage(&cut, zone, 1, 10, 12));
    EXPECT_EQ(3u, ZoneCoverage(&cut, zone, 1, 11, 12));
    // A level-3 chunk is 4 cells wide: (2, 3) covers columns 8 to 11 and rows 12 to 15, and
    // columns 8 and 9 do not exist in this raster.
    EXPECT_EQ(1u, ZoneCoverage(&cut, zone, 3, 2, 3));
    ZoneSetClear(&cut, &defs);

    // Negative coordinates: level-0 chunk -1 reads raster column -1.
    CZoneSet west({-3072.0f, 0.0f, 3072.0f, 3072.0f}, true);
    v.clear();
    for (auto p : zonew::Square(-400.0f, 100.0f, 1000.0f))
        v.push_back(p.first), v.push_back(p.second);
    zone = ZoneCreate(&west, &defs, 0, 4, v.data(), 0, 0.0f, ~0u, nullptr);
    // -400 / 192 is about -2.08 and has to round down to -3; rounding towards zero would lose the
    // column with the left edge.
    EXPECT_EQ(-3, zone->x0);
    EXPECT_EQ(3u, ZoneCoverage(&west, zone, 0, -1, 5));  // column -1 lies inside the square
    EXPECT_EQ(3u, ZoneCoverage(&west, zone, 0, -2, 5));
    // Chunk -5 has to halve downwards to column -3, and chunk -7 below to -4, beyond the zone. A
    // division that truncates would give -2 and -3.
    EXPECT_EQ(1u, ZoneCoverage(&west, zone, 0, -5, 5));  // column -3 holds the left edge
    EXPECT_EQ(0u, ZoneCoverage(&west, zone, 0, -7, 5));
    ZoneSetClear(&west, &defs);
}

// ---- The chunk ----

zonew::Chunk Meadow() {
    // Two layers with two models and one make three, which take the dependency names in order.
    // With {kTree, kRock, kGrass}, ground-cover index 2 is therefore kGrass, the model of the
    // small layer.
    zonew::Chunk c;
    zonew::Def d;
    d.id = 3;
    d.layers = {Layer(30.0f, {{0.5f, 0}, {1.0f, 0}}), Layer(5.0f, {{1.0f, 0}})};
    c.defs = {d};
    c.groundCover = {2};
    c.groundCoverClasses = {5};
    zonew::Zone z;
    z.defId = 3;
    z.seed = 7;
    // The altitude is (q - 32768) x 50000 / 65536, a step of about 0.763. z grows downwards, so a
    // value above 32768 lies below the ground.
    z.quantised = 32768 + 131;  // about 100 below the ground at 0
    z.vertices = zonew::Square(1000.0f, 1000.0f, 4000.0f);
    c.zones = {z};
    return c;
}

TEST_F(ZonesTest, ExpansionIsStableAndImportsWhatWasWritten) {
    MakeTerrain(4);
    const zonew::Chunk c = Meadow();
    const mapw::Bytes stripped = c.Stripped();
    TArray<uint8_t> first, second;
    ASSERT_TRUE(ZonesBloat(m_rect, 0, (uint32_t)stripped.b.size(), stripped.b.data(), &first));
    // The second expansion writes to another buffer: bytes left uninitialised in the output would
    // be likely to show up as a difference.
    ASSERT_TRUE(ZonesBloat(m_rect, 0, (uint32_t)stripped.b.size(), stripped.b.data(), &second));
    ASSERT_EQ(first.Count(), second.Count());
    EXPECT_EQ(0, memcmp(first.Ptr(), second.Ptr(), first.Count()));

    Zones* z = Import(first.Ptr(), first.Count(), {kTree, kRock, kGrass});
    ASSERT_TRUE(z);
    ASSERT_EQ(1u, z->m_set.m_zones.Count());
    const Zone* zone = z->m_set.m_zones[0];
    EXPECT_EQ(3u, zone->def->id);
    EXPECT_EQ(7u, zone->seed);
    EXPECT_EQ(100.0f, zone->altitude);  // 131 x 0.7629 = 99.94, rounded
    EXPECT_EQ(2u, zone->def->layers.Count());
    EXPECT_EQ(1u, z->m_models.m_groundCover.Count());
    EXPECT_EQ(64u, z->m_models.m_groundCover[0]->width);  // class 5: 64 x 32
    EXPECT_EQ(32u, z->m_models.m_groundCover[0]->height);
    EXPECT_EQ(IdName(kGrass), z->m_models.m_groundCover[0]->name);

    struct Altitude {
        uint16_t q;
        float    z;
    } altitudes[] = {{32768, 0.0f}, {0, -25000.0f}, {65535, 24999.237f}};
    // Read from the expanded bytes, which keep the unrounded altitude; the rounding to whole units
    // seen above happens at import. The ends of the 16-bit range give -25000 and 32767 x 0.76294 =
    // 24999.237.
    for (const Altitude& a : altitudes) {
        zonew::Chunk one = c;
        one.zones[0].quantised = a.q;
        const mapw::Bytes s = one.Stripped();
        TArray<uint8_t> out;
        ASSERT_TRUE(ZonesBloat(m_rect, 0, (uint32_t)s.b.size(), s.b.data(), &out));
        // Sub-chunks 1 and 2 skipped by their sizes; then the zone count,
        // the definition id and the seed come before the altitude.
        size_t at = 8;
        // Each sub-chunk starts with one byte of id and four bytes of size, lowest byte first, so
        // a step is 5 plus the size. The walk starts at 8, after the chunk's own header.
        for (int skip = 0; skip < 2; ++skip)
            at += 5 + (out[at + 1] | out[at + 2] << 8 | out[at + 3] << 16 | (uint32_t)out[at + 4] << 24);
        ASSERT_EQ(3u, out[at]);
        float found;
        // 5 bytes of sub-chunk header, 4 of zone count, 4 of definition id and 1 of seed put the
        // altitude 14 bytes in. It is copied because nothing aligns it for a float.
        memcpy(&found, out.Ptr() + at + 5 + 4 + 4 + 1, 4);
        EXPECT_FLOAT_EQ(a.z, found) << a.q;
    }
}

TEST_F(ZonesTest, BloatedAltitudesVertexLimitAndEmptyChunks) {
    zonew::Chunk c;
    // A chunk without definitions and zones is valid and gives a component, whereas no bytes at
    // all, as in the next check, are refused.
    EXPECT_TRUE(Import(c.Bloated().b.data(), (uint32_t)c.Bloated().b.size(), {}));
    EXPECT_FALSE(ZonesImport(m_rect, 0, 0, nullptr, nullptr));

    c = Meadow();
    // All bits set makes every cell 3, wholly inside. A zone of 4 x 4 cells reads 4 of these
    // bytes.
    c.raster = std::vector<uint8_t>(64, 0xFF);
    zonew::Zone z = c.zones[0];
    // The expanded form is imported directly here, so this float counts and not the quantised
    // value. 12.6 and 12.4 lie on either side of a half and round to 13 and 12.
    z.altitude = 12.6f;
    z.bounds[2] = 4, z.bounds[3] = 4;
    zonew::Zone low = z;
    low.altitude = 12.4f;
    zonew::Zone hundred = z, many = z;
    // 96 points added to the square's 4 reach the limit of 100 exactly; the copy below gets one
    // more.
    for (int i = 0; i < 96; ++i)
        hundred.vertices.push_back({5000.0f - i, 5000.0f});
    many.vertices = hundred.vertices;
    many.vertices.push_back({4000.0f, 4000.0f});
    c.zones = {z, low, hundred, many};
    const mapw::Bytes b = c.Bloated();
    Zones* zones = Import(b.b.data(), (uint32_t)b.b.size(), {kTree, kRock, kGrass});
    ASSERT_TRUE(zones);
    // The zone with 101 vertices is left out and logged, but it does not fail the import of the
    // other three.
    ASSERT_EQ(3u, zones->m_set.m_zones.Count());
    EXPECT_EQ(13.0f, zones->m_set.m_zones[0]->altitude);
    EXPECT_EQ(12.0f, zones->m_set.m_zones[1]->altitude);
    EXPECT_EQ(100u, zones->m_set.m_zones[2]->vertexCount);
    EXPECT_NE(std::string::npos, Log().find("Zone vertex count exceeded 100"));
}

// Each case spoils one thing in a chunk that otherwise loads, so the refusal can be put down to
// that one change.
TEST_F(ZonesTest, HostileChunksAreRefused) {
    const zonew::Chunk good = Meadow();
    struct Case {
        const char* what;
        void (*edit)(zonew::Chunk*);
        // The names are chosen so that they are not the reason themselves: a doubled definition
        // needs six models, so that case brings six names.
        std::vector<uint32_t> deps;
    } cases[] = {
        {"wrong signature", [](zonew::Chunk* c) { c->signature = 1; }, {kTree, kRock, kGrass}},
        {"wrong version", [](zonew::Chunk* c) { c->version = 9; }, {kTree, kRock, kGrass}},
        {"huge id", [](zonew::Chunk* c) { c->defs[0].id = 0xFFFFFFF0u; }, {kTree, kRock, kGrass}},
        {"id 0", [](zonew::Chunk* c) { c->defs[0].id = 0; }, {kTree, kRock, kGrass}},
        {"id twice", [](zonew::Chunk* c) { c->defs.push_back(c->defs[0]); }, {kTree, kRock, kGrass, kTree, kRock, kGrass}},
        {"model counts do not add up", [](zonew::Chunk* c) { c->defs[0].modelCountDelta = 1; }, {kTree, kRock, kGrass, kFern}},
        {"fewer names than models", [](zonew::Chunk*) {}, {kTree, kRock}},
        {"ground cover index past the names", [](zonew::Chunk* c) { c->groundCover = {3}; }, {kTree, kRock, kGrass}},
        {"raster past the bytes", [](zonew::Chunk* c) { c->zones[0].rasterOffset = 1; }, {kTree, kRock, kGrass}},
        {"raster bounds reversed", [](zonew::Chunk* c) { c->zones[0].bounds[0] = 8; }, {kTree, kRock, kGrass}},
        {"raster width not whole bytes", [](zonew::Chunk* c) { c->zones[0].bounds[2] = 3; }, {kTree, kRock, kGrass}},
    };
    for (const Case& k : cases) {
        zonew::Chunk c = good;
        // 4 x 16 cells of two bits fill these 16 bytes exactly, so an offset of 1 already runs
        // past the end and a start column of 8 lies beyond the end column of 4.
        c.raster = std::vector<uint8_t>(16, 0xFF);
        c.zones[0].bounds[2] = 4, c.zones[0].bounds[3] = 16;
        // Applied last, so that it overrides the bounds and raster set just before.
        k.edit(&c);
        const mapw::Bytes b = c.Bloated();
        EXPECT_FALSE(Import(b.b.data(), (uint32_t)b.b.size(), k.deps)) << k.what;
    }
    // Every cut of a good chunk, both stages.
    zonew::Chunk c = good;
    c.raster = std::vector<uint8_t>(16, 0xFF);
    c.zones[0].bounds[2] = 4, c.zones[0].bounds[3] = 16;
    const mapw::Bytes bloated = c.Bloated(), stripped = c.Stripped();
    // The whole chunk has to load first, otherwise the refusals below would say nothing about the
    // cuts.
    ASSERT_TRUE(Import(bloated.b.data(), (uint32_t)bloated.b.size(), {kTree, kRock, kGrass}));
    for (size_t cut = 0; cut < bloated.b.size(); ++cut) {
        // Copied into a block of exactly the cut length, so that a read past the cut leaves the
        // allocation and can be caught by a memory checker.
        std::vector<uint8_t> part(bloated.b.begin(), bloated.b.begin() + cut);
        EXPECT_FALSE(Import(part.data(), (uint32_t)cut, {kTree, kRock, kGrass})) << "bloated cut at " << cut;
    }
    for (size_t cut = 0; cut < stripped.b.size(); ++cut) {
        std::vector<uint8_t> part(stripped.b.begin(), stripped.b.begin() + cut);
        TArray<uint8_t> out;
        EXPECT_FALSE(ZonesBloat(m_rect, 0, (uint32_t)cut, part.data(), &out)) << "stripped cut at " << cut;
        // A failed expansion hands over no partial output.
        EXPECT_EQ(0u, out.Count());
    }
    // A dependency that names a path rather than archive content.
    const std::u16string list = zonew::Deps({u"C:\\evil.mdl", u"b", u"c"});
    // The chunk itself is the one that loaded above, so the name list alone causes the refusal.
    EXPECT_FALSE(ZonesImport(m_rect, 0, (uint32_t)bloated.b.size(), bloated.b.data(), (const wchar_t*)list.c_str()));
}

}  // namespace zones_test

namespace zones_test {

// ---- Population ----

// A map of 4 x 4 chunks (12288 units) of flat ground at z = 0 with one
// zone over most of it; the definition's layers are the case's.
class PopulationTest : public ZonesTest {
protected:
    // Builds terrain, definition and zone and loads them through both stages. altitudeQ counts
    // quantisation steps from ground level: 131 puts the zone 100 below the ground and -131 puts
    // it 100 above. deps is the number of names, which may exceed the number of models in the
    // layers.
    Zones* Meadow(const std::vector<zonew::Layer>& layers, float altitudeQ = 131.0f, uint32_t deps = 4,
                  std::vector<uint32_t> groundCover = {}) {
        MakeTerrain(4);
        zonew::Chunk c;
        zonew::Def d;
        d.id = 1;
        d.layers = layers;
        c.defs = {d};
        zonew::Zone z;
        z.seed = 21;
        z.quantised = (uint16_t)(32768 + altitudeQ);
        // Clockwise with y up, the same winding as Star, and with slanted sides so that many
        // chunks are cut by an edge.
        z.vertices = {{1500, 1500}, {1700, 10500}, {10800, 10000}, {10400, 1200}};
        c.zones = {z};
        c.groundCover = groundCover;
        c.groundCoverClasses.assign(groundCover.size(), 6);
        std::vector<uint32_t> names;
        for (uint32_t i = 0; i < deps; ++i)
            names.push_back(kTree + i);
        return Load(c, names);
    }
};

// Turns placements into their raw bits, so that comparing them is exact and a difference in the
// last digit counts.
std::vector<uint32_t> Bits(const std::vector<ZonePlacement>& p) {
    std::vector<uint32_t> out;
    for (const ZonePlacement& z : p) {
        const float* f = z.position;
        // Runs from position across the following members, 3 + 3 + 3 + 1 + 1 floats, which
        // requires them to stand in that order without gaps in ZonePlacement.
        for (int i = 0; i < 11; ++i) {  // position, forward, up, radius, scale
            uint32_t b;
            memcpy(&b, f + i, 4);
            out.push_back(b);
        }
    }
    return out;
}

// Repeats one population within the run and then compares it with a fixed digest. The digest
// depends on every bit and on the order of the placements, so any change to the random sequence or
// to the arithmetic shows here.
TEST_F(PopulationTest, PlacementsRepeatAndAreTheSameOnBothTargets) {
    m_rec.shapes[IdName(kTree)] = {0, 40, 300};
    m_rec.shapes[IdName(kRock)] = {0, 12, 30};
    zonew::Layer big = Layer(50.0f, {{0.6f, 0x4}, {1.0f, 0x20}});
    big.scale = 0.3f;
    big.clearance = 80.0f;
    zonew::Layer small = Layer(12.0f, {{1.0f, 0x800}}, 1);
    small.scale = 0.2f;
    Zones* z = Meadow({big, small});
    ASSERT_TRUE(z);
    const std::vector<ZonePlacement> first = Placements(z, 0), second = Placements(z, 0);
    ASSERT_GT(first.size(), 50u);
    EXPECT_EQ(Bits(first), Bits(second));
    const std::vector<std::pair<float, float>> poly = {{1500, 1500}, {1700, 10500}, {10800, 10000}, {10400, 1200}};
    // The usual FNV-1a start value and prime, applied to whole 32-bit words instead of bytes.
    uint32_t digest = 2166136261u;
    for (const ZonePlacement& p : first) {
        // Squares of positions 0 and 1 reach 0.2 chunks (at most 154 units at
        // level 3) past a chunk that lies wholly inside.
        const float m = 160.0f;
        // A placement can overshoot its chunk up and right but not down or left, so the point is
        // shifted back by the margin on either axis or on both before it is given up.
        EXPECT_TRUE(Inside(poly, p.position[0], p.position[1]) || Inside(poly, p.position[0] - m, p.position[1]) ||
                    Inside(poly, p.position[0], p.position[1] - m) ||
                    Inside(poly, p.position[0] - m, p.position[1] - m))
            << p.position[0] << ", " << p.position[1];
        // The larger of the two layers' scale spreads is 0.3, so all scales lie within 1 - 0.3 and
        // 1 + 0.3.
        EXPECT_GE(p.scale, 0.7f - 1e-6f);
        EXPECT_LE(p.scale, 1.3f + 1e-6f);
        EXPECT_NEAR(1.0f, p.forward[0] * p.forward[0] + p.forward[1] * p.forward[1] + p.forward[2] * p.forward[2],
                    1e-4f);
    }
    for (uint32_t b : Bits(first))
        digest = (digest ^ b) * 16777619u;
    // The same value on the 32-bit and the 64-bit program: single-precision
    // arithmetic only, the heading's sine and cosine included.
    EXPECT_EQ(3605117994u, digest) << "placements: " << first.size();
}

TEST_F(PopulationTest, DensityPatternsAndCompetingLayers) {
    // Density 0 places nothing.
    EXPECT_TRUE(Placements(Meadow({Layer(20.0f, {{1.0f, 0}}, 0, 0.0f)}), 2).empty());
    // Clears the way for a second load within this test: zones first, then their terrain. Emptying
    // the vector and the pointer keeps TearDown from destroying them again.
    for (Zones* z : m_zones)
        ZonesDestroy(z);
    m_zones.clear();
    TerrainDestroy(m_terrain);
    m_terrain = nullptr;

    // Pattern 4 fills every free position at the far corner of its square;
    // a second layer of the level finds no free position.
    Zones* z = Meadow({Layer(20.0f, {{1.0f, 0}}, 4), Layer(25.0f, {{1.0f, 0}}, 0)});
    const std::vector<ZonePlacement> p = Placements(z, 2);
    ASSERT_FALSE(p.empty());
    const float corners[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
    // Every placement stands at a far corner; the chunks of [3072, 4608)
    // (level-2 chunks 8 to 11), wholly inside the zone, get all five, all
    // of the first layer.
    std::map<std::pair<int, int>, uint32_t> perChunk;
    for (const ZonePlacement& q : p) {
        int k = -1;
        for (int i = 0; i < 5; ++i) {
            // A square starts at its corner and reaches 0.4 of the chunk; the placement stands one
            // radius short of the far end. For position 0 that is 384 x 1.0 - 20 = 364 and 384 x
            // 1.2 - 20 = 440.8, which is already in the next chunk up.
            const float x = 384.0f * (corners[i][0] + 0.4f) - 20.0f, y = 384.0f * (corners[i][1] + 0.4f) - 20.0f;
            // Taking the offset away leaves a whole number of chunks exactly when the placement
            // stands at this corner, and that number is the chunk it came from.
            const float cx = (q.position[0] - x) / 384.0f, cy = (q.position[1] - y) / 384.0f;
            if (fabsf(cx - roundf(cx)) < 1e-4f && fabsf(cy - roundf(cy)) < 1e-4f) {
                k = i;
                const std::pair<int, int> chunk = {(int)roundf(cx), (int)roundf(cy)};
                if (chunk.first >= 8 && chunk.first < 12 && chunk.second >= 8 && chunk.second < 12) {
                    ++perChunk[chunk];
                    EXPECT_EQ(IdName(kTree), q.modelName) << "the second layer placed";
                }
            }
        }
        // Held to trees alone: near the zone's edge a position that the first layer could not use
        // may still go to the second.
        if (q.modelName == IdName(kTree)) {
            EXPECT_GE(k, 0) << q.position[0] << ", " << q.position[1];
        }
    }
    // Chunks 8 to 11 on both axes are 4 x 4 = 16.
    EXPECT_EQ(16u, perChunk.size());
    for (const auto& c : perChunk)
        EXPECT_EQ(5u, c.second) << c.first.first << ", " << c.first.second;
}

// Trees are level 3 with chunks of 768, rocks level 1 with chunks of 192, and the last layer is
// level 0. The test measures that a smaller layer keeps out of the clearance of the larger objects
// in the chunk above it.
TEST_F(PopulationTest, SpacingFloatingAndSizedPlacements) {
    m_rec.shapes[IdName(kTree)] = {0, 50, 300};
    m_rec.shapes[IdName(kRock)] = {0, 5, 10};
    zonew::Layer big = Layer(60.0f, {{1.0f, 0}});
    big.clearance = 150.0f;
    zonew::Layer small = Layer(12.0f, {{1.0f, 0}});
    zonew::Layer grass = Layer(4.0f, {{1.0f, 0}});
    Zones* z = Meadow({big, small, grass});
    ASSERT_TRUE(z);
    const std::vector<ZonePlacement> all = Placements(z, 1);
    uint32_t trees = 0, rocks = 0, tested = 0;
    // The chunk a placement came from, when its place tells (squares of
    // positions 0 and 1 reach 0.2 chunks into the next chunk up and right).
    auto chunkOf = [](const ZonePlacement& q, float size, int32_t* cx, int32_t* cy) {
        // In the lowest fifth of a chunk a placement may have come from the neighbour below or to
        // the left, so its origin is unclear. For size 768 that is the first 153.6 units: x = 800
        // lies 32 into chunk 1 and is skipped.
        const float fx = fmodf(q.position[0], size), fy = fmodf(q.position[1], size);
        *cx = (int32_t)floorf(q.position[0] / size), *cy = (int32_t)floorf(q.position[1] / size);
        return fx >= 0.2f * size && fy >= 0.2f * size;
    };
    for (const ZonePlacement& a : all) {
        int32_t tx, ty;
        if (a.modelName != IdName(kTree) || !chunkOf(a, 768.0f, &tx, &ty))
            continue;
        ++trees;
        for (const ZonePlacement& b : all) {
            int32_t rx, ry;
            // Four level-1 chunks fit along a level-3 chunk, so shifting by 2 gives the ancestor.
            // Rocks under another ancestor are not compared, as the clearance applies to a chunk's
            // own ancestors.
            if (b.modelName != IdName(kRock) || !chunkOf(b, 192.0f, &rx, &ry) || rx >> 2 != tx || ry >> 2 != ty)
                continue;
            // Counted so that the test cannot pass merely because no pair qualified.
            ++tested;
            const float dx = a.position[0] - b.position[0], dy = a.position[1] - b.position[1];
            EXPECT_GE(dx * dx + dy * dy, (12.0f + 150.0f) * (12.0f + 150.0f)) << "a rock within its ancestor's clearance";
        }
    }
    EXPECT_GT(tested, 20u);
    for (const ZonePlacement& b : all)
        rocks += b.modelName == IdName(kRock);
    EXPECT_GT(trees, 10u);
    EXPECT_GT(rocks, 10u);
    // Level 0 is ground cover: never a placement.
    for (const ZonePlacement& q : all)
        EXPECT_NE(IdName(kGrass), q.modelName);
    // Only sized: the rock's record has radius 0 (kind 0 shapes give none).
    EXPECT_TRUE(Placements(z, 1, 1).empty());
}

// The flag 0x40 marks a floating model, which takes its height from the zone's altitude where that
// lies above the ground; without the flag the height comes from the terrain.
TEST_F(PopulationTest, FloatingModelsNeedGroundBelowTheZone) {
    // The zone's altitude 100 above the ground (z = -100): floating models
    // stand at it.
    Zones* wet = Meadow({Layer(30.0f, {{1.0f, 0x40}})}, -131.0f);
    std::vector<ZonePlacement> p = Placements(wet, 1);
    ASSERT_FALSE(p.empty());
    for (const ZonePlacement& q : p)
        EXPECT_EQ(-100.0f, q.position[2]);
    // Below the ground they find no water; plain models stand on the ground
    // (at least 16 above the zone).
    Zones* dry = Meadow({Layer(30.0f, {{1.0f, 0x40}}), Layer(30.0f, {{1.0f, 0}})}, 131.0f);
    p = Placements(dry, 1);
    ASSERT_FALSE(p.empty());
    for (const ZonePlacement& q : p) {
        EXPECT_EQ(IdName(kRock), q.modelName);
        EXPECT_EQ(0.0f, q.position[2]);
    }
}

// The first layer has a density of 0.5 and leaves positions free, which the last layer would take
// if it were reached. Finding trees alone shows that the unknown pattern ends the population
// there.
TEST_F(PopulationTest, AnUnknownPatternKeepsWhatWasPlacedBefore) {
    zonew::Layer first = Layer(20.0f, {{1.0f, 0}}, 0, 0.5f);
    zonew::Layer broken = Layer(20.0f, {{1.0f, 0}}, 7);
    zonew::Layer last = Layer(20.0f, {{1.0f, 0}}, 0);
    Zones* z = Meadow({first, broken, last}, 131.0f, 3);
    ASSERT_TRUE(z);
    const std::vector<ZonePlacement> p = Placements(z, 2);
    ASSERT_FALSE(p.empty());
    for (const ZonePlacement& q : p)
        EXPECT_EQ(IdName(kTree), q.modelName);
    EXPECT_NE(std::string::npos, Log().find("unknown pattern 7"));
}

}  // namespace zones_test

namespace zones_test {

// ---- The zone map: windows, visible lists, fade ----

class ZoneMapTest : public PopulationTest {
protected:
    void SetUp() override {
        PopulationTest::SetUp();
        // Recorded after the base SetUp and before any load, so each model record made in these
        // tests sees these shapes.
        m_rec.shapes[IdName(kTree)] = {0, 30, 100};
        m_rec.shapes[IdName(kRock)] = {0, 10, 20};
    }
    void Update(Zones* z, float x, float y, float tx, float ty) {
        // The camera is 300 above flat ground, since z grows downwards, and the target is on the
        // ground.
        const float camera[3] = {x, y, -300.0f}, target[3] = {tx, ty, 0.0f};
        ZonesUpdate(z, camera, target);
    }
    // Every bit of one visibility level set, the others clear.
    static void OnlyLevel(uint32_t level) {
        // Writes into the map's global visibility bits, so the state lasts until something sets
        // them again. It has to run before the Update that is meant to see it.
        for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type) {
            for (uint32_t l = 0; l < MAP_VIS_LEVELS; ++l) {
                const uint32_t* end;
                uint32_t* bits = const_cast<uint32_t*>(MapVisGetLevel(type, l, &end));
                memset(bits, l == level ? 0xFF : 0, (end - bits) * sizeof(uint32_t));
            }
        }
    }
};

TEST_F(ZoneMapTest, WindowsFollowTheCameraAndComeBackTheSame) {
    Zones* z = Meadow({Layer(30.0f, {{1.0f, 0}}), Layer(60.0f, {{1.0f, 0}})});
    ASSERT_TRUE(z);
    // Switches the occlusion fade on for this component.
    ZonesEnableOcclusionFade(z, 1);
    MapVisSetAllVisible();
    Update(z, 6000, 6000, 6500, 6500);
    const size_t made = m_rec.live.size();
    ASSERT_GT(made, 100u);
    // A multiset compares the props without regard to their order in the list, which may differ
    // after chunks were released and made again.
    auto positions = [&] {
        std::multiset<std::vector<float>> out;
        for (const Prop* p : z->m_map.m_visibleProps[0])
            out.insert({p->position[0], p->position[1], p->position[2], p->forward[0], p->scale});
        return out;
    };
    const auto before = positions();
    // Every model alive is in the visible list, with none left over.
    EXPECT_EQ(made, before.size());

    // Within one level-1 chunk nothing is released or made.
    const uintptr_t next = m_rec.next;
    Update(z, 6010, 6005, 6500, 6500);
    EXPECT_EQ(next, m_rec.next);
    // Far away and back: every level recentres twice, the same props return.
    Update(z, 100, 11000, 600, 11500);
    // Back at the first place the props are populated afresh, so matching positions, headings and
    // scales rest on the population being repeatable.
    Update(z, 6000, 6000, 6500, 6500);
    EXPECT_GT(m_rec.next, next);
    EXPECT_EQ(made, m_rec.live.size());
    EXPECT_EQ(before, positions());
    // A camera far outside the map clamps every window to its edge.
    Update(z, -1.0e6f, -1.0e6f, 0, 0);
    EXPECT_TRUE(z->m_map.m_visibleProps[0].IsEmpty());
    EXPECT_TRUE(m_rec.live.empty());
}

TEST_F(ZoneMapTest, PropsOfLevelNReadVisibilityLevelNMinusOne) {
    // Layers of levels 2 (radius 30) and 3 (radius 60).
    Zones* z = Meadow({Layer(30.0f, {{1.0f, 0}}), Layer(60.0f, {{1.0f, 0}})});
    ASSERT_TRUE(z);
    struct Case {
        uint32_t visLevel;
        bool     level2, level3;
    } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}, {4, false, false}};
    // Raised a little for every case, because changed visibility bits alone do not rebuild the
    // lists.
    float x = 6000.0f;
    for (const Case& c : cases) {
        OnlyLevel(c.visLevel);
        x += 1.0f;  // a move rebuilds the lists
        Update(z, x, 6000, 6500, 6500);
        // Indexed by prop level, 0 to 4.
        bool seen[5] = {};
        for (const Prop* p : z->m_map.m_visibleProps[0])
            seen[p->level] = true;
        EXPECT_EQ(c.level2, seen[2]) << "visibility level " << c.visLevel;
        EXPECT_EQ(c.level3, seen[3]) << "visibility level " << c.visLevel;
        // List 0 belongs to the normal view and list 1 to the reflection; both take the same props
        // here.
        EXPECT_EQ(z->m_map.m_visibleProps[0].Count(), z->m_map.m_visibleProps[1].Count());
    }
}

TEST_F(ZoneMapTest, HighDetailStaysInsideTheVisibilityWindow) {
    // Set before the load, since the component copies the detail when it is made. The change back
    // to 1 further down leaves it at 3.
    ZonesSetDetail(3);
    Zones* z = Meadow({Layer(30.0f, {{1.0f, 0}})});
    ASSERT_TRUE(z);
    EXPECT_EQ(3u, z->m_map.m_detail);
    ZonesSetDetail(1);
    EXPECT_EQ(3u, z->m_map.m_detail) << "a loaded component keeps its distances";
    MapVisSetAllVisible();
    Update(z, 6000, 6000, 6500, 6500);
    // The window of 25 visibility chunks around the camera's: nothing from
    // further away is listed, although the level's window reaches further.
    for (const Prop* p : z->m_map.m_visibleProps[0]) {
        EXPECT_LT(fabsf(p->position[0] - 6000.0f), 13 * 3072.0f);
        EXPECT_LT(fabsf(p->position[1] - 6000.0f), 13 * 3072.0f);
    }
    ZonesSetDetail(0);
    // Made directly and not through Import, so this test has to destroy it. A detail of 0 is
    // raised to 1.
    Zones* plain = ZonesCreate(m_rect, 0);
    EXPECT_EQ(1u, plain->m_map.m_detail);
    TArray<HGrModel> models;
    // A component without zones or terrain has to go through the whole sequence of update,
    // animation and placements and come out with empty results.
    Update(plain, 6000, 6000, 6500, 6500);
    ZonesAnimate(plain, 0, 0.1f, 1.0f, 1, &models);
    EXPECT_EQ(0u, models.Count());
    TArray<ZonePlacement> placements;
    ZonesGetPlacements(plain, 1, 0, &placements);
    EXPECT_EQ(0u, placements.Count());
    ZonesDestroy(plain);
}

// Props of a chunk lie together in one run, and released runs are kept by their length for the
// next chunk of the same count. This drives the store directly, without a population.
TEST_F(ZoneMapTest, RunsOfReleasedChunksAreReused) {
    CZones z(m_rect, 0, true);
    ZoneLevel& l = z.m_map.m_levels[1];
    const int32_t window[4] = {0, 0, 8, 8};
    // Sets the window by hand, which an update would otherwise do; the chunks used below have to
    // lie within 0 to 7.
    memcpy(l.valid, window, sizeof(window));
    Prop props[3] = {};
    // The mask has one bit per prop, so the count has to match the number of bits: 0x7 has three.
    ZoneMapStoreChunk(&z.m_map, 1, 2, 2, 0x7, 3, props);
    ZoneMapStoreChunk(&z.m_map, 1, 3, 2, 0x7, 3, props);
    uint32_t mask;
    Prop* first;
    ASSERT_EQ(3u, ZoneMapReadChunk(&z.m_map, 1, 2, 2, &mask, &first));
    EXPECT_EQ(0x7u, mask);
    // Half-open bounds, so this is the single chunk (2, 2).
    const int32_t one[4] = {2, 2, 3, 3};
    ZoneMapRelease(&z, 1, one);
    Prop* again;
    EXPECT_EQ(0u, ZoneMapReadChunk(&z.m_map, 1, 2, 2, &mask, &again));
    // 0x13 has bits 0, 1 and 4, again three props but in other positions: the run is chosen by the
    // count and not by the mask.
    ZoneMapStoreChunk(&z.m_map, 1, 5, 5, 0x13, 3, props);
    ASSERT_EQ(3u, ZoneMapReadChunk(&z.m_map, 1, 5, 5, &mask, &again));
    EXPECT_EQ(first, again);
    // Index 2 holds the runs of three. Two runs make 6 props; a third run instead of a reused one
    // would make 9.
    EXPECT_EQ(6u, z.m_map.m_runs[2].Count());
}

// Covers the two fades separately: first opacity by distance, computed on a copied prop, then the
// occlusion timer and opacity, stepped frame by frame on a prop between the camera and its target.
TEST_F(ZoneMapTest, FadeByDistanceAndOcclusion) {
    // One level-2 layer (fade start 6296 at detail 1, cut-off 7296).
    Zones* z = Meadow({Layer(30.0f, {{1.0f, 0}})});
    ASSERT_TRUE(z);
    CZoneMap& map = z->m_map;
    MapVisSetAllVisible();
    Update(z, 6000, 6000, 6500, 6500);
    ASSERT_FALSE(map.m_visibleProps[0].IsEmpty());
    // A copy, so that it can be moved about without disturbing the listed prop.
    Prop probe = *map.m_visibleProps[0][0];
    EXPECT_EQ(2u, probe.level);
    EXPECT_EQ(6296.0f, probe.layer->fadeDistance);
    // The opacity falls in a straight line over the 1000 units after the fade start: at 6796 half
    // of them are used up, which leaves 0.5.
    struct Case {
        float distance, opacity;
    } cases[] = {{6296.0f, 1.0f}, {6796.0f, 0.5f}, {7296.0f, 0.0f}, {9000.0f, 0.0f}, {100.0f, 1.0f}};
    for (const Case& c : cases) {
        probe.position[0] = map.m_camera[0] + c.distance;
        probe.position[1] = map.m_camera[1];
        EXPECT_NEAR(c.opacity, ZonePropDistanceOpacity(&map, probe), 1e-4f) << c.distance;
    }

    // Occlusion: the prop nearest the camera, the target beyond it.
    Prop* prop = nullptr;
    for (Prop* p : map.m_visibleProps[0])
        if (!prop || fabsf(p->position[0] - 6000) + fabsf(p->position[1] - 6000) <
                         fabsf(prop->position[0] - 6000) + fabsf(prop->position[1] - 6000))
            prop = p;
    const float px = prop->position[0], py = prop->position[1];
    // Camera 400 before the prop and target 400 behind it, on one line, so the prop lies between
    // the two.
    Update(z, px, py - 400.0f, px, py + 400.0f);
    // The update may have rebuilt the lists: find the prop again.
    prop = nullptr;
    for (Prop* p : map.m_visibleProps[0])
        if (p->position[0] == px && p->position[1] == py)
            prop = p;
    ASSERT_TRUE(prop);
    TArray<HGrModel> models;
    uint32_t stamp = 10;
    // One frame. The stamp is new each time because a repeated one counts as the same frame and
    // does not advance the animation.
    auto animate = [&](float seconds) {
        models.SetCount(0);
        ZonesAnimate(z, 0, seconds, 0.0f, ++stamp, &models);
    };
    m_rec.rayHits = true;
    // A prop has to occlude for 1.5 s before it starts to fade: three steps of 0.5 empty the timer
    // and leave the opacity at 1.
    for (int i = 0; i < 3; ++i)
        animate(0.5f);  // the timer runs out: 1.5 s
    EXPECT_EQ(0.0f, prop->occlusionTimer);
    EXPECT_EQ(1.0f, prop->opacity);
    animate(0.25f);
    // The fade runs at 2 per second, so 0.25 s takes 0.5 away. The full second after it would go
    // below zero but stops at 0.2.
    EXPECT_FLOAT_EQ(0.5f, prop->opacity);
    animate(1.0f);
    EXPECT_FLOAT_EQ(0.2f, prop->opacity) << "not below 0.2";
    // 0.2 x 255 = 51, the value passed on to the model.
    EXPECT_EQ(51u, m_rec.alpha[prop->model]);
    m_rec.rayHits = false;
    animate(0.4f);
    // Once nothing occludes, the timer fills again with the elapsed time, but no further than 0.5:
    // the next 0.4 s would make 0.8.
    EXPECT_FLOAT_EQ(0.4f, prop->occlusionTimer);
    animate(0.4f);
    EXPECT_FLOAT_EQ(0.5f, prop->occlusionTimer);
    animate(0.1f);
    // Opacity returns at the same 2 per second, so 0.2 s more brings 0.6 to 1, and at full opacity
    // the timer goes back to 1.5.
    EXPECT_FLOAT_EQ(0.6f, prop->opacity);
    animate(0.2f);
    EXPECT_EQ(1.0f, prop->opacity);
    EXPECT_EQ(1.5f, prop->occlusionTimer);
    // At rest, occluding for 1.0 s then not: the timer stays at 0.5, so a
    // new occlusion fades it after 0.5 s.
    m_rec.rayHits = true;
    animate(1.0f);
    m_rec.rayHits = false;
    animate(0.1f);
    EXPECT_FLOAT_EQ(0.5f, prop->occlusionTimer);
    // Switched off (a cinematic), nothing occludes.
    ZonesEnableOcclusionFade(z, 0);
    m_rec.rayHits = true;
    // Long enough to run out the timer and fade the prop if the occlusion were still considered.
    animate(2.0f);
    EXPECT_EQ(1.0f, prop->opacity);

    // The reflection view and then the normal view with one stamp advance
    // the animation once.
    const uintptr_t model = prop->model;
    const float before = m_rec.animatedSeconds[model];
    models.SetCount(0);
    // Stamp 99 has not been used before, so this first call advances the model by 0.5 s. The
    // second call has the same stamp and must add nothing, or the sum would be 1.0.
    ZonesAnimate(z, 1, 0.5f, 0.0f, 99, &models);
    ZonesAnimate(z, 0, 0.5f, 0.0f, 99, &models);
    EXPECT_NEAR(0.5f, m_rec.animatedSeconds[model] - before, 0.01f);
}

}  // namespace zones_test

namespace zones_test {

// ---- Ground-cover clusters ----

TEST_F(ZoneMapTest, GroundCoverGathersIntoFadingClusters) {
    // Model 0 of the names (kTree) is the ground cover of a level-0 layer.
    Zones* z = Meadow({Layer(4.0f, {{1.0f, 0}})}, 131.0f, 1, {0});
    ASSERT_TRUE(z);
    MapVisSetAllVisible();
    // The first update builds the clusters for the windows around the camera, with nothing closed
    // yet.
    Update(z, 6000, 6000, 6500, 6500);
    CZoneMap& map = z->m_map;
    // Every level-0 object is in its block's cluster, none is a model.
    uint32_t objects = 0, inClusters = 0;
    const ZoneLevel& l = map.m_levels[0];
    // Counts the objects twice, once from the stored chunks of the active window and once from the
    // clusters alive. The two sums differ if an object is missing from a cluster or a stale
    // cluster was kept.
    const auto count = [&] {
        objects = inClusters = 0;
        for (int32_t y = l.active[1]; y < l.active[3]; ++y)
            for (int32_t x = l.active[0]; x < l.active[2]; ++x) {
                uint32_t mask;
                Prop* run;
                objects += ZoneMapReadChunk(&map, 0, x, y, &mask, &run);
            }
        for (const auto& c : m_rec.clusterSizes)
            if (m_rec.live.count(c.first))
                inClusters += c.second;
    };
    count();
    EXPECT_GT(objects, 500u);
    EXPECT_EQ(objects, inClusters);
    // Nothing has been closed so far, so every cluster made is still alive. A larger live set
    // would mean single models among them.
    EXPECT_EQ(m_rec.clusterSizes.size(), m_rec.live.size()) << "models made for ground cover";
    ASSERT_FALSE(map.m_visibleClusters[0].IsEmpty());

    // Alpha by the distance of the centre at detail 1: full to 1440, half
    // at 1824, none from 2208 on; a cluster of alpha 0 is not drawn.
    Cluster probe = *map.m_visibleClusters[0][0];
    struct Case {
        float    distance;
        // Falls in a straight line over the 768 units from 1440 to 2208: 1824 is halfway, and
        // 127.5 rounds to 128.
        uint32_t alpha;
    } cases[] = {{1440.0f, 255}, {1824.0f, 128}, {2208.0f, 0}, {100.0f, 255}};
    for (const Case& c : cases) {
        probe.centre[0] = map.m_camera[0];
        probe.centre[1] = map.m_camera[1] + c.distance;
        EXPECT_EQ(c.alpha, ClusterAlpha(&map, probe)) << c.distance;
    }
    TArray<HGrModel> models;
    ZonesAnimate(z, 0, 0.1f, 1.0f, 1, &models);
    uint32_t drawn = 0, clear = 0;
    for (Cluster* c : map.m_visibleClusters[0]) {
        const float dx = c->centre[0] - 6000.0f, dy = c->centre[1] - 6000.0f;
        // The same cut-off measured from the camera at (6000, 6000), squared to avoid the root.
        if (dx * dx + dy * dy >= 2208.0f * 2208.0f) {
            ++clear;
            EXPECT_EQ(0u, c->alpha);
        } else {
            ++drawn;
        }
    }
    // With nothing but ground cover in the zone, the list holds the drawn clusters and no more.
    EXPECT_EQ(drawn, models.Count());
    EXPECT_GT(clear, 0u);
    EXPECT_GT(map.m_windPhase, 0.0f);
    // A block's texture origin is its terrain chunk's lower-left corner,
    // negated: the chunk of 3072 under the centre.
    const Cluster& any = *map.m_visibleClusters[0][0];
    // For a centre at x = 6000, floor(1.95) = 1 gives -3072.
    EXPECT_EQ(-3072.0f * floorf(any.centre[0] / 3072.0f), any.textureOrigin[0]);
    // Rows are counted down from the map's upper edge: for y = 6000, floor(6288 / 3072) + 1 = 3,
    // so the lower side is 12288 - 9216 = 3072 and the origin -3072.
    EXPECT_EQ(-(12288.0f - 3072.0f * (floorf((12288.0f - any.centre[1]) / 3072.0f) + 1.0f)), any.textureOrigin[1]);

    // Moving a block's width releases and builds whole clusters only.
    Update(z, 6000 + 384, 6000, 6500, 6500);
    count();
    EXPECT_EQ(objects, inClusters);
}

}  // namespace zones_test


namespace zones_test {

// ---- The map's zones row ----

TEST_F(ZonesTest, AStrippedMapExpandsItsZonesForSightAndLoadsThem) {
    // Kind 1 gives the model a radius, without which the query for sized placements below would
    // return nothing.
    m_rec.shapes[IdName(kTree)] = {1, 40, 300};
    mapw::MapFile file = mapw::Smallest(mapw::STAGE_STRIP);
    zonew::Chunk c;
    zonew::Def d;
    d.layers = {Layer(30.0f, {{1.0f, 0}})};
    c.defs = {d};
    zonew::Zone z;
    z.quantised = 32768 + 200;
    z.vertices = zonew::Square(-2000.0f, -2000.0f, 4000.0f);
    c.zones = {z};
    // The zones' names travel in a dependency chunk of their own, beside the zones chunk, and
    // supply the model of the single layer.
    file.Add(mapw::ChunkId(mapw::K_ZONES, mapw::STAGE_STRIP, true), mapw::Names({U16(IdName(kTree))}).b);
    file.Add(mapw::K_ZONES, mapw::STAGE_STRIP, c.Stripped());
    file.Add(mapw::ChunkId(17, mapw::STAGE_STRIP), sightw::Stripped());
    const std::vector<uint8_t> stripped = file.Save();
    TArray<uint8_t> bloated;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    // Taken before the expansion, which creates zones of its own for the sight data. The count has
    // to return to this value after the expansion and again after the map is destroyed.
    const int32_t live = IMapGetLiveComponents();
    ASSERT_TRUE(MapDataBloat(L"zones", (uint32_t)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                             &progress, &bloated, nullptr, nullptr))
        << Log();
    EXPECT_EQ(IMapGetLiveComponents(), live) << "the expansion's own zones are destroyed";
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"zones", 0, bloated.Count(), bloated.Ptr(), &progress);
    ASSERT_TRUE(map) << Log();
    ASSERT_TRUE(map->zones);
    ASSERT_TRUE(map->sight);
    ASSERT_EQ(1u, map->zones->m_set.m_zones.Count());
    EXPECT_EQ(1u, map->zones->m_set.m_zones[0]->def->layers.Count());
    TArray<ZonePlacement> placements;
    // Placements of level 1 and up whose model has a radius: the layer of radius 30 is level 2, so
    // its trees qualify.
    ZonesGetPlacements(map->zones, 1, 1, &placements);
    EXPECT_GT(placements.Count(), 10u);
    MapObjectDestroy(map);
    MapProgressFree(&progress);
    EXPECT_EQ(IMapGetLiveComponents(), live);
}

}  // namespace zones_test
