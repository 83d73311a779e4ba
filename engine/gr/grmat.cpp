/*
 * Turns textures plus a description of how to combine them into shared, reference-counted
 * materials. The public creators check their arguments, resolve texture handles, build a shader
 * and intern first the collage and then the material, so equal input ends in the same object
 * behind a new handle. File and embedded materials start unresolved with provisional values;
 * Resolve later reads their description and fills in sort order, shader flags and validity.
 * Texture access goes through one replaceable function table, whose swap count tells a collage
 * when its cached device ids are out of date. The caches, the counters and that table are state
 * shared by the whole module.
 */
#include "engine/gr/grmat.h"

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "engine/gr/grmtlfile.h"
#include "engine/gr/grmtlsrc.h"
#include "engine/gr/grtexint.h"

#include <stddef.h>

namespace {

// Owners of 2D and cube texture data behind "grtx" handles.
CIGrTexture* Owner(CHandleObject* texture) { return static_cast<CIGrTexture*>(texture); }
// The key must match the one the texture handles were made with; the cast to CIGrTexture relies on
// it.
CHandleObject* OwnerFromHandle(HGrTexture texture) {
    return static_cast<CIGrTexture*>(HandleGetObject(texture, HandleKey("grtx")));
}
DdiId OwnerGetId(CHandleObject* texture) { return IGrTextureGetId(Owner(texture)); }
uint32_t OwnerGetType(CHandleObject* texture) { return IGrTextureGetType(Owner(texture)); }
bool OwnerIsReady(CHandleObject* texture) { return IGrTextureIsLoaded(Owner(texture)); }

const GrMaterialTextureOps s_owners = {OwnerFromHandle, OwnerGetId, OwnerGetType, OwnerIsReady,
                                       IGrTextureGetCopyCount};
// The table in use. Texture calls below go through this pointer, so replacing it redirects
// collages that already exist as well as new ones.
const GrMaterialTextureOps* s_tex = &s_owners;

// Both counters rise when an object enters its cache and fall in the destructor while its hash
// link is still linked, so temporary objects never count.
unsigned s_materials = 0;
unsigned s_collages = 0;

// Built on first use. Entries are chained through their own m_hashLink and can die while still
// linked, so being in the cache does not keep a collage alive; its users' references do.
THashTable<CIGrCollage>& CollageCache() {
    static THashTable<CIGrCollage> s_cache(LinkOffsetOf(&CIGrCollage::m_hashLink));
    return s_cache;
}
// Layer, stage and program materials; file and embedded materials.
THashTable<CIGrMaterial>& MaterialCache(bool file) {
    // Two tables because the match rules differ: in the file table the sort order is not compared,
    // as it is only known after the description has been read.
    static THashTable<CIGrMaterial> s_caches[2] = {THashTable<CIGrMaterial>(LinkOffsetOf(&CIGrMaterial::m_hashLink)),
                                                   THashTable<CIGrMaterial>(LinkOffsetOf(&CIGrMaterial::m_hashLink))};
    return s_caches[file];
}

// The low 32 bits of a pointer, good enough for a hash only. Two objects may share them, so
// lookups must still compare the full pointers.
uint32_t PointerWord(const void* p) { return (uint32_t)(uintptr_t)p; }

// The interned collage of these textures, one reference for the caller.
CIGrCollage* CollageIntern(uint32_t count, CHandleObject* const* textures) {
    // A full candidate is built before the lookup, so that its pointer array can serve as both
    // hash input and comparison value.
    auto* collage = new CIGrCollage;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ALWAYS_TEXT(textures[i], "m_texture[layer]")) {
            // The destructor releases the references taken so far, which are exactly the entries
            // already in m_textures.
            delete collage;
            return nullptr;
        }
        // Each entry owns a reference, even when a texture appears twice, because the destructor
        // releases once per entry.
        textures[i]->AddRef();
        collage->m_textures.Add(textures[i]);
    }
    collage->RefreshIds();
    // The key covers the pointers in order, so {a, b} and {b, a} are different collages, and a
    // repeated texture is kept as a separate entry.
    uint32_t key = HashBytes(collage->m_textures.Ptr(), collage->m_textures.Count() * sizeof(CHandleObject*));
    CIGrCollage* found = CollageCache().Find(key, [&](const CIGrCollage* c) {
        return c->m_textures.Count() == count &&
               !MemCmp(c->m_textures.Ptr(), collage->m_textures.Ptr(), count * sizeof(CHandleObject*));
    });
    if (found) {
        // The candidate was never linked, so deleting it gives back its texture references without
        // lowering s_collages.
        delete collage;
        collage = found;
    } else {
        CollageCache().Add(collage, key);
        // Only the collage that stays gets a device id; a discarded duplicate never reaches this
        // point.
        collage->IdRegister(DDI_ID_COLLAGE);
        ++s_collages;
    }
    collage->AddRef();
    return collage;
}

