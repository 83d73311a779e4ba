// Maps (missions, outposts, towns, explorable areas), chapters, worlds and
// the tiles of the world map.
#pragma once

#include <stdint.h>

constexpr unsigned WORLDS = 9;
constexpr unsigned MISSION_WORLD_LISTS = 6;

// Skills with SKILLFLAG_MAP_REFUSED are refused on maps with this flag.
constexpr uint32_t MISSION_FLAG_NO_LIMITED_SKILLS = 0x40000;
constexpr uint32_t MISSION_FLAG_SPECIAL_REGION    = 0x100;  // with region kinds 4 and 5

struct MissionClientData {
    uint32_t group;           // 0 to 5
    uint32_t regionKind;      // 0 to 5
    uint32_t region;          // 0 to 27
    uint32_t mapType;
    uint32_t flags;           // MISSION_FLAG_*
    uint32_t mapFile;         // 0 none
    uint32_t partySizeMin;
    uint32_t partySizeMax;
    uint32_t partySizeTextSub;
    uint32_t partySizeMax2;
    uint32_t carried0;
    uint32_t carried1;
    uint32_t carried2;
    uint32_t level;
    uint32_t carried3;
    uint32_t linkedMap;       // CONST_MAPS none
    uint32_t worldMapPos[2];  // x, y
    uint32_t worldMapRect[4]; // left, top, right, bottom
    uint32_t worldMapRect2[4];
    uint32_t file;            // 0 none
    uint32_t relatedMap;
    uint32_t carried4;        // 0 to 11
    uint32_t nameText;
    uint32_t descriptionText;
};

struct MissionChapterData {
    uint32_t        maps[3];  // CONST_MAPS none
    uint32_t        worldCount;
    const uint32_t* worlds;
};

struct WorldData {
    uint32_t chapter;
    uint32_t chunkCX, chunkCY;
    uint32_t parchmentCX, parchmentCY;
    uint32_t tileSize;
    uint32_t satelliteCX, satelliteCY;
    uint32_t area[4];  // used pixels: left, top, right, bottom
};

// The none row (maps 877, texts none) after a failed check.
const MissionClientData* ConstMissionGetClientData(unsigned map);
// Tests only: the row of one map (below CONST_MAPS) read in place of the
// table's, until called with null.
void ConstMissionTestSetRow(unsigned map, const MissionClientData* row);
const MissionChapterData* ConstMissionGetChapterData(unsigned chapter);
// The maps of a world, ascending; null and 0 out of range.
const uint32_t* ConstMissionGetWorldMissions(unsigned world, unsigned* count);
uint32_t ConstChapterGetTitle(unsigned chapter);
uint32_t ConstChapterGetLabel(unsigned chapter);
uint32_t ConstChapterGetName(unsigned chapter);
const WorldData* ConstWorldGetData(unsigned world);
// The file of a world-map tile; 0 for worlds without tiles (7 and 8) and
// after a failed check.
uint32_t ConstWorldMapGetChunkFile(unsigned world, unsigned x, unsigned y);
uint32_t ConstWorldMapGetParchmentFile(unsigned world, unsigned x, unsigned y);
uint32_t ConstWorldMapGetSatelliteFile(unsigned world, unsigned x, unsigned y);
