// Vertex formats: sizes, packing, conversion through the registered
// converters and the general path, depths and texture-coordinate transforms.
#include "engine/gr/grfvf.h"
#include "vxtest.h"

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

namespace grfvf_test {

// The size by walking the bits one by one.
uint32_t SizeByBits(uint32_t fvf) {
    // Bytes of the fields at bits 0 to 7, where bit 7 takes none; each texture set at bits 8 to 15
    // takes 8. Bits from 16 up are not looked at. 0x0105 gives 12 + 12 + 8 = 32.
    static const uint32_t s_bytes[8] = {12, 4, 12, 4, 12, 12, 12, 0};
    uint32_t size = 0;
    for (uint32_t bit = 0; bit < 16; ++bit)
        if (fvf >> bit & 1)
            size += bit < 8 ? s_bytes[bit] : 8;
    return size;
}

TEST(GrFvf, VertexSizesAndSetCounts) {
    for (uint32_t fvf = 0; fvf < 0x10000; ++fvf)
        ASSERT_EQ(GrFvfGetVertexSize(fvf), SizeByBits(fvf)) << std::hex << fvf;
    const uint32_t examples[][2] = {{0x1, 12},   {0x5, 24},   {0x105, 32}, {0x107, 36}, {0x305, 40},    {0x705, 48},
                                    {0xF05, 56}, {0x141, 32}, {0x337, 68}, {0x343, 44}, {0x80, 0}, {0x10005, 24}};
    for (const auto& e : examples)
        EXPECT_EQ(GrFvfGetVertexSize(e[0]), e[1]) << std::hex << e[0];
    // The count goes by the highest set present, not by how many bits are set: 0x8001 has only set
    // 7 yet counts 8.
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0005), 0u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0105), 1u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x0705), 3u);
    EXPECT_EQ(GR_FVF_TEXCOORD_COUNT(0x8001), 8u);
    // Fields lie in bit order, so set 0 follows position, group, normal and the two fields at bits
    // 4 and 5: 12 + 4 + 12 + 12 + 12 = 52.
    EXPECT_EQ(GrFvfGetOffset(0x0F37, GR_FVF_TEXCOORD0), 52u);
    uint32_t fvf, size;
    GrFvfMake(true, 2, 3, &fvf, &size);
    EXPECT_EQ(fvf, 0x0307u);
    EXPECT_EQ(size, 44u);
    GrFvfMake(false, 0, 1, &fvf, &size);
    EXPECT_EQ(fvf, 0x0001u);
}

TEST(GrFvf, PackedVectors) {
    // x goes to bits 16 to 23, y to bits 8 to 15 and z to the low byte, with the top byte 0. A
    // component of 0.5 gives 256 * (0.5 + 0.49999952 * 0.5) = 191.9999, cut to 0xBF. The factor
    // just under 0.5 keeps 1 at 0xFF instead of letting it reach 256.
    const struct {
        GrVec3 v;
        uint32_t word;
    } cases[] = {
        {{0, 0, 1}, 0x008080FF}, {{-1, 0, 0}, 0x00008080}, {{1, 1, 1}, 0x00FFFFFF}, {{1, 0, 0}, 0x00FF8080},
        {{0, 1, 0}, 0x0080FF80}, {{-1, -1, -1}, 0},         {{0.5f, -0.5f, 0}, 0x00BF4080},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GrFvfPackVector(c.v), c.word) << c.v.x << " " << c.v.y << " " << c.v.z;
    // Over the whole range: rising, and within the single-precision rounding
    // of floor(256 (0.5 + k c)).
    uint32_t previous = 0;
    for (int i = -1000; i <= 1000; ++i) {
        float c = i / 1000.0f;
        uint32_t word = GrFvfPackVector({0, 0, c});
        ASSERT_EQ(word >> 8, 0x8080u) << c;
        double exact = 256 * (0.5 + 0.4999995231628418 * c);
        ASSERT_LE(fabs((word & 0xFF) - floor(exact)), 1.0) << c;
        ASSERT_GE(word & 0xFF, previous) << c;
        previous = word & 0xFF;
    }
}

GrMatrix RandomMatrix(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-2, 2);
    GrMatrix m;
    for (auto& row : m.m)
        for (float& v : row)
            v = unit(random);
    // The entries are arbitrary, so both flags are set; code that goes by the flags, as the
    // texture-coordinate transform does, may then not leave out the off-diagonal terms.
    m.flags = GR_MATRIX_ROTATE | GR_MATRIX_SCALE;
    return m;
}

