/*
 * Renders a 3D scene through a chain of full-screen passes and keeps the settings that decide
 * which passes run. The setters write base values and effect targets into one shared state; once
 * per frame PostProcUpdate moves the damped values, blends effects over the base and marks the
 * passes needed. PostProcRenderFrame then reads those results, gets the scene into texture slot 3,
 * blurs a quarter-size copy between slots 1 and 2, and composes both onto the back buffer. If the
 * device, debug mode or targets rule the passes out, it draws the models directly and may add a
 * bloom quad. PostProcCreate comes first, and an update has to precede a frame for new settings to
 * show.
 */
#include "engine/services/postproc/postprocint.h"

#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>

// Ends the movement at once: each value lands on its target and the velocity is cleared, so the
// next step does not carry it past.
template <unsigned N>
void PostProcDamped<N>::Snap() {
    for (unsigned i = 0; i < N; ++i) {
        value[i] = target[i];
        velocity[i] = 0;
    }
}

// Advances a critically damped spring by its closed-form solution, so a long frame does not make
// it overshoot or blow up as adding velocity times time could. Example from value 0 at rest to
// target 1, smoothTime 1, dt 0.5: d = 2, x = 1, f = 0.375, e = -1, giving value 0.25 and velocity
// 0.75.
template <unsigned N>
void PostProcDamped<N>::Step(float dt) {
    // A bad or negative time counts as no time: x and e become 0 and f becomes 1, which leaves
    // value and velocity where they were.
    if (!isfinite(dt) || dt < 0)
        dt = 0;
    // A smoothing time of 0 would divide by zero and one that is not finite
    // would carry NaN into the shader constants: both jump to the target.
    if (!isfinite(smoothTime) || smoothTime <= 0) {
        Snap();
        return;
    }
    float d = 2 / smoothTime;
    float x = d * dt;
    // Approximates exp(-x) by one over its series up to the cubic term. For x >= 0 the result
    // stays within 0 to 1, so the distance to the target is never amplified.
    float f = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    for (unsigned i = 0; i < N; ++i) {
        float diff = value[i] - target[i];
        float e = dt * (velocity[i] + d * diff);
        value[i] = target[i] + f * (diff + e);
        velocity[i] = f * (velocity[i] - d * e);
        // Extreme inputs can overflow the products above. Falling back to the target keeps one bad
        // step from spoiling the ones after it.
        if (!isfinite(value[i]) || !isfinite(velocity[i])) {
            value[i] = target[i];
            velocity[i] = 0;
        }
    }
}

// The member bodies are in this source file, so other source files can link just the sizes
// instantiated here; a new size needs its own line.
template struct PostProcDamped<1>;
template struct PostProcDamped<2>;
template struct PostProcDamped<3>;

