// The heads-up windows of the character's and the mission's state on the
// window harness, fed by the character and mission clients from the
// server's messages through the codec: the experience bar with its
// attribute-points link, and the mission's progress bars (entries that fade
// in and out, the damped bar of map 467, the tall arrangement).
#include "gmmissionfixture.h"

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
#include "vx/ui/game/hud/gmmissionstatus.h"
#include "vx/const/consttime.h"
#include "vx/party/cli/pycliapi.h"
#include "engine/controls/ctlbtn.h"
#include "vx/ui/uigame.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmhudstatus_test {

using game::MsgBuilder;
using Strings = std::vector<std::string>;

class HudTest : public uih::CharMissionTest {
protected:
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

// ---- Mission status ----------------------------------------------------------------------

// The window with the party client fed from the server too; a frame that
// answers the auto-tournament query as the open dialog would.
class MissionStatusTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        social = new game::FakeSocialLinks(&record);
        PartyCliMsgRegister();
        parent = Parent();
        RecordNotifications(parent);
        record.Take();
    }
    void TearDown() override {
        PartyCliMsgUnregister();
        delete social;
        HudTest::TearDown();
    }
    FrameId Make() {
        const FrameId f = Control(parent, GmMissionStatusProc, 0, {312, 500}, {400, 260});
        Pass();
        return f;
    }
    FrameId Panel(const GmStatusPanelSetup& setup) {
        const FrameId f = Control(parent, GmMissionStatusPanelProc, 0, {100, 100}, {200, 150});
        FrameSendMsg(f, GM_STATUS_PANEL_MSG_SETUP, &setup, nullptr);
        Pass();
        return f;
    }
    static uint32_t Flags(FrameId panel) {
        uint32_t flags = 0xDEAD;
        FrameSendMsg(panel, GM_STATUS_PANEL_MSG_GET_FLAGS, nullptr, &flags);
        return flags;
    }
    static std::string ClockText(FrameId panel) {
        TArray<wchar_t> text;
        const FrameId clock = FrameGetChild(panel, GM_STATUS_PANEL_CHILD_CLOCK);
        if (!clock)
            return "-";
        CtlTextGetCodedText(clock, &text);
        return text.Count() ? game::Narrow(text.Ptr()) : "";
    }
    static std::string Duration(uint32_t seconds) { return game::Narrow(ConstTimeFormatDuration(seconds)); }
    static bool ScoreShown(FrameId f) { return FrameIsShown(FrameGetChild(f, GM_STATUS_CHILD_SCORE)) != 0; }
    // Party 7 with players 5 and 6 is the own party; the leader's flag 7 with `leader`.
    void OwnParty(bool leader) {
        Send(game::charmsg::Words(465, {7}));
        Send(game::charmsg::Words(458, {7, 5, 0}));
        Send(game::charmsg::Words(458, {7, 6, 0}));
        Send(game::charmsg::Words(466, {7}));
        Send(game::charmsg::Words(433, {7, leader ? 1u : 0u}));
        record.Take();
    }

    game::FakeSocialLinks* social = nullptr;
    FrameId                parent = 0;
};

