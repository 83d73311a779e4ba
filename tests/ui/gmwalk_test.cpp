// Walking on a scripted clock: the keys, buttons and stick of a player
// turned into the character client's requests and the camera's request
// flags, through a recording links table (the character stands where the
// test puts it; nothing moves by itself).
#include "vxtest.h"
#include "gameharness.h"

#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmwalkint.h"

#include "engine/frame/frinput.h"
#include "vx/char/cli/chcliapi.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace gmwalk_test {

constexpr AgentId  AGENT = 12;
constexpr uint32_t PLAYER = 5;

struct Timer {
    uint32_t     due;
    EventHandler handler;
    uintptr_t    param;
};

// The world as walking sees it, and what it asked.
struct Fake {
    static inline uint32_t           now;
    static inline MapPoint           position;
    static inline Vec2               facing, velocity, ownMove;
    static inline float              camera[3];
    static inline bool               freeLook;
    static inline std::set<uint32_t> held;
    static inline bool               hits;
    static inline MapPoint           hit;
    static inline std::vector<Timer> timers;
    static inline std::vector<std::string> calls;

    // Figures to three places, with no negative zero.
    static double R(double v) {
        const double r = round(v * 1000) / 1000;
        return r == 0 ? 0 : r;
    }
    static void Note(const char* format, double a = 0, double b = 0, double c = 0, double d = 0, double e = 0,
                     double f = 0) {
        char line[160];
        snprintf(line, sizeof(line), format, R(a), R(b), R(c), R(d), R(e), R(f));
        calls.push_back(line);
    }
    static std::vector<std::string> Take(const std::string& prefix = "") {
        std::vector<std::string> out, rest;
        for (const std::string& c : calls)
            (c.compare(0, prefix.size(), prefix) == 0 ? out : rest).push_back(c);
        calls = prefix.empty() ? std::vector<std::string>{} : rest;
        return out;
    }
};

const GmWalkLinks kLinks = {
    .playerGetAgent = [](uint32_t player) -> AgentId { return player == PLAYER ? AGENT : 0; },
    .agentIsValid = [](AgentId agent) { return agent == AGENT; },
    .agentGetPosition = [](AgentId, MapPoint* out) { *out = Fake::position; },
    .agentGetVelocity = [](AgentId, Vec2* out) { *out = Fake::velocity; },
    .agentGetFacing = [](AgentId, Vec2* out) { *out = Fake::facing; },
    .charGetMoveDirection = [](Vec2* out) { *out = Fake::ownMove; },
    .charWalkDirection =
        [](const Vec2& d, float length, float forward, float sideways, bool send) {
            Fake::Note("walk %.3f %.3f %g %g %g %g", d.x, d.y, length, forward, sideways, send ? 1 : 0);
        },
    .charWalkToPoint = [](const MapPoint& p) { Fake::Note("point %g %g %g", p.x, p.y, p.plane); },
    .charReportPosition = [] { Fake::Note("stop"); },
    .charTurn = [](float rate) { Fake::Note("turn %.3f", rate); },
    .charFaceDirection =
        [](const Vec2& d) {
            Fake::facing = d;
            Fake::Note("face %.3f %.3f", d.x, d.y);
        },
    .charMapPoint = [](const MapPoint& p) { Fake::Note("map point %g %g", p.x, p.y); },
    .camSetMode = [](uint32_t mode, uint32_t value) { Fake::Note("cam %g %g", mode, value); },
    .camGetDirection =
        [](float d[3]) {
            for (int i = 0; i < 3; ++i)
                d[i] = Fake::camera[i];
        },
    .camIsFreeLook = [] { return Fake::freeLook; },
    .camNoteWalk = [] { Fake::Note("cam note walk"); },
    .screenRay =
        [](const Vec2& p, Vec3* nearPoint, Vec3* farPoint) {
            *nearPoint = {p.x * 1000, p.y * 1000, -1000};
            *farPoint = {p.x * 1000, p.y * 1000, 1000};
        },
    .mapIntersect =
        [](const Vec3&, const Vec3& d, MapPoint* out) {
            if (!(isfinite(d.x) && isfinite(d.y) && isfinite(d.z)))
                ADD_FAILURE() << "a ray without a direction";
            *out = Fake::hit;
            return Fake::hits;
        },
    .selectSetCursor = [](const MapPoint& p) { Fake::Note("cursor %g %g", p.x, p.y); },
    .keyHeld = [](uint32_t action) { return Fake::held.count(action) != 0; },
    .registerKey = [](FrameId, uint32_t action) { Fake::Note("key %g", action); },
    .nowMs = [] { return Fake::now; },
    .timerAdd =
        [](float seconds, EventHandler handler, uintptr_t param) {
            Fake::timers.push_back({Fake::now + (uint32_t)lroundf(seconds * 1000), handler, param});
        },
    .timerRemove =
        [](EventHandler handler, uintptr_t param) {
            for (auto it = Fake::timers.begin(); it != Fake::timers.end(); ++it)
                if (it->handler == handler && it->param == param) {
                    Fake::timers.erase(it);
                    return;
                }
        },
};

class GmWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Fake::now = 0x7FFF0000;
        Fake::position = {0, 0, 0, nullptr};
        Fake::facing = {1, 0};
        Fake::velocity = Fake::ownMove = {0, 0};
        Fake::camera[0] = 0, Fake::camera[1] = 1, Fake::camera[2] = 0.3f;  // looking along +y
        Fake::freeLook = false;
        Fake::held.clear();
        Fake::hits = true;
        Fake::hit = {0, 500, 0, nullptr};
        Fake::timers.clear();
        m_swap = new TLinksSwap<GmWalkLinks>(kLinks);
        GmWalkEnable(PLAYER);
        GmWalkSetToggleMode(true);
        Fake::Take();
    }
    void TearDown() override {
        GmWalkDisable();
        delete m_swap;
    }
    // The clock runs in frames of frameMs; timers fire on the way.
    static void Run(uint32_t ms, uint32_t frameMs = 20) {
        for (uint32_t t = 0; t < ms; t += frameMs) {
            Fake::now += frameMs;
            for (size_t i = 0; i < Fake::timers.size();) {
                if ((int32_t)(Fake::now - Fake::timers[i].due) >= 0) {
                    const Timer timer = Fake::timers[i];
                    Fake::timers.erase(Fake::timers.begin() + (ptrdiff_t)i);
                    const EventTimerData data = {timer.param, 0, 0};
                    timer.handler(nullptr, &data);
                } else {
                    ++i;
                }
            }
            GmWalkUpdate(frameMs / 1000.0f);
        }
    }
    static void Down(uint32_t action) {
        uint32_t handled = 0;
        GmWalkKeyDown(action, &handled);
        EXPECT_EQ(handled, 1u) << action;
        Fake::held.insert(action);
    }
    static void Up(uint32_t action) {
        uint32_t handled = 0;
        Fake::held.erase(action);
        GmWalkKeyUp(action, &handled);
        EXPECT_EQ(handled, 1u) << action;
    }
    static void Tap(uint32_t action) {
        Down(action);
        Up(action);
    }
    using Calls = std::vector<std::string>;

private:
    TLinksSwap<GmWalkLinks>* m_swap = nullptr;
};

// A double tap of forward within 0.2 s runs on without the key; one after
// 0.2 s only walks while the key is held.
TEST_F(GmWalkTest, DoubleForwardTapStartsAutoRunOnlyWithinTheWindow) {
    for (uint32_t gap : {100u, 300u}) {
        SCOPED_TRACE(gap);
        Tap(GMWALK_KEY_FORWARD);
        Run(gap);
        Down(GMWALK_KEY_FORWARD);
        Run(100);
        Up(GMWALK_KEY_FORWARD);
        Fake::Take();
        Run(200);
        EXPECT_EQ(Fake::Take("stop").size(), gap < 200 ? 0u : 1u);
        GmWalkCancelAutoRun();
        Run(300);
        Fake::Take();
    }
}

