// Geoset sweeps: microseconds for one ray, cylinder and cone query against
// a bumpy grid of 10,000 triangles (about half the rays hit it), and the
// same grid with its winding reversed (most triangles then face away).
#include "benchtime.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grtrans.h"

#include <stdio.h>

#include <random>
#include <vector>

namespace {

// Points in a row; the rows number SIDE / 2 + 1 = 51. The 5,151 points keep the largest index,
// 5150, within 16 bits.
constexpr uint32_t SIDE = 101;  // 101 x 51 grid points: 100 x 50 quads

// Builds the grid in the plane of x and y, with heights from 0 to 1.2 in z. The caller closes the
// handle.
HGrGeoset Grid(bool facing) {
    std::vector<GrVec3> points;
    for (uint32_t y = 0; y < SIDE / 2 + 1; ++y)
        for (uint32_t x = 0; x < SIDE; ++x)
            points.push_back({(float)x, (float)y, 0.3f * (float)((x * 7 + y * 3) % 5)});
    std::vector<uint16_t> indices;
    for (uint32_t y = 0; y < SIDE / 2; ++y)
        for (uint32_t x = 0; x + 1 < SIDE; ++x) {
            // Corners of one quad: b is one step along x from a, c one row on, d opposite a. For x
            // = 2, y = 1 they are 103, 104, 204 and 205.
            uint16_t a = (uint16_t)(y * SIDE + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + SIDE), d = (uint16_t)(c + 1);
            // Two triangles sharing the edge b to c, both wound so that their normals point to
            // negative z, the side the rays start from.
            uint16_t quad[6] = {a, c, b, b, c, d};
            if (!facing) {
                // Exchanging the last two indices of each triangle turns its normal round and
                // leaves the surface the same.
                quad[1] = b, quad[2] = c;
                quad[4] = d, quad[5] = c;
            }
            indices.insert(indices.end(), quad, quad + 6);
        }
    return GrGeosetCreate((uint32_t)points.size(), GR_FVF_POSITION, points.data(), (uint32_t)indices.size(),
                          indices.data(), 0);
}

}  // namespace

int main() {
    IGrTransformReset();
    std::mt19937 random(47);
    // Wider than the grid of 100 x 50 on every side, so a share of the rays passes it by.
    std::uniform_real_distribution<float> across(-20, 120), along(-10, 60);
    std::vector<GrVec3> starts(256), directions(256);
    for (size_t i = 0; i < starts.size(); ++i) {
        starts[i] = {across(random), along(random), -30};
        GrVec3 target = {across(random), along(random), 0};
        // Unit length makes the distance limit count in grid units. No target is more than about
        // 160 from its start, so the limit of 1000 cuts none short.
        directions[i] = GrVecNormalise(GrVecSub(target, starts[i]));
    }
    HGrGeoset grids[2] = {Grid(true), Grid(false)};
    const char* const names[2] = {"facing", "reversed"};
    for (int g = 0; g < 2; ++g) {
        unsigned hits = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            float dist = 1000;
            // A cone of zero spread serves as the ray. This untimed pass asks the same 256 queries
            // as the ray timing, so the hit count describes what is timed.
            hits += GrGeosetIntersectCone(grids[g], starts[i], directions[i], 0, &dist);
        }
        double ray = BenchSecondsPerCall([&](unsigned i) {
            // The distance is passed by address, so each query starts again from the full limit
            // and not from an earlier result.
            float dist = 1000;
            GrGeosetIntersectCone(grids[g], starts[i % 256], directions[i % 256], 0, &dist);
        });
        double cylinder = BenchSecondsPerCall([&](unsigned i) {
            float dist = 1000;
            GrGeosetIntersectCylinder(grids[g], starts[i % 256], directions[i % 256], 1.5f, &dist);
        });
        double cone = BenchSecondsPerCall([&](unsigned i) {
            float dist = 1000;
            GrGeosetIntersectCone(grids[g], starts[i % 256], directions[i % 256], 0.05f, &dist);
        });
        printf("grgeoset: 10,000 triangles %-11s (%3u of 256 rays hit): ray %.1f us, cylinder %.1f us, cone %.1f us\n",
               names[g], hits, ray * 1e6, cylinder * 1e6, cone * 1e6);
        HandleClose(grids[g]);
    }
    return 0;
}
