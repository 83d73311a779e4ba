// Model textures: paths resolved against the model file, the geometry's base
// and blit-slot textures, the instance's own slot textures, the mip-level
// view and the texture variant.
#include "engine/model/mdlmat.h"

#include "base/rtl/err.h"
#include "base/rtl/mem.h"
#include "base/rtl/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgmem.h"

#include <string.h>

namespace {

int32_t s_variant;

// Zero does not count. For 8, clearing the lowest set bit with 8 & 7 leaves 0; for 12, 12 & 11
// leaves 8.
bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Returns a reference of its own, so the caller closes it just like a texture it had loaded.
HGrTexture WhiteDuplicate() {
    HGrTexture white = IMdlColorTexture(MDL_COLOR_WHITE);
    return white ? (HGrTexture)HandleDuplicate(white) : nullptr;
}

// Loads what one reference needs: a slot's source (and second) texture and
// the instance's copy of it, or the base texture of its path.
void LoadReference(CModelGeom* geom, MdlGeomLooks* looks, uint32_t pathWord, uint32_t slotWord, uint32_t baseFlags,
                   bool extraFlag, HGrTexture* blitTexs, uint32_t instFlags) {
    // The low seven bits of the path word are the path and 0x80 marks a cube map, so 0x83 is the
    // cube map of path 3. The low five bits of the slot word are the slot, and 0x20 asks for a
    // second texture.
    const uint32_t path = pathWord & 0x7F, slot = slotWord & 0x1F;
    const bool cube = pathWord & 0x80;
    if (path >= geom->m_texturePaths.count)
        return;
    const wchar_t* const* paths = geom->m_texturePaths.strings;
    // A slot number beyond the last blit slot means the reference has no slot and uses the base
    // texture of its path.
    if (slot < MODEL_NUM_TEX_BLITIDS) {
        // A texture the instance already has in the slot stays, such as one given to
        // IMdlSetBlitTexture.
        if (blitTexs[slot])
            return;
        uint32_t flags = baseFlags | (cube ? 0u : (uint32_t)GR_TEXTURE_ENABLE_MODIFICATION) | (extraFlag ? 0x80 : 0);
        // The source is loaded once for the geometry and cloned for each instance, so changes to
        // one instance's copy do not reach the others. The flag stops the loading alone: a source
        // already there is still cloned.
        if (!looks->slotSource[slot] && !(instFlags & MDL_INST_NO_SLOT_TEXTURES)) {
            looks->slotSource[slot] = IMdlTexLoad(geom->m_name, paths[path], cube, flags);
            // The second texture is the one whose path directly follows, so the last path of the
            // table cannot have one.
            if ((slotWord & 0x20) && !looks->slotSecond[slot] && path + 1 < geom->m_texturePaths.count)
                looks->slotSecond[slot] = IMdlTexLoad(geom->m_name, paths[path + 1], false, 0);
        }
        if (looks->slotSource[slot])
            blitTexs[slot] = (HGrTexture)GrTextureClone(looks->slotSource[slot]);
        return;
    }
    if (!looks->baseTexs[path])
        looks->baseTexs[path] = IMdlTexLoad(geom->m_name, paths[path], cube, baseFlags);
}

// Repaints the colour end points of a DXT level's first blocks.
void RepaintLevel(uint8_t* level, GrFormat format, Coord2u dims, uint32_t depth) {
    static const uint32_t s_points[3][2] = {
        {0xF000F800, 0xF800F000}, {0x07D007E0, 0x07E007D0}, {0x001E001F, 0x001F001E}};
    // The first three repainted levels get a pair each, and deeper ones share the third.
    const uint32_t* point = s_points[depth < 3 ? depth : 2];
    const uint32_t blockBytes = format == GR_FORMAT_DXT1 ? 8 : 16;
    // DXT3 and DXT5 blocks hold 8 bytes of alpha before the colours; DXT1 blocks begin with the
    // colours.
    const uint32_t colorAt = format == GR_FORMAT_DXT1 ? 0 : 8;
    const uint64_t blocks = (uint64_t)dims.x * dims.y / 16;
    for (uint64_t b = 0; b < blocks; ++b) {
        uint8_t* block = level + b * blockBytes + colorAt;
        uint32_t word = point[0];
        // In DXT1 the order of the two end points selects the mode: c0 above c1 means four
        // colours, otherwise three and a transparent one. The other formats have no such choice.
        if (format == GR_FORMAT_DXT1) {
            uint16_t c0, c1;
            memcpy(&c0, block, 2);
            memcpy(&c1, block + 2, 2);
            if (c0 <= c1)
                word = point[1];   // three-colour blocks keep their mode
        }
        // The two end points are replaced and the indices after them stay, so the block keeps its
        // pattern in the new colours.
        memcpy(block, &word, 4);
    }
}

}  // namespace