bool ShaderIsTranslucent(const CIGrShader* shader) { return (shader->m_flags & GR_SHADER_TRANSLUCENT) != 0; }

// The interned material, one reference for the caller; takes over the
// caller's references to collage and shader.
CIGrMaterial* MaterialIntern(CIGrCollage* collage, CIGrShader* shader, uint32_t flags, uint32_t sortOrder,
                             bool file) {
    // The sort order and flags are settled before the key is computed, so requests that come down
    // to the same values share one material.
    if (!file) {
        if (sortOrder == GR_SORT_DEFAULT) {
            // The first match wins: flags 0x300000 hold both A and B and give 12, not 13.
            if (flags & GR_MATERIAL_DEPTH_SORT_A)
                sortOrder = 12;
            else if (flags & GR_MATERIAL_DEPTH_SORT_B)
                sortOrder = 13;
            else if (flags & GR_MATERIAL_DEPTH_SORT_C)
                sortOrder = 14;
            else
                sortOrder = ShaderIsTranslucent(shader) ? 11 : 2;
        } else if (ShaderIsTranslucent(shader)) {
            // Orders 1 to 3 are for opaque surfaces. A translucent request for 2 is moved to 11
            // with a warning, while one for 5 is kept.
            if (sortOrder >= 1 && sortOrder <= 3) {
                LogMsg(LOG_WARNING, "Sort order %u not valid for translucent material", sortOrder);
                sortOrder = 11;
            }
        } else if (!(sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14))) {
            // Opaque materials may use 1 to 3 and 12 to 14; a request for 5, for example, is
            // warned about and becomes 2. Zero was already replaced by a default above.
            LogMsg(LOG_WARNING, "Sort order %u not valid for opaque material", sortOrder);
            sortOrder = 2;
        }
        if (!(shader->m_flags & GR_SHADER_MIXED_BLEND))
            flags &= ~GR_MATERIAL_MIXED_BLEND_BITS;
    } else {
        // A provisional order, replaced by the file's own value in Resolve.
        sortOrder = 2;
    }
    // The sort order is not part of the key; materials that differ only there share a key and are
    // told apart by the comparison below. This also lets Resolve change the order of a cached
    // material without rehashing it. Flags, collage and shader must stay as they are while it is
    // cached.
    uint32_t key = HashKeyVal(PointerWord(collage) ^ flags ^ PointerWord(shader));
    THashTable<CIGrMaterial>& cache = MaterialCache(file);
    CIGrMaterial* found = cache.Find(key, [&](const CIGrMaterial* m) {
        return m->m_collage == collage && m->m_shader == shader && m->m_flags == flags &&
               (file || m->m_sortOrder == (int32_t)sortOrder);
    });
    if (found) {
        // The material found already holds its own references to this same collage and shader, so
        // the caller's two are surplus and would leak if kept.
        collage->Release();
        shader->Release();
        found->AddRef();
        return found;
    }
    auto* material = new CIGrMaterial;
    material->m_collage = collage;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_sortOrder = (int32_t)sortOrder;
    // Shaders that report IsBinary still need their description read. Resolve casts to
    // CIGrShaderFile on the strength of this flag.
    material->m_resolved = !shader->IsBinary();
    material->m_fileCache = file;
    cache.Add(material, key);
    ++s_materials;
    material->AddRef();
    return material;
}

// The material of a newly made shader (null: refused) over the textures'
// collage; the shader's reference passes to the material.
CIGrMaterial* MaterialFromShader(CIGrShader* shader, uint32_t textureCount, CHandleObject* const* textures,
                                 uint32_t flags, uint32_t sortOrder) {
    if (!shader)
        return nullptr;
    CIGrCollage* collage = CollageIntern(textureCount, textures);
    if (!collage) {
        // Ownership of the shader was handed to this function, so a failed collage must release it
        // here; past this point MaterialIntern takes over both.
        shader->Release();
        return nullptr;
    }
    return MaterialIntern(collage, shader, flags, sortOrder, false);
}