namespace postproc {

// Strengths and amounts at or below this count as off, which lets a fade end although the spring
// only approaches 0.
constexpr float THRESHOLD = 1.0f / 512;
// Bit n asks for target slot n, so 0xE is slots 1, 2 and 3; slot 4 would need 0x10.
constexpr uint32_t TARGET_REQUEST = 0xE;
constexpr uint32_t PASS_MATERIAL_FLAGS = 0x3E0;
// Must stay above the largest SLOT_ value, currently 10, because those values index State::passes.
constexpr uint32_t PASS_SLOTS = 13;
// Vertices per side, so there are 39 cells per side: 1600 vertices and 9126 indices. The 16-bit
// indices allow at most 256 per side.
constexpr uint32_t GRID_SIDE = 40;

// Indices into the pass cache. Giving each step its own slot lets its model survive from frame to
// frame; the composite slot is shared by several materials and is refitted when the choice
// changes.
enum : uint32_t {
    SLOT_COMPOSITE = 0,
    SLOT_DISTORT = 1,
    SLOT_BLUR_H = 2,
    SLOT_BLUR_V = 3,
    SLOT_COPY = 6,
    SLOT_DOWNSAMPLE = 8,
    SLOT_MOTION_BLUR = 10,
};

// The order must match s_constNames, since LookUpConstants pairs the two by index.
enum : uint32_t {
    CONST_BLOOM_AMOUNT,
    CONST_BLUR_PARAMS,
    CONST_DISTORT_AFT,
    CONST_MOTION_BLUR,
    CONST_LEVELS,
    CONST_SATURATION,
    CONST_SCREEN_DIMS_INV,
    CONST_TINT_COLOR,
    CONST_TINT_COLOR_COMP,
    CONST_TRANSFER_AMOUNT,
    CONSTS,
};
const char* const s_constNames[CONSTS] = {
    "BloomAmount", "BlurParams",       "DistortAFT", "MotionBlur", "Levels", "PostProcSaturation",
    "ScreenDimsInv", "PostProcTintColor", "PostProcTintColorComp", "TransferAmount",
};

// The render textures with the size and device reset count they were last checked against. Once
// failed is set, UpdateTargets gives up immediately until InitTargets or PostProcDestroy clears
// it.
struct Targets {
    bool       failed = false;
    uint32_t   width = 0, height = 0;
    uint32_t   resetCount = 0;
    uint32_t   request = 0;
    HGrTexture slot[POSTPROC_SLOTS] = {};
    uint32_t   dims[POSTPROC_SLOTS][2] = {};
};

// One cached pass model together with the inputs it was built from. POSTPROC_MATERIALS as the
// material means that nothing has been built yet.
struct PassSlot {
    uint32_t   material = POSTPROC_MATERIALS;
    HGrModel   model = nullptr;
    bool       grid = false;
    HGrTexture sources[2] = {};
};

// Settings exist in three layers: base values, damped effect values, and the blended results
// (bloom, motionBlur, tint, color). PostProcUpdate writes the results and the renderer reads them,
// so a setter has no visible effect before the next update.
struct State {
    // A mask over the needed passes: all ones when the device qualifies, otherwise 0, which forces
    // direct drawing.
    uint32_t enabled = 0;
    uint32_t created = 0;
    PostProcDamped<1> strength;
    float    range[2] = {0, 1};  // the effects' share at strength 0 and at strength 1
    float    baseBloom = 0;
    bool     bloomAddSmooth = false;
    // Amount, then zoom; 0 and 1 are the neutral values.
    float    baseMotionBlur[2] = {0, 1};
    // Tint amount, then saturation; 0 and 1 are the neutral values.
    float    baseFilter[2] = {0, 1};
    float    baseColor[3] = {1, 1, 1};
    uint32_t effectFlags = 0;
    PostProcDamped<1> effectBloom;
    PostProcDamped<3> distortion;
    // The wave's accumulated position, in radians.
    float    phase = 0;
    PostProcDamped<2> effectMotionBlur;
    PostProcDamped<2> effectTint;
    PostProcDamped<3> effectColor;
    float    bloom = 0;
    float    motionBlur[2] = {0, 1};
    float    tint[2] = {0, 1};
    float    color[3] = {1, 1, 1};
    uint32_t neededPasses = 0;
    HGrModel overlay = nullptr;
    bool     addSmoothLogged = false;
    // Targets and passes.
    Targets    targets;
    HGrTexture active = nullptr;   // the slot texture set on the device, null: the back buffer
    HGrGeoset  quad = nullptr;
    HGrGeoset  grid = nullptr;
    PassSlot   passes[PASS_SLOTS];
    uint32_t   consts[CONSTS] = {};
    bool       constsLooked = false;
    TArray<HGrModel> scratch;
    // The material of the last frame's final bloom, filter or distortion pass, or
    // POSTPROC_MATERIALS if none of them was drawn.
    uint32_t   composite = POSTPROC_MATERIALS;
};

State s_pp;

float Finite(float v, float fallback) { return isfinite(v) ? v : fallback; }
// Clamps to 0..1. Values that are not finite become 0 first, so even positive infinity gives 0 and
// not 1.
float Unit(float v) { return fminf(fmaxf(Finite(v, 0), 0.0f), 1.0f); }

// Swaps blue, green, red bytes into red, green, blue floats: bytes {0, 128, 255} give {1, 0.502,
// 0}. A null pointer means white.
void ColorFromBytes(const uint8_t* bgr, float out[3]) {
    if (!bgr) {
        out[0] = out[1] = out[2] = 1;
        return;
    }
    out[0] = bgr[2] / 255.0f;
    out[1] = bgr[1] / 255.0f;
    out[2] = bgr[0] / 255.0f;
}

// Components that are not finite are sent as 0. LookUpConstants must have run before this, because
// the indices start out as 0.
void SetConst(uint32_t which, float a, float b, float c, float d) {
    float v[4] = {a, b, c, d};
    for (float& f : v)
        f = Finite(f, 0);
    GrDeviceSetConstant(nullptr, s_pp.consts[which], v);
}

// Resolves the names on the first call and returns at once afterwards, so calling it each frame
// costs next to nothing.
void LookUpConstants() {
    if (s_pp.constsLooked)
        return;
    for (uint32_t i = 0; i < CONSTS; ++i)
        s_pp.consts[i] = GrMatConstGetIndex(s_constNames[i]);
    s_pp.constsLooked = true;
}

// Builds the two shapes passes are drawn with, both covering 0..1 in x and y: a four-vertex quad,
// and a grid whose inner vertices give the distortion pass something to bend. A shape that already
// exists is kept.
void CreateGeometries() {
    if (!s_pp.quad) {
        static const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        s_pp.quad = GrGeosetCreate(4, GR_FVF_POSITION, quad, 6, indices, 0);
    }
    if (!s_pp.grid) {
        constexpr uint32_t cells = GRID_SIDE - 1;
        float (*vertices)[3] = new float[GRID_SIDE * GRID_SIDE][3];
        uint16_t* indices = new uint16_t[cells * cells * 6];
        for (uint32_t j = 0; j < GRID_SIDE; ++j)
            for (uint32_t i = 0; i < GRID_SIDE; ++i) {
                float* v = vertices[j * GRID_SIDE + i];
                v[0] = (float)i / cells;
                v[1] = (float)j / cells;
                v[2] = 0;
            }
        uint32_t n = 0;
        for (uint32_t j = 0; j < cells; ++j)
            for (uint32_t i = 0; i < cells; ++i) {
                // The cell's corner with the lowest index. The first cell yields triangles 0, 1,
                // 40 and 40, 1, 41, wound the same way as the quad's.
                uint16_t c = (uint16_t)(j * GRID_SIDE + i);
                const uint16_t cell[6] = {c, (uint16_t)(c + 1), (uint16_t)(c + GRID_SIDE),
                                          (uint16_t)(c + GRID_SIDE), (uint16_t)(c + 1), (uint16_t)(c + GRID_SIDE + 1)};
                memcpy(indices + n, cell, sizeof(cell));
                n += 6;
            }
        s_pp.grid = GrGeosetCreate(GRID_SIDE * GRID_SIDE, GR_FVF_POSITION, vertices, n, indices, 0);
        delete[] vertices;
        delete[] indices;
    }
}

// Closes the textures but keeps the recorded size, request mask and failed flag. With slots 1 and
// 3 empty, UpdateTargets can no longer take its early return for an unchanged size.
void ReleaseTargets() {
    for (uint32_t i = 0; i < POSTPROC_SLOTS; ++i) {
        if (s_pp.targets.slot[i])
            HandleClose(s_pp.targets.slot[i]);
        s_pp.targets.slot[i] = nullptr;
        s_pp.targets.dims[i][0] = s_pp.targets.dims[i][1] = 0;
    }
}

// Binds each existing slot in turn to learn whether the device accepts it, stopping at the first
// refusal. Empty slots are skipped and do not count as failures. Whatever the result, the back
// buffer is bound again and active is cleared to match.
bool TestTargets() {
    static const uint32_t order[] = {3, 4, 1, 2};
    bool good = true;
    for (uint32_t slot : order) {
        HGrTexture texture = s_pp.targets.slot[slot];
        if (!texture)
            continue;
        if (!GrDeviceFlush(nullptr) || !GrDeviceSetRenderTarget(nullptr, texture, false) || !GrDeviceFlush(nullptr)) {
            good = false;
            break;
        }
    }
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    s_pp.active = nullptr;
    return good;
}

// Resizes the slot's texture if there is one, otherwise creates it. The size is recorded even when
// creation gives no texture, so a recorded size does not prove that the slot is filled.
void MakeTarget(uint32_t slot, uint32_t width, uint32_t height) {
    Targets& t = s_pp.targets;
    if (t.slot[slot])
        GrTextureResizeRenderTarget(t.slot[slot], {width, height}, GR_FORMAT_XRGB8888);
    else
        t.slot[slot] = GrTextureCreateRenderTargetFormat({width, height}, GR_FORMAT_XRGB8888, false);
    if (t.slot[slot])
        GrDevicePreloadTextures(nullptr, 1, &t.slot[slot]);
    t.dims[slot][0] = width;
    t.dims[slot][1] = height;
}

// Returns whether the passes may use the targets this frame. An unchanged size and reset count
// return early; a new reset count alone retests the existing textures; a new size remakes them. A
// refusal by the device sets failed, while a window that is too small does not, so a later resize
// can still succeed.
bool UpdateTargets() {
    Targets& t = s_pp.targets;
    if (t.failed)
        return false;
    uint32_t resets = GrDeviceGetResetCount(nullptr);
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_CX);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_CY);
    if (width == t.width && height == t.height && (t.slot[1] || t.slot[3])) {
        if (resets == t.resetCount)
            return true;
        if (TestTargets()) {
            t.resetCount = resets;
            return true;
        }
        LOG_AT(LOG_WARNING, "Post-processing targets failed after a device reset; drawing directly.");
        t.failed = true;
        ReleaseTargets();
        return false;
    }
    t.width = width;
    t.height = height;
    t.resetCount = resets;
    // Under 4 pixels the quarter-size targets would have no pixels.
    if (width < 4 || height < 4)
        return false;
    // Integer division drops the remainder: 1366 x 768 gives 341 x 192.
    uint32_t qw = width / 4, qh = height / 4;
    if (t.request & 0x8)
        MakeTarget(3, width, height);
    if (t.request & 0x10)
        MakeTarget(4, width, height);
    if (t.request & 0x2)
        MakeTarget(1, qw, qh);
    if (t.request & 0x4)
        MakeTarget(2, qw, qh);
    if (TestTargets()) {
        GrDeviceReset(nullptr);
        // Read again after the reset above; with the older count, the next call could take that
        // reset for a new one and test everything again.
        t.resetCount = GrDeviceGetResetCount(nullptr);
        return true;
    }
    LOG_AT(LOG_WARNING, "Post-processing targets refused by the device; drawing directly.");
    t.failed = true;
    ReleaseTargets();
    return false;
}

