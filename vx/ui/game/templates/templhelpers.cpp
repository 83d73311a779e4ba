// Template apply rules, applying, building from an agent, and their texts.
#include "vx/ui/game/templates/templhelpers.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "vx/account/acctcliapi.h"
#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/const/const.h"
#include "vx/const/constattrib.h"
#include "vx/const/constitem.h"
#include "vx/const/constskill.h"
#include "vx/const/programmer/constchar.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/item/cli/itclireq.h"
#include "vx/mission/mscli.h"
#include "vx/ui/game/item/gmitemhelpers.h"

namespace {

// Decides whether a skill or equipment template may be applied to an agent, applies it through the
// character and item clients, and works the other way too, building a template from an agent's
// build or a server loadout. Both checks start from MapRules and collect error bits, and both
// apply functions repeat their check before the first request goes out. TemplatesGetErrorText
// turns the collected bits into a coded warning. The functions keep no state of their own between
// calls.
constexpr uint32_t TEXT_SECONDARY = 47352, TEXT_PRIMARY = 47356;
constexpr uint32_t TEXT_TYPE_SKILLS = 54246, TEXT_TYPE_EQUIP = 54245;
constexpr uint32_t TEXT_LITERAL = 8;
// Tested by TemplatesSkillStored: a row with this bit goes into a template under its linkedSkill
// instead of its own number.
constexpr uint32_t SKILL_FLAG_STORED_AS_LINKED = 0x400000;
// One more replacement, made after the flagged one, so a skill whose linked skill is 3068 also
// ends up as 411.
constexpr uint32_t SKILL_STORED_AS_FROM = 3068, SKILL_STORED_AS_TO = 411;
constexpr const wchar_t* WARNING = L"<c=@Warning>";
constexpr const wchar_t* WARNING_END = L"</c>";

// The character client's profession as a template's: none is 0.
int32_t TemplateProfession(uint32_t profession) {
    // Whatever lies outside 1 to CHAR_PROFESSIONS - 1 becomes 0, so a built record never carries a
    // profession past the table.
    return profession > 0 && profession < CHAR_PROFESSIONS ? (int32_t)profession : 0;
}

// The first rule of both: an observer may apply nothing, and only
// outposts take a template.
bool MapRules(uint32_t* flags) {
    // The return value tells the caller whether to go on with its own rules. An observer stops
    // here with the map bit alone.
    if (MissionCliIsObserver()) {
        *flags = TEMPLATES_ERROR_MAP;
        return false;
    }
    // A wrong map only adds its bit and still returns true, so further reasons can join it: a
    // wrong primary as well gives 0x1 | 0x10 = 0x11.
    if (MissionCliGetMap() != MISSION_MAP_OUTPOST)
        *flags |= TEMPLATES_ERROR_MAP;
    return true;
}

// With this answer for every upgrade, the require step in TemplatesEquipmentCanApply returns at
// once for records without an item index, and upgrades set no error.
uint32_t UnlockProfession(uint32_t) {
    // The upgrade table names no profession: upgrades are neutral.
    return TEMPLATES_NO_PROFESSION;
}

}  // namespace

uint32_t TemplatesPvpItemProfession(uint32_t pvpItemIndex) {
    // The index is tested before the item client is asked, and the attribute before its profession
    // is looked up, so neither lookup gets a number past its limit.
    uint32_t attribute = ITEM_ATTRIBUTE_NONE, value = 0;
    if (pvpItemIndex >= ITEM_PVP_ITEM_COUNT || !ItemCliPvpItemGetAttribute(pvpItemIndex, &attribute, &value) ||
        attribute >= CONST_ATTRIBUTES)
        return TEMPLATES_NO_PROFESSION;
    const uint32_t profession = ConstAttribGetProfession(attribute);
    // Profession 0 counts as no requirement too and comes back as 11, the value that require
    // skips.
    return profession > 0 && profession < CHAR_PROFESSIONS ? profession : TEMPLATES_NO_PROFESSION;
}

