// The agent object and the grid: the documented vectors, the grid against a
// brute-force search, motion, turning, and collisions on the fake map.
#include "agentharness.h"

#include <math.h>

#include <random>
#include <set>

using namespace agt;
using namespace IAgent;

namespace {

const float kPi = 3.14159265f;

class AgentCore : public AgentTest {
protected:
    // A standing agent of definition 1 (radius 20, maximum speed 100).
    void Add(AgentId agent, float x, float y, uint32_t flags = AGENT_FLAG_COLLIDE) {
        server.Create(Scripter::Standing(agent, x, y, flags));
    }
    static MapPoint At(float x, float y) { return MapPoint{ x, y, 0, nullptr }; }
};

}  // namespace

TEST(AgentGridVectors, CellRectanglesAndTheWorldRectangle) {
    struct Case {
        float x, y, r;
        CellRect expected;
    } cases[] = {
        { 1000, 1000, 100, { 0, 0, 1, 1 } },
        { 2048, 0, 10, { 0, -1, 2, 1 } },  // the cells left of x = 2048 and below y = 0 touch the circle
        { -1, -1, 0, { -1, -1, 0, 0 } },
        { 4096, 4096, 2048, { 0, 0, 4, 4 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridCellRect(c.x, c.y, c.r), c.expected) << c.x << ", " << c.y << " r " << c.r;

    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);
    AgentSetWorldRect(MapRect{ 0, 0, 10000, 10000 });
    const MapRect& d = Ctx()->worldDims;
    EXPECT_EQ(d.x0, -1024.0f);
    EXPECT_EQ(d.x1, 11024.0f);
    EXPECT_EQ(Ctx()->world[WORLD_ASYNC].grid.Dims(), (CellRect{ -1, -1, 6, 6 }));
    // A map far larger than any terrain still gets a bounded grid.
    AgentSetWorldRect(MapRect{ -1e9f, -1e9f, 1e9f, 1e9f });
    const CellRect& big = Ctx()->world[WORLD_SYNC].grid.Dims();
    EXPECT_LE(big.x1 - big.x0, GRID_MAX_SPAN);
    EXPECT_TRUE(Ctx()->world[WORLD_SYNC].grid.ContainsPoint(Ctx()->worldDims.x1, Ctx()->worldDims.y1));
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(AgentGridVectors, QueriesAgreeWithBruteForce) {
    AgentGrid grid;
    TArray<CAgent*> none;
    grid.SetDims(CellRect{ -4, -4, 12, 12 }, none);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(-6, 13), size(0, 4);
    std::vector<CellRect> stored(1000);
    auto makeRect = [&]() {
        int x0 = cell(random), y0 = cell(random);
        return CellRect{ (int16_t)x0, (int16_t)y0, (int16_t)(x0 + size(random)), (int16_t)(y0 + size(random)) };
    };
    auto overlaps = [](CellRect a, CellRect b) {
        return !a.IsEmpty() && !b.IsEmpty() && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (unsigned round = 0; round < 3; ++round) {
        for (AgentId id = 1; id < stored.size(); ++id)
            grid.Move(0, id, &stored[id], makeRect());
        CBitArray found;
        for (unsigned q = 0; q < 200; ++q) {
            CellRect rect = makeRect();
            grid.Query(&found, 0, rect);
            CellRect clamped = rect;
            if (!clamped.IsEmpty())
                grid.Clamp(&clamped);
            for (AgentId id = 1; id < stored.size(); ++id)
                ASSERT_EQ(found.Test(id), overlaps(stored[id], clamped)) << "agent " << id << " query " << q;
        }
    }
    // The same rectangle again changes nothing; taking the last agent out of
    // a cell shortens its words back to the others'.
    CellRect same = stored[5];
    EXPECT_FALSE(grid.Move(0, 5, &stored[5], same));
    for (AgentId id = 1; id < stored.size(); ++id)
        grid.Move(0, id, &stored[id], CellRect{});
    CBitArray found;
    grid.Query(&found, 0, CellRect{ -4, -4, 12, 12 });
    EXPECT_EQ(found.WordCount(), 0u);
    grid.Move(0, 999, &stored[999], CellRect{ 0, 0, 1, 1 });
    grid.Move(0, 3, &stored[3], CellRect{ 0, 0, 1, 1 });
    grid.Move(0, 999, &stored[999], CellRect{});
    grid.Query(&found, 0, CellRect{ 0, 0, 1, 1 });
    EXPECT_EQ(found.WordCount(), 1u);
}

TEST_F(AgentCore, ApiVectors) {
    EXPECT_FALSE(AgentIsValid(0));
    AgentDef def = 7;
    void* object = &def;
    EXPECT_FALSE(AgentGetObject(12345, &def, &object));
    EXPECT_EQ(def, 0u);
    EXPECT_EQ(object, nullptr);
    AgentRegisterDef(8, nullptr);  // the last slot is a slot

    Add(1, 1000, 1000);
    EXPECT_TRUE(AgentIsValid(1));
    EXPECT_TRUE(AgentGetObject(1, &def, &object));
    EXPECT_EQ(def, 1u);
    EXPECT_EQ(object, (void*)0x1001);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { NOTIFY_CREATE, 1, 0, 0 } }));
    EXPECT_EQ(client.createData, std::vector<uint32_t>{ 0x5001 });

    // Rotation rates clamp to [pi/100, 20 pi]: a quarter turn at 0.001 takes 50 s, at 100 25 ms.
    struct Rate {
        float asked;
        uint32_t ms;
    } rates[] = { { 0.001f, 50000 }, { 100, 25 }, { kPi / 2, 1000 } };
    for (const Rate& r : rates) {
        AgentRotateTo(1, 0, 1, 0);
        Run(1000);
        uint32_t start = Async(1)->WorldTime();
        AgentRotateTo(1, kPi / 2, r.asked, 0);
        EXPECT_NEAR((double)(Async(1)->m_timeRotationEnd - start), r.ms, 1) << r.asked;
    }
    // The move-speed bounds are inclusive.
    AgentMoveToPoint(1, At(1100, 1000), AGENT_MIN_MOVE_SPEED, 1, 0);
    AgentMoveToPoint(1, At(1100, 1000), AGENT_MAX_MOVE_SPEED, 1, 0);
}

