/*
 * Builds graphics materials from a geometry's layered and binary material data and shares them
 * between instances as counted sets. An instance build loads its textures, then acquires one set
 * for its effect word and one for the alpha key; a set with the same key, flags and replacement
 * textures is reused, else a new one is built. Sets hang in their geometry's list, and unused ones
 * also in a common idle list that a clock trims. Refreshing copies the materials of the fitting
 * set to the submodels. The shared colour textures and solid materials must exist before a set is
 * built, which acquiring ensures.
 */
#include "engine/model/mdlmat.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdleffect.h"
#include "engine/model/mdlroute.h"

#include <math.h>
#include <string.h>

namespace {

// The position in this table is the index IMdlColorTexture takes, so the order has to agree with
// the MDL_COLOR_ values.
constexpr uint32_t s_colors[MDL_COLORS] = {
    0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF003000, 0xFF300000, 0xFFFFFFFF,
    0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF, 0xFFFF0000, 0xFF00FF00,
};

struct Statics {
    bool               initialized = false;
    HGrTexture         colors[MDL_COLORS] = {};
    HGrMaterial        solids[MDL_SOLIDS] = {};
    HGrMaterial        flatWhite = nullptr;
    HGrMaterialProgram glow = nullptr;
    int32_t            clock = 0;
    int32_t            forceReady = 0;
    unsigned           setCount = 0;
    // Sets without holders, appended as they are released, so the one idle longest is at the head.
    TList<MdlMtlSet>   idle{LinkOffsetOf(&MdlMtlSet::idleLink)};
};

Statics& S() {
    static Statics s_statics;
    return s_statics;
}

// The local texture handle is closed once the material has been created with it; the caller owns
// only the material.
HGrMaterial Solid(uint32_t color, uint32_t op, uint32_t layerFlags, uint32_t mtlFlags) {
    HGrTexture texture = GrBuildColorTexture(color);
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, mtlFlags, 0);
    HandleClose(texture);
    return material;
}

// A set closes every material it lists, so a shared material must enter it as a handle of its own.
// Null passes through.
HGrMaterial Duplicate(HGrMaterial material) { return material ? (HGrMaterial)HandleDuplicate(material) : nullptr; }

// The result is part of what identifies a set: an instance whose textures have become ready no
// longer matches the set built while they were not. With only MDL_INST_LOAD_FLAG set and nothing
// forced, the result is 0x102.
uint32_t MaterialFlags(uint32_t instFlags) {
    uint32_t flags = 0;
    if (!(instFlags & MDL_INST_TEXTURES_READY) && !S().forceReady)
        flags |= 2;
    if (instFlags & MDL_INST_MTL_0x40)
        flags |= 0x1000;
    if (instFlags & MDL_INST_LOAD_FLAG)
        flags |= 0x100;
    if (instFlags & MDL_INST_MTL_0x100)
        flags |= 0x800;
    return flags;
}

// Takes the set out of both lists before deleting it, so it can be called from the idle trim as
// well as from the geometry's release. The effect array is freed, but not the entries it points
// to.
void DestroySet(MdlMtlSet* set) {
    ASSERT_TEXT(!set->refCount, "!refCount");
    for (uint32_t i = 0; i < set->mtlCount; ++i)
        HandleCloseSafe(set->mtls[i]);
    MemFree(set->mtls);
    MemFree(set->constFirst);
    MemFree(set->constEnd);
    MemFree((void*)set->effect);
    if (set->table)
        IMdlEffectDataRelease(set->table);
    set->geomLink.Unlink();
    set->idleLink.Unlink();
    --S().setCount;
    delete set;
}

// The layers of a layered material with their textures chosen.
void TakeLayers(CModelGeom* geom, const MdlLayeredMtl& mtl, const HGrTexture* blitTexs, bool mipView,
                MdlLayers* l) {
    const MdlLayeredMtls& m = geom->m_layeredMtls;
    HGrTexture* mips = mipView ? IMdlMipTextures(geom) : nullptr;
    l->count = 0;
    // File data: a material of more layers than a material may have keeps its first ones.
    for (uint32_t k = 0; k < mtl.shaderCount && k < MDLEXP_MAX_MTL_SHADERS - 1; ++k) {
        // The stage arrays run in parallel and are shared by all layered materials: with
        // firstStage 6, layer 2 reads entry 8 of each.
        uint32_t s = mtl.firstStage + k;
        HGrTexture texture;
        if (mipView) {
            uint32_t path = m.texPathIndex[s] & 0x7F;
            texture = path < geom->m_texturePaths.count && mips ? mips[path] : IMdlColorTexture(MDL_COLOR_PLACEHOLDER);
        } else {
            texture = IMdlMtlChooseTexture(geom, m.texPathIndex[s], m.blitSlot[s], blitTexs);
        }
        l->Add(texture, m.texOp[s], m.texFlags[s], m.texArray[s], (int32_t)m.texTransform[s]);
    }
}

