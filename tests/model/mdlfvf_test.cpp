// Model vertex formats against the graphics core's.
#include "engine/gr/grfvf.h"
#include "engine/model/mdlfvf.h"

#include <gtest/gtest.h>

#include <string.h>

namespace mdlfvf_test {

// The low four bits keep their places, the texture set bits 4 to 11 move up by four, and bits 12
// and 13 move down by eight: 0x3017 becomes 0x07 | 0x100 | 0x30 = 0x137.
TEST(MdlFvf, ToGraphicsFormat) {
    const struct {
        uint32_t model, gr;
    } cases[] = {
        {0x3017, 0x0137},  // position, group, normal, one set, tangent, bitangent
        {0x0001, 0x0001},
        {0x0FF9, 0xFF09},  // eight sets and a colour
        {0x1000, 0x0010},
        {0x2000, 0x0020},
        {0xFFFFC000, 0x0000},  // bits 14 and up are dropped
    };
    for (const auto& c : cases)
        EXPECT_EQ(MdlFvfToGrFvf(c.model), c.gr) << std::hex << c.model;
}

TEST(MdlFvf, FromComponents) {
    // No argument asks for a position, yet bit 0 and its 12 bytes are in each result. Here 12 + 12
    // for the normal + 2 * 8 for the sets gives 40.
    uint32_t model = 0;
    EXPECT_EQ(MdlFvfFromComponents(true, false, false, false, 2, 1, &model), 40u);
    EXPECT_EQ(model, 0x35u);
    EXPECT_EQ(MdlFvfToGrFvf(model), 0x305u);
    // A second group brings the group word, as does forcing it.
    EXPECT_EQ(MdlFvfFromComponents(false, true, true, false, 0, 2, &model), 12u + 4 + 24);
    EXPECT_EQ(model, 0x3003u);
    // With a single group, only the fourth argument brings the group word, so bit 1 is set in
    // 0x13.
    EXPECT_EQ(MdlFvfFromComponents(false, false, false, true, 1, 1, &model), 12u + 4 + 8);
    EXPECT_EQ(model, 0x13u);
}

TEST(MdlFvf, InterleaveLaysComponentsWhereTheCoreReadsThem) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_TEXCOORDS(2);
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    const uint32_t count = 5;
    // Each array has its own range of values, so a float read back tells both its source and its
    // index; a swapped component or a wrong offset cannot match by chance.
    float positions[15], normals[15], tangents[15], set0[10], set1[10];
    for (uint32_t i = 0; i < 15; ++i) {
        positions[i] = 100.0f + i;
        normals[i] = 200.0f + i;
        tangents[i] = 300.0f + i;
    }
    for (uint32_t i = 0; i < 10; ++i) {
        set0[i] = 400.0f + i;
        set1[i] = 500.0f + i;
    }
    const float* sets[2] = {set0, set1};
    // Group runs of 2 and 9: the second stops at the last vertex.
    const uint32_t runs[2] = {2, 9};
    // The stride is 12 + 4 + 12 + 12 + 16 = 56, so the vertices fill 280 bytes and the last 16
    // stay as a guard, checked at the end.
    std::vector<uint8_t> dest(stride * count + 16, 0xCC);
    MdlFvfInterleave(dest.data(), fvf, stride, count, positions, normals, tangents, nullptr, sets, 2, runs);
    for (uint32_t v = 0; v < count; ++v) {
        const uint8_t* vertex = &dest[v * stride];
        float f;
        uint32_t group;
        memcpy(&f, vertex + GrFvfGetOffset(fvf, GR_FVF_POSITION) + 8, 4);
        EXPECT_EQ(f, positions[3 * v + 2]);
        memcpy(&f, vertex + GrFvfGetOffset(fvf, GR_FVF_NORMAL), 4);
        EXPECT_EQ(f, normals[3 * v]);
        memcpy(&f, vertex + GrFvfGetOffset(fvf, GR_FVF_TANGENT) + 4, 4);
        EXPECT_EQ(f, tangents[3 * v + 1]);
        // Shifting the first set's bit by one selects the second set, and + 4 its second
        // coordinate.
        memcpy(&f, vertex + GrFvfGetOffset(fvf, GR_FVF_TEXCOORD0 << 1) + 4, 4);
        EXPECT_EQ(f, set1[2 * v + 1]);
        memcpy(&group, vertex + GrFvfGetOffset(fvf, GR_FVF_GROUP), 4);
        EXPECT_EQ(group, v < 2 ? 0u : 1u);
    }
    for (uint32_t i = stride * count; i < dest.size(); ++i)
        ASSERT_EQ(dest[i], 0xCC) << "written past the last vertex";
}

TEST(MdlFvf, TextureCoordinatesCompareWithinAQuarterOfAStep) {
    const uint32_t fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(2);
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    // Three position floats come first, then two per set: indices 3 and 4, then 5 and 6.
    float a[7] = {1, 2, 3, 0.5f, 0.25f, 0.75f, 0.125f};
    float b[7];
    memcpy(b, a, sizeof a);
    b[0] = 99;  // positions do not count
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, stride, a, b), 1);
    // Sums of powers of two are exact in a float, so the differences are exactly 1/256, which
    // passes, and 1/128, which does not.
    b[5] = 0.75f + 1.0f / 256;
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, stride, a, b), 1);
    b[5] = 0.75f + 1.0f / 128;
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, stride, a, b), 0);
    // Restored so that the first set alone differs, this time downwards.
    b[5] = 0.75f;
    b[4] = 0.25f - 1.0f / 128;
    EXPECT_EQ(MdlFvfTexCoordsEqual(fvf, stride, a, b), 0);
}

}  // namespace mdlfvf_test
