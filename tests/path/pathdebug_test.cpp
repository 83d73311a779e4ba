// The path debug display on the recording back end: the wall quads against
// the trapezoid outlines, the batch limit, and the model's life (built once,
// recoloured in place, dropped, none without planes).
#include "../grcore/grfixture.h"

#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathdebug.h"
#include "pathwriter.h"

#include <vector>

namespace pathdebug_test {

// Builds the path debug geometry and checks it at two levels: the wall batches directly, and the
// model through PathShowDebug, PathToggleDebug and PathAddDebugModel. The wall tests compare
// against quads or counts worked out beforehand; Slope weighs x and y differently so that swapped
// coordinates would show. The model test runs in a fixed order, as each step relies on the debug
// state left by the one before, and the live model count catches a model built twice or kept too
// long.
float Slope(float x, float y) { return 0.25f * x - 0.5f * y + 3; }

TEST(PathDebug, WallQuadsFollowTheOutlinesAndTheGround) {
    std::vector<uint8_t> b = pathw::Write(pathw::TwoPlanes()).b;
    PathState* path = PathImport({0, 0, 1000, 1000}, (uint32_t)b.size(), b.data(), nullptr);
    ASSERT_TRUE(path);
    const PathMap& ground = path->staticData->map[0];
    TArray<Vec2> walls;
    // Each call appends to walls, which ends up as point pairs, two per wall, in trapezoid order.
    // The quads are expected in that same order.
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i)
        PathGetTrapezoidOutline(&ground.trapezoids[i], &walls);
    ASSERT_GT(walls.Count(), 0u);

    TArray<PathDebugBatch*> batches;
    PathDebugBuildWalls(ground, Slope, &batches);
    ASSERT_EQ(batches.Count(), 1u);
    const PathDebugBatch& batch = *batches[0];
    ASSERT_EQ(batch.vertices.Count(), 2 * walls.Count());
    ASSERT_EQ(batch.indices.Count(), 3 * walls.Count());
    for (uint32_t q = 0; q < walls.Count() / 2; ++q) {
        const Vec2 p0 = walls[2 * q], p1 = walls[2 * q + 1];
        const float a0 = Slope(p0.x, p0.y), a1 = Slope(p1.x, p1.y);
        // The corners run top, bottom at the first point, then bottom, top at the second, 100
        // above and below the ground. At (200, 900) Slope gives 50 - 450 + 3 = -397, so the wall
        // spans -497 to -297 there.
        const float want[4][3] = {{p0.x, p0.y, a0 + 100}, {p0.x, p0.y, a0 - 100},
                                  {p1.x, p1.y, a1 - 100}, {p1.x, p1.y, a1 + 100}};
        for (int k = 0; k < 4; ++k) {
            const GrBuildVertex& v = batch.vertices[4 * q + k];
            EXPECT_EQ(v.x, want[k][0]);
            EXPECT_EQ(v.y, want[k][1]);
            EXPECT_EQ(v.z, want[k][2]);
        }
        // Two triangles share the diagonal from corner 0 to corner 2; quad 1 must read 4, 5, 6, 4,
        // 6, 7.
        const uint16_t* t = &batch.indices[6 * q];
        const uint16_t b0 = (uint16_t)(4 * q);
        EXPECT_EQ(std::vector<uint16_t>(t, t + 6),
                  (std::vector<uint16_t>{b0, (uint16_t)(b0 + 1), (uint16_t)(b0 + 2), b0, (uint16_t)(b0 + 2),
                                         (uint16_t)(b0 + 3)}));
    }
    for (PathDebugBatch* p : batches)
        delete p;
    PathDestroy(path);
}

