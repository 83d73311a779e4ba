// The controlled character moves on the client at once, before the server
// confirms anything: keyboard walking in eight facing modes, walking to a
// point along a path knot by knot, keyboard turning, and turning by itself
// to the direction it should face once it stands still.  The engine agent
// carries out each step; facing changes go to the server as client
// message 62 {angle, turn fraction}.
//
// Every angle and rate here is single precision (-msse2 -mfpmath=sse on both
// targets), so both builds send the same bits.
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclictx.h"

#include "vx/uimsg/uimsg.h"

#include "base/rtl/log.h"

#include <math.h>
#include <string.h>

using namespace ICharCli;

namespace {

constexpr uint32_t FACING_DELAY_MS   = 250;
constexpr uint32_t POLL_INTERVAL_MS  = 100;
constexpr uint32_t POLL_AFTER_MS     = 2000;  // polling goes on this long after the last facing change
constexpr float    TURN_RATE         = 2.0943952f;  // 120 degrees a second
// The square root is about 0.0173, so unit vectors roughly one degree or more apart count as
// different directions.
constexpr float    DIRECTION_EPSILON = 0.0003f;     // squared difference of unit vectors
constexpr float    KNOT_SKIP         = 1.0f;        // knots this close on the same plane are skipped
constexpr float    PATH_SEARCH_LIMIT = 10000.0f;
// One more than m_path holds: the first point kept goes straight to the engine and only those
// after it are stored.
constexpr unsigned MAP_POINTS        = CHAR_PATH_KNOTS + 1;
constexpr float    PI_F              = 3.14159265f;

bool IsPoint(const MapPoint& p) { return !(p.x == INFINITY && p.y == INFINITY); }

bool Moving(AgentId agent) {
    Vec2 v;
    AgentGetVelocity(&v, agent);
    return v.x != 0 || v.y != 0;
}

float FacingAngle(AgentId agent) {
    Vec2 facing;
    AgentGetFacingVector(&facing, agent);
    return atan2f(facing.y, facing.x);
}

// Coinciding points give the zero vector instead of a division by zero; where the result scales a
// speed, the clamp then yields 0.33.
Vec2 UnitToward(const MapPoint& from, const MapPoint& to) {
    float dx = to.x - from.x, dy = to.y - from.y;
    float length = sqrtf(dx * dx + dy * dy);
    return length > 0 ? Vec2{ dx / length, dy / length } : Vec2{ 0, 0 };
}

float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

// The signed difference keeps the order right when the millisecond clock wraps: a = 0xFFFFFFF0 and
// b = 0x10 differ by -32, so a is earlier. This holds for times less than 2^31 ms apart, about 24
// days.
bool TimeBeforeMs(uint32_t a, uint32_t b) { return (int32_t)(a - b) < 0; }

void SendFacing(CCharAgent* object, float angle, float rate) {
    CharMsgSend62(angle, rate);
    object->reportedAngle = angle;
    object->reportedRate = rate;
}

// One engine timer serves both deadlines, so it is set to the earlier armed one, or unlinked when
// none is armed. It has to run after a change to timerFlags or a due time; ArmPoll leaves that to
// its caller.
void Reschedule(CCharAgent* object) {
    const uint32_t armed = object->timerFlags;
    if (!armed) {
        object->Unlink();
        return;
    }
    uint32_t due = (armed & CHAR_TIMER_FACING) ? object->facingDue : object->pollDue;
    if ((armed & CHAR_TIMER_POLL) && TimeBeforeMs(object->pollDue, due))
        due = object->pollDue;
    // A due time already passed (the clock jumped) fires at the next ms.
    uint32_t now = AgentGetSyncTime();
    AgentTimerSchedule(object, TimeBeforeMs(due, now) ? now : due);
}

// Returns true only when it newly armed the poll. A fresh start reopens the POLL_AFTER_MS window;
// OnTimer passes false, so that polling alone cannot keep the window open.
bool ArmPoll(CCharAgent* object, bool fresh) {
    if ((object->serverFlags & CHAR_SERVER_FLAG_DEAD) || !object->IsControlled() || (object->timerFlags & CHAR_TIMER_POLL))
        return false;
    uint32_t now = AgentGetSyncTime();
    if (fresh)
        object->lastFacingTime = now;
    object->timerFlags |= CHAR_TIMER_POLL;
    object->pollDue = now + POLL_INTERVAL_MS;
    return true;
}

void FacingUpdate(CCharAgent* object) {
    ASSERT_TEXT(object->IsControlled(), "m_flags & FLAG_CONTROLLED");
    if ((object->m_flags & CHAR_FLAG_NEVER_TURNS) || (object->faceDir.x == 0 && object->faceDir.y == 0) ||
        !(object->m_flags & CHAR_FLAG_AUTO_FACING))
        return;
    const AgentId agent = object->m_agent;
    // Keyboard turning and movement put the request off by another FACING_DELAY_MS. For a dead or
    // immobilised character CharCliCharArmFacing refuses, so the request ends there.
    if ((object->serverFlags & CHAR_SERVER_FLAG_DEAD) || (object->m_flags & CHAR_FLAG_IMMOBILISED) ||
        object->turnInput != 0 || Moving(agent)) {
        CharCliCharArmFacing(object);  // busy: look again later
        return;
    }
    float target = atan2f(object->faceDir.y, object->faceDir.x);
    // Both angles come from atan2f, so one correction by a full circle is enough to pick the
    // shorter way. Target 3.0 and facing -3.0 give 6.0, which becomes about -0.28.
    float d = target - FacingAngle(agent);
    if (d > PI_F)
        d -= 2 * PI_F;
    else if (d < -PI_F)
        d += 2 * PI_F;
    // f is first the seconds the turn takes at TURN_RATE, then the fraction of that rate to use.
    // 90 degrees gives 0.75 s and full rate; 30 degrees gives 0.25 s and half rate, so turns under
    // 60 degrees are stretched to half a second. Turns under 6 degrees fall below 0.1 and are
    // dropped.
    float f = fabsf(d) / TURN_RATE;
    f = f >= 0.5f ? 1.0f : 2 * f;
    if (f < 0.1f)
        return;  // too small a turn to report
    AgentRotateTo(agent, target, TURN_RATE * f, 0);
    SendFacing(object, target, f);
}

// Writes the whole of m_path: entries past count become CHAR_NO_POINT, so no knots of an earlier
// path remain behind the new ones.
void StoreKnots(CCharAgent* object, const MapPoint* points, unsigned count) {
    for (unsigned i = 0; i < CHAR_PATH_KNOTS; ++i) {
        ASSERT_TEXT(i < CHAR_PATH_KNOTS, "index < arrsize(m_path)");
        object->m_path[i] = i < count ? MapPoint{ points[i].x, points[i].y, points[i].plane, nullptr } : CHAR_NO_POINT;
    }
}

// Drops the leading points within a unit of `from` on its plane; returns the
// first one kept (count when none).
unsigned SkipNear(const MapPoint& from, const MapPoint* points, unsigned count) {
    const AgentMapQueries& map = AgentGetMapQueries();
    unsigned first = 0;
    while (first < count && points[first].plane == from.plane &&
           map.pathDistance(from, points[first], KNOT_SKIP, 0) <= KNOT_SKIP)
        ++first;
    return first;
}

void Done(CCharAgent* object) {
    ASSERT_TEXT(object == Ctx()->playerControlledChar, "this == context->playerControlledChar");
    Ctx()->lastSentPos = CHAR_NO_POINT;
}

float ModeFactor(uint32_t mode, float current) {
    switch (mode) {
        case 1: case 2: case 3: return 1.0f;
        case 4: case 5: case 6: return 0.66f;
        case 7: case 8: return 0.75f;
        default: return current;
    }
}

}  // namespace