// Null means that no program material could be made, and the callers go on to plain layers.
HGrMaterial ProgramOrNull(const MdlLayeredMtl& mtl, const MdlLayers& l, uint32_t flags, uint32_t sortOrder,
                          uint32_t effectFlags, bool translucent) {
    if (mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2)
        return IMdlMtlCreateProgram(l, flags, sortOrder, effectFlags, translucent);
    ASSERT_TEXT(!mtl.pixelShaderId, "No valid case for switch variable 'mtlData->pixelShaderId'");
    return nullptr;
}

// The effect-aware layered material for an effect word (0: none).
HGrMaterial EffectLayered(CModelGeom* geom, const MdlLayeredMtl& mtl, uint32_t key, const HGrTexture* blitTexs,
                          uint32_t setFlags, uint32_t reserved, const MdlEffectData* table, uint32_t* contributed) {
    MdlLayers l;
    TakeLayers(geom, mtl, blitTexs, false, &l);
    const MdlEffectLayered* record = nullptr;
    // The effect is skipped for word 0, for sort order 11, and when the first layer's operation is
    // 3; such materials are built from their own layers.
    if (key && mtl.sortOrder != 11 && l.count && l.op[0] != 3) {
        // The lookup gets the layers by pointer and may alter them, so it has to run before the
        // material is created from them.
        if (!IMdlEffectFindLayered(table, key, &l, reserved, contributed, &record)) {
            LogMsg(LOG_NOTE, "no effect found for 0x%x", key);
            return Duplicate(IMdlEffectFallbackMaterial());
        }
    }
    const uint32_t flags = mtl.grFlags | setFlags;
    HGrMaterial material = ProgramOrNull(mtl, l, flags, mtl.sortOrder, record ? record->flags : 0, false);
    if (!material)
        material = IMdlMtlCreateLayers(l, flags, mtl.sortOrder);
    ASSERT_TEXT(material, "material");
    return material;
}

// Tries the forms in order and takes the first that succeeds: program, stages, two-layer blend,
// translucent. Only the program is given sort order 15; the others keep the material's own. The
// last resort is the ordinary layered material with effect word 0, which does no effect lookup.
HGrMaterial AlphaLayered(CModelGeom* geom, const MdlLayeredMtl& mtl, const HGrTexture* blitTexs, uint32_t setFlags,
                         uint32_t reserved, const MdlEffectData* table, uint32_t* contributed) {
    MdlLayers l;
    TakeLayers(geom, mtl, blitTexs, false, &l);
    const uint32_t flags = mtl.grFlags | setFlags;
    HGrMaterial material = ProgramOrNull(mtl, l, flags, 15, 0, true);
    if (!material)
        material = IMdlMtlCreateStages(l, flags, mtl.sortOrder);
    if (!material)
        material = IMdlMtlCreateBlend2(l, flags, mtl.sortOrder);
    if (!material)
        material = IMdlMtlCreateTranslucent(l, flags, mtl.sortOrder);
    if (!material)
        material = EffectLayered(geom, mtl, 0, blitTexs, setFlags, reserved, table, contributed);
    return material;
}

