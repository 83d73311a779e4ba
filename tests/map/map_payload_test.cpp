// The payload parsers against payloads from the independent writer: decoded
// values, the run-length heights, the occluder selection, and every
// truncation of every payload.
#include "engine/map/collision/mapcollision.h"
#include "engine/map/cubemap/mapcubemap.h"
#include "engine/map/locations/maplocations.h"
#include "engine/map/maplight.h"
#include "engine/map/mapparams.h"
#include "engine/map/mappath.h"
#include "engine/map/mapvisdata.h"
#include "engine/map/occluders/occluders.h"
#include "mapwriter.h"
#include "vxtest.h"

#include <math.h>

#include <functional>
#include <random>
#include <set>

namespace map_payload_test {

const float kPi = 3.14159265358979f;

// Runs the two stages in order: the bloat step turns the packed form into the unpacked payload,
// and only its output goes to the parser. The checks therefore cover both conversions together.
TEST(MapPayload, LocationsExpandAndLoad) {
    // A packed location holds x, y, a one-byte angle in 256ths of a turn and a 16-bit value. The
    // value is scaled by 65535/65536, so 65535 comes out as about 65534 and not as itself.
    std::vector<mapw::PackedLocation> packed[2] = {{{10.0f, -20.0f, 64, 32768}, {1.5f, 2.5f, 0, 65535}},
                                                   {{-7.0f, 8.0f, 255, 1}}};
    mapw::Bytes stripped = mapw::LocationsStripped(packed);
    TArray<uint8_t> bloated;
    ASSERT_TRUE(MapLocationsBloat((uint32_t)stripped.b.size(), stripped.b.data(), &bloated));

    MapLocations loc;
    ASSERT_TRUE(MapLocationsParse(bloated.Count(), bloated.Ptr(), &loc));
    ASSERT_EQ(loc.lists[0].Count(), 2u);
    ASSERT_EQ(loc.lists[1].Count(), 1u);
    EXPECT_EQ(loc.lists[0][0].x, 10.0f);
    EXPECT_EQ(loc.lists[0][0].y, -20.0f);
    EXPECT_NEAR(loc.lists[0][0].angle, kPi / 2, 1e-6);         // 64 of 256 turns
    EXPECT_NEAR(loc.lists[0][0].value, 32767.5f, 1e-2);         // 32768 x 65535 / 65536
    EXPECT_NEAR(loc.lists[0][1].value, 65534.0f, 1e-2);
    // Code 255 is one step short of a full turn, about 6.259 radians; the angle is unsigned and
    // does not wrap to a negative one.
    EXPECT_NEAR(loc.lists[1][0].angle, 255 * 2 * kPi / 256, 1e-5);

    // The writer's bloated form of the same values loads alike.
    std::vector<mapw::Location> lists[2] = {{{10.0f, -20.0f, kPi / 2, 32767.5f}}, {}};
    mapw::Bytes direct = mapw::LocationsBloated(lists);
    // loc still holds two and one entries from the first load. The counts of 1 and 0 below hold
    // only if a parse replaces the lists instead of adding to them.
    ASSERT_TRUE(MapLocationsParse((uint32_t)direct.b.size(), direct.b.data(), &loc));
    EXPECT_EQ(loc.lists[0].Count(), 1u);
    EXPECT_EQ(loc.lists[1].Count(), 0u);

    std::vector<mapw::Location> none[2];
    mapw::Bytes empty = mapw::LocationsBloated(none);
    ASSERT_TRUE(MapLocationsParse((uint32_t)empty.b.size(), empty.b.data(), &loc));
    EXPECT_EQ(loc.lists[0].Count() + loc.lists[1].Count(), 0u);
    // Having no locations is fine, but a payload that does not close its lists is refused, even
    // when there is nothing in them. The stripped form follows the same rule below.
    mapw::Bytes endless = mapw::LocationsBloated(none, false);
    EXPECT_FALSE(MapLocationsParse((uint32_t)endless.b.size(), endless.b.data(), &loc));
    mapw::Bytes strippedEndless = mapw::LocationsStripped(packed, false);
    bloated.Clear();
    EXPECT_FALSE(MapLocationsBloat((uint32_t)strippedEndless.b.size(), strippedEndless.b.data(), &bloated));
    // A third list does not exist.
    mapw::Bytes tag2;
    // Tag 2 has a well-formed two-byte body, a 16-bit count of 0, and tag 255 with size 0 follows
    // it. The list number is what must cause the refusal, since MapLocations has lists 0 and 1
    // only.
    tag2.u32(0x090923F8).u32(0).u8(2).u32(2).u16(0).u8(255).u32(0);
    EXPECT_FALSE(MapLocationsParse((uint32_t)tag2.b.size(), tag2.b.data(), &loc));
}

TEST(MapPayload, MissionStartLists) {
    const float pos[3] = {1.0f, 2.0f, -3.0f}, dir[3] = {0.0f, 0.0f, 1.0f};
    // A start packs whole-number x and y, a signed angle byte and a value. The angle byte maps 127
    // to pi and -127 to -pi, so both ends of the range are tried here.
    std::vector<mapw::Start> list0 = {{100, -200, 127, 7}, {5, 6, -127, 8}}, list1 = {{9, 9, 0, 1}};
    std::vector<std::pair<int32_t, int32_t>> list2 = {{300, 400}};

    MapMission mission;
    // Gives the mission contents before the first parse, so that the empty third list below shows
    // the import replacing what was there.
    MapMissionDefaults(&mission);
    mapw::Bytes two = mapw::Mission(pos, dir, list0, list1, nullptr);
    ASSERT_TRUE(MapMissionParse((uint32_t)two.b.size(), two.b.data(), &mission));
    EXPECT_EQ(mission.starts[0].Count(), 2u);
    EXPECT_EQ(mission.starts[1].Count(), 1u);
    EXPECT_EQ(mission.starts[2].Count(), 0u) << "the defaults do not survive an import";
    EXPECT_EQ(mission.viewPos[2], -3.0f);
    EXPECT_EQ(mission.viewDir[2], 1.0f);
    EXPECT_EQ(mission.starts[0][0].x, 100.0f);
    EXPECT_EQ(mission.starts[0][0].y, -200.0f);
    EXPECT_NEAR(mission.starts[0][0].angle, kPi, 1e-6);
    EXPECT_NEAR(mission.starts[0][1].angle, -kPi, 1e-6);
    EXPECT_EQ(mission.starts[0][1].value, 8u);

    // Records of the third list carry just x and y, so their value reads back as 0.
    mapw::Bytes three = mapw::Mission(pos, dir, list0, list1, &list2);
    ASSERT_TRUE(MapMissionParse((uint32_t)three.b.size(), three.b.data(), &mission));
    ASSERT_EQ(mission.starts[2].Count(), 1u);
    EXPECT_EQ(mission.starts[2][0].x, 300.0f);
    EXPECT_EQ(mission.starts[2][0].value, 0u);

    // List 0 claims more records than there are: it stays empty.
    mapw::Bytes claims;
    claims.u32(0x40010020).u8(10);
    for (int i = 0; i < 6; ++i)
        claims.f32(0.0f);
    // List 0 claims 1000 records and list 1 none, and the data ends there. The parse still
    // succeeds because the header, position and direction are whole; the two starts left from the
    // previous parse must be gone as well.
    claims.u16(1000).u16(0);
    ASSERT_TRUE(MapMissionParse((uint32_t)claims.b.size(), claims.b.data(), &mission));
    EXPECT_EQ(mission.starts[0].Count(), 0u);
    MapMissionFree(&mission);
}

TEST(MapPayload, ParametersLevelsAndIdentifiers) {
    const uint32_t id[4] = {1, 2, 3, 4};
    // In these cases the level is the top byte of the flags, with 0 counted as level 1: 0x07000001
    // gives 7 and 0x00000000 gives 1. Levels 3 and 7 are detailed, 1 and 2 are not.
    struct Case {
        uint32_t flags;
        uint32_t level;
        bool     detailed;
    } cases[] = {{0x00000000, 1, false}, {0x02000000, 2, false}, {0x03000000, 3, true}, {0x07000001, 7, true}};
    for (const Case& c : cases) {
        mapw::Bytes p = mapw::Params({-3072, -3072, 6144, 3072}, c.flags, id);
        MapParams params;
        ASSERT_TRUE(MapParamsParse((uint32_t)p.b.size(), p.b.data(), L"\x0101\x0102", &params));
        EXPECT_EQ(MapParamsLevel(params), c.level);
        EXPECT_EQ((params.flags & MAP_PARAMS_FLAG_DETAILED) != 0, c.detailed);
        EXPECT_EQ(params.rect.x1, 6144.0f);
    }
    // One payload is parsed under three names, so its stored identifier is the same each time and
    // any difference between the resulting ids comes from the file name alone.
    mapw::Bytes p = mapw::Params({-3072, -3072, 3072, 3072}, 0x03000000, id);
    MapParams a, b, c;
    ASSERT_TRUE(MapParamsParse((uint32_t)p.b.size(), p.b.data(), L"maps\\one.map", &a));
    ASSERT_TRUE(MapParamsParse((uint32_t)p.b.size(), p.b.data(), L"maps\\two.map", &b));
    ASSERT_TRUE(MapParamsParse((uint32_t)p.b.size(), p.b.data(), L"MAPS\\ONE.MAP", &c));
    EXPECT_NE(memcmp(a.id, b.id, sizeof(a.id)), 0);
    EXPECT_EQ(memcmp(a.id, c.id, sizeof(a.id)), 0) << "the name's value ignores case";

    MapParams params;
    // The size is split into chunks of 3072 units around the origin. 9216 is three chunks: one
    // goes to the negative side and the odd one to the positive side, giving -3072 to 6144. 6144
    // is two chunks, one on each side.
    MapParamsFromDims(9216.0f, 6144.0f, &params);
    EXPECT_EQ(params.rect.x0, -3072.0f);
    EXPECT_EQ(params.rect.x1, 6144.0f);
    EXPECT_EQ(params.rect.y0, -3072.0f);
    EXPECT_EQ(params.rect.y1, 3072.0f);
    EXPECT_EQ(params.flags, 0x03000020u);

    // Rectangles nothing can be built on.
    const mapw::Rect bad[] = {{0, 0, 0, 3072}, {3072, 0, 0, 3072}, {NAN, 0, 3072, 3072}, {0, 0, INFINITY, 3072},
                              {-1e9f, 0, 1e9f, 3072}};
    // In order: no width, edges swapped, not a number, infinite, and finite but about 651000
    // chunks wide. The last passes any test of order or finiteness, so it needs a limit on size.
    for (const mapw::Rect& r : bad) {
        mapw::Bytes q = mapw::Params(r, 0x03000000);
        EXPECT_FALSE(MapParamsParse((uint32_t)q.b.size(), q.b.data(), L"x", &params)) << r.x0 << " " << r.x1;
    }
    // The rectangle and flags are acceptable here, which leaves the version, 3, as the reason for
    // the refusal.
    mapw::Bytes wrongVersion = mapw::Params({0, 0, 3072, 3072}, 0, nullptr, 3);
    EXPECT_FALSE(MapParamsParse((uint32_t)wrongVersion.b.size(), wrongVersion.b.data(), L"x", &params));
}

TEST(MapPayload, VisibilityRunsLowerCells) {
    const MapRect rect = {-3072, -3072, 3072, 3072};  // 2 x 2 chunks
    // 5, 5, 3: five cells at code 5; 0, 0, 10: twelve cells untouched; the
    // rest (239 cells) untouched too.
    mapw::VisRecord record = {100.0f, 2.0f, {5, 5, 3, 0, 0, 10, 0, 0, 237}};
    // Records are listed row by row, so the second of the four belongs to column 1, row 0, the
    // chunk queried below.
    mapw::Bytes payload = mapw::VisData(-50.0f, {nullptr, &record, nullptr, nullptr});
    MapVisData vis;
    ASSERT_TRUE(MapVisDataParse((uint32_t)payload.b.size(), payload.b.data(), rect, &vis));
    EXPECT_EQ(vis.columns, 2u);
    EXPECT_EQ(vis.rows, 2u);
    EXPECT_EQ(vis.gridHeight, -50.0f);

    float heights[256];
    std::fill(heights, heights + 256, 1000.0f);
    // A cell's height is the record's base plus its step times the code: 100 + 2 x 5 = 110. Code 0
    // means the cell has no height; if it were computed it would give 100, which is also less than
    // 1000 and would wrongly change the other cells.
    MapVisDataGetHeights(&vis, 1, 0, heights);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(heights[i], i < 5 ? 110.0f : 1000.0f) << i;
    // Only lowered: a cell already above (smaller z) stays.
    std::fill(heights, heights + 256, 50.0f);
    MapVisDataGetHeights(&vis, 1, 0, heights);
    EXPECT_EQ(heights[0], 50.0f);
    // No record, or outside the grid: nothing changes.
    std::fill(heights, heights + 256, 1000.0f);
    // Chunk (0, 0) exists but has no record, column 2 is one past the last column, and row 7 is
    // past the last row.
    MapVisDataGetHeights(&vis, 0, 0, heights);
    MapVisDataGetHeights(&vis, 2, 0, heights);
    MapVisDataGetHeights(&vis, 0, 7, heights);
    for (float h : heights)
        ASSERT_EQ(h, 1000.0f);

    // Runs that pass cell 256, or end before it, are refused when loaded.
    const std::vector<uint8_t> badRuns[] = {{1, 1, 255, 0, 0, 1}, {7, 7, 253}, {0, 0, 200}, {}};
    // A run is a code, the same code again and a count of further cells, so it covers 2 + count
    // cells. The first list reaches 257 and the second stops at 255, one to either side of the
    // required 256; the others stop at 202 and 0.
    for (const auto& codes : badRuns) {
        mapw::VisRecord bad = {0.0f, 1.0f, codes};
        mapw::Bytes p = mapw::VisData(0.0f, {&bad, nullptr, nullptr, nullptr});
        EXPECT_FALSE(MapVisDataParse((uint32_t)p.b.size(), p.b.data(), rect, &vis)) << codes.size();
    }
    // Offsets outside the block, and a table larger than the block.
    mapw::Bytes p = mapw::VisData(0.0f, {nullptr, &record, nullptr, nullptr});
    // The block starts 16 bytes into the payload. The second offset overflows a signed 32-bit sum
    // once 16 is added, and the third leaves 7 bytes, too few for the two floats that open a
    // record.
    for (int32_t offset : {-2, 0x7FFFFFF0, (int32_t)(p.b.size() - 16 - 7)}) {
        mapw::Bytes q = p;
        // Overwrites the table's second entry, the one for the chunk that has a record; entries
        // are 4 bytes each.
        memcpy(q.b.data() + 16 + 4, &offset, 4);
        EXPECT_FALSE(MapVisDataParse((uint32_t)q.b.size(), q.b.data(), rect, &vis)) << offset;
    }
    // This rectangle has 101 x 2 chunks, so its offset table alone would take 808 bytes, far more
    // than the payload made for 2 x 2 chunks holds.
    const MapRect wide = {-3072 * 100, -3072, 3072, 3072};
    EXPECT_FALSE(MapVisDataParse((uint32_t)p.b.size(), p.b.data(), wide, &vis));
}

TEST(MapPayload, LightRecords) {
    // The fields are x, y, z, near range, far range, blue, green, red and intensity code. Blue
    // comes before red, which is why 0x11 is expected in blue.
    std::vector<mapw::Light> lights = {{1.5f, -2.5f, -300, 10, 900, 0x11, 0x22, 0x33, 128},
                                       {0.0f, 0.0f, 0, 0, 1, 0, 0, 0, 255}};
    mapw::Bytes p = mapw::Lights(lights);
    TArray<MapLightRecord> records;
    ASSERT_TRUE(MapLightParse((uint32_t)p.b.size(), p.b.data(), &records));
    ASSERT_EQ(records.Count(), 2u);
    EXPECT_EQ(records[0].intensity, 0.0f) << "code 128 is intensity 0";
    // Intensity is code x 0.234375 - 30. Code 128 gives 30 - 30 = 0, and the highest code, 255,
    // gives about 29.77; codes below 128 come out negative.
    EXPECT_FLOAT_EQ(records[1].intensity, 0.234375f * 255 - 30);
    EXPECT_EQ(records[0].z, -300.0f);
    EXPECT_EQ(records[0].nearRange, 10.0f);
    EXPECT_EQ(records[0].farRange, 900.0f);
    EXPECT_EQ(records[0].blue, 0x11);
    EXPECT_EQ(records[0].red, 0x33);

    records.Clear();
    // The count in the payload says 3 while two records follow, so the claim must be checked
    // against the size of the data.
    mapw::Bytes claims = mapw::Lights(lights, 3);
    EXPECT_FALSE(MapLightParse((uint32_t)claims.b.size(), claims.b.data(), &records));
    mapw::Bytes nan = mapw::Lights({{NAN, 0.0f, 0, 0, 1, 0, 0, 0, 0}});
    EXPECT_FALSE(MapLightParse((uint32_t)nan.b.size(), nan.b.data(), &records));
}

TEST(MapPayload, CollisionPolygonsFeedThePathBuilder) {
    mapw::Bytes p = mapw::Collision({{{0, 0, 1}, {10, 0, 0}, {10, 10, 2}}, {{-5, -5, 0}, {-6, -6, 0}}});
    MapCollision collision;
    ASSERT_TRUE(MapCollisionParse((uint32_t)p.b.size(), p.b.data(), &collision));
    ASSERT_EQ(collision.polygons.Count(), 2u);
    EXPECT_EQ(collision.polygons[1].firstVertex, 3u);
    EXPECT_EQ(collision.polygons[1].vertexCount, 2u);

    TArray<MapPathBuildVertex> vertices;
    TArray<MapPathEdgePoint> edges;
    MapCollisionAppendPathInput(&collision, &vertices, &edges);
    ASSERT_EQ(vertices.Count(), 5u);
    // The third number of an input vertex selects its flags: 1 gives 0xC, 2 gives 0x14 and 0 gives
    // none. Vertices with 1 or 2 open a new edge, numbered from 0x8000 upwards, and the last
    // vertex of a polygon also gets 0x2. Vertex 2 is both, hence 0x14 | 0x2.
    EXPECT_EQ(vertices[0].flags, 0xCu);
    EXPECT_EQ(vertices[0].edge, 0x8000u);
    EXPECT_EQ(vertices[1].flags, 0u);
    EXPECT_EQ(vertices[2].flags, 0x14u | 0x2u);
    EXPECT_EQ(vertices[2].edge, 0x8001u);
    EXPECT_EQ(vertices[4].flags, 0x2u);
    // Edge 0x8000 runs from vertex 0 to vertex 1; edge 0x8001 opens at vertex 2.
    ASSERT_EQ(edges.Count(), 3u);
    EXPECT_EQ(edges[1].x, 10.0f);
    EXPECT_EQ(edges[1].y, 0.0f);

    // More vertices than the total, or than the data holds.
    mapw::Bytes over = mapw::Collision({{{0, 0, 0}, {1, 1, 0}}}, 1);
    EXPECT_FALSE(MapCollisionParse((uint32_t)over.b.size(), over.b.data(), &collision));
    // The collision held two polygons before the refused parse. It must end up empty, with neither
    // the old contents nor part of the new ones.
    EXPECT_EQ(collision.polygons.Count() + collision.vertices.Count(), 0u);
    MapCollisionFree(&collision);
}

TEST(MapPayload, OccludersWithinReachAreSelected) {
    // Makes an upright square, 2 units wide and 2 high, whose centre is (x, y, -1). The eyes below
    // use z = -1, so distances are purely horizontal.
    auto square = [](uint32_t id, float x, float y) {
        return mapw::OccluderIn{id, {{x - 1, y, 0}, {x + 1, y, 0}, {x + 1, y, -2}, {x - 1, y, -2}}};
    };
    // Centre 20001 units away (x), then a child of it farther out.
    mapw::Bytes p = mapw::Occluders({square(1, 0, 0), square(2, 20001, 0), square(3, 30000, 0),
                                     {4, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}}});
    Occluders occ;
    ASSERT_TRUE(OccludersParse((uint32_t)p.b.size(), p.b.data(), &occ));
    EXPECT_EQ(occ.occluders.Count(), 3u) << "three corners are refused";
    TArray<Vec3> vertices;
    // Reach is 20000 units from the eye to an occluder's centre. Square 2 lies 1 unit beyond it,
    // leaving square 1 and its four corners.
    EXPECT_EQ(OccludersCollect(&occ, {0, 0, -1}, &vertices), 1u);
    ASSERT_EQ(vertices.Count(), 4u);
    EXPECT_EQ(vertices[1].x, 1.0f);
    vertices.Clear();
    // From the centre of square 2, square 3 is 9999 units away and selected, while square 1 is
    // again 20001 away. Square 3 must be found although it lies farther out in the tree.
    EXPECT_EQ(OccludersCollect(&occ, {20001, 0, -1}, &vertices), 2u);
    OccludersFree(&occ);
    // A freed set answers as an empty one, and the same object is parsed into again below.
    EXPECT_EQ(OccludersCollect(&occ, {0, 0, 0}, &vertices), 0u);

