// Models and their combiner: slot layouts and instruction lists, world
// transforms read back, a corrupt list reported and rebuilt, the settings
// (alpha, bad transforms, constants, texture transforms) and ray queries.
#include "grmodelfixture.h"

#include <math.h>
#include <string.h>

namespace grmodel_test {

constexpr uint32_t END = 0xFFFFFFFFu;

struct GroupVertex {
    float    p[3];
    uint32_t group;
};

class GrModel : public GrModelTest {
protected:
    // A geoset of one triangle a group; group g follows counts[g] transforms.
    HGrGeoset Grouped(std::vector<uint32_t> counts, std::vector<uint32_t> indices) {
        std::vector<GroupVertex> v;
        std::vector<uint16_t> tris;
        for (uint32_t g = 0; g < counts.size(); ++g)
            for (uint32_t k = 0; k < 3; ++k) {
                tris.push_back((uint16_t)v.size());
                v.push_back({{(float)g + (k == 1), 0, (float)(k == 2)}, g});
            }
        return Keep(GrGeosetCreateEx((uint32_t)v.size(), GR_FVF_POSITION | GR_FVF_GROUP, v.data(),
                                     (uint32_t)tris.size(), tris.data(), (uint32_t)counts.size(), counts.data(),
                                     (uint32_t)indices.size(), indices.data(), 0));
    }
    static CIGrModel* Obj(HGrModel model) { return IGrModelFromHandle(model); }
    static std::vector<uint32_t> Words(const TArray<uint32_t>& array) {
        return std::vector<uint32_t>(array.begin(), array.end());
    }
    static GrMatrix Translation(float x) {
        GrMatrix m;
        GrMatrixIdentity(&m);
        m.m[0][3] = x;
        return m;
    }
    static void SetWorld(HGrModel model, uint32_t index, const GrMatrix& m) {
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, m);
        GrModelSetTransform(model, index);
    }
    static float LoadedX(HGrModel model, uint32_t index) {
        GrModelLoadTransform(model, index);
        return GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3];
    }
};

TEST_F(GrModel, CombinerLayoutsAndInstructionLists) {
    HGrMaterial material = Material(0, 0, 2);
    struct Case {
        const char* name;
        std::vector<std::vector<uint32_t>> counts, indices;  // a submodel each
        std::vector<uint32_t> worldToCombined, instructions;
        uint32_t slots;
    } cases[] = {
        {"one group on transform 0", {{1}}, {{0}}, {0}, {END, END, END, END}, 1},
        // The later slot takes the transform; the earlier copies it.
        {"two submodels on transform 0", {{1}, {1}}, {{0}, {0}}, {1}, {END, END, END, 0, 1, END}, 2},
        // Both transforms of an averaging group keep slots of their own, so
        // the average never lands where a transform was written.
        {"one group on transforms 0 and 1", {{2}}, {{0, 1}}, {2, 1}, {END, END, 0, 2, 1, END, END}, 3},
        // Transforms 0 and 1 are followed by no group: slots of their own.
        {"a transform nobody follows", {{1}}, {{2}}, {2, 1, 0}, {END, END, END, END}, 3},
        // A group of five (from a file) follows its first four.
        {"five transforms", {{5}}, {{0, 1, 2, 3, 4}}, {5, 4, 3, 2, 1}, {0, 5, 4, 3, 2, END, END, END, END}, 6},
        {"four, three and a copy", {{4, 3, 1}, {1}}, {{0, 1, 2, 3, 0, 1, 2, 3}, {3}},
         {6, 5, 4, 3},
         {0, 6, 5, 4, 3, END, 1, 6, 5, 4, END, END, 2, 3, END}, 7},
    };
    for (const Case& c : cases) {
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> materials;
        for (size_t s = 0; s < c.counts.size(); ++s) {
            geosets.push_back(Grouped(c.counts[s], c.indices[s]));
            materials.push_back(material);
        }
        HGrModel model = Model(geosets, materials);
        ASSERT_TRUE(model) << c.name;
        const CIGrCombiner& combiner = Obj(model)->m_combiner;
        EXPECT_EQ(Words(combiner.m_worldToCombined), c.worldToCombined) << c.name;
        EXPECT_EQ(Words(combiner.m_instructions), c.instructions) << c.name;
        EXPECT_EQ(combiner.m_combined.Count(), c.slots) << c.name;
    }
}

