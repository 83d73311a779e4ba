// The game camera on a scripted world: the rig's figures against the
// reference script (rigmodel.py), the controller each set of request flags
// chooses, the near fade, the free camera, the shakes, the observer camera
// and a cinematic handing back at its end.
#include "gmcamfixture.h"

#include <math.h>

namespace gmcamtest {
namespace {

constexpr float kPi = 3.14159265f;
// x87 and SSE round differently, and the fade's square root is a table's.
constexpr float kTolerance = 1e-3f;

void PlaceHero(World* w, AgentId id = 1, Vec3 at = {0, 0, -500}) {
    FakeAgent a;
    a.position = at;
    w->agents[id] = a;
    w->controlled = id;
}

// ---- the rig ----

TEST_F(CamTest, TheRigFollowsItsFormulas) {
    GmCamRig rig;
    rig.pitchMode = 0;
    // rigmodel.py: the pitch curve from -22.5 degrees at 25 to 30 at 900.
    const struct {
        float distance, pitch;
    } curve[] = {{0, -0.3926991f},   {25, -0.3926991f}, {26, -0.3667955f}, {60, -0.1563498f}, {150, 0.0256411f},
                 {400, 0.2646427f},  {700, 0.4359578f}, {899, 0.5231948f}, {900, 0.5235988f}, {2000, 0.5235988f}};
    for (const auto& c : curve)
        EXPECT_NEAR(GmCamRigPitchCurve(rig, c.distance), c.pitch, 1e-5f) << c.distance;

    // The wheel: +2 notches from 400 jump to 212.5, +5 stop at the minimum.
    rig.targetDistance = rig.distance = 400;
    GmCamRigWheel(&rig, 2);
    EXPECT_NEAR(rig.distance, 212.5f, kTolerance);
    EXPECT_EQ(rig.timers[GMCAM_TIMER_ZOOM], 0.0f);
    rig.targetDistance = 400;
    GmCamRigWheel(&rig, 5);
    EXPECT_EQ(rig.distance, 25.0f);

    // A zoom drag near the minimum is slowed, to a fifth at most (the
    // limits opened so the whole step shows).
    rig.minDistance = -1000;
    const struct {
        float from, dy, to;
    } drags[] = {{100, 1, -50}, {200, 1, -150}, {100, -1, 850}};
    for (const auto& d : drags) {
        rig.targetDistance = d.from;
        rig.timers[GMCAM_TIMER_ZOOM] = 5;
        GmCamRigDrag(&rig, GMCAM_BUTTON_ZOOM, {0, d.dy});
        EXPECT_NEAR(rig.targetDistance, d.to, kTolerance) << d.from << " " << d.dy;
        EXPECT_EQ(rig.distance, rig.targetDistance);
        EXPECT_EQ(rig.timers[GMCAM_TIMER_ZOOM], 0.0f);
    }
    rig.minDistance = 25;

    // Pitch: clamped at 54 degrees, and manual from then on.
    rig.targetPitch = 0.5f;
    GmCamRigRotatePitch(&rig, 1.0f, true);
    EXPECT_NEAR(rig.targetPitch, 0.9424779f, 1e-6f);
    EXPECT_EQ(rig.pitch, rig.targetPitch);
    EXPECT_EQ(rig.pitchMode, 1u);

    // Rate 6 is approached: from 0.7, one 0.5 s frame gives 3.35.
    rig.rate = 0.7f;
    rig.flags = GMCAM_RIG_NO_TERRAIN | GMCAM_RIG_NO_SIGHT;
    GmCamRigUpdate(&rig, 0.5f, 6.0f, {0, 0, 0}, {1, 0}, 1.0f);
    EXPECT_NEAR(rig.rate, 3.35f, kTolerance);
    // A target on the zero plane is raised to z = -20, the eyes with it.
    EXPECT_NEAR(rig.target.current.z, -20.0f, kTolerance);
    EXPECT_LE(rig.eye.current.z, -20.0f);
    EXPECT_LE(rig.reverseEye.current.z, -20.0f);
    GmCamRigUpdate(&rig, 0.5f, 0.2f, {0, 0, 0}, {1, 0}, 1.0f);
    EXPECT_EQ(rig.rate, 0.2f) << "any other rate is taken at once";
}

// A pitch below the target never puts the eye more than 60 units under it.
TEST_F(CamTest, TheEyeStaysWithinSixtyUnitsBelowTheTarget) {
    GmCamRig rig;
    rig.flags = GMCAM_RIG_NO_TERRAIN | GMCAM_RIG_NO_SIGHT;
    rig.targetPitch = rig.pitch = -0.9f;
    rig.targetDistance = rig.distance = 800;
    GmCamRigUpdate(&rig, 1.0f, 6.0f, {0, 0, -1000}, {1, 0}, 1.0f);
    EXPECT_NEAR(rig.eye.current.z - rig.target.current.z, 60.0f, 0.01f);
}

// ---- the record ----

TEST_F(CamTest, TheRequestFlagsChooseTheController) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_FOLLOW);
    const uint32_t followBuilt = IGmCamGetRebuilds();
    for (uint32_t mode : {GMCAM_MODE_MOUSE_PRESSED, GMCAM_MODE_OUTPOST}) {
        GmCamSetMode(mode, 1);
        EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FOLLOW);
        GmCamSetMode(mode, 0);
    }
    EXPECT_EQ(IGmCamGetRebuilds(), followBuilt) << "flags 5 and 9 keep the follow controller";

    GmCamSetMode(GMCAM_MODE_FREE, 1);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FREE);
    const uint32_t freeBuilt = IGmCamGetRebuilds();
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    EXPECT_EQ(IGmCamGetRebuilds(), freeBuilt) << "the same free camera";
    GmCamSetMode(GMCAM_MODE_FREE, 0);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_CINEMATIC);
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 0);

    // The priority list, a flag at a time over flag 6.
    GmCamSetMode(GMCAM_MODE_WALK, 1);
    const struct {
        uint32_t mode, kind;
    } over[] = {{GMCAM_MODE_OBSERVER_AUTO, GMCAM_KIND_OBSERVER}, {GMCAM_MODE_OVERVIEW, GMCAM_KIND_OVERVIEW},
                {GMCAM_MODE_ORBIT, GMCAM_KIND_ORBIT},            {GMCAM_MODE_FRAMING, GMCAM_KIND_FRAMING}};
    for (const auto& o : over) {
        GmCamSetMode(o.mode, 1);
        EXPECT_EQ(GmCamGetKind(), o.kind) << o.mode;
        EXPECT_TRUE(IGmCamGetController()) << o.mode;
        GmCamSetMode(o.mode, 0);
        EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_WALK);
    }
    GmCamSetMode(GMCAM_MODE_WALK_BEHIND, 1);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_WALK) << "walking's mouse walk outranks its steering";
    GmCamSetMode(GMCAM_MODE_WALK, 0);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_WALK_BEHIND);

    // A mode past the table is refused with a log line.
    TestDrainLog(log);
    GmCamSetMode(GMCAM_MODES, 1);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODES), 0u);
    EXPECT_NE(TestDrainLog(log).find("request flag 11 refused"), std::string::npos);
}

