// The camera rig: yaw, pitch, distance and height around a target point,
// each moving from its current value towards a target value every frame;
// the eye kept above the terrain's profile, above the plane z = -20, in
// sight of the target and out of the ground; the eye, the reverse eye and
// the target smoothed once more.
#include "vx/ui/game/gmcamint.h"

#include "base/rtl/log.h"
#include "engine/map/mapapi.h"

namespace {

constexpr float TWO_PI = 2 * GMCAM_PI;
constexpr float WHEEL_STEP = 93.75f;
constexpr float SIGHT_MIN_DISTANCE = 55;
constexpr float PUSH_OUT_RADIUS = 50;
// Up is negative z throughout the rig, so fminf on two heights picks the higher one and staying
// above this plane means z <= -20.
constexpr float PLANE_Z = -20;
constexpr uint32_t SIGHT_FLAGS = 4 | MAP_SEGMENT_TERRAIN;

bool  IsSet(float v) { return isfinite(v); }
bool  IsSet(const Vec3& v) { return isfinite(v.x) && isfinite(v.y) && isfinite(v.z); }

// Current towards target as angles, the shorter way round.
float SmoothAngle(float current, float target, float f) {
    if (!IsSet(current) || !IsSet(target))
        return target;
    current = GmCamWrapAngle(current);
    target = GmCamWrapAngle(target);
    // Both angles are now in [-pi, pi], so a gap above pi means the short way crosses the seam.
    // From 3.0 to -3.0 the target becomes 3.283, and f = 0.5 gives 3.142. The result may lie just
    // past pi; the next call wraps it again.
    if (fabsf(current - target) > GMCAM_PI) {
        if (current < target)
            current += TWO_PI;
        else
            target += TWO_PI;
    }
    return current + (target - current) * f;
}

void SetTargetYaw(GmCamRig* rig, float yaw) {
    rig->targetYaw = yaw;
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->persistentYaw = yaw;
}

void SetTargetDistance(GmCamRig* rig, float distance) {
    // Clamped before the persistent copy is taken, so the kept distance also respects the limits
    // of the moment.
    rig->targetDistance = GmCamClamp(distance, rig->minDistance, rig->maxDistance);
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->persistentDistance = rig->targetDistance;
}

bool InsideMap(float x, float y) {
    MapRect rect;
    return MapGetRect(&rect) && x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
}

// The terrain's slope limit for one horizontal direction (see the rig's
// pitch limit): the line from the target to the eye raised over every
// profile point inside the eye's circle, with a margin growing to 40 units
// at the eye.
float LimitPitch(GmCamRig* rig, const Vec2& u, float pitch, float distance, const Vec3& target) {
    if ((u.x == 0 && u.y == 0) || (rig->flags & GMCAM_RIG_NO_TERRAIN) || distance == 0)
        return pitch;
    // s is the line's slope, z per horizontal unit from the target. As up is negative z, a smaller
    // s means a higher eye, and raising the line means lowering s.
    float s = -tanf(pitch);
    const float initial = s;
    rig->lineList.Clear();
    const Vec2 from = {target.x, target.y}, to = {target.x - distance * u.x, target.y - distance * u.y};
    if (!MapTraceTerrainLine(from, to, &rig->lineList) || rig->lineList.Count() < 2)
        return pitch;
    for (Vec3& p : rig->lineList) {
        const float dx = p.x - target.x, dy = p.y - target.y;
        const float h = sqrtf(dx * dx + dy * dy);
        // The point is rewritten in place as horizontal distance and height relative to the
        // target, less the margin. With distance 400, ground 30 units above the target at h = 200
        // gives z = -30 - 20 = -50, so a level line is raised to s = -0.25, a pitch of about
        // 0.245.
        p = {h, 0, p.z - 40 * h / distance - target.z};
    }
    const float d2 = distance * distance;
    const unsigned count = rig->lineList.Count();
    for (unsigned i = 1; i < count; ++i) {
        const float h = rig->lineList[i].x, z = rig->lineList[i].z;
        const float o = fminf(s * h, z);
        if (h * h + o * o < d2) {
            // Points nearer than 25 units are passed over: dividing by a small h would let a
            // slight bump near the target throw the eye steeply up.
            if (h >= 25 && z / h <= s)
                s = z / h;
            continue;
        }
        // The profile has left the circle: where it crosses it decides.
        const Vec3& p = rig->lineList[i - 1];
        // Skips points at the same horizontal distance as p, which would make the slope k below a
        // division by zero.
        unsigned q = i;
        while (q < count && rig->lineList[q].x == p.x)
            ++q;
        if (q == count || s * rig->lineList[q].x <= rig->lineList[q].z)
            break;
        const Vec3& qp = rig->lineList[q];
        if (qp.x < p.x)
            break;  // a profile that runs back: keep what the line has
        const float k = (qp.z - p.z) / (qp.x - p.x), b = p.z - k * p.x;
        // Where the line meets the profile segment z = k * h + b. If that lies outside the circle,
        // the line reaches the eye before it touches the ground and s can stay.
        const float hs = s == k ? qp.x : b / (s - k);
        if ((s * hs) * (s * hs) + hs * hs >= d2)
            break;
        // Puts the segment's line into h * h + z * z = d2 and takes the larger root, the crossing
        // on the eye's side. The new slope runs from the target through that crossing.
        const float a2 = k * k + 1, bk = 2 * b * k;
        const float disc = bk * bk - 4 * a2 * (b * b - d2);
        if (disc < 0)
            break;
        const float h1 = (-bk + sqrtf(disc)) / (2 * a2);
        if (h1 > 0)
            s = (k * h1 + b) / h1;
        break;
    }
    // An untouched slope returns the pitch as given, without rounding from the trip through tanf
    // and atanf.
    return s != initial ? -atanf(s) : pitch;
}

// Pulled in to the first obstacle between target and eye, then out of the
// ground.
void KeepInSight(const Vec3& t, Vec3* eye) {
    float free = 0;
    const float dx = eye->x - t.x, dy = eye->y - t.y, dz = eye->z - t.z;
    const float length = sqrtf(dx * dx + dy * dy + dz * dz);
    // The length test also guards the division below. An eye at the target itself skips the trace
    // and goes straight to the push-out, which comes last because the pulled-in eye can still lie
    // under the ground.
    if (length > 0 && MapLineOfSight(t, *eye, SIGHT_FLAGS, &free) && free < length) {
        const float k = fmaxf(free, 0) / length;
        *eye = {t.x + dx * k, t.y + dy * k, t.z + dz * k};
    }
    *eye = GmCamTerrainPushOut(*eye, PUSH_OUT_RADIUS);
}

}  // namespace

