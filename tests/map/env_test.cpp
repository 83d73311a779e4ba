// The Environment chunk against the independent writer (decoded values,
// hostile edits, every truncation), the positional blend as a table, the
// fade by tag, the fireworks show on seeded random numbers, the layer
// selection of the sky and the clouds, and the sky's own programs under the
// back end's shader check.
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "engine/gr/dx9/dx9vsasm.h"
#include "engine/map/environment/envint.h"
#include "engine/map/environment/envskyprog.h"
#include "engine/map/fireworks/fireworks.h"
#include "envwriter.h"
#include "vxtest.h"

#include <math.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace env_test {

// Most tests import with this rectangle, 24576 units a side, so the positions they blend at, up to
// 9050, stay inside the map.
const MapRect kRect = {-12288, -12288, 12288, 12288};

// The fixture owns the environments made through Import() and watches the pool of texture names:
// whatever a test imports has to give its names back by the end.
class EnvTest : public TestContextClock {
protected:
    void SetUp() override {
        TestContextClock::SetUp();
        m_log = LogQueueOpen(0);
        // Counted before a test imports anything, since the pool is shared beyond one environment
        // and TearDown() can compare against this baseline only.
        m_names = EnvNameGetPoolCount();
    }
    void TearDown() override {
        // The environments hold references to pooled names, so they have to go before the count is
        // compared. The log and the base class then close in the reverse order of SetUp().
        for (Environment* env : m_envs)
            EnvDestroy(env);
        EXPECT_EQ(EnvNameGetPoolCount(), m_names) << "pooled names leaked";
        LogQueueClose(m_log);
        TestContextClock::TearDown();
    }
    std::string Log() { return TestDrainLog(m_log); }

    // Returns null when the chunk is refused, which the hostile cases rely on. The chunk bytes and
    // the strings are locals that die on return, so an environment must not keep pointers into
    // them.
    Environment* Import(const envw::Chunk& chunk, const std::vector<std::wstring>& names = {}) {
        mapw::Bytes bytes = chunk.Build();
        std::vector<wchar_t> strings = envw::Strings(names);
        Environment* env = EnvImport(kRect, (uint32_t)bytes.b.size(), bytes.b.data(), strings.data(), nullptr,
                                     nullptr);
        // Destroyed in TearDown(). A test must not destroy the result itself.
        if (env)
            m_envs.push_back(env);
        return env;
    }
    // Besides the returned values, the blend leaves its weight list in env->sky.weights, which the
    // blend table reads right after this call.
    static EnvData Blend(Environment* env, float x, float y) {
        EnvData out;
        EnvBlend(env, x, y, &out);
        return out;
    }

    LogQueueReader*           m_log = nullptr;
    uint32_t                  m_names = 0;
    std::vector<Environment*> m_envs;
};

// ---- Import ----

