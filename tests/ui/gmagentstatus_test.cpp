// The agent status control over the real agent view, character and mission
// clients: what its stat bars are sent for each record, its measure, the
// frame colour of the UI messages it follows, what a click broadcasts and
// calls out; the target display on the agent view's selection; the account
// point display; and the game view's bars and target as the program makes
// them.
#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/mission/mscli.h"
#include "vx/ui/controls/uictlprogress.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/gmagentdoll.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/hud/gmaccountpoints.h"
#include "vx/ui/game/hud/gmagentstatus.h"

#include <math.h>

#include <string>
#include <vector>

namespace gmagentstatus_test {

using Strings = std::vector<std::string>;

constexpr AgentId  FOE = 80, ALLY = 81, NEUTRAL = 83;
constexpr uint32_t TOKEN_FOES = 0x666F6573;
constexpr uint32_t VIEW_STYLE_HEALTH = 0xA2000, VIEW_STYLE_ENERGY = 0x92000;

inline Strings s_bars;        // "code msg value" of the stat bars
inline Strings s_colors;      // the name control's colours, hex
inline Strings s_tints;       // the target tip's colours, hex
inline bool    s_announce = false;
inline AgentId s_auto = 0;    // the automatic target the links report

std::string Hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "%08X", v);
    return text;
}

// Records what a stat bar is sent: value, text, ghost maximum, pips, skin, colour.
int32_t BarRecorder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const uint32_t id = hdr->msgId;
    if (id == CTL_PROGRESS_MSG_SET_CURRENT || id == CTL_PROGRESS_MSG_SET_TEXT || id == UI_CTL_PROGRESS_STAT_MSG_GHOST ||
        id == UI_CTL_PROGRESS_STAT_MSG_ARROWS || id == UI_CTL_PROGRESS_STAT_MSG_SKIN ||
        id == UI_CTL_PROGRESS_STAT_MSG_COLOR) {
        std::string line = std::to_string(FrameGetChildCode(hdr->frameId)) + " " + std::to_string(id) + " ";
        if (id == CTL_PROGRESS_MSG_SET_TEXT)
            line += payload ? game::CodedTree((const wchar_t*)payload) : "-";
        else
            line += std::to_string((int32_t)(intptr_t)payload);
        s_bars.push_back(line);
    }
    return FrameDefProc(hdr, payload, reply);
}
int32_t NameRecorder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == GM_AGENT_NAME_MSG_SET_COLOR && payload)
        s_colors.push_back(Hex(*(const uint32_t*)payload));
    return FrameDefProc(hdr, payload, reply);
}
int32_t TipRecorder(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_TIP_MSG_SET_COLOR)
        s_tints.push_back(Hex((uint32_t)(uintptr_t)payload));
    return FrameDefProc(hdr, payload, reply);
}

std::string Take(Strings* lines) {
    std::string out;
    for (const std::string& line : *lines)
        out += (out.empty() ? "" : ";") + line;
    lines->clear();
    return out;
}

class AgentStatusTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        EnterMap(MISSION_MAP_GAME);
        AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5, 5);
        Char(FOE, gmskfix::PLAYER + 7, TOKEN_FOES);
        Send(game::charmsg::PlayerCharacter(8, ALLY, 0, 0, 0x10, L"Orrin"));
        Char(ALLY, gmskfix::PLAYER + 8, 0, 8);
        Char(NEUTRAL, gmskfix::PLAYER + 9, GM_TARGET_TOKEN_NO_TEAM_C);
        AvUpdate(0.1f);
        s_bars.clear();
        s_colors.clear();
        s_tints.clear();
        s_announce = false;
        s_auto = 0;
        view = LinksProgram<GmViewLinks>();
        view.announceKeyIsDown = [] { return s_announce; };
        view.avSelectGetTarget = [] {
            const AgentId manual = AvSelectGetManual();
            return manual ? manual : s_auto;
        };
        previousView = LinksSet<GmViewLinks>(&view);
        record.Take();
    }
    void TearDown() override {
        AvSelectSetManual(0);
        LinksSet<GmViewLinks>(previousView);
        MissionSkillTest::TearDown();
    }
    void Char(AgentId agent, uint32_t classWord, uint32_t token, uint32_t player = 0) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 150 + agent, 100);
        m.createData = classWord;
        m.teamToken = token;
        server->Create(m);
        AvCreateChar(agent, classWord, player);
    }
    // A stat of an agent as the character client sets it.
    static void Stat(AgentId agent, uint32_t stat, uint32_t maximum, float fraction, float rate = 0) {
        AvQueueStatMax(agent, stat, maximum);
        AvSetStatServer(agent, stat, fraction, rate);
        AvSetStatLocal(agent, stat, fraction);
        AvUpdate(0.01f);
    }
    // Runs the clock on in steps of 50 ms.
    static void Clock(float seconds) {
        for (int steps = (int)lroundf(seconds * 20); steps > 0; --steps)
            Pass(50);
    }
    void Dead(AgentId agent, bool dead = true) {
        AvQueueStatusNow(agent, dead ? CHAR_SERVER_FLAG_DEAD : 0);
        AvUpdate(0.1f);
    }
    // A status control made for no agent, its bars and name recorded, then
    // shown the agent.
    FrameId Status(uint32_t style, AgentId agent, Vec2 pos = {100, 100}, Vec2 size = {200, 40}) {
        const FrameId f = Control(Parent(), GmAgentStatusProc, style, pos, size, 9, 0);
        for (int32_t code : {GM_AGENT_STATUS_CHILD_HEALTH, GM_AGENT_STATUS_CHILD_ENERGY})
            if (const FrameId bar = FrameGetChild(f, code))
                FrameAddClass(bar, BarRecorder, 0);
        if (const FrameId name = FrameGetChild(f, GM_AGENT_STATUS_CHILD_NAME))
            FrameAddClass(name, NameRecorder, 0);
        FrameSendMsg(f, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        return f;
    }

    GmViewLinks        view = {};
    const GmViewLinks* previousView = nullptr;
};

// The bar for each record, from the figures worked by hand: the reachable
// part caps the fraction, a scale shortens the whole bar, numbers floor with
// a minimum and hide with flag 0x10, pips round maximum x rate / divisor.
TEST(AgentBarCompute, RecordsToWhatTheBarShows) {
    const GmAgentBarLook health = {5, 8, 2.0f, 1, 0}, scaled = {5, 8, 2.0f, 1, 0.8f}, energy = {3, 8, 0.33f, 0, 0};
    const struct {
        const char*      what;
        GmAgentBarRecord record;
        GmAgentBarLook   look;
        bool             numbers;
        uint32_t         value, maximum;
        int32_t          number, pips;
    } rows[] = {
        {"half", {0.5f, 480, 0, 1, 0}, health, false, 1024, 2048, -1, 0},
        {"capped by the reachable part", {0.9f, 480, 0, 0.75f, 0}, health, false, 1536, 1536, -1, 0},
        {"scaled full bar", {1, 480, 0, 1, 0x20}, scaled, false, 1638, 1638, -1, 0},
        {"number", {143.0f / 480, 480, 0, 1, 0}, health, true, 610, 2048, 143, 0},
        {"health never shows 0", {0, 480, 0, 1, 0}, health, true, 0, 2048, 1, 0},
        {"flag 0x10 hides the number", {0.5f, 480, 0, 1, 0x10}, health, true, 1024, 2048, 0, 0},
        {"health pips", {1, 480, 0.0125f, 1, 0}, health, true, 2048, 2048, 480, 3},
        {"energy pips", {1, 30, 0.022f, 1, 0}, energy, true, 2048, 2048, 30, 2},
        {"degeneration", {1, 480, -0.0125f, 1, 0}, health, true, 2048, 2048, 480, -3},
        {"not a number", {NAN, 480, NAN, NAN, 0}, health, true, 0, 0, 1, 0},
        {"past the bar", {3, 480, 1e30f, 7, 0}, health, true, 2048, 2048, 480, 1000000},
    };
    for (const auto& row : rows) {
        const GmAgentBarShown shown = GmAgentBarCompute(row.record, row.look, row.numbers);
        EXPECT_EQ(shown.value, row.value) << row.what;
        EXPECT_EQ(shown.maximum, row.maximum) << row.what;
        EXPECT_EQ(shown.number, row.number) << row.what;
        EXPECT_EQ(shown.pips, row.pips) << row.what;
        EXPECT_EQ(shown.skin, row.look.skin) << row.what;
    }
}

