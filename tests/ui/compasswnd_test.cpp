// The compass window on the headless harness: its measure, the dial
// turning with the camera or north up, the player's strokes and pings and
// what goes to the game server (through the codec), strokes and pings
// from the server at negative map coordinates, the ping limit, the flag
// keys' timing, drops and the ring's absence without heroes.
#include "gmskfixture.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"
#include "engine/agent/agent.h"
#include "base/rtl/time.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/ui/game/compass/compass.h"
#include "vx/ui/game/compass/compasscanvas.h"
#include "vx/ui/game/compass/compasstargets.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmcamint.h"
#include "vx/ui/game/gmview.h"
#include "engine/gr/grtrans.h"
#include "engine/map/map.h"
#include "tools/vxcontent/content.h"

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace compasswnd_test {

using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;
using gmskfix::Strings;

// The player (agent 12 of player 5) stands at (100, 100); hero 4 is agent
// 50; the compass is 256 x 282 at (100, 100) of the screen, so its dial is
// the square from (100, 126) to (356, 382) and its centre (228, 254).
class CompassWindowTest : public gmskfix::MissionSkillTest {
protected:
    static constexpr float SIDE = 256;
    void SetUp() override {
        MissionSkillTest::SetUp();
        EnterMap(MISSION_MAP_GAME);
        AvCreateChar(CONTROLLED, gmskfix::PLAYER + 5, 5);
        AvSetControlledAgent(CONTROLLED);
        AvUpdate(0.1f);
        PrefSetFlag(PREF_FLAG_COMPASS_NORTH_UP, 1);
        compass = Control(Parent(), CompassProc, 0, {100, 100}, {256, 282}, GMVIEW_CHILD_COMPASS);
        ASSERT_TRUE(compass);
        Frame(16);
        Frame(16);
        ASSERT_TRUE(CanvasOf()) << "painted";
        record.Take();
    }
    void TearDown() override {
        if (FrameIsValid(compass))
            FrameDestroy(compass);
        MissionSkillTest::TearDown();
    }
    // ms on the clock, then a pass with the compass's frame update.
    void Frame(uint32_t ms) {
        TimeAdvance(ms);
        Pass(ms);
        float dt = ms / 1000.0f;
        FrameBroadcastSystem(FRAME_MSG_PRE_RENDER, &dt, nullptr);
    }
    // The dial in the compass's own units, and a screen point of a world point.
    static FrameRectF Dial() { return {0, 282 - SIDE, 282 / 1.1f, 282}; }
    static Vec2 Screen(Vec2 local) { return {local.x + 100, local.y + 100}; }
    static Vec2 LocalOf(Vec2 world, Vec2 rotation = {0, 1}) {
        return CompassDialProject(Dial(), world, {100, 100}, rotation, 0);
    }
    CompassCanvasInfo Canvas() { return CompassCanvasInspect(CanvasOf()); }
    CompassParts Parts() {
        CompassParts parts = {};
        FrameSendMsg(compass, COMPASS_MSG_GET_PARTS, nullptr, &parts);
        return parts;
    }
    CompassCanvas* CanvasOf() { return Parts().canvas; }
    uint32_t Armed() {
        uint32_t armed = 99;
        FrameSendMsg(compass, COMPASS_MSG_GET_ARMED_FLAG, nullptr, &armed);
        return armed;
    }
    void Arm(uint32_t flag) { FrameSendMsg(compass, COMPASS_MSG_ARM_FLAG, &flag, nullptr); }
    Strings Sends(uint32_t msgId) { return record.Take("send " + std::to_string(msgId) + " "); }
    void PartyFlag(float x, float y) { Send(game::MsgBuilder(102).F32(x).F32(y).U32(0)); }

    FrameId compass = 0;
};

TEST_F(CompassWindowTest, MeasuresToATenthTallerThanWide) {
    const struct {
        float w, h, outW, outH;
    } cases[] = {{200, 100, 100 / 1.1f, 100}, {100, 200, 100, 110}, {100, 110, 100, 110}};
    for (const auto& c : cases) {
        Vec2 result = {-1, -1};
        FrameMsgMeasure m = {c.w, c.h, &result};
        FrameSendObj(FrameGetObject(compass), FRAME_MSG_MEASURE, &m, nullptr);
        EXPECT_NEAR(c.outW, result.x, 1e-3f) << c.w << " x " << c.h;
        EXPECT_NEAR(c.outH, result.y, 1e-3f) << c.w << " x " << c.h;
    }
}

// The party flag 2000 units east: north up it stands right of the centre;
// turning with a camera that looks east it stands straight above.
TEST_F(CompassWindowTest, DialStaysNorthUpOrTurnsWithTheCamera) {
    PartyFlag(2100, 100);
    Frame(16);
    Vec2 at = {};
    ASSERT_TRUE(CompassCanvasGetFlagPoint(CanvasOf(), 0, &at));
    EXPECT_NEAR(LocalOf({2100, 100}).x, at.x, 1e-2f);
    EXPECT_NEAR(LocalOf({2100, 100}).y, at.y, 1e-2f);
    EXPECT_GT(at.x, 128 + 40);

    GmCamLinks cam = LinksProgram<GmCamLinks>();
    cam.avValidate = [](AgentId agent) { return agent == CONTROLLED; };
    cam.avGetPosition = [](Vec3* out, AgentId) { *out = {100, 100, 0}; };
    cam.avGetHeight = [](AgentId) { return 90.0f; };
    cam.avGetFacing = [](Vec2* out, AgentId) { *out = {1, 0}; };
    cam.avGetFlags = [](AgentId) { return 0u; };
    cam.avIsDead = [](AgentId) { return false; };
    cam.avGetControlled = [] { return (AgentId)CONTROLLED; };
    cam.avSetOpacity = [](AgentId, uint8_t) {};
    TLinksSwap<GmCamLinks> swap(cam);
    GmCamReset();
    GmCamSetAgent(CONTROLLED);
    float eye[3], target[3], fov;
    GmCamUpdate(0.016f, eye, target, &fov);
    Vec2 look = {target[0] - eye[0], target[1] - eye[1]};
    ASSERT_GT(look.x * look.x + look.y * look.y, 0.001f);
    const float length = sqrtf(look.x * look.x + look.y * look.y);
    look = {look.x / length, look.y / length};
    ASSERT_GT(look.x, 0.9f) << "the camera looks east";

    Frame(16);  // still north up: the camera does not matter
    ASSERT_TRUE(CompassCanvasGetFlagPoint(CanvasOf(), 0, &at));
    EXPECT_NEAR(LocalOf({2100, 100}).x, at.x, 1e-2f);

    PrefSetFlag(PREF_FLAG_COMPASS_NORTH_UP, 0);
    Frame(16);
    ASSERT_TRUE(CompassCanvasGetFlagPoint(CanvasOf(), 0, &at));
    EXPECT_NEAR(LocalOf({2100, 100}, look).x, at.x, 1e-2f);
    EXPECT_NEAR(LocalOf({2100, 100}, look).y, at.y, 1e-2f);
    EXPECT_NEAR(128, at.x, 1.0f) << "east is up";
    EXPECT_GT(at.y, 282 - 128 + 40);
    GmCamReset();
}

// A press and release on the dial without moving: one red ping at the
// point and one queued knot, sent as a one-knot stroke at the next 250 ms;
// the point lies west and south of the map's origin, so the knot carries
// negative map units.
TEST_F(CompassWindowTest, AClickOnTheDialPingsAndSendsOneSignedKnot) {
    const Vec2 world = {100 - 3000, 100 - 2000};
    const Vec2 local = LocalOf(world);
    Press(Screen(local));
    Release(Screen(local));
    CompassCanvasInfo info = Canvas();
    EXPECT_EQ(1u, info.pings);
    EXPECT_EQ(1u, info.queued);
    EXPECT_EQ(0u, info.strokes);
    Vec2 ping = {};
    uint32_t colour = 0;
    ASSERT_TRUE(CompassCanvasGetPing(CanvasOf(), 0, &ping, nullptr, &colour));
    EXPECT_NEAR(world.x, ping.x, 1);
    EXPECT_NEAR(world.y, ping.y, 1);
    EXPECT_EQ(COMPASS_PING_RED, colour);
    Frame(100);
    EXPECT_EQ(Sends(41), Strings{});
    Frame(200);
    const Strings sent = Sends(41);
    ASSERT_EQ(1u, sent.size());
    const uint32_t knot = CharCliCompassPack((int32_t)lroundf(world.x / 96), (int32_t)lroundf(world.y / 96));
    EXPECT_EQ(0u, sent[0].find("send 41 " + std::to_string(Canvas().strokeId) + " 1 " + std::to_string(knot)))
        << sent[0];
    EXPECT_EQ(-30, CharCliCompassUnpackX(knot));
    EXPECT_EQ(-20, CharCliCompassUnpackY(knot));
}

// A stroke of N knots: 8N - 6 vertices and 24(N - 1) indices; sends of at
// most 16 knots every 250 ms, a stall that queued more included; its points
// fade out after 5 s and the stroke goes.
TEST_F(CompassWindowTest, AStrokeBuildsItsRibbonAndGoesOutInBatches) {
    Vec2 p = Screen({60, 200});
    Press(p);
    for (unsigned i = 0; i < 20; ++i) {
        TimeAdvance(26);
        p.x += 6;
        MoveTo(p, FRAME_MOUSE_BUTTON0);
    }
    Release(p);
    CompassCanvasInfo info = Canvas();
    const unsigned knots = 22;  // the two at the press, twenty moves; the release moves the last
    EXPECT_EQ(21u + 1, info.queued) << "the first knot, twenty moves and the release";
    // The frames stalled past the period while the stroke was drawn: one
    // batch of 16 now, the rest a period later.
    Frame(1);
    info = Canvas();
    EXPECT_EQ(1u, info.strokes);
    EXPECT_EQ(8 * knots - 6, info.vertices);
    EXPECT_EQ(24 * (knots - 1), info.indices);
    Strings sent = Sends(41);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("send 41 " + std::to_string(Canvas().strokeId) + " 16 ")) << sent[0];
    EXPECT_EQ(6u, Canvas().queued);
    Frame(100);
    EXPECT_EQ(Sends(41), Strings{});
    Frame(150);
    sent = Sends(41);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("send 41 " + std::to_string(Canvas().strokeId) + " 6 ")) << sent[0];
    // The ribbon empties as the points pass 5 s.
    for (unsigned i = 0; i < 50; ++i)
        Frame(100);
    EXPECT_EQ(0u, Canvas().strokes);
    EXPECT_EQ(0u, Canvas().vertices);
}