float GmCamWrapAngle(float a) {
    if (!IsSet(a))
        return a;
    // Within three half turns one step of 2 pi is enough, so fmodf is kept for larger angles. For
    // example, 10 becomes 3.717 and then -2.566.
    if (a > 3 * GMCAM_PI || a < -3 * GMCAM_PI)
        a = fmodf(a, TWO_PI);
    if (a > GMCAM_PI)
        a -= TWO_PI;
    else if (a < -GMCAM_PI)
        a += TWO_PI;
    return a;
}

void GmCamPointUpdate(GmCamPoint* point, const Vec3& p, float dt, float rate, float speedLimit, float snap) {
    const float jx = p.x - point->desired.x, jy = p.y - point->desired.y, jz = p.z - point->desired.z;
    const float jump = jx * jx + jy * jy + jz * jz;
    // The jump is measured between successive desired points, not from the lagging current one, so
    // a teleport snaps while a long lag does not. Written as a negated test so that NaN, and the
    // infinite jump from an unset point, snap too.
    if (!(jump < snap * snap) || !IsSet(point->current)) {
        point->current = point->desired = p;
        return;
    }
    point->desired = p;
    const float f = GmCamClamp(rate * dt, 0, 1);
    const Vec3 step = {point->current.x + (p.x - point->current.x) * f, point->current.y + (p.y - point->current.y) * f,
                       point->current.z + (p.z - point->current.z) * f};
    const float sx = step.x - point->current.x, sy = step.y - point->current.y, sz = step.z - point->current.z;
    // With an infinite speedLimit and dt = 0 the limit is NaN. The comparison below is then false
    // and the step, which is zero, is taken as it is.
    const float length = sqrtf(sx * sx + sy * sy + sz * sz), limit = speedLimit * dt;
    if (length > limit && length > 0) {
        const float k = limit / length;
        point->current = {point->current.x + sx * k, point->current.y + sy * k, point->current.z + sz * k};
    } else {
        point->current = step;
    }
}

