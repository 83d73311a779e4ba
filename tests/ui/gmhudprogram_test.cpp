// The start menu, the weapon bar and the bundle button through the
// program's own link rows: the mission, party and character clients fed by
// the server's messages through the codec decide which items are listed,
// enabled and available, and the windows' requests leave as the server
// reads them.
#include "uiharness.h"
#include "gameharness.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/constmission.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/hud/gmbundle.h"
#include "vx/ui/game/hud/gmstartmenu.h"
#include "vx/ui/game/hud/gmweaponbar.h"

#include <functional>
#include <string>
#include <vector>

namespace gmhudprogram_test {

using game::MsgBuilder;
using game::charmsg::Words;

constexpr uint32_t PLAYER = 5;
constexpr AgentId  AGENT = 12;
constexpr uint32_t FLAG_SCORED = 0x40000, FLAG_NO_SEARCH = 0x80000;

// A map of the table whose row passes the test, MISSIONS when none does.
uint32_t FindMap(const std::function<bool(const MissionClientData&)>& test) {
    for (uint32_t map = 1; map < MISSIONS; ++map)
        if (test(*ConstMissionGetClientData(map)))
            return map;
    return MISSIONS;
}
bool Plain(const MissionClientData& r) {
    return !(r.flags & (FLAG_SCORED | FLAG_NO_SEARCH)) && r.mapType != 4 && r.group != 5;
}

class GmHudProgramTest : public game::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        social = new game::FakeSocialLinks(&record);
        PartyCliMsgRegister();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previous = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        links->playerId = PLAYER;
        CreateCharacter(AGENT, CHAR_CLASS_PLAYER_BASE + PLAYER);
        Send(game::charmsg::PlayerCharacter(PLAYER, AGENT, 0, 0, 0, L"Ilsa Vantreed"));
        MakeControlled(AGENT);
        record.Take();
    }
    void TearDown() override {
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previous);
        PartyCliMsgUnregister();
        delete social;
        GameTest::TearDown();
    }
    void Enter(uint32_t map, uint32_t kind, uint32_t observer = 0) {
        Send(std::move(MsgBuilder(408).U32(PLAYER).U32(map).U32(kind).U32(2).U32(4).U32(observer)));
        ASSERT_EQ(MissionCliGetMapId(), map);
    }
    // Shown, enabled and available, items 0 to 16 as 0s and 1s.
    static std::string Rule(bool (*rule)(uint32_t)) {
        std::string out;
        for (uint32_t item = 0; item < START_MENU_ITEMS; ++item)
            out += rule(item) ? '1' : '0';
        return out;
    }
    std::vector<std::string> Sent() { return record.Take("send "); }

    game::FakeSocialLinks* social = nullptr;
    MissionCliLinks        mission = {};
    const MissionCliLinks* previous = nullptr;
};

