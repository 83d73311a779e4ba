// The game view as a player sees it on entering the demo map, drawn under
// Wine from the demo archive: the controlled character standing at the map's
// start point, the follow camera converged behind it (distance 400, fov 75
// degrees, 30 degrees off the y axis toward the gap in the wall), no
// post-processing effect running and the interface hidden, so later windows
// never change the picture.  The player, its agent and its control come from
// server messages through the codec into the real character client and agent
// module; the composite, the agent view and the game view are the program's
// own.  Besides the golden image (tests/golden/gmview_demo.bmp) the test
// projects the character and the wall's gap itself, so a mirrored or shifted
// view fails even where a golden was taken from it; then the camera is
// dragged in until the character blends (60 units) and is gone (50).  Run by the
// archivemgr_content_demo check, which builds the archive first and names it
// in VX_DEMO_ARCHIVE; skipped without it.
#include "agentcircles.h"
#include "dx9golden.h"
#include "gameharness.h"
#include "../ui/harness/gmmaplinks.h"
#include "vxtest.h"

#include "base/rtl/file.h"
#include "base/rtl/time.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grtexint.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "engine/map/mapview.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclilinks.h"
#include "vx/composite/cpsapi.h"
#include "vx/composite/cpsdata.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/uigame.h"
#include "vx/ui/uilinks.h"

#include <windows.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace gmview_golden_test {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;
constexpr uint32_t DEMO_MAP_FILE = 0x10050;
constexpr uint32_t PLAYER = 3;
constexpr AgentId  AGENT = 7;
constexpr uint32_t APPEARANCE = 2097152;  // the demo character's: profession 2
constexpr float    START_X = 0, START_Y = -1500;
// Facing 30 degrees off the y axis, toward the gap in the wall north of the
// start point.
constexpr float    FACING = 1.0471976f;  // 60 degrees from the x axis
constexpr unsigned PASSES = 120;

float Distance(const float a[3], const float b[3]) {
    return sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The character's clothes are the only strongly blue pixels of the picture:
// how many there are, how far blue stands out in the most saturated, their
// mean column and their lowest row.
struct Clothes {
    uint32_t pixels = 0, strongest = 0, lowest = 0;
    double   column = 0;
};
Clothes ClothesOf(const std::vector<uint32_t>& picture, uint32_t width) {
    Clothes  clothes;
    uint64_t columns = 0;
    for (uint32_t i = 0; i < picture.size(); ++i) {
        const uint32_t c = picture[i];
        const int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
        const int lead = b - (r > g ? r : g);
        if (lead > 40) {
            ++clothes.pixels;
            clothes.strongest = (uint32_t)lead > clothes.strongest ? (uint32_t)lead : clothes.strongest;
            columns += i % width;
            clothes.lowest = i / width;
        }
    }
    clothes.column = clothes.pixels ? (double)columns / clothes.pixels : 0;
    return clothes;
}

class GameViewGolden : public game::GameTest {
protected:
    void SetUp() override {
        const char* built = getenv("VX_DEMO_ARCHIVE");
        if (!built || !*built)
            return;
        // A copy: the map's path planes are rebuilt and stored on first load.
        const std::wstring source(built, built + strlen(built));
        const std::wstring path = TestDataDir() + L"gmview-demo.dat";
        ASSERT_TRUE(CopyFileW(source.c_str(), path.c_str(), FALSE));
        unsigned error = 0;
        archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        ASSERT_TRUE(archive) << "error " << error;
        ArchiveSetDefault(archive);
        GameTest::SetUp();
        ready = true;
        // The program's character links (the harness records them instead).
        charLinks = LinksProgram<CharCliLinks>();
        charLinks.gameSend = LinksGet<CharCliLinks>().gameSend;
        charLinks.missionGetPlayerId = [] { return PLAYER; };
        charLinks.missionGetMap = [] { return (uint32_t)MISSION_MAP_GAME; };
        previousChar = LinksSet<CharCliLinks>(&charLinks);
        viewLinks = uih::GameMapViewLinks();
        previousView = LinksSet<GmViewLinks>(&viewLinks);
        PrefInitialize();
        CpsStartup();
        MainLinksInstall();
        GmContextCreate();
    }
    void TearDown() override {
        if (!ready)
            return;
        if (view)
            FrameDestroy(view);
        if (hidden)
            FrameShowInterface(1);
        if (started) {
            DxFrameStop();
            FrameRootCreate();
        }
        GmContextDestroy();
        MainLinksRemove();
        CpsShutdown();
        MapDestroy();
        LinksSet<GmViewLinks>(previousView);
        LinksSet<CharCliLinks>(previousChar);
        PrefResetForTest();
        if (device)
            HandleClose(device);
        GameTest::TearDown();
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
    }

    // One pass of 16 ms on the test clock, into pixels when given.
    void Pass(uint32_t* pixels) {
        TimeAdvance(16);
        FrameUpdatePass(16);
        FrameLayoutPass();
        // What the render pass broadcasts before drawing (DxFrameDrawPass
        // draws only): the camera moves on the tick, the models on pre-render.
        FrameMsgFrameTick tick = {0.016f, 0.016f, 0};
        FrameBroadcastSystem(FRAME_MSG_FRAME_TICK, &tick, nullptr);
        float elapsed = 0.016f;
        FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &elapsed, nullptr);
        // Texture files load off the thread: every file named so far is
        // taken before the pass draws.
        for (unsigned guard = 0; IGrTextureGetPendingFiles() && guard < 5000; ++guard) {
            Sleep(2);
            IGrTextureFrame();
        }
        ASSERT_TRUE(DxFrameDrawPass(device, 0xFF000000, SCREEN_W, SCREEN_H, pixels));
    }

    // Where a world point lands in the picture (false behind the eye), worked
    // out here rather than read back from the device: a look-at with -z up
    // and the view's field of view, the diagonal of a 4:3 frame.
    static bool Project(const float eye[3], const float target[3], float fov, const Vec3& p, float* x, float* y) {
        float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        const float fl = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& v : f)
            v /= fl;
        const float up[3] = {0, 0, -1};
        float r[3] = {up[1] * f[2] - up[2] * f[1], up[2] * f[0] - up[0] * f[2], up[0] * f[1] - up[1] * f[0]};
        const float rl = sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        for (float& v : r)
            v /= rl;
        const float u[3] = {f[1] * r[2] - f[2] * r[1], f[2] * r[0] - f[0] * r[2], f[0] * r[1] - f[1] * r[0]};
        const float d[3] = {p.x - eye[0], p.y - eye[1], p.z - eye[2]};
        const float depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
        if (depth <= 0)
            return false;
        const float aspect = (float)SCREEN_W / SCREEN_H;
        const float vertical = tanf(fov * 0.5f) / sqrtf((4.0f / 3.0f) * (4.0f / 3.0f) + 1.0f);
        const float sx = (d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / (depth * vertical * aspect);
        const float sy = (d[0] * u[0] + d[1] * u[1] + d[2] * u[2]) / (depth * vertical);
        *x = (sx * 0.5f + 0.5f) * SCREEN_W;
        *y = (0.5f - sy * 0.5f) * SCREEN_H;
        return true;
    }

    HArchive      archive = nullptr;
    HGrDevice     device = nullptr;
    FrameId       view = 0;
    bool          ready = false, started = false, hidden = false;
    CharCliLinks  charLinks;
    const CharCliLinks* previousChar = nullptr;
    GmViewLinks   viewLinks;
    const GmViewLinks* previousView = nullptr;
};

