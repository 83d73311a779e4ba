// Observer mode against the real mission client fed by messages 412 and 413
// through the codec: the list's groups and entries across reloads, the card,
// the selection dialog's requests (141, 140) and its pending observe, the
// auto-observe countdown with the rotation, the observer panel, and the
// game view's row 26 and child 86.
#include "gmskfixture.h"

#include "base/rtl/random.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "vx/const/constmission.h"
#include "vx/const/consttime.h"
#include "vx/const/programmer/constguild.h"
#include "vx/mission/msclicomp.h"
#include "vx/ui/game/gmcam.h"
#include "vx/ui/game/gmview.h"
#include "vx/ui/game/observe/obgamelist.h"
#include "vx/ui/game/observe/obgameselect.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace observe_test {

using game::MsgBuilder;

constexpr uint32_t MAP = 12;

struct Team {
    uint32_t       flags, color;
    const wchar_t* name;
};
struct Game {
    uint32_t          key, minutes, category, event;
    std::vector<Team> teams;
    uint32_t          mission = MAP;
};

MsgBuilder Match(const Game& g) {
    MsgBuilder m(412);
    m.U32(g.key).U32(g.mission).U32(g.minutes).U32(g.category).U32(g.event).U32(0).U32((uint32_t)g.teams.size());
    for (unsigned i = 0; i < MISSION_OBSERVE_TEAMS; ++i) {
        const Team t = i < g.teams.size() ? g.teams[i] : Team{0, 0, L""};
        m.U32(t.flags).U32(t.color);
        for (uint32_t w = 0; w < MISSION_TABARD_WORDS; ++w)
            m.U32(i < g.teams.size() ? w + 1 : 0);
        m.Text(t.name, MISSION_OBSERVE_NAME_CHARS);
    }
    return m;
}

MissionObserveMatch Record(uint32_t category, uint32_t event, uint32_t mission = MAP) {
    MissionObserveMatch m = {};
    m.mission = mission;
    m.values[0] = category;
    m.values[1] = event;
    return m;
}

class ObserveTest : public gmskfix::SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        mission = LinksProgram<MissionCliLinks>();
        mission.gameSend = LinksGet<CharCliLinks>().gameSend;
        previousMission = LinksSet<MissionCliLinks>(&mission);
        MissionCliRegister();
        ObAutoObserveResetForTest();
        record.Take();
        Log();
    }
    void TearDown() override {
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
        ObAutoObserveResetForTest();
        MissionCliReset();
        MissionCliUnregister();
        LinksSet<MissionCliLinks>(previousMission);
        SkillTest::TearDown();
    }
    void Publish(const std::vector<Game>& games) {
        for (const Game& g : games)
            Send(Match(g));
        Send(MsgBuilder(413));
        Pass();
    }
    void Open(Vec2 size = {600, 500}) {
        dialog = Control(Parent(), ObGameSelectProc, 0, {100, 100}, size, GMVIEW_DLG_OBSERVE_SELECT + GMVIEW_DLG_CODE);
        ASSERT_TRUE(dialog);
        Pass();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(dialog, code); }
    FrameId List() const { return Child(OB_SELECT_CHILD_LIST); }
    FrameId Card() const { return FrameGetChild(List(), OB_LIST_CHILD_CARD); }
    FrameId Group(uint32_t category) const {
        FrameId group = 0;
        FrameSendMsg(List(), OB_LIST_MSG_GET_GROUP, &category, &group);
        return group;
    }
    FrameId Entry(uint32_t category, uint32_t key) const {
        const FrameId group = Group(category);
        return group ? CtlFrameListGetItemFrameId(FrameGetChild(group, OB_GROUP_CHILD_ENTRIES), (int32_t)key) : 0;
    }
    void Choose(uint32_t category, uint32_t key) {
        CtlFrameListSelectItem(FrameGetChild(Group(category), OB_GROUP_CHILD_ENTRIES), (int32_t)key);
        Pass();
    }
    uint32_t Selected() const {
        uint32_t key = 99;
        FrameSendMsg(dialog, OB_SELECT_MSG_GET_SELECTED, nullptr, &key);
        return key;
    }
    bool ObserveEnabled() const { return FrameIsEnabled(Child(OB_SELECT_CHILD_OBSERVE)); }
    std::vector<uint32_t> Keys(uint32_t which) const {
        TArray<uint32_t> keys;
        const ObKeyCollect collect = {which, &keys};
        FrameSendMsg(List(), OB_LIST_MSG_COLLECT, &collect, nullptr);
        return std::vector<uint32_t>(keys.begin(), keys.end());
    }
    std::string Sent() {
        std::string out;
        for (const std::string& line : record.Take("send "))
            out += (out.empty() ? "" : " | ") + line;
        return out;
    }
    static std::string TextOf(FrameId text) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(text, &coded);
        return game::CodedTree(coded.Ptr());
    }

    FrameId                dialog = 0;
    MissionCliLinks        mission = {};
    const MissionCliLinks* previousMission = nullptr;
};

