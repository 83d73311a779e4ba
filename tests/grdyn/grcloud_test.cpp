// Clouds: emission along the emitter's path, ramps, collision planes,
// billboards through the recording back end, and parameters from model data
// that must neither hang nor crash.
#include "grdynfixture.h"

#include "engine/gr/grcloud.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grperfint.h"

#include <math.h>

namespace grcloud_test {

// Drives particle clouds through the engine's calls and checks two results: the particles held by
// the cloud object and the vertices a draw leaves in the recorder. The helpers build a cloud with
// no gravity by default, add an emitter with zero-width ranges, place it through the world
// transform and step time. Where a test places its emitter, it does so before the step that first
// emits, because a later placement counts as movement along a path. Particle pointers are fetched
// after the update or draw they describe. Each test closes its own cloud, while the base fixture
// owns the device and the model.
class GrCloud : public GrDynTest {
protected:
    HGrCloud Create(float lifeMin = 5, float lifeMax = 5, uint32_t flags = 0, GrVec3 gravity = {0, 0, 0}) {
        HGrCloud cloud = GrCloudCreate(0, 2, {0, 0, 0}, gravity, 0, {lifeMin, lifeMax}, 0, nullptr, flags);
        EXPECT_TRUE(cloud);
        return cloud;
    }
    // An emitter of points with a fixed velocity.
    int AddPoint(HGrCloud cloud, float period, GrVec3 velocity = {0, 0, 0}) {
        // Each {0, 0} is a range of zero width and the last range is {1, 1}, so random numbers
        // cannot change where or how fast a particle starts. The result is the emitter's index, or
        // -1 when the parameters are refused.
        return GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_BALL, period, {0, 0}, velocity, {0, 0}, {0, 0}, {0, 0},
                                 {1, 1});
    }
    void PlaceEmitter(HGrCloud cloud, uint32_t emitter, float x, float y, float z) {
        // The identity comes first because a translation adds to what the world transform already
        // holds; without it a second placement would start from the first. The transform stays set
        // afterwards, and Draw uses whatever transform state is current when it is called.
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, x, y, z);
        GrCloudSetEmitterTransform(cloud, emitter);
    }
    static bool Update(HGrCloud cloud, float seconds, uint32_t enabled = 1) {
        // The array must hold as many entries as the count passed with it. One value for all four
        // switches every emitter a test adds, since no cloud here gets more than one.
        const uint32_t flags[4] = {enabled, enabled, enabled, enabled};
        return GrCloudUpdate(cloud, seconds, nullptr, 4, flags);
    }
};

TEST_F(GrCloud, EmissionFollowsTheEmittersPathAndAgesEachParticleFromItsBirth) {
    HGrCloud cloud = Create();
    ASSERT_EQ(AddPoint(cloud, 0.05f), 0);
    PlaceEmitter(cloud, 0, 0, 0, 0);  // not started: also the previous position
    Update(cloud, 0, 0);              // starts the cloud, moves nothing
    // The start at x = 0 is already recorded, so the next step's path runs from 0 to 8.
    PlaceEmitter(cloud, 0, 8, 0, 0);
    EXPECT_TRUE(Update(cloud, 0.1f));

    // Born at path fractions 0, 0.5 and 1 of the Hermite path from rest to
    // the step's own velocity: c(s) = 2 s^2 - s^3 of the way.
    CIGrCloud* object = IGrCloudFromHandle(cloud);
    ASSERT_EQ(IGrCloudGetParticleCount(object), 3u);
    const GrCloudParticle* p = IGrCloudGetParticles(object);
    // At half the step c = 2 * 0.25 - 0.125 = 0.375, so the second particle is born at 8 * 0.375 =
    // 3 and not at the midpoint 4. Its age is the half of the step that was left, 0.05 s.
    const float ages[3] = {0.1f, 0.05f, 0}, xs[3] = {0, 3, 8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p[i].age, ages[i], 1e-6) << i;
        EXPECT_NEAR(p[i].position.x, xs[i], 1e-5) << i;
    }
    // The counter still reads 0 after the step that emitted three particles and shows them only
    // after the following step, which emits nothing.
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_CLOUD_PARTICLES, GR_PERIOD_CURRENT), 0u);
    Update(cloud, 0.01f, 0);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_CLOUD_PARTICLES, GR_PERIOD_CURRENT), 3u);

    // The particles outlive the emitters; the longest remaining life.
    EXPECT_NEAR(GrCloudRemoveEmitters(cloud), 5 - 0.01f, 1e-5);
    // Ages are now 0.11, 0.06 and 0.01 s. After 4.95 s more the first two have passed their 5 s,
    // while the youngest stands at 4.96 s and keeps the cloud alive; the next 0.1 s ends it. The
    // enabled flag has no effect, as the emitters are gone.
    EXPECT_TRUE(Update(cloud, 4.95f, 1));
    EXPECT_FALSE(Update(cloud, 0.1f, 1));
    HandleClose(cloud);
}

