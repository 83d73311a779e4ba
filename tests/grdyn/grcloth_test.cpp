// Cloth: the step clock, placing and jumps, scaling, levels of detail, the
// output through the recording back end, the physics of a hanging sheet and
// of obstacles, and cloth data that must be refused whole.
#include "grdynfixture.h"

#include "engine/gr/grcloth.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"

#include <math.h>

namespace grcloth_test {

// A sheet of w x h vertices in the x-z plane, `spacing` apart, hanging from
// its top row (locked when `locked`); structural and shear constraints.
struct Sheet {
    uint32_t w, h;
    float spacing;
    std::vector<float> vertices;  // x, y, z, u, v
    std::vector<uint16_t> indices;
    // Runs parallel to rests: entry i of both describes one constraint. Add is what appends to
    // them, so the two keep the same length.
    std::vector<std::array<uint16_t, 2>> pairs;
    std::vector<float> rests;

    // Builds the flat sheet row by row, vertex index row * w + col. The top row comes first, so
    // locking the first w vertices pins exactly that row. In a 3 x 3 sheet with spacing 1, vertex
    // 4 is row 1, column 1, at (1, 0, -1).
    Sheet(uint32_t width, uint32_t height, float step, bool shear = true) : w(width), h(height), spacing(step) {
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t col = 0; col < w; ++col)
                vertices.insert(vertices.end(), {(float)col * spacing, 0, -(float)row * spacing, (float)col / (float)w,
                                                 (float)row / (float)h});
        auto at = [&](uint32_t col, uint32_t row) { return (uint16_t)(row * w + col); };
        // Each cell gives two triangles that share the diagonal from its top right to its bottom
        // left corner, so a 3 x 3 sheet has 4 cells and 24 indices.
        for (uint32_t row = 0; row + 1 < h; ++row)
            for (uint32_t col = 0; col + 1 < w; ++col)
                indices.insert(indices.end(), {at(col, row), at(col, row + 1), at(col + 1, row), at(col + 1, row),
                                               at(col, row + 1), at(col + 1, row + 1)});
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t col = 0; col < w; ++col) {
                // The bounds checks stop links at the last column and row. A 3 x 3 sheet gets 6
                // horizontal, 6 vertical and, with shear, 8 diagonal constraints, 20 in all.
                if (col + 1 < w)
                    Add(at(col, row), at(col + 1, row), spacing);
                if (row + 1 < h)
                    Add(at(col, row), at(col, row + 1), spacing);
                if (shear && col + 1 < w && row + 1 < h) {
                    // The rest length equals the diagonal of the flat cell, so the sheet starts
                    // with every constraint satisfied and moves only when something acts on it.
                    Add(at(col, row), at(col + 1, row + 1), spacing * sqrtf(2));
                    Add(at(col + 1, row), at(col, row + 1), spacing * sqrtf(2));
                }
            }
    }
    void Add(uint16_t a, uint16_t b, float rest) {
        pairs.push_back({a, b});
        rests.push_back(rest);
    }
    // Makes a cloth of one set and one transform group, with the sheet's constraints on level 0.
    // `locked` counts vertices from index 0. The result is null when creation is refused;
    // otherwise the caller closes the handle.
    HGrCloth Create(uint32_t locked, uint32_t flags = 0) const {
        HGrCloth cloth = GrClothCreate(1, w * h, vertices.data(), (uint32_t)indices.size(), indices.data(), locked,
                                       nullptr, 1, nullptr, 0, nullptr, flags);
        if (cloth)
            GrClothSetConstraints(cloth, 0, (uint32_t)pairs.size(),
                                  reinterpret_cast<const uint16_t(*)[2]>(pairs.data()), rests.data());
        return cloth;
    }
};

