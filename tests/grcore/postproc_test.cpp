// Post-processing through the recording back end: the device metrics are
// scripted, and each frame is logged as the targets it sets, its clears and
// copies, and the source targets of every draw.
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "engine/services/postproc/postprocint.h"
#include "grmodelfixture.h"

#include <math.h>

#include <algorithm>

#include <string>
#include <vector>

namespace postproc_test {

// Runs the post-processing service against a recording back end and checks the commands that reach
// it. The fixture scripts the device's capabilities, memory and size, and a hook turns each
// command into a short token in the log. A test sets effects, advances them with an update,
// renders a frame and compares the log text, the state snapshot or the shader constants with
// expected values. Updates come before rendering, as they move the effect values on. Several tests
// cover the fallback, in which the scene goes straight to the back buffer and an overlay stands in
// for the bloom.
constexpr uint32_t CAPS_OK = 0x4000 | 0x80000;

// The frame log: T<slot> (d: with depth), C<clear flags>, K<slot> (a copy of
// the back buffer), R (a reset) and D(<sources>) per draw, sources being
// target slots or x for any other texture; colour=... on a draw without a
// target source.
struct FrameLog {
    std::string text;
    // Sources named by the latest collage command. They stay in force until the next one, so draws
    // that follow without a new collage log the same sources.
    std::string collage;
    // Take does not empty this list, so colours add up over the frames of a test; the counts in
    // the tests look for values that differ from frame to frame.
    std::vector<uint32_t> colors;  // of every draw