TEST_F(GrCloud, RampsAreBakedAtSixtyEntriesASecondUpToTwoHundredFiftySix) {
    // Entries are 60 * lifetime + 1, rounded down and capped at 256, and the rate spreads the
    // lifetime over the steps between them. For 10 s, 601 is cut to 256 and the rate is 255 / 10 =
    // 25.5. For 0.01 s, 60 * 0.01 is below one step, so a single entry remains and the rate is 0.
    const struct {
        float    lifetime;
        uint32_t entries;
        float    rate;
    } cases[] = {{10, 256, 25.5f}, {1, 61, 60}, {0.01f, 1, 0}};
    const float times[2] = {0, 1};
    const uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF};
    const float scales[2] = {1, 3};
    for (const auto& c : cases) {
        HGrCloud cloud = Create(c.lifetime, c.lifetime);
        CIGrCloud* object = IGrCloudFromHandle(cloud);
        GrCloudSetScaleRamp(cloud, 2, times, scales);
        GrCloudSetColorRamp(cloud, 2, times, colors);
        EXPECT_EQ(IGrCloudGetColorCount(object), c.entries) << c.lifetime;
        EXPECT_EQ(IGrCloudGetScaleCount(object), c.entries) << c.lifetime;
        EXPECT_FLOAT_EQ(IGrCloudGetTableRate(object), c.rate) << c.lifetime;
        // The size follows the largest scale key, 3, even for the 0.01 s cloud, whose life ends
        // long before the key at one second.
        EXPECT_EQ(IGrCloudGetSize(object), 3.0f);
        HandleClose(cloud);
    }

    // One second: entry 30 stands for half a second, each channel rounded.
    HGrCloud cloud = Create(1, 1);
    CIGrCloud* object = IGrCloudFromHandle(cloud);
    GrCloudSetColorRamp(cloud, 2, times, colors);
    EXPECT_EQ(IGrCloudGetColors(object)[0], 0xFF000000u);
    // Half of 255 is 127.5, which rounds up to 128, or 0x80; cutting it off would give 0x7F. Alpha
    // starts and ends at 0xFF and so stays there.
    EXPECT_EQ(IGrCloudGetColors(object)[30], 0xFF808080u);
    EXPECT_EQ(IGrCloudGetColors(object)[60], 0xFFFFFFFFu);

    // One key without a scale table: one colour; a scale ramp afterwards
    // makes the colour table as long as the scale table.
    const uint32_t red = 0xFFFF0000;
    GrCloudSetColorRamp(cloud, 1, times, &red);
    ASSERT_EQ(IGrCloudGetColorCount(object), 1u);
    EXPECT_EQ(IGrCloudGetTableRate(object), 0.0f);
    GrCloudSetScaleRamp(cloud, 2, times, scales);
    ASSERT_EQ(IGrCloudGetColorCount(object), 61u);
    // The single key is repeated to fill the longer table, so one index, computed from the
    // particle's age, fits both tables.
    EXPECT_EQ(IGrCloudGetColors(object)[60], red);
    HandleClose(cloud);
}