// Message 144 from another player: a single knot for a new stroke is a ping;
// more knots make a stroke at knot x 96 world units, negative ones
// included; message 145 pings where it was sent.
TEST_F(CompassWindowTest, StrokesAndPingsFromTheServerLandAtSignedMapPoints) {
    Send(game::MsgBuilder(144).U32(7).U32(3).Array({CharCliCompassPack(-20, -10)}, 16));
    EXPECT_EQ(0u, Canvas().strokes);
    EXPECT_EQ(1u, Canvas().pings);
    Vec2 ping = {};
    ASSERT_TRUE(CompassCanvasGetPing(CanvasOf(), 0, &ping, nullptr, nullptr));
    EXPECT_EQ(-20 * 96.0f, ping.x);
    EXPECT_EQ(-10 * 96.0f, ping.y);

    Send(game::MsgBuilder(144).U32(7).U32(4).Array(
        {CharCliCompassPack(-20, -10), CharCliCompassPack(-19, -10), CharCliCompassPack(-18, 2)}, 16));
    Vec2 points[4] = {};
    ASSERT_EQ(3u, CompassCanvasGetStroke(CanvasOf(), 7, 4, points, 4));
    EXPECT_EQ(-19 * 96.0f, points[1].x);
    EXPECT_EQ(-10 * 96.0f, points[1].y);
    EXPECT_EQ(2 * 96.0f, points[2].y);

    Send(gmskfix::Words(145, {CharCliCompassPack(-5, -7), 0xFF00FF00}));
    ASSERT_TRUE(CompassCanvasGetPing(CanvasOf(), 1, &ping, nullptr, nullptr));
    EXPECT_EQ(-5 * 96.0f, ping.x);
    EXPECT_EQ(-7 * 96.0f, ping.y);
}