HGrMaterial ExtraLayer(CModelGeom* geom, const MdlLayeredMtl& mtl, const HGrTexture* blitTexs, uint32_t setFlags) {
    MdlLayers l;
    TakeLayers(geom, mtl, blitTexs, false, &l);
    const uint32_t flags = setFlags | 0x10;
    if (mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2) {
        // Extended as a copy: if the program fails, the code below starts from the unextended
        // layers and does not add the black one twice.
        MdlLayers extended = l;
        extended.Add(IMdlColorTexture(MDL_COLOR_BLACK0), 1, 0, -1, 0);
        if (HGrMaterial material = IMdlMtlCreateProgram(extended, flags, mtl.sortOrder, 0, false))
            return material;
    } else {
        ASSERT_TEXT(!mtl.pixelShaderId, "No valid case for switch variable 'mtlData->pixelShaderId'");
    }
    HGrMaterial material;
    // A first layer with a nonzero operation keeps the layers and gets a black one on top. With
    // operation 0 they are replaced by one white layer that takes over the first layer's settings.
    // Both use sort order 0 and leave out the material's own flags.
    if (l.count && l.op[0] != 0) {
        l.Add(IMdlColorTexture(MDL_COLOR_BLACK0), 1, 0, -1, 0);
        material = IMdlMtlCreateLayers(l, flags, 0);
    } else {
        MdlLayers single;
        single.Add(IMdlColorTexture(MDL_COLOR_WHITE), l.op[0], l.flags[0], l.array[0], l.transform[0]);
        material = IMdlMtlCreateLayers(single, flags, 0);
    }
    ASSERT_TEXT(material, "material");
    return material;
}

HGrMaterial MipLayered(CModelGeom* geom, const MdlLayeredMtl& mtl) {
    MdlLayers l;
    TakeLayers(geom, mtl, nullptr, true, &l);
    // Applied to each layer after the textures are chosen, so the stage flags from the file stay
    // set beside it.
    for (uint32_t i = 0; i < l.count; ++i)
        l.flags[i] |= 0x10000;
    HGrMaterial material = IMdlMtlCreateLayers(l, mtl.grFlags, mtl.sortOrder);
    ASSERT_TEXT(material, "mtl");
    return material;
}

// Uses the same material file, transforms and flags as the normal binary material and exchanges
// only the textures for their mip views. A path index beyond the texture list, or missing mip
// views, gives the placeholder.
HGrMaterial MipBinary(CModelGeom* geom, uint32_t index) {
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    const MdlBinaryMtl& mtl = b.mtls[index];
    HGrTexture* mips = IMdlMipTextures(geom);
    HGrTexture textures[256];
    int32_t transforms[256];
    for (uint32_t t = 0; t < mtl.textureCount; ++t) {
        uint32_t path = b.textures[mtl.firstTexture + t].pathWord & 0x7F;
        textures[t] = path < geom->m_texturePaths.count && mips ? mips[path] : IMdlColorTexture(MDL_COLOR_PLACEHOLDER);
    }
    for (uint32_t t = 0; t < mtl.texTransformCount; ++t)
        transforms[t] = (int32_t)b.texTransforms[mtl.firstTexTransform + t].slot;
    return IMdlMtlCreateFromFile(geom->m_name, geom->m_materialPaths.strings[mtl.fileIndex], mtl.textureCount,
                                 textures, mtl.texTransformCount, transforms, mtl.grFlags);
}

// The constants of binary material i that the surface animation writes.
void RecordConsts(CModelGeom* geom, MdlMtlSet* set, uint32_t i, uint32_t key) {
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    const MdlBinaryMtl& mtl = b.mtls[i];
    // Binary materials come after the layered ones in a set. The range from constFirst to constEnd
    // is half open and points into the one constIndex list that all materials of the set share;
    // layered materials keep the empty range 0 to 0.
    const uint32_t at = geom->m_layeredMtls.count + i;
    set->constFirst[at] = set->constIndex.Count();
    const MdlEffectEntry* entry = set->effect[at];
    if (key == MODEL_MTLKEY_EXTRA_LAYER) {
        // none
    } else if (entry) {
        // With an effect entry, only parameters of type 4 count, and their value is relative to
        // the material's first constant: value 3 with firstConst 10 records constant 13.
        for (uint32_t p = 0; p < entry->paramCount; ++p) {
            if (MdlRead32(entry->paramTypes + 4 * p) != 4)
                continue;
            // Summed in 64 bits, so a huge value from the data fails the range test instead of
            // wrapping round to a small index. A refused index is recorded as 0, except under the
            // alpha key, where it is dropped.
            uint64_t index = (uint64_t)MdlRead32(entry->paramValues + 4 * p) + mtl.firstConst;
            if (index < b.constCount)
                set->constIndex.Add((uint32_t)index);
            else if (key != MODEL_MTLKEY_ALPHA)
                set->constIndex.Add(0);
        }
    } else if (key != MODEL_MTLKEY_ALPHA && key != MODEL_MTLKEY_FLAT_VIEW) {
        // Without an effect entry, the material's whole constant range is recorded, cut off at the
        // end of the constant table.
        for (uint32_t c = mtl.firstConst; c < mtl.endConst && c < b.constCount; ++c)
            set->constIndex.Add(c);
    }
    set->constEnd[at] = set->constIndex.Count();
}

