// The composites' links to the item and mission clients as the program binds them.
#include "vx/composite/cpsbase.h"

#include "vx/item/cli/itcliapi.h"
#include "vx/mission/mscli.h"

namespace {

bool ItemGetData(uint32_t itemId, CpsSlotData* data) {
    if (!ItemCliValidate(itemId))
        return false;
    const ItemData* item = ItemCliGetData(itemId);
    if (!item)
        return false;
    *data = CpsSlotData{item->fileId, item->type, item->material, item->colour, item->value, item->flags};
    return true;
}

bool MapLoaded() { return MissionCliGetMap() != MISSION_MAPS; }

}  // namespace

template <> const CpsLinks TLinks<CpsLinks>::program = {
    .itemGetData = ItemGetData,
    .missionIsMapLoaded = MapLoaded,
    .missionConfigGetValue = MissionCliConfigGetValue,
};