TEST_F(GrCloud, PlanesReflectDampKillAndStopParticles) {
    const struct {
        uint32_t type;
        float    damping;
        bool     alive;
        float    z, vz;
    } cases[] = {
        // From z = 0.9 at -10 a second for 0.2 s: the plane z = 0 is crossed
        // at fraction 0.45; mirrored, halved, and on for the rest.
        {GR_CLOUD_OBSTACLE_REFLECT, 0.5f, true, 5 * 0.2f * 0.55f, 5},
        // Passes on, damped (the normal part goes only when the velocity
        // leads back to the open side).
        {GR_CLOUD_OBSTACLE_DAMP, 0.5f, true, -5 * 0.2f * 0.55f, -5},
        {GR_CLOUD_OBSTACLE_STOP, 0, true, 0, 0},
        {GR_CLOUD_OBSTACLE_KILL, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        HGrCloud cloud = Create();
        // The period of 1 s is longer than the first step, so just one particle is born, at the
        // start of that step.
        AddPoint(cloud, 1, {0, 0, -10});
        PlaceEmitter(cloud, 0, 0, 0, 1);
        // A plane is its normal followed by its offset: this one is z = 0 with the open side
        // towards positive z, where the particle starts.
        const float plane[1][4] = {{0, 0, 1, 0}};
        GrCloudSetObstacles(cloud, 1, plane, &c.type, &c.damping);
        Update(cloud, 0.01f);  // one particle at z = 0.9
        // Emission is off, so the count checked below depends only on what the plane did. The fall
        // would cover 2 units and meets the plane after 0.9 of them, which gives the fraction 0.45
        // and leaves 0.55 * 0.2 = 0.11 s.
        Update(cloud, 0.2f, 0);
        CIGrCloud* object = IGrCloudFromHandle(cloud);
        ASSERT_EQ(IGrCloudGetParticleCount(object), c.alive ? 1u : 0u) << c.type;
        if (c.alive) {
            const GrCloudParticle& p = IGrCloudGetParticles(object)[0];
            EXPECT_NEAR(p.position.z, c.z, 1e-5) << c.type;
            EXPECT_NEAR(p.velocity.z, c.vz, 1e-5) << c.type;
        }
        HandleClose(cloud);
    }
}

TEST_F(GrCloud, BillboardsReachTheBackEndAsQuadsOrTriangles) {
    // Flags of 0 give one triangle for each particle: three vertices and no indices. Both other
    // values give quads with four vertices and six indices, so ten particles make 30 and 0, or 40
    // and 60.
    for (uint32_t flags : {(uint32_t)GR_CLOUD_QUAD_GEOMETRY, 0u, (uint32_t)GR_CLOUD_FLAT_QUADS}) {
        HGrCloud cloud = Create(5, 5, flags);
        AddPoint(cloud, 0.1f, {0, 0, 1});
        PlaceEmitter(cloud, 0, 0, 0, 0);
        // Emissions fall at 0, 0.1 and so on up to 0.9 s. Ending between two of them keeps the
        // count free of float rounding at a period's edge.
        Update(cloud, 0.95f);  // ten emissions
        CIGrCloud* object = IGrCloudFromHandle(cloud);
        ASSERT_EQ(IGrCloudGetParticleCount(object), 10u);
        const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(cloud), 0x2000 | 0x20000);
        bool quads = flags != 0;
        EXPECT_EQ(drawn.fvf, CloudVertex::Fvf);
        EXPECT_EQ(drawn.vertexCount, quads ? 40u : 30u);
        EXPECT_EQ(drawn.indexCount, quads ? 60u : 0u);
        EXPECT_TRUE(drawn.transformed);
        ExpectIndicesInRange(drawn);
        const CloudVertex* v = Vertices(drawn);
        // Read after the draw, so that the particles are compared in the order in which their
        // vertices were written.
        const GrCloudParticle* p = IGrCloudGetParticles(object);
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(v[i].color, 0x7F7F7F7Fu);  // dimmed white
            if (i) {  // sorted: the farthest along the view's z first
                // At speed 1 along z a particle's height equals its age, 0.95 down to 0.05, so no
                // two are equal and the strict comparison can hold.
                EXPECT_GT(p[i - 1].position.z, p[i].position.z);
            }
        }
        if (quads) {
            // The quad's corners about its particle, size 2.
            GrVec3 c = p[0].position;
            float sx = 0, sy = 0;
            for (int k = 0; k < 4; ++k) {
                sx += v[k].x;
                sy += v[k].y;
                // An upright square of side 2 has corners at offsets of 1 in x and 1 in y, sum 2.
                // For flat quads the accepted sums are those of a corner at distance 1 from the
                // centre, which range from 1 to 1.414 with its angle.
                EXPECT_NEAR(fabsf(v[k].x - c.x) + fabsf(v[k].y - c.y), flags == GR_CLOUD_FLAT_QUADS ? 1.0f : 2.0f,
                            flags == GR_CLOUD_FLAT_QUADS ? 0.42f : 0.03f);
            }
            EXPECT_NEAR(sx / 4, c.x, 1e-4);
            EXPECT_NEAR(sy / 4, c.y, 1e-4);
        } else {
            // The v of -1 lies outside the texture's 0 to 1 range: a triangle that contains the
            // whole texture square has to reach beyond it.
            EXPECT_EQ(v[0].u, 0.5f);
            EXPECT_EQ(v[0].v, -1.0f);
        }
        HandleClose(cloud);
    }
}

