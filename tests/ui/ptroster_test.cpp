// The party roster and its entries on the real party client, fed by the
// server's party messages through the codec: the member counters and the
// roster's empty/non-empty notifications, invitation selection, the player
// entry's heroes (deselection before removal, compaction, seven slots) and
// presence, the party entry's count; and the party helpers.
#include "gmskfixture.h"

#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frinput.h"
#include "vx/const/programmer/constkey.h"
#include "vx/mission/mscli.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/hud/gmagentstatus.h"
#include "vx/ui/game/party/ptroster.h"

#include <string>
#include <utility>
#include <vector>

namespace ptroster_test {

using game::MsgBuilder;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t PLAYER = 5, OTHER_PLAYER = 9, PARTY = 7;

// The last selection the roster told its parent, as "type:selected:id".
inline std::vector<std::string> s_selections;

class PtRosterTest : public gmskfix::PartySkillTest {
protected:
    void SetUp() override {
        PartySkillTest::SetUp();
        spy.On(panel, FRAME_MSG_NOTIFY, [](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == ROSTER_NOTIFY_SELECTION && n->notifyData) {
                const PtRosterSelection& s = *(const PtRosterSelection*)n->notifyData;
                s_selections.push_back(std::to_string(s.memberType) + ":" + std::to_string(s.selected) + ":" +
                                       std::to_string(s.id));
            }
        }, -1);
        s_selections.clear();
    }
    void EnterMap(uint32_t kind) { Send(MsgBuilder(408).U32(PLAYER).U32(3).U32(kind).U32(1).U32(0).U32(0)); }
    // The own party as the server builds it: the player alone, or empty.
    void OwnParty(bool empty = false) {
        Send(Words(465, {PARTY}));
        if (!empty)
            Send(Words(458, {PARTY, PLAYER, 1}));
        Send(Words(466, {PARTY}));
        Send(Words(433, {PARTY, 0}));
        Pass();
    }
    // Another party of the given players, built by the server.
    void OtherParty(uint32_t party, std::initializer_list<uint32_t> players) {
        Send(Words(465, {party}));
        for (uint32_t p : players)
            Send(Words(458, {party, p, 1}));
        Send(Words(466, {party}));
    }
    FrameId Roster(uint32_t style = 0, uint32_t party = 0) {
        const FrameId roster = Control(panel, PtRosterProc, style, {100, 100}, {300, 400}, ++rosters, party);
        Pass();
        return roster;
    }
    static PtRosterSelection Selection(FrameId roster) {
        PtRosterSelection s = {};
        FrameSendMsg(roster, ROSTER_MSG_GET_SELECTION, nullptr, &s);
        return s;
    }
    static std::string Codes(FrameId roster, int32_t list) { return ListCodes(roster, list); }
    static FrameId Item(FrameId roster, int32_t list, uint32_t code) {
        return CtlFrameListGetItemFrameId(FrameGetChild(roster, list), (int32_t)code);
    }
    static std::string Heroes(FrameId player) {
        uint32_t heroes[PT_PLAYER_HEROES] = {};
        FrameSendMsg(player, PT_PLAYER_MSG_GET_HEROES, nullptr, heroes);
        std::string out;
        for (uint32_t agent : heroes) {
            if (!agent)
                break;
            uint32_t index = 99;
            FrameSendMsg(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + (int32_t)agent), PT_HERO_MSG_GET_INDEX,
                         nullptr, &index);
            out += (out.empty() ? "" : " ") + std::to_string(agent) + "@" + std::to_string(index);
        }
        return out;
    }
    // The roster's count notifications (6) among the notes.
    std::string CountNotes() {
        std::string out;
        for (const std::string& n : notes)
            if (n.find(":6:") != std::string::npos)
                out += (out.empty() ? "" : " ") + n;
        notes.clear();
        return out;
    }
    // A game map's roster of the player and another; the player's assist button.
    FrameId TwoPlayersAssist(FrameId* roster) {
        EnterMap(MISSION_MAP_GAME);
        OwnParty();
        Send(Words(458, {PARTY, OTHER_PLAYER, 1}));
        Pass();
        *roster = Roster();
        return FrameGetChild(Item(*roster, ROSTER_CHILD_PLAYERS, PLAYER), PT_PLAYER_CHILD_ASSIST);
    }
    std::string Selections() {
        std::string out = Join(s_selections, " ");
        s_selections.clear();
        return out;
    }
};

