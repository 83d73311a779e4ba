// Character shadows: a ground overlay under each character.  The shadows
// nearest the controlled character show the character's silhouette, drawn
// from the sun's direction into a small render target; all others (and all
// at low detail) show a soft blob.  Shadows change between the two through
// a quarter-second fade out, a swap of every changing shadow at once, and a
// fade back in.
#include "vx/agentview/avfx.h"

#include "base/rtl/err.h"
#include "base/rtl/handle.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grdynvtx.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grrender.h"
#include "engine/gr/grtex.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/ddi.h"

#include <math.h>
#include <new>

using namespace IAgentView;

namespace {

// HandleCreate in ShadowCreate and HandleGet in Get both take this key, so the two calls must keep
// using the same one.
constexpr uint32_t SHADOW_KEY = HandleKey("shdw");
// Without this capability AvShadowSetDetail makes neither the shared target nor the texture group,
// and every shadow stays a blob.
constexpr uint32_t CAP_RENDER_TARGET = 0x80000;
// Both limits serve twice: they clamp what LayOutExtent measures, and a character that reaches
// either one in ShadowCreate counts as large and keeps a blob for good.
constexpr float    MAX_RADIUS = 150.0f;
constexpr float    MAX_HEIGHT = 200.0f;
constexpr uint32_t SHRINK_DRAWS = 500;
constexpr float    FADE_RATE = 4.0f;  // a quarter second
constexpr uint32_t LAYER_FLAGS = 10;
constexpr float    MAX_DARKNESS = 0.75f;

// The group and texture fields go together: both are 0 or above while the shadow holds a render
// target, both are -1 while it is a blob. Code that changes one must change the other, because
// ReturnIndex asserts on a mixed pair.
struct Shadow : CHandleObject {
    ~Shadow() override;
    HMapOverlay overlay = nullptr;
    bool        forced = false;
    Vec3        position = {};
    // The size the overlay rectangle was last laid out for. RenderPass frames the sun's view with
    // the same two numbers, so picture and rectangle agree.
    float       extentRadius = 0.0f, extentHeight = 0.0f;
    // Largest measurements since the last layout, taken over by LayOutExtent when it shrinks the
    // extent.
    float       largestRadius = 0.0f, largestHeight = 0.0f;
    uint32_t    draws = 0;
    // The rate is subtracted per second: positive fades out, negative fades in, 0 means no fade is
    // running.
    float       alpha = 1.0f, rate = 0.0f;
    float       rankDistance = 0.0f;
    int32_t     group = -1, texture = -1;
    // Asks the next ShadowDraw to run BuildBlob, since the overlay may still have the rectangle of
    // a silhouette.
    bool        needsBlob = false;
    // Where the coming swap will put the shadow. -1 means a blob during a transition, and is also
    // the resting value.
    int32_t     targetGroup = -1;
    // Covers the fade-out only. UpdateAlpha clears it when the fade ends, while the shadow stays
    // linked in the transitions list until ShadowTransitionStep swaps it.
    bool        inTransition = false;
    bool        ranked = false;
    float       blobSize = 0.0f;
    uint32_t    color = 0;
    TLink<Shadow> rankLink;
    TLink<Shadow> transitionLink;
};

// A pool of equal render targets. An index is either in freeIndices or held by one shadow, and
// moving counts the shadows that are fading out in order to join, so that ShadowCreate leaves
// textures for them.
struct Group {
    uint32_t           count = 0;
    uint32_t           size = 0;
    TArray<HGrTexture> textures;
    TArray<int32_t>    freeIndices;
    uint32_t           moving = 0;
};

struct ShadowState {
    bool          started = false;
    int32_t       detail = 0;
    float         sinT = 0.0f, cosT = 1.0f, cotT = 0.0f;
    HGrTexture    blob = nullptr;
    HGrTexture    shared = nullptr;
    HGrMaterial   sharedMaterial = nullptr;
    HGrDynaset    quadSet = nullptr;
    HGrModel      quad = nullptr;
    Group         group;  // one at most
    bool          hasGroup = false;
    TList<Shadow> ranked{LinkOffsetOf(&Shadow::rankLink)};
    TList<Shadow> transitions{LinkOffsetOf(&Shadow::transitionLink)};
    // Filled by ModelAnimate with the models to draw. It is shared by all shadows, so each user
    // clears it before and after.
    TArray<HGrModel> scratch;
};

ShadowState& Sh() {
    static ShadowState s_state;
    return s_state;
}

const AvFxOps& O() { return LinksGet<AvFxOps>(); }

Shadow* Get(HShadow handle) { return HandleGet<Shadow>(handle, SHADOW_KEY); }

bool CanRender() { return (O().capabilities() & CAP_RENDER_TARGET) != 0; }

// Detail 0 and 1 have no render targets, so all shadows are blobs there; detail 3 gives nine of
// 128 by 128. Values outside 0 to 4 also give zeros, which AvShadowInitialize needs when it sets
// the detail to -1.
void LayoutOf(int32_t detail, uint32_t* count, uint32_t* size) {
    static const uint32_t s_count[5] = {0, 0, 1, 9, 32};
    static const uint32_t s_size[5] = {0, 0, 128, 128, 256};
    *count = detail >= 0 && detail <= 4 ? s_count[detail] : 0;
    *size = detail >= 0 && detail <= 4 ? s_size[detail] : 0;
}

// Pops the last free index. A negative group stands for the blob and gives -1, so callers can pass
// the wanted group without testing it first.
int32_t TakeIndex(int32_t group) {
    ShadowState& s = Sh();
    if (group < 0)
        return -1;
    // With no index left the caller gets -1 and falls back to the blob.
    if (NEVER(!s.group.freeIndices.Count()))
        return -1;
    const int32_t index = s.group.freeIndices[s.group.freeIndices.Count() - 1];
    s.group.freeIndices.SetCount(s.group.freeIndices.Count() - 1);
    return index;
}

// A blob's pair of -1 and -1 is accepted and ignored, which lets callers return a shadow's texture
// unconditionally. An index returned twice is not noticed and would later go to two shadows, so
// callers overwrite the shadow's fields right afterwards.
void ReturnIndex(int32_t group, int32_t index) {
    ShadowState& s = Sh();
    if (group < 0 && index < 0)
        return;
    ASSERT_TEXT(group == 0 && s.hasGroup, "group < m_freeIndices.Count()");
    ASSERT_TEXT(index >= 0 && (uint32_t)index < s.group.textures.Count(), "index < m_texture.Count()");
    if (group != 0 || !s.hasGroup || index < 0 || (uint32_t)index >= s.group.textures.Count())
        return;
    s.group.freeIndices.Add(index);
}

// Falls back to the blob texture whenever the shadow holds no valid index, so the result can go
// straight to an overlay.
HGrTexture TextureOf(const Shadow* shadow) {
    ShadowState& s = Sh();
    if (shadow->group < 0 || shadow->texture < 0 || (uint32_t)shadow->texture >= s.group.textures.Count())
        return s.blob;
    return s.group.textures[(uint32_t)shadow->texture];
}

void ShowTexture(Shadow* shadow) {
    // A shadow without an overlay needs nothing here: SetRect and BuildBlob pass the texture when
    // they create one.
    if (shadow->overlay)
        O().overlaySetTexture(shadow->overlay, TextureOf(shadow));
}

void RefPoint(HModel model, uint32_t index, float out[3]) {
    // Without a model the point stays at zero, so the sizes derived from it are zero too.
    out[0] = out[1] = out[2] = 0.0f;
    if (model)
        O().modelRefPoint(model, index, out);
}

void BuildBlob(Shadow* shadow, HModel model) {
    float ref[3];
    RefPoint(model, 1, ref);
    const float scale = model ? ModelGetScale(model) : 1.0f;
    // Three quarters of the scaled reference value, at most 150: a value of 60 at scale 1 gives a
    // radius of 45.
    float size = scale * ref[0] * 0.75f;
    if (size > MAX_RADIUS)
        size = MAX_RADIUS;
    shadow->needsBlob = false;
    shadow->blobSize = size;
    // An existing overlay is turned back from silhouette to blob in place, so it needs both the
    // radius and the texture.
    if (!shadow->overlay)
        shadow->overlay = O().overlayCreate(size, Sh().blob, LAYER_FLAGS);
    else {
        O().overlaySetRadius(shadow->overlay, size);
        O().overlaySetTexture(shadow->overlay, Sh().blob);
    }
}

// The sun stands on the -x side, so the rectangle reaches past the character by the shadow's
// length, height times cotangent. With radius 30, height 80 and the sun at 45 degrees, x runs from
// -30 to 110 and y from -30 to 30.
void SetRect(Shadow* shadow) {
    const float r = shadow->extentRadius, h = shadow->extentHeight;
    const MapRect rect = {-r, -r, r + h * Sh().cotT, r};
    // A zero radius gives an empty rectangle. Nothing is created or changed then, so the shadow
    // may still have no overlay after this call.
    if (rect.x1 <= rect.x0 || rect.y1 <= rect.y0)
        return;
    if (shadow->overlay)
        O().overlaySetRect(shadow->overlay, rect);
    else
        shadow->overlay = O().overlayCreateRect(rect, TextureOf(shadow), LAYER_FLAGS);
}

// Grows fast (with 10 units of headroom), shrinks after 500 draws that fit.
void LayOutExtent(Shadow* shadow, HModel model) {
    float ref[3];
    RefPoint(model, 0, ref);
    const float scale = model ? ModelGetScale(model) : 1.0f;
    float r = scale * ref[0], h = scale * (ref[1] - ref[2]);
    // The clamp comes before the headroom, so a stored extent can reach 160 by 210.
    r = r > MAX_RADIUS ? MAX_RADIUS : r < 0.0f ? 0.0f : r;
    h = h > MAX_HEIGHT ? MAX_HEIGHT : h < 0.0f ? 0.0f : h;
    bool changed = false;
    // Only the measure that no longer fits grows. With an extent of 30, a radius of 32 sets 42,
    // and the rectangle then stays put until the radius passes 42; without the headroom an
    // animated character would resize it again and again.
    if (r > shadow->extentRadius || h > shadow->extentHeight) {
        if (r > shadow->extentRadius)
            shadow->extentRadius = r + 10.0f;
        if (h > shadow->extentHeight)
            shadow->extentHeight = h + 10.0f;
        changed = true;
    } else {
        shadow->largestRadius = fmaxf(shadow->largestRadius, r);
        shadow->largestHeight = fmaxf(shadow->largestHeight, h);
        // The extent shrinks to the largest size seen during the run, without headroom, so a pose
        // that recurs within the 500 draws still fits.
        if (++shadow->draws >= SHRINK_DRAWS) {
            shadow->extentRadius = shadow->largestRadius;
            shadow->extentHeight = shadow->largestHeight;
            changed = true;
        }
    }
    // A missing overlay also forces a layout. Every layout starts a new run of 500 draws with
    // fresh maxima.
    if (changed || !shadow->overlay) {
        shadow->largestRadius = shadow->largestHeight = 0.0f;
        shadow->draws = 0;
        SetRect(shadow);
    }
}

// Called by the destructor. Both lists link through the shadow itself, so leaving it in either
// would keep a pointer to freed memory.
void Unrank(Shadow* shadow) {
    shadow->transitionLink.Unlink();
    shadow->inTransition = false;
    shadow->rankLink.Unlink();
}

// Abandons the running fades: each shadow keeps the group and texture it has and goes back to full
// strength. Unlinking the head is what moves the loop on.
void DropTransitions() {
    ShadowState& s = Sh();
    while (Shadow* t = s.transitions.Head()) {
        t->transitionLink.Unlink();
        t->alpha = 1.0f;
        t->rate = 0.0f;
        t->targetGroup = -1;
        t->inTransition = false;
    }
}

// Does not touch the shadows. Those holding an index must have given it up before, as
// AvShadowSetDetail and AvShadowDestroy see to.
void FreeGroup() {
    ShadowState& s = Sh();
    for (HGrTexture t : s.group.textures)
        if (t)
            HandleClose(t);
    s.group.textures.Free();
    s.group.freeIndices.Free();
    s.group.count = s.group.size = s.group.moving = 0;
    s.hasGroup = false;
}

void MakeGroup(uint32_t count, uint32_t size) {
    ShadowState& s = Sh();
    FreeGroup();
    // A count of 0 leaves no group at all, the state of the blob-only detail levels.
    if (!count)
        return;
    s.hasGroup = true;
    s.group.count = count;
    s.group.size = size;
    for (uint32_t i = 0; i < count; ++i) {
        s.group.textures.Add(GrTextureCreateRenderTarget({size, size}, false));
        s.group.freeIndices.Add((int32_t)i);
    }
    GrDevicePreloadTextures(nullptr, count, s.group.textures.Ptr());
}

// Builds what every silhouette pass shares: one 256 by 256 target for drawing the character, and a
// textured quad that copies the result into the shadow's own texture. Calling it again does
// nothing while the target exists.
void MakeShared() {
    ShadowState& s = Sh();
    if (s.shared)
        return;
    s.shared = GrTextureCreateRenderTarget({256, 256}, false);
    const uint32_t op = 0, flags = 0;
    const int32_t array = 0, transform = -1;
    s.sharedMaterial = GrMaterialCreate(1, &s.shared, &op, &flags, &array, &transform, 0, GR_SORTS - 1);
    s.quadSet = GrDynasetCreate(GR_FVF_POSITION | GR_FVF_TEXCOORD0, 0);
    if (float* v = (float*)GrDynasetLockVertices(s.quadSet, 4)) {
        const float e = 1.0f / 1024.0f;
        // Each row is x, y, z, u, v. At every corner x and y have the size of z, so dividing by z
        // gives -1 or 1, and v runs against y.
        const float q[4][5] = {{-e, -e, e, 0, 1}, {e, -e, e, 1, 1}, {e, e, e, 1, 0}, {-e, e, e, 0, 0}};
        memcpy(v, q, sizeof(q));
        GrDynasetUnlockVertices(s.quadSet, {-e, -e, e}, {e, e, e});
    }
    static const uint16_t s_indices[6] = {0, 1, 2, 0, 2, 3};
    GrDynasetSetIndices(s.quadSet, 6, s_indices);
    const HGrGeometry geometry = s.quadSet;
    s.quad = GrModelCreate(1, &geometry, &s.sharedMaterial, nullptr, nullptr);
}

void FreeShared() {
    ShadowState& s = Sh();
    // Users go before what they use: the model, then its geometry and material, then the texture.
    // The pointers are cleared because MakeShared takes a non-null target as a sign that
    // everything exists.
    for (HandleRecord** h : {(HandleRecord**)&s.quad, (HandleRecord**)&s.quadSet, (HandleRecord**)&s.sharedMaterial,
                             (HandleRecord**)&s.shared}) {
        if (*h)
            HandleClose(*h);
        *h = nullptr;
    }
}

// Ranks the shadows around a point: the nearest (texture count) go to group 0.
void Rank(const Vec3& point, bool immediate) {
    // With immediate set, groups and textures change within this call. Otherwise shadows in the
    // wrong place only start to fade out, and ShadowTransitionStep changes them later.
    ShadowState& s = Sh();
    TArray<Shadow*> order;
    for (Shadow* sh = s.ranked.Head(); sh; sh = s.ranked.Next(sh)) {
        const float dx = sh->position.x - point.x, dy = sh->position.y - point.y, dz = sh->position.z - point.z;
        // Squared distance is enough for ordering. The small addend keeps an unforced shadow
        // standing exactly on the point behind the forced ones, which have 0.
        sh->rankDistance = sh->forced ? 0.0f : dx * dx + dy * dy + dz * dz + 0.0001f;
        order.Add(sh);
    }
    // Insertion sort: a few dozen shadows at most.
    for (uint32_t i = 1; i < order.Count(); ++i)
        for (uint32_t j = i; j > 0 && order[j]->rankDistance < order[j - 1]->rankDistance; --j) {
            // The comparison is strict, so shadows at equal distance keep the order of the ranked
            // list, which is the order of their creation.
            Shadow* t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    // Without a group there are no slots, and every ranked shadow wants to be a blob.
    const uint32_t slots = s.hasGroup ? s.group.count : 0;
    // An immediate ranking decides all places anew, so pending fades with their older targets must
    // go first.
    if (immediate)
        DropTransitions();
    s.group.moving = 0;
    if (immediate) {
        // Those leaving the group give their textures back before those
        // joining it take them.
        for (uint32_t pass = 0; pass < 2; ++pass)
            for (uint32_t i = 0; i < order.Count(); ++i) {
                Shadow* sh = order[i];
                const int32_t want = i < slots ? 0 : -1;
                // Pass 0 takes only those that want the blob, pass 1 only those that want the
                // group. With nine slots, a shadow that fell to tenth place frees its texture in
                // pass 0 and the newcomer pops it in pass 1.
                if (sh->group == want || (pass == 0) != (want < 0))
                    continue;
                ReturnIndex(sh->group, sh->texture);
                // A leaver asks for group -1 and gets -1. A joiner that gets no index becomes a
                // blob as well, so group and texture still agree.
                sh->texture = TakeIndex(want);
                sh->group = sh->texture >= 0 ? want : -1;
                sh->needsBlob = sh->group < 0;
                ShowTexture(sh);
            }
        return;
    }
    for (uint32_t i = 0; i < order.Count(); ++i) {
        Shadow* sh = order[i];
        const int32_t want = i < slots ? 0 : -1;
        if (sh->group == want)
            continue;
        if (NEVER(sh->inTransition))
            continue;
        // Fades out from full strength. All shadows changed by this ranking start with the same
        // alpha and rate, which lets ShadowTransitionStep judge the whole list by its head.
        sh->alpha = 1.0f;
        sh->rate = FADE_RATE;
        sh->targetGroup = want;
        sh->inTransition = true;
        s.transitions.LinkTail(sh);
        // Reserves one texture for each joiner until the swap.
        if (want >= 0)
            ++s.group.moving;
    }
}

// Draws the character as seen from the sun into the shared target, then copies that through the
// quad into the shadow's own texture. What it pushes on the haze and transform stacks it pops
// again.
void RenderPass(Shadow* shadow, HModel model, float timing1, float timing2) {
    ShadowState& s = Sh();
    const Vec3& p = shadow->position;
    s.scratch.Clear();
    GrDevicePushHaze(nullptr);
    const uint32_t white = 0xFFFFFFFF;
    GrDeviceSetHaze(nullptr, &white, 1.0f / 1024.0f, 1.0009766f);
    if (model)
        ModelAnimate(model, timing1 * timing2, &s.scratch, 0);
    // Must come before the test below, since it may create the overlay, and before the extents are
    // read for the sun's view.
    LayOutExtent(shadow, model);
    if (shadow->overlay && s.shared && s.quad) {
        const float R = shadow->extentRadius, H = shadow->extentHeight;
        // Half the size, seen from the sun, of a cylinder of radius R and height H. At 45 degrees
        // with R 40 and H 60 it is 28.3 + 21.2 = 49.5.
        const float f = R * s.sinT + H * 0.5f * s.cosT;
        GrTransformPush(GR_TRANSFORM_PROJECTION);
        GrTransformPush(GR_TRANSFORM_VIEW);
        // Both multiply onto what the stack holds: start from identity.
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, -f, -R, f, R, 25000.0f);
        // Height grows towards negative z, so this aims at the middle of the character from 12500
        // units towards the sun; the far plane lies at twice that distance. From so far away the
        // view lines are nearly parallel, like sunlight.
        const GrVec3 eye = {p.x - s.cosT * 12500.0f, p.y, p.z - H * 0.5f - s.sinT * 12500.0f};
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, {p.x, p.y, p.z - H * 0.5f}, {0.0f, 1.0f, 0.0f});
        if (s.scratch.Count())
            GrModelCaptureTransforms(s.scratch.Count(), s.scratch.Ptr());
        GrDeviceSetRenderTarget(nullptr, s.shared, true);
        const uint32_t black = 0;
        // The target still holds the previous character's silhouette, so it has to be cleared
        // before each use.
        GrDeviceClear(nullptr, DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, &black);
        // Leaves a border of about 2.6 of the 256 texels on each side, so the silhouette does not
        // touch the texture's edge.
        GrDeviceSetViewport(nullptr, 0.01015625f, 0.01015625f, 0.9898437f, 0.9898437f);
        if (s.scratch.Count())
            GrDeviceRenderModels(nullptr, s.scratch.Count(), s.scratch.Ptr(), 0);
        // The models have to be drawn while the shared target is still set, before the quad reads
        // it as a texture.
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, TextureOf(shadow), false);
        GrDeviceSetViewport(nullptr, 0.0f, 0.0f, 1.0f, 1.0f);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        // Captured again under identity transforms, so that the sun's view does not apply to the
        // quad.
        GrModelCaptureTransforms(1, &s.quad);
        GrDeviceRenderModels(nullptr, 1, &s.quad, 0);
        GrDeviceFlush(nullptr);
        GrDeviceSetRenderTarget(nullptr, nullptr, true);
        GrTransformPop(GR_TRANSFORM_VIEW, 1);
        GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    }
    GrDevicePopHaze(nullptr);
    s.scratch.Clear();
}

