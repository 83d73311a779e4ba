// The game view's input: the floating dialogs it opens, remembers and
// reopens, its key actions through the frame system's keys, clicks that
// select, interact and walk, objects dropped onto the world, and the
// notifications of its children.  The modules it acts on are recorded.
#include "uiharness.h"
#include "gameharness.h"
#include "gmskfixture.h"
#include "engine/map/mapview.h"
#include "vx/ui/controls/uictldlg.h"
#include "vx/ui/dialog/dlgdev.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/main/mainstart.h"

#include "engine/dialog/dlgmsg.h"
#include "engine/event/eventinput.h"
#include "engine/frame/frameint.h"
#include "engine/frame/frinput.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmcamint.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmviewmsgint.h"
#include "vx/ui/game/gmwalkint.h"
#include "vx/ui/uigame.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gmviewinput_test {

std::vector<std::string> s_calls;

void Call(const std::string& line) { s_calls.push_back(line); }
std::string N(uint32_t v) { return std::to_string(v); }

struct Agent {
    uint32_t type, allegiance, flags, player;
};

// The world the view acts in: agent 1 is the player's character.
struct World {
    static inline std::map<AgentId, Agent> agents;
    static inline uint32_t kind = MISSION_MAP_GAME, mapType = 0, mapId = 100;
    static inline bool     observer = false, gameMaster = false, pvp = false, cinematic = false;
    static inline AgentId  controlled = 1, target = 0, manual = 0, automatic = 0, picked = 0;
    static inline std::set<uint32_t> unavailable;    // start-menu items
    static inline std::map<AgentId, uint32_t> core;  // core action by agent
    static inline uint32_t gold = 0;
    static inline std::map<uint32_t, uint32_t> items;  // quantity by item
    static inline std::vector<PartyMember> party;
    static inline unsigned maxFrames = 2;
    static inline bool     dead = false, announce = false;
    static inline std::map<std::pair<AgentId, uint32_t>, uint32_t> heroSkills;  // skill by hero and slot
    static inline std::map<AgentId, AgentId> pets;                                // pet by owner

    static void Reset() {
        agents = {{1, {219, 1, 0, 5}}};
        kind = MISSION_MAP_GAME, mapType = 0, mapId = 100;
        observer = gameMaster = pvp = cinematic = false;
        controlled = 1, target = manual = automatic = picked = 0;
        unavailable.clear(), core.clear(), items.clear(), party.clear();
        gold = 0, maxFrames = 2;
        dead = announce = false;
        heroSkills.clear(), pets.clear();
    }
};

GmViewLinks ViewLinks() {
    GmViewLinks l = LinksProgram<GmViewLinks>();
    l.missionGetMap = [] { return World::kind; };
    l.missionIsObserver = [] { return World::observer; };
    l.missionGetDistrictNumber = [] { return -1; };
    l.missionIsChapter5Map = [] { return false; };
    l.missionGetMapFlags = [] { return 0u; };
    l.missionGetMapType = [] { return World::mapType; };
    l.missionGetMapWorld = [] { return 1u; };
    l.missionGetMapId = [] { return World::mapId; };
    l.missionIsGameMaster = [] { return World::gameMaster; };
    l.cinematicIsRunning = [] { return World::cinematic; };
    l.avGetControlled = [] { return World::controlled; };
    l.avPick = [](uint32_t mask, float, float) {
        Call("pick " + N(mask));
        return World::picked;
    };
    l.avSelectSetHover = [](AgentId) {};
    l.avValidate = [](AgentId a) { return World::agents.count(a) != 0; };
    l.avGetType = [](AgentId a) { return World::agents.count(a) ? World::agents[a].type : 0u; };
    l.avGetFlags = [](AgentId a) { return World::agents.count(a) ? World::agents[a].flags : 0u; };
    l.avGetAllegiance = [](AgentId a) { return (uint8_t)(World::agents.count(a) ? World::agents[a].allegiance : 7); };
    l.avGetPlayer = [](AgentId a) { return World::agents.count(a) ? World::agents[a].player : 0u; };
    l.avMatches = [](AgentId a, uint32_t mask) { return World::agents.count(a) && (World::agents[a].type & mask); };
    l.playerGetAgent = [](uint32_t player) -> AgentId {
        for (const auto& [id, agent] : World::agents)
            if (agent.player == player)
                return id;
        return 0;
    };
    l.avGetHover = [] { return World::picked; };
    l.avSelectGetTarget = [] { return World::target; };
    l.avSelectGetManual = [] { return World::manual; };
    l.avSelectGetAuto = [] { return World::automatic; };
    l.avSelectSetManual = [](AgentId a) {
        World::manual = World::target = a;
        Call("select " + N(a));
    };
    l.avTarget = [](uint32_t how, uint32_t mask) -> AgentId {
        Call("target " + N(how) + " " + N(mask));
        return 0;
    };
    l.avTargetClear = [] { Call("clear target"); };
    l.avLogSaved = [](const wchar_t*) { Call("agent log"); };
    l.agentResyncAll = [] { Call("resync"); };
    l.charCancelAction = [] { Call("cancel"); };
    l.charDropItem = [](uint32_t item, uint32_t n) { Call("drop item " + N(item) + " " + N(n)); };
    l.charDropGold = [](uint32_t n) { Call("drop gold " + N(n)); };
    l.charGetGold = [] { return World::gold; };
    l.charBundleDrop = [] { Call("bundle drop"); };
    l.charAgentCall = [](uint32_t kind, AgentId a) { Call("call " + N(kind) + " " + N(a)); };
    l.charItemUseOnAgent = [](AgentId a, uint32_t item) { Call("use " + N(item) + " on " + N(a)); };
    l.charSkillUse = [](AgentId a, uint32_t slot, AgentId t) {
        Call("skill " + N(a) + " " + N(slot) + " " + N(t));
        return 0u;
    };
    l.charIsPvp = [] { return World::pvp; };
    l.charIsDead = [] { return World::dead; };
    l.charItemGive = [](AgentId a, uint32_t item) { Call("give " + N(item) + " to " + N(a)); };
    l.charWatchAgent = [](AgentId a) { Call("watch agent " + N(a)); };
    l.charWatchPlayer = [](uint32_t player) { Call("watch player " + N(player)); };
    l.heroSkillGet = [](AgentId hero, uint32_t slot) {
        const auto at = World::heroSkills.find({hero, slot});
        return at == World::heroSkills.end() ? 0u : at->second;
    };
    l.skillNeedsTarget = [](uint32_t skill) { return skill >= 100; };  // the fixture's aimed skills
    l.heroSkillToggle = [](AgentId hero, uint32_t slot) { Call("hero toggle " + N(hero) + " " + N(slot)); };
    l.heroSkillUse = [](AgentId hero, uint32_t slot, AgentId t) {
        Call("hero skill " + N(hero) + " " + N(slot) + " on " + N(t));
    };
    l.petOfOwner = [](AgentId owner) { return World::pets.count(owner) ? World::pets[owner] : 0u; };
    l.heroGetAgent = [](uint32_t hero) -> AgentId { return hero == 4 ? 20 : hero == 5 ? 21 : 0; };
    l.itemDestroy = [](uint32_t item) { Call("destroy " + N(item)); };
    l.itemMove = [](uint32_t item, uint32_t n, int bag, uint32_t slot) {
        Call("move " + N(item) + " x" + N(n) + " to " + std::to_string(bag) + "/" + N(slot));
        return true;
    };
    l.itemSalvageCancel = [] { Call("salvage 118"); };
    l.itemSalvageConfirm = [] { Call("salvage 119"); };
    l.itemSalvageProceed = [] { Call("salvage 120"); };
    l.commSendChat = [](const wchar_t* text) {
        std::string s;
        for (const wchar_t* c = text; *c; ++c)
            s += (char)*c;
        Call("chat " + s);
    };
    l.itemValidate = [](uint32_t item) { return World::items.count(item) != 0; };
    l.itemGetQuantity = [](uint32_t item) { return World::items.count(item) ? World::items[item] : 0u; };
    l.itemGetFlags = [](uint32_t) { return 0u; };
    l.itemGetProvidedBag = [](uint32_t item) { return item == 900 ? 0u : 21u; };
    l.partyGetId = [] { return World::party.empty() ? 0u : 7u; };
    l.partyGetSlotCount = [](uint32_t) { return (unsigned)World::party.size(); };
    l.partyGetSlot = [](uint32_t, unsigned slot, uint32_t* kind, uint32_t* id) {
        if (slot >= World::party.size())
            return false;
        *kind = World::party[slot].kind;
        *id = World::party[slot].id;
        return true;
    };
    l.partyGetMaxFrames = [] { return World::maxFrames; };
    l.coreActionOfAgent = [](AgentId a) { return World::core.count(a) ? World::core[a] : 6u; };
    l.coreActionRun = [](uint32_t action, AgentId a, bool noAnnounce) {
        Call("core " + N(action) + " " + N(a) + (noAnnounce ? " quiet" : ""));
    };
    l.startMenuIsAvailable = [](uint32_t item) { return World::unavailable.count(item) == 0; };
    l.announceKeyIsDown = [] { return World::announce; };
    return l;
}