class GrCloth : public GrDynTest {
protected:
    // Advances the cloth against submodel 0 of the fixture's model. The defaults give one full
    // step without acceleration, so a test names only what it varies.
    void Step(HGrCloth cloth, float seconds = GR_CLOTH_STEP, GrVec3 acceleration = {0, 0, 0},
              uint32_t iterations = 10) {
        GrClothUpdate(cloth, seconds, iterations, modelHandle, 0, acceleration, 1);
    }
    // Changes the transform only; the cloth sees the new position at the next Step.
    void MoveModel(float x, float y, float z) { model->transforms[0] = TestMatrixTranslation(x, y, z); }
};

TEST_F(GrCloth, TheFirstUpdatePlacesTheClothAndLaterOnesStepAtMostOnce) {
    Sheet sheet(3, 3, 1);
    HGrCloth cloth = sheet.Create(3);
    ASSERT_TRUE(cloth);
    CIGrCloth* object = IGrClothFromHandle(cloth);
    model->userData = 77;
    EXPECT_FALSE(TestGeometryOf(cloth)->IsSpecial());
    // Moved before the first update, so placing has to use the model's transform: vertex 4 goes
    // from (1, 0, -1) to (101, 0, -1).
    MoveModel(100, 0, 0);
    Step(cloth, 0);  // placing, even with no time
    EXPECT_TRUE(TestGeometryOf(cloth)->IsSpecial());
    // Placed (the constraint pass's table reciprocals move it a little).
    const GrVec3* p = IGrClothGetPositions(object, 0);
    EXPECT_NEAR(p[4].x, 101, 0.01);
    EXPECT_NEAR(p[4].z, -1, 0.01);
    EXPECT_FLOAT_EQ(IGrClothGetTimeToStep(object), GR_CLOTH_STEP);

    // Kept by value to compare exactly: an update of zero time must not move the vertex by even a
    // rounding error, however strong the acceleration.
    float placed = p[4].z;
    Step(cloth, 0, {0, 0, -900});  // nothing now
    EXPECT_EQ(IGrClothGetPositions(object, 0)[4].z, placed);
    Step(cloth, 0.5f, {0, 0, -900});  // one step; the rest of the time is dropped
    EXPECT_EQ(IGrClothGetTimeToStep(object), 0.0f);
    // Vertex 8 is the free bottom right corner, placed at z = -2. Being lower now shows that the
    // long update did run a step.
    EXPECT_LT(IGrClothGetPositions(object, 0)[8].z, -2.0f);
    HandleClose(cloth);
}

TEST_F(GrCloth, AJumpOfMoreThanFortyUnitsTranslatesTheClothWithoutVelocity) {
    // One jump on each side of the 40 unit threshold, each with a new cloth so that no motion
    // carries over from the first case.
    for (float jump : {41.0f, 39.0f}) {
        Sheet sheet(3, 3, 1);
        HGrCloth cloth = sheet.Create(3);
        CIGrCloth* object = IGrClothFromHandle(cloth);
        // The model outlives the loop body and still stands at the previous jump, so it goes back
        // to the origin before the new cloth is placed.
        MoveModel(0, 0, 0);
        Step(cloth, 0);
        Step(cloth);
        MoveModel(jump, 0, 0);
        Step(cloth);
        const GrVec3* cur = IGrClothGetPositions(object, 0);
        const GrVec3* prev = IGrClothGetPrevPositions(object, 0);
        if (jump > 40) {
            for (uint32_t i = 0; i < 9; ++i) {
                // The whole sheet shifts rigidly: x is the jump plus the column, for instance 41 +
                // 2 = 43 for vertex 5.
                EXPECT_NEAR(cur[i].x, jump + (float)(i % 3), 0.01) << i;
                // Velocity is the difference between current and previous positions, so equal
                // values mean the jump adds no motion to the next step.
                EXPECT_EQ(prev[i].x, cur[i].x) << i;
            }
        } else {
            // Simulated: the locked row follows, the motion drag holds the
            // rest back.
            EXPECT_FLOAT_EQ(cur[0].x, jump);
            // Vertex 7 is in column 1 of the bottom row and would be at 40 had it followed the
            // model fully; below 39 it trails by more than a unit.
            EXPECT_LT(cur[7].x, jump);
            EXPECT_NE(prev[7].x, cur[7].x);
        }
        HandleClose(cloth);
    }
}