TEST_F(AgentCore, MovesArriveOnTime) {
    Add(1, 1000, 1000);
    server.Send(AgentMsgSpeed{ AGENT_MSG_MAX_SPEED, 1, 100 });
    client.Take();
    // 100 units at 100 x 0.5 units a second: 2000 ms, the midpoint at 1000.
    AgentMoveToPoint(1, At(1100, 1000), 0.5f, 1, 77);
    Run(1000);
    EXPECT_FLOAT_EQ(Pos(1).x, 1050);
    Vec2 v;
    AgentGetVelocity(&v, 1);
    EXPECT_FLOAT_EQ(v.x, 50);
    Run(999);
    EXPECT_TRUE(client.Take().empty());
    Run(1);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 77 } }));
    EXPECT_FLOAT_EQ(Pos(1).x, 1100);
    AgentGetVelocity(&v, 1);
    EXPECT_EQ(v.x, 0.0f);

    // One unit or less: placed at once, arriving at the next ms.
    AgentMoveToPoint(1, At(1100.5f, 1000.5f), 1, 1, 78);
    EXPECT_FLOAT_EQ(Pos(1).x, 1100.5f);
    AgentAdvance(0);
    EXPECT_TRUE(client.Take().empty());
    Run(1);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 78 } }));

    // A stop names its value whether or not the agent walked; like every
    // notification it is told at the next flush.
    AgentStop(1, 79);
    EXPECT_TRUE(client.notices.empty());
    AgentAdvance(0);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 79 } }));
}