    // Turns a texture id into its slot by asking for the current targets. An invalid id stands for
    // the back buffer and gives 0. Slots without a target are skipped, and an id that matches none
    // gives x, as an ordinary material texture does.
    static std::string Slot(DdiId texture) {
        if (texture == DDI_INVALID_ID)
            return "0";
        for (uint32_t s = 1; s < POSTPROC_SLOTS; ++s)
            if (HGrTexture t = PostProcGetRenderTarget(s))
                if (TestTextureId(t) == texture)
                    return std::to_string(s);
        return "x";
    }
    // Called by the recorder for each command, with the log as context. Static, so that it can be
    // passed as a plain function pointer.
    static void Hook(void* context, DdiId, const DdiCmd* cmd) {
        auto* log = (FrameLog*)context;
        switch (cmd->kind) {
        case DDI_CMD_SET_RENDER_TARGET: {
            auto* c = (const DdiCmdSetRenderTarget*)cmd;
            log->text += "T" + Slot(c->texture) + (c->useDepthBuffer ? "d " : " ");
            break;
        }
        case DDI_CMD_CLEAR:
            log->text += "C" + std::to_string(((const DdiCmdClear*)cmd)->flags) + " ";
            break;
        case DDI_CMD_COPY_FRAME_TO_TEXTURE:
            log->text += "K" + Slot(((const DdiCmdCopyFrameToTexture*)cmd)->texture) + " ";
            break;
        case DDI_CMD_RESET_DEVICE:
            log->text += "R ";
            break;
        case DDI_CMD_DRAW_BATCH: {
            auto* batch = (const DdiCmdDrawBatch*)cmd;
            // Nested commands follow the batch header, so the walk starts at its size and runs to
            // totalBytes. The condition makes sure a whole command header still fits before it is
            // read.
            for (uint32_t at = batch->size; at + sizeof(DdiCmd) <= batch->totalBytes;) {
                auto* nested = (const DdiCmd*)((const uint8_t*)cmd + at);
                if (nested->kind == DDI_CMD_BATCH_COLLAGE) {
                    uint32_t count = 0;
                    const DdiId* ids = nullptr;
                    // The collage command carries just an id; the textures behind it come from the
                    // same upcall a back end would use.
                    IGrDeviceGetUpcalls()->collageGetTextures(((const DdiCmdBatchCollage*)nested)->collage, &count,
                                                              &ids);
                    // Cleared so that the list describes this collage alone, not the ones before
                    // it in the batch.
                    log->collage.clear();
                    for (uint32_t i = 0; i < count; ++i)
                        log->collage += Slot(ids[i]);
                } else if (nested->kind == DDI_CMD_BATCH_DRAW_STATIC) {
                    log->text += "D(" + log->collage + ") ";
                    log->colors.push_back(((const DdiCmdBatchDraw*)nested)->color);
                }
                // A size of zero would leave the position where it is and loop forever.
                if (!nested->size)
                    break;
                at += nested->size;
            }
            break;
        }
        default:
            break;
        }
    }
    // Hands over the log text and starts a new one, so each call covers the commands since the
    // last. Tokens end in a space and the last one is dropped; the check for empty text is needed
    // because pop_back on an empty string is undefined.
    std::string Take() {
        std::string out = text;
        text.clear();
        if (!out.empty())
            out.pop_back();
        return out;
    }
};

class PostProc : public GrModelTest {
protected:
    // The recorder belongs to the base fixture, so the hook can be set only after the base has
    // been set up.
    void SetUp() override {
        GrModelTest::SetUp();
        recorder->SetHook(FrameLog::Hook, &log);
    }
    // Post-processing goes first, while the device it draws on still exists. The hook is then
    // removed because the log it points to dies with this object.
    void TearDown() override {
        PostProcDestroy();
        recorder->SetHook(nullptr, nullptr);
        GrModelTest::TearDown();
    }
    // The fixture's device at the size with the scripted capabilities,
    // post-processing created on it.
    void Start(uint32_t width, uint32_t height, uint32_t caps = CAPS_OK, uint32_t videoMemory = 64u << 20) {
        dev = device;
        GrDeviceSetMode(dev, GR_MODE_WINDOWED);
        // Capabilities and memory are scripted ahead of the validation in Resize, so they are in
        // force when post-processing is created.
        GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_CAPS, caps);
        GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_VIDMEM, videoMemory);
        Resize(width, height);
        PostProcCreate();
        // Discards what the set-up logged, so the first frame of a test begins with an empty log.
        log.Take();
    }
    // Sets both sizes before a single validation, so the device does not pass through a
    // half-changed size. The targets are not touched here; they follow at the next frame.
    void Resize(uint32_t width, uint32_t height) {
        GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_CX, width);
        GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_CY, height);
        GrDeviceValidate(dev);
    }
    HGrModel Scene() { return BoxModel({0, 0, 0}, Material(0, 0, 2)); }
    // Overlays are drawn by their sort order 16.
    HGrModel Overlay() { return BoxModel({0, 0, 0}, Material(3, 0, 16)); }
    // Draws one complete frame and returns its log. The overlay count may be 0 or 1, as there is a
    // single handle behind the pointer passed on. The update advances the effects by 0.016
    // seconds, which matters to tests that read the state afterwards.
    std::string Frame(uint32_t overlays = 0) {
        HGrModel scene = Scene();
        HGrModel over = overlays ? Overlay() : nullptr;
        PostProcUpdate(0.016f);
        PostProcRenderFrame(1, &scene, overlays, &over, true, 0xFF000000u);
        GrDeviceEndFrame(dev);
        return log.Take();
    }
    PostProcState State() {
        PostProcState s;
        PostProcGetState(&s);
        return s;
    }
    // Constants are stored as groups of four floats, so component 3 of index 2 is element 11 and
    // needs at least 12 stored. An index beyond what has been set gives -1000, a value no
    // expectation here uses.
    float Constant(const char* name, unsigned component = 0) {
        CIGrDevice* ptr = IGrDeviceFromHandle(dev);
        uint32_t index = GrMatConstGetIndex(name);
        if (ptr->m_constants.Count() < (index + 1) * 4)
            return -1000;
        return ptr->m_constants[index * 4 + component];
    }

    HGrDevice dev = nullptr;
    FrameLog  log;
};

// Scene into target 3, downsample into 1, two rounds of blurs between 1 and
// 2, the composite of 3 and 1 into the back buffer.
const char* const BLOOM_PASSES = "D(3) T2 D(1) T1 D(2) T2 D(1) T1 D(2) T0d D(31)";

