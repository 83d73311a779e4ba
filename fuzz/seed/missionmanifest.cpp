// Manifests as the server writes them (the shortest code for each step):
// byte, u16 and u32 steps, a wrap past 2^32, and an empty buffer.
#include "fuzz/seed/seed.h"

#include <stdint.h>
#include <vector>

static void Put(std::vector<uint8_t>& b, uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        b.push_back((uint8_t)(v >> (8 * i)));
}

static void Seed(const char* dir, const char* name, const std::vector<uint32_t>& ids) {
    std::vector<uint8_t> b;
    if (!ids.empty()) {
        Put(b, (uint32_t)ids.size(), 2);
        Put(b, ids[0], 4);
    }
    for (size_t i = 1; i < ids.size(); ++i) {
        uint32_t delta = ids[i] - ids[i - 1];
        if (delta >= 1 && delta <= 254) {
            b.push_back((uint8_t)(delta - 1));
        } else if (delta >= 255 && delta <= 255 + 0xFFFF) {
            b.push_back(254);
            Put(b, delta - 255, 2);
        } else {
            b.push_back(255);
            Put(b, delta, 4);
        }
    }
    SeedWrite(dir, name, b.data(), b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "small", { 16, 17, 273 });
    Seed(dir, "widths", { 7, 8, 262, 517, 66051, 0xFFFFFFF0, 5 });
    Seed(dir, "empty", {});
    return 0;
}