// Notification 6 says 1 at the first counted member and 0 when the last
// goes, whatever kind it was; clearing henchmen on an empty roster says 0
// too; team agents and heroes are shown but never counted.
TEST_F(PtRosterTest, CountersAndTheEmptyNotification) {
    EnterMap(MISSION_MAP_GAME);
    OwnParty(true);
    const FrameId roster = Roster();
    EXPECT_EQ(CountNotes(), "");
    Send(Words(458, {PARTY, PLAYER, 1}));          // reported as party 0
    Send(Words(446, {PARTY, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Send(Words(449, {PARTY, PLAYER, 50, 0, 0}));  // a hero: in the player entry
    Pass();
    const std::string id = std::to_string(rosters);
    EXPECT_EQ(CountNotes(), id + ":6:1");
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_PLAYERS), "5");
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_HENCHMEN), "70");
    EXPECT_EQ(Heroes(Item(roster, ROSTER_CHILD_PLAYERS, PLAYER)), "50@0");
    EXPECT_EQ(PtUtilGetPartySize(0), 3u);
    EXPECT_EQ(PtUtilGetPartySizeNoHenchmen(0), 2u);
    Send(Words(447, {PARTY, 70}));
    Send(Words(463, {PARTY, PLAYER}));
    Pass();
    EXPECT_EQ(CountNotes(), id + ":6:0");
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_PLAYERS), "");
    Send(Words(448, {PARTY}));
    Pass();
    EXPECT_EQ(CountNotes(), id + ":6:0");
    // In a game map there is no invitation list and invitations change nothing.
    EXPECT_FALSE(FrameGetChild(roster, ROSTER_CHILD_INVITES_OUT));
    uint32_t changed = 0;
    FrameSendMsg(roster, ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 1u);
    FrameSendMsg(roster, ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
    EXPECT_EQ(changed, 0u);
}

// The party's name line is on top, the lists under it in their order
// (frame points run up from the roster's bottom).
TEST_F(PtRosterTest, TheNameAndListsRunFromTheTopDown) {
    EnterMap(MISSION_MAP_GAME);
    OwnParty(true);
    Send(Words(458, {PARTY, PLAYER, 1}));
    Send(Words(446, {PARTY, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    Pass();
    const FrameId roster = Roster(ROSTER_STYLE_PARTY_NAME);
    const uih::Span whole = uih::SpanOf(roster), name = uih::SpanOf(FrameGetChild(roster, ROSTER_CHILD_NAME));
    const uih::Span players = uih::SpanOf(FrameGetChild(roster, ROSTER_CHILD_PLAYERS));
    const uih::Span henchmen = uih::SpanOf(FrameGetChild(roster, ROSTER_CHILD_HENCHMEN));
    EXPECT_EQ(name.y1, whole.y1) << "the name line (empty here) hangs from the roster's top";
    EXPECT_GT(players.y1, players.y0);
    EXPECT_GT(henchmen.y1, henchmen.y0);
    EXPECT_LE(players.y1, name.y0);
    EXPECT_LE(henchmen.y1, players.y0);
}

// Incoming invitations only: the first is selected at once; the selected
// middle one's end selects the next, the last one's the previous, the only
// one's clears the selection and says so.
TEST_F(PtRosterTest, InvitationSelectionFollowsRemovals) {
    EnterMap(MISSION_MAP_OUTPOST);
    OwnParty();
    for (uint32_t party : {21u, 22u, 23u}) {
        OtherParty(party, {100 + party});
        Send(Words(452, {party}));
    }
    Pass();
    const FrameId roster = Roster(ROSTER_STYLE_INCOMING_INVITES_ONLY);
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_INVITES_IN), "21 22 23");
    EXPECT_FALSE(FrameGetChild(roster, ROSTER_CHILD_PLAYERS));
    EXPECT_EQ(Selections(), "4:1:21");
    // The player selects the middle one (a click on its entry), which then goes.
    PtRosterSelection middle = {MEMBER_TYPE_INVITE_IN, 1, 22};
    FrameNotify(Item(roster, ROSTER_CHILD_INVITES_IN, 22), PT_ENTRY_NOTIFY_SELECT, (uintptr_t)&middle, 0);
    Selections();
    Send(Words(454, {22}));
    Pass();
    EXPECT_EQ(Selection(roster).id, 23u);
    Send(Words(454, {23}));
    Pass();
    EXPECT_EQ(Selection(roster).id, 21u);
    Selections();
    Send(Words(455, {21}));
    Pass();
    EXPECT_EQ(Selections(), "0:0:0");
    EXPECT_EQ(Selection(roster).memberType, 0u);
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_INVITES_IN), "");
    EXPECT_EQ(CountNotes(), std::to_string(rosters) + ":6:1 " + std::to_string(rosters) + ":6:0");
}

