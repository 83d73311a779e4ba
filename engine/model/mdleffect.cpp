/*
 * Keeps the two loaded effect tables and turns an instance's effect word into layers, replacement
 * materials and shader constants. A table is parsed, given its textures and then put in its slot,
 * from where material set building looks up the effect word and appends layers or creates a binary
 * material. Adding or removing an effect edits the instance's sorted id list, acquires the opaque
 * set for the new word, binds that set's constants and refreshes the materials last. Binary
 * materials that lack a usable effect entry get a shared fallback material.
 */
#include "engine/model/mdleffect.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"

#include <windows.h>

#include <string.h>

namespace {

// Each filled slot owns one reference to its table, given up in ModelEffectsDestroy.
MdlEffectData* s_tables[MDL_EFFECT_TABLES];

// A path of the table under the art folder; false for one that would leave it.
bool ArtPath(const wchar_t* relative, wchar_t out[MDL_PATH_CHARS]) {
    // Emptied first, so a refused path reads as "no file" to a caller that looks at the buffer and
    // not at the result.
    out[0] = 0;
    // The search for ".." is plain text, so a file name such as "a..b" is refused too.
    if (!relative || !relative[0] || !PathIsRelative(relative) || wcsstr(relative, L".."))
        return false;
    wchar_t root[MDL_PATH_CHARS];
    IMdlEffectArtRoot(root);
    return PathCombine(out, root, relative, MDL_PATH_CHARS);
}

// Gives every texture and colour index of the table an array element, so that indices from effect
// records can be used directly. The arrays have at least one element even for a count of 0, and
// are listed in blocks with the table's other allocations.
void OpenTextures(MdlEffectData* d) {
    d->textures = MEM_NEW_ZERO(HGrTexture, d->texCount ? d->texCount : 1);
    d->blocks.Add(d->textures);
    for (uint32_t i = 0; i < d->texCount; ++i) {
        wchar_t path[MDL_PATH_CHARS] = {};
        if (d->idMode)
            FileIdToPath(MdlRead32(d->buffer + d->texOffsets + 4 * i), path);
        else if (!ArtPath(d->texPaths[i], path))
            LogMsg(LOG_WARNING, "Effect texture '%S' lies outside the art folder", d->texPaths[i]);
        // An empty path, from a refused name, gets a plain colour texture, which keeps the later
        // indices in step.
        d->textures[i] = path[0] ? GrTextureCreateFromFile(path, 0) : GrBuildColorTexture(0xFF300000);
    }
    d->colors = MEM_NEW_ZERO(HGrTexture, d->colorCount ? d->colorCount : 1);
    d->blocks.Add(d->colors);
    for (uint32_t i = 0; i < d->colorCount; ++i)
        d->colors[i] = GrBuildColorTexture(MdlRead32(d->buffer + d->colorOffsets + 4 * i));
}

// Binary search over the ascending references: by id in id mode, else by path. Returns -1 when
// there is no match.
int32_t FindRef(const MdlEffectData* d, uint32_t id, const wchar_t* path) {
    uint32_t lo = 0, hi = d->binaryRefCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = d->idMode ? (d->refIds[mid] < id ? -1 : d->refIds[mid] > id) : StrCmpI(d->refPaths[mid], path);
        // The search ignores case but a match must be exact, so the caller has to pass a path
        // already in lower case.
        if (!order)
            return d->idMode || !StrCmp(d->refPaths[mid], path) ? (int32_t)mid : -1;
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

HGrTexture ColorTextureOr(HGrTexture texture) {
    return texture ? texture : IMdlColorTexture(MDL_COLOR_PLACEHOLDER);
}

}  // namespace

void IMdlEffectArtRoot(wchar_t out[MDL_PATH_CHARS]) {
    DWORD n = GetEnvironmentVariableW(L"ArtRoot", out, MDL_PATH_CHARS - 1);
    // The call returns 0 for an unset variable and the needed size for one too long for the
    // buffer; both cases take the default folder.
    if (!n || n >= MDL_PATH_CHARS - 1)
        StrCopy(out, L"C:\\art\\", MDL_PATH_CHARS);
}

bool ModelEffectsInitialize(uint32_t table, const wchar_t* fileName) {
    if (!ALWAYS_TEXT(fileName, "filename") || table >= MDL_EFFECT_TABLES)
        return false;
    // The old table goes before the new one is read, so a failed load leaves the slot empty.
    ModelEffectsDestroy(table);
    unsigned error = 0;
    const char* why = "file could not be opened";
    MdlEffectData* d = nullptr;
    if (HFile file = FileOpenPath(fileName, FILE_OPEN_READ | FILE_OPEN_SHARE_READ, &error)) {
        uint32_t bytes = 0;
        if (const void* data = FileLock(file, &bytes)) {
            d = MdlEffectParse(data, bytes, &why);
            // The file can be unlocked here because the parser works on its own copy of the bytes.
            FileUnlock(file, data);
        }
        HandleClose(file);
    }
    if (!d) {
        if (uint32_t id = ExtractArchiveFileId(fileName))
            LogMsg(LOG_WARNING, "ModelEffectsInitialize() failed on file '%#08x' (%s)", id, why);
        else
            LogMsg(LOG_WARNING, "ModelEffectsInitialize() failed on file '%S' (%s)", fileName, why);
        return false;
    }
    OpenTextures(d);
    // Stored only once its textures are open, so a lookup can't meet a table without them.
    s_tables[table] = d;
    return true;
}

void ModelEffectsDestroy(uint32_t table) {
    if (table >= MDL_EFFECT_TABLES || !s_tables[table])
        return;
    // Sets built with the table hold it; it goes with the last of them.
    IMdlEffectDataRelease(s_tables[table]);
    s_tables[table] = nullptr;
}

void ModelEffectsLoadTables(uint32_t fileId, const wchar_t* path) {
    // Both slots are cleared whatever is passed; a zero id and a null path simply unload
    // everything.
    ModelEffectsDestroy(MDL_EFFECT_TABLE_NORMAL);
    ModelEffectsDestroy(MDL_EFFECT_TABLE_ALTERNATE);
    if (fileId) {
        wchar_t name[3];
        FileIdToPath(fileId, name);
        ModelEffectsInitialize(MDL_EFFECT_TABLE_NORMAL, name);
    }
    if (path)
        ModelEffectsInitialize(MDL_EFFECT_TABLE_ALTERNATE, path);
}

// The pointer is lent without a new reference; whoever keeps it beyond the slot's lifetime must
// add one.
MdlEffectData* IMdlEffectTable(uint32_t table) { return table < MDL_EFFECT_TABLES ? s_tables[table] : nullptr; }

bool IMdlEffectFindLayered(const MdlEffectData* table, uint32_t effectWord, MdlLayers* layers,
                           uint32_t reservedTransform, uint32_t* contributed, const MdlEffectLayered** record) {
    int32_t at = IMdlEffectFind(table, effectWord);
    if (at < 0)
        return false;
    const MdlEffectLayered& r = table->layered[at];
    // Layers past the limit are dropped: with room for 16, a material of 14 layers takes only the
    // first two of a four-layer effect. The result is still true and the flags below still count.
    for (uint32_t i = 0; i < r.count && layers->count < MDL_MAX_LAYERS; ++i) {
        // Type 0 indexes the table's colours, type 1 its textures, and other types use plain white
        // without reading the index.
        HGrTexture texture = r.texType[i] == 0   ? table->colors[r.texIndex[i]]
                             : r.texType[i] == 1 ? table->textures[r.texIndex[i]]
                                                 : IMdlColorTexture(MDL_COLOR_WHITE);
        layers->Add(ColorTextureOr(texture), r.op[i], r.texFlags[i], r.texArray[i],
                    (r.flags & 2) ? (int32_t)reservedTransform : 0);
    }
    if (r.flags & 1)
        *contributed |= MDL_INST_OPAQUE_COLOR;
    // The same bit gave the layers the reserved transform slot above; this tells the instance that
    // the slot must be filled with a projection.
    if (r.flags & 2)
        *contributed |= MDL_INST_PROJECTION;
    if (record)
        *record = &r;
    return true;
}

namespace {

// The binary material without an effect.
HGrMaterial PlainBinary(CModelGeom* geom, const MdlBinaryMtl& mtl, const HGrTexture* blitTexs, uint32_t setFlags) {
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    HGrTexture textures[256];
    int32_t transforms[256];
    for (uint32_t t = 0; t < mtl.textureCount; ++t) {
        const MdlBinaryTexture& ref = b.textures[mtl.firstTexture + t];
        textures[t] = IMdlMtlChooseTexture(geom, ref.pathWord, ref.blitSlot, blitTexs);
    }
    for (uint32_t t = 0; t < mtl.texTransformCount; ++t)
        transforms[t] = (int32_t)b.texTransforms[mtl.firstTexTransform + t].slot;
    HGrMaterial material =
        IMdlMtlCreateFromFile(geom->m_name, geom->m_materialPaths.strings[mtl.fileIndex], mtl.textureCount, textures,
                              mtl.texTransformCount, transforms, mtl.grFlags | setFlags);
    ASSERT_TEXT(material, "material");
    return material;
}

HGrMaterial Fallback() {
    HGrMaterial m = IMdlEffectFallbackMaterial();
    // Duplicated so the caller gets a handle of its own to close, as with a newly created
    // material, while the shared one stays open.
    return m ? (HGrMaterial)HandleDuplicate(m) : nullptr;
}

}  // namespace

// *entry is set only when the effect's own material is used; null means the plain or the fallback
// material, for which IMdlBindEffectConstants has nothing to bind.
HGrMaterial IMdlMtlCreateBinary(CModelGeom* geom, uint32_t index, const MdlEffectData* table, uint32_t key,
                                const HGrTexture* blitTexs, uint32_t setFlags, const MdlEffectEntry** entry) {
    ASSERT_TEXT(entry, "effect");
    *entry = nullptr;
    const MdlBinaryMtl& mtl = geom->m_binaryMtls.mtls[index];
    if (!key || !table)
        return PlainBinary(geom, mtl, blitTexs, setFlags);
    int32_t at = IMdlEffectFind(table, key);
    if (at < 0) {
        LogMsg(LOG_WARNING, "no effect found for 0x%x", key);
        return Fallback();
    }
    const wchar_t* mtlName = geom->m_materialPaths.strings[mtl.fileIndex];
    int32_t ref;
    if (table->idMode) {
        uint32_t id = ExtractArchiveFileId(mtlName);
        ref = id ? FindRef(table, id, nullptr) : -1;
        if (ref < 0) {
            LogMsg(LOG_NOTE, "binary material 0x%x lacks effect entry for for 0x%x", id, key);
            return Fallback();
        }
    } else {
        // The key: the material file's path relative to the art folder, lower case.
        wchar_t resolved[MDL_PATH_CHARS], full[MDL_PATH_CHARS], root[MDL_PATH_CHARS], relative[MDL_PATH_CHARS];
        IMdlResolvePath(geom->m_name, mtlName, resolved);
        IMdlEffectArtRoot(root);
        // Each step feeds the next, and the root goes through the same conversion as the material
        // path so that the two can be compared. A result with ".." lies outside the art folder and
        // can have no key.
        if (!resolved[0] || !PathFromString(full, resolved, MDL_PATH_CHARS) ||
            !PathFromString(root, root, MDL_PATH_CHARS) ||
            !PathMakeRelative(relative, PATH_RELATIVE_IS_DIR, root, 0, full, MDL_PATH_CHARS) ||
            wcsstr(relative, L"..")) {
            LogMsg(LOG_NOTE, "unable to create effect key for model %S", geom->m_name);
            return Fallback();
        }
        // Drops a leading ".\", so ".\fx\a.mtl" is looked up as "fx\a.mtl".
        const wchar_t* k = relative[0] == L'.' && relative[1] == L'\\' ? relative + 2 : relative;
        wchar_t lower[MDL_PATH_CHARS];
        StrLowerCopy(lower, k, MDL_PATH_CHARS);
        ref = FindRef(table, 0, lower);
        if (ref < 0) {
            LogMsg(LOG_NOTE, "binary material '%S' lacks effect entry for 0x%x", lower, key);
            return Fallback();
        }
    }
    // Entries are stored effect by effect, one for each reference: with 10 references, effect 2
    // and reference 3 give entry 23. The product is taken in 64 bits so that it can't wrap.
    const MdlEffectEntry& e = table->entries[(uint64_t)at * table->binaryRefCount + (uint32_t)ref];
    if (table->idMode ? !e.fileId : (!e.path || !e.path[0])) {
        LogMsg(LOG_NOTE, "binary material 0x%x lacks effect entry for for 0x%x", mtl.fileIndex, key);
        return Fallback();
    }
    *entry = &e;
    HGrTexture textures[256];
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    // The effect decides the number and order of textures. Type 1 takes one from the table; other
    // types reuse one of the material's own by index, so index 5 on a material of three textures
    // ends at the placeholder.
    for (uint32_t t = 0; t < e.texCount; ++t) {
        uint32_t type = MdlRead32(e.texTypes + 4 * t), i = MdlRead32(e.texIndices + 4 * t);
        if (type == 1) {
            textures[t] = table->textures[i];
        } else if (i < mtl.textureCount) {
            const MdlBinaryTexture& r = b.textures[mtl.firstTexture + i];
            textures[t] = IMdlMtlChooseTexture(geom, r.pathWord, r.blitSlot, blitTexs);
        } else {
            textures[t] = IMdlColorTexture(MDL_COLOR_PLACEHOLDER);   // the material has no such texture
        }
    }
    // Texture transforms still come from the model's material; the effect entry has none.
    int32_t transforms[256];
    for (uint32_t t = 0; t < mtl.texTransformCount; ++t)
        transforms[t] = (int32_t)b.texTransforms[mtl.firstTexTransform + t].slot;
    HGrMaterial material;
    if (table->idMode) {
        wchar_t name[3];
        FileIdToPath(e.fileId, name);
        material = IMdlMtlCreateFromFile(nullptr, name, e.texCount, textures, mtl.texTransformCount, transforms,
                                         mtl.grFlags | setFlags);
    } else {
        wchar_t path[MDL_PATH_CHARS];
        // On refusal the entry is cleared again, or the effect's constants would be bound to the
        // fallback material.
        if (!ArtPath(e.path, path)) {
            LogMsg(LOG_WARNING, "Effect material '%S' lies outside the art folder", e.path);
            *entry = nullptr;
            return Fallback();
        }
        material = IMdlMtlCreateFromFile(nullptr, path, e.texCount, textures, mtl.texTransformCount, transforms,
                                         mtl.grFlags | setFlags);
    }
    ASSERT_TEXT(material, "material");
    return material;
}

// The ids are kept in descending order with zeros last, so the same effects give the same word in
// whatever order they were added. Adding 7 to 9, 5, 0, 0 gives 9, 7, 5, 0. With four active, a
// higher id pushes out the lowest, and an id below all four is ignored.
void IMdlAddEffect(MdlInstanceMtls* inst, uint32_t id) {
    if (!ALWAYS_TEXT(id <= 255, "id<=255") || !(inst->flags & MDL_INST_VALID))
        return;
    uint32_t slot = 0;
    while (slot < 4 && inst->effects[slot] > id)
        ++slot;
    if (slot == 4 || inst->effects[slot] == id)
        return;
    // Moves from the end backwards so no id is overwritten before it is copied; the last one falls
    // off.
    for (uint32_t i = 3; i > slot; --i)
        inst->effects[i] = inst->effects[i - 1];
    inst->effects[slot] = (uint8_t)id;
    IMdlMtlSetAcquire(inst->geom, IMdlEffectWord(inst), inst->blitTexs, inst->texAnimCount, &inst->opaque,
                      &inst->flags);
    // Must follow the acquire, which may have replaced the opaque set and changed the flags tested
    // below.
    IMdlBindEffectConstants(inst, inst->opaque);
    if (inst->flags & MDL_INST_OPAQUE_COLOR)
        IMdlApplyColor(inst);
    const uint32_t geomFlags = inst->geom->m_geometryFlags;
    // Needed only when the geometry has not reserved a projection transform itself.
    if ((inst->flags & MDL_INST_PROJECTION) && !(geomFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_PROJECTION_TRANSFORM) &&
        inst->grModel) {
        GrTransformIdentity(3);
        // With the scale applied first, -1 to 1 becomes 0 to 1 with y turned over: x = -1 gives 0,
        // and y = 1 gives 0.
        GrTransformTranslate(3, 0.5f, 0.5f, 0);
        GrTransformScale(3, 0.5f, -0.5f, 1);
        // The slot comes after the texture animations and the identity transform, if reserved:
        // three animations give slot 3, or 4 with the identity.
        uint32_t slotIndex = inst->texAnimCount + ((geomFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM) ? 1 : 0);
        GrModelSetTextureTransform(inst->grModel, slotIndex);
    }
    IMdlRefreshMaterials(inst);
}

// Id 0 is refused because zero marks a free place. Removing 7 from 9, 7, 5, 0 closes the gap and
// gives 9, 5, 0, 0; an id that is not active changes nothing.
void IMdlRemoveEffect(MdlInstanceMtls* inst, uint32_t id) {
    if (!ALWAYS_TEXT(id <= 255, "id<=255") || !id || !(inst->flags & MDL_INST_VALID))
        return;
    uint32_t slot = 0;
    while (slot < 4 && inst->effects[slot] > id)
        ++slot;
    if (slot == 4 || inst->effects[slot] != id)
        return;
    for (uint32_t i = slot; i < 3; ++i)
        inst->effects[i] = inst->effects[i + 1];
    inst->effects[3] = 0;
    IMdlMtlSetAcquire(inst->geom, IMdlEffectWord(inst), inst->blitTexs, inst->texAnimCount, &inst->opaque,
                      &inst->flags);
    IMdlBindEffectConstants(inst, inst->opaque);
    IMdlRefreshMaterials(inst);
}

// Copies the vector parameters of each material's effect entry to the submodels that use the
// material. A set built without a table has none.
void IMdlBindEffectConstants(MdlInstanceMtls* inst, MdlMtlSet* set) {
    ASSERT_TEXT(set && inst->opaque, "iMtls&&m_iOpaqueMtls");
    CModelGeom* geom = inst->geom;
    if (!set || !geom || !inst->grModel || !set->table)
        return;
    auto bind = [&](uint32_t submodel, uint32_t mtlIndex) {
        const MdlEffectEntry* e = mtlIndex < set->mtlCount ? set->effect[mtlIndex] : nullptr;
        for (uint32_t p = 0; e && p < e->paramCount; ++p) {
            // Only parameters of type 3 index the table's vectors; others are skipped.
            if (MdlRead32(e->paramTypes + 4 * p) != 3)
                continue;
            float value[4];
            // Copied out because the table's data need not be aligned for floats.
            memcpy(value, set->table->vectors + 16ull * MdlRead32(e->paramValues + 4 * p), sizeof(value));
            GrModelSetSubmodelConstant(inst->grModel, submodel, GrMatConstGetIndex(IMdlEffectParamName(set->table, e, p)),
                                       value);
        }
    };
    // Submodels are numbered geosets first, then clouds, then cloths: with two geosets and one
    // cloud, the first cloth is submodel 3. This must match the order in which the model was
    // built.
    for (uint32_t i = 0; i < geom->m_geoCount; ++i)
        bind(i, geom->m_geosets[i].materialIndex);
    for (uint32_t i = 0; i < geom->m_cloudCount; ++i)
        bind(geom->m_geoCount + i, MdlRead32(geom->m_sClouds + 88ull * i + 8));
    for (uint32_t i = 0; i < geom->m_clothCount; ++i)
        bind(geom->m_geoCount + geom->m_cloudCount + i, MdlRead32(geom->m_cloths[i].record + 8));
}
