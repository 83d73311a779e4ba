// Expansion of the stored geometry and cloth sections: header sizes and
// section limits, packed vectors, texture-coordinate runs, levels of detail
// and the expanded cloth records.
#include "engine/gr/grfvf.h"
#include "engine/model/mdldecomp.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "mdlstored.h"
#include "mdltest.h"
#include "vxtest.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

namespace mdlexpand_test {

using mdlwriter::Bytes;

// Expands a stored chunk; the expanded bytes, or none with *ok false.
Bytes Expand(const Bytes& chunk, bool* ok, uint32_t* classFlags = nullptr) {
    // The expander works on a begin and end pointer and fills a TArray. Copying the result into
    // Bytes lets the tests compare ranges with plain vector equality.
    TArray<uint8_t> out;
    uint32_t flags = 0;
    *ok = MdlDecompExpandGeometry(chunk.data(), chunk.data() + chunk.size(), &out, &flags) != 0;
    // Callers that do not check the class flags pass nothing. The local starts at 0, so a call
    // that writes no flags reports 0.
    if (classFlags)
        *classFlags = flags;
    return Bytes(out.begin(), out.end());
}

// A stored geometry with nothing but its header.
mdlstored::Geometry Bare() {
    // A default Geometry may come with content of its own, so both lists are emptied before
    // encoding. What remains encodes to 48 bytes, which the first test asserts, and this gives the
    // edits below fixed offsets to work from.
    mdlstored::Geometry g;
    g.base.layered.clear();
    g.geosets.clear();
    return g;
}

// Adds nothing to the shared fixture; the name merely groups the expansion tests under one suite.
class MdlExpandTest : public TestContextClock {};

TEST_F(MdlExpandTest, HeaderSizesAndSectionLimits) {
    Bytes bare = mdlstored::EncodeGeometry(Bare());
    ASSERT_EQ(bare.size(), 48u);
    // The word at offset 36 of the stored header is what the expander hands back as class flags. A
    // distinctive value shows it is read from there and also copied through unchanged.
    mdlwriter::Poke32(bare, 36, 0xC0FFEE);
    bool ok = false;
    uint32_t classFlags = 0;
    Bytes out = Expand(bare, &ok, &classFlags);
    ASSERT_TRUE(ok);
    // The expanded header is 36 bytes longer than the stored one: 48 + 36 = 84. With no sections
    // present the added fields must be zero, and the first 48 bytes must match the input.
    ASSERT_EQ(out.size(), 84u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 48), bare);
    EXPECT_EQ(Bytes(out.begin() + 48, out.end()), Bytes(36, 0));
    EXPECT_EQ(classFlags, 0xC0FFEEu);

