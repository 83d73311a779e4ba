// The camera's controllers: each frame one of them works out what the rig
// looks at and how fast it follows, from the followed agent, the cinematic
// script, the observer's surroundings or the free camera's keys, and ends
// with one rig update.
#include "vx/ui/game/gmcamint.h"

#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/codedstr.h"
#include "engine/text/text.h"

#include <stdio.h>

namespace {

// Turn speeds are counted in units of this angle per second. The starting speed of 50 is therefore
// 2.5 degrees a second, and at scale 1 the top speed of 5000 is 250.
constexpr float FREE_TURN_PER_UNIT = 0.0008726647f;  // 0.05 degrees
// 75 degrees in radians. The free camera passes it to the rig in place of the field of view
// setting.
constexpr float FREE_FOV = 1.3089970f;
constexpr float DEGREES = 57.29578f;
constexpr uint32_t TEAM_NONCOMBATANT = 0x6E6F6E63;  // 'nonc'
constexpr uint32_t AV_FLAG_LOW_VIEW = 0x2000;
constexpr uint32_t COLLECT_GROUP = 0x88;
// Serves twice in the observer: as the radius of the group that is averaged, and as the distance
// within which its point counts as arrived and slows down.
constexpr float GROUP_RADIUS = 168;
// The ring in which opponents are collected. The near value is also the least distance their
// average needs to pull the view aside; the far one is also the jump length from which the
// observer zooms out.
constexpr float OPPONENT_NEAR = 1000, OPPONENT_FAR = 2000;
constexpr uint32_t COMM_CHANNEL_DEBUG = 10;
constexpr uint32_t TEXT_LITERAL = 8;


// The preset of (1, 0) stands if the call writes nothing, so atan2f on the result still has a
// direction to work with.
Vec2 Facing(AgentId agent) {
    Vec2 f = {1, 0};
    GmCamLinksGet().avGetFacing(&f, agent);
    return f;
}

Vec3 Position(AgentId agent) {
    Vec3 p = {0, 0, 0};
    GmCamLinksGet().avGetPosition(&p, agent);
    return p;
}

void SetLimits(GmCamRig* rig, float maximum, float minimum) {
    rig->maxDistance = maximum;
    rig->minDistance = minimum;
}

// First person takes precedence over the tall form. The follow, walk and move kinds call this on
// each frame they draw, so a change of either state reaches the rig without a new controller.
void LimitsByForm(GmCamRig* rig, bool tall) {
    if (IGmCamGetFirstPerson()->on)
        SetLimits(rig, 2, 1);
    else if (tall)
        SetLimits(rig, 550, 400);
    else
        SetLimits(rig, 900, 25);
}

// The point above the feet the follow kinds look at.
Vec3 FollowTarget(AgentId agent, bool tall, bool low, bool lowView) {
    const Vec3 p = Position(agent);
    // The tall form is aimed at 150 units in front of the feet and 180 above them, whatever its
    // height; subtracting from z raises the point because z grows downwards.
    if (tall) {
        const Vec2 f = Facing(agent);
        return {p.x + 150 * f.x, p.y + 150 * f.y, p.z - 180};
    }
    if (low)
        return {p.x, p.y, p.z - 80};
    // For a height of 100 the point lies 92 units above the feet, or 33 with the low view. Only
    // the plain follow kind passes the agent's low-view flag; the other kinds pass false.
    const float h = GmCamLinksGet().avGetHeight(agent);
    return {p.x, p.y, p.z - (lowView ? 0.33f : 0.92f) * h};
}

// Turns the character to the camera's target yaw. Drags pass false, so that free look can turn the
// view without the character; the wheel handlers pass true and turn it even then.
void Heading(const GmCamRig& rig, bool evenUnderFreeLook) {
    if (!evenUnderFreeLook && (rig.flags & GMCAM_RIG_FREE_LOOK))
        return;
    // cosf and sinf of an infinite or undefined yaw are NaN, which would go out as the character's
    // direction.
    if (!isfinite(rig.targetYaw))
        return;
    GmCamLinksGet().charFaceDirection({cosf(rig.targetYaw), sinf(rig.targetYaw)});
}

// Sets both ends of the pitch curve and returns pitchMode to 0. The orbit's Stop and the
// observer's Update later set the mode to 1 to take the pitch away from this state.
void SetPitchCurve(GmCamRig* rig, float farPitch, float nearPitch, float farDistance, float nearDistance) {
    rig->farPitch = farPitch;
    rig->nearPitch = nearPitch;
    rig->farDistance = farDistance;
    rig->nearDistance = nearDistance;
    rig->pitchMode = 0;
}

// Takes up the yaw and distance an earlier controller left in the rig, so that a change between
// these kinds keeps the player's view. Orbit and overview clear the flag instead and work with
// values of their own.
void PersistentStart(GmCamRig* rig) {
    rig->flags |= GMCAM_RIG_PERSISTENT;
    rig->targetYaw = rig->persistentYaw;
    rig->targetDistance = rig->persistentDistance;
    // Has to follow the assignment above, since it works on the yaw that has just been replaced.
    GmCamRigRewrap(rig);
}

// Makes the direction the view really has both the current and the target yaw, which drops
// whatever part of a slow turn was still to come. The persistent copy is updated too, so that a
// following PersistentStart does not bring the old target back.
void KeepLookYaw(GmCamRig* rig, bool tall) {
    const float yaw = GmCamRigLookYaw(*rig);
    rig->targetYaw = rig->yaw = yaw;
    if (rig->flags & GMCAM_RIG_PERSISTENT)
        rig->persistentYaw = yaw;
    LimitsByForm(rig, tall);
}

// Automatic turning waits until both timers have reached a quarter of a second, so that it does
// not pull against input the player is still giving.
bool MoveTimersIdle(const GmCamRig& rig) {
    return rig.timers[GMCAM_TIMER_INPUT] >= 0.25f && rig.timers[GMCAM_TIMER_RESET] >= 0.25f;
}

// The timers hold elapsed seconds, so the smallest belongs to the latest event: input 3, select 2
// and walk 1 give true. Equal times give false.
bool WalkingWasLast(const GmCamRig& rig) {
    return rig.timers[GMCAM_TIMER_INPUT] > rig.timers[GMCAM_TIMER_WALK] &&
           rig.timers[GMCAM_TIMER_SELECT] > rig.timers[GMCAM_TIMER_WALK];
}

Vec2 MoveDirection() {
    Vec2 d = {0, 0};
    GmCamLinksGet().charGetMoveDirection(&d);
    return d;
}

void FirstPersonWheel(GmCamRig* rig, int32_t notches) {
    GmCamFirstPerson* fp = IGmCamGetFirstPerson();
    if (!fp->on) {
        GmCamRigWheel(rig, notches);
        // 25 is the nearest distance LimitsByForm allows the normal form, so wheeling all the way
        // in is what switches first person on.
        if (rig->targetDistance == 25)
            fp->on = true;
    } else if (notches < 0) {
        // Outward notches are only saved up here; FirstPersonCheck decides on the next update
        // whether they are enough to leave. Inward notches have no effect in first person.
        fp->zoomOut += (float)-notches;
    }
}

// The first-person state before each update of a controller that allows it.
template <class C> void FirstPersonCheck(C* controller, GmCamRig* rig, float dt) {
    GmCamFirstPerson* fp = IGmCamGetFirstPerson();
    // More than 2 saved notches are needed: three in quick succession leave first person, exactly
    // two do not.
    if (fp->on && fp->zoomOut > 2) {
        // The state must be off before OnWheel is called. With it still on, FirstPersonWheel would
        // add the notch to zoomOut instead of passing it to the rig, and the view would not move
        // out.
        fp->on = false;
        fp->zoomOut = 0;
        controller->OnWheel(rig, -1);
    } else if (fp->on && fp->zoomOut > 0) {
        // Saved notches fade by half a notch a second, so a single one is forgotten after two
        // seconds and stray wheel movements do not add up to an exit.
        fp->zoomOut = fmaxf(fp->zoomOut - 0.5f * dt, 0);
    }
}

// Tall form and low target, kept by the follow kinds from the effects.
struct FormFlags {
    bool tall = false;
    bool low = false;
    void Added(uint32_t skill) {
        if (skill == GMCAM_SKILL_TALL_FORM)
            tall = true;
        else if (skill == GMCAM_SKILL_LOW_TARGET)
            low = true;
    }
    void Removed(uint32_t skill) {
        if (skill == GMCAM_SKILL_TALL_FORM)
            tall = false;
        else if (skill == GMCAM_SKILL_LOW_TARGET)
            low = false;
    }
};

// The follow kinds: the effects' form flags, the limits they give, and the
// heading after a drag.
class CGmCamFormed : public CGmCamController {
public:
    void OnEffectAdded(uint32_t skill) override { m_form.Added(skill); }
    void OnEffectRemoved(uint32_t skill) override { m_form.Removed(skill); }
    void Detach(GmCamRig* rig) override { LimitsByForm(rig, m_form.tall); }
    void OnMouseDrag(GmCamRig* rig, uint32_t buttons, const Vec2& delta) override {
        // The drag comes first because Heading reads the target yaw it has just changed; in the
        // other order the character would lag one mouse event behind.
        GmCamRigDrag(rig, buttons, delta);
        Heading(*rig, false);
    }

protected:
    FormFlags m_form;
};

// ---- 0 follow ----

class CGmCamFollow : public CGmCamFormed {
public:
    CGmCamFollow(GmCamRig* rig, AgentId focus) : m_focus(focus) {
        PersistentStart(rig);
        // Without recent input the view starts behind the direction of movement rather than at the
        // yaw restored from the rig.
        if (MoveTimersIdle(*rig))
            GmCamRigSetYawFromVector(rig, MoveDirection());
    }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        // Runs before LimitsByForm so that entering or leaving first person already changes the
        // distance limits of this frame.
        FirstPersonCheck(this, rig, dt);
        // Returning 0 tells the caller that no view was produced; the rig has not been updated for
        // this frame.
        if (!agent || !GmCamLinksGet().avValidate(agent))
            return 0;
        const bool lowView = (GmCamLinksGet().avGetFlags(agent) & AV_FLAG_LOW_VIEW) != 0;
        const Vec3 t = FollowTarget(agent, m_form.tall, m_form.low, lowView);
        const Vec2 facing = Facing(agent);
        float rate = 6.0f;
        // With a focus agent the yaw comes from GmCamRigLookAt, which also gets the address of the
        // rate and may replace the 6 set above.
        if (m_focus) {
            GmCamRigLookAt(rig, agent, m_focus, &rate);
        } else if (!WalkingWasLast(*rig)) {
            // As long as walking is not the latest event, the flag simply follows the present
            // state, and nothing here turns the camera or the character.
            m_turning = GmCamRigFacesAway(*rig);
        } else {
            // Once walking is the latest event the flag can go from false to true but not back.
            // The turn therefore carries on after the camera has stopped facing away, until
            // another input is more recent than the walk.
            if (!m_turning)
                m_turning = GmCamRigFacesAway(*rig);
            if (m_turning) {
                // The character is given its own present facing, not the camera's yaw; the camera
                // is then brought round to that same direction if the character moved recently.
                GmCamLinksGet().charFaceDirection(facing);
                if (GmCamLinksGet().charMovedRecently())
                    GmCamRigSetYawFromVector(rig, facing);
            }
        }
        LimitsByForm(rig, m_form.tall);
        GmCamRigUpdate(rig, dt, rate, t, facing, IGmCamGetFovSetting());
        return 1;
    }
    void OnWheel(GmCamRig* rig, int32_t notches) override {
        FirstPersonWheel(rig, notches);
        Heading(*rig, true);
    }

private:
    // Set at creation and never changed, so another focus agent needs a new controller.
    AgentId m_focus;
    bool    m_turning = true;
};