MdlMtlSet* BuildSet(CModelGeom* geom, uint32_t key, const HGrTexture* blitTexs, uint32_t mtlFlags,
                    uint32_t reserved) {
    const uint32_t layered = geom->m_layeredMtls.count, binary = geom->m_binaryMtls.count;
    MdlMtlSet* set = new MdlMtlSet;
    ++S().setCount;
    set->geom = geom;
    set->key = key;
    memcpy(set->keyBlit, blitTexs, sizeof(set->keyBlit));
    set->mtlFlags = mtlFlags;
    set->mtlCount = layered + binary;
    // At least one entry, so the arrays exist even for a geometry without materials.
    const uint32_t n = set->mtlCount ? set->mtlCount : 1;
    set->mtls = MEM_NEW_ZERO(HGrMaterial, n);
    set->constFirst = MEM_NEW_ZERO(uint32_t, n);
    set->constEnd = MEM_NEW_ZERO(uint32_t, n);
    set->effect = (const MdlEffectEntry**)MEM_NEW_ZERO(void*, n);
    MdlEffectData* table = IMdlEffectTable(geom->m_geometryFlags & MODEL_GEOMETRY_FLAG_NO_FILE_ID
                                               ? MDL_EFFECT_TABLE_ALTERNATE
                                               : MDL_EFFECT_TABLE_NORMAL);
    if (table) {
        // The set holds a reference of its own on the table, which DestroySet gives back.
        IMdlEffectDataAddRef(table);
        set->table = table;
    }
    // This flag reaches whatever flag word the set is acquired with; IMdlInstanceMtlsBuild passes
    // a scratch copy for the alpha set to keep it off the instance.
    if (key == MODEL_MTLKEY_ALPHA)
        set->contributed |= MDL_INST_REFRESH;

    for (uint32_t i = 0; i < layered; ++i) {
        const MdlLayeredMtl& mtl = geom->m_layeredMtls.mtls[i];
        if (mtl.shaderCount >= MDLEXP_MAX_MTL_SHADERS)
            LogMsg(LOG_WARNING, "Model '%S': material %u has %u layers; the first %u are used", geom->m_name, i,
                   mtl.shaderCount, MDLEXP_MAX_MTL_SHADERS - 1);
        HGrMaterial material;
        if (!mtl.shaderCount) {
            // File data: a material without layers draws plain white.
            set->mtls[i] = Duplicate(S().solids[MDL_SOLID_WHITE]);
            continue;
        }
        // The special keys share one number space with effect words, so any value not listed here
        // is taken as an effect word, 0 meaning no effect.
        switch (key) {
        case MODEL_MTLKEY_ALPHA:
            material = AlphaLayered(geom, mtl, blitTexs, mtlFlags, reserved, table, &set->contributed);
            break;
        case MODEL_MTLKEY_EXTRA_LAYER: material = ExtraLayer(geom, mtl, blitTexs, mtlFlags); break;
        case MODEL_MTLKEY_MIP_VIEW: material = MipLayered(geom, mtl); break;
        case MODEL_MTLKEY_FLAT_VIEW: material = Duplicate(IMdlFlatWhiteMaterial()); break;
        default:
            material = EffectLayered(geom, mtl, key, blitTexs, mtlFlags, reserved, table, &set->contributed);
            break;
        }
        ASSERT_TEXT(material, "newMtls->mtls[i]");
        set->mtls[i] = material;
    }
    // Stored after the layered materials, so a geoset's material index runs through both kinds:
    // with 3 layered ones, binary material 0 is index 3.
    for (uint32_t i = 0; i < binary; ++i) {
        HGrMaterial material;
        const MdlEffectEntry* entry = nullptr;
        if (key == MODEL_MTLKEY_MIP_VIEW) {
            material = MipBinary(geom, i);
            ASSERT_TEXT(material, "newMtls->mtls[m_layeredMtls.mtlCount + i]");
        } else if (key == MODEL_MTLKEY_FLAT_VIEW) {
            material = Duplicate(IMdlFlatWhiteMaterial());
        } else {
            material = IMdlMtlCreateBinary(geom, i, table, key, blitTexs, mtlFlags, &entry);
            // Only a real effect word can get here. If its layered record has flag 1, the instance
            // is marked so that IMdlRefreshMaterials stays with the opaque set whatever the alpha
            // is.
            if (key != MODEL_MTLKEY_ALPHA && key != MODEL_MTLKEY_EXTRA_LAYER && key) {
                int32_t at = IMdlEffectFind(table, key);
                if (at >= 0 && (table->layered[at].flags & 1))
                    set->contributed |= MDL_INST_OPAQUE_COLOR;
            }
        }
        set->mtls[layered + i] = material;
        set->effect[layered + i] = entry;
        RecordConsts(geom, set, i, key);
    }
    return set;
}