TEST(PostProcDamped, StepsSnapsAndNeverCarriesNaN) {
    PostProcDamped<1> d;
    // Default smoothing time, starting at rest from 0.
    d.target[0] = 1;
    d.Step(0.5f);
    // One step of the critically damped spring from rest: x = 1, f = 3/8,
    // e = 0.5 x (0 + 2 x -1) = -1.
    EXPECT_NEAR(d.value[0], 1 + 0.375f * (-1 - 1), 1e-6);
    EXPECT_NEAR(d.velocity[0], 0.375f * (0 + 2), 1e-6);
    struct {
        // An unusable smoothing time means no smoothing and goes to the target at once; an
        // unusable time step leaves the value alone. Either way NaN must not get into the value,
        // where it would stay for good.
        float smoothTime, dt;
        float value;
    } cases[] = {
        {0, 0.1f, 1}, {NAN, 0.1f, 1}, {INFINITY, 0.1f, 1}, {-1, 0.1f, 1},  // jump to the target
        {1, NAN, 0},  {1, -1, 0},     {1, 0, 0},                            // no time passes
    };
    for (const auto& c : cases) {
        PostProcDamped<2> v;
        v.smoothTime = c.smoothTime;
        v.target[0] = v.target[1] = 1;
        v.Step(c.dt);
        EXPECT_EQ(v.value[0], c.value) << c.smoothTime << " " << c.dt;
        // Looks at the second component, so the guards are seen to hold beyond the first.
        EXPECT_TRUE(isfinite(v.velocity[1]));
    }
}

TEST_F(PostProc, TheDeviceDecidesWhetherItCanTakeIt) {
    struct {
        // Both bits of CAPS_OK are required, bit 0x200 rules the device out, and the extra bits
        // 0x8010 make no difference. Memory needs 32 MB or more: one byte less fails. The last
        // case would be negative if read as signed.
        uint32_t caps, videoMemory;
        bool     enabled;
    } cases[] = {
        {CAPS_OK, 32u << 20, true},           {CAPS_OK | 0x8010, 256u << 20, true},
        {CAPS_OK, (32u << 20) - 1, false},    {0x4000, 64u << 20, false},
        {0x80000, 64u << 20, false},          {CAPS_OK | 0x200, 64u << 20, false},
        {CAPS_OK, 0x80000000u, true},  // compared unsigned
    };
    for (const auto& c : cases) {
        Start(64, 48, c.caps, c.videoMemory);
        EXPECT_EQ(State().enabled != 0, c.enabled) << std::hex << c.caps << " " << c.videoMemory;
        // This tells whether post-processing has been created, not whether the device can take the
        // passes; it stays true for the refused devices, whose state has enabled at 0 and no
        // targets.
        EXPECT_TRUE(PostProcIsEnabled());
        EXPECT_EQ(PostProcGetRenderTarget(3) != nullptr, c.enabled);
        PostProcDestroy();
        EXPECT_FALSE(PostProcIsEnabled());
    }
}

// The odd size shows the rounding: 1023 / 4 is 255 and 767 / 4 is 191, both rounded down.
TEST_F(PostProc, TargetsAreQuarterAndFullSize) {
    Start(1023, 767);
    uint32_t dims[POSTPROC_SLOTS][2];
    for (uint32_t s = 0; s < POSTPROC_SLOTS; ++s)
        PostProcGetTargetDims(s, &dims[s][0], &dims[s][1]);
    EXPECT_EQ(dims[1][0], 255u);
    EXPECT_EQ(dims[1][1], 191u);
    EXPECT_EQ(dims[2][0], 255u);
    EXPECT_EQ(dims[3][0], 1023u);
    EXPECT_EQ(dims[3][1], 767u);
    EXPECT_EQ(dims[4][0], 0u);  // not requested
    // Slot 0 is the back buffer and has no texture of its own, so asking for it gives null.
    EXPECT_FALSE(PostProcGetRenderTarget(0));
    EXPECT_FALSE(PostProcGetRenderTarget(9));
}