// Walking that stands still and records a click's walk.
GmWalkLinks WalkLinks() {
    GmWalkLinks links = LinksProgram<GmWalkLinks>();
    links.playerGetAgent = [](uint32_t) -> AgentId { return 1; };
    links.agentIsValid = [](AgentId agent) { return agent == 1; };
    links.agentGetPosition = [](AgentId, MapPoint* out) { *out = {0, 0, 0, nullptr}; };
    links.agentGetVelocity = [](AgentId, Vec2* out) { *out = {0, 0}; };
    links.agentGetFacing = [](AgentId, Vec2* out) { *out = {1, 0}; };
    links.charGetMoveDirection = [](Vec2* out) { *out = {0, 0}; };
    links.charWalkDirection = [](const Vec2&, float, float, float, bool) {};
    links.charReportPosition = [] {};
    links.charFaceDirection = [](const Vec2&) {};
    links.charTurn = [](float) {};
    links.mapIntersect = [](const Vec3&, const Vec3&, MapPoint* hit) {
        *hit = {50, 0, 0, nullptr};
        return true;
    };
    links.charWalkToPoint = [](const MapPoint&) { Call("walk"); };
    links.selectSetCursor = [](const MapPoint&) {};
    return links;
}

// A character standing at the origin for the camera to follow.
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

// The player trade under test answers that a trade is under way.
int32_t TradingProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == 71)
        return 1;
    return FrameDefProc(hdr, payload, reply);
}

class GmViewInputTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        PrefResetForTest();
        PrefInitialize();
        GmContextCreate();
        World::Reset();
        s_calls.clear();
        m_view = ViewLinks();
        m_viewSwap = new TLinksSwap<GmViewLinks>(m_view);
        m_walk = WalkLinks();
        m_walkSwap = new TLinksSwap<GmWalkLinks>(m_walk);
        m_cam = StandingCamLinks();
        m_camSwap = new TLinksSwap<GmCamLinks>(m_cam);
    }
    void TearDown() override {
        Destroy();
        delete m_camSwap;
        delete m_walkSwap;
        delete m_viewSwap;
        GmContextDestroy();
        PrefResetForTest();
        UiWindowTest::TearDown();
    }
    void Create() {
        view = FrameCreate(0, 0, UI_GAME_CHILD_VIEW, UiGameChildProc(UI_GAME_CHILD_VIEW), 0, nullptr);
        ASSERT_TRUE(view);
        FrameSetRect(view, {0, 0}, {1024, 768});
        Pass();
        record.Take();
        s_calls.clear();
    }
    void Destroy() {
        if (view)
            FrameDestroy(view);
        view = 0;
        Pass();
    }
    FrameId Dialog(uint32_t index) const { return FrameGetChild(view, (int32_t)(GMVIEW_DLG_CODE + index)); }
    // The open dialogs' names.
    std::string Dialogs() const {
        std::string out;
        for (uint32_t i = 0; i < GMVIEW_DLGS; ++i)
            if (Dialog(i))
                out += (out.empty() ? "" : " ") + Name(Dialog(i));
        return out;
    }
    static std::string Name(FrameId id) {
        const Frame* frame = FrameGetObject(id);
        std::string  out;
        for (const wchar_t* c = frame ? frame->relation.name : nullptr; c && *c; ++c)
            out += (char)*c;
        return out;
    }
    void Press(uint32_t action, uint32_t mods = 0) {
        FrameKeyDown(action, 0, mods);
        FrameKeyUp(action, 0, mods);
        Pass();
    }
    // What the modules and the other windows heard, in one sorted line.
    std::string Heard(bool picks = false) {
        std::vector<std::string> lines;
        for (const std::string& call : s_calls)
            if (picks || call.rfind("pick ", 0) != 0)
                lines.push_back(call);
        for (const std::string& ui : record.Take("ui "))
            if (ui.find("PrefWindowChanged") == std::string::npos && ui.find("PrefFlagChanged") == std::string::npos)
                lines.push_back(ui);
        s_calls.clear();
        std::sort(lines.begin(), lines.end());
        return Join(lines, " | ");
    }
    void Click(AgentId picked, bool doubleClick = false) {
        World::picked = picked;
        MoveTo({512, 350});
        EventMouse e = {0, doubleClick ? 1u : 0u, 512 / 1024.0f, 350 / 768.0f, 1, 0};
        FrameMouseEvent(EVENT_MOUSE_DOWN, &e, sizeof(e));
        Release({512, 350});
        Pass();
    }
    void OpenWorldMap() {
        Press(GMVIEW_KEY_WORLD_MAP);
        for (int i = 0; i < 40 && !GmViewWorldMapIsOpen(); ++i)
            Pass();
        ASSERT_TRUE(GmViewWorldMapIsOpen());
    }

    FrameId view = 0;

