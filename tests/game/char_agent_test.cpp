// Character agents made by the server's agent messages (30 to 47) bound to
// the players, the controlled character's walking and facing reports
// (client message 62), and the observer's team ranking, on the fake map of
// the agent tests with both clocks run frame by frame.
#include "gameharness.h"

#include "vx/char/cli/chclictx.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/itemtype.h"

#include <math.h>
#include <string.h>

// A namespace of its own: the test files share one unity build.
namespace charagent {

using namespace game;
using namespace game::charmsg;

using Events = std::vector<std::string>;

constexpr uint32_t PLAYER = CHAR_CLASS_PLAYER_BASE, MONSTER = CHAR_CLASS_MONSTER_BASE;
constexpr float    PI_F = 3.14159265f;

uint32_t Bits(float f) {
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
}

float Float(const std::string& word) {
    uint32_t bits = (uint32_t)std::stoul(word);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// The fields of a recorded "send ..." event.
std::vector<std::string> Fields(const std::string& event) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < event.size()) {
        size_t end = event.find(' ', at);
        if (end == std::string::npos)
            end = event.size();
        out.push_back(event.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A map of straight lines: a walk gives `walkPoints` points 50 units apart
// along the walk vector (turned by 90 degrees while `walkTurned`, as along a
// wall), a path `pathPoints` points evenly to the goal.  The agents' own
// queries are the obstacle-free circles'.
struct LineMap {
    static inline unsigned walkPoints = 3;
    static inline bool     walkTurned = false;
    static inline unsigned pathPoints = 1;
    static inline unsigned lastMaxPoints = 0;

    static unsigned Walk(const MapPoint& from, const Vec2& d, unsigned maxPoints, MapPoint* points) {
        float length = sqrtf(d.x * d.x + d.y * d.y);
        Vec2 u = length > 0 ? Vec2{ d.x / length, d.y / length } : Vec2{ 0, 0 };
        if (walkTurned)
            u = Vec2{ -u.y, u.x };
        unsigned n = walkPoints < maxPoints ? walkPoints : maxPoints;
        for (unsigned i = 0; i < n; ++i)
            points[i] = MapPoint{ from.x + u.x * 50 * (i + 1), from.y + u.y * 50 * (i + 1), from.plane, nullptr };
        return n;
    }
    static unsigned Path(const MapPoint& from, const MapPoint& to, float, unsigned maxPoints, MapPoint* points) {
        lastMaxPoints = maxPoints;
        unsigned n = pathPoints < maxPoints ? pathPoints : maxPoints;
        for (unsigned i = 0; i < n; ++i) {
            float t = (float)(i + 1) / pathPoints;
            points[i] = MapPoint{ from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, to.plane, nullptr };
        }
        return n;
    }
};

class CharAgentTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        LineMap::walkPoints = 3;
        LineMap::walkTurned = false;
        LineMap::pathPoints = 1;
        m_queries = agentcircles::kQueries;
        m_queries.walkDirection = LineMap::Walk;
        m_queries.findPath = LineMap::Path;
        AgentSetMapQueries(&m_queries);
        links->playerId = 5;
        links->mapKind = MISSION_MAP_GAME;
    }
    // Agent 12 is the controlled character of player 5, standing at
    // (100, 100) facing +x, turning by itself.
    void Controlled() {
        CreateCharacter(12, PLAYER + 5);
        Send(PlayerCharacter(5, 12, 0, 0, 0, L"Ilsa Vantreed"));
        MakeControlled(12);
        CharCliSetAutoFacing(true);
        record.Take();
    }
    void Team(AgentId agent, uint32_t token) { server->Send(AgentMsgValue{ AGENT_MSG_TEAM, agent, token }); }
    // Both clocks, frame by frame, as a live connection runs them.
    void Frames(uint32_t ms, uint32_t frameMs = 10) {
        for (uint32_t t = 0; t < ms; t += frameMs) {
            server->Advance(frameMs);
            AgentAdvance(frameMs);
        }
    }
    static CCharAgent* Char(AgentId agent) { return ICharCli::CharAgentFind(agent); }
    static float FacingAngle(AgentId agent) {
        Vec2 f;
        AgentGetFacingVector(&f, agent);
        return atan2f(f.y, f.x);
    }
    static float Speed(AgentId agent) { return IAgent::Find(WORLD_ASYNC, agent)->m_moveSpeed; }
    // The client messages 62 of the record (angle, fraction), the rest dropped.
    std::vector<std::pair<float, float>> Facings() {
        std::vector<std::pair<float, float>> out;
        for (const std::string& e : record.Take()) {
            auto f = Fields(e);
            if (f.size() == 4 && f[0] == "send" && f[1] == "62")
                out.push_back({ Float(f[2]), Float(f[3]) });
        }
        return out;
    }

    AgentMapQueries m_queries;
};

// ---- Character agents --------------------------------------------------------------------------

// The server's agent messages create the views; control flag bit 0 makes a
// player's agent the controlled character, and a later agent of the same
// player is controlled from its creation.  Once it is gone the walking
// requests send nothing.
TEST_F(CharAgentTest, ControlFlagsBindTheControlledCharacter) {
    links->recordViews = true;
    CreateCharacter(12, PLAYER + 5);
    CreateCharacter(40, MONSTER + 1, 300, 100);
    EXPECT_EQ(record.Take(), (Events{ "av CharCreate 12 " + std::to_string(PLAYER + 5) + " 5",
                                      "av CharCreate 40 " + std::to_string(MONSTER + 1) + " 0" }));
    CharCliContext* context = ICharCli::Ctx();
    EXPECT_EQ(context->playerControlledChar, nullptr) << "player 5 is not known to be ours yet";
    CharCliWalkToPoint(MapPoint{ 500, 500, 0, nullptr });
    EXPECT_TRUE(record.Take().empty());

    MakeControlled(12, 3);
    EXPECT_EQ(record.Take(), (Events{ "ui AgentInitReporting", "ui ControlledChanged 5", "av FocusAgent 12" }));
    ASSERT_EQ(context->playerControlledChar, Char(12));
    EXPECT_EQ(context->controlledPlayerId, 5u);
    EXPECT_TRUE(Char(12)->m_flags & CHAR_FLAG_CONTROLLED);
    EXPECT_FALSE(Char(40)->m_flags & CHAR_FLAG_CONTROLLED);

    // A team change gives the view the agent's allegiance anew.
    Team(40, 9);
    EXPECT_EQ(record.Take(), (Events{ "av Allegiance 40 " + std::to_string(CharCliAgentGetAllegiance(40)) }));

    // The server's mismatches are logged and change nothing: a monster is
    // never controlled, and a controlled character of another team stays
    // the controlled one.
    MakeControlled(40);
    EXPECT_EQ(context->playerControlledChar, Char(12));
    EXPECT_NE(Log().find("only a player's agent can be controlled"), std::string::npos);
    Send(TeamToken(3));
    MakeControlled(12);
    EXPECT_NE(Log().find("team token 0 is not the player's 3"), std::string::npos);
    EXPECT_EQ(context->playerControlledChar, Char(12));
    Send(TeamToken(0));
    record.Take();

    server->Destroy(12);
    EXPECT_EQ(record.Take(), Events{ "av CharDestroy 12" });
    EXPECT_EQ(context->playerControlledChar, nullptr);
    CharCliWalkToPoint(MapPoint{ 500, 500, 0, nullptr });
    CharCliMapPoint(MapPoint{ 500, 500, 0, nullptr });
    CharCliTurn(1);
    EXPECT_TRUE(record.Take().empty());

    CreateCharacter(13, PLAYER + 5);
    EXPECT_EQ(context->playerControlledChar, Char(13));
    // A player of another team leaving takes its stored character data along.
    CreateCharacter(14, PLAYER + 6);
    Team(14, 7);
    record.Take();
    server->Destroy(14);
    EXPECT_EQ(record.Take(), (Events{ "av Forget 14", "av CharDestroy 14" }));
    EXPECT_EQ(context->playerControlledChar, Char(13));
}

// What the server sets through value channels, server flags and equipment.
TEST_F(CharAgentTest, ChannelsFlagsAndEquipment) {
    Controlled();
    CreateCharacter(40, MONSTER + 1, 100, 300);
    CCharAgent* me = Char(12);

    // Channel 8 holds the character and stops keyboard turning at once.
    CharCliTurn(1);
    Send(Words(158, { 8, 12, 1 }));
    EXPECT_EQ(me->turnInput, 0.0f);
    EXPECT_EQ(CharCliControlledIsImmobilised(), 1u);
    Frames(500);
    EXPECT_EQ(IAgent::Find(WORLD_ASYNC, 12)->m_rotationRate, 0.0f) << "the endless turn ended";
    Send(Words(158, { 8, 12, 0 }));
    EXPECT_EQ(CharCliControlledIsImmobilised(), 0u);
    EXPECT_TRUE(me->timerFlags & CHAR_TIMER_FACING);

    // Channels 4 and 50 remember where the source stood, for 2.5 s.
    Send(Words(159, { 4, 12, 40, 0 }));
    EXPECT_EQ(me->sourcePoint.x, 100.0f);
    EXPECT_EQ(me->sourcePoint.y, 300.0f);
    EXPECT_EQ(CharCliControlledRecentSource(), 1u);
    Frames(2490);
    EXPECT_EQ(CharCliControlledRecentSource(), 1u);
    Frames(10);
    EXPECT_EQ(CharCliControlledRecentSource(), 0u);

    // Float channels 5, 51, 61 keep a value that 60 and 4 clear; 13 a word.
    Send(std::move(Words(162, { 61, 12, 0 }).F32(0.75f)));
    EXPECT_EQ(me->channelValue, 0.75f);
    Send(Words(159, { 60, 12, 0, 0 }));
    EXPECT_EQ(me->channelValue, 0.0f);
    Send(Words(158, { 13, 12, 77 }));
    EXPECT_EQ(me->spare[1], 77u);

    // Position 0's item type; emptied it is ITEM_TYPES.
    links->itemTypes = { { 500, 2 } };
    Send(Words(110, { 12, 0, 500 }));
    EXPECT_EQ(CharCliCharGetWeaponType(12), 2u);
    Send(Words(110, { 12, 0, 0 }));
    EXPECT_EQ(CharCliCharGetWeaponType(12), (uint32_t)ITEM_TYPES);

    // Server flag 0x10 ends the walk; clearing it looks at the facing again.
    LineMap::pathPoints = 3;
    CharCliWalkToPoint(MapPoint{ 1000, 100, 0, nullptr });
    Frames(20);
    Send(Words(239, { 12, CHAR_SERVER_FLAG_DEAD }));
    Frames(20);
    Vec2 v;
    AgentGetVelocity(&v, 12);
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(Char(12)->m_path[0].x, INFINITY) << "the rest of the path is dropped";
    Send(Words(239, { 12, 0 }));
    EXPECT_TRUE(me->timerFlags & CHAR_TIMER_FACING);
}

// A monster class with flag 0x1000 never turns toward a source; others do.
TEST_F(CharAgentTest, NeverTurningClassKeepsItsFacing) {
    Send(MonsterClass(1, { 0, 0, 0, 0, 0x1000 }, 0, 0, L""));
    Send(MonsterClass(2, { 0, 0, 0, 0, 0 }, 0, 0, L""));
    CreateCharacter(40, MONSTER + 1, 100, 100);
    CreateCharacter(41, MONSTER + 2, 100, 500);
    CreateCharacter(42, MONSTER + 2, 500, 300);
    EXPECT_TRUE(Char(40)->m_flags & CHAR_FLAG_NEVER_TURNS);
    Send(Words(159, { 4, 40, 42, 0 }));
    Send(Words(159, { 50, 41, 42, 0 }));
    Frames(2000);
    EXPECT_EQ(FacingAngle(40), 0.0f);
    EXPECT_NEAR(FacingAngle(41), atan2f(-200, 400), 1e-3f);
}

// ---- Walking ------------------------------------------------------------------------------------

// The facing update turns toward faceDir 250 ms after it is asked, reporting
// the turn as client message 62; a turn under 6 degrees is neither made nor
// reported, 60 degrees and more use the full rate.
TEST_F(CharAgentTest, FacingTurnsAreReported) {
    Controlled();
    const struct {
        float degrees;
        float fraction;  // 0: no report
    } rows[] = { { 5, 0 }, { 30, 0.5f }, { -45, 0.75f }, { 60, 1 }, { 170, 1 }, { -100, 1 } };
    for (const auto& row : rows) {
        float from = FacingAngle(12);
        float target = from + row.degrees * PI_F / 180;
        if (target > PI_F)
            target -= 2 * PI_F;
        CharCliFaceDirection(Vec2{ cosf(target), sinf(target) });
        Frames(240);
        EXPECT_TRUE(Facings().empty()) << row.degrees << ": not before 250 ms";
        Frames(2000);
        auto sent = Facings();
        if (!row.fraction) {
            EXPECT_TRUE(sent.empty()) << row.degrees;
            EXPECT_EQ(FacingAngle(12), from) << row.degrees;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << row.degrees;
        EXPECT_EQ(Bits(sent[0].first), Bits(atan2f(sinf(target), cosf(target)))) << row.degrees;
        EXPECT_NEAR(sent[0].second, row.fraction, 1e-4f) << row.degrees;
        EXPECT_NEAR(FacingAngle(12), sent[0].first, 1e-3f) << row.degrees << ": the turn was made";
    }
    // Without automatic facing nothing turns.
    CharCliSetAutoFacing(false);
    CharCliFaceDirection(Vec2{ 0, -1 });
    Frames(1000);
    EXPECT_TRUE(Facings().empty());
}

// Keyboard turning: a change of input while standing is reported once, the
// same input again is not; stopping the keys reports the angle reached with
// fraction 1; while the character runs nothing is reported.
TEST_F(CharAgentTest, KeyboardTurning) {
    Controlled();
    CharCliTurn(1);
    CharCliTurn(1);
    CharCliTurn(-0.5f);
    Frames(200);
    CharCliTurn(0);
    float stopped = FacingAngle(12);
    auto sent = Facings();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], std::make_pair((float)INFINITY, 1.0f));
    EXPECT_EQ(sent[1], std::make_pair(-(float)INFINITY, 0.5f));
    EXPECT_EQ(sent[2], std::make_pair(stopped, 1.0f));
    EXPECT_NEAR(stopped, -0.2f * 0.5f * 2.0943952f, 0.03f) << "200 ms at half the rate";

