// Drawing models: the batches written for groups of the three sort types
// (golden dump), the order index, lights splitting batches, large batches,
// what is left out, and the lifetime of queued models.
#include "grmodelfixture.h"

#include "amatwriter.h"
#include "engine/gr/grmtlsrc.h"

#include <windows.h>

#include <map>

namespace grrender_test {

// Batches as the back end receives them, ids renumbered in order of first
// appearance: "B" batch header, "S" shader, "C" collage, "D" draw.
struct BatchLog {
    std::string text;
    std::vector<uint32_t> batchBytes;
    std::vector<std::vector<uint32_t>> lightSets;  // a batch each
    unsigned setLights = 0;
    std::map<std::pair<int, uint32_t>, unsigned> ids;

    std::string Name(char kind, uint32_t id) {
        auto it = ids.emplace(std::make_pair((int)kind, id), 0).first;
        if (!it->second) {
            unsigned n = 0;
            for (auto& [key, value] : ids)
                if (key.first == kind && value)
                    ++n;
            it->second = n + 1;
        }
        return std::string(1, kind) + std::to_string(it->second);
    }

    unsigned ModelNumber(DdiId model) const {
        auto it = ids.find(std::make_pair((int)'m', model));
        return it == ids.end() ? 0 : it->second;
    }

    static void Hook(void* context, DdiId, const DdiCmd* cmd) {
        auto* log = (BatchLog*)context;
        if (cmd->kind == DDI_CMD_SET_LIGHT)
            ++log->setLights;
        if (cmd->kind != DDI_CMD_DRAW_BATCH)
            return;
        auto* batch = (const DdiCmdDrawBatch*)cmd;
        log->batchBytes.push_back(batch->totalBytes);
        log->lightSets.emplace_back();
        log->text += "B\n";
        for (uint32_t at = cmd->size; at < batch->totalBytes;) {
            auto* nested = (const DdiCmd*)((const uint8_t*)cmd + at);
            if (nested->kind == DDI_CMD_BATCH_SHADER)
                log->text += " S " + log->Name('s', ((const DdiCmdBatchShader*)nested)->shader) + "\n";
            else if (nested->kind == DDI_CMD_BATCH_COLLAGE)
                log->text += " C " + log->Name('c', ((const DdiCmdBatchCollage*)nested)->collage) + "\n";
            else {
                auto* d = (const DdiCmdBatchDraw*)nested;
                char colour[16];
                snprintf(colour, sizeof(colour), "%08X", d->color);
                log->text += std::string(" D ") + log->Name('m', d->model) + " order=" + std::to_string(d->order) +
                             " colour=" + colour + "\n";
                log->lightSets.back().push_back(d->lightSet);
            }
            at += nested->size;
        }
    }
};

class GrRender : public GrModelTest {
protected:
    void SetUp() override {
        GrModelTest::SetUp();
        recorder->SetHook(BatchLog::Hook, &batches);
    }
    void TearDown() override {
        recorder->SetHook(nullptr, nullptr);
        IGrLightSetSlotCount(GR_LIGHT_SLOTS);
        GrModelTest::TearDown();
    }
    // Models placed with a camera moved by `shift` get a transform state of their own.
    HGrModel At(GrVec3 c, HGrMaterial material, float shift = 0) {
        Camera(shift);
        HGrModel model = BoxModel(c, material);
        Camera(0);
        return model;
    }
    void Draw(std::vector<HGrModel> models, uint32_t flags = 0) {
        GrDeviceRenderModels(device, (uint32_t)models.size(), models.data(), flags);
        GrDeviceFlush(device);
    }

