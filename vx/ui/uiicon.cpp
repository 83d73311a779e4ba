/*
 * Turns item, PvP and skill ids into icon textures and composes skill icons into image lists. The
 * item and PvP getters check the id, ask a cache, which calls its loader on a miss, and hand out a
 * duplicate of the cached handle. Skill icons borrow the cached picture and layer frames from a
 * shared overlay list over it, so UiIconInit has to run before UiIconSetSkill or UiIconSetFile. A
 * hidden-away listener frame, made by the same init, drops item icons when items go.
 * UiIconShutdown releases all of this shared state.
 */
#include "vx/ui/uiicon.h"

#include "vx/ui/uiapi.h"
#include "vx/ui/uictlbase.h"
#include "vx/ui/uiiconcache.h"
#include "vx/ui/uimsg.h"

#include "base/rtl/err.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/frame/frtree.h"
#include "engine/gr/grtex.h"
#include "engine/gr/img/imgblt.h"
#include "vx/composite/cpsapi.h"
#include "vx/const/const.h"
#include "vx/const/constitem.h"
#include "vx/const/constskill.h"
#include "vx/item/cli/itcliapi.h"

namespace {

constexpr uint32_t ICON_TEXTURE_FLAGS = 80;
constexpr uint32_t ICON_PLACEHOLDER_FLAGS = 0;
// The placeholder is opened with its own flags, not with those of the skill pictures.
constexpr uint32_t ICON_ART_OVERLAYS = 104946;  // 256 x 128: five 56 x 56 frames
constexpr uint32_t ICON_ART_PLACEHOLDER = 122685;
// At 56 a side the art has room for four frames across (224 of 256) and two down (112 of 128), so
// the five frames need the second row.
constexpr Coord2u  ICON_OVERLAY_ART_DIMS = {256, 128};
constexpr uint32_t ICON_OVERLAYS = 5;
constexpr uint32_t ICON_LIST_TEX_OP = 7;
constexpr uint32_t ICON_LIST_FLAGS = 18;
constexpr uint32_t ICON_LIST_DXTL_FLAGS = 0x100000;
// Half of the difference: (64 - 56) / 2 = 4, so pixels 4 to 59 are used in each direction and the
// border is cut evenly.
constexpr uint32_t ICON_SKILL_INSET = 4;  // the 56 x 56 window of a 64 x 64 skill picture

// The overlay frames by index.
enum : uint32_t {
    OVERLAY_FRAME = 0,
    OVERLAY_EMPTY = 1,
    OVERLAY_ELITE = 2,
    OVERLAY_MARK_A = 3,
    OVERLAY_MARK_B = 4,
};

// Image-list write modes: bit 1 the overlay layer, bit 0 blended.
enum : uint32_t {
    WRITE_PICTURE = 0,
    WRITE_OVERLAY = 2,
    WRITE_OVERLAY_BLEND = 3,
};

HGrTexture OpenById(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return GrTextureCreateFromFile(path, flags);
}

// Loader of s_items. The variant goes unnamed because item icons are cached under variant 0;
// colour and material come from the item's record at load time.
HGrTexture LoadItem(uint32_t itemId, uint32_t) {
    const ItemData* data = ItemCliGetData(itemId);
    // The record comes from the server: a composite item without its id
    // has no picture to find.
    if (!data || (!data->fileId && (data->flags & CPS_ITEM_FLAG_COMPOSITE))) {
        LogMsg(LOG_WARNING, "Icons: item %u has no icon", itemId);
        return nullptr;
    }
    return LoadUiTexture(data->fileId, data->flags, data->colour, data->material);
}

// Here the variant is passed on as the colour. It is also half of the cache key, so one PvP item
// in two colours takes two entries.
HGrTexture LoadPvpItem(uint32_t index, uint32_t variant) {
    const ItemPvpItem* row = ConstItemPvpGetItem(index);
    if (!row || (!row->modelKey && (row->flags & CPS_ITEM_FLAG_COMPOSITE)))
        return nullptr;
    return LoadUiTexture(row->modelKey, row->flags | ITEM_FLAG_DYE_CODED, variant, row->number);
}

HGrTexture LoadPvpUnlock(uint32_t index, uint32_t) {
    const ItemPvpUnlock* row = ConstItemPvpGetUnlock(index);
    if (!row || (!row->modelKey && (row->flags & CPS_ITEM_FLAG_COMPOSITE)))
        return nullptr;
    return LoadUiTexture(row->modelKey, row->flags | ITEM_FLAG_DYE_CODED, 0, 0);
}

HGrTexture LoadSkill(uint32_t skill, uint32_t) { return OpenById(UiSkillGetIconFileId(skill), ICON_TEXTURE_FLAGS); }

// Each cache owns the handles its loader returns and closes them on eviction, Remove or Clear. The
// cache destructor closes none, so UiIconShutdown must empty them.
UiIconCache s_items(UI_ICON_ITEM_CACHE_SIZE, LoadItem);
UiIconCache s_pvpItems(UI_ICON_PVP_ITEM_CACHE_SIZE, LoadPvpItem);
UiIconCache s_pvpUnlocks(UI_ICON_PVP_UNLOCK_CACHE_SIZE, LoadPvpUnlock);
UiIconCache s_skills(UI_ICON_SKILL_CACHE_SIZE, LoadSkill);

HFrameImageList s_overlaysSkills;
HGrTexture      s_placeholder;
FrameId         s_listener;

// Gives the caller a handle of its own, so a later eviction that closes the cache's handle leaves
// the caller's open. Null passes through as "no picture".
HGrTexture Duplicate(HGrTexture texture) { return texture ? (HGrTexture)HandleDuplicate(texture) : nullptr; }

// Hears the item client: every removed item drops its icon.
class Listener : public UiCtlBase {
public:
    // An item may be reported by more than one of these messages; releasing it again finds no
    // entry and does nothing.
    int32_t OnUiMsg(uint32_t msgId, const void* payload, void*, bool*) override {
        if (const UiMsgItem* item = UiMsgPayload<UI_MSG_ITEM_DESTROYED>(msgId, payload))
            UiIconReleaseItem(item->itemId);
        else if (const UiMsgBagItem* bag = UiMsgPayload<UI_MSG_BAG_ITEM_REMOVED>(msgId, payload))
            UiIconReleaseItem(bag->itemId);
        else if (const UiMsgEquippedItemRemoved* worn = UiMsgPayload<UI_MSG_EQUIPPED_ITEM_REMOVED>(msgId, payload))
            UiIconReleaseItem(worn->itemId);
        return 0;
    }
};
int32_t ListenerProc(const FrameMsgHdr* hdr, const void* payload, void* reply) {
    return UiCtlInstanceProc<Listener>(hdr, payload, reply);
}

}  // namespace