// A hero removed while selected is first deselected, then its entry goes and
// the later heroes move up with new indexes; an eighth hero of one player is
// refused with a log line; presence follows bit 0 of the record for any of
// the four presence ids.
TEST_F(PtRosterTest, PlayerEntryHeroesAndPresence) {
    EnterMap(MISSION_MAP_GAME);
    OwnParty(true);
    const FrameId roster = Roster();
    Send(Words(458, {PARTY, PLAYER, 1}));
    Send(Words(458, {PARTY, OTHER_PLAYER, 1}));
    for (uint32_t agent = 50; agent < 58; ++agent)
        Send(Words(449, {PARTY, PLAYER, agent, 0, 0}));
    Send(Words(449, {PARTY, OTHER_PLAYER, 80, 0, 0}));
    Pass();
    const FrameId player = Item(roster, ROSTER_CHILD_PLAYERS, PLAYER);
    EXPECT_EQ(Heroes(player), "50@0 51@1 52@2 53@3 54@4 55@5 56@6");
    EXPECT_NE(Log().find("hero 57 of player 5 refused"), std::string::npos);
    EXPECT_FALSE(FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 57));
    EXPECT_EQ(Heroes(Item(roster, ROSTER_CHILD_PLAYERS, OTHER_PLAYER)), "80@0");

    // Hero 51 selected through its bar, then removed by the server.
    const FrameId hero = FrameGetChild(player, PT_PLAYER_CHILD_HERO_FIRST + 51);
    FrameNotify(FrameGetChild(hero, PT_ENTRY_CHILD_BAR), GM_AGENT_STATUS_NOTIFY_TARGETED, 1, 0);
    const uint32_t heroId = PtUtilMakeHeroId(PLAYER, 51);
    EXPECT_EQ(Selections(), "3:1:" + std::to_string(heroId));
    Send(Words(450, {PARTY, 0, 51}));
    Pass();
    EXPECT_EQ(Selections(), "0:0:0");
    EXPECT_EQ(Heroes(player), "50@0 52@1 53@2 54@3 55@4 56@5");
    Send(Words(450, {PARTY, 0, 57}));  // the refused one: nothing to remove
    Pass();
    EXPECT_EQ(Heroes(player), "50@0 52@1 53@2 54@3 55@4 56@5");

    // Presence: the record's bit 0 decides for each id.
    for (uint32_t msg : {462u, 461u, 459u, 460u}) {
        Send(Words(msg, {PARTY, PLAYER}));
        Pass();
        EXPECT_EQ(PartyCliGetPlayer(0, 0)->flags & PARTY_PLAYER_FLAG_0, msg == 462 ? 0u : 1u) << msg;
    }
}

