// The hero commander slots, the agent and pet commanders and the minion
// roster on the real character, party and mission clients, fed by the
// server's messages through the codec; the agent view's answers (which
// agents are characters, their allegiance, the player's target) are the
// test's own.  Requests are read off the wire the character client sends.
#include "gmskfixture.h"

#include "base/rtl/links.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "vx/agentview/agentview.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/gmagentcommander.h"
#include "vx/ui/game/gmherocommander.h"
#include "vx/ui/game/gmpetcommander.h"
#include "vx/ui/game/party/ptroster.h"
#include "vx/ui/game/party/ptwindows.h"

#include <map>
#include <math.h>
#include <string>
#include <vector>

namespace gmcommander_test {

using game::MsgBuilder;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t OWN = 5, OTHER = 9, PARTY = 7;
constexpr AgentId  FOE = 80, FRIEND = 81, BYSTANDER = 82, PET = 90, HENCHMAN = 70;

// The agent view as the commanders see it: characters by allegiance, and
// the player's current target.
struct View {
    static inline std::map<AgentId, uint8_t> allegiance;
    static inline AgentId                    target = 0;
};

GmCommanderLinks ViewLinks() {
    GmCommanderLinks l = LinksProgram<GmCommanderLinks>();
    l.avValidate = [](AgentId a) { return View::allegiance.count(a) != 0; };
    l.avGetType = [](AgentId a) -> uint32_t { return View::allegiance.count(a) ? (uint32_t)AV_TYPE_CHAR : 0u; };
    l.avCharGetAllegiance = [](AgentId a) -> uint8_t { return View::allegiance.count(a) ? View::allegiance[a] : 7; };
    l.avSelectGetTarget = [] { return View::target; };
    return l;
}

class CommanderTest : public gmskfix::PartySkillTest {
protected:
    void SetUp() override {
        PartySkillTest::SetUp();
        // The game-UI context brings its own skill-list store.
        SkillListContextDestroy();
        GmContextCreate();
        View::allegiance = {{FOE, 3}, {FRIEND, 1}, {BYSTANDER, 4}};
        View::target = 0;
        viewLinks = ViewLinks();
        swap = new TLinksSwap<GmCommanderLinks>(viewLinks);
        EnterMap(MISSION_MAP_GAME);
        OwnParty();
        record.Take();
        Log();
    }
    void TearDown() override {
        if (panel)
            FrameDestroyChildren(panel);
        delete swap;
        GmContextDestroy();
        PartySkillTest::TearDown();
    }

    void EnterMap(uint32_t kind) { Send(MsgBuilder(408).U32(OWN).U32(3).U32(kind).U32(1).U32(0).U32(0)); }
    void OwnParty() {
        Send(Words(465, {PARTY}));
        Send(Words(458, {PARTY, OWN, 1}));
        Send(Words(466, {PARTY}));
        Send(Words(433, {PARTY, 0}));
        Pass();
    }
    // A hero of the pool taken as an agent, in a mode.
    void Hero(uint32_t hero, AgentId agent, uint32_t mode = 0) {
        Send(Words(114, {hero, 10, 3, 5, 0x1234, 0x5678, 9, 0}));
        Send(Words(113, {hero, agent, 7, mode}));
    }
    void JoinParty(uint32_t hero, AgentId agent, uint32_t owner = OWN) { Send(Words(449, {PARTY, owner, agent, hero, 0})); }
    void Leave(AgentId agent) { Send(Words(450, {PARTY, 0, agent})); }
    // A character agent in the world with a monster class of these flags.
    void Character(AgentId agent, uint32_t flags = 0) {
        Send(game::charmsg::MonsterClass(agent, {0, 0, 0, 0, flags}, 0, 0, L""));
        AgentMsgCreate m = agt::Scripter::Standing(agent, 200, 200);
        m.createData = CHAR_CLASS_MONSTER_BASE + agent;
        server->Create(m);
    }
    void Pet(AgentId pet, AgentId owner, uint32_t mode) {
        Send(MsgBuilder(177).U32(pet).U32(owner).Text(L"Rook", 32).U32(0).U32(0).U32(mode));
    }