TEST_F(CamTest, FocusTogglesAndEffectsReachTheControllers) {
    PlaceHero(&world);
    world.agents[7] = FakeAgent();
    GmCamSetAgent(1);
    uint32_t built = IGmCamGetRebuilds();
    GmCamSetFocusAgent(0);
    EXPECT_EQ(IGmCamGetRebuilds(), built) << "nothing to clear";
    GmCamSetFocusAgent(7);
    EXPECT_EQ(IGmCamGetRebuilds(), ++built);
    GmCamSetFocusAgent(7);
    EXPECT_EQ(IGmCamGetRebuilds(), ++built) << "the same agent clears it";
    GmCamSetFocusAgent(7);
    GmCamSetFocusAgent(1);
    EXPECT_EQ(IGmCamGetRebuilds(), built + 2) << "the followed agent clears it";
    GmCamSetFocusAgent(1);
    EXPECT_EQ(IGmCamGetRebuilds(), built + 2);

    // The tall form: its effect limits the follow distance, its end frees it;
    // a new controller hears of it again.
    GmCamAddEffect({GMCAM_SKILL_TALL_FORM, 0, 40});
    ASSERT_TRUE(Step(0.1f));
    EXPECT_EQ(IGmCamGetRig()->minDistance, 400.0f);
    EXPECT_EQ(IGmCamGetRig()->maxDistance, 550.0f);
    GmCamSetAgent(1);
    ASSERT_TRUE(Step(0.1f));
    EXPECT_EQ(IGmCamGetRig()->minDistance, 400.0f) << "replayed into the new controller";
    GmCamRemoveEffect(40);
    ASSERT_TRUE(Step(0.1f));
    EXPECT_EQ(IGmCamGetRig()->minDistance, 25.0f);
    EXPECT_EQ(IGmCamGetRig()->maxDistance, 900.0f);

    // Framing skills on the framing maps: on with the effect, and an unknown
    // effect's removal leaves it on.
    world.mapId = 687;
    GmCamAddEffect({2401, 0, 41});
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FRAMING), 1u);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FRAMING);
    GmCamRemoveEffect(99);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FRAMING), 1u);
    GmCamRemoveEffect(41);
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FRAMING), 0u);
    world.mapId = 1;
    GmCamAddEffect({2401, 0, 42});
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_FRAMING), 0u) << "elsewhere the skill frames nothing";
}