// ---- 1 cinematic ----

class CGmCamCinematic : public CGmCamController {
public:
    int Update(GmCamRig* rig, float dt, AgentId) override {
        const GmCamLinks& links = GmCamLinksGet();
        if (!links.cineIsRunning()) {
            // The script is gone without an end report: hand back.
            IGmCamRequestCinematicEnd();
            return 0;
        }
        Vec3     eye = {0, 0, 0}, target = {0, 0, 0};
        // Preset with the present value, so a script that writes no field of view keeps the one in
        // use.
        float    fov = rig->fov;
        uint32_t flags = 0;
        links.cineUpdate(dt, &eye, &target, &fov, &flags);
        if (fov == 0 || !isfinite(fov)) {
            LogMsg(LOG_WARNING, "Camera: a cinematic camera without a field of view keeps the last one");
            fov = rig->fov;
        }
        // The eye mirrored through the target in the horizontal plane, height unchanged: eye (100,
        // 0, -50) and target (300, 0, 0) give (500, 0, -50). It supplies the reverse view.
        const Vec3 mirror = {2 * target.x - eye.x, 2 * target.y - eye.y, eye.z};
        // Without flag 0x2 the frame is a cut: current and desired values are set alike, so
        // nothing is left to glide from the previous shot.
        if (!(flags & 0x2)) {
            rig->eye = {eye, eye};
            rig->reverseEye = {mirror, mirror};
            rig->target = {target, target};
            rig->fov = rig->requestedFov = fov;
        } else {
            // Saved before the target moves. Glide needs the old target to measure where the eye
            // stood relative to it, and the new one to place the eye again.
            const Vec3 before = rig->target.current;
            GmCamPointUpdate(&rig->target, target, dt, 10, GMCAM_UNSET, 500);
            Glide(&rig->eye, eye, before, rig->target.current, target, dt);
            Glide(&rig->reverseEye, mirror, before, rig->target.current, target, dt);
            rig->requestedFov = fov;
            // Closes a share of 10 * dt of the gap each frame, a sixth at 60 frames a second. The
            // clamp keeps a frame longer than 0.1 s from overshooting.
            rig->fov += GmCamClamp(10 * dt, 0, 1) * (fov - rig->fov);
        }
        // The end is requested after the rig has received its values, so the last scripted frame
        // is still shown and the method returns 1.
        if (flags & 0x1)
            IGmCamRequestCinematicEnd();
        return 1;
    }
    // Empty on purpose of the interface: the script alone sets the view, and mouse or wheel input
    // leaves the rig untouched.
    void OnMouseDrag(GmCamRig*, uint32_t, const Vec2&) override {}
    void OnWheel(GmCamRig*, int32_t) override {}

private:
    // The eye around the target in distance, yaw and pitch, each moving
    // part of the way; a jump of 500 units or more snaps.
    static void Glide(GmCamPoint* point, const Vec3& p, const Vec3& oldTarget, const Vec3& newTarget,
                      const Vec3& desiredTarget, float dt) {
        const float jx = p.x - point->desired.x, jy = p.y - point->desired.y, jz = p.z - point->desired.z;
        // Written as a negated comparison so that an undefined distance snaps as well: any
        // comparison with NaN is false. 250000 is the square of 500.
        if (!(jx * jx + jy * jy + jz * jz < 250000) || !isfinite(point->current.x + oldTarget.x)) {
            point->current = point->desired = p;
            return;
        }
        point->desired = p;
        const auto sphere = [](const Vec3& v, float* d, float* yaw, float* pitch) {
            *d = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
            *yaw = atan2f(v.y, v.x);
            *pitch = *d > 0 ? asinf(GmCamClamp(v.z / *d, -1, 1)) : 0;
        };
        float d0, y0, p0, d1, y1, p1;
        // The start offset is taken from the old target and the end offset from the wanted target,
        // so the eye's movement around the target is separate from the target's own movement.
        sphere({point->current.x - oldTarget.x, point->current.y - oldTarget.y, point->current.z - oldTarget.z}, &d0,
               &y0, &p0);
        sphere({p.x - desiredTarget.x, p.y - desiredTarget.y, p.z - desiredTarget.z}, &d1, &y1, &p1);
        const float f = GmCamClamp(10 * dt, 0, 1);
        // Takes the short way round: from 3.0 to -3.0 rad the plain difference is -6.0, the
        // wrapped one about 0.28.
        const float dy = GmCamWrapAngle(y1 - y0);
        const float d = d0 + (d1 - d0) * f, yaw = y0 + dy * f, pitch = p0 + (p1 - p0) * f;
        point->current = {newTarget.x + d * cosf(yaw) * cosf(pitch), newTarget.y + d * sinf(yaw) * cosf(pitch),
                          newTarget.z + d * sinf(pitch)};
    }
};