// The party entry of a one-player party shows no count and has no tip;
// more players show 1221 {size} and the members' tip.
TEST_F(PtRosterTest, PartyEntryCountAndTip) {
    EnterMap(MISSION_MAP_OUTPOST);
    OwnParty();
    OtherParty(21, {121});
    Send(Words(451, {21}));
    Pass();
    const FrameId roster = Roster();
    const FrameId entry = Item(roster, ROSTER_CHILD_INVITES_OUT, 21);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(entry, PT_PARTY_CHILD_COUNT)));
    EXPECT_FALSE(FrameHasTip(entry));
    // The forms place the children across the entry's width: the name
    // takes the row without a count and leaves the count its place.
    const auto across = [entry](int32_t code) {
        const FrameRectF r = Placed(FrameGetChild(entry, code));
        return std::to_string((int)r.x0) + "-" + std::to_string((int)r.x1);
    };
    const float width = Placed(entry).x1 - Placed(entry).x0;
    ASSERT_GT(width, 240);
    const auto at = [width](float design) { return std::to_string((int)(design + width - 240)); };
    EXPECT_EQ(across(PT_PARTY_CHILD_NAME), "4-" + at(236));
    EXPECT_EQ(across(PT_PARTY_CHILD_SELECTION), "0-" + at(240));
    OtherParty(21, {121, 122});
    Send(Words(458, {21, 123, 1}));
    Pass();
    EXPECT_EQ(across(PT_PARTY_CHILD_NAME), "4-" + at(188));
    EXPECT_EQ(across(PT_PARTY_CHILD_COUNT), at(192) + "-" + at(236));
    EXPECT_EQ(Placed(FrameGetChild(entry, PT_PARTY_CHILD_SELECTION)).y1 -
                  Placed(FrameGetChild(entry, PT_PARTY_CHILD_SELECTION)).y0,
              Placed(entry).y1 - Placed(entry).y0);
    const FrameId count = FrameGetChild(entry, PT_PARTY_CHILD_COUNT);
    EXPECT_TRUE(FrameIsShown(count));
    TArray<wchar_t> coded;
    CtlTextGetCodedText(count, &coded);
    EXPECT_EQ(gmskfix::Tree(coded.Ptr()), gmskfix::Tree(TextEncodeParams(PT_PARTY_TEXT_COUNT, TEXT_PARAM_NUM1, 3, 0)));
    EXPECT_TRUE(FrameHasTip(entry));
    // The tip: the three players in order, each entry text 1222, separators between.
    TArray<wchar_t> tip;
    PtPartyEntryTipText(21, &tip);
    const std::string tree = gmskfix::Tree(tip.Ptr());
    size_t members = 0;
    for (size_t at = tree.find("1222"); at != std::string::npos; at = tree.find("1222", at + 1))
        ++members;
    EXPECT_EQ(members, 3u) << tree;
}

// The controlled player's own entry in an outpost has the status menu,
// whose entries send the own status only when it changes it, and the
// add-hero selector listing the heroes not in the party by profession (a
// disabled one listed but not choosable); choosing one sends its add (28).
// Another player's entry has neither.
TEST_F(PtRosterTest, StatusMenuAndAddHeroOnTheOwnEntry) {
    EnterMap(MISSION_MAP_OUTPOST);
    charLinks->mapKind = MISSION_MAP_OUTPOST;
    Send(Words(114, {7, 12, 2, 0, 0, 0, 0, 0}));
    Send(Words(114, {9, 12, 1, 0, 0, 0, 0, 1}));
    OwnParty();
    Send(Words(458, {PARTY, OTHER_PLAYER, 1}));
    Pass();
    const FrameId roster = Roster();
    const FrameId own = Item(roster, ROSTER_CHILD_PLAYERS, PLAYER);
    const FrameId other = Item(roster, ROSTER_CHILD_PLAYERS, OTHER_PLAYER);
    ASSERT_TRUE(own && other);
    EXPECT_FALSE(FrameGetChild(other, PT_PLAYER_CHILD_STATUS));
    EXPECT_FALSE(FrameGetChild(other, PT_PLAYER_CHILD_ADD_HERO));
    const FrameId menu = FrameGetChild(own, PT_PLAYER_CHILD_STATUS);
    ASSERT_TRUE(menu);
    record.Take();
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, 2, 0);  // clear: already clear
    FrameNotify(menu, UI_DROPMENU_NOTIFY_CHOSEN, 1, 0);
    EXPECT_EQ(record.Take("send "), Strings{"send 173 1"});

    const FrameId list = FrameGetChild(FrameGetChild(own, PT_PLAYER_CHILD_ADD_HERO), 0);
    ASSERT_TRUE(list);
    ASSERT_EQ(CtlDropListGetCount(list), 3u);
    EXPECT_EQ(CtlDropListGetItemData(list, 0), 0u);
    EXPECT_EQ(CtlDropListGetItemData(list, 1), 9u);  // profession 1 first
    EXPECT_EQ(CtlDropListGetItemData(list, 2), 7u);
    FrameNotify(list, CTL_DROPLIST_NOTIFY_SELECTED, 2, 0);
    EXPECT_EQ(record.Take("send "), Strings{"send 28 7"});
}