void UiIconInit() {
    // A second init would overwrite the list and listener handles, and shutdown could then no
    // longer release the first pair.
    if (!ALWAYS_TEXT(!s_overlaysSkills, "!s_overlaysSkills"))
        return;
    wchar_t path[3];
    FileIdToPath(ICON_ART_OVERLAYS, path);
    s_overlaysSkills = FrameImageListCreateFromArt(GR_FORMAT_ARGB8888, ICON_LIST_TEX_OP, ICON_LIST_FLAGS,
                                                   Coord2u{UI_ICON_SIDE, UI_ICON_SIDE}, ICON_OVERLAY_ART_DIMS, path,
                                                   ICON_OVERLAYS);
    s_listener = FrameCreate(0, 0, 0, ListenerProc, 0, nullptr);
    if (s_listener) {
        FrameSetMouseFlags(s_listener, 0, ~0u);
        UiMsgSubscribe<UI_MSG_ITEM_DESTROYED>(s_listener);
        UiMsgSubscribe<UI_MSG_BAG_ITEM_REMOVED>(s_listener);
        UiMsgSubscribe<UI_MSG_EQUIPPED_ITEM_REMOVED>(s_listener);
    }
}

// The listener goes first, so no item message reaches the caches while they are emptied. Handles
// are reset as they are closed, which lets shutdown run twice and init run again afterwards.
void UiIconShutdown() {
    if (s_listener)
        FrameDestroy(s_listener);
    s_listener = 0;
    if (s_overlaysSkills)
        HandleClose(s_overlaysSkills);
    s_overlaysSkills = nullptr;
    if (s_placeholder)
        HandleClose(s_placeholder);
    s_placeholder = nullptr;
    s_items.Clear();
    s_pvpItems.Clear();
    s_pvpUnlocks.Clear();
    s_skills.Clear();
}

HGrTexture UiIconGetItem(uint32_t itemId) {
    if (!ALWAYS_TEXT(itemId, "itemId"))
        return nullptr;
    return Duplicate(s_items.Get(itemId, 0));
}

HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant) {
    // Index 0 is a valid row here, unlike in UiIconGetPvpUnlock, where 0 is refused.
    if (pvpIndex >= ITEM_PVP_ITEM_COUNT) {
        LogMsg(LOG_WARNING, "Icons: PvP item %u is outside the table", pvpIndex);
        return nullptr;
    }
    return Duplicate(s_pvpItems.Get(pvpIndex, variant));
}

HGrTexture UiIconGetPvpUnlock(uint32_t unlockIndex) {
    if (!ALWAYS_TEXT(unlockIndex, "unlockIndex"))
        return nullptr;
    if (unlockIndex >= ITEM_PVP_UNLOCK_COUNT) {
        LogMsg(LOG_WARNING, "Icons: PvP unlock %u is outside the table", unlockIndex);
        return nullptr;
    }
    return Duplicate(s_pvpUnlocks.Get(unlockIndex, 0));
}

// The key must match the one UiIconGetItem uses, variant 0 included, or the entry would not be
// found.
void UiIconReleaseItem(uint32_t itemId) { s_items.Remove(itemId, 0); }

void UiIconInvalidateItem(uint32_t itemId) {
    // Dropped before the broadcast, so a window that asks again on hearing it loads a new picture
    // and not the cached one.
    UiIconReleaseItem(itemId);
    UiMsgBroadcast<UI_MSG_ITEM_ICON_CHANGED>({itemId});
}