Vec3 GmCamTerrainPushOut(const Vec3& eye, float) {
    if (!InsideMap(eye.x, eye.y))
        return eye;
    // The ground's height at the eye's own x, y: the highest hit of a
    // vertical segment from far above down to the eye.
    const float ground = MapGetTerrainAltitude(eye.x, eye.y, 0);
    // A smaller z is higher, so this holds when the eye is buried, by 10000 units at most; it is
    // then set exactly on the ground. A greater gap leaves the eye alone.
    if (ground < eye.z && ground >= eye.z - 10000)
        return {eye.x, eye.y, ground};
    return eye;
}

float GmCamRigPitchCurve(const GmCamRig& rig, float d) {
    const float n = rig.nearDistance, farthest = rig.farDistance;
    float t;
    if (d <= n) {
        t = 0;
    } else {
        // The added 1 makes the power 1 at the near distance, so t starts at 0 there, and it rises
        // fast at first. With the defaults, a distance of 400 gives t of about 0.72 and a pitch of
        // about 0.26. Testing b >= e first also avoids a zero divisor when both distances are
        // equal.
        const float b = powf(d + 1 - n, 0.35f), e = powf(farthest + 1 - n, 0.35f);
        t = b >= e ? 1 : (b - 1) / (e - 1);
    }
    return rig.nearPitch + (rig.farPitch - rig.nearPitch) * t;
}

void GmCamRigRewrap(GmCamRig* rig) {
    if (!IsSet(rig->yaw) || !IsSet(rig->targetYaw))
        return;
    // The yaw moves rather than the target, by a full turn, so the view does not change. With yaw
    // 3.0 and target -3.0 the yaw becomes -3.283.
    if (rig->yaw - rig->targetYaw > GMCAM_PI)
        rig->yaw -= TWO_PI;
    else if (rig->targetYaw - rig->yaw > GMCAM_PI)
        rig->yaw += TWO_PI;
}

float GmCamRigLookYaw(const GmCamRig& rig) {
    // After a reset both points are infinite and their difference is NaN; the replacement below
    // still gives atan2f a defined result.
    float dx = rig.target.current.x - rig.eye.current.x, dy = rig.target.current.y - rig.eye.current.y;
    if (isnan(dx))
        dx = -GMCAM_UNSET;
    if (isnan(dy))
        dy = -GMCAM_UNSET;
    return atan2f(dy, dx);
}

// targetYaw, pitch and distance are kept. With the yaw unset, the next update takes targetYaw at
// once instead of turning to it, and the unset points snap. The zeroed reset timer makes
// GmCamRigUserTurned true for the first second.
void GmCamRigReset(GmCamRig* rig) {
    rig->flags &= ~GMCAM_RIG_FREE_LOOK;
    rig->yaw = rig->persistentYaw = GMCAM_UNSET;
    rig->rate = 6;
    rig->timers[GMCAM_TIMER_RESET] = 0;
    rig->targetHeight = 0;
    rig->fov = rig->requestedFov = IGmCamGetFovSetting();
    const Vec3 unset = {GMCAM_UNSET, GMCAM_UNSET, GMCAM_UNSET};
    rig->eye = rig->reverseEye = rig->target = {unset, unset};
}

void GmCamRigRotateYaw(GmCamRig* rig, float delta, bool immediate) {
    if (!IsSet(rig->targetYaw))
        return;  // nothing to turn from until the first update sets it
    SetTargetYaw(rig, GmCamWrapAngle(rig->targetYaw + delta));
    if (immediate)
        rig->yaw = rig->targetYaw;
    else
        GmCamRigRewrap(rig);
}

void GmCamRigRotatePitch(GmCamRig* rig, float delta, bool immediate) {
    // Manual mode is needed here: in mode 0 the next update would overwrite targetPitch from the
    // curve.
    rig->pitchMode = 1;
    rig->targetPitch = GmCamClamp(rig->targetPitch + delta, -GMCAM_PITCH_LIMIT, GMCAM_PITCH_LIMIT);
    if (immediate)
        rig->pitch = rig->targetPitch;
}

void GmCamRigSetYawFromVector(GmCamRig* rig, const Vec2& v) {
    // A character standing still has no direction: atan2 would turn the
    // camera to yaw 0.
    if (v.x == 0 && v.y == 0)
        return;
    SetTargetYaw(rig, atan2f(v.y, v.x));
    GmCamRigRewrap(rig);
}

