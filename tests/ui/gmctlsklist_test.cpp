// The skill list: how each sort method groups a skill (rows of the tests'
// own), the order of groups and names, the choice lists its value
// preferences get from the program's start-up, and the list itself over
// real skills: copies, regrouping by the sort method and the agent's
// professions with the selection kept, views, drags and refused ids.
#include "gmskfixture.h"
#include "uiharness.h"

#include "vx/const/constattrib.h"
#include "vx/const/constmission.h"
#include "vx/const/consttitle.h"
#include "vx/const/programmer/constchar.h"
#include "vx/mission/msclictx.h"
#include "vx/pref/pref.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frinput.h"
#include "vx/ui/game/controls/gmctlskcard.h"
#include "vx/ui/controls/uictldropmenu.h"
#include "vx/ui/game/controls/gmctlsklist.h"
#include "vx/ui/game/controls/gmctlsklistgroup.h"
#include "vx/ui/controls/uictlgroupheader.h"
#include "vx/ui/game/controls/gmctlsklistmenu.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"
#include "vx/ui/game/gmskhelpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gmctlsklist_test {

using namespace gmskfix;

// Empty on purpose: it gives these tests a suite name of their own while the set-up comes from
// SkillTest.
class SkillListSortTest : public SkillTest {};

// Runs made-up skill rows through GmCtlSkillListGroupOfRow and compares the group's code, sort
// code and title. A row starts from Row's defaults and sets just the fields that decide its case.
// Method 6 has its own table further down, because its code is packed from several fields.
TEST_F(SkillListSortTest, EachMethodGroupsBySkillKeys) {
    // Makes 2 the primary and 5 the secondary profession of the controlled agent. The method 4
    // cases depend on these two numbers, so change them together.
    Send(Professions(CONTROLLED, 2, 5));
    uint8_t energyIndex = 1;
    // Looks for the first index from 1 up whose cost is not zero, so that the energy case cannot
    // turn into the "no cost" case. The loop has no bound of its own and relies on the table
    // holding such an entry.
    while (!*ConstSkillGetEnergy(energyIndex))
        ++energyIndex;
    // A skill row stores an index into the energy table, while the group's code and title use the
    // cost found there. The case therefore sets energyIndex and expects energy.
    const uint32_t energy = *ConstSkillGetEnergy(energyIndex);
    const std::string attribute = std::to_string(ConstAttribGetName(17));
    const std::string title = std::to_string(ConstTitleGetClientData(5)->nameText);
    const std::string chapter = std::to_string(ConstChapterGetLabel(3));
    // Builds the text that Tree gives for a profession title: the text id with the profession's
    // name as its argument c1. The five ids 57818 to 57822 tell apart none, another, primary, no
    // agent and secondary.
    auto profession = [](uint32_t text, uint32_t prof) {
        return std::to_string(text) + "(c1=" + std::to_string(ConstCharGetProfessionName(prof)) + ")";
    };
    // The code tells groups of one method apart and the sort code orders them. By attribute, 17
    // keeps code 17, title 5 gets 57 and a skill with neither gets 51, with sort codes 0, 1 and 2
    // putting attributes first. By cost, the high bits separate the kinds: no cost is 0,
    // adrenaline 60 is 0x10003 and energy is 0x20000 plus the cost, so they sort in that order.
    const struct {
        const char* kind;
        uint32_t    method;
        SkillData   row;
        // 0 stands for no agent. Under method 4 that gives sort code 4 whatever the profession,
        // while with an agent the sort codes are 0 for no profession, 1 for primary, 2 for
        // secondary and 3 for another.
        uint32_t    agent;
        uint32_t    code, sortCode;
        std::string title;
    } cases[] = {
        {"attribute", 0, Row([](SkillData& s) { s.attribute = 17; }), 0, 17, 0, attribute},
        {"title", 0, Row([](SkillData& s) { s.title = 5; }), 0, 57, 1, title},
        {"neither", 0, Row([](SkillData&) {}), 0, 51, 2, "886"},
        {"chapter", 1, Row([](SkillData& s) { s.chapter = 3; }), 0, 3, 3, chapter},
        {"no chapter", 1, Row([](SkillData&) {}), 0, 0, 0, "888"},
        {"energy", 2, Row([&](SkillData& s) { s.energyCost = energyIndex; }), 0, 0x20000 + energy, 0x20000 + energy,
         "58916(n1=" + std::to_string(energy) + ")"},
        {"adrenaline 60", 2, Row([](SkillData& s) { s.adrenaline = 60; }), 0, 0x10003, 0x10003, "58915(n1=3)"},
        {"no cost", 2, Row([](SkillData&) {}), 0, 0, 0, "892"},
        {"elite", 3, Row([](SkillData& s) { s.flags = SKILLFLAG_ELITE; }), 0, 0, 0, "59869"},
        {"not elite", 3, Row([](SkillData&) {}), 0, 1, 1, "59870"},
        {"no profession", 4, Row([](SkillData&) {}), CONTROLLED, 0, 0, profession(57818, 0)},
        {"primary", 4, Row([](SkillData& s) { s.profession = 2; }), CONTROLLED, 2, 1, profession(57820, 2)},
        {"secondary", 4, Row([](SkillData& s) { s.profession = 5; }), CONTROLLED, 5, 2, profession(57822, 5)},
        {"another", 4, Row([](SkillData& s) { s.profession = 3; }), CONTROLLED, 3, 3, profession(57819, 3)},
        {"no agent", 4, Row([](SkillData& s) { s.profession = 2; }), 0, 2, 4, profession(57821, 2)},
        {"no recharge", 5, Row([](SkillData& s) { s.recharge = SKILL_RECHARGE_NONE; }), 0, SKILL_RECHARGE_NONE,
         SKILL_RECHARGE_NONE, "58918"},
        {"recharge 8", 5, Row([](SkillData& s) { s.recharge = 8; }), 0, 8, 8, "58919(n1=8)"},
        {"recharge 0", 5, Row([](SkillData&) {}), 0, 0, 0, "58917"},
        {"activation", 7, Row([](SkillData& s) { s.activation = 1.5f; }), 0, 1500, 1500,
         "58921(c1=" + Tree(GmFormatQuarters(1.5f)) + ")"},
        {"no activation", 7, Row([](SkillData&) {}), 0, 0, 0, "58920"},
    };
    for (const auto& c : cases) {
        // Failures name the case through its kind and the loop goes on, so one run reports all the
        // rows that differ. An activation of 1.5 is expected as the whole number 1500, which lets
        // fractions be compared and sorted as integers.
        const GmCtlSkillListGroupKey key = GmCtlSkillListGroupOfRow(c.method, c.row, c.agent);
        EXPECT_EQ(key.code, c.code) << c.kind;
        EXPECT_EQ(key.sortCode, c.sortCode) << c.kind;
        EXPECT_EQ(Tree(key.title), c.title) << c.kind;
    }

    // The type composite: subtype << 28 | extra << 16 | type << 8 | detail.
    const struct {
        const char* kind;
        SkillData   row;
        // Type 14 with special 2 and flags2 0x18 packs to 2 << 28, 0x18 << 16, 14 << 8 and 11,
        // which is 0x20180E0B. Type 22 puts its profession in the low byte in place of 11, so
        // profession 3 gives 0x40001603.
        uint32_t    code;
    } types[] = {
        {"plain", Row([](SkillData& s) { s.type = 3; }), 4u << 28 | 3 << 8 | 11},
        {"16 as 10", Row([](SkillData& s) { s.type = 16; }), 4u << 28 | 10 << 8 | 11},
        {"6 with flag bit 23", Row([](SkillData& s) { s.type = 6, s.flags = 1u << 23; }), 4u << 28 | 1 << 16 | 6 << 8 | 11},
        {"6 without", Row([](SkillData& s) { s.type = 6; }), 4u << 28 | 6 << 8 | 11},
        {"14: combo and weapons", Row([](SkillData& s) { s.type = 14, s.special = 2, s.flags2 = 0x18; }),
         2u << 28 | 0x18 << 16 | 14 << 8 | 11},
        {"22: profession", Row([](SkillData& s) { s.type = 22, s.profession = 3; }), 4u << 28 | 22 << 8 | 3},
    };
    for (const auto& t : types) {
        const GmCtlSkillListGroupKey key = GmCtlSkillListGroupOfRow(6, t.row, 0);
        EXPECT_EQ(key.code, t.code) << t.kind;
        // The sort code is 0 for all type groups, so their order comes from the title alone, by
        // the second rule of GmCtlSkillListCompareGroups.
        EXPECT_EQ(key.sortCode, 0u) << t.kind;
    }
    // The methods run from 0 to 7. 8 is the first number outside and must stop at the assertion
    // instead of yielding some group.
    EXPECT_ASSERTION(GmCtlSkillListGroupOfRow(8, Row([](SkillData&) {}), 0), "sortMethod < SKILL_LIST_SORT_METHODS");
    // Valid ids run from 1 to CONST_SKILLS - 1. Id 0 lies inside the table's range but does not
    // count as a skill.
    EXPECT_FALSE(GmCtlSkillListIsSkill(0));
    EXPECT_FALSE(GmCtlSkillListIsSkill(CONST_SKILLS));
    EXPECT_TRUE(GmCtlSkillListIsSkill(CONST_SKILLS - 1));
}

