// The skill list's memory of open groups, the skill stat control and the
// skill card: group defaults, toggles and the attribute groups that open
// with a first point (attribute, hero and controlled-agent state from server
// messages through the codec), users past the 39 kept, the store made and
// reset by the program's UI context; the stats a skill shows and their
// values against rows of our own; the card's texts, tag form, stats, drag
// and the messages that rebuild it; the attribute tip, the character
// statistic and the upkeep tip against the character client's state.
#include "gmskfixture.h"
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlmarkupctl.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frameinputint.h"
#include "engine/frame/frinput.h"
#include "engine/text/text.h"
#include "vx/agentview/agentview.h"
#include "vx/agentview/avapi.h"
#include "vx/char/cli/charmsg.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/const/consttitle.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlskcard.h"
#include "vx/ui/game/controls/gmctlskimage.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/controls/gmctlskstat.h"
#include "vx/main/mainstart.h"
#include "vx/mission/msclictx.h"
#include "vx/ui/controls/uictlstat.h"
#include "vx/ui/game/gmcharstat.h"
#include "vx/ui/game/gmskdesc.h"
#include "vx/ui/game/gmskhelpers.h"
#include "vx/ui/game/gmtipcharattrib.h"
#include "vx/ui/game/gmtipskill.h"
#include "vx/ui/game/gmupkeepinfo.h"
#include "vx/const/programmer/constkey.h"
#include "vx/ui/uicontext.h"
#include "vx/ui/uitip.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

#include <functional>
#include <string>
#include <vector>

