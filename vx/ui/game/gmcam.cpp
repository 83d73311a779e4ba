// The game camera's record: the request flags and the controller they
// choose, the followed agent or marker, the effects the controllers react
// to, the shake, the fade of the player's own character when the eye comes
// too close, and the view.
#include "vx/ui/game/gmcamint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/frame/frinput.h"

namespace {

// Keeps the state of one game camera and turns requests into a view. Mode flags choose a
// controller kind, and a change of kind, agent, marker or focus replaces the controller, while the
// rig it works on stays. Each update advances the shake, lets the controller move the rig, then
// derives eye and target from the rig and fades the controlled character by their distance. Active
// effects are kept in a list so that a new controller can be told of them. After a reset there is
// no controller until one of those changes builds it.
struct EffectEntry {
    uint32_t effectId;
    uint32_t skillId;
    uint32_t value;
};

// Serves two kinds of shake. With spline at 0 the offset is drawn at random from jitter; otherwise
// it is blended from the three offsets at phase. A shake shows only while time is nonzero.
struct Shake {
    float time = 0;
    float jitter = 0;
    float spline = 0;  // the period while a spline shake runs, else 0
    float splineAmplitude = 0;
    float period = 0;
    float phase = 0;
    Vec3  offsets[3] = {};  // oldest first
};

struct Camera {
    AgentId               agent = 0;
    GmCamRig              rig;
    CGmCamController*     controller = nullptr;
    Vec2                  rotateRate = {0, 0};
    // Agent 0 with opacity 255 means that nobody is faded. NearFade compares against this pair to
    // avoid repeating calls.
    AgentId               fadedAgent = 0;
    uint8_t               fadedOpacity = 255;
    AgentId               focusAgent = 0;
    // The last good view, given out when a new one is degenerate. The starting values differ in x
    // and y, so even the first fallback has a direction.
    Vec3                  lastEye = {1, 1, 1};
    Vec3                  lastTarget = {0, 0, 0};
    uint32_t              markerId = 0;
    bool                  reverse = false;
    Shake                 shake;
    uint32_t              kind = GMCAM_KIND_FOLLOW;
    TArray<EffectEntry>   effects{8};  // in insertion order
    bool                  endCinematic = false;
    uint32_t              rebuilds = 0;
};

Camera           s_cam;
uint32_t         s_mode[GMCAM_MODES];
// In radians, unlike the degrees GmCamSetFov takes. This and the rotate speed are settings and
// outlive GmCamReset.
float            s_fov = GMCAM_DEFAULT_FOV;
float            s_rotateSpeed = 1.0f;
GmCamFreeState   s_free;
GmCamFirstPerson s_firstPerson;

constexpr float    FADE_NEAR = 55, FADE_FAR = 65;
constexpr float    MIN_SHAKE_PERIOD = 0.01f;
constexpr unsigned SHAKE_DRAWS_PER_STEP = 3;
constexpr float    KEY_ROTATE_SCALE = 1600;

// Guards the index into s_mode for mode numbers that come from callers.
bool ModeOk(uint32_t mode) {
    if (mode < GMCAM_MODES)
        return true;
    LogMsg(LOG_FAILURE, "Camera: request flag %u refused (there are %u)", mode, (unsigned)GMCAM_MODES);
    return false;
}

bool HaveController(const char* what) {
    if (s_cam.controller)
        return true;
    LogMsg(LOG_WARNING, "Camera: %s without a controller, ignored", what);
    return false;
}

// The table is a priority list and the first flag set wins. With FREE and ORBIT both on the answer
// is FREE, and clearing FREE brings ORBIT back.
uint32_t ChooseKind() {
    static const struct {
        uint32_t mode, kind;
    } order[] = {
        {GMCAM_MODE_FREE, GMCAM_KIND_FREE},           {GMCAM_MODE_OBSERVER_AUTO, GMCAM_KIND_OBSERVER},
        {GMCAM_MODE_OVERVIEW, GMCAM_KIND_OVERVIEW},   {GMCAM_MODE_CINEMATIC, GMCAM_KIND_CINEMATIC},
        {GMCAM_MODE_ORBIT, GMCAM_KIND_ORBIT},         {GMCAM_MODE_FRAMING, GMCAM_KIND_FRAMING},
        {GMCAM_MODE_WALK, GMCAM_KIND_WALK},           {GMCAM_MODE_WALK_BEHIND, GMCAM_KIND_WALK_BEHIND},
        {GMCAM_MODE_MOVE_FOLLOW, GMCAM_KIND_MOVE_FOLLOW},
    };
    for (const auto& o : order)
        if (s_mode[o.mode])
            return o.kind;
    return GMCAM_KIND_FOLLOW;
}

void Rebuild() {
    ++s_cam.rebuilds;
    if (s_cam.controller) {
        // The old controller lets go of the rig before it is deleted and before its successor is
        // given the same rig.
        s_cam.controller->Detach(&s_cam.rig);
        delete s_cam.controller;
        s_cam.controller = nullptr;
    }
    // A local copy, so the fallback below does not overwrite the requested kind. A later rebuild
    // with a valid agent can still build what was asked for.
    uint32_t kind = s_cam.kind;
    bool     replay = false;
    // These three kinds are built without an agent; the others fall back to following when the
    // agent is missing or no longer validates.
    if (kind != GMCAM_KIND_FREE && kind != GMCAM_KIND_OVERVIEW && kind != GMCAM_KIND_OBSERVER) {
        if (!s_cam.agent || !GmCamLinksGet().avValidate(s_cam.agent)) {
            kind = GMCAM_KIND_FOLLOW;
        } else {
            replay = kind == GMCAM_KIND_FOLLOW || kind == GMCAM_KIND_WALK_BEHIND || kind == GMCAM_KIND_MOVE_FOLLOW ||
                     kind == GMCAM_KIND_WALK;
        }
    }
    s_cam.controller = GmCamControllerCreate(kind, &s_cam.rig, s_cam.agent, s_cam.focusAgent, s_cam.markerId);
    // A new controller has seen none of the running effects, so they are repeated to it in the
    // order they came.
    if (replay && s_cam.controller)
        for (const EffectEntry& e : s_cam.effects)
            s_cam.controller->OnEffectAdded(e.skillId);
}

// Holds only on the three maps, and the skill ranges include both ends: 2327 and 2410 count, 2328
// and 2409 do not.
bool FramingSkill(uint32_t skill) {
    const uint32_t map = GmCamLinksGet().missionGetMapId();
    if (map != 686 && map != 687 && map != 688)
        return false;
    return (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
}

Vec3 RandomOffset(float amplitude) {
    const GmCamLinks& links = GmCamLinksGet();
    // Centers the draw on zero: 0.75 with amplitude 10 gives an offset of 2.5.
    const float x = (links.random() - 0.5f) * amplitude;
    const float y = (links.random() - 0.5f) * amplitude;
    const float z = (links.random() - 0.5f) * amplitude;
    return {x, y, z};
}

// Leaves period as it was. It is read only while spline is nonzero, and GmCamShakeSpline sets the
// two together.
void EndShake() {
    Shake& s = s_cam.shake;
    s.time = s.jitter = s.spline = s.splineAmplitude = s.phase = 0;
    s.offsets[0] = s.offsets[1] = s.offsets[2] = Vec3{0, 0, 0};
}

void StepShake(float dt) {
    Shake& s = s_cam.shake;
    // A spline shake is cleared one step after its time ran out. A jitter shake needs no clearing,
    // since View ignores it at time 0.
    if (s.time == 0 && s.spline != 0) {
        EndShake();
        return;
    }
    // Stops at exactly 0, because View tests for nonzero and a negative rest would keep the shake
    // going.
    s.time = fmaxf(s.time - dt, 0);
    if (s.spline == 0)
        return;
    // Phase counts in periods: dt 0.05 at period 0.02 adds 2.5, which draws two new points and
    // leaves 0.5.
    s.phase += dt / s.period;
    // However long the frame, at most a few new points: the rest of the
    // phase is dropped rather than drawn.
    for (unsigned n = 0; s.phase >= 1 && n < SHAKE_DRAWS_PER_STEP; ++n) {
        s.offsets[0] = s.offsets[1];
        s.offsets[1] = s.offsets[2];
        s.offsets[2] = RandomOffset(s.splineAmplitude);
        s.phase -= 1;
    }
    // Drops whole periods beyond the draw limit: 7.25 is 4.25 after three draws and ends as 0.25.
    s.phase = fmodf(s.phase, 1.0f);
    // Written as a negation so that NaN, which fails every comparison, becomes 0 too.
    if (!(s.phase >= 0))
        s.phase = 0;
}

// The view with reverse and shake; false for a degenerate view (the last
// good one given instead).
void View(bool reverseAllowed, Vec3* eye, Vec3* target, float* fov) {
    const GmCamRig& rig = s_cam.rig;
    // The reverse view swaps only the eye; the target is the same.
    Vec3 e = reverseAllowed && s_cam.reverse ? rig.reverseEye.current : rig.eye.current;
    Vec3 t = rig.target.current;
    if (rig.fov == 0)
        LogMsg(LOG_FAILURE, "Camera: the rig has no field of view");
    *fov = rig.fov;
    const Shake& s = s_cam.shake;
    // A jitter offset is drawn anew at each call, so two queries within a frame differ. The spline
    // offset stays the same until StepShake runs.
    if (s.time != 0) {
        const Vec3 o = s.spline != 0 ? MathSplineBlend3(s.phase, s.offsets[0], s.offsets[1], s.offsets[2])
                                     : RandomOffset(s.jitter);
        // Eye and target move by the same offset, so the shake shifts the view without turning it.
        e = {e.x + o.x, e.y + o.y, e.z + o.z};
        t = {t.x + o.x, t.y + o.y, t.z + o.z};
    }
    // With equal x and y the view has no heading. Summing all six values lets one test catch a NaN
    // or infinity in any of them.
    if ((t.x == e.x && t.y == e.y) || !isfinite(e.x + e.y + e.z + t.x + t.y + t.z)) {
        *eye = s_cam.lastEye;
        *target = s_cam.lastTarget;
        return;
    }
    *eye = s_cam.lastEye = e;
    *target = s_cam.lastTarget = t;
}

void NearFade(const Vec3& eye, const Vec3& target) {
    for (const EffectEntry& e : s_cam.effects)
        if (e.skillId == GMCAM_SKILL_TALL_FORM)
            return;
    const GmCamLinks& links = GmCamLinksGet();
    const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
    // Squared distances are compared first, so the root is taken only between the two limits.
    const float d2 = dx * dx + dy * dy + dz * dz;
    AgentId candidate = 0;
    uint8_t opacity = 255;
    if (isfinite(d2) && d2 < FADE_FAR * FADE_FAR) {
        candidate = links.avGetControlled();
        if (d2 <= FADE_NEAR * FADE_NEAR) {
            opacity = 0;
        } else {
            float d = d2;
            MathFastSqrt(&d);
            // Rises from 0 at 55 to 255 at 65: a distance of 59 gives 4 / 10 * 255 = 102.
            const int level = MathRoundToInt((d - FADE_NEAR) / (FADE_FAR - FADE_NEAR) * 255);
            // The clamp precedes the cast because -1 would wrap to 255 and show a hidden character
            // fully.
            opacity = (uint8_t)(level < 0 ? 0 : level > 255 ? 255 : level);
        }
        // Fully opaque is not faded: nothing to give back later.
        if (opacity == 255)
            candidate = 0;
    }
    if (candidate == s_cam.fadedAgent && opacity == s_cam.fadedOpacity)
        return;
    // Runs when the fade ends or passes to another agent. The old one is made opaque again only if
    // it still validates.
    if (s_cam.fadedAgent && s_cam.fadedAgent != candidate && links.avValidate(s_cam.fadedAgent)) {
        links.avSetOpacity(s_cam.fadedAgent, 255);
        links.charSetCameraInside(false);
    }
    if (candidate && links.avValidate(candidate)) {
        links.avSetOpacity(candidate, opacity);
        links.charSetCameraInside(opacity == 0);
    }
    s_cam.fadedAgent = candidate;
    s_cam.fadedOpacity = opacity;
}

}  // namespace

GmCamRig*         IGmCamGetRig() { return &s_cam.rig; }
CGmCamController* IGmCamGetController() { return s_cam.controller; }
GmCamFreeState*   IGmCamGetFreeState() { return &s_free; }
GmCamFirstPerson* IGmCamGetFirstPerson() { return &s_firstPerson; }
float             IGmCamGetFovSetting() { return s_fov; }
float             IGmCamGetRotateSpeed() { return s_rotateSpeed; }
// Only leaves a request, so a controller can call it from its own Update without being deleted in
// the middle of it.
void              IGmCamRequestCinematicEnd() { s_cam.endCinematic = true; }
uint32_t          IGmCamGetRebuilds() { return s_cam.rebuilds; }

// Any nonzero value turns a mode on. A controller is replaced only if the winning kind changes, so
// a flag of lower priority waits in s_mode without disturbing the current one.
void GmCamSetMode(uint32_t mode, uint32_t value) {
    if (!ModeOk(mode))
        return;
    s_mode[mode] = value;
    const uint32_t kind = ChooseKind();
    if (kind == s_cam.kind)
        return;
    // Stored first, because Rebuild reads the kind from here.
    s_cam.kind = kind;
    Rebuild();
}

uint32_t GmCamGetMode(uint32_t mode) { return ModeOk(mode) ? s_mode[mode] : 0; }
uint32_t GmCamGetKind() { return s_cam.kind; }

// Agent and marker exclude each other, so setting either clears the other. Both calls rebuild even
// when the value is unchanged.
void GmCamSetAgent(AgentId agent) {
    s_cam.agent = agent;
    s_cam.markerId = 0;
    Rebuild();
}

void GmCamSetMarker(uint32_t markerId) {
    s_cam.agent = 0;
    s_cam.markerId = markerId;
    Rebuild();
}

void GmCamSetFocusAgent(AgentId agent) {
    // Works as a toggle: naming the current focus again clears it, as do 0 and the camera's own
    // agent. If there was none to clear, the controller is kept.
    if (agent == s_cam.agent || agent == 0 || agent == s_cam.focusAgent) {
        if (!s_cam.focusAgent)
            return;
        s_cam.focusAgent = 0;
    } else {
        s_cam.focusAgent = agent;
    }
    Rebuild();
}

void GmCamOnAgentRemoved(AgentId agent) {
    if (!agent || agent != s_cam.agent)
        return;
    s_cam.agent = 0;
    // A rebuild without an agent would put a follow controller in place of the running cinematic,
    // so that one is left to finish.
    if (s_cam.kind != GMCAM_KIND_CINEMATIC)
        Rebuild();
}

void GmCamReset() {
    for (uint32_t& m : s_mode)
        m = 0;
    if (s_cam.controller) {
        // Detach is handed the rig, so it comes before GmCamRigReset wipes it.
        s_cam.controller->Detach(&s_cam.rig);
        delete s_cam.controller;
        s_cam.controller = nullptr;
    }
    s_cam.agent = 0;
    s_cam.effects.Free();
    GmCamRigReset(&s_cam.rig);
    s_cam.rotateRate = {0, 0};
    s_cam.lastEye = {1, 1, 1};
    s_cam.lastTarget = {0, 0, 0};
    EndShake();
    s_cam.fadedAgent = 0;
    s_cam.fadedOpacity = 255;
    s_cam.focusAgent = 0;
    s_cam.markerId = 0;
    s_cam.reverse = false;
    s_cam.kind = GMCAM_KIND_FOLLOW;
    s_cam.endCinematic = false;
}

// Writes the outputs only if the controller produced a view; otherwise the caller's values stay as
// they were.
void GmCamUpdate(float dt, float eye[3], float target[3], float* fov) {
    if (!eye || !target || !fov) {
        LogMsg(LOG_FAILURE, "Camera: an update without somewhere to put the view");
        return;
    }
    // The negated test catches NaN as well as negative steps.
    if (!(dt >= 0) || !isfinite(dt))
        dt = 0;
    // Comes before the controller check, so a shake runs out even when there is no controller.
    StepShake(dt);
    if (!s_cam.controller)
        return;
    if (s_cam.rotateRate.x != 0 || s_cam.rotateRate.y != 0) {
        // Held rotation is fed in as a mouse drag: rate 1 over 0.01 s amounts to 16 units. Any
        // inversion of y was already applied in GmCamSetRotateRate.
        s_cam.controller->OnMouseDrag(&s_cam.rig, GMCAM_BUTTON_ROTATE,
                                      {s_cam.rotateRate.x * dt * KEY_ROTATE_SCALE, s_cam.rotateRate.y * dt * KEY_ROTATE_SCALE});
        s_cam.rig.timers[GMCAM_TIMER_INPUT] = 0;
    }
    const int produced = s_cam.controller->Update(&s_cam.rig, dt, s_cam.agent);
    if (produced) {
        Vec3 e, t;
        View(true, &e, &t, fov);
        eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
        target[0] = t.x, target[1] = t.y, target[2] = t.z;
        NearFade(e, t);
    }
    // The cinematic's end replaces its controller only now that it has
    // returned.
    if (s_cam.endCinematic) {
        s_cam.endCinematic = false;
        GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);
    }
}

