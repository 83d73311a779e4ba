// A skill's description as a coded text: the row's description (concise or
// full) with its three scaled numbers filled in for a range of ranks, inside
// the skill's type phrase and the attribute or title it depends on.
//
// Numbers are value0 + (value15 - value0) x rank / 15, rounded and never
// below 0; one that grows with the rank shows in green, a range of two ranks
// as "low...high" (text 859).  Values and ranks from anywhere give a text:
// every number is built into a growable buffer.
#pragma once

#include "base/rtl/array.h"

#include <stdint.h>

struct SkillData;

// A skill id past the table gives text 3.  The result is the text engine's
// temporary string.
const wchar_t* GmSkillBuildDescription(uint32_t skill, uint32_t lowRank, uint32_t highRank, bool concise);
// The same for a row (the tests' own rows, or the table's).
const wchar_t* GmSkillBuildDescriptionOf(const SkillData& row, uint32_t lowRank, uint32_t highRank, bool concise);
// The buffer's coded text becomes one number, or the range between the two
// ranks, coloured when the value changes with the rank.
void GmSkillFormatValueRange(TArray<wchar_t>* buffer, uint32_t value0, uint32_t value15, uint32_t lowRank,
                             uint32_t highRank);

// The text id of the skill's type phrase (1: none); with plain set the
// elite, touch and half-range variants are left out.  Phrases the tables
// do not have give text 3 with a log line.
uint32_t GmSkillGetTypeTextId(uint32_t skill, uint32_t plain);
uint32_t GmSkillTypeTextIdOf(const SkillData& row, uint32_t plain);
