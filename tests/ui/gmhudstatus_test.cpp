// The heads-up windows of the character's and the mission's state on the
// window harness, fed by the character and mission clients from the
// server's messages through the codec: the experience bar with its
// attribute-points link, and the mission's progress bars (entries that fade
// in and out, the damped bar of map 467, the tall arrangement).
#include "uiharness.h"
#include "vxtest.h"

#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frameint.h"
#include "engine/text/text.h"
#include "vx/char/chardata.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmlevelprogress.h"
#include "vx/ui/game/hud/gmmissionprogress.h"
#include "vx/ui/uigame.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmhudstatus_test {

using game::MsgBuilder;
using Strings = std::vector<std::string>;

// The window harness with the character and mission clients registered.
class HudTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        client.Register(2, 5);
        AgentSetWorldRect(MapRect{0, 0, 10000, 10000});
        server = new agt::Scripter();
        CharCliMsgRegister();
        charLinks = new game::FakeLinks(&record);
        charLinks->playerId = 5;
        charLinks->mapKind = MISSION_MAP_GAME;
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        log = LogQueueOpen(0);
        record.Take();
    }
    void TearDown() override {
        LogQueueClose(log);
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
    void EnterMap(uint32_t mapId) { Send(MsgBuilder(408).U32(3).U32(mapId).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(0)); }
    // The 15 statistics of message 232, experience and level set.
    void Stats(uint32_t experience, uint32_t level) {
        MsgBuilder m(232);
        for (unsigned stat = 0; stat < CHAR_STATS; ++stat)
            m.U32(stat == CHAR_STAT_EXPERIENCE ? experience : stat == CHAR_STAT_LEVEL ? level : 0);
        Send(m);
    }
    void BarAdd(uint32_t id, const wchar_t* label, const wchar_t* tip, float value, float rate = 0) {
        Send(std::move(MsgBuilder(415).U32(id).Text(label, 122).Text(tip, 122).U32(1).F32(rate).F32(value)
                           .U32(0xFF00FF00).U32(0xFF0000FF)));
    }
    void BarValue(uint32_t id, float value) {
        Send(std::move(MsgBuilder(417).U32(id).U32(1).F32(0).F32(value).U32(0xFF00FF00).U32(0xFF0000FF)));
    }
    void BarRemove(uint32_t id) { Send(std::move(MsgBuilder(416).U32(id))); }
    std::string Log() { return TestDrainLog(log); }

    agt::FakeMap      map;
    agt::FakeClient   client;
    agt::Scripter*    server = nullptr;
    game::FakeLinks*  charLinks = nullptr;
    MissionCliLinks   mission = {};
    const MissionCliLinks* previousMission = nullptr;
    LogQueueReader*   log = nullptr;
};

// ---- Level progress ----------------------------------------------------------------------

class LevelProgressTest : public HudTest {
protected:
    FrameId Make(Vec2 pos = {312, 40}, Vec2 size = {400, 12}) {
        if (!parent)
            parent = Parent();
        const FrameId f = Control(parent, GmLevelProgressProc, 0, pos, size);
        Pass();
        return f;
    }
    FrameId parent = 0;
    static FrameId Bar(FrameId f) { return FrameGetChild(f, GM_LEVEL_CHILD_BAR); }
    static FrameId Link(FrameId f) { return FrameGetChild(f, GM_LEVEL_CHILD_LINK); }
};