    // A chunk of 4 bytes is accepted and expands to nothing, whatever its content, whereas one of
    // 40 bytes is refused in the table below.
    out = Expand(Bytes(4, 0xAB), &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(out.empty());

    mdlstored::Geometry many = Bare();
    // 254 is the largest geoset count accepted; 255 is among the refused edits below. The expanded
    // header keeps the count at offset 68.
    many.geosets.resize(254);
    out = Expand(mdlstored::EncodeGeometry(many), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(MdlRead32(&out[68]), 254u);

    // One refused chunk: a label for the failure message and the change that turns an accepted
    // bare chunk into a bad one.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> edit;
    };
    // Builds an edit that sets one header byte. The inner lambda captures by value because the
    // offset and value are gone once poke8 has returned.
    auto poke8 = [](size_t at, uint8_t v) { return [=](Bytes& b) { b[at] = v; }; };
    const Case refused[] = {
        {"40 bytes", [](Bytes& b) { b.resize(40); }},
        {"a byte after the last section", [](Bytes& b) { b.push_back(0); }},
        {"255 layered materials", poke8(24, 255)},
        {"255 binary materials", poke8(25, 255)},
        {"128 stages", poke8(28, 128)},
        {"variant 8", [](Bytes& b) { mdlwriter::Poke32(b, 32, 8); }},
        {"256 binary constants", [](Bytes& b) { mdlwriter::Poke16(b, 26, 256); }},
        {"256 texture transforms", [](Bytes& b) { mdlwriter::Poke16(b, 30, 256); }},
        {"255 geosets", [](Bytes& b) {
             // Bit 0x8 of the section word at offset 8 announces geosets. Their count is the first
             // word after the 48-byte header, so the chunk grows to 52 bytes to hold it.
             mdlwriter::Poke32(b, 8, 0x8);
             b.resize(52, 0);
             mdlwriter::Poke32(b, 48, 255);
         }},
        {"five lights", [](Bytes& b) {
             // The chunk has room for five lights of 28 bytes, 52 + 140 = 192 bytes in total, so
             // the refusal cannot come from missing data.
             mdlwriter::Poke32(b, 8, 0x2);
             b.resize(52 + 5 * 28, 0);
             mdlwriter::Poke32(b, 48, 5);
         }},
        {"a cloth section of no cloths", [](Bytes& b) {
             // The section is announced by bit 0x20 and given 8 zero bytes, so it is present with
             // a cloth count of 0. A section that exists must hold something.
             mdlwriter::Poke32(b, 8, 0x20);
             b.resize(56, 0);
         }},
        {"streaks of 33 systems", [](Bytes& b) {
             // This section opens with two counts, 33 and 1, and the chunk is then sized for 33
             // entries of 16 bytes plus 84 bytes, 668 in total, so there is data behind both
             // counts.
             mdlwriter::Poke32(b, 8, 0x200);
             b.resize(56, 0);
             mdlwriter::Poke32(b, 48, 33);
             mdlwriter::Poke32(b, 52, 1);
             b.resize(56 + 33 * 16 + 84, 0);
         }},
        {"a collision layer count past 16 bits", [](Bytes& b) {
             // 0x10000 is the first value that does not fit in 16 bits. Cut to 16 bits it would
             // become 0, so it has to be refused before it is narrowed.
             mdlwriter::Poke32(b, 8, 0x10);
             b.resize(52, 0);
             mdlwriter::Poke32(b, 48, 0x10000);
         }},
    };
    for (const Case& c : refused) {
        // Encoding anew for each case keeps one edit from carrying over into the next.
        Bytes edited = mdlstored::EncodeGeometry(Bare());
        c.edit(edited);
        Expand(edited, &ok);
        EXPECT_FALSE(ok) << c.what;
    }
}

TEST_F(MdlExpandTest, PackedVectorsDecodeToUnitVectors) {
    // Two stored 16-bit words and the vector they stand for. The x word spans -1 to 1 over its
    // full range; y does so in its low 15 bits, and its top bit makes z negative. For words (0, 0)
    // both parts are -1, too long for a unit vector, so the result is scaled to -0.7071 each with
    // z at 0.
    struct Case {
        uint16_t x, y;
        float expected[3];
    } cases[] = {
        {32767, 16383, {0, 0, 1}},       {32768, 16384, {0, 0, 1}},        {32767, 16383 | 0x8000, {0, 0, -1}},
        {65535, 16383, {1, 0, 0}},       {32767, 32767, {0, 1, 0}},        {0, 0, {-0.7071f, -0.7071f, 0}},
    };
    for (const Case& c : cases) {
        // The words are laid out as four bytes because the decoder takes the stored form, not two
        // integers.
        uint8_t packed[4];
        memcpy(packed, &c.x, 2);
        memcpy(packed + 2, &c.y, 2);
        float v[3];
        MdlDecompUnpackVector(packed, v);
        // An exact zero cannot be stored: 32767 of 65535 maps to about -0.000015. The comparison
        // therefore allows a tolerance of 0.001.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.expected[i], 1e-3f) << c.x << ", " << c.y << " [" << i << "]";
    }
}

// A stored geoset written out field by field (no builder), with one set of
// texture coordinates whose u runs are (2, 1) with integer parts (0, 3).
TEST_F(MdlExpandTest, TextureRunsAndTheExpandedGeoset) {
    // Building the bytes by hand fixes the offsets that the refusals at the end rely on: 32 bytes
    // of head, 6 of indices, 36 of positions, 12 of packed normals, then the texture runs.
    mdlwriter::Out o;
    for (uint32_t w : {0x20u, 7u, 3u, 3u, 1u, 1u, 1u, 1u})  // flags, material, counts
        o.U32(w);
    for (uint16_t i : {0, 1, 2})
        o.U16(i);
    const float positions[9] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    o.Raw(positions, sizeof positions);
    for (int v = 0; v < 3; ++v)
        o.U32(32767 | (16383u << 16));  // +z
    // Run data comes in the order counts, lengths, integer parts, fractions. The u lengths 2 and 1
    // and the single v length 3 each add up to the three vertices.
    o.U16(2);  // u runs
    o.U16(1);  // v runs
    o.U16(2);
    o.U16(1);
    o.U16(3);
    o.U16(0);
    o.U16(3);
    o.U16(0xFFFF);  // v's integer part -1
    // One u and one v fraction per vertex, in units of 1/65535. They are added to the integer part
    // of the run the vertex falls in.
    for (uint16_t f : {0, 32768, 65535}) {
        o.U16(f);
        o.U16(0);
    }
    // One group covering all three vertices and using one transform. The counts and the id are
    // narrow here and widen to 32-bit words in the expanded geoset.
    o.U16(3);  // group vertices
    o.U8(1);
    o.U8(9);  // transform id
    o.U32(2);  // seam: vertex 2, keys
    o.U32(0xA);
    o.U32(0xB);

    TArray<uint8_t> out;
    const uint8_t* cursor = o.b.data();
    // The cursor is passed by address and must end exactly behind the geoset, since a following
    // geoset would start there.
    ASSERT_TRUE(MdlDecompExpandGeoset(&cursor, o.b.data() + o.b.size(), &out, false, 0, 0));
    EXPECT_EQ(cursor, o.b.data() + o.b.size());
    const uint8_t* h = out.Ptr();
    EXPECT_EQ(MdlRead16(h), 7u);
    EXPECT_EQ(MdlRead16(h + 2), 1u);  // from geoset flag 0x20
    // The index count appears once per level of detail. No level is reduced here, so the three
    // counts are equal and one index list serves them.
    EXPECT_EQ(MdlRead32(h + 4), 3u);
    EXPECT_EQ(MdlRead32(h + 8), 3u);
    EXPECT_EQ(MdlRead32(h + 12), 3u);
    EXPECT_EQ(MdlRead32(h + 20), MDL_FVF_POSITION | MDL_FVF_NORMAL | MDL_FVF_TEXCOORD0);
    // Position and normal take 12 bytes each and one coordinate pair takes 8, hence 32. The stride
    // is asserted first because the reads below step by it.
    uint32_t stride = GrFvfGetVertexSize(MdlFvfToGrFvf(MdlRead32(h + 20)));
    ASSERT_EQ(stride, 32u);
    // Head 36, indices 6, vertices 96, group and transform id 8, seam 12: 158 bytes.
    ASSERT_EQ(out.Count(), 36u + 6 + 3 * stride + 8 + 12);
    const uint8_t* vertices = h + 36 + 6;
    // Vertices 0 and 1 are in the run with integer part 0, giving 0 and 32768/65535, about 0.5.
    // Vertex 2 is in the run with integer part 3 and has fraction 65535/65535, giving 3 + 1 = 4.
    const float expectedU[3] = {0, 0.5f, 4};
    for (int v = 0; v < 3; ++v) {
        EXPECT_NEAR(MdlReadF32(vertices + v * stride + 24), expectedU[v], 1e-4f) << v;
        EXPECT_EQ(MdlReadF32(vertices + v * stride + 28), -1.0f) << v;
        EXPECT_NEAR(MdlReadF32(vertices + v * stride + 20), 1.0f, 1e-3f) << v;  // normal z
    }
    EXPECT_EQ(MdlRead32(vertices + 3 * stride), 1u);
    EXPECT_EQ(MdlRead32(vertices + 3 * stride + 4), 9u);
    EXPECT_EQ(MdlRead32(vertices + 3 * stride + 8), 2u);

    // Runs that end before the elements do, an index past the vertices and a
    // seam on a vertex that is not there are refused.
    auto refused = [&](size_t at, uint16_t value) {
        // Every refusal starts from a copy of the good bytes and overwrites a single 16-bit value,
        // so that value alone causes it.
        Bytes edited = o.b;
        mdlwriter::Poke16(edited, at, value);
        TArray<uint8_t> ignored;
        const uint8_t* c = edited.data();
        return !MdlDecompExpandGeoset(&c, edited.data() + edited.size(), &ignored, false, 0, 0);
    };
    // Offset 86, the first byte of run data. Four bytes further, behind the two run counts, is the
    // first u length; changing it from 2 to 1 makes the u runs cover 1 + 1 = 2 vertices.
    size_t runs = 32 + 6 + 36 + 12;
    EXPECT_TRUE(refused(runs + 4, 1)) << "u runs cover two of three";
    EXPECT_TRUE(refused(32 + 4, 3)) << "index 3 of 3 vertices";
    // The seam fills the last 12 bytes and begins with its vertex number, so this offset hits that
    // number.
    EXPECT_TRUE(refused(o.b.size() - 12, 3)) << "seam on vertex 3";
}

// A flat square of 8 x 8 cells with a bump in the middle, one geoset.
mdlstored::Geoset Field(uint32_t geoFlags) {
    // 9 x 9 points give 81 vertices, and 64 cells of two triangles give 384 indices. Everything
    // but the raised point at (4, 4) is flat, which leaves a simplifier plenty to remove.
    mdlstored::Geoset g;
    g.geoFlags = geoFlags;
    g.positions.clear();
    g.indices.clear();
    for (int y = 0; y <= 8; ++y)
        for (int x = 0; x <= 8; ++x)
            g.positions.push_back({x * 10.0f, y * 10.0f, (x == 4 && y == 4) ? 5.0f : 0.0f});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // A row holds 9 vertices, so from corner a the neighbour in x is a + 1, the one in y
            // is a + 9 and the opposite corner is a + 10.
            uint16_t a = (uint16_t)(y * 9 + x);
            g.indices.insert(g.indices.end(), {a, (uint16_t)(a + 1), (uint16_t)(a + 10), a, (uint16_t)(a + 10),
                                               (uint16_t)(a + 9)});
        }
    // The group must account for all 81 vertices.
    g.groupVertices = {81};
    return g;
}

