// Environment chunks from the tests' writer: the defaults, every table with
// two entries, tagged circles and polygons, and the short sky entries.
#include "fuzz/seed/seed.h"
#include "tests/map/envwriter.h"

// Serialises environment chunks and saves them. After the defaults, one chunk object is grown step
// by step, so the polygon seed still has the tables, records and tags of the tagged one, and the
// last seed differs from it in its version alone.
static void Write(const char* dir, const char* name, const envw::Chunk& chunk) {
    mapw::Bytes bytes = chunk.Build();
    SeedWrite(dir, name, bytes.b.data(), bytes.b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "defaults", envw::Chunk());

    envw::Chunk full;
    full.clouds = {{}, {128, 64, 2500, 128, 64, 1}};
    full.post = {{}, {128, 64, 32, 10, 20, 30}};
    full.fog = {{}, {1, 2, 3, 100, 9000, 500, 700}};
    full.light = {{}, {11, 12, 13, 128, 21, 22, 23, 64}};
    full.extra = {envw::NONE, 2};
    envw::Sky sky;
    // Fields not named here keep the writer's defaults.
    sky.tex[0] = 0, sky.tex[2] = 1, sky.sun = 0, sky.sunSize = 40, sky.hazeOffset = 9;
    full.sky = {{}, sky};
    envw::Water water;
    water.type = 3, water.level = -20, water.tex1 = 2;
    full.water = {{}, water};
    full.wind = {{}, {64, 192, 128, 255}};
    // The circle points at entry 1 through every index, the square through index 2 alone, and the
    // third record stays as constructed.
    envw::Record circle, square, zero;
    for (uint16_t& i : circle.index)
        i = 1;
    circle.x = 1000, circle.inner = 300, circle.outer = 900;
    square.index[2] = 1, square.inner = 50;
    full.records = {circle, square, zero};
    full.tags = {{1, 0, 0}, {2, 1, 1}, {3, 0xFFFF, 0}};
    Write(dir, "tagged", full);
    full.withPolygons = true;
    // One closed-looking square of four points, and a polygon of a single point.
    full.polygons = {{1, {{0, 0}, {500, 0}, {500, 500}, {0, 500}}}, {2, {{-40, 7}}}};
    Write(dir, "polygons", full);
    full.version = 16;
    Write(dir, "short-sky", full);
    return 0;
}
