// The walking controller: one static record, driven by the game view.
#include "vx/ui/game/gmwalkint.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "vx/ui/game/gmcam.h"

#include <math.h>
#include <string.h>

namespace {

// Walks aim at a point this far ahead, not at a final goal. Together with RESEND_DISTANCE_SQ (256
// units squared) a straight walk renews its target after about 768 - 256 = 512 units, before the
// character can reach it.
constexpr float    LOOK_AHEAD = 768.0f;
// This is a third of a full circle, 120 degrees a second.
constexpr float    TURN_SPEED = 2.0943952f;  // radians a second at full rate
constexpr float    TAP_SECONDS = 0.2f;
constexpr float    RESEND_DISTANCE_SQ = 65536.0f;
// Both tolerances are squared distances between two unit vectors, which is 2 - 2cos(angle). So
// 0.0003 is about 1 degree and 0.268 is about 30 degrees.
constexpr float    TOLERANCE_FINE = 0.0003f;
constexpr float    TOLERANCE_COARSE = 0.268f;
constexpr uint32_t MOUSE_FIRST_MS = 750, MOUSE_REPEAT_MS = 100;
constexpr uint32_t KEY_FINE_MS = 500, KEY_COARSE_MS = 250;
constexpr uint32_t PREDICT_MS = 50, ANALOG_MS = 16, TURN_AROUND_MS = 500;
constexpr float    TURN_AROUND_LENGTH = 2.0f;
// A direction shorter than this (squared) has no heading.
constexpr float    NO_DIRECTION_SQ = 1e-6f;
constexpr float    PI_F = 3.14159265f;

constexpr uint32_t MODE_TOGGLE = 0x1, MODE_SUSPENDED = 0x2;
constexpr uint32_t LATCH_FORWARD = 1, LATCH_BACKWARD = 2;
constexpr uint32_t BUTTON_STEER = 0x1, BUTTON_1 = 0x2, BUTTON_2 = 0x4, BUTTONS_HELD = BUTTON_1 | BUTTON_2;
// Stored in lastPlane to mark that the last target came from SendDirection and not from SendPoint,
// so that a direction and a map point with equal coordinates do not count as the same target.
constexpr uint32_t PLANE_DIRECTION = 0xFFFFFFFFu;

const uint32_t WALK_KEYS[] = {GMWALK_KEY_STRAFE_LEFT, GMWALK_KEY_STRAFE_RIGHT, GMWALK_KEY_TURN_LEFT,
                              GMWALK_KEY_TURN_RIGHT,  GMWALK_KEY_BACKWARD,     GMWALK_KEY_TURN_AROUND,
                              GMWALK_KEY_FORWARD,     GMWALK_KEY_AUTO_RUN};

struct Walk {
    uint32_t playerId;
    uint32_t mode;
    bool     autoRun, forward, backward, strafeLeft, strafeRight, turnLeft, turnRight;
    // Indexed directly by LATCH_FORWARD and LATCH_BACKWARD. A set entry means that key was tapped
    // less than TAP_SECONDS ago and its timer is still pending.
    uint32_t latches[GMWALK_LATCHES];
    uint32_t buttons;
    Vec2     mouse;
    uint32_t steerMs;
    bool     mouseWalk;
    Vec2     analog;
    bool     analogTurn;
    uint32_t analogMs;
    bool     turnAroundPending;
    uint32_t turnAroundMs;
    bool     moving;
    // How long the turn has lasted while walking. Infinity means the turn began on the spot and
    // skips the ramp.
    float    rampSeconds;
    float    lastRate;
    // The keyboard input of the previous update, compared with the current one to detect starts,
    // changes and releases.
    float    lastForward, lastStrafe, lastTurn;
    uint32_t lastSendMs;
    // The last target sent. HUGE_VALF means there is none, and as no finite point equals it, the
    // next send goes through.
    float    lastX, lastY;
    uint32_t lastPlane;
};

// A playerId of 0 means the controller is off, and nearly every entry point then returns without
// touching the record.
Walk s_walk;

const GmWalkLinks& L() { return LinksGet<GmWalkLinks>(); }

uint32_t Now() { return L().nowMs(); }
// Times are stored non-zero: 0 means none.
uint32_t Stamp() {
    const uint32_t now = Now();
    return now ? now : 1;
}
// The unsigned subtraction stays right when the clock wraps: now 5 and ms 0xFFFFFFFB give 10. Past
// about 24 days the signed result turns negative.
int32_t Since(uint32_t ms) { return (int32_t)(Now() - ms); }

// On failure the vector is left as it was, so callers must supply their own fallback. The negated
// comparison also rejects NaN, which a plain "less than" would let through.
bool Normalise(Vec2* v) {
    const float lengthSq = v->x * v->x + v->y * v->y;
    if (!(lengthSq >= NO_DIRECTION_SQ) || !isfinite(lengthSq))
        return false;
    const float length = sqrtf(lengthSq);
    v->x /= length;
    v->y /= length;
    return true;
}

// The camera's look direction on the ground, unit; (1, 0) when it looks
// straight up or down.
Vec2 CameraGround() {
    float d[3] = {0, 0, 0};
    L().camGetDirection(d);
    Vec2 g = {d[0], d[1]};
    if (!Normalise(&g))
        g = {1, 0};
    return g;
}

float DiffSq(const Vec2& a, const Vec2& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The flag mirrors what the camera was last told, so the camera hears only changes. Code that
// calls camSetMode directly has to update the flag itself.
void SetCameraMode(uint32_t mode, bool* flag, bool on) {
    if (*flag == on)
        return;
    *flag = on;
    L().camSetMode(mode, on ? 1 : 0);
}

// Missing timer data is turned into an index out of range, which GmWalkOnLatchTimer logs and
// ignores, so no latch is cleared by mistake.
void OnLatchEvent(const EVENT_INFO*, const void* data) {
    GmWalkOnLatchTimer(data ? ((const EventTimerData*)data)->param : GMWALK_LATCHES);
}

// The old timer goes first. Otherwise one left from an earlier tap could fire early and cut the
// new tap's window short.
void LatchStart(uint32_t latch) {
    L().timerRemove(OnLatchEvent, latch);
    L().timerAdd(TAP_SECONDS, OnLatchEvent, latch);
    s_walk.latches[latch] = 1;
}

void LatchClear(uint32_t latch) {
    if (s_walk.latches[latch])
        L().timerRemove(OnLatchEvent, latch);
    s_walk.latches[latch] = 0;
}

// Turns a direction into a target point and drops it if that was the last one sent: from (100, 0)
// along (1, 0) with length 768 the target is (868, 0). With send false the last target stays
// untouched, so the call does not suppress a later real send. A direction too short to normalise
// sends nothing.
void SendDirection(const MapPoint& position, Vec2 direction, float length, float forward, float strafe, bool send) {
    if (!Normalise(&direction))
        return;
    const float x = position.x + direction.x * length, y = position.y + direction.y * length;
    if (x == s_walk.lastX && y == s_walk.lastY && s_walk.lastPlane == PLANE_DIRECTION)
        return;
    if (send) {
        s_walk.lastX = x;
        s_walk.lastY = y;
        s_walk.lastPlane = PLANE_DIRECTION;
    }
    L().charWalkDirection(direction, length, forward, strafe, send);
}

void SendPoint(const MapPoint& point) {
    if (point.x == s_walk.lastX && point.y == s_walk.lastY && point.plane == s_walk.lastPlane)
        return;
    s_walk.lastX = point.x;
    s_walk.lastY = point.y;
    s_walk.lastPlane = point.plane;
    L().charWalkToPoint(point);
}

// The rate is compared and stored before clamping, so the caller can test its own value against
// lastRate. The link receives it limited to -1..1.
void SetRotation(float rate) {
    if (rate == s_walk.lastRate)
        return;
    s_walk.lastRate = rate;
    L().charTurn(rate < -1 ? -1.0f : rate > 1 ? 1.0f : rate);
}

// Forgetting the last target lets the next walk go out even if it aims at the same point as
// before.
void SendStop() {
    s_walk.lastX = s_walk.lastY = HUGE_VALF;
    s_walk.lastPlane = 0;
    L().charReportPosition();
}

void FaceCamera() { L().charFaceDirection(CameraGround()); }

// Only files a request; SteerByMouseOrStick carries it out in a later update. While a mouse button
// is held the request is dropped, but the latch is cleared even then, so the next tap counts as a
// first one.
void TurnAround() {
    LatchClear(LATCH_BACKWARD);
    if (s_walk.buttons & (BUTTON_STEER | BUTTONS_HELD))
        return;
    s_walk.turnAroundPending = true;
    s_walk.turnAroundMs = Stamp();
}

// Timers and camera modes must be shut down before the record is wiped, because its latches and
// flags tell which of them are on. The player and the mode bits survive, so a toggle setting
// outlives GmWalkEnable.
void Reset() {
    for (uint32_t latch = 0; latch < GMWALK_LATCHES; ++latch)
        LatchClear(latch);
    SetCameraMode(GMCAM_MODE_MOVE_FOLLOW, &s_walk.moving, false);
    SetCameraMode(GMCAM_MODE_WALK, &s_walk.mouseWalk, false);
    SetCameraMode(GMCAM_MODE_WALK_BEHIND, &s_walk.analogTurn, false);
    const uint32_t playerId = s_walk.playerId, mode = s_walk.mode;
    s_walk = {};
    s_walk.playerId = playerId;
    s_walk.mode = mode;
    // Zeros would read as a real target at the map's origin.
    s_walk.lastX = s_walk.lastY = HUGE_VALF;
}

bool Enabled() { return s_walk.playerId != 0; }

// A screen point cast into the map.
bool Cast(const Vec2& point, MapPoint* hit) {
    // False when the near and far points coincide or mapIntersect reports no hit. Callers must not
    // use *hit then.
    Vec3 nearPoint = {}, farPoint = {};
    L().screenRay(point, &nearPoint, &farPoint);
    Vec3 d = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(lengthSq >= NO_DIRECTION_SQ) || !isfinite(lengthSq))
        return false;
    const float length = sqrtf(lengthSq);
    d = {d.x / length, d.y / length, d.z / length};
    return L().mapIntersect(nearPoint, d, hit);
}

// The character is turned to the camera before the camera leaves its walk mode, and the stop comes
// last.
void EndMouseWalk() {
    s_walk.mouseWalk = false;
    FaceCamera();
    L().camSetMode(GMCAM_MODE_WALK, 0);
    SendStop();
}

bool KeyHeld(uint32_t action) { return L().keyHeld(action); }

// Steps 1 to 3 of an update; true when one of them took the frame.
bool SteerByMouseOrStick(const MapPoint& position, bool suspended) {
    // Steering counts only with the steer button alone; adding button 1 or 2 leaves the frame to
    // the later steps. With a stamp of 1000 the first walk goes out at 1750, and as the stamp is
    // renewed each time, the next at 1850. In between the function still returns true, which keeps
    // the keyboard out of the frame.
    if ((s_walk.buttons & 7) == BUTTON_STEER && s_walk.steerMs) {
        const int32_t since = Since(s_walk.steerMs);
        if (since >= (int32_t)MOUSE_FIRST_MS || (s_walk.mouseWalk && since >= (int32_t)MOUSE_REPEAT_MS)) {
            MapPoint hit = {};
            if (!suspended && Cast(s_walk.mouse, &hit)) {
                // A ray meeting the character's own position has no way to go.
                const Vec2 d = {hit.x - position.x, hit.y - position.y};
                if (d.x * d.x + d.y * d.y >= NO_DIRECTION_SQ)
                    SendDirection(position, d, LOOK_AHEAD, 1, 0, true);
            }
            if (!s_walk.mouseWalk)
                L().camSetMode(GMCAM_MODE_WALK, 1);
            s_walk.mouseWalk = true;
            s_walk.steerMs = Stamp();
        }
        return true;
    }
    // A turn-around takes one frame: rotation stops, then a walk of 2 units goes out against the
    // camera's direction. turnAroundMs stays set for FinishMoving.
    if (s_walk.turnAroundPending) {
        s_walk.turnAroundPending = false;
        const Vec2 back = {-CameraGround().x, -CameraGround().y};
        SetRotation(0);
        SendDirection(position, back, TURN_AROUND_LENGTH, 1, 0, true);
        L().charFaceDirection(back);
        return true;
    }
    const bool analogOn = s_walk.analog.x != 0 || s_walk.analog.y != 0;
    if (s_walk.analogTurn || analogOn) {
        const bool allowed = !s_walk.analogMs || Since(s_walk.analogMs) >= (int32_t)ANALOG_MS;
        if (!suspended && allowed && analogOn) {
            const Vec2  camera = CameraGround();
            // The quarter turn makes stick-up mean forward: (0, 1) gives 90 - 90 = 0 degrees, the
            // camera's own heading, while (1, 0) gives 90 degrees to its right.
            const float heading = atan2f(s_walk.analog.y, s_walk.analog.x) - PI_F / 2 + atan2f(camera.y, camera.x);
            SendDirection(position, {cosf(heading), sinf(heading)}, LOOK_AHEAD, 1, 0, true);
            s_walk.analogMs = Stamp();
        }
        // The first frame switches the camera, and analogTurn then keeps this branch alive after
        // the stick returns to the centre, so that one more update can send the stop. Clearing
        // analogMs lets the next push go out without waiting.
        if (!s_walk.analogTurn) {
            L().camSetMode(GMCAM_MODE_WALK_BEHIND, 1);
            s_walk.analogTurn = true;
        } else if (!analogOn) {
            FaceCamera();
            L().camSetMode(GMCAM_MODE_WALK_BEHIND, 0);
            SendStop();
            s_walk.analogTurn = false;
            s_walk.analogMs = 0;
        }
        return true;
    }
    return false;
}

// For TURN_AROUND_MS after a turn-around the character counts as moving whatever the caller says,
// so the follow mode stays on during the short walk back.
void FinishMoving(bool moving) {
    if (s_walk.turnAroundMs) {
        if (Since(s_walk.turnAroundMs) < (int32_t)TURN_AROUND_MS)
            moving = true;
        else
            s_walk.turnAroundMs = 0;
    }
    SetCameraMode(GMCAM_MODE_MOVE_FOLLOW, &s_walk.moving, moving);
}

}  // namespace