TEST_F(MdlExpandTest, DetailLevelsAreStoredWhenTheySaveATenth) {
    // geoFlags can switch a level off, and an error of 0 means the level is not asked for. The two
    // booleans say whether a level gets a list of its own.
    struct Case {
        uint32_t geoFlags;
        float    lod1, lod2;
        bool     level1Stored, level2Stored;
    } cases[] = {
        {0x6, 5, 5, false, false},    // both levels switched off: no adjacency, no lists
        {0x2, 5, 5, false, true},     // the first off: the second is stored, from the full mesh
        {0x0, 0, 5, false, true},     // the first level not asked for
        {0x0, 5, 5, true, false},     // equal errors: the second level equals the first
    };
    for (const Case& c : cases) {
        mdlstored::Geometry g;
        g.base.layered.resize(1);
        g.geosets = {Field(c.geoFlags)};
        g.lodError1 = c.lod1;
        g.lodError2 = c.lod2;
        bool ok = false;
        Bytes out = Expand(mdlstored::EncodeGeometry(g), &ok);
        ASSERT_TRUE(ok) << c.geoFlags;
        // The material with one layer takes 8 + 9 = 17 bytes, so the geoset head lies at 84 + 17 =
        // 101.
        const uint8_t* head = &out[84 + 8 + 9];  // after the header and the material
        uint32_t counts[3] = {MdlRead32(head + 4), MdlRead32(head + 8), MdlRead32(head + 12)};
        EXPECT_EQ(counts[0], 384u);
        // A level that is not stored repeats the count of the level before it, so a difference in
        // counts is how a reader knows that a separate list exists.
        EXPECT_EQ(counts[1] != counts[0], c.level1Stored) << c.geoFlags << " " << counts[1];
        EXPECT_EQ(counts[2] != counts[1], c.level2Stored) << c.geoFlags << " " << counts[2];
        if (c.level1Stored || c.level2Stored) {
            // Below nine tenths of 384 means fewer than 345.6 indices, so at most 345, or 115
            // triangles.
            EXPECT_LT(counts[2] * 10, counts[0] * 9u);
        }
        // The lists stored are what the counts say, over the geoset's vertices.
        size_t lists = counts[0] + (c.level1Stored ? counts[1] : 0) + (counts[2] != counts[1] ? counts[2] : 0);
        uint32_t stride = GrFvfGetVertexSize(MdlFvfToGrFvf(MdlRead32(head + 20)));
        // The last 8 bytes are the one group and its one transform id; there are no seams.
        EXPECT_EQ(out.size(), 84 + 17 + 36 + 2 * lists + 81 * stride + 8 + 0u);
        for (size_t i = 0; i < lists; ++i)
            EXPECT_LT(MdlRead16(head + 36 + 2 * i), 81u);
    }
}