// An empty result means no path was given or the join failed. The path is taken as it stands when
// it is not relative, or when the model file is missing, is an archive id or has no folder.
void IMdlResolvePath(const wchar_t* modelFile, const wchar_t* path, wchar_t out[MDL_PATH_CHARS]) {
    out[0] = 0;
    if (!path)
        return;
    wchar_t folder[MDL_PATH_CHARS];
    if (!modelFile || ExtractArchiveFileId(modelFile) || !PathIsRelative(path) ||
        !PathRemoveFilename(folder, modelFile, MDL_PATH_CHARS) || !folder[0]) {
        StrCopy(out, path, MDL_PATH_CHARS);
        return;
    }
    // The joined name stays relative: the graphics core roots it at the
    // program folder and refuses one that would climb out.
    if (PathCombine(out, folder, path, MDL_PATH_CHARS))
        StrLower(out, MDL_PATH_CHARS);
}

// Joins the path to the model file's folder and returns the graphics core's result unchanged; an
// unresolved path is passed on as an empty name.
HGrTexture IMdlTexLoad(const wchar_t* modelFile, const wchar_t* path, bool cube, uint32_t flags) {
    wchar_t resolved[MDL_PATH_CHARS];
    IMdlResolvePath(modelFile, path, resolved);
    if (cube)
        return (HGrTexture)(HandleRecord*)GrTextureCubeCreateFromFile(resolved, flags);
    return GrTextureCreateFromFile(resolved, flags);
}

// Fills what is still empty and leaves the rest, so it can run again after a slot was cleared, as
// IMdlSetBlitTexture does.
void IMdlLoadTextures(CModelGeom* geom, bool extraFlag, HGrTexture* blitTexs, uint32_t instFlags) {
    MdlGeomLooks* looks = IMdlGeomLooks(geom);
    if (!looks->baseTexs && geom->m_texturePaths.count) {
        looks->texCount = geom->m_texturePaths.count;
        looks->baseTexs = MEM_NEW_ZERO(HGrTexture, looks->texCount);
    }
    const MdlLayeredMtls& m = geom->m_layeredMtls;
    for (uint32_t i = 0; i < m.count; ++i) {
        const MdlLayeredMtl& mtl = m.mtls[i];
        const uint32_t baseFlags = (mtl.options & 8) ? 0x20 : 0;
        for (uint32_t k = 0; k < mtl.shaderCount; ++k) {
            // Stages of all layered materials lie in shared arrays: a material with firstStage 6
            // and two shaders uses entries 6 and 7.
            uint32_t s = mtl.firstStage + k;
            LoadReference(geom, looks, m.texPathIndex[s], m.blitSlot[s], baseFlags, extraFlag, blitTexs, instFlags);
        }
    }
    const MdlBinaryMtls& b = geom->m_binaryMtls;
    for (uint32_t i = 0; i < b.textureCount; ++i)
        LoadReference(geom, looks, b.textures[i].pathWord, b.textures[i].blitSlot, 0, extraFlag, blitTexs, instFlags);
}