void GmWalkOnLatchTimer(uintptr_t latch) {
    if (latch >= GMWALK_LATCHES) {
        LogMsg(LOG_WARNING, "Walking: latch timer %u ignored", (unsigned)latch);
        return;
    }
    s_walk.latches[latch] = 0;
}

// Reset runs while the old state is still in place, so a previous player's timers and camera modes
// are ended first. An id of 0 leaves the controller off.
void GmWalkEnable(uint32_t playerId) {
    Reset();
    s_walk.playerId = playerId;
}

// Unlike Reset this also drops the toggle bit, so toggle mode has to be set again after a disable.
void GmWalkDisable() {
    Reset();
    s_walk.mode = 0;
    s_walk.playerId = 0;
}

bool GmWalkIsEnabled() { return Enabled(); }

// Works while the controller is off too, since Reset keeps the mode. Leaving toggle mode clears
// the latches, so that no earlier tap can pair with a later one.
void GmWalkSetToggleMode(bool on) {
    if (on) {
        s_walk.mode |= MODE_TOGGLE;
        return;
    }
    s_walk.mode &= ~MODE_TOGGLE;
    for (uint32_t latch = 0; latch < GMWALK_LATCHES; ++latch)
        LatchClear(latch);
}

void GmWalkRegisterKeys(FrameId frame) {
    for (uint32_t key : WALK_KEYS)
        L().registerKey(frame, key);
}

