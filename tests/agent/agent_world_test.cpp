// The two worlds: the server's messages, the clocks, the lag messages, the
// local twins following their server twins, the player's own agent, the
// position checksum, and the messages refused.
#include "agentharness.h"

#include <math.h>
#include <string.h>

#include <algorithm>

using namespace agt;
using namespace IAgent;

namespace {

class AgentWorlds : public AgentTest {
protected:
    static AgentTimerQueue& Queue(uint32_t world) { return Ctx()->world[world].timerQueue; }
    static float Distance(Vec2 a, MapPoint b) { return sqrtf((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
    static MapPoint SyncNow(AgentId agent) { return Sync(agent)->GetPositionAt(AgentGetSyncTime()); }
    // The async clock's step over one frame of `ms` without a server message.
    static uint32_t SilentFrame(uint32_t ms) {
        uint32_t before = Queue(WORLD_ASYNC).GetTime();
        AgentAdvance(ms);
        return Queue(WORLD_ASYNC).GetTime() - before;
    }
};

const float kQuarterPi = 0.78539816f;

uint32_t Bits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

}  // namespace

TEST_F(AgentWorlds, AScriptIsToldInOrderAndTheLocalWorldFollowsTheServer) {
    server.Create(Scripter::Standing(1, 1000, 1000));
    server.Create(Scripter::Standing(2, 5000, 5000));
    float worst = 0;
    auto frames = [&](uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 16) {
            Frames(16);
            if (!AgentIsValid(1))
                continue;
            int32_t lead = (int32_t)(AgentGetSyncTime() - Queue(WORLD_ASYNC).GetTime());
            worst = fmaxf(worst, Distance(Pos(1), SyncNow(1)) - 100.0f * 0.001f * (float)abs(lead));
        }
    };
    frames(200);
    server.Move(1, 1200, 1000);
    frames(3000);  // a server-driven agent arrives, in the local world too
    server.Move(1, 1200, 2500);
    frames(500);
    server.Place(1, 3000, 3000);  // placed mid-walk: no arrival
    frames(500);
    server.Send(AgentMsgValue{ AGENT_MSG_TEAM, 1, 77 });
    server.Send(AgentMsgValue{ AGENT_MSG_VALUE, 1, 5 });
    server.Move(1, 3300, 3000);
    frames(4000);
    server.Destroy(1);
    frames(100);
    EXPECT_LE(worst, 25.0f) << "the local world strayed from the server's";
    std::vector<Notice> expected = { { NOTIFY_CREATE, 1, 0, 0 },         { NOTIFY_CREATE, 2, 0, 0 },
                                     { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 0 }, { AGENT_NOTIFY_TEAM, 1, 0, 77 },
                                     { AGENT_NOTIFY_VALUE, 1, 1, 5 },       { AGENT_NOTIFY_MOVE_ARRIVED, 1, 0, 0 },
                                     { AGENT_NOTIFY_DESTROY, 1, 0, 0 } };
    std::vector<Notice> got = client.Take();
    std::string text;
    for (const Notice& n : got)
        text += Describe(n) + "; ";
    EXPECT_EQ(got, expected) << text;
    EXPECT_FALSE(AgentIsValid(1));
    EXPECT_TRUE(AgentIsValid(2));
}

TEST_F(AgentWorlds, ServerTimeMessagesMoveBothClocks) {
    struct Case {
        uint32_t behind, elapsed;
        uint32_t asyncStep;
        int32_t  lead;
    } cases[] = {
        { 1500, 100, 1600, 0 },  // more than a second behind: the local world jumps
        { 500, 100, 0, 600 },    // else only the server's world moves; the rate closes the gap
        { 0, 16, 0, 16 },
    };
    for (const Case& c : cases) {
        Queue(WORLD_SYNC).Advance(c.behind);
        uint32_t async = Queue(WORLD_ASYNC).GetTime(), sync = AgentGetSyncTime();
        server.Advance(c.elapsed);
        EXPECT_EQ(AgentGetSyncTime() - sync, c.elapsed);
        EXPECT_EQ(Queue(WORLD_ASYNC).GetTime() - async, c.asyncStep) << c.behind;
        EXPECT_EQ(Ctx()->syncLead, c.lead) << c.behind;
        server.SetTime(AgentGetSyncTime());  // both clocks level again
    }
    // The async clock more than ten seconds ahead catches up with it.
    Queue(WORLD_ASYNC).Advance(20000);
    server.Advance(10);
    server.Advance(10);
    EXPECT_EQ(Queue(WORLD_ASYNC).GetTime(), AgentGetSyncTime());
}

TEST_F(AgentWorlds, TheLocalClockRateFollowsTheLagAndTheLead) {
    FakeConnection connection;
    // 16-ms frames at rate 33 (the server 300 ms ahead): 16, 17, 16, 17.
    Queue(WORLD_SYNC).Advance(300);
    server.Advance(0);
    std::vector<uint32_t> steps;
    for (int i = 0; i < 4; ++i)
        steps.push_back(SilentFrame(16));
    EXPECT_EQ(steps, (std::vector<uint32_t>{ 16, 17, 16, 17 }));

    // A silent server: full rate below 1250 ms, half at 2250, none from 3250.
    server.Advance(0);
    server.SetTime(AgentGetSyncTime());
    struct Step {
        uint32_t lagAfter, step;
    } silent[] = { { 1000, 10 }, { 2250, 5 }, { 3250, 0 }, { 9000, 0 } };
    uint32_t lag = 0;
    for (const Step& s : silent) {
        if (s.lagAfter - lag > 10)
            SilentFrame(s.lagAfter - lag - 10);
        lag = s.lagAfter;
        EXPECT_EQ(SilentFrame(10), s.step) << s.lagAfter;
    }
    // The first frame past 1250 ms told the server once; the first frame
    // after the next time message tells it once that the client caught up.
    EXPECT_EQ(connection.received, std::vector<uint32_t>{ AGENT_MSG_LAGGING });
    server.Advance(16);
    EXPECT_EQ(connection.received, std::vector<uint32_t>{ AGENT_MSG_LAGGING });
    SilentFrame(16);
    SilentFrame(16);
    EXPECT_EQ(connection.received, (std::vector<uint32_t>{ AGENT_MSG_LAGGING, AGENT_MSG_CAUGHT_UP }));
    // Without a connection the rate still acts.
    AgentSetGameConnection(nullptr, nullptr);
    SilentFrame(3300);
    EXPECT_EQ(SilentFrame(10), 0u);
}

TEST_F(AgentWorlds, DriftedLocalTwinsArePlacedOrRedirected) {
    server.Create(Scripter::Standing(1, 1000, 1000));
    server.Move(1, 3000, 1000);
    Frames(1000);
    ASSERT_NEAR(Pos(1).x, SyncNow(1).x, 2.0f);
    // 30 units off the path: placed back onto it.
    CAgent* async = Async(1);
    async->SetPosition(MapPoint{ Pos(1).x, 1030, 0, nullptr });
    AgentAdvance(0);
    EXPECT_NEAR(Pos(1).y, 1000, 0.5f);
    EXPECT_TRUE(async->IsMoving());
    // 20 units off: walks on from there, towards the segment's end.
    async->SetPosition(MapPoint{ Pos(1).x, 1020, 0, nullptr });
    EXPECT_FALSE(async->IsMoving());
    AgentAdvance(0);
    EXPECT_NEAR(Pos(1).y, 1020, 0.01f);
    EXPECT_TRUE(async->IsMoving());
    EXPECT_EQ(async->m_targetPoint.x, 3000.0f);
    EXPECT_EQ(async->m_targetPoint.y, 1000.0f);
}

TEST_F(AgentWorlds, ThePlayersAgentStaysTheirsWhileTheServerAgrees) {
    server.Create(Scripter::Standing(1, 1000, 1000));
    client.Take();
    // The player walks east; the server, a little behind, sends the same walk.
    AgentMoveToPoint(1, MapPoint{ 5000, 1000, 0, nullptr }, 1, 1, 9);
    Frames(500);
    server.Move(1, 5000, 1000);
    EXPECT_TRUE(Ctx()->track.IsControlled(1));
    // The server turning the player's agent leaves the local facing alone.
    server.Send(AgentMsgFacing{ AGENT_MSG_FACING, 1, { 0, 1 }, 1 });
    Vec2 facing;
    AgentGetFacingVector(&facing, 1);
    EXPECT_EQ(facing.x, 1.0f);
    EXPECT_EQ(Sync(1)->m_facingVector.y, 1.0f);
    // A new server walk from a point of the player's path still agrees.
    server.Move(1, 1000, 6000);
    EXPECT_TRUE(Ctx()->track.IsControlled(1));
    EXPECT_EQ(client.Take().size(), 0u);

    // Three seconds on, the server's agent is far from anything the player
    // walked: the server takes it back, and the local twin starts again
    // from the server's.
    Frames(3000);
    server.Move(1, 1000, 8000);
    EXPECT_FALSE(Ctx()->track.IsControlled(1));
    EXPECT_EQ(client.Take(), (std::vector<Notice>{ { AGENT_NOTIFY_MOVE_STOPPED, 1, 0, 9 } }));
    EXPECT_NEAR(Distance(Pos(1), SyncNow(1)), 0, 2.0f);
    EXPECT_EQ(Async(1)->m_targetPoint.y, 8000.0f);
}

TEST_F(AgentWorlds, ThePositionChecksumMatchesASinglePrecisionRecomputation) {
    server.Create(Scripter::Standing(7, 1000.25f, 2000.5f));
    uint32_t start = AgentGetSyncTime();
    server.Move(7, 1300.75f, 2400.125f);
    server.Advance(537);
    server.Stop(7);
    // The server's own arithmetic: unit direction times speed, then 537 ms of it.
    float dx = 1300.75f - 1000.25f, dy = 2400.125f - 2000.5f;
    float length = sqrtf(dx * dx + dy * dy);
    float vx = dx / length * 100.0f, vy = dy / length * 100.0f;
    float x = 1000.25f + vx * 0.001f * (float)(AgentGetSyncTime() - start);
    float y = 2000.5f + vy * 0.001f * (float)(AgentGetSyncTime() - start);
    uint32_t expected = Bits(0.0f) ^ Bits(0.0f) ^ 0u ^ Bits(y) ^ Bits(x);
    EXPECT_EQ(Sync(7)->GetChecksum(), expected);
    Log();
    server.Send(AgentMsgValue{ AGENT_MSG_CHECKSUM, 7, expected });
    EXPECT_EQ(Log(), "");
    server.Send(AgentMsgValue{ AGENT_MSG_CHECKSUM, 7, expected ^ 1 });
    server.Send(AgentMsgValue{ AGENT_MSG_CHECKSUM, 7, expected ^ 2 });
    std::string log = Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("Agent 7 position out of sync with server"), std::string::npos);
    AgentSuppressSyncWarnings();
    server.Send(AgentMsgValue{ AGENT_MSG_CHECKSUM, 7, expected ^ 1 });
    EXPECT_EQ(Log(), "");
}

TEST_F(AgentWorlds, BadMessagesAreRefusedWithALogLine) {
    server.Create(Scripter::Standing(1, 1000, 1000));
    server.Create(Scripter::Standing(2, 5000, 5000));
    server.Move(1, 2000, 1000);
    client.Take();
    Log();
    auto create = [](void (*edit)(AgentMsgCreate*)) {
        AgentMsgCreate m = Scripter::Standing(9, 3000, 3000);
        edit(&m);
        return m;
    };
    struct Case {
        const char*    what;
        AgentMsgCreate msg;
    } creates[] = {
        { "id 0xFFFFFFFF", create([](AgentMsgCreate* m) { m->agent = 0xFFFFFFFF; }) },
        { "id 1e9", create([](AgentMsgCreate* m) { m->agent = 1000000000; }) },
        { "id 0", create([](AgentMsgCreate* m) { m->agent = 0; }) },
        { "duplicate", create([](AgentMsgCreate* m) { m->agent = 1; }) },
        { "definition 0", create([](AgentMsgCreate* m) { m->agentDef = 0; }) },
        { "definition 9", create([](AgentMsgCreate* m) { m->agentDef = 9; }) },
        { "unregistered definition", create([](AgentMsgCreate* m) { m->agentDef = 6; }) },
        { "NaN position", create([](AgentMsgCreate* m) { m->position[0] = NAN; }) },
        { "outside the world", create([](AgentMsgCreate* m) { m->position[1] = 20000; }) },
        { "zero maximum speed", create([](AgentMsgCreate* m) { m->maxSpeed = 0; }) },
        { "infinite maximum speed", create([](AgentMsgCreate* m) { m->maxSpeed = INFINITY; }) },
        { "move speed 1.5", create([](AgentMsgCreate* m) { m->moveSpeed = 1.5f; }) },
        { "NaN radius", create([](AgentMsgCreate* m) { m->boundingRadius = 0x7FC00000; }) },
        { "team radius over the radius", create([](AgentMsgCreate* m) { m->teamRadius = Bits(30.0f); }) },
        { "facing kind 16", create([](AgentMsgCreate* m) { m->facingKind = 16; }) },
        { "walking to NaN", create([](AgentMsgCreate* m) {
              m->stopTime = 5;
              m->segmentPoint[0] = m->targetPoint[0] = NAN;
          }) },
    };
    for (const Case& c : creates) {
        server.Send(c.msg);
        EXPECT_NE(Log().find("refused"), std::string::npos) << c.what;
        EXPECT_TRUE(client.Take().empty()) << c.what;
    }
    EXPECT_EQ(Ctx()->track.AgentCount(), 4u);

    struct Other {
        const char*          what;
        std::vector<uint8_t> bytes;
    };
    auto raw = [](const auto& msg, uint32_t bytes = 0) {
        const uint8_t* p = (const uint8_t*)&msg;
        return std::vector<uint8_t>(p, p + (bytes ? bytes : sizeof(msg)));
    };
    Other others[] = {
        { "destroy an absent agent", raw(AgentMsgAgent{ AGENT_MSG_DESTROY, 5 }) },
        { "checksum of an absent agent", raw(AgentMsgValue{ AGENT_MSG_CHECKSUM, 0xFFFFFFFF, 0 }) },
        { "create data of an absent agent", raw(AgentMsgValue{ AGENT_MSG_CREATE_DATA, 1000000000, 0 }) },
        { "zero direction", raw(AgentMsgFacing{ AGENT_MSG_FACING, 1, { 0, 0 }, 2 }) },
        { "NaN direction", raw(AgentMsgFacing{ AGENT_MSG_FACING, 1, { NAN, 1 }, 1 }) },
        { "invisible while walking", raw(AgentMsgValue{ AGENT_MSG_FLAGS, 1, AGENT_FLAG_INVISIBLE }) },
        { "zero maximum speed", raw(AgentMsgSpeed{ AGENT_MSG_MAX_SPEED, 1, 0 }) },
        { "NaN maximum speed", raw(AgentMsgSpeed{ AGENT_MSG_MAX_SPEED, 1, NAN }) },
        { "stop an absent agent", raw(AgentMsgAgent{ AGENT_MSG_STOP, 3 }) },
        { "move to NaN", raw(AgentMsgMove{ AGENT_MSG_MOVE, 1, { NAN, 0 }, 0, 0, 0 }, 24) },
        { "move out of the world", raw(AgentMsgMove{ AGENT_MSG_MOVE_TO_AGENT, 1, { -5000, 0 }, 0, 0, 1 }) },
        { "move speed 0", raw(AgentMsgMoveSpeed{ AGENT_MSG_MOVE_SPEED, 1, 0, 1 }) },
        { "place at infinity", raw(AgentMsgPlace{ AGENT_MSG_PLACE, 1, { INFINITY, INFINITY }, 0 }) },
        { "rotate to NaN", raw(AgentMsgRotate{ AGENT_MSG_ROTATE, 1, 0x7FC00000, Bits(1) }) },
        { "rotate at rate 0", raw(AgentMsgRotate{ AGENT_MSG_ROTATE, 1, Bits(1), 0 }) },
        { "rotate past pi", raw(AgentMsgRotate{ AGENT_MSG_ROTATE, 1, Bits(4), Bits(1) }) },
        { "team of an absent agent", raw(AgentMsgValue{ AGENT_MSG_TEAM, 4, 1 }) },
        { "negative elapsed time", raw(AgentMsgTime{ AGENT_MSG_ADVANCE, 0x80000000 }) },
    };
    MapPoint before = SyncNow(1);
    for (const Other& o : others) {
        server.Deliver(o.bytes.data(), (uint32_t)o.bytes.size());
        EXPECT_NE(Log().find("refused"), std::string::npos) << o.what;
        EXPECT_TRUE(client.Take().empty()) << o.what;
    }
    EXPECT_EQ(SyncNow(1).x, before.x);
    EXPECT_TRUE(Sync(1)->IsMoving());
    EXPECT_EQ(Sync(1)->m_maxSpeed, 100.0f);
    // A speed change the server never follows with a move does no harm.
    server.Send(AgentMsgMoveSpeed{ AGENT_MSG_MOVE_SPEED, 1, 0.5f, 1 });
    server.Advance(11000);
    EXPECT_FALSE(Sync(1)->IsMoving());
    EXPECT_EQ(Sync(1)->m_point.x, 2000.0f);
    // A long direction of a turned facing kind still gives an angle.
    server.Send(AgentMsgFacing{ AGENT_MSG_FACING, 2, { 3e38f, 3e38f }, 2 });
    EXPECT_NEAR(Sync(2)->GetAngleAt(AgentGetSyncTime()), kQuarterPi - atanf(0.5f), 1e-3);
    // An endless turn from the server is no bad value.
    server.Send(AgentMsgRotate{ AGENT_MSG_ROTATE, 2, Bits(-INFINITY), Bits(1) });
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(Sync(2)->IsRotating());
}
