// The match window on the window harness with the teams of a match map fed
// to the mission client by the server's messages: when it is offered, the
// panels' circle and order, their rank and rating lines, their timing and
// the window's end, and the offer through the game view's own creation and
// the entry cinematic's end.
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctltext.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"
#include "vx/const/constmission.h"
#include "vx/mission/msclicomp.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/hud/gmmatch.h"
#include "vx/ui/uigame.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmmatch_test {

using game::MsgBuilder;

uint32_t MapOfType(uint32_t type) {
    for (uint32_t map = 1; map < MISSIONS; ++map)
        if (ConstMissionGetClientData(map)->mapType == type)
            return map;
    return MISSIONS;
}

struct TeamRow {
    uint32_t party, token, rank, rating;
};

class MatchTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        client.Register(2, 5);
        server = new agt::Scripter();
        CharCliMsgRegister();
        charLinks = new game::FakeLinks(&record);
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        parent = Parent();
        record.Take();
    }
    void TearDown() override {
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        AgentClearAll(true);
        delete charLinks;
        CharCliMsgUnregister();
        delete server;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void Send(const MsgBuilder& msg) { server->Deliver(msg.Data(), msg.Bytes()); }
    void Enter(uint32_t type, uint32_t kind = MISSION_MAP_GAME) {
        const uint32_t map = MapOfType(type);
        ASSERT_LT(map, MISSIONS) << "a map of type " << type;
        Send(std::move(MsgBuilder(408).U32(3).U32(map).U32(kind).U32(1).U32(0).U32(0)));
    }
    // Each row's party leads its team, with an account carrying its rank and rating.
    void Teams(const std::vector<TeamRow>& rows) {
        for (const TeamRow& r : rows) {
            Send(std::move(MsgBuilder(428).U32(r.party).U32(r.token).U32(TEAM_PARTY_FLAG_ACCOUNT).U32(r.token % 8 + 1)
                               .U32(2).Text(L"Team", 20)));
            Send(std::move(MsgBuilder(427).U32(r.party).U32(r.rank).U32(r.rating).Text(L"Hale Morrow", 20)));
        }
    }
    static std::vector<int32_t> Codes(FrameId f) {
        std::vector<int32_t> out;
        for (FrameId c = FrameGetRelation(f, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(f, FRAME_RELATION_CHILD_NEXT, c))
            out.push_back(FrameGetChildCode(c));
        return out;
    }
    static std::string Line(FrameId panel) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(panel, GM_MATCH_PANEL_CHILD_LINE), &text);
        return game::CodedTree(text.Ptr());
    }
    static Vec2 Centre(FrameId panel) {
        const FrameRectF r = Placed(panel);
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    FrameId Make() {
        const FrameId f = GmMatchCreate(parent);
        if (f) {
            FrameSetRect(f, {0, 0}, {1024, 768});
            Pass();
        }
        return f;
    }

    agt::FakeMap      map;
    agt::FakeClient   client;
    agt::Scripter*    server = nullptr;
    game::FakeLinks*  charLinks = nullptr;
    MissionCliLinks   mission = {};
    const MissionCliLinks* previousMission = nullptr;
    FrameId           parent = 0;
};

