// Collision data and collision queries: the readers over hostile chunks,
// the collision stream from the archive and from a loose file, heights,
// probe geosets with their checksum and sweeps over placed instances.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "engine/gr/grtrans.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlcollide.h"

#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mdlcollide_test {

using namespace mdlwriter;

// A square layer at height z (model space), facing up (-z) so that probes
// from above meet it.
CollisionLayer Square(float half, float z, float cx = 0, float cy = 0) {
    CollisionLayer l;
    // The corners run round the square from its low x, low y corner.
    l.positions = {cx - half, cy - half, z, cx + half, cy - half, z, cx + half, cy + half, z, cx - half, cy + half, z};
    // The winding decides the facing: for 0, 2, 1 the cross product of the edges 0-2 and 0-1
    // points to -z, and 0, 3, 2 does the same. Reversing a triangle would turn it away from the
    // probes.
    l.indices = {0, 2, 1, 0, 3, 2};
    return l;
}

Model WithLayers(std::vector<CollisionLayer> layers) {
    // Layer numbers in the queries start at 1, so the first entry of the list is layer 1.
    Model m;
    m.geometry.collision = std::move(layers);
    return m;
}

// Builds on the instance fixture and adds the creation of a model at a world position, as the
// queries answer in world space.
class MdlCollideTest : public MdlInstanceFixture {
protected:
    HModel Place(const std::wstring& path, float x, float y, float z) {
        const float at[3] = {x, y, z};
        return Make(path, 0, at);
    }
};

TEST_F(MdlCollideTest, HeightsComeFromAboveWhereverThePointLies) {
    // The layer lies at z = -50 in the model and the instance at z = 10, so the height expected on
    // a hit is -40.
    HModel m = Place(Write(L"floor.mdl", WithLayers({Square(100, -50)})), 1000, 2000, 10);
    // The instance stands at x = 1000 with a half width of 100, so its edge is at 1100. The point
    // at 1110 misses by 10 with radius 0 and meets the layer with radius 20. Up is -z, so z = -500
    // lies above the layer.
    struct Case {
        float    x, y, z, radius;
        uint32_t layer;
        int      hit;
    } cases[] = {
        {1005, 2005, 0, 0, 1, 1},        // below the layer
        {1005, 2005, -500, 0, 1, 1},     // above it
        {1110, 2000, 0, 0, 1, 0},        // off the edge
        {1110, 2000, 0, 20, 1, 1},       // off the edge, within the radius
        {1005, 2005, 0, 0, 2, 0},        // no such layer
    };
    for (const Case& c : cases) {
        const float point[3] = {c.x, c.y, c.z};
        // The marker shows that a miss leaves the caller's height as it was.
        float height = 12345;
        EXPECT_EQ(ModelGetCollisionHeight(m, point, c.layer, c.radius, &height), c.hit) << c.x << " " << c.z;
        EXPECT_FLOAT_EQ(height, c.hit ? -40.0f : 12345.0f) << "the layer where the instance stands";
    }
    HandleClose(m);
}