    // Slots 0 to 6 as "hero@rosterIndex", "-" for a free slot.
    static std::string Slots() {
        std::string out;
        for (unsigned slot = 0; slot < GM_CONTEXT_COMMANDER_SLOTS; ++slot) {
            const GmCommanderSlot* r = GmHeroCommanderGetSlot(slot);
            out += (slot ? " " : "") +
                   (r ? std::to_string(r->hero) + "@" + (r->rosterIndex == GM_HERO_COMMANDER_NO_INDEX
                                                             ? std::string("?")
                                                             : std::to_string(r->rosterIndex))
                      : std::string("-"));
        }
        return out;
    }

    FrameId AgentCommander(AgentId agent, int32_t code = 1) {
        const FrameId w = Control(panel, GmAgentCommanderProc, 0, {100, 300}, {320, 90}, code);
        const uint32_t a = agent;
        FrameSendMsg(w, GM_AGENT_COMMANDER_MSG_SET_AGENT, &a, nullptr);
        Pass();
        return w;
    }
    FrameId PetCommander(AgentId pet, int32_t code = 2) {
        const uint32_t words[1] = {pet};
        const FrameId  w = Control(panel, GmPetCommanderProc, 0, {100, 500}, {200, 52}, code, (uintptr_t)words);
        Pass();
        return w;
    }
    // The cell of its art a button shows, read off its content layer's
    // texture coordinates (cells of 32 x 32 numbered along the rows of a
    // 128-wide art of `rows` rows), -1 for none.
    static int Image(FrameId button, int rows = 1) {
        for (const uih::LayerItem& item : uih::LayerItems(button, 0)) {
            if (item.uv.x1 <= item.uv.x0)
                continue;
            return (int)lroundf(item.uv.x0 * 4) + 4 * (int)lroundf(item.uv.y0 * (float)rows);
        }
        return -1;
    }
    static std::string Images(FrameId window, int32_t first, int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += (i ? " " : "") + std::to_string(Image(FrameGetChild(window, first + i), 2));
        return out;
    }
    void Click(FrameId button) {
        const Vec2 at = FrameMapPoint(button, {16, 16}, 0);
        Press(at);
        Release(at);
        Pass();
    }
    static std::string Tip(FrameId f) {
        TArray<wchar_t> coded;
        FrameSendMsg(f, GM_COMMANDER_MSG_GET_TIP, nullptr, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    std::string Sent() { return Join(record.Take("send "), " | "); }
    std::string Heard(const std::string& name) { return Join(record.Take("ui " + name), " | "); }

    GmCommanderLinks                viewLinks = {};
    TLinksSwap<GmCommanderLinks>*   swap = nullptr;
};

// ---- the slots ----

// Three heroes take slots 0, 1 and 2 with roster indices 0, 1, 2 (another
// player's hero between them does not count); the first leaves: its slot is
// free, the others move up one place and each commander hears it once; a
// new hero takes slot 0 and the place after the others.
TEST_F(CommanderTest, SlotsAndRosterIndicesFollowThePlayersHeroes) {
    Hero(41, 61);
    Hero(42, 62);
    Hero(43, 63);
    JoinParty(4, gmskfix::HERO_AGENT);
    JoinParty(99, 69, OTHER);
    JoinParty(41, 61);
    JoinParty(42, 62);
    for (uint32_t hero : {4u, 41u, 42u})
        ASSERT_TRUE(GmHeroCommanderSlotOfHero(hero));
    EXPECT_EQ(Slots(), "4@0 41@1 42@2 - - - -");

    Leave(gmskfix::HERO_AGENT);
    record.Take();
    GmHeroCommanderRemoveHero(4);
    EXPECT_EQ(Slots(), "- 41@0 42@1 - - - -");
    EXPECT_EQ(Heard("HeroCommanderIndexChanged"), "ui HeroCommanderIndexChanged 61 | ui HeroCommanderIndexChanged 62");
    GmHeroCommanderRemoveHero(4);  // gone already: nothing changes
    EXPECT_EQ(Heard("HeroCommanderIndexChanged"), "");

    JoinParty(43, 63);
    GmHeroCommanderSlotOfHero(43);
    EXPECT_EQ(Slots(), "43@2 41@0 42@1 - - - -");
    EXPECT_FALSE(GmHeroCommanderGetSlot(7));
    unsigned    cursor = 0;
    std::string walked;
    while (const GmCommanderSlot* r = GmHeroCommanderEnum(&cursor))
        walked += std::to_string(r->hero) + " ";
    EXPECT_EQ(walked, "43 41 42 ");
    EXPECT_EQ(cursor, GM_CONTEXT_COMMANDER_SLOTS);
    EXPECT_EQ(GmHeroCommanderFind(41)->slotIndex, 1u);
}

// A refresh drops the records of heroes no longer in the party, gives the
// party's heroes slots lowest first, and asks to reopen the commanders whose
// window preference is marked visible (slot 1: preference 52; slot 4: 95).
// An eighth hero gets no slot and no record, with a log line.
TEST_F(CommanderTest, ARefreshFollowsThePartyAndReopensVisibleCommanders) {
    ASSERT_TRUE(GmHeroCommanderAcquire(77));  // a hero of an earlier party
    for (uint32_t i = 0; i < 7; ++i)
        Hero(41 + i, 61 + i);
    JoinParty(4, gmskfix::HERO_AGENT);
    for (uint32_t i = 0; i < 7; ++i)
        JoinParty(41 + i, 61 + i);
    PrefSetWindowVisible(52, true);
    PrefSetWindowVisible(95, true);
    record.Take();
    Log();
    GmHeroCommanderRefresh();
    EXPECT_EQ(Slots(), "4@0 41@1 42@2 43@3 44@4 45@5 46@6");
    EXPECT_FALSE(GmHeroCommanderFind(77));
    EXPECT_FALSE(GmHeroCommanderFind(47));
    EXPECT_NE(Log().find("hero 47 is past the seven slots"), std::string::npos);
    EXPECT_EQ(Heard("HeroCommanderOpenRequest"), "ui HeroCommanderOpenRequest 41 | ui HeroCommanderOpenRequest 44");
    EXPECT_FALSE(GmHeroCommanderAcquire(48));
    EXPECT_EQ(GmHeroCommanderSlotPref(2), 53u);
    EXPECT_EQ(GmHeroCommanderSlotPref(3), 94u);
}

// ---- the agent commander ----

// The mode buttons show the hero's mode (image 2 x mode + 1 when it is the
// hero's) and a press asks for the button's mode (19); the server's new
// mode moves the choice, and a mode past the three shows as mode 0.  The
// window says it opened and, when it goes, that it closed.
TEST_F(CommanderTest, ModeButtonsShowAndSetTheHerosMode) {
    JoinParty(4, gmskfix::HERO_AGENT);
    GmHeroCommanderSlotOfHero(4);
    const FrameId w = AgentCommander(gmskfix::HERO_AGENT);
    EXPECT_EQ(Heard("HeroCommanderOpened"), "ui HeroCommanderOpened 50");
    EXPECT_EQ(Images(w, GM_AGENT_COMMANDER_CHILD_MODE0, 3), "0 3 4");  // hero 4 reported mode 1
    Click(FrameGetChild(w, GM_AGENT_COMMANDER_CHILD_MODE0 + 2));
    EXPECT_EQ(Sent(), "send 19 50 2");
    Send(Words(97, {gmskfix::HERO_AGENT, 2}));
    Pass();
    EXPECT_EQ(Images(w, GM_AGENT_COMMANDER_CHILD_MODE0, 3), "0 2 5");
    Log();
    Send(Words(97, {gmskfix::HERO_AGENT, 7}));
    Pass();
    EXPECT_EQ(Images(w, GM_AGENT_COMMANDER_CHILD_MODE0, 3), "1 2 4");
    EXPECT_NE(Log().find("reports behaviour mode 7"), std::string::npos);

    uint32_t open = 0;
    const UiMsgAgent asked = {gmskfix::HERO_AGENT};
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_QUERY_OPEN>(&asked, &open);
    EXPECT_EQ(open, 1u);
    FrameDestroy(w);
    EXPECT_EQ(Heard("HeroCommanderClosed"), "ui HeroCommanderClosed 50");
}

// The target button by the hero's state, the map and the player's target:
// enabled, image, tip and what a click sends.
TEST_F(CommanderTest, TheTargetButtonAttacksCallsBackOrDropsTheBundle) {
    JoinParty(4, gmskfix::HERO_AGENT);
    GmHeroCommanderSlotOfHero(4);
    Character(gmskfix::HERO_AGENT);
    charLinks->itemTypes[900] = ITEM_TYPE_BUNDLE;
    const struct {
        const char* name;
        uint32_t    map;
        AgentId     heroTarget, selected;
        uint32_t    bundle;
        bool        enabled;
        int         image;
        uint32_t    tip;
        const char* sent;
    } rows[] = {
        {"a foe selected", MISSION_MAP_GAME, 0, FOE, 0, true, 0, 56285, "send 20 50 80"},
        {"a bystander is attackable too", MISSION_MAP_GAME, 0, BYSTANDER, 0, false, 2, 56287, ""},
        {"a hero with a target is called back", MISSION_MAP_GAME, FOE, FRIEND, 0, true, 1, 56286, "send 20 50 0"},
        {"nothing selected", MISSION_MAP_GAME, 0, 0, 0, false, 2, 56287, ""},
        {"a friend selected", MISSION_MAP_GAME, 0, FRIEND, 0, false, 2, 56287, ""},
        {"an outpost", MISSION_MAP_OUTPOST, FOE, FOE, 0, false, 2, 56288, ""},
        {"a bundle is dropped", MISSION_MAP_GAME, FOE, FOE, 900, true, 3, 57912, "send 21 50"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EnterMap(row.map);
        View::target = row.selected;
        Send(Words(98, {gmskfix::HERO_AGENT, row.heroTarget}));
        Send(Words(110, {gmskfix::HERO_AGENT, 0, row.bundle}));
        const FrameId w = AgentCommander(gmskfix::HERO_AGENT);
        const FrameId button = FrameGetChild(w, GM_AGENT_COMMANDER_CHILD_TARGET);
        EXPECT_EQ(FrameIsEnabled(button) != 0, row.enabled);
        EXPECT_EQ(Image(button), row.image);
        EXPECT_EQ(Tip(button).substr(0, 5), std::to_string(row.tip));
        record.Take();
        Click(button);
        EXPECT_EQ(Sent(), row.sent);
        FrameDestroy(w);
    }
}

// The title names a hero's place among the player's heroes (50497) and
// follows it when an earlier hero leaves; any other agent, a henchman, is
// titled 44155, its mode buttons do nothing and its target button stays off.
TEST_F(CommanderTest, TitlesAndAHenchmansInertButtons) {
    Hero(41, 61);
    JoinParty(4, gmskfix::HERO_AGENT);
    JoinParty(41, 61);
    GmHeroCommanderSlotOfHero(4);
    GmHeroCommanderSlotOfHero(41);
    const FrameId second = AgentCommander(61, 3);
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(second)).substr(0, 11), "50497(n1=2,");
    Leave(gmskfix::HERO_AGENT);
    GmHeroCommanderRemoveHero(4);
    Pass();
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(second)).substr(0, 11), "50497(n1=1,");

