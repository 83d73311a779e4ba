// Impostors on the recording back end: the direction and size tables, target
// sets shared and freed by facing, the sheets, the far/near decision with its
// cross-fade on a stepped clock, and the picture rendered into a sheet.
#include "mdlinstfixture.h"
#include "mdltest.h"

#include "engine/gr/grdev.h"
#include "engine/model/mdlimpostor.h"
#include "engine/model/mdlload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <string>
#include <vector>

namespace mdlimpostor_test {

using namespace mdlwriter;

TEST(MdlImpostorTables, OctantsAnglesSizesAndTilt) {
    const struct {
        float    x, y;
        uint32_t octant;
    } octants[] = {
        {0, 1, 2},  {-0.1f, 1, 1}, {0, -1, 5},  {-0.1f, -1, 6}, {1, 0.5f, 3}, {-1, 0.5f, 0},
        {1, -0.5f, 4}, {-1, -0.5f, 7}, {0, 0, 2}, {1, 1, 2},  // |x| = |y| counts as the y side
    };
    for (const auto& o : octants)
        EXPECT_EQ(ImpostorOctant(o.x, o.y), o.octant) << o.x << ", " << o.y;
    // Each camera looks back from the middle of its octant, 15 degrees up.
    for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a) {
        float x, y;
        ImpostorAngleDirection(a, &x, &y);
        EXPECT_NEAR(sqrtf(x * x + y * y), 0.9659258f, 1e-5f) << a;
        EXPECT_EQ(ImpostorOctant(-x, -y), a) << "the view from camera " << a;
    }
    const struct {
        MdlCylinder c;
        uint32_t    w, h;
    } sizes[] = {
        {{45, 90, 0}, 32, 32}, {{46, 90, 0}, 64, 64}, {{100, 40, 0}, 64, 32}, {{20, 100, 0}, 32, 64},
        {{20, 0, -100}, 32, 64},  // the height is |top - bottom|
    };
    for (const auto& s : sizes) {
        uint32_t w, h;
        ImpostorPictureSize(s.c, &w, &h);
        EXPECT_EQ(w, s.w) << s.c.radius << " " << s.c.top;
        EXPECT_EQ(h, s.h) << s.c.radius << " " << s.c.top;
    }
    const float up[3] = {0, 0, -1}, forward[3] = {0, 1, 0};
    float a[4], b[4];
    ImpostorTilt(up, forward, a, b);
    for (const float* q : {a, b}) {
        EXPECT_FLOAT_EQ(q[1], 0);
        EXPECT_FLOAT_EQ(q[3], -1) << "no tilt";
    }
}

class MdlImpostorTest : public MdlInstanceFixture {
protected:
    void SetUp() override {
        GrTest::SetUp();
        recorder->script.caps |= 0x100000;  // render targets
        HGrDevice device = Create();
        ASSERT_TRUE(device);
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_CAPS, recorder->script.caps);
        models = IGrModelGetCount();
        handles = HandleGetAllocCount();
        // A model worth an impostor: 300 indices and a tall cylinder.
        Model m;
        m.skeleton.headerFlags = 0x2;
        m.skeleton.cylinders = {{0, 20, 100, 0}};
        m.skeleton.impostorDistance = 1000;
        m.geometry.geosets[0].lod[0].clear();
        for (int i = 0; i < 100; ++i)
            m.geometry.geosets[0].lod[0].insert(m.geometry.geosets[0].lod[0].end(), {0, 1, 2});
        path = Write(L"imp_tower.mdl", m);
        IMdlFileLoad(path.c_str(), &geom, &skel, nullptr);
        IMdlFileAddRef(geom);
        IMdlFileAddRef(skel);
    }
    void TearDown() override {
        ImpostorDisable();
        IMdlFileRelease(geom);
        IMdlFileRelease(skel);
        MdlInstanceFixture::TearDown();
    }
    uint32_t Make(float fx, float fy, uint32_t renderFlag = 0) {
        const float up[3] = {0, 0, -1};
        const float l = sqrtf(fx * fx + fy * fy);
        const float forward[3] = {fx / l, fy / l, 0};
        return ImpostorCreate(geom, skel, origin, forward, up, MODEL_IMPOSTOR_ANGLES, renderFlag);
    }
    ImpostorInfo Info(uint32_t id) {
        ImpostorInfo info;
        ImpostorGetInfo(id, &info);
        return info;
    }

    std::wstring path;
    CModelGeom*  geom = nullptr;
    CModelSkel*  skel = nullptr;
    const float  origin[3] = {0, 0, 0};
};

