// Dynamic vertex sets: formats, locks, bounds, and their vertices and
// indices written by the core into the recording back end's guarded buffers.
#include "grfixture.h"

#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

#include <vector>

namespace grdynvtx_test {

// Tests here fill a dynamic set through lock and unlock, then read the result from recorder->drawn
// after Draw, or from their own buffers through IGrDynOutputVertices. Devices made with Create()
// are closed in TearDown, but a test has to close its dynaset itself.
class GrDynaset : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        IGrTransformReset();
    }

    // One dynamic draw of the geometry, flushed.
    void Draw(HGrDevice device, DdiId geometry) {
        // The draw carries the id of the transform state current at this moment. The flush then
        // runs it, so recorder->drawn can be read as soon as Draw returns.
        TestQueueDraw(IdOf(device), DDI_CMD_BATCH_DRAW_DYNAMIC, geometry,
                      IGrTransformStateGetId(IGrTransformGetState()));
        GrDeviceFlush(device);
    }
};

TEST_F(GrDynaset, FormatsWithGapsOrWithoutPositionAreRefused) {
    // Bit 0 is the position and bits 8 to 15 are the texture sets, which must be present from set
    // 0 upward: 0x0301 has sets 0 and 1, while 0x0501 skips set 1, 0x0201 skips set 0 and 0x8001
    // has set 7 alone. 0x0108 lacks the position, and the last case fails on its transform of 256,
    // where 255 is accepted.
    const struct {
        uint32_t fvf, transform;
        bool accepted;
    } cases[] = {
        {0x0009, 0, true},  {0x0109, 0, true},  {0x0301, 0, true},   {0xFF03, 0, true},  {0x0001, 255, true},
        {0x0501, 0, false}, {0x0201, 0, false}, {0x8001, 0, false}, {0x0108, 0, false}, {0x0001, 256, false},
    };
    for (const auto& c : cases) {
        HGrDynaset dynaset = GrDynasetCreate(c.fvf, c.transform);
        EXPECT_EQ(dynaset != nullptr, c.accepted) << std::hex << c.fvf;
        if (dynaset)
            HandleClose(dynaset);
    }
}

TEST_F(GrDynaset, LocksKeepTheirContentsAndBoundsStayFinite) {
    HGrDevice device = Create();
    // Position, diffuse and one set: 24 bytes a vertex.
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORD0, 0);
    ASSERT_TRUE(dynaset);
    CIGrDynGeometry* object = IGrDynasetFromHandle(dynaset);
    auto* bytes = (uint8_t*)GrDynasetLockVertices(dynaset, 10);
    ASSERT_TRUE(bytes);
    for (int i = 0; i < 240; ++i)
        bytes[i] = (uint8_t)i;
    // The box is centred on the origin with half extents 1, 2 and 3, so the sphere reaches its
    // corner at sqrt(1 + 4 + 9).
    GrDynasetUnlockVertices(dynaset, {-1, -2, -3}, {1, 2, 3});
    EXPECT_FLOAT_EQ(object->m_bound.m_sphereRadius, sqrtf(14));
    // Locking again with fewer vertices and writing nothing must leave the earlier bytes: the draw
    // below is compared with the first 4 * 24 = 96 of them.
    ASSERT_TRUE(GrDynasetLockVertices(dynaset, 4));
    // A box this large gets no huge sphere: radius and centre are both expected to be 0, although
    // the middle of the box is at x = 1000000.
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {2000000, 1, 1});
    EXPECT_EQ(object->m_bound.m_sphereRadius, 0);
    EXPECT_EQ(object->m_bound.centre.x, 0);

    Draw(device, object->GetId());
    ASSERT_EQ(recorder->drawn.size(), 1u);
    const DdiDrawnGeometry& drawn = recorder->drawn[0];
    EXPECT_EQ(drawn.vertexCount, 4u);
    EXPECT_EQ(drawn.indexCount, 0u);
    std::vector<uint8_t> first(96);
    for (int i = 0; i < 96; ++i)
        first[i] = (uint8_t)i;
    EXPECT_EQ(drawn.vertices, first);

    // A second lock with no unlock in between trips the assertion, and so does unlocking indices
    // that were never locked.
    EXPECT_ASSERTION(
        {
            GrDynasetLockVertices(dynaset, 1);
            GrDynasetLockVertices(dynaset, 1);
        },
        "!m_verticesLocked");
    EXPECT_ASSERTION(GrDynasetUnlockIndices(dynaset), "m_indicesLocked");
    HandleClose(dynaset);
}