TEST_F(GrModel, TransformsReadBackAndGroupsAverage) {
    HGrModel model = Model({Grouped({2, 1}, {0, 1, 1})}, {Material(0, 0, 2)});
    SetWorld(model, 0, Translation(2));
    SetWorld(model, 1, Translation(6));
    uint32_t count;
    const GrMatrix* groups = IGrModelGetSubmodelTransforms(Obj(model), 0, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_FLOAT_EQ(groups[0].m[0][3], 4);  // the average
    EXPECT_FLOAT_EQ(groups[1].m[0][3], 6);  // placed directly
    // What was written is what reads back, the shared transform included.
    EXPECT_FLOAT_EQ(LoadedX(model, 0), 2);
    EXPECT_FLOAT_EQ(LoadedX(model, 1), 6);

    // New geometry keeps the world transforms.
    HGrGeometry single = (HGrGeometry)Grouped({1}, {1});
    GrModelSetGeometry(model, 0, single);
    EXPECT_FLOAT_EQ(LoadedX(model, 0), 2);
    EXPECT_FLOAT_EQ(LoadedX(model, 1), 6);
    groups = IGrModelGetSubmodelTransforms(Obj(model), 0, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_FLOAT_EQ(groups[0].m[0][3], 6);
}

TEST_F(GrModel, ACorruptInstructionIsReportedAndTheListRebuilt) {
    HGrMaterial material = Material(0, 0, 2);
    HGrModel model = Model({Grouped({1}, {0}), Grouped({1}, {0})}, {material, material}, 0x2A);
    SetWorld(model, 0, Translation(5));
    CIGrModel* object = Obj(model);
    object->m_combiner.m_instructions[4] = 9;  // copy from slot 9 of 2
    GrLogLines log;
    uint32_t count;
    const GrMatrix* groups = IGrModelGetSubmodelTransforms(object, 0, &count);
    EXPECT_EQ(log.Take(L"GrCombiner"),
              (std::vector<std::string>{"GrCombiner: Invalid combine instruction at 3 of 6 for model 0x2a",
                                        "GrCombiner: All instructions: ffffffff ffffffff ffffffff 00000000 "
                                        "00000009 ffffffff "}));
    EXPECT_EQ(Words(object->m_combiner.m_instructions), (std::vector<uint32_t>{END, END, END, 0, 1, END}));
    EXPECT_FLOAT_EQ(groups[0].m[0][3], 5);  // the transform survived the rebuild

    // A list cut short stops at its end instead of reading past it.
    object->m_combiner.m_instructions.SetCount(4);
    object->m_combiner.m_combinedDirty = 1;
    IGrModelGetSubmodelTransforms(object, 0, &count);
    EXPECT_EQ(log.Take(L"GrCombiner").size(), 2u);
    EXPECT_EQ(object->m_combiner.m_instructions.Count(), 6u);
}

TEST_F(GrModel, SettingsOfColourConstantsAndTextureTransforms) {
    HGrMaterial material = Material(0, 0, 2);
    HGrModel model = Model({Box({0, 0, 0}), Box({3, 0, 0})}, {material, material});
    CIGrModel* object = Obj(model);
    GrModelSetSubmodelColor(model, 1, 0x11223344u);
    GrModelSetAlpha(model, 0x180);
    EXPECT_EQ(object->m_submodel[0].colour, 0x80FFFFFFu);
    EXPECT_EQ(object->m_submodel[1].colour, 0x80223344u);

    const float values[4][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
    const uint32_t keys[4] = {7, 3, 7, 5};
    for (int i = 0; i < 4; ++i)
        GrModelSetSubmodelConstant(model, 0, keys[i], values[i]);
    std::vector<std::pair<uint32_t, float>> constants;
    for (const GrSubmodelConstant& c : object->m_submodel[0].constants)
        constants.push_back({c.key, c.value[0]});
    EXPECT_EQ(constants, (std::vector<std::pair<uint32_t, float>>{{3, 2}, {5, 4}, {7, 3}}));

    // Growth zeroes the new entries up to the one set.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE1);
    GrModelSetTextureTransform1(model, 1);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE1, 2);
    GrModelSetTextureTransform1(model, 5);
    uint32_t count;
    const GrMatrix* texture = IGrModelGetTextureTransforms1(object, &count);
    ASSERT_EQ(count, 6u);
    EXPECT_EQ(texture[1].m[0][0], 1);
    for (uint32_t i = 2; i <= 4; ++i)
        EXPECT_EQ(texture[i].m[0][0], 0) << i;
    EXPECT_EQ(texture[5].m[0][0], 2);
}

TEST_F(GrModel, BadWorldTransformsBecomeTheIdentityWithEightReports) {
    IGrModelResetBadTransformReports();
    HGrModel model = Model({Box({0, 0, 0})}, {Material(0, 0, 2)}, 0x77);
    GrLogLines log;
    SetWorld(model, 0, Translation(999999));
    EXPECT_FLOAT_EQ(LoadedX(model, 0), 999999);
    SetWorld(model, 0, Translation(1000000));
    EXPECT_FLOAT_EQ(LoadedX(model, 0), 0);
    std::vector<std::string> lines = log.Take(L"(");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Bad transform (index 0) set on model 0x77. (1.000000, 1.000000, 1.000000)");
    EXPECT_EQ(lines[1], "(1.000000, 0.000000, 0.000000, 1000000.000000)");

    GrMatrix nan = Translation(0);
    nan.m[1][1] = NAN;  // not a number is bad too
    for (int i = 0; i < 8; ++i)
        SetWorld(model, 0, i ? Translation(INFINITY) : nan);
    EXPECT_EQ(log.Take(L"Bad transform").size(), 7u);  // the ninth and later are silent
    EXPECT_FLOAT_EQ(LoadedX(model, 0), 0);
}

TEST_F(GrModel, RaysPassTranslucentSubmodelsOnRequest) {
    HGrModel model = Model({Box({0, 10, 0}), Box({0, 20, 0})}, {Material(3, 0, 11), Material(0, 0, 2)});
    const GrVec3 start = {0, 0, 0}, along = {0, 1, 0};
    float dist = 100;
    EXPECT_TRUE(GrModelIntersectRay(model, start, along, 0, &dist, 0));
    EXPECT_NEAR(dist, 9, 1e-4);
    dist = 100;
    EXPECT_TRUE(GrModelIntersectRay(model, start, along, 0, &dist, 1));
    EXPECT_NEAR(dist, 19, 1e-4);
    // Moved by its world transform; a hidden submodel is not hit.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 5, 0);
    GrModelSetTransform(model, 0);
    GrModelSetSubmodelVisible(model, 0, 0);
    dist = 100;
    EXPECT_TRUE(GrModelIntersectRay(model, start, along, 0, &dist, 0));
    EXPECT_NEAR(dist, 24, 1e-4);
    // Length 1.005 (squared 1.010025) is a unit vector; 1.01 is not.
    dist = 100;
    EXPECT_TRUE(GrModelIntersectRay(model, start, {0, 1.005f, 0}, 0, &dist, 0));
    EXPECT_ASSERTION(GrModelIntersectRay(model, start, {0, 1.01f, 0}, 0, &dist, 0), "Invalid unit vector");
}

TEST_F(GrModel, ClonesShareGeometryAndCopyState) {
    HGrLightZone zone = Keep(GrLightZoneCreate(0));
    HGrModel model = Model({Box({0, 0, 0})}, {Material(0, 0, 2)}, 5);
    GrModelsSetLightZone(1, &model, zone);
    GrModelSetColor(model, 0xFF00FF00u);
    SetWorld(model, 0, Translation(3));
    HGrModel clone = Keep(GrModelClone(model));
    ASSERT_TRUE(clone);
    CIGrModel* a = Obj(model);
    CIGrModel* b = Obj(clone);
    EXPECT_NE(a->m_id, b->m_id);
    EXPECT_EQ(b->m_submodel[0].model, b->m_id);
    EXPECT_EQ(IGrModelGetUserData(b), 0u);
    EXPECT_EQ(b->m_submodel[0].colour, 0xFF00FF00u);
    EXPECT_EQ(b->m_lightZone, a->m_lightZone);
    EXPECT_FLOAT_EQ(LoadedX(clone, 0), 3);
    // Closing the original leaves the clone whole.
    uint32_t live = IGrModelGetCount();
    Drop(model);
    Drop(zone);
    EXPECT_EQ(IGrModelGetCount(), live - 1);
    float dist = 100;
    EXPECT_TRUE(GrModelIntersectRay(clone, {3, -10, 0}, {0, 1, 0}, 0, &dist, 0));
    EXPECT_NE(b->m_lightZone, nullptr);
}

}  // namespace grmodel_test

namespace grmodel_test {

TEST_F(GrModel, MergedModelsPlaceTheirGeosetsAndGenerateCoordinates) {
    HGrGeoset a = Box({0, 0, 0}), b = Box({0, 0, 0}, 2);
    HGrGeoset parts[2] = {a, b};
    const GrRowVec x[2] = {{1, 0, 0, 10}, {1, 0, 0, 20}}, y[2] = {{0, 1, 0, 0}, {0, 1, 0, 5}},
                   z[2] = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    const GrTexRowVec u[2] = {{1, 0, 0}, {1, 0, 0}}, v[2] = {{0, 1, 0}, {0, 1, 0}};
    // Set 0 takes the placement's x, y; set 1 is cleared.
    HGrModel model = Keep(GrModelCreateEx(2, parts, Material(0, 0, 2), x, y, z, u, v, 0x21));
    ASSERT_TRUE(model);
    CIGrModel* object = Obj(model);
    ASSERT_EQ(object->m_submodel.Count(), 1u);
    uint32_t vertexCount, fvf, indexCount, drawVertices;
    const void* vertices;
    const uint16_t* indices;
    DdiId geoset = object->m_submodel[0].geosetId;
    ASSERT_TRUE(IGrGeosetGetVertexData(geoset, &vertexCount, &vertices, &fvf));
    ASSERT_TRUE(IGrGeosetGetIndexData(geoset, &indexCount, &indices, &drawVertices));
    EXPECT_EQ(fvf, GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2));
    EXPECT_EQ(vertexCount, 16u);
    EXPECT_EQ(indexCount, 144u);
    EXPECT_EQ(indices[72], indices[0] + 8);  // the second box's indices follow its vertices
    struct Vertex {
        float p[3], n[3], t0[2], t1[2];
    };
    const Vertex* out = (const Vertex*)vertices;
    EXPECT_FLOAT_EQ(out[0].p[0], 9);  // -1 + 10
    EXPECT_FLOAT_EQ(out[8].p[0], 18);  // -2 + 20
    EXPECT_FLOAT_EQ(out[8].p[1], 3);   // -2 + 5
    EXPECT_FLOAT_EQ(out[8].t0[0], 20);
    EXPECT_FLOAT_EQ(out[8].t0[1], 5);
    EXPECT_FLOAT_EQ(out[0].t0[0], 10);
    EXPECT_FLOAT_EQ(out[8].t1[0], 0);
    EXPECT_FLOAT_EQ(out[8].t1[1], 0);
}

TEST_F(GrModel, ClosingACachedModelIsReported) {
    HGrModel model = Model({Box({0, 0, 0})}, {Material(0, 0, 2)}, 0x99);
    GrModelsCacheAddRef(1, &model);
    GrModelsCacheRelease(1, &model);
    EXPECT_ASSERTION(GrModelsCacheRelease(1, &model), "m_cachedCount");
    GrModelsCacheAddRef(1, &model);
    // Leaves the model's reference count broken.
    EXPECT_ASSERTION_EXIT(HandleClose(model), "Model closed while cached");
    GrModelsCacheRelease(1, &model);
}

}  // namespace grmodel_test