TEST_F(EnvTest, EntriesDecodeIntoTheGlobalAndTaggedRecords) {
    // Tables get a default entry 0 and a distinctive entry 1. The global indices stay 0, so the
    // global record shows the defaults while the first record, with its indices at 1, shows the
    // values set here.
    envw::Chunk c;
    c.clouds = {{}, {128, 64, 2500, 128, 64, 0}};
    c.post = {{}, {128, 64, 32, 10, 20, 30}};
    c.fog = {{}, {1, 2, 3, 100, 9000, 500, 700}};
    c.light = {{}, {11, 12, 13, 128, 21, 22, 23, 64}};
    c.extra = {envw::NONE, 1};
    envw::Sky sky;
    // Texture numbers are positions in the string list given to Import(): 2 is Sky.dds, 0 is
    // Cloud.tga, and NONE leaves the slot null.
    sky.dome = 192, sky.tex[0] = 2, sky.tex[1] = envw::NONE, sky.tex[2] = 0, sky.sun = 1, sky.falloff = 64;
    // Scrolls are centred on 32768: 0 decodes to -1 and 49152 to (49152 - 32768) / 32768 = 0.5.
    // Byte fractions divide by 256, so a sun size of 32 gives 0.125.
    sky.scroll1 = 0, sky.scroll2 = 49152, sky.sunSize = 32, sky.hazeOffset = 128;
    c.sky = {{}, sky};
    envw::Water water;
    // 0xFD has its low three bits at 101, so masking leaves the 5 expected below.
    water.type = 3, water.flags = 0xFD, water.level = -250.5f, water.params[8] = 7.0f, water.tex1 = 2;
    water.colour1 = 0x04030201;
    c.water = {{}, water};
    // Angles map 256 steps to a full turn: 64 is pi / 2, and 192 is 3 pi / 2, which the elevation
    // check expects as -pi / 2.
    c.wind = {{}, {64, 192, 128, 255}};
    c.angle = 64;
    envw::Record r;
    for (uint16_t& i : r.index)
        i = 1;
    // The radii are written plain but kept squared, so 10 and 30 come back as 100 and 900.
    r.x = -100, r.y = 200, r.inner = 10, r.outer = 30;
    envw::Record zero;  // all indices 0: entry 0 of every table, no group set
    c.records = {r, zero};
    // Tag 7 names record 0. Tag 9 carries 0xFFFF, which stands for the global record rather than a
    // position in the list.
    c.tags = {{7, 0, 0}, {9, 0xFFFF, 0}};
    Environment* env = Import(c, {L"Cloud.tga", L"Extra.dds", L"Sky.dds"});
    ASSERT_TRUE(env) << Log();
    ASSERT_EQ(env->set.records.Count(), 2u);

    const EnvData& g = env->set.global.data;
    // The global record counts as setting every group, even though its indices are 0; for an
    // ordinary record index 0 means the group is not set.
    EXPECT_EQ(g.overrideFlags, 0xFFFFFFFFu);
    EXPECT_NEAR(g.lightAngle, ENV_PI / 2, 1e-6);
    EXPECT_FALSE(g.cloudTexture);

    const EnvData& d = env->set.records[0]->data;
    EXPECT_EQ(d.overrideFlags, 0x1EFu) << "every group but 0x010";
    EXPECT_EQ(d.centerX, -100.0f);
    EXPECT_EQ(d.centerY, 200.0f);
    EXPECT_EQ(d.innerRadiusSq, 100.0f);
    EXPECT_EQ(d.outerRadiusSq, 900.0f);
    EXPECT_EQ(d.cloudOpacity, 0.5f);
    EXPECT_EQ(d.cloudFade, 0.25f);
    EXPECT_EQ(d.cloudHeight, 2500.0f);
    // Tiling runs linearly from 1: 128 * 15 / 256 = 7.5 on top of 1 gives 8.5.
    EXPECT_NEAR(d.cloudTiling, 1 + 128 * 15 / 256.0f, 1e-6);
    EXPECT_EQ(StrCmp(d.cloudTexture, L"Cloud.tga"), 0);
    EXPECT_EQ(d.filterTime, 0.125f);
    EXPECT_TRUE((d.filterColor == EnvColor3{10, 20, 30}));
    EXPECT_TRUE((d.fogColor == EnvColor3{1, 2, 3}));
    EXPECT_EQ(d.fogFar, 9000.0f);
    EXPECT_EQ(d.fogLow, 500.0f);
    EXPECT_EQ(d.ambientIntensity, 0.5f);
    EXPECT_TRUE((d.diffuseColor == EnvColor3{21, 22, 23}));
    EXPECT_EQ(StrCmp(d.extraName, L"Extra.dds"), 0);
    EXPECT_EQ(d.skyDomeScale, 0.75f);
    EXPECT_EQ(StrCmp(d.skyTexture[0], L"Sky.dds"), 0);
    EXPECT_FALSE(d.skyTexture[1]);
    EXPECT_EQ(StrCmp(d.skyTexture[2], L"Cloud.tga"), 0);
    EXPECT_EQ(d.skyScroll[0], -1.0f);
    EXPECT_EQ(d.skyScroll[1], 0.5f);
    EXPECT_EQ(d.sunSize, 0.125f);
    EXPECT_EQ(d.skyHazeOffset, 0.5f);
    EXPECT_EQ(d.waterType, 3u);
    EXPECT_EQ(d.waterFlags, 5u) << "bits above 2 dropped";
    EXPECT_EQ(d.waterLevel, -250.5f);
    EXPECT_EQ(d.waterParams[8], 7.0f);
    EXPECT_TRUE(d.waterColor[0].b == 1 && d.waterColor[0].g == 2 && d.waterColor[0].r == 3 && d.waterColor[0].a == 4);
    EXPECT_NEAR(d.windAzimuth, ENV_PI / 2, 1e-6);
    EXPECT_NEAR(d.windElevation, -ENV_PI / 2, 1e-6) << "3 pi / 2 wraps below";
    EXPECT_EQ(d.windSpeed, 255 * 1000 / 256.0f);

    const EnvData& z = env->set.records[1]->data;
    EXPECT_EQ(z.overrideFlags, 0u);
    EXPECT_EQ(z.fogFar, 15000.0f) << "entry 0 read all the same";

    // One pooled copy per distinct name, referenced by every record using it.
    EXPECT_EQ(EnvNameGetRefs(d.cloudTexture), 2u) << "the record's cloud and third sky texture";
    EXPECT_EQ(EnvRecordSetFindTag(&env->set, 9)->index, ENV_GLOBAL_INDEX);
    // The link between a record and its tag runs both ways: the tag carries the record's index and
    // the record points back at the tag.
    EXPECT_EQ(env->set.records[0]->tag, EnvRecordSetFindTag(&env->set, 7));
}

