// Map files and payloads for the map targets' seeds, from the tests' map writer.
#pragma once

#include "fuzz/seed/seed.h"
#include "tests/map/mapwriter.h"
#include "tests/path/pathwriter.h"

#include <vector>

namespace mapseed {

// Builds the sample data the map seed programs share: a visibility payload, a set of occluders and
// a whole map file that contains both. FullMap starts from the smallest map, adds chunk after
// chunk and chooses the writer by stage where the two forms differ. Write passes finished bytes on
// to SeedWrite.
inline mapw::Bytes Visibility() {
    static const mapw::VisRecord record = {10.0f, 2.0f, {5, 5, 3, 0, 0, 10, 9, 9, 200, 0, 0, 34}};
    return mapw::VisData(-5.0f, {&record, nullptr, &record, nullptr});
}

// Gives six upright quads, 100 units wide and 9000 apart along x, so the last spans 45000 to
// 45100. An entry numbered 99 with just two points follows them.
inline std::vector<mapw::OccluderIn> SomeOccluders() {
    std::vector<mapw::OccluderIn> out;
    for (uint32_t i = 0; i < 6; ++i) {
        float x = (float)i * 9000.0f;
        out.push_back({i, {{x, 0, 0}, {x + 100, 0, 0}, {x + 100, 0, -100}, {x, 0, -100}}});
    }
    out.push_back({99, {{0, 0, 0}, {1, 1, 1}}});
    return out;
}

// Every built kind of a client map at a stage (the stripped locations differ).
inline mapw::MapFile FullMap(uint32_t stage) {
    // The stage passed here must also go into every Add below, or the file would mix chunks of
    // both stages.
    mapw::MapFile file = mapw::Smallest(stage);
    const float pos[3] = {1, 2, 3}, dir[3] = {0, 1, 0};
    // Passed by address, so it has to live until the Mission call returns.
    std::vector<std::pair<int32_t, int32_t>> list2 = {{7, 8}};
    file.Add(mapw::K_MISSION, stage, mapw::Mission(pos, dir, {{1, 2, 3, 4}, {5, 6, -7, 8}}, {{9, 10, 11, 12}}, &list2));
    // The two stages need different element types as well as different writers, hence a separate
    // array in each branch.
    if (stage == mapw::STAGE_STRIP) {
        std::vector<mapw::PackedLocation> lists[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
        file.Add(mapw::K_LOCATIONS, stage, mapw::LocationsStripped(lists));
    } else {
        std::vector<mapw::Location> lists[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
        file.Add(mapw::K_LOCATIONS, stage, mapw::LocationsBloated(lists));
    }
    // The third argument of ChunkId marks the names chunk that accompanies the data chunk of the
    // same kind and stage.
    file.Add(mapw::ChunkId(mapw::K_LOCATIONS, stage, true), mapw::Names({u"Maps\\marks.txt", u"\x0101\x0102"}).b);
    file.Add(mapw::K_LIGHT, stage, mapw::Lights({{0, 0, -100, 10, 500, 1, 2, 3, 128}}));
    file.Add(mapw::K_COLLISION, stage, mapw::Collision({{{0, 0, 1}, {5, 5, 2}, {0, 5, 0}}, {{9, 9, 3}}}));
    file.Add(mapw::K_CUBEMAP, stage, mapw::CubeMap({{0, 0, 0, 1, mapw::DdsCube(0xF800)}, {1, 1, 1, 0, {1, 2}}}));
    file.Add(mapw::K_VISDATA, stage, Visibility());
    file.Add(mapw::K_OCCLUDERS, stage, mapw::Occluders(SomeOccluders()));
    file.Add(mapw::ChunkId(mapw::K_PATHENGINE, stage, true), mapw::Names({u"Paths\\mesh.bin"}).b);
    // Props of two models (names are archive file ids), one keyed.
    file.Add(mapw::ChunkId(mapw::K_PROPS, stage, true), mapw::Names({u"\x0103\x0101", u"\x0104\x0101"}).b);
    // Declared before the stage test because both forms of the props chunk take the same keys.
    mapw::PropsExtras keys;
    keys.keys = {{5, 1}};
    if (stage == mapw::STAGE_STRIP)
        file.Add(mapw::K_PROPS, stage,
                 mapw::PropsStripped({{0, 10, 20, 0, 64, 0, 0, 127, 0, {{-5, -5}, {5, 5}}}, {1, -30, 40, 0, 0, 0, 0, 0, 2, {}}},
                                     keys));
    else
        file.Add(mapw::K_PROPS, stage,
                 mapw::PropsBloated({{0, {10, 20, 0}, {0, 0, -1}, {0, 1, 0}, 1.0f, 0.0f, 0, {{5, 15}, {15, 25}}},
                                     {1, {-30, 40, 0}, {0, 0, -1}, {0, 1, 0}, 0.5f, 80.0f, 2, {}}},
                                    {{5, 15, 0, 0, 0, 0, 0}, {15, 25, 0, 0, 2, 0, 0}}, {}, {}, keys));
    // Path data in its expanded stage only: the stripped stage is not expanded yet.
    if (stage == mapw::STAGE_BLOAT)
        file.Add(mapw::ChunkId(mapw::K_PATH, stage), pathw::Write(pathw::TwoPlanes()).b);
    // A stripped map arrives here without a K_PATH chunk, while a bloated one has it as its last
    // chunk.
    return file;
}

// Takes the whole vector, so callers can pass a saved map or a prefixed payload directly.
inline void Write(const char* dir, const char* name, const std::vector<uint8_t>& bytes) {
    SeedWrite(dir, name, bytes.data(), bytes.size());
}

}  // namespace mapseed
