// Meshes from the tests' mesh writer: a full grid, one with a hole, and a
// field of cells with many left out.
#include "fuzz/seed/seed.h"
#include "tests/map/pathmeshwriter.h"

static void Write(const char* dir, const char* name, const meshw::Mesh& m) {
    const std::vector<uint8_t> b = meshw::Write(m);
    SeedWrite(dir, name, b.data(), b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const auto flat = [](int32_t, int32_t) { return 0.0f; };
    Write(dir, "full", meshw::Grid(0, 0, 100, 3, 3, [](int32_t, int32_t) { return true; }, flat));
    Write(dir, "hole", meshw::Grid(0, 0, 100, 5, 5, [](int32_t c, int32_t r) { return !(c == 2 && r == 2); },
                                   [](int32_t x, int32_t y) { return (float)(x + 2 * y); }));
    Write(dir, "field", meshw::Grid(-50, -50, 80, 8, 8, [](int32_t c, int32_t r) { return (c * 7 + r * 3) % 5 != 0; },
                                    flat));
    return 0;
}
