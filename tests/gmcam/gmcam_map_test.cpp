// The camera over the demo map (a gentle hill, a steep mound, a wall of two
// ridges with a gap): the terrain's truth comes from the map's own queries,
// never from the camera.
#include "gmcamfixture.h"

#include "engine/map/mapapi.h"
#include "engine/map/mapint.h"
#include "demomanifest.h"

#include <math.h>

namespace gmcamtest {
namespace {

constexpr uint32_t kSightFlags = 4 | MAP_SEGMENT_TERRAIN;

class CamMapTest : public CamTest {
protected:
    void SetUp() override {
        CamTest::SetUp();
        ContentManifest   manifest;
        const ContentMap* demo = nullptr;
        std::string       error;
        ASSERT_TRUE(TestDemoMap(&manifest, &demo, &error)) << error;
        std::vector<uint8_t> stripped;
        ASSERT_TRUE(ContentMapBytes(*demo, &stripped, &error)) << error;
        std::vector<uint8_t> expanded;
        ASSERT_TRUE(ContentMapExpand(stripped, &expanded));
        const std::wstring path = TestDataDir() + L"gmcamdemo.map";
        ASSERT_TRUE(TestWriteFile(path, expanded.data(), expanded.size()));
        ASSERT_EQ(MapLoad(path.c_str(), 0, nullptr, nullptr), 1) << TestDrainLog(log);
    }
    void TearDown() override {
        MapDestroy();
        CamTest::TearDown();
    }
    static float Ground(float x, float y) { return MapGetTerrainAltitude(x, y, 0); }
};

// A walk round the hill and the mound and through the wall's gap, with
// orbiting, zooming and the walking cameras on the way: the eye never goes
// under the ground at its own x, y nor below z = -20, and while it is more
// than 55 units out the target sees it.
TEST_F(CamMapTest, TheEyeStaysAboveTheGroundAndInSightOfTheTarget) {
    const Vec2 route[] = {{0, -1500},   {0, -2300},   {1400, -2300}, {2400, -1300}, {1400, -300},
                          {0, -300},    {0, 600},     {-2400, 1200}, {-1500, 2300}, {-600, 1200},
                          {-1500, 1200}, {0, 600},    {0, -1500}};
    const unsigned legs = sizeof(route) / sizeof(route[0]) - 1;
    FakeAgent hero;
    hero.height = 90;
    world.agents[1] = hero;
    world.controlled = 1;
    GmCamSetAgent(1);

    const float dt = 1.0f / 30, speed = 350;
    unsigned leg = 0;
    Vec2 at = route[0];
    unsigned checked = 0, sighted = 0;
    for (unsigned frame = 0; frame < 2000; ++frame) {
        // Walk on along the route.
        float step = speed * dt;
        Vec2 heading = {1, 0};
        while (step > 0) {
            const Vec2 to = route[leg + 1];
            const float dx = to.x - at.x, dy = to.y - at.y, left = sqrtf(dx * dx + dy * dy);
            if (left > 0)
                heading = {dx / left, dy / left};
            if (left > step) {
                at = {at.x + heading.x * step, at.y + heading.y * step};
                step = 0;
            } else {
                at = to;
                step -= left;
                leg = (leg + 1) % legs;
            }
        }
        FakeAgent& a = world.agents[1];
        a.position = {at.x, at.y, Ground(at.x, at.y)};
        a.facing = heading;
        world.moveDirection = heading;

        // The player's hands on the camera.
        if (frame % 97 == 0)
            GmCamMouseMove(GMCAM_BUTTON_ROTATE, {60 * sinf((float)frame), 40 * cosf(frame * 0.7f)});
        if (frame % 151 == 0)
            GmCamZoom(frame % 2 ? 2 : -3);
        if (frame % 173 == 0)
            GmCamMouseMove(GMCAM_BUTTON_ZOOM, {0, frame % 3 ? 0.3f : -0.4f});
        if (frame >= 500 && frame < 900)
            GmCamNoteWalk();
        GmCamSetMode(GMCAM_MODE_WALK, frame >= 500 && frame < 900);
        GmCamSetMode(GMCAM_MODE_ORBIT, frame >= 1200 && frame < 1500);
        GmCamSetMode(GMCAM_MODE_MOVE_FOLLOW, frame >= 1600 && frame < 1800);

        Vec3 eye, target;
        ASSERT_TRUE(Step(dt, &eye, &target)) << frame;
        EXPECT_LE(eye.z, -20.0f + 1e-3f) << frame;
        EXPECT_LE(eye.z, Ground(eye.x, eye.y) + 0.5f)
            << "under the ground at frame " << frame << ": " << eye.x << ", " << eye.y << ", " << eye.z;
        ++checked;
        const float length = Distance(eye, target);
        if (length > 55) {
            float free = 0;
            const int blocked = MapLineOfSight(target, eye, kSightFlags, &free);
            EXPECT_TRUE(!blocked || free >= length - 2)
                << "hidden at frame " << frame << ": " << free << " of " << length << " eye " << eye.x << ", "
                << eye.y << ", " << eye.z;
            ++sighted;
        }
    }
    EXPECT_EQ(checked, 2000u);
    EXPECT_GT(sighted, 1500u);
}

// Through the program's own links: the free camera flies over the map.
TEST_F(CamMapTest, TheProgramsLinksDriveTheFreeCamera) {
    TLinksSwap<GmCamLinks> program(LinksProgram<GmCamLinks>());
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    uint32_t handled = 0;
    GmCamKeyDown(87, &handled);
    Vec3 first, eye;
    ASSERT_TRUE(Step(0.1f, &first));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Step(0.1f, &eye));
    EXPECT_GT(Distance(first, eye), 10.0f);
    GmCamKeyUp(87, &handled);
    GmCamSetMode(GMCAM_MODE_FREE, 0);
}

}  // namespace
}  // namespace gmcamtest