// Adds slots to the request and clears an earlier failure, so the targets get another try. The
// result of UpdateTargets can be ignored here because each frame that needs passes asks again.
void InitTargets(uint32_t mask) {
    CreateGeometries();
    s_pp.targets.request |= mask;
    s_pp.targets.failed = false;
    UpdateTargets();
    LookUpConstants();
}

// Loads identity on the three transform stacks inside a pushed level, runs
// the body, and gives the caller's matrices back.
template <class Body>
void WithIdentityTransforms(Body body) {
    // Each stack is pushed and popped exactly once, so the body must leave all three at the depth
    // it found them.
    static const uint32_t stacks[] = {GR_TRANSFORM_PROJECTION, GR_TRANSFORM_VIEW, GR_TRANSFORM_WORLD};
    for (uint32_t s : stacks) {
        GrTransformPush(s);
        GrTransformIdentity(s);
    }
    body();
    for (uint32_t s : stacks)
        GrTransformPop(s, 1);
}

// Returns the slot's cached model, rebuilding it when the material, shape or source textures
// differ. The slot keeps ownership, so callers must not close the result. Null means there was no
// source, no material data, or a failed creation.
HGrModel GetPassModel(uint32_t slot, uint32_t material, bool grid, uint32_t sourceCount, const HGrTexture* sources) {
    PassSlot& p = s_pp.passes[slot];
    // Unused entries become null, so a pass with one source compares equal from frame to frame.
    HGrTexture wanted[2] = {sourceCount > 0 ? sources[0] : nullptr, sourceCount > 1 ? sources[1] : nullptr};
    if (p.model && p.material == material && p.grid == grid && p.sources[0] == wanted[0] &&
        p.sources[1] == wanted[1])
        return p.model;
    ASSERT_TEXT(sourceCount, "texCount");
    PostProcMaterialBytes file = PostProcGetMaterialBytes(material);
    if (!sourceCount || !file.data)
        return nullptr;
    HGrMaterial mtl = GrMaterialCreateFromMemory(file.bytes, file.data, sourceCount, sources, 0, nullptr,
                                                 PASS_MATERIAL_FLAGS);
    if (!mtl)
        return nullptr;
    HGrGeometry geometry = (HGrGeometry)(grid ? s_pp.grid : s_pp.quad);
    // An existing model is given the new material, and a new shape only if that changed, instead
    // of being created again.
    if (p.model) {
        GrModelSetMaterialAll(p.model, mtl);
        if (p.grid != grid)
            GrModelSetGeometry(p.model, 0, geometry);
    } else {
        p.model = GrModelCreate(1, &geometry, &mtl, nullptr, nullptr);
        if (p.model)
            WithIdentityTransforms([&] {
                // Captured while the stacks hold identity, so the pass does not pick up the
                // scene's camera.
                GrModelCaptureTransform(p.model);
                GrModelSetTransform(p.model, 0);
            });
    }
    // Gives up the local handle on both outcomes, including the one where the model could not be
    // created.
    HandleClose(mtl);
    if (!p.model)
        return nullptr;
    // The key is written last: after a failure above, the slot still describes the model it really
    // holds.
    p.material = material;
    p.grid = grid;
    p.sources[0] = wanted[0];
    p.sources[1] = wanted[1];
    return p.model;
}

