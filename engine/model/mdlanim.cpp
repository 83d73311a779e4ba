// The animation engine: the model clock, key tracks, play states and their
// per-frame step, the bone walk into the transform slots of an instance's
// graphics models, its placement, and ModelAnimate, which animates an
// instance with the models linked to it and collects what is drawn.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grmodelint.h"
#include "engine/gr/grtrans.h"

#include <math.h>
#include <string.h>
#include <xmmintrin.h>

namespace {

// Advances the model clock and poses model instances from keyed bone tracks. ModelAnimate saves
// the world matrix and goes through AnimateModel, which selects the level of detail and places the
// instance, to AnimatePass, which steps the play states, walks the bones and then enters linked
// models through AnimateChildren. Play states only supply times; sampling, blending and matrix
// work happen in the bone walk, which fills the graphics models' transform slots. Instance flags
// carry state between frames, with MDL_INST_DIRTY keeping an instance in the pass. A call without
// a render list moves time but poses nothing.
constexpr uint32_t W = GR_TRANSFORM_WORLD;
// A mask of two bits, either of which makes a bone a billboard. The upper one selects the upright
// turn, the lower one alone the full turn.
constexpr uint32_t BILLBOARD = 0xC0000000;
constexpr uint32_t BILLBOARD_UPRIGHT = 0x80000000;
constexpr int32_t  SEAM_TICKS = 10000;
// Twice SEAM_TICKS, so the blend windows at the two ends of a loop cannot overlap.
constexpr int32_t  SEAM_MIN_LENGTH = 20000;
constexpr uint32_t ONE_BITS = 0x3F800000;  // 1.0f

// Times are in ticks of 1/100000 second. The purge counter runs beside the clock and returns to
// zero at each purge.
struct Clock {
    int64_t time = 0;
    int64_t purge = 0;
    float   wind[3] = {0, 0, 0};
};

Clock& C() {
    static Clock s_clock;
    return s_clock;
}

int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// Compares the bit pattern, so only exactly 1.0f skips the scaling step; a value close to one is
// still applied.
bool IsOne(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return bits == ONE_BITS;
}

bool Finite3(const float* v) { return isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]); }

// The key k with times[k] <= time < times[k + 1] for a time before the last
// key (0 before the first).
uint32_t KeyBelow(const uint8_t* times, uint32_t count, int32_t time) {
    // Needs at least one key, as count - 1 would wrap for none. The loop keeps time < times[hi]
    // and stops when the bracket is one key wide. For times 0, 10, 20, 30 and time 15 it goes from
    // (0, 3) to (1, 3) to (1, 2) and returns 1.
    uint32_t lo = 0, hi = count - 1;
    while (hi - lo >= 2) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (time < MdlReadI32(times + 4ull * mid))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// The three tracks of a bone's key block, each times then values.
struct BoneKeys {
    const uint8_t* t;
    const uint8_t* r;
    const uint8_t* s;
    uint32_t       nt, nr, ns;
};

// The block opens with three 16-bit counts, hence the 6 bytes. A translation or scale key takes 4
// bytes of time and 12 of value, a rotation key 4 and 16. With 2 translation and 3 rotation keys,
// the rotations start 32 bytes after the translations and the scales 60 bytes after that.
BoneKeys KeysOf(const MdlBone& bone) {
    BoneKeys k;
    k.nt = MdlRead16(bone.keys);
    k.nr = MdlRead16(bone.keys + 2);
    k.ns = MdlRead16(bone.keys + 4);
    k.t = bone.keys + 6;
    k.r = k.t + 16ull * k.nt;
    k.s = k.r + 20ull * k.nr;
    return k;
}

// The sum of the lanes as ((x + y) + z) + w, the order of the scalar sums.
inline float SumInOrder(__m128 p) {
    // Float addition depends on its order, so another order of the lanes could change the last
    // bits of the result.
    __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
    s = _mm_add_ss(s, _mm_movehl_ps(p, p));
    s = _mm_add_ss(s, _mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)));
    return _mm_cvtss_f32(s);
}

inline __m128 QuatNlerp(__m128 q0, __m128 q1, float fraction) {
    const float dot = SumInOrder(_mm_mul_ps(q0, q1));
    // q and -q are the same rotation. Negating the second weight when the dot product is negative
    // makes the blend take the shorter way round.
    const float s = dot < 0 ? -fraction : fraction;
    const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1 - fraction), q0), _mm_mul_ps(_mm_set1_ps(s), q1));
    const float m = SumInOrder(_mm_mul_ps(r, r));
    float scale;
    if (m > 1.1f || m < 0.9f) {
        // Two opposite or zero inputs can cancel to length 0; the result is then zero instead of a
        // division by zero.
        scale = m > 0 ? 1 / sqrtf(m) : 0;
    } else {
        // Near unit length one Newton step of the inverse square root does.
        const float a = 3 - m;
        // Approximates 1 / sqrt(m) without a root. For m = 1, a is 2 and the scale is 2 * (12 - 4)
        // / 16 = 1; for m = 1.1 it gives about 0.9534, the same as the root to four places.
        scale = a * (12 - m * a * a) * 0.0625f;
    }
    return _mm_mul_ps(r, _mm_set1_ps(scale));
}

// x, y and z of a stored vec3 (w 0), reading its 12 bytes only.
inline __m128 LoadVec3(const uint8_t* p) {
    // A plain 16-byte load would read past the last value of a track. Here x and y are loaded as
    // one pair, z alone with zeros above it, and the two halves are joined.
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), (const __m64*)p), _mm_load_ss((const float*)(p + 8)));
}

// The fraction of a time between two keys t0 < t1.
float KeyFraction(int32_t time, int32_t t0, int32_t t1) {
    // Subtracting in 64 bits keeps keys at opposite ends of the int32 range from overflowing.
    return (float)((int64_t)time - t0) / (float)((int64_t)t1 - t0);
}

// The two values around a time (count values of `bytes` after the times).
inline bool KeyPair(const uint8_t* times, uint32_t count, int32_t time, MdlKeyHint* hint, uint32_t bytes,
                    const uint8_t** first, float* f) {
    // An empty track reports false, which becomes the has flag of the channel and is later read as
    // no change.
    if (!count)
        return false;
    uint32_t k;
    if (hint)
        IMdlKeyLookupHinted(times, count, time, hint, &k, f);
    else
        IMdlKeyLookup(times, count, time, &k, f);
    *first = times + 4ull * count + (uint64_t)bytes * k;
    return true;
}