private:
    GmViewLinks               m_view = {};
    TLinksSwap<GmViewLinks>* m_viewSwap = nullptr;
    GmWalkLinks               m_walk = {};
    TLinksSwap<GmWalkLinks>* m_walkSwap = nullptr;
    GmCamLinks                m_cam = {};
    TLinksSwap<GmCamLinks>*  m_camSwap = nullptr;
};

// A present dialog comes to the front with createParam 0 and is made again
// with another; notification 1 closes it; template kinds name their dialogs.
TEST_F(GmViewInputTest, FloatingDialogsOpenRebuildAndClose) {
    Create();
    const FrameId first = GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(Name(first), "Inventory");
    FrameSetUserData(first, 77);
    EXPECT_EQ(GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0), first);
    EXPECT_EQ(FrameGetUserData(Dialog(GMVIEW_DLG_INVENTORY)), 77u) << "brought to the front, not rebuilt";
    GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 5);
    EXPECT_EQ(FrameGetUserData(Dialog(GMVIEW_DLG_INVENTORY)), 0u) << "rebuilt for the new parameter";

    FrameClose(Dialog(GMVIEW_DLG_INVENTORY));
    Pass();
    EXPECT_FALSE(Dialog(GMVIEW_DLG_INVENTORY));
    EXPECT_FALSE(GmViewToggleFloatingDialog(view, GMVIEW_DLG_QUEST, 0) == 0);
    EXPECT_EQ(GmViewToggleFloatingDialog(view, GMVIEW_DLG_QUEST, 0), 0u);

    std::string names;
    for (uint32_t kind = 0; kind < GMVIEW_TEMPLATE_KINDS; ++kind)
        names += std::string(kind ? " " : "") + Name(GmViewShowFloatingDialog(view, GmViewTemplateDialog(kind), true, 0));
    EXPECT_EQ(names, "TempltCodeEquip TempltCodeSkill TempltLoadEquip TempltLoadSkill TempltManage TempltSaveEquip "
                     "TempltSaveSkill");
}

// At the next map entry the remembered dialogs come back: the minion roster
// (remembered without a start-menu item) does, the mercenary roster (not
// remembered) does not, one closed during play stays closed, and one whose
// start-menu item is unavailable waits.
TEST_F(GmViewInputTest, RememberedDialogsReopenAtTheNextEntry) {
    Create();
    for (uint32_t index : {GMVIEW_DLG_PARTY_MINIONS, GMVIEW_DLG_MERCENARY_ROSTER, GMVIEW_DLG_ATTRIBUTES,
                           GMVIEW_DLG_QUEST, GMVIEW_DLG_FRIENDS})
        GmViewShowFloatingDialog(view, index, true, 0);
    GmViewToggleFloatingDialog(view, GMVIEW_DLG_FRIENDS, 0);
    Destroy();
    World::unavailable = {15};  // the quest log's item
    Create();
    EXPECT_EQ(Dialogs(), "Attributes PartyMinions");
}

// Under the fully open world map a dialog is made hidden and shows when the
// map closes; only the world-map key acts meanwhile, and the wheel does not zoom.
TEST_F(GmViewInputTest, TheOpenWorldMapHidesDialogsAndTakesOnlyItsKey) {
    Create();
    OpenWorldMap();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(view, GMVIEW_CHILD_CHAT)));
    Press(139);
    EXPECT_EQ(Dialogs(), "") << "keys other than the world map's are ignored";
    const FrameId inventory = GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
    EXPECT_FALSE(FrameIsShown(inventory));
    Press(GMVIEW_KEY_WORLD_MAP);
    EXPECT_FALSE(GmViewWorldMapIsOpen());
    EXPECT_TRUE(FrameIsShown(Dialog(GMVIEW_DLG_INVENTORY)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(view, GMVIEW_CHILD_CHAT)));
}

// Closing all dialogs (the key, or 302 without a target) leaves the player
// trade; 302 with a target clears it instead.
TEST_F(GmViewInputTest, CloseAllLeavesThePlayerTrade) {
    Create();
    const UiMsgTradeOpened trade = {1, 8};
    for (uint32_t index : {GMVIEW_DLG_INVENTORY, GMVIEW_DLG_TRADE, GMVIEW_DLG_FRIENDS})
        GmViewShowFloatingDialog(view, index, true, index == GMVIEW_DLG_TRADE ? (uintptr_t)&trade : 0);
    Press(133);
    EXPECT_EQ(Dialogs(), "DlgTrade");
    GmViewShowFloatingDialog(view, GMVIEW_DLG_QUEST, true, 0);
    World::manual = 9;
    Press(302);
    EXPECT_EQ(Heard(), "clear target");
    EXPECT_EQ(Dialogs(), "Quest DlgTrade");
    World::manual = 0;
    Press(302);
    EXPECT_EQ(Dialogs(), "DlgTrade");
}

// A dialog's reported placement goes to its window preference; the
// vendor's, whose row names none, to preference 92.
TEST_F(GmViewInputTest, PlacementsGoToWindowPreferences) {
    Create();
    for (const auto& [index, pref] : {std::pair<uint32_t, unsigned>{GMVIEW_DLG_VENDOR, 92}, {GMVIEW_DLG_QUEST, 79}}) {
        const FrameId dialog = GmViewShowFloatingDialog(view, index, true, 0);
        const FramePlacement placement = {FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, {40, 0, 0, 30}};
        FrameSetPlacement(dialog, &placement);
        GmViewSaveDialogPlacement(view, dialog);
        PrefWindow stored = {};
        PrefGetWindow(pref, &stored);
        EXPECT_EQ(stored.a, 40.0f) << pref;
        EXPECT_EQ(stored.b, 30.0f) << pref;
    }
}

// A dialog placed from its preference keeps the stored size only where its
// flags let it be resized: the quest log both ways, the inventory neither.
TEST_F(GmViewInputTest, OnlyResizableDialogsKeepTheirStoredSize) {
    const PrefWindow stored = {0x01 | 0x04 | 0x20, 100, 500, 400, 200};  // open, left and bottom
    PrefSetWindow(79, stored);
    PrefSetWindow(62, stored);
    Create();
    const FrameId quest = GmViewShowFloatingDialog(view, GMVIEW_DLG_QUEST, true, 0);
    const FrameId inventory = GmViewShowFloatingDialog(view, GMVIEW_DLG_INVENTORY, true, 0);
    Pass();
    const FrameRectF q = Placed(quest), i = Placed(inventory);
    EXPECT_EQ(q.x0, 100.0f);
    EXPECT_EQ(i.x0, 100.0f);
    EXPECT_EQ(q.x1 - q.x0, 300.0f);
    EXPECT_NE(i.x1 - i.x0, 300.0f);
    EXPECT_NE(i.y1 - i.y0, q.y1 - q.y0);
}

