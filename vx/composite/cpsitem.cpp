// Items on their own: a worn part's model as the item views show it, and
// item icons from the model files' interface pictures, dyed by their masks.
#include "vx/composite/cpsplayer.h"

#include "vx/composite/cpsdata.h"

#include "base/rtl/err.h"
#include "base/rtl/log.h"
#include "engine/gr/grbuild.h"
#include "engine/model/mdlbloat.h"
#include "vx/const/programmer/constchar.h"

namespace {

constexpr unsigned ITEM_MODEL_RESOLUTION = 1;
constexpr uint32_t ICON_TEXTURE_FLAGS = 112;
constexpr uint32_t ICON_MASK_FLAGS = 2;
constexpr uint32_t ICON_FALLBACK_FILE_ID = 54560;
constexpr uint32_t ICON_FALLBACK_MASK_FILE_ID = 54561;
constexpr uint32_t ICON_SIZE = 64;

unsigned SexGroup(unsigned sex) { return sex == 1 ? CPS_FILE_GEOMETRY_SEX1 : CPS_FILE_GEOMETRY_SEX0; }

// The skeleton a worn part of the profession is made for: the first of the
// profession's home race set.
uint32_t ItemSkeletonFile(unsigned profession, unsigned sex) {
    // The profession comes from the data file's record: one beyond the
    // tables has no skeleton.
    if (profession >= CPS_PROFESSIONS)
        return 0;
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    const unsigned race = chapter ? chapter - 1 : 0;
    const uint32_t skeleton = CpsPlayerFirstId(1, race, profession);
    return skeleton ? CpsDataGetGeometryFile(skeleton, sex) : 0;
}

HModel ItemModel(uint32_t compositeId, uint32_t color, uint32_t itemFlags, unsigned material,
                 const float position[3]) {
    if (!compositeId || CpsDataGetType(compositeId) >= CPS_TYPES || !CpsDataIsItem(compositeId)) {
        LogMsg(LOG_WARNING, "CICompositePlayer::CreateItemModel(): Composite id %u is not an item.", compositeId);
        return ModelCreateEmpty(position);
    }
    const CpsItem* record = CpsDataGetItem(compositeId);
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    if (uint32_t shared = record->file[CPS_FILE_GEOMETRY_SHARED]) {
        if (CpsFileIdToPath(shared, path, CPS_FILE_ID_PATH_CHARS))
            return ModelCreatePlain(path, position);
    }

    // Shown for the current composite's sex when the part has it.
    const CICompositePlayer* current = dynamic_cast<const CICompositePlayer*>(CpsGetCurrent());
    unsigned sex = current ? current->m_sex : 0;
    uint32_t geometry = record->file[SexGroup(sex)];
    if (!geometry) {
        sex ^= 1;
        geometry = record->file[SexGroup(sex)];
    }
    if (!geometry) {
        LogMsg(LOG_WARNING, "CICompositePlayer::CreateItemModel(): No geometry defined for composite id %u.",
               compositeId);
        return ModelCreateEmpty(position);
    }
    const unsigned profession = CpsItemGetProfession(*record);
    const uint32_t skeleton = ItemSkeletonFile(profession, sex);
    if (!skeleton) {
        LogMsg(LOG_WARNING, "Composite: Failed to find skeleton for composite item %u", compositeId);
        return ModelCreateEmpty(position);
    }
    HModel model = CpsPlayerModelCreate(skeleton, ITEM_MODEL_RESOLUTION, position, CPS_MODEL_ARMOUR_ONLY);
    if (!model)
        return ModelCreateEmpty(position);
    ModelSetGeometryIds(model, 1, &geometry, nullptr);

    CpsComponent part;
    if (CpsComponentSet(&part, compositeId, sex, ITEM_MODEL_RESOLUTION, nullptr)) {
        if (!ConstItemColorIsPlain(color, itemFlags)) {
            ItemColorShift dye;
            ConstItemColorToShift(color, itemFlags, material, &dye);
            CpsComponentSetDye(&part, dye);
        }
        const unsigned number = ConstCompositeGetComponent(CpsItemGetType(*record));
        if (number < COMPOSITE_COMPONENTS)
            CpsComponentApply(&part, model, profession, sex, number, ITEM_MODEL_RESOLUTION);
    }
    CpsComponentReset(&part);
    return model;
}

HGrTexture OpenFile(uint32_t fileId, uint32_t flags) {
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    return CpsFileIdToPath(fileId, path, CPS_FILE_ID_PATH_CHARS) ? GrTextureCreateFromFile(path, flags) : nullptr;
}

}  // namespace

HModel CpsCreateItemModel(uint32_t itemId, const float position[3]) {
    ASSERT_TEXT(itemId, "itemId");
    CpsSlotData data = {};
    if (!itemId || !LinksGet<CpsLinks>().itemGetData(itemId, &data)) {
        LogMsg(LOG_WARNING, "CICompositePlayer::CreateItemModel(): no item %u", itemId);
        return ModelCreateEmpty(position);
    }
    if (NEVER(!(data.flags & CPS_ITEM_FLAG_COMPOSITE)))
        return ModelCreateEmpty(position);
    return ItemModel(data.fileId, data.color, data.flags, data.material, position);
}