inline bool EvalVec3(const uint8_t* times, uint32_t count, int32_t time, MdlKeyHint* hint, __m128* out) {
    const uint8_t* p;
    float f;
    if (!KeyPair(times, count, time, hint, 12, &p, &f))
        return false;
    const __m128 v0 = LoadVec3(p), v1 = LoadVec3(p + 12);
    *out = _mm_add_ps(v0, _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(v1, v0)));
    return true;
}

inline bool EvalQuat(const uint8_t* times, uint32_t count, int32_t time, MdlKeyHint* hint, __m128* out) {
    const uint8_t* v;
    float f;
    if (!KeyPair(times, count, time, hint, 16, &v, &f))
        return false;
    *out = QuatNlerp(_mm_loadu_ps((const float*)v), _mm_loadu_ps((const float*)(v + 16)), f);
    return true;
}

// What a bone's tracks give at one time, and blends of two such.  Kept in
// vector registers (lane w of t and s unused) until the matrix is built.
struct Channels {
    bool   hasT, hasR, hasS;
    __m128 t, q, s;
};

// The channels as floats, for the matrix.
struct ChannelValues {
    bool  hasT, hasR, hasS;
    float t[4], q[4], s[4];
};

// One hint serves the three tracks in turn, and through AnimateBones the following bones too. That
// is sound because the hinted lookup checks the remembered bracket against the times of the track
// at hand.
inline void Sample(const MdlBone& bone, int32_t time, MdlKeyHint* hint, Channels* c) {
    BoneKeys k = KeysOf(bone);
    c->t = c->q = c->s = _mm_setzero_ps();
    c->hasT = EvalVec3(k.t, k.nt, time, hint, &c->t);
    c->hasR = EvalQuat(k.r, k.nr, time, hint, &c->q);
    c->hasS = EvalVec3(k.s, k.ns, time, hint, &c->s);
}

// w is the share of b. A missing translation counts as zero, a missing scale as one and a missing
// rotation as identity, so if only b moves the bone by 10, a weight of 0.25 moves it by 2.5. The
// has flags are merged last, because the lines above still need to know what a brought by itself.
inline void Blend(Channels* a, const Channels& b, float w) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), identity = _mm_setr_ps(0, 0, 0, 1);
    const __m128 keep = _mm_set1_ps(1 - w), take = _mm_set1_ps(w);
    const __m128 ta = a->hasT ? a->t : zero, tb = b.hasT ? b.t : zero;
    a->t = _mm_add_ps(_mm_mul_ps(keep, ta), _mm_mul_ps(take, tb));
    const __m128 sa = a->hasS ? a->s : one, sb = b.hasS ? b.s : one;
    a->s = _mm_add_ps(_mm_mul_ps(keep, sa), _mm_mul_ps(take, sb));
    if (a->hasR || b.hasR)
        a->q = QuatNlerp(a->hasR ? a->q : identity, b.hasR ? b.q : identity, w);
    a->hasT |= b.hasT;
    a->hasR |= b.hasR;
    a->hasS |= b.hasS;
}

ChannelValues ValuesOf(const Channels& c) {
    ChannelValues v;
    v.hasT = c.hasT;
    v.hasR = c.hasR;
    v.hasS = c.hasS;
    _mm_storeu_ps(v.t, c.t);
    _mm_storeu_ps(v.q, c.q);
    _mm_storeu_ps(v.s, c.s);
    return v;
}

uint32_t ScaleFlags(const float s[3]) {
    // Scales count as uniform while their differences stay near 0.01 or less. (1, 1.02, 1) gives
    // 0.0004 + 0.0004 = 0.0008, which is over the limit and adds the non-uniform flag.
    const float a = s[0] - s[1], b = s[1] - s[2];
    return a * a + b * b < 0.0001f ? (uint32_t)GR_MATRIX_SCALE
                                   : (uint32_t)(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
}

// The bone's frame before its pivot is undone: the parent's frame, the
// position and turn, the billboard and the scale.  Computed aside and
// loaded once, so a level of the bone chain takes one matrix of the
// stack's pool however deep the chain.
// The rows of the bone's position (pivot plus translation) and turn.
void PositionRows(const MdlBone& bone, const ChannelValues& c, float rows[3][4]) {
    float position[3];
    for (int i = 0; i < 3; ++i)
        position[i] = bone.pivot[i] + (c.hasT ? c.t[i] : 0);
    if (c.hasR) {
        IMdlQuatToAxes(c.q, position, rows);
        return;
    }
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k)
            rows[r][k] = k == 3 ? position[r] : r == k ? 1.0f : 0.0f;
}

void BoneFrame(const MdlBone& bone, const ChannelValues& c, GrMatrix* frame) {
    float rows[3][4];
    PositionRows(bone, c, rows);
    GrMatrixMultiplyByRows(frame, *GrTransformGetMatrix(W), rows[0], rows[1], rows[2],
                           c.hasR ? (uint32_t)GR_MATRIX_ROTATE : 0u);
    if (bone.flags & BILLBOARD) {
        // Facing the viewer: the turns above go, each axis's length stays.
        GrMatrixDecompose(frame, GR_STRIP_ROTATION);
        // Without a view on the stack the frame keeps its position and axis lengths but has no
        // turn.
        if (const MdlView* view = IMdlViewTop()) {
            const float(*turn)[4] = (bone.flags & BILLBOARD_UPRIGHT) ? view->upright : view->full;
            GrMatrixMultiplyByRows(frame, *frame, turn[0], turn[1], turn[2], GR_MATRIX_ROTATE);
        }
    }
    // The scale comes after the billboard step so that it acts along the final, viewer-facing
    // axes.
    if (c.hasS) {
        const float r0[4] = {c.s[0], 0, 0, 0}, r1[4] = {0, c.s[1], 0, 0}, r2[4] = {0, 0, c.s[2], 0};
        GrMatrixMultiplyByRows(frame, *frame, r0, r1, r2, ScaleFlags(c.s));
    }
}