TEST_F(AgentCore, TurnsTakeTheShortWayAndEndlessTurnsRunUntilStopped) {
    Add(1, 1000, 1000);
    client.Take();
    Vec2 facing = { cosf(3.0f), sinf(3.0f) };
    AgentSetFacing(1, facing, 1);
    AgentRotateTo(1, -3.0f, 1.0f, 5);
    // 2 pi - 6 = 0.283 rad at 1 rad/s, across +-pi.
    uint32_t ms = Async(1)->m_timeRotationEnd - Async(1)->WorldTime();
    EXPECT_EQ(ms, 283u);
    Run(100);
    Vec2 f;
    AgentGetFacingVector(&f, 1);
    EXPECT_NEAR(atan2f(f.y, f.x), 3.1f, 1e-3);
    Run(183);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_ROTATE_DONE, 1, 0, 5 } }));
    AgentGetFacingVector(&f, 1);
    EXPECT_NEAR(atan2f(f.y, f.x), -3.0f, 1e-5);

    // An endless turn: a full circle and more, until stopped.
    AgentRotateTo(1, -INFINITY, 2 * kPi, 6);
    Run(10000);
    EXPECT_TRUE(client.Take().empty());
    AgentGetFacingVector(&f, 1);
    EXPECT_NEAR(atan2f(f.y, f.x), -3.0f, 1e-2);
    Run(250);  // a quarter turn clockwise
    AgentGetFacingVector(&f, 1);
    EXPECT_NEAR(atan2f(f.y, f.x), -3.0f - kPi / 2 + 2 * kPi, 1e-2);
    AgentStopRotation(1, 7);
    AgentAdvance(0);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_ROTATE_STOPPED, 1, 0, 7 } }));

    // A new turn starts from the angle the running one reached.
    AgentRotateTo(1, 0, 10, 0);
    Run(1000);
    AgentRotateTo(1, kPi / 2, 1.0f, 0);
    Run(500);
    AgentRotateTo(1, kPi / 2, 2.0f, 0);
    EXPECT_EQ(Async(1)->m_timeRotationEnd - Async(1)->WorldTime(), (uint32_t)((kPi / 2 - 0.5f) / 2 * 1000));
    Run(1000);
    client.Take();

    // Turning while walking: ignored, unless the rotation persists; a move
    // cancels a turn unless it persists.
    AgentMoveToPoint(1, At(2000, 1000), 1, 0, 0);
    AgentRotateTo(1, 1.0f, 1.0f, 0);
    EXPECT_FALSE(Async(1)->IsRotating());
    server.Send(AgentMsgValue{ AGENT_MSG_FLAGS, 1, AGENT_FLAG_COLLIDE | AGENT_FLAG_PERSISTENT_ROTATION });
    AgentRotateTo(1, 1.0f, 1.0f, 0);
    EXPECT_TRUE(Async(1)->IsRotating());
    AgentMoveToPoint(1, At(2000, 1100), 1, 0, 0);
    EXPECT_TRUE(Async(1)->IsRotating());
}

TEST_F(AgentCore, ASegmentThatEndedBeforeCreationArrivesAtTheNextAdvance) {
    Frames(5000);
    AgentMsgCreate m = Scripter::Standing(1, 1000, 1000);
    uint32_t now = AgentGetSyncTime();
    m.stopTime = now - 300;
    m.pointTime = now - 1300;
    m.velocity[0] = 100;
    m.targetPoint[0] = m.segmentPoint[0] = 1100;
    m.targetPoint[1] = m.segmentPoint[1] = 1000;
    server.Create(m);
    client.Take();
    EXPECT_FLOAT_EQ(Pos(1).x, 1100);
    AgentAdvance(0);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 0 } }));
    EXPECT_FALSE(Async(1)->IsMoving());
    server.Advance(0);
    EXPECT_FALSE(Sync(1)->IsMoving());
}

TEST_F(AgentCore, WalkersStopAtTheirContactDistance) {
    struct Case {
        const char* what;
        AgentDef    otherDef;
        uint32_t    team;
        float       stopAt;  // centre distance
    } cases[] = {
        { "same definition", 1, 0, 20 + 20 + 56 },
        { "other definition", 2, 0, 20 + 20 },
        { "teammates", 1, 9, 2 * 10 },
    };
    for (const Case& c : cases) {
        AgentMsgCreate walker = Scripter::Standing(1, 1000, 1000);
        AgentMsgCreate stander = Scripter::Standing(2, 1500, 1000);
        stander.agentDef = c.otherDef;
        float teamRadius = 10;
        for (AgentMsgCreate* m : { &walker, &stander }) {
            m->teamToken = c.team;
            memcpy(&m->teamRadius, &teamRadius, 4);
        }
        server.Create(walker);
        server.Create(stander);
        client.Take();
        // Its target just beyond the other, so no detour helps.
        AgentMoveToPoint(1, At(1510, 1000), 1, 1, 3);
        Frames(6000);
        EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 3 } })) << c.what;
        // Within the distance walked in one ms.
        EXPECT_NEAR(Pos(2).x - Pos(1).x, c.stopAt, 0.11f) << c.what;
        AgentClearAll(true);
        client.Take();
    }

    // Walking into the target agent arrives and names it.
    AgentMsgCreate walker = Scripter::Standing(1, 1000, 1000);
    walker.pointTime = AgentGetSyncTime();
    walker.stopTime = walker.pointTime + 5000;
    walker.velocity[0] = 100;
    walker.targetPoint[0] = walker.segmentPoint[0] = 1500;
    walker.targetPoint[1] = walker.segmentPoint[1] = 1000;
    walker.targetAgent = 2;
    server.Create(Scripter::Standing(2, 1500, 1000));
    server.Create(walker);
    client.Take();
    Frames(6000);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_ARRIVED, 1, 2, 0 } }));
    EXPECT_NEAR(Pos(2).x - Pos(1).x, 96, 0.11f);
}

