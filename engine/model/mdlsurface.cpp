// Surface animation: what an instance's surfaces show besides the bones:
// visibility tracks switching submodels, lights, clouds and attach points;
// keyed colour curves per submodel; material parameter curves of the
// binary materials; and the texture animations into texture transform
// slots.
//
// The tracks are file data the loader has checked (no track of one key,
// times ascending, at most 32 visibility tracks, visibility objects within
// the geometry); indexes bound at build time are checked again against the
// skeleton a sequence's lineage selects, which may have fewer tracks.
#include "engine/model/mdlanim.h"

#include "base/rtl/err.h"
#include "engine/gr/grtrans.h"

#include <string.h>

namespace {

constexpr uint32_t TEX = GR_TRANSFORM_TEXTURE0;

// The CONST_SCALAR and CONST_COLOR bits are read together as a selector of four cases in
// ConstantValue: neither is a vector track, one is a scalar or a colour, and both are a byte
// track. The TEXANIM bits live in the fourth word of a texture animation, after its three offsets.
enum : uint32_t {
    MTL_OPTION_OWN_CURVE = 0x1,      // clouds and lightnings take the curve at creation
    MTL_OPTION_SEQUENCE_TIME = 0x4,  // the curve follows the primary sequence's time
    CONST_SEQUENCE_TIME = 0x1,
    CONST_SCALAR = 0x2,
    CONST_COLOR = 0x4,
    TEXANIM_CLOCK = 0x8000000,
    TEXANIM_PROJECTED = 0x20000000,
};

// The type word of a visibility list entry, so the values are fixed by the file data. The index
// beside it counts within its own kind, except for the two geoset types, where it is the submodel
// number itself.
enum VisObject : uint32_t {
    VIS_GEOSET = 0,
    VIS_LIGHT = 1,
    VIS_CLOUD = 2,
    VIS_ATTACH = 3,
    VIS_CLOTH = 4,
    VIS_GEOSET_ALSO = 5,
};

// One buffer serves every instance: AnimateParams resizes and refills it on each call, so its
// values mean nothing once that call has returned.
struct Scratch {
    TArray<float> values;  // four a binary constant
};

Scratch& S() {
    static Scratch s_scratch;
    return s_scratch;
}

// The skeleton whose tracks the surface curves are read from: the one the primary sequence
// selects, or the instance's own when that lookup yields none, so callers need no null check.
const CModelSkel* CurveSkeleton(const CIModel* inst) {
    const CModelSkel* skel = IMdlSequenceSkeleton(inst, inst->m_play.sequence);
    return skel ? skel : inst->m_skel;
}

// The key time of a curve: the primary's time, or the clock folded into
// the curve's span (the remainder itself is the key time).
int32_t CurveTime(const CIModel* inst, const MdlTrack& track, bool sequenceTime) {
    if (sequenceTime)
        return inst->m_play.time;
    if (track.count < 2)
        return 0;
    // The first time is widened before the subtraction, because two 32-bit times far apart can
    // differ by more than 32 bits hold.
    const int64_t span =
        (int64_t)MdlReadI32(track.times + 4ull * (track.count - 1)) - MdlReadI32(track.times);
    // Equal first and last times leave no span, and the remainder below would divide by zero.
    if (span <= 0)
        return 0;
    // With key times from 100 to 500 the span is 400, and a clock of 1300 gives 100. A negative
    // clock leaves a negative remainder, which one span lifts back: -100 becomes 300.
    const int64_t t = IMdlModelTime() % span;
    return (int32_t)(t < 0 ? t + span : t);
}

// 1-based index into count tracks; null for 0 or beyond.
const MdlTrack* TrackAt(uint32_t count, const MdlTrack* tracks, uint32_t index) {
    // A track without keys counts as absent too, so a caller that gets a pointer may read its key
    // times and values.
    return index && index <= count && tracks[index - 1].count ? &tracks[index - 1] : nullptr;
}

// The lanes of a float track (lanes floats a key) at a time.
void EvalFloats(const MdlTrack& track, int32_t time, uint32_t lanes, float out[4]) {
    // Blends key k with key k + 1, so the track needs at least two keys and the lookup must leave
    // room for the second. Entries of out beyond the lanes are not written.
    uint32_t k;
    float f;
    IMdlKeyLookup(track.times, track.count, time, &k, &f);
    // A key takes 4 * lanes bytes, so with four lanes key 2 starts at byte 32. Values of 2 and 6
    // at a fraction of 0.25 give 3.
    const uint8_t* v = track.values + 4ull * lanes * k;
    for (uint32_t i = 0; i < lanes; ++i) {
        const float a = MdlReadF32(v + 4 * i), b = MdlReadF32(v + 4 * (lanes + i));
        out[i] = a + f * (b - a);
    }
}

// ---- visibility ----

void SwitchObjects(CIModel* inst, uint32_t track, bool on) {
    // Switches everything one visibility track lists. The list is a count word followed by pairs
    // of type and index, 8 bytes a pair.
    const CModelGeom* geom = inst->m_geom;
    if (track >= geom->m_visListCount)
        return;
    const uint8_t* list = geom->m_visLists[track];
    const uint32_t n = MdlRead32(list);
    // The second model is switched together with the first, or the two would show different
    // submodels of the same instance.
    const bool second = (inst->Flags() & MDL_INST_SECOND_MODEL) && inst->m_grEffectModel;
    auto submodel = [&](uint32_t index) {
        if (IMdlModelHasSubmodel(inst->m_grModel, index))
            GrModelSetSubmodelVisible(inst->m_grModel, index, on);
        if (second && IMdlModelHasSubmodel(inst->m_grEffectModel, index))
            GrModelSetSubmodelVisible(inst->m_grEffectModel, index, on);
    };
    for (uint32_t k = 0; k < n; ++k) {
        // Pair 0 has its type at byte 4 and its index at byte 8; pair 1 has them at 12 and 16.
        const uint32_t type = MdlRead32(list + 4 + 8ull * k), index = MdlRead32(list + 8 + 8ull * k);
        switch (type) {
        case VIS_GEOSET:
        case VIS_GEOSET_ALSO:
            submodel(index);
            break;
        case VIS_LIGHT:
            if (index < inst->m_lights.Count()) {
                if (on)
                    GrLightEnable(inst->m_lights[index]);
                else
                    GrLightDisable(inst->m_lights[index]);
            }
            break;
        case VIS_CLOUD:
            if (index < inst->m_clouds.Count())
                inst->m_clouds[index].word = on;
            break;
        case VIS_ATTACH:
            if (index < inst->m_attachCount)
                inst->m_actionPoints[index].enabled = on;
            break;
        case VIS_CLOTH:
            // Cloth submodels are numbered after the geosets and clouds: with 5 geosets and 2
            // clouds, cloth 1 is submodel 8.
            submodel(geom->m_geoCount + geom->m_cloudCount + index);
            break;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'vo->type'");
            break;
        }
    }
}

// Bit i of m_visBits remembers whether track i is on, and objects are switched only when that bit
// changes. Tracks run in ascending order, so a track controlled by a lower one sees the state of
// this very pass, while one controlled by a higher one sees the state left by the pass before.
void AnimateVisibility(CIModel* inst, const CModelSkel* skel) {
    for (uint32_t i = 0; i < skel->m_visTrackCount && i < MDL_MAX_VIS_TRACKS; ++i) {
        const uint8_t* head = skel->m_visTracks[i];
        // The track head is three words, with the key times following at byte 12. The mask keeps
        // the control number within the 32 bits of m_visBits and the shift below defined.
        const uint32_t control = MdlRead32(head) & 31, keys = MdlRead32(head + 4), parity = MdlRead32(head + 8);
        bool on = false;
        // Each key flips the state, so the parity of the step decides: with a parity word of 0 the
        // odd steps are on, with 1 the even ones. A track whose control bit is off, or that has
        // fewer than two keys, is off.
        if ((inst->m_visBits & (1u << control)) && keys >= 2)
            on = (IMdlKeyStep(head + 12, keys, inst->m_play.time) & 1) != parity;
        const uint32_t bit = 1u << i;
        const bool was = (inst->m_visBits & bit) != 0;
        if (on == was)
            continue;
        if (on)
            inst->m_visBits |= bit;
        else
            inst->m_visBits &= ~bit;
        SwitchObjects(inst, i, on);
    }
}

// ---- colours ----

enum PartKind { PART_SURFACE, PART_EFFECT };  // geosets and cloths; clouds and lightnings

// The colour curve a material links, and whether it follows the sequence.
const MdlTrack* MaterialCurve(const CIModel* inst, const CModelSkel* skel, uint32_t material, PartKind kind,
                              bool* sequenceTime, bool* noList) {
    // Material numbers run through the layered materials first and then the binary ones: with 3
    // layered materials, number 4 is binary material 1. A number beyond both tables keeps index 0
    // and so links no curve.
    const CModelGeom* geom = inst->m_geom;
    uint32_t index = 0, options = 0;
    if (material < geom->m_layeredMtls.count) {
        const MdlLayeredMtl& m = geom->m_layeredMtls.mtls[material];
        index = m.trackIndex;
        options = m.options;
        // A programmed surface takes its colours from its program.
        if (kind == PART_SURFACE && m.pixelShaderId)
            index = 0;
    } else if (material - geom->m_layeredMtls.count < geom->m_binaryMtls.count) {
        const MdlBinaryMtl& m = geom->m_binaryMtls.mtls[material - geom->m_layeredMtls.count];
        index = m.trackIndex;
        options = m.options;
    }
    if (kind == PART_EFFECT && (options & MTL_OPTION_OWN_CURVE))
        index = 0;
    *sequenceTime = (options & MTL_OPTION_SEQUENCE_TIME) != 0;
    *noList = false;
    // No link and a link the skeleton cannot satisfy are told apart: the first returns null with
    // noList false, and the caller then uses the instance's colour; the second sets noList, and
    // the caller uses white.
    if (!index)
        return nullptr;
    const MdlTrack* track = TrackAt(skel->m_colorTrackCount, skel->m_colorTracks, index);
    *noList = !track;
    return track;
}

// Gives each part its colour from its curve, or from the instance's own colour and alpha. Parts
// with a linked curve are set on every pass that gets here, the others only on a pass with the
// refresh flag.
void AnimateColors(CIModel* inst, const CModelSkel* skel) {
    uint32_t& flags = inst->Flags();
    if (!(flags & (MDL_INST_REFRESH | MDL_INST_COLOR_ANIM)))
        return;
    const uint32_t alpha = inst->m_mtls.appliedAlpha & 0xFF;
    const uint32_t defaultColor = alpha << 24 | IMdlInstanceRgb(inst);
    const float opacity = (float)alpha / 255.0f;
    const bool changed = (flags & MDL_INST_REFRESH) != 0;
    // The request to refresh is used up here, after changed has noted it and before the opaque
    // exit, so an opaque instance does not keep it pending.
    flags &= ~MDL_INST_REFRESH;
    if (flags & MDL_INST_OPAQUE_COLOR)
        return;
    const CModelGeom* geom = inst->m_geom;
    auto part = [&](uint32_t submodel, uint32_t material, PartKind kind) {
        bool sequenceTime, noList;
        const MdlTrack* track = MaterialCurve(inst, skel, material, kind, &sequenceTime, &noList);
        uint32_t color;
        if (track) {
            uint8_t bytes[4];
            IMdlEvalColor(*track, CurveTime(inst, *track, sequenceTime), opacity, bytes);
            color = MdlRead32(bytes);
        } else if (noList) {
            // White with the instance's alpha on top: an alpha of 255 gives 0xFFFFFFFF.
            color = (uint32_t)(opacity * 255) << 24 | 0xFFFFFF;
        } else if (changed) {
            color = defaultColor;
        } else {
            return;
        }
        if (IMdlModelHasSubmodel(inst->m_grModel, submodel))
            GrModelSetSubmodelColor(inst->m_grModel, submodel, color);
    };
    // Clouds and lightnings go through as effects, which may have taken their curve at creation.
    // Streaks get no colour here.
    IMdlEachPart(geom, [&](uint32_t submodel, MdlPartKind kind, uint32_t, uint32_t material) {
        if (kind == MDL_PART_GEOSET || kind == MDL_PART_CLOTH)
            part(submodel, material, PART_SURFACE);
        else if (kind != MDL_PART_STREAK)
            part(submodel, material, PART_EFFECT);
    });
}

// ---- material parameters ----

void ConstantValue(const CIModel* inst, const CModelSkel* skel, const MdlBinaryConst& k, float out[4]) {
    // Four zeros are the result whenever the constant links no usable track.
    memset(out, 0, 16);
    const MdlTrack* track = nullptr;
    uint32_t lanes = 0;
    switch (k.value & (CONST_SCALAR | CONST_COLOR)) {
    case 0:
        track = TrackAt(skel->m_vectorTrackCount, skel->m_vectorTracks, k.trackIndex);
        lanes = 4;
        break;
    case CONST_SCALAR:
        track = TrackAt(skel->m_scalarTrackCount, skel->m_scalarTracks, k.trackIndex);
        lanes = 1;
        break;
    case CONST_COLOR:
        track = TrackAt(skel->m_colorTrackCount, skel->m_colorTracks, k.trackIndex);
        break;
    default:
        track = TrackAt(skel->m_byteTrackCount, skel->m_byteTracks, k.trackIndex);
        break;
    }
    if (!track)
        return;
    const int32_t time = CurveTime(inst, *track, (k.value & CONST_SEQUENCE_TIME) != 0);
    switch (k.value & (CONST_SCALAR | CONST_COLOR)) {
    case CONST_COLOR: {
        uint8_t c[4];
        // Opacity 1 is passed instead of the instance's, so a shader constant does not depend on
        // how far the instance has faded. The bytes come as blue, green, red, alpha and are
        // swapped into red, green, blue, alpha: 00 00 FF FF becomes 1, 0, 0, 1.
        IMdlEvalColor(*track, time, 1, c);
        const uint8_t order[4] = {c[2], c[1], c[0], c[3]};
        for (int i = 0; i < 4; ++i)
            out[i] = order[i] / 255.0f;
        break;
    }
    case CONST_SCALAR | CONST_COLOR: {
        uint32_t key;
        float f;
        IMdlKeyLookup(track->times, track->count, time, &key, &f);
        // One byte a key, blended with the next key and cut to a whole byte before scaling: 0 and
        // 255 at a fraction of 0.5 give 127, so each of the four lanes gets 127 / 255.
        const uint8_t a = track->values[key], b = track->values[key + 1];
        out[0] = out[1] = out[2] = out[3] = (float)(uint8_t)(a + f * (b - a)) / 255.0f;
        break;
    }
    default:
        EvalFloats(*track, time, lanes, out);
        if (lanes == 1)
            out[1] = out[2] = out[3] = out[0];
        break;
    }
}

// Evaluates each binary constant once and then hands the results to the submodels whose materials
// use them, so materials sharing a constant do not evaluate its curve again.
void AnimateParams(CIModel* inst, const CModelSkel* skel) {
    if (!(inst->Flags() & MDL_INST_PARAM_ANIM))
        return;
    const CModelGeom* geom = inst->m_geom;
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    TArray<float>& values = S().values;
    values.SetCount(4 * b.constCount);
    for (uint32_t j = 0; j < b.constCount; ++j)
        ConstantValue(inst, skel, b.consts[j], &values[4 * j]);
    const MdlInstanceMtls& mtls = inst->m_mtls;
    // A translucent instance, one with an applied alpha below 255 and no opaque flag, draws with
    // its alpha set, so the constants must follow that set's own lists.
    const MdlMtlSet* set =
        !(mtls.flags & MDL_INST_OPAQUE_COLOR) && mtls.appliedAlpha < 255 ? mtls.alpha : mtls.opaque;
    if (!set)
        return;
    auto part = [&](uint32_t submodel, uint32_t material) {
        if (material >= set->mtlCount || !IMdlModelHasSubmodel(inst->m_grModel, submodel))
            return;
        // A material's constants are the half-open range from constFirst to constEnd in
        // constIndex: 3 and 5 mean entries 3 and 4.
        for (uint32_t k = set->constFirst[material]; k < set->constEnd[material]; ++k) {
            const uint32_t c = set->constIndex[k];
            if (c < b.constCount)
                GrModelSetSubmodelConstant(inst->m_grModel, submodel, b.consts[c].shaderRegister, &values[4 * c]);
        }
    };
    IMdlEachPart(geom, [&](uint32_t submodel, MdlPartKind, uint32_t, uint32_t material) { part(submodel, material); });
}

// ---- texture animations ----

struct TexKeys {
    const uint8_t* t;  // times then vec3 values
    const uint8_t* s;
    uint32_t       nt, ns;
};

// The keys start with two 16-bit counts. A block holds its int32 times and then its vec3 values,
// 16 bytes a key, so with 3 translation keys the scale block begins at byte 4 + 48 = 52.
TexKeys KeysOf(const MdlTextureAnim& a) {
    TexKeys k;
    k.nt = MdlRead16(a.keys);
    k.ns = MdlRead16(a.keys + 2);
    k.t = a.keys + 4;
    k.s = k.t + 16ull * k.nt;
    return k;
}

int32_t LastTime(const uint8_t* times, uint32_t count) { return count ? MdlReadI32(times + 4ull * (count - 1)) : 0; }

// The animation i of the skeleton a play state's sequence selects, or of
// the instance's own skeleton when that one has none such.
const MdlTextureAnim& AnimOf(const CIModel* inst, const MdlPlayState& play, uint32_t i) {
    // The fallback is not checked against a count: i must be below the texture animation count of
    // the instance's own skeleton, which the loop in IMdlAnimateTextures ensures.
    const CModelSkel* skel = play.sequence ? IMdlSequenceSkeleton(inst, play.sequence) : nullptr;
    return skel && i < skel->m_texAnimCount ? skel->m_texAnims[i] : inst->m_skel->m_texAnims[i];
}

}  // namespace