void GmCamRigZoom(GmCamRig* rig, float delta, bool immediate) {
    SetTargetDistance(rig, rig->targetDistance + delta);
    if (immediate)
        rig->distance = rig->targetDistance;
}

void GmCamRigWheel(GmCamRig* rig, int32_t notches) {
    if (!notches)
        return;
    // Positive notches bring the camera closer: one from 400 gives 306.25. The distance jumps at
    // once, but the eye still glides there through GmCamPointUpdate.
    SetTargetDistance(rig, rig->targetDistance - (float)notches * WHEEL_STEP);
    rig->distance = rig->targetDistance;
    rig->timers[GMCAM_TIMER_ZOOM] = 0;
}

void GmCamRigDrag(GmCamRig* rig, uint32_t buttonFlags, const Vec2& delta) {
    const float speed = IGmCamGetRotateSpeed();
    if (buttonFlags & GMCAM_BUTTON_ROTATE) {
        // Each axis is tested for zero because even an empty turn has effects: it would end a yaw
        // still easing to its target, or switch the pitch to manual.
        if (delta.x != 0)
            GmCamRigRotateYaw(rig, speed * -delta.x * GMCAM_ROTATE_PER_UNIT, true);
        if (delta.y != 0)
            GmCamRigRotatePitch(rig, speed * -delta.y * GMCAM_ROTATE_PER_UNIT, true);
    } else if ((buttonFlags & GMCAM_BUTTON_ZOOM) && delta.y != 0) {
        // Zooming in slows near the target: the scale is 1 at 400, 0.6 at 250 and 0.2 from 100
        // down, so the drag still moves the camera. Zooming out runs at full scale.
        const float scale = delta.y > 0 ? GmCamClamp((rig->targetDistance - 25) / 375, 0.2f, 1) : 1;
        GmCamRigZoom(rig, -delta.y * 750 * scale, true);
        rig->timers[GMCAM_TIMER_ZOOM] = 0;
    }
}

bool GmCamRigFacesAway(const GmCamRig& rig) {
    Vec2 move = {0, 0};
    GmCamLinksGet().charGetMoveDirection(&move);
    const float difference = GmCamWrapAngle(rig.targetYaw - atan2f(move.y, move.x));
    // The threshold is one degree. The negated test makes an unset target yaw count as facing
    // away.
    return !(fabsf(difference) < 0.017453292f);
}

bool GmCamRigLookAt(GmCamRig* rig, AgentId a, AgentId b, float* rate) {
    if (!rate) {
        LogMsg(LOG_FAILURE, "Camera: a look-at without a rate");
        return false;
    }
    if (!a || !b)
        return false;
    const GmCamLinks& links = GmCamLinksGet();
    Vec3 pa = {}, pb = {};
    links.avGetPosition(&pa, a);
    links.avGetPosition(&pb, b);
    SetTargetYaw(rig, atan2f(pb.y - pa.y, pb.x - pa.x));
    GmCamRigRewrap(rig);
    *rate = 3.0f;
    return true;
}

bool GmCamRigUserTurned(const GmCamRig& rig) {
    // Timers count seconds up from 0 and start infinite when nothing has happened yet, so < 1
    // means within the last second.
    return GmCamLinksGet().prefGetFlag(GMCAM_PREF_FLAG_NO_SWING) || rig.timers[GMCAM_TIMER_INPUT] < 1 ||
           rig.timers[GMCAM_TIMER_RESET] < 1;
}