HGrTexture LoadUiTexture(uint32_t fileId, uint32_t itemFlags, uint32_t color, unsigned material) {
    ASSERT_TEXT(fileId || !(itemFlags & CPS_ITEM_FLAG_COMPOSITE), "fileId || !(itemFlags & ITEM_FLAG_COMPOSITE)");
    if (itemFlags & CPS_ITEM_FLAG_COMPOSITE) {
        const uint32_t compositeId = fileId;
        fileId = compositeId ? CpsGetCompositeGeometry(compositeId) : 0;
        if (!fileId) {
            LogMsg(LOG_WARNING, "LoadUiTexture(): Composite %u does not have geometry.", compositeId);
            return GrBuildColorTexture(0xFFFFFFFF);
        }
    }
    HGrTexture texture = nullptr, mask = nullptr;
    wchar_t path[CPS_FILE_ID_PATH_CHARS];
    if (CpsFileIdToPath(fileId, path, CPS_FILE_ID_PATH_CHARS))
        MdlLoadUiImpostorTextures(path, &texture, ICON_TEXTURE_FLAGS, &mask, ICON_MASK_FLAGS);
    ASSERT_TEXT(texture || !mask, "texture || !maskTexture");
    if (!texture) {
        if (mask)
            HandleClose(mask);
        texture = OpenFile(ICON_FALLBACK_FILE_ID, ICON_TEXTURE_FLAGS);
        mask = OpenFile(ICON_FALLBACK_MASK_FILE_ID, ICON_TEXTURE_FLAGS);
        LogMsg(LOG_WARNING, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", fileId);
    }
    if (!mask)
        return texture;
    if (texture && !ConstItemColorIsPlain(color, itemFlags)) {
        // The dye tints only where the mask lets it, over the plain icon.
        ItemColorShift dye;
        ConstItemColorToShift(color, itemFlags, material, &dye);
        // The tinted copy is drawn into a texture of its own: a clone would
        // share the file's data with every other opening of the icon.
        HGrTexture tinted =
            GrTextureCreateBlank(GR_FORMAT_DXT5, Coord2u{ICON_SIZE, ICON_SIZE}, 0, ICON_TEXTURE_FLAGS);
        HGrTexture dyed =
            GrTextureCreateBlank(GR_FORMAT_DXT3, Coord2u{ICON_SIZE, ICON_SIZE}, 0, ICON_TEXTURE_FLAGS);
        if (tinted && dyed) {
            // Both files are read now, so that the copies below apply at once
            // instead of waiting in the queue for the files.
            GrTextureSampleAlpha(texture, Vec2{0, 0}, 0);
            GrTextureSampleAlpha(mask, Vec2{0, 0}, 0);
            GrTextureCopy(tinted, Coord2u{0, 0}, texture, 0);
            GrTextureAdjust(tinted, dye.brightness, dye.contrast, dye.hue, dye.saturation, dye.lightness);
            GrTextureCopy(tinted, Coord2u{0, 0}, mask, GR_BLT_PRESERVE_DEST_RGB);
            GrTextureCopy(dyed, Coord2u{0, 0}, texture, 0);
            GrTextureCopy(dyed, Coord2u{0, 0}, tinted, GR_BLT_BLEND | GR_BLT_PRESERVE_DEST_ALPHA);
            HandleClose(texture);
            texture = dyed;
            dyed = nullptr;
        }
        if (tinted)
            HandleClose(tinted);
        if (dyed)
            HandleClose(dyed);
    }
    HandleClose(mask);
    return texture;
}

HGrTexture CpsUiTextureLoad(uint32_t fileId) {
    ASSERT_TEXT(fileId, "fileId");
    return LoadUiTexture(fileId, ITEM_FLAG_DYE_CODED, 0, 0);
}

HGrTexture CpsUiTextureLoadItem(uint32_t id, uint32_t itemFlags) {
    return LoadUiTexture(id, itemFlags | ITEM_FLAG_DYE_CODED, 0, 0);
}

HGrTexture CpsUiTextureLoadItemDyed(uint32_t id, uint32_t itemFlags, uint32_t color, unsigned material) {
    return LoadUiTexture(id, itemFlags | ITEM_FLAG_DYE_CODED, color, material);
}

HGrTexture CpsUiTextureLoadItemId(uint32_t itemId) {
    CpsSlotData data = {};
    // The record comes from the server: a composite item without its id is
    // shown as one without geometry.
    if (!itemId || !LinksGet<CpsLinks>().itemGetData(itemId, &data) ||
        (!data.fileId && (data.flags & CPS_ITEM_FLAG_COMPOSITE))) {
        LogMsg(LOG_WARNING, "LoadUiTexture(): item %u has no icon.", itemId);
        return GrBuildColorTexture(0xFFFFFFFF);
    }
    return LoadUiTexture(data.fileId, data.flags, data.color, data.material);
}
