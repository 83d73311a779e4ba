/*
 * Splits a material's layer list into passes of device stages, and keeps a separate registry that
 * gives constant names their indices. GrStageBuildPass holds nothing between calls: it replays the
 * list from layer 0, and Emit writes records only once the replay reaches the requested pass.
 * Passes must therefore be built in order from 0, with the same layers and the counts earlier
 * calls left in stageCounts. ScanGroup turns a run of layers that can be combined into bit sets,
 * and the build loop clears bits as it places the parts, opening another pass when one is full.
 */
#include "engine/gr/grstage.h"

#include "base/rtl/err.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

#include <stddef.h>

namespace {

// Per op 0 to 15: more layers with the op may follow a pass's first layer
// (add and modulate); consecutive layers with the op may share one group;
// the op with the operands exchanged (17 to 22 are reversed forms the
// material code turns back into 1, 2, 4, 5, 7 and 8 at a pass end).
constexpr uint8_t s_continues[16] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
constexpr uint8_t s_chains[16] = {0, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
// Ops 3, 6, 13 and 14 map to themselves, 9 and 10 swap, as do 11 and 12, and 15 has no reverse (24
// is GR_TEXOPS).
constexpr uint8_t s_reversed[16] = {0, 18, 17, 3, 20, 19, 6, 22, 21, 10, 9, 12, 11, 13, 14, 24};

bool Continues(uint32_t op) { return op < 16 && s_continues[op]; }
bool Chains(uint32_t op) { return op < 16 && s_chains[op]; }

// The order of the tests is the priority when several bits are set: GR_TEXFLAG_ADD_ARG together
// with GR_TEXFLAG_MODULATE_ARG gives op 3.
uint32_t ArgOp(uint32_t flags) {
    if (flags & GR_TEXFLAG_ADD_ARG)
        return GR_TEXOP_ADD;
    if (flags & GR_TEXFLAG_DXTL)
        return GR_TEXOP_BLEND_ALPHA;
    if (flags & GR_TEXFLAG_MODULATE_ARG)
        return GR_TEXOP_MODULATE;
    if (flags & GR_TEXFLAG_MODULATE_2X_ARG)
        return GR_TEXOP_MODULATE_2X;
    return GR_TEXOPS;
}

uint32_t LowBit(uint32_t bits) { return bits & (0u - bits); }
// The builtin is undefined for 0, so callers test the bits first.
unsigned LowIndex(uint32_t bits) { return (unsigned)__builtin_ctz(bits); }

// One group of layers: bit i stands for layer base + i.
struct GroupBits {
    uint32_t texture = 0;
    // Identity layers; each is placed as a stage with layer -1.
    uint32_t textureless = 0;
    // Textured layers whose extra argument is still to be combined. The bit can outlive the
    // texture bit, and the argument then gets a stage of its own.
    uint32_t argument = 0;
    // Layers held back because their argument's op does not chain with the group's: texture and
    // argument have to meet in stage 0, before another layer is mixed in. ScanGroup lets at most
    // one into a group.
    uint32_t nonCommutativeColor = 0;

    bool Any() const { return texture | textureless | argument | nonCommutativeColor; }
};

struct SplitState {
    uint32_t pass = 0;           // requested
    uint32_t currentPass = 0;
    uint32_t currentStage = 0;
    // The op that blends the whole pass onto the frame buffer; it goes out in the pass-end record.
    uint32_t loadOp = GR_TEXOP_LOAD;
    // The op by which the group's first layer combines after another layer was sampled ahead of
    // it; GR_TEXOP_LOAD while there was no swap.
    uint32_t loadReversedOp = GR_TEXOP_LOAD;
    bool     sawSticky = false;  // a layer with GR_TEXFLAG_PASS_STICKY
    bool     sawNewPass = false; // a layer with GR_TEXFLAG_NEW_PASS
    // Output.
    DdiStageDef* stages = nullptr;
    uint32_t     capacity = 0;
    bool         overflow = false;
};

// Layers [base, base + count) joined into one group, with their bits.
struct Group {
    uint32_t  count = 0;
    GroupBits bits;
    bool      endedAtNewPass = false;
};

// Example: ops 0, 13, 13, 3 without arguments. Layer 0 is a load, so r is 1 and chainOp is 13;
// layers 1 and 2 join, layer 3 does not match, and the count is 3. Bits are set after the break
// tests, so they cover just the counted layers.
Group ScanGroup(uint32_t base, uint32_t layerCount, const uint32_t* ops, const uint32_t* flags) {
    Group group;
    uint32_t n = layerCount - base;
    uint32_t r = GrTexOpIsLoad(ops[base]) ? 1 : 0;
    // With a single layer there is no chain to join.
    uint32_t chainOp = r < n ? ops[base + r] : GR_TEXOPS;
    bool haveNonCommutative = false;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t layerFlags = flags[base + i];
        uint32_t op = ops[base + i];
        if (i > 0 && (layerFlags & GR_TEXFLAG_NEW_PASS)) {
            group.endedAtNewPass = true;
            break;
        }
        uint32_t arg = ArgOp(layerFlags);
        bool nonCommutative = false;
        if (arg != GR_TEXOPS) {
            nonCommutative = !(r < n && arg == chainOp && Chains(chainOp));
            // Two held-back layers could not both come first in a pass, and a layer whose op has
            // no reverse could not be swapped ahead of the first one. Either begins the next group
            // instead.
            if (nonCommutative && (haveNonCommutative || (i > 0 && GrTexOpReversed(op) == GR_TEXOPS)))
                break;
        }
        // Without a load in front the run blends straight onto the frame buffer, so its op must
        // also be 3 or 13: frame + (a + b) equals (frame + a) + b.
        if (i > r && !(op == chainOp && Chains(chainOp) && (r != 0 || Continues(chainOp))))
            break;
        uint32_t bit = 1u << i;
        if (layerFlags & GR_TEXFLAG_TEXTURE_IDENTITY) {
            ASSERT_TEXT(arg != GR_TEXOPS, "colorOp != GR_TEXOPS");
            group.bits.textureless |= bit;
        } else {
            group.bits.texture |= bit;
            if (arg != GR_TEXOPS)
                group.bits.argument |= bit;
            if (nonCommutative) {
                group.bits.nonCommutativeColor |= bit;
                haveNonCommutative = true;
            }
        }
        group.count = i + 1;
    }
    return group;
}

// Counts the stage even when it writes nothing, because replayed passes run through here too and
// currentStage decides where a pass is cut. With too little capacity it counts on and sets
// overflow, which makes the build return false at the pass end.
void Emit(SplitState* state, int32_t colorOp, int32_t alphaOp, uint32_t layerFlags, int32_t layer) {
    if (state->currentPass == state->pass) {
        if (state->currentStage >= state->capacity) {
            state->overflow = true;
        } else {
            DdiStageDef& record = state->stages[state->currentStage];
            record.argMask = 0;
            record.colorOp = colorOp;
            record.alphaOp = alphaOp;
            record.texFlags = layerFlags | (state->sawNewPass ? GR_TEXFLAG_NEW_PASS : 0) |
                              (state->sawSticky ? GR_TEXFLAG_PASS_STICKY : 0);
            record.texLayer = layer;
            record.texArray = -1;
            record.texTransform = -1;
            record.pixelProgram = -1;
            record.vertexProgram = -1;
        }
    }
    ++state->currentStage;
    // Taken over after the write, so a layer's flags reach the records behind it; its own record
    // already has them from layerFlags.
    state->sawSticky |= (layerFlags & GR_TEXFLAG_PASS_STICKY) != 0;
    state->sawNewPass |= (layerFlags & GR_TEXFLAG_NEW_PASS) != 0;
}

}  // namespace