// Consumes the caller's reference. It is released only after the handle is made, so the material
// cannot die in between. Null passes through, which lets creators hand over a failed result
// unchecked.
HGrMaterial MakeHandle(CIGrMaterial* material) {
    if (!material)
        return nullptr;
    auto handle = (HGrMaterial)HandleCreate(material, "HGrMaterial", HandleKey("grmt"));
    material->Release();
    return handle;
}

// Resolves every texture handle; false (asserted with `text`) when one does not.
bool ResolveTextures(uint32_t count, const HGrTexture* textures, TArray<CHandleObject*>* out, const char* text) {
    // Takes no references; CollageIntern adds them later. On failure the output keeps the entries
    // resolved so far, and callers give up on it.
    for (uint32_t i = 0; i < count; ++i) {
        CHandleObject* texture = s_tex->fromHandle(textures[i]);
        if (!ALWAYS_TEXT(texture, text))
            return false;
        out->Add(texture);
    }
    return true;
}

// Reads the description of a file or embedded material at most once. While the source is waiting
// it returns with nothing changed, so the provisional values stay and a later query tries again.
void Resolve(CIGrMaterial* material) {
    if (material->m_resolved)
        return;
    auto* shader = static_cast<CIGrShaderFile*>(material->m_shader);
    CIGrMaterialSource* source = shader->m_source;
    // An archive file on its way: resolved on a later query, once it is here.
    if (IGrMaterialSourceIsWaiting(source))
        return;
    // After a failed load the data is emptied, so nothing left in the buffer is parsed as a
    // description.
    if (!IGrMaterialFileLoad(source, true))
        source->m_data.Clear();
    // Set before parsing, so a bad description is not read again on every query: the material
    // stays resolved and invalid.
    material->m_resolved = true;
    AmatMaterial grmt;
    if (!AmatReadMaterial(source->Data(), source->Bytes(), &grmt)) {
        material->m_valid = false;
        return;
    }
    wchar_t display[260];
    // An empty display name marks a material made from memory, which has no file to name in the
    // messages.
    FileNameInit(IGrMaterialSourceGetName(source), display, 260);
    bool embedded = !*display;
    // Any difference in count is logged, but only too few textures make the material invalid. With
    // 3 expected, 2 given is refused and 4 given still draws.
    uint32_t textures = material->m_collage->m_textures.Count();
    if (textures != grmt.textureCount)
        LOG_AT(LOG_FAILURE, "Material expected %u textures but got %u.", grmt.textureCount, textures);
    if (textures < grmt.textureCount) {
        material->m_valid = false;
        return;
    }
    // A wrong texture type only warns; the material stays valid.
    if (material->m_collage->m_typeMask != grmt.textureTypeMask) {
        if (embedded)
            LogMsg(LOG_WARNING, "Embedded material texture types 0x%x don't match collage 0x%x!", grmt.textureTypeMask,
                   material->m_collage->m_typeMask);
        else
            LogMsg(LOG_WARNING, "Material '%S' texture types 0x%x don't match collage 0x%x!", display,
                   grmt.textureTypeMask, material->m_collage->m_typeMask);
    }
    // Same rule as for textures: surplus transform indices are logged and tolerated, missing ones
    // make the material invalid.
    uint32_t given = shader->m_transforms.Count();
    if (given != grmt.texTransformRange) {
        if (embedded)
            LOG_AT(LOG_FAILURE, "Embedded material expected %u texture transform indices but got %u.",
                   grmt.texTransformRange, given);
        else
            LOG_AT(LOG_FAILURE, "Material %S expected %u texture transform indices but got %u.", display,
                   grmt.texTransformRange, given);
    }
    if (given < grmt.texTransformRange) {
        material->m_valid = false;
        return;
    }
    // Reached only when all checks passed; an invalid material keeps its provisional order and
    // shader flags.
    material->m_sortOrder = (int32_t)grmt.sortOrder;
    for (unsigned i = 0; i < 4; ++i)
        source->m_preload[i] = grmt.preload[i];
    // Every shader of this source takes the same bits from the file.
    shader->m_flags = shader->m_configFlags | grmt.shaderFlags;
    shader->m_texArrayRange = grmt.texArrayRange;
}

CIGrMaterial* Resolved(CIGrMaterial* material) {
    if (material)
        Resolve(material);
    return material;
}