    BatchLog batches;
};

TEST_F(GrRender, GroupsOfTheThreeSortTypesInOneBatch) {
    HGrTexture t1 = Keep(TestTextureCreate()), t2 = Keep(TestTextureCreate());
    HGrMaterial opaqueA = Material(0, 0, 2, t1), opaqueB = Material(0, 0, 2, t2);
    HGrMaterial glass = Material(3, 0, 11, t1);
    HGrMaterial stateA = Material(0, 0, 14, t1), stateB = Material(0, 0, 14, t2);
    HGrMaterial halved = Material(3, 0x2000, 11, t2);
    // Named by what the dump should show: sort group 2 (front to back),
    // group 11 (back to front), group 14 (by state).
    std::vector<HGrModel> models = {
        At({0, 40, 0}, opaqueB),        // m3: far, collage 2
        At({0, 20, 0}, opaqueA, 0.1f),  // m1 or m2: collage 1
        At({0, 0, 0}, opaqueA),         // m1 or m2: collage 1, nearest
        At({0, 10, 0}, glass),          // m6: nearest translucent, last
        At({0, 30, 0}, glass),          // m4: farthest translucent, first
        At({0, 20, 0}, halved),         // m5: colour halved (a shader of its own)
        At({0, 5, 0}, stateB),          // m7 or m8: collage 2
        At({0, 50, 0}, stateA),         // m7 or m8: collage 1
    };
    Draw(models);
    // Ids decide two places, and ids are reissued: within collage 1 of
    // group 2 the lower transform state id draws first, and group 14 goes by
    // collage id.
    auto item = [&](int i) { return &IGrModelFromHandle(models[i])->m_submodel[0]; };
    int firstState = item(1)->transformState < item(2)->transformState ? 1 : 2;
    bool collage1First = item(7)->collage < item(6)->collage;
    // Group 2: collage 1 (nearest at y 0) before collage 2; group 11:
    // farthest first, each a new order index; group 14: depth ignored.
    // Shader and collage records only where the value changes.
    std::string expected = "B\n"
                           " S s1\n C c1\n D m1 order=1 colour=FFFFFFFF\n"
                           " D m2 order=1 colour=FFFFFFFF\n"
                           " C c2\n D m3 order=1 colour=FFFFFFFF\n"
                           " S s2\n C c1\n D m4 order=2 colour=FFFFFFFF\n"
                           " S s3\n C c2\n D m5 order=3 colour=7F7F7F7F\n"
                           " S s2\n C c1\n D m6 order=4 colour=FFFFFFFF\n";
    expected += collage1First ? " S s1\n D m7 order=5 colour=FFFFFFFF\n C c2\n D m8 order=5 colour=FFFFFFFF\n"
                              : " S s1\n C c2\n D m7 order=5 colour=FFFFFFFF\n C c1\n D m8 order=5 colour=FFFFFFFF\n";
    EXPECT_EQ(batches.text, expected);
    // The models behind the names m1 to m8.
    std::vector<int> order = {firstState, 3 - firstState, 0, 4, 5, 3, collage1First ? 7 : 6, collage1First ? 6 : 7};
    for (unsigned i = 0; i < order.size(); ++i)
        EXPECT_EQ(batches.ModelNumber(IGrModelFromHandle(models[order[i]])->m_id), i + 1) << i;
}

TEST_F(GrRender, NothingVisibleQueuesNoBatch) {
    HGrMaterial material = Material(0, 0, 2);
    HGrModel hidden = BoxModel({0, 0, 0}, material);
    GrModelSetVisible(hidden, 0);
    HGrModel behind = BoxModel({0, -200, 0}, material);
    HGrModel other = BoxModel({0, 0, 0}, Material(3, 0, 16));
    Draw({});
    Draw({hidden, behind, other});
    EXPECT_TRUE(batches.batchBytes.empty());
    EXPECT_EQ(batches.text, "");
    // The pass of sort order 16 takes only those.
    Draw({hidden, behind, other}, GR_RENDER_SORT16);
    EXPECT_EQ(batches.batchBytes.size(), 1u);
}

TEST_F(GrRender, ItemsTheQueueLeavesOutAndWhatItCounts) {
    HGrMaterial material = Material(0, 0, 2);
    HGrModel model = Model({Box({0, 0, 0}), Box({2, 0, 0}), Box({4, 0, 0})}, {material, material, material});
    GrModelSetSubmodelVisible(model, 1, 0);
    // A dynamic set of 9 vertices without indices: 3 triangles.
    HGrDynaset dynaset = Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    GrDynasetLockVertices(dynaset, 9);
    GrDynasetUnlockVertices(dynaset, {-1, -1, -1}, {1, 1, 1});
    HGrGeometry geometry = (HGrGeometry)dynaset;
    HGrModel dynamic = Keep(GrModelCreate(1, &geometry, &material, nullptr, nullptr));
    GrModelCaptureTransform(dynamic);
    IGrModelResetTransform(IGrModelFromHandle(dynamic), 0);
    // An empty dynamic set has no triangles and is left out.
    HGrGeometry empty = (HGrGeometry)Keep(GrDynasetCreate(GR_FVF_POSITION, 0));
    HGrModel nothing = Keep(GrModelCreate(1, &empty, &material, nullptr, nullptr));
    GrModelCaptureTransform(nothing);
    IGrModelResetTransform(IGrModelFromHandle(nothing), 0);

    GrQueueStats before, after;
    IGrModelGetQueueStats(&before);
    Draw({model, dynamic, nothing});
    IGrModelGetQueueStats(&after);
    EXPECT_EQ(after.considered - before.considered, 5u);
    EXPECT_EQ(after.queued - before.queued, 3u);
    EXPECT_EQ(after.triangles - before.triangles, 2 * 24u + 3u);
    ASSERT_EQ(batches.lightSets.size(), 1u);
    EXPECT_EQ(batches.lightSets[0].size(), 3u);

    // A model on a layer the mask leaves out adds nothing but stays queued.
    CIGrModel* object = IGrModelFromHandle(model);
    TArray<GrSubmodel*> lists[GR_SORTS];
    GrModelSetLayer(model, 3);
    IGrModelQueue(IdOf(device), object, nullptr, ~(1u << 3), 0, lists);
    for (const auto& list : lists)
        EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(object->m_renderRefCount, 1u);
    IGrModelQueueRelease(IdOf(device));
    EXPECT_EQ(object->m_renderRefCount, 0u);
    IGrModelQueueRelease(1000);  // a device that never queued
}

TEST_F(GrRender, LightsSplitBatchesWhenTheSlotsRunOut) {
    IGrLightSetSlotCount(8);
    HGrMaterial lit = Material(0, 0, 2);
    std::vector<HGrModel> models;
    for (int i = 0; i < 4; ++i) {
        HGrLightZone zone = Keep(GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE));
        for (int k = 0; k < 3; ++k)
            Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, 255, 255, 255, 1));
        HGrModel model = At({(float)i * 3, 0, 0}, lit, i * 0.1f);
        GrModelsSetLightZone(1, &model, zone);
        models.push_back(model);
    }
    // Layer materials take no lights; in a debug drawing mode every item does.
    GrDeviceSetDebugMode(device, 4);
    Draw(models);
    GrDeviceSetDebugMode(device, 0);
    // Three lights an item, eight slots: two items a batch, each batch
    // opening with its shader and collage again.
    ASSERT_EQ(batches.lightSets.size(), 2u) << batches.text;
    for (const auto& sets : batches.lightSets) {
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(__builtin_popcount(sets[0]), 3);
        EXPECT_EQ(__builtin_popcount(sets[1]), 3);
        EXPECT_EQ(sets[0] & sets[1], 0u);
        EXPECT_EQ((sets[0] | sets[1]) & ~0xFFu, 0u);
    }
    EXPECT_EQ(batches.text.find("B\n S s1\n C c1\n", 1), batches.text.rfind("B\n S s1\n C c1\n"));
    EXPECT_NE(batches.text.rfind("B\n S s1\n C c1\n"), 0u);
    EXPECT_EQ(batches.setLights, 12u);
}