void GmCamGetView(float eye[3], float target[3], float* fov) {
    if (!eye || !target || !fov) {
        LogMsg(LOG_FAILURE, "Camera: a view query without somewhere to put it");
        return;
    }
    Vec3 e, t;
    View(true, &e, &t, fov);
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    target[0] = t.x, target[1] = t.y, target[2] = t.z;
}

// Gives target minus eye without normalizing it, so the length is their distance.
void GmCamGetDirection(float direction[3], bool reverseAllowed) {
    if (!direction) {
        LogMsg(LOG_FAILURE, "Camera: a direction query without somewhere to put it");
        return;
    }
    Vec3  e, t;
    float fov;
    View(reverseAllowed, &e, &t, &fov);
    direction[0] = t.x - e.x, direction[1] = t.y - e.y, direction[2] = t.z - e.z;
}

void GmCamGetPointView(const MapPoint& point, float yaw, float eye[3], float target[3]) {
    if (!eye || !target) {
        LogMsg(LOG_FAILURE, "Camera: a point view without somewhere to put it");
        return;
    }
    const float pitch = 0.224f;
    target[0] = point.x;
    target[1] = point.y;
    target[2] = MapGetTerrainAltitude(point.x, point.y, 0) - 80;
    // Sets the eye 400 units from the target. At yaw 0 it lies about 390 back along x and 89 along
    // z.
    eye[0] = target[0] - 400 * cosf(yaw) * cosf(pitch);
    eye[1] = target[1] - 400 * sinf(yaw) * cosf(pitch);
    eye[2] = target[2] - 400 * sinf(pitch);
}