// A bone that carries nothing: its whole local transform with the pivot
// undone, in one multiply (the same product as the steps above).
void ApplyLocalFlat(const MdlBone& bone, const ChannelValues& c) {
    static const float s_one[3] = {1, 1, 1};
    const float* scale = c.hasS ? c.s : s_one;
    float rows[3][4];
    PositionRows(bone, c, rows);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            // The column must be scaled before the pivot is taken off, since the next line uses
            // the scaled value. With scale 2 and pivot x = 5 the row becomes 2x + 5 - 10, which
            // maps 5 to 5: the pivot stays where it was.
            rows[r][k] *= scale[k];
            rows[r][3] -= rows[r][k] * bone.pivot[k];
        }
    const uint32_t flags = (c.hasR ? (uint32_t)GR_MATRIX_ROTATE : 0u) | (c.hasS ? ScaleFlags(c.s) : 0u);
    GrMatrix world;
    GrMatrixMultiplyByRows(&world, *GrTransformGetMatrix(W), rows[0], rows[1], rows[2], flags);
    GrTransformLoadMatrix(W, world);
}

CIGrModel* GrModelOf(HGrModel model) { return model ? IGrModelFromHandle(model) : nullptr; }

uint32_t SlotCount(const CIGrModel* m) { return m ? m->m_combiner.m_worldToCombined.Count() : 0; }
uint32_t SlotCount(HGrModel model) { return SlotCount(GrModelOf(model)); }

// Poses the bones in their stored order, parents before children, using the matrix stack as the
// parent chain. w is the share of the secondary sequence. The caller must have loaded the
// instance's placement into the world matrix, which is back in place when the walk ends.
void AnimateBones(CIModel* inst, float w) {
    const CModelSkel* skel = inst->m_skel;
    const CModelSkel* first = inst->m_play.sequence ? IMdlSequenceSkeleton(inst, inst->m_play.sequence) : nullptr;
    const CModelSkel* second =
        w != 0 && inst->m_secondary.sequence ? IMdlSequenceSkeleton(inst, inst->m_secondary.sequence) : nullptr;
    ASSERT_TEXT(first && (w == 0 || second), "skel1&&skel2");
    // Without a skeleton for the main sequence nothing is touched, so the slots keep their last
    // pose.
    if (!first)
        return;
    // A secondary sequence whose skeleton cannot be found is dropped, and the main pose is used
    // unblended.
    if (!second)
        w = 0;
    CIGrModel* const main = GrModelOf(inst->m_grModel);
    CIGrModel* const effect = (inst->Flags() & MDL_INST_SECOND_MODEL) ? GrModelOf(inst->m_grEffectModel) : nullptr;
    const uint32_t mainSlots = SlotCount(main), secondSlots = SlotCount(effect);
    MdlWalk walk;
    uint32_t layer = 0, slot = 0;
    MdlKeyHint firstHint, secondHint, layerHint;
    for (uint32_t i = 0; i < skel->m_geoAnimCount; ++i) {
        const MdlBone& bone = skel->m_geoAnims[i];
        // Climb to the parent's level (never below where the walk began),
        // then one level for this bone.
        uint32_t pop = bone.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        // The clamp keeps a pop count from the data from removing matrices that belong to the
        // caller.
        if (pop > walk.depth)
            pop = walk.depth;
        if (pop)
            GrTransformPop(W, pop);
        GrTransformPush(W);
        walk.depth = walk.depth - pop + 1;

        Channels c;
        Sample(first->m_geoAnims[i], inst->m_play.time, &firstHint, &c);
        // The layer index only moves forward, so m_layers must be ordered by bone. Several layers
        // on one bone are blended in turn, each over the result so far. A bone with layers takes
        // no part in the secondary blend.
        if (layer < inst->m_layers.Count() && inst->m_layers[layer].bone == i) {
            for (; layer < inst->m_layers.Count() && inst->m_layers[layer].bone == i; ++layer) {
                const MdlLayerEntry& e = inst->m_layers[layer];
                const CModelSkel* from = IMdlSequenceSkeleton(inst, e.play.sequence);
                if (!from || i >= from->m_geoAnimCount)
                    continue;
                Channels l;
                Sample(from->m_geoAnims[i], e.play.time, &layerHint, &l);
                Blend(&c, l, e.weight);
            }
        } else if (w != 0) {
            Channels s;
            Sample(second->m_geoAnims[i], inst->m_secondary.time, &secondHint, &s);
            Blend(&c, s, w);
        }
        // Bones that carry something need the frame before the pivot is undone, so they take two
        // steps; the rest use the single multiply.
        if (bone.flags & (MDLEXP_GEOANIMFLAG_LIGHT | MDLEXP_GEOANIMFLAG_POINTS_MASK | BILLBOARD)) {
            // Lights and action points ride on the bone's frame before its
            // pivot is undone.
            GrMatrix frame;
            BoneFrame(bone, ValuesOf(c), &frame);
            GrTransformLoadMatrix(W, frame);
            if (bone.flags & MDLEXP_GEOANIMFLAG_LIGHT)
                IMdlBoneLight(inst, &walk);
            if (uint32_t points = (bone.flags & MDLEXP_GEOANIMFLAG_POINTS_MASK) >> MDLEXP_GEOANIMFLAG_POINTS_SHIFT)
                IMdlActionPoints(inst, points, &walk);
            GrMatrixPreTranslate(&frame, *GrTransformGetMatrix(W), {-bone.pivot[0], -bone.pivot[1], -bone.pivot[2]});
            GrTransformLoadMatrix(W, frame);
        } else {
            ApplyLocalFlat(bone, ValuesOf(c));
        }
        // Slots are numbered by the bones that own one, not by bone index. The counter moves on
        // even when a model has fewer slots, so both models stay in step.
        if (!(bone.flags & MDLEXP_GEOANIMFLAG_NO_SLOT)) {
            if (slot < mainSlots)
                IGrModelSetTransform(main, slot);
            if (slot < secondSlots)
                IGrModelSetTransform(effect, slot);
            ++slot;
        }
    }
    // Layers past the last bone (a deformer set naming bones the skeleton
    // lacks) were skipped when added.
    ASSERT_TEXT(walk.emitter == inst->m_geom->m_emitterCount, "emitterIndex == m_geom->m_emitterCount");
    // Removes the levels still open after the last bone, leaving the stack at the depth it had on
    // entry.
    if (walk.depth)
        GrTransformPop(W, walk.depth);
    IMdlAnimateTextures(inst, w);
}

