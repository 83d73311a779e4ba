// The core actions on a target over the real agent view, character, item
// and mission clients fed by the server's messages through the codec: what a
// click does and what the menu lists for agents of every kind, the requests
// each action sends, and the menu button.
#include "gmskfixture.h"

#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itclictx.h"
#include "vx/main/mainstart.h"
#include "vx/mission/mscli.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlimg.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/gmwalk.h"
#include "vx/ui/game/hud/gmagentstatusdot.h"
#include "vx/ui/game/hud/gmcharaction.h"
#include "vx/ui/game/hud/gmcoreaction.h"

#include <string>
#include <vector>

namespace gmcoreaction_test {

using game::MsgBuilder;
using Strings = std::vector<std::string>;

constexpr AgentId FOE = 80, ALLY = 81, LOOT = 82, NPC = 83, LEVER = 84;
constexpr uint32_t INVENTORY = 9, EQUIP_BAG = 40, BLADE = 93;
constexpr uint32_t TOKEN_FOES = 0x666F6573, TOKEN_NEUTRAL = 0x6E6F6E63;

inline bool s_announce = false;

// The world the tests act in holds one agent per kind of target: a foe, a player of the team, a
// neutral character, an item and a gadget, beside the controlled character. Agents other than the
// controlled one are made twice, by a server create and by an AvCreate call, so a test that
// removes one has to undo both, as the menu test does.
class CoreActionTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        EnterMap(MISSION_MAP_GAME);
        // The order matters: the map is entered first, the agents follow, AvUpdate then runs the
        // view once over them, and the record is emptied last so that nothing sent while building
        // the world shows up in a test's expected requests.
        AvCreateChar(gmskfix::CONTROLLED, gmskfix::PLAYER + 5, 5);
        Char(FOE, gmskfix::PLAYER + 7, TOKEN_FOES, 0);
        Send(game::charmsg::PlayerCharacter(8, ALLY, 0, 0, 0x10, L"Orrin"));
        Char(ALLY, gmskfix::PLAYER + 8, 0, 8);
        Char(NPC, gmskfix::PLAYER + 9, TOKEN_NEUTRAL, 0);
        server->Create(agt::Scripter::Standing(LOOT, 300, 120));
        AvCreateItem(LOOT, 77);
        server->Create(agt::Scripter::Standing(LEVER, 320, 140));
        AvCreateGadget(LEVER, 5);
        AvUpdate(0.1f);
        record.Take();
    }
    void TearDown() override {
        // ArmPlayer fills the item client, so it is reset between tests; the unarmed rows of the
        // first table count on the player holding no weapon when a test starts.
        ItemCliReset();
        MissionSkillTest::TearDown();
    }
    // The class word goes both into the create message and to the view, so the two agree on what
    // the agent is. The position is derived from the id, 150 + agent, which keeps the characters
    // apart: FOE (80) stands at 230 and NPC (83) at 233.
    void Char(AgentId agent, uint32_t classWord, uint32_t token, uint32_t player) {
        AgentMsgCreate m = agt::Scripter::Standing(agent, 150 + agent, 100);
        m.createData = classWord;
        m.teamToken = token;
        server->Create(m);
        AvCreateChar(agent, classWord, player);
    }
    void Dead(AgentId agent) {
        // The character client's word and the view's (its queue is the
        // program's, not the fake links').
        Send(game::charmsg::Words(239, {agent, CHAR_SERVER_FLAG_DEAD}));
        AvQueueStatusNow(agent, CHAR_SERVER_FLAG_DEAD);
        AvUpdate(0.1f);
        // A failed ASSERT leaves this helper but not the test that called it. It checks that the
        // queued status has really reached the view's flags, since the death cases mean nothing
        // otherwise.
        ASSERT_TRUE(AvGetFlags(agent) & 0x10) << agent;
    }
    // Builds the held weapon from the outside in: the inventory, its equipment bag, the item's
    // general and detail words, and last the placing in slot 0 of that bag. The placing names the
    // inventory, bag and item by id, so it comes after the calls that make them.
    static void ArmPlayer() {
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(BLADE, 0x1000 + BLADE, 2, 0, 0, 0, 0, 0x2000000, 10, false, &existed));
        ItemCliSrvSetDetail(BLADE, 500 + BLADE, 1, L"Held", 0, nullptr);
        ItemCliSrvItemPlace(INVENTORY, BLADE, EQUIP_BAG, 0);
    }
    // The list as "core action:text" words.
    static std::string Listed(AgentId target) {
        // GmCoreActionList is given no size, so the buffer must have room for the longest list.
        // The entries past the returned count are left unset and are not read; a count of 0 gives
        // an empty string.
        uint32_t       list[GM_CORE_ACTIONS];
        const unsigned count = GmCoreActionList(target, list);
        std::string    out;
        for (unsigned i = 0; i < count; ++i)
            out += (i ? " " : "") + std::to_string(list[i]) + ":" +
                   std::to_string(GmCoreActionText(list[i], target));
        return out;
    }
};

