// The effect floater: its tracks against the figures of the callers' key
// sets (worked out by hand from the curves: t^(1/3) and t^3 over their
// segments), the end it reports once, and where it draws its model.
#include "uiharness.h"
#include "vxtest.h"

#include "base/rtl/handle.h"
#include "engine/gr/grbound.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grmodelint.h"
#include "vx/ui/game/gmeffectfloater.h"

#include <math.h>

#include <vector>

namespace gmeffectfloater_test {

TEST(GmFloaterTracks, TheCallersKeySetsFollowTheirCurves) {
    const GmFloaterEffectKeys icon = GmFloaterEffectIconKeys(4.0f);
    const struct {
        float time, scale, opacity;
    } effect[] = {{0, 0.25f, 0}, {0.1f, 3.226377f, 0.793701f}, {0.2f, 4, 1}, {0.35f, 3.625f, 1}, {0.5f, 1, 1},
                  {9, 1, 1}};
    for (const auto& e : effect) {
        EXPECT_NEAR(GmFloaterEval(icon.scale, 3, e.time), e.scale, 1e-5) << e.time;
        EXPECT_NEAR(GmFloaterEval(icon.opacity, 2, e.time), e.opacity, 1e-5) << e.time;
    }
    EXPECT_FLOAT_EQ(GmFloaterLength(icon.scale, 3), 0.5f);
    EXPECT_NEAR(GmFloaterEval(GmFloaterEffectIconKeys(1.6f).scale, 3, 0.2f), 1.6f, 1e-6);

    // The damage icon: a bounce through 48 units to 32, and an end at
    // 2.25 s (its pivot track's), the shorter tracks holding their last value.
    const GmFloaterDamageKeys& damage = GmFloaterDamageIconKeys();
    EXPECT_FLOAT_EQ(GmFloaterEval(damage.scale, 3, 0.05f), 48.0f);
    EXPECT_FLOAT_EQ(GmFloaterEval(damage.scale, 3, 0.15f), 32.0f);
    EXPECT_FLOAT_EQ(GmFloaterEval(damage.scale, 3, 2.0f), 32.0f);
    EXPECT_NEAR(GmFloaterLength2(damage.pivot, 10), 2.25f, 1e-5);
    float x, y;
    GmFloaterEval2(damage.pivot, 10, 1.0f, &x, &y);
    EXPECT_EQ(x, 16.0f);
    EXPECT_EQ(y, 16.0f);

    // One key holds its value; a hold curve keeps the previous value to the
    // key's time; delays that cannot be counted add no time.
    const GmFloaterKey1 one[] = {{5, GM_FLOATER_LINEAR, 7}};
    EXPECT_EQ(GmFloaterEval(one, 1, 0), 7.0f);
    EXPECT_EQ(GmFloaterEval(one, 1, 3), 7.0f);
    EXPECT_EQ(GmFloaterLength(one, 1), 0.0f);
    const GmFloaterKey1 hold[] = {{0, 0, 1}, {1, GM_FLOATER_HOLD, 5}, {NAN, GM_FLOATER_LINEAR, 9}, {-2, 1, 3}};
    EXPECT_EQ(GmFloaterEval(hold, 4, 0.99f), 1.0f);
    EXPECT_EQ(GmFloaterEval(hold, 4, 1.0f), 3.0f);  // the keys at the same time: the last one
    EXPECT_EQ(GmFloaterLength(hold, 4), 1.0f);
}

class GmEffectFloaterTest : public uih::UiWindowTest {
protected:
    void SetUp() override {
        uih::UiWindowTest::SetUp();
        model = GrBuildDiscModel(GrVec3{0, 0, 0}, 1, 8, 0, material);
        ASSERT_TRUE(model);
    }
    void TearDown() override {
        HandleCloseSafe(model);
        uih::UiWindowTest::TearDown();
    }
    // A floater under a spy parent of `size`, its notifications noted.
    FrameId Float(uint32_t style, Vec2 size, const GmFloaterKey1* opacity, uint32_t opacities,
                  const GmFloaterKey2* pivot, uint32_t pivots, const GmFloaterKey1* scale, uint32_t scales) {
        parent = Parent({0, 0}, size);
        spy.On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, const void* payload, void*) {
            const uint32_t id = ((const FrameMsgNotify*)payload)->notifyId;
            if (id != FRAME_NOTIFY_CHILD_CREATED)
                notified.push_back(id);
        }, -1);
        GmEffectFloaterCreate create = {model, {-1, -1, 1, 1}, {1, 1}, opacity, opacities, pivot, pivots, scale, scales};
        FrameId f = FrameCreate(parent, style, 1, GmEffectFloaterProc, (uintptr_t)&create, nullptr);
        FrameSetRect(f, {0, 0}, size);
        return f;
    }
    // The model's centre and half width as drawn, and its alpha.
    void Drawn(FrameId f, float* cx, float* cy, float* half, uint32_t* alpha) {
        const TArray<HGrModel>& layer = Layer(f, GM_EFFECT_FLOATER_LAYER);
        ASSERT_EQ(layer.Count(), 1u);
        const GrMatrix* m = IGrModelGetWorldTransform(IGrModelFromHandle(layer[0]), 0);
        ASSERT_TRUE(m);
        const GrVec3 c = GrMatrixTransformPoint(*m, GrVec3{0, 0, 0});
        const GrVec3 r = GrMatrixTransformPoint(*m, GrVec3{1, 0, 0});
        *cx = c.x;
        *cy = c.y;
        *half = r.x - c.x;
        *alpha = Alpha(layer[0]);
    }

    HGrModel              model = nullptr;
    FrameId               parent = 0;
    std::vector<uint32_t> notified;
};