// Distance fade, the running fade and the colour from the map's light.
float UpdateAlpha(Shadow* shadow, float elapsed, float cameraDistance) {
    float p = 1.0f;
    // Full strength up to 1000 units, then linear down to nothing at 1500, or at 2500 on detail 4.
    // At 1250 units the factor is 0.5, or 0.83 on detail 4.
    if (cameraDistance > 1000.0f) {
        const float limit = Sh().detail == 4 ? 2500.0f : 1500.0f;
        p = (limit - cameraDistance) / (limit - 1000.0f);
        if (p < 0.0f)
            p = 0.0f;
    }
    if (shadow->rate != 0.0f) {
        shadow->alpha -= shadow->rate * elapsed;
        if (shadow->alpha <= 0.0f || shadow->alpha >= 1.0f) {
            shadow->alpha = shadow->alpha <= 0.0f ? 0.0f : 1.0f;
            shadow->rate = 0.0f;
        }
    }
    // The shadow stays in the transitions list on purpose: a head whose fade has ended is the
    // signal ShadowTransitionStep waits for.
    if (shadow->inTransition && shadow->rate == 0.0f) {
        shadow->inTransition = false;
    }
    // The weaker of the two fades counts, not their product: 0.5 by distance and 0.8 by time give
    // 0.5.
    p = fminf(p, shadow->alpha);
    AvLightRecord light = {};
    if (!O().lightRecord(&light))
        light = {};
    const float t = AvShadowDarkness(light);
    uint32_t argb = 0xFF000000;
    for (uint32_t c = 0; c < 3; ++c) {
        // The fade is carried by the colour bytes, which sink towards 0, while the top byte stays
        // 0xFF. With t 0.5, a shadow component of 100 and p 0.5 the byte is (255 - 50) * 0.5 =
        // 102.
        float v = (255.0f - t * light.shadow[c]) * p;
        v = v < 0.0f ? 0.0f : v > 255.0f ? 255.0f : v;
        argb |= (uint32_t)v << (8 * c);
    }
    shadow->color = argb;
    // An invisible shadow's overlay keeps its former colour; ShadowDraw stops on the 0 returned
    // here.
    if (shadow->overlay && p != 0.0f)
        LinksGet<AvMapOps>().overlaySetColor(shadow->overlay, argb);
    return p;
}

}  // namespace

