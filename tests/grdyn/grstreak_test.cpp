// Streaks: the ring of samples, dropping by time or distance, fading and
// texture coordinates, quads through the recording back end.
#include "grdynfixture.h"

#include "engine/gr/grstreak.h"

#include <math.h>

namespace grstreak_test {

// Checks trails built from pairs of edge points: an emitter drops samples by time or by distance
// into a ring of fixed capacity, and its newest sample stays live at the current position. Tests
// feed positions through the update helper, then compare the samples read from the object with the
// vertices of a draw. Samples are numbered from the oldest, and vertices follow the same order,
// two for each sample, one emitter after another. The streak is created after the base fixture is
// set up and closed before it is torn down.
class GrStreak : public GrDynTest {
protected:
    void SetUp() override {
        GrDynTest::SetUp();
        streak = GrStreakCreate(0);
        ASSERT_TRUE(streak);
        object = IGrStreakFromHandle(streak);
    }
    void TearDown() override {
        HandleClose(streak);
        GrDynTest::TearDown();
    }
    // Both edges share the same x and velocity and lie one unit apart in y, so the trail is a flat
    // strip whose length depends on x alone.
    void Update(uint32_t emitter, float seconds, float x, GrVec3 velocity = {0, 0, 0}) {
        GrStreakUpdateEmitter(streak, emitter, seconds, {x, 0, 0}, velocity, {x, 1, 0}, velocity);
    }

    HGrStreak   streak = nullptr;
    CIGrStreak* object = nullptr;
};

TEST_F(GrStreak, ANewEmitterShowsItsLiveSampleThenASegment) {
    int emitter = GrStreakAddEmitter(streak, 1, 0.25f, 1, 0);
    ASSERT_EQ(emitter, 0);
    // A life of 1 s at one drop every 0.25 s needs four dropped samples; the ring keeps three
    // places more.
    EXPECT_EQ(IGrStreakGetCapacity(object, 0), 7u);
    Update(0, 0.1f, 0);
    const DdiDrawnGeometry& first = Draw(TestGeometryOf(streak));
    EXPECT_EQ(first.vertexCount, 2u);
    // One sample is a pair of vertices with nothing to join it to, so no indices are written until
    // there is a second.
    EXPECT_EQ(first.indexCount, 0u);

    Update(0, 0.1f, 3);
    const DdiDrawnGeometry& second = Draw(TestGeometryOf(streak));
    ASSERT_EQ(second.vertexCount, 4u);
    ASSERT_EQ(second.indexCount, 6u);
    ExpectIndicesInRange(second);
    const CloudVertex* v = Vertices(second);
    EXPECT_EQ(v[0].x, 0.0f);  // from the first position
    EXPECT_EQ(v[1].y, 1.0f);
    EXPECT_EQ(v[2].x, 3.0f);  // to the current one
    EXPECT_EQ(v[2].u, 1.0f);  // the live sample
    EXPECT_EQ(v[3].v, 1.0f);
    EXPECT_FALSE(second.transformed);
    // Vertices 0 and 1 are the older sample's edges, 2 and 3 the newer one's. The two triangles
    // share the diagonal from 0 to 3.
    const uint16_t quad[6] = {0, 2, 3, 0, 3, 1};
    EXPECT_EQ(second.indices, std::vector<uint16_t>(quad, quad + 6));
}

TEST_F(GrStreak, SamplesDropAtTheirPeriodAndFade) {
    ASSERT_EQ(GrStreakAddEmitter(streak, 1, 0.25f, 2, 0), 0);
    ASSERT_EQ(GrStreakAddEmitter(streak, 1, 0.25f, 2, GR_STREAK_NO_FADE | GR_STREAK_FIXED_TEXTURE), 1);
    for (uint32_t e = 0; e < 2; ++e)
        GrStreakSetEmitterColor(streak, e, 0xC8102030);  // alpha 200
    // Eleven steps of 0.05 s end at 0.55 s. Drops fall at 0.25 and 0.5 s, between the first sample
    // and the live one, so index 1 is the drop at 0.25 s.
    for (int frame = 0; frame <= 10; ++frame)
        for (uint32_t e = 0; e < 2; ++e)
            Update(e, 0.05f, (float)frame);

    for (uint32_t e = 0; e < 2; ++e) {
        uint32_t count = IGrStreakGetSampleCount(object, e);
        ASSERT_GE(count, 2u);
        ASSERT_LE(count, IGrStreakGetCapacity(object, e));
        GrStreakSample newest;
        IGrStreakGetSample(object, e, count - 1, &newest);
        EXPECT_EQ(newest.edgeA.x, 10.0f);
        EXPECT_EQ(newest.life, 1.0f);
    }
    // The dropped sample at 0.25 s: 0.3 s old, life 0.7 of alpha 200.
    GrStreakSample sample;
    IGrStreakGetSample(object, 0, 1, &sample);
    EXPECT_NEAR(sample.life, 0.7f, 1e-4);
    EXPECT_NEAR(sample.dropTime, 0.25f, 1e-6);

    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(streak));
    ExpectIndicesInRange(drawn);
    uint32_t fading = IGrStreakGetSampleCount(object, 0);
    const CloudVertex* v = Vertices(drawn);
    // Vertex 2 is the first edge of sample 1. Its alpha is about 0.7 * 200 = 140, cut to a whole
    // number, while the colour channels do not fade.
    EXPECT_EQ(v[2].color, ((uint32_t)floorf(sample.life * 200) << 24 | 0x102030u));
    // Texture moves with the live end, which is held at 1: 2 * (0.25 - 0.55) + 1 = 0.4.
    EXPECT_NEAR(v[2].u, 2 * (0.25f - 0.55f) / 1 + 1, 1e-5);
    EXPECT_EQ(v[2 * fading - 1].u, 1.0f);      // the live sample
    // The second emitter's vertices begin at 2 * fading, so this is again its sample 1. Without
    // fading the alpha is full, not the 200 that was set.
    EXPECT_EQ(v[2 * fading + 2].color, 0xFF102030u);   // no fade
    EXPECT_NEAR(v[2 * fading + 2].u, 2 * 0.25f, 1e-5); // fixed to the trail
    // A trail of n samples has n - 1 quads. Counting each emitter by itself shows that no quad
    // joins the end of one trail to the start of the next.
    EXPECT_EQ(drawn.indexCount, 6 * (fading - 1) + 6 * (IGrStreakGetSampleCount(object, 1) - 1));
}

