/*
 * Runs the camera against a scripted world in place of a live game. SetUp points g_world at the
 * test's own World and swaps in kLinks, so the camera's questions are answered from that World and
 * its orders are written back there for the test to check. Step drives GmCamUpdate once and hands
 * back the view. The links read g_world without a null check, so it has to be set before the
 * camera runs and may be cleared only once the real links are back.
 */
#include "gmcamfixture.h"

#include "base/rtl/str.h"

#include <math.h>

namespace gmcamtest {

World* g_world = nullptr;

namespace {

// Gives null for an id that is not in the world, which the links turn into a neutral answer such
// as height 0 or facing (1, 0).
FakeAgent* Find(AgentId agent) {
    auto it = g_world->agents.find(agent);
    return it == g_world->agents.end() ? nullptr : &it->second;
}

// %g drops trailing zeros, so a recorded call reads "face 1 0.5" and a test can compare it as
// plain text.
std::string Figure(float v) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)v);
    return text;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

}  // namespace

const GmCamLinks kLinks = {
    .avValidate = [](AgentId agent) { return Find(agent) != nullptr; },
    .avGetPosition = [](Vec3* out, AgentId agent) { *out = Find(agent) ? Find(agent)->position : Vec3{0, 0, 0}; },
    .avGetHeight = [](AgentId agent) { return Find(agent) ? Find(agent)->height : 0.0f; },
    .avGetFacing = [](Vec2* out, AgentId agent) { *out = Find(agent) ? Find(agent)->facing : Vec2{1, 0}; },
    .avGetFlags = [](AgentId agent) { return Find(agent) ? Find(agent)->flags : 0u; },
    .avIsDead = [](AgentId agent) { return Find(agent) && Find(agent)->dead; },
    .avGetControlled = [] { return g_world->controlled; },
    .avSetOpacity =
        [](AgentId agent, uint8_t opacity) {
            g_world->calls.push_back("opacity " + std::to_string(agent) + " " + std::to_string(opacity));
        },
    .avCollect =
        [](uint32_t, TArray<AgentId>* ids) {
            // std::map walks its keys in ascending order, so the ids come out in the same order
            // however the test added the agents.
            for (const auto& a : g_world->agents)
                ids->Add(a.first);
        },
    .avCollectInRect =
        [](const MapRect& rect, uint32_t, TArray<AgentId>* ids) {
            for (const auto& a : g_world->agents)
                if (a.second.position.x >= rect.x0 && a.second.position.x <= rect.x1 &&
                    a.second.position.y >= rect.y0 && a.second.position.y <= rect.y1)
                    ids->Add(a.first);
        },
    .agentGetTeamToken = [](AgentId agent) { return Find(agent) ? Find(agent)->team : 0u; },
    .charGetMoveDirection = [](Vec2* out) { *out = g_world->moveDirection; },
    .charFaceDirection =
        [](const Vec2& d) { g_world->calls.push_back("face " + Figure(d.x) + " " + Figure(d.y)); },
    .charMovedRecently = [] { return g_world->movedRecently; },
    .charSetCameraInside =
        [](bool inside) { g_world->calls.push_back(std::string("inside ") + (inside ? "1" : "0")); },
    .charMarkerGet = [](uint32_t, Vec2*) { return false; },
    .missionGetMapId = [] { return g_world->mapId; },
    .prefGetFlag = [](unsigned) { return false; },
    .cineIsRunning = [] { return g_world->cineRunning; },
    .cineUpdate =
        [](float dt, Vec3* eye, Vec3* lookAt, float* fov, uint32_t* flags) {
            World& w = *g_world;
            w.cineTime += dt;
            *flags = 0;
            *fov = w.cineFov;
            const std::vector<CineKey>& k = w.cine;
            // At or past the last key the view is exactly that key's, with no interpolation. The
            // script must hold at least one key, or back() has nothing to return.
            if (w.cineTime >= k.back().time) {
                *eye = k.back().eye;
                *lookAt = k.back().target;
                *flags = 0x1;
                w.cineRunning = false;
                return;
            }
            unsigned i = 0;
            while (i + 1 < k.size() && k[i + 1].time <= w.cineTime)
                ++i;
            // With keys at times 1 and 3 and the script at 1.5, t is 0.5 / 2 = 0.25, a quarter of
            // the way to the next key.
            const float t = (w.cineTime - k[i].time) / (k[i + 1].time - k[i].time);
            *eye = Lerp(k[i].eye, k[i + 1].eye, t);
            *lookAt = Lerp(k[i].target, k[i + 1].target, t);
        },
    .commPrintCoded =
        [](uint32_t, const wchar_t* coded) {
            g_world->printed.push_back(coded);
            return true;
        },
    .mapSetTerrainBudget = [](uint32_t budget) { g_world->terrainBudget = budget; },
    .random =
        [] {
            ++g_world->randomDraws;
            g_world->seed = g_world->seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result lies
            // in [0, 1) and cannot round up to 1.
            return (float)(g_world->seed >> 8) / 16777216.0f;
        },
};

void CamTest::SetUp() {
    TestContextClock::SetUp();
    g_world = &world;
    m_swap = new TLinksSwap<GmCamLinks>(kLinks);
    log = LogQueueOpen(0);
    GmCamSetFov(75);
    GmCamSetRotateSpeed(1);
    GmCamReset();
    *IGmCamGetFreeState() = GmCamFreeState();
    *IGmCamGetFirstPerson() = GmCamFirstPerson();
    // Timers start as a fresh program's.
    GmCamRig* rig = IGmCamGetRig();
    *rig = GmCamRig();
}

void CamTest::TearDown() {
    // Reset while the fake links and the world still stand, so that a link called from here finds
    // both.
    GmCamReset();
    LogQueueClose(log);
    delete m_swap;
    g_world = nullptr;
    TestContextClock::TearDown();
}

bool CamTest::Step(float dt, Vec3* eye, Vec3* target, float* fov) {
    // NaN marks what the camera did not write: if GmCamUpdate leaves the eye alone, e[0] is still
    // NaN and the step reports no view.
    float e[3] = {NAN, NAN, NAN}, t[3] = {NAN, NAN, NAN}, f = NAN;
    GmCamUpdate(dt, e, t, &f);
    if (eye)
        *eye = {e[0], e[1], e[2]};
    if (target)
        *target = {t[0], t[1], t[2]};
    if (fov)
        *fov = f;
    return !isnan(e[0]);
}

float CamTest::Distance(const Vec3& a, const Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return sqrtf(x * x + y * y + z * z);
}

}  // namespace gmcamtest