Shadow::~Shadow() {
    ReturnIndex(group, texture);
    // Takes the shadow out of both lists before its memory goes.
    Unrank(this);
    if (overlay)
        LinksGet<AvMapOps>().overlayClose(overlay);
}

float AvShadowDarkness(const AvLightRecord& light) {
    // The usual luminance weights, with the components stored blue first. They add up to 1, so a
    // grey of 128 at intensity 1 gives L = 128 and, with no offset, t = 0.498.
    const float L = (0.212671f * light.light[2] + 0.71516f * light.light[1] + 0.072169f * light.light[0]) *
                    light.intensity;
    float t = 1.0f - L / 255.0f + light.offset;
    // A bright light with a negative offset must not lighten: the colour
    // bytes would pass 255.
    return t > MAX_DARKNESS ? MAX_DARKNESS : t < 0.0f ? 0.0f : t;
}

void AvShadowInitialize() {
    ShadowState& s = Sh();
    float theta = O().sunElevation();
    // Keeps the elevation between 40 and 85 degrees, which bounds the shadow's length at about
    // 1.19 times the height and keeps the sine away from 0 for the division below. Written as a
    // negation, the test also catches a NaN.
    if (!(theta >= 0.69813174f))
        theta = 0.69813174f;
    if (theta > 1.4835298f)
        theta = 1.4835298f;
    s.sinT = sinf(theta);
    s.cosT = cosf(theta);
    s.cotT = s.cosT / s.sinT;
    s.blob = GrTextureCreateFromFile(AvFileOfId(9087).text, 32);
    // Must be set before the AvShadowSetDetail call, which otherwise only stores the level.
    s.started = true;
    const int32_t detail = s.detail;
    // A detail chosen before the start was only stored. Setting -1 makes it look like a change, so
    // that AvShadowSetDetail builds the targets for it.
    s.detail = -1;
    AvShadowSetDetail(detail);
}