TEST_F(EnvTest, ShortSkyEntriesDifferOnlyInTheHazeOffset) {
    envw::Sky sky;
    sky.hazeOffset = 200, sky.falloff = 20;
    envw::Chunk a, b;
    a.sky = b.sky = {sky};
    // A zero high half makes the writer leave out the haze byte of each sky entry. A reader that
    // still expected it would be one byte off in every section that follows.
    a.version = 16;
    Environment* shortEnv = Import(a);
    Environment* longEnv = Import(b);
    ASSERT_TRUE(shortEnv && longEnv) << Log();
    EnvData x = shortEnv->set.global.data, y = longEnv->set.global.data;
    EXPECT_EQ(x.skyHazeOffset, 0.0f);
    EXPECT_EQ(y.skyHazeOffset, 200 / 256.0f);
    // The long form's haze offset is cleared so that the byte comparison covers the rest of the
    // decoded struct.
    y.skyHazeOffset = 0;
    EXPECT_EQ(memcmp(&x, &y, sizeof(x)), 0);
}

TEST_F(EnvTest, PolygonsAreOptionalAndCentredOnTheirPoints) {
    envw::Chunk c;
    c.records = {envw::Record(), envw::Record()};
    Environment* plain = Import(c);
    ASSERT_TRUE(plain) << "the end tag may follow the tags";
    EXPECT_TRUE(plain->set.records[0]->polygon.IsEmpty());

    c.withPolygons = true;
    // One point gives a centre on that point and radius 0. The square's centre is (50, 50), and
    // its corners lie 50 * 50 + 50 * 50 = 5000 away in squared distance.
    c.polygons = {{0, {{30, 40}}}, {1, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}}};
    Environment* env = Import(c);
    ASSERT_TRUE(env) << Log();
    const EnvData& one = env->set.records[0]->data;
    EXPECT_EQ(one.centerX, 30.0f);
    EXPECT_EQ(one.centerY, 40.0f);
    EXPECT_EQ(one.outerRadiusSq, 0.0f);
    const EnvData& square = env->set.records[1]->data;
    EXPECT_EQ(square.centerX, 50.0f);
    EXPECT_EQ(square.outerRadiusSq, 5000.0f);
}

TEST_F(EnvTest, HostileChunksAreRefusedWholeAndLeaveNothing) {
    // The edits are plain function pointers, so the lambdas cannot capture and work on the chunk
    // they are handed alone.
    struct Case {
        const char* what;
        void (*edit)(envw::Chunk*);
    };
    const Case cases[] = {
        {"magic", [](envw::Chunk* c) { c->magic ^= 1; }},
        {"version", [](envw::Chunk* c) { c->version = 15; }},
        {"global index past its table", [](envw::Chunk* c) { c->global[3] = 1; }},
        {"record index past its table", [](envw::Chunk* c) { c->records = {{{0, 0, 0, 0, 0, 0, 0, 5}}}; }},
        {"empty table once a record reads it", [](envw::Chunk* c) { c->wind.clear(); }},
        {"water type 4", [](envw::Chunk* c) { c->water[0].type = 4; }},
        {"water level not finite", [](envw::Chunk* c) { c->water[0].level = NAN; }},
        {"tag of a missing record", [](envw::Chunk* c) { c->tags = {{1, 1, 0}}; }},
        {"polygon of a missing record",
         [](envw::Chunk* c) {
             // One record is left, so the polygon's record number 1 is the first one past the end.
             c->records.resize(1);
             c->withPolygons = true;
             c->polygons = {{1, {{0, 0}}}};
         }},
        {"polygon without points",
         [](envw::Chunk* c) {
             c->records.resize(1);
             c->withPolygons = true;
             c->polygons = {{0, {}}};
         }},
        {"polygon point not finite",
         [](envw::Chunk* c) {
             c->records.resize(1);
             c->withPolygons = true;
             c->polygons = {{0, {{0, INFINITY}}}};
         }},
        {"no end tag", [](envw::Chunk* c) { c->withEnd = false; }},
    };
    // The chunk is rebuilt for each case and is valid but for the one edit, so a refusal can be
    // put down to that edit.
    for (const Case& k : cases) {
        envw::Chunk c;
        c.clouds[0].texture = 0;  // the failures below happen with names held
        c.records = {envw::Record()};
        c.records[0].index[0] = 0;
        k.edit(&c);
        EXPECT_FALSE(Import(c, {L"Cloud.tga"})) << k.what;
        EXPECT_NE(Log().find("Environment chunk:"), std::string::npos) << k.what;
        // Nothing imported in this test survives, so the pool must be back at its starting count
        // even though Cloud.tga may have been taken before the failure.
        EXPECT_EQ(EnvNameGetPoolCount(), m_names) << k.what;
    }

    // Every truncation of a chunk that uses all sections.
    envw::Chunk full;
    full.clouds[0].texture = 0;
    full.records = {envw::Record()};
    full.tags = {{3, 0, 1}};
    full.withPolygons = true;
    full.polygons = {{0, {{1, 2}, {3, 4}}}};
    mapw::Bytes bytes = full.Build();
    std::vector<wchar_t> strings = envw::Strings({L"Cloud.tga"});
    EnvRecordSet set;
    // The uncut chunk has to import first; otherwise the refusals below could come from a bad
    // chunk instead of from the cut.
    ASSERT_TRUE(EnvDataImport((uint32_t)bytes.b.size(), bytes.b.data(), strings.data(), &set));
    // The same set is reused, so the first failure also has to clear what the full import put
    // there. Lengths run from 0 to one byte short of the whole, where just the end tag is missing.
    for (size_t n = 0; n < bytes.b.size(); ++n) {
        // Copied into a buffer of exactly n bytes, so a read past the stated size also leaves the
        // vector's contents.
        std::vector<uint8_t> cut(bytes.b.begin(), bytes.b.begin() + n);
        EXPECT_FALSE(EnvDataImport((uint32_t)n, cut.data(), strings.data(), &set)) << n;
        EXPECT_TRUE(set.records.IsEmpty());
    }
    Log();
}

