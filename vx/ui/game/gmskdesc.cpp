/*
 * Turns a skill's row into nested coded text: numbers and the attribute or title phrase go into
 * the body, and the body goes into the type phrase. GmSkillBuildDescription only checks the id;
 * GmSkillBuildDescriptionOf does the assembly and asks GmSkillTypeTextIdOf for the phrase, which
 * hands type 14 to AttackText and its own table. No state is kept here, but the concise preference
 * and the current map are read on each call, so one row can give different phrases at different
 * times.
 */
#include "vx/ui/game/gmskdesc.h"

#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constskill.h"
#include "vx/const/consttitle.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_EMPTY = 1, TEXT_UNKNOWN = 3, TEXT_NUMBER = 4, TEXT_LITERAL = 8, TEXT_RANGE = 859;
constexpr uint32_t TEXT_WITH_TYPE = 876, TEXT_WITHOUT_TYPE = 877, TEXT_ATTRIBUTE = 878, TEXT_TITLE = 97702;
constexpr uint32_t KIND_NO_ATTRIBUTE = 8;
constexpr uint32_t FLAG_VARIANT = 0x800000;
constexpr const wchar_t* GREEN = L"<c=#8fff8f>";
constexpr const wchar_t* GREEN_END = L"</c>";

// Type phrases: ranged, ranged elite, half range, half range elite, touch,
// touch elite (0: none).
struct TypeRow {
    uint32_t type;
    // Indexed by reach + elite, where reach is 0, 2 or 4, so touch elite is 4 + 1 = 5. Entries
    // left out of a row are zero, which the lookups read as a missing phrase.
    uint32_t ids[6];
};
constexpr TypeRow s_types[] = {
    {1, {34036}}, {2, {931}}, {3, {956, 957}}, {4, {948, 949, 64890, 71977, 64891, 64889}},
    {5, {946, 947, 64887, 71976, 64888, 64886}}, {6, {950, 951}}, {7, {936, 937, 82819, 82818, 64885, 64884}},
    {8, {940, 941}}, {9, {32224, 32225}}, {10, {960, 961, 71979, 71978, 64895, 64894}}, {11, {32222, 32223}},
    {12, {952, 953}}, {13, {52243}}, {15, {944, 945}}, {16, {942, 943}}, {19, {923, 924}}, {20, {938, 939}},
    {21, {958, 959}}, {23, {32219}}, {24, {32220, 32221}}, {25, {954, 955}}, {26, {38863, 39729}},
    {27, {36382, 36383}}, {28, {18450, 18451}}, {29, {51773}},
};

// Attack skills (type 14) by the weapons they take and the combo they give:
// {weapons, plain, elite, half range, half range elite, touch, touch elite,
// then plain and elite for combos 1, 2 and 3}.
struct AttackRow {
    uint32_t weapons;
    // Combos 1 to 3 start at index 6 + (combo - 1) * 2 + elite: an elite skill giving combo 2
    // reads index 9, which is 930 in the row for weapons 8.
    uint32_t ids[12];
};
constexpr AttackRow s_attacks[] = {
    {1, {913, 914}},
    {2, {915, 916, 64883, 71973}},
    {8, {0, 0, 0, 0, 0, 0, 927, 928, 929, 930, 925, 926}},
    {16, {917, 918}},
    {32, {36630, 36631}},
    {64, {36632, 36633, 0, 0, 71975, 71974}},
    {70, {40705, 40706}},
    {128, {921, 922}},
    {185, {919, 920, 0, 0, 0, 0, 919, 920, 919, 920, 919, 920}},
    {255, {911, 912}},
};

// The table's words are signed numbers; any rank and any two values give a
// number between 0 and the largest word.
uint32_t Scaled(uint32_t rank, uint32_t value0, uint32_t value15) {
    // The cast to int32_t makes a word such as 0xFFFFFFFF count as -1. Working in double keeps the
    // difference and the product from wrapping as 32-bit integers would.
    const double v0 = (int32_t)value0, v15 = (int32_t)value15;
    // Values 10 and 20 at rank 4 give 12.67, shown as 13. Ranks above 15 carry on along the same
    // line: rank 18 gives 22.
    const double r = floor(v0 + (v15 - v0) * rank / 15 + 0.5);
    // The clamp has to come before the cast, because converting a double outside the range of
    // uint32_t is undefined.
    return r <= 0 ? 0 : r >= 4294967295.0 ? 0xFFFFFFFF : (uint32_t)r;
}