namespace gmctlskcard_test {

using namespace gmskfix;

// ---- The skill lists' open groups ----------------------------------------------------

class SkillListContextTest : public SkillTest {};

// Broadcasts are read back as "agent type sort code expanded", so "12 1 0 7 1" is the controlled
// agent's group 1/0/7 now open. The checks build on one another: record counts depend on the
// toggles above them, and Groups() returns only what was broadcast since it was last called.
TEST_F(SkillListContextTest, AttributeGroupsStartCollapsedAndTogglesBroadcast) {
    const struct {
        // The collapsed defaults listed here are type 1 with sort 0 and codes 0 and 50. Code 51,
        // one past the last attribute, starts expanded, and so does type 1 under sort 1, so both
        // the sort and the code range matter to the default.
        uint32_t type, sort, code, expanded;
    } defaults[] = {{1, 0, 0, 0}, {1, 0, 50, 0}, {1, 0, 51, 1}, {1, 1, 3, 1}, {2, 0, 3, 1}, {0, 0, 0, 1}, {4, 7, 9, 1}};
    for (const auto& d : defaults)
        EXPECT_EQ(SkillListContextGetExpanded(CONTROLLED, d.type, d.sort, d.code), d.expanded)
            << d.type << " " << d.sort << " " << d.code;

    // Group 1/0/7 starts collapsed, so the first toggle opens it and the second closes it again.
    // Both changes must be broadcast, the second one too, although it only brings back the default
    // state.
    SkillListContextToggle(CONTROLLED, 1, 0, 7);
    EXPECT_EQ(SkillListContextGetExpanded(CONTROLLED, 1, 0, 7), 1u);
    SkillListContextToggle(CONTROLLED, 1, 0, 7);
    EXPECT_EQ(SkillListContextGetExpanded(CONTROLLED, 1, 0, 7), 0u);
    EXPECT_EQ(Groups(), (Strings{"ui SkillListGroupExpanded 12 1 0 7 1", "ui SkillListGroupExpanded 12 1 0 7 0"}));
    // Per user: the hero's group of the same key is its own.
    EXPECT_EQ(SkillListContextGetExpanded(HERO_AGENT, 1, 0, 7), 0u);
    // Group 2/3/100 starts expanded, so one toggle collapses it for the hero while the controlled
    // character still reads the default of 1.
    SkillListContextToggle(HERO_AGENT, 2, 3, 100);
    EXPECT_EQ(SkillListContextGetExpanded(HERO_AGENT, 2, 3, 100), 0u);
    EXPECT_EQ(SkillListContextGetExpanded(CONTROLLED, 2, 3, 100), 1u);
    // User 0 is the controlled character. Its record for 1/0/7 is still counted although two
    // toggles brought it back to the default, so a record is kept once made. User 5 is the hero's
    // slot, holding 2/3/100.
    EXPECT_EQ(SkillListContextGetRecordCount(0), 1u);
    EXPECT_EQ(SkillListContextGetRecordCount(5), 1u);
    // Empties the recorded broadcasts, so that the check for none further down speaks only of the
    // refused toggles.
    Groups();

    // Agent 0, preference type 5, an agent that is neither the character nor
    // a hero and a hero past the 38 kept: expanded, and nothing is stored.
    for (uint32_t agent : {0u, 77u, FAR_HERO_AGENT})
        for (uint32_t type : {1u, 5u}) {
            // Key 1/0/3 would start collapsed for the controlled character. An agent without a
            // slot reads 1 for it even after a toggle, which shows that the missing user decides
            // the answer before the type's own default does.
            SkillListContextToggle(agent, type, 0, 3);
            EXPECT_EQ(SkillListContextGetExpanded(agent, type, 0, 3), 1u) << agent << " " << type;
        }
    // Type 5 is accepted for a real user but not remembered: the toggle changes nothing and
    // broadcasts nothing. Type 6, further down, is out of range and asserts instead.
    SkillListContextToggle(CONTROLLED, 5, 0, 3);
    EXPECT_EQ(SkillListContextGetExpanded(CONTROLLED, 5, 0, 3), 1u);
    EXPECT_EQ(Groups(), Strings{});
    // Summing over all the users catches a refused toggle that landed in some other slot. The two
    // records expected are the ones made above, one for user 0 and one for user 5.
    unsigned total = 0;
    for (unsigned user = 0; user < SKILL_LIST_USERS; ++user)
        total += SkillListContextGetRecordCount(user);
    EXPECT_EQ(total, 2u);
    EXPECT_NE(Log().find("agent 60 is neither the character nor a hero"), std::string::npos);

    // The key is hashed word by word, as one 12-byte run.
    const uint32_t key[3] = {1, 0, 7};
    // HashBytes over the three words in memory order must agree with the store's own hash, which
    // holds only while the key is type, sort and code as 32-bit words without padding.
    EXPECT_EQ(SkillListContextKeyHash(1, 0, 7), HashBytes(key, sizeof(key)));
    // Out of range types and sort methods are caller errors and assert, unlike unknown agents,
    // which are logged and answered with a default. The first refused values are type 6 and sort
    // method 8.
    EXPECT_ASSERTION(SkillListContextGetExpanded(CONTROLLED, 6, 0, 0), "prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    EXPECT_ASSERTION(SkillListContextToggle(CONTROLLED, 1, 8, 0), "sortMethod < SKILL_LIST_SORT_METHODS");
}

// A group reacts to its attribute passing between zero and non-zero, not to each change of its
// value. The steps run in sequence on one store, so each expectation depends on the points left by
// the step before.
TEST_F(SkillListContextTest, AFirstAttributePointOpensItsGroupAndTheLastClosesIt) {
    // No game view exists in this test, so the attribute change is sent to the character client
    // first and then handed to the store by hand. The order matters, because the store is told
    // only which attribute changed and has to look up the new points itself.
    auto points = [&](uint32_t agent, uint32_t attribute, uint32_t value) {
        Send(AttribSet(agent, attribute, value, value));
        SkillListContextOnAttribute(agent, attribute);  // as the game view passes the change on
    };
    // From 0 to 1 point the group opens with one broadcast. From 1 to 2 it is open already and has
    // points before and after, so nothing is sent.
    points(CONTROLLED, 17, 1);
    EXPECT_EQ(Groups(), Strings{"ui SkillListGroupExpanded 12 1 0 17 1"});
    points(CONTROLLED, 17, 2);
    EXPECT_EQ(Groups(), Strings{});
    // A click overrides it until the points change again.
    SkillListContextToggle(CONTROLLED, 1, 0, 17);
    EXPECT_EQ(Groups(), Strings{"ui SkillListGroupExpanded 12 1 0 17 0"});
    // The click has already collapsed the group, so losing the last point has nothing left to
    // change and no broadcast follows. The loss is still tracked: the next step from 0 to 3 counts
    // as a first point and opens the group again.
    points(CONTROLLED, 17, 0);
    EXPECT_EQ(Groups(), Strings{});
    points(CONTROLLED, 17, 3);
    EXPECT_EQ(Groups(), Strings{"ui SkillListGroupExpanded 12 1 0 17 1"});

    // Heroes are tracked apart; other agents and hostile attribute ids are ignored.
    points(HERO_AGENT, 17, 1);
    // Agents 77 and the far hero have no slot, and attributes run from 0 to 50, so ids 51 and
    // 0xFFFFFFFF must be dropped before they are used as an index. The one broadcast expected is
    // the near hero's.
    points(FAR_HERO_AGENT, 18, 1);
    points(77, 18, 1);
    SkillListContextOnAttribute(CONTROLLED, 51);
    SkillListContextOnAttribute(CONTROLLED, 0xFFFFFFFF);
    EXPECT_EQ(Groups(), Strings{"ui SkillListGroupExpanded 50 1 0 17 1"});

    // A refresh finds what the messages left untracked, for every user.
    Send(AttribSet(CONTROLLED, 20, 2, 2));
    // These two changes reach the character client without the store being told, which leaves it
    // behind on purpose. The recorded traffic is then thrown away, so what follows comes from the
    // refresh alone.
    Send(AttribSet(HERO_AGENT, 22, 1, 1));
    record.Take();
    // Only the groups whose points the store had not seen are announced. Attribute 17 of both
    // agents is tracked already and stays silent.
    SkillListContextRefresh();
    EXPECT_EQ(Groups(), (Strings{"ui SkillListGroupExpanded 12 1 0 20 1", "ui SkillListGroupExpanded 50 1 0 22 1"}));
    // After the reset the store remembers no points, while the character client still has them.
    // Tracking the controlled agent therefore finds 17 and 20 again as first points and announces
    // both.
    SkillListContextReset();
    const uint32_t player = MissionCliGetPlayerId();
    // The message names an agent and the player who owns it. With another player's id it is
    // ignored, even though the agent is the one whose groups would open.
    SkillListContextOnPlayerAgent({CONTROLLED, player + 1});  // another player's agent
    EXPECT_EQ(Groups(), Strings{});
    SkillListContextOnPlayerAgent({CONTROLLED, player});
    // Only the agent named in the message is tracked, so the hero's groups 17 and 22 are absent
    // although their points are still set. Attribute 20 is expected before 17, so the comparison
    // also fixes the order of the broadcasts.
    EXPECT_EQ(Groups(), (Strings{"ui SkillListGroupExpanded 12 1 0 20 1", "ui SkillListGroupExpanded 12 1 0 17 1"}));
}

// The game view feeds the store: at its creation every user's attributes are
// tracked, then each attribute change the character client announces (the
// controlled character's and a hero's).
TEST_F(SkillListContextTest, TheGameViewPassesTheAttributesOn) {
    // The view is created with the link table built for game map views, swapped in for the length
    // of this test. The table is a local declared before the swap, so it outlives the swap that
    // refers to it.
    GmViewLinks links = uih::GameMapViewLinks();
    TLinksSwap<GmViewLinks> swap(links);
    // These points arrive before any view exists, so nobody passes them to the store. The record
    // is emptied before the view is created, which leaves the broadcast below attributable to the
    // creation itself.
    Send(AttribSet(CONTROLLED, 20, 2, 2));
    record.Take();
    const FrameId view = uih::GameViewCreate();
    ASSERT_TRUE(view);
    EXPECT_EQ(Groups(), Strings{"ui SkillListGroupExpanded 12 1 0 20 1"}) << "tracked when the view is made";
    // Unlike the test above, nothing calls the store here after the messages. The broadcasts can
    // appear only if the view hears the character client's announcements and forwards them, for
    // the hero as well as for the character.
    Send(AttribSet(CONTROLLED, 17, 1, 1));
    Send(AttribSet(HERO_AGENT, 22, 1, 1));
    EXPECT_EQ(Groups(), (Strings{"ui SkillListGroupExpanded 12 1 0 17 1", "ui SkillListGroupExpanded 50 1 0 22 1"}));
    // The view is destroyed while the swapped links are still in place, since the swap ends only
    // when the test's scope does.
    FrameDestroy(view);
    Pass();
}

// Through the program's UI context: the store is made with it, a district
// change empties every user, and it ends with the interface.
TEST_F(UiStartTest, TheSkillListsOpenGroupsLiveWithTheUiContext) {
    ASSERT_EQ(Start(), 1);
    // The arguments are user, type, sort, code, state and the agent to name in the broadcast.
    // Users 0 and 38 are the first and last of the 39 slots, and both states differ from their
    // defaults (1/0/3 starts collapsed, 2/0/3 expanded), so both are stored.
    SkillListContextSetExpanded(0, 1, 0, 3, 1, 12);
    SkillListContextSetExpanded(38, 2, 0, 3, 0, 70);
    EXPECT_EQ(SkillListContextGetRecordCount(0), 1u);
    EXPECT_EQ(SkillListContextGetRecordCount(38), 1u);
    EXPECT_EQ(record.Take("ui SkillListGroupExpanded"),
              (Strings{"ui SkillListGroupExpanded 12 1 0 3 1", "ui SkillListGroupExpanded 70 2 0 3 0"}));
    // A state equal to the default stores nothing.
    SkillListContextSetExpanded(1, 1, 0, 4, 0, 13);
    // Group 1/0/4 is collapsed by default, so setting it to 0 with no earlier record leaves the
    // user empty. This differs from a record that exists already, which stays when its state
    // returns to the default.
    EXPECT_EQ(SkillListContextGetRecordCount(1), 0u);
    // User 39 is the first index past the slots. A direct caller must pass a valid user, since
    // this function asserts on a bad one, where the functions that take an agent fall back to a
    // default.
    EXPECT_ASSERTION(SkillListContextSetExpanded(39, 1, 0, 3, 1, 12),
                     "skillListUser < SkillListContext::SKILL_LIST_USERS");

    uint8_t key[UI_CONTEXT_KEY_BYTES] = {7};
    // Both the first and the last slot are checked afterwards, so a reset that missed an end of
    // the range would show.
    UiContextSetDistrict(key);
    EXPECT_EQ(SkillListContextGetRecordCount(0), 0u);
    EXPECT_EQ(SkillListContextGetRecordCount(38), 0u);
    // A record is put back before the interface stops. Without it the final count would be 0 from
    // the district change alone and would prove nothing about the shutdown. The count must also be
    // readable once the interface has ended.
    SkillListContextSetExpanded(0, 1, 0, 3, 1, 12);
    Stop();
    EXPECT_EQ(SkillListContextGetRecordCount(0), 0u);
}

// ---- Skill stats ---------------------------------------------------------------------

TEST(GmCtlSkillStatRules, WhatASkillShowsAndTheValuesItShows) {
    // A row gives the four stat types expected for the cost, activation, recharge and upkeep
    // places, with NONE for an empty one. Values are in Tree form: a text id with its parameters,
    // n1 being a number, s1 a string and c1 a nested text. Stored and shown numbers can differ:
    // energy 11 is shown as 15 and adrenaline 60 as 3. In the upkeep place, upkeep wins over
    // sacrifice, and a shown value needs its flag.
    const struct {
        const char* kind;
        SkillData   row;
        GmCtlSkillStats stats;
        const char* values;  // of cost, activation, recharge, upkeep
    } cases[] = {
        {"energy 5", Row([](SkillData& s) { s.energyCost = 5; }), {3, NONE, NONE, NONE}, "4(n1=5)"},
        {"adrenaline 60", Row([](SkillData& s) { s.adrenaline = 60; }), {1, NONE, NONE, NONE}, "4(n1=3)"},
        {"activation 1.5", Row([](SkillData& s) { s.activation = 1.5f; }), {NONE, 5, NONE, NONE},
         "4(n1=1) + 8(s1='\xBD')"},
        {"recharge 8", Row([](SkillData& s) { s.recharge = 8; }), {NONE, NONE, 6, NONE}, "4(n1=8)"},
        {"recharge none", Row([](SkillData& s) { s.recharge = SKILL_RECHARGE_NONE; }), {NONE, NONE, NONE, NONE}, ""},
        {"upkeep over sacrifice", Row([](SkillData& s) { s.scale3[0] = 0x20000, s.sacrifice = 5; }),
         {NONE, NONE, NONE, 7}, "5(n1=1)"},
        {"sacrifice 5", Row([](SkillData& s) { s.sacrifice = 5; }), {NONE, NONE, NONE, 4}, "858(c1=4(n1=5))"},
        {"shown value", Row([](SkillData& s) { s.shownValue = 34, s.flags = SKILLFLAG_SHOW_VALUE; }),
         {NONE, NONE, NONE, 9}, "4(n1=34)"},
        {"value not shown", Row([](SkillData& s) { s.shownValue = 34; }), {NONE, NONE, NONE, NONE}, ""},
        {"everything", Row([](SkillData& s) { s.energyCost = 11, s.activation = 0.25f, s.recharge = 20, s.sacrifice = 10; }),
         {3, 5, 6, 4}, "4(n1=15) | 1 + 8(s1='\xBC') | 4(n1=20) | 858(c1=4(n1=10))"},
    };
    for (const auto& c : cases) {
        // The choice of stats and the wording of their values are separate functions. The types
        // picked here are fed to the second one below, so a wrong pick also shows up in the joined
        // text.
        const GmCtlSkillStats s = GmCtlSkillStatsOf(c.row);
        EXPECT_EQ(std::vector<uint32_t>({s.cost, s.activation, s.recharge, s.upkeep}),
                  std::vector<uint32_t>({c.stats.cost, c.stats.activation, c.stats.recharge, c.stats.upkeep}))
            << c.kind;
        // Empty places are skipped and the rest joined with " | " in the order cost, activation,
        // recharge, upkeep. The row for everything thus reads 15, a quarter, 20 and the sacrifice
        // of 10.
        std::string values;
        for (uint32_t type : {s.cost, s.activation, s.recharge, s.upkeep})
            if (type != NONE)
                values += (values.empty() ? "" : " | ") + Tree(GmCtlSkillStatValueText(c.row, type));
        EXPECT_EQ(values, c.values) << c.kind;
    }
    // A row with no values at all still gives a 5 for this stat type, so its number is fixed and
    // does not come from the skill.
    const SkillData none = Row([](SkillData&) {});
    EXPECT_EQ(Tree(GmCtlSkillStatValueText(none, GM_CTL_SKILL_STAT_FIVE)), "858(c1=4(n1=5))");
    const struct {
        // Stat types 0 and 10 bound the range and both give the neutral icon cell 8 with text 3.
        // Types 8 and 9 have icon cells of their own but still fall back to text 3 for the tip.
        uint32_t type, cell, tip;
    } types[] = {{0, 8, 3}, {1, 4, 905}, {2, 5, 906}, {3, 1, 907}, {4, 7, 73188}, {5, 2, 910},
                 {6, 3, 908}, {7, 0, 909}, {8, 6, 3}, {9, 10, 3}, {10, 8, 3}};
    for (const auto& t : types) {
        EXPECT_EQ(GmCtlSkillStatIconCell(t.type), t.cell) << t.type;
        EXPECT_EQ(GmCtlSkillStatTipText(t.type), t.tip) << t.type;
    }
}

TEST(GmSkillHelpers, QuartersOfASecond) {
    // Text 1 stands where the whole part is zero, followed by the fraction as a Latin-1 character.
    // The fraction is neither rounded up nor to the nearest quarter: 0.1 is raised to 1/4, 0.625
    // to 3/4, but 2.8 drops to 2 3/4. Negative times and NaN read as zero, and infinity or 1e12 is
    // capped at 500000000, so no float is converted to an integer out of range.
    const struct {
        float       seconds;
        const char* text;
    } cases[] = {{0, "1"}, {0.1f, "1 + 8(s1='\xBC')"}, {0.5f, "1 + 8(s1='\xBD')"}, {1.5f, "4(n1=1) + 8(s1='\xBD')"},
                 {2, "4(n1=2)"}, {2.8f, "4(n1=2) + 8(s1='\xBE')"}, {-1, "1"}, {NAN, "1"},
                 {INFINITY, "4(n1=500000000)"}, {1e12f, "4(n1=500000000)"}, {0.625f, "1 + 8(s1='\xBE')"}};
    for (const auto& c : cases)
        EXPECT_EQ(Tree(GmFormatQuarters(c.seconds)), c.text) << c.seconds;
}

class GmCtlSkillStatTest : public SkillTest {
protected:
    // The creation record is a local passed by address, so the control has to take what it needs
    // from it before this function returns; the frame lives on. The rectangle starts at 100,100,
    // which is why the hover at 110,110 lands on the stat.
    FrameId Stat(uint32_t skill, uint32_t type) {
        const GmCtlSkillStatCreate record = {skill, type};
        const FrameId f = FrameCreate(Parent(), 0, 1, GmCtlSkillStatProc, (uintptr_t)&record, nullptr);
        FrameSetRect(f, {100, 100}, {60, 20});
        Pass();
        return f;
    }
    // The index starts at -1, which is no cell, so a failed lookup cannot pass for cell 0. The
    // image list handle obtained along with the index is not needed and is closed here.
    static int32_t Cell(FrameId stat) {
        HFrameImageList list = nullptr;
        int32_t index = -1;
        CtlImageListGet(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON), &list, &index);
        HandleCloseSafe(list);
        return index;
    }
    static std::string Value(FrameId stat) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_VALUE), &coded);
        return Tree(coded.Ptr());
    }
};

