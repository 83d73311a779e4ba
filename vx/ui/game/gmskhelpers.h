// The skill helpers every window that shows skills shares: a skill's
// description (concise or full by the player's preference), the level an
// agent has for it, whether the current map allows it, and times in
// quarters of a second.
//
// Skill ids come from servers: an id past the table gives text 3 (and level
// 0, and "not allowed") without reading a row.  Coded results are the text
// engine's temporary strings (engine/text/text.h).
#pragma once

#include <stdint.h>

// The type phrase without the elite, touch and half-range variants, and the
// attribute's name (the empty text for none), as coded texts.
const wchar_t* GmSkillGetTypeText(uint32_t skill);
const wchar_t* GmSkillGetAttributeText(uint32_t skill);
// Seconds; 0 past the table.
float GmSkillGetActivationTime(uint32_t skill);
// The description (gmskdesc.h) with the values of ranks 0 to 12 (title
// skills: 0 to 15), concise by the player's preference.
const wchar_t* GmSkillGetDescriptionText(uint32_t skill);
// The description at one level (an attribute or title level, 0 to 15 and
// beyond with bonuses).
const wchar_t* GmSkillGetDescriptionTextAt(uint32_t skill, uint32_t level);
// The agent's level in the skill's attribute (its current value, never
// below 0) or, for a title skill of the controlled character, its title's
// progress as 0 to 15; 0 for anything else.
uint32_t GmSkillGetAttributeLevel(uint32_t skill, uint32_t agent);
// True when a UI message changes the skill's description as a window shows
// it for the agent (0: none): that agent's level in the skill's attribute,
// the skill's title, or the concise-descriptions preference.
bool GmSkillDescriptionChangedBy(uint32_t skill, uint32_t agent, uint32_t msgId, const void* payload);
// False when the current map's rules forbid the skill: skills the map's
// flags refuse, and elites on maps of type 1 unless the map's row says 20.
bool GmSkillIsAllowedOnMap(uint32_t skill);
// Uses the skill in a hot key of the controlled character's bar (any other
// agent, or a hot key past the bar, is logged and refused).  A skill aimed
// at a target goes to the manual selection when it fits, else to the
// character itself, else to the automatic selection (which then becomes the
// manual one), else to the manual selection as it is.  The announce key
// makes the use announced.  The character client's answer
// (CHAR_SKILL_USE_*); an empty or refused hot key is CHAR_SKILL_USE_NO_SKILL.
uint32_t GmSkillBarActivate(uint32_t agent, uint32_t hotKey);
// Whether an agent can take a skill of that target kind: a valid agent.
bool GmSkillTargetFits(uint32_t targetKind, uint32_t agent);
// Seconds as whole numbers and the fraction glyphs "¼", "½" and "¾" (text
// 4, then text 8 with the glyph); below one second only the glyph, and the
// empty text for 0.  A value above 0 shows at least "¼", halves of a
// quarter round up; a negative value or NaN counts as 0, and a value past
// any skill's time (infinity too) stops at 500000000 seconds.
const wchar_t* GmFormatQuarters(float seconds);