TEST_F(GrCloud, TextureFramesPickTheirCellByAge) {
    HGrCloud cloud = Create(5, 5);
    GrCloudSetTextureFrames(cloud, 4, 2, 1, 6, 10);  // frames 1 to 6 of a 4 x 2 sheet
    AddPoint(cloud, 1);
    Update(cloud, 0.31f);  // one particle, age 0.31: entry (3 + 1) mod 6 = 4, frame 5
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(cloud));
    ASSERT_EQ(drawn.vertexCount, 4u);  // frames make quads
    const CloudVertex* v = Vertices(drawn);
    // Frame 5 in rows of four is column 1 of row 1. Cells are 1/4 wide and 1/2 high, so u runs
    // from 0.25 to 0.5 and v from 0.5 to 1.
    const float expected[4][2] = {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0.25f, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].u, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].v, expected[k][1]) << k;
    }
    HandleClose(cloud);
}

TEST_F(GrCloud, ModelVerticesPlaceParticlesThroughTheSubmodelsTransforms) {
    const float points[2][3] = {{1, 0, 0}, {0, 1, 0}};
    const uint16_t tri[3] = {0, 1, 0};
    HGrGeoset geoset = GrGeosetCreate(2, GR_FVF_POSITION, points, 3, tri, 0);
    ASSERT_TRUE(geoset);
    // The model keeps a plain pointer to the geometry, so the geoset's handle must stay open while
    // the cloud can still read vertices through the model.
    model->geometries = {IGrIdFromHandle(geoset, GR_GEOMETRY_KEY, DDI_ID_GEOMETRY)};
    model->transforms = {TestMatrixTranslation(0, 0, 10)};
    HGrCloud cloud = Create();
    int emitter = GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_MODEL, 0.1f, {0, 0}, {0, 0, 0}, {0, 0}, {0, 0}, {0, 0},
                                    {1, 1});
    const uint32_t submodel = 0;
    EXPECT_EQ(GrCloudSetEmitterModel(cloud, emitter, modelHandle, 1, &submodel), 0u);
    EXPECT_EQ(GrCloudSetEmitterModel(cloud, emitter, modelHandle, 0, &submodel), 0u);  // refused: no change
    // Emissions at 0, 0.1, 0.2 and 0.3 s give four particles. They have no velocity and stay where
    // they were born.
    Update(cloud, 0.35f);
    CIGrCloud* object = IGrCloudFromHandle(cloud);
    ASSERT_EQ(IGrCloudGetParticleCount(object), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const GrVec3& p = IGrCloudGetParticles(object)[i].position;
        EXPECT_EQ(p.z, 10.0f);
        // Either vertex may be picked, (1, 0, 0) or (0, 1, 0). Both have x + y = 1, and z = 10
        // shows that the submodel's translation was applied.
        EXPECT_EQ(p.x + p.y, 1.0f);
    }
    HandleClose(cloud);  // releases the model before the fixture closes it
    HandleClose(geoset);
}