// Takes over the caller's reference to the source and releases it on both paths. The texture
// pointers come already resolved, and the result carries one reference for the caller.
CIGrMaterial* FileMaterial(CIGrMaterialSource* source, uint32_t textureCount, const HGrTexture* textures,
                           uint32_t texTransformCount, const int32_t* texTransform, uint32_t flags,
                           TArray<CHandleObject*>& resolved) {
    CIGrCollage* collage = CollageIntern(textureCount, resolved.Ptr());
    (void)textures;
    if (!collage) {
        source->Release();
        return nullptr;
    }
    CIGrShaderFile* shader = IGrShaderFileCreate(source, texTransformCount, texTransform, IGrMaterialFileShaderFlags(flags));
    source->Release();   // the shader holds it
    return MaterialIntern(collage, shader, flags, 2, true);
}

}  // namespace

// The table is kept by pointer, not copied, so it must outlive its use. Swap it only while no
// collage holds textures of the other kind, since the new functions would be called on them.
void IGrMaterialSetTextureOps(const GrMaterialTextureOps* ops) { s_tex = ops ? ops : &s_owners; }

CIGrCollage::~CIGrCollage() {
    for (CHandleObject* texture : m_textures)
        texture->Release();
    if (m_hashLink.IsLinked())
        --s_collages;
}

// Rebuilds the device ids and the cube mask, both in the order of m_textures. For the types 2D,
// cube, 2D, cube the mask is 0xA. Textures from index 32 on get an id but no mask bit, as the
// shift would leave the 32-bit word.
void CIGrCollage::RefreshIds() {
    m_ids.SetCount(m_textures.Count());
    m_typeMask = 0;
    for (uint32_t i = 0; i < m_textures.Count(); ++i) {
        m_ids[i] = s_tex->getId(m_textures[i]);
        if (s_tex->getType(m_textures[i]) == DDI_TEXTURE_CUBE && i < 32)
            m_typeMask |= 1u << i;
    }
    // Remembers the swap count these ids belong to; a different count later means they have to be
    // fetched again.
    m_stamp = s_tex->getSwapCount();
}

CIGrMaterial::~CIGrMaterial() {
    // The link must be tested before Unlink, which would make every material look uncounted.
    if (m_hashLink.IsLinked())
        --s_materials;
    m_hashLink.Unlink();
    if (m_collage)
        m_collage->Release();
    if (m_shader)
        m_shader->Release();
}

// Translates material flags to shader flags for layer, stage and program materials. Exactly one
// culling mode is chosen: 0x80 wins over everything, then depth sort B, and counter-clockwise is
// the default.
uint32_t IGrMaterialShaderFlags(uint32_t flags, uint32_t sortOrder) {
    uint32_t s = flags & 0x80 ? GR_SHADER_CULL_NONE : flags & GR_MATERIAL_DEPTH_SORT_B ? GR_SHADER_CULL_CW
                                                                                       : GR_SHADER_CULL_CCW;
    // Each row is a material flag and the shader bits it adds. Rows are independent and may
    // overlap: 0x400 and 0x8000 both bring in 0x20000000.
    struct {
        uint32_t flag, bits;
    } const map[] = {{0x1, 0x2},           {0x8, 0x20},        {0x10, 0x40},       {0x20, 0x80},
                     {0x40, 0x100},        {0x400, 0x20000800}, {0x8000, 0x20008000}, {0x100000, 0x800000},
                     {0x800000, 0x20000}, {0x1000000, 0x80000}};
    for (const auto& m : map)
        if (flags & m.flag)
            s |= m.bits;
    // The depth sort flags exclude each other here, in the same A, B, C priority that picks the
    // default sort order. For 0x300000 the table has added 0x800000 for A, B's 0x1000000 is
    // skipped, yet culling is still clockwise because that test looks at B alone. 0x10000 counts
    // only when none of the three is set.
    if ((flags & 0x10000) && !(flags & 0x700000))
        s |= 0x10000;
    if ((flags & 0x200000) && !(flags & 0x100000))
        s |= 0x1000000;
    if ((flags & 0x400000) && !(flags & 0x300000))
        s |= 0x2000000;
    if (sortOrder == 1)
        s |= GR_SHADER_SORT_FIRST;
    return s;
}