// ---- 2 orbit ----

class CGmCamOrbit : public CGmCamController {
public:
    CGmCamOrbit(GmCamRig* rig, AgentId agent) {
        const Vec2 f = Facing(agent);
        m_startYaw = atan2f(f.y, f.x);
        float psi = GmCamRigLookYaw(*rig);
        // Right after a reset the rig may have no finite eye or target, and a look yaw worked out
        // from them would be useless; the agent's facing stands in.
        if (!isfinite(rig->eye.current.x) || !isfinite(rig->target.current.x))
            psi = m_startYaw;
        // Picks the sign that first turns the short way towards the agent's facing. From yaw 0 to
        // a facing of 1 it is +1; to a facing of 4, more than half a turn away, it is -1.
        m_spin = ((psi < m_startYaw) == (fabsf(m_startYaw - psi) < GMCAM_PI)) ? 1.0f : -1.0f;
        rig->minDistance = 150;
        // With the flag off, KeepLookYaw and similar code leave the persistent yaw alone, so the
        // next controller that calls PersistentStart can return to the view from before the orbit.
        rig->flags &= ~GMCAM_RIG_PERSISTENT;
        // 45 degrees down at 700 units, 15 degrees at 150. The orbit starts at the far end of this
        // curve.
        SetPitchCurve(rig, 0.7853982f, 0.2617994f, 700, 150);
        rig->targetHeight = 0;
        rig->targetYaw = psi;
        GmCamRigRewrap(rig);
        rig->targetDistance = 700;
        // Starts at the full value, so the height glide in Update begins only when the agent dies,
        // revives or changes height.
        m_height = GmCamLinksGet().avIsDead(agent) ? 0 : -0.92f * GmCamLinksGet().avGetHeight(agent);
    }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        if (!agent || !GmCamLinksGet().avValidate(agent))
            return 0;
        // Turns 0.04 rad a second, a full circle in about 157 seconds. The first drag or wheel
        // movement stops it for the rest of this controller's life.
        if (m_spinning != 0)
            GmCamRigRotateYaw(rig, dt * 0.04f * m_spin, false);
        const float desired = GmCamLinksGet().avIsDead(agent) ? 0 : -0.92f * GmCamLinksGet().avGetHeight(agent);
        const float step = 100 * dt;
        // The look-at height moves at most 100 units a second. For an agent 100 units tall, death
        // lowers the point from 92 above the feet to the ground in 0.92 s instead of at once.
        m_height += GmCamClamp(desired - m_height, -step, step);
        rig->targetHeight = m_height;
        GmCamRigUpdate(rig, dt, 0.2f, Position(agent), Facing(agent), IGmCamGetFovSetting());
        return 1;
    }
    void Detach(GmCamRig* rig) override { rig->minDistance = 25; }
    void OnMouseDrag(GmCamRig* rig, uint32_t buttons, const Vec2& delta) override {
        Stop(rig);
        GmCamRigDrag(rig, buttons, delta);
    }
    void OnWheel(GmCamRig* rig, int32_t notches) override {
        Stop(rig);
        GmCamRigWheel(rig, notches);
    }
    float Height() const { return m_height; }