TEST_F(CamTest, RefusedCallsLogAndChangeNothing) {
    TestDrainLog(log);
    GmCamMouseMove(GMCAM_BUTTON_ROTATE, {10, 0});
    GmCamZoom(1);
    float fov = 0;
    GmCamUpdate(0.1f, nullptr, nullptr, &fov);
    GmCamGetView(nullptr, nullptr, nullptr);
    const std::string lines = TestDrainLog(log);
    EXPECT_NE(lines.find("a mouse move without a controller"), std::string::npos) << lines;
    EXPECT_NE(lines.find("a zoom without a controller"), std::string::npos) << lines;
    EXPECT_NE(lines.find("an update without somewhere"), std::string::npos) << lines;
    EXPECT_NE(lines.find("a view query without somewhere"), std::string::npos) << lines;
    // Without a valid agent the follow controller gives no view.
    GmCamSetAgent(3);
    EXPECT_FALSE(Step(0.1f));

    // A view straight down gives the last one that was not.
    PlaceHero(&world);
    GmCamSetAgent(1);
    Vec3 eye, target;
    ASSERT_TRUE(Step(1.0f, &eye, &target));
    GmCamRig* rig = IGmCamGetRig();
    rig->eye.current = {5, 5, -300};
    rig->target.current = {5, 5, -100};
    float e[3], t[3];
    GmCamGetView(e, t, &fov);
    EXPECT_EQ(e[0], eye.x);
    EXPECT_EQ(t[2], target.z);
}

// A follow controller made while the character stands keeps the yaw it
// had, rather than turning to yaw 0 for want of a walking direction.
TEST_F(CamTest, AStandingCharacterKeepsTheCamerasYaw) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    GmCamRig* rig = IGmCamGetRig();
    rig->timers[GMCAM_TIMER_INPUT] = rig->timers[GMCAM_TIMER_RESET] = 10;
    ASSERT_TRUE(Step(1.0f));
    GmCamRigRotateYaw(rig, 1.0f, true);
    const float yaw = rig->targetYaw;
    GmCamSetAgent(1);
    EXPECT_EQ(rig->targetYaw, yaw);
    world.moveDirection = {0, 1};
    GmCamSetAgent(1);
    EXPECT_NEAR(rig->targetYaw, kPi / 2, 1e-6f) << "a walking character turns it";
}

// Zooming all the way in goes to first person (the distance held between 1
// and 2); three notches out come back.
TEST_F(CamTest, ZoomingInAllTheWayGoesToFirstPerson) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    ASSERT_TRUE(Step(1.0f));
    for (int i = 0; i < 6; ++i)
        GmCamZoom(1);
    EXPECT_TRUE(IGmCamGetFirstPerson()->on);
    ASSERT_TRUE(Step(1.0f));
    EXPECT_EQ(IGmCamGetRig()->maxDistance, 2.0f);
    EXPECT_LE(IGmCamGetRig()->distance, 2.0f);
    GmCamZoom(-1);
    GmCamZoom(-2);
    ASSERT_TRUE(Step(0.01f));
    EXPECT_FALSE(IGmCamGetFirstPerson()->on);
    ASSERT_TRUE(Step(1.0f));
    EXPECT_EQ(IGmCamGetRig()->maxDistance, 900.0f);
    EXPECT_GE(IGmCamGetRig()->distance, 25.0f);
}