bool GrTexOpIsLoad(uint32_t op) { return op <= 2; }

uint32_t GrTexOpReversed(uint32_t op) { return op < 16 ? s_reversed[op] : GR_TEXOPS; }

// True for 1, 2, 4, 5, 7, 8 and 15, whose reverse is 16 or above, for the pair 11 and 12, and from
// 16 up. For such an op the builder gives stage 0 a real alpha op in place of GR_TEXOP_KEEP.
bool GrTexOpIsOrdered(uint32_t op) {
    return op >= 16 || GrTexOpReversed(op) >= 16 || op == 11 || op == 12;
}

// Example: ops 0 and 13, no flags. With stageCounts[0] at 4, layer 0 loads in stage 0, layer 1
// modulates in stage 1, and the pass-end record makes 3 records in a last pass. With 2, only layer
// 0 fits; pass 1 then loads layer 1 and ends with colorOp 13, so the frame buffer does the
// modulate.
bool GrStageBuildPass(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags, uint32_t pass,
                      uint32_t* stageCounts, DdiStageDef* stages, uint32_t capacity, bool* isLastPass) {
    ASSERT(ops && flags && stageCounts && stages && isLastPass);
    if (!ops || !flags || !stageCounts || !stages || !isLastPass)
        return false;
    *isLastPass = false;
    // The group bit sets have 32 bits, one per layer, so a longer list would shift out of range.
    if (!layerCount || layerCount > GR_STAGE_MAX_LAYERS)
        return false;
    // Every pass needs a stage and its pass-end record; a pass holds at most
    // one stage per layer and argument, so a larger count than that is
    // never reached and the pass count is bounded by the layers.
    for (uint32_t p = 0; p <= pass; ++p)
        if (stageCounts[p] < 2)
            return false;
    if (pass >= 2 * layerCount)
        return false;

    SplitState state;
    state.pass = pass;
    state.stages = stages;
    state.capacity = capacity;

    uint32_t base = 0;
    while (base < layerCount) {
        Group group = ScanGroup(base, layerCount, ops, flags);
        if (!group.count)
            return false;  // only a broken first layer: nothing to place
        GroupBits& bits = group.bits;
        bool groupReachesEnd = base + group.count == layerCount;
        // A pass can run on into another group; only the group that opens it sets how it is
        // blended.
        if (state.currentStage == 0)
            state.loadOp = ops[base];
        state.loadReversedOp = GR_TEXOP_LOAD;

        while (bits.Any()) {
            uint32_t stageCount = stageCounts[state.currentPass];
            uint32_t stageAtStart = state.currentStage;
            bool reordered = false;

            // A texture layer with an argument is sampled first.
            if (state.currentStage == 0 && (bits.texture & bits.argument)) {
                // Example: ops 0 and 13 with GR_TEXFLAG_ADD_ARG on layer 1 mean layer 0 times
                // (layer 1 + argument). Layer 1 goes to stage 0 with colorOp 3, then layer 0
                // follows in stage 1 by op 13, the reverse of 13. In list order the argument would
                // be added to the product instead.
                uint32_t l;
                if (bits.nonCommutativeColor) {
                    ASSERT_TEXT(bits.nonCommutativeColor == LowBit(bits.nonCommutativeColor),
                                "bits->nonCommutativeColor == MathLowBitValue(bits->nonCommutativeColor)");
                    ASSERT_TEXT(bits.nonCommutativeColor & bits.texture,
                                "bits->nonCommutativeColor & bits->texture");
                    l = LowIndex(bits.nonCommutativeColor);
                } else {
                    l = LowIndex(bits.texture & bits.argument);
                }
                bool place = true;
                // Reordering swaps with the group's first layer, so only
                // while that layer is still to be placed (a group can span
                // passes).
                if (l != 0 && GrTexOpIsLoad(ops[base]) && (bits.texture & 1)) {
                    uint32_t reversed = GrTexOpReversed(ops[base + l]);
                    // The first layer must later be able to combine by the
                    // reversed op: without one, or without room for both
                    // stages, the layers keep their order.
                    if (!ALWAYS_TEXT(reversed != GR_TEXOPS, "loadReversedOp != GR_TEXOPS") ||
                        (reversed >= 16 && stageCount < 3)) {
                        place = false;
                    } else {
                        reordered = true;
                        state.loadReversedOp = reversed;
                    }
                }
                if (place && (bits.texture & (1u << l))) {
                    uint32_t layerFlags = flags[base + l];
                    int32_t colorOp = (int32_t)ArgOp(layerFlags);
                    bool ordered = (reordered && GrTexOpIsOrdered(state.loadReversedOp)) ||
                                   GrTexOpIsOrdered(state.loadOp);
                    Emit(&state, colorOp, ordered ? colorOp : GR_TEXOP_KEEP, layerFlags, (int32_t)(base + l));
                    uint32_t clear = ~(1u << l);
                    bits.texture &= clear;
                    bits.argument &= clear;
                    bits.nonCommutativeColor &= clear;
                }
            }

            // The lowest layer left that is not held back.
            uint32_t free = (bits.texture | bits.textureless) & ~bits.nonCommutativeColor;
            // The last slot stays free for the pass-end record: of 4 allowed records, stages 0 to
            // 2 take layers.
            if (state.currentStage + 1 != stageCount && free) {
                uint32_t l = LowIndex(free);
                uint32_t layerFlags = flags[base + l];
                uint32_t op = ops[base + l];
                bool textured = (bits.texture >> l) & 1;
                int32_t colorOp, alphaOp;
                if (state.currentStage == 0) {
                    colorOp = GR_TEXOP_LOAD;
                    alphaOp = GrTexOpIsOrdered(state.loadOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP;
                } else {
                    // After a swap the first layer must follow at once in stage 1, since the
                    // reversed op exchanges just these two operands.
                    ASSERT_TEXT(GrTexOpIsLoad(op) || state.currentStage != 1 ||
                                    state.loadReversedOp == GR_TEXOP_LOAD,
                                "CheckLoadOp(colorOp) || state->currentStage != 1 || "
                                "state->loadReversedOp == GR_TEXOP_LOAD");
                    // An overtaken first layer with op 0 combines by the reversed op; without a
                    // swap loadReversedOp is still GR_TEXOP_LOAD and changes nothing.
                    colorOp = (int32_t)(op == GR_TEXOP_LOAD ? state.loadReversedOp : op);
                    alphaOp = GR_TEXOP_KEEP;
                }
                Emit(&state, colorOp, alphaOp, layerFlags, textured ? (int32_t)(base + l) : -1);
                if (textured)
                    bits.texture &= ~(1u << l);
                else
                    bits.textureless &= ~(1u << l);
            }

            // An argument left over after every texture is placed.
            uint32_t args = bits.argument & ~bits.nonCommutativeColor;
            bool onlyHeldBackTextures = !(bits.texture & ~bits.nonCommutativeColor);
            // Example with room for 5 records: ops 0, 13, 13 and GR_TEXFLAG_MODULATE_ARG on layers
            // 1 and 2. Layer 1 takes its argument along in stage 0, layers 0 and 2 follow, and
            // layer 2's argument gets stage 3 without a texture. Stage 1 after a swap is barred
            // because it belongs to the group's first layer.
            if (state.currentStage + 1 != stageCount && onlyHeldBackTextures && args &&
                !(state.currentStage == 1 && state.loadReversedOp != GR_TEXOP_LOAD)) {
                uint32_t l = LowIndex(args);
                uint32_t layerFlags = flags[base + l];
                int32_t colorOp, alphaOp;
                if (state.currentStage == 0) {
                    colorOp = GR_TEXOP_LOAD;
                    if (!(layerFlags & (GR_TEXFLAG_ADD_ARG | GR_TEXFLAG_DXTL | GR_TEXFLAG_MODULATE_ARG)))
                        ASSERT_TEXT(layerFlags & GR_TEXFLAG_MODULATE_2X_ARG, "layerFlags & GR_TEXFLAG_MODULATE_2X_ARG");
                    // An argument that opens a pass combines with what earlier passes drew, so its
                    // own op becomes the blend op.
                    state.loadOp = ArgOp(layerFlags);
                    alphaOp = GrTexOpIsOrdered(state.loadOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP;
                } else {
                    colorOp = (int32_t)ArgOp(layerFlags);
                    alphaOp = GR_TEXOP_KEEP;
                }
                Emit(&state, colorOp, alphaOp, layerFlags, -1);
                uint32_t clear = ~(1u << l);
                bits.textureless &= clear;
                bits.argument &= clear;
                bits.nonCommutativeColor &= clear;
            }

            // Nothing the rules allow fits a pass's first stage: the lowest
            // layer is sampled plainly, its argument left for a later stage.
            if (state.currentStage == 0 && (bits.texture | bits.textureless)) {
                uint32_t l = LowIndex(bits.texture | bits.textureless);
                bool textured = (bits.texture >> l) & 1;
                Emit(&state, GR_TEXOP_LOAD, GrTexOpIsOrdered(state.loadOp) ? GR_TEXOP_LOAD : GR_TEXOP_KEEP,
                     flags[base + l], textured ? (int32_t)(base + l) : -1);
                bits.texture &= ~(1u << l);
                bits.textureless &= ~(1u << l);
                // With the held-back bit gone, the argument step above can place this layer's
                // argument.
                bits.nonCommutativeColor &= ~(1u << l);
            }

            uint32_t rest = bits.texture | bits.argument;
            bool placed = state.currentStage != stageAtStart;
            // Held-back layers need a stage 0, so the pass ends when just those are left. A pass
            // blended by an op that is not a load also ends with its group, since (frame + a)
            // times b is not frame + (a times b).
            bool endPass = state.currentStage + 1 >= stageCount ||
                           (rest && rest == bits.nonCommutativeColor) ||
                           (!GrTexOpIsLoad(state.loadOp) && (!Continues(state.loadOp) || !rest)) ||
                           (groupReachesEnd && !rest) || (group.endedAtNewPass && !rest) || state.sawNewPass;
            // Input the rules cannot place ends the pass rather than spin.
            if (!placed && !endPass && bits.Any())
                endPass = true;
            if (!endPass)
                continue;
            if (state.currentStage == 0)
                return false;  // a pass without a stage would never get further

            // The pass-end record.
            Emit(&state, (int32_t)state.loadOp, GR_TEXOPS, 0, -1);
            if (state.currentPass == state.pass && state.currentStage <= state.capacity) {
                DdiStageDef& end = stages[state.currentStage - 1];
                end.texFlags = (state.sawNewPass ? GR_TEXFLAG_NEW_PASS : 0) |
                               (state.sawSticky ? GR_TEXFLAG_PASS_STICKY : 0);
            }
            bits.textureless &= ~1u;
            uint32_t records = state.currentStage;
            // A replayed pass must come out at exactly the count its own call returned; layers or
            // counts changed between calls show up here.
            if (state.currentPass != state.pass && records != stageCounts[state.currentPass]) {
                ASSERT_TEXT(false, "(state.currentPass == state.pass) || "
                                   "(state.currentStage == stageCount[state.currentPass])");
                return false;
            }
            if (records > stageCounts[state.currentPass]) {
                ASSERT_TEXT(false, "state.currentStage <= stageCount[state.currentPass]");
                return false;
            }
            bool last = !rest && groupReachesEnd && !bits.textureless;
            if (state.currentPass == state.pass) {
                if (state.overflow)
                    return false;
                // The device limit gives way to the exact count, which replays for later passes
                // compare against.
                stageCounts[pass] = records;
                *isLastPass = last;
                return true;
            }
            if (last)
                return false;  // the layers end before the requested pass
            state.currentStage = 0;
            state.loadReversedOp = GR_TEXOP_LOAD;
            state.sawNewPass = false;
            // The rest of a split group blends onto the frame buffer by the op of the group's last
            // layer. If the group is finished, the next one overwrites this when it opens the
            // pass.
            state.loadOp = ops[base + group.count - 1];
            ++state.currentPass;
            if (state.currentPass > state.pass)
                return false;
        }
        base += group.count;
    }
    return false;
}

// Material constants.

namespace {

struct MatConst {
    CHashLink m_hashLink;
    // A copy made by StrDup and owned by the record.
    char*     m_name;
    uint32_t  m_index;
    uint32_t  m_registers;
};

// byIndex owns the records, and a record's position there is its index, so entries must not be
// removed or reordered. The table links the same records by name hash.
struct MatConstRegistry {
    THashTable<MatConst> table{offsetof(MatConst, m_hashLink)};
    TArray<MatConst*>    byIndex;

    ~MatConstRegistry() {
        for (MatConst* record : byIndex) {
            MemFree(record->m_name);
            delete record;
        }
    }
};

MatConstRegistry& Registry() {
    // Built on the first call, so static initialisers in other files can already register
    // constants.
    static MatConstRegistry s_registry;
    return s_registry;
}

}  // namespace

uint32_t GrMatConstRegister(const char* name, uint32_t registerCount) {
    if (!ALWAYS(name))
        name = "";
    MatConstRegistry& registry = Registry();
    uint32_t hash = StrHash(name);
    // Names are compared as well, because different names can share a hash.
    MatConst* record = registry.table.Find(hash, [&](const MatConst* c) { return !StrCmp(c->m_name, name); });
    if (record) {
        if (record->m_registers != registerCount) {
            LogMsg(LOG_WARNING, "Constant %s already specified as %u registers not %u.", name, record->m_registers,
                   registerCount);
            // 4 registers followed by 2 gives 2; a later 4 logs again and leaves it at 2.
            if (registerCount < record->m_registers)
                record->m_registers = registerCount;
        }
        return record->m_index;
    }
    record = new MatConst;
    record->m_name = StrDup(name);
    // Read before the record is added, so it equals the position the record gets in byIndex.
    record->m_index = registry.byIndex.Count();
    record->m_registers = registerCount;
    registry.table.Add(record, hash);
    registry.byIndex.Add(record);
    return record->m_index;
}

// More than a lookup: an unknown name is registered with 1 register, and a name known with 4 logs
// the warning and drops to 1.
uint32_t GrMatConstGetIndex(const char* name) { return GrMatConstRegister(name, 1); }

const char* GrMatConstGetName(uint32_t index) {
    MatConstRegistry& registry = Registry();
    return index < registry.byIndex.Count() ? registry.byIndex[index]->m_name : "";
}

uint32_t GrMatConstGetRegisterCount(uint32_t index) {
    MatConstRegistry& registry = Registry();
    // 0 marks an index that was never handed out.
    return index < registry.byIndex.Count() ? registry.byIndex[index]->m_registers : 0;
}