// A 35 s countdown with button 0: no flashing at 0:31, flashing from the
// displayed 0:30, the clock stops at 0:00 and the button stays.
TEST_F(MissionStatusTest, ACountdownsButtonFlashesInTheLastThirtySeconds) {
    const FrameId p = Panel({35, 0, GM_STATUS_FLAG_FRAMED | GM_STATUS_FLAG_CHOOSE, nullptr, GM_STATUS_TIMER_COUNTDOWN, 9});
    EXPECT_EQ(ClockText(p), Duration(35));
    EXPECT_FALSE(Flags(p) & GM_STATUS_FLAG_FLASH);
    bool saw31 = false, saw30 = false;
    for (int i = 0; i < 200 && ClockText(p) != Duration(0); ++i) {
        Pass(250);
        if (ClockText(p) == Duration(31)) {
            saw31 = true;
            EXPECT_FALSE(Flags(p) & GM_STATUS_FLAG_FLASH) << "0:31";
        } else if (ClockText(p) == Duration(30)) {
            saw30 = true;
            EXPECT_TRUE(Flags(p) & GM_STATUS_FLAG_FLASH) << "0:30";
        }
    }
    EXPECT_TRUE(saw31 && saw30);
    EXPECT_EQ(ClockText(p), Duration(0));
    for (int i = 0; i < 8; ++i)
        Pass(250);
    EXPECT_EQ(ClockText(p), Duration(0)) << "no further";
    EXPECT_TRUE(FrameGetChild(p, 0)) << "the button stays";
    FrameDestroy(p);

    // Counting up from 0; without a timer type no clock at all.
    const FrameId up = Panel({0, 0, 0, nullptr, GM_STATUS_TIMER_COUNTUP, 0});
    for (int i = 0; i < 9; ++i)
        Pass(250);
    EXPECT_EQ(ClockText(up), Duration(2));
    FrameDestroy(up);
    const FrameId none = Panel({0, 0, 0, TextEncode(5300), GM_STATUS_TIMER_NONE, 0});
    EXPECT_EQ(ClockText(none), "-");
    EXPECT_TRUE(FrameGetChild(none, GM_STATUS_PANEL_CHILD_TEXT));
    FrameDestroy(none);
}

// The mission clock: a panel of the mission client's time; with the
// no-clock flag only its text.  Its removal takes the panel away.
TEST_F(MissionStatusTest, TheGameClockFollowsTheMissionClock) {
    const FrameId f = Make();
    Send(std::move(MsgBuilder(383).Text(TextEncode(5400), 122).U32(1).U32(5000).U32(60000)));
    FrameId clock = FrameGetChild(f, GM_STATUS_CHILD_CLOCK);
    ASSERT_TRUE(clock);
    EXPECT_EQ(ClockText(clock), Duration(55)) << "a minute's clock five seconds in";
    EXPECT_TRUE(FrameGetChild(clock, GM_STATUS_PANEL_CHILD_TEXT));
    EXPECT_TRUE(ScoreShown(f)) << "the clock is no notice";

    Send(std::move(MsgBuilder(385).Text(TextEncode(5401), 122).U32(0)));
    clock = FrameGetChild(f, GM_STATUS_CHILD_CLOCK);
    ASSERT_TRUE(clock);
    EXPECT_EQ(ClockText(clock), Duration(55));
    Send(std::move(MsgBuilder(383).Text(TextEncode(5400), 122).U32(2).U32(0).U32(60000)));
    clock = FrameGetChild(f, GM_STATUS_CHILD_CLOCK);
    ASSERT_TRUE(clock);
    EXPECT_EQ(ClockText(clock), "-") << "the no-clock flag: only the text";
    EXPECT_TRUE(FrameGetChild(clock, GM_STATUS_PANEL_CHILD_TEXT));

    Send(MsgBuilder(381));
    EXPECT_FALSE(FrameGetChild(f, GM_STATUS_CHILD_CLOCK));
    FrameDestroy(f);
}