// A double tap of backward faces the camera's reverse with a short step,
// and holds the follow camera for 500 ms.
TEST_F(GmWalkTest, DoubleBackTapTurnsAboutAndHoldsTheFollowCamera) {
    Tap(GMWALK_KEY_BACKWARD);
    Run(20);
    Tap(GMWALK_KEY_BACKWARD);
    Fake::Take();
    Run(20);
    const Calls calls = Fake::Take();
    EXPECT_EQ(calls, (Calls{"walk 0.000 -1.000 2 1 0 1", "face 0.000 -1.000", "cam 4 1"}));
    Run(440);
    EXPECT_TRUE(Fake::Take("cam").empty()) << "held for 500 ms";
    Run(60);
    EXPECT_EQ(Fake::Take("cam"), (Calls{"cam 4 0"}));
}

// Forward: one direction move along the camera's ground direction; held,
// no second message while the character heads for its target; the release
// is one stop.  Strafing sets the sideways value, not a turn.
TEST_F(GmWalkTest, KeysGiveOneMoveEachAndOneStop) {
    const struct {
        std::vector<uint32_t> keys;
        const char*           walk;
    } rows[] = {
        {{GMWALK_KEY_FORWARD}, "walk 0.000 1.000 768 1 0 1"},
        {{GMWALK_KEY_FORWARD, GMWALK_KEY_STRAFE_RIGHT}, "walk 0.447 0.894 768 1 1 1"},
        {{GMWALK_KEY_STRAFE_RIGHT}, "walk 1.000 0.000 768 0 1 1"},
        {{GMWALK_KEY_BACKWARD}, "walk 0.000 -1.000 768 -1 0 1"},
    };
    GmWalkSetToggleMode(false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.walk);
        Fake::facing = {1, 0};
        for (uint32_t key : row.keys)
            Down(key);
        Run(2000);
        EXPECT_EQ(Fake::Take("walk"), (Calls{row.walk}));
        for (uint32_t key : row.keys)
            Up(key);
        Run(500);
        EXPECT_EQ(Fake::Take("stop").size(), 1u);
        Fake::Take();
    }
}

// Close to its target the character is sent on; turned by more than the
// tolerance it is sent along its new way (250 ms apart at most often).
TEST_F(GmWalkTest, AMoveIsResentNearItsTargetAndAfterATurn) {
    Down(GMWALK_KEY_FORWARD);
    Run(20);
    EXPECT_EQ(Fake::Take("walk").size(), 1u);
    Fake::position = {0, 600, 0, nullptr};
    Run(20);
    EXPECT_EQ(Fake::Take("walk"), (Calls{"walk 0.000 1.000 768 1 0 1"}));

    // Past the ramp's last step the rate stays; the way turns on.
    Down(GMWALK_KEY_TURN_LEFT);
    Run(1100);
    Fake::Take();
    std::vector<uint32_t> sentAt;
    for (int i = 0; i < 100; ++i) {
        Run(20);
        for (const std::string& c : Fake::Take("walk"))
            if (c.back() == '1')
                sentAt.push_back(Fake::now);
    }
    ASSERT_GE(sentAt.size(), 3u);
    for (size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 250u) << i;
}

// Turning while moving ramps the rate; in place it is full at once.
TEST_F(GmWalkTest, TurnRateRampsWhileMoving) {
    Down(GMWALK_KEY_FORWARD);
    Down(GMWALK_KEY_TURN_RIGHT);
    Fake::Take();
    Run(1100, 50);
    EXPECT_EQ(Fake::Take("turn"), (Calls{"turn -0.425", "turn -0.565", "turn -0.752", "turn -1.000"}));
    Up(GMWALK_KEY_FORWARD);
    Up(GMWALK_KEY_TURN_RIGHT);
    Run(100);
    EXPECT_EQ(Fake::Take("turn"), (Calls{"turn 0.000"}));
    Down(GMWALK_KEY_TURN_LEFT);
    Run(100);
    EXPECT_EQ(Fake::Take("turn"), (Calls{"turn 1.000"}));
    // The character still moving by itself is not turned in place.
    Up(GMWALK_KEY_TURN_LEFT);
    Run(100);
    Fake::velocity = {0, 10};
    Down(GMWALK_KEY_TURN_LEFT);
    Run(100);
    EXPECT_EQ(Fake::Take("turn"), (Calls{"turn 0.000"}));
}

