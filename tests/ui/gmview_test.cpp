// The game view made through the Game frame's own child table: its heads-up
// children under their codes and names, the per-pass pump it takes over
// from the Root frame, walking enabled by the controlled-player message and
// driven by key actions through the frame system, and its teardown.
#include "uiharness.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmwalkint.h"
#include "vx/ui/uigame.h"

#include <set>
#include <string>
#include <vector>

namespace gmview_test {

constexpr uint32_t PLAYER = 5;
constexpr AgentId  AGENT = 12;

std::vector<std::string> s_walks;

// The program's walking row, with a character that stands at the origin and
// the character client's direction moves recorded.
GmWalkLinks WalkLinks() {
    GmWalkLinks links = LinksProgram<GmWalkLinks>();
    links.playerGetAgent = [](uint32_t player) -> AgentId { return player == PLAYER ? AGENT : 0; };
    links.agentIsValid = [](AgentId agent) { return agent == AGENT; };
    links.agentGetPosition = [](AgentId, MapPoint* out) { *out = {0, 0, 0, nullptr}; };
    links.agentGetVelocity = [](AgentId, Vec2* out) { *out = {0, 0}; };
    links.agentGetFacing = [](AgentId, Vec2* out) { *out = {1, 0}; };
    links.charGetMoveDirection = [](Vec2* out) { *out = {0, 0}; };
    links.charWalkDirection = [](const Vec2&, float length, float forward, float sideways, bool send) {
        s_walks.push_back(std::to_string((int)length) + " " + std::to_string((int)forward) + " " +
                          std::to_string((int)sideways) + (send ? " send" : ""));
    };
    links.charReportPosition = [] { s_walks.push_back("stop"); };
    links.charFaceDirection = [](const Vec2&) {};
    links.charTurn = [](float) {};
    return links;
}

class GmViewTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        s_walks.clear();
        m_walk = WalkLinks();
        m_swap = new TLinksSwap<GmWalkLinks>(m_walk);
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        delete m_swap;
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    // The view as the Game frame makes it: child 6 of the program's table.
    void Create(uintptr_t connectFlags = 0) {
        view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), connectFlags, nullptr);
        ASSERT_TRUE(view);
        FrameSetRect(view, {0, 0}, {1024, 768});
        Pass();
    }
    std::string Name(int32_t code) const {
        const FrameId child = FrameGetChild(view, code);
        const Frame*  frame = child ? FrameGetObject(child) : nullptr;
        if (!frame)
            return "-";
        std::string out;
        for (const wchar_t* c = frame->relation.name; c && *c; ++c)
            out += (char)*c;
        return out;
    }

    FrameId view = 0;

private:
    GmWalkLinks               m_walk = {};
    TLinksSwap<GmWalkLinks>* m_swap = nullptr;
};

// A player's view: the heads-up children by code and name, no district
// selector outside an outpost, none of the observer's windows, the trade
// button hidden; the chat edit line told of the view's life, and the
// teardown broadcasts the log-out state that gives the pump back.
TEST_F(GmViewTest, CreationChildrenAndTeardown) {
    Create();
    const struct {
        int32_t     code;
        const char* name;
    } rows[] = {
        {11, "Bundle"},        {12, "Chat"},          {13, "Compass"},       {14, "DamageMonitor"},
        {15, "StClock"},       {75, "Effects"},       {76, "-"},             {77, "DnStat"},
        {79, "LevelProgress"}, {84, "MissionProgress"}, {85, "MissionStatus"}, {86, "-"},
        {88, "-"},             {92, "NpcDialogue1"},  {93, "NpcDialogue2"},  {94, "Blurb"},
        {95, "Hint"},          {96, "NotifyText"},    {101, "SkillBar"},     {102, "SkillMonitor"},
        {103, "SkillUpkeep"},  {104, "SkillWarmup"},  {108, "StatEnergy"},   {109, "StatHealth"},
        {110, "StartMenuBar"}, {111, "Target"},       {112, "BtnTrade"},     {113, "WeaponBar"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Name(row.code), row.name) << row.code;
    EXPECT_TRUE(FrameGetChild(view, GMVIEW_CHILD_CINEMATIC));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GMVIEW_CHILD_TRADE)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, GMVIEW_CHILD_START_MENU))) << "always shown";
    EXPECT_EQ(record.Take("chat edit"), std::vector<std::string>{"chat edit names on"});

    FrameDestroy(view);
    view = 0;
    Pass();
    const std::vector<std::string> lines = record.Take("");
    const std::set<std::string>    seen(lines.begin(), lines.end());
    EXPECT_TRUE(seen.count("chat edit names off"));
    EXPECT_TRUE(seen.count("ui LogoutState 0 0")) << "the pump goes back to the Root frame";
    EXPECT_FALSE(GmWalkIsEnabled());
}

// Entered during a cinematic, every heads-up child waits hidden.
TEST_F(GmViewTest, AnEntryCinematicHidesTheChildren) {
    Create(1);
    for (int32_t code : {12, 14, 85, 110, 111})
        EXPECT_FALSE(FrameIsShown(FrameGetChild(view, code))) << code;
}

// Each pass pumps downloads, texts and the game connection's queue.
TEST_F(GmViewTest, ThePassPumps) {
    Create();
    record.Take();
    Pass();
    const std::vector<std::string> pumps = record.Take("pump");
    const std::set<std::string>    kinds(pumps.begin(), pumps.end());
    EXPECT_TRUE(kinds.count("pump downloads"));
    EXPECT_TRUE(kinds.count("pump recycle"));
    EXPECT_TRUE(kinds.count("pump queue 16"));
}

// Walking is off until the controlled player is named; then the forward
// action, through the frame system's keys, walks once and its release stops.
TEST_F(GmViewTest, KeyActionsWalkOnceTheControlledPlayerIsNamed) {
    Create();
    FrameKeyDown(GMWALK_KEY_FORWARD, 0, 0);
    Pass();
    EXPECT_TRUE(s_walks.empty()) << "not enabled yet";
    FrameKeyUp(GMWALK_KEY_FORWARD, 0, 0);
    Pass();

    const UiMsgPlayer player = {PLAYER};
    UiMsgBroadcast<UI_MSG_CONTROLLED_CHANGED>(&player);
    EXPECT_TRUE(GmWalkIsEnabled());
    FrameKeyDown(GMWALK_KEY_FORWARD, 0, 0);
    for (int i = 0; i < 10; ++i)
        Pass();
    EXPECT_EQ(s_walks, std::vector<std::string>{"768 1 0 send"});
    FrameKeyUp(GMWALK_KEY_FORWARD, 0, 0);
    Pass();
    EXPECT_EQ(s_walks, (std::vector<std::string>{"768 1 0 send", "stop"}));
}

}  // namespace gmview_test