TEST_F(CoreActionTest, TheDefaultActionAndTheListOfEveryKindOfTarget) {
    // The rows below rest on these allegiances, so a wrong one ends the test here instead of
    // failing row after row.
    ASSERT_EQ(AvCharGetAllegiance(FOE), 3);
    ASSERT_EQ(AvCharGetAllegiance(ALLY), 1);
    ASSERT_EQ(AvCharGetAllegiance(NPC), 6);
    const struct {
        const char* what;
        AgentId     target;
        uint32_t    click;
        const char* list;
    } rows[] = {
        {"unarmed against a foe", FOE, 1, "25:38890 3:38888"},
        {"an item on the ground", LOOT, 3, "27:38893 25:38891 3:38888"},
        {"a gadget", LEVER, 5, "29:38895 25:38891 3:38888"},
        {"a neutral character", NPC, 2, "26:38892 25:38890 3:38888"},
        {"a player of the team in a game map", ALLY, 1, "25:38890 28:38894 3:38888"},
        {"the controlled character", gmskfix::CONTROLLED, 1, ""},
        {"no agent", 999, GM_WORLD_ACTION_NONE, ""},
    };
    // The click column holds world actions and the list column core actions, which lie 24 higher:
    // talking is 2 as a click and 26 in the list, picking up is 3 and 27. In the rows with a list,
    // its first entry is the click's action. The controlled character lists nothing yet still
    // answers 1.
    for (const auto& row : rows) {
        EXPECT_EQ(GmCoreActionOfAgent(row.target), row.click) << row.what;
        EXPECT_EQ(Listed(row.target), row.list) << row.what;
    }

    // Arming comes after the table because its first row needs an unarmed player. The same foe now
    // answers 0 instead of 1, and 24 goes in front of the unchanged 25 and 3.
    ArmPlayer();
    ASSERT_TRUE(GmCoreActionWeaponReady());
    EXPECT_EQ(GmCoreActionOfAgent(FOE), 0u);
    EXPECT_EQ(Listed(FOE), "24:38887 25:38890 3:38888") << "armed: attack first";

    // Death takes the attack out again although the weapon is still held, and the text of action
    // 25 turns from 38890 to 38891, the one items and gadgets have.
    Dead(FOE);
    EXPECT_EQ(GmCoreActionOfAgent(FOE), 1u);
    EXPECT_EQ(Listed(FOE), "25:38891 3:38888") << "a dead foe is gone to, not followed";
}

TEST_F(CoreActionTest, AnInteractivePlayerInAnOutpostIsTalkedToFirst) {
    // The map kind alone makes the difference: this same player answered 1 in the game map, and
    // here 26 is put in front of the three entries listed there.
    EnterMap(MISSION_MAP_OUTPOST);
    ASSERT_TRUE(AvCharClassFlag10(ALLY));
    EXPECT_EQ(GmCoreActionOfAgent(ALLY), 2u);
    EXPECT_EQ(Listed(ALLY), "26:38892 25:38890 28:38894 3:38888");
}

TEST_F(CoreActionTest, AnObserverOrADeadPlayerListsNothing) {
    EnterMap(MISSION_MAP_GAME, 1);
    ASSERT_TRUE(MissionCliIsObserver());
    EXPECT_EQ(Listed(FOE), "");
    EnterMap(MISSION_MAP_GAME);
    // The list has to come back after the observer's map is left; otherwise the empty list at the
    // end could not be put down to the player's death.
    EXPECT_NE(Listed(FOE), "");
    Dead(gmskfix::CONTROLLED);
    EXPECT_EQ(Listed(FOE), "");
}

