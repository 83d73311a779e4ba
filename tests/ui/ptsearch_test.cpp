// The party search on the real party, mission and character clients, fed
// by the server's messages through the codec: the parties page's categories,
// order and language filter, the buttons each selection allows and the
// requests they send, the own advertisement sent only when it changed, the
// hero and henchman pages, and the game view's floating dialog 29 made by
// the program's own table.
#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "vx/const/constmission.h"
#include "vx/net/cli/gcaccount.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/gmcontext.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/gmviewint.h"
#include "vx/ui/game/party/ptsearch.h"

#include <optional>
#include <string>
#include <vector>

namespace ptsearch_test {

using game::MsgBuilder;
using game::charmsg::Words;
using Strings = std::vector<std::string>;

constexpr uint32_t PLAYER = 5, PARTY = 7, TEST_MAP = 1;
constexpr uint32_t DISTRICT = 3, LANGUAGE = 2, OUTPOST_TYPE = 4;

struct Ad {
    uint32_t       id;
    uint32_t       mode;
    uint32_t       size = 2;
    uint32_t       language = LANGUAGE;
    uint32_t       orderKey = 0;
    const wchar_t* description = L"looking for more";
    const wchar_t* name = L"Vessa";
    uint32_t       modeFlags = 0;
    uint32_t       second = 0;
    uint32_t       district = DISTRICT;
};

// The names the whisper and report messages carry (plain texts).
std::vector<std::wstring> s_named;
int32_t NameSpyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        UiMsgSubscribe<UI_MSG_WHISPER_TO>(hdr->frameId);
        UiMsgSubscribe<UI_MSG_VOTE>(hdr->frameId);
    } else if (hdr->msgId == UI_MSG_WHISPER_TO && payload) {
        s_named.push_back(L"whisper " + std::wstring((const wchar_t*)payload));
    } else if (hdr->msgId == UI_MSG_VOTE && payload) {
        const UiMsgVote* v = (const UiMsgVote*)payload;
        s_named.push_back(L"report " + std::to_wstring(v->value) + L" " + (v->name ? v->name : L"(null)"));
    }
    return FrameDefProc(hdr, payload, reply);
}

