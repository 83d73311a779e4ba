/*
 * Works out which group a skill row falls into under a chosen sort method, and how groups and
 * names compare. A skill id is checked and turned into its table row, then a switch hands the row
 * to one helper, which returns the group's code, sort code and coded title together. Where a
 * helper gives many groups one sort code, the comparison falls through to their titles. The
 * preference choice lists stand apart from this and are constant tables. Nothing here keeps state
 * between calls.
 */
#include "vx/ui/game/controls/gmctlsklistsort.h"

#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/const/consttitle.h"
#include "vx/const/programmer/constchar.h"
#include "vx/ui/game/controls/gmctlsklistcontext.h"
#include "vx/ui/game/gmskdesc.h"
#include "vx/ui/game/gmskhelpers.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_NO_ATTRIBUTE = 886, TEXT_NO_CHAPTER = 888;
constexpr uint32_t TEXT_ENERGY = 58916, TEXT_STRIKES = 58915, TEXT_NO_COST = 892;
constexpr uint32_t TEXT_ELITE = 59869, TEXT_NOT_ELITE = 59870;
constexpr uint32_t TEXT_RECHARGE_NONE = 58918, TEXT_RECHARGE = 58919, TEXT_RECHARGE_ZERO = 58917;
constexpr uint32_t TEXT_ACTIVATION = 58921, TEXT_NO_ACTIVATION = 58920;
// By the profession strategy's sort code: none, primary, secondary, another, no agent.
constexpr uint32_t s_professionTexts[] = {57818, 57820, 57822, 57819, 57821};
// The two bases keep the kinds of cost in separate ranges: no cost is 0, 3 strikes are 0x10003 and
// 5 energy is 0x20005, so the groups sort in that order.
constexpr uint32_t COST_ENERGY = 0x20000, COST_ADRENALINE = 0x10000;
constexpr uint32_t ADRENALINE_PER_STRIKE = 25;
constexpr uint32_t TYPE_DEFAULT_SUBTYPE = 4, TYPE_DEFAULT_DETAIL = 11;
constexpr uint32_t TYPE_STANCE_LIKE = 16, TYPE_STANCE_AS = 10;
constexpr uint32_t TYPE_WITH_FLAG_EXTRA = 6, TYPE_ATTACK = 14, TYPE_GLOBAL = 22;
constexpr uint32_t TYPE_FLAG_EXTRA_BIT = 23;

const wchar_t* Number(uint32_t id, uint32_t n) { return TextEncodeParams(id, TEXT_PARAM_NUM1, n, 0); }

GmCtlSkillListGroupKey ByAttribute(const SkillData& s) {
    // An attribute wins over a title. All attribute groups share sort code 0 and so order by name;
    // title groups follow with 1, and skills with neither come last with 2.
    if (s.attribute < CONST_ATTRIBUTES)
        return {s.attribute, 0, TextEncode(ConstAttribGetName(s.attribute))};
    if (s.title < CONST_TITLES)
        return {s.title + 52u, 1, TextEncode(ConstTitleGetClientData(s.title)->nameText)};
    return {CONST_ATTRIBUTES, 2, TextEncode(TEXT_NO_ATTRIBUTE)};
}

GmCtlSkillListGroupKey ByChapter(const SkillData& s) {
    // Chapters from 6 up fold into 0, the group with no chapter: 5 stays 5, 6 becomes 0.
    const uint32_t chapter = s.chapter < CHAPTER_GROUPING_CHAPTER_TERM ? s.chapter : 0;
    return {chapter, chapter, TextEncode(chapter ? ConstChapterGetLabel(chapter) : TEXT_NO_CHAPTER)};
}

