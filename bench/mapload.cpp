// Loading an expanded map: MapDataLoad of a 1.6 MB client map (mission
// starts, 40,000 locations, a 64 x 64-chunk visibility block, 5,000
// occluders, 200 lights, cube-map samples) against copying the same bytes
// (goal: 25% of the copy's speed or more).
#include "benchtime.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "../tests/map/mapwriter.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

// Volatile, so each store to it must be carried out. The timed bodies store part of their result
// here, which keeps the compiler from dropping a copy that nothing else reads.
volatile uint32_t s_sink;

// The map with only the kinds of `mask` (bit n: kind n) besides the header
// and parameters.
std::vector<uint8_t> BigMap(uint32_t mask = ~0u) {
    // 32 chunks of 3072 units each way from the origin: the rectangle runs from -98304 to 98304,
    // 64 chunks a side, which matches the 64 * 64 visibility records below.
    const float half = 32 * 3072.0f;
    mapw::MapFile file;
    file.Add(mapw::K_HEADER, mapw::STAGE_BLOAT, mapw::Header());
    file.Add(mapw::K_PARAMS, mapw::STAGE_BLOAT, mapw::Params({-half, -half, half, half}, 0x03000020));

    std::vector<mapw::Start> starts;
    for (int32_t i = 0; i < 10000; ++i)
        starts.push_back({i, -i, (int8_t)(i % 127), (uint32_t)i});
    const float pos[3] = {0, 0, -7000}, dir[3] = {0, 1, 0};
    // The shift binds tighter than the &, so this tests the kind's own bit. The data is built
    // whatever the mask says; only adding it to the file depends on the bit.
    if (mask >> mapw::K_MISSION & 1)
        file.Add(mapw::K_MISSION, mapw::STAGE_BLOAT, mapw::Mission(pos, dir, starts, starts, nullptr));

    std::vector<mapw::Location> lists[2];
    for (uint32_t i = 0; i < 20000; ++i) {
        lists[0].push_back({(float)i, (float)-i, 0.5f, 1.0f});
        lists[1].push_back({(float)-i, (float)i, 1.5f, 2.0f});
    }
    if (mask >> mapw::K_LOCATIONS & 1)
        file.Add(mapw::K_LOCATIONS, mapw::STAGE_BLOAT, mapw::LocationsBloated(lists));

    // Heights in runs of 1 to 16 cells, as a terrain's visibility makes them.
    std::vector<mapw::VisRecord> records(64 * 64);
    // Holds pointers into records, so records must keep its size from here on: growing it could
    // move the elements and leave these pointers dangling.
    std::vector<const mapw::VisRecord*> table;
    for (uint32_t c = 0; c < records.size(); ++c) {
        mapw::VisRecord& r = records[c];
        r.base = -100.0f;
        r.scale = 4.0f;
        uint32_t cell = 0;
        // The runs fill a chunk's 256 cells exactly, the last one cut short if need be.
        // Neighbouring runs differ in code, so a repeated code marks one longer run. Chunk 0
        // begins with code 1 for 1 cell, then code 2 for 4 cells.
        for (uint32_t run = 0; cell < 256; ++run) {
            uint8_t code = (uint8_t)(1 + (c + run) % 200);
            uint32_t count = 1 + (c * 7 + run * 3) % 16;
            if (count > 256 - cell)
                count = 256 - cell;
            r.codes.push_back(code);
            // A single cell is its code alone. A longer run is the code twice and then the cells
            // still to come: 4 cells of code 2 become the bytes 2, 2, 2.
            if (count >= 2) {
                r.codes.push_back(code);
                r.codes.push_back((uint8_t)(count - 2));
            }
            cell += count;
        }
        table.push_back(&r);
    }
    if (mask >> mapw::K_VISDATA & 1)
        file.Add(mapw::K_VISDATA, mapw::STAGE_BLOAT, mapw::VisData(-50.0f, table));

    std::vector<mapw::OccluderIn> occluders;
    for (uint32_t i = 0; i < 5000; ++i) {
        // 70 quads to a row, 2800 units apart: number 71 falls in column 1 of row 1, at x = y =
        // 2800 - 98304 = -95504.
        float x = (float)(i % 70) * 2800.0f - half, y = (float)(i / 70) * 2800.0f - half;
        occluders.push_back({i, {{x, y, 0}, {x + 500, y, 0}, {x + 500, y, -400}, {x, y, -400}}});
    }
    if (mask >> mapw::K_OCCLUDERS & 1)
        file.Add(mapw::K_OCCLUDERS, mapw::STAGE_BLOAT, mapw::Occluders(occluders));

    std::vector<mapw::Light> lights;
    for (uint32_t i = 0; i < 200; ++i)
        lights.push_back({(float)i * 100, 0, -300, 0, 800, 200, 180, 160, 200});
    if (mask >> mapw::K_LIGHT & 1)
        file.Add(mapw::K_LIGHT, mapw::STAGE_BLOAT, mapw::Lights(lights));

    std::vector<mapw::CubeSample> samples;
    for (uint32_t i = 0; i < 8; ++i)
        samples.push_back({(float)i * 3000, 0, -200, i == 0, mapw::DdsCube((uint16_t)(0x1234 * (i + 1)))});
    if (mask >> mapw::K_CUBEMAP & 1)
        file.Add(mapw::K_CUBEMAP, mapw::STAGE_BLOAT, mapw::CubeMap(samples));
    return file.Save();
}