// 2,600 lone squares of four walls each: the first batch closes at the quad
// that passes 60,000 indices (10,001 quads), the rest go to a second one.
TEST(PathDebug, BatchesCloseAfterSixtyThousandIndices) {
    std::vector<PathTrapezoid> traps(2600);
    for (uint32_t i = 0; i < traps.size(); ++i) {
        PathTrapezoid& t = traps[i];
        t = {};
        // Zero is a real portal index, so the cleared struct needs the explicit no-portal mark on
        // both sides.
        t.portalLeft = t.portalRight = PATH_NO_PORTAL;
        const float x = 10.0f * (float)i;
        t.top = {x, x + 5, 5};
        t.bottom = {x, x + 5, 0};
    }
    PathMap plane;
    plane.trapezoidCount = (uint32_t)traps.size();
    plane.trapezoids = traps.data();
    TArray<PathDebugBatch*> batches;
    PathDebugBuildWalls(plane, [](float, float) { return 0.0f; }, &batches);
    // The plane only borrowed the vector's memory; the pointer is cleared before plane goes out of
    // scope.
    plane.trapezoids = nullptr;
    ASSERT_EQ(batches.Count(), 2u);
    // After 10,000 quads the count is exactly 60,000 and the batch stays open; quad 10,001 brings
    // it to 60,006. Of the 10,400 quads, 399 are left for the second batch.
    EXPECT_EQ(batches[0]->indices.Count(), 6u * 10001);
    EXPECT_EQ(batches[1]->indices.Count(), 6u * (4 * 2600 - 10001));
    EXPECT_EQ(batches[0]->vertices.Count(), 4u * 10001);
    EXPECT_EQ(batches[0]->indices[6 * 10001 - 1], 4 * 10001 - 1);
    EXPECT_EQ(batches[1]->indices[0], 0);
    for (PathDebugBatch* p : batches)
        delete p;
}

class PathDebugModel : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        device = Create();
    }
    static std::vector<CIGrMaterial*> Materials(HGrModel model) {
        std::vector<CIGrMaterial*> out;
        for (const GrSubmodel& s : IGrModelFromHandle(model)->m_submodel)
            out.push_back(s.material);
        return out;
    }
    HGrDevice device = nullptr;
};

TEST_F(PathDebugModel, BuiltOnceRecolouredDroppedAndNoneWithoutPlanes) {
    std::vector<uint8_t> b = pathw::Write(pathw::TwoPlanes()).b;
    PathState* path = PathImport({0, 0, 1000, 1000}, (uint32_t)b.size(), b.data(), nullptr);
    ASSERT_TRUE(path);
    TArray<HGrModel> models;
    EXPECT_EQ(PathAddDebugModel(path, &models), nullptr);
    EXPECT_EQ(models.Count(), 0u);

    const uint32_t liveBefore = IGrModelGetCount();
    PathShowDebug(path, true, 0xFF20C040);
    HGrModel model = PathAddDebugModel(path, &models);
    ASSERT_TRUE(model);
    ASSERT_EQ(models.Count(), 1u);
    EXPECT_EQ(models[0], model);
    // One batch of walls and the one obstacle circle, all in one material.
    std::vector<CIGrMaterial*> first = Materials(model);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], first[1]);

    // On again: the same model, a new material on every part.
    PathShowDebug(path, true, 0xFF4060FF);
    EXPECT_EQ(PathAddDebugModel(path, &models), model);
    std::vector<CIGrMaterial*> second = Materials(model);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(second[0], second[1]);
    EXPECT_EQ(IGrModelGetCount(), liveBefore + 1);

    PathToggleDebug(path, 0xFF000000);  // off
    EXPECT_EQ(IGrModelGetCount(), liveBefore);
    // The list still holds handles from the earlier calls, now to a destroyed model, and is
    // emptied so that a count of 0 proves nothing was added.
    models.SetCount(0);
    EXPECT_EQ(PathAddDebugModel(path, &models), nullptr);
    EXPECT_EQ(models.Count(), 0u);
    PathToggleDebug(path, 0xFF000000);  // on: the model goes with the state
    // The toggle itself builds the model; no PathAddDebugModel call comes between.
    EXPECT_EQ(IGrModelGetCount(), liveBefore + 1);
    PathDestroy(path);
    EXPECT_EQ(IGrModelGetCount(), liveBefore);

    PathState* empty = PathCreateFromStartPoints({0, 0, 1000, 1000}, 0, nullptr);
    PathShowDebug(empty, true, 0xFFFFFFFF);
    EXPECT_EQ(PathAddDebugModel(empty, &models), nullptr);
    PathDestroy(empty);
}

}  // namespace pathdebug_test