// The action table, one press a row: the dialog it opens, the requests and
// broadcasts it makes.
TEST_F(GmViewInputTest, TheActionTable) {
    const struct {
        uint32_t    action, mods;
        const char* dialogs;
        const char* heard;
    } rows[] = {
        {138, 0, "Attributes", ""},
        {139, 0, "Inventory", ""},
        {142, 0, "Quest", ""},
        {143, 0, "DeckBuilder", ""},
        {182, 0, "MapWindow", ""},
        {184, 0, "InvAggregate", ""},
        {185, 0, "Friends", ""},
        {186, 0, "Guild", ""},
        {189, 0, "ScoreChart", ""},  // registered once: one press, one toggle
        {194, 0, "ObserveSelect", ""},
        {228, 0, "HelpGuide", ""},
        {253, 0, "PartyMinions", ""},
        {178, 0, "Inventory", ""},
        {147, 0, "", "target 0 8200"},
        {149, 0, "", "target 1 8200"},
        {149, 4, "", "target 2 8200"},
        {158, 0, "", "target 2 8200"},
        {188, 0, "", "target 0 167772307"},
        {195, 0, "", "target 0 16778752"},
        {196, 4, "", "target 2 16778752"},
        {305, 0, "", "target 3 8200"},
        {306, 0, "", "target 4 8200"},
        {160, 0, "", "select 1 | ui GmviewAction 4 1 | watch player 5"},
        {164, 0, "", "skill 1 0 3"},
        {171, 0, "", "skill 1 7 3"},
        {175, 0, "", "cancel"},
        {205, 0, "", "bundle drop"},
        {227, 0, "", "select 0"},
        {128, 0, "", "core 0 3"},
        {204, 0, "", "core 1 3"},
        {209, 0, "", ""},  // not a PvP character
        // The view's own receivers open what the keys ask for.
        // The load dialog's list finds the skill templates.
        {210, 0, "TempltLoadSkill", "ui TemplateLoadOpen 0 1 | ui TemplateQueryOpen 3 | ui TemplatesLoaded 0"},
        // The manager's pages list both types (the skills were found above).
        {211, 0, "TempltManage", "ui TemplateManageOpen 2 0 | ui TemplateQueryOpen 4 | ui TemplatesLoaded 1"},
        {150, 0, "", "select 1 | ui GmviewPlayerAction 4 5 | watch player 5"},
        {151, 0, "", "select 4 | ui GmviewAction 4 4"},
        {202, 0, "", "select 1 | ui GmviewPlayerAction 4 5 | watch player 5"},  // from the target's slot 2, wrapping
        {202, 4, "", "select 4 | ui GmviewAction 4 4"},
        {203, 0, "", "select 4 | ui GmviewAction 4 4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        PrefResetForTest();  // no dialog remembered from the last row
        PrefInitialize();
        World::Reset();
        World::agents[3] = {219, 3, 0, 8};  // the target: a hostile player
        World::agents[4] = {219, 1, 0, 0};  // a henchman
        World::core[3] = 0;
        World::target = 3;
        World::party = {{0, PARTY_MEMBER_PLAYER, 5}, {1, PARTY_MEMBER_AGENT, 4}, {2, PARTY_MEMBER_PLAYER, 8}};
        Create();
        Press(row.action, row.mods);
        EXPECT_EQ(Dialogs(), row.dialogs);
        EXPECT_EQ(Heard(), row.heard);
        Destroy();
    }
}

// A key of start-menu items none of which is available does nothing at all;
// developer keys need the game-master flag and the modifier word 6.
TEST_F(GmViewInputTest, UnavailableItemsAndDeveloperKeys) {
    World::unavailable = {7, 16};
    Create();
    Press(139);
    Press(189);
    EXPECT_EQ(Dialogs(), "");
    Destroy();

    World::gameMaster = true;
    Create();
    Press(41, 6);
    Press(90, 6);
    Press(83, 6);
    Press(65, 6);
    EXPECT_EQ(Heard(), "agent log | chat /.hotkey 1 4 | chat /.write | resync");
    Press(41, 2);
    Press(83, 0);
    EXPECT_EQ(Heard(), "") << "another modifier word falls through";

    PrefSetFlag(50, 0);
    FrameKeyDown(68, 0, 6);
    Pass();
    EXPECT_EQ(PrefGetFlag(50), 1u);
    FrameKeyUp(68, 0, 6);
    Pass();
    EXPECT_EQ(PrefGetFlag(50), 0u) << "the quick toggle lasts while the key is held";
}

// The developer preset key steps through the eight screen effects and then
// turns them off; the prop key logs the prop under the mouse; the trace key
// turns the skill trace's chat lines on and off.
TEST_F(GmViewInputTest, DeveloperPresetPropAndTraceKeys) {
    GmViewMsgLinks msgLinks = LinksProgram<GmViewMsgLinks>();
    msgLinks.ppIsEnabled = [] { return true; };
    msgLinks.ppSetStrength = [](float s) { Call("strength " + std::to_string((int)s)); };
    msgLinks.ppRampStrength = [](float) {};
    msgLinks.ppSetRange = [](float, float) {};
    msgLinks.ppSetTint = [](float, const uint8_t bgr[3], float) { Call("tint " + N(bgr[0])); };
    msgLinks.ppSetGlow = [](float, float, float) {};
    TLinksSwap<GmViewMsgLinks> swapMsg(msgLinks);
    static const wchar_t* s_prop;
    static bool           s_hit;
    GmViewLinks           links = ViewLinks();
    links.propAtScreenPoint = [](const Vec2&, const wchar_t** name) {
        *name = s_prop;
        return s_hit;
    };
    TLinksSwap<GmViewLinks> swapView(links);
    World::gameMaster = true;
    Create();
    for (int i = 0; i < 10; ++i)
        Press(38, 6);
    EXPECT_EQ(Join(s_calls, " | "), "tint 0 | tint 255 | tint 67 | tint 120 | tint 28 | tint 255 | tint 18 | tint 67 | "
                                    "strength 1 | tint 0");
    s_calls.clear();

    LogQueueReader* log = LogQueueOpen(0);
    s_hit = false;
    Press(42, 6);
    s_hit = true, s_prop = L"props\\arch.vxmdl";
    Press(42, 6);
    const std::string lines = TestDrainLog(log);
    LogQueueClose(log);
    EXPECT_NE(lines.find("No prop intersection found"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Intersection with prop file \"props\\arch.vxmdl\" found"), std::string::npos) << lines;

    const UiMsgAgentSkill used = {1, 1};
    record.Take();
    for (bool on : {true, false}) {
        Press(76, 6);
        FrameMsgBroadcast(0x10000024, &used, nullptr);
        Pass();
        EXPECT_EQ(record.Take("ui ChatLine").size(), on ? 1u : 0u) << (on ? "on" : "off again");
    }
}

// The developer windows open and close with their keys (the sound dialog
// a dialog of the interface's class), the visibility debug key flips map
// preference 0, and neither acts without the modifier word of a game master.
TEST_F(GmViewInputTest, DeveloperWindowsAndVisibilityKeys) {
    World::gameMaster = true;
    Create();
    for (int i = 0; i < 2; ++i) {
        const bool open = i == 0;
        Press(36, 6);
        Press(37, 6);
        const FrameId sound = FrameGetChild(view, 16), text = FrameGetChild(view, 17);
        EXPECT_EQ(sound != 0, open);
        EXPECT_EQ(text != 0, open);
        if (open) {
            EXPECT_TRUE(FrameHasClass(sound, DlgDevSoundProc));
            EXPECT_TRUE(FrameHasClass(sound, UiCtlDlgProc));
            EXPECT_TRUE(FrameHasClass(text, DlgDevTextProc));
        }
    }
    Press(36, 2);
    EXPECT_FALSE(FrameGetChild(view, 16)) << "control alone is no game master's key";
    const uint32_t before = MapPrefGet(MAP_PREF_VIS_DEBUG);
    Press(86, 6);
    EXPECT_EQ(MapPrefGet(MAP_PREF_VIS_DEBUG), before ? 0u : 1u);
    Press(86, 6);
    EXPECT_EQ(MapPrefGet(MAP_PREF_VIS_DEBUG), before);
}

// The program's announce key is held while an OS key of action 148 is.
TEST_F(GmViewInputTest, TheAnnounceKeyIsTheActionHeld) {
    const GmViewLinks& program = LinksProgram<GmViewLinks>();
    uint32_t           map[KEYS], saved[KEYS];
    FrameGetKeyRemap(KEYS, saved);
    memcpy(map, saved, sizeof(map));
    map[3] = 148;
    FrameSetKeyRemap(KEYS, map);
    const uint32_t key[3] = {3, 0, 0};
    EXPECT_FALSE(program.announceKeyIsDown());
    EventOsObserve(EVENT_KEY_DOWN, sizeof(key), key);
    EXPECT_TRUE(program.announceKeyIsDown());
    EventOsObserve(EVENT_KEY_UP, sizeof(key), key);
    EXPECT_FALSE(program.announceKeyIsDown());
    FrameSetKeyRemap(KEYS, saved);
}

// Holding the highlight keys marks with the opposite of the preference;
// releasing restores it.
TEST_F(GmViewInputTest, HighlightKeysHoldTheOppositeOfThePreference) {
    PrefSetFlag(89, 1);
    Create();
    const uint32_t allies = 0xA000693;
    EXPECT_EQ(GmViewGetState().highlightMask, allies);
    FrameKeyDown(137, 0, 0);
    Pass();
    EXPECT_EQ(GmViewGetState().highlightMask, 0u);
    FrameKeyDown(148, 0, 0);
    Pass();
    EXPECT_EQ(GmViewGetState().highlightMask, 0x2008u);
    FrameKeyUp(137, 0, 0);
    FrameKeyUp(148, 0, 0);
    Pass();
    EXPECT_EQ(GmViewGetState().highlightMask, allies);
}

// A single click on a hostile character runs its core action, on any other
// character only selects; a double click acts on any agent; with preference
// flag 21 off a single click only selects.
TEST_F(GmViewInputTest, ClicksSelectAndInteract) {
    const struct {
        uint32_t    allegiance;
        bool        doubleClick, selectOnly;
        const char* heard;
    } rows[] = {
        {3, false, false, "core 0 3 quiet | select 3 | ui GmviewAction 2 3"},
        {1, false, false, "select 3 | ui GmviewAction 2 3"},
        {1, true, false, "core 0 3 | select 3 | ui GmviewAction 3 3"},
        {3, false, true, "select 3 | ui GmviewAction 2 3"},
        {3, true, true, "core 0 3 | select 3 | ui GmviewAction 3 3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heard);
        World::Reset();
        World::agents[3] = {219, row.allegiance, 0, 0};
        World::core[3] = 0;
        PrefSetFlag(21, row.selectOnly ? 0 : 1);
        Create();
        Click(3, row.doubleClick);
        EXPECT_EQ(Heard(), row.heard);
        Destroy();
    }
}

// With the announce key held, an agent without a core action is called out
// to the party (a dead one as kind 0) by a double click or a key, never by a
// single click.
TEST_F(GmViewInputTest, TheAnnounceKeyCallsOutAgentsWithoutAnAction) {
    const struct {
        uint32_t    flags, selectFlags;
        const char* heard;
    } rows[] = {
        {0, GMVIEW_SELECT_DUE_TO_CLICK | GMVIEW_SELECT_DBL_CLICK, "call 10 3"},
        {0x10, GMVIEW_SELECT_DUE_TO_CLICK | GMVIEW_SELECT_DBL_CLICK, "call 0 3"},
        {0, 0, "call 10 3"},  // a key
        {0, GMVIEW_SELECT_DUE_TO_CLICK, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heard);
        World::Reset();
        World::announce = true;
        World::agents[3] = {219, 1, row.flags, 0};
        Create();
        GmViewInteract(3, 0, row.selectFlags);
        Pass();
        EXPECT_EQ(Heard(), row.heard);
        Destroy();
    }
}

// Five clicks that attack in missions of types 7 and 11 show the hint once
// and start counting again.
TEST_F(GmViewInputTest, FiveAttackClicksShowTheHint) {
    World::mapType = 7;
    World::agents[3] = {219, 3, 0, 0};
    World::core[3] = 0;
    Create();
    unsigned hints = 0;
    for (int i = 0; i < 10; ++i) {
        GmViewInteract(3, 0, GMVIEW_SELECT_DUE_TO_CLICK);
        for (const std::string& line : record.Take("ui HintShow"))
            hints += line == "ui HintShow 268435456 15000";
    }
    EXPECT_EQ(hints, 2u);
}

// The ground walks on a click unless clicking the ground is switched off or
// the map forbids it; a click on an agent still selects.
TEST_F(GmViewInputTest, GroundClicksWalk) {
    const struct {
        bool        clickWalks;
        uint32_t    mapId;
        const char* heard;
    } rows[] = {{true, 100, "walk"}, {false, 100, ""}, {true, 467, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heard);
        World::Reset();
        World::mapId = row.mapId;
        World::agents[3] = {219, 1, 0, 0};
        PrefSetFlag(23, row.clickWalks ? 1 : 0);
        Create();
        const UiMsgPlayer player = {5};
        UiMsgBroadcast<UI_MSG_CONTROLLED_CHANGED>(&player);
        for (int i = 0; i < 4; ++i)
            Pass();
        record.Take();
        Click(0);
        EXPECT_EQ(Heard(), row.heard);
        Click(3);
        EXPECT_NE(Heard().find("select 3"), std::string::npos);
        Destroy();
    }
}

// What the view answers a drag over it, by the dragged kind, the map kind
// and a running cinematic.
TEST_F(GmViewInputTest, DropQueries) {
    const struct {
        uint32_t kind, item, third;
        uint32_t map;
        bool     cinematic;
        int32_t  answer;
    } rows[] = {
        {0, 0, 0, MISSION_MAP_GAME, false, 1},       {3, 0, 0, MISSION_MAP_GAME, false, 5},
        {3, 0, 0, MISSION_MAP_GAME, true, 0},        {3, 0, 0, MISSION_MAP_OUTPOST, false, 0},
        {5, 42, 0, MISSION_MAP_GAME, false, 5},      {5, 42, 0, MISSION_MAP_OUTPOST, false, 0},
        {5, 43, 0, MISSION_MAP_GAME, false, 0},      {6, 42, 0, MISSION_MAP_GAME, false, 5},
        {6, 900, 0, MISSION_MAP_GAME, false, 0},     {7, 0, 0, MISSION_MAP_OUTPOST, false, 5},
        {8, 0, 3, MISSION_MAP_OUTPOST, false, 5},    {8, 0, 8, MISSION_MAP_OUTPOST, false, 77},
        {8, 0, 3, MISSION_MAP_GAME, false, 0},       {9, 0, 0, MISSION_MAP_GAME, false, 9},
        {10, 0, 0, MISSION_MAP_GAME, false, 10},     {15, 42, 0, MISSION_MAP_GAME, false, 15},
        {16, 0, 0, MISSION_MAP_GAME, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + " " + std::to_string(row.map) + " " + std::to_string(row.cinematic));
        World::Reset();
        World::kind = row.map;
        World::cinematic = row.cinematic;
        World::items = {{42, 1}, {900, 1}};
        World::agents[9] = {0x200, 0, 0x4, 0};
        World::picked = 9;
        Create();
        const uint32_t     data[3] = {row.item, 0, row.third};
        int32_t            accept = 77;
        FrameMsgDragTarget drag = {0.1f, 0.2f, row.kind, data, &accept, 0, 0};
        EXPECT_EQ(GmViewDropQuery(view, &drag), row.answer);
        Destroy();
    }
}

// An item dropped onto the world asks while a trade is open (1112), within
// a minute of a trade action (1111), and drops at once later; the answer
// checks the item again; a stack asks how many; gold below 2 drops 1.
TEST_F(GmViewInputTest, DropsAskWhatTradingNeeds) {
    World::items = {{42, 1}, {43, 5}};
    World::gold = 1;
    Create();
    auto drop = [&](uint32_t kind, uint32_t item) {
        const uint32_t     data[3] = {item, 0, 0};
        int32_t            accept = 5;
        FrameMsgDragTarget drag = {0, 0, kind, data, &accept, 0, 0};
        GmViewDrop(view, &drag);
        Pass();
    };
    auto boxText = [&]() -> std::string {
        const FrameId box = FrameGetChild(view, 91);
        return box ? Asked() : "no box";
    };

    // A trade under way.
    const UiMsgTradeOpened opened = {1, 8};
    const FrameId trade = GmViewShowFloatingDialog(view, GMVIEW_DLG_TRADE, true, (uintptr_t)&opened);
    FrameAddClass(trade, TradingProc, 0);
    Asked();
    drop(5, 42);
    EXPECT_NE(boxText().find("1112"), std::string::npos);
    EXPECT_EQ(FrameGetUserData(FrameGetChild(view, 91)), 42u);
    // The item is gone by the answer: nothing is dropped.
    World::items.erase(42);
    FrameNotify(FrameGetChild(view, 91), DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    Pass();
    EXPECT_EQ(Heard(), "");
    World::items[42] = 1;

    // A trade action a moment ago, the trade closed since.
    FrameNotify(Dialog(GMVIEW_DLG_TRADE), 6, 0, 0);
    GmViewShowFloatingDialog(view, GMVIEW_DLG_TRADE, false, 0);
    Pass();
    Asked();
    drop(6, 42);
    EXPECT_NE(boxText().find("1111"), std::string::npos);
    FrameNotify(FrameGetChild(view, 91), DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    Pass();
    EXPECT_EQ(Heard(), "drop item 42 1");

    // A minute later: at once.
    GmViewGetState().lastTradeMs -= 60000;
    if (const FrameId box = FrameGetChild(view, 91))
        FrameDestroy(box);
    drop(5, 42);
    EXPECT_FALSE(FrameGetChild(view, 91));
    EXPECT_EQ(Heard(), "drop item 42 1");

    // A stack: how many (the split dialog reads the stack from the item client).
    bool existed = false;
    ASSERT_TRUE(ItemCliSrvSetGeneral(43, 0x1043, 5, 0, 0, 0, 0, 0, 10, false, &existed));
    ItemCliSrvSetDetail(43, 543, 5, L"Gear", 0, nullptr);
    drop(5, 43);
    ASSERT_TRUE(FrameGetChild(view, 106));
    FrameNotify(FrameGetChild(view, 106), 6, 3, 0);
    Pass();
    EXPECT_EQ(Heard(), "drop item 43 3");
    ItemCliReset();

    // Gold: 1 without a dialog, more through the gold dialog; 0 drops nothing.
    drop(3, 0);
    EXPECT_EQ(Heard(), "drop gold 1");
    EXPECT_FALSE(FrameGetChild(view, 105));
    World::gold = 50;
    drop(3, 0);
    ASSERT_TRUE(FrameGetChild(view, 105));
    FrameNotify(FrameGetChild(view, 105), 6, 0, 0);
    FrameNotify(FrameGetChild(view, 105), 6, 20, 0);
    Pass();
    EXPECT_EQ(Heard(), "drop gold 20");
}

// An observer spawns no more party frames than the mission's maximum.
TEST_F(GmViewInputTest, ObserversSpawnAtMostTheMaximumOfPartyFrames) {
    // The observer's camera over the program's (empty) agent view.
    const GmCamLinks        program = LinksProgram<GmCamLinks>();
    TLinksSwap<GmCamLinks> camera(program);
    World::controlled = 0;
    World::observer = true;
    World::maxFrames = 3;
    World::party = {{0, PARTY_MEMBER_PLAYER, 5}};
    Create();
    GmViewPartyOpen(view);
    const FrameId party = FrameGetChild(view, GMVIEW_CHILD_PARTY);
    ASSERT_TRUE(party);
    const FrameRectF rect = {0, 0, 100, 200};
    for (int i = 0; i < 5; ++i)
        FrameNotify(party, 7, 7, (uintptr_t)&rect);
    Pass();
    unsigned spawned = 0;
    for (FrameId child = FrameGetRelation(view, FRAME_RELATION_CHILD_FIRST, 0); child;
         child = FrameGetRelation(view, FRAME_RELATION_CHILD_NEXT, child))
        spawned += FrameGetChildCode(child) == 134;
    EXPECT_EQ(spawned, 2u) << "with the party window, three frames";
}


// Selecting asks the server to let the camera watch: the own character and,
// only while the character is dead, the party's players and henchmen;
// observers anyone; nothing while actions are held back.
TEST_F(GmViewInputTest, SelectingAsksToWatchWhoMayBeWatched) {
    const struct {
        AgentId     agent;
        bool        dead, observer, held;
        const char* watch;
    } rows[] = {
        {1, false, false, false, "watch player 5"},  // the own character, by its player
        {6, false, false, false, ""},                // a party player while alive
        {6, true, false, false, "watch player 8"},
        {4, false, false, false, ""},                // a henchman while alive
        {4, true, false, false, "watch agent 4"},
        {3, true, false, false, ""},                 // not of the party
        {3, false, true, false, "watch agent 3"},
        {1, false, false, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.agent) + (row.dead ? " dead" : "") + (row.observer ? " observer" : "") +
                     (row.held ? " held" : ""));
        World::Reset();
        World::agents[3] = {219, 3, 0, 0};
        World::agents[4] = {219, 1, 0, 0};
        World::agents[6] = {219, 1, 0, 8};
        World::party = {{0, PARTY_MEMBER_PLAYER, 5}, {1, PARTY_MEMBER_PLAYER, 8}, {2, PARTY_MEMBER_AGENT, 4}};
        World::dead = row.dead;
        Create();
        // An observer's camera needs a real agent view; the view's own answer
        // is what is under test.
        GmViewGetState().observer = row.observer;
        if (row.held)
            FrameKeyDown(208, 0, 0);
        UiMsgBroadcast<UI_MSG_GMVIEW_ACTION>({GMVIEW_SELECT_NO_INTERACT, row.agent});
        Pass();
        std::string watch;
        for (const std::string& call : s_calls)
            if (call.rfind("watch ", 0) == 0)
                watch += (watch.empty() ? "" : " | ") + call;
        EXPECT_EQ(watch, row.watch);
        if (row.held)
            FrameKeyUp(208, 0, 0);
        Destroy();
    }
}

// The hero-skill keys use commander slot k's skill s (aimed skills on the
// target), toggle the hero's own use while actions are held back, and do
// nothing for an empty slot or outside game maps; the pet keys open the pet
// commander of the character's or a commander hero's pet.
TEST_F(GmViewInputTest, HeroSkillAndPetKeys) {
    const struct {
        uint32_t    kind;
        bool        held;
        uint32_t    action;
        const char* heard;
    } rows[] = {
        {MISSION_MAP_GAME, false, 231, "hero skill 20 2 on 0"},  // commander 0, slot 2: no target
        {MISSION_MAP_GAME, false, 232, "hero skill 20 3 on 3"},  // slot 3: aimed
        {MISSION_MAP_GAME, false, 229, ""},                      // an empty slot
        {MISSION_MAP_GAME, false, 271, "hero skill 21 1 on 0"},  // commander 4, slot 1
        {MISSION_MAP_GAME, false, 293, ""},                      // commander 6: no hero
        {MISSION_MAP_GAME, true, 231, "hero toggle 20 2"},
        {MISSION_MAP_OUTPOST, false, 231, ""},
        {MISSION_MAP_OUTPOST, true, 232, "hero toggle 20 3"},
        // The pet commander the toggle opens asks its pet's number and says it opened.
        {MISSION_MAP_GAME, false, 223, "ui PetCommanderOpened 30 | ui PetCommanderToggle 30 | ui PetQueryNumber 30"},
        {MISSION_MAP_GAME, false, 224, "ui PetCommanderOpened 31 | ui PetCommanderToggle 31 | ui PetQueryNumber 31"},
        {MISSION_MAP_GAME, false, 255, ""},  // commander 4's hero has no pet
        {MISSION_MAP_GAME, false, 254, ""},  // commander 3 is free
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.action);
        World::Reset();
        World::kind = row.kind;
        World::agents[3] = {219, 3, 0, 0};
        World::agents[20] = {219, 1, 0, 0};
        World::agents[21] = {219, 1, 0, 0};
        World::target = 3;
        World::heroSkills = {{{20, 2}, 5}, {{20, 3}, 150}, {{21, 1}, 7}};
        World::pets = {{1, 30}, {20, 31}};
        // Heroes 4 (agent 20) and 5 (agent 21) hold commander slots 0 and 4.
        GmContextGet()->commanderSlots[0] = 4;
        GmContextGet()->commanderSlots[4] = 5;
        GmContextGet()->commanders.Add(GmCommanderSlot{0, 0, 4});
        GmContextGet()->commanders.Add(GmCommanderSlot{1, 4, 5});
        Create();
        if (row.held)
            FrameKeyDown(208, 0, 0);
        Press(row.action);
        if (row.held)
            FrameKeyUp(208, 0, 0);
        Pass();
        EXPECT_EQ(Heard(), row.heard);
        Destroy();
    }
}

// A confirmation under test: it names agent 20 as the give target and bag 2,
// slot 5 as the move target.
int32_t ItemConfirmProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == GMVIEW_MSG_QUERY_GIVE_AGENT && reply) {
        *(AgentId*)reply = 20;
        return 1;
    }
    if (hdr->msgId == GMVIEW_MSG_QUERY_BAG_SLOT && reply) {
        *(GmViewBagTarget*)reply = {2, 5};
        return 1;
    }
    return FrameDefProc(hdr, payload, reply);
}

