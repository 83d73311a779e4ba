// The template summary: a template shown as its title, its professions,
// attributes and eight skills (the skill summary) or its armour and weapons
// with their upgrades (the equipment summary), and why it may not be read
// or applied.  Every template dialog and the template tip use it.
//
// Data come from files, codes and chat links: ids past the tables show
// nothing, never an assertion.
#pragma once

#include "engine/frame/frtree.h"
#include "vx/account/accttemplate.h"

#include <stdint.h>

// Styles.
constexpr uint32_t TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000;  // a button that opens the code dialog
constexpr uint32_t TEMPLATES_SUMMARY_STYLE_TIP = 0x2000;          // inside a tip: transparent to the mouse

// Messages of the summary (payloads by pointer unless a value).
constexpr uint32_t TEMPLATES_SUMMARY_MSG_TITLE = 70;      // const wchar_t* coded title override, or null
constexpr uint32_t TEMPLATES_SUMMARY_MSG_NAME = 71;       // const wchar_t* coded name (no refresh)
constexpr uint32_t TEMPLATES_SUMMARY_MSG_AGENT = 72;      // agent id (value)
constexpr uint32_t TEMPLATES_SUMMARY_MSG_EQUIP = 73;      // const AccountTemplateDataEquip*
constexpr uint32_t TEMPLATES_SUMMARY_MSG_TEMPLATE = 74;   // template id (value); 0 clears
constexpr uint32_t TEMPLATES_SUMMARY_MSG_SKILLS = 75;     // const AccountTemplateDataSkill*

// Messages of the skill and equipment summaries.
constexpr uint32_t TEMPLATES_PART_MSG_AGENT = 70;  // agent id (value)
constexpr uint32_t TEMPLATES_PART_MSG_DATA = 71;   // the record by pointer

enum : int32_t {
    TEMPLATES_SUMMARY_CHILD_CODE = 0,
    TEMPLATES_SUMMARY_CHILD_SKILLS = 1,
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,
    TEMPLATES_SUMMARY_CHILD_TITLE = 5,
};
// The skill summary's children: skill images 0 to 7, then these.
enum : int32_t {
    TEMPLATES_SKILLS_CHILD_ATTRIBUTES = 9,
    TEMPLATES_SKILLS_CHILD_PROFESSIONS = 10,
};
// The equipment summary's: the profession text, then for row r the item
// image r + 1 and its upgrades r + 11, r + 21, r + 31.
enum : int32_t {
    TEMPLATES_EQUIP_CHILD_PROFESSION = 0,
    TEMPLATES_EQUIP_CHILD_ITEM = 1,
    TEMPLATES_EQUIP_CHILD_UPGRADE = 11,
};
constexpr float TEMPLATES_EQUIP_COLUMN = 36;  // one spacing to draw and to measure

int32_t TemplatesSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t TemplatesSkillSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);
int32_t TemplatesEquipSummaryProc(const FrameMsgHdr* hdr, const void* payload, void* reply);

// A template's slot skill as the summary shows it on the current map: in
// replacement mode (map flag 0x40000 or map type 4) its replacement unless
// its row stores it replaced, and 411 as 3068 on a sealed-deck map; 0 for
// an id past the table.
uint32_t TemplatesSkillShown(uint32_t skill);

// The skill summary's attribute order: indices of the used entries by value,
// smallest first, equal values in the reverse of their template order.
unsigned TemplatesAttributeOrder(const AccountTemplateDataSkill& data, unsigned order[ACCOUNT_TEMPLATE_ATTRIBS]);