TEST_F(GrCloth, ScaleChangesRescaleBothLevelsAndLevelsSwitchWithoutVelocity) {
    Sheet sheet(3, 2, 1);
    HGrCloth cloth = sheet.Create(0);
    CIGrCloth* object = IGrClothFromHandle(cloth);
    // Level 1: the top row and one vertex below; the two others from it.
    const uint16_t coarse[3] = {0, 3, 2};
    // One row for each vertex the coarse level lacks, here 4 and 5, with weights that sum to 1.
    // Vertex 4 falls on vertex 3. Vertex 5 mixes 1, 3 and 2: from the unscaled sheet x = 0.25 * 1
    // + 0.25 * 0 + 0.5 * 2 = 1.25 and z = -0.25.
    const float weights[2][3] = {{0.5f, 0.5f, 0}, {0.25f, 0.25f, 0.5f}};
    const uint16_t sources[2][3] = {{3, 3, 3}, {1, 3, 2}};
    ASSERT_TRUE(GrClothAddLod(cloth, 4, 3, coarse, weights, sources));
    const uint16_t pair[1][2] = {{0, 3}};
    const float rest = 1;
    ASSERT_TRUE(GrClothSetConstraints(cloth, 1, 1, pair, &rest));

    GrClothSetLod(cloth, 5);  // clamped to the coarsest
    EXPECT_EQ(IGrClothGetLevel(object), 1u);
    Step(cloth, 0);
    model->transforms[0] = TestMatrixScale(2);
    Step(cloth);
    uint32_t a, b;
    float length;
    // Level 0 is not the active one, yet its lengths must follow the scale too, or a later switch
    // would simulate with stale rest lengths.
    IGrClothGetConstraint(object, 0, 0, &a, &b, &length);
    EXPECT_FLOAT_EQ(length, 2);
    IGrClothGetConstraint(object, 1, 0, &a, &b, &length);
    EXPECT_FLOAT_EQ(length, 2);
    model->transforms[0] = TestMatrixScale(3);
    Step(cloth);
    IGrClothGetConstraint(object, 1, 0, &a, &b, &length);
    // Scales do not compound: going from 2 to 3 gives 3 times the original length of 1, not 6.
    EXPECT_FLOAT_EQ(length, 3);

    // Going to a finer level computes the vertices the coarse one lacks from its positions, so the
    // weights and sources above are put to use here.
    GrClothSetLod(cloth, 0);
    EXPECT_EQ(IGrClothGetLevel(object), 0u);
    EXPECT_EQ(IGrClothGetTimeToStep(object), 0.0f);
    const GrVec3* fine = IGrClothGetPositions(object, 0);
    const GrVec3* prev = IGrClothGetPrevPositions(object, 0);
    const GrVec3* from = IGrClothGetPositions(object, 1);
    // Starts at 4 because level 1 holds vertices 0 to 3; row i - 4 of the tables belongs to vertex
    // i.
    for (uint32_t i = 4; i < 6; ++i) {
        GrVec3 expected = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            expected = IGrVecMad(expected, from[sources[i - 4][k]], weights[i - 4][k]);
        EXPECT_FLOAT_EQ(fine[i].x, expected.x) << i;
        EXPECT_FLOAT_EQ(fine[i].z, expected.z) << i;
        // Previous equals current, so a rebuilt vertex starts at rest instead of being thrown by
        // the change of level.
        EXPECT_EQ(prev[i].x, fine[i].x) << i;
    }
    HandleClose(cloth);
}