// Releasing one key of a pair keeps its held partner; holding button 2
// makes the turn keys strafe unless free look is on.
TEST_F(GmWalkTest, KeyPairsAndButtonTwoStrafing) {
    Down(GMWALK_KEY_STRAFE_LEFT);
    Down(GMWALK_KEY_STRAFE_RIGHT);
    Fake::held.insert(GMWALK_KEY_STRAFE_LEFT);
    Up(GMWALK_KEY_STRAFE_LEFT);
    Run(20);
    EXPECT_EQ(Fake::Take("walk"), (Calls{"walk 1.000 0.000 768 0 1 1"}));
    Up(GMWALK_KEY_STRAFE_RIGHT);
    Run(20);
    Fake::Take();

    for (bool freeLook : {false, true}) {
        SCOPED_TRACE(freeLook);
        Fake::freeLook = freeLook;
        GmWalkSetButtons(FRAME_MOUSE_BUTTON2, true);
        Down(GMWALK_KEY_TURN_LEFT);
        Run(20);
        EXPECT_EQ(Fake::Take("walk").size(), freeLook ? 0u : 1u);
        Up(GMWALK_KEY_TURN_LEFT);
        GmWalkSetButtons(0, false);
        Run(100);
        Fake::Take();
    }
}

// After a suspend, held keys move nothing until new input arrives.
TEST_F(GmWalkTest, SuspendedKeysWaitForNewInput) {
    Down(GMWALK_KEY_FORWARD);
    Run(20);
    Fake::Take();
    GmWalkSuspend();
    Run(2000);
    EXPECT_TRUE(Fake::Take("walk").empty());
    EXPECT_TRUE(Fake::Take("stop").empty());
    Down(GMWALK_KEY_STRAFE_RIGHT);
    Run(20);
    EXPECT_EQ(Fake::Take("walk").size(), 1u);
}

// A click walks to the ground under it; held, steering starts after 750 ms
// and repeats every 100 ms; the release stops.  A ray meeting the
// character's own position sends no direction.
TEST_F(GmWalkTest, ClickToWalkAndMouseSteering) {
    GmWalkClickTo({0, 0.5f});
    EXPECT_EQ(Fake::Take(), (Calls{"cursor 0 500", "point 0 500 0"}));
    Run(700);
    EXPECT_TRUE(Fake::Take("walk").empty());
    Run(100);
    EXPECT_EQ(Fake::Take(), (Calls{"walk 0.000 1.000 768 1 0 1", "cam 6 1"}));
    Fake::hit = {300, 0, 0, nullptr};
    Run(100);
    EXPECT_EQ(Fake::Take("walk"), (Calls{"walk 1.000 0.000 768 1 0 1"}));
    Fake::hit = Fake::position;
    Run(300);
    EXPECT_TRUE(Fake::Take("walk").empty()) << "no way to go from where it stands";
    GmWalkPrimaryUp();
    EXPECT_EQ(Fake::Take(), (Calls{"face 0.000 1.000", "cam 6 0", "stop"}));

    Fake::hits = false;
    GmWalkClickTo({0.2f, 0.5f});
    EXPECT_TRUE(Fake::Take("point").empty()) << "a ray that misses the map";
    GmWalkPrimaryUp();
}