bool TemplatesSkillsCanApply(AgentId agent, const AccountTemplateDataSkill& data, uint32_t* flagsOut) {
    uint32_t flags = 0;
    // Until the rules have run, ok means "not an observer"; afterwards it means "no flag set". A
    // refusal of a skill template therefore always comes with at least one flag.
    bool     ok = MapRules(&flags);
    if (ok) {
        // The second test refuses a template with primary 0 even when the agent's own primary is 0
        // and the two would match.
        if ((int32_t)CharCliAgentGetPrimaryProf(agent) != data.profPrimary || data.profPrimary <= 0)
            flags |= TEMPLATES_ERROR_PRIMARY;
        // Only the controlled character's professions are tested; for another agent the template's
        // secondary raises no flag.
        if (AccountCliTemplateSkillUsesSecondary(data) && agent == CharCliAgentGetControlled()) {
            const uint32_t secondary = (uint32_t)data.profSecondary;
            // Professions are read as one bit each: secondary 5 tests bit 5, 0x20. The bound comes
            // first because a shift by 32 or more is undefined for a 32-bit value, and a negative
            // secondary turns into a huge number through the cast and fails there as well.
            if (secondary >= 32 || !((CharCliAgentGetProfessionBits(agent) >> secondary) & 1))
                flags |= TEMPLATES_ERROR_SECONDARY;
        }
        ok = flags == 0;
    }
    if (flagsOut)
        *flagsOut = flags;
    return ok;
}

bool TemplatesEquipmentCanApply(AgentId agent, const AccountTemplateDataEquip& data, uint32_t* flagsOut,
                                uint32_t* professionOut) {
    // The controlled character's refusal leaves flags at 0 unless the map bit is set, so callers
    // must go by the return value and not by the flags alone.
    uint32_t flags = 0, profession = TEMPLATES_NO_PROFESSION;
    bool     ok = MapRules(&flags);
    // Equipment templates serve player-versus-player characters and heroes.
    if (ok && agent == CharCliAgentGetControlled() && !CharCliIsPvpCharacter())
        ok = false;
    else if (ok) {
        const uint32_t primary = CharCliAgentGetPrimaryProf(agent);
        // This clamp and the loop's second bound keep the reads inside data.item, whatever count a
        // pasted code carried.
        const int32_t  count = data.itemCount < 0 ? 0 : data.itemCount;
        for (int32_t r = 0; r < count && r < (int32_t)ACCOUNT_TEMPLATE_ITEMS; ++r) {
            const AccountTemplateItem& item = data.item[r];
            // The range test precedes the shift, so only bits 0 to 8 are ever formed. Slots the
            // mask test turns down require no profession.
            if (item.equipSlot < 0 || item.equipSlot >= 9 || !GmItemEquipMaskAnyUpper(1u << item.equipSlot))
                continue;
            // Each requirement overwrites profession, matched or not, while the flag stays once
            // set. Records that need 1 and then 2, for an agent of primary 2, give profession 2
            // and flags 0x10.
            auto require = [&](uint32_t p) {
                if (p == TEMPLATES_NO_PROFESSION)
                    return;
                profession = p;
                if (p != primary)
                    flags |= TEMPLATES_ERROR_PRIMARY;
            };
            if (item.pvpItemIndex)
                require(TemplatesPvpItemProfession((uint32_t)item.pvpItemIndex));
            else
                for (int32_t u = 0; u < item.unlockCount && u < (int32_t)ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++u)
                    require(UnlockProfession((uint32_t)item.unlockId[u]));
        }
        ok = flags == 0;
    }
    if (flagsOut)
        *flagsOut = flags;
    if (professionOut)
        *professionOut = profession;
    return ok;
}

void TemplatesSkillsApply(AgentId agent, const AccountTemplateDataSkill& data) {
    // The rules were checked when the button was enabled; the map or the
    // agent may have changed since, so a refusal here is quiet.
    if (!TemplatesSkillsCanApply(agent, data, nullptr)) {
        LogMsg(LOG_NOTE, "Templates: skill template no longer applies to agent %u", agent);
        return;
    }
    // Sent ahead of the rest because the attributes and skills that follow may belong to this
    // secondary.
    if (AccountCliTemplateSkillUsesSecondary(data))
        CharCliRequest63(agent, (uint32_t)data.profSecondary);
    uint32_t       ids[ACCOUNT_TEMPLATE_ATTRIBS] = {}, values[ACCOUNT_TEMPLATE_ATTRIBS] = {};
    const unsigned count = data.attribCount < 0 ? 0
                           : data.attribCount > (int32_t)ACCOUNT_TEMPLATE_ATTRIBS ? ACCOUNT_TEMPLATE_ATTRIBS
                                                                                   : (unsigned)data.attribCount;
    for (unsigned i = 0; i < count; ++i) {
        ids[i] = (uint32_t)data.attrib[i];
        values[i] = (uint32_t)data.attribValue[i];
    }
    CharCliAttribApply(agent, count, ids, values);
    uint32_t skills[ACCOUNT_TEMPLATE_SKILLS];
    // A number past the skill table is sent as 0 and the other slots keep their places. The
    // unsigned cast covers negative numbers: -1 becomes 0xFFFFFFFF and is sent as 0.
    for (unsigned s = 0; s < ACCOUNT_TEMPLATE_SKILLS; ++s)
        skills[s] = (uint32_t)data.skill[s] < CONST_SKILLS ? (uint32_t)data.skill[s] : 0;
    CharCliSkillbarLoad(agent, ACCOUNT_TEMPLATE_SKILLS, skills);
}