// The item confirmations end in the item requests, each for an item still
// there at the answer; the salvage boxes answer the server's salvage.  (A
// stack moved into a bag asks how many: tests/ui/gmitem_test.cpp, with the
// item client.)
TEST_F(GmViewInputTest, ConfirmationsEndInTheirRequests) {
    World::items = {{40, 1}, {41, 9}};
    Create();
    const struct {
        int32_t     code;
        uint32_t    notify, item;
        const char* heard;
    } rows[] = {
        {80, 6, 40, "destroy 40"},
        {81, 6, 40, "give 40 to 20"},
        {82, 6, 41, "move 41 x0 to 2/5"},
        {82, 6, 99, ""},  // gone by the answer
        {80, 7, 40, ""},  // not the confirming notification
        {98, DLG_MSG_NOTIFY_BTN_YES, 0, "salvage 120"},
        {99, DLG_MSG_NOTIFY_BTN_YES, 0, "salvage 119"},
        {98, DLG_MSG_NOTIFY_BTN_NO, 0, "salvage 118"},
        {99, DLG_MSG_NOTIFY_BTN_NO, 0, "salvage 118"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const FrameId box = FrameCreate(view, 0, row.code, ItemConfirmProc, 0, nullptr);
        ASSERT_TRUE(box);
        FrameNotify(box, row.notify, row.item, 0);
        Pass();
        EXPECT_EQ(Heard(), row.heard);
        FrameDestroy(box);
        Pass();
    }

    FrameNotify(FrameCreate(view, 0, 79, ItemConfirmProc, 0, nullptr), 6, 0, 0);
    Pass();
    EXPECT_EQ(Dialogs(), "DeckBuilder") << "the level bar's link opens the deck builder";
}

}  // namespace gmviewinput_test