TEST_F(MdlCollideTest, HeightsOfALargeLayerAgreeWithTheWholeLayerUnderAnyPlacement) {
    // 1,800 triangles over a rolling 30 x 30 grid: the height query goes
    // through tiles; the reference sweeps the layer's one geoset.
    CollisionLayer rolling;
    rolling.positions.clear();
    rolling.indices.clear();
    std::mt19937 random(5);
    std::uniform_real_distribution<float> bump(-40, 40);
    // Vertices are stored row by row, 31 to a row, so the vertex at (x, y) has the index y * 31 +
    // x.
    for (uint16_t y = 0; y <= 30; ++y)
        for (uint16_t x = 0; x <= 30; ++x)
            rolling.positions.insert(rolling.positions.end(), {x * 10.0f, y * 10.0f, bump(random)});
    for (uint16_t y = 0; y < 30; ++y)
        for (uint16_t x = 0; x < 30; ++x) {
            // a and b are neighbours in one row, c and d the two below them in the next. Both
            // triangles are wound to face -z, as in the square layer.
            const uint16_t a = (uint16_t)(y * 31 + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + 31),
                           d = (uint16_t)(c + 1);
            rolling.indices.insert(rolling.indices.end(), {a, d, b, a, c, d});
        }
    HModel m = Make(Write(L"rolling.mdl", WithLayers({rolling})));
    // Turned about the vertical and scaled (tiles), then tilted (the whole layer).
    const struct {
        float forward[3], up[3], scale;
    } placements[] = {{{0.6f, 0.8f, 0}, {0, 0, -1}, 2}, {{0, 0.8f, 0.6f}, {0, 0.6f, -0.8f}, 1}};
    const float at[3] = {-50, 80, 5};
    std::uniform_real_distribution<float> across(-400, 400);
    // Counts the hits, because a query and a reference that both missed everywhere would agree as
    // well.
    unsigned hits = 0;
    for (const auto& p : placements) {
        // The second pass sets the scale back to 1, so neither placement inherits anything from
        // the other.
        ModelSetPosition(m, at, p.forward, p.up);
        ModelSetScale(m, p.scale);
        for (int i = 0; i < 400; ++i) {
            const float point[3] = {across(random), across(random), 0};
            // A quarter of the probes have a radius and can touch triangles beside the point,
            // including those of a neighbouring tile.
            const float radius = i % 4 ? 0.0f : 7.0f;
            float height = 0;
            const int hit = ModelGetCollisionHeight(m, point, 1, radius, &height);
            // The reference does by hand what the query should amount to: it places the geoset
            // through the world transform, then sweeps a cylinder from 12000 above the point
            // downwards (+z). The push and pop must stay paired, or the next probe would start
            // from this placement.
            GrTransformPush(GR_TRANSFORM_WORLD);
            IMdlApplyPlacement(Inst(m), false);
            float d = INFINITY;
            const bool whole = GrGeosetIntersectCylinder(Inst(m)->m_geom->m_collisionGeosets[0],
                                                         {point[0], point[1], point[2] - 12000}, {0, 0, 1}, radius, &d);
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            ASSERT_EQ(hit, whole ? 1 : 0) << point[0] << " " << point[1] << " r " << radius;
            if (hit) {
                // Equality is exact, not approximate: the tiles may narrow the search but must not
                // change the distance found.
                EXPECT_EQ(height, point[2] - 12000 + d);
            }
            hits += hit;
        }
    }
    EXPECT_GT(hits, 100u) << "the points mostly lie over the layer";
    HandleClose(m);
}