// Groups by sort code, then title; names by UTF-16 code units, as a sort of
// their UTF-16-BE bytes orders them (a surrogate pair before U+FF21).
TEST(GmCtlSkillListOrder, GroupsAndNames) {
    // The titles are chosen to pull the other way: "z" would come after "a", yet sort code 1 goes
    // before 2. A comparison that looked at titles first would fail here.
    EXPECT_LT(GmCtlSkillListCompareGroups(1, L"z", 2, L"a"), 0);
    EXPECT_GT(GmCtlSkillListCompareGroups(3, L"a", 2, L"z"), 0);
    EXPECT_LT(GmCtlSkillListCompareGroups(2, L"a", 2, L"b"), 0);
    EXPECT_EQ(GmCtlSkillListCompareGroups(2, L"a", 2, L"a"), 0);
    // U+1F600 is the pair D83D DE00 in UTF-16, and D83D is less than FF21, although the code point
    // 1F600 is greater than FF21. Comparing whole wchar_t values where they hold 32 bits would
    // swap the last two names. The rest shows that case is not folded (B is 0x42, a is 0x61) and
    // that a prefix goes first.
    std::vector<std::wstring> names = {L"b", L"\uFF21", L"B", L"\U0001F600", L"", L"ab", L"a"};
    std::stable_sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return GmCtlSkillListCompareNames(a.c_str(), b.c_str()) < 0;
    });
    const std::vector<std::wstring> expected = {L"", L"B", L"a", L"ab", L"b", L"\U0001F600", L"\uFF21"};
    EXPECT_TRUE(names == expected);
}

// The program's start-up gives the three value preferences their choice
// lists: a value outside a list falls back to its first choice.
TEST_F(UiStartTest, TheSkillListsValuePreferencesGetTheirChoices) {
    // The choice lists are set up during start-up, so the preferences can be tested only after it;
    // a failed start ends the test here.
    ASSERT_EQ(Start(), 1);
    // Inside is the last choice of the list and outside the number after it. The sort method has
    // choices 0 to 7, so 7 is kept and 8 reads back as 0.
    const struct {
        unsigned pref;
        uint32_t inside, outside;
    } prefs[] = {{PREF_VALUE_SKILL_LIST_FILTER_RARITY, 2, 3},
                 {PREF_VALUE_SKILL_LIST_SORT_METHOD, 7, 8},
                 {PREF_VALUE_SKILL_LIST_VIEW_MODE, 2, 3}};
    for (const auto& p : prefs) {
        PrefSetValue(p.pref, p.inside);
        EXPECT_EQ(PrefGetValue(p.pref), p.inside) << p.pref;
        // Set while the inside value is still stored: if the outside value were simply ignored,
        // the read would return 2 or 7. A 0 therefore proves the fall back to the first choice.
        PrefSetValue(p.pref, p.outside);
        EXPECT_EQ(PrefGetValue(p.pref), 0u) << p.pref;
    }
    Stop();
}