GmCtlSkillListGroupKey ByCost(const SkillData& s) {
    const uint32_t* energy = ConstSkillGetEnergy(s.energyCost);
    // The lookup may give null, so it is tested before it is read. A skill with both costs is
    // grouped by its energy alone.
    if (energy && *energy)
        return {COST_ENERGY + *energy, COST_ENERGY + *energy, Number(TEXT_ENERGY, *energy)};
    if (s.adrenaline) {
        // Rounds up to whole strikes: 25 points are 1 strike, 26 are (26 + 24) / 25 = 2.
        const uint32_t strikes = (s.adrenaline + ADRENALINE_PER_STRIKE - 1) / ADRENALINE_PER_STRIKE;
        return {COST_ADRENALINE + strikes, COST_ADRENALINE + strikes, Number(TEXT_STRIKES, strikes)};
    }
    return {0, 0, TextEncode(TEXT_NO_COST)};
}

GmCtlSkillListGroupKey ByElite(const SkillData& s) {
    const uint32_t code = (s.flags & SKILLFLAG_ELITE) ? 0 : 1;
    return {code, code, TextEncode(code ? TEXT_NOT_ELITE : TEXT_ELITE)};
}

GmCtlSkillListGroupKey ByProfession(const SkillData& s, uint32_t agent) {
    // The sort code is also the index into s_professionTexts, so the two must stay in step. A
    // skill without a profession keeps 0 and sorts first; with no agent the others all get 4 and
    // order by title.
    uint32_t sortCode = 0;
    if (s.profession)
        sortCode = !agent                                           ? 4
                   : s.profession == CharCliAgentGetPrimaryProf(agent)   ? 1
                   : s.profession == CharCliAgentGetSecondaryProf(agent) ? 2
                                                                         : 3;
    return {s.profession, sortCode,
            TextEncodeParams(s_professionTexts[sortCode], TEXT_PARAM_CODED1,
                             TextEncode(ConstCharGetProfessionName(s.profession)), 0)};
}

GmCtlSkillListGroupKey ByRecharge(const SkillData& s) {
    // The raw value is both codes, so SKILL_RECHARGE_NONE sorts wherever its number falls; only
    // its text is special.
    const uint32_t r = s.recharge;
    return {r, r,
            r == SKILL_RECHARGE_NONE ? TextEncode(TEXT_RECHARGE_NONE)
            : r                      ? Number(TEXT_RECHARGE, r)
                                     : TextEncode(TEXT_RECHARGE_ZERO)};
}

GmCtlSkillListGroupKey ByType(const SkillData& s) {
    // Types 16 and 10 share a code. Only types 6, 14 and 22 change the defaults, each to split its
    // type into finer groups.
    uint32_t subtype = TYPE_DEFAULT_SUBTYPE, extra = 0, type = s.type, detail = TYPE_DEFAULT_DETAIL;
    if (type == TYPE_STANCE_LIKE)
        type = TYPE_STANCE_AS;
    else if (type == TYPE_WITH_FLAG_EXTRA)
        extra = (s.flags >> TYPE_FLAG_EXTRA_BIT) & 1;
    else if (type == TYPE_ATTACK)
        subtype = ConstSkillGetComboProvided(s) & 0xF, extra = ConstSkillGetWeaponMask(s) & 0xFF;
    else if (type == TYPE_GLOBAL)
        detail = s.profession;
    // Packs subtype, extra, type and detail from the top bits down: type 10 with the defaults
    // gives 0x40000A0B. The sort code stays 0, so these groups order by title.
    const uint32_t code = subtype << 28 | extra << 16 | (type & 0xFF) << 8 | (detail & 0xFF);
    return {code, 0, TextEncode(GmSkillTypeTextIdOf(s, 1))};
}

GmCtlSkillListGroupKey ByActivation(const SkillData& s) {
    // NaN, infinity and negative times count as no activation, which keeps them out of the
    // rounding below.
    const float seconds = isfinite(s.activation) && s.activation > 0 ? s.activation : 0;
    // The code is in milliseconds, 0.75 s being 750; times of 4,000,000 s or more share the
    // highest code and sort last.
    const uint32_t code = seconds < 4e6f ? (uint32_t)lroundf(seconds * 1000) : 0xFFFFFFFFu;
    return {code, code,
            seconds > 0 ? TextEncodeParams(TEXT_ACTIVATION, TEXT_PARAM_CODED1, GmFormatQuarters(seconds), 0)
                        : TextEncode(TEXT_NO_ACTIVATION)};
}

