// Water and Shore chunks from the tests' writer, each behind the byte that
// picks its reader and name list: water of both qualities and versions
// with and without its 32 names, shore chunks with open chains, a loop,
// a chain across a chunk border and one dense enough to fill a band.
#include "fuzz/seed/seed.h"
#include "tests/map/mapwriter.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    auto write = [&](const char* name, uint8_t pick, const mapw::Bytes& chunk) {
        std::vector<uint8_t> b = {pick};
        b.insert(b.end(), chunk.b.begin(), chunk.b.end());
        SeedWrite(dir, name, b.data(), b.size());
    };
    write("water-high", 0 | 1 << 1, mapw::Water(1));
    write("water-low-none", 0, mapw::Water(0));
    write("water-v2-short", 0 | 2 << 1, mapw::Water(1, 2));
    write("water-empty", 0 | 1 << 1, mapw::Bytes());
    using P = mapw::Point;
    write("shore-open", 1 | 3 << 1, mapw::Shore({{0, 10, 0.8f, 0.5f, {P{0, 0, 0}, P{100, 0, 0}, P{200, 40, 0}}, 1}}));
    write("shore-loop", 1 | 3 << 1,
          mapw::Shore({{1, 5, 1, 0, {P{0, 0, 0}, P{300, 0, 0}, P{300, 300, 0}, P{0, 300, 0}, P{-50, 150, 0}}, 0},
                       {0, 0, 0, 2, {P{-3000, 10, 0}, P{-3100, 10, 0}, P{-3200, 10, 0}}, 1}}));
    std::vector<P> dense;
    for (int i = 0; i < 400; ++i)
        dense.push_back({i * 0.5f, (i % 7) * 0.25f, 0});
    write("shore-dense", 1 | 3 << 1, mapw::Shore({{0, 1, 0.5f, 1, dense, 0}}));
    return 0;
}