TEST_F(PostProc, NeededPasses) {
    static const uint8_t white[3] = {255, 255, 255};
    struct {
        const char* what;
        // The values lie on either side of the thresholds. Bloom of exactly 1/512 is still too
        // little to need a pass, and the limit for saturation falls between 0.97 and 0.99.
        float bloom, tint, saturation;
        uint32_t passes;
    } cases[] = {
        {"nothing", 0, 0, 1, 0},
        {"bloom", 0.5f, 0, 1, POSTPROC_PASS_BLOOM},
        {"bloom at the threshold", 1.0f / 512, 0, 1, 0},
        {"saturation 0.97", 0, 0, 0.97f, POSTPROC_PASS_TINT},
        {"saturation 0.99", 0, 0, 0.99f, 0},
        {"tint", 0, 0.01f, 1, POSTPROC_PASS_TINT},
    };
    Start(64, 48);
    for (const auto& c : cases) {
        // Clears what the previous case set, as all cases share one running service.
        PostProcResetEffects();
        PostProcSetBloom(c.bloom, false);
        PostProcSetColorFilter(c.tint, white, c.saturation);
        PostProcUpdate(0.016f);
        EXPECT_EQ(State().neededPasses, c.passes) << c.what;
    }
    PostProcResetEffects();
    // A ramp of 0 brings the strength to 1 at the next update, so the effect counts in full
    // straight away.
    PostProcRampEffectStrength(0);
    PostProcSetEffectMotionBlur(0.5f, 1.2f);
    PostProcUpdate(0.016f);
    EXPECT_EQ(State().neededPasses, (uint32_t)POSTPROC_PASS_MOTION_BLUR);
    EXPECT_FLOAT_EQ(State().motionBlur[1], 1.2f);
}

TEST_F(PostProc, EffectsFadeTogetherWithTheStrength) {
    Start(64, 48);
    // This is the base value. The effect of 1 is mixed over it by the strength, and the base is
    // what remains once the effects have faded.
    PostProcSetBloom(0.25f, false);
    PostProcRampEffectStrength(1);
    PostProcSetEffectBloom(1);
    PostProcUpdate(0.1f);
    PostProcState s = State();
    EXPECT_GT(s.strength, 0);
    EXPECT_LT(s.strength, 1);
    EXPECT_GT(s.bloom, 0.25f);  // from the base toward the effect by the strength
    EXPECT_LT(s.bloom, 1);
    // Twenty seconds in steps of 0.1, long enough for the ramp and the smoothing to settle.
    for (int i = 0; i < 200; ++i)
        PostProcUpdate(0.1f);
    EXPECT_NEAR(State().bloom, 1, 1e-3);

    // A fade of 1.75 lets the effect go slowly; the flags clear at the end.
    PostProcFadeOutEffects(1.75f);
    PostProcUpdate(0.1f);
    EXPECT_GT(State().strength, 0.5f);
    EXPECT_EQ(State().effectFlags, (uint32_t)POSTPROC_EFFECT_BLOOM);
    // The bound of 400 updates ends the loop even if the flags never clear; the check after it
    // then fails instead of hanging.
    for (int i = 0; i < 400 && State().effectFlags; ++i)
        PostProcUpdate(0.1f);
    EXPECT_EQ(State().effectFlags, 0u);
    EXPECT_FLOAT_EQ(State().bloom, 0.25f);

    // A fade of 0 ends every effect at the next update.
    PostProcRampEffectStrength(0);
    PostProcSetEffectBloom(1);
    PostProcUpdate(0.1f);
    EXPECT_FLOAT_EQ(State().strength, 1);
    // The effect is still in force until an update runs, which is why the state is read after one.
    PostProcFadeOutEffects(0);
    PostProcUpdate(0.1f);
    EXPECT_EQ(State().effectFlags, 0u);
    EXPECT_FLOAT_EQ(State().bloom, 0.25f);
}