// Puts a texture of the caller's, or the file's own again for null, into a slot and rebuilds both
// material sets, since these are acquired from the slot textures. The caller keeps its own
// reference.
void IMdlSetBlitTexture(MdlInstanceMtls* inst, uint32_t slot, HGrTexture texture) {
    if (!ALWAYS_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS") || !inst->geom)
        return;
    // The flags the opaque set contributed must go before its release, while the set can still be
    // read.
    if (inst->opaque)
        inst->flags &= ~inst->opaque->contributed;
    IMdlMtlSetRelease(inst->geom, inst->opaque);
    IMdlMtlSetRelease(inst->geom, inst->alpha);
    inst->opaque = inst->alpha = nullptr;
    HandleCloseSafe(inst->blitTexs[slot]);
    inst->blitTexs[slot] = texture ? (HGrTexture)HandleDuplicate(texture) : nullptr;
    // A slot left empty by a null texture gets a clone of the file's texture here, before the sets
    // are acquired.
    IMdlLoadTextures(inst->geom, inst->flags & MDL_INST_LOAD_FLAG, inst->blitTexs, inst->flags);
    IMdlMtlSetAcquire(inst->geom, IMdlEffectWord(inst), inst->blitTexs, inst->texAnimCount, &inst->opaque,
                      &inst->flags);
    // The flags of the alpha set go into a throwaway word, so that the instance's flags reflect
    // the opaque set alone.
    uint32_t scratch = 0;
    IMdlMtlSetAcquire(inst->geom, MODEL_MTLKEY_ALPHA, inst->blitTexs, inst->texAnimCount, &inst->alpha, &scratch);
    IMdlRefreshMaterials(inst);
}

// Either output pointer may be null. What is returned are duplicates the caller must close;
// fileTex is the slot's second texture, not the source its copy was cloned from.
void IMdlGetTexture(const MdlInstanceMtls* inst, uint32_t slot, HGrTexture* instTex, HGrTexture* fileTex) {
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    HGrTexture mine = nullptr, file = nullptr;
    if (slot < MODEL_NUM_TEX_BLITIDS) {
        mine = inst->blitTexs[slot];
        file = inst->geom && inst->geom->m_looks ? inst->geom->m_looks->slotSecond[slot] : nullptr;
    }
    if (instTex)
        *instTex = mine ? (HGrTexture)HandleDuplicate(mine) : nullptr;
    if (fileTex)
        *fileTex = file ? (HGrTexture)HandleDuplicate(file) : nullptr;
}

// Copies the geometry's source over the instance's copy, which discards changes made to that copy.
// Without either of the two nothing happens.
void IMdlUpdateBlitTexture(MdlInstanceMtls* inst, uint32_t slot) {
    if (!ALWAYS_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS") || !inst->blitTexs[slot] ||
        !inst->geom || !inst->geom->m_looks)
        return;
    if (HGrTexture source = inst->geom->m_looks->slotSource[slot])
        GrTextureCopy(inst->blitTexs[slot], {0, 0}, source, 0);
}

// Loads a texture and repaints its lower levels by depth, so that a drawn surface shows which
// level it samples. Each failure up to the creation returns white instead of null.
HGrTexture MdlTex(const wchar_t* modelFile, const wchar_t* path) {
    wchar_t resolved[MDL_PATH_CHARS];
    IMdlResolvePath(modelFile, path, resolved);
    if (!resolved[0])
        return WhiteDuplicate();
    uint8_t** bits = nullptr;
    uint32_t* palette = nullptr;
    GrFormat format;
    Coord2u dims;
    uint32_t levels = 0;
    if (!GrImageLoadFile(resolved, &bits, &palette, &format, &dims, &levels)) {
        LogMsg(LOG_WARNING, "MdlTex: can't load texture '%S'", resolved);
        return WhiteDuplicate();
    }
    // The bits belong to this function from here on: each early return frees them, and the
    // creation at the end takes them over.
    if (palette)
        GrImageFree(palette);
    if (!IsPowerOfTwo(dims.x) || !IsPowerOfTwo(dims.y)) {
        LogMsg(LOG_WARNING, "MdlTex: Invalid texture dimensions for '%S'", resolved);
        GrImageFree(bits);
        return WhiteDuplicate();
    }
    if (format != GR_FORMAT_DXT1 && format != GR_FORMAT_DXT3 && format != GR_FORMAT_DXT5) {
        GrImageFree(bits);
        return WhiteDuplicate();
    }
    // Levels down to the last whose both sides are at least 1; an image with
    // fewer levels repaints those it has and the texture makes the rest.
    uint32_t count = 1;
    // For 64 x 16 the levels are 64 x 16, 32 x 8, 16 x 4, 8 x 2 and 4 x 1, so the count is 5.
    for (Coord2u d = dims; d.x >= 2 && d.y >= 2; d = {d.x / 2, d.y / 2})
        ++count;
    if (count > levels)
        count = levels;
    Coord2u d = dims;
    // Level 0 keeps its picture; level 1 is repainted as depth 0.
    for (uint32_t level = 1; level < count; ++level) {
        d = {d.x / 2, d.y / 2};
        RepaintLevel(bits[level], format, d, level - 1);
    }
    return GrTextureCreate(bits, format, dims, count, GR_TEXTURE_TRANSFER_OWNERSHIP | GR_TEXTURE_FORCE_MIP_LEVELS);
}

HGrTexture* IMdlMipTextures(CModelGeom* geom) {
    MdlGeomLooks* looks = IMdlGeomLooks(geom);
    const uint32_t n = geom->m_texturePaths.count;
    if (!n)
        return nullptr;
    if (!looks->mipTexs) {
        // texCount goes with the base table, so that table is made here if IMdlLoadTextures has
        // not run. Its entries stay null until that function loads them.
        if (!looks->baseTexs) {
            looks->texCount = n;
            looks->baseTexs = MEM_NEW_ZERO(HGrTexture, n);
        }
        looks->mipTexs = MEM_NEW_ZERO(HGrTexture, n);
        for (uint32_t i = 0; i < n; ++i)
            looks->mipTexs[i] = MdlTex(geom->m_name, geom->m_texturePaths.strings[i]);
    }
    return looks->mipTexs;
}

// Idle material sets are dropped on a real change, so a later acquire does not find one kept from
// the former variant.
void ModelTexSetVariant(int32_t value) {
    if (value != s_variant)
        IMdlMtlSetFlushIdle();
    s_variant = value;
}

int32_t ModelTexGetVariant() { return s_variant; }

HGrTexture IMdlTexCreateWhite(uint32_t flags) {
    uint8_t block[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA};
    uint8_t* levels[3] = {block, block, block};
    // The level data lies on the stack, so the texture must not take ownership of it, whatever the
    // caller's flags say.
    return GrTextureCreate(levels, GR_FORMAT_DXT1, {4, 4}, 3, flags & ~GR_TEXTURE_TRANSFER_OWNERSHIP);
}
