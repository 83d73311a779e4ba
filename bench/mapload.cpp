// Loading an expanded map: MapDataLoad of a 1.6 MB client map (mission
// starts, 40,000 locations, a 64 x 64-chunk visibility block, 5,000
// occluders, 200 lights, cube-map samples) against copying the same bytes
// (goal: 25% of the copy's speed or more).
#include "benchtime.h"
#include "base/rtl/prop.h"
#include "engine/map/mapint.h"
#include "../tests/map/mapwriter.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

volatile uint32_t s_sink;

std::vector<uint8_t> BigMap() {
    const float half = 32 * 3072.0f;
    mapw::MapFile file;
    file.Add(mapw::K_HEADER, mapw::STAGE_BLOAT, mapw::Header());
    file.Add(mapw::K_PARAMS, mapw::STAGE_BLOAT, mapw::Params({-half, -half, half, half}, 0x03000020));

    std::vector<mapw::Start> starts;
    for (int32_t i = 0; i < 10000; ++i)
        starts.push_back({i, -i, (int8_t)(i % 127), (uint32_t)i});
    const float pos[3] = {0, 0, -7000}, dir[3] = {0, 1, 0};
    file.Add(mapw::K_MISSION, mapw::STAGE_BLOAT, mapw::Mission(pos, dir, starts, starts, nullptr));

    std::vector<mapw::Location> lists[2];
    for (uint32_t i = 0; i < 20000; ++i) {
        lists[0].push_back({(float)i, (float)-i, 0.5f, 1.0f});
        lists[1].push_back({(float)-i, (float)i, 1.5f, 2.0f});
    }
    file.Add(mapw::K_LOCATIONS, mapw::STAGE_BLOAT, mapw::LocationsBloated(lists));

    // Heights in runs of 1 to 16 cells, as a terrain's visibility makes them.
    std::vector<mapw::VisRecord> records(64 * 64);
    std::vector<const mapw::VisRecord*> table;
    for (uint32_t c = 0; c < records.size(); ++c) {
        mapw::VisRecord& r = records[c];
        r.base = -100.0f;
        r.scale = 4.0f;
        uint32_t cell = 0;
        for (uint32_t run = 0; cell < 256; ++run) {
            uint8_t code = (uint8_t)(1 + (c + run) % 200);
            uint32_t count = 1 + (c * 7 + run * 3) % 16;
            if (count > 256 - cell)
                count = 256 - cell;
            r.codes.push_back(code);
            if (count >= 2) {
                r.codes.push_back(code);
                r.codes.push_back((uint8_t)(count - 2));
            }
            cell += count;
        }
        table.push_back(&r);
    }
    file.Add(mapw::K_VISDATA, mapw::STAGE_BLOAT, mapw::VisData(-50.0f, table));

    std::vector<mapw::OccluderIn> occluders;
    for (uint32_t i = 0; i < 5000; ++i) {
        float x = (float)(i % 70) * 2800.0f - half, y = (float)(i / 70) * 2800.0f - half;
        occluders.push_back({i, {{x, y, 0}, {x + 500, y, 0}, {x + 500, y, -400}, {x, y, -400}}});
    }
    file.Add(mapw::K_OCCLUDERS, mapw::STAGE_BLOAT, mapw::Occluders(occluders));

    std::vector<mapw::Light> lights;
    for (uint32_t i = 0; i < 200; ++i)
        lights.push_back({(float)i * 100, 0, -300, 0, 800, 200, 180, 160, 200});
    file.Add(mapw::K_LIGHT, mapw::STAGE_BLOAT, mapw::Lights(lights));

    std::vector<mapw::CubeSample> samples;
    for (uint32_t i = 0; i < 8; ++i)
        samples.push_back({(float)i * 3000, 0, -200, i == 0, mapw::DdsCube((uint16_t)(0x1234 * (i + 1)))});
    file.Add(mapw::K_CUBEMAP, mapw::STAGE_BLOAT, mapw::CubeMap(samples));
    return file.Save();
}

}  // namespace

int main() {
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(context);

    std::vector<uint8_t> bytes = BigMap();
    std::vector<uint8_t> copy(bytes.size());
    const double mb = (double)bytes.size() / (1024.0 * 1024.0);

    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    double load = BenchSecondsPerCall([&](unsigned) {
        MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"bench.map", 0, (uint32_t)bytes.size(), bytes.data(),
                                     &progress);
        if (!map) {
            fprintf(stderr, "mapload: the map did not load\n");
            exit(1);
        }
        s_sink = map->occluders->occluders.Count();
        MapObjectDestroy(map);
    });
    MapProgressFree(&progress);
    double memcpyTime = BenchSecondsPerCall([&](unsigned call) {
        bytes[0] = (uint8_t)call;
        memcpy(copy.data(), bytes.data(), bytes.size());
        s_sink = copy[bytes.size() / 2];
    });
    bytes[0] = 'f';

    double loadMbs = mb / load, copyMbs = mb / memcpyTime;
    printf("mapload: MapDataLoad (with destroy) of a %.2f MB expanded map: %.2f ms, %.0f MB/s\n", mb, load * 1e3,
           loadMbs);
    printf("mapload: memcpy of the same bytes: %.3f ms, %.0f MB/s\n", memcpyTime * 1e3, copyMbs);
    printf("mapload: load speed %.1f%% of the copy's (goal 25%% or more)\n", 100.0 * loadMbs / copyMbs);

    PropContextSet(nullptr);
    PropContextDestroy(context);
    return 0;
}