// Sets a slot (null: the back buffer) as the render target when it is not
// already.  The depth buffer goes with the back buffer, and with a slot
// only where the scene is cleared or drawn into it.
void MakeCurrent(HGrTexture texture, bool depth) {
    // Compares the texture alone, so a different depth argument has no effect while that texture
    // is already current.
    if (texture == s_pp.active)
        return;
    // Queued draws belong to the old target and have to go out before the switch.
    GrDeviceFlush(nullptr);
    GrDeviceSetRenderTarget(nullptr, texture, texture ? depth : true);
    s_pp.active = texture;
}

void EndTarget() { MakeCurrent(nullptr, true); }

// Draws one full-screen step into dest, null being the back buffer. The target is switched even if
// there is no model, so the frame continues with the expected one bound. The closing flush
// finishes dest before a later pass samples it.
void DrawPass(uint32_t slot, uint32_t material, bool grid, HGrTexture dest, uint32_t sourceCount,
              const HGrTexture* sources) {
    HGrModel model = GetPassModel(slot, material, grid, sourceCount, sources);
    MakeCurrent(dest, false);
    if (!model)
        return;
    GrDeviceRenderModels(nullptr, 1, &model, GR_RENDER_KEEP_DEPTHS);
    GrDeviceFlush(nullptr);
}

// Saves the current frame into a slot of exactly the same size; on a size mismatch or an empty
// slot nothing is copied. The flush makes sure queued draws are part of the copy.
void CopyFrameTo(uint32_t slot) {
    Targets& t = s_pp.targets;
    bool same = t.dims[slot][0] == t.width && t.dims[slot][1] == t.height;
    if (!ALWAYS_TEXT(same, "s_renderTargets.GetDims(source) == s_renderTargets.GetDims(dest)") || !t.slot[slot])
        return;
    GrDeviceFlush(nullptr);
    GrDeviceCopyFrameToTexture(nullptr, t.slot[slot]);
}

// Debug modes other than 0 and 1 turn off both the passes and the bloom overlay, leaving the plain
// scene.
bool DebugModeBlocks() {
    uint32_t mode = GrDeviceGetDebugMode(nullptr);
    return mode != 0 && mode != 1;
}

// Resets each slot to its defaults as well as closing its model, so a later GetPassModel cannot
// match a closed one.
void ReleasePasses() {
    for (PassSlot& p : s_pp.passes) {
        if (p.model)
            HandleClose(p.model);
        p = PassSlot();
    }
    if (s_pp.quad)
        HandleClose(s_pp.quad);
    if (s_pp.grid)
        HandleClose(s_pp.grid);
    s_pp.quad = s_pp.grid = nullptr;
}

}  // namespace postproc

using namespace postproc;

// The passes need two capability bits set, a third one clear, and a video memory metric of at
// least 33,554,432. Otherwise enabled stays 0 and no targets are made, but created is still set
// because direct drawing works without them.
void PostProcCreate() {
    s_pp.enabled = 0;
    uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    uint32_t videoMemory = GrDeviceGetMetric(nullptr, GR_METRIC_VIDMEM);
    if ((caps & 0x4000) && (caps & 0x80000) && !(caps & 0x200) && videoMemory >= 0x2000000u) {
        s_pp.enabled = 0xFFFFFFFFu;
        InitTargets(TARGET_REQUEST);
    }
    s_pp.created = 1;
}