class PtSearchTest : public gmskfix::PartySkillTest {
protected:
    void SetUp() override {
        PartySkillTest::SetUp();
        SkillListContextDestroy();
        GmContextCreate();
        GcSetTerritory(0);
    }
    void TearDown() override {
        if (gameView)
            FrameDestroy(gameView);
        viewSwap.reset();
        if (window)
            FrameDestroy(window);
        GcSetTerritory(0);
        GmContextDestroy();
        SkillListContextCreate();
        ConstMissionTestSetRow(0, nullptr);
        PartySkillTest::TearDown();
    }
    // Map 1's row with the type and party sizes given, entered in the district.
    void Enter(uint32_t type = 2, uint32_t sizeMax = 8, uint32_t sizeMax2 = 8, uint32_t flags = 0) {
        ConstMissionTestSetRow(0, nullptr);
        row = *ConstMissionGetClientData(TEST_MAP);
        row.mapType = type;
        row.flags = flags;
        row.partySizeMax = sizeMax;
        row.partySizeMax2 = sizeMax2;
        ConstMissionTestSetRow(TEST_MAP, &row);
        charLinks->mapKind = MISSION_MAP_OUTPOST;
        Send(MsgBuilder(408).U32(PLAYER).U32(TEST_MAP).U32(MISSION_MAP_OUTPOST).U32(DISTRICT).U32(LANGUAGE).U32(0));
        Pass();
    }
    void OwnParty(bool leader = true) {
        Send(Words(465, {PARTY}));
        Send(Words(458, {PARTY, PLAYER, 1}));
        Send(Words(466, {PARTY}));
        Send(Words(433, {PARTY, leader ? 1u : 0u}));
        Pass();
    }
    void Advertise(const Ad& a) {
        Send(MsgBuilder(476)
                 .U32(a.id).U32(a.district).U32(a.language).U32(a.size).U32(a.second).U32(a.mode).U32(a.modeFlags)
                 .Text(a.description, 32).Text(a.name, 20).U32(1).U32(2).U32(20).U32(a.orderKey));
    }
    FrameId Window() {
        window = Control(panel, PtSearchProc, 0x20, {100, 100}, {800, 500}, 47);
        Pass();
        return window;
    }
    FrameId Child(int32_t code) const { return FrameGetChild(window, code); }
    FrameId Pages() const { return Child(PT_SEARCH_CHILD_PAGES); }
    FrameId List(uint32_t list) const { return CtlPageGetPage(Pages(), (int32_t)list); }
    FrameId Categories() const {
        return CtlViewGetPage(FrameGetChild(List(PT_LIST_PARTIES), PT_PARTY_LIST_CHILD_VIEW));
    }
    FrameId Category(uint32_t mode) const { return CtlFrameListGetItemFrameId(Categories(), (int32_t)mode); }
    FrameId Entries(uint32_t mode) const { return FrameGetChild(Category(mode), PT_CATEGORY_CHILD_ENTRIES); }
    FrameId Entry(uint32_t mode, uint32_t id) const { return CtlFrameListGetItemFrameId(Entries(mode), (int32_t)id); }
    // The shown categories in list order, each "mode:id id ..." with its shown entries.
    std::string Listing() const {
        std::string out;
        int32_t mode = 0;
        for (FrameId c = CtlFrameListGetRelatedShownItem(Categories(), CTL_FRAMELIST_RELATION_FIRST, 0, &mode); c;
             c = CtlFrameListGetRelatedShownItem(Categories(), CTL_FRAMELIST_RELATION_NEXT, mode, &mode)) {
            out += (out.empty() ? "" : " | ") + std::to_string(mode) + ":";
            int32_t id = 0;
            const FrameId list = Entries((uint32_t)mode);
            for (FrameId e = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &id); e;
                 e = CtlFrameListGetRelatedShownItem(list, CTL_FRAMELIST_RELATION_NEXT, id, &id))
                out += " " + std::to_string(id);
        }
        return out;
    }
    PtSearchState State() const {
        PtSearchState s = {};
        FrameSendMsg(window, PT_SEARCH_MSG_GET_STATE, nullptr, &s);
        return s;
    }
    // Selects an entry as a click does.
    void Select(uint32_t mode, uint32_t id) {
        FrameNotify(Entry(mode, id), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        Pass();
    }
    void ShowPage(uint32_t list) {
        CtlPageShowPage(Pages(), (int32_t)list);
        FrameNotify(Pages(), CTL_PAGE_NOTIFY_CHOSEN, list, 0);
        Pass();
    }
    void Click(int32_t code) {
        FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    }
    std::string Sent() { return Join(record.Take("send "), " | "); }
    static std::string Tree(FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return coded.Count() ? game::CodedTree(coded.Ptr()) : "";
    }
    FrameId Description(int32_t code) const { return FrameGetChild(Child(PT_SEARCH_CHILD_DESCRIPTION), code); }
    void TypeDescription(const wchar_t* text) {
        CtlEditSetText(Description(PT_DESCRIPTION_CHILD_EDIT), text);
        Pass();
    }
    void PressEnter() {
        FrameNotify(Description(PT_DESCRIPTION_CHILD_EDIT), CTL_EDIT_NOTIFY_ENTER, 0, 0);
        Pass();
    }
    void ChooseMode(uint32_t mode) {
        const FrameId modes = Description(PT_DESCRIPTION_CHILD_MODE);
        const int32_t position = PtUtilSearchModePositionForTest(mode);
        FrameSendMsg(modes, CTL_DROPLIST_MSG_SET_SELECTION, (const void*)(intptr_t)position, nullptr);
        FrameNotify(modes, CTL_DROPLIST_NOTIFY_SELECTED, (uintptr_t)position, 0);
        Pass();
    }
    static int32_t PtUtilSearchModePositionForTest(uint32_t mode) {
        static const uint32_t order[] = {1, 2, 0, 4, 3};
        for (int32_t p = 0; p < 5; ++p)
            if (order[p] == mode)
                return p;
        return -1;
    }

    // The game view made by the program's own table on a plain game map; it
    // and its links stay until the test ends.
    FrameId GameView() {
        viewLinks = uih::GameMapViewLinks();
        viewSwap.emplace(viewLinks);
        gameView = uih::GameViewCreate();
        Pass();
        return gameView;
    }
    FrameId Guide() const { return FrameGetChild(gameView, GMVIEW_DLG_PARTY_BATTLE + GMVIEW_DLG_CODE); }
    // The battle guide shown for a leader in the game view (made on first use).
    FrameId OpenGuide() {
        if (!gameView)
            GameView();
        UiMsgBroadcast<UI_MSG_PARTY_BATTLE_GUIDE_SHOW>({1});
        Pass();
        return Guide();
    }
    static FrameId GuideList(FrameId guide) { return CtlViewGetPage(FrameGetChild(guide, PT_GUIDE_CHILD_LIST)); }
    // Selects a battle row as a click does.
    static void ChooseBattle(FrameId guide, int32_t index) {
        CtlFrameListSelectItem(GuideList(guide), index);
        FrameNotify(FrameGetChild(guide, PT_GUIDE_CHILD_LIST), CTL_FRAMELIST_NOTIFY_SELECTED, (uintptr_t)index, 0);
    }

    MissionClientData                      row = {};
    FrameId                                window = 0;
    GmViewLinks                            viewLinks = {};
    std::optional<TLinksSwap<GmViewLinks>> viewSwap;
    FrameId                                gameView = 0;
};

// ---- the parties page --------------------------------------------------------------

