// One payload of each kind the map parses, behind its parser's selector byte.
#include "fuzz/seed/mapseed.h"

// Saves ten small payloads, each behind one selector byte from 0 to 9. Payload prepends the byte
// and passes the result to mapseed::Write. Nothing here checks that the selector fits the payload,
// so the number and the mapw call on a line must be changed together.
static void Payload(const char* dir, const char* name, uint8_t which, const mapw::Bytes& payload) {
    std::vector<uint8_t> out = {which};
    out.insert(out.end(), payload.b.begin(), payload.b.end());
    mapseed::Write(dir, name, out);
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    const float pos[3] = {1, 2, 3}, dir3[3] = {0, 1, 0};
    std::vector<std::pair<int32_t, int32_t>> list2 = {{7, 8}};
    std::vector<mapw::Location> lists[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    // Same numbers as lists, but in the packed element type that the stripped writer takes.
    std::vector<mapw::PackedLocation> packed[2] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
    Payload(dir, "params", 0, mapw::Params({-3072, -3072, 6144, 3072}, 0x02000000));
    Payload(dir, "mission", 1, mapw::Mission(pos, dir3, {{1, 2, 3, 4}}, {{5, 6, -7, 8}}, &list2));
    Payload(dir, "locations", 2, mapw::LocationsBloated(lists));
    Payload(dir, "locations-stripped", 3, mapw::LocationsStripped(packed));
    Payload(dir, "visdata", 4, mapseed::Visibility());
    Payload(dir, "light", 5, mapw::Lights({{0, 0, -100, 10, 500, 1, 2, 3, 128}, {5, 5, 5, 0, 9, 0, 0, 0, 0}}));
    // One outline has three points, the other a single one.
    Payload(dir, "collision", 6, mapw::Collision({{{0, 0, 1}, {5, 5, 2}, {0, 5, 0}}, {{9, 9, 3}}}));
    // The second entry carries two plain bytes where the first has a built DDS cube.
    Payload(dir, "cubemap", 7, mapw::CubeMap({{0, 0, 0, 1, mapw::DdsCube(0x001F)}, {1, 1, 1, 0, {1, 2}}}));
    Payload(dir, "occluders", 8, mapw::Occluders(mapseed::SomeOccluders()));
    Payload(dir, "names", 9, mapw::Names({u"Maps\\marks.txt", u"\x0101\x0102", u"a"}));
    return 0;
}