namespace grmodel_test {

// What the back end's draw path reads of a model by its id: sorted constant
// overrides, group matrices as rows, depth planes per group, texture and
// perturbation matrices, and nothing for an id or transform that is not there.
TEST_F(GrModel, TheDrawPathReadsAModelByItsId) {
    const DdiUpcallTable* up = IGrDeviceGetUpcalls();
    HGrModel model = Model({Grouped({2, 1}, {0, 1, 1})}, {Material(0, 0, 2)});
    SetWorld(model, 0, Translation(2));
    SetWorld(model, 1, Translation(6));
    const float seven[4] = {7, 7, 7, 7}, three[4] = {3, 0, 0, 1};
    GrModelSetSubmodelConstant(model, 0, 7, seven);
    GrModelSetSubmodelConstant(model, 0, 3, three);
    GrTransformIdentity(GR_TRANSFORM_TEXTURE0);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE0, 0.25f, 0.5f, 0);
    GrModelSetTextureTransform(model, 0);
    DdiId id = Obj(model)->m_id;

    uint32_t count;
    const DdiMatConst* constants;
    up->modelGetConstants(id, 0, &count, &constants);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(3u, constants[0].id);
    EXPECT_EQ(7u, constants[1].id);
    EXPECT_EQ(1.0f, constants[0].value[3]);