// Replaces the set the pointer holds and moves the contributed flags.
void Hold(CModelGeom* geom, MdlMtlSet* set, MdlMtlSet** slot, uint32_t* instFlags) {
    // The new set is already counted when the old one is released, so acquiring the same set again
    // never drops it to zero. The old set's flags are cleared before the release, which may
    // destroy it, and before the new ones are set, so a flag both contribute survives.
    MdlMtlSet* old = *slot;
    if (old) {
        *instFlags &= ~old->contributed;
        IMdlMtlSetRelease(old->geom ? old->geom : geom, old);
    }
    *instFlags |= set->contributed;
    *slot = set;
}

}  // namespace

MdlGeomLooks* IMdlGeomLooks(CModelGeom* geom) {
    if (!geom->m_looks) {
        // Installed no later than the first record, so the geometry's teardown can reach the
        // function that frees it.
        g_mdlGeomLooksFree = IMdlGeomLooksFree;
        geom->m_looks = new MdlGeomLooks;
    }
    return geom->m_looks;
}

void IMdlGeomLooksFree(CModelGeom* geom) {
    MdlGeomLooks* looks = geom->m_looks;
    if (!looks)
        return;
    // Each pass removes the head, either by destroying it or by unlinking it, which is what ends
    // the loop.
    while (MdlMtlSet* set = looks->sets.Head()) {
        if (!set->refCount) {
            DestroySet(set);
        } else {
            // A holder outlives the contents: the set stays whole until its last release.
            set->geom = nullptr;
            set->geomLink.Unlink();
        }
    }
    for (uint32_t i = 0; i < looks->texCount; ++i) {
        if (looks->baseTexs)
            HandleCloseSafe(looks->baseTexs[i]);
        if (looks->mipTexs)
            HandleCloseSafe(looks->mipTexs[i]);
    }
    for (uint32_t i = 0; i < MODEL_NUM_TEX_BLITIDS; ++i) {
        HandleCloseSafe(looks->slotSource[i]);
        HandleCloseSafe(looks->slotSecond[i]);
    }
    MemFree(looks->baseTexs);
    MemFree(looks->mipTexs);
    delete looks;
    geom->m_looks = nullptr;
}

// The first effect is the lowest byte: effects 1, 2, 3, 4 give 0x04030201.
uint32_t IMdlEffectWord(const MdlInstanceMtls* inst) {
    return (uint32_t)inst->effects[0] | (uint32_t)inst->effects[1] << 8 | (uint32_t)inst->effects[2] << 16 |
           (uint32_t)inst->effects[3] << 24;
}

// Replaces the set in the caller's pointer, releasing the one it held. The replacement textures
// are compared as handles, so equal images under different handles make separate sets.
void IMdlMtlSetAcquire(CModelGeom* geom, uint32_t key, const HGrTexture* blitTexs, uint32_t reservedTransform,
                       MdlMtlSet** set, uint32_t* instFlags) {
    if (!ALWAYS_TEXT(blitTexs, "blitTexs") || !geom || !set || !instFlags)
        return;
    if (!S().initialized)
        IMdlTexInitialize();
    const uint32_t mtlFlags = MaterialFlags(*instFlags);
    MdlGeomLooks* looks = IMdlGeomLooks(geom);
    for (MdlMtlSet* s = looks->sets.Head(); s; s = looks->sets.Next(s)) {
        if (s->key != key || s->mtlFlags != mtlFlags || memcmp(s->keyBlit, blitTexs, sizeof(s->keyBlit)))
            continue;
        // A set taken up again must leave the idle list, or the next trim would destroy it while
        // it is held.
        if (!s->refCount)
            s->idleLink.Unlink();
        ++s->refCount;
        Hold(geom, s, set, instFlags);
        return;
    }
    // The count is not raised here as it is for a found set: a new set has to arrive with its
    // holder's reference already counted.
    MdlMtlSet* built = BuildSet(geom, key, blitTexs, mtlFlags, reservedTransform);
    looks->sets.LinkTail(built);
    Hold(geom, built, set, instFlags);
}