// The player's own bars as the game view styles them: the stat bars get
// the record once, then only what changes; dead shows 0 on an empty bar,
// bleeding and the scaled flag change the look.
TEST_F(AgentStatusTest, OwnBarsFollowTheAgentViewAndSendOnlyChanges) {
    Stat(gmskfix::CONTROLLED, IAgentView::AV_CHAR_STAT_HEALTH, 480, 143.0f / 480);
    Stat(gmskfix::CONTROLLED, IAgentView::AV_CHAR_STAT_ENERGY, 30, 0.5f);
    const FrameId health = Status(VIEW_STYLE_HEALTH, gmskfix::CONTROLLED);
    const FrameId energy = Status(VIEW_STYLE_ENERGY, gmskfix::CONTROLLED, {100, 200});
    ASSERT_TRUE(health && energy);
    EXPECT_FALSE(FrameGetChild(health, GM_AGENT_STATUS_CHILD_ENERGY));
    EXPECT_FALSE(FrameGetChild(health, GM_AGENT_STATUS_CHILD_NAME)) << "values: no name";
    EXPECT_FALSE(FrameGetChild(health, GM_AGENT_STATUS_CHILD_DOT)) << "values: no dot";
    const std::string first = Take(&s_bars);
    EXPECT_NE(first.find("3 85 8;3 84 9;3 72 610;3 76 4(n1=143);3 81 610;3 84 5"), std::string::npos) << first;
    EXPECT_NE(first.find("4 72 1024;4 76 4(n1=15);4 81 1024;4 84 3"), std::string::npos) << first;
    Pass();
    Pass();
    EXPECT_EQ(Take(&s_bars), "") << "a steady frame sends nothing";

    AvQueueStatusNow(gmskfix::CONTROLLED, 0x40 | 0x20);
    AvUpdate(0.01f);
    Pass();
    const std::string bleeding = Take(&s_bars);
    EXPECT_NE(bleeding.find("3 72 488;3 81 1638"), std::string::npos) << bleeding;
    EXPECT_NE(bleeding.find("3 84 7"), std::string::npos) << bleeding;

    // An agent past the agent ids or without a character: the empty bar.
    for (AgentId agent : {AGENT_ID_LIMIT + 5, 4444u}) {
        FrameSendMsg(health, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)(uintptr_t)gmskfix::CONTROLLED, nullptr);
        s_bars.clear();
        FrameSendMsg(health, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)(uintptr_t)agent, nullptr);
        EXPECT_EQ(Take(&s_bars), "3 85 8;3 84 9;3 72 0;3 76 -;3 81 2048") << agent;
    }
    FrameSendMsg(health, GM_AGENT_STATUS_MSG_SET_AGENT, (const void*)(uintptr_t)gmskfix::CONTROLLED, nullptr);

    Dead(gmskfix::CONTROLLED);
    Pass();
    const std::string dead = Take(&s_bars);
    EXPECT_NE(dead.find("3 72 0;3 76 4(n1=0);3 81 2048"), std::string::npos) << dead;
    EXPECT_NE(dead.find("4 72 0;4 76 4(n1=0);4 81 2048"), std::string::npos) << dead;
    FrameDestroy(health);
    FrameDestroy(energy);
}

TEST_F(AgentStatusTest, MeasuresPlainOrInProportion) {
    const struct {
        uint32_t style;
        Vec2     given, measured;
    } rows[] = {
        {VIEW_STYLE_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, {200, 100}, {200, 28}},
        {VIEW_STYLE_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, {100, 200}, {16, 212}},
        {VIEW_STYLE_HEALTH, {30, 20}, {30, 4}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH, {200, 100}, {200, 22}},
        {AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, {200, 100}, {200, 34}},
    };
    for (const auto& row : rows) {
        const FrameId f = Status(row.style, ALLY);
        const Vec2 m = FrameMeasure(f, row.given);
        EXPECT_FLOAT_EQ(m.x, row.measured.x) << std::hex << row.style << " " << row.given.x;
        EXPECT_FLOAT_EQ(m.y, row.measured.y) << std::hex << row.style << " " << row.given.x;
        FrameDestroy(f);
    }
}