    const float* rows = up->modelGetGroupMatrices(id, 0, &count);
    ASSERT_EQ(2u, count);
    EXPECT_FLOAT_EQ(4, rows[3]);        // group 0: the average of both transforms
    EXPECT_FLOAT_EQ(6, rows[12 + 3]);
    EXPECT_EQ(up->modelGetTransforms(id, 0, &count)[1].m[0][3], rows[12 + 3]);

    DdiId state = IGrTransformStateGetId(IGrTransformGetState());
    const float(*planes)[4] = up->transformGetDepthPlanes(state, id, 0, &count);
    ASSERT_EQ(2u, count);
    ASSERT_TRUE(planes);

    const uint32_t sources[3] = {0, 0xFF, 5}, flags3d[3] = {0, 0, 0};
    float tex[3][4][4];
    up->modelGetTexMatrices(id, 3, sources, flags3d, tex);
    // (u, v, 1, 1) through the matrix: the translation rides on the third row.
    EXPECT_FLOAT_EQ(0.25f, tex[0][2][0]);
    EXPECT_FLOAT_EQ(0.5f, tex[0][2][1]);
    EXPECT_FLOAT_EQ(1, tex[0][0][0]);
    for (int m : {1, 2})
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, tex[m][i / 4][i % 4]) << "identity for none and for a missing one";
    float perturb[3][4];
    up->modelGetPerturbMatrices(id, 3, sources, perturb);
    EXPECT_EQ(1.0f, perturb[0][0]);
    EXPECT_EQ(0.0f, perturb[0][1]);

    up->modelGetConstants(id + 1000, 0, &count, &constants);
    EXPECT_EQ(0u, count);
    EXPECT_FALSE(up->modelGetGroupMatrices(id, 9, &count));
    EXPECT_EQ(0u, count);
}

}  // namespace grmodel_test

