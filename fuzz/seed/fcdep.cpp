// Dependency tables as the tests write them: a chain, shared and looping
// dependents, and each malformed kind the loader refuses.
#include "base/rtl/array.h"
#include "fuzz/seed/seed.h"

namespace {

void Table(const char* dir, const char* name, std::initializer_list<uint32_t> words) {
    TArray<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.Add((uint8_t)(w >> (8 * i)));
    SeedWrite(dir, name, out.Ptr(), out.Count());
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Table(dir, "chain", {0, 11, 9001, 9002, 0, 12, 9002, 9003, 0, 13, 9003, 0});
    Table(dir, "shared-and-loop",
          {0, 11, 9001, 9002, 0, 12, 9002, 9003, 0, 13, 9003, 0, 14, 9004, 9003, 9005, 0, 15, 9005, 0, 16, 9006, 9006,
           0, 17, 9007, 9008, 0, 18, 9008, 9007, 0});
    Table(dir, "first-word", {1, 11, 9001, 0});
    Table(dir, "duplicate", {0, 11, 9001, 0, 12, 9001, 0});
    Table(dir, "missing-dependent", {0, 11, 9001, 9002, 0});
    Table(dir, "unterminated", {0, 11, 9001, 9002});
    Table(dir, "zero-ids", {0, 0, 9001, 0, 11, 0, 0});
    return 0;
}
