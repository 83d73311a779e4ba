// The doll on the recording back end: its orbit camera read from the
// transform states of its draws (the field of view, the near and far eyes,
// the fitted entry, a turn by dragging), its mouse interest, a zoom target
// waiting for the model, the pause, the wheel's ends, the locked slots, the
// refused payloads, and a composite built through the program's own links.
#include "uiharness.h"
#include "vxtest.h"

#include "../model/mdlstore.h"
#include "cpsbody.h"
#include "tests/model/cpswriter.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frameint.h"
#include "engine/gr/grdev.h"
#include "engine/gr/grtrans.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "vx/char/chardata.h"
#include "vx/composite/cpsdata.h"
#include "vx/item/cli/itclictx.h"
#include "vx/ui/game/gmdoll.h"
#include "vx/ui/uicharmodel.h"
#include "vx/ui/uilinks.h"

#include <math.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

namespace gmdoll_test {

constexpr float FOV0 = 0.90757126f;
constexpr uint32_t KEY_CHEST = 39456, KEY_HEAD = 36543;
constexpr float PI = 3.14159265f;

// The camera of the doll's last draw: eye, forward direction and the
// vertical field of view, from the transform state of a batch draw.
struct Camera {
    bool  seen = false;
    float eye[3] = {}, forward[3] = {}, fov = 0;
    std::vector<uint32_t> stages;  // of the shader of each draw, in order
    std::vector<uint32_t> colors;  // of each draw
};

void CaptureCamera(void* context, DdiId, const DdiCmd* cmd) {
    if (cmd->kind != DDI_CMD_DRAW_BATCH)
        return;
    const uint8_t* at = (const uint8_t*)cmd + cmd->size;
    const uint8_t* end = (const uint8_t*)cmd + ((const DdiCmdDrawBatch*)cmd)->totalBytes;
    Camera* c = (Camera*)context;
    uint32_t stages = 0;
    for (const DdiCmd* r; at < end; at += r->size) {
        r = (const DdiCmd*)at;
        if (r->kind == DDI_CMD_BATCH_SHADER) {
            DdiStageDef defs[8];
            uint32_t    room = 8, flags = 0;
            bool        last = false;
            stages = IGrDeviceGetUpcalls()->materialGetPass(((const DdiCmdBatchShader*)r)->shader, 0, &room, defs,
                                                            &flags, &last)
                         ? room
                         : 0;
        }
        if (r->kind != DDI_CMD_BATCH_DRAW_DYNAMIC && r->kind != DDI_CMD_BATCH_DRAW_STATIC)
            continue;
        c->stages.push_back(stages);
        c->colors.push_back(((const DdiCmdBatchDraw*)r)->color);
        float view[4][4], projection[4][4];
        IGrTransformGetDeviceMatrices(((const DdiCmdBatchDraw*)r)->transformState, view, projection, c->eye);
        // Row vectors: the view's third column is the direction looked along.
        for (int i = 0; i < 3; ++i)
            c->forward[i] = view[i][2];
        // The doll's angle is the diagonal one: back from the vertical by the aspect.
        const float aspect = projection[1][1] / projection[0][0];
        c->fov = 2 * atanf(sqrtf(aspect * aspect + 1) / projection[1][1]);
        c->seen = true;
    }
}

class GmDollTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        UiWindowTest::SetUp();
        log = LogQueueOpen(0);
        parent = Parent();
        RecordNotifications(parent);
        recorder->SetHook(CaptureCamera, &camera);
    }
    void TearDown() override {
        recorder->SetHook(nullptr, nullptr);
        FrameDestroy(parent);
        Pass();
        for (HModel m : models)
            HandleClose(m);
        ItemCliReset();
        CpsShutdown();
        CpsDataClear();
        LogQueueClose(log);
        UiWindowTest::TearDown();
        EXPECT_EQ(ModelGetLiveCount(), 0u);
        ModelDestroy();
    }
    // A body 72 high (or `height`) by its cylinder, its triangle at the
    // origin with two attach points just above it.
    HModel Body(float height = 72) {
        mdlwriter::Model m;
        // The bone carries both points.
        m.skeleton.bones[0].points = 2;
        mdlwriter::Cylinder cylinder;
        cylinder.top = height;
        cylinder.bottom = 0;
        m.skeleton.cylinders = {cylinder};
        mdlwriter::AttachPoint chest, head;
        chest.key = KEY_CHEST;
        chest.offset[0] = 0, chest.offset[1] = 4, chest.offset[2] = -1;
        head.key = KEY_HEAD;
        head.offset[0] = 0, head.offset[1] = 0, head.offset[2] = -2;
        m.skeleton.attachPoints = {chest, head};
        HModel model = uih::OpenWrittenModel(L"doll" + std::to_wstring(models.size()) + L".mdl", mdlwriter::Build(m));
        models.push_back(model);
        return model;
    }
    // Composite data of one race and profession whose skeleton is a body
    // of the model writer: every appearance of it builds.
    static uint32_t CompositeData() {
        constexpr uint32_t SKELETON_FILE = 0x3A100, PART_FILE = 0x3A101, PROF = 2;
        mdlwriter::Model skeleton, part;
        skeleton.hasGeometry = false;
        skeleton.texturePaths.clear();
        skeleton.skeleton.headerFlags = 1;
        part.texturePaths.clear();
        for (const auto& [id, m] : {std::make_pair(SKELETON_FILE, skeleton), std::make_pair(PART_FILE, part)}) {
            EXPECT_TRUE(MdlWriterStore(s_archive, id, m)) << id;
        }
        const std::vector<uint8_t> bytes = cpswriter::OneBody(PROF, SKELETON_FILE, PART_FILE).Build();
        EXPECT_TRUE(CpsDataParse(bytes.data(), (uint32_t)bytes.size()));
        return CharDataAppearanceReplace(0, 3, PROF);
    }
    static void Item(uint32_t id, uint32_t type) {
        bool existed = false;
        ASSERT_TRUE(ItemCliSrvSetGeneral(id, 0x1000 + id, type, 0, 0, 0, 0, 0, 10, false, &existed));
    }
    FrameId Doll(uint32_t style = 0, HModel model = nullptr) {
        const FrameId doll = Control(parent, GmDollProc, style, {100, 100}, {300, 400}, 1);
        EXPECT_TRUE(doll);
        if (model) {
            const GmDollModel record = {model};
            FrameSendMsg(doll, DOLL_MSG_SET_MODEL, &record, nullptr);
        }
        return doll;
    }
    // One drawing pass of `seconds`; the camera of its draws.
    Camera Draw(float seconds = 0.001f) {
        camera = Camera();
        Step(seconds);
        return camera;
    }
    static void Send(FrameId doll, uint32_t msgId, const void* payload) { FrameSendMsg(doll, msgId, payload, nullptr); }
    // Runs `steps` on the program's links, the slot call watched to learn
    // which composite the doll dressed (null: none).
    static HComposite OnProgramLinks(const std::function<void()>& steps) {
        static HComposite s_dressed;
        s_dressed = nullptr;
        UiLinks program = LinksProgram<UiLinks>();
        program.cpsSetSlotItem = [](HComposite composite, unsigned slot, uint32_t itemId, uint16_t dye) {
            s_dressed = composite;
            return LinksProgram<UiLinks>().cpsSetSlotItem(composite, slot, itemId, dye);
        };
        TLinksSwap<UiLinks> swap(program);
        steps();
        return s_dressed;
    }
    static uint32_t Interest(FrameId f) { return FrameGetObject(f)->mouse.interest; }
    std::string Log() { return TestDrainLog(log); }

    LogQueueReader*     log = nullptr;
    FrameId             parent = 0;
    Camera              camera;
    std::vector<HModel> models;
};