// The player's own character fades as the eye closes in: 153 at 61 units,
// gone at 55 with the character client told, back at 65.
TEST_F(CamTest, TheNearFadeHidesThePlayersOwnCharacter) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    GmCamRig* rig = IGmCamGetRig();
    const struct {
        float                    distance;
        std::vector<std::string> calls;
    } steps[] = {
        {200, {}},
        {61, {"opacity 1 153", "inside 0"}},
        {55, {"opacity 1 0", "inside 1"}},
        {65, {"opacity 1 255", "inside 0"}},
        {100, {}},
    };
    for (const auto& s : steps) {
        rig->targetDistance = s.distance;
        world.calls.clear();
        Vec3 eye, target;
        ASSERT_TRUE(Step(1.0f, &eye, &target));
        EXPECT_NEAR(Distance(eye, target), s.distance, 0.01f);
        if (s.distance == 61 && world.calls.size() == 2 && world.calls[0] != "opacity 1 153")
            EXPECT_TRUE(world.calls[0] == "opacity 1 152" || world.calls[0] == "opacity 1 154") << world.calls[0];
        else
            EXPECT_EQ(world.calls, s.calls) << s.distance;
    }
    // The tall form's effect leaves the opacity alone.
    GmCamAddEffect({GMCAM_SKILL_TALL_FORM, 0, 5});
    rig->minDistance = 1;
    for (float d : {50.0f, 61.0f, 100.0f}) {
        world.calls.clear();
        rig->targetDistance = d;
        ASSERT_TRUE(Step(1.0f));
        EXPECT_TRUE(world.calls.empty()) << d;
    }
}

// ---- the free camera ----

TEST_F(CamTest, TheFreeCameraAcceleratesBrakesAndScalesItsSpeeds) {
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_FREE);
    EXPECT_EQ(world.terrainBudget, 1u);
    uint32_t handled = 0;
    GmCamKeyDown(87, &handled);
    EXPECT_EQ(handled, 1u);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(Step(0.1f));
    EXPECT_NEAR(IGmCamFreeMoveSpeed(IGmCamGetController()), 3550.0f, 0.5f) << "1750 a second from 50";
    EXPECT_EQ(IGmCamFreeTurnSpeed(IGmCamGetController()), 50.0f);
    GmCamKeyUp(87, &handled);
    ASSERT_TRUE(Step(0.5f));
    EXPECT_NEAR(IGmCamFreeMoveSpeed(IGmCamGetController()), 1800.0f, 0.5f) << "3500 a second down";
    ASSERT_TRUE(Step(1.0f));
    EXPECT_EQ(IGmCamFreeMoveSpeed(IGmCamGetController()), 50.0f);

    // Key 7 twice: every limit and rate scaled by 0.5625.
    GmCamKeyDown(7, &handled);
    GmCamKeyDown(7, &handled);
    EXPECT_EQ(IGmCamGetFreeState()->scale, 0.5625f);
    ASSERT_TRUE(Step(1.0f));
    EXPECT_NEAR(IGmCamFreeMoveSpeed(IGmCamGetController()), 50 * 0.5625f, 1e-4f);
    GmCamKeyDown(87, &handled);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(Step(1.0f));
    EXPECT_NEAR(IGmCamFreeMoveSpeed(IGmCamGetController()), 5000 * 0.5625f, 0.5f);

    // Partners cancel; other codes are not the camera's.
    GmCamKeyDown(83, &handled);
    EXPECT_EQ(IGmCamGetFreeState()->keys & (GMCAM_KEY_FORWARD | GMCAM_KEY_BACK), GMCAM_KEY_BACK);
    handled = 0;
    GmCamKeyDown(91, &handled);
    EXPECT_EQ(handled, 0u);

    // The debug line, once while the key is held.
    GmCamKeyDown(0, &handled);
    ASSERT_TRUE(Step(0.1f));
    ASSERT_TRUE(Step(0.1f));
    ASSERT_EQ(world.printed.size(), 1u);
    EXPECT_NE(world.printed[0].find(L"CameraPos: ("), std::wstring::npos);
    EXPECT_NE(world.printed[0].find(L"Fov: (75)"), std::wstring::npos);
    GmCamKeyUp(0, &handled);
    ASSERT_TRUE(Step(0.1f));
    GmCamKeyDown(0, &handled);
    ASSERT_TRUE(Step(0.1f));
    EXPECT_EQ(world.printed.size(), 2u);

    GmCamSetMode(GMCAM_MODE_FREE, 0);
    EXPECT_EQ(world.terrainBudget, 0u);
}

// A free camera just after a reset starts from the last view, not from an
// eye that was never set.
TEST_F(CamTest, AFreeCameraAfterAResetStartsFromTheLastView) {
    GmCamSetMode(GMCAM_MODE_FREE, 1);
    Vec3 eye, target;
    ASSERT_TRUE(Step(0.1f, &eye, &target));
    EXPECT_TRUE(isfinite(eye.x + eye.y + eye.z + target.x + target.y + target.z));
    EXPECT_GT(Distance(eye, target), 1.0f);
}

