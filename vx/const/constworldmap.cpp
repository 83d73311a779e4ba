/*
 * Finds the file id of one world map tile in one of three grids: chunk, parchment or satellite.
 * Each public getter passes its table and the two WorldData members holding that grid's width and
 * height to TileFile, which checks the world and the coordinates and then reads the list. Every
 * failure answers 0.
 */
#include "vx/const/const.h"
#include "vx/const/constmission.h"

#include "vx/const/gen/constworldmapdata.inc"

namespace {

struct TileFiles {
    uint32_t        count;
    const uint32_t* files;
};

}  // namespace

// Takes the array itself, since arrsize needs its element count; a pointer would not carry one.
#define TILES(a) {arrsize(a), a}
constexpr unsigned WORLDS_WITH_TILES = 7;
static const TileFiles s_chunkFiles[WORLDS_WITH_TILES] = {
    TILES(s_chunk0), TILES(s_chunk1), TILES(s_chunk2), TILES(s_chunk3), TILES(s_chunk4), TILES(s_chunk5),
    TILES(s_chunk6),
};
static const TileFiles s_parchmentFiles[WORLDS_WITH_TILES] = {
    TILES(s_parchment0), TILES(s_parchment1), TILES(s_parchment2), TILES(s_parchment3), TILES(s_parchment4),
    TILES(s_parchment5), TILES(s_parchment6),
};
static const TileFiles s_satelliteFiles[WORLDS_WITH_TILES] = {
    TILES(s_satellite0), TILES(s_satellite1), TILES(s_satellite2), TILES(s_satellite3), TILES(s_satellite4),
    TILES(s_satellite5), TILES(s_satellite6),
};

// The world's file of tile (x, y) of one grid; the check texts name the grid's size fields.
static uint32_t TileFile(const TileFiles* grid, unsigned world, unsigned x, unsigned y, uint32_t WorldData::*cx,
                         uint32_t WorldData::*cy, const char* xCheck, const char* yCheck) {
    // The check covers only numbers that are no world at all; a real world without tiles is an
    // ordinary case and returns 0 without failing it.
    if (!CONST_CHECK(world < WORLDS) || world >= WORLDS_WITH_TILES)
        return 0;  // worlds 7 and 8 have no tiles
    const WorldData& worldData = *ConstWorldGetData(world);
    if (!CONST_CHECK_TEXT(x < worldData.*cx, xCheck) || !CONST_CHECK_TEXT(y < worldData.*cy, yCheck))
        return 0;
    const TileFiles& files = grid[world];
    // Tiles are stored row by row: in a grid 16 wide, tile (3, 2) is entry 2 * 16 + 3 = 35.
    unsigned offset = y * (worldData.*cx) + x;
    // The list has a length of its own, apart from the grid size, so it is checked too.
    return CONST_CHECK(offset < files.count) ? files.files[offset] : 0;
}

uint32_t ConstWorldMapGetChunkFile(unsigned world, unsigned x, unsigned y) {
    return TileFile(s_chunkFiles, world, x, y, &WorldData::chunkCX, &WorldData::chunkCY,
                    "chunk.x < worldData.chunkCX", "chunk.y < worldData.chunkCY");
}

uint32_t ConstWorldMapGetParchmentFile(unsigned world, unsigned x, unsigned y) {
    return TileFile(s_parchmentFiles, world, x, y, &WorldData::parchmentCX, &WorldData::parchmentCY,
                    "chunk.x < worldData.parchmentCX", "chunk.y < worldData.parchmentCY");
}

uint32_t ConstWorldMapGetSatelliteFile(unsigned world, unsigned x, unsigned y) {
    return TileFile(s_satelliteFiles, world, x, y, &WorldData::satelliteCX, &WorldData::satelliteCY,
                    "chunk.x < worldData.satelliteCX", "chunk.y < worldData.satelliteCY");
}