// Eye = the look-at point minus d x distance, d = (-sin yaw, -cos yaw, 0).
void ExpectEye(const Camera& c, float tx, float ty, float tz, float yaw, float distance, const char* what) {
    EXPECT_NEAR(c.eye[0], tx + sinf(yaw) * distance, 1e-2f) << what;
    EXPECT_NEAR(c.eye[1], ty + cosf(yaw) * distance, 1e-2f) << what;
    EXPECT_NEAR(c.eye[2], tz, 1e-2f) << what;
}

TEST_F(GmDollTest, TheOrbitCameraFromCreationToTheFarEyeOfAZoomEntry) {
    const FrameId doll = Doll(DOLL_STYLE_NORMALIZE, Body());
    Camera c = Draw();
    ASSERT_TRUE(c.seen);
    // At creation: 52 degrees, the near eye of the start point (0, 0, -34), yaw pi / 2.
    EXPECT_NEAR(c.fov, FOV0, 1e-4f);
    ExpectEye(c, 0, 0, -34 - 13.405627f, PI / 2, 110 * 0.99254614f, "near eye at creation");

    // Entry 5 zoomed all the way in: the far eye, its height offset added.
    GmDollSetZoomTarget(doll, 5, true);
    const GmDollInteraction on = {1, 5, 0};
    Send(doll, DOLL_MSG_SET_INTERACTION, &on);
    GmDollSetZoomTarget(doll, 5, true);  // the same target again: zoomed in
    c = Draw();
    EXPECT_NEAR(c.fov, 0.18f, 1e-3f);
    ExpectEye(c, 0, 4, -1 - 0.1f - 27.7f, PI / 2, 110, "far eye of entry 5");

    // A horizontal drag of 100 units turns by -0.2 at once.
    FrameMsgMouse drag = {0, 0, 100, 0, 1, 1, 0};
    FrameSendObj(FrameGetObject(doll), FRAME_MSG_MOUSE_DELTA, &drag, nullptr);
    c = Draw();
    ExpectEye(c, 0, 4, -28.8f, PI / 2 - 0.2f, 110, "turned");

    // The entry that fits the model: 2 atan2(0.7 h, 110), at least 10 degrees.
    GmDollSetZoomTarget(doll, 3, true);
    GmDollSetZoomTarget(doll, 3, true);
    EXPECT_NEAR(Draw().fov, 2 * atan2f(0.7f * 72, 110), 1e-3f);
    FrameDestroy(doll);

    const FrameId small = Doll(0, Body(5));
    Draw();
    GmDollSetZoomTarget(small, 3, true);
    GmDollSetZoomTarget(small, 3, true);
    EXPECT_NEAR(Draw().fov, 0.17453294f, 1e-4f);
}