// The skill comes from the game's own table by a property, not by a fixed id, and 0 means that
// none was found. Recharge is stat type 6, whose icon cell is 3 and whose tip text is 908.
TEST_F(GmCtlSkillStatTest, AStatShowsItsIconValueAndTip) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.recharge == 8; });
    ASSERT_NE(skill, 0u);
    const FrameId f = Stat(skill, GM_CTL_SKILL_STAT_RECHARGE);
    EXPECT_EQ(Cell(f), 3);
    EXPECT_EQ(Value(f), "4(n1=8)");
    // Drops the text requests made while the stat was built, so the search below sees only those
    // caused by the hover. The tip is a child of the root frame 0 and wraps the same value text in
    // 908.
    Asked();
    MoveTo({110, 110});
    Pass();
    ASSERT_TRUE(FrameGetChild(0, FRAME_CHILD_CODE_TIP));
    EXPECT_NE(Asked().find("908(c1=4(n1=8))"), std::string::npos);

    // Records the control cannot show: the neutral stat, logged.
    for (const GmCtlSkillStatCreate& bad : {GmCtlSkillStatCreate{skill, 10}, GmCtlSkillStatCreate{skill, 0xFFFFFFFF},
                                            GmCtlSkillStatCreate{3433, 6}, GmCtlSkillStatCreate{0xFFFFFFFF, 3}}) {
        // The first two records have a stat type out of range, the last two a skill id past the
        // table (3433 is the first such id). Either fault alone must give the whole neutral stat,
        // icon cell 8 with text 3, and not a mix of valid and fallback parts.
        const FrameId b = Stat(bad.skill, bad.statType);
        EXPECT_EQ(Cell(b), 8) << bad.statType;
        EXPECT_EQ(Value(b), "3") << bad.statType;
        EXPECT_NE(Log().find("refused"), std::string::npos) << bad.statType;
        // The log holds back a repeated message for this long. Moving the clock past it lets the
        // next refused record write its own line, which the next pass of the loop looks for.
        TimeAdvance(LOG_REPEAT_MS);
    }
}

// ---- Skill descriptions --------------------------------------------------------------

std::string Green(const std::string& inner) {
    // A coloured number is three joined pieces: an opening colour tag, the number and a closing
    // tag. The tags travel as literal string parameters of text 8, so they are encoded the same
    // way here as in the code under test.
    return Tree(TextEncodeParams(8, TEXT_PARAM_STR1, L"<c=#8fff8f>", 0)) + " + " + inner + " + " +
           Tree(TextEncodeParams(8, TEXT_PARAM_STR1, L"</c>", 0));
}
// The first pair holds the values at ranks 0 and 15, the second pair the lowest and highest rank
// to show. Equal ranks ask for a single number and different ones for a span.
std::string Range(uint32_t value0, uint32_t value15, uint32_t low, uint32_t high) {
    TArray<wchar_t> buffer;
    GmSkillFormatValueRange(&buffer, value0, value15, low, high);
    return Tree(buffer.Ptr());
}

class GmSkillDescriptionTest : public SkillTest {};

TEST_F(GmSkillDescriptionTest, NumbersByRankAndTheirColour) {
    // Values are linear between ranks 0 and 15 and continue beyond: 10 to 40 at rank 12 is 10 + 30
    // * 12 / 15 = 34. The end values are signed, so 0xFFFFFFF6 is -10 and its result is raised to
    // 0. At rank 0xFFFFFFFF the sum no longer fits in 32 bits and stays at 4294967295 instead of
    // wrapping.
    const struct {
        uint32_t    value0, value15, low, high;
        std::string text;
    } cases[] = {
        {7, 7, 0, 15, "4(n1=7)"},                         // the same at every rank: plain
        {10, 40, 12, 12, Green("4(n1=34)")},              // one rank: one green number
        {10, 40, 0, 12, Green("859(n1=10,n2=34)")},       // a range
        {5, 0xFFFFFFF6, 15, 15, Green("4(n1=0)")},        // never below 0
        {5, 0xFFFFFFF6, 0, 15, Green("859(n1=5,n2=0)")},
        {0x7FFFFFF0, 0x7FFFFFFF, 15, 15, Green("4(n1=2147483647)")},  // no overflow
        {10, 40, 0xFFFFFFFF, 0xFFFFFFFF, Green("4(n1=4294967295)")},  // a rank past any reach
    };
    for (const auto& c : cases)
        EXPECT_EQ(Range(c.value0, c.value15, c.low, c.high), c.text) << c.value0 << " " << c.value15 << " " << c.low;
}