// *handled stays 0 for a key that is not a walking key or while the controller is off. Of two
// opposite keys the later press wins.
void GmWalkKeyDown(uint32_t action, uint32_t* handled) {
    if (!ALWAYS(handled))
        return;
    *handled = 0;
    if (!Enabled())
        return;
    const bool toggle = (s_walk.mode & MODE_TOGGLE) != 0;
    switch (action) {
    case GMWALK_KEY_STRAFE_LEFT: s_walk.strafeLeft = true, s_walk.strafeRight = false; break;
    case GMWALK_KEY_STRAFE_RIGHT: s_walk.strafeRight = true, s_walk.strafeLeft = false; break;
    case GMWALK_KEY_TURN_LEFT: s_walk.turnLeft = true, s_walk.turnRight = false; break;
    case GMWALK_KEY_TURN_RIGHT: s_walk.turnRight = true, s_walk.turnLeft = false; break;
    case GMWALK_KEY_BACKWARD:
        // A second tap within 0.2 seconds turns the character around and does not set backward
        // again.
        if (toggle && s_walk.latches[LATCH_BACKWARD]) {
            TurnAround();
            break;
        }
        s_walk.backward = true, s_walk.autoRun = false, s_walk.forward = false;
        if (toggle)
            LatchStart(LATCH_BACKWARD);
        break;
    case GMWALK_KEY_FORWARD:
        if (toggle) {
            // A second tap within the window starts auto-run. As GmWalkKeyUp clears forward but
            // not autoRun, the run goes on after the key is released.
            if (s_walk.latches[LATCH_FORWARD]) {
                L().timerRemove(OnLatchEvent, LATCH_FORWARD);
                s_walk.autoRun = true, s_walk.forward = false;
                s_walk.latches[LATCH_FORWARD] = 0;
            } else {
                LatchStart(LATCH_FORWARD);
                s_walk.forward = true, s_walk.autoRun = false;
            }
        } else {
            s_walk.forward = true, s_walk.autoRun = false;
        }
        s_walk.backward = false;
        break;
    case GMWALK_KEY_TURN_AROUND: TurnAround(); break;
    case GMWALK_KEY_AUTO_RUN:
        s_walk.autoRun = !s_walk.autoRun;
        s_walk.forward = s_walk.backward = false;
        break;
    default: return;
    }
    *handled = 1;
    // Reached only for walking keys, so other keys do not end a suspension.
    s_walk.mode &= ~MODE_SUSPENDED;
}

