// Model collision: ModelGetCollisionHeight over a 10,000-triangle rolling
// layer of a placed instance, against a brute-force loop that casts the
// same vertical ray at every triangle in world space; both must agree.
#include "benchmodel.h"
#include "benchtime.h"
#include "engine/model/mdlanim.h"
#include "engine/model/mdlcollide.h"
#include "engine/model/mdlload.h"
#include "../tests/model/mdlwriter.h"

#include <math.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

using namespace mdlwriter;

namespace {

// The grid has 101 x 51 = 5,151 vertices, which fits the 16-bit indices. LIFT is where the
// instance is placed, and main adds it to the brute-force copy too.
constexpr uint32_t CELLS_X = 100, CELLS_Y = 50;  // 2 triangles a cell: 10,000
constexpr float    CELL = 20, LIFT[3] = {300, -200, 40};

// Heights lie between -130 and -70. Up is negative z here, so -130 is a crest.
float Ground(uint32_t x, uint32_t y) { return -100 + 30 * sinf(0.2f * x) * cosf(0.15f * y); }

// Vertices are stored row by row, so vertex (x, y) has index y * 101 + x. The default triangles of
// the layer are cleared first, because the new indices count from zero.
CollisionLayer Rolling() {
    CollisionLayer l;
    l.positions.clear();
    l.indices.clear();
    for (uint32_t y = 0; y <= CELLS_Y; ++y)
        for (uint32_t x = 0; x <= CELLS_X; ++x)
            l.positions.insert(l.positions.end(), {x * CELL, y * CELL, Ground(x, y)});
    for (uint32_t y = 0; y < CELLS_Y; ++y)
        for (uint32_t x = 0; x < CELLS_X; ++x) {
            // Both triangles share the diagonal a-d and wind the same way. Cell (2, 1) has a =
            // 103, b = 104, c = 204 and d = 205, giving 103, 205, 104 and 103, 204, 205.
            const uint16_t a = (uint16_t)(y * (CELLS_X + 1) + x), b = (uint16_t)(a + 1),
                           c = (uint16_t)(a + CELLS_X + 1), d = (uint16_t)(c + 1);
            l.indices.insert(l.indices.end(), {a, d, b, a, c, d});
        }
    return l;
}

// The nearest hit of the downward ray (+z) through (x, y) over every
// triangle, from above; false on a miss.
bool BruteHeight(const std::vector<float>& world, const std::vector<uint16_t>& indices, float x, float y,
                 float* height) {
    bool hit = false;
    // A miss leaves this value in *height, so callers must look at the result before using the
    // height.
    float best = INFINITY;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        const float* p[3] = {&world[3 * indices[t]], &world[3 * indices[t + 1]], &world[3 * indices[t + 2]]};
        // Barycentric coordinates in the xy projection.
        const float d = (p[1][1] - p[2][1]) * (p[0][0] - p[2][0]) + (p[2][0] - p[1][0]) * (p[0][1] - p[2][1]);
        // d is twice the signed area of the projected triangle. Zero means the triangle is edge-on
        // to the ray, and the divisions below would fail.
        if (d == 0)
            continue;
        // Dividing by the signed area makes the weights come out positive inside for either
        // winding.
        const float u = ((p[1][1] - p[2][1]) * (x - p[2][0]) + (p[2][0] - p[1][0]) * (y - p[2][1])) / d;
        const float v = ((p[2][1] - p[0][1]) * (x - p[2][0]) + (p[0][0] - p[2][0]) * (y - p[2][1])) / d;
        const float w = 1 - u - v;
        // Zero weights pass, so a point on a shared edge hits both neighbours and leaves no gap
        // between them.
        if (u < 0 || v < 0 || w < 0)
            continue;
        const float z = u * p[0][2] + v * p[1][2] + w * p[2][2];
        // Since +z points down, the first surface met from above has the smallest z: a hit at -95
        // wins over one at -60.
        if (z < best) {
            best = z;
            hit = true;
        }
    }
    *height = best;
    return hit;
}

}  // namespace

int main() {
    BenchModelSetup setup;
    if (!BenchModelStart(&setup))
        return 1;
    Model model;
    model.geometry.collision = {Rolling()};
    std::wstring path = BenchWriteTempFile(L"vx_bench_mdlcollide.mdl", Build(model));

    HModel prop = ModelCreatePlain(path.c_str(), LIFT);
    const CollisionLayer& layer = model.geometry.collision[0];
    // The instance is only moved, not turned or scaled, so adding LIFT by axis gives world space.
    // The first vertex (0, 0, -100) becomes (300, -200, -60).
    std::vector<float> world(layer.positions);
    for (size_t i = 0; i < world.size(); ++i)
        world[i] += LIFT[i % 3];

    // The fixed seed repeats the same points in each run, and the ranges keep them over the layer,
    // so misses are not expected.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> alongX(LIFT[0], LIFT[0] + CELLS_X * CELL),
        alongY(LIFT[1], LIFT[1] + CELLS_Y * CELL);
    std::vector<std::array<float, 3>> points(1024);
    for (auto& p : points)
        p = {alongX(random), alongY(random), 0};

    unsigned disagree = 0, misses = 0;
    for (const auto& p : points) {
        float engine = 0, brute = 0;
        const bool a = ModelGetCollisionHeight(prop, p.data(), 1, 0, &engine) != 0;
        const bool b = BruteHeight(world, layer.indices, p[0], p[1], &brute);
        misses += !a;
        // Two misses agree; two hits agree when their heights lie within 0.01, which leaves room
        // for rounding in the two methods.
        if (a != b || (a && fabsf(engine - brute) > 0.01f))
            ++disagree;
    }
    // Writing the heights to a volatile keeps the compiler from dropping the timed queries.
    volatile float sink = 0;
    // The mask wraps the call number over the points and works only while their count is a power
    // of two, here 1,024. Both timings walk the points in the same order.
    double engineTime = BenchSecondsPerCall([&](unsigned call) {
        float h = 0;
        ModelGetCollisionHeight(prop, points[call & 1023].data(), 1, 0, &h);
        sink = h;
    });
    double bruteTime = BenchSecondsPerCall([&](unsigned call) {
        float h = 0;
        BruteHeight(world, layer.indices, points[call & 1023][0], points[call & 1023][1], &h);
        sink = h;
    });
    (void)sink;
    printf("ModelGetCollisionHeight, 10,000-triangle layer: %.1f us a query; brute-force ray loop %.1f us "
           "(%.1fx); %u of 1024 points disagree, %u missed\n",
           engineTime * 1e6, bruteTime * 1e6, bruteTime / engineTime, disagree, misses);

    HandleClose(prop);
    BenchModelEnd(&setup);
    DeleteFileW(path.c_str());
    // A single disagreement makes the run fail; the timings do not affect the exit code.
    return disagree ? 1 : 0;
}