// ---- Timers ------------------------------------------------------------------------------------

void ICharCli::CharCliCharArmFacing(CCharAgent* object) {
    // A request already waiting keeps its due time, so a stream of new directions cannot hold the
    // turn off for ever. FacingUpdate reads faceDir when the timer fires and so takes the latest
    // one.
    if ((object->serverFlags & CHAR_SERVER_FLAG_DEAD) || (object->m_flags & CHAR_FLAG_IMMOBILISED) ||
        !object->IsControlled() || (object->timerFlags & CHAR_TIMER_FACING))
        return;
    object->timerFlags |= CHAR_TIMER_FACING;
    object->facingDue = AgentGetSyncTime() + FACING_DELAY_MS;
    Reschedule(object);
}

void ICharCli::CharCliCharStartPoll(CCharAgent* object) {
    if (ArmPoll(object, true))
        Reschedule(object);
}

void CCharAgent::OnTimer(uint32_t currTime) {
    ASSERT(IsLinked());
    // The flag is cleared before FacingUpdate runs, because CharCliCharArmFacing does nothing
    // while it is set and the update may need to arm again.
    if ((timerFlags & CHAR_TIMER_FACING) && !TimeBeforeMs(currTime, facingDue)) {
        timerFlags &= ~CHAR_TIMER_FACING;
        FacingUpdate(this);
    }
    if ((timerFlags & CHAR_TIMER_POLL) && !TimeBeforeMs(currTime, pollDue)) {
        timerFlags &= ~CHAR_TIMER_POLL;
        ASSERT_TEXT(IsControlled(), "m_flags & FLAG_CONTROLLED");
        Vec2 velocity;
        AgentGetVelocity(&velocity, m_agent);
        // Move mode 1 is a walk to a point, where the character should face the way it is really
        // going. The velocity is stored unnormalised, since FacingUpdate uses only its angle.
        if (!(serverFlags & CHAR_SERVER_FLAG_DEAD) && moveMode == 1 && (velocity.x != 0 || velocity.y != 0)) {
            faceDir = velocity;
            CharCliCharArmFacing(this);
            lastFacingTime = currTime;
        }
        // Polling runs out unless a poll renews lastFacingTime: with the last renewal at 10000,
        // the first poll at 12000 or later does not arm again.
        if (currTime - lastFacingTime < POLL_AFTER_MS)
            ArmPoll(this, false);
    }
    Reschedule(this);
    ASSERT_TEXT(!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0),
                "!IsLinked() || ((int)(GetTargetMs() - currTime) >= 0)");
}