// Releasing a key hands control back to its opposite if that is still down: hold left, press
// right, release right, and left resumes. The turn-around and auto-run keys act on the press alone
// and report 0 here.
void GmWalkKeyUp(uint32_t action, uint32_t* handled) {
    if (!ALWAYS(handled))
        return;
    *handled = 0;
    if (!Enabled())
        return;
    switch (action) {
    case GMWALK_KEY_STRAFE_LEFT:
        s_walk.strafeLeft = false, s_walk.strafeRight = KeyHeld(GMWALK_KEY_STRAFE_RIGHT);
        break;
    case GMWALK_KEY_STRAFE_RIGHT:
        s_walk.strafeRight = false, s_walk.strafeLeft = KeyHeld(GMWALK_KEY_STRAFE_LEFT);
        break;
    case GMWALK_KEY_TURN_LEFT: s_walk.turnLeft = false, s_walk.turnRight = KeyHeld(GMWALK_KEY_TURN_RIGHT); break;
    case GMWALK_KEY_TURN_RIGHT: s_walk.turnRight = false, s_walk.turnLeft = KeyHeld(GMWALK_KEY_TURN_LEFT); break;
    case GMWALK_KEY_BACKWARD: s_walk.backward = false, s_walk.forward = KeyHeld(GMWALK_KEY_FORWARD); break;
    case GMWALK_KEY_FORWARD: s_walk.forward = false, s_walk.backward = KeyHeld(GMWALK_KEY_BACKWARD); break;
    default: return;
    }
    *handled = 1;
}