// Holds one skill list in a parent frame whose spy writes down the list's notifications. The
// helpers read the list through its messages and child frames, so the tests can compare groups,
// entries and notes as plain text or ids.
class GmCtlSkListTest : public SkillTest {
protected:
    // The preferences are set before the list exists, so each test starts grouped by attribute or
    // title and shown as rows, whatever an earlier test left behind.
    void SetUp() override {
        SkillTest::SetUp();
        PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, 0);
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, 2);
        parent = Parent();
        // The spy goes on before the list is made, so notifications sent during its creation are
        // not lost. It also plays the owner: the may-drag notification is a question, and the
        // answer is written back into the struct it points to.
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const FrameMsgNotify* n = (const FrameMsgNotify*)payload;
            if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_MAY_DRAG) {
                notes.push_back("may");
                ((GmCtlSkillMayDrag*)n->notifyData)->allowed = allow;
            } else if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE) {
                notes.push_back("size");
            } else if (n->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
                // The notification carries a pointer to the entry. Its skill is turned into text
                // at once, so nothing here depends on how long the entry lives.
                notes.push_back("chosen " + std::to_string(((const GmCtlSkillListEntry*)n->notifyData)->skill));
            }
        }, -1);
        // The list takes child code 3 at the parent's origin. Tests that place a second list
        // beside it use code 4, since a code is how a child is found again.
        list = Control(parent, GmCtlSkListProc, 0, {0, 0}, {600, 700}, 3);
        Pass();
    }
    // Adds one entry and runs a pass, so the layout is up to date on return. Tests that check what
    // happens between the message and the layout, or add many entries under one layout, send the
    // message themselves.
    void Add(uint32_t skill, uint32_t flags = 0) {
        const GmCtlSkillListEntry e = {skill, flags};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
        Pass();
    }
    // The value travels in the pointer argument itself and is not an address to read from. The
    // reply starts at 0, which is also what comes back if nothing answers.
    uint32_t Ask(uint32_t msgId, uint32_t value = 0) {
        uint32_t reply = 0;
        FrameSendMsg(list, msgId, (const void*)(uintptr_t)value, &reply);
        return reply;
    }
    // The group frames are children of the scroll view's page, not of the list or of the view, so
    // a lookup by group code has to start from this page.
    FrameId Groups() const { return CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS)); }
    // The groups in list order as "code:sortCode[skill skill ...]".
    std::string Shape() const {
        std::string out;
        // Walks by relation, first and then next after the given code, because the order shown can
        // differ from the order in which the groups were added. The walk ends when no frame comes
        // back, so a list without groups gives an empty string.
        for (FrameId g = CtlFrameListGetRelatedItem(Groups(), CTL_FRAMELIST_RELATION_FIRST, 0, nullptr); g;
             g = CtlFrameListGetRelatedItem(Groups(), CTL_FRAMELIST_RELATION_NEXT, FrameGetChildCode(g), nullptr)) {
            // Set anew for each group; otherwise a group that did not answer would show the sort
            // code of the one before it.
            uint32_t sortCode = 0;
            FrameSendMsg(g, GM_CTL_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &sortCode);
            TArray<GmCtlSkillListEntry> entries;
            FrameSendMsg(g, GM_CTL_SKILL_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
            out += (out.empty() ? "" : " ") + std::to_string(FrameGetChildCode(g)) + ":" + std::to_string(sortCode) + "[";
            // Copies are written one by one, so three copies of skill 100 in group 17 read
            // "17:0[100 100 100]".
            for (unsigned i = 0; i < entries.Count(); ++i)
                out += (i ? " " : "") + std::to_string(entries[i].skill);
            out += "]";
        }
        return out;
    }
    // Skill 0 in the result means that nothing is selected, as 0 is not a valid skill id.
    GmCtlSkillListEntry Selected() {
        GmCtlSkillListEntry e = {0, 0};
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &e);
        return e;
    }
    // Works out where an entry should be from the current sort preference and the fixture's agent,
    // then looks there; it does not search. The agent field must match what the list was told, or
    // the wrong group is asked. The item code holds the copy in the high half: copy 1 of skill 100
    // is 65536 + 100 = 65636. Returns 0 if the group, its entry list or the copy does not exist.
    FrameId Entry(uint32_t skill, uint32_t copy = 0) const {
        const GmCtlSkillListGroupKey key = GmCtlSkillListGroupOf(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), skill, agent);
        const FrameId group = FrameGetChild(Groups(), (int32_t)key.code);
        const FrameId entries = group ? FrameGetChild(group, GM_CTL_SKILL_GROUP_CHILD_ENTRIES) : 0;
        return entries ? FrameGetChild(entries, (int32_t)(copy << 16 | skill)) : 0;
    }
    // Empties the notes as it returns them, so the next check sees just what happened since this
    // call.
    std::string TakeNotes() {
        const std::string out = Join(notes, " ");
        notes.clear();
        return out;
    }

    FrameId  parent = 0, list = 0;
    // With allow at 0 the spy refuses drags until a test sets it. Agent is used by Entry alone and
    // is not sent to the list, so a test sets it along with GM_CTL_SKILL_LIST_MSG_SET_AGENT.
    uint32_t allow = 0, agent = 0;
};

// The coded names a group header is given.
std::vector<std::string>& HeaderNames() {
    // Static because the spy below is a plain function and has no object to write to. The names
    // outlive a test, so a test clears them before it starts counting.
    static std::vector<std::string> s_names;
    return s_names;
}
// Passes everything on to FrameDefProc after noting the name, so the header goes on working as
// before. A message without a name is not recorded.
int32_t HeaderNameSpyProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    if (hdr->msgId == UI_GROUP_HEADER_MSG_SET_NAME && payload)
        HeaderNames().push_back(Tree((const wchar_t*)payload));
    return FrameDefProc(hdr, payload, reply);
}

// Follows one skill from an empty list through several copies and back to empty, then tries ids
// that must not get in. Adding and removing act at once on entries and counts, while the header's
// text waits for the next layout.
TEST_F(GmCtlSkListTest, CopiesOfASkillShareItsGroup) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17; });
    const GmCtlSkillListEntry e = {skill, 0};
    EXPECT_EQ(Ask(GM_CTL_SKILL_LIST_MSG_IS_EMPTY), 1u);
    for (int i = 0; i < 3; ++i)
        Add(skill);
    EXPECT_EQ(Shape(), "17:0[" + std::to_string(skill) + " " + std::to_string(skill) + " " + std::to_string(skill) + "]");
    EXPECT_EQ(Ask(GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, skill), 3u);
    EXPECT_TRUE(Entry(skill, 0) && Entry(skill, 1) && Entry(skill, 2));
    // The second copy's code is 1 << 16 plus the skill id, the form that Entry and the list's own
    // lookups share.
    EXPECT_EQ(FrameGetChildCode(Entry(skill, 1)), (int32_t)(65536 + skill));
    // The first group added is selected, with its first entry.
    EXPECT_EQ(Selected().skill, skill);
    // Three adds but a single note: later copies of the skill do not select anything again.
    EXPECT_EQ(TakeNotes(), "chosen " + std::to_string(skill));
    // The header counts the copies, written once a layout.
    const FrameId header = FrameGetChild(FrameGetParent(FrameGetParent(Entry(skill))), GM_CTL_SKILL_GROUP_CHILD_HEADER);
    HeaderNames().clear();
    FrameAddClass(header, HeaderNameSpyProc, 0);
    // The count goes from 3 to 4 and back to 3 with no pass between, so a header written on each
    // change would show up here as two names. After the pass there must be one, with the final
    // count.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)skill, nullptr);
    EXPECT_TRUE(HeaderNames().empty());
    Pass();
    ASSERT_EQ(HeaderNames().size(), 1u);
    EXPECT_NE(HeaderNames()[0].find("3"), std::string::npos) << HeaderNames()[0];

    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)skill, nullptr);
    // Asked before the next pass: the copy is already gone from the count and from the frames,
    // though the header still has its old text.
    EXPECT_EQ(Ask(GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, skill), 2u);
    EXPECT_TRUE(Entry(skill, 0) && Entry(skill, 1) && !Entry(skill, 2)) << "the last copy goes";
    Pass();
    // The list of names was not cleared, so this is the earlier name plus one new one.
    ASSERT_EQ(HeaderNames().size(), 2u);
    EXPECT_NE(HeaderNames()[1].find("2"), std::string::npos) << HeaderNames()[1];
    // These two removals take the last copies. The group goes with its last entry, which is why
    // the shape is empty and not a group with empty brackets.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)skill, nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)skill, nullptr);
    EXPECT_EQ(Shape(), "");
    EXPECT_EQ(Ask(GM_CTL_SKILL_LIST_MSG_IS_EMPTY), 1u);
    // Removing a skill that has no group is a mistake of the caller and asserts, unlike adding a
    // bad id, which is refused and logged.
    EXPECT_ASSERTION(FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)skill, nullptr),
                     "groupFrameId");

    // Ids the table does not have: refused, logged, nothing grouped.
    for (uint32_t bad : {0u, CONST_SKILLS, 70000u}) {
        // 0 and CONST_SKILLS are the ids just outside the valid range. 70000 does not fit in 16
        // bits either: as an item code it would read as copy 1 of skill 4464, since 70000 - 65536
        // = 4464.
        Add(bad);
        EXPECT_NE(Log().find("skill " + std::to_string(bad) + " refused"), std::string::npos);
        // The clock moves on by the log's repeat interval before the next id, whose own refusal
        // must then be found in the log.
        TimeAdvance(LOG_REPEAT_MS);
    }
    EXPECT_EQ(Shape(), "");
}