TEST_F(GmDollTest, InteractionSetsTheMouseInterestOfItsFourCases) {
    const FrameId doll = Doll();
    EXPECT_EQ(Interest(doll), 17u);
    const struct {
        uint32_t enable, target, interest;
    } cases[] = {{0, GM_DOLL_ZOOM_ENTRIES, 17}, {1, GM_DOLL_ZOOM_ENTRIES, 21}, {0, 2, 51}, {1, 2, 55}};
    for (const auto& c : cases) {
        const GmDollInteraction i = {c.enable, c.target, 0};
        Send(doll, DOLL_MSG_SET_INTERACTION, &i);
        EXPECT_EQ(Interest(doll), c.interest) << c.enable << " " << c.target;
    }
}

// A target set while no model is ready waits for the first ready draw.
TEST_F(GmDollTest, AZoomTargetWaitsForTheModel) {
    const FrameId doll = Doll(DOLL_STYLE_NORMALIZE);
    GmDollSetZoomTarget(doll, 4, true);
    GmDollSetZoomTarget(doll, 4, true);
    EXPECT_FALSE(Draw().seen);  // nothing to draw yet
    const GmDollModel record = {Body()};
    Send(doll, DOLL_MSG_SET_MODEL, &record);
    Camera c = Draw();
    ASSERT_TRUE(c.seen);
    // Applied, snapped, at lerp 0: the near eye still, the entry's field of
    // view reached by zooming in.
    ExpectEye(c, 0, 0, -34 - 13.405627f, PI / 2, 110 * 0.99254614f, "pending target applied");
    FrameMsgMouse wheel = {1000, 0, 0, 0, 1, 0, 0};
    FrameSendObj(FrameGetObject(doll), FRAME_MSG_MOUSE_WHEEL, &wheel, nullptr);
    for (int i = 0; i < 60; ++i)
        c = Draw(0.1f);
    EXPECT_NEAR(c.fov, 0.09f, 1e-3f);
}

