// Model debug views: the flat view's colours and its flag, hull faces from
// planes, path walls and strips, and the effect models an instance makes
// from its collision data, vertices and cylinders.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmat.h"
#include "engine/model/mdldebug.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

namespace mdldebug_test {

using namespace mdlwriter;

// Relies on the position being the first field of a vertex in each format read here: it copies the
// leading GrVec3 of each vertex and steps by the size the format flags give. The geoset keeps its
// data; the caller gets a copy, in vertex order, which the strip and square checks index into.
std::vector<GrVec3> Positions(CIGrGeoset* g, uint32_t* indexCount = nullptr) {
    uint32_t vertices = 0, indices = 0, fvf = 0;
    const void* data = nullptr;
    const uint16_t* index = nullptr;
    IGrGeosetGetVertexData(IGrGeosetGetId(g), &vertices, &data, &fvf);
    // The same vertices variable is passed again, so a count written by this call is the one that
    // sizes the result.
    IGrGeosetGetIndexData(IGrGeosetGetId(g), &indices, &index, &vertices);
    if (indexCount)
        *indexCount = indices;
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    std::vector<GrVec3> out(vertices);
    for (uint32_t v = 0; v < vertices; ++v)
        memcpy(&out[v], (const uint8_t*)data + v * stride, sizeof(GrVec3));
    return out;
}

std::vector<GrVec3> Positions(HGrGeoset geoset, uint32_t* indexCount = nullptr) {
    return Positions(IGrGeosetFromHandle(geoset), indexCount);
}

// Colours are ARGB and move in steps of a fifth, 0x33 a part. One part takes 0x33 off red and blue
// (CCFFCC), five leave pure green, eight have added 3 x 0x33 = 0x99 of red, ten reach yellow, and
// eleven to fifteen take the green away again. Beyond fifteen the colour stays red, which the case
// of 20 pins.
TEST(MdlDebugViews, TheFlatViewRunsFromWhiteThroughGreenAndYellowToRed) {
    struct Case {
        uint32_t parts, color;
    } cases[] = {{0, 0xFFFFFFFF}, {1, 0xFFCCFFCC}, {5, 0xFF00FF00}, {8, 0xFF99FF00},
                 {10, 0xFFFFFF00}, {11, 0xFFFFCC00}, {15, 0xFFFF0000}, {20, 0xFFFF0000}};
    for (const Case& c : cases)
        EXPECT_EQ(IMdlFlatViewColor(c.parts), c.color) << c.parts;
}

class MdlDebugTest : public MdlInstanceFixture {};

TEST_F(MdlDebugTest, HullPlanesMakeTheFacesOfTheirBox) {
    const float lo[3] = {-10, -20, -30}, hi[3] = {10, 20, 30};
    Hull box = BoxHull(lo, hi);
    std::vector<ModelHullPlane> planes;
    // The first three numbers of a plane are its normal, the fourth its distance.
    for (const auto& p : box.planes)
        planes.push_back({{p[0], p[1], p[2]}, p[3]});
    HGrGeoset g = IMdlHullGeoset((uint32_t)planes.size(), planes.data());
    ASSERT_TRUE(g);
    uint32_t indices = 0;
    std::vector<GrVec3> points = Positions(g, &indices);
    // Faces share no vertices: 6 x 4 corners, and two triangles a face give 6 x 2 x 3 indices.
    EXPECT_EQ(points.size(), 24u) << "six quads";
    EXPECT_EQ(indices, 36u) << "twelve triangles";
    for (const GrVec3& p : points) {
        const float c[3] = {p.x, p.y, p.z};
        // Counts the axes on which the point lies at the box's extent. A box corner scores 3,
        // while a point in the middle of a face scores 1 and fails the check.
        int onFace = 0;
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(c[a], lo[a] - 0.01f);
            EXPECT_LE(c[a], hi[a] + 0.01f);
            onFace += fabsf(c[a] - lo[a]) < 0.01f || fabsf(c[a] - hi[a]) < 0.01f;
        }
        EXPECT_GE(onFace, 2) << "a corner of the box";
    }
    HandleClose(g);

    // A plane whose normal is not of unit length has no face; the rest stand.
    planes[0].normal[0] = 3;
    // Only the face of the changed plane drops out: the other five keep four corners each, 5 x 4 =
    // 20.
    g = IMdlHullGeoset((uint32_t)planes.size(), planes.data());
    ASSERT_TRUE(g);
    EXPECT_EQ(Positions(g).size(), 20u);
    HandleClose(g);
}