// Changes the grouping in two ways, by the preference and by the agent's professions, and checks
// after each that the groups are right and the selection has not moved.
TEST_F(GmCtlSkListTest, TheSortMethodAndTheProfessionsRegroupKeepingTheSelection) {
    // Three skills of three professions and attributes from the table.
    const uint32_t a = gmskfix::FindSkill([](const SkillData& s) { return s.profession && s.attribute < CONST_ATTRIBUTES; });
    const SkillData& ra = *ConstSkillGet(a);
    // b must differ from a in both profession and attribute, and c from both of them. That gives
    // each skill a group of its own under either method, so a group's text holds exactly one
    // skill.
    const uint32_t b = gmskfix::FindSkill([&](const SkillData& s) {
        return s.profession && s.profession != ra.profession && s.attribute < CONST_ATTRIBUTES && s.attribute != ra.attribute;
    });
    const SkillData& rb = *ConstSkillGet(b);
    const uint32_t c = gmskfix::FindSkill([&](const SkillData& s) {
        return s.profession && s.profession != ra.profession && s.profession != rb.profession &&
               s.attribute < CONST_ATTRIBUTES && s.attribute != ra.attribute && s.attribute != rb.attribute;
    });
    ASSERT_TRUE(a && b && c);
    const uint32_t pa = ra.profession, pb = rb.profession, pc = ConstSkillGet(c)->profession;
    // Writes one group the way Shape does, for a group with a single entry.
    auto group = [](uint32_t code, uint32_t sortCode, uint32_t skill) {
        return std::to_string(code) + ":" + std::to_string(sortCode) + "[" + std::to_string(skill) + "]";
    };
    for (uint32_t skill : {a, b, c})
        Add(skill);
    // Attribute groups all have sort code 0, so the order among them depends on their titles. The
    // test looks for each group in the text and leaves the order open.
    for (uint32_t skill : {a, b, c})
        EXPECT_NE(Shape().find(group(ConstSkillGet(skill)->attribute, 0, skill)), std::string::npos) << skill;
    // The first skill added, a, is selected by default. Choosing c makes sure that a regroup which
    // fell back to the first group would be noticed.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)c, nullptr);
    Pass();
    EXPECT_EQ(Selected().skill, c);

    // By profession, for the controlled character of professions 5 and 7.
    agent = CONTROLLED;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
    // With pb as primary and pc as secondary, the sort codes become 1 for b, 2 for c and 3 for a.
    // They all differ, so the whole shape can be compared, order included.
    Send(Professions(CONTROLLED, pb, pc));
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_PROFESSION);
    Pass();
    EXPECT_EQ(Shape(), group(pb, 1, b) + " " + group(pc, 2, c) + " " + group(pa, 3, a));
    EXPECT_EQ(Selected().skill, c) << "kept across the regroup";
    // Only the agent's professions change here, not the preference. a becomes primary and b
    // secondary, which moves c from second place to last.
    Send(Professions(CONTROLLED, pa, pb));
    Pass();
    EXPECT_EQ(Shape(), group(pa, 1, a) + " " + group(pb, 2, b) + " " + group(pc, 3, c));
    EXPECT_EQ(Selected().skill, c);

    // Under another method a profession change leaves the groups alone.
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_ATTRIBUTE);
    Pass();
    // The frame id is kept to prove that nothing was rebuilt: a new group for the same attribute
    // would have the same code but another frame.
    const FrameId kept = FrameGetChild(Groups(), ra.attribute);
    ASSERT_TRUE(kept);
    Send(Professions(CONTROLLED, pc, pa));
    Pass();
    EXPECT_EQ(FrameGetChild(Groups(), ra.attribute), kept);
    EXPECT_EQ(Selected().skill, c);
}

// The sort and view menus show the preferences' values and set them: the
// menu opens with its values in menu order, and a choice is shown on the
// button and becomes the player's preference, which every list follows.
TEST_F(GmCtlSkListTest, TheSortAndViewMenusShowAndSetThePreferences) {
    const FrameId sort = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_SORT_MENU);
    const FrameId view = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW_MENU);
    ASSERT_TRUE(sort && view);
    // Reads the icon from the drop menu's button, two levels below the menu control. 99 is no icon
    // number, so it shows up if the button does not answer.
    const auto icon = [](FrameId menu) {
        uint32_t shown = 99;
        FrameSendMsg(FrameGetChild(FrameGetChild(menu, GM_CTL_SKILL_MENU_CHILD_MENU), UI_DROPMENU_CHILD_BUTTON),
                     GM_CTL_SKILL_MENU_MSG_GET_ICON, nullptr, &shown);
        return shown;
    };
    EXPECT_EQ(icon(sort), 5u) << "attribute or title";
    EXPECT_EQ(icon(view), 14u) << "rows";
    // Icon 5 is cell 18 of the icon art, ten cells a row: column 8, row 1.
    const std::vector<uih::LayerItem> drawn =
        uih::LayerItems(FrameGetChild(FrameGetChild(sort, GM_CTL_SKILL_MENU_CHILD_MENU), UI_DROPMENU_CHILD_BUTTON), 1);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].art, GM_CTL_SKILL_MENU_ART_ICONS);
    // A cell is 24 wide in art that is 256 wide, so column 8 runs from 192 / 256 = 0.75 to 216 /
    // 256 = 0.84375.
    EXPECT_FLOAT_EQ(drawn[0].uv.x0, 8 * 24 / 256.0f);
    EXPECT_FLOAT_EQ(drawn[0].uv.x1, 9 * 24 / 256.0f);
    // Top right, the view menu right of the sort menu; 23 square.
    EXPECT_EQ(Placed(view).x1, 600);
    EXPECT_EQ(Placed(sort).x1, Placed(view).x0);
    EXPECT_EQ(Placed(view).x1 - Placed(view).x0, GM_CTL_SKILL_MENU_SIDE);

    const auto dropMenu = [](FrameId menu) { return FrameGetChild(menu, GM_CTL_SKILL_MENU_CHILD_MENU); };
    // Opens a menu by sending the notification its button would send, then returns the list of
    // entries. The list exists only while the menu is open, so the result is 0 if opening failed.
    const auto open = [&](FrameId menu) {
        FrameNotify(FrameGetChild(dropMenu(menu), UI_DROPMENU_CHILD_BUTTON), UI_DROPMENU_TOGGLE_NOTIFY_ON, 0, 0);
        Pass();
        return FrameGetChild(dropMenu(menu), UI_DROPMENU_CHILD_LIST);
    };
    const FrameId entries = open(sort);
    ASSERT_TRUE(entries);
    std::string order;
    // Entry codes are positions in the menu, counted from 0, and not the values they stand for.
    // The loop ends at the first position without an entry.
    for (int32_t code = 0; const FrameId entry = CtlFrameListGetItemFrameId(entries, code); ++code) {
        uint32_t shown = 99;
        FrameSendMsg(FrameGetChild(entry, UI_DROPMENU_ENTRY_CHILD_ICON), GM_CTL_SKILL_MENU_MSG_GET_ICON, nullptr, &shown);
        order += (order.empty() ? "" : " ") + std::to_string(shown);
    }
    EXPECT_EQ(order, "5 8 10 7 11 9 2 6") << "icons of methods 0, 4, 6, 2, 7, 5, 3, 1";
    // The fourth entry is method 2 (cost).
    FrameNotify(CtlFrameListGetItemFrameId(entries, 3), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);
    Pass();
    EXPECT_FALSE(FrameGetChild(dropMenu(sort), UI_DROPMENU_CHILD_LIST));
    // The position chosen was 3 and the preference is 2: the menu has translated the position into
    // its value through the menu's order.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD), 2u);
    EXPECT_EQ(icon(sort), 7u);

    const FrameId views = open(view);
    ASSERT_TRUE(views);
    // The view menu runs 2, 1, 0, so position 2 stands for view 0 and its icon 12.
    FrameNotify(CtlFrameListGetItemFrameId(views, 2), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);  // view 0
    Pass();
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE), 0u);
    EXPECT_EQ(icon(view), 12u);
    // A preference changed elsewhere shows on the button too.
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_PROFESSION);
    Pass();
    EXPECT_EQ(icon(sort), 8u);
    EXPECT_EQ(TakeNotes(), "") << "the menus' choices stay inside the list";
}