TEST_F(MdlCollideTest, AProbeGeosetIsRebuiltOnlyWhenWhatItMeetsChanged) {
    // The probe at (1050, 1990) lies at (50, -10) in the model. That is on one side of the
    // square's diagonal, so one of its two triangles is met.
    HModel m = Place(Write(L"floor.mdl", WithLayers({Square(100, -50)})), 1000, 2000, 10);
    const float on[3] = {1050, 1990, 0}, off[3] = {5000, 5000, 0};
    HGrGeoset geoset = nullptr;
    uint32_t sum = 0;
    // The caller keeps the geoset and checksum between calls and passes them back in. The query
    // compares against them, so a maintainer must not reset them between the steps below.
    int changed = -1;
    EXPECT_EQ(ModelGetCollisionGeoset(m, on, 1, 0, &geoset, &sum, &changed), 1);
    EXPECT_EQ(changed, 1);
    ASSERT_TRUE(geoset);
    CIGrGeoset* g = IGrGeosetFromHandle(geoset);
    EXPECT_EQ(IGrGeosetGetVertexCount(g), 3u) << "one triangle met";
    EXPECT_EQ(IGrGeosetGetVertexFvf(g), 1u);
    const HGrGeoset first = geoset;
    const uint32_t firstSum = sum;
    // Repeating the probe returns 0 and leaves handle and checksum alone, which spares the caller
    // from handling a new geoset.
    EXPECT_EQ(ModelGetCollisionGeoset(m, on, 1, 0, &geoset, &sum, &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(geoset, first) << "kept";
    EXPECT_EQ(sum, firstSum);

    // The same probe over a moved instance meets other world corners.
    const float moved[3] = {1001, 2000, 10};
    ModelSetPositionOnly(m, moved);
    EXPECT_EQ(ModelGetCollisionGeoset(m, on, 1, 0, &geoset, &sum, &changed), 1);
    EXPECT_NE(sum, firstSum);
    ASSERT_TRUE(geoset);

    // A miss empties the geoset and reports a change both times: the second miss also returns 1
    // although nothing differs from the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ModelGetCollisionGeoset(m, off, 1, 0, &geoset, &sum, &changed), 1) << i;
        EXPECT_EQ(changed, 1);
        EXPECT_FALSE(geoset);
        EXPECT_EQ(sum, 0u);
    }
    HandleClose(m);
}

TEST_F(MdlCollideTest, AProbeMeetingMoreCornersThanSixteenBitIndicesIsRefused) {
    // 21,846 triangles over the same three corners: 65,538 corners met.
    CollisionLayer dense;
    dense.positions = {-100, -100, -50, 100, 100, -50, 100, -100, -50};
    dense.indices.clear();
    // 21,845 triangles would give 65,535 corners; this one more passes what 16-bit indices can
    // name. The corners are counted per triangle and not merged, although all triangles share the
    // same three.
    for (int t = 0; t < 21846; ++t)
        dense.indices.insert(dense.indices.end(), {0, 1, 2});
    HModel m = Make(Write(L"dense.mdl", WithLayers({dense})));
    const float point[3] = {50, -50, 0};
    HGrGeoset geoset = nullptr;
    // The starting values differ from the expected ones, so the checks show that the refusal
    // really clears the checksum.
    uint32_t sum = 7;
    int changed = 0;
    MdlLogLines log;
    // The refusal looks like a miss to the caller (changed, no geoset, checksum 0); the log line
    // is what tells the two apart.
    EXPECT_EQ(ModelGetCollisionGeoset(m, point, 1, 0, &geoset, &sum, &changed), 1);
    EXPECT_FALSE(geoset);
    EXPECT_EQ(sum, 0u);
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("65538 corners"), std::string::npos) << lines[0];
    HandleClose(m);
}

TEST_F(MdlCollideTest, SweepsReportTheFirstLayerTheyMeet) {
    // Layer 1 lies elsewhere, layer 2 under the segment.
    HModel m = Place(Write(L"two.mdl", WithLayers({Square(10, -50, 500, 500), Square(100, -30)})), 0, 0, 0);
    const float start[3] = {5, 5, -1000}, end[3] = {5, 5, 1000};
    // `distance` goes in as the limit and comes out as the hit. The start is at z = -1000 and
    // layer 2 at -30, so the result is 970.
    float distance = 5000;
    uint32_t layer = 9;
    EXPECT_EQ(ModelIntersectCollision(m, start, end, 0, &distance, &layer), 1);
    EXPECT_EQ(layer, 2u);
    EXPECT_FLOAT_EQ(distance, 970.0f);

    // 900 is less than the 970 needed: the sweep misses, sets the layer to 0 and keeps the limit
    // in `distance`.
    distance = 900;  // the limit ends before the layer
    EXPECT_EQ(ModelIntersectCollision(m, start, end, 0, &distance, &layer), 0);
    EXPECT_EQ(layer, 0u);
    EXPECT_FLOAT_EQ(distance, 900.0f);
    HandleClose(m);

    // A model without collision layers answers like a miss, including the reset of the layer from
    // 9 to 0.
    HModel bare = Make(Write(L"bare.mdl", Model()));
    distance = 5000;
    layer = 9;
    EXPECT_EQ(ModelIntersectCollision(bare, start, end, 0, &distance, &layer), 0);
    EXPECT_EQ(layer, 0u);
    HandleClose(bare);
}