TEST_F(GrCloud, ParametersFromModelDataAreRefusedOrBoundedNeverHang) {
    // The body runs on the test's own thread and only the time limit on another. A failed ASSERT
    // leaves just the lambda, so the watchdog is still told to finish.
    TestWithin(20, "hostile cloud parameters", [&] {
        const float nan = NAN, inf = INFINITY;
        // Refused at creation.
        EXPECT_FALSE(GrCloudCreate(0, 1, {0, 0, 0}, {0, 0, 0}, 0, {0, 1}, 0, nullptr, 0));
        // From here each call spoils one thing: reversed lifetimes, an endless lifetime, a size
        // that is not a number, 0.5 passed with a null pointer after it, and 256 as the first
        // argument.
        EXPECT_FALSE(GrCloudCreate(0, 1, {0, 0, 0}, {0, 0, 0}, 0, {2, 1}, 0, nullptr, 0));
        EXPECT_FALSE(GrCloudCreate(0, 1, {0, 0, 0}, {0, 0, 0}, 0, {1, inf}, 0, nullptr, 0));
        EXPECT_FALSE(GrCloudCreate(0, nan, {0, 0, 0}, {0, 0, 0}, 0, {1, 1}, 0, nullptr, 0));
        EXPECT_FALSE(GrCloudCreate(0, 1, {0, 0, 0}, {0, 0, 0}, 0, {1, 1}, 0.5f, nullptr, 0));
        EXPECT_FALSE(GrCloudCreate(256, 1, {0, 0, 0}, {0, 0, 0}, 0, {1, 1}, 0, nullptr, 0));

        HGrCloud cloud = Create(10, 10, GR_CLOUD_QUAD_GEOMETRY);
        const struct {
            uint32_t shape;
            float    period;
            GrFloatRange shape_, random, mass;
        } emitters[] = {
            {GR_CLOUD_SHAPE_BALL, 0, {0, 0}, {0, 0}, {1, 1}},
            {GR_CLOUD_SHAPE_BALL, -1, {0, 0}, {0, 0}, {1, 1}},
            {GR_CLOUD_SHAPE_BALL, nan, {0, 0}, {0, 0}, {1, 1}},
            {GR_CLOUD_SHAPE_BALL, 0.1f, {0, 0}, {0, 0}, {0, 1}},
            {5, 0.1f, {0, 0}, {0, 0}, {1, 1}},
            {GR_CLOUD_SHAPE_BALL, 0.1f, {0, nan}, {0, 0}, {1, 1}},
            {GR_CLOUD_SHAPE_BALL, 0.1f, {0, 0}, {-inf, 0}, {1, 1}},
        };
        // A refused emitter must not take up an index: the valid one added further down still gets
        // 0.
        for (const auto& e : emitters)
            EXPECT_EQ(GrCloudAddEmitter(cloud, e.shape, e.period, e.shape_, {0, 0, 0}, {0, 0}, {0, 0}, e.random,
                                        e.mass),
                      -1);
        // These setters' results are not looked at. The test is that the cloud still updates and
        // draws as quads after zero columns, rows or frames, an empty ramp and an unknown obstacle
        // type.
        GrCloudSetTextureFrames(cloud, 0, 4, 0, 4, 10);
        GrCloudSetTextureFrames(cloud, 4, 0, 0, 4, 10);
        GrCloudSetTextureFrames(cloud, 4, 4, 0, 0, 10);
        GrCloudSetColorRamp(cloud, 0, nullptr, nullptr);
        const uint32_t badType = 7;
        const float damping = 0, plane[1][4] = {{0, 0, 1, 0}};
        GrCloudSetObstacles(cloud, 1, plane, &badType, &damping);

        // A period far below the lifetime, with the largest random ball:
        // at most the particles a cloud holds, every one finite.
        EXPECT_EQ(GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_BALL, 1e-30f, {0, 3e38f}, {0, 0, 0}, {0, 0}, {0, 0},
                                    {0, 3e38f}, {1, 1}),
                  0);
        // At a period of 1e-30 s, half a second asks for 5e29 particles, so emission has to be
        // bounded by the cloud's limit and not by time. The list ends with an ordinary step, so
        // the checks see the state after the bad ones.
        for (float seconds : {0.5f, nan, -1.0f, inf, 1e30f, 0.5f})
            Update(cloud, seconds);
        CIGrCloud* object = IGrCloudFromHandle(cloud);
        ASSERT_EQ(IGrCloudGetParticleCount(object), GR_CLOUD_MAX_PARTICLES);
        // Floats end near 3.4e38, so adding two offsets of 3e38 would already give infinity.
        for (uint32_t i = 0; i < GR_CLOUD_MAX_PARTICLES; ++i)
            ASSERT_TRUE(IGrVecIsFinite(IGrCloudGetParticles(object)[i].position)) << i;
        const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(cloud), 0x40000);
        EXPECT_EQ(drawn.vertexCount, 4 * GR_CLOUD_MAX_PARTICLES);
        ExpectIndicesInRange(drawn);
        HandleClose(cloud);
    });
}