TEST_F(GmSkillDescriptionTest, TheTypeBodyAndAttributePart) {
    // The three scales cover the three kinds of number in a body: the first varies from 10 to 40,
    // the second is 5 at both ends and the third is left at zero.
    const SkillData base = Row([](SkillData& s) {
        s.type = 3, s.attribute = 17, s.conciseText = 500, s.descriptionText = 501;
        s.scale1[0] = 10, s.scale1[1] = 40, s.scale2[0] = s.scale2[1] = 5;
    });
    // At rank 12 the first scale gives 34 in green. The second and third are the same at both
    // ends, so they appear plain, and a zero scale still fills its parameter.
    const std::string body = "(c1=" + Green("4(n1=34)") + ",c2=4(n1=5),c3=4(n1=0))";
    const std::string attribute = "878(c1=" + std::to_string(ConstAttribGetName(17)) + ")";
    // Text 876 takes the type phrase, the body and the attribute part; a type without a phrase
    // uses 877, which has just the last two. An absent attribute part becomes text 1, as for type
    // 8 here or an attribute id equal to the table size. A title takes the attribute's place even
    // though the row still names attribute 17.
    const struct {
        const char* kind;
        SkillData   row;
        bool        concise;
        std::string text;
    } cases[] = {
        {"concise", base, true, "876(c1=956,c2=500" + body + ",c3=" + attribute + ")"},
        {"full", base, false, "876(c1=956,c2=501" + body + ",c3=" + attribute + ")"},
        {"kind 8", Row([&](SkillData& s) { s = base, s.type = 8; }), true, "876(c1=940,c2=500" + body + ",c3=1)"},
        {"no attribute", Row([&](SkillData& s) { s = base, s.attribute = CONST_ATTRIBUTES; }), true,
         "876(c1=956,c2=500" + body + ",c3=1)"},
        {"title", Row([&](SkillData& s) { s = base, s.title = 5; }), true,
         "876(c1=956,c2=500" + body + ",c3=97702(c1=" + std::to_string(ConstTitleGetClientData(5)->nameText) + "))"},
        {"no type text", Row([&](SkillData& s) { s = base, s.type = 17; }), true,
         "877(c1=500" + body + ",c2=" + attribute + ")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tree(GmSkillBuildDescriptionOf(c.row, 12, 12, c.concise)), c.text) << c.kind;
    // An id equal to the table size is the first invalid one. It gives text 3 alone, with no
    // attempt at a type phrase or a body.
    EXPECT_EQ(Tree(GmSkillBuildDescription(CONST_SKILLS, 0, 12, true)), "3");

    // Type phrases: the reach only in the concise texts, the elite variant unless plain.
    const SkillData halfElite = Row([](SkillData& s) { s.type = 4, s.flags = SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE; });
    const SkillData attack = Row([](SkillData& s) { s.type = 14, s.flags2 = 8, s.special = 2, s.flags = SKILLFLAG_ELITE; });
    const SkillData global = Row([](SkillData& s) { s.type = 22, s.profession = 2; });
    // Type 30 has no phrase, so the id falls back to text 3 and a line is logged. The full
    // description handles a missing phrase differently, by switching to the two-part text 877.
    const SkillData unknown = Row([](SkillData& s) { s.type = 30; });
    EXPECT_EQ(GmSkillTypeTextIdOf(halfElite, 0), 71977u);
    EXPECT_EQ(GmSkillTypeTextIdOf(halfElite, 1), 948u);
    EXPECT_EQ(GmSkillTypeTextIdOf(attack, 0), 930u);
    EXPECT_EQ(GmSkillTypeTextIdOf(global, 0), 932u);
    EXPECT_EQ(GmSkillTypeTextIdOf(unknown, 0), 3u);
    EXPECT_NE(Log().find("There is no string to describe skill"), std::string::npos);
    // The reach is mentioned only while the concise preference is on, and the type function reads
    // that preference on each call. The same row and arguments therefore give a different id after
    // this line.
    PrefSetFlag(PREF_FLAG_SKILL_TEXT_CONCISE, 0);
    EXPECT_EQ(GmSkillTypeTextIdOf(halfElite, 0), 949u);
    EXPECT_EQ(Tree(GmSkillBuildDescription(0xFFFFFFFF, 0, 12, true)), "3");
}

// ---- The skill card ------------------------------------------------------------------

class GmCtlSkillCardTest : public SkillTest {
protected:
    // The spy is attached to the parent before the card is created, so no notification from the
    // card can be missed. The base fixture has to be set up first, because Parent() and the spy
    // belong to it.
    void SetUp() override {
        SkillTest::SetUp();
        parent = Parent();
        // The payloads are questions that the parent answers by writing into them. Each note is
        // taken before the answer is written, so the notes hold the card's own proposal ("may 0",
        // "size 56x56") and not the reply of this parent.
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == GM_CTL_SKILL_CARD_NOTIFY_MAY_DRAG) {
                GmCtlSkillMayDrag* may = (GmCtlSkillMayDrag*)n->notifyData;
                notes.push_back("may " + std::to_string(may->allowed));
                may->allowed = allow;
            } else if (n->notifyId == GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE) {
                GmCtlSkillDragSize* size = (GmCtlSkillDragSize*)n->notifyData;
                notes.push_back("size " + std::to_string((int)size->width) + "x" + std::to_string((int)size->height));
                size->width = 40, size->height = 30;
            }
        }, -1);
        // The card covers 100,100 to 400,260 with y growing upwards. The drag test counts on this
        // rectangle for its press positions.
        card = Control(parent, GmCtlSkillCardProc, 0, {100, 100}, {300, 160}, 3);
        Pass();
    }
    // The messages carry a plain number in the pointer argument, so the value is widened through
    // uintptr_t and is never a real address. The pass afterwards lets the card settle before a
    // test reads its children.
    void Set(uint32_t msgId, uint32_t value) {
        CtlSendPtr(card, msgId, (const void*)(uintptr_t)value);
        Pass();
    }
    FrameId Child(int32_t code) const { return FrameGetChild(card, code); }
    std::string Name() const {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(Child(GM_CTL_SKILL_CARD_CHILD_NAME), &coded);
        return Tree(coded.Ptr());
    }
    // The description sits inside a scrolling view, so the text control is the view's page and not
    // the card's direct child. It is a multi-line control and needs its own getter, unlike the
    // name.
    std::string Description() const {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(CtlViewGetPage(Child(GM_CTL_SKILL_CARD_CHILD_DESCRIPTION)), &coded);
        return Tree(coded.Ptr());
    }
    // The stats by child code 1 to 4, as their icon cells ("-" for none).
    std::string Stats() const {
        // A stat that the skill lacks has no child frame at all, so the absence is tested by the
        // frame id and not by visibility. The order of the child codes gives the fixed order cost,
        // activation, recharge, upkeep.
        std::string out;
        for (int32_t code = GM_CTL_SKILL_CARD_CHILD_COST; code <= GM_CTL_SKILL_CARD_CHILD_UPKEEP; ++code) {
            const FrameId stat = Child(code);
            out += code > 1 ? " " : "";
            if (!stat) {
                out += "-";
                continue;
            }
            HFrameImageList list = nullptr;
            int32_t index = -1;
            CtlImageListGet(FrameGetChild(stat, GM_CTL_SKILL_STAT_CHILD_ICON), &list, &index);
            HandleCloseSafe(list);
            out += std::to_string(index);
        }
        return out;
    }

    FrameId  parent = 0, card = 0;
    // The parent's answer to the card's question whether a drag may start; it refuses until a test
    // sets this to 1.
    uint32_t allow = 0;
};

// Having no skill is a normal state with text 1, not the error text 3 that a bad stat or tip
// record gives. A skill is shown in between, so that the last part proves the card is cleared
// again and was not merely empty all along.
TEST_F(GmCtlSkillCardTest, WithoutASkillTheCardShowsTextOneAndNoStats) {
    EXPECT_EQ(Name(), "1");
    EXPECT_EQ(Description(), "1");
    EXPECT_EQ(Stats(), "- - - -");
    EXPECT_FALSE(FrameIsShown(Child(GM_CTL_SKILL_CARD_CHILD_TAG)));

    const uint32_t skill = FindSkill([](const SkillData& s) { return s.recharge == 8; });
    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
    EXPECT_NE(Stats(), "- - - -");
    // An id from the server past the table: the card of no skill.
    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, CONST_SKILLS);
    EXPECT_EQ(Name(), "1");
    EXPECT_EQ(Description(), "1");
    EXPECT_EQ(Stats(), "- - - -");
    EXPECT_NE(Log().find("skill 3433 is past the table"), std::string::npos);
}