TEST_F(GameViewGolden, TheControlledCharacterAtTheStartPointUnderTheFollowCamera) {
    if (!ready)
        GTEST_SKIP() << "VX_DEMO_ARCHIVE names no demo archive";
    device = DxWindowedDevice(SCREEN_W, SCREEN_H);
    if (!device)
        GTEST_SKIP() << "no Direct3D 9 device here";
    ASSERT_TRUE(GrDeviceValidate(device));
    GrDeviceSetCurrent(device);
    FrameRootDestroy();
    DxFrameStart(device, SCREEN_W, SCREEN_H);
    started = true;
    FrameShowInterface(0);  // the interface hidden: only the world draws
    hidden = true;

    // The demo map, and the agent view started over it as map entry does.
    wchar_t mapFile[3];
    FileIdToPath(DEMO_MAP_FILE, mapFile);
    ASSERT_EQ(MapLoad(mapFile, 0, nullptr, nullptr), 1);
    MapRect rect;
    ASSERT_TRUE(MapGetRect(&rect));
    AgentSetWorldRect(rect);
    TLinks<UiLinks>::program.mapEnter(1, MISSION_MAP_GAME);

    // The player, its standing agent facing 30 degrees off the y axis, and
    // its control: as the game server sends them after the map.
    Send(game::charmsg::PlayerCharacter(PLAYER, AGENT, APPEARANCE, 0, 8, L"Wanderer"));
    AgentMsgCreate create = agentcircles::Standing(AGENT, START_X, START_Y, 0x30000000 | PLAYER);
    create.facingVector[0] = cosf(FACING);
    create.facingVector[1] = sinf(FACING);
    server->Create(create);
    MakeControlled(AGENT, 3);
    ASSERT_EQ(CharCliAgentGetControlled(), AGENT);

    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    ASSERT_TRUE(view);
    FrameSetRect(view, {0, 0}, {(float)SCREEN_W, (float)SCREEN_H});

    std::vector<uint32_t> pixels(SCREEN_W * SCREEN_H);
    for (unsigned pass = 0; pass < PASSES; ++pass)
        Pass(pass + 1 == PASSES ? pixels.data() : nullptr);

    float eye[3], target[3], fov = 0;
    GmCamGetView(eye, target, &fov);
    ASSERT_NEAR(fov, 1.3089970f, 1e-4f) << "75 degrees";
    EXPECT_NEAR(Distance(eye, target), 400.0f, 1.0f) << "the follow camera has converged";
    EXPECT_NEAR(atan2f(target[1] - eye[1], target[0] - eye[0]), FACING, 1e-3f) << "behind the character";
    const auto at = [&](float x, float y) { return pixels[(uint32_t)lroundf(y) * SCREEN_W + (uint32_t)lroundf(x)] & 0xFFFFFF; };
    const uint32_t sky = pixels[5 * SCREEN_W + 5] & 0xFFFFFF;

    // The character: its clothes (the only strongly blue pixels) centred on
    // where its position projects, its feet just below them.
    Vec3 position = {};
    AvGetPosition(&position, AGENT);
    float fx = 0, fy = 0;
    ASSERT_TRUE(Project(eye, target, fov, position, &fx, &fy));
    const Clothes opaque = ClothesOf(pixels, SCREEN_W);
    ASSERT_GT(opaque.pixels, 1000u) << "the character is drawn";
    EXPECT_NEAR(opaque.column, fx, 2.0);
    EXPECT_GE(fy, (float)opaque.lowest - 2) << "its feet below its clothes";
    EXPECT_LE(fy, (float)opaque.lowest + 12);

    // The ground fills every row below the horizon, down from where the
    // map's far edge shows through the gap (beyond it the map ends).
    float hx = 0, horizon = 0, ex = 0, edge = 0;
    Project(eye, target, fov, Vec3{eye[0] + (target[0] - eye[0]) * 1000, eye[1] + (target[1] - eye[1]) * 1000, eye[2]}, &hx,
            &horizon);
    Project(eye, target, fov, Vec3{0, rect.y1, 0}, &ex, &edge);
    EXPECT_GE(edge, horizon);
    EXPECT_LT(edge, horizon + 40) << "the far edge lies just below the horizon";
    uint32_t skyBelow = 0;
    for (uint32_t y = (uint32_t)edge + 2; y < SCREEN_H; ++y)
        for (uint32_t x = 0; x < SCREEN_W; ++x)
            skyBelow += (pixels[y * SCREEN_W + x] & 0xFFFFFF) == sky;
    EXPECT_EQ(skyBelow, 0u);

    // The gap in the wall north of the start: sky through its middle at half
    // the wall's rise, the east ridge beside it, and the ridge's end where
    // its half-rise points project (the ground rises between samples 96
    // apart: x 192 to 288; the silhouette is the leftmost of its rows).
    float gx = 0, gy = 0, wx = 0, wy = 0;
    ASSERT_TRUE(Project(eye, target, fov, Vec3{0, 0, -200}, &gx, &gy));
    ASSERT_TRUE(Project(eye, target, fov, Vec3{500, 0, -200}, &wx, &wy));
    ASSERT_GT(gx, 0.0f);
    EXPECT_EQ(at(gx, gy), sky) << "the gap";
    EXPECT_NE(at(wx, wy), sky) << "the east ridge";
    float end = (float)SCREEN_W;
    for (float y : {-96.0f, 0.0f, 96.0f}) {
        float x = 0, unused = 0;
        ASSERT_TRUE(Project(eye, target, fov, Vec3{240, y, -200}, &x, &unused));
        end = x < end ? x : end;
    }
    uint32_t found = 0;
    for (uint32_t x = (uint32_t)gx; x < (uint32_t)wx && !found; ++x)
        if (at((float)x, gy) != sky)
            found = x;
    EXPECT_NEAR((float)found, end, 2.0f) << "the east ridge's end";

    EXPECT_TRUE(DxGoldenMatchSized("gmview_demo", pixels.data(), SCREEN_W, SCREEN_H));

    // The camera dragged in toward the character: between 55 and 65 units it
    // is blended with what lies behind it, at 55 or nearer it is gone.
    const auto zoomTo = [&](float wanted) {
        float e[3], t[3], f = 0;
        GmCamGetView(e, t, &f);
        const float d = Distance(e, t);
        const float scale = fminf(fmaxf((d - 25) / 375, 0.2f), 1.0f);  // the drag's own slowing near the character
        GmCamMouseMove(GMCAM_BUTTON_ZOOM, Vec2{0, (d - wanted) / (750 * scale)});
        for (unsigned pass = 0; pass < 40; ++pass)
            Pass(pass + 1 == 40 ? pixels.data() : nullptr);
        GmCamGetView(e, t, &f);
        return Distance(e, t);
    };
    const float blendedAt = zoomTo(60);
    EXPECT_GT(blendedAt, 56.0f);
    EXPECT_LT(blendedAt, 64.0f);
    const Clothes blended = ClothesOf(pixels, SCREEN_W);
    EXPECT_GT(blended.pixels, 1000u) << "still seen";
    EXPECT_LT(blended.strongest, opaque.strongest * 3 / 4) << "blended with the ground behind";
    const float goneAt = zoomTo(50);
    EXPECT_LT(goneAt, 55.0f);
    EXPECT_EQ(ClothesOf(pixels, SCREEN_W).pixels, 0u) << "gone";
}

}  // namespace gmview_golden_test
