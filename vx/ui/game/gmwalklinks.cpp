// Walking's program row: the character client, the agents, the camera, the
// map, the frame system's keys and the event timers.
#include "vx/ui/game/gmwalkint.h"

#include "base/rtl/time.h"
#include "engine/frame/frinput.h"
#include "engine/gr/grtrans.h"
#include "engine/map/mapprops.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/gmcam.h"

namespace {

// Fills the function table through which walking reaches the rest of the client. Where a module's
// signature already fits, its function is bound directly; the small adapters exist for the others
// and swap the argument order, fix an extra argument or repack the result. None of them keeps
// state, so what a call returns depends on the module behind it.
void Position(AgentId agent, MapPoint* out) { AgentGetPosition(out, agent); }
void Velocity(AgentId agent, Vec2* out) { AgentGetVelocity(out, agent); }
void Facing(AgentId agent, Vec2* out) { AgentGetFacingVector(out, agent); }
void MoveDirection(Vec2* out) { *out = CharCliGetMoveDirection(); }
void CamDirection(float direction[3]) { GmCamGetDirection(direction, false); }

void ScreenRay(const Vec2& point, Vec3* nearPoint, Vec3* farPoint) {
    GrVec3 n = {}, f = {};
    // The last argument picks the end of the ray: false for the near point, true for the far one.
    GrTransformUnproject(&n, point.x, point.y, false);
    GrTransformUnproject(&f, point.x, point.y, true);
    *nearPoint = {n.x, n.y, n.z};
    *farPoint = {f.x, f.y, f.z};
}

// On a miss hit is left as it was, so its content counts after a true result alone.
bool Intersect(const Vec3& start, const Vec3& direction, MapPoint* hit) {
    Vec3     point = {};
    uint32_t plane = 0;
    if (!MapIntersectLine(start, direction, &point, &plane))
        return false;
    *hit = {point.x, point.y, plane, nullptr};
    return true;
}

void RegisterKey(FrameId frame, uint32_t action) { FrameRegisterKey(frame, action, FRAME_KEY_ANY_MODS); }

}  // namespace

// Designated initializers must follow the member order of GmWalkLinks, and a member left out would
// be a null pointer that fails when walking calls it.
template <> const GmWalkLinks TLinks<GmWalkLinks>::program = {
    .playerGetAgent = CharCliPlayerGetAgentId,
    .agentIsValid = AgentIsValid,
    .agentGetPosition = Position,
    .agentGetVelocity = Velocity,
    .agentGetFacing = Facing,
    .charGetMoveDirection = MoveDirection,
    .charWalkDirection = CharCliWalkDirection,
    .charWalkToPoint = CharCliWalkToPoint,
    .charReportPosition = CharCliReportPosition,
    .charTurn = CharCliTurn,
    .charFaceDirection = CharCliFaceDirection,
    .charMapPoint = CharCliMapPoint,
    .camSetMode = GmCamSetMode,
    .camGetDirection = CamDirection,
    .camIsFreeLook = GmCamIsFreeLook,
    .camNoteWalk = GmCamNoteWalk,
    .screenRay = ScreenRay,
    .mapIntersect = Intersect,
    .selectSetCursor = SelectSetCursor,
    .keyHeld = FrameIsKeyActionHeld,
    .registerKey = RegisterKey,
    .nowMs = TimeGetMs,
    .timerAdd = EventTimerAdd,
    .timerRemove = EventTimerRemove,
};