    // The tree selects exactly what a scan of every centre selects.
    std::mt19937 rng(76);
    // Over an area 240000 units on a side, a circle of radius 20000 holds about 13 of the 600
    // squares, so the tree has to reject most of them.
    std::uniform_real_distribution<float> coord(-120000.0f, 120000.0f);
    std::vector<mapw::OccluderIn> many;
    for (uint32_t i = 0; i < 600; ++i)
        many.push_back(square(i, coord(rng), coord(rng)));
    mapw::Bytes big = mapw::Occluders(many);
    ASSERT_TRUE(OccludersParse((uint32_t)big.b.size(), big.b.data(), &occ));
    for (int trial = 0; trial < 40; ++trial) {
        Vec3 eye = {coord(rng), coord(rng), -1.0f};
        vertices.Clear();
        uint32_t n = OccludersCollect(&occ, eye, &vertices);
        std::set<std::pair<float, float>> got, expected;
        // Each occluder adds four vertices in corner order, so every fourth one is a first corner
        // and identifies its square. Sets make the comparison independent of the order in which
        // the tree is walked.
        for (uint32_t i = 0; i < vertices.Count(); i += 4)
            got.insert({vertices[i].x, vertices[i].y});
        for (const auto& o : many) {
            Vec3 c = {0, 0, 0};
            for (const mapw::Point& q : o.corners) {
                c.x += q.x;
                c.y += q.y;
                c.z += q.z;
            }
            float dx = c.x * 0.25f - eye.x, dy = c.y * 0.25f - eye.y, dz = c.z * 0.25f - eye.z;
            // Compares squared distances, with the limit itself counted as within reach.
            if (dx * dx + dy * dy + dz * dz <= 20000.0f * 20000.0f)
                expected.insert({o.corners[0].x, o.corners[0].y});
        }
        // The count is checked apart from the sets because an occluder selected twice would vanish
        // in a set.
        EXPECT_EQ(n, expected.size());
        EXPECT_EQ(got, expected);
    }
    OccludersFree(&occ);
}