// ---- the collision stream ----

struct Read {
    // Runs both readers over the same bytes and keeps their results. The classes start at 0, so a
    // class chunk that was passed over can be told from one that was read.
    uint32_t                    skelClass = 0, geomClass = 0;
    TArray<ModelPathRecord>     paths;
    TArray<ModelCylinderRecord> cylinders;
    TArray<uint32_t>            flags, planeCounts;
    TArray<ModelHullPlane>      planes;

    explicit Read(const Bytes& bytes) {
        IMdlReadCollisionInfo((uint32_t)bytes.size(), bytes.data(), &skelClass, &geomClass, &paths, &cylinders);
        IMdlReadCollisionHulls((uint32_t)bytes.size(), bytes.data(), &flags, &planeCounts, &planes);
    }
};

Collision Full() {
    // The two classes, the path count, the cylinder count and the hull count were picked so that
    // swapped or skipped chunks change some expected value.
    Collision c;
    c.geomClass = 0x11;
    c.skelClass = 0x22;
    c.paths = {{0, 0, 1, 2, 3}, {MODEL_FLAG_COLLISION_END, 4, 5, 6, 7}};
    c.cylinders = {{1, 40, 80, 0}};
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 2, 3};
    c.hulls = {BoxHull(lo, hi, 0), BoxHull(lo, hi, 3)};
    return c;
}