// Eight pings at most; a ping on a called target follows it and ends as
// soon as it leaves; pings end after 3 s; the sound plays only while the
// compass shows.
TEST_F(CompassWindowTest, PingsAreLimitedFollowTheirAgentAndSoundOnlyWhenShown) {
    constexpr AgentId FOE = 80;
    AgentMsgCreate m = agt::Scripter::Standing(FOE, 400, 100);
    m.createData = gmskfix::PLAYER + 7;
    server->Create(m);
    AvCreateChar(FOE, gmskfix::PLAYER + 7, 0);
    AvUpdate(0.1f);
    const UiMsgPartyCalledTarget called = {5, FOE, 0};
    UiMsgBroadcast<UI_MSG_PARTY_CALLED_TARGET>(&called);
    EXPECT_EQ(1u, Canvas().pings);
    EXPECT_EQ(1u, record.Take("sound play 63533").size());
    for (int i = 0; i < 8; ++i)
        Send(gmskfix::Words(145, {CharCliCompassPack(i, i), 0xFFFF0000}));
    EXPECT_EQ(8u, Canvas().pings) << "a ninth beside eight is ignored";
    EXPECT_EQ(7u, record.Take("sound play 63533").size());
    Frame(16);
    AvDestroyChar(FOE);
    Frame(16);
    EXPECT_EQ(7u, Canvas().pings) << "the called target left";
    Frame(3000);
    Frame(16);
    EXPECT_EQ(0u, Canvas().pings);
    FrameShow(compass, 0);
    Pass();
    Send(gmskfix::Words(145, {CharCliCompassPack(1, 1), 0xFFFF0000}));
    EXPECT_EQ(1u, Canvas().pings);
    EXPECT_EQ(0u, record.Take("sound play 63533").size());
}