// The name's colour: disabled before dead before gone before selected.
TEST_F(AgentStatusTest, FrameColourFollowsTheUiMessages) {
    const FrameId f = Status(AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HIGHLIGHT |
                                 AGENT_STATUS_STYLE_MARK_GONE, FOE);
    ASSERT_TRUE(FrameGetChild(f, GM_AGENT_STATUS_CHILD_NAME));
    ASSERT_TRUE(FrameGetChild(f, GM_AGENT_STATUS_CHILD_DOT));
    s_colors.clear();
    AvSelectSetManual(FOE);
    EXPECT_EQ(Take(&s_colors), "FFFFEB46");
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>({FOE, 0x10, 0x10});
    UiMsgBroadcast<UI_MSG_AGENT_REMOVED>({FOE});
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>({FOE, 0, 0x10});
    UiMsgBroadcast<UI_MSG_AGENT_ADDED>({FOE});
    UiMsgBroadcast<UI_MSG_AGENT_REMOVED>({ALLY});
    EXPECT_EQ(Take(&s_colors), "FFA0A0A0;FFA0A0A0;FFC0C0C0;FFFFEB46");
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_ENABLE, 0, nullptr);
    EXPECT_EQ(Take(&s_colors), "FF808080");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(f, GM_AGENT_STATUS_CHILD_DOT)));
    Pass();
    EXPECT_NE(Take(&s_bars).find("3 84 2"), std::string::npos) << "the disabled look";
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_ENABLE, (const void*)1, nullptr);
    AvSelectSetManual(ALLY);
    EXPECT_EQ(Take(&s_colors), "FFFFEB46;FFFFFFFF");
    FrameDestroy(f);
}

// The selection sticks in an outpost (party entries keep their highlight)
// and the parent hears of it; on a game map it follows the agent view.
TEST_F(AgentStatusTest, InAnOutpostTheSelectionFlagIsNeverCleared) {
    const FrameId parent = Parent();
    RecordNotifications(parent);
    const FrameId f = Control(parent, GmAgentStatusProc, AGENT_STATUS_STYLE_SHOW_HEALTH | AGENT_STATUS_STYLE_HIGHLIGHT,
                              {100, 100}, {200, 40}, 9, ALLY);
    FrameAddClass(FrameGetChild(f, GM_AGENT_STATUS_CHILD_NAME), NameRecorder, 0);
    EnterMap(MISSION_MAP_OUTPOST);
    AvSelectSetManual(ALLY);
    AvSelectSetManual(FOE);
    EXPECT_EQ(Take(&s_colors), "FFFFEB46;FFFFEB46");
    EXPECT_EQ(TakeNotes(), "9:6:1");
    EnterMap(MISSION_MAP_GAME);
    AvSelectSetManual(ALLY);
    AvSelectSetManual(FOE);
    EXPECT_EQ(Take(&s_colors), "FFFFEB46;FFFFFFFF");
    EXPECT_EQ(TakeNotes(), "");
    FrameDestroy(f);
}