// Categories run in the mode order 1, 2, 0, 4, 3 and show only with
// entries; within one, both requests, then outgoing, then incoming, then
// the rest, each by order key.  A mode or language past the tables is not
// listed (and logged); the first entry is selected without a notification.
TEST_F(PtSearchTest, CategoriesInModeOrderEntriesByRequestThenKey) {
    Enter();
    OwnParty();
    Advertise({.id = 1, .mode = 1});  // own
    Send(Words(477, {1}));
    for (const Ad& a : {Ad{.id = 2, .mode = 0, .orderKey = 5}, Ad{.id = 3, .mode = 0, .orderKey = 1},
                        Ad{.id = 4, .mode = 0, .orderKey = 9}, Ad{.id = 5, .mode = 0, .orderKey = 7},
                        Ad{.id = 6, .mode = 3}, Ad{.id = 7, .mode = 2}, Ad{.id = 8, .mode = 7},
                        Ad{.id = 9, .mode = 4, .language = 30}})
        Advertise(a);
    Send(Words(474, {1, 4}));  // we asked 4
    Send(Words(474, {5, 1}));  // 5 asked us
    Send(Words(474, {1, 2}));
    Send(Words(474, {2, 1}));  // 2 both
    Window();
    EXPECT_EQ(Listing(), "1: 1 | 2: 7 | 0: 2 4 5 3 | 3: 6");
    EXPECT_EQ(State().selection[PT_LIST_PARTIES], 2u);  // categories tried by mode code: 0 first
    EXPECT_NE(Log().find("advertisement 8 of mode 7"), std::string::npos);

    // A request arriving re-places the entry; a cleared one both states at once.
    Send(Words(474, {3, 1}));
    EXPECT_EQ(Listing(), "1: 1 | 2: 7 | 0: 2 4 3 5 | 3: 6");
    Send(Words(475, {2, 1}));
    Send(Words(475, {1, 2}));
    EXPECT_EQ(Listing(), "1: 1 | 2: 7 | 0: 4 3 5 2 | 3: 6");
    // Removed and re-moded entries move; an emptied category hides.
    Send(Words(478, {6}));
    Send(Words(480, {7, 0, 0}));
    EXPECT_EQ(Listing(), "1: 1 | 0: 4 3 5 7 2");
}

// Territory 2 without flag 43 hides other languages unless a request is
// pending with them; the category keeps its total (57885 {name, shown,
// total}) and hides when all its entries are filtered; the all-languages
// box shows only there and re-filters through the preference.
TEST_F(PtSearchTest, TheLanguageFilterOfTerritoryTwo) {
    GcSetTerritory(2);
    Enter();
    OwnParty();
    Advertise({.id = 1, .mode = 1});
    Send(Words(477, {1}));
    Advertise({.id = 2, .mode = 0, .language = 5});
    Advertise({.id = 3, .mode = 0});
    Advertise({.id = 4, .mode = 2, .language = 5});
    Advertise({.id = 5, .mode = 0, .language = 6});
    Send(Words(474, {5, 1}));
    Window();
    EXPECT_TRUE(FrameIsShown(Child(PT_SEARCH_CHILD_ALL_LANGUAGES)));
    EXPECT_EQ(Listing(), "1: 1 | 0: 5 3");
    uint32_t counts[2] = {};
    FrameSendMsg(Category(0), PT_CATEGORY_MSG_COUNTS, nullptr, counts);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(counts[1], 3u);
    TArray<wchar_t> name;
    EXPECT_NE(Asked().find("57885(c1=57782,n1=2,n2=3)"), std::string::npos);

    FrameNotify(Child(PT_SEARCH_CHILD_ALL_LANGUAGES), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    Pass();
    EXPECT_EQ(PrefGetFlag(PT_SEARCH_PREF_ALL_LANGUAGES), 1u);
    EXPECT_EQ(Listing(), "1: 1 | 2: 4 | 0: 5 2 3");
    PrefSetFlag(PT_SEARCH_PREF_ALL_LANGUAGES, 0);
    Pass();
    EXPECT_EQ(Listing(), "1: 1 | 0: 5 3");
    EXPECT_FALSE(CtlBtnIsChecked(Child(PT_SEARCH_CHILD_ALL_LANGUAGES)));
    // The request ends: entry 5 is filtered too.
    Send(Words(475, {5, 1}));
    EXPECT_EQ(Listing(), "1: 1 | 0: 3");

    FrameDestroy(window);
    window = 0;
    GcSetTerritory(1);
    Window();
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_CHILD_ALL_LANGUAGES)));
    EXPECT_EQ(Listing(), "1: 1 | 2: 4 | 0: 2 3 5");
}