// A team agent is listed under the other agents until its pet record comes,
// then moves to the pets (header 7 hides with its list empty); the pets'
// header hides when the last pet leaves.
TEST_F(PtRosterTest, ATeamAgentBecomingAPetMovesToThePets) {
    EnterMap(MISSION_MAP_GAME);
    OwnParty();
    const FrameId roster = Roster();
    PartyCliMinionAdd(0, 90);
    Pass();
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_AGENTS), "90");
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_AGENTS_HEADER)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_PETS_HEADER)));
    PetAdd(90, gmskfix::CONTROLLED, L"Rook", 0, 0, 0);
    Pass();
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_AGENTS), "");
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_PETS), "90");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_AGENTS_HEADER)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_PETS_HEADER)));
    PartyCliMinionRemove(0, 90);
    Pass();
    EXPECT_EQ(Codes(roster, ROSTER_CHILD_PETS), "");
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_PETS_HEADER)));
    EXPECT_EQ(CountNotes(), std::to_string(rosters) + ":6:1");  // team agents are never counted
    PetRemove(90);
}

// Team agents by their class: with the flagged-only style only classes with
// 0x400 show; otherwise a non-pet whose class has 0x100 or 0x4000 does not.
TEST_F(PtRosterTest, TeamAgentsByTheirClassFlags) {
    EnterMap(MISSION_MAP_GAME);
    OwnParty();
    const std::pair<AgentId, uint32_t> agents[] = {{91, 0x400}, {92, 0}, {93, 0x100}, {94, 0x4000}};
    for (const auto& [agent, flags] : agents) {
        uint32_t block[CHAR_CLASS_INFO_WORDS] = {};
        block[CHAR_INFO_FLAGS] = flags;
        CharCliMonsterClassSet(agent, block, L"");
        AgentMsgCreate m = agt::Scripter::Standing(agent, 200, 200);
        m.createData = CHAR_CLASS_MONSTER_BASE + agent;
        server->Create(m);
    }
    const FrameId plain = Roster();
    const FrameId flagged = Roster(ROSTER_STYLE_FLAGGED_AGENTS_ONLY);
    for (const auto& [agent, flags] : agents)
        PartyCliMinionAdd(0, agent);
    Pass();
    EXPECT_EQ(Codes(plain, ROSTER_CHILD_AGENTS), "91 92");
    EXPECT_EQ(Codes(flagged, ROSTER_CHILD_AGENTS), "91");
    // A bar of the flagged style carries its base style.
    EXPECT_TRUE(FrameTestStyles(FrameGetChild(Item(flagged, ROSTER_CHILD_AGENTS, 91), PT_ENTRY_CHILD_BAR), 0x1000));
}