namespace gmviewinput_program_test {

constexpr uint32_t PLAYER = 5;
constexpr AgentId  AGENT = 12;

// Through the program's own links: the character client of the game harness
// sends the view's requests as the server reads them.
class GmViewProgramTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        links->playerId = PLAYER;
        links->mapKind = MISSION_MAP_GAME;
        CreateCharacter(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        Send(game::charmsg::PlayerCharacter(PLAYER, AGENT, 0, 0, 0, L"Ilsa Vantreed"));
        MakeControlled(AGENT);
        ItemCliSrvInventoryCreate(9, 0);
        record.Take();
    }
    std::vector<std::string> Sent() { return record.Take("send "); }
};

// Gold dropped onto the world with none to split drops one coin (45), and
// the cancel key stops the current action (38).
TEST_F(GmViewProgramTest, DropsAndTheCancelKeyReachTheServer) {
    const uint32_t     data[3] = {0, 0, 0};
    int32_t            accept = 5;
    FrameMsgDragTarget drag = {0, 0, 3, data, &accept, 0, 0};
    GmViewDrop(0, &drag);
    EXPECT_EQ(Sent(), std::vector<std::string>{"send 45 1"});
    GmViewKeyDown(0, 175, 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"send 38"});
}

std::vector<std::string> s_itemSent;