// The buttons of a selected party, by its request state, whether the
// parties fit the map's limit together, and whether the player leads.
// Masks: bit 0..8 = children 1, 2, 0, 3, 5, 6, 7, 8, 9.
TEST_F(PtSearchTest, TheButtonsOfAPartyByStateFitAndLead) {
    struct Case {
        const char* what;
        uint32_t    id;      // 1 own, 2 plain, 3 incoming, 4 outgoing, 5 both, 6 too big, 7 too big incoming, 8 elsewhere
        bool        leader;
        uint32_t    shown, enabled;
    };
    const Case cases[] = {
        {"own", 1, true, 0x080, 0x000},
        {"plain", 2, true, 0x190, 0x190},
        {"incoming", 3, true, 0x18C, 0x18C},
        {"outgoing", 4, true, 0x1C0, 0x1C0},
        {"both", 5, true, 0x180, 0x180},
        {"too big", 6, true, 0x190, 0x180},
        {"too big, incoming", 7, true, 0x18C, 0x188},
        {"other district", 8, true, 0x190, 0x090},
        {"own, follower", 1, false, 0x080, 0x080},
        {"plain, follower", 2, false, 0x180, 0x180},
        {"incoming, follower", 3, false, 0x180, 0x180},
    };
    for (bool leader : {true, false}) {
        Enter(2, 6);
        OwnParty(leader);
        Advertise({.id = 1, .mode = 1});
        Send(Words(477, {1}));
        for (uint32_t id = 2; id <= 5; ++id)
            Advertise({.id = id, .mode = 0, .size = 5});
        Advertise({.id = 6, .mode = 0, .size = 6});
        Advertise({.id = 7, .mode = 0, .size = 6});
        Advertise({.id = 8, .mode = 0, .district = DISTRICT + 1});
        Send(Words(474, {3, 1}));
        Send(Words(474, {1, 4}));
        Send(Words(474, {1, 5}));
        Send(Words(474, {5, 1}));
        Send(Words(474, {7, 1}));
        Window();
        for (const Case& c : cases) {
            if (c.leader != leader)
                continue;
            Select(c.id == 1 ? 1 : 0, c.id);
            const PtSearchState st = State();
            EXPECT_EQ(st.selection[PT_LIST_PARTIES], c.id) << c.what;
            EXPECT_EQ(st.shown, c.shown) << c.what;
            EXPECT_EQ(st.enabled, c.enabled) << c.what;
            for (uint32_t bit = 0; bit < PT_SEARCH_BUTTON_BITS; ++bit) {
                const FrameId b = Child(PtSearchButtonOfBit(bit));
                EXPECT_EQ(FrameIsShown(b) != 0, (c.shown >> bit & 1) != 0) << c.what << " bit " << bit;
            }
        }
        FrameDestroy(window);
        window = 0;
        PartyCliReset();
    }
}

// Each button sends its request: accept 170, decline and withdraw 171, ask
// to join 170 with an own advertisement and 168 {mode, description, target}
// without one, whisper and report name the leader; a double click presses
// the page's default button.
TEST_F(PtSearchTest, ButtonsSendTheirRequests) {
    Enter();
    OwnParty();
    Advertise({.id = 3, .mode = 0, .name = L"Orrin"});
    Advertise({.id = 4, .mode = 0, .name = L"Tamsin"});
    Send(Words(474, {3, 0}));  // no own id yet: ignored
    Window();
    Control(panel, NameSpyProc, 0, {0, 0}, {1, 1}, 99);
    s_named.clear();
    Select(0, 4);
    record.Take();
    Click(PT_SEARCH_CHILD_REQUEST);
    const std::string join = Sent();
    EXPECT_EQ(join.rfind("send 168 1 ", 0), 0u) << join;  // mode 1, the empty description, target 4
    EXPECT_EQ(join.substr(join.rfind(' ')), " 4");
    Click(PT_SEARCH_CHILD_WHISPER);
    Click(PT_SEARCH_CHILD_REPORT);
    EXPECT_EQ(s_named, (std::vector<std::wstring>{L"whisper Tamsin", L"report 0 Tamsin"}));

    Advertise({.id = 1, .mode = 1});
    Send(Words(477, {1}));
    Send(Words(474, {3, 1}));
    Pass();
    record.Take();
    FrameNotify(Entry(0, 4), 8, 0, 0);  // a double click: ask to join
    Pass();
    Select(0, 3);
    Click(PT_SEARCH_CHILD_ACCEPT);
    Click(PT_SEARCH_CHILD_DECLINE);
    Send(Words(474, {1, 4}));
    Select(0, 4);
    Click(PT_SEARCH_CHILD_WITHDRAW);
    Click(PT_SEARCH_CHILD_ACCEPT);  // hidden now: nothing
    EXPECT_EQ(Sent(), "send 170 4 | send 170 3 | send 171 3 | send 171 4");
}