// The status menu wears the marker: 23 x 23, the own status's picture
// (image 19 set, 20 clear, column 8 / 9 of the 11-wide sheet) and tip,
// following the server's status; the open menu's entries show 19 and 20.
TEST_F(PtRosterTest, StatusMarkerFollowsTheOwnStatus) {
    EnterMap(MISSION_MAP_OUTPOST);
    charLinks->mapKind = MISSION_MAP_OUTPOST;
    OwnParty();
    Pass();
    const FrameId menu = FrameGetChild(Item(Roster(), ROSTER_CHILD_PLAYERS, PLAYER), PT_PLAYER_CHILD_STATUS);
    ASSERT_TRUE(menu);
    const FrameId face = FrameGetChild(menu, UI_DROPMENU_CHILD_BUTTON);
    ASSERT_TRUE(face);
    const Vec2 size = FrameMeasure(face, {100, 100});
    EXPECT_EQ(size.x, 23);
    EXPECT_EQ(size.y, 23);
    const auto column = [](FrameId f) {
        const std::vector<uih::LayerItem> art = uih::LayerItems(f, 1);
        return art.size() == 1 ? (int)lroundf(std::min(art[0].uv.x0, art[0].uv.x1) * 256 / 22) : -1;
    };
    EXPECT_EQ(column(face), 9);
    EXPECT_TRUE(FrameHasTip(face));
    EXPECT_EQ(uih::LayerItems(face, 0).size(), 1u);  // background
    Send(Words(464, {PARTY, PLAYER, 1}));
    Pass();
    EXPECT_EQ(column(face), 8);
    Send(Words(464, {PARTY, PLAYER, 0}));
    Pass();
    EXPECT_EQ(column(face), 9);

    FrameNotify(face, UI_DROPMENU_TOGGLE_NOTIFY_ON, 0, 0);
    Pass();
    const FrameId list = FrameGetChild(menu, UI_DROPMENU_CHILD_LIST);
    ASSERT_TRUE(list);
    std::vector<int> icons;
    for (int32_t code = 0; const FrameId entry = CtlFrameListGetItemFrameId(list, code); ++code)
        icons.push_back(column(FrameGetChild(entry, UI_DROPMENU_ENTRY_CHILD_ICON)));
    EXPECT_EQ(icons, (std::vector<int>{8, 9}));
}

// The assist button shows while its player has a call, lit while that call
// is the latest; another player's call puts it out but keeps it; the call's
// end hides it.  It sits at the right end left of the screen's middle and
// flips when the roster moves across.
TEST_F(PtRosterTest, AssistButtonFollowsCallsAndTheScreenSide) {
    FrameId roster = 0;
    const FrameId assist = TwoPlayersAssist(&roster);
    ASSERT_TRUE(assist);
    // Shown / lit / right, and the picture drawn (its cell in the 2 x 2 sheet).
    const auto flags = [this, assist] {
        uint32_t f = 0;
        FrameSendMsg(assist, PT_ASSIST_MSG_GET_FLAGS, nullptr, &f);
        std::string out =
            std::to_string(FrameIsShown(assist)) + "/" + std::to_string(f & 1) + "/" + std::to_string(f >> 1 & 1);
        Pass();
        const std::vector<uih::LayerItem> art = uih::LayerItems(assist, 0);
        if (FrameIsShown(assist) && art.size() == 1)
            out += " #" + std::to_string((std::min(art[0].uv.y0, art[0].uv.y1) >= 0.49f ? 2 : 0) +
                                         (art[0].uv.x0 >= 0.49f ? 1 : 0));
        return out;
    };
    EXPECT_EQ(flags(), "0/0/1");
    PartyCliSetCalledTarget(PLAYER, 77);
    Pass();
    EXPECT_EQ(flags(), "1/1/1 #3");
    // Under the pointer the picture grows by a tenth on each side.
    const float width = uih::LayerItems(assist, 0)[0].rect.x1 - uih::LayerItems(assist, 0)[0].rect.x0;
    const FrameRectF at = Placed(assist);
    const Vec2       centre = FrameMapPoint(assist, {(at.x1 - at.x0) / 2, (at.y1 - at.y0) / 2}, 0);
    MoveTo(centre);
    Pass();
    ASSERT_TRUE(FrameIsMouseOver(assist));
    EXPECT_NEAR(uih::LayerItems(assist, 0)[0].rect.x1 - uih::LayerItems(assist, 0)[0].rect.x0, width * 1.2f, 1);  // on whole pixels
    MoveTo({1000, 10});
    PartyCliSetCalledTarget(OTHER_PLAYER, 78);
    Pass();
    EXPECT_EQ(flags(), "1/0/1 #1");
    FrameSetRect(roster, {650, 100}, {300, 400});
    Pass();
    Pass();
    EXPECT_EQ(flags(), "1/0/0 #0");
    PartyCliSetCalledTarget(PLAYER, 0);
    Pass();
    EXPECT_EQ(flags(), "0/0/0");
}