// Adds the models without posing them. The main model is left out at alpha 0, while the second
// model does not depend on that alpha. With recurse set, linked models are followed at enabled
// points only.
void Collect(CIModel* inst, TArray<HGrModel>* list, bool recurse) {
    if (inst->m_grModel && inst->m_mtls.appliedAlpha)
        list->Add(inst->m_grModel);
    if ((inst->Flags() & MDL_INST_SECOND_MODEL) && inst->m_grEffectModel)
        list->Add(inst->m_grEffectModel);
    if (!recurse)
        return;
    for (uint32_t a = 0; a < inst->m_attachCount; ++a)
        if (TArray<CIModel*>* children = inst->m_actionPoints[a].children)
            if (inst->m_actionPoints[a].enabled)
                for (CIModel* child : *children)
                    Collect(child, list, true);
}

}  // namespace

// Replaces the current world matrix with the instance's placement, so callers that need the old
// one must push it first, as ModelAnimate does. The scale is multiplied in last and therefore
// leaves the position alone. With store set the result also goes to slot 0.
void IMdlApplyPlacement(CIModel* inst, bool store) {
    GrTransformIdentity(W);
    if (inst->Flags() & MDL_INST_ORIENTED) {
        float rows[3][4];
        IMdlPlacementFrame(inst->m_position, inst->m_forward, inst->m_up, rows);
        GrTransformMultiplyAxes(W, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(W, inst->m_position[0], inst->m_position[1], inst->m_position[2]);
    }
    if (!IsOne(inst->m_scale))
        GrTransformScaleUniform(W, inst->m_scale);
    if (store)
        IMdlSetSlot(inst, 0);
}

namespace {

// Textures that are ready on the first call show the model at its requested alpha at once. If they
// were late, FADE_PENDING has been set meanwhile, and the alpha climbs from zero once they arrive:
// a requested 200 is applied as about 100 halfway through MDL_FADE_IN_TICKS.
void UpdateOpacity(CIModel* inst) {
    uint32_t& state = inst->m_state;
    if (!(state & MDL_STATE_TEXTURES_READY)) {
        if (IMdlMtlsReady(&inst->m_mtls)) {
            state |= MDL_STATE_TEXTURES_READY;
            inst->Flags() |= MDL_INST_TEXTURES_READY;
            inst->m_fadeStart = IMdlModelTime();
            inst->m_fadeRecorded = true;
        } else {
            state |= MDL_STATE_FADE_PENDING;
        }
    }
    if (inst->m_fadeRecorded && (state & MDL_STATE_FADE_PENDING)) {
        float a = inst->m_requestedAlpha / 255.0f;
        const int64_t since = IMdlModelTime() - inst->m_fadeStart;
        if (since < MDL_FADE_IN_TICKS)
            a *= since > 0 ? (float)since / MDL_FADE_IN_TICKS : 0;
        else
            state &= ~MDL_STATE_FADE_PENDING;
        // The alpha goes through 0..1 and is cut to a whole number when turned back to 0..255.
        ModelApplyAlpha(inst, (uint32_t)(a * 255), true);
    } else if (inst->m_requestedAlpha != inst->m_mtls.appliedAlpha && !(inst->Flags() & MDL_INST_IMPOSTOR)) {
        ModelApplyAlpha(inst, inst->m_requestedAlpha, true);
    }
}

uint32_t AnimatePass(CIModel* inst, int32_t elapsed, TArray<HGrModel>* list, uint32_t callFlags);

// Poses the models linked to the action points. The list must not be null; AnimatePass returns
// before this call when it is. It has to follow the parent's bone walk, which handles the points.
void AnimateChildren(CIModel* inst, int32_t elapsed, TArray<HGrModel>* list, uint32_t callFlags) {
    uint32_t results = 0;
    float frame[3][4];
    IMdlPlacementFrame(inst->m_position, inst->m_forward, inst->m_up, frame);
    for (uint32_t a = 0; a < inst->m_attachCount; ++a) {
        const bool on = inst->m_actionPoints[a].enabled != 0;
        // The array is fetched again on each turn, so the loop holds no stale pointer after
        // ModelUnlinkFromPoint.
        for (unsigned k = 0; inst->m_actionPoints[a].children && k < inst->m_actionPoints[a].children->Count();) {
            CIModel* child = (*inst->m_actionPoints[a].children)[k];
            const uint32_t attach = child->m_skel ? child->m_skel->m_attachFlags & 0xFF : 0;
            const uint32_t cf = child->Flags();
            // At a disabled point a child is skipped unless its flags or its skeleton ask for
            // animation regardless. A child with MDL_INST_PLACED_BY_POINT is passed over at
            // enabled points too.
            if ((!on && !(cf & MDL_INST_ANIMATE_OFF) && !(attach & 0x04)) || (cf & MDL_INST_PLACED_BY_POINT)) {
                ++k;
                continue;
            }
            const uint32_t childCall = (callFlags & MODEL_ANIM_HIDE_CLOUDS) && (attach & 0xF2)
                                           ? callFlags | MODEL_ANIM_NO_APPEND
                                           : callFlags;
            // The child's own slot 0 supplies its world matrix, to which its scale is added.
            if (IMdlModelHasSlot(child->m_grModel, 0))
                GrModelLoadTransform(child->m_grModel, 0);
            if (!IsOne(child->m_scale))
                GrTransformScaleUniform(W, child->m_scale);
            memcpy(child->m_position, inst->m_position, sizeof(child->m_position));
            // These two cases discard the matrix loaded above: the first keeps the parent's
            // position without its turn, the second uses the parent's whole placement but not the
            // bone's.
            if (attach & 0x40) {
                GrTransformIdentity(W);
                GrTransformTranslate(W, inst->m_position[0], inst->m_position[1], inst->m_position[2]);
            } else if (attach & 0x80) {
                GrTransformIdentity(W);
                GrTransformMultiplyAxes(W, frame[0], frame[1], frame[2]);
            }
            ModelSelectLod(child, childCall);
            const unsigned before = list->Count();
            const uint32_t result = AnimatePass(child, elapsed, list, childCall);
            // A transient child that comes back without the dirty flag has finished. It is
            // unlinked and k stays, because the next child moves into its place.
            if ((child->Flags() & MDL_INST_TRANSIENT) && !(result & MDL_INST_DIRTY)) {
                ASSERT_TEXT(before == list->Count(), "oldQueueCount==grModels->Count()");
                ModelUnlinkFromPoint(inst, a, child);
                continue;
            }
            results |= result;
            ++k;
        }
    }
    // An active child marks the parent dirty, so that the parent is entered again next frame even
    // if its own sequence stands still.
    if (results & MDL_INST_PASS_MASK)
        inst->Flags() |= MDL_INST_DIRTY;
}

// Returns the instance's flags, from which AnimateChildren learns whether a child is still active.
// The world matrix must already hold the instance's placement when there is a list.
uint32_t AnimatePass(CIModel* inst, int32_t elapsed, TArray<HGrModel>* list, uint32_t callFlags) {
    uint32_t& flags = inst->Flags();
    if (flags & MDL_INST_SOUNDS)
        IMdlUpdateSounds(inst);
    // An idle instance still gets its slot 0 refreshed, so it follows a moved parent, and is added
    // to the list without stepping anything.
    if (!inst->Valid() || !(flags & (MDL_INST_DIRTY | MDL_INST_ANIMATED))) {
        if (list) {
            IMdlSetSlot(inst, 0);
            Collect(inst, list, false);
        }
        return flags;
    }
    // Cleared before the step, so that whatever sets it again below requests another pass. Without
    // a list nothing is posed, and the flag must stay for the next drawn call.
    if (list)
        flags &= ~MDL_INST_DIRTY;
    const float w = IMdlAdvanceSequences(inst, elapsed);
    inst->m_blendWeight = w;
    // A transient model whose sequences no longer mark it dirty is told to stop emitting. A
    // nonzero answer keeps it alive by setting the flag again; zero lets the parent unlink it.
    if ((flags & (MDL_INST_DIRTY | MDL_INST_TRANSIENT)) == MDL_INST_TRANSIENT) {
        if (IMdlStopEmission(inst, true) == 0)
            return flags;
        flags |= MDL_INST_DIRTY;
    }
    if (!list)
        return flags;
    // Must run before the test below, since it may set both the ready state and the applied alpha
    // that decide whether the model is listed.
    UpdateOpacity(inst);
    if (!(callFlags & MODEL_ANIM_NO_APPEND) && (inst->m_state & MDL_STATE_TEXTURES_READY)) {
        if (inst->m_mtls.appliedAlpha)
            list->Add(inst->m_grModel);
        if ((flags & MDL_INST_SECOND_MODEL) && inst->m_grEffectModel)
            list->Add(inst->m_grEffectModel);
    }
    // Surfaces, clouds, cloths, lightnings, streaks and lights are stepped after the bones, so
    // they see this frame's pose. Linked models come last.
    AnimateBones(inst, w);
    flags |= MDL_INST_POSED;
    IMdlAnimateSurfaces(inst);
    if (IMdlStepClouds(inst, elapsed))
        flags |= MDL_INST_CLOUDS_ALIVE;
    else
        flags &= ~MDL_INST_CLOUDS_ALIVE;
    IMdlStepCloths(inst, elapsed, !(callFlags & MODEL_ANIM_KEEP_LOD));
    IMdlStepLightnings(inst, elapsed);
    IMdlStepStreaks(inst, elapsed);
    IMdlStepLights(inst, inst->m_play.time);
    if (inst->m_childCount)
        AnimateChildren(inst, elapsed, list, callFlags);
    return flags;
}

void AnimateModel(CIModel* inst, int32_t elapsed, TArray<HGrModel>* list, uint32_t callFlags) {
    if (inst->Flags() & MDL_INST_IMPOSTOR) {
        if (IMdlAnimForcedAll()) {
            // Forced animation bypasses the impostor. UpdateOpacity leaves impostors' alpha alone,
            // so the requested value is applied here.
            if (inst->m_requestedAlpha != inst->m_mtls.appliedAlpha)
                ModelApplyAlpha(inst, inst->m_requestedAlpha, true);
        } else if (IMdlImpostorDraws(inst, list)) {
            return;
        }
    }
    ModelSelectLod(inst, callFlags);
    // Nothing needs a pass here, so the models are listed with their last pose. This listing must
    // go down into linked models, because AnimateChildren will not run.
    if (!(inst->Flags() & MDL_INST_PASS_MASK)) {
        if (list)
            Collect(inst, list, true);
        return;
    }
    if (list)
        IMdlApplyPlacement(inst, true);
    AnimatePass(inst, elapsed, list, callFlags);
}

// With DEFAULT_UP this makes IMdlPlacementFrame return the identity turn: the cross product is
// (-1, 0, 0), and the sign changes give the rows (1, 0, 0), (0, 1, 0), (0, 0, 1).
const float DEFAULT_FORWARD[3] = {0, 1, 0};
const float DEFAULT_UP[3] = {0, 0, -1};

float SquaredLength(const float* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
bool  IsUnit(const float* v) { return fabsf(SquaredLength(v) - 1) < 0.01f; }

void StorePlacement(CIModel* inst, const float position[3], const float forward[3], const float up[3],
                    uint32_t given) {
    memcpy(inst->m_position, position, sizeof(inst->m_position));
    memcpy(inst->m_forward, forward, sizeof(inst->m_forward));
    memcpy(inst->m_up, up, sizeof(inst->m_up));
    // MDL_INST_ORIENTED is cleared unless the caller passes it, so a placement by position alone
    // also drops an earlier orientation.
    inst->Flags() = given | (inst->Flags() & ~MDL_INST_ORIENTED);
    IMdlImpostorPlace(inst);
}

// Returns true when the call must be refused. Callers put their null tests before it in the same
// condition, because Finite3 reads the vectors.
bool RefuseNonFinite(const char* what, bool ok) {
    if (!ok)
        LogMsg(LOG_WARNING, "%s: a value that is not a finite number; placement kept", what);
    return !ok;
}

}  // namespace

// ---- clock and time ----

int32_t IMdlSecondsToTicks(float seconds) {
    // 0.5 seconds become 50000 ticks. A NaN gives 0 and values beyond the int32 range, about 21474
    // seconds, are clamped, since converting them directly would be undefined.
    const double ticks = (double)seconds * 100000.0;
    if (ticks != ticks)
        return 0;
    if (ticks >= 2147483647.0)
        return INT32_MAX;
    if (ticks <= -2147483648.0)
        return INT32_MIN;
    return (int32_t)ticks;
}

int64_t IMdlModelTime() { return C().time; }
void    IMdlSetModelTime(int64_t ticks) { C().time = ticks; }
const float* IMdlWind() { return C().wind; }

void ModelAdvanceTime(float seconds) {
    Clock& c = C();
    const int32_t elapsed = IMdlSecondsToTicks(seconds);
    // Receives the time before this frame's step, so the call has to stay ahead of the addition.
    IMdlImpostorTick(c.time);
    c.time += elapsed;
    IMdlPreloadUpdate();
    c.purge += elapsed;
    if (c.purge >= MDL_PURGE_TICKS) {
        // Any excess over the interval is dropped, so the next purge is a full MDL_PURGE_TICKS
        // away.
        c.purge = 0;
        ModelPurgeUnused();
    }
    IMdlMtlSetTrim(elapsed);
}

void ModelSetWind(const float force[3]) {
    // A null or non-finite force keeps the previous wind.
    if (force && Finite3(force))
        memcpy(C().wind, force, sizeof(C().wind));
}

// ---- key tracks ----

void IMdlKeyLookup(const uint8_t* times, uint32_t count, int32_t time, uint32_t* key, float* fraction) {
    // The count is tested first, so the first time is not read from a track that is too short.
    // Times up to the first key give its value unblended.
    if (!ALWAYS_TEXT(count >= 2, "keyCount >= 2") || MdlReadI32(times) >= time) {
        *key = 0;
        *fraction = 0;
        return;
    }
    // From the last key on, the result is the last pair with fraction 1, so key + 1 is still a
    // valid value. For times 0, 100, 200, time 200 gives key 1 and fraction 1, and time 150 gives
    // key 1 and fraction 0.5.
    if (time >= MdlReadI32(times + 4ull * (count - 1))) {
        *key = count - 2;
        *fraction = 1;
        return;
    }
    const uint32_t lo = KeyBelow(times, count, time);
    const int32_t t0 = MdlReadI32(times + 4ull * lo), t1 = MdlReadI32(times + 4ull * (lo + 1));
    ASSERT_TEXT(t1 > t0, "keyTimes[lo+1]>keyTimes[lo]");
    *key = lo;
    *fraction = t1 > t0 ? KeyFraction(time, t0, t1) : 0;
}

void IMdlKeyLookupHinted(const uint8_t* times, uint32_t count, int32_t time, MdlKeyHint* hint, uint32_t* key,
                         float* fraction) {
    // Inside the hinted bracket the search would end there too (the times
    // ascend strictly); at the first key both give the fraction 0.
    const uint32_t k = hint->key;
    // The hint helps only while the same time is asked for. The test on k + 1 protects a track
    // shorter than the one that set the hint.
    if (time == hint->time && k + 1 < count) {
        const int32_t t0 = MdlReadI32(times + 4ull * k), t1 = MdlReadI32(times + 4ull * (k + 1));
        if (t0 <= time && time < t1) {
            // The fraction is computed on the first hit and reused by tracks whose bracket has the
            // same two times.
            if (t0 != hint->t0 || t1 != hint->t1) {
                hint->t0 = t0;
                hint->t1 = t1;
                hint->fraction = KeyFraction(time, t0, t1);
            }
            *key = k;
            *fraction = hint->fraction;
            return;
        }
    }
    IMdlKeyLookup(times, count, time, key, fraction);
    hint->time = time;
    hint->key = *key;
    // An impossible bracket, start above end, marks the fraction as not yet computed. No real
    // bracket can equal it, so the next hit fills it in.
    hint->t0 = 1;
    hint->t1 = 0;
}

// For tracks that jump instead of blending: returns the key in force at the time, the last one
// from its own time on and key 0 before the first.
uint32_t IMdlKeyStep(const uint8_t* times, uint32_t count, int32_t time) {
    if (!ALWAYS_TEXT(count >= 2, "keyCount >= 2"))
        return 0;
    if (time >= MdlReadI32(times + 4ull * (count - 1)))
        return count - 1;
    return KeyBelow(times, count, time);
}

void IMdlQuatNlerp(const float q0[4], const float q1[4], float fraction, float out[4]) {
    _mm_storeu_ps(out, QuatNlerp(_mm_loadu_ps(q0), _mm_loadu_ps(q1), fraction));
}

// Expects a unit quaternion and does not normalise. The signs of the w terms set the direction of
// the turn: z = w = 0.7071 gives the rows (0, 1, 0) and (-1, 0, 0), which take the point (1, 0, 0)
// to (0, -1, 0). The translation fills the fourth column.
void IMdlQuatToAxes(const float q[4], const float t[3], float rows[3][4]) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    rows[0][0] = 1 - 2 * (y * y + z * z);
    rows[0][1] = 2 * (x * y + w * z);
    rows[0][2] = 2 * (x * z - w * y);
    rows[0][3] = t[0];
    rows[1][0] = 2 * (x * y - w * z);
    rows[1][1] = 1 - 2 * (x * x + z * z);
    rows[1][2] = 2 * (y * z + w * x);
    rows[1][3] = t[1];
    rows[2][0] = 2 * (x * z + w * y);
    rows[2][1] = 2 * (y * z - w * x);
    rows[2][2] = 1 - 2 * (x * x + y * y);
    rows[2][3] = t[2];
}

void IMdlEvalColor(const MdlTrack& track, int32_t time, float opacity, uint8_t out[4]) {
    if (!track.count) {
        memset(out, 0, 4);
        return;
    }
    uint32_t k;
    float f;
    IMdlKeyLookup(track.times, track.count, time, &k, &f);
    const uint8_t* c0 = track.values + 4ull * k;
    const uint8_t* c1 = c0 + 4;
    for (int i = 0; i < 3; ++i)
        out[i] = (uint8_t)(c0[i] + f * (c1[i] - c0[i]));
    float a = opacity * (c0[3] + f * (c1[3] - c0[3]));
    // Opacity scales the alpha alone, and the clamp covers opacities above one: alphas 100 and 200
    // at fraction 0.5 with opacity 2 give 300, stored as 255.
    out[3] = (uint8_t)(a > 255 ? 255 : a > 0 ? a : 0);
}

bool IMdlEvalVec3(const uint8_t* times, uint32_t count, int32_t time, float out[3]) {
    __m128 v;
    if (!EvalVec3(times, count, time, nullptr, &v))
        return false;
    // Goes through four floats because a vector store would write past the caller's three.
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    memcpy(out, lanes, 12);
    return true;
}

// ---- play states ----

const CModelSkel* IMdlSequenceSkeleton(const CIModel* inst, const MdlSequence* sequence) {
    const CModelSkel* skel = inst->m_skel;
    // Index 0 means the instance's own skeleton; index n stands for m_lineage[n - 1]. An index
    // beyond the lineage gives null, which callers must handle.
    if (!sequence || !sequence->lineageIndex)
        return skel;
    if (sequence->lineageIndex > skel->m_lineageCount || !skel->m_lineage)
        return nullptr;
    return skel->m_lineage[sequence->lineageIndex - 1];
}

// A step forward fires what it passes; a step backward fires nothing (the
// pose did not pass through those times).
int IMdlPlayStateAdvance(CIModel* inst, MdlPlayState* state, int32_t elapsed) {
    const MdlSequence* q = state->sequence;
    if (!q)
        return 0;
    // Widened to 64 bits, so that adding the step cannot overflow near the ends of the int32
    // range.
    const int64_t s = q->startTime, e = q->endTime, b = state->time;
    if (state->flags & MODEL_PLAY_FROZEN)
        return s != e;
    const int64_t a = b + elapsed;
    const bool forward = elapsed > 0;
    state->time = Saturate(a);
    if (s <= a && a < e) {
        if (forward) {
            IMdlFireSounds(inst, state, b - s, a - s);
            IMdlFireAttachments(inst, state, b, a);
        }
        return 1;
    }
    if (s == e)
        return 0;
    if (state->flags & MODEL_PLAY_CLAMP) {
        state->time = (int32_t)e;
        // The end had been reached before this step, so nothing is fired again and the state
        // counts as finished.
        if (b >= e)
            return 0;
        if (forward) {
            IMdlFireSounds(inst, state, b - s, e - s);
            IMdlFireAttachments(inst, state, b, e);
        }
        return 1;
    }
    const int64_t loop = s + q->loopStart, length = e - loop;
    if (length <= 0) {
        state->time = (int32_t)e;
        return 1;
    }
    // Reaching the end exactly wraps too: the loop start follows the end.
    int64_t t = a;
    if (a >= e)
        t = loop + (a - loop) % length;
    else if (a < loop)
        t = e - (e - a) % length;
    state->time = (int32_t)t;
    if (forward) {
        // A wrapped step covers two ranges, from the old time to the end and from the loop start
        // to the new time. Each is fired once, however many loops the step spans.
        IMdlFireSounds(inst, state, b - s, e - s);
        IMdlFireSounds(inst, state, q->loopStart, t - s);
        IMdlFireAttachments(inst, state, b, e);
        IMdlFireAttachments(inst, state, loop, t);
    }
    return 1;
}

// Rises as elapsed / rampIn, holds at 1, then falls over the last rampOut ticks. A ramp of 100
// gives 0.25 at 25; with a blend time of 1000 and a rampOut of 200, time 900 gives 1 - 100 / 200 =
// 0.5. The rise wins where the ramps overlap.
float IMdlBlendWeight(int32_t elapsed, int32_t rampIn, int32_t rampOut, int32_t blendTime) {
    const int64_t e = elapsed, i = rampIn, o = rampOut, t = blendTime;
    if (i > 0 && e < i)
        return 1 - (float)(i - e) / (float)i;
    if (o > 0 && t - o < e)
        return 1 - (float)(e + o - t) / (float)o;
    return 1;
}

// Steps the main state, the blend and the layers, and returns the weight of the secondary sequence
// for AnimateBones, 0 for none. The seam blend reads the main state's time, so the main state has
// to be stepped first.
float IMdlAdvanceSequences(CIModel* inst, int32_t elapsed) {
    uint32_t& flags = inst->Flags();
    float w = 0;
    if (IMdlPlayStateAdvance(inst, &inst->m_play, elapsed))
        flags |= MDL_INST_DIRTY;
    auto runBlend = [&] {
        inst->m_blendElapsed = Saturate((int64_t)inst->m_blendElapsed + elapsed);
        if (inst->m_blendElapsed > 0 && inst->m_blendElapsed < inst->m_blendTime) {
            w = IMdlBlendWeight(inst->m_blendElapsed, inst->m_rampIn, inst->m_rampOut, inst->m_blendTime) *
                inst->m_blendRatio;
            IMdlPlayStateAdvance(inst, &inst->m_secondary, elapsed);
            flags |= MDL_INST_DIRTY;  // the weights move
            return true;
        }
        return false;
    };
    if (flags & MDL_INST_EXPLICIT_BLEND) {
        if (!runBlend()) {
            inst->m_blendElapsed = 0;
            inst->m_blendTime = 0;
            flags &= ~MDL_INST_EXPLICIT_BLEND;
            w = 0;
        }
    }
    // Tested again, not as an else: an explicit blend that ended just above has cleared the flag,
    // and the seam blend may take over in the same frame.
    if (!(flags & MDL_INST_EXPLICIT_BLEND)) {
        const MdlSequence* q = inst->m_play.sequence;
        if (inst->m_blendTime != 0) {
            if (!runBlend()) {
                inst->m_blendTime = 0;
                // Only sequences that loop from their very start qualify, since the blend pairs
                // the start with the end.
                inst->m_blendElapsed = 0;
            }
        } else if (q && !(inst->m_play.flags & (MODEL_PLAY_NO_CROSSFADE | MODEL_PLAY_CLAMP)) && !q->loopStart &&
                   (int64_t)q->endTime - q->startTime > SEAM_MIN_LENGTH) {
            // Across the loop seam the pose blends with the other side.
            const int64_t p = inst->m_play.time, s = q->startTime, e = q->endTime;
            if (p - s < SEAM_TICKS) {
                inst->m_secondary = {inst->m_play.flags, q->endTime, q};
                inst->m_blendRatio = 0;
                // The weight is 0.5 at the seam and falls to 0 over SEAM_TICKS: 5000 ticks past
                // the start it is 0.5 - 5000 / 20000 = 0.25. The branch below mirrors this before
                // the end, so both sides meet at an even mix and the pose does not jump.
                w = 0.5f - (float)(p - s) / (2 * SEAM_TICKS);
            } else if (e - p < SEAM_TICKS) {
                inst->m_secondary = {inst->m_play.flags, q->startTime, q};
                inst->m_blendRatio = 0;
                w = 0.5f - (float)(e - p) / (2 * SEAM_TICKS);
            }
        }
    }
    for (unsigned i = 0; i < inst->m_layers.Count();) {
        if (IMdlPlayStateAdvance(inst, &inst->m_layers[i].play, elapsed)) {
            flags |= MDL_INST_DIRTY;
            ++i;
        } else {
            // The next layer moves into this index, so i is not advanced.
            inst->m_layers.RemoveAt(i);
        }
    }
    return w;
}

// ---- placement ----

void IMdlPlacementFrame(const float p[3], const float f[3], const float u[3], float rows[3][4]) {
    const float c[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    const float* axes[3] = {c, f, u};
    for (int r = 0; r < 3; ++r) {
        rows[r][0] = -axes[r][0];
        rows[r][1] = axes[r][1];
        rows[r][2] = -axes[r][2];
        rows[r][3] = p[r];
    }
}

// Applies the placement alone. m_scale is not part of it, so the local point must already be at
// the instance's scale.
void IMdlPlacementToWorld(const CIModel* inst, const float local[3], float world[3]) {
    float rows[3][4];
    IMdlPlacementFrame(inst->m_position, inst->m_forward, inst->m_up, rows);
    for (int r = 0; r < 3; ++r)
        world[r] = rows[r][0] * local[0] + rows[r][1] * local[1] + rows[r][2] * local[2] + rows[r][3];
}

// A null model has no slots, so the answer is false for any index.
bool IMdlModelHasSlot(HGrModel model, uint32_t slot) { return slot < SlotCount(model); }

bool IMdlModelHasSubmodel(HGrModel model, uint32_t index) {
    CIGrModel* m = model ? IGrModelFromHandle(model) : nullptr;
    return m && index < m->m_submodel.Count();
}

void IMdlSetSlot(CIModel* inst, uint32_t slot) {
    // Each model is checked by itself, because the two may have different slot counts.
    if (IMdlModelHasSlot(inst->m_grModel, slot))
        GrModelSetTransform(inst->m_grModel, slot);
    if ((inst->Flags() & MDL_INST_SECOND_MODEL) && IMdlModelHasSlot(inst->m_grEffectModel, slot))
        GrModelSetTransform(inst->m_grEffectModel, slot);
}

void ModelBuildPlacementFrame(const float position[3], const float forward[3], const float up[3], float scale,
                              float rows[3][4]) {
    IMdlPlacementFrame(position, forward, up, rows);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            rows[r][k] *= scale;
}

int ModelSetPosition(HModel model, const float position[3], const float forward[3], const float up[3]) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst || !position || !forward || !up ||
        RefuseNonFinite("ModelSetPosition", Finite3(position) && Finite3(forward) && Finite3(up)))
        return 0;
    if (!IsUnit(forward) || !IsUnit(up)) {
        LogMsg(LOG_WARNING, "ModelSetPosition: Invalid forward(%f,%f,%f) mag %f or up(%f,%f,%f) mag %f", forward[0],
               forward[1], forward[2], SquaredLength(forward), up[0], up[1], up[2], SquaredLength(up));
        // Both vectors are replaced even if one was good, because a given vector need not be
        // perpendicular to a default one. The position is still taken.
        forward = DEFAULT_FORWARD;
        up = DEFAULT_UP;
    }
    StorePlacement(inst, position, forward, up, MDL_INST_DIRTY | MDL_INST_ORIENTED);
    return 0;
}