void PostProcDestroy() {
    ReleasePasses();
    // Must come before the assignment below, which overwrites the handles and would leak textures
    // still open.
    ReleaseTargets();
    s_pp.targets = Targets();
    s_pp.active = nullptr;
    PostProcResetEffects();
    s_pp.enabled = 0;
    s_pp.created = 0;
    if (s_pp.overlay)
        HandleClose(s_pp.overlay);
    s_pp.overlay = nullptr;
    s_pp.addSmoothLogged = false;
}

// Also true on a device that did not qualify for the passes; State::enabled tells the two apart.
bool PostProcIsEnabled() { return s_pp.created != 0; }

void PostProcSetBloom(float amount, bool addSmooth) {
    s_pp.baseBloom = Finite(amount, 0);
    s_pp.bloomAddSmooth = addSmooth;
}

void PostProcSetColorFilter(float tintAmount, const uint8_t bgr[3], float saturation) {
    s_pp.baseFilter[0] = Finite(tintAmount, 0);
    s_pp.baseFilter[1] = Finite(saturation, 1);
    ColorFromBytes(bgr, s_pp.baseColor);
}

// Value and velocity are left alone, so a ramp that interrupts a fade turns round smoothly from
// where it stands.
void PostProcRampEffectStrength(float smoothTime) {
    s_pp.strength.smoothTime = smoothTime;
    s_pp.strength.target[0] = 1;
}

// A time of 0 drops the strength at once, and the next update clears the effects. That 0 is not
// stored, so the previous smoothing time remains for a later PostProcBeginTransition.
void PostProcFadeOutEffects(float smoothTime) {
    s_pp.strength.target[0] = 0;
    if (smoothTime == 0) {
        s_pp.strength.Snap();
        return;
    }
    s_pp.strength.smoothTime = smoothTime;
}

void PostProcSetEffectStrength(float strength) {
    s_pp.strength.target[0] = Unit(strength);
    s_pp.strength.Snap();
}

// Sets no smoothing time: the climb to 1 uses the one left by the last ramp or timed fade.
void PostProcBeginTransition(float from) {
    s_pp.strength.value[0] = Unit(from);
    s_pp.strength.velocity[0] = 0;
    s_pp.strength.target[0] = 1;
}

// Accepts the ends in either order: 0.8 and 0.2 are stored as 0.2 to 0.8, and strength 0.5 then
// gives the effects a share of 0.5.
void PostProcSetRange(float low, float high) {
    low = Unit(low);
    high = Unit(high);
    s_pp.range[0] = fminf(low, high);
    s_pp.range[1] = fmaxf(low, high);
}

void PostProcSetEffectBloom(float amount) {
    PostProcDamped<1>& e = s_pp.effectBloom;
    e.target[0] = Finite(amount, 0);
    // When first switched on, the effect starts from the base bloom, so the picture does not jump.
    // Later calls move just the target and the value glides on.
    if (!(s_pp.effectFlags & POSTPROC_EFFECT_BLOOM)) {
        e.value[0] = s_pp.baseBloom;
        e.velocity[0] = 0;
    }
    s_pp.effectFlags |= POSTPROC_EFFECT_BLOOM;
}

void PostProcSetEffectDistortion(float amplitude, float frequency, float speed) {
    PostProcDamped<3>& e = s_pp.distortion;
    e.target[0] = Finite(amplitude, 0);
    e.target[1] = Finite(frequency, 0);
    e.target[2] = Finite(speed, 0);
    if (!(s_pp.effectFlags & POSTPROC_EFFECT_DISTORTION)) {
        // Frequency and speed start at their targets while the amplitude grows from 0. Snap has to
        // come first, since it would overwrite that 0.
        e.Snap();
        e.value[0] = 0;
        s_pp.phase = 0;
    }
    s_pp.effectFlags |= POSTPROC_EFFECT_DISTORTION;
}

// When first switched on, both values start at their targets, leaving the fade-in to the effect
// strength; later calls glide.
void PostProcSetEffectMotionBlur(float amount, float zoom) {
    PostProcDamped<2>& e = s_pp.effectMotionBlur;
    e.target[0] = Finite(amount, 0);
    e.target[1] = Finite(zoom, 1);
    if (!(s_pp.effectFlags & POSTPROC_EFFECT_MOTION_BLUR))
        e.Snap();
    s_pp.effectFlags |= POSTPROC_EFFECT_MOTION_BLUR;
}

void PostProcSetEffectTint(float tintAmount, const uint8_t bgr[3], float saturation) {
    s_pp.effectTint.target[0] = Finite(tintAmount, 0);
    s_pp.effectTint.target[1] = Finite(saturation, 1);
    ColorFromBytes(bgr, s_pp.effectColor.target);
    if (!(s_pp.effectFlags & POSTPROC_EFFECT_TINT)) {
        s_pp.effectTint.Snap();
        s_pp.effectColor.Snap();
    }
    s_pp.effectFlags |= POSTPROC_EFFECT_TINT;
}

// Clears the base settings along with the effects. The blended results keep their old values until
// the next PostProcUpdate.
void PostProcResetEffects() {
    s_pp.strength.value[0] = s_pp.strength.target[0] = s_pp.strength.velocity[0] = 0;
    s_pp.range[0] = 0;
    s_pp.range[1] = 1;
    s_pp.baseBloom = 0;
    s_pp.bloomAddSmooth = false;
    s_pp.baseMotionBlur[0] = 0;
    s_pp.baseMotionBlur[1] = 1;
    s_pp.effectFlags = 0;
    s_pp.baseFilter[0] = 0;
    s_pp.baseFilter[1] = 1;
    s_pp.baseColor[0] = s_pp.baseColor[1] = s_pp.baseColor[2] = 1;
}