// ---- Path ------------------------------------------------------------------------------------

void ICharCli::CharCliCharPathReset(CCharAgent* object) {
    for (MapPoint& knot : object->m_path)
        knot = CHAR_NO_POINT;
    object->moveSequence = 0;
}

// Orders the next stored knot, provided sequence is the number of the latest move order. An
// outdated number or an empty path ends the walk instead: the path is cleared and the facing turn
// is armed.
void ICharCli::CharCliCharFollowPath(CCharAgent* object, uint32_t sequence) {
    const MapPoint knot = object->m_path[0];
    if (sequence != object->moveSequence || !IsPoint(knot)) {
        CharCliCharPathReset(object);
        CharCliCharArmFacing(object);
        return;
    }
    float speed = object->speedFactor;
    if (object->walkDir.x != 0 || object->walkDir.y != 0) {
        MapPoint position;
        AgentGetPosition(&position, object->m_agent);
        Vec2 v = UnitToward(position, knot);
        // The speed falls with the cosine of the angle between the way to the knot and the keyed
        // direction: 1.0 straight on, 0.5 at 60 degrees, never below 0.33. After
        // CharCliCharWalkToPoint walkDir is zero and this is skipped.
        speed *= Clamp(v.x * object->walkDir.x + v.y * object->walkDir.y, 0.33f, 1.0f);
    }
    object->moveSequence += 1;
    AgentMoveToPoint(object->m_agent, knot, Clamp(speed, AGENT_MIN_MOVE_SPEED, AGENT_MAX_MOVE_SPEED), object->moveMode,
                     object->moveSequence);
    memmove(&object->m_path[0], &object->m_path[1], (CHAR_PATH_KNOTS - 1) * sizeof(MapPoint));
    object->m_path[CHAR_PATH_KNOTS - 1] = CHAR_NO_POINT;
}