void GmCamMouseMove(uint32_t buttonFlags, const Vec2& delta) {
    if (!HaveController("a mouse move"))
        return;
    // Inversion happens here, before the controller sees the drag, so controllers need not know
    // the setting.
    const Vec2 d = {delta.x, (s_cam.rig.flags & GMCAM_RIG_INVERT_Y) ? -delta.y : delta.y};
    s_cam.controller->OnMouseDrag(&s_cam.rig, buttonFlags, d);
    s_cam.rig.timers[GMCAM_TIMER_INPUT] = 0;
}

void GmCamZoom(int32_t notches) {
    if (!HaveController("a zoom"))
        return;
    s_cam.controller->OnWheel(&s_cam.rig, notches);
    s_cam.rig.timers[GMCAM_TIMER_INPUT] = 0;
}

void GmCamSetRotateRate(const Vec2& rate) {
    s_cam.rotateRate = {rate.x, (s_cam.rig.flags & GMCAM_RIG_INVERT_Y) ? -rate.y : rate.y};
}

void GmCamSetFreeLook(bool on) {
    s_cam.rig.flags = on ? s_cam.rig.flags | GMCAM_RIG_FREE_LOOK : s_cam.rig.flags & ~GMCAM_RIG_FREE_LOOK;
}
bool GmCamIsFreeLook() { return (s_cam.rig.flags & GMCAM_RIG_FREE_LOOK) != 0; }