TEST_F(GrRender, ABatchLargerThan64KiB) {
    HGrMaterial material = Material(0, 0, 14);
    HGrGeoset box = Box({0, 0, 0});
    std::vector<HGrModel> models;
    for (int i = 0; i < 1500; ++i)
        models.push_back(Model({box}, {material}));
    Draw(models);
    ASSERT_EQ(batches.batchBytes.size(), 1u);
    EXPECT_EQ(batches.batchBytes[0], sizeof(DdiCmdDrawBatch) + sizeof(DdiCmdBatchShader) +
                                         sizeof(DdiCmdBatchCollage) + 1500 * sizeof(DdiCmdBatchDraw));
    EXPECT_GT(batches.batchBytes[0], 65536u);
    EXPECT_EQ(recorder->drawn.size(), 1500u);
}

TEST_F(GrRender, ASecondPassKeepsTheDepthsOfTheFirst) {
    HGrTexture t1 = Keep(TestTextureCreate()), t2 = Keep(TestTextureCreate());
    HGrModel mover = At({0, 0, 0}, Material(0, 0, 2, t1));
    HGrModel still = At({0, 40, 0}, Material(0, 0, 2, t2));
    auto firstDrawn = [&] {
        size_t at = batches.text.find(" D ");
        std::string name = batches.text.substr(at + 3, 2);
        return name == "m" + std::to_string(batches.ModelNumber(IGrModelFromHandle(mover)->m_id)) ? mover : still;
    };
    Draw({still, mover});
    EXPECT_EQ(firstDrawn(), mover);
    // Moved behind the other: a second pass still orders by the first's depths.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, 0, 80, 0);
    GrModelSetTransform(mover, 0);
    batches.text.clear();
    Draw({still, mover}, GR_RENDER_KEEP_DEPTHS);
    EXPECT_EQ(firstDrawn(), mover);
    batches.text.clear();
    Draw({still, mover});
    EXPECT_EQ(firstDrawn(), still);
}