void ModelSetPositionForward(HModel model, const float position[3], const float forward[3]) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst || !position || !forward ||
        RefuseNonFinite("ModelSetPositionForward", Finite3(position) && Finite3(forward)))
        return;
    if (!IsUnit(forward))
        LogMsg(LOG_WARNING, "ModelSetPosition: Invalid forward(%f,%f,%f)", forward[0], forward[1], forward[2]);
    StorePlacement(inst, position, forward, DEFAULT_UP, MDL_INST_DIRTY | MDL_INST_ORIENTED);
}

void ModelSetPositionOnly(HModel model, const float position[3]) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst || !position || RefuseNonFinite("ModelSetPositionOnly", Finite3(position)))
        return;
    // Passing no MDL_INST_ORIENTED makes IMdlApplyPlacement use a plain translation.
    StorePlacement(inst, position, DEFAULT_FORWARD, DEFAULT_UP, MDL_INST_DIRTY);
}

void ModelSetScale(HModel model, float scale) {
    CIModel* inst = IModelFromHandle(model);
    ASSERT_TEXT(scale > 0, "scale>0");
    ASSERT_TEXT(scale < 10000.0f, "scale<10000.0f");
    // Tested again after the asserts, so an out-of-range scale or a NaN leaves the old one in
    // place.
    if (!inst || !(scale > 0 && scale < 10000.0f))
        return;
    inst->m_scale = scale;
    inst->Flags() |= MDL_INST_DIRTY;
}

float ModelGetScale(HModel model) {
    CIModel* inst = IModelFromHandle(model);
    return inst ? inst->m_scale : 0;
}

float ModelStopEmission(HModel model, int stop) {
    CIModel* inst = IModelFromHandle(model);
    return inst ? IMdlStopEmission(inst, stop != 0) : 0;
}

// ---- the per-frame entry ----

void ModelAnimate(HModel model, float seconds, TArray<HGrModel>* renderList, uint32_t callFlags) {
    CIModel* inst = IModelFromHandle(model);
    if (!inst)
        return;
    // The caller's world matrix is kept.
    GrTransformPush(W);
    AnimateModel(inst, IMdlSecondsToTicks(seconds), renderList, callFlags);
    GrTransformPop(W, 1);
}