// The program's rows of the watch requests and the hero-skill toggle reach
// the game server (66, 64, 23), the pet row reads the character client's
// pets, and a salvage confirmation's answers reach the item server (120,
// 119, 118).
TEST_F(GmViewProgramTest, WatchHeroPetAndSalvageRequestsReachTheModules) {
    const GmViewLinks& program = LinksProgram<GmViewLinks>();
    program.charWatchPlayer(PLAYER);
    program.charWatchAgent(AGENT);
    program.heroSkillToggle(AGENT, 2);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"send 66 5", "send 64 12", "send 23 12 2"}));
    // The pet keys find a pet by its owner among the character client's pets.
    PetAdd(90, 40, L"Rook", 0, 0, 0);
    PetAdd(91, AGENT, L"Wren", 0, 0, 0);
    EXPECT_EQ(program.petOfOwner(AGENT), 91u);
    EXPECT_EQ(program.petOfOwner(41), 0u);

    ItemCliLinks items = LinksProgram<ItemCliLinks>();
    items.gameSend = [](uint32_t bytes, const void* msg) {
        s_itemSent.push_back(std::to_string(bytes / 4) + " " + std::to_string(*(const uint32_t*)msg));
    };
    TLinksSwap<ItemCliLinks> swap(items);
    s_itemSent.clear();
    for (const auto& [code, answer] : {std::pair{98, DLG_MSG_NOTIFY_BTN_YES}, std::pair{99, DLG_MSG_NOTIFY_BTN_YES},
                                       std::pair{99, DLG_MSG_NOTIFY_BTN_NO}}) {
        const FrameMsgNotify notify = {0, code, answer, 0, 0};
        EXPECT_TRUE(GmViewChildNotify(0, &notify));
    }
    EXPECT_EQ(s_itemSent, (std::vector<std::string>{"1 120", "1 119", "1 118"}));
}

}  // namespace gmviewinput_program_test