    CharCliWalkToPoint(MapPoint{ 2000, 100, 0, nullptr });
    Frames(50);
    CharCliTurn(1);
    CharCliTurn(0);
    EXPECT_TRUE(Facings().empty()) << "running";
}

// Keyboard walking: the walk mode from the two inputs and the speed from the
// mode and from how far the map's first point lies from the walk direction.
TEST_F(CharAgentTest, KeyboardWalkModesAndSpeeds) {
    Controlled();
    const struct {
        float    forward, sideways;
        bool     turned;  // the map's points turn 90 degrees away
        uint32_t code;
        float    speed;
    } rows[] = {
        { 1, 0, false, 1, 1.0f },   { 1, -1, false, 2, 1.0f },  { 1, 1, false, 3, 1.0f },
        { -1, 0, false, 4, 0.66f }, { -1, -1, false, 5, 0.66f }, { -1, 1, false, 6, 0.66f },
        { 0, -1, false, 7, 0.75f }, { 0, 1, false, 8, 0.75f },   { 0, 0, false, 1, 1.0f },
        { 1, 0, true, 1, 0.33f },
    };
    for (const auto& row : rows) {
        LineMap::walkTurned = row.turned;
        CharCliWalkDirection(Vec2{ 1, 0 }, 2, row.forward, row.sideways, true);
        auto sent = record.Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], "send 59 " + std::to_string(Bits(100)) + " " + std::to_string(Bits(100)) + " 0 " +
                               std::to_string(Bits(2)) + " 0 " + std::to_string(row.code))
            << row.forward << " " << row.sideways;
        EXPECT_NEAR(Speed(12), row.speed, 1e-5f) << row.forward << " " << row.sideways;
        EXPECT_EQ(Char(12)->walkMode, row.code);
        EXPECT_EQ(Char(12)->m_path[0].x, row.turned ? 100.0f : 200.0f) << "the second point waits";
        CCharAgent* me = Char(12);
        me->walkDir = Vec2{ 0, 0 };
        me->walkMode = 0;
    }
    // No step: the character stops (and nothing is sent unless asked).
    LineMap::walkPoints = 0;
    CharCliWalkDirection(Vec2{ 1, 0 }, 2, 1, 0, false);
    EXPECT_EQ(record.Take(), Events{ "ui ControlledStopped" });
    EXPECT_EQ(Char(12)->m_path[0].x, INFINITY);
}

