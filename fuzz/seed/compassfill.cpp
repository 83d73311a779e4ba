// The compass fill's inputs of its test scenarios: the demo map with its own
// picture near its corners, a map that names a picture it cannot use, and
// a map over world chunks walked across chunk lines and back, with centres
// by and beyond the left and top edges.
#include "fuzz/seed/seed.h"

#include <string.h>
#include <vector>

namespace {

struct Writer {
    std::vector<uint8_t> bytes;
    void Put(uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    }
    void Centre(float x, float y) {
        uint32_t a, b;
        memcpy(&a, &x, 4);
        memcpy(&b, &y, 4);
        Put(a, 4);
        Put(b, 4);
    }
};

void Scenario(const char* dir, const char* name, uint32_t mw, uint32_t mh, int16_t ox, int16_t oy, uint8_t flags,
              uint32_t ownW, uint32_t ownH, uint8_t fw, uint8_t fh, uint32_t side,
              const std::vector<std::pair<float, float>>& centres) {
    Writer w;
    w.Put(mw, 2);
    w.Put(mh, 2);
    w.Put((uint16_t)ox, 2);
    w.Put((uint16_t)oy, 2);
    w.Put(flags, 1);
    w.Put(ownW, 2);
    w.Put(ownH, 2);
    w.Put(fw, 1);
    w.Put(fh, 1);
    w.Put(side, 2);
    for (const auto& c : centres)
        w.Centre(c.first, c.second);
    SeedWrite(dir, name, w.bytes.data(), w.bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Scenario(dir, "own", 64, 64, 0, 0, 7, 24, 16, 16, 8, 0, {{10.5f, 7.25f}, {60, 50}, {-3, -3}});
    Scenario(dir, "ownrefused", 64, 64, 0, 0, 7, 6, 8, 8, 8, 0, {{30, 30}, {0, 0}});
    Scenario(dir, "ownwide", 64, 64, 0, 0, 7, 510, 512, 32, 32, 0, {{1, 46}, {46, 1}});
    Scenario(dir, "chunks", 2048, 1024, 122, 255, 4, 0, 0, 32, 32, 256,
             {{20, 3}, {700, 300}, {1500, 900}, {1500, 40}, {20, 3}});
    Scenario(dir, "edges", 64, 64, 0, 0, 4, 0, 0, 1, 1, 0,
             {{0, 0}, {-46.875f, 10}, {-100000, -5e9f}, {1e30f, -1e30f}});
    Scenario(dir, "nofallback", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {{100, 100}, {-100, -100}});
    return 0;
}