// At zero the set is not destroyed but stamped with the clock and put in the idle list, still
// findable through its geometry. Only a set whose geometry has gone is destroyed at once, since no
// later acquire could find it.
void IMdlMtlSetRelease(CModelGeom* geom, MdlMtlSet* set) {
    if (!set)
        return;
    if (!ALWAYS_TEXT(set->refCount, "mtl->refCount"))
        return;
    --set->refCount;
    if (!set->geom) {
        // Its geometry's contents went while it was held.
        if (!set->refCount)
            DestroySet(set);
        return;
    }
    MdlGeomLooks* looks = geom ? geom->m_looks : nullptr;
    ASSERT_TEXT(looks && set->geomLink.IsLinked(), "m_lMtls.IsLinked(mtl)");
    if (looks)
        looks->sets.LinkTail(set);
    if (!set->refCount) {
        set->releaseTime = S().clock;
        S().idle.LinkTail(set);
    }
}

void IMdlMtlSetTrim(int32_t step) {
    Statics& s = S();
    // Added in 64 bits so that overflow can be seen. The clock then restarts at 0 and all idle
    // sets go, because their stamps would lie ahead of it.
    int64_t clock = (int64_t)s.clock + step;
    if (clock < 0 || clock > INT32_MAX) {
        s.clock = 0;
        IMdlMtlSetFlushIdle();
        return;
    }
    s.clock = (int32_t)clock;
    // As the list is in order of release, the first set still within its retention ends the
    // search. A set released at clock 100 goes with the first trim that brings the clock to 100
    // plus MDL_MTL_SET_RETENTION.
    while (MdlMtlSet* set = s.idle.Head()) {
        if ((int64_t)s.clock - set->releaseTime < MDL_MTL_SET_RETENTION)
            break;
        DestroySet(set);
    }
}

void IMdlMtlSetFlushIdle() {
    while (MdlMtlSet* set = S().idle.Head())
        DestroySet(set);
}

int32_t IMdlMtlSetGetClock() { return S().clock; }
unsigned IMdlMtlSetGetCount() { return S().setCount; }
unsigned IMdlMtlSetGetIdleCount() {
    unsigned n = 0;
    for (MdlMtlSet* s = S().idle.Head(); s; s = S().idle.Next(s))
        ++n;
    return n;
}

// May run only once until IMdlTexShutdown; a second call would overwrite handles that are still
// open, so it is refused.
void IMdlTexInitialize() {
    Statics& s = S();
    if (!ALWAYS_TEXT(!s.initialized, "!s_texInitialized"))
        return;
    for (uint32_t i = 0; i < MDL_COLORS; ++i)
        s.colors[i] = GrBuildColorTexture(s_colors[i]);
    s.solids[MDL_SOLID_RED] = Solid(0xFFFF0000, 0, 0, 0x80);
    s.solids[MDL_SOLID_GREEN] = Solid(0xFF00FF00, 0, 0, 0x80);
    s.solids[MDL_SOLID_WHITE] = Solid(0xFFFFFFFF, 0, 0, 0x80);
    s.solids[MDL_SOLID_WHITE_NEW_PASS] = Solid(0xFFFFFFFF, 0, 0x400000, 0x80);
    s.solids[MDL_SOLID_EFFECT_FALLBACK] = Solid(0xFFFFFFFF, 0, 0x400062, 0x80);
    s.solids[MDL_SOLID_RED_60] = Solid(0x60FF0000, 7, 0, 0x80);
    s.solids[MDL_SOLID_GREEN_60] = Solid(0x6000FF00, 7, 0, 0x80);
    s.solids[MDL_SOLID_BLUE_60] = Solid(0x600000FF, 7, 0, 0x80);
    s.flatWhite = Solid(0xFFFFFFFF, 7, 0x1A, 0);
    MdlBuiltinBytes glow = IMdlGlowProgramCode();
    s.glow = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, glow.bytes, glow.data, MDL_GLOW_CONSTANTS, g_mdlGlowConstants);
    s.initialized = true;
}