// Flag keys: once arms after 0.2 s, once more disarms; twice within 0.2 s
// clears that flag (sent as an infinite position) and arms nothing.
TEST_F(CompassWindowTest, FlagKeysArmAfterAPauseAndADoublePressClears) {
    Arm(1);
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());
    Frame(250);
    EXPECT_EQ(1u, Armed());
    Arm(1);
    Frame(250);
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());

    Send(game::MsgBuilder(101).U32(HERO_AGENT).F32(500).F32(600).U32(0));
    uint32_t placed = 0;
    FrameSendMsg(compass, COMPASS_MSG_IS_FLAG_PLACED, (const void*)(uintptr_t)1, &placed);
    ASSERT_EQ(1u, placed);
    EXPECT_EQ(2u, CompassCanvasInspect(CanvasOf()).flagIcons);
    record.Take();
    Arm(1);
    Frame(50);
    Arm(1);
    Frame(300);
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());
    const Strings sent = Sends(24);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("send 24 " + std::to_string(HERO_AGENT) + " 2139095040 2139095040")) << sent[0];
    // The player has two heroes: hero 3's key arms nothing.
    Arm(3);
    Frame(250);
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());
}

// Drops of the armed flag: on the dial it is sent at the world point under
// the drop; with the click flag, away from the ring, every placed flag is
// cleared; through message 71 at a world point.
TEST_F(CompassWindowTest, DropsPlaceOrClearTheArmedFlag) {
    Arm(0);
    Frame(250);
    ASSERT_EQ(0u, Armed());
    const Vec2 world = {100 - 1500, 100 + 700};
    const Vec2 local = LocalOf(world);
    int32_t accept = 0;
    FrameMsgDragTarget drop = {local.x, local.y, 0, nullptr, &accept, 0, 0};
    FrameSendObj(FrameGetObject(compass), FRAME_MSG_DRAG_TARGET_DROP, &drop, nullptr);
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());
    Strings sent = Sends(25);
    ASSERT_EQ(1u, sent.size());
    // The world point as 32-bit floats, then the plane.
    EXPECT_NE(std::string::npos, sent[0].find(" 0")) << sent[0];
    {
        float x = 0, y = 0;
        unsigned wx = 0, wy = 0, plane = 99;
        ASSERT_EQ(2, sscanf(sent[0].c_str(), "send 25 %u %u", &wx, &wy)) << sent[0];
        ASSERT_EQ(3, sscanf(sent[0].c_str(), "send 25 %u %u %u", &wx, &wy, &plane)) << sent[0];
        EXPECT_EQ(0u, plane) << sent[0];
        memcpy(&x, &wx, 4);
        memcpy(&y, &wy, 4);
        EXPECT_NEAR(world.x, x, 1);
        EXPECT_NEAR(world.y, y, 1);
    }

    PartyFlag(300, 300);
    Send(game::MsgBuilder(101).U32(HERO_AGENT).F32(500).F32(600).U32(0));
    record.Take();
    Arm(0);
    Frame(250);
    FrameMsgDragTarget clear = {128, 200, 0, nullptr, &accept, 0, 1};
    FrameSendObj(FrameGetObject(compass), FRAME_MSG_DRAG_TARGET_DROP, &clear, nullptr);
    sent = record.Take("send 2");
    const std::string infinite = " 2139095040 2139095040 0";
    EXPECT_EQ(sent, (Strings{"send 25" + infinite, "send 24 " + std::to_string(HERO_AGENT) + infinite}));
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());

    Arm(1);
    Frame(250);
    const Vec2 at = {-250, -4000};
    EXPECT_EQ(1u, Armed());
    FrameSendMsg(compass, COMPASS_MSG_PLACE_FLAG_AT, &at, nullptr);
    sent = record.Take();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0u, sent[0].find("send 24 " + std::to_string(HERO_AGENT) + " 3279552512 3313106944 0")) << sent[0];
    EXPECT_EQ(COMPASS_FLAG_NONE, Armed());
}