void GmCamSetInvertY(bool on) {
    s_cam.rig.flags = on ? s_cam.rig.flags | GMCAM_RIG_INVERT_Y : s_cam.rig.flags & ~GMCAM_RIG_INVERT_Y;
}

void GmCamSetReverse(bool on) {
    // Only switching on is refused in free mode; switching off works at any time.
    if (on && s_mode[GMCAM_MODE_FREE])
        return;
    s_cam.reverse = on;
}

void GmCamSetFov(float degrees) {
    // Both ends are excluded and NaN is refused too, so s_fov keeps its last valid value.
    if (!(degrees > 0 && degrees < 180)) {
        LogMsg(LOG_WARNING, "Camera: a field of view of %g degrees refused", (double)degrees);
        return;
    }
    s_fov = degrees * GMCAM_PI / 180;
}

// NaN fails the comparison and so also ends up as 0.001.
void GmCamSetRotateSpeed(float speed) { s_rotateSpeed = speed >= 0.001f ? speed : 0.001f; }
void GmCamSetFovDegrees(float degrees) { GmCamSetFov(degrees); }
void GmCamSetPrefFactor(float factor) { GmCamSetRotateSpeed(factor); }

void GmCamShake(float amplitude, float duration) {
    // An amplitude or duration that cannot be used ends any running shake instead of starting one.
    if (!isfinite(amplitude) || !(duration >= 0) || !isfinite(duration)) {
        EndShake();
        return;
    }
    s_cam.shake.jitter = amplitude;
    s_cam.shake.time = duration;
}