TEST_F(GmCtlSkillCardTest, TheStatsFollowTheSkillsRow) {
    const struct {
        const char* kind;
        std::function<bool(const SkillData&)> test;
        const char* stats;  // icon cells of children 1 to 4
    } cases[] = {
        {"energy, activation, recharge",
         [](const SkillData& s) {
             // The later conditions exclude the rows that would fill the fourth place with upkeep,
             // a sacrifice or a shown value. Without them the first skill found could show a
             // fourth icon where "-" is expected.
             return s.energyCost && s.activation > 0 && s.recharge == 8 && s.scale3[0] != 0x20000 && !s.sacrifice &&
                    !(s.flags & SKILLFLAG_SHOW_VALUE);
         },
         "1 2 3 -"},
        {"adrenaline", [](const SkillData& s) { return s.adrenaline && s.activation == 0 && !s.sacrifice && s.scale3[0] != 0x20000 && !(s.flags & 1) && (s.recharge == 0 || s.recharge == SKILL_RECHARGE_NONE); }, "4 - - -"},
    };
    for (const auto& c : cases) {
        // FindSkill searches the real skill table, so a case fails with its kind named if the
        // table has no such row, instead of silently testing skill 0.
        const uint32_t skill = FindSkill(c.test);
        ASSERT_NE(skill, 0u) << c.kind;
        Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
        EXPECT_EQ(Stats(), c.stats) << c.kind;
        EXPECT_EQ(Name(), std::to_string(ConstSkillGet(skill)->nameText)) << c.kind;
    }
    const uint32_t noRecharge = FindSkill([](const SkillData& s) { return s.recharge == SKILL_RECHARGE_NONE; });
    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, noRecharge);
    EXPECT_FALSE(Child(GM_CTL_SKILL_CARD_CHILD_RECHARGE));
    const uint32_t upkeep = FindSkill([](const SkillData& s) { return s.scale3[0] == 0x20000; });
    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, upkeep);
    // Offset 6 skips three places of one character and their spaces, as in "1 2 3 0", leaving the
    // upkeep place. Icon cell 0 belongs to stat type 7, the upkeep.
    EXPECT_EQ(Stats().substr(6), "0");  // the upkeep icon, also over a sacrifice
}

TEST_F(GmCtlSkillCardTest, TagFlagsSwitchTheTaggedForm) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.recharge == 8; });
    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
    const FrameRectF untagged = Placed(Child(GM_CTL_SKILL_CARD_CHILD_NAME));
    EXPECT_EQ(untagged.x1 - untagged.x0, 220);
    // Bits 0x2 and 0x4 choose the tag texts 903 and 904; with both set 903 wins. Bit 0x1 does not
    // show a tag.
    const struct {
        uint32_t    flags;
        const char* tag;  // "" hidden
    } cases[] = {{0x2, "903"}, {0x4, "904"}, {0x6, "903"}, {0x1, ""}, {0, ""}};
    for (const auto& c : cases) {
        // The flags replace the earlier ones instead of adding to them: after 0x6 the value 0x1
        // has to hide the tag again and give the name back its width. The tag costs the name 80
        // units, from 220 down to 140.
        Set(GM_CTL_SKILL_CARD_MSG_SET_FLAGS, c.flags);
        const FrameId tag = Child(GM_CTL_SKILL_CARD_CHILD_TAG);
        EXPECT_EQ(FrameIsShown(tag) != 0, *c.tag != 0) << c.flags;
        const FrameRectF name = Placed(Child(GM_CTL_SKILL_CARD_CHILD_NAME));
        EXPECT_EQ(name.x1 - name.x0, *c.tag ? 140 : 220) << c.flags;
        if (*c.tag) {
            TArray<wchar_t> coded;
            CtlTextGetCodedText(tag, &coded);
            EXPECT_EQ(Tree(coded.Ptr()), c.tag) << c.flags;
            EXPECT_EQ(Placed(tag).x0, 220) << c.flags;
        }
    }
}

TEST_F(GmCtlSkillCardTest, ADragStartsOnlyWhenTheParentAllowsIt) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.recharge == 8; });
    // This point is 30 units in from the card's left and top edges. Without a skill the card must
    // not even ask its parent, so the notes stay empty.
    Press({130, 230});
    Release({130, 230});
    EXPECT_EQ(Join(notes, " "), "");  // no skill: nothing to drag
    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
    Set(GM_CTL_SKILL_CARD_MSG_SET_AGENT, CONTROLLED);
    // The parent still refuses here. The card asks once, offers 0 as its own answer and starts no
    // drag, and the size question is not put at all.
    Press({130, 230});
    EXPECT_EQ(TakeNotes(), "may 0");
    EXPECT_FALSE(FrameGetDragSource());
    Release({130, 230});

    allow = 1;
    // A granted drag brings two notifications in order: the permission, then the size. The card
    // proposes 56x56 and the parent changes it to 40x30, and the size checks below prove that the
    // changed value is used.
    Press({130, 230});
    EXPECT_EQ(TakeNotes(), "may 0 size 56x56");
    EXPECT_EQ(FrameGetDragSource(), card);
    const FrameId drag = FrameGetDragFrame();
    ASSERT_TRUE(drag);
    Pass();
    Vec2 pos, size;
    FrameGetLayoutInfo(drag, &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 40);
    EXPECT_EQ(size.y, 30);
    MoveTo({400, 400}, 1);
    // Letting go away from the card ends the drag. Both the source and the drag frame have to be
    // gone, so the frame does not outlive the gesture.
    Release({400, 400});
    Pass();
    EXPECT_FALSE(FrameGetDragSource());
    EXPECT_FALSE(FrameIsValid(drag));
}

TEST_F(GmCtlSkillCardTest, TheAgentsAttributeTheTitleAndTheConciseFlagRebuildTheTexts) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.attribute == 17 && s.title == CONST_TITLES; });
    ASSERT_NE(skill, 0u);
    const SkillData& row = *ConstSkillGet(skill);
    // The last two values are the base rank and the effective one with bonuses. The skill level
    // uses the effective rank, so it is 7 here and not 5. An agent without the attribute, agent 0
    // and an id past the table all give 0.
    Send(AttribSet(CONTROLLED, 17, 5, 7));
    EXPECT_EQ(GmSkillGetAttributeLevel(skill, CONTROLLED), 7u);
    EXPECT_EQ(GmSkillGetAttributeLevel(skill, HERO_AGENT), 0u);
    EXPECT_EQ(GmSkillGetAttributeLevel(skill, 0), 0u);
    EXPECT_EQ(GmSkillGetAttributeLevel(CONST_SKILLS, CONTROLLED), 0u);
    const uint32_t titled = FindSkill([](const SkillData& s) { return s.title != CONST_TITLES; });
    EXPECT_EQ(GmSkillGetAttributeLevel(titled, HERO_AGENT), 0u);  // heroes have no titles

    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
    Set(GM_CTL_SKILL_CARD_MSG_SET_AGENT, CONTROLLED);
    // The description at the agent's level, concise by the preference.
    const std::string concise = std::to_string(row.conciseText), full = std::to_string(row.descriptionText);
    EXPECT_EQ(Description(), Tree(GmSkillBuildDescription(skill, 8, 8, true)));
    EXPECT_NE(Description().find("c2=" + concise + "("), std::string::npos);
    // Drops the requests made so far. From here on a request for the skill's name is the sign that
    // the card has rebuilt its texts.
    Asked();
    // Reading the requests also consumes them, so each call answers only for what happened since
    // the one before. An extra call between a message and its check would hide a rebuild.
    auto rebuilt = [&]() { return Asked().find(std::to_string(row.nameText)) != std::string::npos; };

    Send(AttribSet(CONTROLLED, 17, 6, 8));
    EXPECT_TRUE(rebuilt()) << "the skill's attribute";
    Send(AttribSet(CONTROLLED, 18, 1, 1));
    EXPECT_FALSE(rebuilt()) << "another attribute";
    Send(AttribSet(HERO_AGENT, 17, 1, 1));
    EXPECT_FALSE(rebuilt()) << "another agent";
    // The skill found has no title, which its row marks with the id CONST_TITLES. A title message
    // carrying that same id must not be taken for a match.
    UiMsgBroadcast<UI_MSG_TITLE_CHANGED>(UiMsgTitle{row.title});
    EXPECT_FALSE(rebuilt()) << "no title";
    PrefSetFlag(PREF_FLAG_SKILL_TEXT_CONCISE, 0);
    EXPECT_TRUE(rebuilt()) << "the concise flag";
    EXPECT_EQ(Description(), Tree(GmSkillBuildDescription(skill, 8, 8, false)));
    // Without an agent there is no rank to use, so the description covers the ranks 0 to 12 as a
    // span instead of a single number.
    Set(GM_CTL_SKILL_CARD_MSG_SET_AGENT, 0);
    EXPECT_EQ(Description(), Tree(GmSkillBuildDescription(skill, 0, 12, false))) << "no agent: every rank";

    Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, titled);
    Asked();
    UiMsgBroadcast<UI_MSG_TITLE_CHANGED>(UiMsgTitle{ConstSkillGet(titled)->title});
    EXPECT_TRUE(Asked().find(std::to_string(ConstSkillGet(titled)->nameText)) != std::string::npos) << "its title";
    // The remainder keeps the neighbouring id inside the title table when the skill's title is the
    // last one. It is therefore a valid but different title, and the card must ask for no text at
    // all.
    UiMsgBroadcast<UI_MSG_TITLE_CHANGED>(UiMsgTitle{(ConstSkillGet(titled)->title + 1u) % CONST_TITLES});
    EXPECT_EQ(Asked(), "") << "another title";
}

// ---- The skill tip -------------------------------------------------------------------

