// Section sequences: a stage byte, then the bloated locations payload's
// sections, and the stripped occluders payload.
#include "fuzz/seed/mapseed.h"

static std::vector<uint8_t> WithStage(uint8_t stage, const std::vector<uint8_t>& payload, size_t skip) {
    std::vector<uint8_t> out = {stage};
    out.insert(out.end(), payload.begin() + skip, payload.end());
    return out;
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    std::vector<mapw::Location> lists[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}, {9, 10, 11, 12}}};
    mapseed::Write(dir, "bloated", WithStage(2, mapw::LocationsBloated(lists).b, 8));
    mapseed::Write(dir, "raw", WithStage(0, mapw::LocationsBloated(lists).b, 8));
    mapseed::Write(dir, "stripped", WithStage(1, mapw::Occluders(mapseed::SomeOccluders()).b, 8));
    return 0;
}