// A click selects, a double click acts; the values style never acts and
// with the announce key calls the agent out by its bars, or as dead.
TEST_F(AgentStatusTest, ClicksTargetAndWithTheAnnounceKeyCallOut) {
    FrameId f = Status(AGENT_STATUS_STYLE_SHOW_HEALTH, ALLY);
    Pass();
    Press({150, 120});
    Release({150, 120});
    EventMouse twice = {0, 1, 150 / 1024.0f, 120 / 768.0f, 1, 0};
    FrameMouseEvent(EVENT_MOUSE_DOWN, &twice, sizeof(twice));
    Release({150, 120});
    EXPECT_EQ(record.Take("ui GmviewAction"), (Strings{"ui GmviewAction 6 81", "ui GmviewAction 3 81"}));
    FrameSendMsg(f, GM_AGENT_STATUS_MSG_SET_PLAYER, (const void*)8, nullptr);
    Press({150, 120});
    Release({150, 120});
    EXPECT_EQ(record.Take("ui Gmview"), Strings{"ui GmviewPlayerAction 6 8"});
    EXPECT_EQ(record.Take("send 33"), Strings{}) << "not the values style";
    FrameDestroy(f);

    s_announce = true;
    const struct {
        uint32_t    style;
        bool        dead;
        const char* sent;
    } rows[] = {
        {VIEW_STYLE_HEALTH, false, "send 33 5 81"},
        {VIEW_STYLE_ENERGY, false, "send 33 1 81"},
        {VIEW_STYLE_HEALTH | AGENT_STATUS_STYLE_SHOW_ENERGY, false, "send 33 5 81;send 33 1 81"},
        {VIEW_STYLE_HEALTH, true, "send 33 0 81"},
    };
    for (const auto& row : rows) {
        Dead(ALLY, row.dead);
        record.Take();
        f = Status(row.style, ALLY);
        Pass();
        Press({150, 120});
        Release({150, 120});
        Strings lines = record.Take("");
        std::string sent, broadcast;
        for (const std::string& line : lines)
            if (line.rfind("send 33", 0) == 0)
                sent += (sent.empty() ? "" : ";") + line;
            else if (line.rfind("ui GmviewAction", 0) == 0)
                broadcast += line;
        EXPECT_EQ(sent, row.sent) << std::hex << row.style;
        EXPECT_EQ(broadcast, "ui GmviewAction 6 81") << std::hex << row.style;
        FrameDestroy(f);
    }
    s_announce = false;
}

// The target display shows only a hand-picked target, fades between two,
// tints its tip in the team colour where one applies, and its button
// clears the selection even while an automatic target remains.
TEST_F(AgentStatusTest, TargetDisplayFollowsTheHandPickedTarget) {
    AvSetColorIndex(FOE, 3);
    const FrameId target = Control(Parent(), GmTargetProc, 0, {400, 50}, {200, 40});
    ASSERT_TRUE(target);
    const FrameId status = FrameGetChild(target, GM_TARGET_CHILD_STATUS);
    const FrameId tip = FrameGetChild(target, GM_TARGET_CHILD_TIP);
    const FrameId clear = FrameGetChild(target, GM_TARGET_CHILD_CLEAR);
    ASSERT_TRUE(status && tip && clear);
    FrameAddClass(tip, TipRecorder, 0);
    EXPECT_FALSE(FrameIsShown(status));
    s_auto = ALLY;
    UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>({ALLY, 1, ALLY, 1, 0, 0});
    EXPECT_FALSE(FrameIsShown(status)) << "an automatic target alone";

    AvSelectSetManual(FOE);
    Pass();
    EXPECT_TRUE(FrameIsShown(status) && FrameIsShown(tip) && FrameIsShown(clear));
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1);
    const uint32_t foeColor = AvCharGetTeamColor(FOE, false);
    ASSERT_NE(foeColor, 0u);
    EXPECT_EQ(Take(&s_tints), Hex((foeColor & 0xFFFFFF) | 0x80000000));

    AvSelectSetManual(ALLY);
    EXPECT_NEAR(FrameGetOpacity(status), 0.65f, 0.01f);
    Clock(0.1f);
    const float midway = FrameGetOpacity(status);
    EXPECT_GT(midway, 0.66f);
    EXPECT_LT(midway, 0.99f);
    Clock(0.3f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(status), 1);
    EXPECT_EQ(Take(&s_tints), "00000000") << "no colour index";

    AvSelectSetManual(NEUTRAL);
    EnterMap(MISSION_MAP_OUTPOST);
    AvSelectSetManual(FOE);
    EXPECT_EQ(Take(&s_tints), "00000000;00000000") << "no team, then an outpost";
    EnterMap(MISSION_MAP_GAME);

    Pass();
    const FrameRectF r = Placed(clear);
    const Vec2 at = FrameMapPoint(target, {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, 0);
    Press(at);
    Release(at);
    Pass();
    EXPECT_EQ(AvSelectGetManual(), 0u);
    EXPECT_FALSE(FrameIsShown(status) || FrameIsShown(tip) || FrameIsShown(clear)) << "the automatic target remains";
    FrameDestroy(target);
}

