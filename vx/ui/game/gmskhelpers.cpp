/*
 * Answers what skill windows and the skill bar ask about a skill id, by joining the constant
 * tables with the client's current state. Ids go through Row or the bounds check in gmskdesc
 * before a table row is read, and the description functions pass the concise preference on to that
 * builder. Levels come from the agent's attribute or the controlled character's title, and
 * GmSkillDescriptionChangedBy tells a window which messages make such text stale.
 * GmSkillBarActivate picks a target, may change the manual selection, and then asks the character
 * client to use the skill.
 */
#include "vx/ui/game/gmskhelpers.h"

#include "base/rtl/err.h"
#include "engine/text/text.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chclisubs.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constmission.h"
#include "vx/const/constskill.h"
#include "vx/mission/mscli.h"
#include "vx/pref/pref.h"
#include "base/rtl/log.h"
#include "vx/agentview/avapi.h"
#include "vx/agentview/avchar.h"
#include "vx/const/constattrib.h"
#include "vx/ui/game/gmskdesc.h"
#include "vx/ui/game/hud/gmhudlinks.h"
#include "vx/uimsg/uimsg.h"

#include <math.h>

namespace {

constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t ATTRIBUTE_NONE = CONST_ATTRIBUTES;
constexpr uint32_t TITLE_NONE = CONST_TITLES;
constexpr uint32_t LEVEL_MAX = 15;
constexpr uint32_t MAP_TYPE_NO_ELITES = 1;
constexpr uint32_t MAP_SUBTYPE_ELITES_ALLOWED = 20;

// Null stands for an id past the table, so callers must test the result before reading a field.
const SkillData* Row(uint32_t skill) { return skill < CONST_SKILLS ? ConstSkillGet(skill) : nullptr; }

bool Concise() { return PrefGetFlag(PREF_FLAG_SKILL_TEXT_CONCISE) != 0; }

uint32_t TitleLevel(uint32_t title, uint32_t agent) {
    if (agent != CharCliAgentGetControlled())
        return 0;  // heroes have no titles
    unsigned cursor = 0;
    // 0xFFFFFFFF ends the enumeration. A title the character does not list falls out of the loop
    // and counts as level 0.
    for (uint32_t t = CharCliTitleEnum(&cursor); t != 0xFFFFFFFF; t = CharCliTitleEnum(&cursor)) {
        if (t != title)
            continue;
        const uint32_t* values = CharCliTitleGet(t);
        const uint32_t most = values[CHAR_TITLE_MAX_TIER];
        // A title with a highest tier of 0 would divide by zero below.
        if (!most)
            return 0;
        // The factor 30 with a cap of 15 means that half the highest tier already gives the full
        // level: with 10 tiers, tier 2 gives 6 and tier 5 gives 15. The 64-bit product keeps a
        // large tier from wrapping.
        const uint64_t level = (uint64_t)values[CHAR_TITLE_TIER] * 30 / most;
        return level < LEVEL_MAX ? (uint32_t)level : LEVEL_MAX;
    }
    return 0;
}

}  // namespace

const wchar_t* GmSkillGetDescriptionText(uint32_t skill) {
    // Attribute skills reach rank 12 by points; title skills run to 15.
    const SkillData* row = Row(skill);
    // A null row picks 12, which does not matter, as the builder checks the id itself and answers
    // with the unknown text.
    return GmSkillBuildDescription(skill, 0, row && row->title != TITLE_NONE ? 15 : 12, Concise());
}

const wchar_t* GmSkillGetDescriptionTextAt(uint32_t skill, uint32_t level) {
    // Equal ranks at both ends make each value a single number instead of a range.
    return GmSkillBuildDescription(skill, level, level, Concise());
}

uint32_t GmSkillGetAttributeLevel(uint32_t skill, uint32_t agent) {
    const SkillData* row = Row(skill);
    if (!row || !agent)
        return 0;
    // A title skill returns here, so its attribute field is never consulted.
    if (row->title != TITLE_NONE)
        return TitleLevel(row->title, agent);
    if (row->attribute >= ATTRIBUTE_NONE)
        return 0;
    const CharAttrib* attrib = CharCliAttribGet(agent, row->attribute);
    // A negative value must become 0 before the cast, or it would turn into a huge level.
    return attrib && attrib->value > 0 ? (uint32_t)attrib->value : 0;
}

bool GmSkillDescriptionChangedBy(uint32_t skill, uint32_t agent, uint32_t msgId, const void* payload) {
    const SkillData* row = Row(skill);
    if (!row || !payload)
        return false;
    // Agent 0 never matches, so a window showing no agent ignores attribute changes.
    if (const UiMsgAttribute* a = UiMsgPayload<UI_MSG_ATTRIBUTE_CHANGED>(msgId, payload))
        return agent && a->agent == agent && a->attrib && a->attrib->id == row->attribute;
    // The agent plays no part here; a change of the skill's title counts for any window showing
    // the skill.
    if (const UiMsgTitle* t = UiMsgPayload<UI_MSG_TITLE_CHANGED>(msgId, payload))
        return row->title != TITLE_NONE && t->title == row->title;
    return msgId == PREF_MSG_FLAG && ((const PrefMsg*)payload)->pref == PREF_FLAG_SKILL_TEXT_CONCISE;
}