// The own advertisement: Enter with an unchanged description and mode
// sends nothing, a changed mode only 172, a changed description 168; the
// edit keeps 31 characters, so a full line and Enter twice send one 168;
// another mode with an empty description and no advertisement sends nothing.
TEST_F(PtSearchTest, TheOwnAdvertisementSendsOnlyChanges) {
    Enter();
    OwnParty();
    Window();
    ASSERT_TRUE(FrameIsShown(Child(PT_SEARCH_CHILD_DESCRIPTION)));
    record.Take();
    ChooseMode(2);
    EXPECT_EQ(Sent(), "");
    TypeDescription(L"1234567890123456789012345678901234567890");
    wchar_t text[40] = {};
    CtlEditGetText(Description(PT_DESCRIPTION_CHILD_EDIT), 40, text);
    EXPECT_EQ(std::wstring(text).size(), 31u);
    PressEnter();
    const std::string first = Sent();
    EXPECT_EQ(first.rfind("send 168 2 ", 0), 0u) << first;
    EXPECT_TRUE(CtlBtnIsChecked(Child(PT_SEARCH_CHILD_ADVERTISE)));
    // The server's answer: the own entry as sent.
    Advertise({.id = 9, .mode = 2, .description = text});
    Send(Words(477, {9}));
    Pass();
    PressEnter();
    PressEnter();
    EXPECT_EQ(Sent(), "");
    ChooseMode(3);
    EXPECT_EQ(Sent(), "send 172 3");
    Send(Words(480, {9, 3, 0}));
    TypeDescription(L"new words");
    PressEnter();
    const std::string changed = Sent();
    EXPECT_EQ(changed.rfind("send 168 3 ", 0), 0u) << changed;
    FrameNotify(Child(PT_SEARCH_CHILD_ADVERTISE), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 169");
}

// A follower: no advertise row, the status names the leader (57318), and
// only whisper and report for other parties.  A map that does not allow
// search (type 4, or a size word of 1) leaves page 0 empty and disabled
// and opens on the next enabled page, or the remembered one when none is.
TEST_F(PtSearchTest, FollowersAndMapsWithoutSearch) {
    Enter();
    OwnParty(false);
    Window();
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_CHILD_ADVERTISE)));
    EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_CHILD_DESCRIPTION)));
    EXPECT_EQ(Tree(Child(PT_SEARCH_CHILD_STATUS)), "57318(c1=2729(s1='Ilsa'))");
    FrameDestroy(window);
    window = 0;

    struct Case {
        uint32_t type, size, size2;
    };
    for (const Case& c : {Case{4, 8, 8}, Case{2, 1, 8}, Case{2, 8, 1}}) {
        Enter(c.type, c.size, c.size2);
        GmContextGet()->partySearchTab = PT_LIST_PARTIES;
        Window();
        EXPECT_FALSE(CtlPageIsPageEnabled(Pages(), PT_LIST_PARTIES)) << c.type << " " << c.size << " " << c.size2;
        EXPECT_FALSE(FrameHasClass(List(PT_LIST_PARTIES), PtSearchPartyListProc));
        EXPECT_EQ(State().activeList, PT_LIST_HEROES);  // the fixture's player has heroes
        EXPECT_EQ(GmContextGet()->partySearchTab, PT_LIST_HEROES);
        EXPECT_FALSE(FrameIsShown(Child(PT_SEARCH_CHILD_ADVERTISE)));
        FrameDestroy(window);
        window = 0;
    }
    Enter(4, 8, 8, 1u << 26);  // no heroes on this map, no henchmen either
    GmContextGet()->partySearchTab = PT_LIST_HENCHMEN;
    Window();
    EXPECT_EQ(State().activeList, PT_LIST_HENCHMEN);
}

