// The skill list: how each sort method groups a skill (rows of the tests'
// own), the order of groups and names, and the choice lists its value
// preferences get from the program's start-up.
#include "gmskfixture.h"
#include "uiharness.h"

#include "vx/const/constattrib.h"
#include "vx/const/constmission.h"
#include "vx/const/consttitle.h"
#include "vx/const/programmer/constchar.h"
#include "vx/pref/pref.h"
#include "vx/ui/game/controls/gmctlsklistsort.h"
#include "vx/ui/game/gmskhelpers.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gmctlsklist_test {

using namespace gmskfix;

class SkillListSortTest : public SkillTest {};

TEST_F(SkillListSortTest, EachMethodGroupsBySkillKeys) {
    Send(Professions(CONTROLLED, 2, 5));
    uint8_t energyIndex = 1;
    while (!*ConstSkillGetEnergy(energyIndex))
        ++energyIndex;
    const uint32_t energy = *ConstSkillGetEnergy(energyIndex);
    const std::string attribute = std::to_string(ConstAttribGetName(17));
    const std::string title = std::to_string(ConstTitleGetClientData(5)->nameText);
    const std::string chapter = std::to_string(ConstChapterGetLabel(3));
    auto profession = [](uint32_t text, uint32_t prof) {
        return std::to_string(text) + "(c1=" + std::to_string(ConstCharGetProfessionName(prof)) + ")";
    };
    const struct {
        const char* kind;
        uint32_t    method;
        SkillData   row;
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
        const GmCtlSkillListGroupKey key = GmCtlSkillListGroupOfRow(c.method, c.row, c.agent);
        EXPECT_EQ(key.code, c.code) << c.kind;
        EXPECT_EQ(key.sortCode, c.sortCode) << c.kind;
        EXPECT_EQ(Tree(key.title), c.title) << c.kind;
    }

    // The type composite: subtype << 28 | extra << 16 | type << 8 | detail.
    const struct {
        const char* kind;
        SkillData   row;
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
        EXPECT_EQ(key.sortCode, 0u) << t.kind;
    }
    EXPECT_ASSERTION(GmCtlSkillListGroupOfRow(8, Row([](SkillData&) {}), 0), "sortMethod < SKILL_LIST_SORT_METHODS");
    EXPECT_FALSE(GmCtlSkillListIsSkill(0));
    EXPECT_FALSE(GmCtlSkillListIsSkill(CONST_SKILLS));
    EXPECT_TRUE(GmCtlSkillListIsSkill(CONST_SKILLS - 1));
}

// Groups by sort code, then title; names by UTF-16 code units, as a sort of
// their UTF-16-BE bytes orders them (a surrogate pair before U+FF21).
TEST(GmCtlSkillListOrder, GroupsAndNames) {
    EXPECT_LT(GmCtlSkillListCompareGroups(1, L"z", 2, L"a"), 0);
    EXPECT_GT(GmCtlSkillListCompareGroups(3, L"a", 2, L"z"), 0);
    EXPECT_LT(GmCtlSkillListCompareGroups(2, L"a", 2, L"b"), 0);
    EXPECT_EQ(GmCtlSkillListCompareGroups(2, L"a", 2, L"a"), 0);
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
    ASSERT_EQ(Start(), 1);
    const struct {
        unsigned pref;
        uint32_t inside, outside;
    } prefs[] = {{PREF_VALUE_SKILL_LIST_FILTER_RARITY, 2, 3},
                 {PREF_VALUE_SKILL_LIST_SORT_METHOD, 7, 8},
                 {PREF_VALUE_SKILL_LIST_VIEW_MODE, 2, 3}};
    for (const auto& p : prefs) {
        PrefSetValue(p.pref, p.inside);
        EXPECT_EQ(PrefGetValue(p.pref), p.inside) << p.pref;
        PrefSetValue(p.pref, p.outside);
        EXPECT_EQ(PrefGetValue(p.pref), 0u) << p.pref;
    }
    Stop();
}

}  // namespace gmctlsklist_test