TEST(MapPayload, DependencyNamesStayInsideTheProgram) {
    struct Case {
        std::u16string name;
        bool           ok;
    } cases[] = {
        {u"\x0101\x0203", true},  // an archive file id
        {u"Sounds\\wind.wav", true},
        {u"a/b/c..d", true},
        {u"C:\\Windows\\x.dll", false},
        {u"\\\\server\\share\\x", false},
        {u"\\rooted", false},
        {u"../up", false},
        {u"x\\..\\..\\up", false},
        {u"file:stream", false},
        {u"", false},
        {std::u16string(260, u'a'), false},
        {std::u16string(259, u'a'), true},
    };
    for (const Case& c : cases) {
        mapw::Bytes p = mapw::Names({u"first", c.name});
        TArray<wchar_t> names;
        // A marker that is already in the output: names must be added after it, and a refusal must
        // leave it alone in the array.
        names.Add(L'z');
        EXPECT_EQ(MapPathRead((uint32_t)p.b.size(), p.b.data(), &names), c.ok) << c.name.size();
        // The marker, "first" with its terminator (6), then the name with its own. For "a/b/c..d"
        // that is 1 + 6 + 8 + 1 = 16. The valid first name must also disappear when the second is
        // refused.
        EXPECT_EQ(names.Count(), c.ok ? 1u + 6 + c.name.size() + 1 : 1u) << "a refused list is undone";
    }
    // A second signature is accepted beside the writer's default one; an unknown signature is not.
    mapw::Bytes old = mapw::Names({u"a"}, 0x76981124);
    TArray<wchar_t> names;
    EXPECT_TRUE(MapPathRead((uint32_t)old.b.size(), old.b.data(), &names));
    mapw::Bytes other = mapw::Names({u"a"}, 0x12345678);
    EXPECT_FALSE(MapPathRead((uint32_t)other.b.size(), other.b.data(), &names));

    // Written lists read back.
    names.Clear();
    // Nine characters take in the literal's implicit null, so the list ends with two nulls.
    // MapPathWrite receives no length and depends on that empty name to find the end.
    names.AddRange(L"one\0two\0", 9);
    TArray<uint8_t> bytes;
    MapPathWrite(names.Ptr(), &bytes);
    TArray<wchar_t> back;
    ASSERT_TRUE(MapPathRead(bytes.Count(), bytes.Ptr(), &back));
    // Reading yields the names with their terminators but not the null that closes the list, so it
    // is added before comparing: 8 + 1 = 9.
    back.Add(0);
    EXPECT_EQ(back.Count(), names.Count());
    EXPECT_EQ(memcmp(back.Ptr(), names.Ptr(), names.Count() * sizeof(wchar_t)), 0);
}