// Either notice hides the score box, which shows again once both are gone;
// a redirect notice without seconds has no clock; the tournament notice's
// bits give its panel's buttons.
TEST_F(MissionStatusTest, NoticesAndTheScoreBox) {
    const FrameId f = Make();
    EXPECT_TRUE(ScoreShown(f));
    const std::wstring redirect = TextEncode(5500);
    UiMsgPartyTextValue moving = {redirect.c_str(), {1, 0}};
    UiMsgBroadcast<UI_MSG_PARTY_TEXT_VALUE>(&moving);
    const FrameId one = FrameGetChild(f, GM_STATUS_CHILD_REDIRECT);
    ASSERT_TRUE(one);
    EXPECT_FALSE(ScoreShown(f));
    EXPECT_EQ(ClockText(one), "-");
    EXPECT_EQ(Flags(one), GM_STATUS_FLAG_FRAMED | GM_STATUS_FLAG_START) << "the start flag's button";

    const struct {
        uint32_t bits, flags;
    } rows[] = {
        {1, GM_STATUS_FLAG_FRAMED | GM_STATUS_FLAG_TINT | GM_STATUS_FLAG_CHOOSE},
        {2, GM_STATUS_FLAG_FRAMED | GM_STATUS_FLAG_START},
        {4, GM_STATUS_FLAG_FRAMED | GM_STATUS_FLAG_TOURNAMENT},
    };
    const std::wstring wait = TextEncode(5501);
    for (const auto& row : rows) {
        UiMsgTournamentNotice notice = {wait.c_str(), row.bits, 44, 0};
        UiMsgBroadcast<UI_MSG_TOURNAMENT_NOTICE>(&notice);
        const FrameId two = FrameGetChild(f, GM_STATUS_CHILD_WAIT);
        ASSERT_TRUE(two);
        EXPECT_EQ(Flags(two), row.flags) << row.bits;
    }
    UiMsgTournamentNotice counting = {wait.c_str(), 4, 44, 90};
    UiMsgBroadcast<UI_MSG_TOURNAMENT_NOTICE>(&counting);
    EXPECT_EQ(ClockText(FrameGetChild(f, GM_STATUS_CHILD_WAIT)), Duration(90));

    // With the game clock too: 1, 3, 2 from the top, 10 apart, centred.
    Send(std::move(MsgBuilder(383).Text(TextEncode(5400), 122).U32(1).U32(0).U32(60000)));
    Pass();
    const FrameRectF a = Placed(FrameGetChild(f, GM_STATUS_CHILD_REDIRECT));
    const FrameRectF b = Placed(FrameGetChild(f, GM_STATUS_CHILD_CLOCK));
    const FrameRectF c = Placed(FrameGetChild(f, GM_STATUS_CHILD_WAIT));
    EXPECT_FLOAT_EQ(a.y1, 260);
    EXPECT_FLOAT_EQ(b.y1, a.y0 - 10);
    EXPECT_FLOAT_EQ(c.y1, b.y0 - 10);
    EXPECT_FLOAT_EQ(a.x0 + a.x1, 400);
    EXPECT_FLOAT_EQ(c.x0 + c.x1, 400);

    UiMsgPartyTextValue gone = {L"", {0, 0}};
    UiMsgBroadcast<UI_MSG_PARTY_TEXT_VALUE>(&gone);
    EXPECT_FALSE(FrameGetChild(f, GM_STATUS_CHILD_REDIRECT));
    EXPECT_FALSE(ScoreShown(f)) << "notice 2 still there";
    UiMsgTournamentNotice none = {nullptr, 0, 0, 0};
    UiMsgBroadcast<UI_MSG_TOURNAMENT_NOTICE>(&none);
    EXPECT_FALSE(FrameGetChild(f, GM_STATUS_CHILD_WAIT));
    EXPECT_TRUE(ScoreShown(f));
    Pass();
    FrameDestroy(f);
}

// The leader notice names the party's first player; with an empty party (or
// a leader without a name) text 3 in its place; nothing for the leader
// himself; flag 0 takes it away.
TEST_F(MissionStatusTest, TheLeaderNotice) {
    const FrameId f = Make();
    FrameSendMsg(f, GM_STATUS_MSG_LEADER, (const void*)1, nullptr);
    FrameId one = FrameGetChild(f, GM_STATUS_CHILD_REDIRECT);
    ASSERT_TRUE(one);
    TArray<wchar_t> text;
    CtlTextGetCodedText(FrameGetChild(one, GM_STATUS_PANEL_CHILD_TEXT), &text);
    EXPECT_EQ(game::CodedTree(text.Ptr()), "59834(c1=3)");

    OwnParty(false);
    Send(game::charmsg::PlayerCharacter(5, 12, 0, 0, 0, L"Orla Venn"));
    FrameSendMsg(f, GM_STATUS_MSG_LEADER, (const void*)1, nullptr);
    one = FrameGetChild(f, GM_STATUS_CHILD_REDIRECT);
    ASSERT_TRUE(one);
    CtlTextGetCodedText(FrameGetChild(one, GM_STATUS_PANEL_CHILD_TEXT), &text);
    EXPECT_NE(game::CodedTree(text.Ptr()).find("59834(c1="), std::string::npos);
    EXPECT_NE(game::CodedTree(text.Ptr()).find("Orla Venn"), std::string::npos);
    FrameSendMsg(f, GM_STATUS_MSG_LEADER, (const void*)0, nullptr);
    EXPECT_FALSE(FrameGetChild(f, GM_STATUS_CHILD_REDIRECT));

    // The launch (message 440) tells the others; the leader sees nothing.
    Send(game::charmsg::Words(440, {}));
    EXPECT_TRUE(FrameGetChild(f, GM_STATUS_CHILD_REDIRECT));
    Send(game::charmsg::Words(441, {}));
    EXPECT_FALSE(FrameGetChild(f, GM_STATUS_CHILD_REDIRECT));
    Send(game::charmsg::Words(433, {7, 1}));
    Send(game::charmsg::Words(440, {}));
    EXPECT_FALSE(FrameGetChild(f, GM_STATUS_CHILD_REDIRECT));
    FrameDestroy(f);
}

