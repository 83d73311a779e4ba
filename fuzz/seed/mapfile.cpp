// Map files of the tests' writer: the smallest map in both stages and a map
// with every built kind in both stages, and a shipped map with its terrain,
// and one with zones and sight over it; a map of the content tool's with
// terrain, a prop's outline, stripped path data and the outside library's
// mesh.
#include "base/rtl/file.h"
#include "fuzz/seed/mapseed.h"
#include "tests/map/sightwriter.h"
#include "tests/map/terrainwriter.h"
#include "tests/map/zoneswriter.h"
#include "tools/vxcontent/content.h"

#include <stdio.h>
#include <stdlib.h>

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

    mapw::MapFile zoned = trnw::MapWith(terrain, mapw::STAGE_STRIP);
    zonew::Chunk zones;
    zonew::Def def;
    zonew::Layer trees, grass;
    trees.radius = 30.0f, trees.models = {{1.0f, 0}};
    grass.radius = 4.0f, grass.models = {{1.0f, 0}};
    def.layers = {trees, grass};
    zones.defs = {def};
    zones.groundCover = {1};
    zones.groundCoverClasses = {4};
    zonew::Zone zone;
    zone.quantised = 32768 + 300;
    zone.vertices = {{-2500, -1200}, {-2400, 1300}, {2600, 1400}, {2500, -1300}};
    zones.zones = {zone};
    wchar_t a[3], b[3];
    FileIdToPath(0x20100, a);
    FileIdToPath(0x20101, b);
    zoned.Add(mapw::ChunkId(mapw::K_ZONES, mapw::STAGE_STRIP, true),
              mapw::Names({std::u16string(a, a + 2), std::u16string(b, b + 2)}).b);
    zoned.Add(mapw::K_ZONES, mapw::STAGE_STRIP, zones.Stripped());
    zoned.Add(mapw::ChunkId(17, mapw::STAGE_STRIP), sightw::Stripped());
    mapseed::Write(dir, "zones-stripped", zoned.Save());

    ContentMap tool;
    tool.chunksX = tool.chunksY = 1;
    tool.hills = {{-700, 800, 500, 200}};
    tool.ridges = {{-1600, 0, -300, 0, 250, 400}, {300, 0, 1600, 0, 250, 400}};
    tool.props = {{0x20102, 600, -700, 0, 32, {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}, {-100, -100}}}};
    tool.starts = {{0, -800}};
    tool.mesh = true;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ContentMapBytes(tool, &bytes, &error)) {
        fprintf(stderr, "seed: the content tool's map: %s\n", error.c_str());
        exit(1);
    }
    mapseed::Write(dir, "content-stripped", bytes);
    return 0;
}