void TemplatesEquipmentApply(AgentId agent, const AccountTemplateDataEquip& data) {
    if (!TemplatesEquipmentCanApply(agent, data, nullptr, nullptr)) {
        LogMsg(LOG_NOTE, "Templates: equipment template no longer applies to agent %u", agent);
        return;
    }
    const uint32_t inventory = GmItemGetAgentInventory(agent);
    if (!inventory) {
        LogMsg(LOG_WARNING, "Templates: agent %u has no inventory for an equipment template", agent);
        return;
    }
    const bool controlled = agent == CharCliAgentGetControlled();
    // Each record stands alone: one that is skipped does not hold up those after it.
    for (int32_t r = 0; r < data.itemCount && r < (int32_t)ACCOUNT_TEMPLATE_ITEMS; ++r) {
        const AccountTemplateItem& item = data.item[r];
        uint32_t                   active = 0;
        const uint32_t             worn = ItemCliGetEquipped(inventory, (uint32_t)item.equipSlot, &active);
        // Only an empty slot or a player-versus-player item is replaced.
        if (worn && !ItemCliGetPvpItemIndex(worn))
            continue;
        // Index 0 means the record names no item. For the controlled character the worn item's
        // index then stands in, so the record's upgrades and colour go onto the same kind of item;
        // if the slot is empty the index stays 0 and nothing is asked for. For another agent the
        // request goes out even with index 0.
        uint32_t index = (uint32_t)item.pvpItemIndex;
        if (!index && worn && controlled)
            index = ItemCliGetPvpItemIndex(worn);
        if (!controlled || index) {
            uint32_t unlocks[ACCOUNT_TEMPLATE_ITEM_UNLOCKS];
            for (unsigned u = 0; u < ACCOUNT_TEMPLATE_ITEM_UNLOCKS; ++u)
                unlocks[u] = (uint32_t)item.unlockId[u];
            ItemCliPvpItemCreate(inventory, index, (uint32_t)item.unlockCount, unlocks, (uint32_t)item.color,
                                 (uint32_t)item.equipSlot, 255);
        }
    }
}

uint32_t TemplatesSkillStored(uint32_t skill) {
    // A number past the table has no row to read and passes through unchanged, so callers still
    // have to check the range. Only one link is followed.
    if (skill < CONST_SKILLS) {
        const SkillData* row = ConstSkillGet(skill);
        if ((row->flags & SKILL_FLAG_STORED_AS_LINKED) && row->linkedSkill < CONST_SKILLS)
            skill = row->linkedSkill;
    }
    return skill == SKILL_STORED_AS_FROM ? SKILL_STORED_AS_TO : skill;
}

void TemplatesSkillsFromAgent(AgentId agent, AccountTemplateDataSkill* data) {
    if (!ALWAYS_TEXT(data, "skillData"))
        return;
    *data = {};
    data->profPrimary = TemplateProfession(CharCliAgentGetPrimaryProf(agent));
    data->profSecondary = TemplateProfession(CharCliAgentGetSecondaryProf(agent));
    // A code holds 11 attributes; the record's twelfth place stays empty.
    constexpr int32_t MOST = (int32_t)ACCOUNT_TEMPLATE_ATTRIBS - 1;
    // The loop runs on after the record is full, so every attribute left out gets its own log
    // line.
    unsigned cursor = 0;
    while (const CharAttrib* a = CharCliAttribEnum(agent, &cursor)) {
        if (a->baseValue < 1 || a->id >= CONST_ATTRIBUTES)
            continue;
        if (data->attribCount >= MOST) {
            LogMsg(LOG_WARNING, "Templates: attribute %u of agent %u left out of the template", a->id, agent);
            continue;
        }
        data->attrib[data->attribCount] = (int32_t)a->id;
        data->attribValue[data->attribCount] =
            a->baseValue > (int32_t)ACCOUNT_TEMPLATE_ATTRIB_POINTS ? (int32_t)ACCOUNT_TEMPLATE_ATTRIB_POINTS : a->baseValue;
        ++data->attribCount;
    }
    for (int32_t slot = (int32_t)ACCOUNT_TEMPLATE_SKILLS - 1; slot >= 0; --slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillbarGetSlot(agent, (unsigned)slot, &skill, &copy);
        // Replaced first and range-checked after, since TemplatesSkillStored lets unknown numbers
        // through.
        skill = TemplatesSkillStored(skill);
        data->skill[slot] = skill < CONST_SKILLS ? (int32_t)skill : 0;
    }
    // Has to come last: whether the secondary is used can only be told once the attributes and
    // skills are filled in.
    AccountCliTemplateSkillDropUnusedSecondary(data);
}