// ---- the tables ----------------------------------------------------------------------

uint32_t FindMap(const std::function<bool(uint32_t, const MissionClientData&)>& test) {
    for (uint32_t map = 1; map < MISSIONS; ++map)
        if (test(map, *ConstMissionGetClientData(map)))
            return map;
    return MISSIONS;
}

TEST(ObGameTables, CategoriesPreferencesNamesAndIcons) {
    struct Cat {
        uint32_t category, event, list;
        unsigned pref;
    };
    for (const Cat& c : {Cat{0, 1, 0, 27}, Cat{0, 24, 0, 27}, Cat{9, 0, 1, 28}, Cat{8, 5, 2, 29}, Cat{1, 0, 7, 34},
                         Cat{5, 0, 8, 35}, Cat{6, 0, 9, 0}, Cat{0, 0, 10, 0}, Cat{0, 25, 12, 0}, Cat{0, 100, 12, 0},
                         Cat{10, 0, 13, 0}, Cat{0xFFFFFFFF, 3, 13, 0}}) {
        const MissionObserveMatch game = Record(c.category, c.event);
        EXPECT_EQ(ObGameListGetCategory(game), c.list) << c.category << "/" << c.event;
        EXPECT_EQ(ObGameCategoryGetPref(c.list), c.pref) << c.list;
    }
    EXPECT_EQ(game::CodedTree(ObGameCategoryGetName(0, Record(0, 3))), "2663");
    EXPECT_EQ(game::CodedTree(ObGameCategoryGetName(1, Record(9, 0))), "69104");
    EXPECT_EQ(game::CodedTree(ObGameCategoryGetName(12, Record(0, 100))), "2697");
    EXPECT_EQ(game::CodedTree(ObGameCategoryGetName(12, Record(0, 30))), "2670(n1=30)");
    EXPECT_EQ(game::CodedTree(ObGameCategoryGetName(13, Record(11, 0))), "2670(n1=11)");

    struct Icon {
        uint32_t event, icon;
    };
    for (const Icon& i : {Icon{1, 22}, Icon{2, 23}, Icon{3, 24}, Icon{4, 4}, Icon{12, 12}, Icon{13, 29}, Icon{14, 28}})
        EXPECT_EQ(ObGameEntryGetIcon(Record(0, i.event)), i.icon) << i.event;
    const uint32_t type3 = FindMap([](uint32_t, const MissionClientData& r) { return r.mapType == 3; });
    const uint32_t type16 = FindMap([](uint32_t, const MissionClientData& r) { return r.mapType == 16; });
    const uint32_t big = FindMap([](uint32_t m, const MissionClientData& r) {
        return m != 75 && r.mapType != 3 && r.mapType != 16 && r.carried4 >= 7; });
    const uint32_t small = FindMap([](uint32_t m, const MissionClientData& r) {
        return m != 75 && r.mapType != 3 && r.mapType != 16 && r.carried4 >= 1 && r.carried4 <= 6; });
    const uint32_t none = FindMap([](uint32_t m, const MissionClientData& r) {
        return m != 75 && r.mapType != 3 && r.mapType != 16 && r.carried4 == 0; });
    ASSERT_TRUE(type3 < MISSIONS && big < MISSIONS && small < MISSIONS && none < MISSIONS);
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, type3)), 0u);
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 15, type3)), 0u) << "events 15 and up go by the map";
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 5, type3)), 5u) << "an event's icon wins";
    if (type16 < MISSIONS) {
        EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, type16)), 30u);
    }
    if (ConstMissionGetClientData(75)->mapType != 3 && ConstMissionGetClientData(75)->mapType != 16) {
        EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, 75)), 3u);
    }
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, big)), 2u);
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, small)), 1u);
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, none)), OB_ICON_NONE);
    EXPECT_EQ(ObGameEntryGetIcon(Record(0, 0, MISSIONS)), OB_ICON_NONE) << "a map past the table";
}

