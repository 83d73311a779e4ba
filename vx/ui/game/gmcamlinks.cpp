// The camera's program row: the agent view, the character and mission
// clients, the cinematic client, the comm client and the map.
#include "vx/ui/game/gmcamint.h"

#include "base/rtl/random.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/cinematic/cli/cicliapi.h"
#include "vx/comm/commcli.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"

namespace {

constexpr uint32_t HEALTH_DEAD = 0x10;

bool IsDead(AgentId agent) {
    // Zeroed first, so if the call fills nothing in, the status lacks the dead bit and the agent
    // counts as alive.
    IAgentView::CharStatInfo health = {};
    AvCharGetHealth(agent, &health);
    return (health.status & HEALTH_DEAD) != 0;
}

void MoveDirection(Vec2* out) { *out = CharCliGetMoveDirection(); }

// Takes the marker's x and y and drops its z. When CharCliMarkerGet returns false, *position keeps
// what the caller had in it.
bool MarkerGet(uint32_t markerId, Vec2* position) {
    CharMarker marker = {};
    if (!CharCliMarkerGet(markerId, &marker))
        return false;
    *position = {marker.position.x, marker.position.y};
    return true;
}

bool PrefFlag(unsigned flag) { return PrefGetFlag(flag) != 0; }

}  // namespace

// The designators must stand in the order in which GmCamLinks declares its members. An entry left
// out would still compile but hold a null pointer, and a call through it would crash. IsDead,
// MoveDirection, MarkerGet and PrefFlag are there to fit client calls to the table's signatures.
template <> const GmCamLinks TLinks<GmCamLinks>::program = {
    .avValidate = AvValidate,
    .avGetPosition = AvGetPosition,
    .avGetHeight = AvGetHeight,
    .avGetFacing = AvGetFacing,
    .avGetFlags = AvGetFlags,
    .avIsDead = IsDead,
    .avGetControlled = AvGetControlledAgent,
    .avSetOpacity = AvSetAlphaLevel,
    .avCollect = AvManagerCollect,
    .avCollectInRect = AvCollectInRect,
    .agentGetTeamToken = AgentGetTeamToken,
    .charGetMoveDirection = MoveDirection,
    .charFaceDirection = CharCliFaceDirection,
    .charMovedRecently = CharCliMovedRecently,
    .charSetCameraInside = CharCliSetCameraInside,
    .charMarkerGet = MarkerGet,
    .missionGetMapId = MissionCliGetMapId,
    .prefGetFlag = PrefFlag,
    .cineIsRunning = CinematicCliIsRunning,
    .cineUpdate = CinematicCliUpdate,
    .commPrintCoded = CommCliPrintCoded,
    .mapSetTerrainBudget = MapSetTerrainBudget,
    .random = RandomFloat,
};