TEST_F(MdlDebugTest, PathRecordsGiveWallsAndStripsByKind) {
    // The last three numbers of a record are its position and the third is its kind. A wall runs
    // from a record to the next one, and MODEL_FLAG_COLLISION_END closes the run. The sixth record
    // opens a run with nothing behind it, so the builders must neither read past the count nor add
    // a wall for it.
    const ModelPathRecord records[] = {
        {0, 0, 0, 0, 0, 0, -10},    {0, MODEL_FLAG_COLLISION_END, 0, 0, 100, 0, -10},  // a wall of kind 0
        {0, 0, 3, 0, 0, 50, -10},   {0, MODEL_FLAG_COLLISION_END, 3, 0, 0, 150, -10},  // kind 3
        {0, MODEL_FLAG_COLLISION_POINT, 0, 0, 7, 8, 9},                                 // a point
        {0, 0, 0, 0, 0, 0, 0},                                                          // no record after it
    };
    // Starts uninitialised, and the closing loop below reads each slot, so the builder has to
    // write them all.
    HGrGeoset walls[MDL_DEBUG_PATH_GEOSETS];
    IMdlBuildPathGeosets(records, 6, walls);
    ASSERT_TRUE(walls[0] && walls[1]);
    auto zRange = [](const std::vector<GrVec3>& points) {
        float a = INFINITY, b = -INFINITY;
        for (const GrVec3& p : points) {
            a = fminf(a, p.z);
            b = fmaxf(b, p.z);
        }
        return std::make_pair(a, b);
    };
    // Slots are not kind numbers: kind 3 lands in slot 1. Up is -z, so the kind 0 wall at z -10
    // reaches 100 to both sides (-110 to 90), while the kind 3 wall stands on its line and rises
    // 25, to -35.
    EXPECT_EQ(Positions(walls[0]).size(), 4u);
    EXPECT_EQ(zRange(Positions(walls[0])), std::make_pair(-110.0f, 90.0f)) << "200 high";
    EXPECT_EQ(zRange(Positions(walls[1])), std::make_pair(-35.0f, -10.0f)) << "25 high";

    HGrGeoset flat[MDL_DEBUG_FLAT_PATH_GEOSETS];
    IMdlBuildFlatPathGeosets(records, 6, flat);
    ASSERT_TRUE(flat[0] && flat[1] && flat[2]);
    std::vector<GrVec3> strip = Positions(flat[0]);
    ASSERT_EQ(strip.size(), 4u);
    // Width is measured across the run: the first strip runs along x, so its first two vertices
    // differ in y, and the second runs along y, so they differ in x.
    EXPECT_FLOAT_EQ(fabsf(strip[0].y - strip[1].y), 20) << "kind 0 strips are 20 wide";
    EXPECT_FLOAT_EQ(fabsf(Positions(flat[1])[0].x - Positions(flat[1])[1].x), 10);
    std::vector<GrVec3> square = Positions(flat[2]);
    ASSERT_EQ(square.size(), 4u);
    // The point record at (7, 8) becomes a square reaching 20 to each side, so x starts at -13 and
    // y ends at 28.
    EXPECT_FLOAT_EQ(square[0].x, 7 - 20);
    EXPECT_FLOAT_EQ(square[2].y, 8 + 20);
    for (HGrGeoset g : walls)
        HandleClose(g);
    for (HGrGeoset g : flat)
        HandleClose(g);
}

TEST_F(MdlDebugTest, TheFlatViewColoursThePartsAndLeavesItsFlagBehind) {
    HModel m = Make(Write(L"one.mdl", Model()));
    ASSERT_TRUE(ModelIsReady(m));
    ModelSetDisplayMode(m, MODEL_DISPLAY_FLAT);
    // The colour that IMdlFlatViewColor gives for one part.
    EXPECT_EQ(Gr(m)->m_submodel[0].colour, 0xFFCCFFCCu);
    EXPECT_EQ(Gr(m)->m_submodel[0].material, IGrMaterialFromHandle(IMdlFlatWhiteMaterial())) << "flat white";
    EXPECT_TRUE(Inst(m)->Flags() & MDL_INST_OPAQUE_COLOR);
    ModelSetDisplayMode(m, MODEL_DISPLAY_NORMAL);
    EXPECT_EQ(Inst(m)->m_displayMode, MODEL_DISPLAY_NORMAL);
    EXPECT_TRUE(Inst(m)->Flags() & MDL_INST_OPAQUE_COLOR) << "left set";
    // Sent while the mode is normal, so the check shows that 5 is not stored.
    ModelSetDisplayMode(m, 5);
    EXPECT_EQ(Inst(m)->m_displayMode, MODEL_DISPLAY_NORMAL) << "unknown modes change nothing";
    HandleClose(m);

    // Without geosets the instance never becomes ready, and a display mode set on it is ignored
    // rather than kept for later.
    Model empty;
    empty.geometry.geosets.clear();
    HModel body = Make(Write(L"empty.mdl", empty));
    ASSERT_FALSE(ModelIsReady(body));
    ModelSetDisplayMode(body, MODEL_DISPLAY_FLAT);
    EXPECT_EQ(Inst(body)->m_displayMode, MODEL_DISPLAY_NORMAL) << "the white body stays";
    HandleClose(body);
}