// The assist button's label is the key bound to the assist action (a
// stand-in text without one), drawn only on the lit picture and only when
// one or two characters long, in the box on the side away from the arrow,
// and blinking; the button is a popup of its own, and the pointer entering
// it brings it to the front.
inline unsigned s_lowered = 0;
TEST_F(PtRosterTest, AssistButtonShowsItsKeyAndComesToTheFront) {
    constexpr uint32_t KEY = 51, ASSIST_ACTION = 159, NO_KEY = 1;
    struct Layout {
        ConstKeyCharFunc before = ConstKeySetCharFunc([](unsigned key) -> wchar_t { return key == KEY ? L'Q' : 0; });
        ~Layout() { ConstKeySetCharFunc(before); }
    } layout;
    uint32_t remap[CONST_KEY_MAP_SIZE];
    for (uint32_t i = 0; i < CONST_KEY_MAP_SIZE; ++i)
        remap[i] = i;
    FrameSetKeyRemap(CONST_KEY_MAP_SIZE, remap);
    FrameId roster = 0;
    const FrameId assist = TwoPlayersAssist(&roster);
    ASSERT_TRUE(assist);
    const std::string standIn = game::CodedTree(TextEncode(NO_KEY));
    EXPECT_NE((" | " + Asked() + " | ").find(" | " + standIn + " | "), std::string::npos) << "no key bound";
    remap[KEY] = ASSIST_ACTION;
    FrameSetKeyRemap(CONST_KEY_MAP_SIZE, remap);
    Pass();
    EXPECT_NE(Asked().find("8(s1='Q')"), std::string::npos) << "the bound key's name";
    ASSERT_TRUE(Deliver(assist, L"Q"));
    // Where the key's text lies over one blink: "steady none", or "blinks"
    // and the box it shows in.
    const auto text = [assist]() -> std::string {
        const std::vector<uih::LayerItem> texts = uih::LayerItems(assist, FRAME_LAYER_TEXT);
        if (texts.empty())
            return "none";
        float x0 = 1e9f, x1 = -1e9f;
        for (const uih::LayerItem& t : texts)
            x0 = std::min(x0, t.rect.x0), x1 = std::max(x1, t.rect.x1);
        return x0 >= 12 && x1 <= 32 ? "right box" : x0 >= 0 && x1 <= 18 ? "left box" : "outside";
    };
    const auto key = [this, &text]() -> std::string {
        Pass(0);
        const std::string first = text();
        Pass(600);  // more than one phase of half a second, less than two
        const std::string second = text();
        return first == second ? "steady " + first : "blinks " + (first == "none" ? second : first);
    };
    EXPECT_EQ(key(), "steady none") << "no call: hidden";
    PartyCliSetCalledTarget(OTHER_PLAYER, 78);
    PartyCliSetCalledTarget(PLAYER, 77);
    EXPECT_EQ(key(), "blinks right box");  // left of the middle: on the right side
    FrameSendMsg(assist, PT_ASSIST_MSG_SET_RIGHT, (const void*)0, nullptr);
    EXPECT_EQ(key(), "blinks left box");
    // Another key with a longer name: it does not fit.
    remap[KEY] = KEY;
    remap[KEY + 1] = ASSIST_ACTION;
    FrameSetKeyRemap(CONST_KEY_MAP_SIZE, remap);
    ASSERT_TRUE(Deliver(assist, L"Num 5"));
    EXPECT_EQ(key(), "steady none") << "a long name";
    PartyCliSetCalledTarget(OTHER_PLAYER, 79);
    remap[KEY] = ASSIST_ACTION;
    remap[KEY + 1] = KEY + 1;
    FrameSetKeyRemap(CONST_KEY_MAP_SIZE, remap);
    ASSERT_TRUE(Deliver(assist, L"Q"));
    EXPECT_EQ(key(), "steady none") << "not lit";

    // Another popup in front; the pointer entering the button puts it in
    // front of that one, once.
    const FrameId front = Control(panel, FrameSpyLone, FRAME_STYLE_POPUP, {900, 700}, {10, 10}, 41);
    FrameActivate(front);
    s_lowered = 0;
    spy.On(front, FRAME_MSG_ACTIVATE, [](const FrameMsgHdr*, const void* payload, void*) { s_lowered += payload ? 0 : 1; }, -1);
    const FrameRectF at = Placed(assist);
    MoveTo(FrameMapPoint(assist, {(at.x1 - at.x0) / 2, (at.y1 - at.y0) / 2}, 0));
    Pass();
    ASSERT_TRUE(FrameIsMouseOver(assist));
    EXPECT_EQ(s_lowered, 1u);
    Pass();
    EXPECT_EQ(s_lowered, 1u);
    MoveTo({1000, 10});
    Pass();
}