void PostProcUpdate(float elapsed) {
    float dt = isfinite(elapsed) && elapsed > 0 ? elapsed : 0;
    s_pp.neededPasses = 0;
    s_pp.strength.Step(dt);
    // Both tests matter: a ramp starting from 0 is also below the threshold, but its target of 1
    // keeps the effects alive.
    if (s_pp.strength.value[0] <= THRESHOLD && s_pp.strength.target[0] <= 0) {
        s_pp.bloom = s_pp.baseBloom;
        memcpy(s_pp.motionBlur, s_pp.baseMotionBlur, sizeof(s_pp.motionBlur));
        memcpy(s_pp.tint, s_pp.baseFilter, sizeof(s_pp.tint));
        memcpy(s_pp.color, s_pp.baseColor, sizeof(s_pp.color));
        s_pp.effectFlags = 0;
    } else {
        s_pp.strength.Step(dt);
        // The share every blend below uses. With a range of 0.25 to 0.75, strength 0 gives 0.25
        // and strength 1 gives 0.75.
        const float k = s_pp.range[0] + (s_pp.range[1] - s_pp.range[0]) * s_pp.strength.value[0];
        if (s_pp.effectFlags & POSTPROC_EFFECT_DISTORTION) {
            s_pp.distortion.Step(dt);
            // Summing speed over time lets a change of speed alter the wave's pace without making
            // it jump, as elapsed time times speed would.
            s_pp.phase += dt * s_pp.distortion.value[2];
            // Keep the phase small: the wave repeats every 2 pi.
            s_pp.phase = fmodf(s_pp.phase, 6.28318531f);
        }
        if (s_pp.effectFlags & POSTPROC_EFFECT_BLOOM) {
            s_pp.effectBloom.Step(dt);
            // Linear blend: base 0.2, effect 1 and k 0.5 give 0.6.
            s_pp.bloom = s_pp.baseBloom + (s_pp.effectBloom.value[0] - s_pp.baseBloom) * k;
        } else {
            s_pp.bloom = s_pp.baseBloom;
        }
        if (s_pp.effectFlags & POSTPROC_EFFECT_MOTION_BLUR) {
            s_pp.effectMotionBlur.Step(dt);
            for (int i = 0; i < 2; ++i)
                s_pp.motionBlur[i] =
                    s_pp.baseMotionBlur[i] + (s_pp.effectMotionBlur.value[i] - s_pp.baseMotionBlur[i]) * k;
        } else {
            memcpy(s_pp.motionBlur, s_pp.baseMotionBlur, sizeof(s_pp.motionBlur));
        }
        if (s_pp.effectFlags & POSTPROC_EFFECT_TINT) {
            s_pp.effectTint.Step(dt);
            s_pp.effectColor.Step(dt);
            for (int i = 0; i < 2; ++i)
                s_pp.tint[i] = s_pp.baseFilter[i] + (s_pp.effectTint.value[i] - s_pp.baseFilter[i]) * k;
            for (int i = 0; i < 3; ++i)
                s_pp.color[i] += (s_pp.effectColor.value[i] - s_pp.color[i]) * k;
        } else {
            memcpy(s_pp.tint, s_pp.baseFilter, sizeof(s_pp.tint));
            memcpy(s_pp.color, s_pp.baseColor, sizeof(s_pp.color));
        }
    }
    // Tested on the blended results, so a base setting can call for a pass with no effect active.
    if (s_pp.bloom > THRESHOLD)
        s_pp.neededPasses |= POSTPROC_PASS_BLOOM;
    if (s_pp.motionBlur[0] > THRESHOLD)
        s_pp.neededPasses |= POSTPROC_PASS_MOTION_BLUR;
    if (s_pp.tint[0] > THRESHOLD || s_pp.tint[1] < 0.98f)
        s_pp.neededPasses |= POSTPROC_PASS_TINT;
}

namespace postproc {

// The fall-back bloom: a white quad over the screen, modulated twice by a
// grey of the bloom amount.  Its own transforms are captured inside a pushed
// level, so the caller's stacks are as they were.
HGrModel BloomOverlay() {
    // Built on first use and then kept; later calls just recolour it. The state owns the handle,
    // and null means a creation step failed.
    if (!s_pp.overlay) {
        HGrTexture white = GrBuildColorTexture(0xFFFFFFFFu);
        if (!white)
            return nullptr;
        const uint32_t op = 14, flags = 0x1A;
        const int32_t texArray = 0, transform = -1;
        HGrMaterial material = GrMaterialCreate(1, &white, &op, &flags, &texArray, &transform, PASS_MATERIAL_FLAGS, 15);
        HandleClose(white);
        if (!material)
            return nullptr;
        // Drawn at half the perspective's far distance, the quad covers the
        // screen with margin to spare.
        s_pp.overlay = GrBuildQuadModel(0, 0, 1, 1, 1, GR_BUILD_TEXCOORD_UNIT, material);
        HandleClose(material);
        if (!s_pp.overlay)
            return nullptr;
        WithIdentityTransforms([] {
            GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0, 0, 1, 1, 2);
            GrModelCaptureTransforms(1, &s_pp.overlay);
            GrModelSetTransform(s_pp.overlay, 0);
        });
    }
    // 128 is the neutral grey, as doubling it gives about 1. Bloom 0.5 gives 159 (0x9F) normally
    // and 143 with add-smooth.
    float x = s_pp.bloom * (s_pp.bloomAddSmooth ? 0.125f : 0.25f) * 255 + 128;
    // The limits are tested before the cast, because converting an out-of-range float to an
    // unsigned integer is undefined.
    uint32_t g = x >= 255 ? 255 : x <= 0 ? 0 : (uint32_t)floorf(x);
    uint32_t color = g << 24 | g << 16 | g << 8 | g;
    GrModelSetColor(s_pp.overlay, color);
    return s_pp.overlay;
}