// ---- cloth ----

struct ClothView {
    // One expanded cloth record, decoded for the tests. n is the number of vertices and r the
    // number kept by the reduced mesh; kept vertices come first, so those from r to n - 1 are the
    // dropped ones. Each dropped vertex has three entries in barycentric and three in corners.
    uint8_t  flags;
    uint32_t n, indexCount, k, anchors, weights, edges, reducedEdges, r, reducedIndexCount;
    uint64_t size;
    std::vector<float> weightValues, lengths;
    std::vector<uint16_t> edgePairs, reduced;
    std::vector<float> barycentric;
    std::vector<uint16_t> corners;
    std::vector<float> positions;
};

// Reads the expanded records after the section head.
std::vector<ClothView> ReadCloths(const Bytes& bytes) {
    std::vector<ClothView> cloths;
    size_t at = 0;
    // 46 bytes is the fixed head. Its fields are packed, with 32-bit values at offsets such as 22
    // and 26, so they go through the read helpers instead of a struct.
    while (at + 46 <= bytes.size()) {
        const uint8_t* r = &bytes[at];
        ClothView c;
        uint32_t groups = MdlRead32(r), tids = MdlRead32(r + 4);
        c.flags = r[12];
        uint32_t sets = r[19];
        c.n = MdlRead16(r + 20);
        c.indexCount = MdlRead32(r + 22);
        c.k = MdlRead32(r + 26);
        c.anchors = MdlRead32(r + 30);
        c.weights = MdlRead16(r + 34);
        c.edges = MdlRead16(r + 36);
        c.reducedEdges = MdlRead16(r + 38);
        c.r = MdlRead16(r + 40);
        c.reducedIndexCount = MdlRead32(r + 42);
        // With flag 0x40 there is one extra word per vertex, otherwise one for each of k. A vertex
        // is a 12-byte position plus 8 bytes for every coordinate set.
        uint64_t words = (c.flags & 0x40) ? c.n : c.k, stride = 12 + 8 * sets;
        // Flag 0x02 marks a cloth without a reduced mesh, and then no placement data follows,
        // whatever n and r say.
        uint64_t t = (c.flags & 0x02) ? 0 : c.n - c.r;
        // An edge costs 8 bytes, a pair of indices and a length; a dropped vertex costs 18, three
        // float weights and three 16-bit corners. Six edges, for example, take 48 bytes.
        c.size = 46 + 4 * (groups + tids + words + c.weights) + c.n * stride +
                 2 * (c.indexCount + c.reducedIndexCount) + 8 * (c.edges + c.reducedEdges) + 36 * c.anchors + 18 * t;
        // A record that claims more than is left ends the walk, and the check after the loop then
        // reports the leftover bytes.
        if (at + c.size > bytes.size())
            break;
        const uint8_t* p = r + 46 + 4 * (groups + tids + words);
        for (uint32_t v = 0; v < c.n; ++v)
            for (int i = 0; i < 3; ++i)
                c.positions.push_back(MdlReadF32(p + v * stride + 4 * i));
        p += c.n * stride + 2 * c.indexCount + 36 * c.anchors;
        for (uint32_t i = 0; i < c.weights; ++i)
            c.weightValues.push_back(MdlReadF32(p + 4 * i));
        p += 4 * c.weights;
        for (uint32_t i = 0; i < 2 * c.edges; ++i)
            c.edgePairs.push_back(MdlRead16(p + 2 * i));
        // Edge pairs and edge lengths are two separate arrays, not interleaved, so the lengths
        // start after all the pairs.
        p += 4 * c.edges;
        for (uint32_t i = 0; i < c.edges; ++i)
            c.lengths.push_back(MdlReadF32(p + 4 * i));
        p += 4 * c.edges + 8 * c.reducedEdges;
        for (uint32_t i = 0; i < c.reducedIndexCount; ++i)
            c.reduced.push_back(MdlRead16(p + 2 * i));
        p += 2 * c.reducedIndexCount;
        for (uint64_t i = 0; i < 3 * t; ++i)
            c.barycentric.push_back(MdlReadF32(p + 4 * i));
        p += 12 * t;
        for (uint64_t i = 0; i < 3 * t; ++i)
            c.corners.push_back(MdlRead16(p + 2 * i));
        cloths.push_back(c);
        at += (size_t)c.size;
    }
    // EXPECT is used here because the ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(at, bytes.size()) << "the records fill the section";
    return cloths;
}