// Only match maps (type 3 here: the map table has none of types 12 and 16)
// that are game maps, and only with two teams or more (a team of two
// parties is one team).
TEST_F(MatchTest, OfferedInMatchMapsWithTwoTeams) {
    const struct {
        uint32_t type, kind;
        std::vector<TeamRow> teams;
        bool offered;
    } rows[] = {
        {3, MISSION_MAP_GAME, {{4, 9, 1, 1}, {5, 7, 1, 1}}, true},
        {5, MISSION_MAP_GAME, {{4, 9, 1, 1}, {5, 7, 1, 1}}, false},
        {3, MISSION_MAP_OUTPOST, {{4, 9, 1, 1}, {5, 7, 1, 1}}, false},
        {3, MISSION_MAP_GAME, {{4, 9, 1, 1}, {5, 9, 1, 1}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        MissionCliReset();
        Enter(row.type, row.kind);
        Teams(row.teams);
        const FrameId f = Make();
        EXPECT_EQ(f != 0, row.offered);
        if (f)
            FrameDestroy(f);
    }
}

// Two teams: one panel above the centre and one below, 100 away, both
// fading in together after 2 s; more teams go round a wider circle.
TEST_F(MatchTest, PanelsOnACircleByTeamCount) {
    Enter(3);
    Teams({{4, 9, 1, 1}, {5, 7, 2, 1}});
    const FrameId f = Make();
    ASSERT_TRUE(f);
    const std::vector<int32_t> codes = Codes(f);
    ASSERT_EQ(codes.size(), 2u);
    const FrameId first = FrameGetChild(f, codes[0]), second = FrameGetChild(f, codes[1]);
    EXPECT_FLOAT_EQ(Centre(first).x, 512);
    EXPECT_FLOAT_EQ(Centre(first).y, 384 + 100);
    EXPECT_NEAR(Centre(second).x, 512, 1e-3);
    EXPECT_FLOAT_EQ(Centre(second).y, 384 - 100);
    for (int i = 0; i < 7; ++i)
        Pass(250);
    EXPECT_EQ(FrameGetOpacity(first), 0) << "1.75 s";
    EXPECT_EQ(FrameGetOpacity(second), 0);
    for (int i = 0; i < 3; ++i)
        Pass(250);
    EXPECT_GT(FrameGetOpacity(first), 0);
    EXPECT_EQ(FrameGetOpacity(first), FrameGetOpacity(second)) << "together";
    FrameDestroy(f);

    const struct {
        unsigned teams;
        float    radius;
    } circles[] = {{3, 200}, {4, 200}, {5, 240}, {6, 240}};
    for (const auto& c : circles) {
        SCOPED_TRACE(c.teams);
        MissionCliReset();
        Enter(3);
        std::vector<TeamRow> rows;
        for (unsigned t = 0; t < c.teams; ++t)
            rows.push_back({10 + t, 20 + t, t + 1, 1});
        Teams(rows);
        const FrameId g = Make();
        ASSERT_TRUE(g);
        const FrameId top = FrameGetChild(g, Codes(g)[0]);
        EXPECT_NEAR(Centre(top).y - 384, c.radius, 1e-3);
        // The next one clockwise, a step round.
        const Vec2 next = Centre(FrameGetChild(g, Codes(g)[1]));
        const float step = 6.2831853f / c.teams;
        EXPECT_NEAR(next.x - 512, sinf(step) * c.radius, 1e-2);
        FrameDestroy(g);
    }
}

// Ranked teams in rank order, the unranked after them; a rating of 0 shows
// as 1000; with three teams each panel starts 0.2 s after the one before.
TEST_F(MatchTest, RanksRatingsAndTheOrder) {
    Enter(3);
    Teams({{4, 9, 0, 0}, {5, 7, 5, 1530}, {6, 8, 2, 1710}});
    const FrameId f = Make();
    ASSERT_TRUE(f);
    EXPECT_EQ(Codes(f), (std::vector<int32_t>{8, 7, 9}));
    EXPECT_EQ(Line(FrameGetChild(f, 8)), "531(c1=4(n1=2),n1=1710)");
    EXPECT_EQ(Line(FrameGetChild(f, 7)), "531(c1=4(n1=5),n1=1530)");
    EXPECT_EQ(Line(FrameGetChild(f, 9)), "531(c1=537,n1=1000)");
    for (int i = 0; i < 9; ++i)
        Pass(250);
    // 2.25 s: the first two have begun, the third (2.4 s) not yet.
    EXPECT_GT(FrameGetOpacity(FrameGetChild(f, 8)), 0);
    EXPECT_GT(FrameGetOpacity(FrameGetChild(f, 7)), 0);
    EXPECT_EQ(FrameGetOpacity(FrameGetChild(f, 9)), 0);
    FrameDestroy(f);
}

// The panels stay ten seconds after their fade-in starts (at 2 s) and fade
// out over half a second; the window goes with the last one, not before.
TEST_F(MatchTest, TheWindowGoesAfterTheLastFadeOut) {
    Enter(3);
    Teams({{4, 9, 1, 1}, {5, 7, 2, 1}});
    const FrameId f = Make();
    ASSERT_TRUE(f);
    for (int i = 0; i < 47; ++i)
        Pass(250);
    ASSERT_TRUE(FrameIsValid(f)) << "11.75 s: still showing";
    EXPECT_EQ(Codes(f).size(), 2u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(FrameGetChild(f, 9)), 1);
    for (int i = 0; i < 8; ++i)
        Pass(250);
    EXPECT_FALSE(FrameIsValid(f)) << "gone after the last fade-out";
}

// The game view offers the window at its creation, or once at the end of
// its entry cinematic, as its child 0.
TEST_F(MatchTest, TheGameViewOffersItOnce) {
    Enter(3);
    Teams({{4, 9, 1, 1}, {5, 7, 2, 1}});
    FrameId view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    ASSERT_TRUE(view);
    Pass();
    EXPECT_TRUE(FrameGetChild(view, GMVIEW_CHILD_MATCH));
    FrameDestroy(view);
    Pass();

    view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 1, nullptr);
    ASSERT_TRUE(view);
    Pass();
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_MATCH)) << "not during the entry cinematic";
    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    const FrameId match = FrameGetChild(view, GMVIEW_CHILD_MATCH);
    EXPECT_TRUE(match);
    FrameDestroy(match);
    UiMsgBroadcast<UI_MSG_CINEMATIC_END>();
    EXPECT_FALSE(FrameGetChild(view, GMVIEW_CHILD_MATCH)) << "once per view";
    FrameDestroy(view);
    Pass();
}

}  // namespace gmmatch_test