TEST_F(GrDynaset, DrawsIndexedThenNonIndexedThroughTheBackEnd) {
    HGrDevice device = Create();
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_DIFFUSE, 0);
    ASSERT_TRUE(dynaset);
    DdiId id = IGrDynasetFromHandle(dynaset)->GetId();
    struct Vertex {
        float p[3];
        uint32_t color;
    };
    // v is read again after the unlock, in the comparison at the end, so the test relies on the
    // vertices not being locked anew in between.
    auto* v = (Vertex*)GrDynasetLockVertices(dynaset, 4);
    for (uint32_t i = 0; i < 4; ++i)
        v[i] = {{(float)(i & 1), (float)(i >> 1), 0}, 0xFF000000u | i};
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {1, 1, 0});
    uint16_t* indices = GrDynasetLockIndices(dynaset, 6);
    const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
    memcpy(indices, quad, sizeof(quad));
    GrDynasetUnlockIndices(dynaset);
    Draw(device, id);

    const uint16_t flipped[] = {0, 2, 1};
    // Each Draw flushes before the indices change, so the three records keep the six, three and
    // zero indices that were set at the time.
    GrDynasetSetIndices(dynaset, 3, flipped);
    Draw(device, id);
    GrDynasetSetIndices(dynaset, 0, nullptr);
    Draw(device, id);

    ASSERT_EQ(recorder->drawn.size(), 3u);
    EXPECT_EQ(recorder->drawn[0].indices, std::vector<uint16_t>(quad, quad + 6));
    EXPECT_EQ(recorder->drawn[1].indices, std::vector<uint16_t>(flipped, flipped + 3));
    EXPECT_EQ(recorder->drawn[2].indexCount, 0u);
    EXPECT_TRUE(recorder->drawn[2].indices.empty());
    for (const DdiDrawnGeometry& drawn : recorder->drawn) {
        EXPECT_EQ(drawn.fvf, GR_FVF_POSITION | GR_FVF_DIFFUSE);
        EXPECT_FALSE(drawn.transformed);
        ASSERT_EQ(drawn.vertices.size(), sizeof(Vertex) * 4);
        EXPECT_EQ(memcmp(drawn.vertices.data(), v, sizeof(Vertex) * 4), 0);
    }
    EXPECT_NE(recorder->Dump().find("draw dyn1 fvf=0x9 vertices=4 indices=0"), std::string::npos);
    HandleClose(dynaset);
}

TEST_F(GrDynaset, OutputWritesAtMostTheCallersBuffersAndConverts) {
    Create();  // transform states live while a device does
    HGrDynaset dynaset = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0, 0);
    ASSERT_TRUE(dynaset);
    DdiId id = IGrDynasetFromHandle(dynaset)->GetId();
    DdiId state = IGrTransformStateGetId(IGrTransformGetState());
    struct Vertex {
        float p[3];
        uint32_t group;
        float uv[2];
    };
    auto* v = (Vertex*)GrDynasetLockVertices(dynaset, 8);
    for (uint32_t i = 0; i < 8; ++i)
        v[i] = {{(float)i, 0, 0}, i == 7 ? 300u : 0u, {0.5f, 0.25f}};  // group 300: beyond the one slot
    GrDynasetUnlockVertices(dynaset, {0, 0, 0}, {7, 0, 0});
    const uint16_t tri[] = {0, 1, 2, 3, 4, 5};
    GrDynasetSetIndices(dynaset, 6, tri);

    // The caller's buffers hold fewer than the set: filled, not passed.
    std::vector<uint8_t> vertices(5 * sizeof(Vertex) + 32, 0xAB);
    std::vector<uint16_t> indices(3 + 8, 0xABAB);
    // Starts as true, so the false expected below must have been written by the call.
    bool transformed = true;
    // The destination format is the set's own, so the vertices are copied with their group words
    // and no matrix is applied.
    IGrDynOutputVertices(5, vertices.data(), IGrDynGetVertexFvf(id), 3, indices.data(), id, state, nullptr,
                         &transformed, 0);
    EXPECT_FALSE(transformed);
    EXPECT_EQ(memcmp(vertices.data(), v, 5 * sizeof(Vertex)), 0);
    for (size_t i = 5 * sizeof(Vertex); i < vertices.size(); ++i)
        ASSERT_EQ(vertices[i], 0xAB) << i;
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 3), std::vector<uint16_t>(tri, tri + 3));
    for (size_t i = 3; i < indices.size(); ++i)
        ASSERT_EQ(indices[i], 0xABAB) << i;

    // Into positions only: the group matrix (slot 0, also for group 300)
    // moves them and the vertices come out transformed.
    GrMatrix lift;
    GrMatrixIdentity(&lift);
    lift.m[1][3] = 5;
    std::vector<float> positions(8 * 3 + 4, -1);
    std::vector<uint16_t> all(6);
    // Vertex 7 starts at (7, 0, 0) and the lift adds 5 to y, giving (7, 5, 0). The float after the
    // eighth vertex must stay -1.
    IGrDynOutputVertices(8, positions.data(), GR_FVF_POSITION, 6, all.data(), id, state, &lift, &transformed, 0);
    EXPECT_TRUE(transformed);
    EXPECT_FLOAT_EQ(positions[7 * 3 + 0], 7);
    EXPECT_FLOAT_EQ(positions[7 * 3 + 1], 5);
    EXPECT_EQ(positions[8 * 3], -1);
    HandleClose(dynaset);
}

}  // namespace grdynvtx_test