// A cinematic's controls of the strength: set at once, a transition that
// starts part way and ramps on, and the range the effects are mixed in by.
TEST_F(PostProc, StrengthSetATransitionAndARange) {
    Start(64, 48);
    PostProcSetBloom(0.25f, false);
    PostProcSetEffectBloom(1);
    // Sets the strength without a ramp. With a base of 0.25 and an effect of 1, half strength
    // settles at 0.25 + 0.75 x 0.5 = 0.625.
    PostProcSetEffectStrength(0.5f);
    PostProcUpdate(0.1f);
    EXPECT_FLOAT_EQ(State().strength, 0.5f);
    for (int i = 0; i < 200; ++i)
        PostProcUpdate(0.1f);
    EXPECT_FLOAT_EQ(State().strength, 0.5f) << "it stands where it was set";
    EXPECT_NEAR(State().bloom, 0.625f, 1e-3);

    // Effects mixed within 0.2 .. 0.6 of their values: half strength gives 0.4.
    PostProcSetRange(0.6f, 0.2f);
    PostProcUpdate(0.1f);
    EXPECT_NEAR(State().bloom, 0.25f + 0.75f * 0.4f, 1e-3);
    // Neither a negative end nor NaN is usable and both count as 0, so the effects add nothing
    // whatever the strength.
    PostProcSetRange(-1, NAN);
    PostProcUpdate(0.1f);
    EXPECT_NEAR(State().bloom, 0.25f, 1e-3) << "a range of nothing leaves the base";
    // Back to the full range, or the checks that follow would still be mixing with nothing.
    PostProcSetRange(0, 1);

    // A transition from 0.8 moves on toward 1.
    PostProcRampEffectStrength(1);
    // The ramp is set up first and the transition then moves its starting point, so after 0.05
    // seconds the strength is already above 0.8 but short of 1.
    PostProcBeginTransition(0.8f);
    PostProcUpdate(0.05f);
    EXPECT_GT(State().strength, 0.8f);
    EXPECT_LT(State().strength, 1.0f);

    // Strength 0 ends the effects at the next update.
    PostProcSetEffectStrength(0);
    PostProcUpdate(0.1f);
    EXPECT_EQ(State().effectFlags, 0u);
    EXPECT_FLOAT_EQ(State().bloom, 0.25f);
}

TEST_F(PostProc, FramesTakeThePassesTheyNeed) {
    static const uint8_t red[3] = {0, 0, 255};
    struct {
        const char* what;
        float bloom;
        bool  addSmooth;
        float tint, saturation;
        uint32_t multisample, overlays;
        // Null means that the passes are the usual ones and just the end of the log is compared,
        // the composite being what the case is about.
        const char* expected;
        // POSTPROC_MATERIALS, the count, stands for no composite having been drawn.
        uint32_t composite;
    } cases[] = {
        {"no pass: straight to the back buffer", 0, false, 0, 1, 0, 0, "C3 D(x)", POSTPROC_MATERIALS},
        {"bloom", 0.5f, false, 0, 1, 0, 0, "T3d C3 D(x) T1 D(3) T2 D(1) T1 D(2) T2 D(1) T1 D(2) T0d D(31)",
         POSTPROC_MTL_BLOOM},
        {"add smooth", 0.5f, true, 0, 1, 0, 0, nullptr, POSTPROC_MTL_BLOOM_ADD_SMOOTH},
        {"saturation", 0, false, 0, 0.5f, 0, 0, nullptr, POSTPROC_MTL_BLOOM_SATURATE},
        {"tint", 0, false, 0.5f, 1, 0, 0, nullptr, POSTPROC_MTL_BLOOM_TINT},
        {"anti-aliased: drawn into the back buffer and copied", 0.5f, false, 0, 1, 4, 0,
         "C3 D(x) K3 T1 D(3) T2 D(1) T1 D(2) T2 D(1) T1 D(2) T0d D(31)", POSTPROC_MTL_BLOOM},
        {"overlays alone: the scene is copied back", 0, false, 0, 1, 0, 1, "T3d C3 D(x) T0d D(3) D(x)",
         POSTPROC_MATERIALS},
        {"overlays after bloom", 0.5f, false, 0, 1, 0, 1,
         "T3d C3 D(x) T1 D(3) T2 D(1) T1 D(2) T2 D(1) T1 D(2) T0d D(31) D(x)", POSTPROC_MTL_BLOOM},
    };
    for (const auto& c : cases) {
        Start(64, 48);
        // Multisampling is changed after creation, so the service has to notice it when it draws
        // the frame.
        GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_MULTISAMPLE, c.multisample);
        GrDeviceValidate(dev);
        PostProcSetBloom(c.bloom, c.addSmooth);
        PostProcSetColorFilter(c.tint, red, c.saturation);
        std::string frame = Frame(c.overlays);
        // The last nine characters are exactly the final composite: the back buffer with depth,
        // then a draw from targets 3 and 1.
        if (c.expected)
            EXPECT_EQ(frame, c.expected) << c.what;
        else
            EXPECT_EQ(frame.substr(frame.size() - 9), "T0d D(31)") << c.what;
        EXPECT_EQ(State().composite, c.composite) << c.what;
        // A second frame has to log the same commands, which would catch state left over from the
        // first.
        EXPECT_EQ(Frame(c.overlays), c.multisample ? c.expected : frame) << c.what << ": the second frame";
        PostProcDestroy();
    }
}

