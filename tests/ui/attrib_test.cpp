// The character sheet and the attribute list over the real character and
// mission clients fed by the server's messages through the codec: the
// buttons' point rules and the requests they send, the rank's colours, the
// list's rows, the window's pages, experience bar and account line, and
// the faction and title pages with their order, check boxes and requests.
#include "gmskfixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "vx/agentview/avchar.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/programmer/constchar.h"
#include "vx/const/constmission.h"
#include "vx/const/consttitle.h"
#include "vx/ui/controls/uictlinput.h"
#include "vx/ui/controls/uictltip.h"
#include "vx/ui/game/attributes/attribframe.h"
#include "vx/ui/game/attributes/attriblist.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/hud/gmaccountpoints.h"
#include "vx/ui/game/hud/gmposse.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace attrib_test {

using gmskfix::CONTROLLED;
using Strings = std::vector<std::string>;
using namespace game::charmsg;

// A map of the constant table whose row passes the test (CONST_MAPS: none).
uint32_t FindMap(const std::function<bool(const MissionClientData&)>& test) {
    for (uint32_t map = 1; map < CONST_MAPS; ++map)
        if (const MissionClientData* row = ConstMissionGetClientData(map))
            if (test(*row))
                return map;
    return CONST_MAPS;
}

class AttribTest : public gmskfix::MissionSkillTest {
protected:
    void SetUp() override {
        MissionSkillTest::SetUp();
        AttribFrameResetPage();
        // Profession 1's attributes are 17 to 21, profession 2's 22 to 25
        // (23, its primary, is not the secondary's).
        Send(Professions(CONTROLLED, 1, 2));
        Enter(MISSION_MAP_OUTPOST, 3);
        record.Take();
        Asked();
    }
    void TearDown() override {
        if (window)
            FrameDestroy(window);
        Pass();
        MissionSkillTest::TearDown();
    }
    void Enter(uint32_t kind, uint32_t map, bool pvp = false) {
        charLinks->mapKind = kind;
        Send(game::MsgBuilder(408).U32(5).U32(map).U32(kind).U32(1).U32(0).U32(0));
        if (pvp)
            Send(game::MsgBuilder(392));
    }
    // The coded tree of the last text the frame asked to decode ("" none).
    static std::string TextOf(FrameId f) {
        for (auto it = s_asks.rbegin(); it != s_asks.rend(); ++it)
            if (it->frameId == f)
                return gmskfix::Tree(it->coded.c_str());
        return "";
    }
    static FrameId PageList(FrameId page) { return CtlViewGetPage(FrameGetChild(page, ATTRIB_PAGE_CHILD_VIEW)); }
    // The item codes of a frame list in order, "-" before hidden ones.
    static std::string Codes(FrameId list) {
        std::string out;
        int32_t code = 0;
        for (FrameId row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_FIRST, 0, &code); row;
             row = CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_RELATION_NEXT, code, &code))
            out += (out.empty() ? "" : " ") + std::string(FrameIsShown(row) ? "" : "-") + std::to_string(code);
        return out;
    }
    void Stats(std::initializer_list<std::pair<unsigned, uint32_t>> values) {
        std::vector<uint32_t> words(CHAR_STATS, 0);
        for (const auto& v : values)
            words[v.first] = v.second;
        game::MsgBuilder m(232);
        for (uint32_t w : words)
            m.U32(w);
        Send(m);
    }
    Strings Sent() { return record.Take("send "); }
    void ClickAt(FrameId f) {
        Pass();
        const FrameRectF r = Placed(f);
        const Vec2 at = FrameMapPoint(f, {(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
        Press(at);
        Release(at);
        Pass();
    }

    FrameId window = 0;
};

// ---- The buttons ----------------------------------------------------------------

// Each case: the rank of attribute 18 (profession 1's), the free points, the
// map, then the buttons' shown and enabled states and labels.
TEST_F(AttribTest, ButtonsFollowThePointRules) {
    const uint32_t barred = FindMap([](const MissionClientData& r) { return (r.flags & 0x40000) != 0; });
    ASSERT_LT(barred, CONST_MAPS);
    struct Case {
        const char* name;
        uint32_t    rank, free, kind, map;
        bool        pvp;
        bool        decShown, decEnabled, incShown, incEnabled;
        uint32_t    refund, cost;
    } cases[] = {
        {"rank 0 in an outpost", 0, 30, MISSION_MAP_OUTPOST, 3, false, false, false, true, true, 0, 1},
        {"rank 12", 12, 30, MISSION_MAP_OUTPOST, 3, false, true, true, false, false, 20, 0},
        {"free points equal to the cost", 5, 6, MISSION_MAP_OUTPOST, 3, false, true, true, true, true, 5, 6},
        {"one point short", 5, 5, MISSION_MAP_OUTPOST, 3, false, true, true, true, false, 5, 6},
        {"explorable area", 3, 30, MISSION_MAP_GAME, 3, false, true, false, true, true, 3, 4},
        {"player-versus-player game", 3, 30, MISSION_MAP_GAME, 3, true, true, true, true, true, 3, 4},
        {"flag 0x40000 in an explorable area", 3, 30, MISSION_MAP_GAME, barred, false, true, false, true, false, 3, 4},
        {"flag 0x40000 in an outpost", 3, 30, MISSION_MAP_OUTPOST, barred, false, true, true, true, true, 3, 4},
        {"rank 7 costs 9", 7, 30, MISSION_MAP_OUTPOST, 3, false, true, true, true, true, 7, 9},
        {"rank 11 costs 20", 11, 30, MISSION_MAP_OUTPOST, 3, false, true, true, true, true, 16, 20},
    };
    const FrameId parent = Parent();
    for (const Case& c : cases) {
        Enter(c.kind, c.map, c.pvp);
        Send(AttribSet(CONTROLLED, 18, c.rank, c.rank));
        Send(AttribPointsFree(CONTROLLED, c.free));
        const AttribRowParam param = {CONTROLLED, 18};
        const FrameId dec = Control(parent, AttribBtnDecProc, 0, {10, 10}, {32, 32}, 1, (uintptr_t)&param);
        const FrameId inc = Control(parent, AttribBtnIncProc, 0, {50, 10}, {32, 32}, 2, (uintptr_t)&param);
        Pass();
        const FrameId d = FrameGetChild(dec, ATTRIB_BTN_CHILD_BUTTON), i = FrameGetChild(inc, ATTRIB_BTN_CHILD_BUTTON);
        EXPECT_EQ(FrameIsShown(d) != 0, c.decShown) << c.name;
        EXPECT_EQ(FrameIsShown(i) != 0, c.incShown) << c.name;
        if (c.decShown) {
            EXPECT_EQ(FrameIsEnabled(d) != 0, c.decEnabled) << c.name;
            EXPECT_EQ(TextOf(d), "4(n1=" + std::to_string(c.refund) + ")") << c.name;
        }
        if (c.incShown) {
            EXPECT_EQ(FrameIsEnabled(i) != 0, c.incEnabled) << c.name;
            EXPECT_EQ(TextOf(i), "4(n1=" + std::to_string(c.cost) + ")") << c.name;
        }
        FrameDestroy(dec);
        FrameDestroy(inc);
        if (c.pvp)
            MissionCliReset();
    }
}

// A click raises or lowers through the character client: its prediction
// updates the buttons and the rank at once, and it sends 13 or 12.
TEST_F(AttribTest, ClicksSendTheRequestsAndTheRankFollows) {
    Send(AttribSet(CONTROLLED, 18, 2, 2));
    const AttribRowParam param = {CONTROLLED, 18};
    const FrameId parent = Parent();
    const FrameId dec = Control(parent, AttribBtnDecProc, 0, {10, 10}, {32, 32}, 1, (uintptr_t)&param);
    const FrameId inc = Control(parent, AttribBtnIncProc, 0, {50, 10}, {32, 32}, 2, (uintptr_t)&param);
    const FrameId level = Control(parent, AttribLevelProc, 0, {90, 10}, {40, 20}, 3, (uintptr_t)&param);
    const FrameId text = FrameGetChild(level, ATTRIB_LEVEL_CHILD_TEXT);
    Pass();
    record.Take();
    ClickAt(FrameGetChild(inc, ATTRIB_BTN_CHILD_BUTTON));
    EXPECT_EQ(Sent(), Strings{"send 13 12 0 18"});
    EXPECT_EQ(TextOf(text), "4(n1=3)");
    EXPECT_EQ(TextOf(FrameGetChild(inc, ATTRIB_BTN_CHILD_BUTTON)), "4(n1=4)");
    EXPECT_EQ(TextOf(FrameGetChild(dec, ATTRIB_BTN_CHILD_BUTTON)), "4(n1=3)");
    ClickAt(FrameGetChild(dec, ATTRIB_BTN_CHILD_BUTTON));
    EXPECT_EQ(Sent(), Strings{"send 12 12 1 18"});

    // The rank's colour: effective against bought.
    struct Case {
        int32_t  base, value;
        uint32_t shown, color;
    } cases[] = {
        {4, 6, 6, ATTRIB_COLOR_ABOVE}, {4, 2, 2, ATTRIB_COLOR_BELOW}, {4, 4, 4, ATTRIB_COLOR_EQUAL},
        {0, 0, 0, ATTRIB_COLOR_EQUAL},
    };
    for (const Case& c : cases) {
        Send(AttribConfirm(CONTROLLED, 0));
        Send(AttribConfirm(CONTROLLED, 1));
        Send(AttribSet(CONTROLLED, 18, (uint32_t)c.base, (uint32_t)c.value));
        EXPECT_EQ(TextOf(text), "4(n1=" + std::to_string(c.shown) + ")") << c.base << " " << c.value;
        EXPECT_EQ(CtlTextGetColor(text), c.color) << c.base << " " << c.value;
    }
    // Values the client refuses change nothing and assert nothing.
    Asked();
    Send(AttribSet(CONTROLLED, 18, 200, 200));
    Send(AttribSet(CONTROLLED, 60, 1, 1));
    EXPECT_EQ(TextOf(text), "");
}

// ---- The list -------------------------------------------------------------------

TEST_F(AttribTest, ListRowsFollowTheAgentAndTheClient) {
    window = Control(Parent(), AttribListProc, 0, {100, 100}, {300, 400});
    FrameSendMsg(window, ATTRIB_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
    Pass();
    const FrameId list = CtlViewGetPage(FrameGetChild(window, ATTRIB_LIST_CHILD_VIEW));
    ASSERT_TRUE(list);
    EXPECT_EQ(Codes(list), "17 18 19 20 21 22 24 25");
    EXPECT_TRUE(FrameHasClass(FrameGetChild(window, ATTRIB_LIST_CHILD_VIEW), UiCtlPanelSkinProc));
    const FrameId row18 = CtlFrameListGetItemFrameId(list, 18);
    ASSERT_TRUE(row18);
    EXPECT_TRUE(FrameGetChild(row18, ATTRIB_ROW_CHILD_NAME));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(FrameGetChild(row18, ATTRIB_ROW_CHILD_INC), ATTRIB_BTN_CHILD_BUTTON),
                              AttribBtnSkinProc));

    // The same agent again keeps the rows.
    FrameSendMsg(window, ATTRIB_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
    EXPECT_EQ(CtlFrameListGetItemFrameId(list, 18), row18);

    // A new secondary: the profession broadcast refills in id order before
    // the client has the new attributes, which then come at the end.
    Send(Professions(CONTROLLED, 1, 3, 1));
    EXPECT_EQ(Codes(list), "17 18 19 20 21 15 13 14");
    EXPECT_NE(CtlFrameListGetItemFrameId(list, 18), row18) << "the rows were made again";
    FrameSendMsg(window, ATTRIB_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)0, nullptr);
    EXPECT_EQ(Codes(list), "");
}

// ---- The window -----------------------------------------------------------------

// The experience bar within the level (levels 1, 2 and 20 to 23 start at
// 2000, 4600, 154000, 168000, 182600 and 197600); past the level table's
// end the bar is full.
TEST_F(AttribTest, ExperienceBarWithinTheLevel) {
    struct Case {
        uint32_t experience, maximum, value;
    } cases[] = {
        {2000, 2600, 0},       {4599, 2600, 2599},    {4600, 3200, 0},      {154000, 14000, 0},
        {168000, 14600, 0},    {182600, 15000, 0},    {197600, 15000, 0},   {197601, 15000, 1},
        {0xFFFFFFFFu, 1, 1},
    };
    for (const Case& c : cases) {
        uint32_t maximum = 0, value = 0;
        AttribExperienceBar(c.experience, &maximum, &value);
        EXPECT_EQ(maximum, c.maximum) << c.experience;
        EXPECT_EQ(value, c.value) << c.experience;
    }
}

TEST_F(AttribTest, WindowPagesExperienceAndLayout) {
    Stats({{0, 4700}, {9, 2}});
    const FrameId parent = Parent();
    window = Control(parent, AttributesProc, 0x20, {100, 100}, {400, 500}, 7);
    Pass();
    const FrameId pages = FrameGetChild(window, ATTRIB_CHILD_PAGES);
    ASSERT_TRUE(pages);
    EXPECT_EQ(CtlPageGetCurrent(pages), ATTRIB_PAGE_FACTIONS) << "the first opening of a run";
    EXPECT_TRUE(FrameHasClass(CtlPageGetPage(pages, ATTRIB_PAGE_TITLES), AttribTitlesProc));
    EXPECT_TRUE(FrameHasClass(CtlPageGetPage(pages, ATTRIB_PAGE_ACCOUNT), UiCtlViewProc));

    // The doll at the top left, 52 x 52; the name 10 right of it and 8 down.
    const FrameRectF doll = Placed(FrameGetChild(window, ATTRIB_CHILD_DOLL));
    EXPECT_EQ(doll.x1 - doll.x0, 52);
    EXPECT_EQ(doll.y1 - doll.y0, 52);
    Vec2 client = {0, 0};
    FrameGetLayoutInfo(window, nullptr, &client, nullptr, nullptr);
    const FrameRectF name = Placed(FrameGetChild(window, ATTRIB_CHILD_NAME));
    EXPECT_EQ(name.x0, doll.x1 + 10);
    EXPECT_EQ(doll.y1 - name.y1, 8);

    // The professions line follows the agent view's professions: both
    // names, the primary's alone, or nothing.
    const FrameId professions = FrameGetChild(window, ATTRIB_CHILD_PROFESSIONS);
    const std::string first = std::to_string(ConstCharGetProfessionName(1));
    const std::string second = std::to_string(ConstCharGetProfessionName(2));
    AvCharDataSetProfessions(CONTROLLED, 1, 2);
    EXPECT_EQ(TextOf(professions), "767(c1=" + first + ",c2=" + second + ")");
    AvCharDataSetProfessions(CONTROLLED, 1, 0);
    EXPECT_EQ(TextOf(professions), first);
    AvCharDataSetProfessions(CONTROLLED, 0, 0);
    EXPECT_EQ(gmskfix::Tree(AttribProfessionsText()), "");

    // The experience bar: 100 into level 2, and it follows the statistic.
    const FrameId bar = FrameGetChild(FrameGetChild(window, ATTRIB_CHILD_STATS), ATTRIB_STATS_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMaximum(bar), 3200u);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 100u);
    EXPECT_EQ(TextOf(bar), "776(n1=4700)");
    Stats({{0, 7900}, {9, 3}});
    EXPECT_EQ(CtlProgressGetMaximum(bar), 3800u);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 100u);
    EXPECT_EQ(gmskfix::Tree(AttribExperienceTipText()), "774(n1=3700)");
    Stats({{0, 7900}, {9, 20}});
    EXPECT_EQ(gmskfix::Tree(AttribExperienceTipText()), "775(n1=3700)");

    // Closed on the titles page, it opens there again.
    CtlPageShowPage(pages, ATTRIB_PAGE_TITLES);
    FrameDestroy(window);
    Pass();
    EXPECT_EQ(AttribFrameGetPage(), ATTRIB_PAGE_TITLES);
    window = Control(parent, AttributesProc, 0x20, {100, 100}, {400, 500}, 7);
    Pass();
    EXPECT_EQ(CtlPageGetCurrent(FrameGetChild(window, ATTRIB_CHILD_PAGES)), ATTRIB_PAGE_TITLES);
}