// The hero page lists the pool by profession, marks the active heroes and
// adds (28) or dismisses (29) the selected one; the henchman page lists
// the map's henchmen and adds (157) or dismisses (166) them for a leader.
TEST_F(PtSearchTest, HeroesAndHenchmen) {
    Enter();
    OwnParty();
    const AgentId henchman = 70;
    server->Create(agt::Scripter::Standing(henchman, 200, 200));
    Send(Words(112, {henchman}));
    GmContextGet()->partySearchTab = PT_LIST_HEROES;
    Window();
    ASSERT_EQ(State().activeList, PT_LIST_HEROES);
    const FrameId heroes = CtlViewGetPage(FrameGetChild(List(PT_LIST_HEROES), 0));
    ASSERT_TRUE(heroes);
    const auto inParty = [&](int32_t hero) {
        return FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(heroes, hero), PT_MEMBER_CHILD_IN_PARTY)) != 0;
    };
    EXPECT_TRUE(inParty(4));
    // Hero 40 is past the heroes the tables know: not listed, so never sent.
    EXPECT_FALSE(CtlFrameListGetItemFrameId(heroes, 40));
    EXPECT_NE(Log().find("hero 40 is not listed"), std::string::npos);
    record.Take();
    FrameNotify(CtlFrameListGetItemFrameId(heroes, 4), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    Pass();
    EXPECT_EQ(State().shown, 0x21u);
    EXPECT_EQ(State().enabled, 0x20u);
    Click(PT_SEARCH_CHILD_DISMISS);
    EXPECT_EQ(Sent(), "send 29 4");
    Send(Words(116, {gmskfix::HERO_AGENT}));  // hero 4 leaves
    Pass();
    EXPECT_FALSE(inParty(4));
    FrameNotify(CtlFrameListGetItemFrameId(heroes, 4), CTL_FRAMELIST_ITEM_NOTIFY_UNSELECT, 0, 0);
    FrameNotify(CtlFrameListGetItemFrameId(heroes, 4), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    FrameNotify(CtlFrameListGetItemFrameId(heroes, 4), 8, 0, 0);  // a double click adds
    Pass();
    EXPECT_EQ(State().enabled, 0x01u);
    EXPECT_EQ(Sent(), "send 28 4");

    ASSERT_TRUE(CtlPageIsPageEnabled(Pages(), PT_LIST_HENCHMEN));
    ShowPage(PT_LIST_HENCHMEN);
    const FrameId hired = CtlViewGetPage(FrameGetChild(List(PT_LIST_HENCHMEN), 0));
    FrameNotify(CtlFrameListGetItemFrameId(hired, (int32_t)henchman), CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
    Pass();
    EXPECT_EQ(GmContextGet()->partySearchTab, PT_LIST_HENCHMEN);
    Click(PT_SEARCH_CHILD_HENCHMAN_ADD);
    EXPECT_EQ(Sent(), "send 157 70");
    Send(MsgBuilder(446).U32(PARTY).U32(henchman).Text(L"Brannoc", 20).U32(1).U32(2));  // hired
    Pass();
    EXPECT_TRUE(FrameIsShown(FrameGetChild(CtlFrameListGetItemFrameId(hired, (int32_t)henchman), PT_MEMBER_CHILD_IN_PARTY)));
    EXPECT_EQ(State().enabled, 0x20u);
    Click(PT_SEARCH_CHILD_DISMISS);
    EXPECT_EQ(Sent(), "send 166 70");
}

// Other parties' names and descriptions reach the texts only as literal
// parameters: markup in them shows as it is.
TEST_F(PtSearchTest, OtherPartiesTextsAreLiteral) {
    Enter();
    OwnParty();
    Advertise({.id = 3, .mode = 0, .description = L"<c=#FF0000>x", .name = L"<b>Orrin"});
    Window();
    const FrameId e = Entry(0, 3);
    ASSERT_TRUE(e);
    EXPECT_EQ(Tree(FrameGetChild(e, PT_PARTY_CHILD_DESCRIPTION)), "57736(c1=8(s1='\\<c=#FF0000\\>x'))");
    const std::string leader = Tree(FrameGetChild(e, PT_PARTY_CHILD_LEADER));
    EXPECT_NE(leader.find("c2=8(s1='\\<b\\>Orrin')"), std::string::npos) << leader;
}

// The size line's nine texts: by own + entry size below, at or above the
// limit, a second count or not, in the row or the tip.
TEST(PtSearchSize, TheNineTexts) {
    struct Case {
        uint32_t own, size, second, limit;
        bool     tip;
        uint32_t text;
    };
    for (const Case& c : {Case{2, 3, 0, 8, false, 52271}, Case{2, 3, 1, 8, true, 57787}, Case{2, 3, 1, 8, false, 57788},
                          Case{3, 5, 0, 8, false, 52272}, Case{3, 5, 4, 8, true, 57789}, Case{3, 5, 4, 8, false, 57790},
                          Case{4, 5, 0, 8, false, 52273}, Case{4, 5, 2, 8, true, 57791}, Case{4, 5, 2, 8, false, 57792},
                          Case{1, 0xFFFFFFFF, 0, 8, false, 52273}}) {
        PartySearchEntry e = {};
        e.value4 = c.size;
        e.value5 = c.second;
        EXPECT_EQ(PtSearchSizeText(c.own, e, c.limit, c.tip), c.text) << c.own << "+" << c.size;
    }
}

// The game view opens and closes the window as floating dialog 29 on the
// party window's toggle; it announces itself and answers the query.
TEST_F(PtSearchTest, TheGameViewTogglesTheWindow) {
    Enter();
    OwnParty();
    const FrameId gm = GameView();
    ASSERT_TRUE(gm);
    record.Take();
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_TOGGLE>();
    Pass();
    const FrameId d = FrameGetChild(gm, GMVIEW_DLG_PARTY_SEARCH + GMVIEW_DLG_CODE);
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, PtSearchProc));
    EXPECT_EQ(record.Take("ui PartySearchOpened").size(), 1u);
    uint32_t open = 0;
    FrameMsgBroadcast(UI_MSG_PARTY_SEARCH_QUERY_OPEN, nullptr, &open);
    EXPECT_EQ(open, 1u);
    UiMsgBroadcast<UI_MSG_PARTY_SEARCH_TOGGLE>();
    Pass();
    EXPECT_EQ(record.Take("ui PartySearchClosed").size(), 1u);
}

// ---- the battle guide ---------------------------------------------------------------