// The bar holds the experience gained within the level, against the
// level's span in the character data's table; at the last level (its end
// saturated) it is full; its text names the level.
TEST_F(LevelProgressTest, TheBarFillsWithTheExperienceOfTheLevel) {
    uint32_t start = 0, end = 0;
    CharDataExperienceGetLevelRange(10000, &start, &end);
    ASSERT_LT(start, 10000u);
    ASSERT_GT(end, 10000u);
    Stats(10000, 4);
    const FrameId f = Make();
    EXPECT_EQ(CtlProgressGetMaximum(Bar(f)), end - start);
    EXPECT_EQ(CtlProgressGetCurrent(Bar(f)), 10000 - start);
    EXPECT_NE(Asked().find("821(n1=4)"), std::string::npos);

    // Experience alone does not touch the label.
    Stats(end - 1, 4);
    Send(game::charmsg::Words(237, {CHAR_STAT_EXPERIENCE, 0}));
    EXPECT_EQ(CtlProgressGetCurrent(Bar(f)), end - 1 - start);
    EXPECT_EQ(Asked().find("821("), std::string::npos);

    // The top of the table: the last level's end is past every value.
    CharDataExperienceGetLevelRange(0xFFFFFF00u, &start, &end);
    ASSERT_EQ(end, UINT32_MAX);
    Stats(0xFFFFFF00u, 20);
    Send(game::charmsg::Words(237, {CHAR_STAT_EXPERIENCE, 1}));
    EXPECT_EQ(CtlProgressGetMaximum(Bar(f)), 1u);
    EXPECT_EQ(CtlProgressGetCurrent(Bar(f)), 1u);
    FrameDestroy(f);
}

// A level-up sets the reminder and the link appears; the last point spent
// takes it away; a click on it takes it away and tells the parent.
TEST_F(LevelProgressTest, TheAttributePointsLinkFollowsTheReminder) {
    Stats(3000, 2);
    const FrameId f = Make();
    EXPECT_FALSE(Link(f));
    Send(game::charmsg::Words(237, {CHAR_STAT_LEVEL, 1}));
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_POINTS_WAIT), 1u);
    ASSERT_TRUE(Link(f));
    EXPECT_NE(Asked().find("821(n1=3)"), std::string::npos);

    UiMsgBroadcast<UI_MSG_ATTRIBUTE_POINTS_CHANGED>({12, 0});
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_POINTS_WAIT), 0u);
    EXPECT_FALSE(Link(f));

    PrefSetFlag(GM_LEVEL_PREF_POINTS_WAIT, 1);
    ASSERT_TRUE(Link(f));
    RecordNotifications(parent);
    FrameSendMsg(Link(f), CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    Pass();
    EXPECT_FALSE(Link(f));
    EXPECT_EQ(PrefGetFlag(GM_LEVEL_PREF_POINTS_WAIT), 0u);
    EXPECT_EQ(TakeNotes(), "0:6:0");

    // A window made while the reminder is set shows the link at once.
    PrefSetFlag(GM_LEVEL_PREF_POINTS_WAIT, 1);
    FrameDestroy(f);
    const FrameId again = Make();
    EXPECT_TRUE(Link(again));
    FrameDestroy(again);
}

// Thin along the long side: 8 % of it at most, never under 4 units; the
// link sits above the bar in the lower half of the screen, below it in the
// upper half, centred over a vertical bar.
TEST_F(LevelProgressTest, MeasureAndTheLinksPlace) {
    Stats(3000, 2);
    PrefSetFlag(GM_LEVEL_PREF_POINTS_WAIT, 1);
    const FrameId f = Make({312, 40}, {400, 100});
    const struct {
        Vec2 available, measured;
    } rows[] = {
        {{400, 100}, {400, 32}}, {{400, 10}, {400, 10}}, {{30, 2}, {30, 4}},
        {{100, 500}, {40, 500}}, {{10, 500}, {10, 500}}, {{2, 40}, {4, 40}},
    };
    for (const auto& row : rows) {
        const Vec2 size = FrameMeasure(f, row.available);
        EXPECT_FLOAT_EQ(size.x, row.measured.x) << row.available.x << " x " << row.available.y;
        EXPECT_FLOAT_EQ(size.y, row.measured.y) << row.available.x << " x " << row.available.y;
    }
    FrameSetRect(f, {312, 40}, {400, 12});
    Pass();
    EXPECT_FLOAT_EQ(Placed(Link(f)).y0, 13) << "above the bar in the lower half";
    FrameSetRect(f, {312, 700}, {400, 12});
    Pass();
    const FrameRectF placed = Placed(Link(f));
    EXPECT_FLOAT_EQ(placed.y1, -1) << "below the bar in the upper half";
    EXPECT_FLOAT_EQ(placed.x0, 0);
    EXPECT_FLOAT_EQ(placed.x1, 400) << "as wide as the bar";
    FrameSetRect(f, {1000, 200}, {12, 300});
    Pass();
    const FrameRectF tall = Placed(Link(f));
    EXPECT_FLOAT_EQ((tall.x0 + tall.x1) / 2, 6) << "centred over a vertical bar";
    FrameDestroy(f);
}

