// The game view made through the Game frame's own child table: its heads-up
// children under their codes and names, the per-pass pump it takes over
// from the Root frame, walking enabled by the controlled-player message and
// driven by key actions through the frame system, and its teardown.
#include "uiharness.h"

#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/pref/pref.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/gmcamint.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmwalkint.h"
#include "vx/ui/game/hud/gmskbar.h"
#include "vx/ui/game/hud/gmskmonitor.h"
#include "vx/ui/controls/uictldistrict.h"
#include "vx/ui/uigame.h"
#include "engine/controls/ctldroplist.h"
#include "vx/const/constmission.h"
#include "vx/net/cli/gcaccount.h"

#include <math.h>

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

// The map the view is made for.
struct Map {
    static inline uint32_t kind = MISSION_MAP_GAME;
    static inline bool     observer = false;
    static inline int32_t  district = -1;
    static inline bool     chapter5 = false;
    static inline uint32_t id = 877, language = 0;
    static inline int      territory = 4;
};

GmViewLinks ViewLinks() {
    GmViewLinks links = LinksProgram<GmViewLinks>();
    links.missionGetMap = [] { return Map::kind; };
    links.missionIsObserver = [] { return Map::observer; };
    links.missionGetDistrictNumber = [] { return Map::district; };
    links.missionIsChapter5Map = [] { return Map::chapter5; };
    links.missionGetMapFlags = [] { return 0u; };
    links.missionGetMapId = [] { return Map::id; };
    links.missionGetDistrictLanguage = [] { return Map::language; };
    links.gcGetTerritory = [] { return Map::territory; };
    return links;
}

// A character (agent 1) standing at the origin facing +x for the camera to
// follow.
GmCamLinks StandingCamLinks() {
    GmCamLinks cam = LinksProgram<GmCamLinks>();
    cam.avValidate = [](AgentId agent) { return agent == 1; };
    cam.avGetPosition = [](Vec3* out, AgentId) { *out = {0, 0, 0}; };
    cam.avGetHeight = [](AgentId) { return 90.0f; };
    cam.avGetFacing = [](Vec2* out, AgentId) { *out = {1, 0}; };
    cam.avGetFlags = [](AgentId) { return 0u; };
    cam.avIsDead = [](AgentId) { return false; };
    cam.avGetControlled = [] { return (AgentId)1; };
    cam.avSetOpacity = [](AgentId, uint8_t) {};
    return cam;
}
const GmCamLinks s_standing = StandingCamLinks();

class GmViewTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        s_walks.clear();
        m_walk = WalkLinks();
        m_swap = new TLinksSwap<GmWalkLinks>(m_walk);
        Map::kind = MISSION_MAP_GAME;
        Map::observer = Map::chapter5 = false;
        Map::district = -1;
        Map::id = 877;
        m_view = ViewLinks();
        m_viewSwap = new TLinksSwap<GmViewLinks>(m_view);
    }
    void TearDown() override {
        if (view)
            FrameDestroy(view);
        Pass();
        delete m_viewSwap;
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
    GmViewLinks               m_view = {};
    TLinksSwap<GmViewLinks>* m_viewSwap = nullptr;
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

// The skill bar, the skill monitor and the warm-up display are the
// program's windows; the bar shows the controlled character's hot keys,
// and in an outpost its slots are deck-builder buttons.
TEST_F(GmViewTest, SkillWindowsAreThePrograms) {
    for (uint32_t kind : {MISSION_MAP_GAME, MISSION_MAP_OUTPOST}) {
        Map::kind = kind;
        Create();
        const FrameId bar = FrameGetChild(view, GMVIEW_CHILD_SKILL_BAR);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(FrameHasClass(bar, GmSkillBarProc));
        EXPECT_TRUE(FrameHasClass(FrameGetChild(view, 102), GmSkillMonitorProc));
        EXPECT_TRUE(FrameHasClass(FrameGetChild(view, 104), GmSkillWarmupProc));
        const FrameId slot = FrameGetChild(bar, 0);
        ASSERT_TRUE(slot);
        EXPECT_TRUE(FrameHasClass(slot, GmSkillSlotProc));
        EXPECT_EQ(FrameTestStyles(slot, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) != 0,
                  kind == MISSION_MAP_OUTPOST)
            << kind;
        FrameDestroy(view);
        view = 0;
        Pass();
    }
}

// The children follow the map: the district selector only in an outpost
// with a district number, no weapon bar in a game map of chapter 5, an
// observer's own windows and none of a player's; the camera's outpost and
// overview requests with them.
TEST_F(GmViewTest, ChildrenByMapAndObserver) {
    const struct {
        uint32_t    kind;
        int32_t     district;
        bool        chapter5, observer;
        const char* names;  // codes 76 86 88 11 13 101 113
        uint32_t    outpost, overview;
    } rows[] = {
        {MISSION_MAP_OUTPOST, 3, false, false, "District - - Bundle Compass SkillBar WeaponBar", 1, 0},
        {MISSION_MAP_OUTPOST, -1, false, false, "- - - Bundle Compass SkillBar WeaponBar", 1, 0},
        {MISSION_MAP_GAME, 3, false, false, "- - - Bundle Compass SkillBar WeaponBar", 0, 0},
        {MISSION_MAP_GAME, -1, true, false, "- - - Bundle Compass SkillBar -", 0, 0},
        {MISSION_MAP_GAME, -1, false, true, "- ObserveAuto ObservedPartiesHud - - - -", 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.names);
        Map::kind = row.kind;
        Map::district = row.district;
        Map::chapter5 = row.chapter5;
        Map::observer = row.observer;
        Create();
        std::string names;
        for (int32_t code : {76, 86, 88, 11, 13, 101, 113})
            names += (names.empty() ? "" : " ") + Name(code);
        EXPECT_EQ(names, row.names);
        EXPECT_EQ(GmCamGetMode(GMCAM_MODE_OUTPOST), row.outpost);
        EXPECT_EQ(GmCamGetMode(GMCAM_MODE_OVERVIEW), row.overview);
        FrameDestroy(view);
        view = 0;
        Pass();
    }
}

// In an outpost the district selector (child 76) is the interface's travel
// selector; it starts on the district the player is in and follows the
// district number the server reports (0x100000C3).
TEST_F(GmViewTest, TheDistrictSelectorShowsWhereThePlayerIsAndFollowsTheServer) {
    // A map the international region does not share whole (not type 19).
    for (uint32_t map = 1; map < MISSIONS && Map::id == 877; ++map)
        if (ConstMissionGetClientData(map) && ConstMissionGetClientData(map)->mapType != 19)
            Map::id = map;
    ASSERT_NE(Map::id, 877u);
    Map::kind = MISSION_MAP_OUTPOST;
    Map::district = 3;
    Create();
    const FrameId selector = FrameGetChild(view, GMVIEW_CHILD_DISTRICT);
    ASSERT_TRUE(selector);
    EXPECT_TRUE(FrameHasClass(selector, UiCtlDistrictProc));
    const FrameId list = FrameGetChild(selector, UI_CTL_DISTRICT_CHILD_LIST);
    ASSERT_TRUE(list);
    auto chosen = [&] {
        const int32_t at = CtlDropListGetSelection(list);
        if (at < 0)
            return std::string("none");
        const UiDistrictEntry e = UiCtlDistrictEntryUnpack(CtlDropListGetItemData(list, (uint32_t)at));
        return std::to_string(e.territory) + "/" + std::to_string(e.language) + "#" + std::to_string(e.instance);
    };
    EXPECT_EQ(chosen(), "4/0#3");
    UiMsgBroadcast<UI_MSG_DISTRICT_CHANGED>({5});
    Pass();
    EXPECT_EQ(chosen(), "4/0#5");
    EXPECT_EQ(TLinks<GmViewLinks>::program.gcGetTerritory, &GcGetTerritory);
    EXPECT_EQ(TLinks<GmViewLinks>::program.missionGetDistrictLanguage, &MissionCliGetDistrictLanguage);
}

// A customisable child takes its placement from its window preference with
// the preference's anchor bits mapped (0x2 form, 0x4 left, 0x8 top, 0x10
// right, 0x20 bottom) and shows only when the preference has it open or its
// row always shows it.
TEST_F(GmViewTest, CustomisableChildrenFollowTheirWindowPreferences) {
    PrefSetWindow(4, PrefWindow{0x01 | 0x04 | 0x08 | 0x20, 10, 200, 300, 40});  // the chat, open
    PrefSetWindow(7, PrefWindow{0x10, 1, 2, 3, 4});                           // the compass, closed
    PrefSetWindow(26, PrefWindow{0x02, 0, 0, 0, 0});                          // the start menu, closed
    Create();
    FramePlacement chat = {};
    FrameGetPlacement(FrameGetChild(view, 12), &chat);
    EXPECT_EQ(chat.anchors, 0x02u | 0x10u | 0x04u);
    EXPECT_EQ(chat.coord[0], 10.0f);
    EXPECT_EQ(chat.coord[1], 40.0f);
    EXPECT_EQ(chat.coord[2], 300.0f);
    EXPECT_EQ(chat.coord[3], 200.0f);
    FramePlacement compass = {};
    FrameGetPlacement(FrameGetChild(view, 13), &compass);
    EXPECT_EQ(compass.anchors, 0x08u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, 12)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, 13)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, 110))) << "always shown";
}

// With their default preferences the heads-up windows stand where the
// windowed form puts them at 1024 x 768 (the form's canvas has y down from
// the top, the frames y up from the bottom).
TEST_F(GmViewTest, HeadsUpWindowsStandAtTheirFormPlaces) {
    Create();
    Pass();
    const struct {
        int32_t code;
        float   x, top, w, h;  // the form's row
    } rows[] = {
        {12, 8, 520, 420, 200}, {101, 272, 664, 480, 56}, {13, 824, 8, 192, 192},
        {110, 8, 728, 240, 32}, {94, 312, 340, 400, 60},   {77, 990, 740, 24, 20},
    };
    for (const auto& row : rows) {
        const FrameRectF placed = Placed(FrameGetChild(view, row.code));
        EXPECT_EQ(placed.x0, row.x) << row.code;
        EXPECT_EQ(placed.y0, 768 - row.top - row.h) << row.code;
        EXPECT_EQ(placed.x1 - placed.x0, row.w) << row.code;
        EXPECT_EQ(placed.y1 - placed.y0, row.h) << row.code;
    }
}