TEST(MdlCollisionData, ChunksAreReadWholeOrLeftAlone) {
    {
        // The unedited data comes first, so that an empty result further down can be blamed on the
        // edit and not on the builder.
        Read r(BuildCollision(Full()));
        EXPECT_EQ(r.skelClass, 0x22u);
        EXPECT_EQ(r.geomClass, 0x11u);
        ASSERT_EQ(r.paths.Count(), 2u);
        EXPECT_EQ(r.paths[1].flags, MODEL_FLAG_COLLISION_END);
        EXPECT_EQ(r.paths[1].kind, 4);
        EXPECT_FLOAT_EQ(r.paths[1].z, 7);
        ASSERT_EQ(r.cylinders.Count(), 1u);
        EXPECT_FLOAT_EQ(r.cylinders[0].top, 80);
        // Flags and plane counts have one entry per hull, while the planes of both hulls lie in
        // one list: 6 + 6 = 12. A reader of hull n has to add up the counts before it to find its
        // planes.
        EXPECT_EQ(std::vector<uint32_t>(r.flags.begin(), r.flags.end()), (std::vector<uint32_t>{12, 4}));
        EXPECT_EQ(std::vector<uint32_t>(r.planeCounts.begin(), r.planeCounts.end()), (std::vector<uint32_t>{6, 6}));
        ASSERT_EQ(r.planes.Count(), 12u);
        EXPECT_FLOAT_EQ(r.planes[1].distance, 0);
        EXPECT_FLOAT_EQ(r.planes[4].distance, -3);
    }
    // Hostile edits: each leaves what it touches unread.
    struct Edit {
        // The numbers are what should remain readable after the edit. Changing one chunk's version
        // must cost that chunk's records and no others.
        const char*                     what;
        std::function<void(Collision&)> edit;
        unsigned                        paths, cylinders, hulls;
        bool                            classRead;
    } edits[] = {
        {"class version", [](Collision& c) { c.classVersion = 2; }, 2, 1, 2, false},
        {"path version", [](Collision& c) { c.pathVersion = 1; }, 0, 1, 2, true},
        {"cylinder version", [](Collision& c) { c.cylinderVersion = 0; }, 2, 0, 2, true},
        {"hull version", [](Collision& c) { c.hullVersion = 2; }, 2, 1, 0, true},
        {"hull kind 7 ends the reading", [](Collision& c) { c.hulls.insert(c.hulls.begin() + 1, Hull{7, {}}); }, 2, 1,
         1, true},
    };
    for (const Edit& e : edits) {
        // Each edit starts from new data, so the edits do not add up.
        Collision c = Full();
        e.edit(c);
        MdlLogLines log;
        Read r(BuildCollision(c));
        EXPECT_EQ(r.paths.Count(), e.paths) << e.what;
        EXPECT_EQ(r.cylinders.Count(), e.cylinders) << e.what;
        EXPECT_EQ(r.flags.Count(), e.hulls) << e.what;
        EXPECT_EQ(r.planeCounts.Count(), e.hulls) << e.what;
        // The three hull lists must stay in step: a hull that is dropped takes its flags, its
        // count and its six planes with it.
        EXPECT_EQ(r.planes.Count(), 6 * e.hulls) << e.what;
        EXPECT_EQ(r.skelClass, e.classRead ? 0x22u : 0u) << e.what;
        // The unknown hull kind is logged; chunks of another version are passed over silently. The
        // kind-7 hull sits between the two good ones, so the first is kept and the last is not
        // reached.
        EXPECT_EQ(log.Take().size(), e.hulls == 1 ? 1u : 0u) << e.what;
    }
    // Counts beyond the chunk: the paths, cylinders and the last hull.
    Bytes b = BuildCollision(Full());
    // Finds a chunk's contents by walking the file: chunks start at byte 5, with a 4-byte id and a
    // 4-byte size before the contents. The result 0 for an absent chunk cannot be mistaken for a
    // position, since contents start at 13 or later.
    auto chunk = [&](uint32_t id) {
        for (size_t at = 5; at + 8 <= b.size();) {
            uint32_t cid, bytes;
            memcpy(&cid, &b[at], 4);
            memcpy(&bytes, &b[at + 4], 4);
            if (cid == id)
                return at + 8;
            at += 8 + bytes;
        }
        return (size_t)0;
    };
    // The chunk holds two paths but now claims three. No partial list is accepted, so the expected
    // count is 0 and not 2.
    Poke32(b, chunk(4004) + 4, 3);
    // The count is far beyond the data, and with 16-byte records its product would wrap in 32 bits
    // to 16, the size of a single record. A bound check therefore has to avoid the plain 32-bit
    // product.
    Poke32(b, chunk(4007) + 4, 0x10000001);
    // Skips 8 bytes at the head of the chunk, the first hull's 8-byte header and its 6 planes of
    // 16 bytes, then 4 bytes into the second hull. This makes its plane count 7 where 6 are
    // stored.
    Poke32(b, chunk(4011) + 8 + 8 + 6 * 16 + 4, 7);
    Read r(b);
    EXPECT_EQ(r.paths.Count(), 0u);
    EXPECT_EQ(r.cylinders.Count(), 0u);
    EXPECT_EQ(r.flags.Count(), 1u) << "the whole first hull";

    // Three bytes end before the place where a first chunk could start.
    Read notContainer(Bytes{1, 2, 3});
    EXPECT_EQ(notContainer.paths.Count(), 0u);
}