// Shadows may outlive this call. Each gives up its texture and is reset to -1, so that its
// destructor later returns nothing to a group that is gone.
void AvShadowDestroy() {
    ShadowState& s = Sh();
    DropTransitions();
    while (Shadow* sh = s.ranked.Head()) {
        ReturnIndex(sh->group, sh->texture);
        sh->group = sh->texture = -1;
        sh->rankLink.Unlink();
    }
    FreeGroup();
    FreeShared();
    if (s.blob)
        HandleClose(s.blob);
    s.blob = nullptr;
    s.scratch.Free();
    s.started = false;
}

int32_t AvShadowGetDetail() { return Sh().detail; }

void AvShadowSetDetail(int32_t detail) {
    ShadowState& s = Sh();
    ASSERT_TEXT(detail >= 0 && detail <= 4, "No valid case for switch variable 'value'");
    if (detail < 0 || detail > 4 || detail == s.detail)
        return;
    uint32_t oldCount, oldSize, count, size;
    LayoutOf(s.detail, &oldCount, &oldSize);
    s.detail = detail;
    if (!s.started)
        return;
    if (detail <= 1)
        FreeShared();
    else if (CanRender())
        MakeShared();
    LayoutOf(detail, &count, &size);
    // The textures are kept when the layout stays the same, as between detail 0 and 1, which both
    // have none.
    if (!CanRender() || (s.hasGroup && count == oldCount && size == oldSize) || (!s.hasGroup && !count))
        return;
    // MakeGroup frees the old textures, so the shadows holding one are moved to the blob first.
    // They come back into the new group at a later ranking.
    for (Shadow* sh = s.ranked.Head(); sh; sh = s.ranked.Next(sh)) {
        if (sh->texture < 0)
            continue;
        ReturnIndex(sh->group, sh->texture);
        sh->group = sh->texture = -1;
        sh->needsBlob = true;
        ShowTexture(sh);
    }
    DropTransitions();
    MakeGroup(count, size);
}