ClothView ExpandCloth(const mdlstored::Cloth& cloth, bool* ok) {
    mdlwriter::Out o;
    mdlstored::PutCloth(o, cloth);
    TArray<uint8_t> out;
    *ok = MdlDecompCloth(1, o.b.data(), o.b.data() + o.b.size(), &out) != 0;
    std::vector<ClothView> views = ReadCloths(Bytes(out.begin(), out.end()));
    // Value initialization zeroes the counts, so a caller that gets no record sees 0 everywhere
    // instead of stray values.
    return views.empty() ? ClothView() : views[0];
}

// A cloth grid of side x side cells hanging from its first row (locked).
mdlstored::Cloth Curtain(uint16_t side) {
    // Locked vertices are the leading ones in the array. Writing the top row first and locking
    // side + 1 vertices pins exactly that row; Curtain(6) has 49 vertices, 7 of them locked.
    mdlstored::Cloth c;
    c.positions.clear();
    c.indices.clear();
    c.locked = (uint16_t)(side + 1);
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            c.positions.push_back({x * 10.0f, -y * 10.0f, 0});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint16_t a = (uint16_t)(y * (side + 1) + x), b = (uint16_t)(a + side + 1);
            c.indices.insert(c.indices.end(), {a, b, (uint16_t)(a + 1), (uint16_t)(a + 1), b, (uint16_t)(b + 1)});
        }
    return c;
}