class MdlCollisionStreamTest : public MdlInstanceFixture {
protected:
    // The model is addressed by number here; `SetUp` turns the number into the name that stands in
    // for a path.
    static constexpr uint32_t MODEL_ID = 0x1234;
    void SetUp() override {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The archive is named after the running test, so tests do not find each other's streams.
        // It is opened before the base fixture is set up and closed after that is torn down.
        m_archive = TestArchiveOpenDefault((L"collide-" + std::wstring(test.begin(), test.end()) + L".dat").c_str());
        MdlInstanceFixture::SetUp();
        FileIdToPath(MODEL_ID, m_name);
    }
    void TearDown() override {
        // The expansion hook outlives a test unless it is cleared, and would then be called by
        // tests that know nothing of it.
        IMdlFileSetBloatProc(nullptr);
        MdlInstanceFixture::TearDown();
        TestArchiveCloseDefault(m_archive);
    }
    // The stand-in expansion writes the stored bytes as the collision stream.
    static uint32_t CollisionBloat(uint32_t fileId, uint32_t bytes, const void* data, MdlBloatState**) {
        // No archive is named, so the stream goes to the default archive, where the waiting open
        // can find it. Returning 0 tells the caller that nothing was written.
        HFile file = FileOpenStream(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return 0;
        FileWrite(file, data, bytes);
        HandleClose(file);
        return 1;
    }
    HArchive m_archive = nullptr;
    wchar_t  m_name[3];
};

TEST_F(MdlCollisionStreamTest, AMissingStreamIsExpandedAndWithoutAStoredOneTheOpenFails) {
    IMdlFileSetBloatProc(CollisionBloat);
    MdlLogLines log;
    uint32_t error = 0;
    // With neither a collision stream nor a stored one, the expansion has nothing to work from:
    // the open gives no handle, one log line and a nonzero error.
    EXPECT_FALSE(ModelOpenCollisionData(m_name, &error));
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    // A search from position 0 that must return 0 is a prefix test; the reason in the brackets is
    // left open.
    EXPECT_EQ(lines[0].rfind("Model: collision data for model file '0x001234' could not be opened (", 0), 0u)
        << lines[0];
    EXPECT_NE(error, 0u);

    Bytes stored = BuildCollision(Full());
    // This time the stored stream exists, so the same open expands it through the hook and then
    // succeeds without a log line.
    HFile file = FileOpenStream(m_archive, MODEL_ID, MDL_STREAM_STORED, FILE_OPEN_WRITE, nullptr);
    ASSERT_TRUE(file);
    FileWrite(file, stored.data(), (uint32_t)stored.size());
    HandleClose(file);
    HFile data = ModelOpenCollisionData(m_name, &error);
    ASSERT_TRUE(data);
    EXPECT_EQ(log.Take(), std::vector<std::string>());
    TArray<uint32_t> flags, counts;
    TArray<ModelHullPlane> planes;
    EXPECT_EQ(ModelReadCollisionHulls(data, &flags, &counts, &planes), 0);
    EXPECT_EQ(flags.Count(), 2u);
    HandleClose(data);
}

TEST_F(MdlCollisionStreamTest, ALooseModelFileIsItsOwnCollisionData) {
    Model m = WithLayers({Square(100, -50)});
    // The collision chunks sit in the model file next to its geometry, which is why the same file
    // can serve both readers.
    m.extraChunks = CollisionChunks(Full());
    std::wstring path = Write(L"loose.mdl", m);
    HFile file = ModelOpenCollisionData(path.c_str(), nullptr);
    ASSERT_TRUE(file);
    // Both classes start at 1, a value the file does not hold, so the checks show they were
    // written.
    uint32_t skelClass = 1, geomClass = 1;
    TArray<ModelPathRecord> paths;
    // Outputs the caller does not want may be null, as the cylinders are here.
    ModelReadCollisionInfo(file, &skelClass, &geomClass, &paths, nullptr);
    EXPECT_EQ(skelClass, 0x22u);
    EXPECT_EQ(geomClass, 0x11u);
    EXPECT_EQ(paths.Count(), 2u);
    HandleClose(file);
    ModelReadCollisionInfo(nullptr, &skelClass, nullptr, &paths, nullptr);  // a null file does nothing
    EXPECT_EQ(skelClass, 0x22u);

    // And the model itself still loads with its layer.
    HModel model = Make(path);
    const float point[3] = {0, 0, 0};
    float height = 0;
    EXPECT_EQ(ModelGetCollisionHeight(model, point, 1, 0, &height), 1);
    EXPECT_FLOAT_EQ(height, -50);
    HandleClose(model);
}

}  // namespace mdlcollide_test