// The new shadow belongs to the returned handle. It takes a texture at once if one is free and
// unreserved; otherwise it starts as a blob and waits for a ranking.
HShadow ShadowCreate(HModel model, const Vec3& position, bool forced) {
    ShadowState& s = Sh();
    Shadow* shadow = new Shadow;
    shadow->forced = forced;
    shadow->position = position;
    float ref[3];
    RefPoint(model, 0, ref);
    const float scale = model ? ModelGetScale(model) : 1.0f;
    const bool large = scale * ref[0] >= MAX_RADIUS || scale * (ref[1] - ref[2]) >= MAX_HEIGHT;
    // Textures reserved by running transitions are left alone: with three free and three shadows
    // fading out to join, a new shadow gets the blob.
    if (!large && s.hasGroup && s.group.freeIndices.Count() > s.group.moving) {
        shadow->group = 0;
        shadow->texture = TakeIndex(0);
    }
    if (shadow->group < 0) {
        BuildBlob(shadow, model);
    } else {
        s.scratch.Clear();
        if (model)
            ModelAnimate(model, 0.0f, &s.scratch, 0);
        // The model list is dropped because nothing is drawn here; the first silhouette comes with
        // ShadowDraw.
        s.scratch.Clear();
        LayOutExtent(shadow, model);
    }
    // Large characters stay out of the ranked list, so no ranking can move them to a texture. It
    // follows that every shadow holding a texture is in that list, which the cleanup loops rely
    // on.
    if (!large) {
        shadow->ranked = true;
        s.ranked.LinkTail(shadow);
    }
    HShadow handle = (HShadow)HandleCreate(shadow, "HShadow", SHADOW_KEY);
    // A forced shadow does not wait for the fades. Its rank distance is 0, so it goes ahead of all
    // unforced ones.
    if (forced)
        Rank(position, true);
    return handle;
}