TEST_F(MdlDebugTest, EffectModelsShowCollisionDataVerticesAndCylinders) {
    Model model;
    model.geometry.collision = {CollisionLayer()};
    Collision c;
    const float lo[3] = {0, 0, 0}, hi[3] = {5, 5, 5};
    // Two hulls with different last arguments, so that each gets its own colour in the hull view;
    // the two path records below make a single wall from x 0 to 10.
    c.hulls = {BoxHull(lo, hi, 0), BoxHull(lo, hi, 1)};
    c.paths = {{0, 0, 0, 0, 0}, {MODEL_FLAG_COLLISION_END, 0, 10, 0, 0}};
    model.extraChunks = CollisionChunks(c);
    // Two groups: the first follows one transform, the second three.
    Geoset& g = model.geometry.geosets[0];
    // The flags must match the struct below: a position of three floats, then the group index, 16
    // bytes a vertex.
    g.mdlFvf = 0x1 | 0x2;
    const struct {
        float    p[3];
        uint32_t group;
    } vertices[3] = {{{0, 0, 0}, 0}, {{10, 0, 0}, 1}, {{0, 10, 0}, 1}};
    g.vertices.assign((const uint8_t*)vertices, (const uint8_t*)vertices + sizeof vertices);
    // Group sizes split transformIds in order, so they have to add up to its length: 1 + 3 = 4.
    g.groupSizes = {1, 3};
    g.transformIds = {0, 0, 0, 0};
    HModel m = Make(Write(L"debug.mdl", model));
    ASSERT_TRUE(ModelIsReady(m));
    CIModel* inst = Inst(m);
    // Looks the handle up afresh on each call, because each ModelSetEffectModel below replaces the
    // effect model; null stands for none, which the asserts catch before anything is read through
    // it.
    auto effect = [&] { return inst->m_grEffectModel ? IGrModelFromHandle(inst->m_grEffectModel) : nullptr; };

    ModelSetEffectModel(m, MODEL_EFFECT_HULLS);
    ASSERT_TRUE(effect());
    ASSERT_EQ(effect()->m_submodel.Count(), 2u);
    EXPECT_EQ(effect()->m_submodel[0].colour, 0x60CF6060u) << "flag 12";
    EXPECT_EQ(effect()->m_submodel[1].colour, 0x6000FF00u) << "flag 13";
    EXPECT_EQ(effect()->m_userData, 0xD0000000u) << "a file without an archive id";

    ModelSetEffectModel(m, MODEL_EFFECT_COLLISION);
    ASSERT_TRUE(effect());
    EXPECT_EQ(effect()->m_submodel.Count(), 4u) << "the layer, one wall, two hulls";
    EXPECT_EQ(effect()->m_submodel[1].colour, 0xFFFFFFFFu);

    ModelSetEffectModel(m, MODEL_EFFECT_BONE_COUNTS);
    ASSERT_TRUE(effect());
    EXPECT_TRUE(inst->Flags() & MDL_INST_SECOND_MODEL) << "it follows the instance's transforms";
    CIGrGeoset* counts = effect()->m_submodel[0].geoset;
    ASSERT_TRUE(counts);
    uint32_t n = 0, fvf = 0;
    const void* data = nullptr;
    IGrGeosetGetVertexData(IGrGeosetGetId(counts), &n, &data, &fvf);
    ASSERT_EQ(fvf, 11u);
    // A vertex here is five words: position, group index, colour. Word 4 is therefore the colour
    // of vertex 0, in the group of one, and word 9 (5 + 4) that of vertex 1, in the group of
    // three.
    const uint32_t* words = (const uint32_t*)data;
    EXPECT_EQ(words[4], 0xFFFFFFFFu) << "one transform: white";
    EXPECT_EQ(words[9], 0xFF00FF00u) << "three: green";
    TArray<HGrModel> list;
    // The effect model is a separate model, so it is drawn only if animating the instance adds its
    // handle to the list.
    ModelAnimate(m, 0.01f, &list, 0);
    bool listed = false;
    for (HGrModel h : list)
        listed = listed || h == inst->m_grEffectModel;
    EXPECT_TRUE(listed) << "drawn with the instance";

    // Vertex lines: each vertex and a copy 4 along its normal, here none:
    // straight up (-z).
    ModelSetEffectModel(m, MODEL_EFFECT_NORMALS);
    ASSERT_TRUE(effect());
    CIGrGeoset* lineSet = effect()->m_submodel[0].geoset;
    ASSERT_TRUE(lineSet);
    // Fetched again because data still points into the previous effect's geoset. Three vertices
    // give three lines of two ends, so vertex 1, at x 10, has its line at entries 2 and 3.
    IGrGeosetGetVertexData(IGrGeosetGetId(lineSet), &n, &data, &fvf);
    ASSERT_EQ(n, 6u);
    const uint8_t* bytes = (const uint8_t*)data;
    const uint32_t stride = GrFvfGetVertexSize(fvf);
    GrVec3 a, b;
    memcpy(&a, bytes + 2 * stride, sizeof a);
    memcpy(&b, bytes + 3 * stride, sizeof b);
    EXPECT_EQ(a.x, 10.0f);
    EXPECT_EQ(b.x, 10.0f);
    EXPECT_EQ(b.z, a.z - 4) << "moved up by 4";

    ModelSetEffectModel(m, MODEL_EFFECT_CYLINDER0);
    ASSERT_TRUE(effect());
    // The flag that the bone counts set must not outlive them: a cylinder does not follow the
    // instance's transforms this way.
    EXPECT_FALSE(inst->Flags() & MDL_INST_SECOND_MODEL);

    ModelSetEffectModel(m, MODEL_EFFECT_NONE);
    EXPECT_FALSE(inst->m_grEffectModel);
    // Asking for lights on a model that has none leaves the handle null instead of making an empty
    // model.
    ModelSetEffectModel(m, MODEL_EFFECT_LIGHTS);
    EXPECT_FALSE(inst->m_grEffectModel) << "no lights";
    HandleClose(m);
}