// A camera whose view volume reaches past a million units is logged with
// its figures and corners, and the view is left at identity.
TEST_F(GmViewTest, AnInvalidFrustumIsLogged) {
    GmViewLinks links = ViewLinks();
    links.avGetControlled = [] { return (AgentId)1; };
    TLinksSwap<GmViewLinks> swap(links);
    GmCamLinks distant = StandingCamLinks();
    distant.avGetPosition = [](Vec3* out, AgentId) { *out = {3000000, 0, 0}; };
    TLinksSwap<GmCamLinks> camSwap(distant);
    LogQueueReader* log = LogQueueOpen(0);
    TestDrainLog(log);
    Create();
    Pass();
    const std::string lines = TestDrainLog(log);
    LogQueueClose(log);
    for (const char* line : {"Invalid frustum:", "Fov = ", "Position = 2999", "Target = 3000000", "Point 0: ",
                             "Point 7: "})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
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

// The agent under the cursor becomes the hover selection, picked every
// fourth drawing and only while the mouse is over the view.
TEST_F(GmViewTest, TheCursorPicksEveryFourthDrawing) {
    static std::vector<std::string> picks;
    picks.clear();
    GmViewLinks links = ViewLinks();
    links.avGetControlled = [] { return (AgentId)1; };
    links.avPick = [](uint32_t mask, float, float) {
        picks.push_back("pick " + std::to_string(mask));
        return (AgentId)7;
    };
    links.avSelectSetHover = [](AgentId agent) { picks.push_back("hover " + std::to_string(agent)); };
    TLinksSwap<GmViewLinks> swap(links);
    TLinksSwap<GmCamLinks> camSwap(s_standing);

    Create();
    for (int i = 0; i < 8; ++i)
        Pass();
    EXPECT_TRUE(picks.empty()) << "the mouse has not been over the view";
    MoveTo({512, 300});
    EXPECT_EQ(FrameGetUnderMouse(), view) << "the stubs over the world leave it the mouse";
    for (int i = 0; i < 8; ++i)
        Pass();
    const std::string pick = "pick " + std::to_string(0x40026DB | 0x2000000);
    EXPECT_EQ(picks, (std::vector<std::string>{pick, "hover 7", pick, "hover 7"}));
    FrameDestroy(view);
    view = 0;
    Pass();
}

// A click on the world walks to the ground point under it, cast through the
// camera the player sees: the point a little below the middle of the view
// lies ahead of the character, along the camera's way (+x).
TEST_F(GmViewTest, AClickOnTheWorldWalksToTheGroundUnderIt) {
    static std::vector<std::string> casts;
    casts.clear();
    GmViewLinks view = ViewLinks();
    view.avGetControlled = [] { return (AgentId)1; };
    TLinksSwap<GmViewLinks> viewSwap(view);
    TLinksSwap<GmCamLinks>  camSwap(s_standing);
    GmWalkLinks walk = WalkLinks();
    // The ground is the plane z = 0.
    walk.mapIntersect = [](const Vec3& start, const Vec3& d, MapPoint* hit) {
        if (!(d.z > 0))
            return false;
        const float t = -start.z / d.z;
        *hit = {start.x + d.x * t, start.y + d.y * t, 0, nullptr};
        return true;
    };
    walk.charWalkToPoint = [](const MapPoint& p) {
        casts.push_back(std::to_string(p.x > 100) + " " + std::to_string(fabsf(p.y) < 1));
    };
    walk.selectSetCursor = [](const MapPoint&) {};
    TLinksSwap<GmWalkLinks> walkSwap(walk);

    Create();
    const UiMsgPlayer player = {PLAYER};
    UiMsgBroadcast<UI_MSG_CONTROLLED_CHANGED>(&player);
    for (int i = 0; i < 4; ++i)
        Pass();
    Press({512, 350});
    Release({512, 350});
    Pass();
    EXPECT_EQ(casts, std::vector<std::string>{"1 1"}) << "ahead of the character, on the camera's line";

    // With clicking the ground switched off in the preferences, it does not walk.
    FrameDestroy(this->view);
    this->view = 0;
    Pass();
    casts.clear();
    PrefSetFlag(23, 0);
    Create();
    UiMsgBroadcast<UI_MSG_CONTROLLED_CHANGED>(&player);
    for (int i = 0; i < 4; ++i)
        Pass();
    Press({512, 350});
    Release({512, 350});
    Pass();
    EXPECT_TRUE(casts.empty());
}

}  // namespace gmview_test