void GmCamShakeSpline(float amplitude, float period, float duration) {
    if (!isfinite(amplitude) || !(period >= 0) || !isfinite(period) || !(duration >= 0) || !isfinite(duration)) {
        EndShake();
        return;
    }
    // StepShake divides by the period, so 0 is raised to 0.01. It also keeps spline nonzero, which
    // is what marks this kind of shake.
    if (period < MIN_SHAKE_PERIOD)
        period = MIN_SHAKE_PERIOD;
    Shake& s = s_cam.shake;
    s.splineAmplitude = amplitude;
    s.period = period;
    s.phase = 0;
    // All three points are filled at once, so the blend has real offsets from its first moment.
    for (Vec3& o : s.offsets)
        o = RandomOffset(amplitude);
    s.jitter = 0;
    s.time = duration;
    s.spline = period;
}

void GmCamAddEffect(const GmCamEffect& effect) {
    // The mode is switched first, so that a newly built framing controller is the one told of the
    // effect.
    if (FramingSkill(effect.skillId))
        GmCamSetMode(GMCAM_MODE_FRAMING, 1);
    s_cam.effects.Add({effect.effectId, effect.skillId, effect.value});
    if (s_cam.controller)
        s_cam.controller->OnEffectAdded(effect.skillId);
}

void GmCamRemoveEffect(uint32_t effectId) {
    uint32_t skill = 3433;  // no framing skill
    for (unsigned i = 0; i < s_cam.effects.Count(); ++i) {
        if (s_cam.effects[i].effectId != effectId)
            continue;
        skill = s_cam.effects[i].skillId;
        // The controller hears of the removal before a mode change below can replace it.
        if (s_cam.controller)
            s_cam.controller->OnEffectRemoved(skill);
        // The entry must be gone before the framing flag drops, because the rebuild that follows
        // may replay the list to a follow controller.
        s_cam.effects.RemoveAt(i);
        break;
    }
    if (FramingSkill(skill))
        GmCamSetMode(GMCAM_MODE_FRAMING, 0);
}

