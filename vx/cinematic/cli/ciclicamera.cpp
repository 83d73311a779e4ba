// The cinematic camera: the script's angle, field-of-view and look-at
// keyframes at the script clock, interpolated with their easing, and the
// camera they give; the start camera taken from the game view.
#include "vx/cinematic/cli/ciclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"

#include <math.h>

using namespace ICinematicCli;

namespace {

constexpr float CINE_PI = 3.14159265358979f;
constexpr float CINE_TWO_PI = 2.0f * CINE_PI;
constexpr float CINE_FOV_MIN = 0.5235988f;       // 30 degrees
// Wider than the view's limit, so that an interpolation may pass through angles the camera itself
// does not show: a keyframe of 160 degrees is kept by StepFov, while CameraGet shows 75 degrees in
// its place.
constexpr float CINE_FOV_KEY_MAX = 3.1415927f;   // what a keyframe may hold
constexpr float CINE_FOV_VIEW_MAX = 2.3561945f;  // what the camera shows

// Gives how far the clock has come from one keyframe to the next, 0 to 1, bent by the later key's
// easing. Keys at 2 s and 6 s with the clock at 3 s give 0.25; cubed that is 0.016, by root about
// 0.63. Keys of equal time give 1, the later value, and avoid a division by zero.
float Ease(const CineKeyframe& from, const CineKeyframe& to, float clock) {
    float span = to.time - from.time;
    float t = span > 0 ? (clock - from.time) / span : 1.0f;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    if (to.flags & CINE_KEY_EASE_CUBE)
        t = t * t * t;
    else if (to.flags & CINE_KEY_EASE_ROOT)
        t = powf(t, 0.333f);
    return t;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Deletes due keyframes while the next one is due too; the new head's
// values become the camera's through `take`.
template <class Take>
void Advance(CinematicScript* script, CineQueue<CineKeyframe>* queue, Take take) {
    // Afterwards the head is the last due keyframe, and the one behind it, if any, lies ahead of
    // the clock. Keys at 0, 1, 2 and 5 s with the clock at 2.5 s lose the first two. The last
    // keyframe is never popped, so its value holds. Callers make sure that the head itself is due.
    while (CineKeyframe* next = queue->Next()) {
        if (next->time > script->time)
            break;
        queue->Pop();
        take(queue->Current());
    }
}

// Kind 24 (back to the start angle) becomes a kind 23 of the start angle.
void AngleKeyFromStart(const CinematicScript* script, CineKeyframe* key) {
    key->kind = 23;
    key->value[0] = script->startAngle.distance;
    key->value[1] = script->startAngle.yaw;
    key->value[2] = script->startAngle.pitch;
    key->word = script->startAngle.plane;
}

void TakeAngle(CinematicScript* script, CineKeyframe* key) {
    if (key->kind == 24 && !(key->flags & CINE_KEY_PREPARED)) {
        AngleKeyFromStart(script, key);
        key->flags = CINE_KEY_PREPARED;
    }
    script->angle = { key->value[0], key->value[1], key->value[2], key->word };
}

void PrepareAnglePair(CinematicScript* script, CineKeyframe* k1, CineKeyframe* k2) {
    for (CineKeyframe* key : { k1, k2 }) {
        if (key->kind == 24)
            AngleKeyFromStart(script, key);
        // A key that was the later of the previous pair may still carry that pair's full turn;
        // wrapping removes it.
        key->value[1] = WrapAngle(key->value[1]);
    }
    float from = k1->value[1], to = k2->value[1];
    if (!(k2->flags & (CINE_KEY_YAW_UP | CINE_KEY_YAW_DOWN))) {
        float diff = to - from;
        bool upwards = diff >= 0 ? diff <= CINE_PI : diff < -CINE_PI;
        k2->flags |= upwards ? CINE_KEY_YAW_UP : CINE_KEY_YAW_DOWN;
    }
    if ((k2->flags & CINE_KEY_YAW_UP) && to < from)
        k2->value[1] = to + CINE_TWO_PI;
    else if (!(k2->flags & CINE_KEY_YAW_UP) && (k2->flags & CINE_KEY_YAW_DOWN) && to > from)
        k2->value[1] = to - CINE_TWO_PI;
    k1->flags |= CINE_KEY_PREPARED;
    k2->flags |= CINE_KEY_PREPARED;
}

void StepAngle(CinematicScript* script) {
    CineKeyframe* current = script->angleKeys.Current();
    if (!current || current->time > script->time)
        return;
    Advance(script, &script->angleKeys, [script](CineKeyframe* key) { TakeAngle(script, key); });
    current = script->angleKeys.Current();
    TakeAngle(script, current);
    CineKeyframe* next = script->angleKeys.Next();
    if (!next || !(next->flags & CINE_KEY_INTERP))
        return;
    // A finished pair is marked and skipped on later updates; a newly reached pair is prepared
    // because its later key has no mark yet.
    if (!(current->flags & CINE_KEY_PREPARED) || !(next->flags & CINE_KEY_PREPARED))
        PrepareAnglePair(script, current, next);
    float t = Ease(*current, *next, script->time);
    script->angle.distance = Lerp(current->value[0], next->value[0], t);
    script->angle.yaw = Lerp(current->value[1], next->value[1], t);
    script->angle.pitch = Lerp(current->value[2], next->value[2], t);
    script->angle.plane = next->word;
}

float FovValue(CinematicScript* script, CineKeyframe* key) {
    if (key->kind == 26 && !(key->flags & CINE_KEY_PREPARED)) {
        key->value[0] = script->startFov;
        key->flags |= CINE_KEY_PREPARED;
    }
    return key->value[0];
}

void StepFov(CinematicScript* script) {
    CineKeyframe* current = script->fovKeys.Current();
    if (!current || current->time > script->time)
        return;
    Advance(script, &script->fovKeys, [script](CineKeyframe* key) { script->fov = FovValue(script, key); });
    current = script->fovKeys.Current();
    float fov = FovValue(script, current);
    CineKeyframe* next = script->fovKeys.Next();
    if (next && (next->flags & CINE_KEY_INTERP))
        fov = Lerp(fov, FovValue(script, next), Ease(*current, *next, script->time));
    // Written as a negated range test so that a NaN fails it too and falls back to 75 degrees.
    if (!(fov >= CINE_FOV_MIN && fov <= CINE_FOV_KEY_MAX))
        fov = CINE_START_FOV;
    script->fov = fov;
}

void Resolve(CinematicScript* script, CineKeyframe* key) {
    const CinematicCliLinks& links = LinksGet<CinematicCliLinks>();
    // The current look-at is the fallback: a key whose token or agent is not available points
    // where the camera already looks. As long as it lacks CINE_KEY_PREPARED, StepLookAt tries it
    // again on the next update.
    key->value[0] = script->lookAt.x;
    key->value[1] = script->lookAt.y;
    key->value[2] = script->lookAt.z;
    switch (key->kind) {
        case 29:
        case 33: {
            const CineCharBinding* binding = ScriptFindChar(script, key->word);
            if (!binding) {
                LOG_AT(LOG_WARNING, "Character token %d unavailable for resolution", (int)key->word);
                break;
            }
            if (!binding->agent || !links.avValidate(binding->agent))
                break;
            Vec3 p;
            links.avGetPosition(binding->agent, &p);
            key->value[0] = p.x;
            key->value[1] = p.y;
            // Heights grow towards negative z, so subtracting raises the point, here by three
            // quarters of the agent's height: a z of -100 and a height of 80 give -160.
            key->value[2] = p.z - 0.75f * links.avGetHeight(binding->agent);
            key->flags |= CINE_KEY_PREPARED;
            break;
        }
        case 30:
        case 31: {
            const CinePositionToken* position = ScriptFindPosition(script, key->word);
            if (!position) {
                LOG_AT(LOG_WARNING, "Position token %d unavailable for resolution", (int)key->word);
                break;
            }
            key->value[0] = position->point.x;
            key->value[1] = position->point.y;
            key->value[2] = position->point.z;
            if (key->kind == 30) {
                key->flags |= CINE_KEY_PREPARED;
                break;
            }
            const CineCharBinding* binding = ScriptFindChar(script, key->relative);
            if (!binding) {
                LOG_AT(LOG_WARNING, "Relative token %d unavailable for resolution", (int)key->relative);
                break;
            }
            if (!binding->agent || !links.avValidate(binding->agent))
                break;
            key->value[2] = position->point.z - links.avGetHeight(binding->agent);
            key->flags |= CINE_KEY_PREPARED;
            break;
        }
        case 32:
            key->value[0] = script->startLookAt.x;
            key->value[1] = script->startLookAt.y;
            key->value[2] = script->startLookAt.z;
            key->flags |= CINE_KEY_PREPARED;
            break;
        default: break;
    }
}

Vec3 Point(const CineKeyframe& key) { return { key.value[0], key.value[1], key.value[2] }; }

void StepLookAt(CinematicScript* script) {
    CineKeyframe* current = script->lookKeys.Current();
    if (!current || current->time > script->time)
        return;
    Advance(script, &script->lookKeys, [script](CineKeyframe* key) {
        if (!(key->flags & CINE_KEY_PREPARED))
            Resolve(script, key);
        script->lookAt = Point(*key);
    });
    current = script->lookKeys.Current();
    // Both flags together mean a character that is followed: its position is read on every update.
    // A character key without CINE_KEY_RESOLVE stays, once prepared and current, at the place last
    // found.
    uint32_t tracking = CINE_KEY_CHARACTER | CINE_KEY_RESOLVE;
    if (!(current->flags & CINE_KEY_PREPARED) || (current->flags & tracking) == tracking)
        Resolve(script, current);
    CineKeyframe* next = script->lookKeys.Next();
    // A followed character is not blended away from; it holds the look-at until the next key is
    // due.
    if (!next || (current->flags & CINE_KEY_RESOLVE) || !(next->flags & CINE_KEY_INTERP)) {
        script->lookAt = Point(*current);
    } else {
        // A character may walk while the view swings towards it, so its key is resolved again even
        // when prepared.
        if ((next->flags & (CINE_KEY_PREPARED | CINE_KEY_CHARACTER)) != CINE_KEY_PREPARED)
            Resolve(script, next);
        float t = Ease(*current, *next, script->time);
        script->lookAt = { Lerp(current->value[0], next->value[0], t), Lerp(current->value[1], next->value[1], t),
                           Lerp(current->value[2], next->value[2], t) };
    }
    if (next && (next->flags & CINE_KEY_INTERP))
        script->flags |= CINE_SCRIPT_LOOK_MOVING;
    else
        script->flags &= ~CINE_SCRIPT_LOOK_MOVING;
}

}  // namespace

// fmodf keeps the sign and leaves less than a full turn, so one correction is enough: 4.0 becomes
// -2.283, and -7.0 becomes -0.717.
float ICinematicCli::WrapAngle(float radians) {
    float r = fmodf(radians, CINE_TWO_PI);
    if (r > CINE_PI)
        r -= CINE_TWO_PI;
    else if (r < -CINE_PI)
        r += CINE_TWO_PI;
    return r;
}

// Zero means a cut. Otherwise bits 2 and 4 give the yaw direction (2 down, 4 or 6 up, none leaves
// the choice to PrepareAnglePair), and bits 8 and 16 the easing (8 cube, 16 or 24 root). So 10
// gives interpolation, down and cube, 0x23.
uint32_t ICinematicCli::KeyAngleFlags(uint32_t a) {
    if (!a)
        return 0;
    uint32_t flags = CINE_KEY_INTERP;
    uint32_t direction = a & 6, ease = a & 0x18;
    if (direction == 2)
        flags |= CINE_KEY_YAW_DOWN;
    else if (direction)
        flags |= CINE_KEY_YAW_UP;
    if (ease == 8)
        flags |= CINE_KEY_EASE_CUBE;
    else if (ease)
        flags |= CINE_KEY_EASE_ROOT;
    return flags;
}

uint32_t ICinematicCli::KeyFlags(uint32_t a) {
    if (!a)
        return 0;
    uint32_t ease = a & 0x18;
    return ease == 0 ? CINE_KEY_INTERP : ease == 8 ? CINE_KEY_INTERP | CINE_KEY_EASE_CUBE : CINE_KEY_INTERP | CINE_KEY_EASE_ROOT;
}

void ICinematicCli::CameraTakeStart(CinematicScript* script) {
    // The answer is written through the pointers, so a value still at HUGE_VALF afterwards means
    // that nobody answered.
    float position[3] = { HUGE_VALF, HUGE_VALF, HUGE_VALF };
    float fov = HUGE_VALF;
    float lookAt[3] = { HUGE_VALF, HUGE_VALF, HUGE_VALF };
    UiMsgCameraQuery query = { position, &fov, lookAt };
    UiMsgBroadcast<UI_MSG_CAMERA_QUERY>(&query);
    // Without a game view to answer (or with a camera straight above its
    // target) the start camera stays as it was.
    if (position[0] == HUGE_VALF || lookAt[0] == HUGE_VALF) {
        LOG_AT(LOG_WARNING, "Cinematic start camera: no game camera answered");
        return;
    }
    Vec3 v = { position[0] - lookAt[0], position[1] - lookAt[1], position[2] - lookAt[2] };
    // Without a horizontal offset there is no yaw to take. A camera exactly on its target stops
    // here too, before the divisions by the distance.
    if (!(v.x || v.y)) {
        LOG_AT(LOG_WARNING, "Cinematic start camera: the camera is straight above its target");
        return;
    }
    float distance = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    script->startAngle.distance = distance;
    // Negative z is up, so a camera above its target gets a positive pitch. An offset of (300, 0,
    // -400) gives distance 500, pitch 0.927 and yaw 0, which CameraGet turns back into the same
    // offset, apart from heightOffset.
    script->startAngle.pitch = WrapAngle(asinf(-v.z / distance));
    script->startAngle.yaw = WrapAngle(atan2f(v.y / distance, v.x / distance));
    script->startAngle.plane = 0;
    script->startLookAt = { lookAt[0], lookAt[1], lookAt[2] };
    script->startFov = CINE_START_FOV;
}

void ICinematicCli::CameraStep(CinematicScript* script) {
    StepAngle(script);
    StepFov(script);
    StepLookAt(script);
}

void ICinematicCli::CameraJumpToEnd(CinematicScript* script) {
    script->flags |= CINE_SCRIPT_END_REQUESTED;
    // With the lists empty CameraStep changes nothing, so the start camera set below stays; with
    // no actions left, the test for the end in CinematicCliUpdate can hold.
    script->angleKeys.Clear();
    script->fovKeys.Clear();
    script->lookKeys.Clear();
    script->actions.Clear();
    CameraToStart(script);
}

void ICinematicCli::CameraToStart(CinematicScript* script) {
    script->angle = script->startAngle;
    script->fov = script->startFov;
    script->lookAt = script->startLookAt;
}

void ICinematicCli::CameraGet(CinematicScript* script, Vec3* position, Vec3* lookAt, float* fov, uint32_t* flags) {
    *lookAt = script->lookAt;
    const CineCameraAngle& a = script->angle;
    if (a.distance == 0) {
        // A script can place the camera on its target: logged, and the
        // camera stays where it last was rather than look nowhere.
        LOG_AT(LOG_WARNING,
               "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) lookAtStart=(%g,%g,%g), flags=%x",
               (int)LinksGet<CinematicCliLinks>().missionGetMapId(), (double)script->time, (double)script->lookAt.x, (double)script->lookAt.y,
               (double)script->lookAt.z, (double)a.yaw, (double)a.pitch, (int)a.plane, (double)script->startLookAt.x,
               (double)script->startLookAt.y, (double)script->startLookAt.z, script->flags);
    } else {
        // The horizontal part of the distance, spread over x and y by the yaw. A positive
        // heightOffset raises the camera without moving the look-at.
        float c = cosf(a.pitch) * a.distance;
        script->lastPosition = { script->lookAt.x + cosf(a.yaw) * c, script->lookAt.y + sinf(a.yaw) * c,
                                 script->lookAt.z - sinf(a.pitch) * a.distance - script->heightOffset };
    }
    *position = script->lastPosition;
    float f = script->fov;
    *fov = f >= CINE_FOV_MIN && f <= CINE_FOV_VIEW_MAX ? f : CINE_START_FOV;
    if (script->flags & CINE_SCRIPT_LOOK_MOVING)
        *flags |= CINE_UPDATE_FLAG_LOOK_MOVING;
}