TEST_F(MdlExpandTest, ClothRecordsOfTheSmallCases) {
    bool ok = false;
    // Every vertex locked: nothing to reduce and no constraint to keep.
    mdlstored::Cloth locked;
    locked.locked = 3;
    ClothView v = ExpandCloth(locked, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.flags & 0x02, 0x02);
    EXPECT_EQ(v.edges, 0u);
    EXPECT_EQ(v.weights, 0u);

    // Two triangles on a side, bending on: five edges and one across.
    mdlstored::Cloth pair;
    // Bending adds a constraint between the two corners facing each other across a shared edge.
    // The triangles have edges 0-1, 1-2, 0-2, 1-3 and 2-3; the extra one joins 0 and 3, comes last
    // and is sqrt(200) long, about 14.14.
    pair.flags = 0x02;
    pair.bending = 1;
    pair.positions = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 0}};
    pair.indices = {0, 1, 2, 2, 1, 3};
    pair.weights = {{2, 255}};
    v = ExpandCloth(pair, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.edges, 6u);
    ASSERT_EQ(v.edgePairs.size(), 12u);
    EXPECT_EQ(std::vector<uint16_t>(v.edgePairs.end() - 2, v.edgePairs.end()), std::vector<uint16_t>({0, 3}));
    EXPECT_NEAR(v.lengths.back(), sqrtf(200), 1e-4f);
    // Weights exist for the unlocked vertices 1, 2 and 3. The stored weight 255 on vertex 2
    // becomes 1.0, and vertices without a stored weight get 0.
    EXPECT_EQ(v.weightValues, std::vector<float>({0.0f, 1.0f, 0.0f}));

    // No locked vertex: the reduced mesh cannot be held, only the full one stays.
    mdlstored::Cloth loose = Curtain(4);
    loose.locked = 0;
    v = ExpandCloth(loose, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.flags & 0x02, 0x02);
    EXPECT_EQ(v.reducedIndexCount, 0u);

    // Refused: a weight on a locked vertex, an index past the vertices, more
    // sets than the vertex format holds.
    mdlstored::Cloth bad = pair;
    bad.weights = {{0, 10}};
    ExpandCloth(bad, &ok);
    EXPECT_FALSE(ok) << "weight on a locked vertex";
    bad = pair;
    // The pair has vertices 0 to 3, so 4 is the first index out of range.
    bad.indices[5] = 4;
    ExpandCloth(bad, &ok);
    EXPECT_FALSE(ok) << "index 4";
    bad = pair;
    bad.sets = 9;
    ExpandCloth(bad, &ok);
    EXPECT_FALSE(ok) << "nine sets";
}

