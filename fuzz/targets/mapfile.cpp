// Whole map files from arbitrary bytes: loaded as a client map, expanded
// from the stripped stage, and the expansion loaded again; every map made is
// destroyed and no component may be left behind.
#include "base/rtl/err.h"
#include "engine/map/mapint.h"

#include <stdlib.h>
#include <string.h>

static MapObject* Load(uint32_t bytes, const void* data) {
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    MapObject* map = MapDataLoad(MAP_TYPE_CLIENT, L"fuzz.map", 0, bytes, data, &progress);
    ASSERT_TEXT(progress.tasks.Count() == 1, "progress unwound");
    return map;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size || size > 1 << 20)
        return 0;
    // An exact copy: reads past the end are caught.
    uint8_t* copy = (uint8_t*)malloc(size);
    memcpy(copy, data, size);
    int32_t live = IMapGetLiveComponents();

    if (MapObject* map = Load((uint32_t)size, copy))
        MapObjectDestroy(map);
    ASSERT_TEXT(IMapGetLiveComponents() == live, "components freed");

    TArray<uint8_t> bloated;
    MapProgress progress;
    MapProgressInit(&progress, nullptr, nullptr);
    if (MapDataBloat(L"fuzz.map", (uint32_t)size, copy, MAP_TYPE_CLIENT, MAP_STAGE_BLOAT, &progress, &bloated,
                     nullptr, nullptr)) {
        if (MapObject* map = Load(bloated.Count(), bloated.Ptr()))
            MapObjectDestroy(map);
    }
    ASSERT_TEXT(IMapGetLiveComponents() == live, "components freed");
    free(copy);
    return 0;
}