private:
    // Called before the rig handles the input, so that pitchMode has already left 0 when the drag
    // or the wheel is applied. A mode other than 0 is kept.
    void Stop(GmCamRig* rig) {
        m_spinning = 0;
        if (rig->pitchMode == 0)
            rig->pitchMode = 1;
    }
    float m_startYaw = 0;
    float m_spin = 1;
    float m_spinning = 1;
    float m_height = 0;
};

// ---- 3 free camera ----

class CGmCamFree : public CGmCamController {
public:
    explicit CGmCamFree(GmCamRig* rig) {
        m_position = rig->eye.current;
        // The sum is finite only if each of the three coordinates is, so one test covers them all.
        if (!isfinite(m_position.x + m_position.y + m_position.z)) {
            // No eye yet (just after a reset): start where the last view was.
            float eye[3], target[3], fov;
            GmCamGetView(eye, target, &fov);
            m_position = {eye[0], eye[1], eye[2]};
        }
        PersistentStart(rig);
        rig->targetHeight = 0;
        // These two flags and the terrain budget below belong to this controller while it runs;
        // Detach takes all three back.
        rig->flags |= GMCAM_RIG_NO_SIGHT | GMCAM_RIG_NO_TERRAIN;
        GmCamLinksGet().mapSetTerrainBudget(1);
    }
    int Update(GmCamRig* rig, float dt, AgentId) override {
        GmCamFreeState* state = IGmCamGetFreeState();
        const uint32_t  keys = state->keys;
        const float     k = state->scale;
        const float     turn = dt * m_turnSpeed * FREE_TURN_PER_UNIT;
        // Opposite keys are tested separately rather than as alternatives, so holding both cancels
        // out.
        if (keys & GMCAM_KEY_YAW_UP)
            GmCamRigRotateYaw(rig, turn, true);
        if (keys & GMCAM_KEY_YAW_DN)
            GmCamRigRotateYaw(rig, -turn, true);
        if (keys & GMCAM_KEY_PITCH_UP)
            GmCamRigRotatePitch(rig, turn, true);
        if (keys & GMCAM_KEY_PITCH_DN)
            GmCamRigRotatePitch(rig, -turn, true);

        Vec3 d = {rig->target.current.x - rig->eye.current.x, rig->target.current.y - rig->eye.current.y,
                  rig->target.current.z - rig->eye.current.z};
        // With no finite eye and target yet, movement goes along positive x at the rig's pitch, so
        // that the keys still work on the first frame.
        if (!isfinite(d.x + d.y + d.z))
            d = {cosf(rig->pitch), 0, sinf(rig->pitch)};
        MathNormalize3(&d);
        const float step = m_moveSpeed * dt;
        if (keys & GMCAM_KEY_FORWARD)
            Move(d.x * step, d.y * step, d.z * step);
        if (keys & GMCAM_KEY_BACK)
            Move(-d.x * step, -d.y * step, -d.z * step);
        // The horizontal perpendicular of the look direction, not normalized again: looking 60
        // degrees down halves the sideways speed.
        if (keys & GMCAM_KEY_LEFT)
            Move(-d.y * step, d.x * step, 0);
        if (keys & GMCAM_KEY_RIGHT)
            Move(d.y * step, -d.x * step, 0);
        // Vertical movement runs along the world's z axis at a fifth of the speed, independent of
        // where the camera looks; up is negative z.
        if (keys & GMCAM_KEY_UP)
            Move(0, 0, -step * 0.2f);
        if (keys & GMCAM_KEY_DOWN)
            Move(0, 0, step * 0.2f);

        // Changed after the moves above, so this frame still used the speed of the last one.
        // Moving and turning build up speed separately.
        m_moveSpeed = Accelerate(m_moveSpeed, (keys & GMCAM_KEYS_MOVE) != 0, k, dt);
        m_turnSpeed = Accelerate(m_turnSpeed, (keys & GMCAM_KEYS_TURN) != 0, k, dt);
        SetLimits(rig, 900, 25);

        // The latch allows one printed line per key press; it opens again on the first frame
        // without the key.
        if ((keys & GMCAM_KEY_PRINT) && !m_latch) {
            Print(*rig);
            m_latch = true;
        } else if (!(keys & GMCAM_KEY_PRINT)) {
            m_latch = false;
        }
        GmCamRigUpdate(rig, dt, 6.0f, m_position, {1, 0}, FREE_FOV);
        return 1;
    }
    void Detach(GmCamRig* rig) override {
        // Must mirror the constructor, or the next controller would run without sight and terrain
        // handling and with the free camera's terrain budget.
        GmCamLinksGet().mapSetTerrainBudget(0);
        rig->flags &= ~(GMCAM_RIG_NO_SIGHT | GMCAM_RIG_NO_TERRAIN);
    }
    void OnMouseDrag(GmCamRig* rig, uint32_t buttons, const Vec2& delta) override {
        GmCamRigDrag(rig, buttons, delta);
        Heading(*rig, false);
    }
    void OnWheel(GmCamRig* rig, int32_t notches) override {
        GmCamRigWheel(rig, notches);
        Heading(*rig, true);
    }
    float MoveSpeed() const { return m_moveSpeed; }
    float TurnSpeed() const { return m_turnSpeed; }
    Vec3  Position() const { return m_position; }

private:
    // At scale 1 a held key takes about 2.8 s from 50 to the limit of 5000; after release the
    // speed falls twice as fast, in about 1.4 s. The scale stretches both limits and both rates
    // alike.
    static float Accelerate(float speed, bool held, float k, float dt) {
        return held ? fminf(speed + 1750 * k * dt, 5000 * k) : fmaxf(speed - 3500 * k * dt, 50 * k);
    }
    void Move(float x, float y, float z) { m_position = {m_position.x + x, m_position.y + y, m_position.z + z}; }
    static void Print(const GmCamRig& rig) {
        const Vec3& t = rig.target.current;
        const Vec3& e = rig.eye.current;
        const float dx = t.x - e.x, dy = t.y - e.y, dz = t.z - e.z;
        float       d2 = dx * dx + dy * dy + dz * dz;
        float       distance = d2;
        if (distance > 0 && isfinite(distance))
            MathFastSqrt(&distance);
        // Subtracting half a turn gives the direction from the target back to the eye. Looking
        // along positive x gives -180, which the correction below turns into 180; the result stays
        // between 0 and 360.
        float yaw = (atan2f(dy, dx) - GMCAM_PI) * DEGREES;
        if (yaw < 0)
            yaw += 360;
        const float pitch = distance > 0 ? asinf(GmCamClamp(dz / distance, -1, 1)) * DEGREES : 0;
        char line[256];
        snprintf(line, sizeof(line),
                 "TargetPos: (%.0f, %.0f, %.0f)    CameraPos: (%.0f, %0.f, %0.f)    Angle: (%.0f, %.0f)    "
                 "ViewDistance: (%.0f)    Fov: (%.0f)",
                 (double)t.x, (double)t.y, (double)t.z, (double)e.x, (double)e.y, (double)e.z, (double)yaw,
                 (double)pitch, (double)distance, (double)(rig.fov * DEGREES));
        wchar_t wide[256];
        unsigned i = 0;
        // Stops one character early if need be, so that the terminating zero still fits into the
        // array.
        for (; line[i] && i + 1 < 256; ++i)
            wide[i] = (wchar_t)(unsigned char)line[i];
        wide[i] = 0;
        const wchar_t* coded = TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, wide, 0);
        if (coded)
            GmCamLinksGet().commPrintCoded(COMM_CHANNEL_DEBUG, coded);
    }
    Vec3  m_position;
    float m_moveSpeed = 50;
    float m_turnSpeed = 50;
    bool  m_latch = false;
};

