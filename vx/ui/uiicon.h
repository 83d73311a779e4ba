// The interface's icons: item, PvP item, PvP unlock and skill pictures from
// four bounded caches (54, 54, 54 and 64 textures, least recently used
// closed first), and skill icons composed into two-layer image lists (layer
// 0 the picture, layer 1 the frame overlay).
//
// Ids come from server records: a PvP index or unlock index outside its
// table, or a skill outside the skill table, gives no picture (null, or the
// empty slot) and a log line.  Item icons are dropped whenever the item
// client reports an item gone, so a reused item id never shows the old
// picture.  Everything is released by UiIconShutdown, which the interface's
// shutdown also runs before the graphics core ends.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/gr/grdevice.h"

#include <stdint.h>

constexpr uint32_t UI_ICON_ITEM_CACHE_SIZE = 54;
constexpr uint32_t UI_ICON_PVP_ITEM_CACHE_SIZE = 54;
constexpr uint32_t UI_ICON_PVP_UNLOCK_CACHE_SIZE = 54;
constexpr uint32_t UI_ICON_SKILL_CACHE_SIZE = 64;
constexpr uint32_t UI_ICON_SIDE = 56;  // an image of the lists

// Options of UiIconCreateImageList and UiIconSetSkill.
enum : uint32_t {
    UI_ICON_OPT_DIMMED = 0x1,       // DXT1 pictures (list); the finished icon dimmed (skill)
    UI_ICON_OPT_PLACEHOLDER = 0x4,  // the placeholder picture instead of the skill
    UI_ICON_OPT_MARK_A = 0x8,       // overlay 3 blended over the frame
    UI_ICON_OPT_MARK_B = 0x10,      // overlay 4 blended over the frame (before mark A)
};

// The overlay list and the listener for removed items; the character
// creation screen and the game view bracket their life with these.  A second
// init while the list exists is refused (one list).
void UiIconInit();
// Closes the overlays and the placeholder and empties every cache.
void UiIconShutdown();

// A new texture handle the caller closes; null without a picture.
HGrTexture UiIconGetItem(uint32_t itemId);
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant);
HGrTexture UiIconGetPvpUnlock(uint32_t unlockIndex);
// Drops the item's icon (nothing when it has none).
void UiIconReleaseItem(uint32_t itemId);
// Drops the item's icon and broadcasts UI_MSG_ITEM_ICON_CHANGED, cached or not.
void UiIconInvalidateItem(uint32_t itemId);

// A list of 56 x 56 images with the picture layer and the overlay layer.
// The size hint is the caller's expected image count (the frame system's
// image lists grow their pages by themselves).
HFrameImageList UiIconCreateImageList(uint32_t sizeHint, uint32_t options);
// Composes the icon of a skill (0: the empty slot) into an image of a list
// of UiIconCreateImageList.
void UiIconSetSkill(HFrameImageList list, uint32_t index, uint32_t skill, uint32_t options);
// The texture file's picture with the plain frame.
void UiIconSetFile(HFrameImageList list, uint32_t index, const wchar_t* filename);