// ---- shakes ----

TEST_F(CamTest, ASplineShakeDrawsItsPointsAndEnds) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    ASSERT_TRUE(Step(1.0f));
    world.randomDraws = 0;
    GmCamShakeSpline(20, 0.25f, 1.0f);
    EXPECT_EQ(world.randomDraws, 9u) << "three starting points";
    world.randomDraws = 0;
    Vec3 eye, target, plainEye, plainTarget;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(Step(0.125f, &eye, &target));
    EXPECT_EQ(world.randomDraws, 4u * 3) << "four new points in the second";
    ASSERT_TRUE(Step(0.125f, &eye, &target));
    ASSERT_TRUE(Step(0.125f, &plainEye, &plainTarget));
    EXPECT_EQ(eye.x, plainEye.x) << "ended";
    float e[3], t[3], fov;
    GmCamGetView(e, t, &fov);
    EXPECT_EQ(e[0], plainEye.x);

    // A period that would spin forever draws three points in the frame.
    world.randomDraws = 0;
    GmCamShakeSpline(20, 1e-30f, 1.0f);
    world.randomDraws = 0;
    ASSERT_TRUE(Step(0.5f));
    EXPECT_EQ(world.randomDraws, 3u * 3);
    // Undefined or negative periods and durations end it.
    for (const float bad : {-1.0f, NAN, INFINITY}) {
        GmCamShakeSpline(20, 0.25f, 1.0f);
        GmCamShakeSpline(20, bad, 1.0f);
        world.randomDraws = 0;
        GmCamGetView(e, t, &fov);
        EXPECT_EQ(e[0], plainEye.x) << bad;
        GmCamShakeSpline(20, 0.25f, bad);
        GmCamGetView(e, t, &fov);
        EXPECT_EQ(e[0], plainEye.x) << bad;
    }

    // A jitter shake moves every query.
    GmCamShake(10, 1.0f);
    float e2[3];
    GmCamGetView(e, t, &fov);
    GmCamGetView(e2, t, &fov);
    EXPECT_NE(e[0], e2[0]);
}

// ---- the walking cameras and the orbit ----

// Long idle after walking with no zoom since the start: the walk camera
// creeps in at 5 units a second and stops at 275; a wheel notch stops the
// creep for good.
TEST_F(CamTest, TheIdleWalkCameraCreepsInUntilTheFirstZoom) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    GmCamSetMode(GMCAM_MODE_WALK, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_WALK);
    GmCamRig* rig = IGmCamGetRig();
    rig->targetDistance = 600;
    rig->timers[GMCAM_TIMER_SELECT] = rig->timers[GMCAM_TIMER_INPUT] = 61;
    ASSERT_TRUE(Step(1.0f));
    EXPECT_NEAR(rig->targetDistance, 595, kTolerance);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(Step(1.0f));
    EXPECT_NEAR(rig->targetDistance, 275, kTolerance);

    GmCamSetMode(GMCAM_MODE_WALK, 0);
    GmCamZoom(-2);  // the follow controller's wheel
    GmCamSetMode(GMCAM_MODE_WALK, 1);
    rig->timers[GMCAM_TIMER_SELECT] = rig->timers[GMCAM_TIMER_INPUT] = 61;
    const float zoomed = rig->targetDistance;
    ASSERT_TRUE(Step(1.0f));
    EXPECT_EQ(rig->targetDistance, zoomed) << "no creep once zoomed";
}

// Over a dead character the orbit's height offset sinks to 0 at 100 units a
// second at most.
TEST_F(CamTest, TheOrbitLowersItsHeightOverADeadCharacter) {
    PlaceHero(&world);
    world.agents[1].height = 200;
    GmCamSetAgent(1);
    GmCamSetMode(GMCAM_MODE_ORBIT, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_ORBIT);
    EXPECT_NEAR(IGmCamOrbitHeight(IGmCamGetController()), -184, kTolerance);
    EXPECT_EQ(IGmCamGetRig()->minDistance, 150.0f);
    world.agents[1].dead = true;
    const float expected[] = {-134, -84, -34, 0, 0};
    for (float e : expected) {
        ASSERT_TRUE(Step(0.5f));
        EXPECT_NEAR(IGmCamOrbitHeight(IGmCamGetController()), e, kTolerance);
    }
    GmCamSetMode(GMCAM_MODE_ORBIT, 0);
    EXPECT_EQ(IGmCamGetRig()->minDistance, 25.0f) << "given back";
}