HFrameImageList UiIconCreateImageList(uint32_t sizeHint, uint32_t options) {
    (void)sizeHint;
    const bool dxt1 = (options & UI_ICON_OPT_DIMMED) != 0;
    HFrameImageList list = FrameImageListCreate(dxt1 ? GR_FORMAT_DXT1 : GR_FORMAT_DXTL,
                                                dxt1 ? ICON_LIST_TEX_OP : 0,
                                                dxt1 ? ICON_LIST_FLAGS : ICON_LIST_DXTL_FLAGS,
                                                Coord2u{UI_ICON_SIDE, UI_ICON_SIDE});
    if (!list)
        return nullptr;
    // Layer 1 has the format of s_overlaysSkills, the source of the frames copied into it.
    FrameImageListPushLayer(list, GR_FORMAT_ARGB8888, ICON_LIST_TEX_OP, dxt1 ? ICON_LIST_FLAGS : 0);
    FrameImageListSetParams(list, 2, 0);
    return list;
}

void UiIconSetSkill(HFrameImageList list, uint32_t index, uint32_t skill, uint32_t options) {
    if (!ALWAYS(list) || !ALWAYS_TEXT(s_overlaysSkills, "s_overlaysSkills"))
        return;
    if (skill >= CONST_SKILLS) {
        LogMsg(LOG_WARNING, "Icons: skill %u is outside the table", skill);
        // An id outside the table becomes the empty slot, which also keeps the ConstSkillGet
        // look-up below within the table.
        skill = 0;
    }
    // Tested before the skill, so the placeholder is drawn even for skill 0.
    if (options & UI_ICON_OPT_PLACEHOLDER) {
        if (!s_placeholder)
            s_placeholder = OpenById(ICON_ART_PLACEHOLDER, ICON_PLACEHOLDER_FLAGS);
        FrameImageListSetImage(list, index, s_placeholder, Coord2u{0, 0}, 0, WRITE_PICTURE);
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_FRAME, WRITE_OVERLAY);
    } else if (skill) {
        // This handle still belongs to the cache, so it is not closed here, unlike the textures
        // made for a single call.
        if (HGrTexture picture = s_skills.Get(skill, 0))
            FrameImageListSetImage(list, index, picture, Coord2u{ICON_SKILL_INSET, ICON_SKILL_INSET}, 0,
                                   WRITE_PICTURE);
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_FRAME, WRITE_OVERLAY);
        // Blended, so it must follow the plain frame copy it lies on.
        if (ConstSkillGet(skill)->flags & SKILLFLAG_ELITE)
            FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_ELITE, WRITE_OVERLAY_BLEND);
    } else {
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_EMPTY, WRITE_OVERLAY);
    }
    // Mark order matters: options 0x18 blend overlay 4 first and overlay 3 over it.
    if (options & UI_ICON_OPT_MARK_B)
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_MARK_B, WRITE_OVERLAY_BLEND);
    if (options & UI_ICON_OPT_MARK_A)
        FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_MARK_A, WRITE_OVERLAY_BLEND);
    // Comes last because it works on the composed image, with frame and marks already in it. The
    // texture made for this is closed once it is written back to the picture layer.
    if (options & UI_ICON_OPT_DIMMED) {
        Vec2 dims, pos;
        if (HGrTexture finished = FrameImageListCreateImageTexture(list, index, &dims, &pos)) {
            GrTextureAdjust(finished, 0, 1, 0, 0.25f, 1);
            FrameImageListSetImage(list, index, finished, Coord2u{0, 0}, 0, WRITE_PICTURE);
            HandleClose(finished);
        }
    }
}

void UiIconSetFile(HFrameImageList list, uint32_t index, const wchar_t* filename) {
    if (!ALWAYS(list) || !ALWAYS_TEXT(filename && filename[0], "filename && filename[0]") ||
        !ALWAYS_TEXT(s_overlaysSkills, "s_overlaysSkills"))
        return;
    if (HGrTexture picture = GrTextureCreateFromFile(filename, ICON_TEXTURE_FLAGS)) {
        // Taken from the corner without the skill inset.
        FrameImageListSetImage(list, index, picture, Coord2u{0, 0}, 0, WRITE_PICTURE);
        HandleClose(picture);
    }
    // The frame is drawn even when the file gives no picture.
    FrameImageListCopyImage(list, index, s_overlaysSkills, OVERLAY_FRAME, WRITE_OVERLAY);
}

// The pointer is to the live cache, not a copy: clearing it or changing its loader affects the
// getters above. An unknown number asserts and gives null.
UiIconCache* UiIconCacheOf(unsigned cache) {
    switch (cache) {
    case UI_ICON_CACHE_ITEM: return &s_items;
    case UI_ICON_CACHE_PVP_ITEM: return &s_pvpItems;
    case UI_ICON_CACHE_PVP_UNLOCK: return &s_pvpUnlocks;
    case UI_ICON_CACHE_SKILL: return &s_skills;
    default: break;
    }
    ALWAYS_TEXT(false, "cache < UI_ICON_CACHES");
    return nullptr;
}