    View::target = FOE;
    const FrameId henchman = AgentCommander(HENCHMAN, 4);
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(henchman)).substr(0, 6), "44155(");
    record.Take();
    for (int32_t i = 0; i < 3; ++i)
        Click(FrameGetChild(henchman, GM_AGENT_COMMANDER_CHILD_MODE0 + i));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(henchman, GM_AGENT_COMMANDER_CHILD_TARGET)));
    Click(FrameGetChild(henchman, GM_AGENT_COMMANDER_CHILD_TARGET));
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(Images(henchman, GM_AGENT_COMMANDER_CHILD_MODE0, 3), "0 2 4");
}

// The commander goes when its agent leaves the world (the agent view's
// message), and says so; another agent's leaving changes nothing.
TEST_F(CommanderTest, ACommanderWhoseAgentLeavesCloses) {
    JoinParty(4, gmskfix::HERO_AGENT);
    GmHeroCommanderSlotOfHero(4);
    AgentCommander(gmskfix::HERO_AGENT, 5);
    record.Take();
    UiMsgBroadcast<UI_MSG_AGENT_REMOVED>({61});
    EXPECT_TRUE(FrameGetChild(panel, 5));
    UiMsgBroadcast<UI_MSG_AGENT_REMOVED>({gmskfix::HERO_AGENT});
    Pass();
    EXPECT_FALSE(FrameGetChild(panel, 5));
    EXPECT_EQ(Heard("HeroCommanderClosed"), "ui HeroCommanderClosed 50");
}