TEST_F(AgentCore, ObstaclesStopOrAreWalkedAround) {
    map.circles = { { 1500, 1000, 50 } };
    Add(1, 1000, 1000);
    client.Take();
    // The target inside the obstacle: stopped on touching it.
    AgentMoveToPoint(1, At(1500, 1000), 1, 1, 4);
    Frames(8000);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 4 } }));
    EXPECT_NEAR(Pos(1).x, 1500 - 50 - 20, 0.11f);

    // A target beyond it: a detour, then the target.
    server.Place(1, 1000, 1000);
    client.Take();
    AgentMoveToPoint(1, At(2000, 1000), 1, 1, 5);
    bool detoured = false;
    for (int i = 0; i < 1000 && client.notices.empty(); ++i) {
        Frames(16);
        Vec2 p = Pos(1);
        detoured |= fabsf(p.y - 1000) > 60;
        ASSERT_GE((p.x - 1500) * (p.x - 1500) + (p.y - 1000) * (p.y - 1000), 69.0f * 69.0f) << "inside the obstacle";
    }
    EXPECT_TRUE(detoured);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 5 } }));
    EXPECT_FLOAT_EQ(Pos(1).x, 2000);

    // Without the arrival check the walker does not stop for an obstacle on its target.
    server.Send(AgentMsgValue{ AGENT_MSG_FLAGS, 1, AGENT_FLAG_COLLIDE | AGENT_FLAG_NO_ARRIVE_CHECK });
    AgentMoveToPoint(1, At(1500, 1000), 1, 1, 6);
    Frames(8000);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 6 } }));
}

TEST_F(AgentCore, RandomWalkersNeverOverlap) {
    // 300 walkers on a 20 x 15 lattice 300 units apart, each walking to
    // random points and picking another when it arrives or is stopped.
    map.circles = { { 3150, 2550, 100 }, { 5550, 3150, 80 } };
    const unsigned kWalkers = 300;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(200, 7000);
    for (AgentId id = 1; id <= kWalkers; ++id) {
        float x = 300.0f + 300.0f * ((id - 1) % 20), y = 300.0f + 300.0f * ((id - 1) / 20);
        AgentMsgCreate m = Scripter::Standing(id, x, y);
        m.maxSpeed = 150 + (float)(id % 7) * 20;
        server.Create(m);
    }
    client.Take();
    auto walk = [&](AgentId id) { AgentMoveToPoint(id, At(place(random), place(random)), 1, 1, id); };
    for (AgentId id = 1; id <= kWalkers; ++id)
        walk(id);
    float worst = 0;
    unsigned stops = 0, arrivals = 0;
    for (uint32_t t = 0; t < 60000; t += 16) {
        Frames(16);
        std::vector<Notice> notices = client.Take();
        std::set<AgentId> again;
        for (const Notice& n : notices) {
            stops += n.code == AGENT_NOTIFY_MOVE_STOPPED;
            arrivals += n.code == AGENT_NOTIFY_MOVE_ARRIVED;
            again.insert(n.agent);
        }
        for (AgentId id : again)
            walk(id);
        std::vector<Vec2> p(kWalkers + 1);
        for (AgentId id = 1; id <= kWalkers; ++id)
            p[id] = Pos(id);
        for (AgentId a = 1; a <= kWalkers; ++a)
            for (AgentId b = a + 1; b <= kWalkers; ++b) {
                float d = sqrtf((p[a].x - p[b].x) * (p[a].x - p[b].x) + (p[a].y - p[b].y) * (p[a].y - p[b].y));
                worst = fmaxf(worst, 40 - d);
            }
    }
    EXPECT_LE(worst, 1.0f) << "deepest overlap";
    EXPECT_GT(arrivals, 100u);
    EXPECT_GT(stops, 100u);
}

TEST_F(AgentCore, AWalkSentPastTheWorldsEdgeEndsThere) {
    // The server's velocity points out of the world; its segment ends far ahead.
    AgentMsgCreate m = Scripter::Standing(1, 10500, 5000);
    m.pointTime = AgentGetSyncTime();
    m.stopTime = m.pointTime + 100000;
    m.velocity[0] = 300;
    m.targetPoint[0] = m.segmentPoint[0] = 10500;
    m.targetPoint[1] = m.segmentPoint[1] = 5100;
    server.Create(m);
    client.Take();
    Frames(4000);
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 0 } }));
    EXPECT_EQ(Pos(1).x, 11024.0f);
    EXPECT_FALSE(Async(1)->IsMoving());
    EXPECT_FALSE(Sync(1)->IsMoving());
    // Nothing is left to wake either twin.
    EXPECT_EQ(Ctx()->world[WORLD_ASYNC].timerQueue.Count(), 0u);
    EXPECT_EQ(Ctx()->world[WORLD_SYNC].timerQueue.Count(), 0u);
}
