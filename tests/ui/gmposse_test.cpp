// Party members as dolls: the posse roster's dolls from the party the server
// describes (own heroes only, filled to eight, never a negative fill), its
// selection shared by every roster and kept valid when a hero leaves, and
// refusals of agents a child code cannot name; the agent doll's drops (an
// item to wear, the storage gold on one's own doll) and what it tells the
// inner doll (the hero's look and equipment, equipment changes of its own
// inventory only, the tabard override and the display bits).  The
// character, mission, party and item clients are fed through the codec.
#include "gmskfixture.h"

#include "engine/frame/frinput.h"
#include "engine/frame/frplace.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclictx.h"
#include "vx/item/cli/itcliproto.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/hud/gmposse.h"

#include <string>
#include <utility>
#include <vector>

namespace gmposse_test {

using game::MsgBuilder;
using game::charmsg::Words;
using gmskfix::CONTROLLED;
using gmskfix::HERO_AGENT;

constexpr uint32_t PLAYER = 5, OTHER_PLAYER = 9, PARTY = 7;
constexpr uint32_t INVENTORY = 9, EQUIP_BAG = 40, BAG = 31, HERO_INVENTORY = 7, HERO_EQUIP_BAG = 41;
constexpr uint32_t SWORD = 61, SHIELD = 62, COAT = 63, LANTERN = 64, HERO_SWORD = 65, HERO_COAT = 66;

// What the agent doll tells its inner doll, one line a message.
inline std::vector<std::string> s_tapped;

int32_t DollTap(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    const uint32_t* w = (const uint32_t*)payload;
    std::string     line;
    switch (hdr->msgId) {
    case DOLL_MSG_SET_APPEARANCE: line = "look " + std::to_string(w[0]); break;
    case DOLL_MSG_SET_BACKGROUND: {
        const GmDollBackgroundColor* c = (const GmDollBackgroundColor*)payload;
        char text[40];
        snprintf(text, sizeof(text), "background %02X%02X%02X%02X %u", c->a, c->r, c->g, c->b, c->snap);
        line = text;
        break;
    }
    case DOLL_MSG_SET_HIDE_MASK: line = "hide " + std::to_string(w[0]); break;
    case DOLL_MSG_SET_MODEL: line = ((const GmDollModel*)payload)->model ? "model" : "reset"; break;
    case DOLL_MSG_SET_SLOT: line = "slot " + std::to_string(w[0]) + " " + std::to_string(w[1]); break;
    case DOLL_MSG_SET_OVERRIDE: {
        const GmDollOverride* o = (const GmDollOverride*)payload;
        line = o->record ? "tabard " + std::to_string(o->record->emblem) : "tabard none";
        break;
    }
    case DOLL_MSG_SET_FLAGS: line = "flags " + std::to_string(w[1]); break;
    case DOLL_MSG_SET_ZOOM_TARGET: line = "zoom " + std::to_string(w[0]) + " " + std::to_string(w[1]); break;
    case DOLL_MSG_SET_ITEM: line = "item " + std::to_string(w[0]); break;
    default: break;
    }
    if (!line.empty())
        s_tapped.push_back(line);
    return FrameDefProc(hdr, payload, reply);
}

class PosseTest : public gmskfix::PartySkillTest {
protected:
    void SetUp() override {
        PartySkillTest::SetUp();
        ItemCliMsgRegister();
        Send(MsgBuilder(408).U32(PLAYER).U32(3).U32(MISSION_MAP_GAME).U32(1).U32(0).U32(0));
        s_tapped.clear();
        record.Take();
        Log();
    }
    void TearDown() override {
        FrameDestroy(panel);  // the windows go before the item client empties
        panel = 0;
        ItemCliMsgUnregister();
        ItemCliReset();
        PartySkillTest::TearDown();
    }