TEST_F(CoreActionTest, EachWorldActionSendsItsRequest) {
    ArmPlayer();
    record.Take();
    // True as the last argument suppresses the announcement, so a run leaves one request at most.
    // Going to an agent sends just its id, while the other four requests end in a further 0.
    GmCoreActionRun(0, FOE, true);
    GmCoreActionRun(1, ALLY, true);
    GmCoreActionRun(2, NPC, true);
    GmCoreActionRun(3, LOOT, true);
    GmCoreActionRun(5, LEVER, true);
    EXPECT_EQ(record.Take("send "), (Strings{"send 36 80 0", "send 49 81", "send 55 83 0", "send 61 82 0",
                                            "send 79 84 0"}));
    // A trade goes out as a UI message and not as a request from here, so it is looked for under
    // "ui" in the record.
    GmCoreActionRun(4, ALLY, true);
    EXPECT_EQ(record.Take("ui TradeRequest"), Strings{"ui TradeRequest 81"});

    // Out of range or gone: logged, nothing sent.
    GmCoreActionRun(6, FOE, true);
    // The action is a valid one here and the agent is missing; the call before it has a real agent
    // and an action past the last, 5. Both checks are therefore exercised apart.
    GmCoreActionRun(2, 999, true);
    EXPECT_EQ(record.Take("send "), Strings{});
    EXPECT_NE(Log().find("ignored"), std::string::npos);
}

// With announce the party hears where the player goes (33 {3, agent});
// while the player's character is dead only the attack still goes out.
TEST_F(CoreActionTest, AnnouncingAndADeadPlayer) {
    GmCoreActionRun(1, ALLY, false);
    EXPECT_EQ(record.Take("send "), Strings{"send 49 81"}) << "the announce key is up";
    s_announce = true;
    // Starts from the program's links and replaces just the key's answer, so the other view links
    // work as before. The lambda captures nothing, which is why its state sits in a variable
    // outside the test.
    GmViewLinks view = LinksProgram<GmViewLinks>();
    view.announceKeyIsDown = [] { return s_announce; };
    const GmViewLinks* previous = LinksSet<GmViewLinks>(&view);
    GmCoreActionRun(1, ALLY, false);
    EXPECT_EQ(record.Take("send "), (Strings{"send 49 81", "send 33 3 81"}));
    GmCoreActionRun(1, ALLY, true);
    EXPECT_EQ(record.Take("send "), Strings{"send 49 81"}) << "suppressed";

    ArmPlayer();
    Dead(gmskfix::CONTROLLED);
    record.Take();
    // Picking up gets the item, using gets the gadget and the others a character, so a missing
    // request is due to the dead player and not to an unsuitable target.
    for (const uint32_t action : {1u, 2u, 3u, 5u})
        GmCoreActionRun(action, action == 3 ? LOOT : action == 5 ? LEVER : NPC, true);
    EXPECT_EQ(record.Take("send "), Strings{});
    // The earlier links go back before the local view ends, and so that later tests do not find
    // the announce key held down.
    LinksSet<GmViewLinks>(previous);
}

