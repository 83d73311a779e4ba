// The dial projection: world points to frame points and back, clamping onto
// the rim and stroke circles, and the dial's face.
#include "vx/ui/game/compass/compassdial.h"

#include "vxtest.h"

#include <math.h>

namespace compassdialtest {

TEST(CompassDial, ProjectionRoundTripsOverPointsAndRotations) {
    const FrameRectF dials[] = {{0, 0, 256, 256}, {0, 25.6f, 256, 281.6f}, {0, 10, 90.9f, 100.9f}};
    const Vec2 centres[] = {{0, 0}, {-3071.5f, 2900}, {120000, -80000}};
    const float angles[] = {0, 0.5f, 1.5707964f, 2.5f, 3.1415927f, -2};
    const Vec2 offsets[] = {{0, 0}, {4499, 0}, {-2000, 3000}, {1, -4400}, {-3180, -3180}};
    for (const FrameRectF& dial : dials)
        for (const Vec2& centre : centres)
            for (float angle : angles)
                for (const Vec2& o : offsets) {
                    const Vec2 r = {sinf(angle), cosf(angle)};
                    const Vec2 world = {centre.x + o.x, centre.y + o.y};
                    const Vec2 p = CompassDialProject(dial, world, centre, r, 0);
                    const Vec2 back = CompassDialUnproject(dial, p, centre, r);
                    // Within 1e-3 of the dial's world span (11077 units a dial side).
                    const float tolerance = 1e-3f * COMPASS_WORLD_PER_DIAL / (dial.x1 - dial.x0) * 2 + 1e-3f;
                    EXPECT_NEAR(world.x, back.x, fabsf(centre.x) > 1000 ? 0.02f : tolerance) << angle;
                    EXPECT_NEAR(world.y, back.y, fabsf(centre.y) > 1000 ? 0.02f : tolerance) << angle;
                }
}

TEST(CompassDial, NorthUpAndTurnedPointsLandWhereTheDialShowsThem) {
    const FrameRectF dial = {0, 0, 256, 256};
    // North up: a point 4500 units north is at the rim straight above the centre.
    Vec2 p = CompassDialProject(dial, {0, 4500}, {0, 0}, {0, 1}, 0);
    EXPECT_NEAR(128, p.x, 1e-3f);
    EXPECT_NEAR(128 + 0.40625f * 256, p.y, 1e-3f);
    // Facing east: the same point is to the left of the centre.
    p = CompassDialProject(dial, {0, 4500}, {0, 0}, {1, 0}, 0);
    EXPECT_NEAR(128 - 0.40625f * 256, p.x, 1e-3f);
    EXPECT_NEAR(128, p.y, 1e-3f);
}

TEST(CompassDial, FarPointsClampOntoTheirCircle) {
    const FrameRectF dial = {0, 0, 256, 256};
    for (float radius : {COMPASS_STROKE_RADIUS, COMPASS_DIAL_RADIUS}) {
        const Vec2 p = CompassDialProject(dial, {-6363.96f, 6363.96f}, {0, 0}, {0.6f, 0.8f}, radius);  // 9000 away
        EXPECT_NEAR(radius * 256, hypotf(p.x - 128, p.y - 128), 1e-3f) << radius;
    }
    // Inside the circle nothing moves.
    const Vec2 near = CompassDialProject(dial, {100, 0}, {0, 0}, {0, 1}, COMPASS_STROKE_RADIUS);
    EXPECT_NEAR(128 + 100 * 0.40625f / 4500 * 256, near.x, 1e-3f);
}

TEST(CompassDial, FaceHitIsInsideTheDialCircle) {
    const FrameRectF dial = {0, 25.6f, 256, 281.6f};
    const struct {
        Vec2 point;
        bool hit;
    } cases[] = {{{128, 153.6f}, true},
                 {{128 + 0.406f * 256, 153.6f}, true},
                 {{128 + 0.4063f * 256, 153.6f}, false},
                 {{128, 25.6f}, false},
                 {{1, 30}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, CompassDialHit(dial, c.point)) << c.point.x << ", " << c.point.y;
    EXPECT_FALSE(CompassDialHit({0, 0, 0, 0}, {0, 0}));
}

}  // namespace compassdialtest