// The stick steers relative to the camera and holds the walk-behind camera
// until it is let go, which faces the camera and stops.
TEST_F(GmWalkTest, AnalogSteering) {
    GmWalkSetAnalog(0, 1);
    Run(20);
    EXPECT_EQ(Fake::Take(), (Calls{"walk 0.000 1.000 768 1 0 1", "cam 3 1"}));
    GmWalkSetAnalog(1, 0);
    Run(20);
    EXPECT_EQ(Fake::Take("walk"), (Calls{"walk 1.000 0.000 768 1 0 1"}));
    GmWalkSetAnalog(0, 0);
    Run(20);
    EXPECT_EQ(Fake::Take(), (Calls{"face 0.000 1.000", "cam 3 0", "stop"}));
}

// Disabled, nothing answers; a latch timer out of range is ignored; the
// reset switches off the camera modes it holds.
TEST_F(GmWalkTest, DisabledBadTimersAndReset) {
    Down(GMWALK_KEY_FORWARD);
    Run(20);
    EXPECT_EQ(Fake::Take("cam"), (Calls{"cam 4 1"}));
    GmWalkOnLatchTimer(GMWALK_LATCHES);
    GmWalkOnLatchTimer(0xFFFFFFFF);
    Fake::Take();
    GmWalkDisable();
    EXPECT_EQ(Fake::Take(), (Calls{"cam 4 0"}));
    uint32_t handled = 1;
    GmWalkKeyDown(GMWALK_KEY_FORWARD, &handled);
    EXPECT_EQ(handled, 0u);
    Run(100);
    GmWalkClickTo({0, 0});
    EXPECT_TRUE(Fake::Take().empty());
}

// Through the program's own links: the character client of the game harness
// sends what walking asks, encoded as the server reads it.
class GmWalkProgramTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        links->playerId = PLAYER;
        links->mapKind = MISSION_MAP_GAME;
        CreateCharacter(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        Send(game::charmsg::PlayerCharacter(PLAYER, AGENT, 0, 0, 0, L"Ilsa Vantreed"));
        MakeControlled(AGENT);
        GmWalkEnable(PLAYER);
        GmWalkSetToggleMode(false);
        record.Take();
    }
    void TearDown() override {
        GmWalkDisable();
        GameTest::TearDown();
    }
    void Frames(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 20) {
            server->Advance(20);
            AgentAdvance(20);
            GmWalkUpdate(0.02f);
        }
    }
    // The sent messages of one id, their fields after the id.
    std::vector<std::vector<std::string>> Sent(const char* id) {
        std::vector<std::vector<std::string>> out;
        for (const std::string& line : record.Take("send ")) {
            std::vector<std::string> fields;
            size_t at = 5;
            while (at < line.size()) {
                size_t end = line.find(' ', at);
                end = end == std::string::npos ? line.size() : end;
                fields.push_back(line.substr(at, end - at));
                at = end + 1;
            }
            if (!fields.empty() && fields[0] == id)
                out.push_back(std::vector<std::string>(fields.begin() + 1, fields.end()));
        }
        return out;
    }
    static float F(const std::string& bits) {
        const uint32_t u = (uint32_t)std::stoul(bits);
        float f;
        memcpy(&f, &u, 4);
        return f;
    }
};

TEST_F(GmWalkProgramTest, ForwardSendsOneDirectionMoveAndOneStop) {
    uint32_t handled = 0;
    GmWalkKeyDown(GMWALK_KEY_FORWARD, &handled);
    Frames(100);
    const auto moves = Sent("59");
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(moves[0].size(), 6u);
    EXPECT_EQ(F(moves[0][0]), 100.0f);
    EXPECT_EQ(F(moves[0][1]), 100.0f);
    EXPECT_NEAR(hypotf(F(moves[0][3]), F(moves[0][4])), 768.0f, 0.5f) << "the step ahead";
    EXPECT_EQ(moves[0][5], "1") << "walking forward";
    GmWalkKeyUp(GMWALK_KEY_FORWARD, &handled);
    Frames(100);
    EXPECT_EQ(Sent("69").size(), 1u);
}

}  // namespace gmwalk_test