// What the game camera reads of the controlled character (its walking
// direction, a walk asked for within 2.5 s) and the mark it sets while the
// eye is inside it, apart from the character's own flags.
TEST_F(CharAgentTest, TheCameraReadsTheWalkAndMarksTheEyeInside) {
    CharCliSetCameraInside(true);
    EXPECT_FALSE(CharCliIsCameraInside()) << "no controlled character";
    Controlled();
    EXPECT_EQ(CharCliGetMoveDirection().x, 0.0f);
    EXPECT_FALSE(CharCliMovedRecently());
    LineMap::pathPoints = 10;
    CharCliWalkToPoint(MapPoint{ 1100, 100, 0, nullptr });
    Frames(500);
    EXPECT_NEAR(CharCliGetMoveDirection().x, 1.0f, 1e-4f);
    EXPECT_NEAR(CharCliGetMoveDirection().y, 0.0f, 1e-4f);
    EXPECT_TRUE(CharCliMovedRecently());
    Frames(2100);
    EXPECT_FALSE(CharCliMovedRecently());

    const uint32_t flags = Char(12)->m_flags;
    CharCliSetCameraInside(true);
    EXPECT_TRUE(CharCliIsCameraInside());
    EXPECT_EQ(Char(12)->m_flags & ~CHAR_FLAG_CAMERA_INSIDE, flags);
    CharCliSetCameraInside(false);
    EXPECT_FALSE(CharCliIsCameraInside());
    EXPECT_EQ(Char(12)->m_flags, flags);
}