// Each kind shows its value of the account record; 0 reads as 0 but for
// kind 3's text; a control made before the record shows its label alone.
TEST_F(AgentStatusTest, AccountPointsShowTheirKindsValue) {
    const auto stat = [&](uint32_t kind) {
        const FrameId f = Control(Parent(), GmAccountPointsProc, 0, {10, 10}, {200, 20}, 0, (uintptr_t)&kind);
        return f ? FrameGetChild(f, GM_ACCOUNT_POINTS_CHILD_STAT) : 0;
    };
    const auto value = [](FrameId s) {
        TArray<wchar_t> coded;
        if (const FrameId v = FrameGetChild(s, UI_STAT_CHILD_VALUE))
            CtlTextGetCodedText(v, &coded);
        return coded.Count() && coded.Ptr()[0] ? game::CodedTree(coded.Ptr()) : std::string("-");
    };
    const FrameId early = stat(1);
    ASSERT_TRUE(early);
    EXPECT_EQ(value(early), "-");
    Send(game::MsgBuilder(48).Text(L"Ilsa Varn", 32).U32(0).U32(70).U32(0).U32(0).U32(50).U32(60));
    EXPECT_EQ(value(early), "4(n1=70)");
    const struct {
        uint32_t    kind;
        const char* shown;
    } rows[] = {{0, "4(n1=50)"}, {1, "4(n1=70)"}, {2, "4(n1=60)"}, {3, "63456"}, {4, "4(n1=0)"}, {5, "4(n1=0)"}};
    for (const auto& row : rows)
        EXPECT_EQ(value(stat(row.kind)), row.shown) << row.kind;
}

// The game view makes its bars and target display as the program's own
// controls, the bars showing the controlled character, also after control
// passes to another one.
constexpr AgentId OTHER = 13;
TEST_F(AgentStatusTest, TheGameViewsBarsAndTargetAreTheProgramsControls) {
    GmViewLinks plain = uih::GameMapViewLinks();
    LinksSet<GmViewLinks>(&plain);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    const FrameId health = FrameGetChild(gm, GMVIEW_CHILD_STAT_HEALTH), energy = FrameGetChild(gm, GMVIEW_CHILD_STAT_ENERGY);
    const FrameId target = FrameGetChild(gm, GMVIEW_CHILD_TARGET);
    ASSERT_TRUE(health && energy && target);
    const FrameId bar = FrameGetChild(health, GM_AGENT_STATUS_CHILD_HEALTH);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(FrameGetChild(energy, GM_AGENT_STATUS_CHILD_ENERGY));
    EXPECT_TRUE(FrameGetChild(target, GM_TARGET_CHILD_CLEAR));
    Stat(gmskfix::CONTROLLED, IAgentView::AV_CHAR_STAT_HEALTH, 480, 0.5f);
    Pass();
    EXPECT_EQ(CtlProgressGetCurrent(bar), 1024u);
    record.Take();
    const Vec2 at = FrameMapPoint(health, {20, 4}, 0);
    Press(at);
    Release(at);
    EXPECT_EQ(record.Take("ui GmviewAction"), Strings{"ui GmviewAction 6 12"});

    // Control passes to another character of the player: the bars follow it.
    Char(OTHER, gmskfix::PLAYER + 5, 0, 5);
    Send(game::charmsg::PlayerCharacter(5, OTHER, 0, 0, 0, L"Ilsa"));
    server->Send(AgentMsgValue{AGENT_MSG_VALUE, OTHER, 1});
    ASSERT_EQ(CharCliAgentGetControlled(), OTHER);
    Stat(OTHER, IAgentView::AV_CHAR_STAT_HEALTH, 480, 0.25f);
    Pass();
    EXPECT_EQ(CtlProgressGetCurrent(bar), 512u) << "the new character's health";
    FrameDestroy(gm);
    LinksSet<GmViewLinks>(&view);
}

}  // namespace gmagentstatus_test