TEST_F(GrCloth, TwoSidedOutputRepeatsTheVerticesWithNegatedNormalsAndReversedTriangles) {
    Sheet sheet(2, 2, 2);
    HGrCloth cloth = sheet.Create(2, GR_CLOTH_TWO_SIDED);
    CIGrCloth* object = IGrClothFromHandle(cloth);
    Step(cloth, 0);
    Step(cloth);
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(cloth));
    ASSERT_EQ(drawn.fvf, 0x105u);
    ASSERT_EQ(drawn.vertexCount, 8u);
    ASSERT_EQ(drawn.indexCount, 12u);
    EXPECT_TRUE(drawn.transformed);
    ExpectIndicesInRange(drawn);
    // Eight floats per vertex: position in 0 to 2, normal in 3 to 5, texture coordinates from 6.
    auto* v = (const float(*)[8])drawn.vertices.data();
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(v[i + 4][c], v[i][c]);
            EXPECT_EQ(v[i + 4][3 + c], -v[i][3 + c]);
        }
        EXPECT_EQ(v[i][6], sheet.vertices[5 * i + 3]);
    }
    // Normals are summed twice-areas: each triangle of side 2 gives 4.
    EXPECT_NEAR(fabsf(v[1][4]), 8, 0.05);
    EXPECT_NEAR(fabsf(v[0][4]), 4, 0.05);
    // Back triangles follow the front ones, with their corners in reverse order and moved to the
    // second set of vertices: front 0, 2, 1 becomes back 5, 6, 4.
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(drawn.indices[6 + 3 * t + k], drawn.indices[3 * t + 2 - k] + 4);

    // With the switch off nothing is drawn and updates leave the cloth be.
    GrClothEnable(false);
    // A copy of the vertex, not a pointer into the cloth's positions, which would show any change
    // on both sides of the comparison.
    GrVec3 before = IGrClothGetPositions(object, 0)[3];
    Step(cloth, 0.5f, {0, 0, -1000});
    EXPECT_EQ(IGrClothGetPositions(object, 0)[3].z, before.z);
    EXPECT_EQ(TestGeometryOf(cloth)->GetVertexCount(), 0u);
    EXPECT_EQ(TestGeometryOf(cloth)->GetIndexCount(), 0u);
    // The switch takes no cloth handle and so applies beyond this cloth; left off, it would
    // disturb whatever cloth is used next.
    GrClothEnable(true);
    HandleClose(cloth);
}

TEST_F(GrCloth, SoftLockWeightsBlendBetweenSimulatedAndSkinned) {
    Sheet sheet(2, 2, 1);
    const uint32_t groups[4] = {0, 0, 0, 0};
    // Created directly because Sheet::Create adds constraints and passes no groups. Here each of
    // the four vertices, free ones included, gets a group to be skinned by.
    HGrCloth cloth = GrClothCreate(1, 4, sheet.vertices.data(), 6, sheet.indices.data(), 2, groups, 1, nullptr, 0,
                                   nullptr, GR_CLOTH_SOFT_LOCK | GR_CLOTH_NORMALIZE);
    ASSERT_TRUE(cloth);
    const float weights[2] = {1, 0};
    // Only vertices 2 and 3 are free, so three weights are refused and two accepted; weight i
    // belongs to vertex 2 + i.
    EXPECT_FALSE(GrClothSetSoftLock(cloth, 3, weights));
    ASSERT_TRUE(GrClothSetSoftLock(cloth, 2, weights));
    Step(cloth, 0);
    // No constraints: the free vertices fall 1, then 2 more units; the output
    // shows the step before the last (a whole step to the next).
    Step(cloth, GR_CLOTH_STEP, {0, 0, -900});
    Step(cloth, GR_CLOTH_STEP, {0, 0, -900});
    const DdiDrawnGeometry& drawn = Draw(TestGeometryOf(cloth));
    auto* v = (const float(*)[8])drawn.vertices.data();
    // Both free vertices start at z = -1. Simulation takes them to -2 and then -4, and the output
    // shows the -2; only vertex 3 displays it.
    EXPECT_FLOAT_EQ(v[2][2], -1);  // weight 1: the skinned rest position
    EXPECT_FLOAT_EQ(v[3][2], -2);  // weight 0: simulated
    // Unit normals with the flag (a bit-trick root: within a percent).
    EXPECT_NEAR(sqrtf(v[0][3] * v[0][3] + v[0][4] * v[0][4] + v[0][5] * v[0][5]), 1, 0.01);
    HandleClose(cloth);
}