uint32_t AttackText(const SkillData& row, uint32_t flags, uint32_t skill) {
    const uint32_t weapons = ConstSkillGetWeaponMask(row) & 0xFF, combo = ConstSkillGetComboProvided(row);
    const unsigned elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    for (const AttackRow& a : s_attacks) {
        // The mask must equal a row's mask exactly; a skill taking a subset of a row's weapons
        // does not match that row.
        if (a.weapons != weapons)
            continue;
        uint32_t id = 0;
        // A combo above 3 matches neither branch, so id stays 0 and the skill ends at the warning
        // below instead of indexing past the row.
        if (combo >= 1 && combo <= 3)
            id = a.ids[6 + (combo - 1) * 2 + elite];
        else if (combo == 0)
            id = a.ids[(flags & SKILLFLAG_TOUCH ? 4 : flags & SKILLFLAG_HALF_RANGE ? 2 : 0) + elite];
        // Here the reach is dropped but the elite wording stays: an elite touch skill with weapons
        // 1 finds 0 at index 5 and takes index 1, 914.
        if (!id && combo == 0 && (flags & (SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE)))
            id = a.ids[elite];
        if (id)
            return id;
        // Each weapon mask has one row in the table, so no later row could match.
        break;
    }
    if (combo)
        LogMsg(LOG_WARNING,
               "There is no string to describe an attack skill that provides combo state %u and has attackCompat flags "
               "of 0x%04x. (skill %u)",
               combo, weapons, skill);
    else
        LogMsg(LOG_WARNING, "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)",
               weapons, skill);
    return TEXT_UNKNOWN;
}

}  // namespace

void GmSkillFormatValueRange(TArray<wchar_t>* buffer, uint32_t value0, uint32_t value15, uint32_t lowRank,
                             uint32_t highRank) {
    // Everything below appends, so text left from an earlier use would end up in front of the
    // number.
    buffer->Clear();
    const uint32_t low = Scaled(lowRank, value0, value15), high = Scaled(highRank, value0, value15);
    // Compares the stored values, not the rounded results. Values 1 and 2 over ranks 0 to 1 both
    // round to 1 and show as a single number, still in green. The opening and closing tags hang on
    // this one flag and so stay paired.
    const bool grows = value0 != value15;
    if (grows)
        TextAppendParamsToBuffer(buffer, TEXT_LITERAL, TEXT_PARAM_STR1, GREEN, 0);
    if (low == high)
        TextAppendParamsToBuffer(buffer, TEXT_NUMBER, TEXT_PARAM_NUM1, high, 0);
    else
        TextAppendParamsToBuffer(buffer, TEXT_RANGE, TEXT_PARAM_NUM1, low, TEXT_PARAM_NUM1 + 1, high, 0);
    if (grows)
        TextAppendParamsToBuffer(buffer, TEXT_LITERAL, TEXT_PARAM_STR1, GREEN_END, 0);
}

uint32_t GmSkillTypeTextIdOf(const SkillData& row, uint32_t plain) {
    // TEXT_EMPTY doubles as the signal for no type phrase: GmSkillBuildDescriptionOf compares
    // against it to pick the layout without a type.
    if (row.type == 17 || row.type == 18 || (row.type == 29 && MissionCliIsChapter5Map()))
        return TEXT_EMPTY;
    uint32_t flags = row.flags;
    if (plain)
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    // This must run before the attack branch, since AttackText reads the same flags. The elite bit
    // is left alone, so the full description still names an elite skill.
    if (!PrefGetFlag(PREF_FLAG_SKILL_TEXT_CONCISE))
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);  // only the concise phrase names the reach
    const unsigned elite = (flags & SKILLFLAG_ELITE) ? 1 : 0;
    if (row.type == 14)
        return AttackText(row, flags, row.skillId);
    // Type 22 is worded by title or profession instead of by reach. Title 40 is tested first and
    // so wins over the profession.
    if (row.type == 22) {
        if (row.title == 40)
            return elite ? 73527 : 73526;
        if (row.profession == 2)
            return elite ? 933 : 932;
        if (row.profession == 8)
            return elite ? 935 : 934;
        LogMsg(LOG_WARNING,
               "There is no string to describe a global skill that is associated with profession %u and title %u. "
               "(skill %u)",
               row.profession, row.title, row.skillId);
        return TEXT_UNKNOWN;
    }
    for (const TypeRow& t : s_types) {
        if (t.type != row.type)
            continue;
        const unsigned reach = flags & SKILLFLAG_TOUCH ? 4 : flags & SKILLFLAG_HALF_RANGE ? 2 : 0;
        // For type 6 this flag overrides the row's reach phrases, so it is tested before they are
        // looked up.
        if (row.type == 6 && (flags & FLAG_VARIANT))
            return elite ? 92312 : 92313;
        // A variant the table lacks falls back to the plain phrase.
        if (const uint32_t id = t.ids[reach + elite])
            return id;
        // The elite wording is given up before the reach. A touch elite skill of type 3 finds 0 at
        // indexes 5 and 4 and ends at index 0, 956.
        if (const uint32_t id = t.ids[reach])
            return id;
        return t.ids[0];
    }
    LogMsg(LOG_WARNING, "There is no string to describe skill %u's type.", row.skillId);
    return TEXT_UNKNOWN;
}