// ---- the pet commander ----

// The first button sends the pet after a new hostile target in mode 0 (and
// shows mode 0 while that target holds, whatever mode the server reports),
// or, without one, calls it back in the mode it had; modes 1 and 2 set the
// mode and clear the target.
TEST_F(CommanderTest, PetModeButtonsAndTheFirstButtonsTarget) {
    Pet(PET, gmskfix::CONTROLLED, 2);
    const FrameId w = PetCommander(PET);
    EXPECT_EQ(Heard("PetCommanderOpened"), "ui PetCommanderOpened 90");
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(w)).substr(0, 11), "63271(n1=0,");
    const FrameId first = FrameGetChild(w, GM_PET_COMMANDER_CHILD_MODE0);
    EXPECT_EQ(Images(w, GM_PET_COMMANDER_CHILD_MODE0, 3), "0 2 5");
    EXPECT_FALSE(FrameIsEnabled(first));
    EXPECT_EQ(Tip(first).substr(0, 5), "56287");

    View::target = FOE;
    UiMsgBroadcast<UI_MSG_SELECTION_CHANGED>({});
    Pass();
    EXPECT_TRUE(FrameIsEnabled(first));
    EXPECT_EQ(Tip(first).substr(0, 5), "56285");
    record.Take();
    FrameSendMsg(first, GM_PET_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 20 90 80 | send 19 90 0");
    Pass();
    EXPECT_EQ(Images(w, GM_PET_COMMANDER_CHILD_MODE0, 3), "1 2 4");
    Send(Words(97, {PET, 1}));  // the mode while the target holds
    Pass();
    EXPECT_EQ(Images(w, GM_PET_COMMANDER_CHILD_MODE0, 3), "1 2 4");

    // The pet's own target selected again: called back in its mode.
    FrameSendMsg(first, GM_PET_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 20 90 0 | send 19 90 1");
    Send(Words(98, {PET, 0}));
    Pass();
    EXPECT_EQ(Images(w, GM_PET_COMMANDER_CHILD_MODE0, 3), "0 3 4");
    View::target = FRIEND;  // not hostile: no target goes with the press
    FrameSendMsg(first, GM_PET_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 20 90 0 | send 19 90 1");
    FrameSendMsg(FrameGetChild(w, GM_PET_COMMANDER_CHILD_MODE0 + 2), GM_PET_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(Sent(), "send 20 90 0 | send 19 90 2");
    EXPECT_EQ(Tip(FrameGetChild(w, GM_PET_COMMANDER_CHILD_MODE0 + 2)), "58776");
}

// The pet commander answers whether its pet's commander is open and which
// pet it shows, and goes when the pet is removed.
TEST_F(CommanderTest, APetCommanderGoesWithItsPet) {
    Pet(PET, gmskfix::CONTROLLED, 0);
    const FrameId w = PetCommander(PET, 6);
    uint32_t      open = 0;
    const UiMsgAgent asked = {PET};
    UiMsgBroadcast<UI_MSG_PET_COMMANDER_QUERY_OPEN>(&asked, &open);
    EXPECT_EQ(open, 1u);
    EXPECT_EQ((AgentId)FrameSendMsg(w, GM_PET_COMMANDER_MSG_GET_PET, nullptr, nullptr), PET);
    record.Take();
    Send(Words(178, {PET}));
    Pass();
    EXPECT_FALSE(FrameGetChild(panel, 6));
    EXPECT_EQ(Heard("PetCommanderClosed"), "ui PetCommanderClosed 90");
}

// ---- the party entries' commander buttons ----

// The controlled player's hero entry has a commander button (another
// player's hero none): checked when its commander is open at the entry's
// creation, a click asks to open or close the commander by hero id, and it
// follows the commander's opened and closed messages.  A pet's team-agent
// entry shows its button, numbered after the player's heroes, answers the
// pet's number and asks for the pet's commander; another team agent has
// no button shown.
TEST_F(CommanderTest, EntriesOpenAndFollowTheirCommanders) {
    JoinParty(4, gmskfix::HERO_AGENT);
    JoinParty(99, 69, OTHER);
    GmHeroCommanderSlotOfHero(4);
    AgentCommander(gmskfix::HERO_AGENT, 7);
    const UiMsgPartyHero mine = {0, PartyCliGetHero(0, 0)}, theirs = {0, PartyCliGetHero(0, 1)};
    ASSERT_TRUE(mine.hero && theirs.hero);
    const FrameId own = Control(panel, PtHeroProc, 0, {400, 100}, {200, 24}, 8, (uintptr_t)&mine);
    const FrameId other = Control(panel, PtHeroProc, 0, {400, 130}, {200, 24}, 9, (uintptr_t)&theirs);
    Pass();
    EXPECT_FALSE(FrameGetChild(other, PT_ENTRY_CHILD_COMMANDER));
    const FrameId button = FrameGetChild(own, PT_ENTRY_CHILD_COMMANDER);
    ASSERT_TRUE(button);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_EQ(Placed(FrameGetChild(own, PT_ENTRY_CHILD_BAR)).x0, PT_COMMANDER_BTN_SIDE + 2);
    record.Take();
    CtlBtnClick(button);
    EXPECT_EQ(Heard("HeroCommanderCloseRequest"), "ui HeroCommanderCloseRequest 4");
    CtlBtnClick(button);
    EXPECT_EQ(Heard("HeroCommanderOpenRequest"), "ui HeroCommanderOpenRequest 4");
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_CLOSED>({gmskfix::HERO_AGENT});
    EXPECT_FALSE(CtlBtnIsChecked(button));
    UiMsgBroadcast<UI_MSG_HERO_COMMANDER_OPENED>({gmskfix::HERO_AGENT});
    EXPECT_TRUE(CtlBtnIsChecked(button));

    Pet(PET, gmskfix::CONTROLLED, 0);
    const uint32_t pet = PET, stranger = 93;
    const UiMsgPartyMinion petAdd = {0, &pet}, strangerAdd = {0, &stranger};
    const FrameId petEntry = Control(panel, PtTeamAgentProc, 0, {400, 160}, {200, 24}, 10, (uintptr_t)&petAdd);
    const FrameId strangerEntry = Control(panel, PtTeamAgentProc, 0, {400, 190}, {200, 24}, 11, (uintptr_t)&strangerAdd);
    Pass();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(strangerEntry, PT_ENTRY_CHILD_COMMANDER)));
    const FrameId petButton = FrameGetChild(petEntry, PT_ENTRY_CHILD_COMMANDER);
    ASSERT_TRUE(petButton && FrameIsShown(petButton));
    EXPECT_FALSE(CtlBtnIsChecked(petButton));
    uint32_t         number = 0;
    const UiMsgAgent asked = {PET};
    UiMsgBroadcast<UI_MSG_PET_QUERY_NUMBER>(&asked, &number);
    EXPECT_EQ(number, CharCliHeroGetCount() + 1);
    record.Take();
    CtlBtnClick(petButton);
    EXPECT_EQ(Heard("PetCommanderOpenRequest"), "ui PetCommanderOpenRequest 90");
    // The commander window opening asks the same number for its title.
    const FrameId commander = PetCommander(PET, 12);
    EXPECT_EQ(game::CodedTree(FrameGetTitleCoded(commander)).substr(0, 11),
              "63271(n1=" + std::to_string(number) + ",");
    EXPECT_TRUE(CtlBtnIsChecked(petButton));
    FrameDestroy(commander);
    EXPECT_FALSE(CtlBtnIsChecked(petButton));
}

// The button's number: one unit below where a plain button of its size
// puts it, white, yellow under the pointer, grey while disabled.
TEST_F(CommanderTest, EntryButtonNumberFollowsTheButtonsState) {
    JoinParty(4, gmskfix::HERO_AGENT);
    const UiMsgPartyHero mine = {0, PartyCliGetHero(0, 0)};
    ASSERT_TRUE(mine.hero);
    const FrameId entry = Control(panel, PtHeroProc, 0, {400, 100}, {200, 24}, 8, (uintptr_t)&mine);
    const FrameId button = FrameGetChild(entry, PT_ENTRY_CHILD_COMMANDER);
    ASSERT_TRUE(button);
    FrameSendMsg(entry, PT_HERO_MSG_SET_INDEX, (const void*)(uintptr_t)2, nullptr);
    const std::wstring coded = TextEncodeParams(PT_COMMANDER_BTN_TEXT, TEXT_PARAM_NUM1, 3, 0);
    const FrameId plain = Control(panel, CtlBtnProc, CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_NO_CHECK_IMAGE,
                                  {400, 300}, {PT_COMMANDER_BTN_SIDE, PT_COMMANDER_BTN_SIDE}, 9,
                                  (uintptr_t)coded.c_str());
    Pass();
    ASSERT_TRUE(Deliver(button, L"3"));
    ASSERT_TRUE(Deliver(plain, L"3"));
    Pass();
    const std::vector<uih::LayerItem> drawn = uih::LayerItems(button, FRAME_LAYER_TEXT);
    const std::vector<uih::LayerItem> base = uih::LayerItems(plain, FRAME_LAYER_TEXT);
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(drawn[0].rect.x0, base[0].rect.x0);
    EXPECT_EQ(drawn[0].rect.y0, base[0].rect.y0 - 1);
    EXPECT_EQ(drawn[0].rect.y1, base[0].rect.y1 - 1);

    struct Case {
        const char* state;
        Vec2        pointer;
        bool        enabled;
        uint32_t    color;
    } cases[] = {
        {"normal", {900, 700}, true, 0xFFFFFFFF},
        {"under the pointer", {410, 112}, true, 0xFFFFFF00},
        {"disabled", {900, 700}, false, 0xFFA0A0A0},
    };
    // Four bits a channel in the text's sheet.
    const auto similar = [](uint32_t a, uint32_t b) {
        for (unsigned shift = 0; shift < 32; shift += 8)
            if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > 0x11)
                return false;
        return true;
    };
    for (const Case& c : cases) {
        MoveTo(c.pointer);
        FrameEnable(button, c.enabled ? 1 : 0);
        Pass();
        EXPECT_EQ(uih::LayerItems(button, FRAME_LAYER_TEXT).size(), 1u) << c.state;
        const uint32_t color = uih::LayerTextColor(button, FRAME_LAYER_TEXT);
        EXPECT_TRUE(similar(color, c.color)) << c.state << ": " << std::hex << color;
    }
}