class GmTipSkillTest : public SkillTest {
protected:
    // The record is borrowed for the call only; callers pass temporaries that are gone while the
    // tip is still open. The tip therefore has to keep its own copy for later rebuilds, which the
    // attribute test relies on.
    FrameId Tip(const TipSkillMsgCreate& record, float width = 400) {
        const FrameId f = FrameCreate(Parent(), 0, 4, GmTipSkillProc, (uintptr_t)&record, nullptr);
        FrameSetRect(f, {100, 100}, {width, 200});
        Pass();
        return f;
    }
    static std::string Text(FrameId tip, int32_t code) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(tip, code), &coded);
        return Tree(coded.Ptr());
    }
    // The stat children that exist, by code.
    static std::string StatCodes(FrameId tip) {
        // In the tip a stat's child code is its stat type, so "3 5 6" reads energy, activation,
        // recharge. The card instead numbers its places 1 to 4. The name and description have
        // codes outside 0 to 9 and do not show up here.
        std::string out;
        for (int32_t code = 0; code < 10; ++code)
            if (FrameGetChild(tip, code))
                out += (out.empty() ? "" : " ") + std::to_string(code);
        return out;
    }
};

TEST_F(GmTipSkillTest, StatsStandFromTheRightAndAShortTextWidensTheTip) {
    // The exclusions keep the upkeep place empty, so exactly three stats are expected and their
    // positions from the right edge are known.
    const uint32_t skill = FindSkill([](const SkillData& s) {
        return s.energyCost && s.activation == 1 && s.recharge == 8 && s.scale3[0] != 0x20000 && !s.sacrifice &&
               !(s.flags & SKILLFLAG_SHOW_VALUE);
    });
    ASSERT_NE(skill, 0u);
    const float w = 400;
    const FrameId tip = Tip({skill, 0, TipSkillMsgCreate::POWER_NONE, 0, 0}, w);
    EXPECT_EQ(StatCodes(tip), "3 5 6");
    // From the right edge of the tip's client area (inside the tip skin's insets).
    const float right = Placed(FrameGetChild(tip, 6)).x1;
    EXPECT_GT(right, w - 20);
    EXPECT_EQ(Placed(FrameGetChild(tip, 6)).x0, right - 35);
    EXPECT_EQ(Placed(FrameGetChild(tip, 5)).x0, right - 70);
    EXPECT_EQ(Placed(FrameGetChild(tip, 3)).x0, right - 105);
    EXPECT_EQ(Placed(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME)).x0, 0);
    EXPECT_EQ(Text(tip, GM_TIP_SKILL_CHILD_NAME), std::to_string(ConstSkillGet(skill)->nameText));
    EXPECT_EQ(Text(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillGetDescriptionText(skill)));
    // The description sits below the header.
    EXPECT_GT(Placed(FrameGetChild(tip, GM_TIP_SKILL_CHILD_NAME)).y0, Placed(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION)).y1 - 1);

    // The description alone measures narrower than the minimum width, so a tip that merely took
    // its text's width would come out too small. The first assertion on the text makes sure the
    // second one really tests the widening.
    const Vec2 size = FrameMeasure(tip, Vec2{0, 0});
    const Vec2 text = FrameMeasure(FrameGetChild(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), Vec2{GM_TIP_SKILL_MIN_WIDTH, 0});
    EXPECT_LT(text.x, GM_TIP_SKILL_MIN_WIDTH);
    EXPECT_GE(size.x, GM_TIP_SKILL_MIN_WIDTH);
}

TEST_F(GmTipSkillTest, TheDescriptionFollowsItsPowerTypeAndThePreference) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.attribute == 17 && s.title == CONST_TITLES; });
    Send(AttribSet(CONTROLLED, 17, 4, 6));
    // Three tips on the same skill differ in where the rank comes from: the agent's attribute (6),
    // no rank (the span 0 to 12) or a fixed level (11). The second one names the agent too, which
    // must have no effect with power type none.
    const FrameId atAgent = Tip({skill, 0, TipSkillMsgCreate::POWER_AGENT, CONTROLLED, 0});
    const FrameId plain = Tip({skill, 0, TipSkillMsgCreate::POWER_NONE, CONTROLLED, 0});
    const FrameId atLevel = Tip({skill, 0, TipSkillMsgCreate::POWER_LEVEL, 0, 11});
    EXPECT_EQ(Text(atAgent, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 6, 6, true)));
    EXPECT_EQ(Text(plain, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 0, 12, true)));
    EXPECT_EQ(Text(atLevel, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 11, 11, true)));

    // Only the agent's tip hears its attribute.
    Send(AttribSet(CONTROLLED, 17, 8, 9));
    EXPECT_EQ(Text(atAgent, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 9, 9, true)));
    EXPECT_EQ(Text(plain, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 0, 12, true)));
    // The skill has no title, so its title id is the table size. Broadcasting that id must not
    // make any of the open tips ask for a text.
    Asked();
    UiMsgBroadcast<UI_MSG_TITLE_CHANGED>(UiMsgTitle{ConstSkillGet(skill)->title});
    EXPECT_EQ(Asked(), "");
    // Every tip swaps concise and full while it is open.
    PrefSetFlag(PREF_FLAG_SKILL_TEXT_CONCISE, 0);
    EXPECT_EQ(Text(atAgent, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 9, 9, false)));
    EXPECT_EQ(Text(plain, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 0, 12, false)));
    EXPECT_EQ(Text(atLevel, GM_TIP_SKILL_CHILD_DESCRIPTION), Tree(GmSkillBuildDescription(skill, 11, 11, false)));
}

TEST_F(GmTipSkillTest, HintsAndRecordsFromAnywhere) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.recharge == 8; });
    const std::string description = Tree(GmSkillGetDescriptionText(skill));
    const std::string key = Tree(ConstKeyGetKeyName(GM_TIP_SKILL_HINT_ACTION));
    // The hint is added after the description, with text 7 between them, and names the key bound
    // to the hint's action. The key's name is fetched through the same function, so the test does
    // not depend on the binding.
    const FrameId ai = Tip({skill, TipSkillMsgCreate::FLAG_SHOW_ENABLE_AI_HINT, 1, 0, 0});
    EXPECT_EQ(Text(ai, GM_TIP_SKILL_CHILD_DESCRIPTION), description + " + 7 + 56680(c1=" + key + ")");

    // Both hints: the first; a power type past 2: no level; a skill past the table: text 3, no stats.
    const FrameId both = Tip({skill, 0x3, 7, CONTROLLED, 5});
    EXPECT_EQ(Text(both, GM_TIP_SKILL_CHILD_DESCRIPTION), description + " + 7 + 54515(c1=" + key + ")");
    const std::string log = Log();
    EXPECT_NE(log.find("two hints asked"), std::string::npos);
    EXPECT_NE(log.find("power type 7 counts as none"), std::string::npos);
    // Both the first invalid id and the largest possible one are tried, with a power type that
    // would look up the agent's rank. The lookup must not reach the skill table with either of
    // them.
    for (uint32_t bad : {CONST_SKILLS, 0xFFFFFFFFu}) {
        const FrameId tip = Tip({bad, 0, TipSkillMsgCreate::POWER_AGENT, CONTROLLED, 0});
        EXPECT_EQ(StatCodes(tip), "");
        EXPECT_EQ(Text(tip, GM_TIP_SKILL_CHILD_NAME), "3");
        EXPECT_EQ(Text(tip, GM_TIP_SKILL_CHILD_DESCRIPTION), "3");
        EXPECT_NE(Log().find("is past the table"), std::string::npos);
        TimeAdvance(LOG_REPEAT_MS);
    }

    // On a frame: the record is copied whole and the tip opens on hover.
    const FrameId shown = Hovered([&](FrameId owner) {
        TipSkillMsgCreate record = {skill, 0, TipSkillMsgCreate::POWER_NONE, 0, 0};
        // The local record is changed right after the call and goes out of scope before the tip
        // opens. The correct name in the tip then proves that the frame holds a copy of its own.
        GmTipSkillSet(owner, 0, record);
        record.skill = 0;
    });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(FrameHasClass(shown, GmTipSkillProc));
    EXPECT_EQ(Text(shown, GM_TIP_SKILL_CHILD_NAME), std::to_string(ConstSkillGet(skill)->nameText));
}