TEST_F(MdlExpandTest, AReducedClothPlacesTheVerticesItDropsOnItsTriangles) {
    bool ok = false;
    mdlstored::Cloth curtain = Curtain(6);
    curtain.flags = 0x40;
    // Flag 0x40 promises a word per vertex, so 49 are supplied; the record size would not add up
    // otherwise.
    for (uint32_t i = 0; i < curtain.positions.size(); ++i)
        curtain.words.push_back(1000 + i);
    ClothView v = ExpandCloth(curtain, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(v.flags & 0x02, 0) << "the reduction holds";
    EXPECT_LT(v.reducedIndexCount, v.indexCount);
    EXPECT_EQ(v.k, 7u);
    EXPECT_LE(v.r, v.n);
    ASSERT_EQ(v.barycentric.size(), 3u * (v.n - v.r));
    // Each dropped vertex must be the weighted sum of its three corners, with weights adding to 1.
    // The corners must themselves be kept vertices, below r, since a dropped one would have no
    // simulated place to start from.
    for (uint32_t t = 0; t < v.n - v.r; ++t) {
        const float* w = &v.barycentric[3 * t];
        EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-4f) << t;
        for (int axis = 0; axis < 3; ++axis) {
            float placed = 0;
            for (int c = 0; c < 3; ++c)
                placed += w[c] * v.positions[3 * v.corners[3 * t + c] + axis];
            EXPECT_NEAR(placed, v.positions[3 * (v.r + t) + axis], 1e-3f) << "vertex " << v.r + t;
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_LT(v.corners[3 * t + c], v.r);
    }
    for (uint16_t i : v.reduced)
        EXPECT_LT(i, v.r);
    // The locked row keeps its places.
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(v.positions[3 * i], i * 10.0f);

    // An island that no locked vertex holds: the reduced mesh is refused.
    mdlstored::Cloth island = Curtain(4);
    // The island's vertices follow the 25 of the curtain. They lie at x = 100 and beyond, away
    // from the curtain's 0 to 40, and share no index with it.
    uint16_t base = (uint16_t)island.positions.size();
    for (auto p : {std::array<float, 3>{100, 0, 0}, {110, 0, 0}, {100, -10, 0}, {110, -10, 0}})
        island.positions.push_back(p);
    island.indices.insert(island.indices.end(), {base, (uint16_t)(base + 2), (uint16_t)(base + 1),
                                                 (uint16_t)(base + 1), (uint16_t)(base + 2), (uint16_t)(base + 3)});
    MdlLogLines log;
    v = ExpandCloth(island, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(v.flags & 0x02, 0x02);
    EXPECT_EQ(v.reducedIndexCount, 0u);
    std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("is not connected to a locked vertex."), std::string::npos) << lines[0];
}

TEST_F(MdlExpandTest, ClothValidation) {
    // Vertex 0 is the locked one. Edges lead from it to 1 and 2, and from there to 3, so the whole
    // mesh hangs together.
    const uint16_t held[] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(ClothValidate(4, 6, held, 1));
    EXPECT_FALSE(ClothValidate(4, 6, held, 0)) << "nothing locked";
    // With five vertices all locked, vertex 4 belongs to no triangle, and that alone fails the
    // check.
    EXPECT_FALSE(ClothValidate(5, 6, held, 5)) << "a locked vertex outside the mesh";
    // Starting from vertex 0 the walk reaches 1 and 2 but not the second triangle. One edge of it
    // is reported, (3, 4), and not all three.
    const uint16_t apart[] = {0, 1, 2, 3, 4, 5};
    MdlLogLines log;
    EXPECT_FALSE(ClothValidate(6, 6, apart, 1));
    EXPECT_EQ(log.Take(), std::vector<std::string>({"Cloth edge (3, 4) is not connected to a locked vertex."}));
    EXPECT_FALSE(ClothValidate(4, 6, apart, 1)) << "indices past the vertices";
}

}  // namespace mdlexpand_test