namespace {

// Each key sets one bit and names the opposite bit it cancels. The last entry has no opposite, and
// its 0 clears nothing.
const struct {
    uint32_t code, bit, partner;
} kKeys[] = {
    {87, GMCAM_KEY_FORWARD, GMCAM_KEY_BACK},      {83, GMCAM_KEY_BACK, GMCAM_KEY_FORWARD},
    {65, GMCAM_KEY_LEFT, GMCAM_KEY_RIGHT},        {68, GMCAM_KEY_RIGHT, GMCAM_KEY_LEFT},
    {27, GMCAM_KEY_UP, GMCAM_KEY_DOWN},           {26, GMCAM_KEY_DOWN, GMCAM_KEY_UP},
    {81, GMCAM_KEY_YAW_UP, GMCAM_KEY_YAW_DN},     {69, GMCAM_KEY_YAW_DN, GMCAM_KEY_YAW_UP},
    {50, GMCAM_KEY_PITCH_UP, GMCAM_KEY_PITCH_DN}, {90, GMCAM_KEY_PITCH_DN, GMCAM_KEY_PITCH_UP},
    {0, GMCAM_KEY_PRINT, 0},
};
constexpr uint32_t KEY_SLOWER = 7, KEY_FASTER = 8;
constexpr float    SPEED_STEP = 0.75f;

}  // namespace