// Every strict prefix of a payload below `accepts` bytes is refused; the
// parsers read nothing past the end (the fuzz targets check that under the
// sanitizers).
TEST(MapPayload, TruncatedPayloadsAreRefused) {
    const MapRect rect = {-3072, -3072, 3072, 3072};
    mapw::VisRecord record = {0.0f, 1.0f, {0, 0, 254}};
    const float v3[3] = {0, 0, 0};
    std::vector<mapw::PackedLocation> packed[2] = {{{1, 2, 3, 4}}, {}};
    std::vector<mapw::Location> unpacked[2] = {{{1, 2, 3, 4}}, {}};
    struct Case {
        const char*                                        what;
        mapw::Bytes                                        payload;
        size_t                                             accepts;  // shortest accepted prefix
        // Each parser fills a different type, so a lambda hides the output behind one signature.
        // The outputs are local to the call, so no prefix sees results from an earlier one.
        std::function<bool(uint32_t, const uint8_t*)>      parse;
    };
    std::vector<Case> cases = {
        {"params", mapw::Params({0, 0, 3072, 3072}, 0), 41,
         [](uint32_t n, const uint8_t* d) { MapParams p; return MapParamsParse(n, d, L"x", &p); }},
        {"mission", mapw::Mission(v3, v3, {{1, 2, 3, 4}}, {}, nullptr), 29,
         [](uint32_t n, const uint8_t* d) { MapMission m; return MapMissionParse(n, d, &m); }},
        {"locations", mapw::LocationsBloated(unpacked), 0,
         [](uint32_t n, const uint8_t* d) { MapLocations l; return MapLocationsParse(n, d, &l); }},
        {"locations stripped", mapw::LocationsStripped(packed), 0,
         [](uint32_t n, const uint8_t* d) { TArray<uint8_t> o; return MapLocationsBloat(n, d, &o); }},
        {"visdata", mapw::VisData(0.0f, {&record, nullptr, nullptr, nullptr}), 0,
         [&](uint32_t n, const uint8_t* d) { MapVisData v; return MapVisDataParse(n, d, rect, &v); }},
        {"light", mapw::Lights({{0, 0, 0, 0, 1, 0, 0, 0, 0}}), 0,
         [](uint32_t n, const uint8_t* d) { TArray<MapLightRecord> r; return MapLightParse(n, d, &r); }},
        {"collision", mapw::Collision({{{0, 0, 0}, {1, 1, 0}}}), 0,
         [](uint32_t n, const uint8_t* d) { MapCollision c; return MapCollisionParse(n, d, &c); }},
        {"cubemap", mapw::CubeMap({{0, 0, 0, 1, {1, 2, 3}}}), 0,
         [](uint32_t n, const uint8_t* d) { TArray<MapCubeSampleRecord> r; return MapCubeMapParse(n, d, &r); }},
        {"occluders", mapw::Occluders({{1, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}}), 0,
         [](uint32_t n, const uint8_t* d) {
             // The result is kept while the occluders are freed, so both accepted and refused
             // prefixes release what they hold.
             Occluders o;
             bool ok = OccludersParse(n, d, &o);
             OccludersFree(&o);
             return ok;
         }},
    };
    for (Case& c : cases) {
        size_t full = c.payload.b.size();
        // Zero stands for the full length, meaning no part of that payload is optional. A mission
        // is accepted from 29 bytes: 4 of signature, 1 of version and six floats; the start lists
        // after them may be missing.
        size_t accepts = c.accepts ? c.accepts : full;
        // The whole payload has to parse first, otherwise the refusals below could come from a
        // malformed sample rather than from the cut.
        EXPECT_TRUE(c.parse((uint32_t)full, c.payload.b.data())) << c.what;
        for (size_t n = 0; n < full; ++n) {
            // Each prefix gets its own allocation, so a read past its end leaves the buffer
            // instead of finding the rest of the payload.
            std::vector<uint8_t> cut(c.payload.b.begin(), c.payload.b.begin() + n);
            EXPECT_EQ(c.parse((uint32_t)n, n ? cut.data() : nullptr), n >= accepts) << c.what << " cut at " << n;
        }
    }
}

}  // namespace map_payload_test