TEST_F(MdlImpostorTest, TargetSetsAreSharedByFacingAndFreedWithTheirLastImpostor) {
    EXPECT_TRUE(skel->m_skeletonFlags & MODEL_SKELETON_FLAG_IMPOSTOR) << "the loader kept the impostor";
    const uint32_t a = Make(0, 1), b = Make(0.1f, 1), c = Make(0, 1, 0x40), d = Make(1, 0);
    EXPECT_EQ(Info(a).targetSet, Info(b).targetSet) << "one octant";
    EXPECT_EQ(Info(a).setReferences, 2u);
    EXPECT_NE(Info(c).targetSet, Info(a).targetSet) << "another render flag";
    EXPECT_NE(Info(d).targetSet, Info(a).targetSet) << "another octant";
    EXPECT_EQ(Info(a).pictureW, 32u);
    EXPECT_EQ(Info(a).pictureH, 64u) << "a tall cylinder";
    EXPECT_EQ(ImpostorLiveSets(), 3u);
    // Turning within the octant keeps the set; across its border moves.
    const float up[3] = {0, 0, -1}, slight[3] = {0.2f, 0.98f, 0}, across[3] = {0.98f, -0.2f, 0};
    ImpostorPlace(b, origin, slight, up);
    EXPECT_EQ(Info(b).targetSet, Info(a).targetSet);
    ImpostorPlace(b, origin, across, up);
    EXPECT_EQ(Info(b).targetSet, Info(d).targetSet);
    EXPECT_EQ(Info(a).setReferences, 1u);
    for (uint32_t id : {a, b, c, d})
        EXPECT_EQ(ImpostorDestroy(id), 1);
    EXPECT_EQ(ImpostorDestroy(0), 0);
    EXPECT_EQ(ImpostorLiveSets(), 0u);
    // Records and sets are reused.
    const uint32_t again = Make(0, 1);
    EXPECT_LE(again, d);
    ImpostorDestroy(again);
}