// Only on a sealed-deck map does a list offer the sealed-deck menu, left
// of the sort menu; its choice goes out with the sealed-deck preferences.
TEST_F(GmCtlSkListTest, TheSealedDeckMenuOnSealedDeckMapsBroadcastsItsChoice) {
    EXPECT_FALSE(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_SEALED_MENU)) << "no map";
    // The map is changed just while the second list is made and laid out. The fixture's own list
    // was made before that and has no such menu.
    MissionCliContext* mission = IMissionCli::Ctx();
    const uint32_t before = mission->mapId;
    mission->mapId = 830;
    const FrameId sealedList = Control(parent, GmCtlSkListProc, 0, {0, 0}, {600, 700}, 4);
    Pass();
    // Put back before the checks, which also shows that a list keeps its sealed-deck menu once it
    // has been made with one.
    mission->mapId = before;
    const FrameId sealed = FrameGetChild(sealedList, GM_CTL_SKILL_LIST_CHILD_SEALED_MENU);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(Placed(sealed).x1, Placed(FrameGetChild(sealedList, GM_CTL_SKILL_LIST_CHILD_SORT_MENU)).x0);
    PrefSetValue(PREF_VALUE_SEALED_SEED, 4242);
    PrefSetValue(PREF_VALUE_SEALED_COUNT, 7);
    PrefSetFlag(PREF_FLAG_SEALED_C0 + 1, 0);
    // Empties the record, so that what is taken later comes from the menu's choice and not from
    // the preferences set above.
    record.Take();
    const FrameId dropMenu = FrameGetChild(sealed, GM_CTL_SKILL_MENU_CHILD_MENU);
    FrameNotify(FrameGetChild(dropMenu, UI_DROPMENU_CHILD_BUTTON), UI_DROPMENU_TOGGLE_NOTIFY_ON, 0, 0);
    Pass();
    const FrameId entries = FrameGetChild(dropMenu, UI_DROPMENU_CHILD_LIST);
    ASSERT_TRUE(entries);
    // The sealed-deck menu's order is 1, 0, so the entry at position 0 has value 1.
    FrameNotify(CtlFrameListGetItemFrameId(entries, 0), UI_DROPMENU_ENTRY_NOTIFY_CHOSEN, 0, 0);  // value 1
    Pass();
    // The message begins with the seed 4242 and the count 7. The single 0 after them goes with the
    // one flag that was switched off.
    EXPECT_EQ(Join(record.Take("ui SealedDeckOptions"), "|"), "ui SealedDeckOptions 4242 7 1 0 1 1 1 1");
    FrameDestroy(sealedList);
}

TEST_F(GmCtlSkListTest, ViewsSizeTheEntriesAndRowsShowTheirCosts) {
    // The row has to show energy, activation and recharge together, so all three are asked for.
    // The remaining conditions leave out skills with further values to show, because the distances
    // checked below hold for exactly these three icons.
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) {
        return s.energyCost && s.activation > 0 && s.recharge == 8 && s.scale3[0] != 0x20000 && !s.sacrifice &&
               !(s.flags & SKILLFLAG_SHOW_VALUE);
    });
    Add(skill);
    // Flags belong to the entry and not to the skill, so two copies of the same skill can look
    // different in one group. This one is copy 1.
    Add(skill, GM_CTL_SKILL_ENTRY_FLAG_DESATURATED | GM_CTL_SKILL_ENTRY_FLAG_LABEL_A);
    const FrameId row = Entry(skill), labelled = Entry(skill, 1);
    EXPECT_EQ(Placed(row).y1 - Placed(row).y0, GM_CTL_SKILL_ENTRY_ROW);
    for (int32_t code : {GM_CTL_SKILL_ENTRY_CHILD_COST, GM_CTL_SKILL_ENTRY_CHILD_ACTIVATION, GM_CTL_SKILL_ENTRY_CHILD_RECHARGE,
                         GM_CTL_SKILL_ENTRY_CHILD_NAME, GM_CTL_SKILL_ENTRY_CHILD_SELECTION})
        EXPECT_TRUE(FrameGetChild(row, code)) << code;
    EXPECT_FALSE(FrameGetChild(row, GM_CTL_SKILL_ENTRY_CHILD_UPKEEP));
    // Desaturated with a label flag: the label, no costs.
    EXPECT_TRUE(FrameGetChild(labelled, GM_CTL_SKILL_ENTRY_CHILD_LABEL));
    EXPECT_FALSE(FrameGetChild(labelled, GM_CTL_SKILL_ENTRY_CHILD_COST));
    TArray<wchar_t> coded;
    // Compares the coded text and not the decoded one, so the check does not depend on the
    // language.
    CtlTextGetCodedText(FrameGetChild(labelled, GM_CTL_SKILL_ENTRY_CHILD_LABEL), &coded);
    EXPECT_EQ(Tree(coded.Ptr()), "903");
    // Cost icons from the right edge inwards: recharge, activation, cost.
    const float right = Placed(FrameGetChild(row, GM_CTL_SKILL_ENTRY_CHILD_RECHARGE)).x1;
    // Each icon takes 35 units, so going left from the recharge icon the right edges lie at right,
    // right - 35 and right - 70.
    EXPECT_EQ(Placed(FrameGetChild(row, GM_CTL_SKILL_ENTRY_CHILD_ACTIVATION)).x1, right - 35);
    EXPECT_EQ(Placed(FrameGetChild(row, GM_CTL_SKILL_ENTRY_CHILD_COST)).x1, right - 70);

    const struct {
        uint32_t mode;
        float    side;
    } icons[] = {{0, GM_CTL_SKILL_ENTRY_LARGE}, {1, GM_CTL_SKILL_ENTRY_SMALL}};
    for (const auto& v : icons) {
        PrefSetValue(PREF_VALUE_SKILL_LIST_VIEW_MODE, v.mode);
        Pass();
        // The entries are looked up again after the mode has changed and the frames found before
        // are not reused. Both are copies of one skill, so either may stand on the left; the check
        // below accepts both orders but wants the same height.
        const FrameRectF r0 = Placed(Entry(skill)), r1 = Placed(Entry(skill, 1));
        EXPECT_EQ(r0.x1 - r0.x0, v.side) << v.mode;
        EXPECT_EQ(r0.y1 - r0.y0, v.side) << v.mode;
        EXPECT_TRUE(r1.x0 == r0.x1 || r0.x0 == r1.x1) << "side by side in the grid " << v.mode;
        EXPECT_EQ(r1.y0, r0.y0) << v.mode;
        // The name belongs to the row view. The icon views drop it and keep the image.
        EXPECT_FALSE(FrameGetChild(Entry(skill), GM_CTL_SKILL_ENTRY_CHILD_NAME)) << v.mode;
        EXPECT_TRUE(FrameGetChild(Entry(skill), GM_CTL_SKILL_ENTRY_CHILD_IMAGE)) << v.mode;
    }
}