// ---- the rotation ---------------------------------------------------------------------

// Three eligible games are each taken once before any repeats; a repeat is
// never the game just taken while another is possible; excluded keys are
// never taken, also while still pending.
TEST(ObAutoObserve, EachOnceThenNeverTheCurrentAndNeverExcluded) {
    ObAutoObserveResetForTest();
    RandomSeed(3, 5);
    const uint32_t keys[] = {11, 22, 33};
    ObAutoObserveUpdate(keys, 3);
    std::set<uint32_t> first;
    uint32_t last = 0;
    for (int i = 0; i < 3; ++i)
        first.insert(last = ObAutoObservePickNext());
    EXPECT_EQ(first, (std::set<uint32_t>{11, 22, 33}));
    for (int i = 0; i < 12; ++i) {
        const uint32_t next = ObAutoObservePickNext();
        EXPECT_NE(next, last);
        EXPECT_TRUE(first.count(next)) << next;
        last = next;
    }
    // 44 joins but is excluded: never taken; the others go on.
    const uint32_t more[] = {11, 22, 33, 44};
    ObAutoObserveUpdate(more, 4);
    const uint32_t excluded[] = {44, 22};
    ObAutoObserveSetExcluded(excluded, 2);
    for (int i = 0; i < 10; ++i) {
        const uint32_t next = ObAutoObservePickNext();
        EXPECT_TRUE(next == 11 || next == 33) << next;
        EXPECT_NE(next, last);
        last = next;
    }
    // Only the current one left: nothing.
    const uint32_t alone[] = {last};
    ObAutoObserveUpdate(alone, 1);
    ObAutoObserveSetExcluded(nullptr, 0);
    EXPECT_EQ(ObAutoObservePickNext(), 0u);
    ObAutoObserveResetForTest();
}

// The game just watched leaves the list and one watched before stays: the
// walk at the start of the history takes it (it answered nothing, and the
// countdown restarted for as long as the list stayed so).
TEST(ObAutoObserve, TheOneWatchedGameLeftIsTakenAgain) {
    ObAutoObserveResetForTest();
    RandomSeed(5, 9);
    const uint32_t both[] = {11, 22};
    ObAutoObserveUpdate(both, 2);
    const uint32_t first = ObAutoObservePickNext(), second = ObAutoObservePickNext();
    ASSERT_EQ(first + second, 33u);
    ASSERT_EQ(ObAutoObserveGetState().cursor, 0u);
    ObAutoObserveUpdate(&first, 1);
    EXPECT_EQ(ObAutoObservePickNext(), first);
    EXPECT_EQ(ObAutoObservePickNext(), 0u) << "and then nothing: it is the current game";
    ObAutoObserveResetForTest();
}

