// The camera's neighbours in the demo map benchmarks: one character (agent
// 1) walking round the hill and then round the mound, its facing along the
// way, and nothing else in the world.
#pragma once

#include "engine/map/mapint.h"
#include "vx/ui/game/gmcamint.h"

#include <math.h>

struct BenchWalker {
    Vec3 position = {0, -1500, 0};
    Vec2 facing = {1, 0};
};
inline BenchWalker s_benchWalker;

inline const GmCamLinks kBenchWalkerLinks = {
    .avValidate = [](AgentId agent) { return agent == 1; },
    .avGetPosition = [](Vec3* out, AgentId) { *out = s_benchWalker.position; },
    .avGetHeight = [](AgentId) { return 90.0f; },
    .avGetFacing = [](Vec2* out, AgentId) { *out = s_benchWalker.facing; },
    .avGetFlags = [](AgentId) { return 0u; },
    .avIsDead = [](AgentId) { return false; },
    .avGetControlled = [] { return (AgentId)1; },
    .avSetOpacity = [](AgentId, uint8_t) {},
    .avCollect = [](uint32_t, TArray<AgentId>*) {},
    .avCollectInRect = [](const MapRect&, uint32_t, TArray<AgentId>*) {},
    .agentGetTeamToken = [](AgentId) { return 0u; },
    .charGetMoveDirection = [](Vec2* out) { *out = s_benchWalker.facing; },
    .charFaceDirection = [](const Vec2&) {},
    .charMovedRecently = [] { return true; },
    .charSetCameraInside = [](bool) {},
    .charMarkerGet = [](uint32_t, Vec2*) { return false; },
    .missionGetMapId = [] { return 1u; },
    .prefGetFlag = [](unsigned) { return false; },
    .cineIsRunning = [] { return false; },
    .cineUpdate = [](float, Vec3*, Vec3*, float*, uint32_t*) {},
    .commPrintCoded = [](uint32_t, const wchar_t*) { return true; },
    .mapSetTerrainBudget = [](uint32_t) {},
    .random = [] { return 0.5f; },
};

// The walk of frame i: round the hill, then round the mound.
inline void BenchWalk(unsigned i) {
    const float a = (float)i * 0.004f;
    const bool hill = (i / 800) % 2 == 0;
    const float cx = hill ? -1500.0f : 1400.0f, cy = hill ? 1200.0f : -1300.0f, r = hill ? 700.0f : 800.0f;
    s_benchWalker.position = {cx + r * cosf(a), cy + r * sinf(a), 0};
    s_benchWalker.position.z = MapGetTerrainAltitude(s_benchWalker.position.x, s_benchWalker.position.y, 0);
    s_benchWalker.facing = {-sinf(a), cosf(a)};
}