// Random vertices of a format: directions within -1..1, groups 0 to 255 and
// some above (only the low byte counts).
std::vector<uint8_t> RandomVertices(std::mt19937& random, uint32_t fvf, uint32_t count) {
    std::uniform_real_distribution<float> value(-1, 1);
    std::vector<uint8_t> bytes(GrFvfGetVertexSize(fvf) * count);
    uint8_t* at = bytes.data();
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t bit = 1; bit <= 0x8000; bit <<= 1) {
            if (!(fvf & bit))
                continue;
            uint32_t bytesOf = GrFvfGetVertexSize(bit);
            // These fields are packed words, so random bits will do. The others get real floats,
            // since random bits there could be NaN or infinite and upset the arithmetic being
            // compared.
            if (bit == GR_FVF_GROUP || bit == GR_FVF_DIFFUSE || bit == GR_FVF_TANGENT_FRAME) {
                for (uint32_t w = 0; w < bytesOf / 4; ++w) {
                    uint32_t word = (uint32_t)random();
                    if (bit == GR_FVF_GROUP)
                        word &= 0x3FF;
                    memcpy(at + 4 * w, &word, 4);
                }
            } else {
                for (uint32_t f = 0; f < bytesOf / 4; ++f) {
                    float v = value(random);
                    memcpy(at + 4 * f, &v, 4);
                }
            }
            at += bytesOf;
        }
    }
    return bytes;
}

// Every registered converter writes exactly what the general path writes,
// and exactly count vertices: the guard bytes around the output stay.
TEST(GrFvf, RegisteredConvertersMatchTheGeneralPath) {
    std::mt19937 random(47);
    std::vector<GrMatrix> matrices(256);
    for (GrMatrix& m : matrices)
        m = RandomMatrix(random);
    const uint32_t count = 37, guard = 64;
    unsigned converters = 0;
    for (const GrFvfConverter* c = GrFvfConverterNext(nullptr); c; c = GrFvfConverterNext(c), ++converters) {
        // Looking a converter up by its own formats and transform flag must give itself back,
        // which also shows that no two share the same key.
        EXPECT_EQ(GrFvfConverterFind(c->m_destFvf, c->m_sourceFvf, c->m_transform != 0), c);
        std::vector<uint8_t> source = RandomVertices(random, c->m_sourceFvf, count);
        uint32_t bytes = GrFvfGetVertexSize(c->m_destFvf) * count;
        // The two fills differ, so a byte that neither path writes shows up as a mismatch.
        std::vector<uint8_t> fast(bytes + 2 * guard, 0xA5), slow(bytes + 2 * guard, 0x5A);
        uint8_t* stop = c->m_convert(fast.data() + guard, source.data(), count, matrices.data(), 256);
        EXPECT_EQ(stop, fast.data() + guard + bytes) << std::hex << c->m_destFvf << " from " << c->m_sourceFvf;
        GrFvfConvertGeneral(slow.data() + guard, c->m_destFvf, source.data(), c->m_sourceFvf, count, matrices.data(),
                            256, c->m_transform != 0);
        // The comparison is bitwise: a converter that sums in another order and rounds differently
        // fails, even if its result is equally close.
        EXPECT_EQ(memcmp(fast.data() + guard, slow.data() + guard, bytes), 0)
            << std::hex << c->m_destFvf << " from " << c->m_sourceFvf << " transform " << c->m_transform;
        for (uint32_t i = 0; i < guard; ++i) {
            ASSERT_EQ(fast[i], 0xA5);
            ASSERT_EQ(fast[guard + bytes + i], 0xA5);
        }
    }
    // Adding or removing a converter means changing this number. It also keeps the loop above from
    // passing on an empty list.
    EXPECT_EQ(converters, 44u);
    EXPECT_EQ(GrFvfConverterFind(0x0105, 0x0105, false), nullptr);
}