// ---- the minion roster ----

class MinionRosterTest : public CommanderTest {
protected:
    FrameId Roster(uint32_t style = 0) {
        const FrameId roster = Control(panel, PtMinionRosterProc, style, {100, 100}, {240, 400}, ++rosters, 0);
        Pass();
        return roster;
    }
    static std::string Codes(FrameId roster, int32_t list) { return ListCodes(roster, list); }
    static bool Shown(FrameId roster, int32_t code) { return FrameIsShown(FrameGetChild(roster, code)) != 0; }
};

// Team agents by their class flags: 0x100 without 0x4000 to list 1, 0x4000
// (alone or with 0x100) to list 2, neither not at all; the flagged style
// lists only those with 0x400.  Removing the last of a group hides its
// header; another party's agents are not listed.
TEST_F(MinionRosterTest, GroupsByClassFlags) {
    const std::pair<AgentId, uint32_t> agents[] = {
        {91, 0x100}, {92, 0x4000}, {93, 0x4100}, {94, 0}, {95, 0x500}, {96, 0x400}};
    for (const auto& [agent, flags] : agents)
        Character(agent, flags);
    const FrameId plain = Roster(), flagged = Roster(PT_STYLE_FLAGGED_AGENTS_ONLY);
    EXPECT_FALSE(Shown(plain, PT_MINION_CHILD_HEADER1));
    EXPECT_FALSE(Shown(plain, PT_MINION_CHILD_HEADER2));
    for (const auto& [agent, flags] : agents)
        PartyCliMinionAdd(0, agent);
    Pass();
    EXPECT_EQ(Codes(plain, PT_MINION_CHILD_LIST1), "91 95");
    EXPECT_EQ(Codes(plain, PT_MINION_CHILD_LIST2), "92 93");
    EXPECT_EQ(Codes(flagged, PT_MINION_CHILD_LIST1), "95");
    EXPECT_EQ(Codes(flagged, PT_MINION_CHILD_LIST2), "");
    EXPECT_TRUE(Shown(plain, PT_MINION_CHILD_HEADER1));
    EXPECT_TRUE(Shown(plain, PT_MINION_CHILD_HEADER2));
    EXPECT_FALSE(Shown(flagged, PT_MINION_CHILD_HEADER2));
    uint32_t changed = 0;
    FrameSendMsg(plain, PT_MINION_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 1u);
    FrameSendMsg(plain, PT_MINION_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 0u);

    PartyCliMinionRemove(0, 92);
    Pass();
    EXPECT_TRUE(Shown(plain, PT_MINION_CHILD_HEADER2));
    PartyCliMinionRemove(0, 93);
    Pass();
    EXPECT_FALSE(Shown(plain, PT_MINION_CHILD_HEADER2));
    EXPECT_TRUE(Shown(plain, PT_MINION_CHILD_HEADER1));
    EXPECT_EQ(Codes(plain, PT_MINION_CHILD_LIST2), "");
    for (const auto& [agent, flags] : agents)
        PartyCliMinionRemove(0, agent);
}