uint32_t GmSkillGetTypeTextId(uint32_t skill, uint32_t plain) {
    return skill < CONST_SKILLS ? GmSkillTypeTextIdOf(*ConstSkillGet(skill), plain) : TEXT_UNKNOWN;
}

const wchar_t* GmSkillBuildDescriptionOf(const SkillData& row, uint32_t lowRank, uint32_t highRank, bool concise) {
    TArray<wchar_t> values[3];
    // Element 0 of each pair is the value at rank 0 and element 1 the value at rank 15.
    const uint32_t* pairs[3] = {row.scale1, row.scale2, row.scale3};
    for (unsigned i = 0; i < 3; ++i)
        GmSkillFormatValueRange(&values[i], pairs[i][0], pairs[i][1], lowRank, highRank);

    TArray<wchar_t> attribute;
    // A title takes precedence over an attribute; CONST_TITLES in the row means it has none.
    if (row.title != CONST_TITLES) {
        const TitleClientData* title = ConstTitleGetClientData(row.title);
        TextEncodeParamsToBuffer(&attribute, TEXT_TITLE, TEXT_PARAM_CODED1, TextEncode(title ? title->nameText : TEXT_UNKNOWN), 0);
    } else if (row.attribute >= CONST_ATTRIBUTES || row.type == KIND_NO_ATTRIBUTE) {
        TextEncodeToBuffer(&attribute, TEXT_EMPTY);
    } else {
        TextEncodeParamsToBuffer(&attribute, TEXT_ATTRIBUTE, TEXT_PARAM_CODED1, TextEncode(ConstAttribGetName(row.attribute)), 0);
    }

    TArray<wchar_t> body;
    // The three numbers go in as consecutive coded parameters in the order scale1, scale2, scale3.
    // The texts refer to them by position, so the order must not change.
    TextEncodeParamsToBuffer(&body, concise ? row.conciseText : row.descriptionText, TEXT_PARAM_CODED1,
                             values[0].Ptr(), TEXT_PARAM_CODED1 + 1, values[1].Ptr(), TEXT_PARAM_CODED1 + 2,
                             values[2].Ptr(), 0);
    const uint32_t type = GmSkillTypeTextIdOf(row, 0);
    if (type == TEXT_EMPTY)
        return TextEncodeParams(TEXT_WITHOUT_TYPE, TEXT_PARAM_CODED1, body.Ptr(), TEXT_PARAM_CODED1 + 1, attribute.Ptr(), 0);
    return TextEncodeParams(TEXT_WITH_TYPE, TEXT_PARAM_CODED1, TextEncode(type), TEXT_PARAM_CODED1 + 1, body.Ptr(),
                            TEXT_PARAM_CODED1 + 2, attribute.Ptr(), 0);
}

const wchar_t* GmSkillBuildDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, bool concise) {
    if (skill >= CONST_SKILLS) {
        LogMsg(LOG_WARNING, "Skill description: skill %u is past the table", skill);
        return TextEncode(TEXT_UNKNOWN);
    }
    return GmSkillBuildDescriptionOf(*ConstSkillGet(skill), lowRank, highRank, concise);
}
