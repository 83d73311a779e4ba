// Lightning: spawning by source periods and target masks, bolts following
// their ends, ribbons through the recording back end, and parameters from
// model data that must neither hang nor crash.
#include "grdynfixture.h"

#include "engine/gr/grlightning.h"

#include <math.h>

#include <set>

namespace grlightning_test {

// Checks lightning at two levels: the bolts that sources spawn towards targets during updates, and
// the ribbons a draw writes for them. A test adds targets and sources, then steps time with two
// bit masks, one enabling sources and one enabling targets; a source also carries its own target
// mask. Bolts are read back by index, and vertices come from the recorder. Random numbers set the
// source's phase and the choice of target, so tests either measure the phase first, loop until a
// state is reached, or rely on the fixed seed.
class GrLightning : public GrDynTest {
protected:
    HGrLightning Create(uint32_t segments = 4, float life = 10, float flicker = 0) {
        HGrLightning lightning = GrLightningCreate(0, {life, life}, flicker, segments, 0, 10, 0.5f, 0.2f, 0);
        EXPECT_TRUE(lightning);
        return lightning;
    }
};

TEST_F(GrLightning, SourcesSpawnOnePerPeriodAndUpdatesTakeAtMostASecond) {
    HGrLightning lightning = Create();
    CIGrLightning* object = IGrLightningFromHandle(lightning);
    ASSERT_EQ(GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_BALL, {0, 0}, {10, 0, 0}), 0);
    ASSERT_EQ(GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_BALL, 0.2f, {0, 0}, {0, 0, 0}, 1), 0);

    // Bring the source's timer (a random phase) to 0.15 s.
    float timer = IGrLightningGetSourceTimer(object, 0);
    // Moves the timer to 0.15 s from any phase within the 0.2 s period. A phase of 0.05 needs 0.1
    // s and spawns nothing; a phase of 0.18 needs 0.17 s, reaches 0.35 and spawns one bolt on the
    // way. That is why the count is taken afterwards.
    GrLightningUpdate(lightning, timer < 0.15f ? 0.15f - timer : 0.35f - timer, 1, 1);
    EXPECT_NEAR(IGrLightningGetSourceTimer(object, 0), 0.15f, 1e-5);
    uint32_t before = IGrLightningGetBoltCount(object);
    // 0.65 s: three bolts, 0.05 s left.
    EXPECT_TRUE(GrLightningUpdate(lightning, 0.5f, 1, 1));
    EXPECT_EQ(IGrLightningGetBoltCount(object), before + 3);
    EXPECT_NEAR(IGrLightningGetSourceTimer(object, 0), 0.05f, 1e-5);

    // Three seconds count as one.
    GrLightningBoltInfo bolt;
    IGrLightningGetBolt(object, 0, &bolt);
    float age = bolt.age;
    // Both masks are 0, so nothing new spawns and bolt 0, well short of its 10 s life, is still
    // the same bolt when it is read again.
    GrLightningUpdate(lightning, 3, 0, 0);
    IGrLightningGetBolt(object, 0, &bolt);
    EXPECT_NEAR(bolt.age, age + 1, 1e-5);
    EXPECT_EQ(bolt.start.x, 0.0f);
    EXPECT_EQ(bolt.end.x, 10.0f);

    // Bolts die after their lifetime and their buffers are kept for reuse.
    bool alive = true;
    for (int i = 0; i < 10; ++i)
        alive = GrLightningUpdate(lightning, 1, 0, 0);
    EXPECT_FALSE(alive);
    EXPECT_EQ(IGrLightningGetBoltCount(object), 0u);
    HandleClose(lightning);
}

TEST_F(GrLightning, TargetMasksChooseAmongAllowedTargetsOnly) {
    HGrLightning lightning = Create(1);
    CIGrLightning* object = IGrLightningFromHandle(lightning);
    // One target for each bit of the 32-bit masks, which is why the next one is refused.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_RING, {0, 1}, {(float)i, 5, 0}), i);
    EXPECT_EQ(GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_BALL, {0, 0}, {0, 0, 0}), -1);  // the 33rd
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_BALL, 0.01f, {0, 0}, {0, 0, 0}, 0xFFFFFFFF);
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_BALL, 0.01f, {0, 0}, {0, 0, 0}, 0x0000FFFF);

    // Source 1 allows targets 0 to 15, the update 16 to 31: nothing to strike.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(GrLightningUpdate(lightning, 1, 0x2, 0xFFFF0000));

    // Every one of the 32 targets can be struck.
    std::set<uint32_t> struck;
    // At 100 bolts a second, 20 s make about 2000 choices. The chance that a given target is
    // missed in all of them, (31/32)^2000, is below 1e-27, so a missing one points to the
    // selection and not to luck.
    for (int i = 0; i < 20; ++i) {
        GrLightningUpdate(lightning, 1, 0x1, 0xFFFFFFFF);
        for (uint32_t b = 0; b < IGrLightningGetBoltCount(object); ++b) {
            GrLightningBoltInfo bolt;
            IGrLightningGetBolt(object, b, &bolt);
            struck.insert(bolt.target);
        }
    }
    EXPECT_EQ(struck.size(), 32u);
    HandleClose(lightning);
}

