// Where a world point lies on the compass dial.  The dial shows a circle of
// COMPASS_RANGE world units around the centre (the followed character) at
// radius COMPASS_DIAL_RADIUS of the dial rectangle, turned so that the
// rotation vector (unit; (0, 1) is north up) points up.  Dial rectangles are
// in UI units with y up and x0 = 0; dial points are frame points.
#pragma once

#include "base/rtl/math.h"
#include "engine/frame/frplace.h"

constexpr float COMPASS_DIAL_RADIUS = 0.40625f;     // the rim, icons and markers
constexpr float COMPASS_STROKE_RADIUS = 0.375f;     // strokes and ping edges
constexpr float COMPASS_DIAL_HIT = 0.1650390625f;   // squared radius of the dial's face
constexpr float COMPASS_WORLD_PER_DIAL = 11076.923f; // COMPASS_RANGE / COMPASS_DIAL_RADIUS

// The dial offset of a world point: (P - centre) x 0.40625 / 4500.
Vec2 CompassDialOffset(Vec2 world, Vec2 centre);
// The offset moved onto the circle of `radius` when it lies outside it.
Vec2 CompassDialClamp(Vec2 offset, float radius);
// The frame point of a dial offset.
Vec2 CompassDialPoint(const FrameRectF& dial, Vec2 offset, Vec2 rotation);
// Both steps, with clamping to `radius` (0: none).
Vec2 CompassDialProject(const FrameRectF& dial, Vec2 world, Vec2 centre, Vec2 rotation, float radius);
// The world point under a frame point.
Vec2 CompassDialUnproject(const FrameRectF& dial, Vec2 point, Vec2 centre, Vec2 rotation);
// Whether a frame point lies on the dial's face.
bool CompassDialHit(const FrameRectF& dial, Vec2 point);
