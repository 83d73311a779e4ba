/*
 * Answers questions about characters from constant tables: how many looks a profession has, which
 * text ids name things and which picks are current this week. A look is known either as an entry
 * within a chapter or as one flat value across chapters; Split turns a flat value into entry and
 * chapter, Join goes back, and both take the list lengths from s_appearanceCount. The appearance
 * tables are indexed by profession - 1, while the text tables also have a row 0.
 */
#include "vx/const/programmer/constchar.h"

#include "base/rtl/time.h"
#include "vx/const/const.h"

// Choice counts [property][chapter][sex][profession 1-10] of face type, hair
// colour, hair style and skin colour.
static const uint8_t s_appearanceCount[4][3][2][10] = {
    {{{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
     {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}}},
    {{{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
     {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
     {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}},
    {{{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
     {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
     {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}}},
    {{{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
     {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}}},
};

// Distinct flat values per profession 1-10.
static const uint8_t s_hairColorTotal[10] = {24, 27, 24, 28, 30, 30, 7, 7, 16, 16};
// Shared values count once: for profession 1, chapter 0 gives 8, chapter 1 adds 6 because its
// entry 5 repeats value 0, and chapter 2 adds 8, making 22.
static const uint8_t s_skinColorTotal[10] = {22, 21, 20, 20, 18, 22, 6, 7, 8, 8};
// Indexed by sex first, as the sexes differ in their number of hair styles. The largest count, 32,
// just fits the values below 32 that Split accepts.
static const uint8_t s_hairStyleTotal[2][10] = {{26, 27, 28, 27, 25, 27, 8, 9, 11, 12},
                                                {29, 29, 26, 32, 29, 28, 10, 10, 13, 11}};

// Flat values of the entries of chapters 1 and 2, professions 1-6 (chapter 0's
// entries are their own flat values).  Lengths are the chapters' counts.
struct FlatLists {
    // Shorter rows are filled up with zeros, and 0 is also a real flat value, so the end of a list
    // can be told only from its count.
    uint8_t chapter1[12];
    uint8_t chapter2[16];
};

static const FlatLists s_flatHairColor[6] = {
    {{5, 2, 0, 6, 3, 1, 4, 7}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},  // profession 1
    {{7, 8, 4, 0, 2, 3, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},  // profession 2
    {{5, 6, 3, 7, 1}, {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},  // profession 3
    {{3, 2, 4, 8, 6, 1, 7, 0, 11, 10, 9}, {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}},  // profession 4
    {{8, 7, 9, 10, 5, 11, 12, 13}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},  // profession 5
    {{10, 0, 4, 2, 11, 12, 1, 13, 6, 5}, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}},  // profession 6
};
static const FlatLists s_flatSkinColor[6] = {
    {{8, 9, 10, 11, 12, 0, 13}, {14, 15, 16, 17, 18, 19, 20, 21}},  // profession 1
    {{7, 8, 9, 10, 11, 0, 12}, {13, 14, 15, 16, 17, 18, 19, 20}},  // profession 2
    {{7, 8, 9, 10, 11, 0}, {12, 13, 14, 15, 16, 17, 18, 19}},  // profession 3
    {{7, 8, 9, 10, 11, 0}, {12, 13, 14, 15, 16, 17, 18, 19}},  // profession 4
    {{6, 7, 8, 9, 10, 0}, {11, 12, 13, 14, 15, 16, 17, 6}},  // profession 5
    {{9, 10, 11, 12, 13, 0}, {14, 15, 16, 17, 18, 19, 20, 21}},  // profession 6
};
static const FlatLists s_flatHairStyle0[6] = {
    {{9, 10, 11, 12, 13, 14, 15, 16, 17}, {18, 0, 19, 20, 21, 22, 23, 24, 25}},  // profession 1
    {{10, 11, 12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23, 24, 25, 26}},  // profession 2
    {{0, 12, 13, 14, 15, 16, 17, 18}, {0, 19, 20, 21, 22, 23, 24, 25, 26, 27}},  // profession 3
    {{9, 10, 11, 12, 13, 14, 15, 16}, {17, 18, 19, 20, 21, 22, 23, 24, 25, 26}},  // profession 4
    {{8, 9, 10, 11, 12, 13, 14, 15}, {16, 17, 18, 19, 20, 21, 22, 23, 24}},  // profession 5
    {{9, 10, 11, 12, 13, 14, 15, 16, 17}, {18, 19, 20, 21, 22, 23, 24, 25, 26}},  // profession 6
};
static const FlatLists s_flatHairStyle1[6] = {
    {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}},  // profession 1
    {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}},  // profession 2
    {{10, 11, 12, 13, 14, 15, 4, 16, 17, 18}, {19, 20, 21, 4, 22, 23, 24, 25}},  // profession 3
    {{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31}},  // profession 4
    {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {20, 21, 22, 23, 24, 25, 26, 27, 28}},  // profession 5
    {{9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25, 26, 27}},  // profession 6
};

// These values index s_flatProperty, so both must keep the same order. Face type has no flat form
// and no kind here.
enum FlatKind : unsigned { FLAT_HAIR_COLOR, FLAT_HAIR_STYLE, FLAT_SKIN_COLOR };
static const unsigned s_flatProperty[] = {1, 2, 3};  // rows of s_appearanceCount

// Makes no checks: chapter must be below 3, sex 0 or 1 and profession 1 to 10, or the read leaves
// the table.
static unsigned CountOf(FlatKind kind, unsigned chapter, unsigned profession, unsigned sex) {
    return s_appearanceCount[s_flatProperty[kind]][chapter][sex][profession - 1];
}

// Covers professions 1 to 6 only; Split and Join answer for higher ones before calling this. Sex
// matters only for hair style.
static const FlatLists& ListsOf(FlatKind kind, unsigned profession, unsigned sex) {
    if (kind == FLAT_HAIR_COLOR)
        return s_flatHairColor[profession - 1];
    if (kind == FLAT_SKIN_COLOR)
        return s_flatSkinColor[profession - 1];
    return (sex ? s_flatHairStyle1 : s_flatHairStyle0)[profession - 1];
}

// CHAR_PROFESSIONS is 11, counting row 0 of the text tables, so a pass means 1 to 10 and
// profession - 1 is a valid index.
static bool CheckProfession(unsigned profession) {
    return CONST_CHECK(profession) && CONST_CHECK(profession < CHAR_PROFESSIONS);
}

// Finds the chapter a flat value belongs to and its place there. Hair colour 13 of profession 2 is
// not below chapter 0's count of 7 and not in chapter 1's list, but stands third in chapter 2's,
// so entry and chapter both become 2. When nothing matches or the profession is bad, chapter keeps
// the caller's value, so callers should set it first.
static void Split(FlatKind kind, unsigned value, unsigned profession, unsigned sex, unsigned* entry,
                  unsigned* chapter) {
    if (value >= 32)
        value = 0;
    *entry = value;
    if (!CheckProfession(profession))
        return;
    if (profession > 6) {
        // Professions 7 and 8 have only chapter 1, 9 and 10 only chapter 2.
        unsigned only = profession <= 8 ? 1 : 2;
        // Flat value and entry are the same here. Colours get the chapter whatever their value,
        // but a hair style past the count does not: profession 7, sex 0, has 8 styles, so value 8
        // sets only entry.
        if (kind != FLAT_HAIR_STYLE || value < CountOf(kind, only, profession, sex))
            *chapter = only;
        return;
    }
    // Chapter 0 is tested first, so a value that a later list repeats is reported as chapter 0.
    if (value < CountOf(kind, 0, profession, sex)) {
        *chapter = 0;
        return;
    }
    const FlatLists& lists = ListsOf(kind, profession, sex);
    const uint8_t* list[2] = {lists.chapter1, lists.chapter2};
    for (unsigned c = 1; c <= 2; ++c) {
        unsigned count = CountOf(kind, c, profession, sex);
        for (unsigned e = 0; e < count; ++e) {
            // The first match wins: skin colour 6 of profession 5 stands in both lists and gives
            // chapter 1, entry 0, not chapter 2, entry 7.
            if (list[c - 1][e] == value) {
                *entry = e;
                *chapter = c;
                return;
            }
        }
    }
}

// Gives the flat value of an entry: hair colour entry 2 of chapter 2, profession 2, is 13, which
// Split takes apart again. A repeated value does not survive the round trip: skin colour entry 5
// of chapter 1, profession 1, joins to 0, and Split reads 0 as entry 0 of chapter 0.
static unsigned Join(FlatKind kind, unsigned entry, unsigned chapter, unsigned profession, unsigned sex) {
    if (!CONST_CHECK(chapter < 3) || !CheckProfession(profession))
        return 0;
    // Chapter 0 opens the flat numbering and professions above 6 have a single chapter, so entry
    // and flat value coincide.
    if (!chapter || profession > 6)
        return entry;
    const FlatLists& lists = ListsOf(kind, profession, sex);
    // Must come before the read below: the padding would turn a missing entry into value 0, and a
    // larger entry would read past the array.
    if (entry >= CountOf(kind, chapter, profession, sex))
        return entry;  // no such entry: answered like a chapter-0 value
    return chapter == 1 ? lists.chapter1[entry] : lists.chapter2[entry];
}

// A count of 0 is also a valid answer: professions 7 and 8 have entries only in chapter 1, 9 and
// 10 only in chapter 2.
unsigned ConstCharGetAppearanceCount(unsigned appearance, unsigned chapter, unsigned profession, unsigned sex) {
    if (!CONST_CHECK(appearance < CHAR_APPEARANCES) || !CONST_CHECK(chapter < 3) || !CheckProfession(profession) ||
        !CONST_CHECK(sex <= 1))
        return 0;
    switch (appearance) {
    case CHAR_APPEARANCE_FACE_TYPE: return s_appearanceCount[0][chapter][sex][profession - 1];
    case CHAR_APPEARANCE_HAIR_COLOR: return s_appearanceCount[1][chapter][sex][profession - 1];
    case CHAR_APPEARANCE_HAIR_STYLE: return s_appearanceCount[2][chapter][sex][profession - 1];
    case CHAR_APPEARANCE_SKIN_COLOR: return s_appearanceCount[3][chapter][sex][profession - 1];
    default: return 0;
    }
}

unsigned ConstCharGetHairColorCount(unsigned profession) {
    return CheckProfession(profession) ? s_hairColorTotal[profession - 1] : 0;
}

unsigned ConstCharGetSkinColorCount(unsigned profession) {
    return CheckProfession(profession) ? s_skinColorTotal[profession - 1] : 0;
}

unsigned ConstCharGetHairStyleCount(unsigned profession, unsigned sex) {
    if (!CheckProfession(profession) || !CONST_CHECK(sex <= 1))
        return 0;
    return s_hairStyleTotal[sex][profession - 1];
}

void ConstCharSplitHairColor(unsigned value, unsigned profession, unsigned* entry, unsigned* chapter) {
    // Sex 0 stands for both, as the hair colour counts are equal for the two sexes; the skin
    // colour counts are too. A table edit that makes them differ would need the sex passed in.
    Split(FLAT_HAIR_COLOR, value, profession, 0, entry, chapter);
}

void ConstCharSplitSkinColor(unsigned value, unsigned profession, unsigned* entry, unsigned* chapter) {
    Split(FLAT_SKIN_COLOR, value, profession, 0, entry, chapter);
}

// entry is set before the sex check, so a bad sex hands back the value as it came, even if 32 or
// more, and leaves chapter untouched.
void ConstCharSplitHairStyle(unsigned value, unsigned profession, unsigned* entry, unsigned* chapter, unsigned sex) {
    *entry = value;
    if (!CONST_CHECK(sex <= 1))
        return;
    Split(FLAT_HAIR_STYLE, value, profession, sex, entry, chapter);
}

unsigned ConstCharJoinHairColor(unsigned entry, unsigned chapter, unsigned profession) {
    return Join(FLAT_HAIR_COLOR, entry, chapter, profession, 0);
}

unsigned ConstCharJoinSkinColor(unsigned entry, unsigned chapter, unsigned profession) {
    return Join(FLAT_SKIN_COLOR, entry, chapter, profession, 0);
}

unsigned ConstCharJoinHairStyle(unsigned entry, unsigned chapter, unsigned profession, unsigned sex) {
    if (!CONST_CHECK(sex <= 1))
        return 0;
    return Join(FLAT_HAIR_STYLE, entry, chapter, profession, sex);
}

// Text tables.
static const uint32_t s_charProfession[] = {2040, 2041, 2042, 2043, 2044, 2045, 2046, 2047, 2048, 31548, 31549};
static const uint32_t s_charProfessionAbbrev[] = {2049, 2050, 2051, 2052, 2053, 2054,
                                                  2055, 2056, 2057, 31553, 31554};
static const uint32_t s_charProfessionText3[] = {2058, 2059, 2060, 2061, 2062, 2063, 2064, 2065, 2066, 31556, 34524};
// Uses the numbers 0, 2 and 3, unlike the chapter index 0 to 2 of the appearance tables:
// profession 7 is 2 here but has its looks in appearance chapter 1.
static const uint32_t s_profChapter[] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
static const uint32_t s_charCondition[] = {24968, 24970, 24972, 24974, 24976, 24978, 24980, 24982, 24984};
// The position is the damage number, so the ids are not in order, and entries 7 and 13 share text
// 2009.
static const uint32_t s_charDamage[] = {2001, 2002, 2003, 2004, 2006, 2007, 2008,
                                        2009, 2010, 2012, 2013, 2005, 2011, 2009};
// Must keep the order of s_charDamage; each id is that table's plus 13, so entry 4 is 2006 there
// and 2019 here.
static const uint32_t s_charDamage2[] = {2014, 2015, 2016, 2017, 2019, 2020, 2021,
                                         2022, 2023, 2025, 2026, 2018, 2024, 2022};
static const uint32_t s_charFaction[] = {27709, 27710, 27711, 95122};
static const uint32_t s_charKind[] = {2039, 2028, 2038, 2035, 2036, 2033, 2031, 2037, 2029, 2030, 2032, 2034};
// Runs parallel to s_charKind: each id lies 369 above the one there, as 2408 does over 2039.
static const uint32_t s_charKindSlaying[] = {2408, 2397, 2407, 2404, 2405, 2402, 2400, 2406, 2398, 2399, 2401, 2403};
static const uint32_t s_charMissionMedal[] = {CONST_TEXT_NONE, 33633, 33635, 33634};
static_assert(arrsize(s_charProfession) == CHAR_PROFESSIONS && arrsize(s_charProfessionAbbrev) == CHAR_PROFESSIONS &&
                  arrsize(s_charProfessionText3) == CHAR_PROFESSIONS && arrsize(s_profChapter) == CHAR_PROFESSIONS,
              "profession tables");

uint32_t ConstCharGetProfessionName(unsigned profession) {
    return CONST_CHECK(profession < arrsize(s_charProfession)) ? s_charProfession[profession] : CONST_TEXT_NONE;
}

uint32_t ConstCharGetProfessionAbbrev(unsigned profession) {
    return CONST_CHECK(profession < arrsize(s_charProfessionAbbrev)) ? s_charProfessionAbbrev[profession]
                                                                      : CONST_TEXT_NONE;
}

uint32_t ConstCharGetProfessionText3(unsigned profession) {
    // Reported against the name table, which has the same bound.
    return CONST_CHECK_TEXT(profession < arrsize(s_charProfessionText3), "profession < arrsize(s_charProfession)")
               ? s_charProfessionText3[profession]
               : CONST_TEXT_NONE;
}

uint32_t ConstCharGetProfessionChapter(unsigned profession) {
    return CONST_CHECK(profession < arrsize(s_profChapter)) ? s_profChapter[profession] : 0;
}

uint32_t ConstCharGetConditionText(unsigned condition) {
    return CONST_CHECK(condition < arrsize(s_charCondition)) ? s_charCondition[condition] : CONST_TEXT_NONE;
}

uint32_t ConstCharGetDamageText(unsigned damage) {
    return CONST_CHECK(damage < arrsize(s_charDamage)) ? s_charDamage[damage] : CONST_TEXT_NONE;
}

uint32_t ConstCharGetDamageText2(unsigned damage) {
    return CONST_CHECK_TEXT(damage < arrsize(s_charDamage2), "damage < arrsize(s_charDamage)") ? s_charDamage2[damage]
                                                                                              : CONST_TEXT_NONE;
}

uint32_t ConstCharGetFactionText(unsigned faction) {
    return CONST_CHECK(faction < arrsize(s_charFaction)) ? s_charFaction[faction] : CONST_TEXT_NONE;
}

uint32_t ConstCharGetKindText(unsigned kind) {
    return CONST_CHECK(kind < arrsize(s_charKind)) ? s_charKind[kind] : CONST_TEXT_NONE;
}

uint32_t ConstCharGetKindSlayingText(unsigned kind) {
    return CONST_CHECK(kind < arrsize(s_charKindSlaying)) ? s_charKindSlaying[kind] : CONST_TEXT_NONE;
}

uint32_t ConstCharGetMissionMedal(unsigned missionMedal) {
    // No medal is refused just like a number past the table, so callers must test for it first.
    if (!CONST_CHECK(missionMedal != CHAR_MISSION_MEDAL_NONE) ||
        !CONST_CHECK(missionMedal < arrsize(s_charMissionMedal)))
        return CONST_TEXT_NONE;
    return s_charMissionMedal[missionMedal];
}

unsigned ConstCharGetMercenaryHero(unsigned id) {
    if (!CONST_CHECK(id < 8))
        return CHAR_HEROES;
    // Ids 0 to 7 are heroes 28 to 35, which must stay consecutive.
    return 28 + id;
}

// Whole weeks since Monday 2001-06-04 15:00 UTC (minute 222,660 of the game clock).
static uint32_t WeeksSincePickStart() { return (TimeGetMinutes() - 222660u) / 10080u; }

// The week count modulo the list length picks the entry, so the list starts over every nine weeks:
// week 10 gives index 1, pick 130. Changing the list's length or order can change the current pick
// at once.
uint32_t ConstCharGetWeeklyPickA() {
    static const uint32_t s_picks[] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
    return s_picks[WeeksSincePickStart() % arrsize(s_picks)];
}

// Shares the week count but has six picks: week 10 gives index 4, pick 6. The same pair of A and B
// picks comes back after 18 weeks.
uint32_t ConstCharGetWeeklyPickB() {
    static const uint32_t s_picks[] = {28, 9, 14, 92, 6, 30};
    return s_picks[WeeksSincePickStart() % arrsize(s_picks)];
}

// Matches the whole value against two tokens that differ only in their low byte; anything else, 0
// included, gives false.
bool ConstCharIsNonTeamToken(uint32_t token) { return token == 0x6E6F6E63 || token == 0x6E6F6E6E; }