    // The own party as the server builds it: the player, then the heroes
    // {agent, owner}.
    void Party(const std::vector<std::pair<uint32_t, uint32_t>>& heroes) {
        Send(Words(465, {PARTY}));
        Send(Words(458, {PARTY, PLAYER, 0}));
        for (const auto& [agent, owner] : heroes)
            Send(Words(449, {PARTY, owner, agent, 0, 0}));
        Send(Words(466, {PARTY}));
        Send(Words(433, {PARTY, 0}));
        Pass();
    }
    FrameId Roster(Vec2 size = {400, 80}) {
        const FrameId roster = Control(panel, GmPosseRosterProc, 0, {100, 100}, size, ++rosters);
        Pass();
        return roster;
    }
    // The roster's dolls in order: agents by id, "-" for an empty doll.
    static std::string Dolls(FrameId roster) {
        std::string out;
        for (FrameId child = FrameGetRelation(roster, FRAME_RELATION_CHILD_FIRST, 0); child;
             child = FrameGetRelation(roster, FRAME_RELATION_CHILD_NEXT, child)) {
            const int32_t code = FrameGetChildCode(child);
            out += (out.empty() ? "" : " ") +
                   (code >= POSSE_CHILD_DOLL_AGENT_FIRST ? std::to_string(code - POSSE_CHILD_DOLL_AGENT_FIRST)
                                                         : std::string("-"));
        }
        return out;
    }
    static AgentId Selected(FrameId roster) {
        AgentId agent = 0;
        FrameSendMsg(roster, POSSE_MSG_GET_SELECTED, nullptr, &agent);
        return agent;
    }
    static FrameId DollOf(FrameId roster, AgentId agent) {
        return FrameGetChild(roster, POSSE_CHILD_DOLL_AGENT_FIRST + (int32_t)agent);
    }
    static FrameId Inner(FrameId agentDoll) { return FrameGetChild(agentDoll, AGENT_DOLL_CHILD_DOLL); }

    FrameId AgentDoll(AgentId agent) {
        const FrameId doll = Control(panel, GmAgentDollProc, AGENT_DOLL_STYLE_ENABLE_BACKGROUND, {100, 300},
                                     {120, 180}, ++rosters);
        FrameAddClass(Inner(doll), DollTap, 0);
        FrameSendMsg(doll, AGENT_DOLL_MSG_SET_AGENT, &agent, nullptr);
        Pass();
        return doll;
    }
    std::string Tapped() {
        std::string out = Join(s_tapped, " | ");
        s_tapped.clear();
        return out;
    }
    // The drop protocol on a doll: the query's answer, then the drop.
    static int32_t Drop(FrameId doll, uint32_t kind, uint32_t item) {
        const uint32_t     data[3] = {item, 0, 0};
        int32_t            accept = 0;
        FrameMsgDragTarget drag = {0, 0, kind, data, &accept, 0, 0};
        FrameSendObj(FrameGetObject(doll), FRAME_MSG_DRAG_TARGET_OVER, &drag, nullptr);
        const int32_t asked = accept;
        if (asked)
            FrameSendObj(FrameGetObject(doll), FRAME_MSG_DRAG_TARGET_DROP, &drag, nullptr);
        return asked;
    }
    // The character's and the storage's gold from nothing, through the codec.
    void Gold(uint32_t character, uint32_t storage) {
        ItemCliSrvInventoryCreate(INVENTORY, 0);
        if (character)
            Send(std::move(MsgBuilder(319).U32(INVENTORY).U32(character)));
        if (storage)
            Send(std::move(MsgBuilder(320).U32(INVENTORY).U32(storage)));
    }
    static void Item(uint32_t id, uint32_t type, uint32_t inventory, uint32_t bag, uint32_t slot) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, 0, 0, 0, 10, false, &existed));
        ItemCliSrvSetDetail(id, 500 + id, 1, L"Gear", 0, nullptr);
        ItemCliSrvItemPlace(inventory, id, bag, slot);
    }
    // The player's bag and equipment; the hero's equipment holds a sword and a coat.
    void Gear() {
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_CARRIED, 0, BAG, 8, 0);
        ItemCliSrvBagAdd(INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
        Item(SWORD, 2, INVENTORY, BAG, 0);
        Item(SHIELD, 12, INVENTORY, BAG, 1);
        Item(COAT, 4, INVENTORY, BAG, 2);
        Item(LANTERN, 8, INVENTORY, BAG, 3);
        ItemCliSrvInventoryCreate(HERO_INVENTORY, 1);
        ItemCliSrvBagAdd(HERO_INVENTORY, ITEM_BAG_TYPE_EQUIP, 0, HERO_EQUIP_BAG, ITEM_EQUIP_SLOTS, 0);
        Item(HERO_SWORD, 2, HERO_INVENTORY, HERO_EQUIP_BAG, 0);
        Item(HERO_COAT, 4, HERO_INVENTORY, HERO_EQUIP_BAG, 5);
    }
};

