// Map files of the tests' writer: the smallest map in both stages and a map
// with every built kind in both stages.
#include "fuzz/seed/mapseed.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    mapseed::Write(dir, "smallest-bloated", mapw::Smallest(mapw::STAGE_BLOAT).Save());
    mapseed::Write(dir, "smallest-stripped", mapw::Smallest(mapw::STAGE_STRIP).Save());
    mapseed::Write(dir, "full-bloated", mapseed::FullMap(mapw::STAGE_BLOAT).Save());
    mapseed::Write(dir, "full-stripped", mapseed::FullMap(mapw::STAGE_STRIP).Save());
    return 0;
}
