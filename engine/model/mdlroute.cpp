/*
 * Turns a list of texture layers into a graphics material by testing the list for shapes that a
 * given route can draw. The staged routes pick layers by index into stage records, which are then
 * flattened into parallel arrays for the graphics call and dropped again if the device rejects the
 * result. The program route hands over to the multi-pass route when the device bits or the layer
 * count do not suit it. Material creation, validation and the capability query go through one
 * replaceable table of calls. Null is an ordinary answer meaning that the route does not apply or
 * that creation failed.
 */
#include "engine/model/mdlroute.h"

#include "base/rtl/err.h"
#include "engine/gr/grdevice.h"
#include "engine/model/mdlmat.h"

namespace {

constexpr uint32_t STICKY = 0x80000;        // GR_TEXFLAG_PASS_STICKY
constexpr uint32_t BOTH_ARGS = 0x22;        // second colour and modulate argument
constexpr uint32_t IDENTITY_ARGS = 0x200022;
// Clears bits 0x4007B. The mask below clears 0x7B, so the two differ in bit 0x40000 alone.
constexpr uint32_t STAGE_FLAG_MASK = 0xFFFBFF84;
constexpr uint32_t BLEND2_FLAG_MASK = 0xFFFFFF84;
constexpr uint32_t PROGRAM_FLAGS = 0x1800000;

bool Validate(HGrMaterial material) { return GrDeviceValidateMaterial(nullptr, material); }
uint32_t Caps() { return GrDeviceGetMetric(nullptr, GR_METRIC_CAPS); }

// Filled by position, so the order must follow the members of MdlRouteCalls.
const MdlRouteCalls s_core = {GrMaterialCreate, GrMaterialCreateStages, GrMaterialCreateFromProgram,
                              GrMaterialCreateFromMemory, Validate, Caps};
const MdlRouteCalls* s_calls = &s_core;

uint32_t ModulateOp() { return ModelTexGetVariant() ? 14 : 13; }

// Both bits must be set: 0x20 or 0x02 alone does not count.
bool HasBothArgs(uint32_t flags) { return (flags & BOTH_ARGS) == BOTH_ARGS; }

struct Stage {
    uint32_t word;
    HGrTexture tex;
    uint32_t colorOp, alphaOp, flags;
    int32_t array, transform;
};

// Builds a stage material and keeps it only when the device can draw it.
HGrMaterial CreateStaged(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                         uint32_t stageTotal, const Stage* stages, uint32_t mtlFlags, uint32_t sortOrder) {
    // Room for eight stages, which stageTotal must not exceed; the largest list built here has
    // five.
    uint32_t word[8], colorOp[8], alphaOp[8], flags[8];
    HGrTexture tex[8];
    int32_t array[8], transform[8];
    for (uint32_t i = 0; i < stageTotal; ++i) {
        word[i] = stages[i].word;
        tex[i] = stages[i].tex;
        colorOp[i] = stages[i].colorOp;
        alphaOp[i] = stages[i].alphaOp;
        flags[i] = stages[i].flags;
        array[i] = stages[i].array;
        transform[i] = stages[i].transform;
    }
    HGrMaterial material = s_calls->createStages(passCount, bufferOp, stageCount, stageTotal, word, tex, colorOp,
                                                  alphaOp, flags, array, transform, mtlFlags, sortOrder);
    // The new handle is known to nobody else yet, so a rejected material is closed here.
    if (material && !s_calls->validate(material)) {
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// The flags come as an argument and not from the layer, because the routes mask them or add bits
// first.
Stage Layer(const MdlLayers& l, uint32_t i, uint32_t word, uint32_t colorOp, uint32_t alphaOp, uint32_t flags) {
    return {word, l.tex[i], colorOp, alphaOp, flags, l.array[i], l.transform[i]};
}

// Passes on the textures alone. The layers' ops, flags, arrays and transforms have no effect on
// this route.
HGrMaterial FromMemory(uint32_t which, const MdlLayers& l, uint32_t textures, uint32_t mtlFlags) {
    MdlBuiltinBytes file = IMdlBuiltinMaterial(which);
    return s_calls->createFromMemory(file.bytes, file.data, textures, l.tex, 0, nullptr, mtlFlags);
}

}  // namespace

// Keeps the pointer and not a copy, so the table must live as long as it is in place.
void IMdlRouteSetCalls(const MdlRouteCalls* calls) { s_calls = calls ? calls : &s_core; }

// Gives 15 or 11 and nothing else. An order of 2 with first op 0 gives 11, with first op 7 it
// gives 15, and an order of 11 gives 15 whatever the op.
uint32_t IMdlMtlSortOrder(uint32_t sortOrder, uint32_t firstOp) {
    if (sortOrder == 11 || firstOp == 1 || firstOp == 2 || firstOp == 7 || firstOp == 8)
        return 15;
    return 11;
}

// With programs but no glow bit, two layers use a built-in file, and so do three in the variant
// when the last op is 14. With both bits, two layers use the glow program. The rest goes to the
// multi-pass route. A null from a file or the program is returned as it is, without trying
// multi-pass.
HGrMaterial IMdlMtlCreateProgram(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder, uint32_t effectFlags,
                                 bool translucent) {
    uint32_t caps = s_calls->caps();
    bool variant = ModelTexGetVariant() != 0;
    if ((caps & MDL_CAPS_PROGRAMS) && !(caps & MDL_CAPS_GLOW)) {
        if (l.count == 2) {
            // Sort order 2 without translucency means opaque; the same test gives blend 0 instead
            // of 7 on the other paths.
            bool opaque = sortOrder == 2 && !translucent;
            uint32_t which = opaque ? (variant ? MDL_BUILTIN_OPAQUE_BLEND_VARIANT : MDL_BUILTIN_OPAQUE_BLEND)
                                    : (variant ? MDL_BUILTIN_BLEND_VARIANT : MDL_BUILTIN_BLEND);
            return FromMemory(which, l, 2, mtlFlags);
        }
        if (l.count == 3 && l.op[2] == 14 && variant)
            return FromMemory(MDL_BUILTIN_TRIPLE_BLEND, l, 3, mtlFlags);
    } else if ((caps & MDL_CAPS_PROGRAMS) && (caps & MDL_CAPS_GLOW) && l.count == 2) {
        HGrMaterialProgram program = IMdlGlowProgram();
        uint32_t textureCount = 2;
        uint32_t blend = sortOrder == 2 && !translucent ? 0 : 7;
        return s_calls->createFromProgram(1, &program, nullptr, &textureCount, l.tex, l.flags, l.array,
                                           l.transform, &blend, mtlFlags | PROGRAM_FLAGS, sortOrder);
    }
    return IMdlMtlCreateMultiPass(l, mtlFlags, sortOrder, effectFlags, translucent);
}

// Layer 1 is the base here and layer 0 is not read. Two layers give one pass with the base alone.
// Each further layer, up to the fourth, adds a pass of two stages: that layer, then layer 1 again.
HGrMaterial IMdlMtlCreateMultiPass(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder, uint32_t effectFlags,
                                   bool translucent) {
    if (l.count < 2)
        return nullptr;
    const uint32_t blend = sortOrder == 2 && !translucent ? 0 : 7;
    const bool e = effectFlags & 1;
    const uint32_t v = ModulateOp();
    // In a later pass op 3 becomes buffer op 4 and other ops stay. An op of 7 also changes the
    // stage's alpha op from 16 to 21.
    auto passOp = [&](uint32_t i) { return l.op[i] == 3 ? 4u : l.op[i]; };
    auto alphaOf = [&](uint32_t i) { return l.op[i] == 7 ? 21u : 16u; };
    if (l.count == 2) {
        const uint32_t bufferOp = blend, stageCount = 1;
        Stage s = Layer(l, 1, 0x603, 14, 14, l.flags[1]);
        return CreateStaged(1, &bufferOp, &stageCount, 1, &s, mtlFlags, sortOrder);
    }
    const Stage base = Layer(l, 1, 0xC03, v, 14, l.flags[1]);
    const Stage again = Layer(l, 1, 2, 16, 14, l.flags[1] | STICKY);
    if (l.count == 3) {
        // The stages lie in pass order, and the stage counts must add up to the total handed over:
        // 1 + 2 = 3 here, 1 + 2 + 2 = 5 below.
        const uint32_t bufferOp[2] = {blend, passOp(2)}, stageCount[2] = {1, 2};
        Stage s[3] = {base, Layer(l, 2, e ? 0x303 : 3, e ? 13 : 0, alphaOf(2), l.flags[2] | STICKY), again};
        return CreateStaged(2, bufferOp, stageCount, 3, s, mtlFlags, sortOrder);
    }
    // Layers past the fourth are not drawn.
    const uint32_t bufferOp[3] = {blend, passOp(2), passOp(3)}, stageCount[3] = {1, 2, 2};
    Stage s[5] = {base, Layer(l, 2, 3, 0, alphaOf(2), l.flags[2] | STICKY), again,
                  Layer(l, 3, e ? 0x303 : 3, e ? 13 : 0, alphaOf(3), l.flags[3] | STICKY), again};
    return CreateStaged(3, bufferOp, stageCount, 5, s, mtlFlags, sortOrder);
}

// Draws the list in a single pass. It takes one to four layers, a first op of 0, 1, 2, 7 or 8, and
// 13 or 14 for the layers after it.
HGrMaterial IMdlMtlCreateStages(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder) {
    if (!l.count || l.count > 4)
        return nullptr;
    const uint32_t first = l.op[0];
    if (first != 0 && first != 1 && first != 2 && first != 7 && first != 8)
        return nullptr;
    // One layer with both argument bits is enough to change the first stage, so the whole list is
    // read before any stage is built.
    bool dual = false;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (i && l.op[i] != 13 && l.op[i] != 14)
            return nullptr;
        dual |= HasBothArgs(l.flags[i]);
    }
    Stage s[4];
    uint32_t n = 0;
    // First op 0 gives word 0x621 with dual and 0x221 without; the other first ops give 0x603 and
    // 0x203.
    s[n++] = Layer(l, 0, (dual ? 0x601 : 0x201) | (first == 0 ? 0x20 : 2), dual ? ModulateOp() : 0, 13,
                   l.flags[0] & STAGE_FLAG_MASK);
    // A later layer with all the identity bits gets no stage, though it has counted towards dual.
    // Three layers with one of these give n = 2; the first layer keeps its stage in any case.
    for (uint32_t i = 1; i < l.count; ++i)
        if ((l.flags[i] & IDENTITY_ARGS) != IDENTITY_ARGS)
            s[n++] = Layer(l, i, 1, l.op[i], 16, l.flags[i] & STAGE_FLAG_MASK);
    const uint32_t bufferOp = 7, stageCount = n;
    return CreateStaged(1, &bufferOp, &stageCount, n, s, mtlFlags, IMdlMtlSortOrder(sortOrder, first));
}

bool IMdlLayersEligibleForBlend2(const MdlLayers& l) {
    return l.count == 2 && l.op[0] == 0 && l.op[1] == 5 && HasBothArgs(l.flags[1]);
}

HGrMaterial IMdlMtlCreateBlend2(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder) {
    if (!IMdlLayersEligibleForBlend2(l))
        return nullptr;
    // The stages run in reverse layer order: layer 1 first, then layer 0.
    Stage s[2] = {Layer(l, 1, 0xC03, ModulateOp(), 0, l.flags[1] & BLEND2_FLAG_MASK),
                  Layer(l, 0, 9, 19, 0, l.flags[0] & BLEND2_FLAG_MASK)};
    const uint32_t bufferOp = 7, stageCount = 2;
    return CreateStaged(1, &bufferOp, &stageCount, 2, s, mtlFlags, IMdlMtlSortOrder(sortOrder, 0));
}

HGrMaterial IMdlMtlCreateTranslucent(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder) {
    if (!l.count)
        return nullptr;
    // Works on a copy, so a refusal halfway leaves the caller's layers as they were for the next
    // route. One layer with an op other than 3, or with one of the low three flag bits, refuses
    // the whole list.
    MdlLayers t = l;
    for (uint32_t i = 0; i < l.count; ++i) {
        if (l.op[i] != 3 || (l.flags[i] & 7))
            return nullptr;
        t.op[i] = 4;
        t.flags[i] = l.flags[i] | 0x12;
    }
    return s_calls->create(t.count, t.tex, t.op, t.flags, t.array, t.transform, mtlFlags, sortOrder == 11 ? 15 : 11);
}

HGrMaterial IMdlMtlCreateLayers(const MdlLayers& l, uint32_t mtlFlags, uint32_t sortOrder) {
    if (!ModelTexGetVariant())
        return s_calls->create(l.count, l.tex, l.op, l.flags, l.array, l.transform, mtlFlags, sortOrder);
    // Only the flags are rewritten, so only they are copied. The array holds as many entries as
    // MdlLayers::Add lets in.
    uint32_t flags[MDL_MAX_LAYERS];
    for (uint32_t i = 0; i < l.count; ++i) {
        flags[i] = l.flags[i];
        if (HasBothArgs(flags[i])) {
            // Flags 0x26 become 0x32: bit 4 goes and 0x10 comes in. One such layer is enough to
            // set 0x2000 for the whole material.
            flags[i] = (flags[i] & ~4u) | 0x10;
            mtlFlags |= 0x2000;
        }
    }
    return s_calls->create(l.count, l.tex, l.op, flags, l.array, l.transform, mtlFlags, sortOrder);
}