TEST_F(PostProc, ConstantsOfTheComposites) {
    static const uint8_t bgr[3] = {51, 102, 204};  // r 0.8, g 0.4, b 0.2
    Start(64, 48);
    PostProcSetBloom(0.5f, false);
    PostProcSetColorFilter(0.25f, bgr, 0.5f);
    Frame();
    EXPECT_EQ(State().composite, (uint32_t)POSTPROC_MTL_BLOOM_TINT);
    // Amounts are eased into a slightly narrower range before they reach the shader: 0.5 x 0.98 +
    // 0.008 = 0.498.
    EXPECT_FLOAT_EQ(Constant("BloomAmount", 3), 0.5f * 0.98f + 0.008f);
    EXPECT_FLOAT_EQ(Constant("PostProcSaturation", 1), 0.5f * 0.98f + 0.008f);
    // Colours arrive as blue, green, red, so the last byte, 204 / 255 = 0.8, comes out as
    // component 0. The complementary constant holds 1 - 0.2 = 0.8 for blue.
    EXPECT_FLOAT_EQ(Constant("PostProcTintColor", 0), 0.8f);
    EXPECT_FLOAT_EQ(Constant("PostProcTintColor", 3), 0.25f);
    EXPECT_FLOAT_EQ(Constant("PostProcTintColorComp", 2), 0.8f);
    EXPECT_FLOAT_EQ(Constant("ScreenDimsInv", 0), 1.0f / 64);
    // The quarter-size target of a 64 x 48 screen is 16 x 12, and 1/12 is the step of one row.
    EXPECT_FLOAT_EQ(Constant("BlurParams", 1), 1.0f / 12);
    EXPECT_FLOAT_EQ(Constant("BlurParams", 3), 1);

    // Distortion replaces the filter composite and is drawn on the grid.
    PostProcRampEffectStrength(0);
    PostProcSetEffectDistortion(0.02f, 2, 3);
    PostProcUpdate(0.5f);
    // Half a second at a speed of 3 gives 1.5. It is read before the frame is drawn, because Frame
    // updates once more and moves the phase on.
    EXPECT_FLOAT_EQ(State().phase, 1.5f);
    std::string frame = Frame();
    EXPECT_EQ(State().composite, (uint32_t)POSTPROC_MTL_DISTORT);
    EXPECT_EQ(frame.substr(frame.size() - 9), "T0d D(31)");
    // Compared with the state after the frame, since the constant was written with the values of
    // the update inside Frame.
    EXPECT_FLOAT_EQ(Constant("DistortAFT", 0), State().distortion[0] * State().strength);
    EXPECT_GT(State().distortion[0], 0);
    EXPECT_FLOAT_EQ(Constant("DistortAFT", 1), 2 * 3.1415927f);

    // Motion blur draws the last image over the back buffer, then copies.
    PostProcResetEffects();
    PostProcRampEffectStrength(0);
    PostProcSetEffectMotionBlur(0.75f, 1.5f);
    EXPECT_EQ(Frame(), "C3 D(x) D(3) K3");
    // At an amount of 0.75 the first component holds the remaining 0.25 and the last the amount
    // itself.
    EXPECT_FLOAT_EQ(Constant("MotionBlur", 0), 0.25f);
    EXPECT_FLOAT_EQ(Constant("MotionBlur", 1), 0.5f);
    EXPECT_FLOAT_EQ(Constant("MotionBlur", 3), 0.75f);
}