// The menu button: what it lists when it opens, and a choice runs on the
// target; without a target the one entry is the disabled "no actions".
TEST_F(CoreActionTest, TheMenuListsAndRunsTheTargetsActions) {
    const FrameId f = Control(Parent(), GmCoreActionProc, 0, {100, 600}, {24, 24});
    const FrameId menu = FrameGetChild(f, GM_CORE_ACTION_CHILD_MENU);
    ASSERT_TRUE(menu);
    Pass();
    // The first Asked drops the texts asked for earlier, so the returned string holds just those
    // this opening asked for. The click lands on the middle of the button, 100 + 12 and 600 + 12.
    const auto open = [&] {
        Asked();
        Press({112, 612});
        Release({112, 612});
        Pass();
        EXPECT_TRUE(FrameGetChild(menu, UI_DROPMENU_CHILD_LIST)) << "open";
        return Asked();
    };
    // The same click closes an open menu. It has to be closed before the agent changes, so that
    // the next opening builds its list for the new target.
    const auto close = [&] {
        Press({112, 612});
        Release({112, 612});
        Pass();
    };
    EXPECT_NE(open().find("38889"), std::string::npos) << "no target";
    close();

    // The agent id itself travels in the pointer argument; it is not the address of an id.
    FrameSendMsg(f, GM_CORE_ACTION_MSG_SET_AGENT, (const void*)(uintptr_t)NPC, nullptr);
    const std::string listed = open();
    EXPECT_NE(listed.find("38892"), std::string::npos);
    EXPECT_NE(listed.find("38888"), std::string::npos);
    EXPECT_EQ(listed.find("38889"), std::string::npos);
    record.Take();
    // The choice is sent as the menu's notification, without the mouse. World first plus talk is
    // 24 + 2 = 26, which must be turned back into world action 2 and sends 55; the call is handled
    // apart and sends 33.
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, GM_CORE_ACTION_WORLD_FIRST + GM_WORLD_ACTION_TALK, 0);
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, GM_CORE_ACTION_CALL, 0);
    EXPECT_EQ(record.Take("send "), (Strings{"send 55 83 0", "send 33 10 83"}));

    // The target gone between opening and choosing: nothing goes out.
    server->Destroy(NPC);
    AvDestroyChar(NPC);
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, GM_CORE_ACTION_CALL, 0);
    EXPECT_EQ(record.Take("send "), Strings{});
    FrameDestroy(f);
}

// The button's skin elements 1 to 5 are flat colour quads over their
// rectangles; other elements are not the button's.
TEST_F(CoreActionTest, TheSkinElementsAreFlatColours) {
    const FrameId f = Parent({100, 600}, {24, 24});
    FrameAddClass(f, GmCoreActionProc, 0);
    std::vector<int32_t> answers;
    // The elements are drawn from inside a paint message. The loop goes from 0 up to and including
    // the end value, so it also tries one kind below the range and one above it.
    spy.On(f, FRAME_MSG_PAINT, [&](const FrameMsgHdr*, const void*, void*) {
        for (uint32_t kind = 0; kind <= GM_CORE_ACTION_ELEMENT_TERM; ++kind)
            answers.push_back(FrameDrawElement(f, kind, 0, FrameRectF{2, 4, 22, 10}, 5, nullptr));
    });
    // Clearing the content after the spy is set makes the next pass paint again with the spy in
    // place. With elements 1 to 5 that gives 7 answers but 5 quads, and a second paint would
    // double the answers.
    FrameClearContent(f);
    Pass();
    EXPECT_EQ(answers.size(), GM_CORE_ACTION_ELEMENT_TERM + 1);
    const std::vector<uih::LayerItem> items = uih::LayerItems(f, 5);
    ASSERT_EQ(items.size(), GM_CORE_ACTION_ELEMENT_TERM - GM_CORE_ACTION_ELEMENT_FIRST);
    for (const uih::LayerItem& item : items) {
        EXPECT_EQ(item.rect, (FrameRectF{2, 4, 22, 10}));
        EXPECT_EQ(item.art, 0u);
    }
    FrameDestroy(f);
}

// ---- Status dots -------------------------------------------------------------------

class StatusDotTest : public CoreActionTest {
protected:
    // The shown children as "code@x" from the right, and the measure.
    std::string Row(FrameId f) {
        Pass();
        std::string out;
        // Code 0 is the combo image and the dots follow from 1, hence the inclusive end. Hidden
        // children are left out, and the pass above lets a pending layout finish before positions
        // are read.
        for (int32_t child = 0; child <= (int32_t)GM_STATUS_DOTS; ++child) {
            const FrameId image = FrameGetChild(f, child);
            if (image && FrameIsShown(image))
                out += (out.empty() ? "" : " ") + std::to_string(child) + "@" +
                       std::to_string((int)Placed(image).x0);
        }
        return out;
    }
};