// A press on the bar selects the controlled character.
TEST_F(LevelProgressTest, APressOnTheBarSelectsTheCharacter) {
    static Strings s_calls;
    s_calls.clear();
    GmViewLinks links = LinksProgram<GmViewLinks>();
    links.avGetControlled = [] { return (AgentId)12; };
    links.avValidate = [](AgentId agent) { return agent == 12; };
    links.avSelectSetManual = [](AgentId agent) { s_calls.push_back("select " + std::to_string(agent)); };
    links.announceKeyIsDown = [] { return true; };
    links.charAgentCall = [](uint32_t kind, AgentId agent) {
        s_calls.push_back("call " + std::to_string(kind) + " " + std::to_string(agent));
    };
    TLinksSwap<GmViewLinks> swap(links);
    Stats(3000, 2);
    const FrameId f = Make();
    Press({500, 46});
    Release({500, 46});
    Pass();
    EXPECT_EQ(s_calls, (Strings{"select 12", "call 2 12"}));
    s_calls.clear();
    Press({500, 46}, 1);
    Release({500, 46}, 1);
    Pass();
    EXPECT_TRUE(s_calls.empty()) << "only the primary button";
    FrameDestroy(f);
}

// ---- Mission progress --------------------------------------------------------------------

class MissionProgressTest : public HudTest {
protected:
    FrameId Make(Vec2 pos = {312, 500}, Vec2 size = {400, 200}) {
        const FrameId f = Control(Parent(), GmMissionProgressProc, 0, pos, size);
        Pass();
        return f;
    }
    // Passes of 16 ms; the seconds the fades saw.
    static float Run(unsigned passes) {
        float total = 0;
        for (unsigned i = 0; i < passes; ++i) {
            Pass();
            float smoothed = 0;
            FrameGetPassTimes(&smoothed, nullptr);
            total += smoothed;
        }
        return total;
    }
    static unsigned Entries(FrameId f) {
        unsigned n = 0;
        for (FrameId c = FrameGetRelation(f, FRAME_RELATION_CHILD_FIRST, 0); c;
             c = FrameGetRelation(f, FRAME_RELATION_CHILD_NEXT, c))
            ++n;
        return n;
    }
    static FrameId BarControl(FrameId f, uint32_t bar) {
        const FrameId entry = FrameGetChild(f, (int32_t)bar);
        const FrameId inner = entry ? FrameGetChild(entry, GM_PROGRESS_ENTRY_CHILD_BAR) : 0;
        return inner ? FrameGetChild(inner, GM_PROGRESS_BAR_CHILD_CONTROL) : 0;
    }
};