bool ShadowDraw(HShadow handle, HModel model, const Vec3& position, uint32_t plane, float timing1, float timing2,
                float cameraDistance, bool* rendered) {
    if (rendered)
        *rendered = false;
    Shadow* shadow = Get(handle);
    if (!shadow)
        return false;
    shadow->position = position;
    // Fades advance only here, so a shadow that is not drawn does not move on. The step also
    // counts when the result is 0 and the draw ends here.
    if (UpdateAlpha(shadow, timing1, cameraDistance) == 0.0f)
        return false;
    const MapPoint at = {position.x, position.y, plane, 0};
    const float facing[2] = {0.0f, 1.0f};
    if (shadow->group >= 0) {
        if (shadow->overlay)
            LinksGet<AvMapOps>().overlayUpdate(shadow->overlay, at, facing);
        RenderPass(shadow, model, timing1, timing2);
        if (rendered)
            *rendered = true;
        return true;
    }
    // Reached after a shadow lost its texture, or when it has no overlay yet.
    if (shadow->needsBlob || !shadow->overlay)
        BuildBlob(shadow, model);
    if (shadow->overlay)
        LinksGet<AvMapOps>().overlayUpdate(shadow->overlay, at, facing);
    return true;
}

void ShadowFadeOut(HShadow handle, float seconds) {
    if (Shadow* shadow = Get(handle)) {
        shadow->alpha = 1.0f;
        // Two seconds give a rate of 0.5 per second.
        shadow->rate = seconds != 0.0f ? 1.0f / seconds : 0.0f;
    }
}

