// The camera's tests stand on a scripted world: agents with positions,
// heights and facings, the controlled character's walking, the opacity and
// camera-inside calls recorded, a cinematic script of keyframes, and a
// counted random source.  The demo map is loaded headless where the
// terrain matters.
#pragma once

#include "vxtest.h"

#include "base/rtl/log.h"
#include "vx/ui/game/gmcamint.h"

#include <map>
#include <string>
#include <vector>

namespace gmcamtest {

struct FakeAgent {
    Vec3     position = {0, 0, 0};
    float    height = 100;
    Vec2     facing = {1, 0};
    uint32_t flags = 0;
    bool     dead = false;
    uint32_t team = 0;
};

struct CineKey {
    float time;
    Vec3  eye, target;
};

struct World {
    std::map<AgentId, FakeAgent> agents;
    AgentId                      controlled = 0;
    Vec2                         moveDirection = {0, 0};
    bool                         movedRecently = false;
    uint32_t                     mapId = 1;
    std::vector<std::string>     calls;  // opacity and camera-inside, in order
    std::vector<std::wstring>    printed;
    unsigned                     randomDraws = 0;
    uint32_t                     seed = 12345;
    uint32_t                     terrainBudget = 0;
    // The cinematic: keyframes followed in straight lines; it ends after
    // the last one.
    std::vector<CineKey> cine;
    float                cineTime = 0;
    bool                 cineRunning = false;
    float                cineFov = 1.0f;
};

extern World* g_world;
extern const GmCamLinks kLinks;

class CamTest : public TestContextClock {
protected:
    void SetUp() override;
    void TearDown() override;
    // One step of the camera; the view it gave (false: none).
    bool Step(float dt, Vec3* eye = nullptr, Vec3* target = nullptr, float* fov = nullptr);
    static float Distance(const Vec3& a, const Vec3& b);
    World            world;
    LogQueueReader*  log = nullptr;

private:
    TLinksSwap<GmCamLinks>* m_swap = nullptr;
};

}  // namespace gmcamtest