// Framing on its maps: with a non-combatant partner the camera looks at the
// midpoint between the two from 600 to 800 units; without one it follows
// the character alone.
TEST_F(CamTest, FramingLooksAtTheCharacterAndItsPartner) {
    PlaceHero(&world, 1, {0, 0, -500});
    FakeAgent partner;
    partner.position = {400, 0, -500};
    partner.team = 0x6E6F6E63;  // 'nonc'
    world.agents[2] = partner;
    world.mapId = 686;
    GmCamSetAgent(1);
    GmCamAddEffect({2410, 0, 1});
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_FRAMING);
    Vec3 eye, target;
    ASSERT_TRUE(Step(1.0f, &eye, &target));
    EXPECT_EQ(IGmCamGetRig()->minDistance, 600.0f);
    EXPECT_EQ(IGmCamGetRig()->maxDistance, 800.0f);
    EXPECT_NEAR(target.x, 200, kTolerance);
    EXPECT_NEAR(target.z, -500 - 0.92f * 100, kTolerance);
    EXPECT_GE(Distance(eye, target), 600 - kTolerance);

    world.agents.erase(2);
    ASSERT_TRUE(Step(1.0f, &eye, &target));
    EXPECT_EQ(IGmCamGetRig()->minDistance, 25.0f);
    EXPECT_NEAR(target.x, 0, kTolerance);
}

// ---- the observer ----

TEST_F(CamTest, TheObserverZoomsOutOnAJumpAndResumesItsYawSlowly) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    GmCamSetMode(GMCAM_MODE_OBSERVER_AUTO, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_OBSERVER);
    ASSERT_TRUE(Step(0.1f));
    ASSERT_TRUE(Step(0.1f));
    EXPECT_EQ(IGmCamObserveDesiredDistance(IGmCamGetController()), 500.0f);
    world.agents[1].position.x += 2500;
    ASSERT_TRUE(Step(0.1f));
    EXPECT_EQ(IGmCamObserveDesiredDistance(IGmCamGetController()), 2250.0f);

    // The automatic yaw: none 2 s after the last input, half at 4.5 s.
    GmCamRig* rig = IGmCamGetRig();
    const auto yawStep = [&](float idle) {
        rig->targetYaw = rig->yaw = 0;
        rig->timers[GMCAM_TIMER_INPUT] = idle;
        const float before = rig->targetYaw;
        EXPECT_TRUE(Step(0.01f));
        return rig->targetYaw - before;
    };
    world.agents[1].position = {0, 3000, -500};  // well to the side of the eye
    for (int i = 0; i < 300; ++i)
        yawStep(100);  // the yaw speed at its top
    const float full = yawStep(100);
    EXPECT_NE(full, 0.0f);
    EXPECT_EQ(yawStep(2.0f), 0.0f);
    EXPECT_NEAR(yawStep(4.5f), full / 2, fabsf(full) * 0.02f);
}

// ---- the cinematic ----

TEST_F(CamTest, ACinematicMovesTheEyeAlongItsKeysAndHandsBack) {
    PlaceHero(&world);
    GmCamSetAgent(1);
    ASSERT_TRUE(Step(1.0f));
    world.cine = {{0, {0, 0, -300}, {500, 0, -300}}, {1, {1000, 0, -300}, {1500, 0, -300}}};
    world.cineRunning = true;
    world.cineFov = 0.9f;
    GmCamSetMode(GMCAM_MODE_CINEMATIC, 1);
    ASSERT_EQ(GmCamGetKind(), GMCAM_KIND_CINEMATIC);
    Vec3  eye, target;
    float fov;
    ASSERT_TRUE(Step(0.25f, &eye, &target, &fov));
    EXPECT_NEAR(eye.x, 250, kTolerance);
    EXPECT_NEAR(target.x, 750, kTolerance);
    EXPECT_EQ(fov, 0.9f);
    ASSERT_TRUE(Step(0.5f, &eye));
    EXPECT_NEAR(eye.x, 750, kTolerance);
    ASSERT_TRUE(Step(0.5f, &eye));
    EXPECT_NEAR(eye.x, 1000, kTolerance) << "the last key";
    EXPECT_EQ(GmCamGetMode(GMCAM_MODE_CINEMATIC), 0u);
    EXPECT_EQ(GmCamGetKind(), GMCAM_KIND_FOLLOW) << "handed back at its end";
    ASSERT_TRUE(Step(0.1f));
}

}  // namespace
}  // namespace gmcamtest
