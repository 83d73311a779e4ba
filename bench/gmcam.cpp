// The game camera's frame on the demo map (hill, steep mound, wall with a
// gap): GmCamUpdate with its terrain profiles, sight test and push-out, a
// character walking round the hill and the mound while the player turns and
// zooms; against the map's own MapUpdateView on the same frames.  Median and
// 99th percentile of each, and their ratio.
#include "benchframe.h"
#include "benchoutdir.h"
#include "benchtime.h"

#include "engine/map/mapint.h"
#include "engine/map/mapview.h"
#include "tools/vxcontent/content.h"
#include "vx/ui/game/gmcamint.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include <math.h>
#include <stdio.h>

namespace {

struct Walker {
    Vec3 position = {0, -1500, 0};
    Vec2 facing = {1, 0};
} s_walker;

const GmCamLinks kBenchLinks = {
    .avValidate = [](AgentId agent) { return agent == 1; },
    .avGetPosition = [](Vec3* out, AgentId) { *out = s_walker.position; },
    .avGetHeight = [](AgentId) { return 90.0f; },
    .avGetFacing = [](Vec2* out, AgentId) { *out = s_walker.facing; },
    .avGetFlags = [](AgentId) { return 0u; },
    .avIsDead = [](AgentId) { return false; },
    .avGetControlled = [] { return (AgentId)1; },
    .avSetOpacity = [](AgentId, uint8_t) {},
    .avCollect = [](uint32_t, TArray<AgentId>*) {},
    .avCollectInRect = [](const MapRect&, uint32_t, TArray<AgentId>*) {},
    .agentGetTeamToken = [](AgentId) { return 0u; },
    .charGetMoveDirection = [](Vec2* out) { *out = s_walker.facing; },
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

bool LoadDemoMap() {
    std::ifstream in(VX_SOURCE_DIR "/content/demo/demo.vxm", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ContentManifest manifest;
    std::string error;
    if (!ContentParse("demo", text.str(), &manifest, &error))
        return false;
    for (const ContentEntry& e : manifest.entries) {
        if (e.kind != CONTENT_MAP)
            continue;
        std::vector<uint8_t> stripped;
        if (!ContentMapBytes(e.map, &stripped, &error))
            return false;
        std::vector<uint8_t> expanded;
        const bool ok = ContentMapExpand(stripped, &expanded);
        const std::wstring path = BenchOutDir(L"gmcam") + L"demo.map";
        std::ofstream out(std::string(path.begin(), path.end()), std::ios::binary);
        out.write((const char*)expanded.data(), (std::streamsize)expanded.size());
        out.close();
        return ok && MapLoad(path.c_str(), 0, nullptr, nullptr) == 1;
    }
    return false;
}

// The walk of frame i: round the hill, then round the mound.
void Walk(unsigned i) {
    const float a = (float)i * 0.004f;
    const bool hill = (i / 800) % 2 == 0;
    const float cx = hill ? -1500.0f : 1400.0f, cy = hill ? 1200.0f : -1300.0f, r = hill ? 700.0f : 800.0f;
    s_walker.position = {cx + r * cosf(a), cy + r * sinf(a), 0};
    s_walker.position.z = MapGetTerrainAltitude(s_walker.position.x, s_walker.position.y, 0);
    s_walker.facing = {-sinf(a), cosf(a)};
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[(size_t)std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

}  // namespace

int main() {
    BenchFrameSession session;
    if (!session.device)
        return 1;
    if (!LoadDemoMap()) {
        printf("gmcam: the demo map could not be loaded\n");
        return 1;
    }
    TLinksSwap<GmCamLinks> links(kBenchLinks);
    GmCamReset();
    GmCamSetAgent(1);
    const unsigned frames = BenchQuick() ? 50 : 4000;
    const float dt = 1.0f / 60, up[3] = {0, 0, -1};
    std::vector<double> camera, view;
    camera.reserve(frames);
    view.reserve(frames);
    using Clock = std::chrono::steady_clock;
    for (unsigned i = 0; i < frames; ++i) {
        Walk(i);
        if (i % 90 == 0)
            GmCamMouseMove(GMCAM_BUTTON_ROTATE, {50 * sinf((float)i), 30 * cosf((float)i)});
        if (i % 200 == 0)
            GmCamZoom(i % 400 ? 2 : -2);
        float eye[3] = {0, 0, -500}, target[3] = {0, 0, 0}, fov = 1, direction[3];
        const Clock::time_point a = Clock::now();
        GmCamUpdate(dt, eye, target, &fov);
        const Clock::time_point b = Clock::now();
        MapUpdateView(dt, eye, target, up, direction);
        const Clock::time_point c = Clock::now();
        camera.push_back(std::chrono::duration<double>(b - a).count());
        view.push_back(std::chrono::duration<double>(c - b).count());
    }
    GmCamReset();
    MapDestroy();
    const double cm = Percentile(camera, 0.5), c99 = Percentile(camera, 0.99);
    const double vm = Percentile(view, 0.5), v99 = Percentile(view, 0.99);
    printf("gmcam: GmCamUpdate on the demo map, %u frames: median %.2f us, p99 %.2f us; MapUpdateView on the same "
           "frames: median %.2f us, p99 %.2f us; ratio %.2f (median), %.2f (p99)\n",
           frames, cm * 1e6, c99 * 1e6, vm * 1e6, v99 * 1e6, vm > 0 ? cm / vm : 0.0, v99 > 0 ? c99 / v99 : 0.0);
    return 0;
}