TEST_F(GmDollTest, TheWheelStopsAtBothEnds) {
    const FrameId doll = Doll(DOLL_STYLE_NORMALIZE, Body());
    Draw();
    const GmDollInteraction on = {1, 9, 0};
    Send(doll, DOLL_MSG_SET_INTERACTION, &on);
    auto settle = [&](int32_t wheel) {
        FrameMsgMouse w = {(uint32_t)wheel, 0, 0, 0, 1, 0, 0};
        FrameSendObj(FrameGetObject(doll), FRAME_MSG_MOUSE_WHEEL, &w, nullptr);
        Camera c;
        for (int i = 0; i < 80; ++i)
            c = Draw(0.1f);
        return c;
    };
    // Far past either end: lerp 1 gives the entry's field of view, 0 the start.
    EXPECT_NEAR(settle(5000).fov, 0.33f, 1e-3f);
    EXPECT_NEAR(settle(-120).fov, FOV0 + (0.33f - FOV0) * (1 - 0.24f), 1e-3f);  // one step back from the end
    EXPECT_NEAR(settle(-5000).fov, FOV0, 1e-3f);
    EXPECT_NEAR(settle(120).fov, FOV0 + (0.33f - FOV0) * 0.24f, 1e-3f);
}

TEST_F(GmDollTest, APauseFreezesTheAnimationForItsSeconds) {
    HModel body = Body();
    const FrameId doll = Doll(0, body);
    ModelPlaySequenceIndex(body, 0, 0);
    Draw();
    CIModel* inst = IModelFromHandle(body);
    ASSERT_TRUE(inst);
    const float pause = 2;
    Send(doll, DOLL_MSG_PAUSE, &pause);
    const int32_t frozen = inst->m_play.time;
    for (int i = 0; i < 19; ++i)
        Draw(0.1f);
    EXPECT_EQ(inst->m_play.time, frozen);
    for (int i = 0; i < 3; ++i)
        Draw(0.1f);
    EXPECT_NE(inst->m_play.time, frozen);
}

// Refusals change nothing: a slot past 8, an item of
// message 83 past its table, an override record of another size, the
// background of a doll without one; a payload missing is only logged.
TEST_F(GmDollTest, RefusedRequestsChangeNothing) {
    const FrameId doll = Doll(0, Body());
    GmDollSetSlot(doll, 9, 77, 3, false);
    const GmDollItem item = {GM_DOLL_COMPOSITE_ITEMS, 0, 0};
    Send(doll, DOLL_MSG_SET_ITEM, &item);
    const CpsTabard tabard = {};
    const GmDollOverride wrong = {&tabard, sizeof(tabard) + 4};
    Send(doll, DOLL_MSG_SET_OVERRIDE, &wrong);
    const GmDollBackgroundColor colour = {10, 20, 30, 255, 1};
    Send(doll, DOLL_MSG_SET_BACKGROUND, &colour);
    Send(doll, DOLL_MSG_SET_APPEARANCE, nullptr);
    const std::string logged = Log();
    for (const char* line : {"slot 9 refused", "composite item 3803 refused", "override record of 32 bytes refused",
                             "no background", "message 71 without its payload"})
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    EXPECT_EQ(record.Take("slot"), std::vector<std::string>{});
    EXPECT_TRUE(Draw().seen);
}