// Random updates, exclusions and picks against what the rotation promises:
// a waiting game is always taken first; a pick is eligible and not
// excluded; a repeat from the history is never the current game; the cursor
// stays within the history.  The sessions are left for the independent model
// tests/ui/obrotation_model.py (ctest ui_obrotation_model), which replays
// them with the same generator and must make the same picks.
TEST(ObAutoObserve, RandomSessionsKeepThePromises) {
    std::string sessions;
    auto note = [&](const char* what, const std::vector<uint32_t>& words) {
        sessions += what;
        for (uint32_t w : words)
            sessions += " " + std::to_string(w);
        sessions += "\n";
    };
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ObAutoObserveResetForTest();
        RandomSeed(seed, seed * 13 + 7);
        note("session", {seed, seed * 13 + 7});
        RandomLcg ops;
        RandomLcgSeed(&ops, seed);
        auto roll = [&](uint32_t n) { return RandomLcgNext(&ops) % n; };
        std::set<uint32_t> eligible, excluded;
        uint32_t current = 0;
        for (int step = 0; step < 300; ++step) {
            const uint32_t op = roll(10);
            if (op == 0) {
                std::vector<uint32_t> keys;
                for (uint32_t k = 1; k <= 8; ++k)
                    if (roll(3))
                        keys.push_back(k);
                ObAutoObserveUpdate(keys.data(), (unsigned)keys.size());
                note("update", keys);
                eligible.clear();
                eligible.insert(keys.begin(), keys.end());
            } else if (op == 1) {
                std::vector<uint32_t> keys;
                for (uint32_t k = 1; k <= 8; ++k)
                    if (!roll(4))
                        keys.push_back(k);
                ObAutoObserveSetExcluded(keys.data(), (unsigned)keys.size());
                note("exclude", keys);
                excluded.clear();
                excluded.insert(keys.begin(), keys.end());
            } else {
                // A game waiting in this pass comes first; only a repeat from
                // the history must differ from the current game.
                const ObAutoObserveState before = ObAutoObserveGetState();
                bool fromPending = false;
                for (unsigned i = 0; i < before.pendingCount; ++i)
                    fromPending |= !excluded.count(before.pending[i]);
                const uint32_t next = ObAutoObservePickNext();
                SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
                if (fromPending) {
                    EXPECT_NE(next, 0u);
                }
                if (next) {
                    EXPECT_TRUE(eligible.count(next));
                    EXPECT_FALSE(excluded.count(next));
                    if (!fromPending) {
                        EXPECT_NE(next, current);
                    }
                    current = next;
                }
                const ObAutoObserveState s = ObAutoObserveGetState();
                EXPECT_LE(s.cursor, s.historyCount);
                note("pick", {next, s.cursor, s.historyCount});
            }
        }
    }
    ObAutoObserveResetForTest();
    ASSERT_TRUE(uih::WriteBesideProgram(L"obrotation", L"sessions.txt", sessions));
}

// ---- the dialog -------------------------------------------------------------------------

// Reloads change only the games that left or joined: a game kept keeps its
// entry frame and the selection; a group that empties goes; the removed
// selection is replaced by the first game; an empty table shows 832 with
// Observe disabled.  Two openings within 15 s ask the server once.
TEST_F(ObserveTest, ReloadsKeepEntriesAndTheSelection) {
    Open();
    EXPECT_EQ(Sent(), "send 141");
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    EXPECT_FALSE(FrameIsShown(List()));
    EXPECT_FALSE(ObserveEnabled());

    Publish({{1, 5, 9, 0, {}}, {2, 8, 2, 0, {}}, {3, 3, 0, 0, {}}, {4, 2, 2, 0, {}}});
    EXPECT_TRUE(FrameIsShown(List()));
    EXPECT_FALSE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    EXPECT_EQ(Selected(), 1u) << "the first game of the first group (list category 1)";
    EXPECT_TRUE(ObserveEnabled());
    EXPECT_EQ(Keys(OB_KEYS_ALL), (std::vector<uint32_t>{1, 4, 2, 3})) << "groups 1, 3, 10; the newest game first";

    Choose(3, 2);
    EXPECT_EQ(Selected(), 2u);
    const FrameId kept = Entry(3, 2);
    ASSERT_TRUE(kept);
    Publish({{2, 9, 2, 0, {}}, {3, 4, 0, 0, {}}, {5, 1, 8, 0, {}}});
    EXPECT_EQ(Entry(3, 2), kept);
    EXPECT_EQ(Selected(), 2u);
    EXPECT_FALSE(Group(1)) << "its last game left";
    EXPECT_EQ(Keys(OB_KEYS_ALL), (std::vector<uint32_t>{5, 2, 3}));

    // The selected game leaves: the first game is chosen again.
    Publish({{3, 4, 0, 0, {}}, {5, 1, 8, 0, {}}});
    EXPECT_EQ(Selected(), 5u);
    EXPECT_TRUE(ObserveEnabled());
    Publish({});
    EXPECT_EQ(Selected(), 0u);
    EXPECT_FALSE(ObserveEnabled());
    EXPECT_TRUE(FrameIsShown(Child(OB_SELECT_CHILD_EMPTY)));
    EXPECT_FALSE(FrameIsShown(List()));

    FrameDestroy(dialog);
    Open();
    EXPECT_EQ(Sent(), "") << "asked less than 15 s ago";
}