// 10,000 steps of the same sheet run in the benchmark (bench_grdyn).
TEST_F(GrCloth, AHangingSheetSettlesWithinFivePercentOfItsRestLengths) {
    // Without shear constraints, 31 links of length 8 hang below each locked vertex, so the bottom
    // row starts at z = -248.
    Sheet sheet(32, 32, 8, false);
    HGrCloth cloth = sheet.Create(32);
    ASSERT_TRUE(cloth);
    CIGrCloth* object = IGrClothFromHandle(cloth);
    Step(cloth, 0);
    for (int i = 0; i < 1500; ++i)
        Step(cloth, GR_CLOTH_STEP, {0, 0, -100}, 31);
    const GrVec3* p = IGrClothGetPositions(object, 0);
    float worst = 0;
    for (size_t i = 0; i < sheet.pairs.size(); ++i) {
        GrVec3 d = GrVecSub(p[sheet.pairs[i][1]], p[sheet.pairs[i][0]]);
        // fmaxf drops a NaN argument, so a broken position would never show up in `worst`; it has
        // to be caught here.
        ASSERT_TRUE(IGrVecIsFinite(d)) << i;
        // Relative error, stretched or squeezed alike: a link of 8 measuring 8.2 counts as 0.025.
        worst = fmaxf(worst, fabsf(sqrtf(GrVecDot(d, d)) / sheet.rests[i] - 1));
    }
    EXPECT_LT(worst, 0.05f);
    EXPECT_LT(p[32 * 31].z, -240.0f);  // it hangs
    HandleClose(cloth);
}

TEST_F(GrCloth, NoFreeVertexEndsInsideAnObstacle) {
    Sheet sheet(8, 8, 1);
    HGrCloth cloth = sheet.Create(8);
    CIGrCloth* object = IGrClothFromHandle(cloth);
    // Node 0 puts the sphere in the middle of the sheet, so some free vertices start inside: (3,
    // 0, -4) is 0.5 from the centre. Node 1 moves the plane to y = 5, and its scale of 2 makes the
    // axis need normalising again.
    model->nodes = {TestMatrixTranslation(3.5f, 0, -4), TestMatrixScale(2, 0, 5, 0)};
    ASSERT_TRUE(GrClothAddObstacle(cloth, GR_CLOTH_OBSTACLE_SPHERE, 0, {0, 0, 0}, {0, 0, 1}, 2.5f));
    ASSERT_TRUE(GrClothAddObstacle(cloth, GR_CLOTH_OBSTACLE_PLANE, 1, {0, 0, 0}, {0, -1, 0}, 0));  // y <= 5
    EXPECT_FALSE(GrClothAddObstacle(cloth, 3, 0, {0, 0, 0}, {0, 0, 1}, 1));
    // Accepted, since no model is passed when an obstacle is added; the index first meets a node
    // list during an update, which has to cope with it.
    ASSERT_TRUE(GrClothAddObstacle(cloth, GR_CLOTH_OBSTACLE_SPHERE, 9, {0, 0, 0}, {0, 0, 1}, 1));  // no such node
    Step(cloth, 0);
    for (int i = 0; i < 60; ++i) {
        // The sideways 200 drives the sheet towards the plane at y = 5 while the -386 pulls it
        // down past the sphere, so both obstacles are kept busy.
        Step(cloth, GR_CLOTH_STEP, {0, 200, -386});
        const GrVec3* p = IGrClothGetPositions(object, 0);
        // Starts after the 8 locked vertices, which follow the model and not the obstacles.
        for (uint32_t v = 8; v < 64; ++v) {
            GrVec3 r = GrVecSub(p[v], {3.5f, 0, -4});
            ASSERT_GE(sqrtf(GrVecDot(r, r)), 2.5f * 0.9999f) << v << " step " << i;
            ASSERT_LE(p[v].y, 5.01f) << v << " step " << i;  // the axis is normalised by a table root
        }
    }
    HandleClose(cloth);
}