void RenderList(uint32_t count, const HGrModel* models, uint32_t flags) {
    if (count && models)
        GrDeviceRenderModels(nullptr, count, models, flags);
}

void DrawOverlays(uint32_t count, const HGrModel* overlays) {
    if (!count || !overlays)
        return;
    GrDeviceRenderModels(nullptr, count, overlays, GR_RENDER_SORT16);
    GrDeviceFlush(nullptr);
}

}  // namespace postproc

// Draws directly when no pass is needed or possible. Otherwise the scene ends up in slot 3, the
// passes bring it to the back buffer, and the overlays follow there. A null list counts as empty.
void PostProcRenderFrame(uint32_t modelCount, const HGrModel* models, uint32_t overlayCount,
                         const HGrModel* overlays, bool clearColor, uint32_t color) {
    if (!models)
        modelCount = 0;
    if (!overlays)
        overlayCount = 0;
    uint32_t mask = (s_pp.neededPasses | (overlayCount ? (uint32_t)POSTPROC_PASS_OVERLAYS : 0u)) & s_pp.enabled;
    bool debugBlocks = DebugModeBlocks();
    if (GrDeviceGetMetric(nullptr, GR_METRIC_SHADER_DETAIL) == 0 || debugBlocks) {
        mask = 0;
    } else if (mask) {
        if (!ALWAYS_TEXT(!s_pp.active, "!s_activeRenderTarget"))
            EndTarget();
        // Must run before any slot is used, since a resized window remakes the textures and
        // t.width and t.height are read below.
        if (!UpdateTargets())
            mask = 0;
    }
    s_pp.composite = POSTPROC_MATERIALS;
    uint32_t clearFlags = clearColor ? DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH : DDI_CLEAR_DEPTH;
    Targets& t = s_pp.targets;

    if (!mask) {
        GrDeviceClear(nullptr, clearFlags, &color);
        HGrModel overlay = s_pp.bloom > 0 && !debugBlocks ? BloomOverlay() : nullptr;
        if (overlay) {
            // Appended to a copy: the caller's list stays as it was.
            TArray<HGrModel>& list = s_pp.scratch;
            // The scratch array belongs to the state, so it can be reused from one frame to the
            // next.
            list.SetCount(modelCount + 1);
            if (modelCount)
                memcpy(list.Ptr(), models, modelCount * sizeof(HGrModel));
            list[modelCount] = overlay;
            RenderList(list.Count(), list.Ptr(), 0);
        } else {
            RenderList(modelCount, models, 0);
        }
        GrDeviceFlush(nullptr);
        // Overlays are drawn over the scene with or without the passes.
        DrawOverlays(overlayCount, overlays);
        return;
    }

    LookUpConstants();
    float fullInv[2] = {1.0f / t.width, 1.0f / t.height};
    // Without multisampling or motion blur the scene goes straight into slot 3. Otherwise it is
    // drawn on the back buffer first and copied over afterwards.
    if (GrDeviceGetMetric(nullptr, GR_METRIC_MULTISAMPLE) == 0 && !(mask & POSTPROC_PASS_MOTION_BLUR)) {
        MakeCurrent(t.slot[3], true);
        GrDeviceClear(nullptr, clearFlags, &color);
        RenderList(modelCount, models, 0);
    } else {
        MakeCurrent(nullptr, true);
        GrDeviceClear(nullptr, clearFlags, &color);
        RenderList(modelCount, models, 0);
        if (mask & POSTPROC_PASS_MOTION_BLUR) {
            float zoom = s_pp.motionBlur[1];
            SetConst(CONST_SCREEN_DIMS_INV, fullInv[0], fullInv[1], 0, 0);
            // Zoom 1 gives 0 and 1; zoom 1.1 gives 0.05 and 0.9. The first plus half the second is
            // 0.5 for any zoom, which keeps the centre fixed.
            SetConst(CONST_MOTION_BLUR, (zoom - 1) * 0.5f, 2 - zoom, 0, s_pp.motionBlur[0]);
            // Needed because the back buffer is already current, so MakeCurrent inside DrawPass
            // returns without flushing the scene.
            GrDeviceFlush(nullptr);
            // Slot 3 still holds the previous frame here. Blending it over the new scene and then
            // saving the mix back into slot 3 builds the trail, so the copy must come after this
            // draw.
            DrawPass(SLOT_MOTION_BLUR, POSTPROC_MTL_MOTION_BLUR, false, nullptr, 1, &t.slot[3]);
        }
        CopyFrameTo(3);
    }

    if (mask & (POSTPROC_PASS_BLOOM | POSTPROC_PASS_TINT)) {
        SetConst(CONST_SCREEN_DIMS_INV, fullInv[0], fullInv[1], 0, 0);
        DrawPass(SLOT_DOWNSAMPLE, POSTPROC_MTL_DOWNSAMPLE, false, t.slot[1], 1, &t.slot[3]);
        // One texel of the quarter-size targets; slot 2 has the same size as slot 1, so both
        // directions share it.
        SetConst(CONST_BLUR_PARAMS, 1.0f / t.dims[1][0], 1.0f / t.dims[1][1], 0, 1);
        // Each round goes from slot 1 to slot 2 and back, as a pass should not sample the texture
        // it draws into. The result therefore ends in slot 1, where the composite reads it.
        for (int round = 0; round < 2; ++round) {
            DrawPass(SLOT_BLUR_H, POSTPROC_MTL_BLUR_H, false, t.slot[2], 1, &t.slot[1]);
            DrawPass(SLOT_BLUR_V, POSTPROC_MTL_BLUR_V, false, t.slot[1], 1, &t.slot[2]);
        }
        // Maps 0..1 onto 0.008..0.988, so 0.5 becomes 0.498.
        float b = s_pp.bloom * 0.98f + 0.008f;
        float s = s_pp.tint[1] * 0.98f + 0.008f;
        const HGrTexture sources[2] = {t.slot[3], t.slot[1]};
        auto setFilter = [&] {
            SetConst(CONST_BLOOM_AMOUNT, b, b, b, b);
            SetConst(CONST_SATURATION, s, s, s, s);
            SetConst(CONST_TINT_COLOR, s_pp.color[0], s_pp.color[1], s_pp.color[2], s_pp.tint[0]);
            SetConst(CONST_TINT_COLOR_COMP, 1 - s_pp.color[0], 1 - s_pp.color[1], 1 - s_pp.color[2], s_pp.tint[0]);
        };
        if (s_pp.effectFlags & POSTPROC_EFFECT_DISTORTION) {
            setFilter();
            // The amplitude is scaled by the raw strength, not by the range-adjusted share the
            // other effects use.
            SetConst(CONST_DISTORT_AFT, s_pp.distortion.value[0] * s_pp.strength.value[0],
                     s_pp.distortion.value[1] * 3.1415927f, s_pp.phase, 0);
            s_pp.composite = POSTPROC_MTL_DISTORT;
            DrawPass(SLOT_DISTORT, POSTPROC_MTL_DISTORT, true, nullptr, 2, sources);
        } else if (mask & POSTPROC_PASS_TINT) {
            // The add-smooth blend has no filtered form: the filter wins.
            if (s_pp.bloomAddSmooth && !s_pp.addSmoothLogged) {
                LOG_AT(LOG_WARNING, "Post-processing: the add-smooth bloom is not combined with a colour filter; "
                                    "the filter is drawn.");
                s_pp.addSmoothLogged = true;
            }
            setFilter();
            s_pp.composite = s_pp.tint[0] > 0 ? POSTPROC_MTL_BLOOM_TINT : POSTPROC_MTL_BLOOM_SATURATE;
            DrawPass(SLOT_COMPOSITE, s_pp.composite, false, nullptr, 2, sources);
        } else {
            SetConst(CONST_BLOOM_AMOUNT, b, b, b, b);
            s_pp.composite = s_pp.bloomAddSmooth ? POSTPROC_MTL_BLOOM_ADD_SMOOTH : POSTPROC_MTL_BLOOM;
            DrawPass(SLOT_COMPOSITE, s_pp.composite, false, nullptr, 2, sources);
        }
    } else if (mask & POSTPROC_PASS_OVERLAYS) {
        // With overlays alone the scene may exist just in slot 3, so it is copied to the back
        // buffer before they go on top. Motion blur alone needs no such step, having drawn there
        // already.
        SetConst(CONST_SCREEN_DIMS_INV, fullInv[0], fullInv[1], 0, 0);
        DrawPass(SLOT_COPY, POSTPROC_MTL_COPY, false, nullptr, 1, &t.slot[3]);
    }
    // The overlays belong on the back buffer with its depth buffer, whichever branch ran.
    EndTarget();
    DrawOverlays(overlayCount, overlays);
}