// ---- 6 walk follow, 4 walk-behind, 5 move follow ----

class CGmCamWalk : public CGmCamFormed {
public:
    explicit CGmCamWalk(GmCamRig* rig) { PersistentStart(rig); }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        if (!agent || !GmCamLinksGet().avValidate(agent))
            return 0;
        const Vec3 t = FollowTarget(agent, m_form.tall, m_form.low, false);
        const Vec2 facing = Facing(agent);
        // After a quarter of a second without input the view swings behind the agent's facing,
        // gently because of the rate of 0.8 below.
        if (MoveTimersIdle(*rig))
            GmCamRigSetYawFromVector(rig, facing);
        AutoZoom(rig, dt);
        LimitsByForm(rig, m_form.tall);
        GmCamRigUpdate(rig, dt, 0.8f, t, facing, IGmCamGetFovSetting());
        return 1;
    }
    // At so slow a rate the view often still trails its target yaw. Keeping the yaw actually seen
    // stops the next controller from finishing a swing the player had not yet seen.
    void Detach(GmCamRig* rig) override { KeepLookYaw(rig, m_form.tall); }
    void OnMouseDrag(GmCamRig*, uint32_t, const Vec2&) override {}
    void OnWheel(GmCamRig*, int32_t) override {}

    // Long idle, never zoomed: creep in to 275 at 5 units a second.
    static void AutoZoom(GmCamRig* rig, float dt) {
        // Both arguments of fmaxf are negative here and the smaller step wins: at 275.02 with dt
        // 0.1 the step is -0.02 rather than -0.5, so the distance never passes 275.
        if (rig->timers[GMCAM_TIMER_SELECT] > 60 && rig->timers[GMCAM_TIMER_INPUT] >= 60 &&
            rig->timers[GMCAM_TIMER_ZOOM] == GMCAM_UNSET && rig->targetDistance > 275)
            GmCamRigZoom(rig, fmaxf(-5 * dt, 275 - rig->targetDistance), false);
    }
};

class CGmCamWalkBehind : public CGmCamWalk {
public:
    CGmCamWalkBehind(GmCamRig* rig, AgentId focus) : CGmCamWalk(rig), m_focus(focus) {
        // Starting as true skips the KeepLookYaw call on the first update. That is wanted if the
        // preference flag is set or the player gave input or a reset within the last second.
        m_turning = GmCamLinksGet().prefGetFlag(GMCAM_PREF_FLAG_NO_SWING) || rig->timers[GMCAM_TIMER_INPUT] < 1 ||
                    rig->timers[GMCAM_TIMER_RESET] < 1;
    }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        if (!agent || !GmCamLinksGet().avValidate(agent))
            return 0;
        const Vec3 t = FollowTarget(agent, m_form.tall, m_form.low, false);
        const Vec2 facing = Facing(agent);
        float rate = 0.7f;
        if (m_focus) {
            GmCamRigLookAt(rig, agent, m_focus, &rate);
        } else {
            const bool turned = GmCamRigUserTurned(*rig);
            if (!turned) {
                GmCamRigSetYawFromVector(rig, facing);
            } else {
                // Runs only on the frame where the player's turning begins. It drops the rest of
                // the slow automatic swing, so the turn starts from the direction on the screen;
                // the rate then rises from 0.7 to 8 to keep up with the hand.
                if (!m_turning)
                    KeepLookYaw(rig, m_form.tall);
                rate = 8.0f;
            }
            m_turning = turned;
        }
        LimitsByForm(rig, m_form.tall);
        GmCamRigUpdate(rig, dt, rate, t, facing, IGmCamGetFovSetting());
        return 1;
    }
    // Turns the view without calling Heading, so unlike the other follow kinds a drag does not
    // turn the character. The button flags are not looked at, and with a focus agent the drag is
    // ignored because the yaw belongs to that agent.
    void OnMouseDrag(GmCamRig* rig, uint32_t, const Vec2& delta) override {
        if (m_focus)
            return;
        const float speed = IGmCamGetRotateSpeed();
        GmCamRigRotateYaw(rig, speed * -delta.x * GMCAM_ROTATE_PER_UNIT, false);
        GmCamRigRotatePitch(rig, speed * -delta.y * GMCAM_ROTATE_PER_UNIT, false);
    }

