// Skill and equipment templates against an agent: whether one may be
// applied and why not, applying one through the character and item
// clients, building one from the agent's current build, and the texts the
// template windows share.
//
// Templates come from files, codes and chat links: every value is checked
// here before it reaches a request, and a template that names something the
// client does not know is "not applicable" rather than an assertion.
#pragma once

#include "engine/agent/agent.h"
#include "vx/account/accttemplate.h"

#include <stdint.h>

// The apply error flags.
constexpr uint32_t TEMPLATES_ERROR_MAP       = 0x1;   // an observer, or not in an outpost
constexpr uint32_t TEMPLATES_ERROR_SECONDARY = 0x2;   // the agent may not take the secondary profession
constexpr uint32_t TEMPLATES_ERROR_PRIMARY   = 0x10;  // the primary (or an item's) profession is not the agent's

// The character client's "no profession".
constexpr uint32_t TEMPLATES_NO_PROFESSION = 11;

// True when the template may be applied to the agent (flags 0); the flags
// (may be null) say why not.  An observer gets flags 0x1 alone.
bool TemplatesSkillsCanApply(AgentId agent, const AccountTemplateDataSkill& data, uint32_t* flags);
// The same for equipment; the controlled character of a normal (not
// player-versus-player) character never may, with flags 0.  The profession
// (may be null) is the last profession an armour record requires, 11 for none.
bool TemplatesEquipmentCanApply(AgentId agent, const AccountTemplateDataEquip& data, uint32_t* flags,
                                uint32_t* profession);
// Sends the secondary profession (when the template uses one), the
// attributes and the skill bar.  Re-checks the rules first and sends
// nothing when they no longer allow it (the map or the agent changed).
void TemplatesSkillsApply(AgentId agent, const AccountTemplateDataSkill& data);
// Asks for the template's player-versus-player items in the agent's
// inventory, after the same re-check.
void TemplatesEquipmentApply(AgentId agent, const AccountTemplateDataEquip& data);
// The agent's current build: professions (none as 0), every attribute of
// at least one point (the first 11; a 12th is left out with a log line),
// the bar's skills as they are stored, and an unused secondary dropped.
void TemplatesSkillsFromAgent(AgentId agent, AccountTemplateDataSkill* data);
// A bar skill as templates store it: its replacement when its row says so,
// and 3068 as 411.
uint32_t TemplatesSkillStored(uint32_t skill);
// The profession a player-versus-player item requires (by its attribute),
// 11 for none or an index past the table.
uint32_t TemplatesPvpItemProfession(uint32_t pvpItemIndex);

struct ItemEquipLoadout;
// An equipment template of the loadout the server sent (slots 7 and 8
// left out).  False, with a zeroed record, when the loadout holds a value
// no template can (a slot, index, upgrade or colour past its range).
bool TemplatesEquipFromLoadout(const ItemEquipLoadout& loadout, AccountTemplateDataEquip* data);

// The coded explanation of the first explained flag (0x10, then 0x2), or
// null; professions are the template's (11 or 0 for none).
const wchar_t* TemplatesGetErrorText(AgentId agent, uint32_t flags, uint32_t primary, uint32_t secondary);
// Text 54246 for skills, 54245 for equipment (store 0 only).
const wchar_t* TemplatesGetTypeText(unsigned store, unsigned type);
// A coded text in the warning colour.
const wchar_t* TemplatesWarningText(const wchar_t* coded);