// The order matters: targets are settled first, then eased, then turned into points that terrain,
// plane and sight correct, and smoothing comes last. Negative, NaN or infinite dt becomes 0, so a
// bad frame time cannot spoil the stored values.
void GmCamRigUpdate(GmCamRig* rig, float dt, float rate, const Vec3& target, const Vec2& facing, float fov) {
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    // Unset values take the facing.
    if (!IsSet(rig->targetYaw))
        rig->targetYaw = atan2f(facing.y, facing.x);
    if (!IsSet(rig->yaw))
        rig->yaw = rig->targetYaw;
    if (!IsSet(rig->persistentYaw))
        rig->persistentYaw = rig->targetYaw;

    // A rate of 6 is the resting value, and the rig eases back to it: from 3 with dt = 0.1 it goes
    // to 3.3. Other rates apply at once.
    if (rate == 6.0f)
        rig->rate += GmCamClamp(dt, 0, 1) * (6.0f - rig->rate);
    else
        rig->rate = rate;

    // Clamped again because the limits may have changed since the target was set, and before the
    // pitch curve reads it.
    rig->targetDistance = GmCamClamp(rig->targetDistance, rig->minDistance, rig->maxDistance);
    if (rig->pitchMode == 0)
        rig->targetPitch = GmCamRigPitchCurve(*rig, rig->targetDistance);

    const float f = GmCamClamp(rig->rate * dt, 0, 1);
    rig->yaw = SmoothAngle(rig->yaw, rig->targetYaw, f);
    rig->pitch = SmoothAngle(rig->pitch, rig->targetPitch, f);
    // The cap below cuts this value but not targetDistance. At a pitch of -0.3927 it allows about
    // 157 units, and the distance eases out again once the pitch rises.
    rig->distance += (rig->targetDistance - rig->distance) * f;
    rig->height += (rig->targetHeight - rig->height) * f;

    // Never more than 60 units below the target.
    if (rig->pitchMode == 1 && rig->pitch < 0)
        rig->distance = fmaxf(fminf(60 / fmaxf(cosf(rig->pitch + GMCAM_PI / 2), 0.001f), rig->distance),
                              rig->minDistance);

    Vec3 t = {target.x, target.y, fminf(target.z + rig->height, PLANE_Z)};

    const float cy = cosf(rig->yaw), sy = sinf(rig->yaw);
    float pitch1 = rig->pitch, pitch2 = rig->pitch;
    if (!(rig->flags & (GMCAM_RIG_CLEARANCE | GMCAM_RIG_NO_TERRAIN))) {
        // The reverse eye stands on the opposite side over other ground, so it needs its own limit
        // from the same pitch.
        pitch1 = LimitPitch(rig, {cy, sy}, rig->pitch, rig->distance, t);
        pitch2 = LimitPitch(rig, {-cy, -sy}, rig->pitch, rig->distance, t);
    }
    const float d = rig->distance;
    Vec3 eye = {t.x - cy * cosf(pitch1) * d, t.y - sy * cosf(pitch1) * d, t.z - sinf(pitch1) * d};
    Vec3 reverse = {t.x + cy * cosf(pitch2) * d, t.y + sy * cosf(pitch2) * d, t.z - sinf(pitch2) * d};

    if ((rig->flags & GMCAM_RIG_CLEARANCE) && !(rig->flags & GMCAM_RIG_NO_TERRAIN)) {
        for (Vec3* e : {&eye, &reverse})
            if (InsideMap(e->x, e->y))
                e->z = fminf(e->z, MapGetTerrainAltitude(e->x, e->y, 0) - 100);
    }

    // The lower of the two eyes sets the shift, and both eyes and the target move by it, which
    // keeps the viewing angles. An eye at z = 5 lifts all three by 25.
    const float shift = fminf(0, fminf(PLANE_Z - eye.z, PLANE_Z - reverse.z));
    if (shift != 0) {
        eye.z += shift;
        reverse.z += shift;
        t.z += shift;
    }

    const bool keepClear = !(rig->flags & GMCAM_RIG_NO_SIGHT) && rig->distance > SIGHT_MIN_DISTANCE;
    if (keepClear)
        KeepInSight(t, &eye);

    // The infinite speed limit turns the cap off, so the smoothing and the 500-unit snap do the
    // work.
    GmCamPointUpdate(&rig->eye, eye, dt, 10, GMCAM_UNSET, 500);
    GmCamPointUpdate(&rig->reverseEye, reverse, dt, 10, GMCAM_UNSET, 500);
    GmCamPointUpdate(&rig->target, t, dt, 10, GMCAM_UNSET, 500);
    // The smoothed eye lags behind a clear one and could cut through a
    // slope or a ridge on the way: it is held to the same rule.
    if (keepClear)
        KeepInSight(rig->target.current, &rig->eye.current);

    rig->requestedFov = fov;
    rig->fov += GmCamClamp(10 * dt, 0, 1) * (rig->requestedFov - rig->fov);

    // Counted after the frame's work, so a timer zeroed before this update reads dt afterwards.
    // Infinite timers stay infinite.
    for (float& timer : rig->timers)
        timer += dt;
}