// Returns the key whether or not it was used. handled is only ever set to 1, so the caller clears
// it beforehand.
uint32_t GmCamKeyDown(uint32_t key, uint32_t* handled) {
    for (const auto& k : kKeys) {
        if (k.code != key)
            continue;
        // The newer key wins: pressing forward while back is held drops back, and releasing
        // forward does not restore it.
        s_free.keys = (s_free.keys | k.bit) & ~k.partner;
        if (handled)
            *handled = 1;
        return key;
    }
    if (key == KEY_SLOWER || key == KEY_FASTER) {
        // The steps undo each other: 1 goes to 0.75 and back to 1, up to rounding.
        s_free.scale = key == KEY_SLOWER ? s_free.scale * SPEED_STEP : s_free.scale / SPEED_STEP;
        if (handled)
            *handled = 1;
    }
    return key;
}

uint32_t GmCamKeyUp(uint32_t key, uint32_t* handled) {
    for (const auto& k : kKeys) {
        if (k.code != key)
            continue;
        s_free.keys &= ~k.bit;
        if (handled)
            *handled = 1;
        return key;
    }
    // The release is claimed like the press, though the scale changes only on the press.
    if ((key == KEY_SLOWER || key == KEY_FASTER) && handled)
        *handled = 1;
    return key;
}

void GmCamRegisterKeys(FrameId frame) {
    // Repeats the codes of kKeys and adds the two speed keys, so the lists have to be kept in
    // step.
    static const uint32_t codes[] = {87, 65, 83, 68, 81, 69, 50, 90, 27, 26, 0, 7, 8};
    for (uint32_t code : codes)
        FrameRegisterKey(frame, code, 4);
}

// These write to the rig, which exists without a controller, so they need no check for one.
void GmCamNoteWalk() { s_cam.rig.timers[GMCAM_TIMER_WALK] = 0; }
void GmCamNoteSelect() { s_cam.rig.timers[GMCAM_TIMER_SELECT] = 0; }
void GmCamNoteAction() { s_cam.rig.timers[GMCAM_TIMER_ACTION] = 0; }