// Times a load together with its destroy, so each call starts without the previous map. One
// progress object serves all the calls and is freed after the last.
double LoadSeconds(const std::vector<uint8_t>& bytes) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    double seconds = BenchSecondsPerCall([&](unsigned) {
        MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"bench.map", 0, (uint32_t)bytes.size(), bytes.data(),
                                     &progress);
        // A failed load ends the program, since its time would otherwise be averaged in as if it
        // were a real load.
        if (!map) {
            fprintf(stderr, "mapload: the map did not load\n");
            exit(1);
        }
        // Read after every load, also for files built with a single kind, so map->occluders has to
        // be set even when the file holds no occluders.
        s_sink = map->occluders->occluders.Count();
        MapObjectDestroy(map);
    });
    MapProgressFree(&progress);
    return seconds;
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    std::vector<uint8_t> bytes = BigMap();
    std::vector<uint8_t> copy(bytes.size());
    const double mb = (double)bytes.size() / (1024.0 * 1024.0);

    // Has to run before the copy loops, which overwrite the first byte of the file.
    double load = LoadSeconds(bytes);
    double memcpyTime = BenchSecondsPerCall([&](unsigned call) {
        // A new first byte on each call makes the source differ, so the compiler can't treat the
        // copies as one repeated result.
        bytes[0] = (uint8_t)call;
        memcpy(copy.data(), bytes.data(), bytes.size());
        s_sink = copy[bytes.size() / 2];
    });
    bytes[0] = 'f';
    // The load must take fresh memory for what it keeps: the same copy into a
    // block taken from the heap and given back each time.
    double freshCopy = BenchSecondsPerCall([&](unsigned call) {
        bytes[0] = (uint8_t)call;
        void* block = MEM_ALLOC(bytes.size(), 0);
        memcpy(block, bytes.data(), bytes.size());
        s_sink = ((const uint8_t*)block)[bytes.size() / 2];
        MemFree(block);
    });
    bytes[0] = 'f';

    // Rates are megabytes over seconds, so the size cancels in the percentages: a 2 ms load
    // against a 0.5 ms copy gives 25%.
    double loadMbs = mb / load, copyMbs = mb / memcpyTime;
    printf("mapload: MapDataLoad (with destroy) of a %.2f MB expanded map: %.2f ms, %.0f MB/s\n", mb, load * 1e3,
           loadMbs);
    printf("mapload: memcpy of the same bytes: %.3f ms, %.0f MB/s\n", memcpyTime * 1e3, copyMbs);
    printf("mapload: memcpy into a fresh heap block: %.3f ms, %.0f MB/s\n", freshCopy * 1e3, mb / freshCopy);
    printf("mapload: load speed %.1f%% of the copy's, %.1f%% of the fresh copy's (goal 25%% or more)\n",
           100.0 * loadMbs / copyMbs, 100.0 * loadMbs / (mb / freshCopy));

    const struct {
        uint32_t    kind;
        const char* name;
    } kinds[] = {{mapw::K_MISSION, "mission"}, {mapw::K_LOCATIONS, "locations"}, {mapw::K_VISDATA, "visibility"},
                 {mapw::K_OCCLUDERS, "occluders"}, {mapw::K_LIGHT, "lights"}, {mapw::K_CUBEMAP, "cube maps"}};
    for (const auto& k : kinds) {
        // The header and parameters are in each of these files too, so their cost counts in every
        // row and the rows don't add up to the full load.
        std::vector<uint8_t> part = BigMap(1u << k.kind);
        double seconds = LoadSeconds(part);
        printf("mapload:   %-10s %8.1f KB %7.2f ms %6.0f MB/s\n", k.name, part.size() / 1024.0, seconds * 1e3,
               part.size() / (1024.0 * 1024.0) / seconds);
    }

    // Detached first, so that the context being destroyed is no longer the current one.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