MsgBuilder Battle(uint32_t index, uint32_t kind, const wchar_t* name = L"Arena") {
    return std::move(MsgBuilder(434).U32(index).U32(kind).Text(name, 32).U32(5).U32(6).U32(0));
}

// The game view's row 27 shows the guide for a leader; rows run in the
// order of types 6, 7, 0, 1, 3, 2, 5, 4 (8 and 9 never listed); the enter
// button follows the type (3 needs a name); Cancel sends 151 and closes;
// reopened it keeps the type, Enter in the name line enters and closes;
// the typed name is kept across openings.
TEST_F(PtSearchTest, TheBattleGuideListsByTypeAndEnters) {
    Enter(OUTPOST_TYPE);
    OwnParty();
    Send(Words(440, {}));  // launched: battle requests may go
    const uint32_t kinds[] = {4, 0, 3, 8, 5, 1, 2, 9, 10};
    for (uint32_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i)
        Send(Battle(i + 1, kinds[i]));
    const FrameId guide = OpenGuide();
    ASSERT_TRUE(gameView);
    ASSERT_TRUE(guide);
    EXPECT_TRUE(FrameHasClass(guide, PtBattleGuideProc));
    const FrameId list = GuideList(guide);
    std::string order;
    int32_t code = 0;
    for (FrameId r = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); r;
         r = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
        order += std::to_string(kinds[code - 1]) + " ";
    EXPECT_EQ(order, "10 0 1 3 2 5 4 ");  // 10 sorts as 0, logged once for the fill, not per comparison
    const auto unsorted = [this] {
        const std::string log = Log(), line = "Battle type 10 is not being handled";
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(unsorted(), 1u);
    // A refill past the log's repeat window logs once more.
    ((TimeContext*)PropContextGetSlot(PROP_SLOT_TIME))->msCounter += LOG_REPEAT_MS;
    UiMsgBroadcast<UI_MSG_TOURNAMENT_LIST_CHANGED>();
    Pass();
    EXPECT_EQ(unsorted(), 1u);
    const FrameId enter = FrameGetChild(guide, PT_GUIDE_CHILD_ENTER);
    const FrameId name = FrameGetChild(guide, PT_GUIDE_CHILD_NAME);
    (void)enter;
    struct Case {
        uint32_t index;
        bool     enabled, named, tournament;
    };
    for (const Case& c : {Case{2, true, false, false}, Case{3, false, true, false}, Case{5, true, false, false},
                          Case{9, false, false, true}}) {
        ChooseBattle(guide, (int32_t)c.index);
        Pass();
        EXPECT_EQ(FrameIsEnabled(enter) != 0, c.enabled) << c.index;
        EXPECT_EQ(FrameIsShown(name) != 0, c.named) << c.index;
        EXPECT_EQ(FrameIsShown(FrameGetChild(guide, PT_GUIDE_CHILD_TOURNAMENT)) != 0, c.tournament) << c.index;
    }
    EXPECT_EQ(GmContextGet()->reserved, 10u);
    record.Take();
    FrameNotify(FrameGetChild(guide, PT_GUIDE_CHILD_CANCEL), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent(), "send 151");
    EXPECT_FALSE(Guide());

    // Reopened on the kept type; a named battle enters with its name.
    const FrameId again = OpenGuide();
    ASSERT_TRUE(again);
    uint32_t selected = 0;
    FrameSendMsg(again, PT_GUIDE_MSG_SELECTED, nullptr, &selected);
    EXPECT_EQ(selected, 9u);
    const FrameId name2 = FrameGetChild(again, PT_GUIDE_CHILD_NAME);
    ChooseBattle(again, 3);
    CtlEditSetText(name2, L"Ember");
    FrameNotify(name2, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    Pass();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, PT_GUIDE_CHILD_ENTER)));
    record.Take();
    FrameNotify(name2, CTL_EDIT_NOTIFY_ENTER, 0, 0);
    Pass();
    // The party client holds the entry back while the abort is pending; the guide is gone.
    EXPECT_FALSE(Guide());
    const FrameId third = OpenGuide();
    ASSERT_TRUE(third);
    wchar_t kept[40] = {};
    CtlEditGetText(FrameGetChild(third, PT_GUIDE_CHILD_NAME), 40, kept);
    EXPECT_EQ(std::wstring(kept), L"Ember");

    // Once the server has ended the abort and launched again, the entry goes out.
    Send(Words(441, {}));
    Send(Words(440, {}));
    for (uint32_t i = 0; i < sizeof(kinds) / sizeof(kinds[0]); ++i)
        Send(Battle(i + 1, kinds[i]));
    Pass();
    ASSERT_EQ(Guide(), third);
    ChooseBattle(third, 3);
    Pass();
    record.Take();
    FrameNotify(FrameGetChild(third, PT_GUIDE_CHILD_ENTER), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    Pass();
    EXPECT_EQ(Sent().rfind("send 162 3 7143493 ", 0), 0u) << "battle 3, named \"Ember\"";
    EXPECT_FALSE(Guide());
}