// A texture number outside the string list is logged and read as no texture; unlike a table index
// out of range, it does not refuse the chunk. With one name, 0 is the last valid number.
TEST_F(EnvTest, ANameBeyondTheStringsIsNone) {
    envw::Chunk c;
    c.clouds[0].texture = 1;
    Environment* env = Import(c, {L"Only.tga"});
    ASSERT_TRUE(env);
    EXPECT_FALSE(env->set.global.data.cloudTexture);
    EXPECT_NE(Log().find("name 1 of 1"), std::string::npos);
    EXPECT_TRUE(Import(c)) << "no strings at all";
}

// ---- Blend ----

TEST_F(EnvTest, BlendWeighsTheRecordsAroundThePosition) {
    // Record 0: fog far 1000 within 100 (full) to 200 (none) of (0, 0);
    // record 1: fog far 3000 at full weight within 150 of (100, 0);
    // record 2: a square polygon with a 10-unit band; record 3: inactive;
    // record 4: equal radii.
    envw::Chunk c;
    c.fog = {{}, {0, 0, 0, 0, 1000, 0, 0}, {0, 0, 0, 0, 3000, 0, 0}, {0, 0, 0, 0, 5000, 0, 0}};
    c.fog[0].farDist = 15000;
    c.sky = {{}, {}};
    // Builds a record on the x axis that sets fog and sky. The fog entry is what the table below
    // checks, as fogFar differs between the entries.
    auto record = [](uint16_t fog, int32_t x, uint32_t inner, uint32_t outer) {
        envw::Record r;
        r.index[2] = fog;
        r.index[5] = 1;  // sets the sky, so its weight list names it
        r.x = x, r.inner = inner, r.outer = outer;
        return r;
    };
    // Record 2 has outer radius 0 and gets its region from the polygon; its inner radius of 10
    // serves as the width of the band inside the edge.
    c.records = {record(1, 0, 100, 200), record(2, 100, 150, 150), record(3, 5000, 10, 0),
                 record(3, -5000, 100, 100), record(3, 9000, 50, 50)};
    // Flag 1 makes record 3 inactive, so its region at -5000 has to blend as if it were not there.
    c.tags = {{1, 3, 1}};
    c.withPolygons = true;
    c.polygons = {{2, {{4900, -100}, {5100, -100}, {5100, 100}, {4900, 100}}}};
    Environment* env = Import(c);
    ASSERT_TRUE(env) << Log();

    struct Case {
        const char* what;
        float x, y, fogFar, globalWeight;
    };
    // Between the radii the weight is (outer² - d²) / (outer² - inner²). With d² = 25000 that is
    // (40000 - 25000) / (40000 - 10000) = 0.5, so the fog is 0.5 * 1000 + 0.5 * 15000 = 8000. In
    // the polygon's band the depth fraction is squared: 5 of 10 units gives 0.25. At x = -50,
    // record 1 is exactly 150 away and adds nothing.
    const Case cases[] = {
        {"outside every region: the global record", 2000, 2000, 15000, 1},
        {"record 0 alone at full weight", -50, 0, 1000, 0},
        {"record 0 at half weight in squared distance", -sqrtf(25000), 0, 8000, 0.5f},
        {"exactly on the outer radius: a candidate of weight 0", -200, 0, 15000, 1},
        {"two at full weight: their plain average", 50, 0, 2000, 0},
        {"polygon deep inside", 5000, 0, 5000, 0},
        {"polygon within its band", 4905, 0, 0.25f * 5000 + 0.75f * 15000, 0.75f},
        {"inactive tag never counts", -5000, 0, 15000, 1},
        {"equal radii: full weight inside", 9020, 0, 5000, 0},
        {"equal radii: nothing on the circle", 9050, 0, 15000, 1},
    };
    for (const Case& k : cases) {
        const EnvData d = Blend(env, k.x, k.y);
        EXPECT_NEAR(d.fogFar, k.fogFar, 0.5f) << k.what;
        float global = 0, total = 0;
        // The list is normalised: two records at full weight end up at one half each and leave
        // nothing for the global record.
        for (const EnvWeight& w : env->sky.weights) {
            total += w.weight;
            if (w.index == ENV_GLOBAL_INDEX)
                global += w.weight;
        }
        EXPECT_NEAR(total, 1.0f, 1e-5) << k.what;
        EXPECT_NEAR(global, k.globalWeight, 1e-5) << k.what << ": the global record takes the rest below 1";
    }
}