TEST_F(StatusDotTest, DotsFollowTheFlagsTheyShow) {
    // The status is set before the control exists, so the first row comes from the flags the view
    // already has and not from a message.
    AvQueueStatusNow(FOE, 0x880);
    AvUpdate(0.1f);
    const FrameId f = Control(Parent(), GmAgentStatusDotProc, 0, {200, 200}, {100, 20}, 0, FOE);
    // The control is 100 wide, so the first shown dot starts at 100 - 16 = 84 and the next at 68.
    // They close up whatever their codes, and two of them measure 32.
    EXPECT_EQ(Row(f), "1@84 3@68") << "from the right edge, 16 units each";
    EXPECT_FLOAT_EQ(FrameMeasure(f, {100, 20}).x, 32);
    EXPECT_FLOAT_EQ(FrameMeasure(f, {100, 10}).y, 10) << "never taller than offered";

    // The second word holds the new flags and the third the bits that changed. Here 0x8000 is
    // among the flags but not among the changes, so the row stays. In the last message 0x880
    // becomes 0x8002, and the changed bits are 0x880 ^ 0x8002 = 0x8882.
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>({FOE, 0x8001, 0x1});
    EXPECT_EQ(Row(f), "1@84 3@68") << "no shown bit changed";
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>({ALLY, 0x8002, 0x8882});
    EXPECT_EQ(Row(f), "1@84 3@68") << "another agent";
    UiMsgBroadcast<UI_MSG_AGENT_STATUS_FLAGS>({FOE, 0x8002, 0x8882});
    EXPECT_EQ(Row(f), "2@84 4@68");

    FrameSendMsg(f, GM_STATUS_DOT_MSG_SET_AGENT, (const void*)(uintptr_t)LOOT, nullptr);
    EXPECT_EQ(Row(f), "") << "not a character";
    FrameDestroy(f);
}

TEST_F(StatusDotTest, OneAgentsComboHidesAnothers) {
    const FrameId f = Control(Parent(), GmAgentStatusDotProc, 0, {200, 200}, {100, 20}, 0, FOE);
    const FrameId combo = FrameGetChild(f, GM_STATUS_DOT_CHILD_COMBO);
    EXPECT_EQ(Row(f), "");
    UiMsgBroadcast<UI_MSG_AGENT_MARKER>({FOE, 2});
    EXPECT_EQ(Row(f), "0@84");
    HFrameImageList list = nullptr;
    int32_t         index = -1;
    CtlImageListGet(combo, &list, &index);
    EXPECT_TRUE(list);
    // States count from 1 and images from 0, so state 2 shows image 1. States up to 3 show an
    // image; 4 hides it and leaves a log line.
    EXPECT_EQ(index, 1);
    UiMsgBroadcast<UI_MSG_AGENT_MARKER>({ALLY, 1});
    EXPECT_EQ(Row(f), "") << "another agent's combo";
    UiMsgBroadcast<UI_MSG_AGENT_MARKER>({FOE, 3});
    EXPECT_EQ(Row(f), "0@84");
    UiMsgBroadcast<UI_MSG_AGENT_MARKER>({FOE, 4});
    EXPECT_EQ(Row(f), "") << "past the states: hidden";
    EXPECT_NE(Log().find("combo state 4"), std::string::npos);
    FrameDestroy(f);
}

// ---- Character action menu ---------------------------------------------------------

