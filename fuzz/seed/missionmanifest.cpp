// Manifests as the server writes them (the shortest code for each step):
// byte, u16 and u32 steps, a wrap past 2^32, and an empty buffer.
#include "fuzz/seed/seed.h"
#include "tests/game/harness/manifestwriter.h"

#include <stdint.h>
#include <vector>

static void Seed(const char* dir, const char* name, const std::vector<uint32_t>& ids) {
    std::vector<uint8_t> b = manifestwriter::Encode(ids);
    SeedWrite(dir, name, b.data(), b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Seed(dir, "small", { 16, 17, 273 });
    Seed(dir, "widths", { 7, 8, 262, 517, 66051, 0xFFFFFFF0, 5 });
    Seed(dir, "empty", {});
    return 0;
}