// Client value and stored value alike; the first is the default.
constexpr PrefValueMapping s_rarities[] = {{0, 0}, {1, 1}, {2, 2}};
constexpr PrefValueMapping s_sortMethods[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
constexpr PrefValueMapping s_viewModes[] = {{0, 0}, {1, 1}, {2, 2}};
// GmCtlSkillListGetChoices reports this constant as the table's length, so a shorter table would
// be read past its end.
static_assert(sizeof(s_sortMethods) / sizeof(*s_sortMethods) == SKILL_LIST_SORT_METHODS, "one choice a method");

}  // namespace

bool GmCtlSkillListIsSkill(uint32_t skill) { return skill && skill < CONST_SKILLS; }

GmCtlSkillListGroupKey GmCtlSkillListGroupOf(uint32_t sortMethod, uint32_t skill, uint32_t agent) {
    // Must come before the lookup, whose result is dereferenced without a test.
    ASSERT_TEXT(GmCtlSkillListIsSkill(skill), "skillId < CONST_SKILLS");
    return GmCtlSkillListGroupOfRow(sortMethod, *ConstSkillGet(skill), agent);
}

GmCtlSkillListGroupKey GmCtlSkillListGroupOfRow(uint32_t sortMethod, const SkillData& s, uint32_t agent) {
    ASSERT_TEXT(sortMethod < SKILL_LIST_SORT_METHODS, "sortMethod < SKILL_LIST_SORT_METHODS");
    switch (sortMethod) {
    case SKILL_LIST_SORT_BY_CHAPTER: return ByChapter(s);
    case SKILL_LIST_SORT_BY_COST: return ByCost(s);
    case SKILL_LIST_SORT_BY_ELITE: return ByElite(s);
    case SKILL_LIST_SORT_BY_PROFESSION: return ByProfession(s, agent);
    case SKILL_LIST_SORT_BY_RECHARGE: return ByRecharge(s);
    case SKILL_LIST_SORT_BY_TYPE: return ByType(s);
    case SKILL_LIST_SORT_BY_ACTIVATION: return ByActivation(s);
    // Method 0 has no case of its own and lands here.
    default: return ByAttribute(s);
    }
}

int GmCtlSkillListCompareNames(const wchar_t* a, const wchar_t* b) {
    // Null compares as an empty string.
    a = a ? a : L"", b = b ? b : L"";
    for (;; ++a, ++b) {
        const uint16_t ua = (uint16_t)*a, ub = (uint16_t)*b;
        if (ua != ub)
            return ua < ub ? -1 : 1;
        // Both strings ended together. If only one ends, its 0 is the lower unit, so a prefix such
        // as "Ab" sorts before "Abc".
        if (!ua)
            return 0;
    }
}

int GmCtlSkillListCompareGroups(uint32_t sortCodeA, const wchar_t* titleA, uint32_t sortCodeB, const wchar_t* titleB) {
    if (sortCodeA != sortCodeB)
        return sortCodeA < sortCodeB ? -1 : 1;
    return GmCtlSkillListCompareNames(titleA, titleB);
}

void GmCtlSkillListGetChoices(unsigned pref, const PrefValueMapping** list, unsigned* count) {
    *list = nullptr, *count = 0;
    switch (pref) {
    // This count is written out and must change with s_rarities. An unknown preference leaves null
    // and 0.
    case PREF_VALUE_SKILL_LIST_FILTER_RARITY: *list = s_rarities, *count = 3; break;
    case PREF_VALUE_SKILL_LIST_SORT_METHOD: *list = s_sortMethods, *count = SKILL_LIST_SORT_METHODS; break;
    case PREF_VALUE_SKILL_LIST_VIEW_MODE: *list = s_viewModes, *count = SKILL_LIST_VIEW_MODES; break;
    default: break;
    }
}