private:
    AgentId m_focus;
    bool    m_turning = false;
};

class CGmCamMoveFollow : public CGmCamFormed {
public:
    explicit CGmCamMoveFollow(GmCamRig* rig) { PersistentStart(rig); }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        FirstPersonCheck(this, rig, dt);
        if (!agent || !GmCamLinksGet().avValidate(agent))
            return 0;
        const Vec3 t = FollowTarget(agent, m_form.tall, m_form.low, false);
        const Vec2 move = MoveDirection();
        // Free look also holds back the automatic turn here, so the player can look aside while
        // moving without being pulled behind the direction of movement.
        if (MoveTimersIdle(*rig) && !(rig->flags & GMCAM_RIG_FREE_LOOK))
            GmCamRigSetYawFromVector(rig, move);
        CGmCamWalk::AutoZoom(rig, dt);
        LimitsByForm(rig, m_form.tall);
        GmCamRigUpdate(rig, dt, 8.0f, t, move, IGmCamGetFovSetting());
        return 1;
    }
    void OnWheel(GmCamRig* rig, int32_t notches) override { FirstPersonWheel(rig, notches); }
};

// ---- 7 overview, 8 observer ----

class CGmCamOverview : public CGmCamController {
public:
    CGmCamOverview(GmCamRig* rig, AgentId agent, uint32_t markerId, float maximum, float minimum, float farPitch,
                   float nearPitch, float startDistance)
        : m_agent(agent) {
        rig->maxDistance = maximum;
        rig->minDistance = minimum;
        rig->flags |= GMCAM_RIG_NO_SIGHT | GMCAM_RIG_CLEARANCE;
        // Only a change from a persistent kind sets yaw, distance and pitch curve anew. Coming
        // from a kind that cleared the flag, such as the orbit, the view keeps the values it has.
        if (rig->flags & GMCAM_RIG_PERSISTENT) {
            SetPitchCurve(rig, farPitch, nearPitch, maximum, minimum);
            rig->flags &= ~GMCAM_RIG_PERSISTENT;
            rig->targetHeight = 0;
            rig->targetYaw = GmCamRigLookYaw(*rig);
            if (!isfinite(rig->targetYaw))
                rig->targetYaw = GMCAM_UNSET;
            GmCamRigRewrap(rig);
            rig->targetDistance = startDistance;
        }
        Vec3 start = {0, 0, 0};
        if (agent) {
            start = Position(agent);
        } else {
            Vec2 at = {0, 0};
            if (!GmCamLinksGet().charMarkerGet(markerId, &at))
                LogMsg(LOG_WARNING, "Camera: map marker %u not found; looking at the map's origin", markerId);
            // A marker gives only x and y, so the height comes from the terrain at that place.
            start = {at.x, at.y, MapGetTerrainAltitude(at.x, at.y, 0)};
        }
        start.z -= 100;
        m_point.desired = start;
        // Starts from what the rig looks at now, so the view glides to the new subject; without a
        // finite target it begins there directly.
        m_point.current = isfinite(rig->target.current.x + rig->target.current.y + rig->target.current.z)
                              ? rig->target.current
                              : start;
    }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        // A different agent is reported but not taken over: m_agent stays the one given at
        // creation, and a change needs a new controller.
        if (agent != m_agent)
            LogMsg(LOG_WARNING, "Camera: the overview follows agent %u, not %u", m_agent, agent);
        Vec3 desired = m_point.desired;
        if (m_agent) {
            if (!GmCamLinksGet().avValidate(m_agent))
                return 0;
            desired = Position(m_agent);
            desired.z -= 100;
        }
        // The point does its own smoothing first, and the rig then follows the smoothed point.
        // Without an agent the desired point stays at the marker.
        GmCamPointUpdate(&m_point, desired, dt, 2.5f, GMCAM_UNSET, GMCAM_UNSET);
        GmCamRigUpdate(rig, dt, 6.0f, m_point.current, {0, 1}, IGmCamGetFovSetting());
        return 1;
    }
    void Detach(GmCamRig* rig) override {
        rig->flags &= ~(GMCAM_RIG_NO_SIGHT | GMCAM_RIG_CLEARANCE);
        SetLimits(rig, 900, 25);
    }

protected:
    AgentId    m_agent;
    GmCamPoint m_point;
};