// The player's character first, then its own heroes in party order, then
// empty dolls up to eight; another player's hero has none; past eight no
// empty doll is left (the fill never goes negative), and the dolls shrink
// to share the width, 1.5 times as tall as wide.
TEST_F(PosseTest, TheRosterHoldsThePlayerAndItsOwnHeroesFilledToEight) {
    const struct {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> heroes;
        const char* dolls;
    } cases[] = {
        {"no party heroes", {}, "12 - - - - - - -"},
        {"three own, one foreign", {{50, PLAYER}, {51, PLAYER}, {70, OTHER_PLAYER}, {52, PLAYER}},
         "12 50 51 52 - - - -"},
        {"eight own", {{50, 5}, {51, 5}, {52, 5}, {53, 5}, {54, 5}, {55, 5}, {56, 5}, {57, 5}},
         "12 50 51 52 53 54 55 56 57"},
    };
    for (const auto& c : cases) {
        Party(c.heroes);
        const FrameId roster = Roster({360, 80});
        EXPECT_EQ(Dolls(roster), c.dolls) << c.what;
        EXPECT_EQ(Selected(roster), CONTROLLED) << c.what;
        FrameDestroy(roster);
    }
    // Nine dolls in 360: 40 wide, 60 high, side by side from the left.
    const FrameId roster = Roster({360, 80});
    Vec2 pos, size;
    FrameGetLayoutInfo(DollOf(roster, 57), &pos, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(pos.x, 320);
    EXPECT_FLOAT_EQ(size.x, 40);
    EXPECT_FLOAT_EQ(size.y, 60);
    Vec2 measured = FrameMeasureUnbounded(roster);
    EXPECT_FLOAT_EQ(measured.x, 9 * 45);
    EXPECT_FLOAT_EQ(measured.y, 1.5f * 45);
}

// Heroes joining and leaving after the roster is built: own ones get or
// lose their doll (the fill follows); removing the selected hero selects
// the controlled character with one notification; another player's hero, an
// agent past the child codes and a hero that never had a doll change
// nothing and the last two are logged.
TEST_F(PosseTest, HeroesComeAndGoAndTheSelectionFollows) {
    Party({{50, PLAYER}});
    const FrameId roster = Roster();
    Send(Words(449, {PARTY, PLAYER, 51, 0, 0}));
    Send(Words(449, {PARTY, OTHER_PLAYER, 71, 0, 0}));
    EXPECT_EQ(Dolls(roster), "12 50 51 - - - - -");

    const AgentId hero = 50;
    FrameSendMsg(roster, POSSE_MSG_SELECT, &hero, nullptr);
    EXPECT_EQ(Selected(roster), 50u);
    EXPECT_EQ(TakeNotes(), std::to_string(rosters) + ":6:50");

    Send(Words(450, {PARTY, 0, 50}));
    EXPECT_EQ(Dolls(roster), "12 51 - - - - - -");
    EXPECT_EQ(Selected(roster), CONTROLLED);
    EXPECT_EQ(TakeNotes(), std::to_string(rosters) + ":6:12");

    Log();
    const PartyHero distant = {0x1000000, PLAYER, 0, {0, 0}, 0};
    UiMsgBroadcast<UI_MSG_PARTY_HERO_ADD>({0, &distant});
    UiMsgBroadcast<UI_MSG_PARTY_HERO_REMOVE>({0, 0x1000000, 0, PLAYER});
    const std::string logged = Log();
    EXPECT_NE(logged.find("a hero added of agent 16777216 ignored"), std::string::npos) << logged;
    EXPECT_NE(logged.find("a hero removed of agent 16777216 ignored"), std::string::npos) << logged;
    UiMsgBroadcast<UI_MSG_PARTY_HERO_REMOVE>({0, 77, 0, PLAYER});
    EXPECT_NE(Log().find("hero 77 left but has no doll"), std::string::npos);
    Send(Words(450, {PARTY, 0, 71}));
    EXPECT_EQ(Dolls(roster), "12 51 - - - - - -");
    EXPECT_EQ(TakeNotes(), "");
}

// A left press on a hero's doll selects it in every roster (one broadcast),
// another button selects nothing; a hover lights the doll's hover frame and
// the selected doll wears the selected frame; a roster opened later shows
// the shared selection, and once every roster is gone it starts again from
// the controlled character.
TEST_F(PosseTest, ASelectionInOneRosterSelectsTheSameAgentInAll) {
    Party({{50, PLAYER}, {51, PLAYER}});
    const FrameId first = Roster(), second = Roster();
    record.Take();
    FrameNotify(Inner(DollOf(first, 51)), DOLL_NOTIFY_MOUSE_DOWN, 1, 0);
    EXPECT_EQ(Selected(first), CONTROLLED) << "the right button";
    FrameNotify(Inner(DollOf(first, 51)), DOLL_NOTIFY_MOUSE_DOWN, 0, 0);
    EXPECT_EQ(Selected(first), 51u);
    EXPECT_EQ(Selected(second), 51u);
    EXPECT_EQ(record.Take("ui RosterSelection").size(), 1u);

    FrameNotify(Inner(DollOf(second, 50)), DOLL_NOTIFY_HOVER, 1, 0);
    Pass();
    EXPECT_EQ(uih::LayerArt(FrameGetChild(DollOf(second, 50), AGENT_DOLL_CHILD_HIGHLIGHT), 5),
              std::to_string(AGENT_DOLL_ART_HOVER));
    EXPECT_EQ(uih::LayerArt(FrameGetChild(DollOf(second, 51), AGENT_DOLL_CHILD_HIGHLIGHT), 0),
              std::to_string(AGENT_DOLL_ART_SELECTED));
    EXPECT_EQ(uih::LayerArt(FrameGetChild(DollOf(second, 12), AGENT_DOLL_CHILD_HIGHLIGHT), 0), "")
        << "the old selection lost its frame";

    EXPECT_EQ(Selected(Roster()), 51u);
    FrameDestroyChildren(panel);
    EXPECT_EQ(Selected(Roster()), CONTROLLED);
}

// What a doll takes: an item the agent may wear (a hero only weapons and
// off-hands) answers 6 and is handed to that agent; the storage gold only
// on one's own doll while the character may hold more and storage holds
// some; anything else is refused.
TEST_F(PosseTest, DollsTakeWhatTheirAgentMayWearAndOwnStorageGold) {
    const struct {
        const char* what;
        uint32_t    character, storage;
        AgentId     agent;
        uint32_t    kind, item;
        int32_t     answer;
    } cases[] = {
        {"a sword on oneself", 0, 0, CONTROLLED, AGENT_DOLL_DRAG_ITEM, SWORD, AGENT_DOLL_DROP_EQUIP},
        {"a coat on oneself", 0, 0, CONTROLLED, AGENT_DOLL_DRAG_ITEM, COAT, AGENT_DOLL_DROP_EQUIP},
        {"a lantern", 0, 0, CONTROLLED, AGENT_DOLL_DRAG_ITEM, LANTERN, 0},
        {"no such item", 0, 0, CONTROLLED, AGENT_DOLL_DRAG_ITEM, 999, 0},
        {"a shield on a hero", 0, 0, HERO_AGENT, AGENT_DOLL_DRAG_ITEM, SHIELD, AGENT_DOLL_DROP_EQUIP},
        {"a coat on a hero", 0, 0, HERO_AGENT, AGENT_DOLL_DRAG_ITEM, COAT, 0},
        {"a sword on a stranger", 0, 0, 90, AGENT_DOLL_DRAG_ITEM, SWORD, 0},
        {"storage gold", 99999, 100, CONTROLLED, AGENT_DOLL_DRAG_STORAGE_GOLD, 0, AGENT_DOLL_DROP_GOLD},
        {"storage gold at the limit", 100000, 100, CONTROLLED, AGENT_DOLL_DRAG_STORAGE_GOLD, 0, 0},
        {"no storage gold", 10, 0, CONTROLLED, AGENT_DOLL_DRAG_STORAGE_GOLD, 0, 0},
        {"storage gold on a hero", 10, 100, HERO_AGENT, AGENT_DOLL_DRAG_STORAGE_GOLD, 0, 0},
        {"a skill", 0, 0, CONTROLLED, 8, SWORD, 0},
    };
    for (const auto& c : cases) {
        ItemCliReset();
        Gold(c.character, c.storage);
        Gear();
        const FrameId doll = AgentDoll(c.agent);
        record.Take();
        EXPECT_EQ(Drop(doll, c.kind, c.item), c.answer) << c.what;
        const std::vector<std::string> given = record.Take("ui GiveItemToAgent");
        if (c.answer == AGENT_DOLL_DROP_EQUIP)
            EXPECT_EQ(Join(given, ""), "ui GiveItemToAgent " + std::to_string(c.item) + " " + std::to_string(c.agent))
                << c.what;
        else
            EXPECT_TRUE(given.empty()) << c.what;
        FrameDestroy(doll);
    }
}

// A hero's doll wears the hero's look and all nine slots of its own
// inventory, and follows equipment changes of that inventory only; the
// tabard override must be the composite's record, and on one's own doll it
// also sets the display bits.
TEST_F(PosseTest, TheDollWearsItsAgentsLookEquipmentAndTabard) {
    Gold(0, 0);
    Gear();
    const CharHeroData* data = CharCliHeroGetData(4);
    ASSERT_TRUE(data);
    s_tapped.clear();
    const FrameId hero = AgentDoll(HERO_AGENT);
    std::string expected;
    for (unsigned slot = 0; slot < GM_DOLL_SLOTS; ++slot)
        expected += "slot " + std::to_string(slot) + " 0 | ";
    expected += "reset | look " + std::to_string(data->appearance) + " | tabard none | slot 0 " +
                std::to_string(HERO_SWORD) + " | slot 5 " + std::to_string(HERO_COAT);
    EXPECT_EQ(Tapped(), expected);

    Item(SHIELD, 12, HERO_INVENTORY, HERO_EQUIP_BAG, 1);
    Item(70, 12, INVENTORY, EQUIP_BAG, 1);
    UiMsgBroadcast<UI_MSG_EQUIPPED_ITEM_REMOVED>({HERO_INVENTORY, HERO_COAT, 5});
    // An off-hand arriving tells the hand beside it again.
    EXPECT_EQ(Tapped(), "slot 1 " + std::to_string(SHIELD) + " | slot 0 " + std::to_string(HERO_SWORD) + " | slot 5 0")
        << "the player's own change ignored";

    CpsTabard tabard = {};
    tabard.emblem = 17;
    const GmDollOverride bad = {&tabard, sizeof(tabard) - 1}, good = {&tabard, sizeof(tabard)};
    FrameSendMsg(hero, AGENT_DOLL_MSG_SET_TABARD, &bad, nullptr);
    EXPECT_EQ(Tapped(), "");
    FrameSendMsg(hero, AGENT_DOLL_MSG_SET_TABARD, &good, nullptr);
    EXPECT_EQ(Tapped(), "tabard 17") << "no display bits on a hero";

    // In a game map with nothing chosen for display every bit hides; the
    // override shows the head and hides slots 7 and 8.
    const FrameId own = AgentDoll(CONTROLLED);
    EXPECT_NE(Tapped().find("flags 15"), std::string::npos);
    FrameSendMsg(own, AGENT_DOLL_MSG_SET_TABARD, &good, nullptr);
    EXPECT_EQ(Tapped(), "tabard 17 | flags 14");
    const GmDollOverride none = {nullptr, 0};
    FrameSendMsg(own, AGENT_DOLL_MSG_SET_TABARD, &none, nullptr);
    EXPECT_EQ(Tapped(), "tabard none | flags 15");

    const AgentId nobody = 0;
    FrameSendMsg(hero, AGENT_DOLL_MSG_SET_AGENT, &nobody, nullptr);
    EXPECT_FALSE(FrameIsShown(Inner(hero)));
}

}  // namespace gmposse_test