TEST_F(MdlDebugTest, SoundEmittersAndLightsShowWhereTheyAre) {
    Model model;
    model.soundPaths = {u"Sounds\\hum.wav"};
    model.skeleton.soundEmitters = {{1, 0, 0, 1, {10, 20, 30}}, {1, 0, 0, 1, {-10, 0, 0}}};
    model.geometry.lights = {Light()};
    // Created without sound, yet the emitters must still be there for the effect to show.
    HModel m = Make(Write(L"sounds.mdl", model), MODEL_CREATE_NO_SOUND);
    ASSERT_TRUE(ModelIsReady(m));
    ModelSetEffectModel(m, MODEL_EFFECT_SOUNDS);
    CIModel* inst = Inst(m);
    ASSERT_TRUE(inst->m_grEffectModel);
    CIGrModel* effect = IGrModelFromHandle(inst->m_grEffectModel);
    ASSERT_EQ(effect->m_submodel.Count(), 4u) << "a box and a column each";
    float lo = INFINITY, hi = -INFINITY;
    // Submodel 0 is the first emitter's box: centred on x 10 and reaching 5 to each side, 5 to 15.
    for (const GrVec3& p : Positions(effect->m_submodel[0].geoset)) {
        lo = fminf(lo, p.x);
        hi = fmaxf(hi, p.x);
    }
    EXPECT_EQ(lo, 5.0f);
    EXPECT_EQ(hi, 15.0f);
    // Up is -z, so the top is the smallest z. The column of the same emitter starts at its z of 30
    // and ends 50 higher, at -20; reach is its radius, measured along x from the emitter's 10.
    float top = INFINITY, bottom = -INFINITY, reach = 0;
    for (const GrVec3& p : Positions(effect->m_submodel[1].geoset)) {
        top = fminf(top, p.z);
        bottom = fmaxf(bottom, p.z);
        reach = fmaxf(reach, fabsf(p.x - 10));
    }
    EXPECT_EQ(top, -20.0f) << "from its z 50 up";
    EXPECT_EQ(bottom, 30.0f);
    EXPECT_NEAR(reach, 1080, 1);

    // With one light in the file the same effect that gave nothing in the test above now makes a
    // model.
    ModelSetEffectModel(m, MODEL_EFFECT_LIGHTS);
    ASSERT_TRUE(inst->m_grEffectModel);
    HandleClose(m);
}

}  // namespace mdldebug_test