// Observe sends 140 and stays disabled while the request is pending, also
// when another game is chosen; the mission client ends an unanswered
// request at the dialog's next list request, and Observe works again.  A
// double click observes too.
TEST_F(ObserveTest, APendingObserveEndsAndObserveWorksAgain) {
    Open();
    Publish({{1, 5, 9, 0, {}}, {2, 8, 9, 0, {}}});
    record.Take();
    FrameNotify(Child(OB_SELECT_CHILD_OBSERVE), CTL_BTN_NOTIFY_CLICKED, 0, 0);
    EXPECT_EQ(Sent(), "send 140 1");
    EXPECT_FALSE(ObserveEnabled());
    Choose(1, 2);
    EXPECT_EQ(Selected(), 2u);
    EXPECT_FALSE(ObserveEnabled()) << "a request is pending";

    TimeAdvance(15000);
    for (int i = 0; i < 40 && !ObserveEnabled(); ++i)
        Pass(500);
    EXPECT_TRUE(ObserveEnabled());
    EXPECT_EQ(Sent(), "send 141");

    // A double click on an entry: the Observe button's click.
    FrameNotify(Entry(1, 2), 8, 0, 0);
    EXPECT_EQ(Sent(), "send 140 2");
    EXPECT_FALSE(ObserveEnabled());
}

// The card: both sides in their colours, a lone side against 834, the
// running time a minute on between 60 and 90 s, and hidden when the list is
// shorter than twice its height.
TEST_F(ObserveTest, TheCardShowsTheSidesAndTheRunningTime) {
    Open();
    Publish({{1, 5, 9, 0, {{2, 2, L"Ember Wardens"}, {0, 3, L"Tidecallers"}}}, {2, 8, 9, 0, {{0, 0, L"Stonebound"}}}});
    const FrameId card = Card();
    ASSERT_TRUE(FrameIsShown(card));
    const FrameId team1 = FrameGetChild(card, OB_CARD_CHILD_TEAM1), team2 = FrameGetChild(card, OB_CARD_CHILD_TEAM2);
    EXPECT_EQ(TextOf(team1), "8(s1='Ember Wardens')");
    EXPECT_EQ(TextOf(team2), "8(s1='Tidecallers')");
    uint32_t color = 0;
    FrameSendMsg(team1, CTL_TEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, ConstColorGetArgb2(2));
    FrameSendMsg(team2, CTL_TEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, ConstColorGetArgb2(3));
    const FrameId time = FrameGetChild(card, OB_CARD_CHILD_TIME);
    EXPECT_EQ(TextOf(time), "829(c1=" + game::CodedTree(ConstTimeFormatElapsedSecs(5 * 60)) + ")");

    TimeAdvance(59000);
    Pass(30000);
    EXPECT_EQ(TextOf(time), "829(c1=" + game::CodedTree(ConstTimeFormatElapsedSecs(5 * 60)) + ")");
    TimeAdvance(31000);
    Pass(30000);
    EXPECT_EQ(TextOf(time), "829(c1=" + game::CodedTree(ConstTimeFormatElapsedSecs(6 * 60)) + ")");

    Choose(1, 2);
    EXPECT_EQ(TextOf(team1), "8(s1='Stonebound')");
    EXPECT_EQ(TextOf(team2), "834");

    FrameSetRect(dialog, {100, 100}, {600, 260});
    Pass();
    EXPECT_FALSE(FrameIsShown(Card())) << "half the list is shorter than the card";
}