TEST_F(GrLightning, RibbonsFollowMovedEndsThroughTheBackEnd) {
    HGrLightning lightning = Create(4, 10, 30);
    CIGrLightning* object = IGrLightningFromHandle(lightning);
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_BALL, {0, 0}, {0, 0, 8});
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_BALL, 0.3f, {0, 0}, {0, 0, 0}, 1);
    // The step of 0.1 s is shorter than the 0.3 s period, so an update adds at most one bolt and
    // the loop stops at exactly three.
    while (IGrLightningGetBoltCount(object) < 3)
        GrLightningUpdate(lightning, 0.1f, 1, 1);
    ASSERT_EQ(IGrLightningGetBoltCount(object), 3u);

    GrLightningSetSource(lightning, 0, GR_LIGHTNING_SHAPE_BALL, 0.3f, {0, 0}, {2, 0, 0}, 1);
    GrLightningSetTarget(lightning, 0, GR_LIGHTNING_SHAPE_BALL, {0, 0}, {2, 0, 8});
    // No update runs between moving the ends and this draw, so the bolts must take up the new ends
    // when they are drawn.
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(lightning));
    // Four segments mean four inner points. A bolt then has 2 end vertices and 4 pairs, 10 in all,
    // and 1 + 3 * 2 + 1 = 8 triangles or 24 indices; three bolts make 30 and 72.
    EXPECT_EQ(drawn.vertexCount, 30u);
    EXPECT_EQ(drawn.indexCount, 72u);
    EXPECT_FALSE(drawn.transformed);
    ExpectIndicesInRange(drawn);
    const CloudVertex* v = Vertices(drawn);
    for (uint32_t b = 0; b < 3; ++b) {
        const CloudVertex* bolt = v + 10 * b;
        EXPECT_EQ(bolt[0].x, 2.0f);  // the moved start
        EXPECT_EQ(bolt[0].z, 0.0f);
        EXPECT_EQ(bolt[9].x, 2.0f);
        EXPECT_EQ(bolt[9].z, 8.0f);
        // An end is a single vertex in the middle of the texture's height, while the edges of each
        // inner pair carry 0 and 1.
        EXPECT_EQ(bolt[0].v, 0.5f);
        for (int k = 1; k <= 4; ++k) {
            // Inner points: a pair a whole width apart, at their fraction.
            float dx = bolt[2 * k - 1].x - bolt[2 * k].x, dy = bolt[2 * k - 1].y - bolt[2 * k].y;
            // The cloud of 0.5 passed at creation is the half width, so a pair lies 1.0 apart. The
            // distance is taken in x and y only, which the tolerance allows for.
            EXPECT_NEAR(sqrtf(dx * dx + dy * dy), 1.0f, 0.02f);
            EXPECT_EQ(bolt[2 * k - 1].v, 0.0f);
            EXPECT_EQ(bolt[2 * k].v, 1.0f);
            // Four inner points divide the bolt into five parts, so point k sits near 8 * k / 5:
            // 1.6, 3.2, 4.8 and 6.4. The jitter of 0.2 may shift it by up to half of 0.2 times the
            // length, 0.8.
            EXPECT_NEAR((bolt[2 * k - 1].z + bolt[2 * k].z) / 2, 8.0f * k / 5, 8 * 0.2f * 0.5f + 1e-4f);
        }
    }
    HandleClose(lightning);
}