TEST_F(EnvTest, DominantRecordsGiveTheWholeCloudAndWaterGroups) {
    envw::Chunk c;
    // Clouds and water are taken whole from one record instead of being averaged, so the heights
    // 3000 and 4000 must not come out as something in between.
    c.clouds = {{}, {100, 0, 3000, 0, 0, envw::NONE}, {200, 0, 4000, 0, 0, envw::NONE}};
    envw::Water deep;
    deep.type = 2, deep.level = 77, deep.tex1 = 0;
    c.water = {{}, deep};
    c.water[0].tex2 = 1;
    envw::Record a, b;
    // At (500, 0) this is (1000000 - 250000) / 1000000 = 0.75. The other record is 500 from its
    // centre, well within 2000, and so has weight 1 and wins the clouds.
    a.index[0] = 1, a.index[6] = 1, a.outer = 1000;                   // weight 0.75 at 500
    b.index[0] = 2, b.x = 1000, b.inner = 2000, b.outer = 2000;    // full weight
    c.records = {a, b};
    Environment* env = Import(c, {L"W1.dds", L"W2.dds"});
    ASSERT_TRUE(env) << Log();
    const EnvData d = Blend(env, 500, 0);
    EXPECT_EQ(d.cloudHeight, 4000.0f) << "the heavier clouds record";
    EXPECT_EQ(d.cloudOpacity, 200 / 256.0f);
    EXPECT_EQ(d.waterType, 2u) << "the only water record, however light";
    EXPECT_EQ(d.waterLevel, 77.0f);
    EXPECT_EQ(StrCmp(d.waterTexture[0], L"W1.dds"), 0);
    EXPECT_EQ(StrCmp(d.waterTexture[1], L"W2.dds"), 0) << "a missing texture falls back to the global one";
}

// ---- Fade ----

TEST_F(EnvTest, FadeCopiesSettingsByTag) {
    envw::Chunk c;
    c.fog = {{}, {0, 0, 0, 0, 1111, 0, 0}, {0, 0, 0, 0, 2222, 0, 0}};
    envw::Record a, b;
    a.index[2] = 1, b.index[2] = 2, b.index[0] = 0;
    // The centres differ, so the check that centerX stays 0 can tell whether a fade copied the
    // position along with the settings.
    b.x = 4000, a.outer = b.outer = 10;
    c.records = {a, b};
    c.tags = {{1, 0, 0}, {2, 1, 0}, {3, 0xFFFF, 0}};
    Environment* env = Import(c);
    ASSERT_TRUE(env);

    // Set to a value other than the reset mark, so that the fade from a tag to itself, which
    // changes no settings, still shows that it reset the keys.
    env->clouds.key.count = 0;
    env->sky.key.count = 0;
    EnvFade(env, 1, 1, 0.5f);
    EXPECT_EQ(env->set.records[0]->data.fogFar, 1111.0f);
    EXPECT_EQ(env->clouds.key.count, ENV_KEY_RESET) << "keys reset all the same";
    EXPECT_EQ(env->sky.key.count, ENV_KEY_RESET);

    // The first tag names the record written and the second the record read: record 0 takes the
    // 2222 of record 1.
    EnvFade(env, 1, 2, 0);
    EXPECT_EQ(env->set.records[0]->data.fogFar, 2222.0f);
    EXPECT_EQ(env->set.records[0]->data.centerX, 0.0f) << "the header stays";

    // No record carries tag 99. The global record receives 2222 because the step before already
    // changed tag 1's record from its original 1111.
    EnvFade(env, 99, 1, 0);
    EXPECT_EQ(env->set.global.data.fogFar, 2222.0f) << "a missing source tag copies into the global record";

    const float before = env->set.records[1]->data.fogFar;
    // Tag 3 exists but points at the global record, so the copy is turned down with a message and
    // record 1 keeps its fog.
    EnvFade(env, 2, 3, 0);
    EXPECT_EQ(env->set.records[1]->data.fogFar, before) << "a tag of the global record is no source";
    EXPECT_NE(Log().find("has no record of its own"), std::string::npos);
    EnvFade(env, 1, 42, 0);
    EXPECT_NE(Log().find("EnvFade() could not find tagged environment 42"), std::string::npos);
}