TEST_F(GrCloth, BadClothDataIsRefusedWhole) {
    TestWithin(20, "cloth data", [&] {
        Sheet sheet(3, 3, 1);
        const float* vertices = sheet.vertices.data();
        const uint16_t* indices = sheet.indices.data();
        uint32_t indexCount = (uint32_t)sheet.indices.size();
        std::vector<float> nanVertex = sheet.vertices;
        // Five floats per vertex, so this is the y of vertex 4.
        nanVertex[5 * 4 + 1] = NAN;
        const uint16_t badTriangle[3] = {0, 1, 9};
        // Group 2 is out of range for two groups, the second entry of zeroCount gives a group no
        // transforms, and 300 is too large for a transform index.
        const uint32_t badGroups[3] = {0, 0, 2}, zeroCount[2] = {1, 0}, bigIndex[2] = {0, 300};
        // Each row breaks one rule. Indices have 16 bits, so 65537 vertices are too many, and so
        // are 32769 when two-sided output doubles them to 65538. The array holds just 9 vertices,
        // so those counts must be refused before any vertex is read. Further rows have 4 indices,
        // not a multiple of 3, and 10 locked vertices out of 9.
        const struct {
            uint32_t sets, vertexCount;
            const float* vertices;
            uint32_t indexCount;
            const uint16_t* indices;
            uint32_t locked;
            const uint32_t* groups;
            uint32_t groupCount;
            const uint32_t* transformCounts;
            const uint32_t* transformIndices;
            uint32_t flags;
        } cases[] = {
            {0, 9, vertices, indexCount, indices, 3, nullptr, 1, nullptr, nullptr, 0},
            {5, 9, vertices, indexCount, indices, 3, nullptr, 1, nullptr, nullptr, 0},
            {1, 0, vertices, 0, nullptr, 0, nullptr, 1, nullptr, nullptr, 0},
            {1, 65537, vertices, 0, nullptr, 0, nullptr, 1, nullptr, nullptr, 0},
            {1, 32769, vertices, 0, nullptr, 0, nullptr, 1, nullptr, nullptr, GR_CLOTH_TWO_SIDED},
            {1, 9, nanVertex.data(), indexCount, indices, 3, nullptr, 1, nullptr, nullptr, 0},
            {1, 9, vertices, 3, badTriangle, 3, nullptr, 1, nullptr, nullptr, 0},
            {1, 9, vertices, 4, indices, 3, nullptr, 1, nullptr, nullptr, 0},
            {1, 9, vertices, indexCount, indices, 10, nullptr, 1, nullptr, nullptr, 0},
            {1, 9, vertices, indexCount, indices, 3, badGroups, 2, nullptr, nullptr, 0},
            {1, 9, vertices, indexCount, indices, 3, nullptr, 2, zeroCount, nullptr, 0},
            {1, 9, vertices, indexCount, indices, 3, nullptr, 2, nullptr, bigIndex, 0},
            {1, 9, vertices, indexCount, indices, 3, nullptr, 300, nullptr, nullptr, 0},
        };
        // On failure the pointer difference prints the row's index in the table.
        for (const auto& c : cases)
            EXPECT_FALSE(GrClothCreate(c.sets, c.vertexCount, c.vertices, c.indexCount, c.indices, c.locked, c.groups,
                                       c.groupCount, c.transformCounts, 2, c.transformIndices, c.flags))
                << &c - cases;

        HGrCloth cloth = sheet.Create(0);  // nothing locked: group 0 names the frame
        ASSERT_TRUE(cloth);
        CIGrCloth* object = IGrClothFromHandle(cloth);
        const uint16_t outside[1][2] = {{0, 9}};
        const float one = 1, zero = 0;
        EXPECT_FALSE(GrClothSetConstraints(cloth, 0, 1, outside, &one));
        EXPECT_FALSE(GrClothSetConstraints(cloth, 1, 1, outside, &one));  // no such level
        // The refused calls must leave the 20 constraints set by Create in place, not clear or
        // partly replace them.
        EXPECT_EQ(IGrClothGetConstraintCount(object, 0), sheet.pairs.size());
        const float weights[1][3] = {{1, 0, 0}};
        // A level of 8 vertices holds 0 to 7, so vertex 8 cannot be rebuilt from source 8, which
        // is itself missing there.
        const uint16_t badSource[1][3] = {{0, 0, 8}};
        EXPECT_FALSE(GrClothAddLod(cloth, 8, 3, indices, weights, badSource));
        EXPECT_FALSE(GrClothAddLod(cloth, 10, 3, indices, weights, badSource));
        EXPECT_FALSE(GrClothAddLod(cloth, 8, 3, badTriangle, weights, badSource));
        EXPECT_FALSE(GrClothSetSoftLock(cloth, 9, sheet.rests.data()));  // groups only for locked vertices

        // A rest length of 0 holds nothing; no step makes a number that is not one.
        const uint16_t same[2][2] = {{0, 1}, {2, 2}};
        const float rests[2] = {zero, one};
        ASSERT_TRUE(GrClothSetConstraints(cloth, 0, 2, same, rests));
        model->transforms.clear();  // a model without transforms: no step
        Step(cloth, 0);
        model->transforms.assign(1, TestMatrixTranslation(0, 0, 0));
        // Every third update has NaN for its time and every even one NaN for the last argument, so
        // i = 0 has both and i = 2 only the latter. The huge iteration count has to be limited
        // inside the update for the loop to end in reasonable time.
        for (int i = 0; i < 100; ++i)
            GrClothUpdate(cloth, i % 3 ? GR_CLOTH_STEP : NAN, 0xFFFFFFFF, modelHandle, 0, {0, 0, -386}, i % 2 ? 0 : NAN);
        for (uint32_t i = 0; i < 9; ++i)
            EXPECT_TRUE(IGrVecIsFinite(IGrClothGetPositions(object, 0)[i])) << i;
        HandleClose(cloth);
    });
}