TEST_F(MdlImpostorTest, TheDecisionFadesOnTheClockAndRendersOnePictureWhereThereIsRoom) {
    ASSERT_EQ(ImpostorsEnabled(), 0u);
    ImpostorEnable();
    ASSERT_EQ(ImpostorsEnabled(), 1u);
    EXPECT_EQ(Info(0).freeSheets, MDL_IMPOSTOR_SHEETS);
    const float D = 1000.0f * 1000.0f;
    const float atSwitch[3] = {0, -1000, 0}, closeEye[3] = {0, -10, 0};
    const uint32_t id = Make(0, 1);
    recorder->TakeDump();

    // A new impostor exactly at the switch distance is far: the picture at full fade at once.
    uint32_t status = 0;
    EXPECT_EQ(ImpostorUpdate(id, atSwitch, D, 1000, 0, &status), 1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(ImpostorGetFade(id), MDL_IMPOSTOR_FADE_TICKS);
    ImpostorInfo info = Info(id);
    EXPECT_EQ(info.targetsHeld, 1u);
    EXPECT_EQ(info.picturesRendered, 1u);
    const uint32_t angle = ImpostorOctant(0, 1);  // the eye looks along +y
    EXPECT_TRUE(info.renderTarget[angle]);
    GrDeviceFlush(nullptr);
    const std::string dump = recorder->TakeDump();
    EXPECT_NE(dump.find("SET_RENDER_TARGET"), std::string::npos);
    EXPECT_NE(dump.find("SET_VIEWPORT"), std::string::npos);
    // The same picture serves the next decision: nothing is rendered again.
    EXPECT_EQ(ImpostorUpdate(id, atSwitch, D, 2000, 0, &status), 1);
    EXPECT_EQ(Info(id).picturesRendered, 1u);
    // A device reset loses the pictures: the tick draws every held one again.
    IGrDeviceGetUpcalls()->deviceCountReset(IGrDeviceGetCurrentId());
    ImpostorTick(3000);
    EXPECT_EQ(Info(id).picturesRendered, 2u);
    EXPECT_EQ(Info(id).renderTarget[angle], info.renderTarget[angle]) << "in the same place";
    EXPECT_EQ(ImpostorUpdate(id, atSwitch, D, 4000, 0, &status), 1);

    // Near: the fade runs down with the clock, and a kept decision does not move it.
    EXPECT_EQ(ImpostorUpdate(id, closeEye, D, 54000, 0, &status), 1);
    EXPECT_EQ(ImpostorGetFade(id), MDL_IMPOSTOR_FADE_TICKS - 50000);
    EXPECT_EQ(ImpostorUpdate(id, closeEye, D, 90000, IMP_CALL_KEEP, &status), 1);
    EXPECT_EQ(ImpostorGetFade(id), MDL_IMPOSTOR_FADE_TICKS - 50000);
    uint32_t modelOpacity = 0;
    EXPECT_EQ(ImpostorApplyFade(id, 255, &modelOpacity), 0);
    EXPECT_EQ(modelOpacity, 255u - (uint32_t)(255 * (100000.0f / 150000))) << "the model takes the rest";
    EXPECT_EQ(ImpostorUpdate(id, closeEye, D, 500000, IMP_CALL_NEAR_MODEL, &status), 0);
    EXPECT_EQ(ImpostorGetFade(id), 0);
    ImpostorDestroy(id);
    EXPECT_EQ(Info(0).targetsHeld, 0u) << "the last impostor gave its picture back";
}

TEST_F(MdlImpostorTest, RedistributionGivesTheSheetsToThePicturesUsedMost) {
    ImpostorEnable();
    // Two wide models (64 x 64 pictures) in every facing with and without the
    // render flag: 32 sets, 256 pictures, more than the sheets hold.
    std::vector<CModelGeom*> geoms;
    std::vector<CModelSkel*> skels;
    std::vector<uint32_t> ids;
    const float up[3] = {0, 0, -1};
    for (const wchar_t* name : {L"imp_wide_a.mdl", L"imp_wide_b.mdl"}) {
        Model m;
        m.skeleton.headerFlags = 0x2;
        m.skeleton.cylinders = {{0, 50, 100, 0}};
        m.skeleton.impostorDistance = 1000;
        CModelGeom* g = nullptr;
        CModelSkel* k = nullptr;
        IMdlFileLoad(Write(name, m).c_str(), &g, &k, nullptr);
        IMdlFileAddRef(g);
        IMdlFileAddRef(k);
        geoms.push_back(g);
        skels.push_back(k);
        for (uint32_t octant = 0; octant < MODEL_IMPOSTOR_ANGLES; ++octant)
            for (uint32_t renderFlag : {0u, 0x40u}) {
                float x, y;
                ImpostorAngleDirection(octant, &x, &y);
                const float forward[3] = {-x, -y, 0};
                ids.push_back(ImpostorCreate(g, k, origin, forward, up, MODEL_IMPOSTOR_ANGLES, renderFlag));
            }
    }
    ASSERT_EQ(Info(ids[0]).pictureW, 64u);
    ASSERT_EQ(ImpostorLiveSets(), 32u);
    const float D = 1000.0f * 1000.0f;
    auto use = [&](uint32_t id, uint32_t angle, int64_t clock) {
        float x, y;
        ImpostorAngleDirection(angle, &x, &y);
        const float eye[3] = {x * 2000, y * 2000, 0};  // seen along the octant of the angle
        uint32_t status = 0;
        return ImpostorUpdate(id, eye, D, clock, 0, &status);
    };
    struct Picture {
        uint32_t set, angle, id;
        bool     held;
    };
    auto pictures = [&] {
        std::vector<Picture> all;
        for (uint32_t id : ids)
            for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
                all.push_back({Info(id).targetSet, a, id, Info(id).renderTarget[a] != nullptr});
        std::stable_sort(all.begin(), all.end(), [](const Picture& p, const Picture& q) { return p.set < q.set; });
        return all;
    };

    // Every picture asked for once: the sheets fill and the rest wait.
    const int64_t c1 = (int64_t)1 << 40, c2 = c1 + 1000000;
    for (uint32_t id : ids)
        for (uint32_t a = 0; a < MODEL_IMPOSTOR_ANGLES; ++a)
            use(id, a, c1);
    const std::vector<Picture> before = pictures();
    const uint32_t held = Info(0).targetsHeld;
    const uint32_t missing = 256 - held;
    ASSERT_GT(missing, 0u);
    ASSERT_LT(missing, held);
    // Next, every picture is used once and the missing ones twice: the tick
    // gives the missing ones the space of the last pictures of the order,
    // also when a device reset has just had every picture drawn again (the
    // quads still showing the old pictures must let go of them).
    for (const Picture& p : before)
        EXPECT_EQ(use(p.id, p.angle, c2), p.held ? 1 : 0);
    for (const Picture& p : before)
        if (!p.held)
            use(p.id, p.angle, c2);
    IGrDeviceGetUpcalls()->deviceCountReset(IGrDeviceGetCurrentId());
    ImpostorTick(c2);
    EXPECT_EQ(Info(0).targetsHeld, held);
    EXPECT_EQ(Info(0).picturesRendered, missing);
    const std::vector<Picture> after = pictures();
    uint32_t lost = 0;
    for (uint32_t i = (uint32_t)before.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        if (!before[i].held) {
            EXPECT_TRUE(after[i].held) << "the most used picture";
        } else if (lost < missing) {
            EXPECT_FALSE(after[i].held) << "one of the last held pictures gave its space";
            ++lost;
        } else {
            EXPECT_TRUE(after[i].held);
        }
    }
    for (uint32_t id : ids)
        ImpostorDestroy(id);
    for (CModelGeom* g : geoms)
        IMdlFileRelease(g);
    for (CModelSkel* k : skels)
        IMdlFileRelease(k);
}

TEST_F(MdlImpostorTest, DistantInstancesDrawTheQuadAndNearOnesThemselves) {
    ImpostorEnable();
    HModel model = MdlInstanceFixture::Make(path);
    ASSERT_TRUE(Inst(model)->m_impostor);
    ModelSetImpostorDistance(model, 500);
    const float farEye[3] = {0, -2000, 0}, nearEye[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
    const HGrModel quad = ImpostorGetModel(Inst(model)->m_impostor);
    TArray<HGrModel> list;
    ModelViewSet(farEye, dir);
    ModelAnimate(model, 0.01f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], quad) << "far away: the picture alone";
    list.Clear();
    ModelViewSet(nearEye, dir);
    ModelAdvanceTime(2.0f);
    ModelAnimate(model, 0.01f, &list, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list[0], Inst(model)->m_grModel) << "faded back to the model";
    HandleClose(model);
}

}  // namespace mdlimpostor_test