TEST_F(EnvTest, FogScaleHasAFloor) {
    EnvSetFogScale(0.05f);
    EXPECT_EQ(IEnvGetFogScale(), 0.1f);
    EnvSetFogScale(1.55f);
    Environment* env = Import(envw::Chunk());
    ASSERT_TRUE(env);
    // The distance is the global record's 15000 times the scale plus 0.5: 1.55 gives 2.05.
    EXPECT_EQ(EnvGetFogDistance(env), 15000.0f * 2.05f);
    // The scale is not held in an environment, so it would carry over into the next test if it
    // were not put back.
    EnvSetFogScale(1.0f);
}

TEST_F(EnvTest, HugeMapsTakeCoarserCellsOrTheGlobalRecordAlone) {
    envw::Chunk c;
    c.fog = {{}, {0, 0, 0, 0, 1000, 0, 0}};
    envw::Record r;
    r.index[2] = 1, r.inner = r.outer = 500;
    c.records = {r};
    mapw::Bytes bytes = c.Build();
    struct Case {
        float width, fogFar;
    };
    // 500 cells of 1536 units fit as 250 of 3072; 1000 do not fit at all.
    for (const Case& k : {Case{500 * 1536.0f, 1000}, Case{1000 * 3072.0f, 15000}}) {
        // Calls EnvImport() directly because Import() is tied to kRect. The chunk names no
        // textures, so null strings will do.
        Environment* env = EnvImport({0, -3072, k.width, 3072}, (uint32_t)bytes.b.size(), bytes.b.data(), nullptr,
                                     nullptr, nullptr);
        ASSERT_TRUE(env);
        m_envs.push_back(env);
        // The record is centred on the position asked for, so 1000 shows that the grid found it,
        // and 15000 that the map fell back to the global record.
        EXPECT_EQ(Blend(env, 0, 0).fogFar, k.fogFar) << k.width;
    }
    EXPECT_NE(Log().find("map too large"), std::string::npos);
}

// ---- Layer selection ----

TEST(EnvWeights, KeepTheTwoHeaviestWithoutKeyCollisions) {
    TArray<EnvWeight> list;
    EnvWeightsAdd(&list, 3, 0.2f);
    EnvWeightsAdd(&list, -1, 0.3f);
    EnvWeightsAdd(&list, 5, 0.4f);
    // Index 3 now weighs 0.3, level with the global record, and index 5 leads with 0.4. Two are
    // kept and rescaled, so the first becomes 0.4 / 0.7, about 0.571. Which of the tied pair stays
    // is left open, so just its weight is checked.
    EnvWeightsAdd(&list, 3, 0.1f);  // summed
    const EnvLayerKey key = EnvWeightsKeep(&list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0].index, 5);
    EXPECT_NEAR(list[0].weight, 0.4f / 0.7f, 1e-6);
    EXPECT_NEAR(list[1].weight + list[0].weight, 1.0f, 1e-6);
    EXPECT_EQ(key.count, 2);

    // Folded into one word, record 256 alone and records 1 then 0 give the
    // same key: the kept texture would not be replaced.
    TArray<EnvWeight> a, b;
    EnvWeightsAdd(&a, 256, 1.0f);
    EnvWeightsAdd(&b, 1, 0.6f);
    EnvWeightsAdd(&b, 0, 0.4f);
    EXPECT_FALSE(EnvWeightsKeep(&a) == EnvWeightsKeep(&b));
}

// ---- Fireworks ----

class FireworksTest : public TestContextClock {
protected:
    // Both random generators are seeded before the show is created, so each test sees the same
    // draws whichever tests ran before it.
    void SetUp() override {
        TestContextClock::SetUp();
        RandomSeed(7, 11);
        srand(3);
        // The live shell count is shared between shows, so the tests work with the difference from
        // this value.
        m_shells = FireworksGetLiveShells();
        show = FireworksCreate(nullptr, nullptr, false);
    }
    void TearDown() override {
        // Destroying the show has to delete the shells still flying, or the count below stays
        // above the baseline.
        FireworksDestroy(show);
        EXPECT_EQ(FireworksGetLiveShells(), m_shells);
        TestContextClock::TearDown();
    }
    // Walks this show's own list, unlike FireworksGetLiveShells(), which counts beyond one show.
    uint32_t Shells() const {
        uint32_t n = 0;
        for (FireworksShell* s = show->shells.Head(); s; s = show->shells.Next(s))
            ++n;
        return n;
    }
    void Step(float dt) { FireworksUpdate(show, dt, m_eye, m_view); }