// The card washes a skill out where the current map's rules refuse it, by
// the mission client's map and the skill table's own rows.
TEST_F(GmCtlSkillCardTest, ASkillTheMapRefusesIsWashedOut) {
    const uint32_t refused = FindSkill([](const SkillData& s) { return (s.flags & SKILLFLAG_MAP_REFUSED) != 0; });
    const uint32_t plain = FindSkill([](const SkillData& s) { return !(s.flags & SKILLFLAG_MAP_REFUSED); });
    // MISSIONS doubles as the mark for "not found" and ends the loop at the first hit. Rows can be
    // missing from the map table, hence the pointer test before the flags are read.
    uint32_t strict = MISSIONS;
    for (uint32_t map = 0; map < MISSIONS && strict == MISSIONS; ++map)
        if (const MissionClientData* row = ConstMissionGetClientData(map))
            if (row->flags & MISSION_FLAG_NO_LIMITED_SKILLS)
                strict = map;
    ASSERT_NE(refused, 0u);
    ASSERT_NE(strict, MISSIONS);
    auto washed = [&](uint32_t skill) {
        // The map is changed by writing the field, which sends no message to the card. Going
        // through skill 0 makes the second call a real change, so the wash is worked out afresh
        // for the current map.
        Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, 0);
        Set(GM_CTL_SKILL_CARD_MSG_SET_SKILL, skill);
        const FrameId wash = FrameGetChild(Child(GM_CTL_SKILL_CARD_CHILD_ICON), GM_CTL_SKILL_IMAGE_CHILD_WASH);
        // The wash may be absent or merely hidden, and both count as not washed out.
        return wash && FrameIsShown(wash);
    };
    // The map id is written straight into the mission client's context, so the old value is kept
    // and put back at the end. With the initial map even the flagged skill is shown normally; only
    // the map's rule together with the skill's flag washes it out.
    MissionCliContext* mission = IMissionCli::Ctx();
    const uint32_t before = mission->mapId;
    EXPECT_FALSE(washed(refused)) << "no map";
    mission->mapId = strict;
    EXPECT_TRUE(washed(refused));
    EXPECT_FALSE(washed(plain));
    mission->mapId = before;
}

// ---- Attribute tip, character statistic and upkeep tip ------------------------------------

class GmCharTipsTest : public SkillTest {
protected:
    void SetUp() override {
        SkillTest::SetUp();
        // The character gets the profession that owns the tested attribute, then a single free
        // point. That point is one short of any cost of 2 or more, which the shortfall texts in
        // the tests depend on.
        Send(Professions(CONTROLLED, ConstAttribGetProfession(ATTRIB), 0));
        Send(AttribPointsFree(CONTROLLED, 1));
    }
    // The style bits choose the tip's sections: 0x1000 the levels, 0x2000 lowering and 0x4000
    // raising. With none set the tip shows the attribute's name and description instead.
    FrameId AttribTip(uint32_t styles, GmTipCharAttribCreate record = {CONTROLLED, ATTRIB}) {
        const FrameId f = FrameCreate(Parent(), styles, 5, GmTipCharAttribProc, (uintptr_t)&record, nullptr);
        FrameSetRect(f, {100, 100}, {400, 200});
        Pass();
        return f;
    }
    static std::string Text(FrameId f, int32_t code = 0) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(f, code), &coded);
        return Tree(coded.Ptr());
    }
    static std::string Static(FrameId f, int32_t code) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(f, code), &coded);
        return Tree(coded.Ptr());
    }
    // The log's lines with their severities, as "2 text".
    std::string Severities() {
        // Reading empties the log queue, so a call whose result is dropped serves to clear it. The
        // wide characters are cut to one byte, which is enough for the plain English log lines
        // compared here.
        std::string all;
        unsigned severity;
        while (const wchar_t* line = LogQueueRead(log, &severity)) {
            all += std::to_string(severity) + " ";
            for (const wchar_t* c = line; *c; ++c)
                all += (char)*c;
            all += '\n';
        }
        return all;
    }
    // Message 232 carries the whole set of statistics in index order. Statistic 9 is always 20 and
    // the ones not named are zero, so a test can tell them apart by value.
    void Stats(uint32_t s13, uint32_t s14) {
        game::MsgBuilder msg(232);
        for (uint32_t stat = 0; stat < CHAR_STATS; ++stat)
            msg.U32(stat == 9 ? 20 : stat == 13 ? s13 : stat == 14 ? s14 : 0);
        Send(msg);
    }

    static constexpr uint32_t ATTRIB = 17, GADGET_AGENT = 80;
    const std::string name = std::to_string(ConstAttribGetName(ATTRIB));
};

TEST_F(GmCharTipsTest, TheAttributeTipShowsTheSectionsItsStylesAsk) {
    // Base 2 (refund 2, the next level costs 3) with 2 from a bonus; 1 point free.
    Send(AttribSet(CONTROLLED, ATTRIB, 2, 4));
    // The costs are checked before any text, because the numbers in the expected strings are
    // these: refund 2 and cost 3. If they changed, the failure would point here and not at the
    // wording.
    const CharAttrib* a = CharCliAttribGet(CONTROLLED, ATTRIB);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->refund, 2);
    ASSERT_EQ(a->cost, 3);
    // Effective level 4 over base 2 gives text 708 with both numbers. Raising costs 3 and goes
    // from 4 to 5; with 1 free point 712 reports the 2 still missing. Lowering returns 2 and goes
    // from 4 to 3. The steps are thus shown on the effective level, not on the base.
    const std::string levels = "708(n1=4,n2=2,c1=" + name + ")";
    const std::string raise = "711(n1=3,n2=4,n3=5,c1=" + name + ") + 712(c1=" + name + ",n1=2)";
    const std::string lower = "709(n1=2,n2=4,n3=3,c1=" + name + ")";
    MissionCliContext* mission = IMissionCli::Ctx();
    const uint32_t map = mission->map;
    const struct {
        uint32_t    styles;
        uint32_t    mapKind;
        std::string text;
    } cases[] = {
        {0x1000 | 0x4000, MISSION_MAP_GAME, levels + " + 2 + 2 + " + raise},
        {0x2000, MISSION_MAP_OUTPOST, lower},
        {0x2000, MISSION_MAP_GAME, lower + " + 710"},
        {0x1000 | 0x2000 | 0x4000, MISSION_MAP_OUTPOST, levels + " + 2 + 2 + " + lower + " + 2 + 2 + " + raise},
        {0, MISSION_MAP_GAME, name + " + 2 + " + std::to_string(ConstAttribGetDescription(ATTRIB))},
    };
    for (const auto& c : cases) {
        // The tip reads the map kind when it is built, so it has to be set before each tip is
        // created.
        mission->map = c.mapKind;
        EXPECT_EQ(Text(AttribTip(c.styles)), c.text) << std::hex << c.styles << " " << c.mapKind;
    }
    // A player-versus-player game returns no points there either.
    mission->map = MISSION_MAP_GAME;
    mission->gameState |= MISSION_STATE_PVP;
    EXPECT_EQ(Text(AttribTip(0x2000)), lower);
    // Clears the bit set above and then restores the saved map kind, since the context is shared
    // with whatever runs next in this test.
    mission->gameState &= ~MISSION_STATE_PVP;
    mission->map = map;

    // Levels equal: text 707; enough free points: no shortfall line.
    Send(AttribSet(CONTROLLED, ATTRIB, 2, 2));
    Send(AttribPointsFree(CONTROLLED, 3));
    EXPECT_EQ(Text(AttribTip(0x1000 | 0x4000)),
              "707(n1=2,n2=2,c1=" + name + ") + 2 + 2 + 711(n1=3,n2=2,n3=3,c1=" + name + ")");
}

TEST_F(GmCharTipsTest, TheAttributeTipFollowsItsAgentAndRefusesWhatItCannotShow) {
    Send(AttribSet(CONTROLLED, ATTRIB, 2, 2));
    // Only the raising section is shown, as it depends on both the attribute and the free points.
    // With a cost of 3 and 1 free point it reports 2 missing, then 1 once the points rise to 2.
    const FrameId tip = AttribTip(0x4000);
    EXPECT_NE(Text(tip).find("712(c1=" + name + ",n1=2)"), std::string::npos);
    Send(AttribPointsFree(CONTROLLED, 2));
    EXPECT_NE(Text(tip).find("712(c1=" + name + ",n1=1)"), std::string::npos) << "its agent's free points";
    // At base 3 the next step costs 4, so the open tip now begins with 711 and the numbers 4 and
    // 3. Comparing 15 characters stops just before the third number.
    Send(AttribSet(CONTROLLED, ATTRIB, 3, 3));
    EXPECT_EQ(Text(tip).substr(0, 15), "711(n1=4,n2=3,n") << "its attribute";
    const std::string shown = Text(tip);
    // Three messages that each miss in one respect: another attribute, another agent's attribute
    // and another agent's points. The tip must keep its text through all of them.
    Send(AttribSet(CONTROLLED, ATTRIB + 1, 1, 1));
    Send(AttribSet(HERO_AGENT, ATTRIB, 1, 1));
    Send(AttribPointsFree(HERO_AGENT, 9));
    EXPECT_EQ(Text(tip), shown) << "another attribute or agent";
    // The tip's width stays within 400 whatever is offered.
    EXPECT_LE(FrameMeasure(tip, Vec2{1000, 0}).x, GM_TIP_ATTRIB_MAX_WIDTH);

    // An attribute past the table: text 3, logged, nothing read.
    for (uint32_t bad : {51u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Text(AttribTip(0x1000, {CONTROLLED, bad})), "3") << bad;
        EXPECT_NE(Log().find("attribute " + std::to_string(bad) + " refused"), std::string::npos);
    }
    // On a frame: the record is copied whole and the tip opens on hover.
    const FrameId shownTip = Hovered([&](FrameId owner) {
        // The record is spoiled after it is handed over, so a tip that kept a pointer would show
        // attribute 0. The attribute is at 3 by now, hence the equal levels in text 707.
        GmTipCharAttribCreate record = {CONTROLLED, ATTRIB};
        GmTipCharAttribSet(owner, GM_TIP_ATTRIB_STYLE_LEVELS, record);
        record.attribute = 0;
    });
    ASSERT_TRUE(shownTip);
    EXPECT_EQ(Text(shownTip), "707(n1=3,n2=3,c1=" + name + ")");
}