// The mouse coming over the doll and a press reach the parent as
// notifications 7 and 6.
TEST_F(GmDollTest, HoverAndPressAreToldToTheParent) {
    Doll(0, Body());
    Pass();
    MoveTo({250, 300});
    Pass();
    EXPECT_EQ(TakeNotes(), "1:7:1");
    Press({250, 300});
    Release({250, 300});
    EXPECT_EQ(TakeNotes(), "1:6:0");
}

// The composite of an appearance, built by the program's own composite
// module: its nine slots set through the links when built, a slot change
// after it, none under the slot lock, and the model drawn.
TEST_F(GmDollTest, AnAppearanceBuildsTheCompositeAndItsSlots) {
    const uint32_t appearance = CompositeData();
    constexpr uint32_t HELM = 24;
    Item(HELM, 10);
    const uint32_t before = CpsGetCount();
    const FrameId doll = Doll();
    GmDollSetSlot(doll, 4, HELM, 3, false);  // kept until the composite is built
    EXPECT_EQ(record.Take("slot"), std::vector<std::string>{});
    Send(doll, DOLL_MSG_SET_APPEARANCE, &appearance);
    EXPECT_EQ(CpsGetCount(), before + 1);
    const std::vector<std::string> built = record.Take("slot");
    EXPECT_EQ(built.size(), 11u);  // the hands together for each of their slots, the seven worn slots
    EXPECT_NE(std::find(built.begin(), built.end(), "slot 4 24 3"), built.end());
    // The doll's hide flag for slot 4 empties it.
    const GmDollFlags hide = {0, DOLL_FLAG_HIDE_SLOT_4};
    Send(doll, DOLL_MSG_SET_FLAGS, &hide);
    EXPECT_EQ(record.Take("slot"), std::vector<std::string>{"slot 4 0 0"});
    EXPECT_TRUE(Draw().seen);

    const FrameId locked = Doll(DOLL_STYLE_LOCK_SLOTS);
    Send(locked, DOLL_MSG_SET_APPEARANCE, &appearance);
    record.Take("slot");
    GmDollSetSlot(locked, 4, HELM, 3, false);
    EXPECT_EQ(record.Take("slot"), std::vector<std::string>{});
    FrameDestroy(doll);
    FrameDestroy(locked);
    EXPECT_EQ(CpsGetCount(), before);
}

// Through the program's links the doll dresses its own composite, and an
// appearance of another height keeps that composite and what it wears.
TEST_F(GmDollTest, ProgramLinksDressTheDollsOwnComposite) {
    const uint32_t appearance = CompositeData();
    constexpr uint32_t HELM = 24;
    Item(HELM, 10);
    const FrameId doll = Doll();
    const HComposite dressed = OnProgramLinks([&] {
        Send(doll, DOLL_MSG_SET_APPEARANCE, &appearance);
        GmDollSetSlot(doll, 4, HELM, 3, false);
    });
    ASSERT_TRUE(dressed);
    EXPECT_EQ(CpsGetSlotItemId(dressed, 4), HELM);
    const uint32_t before = CpsGetCount();
    const uint32_t taller = CharDataAppearanceReplace(appearance, 5, 3);
    Send(doll, DOLL_MSG_SET_APPEARANCE, &taller);
    EXPECT_EQ(CpsGetCount(), before);
    EXPECT_EQ(CpsGetSlotItemId(dressed, 4), HELM) << "the same composite, still dressed";
    EXPECT_TRUE(Draw().seen);
}