// The account line shows only with a name; the layout closes the gap.
TEST_F(AttribTest, AccountLineOnlyWithAName) {
    const FrameId parent = Parent();
    window = Control(parent, AttribAccountPageProc, 0, {100, 100}, {300, 300});
    Pass();
    const FrameId line = FrameGetChild(window, ATTRIB_ACCOUNT_CHILD_NAME);
    const FrameId text = FrameGetChild(window, ATTRIB_ACCOUNT_CHILD_TEXT);
    EXPECT_FALSE(FrameIsShown(line));
    const float top = Placed(text).y1;
    Send(AccountName(L"Ilsa"));
    Pass();
    EXPECT_TRUE(FrameIsShown(line));
    EXPECT_LT(Placed(text).y1, top);
    // The account group holds the account points of kind 2.
    const FrameId rows = FrameGetChild(FrameGetChild(window, ATTRIB_ACCOUNT_CHILD_GROUP), ATTRIB_GROUP_CHILD_LIST);
    EXPECT_TRUE(FrameHasClass(CtlFrameListGetItemFrameId(rows, 2), GmAccountPointsProc));
    Send(game::MsgBuilder(49).Text(L"", 32));
    Pass();
    EXPECT_FALSE(FrameIsShown(line));
    EXPECT_EQ(Placed(text).y1, top);
}