// Gives null for a slot number out of range and for a slot that has no texture at present.
HGrTexture PostProcGetRenderTarget(uint32_t slot) {
    return slot < POSTPROC_SLOTS ? s_pp.targets.slot[slot] : nullptr;
}

// Copies a snapshot; out must not be null. The distortion values are the damped ones before
// strength is applied, whereas bloom, motion blur, tint and colour are already blended.
void PostProcGetState(PostProcState* out) {
    out->enabled = s_pp.enabled;
    out->neededPasses = s_pp.neededPasses;
    out->effectFlags = s_pp.effectFlags;
    out->strength = s_pp.strength.value[0];
    out->bloom = s_pp.bloom;
    memcpy(out->motionBlur, s_pp.motionBlur, sizeof(out->motionBlur));
    memcpy(out->tint, s_pp.tint, sizeof(out->tint));
    memcpy(out->color, s_pp.color, sizeof(out->color));
    memcpy(out->distortion, s_pp.distortion.value, sizeof(out->distortion));
    out->phase = s_pp.phase;
    out->targetsFailed = s_pp.targets.failed;
    out->composite = s_pp.composite;
}

void PostProcGetTargetDims(uint32_t slot, uint32_t* width, uint32_t* height) {
    *width = slot < POSTPROC_SLOTS ? s_pp.targets.dims[slot][0] : 0;
    *height = slot < POSTPROC_SLOTS ? s_pp.targets.dims[slot][1] : 0;
}
