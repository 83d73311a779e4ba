// Zones over a map of 4096 x 4096 terrain samples (128 x 128 chunks of
// 3072): the expansion of 200 zones (their coverage rasters), the import,
// every placement of levels 1 to 4 for the path and sight builders, the
// first population of the windows around a camera and one step of the
// camera.  The models are stand-ins that cost next to nothing, so the
// figures are the zones' own work.
#include "bench/benchtime.h"
#include "base/rtl/file.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zonesint.h"
#include "../tests/map/zoneswriter.h"

#include <math.h>
#include <stdio.h>

#include <chrono>
#include <random>

namespace {

// Both model callbacks raise this before returning it as a handle, so the first handle is 1 and
// none is null, and the value doubles as the number of models made so far.
uintptr_t s_models;

// Copies the null operations and replaces three, so a callback not set here keeps its null
// behaviour. The shape reader gives each model the same six floats and reports success.
IZonesOps MakeOps() {
    IZonesOps ops = g_zonesNullOps;
    ops.create = [](const wchar_t*, const float*, uint32_t) { return (HModel)++s_models; };
    ops.buildCluster = [](const IZones::ClusterInstance*, uint32_t, const float*) { return (HGrModel)++s_models; };
    ops.readShapes = [](const wchar_t*, TArray<float>* shapes, uint32_t* flags) {
        shapes->Add(0.0f), shapes->Add(40.0f), shapes->Add(200.0f);
        shapes->Add(1.0f), shapes->Add(30.0f), shapes->Add(200.0f);
        *flags = 0;
        return true;
    };
    return ops;
}

// The printf calls take this as an argument, so the clock is read before the line is written and
// the output's own cost stays out of the figure.
double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

zonew::Layer Layer(float radius, float density, uint8_t pattern) {
    zonew::Layer l;
    l.radius = radius;
    l.density = density;
    l.pattern = pattern;
    l.scale = 0.2f;
    l.clearance = radius;
    l.models = {{0.5f, 0}, {1.0f, 0x4}};
    return l;
}

}  // namespace

int main() {
    const IZonesOps ops = MakeOps();
    IZonesSetOps(&ops);
    // 4096 samples of 96 units make 393216 units a side, the same as 128 chunks of 3072.
    const float side = 4096.0f * 96.0f;
    const MapRect rect = {0.0f, 0.0f, side, side};
    Terrain* terrain = TerrainCreate(rect, 0);

    zonew::Chunk chunk;
    zonew::Def def;
    def.id = 1;
    def.layers = {Layer(4.0f, 0.8f, 0), Layer(15.0f, 0.7f, 1), Layer(30.0f, 0.6f, 2), Layer(60.0f, 0.5f, 3),
                  Layer(120.0f, 0.4f, 0)};
    chunk.defs = {def};
    chunk.groundCover = {0};
    chunk.groundCoverClasses = {6};
    // The fixed seed repeats the same zones from run to run. The raw generator is the same
    // everywhere, but the standard leaves the distributions to the library, so figures from
    // different libraries may rest on different shapes.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> centre(0.0f, side), radius(2000.0f, 12000.0f);
    const int zoneCount = BenchQuick() ? 20 : 200, steps = BenchQuick() ? 8 : 64;
    for (int i = 0; i < zoneCount; ++i) {
        zonew::Zone z;
        z.seed = (uint8_t)i;
        z.quantised = 32768 + 200;
        const float cx = centre(rng), cy = centre(rng);
        // Between 5 and 44 vertices, repeating every 40 zones: zone 0 has 5, zone 39 has 44 and
        // zone 40 has 5 again.
        const int n = 5 + i % 40;
        for (int k = 0; k < n; ++k) {
            // The angle steps once round the centre while each vertex draws its own radius, which
            // gives a ragged star-shaped outline. Centres may lie near the map's edge, so an
            // outline can reach outside the map rectangle.
            const float a = -6.2831853f * (float)k / (float)n, r = radius(rng);
            z.vertices.push_back({cx + r * cosf(a), cy + r * sinf(a)});
        }
        chunk.zones.push_back(z);
    }
    // The dependency list is a run of two-character paths, each closed by a zero, with one more
    // zero after the last to end the list.
    std::u16string deps;
    for (uint32_t i = 0; i < 10; ++i) {
        wchar_t path[3];
        FileIdToPath(0x30000 + i, path);
        deps += std::u16string(path, path + 2);
        deps += u'\0';
    }
    deps += u'\0';

    // Made before the clock starts, so preparing the input is not counted as expansion.
    const mapw::Bytes stripped = chunk.Stripped();
    auto t = std::chrono::steady_clock::now();
    TArray<uint8_t> bloated;
    if (!ZonesBloat(rect, 0, (uint32_t)stripped.b.size(), stripped.b.data(), &bloated)) {
        printf("zones: the expansion failed\n");
        return 1;
    }
    printf("zones: expansion of %d zones (rasters of 192-unit cells): %.1f ms, %u bytes\n", zoneCount, Ms(t),
           bloated.Count());
    t = std::chrono::steady_clock::now();
    Zones* zones = ZonesImport(rect, 0, bloated.Count(), bloated.Ptr(), (const wchar_t*)deps.c_str());
    if (!zones) {
        printf("zones: the import failed\n");
        return 1;
    }
    // This call falls inside the import figure, because the clock is read only in the printf
    // below.
    ZonesSetTerrain(zones, terrain);
    printf("zones: import: %.1f ms\n", Ms(t));

    TArray<ZonePlacement> placements;
    t = std::chrono::steady_clock::now();
    ZonesGetPlacements(zones, 2, 1, &placements);
    printf("zones: placements of levels 2 to 4 (path data): %.1f ms, %u objects\n", Ms(t), placements.Count());
    // Emptied so that the second count cannot include objects of the first call.
    placements.SetCount(0);
    t = std::chrono::steady_clock::now();
    ZonesGetPlacements(zones, 1, 1, &placements);
    printf("zones: placements of levels 1 to 4 (sight data): %.1f ms, %u objects\n", Ms(t), placements.Count());

    const float camera[3] = {side / 2, side / 2, -500.0f}, target[3] = {side / 2 + 500, side / 2 + 500, 0.0f};
    t = std::chrono::steady_clock::now();
    ZonesUpdate(zones, camera, target);
    // The count covers each handle made since the program started, not just those of this update.
    printf("zones: first population of the five windows: %.1f ms, %u models\n", Ms(t), (unsigned)s_models);
    double worst = 0, total = 0;
    for (int step = 1; step <= steps; ++step) {
        // Positions are taken from the starting camera rather than added up, so step 64 stands
        // 6144 units along x. The target moves with it and the viewing direction stays the same.
        const float moved[3] = {camera[0] + 96.0f * step, camera[1], camera[2]};
        const float looked[3] = {moved[0] + 500, moved[1] + 500, 0.0f};
        t = std::chrono::steady_clock::now();
        ZonesUpdate(zones, moved, looked);
        const double ms = Ms(t);
        total += ms;
        worst = ms > worst ? ms : worst;
    }
    printf("zones: camera steps of one level-0 chunk: %.3f ms on average, %.3f ms at worst\n", total / steps, worst);
    ZonesDestroy(zones);
    TerrainDestroy(terrain);
    return 0;
}