// NaN or infinity becomes 0, so it cannot reach the heading computed from the stick.
void GmWalkSetAnalog(float x, float y) {
    if (!Enabled())
        return;
    s_walk.analog = {isfinite(x) ? x : 0, isfinite(y) ? y : 0};
    s_walk.mode &= ~MODE_SUSPENDED;
}

void GmWalkMouseMove(const Vec2& position) {
    // Smaller moves are not stored, so slow movement adds up against the old position until it
    // passes the threshold. A stored position of HUGE_VALF makes any finite position count as a
    // move.
    if (!Enabled() || DiffSq(position, s_walk.mouse) < 0.001f)
        return;
    s_walk.mouse = position;
    if (s_walk.buttons & BUTTON_STEER) {
        if (!s_walk.steerMs)
            s_walk.steerMs = Stamp();
        s_walk.mode &= ~MODE_SUSPENDED;
        s_walk.autoRun = false;
    }
}

// Sends the character to the clicked point and also arms mouse steering, so a button held for
// MOUSE_FIRST_MS becomes a mouse walk.
void GmWalkClickTo(const Vec2& screenPoint) {
    if (!Enabled())
        return;
    s_walk.mode |= MODE_SUSPENDED;
    s_walk.autoRun = false;
    // With auto-run off, this suspended update records the keyboard's state without sending a walk
    // or stop for it. Otherwise a later update could see forward drop from 1 to 0 and send a stop
    // that ends the clicked walk.
    GmWalkUpdate(0);
    s_walk.mode &= ~MODE_SUSPENDED;

    s_walk.buttons |= BUTTON_STEER;
    s_walk.mouse = screenPoint;
    s_walk.steerMs = Stamp();
    s_walk.autoRun = false;
    s_walk.turnAroundPending = false;
    s_walk.turnAroundMs = 0;

    MapPoint hit = {};
    // On a miss no walk is sent, but the button and its stamp stay set, so holding it still
    // steers.
    if (!Cast(screenPoint, &hit))
        return;
    L().selectSetCursor(hit);
    SendPoint(hit);
}