// Packs the first three floats of params[3] as 0xRRGGBB: 1, 0.5 and 0 give 255, 127 and 0, which
// is 0xFF7F00. The clamp must come before the cast, since converting a float outside the integer's
// range is undefined.
uint32_t IMdlInstanceRgb(const CIModel* inst) {
    const uint32_t* words = inst->m_mtls.params[3];
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
        float v;
        memcpy(&v, &words[k], 4);
        v *= 255.0f;
        v = v > 0 ? (v < 255 ? v : 255) : 0;  // NaN as 0
        rgb |= (uint32_t)v << (16 - 8 * k);
    }
    return rgb;
}

// All three passes read the skeleton of the primary sequence, looked up once here.
void IMdlAnimateSurfaces(CIModel* inst) {
    if (!inst->Valid() || !inst->m_grModel)
        return;
    const CModelSkel* skel = CurveSkeleton(inst);
    AnimateColors(inst, skel);
    AnimateParams(inst, skel);
    AnimateVisibility(inst, skel);
}

// Builds one texture transform for each animation of the instance's own skeleton. The weight w is
// the secondary play state's share: 0 takes the primary alone, 1 the secondary alone.
void IMdlAnimateTextures(CIModel* inst, float w) {
    const CModelSkel* skel = inst->m_skel;
    if (!skel->m_texAnimCount || !inst->m_grModel)
        return;
    // One pushed matrix serves the whole loop. Each round resets it to identity, and the pop at
    // the end restores what the caller had.
    GrTransformPush(TEX);
    for (uint32_t i = 0; i < skel->m_texAnimCount; ++i) {
        const MdlTextureAnim& own = skel->m_texAnims[i];
        float base[3];
        memcpy(base, own.words, sizeof(base));
        const uint32_t flags = own.words[3];
        GrTransformIdentity(TEX);
        float translation[3], scale[3] = {1, 1, 1};
        bool scaled = false;
        if (flags & TEXANIM_CLOCK) {
            const TexKeys k = KeysOf(own);
            const int32_t a = LastTime(k.t, k.nt), b = LastTime(k.s, k.ns);
            // Both blocks fold at the later of their last times, so they repeat together: with
            // last times 1000 and 1500, a clock of 3200 gives 200 for both.
            const int32_t span = a > b ? a : b;
            const int32_t t = span > 0 ? (int32_t)(IMdlModelTime() % span) : 0;
            float v[3] = {0, 0, 0};
            IMdlEvalVec3(k.t, k.nt, t, v);
            for (int c = 0; c < 3; ++c)
                translation[c] = base[c] + v[c];
            scaled = IMdlEvalVec3(k.s, k.ns, t, scale);
        } else if (w != 0) {
            const TexKeys k1 = KeysOf(AnimOf(inst, inst->m_play, i)), k2 = KeysOf(AnimOf(inst, inst->m_secondary, i));
            float t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0}, s1[3] = {1, 1, 1}, s2[3] = {1, 1, 1};
            IMdlEvalVec3(k1.t, k1.nt, inst->m_play.time, t1);
            IMdlEvalVec3(k2.t, k2.nt, inst->m_secondary.time, t2);
            scaled = IMdlEvalVec3(k1.s, k1.ns, inst->m_play.time, s1);
            // The evaluation stands before the || on purpose: the other way round, a scaled
            // primary would skip it and leave s2 at 1, 1, 1.
            scaled = IMdlEvalVec3(k2.s, k2.ns, inst->m_secondary.time, s2) || scaled;
            for (int c = 0; c < 3; ++c) {
                // With w at 0.25, offsets of 0 and 0.4 add 0.1 to the base. An animation without
                // keys takes part with offset 0 and scale 1.
                translation[c] = base[c] + (1 - w) * t1[c] + w * t2[c];
                scale[c] = (1 - w) * s1[c] + w * s2[c];
            }
        } else {
            const TexKeys k = KeysOf(AnimOf(inst, inst->m_play, i));
            float v[3] = {0, 0, 0};
            IMdlEvalVec3(k.t, k.nt, inst->m_play.time, v);
            for (int c = 0; c < 3; ++c)
                translation[c] = base[c] + v[c];
            scaled = IMdlEvalVec3(k.s, k.ns, inst->m_play.time, scale);
        }
        GrTransformTranslate(TEX, translation[0], translation[1], translation[2]);
        if (scaled)
            GrTransformScale(TEX, scale[0], scale[1], scale[2]);
        GrTransformTranslate(TEX, -0.5f, -0.5f, 0);
        if (flags & TEXANIM_PROJECTED) {
            // Adding the half back cancels the shift just above, which leaves a scale that halves
            // u and v and flips v.
            GrTransformTranslate(TEX, 0.5f, 0.5f, 0);
            GrTransformScale(TEX, 0.5f, -0.5f, 1);
        }
        GrModelSetTextureTransform(inst->m_grModel, i);
    }
    GrTransformPop(TEX, 1);
}