TEST_F(GmCharTipsTest, ACharacterStatisticShowsItsValueAndTip) {
    Stats(30, 100);
    auto make = [&](uint32_t stat) {
        const GmCharStatCreate record = {stat};
        const FrameId f = Control(Parent(), GmCharStatProc, 0, {100, 100}, {200, 20}, 1, (uintptr_t)&record);
        Pass();
        return f;
    };
    // The value sits two levels down: the statistic holds a general stat control, which in turn
    // holds the name and value texts.
    auto value = [](FrameId f) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(f, GM_CHAR_STAT_CHILD_STAT), UI_STAT_CHILD_VALUE), &coded);
        return Tree(coded.Ptr());
    };
    auto label = [](FrameId f) {
        TArray<wchar_t> coded;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(f, GM_CHAR_STAT_CHILD_STAT), UI_STAT_CHILD_NAME), &coded);
        return Tree(coded.Ptr());
    };
    const FrameId level = make(9);
    EXPECT_EQ(label(level), "768");
    EXPECT_EQ(value(level), "4(n1=20)");
    EXPECT_EQ(Tree(GmCharStatTipText(9)), "769");

    // Statistic 13's tip counts down to statistic 14, rebuilt while it is open.
    const FrameId progress = make(13);
    EXPECT_EQ(label(progress), "772");
    EXPECT_EQ(value(progress), "4(n1=30)");
    // Both statistics were made with the same rectangle, and the tip that opens is that of
    // statistic 13, the later one.
    MoveTo({110, 110});
    Pass();
    const FrameId tip = FrameGetChild(0, FRAME_CHILD_CODE_TIP);
    ASSERT_TRUE(tip);
    // The tip shows what is left and the goal: 100 - 30 = 70 of 100.
    EXPECT_EQ(Text(tip, UI_TIP_CHILD_TEXT), "773(n1=70,n2=100)");
    // Message 237 carries a change to add, not a new value. Adding 20 to statistic 14 gives 120 -
    // 30 = 90 left, and adding 25 to statistic 13 then gives 120 - 55 = 65. Statistic 13's tip
    // must follow either of the two.
    Send(Words(237, {14, 20}));
    EXPECT_EQ(Text(tip, UI_TIP_CHILD_TEXT), "773(n1=90,n2=120)");
    Send(Words(237, {13, 25}));
    EXPECT_EQ(Text(tip, UI_TIP_CHILD_TEXT), "773(n1=65,n2=120)");
    EXPECT_EQ(value(progress), "4(n1=55)");
    EXPECT_EQ(value(level), "4(n1=20)") << "another statistic";
    // With 200 against a goal of 100 the remainder stops at 0. An unsigned subtraction without
    // this limit would wrap to a huge number.
    Stats(200, 100);
    EXPECT_EQ(Tree(GmCharStatTipText(13)), "773(n1=0,n2=100)") << "past the goal";

    // Without a name: text 3, logged once at severity 2.
    Severities();
    const FrameId unnamed = make(5);
    EXPECT_EQ(label(unnamed), "3");
    EXPECT_EQ(Tree(GmCharStatTipText(5)), "3");
    // The control, the tip text and this change all meet the missing name, yet a single line may
    // be logged. Statistic 15 is tried only after the clock has moved past the log's repeat time.
    Send(Words(237, {5, 3}));
    EXPECT_EQ(Severities(), "2 GmCharStat has no name for stat 5.\n");
    TimeAdvance(LOG_REPEAT_MS);
    const FrameId past = make(15);
    EXPECT_EQ(label(past), "3");
    EXPECT_NE(Severities().find("no name for stat 15."), std::string::npos);
}

TEST_F(GmCharTipsTest, TheUpkeepTipNamesTheSkillAndWhoItIsOn) {
    const uint32_t skill = FindSkill([](const SkillData& s) { return s.scale3[0] == 0x20000; });
    // The record names an agent and a skill besides its first number, and the three rows are the
    // skill, the one it is on and a note. As the record may be a temporary, the tip has to read it
    // during creation.
    auto tip = [&](const GmUpkeepInfoCreate& record) {
        const FrameId f = FrameCreate(Parent(), 0, 6, GmUpkeepInfoProc, (uintptr_t)&record, nullptr);
        FrameSetRect(f, {100, 100}, {300, 200});
        Pass();
        return f;
    };
    auto rows = [&](FrameId f) {
        return Static(f, GM_UPKEEP_INFO_CHILD_SKILL) + " | " + Static(f, GM_UPKEEP_INFO_CHILD_TARGET) + " | " +
               Static(f, GM_UPKEEP_INFO_CHILD_NOTE);
    };
    // Views of the agent view through the program's own links: the
    // controlled character and a gadget.
    struct ProgramLinks {
        // The links are tied to a local object so that they are removed on every way out,
        // including an ASSERT that returns early.
        ProgramLinks() { MainLinksInstall(); }
        ~ProgramLinks() { MainLinksRemove(); }
    } program;
    AvCreateChar(CONTROLLED, PLAYER + 5);
    // The gadget is first created on the server side and then given a view. The type checks below
    // make sure that both views exist, as the target row depends on the kind of agent.
    server->Create(agt::Scripter::Standing(GADGET_AGENT, 200, 100));
    AvCreateGadget(GADGET_AGENT, 1);
    ASSERT_EQ(AvGetType(CONTROLLED), (uint32_t)AV_TYPE_CHAR);
    ASSERT_EQ(AvGetType(GADGET_AGENT), (uint32_t)AV_TYPE_GADGET);
    const FrameId onCharacter = tip({1, skill, CONTROLLED});
    EXPECT_EQ(rows(onCharacter), std::to_string(ConstSkillGet(skill)->nameText) + " | " +
                                     Tree(CharCliAgentGetName(CONTROLLED)) + " | 1114");
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(onCharacter, GM_UPKEEP_INFO_CHILD_SKILL)), GM_UPKEEP_INFO_SKILL_COLOR);
    EXPECT_EQ(CtlTextGetColor(FrameGetChild(onCharacter, GM_UPKEEP_INFO_CHILD_TARGET)), GM_UPKEEP_INFO_TEXT_COLOR);
    // Stacked top-down (y grows upwards); the measure is the three rows' with the skin's insets.
    const float empty = FrameMeasure(onCharacter, Vec2{300, 0}).y;
    const wchar_t* decoded[] = {L"Vow", L"Ilsa", L"Kept"};
    // The row codes 0 to 2 are the skill, target and note. Delivering the decoded texts by hand
    // gives the rows their height, which the coded texts alone do not.
    for (int32_t code = 0; code < 3; ++code)
        EXPECT_TRUE(Deliver(FrameGetChild(onCharacter, code), decoded[code]));
    Pass();
    const FrameRectF r0 = Placed(FrameGetChild(onCharacter, 0)), r1 = Placed(FrameGetChild(onCharacter, 1)),
                     r2 = Placed(FrameGetChild(onCharacter, 2));
    EXPECT_EQ(r0.y1 - r0.y0, CTL_LINE);
    // As y grows upwards, a row's top (y1) must equal the bottom (y0) of the row before it: no gap
    // and no overlap.
    EXPECT_EQ(r1.y1, r0.y0);
    EXPECT_EQ(r2.y1, r1.y0);
    EXPECT_EQ(r1.x0, r0.x0);
    EXPECT_EQ(FrameMeasure(onCharacter, Vec2{300, 0}).y, empty + 3 * CTL_LINE);

    // Not a character: the target text; a skill past the table: text 3, logged.
    EXPECT_EQ(rows(tip({1, skill, GADGET_AGENT})), std::to_string(ConstSkillGet(skill)->nameText) + " | 704 | 1114");
    // Two characters are compared, the text 3 and the space after it, so that an id merely
    // starting with 3 would not pass.
    EXPECT_EQ(rows(tip({1, CONST_SKILLS, CONTROLLED})).substr(0, 2), "3 ");
    EXPECT_NE(Log().find("skill 3433 is past the table"), std::string::npos);

    // On a frame: the record is copied whole.
    const FrameId shown = Hovered([&](FrameId owner) {
        GmUpkeepInfoCreate record = {1, skill, GADGET_AGENT};
        GmUpkeepInfoSet(owner, 0, record);
        // Changing the local record after the call shows that the frame kept the skill by value;
        // the tip is opened only later, by the hover.
        record.skill = 0;
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(Static(shown, GM_UPKEEP_INFO_CHILD_SKILL), std::to_string(ConstSkillGet(skill)->nameText));
    EXPECT_EQ(Static(shown, GM_UPKEEP_INFO_CHILD_TARGET), "704");
}

}  // namespace gmctlskcard_test