// Walking to a point: the path's first point is walked to at once, the
// next ones (at most 8) wait as knots, each taken when the engine reports
// the step reached with the current number; an old number ends the walk.
TEST_F(CharAgentTest, PathKnotsAndStepNumbers) {
    Controlled();
    LineMap::pathPoints = 10;
    CharCliWalkToPoint(MapPoint{ 1100, 100, 0, nullptr });
    EXPECT_EQ(record.Take(), (Events{ "send 60 " + std::to_string(Bits(1100)) + " " + std::to_string(Bits(100)) + " 0" }));
    EXPECT_EQ(LineMap::lastMaxPoints, 9u);
    CCharAgent* me = Char(12);
    EXPECT_EQ(me->moveMode, 1u);
    EXPECT_EQ(me->m_path[0].x, 300.0f);
    EXPECT_EQ(me->m_path[7].x, 1000.0f) << "eight knots; the map's tenth point is not asked for";
    const uint32_t first = me->moveSequence;

    // The knots are taken one by one (100 units a second) until the walk
    // ends at the ninth point.
    Frames(1500);
    EXPECT_EQ(me->moveSequence, first + 1);
    EXPECT_EQ(me->m_path[0].x, 400.0f);
    EXPECT_EQ(me->m_path[6].x, 1000.0f);
    EXPECT_EQ(me->m_path[7].x, INFINITY);
    Frames(10000);
    MapPoint at;
    AgentGetPosition(&at, 12);
    EXPECT_NEAR(at.x, 1000, 1);
    EXPECT_EQ(me->m_path[0].x, INFINITY);
    EXPECT_EQ(me->moveSequence, 0u) << "the path is reset when the last step is reached";

    // A step reported with an old number stops following the path.
    CharCliWalkToPoint(MapPoint{ 2000, 100, 0, nullptr });
    ICharCli::CharCliCharFollowPath(me, me->moveSequence - 1);
    EXPECT_EQ(me->m_path[0].x, INFINITY);
    EXPECT_EQ(me->moveSequence, 0u);

    // The map's rectangle: the upper bound is outside.
    record.Take();
    CharCliWalkToPoint(MapPoint{ 10000, 100, 0, nullptr });
    CharCliMapPoint(MapPoint{ 10000, 100, 0, nullptr });
    CharCliMapPoint(MapPoint{ 0, 0, 0, nullptr });
    EXPECT_EQ(record.Take(), (Events{ "send 70 0 0 0" }));
}