// Button 0 hands back the value, button 2 opens the auto-tournament with
// it, button 1 sends the party's start request through the party client
// (message 150) and stays disabled.  The open auto-tournament window
// disables button 2 of every panel, made before or after it opened.
TEST_F(MissionStatusTest, TheButtons) {
    OwnParty(true);
    const FrameId p = Panel({0, 0,
                             GM_STATUS_FLAG_FRAMED | GM_STATUS_FLAG_CHOOSE | GM_STATUS_FLAG_START |
                                 GM_STATUS_FLAG_TOURNAMENT,
                             nullptr, GM_STATUS_TIMER_NONE, 17});
    for (int32_t code : {0, 1, 2})
        ASSERT_TRUE(FrameGetChild(p, code)) << code;
    CtlBtnClick(FrameGetChild(p, 0));
    CtlBtnClick(FrameGetChild(p, 2));
    CtlBtnClick(FrameGetChild(p, 1));
    EXPECT_EQ(record.Take(), (Strings{"ui AutoTournQueryShown", "ui MissionChosen 17", "ui AutoTournShow 17",
                                      "send 150"}));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(p, 1)));

    const FrameId q = Panel({0, 0, GM_STATUS_FLAG_TOURNAMENT, nullptr, GM_STATUS_TIMER_NONE, 3});
    UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOWN>({1});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(p, 2)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(q, 2)));
    const FrameId open = FrameCreate(0, 0, 0, [](const FrameMsgHdr* hdr, const void* payload, void* reply) -> int32_t {
        if (hdr->msgId == UI_MSG_AUTO_TOURN_QUERY_SHOWN && reply)
            *(uint32_t*)reply = 1;
        return FrameDefProc(hdr, payload, reply);
    }, 0, nullptr);
    FrameMsgSubscribe(open, UI_MSG_AUTO_TOURN_QUERY_SHOWN);
    const FrameId late = Panel({0, 0, GM_STATUS_FLAG_TOURNAMENT, nullptr, GM_STATUS_TIMER_NONE, 3});
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(late, 2))) << "asked at its creation";
    FrameDestroy(open);
    UiMsgBroadcast<UI_MSG_AUTO_TOURN_SHOWN>({0});
    for (FrameId panel : {p, q, late})
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(panel, 2)));
    for (FrameId panel : {p, q, late})
        FrameDestroy(panel);
}

// ---- Through the game view's own table ----------------------------------------------------

// The game view made as the Game frame makes it holds the real windows under
// their codes: the experience bar follows the character client, the
// progress window the mission client's bars and the status window its clock.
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

    const FrameId status = FrameGetChild(view, 85);
    ASSERT_TRUE(status);
    Send(std::move(MsgBuilder(383).Text(TextEncode(5400), 122).U32(1).U32(0).U32(60000)));
    EXPECT_TRUE(FrameGetChild(status, GM_STATUS_CHILD_CLOCK)) << "the mission clock's panel";
    FrameDestroy(view);
    Pass();
}

}  // namespace gmhudstatus_test
