// Sound chunks from the tests' writer: defaults only, overlapping zones with
// second sounds, a crowd of six zones, and records the reader skips.
#include "fuzz/seed/seed.h"
#include "tests/map/mapwriter.h"

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    auto write = [&](const char* name, const mapw::Bytes& chunk) { SeedWrite(dir, name, chunk.b.data(), chunk.b.size()); };
    write("defaults", mapw::Sound(0, 1, {}));
    write("overlap", mapw::Sound(0, 0xFFFF, {{1, 2, 0, 0, 100, 300, 200}, {2, 0xFFFF, 50, 0, 100, 300, 300}}));
    std::vector<mapw::SoundZone> crowd;
    for (uint16_t i = 0; i < 6; ++i)
        crowd.push_back({(uint16_t)(i % 3), (uint16_t)(i & 1 ? 2 : 0xFFFF), i * 40.0f, -i * 10.0f, 5, 400, 200});
    write("crowd", mapw::Sound(0xFFFF, 1, crowd));
    write("skipped", mapw::Sound(0, 1, {{0, 1, 0, 0, 0, 300, 200}, {0, 1, 0, 0, 100, 300, 400}, {2, 2, 9, 9, 7, 7, 7}}));
    return 0;
}