    Fireworks* show = nullptr;
    int32_t    m_shells = 0;
    float      m_eye[3] = {0, 0, -100};
    float      m_view[3] = {1, 0, 0};
};

TEST_F(FireworksTest, ATimelineOfShellsBurstsAndTheLight) {
    // Steps that are exact in binary, so the flight reaches 1.0 exactly.
    Step(0.0625f);
    EXPECT_EQ(Shells(), 2u) << "a flash (gone after its update), a ring rocket and a sphere rocket";
    ASSERT_EQ(show->groups[0].Count(), 1u);
    const FireworksParticle flash = show->groups[0][0];
    EXPECT_TRUE(flash.lightFlag) << "the light was free";
    EXPECT_EQ(flash.lifetime, 0.6f);
    EXPECT_NEAR(hypotf(flash.position[0], flash.position[1]), FIREWORKS_SKY_RADIUS, 0.02f);
    EXPECT_LE(flash.position[2], -FIREWORKS_SKY_RADIUS * sinf(ENV_PI / 16) + 0.01f) << "above the ground";
    EXPECT_EQ(show->lightIntensity, 0.0f) << "a new flash starts faded out";
    EXPECT_EQ(show->groups[2].Count(), 2u) << "a trail puff from each rocket";

    // The steps that follow add up to about 3.2 seconds, far below 100, so the counts checked
    // later come from the first shells alone.
    for (float& timer : show->spawnTimer)
        timer = 100.0f;  // no further shells
    Step(0.0625f);
    // The flash's age is 0.0625 here and not 0.125, as the update that spawned it did not age it.
    // That is about 0.104 of its life, just past the fade-in of 0.1, so the fade is close to 1.
    EXPECT_NEAR(show->lightIntensity, FIREWORKS_LIGHT_FACTOR * FireworksFade(0.0625f / 0.6f, 0.1f, 0.0f), 1e-5)
        << "the flash's fade drives the light";
    Step(0.375f);
    // The flash reaches an age of 0.6875 and dies. The rockets did move in the step that spawned
    // them, so their flight stands at 0.75.
    Step(0.25f);
    EXPECT_TRUE(show->groups[0].IsEmpty()) << "the flash died after 0.6 s";
    EXPECT_EQ(show->lightIntensity, 0.0f) << "and the light went black";
    EXPECT_EQ(show->groups[1].Count(), 0u);
    EXPECT_EQ(Shells(), 2u);

    // Flight 0.75 + 0.25: both rockets burst in this update and are deleted.
    Step(0.25f);
    EXPECT_EQ(Shells(), 0u);
    // The order within the group matters below: the core flash is at 0 and the ring's sparks
    // follow, with the one holding the light at the end.
    ASSERT_EQ(show->groups[0].Count(), 1 + FIREWORKS_RING_SPARKS) << "a core flash and the ring";
    ASSERT_EQ(show->groups[1].Count(), FIREWORKS_SPHERE_SPARKS);
    const FireworksParticle& core = show->groups[0][0];
    EXPECT_GE(core.endSize, 4000.0f);
    EXPECT_LE(core.endSize, 7500.0f);
    const FireworksParticle& ringLight = show->groups[0].Last();
    EXPECT_TRUE(ringLight.lightFlag && ringLight.endSize == 0.0f) << "the ring's last spark takes the light";
    EXPECT_FALSE(show->groups[1].Last().lightFlag) << "the sphere's finds it taken";
    // Ring sparks move in the plane across the burst's axis at one speed.
    const float* v = show->groups[0][1].velocity;
    const float speed = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    EXPECT_GE(speed, 1199.0f);
    EXPECT_LE(speed, 2501.0f);
    // Starts at 2 because 0 is the core flash and 1 gave the reference speed, and stops before the
    // last spark, the one with the light.
    for (uint32_t i = 2; i < FIREWORKS_RING_SPARKS; ++i) {
        const float* w = show->groups[0][i].velocity;
        EXPECT_NEAR(sqrtf(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]), speed, 0.5f);
    }

    // Two seconds on, every spark has died and the light is black again.
    for (int i = 0; i < 9; ++i)
        Step(0.25f);
    EXPECT_TRUE(show->groups[0].IsEmpty() && show->groups[1].IsEmpty());
    EXPECT_EQ(show->lightIntensity, 0.0f);
    EXPECT_EQ(show->lightColor[0] | show->lightColor[1] | show->lightColor[2], 0);
}

TEST_F(FireworksTest, NoMoreThanNineteenShellsLive) {
    // Rockets live a second; spawning every step soon reaches the cap.
    for (int i = 0; i < 40; ++i) {
        // A timer at 0 makes a new shell due in each step. The 40 steps cover 0.4 seconds, less
        // than a rocket's flight, so no burst frees a place meanwhile.
        for (float& timer : show->spawnTimer)
            timer = 0;
        Step(0.01f);
        EXPECT_LE(FireworksGetLiveShells() - m_shells, (int32_t)FIREWORKS_MAX_SHELLS);
    }
    // The flash spawned first takes the nineteenth place and dies in its
    // update; the rockets spawned after it find the cap reached.
    EXPECT_EQ(FireworksGetLiveShells() - m_shells, (int32_t)FIREWORKS_MAX_SHELLS - 1);
}