// Pointers are cleared as they are closed, so the set-up can run again afterwards. The idle sets
// go too, giving up their references on the effect tables; sets still held remain until their
// holders release them.
void IMdlTexShutdown() {
    Statics& s = S();
    for (HGrTexture& t : s.colors) {
        HandleCloseSafe(t);
        t = nullptr;
    }
    for (HGrMaterial& m : s.solids) {
        HandleCloseSafe(m);
        m = nullptr;
    }
    HandleCloseSafe(s.flatWhite);
    s.flatWhite = nullptr;
    HandleCloseSafe(s.glow);
    s.glow = nullptr;
    s.initialized = false;
    ModelEffectsDestroy(MDL_EFFECT_TABLE_NORMAL);
    ModelEffectsDestroy(MDL_EFFECT_TABLE_ALTERNATE);
    IMdlMtlSetFlushIdle();
}

bool IMdlTexIsInitialized() { return S().initialized; }

// Counted, so each call with true needs one with false.
void ModelMtlForceReady(bool on) { S().forceReady += on ? 1 : -1; }

HGrTexture IMdlColorTexture(uint32_t index) { return index < MDL_COLORS ? S().colors[index] : nullptr; }
HGrMaterial IMdlEffectFallbackMaterial() { return S().solids[MDL_SOLID_EFFECT_FALLBACK]; }
HGrMaterial IMdlFlatWhiteMaterial() { return S().flatWhite; }
HGrMaterial IMdlSolidMaterial(uint32_t index) { return index < MDL_SOLIDS ? S().solids[index] : nullptr; }
HGrMaterialProgram IMdlGlowProgram() { return S().glow; }

// The path is checked first, so a bad path index gives the placeholder even where a replacement
// texture exists. Next comes the instance's replacement for the slot, then the model's own
// texture. Only the low 7 bits are the path index: 0x85 means path 5.
HGrTexture IMdlMtlChooseTexture(CModelGeom* geom, uint32_t pathWord, uint32_t slotWord, const HGrTexture* blitTexs) {
    const uint32_t path = pathWord & 0x7F, slot = slotWord & 0x1F;
    if (path >= geom->m_texturePaths.count)
        return IMdlColorTexture(MDL_COLOR_PLACEHOLDER);
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs && blitTexs[slot])
        return blitTexs[slot];
    MdlGeomLooks* looks = IMdlGeomLooks(geom);
    HGrTexture texture = looks->baseTexs && path < looks->texCount ? looks->baseTexs[path] : nullptr;
    ASSERT_TEXT(texture, "baseTexs[texPathIndex]");
    return texture;
}

HGrMaterial IMdlMtlCreateFromFile(const wchar_t* modelFile, const wchar_t* mtlFile, uint32_t texCount,
                                  const HGrTexture* textures, uint32_t transformCount, const int32_t* transforms,
                                  uint32_t mtlFlags) {
    wchar_t path[MDL_PATH_CHARS];
    IMdlResolvePath(modelFile, mtlFile, path);
    if (!ModelTexGetVariant())
        mtlFlags |= GR_MATERIAL_FILE_ONLY;
    // File data may carry flags the file itself decides; they are not the model's to set.
    mtlFlags &= ~GR_MATERIAL_FILE_INVALID;
    return GrMaterialCreateFromFile(path, texCount, textures, transformCount, transforms, mtlFlags);
}

void IMdlInstanceMtlsBuild(MdlInstanceMtls* inst) {
    if (!inst->geom)
        return;
    // Must come before the sets are acquired: the replacement textures are part of the key, and
    // building a set reads the base textures.
    IMdlLoadTextures(inst->geom, inst->flags & MDL_INST_LOAD_FLAG, inst->blitTexs, inst->flags);
    IMdlMtlSetAcquire(inst->geom, IMdlEffectWord(inst), inst->blitTexs, inst->texAnimCount, &inst->opaque,
                      &inst->flags);
    // The alpha set's contributed flags go into this copy; the instance takes on only those of the
    // opaque set.
    uint32_t scratch = inst->flags;
    IMdlMtlSetAcquire(inst->geom, MODEL_MTLKEY_ALPHA, inst->blitTexs, inst->texAnimCount, &inst->alpha, &scratch);
}

void IMdlInstanceMtlsRelease(MdlInstanceMtls* inst) {
    if (inst->opaque)
        IMdlMtlSetRelease(inst->geom, inst->opaque);
    if (inst->alpha)
        IMdlMtlSetRelease(inst->geom, inst->alpha);
    inst->opaque = inst->alpha = nullptr;
    for (HGrTexture& t : inst->blitTexs) {
        HandleCloseSafe(t);
        t = nullptr;
    }
}