// Feeds NaN and infinity in through the strength, the effects and the time step, then a normal
// update, since a bad value kept in the smoothing would surface there. The valid bloom keeps the
// composite running so that the constants get written.
TEST_F(PostProc, NoNaNReachesTheConstants) {
    static const uint8_t bgr[3] = {10, 20, 30};
    Start(64, 48);
    PostProcSetBloom(0.5f, false);
    PostProcRampEffectStrength(NAN);
    PostProcSetEffectBloom(NAN);
    PostProcSetEffectTint(INFINITY, bgr, NAN);
    PostProcSetEffectDistortion(NAN, INFINITY, NAN);
    PostProcUpdate(NAN);
    PostProcUpdate(0.1f);
    Frame();
    for (const char* name : {"BloomAmount", "PostProcSaturation", "PostProcTintColor", "PostProcTintColorComp",
                             "DistortAFT", "ScreenDimsInv", "BlurParams"})
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_TRUE(isfinite(Constant(name, i))) << name << "." << i;
}

TEST_F(PostProc, TargetsFollowTheBackBufferAndTheResets) {
    Start(64, 48);
    PostProcSetBloom(0.5f, false);
    EXPECT_EQ(Frame().substr(0, 3), "T3d");

    // After a reset the targets are tested before the next frame.
    GrDeviceReset(dev);
    log.Take();
    EXPECT_EQ(Frame(), std::string("T3 T1 T2 T0d T3d C3 D(x) T1 ") + BLOOM_PASSES + "");

    // A new size makes them again and resets the device.
    Resize(128, 96);
    log.Take();
    std::string frame = Frame();
    // New targets are tried in the same way, but here a device reset follows before the frame is
    // drawn.
    EXPECT_EQ(frame.substr(0, 15), "T3 T1 T2 T0d R ");
    uint32_t w, h;
    PostProcGetTargetDims(1, &w, &h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 24u);

    // Under 4 pixels there is no pass.
    Resize(3, 96);
    log.Take();
    EXPECT_EQ(Frame(), "C3 D(x) D(x)");  // the overlay stands in
    Resize(128, 96);
    log.Take();
    EXPECT_EQ(Frame().substr(0, 15), "T3 T1 T2 T0d R ");
}

TEST_F(PostProc, ARefusedTargetMeansDirectDrawingForGood) {
    GrLogLines lines;
    Start(64, 48);
    PostProcSetBloom(0.5f, false);
    GrDeviceReset(dev);
    // From here on the recorder refuses to set a render target. The command still shows in the
    // log, because the hook sees it as it arrives.
    recorder->script.failKind = DDI_CMD_SET_RENDER_TARGET;
    log.Take();
    // The test stops at the first refusal: target 3 is tried, the back buffer is put back, and the
    // scene is drawn directly with the overlay for bloom.
    EXPECT_EQ(Frame(), "T3 T0d C3 D(x) D(x)");
    EXPECT_TRUE(State().targetsFailed);
    EXPECT_FALSE(PostProcGetRenderTarget(3));
    // No target is tried again, although the failure is remembered from the frame before. One log
    // line covers both frames.
    EXPECT_EQ(Frame(), "C3 D(x) D(x)");
    EXPECT_EQ(lines.Take(L"Post-processing targets").size(), 1u);
}