// A flag dropped on the game world: the ray through the screen point is
// cast into the demo map (its ground west and south of the origin here),
// and the armed flag goes to the point where it meets the ground.  A ray
// into the sky meets nothing and sends nothing.
TEST_F(CompassWindowTest, APlaceAtAScreenPointSendsTheGroundPointUnderIt) {
    ContentManifest manifest;
    std::string     error;
    const std::string source = VX_DEMO_MANIFEST;
    ASSERT_TRUE(ContentParse("demo", TestReadFile(std::wstring(source.begin(), source.end())), &manifest, &error))
        << error;
    const ContentEntry* demo = nullptr;
    for (const ContentEntry& e : manifest.entries)
        if (e.kind == CONTENT_MAP)
            demo = &e;
    ASSERT_TRUE(demo);
    std::vector<uint8_t> stripped, expanded;
    ASSERT_TRUE(ContentMapBytes(demo->map, &stripped, &error)) << error;
    ASSERT_TRUE(ContentMapExpand(stripped, &expanded));
    const std::wstring path = TestDataDir() + L"compassdemo.map";
    ASSERT_TRUE(TestWriteFile(path, expanded.data(), expanded.size()));
    ASSERT_EQ(1, MapLoad(path.c_str(), 0, nullptr, nullptr));

    struct Case {
        const char* what;
        Vec2        ground;      // looked at from 900 above and 600 south
        Vec2        screen;
        bool        sends;
    } const cases[] = {
        {"the ground looked at", {-1300, -900}, {0, 0}, true},
        {"the sky above the horizon", {-1300, -900}, {0, 0.99f}, false},
    };
    for (const Case& c : cases) {
        Arm(0);
        Frame(250);
        ASSERT_EQ(0u, Armed()) << c.what;
        // The game's camera over the whole screen (z is down): steeply down
        // onto the ground point, or level with the ground for the sky.
        const float z = MapGetTerrainAltitude(c.ground.x, c.ground.y, 0);
        const GrVec3 target = {c.ground.x, c.ground.y, z};
        const GrVec3 eye = {c.ground.x, c.ground.y - 600, c.sends ? z - 900 : z - 5};
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, GrVec3{0, 0, -1});
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspectiveFov(GR_TRANSFORM_PROJECTION, 0.8f, 25000, 1, 0);
        uint32_t wasArmed = 0;
        FrameSendMsg(compass, COMPASS_MSG_PLACE_FLAG_AT_SCREEN, &c.screen, &wasArmed);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
        EXPECT_EQ(1u, wasArmed) << c.what;
        EXPECT_EQ(COMPASS_FLAG_NONE, Armed()) << c.what;
        const Strings sent = Sends(25);
        if (!c.sends) {
            EXPECT_EQ(Strings{}, sent) << c.what;
            continue;
        }
        ASSERT_EQ(1u, sent.size()) << c.what;
        unsigned wx = 0, wy = 0, plane = 99;
        ASSERT_EQ(3, sscanf(sent[0].c_str(), "send 25 %u %u %u", &wx, &wy, &plane)) << sent[0];
        float x = 0, y = 0;
        memcpy(&x, &wx, 4);
        memcpy(&y, &wy, 4);
        EXPECT_NEAR(c.ground.x, x, 2) << c.what;
        EXPECT_NEAR(c.ground.y, y, 2) << c.what;
        EXPECT_EQ(0u, plane) << c.what;
    }
    MapDestroy();
}