// ---- The faction page -----------------------------------------------------------

TEST_F(AttribTest, FactionRowsByWorldAndEarnedTotals) {
    const FrameId parent = Parent();
    window = Control(parent, AttribFactionPageProc, 0, {100, 100}, {300, 300});
    Pass();
    const FrameId list = PageList(window);
    EXPECT_EQ(Codes(list), "2 -0 -1 -3");
    const FrameId only = CtlFrameListGetItemFrameId(list, 2);
    EXPECT_FALSE(FrameGetChild(only, ATTRIB_FACTION_CHILD_SEPARATOR)) << "first and last: no separator";
    EXPECT_EQ(Placed(FrameGetChild(only, ATTRIB_FACTION_CHILD_ICON)).y1, Placed(only).y1 - Placed(only).y0)
        << "no top inset";

    // A maximum of 0: an empty bar labelled with the amount and 0.
    const FrameId bar = FrameGetChild(only, ATTRIB_FACTION_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMaximum(bar), 0u);
    EXPECT_EQ(TextOf(bar), "31262(n1=0,n2=0)");
    Send(Words(237, {11, 40}));
    Send(Words(235, {100}));
    Pass();
    EXPECT_EQ(CtlProgressGetMaximum(bar), 100u);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 40u);

    // The first point of faction 3 shows the others, the always-shown first.
    Send(Words(237, {6, 1}));
    Pass();
    EXPECT_EQ(Codes(list), "2 0 1 3");
    EXPECT_TRUE(FrameGetChild(only, ATTRIB_FACTION_CHILD_SEPARATOR));
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ATTRIB_FACTION_CHILD_SEPARATOR));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 0), ATTRIB_FACTION_CHILD_SEPARATOR));
}