TEST_F(PostProc, WithoutPassesTheOverlayBloomsAndTheCallerKeepsItsState) {
    GrLogLines lines;
    Start(64, 48, 0x8010);  // no render-target textures
    PostProcSetBloom(0.5f, false);
    // Gives the world stack a recognisable matrix; rendering uses the transforms for its own quads
    // and has to leave the caller's as they were.
    GrTransformTranslate(GR_TRANSFORM_WORLD, 1, 2, 3);
    GrMatrix world = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    GrMatrix projection = *GrTransformGetMatrix(GR_TRANSFORM_PROJECTION);

    HGrModel scene = Scene(), over = Overlay();
    // The null after the scene is a sentinel: if the service added its overlay to the caller's
    // list, it would land there.
    HGrModel list[2] = {scene, nullptr};
    PostProcUpdate(0.016f);
    PostProcRenderFrame(1, list, 1, &over, true, 0);
    // The overlay is drawn after the scene; its grey is 0.5 x 0.25 x 255 + 128.
    EXPECT_EQ(log.Take(), "C3 D(x) D(x) D(x)");
    // 0.5 x 0.25 x 255 + 128 is 159.875, cut to 159 = 0x9F in all four bytes. The count of 1 shows
    // that it was drawn once.
    EXPECT_EQ(std::count(log.colors.begin(), log.colors.end(), 0x9F9F9F9Fu), 1);
    EXPECT_EQ(lines.Take(L"Sort order"), std::vector<std::string>());  // the overlay's material keeps 15
    EXPECT_EQ(list[1], nullptr);
    EXPECT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_WORLD), &world, sizeof(world)), 0);
    EXPECT_EQ(memcmp(GrTransformGetMatrix(GR_TRANSFORM_PROJECTION), &projection, sizeof(projection)), 0);

    PostProcSetBloom(0.5f, true);
    PostProcUpdate(0.016f);
    // With clearing turned off, the clear flags drop from 3 to 2. Add-smooth bloom halves the
    // factor, so the grey is 143 = 0x8F.
    PostProcRenderFrame(1, &scene, 0, nullptr, false, 0);
    EXPECT_EQ(log.Take(), "C2 D(x) D(x)");
    EXPECT_EQ(std::count(log.colors.begin(), log.colors.end(), 0x8F8F8F8Fu), 1);  // 0.5 x 0.125 x 255 + 128

    // Debug modes other than 0 and 1 draw neither passes nor overlay.
    GrDeviceSetDebugMode(dev, 2);
    // Clearing is off in this call as well, yet the log shows C3, as the debug mode forces the
    // full clear.
    PostProcRenderFrame(1, &scene, 0, nullptr, false, 0);
    EXPECT_EQ(log.Take(), "C3 D(x)");  // the mode shows overdraw on a cleared screen
    GrDeviceSetDebugMode(dev, 0);
}

TEST_F(PostProc, AddSmoothWithAFilterLogsOnceAndDrawsTheFilter) {
    GrLogLines lines;
    Start(64, 48);
    PostProcSetBloom(0.5f, true);
    // A null colour is accepted here since the tint amount is 0; the saturation alone asks for the
    // filter.
    PostProcSetColorFilter(0, nullptr, 0.5f);
    Frame();
    Frame();
    // Add-smooth and a colour filter can't be combined, so the filter composite wins. The notice
    // is logged once although two frames were drawn.
    EXPECT_EQ(State().composite, (uint32_t)POSTPROC_MTL_BLOOM_SATURATE);
    EXPECT_EQ(lines.Take(L"add-smooth").size(), 1u);
}

TEST_F(PostProc, ShaderDetailZeroDrawsDirectly) {
    Start(64, 48);
    // Set after creation, so the targets already exist; the detail level is looked at when the
    // frame is drawn and turns the passes off then.
    GrDeviceSetModeMetric(dev, GR_MODE_WINDOWED, GR_METRIC_SHADER_DETAIL, 0);
    GrDeviceValidate(dev);
    PostProcSetBloom(0.5f, false);
    EXPECT_EQ(Frame(), "C3 D(x) D(x)");  // the overlay stands in
}

}  // namespace postproc_test