// The model module's own models drive cloth without a stand-in.
TEST_F(GrCloth, AModelOfTheModelModuleDrivesTheCloth) {
    IGrDynModelSetAccess(nullptr);
    Sheet sheet(3, 3, 1);
    HGrCloth cloth = sheet.Create(3);
    ASSERT_TRUE(GrClothAddObstacle(cloth, GR_CLOTH_OBSTACLE_SPHERE, 5, {0, 0, 0}, {0, 0, 1}, 1));  // no node 5
    HGrTexture texture = TestTextureCreate();
    const uint32_t op = 0;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, 1);
    HGrGeometry geometry = cloth;
    HGrModel driver = GrModelCreate(1, &geometry, &material, nullptr, nullptr);
    ASSERT_TRUE(driver);
    GrModelSetUserData(driver, 31);
    // GrModelSetTransform is given no matrix: it takes the current world transform, so the
    // translation must be set up before that call.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 7, 0, 0);
    GrModelSetTransform(driver, 0);
    GrClothUpdate(cloth, 0, 10, driver, 0, {0, 0, 0}, 1);
    GrClothUpdate(cloth, GR_CLOTH_STEP, 10, driver, 3, {0, 0, 0}, 1);  // no submodel 3: no step
    EXPECT_TRUE(TestGeometryOf(cloth)->IsSpecial());
    // Vertex 4 has x = 1 in the sheet and the model stands at 7, giving 8; the update for the
    // absent submodel has not disturbed it.
    EXPECT_NEAR(IGrClothGetPositions(IGrClothFromHandle(cloth), 0)[4].x, 8, 0.01);
    HandleClose(driver);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(cloth);
}

}  // namespace grcloth_test