class CGmCamObserve : public CGmCamOverview {
public:
    CGmCamObserve(GmCamRig* rig, AgentId agent, uint32_t markerId)
        : CGmCamOverview(rig, agent, markerId, 2250, 500, 0.7853982f, 0.3926991f, 500) {}
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        if (agent != m_agent)
            LogMsg(LOG_WARNING, "Camera: the observer follows agent %u, not %u", m_agent, agent);
        const GmCamLinks& links = GmCamLinksGet();
        Vec3 focus = m_point.desired;
        if (m_agent) {
            if (!links.avValidate(m_agent))
                return 0;
            focus = Position(m_agent);
        }
        // The group around the focus.
        Vec3 centre;
        if (Centre(focus, 0, GROUP_RADIUS, false, &centre)) {
            const bool moved = centre.x != m_point.desired.x || centre.y != m_point.desired.y ||
                               centre.z != m_point.desired.z;
            focus = centre;
            if (moved)
                focus.z -= 100;
        }
        // The opponents in the middle distance, from a collection of their own.
        Vec3 offset = {0, 0, 0};
        // Opponents on both sides can cancel out: one at 1500 and one at -1500 along x average to
        // the focus itself, and the view then gets no offset.
        Vec3 opponents;
        if (!Centre(focus, OPPONENT_NEAR, OPPONENT_FAR, true, &opponents))
            opponents = focus;
        const float ox = opponents.x - focus.x, oy = opponents.y - focus.y;
        if (ox * ox + oy * oy > OPPONENT_NEAR * OPPONENT_NEAR) {
            const float eighth = 0.7853982f;
            // Rounded to steps of 45 degrees, so that small movements of the opponents do not
            // shift the view: an angle of 0.9 rad becomes 0.785.
            const float angle = roundf(atan2f(oy, ox) / eighth) * eighth;
            offset = {600 * cosf(angle), 600 * sinf(angle), 0};
        }

        const Vec3& eye = rig->eye.current;
        float desiredYaw = atan2f(focus.y + offset.y - eye.y, focus.x + offset.x - eye.x);
        if (!isfinite(desiredYaw))
            desiredYaw = isfinite(rig->targetYaw) ? rig->targetYaw : 0;
        const float jx = focus.x - m_point.current.x, jy = focus.y - m_point.current.y, jz = focus.z - m_point.current.z;
        const float jump2 = jx * jx + jy * jy + jz * jz;
        // While the point still has 2000 units or more to travel, the camera aims for its farthest
        // distance; once nearer it returns to 500.
        const float desiredDistance = jump2 >= OPPONENT_FAR * OPPONENT_FAR ? 2250.0f : 500.0f;
        m_desiredDistance = desiredDistance;
        const float desiredPitch = GmCamRigPitchCurve(*rig, desiredDistance);

        const float yawError = isfinite(rig->targetYaw) ? GmCamWrapAngle(desiredYaw - rig->targetYaw) : 0;
        // Beyond an error of 11.25 degrees the turning speed rises by 1 a second up to 2,
        // otherwise it falls to 0. The turn thus starts and ends softly, and small errors are left
        // alone.
        m_yawSpeed = fabsf(yawError) > 0.19634955f ? fminf(m_yawSpeed + dt, 2.0f) : fmaxf(m_yawSpeed - dt, 0);
        const float idle = rig->timers[GMCAM_TIMER_INPUT];
        // Gives the player's own input the lead: for 2 s after it the automatic share is 0, then
        // it grows to 1 at 7 s. After 4 s it is 0.4.
        const float a = idle >= 7 ? 1.0f : fmaxf(idle - 2, 0) * 0.2f;

        if (isfinite(rig->targetYaw)) {
            // The factor is capped at 1, so even a very long frame reaches the desired yaw and
            // does not swing past it.
            rig->targetYaw = GmCamWrapAngle(rig->targetYaw + fminf(m_yawSpeed * a * dt, 1) * yawError);
            if (rig->flags & GMCAM_RIG_PERSISTENT)
                rig->persistentYaw = rig->targetYaw;
            GmCamRigRewrap(rig);
        } else {
            rig->targetYaw = desiredYaw;
        }
        const float k = fminf(a * dt, 1);
        // Leaves curve mode because the next lines move the pitch themselves, at the same gradual
        // share as the distance.
        rig->pitchMode = 1;
        rig->targetPitch = GmCamClamp(rig->targetPitch + k * (desiredPitch - rig->targetPitch), -GMCAM_PITCH_LIMIT,
                                 GMCAM_PITCH_LIMIT);
        rig->targetDistance =
            GmCamClamp(rig->targetDistance + k * (desiredDistance - rig->targetDistance), rig->minDistance, rig->maxDistance);
        if (rig->flags & GMCAM_RIG_PERSISTENT)
            rig->persistentDistance = rig->targetDistance;

        const float cx = focus.x - m_point.current.x, cy = focus.y - m_point.current.y,
                    cz = focus.z - m_point.current.z;
        if (cx * cx + cy * cy + cz * cz <= GROUP_RADIUS * GROUP_RADIUS)
            m_targetSpeed = fmaxf(m_targetSpeed - dt, 0);
        else
            m_targetSpeed = fminf(m_targetSpeed + dt, 2.0f);
        // The value passed beside the rate grows with the square of the distance: 300 at 500
        // units, 1200 at 1000, and at most 1800.
        const float r = rig->targetDistance / 500;
        GmCamPointUpdate(&m_point, focus, dt, 0.8f * m_targetSpeed, 300 * fminf(r * r, 6), GMCAM_UNSET);
        GmCamRigUpdate(rig, dt, 6.0f, m_point.current, {0, 1}, IGmCamGetFovSetting());
        return 1;
    }
    float DesiredDistance() const { return m_desiredDistance; }

private:
    // The average position of the agents whose horizontal distance from the
    // focus lies in [inner, outer] (opponents: another team than the
    // followed agent's); false without any.
    bool Centre(const Vec3& focus, float inner, float outer, bool opponents, Vec3* centre) {
        const GmCamLinks& links = GmCamLinksGet();
        // One list serves both calls in a frame. It is emptied before and after use, so agents of
        // the group search cannot be counted among the opponents.
        if (m_agents.Count())
            LogMsg(LOG_FAILURE, "Camera: the observer's agent list was not emptied");
        m_agents.Clear();
        // The square only narrows the search; its corners lie outside the circle and are removed
        // by the distance test below.
        const MapRect rect = {focus.x - outer, focus.y - outer, focus.x + outer, focus.y + outer};
        links.avCollectInRect(rect, COLLECT_GROUP, &m_agents);
        const uint32_t team = m_agent && opponents ? links.agentGetTeamToken(m_agent) : 0;
        Vec3     sum = {0, 0, 0};
        unsigned n = 0;
        for (AgentId id : m_agents) {
            // Without a followed agent there is no team to compare with, so each agent in the ring
            // counts as an opponent.
            if (opponents && m_agent && links.agentGetTeamToken(id) == team)
                continue;
            const Vec3  p = Position(id);
            const float dx = p.x - focus.x, dy = p.y - focus.y, d2 = dx * dx + dy * dy;
            if (d2 > outer * outer || d2 < inner * inner)
                continue;
            sum = {sum.x + p.x, sum.y + p.y, sum.z + p.z};
            ++n;
        }
        m_agents.Clear();
        if (!n)
            return false;
        *centre = {sum.x / (float)n, sum.y / (float)n, sum.z / (float)n};
        return true;
    }
    float           m_yawSpeed = 1.0f;
    float           m_targetSpeed = 1.0f;
    float           m_desiredDistance = 500;
    TArray<AgentId> m_agents{64};
};

