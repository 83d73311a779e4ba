// Terrain figures: expansion of a 1024 x 1024-sample stripped Terrain chunk,
// the height decoder's speed beside zlib's inflate producing the same 4 MB of
// heights (goal: within 3 times inflate's time), and the intensity
// computation's speed, and the creation of a map's fall-back terrain.
#include "benchtime.h"
#include "engine/map/terrain/terrain.h"
#include "../tests/map/terrainwriter.h"

#include <math.h>
#include <stdio.h>
#include <zlib.h>

namespace {

volatile uint32_t s_sink;

// The expansion's steps, timed through its progress reports.
std::chrono::steady_clock::time_point s_stepStart;
std::vector<double> s_stepMs;
void StepDone(uint32_t, void*, float) {
    const auto now = std::chrono::steady_clock::now();
    s_stepMs.push_back(std::chrono::duration<double, std::milli>(now - s_stepStart).count());
    s_stepStart = now;
}

}  // namespace

int main() {
    trnw::Land land;
    land.gridX = land.gridY = 32;
    land.height = [](uint32_t x, uint32_t y) {
        return (int32_t)(sinf((float)x * 0.013f) * 900.0f + cosf((float)y * 0.021f) * 700.0f +
                         sinf((float)(x + y) * 0.3f) * 40.0f) * 16;
    };
    land.tileTypes = {0, 1};
    land.tileFlags = {0, 0};
    land.tile = [](uint32_t x, uint32_t y) { return (uint8_t)((x / 64 + y / 64) % 2); };
    const std::vector<uint8_t> stripped = trnw::Stripped(land).b;
    const MapRect rect = {0, 0, 1024 * 96.0f, 1024 * 96.0f};

    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    TArray<uint8_t> out;
    const double bloat = BenchSecondsPerCall([&](unsigned) {
        out.Clear();
        if (!TerrainBloat(rect, (uint32_t)stripped.size(), stripped.data(), &progress, &out)) {
            fprintf(stderr, "terrain: the chunk did not expand\n");
            exit(1);
        }
        MapProgressInit(&progress, nullptr, nullptr);
        s_sink = out.Count();
    });
    MapProgressInit(&progress, StepDone, nullptr);
    out.Clear();
    s_stepStart = std::chrono::steady_clock::now();
    TerrainBloat(rect, (uint32_t)stripped.size(), stripped.data(), &progress, &out);
    MapProgressInit(&progress, nullptr, nullptr);
    printf("terrain: expansion steps (ms):");
    for (double ms : s_stepMs)
        printf(" %.1f", ms);
    printf("\n");
    printf("terrain: TerrainBloat of a 1024 x 1024 stripped chunk (%.2f MB -> %.2f MB): %.1f ms\n",
           stripped.size() / 1048576.0, out.Count() / 1048576.0, bloat * 1e3);

    // The coded heights alone: from the heights tag (after signature and the
    // 9-byte header) to the tiles.
    const uint8_t* coded = stripped.data() + 8 + 1 + 9 + 1;
    const uint32_t codedBytes = (uint32_t)(stripped.size() - (8 + 1 + 9 + 1));
    std::vector<float> heights(1024 * 1024);
    TerrainHuffmanTable table;
    const double decode = BenchSecondsPerCall([&](unsigned) {
        TerrainBitReader r;
        TerrainBitReaderInit(&r, coded, codedBytes);
        for (uint32_t c = 0; c < 1024; ++c)
            TerrainHeightDecodeChunk(&r, &table, heights.data() + c * 1024);
        s_sink = TerrainBitConsumed(&r);
    });
    const double mb = heights.size() * 4 / 1048576.0;

    uLongf zBytes = compressBound((uLong)(heights.size() * 4));
    std::vector<uint8_t> z(zBytes), back(heights.size() * 4);
    compress2(z.data(), &zBytes, (const Bytef*)heights.data(), (uLong)(heights.size() * 4), 6);
    const double inflateTime = BenchSecondsPerCall([&](unsigned) {
        uLongf n = (uLongf)back.size();
        uncompress(back.data(), &n, z.data(), zBytes);
        s_sink = (uint32_t)n;
    });
    printf("terrain: height decode %.1f MB/s (%.2f MB coded), zlib inflate of the same %.1f MB %.1f MB/s "
           "(%.2f MB); decode takes %.2f times inflate's time (goal 3 or less)\n",
           mb / decode, codedBytes / 1048576.0, mb, mb / inflateTime, zBytes / 1048576.0, decode / inflateTime);

    const Vec3 sun = {cosf(0.7f), 0.0f, sinf(0.7f)};
    TArray<uint8_t> light;
    const double intensity = BenchSecondsPerCall([&](unsigned) {
        light.Clear();
        TerrainComputeIntensity({1024, 1024}, sun, heights.data(), &light);
        s_sink = light[light.Count() / 2];
    });
    printf("terrain: TerrainComputeIntensity %.1f M samples/s\n", 1.048576 / intensity);
    // The terrain of a map without terrain data: 2048 x 2048 samples.
    const double create = BenchSecondsPerCall([&](unsigned) {
        Terrain* t = TerrainCreate({0, 0, 2048 * 96.0f, 2048 * 96.0f}, 0);
        s_sink = TerrainGetDims(t).x;
        TerrainDestroy(t);
    });
    printf("terrain: TerrainCreate and TerrainDestroy of 2048 x 2048 samples: %.1f ms\n", create * 1e3);
    MapProgressFree(&progress);
    return 0;
}