// A session of walking and turning gives this sequence of client messages
// 62, the same bits on both targets (single precision throughout).
TEST_F(CharAgentTest, WalkingSessionFacingSequence) {
    Controlled();
    // Sideways walk (mode 8): the character faces across its way (-x), and
    // turns back to its face direction (+x) once the walk is over.
    CharCliWalkDirection(Vec2{ 0, 1 }, 1, 0, 1, false);
    Frames(100);
    EXPECT_NEAR(FacingAngle(12), PI_F, 1e-3f);
    Frames(4900);
    EXPECT_EQ(FacingAngle(12), 0.0f) << "turned back";
    // A keyboard turn left while standing, stopped after 300 ms.
    CharCliTurn(-1);
    Frames(300);
    CharCliTurn(0);
    const float stopped = FacingAngle(12);
    EXPECT_NEAR(stopped, -0.3f * 2.0943952f, 0.03f);
    // Walking to a point behind: the walk ends facing the way it went, so
    // no turn is left to report.
    CharCliWalkToPoint(MapPoint{ 100, 600, 0, nullptr });
    Frames(8000);
    // Asked to face -x: a half turn at the full rate.
    CharCliFaceDirection(Vec2{ -1, 0 });
    Frames(2000);

    auto sent = Facings();
    const std::vector<std::pair<float, float>> expected = {
        { 0.0f, 1.0f },
        { -(float)INFINITY, 1.0f },
        { stopped, 1.0f },
        { atan2f(0.0f, -1.0f), 1.0f },
    };
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(Bits(sent[i].first), Bits(expected[i].first)) << i;
        EXPECT_EQ(Bits(sent[i].second), Bits(expected[i].second)) << i;
    }
}

