// The heads-up windows' program row.
#include "vx/ui/game/hud/gmhudlinks.h"

#include "vx/char/cli/chcliapi.h"
#include "vx/char/cli/chcliworld.h"
#include "vx/item/cli/itcliapi.h"
#include "vx/party/cli/pycliapi.h"
#include "vx/ui/game/gmviewint.h"

namespace {

// The bar can stand before the player's inventory arrives (and the item
// client asserts without one): no inventory reads as set 0, empty.
uint32_t CurrentSet() { return ItemCliHasPlayerInventory() ? ItemCliGetCurrentEquipSet() : 0; }
void GetSet(uint32_t set, uint32_t pair[2]) {
    pair[0] = pair[1] = 0;
    if (ItemCliHasPlayerInventory() && set < ITEM_PLAYER_EQUIP_SETS)
        ItemCliGetEquipSet(set, pair);
}

// The announce key is the chat window's; the game view holds its stand-in.
bool AnnounceKeyDown() { return LinksGet<GmViewLinks>().announceKeyIsDown(); }

}  // namespace

template <> const GmHudLinks TLinks<GmHudLinks>::program = {
    .itemGetCurrentSet = CurrentSet,
    .itemGetSet = GetSet,
    .itemIsEquippable = ItemCliIsEquippable,
    .itemGetEquipSlotMask = ItemCliGetEquipSlotMask,
    .charGetControlled = CharCliAgentGetControlled,
    .charGetBundle = CharCliAgentGetBundle,
    .charWeaponSetUse = CharCliWeaponSetUse,
    .charBundleDrop = CharCliBundleDrop,
    .charAnnounceWeaponSet = CharCliRequest35,
    .announceKeyIsDown = AnnounceKeyDown,
    .partyRequestStart = PartyCliLaunch,
};