void GmWalkToPoint(const MapPoint& point) {
    if (!Enabled())
        return;
    s_walk.autoRun = false;
    s_walk.turnAroundPending = false;
    SendPoint(point);
}

void GmWalkStartBothButtons() {
    if (!Enabled())
        return;
    s_walk.buttons |= BUTTON_STEER;
    // An infinite position and a stamp of 0 keep steering idle until GmWalkMouseMove reports a
    // real position and sets the stamp.
    s_walk.mouse = {HUGE_VALF, HUGE_VALF};
    s_walk.steerMs = 0;
    s_walk.turnAroundPending = false;
    s_walk.turnAroundMs = 0;
    s_walk.mode &= ~MODE_SUSPENDED;
    s_walk.autoRun = false;
}

void GmWalkSetButtons(uint32_t heldMask, bool isDown) {
    if (!Enabled())
        return;
    // Replaces just the bits of buttons 1 and 2. The steer bit is handled by the click and release
    // functions.
    s_walk.buttons = (s_walk.buttons & ~BUTTONS_HELD) | (heldMask & BUTTONS_HELD);
    if (isDown)
        s_walk.mode &= ~MODE_SUSPENDED;
    else if (s_walk.mode & MODE_SUSPENDED)
        return;
    // Both buttons together end a mouse walk, since SteerByMouseOrStick would no longer take the
    // frame and nothing else would close it.
    if ((heldMask & BUTTONS_HELD) == BUTTONS_HELD && s_walk.mouseWalk)
        EndMouseWalk();
}

void GmWalkPrimaryUp() {
    if (!Enabled())
        return;
    s_walk.buttons &= ~BUTTON_STEER;
    s_walk.mouse = {HUGE_VALF, HUGE_VALF};
    s_walk.steerMs = 0;
    if (!(s_walk.mode & MODE_SUSPENDED) && s_walk.mouseWalk)
        EndMouseWalk();
}

