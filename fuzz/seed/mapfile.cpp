// Map files of the tests' writer: the smallest map in both stages and a map
// with every built kind in both stages, and a shipped map with its terrain.
#include "fuzz/seed/mapseed.h"
#include "tests/map/terrainwriter.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    mapseed::Write(dir, "smallest-bloated", mapw::Smallest(mapw::STAGE_BLOAT).Save());
    mapseed::Write(dir, "smallest-stripped", mapw::Smallest(mapw::STAGE_STRIP).Save());
    mapseed::Write(dir, "full-bloated", mapseed::FullMap(mapw::STAGE_BLOAT).Save());
    mapseed::Write(dir, "full-stripped", mapseed::FullMap(mapw::STAGE_STRIP).Save());
    trnw::Land terrain;
    terrain.gridX = 2;
    terrain.height = [](uint32_t x, uint32_t y) { return (int32_t)((x * 5 + y * 3) % 40) * 16; };
    terrain.tileNames = {u"Tiles\\grass.dds"};
    mapseed::Write(dir, "terrain-stripped", trnw::MapWith(terrain, mapw::STAGE_STRIP).Save());
    return 0;
}