bool TemplatesEquipFromLoadout(const ItemEquipLoadout& loadout, AccountTemplateDataEquip* data) {
    if (!ALWAYS_TEXT(data, "equipData"))
        return false;
    *data = {};
    // All or nothing: the first bad value ends the loop and the record is zeroed below, so no
    // caller sees half a loadout. An entry count past the array is refused before any entry is
    // read.
    bool valid = loadout.entryCount <= ITEM_EQUIP_LOADOUT_ENTRIES;
    for (uint32_t i = 0; valid && i < loadout.entryCount; ++i) {
        const ItemEquipLoadoutEntry& e = loadout.entries[i];
        if (e.equipSlot == 7 || e.equipSlot == 8)
            continue;  // costumes are not part of a template
        // The order matters: unlockCount is checked here before it bounds the loops over unlockId,
        // and itemCount before it is used as an index. Colour 1 is refused along with 14 and
        // above.
        valid = e.equipSlot < 7 && e.pvpItemIndex < ITEM_PVP_ITEM_COUNT && e.unlockCount <= ACCOUNT_TEMPLATE_ITEM_UNLOCKS &&
                e.colour < 14 && e.colour != 1 && data->itemCount < (int32_t)ACCOUNT_TEMPLATE_ITEMS;
        for (uint32_t u = 0; valid && u < e.unlockCount; ++u)
            valid = e.unlockId[u] < ITEM_PVP_UNLOCK_COUNT;
        if (!valid)
            break;
        AccountTemplateItem& item = data->item[data->itemCount++];
        item.equipSlot = (int32_t)e.equipSlot;
        item.pvpItemIndex = (int32_t)e.pvpItemIndex;
        item.unlockCount = (int32_t)e.unlockCount;
        for (uint32_t u = 0; u < e.unlockCount; ++u)
            item.unlockId[u] = (int32_t)e.unlockId[u];
        item.color = (int32_t)e.colour;
    }
    if (!valid) {
        LogMsg(LOG_WARNING, "Templates: an equipment loadout no template can hold, refused");
        *data = {};
    }
    return valid;
}

const wchar_t* TemplatesWarningText(const wchar_t* coded) {
    return TextConcatCoded(TextConcatCoded(TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, WARNING, 0), coded),
                           TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, WARNING_END, 0));
}

const wchar_t* TemplatesGetErrorText(AgentId agent, uint32_t flags, uint32_t primary, uint32_t secondary) {
    if (primary >= CHAR_PROFESSIONS)
        primary = 0;
    if (secondary >= CHAR_PROFESSIONS)
        secondary = 0;
    // The primary is explained first, so flags 0x12 give the primary text only. Flags 0x1 alone
    // match neither branch and give null.
    if (flags & TEMPLATES_ERROR_PRIMARY) {
        const uint32_t own = CharCliAgentGetPrimaryProf(agent);
        const wchar_t* name = CharCliAgentGetName(agent);
        // The parameters are the template's profession, then the agent's own; the agent's name
        // follows as the third only when there is one.
        const wchar_t* coded = TextEncodeParams(
            TEXT_PRIMARY, TEXT_PARAM_CODED1, TextEncode(ConstCharGetProfessionName(primary)), TEXT_PARAM_CODED1 + 1,
            TextEncode(ConstCharGetProfessionName(own < CHAR_PROFESSIONS ? own : 0)), 0);
        if (name && *name)
            coded = TextAddParams(coded, TEXT_PARAM_CODED1 + 2, name, 0);
        return TemplatesWarningText(coded);
    }
    // The flag is only set for the controlled character and a real secondary.
    if ((flags & TEMPLATES_ERROR_SECONDARY) && secondary && agent == CharCliAgentGetControlled())
        return TemplatesWarningText(TextEncodeParams(TEXT_SECONDARY, TEXT_PARAM_CODED1,
                                                     TextEncode(ConstCharGetProfessionName(secondary)), 0));
    return nullptr;
}

const wchar_t* TemplatesGetTypeText(unsigned store, unsigned type) {
    // Another store trips the assertion but still gets the skills text, so the caller has
    // something to show.
    if (!ALWAYS_TEXT(store == ACCOUNT_TEMPLATE_STORE_LOCAL, "store == ACCOUNT_TEMPLATE_STORE_LOCAL"))
        return TextEncode(TEXT_TYPE_SKILLS);
    return TextEncode(type == ACCOUNT_TEMPLATE_TYPE_EQUIP ? TEXT_TYPE_EQUIP : TEXT_TYPE_SKILLS);
}