// The table of the items' rules over the map states the server sets.  Item
// 14 (party search) needs a party even in an outpost; item 16 (scores) a
// scored game map; the observer's own item 11 replaces item 10.
TEST_F(GmHudProgramTest, ItemsByMapState) {
    const uint32_t plain = FindMap(Plain);
    const uint32_t scored = FindMap([](const MissionClientData& r) {
        return (r.flags & FLAG_SCORED) && !(r.flags & FLAG_NO_SEARCH) && r.mapType != 4 && r.group != 5;
    });
    const uint32_t type4 = FindMap([](const MissionClientData& r) {
        return r.mapType == 4 && !(r.flags & (FLAG_SCORED | FLAG_NO_SEARCH)) && r.group != 5;
    });
    const uint32_t chapter5 = FindMap([](const MissionClientData& r) {
        return r.group == 5 && !(r.flags & (FLAG_SCORED | FLAG_NO_SEARCH)) && r.mapType != 4;
    });
    for (uint32_t map : {plain, scored, type4, chapter5})
        ASSERT_LT(map, MISSIONS);

    const struct Row {
        const char* state;
        uint32_t    map, kind, observer, privileges;
        bool        party;
        const char *shown, *enabled, *available;
    } rows[] = {
        {"outpost", plain, MISSION_MAP_OUTPOST, 0, 0, false, "11111111111010111", "11111111111111110",
         "11111111111010010"},
        {"game map", plain, MISSION_MAP_GAME, 0, 0, false, "11111111111011011", "11111111110111110",
         "11111111110011010"},
        {"observer", plain, MISSION_MAP_GAME, 1, 0, false, "11111111110111011", "00011110110111100",
         "00011110110111000"},
        {"developer", plain, MISSION_MAP_GAME, 0, 6, false, "11111111111011011", "11111111110111110",
         "11111111110011010"},
        {"chapter 5", chapter5, MISSION_MAP_GAME, 0, 0, false, "11111111111011011", "00111110110111110",
         "00111110110011010"},
        {"flag 0x40000", scored, MISSION_MAP_GAME, 0, 0, false, "11111111111011011", "11111111110111111",
         "11111111110011011"},
        {"type 4", type4, MISSION_MAP_GAME, 0, 0, false, "11111111111011011", "11111111100111110",
         "11111111100011010"},
        {"outpost, party", plain, MISSION_MAP_OUTPOST, 0, 0, true, "11111111111010111", "11111111111111110",
         "11111111111010110"},
        {"game map, party", plain, MISSION_MAP_GAME, 0, 0, true, "11111111111011011", "11111111110111110",
         "11111111110011010"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state);
        if (row.party && !PartyCliGetPartyId()) {
            Send(Words(465, {7}));
            Send(Words(466, {7}));
            Send(Words(433, {7, 1}));
            ASSERT_EQ(PartyCliGetPartyId(), 7u);
        }
        Send(Words(365, {row.privileges}));
        Enter(row.map, row.kind, row.observer);
        EXPECT_EQ(Rule(GmStartMenuItemIsShown), row.shown);
        EXPECT_EQ(Rule(GmStartMenuItemIsEnabled), row.enabled);
        EXPECT_EQ(Rule(GmStartMenuItemIsAvailable), row.available);
    }
    // No map of the table has flag 0x80000: the party search is shut by it
    // through the menu's own row over the outpost and party above.
    Enter(plain, MISSION_MAP_OUTPOST);
    GmStartMenuLinks noSearch = LinksProgram<GmStartMenuLinks>();
    noSearch.missionGetMapFlags = [] { return FLAG_NO_SEARCH; };
    {
        TLinksSwap<GmStartMenuLinks> swap(noSearch);
        EXPECT_EQ(Rule(GmStartMenuItemIsEnabled), "11111111111111010");
        EXPECT_EQ(Rule(GmStartMenuItemIsAvailable), "11111111111010010");
    }
    // The deck builder's name on a chapter-5 map.
    Enter(chapter5, MISSION_MAP_GAME);
    EXPECT_EQ(std::wstring(GmStartMenuItemGetText(2)), std::wstring(TextEncode(78943)));
    Enter(plain, MISSION_MAP_GAME);
    EXPECT_EQ(std::wstring(GmStartMenuItemGetText(2)), std::wstring(TextEncode(35893)));
}

// The weapon bar's switch and the bundle's drop leave as 48 {set} and 44,
// the bundle button following the character client's equipment message for
// the controlled character.
TEST_F(GmHudProgramTest, WeaponSetsAndTheBundleReachTheServer) {
    PrefResetForTest();
    PrefInitialize();
    for (unsigned pref = GM_WEAPON_BAR_PREF_FIRST; pref < GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_SETS; ++pref)
        PrefSetFlag(pref, 1);
    const FrameId bar = FrameCreate(0, 0, 113, GmWeaponBarProc, 0, L"WeaponBar");
    const FrameId bundle = FrameCreate(0, 0, 11, GmBundleProc, 0, L"Bundle");
    ASSERT_TRUE(bar && bundle);
    const uint32_t two = 2;
    FrameSendMsg(bar, GM_WEAPON_BAR_MSG_SELECT, &two, nullptr);
    EXPECT_EQ(Sent(), std::vector<std::string>{"send 48 2"});

    const FrameId button = FrameGetChild(bundle, GM_BUNDLE_CHILD_BUTTON);
    EXPECT_FALSE(FrameIsEnabled(button));
    links->itemTypes[900] = ITEM_TYPE_BUNDLE;
    const uint32_t carried = 900;
    CharCliAgentEquip(AGENT, 0, 1, &carried);
    EXPECT_TRUE(FrameIsEnabled(button));
    CtlBtnClick(button);
    EXPECT_EQ(Sent(), std::vector<std::string>{"send 44"});
    FrameDestroy(bundle);
    FrameDestroy(bar);
    PrefResetForTest();
}

}  // namespace gmhudprogram_test
