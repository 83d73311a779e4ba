// Sight: the segment test of a map of 2,000 placed solids (boxes, towers,
// wedges and posts) against a scan of every placement, for 100,000 random
// segments thin and thick; prints the time per query of both and how many
// fractions differ by more than 1e-6 (expected: none).
#include "benchtime.h"
#include "../tests/map/sightscene.h"

#include <stdio.h>

#include <chrono>

int main() {
    std::mt19937 r(2088);
    const std::vector<uint8_t> chunk = sights::BuildChunk(sights::RandomScene(&r, 2000));
    const MapRect rect = {-3072, -3072, 3072, 3072};
    Sight* sight = SightImport(rect, rect, (uint32_t)chunk.size(), chunk.data());
    if (!sight) {
        printf("sight: the scene did not import\n");
        return 1;
    }
    const uint32_t placements = SightGetPlacementCount(sight);
    const int kSegments = BenchQuick() ? 5000 : 100000;
    std::vector<Vec3> from(kSegments), to(kSegments);
    for (int i = 0; i < kSegments; ++i)
        sights::RandomSegment(&r, i, &from[i], &to[i]);
    using Clock = std::chrono::steady_clock;
    for (float radius : {0.0f, 15.0f}) {
        std::vector<float> tree(kSegments), scan(kSegments);
        Clock::time_point start = Clock::now();
        uint32_t hits = 0;
        for (int i = 0; i < kSegments; ++i)
            hits += SightIntersectLine(sight, from[i], to[i], 0, &tree[i], radius);
        const double treeSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        for (int i = 0; i < kSegments; ++i) {
            scan[i] = 1.0f;
            for (uint32_t p = 0; p < placements; ++p)
                StTestPlacement(sight, p, from[i], to[i], SIGHT_CLASS_HIGH, radius, &scan[i]);
        }
        const double scanSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        uint32_t differ = 0;
        for (int i = 0; i < kSegments; ++i)
            differ += fabsf(tree[i] - scan[i]) > 1e-6f;
        printf("sight: radius %.0f: tree %.2f us a segment, scan of %u placements %.1f us (%.0fx); "
               "%u of %d blocked, %u fractions differ\n",
               radius, treeSeconds / kSegments * 1e6, placements, scanSeconds / kSegments * 1e6,
               scanSeconds / treeSeconds, hits, kSegments, differ);
    }
    // Short segments, as the sound layer's occlusion asks.
    int n = 0;
    const double shortQuery = BenchSecondsPerCall([&](unsigned call) {
        const Vec3& a = from[call % kSegments];
        const Vec3 b = {a.x + 120, a.y - 80, a.z};
        float f;
        n += SightIntersectLine(sight, a, b, 0xC, &f, 0);
    });
    printf("sight: a 144-unit segment in %.3f us\n", shortQuery * 1e6);
    SightDestroy(sight);
    return n < 0;
}