const wchar_t* GmSkillGetTypeText(uint32_t skill) { return TextEncode(GmSkillGetTypeTextId(skill, 1)); }

const wchar_t* GmSkillGetAttributeText(uint32_t skill) {
    const SkillData* row = Row(skill);
    if (!row || row->attribute >= ATTRIBUTE_NONE)
        return TextEncode(TEXT_EMPTY);
    return TextEncode(ConstAttribGetName(row->attribute));
}

float GmSkillGetActivationTime(uint32_t skill) {
    const SkillData* row = Row(skill);
    return row ? row->activation : 0;
}

bool GmSkillIsAllowedOnMap(uint32_t skill) {
    // Answered before the table is read, so id 0 is allowed on every map whatever its row says.
    if (!skill)
        return true;
    const SkillData* row = Row(skill);
    if (!row)
        return false;
    if ((row->flags & SKILLFLAG_MAP_REFUSED) && (MissionCliGetMapFlags() & MISSION_FLAG_NO_LIMITED_SKILLS))
        return false;
    // Elites are kept out of maps of type 1 but those whose own row's type
    // is 20.
    if ((row->flags & SKILLFLAG_ELITE) && MissionCliGetMapType() == MAP_TYPE_NO_ELITES) {
        const uint32_t map = MissionCliGetMapId();
        // The map id is checked before its row is fetched. Without a row the exception cannot be
        // confirmed, and the elite is refused.
        const MissionClientData* data = map < CONST_MAPS ? ConstMissionGetClientData(map) : nullptr;
        if (!data || data->mapType != MAP_SUBTYPE_ELITES_ALLOWED)
            return false;
    }
    return true;
}

// The target kind is ignored, so every kind passes the same test.
bool GmSkillTargetFits(uint32_t, uint32_t agent) { return agent && AvValidate(agent); }

uint32_t GmSkillBarActivate(uint32_t agent, uint32_t hotKey) {
    const AgentId controlled = CharCliAgentGetControlled();
    if (!agent || hotKey >= CHAR_SKILL_HOTKEYS || agent != controlled) {
        LogMsg(LOG_WARNING, "Skill bar: hot key %u of agent %u is not the controlled character's", hotKey, agent);
        return CHAR_SKILL_USE_NO_SKILL;
    }
    uint32_t skill = 0, copy = 0;
    CharCliSkillbarGetSlot(agent, hotKey, &skill, &copy);
    const SkillData* row = Row(skill);
    if (!row)
        return CHAR_SKILL_USE_NO_SKILL;
    const uint32_t announce = LinksGet<GmHudLinks>().announceKeyIsDown() ? 1 : 0;
    AgentId target = 0;
    // A row with target 0 skips the choice and sends target 0. Otherwise the order decides: a
    // valid manual selection wins over the character itself, which wins over the automatic
    // selection.
    if (row->target) {
        const AgentId manual = AvSelectGetManual();
        const AgentId automatic = AvSelectGetAuto();
        if (GmSkillTargetFits(row->target, manual)) {
            target = manual;
        } else if (GmSkillTargetFits(row->target, controlled)) {
            target = controlled;
        } else if (GmSkillTargetFits(row->target, automatic)) {
            target = automatic;
            // Makes the selection agree with the target the skill is about to be used on.
            AvSelectSetManual(automatic);
        } else {
            target = manual && AvValidate(manual) ? manual : 0;
        }
    }
    return CharCliSkillUse(agent, hotKey, target, announce);
}

const wchar_t* GmFormatQuarters(float seconds) {
    // Indexed by the quarters left over after whole seconds; the null at index 0 means no glyph is
    // added.
    static const wchar_t* const s_fractions[4] = {nullptr, L"\u00BC", L"\u00BD", L"\u00BE"};
    // Four quarters a second, at least one above 0; a count past any skill's
    // time stops where the number still fits.
    // (NaN and negatives are 0; infinity takes the cap.)
    const float quarters = seconds > 0 ? seconds * 4 : 0;
    // The cap is tested before llroundf, whose result is unspecified for infinity or values it
    // cannot represent. 2.6 seconds are 10.4 quarters, rounded to 10.
    uint32_t q = quarters >= 2e9f ? 2000000000u : (uint32_t)llroundf(quarters);
    // 0.1 seconds are 0.4 quarters and would round to 0, showing nothing for a time that is not
    // zero.
    if (quarters > 0 && !q)
        q = 1;
    const wchar_t* text =
        q < 4 ? TextEncode(TEXT_EMPTY) : TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, q / 4, 0);
    // For 1.75 seconds q is 7: 7 / 4 gives the 1 already in text, and 7 % 4 = 3 picks the
    // three-quarter glyph.
    if (const wchar_t* glyph = s_fractions[q % 4])
        text = TextConcatParams(text, TEXT_LITERAL, TEXT_PARAM_STR1, glyph, 0);
    return text;
}
