// Stripped path chunks from the tests' path writer: one start point on the
// open field, starts on both sides of the ridge, one on the walled block,
// one outside the map, none, and a fast-save sequence.
#include "fuzz/seed/seed.h"
#include "tests/path/pathwriter.h"

static void Write(const char* dir, const char* name, const std::vector<uint8_t>& b) {
    SeedWrite(dir, name, b.data(), b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    Write(dir, "field", pathw::WriteStripped({{300, 300}}, 0));
    Write(dir, "both-sides", pathw::WriteStripped({{300, 1900}, {1900, 300}}, 0x5A5A5A5A));
    Write(dir, "block", pathw::WriteStripped({{950, 1250}, {300, 300}}, 1));
    Write(dir, "outside", pathw::WriteStripped({{-5000, 9000}, {300, 300}}, 2));
    Write(dir, "none", pathw::WriteStripped({}, 0));
    Write(dir, "fast-save", pathw::WriteStripped({{300, 300}}, 0, 0xFFFFFFFF));
    return 0;
}
