// Markers and the quest target on the dial: the icons' fade towards the
// centre and the rim, the marker found under a point, and the quest
// marker inside the dial and as the pulsing arrow on its rim.
#include "vx/ui/game/compass/compasstargets.h"

#include "vxtest.h"

#include <math.h>

namespace compasstargetstest {

TEST(CompassMarkers, AlphaFadesInFromTheCentreAndBrightensAtTheRim) {
    const struct {
        float g;
        bool hover;
        uint32_t alpha;
    } cases[] = {{0, false, 0},         {0.05f, false, 77},      {0.1f, false, 155},  {0.1015625f, false, 158},
                 {0.2f, false, 158},    {0.328125f, false, 158}, {0.4f, false, 188},  {0.40625f, false, 191},
                 {0.5f, false, 191},    {NAN, false, 191},       {0.2f, true, 255},   {0, true, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(c.alpha, CompassMarkerAlpha(c.g, c.hover)) << c.g << (c.hover ? " hovered" : "");
}

TEST(CompassMarkers, FoundWithinAThirtySecondOfTheDialNearestFirst) {
    // Dial 256 high: the hit radius is 0.046875 x 256 = 12 units.
    const CompassMarkerSpot spots[] = {{0, {100, 100}}, {7, {111.9f, 100}}, {8, {100, 112.1f}}, {9, {100, 95}}};
    Vec2 at = {0, 0};
    EXPECT_EQ(9u, CompassMarkerFindAt(spots, 4, 256, {100, 100}, &at));  // id 0 is no marker
    EXPECT_EQ(95.0f, at.y);
    EXPECT_EQ(7u, CompassMarkerFindAt(spots, 4, 256, {112, 100}, &at));
    EXPECT_EQ(0u, CompassMarkerFindAt(spots, 3, 256, {100, 124.2f}, &at));
    EXPECT_EQ(0u, CompassMarkerFindAt(spots, 4, 0, {100, 100}, &at));
}

TEST(CompassQuestMarker, FarTargetIsAnArrowOnTheRimPulsingAroundOneAndAHalf) {
    const float side = 256, unit = 16 * side / 256;
    // 5000 units north, north up: on the rim straight up.
    const Vec2 rel = CompassDialOffset({0, 5000}, {0, 0});
    float low = 10, high = 0;
    for (float spin = 0; spin < 6.2832f; spin += 0.01f) {
        const CompassQuestPose pose = CompassQuestMarkerPose(rel, {0, 1}, spin, side);
        ASSERT_EQ(2u, pose.frame);
        EXPECT_EQ(255.0f, pose.alpha);
        EXPECT_NEAR(COMPASS_DIAL_RADIUS, hypotf(pose.offset.x, pose.offset.y), 1e-5f);
        EXPECT_NEAR(0, pose.rotation, 1e-5f);
        low = fminf(low, pose.scale / unit);
        high = fmaxf(high, pose.scale / unit);
    }
    EXPECT_NEAR(1.4f, low, 1e-3f);
    EXPECT_NEAR(1.6f, high, 1e-3f);
    // East of a compass facing north: the arrow points right (a quarter
    // turn clockwise); facing east it points up.
    EXPECT_NEAR(-1.5707964f, CompassQuestMarkerPose(CompassDialOffset({5000, 0}, {0, 0}), {0, 1}, 0, side).rotation,
                1e-5f);
    EXPECT_NEAR(0, CompassQuestMarkerPose(CompassDialOffset({5000, 0}, {0, 0}), {1, 0}, 0, side).rotation, 1e-5f);
}

TEST(CompassQuestMarker, NearTargetFadesTowardsTheCentreAndSpins) {
    const float side = 256;
    CompassQuestPose pose = CompassQuestMarkerPose({0.05f, 0}, {0, 1}, 0.5f, side);
    EXPECT_EQ(1u, pose.frame);
    EXPECT_NEAR(0.05f * 255 / 0.1015625f, pose.alpha, 1e-3f);
    EXPECT_NEAR(-1.5707964f + 0.5f, pose.rotation, 1e-5f);
    EXPECT_NEAR((sinf(4.0f) * 0.2f + 1) * 16, pose.scale, 1e-4f);
    pose = CompassQuestMarkerPose({0, 0.3f}, {0, 1}, 0, side);
    EXPECT_EQ(255.0f, pose.alpha);
    EXPECT_EQ(0.3f, pose.offset.y);
}

TEST(CompassDots, HalvedColourKeepsAlpha) {
    EXPECT_EQ(0xFF7F0000u, CompassDotColor(0xFFFF0000u, 1));
    EXPECT_EQ(0xFF507F00u, CompassDotColor(0xFFA0FF00u, 1));
    EXPECT_EQ(0xFF40FF40u, CompassDotColor(0xFF40FF40u, 2));
}

}  // namespace compasstargetstest