// ---- Operations --------------------------------------------------------------------------------

void ICharCli::CharCliCharStop(CCharAgent* object) {
    const AgentId agent = object->m_agent;
    // The local walk ends now, and the tracker reports the agent afresh.
    AgentStop(agent, 0);
    AgentReleaseControl(agent);
    CharCliCharPathReset(object);
    CharCliCharStartPoll(object);
    if (object->IsControlled())
        UiMsgBroadcast<UI_MSG_CONTROLLED_STOPPED>();
}

// Ends keyboard turning in the engine only; unlike CharCliCharTurn with input 0, it sends no
// message 62.
void ICharCli::CharCliCharTurnStop(CCharAgent* object) {
    if (object->turnInput == 0)
        return;
    object->turnInput = 0;
    AgentStopRotation(object->m_agent, 0);
}

void ICharCli::CharCliCharFaceDirection(CCharAgent* object, const Vec2& direction) {
    object->faceDir = direction;
    CharCliCharArmFacing(object);
}

// The sign of input gives the side to turn to, its size the fraction of TURN_RATE. Input 0 stops
// the rotation and reports the angle reached, with fraction 1.
void ICharCli::CharCliCharTurn(CCharAgent* object, float input) {
    if ((object->serverFlags & CHAR_SERVER_FLAG_DEAD) || (object->m_flags & CHAR_FLAG_IMMOBILISED) ||
        !object->IsControlled()) {
        object->turnInput = 0;
        return;
    }
    if (object->m_flags & CHAR_FLAG_NEVER_TURNS)
        return;
    const AgentId agent = object->m_agent;
    object->turnInput = input;
    float angle, f;
    if (input == 0) {
        angle = FacingAngle(agent);
        f = 1.0f;
        AgentStopRotation(agent, 0);
    } else {
        // The turn has no end angle, so an infinity carries just its direction. Infinities of one
        // sign compare equal, so a held key is not reported again below.
        angle = input > 0 ? INFINITY : -INFINITY;
        f = fabsf(input);
        AgentRotateTo(agent, angle, TURN_RATE * f, 0);
    }
    if (Moving(agent))
        return;
    if (angle != object->reportedAngle || f != object->reportedRate)
        SendFacing(object, angle, f);
}

// The facing and the speed follow direction, while walk is what the map query takes. Returns 0,
// with the previous move order left standing, when SkipNear keeps no point.
int ICharCli::CharCliCharWalkDirection(CCharAgent* object, const MapPoint& start, const Vec2& direction,
                                       const Vec2& walk, uint32_t mode) {
    const AgentId agent = object->m_agent;
    if ((object->serverFlags & (CHAR_SERVER_FLAG_CANCEL_MOVE | CHAR_SERVER_FLAG_DEAD)) ||
        (object->m_flags & CHAR_FLAG_IMMOBILISED)) {
        AgentReleaseControl(agent);
        Done(object);
        return 1;
    }
    MapPoint points[MAP_POINTS];
    unsigned count = AgentGetMapQueries().walkDirection(start, walk, MAP_POINTS, points);
    if (count > MAP_POINTS)
        count = MAP_POINTS;
    unsigned first = SkipNear(start, points, count);
    if (first >= count)
        return 0;
    float dx = direction.x - object->walkDir.x, dy = direction.y - object->walkDir.y;
    if (dx * dx + dy * dy >= DIRECTION_EPSILON || mode != object->walkMode) {
        object->walkDir = direction;
        object->walkMode = mode;
        AgentSetFacing(agent, direction, mode & AGENT_FACING_MASK);
    }
    object->speedFactor = ModeFactor(mode, object->speedFactor);
    Vec2 v = UnitToward(start, points[first]);
    // The added 0.01 gives full speed up to about 8 degrees off the keyed direction, where the
    // cosine is still 0.99.
    float k = Clamp(v.x * object->walkDir.x + v.y * object->walkDir.y + 0.01f, 0.33f, 1.0f);
    object->moveSequence += 1;
    // Mode 0 keeps OnTimer from replacing faceDir with the velocity during keyboard walking.
    object->moveMode = 0;
    AgentMoveToPoint(agent, points[first], Clamp(object->speedFactor * k, AGENT_MIN_MOVE_SPEED, AGENT_MAX_MOVE_SPEED), 0,
                     object->moveSequence);
    StoreKnots(object, points + first + 1, count - first - 1);
    Done(object);
    return 1;
}