// The smaller translation for file materials. These bits are joined with the ones read from the
// file in Resolve. For example, flags 0x61 give 0x2, 0x80 and 0x100, together 0x182.
uint32_t IGrMaterialFileShaderFlags(uint32_t flags) {
    ASSERT_TEXT(!(flags & GR_MATERIAL_FILE_INVALID), "!(materialFlags & invalidFlags)");
    uint32_t s = 0;
    if (flags & 0x1)
        s |= 0x2;
    if (flags & 0x20)
        s |= 0x80;
    if (flags & 0x40)
        s |= 0x100;
    if (flags & 0x80)
        s |= 0x10;
    if (flags & 0x4000)
        s |= 0x1000;
    return s;
}

CIGrMaterial* IGrMaterialCreate(uint32_t layerCount, CHandleObject* const* textures, const uint32_t* texOp,
                                const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                uint32_t flags, uint32_t sortOrder) {
    // Valid orders are 0 to 16, where 0 asks for a default.
    if (sortOrder >= GR_SORTS) {
        ASSERT(sortOrder < GR_SORTS);
        return nullptr;
    }
    CIGrShader* shader =
        IGrShaderLayersCreate(layerCount, texOp, texFlags, texArray, texTransform, IGrMaterialShaderFlags(flags, sortOrder));
    return MaterialFromShader(shader, layerCount, textures, flags, sortOrder);
}

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* texOp,
                             const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t flags, uint32_t sortOrder) {
    if (!ALWAYS(layerCount) || !ALWAYS_TEXT(textures, "texture") || !ALWAYS(texOp) || !ALWAYS(sortOrder < GR_SORTS))
        return nullptr;
    ASSERT(PropIsInteractive());
    // Starts at 1: operations from GR_TEXOP_FIRST_EFFECT on are accepted in the bottom layer only.
    for (uint32_t layer = 1; layer < layerCount; ++layer) {
        if (!ALWAYS(texOp[layer] < GR_TEXOP_FIRST_EFFECT))
            return nullptr;
    }
    // Layers below the last one that loads are drawn over: dropped.
    uint32_t first = 0;
    // Searches from the top down and stops at 1, so the unsigned index cannot wrap; a single layer
    // skips the loop. With five layers that load at 1 and 3, first becomes 3 and two layers
    // remain.
    for (uint32_t layer = layerCount - 1; layer >= 1; --layer)
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    uint32_t count = layerCount - first;
    TArray<CHandleObject*> resolved;
    // Only the remaining layers are resolved, so a bad handle in a dropped layer does not fail the
    // call.
    if (!ResolveTextures(count, textures + first, &resolved, "texturePtr[layer]"))
        return nullptr;
    // Every per-layer array moves by the same offset to stay aligned with the textures; optional
    // arrays that are null must stay null.
    return MakeHandle(IGrMaterialCreate(count, resolved.Ptr(), texOp + first, texFlags ? texFlags + first : nullptr,
                                        texArray ? texArray + first : nullptr,
                                        texTransform ? texTransform + first : nullptr, flags, sortOrder));
}

HGrMaterial GrMaterialCreateStages(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argMask, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform, uint32_t flags,
                                   uint32_t sortOrder) {
    ASSERT(passCount);
    ASSERT(bufferOp);
    ASSERT(stageCount);
    ASSERT(stageTotalCount);
    ASSERT_TEXT(textures, "texture");
    ASSERT(texColorOp);
    ASSERT(texAlphaOp);
    if (!passCount || !bufferOp || !stageCount || !stageTotalCount || !textures || !texColorOp || !texAlphaOp ||
        sortOrder >= GR_SORTS)
        return nullptr;
    ASSERT(PropIsInteractive());
    // Summed in 64 bits, so large stage counts cannot wrap round and pass the check against
    // stageTotalCount.
    uint64_t stages = 0;
    for (uint32_t p = 0; p < passCount; ++p)
        stages += stageCount[p];
    if (!ALWAYS_TEXT(stages <= stageTotalCount, "stage < stageTotalCount"))
        return nullptr;
    // Stages whose texture does not resolve sample none.
    TArray<CHandleObject*> resolved;
    TArray<int32_t> layer;
    // Runs over stageTotalCount, not the sum of the passes, so the textures array must hold that
    // many entries.
    for (uint32_t s = 0; s < stageTotalCount; ++s) {
        CHandleObject* texture = textures[s] ? s_tex->fromHandle(textures[s]) : nullptr;
        // Packs the textures and keeps each stage's index into the packed list. Handles {a, none,
        // b} give textures {a, b} and layers {0, -1, 1}.
        layer.Add(texture ? (int32_t)resolved.Add(texture) : -1);
    }
    CIGrShader* shader =
        IGrShaderStagesCreate(passCount, bufferOp, stageCount, stageTotalCount, layer.Ptr(), argMask, texColorOp,
                              texAlphaOp, texFlags, texArray, texTransform, IGrMaterialShaderFlags(flags, sortOrder));
    return MakeHandle(MaterialFromShader(shader, resolved.Count(), resolved.Ptr(), flags, sortOrder));
}