// An entry fades in over 0.2 s; the bar added again keeps its one entry.
// Removed, it fades out over 0.4 s and goes; added again during the
// fade-out it comes back from where the fade had got to.
TEST_F(MissionProgressTest, EntriesFadeInAndOutWithTheirBars) {
    EnterMap(100);
    const FrameId f = Make();
    BarAdd(3, game::Coded(L"Gate").c_str(), L"", 0.5f);
    const FrameId entry = FrameGetChild(f, 3);
    ASSERT_TRUE(entry);
    EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 0);
    float t = Run(6);
    EXPECT_NEAR(FrameGetOpacity(entry), t / 0.2f, 0.02f);
    UiMsgBroadcast<UI_MSG_PROGRESS_ADDED>({3});
    Run(30);
    EXPECT_EQ(Entries(f), 1u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1);
    EXPECT_EQ(CtlProgressGetCurrent(BarControl(f, 3)), 1024u);

    BarRemove(3);
    t = Run(10);
    const float left = FrameGetOpacity(entry);
    EXPECT_NEAR(left, 1 - t / 0.4f, 0.02f);
    BarAdd(3, game::Coded(L"Gate").c_str(), L"", 0.25f);
    EXPECT_EQ(FrameGetChild(f, 3), entry);
    t = Run(1);
    EXPECT_NEAR(FrameGetOpacity(entry), left + t / 0.2f, 0.02f) << "from the fade's point, not from 0";
    Run(30);
    EXPECT_FLOAT_EQ(FrameGetOpacity(entry), 1);
    EXPECT_EQ(FrameGetChild(f, 3), entry) << "the fade-in ended the removal";

    BarRemove(3);
    Run(40);
    EXPECT_FALSE(FrameGetChild(f, 3));
    FrameDestroy(f);
}