// Closing a group hides its list; the layout stacks the shown headers and
// lists from the top, each raised by 5; the roster measures their sum.
TEST_F(MinionRosterTest, GroupsCloseAndStackFromTheTop) {
    Character(91, 0x100);
    Character(92, 0x4000);
    PartyCliMinionAdd(0, 91);
    PartyCliMinionAdd(0, 92);
    const FrameId roster = Roster();
    const int32_t order[] = {PT_MINION_CHILD_HEADER1, PT_MINION_CHILD_LIST1, PT_MINION_CHILD_HEADER2,
                             PT_MINION_CHILD_LIST2};
    float top = 400, sum = 0;
    for (int32_t code : order) {
        const FrameRectF r = Placed(FrameGetChild(roster, code));
        const float      h = r.y1 - r.y0;
        EXPECT_GT(h, 0) << code;
        EXPECT_EQ(r.y1, top + PT_MINION_PLACE_RAISE) << code;
        top -= h;
        sum += h;
    }
    EXPECT_EQ(FrameMeasure(roster, {240, 0}).y, sum);

    FrameNotify(FrameGetChild(roster, PT_MINION_CHILD_HEADER1), UI_GROUP_HEADER_NOTIFY_OPEN, 0, 0);
    Pass();
    EXPECT_FALSE(Shown(roster, PT_MINION_CHILD_LIST1));
    EXPECT_TRUE(Shown(roster, PT_MINION_CHILD_HEADER1));
    const float header1 = Placed(FrameGetChild(roster, PT_MINION_CHILD_HEADER1)).y1 -
                          Placed(FrameGetChild(roster, PT_MINION_CHILD_HEADER1)).y0;
    EXPECT_EQ(Placed(FrameGetChild(roster, PT_MINION_CHILD_HEADER2)).y1, 400 - header1 + PT_MINION_PLACE_RAISE);
    PartyCliMinionRemove(0, 91);
    PartyCliMinionRemove(0, 92);
}

// The dialog of a party without team agents keeps its default size, 200 x
// 50; its view's roster is the own party's.
TEST_F(MinionRosterTest, AnEmptyDialogIsTwoHundredByFifty) {
    const FrameId dialog = Control(panel, PtMinionsProc, 0, {100, 100}, {0, 0}, 30);
    Pass();
    int32_t w = 0, h = 0;
    FrameGetDefaultSize(dialog, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 50);
    const FrameId page = CtlViewGetPage(FrameGetChild(dialog, PT_MINIONS_CHILD_VIEW));
    ASSERT_TRUE(page);
    EXPECT_FALSE(Shown(page, PT_MINION_CHILD_HEADER1));
    EXPECT_FALSE(Shown(page, PT_MINION_CHILD_HEADER2));
}

}  // namespace gmcommander_test