HGrMaterial GrMaterialCreateFromProgram(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                        const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                        const HGrTexture* textures, const uint32_t* texFlags, const int32_t* texArray,
                                        const int32_t* texTransform, const uint32_t* frameBlend, uint32_t flags,
                                        uint32_t sortOrder) {
    if (!ALWAYS(pixelProgram) || !ALWAYS(textureCount) || !ALWAYS_TEXT(textures, "texture") || !ALWAYS(frameBlend) ||
        !passCount || sortOrder >= GR_SORTS)
        return nullptr;
    ASSERT(PropIsInteractive());
    TArray<CIGrMaterialProgram*> pixels, vertices;
    uint64_t total = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        CIGrMaterialProgram* pixel = IGrProgramFromHandle(pixelProgram[p]);
        if (!ALWAYS_TEXT(pixel, "pixelProgramPtr[pass]"))
            return nullptr;
        pixels.Add(pixel);
        // A pass without a vertex program keeps a null entry, so that both lists stay indexed by
        // pass.
        vertices.Add(vertexProgram && vertexProgram[p] ? IGrProgramFromHandle(vertexProgram[p]) : nullptr);
        total += textureCount[p];
    }
    // Limits the 64-bit sum before it is cast to 32 bits below. The textures array must hold this
    // many handles, all passes together.
    if (total > 0xFFFF)
        return nullptr;
    TArray<CHandleObject*> resolved;
    if (!ResolveTextures((uint32_t)total, textures, &resolved, "texturePtr[layer]"))
        return nullptr;
    CIGrShader* shader = IGrShaderProgramCreate(passCount, pixels.Ptr(), vertexProgram ? vertices.Ptr() : nullptr,
                                                textureCount, texFlags, texArray, texTransform, frameBlend,
                                                IGrMaterialShaderFlags(flags, sortOrder));
    return MakeHandle(MaterialFromShader(shader, resolved.Count(), resolved.Ptr(), flags, sortOrder));
}

HGrMaterial GrMaterialCreateFromFile(const wchar_t* filename, uint32_t textureCount, const HGrTexture* textures,
                                     uint32_t texTransformCount, const int32_t* texTransform, uint32_t flags) {
    ASSERT(filename);
    ASSERT_TEXT(!textureCount || textures, "!textureCount || texture");
    ASSERT(!texTransformCount || texTransform);
    if (!filename || (textureCount && !textures) || (texTransformCount && !texTransform))
        return nullptr;
    ASSERT(PropIsInteractive());
    TArray<CHandleObject*> resolved;
    if (!ResolveTextures(textureCount, textures, &resolved, "texturePtr[index]"))
        return nullptr;
    bool isNew = false;
    CIGrMaterialSource* source = IGrMaterialSourceFromFile(filename, &isNew);
    // Also consumes the source reference. Nothing is resolved here, so a caller gets a handle
    // before the description has been checked.
    CIGrMaterial* material =
        FileMaterial(source, textureCount, textures, texTransformCount, texTransform, flags, resolved);
    HGrMaterial handle = MakeHandle(material);
    // The source lives on in the shader: its first read starts now.
    if (isNew && material)
        IGrMaterialFileLoad(static_cast<CIGrShaderFile*>(material->m_shader)->m_source, false);
    return handle;
}