// ---- The observer --------------------------------------------------------------------------

// Teams ranked by what happens near the focus: the focus agent and the
// manual selection count 100, an agent within 1250 units 1, within 2000
// units (exactly 2000 included) 0.5, farther 0.25.  The ranking runs on each
// observe message and every 5 s after; without a focus it sends nothing and
// the timer stops.
TEST_F(CharAgentTest, ObserverRanksTeamsNearTheFocus) {
    links->recordViews = true;
    Send(MonsterClass(1, { 0, 0, 0, 0, 0x10 }, 0, 0, L""));
    const struct {
        AgentId  agent;
        uint32_t classWord;
        float    x, y;
        uint32_t team;
    } agents[] = {
        { 21, PLAYER + 1, 1000, 1000, 100 }, { 22, PLAYER + 2, 3000, 1000, 200 }, { 23, PLAYER + 3, 1000, 2250, 300 },
        { 40, MONSTER + 1, 9000, 9000, 300 }, { 41, MONSTER + 1, 1000, 1500, 400 },  // 400: no player
    };
    for (const auto& a : agents) {
        CreateCharacter(a.agent, a.classWord, a.x, a.y);
        Team(a.agent, a.team);
        if (a.classWord >= PLAYER)
            Send(PlayerCharacter(a.classWord - PLAYER, a.agent, 0, 0, 0, L"Obs"));
    }
    record.Take();

    Send(Words(171, { 21, 0 }));
    // 100: the focus; 200: exactly 2000 units; 300: 1250 units and a far monster.
    EXPECT_EQ(record.Take(), (Events{ "av FocusAgent 21", "ui ObservedTeamsRanked 3 100 300 200" }));
    links->manualSelection = 23;
    Frames(4990);
    EXPECT_TRUE(record.Take().empty());
    Frames(10);
    EXPECT_EQ(record.Take(), (Events{ "ui ObservedTeamsRanked 3 300 100 200" }));

    // A marker the server never described is no focus: nothing is ranked,
    // now or later.
    Send(Words(172, { 7, 1 }));
    EXPECT_EQ(record.Take(), (Events{ "av FocusMarker 7", "av SelectManual 0" }));
    Frames(10000);
    EXPECT_TRUE(record.Take().empty());
    EXPECT_NE(Log().find("marker 7 not reported"), std::string::npos);

    Send(Marker(3, 3000, 1200, 0, 0, 0, L""));
    record.Take();
    Send(Words(172, { 3, 0 }));
    // 200 at 200 units; 100 and 300 just beyond 2000 units, 300 with its
    // monster too.
    EXPECT_EQ(record.Take(), (Events{ "av FocusMarker 3", "ui ObservedTeamsRanked 3 200 300 100", "av SelectManual 0" }));
    // 100 exactly 1250 units away, 200 farther than 2000.
    Send(Words(171, { 23, 1 }));
    EXPECT_EQ(record.Take(), (Events{ "av FocusAgent 23", "ui ObservedTeamsRanked 3 300 100 200", "av SelectManual 23" }));
    CharCliContextReset();
    Frames(6000);
    EXPECT_TRUE(record.Take().empty()) << "the reset stops the timer";
}

// ---- Mercenaries ---------------------------------------------------------------------------------

// A mercenary is a pooled hero with the player's look: clearing it disables
// the hero and drops the look, setting it takes the composite's summary;
// both kick the hero in an outpost and send client message 84.
TEST_F(CharAgentTest, MercenaryRequests) {
    Send(Words(114, { 5, 10, 3, 5, 0, 0, 0, 0 }));
    links->summary = 0x77;
    record.Take();
    links->mapKind = MISSION_MAP_OUTPOST;
    CharCliMercenarySet(5, 2);
    EXPECT_EQ(record.Take(), (Events{ "send 29 5", "send 84 5 3" }));
    EXPECT_EQ(CharCliHeroGetData(5)->playerLook, 0x77u);
    CharCliMercenaryClear(5);
    EXPECT_EQ(record.Take(), (Events{ "ui HeroDisabled 5 0 10 1", "send 29 5", "send 84 5 0" }));
    EXPECT_EQ(CharCliHeroGetData(5)->playerLook, 0u);
    links->mapKind = MISSION_MAP_GAME;
    CharCliMercenarySet(5, 0);
    EXPECT_EQ(record.Take(), (Events{ "send 84 5 1" }));
}

}  // namespace charagent