// More groups than the list's height holds: the groups scroll, the bar at
// the right, 64 units a wheel step; a short list shows no bar.
TEST_F(GmCtlSkListTest, TheGroupsScrollByTheWheelWhenTheyOverflow) {
    const FrameId view = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS);
    ASSERT_TRUE(FrameHasClass(view, CtlViewProc));
    EXPECT_EQ(FrameTestStyles(view, CTL_VIEW_STYLE_SCROLL_ON_RIGHT), CTL_VIEW_STYLE_SCROLL_ON_RIGHT);
    Add(gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17; }));
    CtlViewScrollData vert = {};
    CtlViewGetVertScroll(view, &vert);
    // The bar may be absent or present but hidden; both count as not shown.
    const auto barShown = [view] {
        const FrameId bar = FrameGetChild(view, CTL_VIEW_CHILD_VERT_BAR);
        return bar && FrameIsShown(bar);
    };
    EXPECT_FALSE(barShown()) << "one group fits";
    // One skill of every attribute and title: a group each.
    for (uint32_t attribute = 0; attribute < 45; ++attribute)
        if (const uint32_t skill = gmskfix::FindSkill([attribute](const SkillData& s) { return s.attribute == attribute; }))
            Add(skill);
    // More than one pass, so that the scroll range and the bar have settled before they are read.
    for (int i = 0; i < 4; ++i)
        Pass(16);
    CtlViewGetVertScroll(view, &vert);
    // Without an overflow there would be nothing to scroll and the wheel check below would mean
    // nothing, so the test stops here.
    ASSERT_GT(vert.rangeMax - vert.rangeMin, (int32_t)vert.pageSize) << "the groups are taller than the view";
    EXPECT_TRUE(barShown());
    const int32_t before = vert.pos;
    const FrameRectF r = Placed(view);
    // One wheel step is 120, and the minus sign moves towards the end of the list. The value goes
    // through an unsigned parameter, hence the cast. The mouse is at the middle of the view, so
    // that the wheel reaches the groups.
    Mouse(EVENT_MOUSE_WHEEL, (uint32_t)-120, {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}, 0);
    // Leaves a gradual scroll enough time to arrive before the final position is compared.
    for (int i = 0; i < 60; ++i)
        Pass(16);
    CtlViewGetVertScroll(view, &vert);
    EXPECT_EQ(vert.pos, before + 64);
}

// Entries out of sight have no children until they come into sight, by a
// scroll or by the list growing over them; a regroup makes children again
// only for those in sight.
TEST_F(GmCtlSkListTest, OnlyEntriesInSightHaveTheirChildren) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17; });
    const GmCtlSkillListEntry e = {skill, 0};
    // All 40 copies go in before the first layout. With Add, a pass would follow each one, and
    // entries that were in sight for a moment would keep their children and show as '*' instead of
    // '.'.
    for (int i = 0; i < 40; ++i)
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
    Pass();
    // Per copy: '+' in sight with its children, '!' in sight without them,
    // '.' out of sight without, '*' out of sight with (it was seen).
    const auto sight = [&] {
        std::string out;
        for (uint32_t copy = 0; copy < 40; ++copy) {
            const FrameId entry = Entry(skill, copy);
            // An entry counts as having its children only with both its name and its image, so a
            // half-made entry in sight shows up as '!'.
            const bool dressed = FrameGetChild(entry, GM_CTL_SKILL_ENTRY_CHILD_NAME) &&
                                 FrameGetChild(entry, GM_CTL_SKILL_ENTRY_CHILD_IMAGE);
            out += FrameIsClippedOut(entry) ? (dressed ? '*' : '.') : (dressed ? '+' : '!');
        }
        return out;
    };
    const std::string first = sight();
    const auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
    // At the first layout nothing in sight lacks its children, and nothing out of sight has been
    // made ahead of time.
    EXPECT_EQ(count(first, '!') + count(first, '*'), 0) << first;
    EXPECT_GT(count(first, '+'), 10) << first;
    EXPECT_GT(count(first, '.'), 10) << first;

    // Scrolled to the other end: those coming in are made, those leaving keep theirs.
    const FrameId view = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_GROUPS);
    CtlViewScrollData vert = {};
    CtlViewGetVertScroll(view, &vert);
    // Which end the view starts at is not assumed; it is sent to whichever one it is not at.
    CtlViewSetVertScrollPos(view, vert.pos == vert.rangeMin ? vert.rangeMax : vert.rangeMin);
    Pass();
    const std::string scrolled = sight();
    // An entry that had children must be '+' or '*' now, and one that had none must be '+' or '.'.
    // So children are not taken away on leaving sight and not made before coming into it.
    for (uint32_t copy = 0; copy < 40; ++copy)
        EXPECT_EQ(scrolled[copy], first[copy] == '+' ? (scrolled[copy] == '+' ? '+' : '*') : scrolled[copy] == '+' ? '+' : '.')
            << copy << " " << first << " " << scrolled;
    EXPECT_EQ(count(scrolled, '!'), 0) << scrolled;
    EXPECT_GT(count(scrolled, '*'), 10) << scrolled;

    // A regroup moves the same entries into the new groups: those in sight
    // have their children, those seen before keep theirs; the list growing
    // taller brings more into sight without moving them.
    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_COST);
    Pass();
    const std::string regrouped = sight();
    EXPECT_EQ(count(regrouped, '!'), 0) << regrouped;
    // All entries are copies of one skill and land in one group again. The number of entries with
    // children stays the same, so the regroup has neither thrown children away nor made more than
    // were in sight.
    EXPECT_EQ(count(regrouped, '+') + count(regrouped, '*'), count(scrolled, '+') + count(scrolled, '*')) << regrouped;
    // Grows the list from 700 to 768 high with no scroll and no regroup, so that the larger size
    // alone has to make the children of the entries it uncovers.
    FrameSetRect(list, Vec2{0, 0}, Vec2{600, 768});
    Pass();
    const std::string taller = sight();
    EXPECT_EQ(count(taller, '!'), 0) << taller;
    EXPECT_GT(count(taller, '+'), count(regrouped, '+')) << taller;
}