void IMdlRefreshMaterials(MdlInstanceMtls* inst) {
    // An applied alpha of 254 takes the alpha set and 255 the opaque one; MDL_INST_OPAQUE_COLOR
    // forces the opaque one at any alpha.
    MdlMtlSet* set = !(inst->flags & MDL_INST_OPAQUE_COLOR) && inst->appliedAlpha < 255 ? inst->alpha : inst->opaque;
    CModelGeom* geom = inst->geom;
    if (!set || !geom || !inst->grModel)
        return;
    for (uint32_t i = 0; i < geom->m_geoCount; ++i) {
        uint32_t index = geom->m_geosets[i].materialIndex;
        // The index comes from file data; one beyond the set gives null, and that submodel keeps
        // the material it has.
        HGrMaterial material = index < set->mtlCount ? set->mtls[index] : nullptr;
        if (ALWAYS_TEXT(material, "mtls[mtlIndex]"))
            GrModelSetMaterial(inst->grModel, i, material);
    }
    for (uint32_t i = 0; i < geom->m_clothCount; ++i) {
        uint32_t index = MdlRead32(geom->m_cloths[i].record + 8);
        HGrMaterial material = index < set->mtlCount ? set->mtls[index] : nullptr;
        // Submodels are ordered geosets, clouds, cloths: with 4 geosets and 2 clouds, the first
        // cloth is submodel 6.
        if (ALWAYS_TEXT(material, "mtls[mtlIndex]"))
            GrModelSetMaterial(inst->grModel, geom->m_geoCount + geom->m_cloudCount + i, material);
    }
}

// Looks only at the opaque set and the geosets' materials, not at cloths, and stops at the first
// one not ready. A geometry without geosets counts as ready.
bool IMdlMtlsReady(const MdlInstanceMtls* inst) {
    if (S().forceReady)
        return true;
    const MdlMtlSet* set = inst->opaque;
    if (!set || !inst->geom)
        return false;
    for (uint32_t i = 0; i < inst->geom->m_geoCount; ++i) {
        uint32_t index = inst->geom->m_geosets[i].materialIndex;
        HGrMaterial material = index < set->mtlCount ? set->mtls[index] : nullptr;
        if (!ALWAYS_TEXT(material, "mtls[mtlIndex]") || !GrMaterialIsReady(material))
            return false;
    }
    return true;
}

void IMdlSetShaderParam(MdlInstanceMtls* inst, uint32_t param, const uint32_t words[4]) {
    if (param > 3) {
        ASSERT_TEXT(false, "No valid case for switch variable 'param'");
        return;
    }
    // Stored even while the instance is not valid yet, so the value is there once it is; only the
    // immediate effects below are skipped.
    memcpy(inst->params[param], words, sizeof(inst->params[param]));
    if (!(inst->flags & MDL_INST_VALID))
        return;
    if (param == 0 && (inst->flags & MDL_INST_OPAQUE_COLOR))
        IMdlApplyColor(inst);
    else if (param == 3)
        inst->flags |= MDL_INST_REFRESH;
}

// The words hold the bits of floats, and the fourth is ignored: alpha is always 0xFF. The product
// is truncated, so 1, 0.5, 0 gives 0xFFFF7F00, as 127.5 becomes 127.
uint32_t IMdlColorFromParams(const uint32_t words[4]) {
    uint32_t color = 0xFF000000;
    for (int i = 0; i < 3; ++i) {
        float v;
        memcpy(&v, &words[i], 4);
        // Clamped before the product: a large or NaN value has no integer.
        v = v > 0 ? (v < 1 ? v : 1) : 0;
        color |= ((uint32_t)(v * 255) & 0xFF) << (16 - 8 * i);
    }
    return color;
}

// Colours the geosets and the cloths; the cloud submodels between them are stepped over.
void IMdlApplyColor(MdlInstanceMtls* inst) {
    if (!inst->grModel || !inst->geom)
        return;
    const uint32_t color = IMdlColorFromParams(inst->params[0]);
    CModelGeom* geom = inst->geom;
    for (uint32_t i = 0; i < geom->m_geoCount; ++i)
        GrModelSetSubmodelColor(inst->grModel, i, color);
    for (uint32_t i = 0; i < geom->m_clothCount; ++i)
        GrModelSetSubmodelColor(inst->grModel, geom->m_geoCount + geom->m_cloudCount + i, color);
}