HGrMaterial GrMaterialCreateFromMemory(uint32_t bytes, const void* data, uint32_t textureCount,
                                       const HGrTexture* textures, uint32_t texTransformCount,
                                       const int32_t* texTransform, uint32_t flags) {
    ASSERT(bytes && data);
    ASSERT_TEXT(!textureCount || textures, "!textureCount || texture");
    if (!bytes || !data || (textureCount && !textures) || (texTransformCount && !texTransform))
        return nullptr;
    ASSERT(PropIsInteractive());
    TArray<CHandleObject*> resolved;
    if (!ResolveTextures(textureCount, textures, &resolved, "texturePtr[index]"))
        return nullptr;
    CIGrMaterialSource* source = IGrMaterialSourceFromMemory(bytes, data);
    // Resolves at once, since the bytes are at hand. A bad description still yields a handle, but
    // the material is marked invalid and never reports ready.
    return MakeHandle(
        Resolved(FileMaterial(source, textureCount, textures, texTransformCount, texTransform, flags, resolved)));
}

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material) {
    return static_cast<CIGrMaterial*>(HandleGetObject(material, HandleKey("grmt")));
}

// Does not resolve anything itself. Without the wait flag a material counts as ready as long as it
// is not known to be invalid, even before its description is read; with the flag it must be
// resolved and all its textures ready.
bool IGrMaterialIsReady(CIGrMaterial* material) {
    if (!material || !material->m_valid)
        return false;
    if (!(material->m_flags & GR_MATERIAL_WAIT_FOR_TEXTURES))
        return true;
    if (!material->m_resolved)
        return false;
    CIGrCollage* collage = material->m_collage;
    // The answer is remembered on the collage, so every material sharing it skips the loop from
    // then on. An empty collage is ready at once.
    if (collage->m_ready)
        return true;
    for (CHandleObject* texture : collage->m_textures)
        if (!s_tex->isReady(texture))
            return false;
    collage->m_ready = true;
    return true;
}

bool GrMaterialIsReady(HGrMaterial material) { return IGrMaterialIsReady(IGrMaterialFromHandle(material)); }

// The material must not be null. Resolving comes first because it can replace the shader flags and
// the sort order; one still waiting for its file reports the provisional ones.
void IGrMaterialGetRenderInfo(CIGrMaterial* material, GrMaterialRenderInfo* info) {
    Resolved(material);
    ASSERT_TEXT(material->m_sortOrder != (int32_t)GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERT_TEXT(material->m_shader, "m_shader");
    info->shader = material->m_shader->GetId();
    info->shaderFlags = material->m_shader->m_flags;
    info->collage = material->m_collage->GetId();
    info->materialFlags = material->m_flags;
    info->sortOrder = (uint32_t)material->m_sortOrder;
}

uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material) { return Resolved(material)->m_shader->m_texArrayRange; }

uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material) {
    return Resolved(material)->m_shader->m_texTransformRange;
}

// A material still waiting for its file counts as valid, because m_valid starts true;
// IGrMaterialIsResolved tells the two cases apart.
bool IGrMaterialIsValid(CIGrMaterial* material) { return Resolved(material)->m_valid; }

bool IGrMaterialIsResolved(const CIGrMaterial* material) { return material->m_resolved; }

void IGrMaterialPreload(CIGrMaterial* material, DdiId device, uint32_t level, float depth) {
    CIGrCollage* collage = Resolved(material)->m_collage;
    // A texture's id changes only with its data, which moves the swap count.
    if (collage->m_stamp != s_tex->getSwapCount() || collage->m_ids.Count() != collage->m_textures.Count())
        collage->RefreshIds();
    uint32_t count = collage->m_ids.Count();
    if (!count)
        return;
    // With 32 textures or more all mask bits are set; below that the shader supplies the mask for
    // the level asked for.
    uint32_t mask = count >= 32 ? 0xFFFFFFFFu : material->m_shader->GetValue(level);
    IGrIdRequest(device, count, collage->m_ids.Ptr(), mask, depth);
}

void DdiCollageGetTextures(DdiId id, uint32_t* count, const DdiId** textures) {
    *count = 0;
    *textures = nullptr;
    // The outputs are cleared beforehand, so an id that does not resolve yields zero textures and
    // a null pointer.
    auto* collage = static_cast<CIGrCollage*>(IGrIdDeref(DDI_ID_COLLAGE, id));
    if (!collage)
        return;
    // Refreshed on demand, so the device sees current ids. The pointer returned is the collage's
    // own array, not a copy: it must not outlive the collage, and a later refresh rewrites it.
    if (collage->m_stamp != s_tex->getSwapCount())
        collage->RefreshIds();
    *count = collage->m_ids.Count();
    *textures = collage->m_ids.Ptr();
}

unsigned IGrMaterialGetCount() { return s_materials; }
unsigned IGrCollageGetCount() { return s_collages; }