TEST_F(AttribTest, FactionRowsOnTheirWorldsMaps) {
    const uint32_t map = FindMap([](const MissionClientData& r) { return r.regionKind == ATTRIB_FACTION_WORLD; });
    ASSERT_LT(map, CONST_MAPS);
    Enter(MISSION_MAP_OUTPOST, map);
    window = Control(Parent(), AttribFactionPageProc, 0, {100, 100}, {300, 300});
    Pass();
    EXPECT_EQ(Codes(PageList(window)), "2 0 1 3");
    EXPECT_EQ(AttribFactionGet(4), nullptr);
    EXPECT_EQ(AttribFactionGetMax(4), 0u);
}

// ---- The title page -------------------------------------------------------------

// Titles: values {flags, amount, tier, tier start, next tier, next, extra,
// lowest shown tier}; tiers 1 to 4 have ranks 1 to 4, tier 5 none.
class AttribTitleTest : public AttribTest {
protected:
    void SetUp() override {
        AttribTest::SetUp();
        for (uint32_t tier = 1; tier <= 5; ++tier)
            Send(game::MsgBuilder(242).U32(tier).U32(0).U32(tier == 5 ? 0 : tier).Text(TextEncode(900 + tier), 8));
    }
    void Title(uint32_t title, std::vector<uint32_t> values) {
        Send(TitleSet(title, values, TextEncode(910), TextEncode(911)));
    }
};