TEST_F(GrStreak, DistanceDrivenEmittersDropOnlyWhenTheyMove) {
    ASSERT_EQ(GrStreakAddEmitter(streak, 10, 1, 1, GR_STREAK_BY_DISTANCE), 0);
    // These steps add up to 100 s, far beyond the value 10 given to the emitter. With distance as
    // the measure, standing still neither drops nor ages out a sample.
    for (int i = 0; i < 20; ++i)
        Update(0, 5, 0);
    EXPECT_EQ(IGrStreakGetSampleCount(object, 0), 2u);  // the first live sample and the current one
    for (int i = 1; i <= 5; ++i)
        Update(0, 0.01f, (float)i);
    // Five units, one a sample: five drops besides the live sample.
    EXPECT_EQ(IGrStreakGetSampleCount(object, 0), 7u);
}

TEST_F(GrStreak, RingsStayWithinTheirCapacityAndTheIndexLimit) {
    TestWithin(20, "streak rings", [&] {
        const float nan = NAN;
        EXPECT_EQ(GrStreakAddEmitter(streak, 0, 1, 1, 0), -1);
        EXPECT_EQ(GrStreakAddEmitter(streak, 1, -1, 1, 0), -1);
        EXPECT_EQ(GrStreakAddEmitter(streak, nan, 1, 1, 0), -1);
        EXPECT_EQ(GrStreakAddEmitter(streak, 1e30f, 1e-30f, 1, 0), -1);  // a ring past 16-bit indices
        EXPECT_EQ(GrStreakAddEmitter(streak, 1, 0.01f, 1, 0), 0);
        // A ring of over 20000 samples takes more than 40000 vertices, which 16-bit indices can
        // still reach. A second one would pass 65536, so the limit is checked over all emitters of
        // the streak together.
        EXPECT_EQ(GrStreakAddEmitter(streak, 20000, 1, 1, GR_STREAK_BY_DISTANCE), 1);
        EXPECT_EQ(GrStreakAddEmitter(streak, 20000, 1, 1, 0), -1);  // together past it
        // Uneven steps, far jumps and values that are not numbers: the newest
        // sample is always the live one at the emitter.
        srand(5);
        float x = 0;
        for (int i = 0; i < 3000; ++i) {
            float seconds = (float)(rand() % 1000) / 2000;
            // Every 97th step is 1e30 s when i is even and not a number when it is odd, so both
            // kinds arrive in the middle of ordinary steps.
            if (i % 97 == 0)
                seconds = i % 2 ? nan : 1e30f;
            // The sum stays below 3000 * 99 = 297000, where floats hold whole numbers exactly, so
            // the comparison with the newest sample can be exact.
            x += (float)(rand() % 100);
            for (uint32_t e = 0; e < 2; ++e) {
                Update(e, seconds, x, {1, 0, 0});
                uint32_t count = IGrStreakGetSampleCount(object, e);
                ASSERT_LE(count, IGrStreakGetCapacity(object, e));
                GrStreakSample newest;
                IGrStreakGetSample(object, e, count - 1, &newest);
                ASSERT_EQ(newest.edgeA.x, x);
            }
        }
        GrStreakUpdateBounds(streak);
        const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(streak));
        EXPECT_LE(drawn.vertexCount, 65536u);
        ExpectIndicesInRange(drawn);
    });
}