namespace gmviewinput_core_test {

constexpr AgentId  FOE = 80, LOOT = 82;
constexpr uint32_t INVENTORY = 9, EQUIP_BAG = 40, BLADE = 93, TORCH = 94;

// Through the program's rows over the real agent view, character and item
// clients: a foe is attacked only with a weapon in hand, else walked to.
class GmViewCoreActionTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        MainLinksInstall();
        AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5);
        AgentMsgCreate foe = agt::Scripter::Standing(FOE, 150, 100);
        foe.createData = gmskfix::PLAYER + 7;
        foe.teamToken = 0x666F6573;
        server->Create(foe);
        AvCreateChar(FOE, gmskfix::PLAYER + 7);
        AvUpdate(0.1f);
    }
    void TearDown() override {
        ItemCliReset();
        MainLinksRemove();
        SkillTest::TearDown();
    }
    static void Item(uint32_t item, uint32_t flags) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(item, 0x1000 + item, 2, 0, 0, 0, 0, flags, 10, false, &existed));
        ItemCliSrvSetDetail(item, 500 + item, 1, L"Held", 0, nullptr);
    }
};

TEST_F(GmViewCoreActionTest, AFoeIsAttackedOnlyWithAWeaponInHand) {
    const GmViewLinks& program = LinksProgram<GmViewLinks>();
    ASSERT_EQ(AvCharGetAllegiance(FOE), 3);
    EXPECT_EQ(program.coreActionOfAgent(FOE), 1u) << "no inventory yet";
    ItemCliSrvInventoryCreate(INVENTORY, 0);
    ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
    Item(TORCH, 0);
    ItemCliSrvItemPlace(INVENTORY, TORCH, EQUIP_BAG, 0);
    EXPECT_EQ(program.coreActionOfAgent(FOE), 1u) << "something held that is not a weapon";
    ItemCliSrvItemRemove(INVENTORY, TORCH);
    Item(BLADE, 0x2000000);
    ItemCliSrvItemPlace(INVENTORY, BLADE, EQUIP_BAG, 0);
    EXPECT_EQ(program.coreActionOfAgent(FOE), 0u);
}

// World action 1: a living character is followed by the server (49); an
// item on the ground is walked to where it lies (60).
TEST_F(GmViewCoreActionTest, ALivingCharacterIsFollowedAnythingElseWalkedTo) {
    const GmViewLinks& program = LinksProgram<GmViewLinks>();
    server->Create(agt::Scripter::Standing(LOOT, 300, 120));
    AvCreateItem(LOOT, 77);
    GmWalkEnable(5);
    record.Take();
    program.coreActionRun(1, FOE, true);
    EXPECT_EQ(record.Take("send "), std::vector<std::string>{"send 49 80"});
    program.coreActionRun(1, LOOT, true);
    EXPECT_EQ(record.Take("send "), std::vector<std::string>{"send 60 1133903872 1123024896 0"})
        << "x 300, y 120 as float bits, the ground plane";
    GmWalkDisable();
}

}  // namespace gmviewinput_core_test