TEST_F(GrCloud, SeededSceneWritesTheSameVertices) {
    // The expected text rests on the fixture's srand(1) and on the order in which random numbers
    // are drawn. An added or moved draw changes it even when the behaviour is still right.
    HGrCloud cloud = GrCloudCreate(0, 1.5f, {0, 0, 2}, {0, 0, -1}, 0.5f, {1, 2}, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
    GrCloudAddEmitter(cloud, GR_CLOUD_SHAPE_RING, 0.2f, {0.5f, 1}, {0, 0, 1}, {0, 0}, {1, 2}, {0, 0.5f}, {1, 2});
    const float times[2] = {0, 2};
    const uint32_t colors[2] = {0xFFFF8000, 0x00000080};
    // The ages at the draw are 0.5, 0.3 and 0.1 s. At 0.5 s a quarter of the 2 s ramp is done:
    // alpha and red are 255 * 0.75 = BF, green 128 * 0.75 = 60 and blue 128 * 0.25 = 20 in hex,
    // the BFBF6020 of the first quad.
    GrCloudSetColorRamp(cloud, 2, times, colors);
    PlaceEmitter(cloud, 0, 1, 2, 3);
    Update(cloud, 0.5f);
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(cloud));
    EXPECT_EQ(Dump(drawn),
              "1.5735 2.7980 3.4888 BFBF6020 0.0000 0\n3.0764 2.7980 3.4888 BFBF6020 1.0000 0\n"
              "3.0764 1.2951 3.4888 BFBF6020 1.0000 1\n1.5735 1.2951 3.4888 BFBF6020 0.0000 1\n"
              "0.2880 1.8655 3.2668 D9D96D13 0.0000 0\n1.7909 1.8655 3.2668 D9D96D13 1.0000 0\n"
              "1.7909 0.3626 3.2668 D9D96D13 1.0000 1\n0.2880 0.3626 3.2668 D9D96D13 0.0000 1\n"
              "0.6740 3.3175 3.1115 F2F27A06 0.0000 0\n2.1769 3.3175 3.1115 F2F27A06 1.0000 0\n"
              "2.1769 1.8145 3.1115 F2F27A06 1.0000 1\n0.6740 1.8145 3.1115 F2F27A06 0.0000 1\n");
    HandleClose(cloud);
}

}  // namespace grcloud_test