// One frame of control: mouse, turn-around and stick come first, and the keyboard is read only if
// none of them took the frame. What goes out depends on how the input differs from the last update
// and on how far the last target is.
void GmWalkUpdate(float elapsedSeconds) {
    if (!Enabled())
        return;
    const GmWalkLinks& links = L();
    const AgentId      agent = links.playerGetAgent(s_walk.playerId);
    if (!agent || !links.agentIsValid(agent))
        return;
    // A negative, NaN or infinite time counts as 0, so it cannot spoil the heading or the ramp.
    if (!(elapsedSeconds >= 0) || !isfinite(elapsedSeconds))
        elapsedSeconds = 0;
    const bool suspended = (s_walk.mode & MODE_SUSPENDED) != 0;
    MapPoint   position = {};
    links.agentGetPosition(agent, &position);
    Vec2 direction = {1, 0};
    links.agentGetFacing(agent, &direction);
    if (!Normalise(&direction))
        direction = {1, 0};

    if (SteerByMouseOrStick(position, suspended)) {
        // The stick has its own camera mode, so the follow mode is off for it. Otherwise the mode
        // stays as it was.
        FinishMoving(s_walk.analogTurn ? false : s_walk.moving);
        return;
    }

    // The keyboard.
    const bool freeLook = links.camIsFreeLook();
    const bool strafeMode = (s_walk.buttons & BUTTON_2) && !freeLook;
    // Steer and button 2 together mean forward. With the backward key as well the two cancel to 0.
    float forward = (s_walk.autoRun || s_walk.forward || (s_walk.buttons & (BUTTON_STEER | BUTTON_2)) ==
                                                            (BUTTON_STEER | BUTTON_2))
                        ? 1.0f
                        : 0.0f;
    if (s_walk.backward)
        forward -= 1;
    float strafe = (s_walk.strafeRight ? 1.0f : 0.0f) - (s_walk.strafeLeft ? 1.0f : 0.0f);
    float turn = 0;
    if (strafeMode) {
        strafe += (s_walk.turnRight ? 1.0f : 0.0f) - (s_walk.turnLeft ? 1.0f : 0.0f);
    } else {
        turn = (s_walk.turnLeft ? 1.0f : 0.0f) - (s_walk.turnRight ? 1.0f : 0.0f);
        // A turn key alone is ignored while the character still moves, for example on a clicked
        // walk, so turning on the spot begins only at rest.
        if (forward == 0 && strafe == 0 && turn != 0) {
            Vec2 velocity = {}, own = {};
            links.agentGetVelocity(agent, &velocity);
            links.charGetMoveDirection(&own);
            if (velocity.x != 0 || velocity.y != 0 || own.x != 0 || own.y != 0)
                turn = 0;
        }
    }
    // The previous update must have been idle too. The frame in which the last key is released
    // therefore gets past this and can send the stop.
    if (forward == 0 && strafe == 0 && turn == 0 && s_walk.lastForward == 0 && s_walk.lastStrafe == 0 &&
        s_walk.lastTurn == 0) {
        FinishMoving(false);
        return;
    }
    if (turn != 0 && s_walk.lastTurn == 0)
        links.camNoteWalk();
    const bool moving = forward != 0 || strafe != 0 || turn != 0;

    // A walk starts the way the camera looks.
    if (!suspended && (forward != 0 || strafe != 0) && !s_walk.moving && !freeLook) {
        direction = CameraGround();
        links.charFaceDirection(direction);
    }

    // Turning while moving ramps up to the full rate over a second.
    if (turn == 0) {
        s_walk.rampSeconds = 0;
    } else if (forward == 0 && strafe == 0) {
        // A walk that begins while the turn key is still held keeps infinity here, so it turns at
        // full rate from its first frame.
        s_walk.rampSeconds = HUGE_VALF;
    } else {
        const float ramp = s_walk.rampSeconds;
        // For example, 0.6 seconds into the turn the rate is 0.565. Each step also differs from
        // lastRate, which makes the code below send the new rate and the walk again.
        turn *= ramp < 0.5f ? 0.425f : ramp < 0.75f ? 0.565f : ramp < 1.0f ? 0.752f : 1.0f;
        s_walk.rampSeconds += elapsedSeconds;
    }
    if (!suspended && turn != 0) {
        // Positive is a left turn. At full rate a frame of 0.05 seconds adds 6 degrees.
        const float heading = atan2f(direction.y, direction.x) + turn * elapsedSeconds * TURN_SPEED;
        direction = {cosf(heading), sinf(heading)};
        links.charFaceDirection(direction);
    }

    // The move vector.
    const Vec2 forwardVec = {direction.x * forward, direction.y * forward};
    // Points to the right for positive strafe: facing (1, 0) gives (0, -1).
    const Vec2 sideVec = {direction.y * strafe, -direction.x * strafe};
    Vec2       move = forwardVec;
    if (forward == 0)
        move = sideVec;
    else if (strafe != 0) {
        // Forward weighs double, so facing (1, 0) with right strafe gives (2, -1), about 27
        // degrees off straight ahead. Backward weighs the same as strafe and gives 45 degrees.
        const float k = forward > 0 ? 2.0f : 1.0f;
        move = {k * forwardVec.x + sideVec.x, k * forwardVec.y + sideVec.y};
        Normalise(&move);
    }
    Vec2 toTarget = {s_walk.lastX - position.x, s_walk.lastY - position.y};
    const float distanceSq = toTarget.x * toTarget.x + toTarget.y * toTarget.y;
    // With no last target the vector is infinite and falls back to zero. Its squared distance from
    // a unit move is then 1, above both tolerances.
    if (!Normalise(&toTarget))
        toTarget = {0, 0};

    bool sent = false;
    const bool rateChanged = turn != s_walk.lastRate;
    if (!suspended) {
        // A change of input, or the end of a turn, goes out at once. A steady walk is sent again
        // only for a new rate, a near target or a heading that has drifted.
        bool send = forward != s_walk.lastForward || strafe != s_walk.lastStrafe || (s_walk.lastTurn != 0 && turn == 0);
        if (!send && (forward != 0 || strafe != 0)) {
            if (rateChanged) {
                send = true;
            } else if (distanceSq < RESEND_DISTANCE_SQ) {
                send = true;
            } else {
                const float   diff = DiffSq(move, toTarget);
                const int32_t since = Since(s_walk.lastSendMs);
                // The longer the last send is ago, the smaller the drift that triggers another:
                // nothing below 250 ms, about 30 degrees up to 500 ms, and about 1 degree after
                // that.
                if (since >= (int32_t)KEY_FINE_MS)
                    send = diff >= TOLERANCE_FINE;
                else if (since >= (int32_t)KEY_COARSE_MS)
                    send = diff >= TOLERANCE_COARSE;
            }
        }
        if (rateChanged)
            SetRotation(turn);
        if (send) {
            if (forward == 0 && strafe == 0)
                SendStop();
            else
                SendDirection(position, move, LOOK_AHEAD, forward, strafe, true);
            sent = true;
        } else if ((forward != 0 || strafe != 0) && Since(s_walk.lastSendMs) >= (int32_t)PREDICT_MS &&
                   DiffSq(move, toTarget) >= TOLERANCE_FINE) {
            // Between real sends a drifted heading is passed on with send false. This leaves the
            // last target alone, so the drift is still measured from what was really sent.
            SendDirection(position, move, LOOK_AHEAD, forward, strafe, false);
        }
        if (sent || rateChanged)
            s_walk.lastSendMs = Now();
    }
    // Recorded during a suspension as well, so that keys held or released meanwhile do not look
    // like fresh changes when it ends.
    s_walk.lastForward = forward;
    s_walk.lastStrafe = strafe;
    s_walk.lastTurn = turn;
    FinishMoving(moving);
}

// The suspension lasts until new input clears it, such as a walking key, a button press, the stick
// or a steering mouse move.
void GmWalkSuspend() {
    if (!Enabled())
        return;
    s_walk.mode |= MODE_SUSPENDED;
    s_walk.autoRun = false;
    GmWalkUpdate(0);
}

void GmWalkStop(const Vec3& point, uint32_t plane) {
    if (!Enabled())
        return;
    // Suspending first keeps held keys from sending a new walk over the stop point, which goes out
    // last.
    GmWalkSuspend();
    SendPoint(MapPoint{point.x, point.y, plane, nullptr});
}

// Only clears the flag. The next keyboard update sees forward fall to 0 and sends the stop.
void GmWalkCancelAutoRun() { s_walk.autoRun = false; }

// Leaves the walking state as it is, and does nothing when the ray misses the map.
void GmWalkTeleportToScreenPoint(const Vec2& screenPoint) {
    if (!Enabled())
        return;
    MapPoint hit = {};
    if (Cast(screenPoint, &hit))
        L().charMapPoint(hit);
}