// ---- 9 framing ----

class CGmCamFraming : public CGmCamController {
public:
    explicit CGmCamFraming(GmCamRig* rig) {
        PersistentStart(rig);
        SetLimits(rig, 900, 25);
    }
    int Update(GmCamRig* rig, float dt, AgentId agent) override {
        const GmCamLinks& links = GmCamLinksGet();
        if (!agent || !links.avValidate(agent))
            return 0;
        const float h = links.avGetHeight(agent);
        const Vec3  p = Position(agent);
        Vec3        t = {p.x, p.y, p.z - 0.92f * h};
        Vec2        facing = Facing(agent);
        // Looked up anew each frame, so the framing starts, ends or changes partner without a new
        // controller.
        const AgentId partner = Partner(agent);
        if (!WalkingWasLast(*rig))
            m_turning = GmCamRigFacesAway(*rig);
        else if (!m_turning)
            m_turning = GmCamRigFacesAway(*rig);
        if (!partner) {
            if (WalkingWasLast(*rig) && m_turning)
                links.charFaceDirection(facing);
            SetLimits(rig, 900, 25);
        } else {
            SetLimits(rig, 800, 600);
            const Vec3 q = Position(partner);
            // The middle between both characters' look-at points, using the framed agent's height
            // for the partner too. With both feet at z 0 and a height of 100, z becomes (-92 + 0 -
            // 92) / 2 = -92.
            t = {(t.x + q.x) / 2, (t.y + q.y) / 2, (t.z + q.z - 0.92f * h) / 2};
            // The view direction is turned 11.5 degrees off the line from agent to partner, so it
            // does not run straight along it.
            const float angle = atan2f(q.y - p.y, q.x - p.x) - 0.2007129f;
            facing = {cosf(angle), sinf(angle)};
            if (WalkingWasLast(*rig) && MoveTimersIdle(*rig))
                GmCamRigSetYawFromVector(rig, facing);
        }
        GmCamRigUpdate(rig, dt, 6.0f, t, facing, IGmCamGetFovSetting());
        return 1;
    }
    // Leaving pitch mode 0 first lets the drag take over the pitch. The character is not turned,
    // since Heading is not called.
    void OnMouseDrag(GmCamRig* rig, uint32_t buttons, const Vec2& delta) override {
        if (rig->pitchMode == 0)
            rig->pitchMode = 1;
        GmCamRigDrag(rig, buttons, delta);
    }
    void OnWheel(GmCamRig* rig, int32_t notches) override {
        if (rig->pitchMode == 0)
            rig->pitchMode = 1;
        GmCamRigWheel(rig, notches);
    }

private:
    // Never the framed character itself.
    AgentId Partner(AgentId agent) {
        const GmCamLinks& links = GmCamLinksGet();
        TArray<AgentId> ids;
        links.avCollect(0x80, &ids);
        for (AgentId id : ids)
            if (id != agent && links.agentGetTeamToken(id) == TEAM_NONCOMBATANT)
                return id;
        ids.Clear();
        links.avCollect(0x8, &ids);
        for (AgentId id : ids)
            if (id != agent)
                return id;
        return 0;
    }
    bool m_turning = false;
};

}  // namespace

// The constructors change the rig at once, so the previous controller has to be detached before
// this call. Otherwise its Detach would undo flags and limits the new one has just set. Kinds
// without a case get the follow controller.
CGmCamController* GmCamControllerCreate(uint32_t kind, GmCamRig* rig, AgentId agent, AgentId focus,
                                        uint32_t markerId) {
    switch (kind) {
    case GMCAM_KIND_CINEMATIC: return new CGmCamCinematic();
    case GMCAM_KIND_ORBIT: return new CGmCamOrbit(rig, agent);
    case GMCAM_KIND_FREE: return new CGmCamFree(rig);
    case GMCAM_KIND_WALK_BEHIND: return new CGmCamWalkBehind(rig, focus);
    case GMCAM_KIND_MOVE_FOLLOW: return new CGmCamMoveFollow(rig);
    case GMCAM_KIND_WALK: return new CGmCamWalk(rig);
    case GMCAM_KIND_OVERVIEW:
    case GMCAM_KIND_OBSERVER:
        // Tested before anything is built, so a refusal with null leaves the rig unchanged.
        if (!agent && !markerId)
            return nullptr;
        if (kind == GMCAM_KIND_OBSERVER)
            return new CGmCamObserve(rig, agent, markerId);
        return new CGmCamOverview(rig, agent, markerId, 1400, 150, 0.6283185f, 0.2617994f, 700);
    case GMCAM_KIND_FRAMING: return new CGmCamFraming(rig);
    default: return new CGmCamFollow(rig, focus);
    }
}

// Readings for tests and the debug line.
float IGmCamFreeMoveSpeed(const CGmCamController* c) { return static_cast<const CGmCamFree*>(c)->MoveSpeed(); }
// The cast is not checked at run time: the caller must know that the controller is the free
// camera, for instance from its kind.
float IGmCamFreeTurnSpeed(const CGmCamController* c) { return static_cast<const CGmCamFree*>(c)->TurnSpeed(); }
// Needs the observer itself; a plain overview lacks this field although the observer derives from
// it.
float IGmCamObserveDesiredDistance(const CGmCamController* c) {
    return static_cast<const CGmCamObserve*>(c)->DesiredDistance();
}
float IGmCamOrbitHeight(const CGmCamController* c) { return static_cast<const CGmCamOrbit*>(c)->Height(); }