// The box follows preference 26: ticked at opening, the line counts from
// 00:15; with nothing to pick the countdown starts again; with games the
// dialog observes the rotation's pick at 15.0 s and the line stays at 00:00;
// unticking removes the line and ticking brings it back.
TEST_F(ObserveTest, AutoObserveCountsDownAndObservesTheNextGame) {
    PrefSetFlag(PREF_FLAG_OBSERVE_AUTO, 1);
    RandomSeed(9, 9);
    Open();
    record.Take();
    const FrameId autoBox = Child(OB_SELECT_CHILD_AUTO);
    const FrameId line = FrameGetChild(autoBox, OB_AUTO_CHILD_LINE);
    ASSERT_TRUE(line);
    EXPECT_NE(TextOf(line).find("'00',s2='15'"), std::string::npos) << TextOf(line);

    // Nothing to pick: the countdown runs again from 00:15.
    for (int i = 0; i < 15; ++i)
        Pass(1000);
    EXPECT_EQ(Sent(), "");
    EXPECT_NE(TextOf(line).find("'00',s2='15'"), std::string::npos) << TextOf(line);

    Publish({{1, 5, 9, 0, {}}, {2, 8, 2, 0, {}}});
    record.Take();
    int passes = 0;
    std::string sent;
    for (; passes < 20 && sent.empty(); ++passes) {
        Pass(1000);
        sent = Sent();
    }
    EXPECT_EQ(passes, 15) << "at 15.0 s";
    const uint32_t picked = ObAutoObserveGetState().current;
    EXPECT_TRUE(picked == 1 || picked == 2);
    EXPECT_EQ(sent, "send 140 " + std::to_string(picked));
    EXPECT_EQ(Selected(), picked);
    EXPECT_NE(TextOf(line).find("'00',s2='00'"), std::string::npos) << TextOf(line);

    FrameNotify(FrameGetChild(autoBox, OB_AUTO_CHILD_BOX), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_FALSE(FrameGetChild(autoBox, OB_AUTO_CHILD_LINE));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_OBSERVE_AUTO), 0u);
    FrameNotify(FrameGetChild(autoBox, OB_AUTO_CHILD_BOX), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_TRUE(FrameGetChild(autoBox, OB_AUTO_CHILD_LINE));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_OBSERVE_AUTO), 1u);
}

// The observer panel: the camera box sends 30 {on}, sets camera mode 8 and
// preference 24; the hide-UI toggle preference 25; both come back ticked.
TEST_F(ObserveTest, TheObserverPanelsBoxes) {
    const FrameId panel = Control(Parent(), ObObserveAutoProc, 0, {800, 500}, {130, 80}, 86);
    ASSERT_TRUE(panel);
    FrameNotify(FrameGetChild(panel, OB_PANEL_CHILD_CAMERA), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(Sent(), "send 30 1");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_OBSERVE_CAMERA), 1u);
    FrameNotify(FrameGetChild(panel, OB_PANEL_CHILD_HIDE_UI), CTL_BTN_NOTIFY_CHECKED, 0, 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_OBSERVE_HIDE_UI), 1u);
    FrameDestroy(panel);
    const FrameId again = Control(Parent(), ObObserveAutoProc, 0, {800, 500}, {130, 80}, 86);
    uint32_t checked = 0;
    FrameSendMsg(FrameGetChild(again, OB_PANEL_CHILD_HIDE_UI), CTL_BTN_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1u);
    FrameNotify(FrameGetChild(again, OB_PANEL_CHILD_CAMERA), CTL_BTN_NOTIFY_UNCHECKED, 0, 0);
    EXPECT_EQ(Sent(), "send 30 0");
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_OBSERVE_CAMERA), 0u);
    FrameDestroy(again);
}

// The game view opens the dialog as row 26 and, on an observer's map, shows
// the panel as child 86.
TEST_F(ObserveTest, TheGameViewOpensTheDialogAndThePanel) {
    Send(MsgBuilder(408).U32(5).U32(MAP).U32(MISSION_MAP_OUTPOST).U32(1).U32(0).U32(1));
    // The program's observer reading: the mission client's, from 408.
    GmViewLinks viewLinks = uih::GameMapViewLinks();
    viewLinks.missionIsObserver = LinksProgram<GmViewLinks>().missionIsObserver;
    TLinksSwap<GmViewLinks> swap(viewLinks);
    const FrameId gm = uih::GameViewCreate();
    ASSERT_TRUE(gm);
    Pass();
    const FrameId d = GmViewShowFloatingDialog(gm, GMVIEW_DLG_OBSERVE_SELECT, true, 0);
    ASSERT_TRUE(d);
    EXPECT_TRUE(FrameHasClass(d, ObGameSelectProc));
    EXPECT_EQ(Sent(), "send 141");
    const FrameId panel = FrameGetChild(gm, 86);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(FrameHasClass(panel, ObObserveAutoProc));
    FrameDestroy(gm);
}

}  // namespace observe_test