// A new grouping (the sort method, the agent's professions) moves the
// entry frames into the new groups, names and children kept, as copies
// under the same item codes; a refresh makes them anew.  Either way the
// selected skill stays selected and no parked frame is left.
TEST_F(GmCtlSkListTest, ANewGroupingMovesTheEntriesARefreshMakesThemAnew) {
    // a and b differ in attribute, 17 against 16, and in energy, so they are in separate groups
    // both before and after the change to cost.
    const uint32_t a = gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17 && s.energyCost; });
    const uint32_t b = gmskfix::FindSkill([&](const SkillData& s) {
        return s.attribute == 16 && s.energyCost && s.energyCost != ConstSkillGet(a)->energyCost;
    });
    ASSERT_TRUE(a && b);
    // The copies of a are added around b, and b is then selected in place of a, which was selected
    // by default as the first one added.
    Add(a), Add(b), Add(a);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, (const void*)(uintptr_t)b, nullptr);
    Pass();
    // These frame ids are the proof for the rest of the test: a moved entry keeps its id, a new
    // one for the same skill does not.
    const FrameId a0 = Entry(a), a1 = Entry(a, 1), b0 = Entry(b);
    ASSERT_TRUE(a0 && a1 && b0);
    const FrameId name = FrameGetChild(a0, GM_CTL_SKILL_ENTRY_CHILD_NAME);
    ASSERT_TRUE(name);
    const wchar_t* decoded = nullptr;
    FrameSendMsg(a0, GM_CTL_SKILL_ENTRY_MSG_GET_NAME, nullptr, &decoded);
    // The reply is a pointer to the entry's own text. A copy is taken so that there is something
    // to compare with after the regroup.
    const std::wstring before = decoded ? decoded : L"";
    TakeNotes();

    PrefSetValue(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_BY_COST);
    Pass();
    const GmCtlSkillListGroupKey ka = GmCtlSkillListGroupOf(SKILL_LIST_SORT_BY_COST, a, 0);
    const GmCtlSkillListGroupKey kb = GmCtlSkillListGroupOf(SKILL_LIST_SORT_BY_COST, b, 0);
    EXPECT_NE(Shape().find(std::to_string(ka.code) + ":" + std::to_string(ka.sortCode) + "[" + std::to_string(a) + " " +
                           std::to_string(a) + "]"),
              std::string::npos)
        << Shape();
    EXPECT_NE(Shape().find(std::to_string(kb.code) + ":" + std::to_string(kb.sortCode) + "[" + std::to_string(b) + "]"),
              std::string::npos)
        << Shape();
    // Equal names put a later copy before the first, so the copies' frames
    // take each other's codes, as new frames would in that order.
    EXPECT_TRUE((Entry(a) == a0 && Entry(a, 1) == a1) || (Entry(a) == a1 && Entry(a, 1) == a0));
    EXPECT_EQ(Entry(b), b0);
    // The entry is the same frame as before, but two levels up there is now the cost group.
    EXPECT_EQ(FrameGetParent(FrameGetParent(a0)), FrameGetChild(Groups(), (int32_t)ka.code));
    EXPECT_EQ(FrameGetChild(a0, GM_CTL_SKILL_ENTRY_CHILD_NAME), name) << "its children kept";
    decoded = nullptr;
    FrameSendMsg(a0, GM_CTL_SKILL_ENTRY_MSG_GET_NAME, nullptr, &decoded);
    EXPECT_TRUE(decoded && before == decoded) << "its name kept";
    EXPECT_EQ(Ask(GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, a), 2u);
    EXPECT_EQ(Selected().skill, b);
    // The parked child is where entries can wait between the old groups and the new. It must be
    // gone after the regroup, or frames would pile up under the list.
    EXPECT_FALSE(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_PARKED));
    // Moved entries still drag, report and remove as their group's copies.
    const FrameId last = Entry(a, 1), first = Entry(a);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_REMOVE_ENTRY, (const void*)(uintptr_t)a, nullptr);
    EXPECT_FALSE(FrameIsValid(last)) << "the last copy goes";
    EXPECT_EQ(Entry(a), first);
    EXPECT_FALSE(Entry(a, 1));

    // A refresh (new flags) makes every entry anew.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, (const void*)(uintptr_t)GM_CTL_SKILL_LIST_FLAG_REBUILD_ON_PREF,
                 nullptr);
    // Checked before the pass: the old frames are destroyed while the message is handled, so a
    // frame id held across a flag change is no longer valid.
    EXPECT_FALSE(FrameIsValid(first) || FrameIsValid(b0));
    Pass();
    EXPECT_TRUE(Entry(a) && Entry(b));
    EXPECT_EQ(Selected().skill, b);
    EXPECT_FALSE(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_PARKED));
}

// Presses twice on the same entry, first refused and then allowed, and follows the allowed drag to
// a target. The owner is asked on each press, so its answer can change from one to the next.
TEST_F(GmCtlSkListTest, AnEntryDragsItsSkillOnlyWhenTheOwnerAllows) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17; });
    agent = CONTROLLED;
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
    Add(skill);
    TakeNotes();
    const FrameRectF r = Placed(Entry(skill));
    // The centre is taken in the entry's own coordinates and then mapped to the ones Press
    // expects.
    const Vec2 at = FrameMapPoint(Entry(skill), Vec2{(r.x1 - r.x0) / 2, (r.y1 - r.y0) / 2}, 0);
    Press(at);
    // The size is not asked for after a refusal, and no drag source is left behind. An allowed
    // press gives "may size", in that order.
    EXPECT_EQ(TakeNotes(), "may");
    EXPECT_FALSE(FrameGetDragSource());
    // Lets go of the button first, so that the next press is a new one and asks again.
    Release(at);
    allow = 1;
    Press(at);
    EXPECT_EQ(TakeNotes(), "may size");
    EXPECT_EQ(FrameGetDragSource(), Entry(skill));
    // A target under the mouse sees the skill's drag.
    const FrameId target = parent;
    // The parent has to accept drops, or it would not get the drag messages that the spy waits
    // for.
    FrameSetMouseFlags(target, FRAME_MOUSE_DROP, 0);
    std::string seen;
    spy.On(target, FRAME_MSG_DRAG_TARGET_OVER, [&](const FrameMsgHdr*, const void* payload, void*) {
        const FrameMsgDragTarget* t = (const FrameMsgDragTarget*)payload;
        const GmCtlSkillDragData* d = (const GmCtlSkillDragData*)t->data;
        seen = std::to_string(t->kind) + " {" + std::to_string(d->skill) + ", " + std::to_string(d->agent) + ", " +
               std::to_string(d->kind) + "}";
    }, -1);
    // The list ends at x = 600, so at 800 the mouse is over the parent itself and not over an
    // entry.
    MoveTo({800, 300}, 1);
    Pass();
    Release({800, 300});
    Pass();
    // The target sees drag kind 8, and the data repeats that kind beside the skill and the agent,
    // which is 12 for CONTROLLED.
    EXPECT_EQ(seen, "8 {" + std::to_string(skill) + ", 12, 8}");
    EXPECT_FALSE(FrameGetDragSource());
}

// The grid with items that measure nothing (no view mode yet): one column, no fault.
TEST_F(GmCtlSkListTest, TheGridLaysOutItemsOfNoWidth) {
    // Uses the grid's layout and measure handlers on a bare frame list, so there is no skill list
    // above the entries to give them a view mode.
    const FrameId grid = Control(Parent(), CtlFrameListProc, 0, {0, 0}, {300, 300}, 8);
    CtlFrameListSetLayoutHandler(grid, GmCtlSkillListGridLayout);
    CtlFrameListSetMeasureHandler(grid, GmCtlSkillListGridMeasure);
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17; });
    // The entry's address is handed to both items, so it stays a local of the test and outlives
    // the pass.
    const GmCtlSkillListEntry e = {skill, 0};
    for (int32_t code : {1, 2})
        CtlFrameListAddItem(grid, 0, code, GmCtlSkillListEntryProc, (uintptr_t)&e);
    Pass();
    // How many items of width 0 fit into 300 has no finite answer. Layout and measuring must still
    // finish, and they report a width of 0.
    EXPECT_EQ(FrameMeasure(grid, Vec2{300, 0}).x, 0);
    EXPECT_EQ(Placed(FrameGetChild(grid, 2)).x1 - Placed(FrameGetChild(grid, 2)).x0, 0);
}