int ICharCli::CharCliCharWalkToPoint(CCharAgent* object, const MapPoint& target) {
    const AgentId agent = object->m_agent;
    MapPoint p;
    AgentGetPosition(&p, agent);
    if (target.x != p.x || target.y != p.y)
        CharCliCharFaceDirection(object, UnitToward(p, target));
    CharCliCharStartPoll(object);
    if ((object->serverFlags & CHAR_SERVER_FLAG_CANCEL_MOVE) || (object->m_flags & CHAR_FLAG_IMMOBILISED)) {
        AgentReleaseControl(agent);
        Done(object);
        return 1;
    }
    const AgentMapQueries& map = AgentGetMapQueries();
    // Within a unit of the target no move is ordered, and the sequence and stored path stay
    // untouched, yet the call still returns 1.
    if (map.pathDistance(target, p, KNOT_SKIP, 0) > KNOT_SKIP) {
        MapPoint points[MAP_POINTS];
        unsigned count = map.findPath(p, target, PATH_SEARCH_LIMIT, MAP_POINTS, points);
        if (count > MAP_POINTS)
            count = MAP_POINTS;
        unsigned first = SkipNear(p, points, count);
        if (first >= count)
            return 0;
        object->moveSequence += 1;
        // A zero walkDir turns off the slowing in CharCliCharFollowPath. It also differs from any
        // unit direction, so the next keyboard walk sets its facing again.
        object->walkDir = Vec2{ 0, 0 };
        object->speedFactor = 1.0f;
        object->walkMode = 1;
        object->moveMode = 1;
        AgentMoveToPoint(agent, points[first], 1.0f, 1, object->moveSequence);
        StoreKnots(object, points + first + 1, count - first - 1);
    }
    Done(object);
    return 1;
}

// ---- What the game camera reads and marks ----------------------------------------------------

namespace {
constexpr uint32_t MOVED_RECENTLY_MS = 2500;
}  // namespace

Vec2 CharCliGetMoveDirection() {
    CCharAgent* object = Ctx()->playerControlledChar;
    if (!object)
        return {0, 0};
    Vec2 v = {0, 0};
    AgentGetVelocity(&v, object->m_agent);
    Vec2 unit;
    MathNormalize2(&unit, v);
    return unit;
}

bool CharCliMovedRecently() {
    CCharAgent* object = Ctx()->playerControlledChar;
    // A lastMoveTime of 0 means no move yet; without that test a clock below 2500 would count as a
    // recent move.
    return object && object->lastMoveTime && AgentGetSyncTime() - object->lastMoveTime < MOVED_RECENTLY_MS;
}

void CharCliSetCameraInside(bool inside) {
    if (CCharAgent* object = Ctx()->playerControlledChar)
        object->m_flags = inside ? object->m_flags | CHAR_FLAG_CAMERA_INSIDE : object->m_flags & ~CHAR_FLAG_CAMERA_INSIDE;
}

bool CharCliIsCameraInside() {
    CCharAgent* object = Ctx()->playerControlledChar;
    return object && (object->m_flags & CHAR_FLAG_CAMERA_INSIDE);
}