namespace grmodel_test {

// A submodel's geoset rewritten in place: the same geometry object under the
// same id, its bounds and ray queries following, every device's copy
// dropped; a wrong count, a position that is not finite or a vertex moved to
// another group changes nothing.
TEST_F(GrModel, ASubmodelTakesNewVerticesInPlace) {
    HGrGeoset first = Box({0, 0, 0}), second = Box({5, 0, 0});
    HGrModel model = Model({first, second}, {Material(0, 0, 2), Material(0, 0, 2)});
    ASSERT_TRUE(model);
    CIGrGeoset* object = IGrGeosetFromHandle(second);
    const DdiId id = IGrGeosetGetId(object);
    TestQueueDraw(IdOf(device), DDI_CMD_BATCH_DRAW_STATIC, id, DDI_INVALID_ID);
    GrDeviceFlush(device);
    recorder->TakeDump();

    float moved[8][3];
    for (int i = 0; i < 8; ++i)
        moved[i][0] = 20 + (i & 1 ? 1.0f : -1.0f), moved[i][1] = i & 2 ? 1.0f : -1.0f, moved[i][2] = i & 4 ? 1.0f : -1.0f;
    ASSERT_TRUE(GrModelSetSubmodelVertices(model, 1, 8, moved));
    EXPECT_EQ(IGrModelGetSubmodelGeometry(Obj(model), 1), IGrGeosetObject(object));
    EXPECT_EQ(IGrGeosetGetId(object), id);
    GrVec3 lo, hi;
    ASSERT_TRUE(GrModelsGetBox(1, &model, &lo, &hi));
    EXPECT_FLOAT_EQ(lo.x, -1);
    EXPECT_FLOAT_EQ(hi.x, 21);
    float dist = 100;
    EXPECT_TRUE(GrModelIntersectRay(model, {20, -10, 0}, {0, 1, 0}, 0, &dist, 0));
    dist = 100;
    EXPECT_FALSE(GrModelIntersectRay(model, {5, -10, 0}, {0, 1, 0}, 0, &dist, 0));
    TestQueueDraw(IdOf(device), DDI_CMD_BATCH_DRAW_STATIC, id, DDI_INVALID_ID);
    GrDeviceFlush(device);
    EXPECT_NE(recorder->TakeDump().find("RELEASE type=4"), std::string::npos);

    float bad[8][3];
    memcpy(bad, moved, sizeof(bad));
    bad[3][1] = NAN;
    for (int i = 0; i < 8; ++i)
        moved[i][0] += 100;
    EXPECT_FALSE(GrModelSetSubmodelVertices(model, 1, 7, moved));
    EXPECT_FALSE(GrModelSetSubmodelVertices(model, 1, 8, bad));
    ASSERT_TRUE(GrModelsGetBox(1, &model, &lo, &hi));
    EXPECT_FLOAT_EQ(hi.x, 21);

    // Queued for drawing: refused quietly until the frame's flush.
    GrDeviceRenderModels(device, 1, &model, 0);
    for (int i = 0; i < 8; ++i)
        moved[i][0] -= 100;
    EXPECT_FALSE(GrModelSetSubmodelVertices(model, 1, 8, moved));
    GrDeviceFlush(device);
    EXPECT_TRUE(GrModelSetSubmodelVertices(model, 1, 8, moved));

    // Groups were counted at creation: a vertex may not change its group.
    HGrGeoset grouped = Grouped({1, 1}, {0, 1});
    std::vector<GroupVertex> v;
    for (uint32_t g = 0; g < 2; ++g)
        for (uint32_t k = 0; k < 3; ++k)
            v.push_back({{(float)g + (k == 1) + 3, 0, (float)(k == 2)}, g});
    EXPECT_TRUE(GrGeosetSetVertices(grouped, 6, v.data()));
    v[4].group = 0;
    EXPECT_FALSE(GrGeosetSetVertices(grouped, 6, v.data()));
}

}  // namespace grmodel_test
