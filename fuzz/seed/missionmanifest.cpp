// Manifests as the server writes them (the shortest code for each step):
// byte, u16 and u32 steps, a wrap past 2^32, and an empty buffer; ids that
// name no file: a first id of 0, a step that wraps to 0, old-version ids.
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
    Seed(dir, "widths", { 7, 8, 262, 517, 66051, 0x7FFFFFF0, 5 });
    Seed(dir, "firstzero", { 0, 1, 300 });
    Seed(dir, "wrapzero", { 0x7FFFFFF0, 0, 2 });
    Seed(dir, "oldversion", { 5, 0x80000000, 0xFFFFFFFF, 9 });
    Seed(dir, "empty", {});
    return 0;
}