TEST_F(GrLightning, ParametersFromModelDataAreRefusedOrBoundedNeverHang) {
    TestWithin(20, "hostile lightning parameters", [&] {
        const float nan = NAN, inf = INFINITY;
        EXPECT_FALSE(GrLightningCreate(0, {1, nan}, 0, 4, 0, 1, 1, 1, 0));
        EXPECT_FALSE(GrLightningCreate(0, {2, 1}, 0, 4, 0, 1, 1, 1, 0));
        EXPECT_FALSE(GrLightningCreate(0, {1, 1}, inf, 4, 0, 1, 1, 1, 0));

        // No segments: taken as one.  A bolt whose ends meet writes an empty
        // ribbon.  A source whose period is set to 0 spawns at most 100 a
        // second, and stops at the index limit.
        HGrLightning lightning = GrLightningCreate(0, {1000, 1000}, 1000, 0, 5, 0, 1, 3e38f, 1);
        ASSERT_TRUE(lightning);
        CIGrLightning* object = IGrLightningFromHandle(lightning);
        EXPECT_EQ(GrLightningAddSource(lightning, 0, nan, {0, 0}, {0, 0, 0}, 1), -1);
        // An unknown shape number and a period of 0 are accepted here, unlike a period that is not
        // a number, so the later steps have to cope with both.
        EXPECT_EQ(GrLightningAddSource(lightning, 9, 0, {0, 0}, {1, 1, 1}, 1), 0);
        EXPECT_EQ(GrLightningAddTarget(lightning, 7, {0, 0}, {1, 1, 1}), 0);
        GrLightningSetSource(lightning, 0, GR_LIGHTNING_SHAPE_BALL, 0, {0, 0}, {1, 1, 1}, 1);
        // A bolt of one segment has 4 vertices, so 16-bit indices reach 65536 / 4 = 16384 bolts.
        // With a life of 1000 s none die in 200 steps, which offer about 20000. The 100 finite
        // steps alone would give only about 10000, so the infinite ones must count as a second
        // too.
        for (int i = 0; i < 200; ++i)
            GrLightningUpdate(lightning, i % 2 ? inf : 1, 0xFFFFFFFF, 0xFFFFFFFF);
        EXPECT_EQ(IGrLightningGetBoltCount(object), 65536u / 4);
        const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(lightning));
        ExpectIndicesInRange(drawn);
        const CloudVertex* v = Vertices(drawn);
        // Both ends are at (1, 1, 1), so the bolt has no length and no direction. A division by
        // that length, or the offset of 3e38, would show up here as a vertex that is not finite.
        for (uint32_t i = 0; i < drawn.vertexCount; ++i)
            ASSERT_TRUE(IGrVecIsFinite({v[i].x, v[i].y, v[i].z})) << i;
        HandleClose(lightning);
    });
}

TEST_F(GrLightning, SeededSceneWritesTheSameVertices) {
    HGrLightning lightning = GrLightningCreate(0, {0.5f, 1}, 8, 3, 2, 4, 0.25f, 0.3f, GR_LIGHTNING_RANDOM_PHASE);
    GrLightningAddTarget(lightning, GR_LIGHTNING_SHAPE_HEMISPHERE, {0.5f, 1}, {0, 10, 2});
    GrLightningAddSource(lightning, GR_LIGHTNING_SHAPE_RING, 0.4f, {0, 0.5f}, {1, 0, 0}, 1);
    const float times[2] = {0, 1};
    const uint32_t colors[2] = {0xFFFFFFFF, 0x204080FF};
    GrLightningSetColorRamp(lightning, 2, times, colors);
    // The recorded colour belongs to a bolt 0.2 s old. The ramp gives alpha 210, red 217, green
    // 230 and blue 255 there, and the draw writes half of each, rounded down: 696C737F.
    GrLightningUpdate(lightning, 0.5f, 1, 1);
    GrLightningUpdate(lightning, 0.2f, 1, 1);
    // Three segments give 2 + 3 * 2 = 8 vertices, so the eight expected lines are a single bolt.
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(lightning), 0x2000);
    EXPECT_EQ(Dump(drawn),
              "1.1649 -0.3349 0.0000 696C737F -0.6622 0.5\n1.3326 2.0481 1.8385 696C737F -0.0049 0\n"
              "1.3029 1.9445 2.3274 696C737F -0.0049 1\n-2.4990 3.7556 3.4818 696C737F 0.6524 0\n"
              "-2.5288 3.6520 3.9706 696C737F 0.6524 1\n-3.0447 6.1469 4.6450 696C737F 1.3098 0\n"
              "-3.0745 6.0432 5.1339 696C737F 1.3098 1\n-0.6502 9.8210 2.0424 696C737F 1.9671 0.5\n");
    HandleClose(lightning);
}

}  // namespace grlightning_test
