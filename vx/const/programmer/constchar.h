// Character appearance and professions: appearance choice counts, the flat
// values of hair and skin colours and hair styles across the three
// appearance chapters, the hair and skin colour lists, the character text
// tables, heroes and a few small rules.
#pragma once

#include "vx/const/constitem.h"

#include <stdint.h>

// Appearance properties the tables know.
enum CharAppearance : unsigned {
    CHAR_APPEARANCE_FACE_TYPE  = 0,
    CHAR_APPEARANCE_HAIR_COLOR = 1,
    CHAR_APPEARANCE_HAIR_STYLE = 2,
    CHAR_APPEARANCE_SKIN_COLOR = 7,
    CHAR_APPEARANCES           = 8,
};

constexpr unsigned CHAR_COLOR_RACES = 4;  // the three appearance chapters and one more list
constexpr unsigned CHAR_HAIR_COLORS = 243;
constexpr unsigned CHAR_SKIN_COLORS = 161;
constexpr unsigned CHAR_MISSION_MEDAL_NONE = 0;
constexpr unsigned CHAR_HEROES = 38;

// Choices offered for a property in an appearance chapter (profession 1 to 10).
unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession, unsigned sex);
// Distinct flat values of a property for a profession.
unsigned ConstCharGetHairColorCount(unsigned profession);
unsigned ConstCharGetSkinColorCount(unsigned profession);
unsigned ConstCharGetHairStyleCount(unsigned profession, unsigned sex);
// Flat value -> (entry, chapter).  A value with no chapter entry leaves the
// chapter as passed in and gives the value itself as the entry.
void ConstCharSplitHairColor(unsigned value, unsigned profession, unsigned* entry, unsigned* chapter);
void ConstCharSplitSkinColor(unsigned value, unsigned profession, unsigned* entry, unsigned* chapter);
void ConstCharSplitHairStyle(unsigned value, unsigned profession, unsigned* entry, unsigned* chapter, unsigned sex);
// (entry, chapter) -> flat value.
unsigned ConstCharJoinHairColor(unsigned entry, unsigned chapter, unsigned profession);
unsigned ConstCharJoinSkinColor(unsigned entry, unsigned chapter, unsigned profession);
unsigned ConstCharJoinHairStyle(unsigned entry, unsigned chapter, unsigned profession, unsigned sex);

// The colour list of (race, sex, profession): its first dye and, in *count,
// its length (callers take entry index mod count).  Null and 0 when the list
// is empty: no colour.
const DyeColor* ConstColorHairGet(unsigned race, unsigned sex, unsigned profession, unsigned* count);
const DyeColor* ConstColorSkinGet(unsigned race, unsigned sex, unsigned profession, unsigned* count);
constexpr uint32_t CHAR_COLOR_FLAG_FIRST = 0x1;  // listed first by character creation
// `entry` counts from the start of the sex's list (first + index).
const uint32_t* ConstColorHairGetFlags(unsigned entry);
const uint32_t* ConstColorSkinGetFlags(unsigned entry);

uint32_t ConstCharGetProfessionName(unsigned profession);
uint32_t ConstCharGetProfessionAbbrev(unsigned profession);
uint32_t ConstCharGetProfessionText3(unsigned profession);
uint32_t ConstCharGetProfessionChapter(unsigned profession);
uint32_t ConstCharGetConditionText(unsigned condition);
uint32_t ConstCharGetDamageText(unsigned damage);
uint32_t ConstCharGetDamageText2(unsigned damage);
uint32_t ConstCharGetFactionText(unsigned faction);
uint32_t ConstCharGetKindText(unsigned kind);
uint32_t ConstCharGetKindSlayingText(unsigned kind);
uint32_t ConstCharGetMissionMedal(unsigned missionMedal);  // medals 1 to 3

struct HeroClientData {
    uint32_t heroId;
    uint32_t number;
    uint32_t fileId;
    uint32_t nameText;
    uint32_t text1;
    uint32_t text2;
};

const HeroClientData* ConstHeroGetClientData(unsigned hero);  // row 0 (empty) out of range
// Heroes 28 to 35 for ids 0 to 7; 38 otherwise.
unsigned ConstCharGetMercenaryHero(unsigned id);
// The weekly picks of the login screen; weeks start Mondays 15:00 UTC.
uint32_t ConstCharGetWeeklyPickA();
uint32_t ConstCharGetWeeklyPickB();
// Team tokens "nonc" and "nonn" name no team.
bool ConstCharIsNonTeamToken(uint32_t token);