// Without heroes or henchmen there is no ring: keys arm nothing, drops do
// nothing; on an outpost neither.
TEST_F(CompassWindowTest, NoRingWithoutHeroesOrOnAnOutpost) {
    const auto noRing = [this](const char* why) {
        FrameDestroy(compass);
        compass = Control(Parent(), CompassProc, 0, {100, 100}, {256, 282}, GMVIEW_CHILD_COMPASS);
        Frame(16);
        Frame(16);
        Arm(0);
        Frame(250);
        EXPECT_EQ(COMPASS_FLAG_NONE, Armed()) << why;
        int32_t result = -1;
        FrameMsgHitTest hit = {{128, 20}, {1, 1}, &result};  // the ring's band, below the dial
        FrameSendObj(FrameGetObject(compass), FRAME_MSG_HIT_TEST, &hit, nullptr);
        EXPECT_EQ(0, result) << why;
    };
    ASSERT_NE(0u, CharCliHeroGetCount());
    int32_t onBand = -1;
    FrameMsgHitTest band = {{128, 20}, {1, 1}, &onBand};
    FrameSendObj(FrameGetObject(compass), FRAME_MSG_HIT_TEST, &band, nullptr);
    ASSERT_EQ(1, onBand) << "with heroes the ring's band takes the point";
    EnterMap(MISSION_MAP_OUTPOST);
    noRing("an outpost, heroes or not");
    // Back on a game map once the heroes have left (and no henchmen).
    EnterMap(MISSION_MAP_GAME);
    for (uint32_t agent : {HERO_AGENT, gmskfix::FAR_HERO_AGENT})
        Send(gmskfix::Words(116, {agent}));
    ASSERT_EQ(0u, CharCliHeroGetCount());
    noRing("no heroes");
}

// The game view's program table makes child 13 the compass.
TEST_F(CompassWindowTest, TheGameViewsChild13IsTheCompass) {
    FrameDestroy(compass);
    compass = 0;
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const FrameId child = FrameGetChild(view, GMVIEW_CHILD_COMPASS);
    ASSERT_TRUE(child);
    uint32_t armed = 99;
    FrameSendMsg(child, COMPASS_MSG_GET_ARMED_FLAG, nullptr, &armed);
    EXPECT_EQ(COMPASS_FLAG_NONE, armed);
    FrameDestroy(view);
}

}  // namespace compasswnd_test