TEST_F(AttribTitleTest, TheTitleOrder) {
    Title(1, {0, 50, 1, 0, 2, 100, 0, 0});      // rank 1, half way
    Title(2, {0, 10, 2, 0, 3, 100, 0, 0});      // rank 2, a tenth
    Title(3, {0, 500, 4, 0, 5, 0xFFFFFFFF, 0, 0});  // maxed
    Title(4, {1, 700, 1, 0, 2, 1000, 0, 0});    // tenths, rank 1
    Title(5, {0, 70, 5, 0, 1, 100, 0, 0});      // no rank
    Title(6, {0, 0, 1, 0, 2, 100, 0, 0});       // not earned: no row
    Title(7, {0, 80, 1, 80, 2, 80, 0, 0});      // a span of 0: progress 0
    window = Control(Parent(), AttribTitlesProc, 0, {100, 100}, {300, 400});
    Pass();
    const FrameId list = PageList(window);
    EXPECT_EQ(Codes(list), "3 2 1 7 4 5");

    // Equal progress: the row placed later goes after the ones there.
    Title(8, {0, 50, 1, 0, 2, 100, 0, 0});
    Pass();
    EXPECT_EQ(Codes(list), "3 2 1 8 7 4 5");
    // A title that moves is placed again.
    Title(7, {0, 95, 1, 80, 2, 100, 0, 0});
    Pass();
    EXPECT_EQ(Codes(list), "3 2 7 1 8 4 5");
    Title(6, {0, 100, 4, 0, 5, 0xFFFFFFFF, 0, 0});
    Pass();
    EXPECT_EQ(Codes(list), "3 6 2 7 1 8 4 5") << "a title newly earned goes to its place";
    EXPECT_FALSE(FrameGetChild(CtlFrameListGetItemFrameId(list, 5), ATTRIB_TITLE_CHILD_SEPARATOR));
    EXPECT_TRUE(FrameGetChild(CtlFrameListGetItemFrameId(list, 3), ATTRIB_TITLE_CHILD_SEPARATOR));

    const AttribTitleKey zero = AttribTitleKeyOf(7, 1);
    EXPECT_FALSE(zero.progress != zero.progress) << "no NaN";
    const uint32_t span0[CHAR_TITLE_VALUES] = {0, 80, 1, 80, 2, 80, 0, 0};
    const uint32_t below[CHAR_TITLE_VALUES] = {0, 10, 1, 80, 2, 100, 0, 0};
    const uint32_t tenths[CHAR_TITLE_VALUES] = {1, 1500, 1, 0, 2, 1000, 0, 0};
    EXPECT_EQ(AttribTitleProgress(span0), 0.0f);
    EXPECT_EQ(AttribTitleProgress(below), 0.0f);
    EXPECT_EQ(AttribTitleProgress(tenths), 1.0f);
}