// The entry shows the bar's first text as its label and its second as the
// tip; the bar takes the value (in 2048 steps), the rate, the arrows and the
// colours; a change of the texts reaches the label.
TEST_F(MissionProgressTest, AnEntryShowsTheBarsTextsAndValues) {
    EnterMap(100);
    const FrameId f = Make();
    BarAdd(0, TextEncode(5100), TextEncode(5101), 0.25f, 0.125f);
    const FrameId entry = FrameGetChild(f, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(CtlProgressGetCurrent(BarControl(f, 0)), 512u);
    TArray<wchar_t> label;
    CtlTextGetCodedText(FrameGetChild(entry, GM_PROGRESS_ENTRY_CHILD_LABEL), &label);
    EXPECT_EQ(game::CodedTree(label.Ptr()), "5100");
    EXPECT_TRUE(FrameHasTip(entry));
    Send(std::move(MsgBuilder(418).U32(0).Text(TextEncode(5102), 122).Text(L"", 122)));
    CtlTextGetCodedText(FrameGetChild(entry, GM_PROGRESS_ENTRY_CHILD_LABEL), &label);
    EXPECT_EQ(game::CodedTree(label.Ptr()), "5102");
    EXPECT_FALSE(FrameHasTip(entry)) << "no second text, no tip";
    // The server's rate runs the control by itself: a quarter of 2048 a
    // second from 512.
    const float t = Run(20);
    EXPECT_NEAR((double)CtlProgressGetCurrent(BarControl(f, 0)), 512 + 256 * t, 8);
    FrameDestroy(f);
}

// On map 467 a jump follows the damped step (omega = 4 per second), steps of
// a quarter second: 0.25, 0.578125, 0.7890625, 0.901123 (a separate
// evaluation of the closed form), then stays below the target.
TEST_F(MissionProgressTest, OnTheSmoothMapAJumpMovesTheBarOnASpring) {
    EnterMap(GM_PROGRESS_SMOOTH_MAP);
    ASSERT_EQ(MissionCliGetMapId(), GM_PROGRESS_SMOOTH_MAP);
    const FrameId f = Make();
    BarAdd(1, game::Coded(L"Tide").c_str(), L"", 0.0f, 5.0f);
    Pass(250);
    EXPECT_EQ(CtlProgressGetCurrent(BarControl(f, 1)), 0u) << "the server's rate is not the spring's";
    BarValue(1, 1.0f);
    const uint32_t expected[] = {512, 1184, 1616, 1846};
    for (uint32_t value : expected) {
        Pass(250);
        EXPECT_EQ(CtlProgressGetCurrent(BarControl(f, 1)), value);
    }

    const struct {
        float shown, velocity, target, dt, shownAfter, velocityAfter;
    } steps[] = {
        {0, 0, 1, 0.016f, 0.0019620176f, 0.24012944f},
        {0, 0, 1, 0.1f, 0.060822898f, 1.0733453f},
        {0.5f, 2, 0.25f, 0.25f, 0.625f, -0.375f},
        {0.5f, 2, 0.25f, 0.5f, 0.52631579f, -0.63157895f},
    };
    for (const auto& s : steps) {
        float shown = s.shown, velocity = s.velocity;
        GmMissionProgressSmooth(&shown, &velocity, s.target, GM_PROGRESS_SMOOTH_SECONDS, s.dt);
        EXPECT_NEAR(shown, s.shownAfter, 1e-5) << s.dt;
        EXPECT_NEAR(velocity, s.velocityAfter, 1e-4) << s.dt;
    }
    FrameDestroy(f);
}

// Wide: label over bar, stacked from the nearer edge, 3 units apart; tall:
// label-less bars 16 wide side by side, 2 units apart, from the nearer side.
TEST_F(MissionProgressTest, TheWindowsShapeChoosesTheArrangement) {
    EnterMap(100);
    const FrameId f = Make({100, 100}, {300, 200});
    BarAdd(0, game::Coded(L"One").c_str(), L"", 0.5f);
    BarAdd(1, game::Coded(L"Two").c_str(), L"", 0.5f);
    Pass();
    const FrameRectF first = Placed(FrameGetChild(f, 0)), second = Placed(FrameGetChild(f, 1));
    EXPECT_FLOAT_EQ(first.y0, 0) << "the lower half stacks up from the bottom";
    EXPECT_FLOAT_EQ(second.y0, first.y1 + 3);
    EXPECT_FLOAT_EQ(first.x1 - first.x0, 300);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(FrameGetChild(f, 0), GM_PROGRESS_ENTRY_CHILD_LABEL)));

    FrameSetRect(f, {800, 300}, {100, 400});
    Pass();
    const FrameRectF a = Placed(FrameGetChild(f, 0)), b = Placed(FrameGetChild(f, 1));
    EXPECT_FLOAT_EQ(a.x1 - a.x0, 16);
    EXPECT_FLOAT_EQ(a.y1 - a.y0, 400);
    EXPECT_FLOAT_EQ(a.x0, 100 - 16) << "the right half runs leftward";
    EXPECT_FLOAT_EQ(b.x0, 100 - 16 - 2 - 16);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(FrameGetChild(f, 0), GM_PROGRESS_ENTRY_CHILD_LABEL)));
    FrameDestroy(f);
}

// ---- Through the game view's own table ----------------------------------------------------

// The game view made as the Game frame makes it holds the real windows under
// their codes: the experience bar follows the character client and the
// progress window the mission client's bars from the server.
TEST_F(HudTest, TheGameViewsRowsHoldTheWindows) {
    EnterMap(100);
    Stats(3000, 2);
    const FrameId view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
    ASSERT_TRUE(view);
    FrameSetRect(view, {0, 0}, {1024, 768});
    Pass();
    const FrameId level = FrameGetChild(view, 79);
    ASSERT_TRUE(level);
    EXPECT_TRUE(FrameGetChild(level, GM_LEVEL_CHILD_BAR));
    Send(game::charmsg::Words(237, {CHAR_STAT_LEVEL, 1}));
    EXPECT_TRUE(FrameGetChild(level, GM_LEVEL_CHILD_LINK)) << "the level-up's reminder";

    const FrameId progress = FrameGetChild(view, 84);
    ASSERT_TRUE(progress);
    BarAdd(2, game::Coded(L"Ward").c_str(), L"", 0.5f);
    EXPECT_TRUE(FrameGetChild(progress, 2));
    FrameDestroy(view);
    Pass();
}

}  // namespace gmhudstatus_test