TEST_F(GrStreak, SeededSceneWritesTheSameVertices) {
    GrStreakAddEmitter(streak, 0.5f, 0.1f, 3, 0);
    GrStreakSetEmitterColor(streak, 0, 0x80FF4020);
    // Six steps reach 0.42 s: the first sample at 0.07 s, drops at 0.1, 0.2, 0.3 and 0.4 s and the
    // live one make six samples, or twelve lines.
    for (int i = 0; i < 6; ++i) {
        float t = (float)i * 0.07f;
        // A dropped sample drifts on at its velocity. The first one, set at z = 0 and 0.35 s old
        // at the draw, ends at 0.35 on the inner edge and, at speed 2, at 0.70 on the outer one.
        // Its life is 0.15 / 0.5 = 0.3, and 0.3 * 128 cut to 38 is the alpha 26 in hex.
        GrStreakUpdateEmitter(streak, 0, 0.07f, {cosf(t * 9), sinf(t * 9), t}, {0, 0, 1}, {2 * cosf(t * 9),
                              2 * sinf(t * 9), t}, {0, 0, 2});
    }
    GrStreakUpdateBounds(streak);
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(streak));
    EXPECT_EQ(Dump(drawn),
              "1.0000 0.0000 0.3500 26FF4020 -1.1000 0\n2.0000 0.0000 0.7000 26FF4020 -1.1000 1\n"
              "0.9362 0.1958 0.3433 2EFF4020 -0.9200 0\n1.8724 0.3916 0.6633 2EFF4020 -0.9200 1\n"
              "0.3884 0.9082 0.3500 47FF4020 -0.3200 0\n0.7768 1.8163 0.5700 47FF4020 -0.3200 1\n"
              "-0.4670 0.8765 0.3500 61FF4020 0.2800 0\n-0.9339 1.7529 0.4700 61FF4020 0.2800 1\n"
              "-0.9670 0.1750 0.3500 7AFF4020 0.8800 0\n-1.9340 0.3501 0.3700 7AFF4020 0.8800 1\n"
              "-1.0000 -0.0084 0.3500 80FF4020 1.0000 0\n-1.9999 -0.0168 0.3500 80FF4020 1.0000 1\n");
    // The outer edge runs from x = 2 to almost -2, so a sphere around the trail needs a radius of
    // about 2 or more.
    EXPECT_GT(TestGeometryOf(streak)->m_bound.m_sphereRadius, 1.0f);
}

}  // namespace grstreak_test