TEST_F(GrRender, ModelsClosedWhileQueuedLiveUntilTheFrameEnds) {
    HGrMaterial material = Material(0, 0, 2);
    uint32_t live = IGrModelGetCount();
    std::vector<HGrModel> models;
    for (int i = 0; i < 3; ++i)
        models.push_back(BoxModel({(float)i * 3, 0, 0}, material));
    GrDeviceRenderModels(device, 3, models.data(), 0);
    for (HGrModel model : models)
        Drop(model);
    // Still held by the queue; the back end draws them by id.
    EXPECT_EQ(IGrModelGetCount(), live + 3);
    GrDeviceEndFrame(device);
    EXPECT_EQ(IGrModelGetCount(), live);
    EXPECT_EQ(recorder->drawn.size(), 3u);
    EXPECT_EQ(batches.batchBytes.size(), 1u);
}

TEST_F(GrRender, ChangesThatWouldDangleAreRefusedWhileQueued) {
    HGrModel model = BoxModel({0, 0, 0}, Material(0, 0, 2));
    HGrMaterial other = Material(0, 0, 3);
    GrDeviceRenderModels(device, 1, &model, 0);
    EXPECT_ASSERTION(GrModelSetMaterial(model, 0, other), "m_renderRefCount == 0");
    EXPECT_ASSERTION(GrModelCaptureTransform(model), "m_renderRefCount == 0");
    EXPECT_ASSERTION(GrModelsUseGlobalLightZone(1, &model), "m_renderRefCount == 0");
    GrDeviceFlush(device);
    GrModelSetMaterial(model, 0, other);  // after the flush it is free again
    EXPECT_EQ(IGrModelFromHandle(model)->m_submodel[0].sortOrder, 3u);
}

// Material files arrive from the archive after the models that use them.
class GrRenderFiles : public GrRender {
protected:
    static void SetUpTestSuite() { s_archive = TestArchiveOpenDefault(L"renderfiles.dat"); }
    static void TearDownTestSuite() { TestArchiveCloseDefault(s_archive); }
    void SetUp() override {
        GrRender::SetUp();
        GetCurrentDirectoryW(MAX_PATH, m_oldDir);
        SetCurrentDirectoryW(TestDataDir().c_str());
        GrMaterialSetDownloadFunc([](uint32_t) {});
    }
    void TearDown() override {
        GrMaterialSetDownloadFunc(nullptr);
        GrRender::TearDown();
        SetCurrentDirectoryW(m_oldDir);
    }

    static HArchive s_archive;
    wchar_t m_oldDir[MAX_PATH];
};
HArchive GrRenderFiles::s_archive = nullptr;

TEST_F(GrRenderFiles, ItemsDrawWithTheIdsOfTheMaterialAsResolved) {
    using namespace amatwriter;
    HGrTexture texture = Keep(TestTextureCreate());
    int32_t transforms[1] = {0};
    HGrMaterial late = Keep(GrMaterialCreateFromFile(TestArchiveIdName(4951).c_str(), 1, &texture, 0, transforms, 0));
    ASSERT_TRUE(late);
    HGrModel model = BoxModel({0, 0, 0}, late);
    ASSERT_FALSE(IGrMaterialIsResolved(IGrMaterialFromHandle(late)));

    amatwriter::Material m;
    m.sortCode = 7;  // sort order 10
    Bytes file = Header();
    Chunk(file, AMAT_CHUNK_MATERIAL, Grmt(m));
    Chunk(file, AMAT_CHUNK_LAYERS, Grsn({amatwriter::Layer()}));
    Chunk(file, AMAT_CHUNK_SHADERS, Dx9s());
    ASSERT_TRUE(TestArchiveStore(s_archive, 4951, file.data(), file.size()));
    IGrMaterialFilePollAll();
    GrMaterialRenderInfo info;
    IGrMaterialGetRenderInfo(IGrMaterialFromHandle(late), &info);
    ASSERT_EQ(info.sortOrder, 10u);

    Draw({model});
    const GrSubmodel& item = IGrModelFromHandle(model)->m_submodel[0];
    EXPECT_EQ(item.sortOrder, 10u);
    EXPECT_EQ(item.shader, info.shader);
    EXPECT_EQ(item.collage, info.collage);
    EXPECT_EQ(batches.batchBytes.size(), 1u);
}

}  // namespace grrender_test