// The effect icon's keys under a parent cell: it fades in as it swells
// from its centre, reports the end once at 0.5 s, and stays drawn.
TEST_F(GmEffectFloaterTest, AnEffectIconFliesInCentredAndReportsItsEndOnce) {
    const GmFloaterEffectKeys k = GmFloaterEffectIconKeys(4.0f);
    for (Vec2 size : {Vec2{40, 40}, Vec2{100, 60}}) {
        notified.clear();
        const FrameId f = Float(0x1080, size, k.opacity, 2, k.pivot, 1, k.scale, 3);
        float cx, cy, half;
        uint32_t alpha;
        Pass(0);
        Step(0.0f);
        Drawn(f, &cx, &cy, &half, &alpha);
        EXPECT_FLOAT_EQ(cx, size.x / 2);
        EXPECT_FLOAT_EQ(cy, size.y / 2);
        EXPECT_FLOAT_EQ(half, 0.25f * size.x / 2);
        EXPECT_EQ(alpha, 0u);
        Pass(100);
        Step(0.1f);
        Drawn(f, &cx, &cy, &half, &alpha);
        EXPECT_NEAR(half, 3.226377f * size.x / 2, 1e-3);
        EXPECT_EQ(alpha, (uint32_t)lrintf(0.793701f * 255));
        for (int i = 0; i < 3; ++i)
            Pass(100);
        EXPECT_TRUE(notified.empty());
        Pass(200);
        EXPECT_EQ(notified, std::vector<uint32_t>{GM_EFFECT_FLOATER_NOTIFY_DONE});
        Pass(100);
        Step(0.1f);
        Drawn(f, &cx, &cy, &half, &alpha);
        EXPECT_EQ(notified.size(), 1u);
        EXPECT_FLOAT_EQ(half, size.x / 2);
        EXPECT_EQ(alpha, 255u);
        FrameDestroy(parent);
    }
}

// The damage icon in UI units: one step past its 2.25 s ends it in that
// step; a step the clock cannot count moves nothing.
TEST_F(GmEffectFloaterTest, OneStepPastTheEndEndsItInThatStep) {
    const GmFloaterDamageKeys& k = GmFloaterDamageIconKeys();
    const FrameId f = Float(0x100, {64, 64}, k.opacity, 1, k.pivot, 10, k.scale, 3);
    Pass(50);
    EXPECT_TRUE(notified.empty());
    Pass(2300);
    EXPECT_EQ(notified, std::vector<uint32_t>{GM_EFFECT_FLOATER_NOTIFY_DONE});
    Pass(16);
    Step(0.016f);
    float cx, cy, half;
    uint32_t alpha;
    Drawn(f, &cx, &cy, &half, &alpha);
    EXPECT_FLOAT_EQ(cx, 16.0f);
    EXPECT_FLOAT_EQ(cy, 16.0f);
    EXPECT_FLOAT_EQ(half, 16.0f);
    EXPECT_EQ(notified.size(), 1u);
    FrameDestroy(parent);
}

}  // namespace gmeffectfloater_test