// Single vertices through GrFvfConvertEx, table of what the rules give.
TEST(GrFvf, ConversionRules) {
    GrMatrix scale2;  // scale 2, move by (1, 2, 3)
    const float r0[4] = {2, 0, 0, 1}, r1[4] = {0, 2, 0, 2}, r2[4] = {0, 0, 2, 3};
    GrMatrixFromRows(&scale2, r0, r1, r2);
    // With six records, a group word of 0x105 has low byte 5 and picks the last one, while 6 is
    // out of range and falls back to record 0.
    GrMatrix matrices[6];
    for (GrMatrix& m : matrices)
        GrMatrixIdentity(&m);
    matrices[5] = scale2;

    struct Case {
        const char* name;
        uint32_t destFvf, sourceFvf;
        bool force;
        std::vector<float> source, expected;  // words as floats or bit patterns
    };
    auto word = [](uint32_t w) {
        float f;
        memcpy(&f, &w, 4);
        return f;
    };
    // In the group case scale2 takes position (1, 1, 1) to (2 + 1, 2 + 2, 2 + 3) = (3, 4, 5). The
    // normal is scaled but not moved, so (0, 0, 1) becomes (0, 0, 2). The matrix is applied
    // because the destination drops the group; where both formats are equal and nothing is forced,
    // the vertex is copied along with its group word.
    const Case cases[] = {
        {"equal formats copy", 0x0105, 0x0105, false, {1, 2, 3, 0, 0, 1, 0.5f, 0.25f}, {1, 2, 3, 0, 0, 1, 0.5f, 0.25f}},
        {"forced: record 0", 0x0105, 0x0105, true, {1, 2, 3, 0, 0, 1, 0.5f, 0.25f}, {1, 2, 3, 0, 0, 1, 0.5f, 0.25f}},
        {"group resolved, normal scaled not renormalised", 0x0105, 0x0107, false,
         {1, 1, 1, word(0x105), 0, 0, 1, 0.5f, 0.25f}, {3, 4, 5, 0, 0, 2, 0.5f, 0.25f}},
        {"equal group formats copy", 0x0107, 0x0107, false, {1, 1, 1, word(0x105), 0, 0, 1, 0.5f, 0.25f},
         {1, 1, 1, word(0x105), 0, 0, 1, 0.5f, 0.25f}},
        {"diffuse added as 0", 0x0009, 0x0001, false, {1, 2, 3}, {1, 2, 3, word(0)}},
        {"set 2 added as zeros", 0x0705, 0x0305, false, {1, 2, 3, 0, 1, 0, 5, 6, 7, 8},
         {1, 2, 3, 0, 1, 0, 5, 6, 7, 8, 0, 0}},
        {"frame packed", 0x0141, 0x0135, false, {1, 2, 3, 0, 0, 1, 1, 0, 0, 0, 1, 0, 9, 9},
         {1, 2, 3, word(0x008080FF), word(0x00FF8080), word(0x0080FF80), 9, 9}},
        {"no normal from a frame", 0x0105, 0x0141, false, {1, 2, 3, word(0x008080FF), word(1), word(2), 9, 8},
         {1, 2, 3, 0, 0, 0, 9, 8}},
        {"group beyond the matrices: record 0", 0x0001, 0x0003, false, {1, 2, 3, word(0x06)}, {1, 2, 3}},
    };
    for (const Case& test : cases) {
        ASSERT_EQ(test.source.size() * 4, GrFvfGetVertexSize(test.sourceFvf)) << test.name;
        ASSERT_EQ(test.expected.size() * 4, GrFvfGetVertexSize(test.destFvf)) << test.name;
        // Written as vertex 1: vertex 0 and the word after vertex 1 stay.
        size_t words = test.expected.size();
        std::vector<float> out(2 * words + 1, -7.0f);
        GrFvfConvertEx(out.data(), 1, test.destFvf, test.source.data(), test.sourceFvf, 1, matrices, 6, test.force);
        EXPECT_EQ(out[words - 1], -7.0f) << test.name;
        EXPECT_EQ(out.back(), -7.0f) << test.name;
        EXPECT_EQ(memcmp(out.data() + words, test.expected.data(), 4 * words), 0) << test.name;
    }

    // Groups 256 and 0 pick the same matrix; a count of 0 writes nothing.
    const float a[4] = {1, 1, 1, word(256)}, b[4] = {1, 1, 1, word(0)};
    float outA[3], outB[3], untouched[3] = {-1, -1, -1};
    matrices[0] = scale2;
    GrFvfConvert(outA, 0x0001, a, 0x0003, 1, matrices, 6);
    GrFvfConvert(outB, 0x0001, b, 0x0003, 1, matrices, 6);
    EXPECT_EQ(memcmp(outA, outB, 12), 0);
    EXPECT_EQ(outA[0], 3.0f);
    GrFvfConvert(untouched, 0x0005, a, 0x0003, 0, matrices, 6);
    EXPECT_EQ(untouched[0], -1.0f);

    // A forced transform needs a destination without the group word, even when both formats are
    // equal.
    EXPECT_ASSERTION(GrFvfConvertEx(outA, 0, 0x0003, a, 0x0003, 1, matrices, 6, true),
                     "!transform || !(destFvf & GR_FVF_GROUP)");
}