// The entries' member bar measures as the agent status bar does, 4 units
// taller where a screen pixel spans more than a unit, on the pixel grid.
TEST_F(PtRosterTest, MemberBarsGrowWherePixelsAreLarge) {
    EnterMap(MISSION_MAP_GAME);
    OwnParty();
    const FrameId roster = Roster();
    const FrameId bar = FrameGetChild(Item(roster, ROSTER_CHILD_PLAYERS, PLAYER), PT_PLAYER_CHILD_BAR);
    ASSERT_TRUE(bar);
    const FrameId plain = Control(panel, GmAgentStatusProc, FrameTestStyles(bar, ~0u), {500, 500}, {200, 30}, 90, 0);
    FrameSendMsg(plain, GM_AGENT_STATUS_MSG_SET_PLAYER, (const void*)(uintptr_t)PLAYER, nullptr);
    for (const Coord2u pixels : {Coord2u{1024, 768}, Coord2u{640, 480}}) {
        FrameSetScreenSize(pixels.x, pixels.y);
        const float pixel = FrameGetPixelSize(), base = FrameMeasure(plain, {200, 0}).y;
        const float expected = FrameRoundToPixel(base + (pixel > 1 ? 4 : 0));
        EXPECT_FLOAT_EQ(FrameMeasure(bar, {200, 0}).y, expected) << pixels.x << " pixels wide";
        EXPECT_EQ(pixel > 1, pixels.x == 640);
    }
    FrameSetScreenSize(1024, 768);
}

// The helpers on their own: hero ids round trip and refuse halves from
// 0xFFFF; the search-mode order; the bar style.
TEST(PtUtil, HeroIdsSearchModesAndBarStyles) {
    uint32_t player = 0, hero = 0;
    PtUtilSplitHeroId(PtUtilMakeHeroId(0xFFFE, 0x1234), &player, &hero);
    EXPECT_EQ(player, 0xFFFEu);
    EXPECT_EQ(hero, 0x1234u);
    EXPECT_ASSERTION(PtUtilMakeHeroId(0xFFFF, 1), "playerId < 0xFFFF");
    EXPECT_ASSERTION(PtUtilMakeHeroId(1, 0x10000), "heroAgentId < 0xFFFF");
    EXPECT_EQ(PtUtilSearchModePosition(2), 1);
    EXPECT_EQ(PtUtilSearchModePosition(5), -1);
    EXPECT_EQ(PtUtilSearchModeAt(5), PT_SEARCH_MODE_END);
    EXPECT_EQ(PtUtilSearchModeText(4), 57833u);
    EXPECT_EQ(PtUtilSearchModeText(9), PT_TEXT_NONE);
    const std::pair<uint32_t, uint32_t> styles[] = {
        {0, 0x468000}, {0x1000, 0x469000}, {0x2000, 0x568000}, {0x4000, 0x668000}, {0x7000, 0x769000}};
    for (const auto& [style, bar] : styles)
        EXPECT_EQ(PtUtilBarStyleOf(style), bar) << style;
    EXPECT_TRUE(PtUtilIsPartyMsg(UI_MSG_PARTY_EXTRA_COUNT));
    EXPECT_FALSE(PtUtilIsPartyMsg(UI_MSG_PARTY_CALLED_TARGET));
}

}  // namespace ptroster_test
