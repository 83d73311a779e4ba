// The spatial partition and the grid line walk.  Goals: 10,000 agents moving
// each frame in under 0.5 ms a frame; a 5 x 5 cell query in under 2 us; the
// grid walk above 20 M cells/s, beside an Amanatides-Woo DDA on the same rays.
#include "benchtime.h"
#include "engine/services/partition/gridwalk.h"
#include "engine/services/partition/partition.h"

#include <math.h>
#include <stdio.h>

#include <random>
#include <vector>

static volatile uint64_t s_sink;

struct Agent {
    PartitionEntry entry;
    float          x, y, vx, vy;
};

// The reference: Amanatides and Woo's voxel traversal over the same grid.
static uint64_t DdaCells(const GridWalkRect& g, uint32_t cols, uint32_t rows, Vec2 from, Vec2 to) {
    const float cw = (g.right - g.left) / cols, ch = (g.top - g.bottom) / rows;
    float fx = (from.x - g.left) / cw, fy = (g.top - from.y) / ch;
    const float dx = (to.x - from.x) / cw, dy = (from.y - to.y) / ch;
    int x = (int)floorf(fx), y = (int)floorf(fy);
    const int stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
    const float tdx = dx ? fabsf(1 / dx) : INFINITY, tdy = dy ? fabsf(1 / dy) : INFINITY;
    float tx = dx ? ((dx > 0 ? x + 1 - fx : fx - x) * tdx) : INFINITY;
    float ty = dy ? ((dy > 0 ? y + 1 - fy : fy - y) * tdy) : INFINITY;
    uint64_t cells = 0;
    while (x >= 0 && y >= 0 && x < (int)cols && y < (int)rows) {
        ++cells;
        if (tx < ty) {
            if (tx > 1)
                break;
            tx += tdx;
            x += stepX;
        } else {
            if (ty > 1)
                break;
            ty += tdy;
            y += stepY;
        }
    }
    return cells;
}

int main() {
    // Partition: a 24,576-unit map, cells of 768 units (8 tiles), 10,000
    // agents of radius 40 walking at up to 12 units a frame.
    IPartition partition;
    partition.m_entryOffset = offsetof(Agent, entry);
    PartitionCreate(&partition, {-12288, -12288, 12288, 12288}, 8);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(-12000, 12000), speed(-12, 12);
    std::vector<Agent> agents(10000);
    for (Agent& a : agents) {
        a.x = place(random);
        a.y = place(random);
        a.vx = speed(random);
        a.vy = speed(random);
        PartitionInsertCircle(&partition, &a, a.x, a.y, 40);
    }
    double frame = BenchSecondsPerCall([&](unsigned) {
        for (Agent& a : agents) {
            a.x += a.vx;
            a.y += a.vy;
            if (fabsf(a.x) > 12000)
                a.vx = -a.vx;
            if (fabsf(a.y) > 12000)
                a.vy = -a.vy;
            PartitionInsertCircle(&partition, &a, a.x, a.y, 40);
        }
    });
    printf("partition: 10,000 agents moved in %.3f ms a frame (goal < 0.5 ms)\n", frame * 1e3);

    uint64_t found = 0;
    double query = BenchSecondsPerCall([&](unsigned call) {
        const uint8_t x = (uint8_t)(call % 27), y = (uint8_t)(call / 27 % 27);
        PartitionQueryRect(&partition, {x, y, (uint8_t)(x + 5), (uint8_t)(y + 5)});
        found += partition.m_result.Count();
    });
    s_sink = found;
    printf("partition: 5 x 5 cell query in %.3f us (goal < 2 us)\n", query * 1e6);

    // Grid walk: segments across a 256 x 256 grid.
    const GridWalkRect grid = {0, 0, 24576, 24576};
    std::uniform_real_distribution<float> coord(0, 24575);
    std::vector<Vec2> ends(2048);
    for (Vec2& v : ends)
        v = {coord(random), coord(random)};
    uint64_t walked = 0, calls = 0;
    double walk = BenchSecondsPerCall([&](unsigned call) {
        GridWalk w;
        GridWalkInit(&w, grid, 256, 256);
        const Vec2 a = ends[call % 2048], b = ends[(call * 7 + 1) % 2048];
        if (GridWalkBegin(&w, a, b))
            do
                ++walked;
            while (GridWalkNext(&w));
        ++calls;
    });
    const double walkCells = (double)walked / calls;
    uint64_t dda = 0, ddaCalls = 0;
    double ddaTime = BenchSecondsPerCall([&](unsigned call) {
        dda += DdaCells(grid, 256, 256, ends[call % 2048], ends[(call * 7 + 1) % 2048]);
        ++ddaCalls;
    });
    s_sink = dda;
    printf("grid walk: %.1f M cells/s (%.0f cells a segment; goal > 20 M cells/s); Amanatides-Woo DDA: %.1f M cells/s\n",
           walkCells / walk / 1e6, walkCells, (double)dda / ddaCalls / ddaTime / 1e6);
    PartitionDestroy(&partition);
    return 0;
}