// Two lists of one agent, preference type and sort method open the same
// groups: a header click in one reaches the other through the store; a
// compact list has no card.
TEST_F(GmCtlSkListTest, AHeaderClickOpensTheGroupInEveryListOfTheSameKey) {
    const uint32_t skill = gmskfix::FindSkill([](const SkillData& s) { return s.attribute == 17; });
    const FrameId other = Control(parent, GmCtlSkListProc, GM_CTL_SKILL_LIST_STYLE_COMPACT, {600, 0}, {400, 700}, 4);
    EXPECT_TRUE(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_CARD));
    EXPECT_FALSE(FrameGetChild(other, GM_CTL_SKILL_LIST_CHILD_CARD));
    // Takes the list as a parameter, unlike the fixture's Entry, which looks in the first list
    // only. 17 is the attribute and so the group's code under method 0.
    auto entries = [&](FrameId l) {
        const FrameId group = FrameGetChild(CtlViewGetPage(FrameGetChild(l, GM_CTL_SKILL_LIST_CHILD_GROUPS)), 17);
        return group ? FrameGetChild(group, GM_CTL_SKILL_GROUP_CHILD_ENTRIES) : 0;
    };
    // Both lists get the same agent and preference type, and the sort method comes from the one
    // shared preference. If any of these differed, the click would not reach the other list.
    for (FrameId l : {list, other}) {
        FrameSendMsg(l, GM_CTL_SKILL_LIST_MSG_SET_AGENT, (const void*)(uintptr_t)CONTROLLED, nullptr);
        FrameSendMsg(l, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, (const void*)(uintptr_t)SKILL_LIST_PREF_TYPE_ATTRIBUTE, nullptr);
        const GmCtlSkillListEntry e = {skill, 0};
        FrameSendMsg(l, GM_CTL_SKILL_LIST_MSG_ADD_ENTRY, &e, nullptr);
    }
    Pass();
    // An attribute group without points starts collapsed.
    ASSERT_TRUE(entries(list) && entries(other));
    // The entry frames of a collapsed group exist but are hidden, so the test asks whether they
    // are shown and not whether they are there.
    EXPECT_FALSE(FrameIsShown(entries(list)));
    EXPECT_FALSE(FrameIsShown(entries(other)));
    const FrameId header = FrameGetChild(FrameGetParent(entries(list)), GM_CTL_SKILL_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    // Sent to the header of the first list alone; the second one has to follow by itself.
    FrameNotify(header, UI_GROUP_HEADER_NOTIFY_OPEN, 1, 0);
    Pass();
    EXPECT_TRUE(FrameIsShown(entries(list)));
    EXPECT_TRUE(FrameIsShown(entries(other)));
    // One message for the click, though two lists opened: the list that follows does not send its
    // own. The numbers are agent 12, preference type 1, sort method 0, group 17 and expanded 1,
    // the same key the store is asked with next.
    EXPECT_EQ(record.Take("ui SkillListGroupExpanded"), Strings{"ui SkillListGroupExpanded 12 1 0 17 1"});
    EXPECT_EQ(SkillListContextGetExpanded(CONTROLLED, 1, 0, 17), 1u);
}

// The menus' entries, their order and the icon cells, as the list's menu
// buttons show them.
TEST(GmCtlSkillMenu, EntriesOrderAndIconCells) {
    // Checks the menu tables without any frames. Mode 3 is the sort menu, 4 the view menu and 5
    // the sealed-deck menu; the values are those the preferences take.
    const struct {
        uint32_t            mode, value;
        GmCtlSkillMenuEntry entry;
    } entries[] = {
        {1, 0, {0, 57738, 57739}},  {1, 2, {2, 57742, 57743}},  {2, 0, {4, 57749, 57750}},  {2, 7, {3, 57747, 57748}},
        {3, 0, {5, 901, 57811}},    {3, 3, {2, 59867, 59868}},  {3, 7, {11, 57827, 57828}}, {4, 0, {12, 57753, 57754}},
        {4, 2, {14, 57751, 57752}}, {5, 0, {16, 89072, 89073}}, {5, 1, {15, 89070, 89071}},
    };
    for (const auto& e : entries) {
        GmCtlSkillMenuEntry got = {};
        EXPECT_TRUE(GmCtlSkillMenuGetEntry(e.mode, e.value, &got)) << e.mode << " " << e.value;
        EXPECT_TRUE(got.icon == e.entry.icon && got.text == e.entry.text && got.tip == e.entry.tip) << e.mode << " " << e.value;
    }
    // Takes the first value past the end of several modes, such as 8 for the sort menu with its
    // values 0 to 7, and the modes just outside 1 to 5. The entry is still written: its icon
    // becomes 17, one past the last real icon, and not the 0 it started with.
    for (const auto& bad : {std::pair<uint32_t, uint32_t>{3, 8}, {1, 3}, {4, 3}, {5, 2}, {0, 0}, {6, 0}}) {
        GmCtlSkillMenuEntry got = {};
        EXPECT_FALSE(GmCtlSkillMenuGetEntry(bad.first, bad.second, &got)) << bad.first << " " << bad.second;
        EXPECT_EQ(got.icon, 17u);
    }
    const struct {
        uint32_t              mode;
        std::vector<uint32_t> order;
    } orders[] = {{1, {2, 1, 0}}, {2, {0, 1}}, {3, {0, 4, 6, 2, 7, 5, 3, 1}}, {4, {2, 1, 0}}, {5, {1, 0}}, {9, {}}};
    for (const auto& o : orders) {
        // 99 must be overwritten even for a mode without a menu, since the count decides how much
        // is read from the returned pointer. Mode 9 has to give 0.
        unsigned count = 99;
        const uint32_t* order = GmCtlSkillMenuGetOrder(o.mode, &count);
        EXPECT_EQ(std::vector<uint32_t>(order, order + count), o.order) << o.mode;
    }
    // The cell of each icon when enabled, by icon number. Icon 5, attribute or title, is at 18,
    // the cell the list's sort button is checked against.
    const uint32_t enabled[] = {16, 14, 12, 9, 7, 18, 20, 22, 24, 26, 28, 30, 4, 2, 0, 34, 32};
    for (uint32_t icon = 0; icon < 17; ++icon) {
        EXPECT_EQ(GmCtlSkillMenuIconCell(icon, true, 5), enabled[icon]) << icon;
        // With 4 as the last argument the cell is the next one, so icon 5 moves from 18 to 19.
        // Disabled, icons 0 to 2 share cell 11 and icons 3 and 4 share cell 6, while the others
        // keep their enabled cell.
        EXPECT_EQ(GmCtlSkillMenuIconCell(icon, true, 4), enabled[icon] + 1) << icon;
        EXPECT_EQ(GmCtlSkillMenuIconCell(icon, false, 5), icon <= 2 ? 11u : icon <= 4 ? 6u : enabled[icon]) << icon;
    }
    // 17 is the icon of a failed lookup and ends at cell 0 instead of reading past the table.
    EXPECT_EQ(GmCtlSkillMenuIconCell(17, true, 5), 0u);
    EXPECT_EQ(GmCtlSkillMenuBackgroundCell(false, 1), 0u);
    EXPECT_EQ(GmCtlSkillMenuBackgroundCell(true, 1), 2u);
    EXPECT_EQ(GmCtlSkillMenuBackgroundCell(true, 2), 1u);
}

}  // namespace gmctlsklist_test