// A tournament's record (fields in the server's order; the ticket kind twice).
MsgBuilder Tournament(uint32_t id, uint32_t ticketKind) {
    MsgBuilder m(368);
    m.U32(id).U32(2).U32(7001).U32(7002);
    for (uint32_t field = 5; field <= 19; ++field)
        m.U32(field);
    return std::move(m.U32(ticketKind).U32(ticketKind).U32(22).U32(2));
}
MsgBuilder TournamentBattle(uint32_t index, uint32_t kind, uint32_t tournament) {
    return std::move(MsgBuilder(434).U32(index).U32(kind).Text(L"Arena", 32).U32(5).U32(6).U32(tournament));
}

// A ticketed battle (type 7) of a registered tournament enters only after
// its confirmation, and not at all with ticket kind 1; a tournament that
// goes while its confirmation is open takes the confirmation and its row
// with it and nothing is sent.
TEST_F(PtSearchTest, TheTicketedBattleConfirms) {
    // The program's own binding of battles to the mission client's tournaments.
    PartyCliLinks partyLinks = LinksGet<PartyCliLinks>();
    partyLinks.tournState = LinksProgram<PartyCliLinks>().tournState;
    TLinksSwap<PartyCliLinks> swapParty(partyLinks);
    Enter(OUTPOST_TYPE);
    OwnParty();
    Send(Words(440, {}));
    Send(MsgBuilder(366));
    for (const auto& t : {std::pair{5u, 2u}, std::pair{6u, 2u}, std::pair{8u, 1u}})
        Send(Tournament(t.first, t.second));
    Send(MsgBuilder(367));
    for (uint32_t id : {5u, 6u, 8u})
        Send(MsgBuilder(372).U32(id).U32(0).U32(1).Text(L"Kestrel Row", 64));
    Send(TournamentBattle(1, 7, 5));
    Send(TournamentBattle(2, 7, 6));
    Send(TournamentBattle(3, 7, 8));
    Send(Battle(4, 0));
    const FrameId guide = OpenGuide();
    ASSERT_TRUE(gameView);
    ASSERT_TRUE(guide);
    const FrameId list = GuideList(guide);
    const FrameId enter = FrameGetChild(guide, PT_GUIDE_CHILD_ENTER);
    auto choose = [&](int32_t index) {
        ChooseBattle(guide, index);
        Pass();
    };
    auto press = [&] {
        FrameNotify(enter, CTL_BTN_NOTIFY_CLICKED, 0, 0);
        Pass();
    };
    for (int32_t index : {1, 2, 3, 4})
        ASSERT_TRUE(CtlFrameListGetItemFrameId(list, index)) << index;
    choose(3);
    EXPECT_FALSE(FrameIsEnabled(enter));
    record.Take();

    choose(1);
    ASSERT_TRUE(FrameIsEnabled(enter));
    press();
    EXPECT_TRUE(FrameGetChild(guide, PT_GUIDE_CHILD_CONFIRM));
    Send(MsgBuilder(369).U32(5));
    Pass();
    EXPECT_FALSE(FrameGetChild(guide, PT_GUIDE_CHILD_CONFIRM));
    EXPECT_FALSE(CtlFrameListGetItemFrameId(list, 1));
    EXPECT_EQ(Sent(), "");

    choose(2);
    press();
    const FrameId box = FrameGetChild(guide, PT_GUIDE_CHILD_CONFIRM);
    ASSERT_TRUE(box);
    EXPECT_EQ(Sent(), "");
    FrameNotify(box, DLG_MSG_NOTIFY_BTN_YES, 0, 0);
    Pass();
    EXPECT_EQ(Sent().rfind("send 162 2 0 ", 0), 0u) << "battle 2, no name";
    EXPECT_FALSE(Guide());
}

// The enter button's label per type and the ticket rule.
TEST(PtBattleGuide, TheEnterButtonByType) {
    struct Case {
        uint32_t kind;
        bool     nameEmpty;
        uint32_t text;
        bool     enabled;
    };
    for (const Case& c : {Case{0, true, 59871, true}, Case{1, true, 59871, true}, Case{2, true, 59871, true},
                          Case{4, true, 59871, true}, Case{3, true, 63140, false}, Case{3, false, 63140, true},
                          Case{5, true, 63140, true}, Case{6, true, 59783, true}, Case{10, false, 59783, false}}) {
        PartyBattleEntry b = {};
        b.kind = c.kind;
        bool enabled = !c.enabled;
        EXPECT_EQ(PtBattleEnterText(&b, c.nameEmpty, &enabled), c.text) << c.kind;
        EXPECT_EQ(enabled, c.enabled) << c.kind;
    }
    bool enabled = true;
    EXPECT_EQ(PtBattleEnterText(nullptr, true, &enabled), 59780u);
    EXPECT_FALSE(enabled);
}

}  // namespace ptsearch_test