void ShadowRankAround(AgentId agent) {
    ShadowState& s = Sh();
    // A new ranking waits until the last one has been swapped; starting earlier would set new
    // targets for shadows that are still fading.
    if (s.transitions.Head() || !s.ranked.Head())
        return;
    const CAgent* view = agent ? ManagerFindAgent(agent) : nullptr;
    // Without an agent, or when it is not found, the origin is the centre.
    Rank(view ? view->GetPosition() : Vec3{0.0f, 0.0f, 0.0f}, false);
}

// Does the swap once the fade-out is over: all changing shadows return their textures, then each
// takes its new place and fades in.
void ShadowTransitionStep() {
    ShadowState& s = Sh();
    Shadow* first = s.transitions.Head();
    // A positive rate means the fade-out still runs.
    if (!first || first->rate > 0.0f)
        return;
    // All returns come before the first take, since a joiner may need the very texture that a
    // later one in the list gives up.
    for (Shadow* sh = first; sh; sh = s.transitions.Next(sh)) {
        ReturnIndex(sh->group, sh->texture);
        sh->group = sh->texture = -1;
        sh->needsBlob = true;
    }
    while (Shadow* sh = s.transitions.Head()) {
        sh->transitionLink.Unlink();
        sh->texture = TakeIndex(sh->targetGroup);
        sh->group = sh->texture >= 0 ? sh->targetGroup : -1;
        sh->needsBlob = sh->group < 0;
        sh->targetGroup = -1;
        // Starts invisible with a negative rate, so UpdateAlpha raises alpha back to 1 in a
        // quarter second.
        sh->alpha = 0.0f;
        sh->rate = -FADE_RATE;
        sh->inTransition = false;
        ShowTexture(sh);
    }
    // The joiners have their textures now, so nothing is reserved any more.
    s.group.moving = 0;
}

// On a bad handle the caller's record stays untouched. The values are filled in by position, so
// their order has to follow the fields of ShadowInfo.
bool ShadowGetInfo(HShadow handle, ShadowInfo* info) {
    const Shadow* shadow = Get(handle);
    if (!shadow)
        return false;
    *info = {shadow->group,         shadow->texture,      shadow->alpha,        shadow->rate, shadow->inTransition,
             shadow->targetGroup,   shadow->extentRadius, shadow->extentHeight, shadow->color, shadow->overlay};
    return true;
}

HGrTexture ShadowGroupTexture(uint32_t index) {
    const ShadowState& s = Sh();
    return index < s.group.textures.Count() ? s.group.textures[index] : nullptr;
}
