/*
 * Holds the static data on maps, chapters and the maps of each world, and answers bounds-checked
 * lookups into it. A map lookup first tries the single row a test may have installed, then the
 * generated table, then a none row, so its callers need no null check. Chapter and world lookups
 * do return null on a bad index, and chapter texts return CONST_TEXT_NONE.
 */
#include "vx/const/constmission.h"

#include "vx/const/const.h"

#include "vx/const/gen/constworldmissionsdata.inc"

static const MissionClientData s_missionClientData[] = {
#include "vx/const/gen/constmissiondata.inc"
};
static_assert(arrsize(s_missionClientData) == CONST_MAPS, "map count");

// Map fields hold CONST_MAPS, one past the last valid map, because 0 is a valid index.
static const MissionClientData s_missionNone = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, CONST_MAPS, {0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, CONST_MAPS, 0,
    CONST_TEXT_NONE, CONST_TEXT_NONE,
};

static const uint32_t s_chapterWorlds0[] = {3, 0};
static const uint32_t s_chapterWorlds1[] = {0, 1};
static const uint32_t s_chapterWorlds2[] = {2};
static const uint32_t s_chapterWorlds3[] = {4, 5};
static const uint32_t s_chapterWorlds4[] = {0, 2, 4};

// The number after the maps is the length of the worlds list and is written by hand, so change
// both together. The last two chapters share one list.
static const MissionChapterData s_missionChapterData[] = {
    {{248, 315, 280}, 2, s_chapterWorlds0},
    {{55, 316, 148}, 2, s_chapterWorlds1},
    {{194, 317, 416}, 1, s_chapterWorlds2},
    {{449, 498, 514}, 2, s_chapterWorlds3},
    {{CONST_MAPS, CONST_MAPS, CONST_MAPS}, 3, s_chapterWorlds4},
    {{CONST_MAPS, CONST_MAPS, CONST_MAPS}, 3, s_chapterWorlds4},
};
static_assert(arrsize(s_missionChapterData) == CHAPTERS, "chapter count");

struct WorldMissions {
    uint32_t        count;
    const uint32_t* maps;
};

// Takes the count from the array itself, so it must be given a real array, not a pointer.
#define WORLD_MISSIONS(a) {arrsize(a), a}
static const WorldMissions s_worldMissions[] = {
    WORLD_MISSIONS(s_worldMaps0), WORLD_MISSIONS(s_worldMaps1), WORLD_MISSIONS(s_worldMaps2),
    WORLD_MISSIONS(s_worldMaps3), WORLD_MISSIONS(s_worldMaps4), WORLD_MISSIONS(s_worldMaps5),
};
static_assert(arrsize(s_worldMissions) == MISSION_WORLD_LISTS, "world lists");

// The three text tables run parallel, one entry per chapter, and are indexed from 0.
static const uint32_t s_chapterTitle[] = {41844, 41845, 41846, 41847, 57896, 72577};
static const uint32_t s_chapterLabel[] = {2153, 2155, 40924, 40926, 57897, 72578};
static const uint32_t s_chapterName[] = {2154, 40923, 40925, 40927, 57898, 72579};

static unsigned                 s_testMap = CONST_MAPS;
static const MissionClientData* s_testRow = nullptr;

const MissionClientData* ConstMissionGetClientData(unsigned index) {
    // Tested before the bound check, so the override wins over the table for its map.
    if (s_testRow && index == s_testMap)
        return s_testRow;
    return CONST_CHECK(index < arrsize(s_missionClientData)) ? &s_missionClientData[index] : &s_missionNone;
}

void ConstMissionTestSetRow(unsigned map, const MissionClientData* row) {
    // The row is kept by pointer and must stay alive until it is replaced or cleared. Clearing
    // also resets the map to CONST_MAPS.
    s_testMap = row ? map : CONST_MAPS;
    s_testRow = row;
}

const MissionChapterData* ConstMissionGetChapterData(unsigned index) {
    return CONST_CHECK(index < arrsize(s_missionChapterData)) ? &s_missionChapterData[index] : nullptr;
}

const uint32_t* ConstMissionGetWorldMissions(unsigned index, unsigned* count) {
    // The count is zeroed along with the null result, so a loop over the list simply does nothing.
    if (!CONST_CHECK(index < arrsize(s_worldMissions))) {
        *count = 0;
        return nullptr;
    }
    *count = s_worldMissions[index].count;
    return s_worldMissions[index].maps;
}

uint32_t ConstChapterGetTitle(unsigned chapter) {
    return CONST_CHECK(chapter < CHAPTERS) ? s_chapterTitle[chapter] : CONST_TEXT_NONE;
}

uint32_t ConstChapterGetLabel(unsigned chapter) {
    return CONST_CHECK(chapter < CHAPTERS) ? s_chapterLabel[chapter] : CONST_TEXT_NONE;
}

uint32_t ConstChapterGetName(unsigned chapter) {
    return CONST_CHECK(chapter < CHAPTERS) ? s_chapterName[chapter] : CONST_TEXT_NONE;
}