// The composed character, a model that becomes ready: an appearance of
// another height starts its pose again and puts the camera where it was
// going at once.
TEST_F(GmDollTest, AnotherHeightRestartsThePoseAndSnapsTheCamera) {
    mdlwriter::AttachPoint chestPoint;
    chestPoint.key = KEY_CHEST;
    chestPoint.offset[2] = -45;
    const uint32_t appearance = cpsbody::StoreCharacter(s_archive, {chestPoint}, {mdlwriter::Cylinder{0, 12, 74, 0}});
    ASSERT_TRUE(appearance);
    const FrameId doll = Doll();
    const HComposite built = OnProgramLinks([&] { Send(doll, DOLL_MSG_SET_APPEARANCE, &appearance); });
    ASSERT_TRUE(built);
    HModel model = CpsGetModel(built);
    ASSERT_TRUE(model);
    models.push_back(model);
    CpsPollPending();  // as the program's pass polls the parts
    ASSERT_EQ(ModelIsReady(model), 1);
    ModelPlaySequenceIndex(model, 0, 0);
    // The models' clock runs as the game view's pass runs it: the textured
    // parts fade in.
    auto step = [&](float seconds) {
        ModelAdvanceTime(seconds);
        return Draw(seconds);
    };
    for (int i = 0; i < 20; ++i)
        step(0.016f);
    GmDollSetZoomTarget(doll, 5, false);
    GmDollSetZoomTarget(doll, 5, false);  // all the way in, the camera on its way
    Camera c;
    for (int i = 0; i < 4; ++i)
        c = step(0.05f);
    ASSERT_TRUE(c.seen);
    EXPECT_GT(c.fov, 0.3f);
    const CIModel* inst = IModelFromHandle(model);
    ASSERT_TRUE(inst);
    EXPECT_GT(inst->m_play.time, 0);

    const uint32_t taller = CharDataAppearanceReplace(appearance, 5, 3);
    Send(doll, DOLL_MSG_SET_APPEARANCE, &taller);
    EXPECT_EQ(inst->m_play.time, 0) << "the pose starts again";
    EXPECT_NEAR(step(0.001f).fov, 0.18f, 1e-3f) << "the camera is where it was going";

    // Another hair colour leaves the pose running.
    step(0.05f);
    const int32_t running = inst->m_play.time;
    ASSERT_GT(running, 0);
    const uint32_t before = CpsGetCount();
    const uint32_t hair = CharDataAppearanceReplace(taller, 1, 3);
    Send(doll, DOLL_MSG_SET_APPEARANCE, &hair);
    EXPECT_EQ(CpsGetCount(), before);
    EXPECT_EQ(inst->m_play.time, running) << "only the height restarts it";
}

// The background: the sphere band drawn before the model on the staged
// material, or on the two fixed textures when the device refuses it.
TEST_F(GmDollTest, TheBackgroundDrawsBehindTheModel) {
    uint32_t stages[2] = {};
    for (bool refused : {false, true}) {
        recorder->script.validateResult = refused ? DDI_ERR_FAILED : DDI_OK;
        recorder->drawn.clear();
        const FrameId doll = Doll(DOLL_STYLE_BACKGROUND | DOLL_STYLE_CLEAR, Body());
        const GmDollBackgroundColor colour = {40, 80, 160, 255, 1};
        Send(doll, DOLL_MSG_SET_BACKGROUND, &colour);
        const Camera c = Draw();
        // The sphere band first, then the body.
        ASSERT_EQ(recorder->drawn.size(), 2u) << refused;
        EXPECT_EQ(recorder->drawn[0].indexCount, 16u * 32 * 6) << refused;
        EXPECT_EQ(recorder->drawn[1].vertexCount, 3u) << refused;
        ASSERT_EQ(c.stages.size(), 2u);
        stages[refused] = c.stages[0];
        EXPECT_EQ(c.colors[0], 0xFF2850A0u) << refused;  // snapped to the colour asked for
        recorder->drawn.clear();
        FrameDestroy(doll);
    }
    recorder->script.validateResult = DDI_OK;
    // The device's pass adds the same closing stage to both.
    EXPECT_EQ(stages[0], stages[1] + 1);
}

}  // namespace gmdoll_test
