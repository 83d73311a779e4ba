// Props chunks from the tests' map writer, behind the target's selector byte
// and its model collision points: expanded chunks with footprints, keys and
// textures, and stripped chunks with outlines over models with walkable
// layers, portals, duplicates and collinear runs.
#include "fuzz/seed/seed.h"
#include "tests/map/mapwriter.h"

#include <string.h>

// Places a selector byte, a point count and the points ahead of a props chunk and saves the result
// as one seed. Write does the joining, while main describes the props and has the map writer
// encode them, with selector 1 for stripped chunks and 0 for expanded ones. Of the seeds here,
// only the first carries points; the others write a count of zero.
struct Point {
    uint8_t group, flags, portal, linked;
    float   x, y, z;
};

// The count is a single byte, so a list has to stay within 255 points; the longest here has ten.
// The fields go out one by one, which keeps the struct's memory layout out of the file.
static void Write(const char* dir, const char* name, uint8_t which, const std::vector<Point>& points,
                  const mapw::Bytes& payload) {
    mapw::Bytes out;
    out.u8(which).u8((uint32_t)points.size());
    for (const Point& p : points)
        out.u8(p.group).u8(p.flags).u8(p.portal).u8(p.linked).f32(p.x).f32(p.y).f32(p.z);
    out.raw(payload.b);
    SeedWrite(dir, name, out.b.data(), out.b.size());
}

int main(int argc, char** argv) {
    const char* dir = SeedDir(argc, argv);
    // Groups 1 and 2 lie at heights -100 and -200, group 0 at 0. Group 0 gives (-10, -10) twice
    // and then goes on along y = -10 through x = 0 and 10, which makes both a duplicate and a
    // collinear run.
    const std::vector<Point> layered = {{1, 0, 0, 0, 0, 0, -100},  {1, 0, 0, 0, 100, 0, -100},
                                        {1, 2, 0, 0, 100, 100, -100}, {2, 0, 1, 1, 0, 0, -200},
                                        {2, 2, 0, 0, 50, 0, -200},  {0, 1, 0, 0, -10, -10, 0},
                                        {0, 1, 0, 0, -10, -10, 0},  {0, 0, 0, 0, 0, -10, 0},
                                        {0, 0, 1, 0, 10, -10, 0},   {0, 3, 2, 0, 10, 10, 0}};
    // extras stores only the address of this vector, so it must outlive each call that is given
    // extras.
    const std::vector<std::pair<uint16_t, uint16_t>> textures = {{1, 2}, {0, 9}};
    mapw::PropsExtras extras;
    extras.keys = {{7, 1}, {8, 0}};
    extras.textures = &textures;

    // The three outlines have no points, three points and one point, so the empty and the
    // degenerate case stand beside a real triangle.
    Write(dir, "stripped", 1, layered,
          mapw::PropsStripped({{0, 3000, 3100, -50, 0, 0, 0, 127, 0, {}},
                               {1, -500.5f, 300.25f, 0, 64, 32, 16, 255, 0x12, {{-5, -5}, {5, -5}, {5, 5}}},
                               {0, 3600, 3000, 0, 0, 0, 0, 127, 0x61, {{-1, 2}}}},
                              extras));
    mapw::PropsExtras newer;
    newer.version = 18;
    Write(dir, "stripped-18", 1, {}, mapw::PropsStripped({{0, 0, 0, 0, 0, 0, 0, 0, 0x02, {}}}, newer));
    // The leading number is 2 here, while the props of the first seed use only 0 and 1.
    Write(dir, "stripped-missing", 1, {}, mapw::PropsStripped({{2, 0, 0, 0, 0, 0, 0, 0, 0, {}}}));

    const std::vector<mapw::BloatedProp> placed = {
        {0, {3000, 3100, -50}, {0, 0, -1}, {0, 1, 0}, 1.0f, 0.0f, 0x40, {}},
        {1, {3300, 3050, 0}, {0, 0, -1}, {1, 0, 0}, 2.0f, 150.0f, 0x10, {{3290, 3040}, {3310, 3060}}},
        {0, {200, 24000, 0}, {0, 0, -1}, {0, 1, 0}, 0.5f, 0.0f, 0x22, {}}};
    // The second and third points, (-481, 280) and (-481, 320), come back as the pair list in the
    // call below, so an edit to one needs the same edit in the other.
    const std::vector<mapw::PropPoint> points = {{-520, 280, 0, 0, 0, 0, 0}, {-481, 280, 0, 0, 4, 2, 0},
                                                 {-481, 320, 0, 0, 2, 0, 0}, {1000, 2000, -150, 1, 2, 0, 0}};
    Write(dir, "expanded", 0, {}, mapw::PropsBloated(placed, points, {0, 0}, {{-481, 280}, {-481, 320}}, extras));
    Write(dir, "expanded-empty", 0, {}, mapw::PropsBloated({}, {}, {}, {}));
    return 0;
}