class CharActionTest : public uih::UiWindowTest {
protected:
    FrameId Make(uint32_t mask, const wchar_t* name = L"Orrin") {
        const GmCharActionCreate create = {mask, name};
        parent = Parent();
        // The control reports a choice to its parent, so the spy sits there. A note reads control
        // code, a fixed 9, then the chosen action: "3:9:0" is action 0 from the control made with
        // code 3 below.
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN)
                notes.push_back(std::to_string(n->controlId) + ":9:" + std::to_string(n->notifyData));
        }, -1);
        const FrameId f = Control(parent, GmCharActionProc, 0, {100, 600}, {24, 24}, 3, (uintptr_t)&create);
        Pass();
        return f;
    }
    static FrameId Menu(FrameId f) { return FrameGetChild(f, GM_CHAR_ACTION_CHILD_MENU); }
    // The items' texts decoded, so the list has its size.
    void Decode() {
        std::vector<CtlDecodeAsk> asks;
        // The pending asks are moved out before the loop, because delivering a text may lead to
        // new asks and the vector being walked must not change.
        asks.swap(s_asks);
        for (const CtlDecodeAsk& a : asks)
            Deliver(a.frameId, L"Whisper", a.key);
        Pass();
    }
    static Vec2 ItemAt(FrameId f, int32_t code) {
        // The rectangle stays zero if the call does not fill it. Callers run Decode first, since
        // items have no size to aim at until their texts arrive.
        FrameRectF r = {0, 0, 0, 0};
        CtlFrameListGetItemRect(Menu(f), code, &r);
        return Vec2{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    FrameId parent = 0;
};

TEST_F(CharActionTest, AnEmptyMaskOpensNothingAndAClickWhileOpenCloses) {
    // The mask has one bit per action, 0 to 5, so 0x3F lists all six and 0x40 is the first bit
    // past them.
    const FrameId none = Make(0x40);
    Press({112, 612});
    Release({112, 612});
    Pass();
    EXPECT_FALSE(Menu(none)) << "no action among the six";
    FrameDestroy(none);

    const FrameId f = Make(0x3F);
    Press({112, 612});
    Release({112, 612});
    Pass();
    ASSERT_TRUE(Menu(f));
    Decode();
    // Heights grow upwards here: the button covers 600 to 624, so a smaller y lies below it.
    EXPECT_LT(ItemAt(f, 0).y, 600) << "below the button";
    Press({112, 612});
    Release({112, 612});
    Pass();
    EXPECT_FALSE(Menu(f));
    EXPECT_EQ(TakeNotes(), "");
    FrameDestroy(f);
}

// One press, a drag onto the third item listed and the release choose it;
// a name longer than the field is cut.
TEST_F(CharActionTest, PressDragReleaseChoosesWithoutASecondClick) {
    // 0x2D sets bits 0, 2, 3 and 5, so the third item listed is action 3. In the expected "3:9:3"
    // the first 3 is the control's code and the last is the action.
    const FrameId f = Make(0x2D, L"Aldermoor-Kestrelwood-Vane");
    Asked();
    Press({112, 612});
    Pass();
    ASSERT_TRUE(Menu(f));
    const std::string texts = Asked();
    EXPECT_NE(texts.find("Aldermoor-Kestrelwo"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("Aldermoor-Kestrelwoo"), std::string::npos) << "19 characters";
    Decode();
    const Vec2 third = ItemAt(f, 3);
    // The first move takes the held pointer off the button before the second reaches the item, so
    // the release counts as a drag's end.
    MoveTo({112, 580}, 1);
    MoveTo(third, 1);
    Pass();
    Release(third);
    Pass();
    EXPECT_EQ(TakeNotes(), "3:9:3");
    EXPECT_FALSE(Menu(f));

    // A click on an item of the open list chooses it too.
    Press({112, 612});
    Release({112, 612});
    Pass();
    Decode();
    const Vec2 first = ItemAt(f, 0);
    Press(first);
    Release(first);
    Pass();
    EXPECT_EQ(TakeNotes(), "3:9:0");
    FrameDestroy(f);
}

// The items measure nothing until their texts come, some passes after the
// menu opened: the menu then takes their size, and it hangs from the
// button's edge, not from its inset client.
TEST_F(CharActionTest, TheMenuGrowsToItsTextsAndHangsFromTheButtonsEdge) {
    const FrameId f = Make(0x21);
    Press({112, 612});
    Release({112, 612});
    Pass();
    Pass();
    ASSERT_TRUE(Menu(f));
    Decode();
    const FrameRectF menu = Placed(Menu(f));
    // The menu's place is measured from the button's client area, so the inset is subtracted to
    // reach the outer edge.
    EXPECT_EQ(menu.x0, 0 - FrameGetInsets(f).left);
    EXPECT_EQ(menu.y1, 0 - FrameGetInsets(f).bottom) << "its top at the button's bottom edge";
    // 0x21 sets bits 0 and 5, the two actions looked at here. Their tops must not pass 600, the
    // button's bottom edge.
    for (int32_t action : {0, 5}) {
        FrameRectF r = {0, 0, 0, 0};
        CtlFrameListGetItemRect(Menu(f), action, &r);
        EXPECT_GT(r.x1 - r.x0, 40) << "action " << action << ": as wide as its text";
        EXPECT_LE(r.y1, 600) << "action " << action;
    }
    FrameDestroy(f);
}

}  // namespace gmcoreaction_test