TEST(FireworksFade, HoldThenLinearFade) {
    struct Case {
        float f, expected;
    };
    // Fade-in takes the first 0.1 and the hold the next 0.3; from 0.4 the value falls linearly to
    // 0 at 1, so 0.7 is half way down.
    const Case cases[] = {{0, 0}, {0.05f, 0.5f}, {0.1f, 1}, {0.39f, 1}, {0.4f, 1}, {0.7f, 0.5f}, {1, 0}};
    for (const Case& k : cases)
        EXPECT_NEAR(FireworksFade(k.f, 0.1f, 0.3f), k.expected, 1e-5) << k.f;
    // With no fade-in the value is 1 from the start; dividing the age 0 by the length 0 has to be
    // avoided.
    EXPECT_EQ(FireworksFade(0, 0, 0.5f), 1.0f) << "no fade-in";
}

// ---- Geometry and programs ----

TEST(EnvGeometry, CloudDiscAndSkyDome) {
    TArray<uint8_t> vertices;
    TArray<uint16_t> indices;
    EnvCloudsBuildDisc(&vertices, &indices);
    // One centre vertex and 7 rings of 24, at 24 bytes each. The indices are a fan of 24 triangles
    // around the centre and 6 bands of 23 quads, 900 in total.
    EXPECT_EQ(vertices.Count(), (1 + 7 * 24) * 24u);
    EXPECT_EQ(indices.Count(), 24 * 3 + 6 * 23 * 6u);
    for (uint16_t i : indices)
        EXPECT_LT(i, 1 + 7 * 24);
    // Mirrors the 24-byte vertex the builders write: position, colour with alpha in the top byte,
    // texture coordinates. It has to change together with that layout.
    struct V {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const V* v = (const V*)vertices.Ptr();
    EXPECT_EQ(v[1 + 6 * 24].colour >> 24, 0u) << "the rim is clear";
    EXPECT_NEAR(hypotf(v[1 + 6 * 24 + 5].x, v[1 + 6 * 24 + 5].y), ENV_CLOUD_RADIUS, 0.01f);

    // The arrays still hold the disc, so the exact counts also show that the builder replaces
    // their contents instead of appending.
    EnvSkyBuildDome(ENV_SKY_FAR, &vertices, &indices);
    EXPECT_EQ(vertices.Count(), 11 * 24 * 24u);
    EXPECT_EQ(indices.Count(), 10 * 23 * 6u);
    // Fetched again, since the rebuild may have moved the array's storage.
    v = (const V*)vertices.Ptr();
    EXPECT_EQ(v[0].colour, 0xFF010101u) << "grey at least 1";
    // Row 10 is the last of the 11, and up is negative z.
    EXPECT_EQ(v[10 * 24].z, -ENV_SKY_FAR) << "the top at the far distance";
}

TEST(EnvGeometry, CloudAlphaFollowsTheTerrainThroughTheBand) {
    // Altitudes 0, 900, 1000, 1100 (heights are negated altitudes); cloud at
    // 1000 with a fade fraction of 0.05: the band is 100 units below it.
    const float heights[4] = {0, -900, -950, -1100};
    uint32_t pixels[4];
    EnvCloudsComputeAlpha(heights, 4, 1, 1000, 0.05f, 4, 1, pixels);
    EXPECT_EQ(pixels[0] >> 24, 255u);
    EXPECT_EQ(pixels[1] >> 24, 255u) << "at the band's foot";
    EXPECT_EQ(pixels[2] >> 24, 127u) << "half way";
    EXPECT_EQ(pixels[3] >> 24, 0u) << "above the band";
}

TEST(EnvSkyPrograms, PassTheBackEndsShaderCheck) {
    for (uint32_t i = 0; i < ENV_SKY_PROGRAMS; ++i) {
        const EnvSkyProgramBytes p = EnvSkyGetProgram(i);
        ASSERT_TRUE(p.tokens && p.count) << i;
        EXPECT_EQ(DxShaderCheck(p.tokens, p.count, 256), nullptr) << i;
        // The high word of a Direct3D 9 shader's first token gives its kind, 0xFFFE for vertex and
        // 0xFFFF for pixel shaders. Program numbers therefore have to keep the vertex shaders
        // first, up to ENV_SKY_VS_UPPER.
        EXPECT_EQ(p.tokens[0] >> 16, i <= ENV_SKY_VS_UPPER ? 0xFFFEu : 0xFFFFu) << i;
    }
}

}  // namespace env_test
