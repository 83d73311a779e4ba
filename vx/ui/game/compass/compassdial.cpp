/*
 * Maps world points to frame points on the dial and back: an offset from the centre is scaled,
 * optionally pulled back onto a circle, then turned and stretched to the dial rectangle.
 */
#include "vx/ui/game/compass/compassdial.h"

#include <math.h>

Vec2 CompassDialOffset(Vec2 world, Vec2 centre) {
    const float k = COMPASS_DIAL_RADIUS / 4500.0f;
    return {(world.x - centre.x) * k, (world.y - centre.y) * k};
}

Vec2 CompassDialClamp(Vec2 offset, float radius) {
    const float squared = offset.x * offset.x + offset.y * offset.y;
    // A zero offset always leaves here, so the division below never sees zero.
    if (radius <= 0 || squared <= radius * radius)
        return offset;
    const float k = radius / sqrtf(squared);
    return {offset.x * k, offset.y * k};
}

Vec2 CompassDialPoint(const FrameRectF& dial, Vec2 e, Vec2 r) {
    const float w = dial.x1 - dial.x0, h = dial.y1 - dial.y0;
    // With rotation (0, 1), a point 4500 units east has offset (0.40625, 0) and lands at 0.90625
    // of the width, halfway up.
    return {(e.x * r.y - e.y * r.x + 0.5f) * w, dial.y0 + (e.x * r.x + e.y * r.y + 0.5f) * h};
}

Vec2 CompassDialProject(const FrameRectF& dial, Vec2 world, Vec2 centre, Vec2 rotation, float radius) {
    return CompassDialPoint(dial, CompassDialClamp(CompassDialOffset(world, centre), radius), rotation);
}

Vec2 CompassDialUnproject(const FrameRectF& dial, Vec2 point, Vec2 centre, Vec2 r) {
    const float w = dial.x1 - dial.x0, h = dial.y1 - dial.y0;
    const float e = w > 0 ? point.x / w - 0.5f : 0, f = h > 0 ? (point.y - dial.y0) / h - 0.5f : 0;
    // Turns back by the transpose, which is the inverse only while the rotation is a unit vector.
    return {centre.x + (r.y * e + r.x * f) * COMPASS_WORLD_PER_DIAL,
            centre.y + (r.y * f - r.x * e) * COMPASS_WORLD_PER_DIAL};
}

bool CompassDialHit(const FrameRectF& dial, Vec2 point) {
    const float w = dial.x1 - dial.x0, h = dial.y1 - dial.y0;
    if (!(w > 0) || !(h > 0))
        return false;
    const float e = point.x / w - 0.5f, f = (point.y - dial.y0) / h - 0.5f;
    return e * e + f * f < COMPASS_DIAL_HIT;
}
