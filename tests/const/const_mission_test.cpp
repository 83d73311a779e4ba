// Maps, chapters, worlds and world-map tiles.
#include "consttest.h"
#include "vx/const/constmission.h"

#include <set>

using ConstMission = ConstChecks;

TEST_F(ConstMission, MapsAndWorldLists) {
    // Maps per world list. They add up to 875, the number of distinct maps expected after the
    // loop.
    const unsigned counts[] = {362, 15, 168, 183, 123, 24};
    std::set<uint32_t> seen;
    for (unsigned world = 0; world < MISSION_WORLD_LISTS; ++world) {
        unsigned count = 0;
        const uint32_t* maps = ConstMissionGetWorldMissions(world, &count);
        ASSERT_EQ(count, counts[world]);
        for (unsigned i = 0; i < count; ++i) {
            ASSERT_LT(maps[i], CONST_MAPS);
            // Strictly rising ids rule out a repeat within a list and keep it in sorted order.
            if (i) {
                ASSERT_LT(maps[i - 1], maps[i]);
            }
            // The client data must name the list the map came from, which ties the two tables
            // together.
            EXPECT_EQ(ConstMissionGetClientData(maps[i])->group, world);
            seen.insert(maps[i]);
        }
    }
    // As large as the sum of the counts, so no map stands in two lists.
    EXPECT_EQ(seen.size(), 875u);
    // Starts at 7 so that the 0 below proves the failing call writes the count.
    unsigned count = 7;
    EXPECT_CHECKS(EXPECT_EQ(ConstMissionGetWorldMissions(6, &count), nullptr), "index < arrsize(s_worldMissions)");
    EXPECT_EQ(count, 0u);
    const MissionClientData* none = nullptr;
    // A bad map index yields a fallback record, not null, so callers can read its fields. Its
    // linked map is CONST_MAPS, itself out of range.
    EXPECT_CHECKS(none = ConstMissionGetClientData(CONST_MAPS), "index < arrsize(s_missionClientData)");
    EXPECT_EQ(none->linkedMap, CONST_MAPS);
    EXPECT_EQ(none->nameText, CONST_TEXT_NONE);
}

TEST_F(ConstMission, Chapters) {
    EXPECT_EQ(ConstMissionGetChapterData(3)->maps[2], 514u);
    EXPECT_EQ(ConstMissionGetChapterData(0)->worldCount, 2u);
    EXPECT_EQ(ConstMissionGetChapterData(0)->worlds[0], 3u);
    // CONST_MAPS is one past the last map, so code that walks a chapter's maps has to test for it
    // before using the value as an index.
    EXPECT_EQ(ConstMissionGetChapterData(5)->maps[0], CONST_MAPS);
    EXPECT_EQ(ConstMissionGetChapterData(5)->worlds[2], 4u);
    EXPECT_EQ(ConstChapterGetTitle(5), 72577u);
    EXPECT_EQ(ConstChapterGetLabel(2), 40924u);
    EXPECT_EQ(ConstChapterGetName(1), 40923u);
    EXPECT_CHECKS(EXPECT_EQ(ConstChapterGetName(6), CONST_TEXT_NONE), "chapter < CHAPTERS");
    EXPECT_CHECKS(ConstChapterGetTitle(6), "chapter < CHAPTERS");
    // Unlike the map records, chapter data has no fallback: a bad index gives null.
    EXPECT_CHECKS(EXPECT_EQ(ConstMissionGetChapterData(6), nullptr), "index < arrsize(s_missionChapterData)");
}

TEST_F(ConstMission, WorldMapTiles) {
    EXPECT_EQ(ConstWorldGetData(6)->chunkCY, 16u);
    EXPECT_EQ(ConstWorldGetData(1)->area[0], 286u);
    // Worlds 7 and 8 have no tiles, and no tile check.
    EXPECT_EQ(ConstWorldMapGetChunkFile(7, 99, 99), 0u);
    EXPECT_EQ(ConstWorldMapGetSatelliteFile(8, 0, 0), 0u);
    // Tiles are row-major and every tile of every world has its own file.
    std::set<uint32_t> files;
    unsigned tiles = 0;
    for (unsigned world = 0; world < 7; ++world) {
        // The grid sizes come from the world data, so the loops visit exactly the tiles each world
        // declares. All three kinds of tile go into one set.
        const WorldData* w = ConstWorldGetData(world);
        for (unsigned y = 0; y < w->chunkCY; ++y)
            for (unsigned x = 0; x < w->chunkCX; ++x, ++tiles)
                files.insert(ConstWorldMapGetChunkFile(world, x, y));
        for (unsigned y = 0; y < w->parchmentCY; ++y)
            for (unsigned x = 0; x < w->parchmentCX; ++x, ++tiles)
                files.insert(ConstWorldMapGetParchmentFile(world, x, y));
        for (unsigned y = 0; y < w->satelliteCY; ++y)
            for (unsigned x = 0; x < w->satelliteCX; ++x, ++tiles)
                files.insert(ConstWorldMapGetSatelliteFile(world, x, y));
    }
    // The 21 terms cover three kinds of tile in seven worlds and come to 1232.
    EXPECT_EQ(tiles, 512u + 32 + 192 + 32 + 192 + 32 + 128 + 32 + 2 + 12 + 8 + 12 + 8 + 8 + 8 + 2 + 4 + 2 + 4 + 2 + 8);
    // Equal sizes mean that no file is used twice, not even by two worlds or two kinds of tile.
    EXPECT_EQ(files.size(), tiles);
    // 0 is the answer for a world without tiles, so it must not be the file of a real one.
    EXPECT_FALSE(files.count(0));
    EXPECT_LT(ConstWorldMapGetParchmentFile(1, 0, 0), ConstWorldMapGetParchmentFile(1, 0, 1));  // the second of two

    EXPECT_CHECKS(EXPECT_EQ(ConstWorldMapGetChunkFile(9, 0, 0), 0u), "world < WORLDS");
    // World 0 is 16 chunks wide and 32 high, so column 16 and row 32 are the first ones refused.
    // Columns and rows are checked separately, against the grid of the kind asked for.
    EXPECT_CHECKS(EXPECT_EQ(ConstWorldMapGetChunkFile(0, 16, 0), 0u), "chunk.x < worldData.chunkCX");
    EXPECT_CHECKS(ConstWorldMapGetChunkFile(0, 0, 32), "chunk.y < worldData.chunkCY");
    EXPECT_CHECKS(ConstWorldMapGetParchmentFile(1, 1, 0), "chunk.x < worldData.parchmentCX");
    EXPECT_CHECKS(ConstWorldMapGetSatelliteFile(2, 0, 2), "chunk.y < worldData.satelliteCY");
    EXPECT_CHECKS(EXPECT_EQ(ConstWorldGetData(9), nullptr), "index < arrsize(s_worldData)");
}