// The box shows the displayed tier; checking requests the title (86),
// unchecking none (87); below the lowest shown tier there is no box.
TEST_F(AttribTitleTest, CheckBoxesAndTheirRequests) {
    Title(1, {0, 50, 2, 20, 3, 100, 0, 1});
    Title(2, {0, 50, 1, 20, 2, 100, 0, 3});
    window = Control(Parent(), AttribTitlesProc, 0, {100, 100}, {300, 400});
    Pass();
    const FrameId list = PageList(window);
    const FrameId box1 = FrameGetChild(CtlFrameListGetItemFrameId(list, 1), ATTRIB_TITLE_CHILD_CHECK);
    const FrameId box2 = FrameGetChild(CtlFrameListGetItemFrameId(list, 2), ATTRIB_TITLE_CHILD_CHECK);
    EXPECT_TRUE(FrameIsShown(box1));
    EXPECT_FALSE(FrameIsShown(box2));
    EXPECT_FALSE(CtlBtnIsChecked(box1));
    record.Take();
    ClickAt(box1);
    EXPECT_EQ(Sent(), Strings{"send 86 1"});
    Send(DisplayTitle(5, 2));
    EXPECT_TRUE(CtlBtnIsChecked(box1));
    ClickAt(box1);
    EXPECT_EQ(Sent(), Strings{"send 87"});
    // A press on the row away from the box clicks it; on a row without a
    // box it does nothing.
    const FrameId row1 = CtlFrameListGetItemFrameId(list, 1);
    const FrameRectF r = Placed(row1);
    const Vec2 at = FrameMapPoint(row1, {r.x1 - r.x0 - 4, 4}, 0);
    Press(at);
    Release(at);
    Pass();
    EXPECT_EQ(Sent(), Strings{"send 86 1"});
    const FrameId row2 = CtlFrameListGetItemFrameId(list, 2);
    const FrameRectF r2 = Placed(row2);
    const Vec2 at2 = FrameMapPoint(row2, {r2.x1 - r2.x0 - 4, 4}, 0);
    Press(at2);
    Release(at2);
    Pass();
    EXPECT_TRUE(Sent().empty());

    // The tips: the next tier and requirement, and from which tier a title
    // below its lowest shown one can be displayed; a tier without a name
    // reads text 3.
    EXPECT_EQ(gmskfix::Tree(AttribTitleTipText(1)), "911(c1=903,c2=4(n1=100))");
    EXPECT_EQ(gmskfix::Tree(AttribTitleTipText(2)), "911(c1=902,c2=4(n1=100)) + 7 + 32619(c1=903)");
    Title(3, {0, 500, 4, 0, 5, 0xFFFFFFFF, 0, 0});
    EXPECT_EQ(gmskfix::Tree(AttribTitleTipText(3)),
              "27531(c1=904,c2=" + std::to_string(ConstTitleGetClientData(3)->nameText) + ")");
    Title(4, {0, 50, 1, 0, 9, 100, 0, 0});
    EXPECT_EQ(gmskfix::Tree(AttribTitleTipText(4)), "911(c1=3,c2=4(n1=100))");
}


// Child 8 of the game view's dialogs is this window.
TEST_F(AttribTest, TheGameViewsAttributesDialogIsTheWindow) {
    PrefResetForTest();
    PrefInitialize();
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    Pass();
    const FrameId dialog = GmViewShowFloatingDialog(view, GMVIEW_DLG_ATTRIBUTES, true, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(FrameHasClass(dialog, AttributesProc));
    Pass();
    FrameDestroy(view);
    Pass();
}

}  // namespace attrib_test