TEST(GrFvf, DepthsTakeTheWholeGroupWordWithinThePlanes) {
    const float planes[2][4] = {{0, 0, 1, 0}, {1, 0, 0, -10}};
    float vertices[3][4] = {{5, 0, 7, 0}, {5, 0, 7, 0}, {5, 0, 7, 0}};
    // A depth is the plane's first three values dotted with the position, plus the fourth: plane 1
    // gives 5 - 10 = -5 and plane 0 gives z = 7. The conversions use only the low byte of the
    // group, but here 0x101 is taken whole; cut to its low byte, it would pick plane 1 and give
    // -5.
    const uint32_t groups[3] = {1, 0x101, 1000};  // plane 1, then beyond the planes: plane 0
    for (int i = 0; i < 3; ++i)
        memcpy(&vertices[i][3], &groups[i], 4);
    float depths[3];
    GrFvfComputeDepths(depths, vertices, 0x0003, 3, planes, 2);
    EXPECT_EQ(depths[0], -5.0f);
    EXPECT_EQ(depths[1], 7.0f);
    EXPECT_EQ(depths[2], 7.0f);
}

TEST(GrFvf, TextureCoordinateTransforms) {
    struct Case {
        const char* name;
        float m00, m01, m03, m10, m11, m13;
        uint32_t flags;
        float u, v;
    } cases[] = {
        {"translation 0 leaves the set", 1, 0, 0, 0, 1, 0, 0, 0.5f, 0.25f},
        {"translation", 1, 0, 0.5f, 0, 1, -1, 0, 1.0f, -0.75f},
        {"scale", 2, 9, 1, 9, 4, 0, GR_MATRIX_SCALE, 2.0f, 1.0f},  // off-diagonals ignored
        {"rotation", 0, -1, 0, 1, 0, 0, GR_MATRIX_ROTATE, -0.25f, 0.5f},
    };
    for (const Case& test : cases) {
        float vertices[2][7] = {{1, 2, 3, 9, 9, 0.5f, 0.25f}, {1, 2, 3, 9, 9, 0.5f, 0.25f}};  // 0x0301
        GrMatrix m;
        GrMatrixIdentity(&m);
        m.m[0][0] = test.m00, m.m[0][1] = test.m01, m.m[0][3] = test.m03;
        m.m[1][0] = test.m10, m.m[1][1] = test.m11, m.m[1][3] = test.m13;
        // The flags decide which entries are used. With GR_MATRIX_SCALE, u = 2 * 0.5 + 1 = 2 and
        // the 9 is skipped; with GR_MATRIX_ROTATE, u = -1 * 0.25 and v = 1 * 0.5.
        m.flags = test.flags;
        GrFvfTransformTexCoords(vertices, 1, 0x0301, 1, 1, m);
        EXPECT_EQ(vertices[1][5], test.u) << test.name;
        EXPECT_EQ(vertices[1][6], test.v) << test.name;
        EXPECT_EQ(vertices[0][5], 0.5f) << test.name << ": vertex 0 is not in the range";
        EXPECT_EQ(vertices[1][3], 9.0f) << test.name << ": set 0 is not touched";
    }
    float vertex[5] = {};
    GrMatrix m;
    GrMatrixIdentity(&m);
    // 0x0101 has set 0 only, so set 1 is out of range.
    EXPECT_ASSERTION(GrFvfTransformTexCoords(vertex, 0, 0x0101, 1, 1, m), "texCoord < GR_FVF_TEXCOORD_COUNT(destFvf)");
}

TEST(GrFvf, ClothAssemblersFlipOnlyTheNormal) {
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}}, normals[2][3] = {{0, 0, 1}, {0, 1, 0}};
    const float uv[2][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}};
    // Ten floats a vertex: position at 0 to 2, normal at 3 to 5, then both texture sets at 6 to 9.
    float front[2][10], back[2][10];
    GrVertexAssemblerFind(2, false)(front, positions, normals, &uv[0][0], 2);
    GrVertexAssemblerFind(2, true)(back, positions, normals, &uv[0][0], 2);
    // Only the component that is not 0 is checked, since negating the others may give -0, which a
    // bytewise comparison would tell from 0.
    EXPECT_EQ(back[0][5], -1.0f);
    EXPECT_EQ(back[1][4], -1.0f);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(memcmp(front[i], positions[i], 12), 0);
        EXPECT_EQ(memcmp(front[i] + 3, normals[i], 12), 0);
        EXPECT_EQ(memcmp(front[i] + 6, uv[i], 16), 0);
        EXPECT_EQ(memcmp(back[i] + 6, uv[i], 16), 0);
        EXPECT_EQ(memcmp(back[i], positions[i], 12), 0);
    }
    // There is no assembler for five sets and the lookup returns null, so a caller has to test the
    // result before calling through it.
    EXPECT_EQ(GrVertexAssemblerFind(5, false), nullptr);
}

}  // namespace grfvf_test
